/*
 * Runs the dialog that computes position intensity, writes it as an image and puts that image in
 * the map. Each edit's text change hands the typed values to the TLandUse object, and the button
 * for creating the result then runs it, stores the settings, writes the file, adds the layer and
 * turns to the result page. Class colours live in FColors, while the statistics receive either
 * that colour or white, depending on the tick. Settings are read through Fsf during construction
 * and at the first show, and saved when the dialog is destroyed.
 */
#include "gps/widgets/FLandUse.h"

#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "core/zkLegendSteps.h"
#include "editing/zkFormatFloat.h"
#include "platform/Exception.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Used both as the folder name in the proposed path and as the legend group's name, so a change
// moves both.
const QString kGroup = QStringLiteral("Intensitet");
const TGIS_Color kWhite(0xFFFFFFFFu);

// The space before the bracket is part of the stored key. Changing the spelling would leave values
// saved earlier unfound, and the defaults would be used instead.
QString colorKey(int i) { return QStringLiteral("arrColors[%1 ].Color").arg(i); }
QString visibleKey(int i) { return QStringLiteral("arrColors[%1 ].Visible").arg(i); }

// The stored form of a colour: the number red + green × 256 + blue × 65536 + alpha × 16777216 as
// "$" and eight hex digits.
QString colorText(const TGIS_Color &c) {
  // Red sits in the lowest byte, the reverse of the usual ARGB order: opaque red (A 255, R 255, G
  // 0, B 0) becomes $FF0000FF and opaque blue $FFFF0000.
  const uint32_t n = uint32_t(c.R()) | uint32_t(c.G()) << 8 | uint32_t(c.B()) << 16 | uint32_t(c.A()) << 24;
  return QStringLiteral("$%1").arg(n, 8, 16, QLatin1Char('0')).toUpper();
}

// Reads the "$" hex form and also a plain decimal number. On unreadable text it returns false and
// leaves c untouched, so a caller can keep the colour it already has.
bool colorFromText(const QString &s, TGIS_Color &c) {
  const QString t = s.trimmed();
  bool ok = false;
  // The decimal branch goes through a signed 64-bit number so that a negative value wraps to its
  // 32-bit pattern: -1 becomes FFFFFFFF, opaque white.
  const uint32_t n = t.startsWith(QLatin1Char('$')) ? t.mid(1).toUInt(&ok, 16) : uint32_t(t.toLongLong(&ok));
  if (!ok) return false;
  c = TGIS_Color::FromARGB(uint8_t(n >> 24), uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16));
  return true;
}

// Falls back to iDefault when the edit is empty, which the digit validator permits, or when the
// number is too large for an int. A typed 0 is a valid number and is returned as 0.
int number(const QLineEdit *e, int iDefault) {
  bool ok = false;
  const int v = e->text().toInt(&ok);
  return ok ? v : iDefault;
}

// A value of the result as the user reads it: two decimals in the program's decimal mark; a small
// value that two decimals would show as 0 gets the decimals of two significant digits.
QString valueText(double v) {
  int decimals = 2;
  // Example: 0.00123 has a log10 of about -2.9, floored to -3, which gives 1 + 3 = 4 decimals and
  // the text 0.0012. The cap of 12 keeps extremely small values from producing very long text.
  if (v != 0 && std::fabs(v) < 0.005) decimals = std::min(12, 1 - int(std::floor(std::log10(std::fabs(v)))));
  return zkFormatFloatShown(QStringLiteral("%.%1f").arg(decimals), v);
}

// Alpha is dropped, so the lists paint a class in its opaque colour.
QColor qcolor(const TGIS_Color &c) { return QColor(c.R(), c.G(), c.B()); }

// Turns the zero-based index into a one-based label: index 4 is "Klass 5". The last label has its
// 12 written out and must follow any change of kLandUseClasses.
QString className(int i) {
  if (i == 0) return QStringLiteral("Klass 1 - max");
  if (i == kLandUseClasses - 1) return QStringLiteral("Klass 12 - min");
  return QStringLiteral("Klass %1").arg(i + 1);
}

}  // namespace

// ---- TzkUpDown

TzkUpDown::TzkUpDown(QWidget *parent, QLineEdit *Associate, int iMin, int iMax, int iIncrement)
    : QWidget(parent), FAssociate(Associate), FiMin(iMin), FiMax(iMax), FiIncrement(iIncrement), FiPosition(iMin) {
  // The edit is left as it is here; the position starts at the minimum and reaches the edit with
  // the first SetPosition.
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  auto *up = new QToolButton(this);
  up->setArrowType(Qt::UpArrow);
  auto *down = new QToolButton(this);
  down->setArrowType(Qt::DownArrow);
  for (QToolButton *b : {up, down}) {
    b->setFixedSize(16, 11);
    l->addWidget(b);
  }
  connect(up, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
}

// Clamps to the range before writing to the edit. A changed text makes the edit emit textChanged,
// and that signal is how the dialog's handlers pass the new value on to the computation.
void TzkUpDown::SetPosition(int Value) {
  FiPosition = std::clamp(Value, FiMin, FiMax);
  if (FAssociate) FAssociate->setText(QString::number(FiPosition));
}

void TzkUpDown::Step(int iSign) {
  // The arrows step from what the edit shows.
  bool ok = false;
  // Typing does not update FiPosition, hence the reading from the edit. With 27 typed and an
  // increment of 5, up gives 32. An empty edit, or no edit at all, leaves ok false and the step
  // starts from FiPosition.
  const int shown = FAssociate ? FAssociate->text().toInt(&ok) : FiPosition;
  SetPosition((ok ? shown : FiPosition) + iSign * FiIncrement);
}

// ---- TfrmLandUse

class TfrmLandUse::TMemo : public TzkMemo {
public:
  // Lets the computation write its lines to a text widget through the TzkMemo interface. The
  // widget is not owned and must exist for as long as lines are added.
  explicit TMemo(QPlainTextEdit *Memo) : FMemo(Memo) {}
  void Clear() override { FMemo->clear(); }
  void Add(const QString &sLine) override { FMemo->appendPlainText(sLine); }

private:
  QPlainTextEdit *FMemo;
};

TfrmLandUse::TfrmLandUse(QWidget *parent) : QDialog(parent) {
  // Checked before anything is built, because the proposed path further down is made from zkDefs
  // without another test.
  if (!zkDefs) throw Exception(QStringLiteral("Positionsintensitet: definitionsobjektet saknas"));
  setObjectName(QStringLiteral("frmLandUse"));
  setWindowTitle(QStringLiteral("Positionsintensitet"));
  setMinimumSize(570, 482);
  auto *top = new QVBoxLayout(this);
  pcMain = Named(new QTabWidget(this), "pcMain");
  // Without visible tabs the settings and result pages work as steps; btnDoClick turns to the
  // result page after the image is written.
  pcMain->tabBar()->hide();
  top->addWidget(pcMain);

  tsSettings = Named(new QWidget(pcMain), "tsSettings");
  pcMain->addTab(tsSettings, QStringLiteral("Inställningar"));
  auto *sl = new QHBoxLayout(tsSettings);
  panSettings = Named(new QWidget(tsSettings), "panSettings");
  auto *g = new QGridLayout(panSettings);
  sl->addWidget(panSettings, 1);

  auto *hdrPath = NamedLabel(panSettings, "hdrPath", QStringLiteral("Filnamn för att spara intensitet:"));
  lblPath = NamedLabel(panSettings, "lblPath", QString());
  lblPath->setMinimumWidth(200);
  btnPath = Named(new QToolButton(panSettings), "btnPath");
  btnPath->setText(QStringLiteral("..."));
  for (QLabel *l : {hdrPath, lblPath}) l->setCursor(Qt::PointingHandCursor);
  // Labels have no clicked signal, so eventFilter catches the mouse release on both of them and
  // opens the same file question as the button.
  hdrPath->installEventFilter(this);
  lblPath->installEventFilter(this);
  connect(btnPath, &QToolButton::clicked, this, [this] { PathChoose(); });
  g->addWidget(hdrPath, 0, 0, 1, 3);
  g->addWidget(lblPath, 1, 0, 1, 2);
  g->addWidget(btnPath, 1, 2);

  // Keeps signs and decimal marks out of the edits but accepts an empty text and any number of
  // digits. The up-down ranges do not limit typing, so the handlers can receive values outside
  // them.
  const auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), this);
  int row = 2;
  // Builds one row of label, edit and arrows and stores the two widgets in the members passed by
  // reference. The row number advances with the last insertion, so label and edit share a row.
  auto field = [&](const char *hdrName, const QString &text, const char *edtName, QLineEdit *&edt, TzkUpDown *&ud,
                   const char *udName, int iMin, int iMax, int iStep) {
    g->addWidget(NamedLabel(panSettings, hdrName, text), row, 0);
    edt = Named(new QLineEdit(panSettings), edtName);
    edt->setValidator(digits);
    edt->setMaximumWidth(80);
    ud = Named(new TzkUpDown(panSettings, edt, iMin, iMax, iStep), udName);
    auto *h = new QHBoxLayout;
    h->setSpacing(0);
    h->addWidget(edt);
    h->addWidget(ud);
    h->addStretch();
    g->addLayout(h, row++, 1, 1, 2);
  };
  field("hdrCellSize", QStringLiteral("Cellstorlek (m):"), "edtCellSize", edtCellSize, udCellSize, "udCellSize", 1, 1000, 5);
  g->addWidget(NamedLabel(panSettings, "hdrGridSize", QStringLiteral("Gridstorlek:")), row, 0);
  lblGridSize = NamedLabel(panSettings, "lblGridSize", QString());
  // The label paints its Window colour only with this on; CellSizeChange uses that colour to show
  // its judgement of the grid size.
  lblGridSize->setAutoFillBackground(true);
  g->addWidget(lblGridSize, row++, 1, 1, 2);
  g->addWidget(NamedLabel(panSettings, "Label1", QStringLiteral("Max avstånd mellan positioner")), row++, 0, 1, 3);
  field("hdrDistMaxMeter", QStringLiteral("- meter:"), "edtDistMax", edtDistMax, udDistMax, "udDistMax", 1000, 50000, 500);
  field("hdrDistMaxHours", QStringLiteral("- timmar:"), "edtTimeDistMax", edtTimeDistMax, udTimeDistMax, "udTimeDistMax",
        1, 72, 1);
  field("hdrWidthOfTrack", QStringLiteral("Korridorbredd  (m):"), "edtWidthOfTrack", edtWidthOfTrack, udWidthOfTrack,
        "udWidthOfTrack", 10, 5000, 10);
  btnReSet = Named(new QPushButton(QStringLiteral("Återställ till original"), panSettings), "btnReSet");
  g->addWidget(btnReSet, row++, 0, 1, 3);
  memoMsg = Named(new QPlainTextEdit(panSettings), "memoMsg");
  memoMsg->setReadOnly(true);
  g->addWidget(memoMsg, row++, 0, 1, 3);
  g->setRowStretch(row - 1, 1);

  auto *right = new QVBoxLayout;
  lvClasses = Named(new QTreeWidget(tsSettings), "lvClasses");
  lvClasses->setHeaderLabels({QStringLiteral("Synlig/Transparent"), QStringLiteral("Färg")});
  lvClasses->setRootIsDecorated(false);
  // The ticks are set before itemChanged is connected, since its handler paints from FColors,
  // which is filled at the end of the constructor.
  for (int i = 0; i < kLandUseClasses; ++i) {
    auto *item = new QTreeWidgetItem(lvClasses, {className(i), QString()});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Checked);
  }
  // A click on a row chooses its colour, unless it hit the check box: the tick only decides
  // visibility. The box toggles between the press and the click.
  connect(lvClasses, &QTreeWidget::itemPressed, this, [this] { FbTickToggled = false; });
  // A tick changed by other means, such as the keyboard or showEvent, also sets FbTickToggled. The
  // reset at each press keeps such an old change from swallowing the next click on a row.
  connect(lvClasses, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int) {
    if (!FbTickToggled) ClassColorChoose(lvClasses->indexOfTopLevelItem(item));
    FbTickToggled = false;
    lvClasses->clearSelection();
  });
  connect(lvClasses, &QTreeWidget::itemChanged, this, [this] {
    FbTickToggled = true;
    ClassesPaint();
  });
  right->addWidget(lvClasses, 1);
  btnDo = Named(new QPushButton(QStringLiteral("Skapa"), tsSettings), "btnDo");
  right->addWidget(btnDo);
  sl->addLayout(right);

  tsResult = Named(new QWidget(pcMain), "tsResult");
  pcMain->addTab(tsResult, QStringLiteral("Resultat"));
  auto *rl = new QHBoxLayout(tsResult);
  memoResult = Named(new QPlainTextEdit(tsResult), "memoResult");
  memoResult->setReadOnly(true);
  grdResult = Named(new QTableWidget(tsResult), "grdResult");
  grdResult->setColumnCount(1);
  grdResult->setHorizontalHeaderLabels({QStringLiteral("RenTim/km²/år")});
  grdResult->horizontalHeader()->setStretchLastSection(true);
  grdResult->verticalHeader()->hide();
  grdResult->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rl->addWidget(memoResult, 1);
  rl->addWidget(grdResult, 1);
  // The result page is filled when it becomes current, so the statistics and their colours must be
  // complete before the page is changed.
  connect(pcMain, &QTabWidget::currentChanged, this, [this] {
    if (pcMain->currentWidget() == tsResult) ResultShow();
  });

  connect(btnReSet, &QPushButton::clicked, this, [this] { btnReSetClick(); });
  connect(btnDo, &QPushButton::clicked, this, [this] { btnDoClick(); });

  // The computation, its memo and the stored values.
  FMemo = std::make_unique<TMemo>(memoMsg);
  FLandUse = std::make_unique<TLandUse>();
  // The computation gets a bare pointer; FMemo keeps the ownership.
  FLandUse->SetMyMemo(FMemo.get());
  Fsf = std::make_unique<TzkShapeForm>(this);
  Fsf->Open();
  pcMain->setCurrentWidget(tsSettings);
  // Connected before the stored positions are set, so that setting them also carries the values
  // into the computation.
  connect(edtCellSize, &QLineEdit::textChanged, this, [this] { CellSizeChange(); });
  for (QLineEdit *e : {edtDistMax, edtTimeDistMax, edtWidthOfTrack})
    connect(e, &QLineEdit::textChanged, this, [this] { ParamsChange(); });
  // The computation's own values are collected before the loop on purpose. The first distance,
  // time or width set triggers ParamsChange, which reads all three edits and replaces those still
  // empty with its fallbacks; reading the defaults inside the loop would pick up these fallbacks.
  const std::pair<TzkUpDown *, std::pair<const char *, double>> stored[] = {
      {udCellSize, {"udCellSize.Position", FLandUse->CellSize()}},
      {udDistMax, {"udDistMax.Position", FLandUse->MaxDistBetween2Points()}},
      {udTimeDistMax, {"udTimeDistMax.Position", FLandUse->MaxTimeBetween2Points()}},
      {udWidthOfTrack, {"udWidthOfTrack.Position", FLandUse->WidthOfTrack()}},
  };
  for (const auto &[ud, value] : stored)
    ud->SetPosition(Fsf->ValueGet(QString::fromLatin1(value.first), int(std::nearbyint(value.second))));

  const bool layers = FLandUse->LayersCollect();
  // Repeated here because CellSizeChange skips the grid while there are no layers to cover.
  // Without layers the settings and the start button are disabled.
  if (layers) CellSizeChange();
  panSettings->setEnabled(layers);
  btnDo->setEnabled(layers);

  // Start colours for the classes; the first show replaces them with stored ones where these can
  // be read.
  FColors = FLandUse->MyStat().FarrColors;
  PathSet(zkDefs->MyAppFiles4Collars() + QLatin1Char('/') + kGroup + QLatin1Char('/') + TzkDefs::OutPutTimeStamp() +
          QStringLiteral(" Intensitet.png"));
  ClassesPaint();
}

// SettingsStore only sets values in Fsf; this Save comes after them, when the dialog goes away.
TfrmLandUse::~TfrmLandUse() {
  if (Fsf) {
    Fsf->Save();
    Fsf->Close();
  }
}

// Loads the stored colours and ticks once, so that showing the dialog again does not undo choices
// made since.
void TfrmLandUse::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  if (!FbFirstTime) return;
  FbFirstTime = false;
  for (int i = 0; i < kLandUseClasses; ++i) {
    TGIS_Color c;
    // The present colour serves as the default in its stored form, and an unreadable stored text
    // leaves it in place.
    if (colorFromText(Fsf->ValueGet(colorKey(i), colorText(FColors[size_t(i)])), c)) FColors[size_t(i)] = c;
    lvClasses->topLevelItem(i)->setCheckState(0, Fsf->ValueGet(visibleKey(i), true) ? Qt::Checked : Qt::Unchecked);
  }
  // Needed even though a changed tick repaints the list: if no tick differs, no signal comes and
  // the loaded colours would not be seen.
  ClassesPaint();
}

bool TfrmLandUse::eventFilter(QObject *watched, QEvent *event) {
  // The heading label is known by its object name, as it is a local variable in the constructor.
  // Returning true ends the handling of the event there.
  if ((watched == lblPath || watched->objectName() == QLatin1String("hdrPath")) &&
      event->type() == QEvent::MouseButtonRelease) {
    PathChoose();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Leaves an empty or BMP path alone and gives other paths the suffix .png. The text after the last
// dot counts as the suffix: "karta.v2.jpg" becomes "karta.v2.png", and "karta" becomes
// "karta.png".
QString TfrmLandUse::OutputPathFix(const QString &sPath) {
  if (sPath.isEmpty() || TLandUse::IsBmp(sPath)) return sPath;
  const QFileInfo fi(sPath);
  const QString base = fi.suffix().isEmpty() ? fi.fileName() : fi.completeBaseName();
  return fi.dir().filePath(base + QStringLiteral(".png"));
}

void TfrmLandUse::PathSet(const QString &sPath) {
  FsPath = sPath;
  FLandUse->SetPath(sPath);
  const QString shown = QDir::toNativeSeparators(sPath);
  // The label may show a path shortened in the middle, so the full path has to be read from
  // FsPath; the tooltip shows it whole.
  lblPath->setText(lblPath->fontMetrics().elidedText(shown, Qt::ElideMiddle, std::max(200, lblPath->width())));
  lblPath->setToolTip(shown);
}

QString TfrmLandUse::Path() const { return FsPath; }

void TfrmLandUse::PathChoose() {
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange filnamn för att spara intensitet");
  q.Filter = QStringLiteral("PNG (*.png)|*.png|BMP (*.bmp)|*.bmp|Alla (*.*)|*.*");
  q.DefaultExt = QStringLiteral("png");
  const QString chosen = SaveFileFrom(q, FsPath);
  // An empty answer keeps the present path.
  if (!chosen.isEmpty()) PathSet(OutputPathFix(chosen));
}

// Runs at each change of the text, so typing 25 into an empty edit prepares the grid for 2 and
// then for 25. An empty edit counts as 25 metres.
void TfrmLandUse::CellSizeChange() {
  FLandUse->SetCellSize(number(edtCellSize, 25));
  if (FLandUse->Layers().empty()) return;
  // Must precede the two reads below, which show the size and colour of the prepared grid.
  FLandUse->GridPrepare();
  lblGridSize->setText(FLandUse->GridSize());
  QPalette p = lblGridSize->palette();
  p.setColor(QPalette::Window, FLandUse->GridSizeColor());
  lblGridSize->setPalette(p);
}

// One handler serves three edits and passes on all three values whichever of them changed.
void TfrmLandUse::ParamsChange() {
  FLandUse->SetMaxDistBetween2Points(number(edtDistMax, 10000));
  FLandUse->SetMaxTimeBetween2Points(number(edtTimeDistMax, 48));
  FLandUse->SetWidthOfTrack(number(edtWidthOfTrack, 250));
}

void TfrmLandUse::btnDoClick() {
  // A cell without size gives a grid without extent: no image worth adding to the map.
  if (FLandUse->CellSize() < 1) {
    memoMsg->appendPlainText(TxtCellSizeTooSmall());
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QElapsedTimer timer;
  timer.start();
  if (FLandUse->Execute()) {
    FLandUse->ClassesCompute();
    // Must come before the image is written and the result page shown: it puts the chosen colours,
    // or white, into the statistics that the result page paints from.
    SettingsStore();
    // Only a written image enters the map; otherwise the settings page keeps its message in view.
    if (FLandUse->OutputWrite()) {
      ResultLayerAdd();
      pcMain->setCurrentWidget(tsResult);
    }
  }
  // The elapsed time in seconds, written for failed runs too: 1,530,000,000 ns gives 1.53.
  memoMsg->appendPlainText(zkFormatFloatShown(QStringLiteral("%.2f"), double(timer.nsecsElapsed()) / 1e9));
  QApplication::restoreOverrideCursor();
}

void TfrmLandUse::SettingsStore() {
  Fsf->ValueSet(QStringLiteral("udWidthOfTrack.Position"), int(std::nearbyint(FLandUse->WidthOfTrack())));
  Fsf->ValueSet(QStringLiteral("udDistMax.Position"), int(std::nearbyint(FLandUse->MaxDistBetween2Points())));
  Fsf->ValueSet(QStringLiteral("udTimeDistMax.Position"), int(std::nearbyint(FLandUse->MaxTimeBetween2Points())));
  // The size the run used, which may have been typed rather than stepped.
  Fsf->ValueSet(QStringLiteral("udCellSize.Position"), std::clamp(int(std::nearbyint(FLandUse->CellSize())), 1, 1000));
  TSortedItemList &stat = FLandUse->MyStat();
  for (int i = 0; i < kLandUseClasses; ++i) {
    const bool ticked = lvClasses->topLevelItem(i)->checkState(0) == Qt::Checked;
    // The class's own colour is stored even when it is unticked, so ticking it again brings the
    // colour back instead of white.
    Fsf->ValueSet(colorKey(i), colorText(FColors[size_t(i)]));
    Fsf->ValueSet(visibleKey(i), ticked);
    // Unticked classes are white, which the image's parameter file makes transparent.
    stat.FarrColors[size_t(i)] = ticked ? FColors[size_t(i)] : kWhite;
  }
}

// Reuses the legend group if it exists, so repeated runs gather under one node. A failed addition
// is reported in the settings page's memo, and the legend is refreshed in either case.
void TfrmLandUse::ResultLayerAdd() {
  TzkLegendSteps *legend = zkDefs ? zkDefs->LegendSteps() : nullptr;
  if (!legend) {
    memoMsg->appendPlainText(QStringLiteral("Intensiteten kan inte läggas till i kartan: ingen teckenförklaring"));
    return;
  }
  QTreeWidgetItem *node = legend->FindNode(kGroup);
  if (!node) node = legend->AddGroup(kGroup);
  if (node) node->setExpanded(true);
  if (!legend->AddThemeSingle(FsPath, node, QFileInfo(FsPath).completeBaseName()))
    memoMsg->appendPlainText(QStringLiteral("Kunde inte lägga till %1 i kartan").arg(QDir::toNativeSeparators(FsPath)));
  legend->Refresh();
}

void TfrmLandUse::ResultShow() {
  const TSortedItemList &stat = FLandUse->MyStat();
  const int cells = FLandUse->Grid().Count();
  const double cs = FLandUse->CellSize();
  memoResult->clear();
  for (const QString &line :
       {QStringLiteral("Celler med positioner"), QString::asprintf(" - antal (st): %d", cells),
        zkFormatFloatShown(QStringLiteral(" - areal (ha): %.1f"), cs * cells * cs / 10000), QString(),
        QStringLiteral("Rentimmar per km² och år"), QStringLiteral(" - lägsta värde: ") + valueText(stat.FdMin),
        QStringLiteral(" - högsta värde: ") + valueText(stat.FdMax), QStringLiteral(" - medelvärde: ") + valueText(stat.FdMean)})
    memoResult->appendPlainText(line);
  grdResult->setRowCount(kLandUseClasses);
  QFont bold = grdResult->font();
  bold.setBold(true);
  for (int i = 0; i < kLandUseClasses; ++i) {
    // Class i holds the values above its bound up to the bound of class i - 1: the rows meet.
    const QString text = i == 0 ? zkFormatFloatShown(QStringLiteral(" > %.2f"), stat.FarrValues[0])
                                : QString::asprintf("%.f", double(stat.FarrValues[size_t(i)])) +
                                      zkFormatFloatShown(QStringLiteral(" - %.2f"), stat.FarrValues[size_t(i - 1)]);
    auto *item = new QTableWidgetItem(text);
    // Taken from the statistics, not from FColors, so an unticked class shows white as of the last
    // SettingsStore.
    item->setBackground(qcolor(stat.FarrColors[size_t(i)]));
    item->setForeground(Qt::black);
    item->setFont(bold);
    grdResult->setItem(i, 0, item);
  }
}

void TfrmLandUse::ClassesPaint() {
  // Setting a background also counts as an item change. Unblocked, it would call this method again
  // from its own handler and set FbTickToggled as if the user had hit a check box.
  const QSignalBlocker block(lvClasses);
  for (int i = 0; i < kLandUseClasses; ++i) {
    QTreeWidgetItem *item = lvClasses->topLevelItem(i);
    const QColor c = item->checkState(0) == Qt::Checked ? qcolor(FColors[size_t(i)]) : QColor(Qt::white);
    for (int col = 0; col < 2; ++col) item->setBackground(col, c);
  }
}

void TfrmLandUse::ClassColorChoose(int iClass) {
  // The index is -1 when the item is not a top-level row of the list.
  if (iClass < 0 || iClass >= kLandUseClasses) return;
  TGIS_Color &c = FColors[size_t(iClass)];
  const TColorAnswer a = Questions().ChooseColor(QString(), qcolor(c));
  if (!a.Accepted || !a.Color.isValid()) return;
  const QColor chosen = a.Color;
  // The chosen colour is made opaque whatever alpha the answer carries. It changes FColors alone;
  // the statistics get it with the next SettingsStore.
  c = TGIS_Color::FromARGB(255, uint8_t(chosen.red()), uint8_t(chosen.green()), uint8_t(chosen.blue()));
  ClassesPaint();
}

void TfrmLandUse::udSetFromDefaults() {
  udCellSize->SetPosition(int(std::nearbyint(FLandUse->CellSize())));
  udDistMax->SetPosition(int(std::nearbyint(FLandUse->MaxDistBetween2Points())));
  udTimeDistMax->SetPosition(int(std::nearbyint(FLandUse->MaxTimeBetween2Points())));
  udWidthOfTrack->SetPosition(int(std::nearbyint(FLandUse->WidthOfTrack())));
}

void TfrmLandUse::btnReSetClick() {
  // Comes first because the colours are then fetched from the renewed statistics.
  FLandUse->MyStatRenew();
  FColors = FLandUse->MyStat().FarrColors;
  FLandUse->ReSet();
  udSetFromDefaults();
  {
    // Holds back the repaint that each changed tick would cause; one ClassesPaint follows when all
    // ticks are set.
    const QSignalBlocker block(lvClasses);
    for (int i = 0; i < kLandUseClasses; ++i) lvClasses->topLevelItem(i)->setCheckState(0, Qt::Checked);
  }
  ClassesPaint();
  // Puts the colours and ticks into the renewed statistics and into the stored settings, without
  // waiting for a run.
  SettingsStore();
}
