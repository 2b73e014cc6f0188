/*
 * Gathers collar files into two lists and brings them into the map. AddPath and AddFile probe a
 * file and put it in FlstFiles4Import if a reader finds positions in it, or in FlstFiles if it
 * opens as a time-stamped point layer. Importing writes a shapefile per collar and sends it back
 * through AddPath, so it joins the map files, which are then added as they are or split by season.
 * One TzkFITPosM object serves both probing and importing. UpdateView must follow a change to the
 * lists, as boxes and tabs are derived from them.
 */
#include "collars/widgets/FGPSCollarLayers.h"

#include "collars/widgets/FPosDB.h"
#include "collars/widgets/FWRAMInfo.h"
#include "collars/zkFITPos.h"
#include "collars/zkGPSCollarSortedLayer.h"
#include "collars/widgets/zkCollarsWidgetsHooks.h"
#include "core/widgets/zkShapeForm.h"
#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkLegendSteps.h"
#include "core/zkMessages.h"
#include "core/zkSplash.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisViewerBase.h"
#include "platform/Exception.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/ModalRun.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

// The legend groups are found again by these texts, so after a change of wording an existing group
// would not be recognised and a new one would be added.
const QString kCollarGroup = QStringLiteral("GPS-halsband");
const QString kAll = QStringLiteral("Alla");
const QString kSeasons = QStringLiteral("Säsongsvis");
const QString kSearching = QStringLiteral("Söker efter teman ...");

QString suffixOf(const QString &sPath) { return QFileInfo(sPath).suffix().toLower(); }

// The program's progress window; none for the hidden instance.
TzkSplash *splashIf(bool bVisible) { return bVisible && zkDefs ? zkDefs->SplashForm() : nullptr; }

void splashMsg(TzkSplash *splash, const QString &sMsg) {
  if (!splash) return;
  splash->ShowMsg(sMsg);
  splash->show();
}

// Puts 24 random bits under a fixed top byte: 0x1A2B3C gives 0xFF1A2B3C.
TGIS_Color randomColor() { return TGIS_Color(0xFF000000u | (QRandomGenerator::global()->generate() & 0xFFFFFFu)); }

// Sets both outline and fill of the point marker. A layer that is not a vector layer or has no
// parameters is passed over without notice.
void layerColor(TGIS_Layer *lay, const TGIS_Color &c) {
  auto *vec = dynamic_cast<TGIS_LayerVector *>(lay);
  if (!vec || !vec->ParamsList()) return;
  if (TGIS_ParamsSectionVector *p = vec->ParamsList()->ParamsVector()) {
    p->Marker.OutlineColor = c;
    p->Marker.Color = c;
  }
}

// Layers directly in a group share the colour c, and a nested group draws a colour of its own.
// With two folders of three layers each, the first three get one colour and the other three
// another, while c goes unused.
void groupColorsRandom(TzkGPSCollarLegend &legend, QTreeWidgetItem *group, const TGIS_Color &c) {
  for (int i = 0; i < group->childCount(); ++i) {
    QTreeWidgetItem *child = group->child(i);
    if (TGIS_Layer *lay = legend.LayerOf(child)) layerColor(lay, c);
    else groupColorsRandom(legend, child, randomColor());
  }
}

void redrawMap() {
  if (TGIS_ViewerBase *viewer = zkDefs ? zkDefs->Viewer() : nullptr) viewer->InvalidateWholeMap();
}

// A page of files: the list (several may be chosen) and under it its clear button, named
// lb<sName> and btnClear<sName>; the page's layout is returned for what follows.
QVBoxLayout *filesPage(QWidget *page, const QString &sName, QListWidget *&list, QPushButton *&clear) {
  auto *l = new QVBoxLayout(page);
  // list and clear refer to the window's own members, which get their values here, so code using
  // them must come after this call. The button's placeholder text stands until UpdateView puts a
  // count on it.
  list = new QListWidget(page);
  list->setObjectName(QStringLiteral("lb") + sName);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  l->addWidget(list);
  clear = new QPushButton(QStringLiteral("<>"), page);
  clear->setObjectName(QStringLiteral("btnClear") + sName);
  l->addWidget(clear);
  return l;
}

}  // namespace

TfrmGPSCollarLayers::TfrmGPSCollarLayers(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmGPSCollarLayers"));
  setWindowTitle(QStringLiteral("Halsbandsfiler"));
  auto *top = new QVBoxLayout(this);
  pcMain = Named(new QTabWidget(this), "pcMain");
  top->addWidget(pcMain);

  tsFiles = Named(new QWidget, "tsFiles");
  {
    QVBoxLayout *l = filesPage(tsFiles, QStringLiteral("Files"), lbFiles, btnClearFiles);
    auto *row = new QHBoxLayout;
    btnAdd2ViewerSorted = Named(new QPushButton(QStringLiteral("Lägg till säsongsvis"), tsFiles), "btnAdd2ViewerSorted");
    btnAdd2ViewerUnSorted = Named(new QPushButton(QStringLiteral("Lägg till"), tsFiles), "btnAdd2ViewerUnSorted");
    btnDeleteTemp = Named(new QPushButton(QStringLiteral("Radera temporära filer"), tsFiles), "btnDeleteTemp");
    row->addWidget(btnAdd2ViewerSorted);
    row->addWidget(btnAdd2ViewerUnSorted);
    row->addStretch();
    row->addWidget(btnDeleteTemp);
    l->addLayout(row);
  }
  tsFiles4Import = Named(new QWidget, "tsFiles4Import");
  {
    QVBoxLayout *l = filesPage(tsFiles4Import, QStringLiteral("Files4Import"), lbFiles4Import, btnClearFiles4Import);
    cbAssumeSwedish = Named(new QCheckBox(QStringLiteral("Antag att positionerna ligger i Sverige"), tsFiles4Import),
                            "cbAssumeSwedish");
    cbAssumeSwedish->setChecked(true);
    l->addWidget(cbAssumeSwedish);
    cbDBAddPos = Named(new QCheckBox(QStringLiteral("Lägg till i positionsdatabas"), tsFiles4Import), "cbDBAddPos");
    l->addWidget(cbDBAddPos);
    gbDB = Named(new QGroupBox(QStringLiteral(" Lägg till i positionsdatabas "), tsFiles4Import), "gbDB");
    auto *g = new QHBoxLayout(gbDB);
    g->addWidget(new QLabel(QStringLiteral("Databas:"), gbDB));
    lblDBFileName = Named(new QLabel(gbDB), "lblDBFileName");
    g->addWidget(lblDBFileName, 1);
    btnDBCreate = Named(new QPushButton(QStringLiteral("Skapa databas"), gbDB), "btnDBCreate");
    btnDBOpen = Named(new QPushButton(QStringLiteral("Öppna databas"), gbDB), "btnDBOpen");
    g->addWidget(btnDBCreate);
    g->addWidget(btnDBOpen);
    l->addWidget(gbDB);
    btnImport = Named(new QPushButton(QStringLiteral("Importera"), tsFiles4Import), "btnImport");
    l->addWidget(btnImport);
  }
  tsIntro = Named(new QWidget, "tsIntro");
  {
    auto *l = new QVBoxLayout(tsIntro);
    memoIntro = Named(new QPlainTextEdit(tsIntro), "memoIntro");
    memoIntro->setReadOnly(true);
    memoIntro->setPlainText(QStringLiteral(
        "Här samlar du filer från GPS-halsband. Det finns två sorters filer:\n\n"
        "- Exportfiler från halsbandsleverantörer, t.ex. Followit-arbetsböcker eller textfiler från Telespor. "
        "De måste importeras först och hamnar under \"Filer att importera\".\n"
        "- Positionsteman med tidsstämpel, som kan läggas till i kartan direkt. De hamnar under "
        "\"Filer att lägga till i kartan\".\n\n"
        "\"Öppna mapp\" tar med alla filer i en mapp och dess undermappar. \"Öppna filer\" tar med de filer du väljer."));
    memoIntro->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    l->addWidget(memoIntro);
  }
  pcMain->addTab(tsFiles, QStringLiteral("Filer att lägga till i kartan"));
  pcMain->addTab(tsFiles4Import, QStringLiteral("Filer att importera"));
  pcMain->addTab(tsIntro, QStringLiteral("Introduktion"));

  auto *bottom = new QHBoxLayout;
  btnOpenFiles = Named(new QPushButton(QStringLiteral("Öppna filer"), this), "btnOpenFiles");
  btnOpenDir = Named(new QPushButton(QStringLiteral("Öppna mapp"), this), "btnOpenDir");
  btnWRAM = Named(new QPushButton(QStringLiteral("Hämta från WRAM"), this), "btnWRAM");
  bottom->addWidget(btnOpenFiles);
  bottom->addWidget(btnOpenDir);
  bottom->addWidget(btnWRAM);
  bottom->addStretch();
  top->addLayout(bottom);

  connect(btnOpenFiles, &QPushButton::clicked, this, [this] { OpenFiles(); });
  connect(btnOpenDir, &QPushButton::clicked, this, [this] { OpenDir(); });
  connect(btnWRAM, &QPushButton::clicked, this, [this] { btnWRAMClick(); });
  connect(btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
  connect(btnAdd2ViewerSorted, &QPushButton::clicked, this, [this] { btnAdd2ViewerSortedClick(); });
  connect(btnAdd2ViewerUnSorted, &QPushButton::clicked, this, [this] { btnAdd2ViewerUnSortedClick(); });
  connect(btnDeleteTemp, &QPushButton::clicked, this, [this] { btnDeleteTempClick(); });
  connect(btnClearFiles, &QPushButton::clicked, this, [this] { btnClearFilesClick(); });
  connect(btnClearFiles4Import, &QPushButton::clicked, this, [this] { btnClearFiles4ImportClick(); });
  connect(btnDBCreate, &QPushButton::clicked, this, [this] { btnDBCreateClick(); });
  connect(btnDBOpen, &QPushButton::clicked, this, [this] { btnDBOpenClick(); });
  connect(cbDBAddPos, &QCheckBox::toggled, this, [this] { cbDBAddPosClick(); });
  connect(lbFiles, &QListWidget::itemSelectionChanged, this, [this] { UpdateView(); });
  connect(lbFiles4Import, &QListWidget::itemSelectionChanged, this, [this] { UpdateView(); });

  // FormCreate
  FlstExts = {QStringLiteral(".shp"), QStringLiteral(".mif"), QStringLiteral(".kml"),
              QStringLiteral(".csv"), QStringLiteral(".xls"), QStringLiteral(".txt")};
  FShapeForm = new TzkShapeForm(this);
  if (FShapeForm->Open()) {
    cbAssumeSwedish->setChecked(FShapeForm->ValueGet(QStringLiteral("cbAssumeSwedish.Checked"), cbAssumeSwedish->isChecked()));
    cbDBAddPos->setChecked(FShapeForm->ValueGet(QStringLiteral("cbDBAddPos.Checked"), cbDBAddPos->isChecked()));
    showDBFileName();
  }
  // Importing into the database needs the position-database window's import of a saved file.
  if (!zkFITPosHooks().Add2DB) {
    // Comes after the stored settings are read, so a stored tick cannot survive when the hook is
    // missing.
    cbDBAddPos->setChecked(false);
    cbDBAddPos->setEnabled(false);
  }
  // Called directly because toggled fires on a change: a box that stayed off has not yet disabled
  // the database group.
  cbDBAddPosClick();
  FImportItems = std::make_unique<TzkFITPosM>();
  // Both lists are empty at this point, so this leaves just the introduction tab visible.
  UpdateView();
}

// The child widgets are deleted later, by the base class destructor, so their state can still be
// read here.
TfrmGPSCollarLayers::~TfrmGPSCollarLayers() {
  // FormDestroy
  if (FShapeForm) {
    FShapeForm->ValueSet(QStringLiteral("panFiles4Import.Height"), lbFiles4Import->height());
    FShapeForm->ValueSet(QStringLiteral("cbAssumeSwedish.Checked"), cbAssumeSwedish->isChecked());
    FShapeForm->ValueSet(QStringLiteral("cbDBAddPos.Checked"), cbDBAddPos->isChecked());
  }
}

int TfrmGPSCollarLayers::ShowModal() {
  UpdateView();
  return zkRunModal(*this, zkExecOkCancel);
}

// ---- the legend

TzkLegendSteps &TfrmGPSCollarLayers::legendSteps() const {
  // A legend set on the window wins over the program's own. With neither an exception is thrown,
  // so callers can use the reference without a test.
  TzkLegendSteps *steps = FLegend ? FLegend : (zkDefs ? zkDefs->LegendSteps() : nullptr);
  if (!steps) throw Exception(QStringLiteral("The collar files window has no table of contents"));
  return *steps;
}

// The collar steps are a further interface on the same legend object. A legend without it is
// refused here with a message, not met later as a null pointer.
TzkGPSCollarLegend &TfrmGPSCollarLayers::collarLegend() const {
  auto *legend = dynamic_cast<TzkGPSCollarLegend *>(&legendSteps());
  if (!legend) throw Exception(QStringLiteral("The table of contents offers no collar steps"));
  return *legend;
}

// Finds the collar group by its text, or adds it under the first top-level item. Null means that
// the tree is missing or empty, and callers must allow for it.
QTreeWidgetItem *TfrmGPSCollarLayers::CollarGroup() {
  TzkGPSCollarLegend &legend = collarLegend();
  QTreeWidget *tree = legend.Tree();
  QTreeWidgetItem *first = tree ? tree->topLevelItem(0) : nullptr;
  if (!first) return nullptr;
  // The search starts at the first item's first child, or at the item itself when it has none; the
  // test against first keeps that item from being taken for the group.
  for (QTreeWidgetItemIterator it(first->child(0) ? first->child(0) : first); *it; ++it)
    if (*it != first && (*it)->text(0) == kCollarGroup) return *it;
  return legend.AddGroupAt(first, kCollarGroup);
}

// CollarGroup runs first, so asking for a subgroup also creates the outer group when it is
// missing. The child count is tested because an iterator cannot start from the null that child(0)
// gives in an empty group.
QTreeWidgetItem *TfrmGPSCollarLayers::CollarSubGroup(const QString &sName) {
  QTreeWidgetItem *group = CollarGroup();
  if (!group) return nullptr;
  if (group->childCount() > 0)
    for (QTreeWidgetItemIterator it(group->child(0)); *it; ++it)
      if ((*it)->text(0) == sName) return *it;
  return collarLegend().AddGroupAt(group, sName);
}

// Searches depth first: a node's children come before the node itself. Paths are made absolute and
// compared without regard to case, so D:/Pos/A.shp and d:/pos/a.SHP are the same layer. A null
// group gives null, so the result of CollarGroup can be passed in untested.
QTreeWidgetItem *TfrmGPSCollarLayers::LayerNodeFind(QTreeWidgetItem *Group, const QString &sPath) {
  if (!Group) return nullptr;
  TzkGPSCollarLegend &legend = collarLegend();
  for (int i = 0; i < Group->childCount(); ++i) {
    QTreeWidgetItem *node = Group->child(i);
    if (QTreeWidgetItem *found = LayerNodeFind(node, sPath)) return found;
    if (TGIS_Layer *lay = legend.LayerOf(node))
      if (QFileInfo(lay->Path()).absoluteFilePath().compare(QFileInfo(sPath).absoluteFilePath(), Qt::CaseInsensitive) == 0)
        return node;
  }
  return nullptr;
}

// ---- gathering files

void TfrmGPSCollarLayers::insertSorted(QStringList &lst, const QString &sPath) {
  // lower_bound needs a list already in case-insensitive order, and inserting at its result keeps
  // that order. Into a.shp, C.shp the file B.shp goes between the two, while c.shp meets C.shp and
  // is dropped as a duplicate.
  const auto it = std::lower_bound(lst.begin(), lst.end(), sPath,
                                   [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  if (it != lst.end() && it->compare(sPath, Qt::CaseInsensitive) == 0) return;
  lst.insert(it, sPath);
}

void TfrmGPSCollarLayers::AddStrings(const QStringList &lst) {
  for (const QString &s : lst) AddPath(s);
  UpdateView();
}

// A path already among the map files is not probed again, and one that is neither file nor folder
// is ignored.
void TfrmGPSCollarLayers::AddPath(const QString &sPath) {
  if (FlstFiles.contains(sPath, Qt::CaseInsensitive)) return;
  const QFileInfo fi(sPath);
  if (fi.isDir()) AddDirectory(sPath);
  else if (fi.isFile()) AddFile(sPath);
}

// Follows subfolders to any depth, hidden ones included. The dot entries must stay excluded, as
// following them would never end. The boxes are not updated here; callers run UpdateView once when
// the scan is done.
void TfrmGPSCollarLayers::AddDirectory(const QString &sDir) {
  const QFileInfoList entries = QDir(sDir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  for (const QFileInfo &fi : entries) {
    if (fi.isDir()) AddDirectory(fi.filePath());
    else if (FlstExts.contains(QLatin1Char('.') + fi.suffix(), Qt::CaseInsensitive)) AddPath(fi.filePath());
  }
}

// Decides which list a file belongs to by trying to read it. The readers run in check-only mode,
// and a count above zero makes it an import file. Otherwise it must open as a vector layer that
// has a TimeStamp field and supports points. A file meeting neither test is left out.
void TfrmGPSCollarLayers::AddFile(const QString &sPath) {
  try {
    TzkFITPosM &items = *FImportItems;
    items.SetCheckOnly(true);
    items.SetAssumeSwedish(cbAssumeSwedish->isChecked());
    const QString ext = suffixOf(sPath);
    bool bImport = false;
    // A workbook that unpacks beyond what is read is refused once here, before either reader or
    // the layer opens it.
    if (ext == QLatin1String("xls") || ext == QLatin1String("xlsx")) {
      try {
        TzkFITPosM::CheckWorkbook(sPath);
      } catch (const Exception &e) {
        MessageDlgLocalized(e.Message(), mtWarning, {mbOK});
        return;
      }
    }
    if (ext == QLatin1String("xls")) {
      // BuildFIT is tried if the first reader finds nothing and has not refused the workbook.
      // Counts of 0 and then 250 make it an import file; 0 with a refusal leaves BuildFIT out.
      bImport = items.BuildFindMyFromXLS(sPath) > 0 || (!items.WorkbookRefused() && items.BuildFIT(sPath) > 0);
    } else if (ext == QLatin1String("csv") || ext == QLatin1String("txt")) {
      const QString sibling = TzkFITPosM::SiblingFileName(sPath);
      // The pair is read from its first file; its partner is handled with it.
      if (!sibling.isEmpty() && FlstFiles4Import.contains(sibling, Qt::CaseInsensitive)) return;
      bImport = items.BuildCSV(sPath) > 0;
    }
    if (bImport) {
      insertSorted(FlstFiles4Import, sPath);
      // The key is the lower-case path, the form UpdateView looks up. The source is taken now
      // because the next probe uses the same items object.
      FSources.insert(sPath.toLower(), items.Source());
      return;
    }
    // This layer is just a probe and is destroyed on return; adding the file to the map later
    // starts from its path.
    std::unique_ptr<TGIS_Layer> lay = GisCreateLayer(QString(), sPath);
    auto *vec = dynamic_cast<TGIS_LayerVector *>(lay.get());
    if (!vec) return;
    vec->Open();
    if (vec->FindField(QStringLiteral("TimeStamp")) >= 0 && vec->SupportedShapes().Contains(TGIS_ShapeType::Point))
      insertSorted(FlstFiles, sPath);
  } catch (const std::exception &) {
    // A file that cannot be read is simply not listed.
  }
}

void TfrmGPSCollarLayers::OpenFiles() {
  const TzkControlsTexts *txt = zkDefs ? zkDefs->zkControls() : nullptr;
  const QString key = zkDefs ? zkDefs->KeyAppMainForm() : QString();
  TFileQuestion q;
  q.MultiSelect = true;
  QString filter = GisSupportedFiles(GIS_FILES_ALL, false);
  // Lets archives and collar workbooks be picked together with layers: wherever the filter has
  // *.shp it becomes *.shp;*.zip;*.xls.
  filter.replace(QStringLiteral("*.shp"), QStringLiteral("*.shp;*.zip;*.xls"), Qt::CaseInsensitive);
  q.Filter = filter + QLatin1Char('|') + (txt ? txt->TxtLegendFilterPosDB : QStringLiteral("Positionsdatabas (*.SQLite)|*.sqlite"));
  const QString last = zkDefs ? zkDefs->ValueGet(key, QStringLiteral("ThemePath"), QString()) : QString();
  // Starts in the folder of the last theme file, or in the program's file folder when none is
  // stored. ThemePath is kept under the main form's key, so a choice made here also changes that
  // stored value.
  q.Folder = last.isEmpty() ? (zkDefs ? zkDefs->MyAppFiles() : QString()) : QFileInfo(last).path();
  const TFileAnswer answer = Questions().OpenFile(q);
  if (answer.Accepted && !answer.Files.isEmpty()) {
    if (zkDefs) zkDefs->ValueSet(key, QStringLiteral("ThemePath"), answer.Files.first());
    AddStrings(answer.Files);
  }
  UpdateView();
}

void TfrmGPSCollarLayers::OpenDir() {
  // Until a folder has been chosen here, the folder of the last layer file the user added.
  const QString sThemePath =
      zkDefs ? zkDefs->ValueGet(zkDefs->KeyAppMainForm(), QStringLiteral("ThemePath"), QString()) : QString();
  const QString start = FShapeForm->ValueGet(QStringLiteral("dlgOpenDir.DefaultFolder"),
                                             sThemePath.isEmpty() ? QString() : QFileInfo(sThemePath).path());
  const QString sDir = Questions().ChooseFolder(QStringLiteral("Öppna mapp"), start);
  if (sDir.isEmpty()) return;
  // The parent is stored, not the folder itself: after D:/Pos/Norr the chooser next starts in
  // D:/Pos, where neighbouring folders can be picked.
  FShapeForm->ValueSet(QStringLiteral("dlgOpenDir.DefaultFolder"), QFileInfo(sDir).absolutePath());
  TzkSplash *splash = splashIf(true);
  splashMsg(splash, kSearching);
  if (!FlstFiles.contains(sDir, Qt::CaseInsensitive)) AddDirectory(sDir);
  UpdateView();
  if (splash) splash->hide();
}

// An empty folder name ends the step with the lists unchanged. Otherwise the folder is scanned as
// in OpenDir, but the starting folder stored there is not touched.
void TfrmGPSCollarLayers::btnWRAMClick() {
  const QString sDir = TfrmWRAMInfo::FetchedDir(this);
  if (sDir.isEmpty()) return;
  TzkSplash *splash = splashIf(true);
  splashMsg(splash, kSearching);
  if (!FlstFiles.contains(sDir, Qt::CaseInsensitive)) AddDirectory(sDir);
  UpdateView();
  if (splash) splash->hide();
}

// ---- import

QStringList TfrmGPSCollarLayers::selected(const QListWidget *lb, const QStringList &lst) const {
  // Rows are matched by the full path in UserRole, since two folders may hold files of the same
  // name. The result keeps the order of lst. No selection means the whole list: of five files, two
  // selected give two, none selected gives all five.
  QStringList out;
  for (const QString &s : lst)
    for (int i = 0; i < lb->count(); ++i)
      if (lb->item(i)->isSelected() && lb->item(i)->data(Qt::UserRole).toString() == s) out << s;
  return out.isEmpty() ? lst : out;
}

// Reads the chosen files in turn and writes a shapefile per collar name. A standard exception in
// one file or collar is noted in report, and the work goes on with the next.
void TfrmGPSCollarLayers::btnImportClick() {
  TzkSplash *splash = splashIf(true);
  splashMsg(splash, QString());
  TzkFITPosM &items = *FImportItems;
  items.SetAssumeSwedish(cbAssumeSwedish->isChecked());
  items.SetAdd2DB(cbDBAddPos->isChecked());
  // What each file's reading and saving had to say, told once at the end.
  QStringList report;
  // Collars whose names make one file name (they differ only in what a file name cannot hold)
  // each keep their own file, in one input file or in several.
  QSet<QString> used;
  for (const QString &sFile : selected(lbFiles4Import, FlstFiles4Import)) {
    const QString name = QFileInfo(sFile).fileName();
    const auto tell = [&](const QString &sText) { report << QStringLiteral("%1: %2").arg(name, sText); };
    // Set for each file, not once before the loop: AddPath on a saved shapefile ends in AddFile,
    // which leaves this shared object in check-only mode.
    items.SetCheckOnly(false);
    splashMsg(splash, QStringLiteral("Förbereder %1").arg(name));
    const QString ext = suffixOf(sFile);
    bool bLocal2GMT = false;
    try {
      if (ext == QLatin1String("xls")) {
        // Tries the readers in the same order as AddFile, so the workbook is imported by the
        // reader that recognised it. bLocal2GMT becomes true when BuildFIT supplied the positions,
        // and Save is told so.
        if (items.BuildFindMyFromXLS(sFile) == 0 && !items.WorkbookRefused()) bLocal2GMT = items.BuildFIT(sFile) > 0;
      } else if (ext == QLatin1String("csv") || ext == QLatin1String("txt")) {
        items.BuildCSV(sFile);
      } else if (ext == QLatin1String("shp")) {
        items.BuildShape(sFile);
      } else {
        bLocal2GMT = items.BuildFIT(sFile) > 0;
      }
    } catch (const std::exception &e) {
      tell(ExceptionMessage(e));
      continue;
    }
    // The log is taken before the count is tested, so a file without positions still shows what
    // its reader noted.
    for (const QString &sLine : items.Log()) tell(sLine);
    if (items.Count() == 0) {
      tell(QStringLiteral("filen saknar positioner"));
      continue;
    }
    const QStringList names = items.Names();
    // Output goes to a folder per source and day, so imports of one source on the same day share
    // it.
    const QString sDir = (zkDefs ? zkDefs->MyAppFiles4Collars() : zkTempDir()) + QLatin1Char('/') + items.Source() +
                         QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (!QDir().mkpath(sDir)) {
      tell(QStringLiteral("kunde ej skapa mappen %1").arg(QDir::toNativeSeparators(sDir)));
      continue;
    }
    for (int i = 0; i < names.size(); ++i) {
      splashMsg(splash, QStringLiteral("%1: %2 / %3").arg(name, QString::number(i + 1), QString::number(names.size())));
      try {
        // SetName picks the collar that OutputFileName and Save then work on, so it must come
        // first.
        items.SetName(names[i]);
        const QString sBase = sDir + QLatin1Char('/') + QFileInfo(items.OutputFileName()).completeBaseName();
        QString sOut = sBase + QStringLiteral(".shp");
        // Names are compared in lower case, as Windows does not tell A.shp from a.shp. If Ren.shp
        // is taken in this run, the next becomes Ren (2).shp and then Ren (3).shp. Files from
        // earlier runs are not in the set.
        for (int n = 2; used.contains(sOut.toLower()); ++n) sOut = QStringLiteral("%1 (%2).shp").arg(sBase).arg(n);
        used.insert(sOut.toLower());
        // An earlier import may have put this same file in the map, so it is taken out of the
        // legend before the file is written again.
        legendSteps().DeleteFromLegend(sOut);
        // The reason of a failed save goes into the one message rather than a box per collar.
        QString sWhy;
        if (items.Save(sOut, bLocal2GMT, &sWhy)) {
          // The output is a shapefile, so AddFile opens it as a layer and runs none of the
          // readers. That matters because the remaining collars are still to be saved from items.
          AddPath(sOut);
          // A successful save can also leave a remark in sWhy, which is reported too.
          if (!sWhy.isEmpty()) tell(sWhy);
        } else {
          tell(QStringLiteral("kunde ej spara punkter i %1: %2").arg(QDir::toNativeSeparators(sOut), sWhy));
        }
      } catch (const std::exception &e) {
        tell(ExceptionMessage(e));
      }
      // Gives waiting events a turn, so that the progress window can repaint and a request to quit
      // can be noticed on the next line.
      QApplication::processEvents();
      if (splash && splash->QuitRequested()) break;
    }
  }
  if (splash) splash->hide();
  if (!report.isEmpty()) {
    // A box of many files' lines would put its button off the screen: the first of them and a count.
    constexpr qsizetype shown = 20;
    // Up to 21 lines are shown in full; 22 become the first 20 and a line telling that 2 more
    // exist. The extra one avoids replacing a single leftover line with a line that takes the same
    // room.
    if (report.size() > shown + 1) {
      const qsizetype more = report.size() - shown;
      report.resize(shown);
      report << QStringLiteral("… och %1 till").arg(more);
    }
    MessageDlgLocalized(report.join(QLatin1Char('\n')), mtInformation, {mbOK});
  }
  UpdateView();
  // UpdateView has just decided which tabs are visible; with no map files the tab is hidden and is
  // not made current.
  if (pcMain->isTabVisible(pcMain->indexOf(tsFiles))) pcMain->setCurrentWidget(tsFiles);
}

// ---- adding to the map

void TfrmGPSCollarLayers::btnAdd2ViewerUnSortedClick() {
  TzkSplash *splash = splashIf(true);
  splashMsg(splash, QString());
  TzkGPSCollarLegend &legend = collarLegend();
  QTreeWidgetItem *target = CollarSubGroup(kAll);
  QTreeWidgetItem *group = CollarGroup();
  const QStringList files = selected(lbFiles, FlstFiles);
  int n = 0;
  for (const QString &sFile : files) {
    splashMsg(splash, QStringLiteral("Lägger till %1/%2").arg(++n).arg(files.size()));
    // The whole collar group is searched, not just the target, so a file already shown in another
    // subgroup is not added again.
    if (LayerNodeFind(group, sFile)) continue;
    if (QTreeWidgetItem *node = legend.AddFile(sFile, target))
      if (TGIS_Layer *lay = legend.LayerOf(node)) lay->SetActive(true);
  }
  splashMsg(splash, QStringLiteral("Uppdaterar kartan ..."));
  legendSteps().Refresh();
  // Covers the target's direct children, old and new, so layers from earlier runs get new colours
  // too.
  if (target)
    for (int i = 0; i < target->childCount(); ++i)
      if (TGIS_Layer *lay = legend.LayerOf(target->child(i))) layerColor(lay, randomColor());
  redrawMap();
  if (splash) splash->hide();
  if (isVisible()) close();
}

// Gives a name but creates nothing: the folder must be made before the next call, or the same name
// can come back. If root exists, root-2 is tried and then root-3.
QString TfrmGPSCollarLayers::SortedRoot(const QString &sBase, const QDateTime &Now) {
  const QString root = sBase + QLatin1Char('.') + Now.toString(QStringLiteral("yyyyMMdd.HHmmss"));
  // Two runs within one second still get folders of their own.
  QString out = root;
  for (int i = 2; QFileInfo::exists(out); ++i) out = root + QLatin1Char('-') + QString::number(i);
  return out;
}

void TfrmGPSCollarLayers::btnAdd2ViewerSortedClick() {
  // Read once at the start, so that the progress window, the way the folder is added and the
  // closing all follow the same answer.
  const bool bVisible = isVisible();
  TzkSplash *splash = splashIf(bVisible);
  splashMsg(splash, QString());
  const QStringList files = selected(lbFiles, FlstFiles);
  const QString base = zkDefs ? zkDefs->TempLayerSortedShpDirectory() : zkTempDir() + QStringLiteral("/Sorted");
  const QString root = SortedRoot(base, QDateTime::currentDateTime());
  QDir().mkpath(root);
  int n = 0;
  for (const QString &sFile : files) {
    splashMsg(splash, QStringLiteral("Lägger till %1/%2").arg(++n).arg(files.size()));
    // The files are split into one common root, so a single folder is added to the legend for the
    // whole run. After a quit, what was built so far is still added.
    TzkGPSCollarSortedLayer().Build(sFile, root);
    if (splash && splash->QuitRequested()) break;
  }
  TzkGPSCollarLegend &legend = collarLegend();
  if (QTreeWidgetItem *parent = CollarSubGroup(kSeasons)) {
    legend.AddFolder(root, parent, bVisible);
    // Recolours the whole season group, folders from earlier runs included.
    groupColorsRandom(legend, parent, randomColor());
  }
  redrawMap();
  if (bVisible) {
    if (splash) splash->hide();
    close();
  }
}

void TfrmGPSCollarLayers::btnDeleteTempClick() {
  const QString sDir = zkDefs ? zkDefs->TempLayerShpDirectory() : QString();
  // Tested before the question is asked, so DelTree is not reached with an empty path.
  if (sDir.isEmpty() || !QFileInfo(sDir).isDir()) return;
  if (MessageDlgLocalized(QStringLiteral("Ska temporära halsbands-filer rensas från hårddisken?"), mtConfirmation,
                          {mbYes, mbNo}) != mrYes)
    return;
  // The season layers leave the map before files are deleted, since an open layer may hold its
  // files. DeleteSelected works on the tree's selection, which is cleared first; otherwise nodes
  // the user had selected would go as well.
  if (QTreeWidgetItem *node = CollarSubGroup(kSeasons)) {
    if (QTreeWidget *tree = node->treeWidget()) tree->clearSelection();
    node->setSelected(true);
    collarLegend().DeleteSelected();
  }
  TzkDefs::DelTree(sDir);
}

// ---- lists and the database

void TfrmGPSCollarLayers::btnClearFilesClick() {
  FlstFiles.clear();
  lbFiles->clear();
  UpdateView();
}

void TfrmGPSCollarLayers::btnClearFiles4ImportClick() {
  FlstFiles4Import.clear();
  // The source texts go with the paths they describe. The files on disk are not touched.
  FSources.clear();
  lbFiles4Import->clear();
  UpdateView();
}

TfrmPosDB &TfrmGPSCollarLayers::posDB() {
  // Looked up once and then kept. A missing registry or a window of another type throws, so
  // callers can use the reference directly.
  if (!FfrmPosDB) {
    // Made hidden by the registry on first use; one the user has open stays open.
    auto *registry = dynamic_cast<TzkMirvaloForms *>(zkDefs ? zkDefs->Forms() : nullptr);
    if (!registry) throw Exception(QStringLiteral("The window registry of the plan is not set"));
    FfrmPosDB = qobject_cast<TfrmPosDB *>(registry->Form(mfPosDB));
    if (!FfrmPosDB) throw Exception(QStringLiteral("The window registry gives no position-database window"));
  }
  return *FfrmPosDB;
}

// Goes through posDB, so merely showing the name can bring the position-database window into
// being. An empty path gives an empty label.
void TfrmGPSCollarLayers::showDBFileName() { lblDBFileName->setText(QFileInfo(posDB().DB().Path).fileName()); }

void TfrmGPSCollarLayers::btnDBCreateClick() {
  // The action may change the database path, so the label is refreshed after it.
  posDB().actPosDBCreate->trigger();
  showDBFileName();
}

void TfrmGPSCollarLayers::btnDBOpenClick() {
  posDB().actPosDBOpen->trigger();
  showDBFileName();
}

void TfrmGPSCollarLayers::cbDBAddPosClick() {
  const bool on = cbDBAddPos->isChecked();
  gbDB->setEnabled(on);
  btnDBCreate->setEnabled(on);
  btnDBOpen->setEnabled(on);
}

void TfrmGPSCollarLayers::UpdateView() {
  // The list boxes follow their lists; a selection survives a rebuild by its files.
  const auto fill = [](QListWidget *lb, const QStringList &lst, const std::function<QString(const QString &)> &text) {
    // The selected paths are noted before clear drops the items that carry them.
    QStringList keep;
    for (int i = 0; i < lb->count(); ++i)
      if (lb->item(i)->isSelected()) keep << lb->item(i)->data(Qt::UserRole).toString();
    bool same = lb->count() == lst.size();
    for (int i = 0; same && i < lst.size(); ++i) same = lb->item(i)->data(Qt::UserRole).toString() == lst[i];
    // Selection changes also lead here through their signal. The rows are then unchanged, and
    // leaving now keeps them from being rebuilt under the user's click.
    if (same) return;
    // Blocks itemSelectionChanged, which is connected to UpdateView and could call it again in the
    // middle of the rebuild.
    const QSignalBlocker block(lb);
    lb->clear();
    for (const QString &s : lst) {
      auto *item = new QListWidgetItem(text(s), lb);
      item->setData(Qt::UserRole, s);
      item->setSelected(keep.contains(s));
    }
  };
  fill(lbFiles, FlstFiles, [](const QString &s) { return QFileInfo(s).fileName(); });
  fill(lbFiles4Import, FlstFiles4Import,
       [this](const QString &s) { return FSources.value(s.toLower()) + QStringLiteral(": ") + QFileInfo(s).fileName(); });

  // With 12 files and 3 selected the button reads Antal teman: 12 (3 valda); without a selection
  // the part in brackets is left out.
  const auto caption = [](const QString &sText, int count, int selectedCount) {
    QString s = sText.arg(count);
    if (selectedCount > 0) s += QStringLiteral(" (%1 valda)").arg(selectedCount);
    return s;
  };
  const bool files = !FlstFiles.isEmpty(), imports = !FlstFiles4Import.isEmpty();
  pcMain->setTabVisible(pcMain->indexOf(tsFiles), files);
  btnClearFiles->setVisible(files);
  btnClearFiles->setText(files ? caption(QStringLiteral("Antal teman: %1"), FlstFiles.size(), int(lbFiles->selectedItems().size()))
                               : QStringLiteral("<>"));
  pcMain->setTabVisible(pcMain->indexOf(tsFiles4Import), imports);
  btnClearFiles4Import->setVisible(imports);
  btnClearFiles4Import->setText(imports ? caption(QStringLiteral("Antal importfiler: %1"), FlstFiles4Import.size(),
                                                  int(lbFiles4Import->selectedItems().size()))
                                        : QStringLiteral("<>"));
  pcMain->setTabVisible(pcMain->indexOf(tsIntro), !files && !imports);
  // With both lists filled none of these branches applies and the current tab stays, so selecting
  // a row does not switch pages.
  if (!files && !imports) pcMain->setCurrentWidget(tsIntro);
  else if (files && !imports) pcMain->setCurrentWidget(tsFiles);
  else if (!files && imports) pcMain->setCurrentWidget(tsFiles4Import);
}
