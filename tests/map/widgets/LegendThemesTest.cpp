// Adding themes from folders and zip archives: which files are taken, the folder groups, the
// season split of a plan export, and archives that would write outside their unpack folder.
#include "core/zkSplash.h"
#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "HttpFixture.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "map/widgets/zkLegend.h"
#include "MapTestSupport.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>
#include <utime.h>
#include <zip.h>

using mirvalo::test::addSquare;
using mirvalo::test::HttpFixture;
using mirvalo::test::ScopedRestore;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;
using mirvalo::test::child;
using mirvalo::test::texts;

namespace {

// A polygon grazing-land file with one square per season name, each of the sameby given (no
// "SamebyId" field when none is).
void writeBetesland(const QString &path, const QStringList &seasons, const QStringList &samebyIds = {}) {
  // Each name in seasons gives one square with sides of 1000, the next one 2000 further east, so
  // they never touch. The ids are dealt out in turn: with RG and GA, the first square gets RG and
  // the second GA.
  TGIS_LayerSHP shp;
  shp.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  shp.SetCSByEPSG(3006);
  shp.AddField(QStringLiteral("Typ_Orsak"), TGIS_FieldType::Number, 4);
  shp.AddField(QStringLiteral("ArsTid"), TGIS_FieldType::String, 20);
  if (!samebyIds.isEmpty()) shp.AddField(QStringLiteral("SamebyId"), TGIS_FieldType::String, 4);
  double x = 400000;
  for (int i = 0; i < seasons.size(); ++i) {
    TGIS_Shape *a = shp.CreateShape();
    addSquare(*a, x, 7000000, 1000);
    a->SetField(QStringLiteral("ArsTid"), seasons[i]);
    if (!samebyIds.isEmpty()) a->SetField(QStringLiteral("SamebyId"), samebyIds[i % samebyIds.size()]);
    x += 2000;
  }
  // The themes are later read back from disk, so everything has to be written before the layer
  // goes out of scope.
  shp.SaveAll();
}

// The samebyar's polygon source with one sameby far from the plan's squares.
QString writeSameByPolygon(const QString &folder, int intId) {
  // The polygon is 50000 wide and starts 200000 east and 200000 north of the plan's first square.
  // A test can therefore tell from the visible extent which of the two the map was zoomed to.
  QDir().mkpath(folder);
  TGIS_LayerSHP poly;
  poly.Build(folder + QStringLiteral("/sameby.shp"), GisNoWorld(), TGIS_ShapeType::Polygon);
  poly.SetCSByEPSG(3006);
  poly.AddField(QStringLiteral("Sameby_Id"), TGIS_FieldType::Number, 6);
  TGIS_Shape *a = poly.CreateShape();
  addSquare(*a, 600000, 7200000, 50000);
  a->SetField(QStringLiteral("Sameby_Id"), intId);
  poly.SaveAll();
  return folder;
}

// Writes the smallest theme that can be opened, one point with an empty "Namn". Unlike the polygon
// helpers, it sets no coordinate system.
void writePoints(const QString &path) {
  TGIS_LayerSHP shp;
  shp.Build(path, GisNoWorld(), TGIS_ShapeType::Point);
  shp.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
  TGIS_Shape *p = shp.CreateShape();
  p->AddPart();
  p->AddPoint(TGIS_Point{400000, 7000000});
  shp.SaveAll();
}

void writeText(const QString &path, const char *text) {
  QFile f(path);
  // An ASSERT only leaves this helper, and the calling test runs on. The file is closed when f
  // goes out of scope.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

class LegendThemesTest : public ::testing::Test {
protected:
  void SetUp() override {
    {
      // The data folder has to point into the temporary folder before the map and its definitions
      // are built. The folder itself is not made here; tests that need files in it create it.
      TRegistry reg(TRegistryHive::CurrentUser);
      ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true));
      reg.WriteString(QStringLiteral("DataRoot"), tmp_.file(QStringLiteral("data")));
    }
    map_ = std::make_unique<mirvalo::test::LegendMap>();
    defs_ = map_->Defs.get();
    viewer_ = map_->Viewer;
    legend_ = map_->Legend;
  }
  // The map goes first, while the hooks it runs with and the files its layers have opened still
  // exist.
  void TearDown() override { map_.reset(); }

  TempDir tmp_;
  TGIS_ViewerWnd *viewer_ = nullptr;
  mirvalo::test::MapHooks hooks_;
  std::unique_ptr<mirvalo::test::LegendMap> map_;
  TzkRBPDefs *defs_ = nullptr;
  TzkLegend *legend_ = nullptr;
};

} // namespace

namespace {
// The samebyar list the plan legend finds, from its own border source; given before the
// definitions object first reads its list.
class ScopedSameByar {
public:
  explicit ScopedSameByar(const QString &folder) : byar_(folder) {
    // byar_ is a member, so the shared pointer gets a deleter that does nothing. The usual one
    // would delete an object that was never allocated on its own.
    zkRBPDefs->SetSameByar(std::shared_ptr<TzkSameByar>(&byar_, [](TzkSameByar *) {}));
  }
  TzkSameByar &byar() { return byar_; }

private:
  TzkSameByar byar_;
};
}  // namespace

TEST_F(LegendThemesTest, AFolderOfMixedFilesWithThePlanSplitPerSeason) {
  // The border source of one sameby, and the overview map an empty map gets.
  const QString sources = tmp_.file(QStringLiteral("LstGIS"));
  // An object without a border source still knows the samebyar, so it can supply the number that
  // the source file below must carry.
  ASSERT_NE(TzkSameByar(QString{}).Find("RG"), nullptr);
  const int rgId = TzkSameByar(QString{}).Find("RG")->IntId();
  // The file lies in a subfolder of the folder handed over, so the search for the border has to go
  // downwards.
  writeSameByPolygon(sources + QStringLiteral("/sub"), rgId);
  ScopedSameByar byar(sources);
  const TzkSameBy *rg = byar.byar().Find("RG");
  ASSERT_NE(rg, nullptr);
  QDir().mkpath(tmp_.file(QStringLiteral("data/kartdata/Bakgrund")));
  QImage sweden(8, 8, QImage::Format_RGB32);
  sweden.fill(Qt::white);
  ASSERT_TRUE(sweden.save(tmp_.file(QStringLiteral("data/kartdata/Bakgrund/Sverige SR99.jpg"))));

  const QString dir = tmp_.file(QStringLiteral("Export"));
  QDir().mkpath(dir + QStringLiteral("/Punkter"));
  QDir().mkpath(dir + QStringLiteral("/Tom"));
  // Five files with the name beginnings of a plan export, each with two squares for Vinter and one
  // for Förvinter, all of the same sameby.
  for (const char *t : {"nyckel", "karn", "bete", "atgard", "lagutn"})
    writeBetesland(dir + QStringLiteral("/%1_gabna.shp").arg(QLatin1String(t)), {"Vinter", "Förvinter", "Vinter"}, {"RG"});
  writePoints(dir + QStringLiteral("/Punkter/punkter.shp"));
  writeText(dir + QStringLiteral("/notes.odt"), "not a theme");
  // The name promises a shapefile but the content is none. Such a file is left out and must not
  // stop the rest of the folder.
  writeText(dir + QStringLiteral("/broken.shp"), "garbage");

  QTreeWidgetItem *N = legend_->AddThemesDirectory(dir, nullptr, true);
  ASSERT_NE(N, nullptr);
  EXPECT_FALSE(defs_->SplashForm()->isVisible()) << "the progress window is hidden again";
  EXPECT_EQ(N->parent(), legend_->FirstNode());
  EXPECT_EQ(N->text(0), QStringLiteral("Export"));
  EXPECT_EQ(texts(legend_->FirstNode()), (QStringList{"Export", "Sverigekarta"}));
  // The empty folder, the document and the broken file give nothing.
  const QString borderText = QStringLiteral("%1 (RG)").arg(rg->Namn());
  // The groups made from the plan come after the ordinary subfolder, and the border is last.
  EXPECT_EQ(texts(N), (QStringList{"Punkter", "Hela året", "Per årstid", borderText}));
  QTreeWidgetItem *border = child(N, borderText);
  ASSERT_NE(TzkLegend::NodeLayer(border), nullptr);
  EXPECT_TRUE(TzkLegend::NodeLayer(border)->Active());
  // The border is the current node in the tree and also what the map zooms to.
  EXPECT_EQ(legend_->Tree()->currentItem(), border);
  // The map shows the sameby's border, not the plan's squares far south-west of it.
  const TGIS_Extent seen = viewer_->VisibleExtent();
  // The border runs from x 600000 to 650000 and the limits leave 10000 on each side. The plan
  // starts at x 400000, so a view that took it in would fail the first check.
  EXPECT_GT(seen.XMin, 590000);
  EXPECT_LT(seen.XMax, 660000);
  EXPECT_TRUE(GisIsPointInsideExtent(TGIS_Point{625000, 7225000}, seen));
  EXPECT_EQ(texts(child(N, "Punkter")), QStringList{"punkter.shp"});

  QTreeWidgetItem *whole = child(N, "Hela året");
  // The order is that of the kinds of land and not the alphabet, which would put "atgard" first.
  EXPECT_EQ(texts(whole), (QStringList{"nyckel_gabna.shp", "karn_gabna.shp", "bete_gabna.shp", "atgard_gabna.shp",
                                       "lagutn_gabna.shp"}));
  ASSERT_NE(whole, nullptr);
  for (int i = 0; i < whole->childCount(); ++i) {
    ASSERT_NE(TzkLegend::NodeLayer(whole->child(i)), nullptr) << i;
    // The whole-year themes start switched off, as the season group shows the same areas.
    EXPECT_FALSE(TzkLegend::NodeLayer(whole->child(i))->Active());
  }

  QTreeWidgetItem *perSeason = child(N, "Per årstid");
  ASSERT_EQ(texts(perSeason), (QStringList{"Förvinter", "Vinter"}));
  QTreeWidgetItem *winter = child(perSeason, "Vinter");
  QTreeWidgetItem *autumn = child(perSeason, "Förvinter");
  // Three of the five files are split by season. "atgard" and "lagutn" appear only under the whole
  // year.
  EXPECT_EQ(texts(winter), (QStringList{"Nyckel", "Kärn", "Bete"}));
  // Vinter is the season shown from the start: its group is open and its layers are active, while
  // the other season is closed and off.
  EXPECT_TRUE(winter->isExpanded());
  EXPECT_FALSE(autumn->isExpanded());
  for (int i = 0; i < 3; ++i) {
    auto *w = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(winter->child(i)));
    auto *a = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(autumn->child(i)));
    ASSERT_TRUE(w && a);
    EXPECT_TRUE(w->Active());
    EXPECT_FALSE(a->Active());
    // Both layers come from the same kind of file, with three squares in each. The counts of 2 and
    // 1 show that the split loses no area of either season.
    int wn = 0, an = 0;
    for (TGIS_Shape *s : w->Loop()) wn += s->GetFieldAsString(QStringLiteral("ArsTid")) == QStringLiteral("Vinter");
    for (TGIS_Shape *s : a->Loop()) an += s->GetFieldAsString(QStringLiteral("ArsTid")) == QStringLiteral("Förvinter");
    EXPECT_EQ(wn, 2);
    EXPECT_EQ(an, 1);
  }
}

TEST_F(LegendThemesTest, APlanExportOfTwoSamebyarGetsNoBorder) {
  const QString dir = tmp_.file(QStringLiteral("Export"));
  QDir().mkpath(dir);
  // With two ids for two squares, each file holds one area for RG and one for GA. The export then
  // belongs to no single sameby, so no border is added.
  for (const char *t : {"nyckel", "karn", "bete", "atgard", "lagutn"})
    writeBetesland(dir + QStringLiteral("/%1_x.shp").arg(QLatin1String(t)), {"Vinter", "Vinter"}, {"RG", "GA"});
  QTreeWidgetItem *N = legend_->AddThemesDirectory(dir, nullptr, false);
  ASSERT_NE(N, nullptr);
  EXPECT_EQ(texts(N), (QStringList{"Hela året", "Per årstid"}));
  EXPECT_EQ(texts(legend_->FirstNode()), QStringList{"Export"}) << "no overview map without its file";
}

TEST_F(LegendThemesTest, AFolderWithoutThemesGivesNoNode) {
  const QString dir = tmp_.file(QStringLiteral("Tom"));
  QDir().mkpath(dir + QStringLiteral("/under"));
  // The only content is an empty subfolder, which counts for nothing. The group for the folder
  // must not be left behind in the tree either.
  EXPECT_EQ(legend_->AddThemesDirectory(dir, nullptr, false), nullptr);
  ASSERT_NE(legend_->FirstNode(), nullptr);
  EXPECT_EQ(legend_->FirstNode()->childCount(), 0);
}

TEST_F(LegendThemesTest, AZipWithAClimbingEntryIsRefusedAndWritesNothing) {
  const QString zipFile = tmp_.file(QStringLiteral("in/tema.zip"));
  QDir().mkpath(tmp_.file(QStringLiteral("in")));
  int error = 0;
  zip_t *za = zip_open(QFile::encodeName(zipFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(za, nullptr);
  // zip_source_buffer does not copy the data, and libzip reads it first in zip_close. The array
  // must therefore live until then.
  static const char data[] = "x";
  // From in/tema.zkUnZip, two steps up lead to the temporary folder itself, which is where the
  // check below looks for the escaped file.
  for (const char *name : {"ok.txt", "../../escaped.txt"})
    ASSERT_GE(zip_file_add(za, name, zip_source_buffer(za, data, 1, 0), ZIP_FL_ENC_UTF_8), 0);
  ASSERT_EQ(zip_close(za), 0);

  EXPECT_THROW(legend_->AddThemeFromZip(zipFile, legend_->FirstNode()), Exception);
  EXPECT_FALSE(QFile::exists(tmp_.file(QStringLiteral("escaped.txt"))));
  // The harmless entry comes first in the archive and is not written either, so the names are all
  // checked before any file is unpacked.
  EXPECT_FALSE(QFile::exists(tmp_.file(QStringLiteral("in/tema.zkUnZip/ok.txt"))));
  // So is a file in the way of the folder to unpack into.
  tmp_.write(QStringLiteral("in/hinder.zkUnZip"), "x");
  try {
    // No hinder.zip exists, and yet the message is about the folder: the folder is made before the
    // archive is opened.
    legend_->AddThemeFromZip(tmp_.file(QStringLiteral("in/hinder.zip")), legend_->FirstNode());
    ADD_FAILURE() << "unpacked into a file";
  } catch (const Exception &e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Kunde inte skapa mappen att packa upp i: ") +
                               QDir::toNativeSeparators(tmp_.file(QStringLiteral("in/hinder.zkUnZip"))));
  }

  // A list reports it and goes on.
  ScopedScriptedQuestions questions;
  // The single call throws, but the list turns the same error into a message that names the file,
  // so that one bad archive does not stop the others.
  questions->ExpectMessage(mrOk, QStringLiteral("tema.zip"));
  legend_->AddThemesFromList({zipFile}, nullptr);
  EXPECT_EQ(questions->PendingCount(), 0);
  ASSERT_NE(legend_->FirstNode(), nullptr);
  EXPECT_EQ(legend_->FirstNode()->childCount(), 0);
}

TEST_F(LegendThemesTest, AZipIsUnpackedIntoAFolderBesideItThatStaysAndItsThemesAreAdded) {
  const QString src = tmp_.file(QStringLiteral("src"));
  QDir().mkpath(src);
  writePoints(src + QStringLiteral("/punkter.shp"));
  const QString zipFile = tmp_.file(QStringLiteral("in/tema.zip"));
  QDir().mkpath(tmp_.file(QStringLiteral("in")));
  int error = 0;
  zip_t *za = zip_open(QFile::encodeName(zipFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(za, nullptr);
  // A shapefile consists of several files with the same base name, so the whole folder is packed.
  // zip_source_file reads them in zip_close, and they must stay in place until then.
  for (const QFileInfo &fi : QDir(src).entryInfoList(QDir::Files))
    ASSERT_GE(zip_file_add(za, QFile::encodeName(fi.fileName()).constData(),
                           zip_source_file(za, QFile::encodeName(fi.filePath()).constData(), 0, -1), ZIP_FL_ENC_UTF_8),
              0);
  ASSERT_EQ(zip_close(za), 0);

  // The second round meets the folder that the first one left. Unpacking over it is allowed, and
  // each round adds a group of its own.
  for (int time = 0; time < 2; ++time) {
    legend_->AddThemeFromZip(zipFile, legend_->FirstNode());
    EXPECT_TRUE(QFileInfo(tmp_.file(QStringLiteral("in/tema.zkUnZip/punkter.shp"))).isFile());
  }
  ASSERT_NE(legend_->FirstNode(), nullptr);
  // The group is named after the folder unpacked into, not after the archive.
  EXPECT_EQ(texts(legend_->FirstNode()), (QStringList{"tema.zkUnZip", "tema.zkUnZip"}));
  EXPECT_EQ(texts(legend_->FirstNode()->child(0)), QStringList{"punkter.shp"});
}

TEST_F(LegendThemesTest, AQgisProjectIsRefusedAndOursOpensAsAGroup) {
  // A project of another program is never opened outside the tree.
  const QString qgs = tmp_.file(QStringLiteral("karta.qgs"));
  writeText(qgs, "<qgis/>");
  {
    ScopedScriptedQuestions questions;
    // A fragment of the text is enough for the script. The full wording is compared afterwards
    // through Asked().
    questions->ExpectMessage(mrOk, QStringLiteral("QGIS"));
    EXPECT_EQ(legend_->AddThemesFromList({qgs}, nullptr), 0);
    EXPECT_EQ(questions->PendingCount(), 0);
    ASSERT_EQ(questions->Asked().size(), 1u);
    EXPECT_EQ(questions->Asked()[0].Text, QStringLiteral("Kunde ej öppna (%1): QGIS-projekt kan inte läggas till som tema").arg(qgs));
    ASSERT_NE(legend_->FirstNode(), nullptr);
    EXPECT_EQ(legend_->FirstNode()->childCount(), 0);
  }
  // One of ours adds its items under the first node; one that cannot be read is told.
  {
    TRegistry reg(TRegistryHive::CurrentUser);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo\\Settings"), true));
    // The folder for the program's own files is moved into the temporary folder before a project
    // is opened.
    reg.WriteString(QStringLiteral("MyAppFiles"), tmp_.file(QStringLiteral("own")));
  }
  const QString mvp = tmp_.file(QStringLiteral("karta.mvp"));
  // An item with a name and no layer number becomes a group. The result counts the files added, so
  // this one gives 1.
  writeText(mvp, "<Document>\r\n<Item>\r\n<Name>Grupp</Name>\r\n</Item>\r\n</Document>\r\n");
  EXPECT_EQ(legend_->AddThemesFromList({mvp}, nullptr), 1);
  EXPECT_EQ(texts(legend_->FirstNode()), QStringList{"Grupp"});
  const QString broken = tmp_.file(QStringLiteral("trasig.mvp"));
  writeText(broken, "<Document>\r\n<Item>\r\n<Name>X</Name>\r\n<ViewerIndex>x</ViewerIndex>\r\n</Item>\r\n</Document>\r\n");
  // The item that cannot be read is told; the file's other items still come.
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("X: lagrets nummer \"x\""));
  // The file counts as added even though its only item was reported as unreadable.
  EXPECT_EQ(legend_->AddThemesFromList({broken}, nullptr), 1);
  EXPECT_EQ(questions->PendingCount(), 0);
}

TEST_F(LegendThemesTest, DroppedPathsThatAreNoLocalFilesAreToldAndNothingIsFetched) {
  // The addresses point to a server that is really running and records its requests, so a read
  // that slipped through would be seen.
  HttpFixture server;
  const QString at = QString::fromLatin1(QUrl::toPercentEncoding(server.BaseUrl()));
  // GDAL reads over the network through such prefixes. The list has both ways of writing the curl
  // prefix, one with a doubled slash and capitals, one nested in a zip prefix, a plain web address
  // and a WFS source.
  const QStringList paths = {
      QStringLiteral("/vsicurl?url=") + at + QStringLiteral("%2Fx.shp"),
      QStringLiteral("/vsicurl/") + server.BaseUrl() + QStringLiteral("/x.kml"),
      QStringLiteral("//VSICURL?url=") + at + QStringLiteral("%2Fx.gpx"),
      QStringLiteral("/vsizip//vsicurl/") + server.BaseUrl() + QStringLiteral("/a.zip"),
      server.BaseUrl() + QStringLiteral("/x.shp"),
      QStringLiteral("WFS:") + server.BaseUrl() + QStringLiteral("/wfs"),
  };
  ScopedScriptedQuestions questions;
  // One message is due for each path, so the list must go on after every refusal.
  for (int i = 0; i < int(paths.size()); ++i) questions->ExpectMessage(mrOk, TzkLegend::TxtNotALocalFile());
  EXPECT_EQ(legend_->AddThemesFromList(paths, nullptr), 0);
  EXPECT_EQ(questions->PendingCount(), 0);
  // The add-theme dialog's single files and folders are refused alike.
  for (const QString &p : paths) {
    EXPECT_THROW(legend_->AddThemeSingle(p, legend_->FirstNode()), Exception) << p.toStdString();
    EXPECT_THROW(legend_->AddThemesDirectory(p, legend_->FirstNode(), false), Exception) << p.toStdString();
  }
  EXPECT_EQ(legend_->FirstNode()->childCount(), 0);
  // The refusal has to come from the path alone, before anything tries to open it.
  EXPECT_EQ(server.Requests().size(), 0);
}

TEST_F(LegendThemesTest, TheDialogAddsChosenFilesRefusesWhatItCannotTakeAndRemembersThePath) {
  const QString shp = tmp_.file(QStringLiteral("teman/punkter.shp"));
  QDir().mkpath(tmp_.file(QStringLiteral("teman")));
  writePoints(shp);
  const QString qgs = tmp_.file(QStringLiteral("teman/karta.qgs"));
  writeText(qgs, "<qgis/>");

  ScopedScriptedQuestions questions;
  const QString dbf = tmp_.file(QStringLiteral("teman/bilder.dbf"));  // a catalogue that cannot be read adds nothing
  writeText(dbf, "");
  // The dialog returns three files at once: one that can be added, one that is refused with a
  // message and one that adds nothing without a word.
  questions->ExpectOpenFile({shp, qgs, dbf});
  questions->ExpectMessage(mrOk, QStringLiteral("karta.qgs"));
  // Answers are used in order, so this one belongs to the second call of AddTheme further down.
  questions->ExpectOpenFile({});  // cancelled
  legend_->AddTheme(false, false);
  EXPECT_EQ(texts(legend_->FirstNode()), QStringList{"punkter.shp"});
  ASSERT_FALSE(questions->Asked().empty());
  EXPECT_TRUE(questions->Asked().front().File.MultiSelect);
  EXPECT_TRUE(questions->Asked().front().File.Filter.contains(QStringLiteral("*.shp;*.mdb;*.zip")));

  legend_->AddTheme(false, false);
  // The second dialog starts in the folder of the files chosen in the first, and cancelling it
  // leaves the tree with its one theme.
  EXPECT_EQ(questions->Asked().back().File.Folder, tmp_.file(QStringLiteral("teman")));
  ASSERT_NE(legend_->FirstNode(), nullptr);
  EXPECT_EQ(legend_->FirstNode()->childCount(), 1);
  EXPECT_EQ(questions->PendingCount(), 0);
}

TEST_F(LegendThemesTest, TheDialogTellsAFileThatCannotBeOpenedAndStillAddsTheOthersToTheMap) {
  QDir().mkpath(tmp_.file(QStringLiteral("teman")));
  const QString first = tmp_.file(QStringLiteral("teman/forsta.shp"));
  const QString broken = tmp_.file(QStringLiteral("teman/trasig.shp"));
  const QString last = tmp_.file(QStringLiteral("teman/sista.shp"));
  writePoints(first);
  writeText(broken, "no shapefile");
  writePoints(last);
  ScopedScriptedQuestions questions;
  // The unreadable file lies between two good ones, so both what was added before it and what
  // comes after it are checked.
  questions->ExpectOpenFile({first, broken, last});
  questions->ExpectMessage(mrOk, QStringLiteral("Kunde ej öppna (") + broken);
  EXPECT_NO_THROW(legend_->AddTheme(false, false));
  EXPECT_EQ(questions->PendingCount(), 0);
  ASSERT_EQ(texts(legend_->FirstNode()), (QStringList{"forsta.shp", "sista.shp"}));
  // A node alone is not enough. The layers must also have reached the viewer, which needs the
  // refresh to run despite the failed file.
  for (int i = 0; i < 2; ++i) EXPECT_GE(viewer_->IndexOf(TzkLegend::NodeLayer(legend_->FirstNode()->child(i))), 0);
}

TEST_F(LegendThemesTest, CancellingTheFolderQuestionChangesNothing) {
  ScopedScriptedQuestions questions;
  // An empty answer stands for a cancelled dialog.
  questions->ExpectFolder(QString());
  EXPECT_EQ(legend_->AddThemesDirectory(QString(), nullptr, false), nullptr);
  // ValueGet gives back the default "none", which shows that no folder was remembered.
  EXPECT_EQ(defs_->ValueGet(defs_->KeyAppMainForm(), QStringLiteral("AddThemesFromDir"), QStringLiteral("none")),
            QStringLiteral("none"));
  ASSERT_NE(legend_->FirstNode(), nullptr);
  EXPECT_EQ(legend_->FirstNode()->childCount(), 0);
}

TEST_F(LegendThemesTest, APlanExportInASubFolderKeepsItsLookAndSelection) {
  // An archive or a drop often holds the export one folder down; the split must look the same there.
  const QString sources = tmp_.file(QStringLiteral("LstGIS"));
  ASSERT_NE(TzkSameByar(QString{}).Find("RG"), nullptr);
  const int rgId = TzkSameByar(QString{}).Find("RG")->IntId();
  writeSameByPolygon(sources + QStringLiteral("/sub"), rgId);
  ScopedSameByar byar(sources);
  const QString dir = tmp_.file(QStringLiteral("Leverans"));
  QDir().mkpath(dir + QStringLiteral("/Export"));
  for (const char *t : {"nyckel", "karn", "bete", "atgard", "lagutn"})
    writeBetesland(dir + QStringLiteral("/Export/%1_x.shp").arg(QLatin1String(t)), {"Vinter", "Förvinter"}, {"RG"});

  QTreeWidgetItem *outer = legend_->AddThemesDirectory(dir, nullptr, false);
  ASSERT_NE(outer, nullptr);
  QTreeWidgetItem *N = child(outer, "Export");
  ASSERT_NE(N, nullptr);
  // The outer folder is processed after the inner one. It must not fold the groups that the split
  // has opened.
  EXPECT_TRUE(N->isExpanded());
  QTreeWidgetItem *perSeason = child(N, "Per årstid");
  ASSERT_NE(perSeason, nullptr);
  EXPECT_TRUE(perSeason->isExpanded());
  ASSERT_NE(child(perSeason, "Vinter"), nullptr);
  EXPECT_TRUE(child(perSeason, "Vinter")->isExpanded());
  ASSERT_NE(child(perSeason, "Förvinter"), nullptr);
  EXPECT_FALSE(child(perSeason, "Förvinter")->isExpanded());
  ASSERT_NE(child(N, "Hela året"), nullptr);
  EXPECT_FALSE(child(N, "Hela året")->isExpanded());
  // The border comes last in the export's group, so its text is not needed to find it.
  QTreeWidgetItem *border = N->child(N->childCount() - 1);
  EXPECT_EQ(legend_->Tree()->currentItem(), border);
  EXPECT_TRUE(border->isSelected());
}

TEST_F(LegendThemesTest, TheSwedenMapIsFoundWhateverTheCaseOfTheDataFolders) {
  // Installations spell the folder "KartData"; the overview map must be found there too.
  QDir().mkpath(tmp_.file(QStringLiteral("data/KartData/Bakgrund")));
  QImage sweden(8, 8, QImage::Format_RGB32);
  sweden.fill(Qt::white);
  ASSERT_TRUE(sweden.save(tmp_.file(QStringLiteral("data/KartData/Bakgrund/Sverige SR99.jpg"))));
  viewer_->SetCSByEPSG(3006);
  QTreeWidgetItem *node = legend_->AddSverige(false);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(0), QStringLiteral("Sverigekarta"));
  ASSERT_NE(TzkLegend::NodeLayer(node), nullptr);
  EXPECT_TRUE(TzkLegend::NodeLayer(node)->Active());
  // A second call finds the map shown already.
  EXPECT_EQ(legend_->AddSverige(false), node);
  EXPECT_EQ(texts(legend_->FirstNode()).count(QStringLiteral("Sverigekarta")), 1);
}

TEST_F(LegendThemesTest, AZipWhoseUnpackFolderCannotBeMadeIsReported) {
  const QString zipFile = tmp_.file(QStringLiteral("tema.zip"));
  int error = 0;
  zip_t *za = zip_open(QFile::encodeName(zipFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(za, nullptr);
  static const char data[] = "x";
  ASSERT_GE(zip_file_add(za, "ok.txt", zip_source_buffer(za, data, 1, 0), ZIP_FL_ENC_UTF_8), 0);
  ASSERT_EQ(zip_close(za), 0);
  // A file already has the name of the unpack folder, so mkdir cannot succeed. Through the list
  // this is a message and a result of 0, not an exception.
  writeText(tmp_.file(QStringLiteral("tema.zkUnZip")), "a file where the folder should be");

  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("tema.zkUnZip"));
  EXPECT_EQ(legend_->AddThemesFromList({zipFile}, nullptr), 0);
  EXPECT_EQ(questions->PendingCount(), 0);
}

namespace {
// One square for Vinter, with the season field spelled "Arstid" and not "ArsTid" as in the plan
// files. The filter checked at the end uses this spelling.
void writeSeasonAreas(const QString &path) {
  TGIS_LayerSHP shp;
  shp.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  shp.SetCSByEPSG(3006);
  shp.AddField(QStringLiteral("Arstid"), TGIS_FieldType::String, 20);
  TGIS_Shape *a = shp.CreateShape();
  addSquare(*a, 600000, 7200000, 1000);
  a->SetField(QStringLiteral("Arstid"), QStringLiteral("Vinter"));
  shp.SaveAll();
}
}  // namespace

TEST_F(LegendThemesTest, TheGrazingLandDivisionComesFromTheNewestFolderOnceWithKindsAndSeasons) {
  const QString root = tmp_.file(QStringLiteral("data/Beteslandsindelning"));
  for (const char *folder : {"SameByar.2019", "SameByar.2020"}) QDir().mkpath(root + '/' + folder);
  const QString dir = root + QStringLiteral("/SameByar.2020/");
  // "Betestrakt_karn" is a core area: the first rule that matches decides.
  for (const char *file : {"Nyckelomr.shp", "Betestrakt_karn.shp", "Betestrakter.shp", "Lagutnyttjat.shp"})
    writeSeasonAreas(dir + file);
  // This kind of area exists only in the older folder, so it would appear among the kinds if that
  // folder were read too.
  writeSeasonAreas(root + QStringLiteral("/SameByar.2019/Atgardsomr.shp"));
  // The older folder is older by its time, not by its name.
  const utimbuf old{1546300800, 1546300800};
  // The time is set last, because writing a file into the folder changes the folder's own
  // modification time.
  ASSERT_EQ(::utime(QFile::encodeName(root + QStringLiteral("/SameByar.2019")).constData(), &old), 0);

  legend_->AddBetesLandsIndelning(false);
  // The second call must find the group from the first and add nothing, so the first node still
  // has one child.
  legend_->AddBetesLandsIndelning(false);
  QTreeWidgetItem *first = legend_->FirstNode();
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(first->childCount(), 1);
  QTreeWidgetItem *group = first->child(0);
  EXPECT_EQ(group->text(0), QStringLiteral("Beteslandsindelningar (SameByar.2020)"));
  ASSERT_EQ(texts(group), (QStringList{"Beteslandstyper", "Årstider"}));
  // "Betestrakt_karn.shp" fits two rules and lands under Kärnområde, which leaves Betestrakt to
  // "Betestrakter.shp". The order follows the kinds and not the file names.
  EXPECT_EQ(texts(group->child(0)), (QStringList{"Nyckelområde", "Kärnområde", "Betestrakt", "Lågutnyttjat område"}));
  QTreeWidgetItem *seasons = group->child(1);
  // The seasons come from a fixed set and not from the data, as the files hold nothing but Vinter.
  EXPECT_EQ(seasons->childCount(), 8);
  QTreeWidgetItem *season = seasons->child(0);
  // Low-use land is not divided by season, so a season has three themes where the group of kinds
  // has four.
  ASSERT_EQ(texts(season), (QStringList{"Nyckelområde", "Kärnområde", "Betestrakt"}));
  auto *v = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(season->child(0)));
  ASSERT_NE(v, nullptr);
  // A season's theme is the whole file with a filter on the season field, and the group's text is
  // the value filtered on.
  EXPECT_EQ(v->Scope(), QStringLiteral("(Arstid = '%1')").arg(season->text(0)));
  EXPECT_FALSE(v->Active());
}
