/*
 * Lets the user turn a layer of timed positions into a RIVO result with R, one at a time or as a
 * batch read from a text file. The fields are the working copy: CheckInput moves them into the
 * component FBB, and btnExecuteClick runs it and hands the result to the legend. A layer choice, a
 * season, a paste or a batch order changes the two time pickers, and Prepare then passes the
 * period on to FBB. FbUpdating mutes the pickers while limits and values are half set, so code
 * that raises it must lower it and then update FBB itself. Settings are loaded in the constructor
 * and saved in the destructor.
 */
#include "gps/widgets/FBrownianBridges.h"

#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "core/zkSettingsPlaces.h"
#include "plan/zkRBPDefs.h"
#include "core/zkLegendSteps.h"
#include "core/zkMessages.h"
#include "gps/widgets/FLandUse.h"
#include "gps/zkIniSections.h"
#include "gps/zkLandUse.h"
#include "gps/zkRIVOStat.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisViewerBase.h"
#include "plan/widgets/zkMinaArMenu.h"
#include "platform/DesktopOpen.h"
#include "platform/Exception.h"
#include "platform/Questions.h"
#include "platform/Registry.h"
#include "platform/widgets/FormBuild.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace {

// Both the search for the legend group and its creation use this text, so later results land in
// the group made for the first one.
const QString kRivoGroup = QStringLiteral("RIVO");

// "." and "," both as the decimal mark; dDefault when not a number.
double bbFieldNumber(const QLineEdit *e, double dDefault) {
  // The field itself is not changed, as trimmed() works on a copy. "12,5" becomes "12.5" and gives
  // 12.5, while "1,234.5" becomes "1.234.5", which is no number, and gives dDefault.
  bool ok = false;
  const double v = e->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  return ok ? v : dDefault;
}

// Whole numbers only: "12.5", an empty field or a number too large for an int gives iDefault.
// Callers pick the default to decide whether such a text is refused or replaced.
int bbFieldInt(const QLineEdit *e, int iDefault) {
  bool ok = false;
  const int v = e->text().trimmed().toInt(&ok);
  return ok ? v : iDefault;
}

// Writes the form that bbIniBool reads back.
QString bbBool(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

// Reads a flag from a batch file that may be edited by hand. "1" and "TRUE" give true, "0" and
// "False" give false, and an empty text or another word such as "yes" gives bDefault.
bool bbIniBool(const QString &s, bool bDefault) {
  const QString t = s.trimmed();
  if (t.isEmpty()) return bDefault;
  if (t == QLatin1String("1") || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  return bDefault;
}

// A time that is missing or can't be read gives dtDefault and no exception, so a batch order
// without a period can run over the layer's own.
TDateTime bbIniDateTime(const QString &s, TDateTime dtDefault) {
  try {
    return s.trimmed().isEmpty() ? dtDefault : zkDateTime::PosDBStringToDateTime(s.trimmed());
  } catch (const std::exception &) {
    return dtDefault;
  }
}

QString bbSettingsKey() {
  return (zkDefs ? zkDefs->KeyApp() : QStringLiteral("\\Software\\Mirvalo")) + QStringLiteral("\\Forms\\BrownianBridges");
}

}  // namespace

// Carries log lines from the component, the statistics and the dialog itself to the text box. The
// box is a child of the dialog and is not owned here.
class TfrmBrownianBridges::TMemo : public TzkMemo {
public:
  explicit TMemo(QPlainTextEdit *Edit) : FEdit(Edit) {}
  void Clear() override { FEdit->clear(); }
  void Add(const QString &sLine) override {
    FEdit->appendPlainText(sLine);
    // Lets the new line be painted while a long calculation holds the event loop. Clicks and key
    // presses are held back, so a log line can't start another handler in the middle of the work.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }

private:
  QPlainTextEdit *FEdit;
};

// The order matters. The controls come first, then the component whose defaults fill them, then
// the stored values on top of those, and last the signal handlers, so that filling the fields does
// not run them.
TfrmBrownianBridges::TfrmBrownianBridges(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmBrownianBridges"));
  setWindowTitle(QStringLiteral("Positioner -> BrownianBridges -> RIVO"));
  auto *root = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  root->addLayout(grid);
  const auto label = [&](const char *text, int row, int col = 0) {
    grid->addWidget(new QLabel(QString::fromUtf8(text), this), row, col);
  };

  cmbLayerIn = new QComboBox(this);
  Named(cmbLayerIn, "cmbLayerIn");
  label("Ange tema med positioner:", 0);
  grid->addWidget(cmbLayerIn, 0, 1, 1, 3);

  dtpFrom = new QDateTimeEdit(this);
  dtpTo = new QDateTimeEdit(this);
  Named(dtpFrom, "dtpFrom");
  Named(dtpTo, "dtpTo");
  label("Tid fr o m:", 1);
  grid->addWidget(dtpFrom, 1, 1);
  label("Tid t o m:", 2);
  grid->addWidget(dtpTo, 2, 1);
  btnArstidFromTo = new QPushButton(QStringLiteral("Årstid"), this);
  Named(btnArstidFromTo, "btnArstidFromTo");
  // Stays off until cmbLayerInClick has run, since the season menu is built from the chosen
  // layer's dates.
  btnArstidFromTo->setEnabled(false);
  grid->addWidget(btnArstidFromTo, 1, 2, 2, 1);
  mnuArstid = new QMenu(this);
  Named(mnuArstid, "mnuArstid");
  for (QDateTimeEdit *d : {dtpFrom, dtpTo}) {
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    d->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built at each request because its text shows what the clipboard holds at that
    // moment. The picker is captured by value, as the loop variable is gone when the signal comes.
    connect(d, &QWidget::customContextMenuRequested, this,
            [this, d](const QPoint &p) { PasteMenu(d)->popup(d->mapToGlobal(p)); });
  }

  edtName = new QLineEdit(this);
  Named(edtName, "edtName");
  label("Namn:", 3);
  grid->addWidget(edtName, 3, 1, 1, 3);

  edtCellSize = new QLineEdit(this);
  Named(edtCellSize, "edtCellSize");
  // Limits typing to digits, but text set from code passes by a validator, and an empty field is
  // accepted. CheckInput therefore tests the number again.
  edtCellSize->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edtCellSize));
  label("Cellstorlek (m):", 4);
  grid->addWidget(edtCellSize, 4, 1);
  edtLevel = new QLineEdit(this);
  Named(edtLevel, "edtLevel");
  udLevel = new TzkUpDown(this, edtLevel, 5, 100, 5);
  Named(udLevel, "udLevel");
  label("Konturnivå (5 - 100):", 5);
  auto *level = new QHBoxLayout;
  level->addWidget(edtLevel);
  level->addWidget(udLevel);
  grid->addLayout(level, 5, 1);

  cbSigmaAuto = new QCheckBox(QStringLiteral("Beräkna sigma1 automatiskt"), this);
  Named(cbSigmaAuto, "cbSigmaAuto");
  cbSigmaAuto->setChecked(true);
  grid->addWidget(cbSigmaAuto, 6, 0, 1, 2);
  edtSigma1 = new QLineEdit(this);
  edtSigma2 = new QLineEdit(this);
  Named(edtSigma1, "edtSigma1");
  Named(edtSigma2, "edtSigma2");
  label("sigma1:", 7);
  grid->addWidget(edtSigma1, 7, 1);
  label("sigma2:", 8);
  grid->addWidget(edtSigma2, 8, 1);
  hdrGridSize = new QLabel(this);
  Named(hdrGridSize, "hdrGridSize");
  grid->addWidget(hdrGridSize, 9, 0, 1, 4);

  label("Max avstånd mellan positioner", 10);
  edtTimeDistMax = new QLineEdit(this);
  Named(edtTimeDistMax, "edtTimeDistMax");
  edtTimeDistMax->setToolTip(QStringLiteral("Maximalt antal timmar mellan två positioner"));
  label("- timmar:", 11);
  grid->addWidget(edtTimeDistMax, 11, 1);
  edtDistMax = new QLineEdit(this);
  Named(edtDistMax, "edtDistMax");
  label("- meter:", 12);
  grid->addWidget(edtDistMax, 12, 1);
  btnDistMaxTest = new QPushButton(QStringLiteral("Testa max avstånd"), this);
  Named(btnDistMaxTest, "btnDistMaxTest");
  grid->addWidget(btnDistMaxTest, 12, 2);

  btnExecute = new QPushButton(QStringLiteral("Skapa RIVO"), this);
  Named(btnExecute, "btnExecute");
  btnExecute->setDefault(true);
  btnStat = new QPushButton(QStringLiteral("Beräkna RIVO-statistik"), this);
  Named(btnStat, "btnStat");
  cbAdd2Viewer = new QCheckBox(QStringLiteral("Lägg till RIVO-tema i innehållsförteckningen"), this);
  Named(cbAdd2Viewer, "cbAdd2Viewer");
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnExecute);
  buttons->addWidget(btnStat);
  buttons->addWidget(cbAdd2Viewer);
  root->addLayout(buttons);

  auto *batch = new QGroupBox(QStringLiteral(" Masskörning "), this);
  Named(batch, "gbBatch");
  auto *bl = new QHBoxLayout(batch);
  const auto tool = [&](const char *name, const char *text, const char *hint) {
    auto *b = new QToolButton(batch);
    Named(b, name);
    b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(hint));
    bl->addWidget(b);
    return b;
  };
  btnCmdOpen = tool("btnCmdOpen", "Öppna", "Öppna fil för masskörning");
  btnCmdAdd = tool("btnCmdAdd", "Lägg till", "Lägg till aktuell till fil för masskörning");
  btnCmdEdit = tool("btnCmdEdit", "Redigera", "Redigera fil för masskörning");
  btnCmdRun = tool("btnCmdRun", "Kör", "Skapa RIVO från fil för masskörning");
  lblCmdPath = new QLabel(batch);
  Named(lblCmdPath, "lblCmdPath");
  // A label has no clicked signal, so eventFilter picks up the mouse release on it.
  lblCmdPath->installEventFilter(this);
  bl->addWidget(lblCmdPath, 1);
  root->addWidget(batch);

  memoLog = new QPlainTextEdit(this);
  Named(memoLog, "memoLog");
  memoLog->setReadOnly(true);
  root->addWidget(memoLog, 1);
  StatusBar = new QStatusBar(this);
  Named(StatusBar, "StatusBar");
  root->addWidget(StatusBar);

  // 1. The component and the fields showing its values.
  FMemo = std::make_unique<TMemo>(memoLog);
  FBB = std::make_unique<TBrownianBridges>();
  // A plain pointer: the memo must stay alive for as long as the component may write to it.
  FBB->Log = FMemo.get();
  // Reads the flag at each call, so a reject() during a run is seen the next time the component
  // asks.
  FBB->Cancel = [this] { return FbCancel; };
  cbAdd2Viewer->setChecked(true);
  edtCellSize->setText(QString::number(FBB->CellSize()));
  udLevel->SetPosition(FBB->ContourLevel);
  cbSigmaAuto->setChecked(FBB->SigmaAuto);
  edtSigma1->setText(QString::asprintf("%.1f", FBB->Sigma1));
  edtSigma2->setText(QString::asprintf("%.1f", FBB->Sigma2));
  edtTimeDistMax->setText(QString::asprintf("%d", FBB->TimeDistMax));
  edtDistMax->setText(QString::asprintf("%d", FBB->DistMax));
  // The path used until a stored CmdPath replaces it in SettingsLoad. Without zkDefs it starts out
  // empty.
  SetCmdPath(zkDefs ? QDir(zkDefs->MyAppFiles()).filePath(QStringLiteral("R_RIVO_Arg.txt")) : QString());
  // Taken before any limit or date is set, so it is the picker's own starting value. limitsLift
  // relies on it.
  FUnset = dtpFrom->dateTime();
  // 2. The stored values.
  SettingsLoad();
  // 3. The log, the grid size and the sigma rule.
  FMemo->Clear();
  GridSizeShow();
  // Loading the settings has ticked or cleared the box from code, which does not emit clicked. The
  // rule must be applied by hand, or the sigma1 field would not match the box.
  cbSigmaAutoClick();

  // The activated signal comes from the user's choice and not from setCurrentIndex, so code that
  // selects a row calls cmbLayerInClick itself.
  connect(cmbLayerIn, &QComboBox::activated, this, [this] { cmbLayerInClick(); });
  for (QDateTimeEdit *d : {dtpFrom, dtpTo})
    connect(d, &QDateTimeEdit::dateTimeChanged, this, [this] {
      if (!FbUpdating) PeriodChange();
    });
  for (QLineEdit *e : {edtCellSize, edtTimeDistMax, edtDistMax})
    connect(e, &QLineEdit::textChanged, this, [this] { SizeFieldChange(); });
  connect(cbSigmaAuto, &QCheckBox::clicked, this, [this] { cbSigmaAutoClick(); });
  connect(btnArstidFromTo, &QPushButton::clicked, this, [this] {
    if (ArstidMenuFill()) mnuArstid->popup(btnArstidFromTo->mapToGlobal(btnArstidFromTo->rect().center()));
  });
  connect(btnExecute, &QPushButton::clicked, this, [this] { btnExecuteClick(); });
  connect(btnStat, &QPushButton::clicked, this, [this] { btnStatClick(); });
  connect(btnDistMaxTest, &QPushButton::clicked, this, [this] { btnDistMaxTestClick(); });
  connect(btnCmdOpen, &QToolButton::clicked, this, [this] { btnCmdOpenClick(); });
  connect(btnCmdAdd, &QToolButton::clicked, this, [this] { btnCmdAddClick(); });
  connect(btnCmdEdit, &QToolButton::clicked, this, [this] { btnCmdEditClick(); });
  connect(btnCmdRun, &QToolButton::clicked, this, [this] { btnCmdRunClick(); });

  // 4. R and the script.
  if (FBB->Prepare()) StatusBar->clearMessage();
  else StatusBar->showMessage(QStringLiteral("Kunde ej förbereda för att skapa RIVO"));
}

// The child widgets are deleted later, by the base class, so SettingsSave can still read the
// fields here.
TfrmBrownianBridges::~TfrmBrownianBridges() {
  FPerioder.clear();
  SettingsSave();
}

// Each value is read on its own, so one bad entry does not stop the rest. The names must be
// spelled as in SettingsSave, "TimeDistmax" and "Distmax" included, or a stored value is no longer
// found.
void TfrmBrownianBridges::SettingsLoad() {
  Fsf = std::make_unique<TzkShapeForm>(this);
  if (zkDefs) Fsf->Open(bbSettingsKey());
  TRegistry *reg = Fsf->Reg();
  if (reg) {
    // A value that is missing or of another kind leaves the field as it is.
    const auto read = [reg](const char *name, const std::function<void(const QString &)> &apply) {
      const QString n = QLatin1String(name);
      try {
        if (reg->ValueExists(n)) apply(n);
      } catch (const std::exception &) {
      }
    };
    read("Add2Viewer", [&](const QString &n) { cbAdd2Viewer->setChecked(reg->ReadBool(n)); });
    read("CellSize", [&](const QString &n) { edtCellSize->setText(QString::number(reg->ReadFloat(n))); });
    read("ContourLevel", [&](const QString &n) { udLevel->SetPosition(reg->ReadInteger(n)); });
    read("SigmaAuto", [&](const QString &n) { cbSigmaAuto->setChecked(reg->ReadBool(n)); });
    // The saved sigma1 becomes the component's too, so that the sigma rule shows it, not 4.5.
    read("Sigma1", [&](const QString &n) {
      FBB->Sigma1 = reg->ReadFloat(n);
      edtSigma1->setText(QString::asprintf("%.1f", FBB->Sigma1));
    });
    read("Sigma2", [&](const QString &n) { edtSigma2->setText(QString::asprintf("%.1f", reg->ReadFloat(n))); });
    read("TimeDistmax", [&](const QString &n) { edtTimeDistMax->setText(QString::number(reg->ReadInteger(n))); });
    read("Distmax", [&](const QString &n) { edtDistMax->setText(QString::number(reg->ReadInteger(n))); });
    read("CmdPath", [&](const QString &n) { SetCmdPath(reg->ReadString(n)); });
  }
  Fsf->Close();
}

void TfrmBrownianBridges::SettingsSave() {
  // Nothing is stored without zkDefs, just as SettingsLoad opens no key without it.
  if (!Fsf || !zkDefs) return;
  // The destructor calls this method, and an exception leaving a destructor would end the program.
  try {
    // Reg() is asked for only after Save has succeeded, and a null result skips the writing.
    if (TRegistry *reg = Fsf->Save(bbSettingsKey()) ? Fsf->Reg() : nullptr) {
      reg->WriteBool(QStringLiteral("Add2Viewer"), cbAdd2Viewer->isChecked());
      reg->WriteFloat(QStringLiteral("CellSize"), bbFieldNumber(edtCellSize, FBB->CellSize()));
      reg->WriteInteger(QStringLiteral("ContourLevel"), bbFieldInt(edtLevel, FBB->ContourLevel));
      reg->WriteBool(QStringLiteral("SigmaAuto"), cbSigmaAuto->isChecked());
      // With automatic sigma the field reads "Auto", which is no number, so the component's value
      // is written instead. If Sigma1 is 6.0 and the box is ticked, 6.0 is stored and comes back
      // when the box is cleared in a later session.
      reg->WriteFloat(QStringLiteral("Sigma1"), bbFieldNumber(edtSigma1, FBB->Sigma1));
      reg->WriteFloat(QStringLiteral("Sigma2"), bbFieldNumber(edtSigma2, FBB->Sigma2));
      reg->WriteInteger(QStringLiteral("TimeDistmax"), bbFieldInt(edtTimeDistMax, FBB->TimeDistMax));
      reg->WriteInteger(QStringLiteral("Distmax"), bbFieldInt(edtDistMax, FBB->DistMax));
      reg->WriteString(QStringLiteral("CmdPath"), FsCmdPath);
    }
  } catch (const std::exception &) {
    // The window goes whatever the settings store says.
  }
  Fsf->Close();
}

void TfrmBrownianBridges::reject() {
  // Escape or closing while R runs stops R first; the window goes once the run has ended.
  if (FbRunning) {
    FbCancel = true;
    return;
  }
  QDialog::reject();
}

QString TfrmBrownianBridges::StatusText() const { return StatusBar->currentMessage(); }

// Path changes go through here so that the label and FsCmdPath stay in step.
void TfrmBrownianBridges::SetCmdPath(const QString &Value) {
  FsCmdPath = Value;
  lblCmdPath->setText(Value.isEmpty() ? QStringLiteral("<>") : QDir::toNativeSeparators(Value));
}

// Rebuilds the combo box from the layers in the main viewer. Row i of the combo box must stand for
// item i of FBB->Layers(), since cmbLayerInClick uses the row as an index. The first layer is
// chosen at once; with no layers a status message is shown and the pickers are left as they were.
void TfrmBrownianBridges::SetLegend(TzkLegendSteps *Value) {
  FLegend = Value;
  cmbLayerIn->clear();
  // The component lets go of its layer before the list that layer came from is rebuilt or cleared.
  FBB->SetLayer(nullptr);
  if (TGIS_ViewerBase *viewer = zkMainViewerBase()) FBB->Layers().Build(*viewer, GisWholeWorld());
  else FBB->Layers().Clear();
  for (int i = 0; i < FBB->Layers().Count(); ++i) cmbLayerIn->addItem(FBB->Layers().ItemsGet(i)->Caption());
  if (cmbLayerIn->count() == 0) {
    StatusBar->showMessage(QStringLiteral("Inga aktiva teman med positioner funna i innehållsförteckningen ..."));
    return;
  }
  cmbLayerIn->setCurrentIndex(0);
  cmbLayerInClick();
}

// Takes away the old range before limitsSet puts in a new one. Lifting and setting limits can move
// a picker and emit its signal, so callers raise FbUpdating first.
void TfrmBrownianBridges::limitsLift() {
  dtpFrom->setMinimumDateTime(FUnset);
  dtpTo->setMinimumDateTime(FUnset);
  dtpFrom->clearMaximumDateTime();
  dtpTo->clearMaximumDateTime();
  dtpFrom->clearMinimumDateTime();
  dtpTo->clearMinimumDateTime();
}

// Both pickers get the same range. A picker whose value lies outside it is moved to the nearest
// limit, so pickersSet has to follow with the wanted times.
void TfrmBrownianBridges::limitsSet(TDateTime dtMin, TDateTime dtMax) {
  for (QDateTimeEdit *d : {dtpFrom, dtpTo}) d->setDateTimeRange(zkDateTime::ToQt(dtMin), zkDateTime::ToQt(dtMax));
}

// A picker cuts a value to its range, so the limits must already be wide enough for both times.
void TfrmBrownianBridges::pickersSet(TDateTime dtFrom, TDateTime dtTo) {
  dtpTo->setDateTime(zkDateTime::ToQt(dtTo));
  dtpFrom->setDateTime(zkDateTime::ToQt(dtFrom));
}

// Makes the row in the combo box the component's layer and resets the period to the layer's whole
// span. It serves the user's choice, SetLegend, the batch run and zkBrownianBridgesShowRange. A
// row outside the list only disables the pickers and leaves the component's layer alone.
void TfrmBrownianBridges::cmbLayerInClick() {
  const int row = cmbLayerIn->currentIndex();
  if (row < 0 || row >= FBB->Layers().Count()) {
    dtpFrom->setEnabled(false);
    dtpTo->setEnabled(false);
  } else {
    TTimeSerieLayer *layer = FBB->Layers().ItemsGet(row);
    dtpFrom->setEnabled(true);
    dtpTo->setEnabled(true);
    FbUpdating = true;
    limitsLift();
    // One day of slack on each side. A layer from 1 May 08:00 to 31 May 20:00 gives limits of 30
    // April 08:00 and 1 June 20:00.
    limitsSet(layer->DateFrom - 1, layer->DateTo + 1);
    pickersSet(layer->DateFrom, layer->DateTo);
    FbUpdating = false;
    // The pickers were muted, so the period is handed over here, ahead of the layer as in Prepare.
    FBB->Start = zkDateTime::FromQt(dtpFrom->dateTime());
    FBB->Stop = zkDateTime::FromQt(dtpTo->dateTime());
    FBB->SetLayer(layer);
  }
  btnArstidFromTo->setEnabled(true);
  if (!FBB->Name.isEmpty()) edtName->setText(FBB->Name);
  GridSizeShow();
}

// Hands the pickers' period to the component and then sets the same layer again, so that layer and
// period are given together, before the grid size is shown.
void TfrmBrownianBridges::Prepare() {
  FBB->Start = zkDateTime::FromQt(dtpFrom->dateTime());
  FBB->Stop = zkDateTime::FromQt(dtpTo->dateTime());
  FBB->SetLayer(FBB->Layer());
  GridSizeShow();
}

void TfrmBrownianBridges::PeriodChange() { Prepare(); }

bool TfrmBrownianBridges::eventFilter(QObject *watched, QEvent *event) {
  if (watched == lblCmdPath && event->type() == QEvent::MouseButtonRelease) btnCmdOpenClick();
  // The event goes on to the base class, so the label still gets its own mouse handling.
  return QDialog::eventFilter(watched, event);
}

void TfrmBrownianBridges::SizeFieldChange() {
  // An empty field is met while a new number is typed; the last cell size is then kept.
  if (edtCellSize->text().isEmpty()) return;
  FBB->SetCellSize(bbFieldNumber(edtCellSize, 50));
  GridSizeShow();
}

void TfrmBrownianBridges::GridSizeShow() {
  hdrGridSize->setText(QString::asprintf("Gridstorlek: %d rader * %d kolumner", FBB->GridSizeY(), FBB->GridSizeX()));
}

// In automatic mode the field shows a word in place of a number. Clearing the box brings back
// FBB->Sigma1, so a number typed earlier returns only if CheckInput has stored it.
void TfrmBrownianBridges::cbSigmaAutoClick() {
  if (cbSigmaAuto->isChecked()) {
    edtSigma1->setEnabled(false);
    edtSigma1->setText(QStringLiteral("Auto"));
  } else {
    edtSigma1->setEnabled(true);
    edtSigma1->setText(QString::asprintf("%.1f", FBB->Sigma1));
  }
}

// Returns false in every case, so that CheckInput can report, move the focus and leave in one
// statement.
bool TfrmBrownianBridges::fail(const QString &sMsg, QWidget *Focus) {
  StatusBar->showMessage(sMsg);
  if (Focus) Focus->setFocus();
  return false;
}

// Checks the fields in turn and stores each accepted value in the component at once. When a later
// field fails, the earlier ones have already been stored. The period is not stored here: callers
// that run the component set Start and Stop themselves.
bool TfrmBrownianBridges::CheckInput() {
  StatusBar->clearMessage();
  // The trimmed text is also what btnCmdAddClick writes to the batch file.
  for (QLineEdit *e : {edtCellSize, edtLevel, edtTimeDistMax, edtDistMax, edtSigma1, edtSigma2})
    e->setText(e->text().trimmed());
  if (FBB->Path2Exe.isEmpty()) return fail(QStringLiteral("Hittar ingen installation av R. Installera R eller ange programmet i %1.")
                                                   .arg(zkSettingsPlaces::Path(zkSettingsPlaces::RScriptExe())),
                                               nullptr);
  if (!FBB->Layer()) return fail(QStringLiteral("Tema med positioner måste väljas"), cmbLayerIn);
  if (dtpTo->dateTime() < dtpFrom->dateTime()) return fail(QStringLiteral("Tid fr o m tid måste vara före tid t o m"), dtpFrom);
  // The default 0 fails the next test, so an empty or unreadable cell size is refused. The default
  // 4 for the contour level works the same way.
  const int cell = bbFieldInt(edtCellSize, 0);
  if (cell < 1) return fail(QStringLiteral("Cellstorlek måste minst vara 1"), edtCellSize);
  FBB->SetCellSize(cell);
  const int level = bbFieldInt(edtLevel, 4);
  if (level <= 4) return fail(QStringLiteral("Konturnivå måste minst vara i intervallet 5 - 100"), edtLevel);
  FBB->ContourLevel = level;
  // Here the default passes the test: an unreadable text counts as 24 hours, and a typed 0 or less
  // is refused. The distance below does the same with 10000 metres.
  const int hours = bbFieldInt(edtTimeDistMax, 24);
  if (hours <= 0) return fail(QStringLiteral("Maximalt tidavstånd måste anges"), edtTimeDistMax);
  FBB->TimeDistMax = hours;
  const int metres = bbFieldInt(edtDistMax, 10000);
  if (metres <= 0) return fail(QStringLiteral("Maximalt avstånd måste anges"), edtDistMax);
  FBB->DistMax = metres;
  FBB->SigmaAuto = cbSigmaAuto->isChecked();
  if (!FBB->SigmaAuto) {
    const double s1 = bbFieldNumber(edtSigma1, 0);
    // Written as a negated test so that a "nan" typed in the field is refused too; s1 <= 0 would
    // be false for it and let it through.
    if (!(s1 > 0)) return fail(QStringLiteral("Sigma1 måste vara större än 0"), edtSigma1);
    FBB->Sigma1 = s1;
  }
  const double s2 = bbFieldNumber(edtSigma2, 0);
  if (!(s2 > 0)) return fail(QStringLiteral("Sigma2 måste vara större än 0"), edtSigma2);
  FBB->Sigma2 = s2;
  FBB->Name = edtName->text();
  return true;
}

// Puts the files in the RIVO group of the legend, which is made when it isn't there. A file that
// can't be added is logged and the others are still tried. bRivoLook gives the layers the
// statistics colour.
void TfrmBrownianBridges::layersAddToMap(const QStringList &lstPaths, bool bRivoLook) {
  if (!FLegend) {
    FMemo->Add(QStringLiteral("RIVO kan inte läggas till i kartan: ingen innehållsförteckning"));
    return;
  }
  QTreeWidgetItem *node = FLegend->FindNode(kRivoGroup);
  if (!node) node = FLegend->AddGroup(kRivoGroup);
  for (const QString &path : lstPaths)
    if (!FLegend->AddThemeSingle(path, node, QFileInfo(path).completeBaseName()))
      FMemo->Add(QStringLiteral("Kunde inte lägga till %1 i kartan").arg(QDir::toNativeSeparators(path)));
  // The statistics layers get their look before the map is drawn again.
  if (bRivoLook && zkDefs)
    for (const QString &path : lstPaths) {
      int n = 0;
      // The cast gives null both for a path with no layer and for a layer that is not a vector
      // layer; such paths keep their look.
      if (auto *lay = dynamic_cast<TGIS_LayerVector *>(zkDefs->Search4LayerFromPath(path, n))) {
        lay->SetTransparency(50);
        lay->Params()->Area.Color = TGIS_Color::FromRGB(128, 0, 128);
      }
    }
  FLegend->Refresh();
}

// Runs one calculation with what the fields hold, for the button and for each batch order that
// gets this far. FbRunning keeps a second run from starting inside the first and makes reject()
// ask for a stop instead of closing.
void TfrmBrownianBridges::btnExecuteClick() {
  if (FbRunning || !CheckInput()) return;
  FMemo->Add(QString());
  FBB->Start = zkDateTime::FromQt(dtpFrom->dateTime());
  FBB->Stop = zkDateTime::FromQt(dtpTo->dateTime());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FbRunning = true;
  // A stop asked for in an earlier run must not end this one.
  FbCancel = false;
  const bool ok = FBB->Execute();
  FbRunning = false;
  // The file is looked for as well as the return value, so that the legend is not given a path
  // with nothing behind it.
  if (ok && cbAdd2Viewer->isChecked() && QFileInfo::exists(FBB->PathShpResult()))
    layersAddToMap({FBB->PathShpResult(), FBB->PathShpResultPoint()}, false);
  QApplication::restoreOverrideCursor();
}

// The statistics cover the folder that holds the chosen layer's file, not the layer alone. Without
// a layer or a folder nothing happens.
void TfrmBrownianBridges::btnStatClick() {
  if (!FBB->Layer() || !FBB->Layer()->Layer) return;
  const QString dir = QFileInfo(FBB->Layer()->Layer->Path()).absolutePath();
  if (!QFileInfo(dir).isDir()) return;
  TzkRIVOStat stat;
  stat.Log = FMemo.get();
  stat.Dir = dir;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (stat.Execute() && cbAdd2Viewer->isChecked()) layersAddToMap(stat.PathRIVOs, true);
  QApplication::restoreOverrideCursor();
}

void TfrmBrownianBridges::btnDistMaxTestClick() {
  if (CheckInput()) FBB->DistMaxTest();
}

// Fills the menu anew before each showing, so it fits the layer chosen at that time. Returns false
// when there is nothing to show, and the caller then opens no menu. FPerioder ties each action to
// its period, and PeriodOf uses it to find the period again when an action is chosen.
bool TfrmBrownianBridges::ArstidMenuFill() {
  TTimeSerieLayer *layer = FBB->Layer();
  if (!layer || !zkRBPDefs || !zkRBPDefs->MinaAr()) return false;
  TzkMinaArMenu::ComboPopulate(*zkRBPDefs->MinaAr(), mnuArstid, FPerioder, layer->DateTo, layer->DateFrom,
                               [this](QObject *Sender) {
                                 ArstidPeriodSelect(TzkMinaArMenu::PeriodOf(qobject_cast<QAction *>(Sender), FPerioder));
                               });
  return !mnuArstid->actions().isEmpty();
}

void TfrmBrownianBridges::ArstidPeriodSelect(TzkMinPeriod *Period) {
  TTimeSerieLayer *layer = FBB->Layer();
  if (!Period || !layer) return;
  // Rounded down to midnight, so the first day counts in full.
  const TDateTime start = std::floor(Period->StartAsDate());
  const TDateTime stop = Period->StoppAsDate();
  FbUpdating = true;
  limitsLift();
  // The limits widen to hold the season but never shrink below the layer's span and its slack. For
  // a layer of 1 to 20 July and a season from 1 June to 31 August, they become 1 June and 31
  // August.
  limitsSet(std::min(start, layer->DateFrom - 1), std::max(stop, layer->DateTo + 1));
  pickersSet(start, stop);
  FbUpdating = false;
  // The pickers' own signals were muted, so the component is told once here, when both times are
  // in place.
  PeriodChange();
}

QMenu *TfrmBrownianBridges::PasteMenu(QDateTimeEdit *Picker) {
  auto *menu = Named(new QMenu(this), "mnuPaste");
  // A new menu is made at each right-click; without this they would pile up as children of the
  // dialog until it is destroyed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QString text = QApplication::clipboard()->text();
  QAction *paste = menu->addAction(QStringLiteral("Klistra in: ") + (text.isEmpty() ? QStringLiteral("<>") : text));
  paste->setObjectName(QStringLiteral("actPaste"));
  paste->setToolTip(QStringLiteral("Klistra in från klippbordet"));
  paste->setEnabled(!text.isEmpty());
  connect(paste, &QAction::triggered, this, [this, Picker] { PasteChoose(Picker); });
  return menu;
}

// Reads the clipboard again, so the text pasted is the one there when the action is chosen.
void TfrmBrownianBridges::PasteChoose(QDateTimeEdit *Picker) {
  try {
    const QDateTime v = zkDateTime::ToQt(zkDateTime::PosDBStringToDateTime(QApplication::clipboard()->text().trimmed()));
    // setDateTime would move a time outside the limits to the nearest limit. The test leaves the
    // picker unchanged instead.
    if (v >= Picker->minimumDateTime() && v <= Picker->maximumDateTime()) Picker->setDateTime(v);
  } catch (const std::exception &) {
    // A text that is no time changes nothing.
  }
}

// Serves both the button and a click on the path label. The question starts at the present file,
// and a cancelled one leaves the path as it was.
void TfrmBrownianBridges::btnCmdOpenClick() {
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange fil för masskörning");
  q.Filter = QStringLiteral("Textfiler (*.txt)|*.txt|Alla filer (*.*)|*.*");
  q.Folder = QFileInfo(FsCmdPath).absolutePath();
  q.FileName = QFileInfo(FsCmdPath).fileName();
  const TFileAnswer a = Questions().OpenFile(q);
  if (a.Accepted && !a.Files.isEmpty()) SetCmdPath(a.Files.first());
}

// Stores the present fields as one section of the batch file, named after FBB->Name, which
// CheckInput has just taken from the name field. The file is loaded first and saved whole, so
// orders already in it are carried along. The time and distance limits between positions are not
// written; a batch run takes them from the window.
void TfrmBrownianBridges::btnCmdAddClick() {
  if (!CheckInput()) return;
  try {
    TzkIniSections ini;
    if (!ini.Load(FsCmdPath)) throw Exception(QStringLiteral("Kan inte läsa ") + QDir::toNativeSeparators(FsCmdPath));
    QString section = FBB->Name;
    if (ini.HasSection(section) &&
        MessageDlgLocalized(section + QStringLiteral(" finns upplagt redan. Ska det ersättas (om inte skapas "
                                                     "ytterligare en beställning)?"),
                            mtConfirmation, {mbYes, mbNo}) != mrYes) {
      // Finds the first free number. With "A" and "A#1" in the file, n stops at 2 and the order
      // becomes "A#2". Answering yes keeps the name, and the values below replace the old ones.
      int n = 1;
      while (ini.HasSection(FBB->Name + QLatin1Char('#') + QString::number(n))) ++n;
      section = FBB->Name + QLatin1Char('#') + QString::number(n);
    }
    ini.SetValue(section, QStringLiteral("Path"), FBB->Layer()->Layer->Path());
    // The text must be one that bbIniDateTime can read, or the batch run falls back to the layer's
    // own period.
    ini.SetValue(section, QStringLiteral("From"), RivoDateTimeText(zkDateTime::FromQt(dtpFrom->dateTime())));
    ini.SetValue(section, QStringLiteral("Tom"), RivoDateTimeText(zkDateTime::FromQt(dtpTo->dateTime())));
    ini.SetValue(section, QStringLiteral("CellSize"), edtCellSize->text());
    ini.SetValue(section, QStringLiteral("ContourLevel"), edtLevel->text());
    ini.SetValue(section, QStringLiteral("SigmaAuto"), bbBool(cbSigmaAuto->isChecked()));
    // May be the word "Auto". That does no harm in a run, since CheckInput reads this field only
    // when SigmaAuto is off.
    ini.SetValue(section, QStringLiteral("Sigma1"), edtSigma1->text());
    ini.SetValue(section, QStringLiteral("Sigma2"), edtSigma2->text());
    ini.SetValue(section, QStringLiteral("Add2Viewer"), bbBool(cbAdd2Viewer->isChecked()));
    QDir().mkpath(QFileInfo(FsCmdPath).absolutePath());
    ini.Save(FsCmdPath);
  } catch (const std::exception &e) {
    FMemo->Add(QStringLiteral("Fel: ") + QString::fromUtf8(e.what()));
  }
}

void TfrmBrownianBridges::btnCmdEditClick() {
  if (FsCmdPath.isEmpty()) return;
  // An empty file is made when there is none, so that the desktop has something to open. The QFile
  // closes at the end of the block, before DesktopOpen is called.
  if (!QFileInfo::exists(FsCmdPath)) {
    QDir().mkpath(QFileInfo(FsCmdPath).absolutePath());
    QFile f(FsCmdPath);
    f.open(QIODevice::WriteOnly);
  }
  DesktopOpen(FsCmdPath);
}

// Runs the orders in file order by filling the window's own fields and calling btnExecuteClick, so
// they pass the same checks as a run by hand. An order that fails is reported and the next one is
// tried. The layer list from the map is replaced on the way by the file of the order.
void TfrmBrownianBridges::btnCmdRunClick() {
  if (FbRunning || !QFileInfo::exists(FsCmdPath)) return;
  TzkIniSections ini;
  if (!ini.Load(FsCmdPath)) {
    FMemo->Add(QStringLiteral("Fel: kan inte läsa ") + QDir::toNativeSeparators(FsCmdPath));
    return;
  }
  const QStringList sections = ini.Sections();
  if (sections.isEmpty()) return;
  if (MessageDlgLocalized(QStringLiteral("Ska RIVO beräknas enligt masskörning?"), mtConfirmation, {mbYes, mbNo}) != mrYes)
    return;
  const int n = int(sections.size());
  for (int i = 0; i < n; ++i) {
    const QString &s = sections[i];
    const QString path = ini.Value(s, QStringLiteral("Path"));
    bool ready = false;
    if (!QFileInfo(path).isFile()) {
      FMemo->Add(QStringLiteral("Sökvägen saknas: ") + path);
    } else {
      // Same order as in SetLegend: the layer is released before its list is emptied.
      FBB->SetLayer(nullptr);
      FBB->Layers().Clear();
      // The file must give exactly one layer, as item 0 is used below and the combo box gets a
      // single row.
      ready = FBB->Layers().Build(QStringList{path}) == 1;
      if (!ready) FMemo->Add(QStringLiteral("Aktuell fil innehåller åtminstone ett felaktigt tema"));
    }
    if (ready) {
      try {
        TTimeSerieLayer *layer = FBB->Layers().ItemsGet(0);
        cmbLayerIn->clear();
        cmbLayerIn->addItem(layer->Caption());
        FMemo->Add(QString());
        FMemo->Add(QStringLiteral("Masskörning för (%1/%2): %3").arg(i + 1).arg(n).arg(layer->Caption()));
        cmbLayerIn->setCurrentIndex(0);
        cmbLayerInClick();
        // The whole period of the layer, just set by cmbLayerInClick, stands in for a missing or
        // unreadable time.
        const TDateTime from = bbIniDateTime(ini.Value(s, QStringLiteral("From")), layer->DateFrom);
        const TDateTime to = bbIniDateTime(ini.Value(s, QStringLiteral("Tom")), layer->DateTo);
        // Only an order entirely outside the layer's span is refused. For a layer of 1 to 31 May,
        // an order from 2 June is refused, while 25 May to 5 June overlaps and runs.
        if (to < layer->DateFrom || from > layer->DateTo)
          throw Exception(QStringLiteral("%1 har inga positioner mellan %2 och %3")
                              .arg(layer->Caption(), RivoDateTimeText(from), RivoDateTimeText(to)));
        // The order runs with its own period, as a season chosen by hand would.
        FbUpdating = true;
        limitsLift();
        limitsSet(std::min(from, layer->DateFrom - 1), std::max(to, layer->DateTo + 1));
        pickersSet(from, to);
        FbUpdating = false;
        // A key the order lacks leaves the field as it stands, which may be what an earlier order
        // wrote. Setting a new text also updates the component's cell size through
        // SizeFieldChange.
        edtCellSize->setText(ini.Value(s, QStringLiteral("CellSize"), edtCellSize->text()));
        edtLevel->setText(ini.Value(s, QStringLiteral("ContourLevel"), edtLevel->text()));
        cbSigmaAuto->setChecked(bbIniBool(ini.Value(s, QStringLiteral("SigmaAuto")), cbSigmaAuto->isChecked()));
        edtSigma1->setText(ini.Value(s, QStringLiteral("Sigma1"), edtSigma1->text()));
        edtSigma2->setText(ini.Value(s, QStringLiteral("Sigma2"), edtSigma2->text()));
        cbAdd2Viewer->setChecked(bbIniBool(ini.Value(s, QStringLiteral("Add2Viewer")), cbAdd2Viewer->isChecked()));
        PeriodChange();
        // Paints the order's values now, as control does not return to the event loop before the
        // run starts.
        repaint();
        btnExecuteClick();
      } catch (const std::exception &e) {
        // The exception may have come while the pickers were muted; left so, later changes by the
        // user would not reach the component.
        FbUpdating = false;
        FMemo->Add(QStringLiteral("Fel: ") + QString::fromUtf8(e.what()));
      }
    }
    FMemo->Add(QString());
    FMemo->Add(QStringLiteral("Masskörning klar"));
  }
}

// Opens the dialog with a given layer and a span of its positions already chosen, and returns when
// it is closed. iStart and iStop count from 1: with 10 positions, 3 and 7 pick items 2 and 6. If
// Layer is not in the list, the first layer from SetLegend stays chosen.
void zkBrownianBridgesShowRange(QWidget *Owner, TGIS_LayerVector *Layer, int iStart, int iStop) {
  TfrmBrownianBridges frm(Owner);
  frm.SetLegend(zkDefs ? zkDefs->LegendSteps() : nullptr);
  TTimeSerieLayers &layers = frm.BB().Layers();
  for (int i = 0; i < layers.Count(); ++i) {
    TTimeSerieLayer *ts = layers.ItemsGet(i);
    if (ts->Layer != Layer) continue;
    frm.cmbLayerIn->setCurrentIndex(i);
    frm.cmbLayerInClick();
    const int n = ts->Items.Count();
    // An iStart outside the list keeps the layer's whole period.
    if (iStart < 1 || iStart > n) continue;
    frm.dtpFrom->setDateTime(zkDateTime::ToQt(ts->Items.ItemsGet(iStart - 1)->DateTime));
    // An iStop that is not after iStart, or is past the last position, makes the period a single
    // moment at iStart.
    frm.dtpTo->setDateTime(iStop > iStart && iStop <= n ? zkDateTime::ToQt(ts->Items.ItemsGet(iStop - 1)->DateTime)
                                                        : frm.dtpFrom->dateTime());
  }
  frm.Prepare();
  frm.exec();
}
