/*
 * Opens a GPS collar database, lists and previews its collars, and saves their positions to files.
 * Folders, file name, EPSG code and output format are pushed into one TGPSCollarsDB reader, which
 * does the reading and writing. The first show asks for the database; the list then filled carries
 * the raw keys that select what to preview or save. Both save commands pass SaveSettingsCheck
 * first, because it also hands over the file name and prepares the SQLite layer, and then run
 * inside RunSave. The coordinate system panel is borrowed from zkDefs while the window is shown.
 */
#include "collars/widgets/FGPSCollarImport.h"

#include "collars/zkGPSCollarsDB.h"
#include "core/widgets/zkCSSelect.h"
#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "kit/GisCS.h"
#include "kit/widgets/GisViewer.h"
#include "plan/zkGroupBySameBy.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/WaitCursor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kNone = QStringLiteral("Ingen mapp vald");
// The format texts are both the entries of cmbFormat and what cmbFormatClick compares with, so the
// two uses must keep sharing one constant.
const QString kSQLite = QStringLiteral("SQLite databas");
const QString kShapes = QStringLiteral("Shapefiler");

QString folderText(const QString &s) { return s.isEmpty() ? kNone : QDir::toNativeSeparators(s); }

void setHover(QLabel *lbl, bool on) {
  QFont f = lbl->font();
  f.setBold(on);
  f.setUnderline(on);
  lbl->setFont(f);
}

// Read by the constructor and written by the destructor; with different keys the stored settings
// would not be found at the next start.
QString formKey() { return zkDefs->KeyAppForms() + QStringLiteral("\\GPSHalsbandImport"); }

}  // namespace

// Order matters here. The widgets come first because the setters further down write to labels, and
// the reader must exist before its defaults are read. The signals are connected before the stored
// settings are loaded, so that a restored check box reaches the reader through its toggled
// handler.
TfrmGPSCollarImport::TfrmGPSCollarImport(QWidget *Owner) : QWidget(Owner, Qt::Window) {
  setObjectName(QStringLiteral("frmGPSCollarImport"));
  setWindowTitle(QStringLiteral("GPS-halsband import"));
  resize(1000, 640);

  auto tool = [this](const char *name, const QString &text) {
    auto *b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    return b;
  };
  tbOpenGPSCollarsDB = tool("tbOpenGPSCollarsDB", QStringLiteral("Öppna"));
  tbOpenGPSCollarsDB->setToolTip(QStringLiteral("Öppna access-databas med GPS-observartioner"));
  tbGPSCollarsFullExtent = tool("tbGPSCollarsFullExtent", QStringLiteral("Hela"));
  tbGPSCollarsZoom = tool("tbGPSCollarsZoom", QStringLiteral("Zooma"));
  tbGPSCollarsPan = tool("tbGPSCollarsPan", QStringLiteral("Panorera"));
  auto *modes = new QButtonGroup(this);
  for (QToolButton *b : {tbGPSCollarsZoom, tbGPSCollarsPan}) {
    b->setCheckable(true);
    modes->addButton(b);
  }
  modes->setExclusive(true);
  tbGPSCollarsZoom->setChecked(true);

  lvRD = Named(new QTreeWidget(this), "lvRD");
  lvRD->setHeaderLabels({QStringLiteral("Namn"), QStringLiteral("Beskrivning")});
  lvRD->setRootIsDecorated(false);
  lvRD->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvRD->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvRD->setSortingEnabled(true);
  lvRD->sortByColumn(0, Qt::AscendingOrder);
  btnGPSCollarsShow = Named(new QPushButton(QStringLiteral("Visa på karta"), this), "btnGPSCollarsShow");

  gisGPSCollars = Named(new TGIS_ViewerWnd(this), "gisGPSCollars");
  gisGPSCollars->setMinimumSize(300, 200);

  auto check = [this](const char *name, const QString &text, const QString &hint) {
    auto *c = new QCheckBox(text, this);
    c->setObjectName(QLatin1String(name));
    c->setToolTip(hint);
    c->setChecked(true);
    return c;
  };
  auto label = [this](const char *name, const QString &text, const QString &hint = {}) {
    auto *l = new QLabel(text, this);
    l->setTextFormat(Qt::PlainText);  // folder names are shown as written
    l->setObjectName(QLatin1String(name));
    l->setToolTip(hint);
    return l;
  };
  cbGPSCollarsSaveYear = check("cbGPSCollarsSaveYear", QStringLiteral("En shapefil per år"),
                               QStringLiteral("Vid spara till shapefil ska varje shapefil innehålla punkter för ett år"));
  cbGPSCollarsSaveRD = check("cbGPSCollarsSaveRD", QStringLiteral("En shapefil per halsband"),
                             QStringLiteral("Vid spara till shapefil ska varje shapefil innehålla punkter för ett halsband"));
  const QString fileHint = QStringLiteral("Ange filnamn. Behövs ej om en shapefil skapas för varje halsband.");
  hdrFileName = label("hdrFileName", QStringLiteral("Filnamn:"), fileHint);
  edtFileName = Named(new QLineEdit(this), "edtFileName");
  edtFileName->setToolTip(fileHint);
  hdrFormat = label("hdrFormat", QStringLiteral("Format:"));
  cmbFormat = Named(new QComboBox(this), "cmbFormat");
  cmbFormat->addItems({kSQLite, kShapes});
  cbDoPoints = check("cbDoPoints", QStringLiteral("Spara positioner som punkter"),
                     QStringLiteral("Ange om punkter ska skapas eller inte"));
  const QString pointsHint = QStringLiteral("Anger i vilken mapp som punkterna ska skapas i");
  hdrPointsDir = label("hdrPointsDir", QStringLiteral("Mapp för punkter:"), pointsHint);
  lblPointsDir = label("lblPointsDir", kNone, pointsHint);
  cbDoLines = check("cbDoLines", QStringLiteral("Spara positioner som linjer"),
                    QStringLiteral("Ange om linjer ska skapas eller inte"));
  const QString linesHint = QStringLiteral("Anger i vilken mapp som linjerna ska skapas i");
  hdrLinesDir = label("hdrLinesDir", QStringLiteral("Mapp för linjer:"), linesHint);
  lblLinesDir = label("lblLinesDir", kNone, linesHint);
  panCSSelect = Named(new QWidget(this), "panCSSelect");
  new QVBoxLayout(panCSSelect);
  panCSSelect->layout()->setContentsMargins(0, 0, 0, 0);
  lblRefSys = label("lblRefSys", QString());
  lblRefSys->setWordWrap(true);
  btnSaveToFile = Named(new QPushButton(QStringLiteral("Spara markerade"), this), "btnSaveToFile");
  btnSaveAllToFile = Named(new QPushButton(QStringLiteral("Spara alla"), this), "btnSaveAllToFile");
  btnGroupBySameBy = Named(new QPushButton(QStringLiteral("Sortera per sameby"), this), "btnGroupBySameBy");
  btnGroupBySameBy->setToolTip(QStringLiteral("Sorterar skapade shapefiler i en mapp per sameby"));
  barStat = Named(new QStatusBar(this), "barStat");
  barStat->setSizeGripEnabled(false);

  auto *tools = new QHBoxLayout;
  for (QToolButton *b : {tbOpenGPSCollarsDB, tbGPSCollarsFullExtent, tbGPSCollarsZoom, tbGPSCollarsPan}) tools->addWidget(b);
  tools->addStretch();
  auto *listBox = new QWidget(this);
  auto *listColumn = new QVBoxLayout(listBox);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->addWidget(lvRD);
  listColumn->addWidget(btnGPSCollarsShow);
  auto *settings = new QWidget(this);
  auto *grid = new QGridLayout(settings);
  // row advances on the last cell of each line, so a heading and its field share a row. After
  // thirteen lines it stands at 13, an empty row that takes the spare height and keeps the
  // settings packed at the top.
  int row = 0;
  grid->addWidget(cbGPSCollarsSaveYear, row++, 0, 1, 2);
  grid->addWidget(cbGPSCollarsSaveRD, row++, 0, 1, 2);
  grid->addWidget(hdrFileName, row, 0);
  grid->addWidget(edtFileName, row++, 1);
  grid->addWidget(hdrFormat, row, 0);
  grid->addWidget(cmbFormat, row++, 1);
  grid->addWidget(cbDoPoints, row++, 0, 1, 2);
  grid->addWidget(hdrPointsDir, row, 0);
  grid->addWidget(lblPointsDir, row++, 1);
  grid->addWidget(cbDoLines, row++, 0, 1, 2);
  grid->addWidget(hdrLinesDir, row, 0);
  grid->addWidget(lblLinesDir, row++, 1);
  grid->addWidget(panCSSelect, row++, 0, 1, 2);
  grid->addWidget(lblRefSys, row++, 0, 1, 2);
  grid->addWidget(btnSaveToFile, row++, 0, 1, 2);
  grid->addWidget(btnSaveAllToFile, row++, 0, 1, 2);
  grid->addWidget(btnGroupBySameBy, row++, 0, 1, 2);
  grid->setRowStretch(row, 1);
  auto *split = new QSplitter(this);
  split->addWidget(listBox);
  split->addWidget(gisGPSCollars);
  split->addWidget(settings);
  split->setStretchFactor(1, 1);
  auto *column = new QVBoxLayout(this);
  column->addLayout(tools);
  column->addWidget(split, 1);
  column->addWidget(barStat);

  // 1. The preview map.
  gisGPSCollars->SetMode(TGIS_ViewerMode::Zoom);
  gisGPSCollars->OnMouseWheel = [this](TGIS_ViewerWnd &, int delta, const QPoint &pos, bool &handled) {
    MouseWheel(delta, pos, handled);
  };
  // 2.
  FGPSCollars = new TGPSCollarsDB(this);
  FGPSCollars->SetViewerWnd(gisGPSCollars);
  // 3. The reader's defaults.
  PointsDirSet(FGPSCollars->PointsDir());
  LinesDirSet(FGPSCollars->LinesDir());
  // Nothing is connected yet, so these calls just copy the reader's state to the boxes. From here
  // on box and reader agree, and toggled, which fires on a change, is enough to keep them so.
  cbDoPoints->setChecked(FGPSCollars->DoPoints());
  cbDoLines->setChecked(FGPSCollars->DoLines());
  edtFileName->setText(FGPSCollars->FileName());
  EPSGSet(FGPSCollars->EPSG());
  // 4.
  cmbFormat->setCurrentText(kShapes);
  // Selecting an entry from code does not emit activated, so the handler is called directly. The
  // format is not among the stored settings, so the window starts with shapefiles whatever was
  // used last.
  cmbFormatClick();

  connect(tbOpenGPSCollarsDB, &QToolButton::clicked, this, &TfrmGPSCollarImport::OpenDB);
  connect(tbGPSCollarsFullExtent, &QToolButton::clicked, this, [this] { gisGPSCollars->FullExtent(); });
  connect(tbGPSCollarsZoom, &QToolButton::clicked, this, [this] { gisGPSCollars->SetMode(TGIS_ViewerMode::Zoom); });
  connect(tbGPSCollarsPan, &QToolButton::clicked, this, [this] { gisGPSCollars->SetMode(TGIS_ViewerMode::Drag); });
  connect(lvRD, &QTreeWidget::itemDoubleClicked, this, [this] { ShowSelected(); });
  connect(btnGPSCollarsShow, &QPushButton::clicked, this, &TfrmGPSCollarImport::ShowSelected);
  connect(cbDoPoints, &QCheckBox::toggled, this, [this](bool on) { FGPSCollars->SetDoPoints(on); });
  connect(cbDoLines, &QCheckBox::toggled, this, [this](bool on) { FGPSCollars->SetDoLines(on); });
  connect(cmbFormat, &QComboBox::activated, this, [this] { cmbFormatClick(); });
  connect(btnSaveToFile, &QPushButton::clicked, this, &TfrmGPSCollarImport::SaveSelected);
  connect(btnSaveAllToFile, &QPushButton::clicked, this, &TfrmGPSCollarImport::SaveAll);
  connect(btnGroupBySameBy, &QPushButton::clicked, this, &TfrmGPSCollarImport::GroupBySameBy);
  for (QLabel *l : {hdrPointsDir, lblPointsDir, hdrLinesDir, lblLinesDir, lblRefSys}) l->installEventFilter(this);
  for (QLabel *l : {lblPointsDir, lblLinesDir}) l->setAttribute(Qt::WA_Hover);

  // 5. The stored settings.
  FFormShape = new TzkShapeForm(this);
  // The current value is the fallback for each key, so an absent setting leaves the default in
  // place. The database path is remembered here but not opened; OpenDB uses its folder as the
  // starting point.
  if (FFormShape->Open(formKey())) {
    FGPSCollars->SetDBPath(FFormShape->ValueGet(QStringLiteral("DB"), FGPSCollars->DBPath()));
    cbGPSCollarsSaveYear->setChecked(FFormShape->ValueGet(QStringLiteral("SaveYear"), cbGPSCollarsSaveYear->isChecked()));
    cbGPSCollarsSaveRD->setChecked(FFormShape->ValueGet(QStringLiteral("SaveRD"), cbGPSCollarsSaveRD->isChecked()));
    edtFileName->setText(FFormShape->ValueGet(QStringLiteral("FileName"), edtFileName->text()));
    cbDoPoints->setChecked(FFormShape->ValueGet(QStringLiteral("DoPoints"), cbDoPoints->isChecked()));
    PointsDirSet(FFormShape->ValueGet(QStringLiteral("PointsDir"), FGPSCollars->PointsDir()));
    cbDoLines->setChecked(FFormShape->ValueGet(QStringLiteral("DoLines"), cbDoLines->isChecked()));
    LinesDirSet(FFormShape->ValueGet(QStringLiteral("LinesDir"), FGPSCollars->LinesDir()));
  }
  FFormShape->Close();
}

// Returns what was borrowed, stores the settings, then deletes the reader, which must live until
// the saving is done because paths and choices are taken from it. hideEvent cannot be relied on
// here: once QWidget's own destructor hides the window, the override in this class is no longer
// called.
TfrmGPSCollarImport::~TfrmGPSCollarImport() {
  if (FCSSelect) {
    // The installed handler captures this window, so it must be replaced before the window is
    // gone.
    FCSSelect->OnRefSysChange = FPrevRefSysChange;
    FCSSelect->GiveBack(panCSSelect);
  }
  // An exception leaving a destructor would end the program, so it has to be caught here.
  try {
    if (FFormShape->Save(formKey())) {
      FFormShape->ValueSet(QStringLiteral("DB"), FGPSCollars->DBPath());
      FFormShape->ValueSet(QStringLiteral("SaveYear"), cbGPSCollarsSaveYear->isChecked());
      FFormShape->ValueSet(QStringLiteral("SaveRD"), cbGPSCollarsSaveRD->isChecked());
      FFormShape->ValueSet(QStringLiteral("FileName"), edtFileName->text());
      FFormShape->ValueSet(QStringLiteral("DoPoints"), FGPSCollars->DoPoints());
      FFormShape->ValueSet(QStringLiteral("PointsDir"), FGPSCollars->PointsDir());
      FFormShape->ValueSet(QStringLiteral("DoLines"), FGPSCollars->DoLines());
      FFormShape->ValueSet(QStringLiteral("LinesDir"), FGPSCollars->LinesDir());
    }
    FFormShape->Close();
  } catch (const std::exception &) {
    // Settings that cannot be written are not worth stopping the close for.
  }
  // The reader goes before the map that holds its preview layers.
  delete FGPSCollars;
}

// Borrows the chooser when it is not already held; hideEvent clears the pointer, so a later show
// borrows it again. The chooser's earlier handler is kept so that it can be put back unchanged.
void TfrmGPSCollarImport::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!FCSSelect && zkDefs && (FCSSelect = zkCSSelectPanel(zkDefs))) {
    FPrevRefSysChange = FCSSelect->OnRefSysChange;
    FCSSelect->LendTo(panCSSelect);
    FCSSelect->OnRefSysChange = [this](int, int value) { EPSGSet(value); };
  }
  if (zkDefs) EPSGSet(zkDefs->RefSysEPSG());
  if (FbFirstTime) {
    // Cleared before OpenDB, so that a show event arriving while the file question is open does
    // not ask a second time.
    FbFirstTime = false;
    OpenDB();
  }
}

void TfrmGPSCollarImport::hideEvent(QHideEvent *event) {
  // With the pointer set to null afterwards, EPSGSet leaves the chooser alone and the destructor
  // does not give it back twice.
  if (FCSSelect) {
    FCSSelect->OnRefSysChange = FPrevRefSysChange;
    FCSSelect->GiveBack(panCSSelect);
    FCSSelect = nullptr;
  }
  QWidget::hideEvent(event);
}

// Makes plain labels behave like links: entering and leaving switch the highlight on the two
// folder values, and a mouse release opens a folder chooser. The event goes on to the base class,
// so the label still receives it.
bool TfrmGPSCollarImport::eventFilter(QObject *watched, QEvent *event) {
  auto *lbl = qobject_cast<QLabel *>(watched);
  if (lbl && (lbl == lblPointsDir || lbl == lblLinesDir)) {
    if (event->type() == QEvent::Enter) setHover(lbl, true);
    if (event->type() == QEvent::Leave) setHover(lbl, false);
  }
  if (lbl && event->type() == QEvent::MouseButtonRelease) {
    if (lbl == hdrPointsDir || lbl == lblPointsDir) PointsDirChoose();
    if (lbl == hdrLinesDir || lbl == lblLinesDir || lbl == lblRefSys) LinesDirChoose();
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmGPSCollarImport::StatusMsg(const QString &s) { barStat->showMessage(s); }

// Sets reader and label together, so the folder shown is the one used. Changing the folder
// directly on the reader would leave the label behind.
void TfrmGPSCollarImport::PointsDirSet(const QString &s) {
  FGPSCollars->SetPointsDir(s);
  lblPointsDir->setText(folderText(s));
}

void TfrmGPSCollarImport::LinesDirSet(const QString &s) {
  FGPSCollars->SetLinesDir(s);
  lblLinesDir->setText(folderText(s));
}

// Takes the code to the reader, the label and the chooser. A code without a known coordinate
// system empties the label, though the reader still receives it. The comparison before the last
// call stops an echo: if the chooser already holds the 3006 it has just reported, it is not set
// again.
void TfrmGPSCollarImport::EPSGSet(int iEPSG) {
  FGPSCollars->SetEPSG(iEPSG);
  const auto cs = TGIS_CSFactory::ByEPSG(iEPSG);
  lblRefSys->setText(cs ? cs->WKT() : QString());
  if (FCSSelect && FCSSelect->CSSelectEPSG() != iEPSG) FCSSelect->SetCSSelectEPSG(iEPSG);
}

void TfrmGPSCollarImport::cmbFormatClick() { FGPSCollars->SetSaveAsSQLite(cmbFormat->currentText() == kSQLite); }

// Cancelling the question returns before anything is changed. The path is set before the reader is
// activated, since SetActive takes no path of its own.
void TfrmGPSCollarImport::OpenDB() {
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange databas med GPS-positioner");
  q.Filter = QStringLiteral("Microsoft Access (*.mdb)|*.mdb|Alla filer (*.*)|*.*");
  q.Folder = FGPSCollars->DBPath().isEmpty() ? QString() : QFileInfo(FGPSCollars->DBPath()).path();
  const TFileAnswer a = Questions().OpenFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  FGPSCollars->SetDBPath(a.Files.first());
  TWaitCursor wait;
  FGPSCollars->SetActive(true);
  // A file without the vendor's two tables stays closed quietly; one that cannot be read at all
  // (not an Access file, no driver) is named, or the user sees nothing happen.
  barStat->clearMessage();
  if (!FGPSCollars->Active() && !FGPSCollars->OpenError().isEmpty())
    StatusMsg(QStringLiteral("Databasen kunde inte öppnas: %1").arg(FGPSCollars->OpenError()));
  ListCollars();
}

void TfrmGPSCollarImport::ListCollars() {
  if (!FGPSCollars->Active()) return;
  lvRD->clear();
  // With sorting on, a setText could move the row being filled and sort the list again. Switching
  // it back on afterwards sorts once by the chosen column.
  lvRD->setSortingEnabled(false);
  for (const TGPSCollarsDB::TCollar &c : FGPSCollars->Collars()) {
    auto *item = new QTreeWidgetItem(lvRD);
    // The two texts are joined so that one test covers both: a name of blanks with no description
    // counts as unnamed, and the key, say 17, is shown instead. A collar with just one of them is
    // shown as stored.
    if (!(c.Name.trimmed() + c.Description.trimmed()).isEmpty()) {
      item->setText(0, c.Name);
      item->setText(1, c.Description);
    } else {
      item->setText(0, c.Key.toString());
      item->setText(1, QStringLiteral("<Namn ej angivet>"));
    }
    // The key as stored: a text key is no integer.
    item->setData(0, Qt::UserRole, c.Key);
  }
  lvRD->setSortingEnabled(true);
}

// Takes the keys in the order of the rows on screen. Whether they are written as integers or texts
// is decided once for the whole list by the reader, not key by key.
QString TfrmGPSCollarImport::SelectedIds() const {
  QVariantList keys;
  for (int i = 0; i < lvRD->topLevelItemCount(); ++i)
    if (QTreeWidgetItem *item = lvRD->topLevelItem(i); item->isSelected()) keys << item->data(0, Qt::UserRole);
  return TGPSCollarsDB::IdsText(keys, FGPSCollars->CollarKeyIsInteger());
}

void TfrmGPSCollarImport::ShowSelected() {
  TWaitCursor wait;
  FGPSCollars->Show(SelectedIds());
}

// Stops at the first problem, names it in the status bar and returns false. It is more than a
// test: it trims the file name, gives it to the reader and, for SQLite output, prepares the
// database. A save without this call could use an outdated name.
bool TfrmGPSCollarImport::SaveSettingsCheck() {
  barStat->clearMessage();
  if (!QFileInfo(FGPSCollars->DBPath()).isFile()) {
    StatusMsg(QStringLiteral("Databas med positioner måste anges"));
    return false;
  }
  edtFileName->setText(edtFileName->text().trimmed());
  if (!cbGPSCollarsSaveRD->isChecked() && edtFileName->text().isEmpty()) {
    edtFileName->setFocus();
    StatusMsg(QStringLiteral("Filnamn måste anges om en fil per halsband ej är valt"));
    return false;
  }
  FGPSCollars->SetFileName(edtFileName->text());
  if (cbDoPoints->isChecked() && FGPSCollars->PointsDir().isEmpty()) {
    cbDoPoints->setFocus();
    StatusMsg(QStringLiteral("Mappnamn för punkter måste anges"));
    return false;
  }
  if (cbDoLines->isChecked() && FGPSCollars->LinesDir().isEmpty()) {
    cbDoLines->setFocus();
    StatusMsg(QStringLiteral("Mappnamn för linjer måste anges"));
    return false;
  }
  if (!cbDoPoints->isChecked() && !cbDoLines->isChecked()) {
    cbDoPoints->setFocus();
    StatusMsg(QStringLiteral("Något måste skapas"));
    return false;
  }
  if (!FGPSCollars->Active()) {
    StatusMsg(QStringLiteral("Databasen är ej öppnad"));
    return false;
  }
  if (FGPSCollars->SaveAsSQLite()) {
    TzkSQLiteLayerGPSPos &lay = FGPSCollars->SQLiteLayer();
    // The collar database sits beside the point files: for the points folder D:/Pos it is
    // D:/Pos/GPSPos.Mirvalodb.
    lay.SetConnectionString(QDir(FGPSCollars->PointsDir()).filePath(QStringLiteral("GPSPos.Mirvalodb")));
    QString msg;
    // The folder is made before Prepare runs. Prepare reports trouble as text, and a thrown error
    // is turned into text as well, so one test covers both and an empty msg means success.
    try {
      QDir().mkpath(FGPSCollars->PointsDir());
      msg = lay.Prepare(FGPSCollars->EPSG());
    } catch (const std::exception &e) {
      msg = QString::fromUtf8(e.what());
    }
    if (!msg.isEmpty()) {
      StatusMsg(msg);
      return false;
    }
  }
  return true;
}

void TfrmGPSCollarImport::SetReasons() {
  // Built anew on each call, so an unticked box does not linger. Both boxes on ask for a split by
  // collar and year; with neither the set is empty.
  TS2LReasons reasons;
  if (cbGPSCollarsSaveYear->isChecked()) reasons.insert(s2lYear);
  if (cbGPSCollarsSaveRD->isChecked()) reasons.insert(s2lRD);
  FGPSCollars->SetReasons(reasons);
}

// The work is passed in as a function returning the number of files made, so both save commands
// share the message and the error handling. Standard exceptions end here and do not reach the
// button's handler.
void TfrmGPSCollarImport::RunSave(const std::function<int()> &save) {
  TWaitCursor wait;
  try {
    const int n = save();
    StatusMsg(CountText(n, QStringLiteral("shapefil skapad"), QStringLiteral("shapefiler skapade")));
    // Heights that did not read were written as 0; the status bar's hint tells which.
    barStat->setToolTip(FGPSCollars->Log().join(QLatin1Char('\n')));
  } catch (const std::exception &e) {
    // The normal pointer comes back before the error box waits for an answer.
    wait.restore();
    const QString msg = QString::fromUtf8(e.what());
    StatusMsg(msg);
    MessageDlgLocalized(msg, mtError, {mbOK});
  }
}

// Settings are checked before the selection is read, so a missing setting is reported ahead of an
// empty selection.
void TfrmGPSCollarImport::SaveSelected() {
  if (!SaveSettingsCheck()) return;
  const QString ids = SelectedIds();
  if (ids.isEmpty()) {
    StatusMsg(QStringLiteral("Inget halsband är markerat"));
    return;
  }
  RunSave([this, ids] {
    SetReasons();
    return FGPSCollars->SaveAsShapes(ids);
  });
}

void TfrmGPSCollarImport::SaveAll() {
  // Asked before the settings are checked, so a user who answers no gets no complaints and no
  // prepared database.
  if (MessageDlgLocalized(QStringLiteral("Ska filer skapas för samtliga halsband? Det kommer att ta avsevärd tid"),
                          mtConfirmation, {mbYes, mbNo}) != mrYes)
    return;
  if (!SaveSettingsCheck()) return;
  RunSave([this] {
    // One write run: a file built for one collar is appended to by the later ones.
    SetReasons();
    int n = 0;
    // Goes through the rows, selected or not, and saves one collar per call with a list of one
    // key. The counts are added up: calls returning 2, 0 and 1 give 3 in the final message.
    for (int i = 0; i < lvRD->topLevelItemCount(); ++i)
      n += FGPSCollars->SaveAsShapes(
          TGPSCollarsDB::IdsText({lvRD->topLevelItem(i)->data(0, Qt::UserRole)}, FGPSCollars->CollarKeyIsInteger()));
    return n;
  });
}

void TfrmGPSCollarImport::GroupBySameBy() {
  const QString sAsk = QStringLiteral("Ska shapefilerna i mappen %1 sorteras samebyvis?");
  const QString sPoints = FGPSCollars->PointsDir(), sLines = FGPSCollars->LinesDir();
  const bool bPoints = MessageDlgLocalized(sAsk.arg(QDir::toNativeSeparators(sPoints)), mtConfirmation, {mbYes, mbNo}) == mrYes;
  bool bLines = false;
  // Points and lines may share a folder. cleanPath makes D:/Pos/ and D:/Pos compare equal, so such
  // a folder is asked about and sorted once.
  if (QDir::cleanPath(sLines) != QDir::cleanPath(sPoints))
    bLines = MessageDlgLocalized(sAsk.arg(QDir::toNativeSeparators(sLines)), mtConfirmation, {mbYes, mbNo}) == mrYes;
  if (!bPoints && !bLines) return;
  TWaitCursor wait;
  TzkGroupBySameBy group;
  for (const auto &[on, dir] : {std::pair{bPoints, sPoints}, std::pair{bLines, sLines}}) {
    if (!on) continue;
    StatusMsg(QStringLiteral("Sorterar ") + QDir::toNativeSeparators(dir));
    group.Execute(dir);
  }
  StatusMsg(QStringLiteral("Sortering klar"));
}

// A folder that no longer exists is not offered as the starting point. An empty answer leaves the
// old folder in place.
void TfrmGPSCollarImport::PointsDirChoose() {
  const QString cur = QFileInfo(FGPSCollars->PointsDir()).isDir() ? FGPSCollars->PointsDir() : QString();
  const QString s = Questions().ChooseFolder(QStringLiteral("Ange mapp för punktfiler:"), cur);
  if (!s.isEmpty()) PointsDirSet(s);
}

void TfrmGPSCollarImport::LinesDirChoose() {
  const QString cur = QFileInfo(FGPSCollars->LinesDir()).isDir() ? FGPSCollars->LinesDir() : QString();
  const QString s = Questions().ChooseFolder(QStringLiteral("Ange mapp för linjefiler:"), cur);
  if (!s.isEmpty()) LinesDirSet(s);
}

// Zooms about the pointer, so the map point under it stays where it is on the screen. With an
// empty map or a zero delta, handled is left as it came in.
void TfrmGPSCollarImport::MouseWheel(int delta, const QPoint &pos, bool &handled) {
  if (gisGPSCollars->Extent().IsEmpty() || delta == 0) return;
  const double f = delta > 0 ? FdDeltaScaleWheelUp : FdDeltaScaleWheelDown;
  // Both points are read before the zoom changes, since ScreenToMap depends on the current view.
  const TGIS_Point m = gisGPSCollars->ScreenToMap(pos);
  const TGIS_Point c = gisGPSCollars->Center();
  gisGPSCollars->SetZoom(gisGPSCollars->Zoom() * f);
  // The distance from pointer to centre is divided by the factor. With the pointer at X 100, the
  // centre at 40 and f 1.4, 60 becomes about 42.9 and the new centre 57.1; with f 0.7 it becomes
  // about 85.7 and the centre 14.3.
  gisGPSCollars->SetCenter(GisPoint(m.X - (m.X - c.X) / f, m.Y - (m.Y - c.Y) / f));
  handled = true;
}
