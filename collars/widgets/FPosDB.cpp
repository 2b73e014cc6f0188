/*
 * Implements the window that keeps GPS positions in an SQLite file and its modal table view.
 * OpenDatabase swaps the file held in FDB, and the enabled state of the import and fetch steps
 * follows from whether it is active. Map layers reach the store through FLayerItems, whose entries
 * the grid rows refer to by index, so items and rows must be rebuilt together in SetLegend.
 * Export, table and deletion share one condition, FCond: its dates are written directly, but its
 * text parts are copied from the entry fields in Where, which must therefore run before the
 * condition or its summary is used.
 */
#include "collars/widgets/FPosDB.h"

#include "collars/widgets/FPosDBLayerExport.h"
#include "collars/widgets/FPosDBLayerImport.h"
#include "collars/widgets/zkCollarsWidgetsHooks.h"
#include "core/widgets/zkCoreWidgets.h"
#include "core/widgets/zkMirvaloForms.h"
#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "core/zkLegendSteps.h"
#include "core/zkMessages.h"
#include "editing/zkSplashScope.h"
#include "kit/GisDataSet.h"
#include "kit/GisViewerBase.h"
#include "platform/Exception.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/ModalRun.h"
#include "platform/widgets/WaitCursor.h"
#include "plan/widgets/zkMinaArMenu.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <set>

namespace {

// Captions and patterns alternate between the bars, so a further file type needs both parts.
const QString kPosDBFilter = QStringLiteral("SQLite-databaser (*.sqlite)|*.sqlite|Alla filer (*.*)|*.*");
// Marks the three grid columns where a click opens an editor; layerRowAdd paints the same columns
// that CellClick handles.
const QColor kPosDBSkyBlue(0xA6, 0xCA, 0xF0);
const QString kNoDatabase = QStringLiteral("Ingen databas öppen");
// The summary of an empty condition: every stored position is fetched.
const QString kNoCondition = QStringLiteral("Inga villkor");

// Creates an action owned by the window. The name needs a three-letter prefix, because posDBButton
// cuts off that many characters to name its button.
QAction *posDBAction(QWidget *owner, const char *name, const QString &caption, const QString &hint) {
  auto *a = new QAction(caption, owner);
  a->setObjectName(QString::fromLatin1(name));
  a->setToolTip(hint);
  a->setStatusTip(hint);
  owner->addAction(a);
  return a;
}

QToolButton *posDBButton(QWidget *parent, QAction *a) {
  auto *b = new QToolButton(parent);
  // "actPosDBOpen" gives "btnPosDBOpen". An action placed on two pages, such as actPosDBGridShow,
  // gives two buttons of the same name, so look them up from their page and not from the window.
  b->setObjectName(QStringLiteral("btn") + a->objectName().mid(3));
  // The button takes its text and enabled state from the action, so enabling or disabling the
  // action is enough for each button that shows it.
  b->setDefaultAction(a);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

// Keeps the day and replaces the time: 2024-05-03 14:20 with 23, 59, 59 becomes 2024-05-03
// 23:59:59. The search uses it to widen a found span to whole days.
TDateTime posDBDayAt(TDateTime dt, int h, int m, int s) {
  return zkDateTime::FromQt(zkDateTime::ToQt(dt).date(), QTime(h, m, s));
}

// One text condition page: the object name of its entry field and the tab caption. The name of the
// value list is derived from Entry as well.
struct TPosDBCondTab {
  const char *Entry;
  const char *Caption;
};
// The order must follow the values of TzkPosDBCond, since buildFieldTab casts the index to that
// type and FCond.Entries is filled by the same index. The captions are read as UTF-8.
const TPosDBCondTab kPosDBCondTabs[zkPosDBCondFieldCount] = {{"edtExportCollarId", "Halsband"},
                                                   {"edtExportSameBy", "Sameby"},
                                                   {"edtExportRenId", "Ren"},
                                                   {"edtExportStatus", "Status"},
                                                   {"edtExportBete", "Bete"}};

}  // namespace

TfrmPosDB::TfrmPosDB(QWidget *Owner) : QWidget(Owner, Qt::Window), FDB(std::make_unique<TzkPosDB>()) {
  setObjectName(QStringLiteral("frmPosDB"));
  setWindowTitle(QStringLiteral("Positionsdatabas"));

  // The actions have to exist before buildPages, which puts them on buttons.
  actPosDB = posDBAction(this, "actPosDB", QStringLiteral("Hantera databaser"),
                    QStringLiteral("Öppnar befintliga och skapar nya databaser"));
  actPosDBImport = posDBAction(this, "actPosDBImport", QStringLiteral("Läs in positioner"),
                          QStringLiteral("Läser in positioner till databasen"));
  actPosDBExport = posDBAction(this, "actPosDBExport", QStringLiteral("Hämta positioner"),
                          QStringLiteral("Hämtar positioner från databasen"));
  actPosDBOpen = posDBAction(this, "actPosDBOpen", QStringLiteral("Öppna databas"), QStringLiteral("Öppnar en befintlig databas"));
  actPosDBCreate = posDBAction(this, "actPosDBCreate", QStringLiteral("Skapa databas"), QStringLiteral("Skapar en ny databas"));
  actPosDBCheck = posDBAction(this, "actPosDBCheck", QStringLiteral("Kontrollera databas"),
                         QStringLiteral("Kontrollerar att databasen är av rätt version och fixar ev problem med ÅÄÖ"));
  actPosDBImportDo = posDBAction(this, "actPosDBImportDo", QStringLiteral("Läs in"),
                            QStringLiteral("Läser in valda teman till aktuell databas"));
  actPosDBExportDo = posDBAction(this, "actPosDBExportDo", QStringLiteral("Hämta"),
                            QStringLiteral("Hämtar positioner enligt angivet sökvillkor"));
  actPosDBGridShow = posDBAction(this, "actPosDBGridShow", QStringLiteral("Visa tabell"),
                            QStringLiteral("Visar valda positioner i en tabell"));
  actPosDBDeletePositions = posDBAction(this, "actPosDBDeletePositions", QStringLiteral("Ta bort ..."),
                                   QStringLiteral("Raderar positioner enligt angivet sökvillkor - efter bekräftelse"));
  // Stays off until a layer row is chosen; ImportChoose, TitleClick, ImportDo and SetLegend each
  // set it anew from the number of selected items.
  actPosDBImportDo->setEnabled(false);

  buildPages();

  connect(actPosDB, &QAction::triggered, this, [this] { showStep(tsPosDBOpen); });
  connect(actPosDBImport, &QAction::triggered, this, [this] { showStep(tsPosDBImport); });
  connect(actPosDBExport, &QAction::triggered, this, [this] { showStep(tsPosDBExportStep1); });
  // Copied into the two slots below, because this local is gone once the constructor returns.
  // FDB->Path is read when the question is asked, so the dialog starts in the folder of the
  // database current at that time.
  const auto fileQuestion = [this](const QString &caption) {
    TFileQuestion q;
    q.Caption = caption;
    q.Folder = QFileInfo(FDB->Path).absolutePath();
    q.Filter = kPosDBFilter;
    q.DefaultExt = QStringLiteral("sqlite");
    return q;
  };
  connect(actPosDBOpen, &QAction::triggered, this, [this, fileQuestion] {
    const TFileAnswer a = Questions().OpenFile(fileQuestion(QStringLiteral("Ange sökvägen till den databas som ska öppnas")));
    if (!a.Accepted || a.Files.isEmpty()) return;
    // Tested before OpenDatabase, which closes the current database first. A path that is not a
    // file thus leaves the open database as it was.
    if (!QFileInfo(a.Files[0]).isFile()) {
      MessageDlgLocalized(QStringLiteral("Filen %1 finns inte").arg(a.Files[0]), mtError, {mbOK});
      return;
    }
    OpenDatabase(a.Files[0], TzkPosDB::LocalDefaultDialect());
  });
  connect(actPosDBCreate, &QAction::triggered, this, [this, fileQuestion] {
    const TFileAnswer a = Questions().SaveFile(fileQuestion(QStringLiteral("Ange sökvägen till den databas som ska skapas")));
    if (!a.Accepted || a.Files.isEmpty()) return;
    // Creating takes the same route as opening, but without the test above, as the file need not
    // exist yet.
    OpenDatabase(a.Files[0], TzkPosDB::LocalDefaultDialect());
  });
  connect(actPosDBCheck, &QAction::triggered, this, [this] {
    if (!FDB->Active()) return;
    TWaitCursor wait;
    // The check consists of opening the same file again. The local default dialect replaces the
    // one restored from the settings, if they differed.
    OpenDatabase(FDB->Path, TzkPosDB::LocalDefaultDialect());
  });
  connect(actPosDBImportDo, &QAction::triggered, this, [this] { ImportDo(); });
  connect(actPosDBExportDo, &QAction::triggered, this, [this] { ExportDo(); });
  connect(actPosDBGridShow, &QAction::triggered, this, [this] { GridShow(); });
  connect(actPosDBDeletePositions, &QAction::triggered, this, [this] { DeletePositions(); });

  // The placement and the settings.
  setMinimumSize(sizeHint());
  FsKey = (zkDefs ? zkDefs->KeyAppForms() : QStringLiteral("\\Software\\Mirvalo\\Forms")) + QStringLiteral("\\PosDB");
  const QString myFiles = zkDefs ? zkDefs->MyAppFiles() : QDir::homePath();
  // Set before the settings are read, because FsExportFolder is the fallback handed to ValueGet
  // for "ExportFolder" below.
  SetExportFolder(myFiles + QStringLiteral("/GPS-pos"));
  rbExportTemp->setChecked(true);
  rbGroupByCollar->setChecked(true);
  QString sPath, sDialect;
  FFormShape = new TzkShapeForm(this);
  // Open and Close bracket the reading of values; the destructor brackets its writing with Save
  // and Close under the same key.
  FFormShape->Open(FsKey);
  sPath = FFormShape->ValueGet(QStringLiteral("DBPath"), QString());
  sDialect = FFormShape->ValueGet(QStringLiteral("Dialect"), QString());
  (FFormShape->ValueGet(QStringLiteral("GroupBy"), 0) == 1 ? rbGroupByRenId : rbGroupByCollar)->setChecked(true);
  (FFormShape->ValueGet(QStringLiteral("ExportFormat"), 0) == 1 ? rbExportDir : rbExportTemp)->setChecked(true);
  SetExportFolder(FFormShape->ValueGet(QStringLiteral("ExportFolder"), FsExportFolder));
  chkDeleteExistant->setChecked(FFormShape->ValueGet(QStringLiteral("DeleteExistant"), false));
  chkSorted->setChecked(FFormShape->ValueGet(QStringLiteral("Sorted"), false));
  FFormShape->Close();
  // The toggled signal of rbExportDir drives this button, but it does not fire when the choice
  // stays off, so the first state is set by hand.
  btnExportFolder->setEnabled(rbExportDir->isChecked());

  const QString sDefault = TzkPosDB::LocalDefaultPath();
  // The stored path is used with its own dialect if the file is still there. Otherwise the default
  // database is tried, with the default dialect.
  if (!sPath.isEmpty() && QFileInfo(sPath).isFile())
    OpenDatabase(sPath, sDialect);
  else if (!sDefault.isEmpty())
    OpenDatabase(sDefault, TzkPosDB::LocalDefaultDialect());
  else
    databaseStateShow();  // without a data folder there is no default database to make
  // Needs the outcome of the opening above: with a database the window starts at the search
  // condition, without one at the page for opening.
  showStep(FDB->Active() ? tsPosDBExportStep1 : tsPosDBOpen);
  pcCondition->setCurrentIndex(0);
  lblWhere->setText(kNoCondition);
}

TfrmPosDB::~TfrmPosDB() {
  // The settings are written only when Save succeeds, and the names must match those read in the
  // constructor.
  if (FFormShape && FFormShape->Save(FsKey)) {
    // OpenDatabase sets the path before it tries to open, so this can be a file that failed to
    // open. The constructor tests that the stored path is a file before using it.
    FFormShape->ValueSet(QStringLiteral("DBPath"), FDB->Path);
    FFormShape->ValueSet(QStringLiteral("Dialect"), FDB->Dialect);
    FFormShape->ValueSet(QStringLiteral("GroupBy"), rbGroupByRenId->isChecked() ? 1 : 0);
    // The constructor reads 1 as the folder choice and any other number as the temporary one, so
    // efDirectory must have the value 1 for the choice to come back.
    FFormShape->ValueSet(QStringLiteral("ExportFormat"), int(ExportFormat()));
    FFormShape->ValueSet(QStringLiteral("ExportFolder"), FsExportFolder);
    FFormShape->ValueSet(QStringLiteral("DeleteExistant"), chkDeleteExistant->isChecked());
    FFormShape->ValueSet(QStringLiteral("Sorted"), chkSorted->isChecked());
    FFormShape->Close();
  }
}

void TfrmPosDB::ShowFor(TzkForms *Forms, TzkLegendSteps *Legend) {
  // The cast gives null both for a null registry and for one of another type, so either case ends
  // in the exception below.
  auto *registry = dynamic_cast<TzkMirvaloForms *>(Forms);
  if (!registry) throw Exception(QStringLiteral("The window registry of the plan is not set"));
  auto *posDB = qobject_cast<TfrmPosDB *>(registry->Form(mfPosDB));
  if (!posDB) throw Exception(QStringLiteral("The window registry gives no position-database window"));
  // Back from the task bar in the size it had there; a maximised window stays maximised.
  if (posDB->isMinimized()) posDB->setWindowState(posDB->windowState() & ~Qt::WindowMinimized);
  posDB->show();
  posDB->raise();
  posDB->activateWindow();
  // Rebuilds the layer list on each call, so the rows follow what the viewer holds now. Choices
  // and recodings made on the earlier rows are dropped with them.
  posDB->SetLegend(Legend);
}

// ---- pages

void TfrmPosDB::buildPages() {
  // Builds the pages in the order of their tabs. It runs once, from the constructor, and the
  // widgets made here must exist before the settings are put into them.
  auto *top = new QVBoxLayout(this);
  auto *bar = new QHBoxLayout;
  for (QAction *a : {actPosDB, actPosDBImport, actPosDBExport}) bar->addWidget(posDBButton(this, a));
  bar->addStretch();
  top->addLayout(bar);
  pcMain = Named(new QTabWidget(this), "pcMain");
  top->addWidget(pcMain);
  stbMain = Named(new QStatusBar(this), "stbMain");
  stbPanel1 = Named(new QLabel(kNoDatabase, stbMain), "stbPanel1");
  stbPanel2 = Named(new QLabel(stbMain), "stbPanel2");
  stbMain->addWidget(stbPanel1);
  stbMain->addWidget(stbPanel2, 1);
  top->addWidget(stbMain);

  // "Öppna databas"
  tsPosDBOpen = Named(new QWidget(pcMain), "tsPosDBOpen");
  {
    auto *l = new QVBoxLayout(tsPosDBOpen);
    for (QAction *a : {actPosDBOpen, actPosDBCreate, actPosDBCheck}) l->addWidget(posDBButton(tsPosDBOpen, a));
    l->addStretch();
  }
  pcMain->addTab(tsPosDBOpen, QStringLiteral("Öppna databas"));

  // "Läs in positioner"
  tsPosDBImport = Named(new QWidget(pcMain), "tsPosDBImport");
  {
    auto *l = new QVBoxLayout(tsPosDBImport);
    lblNoLayers = Named(new QLabel(QStringLiteral("Det finns inga synliga teman med positioner att importera"), tsPosDBImport), "lblNoLayers");
    l->addWidget(lblNoLayers);
    pnlGrid = Named(new QGroupBox(QStringLiteral(" Välj ett eller flera teman att läsa in i aktuell databas"), tsPosDBImport), "pnlGrid");
    auto *g = new QVBoxLayout(pnlGrid);
    // The model has one column per value of the column enumeration, shown and hidden alike, with
    // no rows until SetLegend fills it.
    cdsLayers = Named(new QStandardItemModel(0, colCount_, this), "cdsLayers");
    // The titles follow the column numbers; a column added to the enumeration needs its title in
    // the same place here.
    const QStringList titles{"Läs in", "Tema", "Antal pos", "Uppdatering", "Halsband", "Fr o m", "T o m",
                             "HalsbandsKolumn", "Tidpunkt", "ObjLayer", "UpdateMode", "Import"};
    cdsLayers->setHorizontalHeaderLabels(titles);
    cdsLayers->setHeaderData(colCount, Qt::Horizontal, int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
    grdLayers = Named(new QTableView(pnlGrid), "grdLayers");
    grdLayers->setModel(cdsLayers);
    // The grid's own editing is off, because the three floating editors below do that work and
    // write to both the row and its item.
    grdLayers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdLayers->setSelectionMode(QAbstractItemView::SingleSelection);
    // The hidden columns carry the raw values behind the shown texts: the item's index, the update
    // mode as a number and the import flag.
    for (int c : {colObjLayer, colUpdateMode, colImport}) grdLayers->setColumnHidden(c, true);
    g->addWidget(grdLayers);
    // The editors are children of the viewport, not of the grid, so that the rectangle visualRect
    // gives can be used for them unconverted.
    chkImport = Named(new QCheckBox(QStringLiteral("Läs in"), grdLayers->viewport()), "chkImport");
    cmbUpdateMode = Named(new QComboBox(grdLayers->viewport()), "cmbUpdateMode");
    cmbUpdateMode->addItems(zkPosDBUpdateModeNames());
    cmbRecode = Named(new QComboBox(grdLayers->viewport()), "cmbRecode");
    for (QWidget *w : std::initializer_list<QWidget *>{chkImport, cmbUpdateMode, cmbRecode}) w->hide();
    connect(grdLayers, &QTableView::clicked, this, [this](const QModelIndex &i) { CellClick(i.row(), i.column()); });
    connect(grdLayers->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { TitleClick(c); });
    // The clicked signal comes from the user and not from setChecked, so filling the box in
    // CellClick or TitleClick does not count as a choice.
    connect(chkImport, &QCheckBox::clicked, this, [this](bool on) { ImportChoose(FiEditorRow, on); });
    // For the same reason activated is used for both lists: setCurrentIndex does not emit it.
    connect(cmbUpdateMode, &QComboBox::activated, this, [this](int i) { UpdateModeChoose(FiEditorRow, i); });
    connect(cmbRecode, &QComboBox::activated, this, [this](int i) { RecodeChoose(FiEditorRow, i); });
    // The editor follows its cell when the grid scrolls or resizes.
    grdLayers->viewport()->installEventFilter(this);
    auto *row = new QHBoxLayout;
    row->addWidget(posDBButton(pnlGrid, actPosDBImportDo));
    row->addStretch();
    g->addLayout(row);
    memoImportLog = Named(new QPlainTextEdit(pnlGrid), "memoImportLog");
    memoImportLog->setReadOnly(true);
    g->addWidget(memoImportLog);
    l->addWidget(pnlGrid);
    // Hidden until SetLegend has found at least one layer to list.
    pnlGrid->hide();
  }
  pcMain->addTab(tsPosDBImport, QStringLiteral("Läs in positioner"));

  // "Hämta positioner (1/2)"
  tsPosDBExportStep1 = Named(new QWidget(pcMain), "tsPosDBExportStep1");
  {
    auto *l = new QVBoxLayout(tsPosDBExportStep1);
    pcCondition = Named(new QTabWidget(tsPosDBExportStep1), "pcCondition");
    for (int i = 0; i < zkPosDBCondFieldCount; ++i)
      pcCondition->addTab(buildFieldTab(i), QString::fromUtf8(kPosDBCondTabs[i].Caption));
    pcCondition->addTab(buildTimeTab(), QStringLiteral("Tid"));
    l->addWidget(pcCondition);
    auto *help = Named(new QLabel(
        QStringLiteral("Använd %-tecknet för att söka på flera, ex v '011%' för alla som börjar på 011."), tsPosDBExportStep1), "lblHelp");
    l->addWidget(help);
    lblWhere = Named(new QLabel(kNoCondition, tsPosDBExportStep1), "lblWhere");
    l->addWidget(lblWhere);
    auto *row = new QHBoxLayout;
    row->addWidget(posDBButton(tsPosDBExportStep1, actPosDBGridShow));
    row->addWidget(posDBButton(tsPosDBExportStep1, actPosDBDeletePositions));
    row->addStretch();
    QPushButton *next = NamedButton(tsPosDBExportStep1, "btnNext", QStringLiteral("Nästa ->"));
    connect(next, &QPushButton::clicked, this, [this] { showStep(tsPosDBExportStep2); });
    row->addWidget(next);
    l->addLayout(row);
  }
  pcMain->addTab(tsPosDBExportStep1, QStringLiteral("Hämta positioner (1/2)"));

  // "Hämta positioner (2/2)"
  tsPosDBExportStep2 = Named(new QWidget(pcMain), "tsPosDBExportStep2");
  {
    auto *l = new QVBoxLayout(tsPosDBExportStep2);
    // showStep decides whether this warning is visible each time it opens the page.
    lblNoCondition = Named(new QLabel(
        QStringLiteral("OBS!!! Inget sökvillkor har angivits. Samtliga positioner kommar att hämtas."), tsPosDBExportStep2), "lblNoCondition");
    l->addWidget(lblNoCondition);
    auto *grp = Named(new QGroupBox(QStringLiteral(" Vilken identitet ska användas för att gruppera positionerna? "), tsPosDBExportStep2), "grpGroupBy");
    auto *gl = new QVBoxLayout(grp);
    rgGroupBy = new QButtonGroup(this);
    rbGroupByCollar = Named(new QRadioButton(QStringLiteral("Halsbandets"), grp), "rbGroupByCollar");
    rbGroupByRenId = Named(new QRadioButton(QStringLiteral("Renens (endast positioner med angivet RenId hämtas)"), grp),
                           "rbGroupByRenId");
    rgGroupBy->addButton(rbGroupByCollar, 0);
    rgGroupBy->addButton(rbGroupByRenId, 1);
    gl->addWidget(rbGroupByCollar);
    gl->addWidget(rbGroupByRenId);
    l->addWidget(grp);
    auto *fmt = Named(new QGroupBox(QStringLiteral(" Hur ska positionerna hämtas? "), tsPosDBExportStep2), "grpExportFormat");
    auto *fl = new QVBoxLayout(fmt);
    rgExportFormat = new QButtonGroup(this);
    rbExportTemp = Named(new QRadioButton(QStringLiteral("Till en temporär mapp"), fmt), "rbExportTemp");
    rbExportDir = Named(new QRadioButton(QStringLiteral("Mapp"), fmt), "rbExportDir");
    rgExportFormat->addButton(rbExportTemp, efTemp);
    rgExportFormat->addButton(rbExportDir, efDirectory);
    fl->addWidget(rbExportTemp);
    auto *dirRow = new QHBoxLayout;
    dirRow->addWidget(rbExportDir);
    btnExportFolder = NamedButton(fmt, "btnExportFolder", QStringLiteral("..."));
    dirRow->addWidget(btnExportFolder);
    lblExportFolder = NamedLabel(fmt, "lblExportFolder", QString());
    // Lets eventFilter make the path behave like a link: underlined and bold under the pointer,
    // and a click opens the folder question.
    lblExportFolder->installEventFilter(this);
    dirRow->addWidget(lblExportFolder, 1);
    fl->addLayout(dirRow);
    l->addWidget(fmt);
    connect(rbExportDir, &QRadioButton::toggled, btnExportFolder, &QWidget::setEnabled);
    connect(btnExportFolder, &QPushButton::clicked, this, [this] {
      // Makes the folder first, so that the question can start in it.
      QDir().mkpath(FsExportFolder);
      const QString dir = Questions().ChooseFolder(QStringLiteral("Ange mapp för att hämta positioner till:"), FsExportFolder);
      // An empty answer means that no folder was chosen, and the earlier one is kept.
      if (!dir.isEmpty()) SetExportFolder(dir);
    });
    chkDeleteExistant = Named(new QCheckBox(QStringLiteral("Radera temat om det redan finns"), tsPosDBExportStep2),
                              "chkDeleteExistant");
    chkSorted = Named(new QCheckBox(QStringLiteral("Lägg till i karta säsongsvis"), tsPosDBExportStep2), "chkSorted");
    l->addWidget(chkDeleteExistant);
    l->addWidget(chkSorted);
    l->addStretch();
    auto *row = new QHBoxLayout;
    QPushButton *prev = NamedButton(tsPosDBExportStep2, "btnPrev", QStringLiteral("<- Föregående"));
    connect(prev, &QPushButton::clicked, this, [this] { showStep(tsPosDBExportStep1); });
    row->addWidget(prev);
    row->addStretch();
    row->addWidget(posDBButton(tsPosDBExportStep2, actPosDBGridShow));
    row->addWidget(posDBButton(tsPosDBExportStep2, actPosDBDeletePositions));
    row->addWidget(posDBButton(tsPosDBExportStep2, actPosDBExportDo));
    l->addLayout(row);
  }
  pcMain->addTab(tsPosDBExportStep2, QStringLiteral("Hämta positioner (2/2)"));
  // The second step has no visible tab until showStep opens it, so it is reached through the
  // "Nästa ->" button, where the warning about an empty condition is brought up to date.
  pcMain->setTabVisible(pcMain->indexOf(tsPosDBExportStep2), false);
  // Hides the second step's tab again when the user leaves it by clicking another tab. It is
  // connected after the tabs are added, since adding the first one changes the current tab too.
  connect(pcMain, &QTabWidget::currentChanged, this, [this] {
    pcMain->setTabVisible(pcMain->indexOf(tsPosDBExportStep2), pcMain->currentWidget() == tsPosDBExportStep2);
  });
}

// Builds the page for text condition i: an entry field holding the condition and a list of values
// found in the database to pick from. The caller adds the page to pcCondition, which then owns it.
QWidget *TfrmPosDB::buildFieldTab(int i) {
  auto *tab = new QWidget;
  tab->setObjectName(QStringLiteral("tsCond") + QString::number(i));
  auto *l = new QVBoxLayout(tab);
  edtExport[i] = new QLineEdit(tab);
  edtExport[i]->setObjectName(QString::fromLatin1(kPosDBCondTabs[i].Entry));
  lstExport[i] = new QListWidget(tab);
  // "edtExportRenId" gives "lstExportRenId": the first three letters are swapped.
  lstExport[i]->setObjectName(QString::fromLatin1(kPosDBCondTabs[i].Entry).replace(0, 3, QStringLiteral("lst")));
  lstExport[i]->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto *row = new QHBoxLayout;
  row->addWidget(edtExport[i], 1);
  // Captured by value in the slots below, so each button keeps the condition of its own page after
  // this method has returned.
  const TzkPosDBCond c = TzkPosDBCond(i);
  QPushButton *search = NamedButton(tab, "btnSearch", QStringLiteral("Sök"));
  QPushButton *searchPlus = NamedButton(tab, "btnSearchPlus", QStringLiteral("Sök+"));
  QPushButton *clear = NamedButton(tab, "btnClear", QStringLiteral("Rensa"));
  for (QPushButton *b : {search, searchPlus, clear}) row->addWidget(b);
  // The plain search lists values from the whole database; the one with the plus sign keeps to
  // positions that meet the other conditions.
  connect(search, &QPushButton::clicked, this, [this, c] { ValueSearch(c, false); });
  connect(searchPlus, &QPushButton::clicked, this, [this, c] { ValueSearch(c, true); });
  connect(clear, &QPushButton::clicked, this, [this, c] { ValueClear(c); });
  connect(lstExport[i], &QListWidget::itemSelectionChanged, this, [this, c] { ValueSelect(c); });
  l->addLayout(row);
  l->addWidget(lstExport[i]);
  return tab;
}

QWidget *TfrmPosDB::buildTimeTab() {
  auto *tab = Named(new QWidget, "tsCondTime");
  auto *l = new QVBoxLayout(tab);
  // One menu serves both season buttons; SeasonMenuFill fills it anew before each showing.
  mnuSeason = Named(new QMenu(this), "mnuSeason");
  // Makes one date field tied to either end of the span. The name and the end are the only
  // differences between the two.
  const auto dateEdit = [this, tab](const char *name, TzkPosDBCond c) {
    auto *e = new QDateTimeEdit(tab);
    e->setObjectName(QString::fromLatin1(name));
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    e->setCalendarPopup(true);
    // TimeSearch stores the value 0 when it finds nothing, which in the usual TDateTime count is
    // 1899-12-30, so the limit must still admit that day.
    e->setMinimumDate(QDate(1899, 12, 30));
    e->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(e, &QDateTimeEdit::dateTimeChanged, this, [this, c](const QDateTime &shown) {
      // Without this test, dateShow filling the field would be taken for typing and would write
      // the condition back to itself.
      if (FbDateShowing) return;
      const TDateTime current = c == pcFrom ? FCond.DateFrom : FCond.DateTo;
      // A new day discards the time and takes the start or end of that day; the same day with a
      // new time is kept as typed. With "Fr o m" at 2024-05-01 00:00:00, typing hour 6 gives
      // 06:00:00, while changing the day to the 2nd gives 2024-05-02 00:00:00.
      if (shown.date() != zkDateTime::ToQt(current).date()) {
        DateChangedByHand(c, zkDateTime::FromQt(shown.date(), QTime(0, 0)));
      } else {
        // A time typed by hand is what the condition uses, to the second as the field shows it.
        const QTime t = shown.time();
        dateSet(c, zkDateTime::FromQt(shown.date(), QTime(t.hour(), t.minute(), t.second())));
        SummaryRefresh();
      }
    });
    connect(e, &QWidget::customContextMenuRequested, this, [this, e, c](const QPoint &p) {
      DatePasteMenu(c)->popup(e->mapToGlobal(p));
    });
    return e;
  };
  dtpExportFrom = dateEdit("dtpExportFrom", pcFrom);
  dtpExportTo = dateEdit("dtpExportTo", pcTo);
  auto *rowFrom = new QHBoxLayout;
  rowFrom->addWidget(new QLabel(QStringLiteral("Fr o m"), tab));
  rowFrom->addWidget(dtpExportFrom, 1);
  btnSeasonFrom = NamedButton(tab, "btnSeasonFrom", QStringLiteral("Årstid fr o m"));
  rowFrom->addWidget(btnSeasonFrom);
  auto *rowTo = new QHBoxLayout;
  rowTo->addWidget(new QLabel(QStringLiteral("T o m"), tab));
  rowTo->addWidget(dtpExportTo, 1);
  btnSeasonTo = NamedButton(tab, "btnSeasonTo", QStringLiteral("Årstid t o m"));
  rowTo->addWidget(btnSeasonTo);
  l->addLayout(rowFrom);
  l->addLayout(rowTo);
  auto *row = new QHBoxLayout;
  QPushButton *search = NamedButton(tab, "btnTimeSearch", QStringLiteral("Sök"));
  QPushButton *searchPlus = NamedButton(tab, "btnTimeSearchPlus", QStringLiteral("Sök+"));
  QPushButton *clear = NamedButton(tab, "btnTimeClear", QStringLiteral("Rensa"));
  for (QPushButton *b : {search, searchPlus, clear}) row->addWidget(b);
  row->addStretch();
  l->addLayout(row);
  l->addStretch();
  connect(search, &QPushButton::clicked, this, [this] { TimeSearch(false); });
  connect(searchPlus, &QPushButton::clicked, this, [this] { TimeSearch(true); });
  connect(clear, &QPushButton::clicked, this, [this] { TimeClear(); });
  for (QPushButton *b : {btnSeasonFrom, btnSeasonTo}) {
    const bool bFrom = b == btnSeasonFrom;
    connect(b, &QPushButton::clicked, this, [this, b, bFrom] {
      // The menu opens over the middle of the button, and not at all when there are no seasons to
      // offer.
      if (SeasonMenuFill(bFrom)) mnuSeason->popup(b->mapToGlobal(b->rect().center()));
    });
  }
  // Writes to both date fields, so it has to come after both have been made.
  dateShow();
  return tab;
}

void TfrmPosDB::showStep(QWidget *page) {
  // Where reads the entry fields anew, so the warning matches what is typed at this moment.
  if (page == tsPosDBExportStep2) lblNoCondition->setVisible(Where().isEmpty());
  // The tab is made visible before its page is selected on the next line.
  pcMain->setTabVisible(pcMain->indexOf(tsPosDBExportStep2), page == tsPosDBExportStep2);
  pcMain->setCurrentWidget(page);
}

// ---- the database

void TfrmPosDB::OpenDatabase(const QString &sPath, const QString &sDialect) {
  // The current database is closed first, so a failure below leaves the window without one and
  // does not fall back to the earlier file. Dialect and path are set before Open, which takes
  // neither as an argument.
  FDB->Close();
  FDB->Dialect = sDialect;
  FDB->Path = sPath;
  try {
    FDB->Open(zkProgress(zkDefs));
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
  }
  // Runs after a failure too, so that the status bar and the actions show that nothing is open.
  databaseStateShow();
}

void TfrmPosDB::databaseStateShow() {
  // Only the two steps that lead to import and fetching are switched here. The work methods test
  // Active themselves, as their buttons can still be pressed.
  const bool open = FDB->Active();
  stbPanel1->setText(open ? QFileInfo(FDB->Path).fileName() : kNoDatabase);
  actPosDBImport->setEnabled(open);
  actPosDBExport->setEnabled(open);
}

// ---- the layer list

void TfrmPosDB::SetLegend(TzkLegendSteps *Value) {
  TWaitCursor wait;
  FLegend = Value;
  // Comes before the rows go, since an open editor would otherwise keep pointing at a row that is
  // no longer there.
  editorsHide();
  cdsLayers->removeRows(0, cdsLayers->rowCount());
  // Starts from an empty list, so without a legend or a viewer the grid ends up empty instead of
  // showing old layers.
  FLayerItems = TzkPosDBLayerItems();
  if (FLegend && zkDefs && zkDefs->Viewer()) {
    FLayerItems.Build(*zkDefs->Viewer());
    // The index passed on becomes the row's link to its item; rowItem reads it back.
    for (int i = 0; i < FLayerItems.Count(); ++i) layerRowAdd(*FLayerItems.Items(i), i);
  }
  pnlGrid->setVisible(cdsLayers->rowCount() > 0);
  actPosDBImportDo->setEnabled(FLayerItems.SelCount() > 0);
  fitColumns();
}

void TfrmPosDB::layerRowAdd(const TzkPosDBLayerItem &item, int iIndex) {
  QList<QStandardItem *> row;
  // Each cell gets an item, also those left empty, because other methods use cdsLayers->item(row,
  // column) without testing for null.
  for (int c = 0; c < colCount_; ++c) row << new QStandardItem;
  row[colName]->setText(item.Layer->Caption());
  // Stored as a number, not as text.
  row[colCount]->setData(item.PosCount, Qt::DisplayRole);
  row[colCount]->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row[colUpdateModeTxt]->setText(zkPosDBUpdateModeNames().value(int(item.UpdateMode)));
  row[colCollarIds]->setText(item.CollarIdsRecode());
  row[colDateFrom]->setText(zkDateTime::TimeAsString(item.DateFrom));
  row[colDateTo]->setText(zkDateTime::TimeAsString(item.DateTo));
  row[colFldCollarId]->setText(item.FldSrcCollarId);
  // The time can lie in one field or be split over two; then both names are shown with a space
  // between them.
  row[colFldTimeStamp]->setText(item.FldTimeStamp2.isEmpty() ? item.FldTimeStamp1
                                                              : item.FldTimeStamp1 + QLatin1Char(' ') + item.FldTimeStamp2);
  // The row holds its item's place in the window's list, which is rebuilt together with the rows.
  row[colObjLayer]->setData(iIndex, Qt::UserRole);
  row[colUpdateMode]->setData(int(item.UpdateMode), Qt::DisplayRole);
  // The flag starts as false while the text column stays empty, so an untouched row looks
  // different from one set to "Nej".
  row[colImport]->setData(false, Qt::DisplayRole);
  for (int c : {colImportTxt, colUpdateModeTxt, colCollarIds}) row[c]->setBackground(kPosDBSkyBlue);
  cdsLayers->appendRow(row);
}

TzkPosDBLayerItem *TfrmPosDB::rowItem(int iRow) const {
  // Turns a grid row into its layer item. The result is null for a row outside the grid and for a
  // stored index that is missing or out of range, so callers must test it. The pointer is good
  // until SetLegend rebuilds the list.
  if (iRow < 0 || iRow >= cdsLayers->rowCount()) return nullptr;
  bool ok = false;
  const int i = cdsLayers->item(iRow, colObjLayer)->data(Qt::UserRole).toInt(&ok);
  return ok && i >= 0 && i < FLayerItems.Count() ? FLayerItems.Items(i) : nullptr;
}

void TfrmPosDB::fitColumns() {
  const QFontMetrics fm(grdLayers->font());
  const QFontMetrics fmTitle(grdLayers->horizontalHeader()->font());
  for (int c = 0; c < colCount_; ++c) {
    // The width starts from the title and grows to the widest cell. A title of 80 pixels over a
    // widest text of 120 gives a column of 144, the last 24 being room around the text.
    int w = fmTitle.horizontalAdvance(cdsLayers->headerData(c, Qt::Horizontal).toString());
    for (int r = 0; r < cdsLayers->rowCount(); ++r) w = std::max(w, fm.horizontalAdvance(cdsLayers->item(r, c)->text()));
    grdLayers->setColumnWidth(c, w + 24);
  }
}

void TfrmPosDB::editorsHide() {
  for (QWidget *w : std::initializer_list<QWidget *>{chkImport, cmbUpdateMode, cmbRecode}) w->hide();
  // Clearing the position matters as much as hiding: editorPlace runs on each paint of the grid
  // and would otherwise show the editor again.
  FiEditorRow = FiEditorCol = -1;
}

void TfrmPosDB::editorPlace() {
  // Picks the editor that belongs to the chosen column. With no cell chosen there is none, and the
  // method returns without doing anything, which matters as it is called for each paint.
  QWidget *editor = FiEditorCol == colImportTxt       ? static_cast<QWidget *>(chkImport)
                    : FiEditorCol == colUpdateModeTxt ? static_cast<QWidget *>(cmbUpdateMode)
                    : FiEditorCol == colCollarIds     ? static_cast<QWidget *>(cmbRecode)
                                                      : nullptr;
  if (!editor || FiEditorRow < 0) return;
  const QRect cell = grdLayers->visualRect(cdsLayers->index(FiEditorRow, FiEditorCol));
  // Moved two pixels right and one down with its size kept, so the left and top lines of the cell
  // remain visible.
  editor->setGeometry(cell.translated(2, 1));
  editor->show();
  editor->raise();
}

bool TfrmPosDB::eventFilter(QObject *Watched, QEvent *Event) {
  // Scrolling and column changes repaint the viewport, so following these two events is enough to
  // keep the editor on its cell.
  if (Watched == grdLayers->viewport() && (Event->type() == QEvent::Paint || Event->type() == QEvent::Resize))
    editorPlace();
  if (Watched == lblExportFolder) {
    QFont f = lblExportFolder->font();
    if (Event->type() == QEvent::Enter || Event->type() == QEvent::Leave) {
      // Entering sets both marks and leaving clears them, so the label returns to its plain look.
      const bool over = Event->type() == QEvent::Enter;
      f.setUnderline(over);
      f.setBold(over);
      lblExportFolder->setFont(f);
    } else if (Event->type() == QEvent::MouseButtonRelease && rbExportDir->isChecked()) {
      // Goes through the button, so the label and the button share one way of choosing the folder.
      // With the temporary choice a click on the path does nothing.
      btnExportFolder->click();
    }
  }
  // The event is passed on, so the grid and the label still handle it themselves.
  return QWidget::eventFilter(Watched, Event);
}

void TfrmPosDB::CellClick(int iRow, int iCol) {
  // The old editor goes first, so a click on a column without an editor, or on an invalid row,
  // also ends the editing.
  editorsHide();
  TzkPosDBLayerItem *item = rowItem(iRow);
  if (!item) return;
  grdLayers->setCurrentIndex(cdsLayers->index(iRow, iCol));
  if (iCol == colImportTxt) {
    // Each editor is loaded from the row before it is shown, as the same three widgets serve the
    // whole grid.
    chkImport->setChecked(cdsLayers->item(iRow, colImport)->data(Qt::DisplayRole).toBool());
  } else if (iCol == colUpdateModeTxt) {
    cmbUpdateMode->setCurrentIndex(int(item->UpdateMode));
  } else if (iCol == colCollarIds) {
    recodeListFill(iRow);
  } else {
    grdLayers->setFocus();
    return;
  }
  // Row and column must be set before editorPlace, which reads them, and they also tell the
  // editors' slots which row a choice concerns.
  FiEditorRow = iRow;
  FiEditorCol = iCol;
  editorPlace();
}

void TfrmPosDB::importTxtSet(int iRow, bool bImport) {
  // Keeps three places in step: the shown text, the hidden flag that ImportDo reads and the item's
  // own mark that SelCount counts. It does not touch the import action, so the caller must update
  // that afterwards.
  TzkPosDBLayerItem *item = rowItem(iRow);
  if (!item) return;
  cdsLayers->item(iRow, colImportTxt)->setText(bImport ? QStringLiteral("Ja") : QStringLiteral("Nej"));
  cdsLayers->item(iRow, colImport)->setData(bImport, Qt::DisplayRole);
  item->Selected = bImport;
}

void TfrmPosDB::ImportChoose(int iRow, bool bImport) {
  importTxtSet(iRow, bImport);
  actPosDBImportDo->setEnabled(FLayerItems.SelCount() > 0);
}

void TfrmPosDB::TitleClick(int iCol) {
  if (iCol != colImportTxt || cdsLayers->rowCount() == 0) return;
  // The first row decides for the whole grid. If it is off, each row is turned on, also when some
  // already were; if it is on, each is turned off.
  const bool bImport = !cdsLayers->item(0, colImport)->data(Qt::DisplayRole).toBool();
  for (int r = 0; r < cdsLayers->rowCount(); ++r) importTxtSet(r, bImport);
  // An open check box shows one of the rows just changed, so it is set to match.
  if (FiEditorCol == colImportTxt) chkImport->setChecked(bImport);
  actPosDBImportDo->setEnabled(FLayerItems.SelCount() > 0);
}

void TfrmPosDB::UpdateModeChoose(int iRow, int iMode) {
  TzkPosDBLayerItem *item = rowItem(iRow);
  // umNever serves as the highest valid mode, so a mode added after it would be refused until this
  // test is changed.
  if (!item || iMode < 0 || iMode > int(umNever)) return;
  cdsLayers->item(iRow, colUpdateMode)->setData(iMode, Qt::DisplayRole);
  cdsLayers->item(iRow, colUpdateModeTxt)->setText(zkPosDBUpdateModeNames().value(iMode));
  item->UpdateMode = TzkPosDBUpdateMode(iMode);
}

void TfrmPosDB::recodeListFill(int iRow) {
  TzkPosDBLayerItem *item = rowItem(iRow);
  // Cleared before the test for a missing item, so no pairs from an earlier row are left behind.
  cmbRecode->clear();
  if (!item) return;
  for (int i = 0; i < item->CollarIds.size(); ++i)
    cmbRecode->addItem(item->CollarIds[i] + QStringLiteral(" -> ") + item->CollarIdsNew.value(i));
  cmbRecode->setEditable(false);
  // With no entry chosen the box shows its placeholder, here the row's summary of recodings, and
  // the pairs appear when it is opened.
  cmbRecode->setCurrentIndex(-1);
  cmbRecode->setPlaceholderText(cdsLayers->item(iRow, colCollarIds)->text());
}

void TfrmPosDB::RecodeChoose(int iRow, int iEntry) {
  TzkPosDBLayerItem *item = rowItem(iRow);
  if (!item || iEntry < 0 || iEntry >= item->CollarIds.size()) return;
  // Copied, since it is used both in the question and as the answer when the field is left empty.
  const QString sId = item->CollarIds[iEntry];
  const TInputAnswer a = Questions().InputText(QStringLiteral("Omkodning av halsbands-Id"),
                                               QStringLiteral("Ange nytt id för %1:").arg(sId),
                                               item->CollarIdsNew.value(iEntry));
  if (a.Accepted) {
    // The list of new ids may be shorter than that of the old ones. The loop below pads it with
    // the old ids: with three ids and one new, places 1 and 2 get their own id, so the assignment
    // after it stays within the list.
    const QString sNew = a.Text.trimmed();
    while (item->CollarIdsNew.size() < item->CollarIds.size()) item->CollarIdsNew << item->CollarIds[item->CollarIdsNew.size()];
    // An empty answer takes back the recoding by letting the id stand for itself.
    item->CollarIdsNew[iEntry] = sNew.isEmpty() ? sId : sNew;
  }
  cdsLayers->item(iRow, colCollarIds)->setText(item->CollarIdsRecode());
  // Refills the open list, whose entries hold the pairs as text, and returns it to showing the
  // summary. This happens after a cancelled question as well.
  if (FiEditorRow == iRow && FiEditorCol == colCollarIds) recodeListFill(iRow);
}

void TfrmPosDB::ImportDo() {
  editorsHide();
  if (!FDB->Active()) return;
  // Remembered so that the grid returns to the same row after the run.
  const int current = grdLayers->currentIndex().row();
  TzkPosDBLayerImportForm frm(this);
  frm.FLog = &FImportLog;
  std::vector<int> rows;
  for (int r = 0; r < cdsLayers->rowCount(); ++r)
    if (cdsLayers->item(r, colImport)->data(Qt::DisplayRole).toBool()) rows.push_back(r);
  // The rows are gathered before the work starts, so the total is known and the messages can count
  // "(2/3)".
  const int n = int(rows.size());
  for (int i = 0; i < n; ++i) {
    const int r = rows[size_t(i)];
    TzkPosDBLayerItem *item = rowItem(r);
    if (!item) continue;
    const QString sMsg = QStringLiteral("%1 (%2/%3)").arg(item->Layer->Caption(), QString::number(i + 1), QString::number(n));
    // A false result ends the run. The rows not yet done keep their marks and can be imported by
    // starting again.
    if (!frm.Execute(*item, *FDB->LayerPosServer(), sMsg)) break;
    // The text is emptied instead of set to "Nej", so a finished row looks as it did before it was
    // chosen.
    cdsLayers->item(r, colImportTxt)->setText(QString());
    cdsLayers->item(r, colImport)->setData(false, Qt::DisplayRole);
    item->Selected = false;
  }
  // The log is shown for a stopped run too.
  memoImportLog->setPlainText(FImportLog.join(QLatin1Char('\n')));
  actPosDBImportDo->setEnabled(FLayerItems.SelCount() > 0);
  if (current >= 0) grdLayers->setCurrentIndex(cdsLayers->index(current, 0));
}

// ---- the condition

QString TfrmPosDB::Where(int iBits) {
  // FCond does not follow the entry fields by itself; this copy brings it up to date. Code that
  // uses FCond for its texts, the summary included, depends on this having run.
  for (int i = 0; i < zkPosDBCondFieldCount; ++i) FCond.Entries[i] = edtExport[i]->text();
  return FCond.Where(iBits);
}

// Gives the summary on one line by turning its carriage returns into spaces. It does not read the
// entry fields, so Where must have been called first, as ExportDo and DeletePositions do.
QString TfrmPosDB::summaryMsg() const { return FCond.Summary().replace(QLatin1Char('\r'), QLatin1Char(' ')); }

void TfrmPosDB::SummaryRefresh() {
  // Called for its side effect of copying the entry fields; the returned text is not needed here.
  Where();
  const QString s = FCond.Summary();
  lblWhere->setText(s.isEmpty() ? kNoCondition : QString(s).replace(QLatin1Char('\r'), QLatin1Char('\n')));
}

void TfrmPosDB::ValueSearch(TzkPosDBCond c, bool bOthers) {
  if (!FDB->Active()) return;
  // With the plus search the condition's own bit is removed: a search for reindeer ids is narrowed
  // by collar, status and the rest, but not by the id already typed, which would leave little else
  // to pick.
  const int bits = bOthers ? zkPosDBCondBitsAll & ~zkPosDBCondBit(c) : 0;
  const QString scope = bits ? Where(bits) : QString();
  QStringList values;
  {
    TzkSplashScope splash(zkProgress(zkDefs), zkPosDBCondDef(c).SearchMsg);
    try {
      FDB->SQLValuesList(zkPosDBCondDef(c).Field, scope, values);
    } catch (const Exception &e) {
      MessageDlgLocalized(e.Message(), mtError, {mbOK});
      // Leaves the method before the list is cleared, so a failed search keeps the values found
      // earlier.
      return;
    }
  }
  values.removeDuplicates();
  values.sort();
  QListWidget *lst = lstExport[int(c)];
  // Clearing the list would otherwise signal a changed selection, and ValueSelect would then wipe
  // what is typed in the entry field.
  const QSignalBlocker block(lst);
  lst->clear();
  lst->addItems(values);
}

void TfrmPosDB::ValueSelect(TzkPosDBCond c) {
  QStringList chosen;
  QListWidget *lst = lstExport[int(c)];
  // Goes through the list from the top, so the values come in list order whatever the order of the
  // clicks.
  for (int i = 0; i < lst->count(); ++i)
    if (lst->item(i)->isSelected()) chosen << TzkPosDB::UTFDecode(lst->item(i)->text());
  // Replaces what was typed: two chosen rows give for example "011, 014", and an empty selection
  // gives an empty condition.
  edtExport[int(c)]->setText(chosen.join(QStringLiteral(", ")));
  SummaryRefresh();
}

void TfrmPosDB::ValueClear(TzkPosDBCond c) {
  edtExport[int(c)]->clear();
  SummaryRefresh();
}

void TfrmPosDB::dateShow() {
  // Setting a field emits the same signal as typing. The flag makes the slots in buildTimeTab
  // ignore it, or the first field could change the condition before the second is shown.
  FbDateShowing = true;
  dtpExportFrom->setDateTime(zkDateTime::ToQt(FCond.DateFrom));
  dtpExportTo->setDateTime(zkDateTime::ToQt(FCond.DateTo));
  FbDateShowing = false;
}

// Sets one end of the span and shows it. The summary is left to the caller, which must run
// SummaryRefresh.
void TfrmPosDB::dateSet(TzkPosDBCond c, TDateTime dt) {
  (c == pcFrom ? FCond.DateFrom : FCond.DateTo) = dt;
  dateShow();
}

void TfrmPosDB::TimeSearch(bool bFields) {
  if (!FDB->Active()) return;
  TDateTime dtMin = 0, dtMax = 0;
  {
    TzkSplashScope splash(zkProgress(zkDefs), zkPosDBCondDef(pcFrom).SearchMsg);
    try {
      // The plus search narrows by the text conditions but not by the dates, since the dates are
      // what is being worked out.
      FDB->SQLMinMaxDate(dtMin, dtMax, bFields ? Where(zkPosDBCondBitsFields) : QString());
    } catch (const Exception &e) {
      MessageDlgLocalized(e.Message(), mtError, {mbOK});
      return;
    }
  }
  // A found span is widened to whole days: fixes from 2024-05-01 08:15 to 2024-05-03 17:40 give
  // 2024-05-01 00:00:00 to 2024-05-03 23:59:59. A minimum above the maximum means that nothing was
  // found.
  if (dtMin <= dtMax) {
    FCond.DateFrom = posDBDayAt(dtMin, 0, 0, 0);
    FCond.DateTo = posDBDayAt(dtMax, 23, 59, 59);
  } else {
    FCond.DateFrom = FCond.DateTo = 0;  // nothing found: the condition holds no position
  }
  dateShow();
  SummaryRefresh();
}

void TfrmPosDB::TimeClear() {
  // Differs from the 0 set by an empty search: DateUnset lifts the limits, while 0 at both ends
  // leaves a span that holds nothing.
  FCond.DateFrom = FCond.DateTo = TzkPosDBCondition::DateUnset();
  dateShow();
  SummaryRefresh();
}

// Takes the whole of the chosen day: 2024-05-03 becomes 00:00:00 of that day as the start, but
// 23:59:59 as the end. The time in dt is ignored.
void TfrmPosDB::DateChangedByHand(TzkPosDBCond c, TDateTime dt) {
  // A fix stamped at midnight of the chosen day counts.
  dateSet(c, c == pcFrom ? posDBDayAt(dt, 0, 0, 0) : posDBDayAt(dt, 23, 59, 59));
  SummaryRefresh();
}

bool TfrmPosDB::SeasonMenuFill(bool bFrom) {
  FbSeasonFrom = bFrom;
  if (!FDB->Active() || !zkRBPDefs || !zkRBPDefs->MinaAr()) return false;
  TDateTime dtMin = 0, dtMax = 0;
  try {
    // Called without a condition, so the seasons offered cover the whole database and not just the
    // current search.
    FDB->SQLMinMaxDate(dtMin, dtMax);
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
    return false;
  }
  if (dtMin > dtMax) return false;
  // Each end has its own period list, 0 for the start and 1 for the end. The slot looks the chosen
  // entry up in the list it was filled from, so both places must use the same index.
  TzkMinaArMenu::ComboPopulate(*zkRBPDefs->MinaAr(), mnuSeason, FPerioder[bFrom ? 0 : 1], dtMax, dtMin,
                               [this, bFrom](QObject *Sender) {
                                 const auto *item = qobject_cast<QAction *>(Sender);
                                 SeasonChoose(bFrom, TzkMinaArMenu::PeriodOf(item, FPerioder[bFrom ? 0 : 1]));
                               });
  // False tells the button not to open an empty menu.
  return !mnuSeason->actions().isEmpty();
}

void TfrmPosDB::SeasonChoose(bool bFrom, TzkMinPeriod *Period) {
  // An entry without a period leaves the condition unchanged.
  if (!Period) return;
  if (bFrom) {
    FCond.DateFrom = Period->StartAsDate();
    // The other end is filled in only while it is unset. Choosing a first season alone therefore
    // gives exactly that season, and choosing a later one as the end then extends the span without
    // moving the start.
    if (!FCond.ToSet()) FCond.DateTo = Period->StoppAsDate();
  } else {
    FCond.DateTo = Period->StoppAsDate();
    if (!FCond.FromSet()) FCond.DateFrom = Period->StartAsDate();
  }
  dateShow();
  SummaryRefresh();
}

QMenu *TfrmPosDB::DatePasteMenu(TzkPosDBCond c) {
  auto *menu = new QMenu(this);
  // A new menu is made for each right click, so it has to delete itself when it closes; otherwise
  // they would pile up until the window goes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QString text = QApplication::clipboard()->text();
  QAction *paste = menu->addAction(text.isEmpty() ? QStringLiteral("Klistra in") : QStringLiteral("Klistra in: ") + text);
  paste->setObjectName(QStringLiteral("actPaste"));
  paste->setEnabled(!text.isEmpty());
  // The text is captured when the menu is made, so what is pasted is what the menu shows, even if
  // the clipboard changes meanwhile.
  connect(paste, &QAction::triggered, this, [this, c, text] { DatePaste(c, text); });
  return menu;
}

void TfrmPosDB::DatePaste(TzkPosDBCond c, const QString &sText) {
  try {
    // The text is interpreted before dateSet is entered, so one that cannot be read raises the
    // exception with the condition untouched.
    dateSet(c, PosDBStringToDateTime(sText.trimmed()));
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
    return;
  }
  SummaryRefresh();
}

// ---- export, table and deletion

TzkPosDBExportFormat TfrmPosDB::ExportFormat() const { return rbExportDir->isChecked() ? efDirectory : efTemp; }

void TfrmPosDB::SetExportFolder(const QString &sDir) {
  // The member is what the export and the saved settings use; the label only shows it, so both are
  // changed together here.
  FsExportFolder = sDir;
  lblExportFolder->setText(sDir);
}

void TfrmPosDB::ExportDo() {
  stbPanel2->clear();
  // Missing choices are reported in the status bar, with focus moved to the control that needs
  // attention, before anything is written to disk.
  if (!rbGroupByCollar->isChecked() && !rbGroupByRenId->isChecked()) {
    stbPanel2->setText(QStringLiteral("Identitet för gruppering måste anges"));
    rbGroupByCollar->setFocus();
    return;
  }
  if (ExportFormat() == efDirectory && FsExportFolder.trimmed().isEmpty()) {
    stbPanel2->setText(QStringLiteral("Mapp måste anges"));
    btnExportFolder->setFocus();
    return;
  }
  if (!FDB->Active()) return;
  TzkPosDBLayerExportForm frm(this);
  frm.Legend = FLegend;
  // Also brings FCond up to date, which summaryMsg relies on at the end of this method.
  frm.Options.SQLWhere = Where();
  frm.Options.GroupBy = rbGroupByRenId->isChecked() ? QStringLiteral("RenId") : QStringLiteral("Namn");
  frm.Options.SaveToDir = ExportFormat() == efDirectory ? FsExportFolder : zkDefs->TempLayerPosDBDirectory();
  // Makes the target folder with any missing parents, for the chosen folder and the temporary one
  // alike.
  QDir().mkpath(frm.Options.SaveToDir);
  frm.Options.DeleteExistant = chkDeleteExistant->isChecked();
  frm.Options.Sorted = chkSorted->isChecked();
  frm.Execute(*FDB->LayerPosServer(), frm.Options.SQLWhere.isEmpty() ? QStringLiteral("Alla positioner") : summaryMsg());
}

void TfrmPosDB::GridShow() {
  if (!FDB->Active()) return;
  TGIS_LayerVector &lay = *FDB->LayerPosServer();
  // The layer is the store's own, shared with import and export, so a filter left on it would
  // affect them.
  const QString old = lay.Scope();
  // The store layer's filter is put back however the table ends.
  struct TScopeBack {
    TGIS_LayerVector &Lay;
    QString Old;
    ~TScopeBack() {
      // An exception that left a destructor would end the program, so a failure to restore the
      // filter is swallowed.
      try {
        Lay.SetScope(Old);
      } catch (const Exception &) {
      }
    }
  } back{lay, old};
  try {
    lay.SetScope(Where());
    // Declared after the guard and thus destroyed before it: the table lets go of the layer before
    // the old filter is put back.
    TfrmPosDBGrid frm(this);
    frm.SetDB(*FDB);
    zkRunModal(frm, &QDialog::exec);
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
  }
}

void TfrmPosDB::DeletePositions() {
  stbPanel2->clear();
  const QString where = Where();
  // An empty condition means each stored position, so deletion is refused here instead of emptying
  // the database.
  if (where.isEmpty()) {
    stbPanel2->setText(QStringLiteral("Sökvillkor måste anges för att kunna radera positioner ..."));
    return;
  }
  if (!FDB->Active()) return;
  if (MessageDlgLocalized(QStringLiteral("Ska positioner enligt aktuell sökvillkor raderas:\n\n%1").arg(summaryMsg()),
                          mtConfirmation, {mbYes, mbNo}) != mrYes)
    return;
  // Works on a layer of its own, so the condition set below does not touch the filter of the store
  // layer. Its owner pointer also frees it on the early returns.
  std::unique_ptr<TzkPOSDBLayerSQLite> lay = FDB->CreateLayerPos();
  if (!lay) return;
  int count = 0;
  // Tells a failed count from a count of 0, so the last question is not asked with a number that
  // was never completed.
  bool counted = false;
  {
    TzkSplashScope splash(zkProgress(zkDefs), QStringLiteral("Söker ut positioner att radera ..."));
    try {
      lay->Open();
      lay->SetScope(where);
      // The shapes are counted by walking through them, and nothing is changed until the second
      // question has been answered with yes.
      for (TGIS_Shape *shp : lay->Loop()) {
        (void)shp;
        ++count;
      }
      counted = true;
    } catch (const Exception &e) {
      MessageDlgLocalized(e.Message(), mtError, {mbOK});
    }
  }
  if (!counted) return;
  if (MessageDlgLocalized(QStringLiteral("Antal positioner: %1\n\nSka de raderas (detta är sista frågan)?").arg(count),
                          mtConfirmation, {mbYes, mbNo}) != mrYes)
    return;
  {
    TzkSplashScope splash(zkProgress(zkDefs), QStringLiteral("Söker ut positioner att radera ..."));
    try {
      // The ids are gathered first and deleted in a loop of their own, as deleting during the walk
      // would change the set being walked.
      std::vector<TGIS_Uid> uids;
      for (TGIS_Shape *shp : lay->Loop()) uids.push_back(shp->Uid());
      for (TGIS_Uid uid : uids) lay->Delete(uid);
      // Runs after the last deletion; an exception in the loop skips it and goes to the message
      // below.
      lay->SaveAll();
    } catch (const Exception &e) {
      MessageDlgLocalized(e.Message(), mtError, {mbOK});
    }
    // The extra layer is released before the database is closed and compacted, so that it no
    // longer holds the file.
    lay.reset();
    // The store layer reads the file anew after the compaction.
    const QString sPath = FDB->Path, sDialect = FDB->Dialect;
    // Closing comes before Vacuum and opening after it. Path and dialect were copied above because
    // OpenDatabase overwrites those very members. These steps also run when the deletion failed,
    // so the window ends with a reopened database.
    FDB->Close();
    FDB->Vacuum();
    OpenDatabase(sPath, sDialect);
  }
}

// ---- TfrmPosDBGrid

TfrmPosDBGrid::TfrmPosDBGrid(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmPosDBGrid"));
  setWindowTitle(QStringLiteral("Positionsdatabas, tabelläge"));
  setModal(true);
  // The data set is itself the model of the table, so opening it in SetDB is what fills the rows.
  FDataSet = new TGIS_DataSet(this);
  grdPos = Named(new QTableView(this), "grdPos");
  grdPos->setModel(FDataSet);
  (new QVBoxLayout(this))->addWidget(grdPos);
  // The default size comes before the stored settings are opened, so it cannot overwrite a
  // placement applied there.
  resize(800, 500);
  FsKey = (zkDefs ? zkDefs->KeyAppForms() : QStringLiteral("\\Software\\Mirvalo\\Forms")) + QStringLiteral("\\PosDBGrid");
  FFormShape = new TzkShapeForm(this);
  FFormShape->Open(FsKey);
  FFormShape->Close();
}

TfrmPosDBGrid::~TfrmPosDBGrid() {
  // Closes the data set while the layer it reads still exists, as the layer belongs to the
  // database and not to this window.
  FDataSet->Close();
  if (FFormShape && FFormShape->Save(FsKey)) FFormShape->Close();
}

// Connects the table to the store layer with whatever filter the layer has, so GridShow sets the
// condition before this call. A database without a layer leaves the table empty.
void TfrmPosDBGrid::SetDB(TzkPosDB &DB) {
  // Closed first, so the method can be called again with another database.
  FDataSet->Close();
  if (DB.LayerPosServer()) FDataSet->Open(DB.LayerPosServer(), GisWholeWorld());
}
