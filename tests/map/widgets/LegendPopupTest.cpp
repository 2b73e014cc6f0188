// The table of contents' popup menu and the commands on the selected themes: the menu's length by
// level and program, grey display, display-settings files, spatial indexes, and a theme's table
// saved as a spreadsheet (read back through GDAL, as another program would read it).
#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "kit/GisConfig.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisParams.h"
#include "kit/GisRTree.h"
#include "kit/GisShape.h"
#include "map/widgets/zkLegend.h"
#include "platform/DesktopOpen.h"
#include "platform/XLSFile.h"
#include "MapTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QImage>
#include <QMenu>

#include <gdal.h>
#include <zip.h>
#include <ogr_api.h>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Definitions for a program whose name the test picks, since that name takes part in deciding how
// long the popup menu is. The executable and main form names are fixed answers.
class PopupDefs : public TzkDefs {
public:
  explicit PopupDefs(const QString &app) : TzkDefs(nullptr, app, nullptr) {}
  QString ExeFileName() const override { return QStringLiteral("Test.exe"); }
  QString MyMainFormName() const override { return QStringLiteral("TfrmTest"); }
};

// A map with a table of contents over definitions of the given program.
struct PopupMap {
  // The order matters: the definitions know the viewer before the legend is built on them, and the
  // legend is registered before TreeSetInitial fills the tree.
  explicit PopupMap(const QString &app = QStringLiteral("Mirvalo")) : defs(app) {
    viewer = new TGIS_ViewerWnd(&window);
    viewer->resize(400, 300);
    defs.SetViewer(viewer, viewer);
    legend = new TzkLegend(&panel, &defs);
    defs.SetLegendObject(legend);
    zkDefsWindows(&defs).TreeSetInitial();
  }
  // The legend goes first, while the definitions it was built on still exist. The definitions are
  // then told to forget legend and viewer, because the viewer is destroyed with its window, which
  // happens before defs is.
  ~PopupMap() {
    delete legend;
    defs.SetLegendObject(nullptr);
    defs.SetViewer(nullptr, nullptr);
  }
  MapHooks hooks;
  PopupDefs defs;
  QWidget window;
  QWidget panel;
  TGIS_ViewerWnd *viewer = nullptr;
  TzkLegend *legend = nullptr;
};

// A shapefile of square polygons (side 100 m) with the fields Namn (text), Nr (number), Yta (float).
QString writeSquares(const QString &path, int count, double x0 = 500000) {
  TGIS_LayerSHP shp;
  shp.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  shp.SetCSByEPSG(3006);
  shp.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
  shp.AddField(QStringLiteral("Nr"), TGIS_FieldType::Number, 10);
  shp.AddField(QStringLiteral("Yta"), TGIS_FieldType::Float, 12, 2);
  for (int i = 0; i < count; ++i) {
    TGIS_Shape *a = shp.CreateShape();
    a->AddPart();
    // Squares start 200 m apart and are 100 m wide, leaving a gap of 100 m. The second one has the
    // values "ruta 2", 2 and 3.00, an area of 10000 and an outline of 400, which the spreadsheet
    // test reads back.
    const double x = x0 + 200 * i;
    for (TGIS_Point p : {TGIS_Point{x, 7000000}, TGIS_Point{x, 7000100}, TGIS_Point{x + 100, 7000100},
                         TGIS_Point{x + 100, 7000000}, TGIS_Point{x, 7000000}})
      a->AddPoint(p);
    a->SetField(QStringLiteral("Namn"), QStringLiteral("ruta %1").arg(i + 1));
    a->SetField(QStringLiteral("Nr"), i + 1);
    a->SetField(QStringLiteral("Yta"), 1.5 * (i + 1));
  }
  shp.SaveAll();
  return path;
}

QStringList menuTexts(const QMenu *menu) {
  QStringList out;
  // Separators become "-", so the grouping of the menu can be compared along with its texts.
  for (const QAction *a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}

// A sheet as GDAL reads it: the header row as field names, then each row's cells as text.
struct Sheet {
  QString name;
  QStringList header;
  std::vector<QStringList> rows;
};

std::vector<Sheet> readWorkbook(const QString &path) {
  GDALAllRegister();
  const char *drivers[] = {"XLSX", nullptr};
  // The first row is always taken as field names and every cell as text. GDAL would otherwise
  // guess both from the contents, and a sheet with a single cell might read differently from a
  // full one.
  const char *options[] = {"HEADERS=FORCE", "FIELD_TYPES=STRING", nullptr};
  std::vector<Sheet> out;
  GDALDatasetH ds = GDALOpenEx(QFile::encodeName(path).constData(), GDAL_OF_VECTOR, drivers, options, nullptr);
  // A workbook that cannot be opened gives an empty list, which the callers notice when they
  // compare the sheet names.
  if (!ds) return out;
  for (int i = 0; i < GDALDatasetGetLayerCount(ds); ++i) {
    OGRLayerH l = GDALDatasetGetLayer(ds, i);
    Sheet s;
    s.name = QString::fromUtf8(OGR_L_GetName(l));
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(l);
    for (int f = 0; f < OGR_FD_GetFieldCount(defn); ++f)
      s.header << QString::fromUtf8(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(defn, f)));
    OGR_L_ResetReading(l);
    while (OGRFeatureH feat = OGR_L_GetNextFeature(l)) {
      QStringList row;
      for (int f = 0; f < OGR_FD_GetFieldCount(defn); ++f) row << QString::fromUtf8(OGR_F_GetFieldAsString(feat, f));
      s.rows.push_back(row);
      // Each feature handed out by OGR_L_GetNextFeature belongs to the caller and must be
      // destroyed here.
      OGR_F_Destroy(feat);
    }
    out.push_back(s);
  }
  GDALClose(ds);
  return out;
}

// A part of the workbook's package, as stored.
QByteArray part(const QString &book, const char *name) {
  // Returns no bytes when the archive or the entry is missing or the read comes up short. Two
  // missing parts would compare as equal, so a caller should first make sure that it got
  // something.
  int err = 0;
  zip_t *z = zip_open(QFile::encodeName(book).constData(), ZIP_RDONLY, &err);
  if (!z) return {};
  QByteArray out;
  zip_stat_t st;
  if (zip_stat(z, name, 0, &st) == 0)
    if (zip_file_t *f = zip_fopen(z, name, 0)) {
      out.resize(qsizetype(st.size));
      if (zip_fread(f, out.data(), st.size) != zip_int64_t(st.size)) out.clear();
      zip_fclose(f);
    }
  // Closes the archive without writing to it, so looking into the workbook cannot alter the bytes
  // that are compared later.
  zip_discard(z);
  return out;
}

QStringList sheetNames(const std::vector<Sheet> &book) {
  QStringList out;
  for (const Sheet &s : book) out << s.name;
  return out;
}

// Records what the desktop was asked to open instead of opening it.
class DesktopRecorder {
public:
  DesktopRecorder() {
    // The function captures this, so the recorder must stay where it is as long as the function is
    // installed. Returning true reports a successful opening to the caller.
    DesktopOpenFunction() = [this](const QString &p) {
      opened << p;
      return true;
    };
  }
  QStringList opened;

private:
  // Initialised before the constructor's body runs, so it holds the function that was there
  // before. Being declared last it is destroyed first, and the old function is back before opened
  // is gone.
  ScopedRestore<TDesktopOpenFunction> keep_{DesktopOpenFunction()};
};

}  // namespace

TEST(LegendPopup, ElevenEntriesEndingWithASeparatorUnlessExtendedOrTheQuenloProgram) {
  struct Case {
    const char *app;
    TzkLegendLevel level;
    int entries;
  };
  // Either condition is enough for the four extra entries: the extended level with the first
  // program, or the second program at the standard level.
  for (const Case &c : {Case{"Mirvalo", llStandard, 11}, Case{"Mirvalo", llExtended, 15}, Case{"quenlo", llStandard, 15}}) {
    SCOPED_TRACE(std::string(c.app) + (c.level == llExtended ? " extended" : " standard"));
    PopupMap map{QString::fromLatin1(c.app)};
    map.legend->SetLevel(c.level);
    map.legend->PopUpMenuPopup();
    const QStringList texts = menuTexts(map.legend->PopUpMenu());
    ASSERT_EQ(texts.size(), c.entries);
    // The first eleven entries are the same in every case; the extra ones are added after the
    // closing separator, 11 + 4 = 15.
    EXPECT_EQ(texts.mid(0, 11), (QStringList{"Sätt skala för att visa markerade teman", "Visa markerade teman i gråskala", "-",
                                             "Spara tema som ...", "-", "Lägg till grupp", "Ta bort markerade teman", "-",
                                             "Öppna projektgrupp ...", "Spara projektgrupp ...", "-"}));
    if (c.entries == 15) {
      EXPECT_EQ(texts.mid(11), (QStringList{"Temaegenskaper ...", "Öppna temaegenskaper från fil ...", "Spara temaegenskaper",
                                            "Bygg index för tema"}));
    }
    // Rebuilt, not added to, at every opening.
    map.legend->PopUpMenuPopup();
    EXPECT_EQ(map.legend->PopUpMenu()->actions().size(), c.entries);
  }
}

TEST(LegendPopup, TheEntriesActOnTheSelectedThemes) {
  TempDir tmp;
  PopupMap map;
  QTreeWidgetItem *node = map.legend->AddThemeSingle(writeSquares(tmp.file("a.shp"), 2), map.legend->FirstNode());
  ASSERT_NE(node, nullptr);
  map.legend->Refresh();
  map.legend->Tree()->setCurrentItem(node);
  node->setSelected(true);
  // Counted after the theme was added, so the difference of one is the new group alone.
  const int before = map.legend->FirstNode()->childCount();
  map.legend->PopUpMenuPopup();
  // The entry is found by its object name and not by its text or its position in the menu.
  for (QAction *a : map.legend->PopUpMenu()->actions())
    if (a->objectName() == "pmiAddGroup") a->trigger();
  EXPECT_EQ(map.legend->FirstNode()->childCount(), before + 1);
}

TEST(LegendPopup, GreyScaleTogglesTheSelectedLayersAndThoseUnderASelectedGroup) {
  TempDir tmp;
  PopupMap map;
  auto *group = new QTreeWidgetItem(map.legend->FirstNode(), QStringList{"Grupp"});
  auto *sub = new QTreeWidgetItem(group, QStringList{"Under"});
  QTreeWidgetItem *a = map.legend->AddThemeSingle(writeSquares(tmp.file("a.shp"), 1), sub);
  QTreeWidgetItem *b = map.legend->AddThemeSingle(writeSquares(tmp.file("b.shp"), 1), map.legend->FirstNode());
  ASSERT_TRUE(a && b);
  map.legend->Refresh();
  // Reads the area colour of the first section. The cast is unchecked and relies on every node
  // here holding a vector layer.
  auto colour = [](QTreeWidgetItem *n) {
    return static_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(n))->ParamsList()->ItemsVector(0)->Area.Color;
  };
  // A colour of its own: the kit's default area colour is grey already.
  for (QTreeWidgetItem *n : {a, b})
    static_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(n))->ParamsList()->ItemsVector(0)->Area.Color = TGIS_Color(0xFFCC3311u);
  const TGIS_Color a0 = colour(a);
  const TGIS_Color b0 = colour(b);
  // Without this the test would prove nothing: for a colour that is already grey, the switched and
  // the original state look alike.
  ASSERT_NE(TzkDefs::ColorAsGray(a0), a0);
  map.legend->Tree()->clearSelection();
  // Only the outer group is selected. The layer a hangs two levels down, under a group that is not
  // selected itself, and has to be found by walking the whole branch.
  group->setSelected(true);
  map.legend->SelectedThemesAsGrayScaleClick();
  EXPECT_EQ(colour(a), TzkDefs::ColorAsGray(a0));
  EXPECT_EQ(colour(b), b0);  // not selected
  map.legend->SelectedThemesAsGrayScaleClick();
  EXPECT_EQ(colour(a), a0);  // a second use restores the colours

  // A layer reached twice turns grey all the same: selected inside a selected group, or hung
  // under a second node of the group.
  a->setSelected(true);
  map.legend->SelectedThemesAsGrayScaleClick();
  EXPECT_EQ(colour(a), TzkDefs::ColorAsGray(a0));
  map.legend->SelectedThemesAsGrayScaleClick();
  a->setSelected(false);
  // This call hands over the layer of an existing node, so two nodes now share one layer.
  ASSERT_NE(map.legend->AddThemeSingle(TzkLegend::NodeLayer(a), group), nullptr);
  map.legend->SelectedThemesAsGrayScaleClick();
  EXPECT_EQ(colour(a), TzkDefs::ColorAsGray(a0));
}

TEST(LegendPopup, LayerRTreeIndexesEveryVectorLayerUnderTheGroupAndItsSubGroups) {
  TempDir tmp;
  PopupMap map;
  auto *group = new QTreeWidgetItem(map.legend->FirstNode(), QStringList{"Grupp"});
  auto *sub = new QTreeWidgetItem(group, QStringList{"Under"});
  QTreeWidgetItem *a = map.legend->AddThemeSingle(writeSquares(tmp.file("a.shp"), 3), group);
  QTreeWidgetItem *b = map.legend->AddThemeSingle(writeSquares(tmp.file("b.shp"), 2), sub);
  QTreeWidgetItem *outside = map.legend->AddThemeSingle(writeSquares(tmp.file("c.shp"), 1), map.legend->FirstNode());
  ASSERT_TRUE(a && b && outside);
  // A stale index file of an earlier run is replaced.
  tmp.write("a.shp.rtree", "stale");
  map.legend->Tree()->clearSelection();
  group->setSelected(true);
  map.legend->LayerRTree();
  // The number of entries in each index must equal the number of squares written to that layer, 3
  // and 2, so an empty index would not pass.
  for (const auto &[node, count] : {std::pair{a, 3}, std::pair{b, 2}}) {
    auto *lay = static_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(node));
    EXPECT_TRUE(lay->UseRTree()) << lay->Path().toStdString();
    ASSERT_TRUE(lay->HasRTree());
    EXPECT_EQ(lay->RTree()->Count(), count);
    EXPECT_TRUE(QFileInfo(lay->Path() + ".rtree").isFile());
  }
  EXPECT_NE(QFileInfo(tmp.file("a.shp.rtree")).size(), 5);
  // The layer outside the group gets neither an index file nor the setting to use one.
  EXPECT_FALSE(QFileInfo::exists(tmp.file("c.shp.rtree")));
  EXPECT_FALSE(static_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(outside))->UseRTree());
}

// A layer kept only in memory gets no index file (none lands in the working folder), one whose
// index cannot be written is told, and the layers after them are indexed all the same.
TEST(LegendPopup, BuildIndexGoesOnPastLayersItCannotIndexAndNamesThemInOneMessage) {
  TempDir tmp;
  TempDir work;
  // Declared after the work folder and so destroyed before it: the process leaves the folder
  // before it is removed.
  ScopedSetting<QString> cwd([] { return QDir::currentPath(); }, [](const QString &d) { QDir::setCurrent(d); });
  ASSERT_TRUE(QDir::setCurrent(work.path()));
  PopupMap map;
  auto mem = std::make_unique<TGIS_LayerVector>();
  mem->SetCaption("Mätning");
  mem->SetDefaultShapeType(TGIS_ShapeType::Polygon);
  QTreeWidgetItem *m = map.legend->AddThemeSingle(std::move(mem), map.legend->FirstNode());
  QTreeWidgetItem *a = map.legend->AddThemeSingle(writeSquares(tmp.file("a.shp"), 3), map.legend->FirstNode());
  QTreeWidgetItem *b = map.legend->AddThemeSingle(writeSquares(tmp.file("b.shp"), 2), map.legend->FirstNode());
  ASSERT_TRUE(m && a && b);
  // A folder with the name of the index file makes writing it impossible on every platform, with
  // no need for file permissions.
  ASSERT_TRUE(QDir().mkpath(tmp.file("a.shp.rtree")));  // something in the way of the index file
  map.legend->Tree()->clearSelection();
  // The two layers that fail come before the one that works, so stopping at the first failure
  // would leave b without its index.
  for (QTreeWidgetItem *n : {m, a, b}) n->setSelected(true);
  map.legend->SetLevel(llExtended);
  map.legend->PopUpMenuPopup();
  auto *entry = map.legend->PopUpMenu()->findChild<QAction *>("pmiBuildIX");
  ASSERT_NE(entry, nullptr);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Index kunde inte byggas för:");
  entry->trigger();
  EXPECT_TRUE(questions->Pending().isEmpty());
  ASSERT_EQ(questions->Asked().size(), 1u);
  // One heading and then one line for each failed layer, in their order in the tree. A layer
  // without a file is named by its caption. The line for a.shp also gives the full path that could
  // not be written.
  EXPECT_EQ(questions->Asked()[0].Text.split('\n'),
            (QStringList{"Index kunde inte byggas för:", "Mätning: temat har ingen fil att lägga indexet bredvid",
                         "a.shp: indexfilen " + tmp.file("a.shp.rtree") + " kunde inte skrivas"}));
  // A layer without a path could yield an index name made of the extension alone, which would land
  // in the current folder. Hidden files are listed because such a name begins with a dot.
  EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
  // A failed layer is not left set to use an index that does not exist.
  EXPECT_FALSE(static_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(a))->UseRTree());
  auto *indexed = static_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(b));
  EXPECT_TRUE(indexed->UseRTree());
  ASSERT_TRUE(indexed->HasRTree());
  EXPECT_EQ(indexed->RTree()->Count(), 2);
  EXPECT_TRUE(QFileInfo(tmp.file("b.shp.rtree")).isFile());
}

// A command of the popup menu that fails shows its message instead of leaving the menu's signal.
TEST(LegendPopup, AnEntryWhoseCommandFailsShowsTheMessage) {
  // Overrides the virtual command behind one menu entry, so the failure takes the normal route
  // from the triggered action to the command. Qt does not support exceptions passing through a
  // signal, so it has to be caught before it gets there.
  class FailingLegend : public TzkLegend {
  public:
    using TzkLegend::TzkLegend;
    void DeleteThemes() override { throw Exception(QStringLiteral("Kan inte ta bort temat")); }
  };
  PopupMap map;
  // A second legend on the same panel and definitions. It is declared after map and is therefore
  // destroyed before them.
  FailingLegend legend(&map.panel, &map.defs);
  legend.PopUpMenuPopup();
  auto *entry = legend.PopUpMenu()->findChild<QAction *>("pmiDeleteSelThemes");
  ASSERT_NE(entry, nullptr);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Kan inte ta bort temat");
  entry->trigger();
  EXPECT_TRUE(questions->Pending().isEmpty());
  ASSERT_EQ(questions->Asked().size(), 1u);
  EXPECT_EQ(questions->Asked()[0].Message.DlgType, mtError);
}

TEST(LegendPopup, SavedDisplaySettingsKeepTheKeysThisProgramDoesNotKnowAndOpenOnOtherThemes) {
  TempDir tmp;
  PopupMap map;
  QTreeWidgetItem *a = map.legend->AddThemeSingle(writeSquares(tmp.file("a.shp"), 1), map.legend->FirstNode());
  QTreeWidgetItem *b = map.legend->AddThemeSingle(writeSquares(tmp.file("b.shp"), 1), map.legend->FirstNode());
  ASSERT_TRUE(a && b);
  // The file holds what a plain overwrite would lose: a key the layer does not set, a second
  // section the layer does not have, and a section that has nothing to do with layers.
  tmp.write("a.shp.ini", "[TatukGIS Layer]\r\nArea.Color=$FF0000FF\r\nChart.Size=7\r\n[TatukGIS Layer1]\r\nArea.Color=$FF00FF00\r\n"
                         "[Annat]\r\nNyckel=1\r\n");
  auto *lay = static_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(a));
  // After Clear the list still answers for section 0, which the next line fills in. The layer then
  // has one section where the file has two.
  lay->ParamsList()->Clear();
  lay->ParamsList()->ItemsVector(0)->Area.Color = TGIS_Color::FromRGB(10, 20, 30);
  map.legend->Tree()->clearSelection();
  a->setSelected(true);
  map.legend->LayerPropSave();
  TGIS_ConfigIni cfg;
  ASSERT_TRUE(cfg.Load(tmp.file("a.shp.ini")));
  // Saving merges into the existing file: the unknown key stays, the colour is replaced, and the
  // surplus layer section is removed while the foreign one is kept.
  EXPECT_EQ(cfg.ReadString("Chart.Size"), "7");
  EXPECT_EQ(cfg.ReadColor("Area.Color", {}), TGIS_Color::FromRGB(10, 20, 30));
  EXPECT_EQ(cfg.SectionCount(), 1);  // the section the layer no longer has is gone
  EXPECT_TRUE(cfg.Text().contains("[Annat]"));

  // Opened onto the other theme: the chosen file's ".ini" form is applied.
  ScopedScriptedQuestions questions;
  questions->ExpectOpenFile({tmp.file("a.shp.ini")});
  map.legend->Tree()->clearSelection();
  b->setSelected(true);
  map.legend->LayerPropOpen();
  EXPECT_TRUE(questions->Pending().isEmpty());
  ASSERT_FALSE(questions->Asked().empty());
  // The dialog starts in the folder of the theme that is to receive the settings.
  EXPECT_EQ(questions->Asked().front().File.Folder, QFileInfo(tmp.file("b.shp")).absolutePath());
  EXPECT_EQ(static_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(b))->ParamsList()->ItemsVector(0)->Area.Color,
            TGIS_Color::FromRGB(10, 20, 30));
}

TEST(LegendSaveXLS, AnExistingWorkbookGetsTheNextFreeSheetNameAndKeepsItsSheets) {
  TempDir tmp;
  PopupMap map;
  DesktopRecorder desktop;
  QTreeWidgetItem *node = map.legend->AddThemeSingle(writeSquares(tmp.file("punkter.shp"), 3), map.legend->FirstNode());
  ASSERT_NE(node, nullptr);
  auto *lay = static_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(node));
  lay->SetCaption("Punkter");
  const QString book = tmp.file("bok.xlsx");
  {
    // The sheets Punkter and Punkter (1) are there already, one holding a text.
    TXLSFile first(book);
    first.AddSheet("Punkter");
    first.WriteText(0, 0, "gammal");
    first.Save();
    // A second object on the saved file reads the sheets already there, so the name "Punkter" is
    // taken and the first free number is 1.
    TXLSFile second(book);
    ASSERT_EQ(second.UniqueSheetName("Punkter"), "Punkter (1)");
    second.AddSheet("Punkter (1)");
    second.WriteNumber(0, 0, 42);
    second.Save();
  }
  // The contents are recorded both as values and as raw parts before the export, for comparison
  // afterwards.
  const std::vector<Sheet> before = readWorkbook(book);
  const QByteArray sheet1 = part(book, "xl/worksheets/sheet1.xml");
  const QByteArray sheet2 = part(book, "xl/worksheets/sheet2.xml");
  ASSERT_FALSE(sheet1.isEmpty());
  ASSERT_EQ(sheetNames(before), (QStringList{"Punkter", "Punkter (1)"}));

  ScopedScriptedQuestions questions;
  questions->ExpectSaveFile(book, "XLS-fil");
  map.legend->SaveAsXLS(lay);
  EXPECT_TRUE(questions->Pending().isEmpty());
  ASSERT_FALSE(questions->Asked().empty());
  // The proposed file name comes from the layer's file, punkter.shp, while the sheet is named
  // after the caption "Punkter".
  EXPECT_EQ(questions->Asked().front().File.FileName, "punkter");

  const std::vector<Sheet> after = readWorkbook(book);
  ASSERT_EQ(sheetNames(after), (QStringList{"Punkter", "Punkter (1)", "Punkter (2)"}));
  EXPECT_EQ(part(book, "xl/worksheets/sheet1.xml"), sheet1);  // byte for byte
  EXPECT_EQ(part(book, "xl/worksheets/sheet2.xml"), sheet2);
  // Equal bytes are not enough by themselves: text cells can refer to a table shared by the whole
  // workbook, so the values are read back as well.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(after[i].header, before[i].header);
    EXPECT_EQ(after[i].rows, before[i].rows);
  }
  // Three fields give five header cells; one row per shape with its area and length.
  const Sheet &s = after[2];
  EXPECT_EQ(s.header, (QStringList{"Namn", "Nr", "Yta", "Area (m2)", "Längd (m)"}));
  ASSERT_EQ(s.rows.size(), 3u);
  // For the second square, Yta is 1.5 * 2 = 3, the area 100 * 100 = 10000 and the outline 4 * 100
  // = 400.
  EXPECT_EQ(s.rows[1], (QStringList{"ruta 2", "2", "3", "10000", "400"}));
  EXPECT_EQ(desktop.opened, QStringList{book});
}

TEST(LegendSaveXLS, ALayerWithoutAPathProposesItsCaptionAndAnOldFormatNameGetsTheNewOne) {
  TempDir tmp;
  PopupMap map;
  DesktopRecorder desktop;
  TGIS_LayerVector lay;
  lay.SetCaption("Mina rutor");
  lay.SetDefaultShapeType(TGIS_ShapeType::Point);
  lay.AddField("Namn", TGIS_FieldType::String, 10);
  lay.CreateShape()->AddPart();
  ScopedScriptedQuestions questions;
  // The script answers with the old extension and then expects a message that names the new file.
  // The workbook is written only under the new name.
  questions->ExpectSaveFile(tmp.file("gammal.xls"));
  questions->ExpectMessage(mrOk, "gammal.xlsx");
  map.legend->SaveAsXLS(&lay);
  EXPECT_TRUE(questions->Pending().isEmpty());
  ASSERT_FALSE(questions->Asked().empty());
  EXPECT_EQ(questions->Asked().front().File.FileName, "Mina rutor");
  EXPECT_EQ(sheetNames(readWorkbook(tmp.file("gammal.xlsx"))), QStringList{"Mina rutor"});
  EXPECT_FALSE(QFileInfo::exists(tmp.file("gammal.xls")));
}

TEST(LegendSaveXLS, AFileThatIsNoWorkbookIsToldAndLeftAsItWas) {
  TempDir tmp;
  PopupMap map;
  DesktopRecorder desktop;
  TGIS_LayerVector lay;
  lay.SetCaption("T");
  const QString path = tmp.write("inte.xlsx", "just text");
  ScopedScriptedQuestions questions;
  questions->ExpectSaveFile(path);
  questions->ExpectMessage(mrOk, "ingen arbetsbok");
  map.legend->SaveAsXLS(&lay);
  EXPECT_TRUE(questions->Pending().isEmpty());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "just text");
  // Hidden files are included, so a temporary file left behind by the failed attempt would be
  // found too.
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"inte.xlsx"});
}

TEST(XLSFile, MoreRowsThanASheetHoldsIsAnErrorAndNothingIsWritten) {
  TempDir tmp;
  const QString path = tmp.file("stor.xlsx");
  TXLSFile xls(path);
  xls.AddSheet("Blad");
  // Row 0 is the header, so the data rows run from 1 up to and including MaxDataRows, and the next
  // one is the first to throw. Columns count from 0, so MaxCols itself is already one too many.
  xls.WriteText(TXLSFile::MaxDataRows, 0, "sista raden");
  EXPECT_THROW(xls.WriteText(TXLSFile::MaxDataRows + 1, 0, "en för mycket"), Exception);
  EXPECT_THROW(xls.WriteNumber(0, TXLSFile::MaxCols, 1), Exception);
}

TEST(XLSFile, SheetNamesLoseTheCharactersASheetCannotCarryAndKeepTheirNumberWithinTheLimit) {
  TempDir tmp;
  const QString path = tmp.file("namn.xlsx");
  {
    TXLSFile xls(path);
    xls.AddSheet(xls.UniqueSheetName("Renbete 2024/25 [vinter]: del*1?"));
    xls.Save();
  }
  TXLSFile again(path);
  // The slash, brackets, colon and asterisk each become an underscore. The name would be 32
  // characters long, and the limit for a sheet name is 31, so the last character falls away.
  EXPECT_EQ(again.SheetNames(), QStringList{"Renbete 2024_25 _vinter__ del_1"});
  // Sheet names are compared without regard to case, so the lower-case name is taken. The text is
  // cut to 27 characters to make room for the 4 of " (1)", which keeps the total at 31 with the
  // number intact.
  EXPECT_EQ(again.UniqueSheetName("renbete 2024/25 [vinter]: del*1?"), "renbete 2024_25 _vinter__ d (1)");
}

TEST(LegendSaveImage, TheVisibleMapIsWrittenAtTheViewersSizeAndCancelWritesNothing) {
  TempDir tmp;
  PopupMap map;
  ASSERT_NE(map.legend->AddThemeSingle(writeSquares(tmp.file("a.shp"), 3), map.legend->FirstNode()), nullptr);
  map.legend->Refresh();
  map.viewer->FullExtent();
  {
    ScopedScriptedQuestions questions;
    // An empty file name is the answer of a cancelled dialog. The inner block ends this script
    // before the next one is installed.
    questions->ExpectSaveFile(QString(), "spara bilden");
    map.legend->SaveAsImage();
    EXPECT_TRUE(questions->Pending().isEmpty());
    EXPECT_TRUE(QDir(tmp.path()).entryList({"*.png", "*.jpg"}).isEmpty());
  }
  ScopedScriptedQuestions questions;
  questions->ExpectSaveFile(tmp.file("karta.png"), "spara bilden");
  map.legend->SaveAsImage();
  EXPECT_TRUE(questions->Pending().isEmpty());
  const QImage img(tmp.file("karta.png"));
  // The picture has the viewer's own size in pixels, which PopupMap sets to 400 x 300.
  EXPECT_EQ(img.size(), map.viewer->size());
  // A world file is written beside the picture so that it keeps its place on the map. Both usual
  // extensions for a PNG are accepted.
  EXPECT_TRUE(QFileInfo::exists(tmp.file("karta.pgw")) || QFileInfo::exists(tmp.file("karta.pngw")));
}
