// Adding themes from folders and zip archives: which files are taken, the folder groups, the
// season split of a plan export, and archives that would write outside their unpack folder.
#include "GisLayerSHP.h"
#include "GisShape.h"
#include "TestSupport.h"
#include "zkDefs.h"
#include "zkLegend.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <zip.h>

using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

class TestDefs : public TzkDefs {
public:
  TestDefs() : TzkDefs(nullptr, QStringLiteral("Mirvalo"), nullptr) {}
  QString ExeFileName() const override { return QStringLiteral("Test.exe"); }
  QString MyMainFormName() const override { return QStringLiteral("TfrmTest"); }
};

// A polygon grazing-land file with one square per season name.
void writeBetesland(const QString &path, const QStringList &seasons) {
  // Each square is 1000 wide and the next starts 2000 further east, so three seasons give squares
  // from 400000, 402000 and 404000 that never touch. Only ArsTid is filled in, since that is the
  // field the season checks read back.
  TGIS_LayerSHP shp;
  shp.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  shp.AddField(QStringLiteral("Typ_Orsak"), TGIS_FieldType::Number, 4);
  shp.AddField(QStringLiteral("ArsTid"), TGIS_FieldType::String, 20);
  double x = 400000;
  for (const QString &s : seasons) {
    TGIS_Shape *a = shp.CreateShape();
    a->AddPart();
    for (TGIS_Point p : {TGIS_Point{x, 7000000}, TGIS_Point{x, 7001000}, TGIS_Point{x + 1000, 7001000},
                         TGIS_Point{x + 1000, 7000000}, TGIS_Point{x, 7000000}})
      a->AddPoint(p);
    a->SetField(QStringLiteral("ArsTid"), s);
    x += 2000;
  }
  shp.SaveAll();
}

void writePoints(const QString &path) {
  TGIS_LayerSHP shp;
  shp.Build(path, GisNoWorld(), TGIS_ShapeType::Point);
  shp.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
  TGIS_Shape *p = shp.CreateShape();
  p->AddPart();
  p->AddPoint(TGIS_Point{400000, 7000000});
  // The layer ends with this function, so the point has to reach the disk here for the legend to
  // read it from the file.
  shp.SaveAll();
}

void writeText(const QString &path, const char *text) {
  QFile f(path);
  // A failed assertion here leaves only this helper; the calling test is marked as failed but runs
  // on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(text);
}

class LegendThemesTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The legend is built on panel_ and defs_, which therefore have to outlive it, and is made
    // known to defs_ before the tree is set up.
    legend_ = new TzkLegend(&panel_, &defs_);
    defs_.SetLegendObject(legend_);
    defs_.TreeSetInitial();
  }
  void TearDown() override {
    // Deleted by hand while panel_ and defs_ still exist, as the fixture's members go only after
    // TearDown. The pointer in defs_ is then cleared so that it does not point at a deleted
    // legend.
    delete legend_;
    defs_.SetLegendObject(nullptr);
  }
  // Labels of the direct children only, in tree order, so comparing with a list also checks the
  // order of the nodes.
  static QStringList texts(const QTreeWidgetItem *parent) {
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i) out << parent->child(i)->text(0);
    return out;
  }
  // Looks at direct children only and gives the first match, or null when no label is equal.
  static QTreeWidgetItem *child(QTreeWidgetItem *parent, const QString &text) {
    for (int i = 0; i < parent->childCount(); ++i)
      if (parent->child(i)->text(0) == text) return parent->child(i);
    return nullptr;
  }

  TestDefs defs_;
  QWidget panel_;
  TzkLegend *legend_ = nullptr;
  TempDir tmp_;
};

} // namespace

TEST_F(LegendThemesTest, AFolderOfMixedFilesWithThePlanSplitPerSeason) {
  const QString dir = tmp_.file(QStringLiteral("Export"));
  QDir().mkpath(dir + QStringLiteral("/Punkter"));
  QDir().mkpath(dir + QStringLiteral("/Tom"));
  // Five plan files with the same three squares each: two for Vinter and one for Förvinter. The
  // repeated season shows that a season gives one group, not one per shape.
  for (const char *t : {"nyckel", "karn", "bete", "atgard", "lagutn"})
    writeBetesland(dir + QStringLiteral("/%1_gabna.shp").arg(QLatin1String(t)), {"Vinter", "Förvinter", "Vinter"});
  writePoints(dir + QStringLiteral("/Punkter/punkter.shp"));
  writeText(dir + QStringLiteral("/notes.odt"), "not a theme");
  writeText(dir + QStringLiteral("/broken.shp"), "garbage");

  QTreeWidgetItem *N = legend_->AddThemesDirectory(dir, nullptr, false);
  ASSERT_NE(N, nullptr);
  // With no parent node given, the folder's group lands under the legend's first node.
  EXPECT_EQ(N->parent(), legend_->FirstNode());
  EXPECT_EQ(N->text(0), QStringLiteral("Export"));
  // The empty folder, the document and the broken file give nothing.
  EXPECT_EQ(texts(N), (QStringList{"Punkter", "Hela året", "Per årstid"}));
  EXPECT_EQ(texts(child(N, "Punkter")), QStringList{"punkter.shp"});

  QTreeWidgetItem *whole = child(N, "Hela året");
  // The order is neither alphabetical nor left to the directory listing: atgard would otherwise
  // come before nyckel.
  EXPECT_EQ(texts(whole), (QStringList{"nyckel_gabna.shp", "karn_gabna.shp", "bete_gabna.shp", "atgard_gabna.shp",
                                       "lagutn_gabna.shp"}));
  // The whole-year layers start switched off; of the layers checked here, only the winter ones
  // start switched on.
  for (int i = 0; i < whole->childCount(); ++i) EXPECT_FALSE(TzkLegend::NodeLayer(whole->child(i))->Active());

  QTreeWidgetItem *perSeason = child(N, "Per årstid");
  // Förvinter comes first although Vinter is the first season in the files. The assertion stops
  // the test if a group is missing, since the lookups below would then give null.
  ASSERT_EQ(texts(perSeason), (QStringList{"Förvinter", "Vinter"}));
  QTreeWidgetItem *winter = child(perSeason, "Vinter");
  QTreeWidgetItem *autumn = child(perSeason, "Förvinter");
  // Only three of the five plan files are split per season, and they get display names in place of
  // their file names.
  EXPECT_EQ(texts(winter), (QStringList{"Nyckel", "Kärn", "Bete"}));
  EXPECT_TRUE(winter->isExpanded());
  EXPECT_FALSE(autumn->isExpanded());
  for (int i = 0; i < 3; ++i) {
    // Looping over shapes needs the vector layer type, so the cast also checks that the season
    // nodes hold vector layers.
    auto *w = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(winter->child(i)));
    auto *a = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(autumn->child(i)));
    ASSERT_TRUE(w && a);
    EXPECT_TRUE(w->Active());
    EXPECT_FALSE(a->Active());
    // Of the three squares in each file, the winter layer has to deliver both of its own and the
    // Förvinter layer its single one.
    int wn = 0, an = 0;
    for (TGIS_Shape *s : w->Loop()) wn += s->GetFieldAsString(QStringLiteral("ArsTid")) == QStringLiteral("Vinter");
    for (TGIS_Shape *s : a->Loop()) an += s->GetFieldAsString(QStringLiteral("ArsTid")) == QStringLiteral("Förvinter");
    EXPECT_EQ(wn, 2);
    EXPECT_EQ(an, 1);
  }
}

// An empty subfolder does not count as content: the result is null and no group is left behind in
// the tree.
TEST_F(LegendThemesTest, AFolderWithoutThemesGivesNoNode) {
  const QString dir = tmp_.file(QStringLiteral("Tom"));
  QDir().mkpath(dir + QStringLiteral("/under"));
  EXPECT_EQ(legend_->AddThemesDirectory(dir, nullptr, false), nullptr);
  EXPECT_EQ(legend_->FirstNode()->childCount(), 0);
}

TEST_F(LegendThemesTest, AZipWithAClimbingEntryIsRefusedAndWritesNothing) {
  const QString zipFile = tmp_.file(QStringLiteral("in/tema.zip"));
  QDir().mkpath(tmp_.file(QStringLiteral("in")));
  int error = 0;
  zip_t *za = zip_open(QFile::encodeName(zipFile).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(za, nullptr);
  // libzip does not copy the buffer and reads it only when the archive is closed, so the data has
  // to live until then. The last argument of zip_source_buffer, 0, keeps libzip from freeing it.
  static const char data[] = "x";
  for (const char *name : {"ok.txt", "../../escaped.txt"})
    ASSERT_GE(zip_file_add(za, name, zip_source_buffer(za, data, 1, 0), ZIP_FL_ENC_UTF_8), 0);
  // The archive is written to disk only by this call, so it has to succeed before the legend is
  // given the file.
  ASSERT_EQ(zip_close(za), 0);

  EXPECT_THROW(legend_->AddThemeFromZip(zipFile, legend_->FirstNode()), Exception);
  EXPECT_FALSE(QFile::exists(tmp_.file(QStringLiteral("escaped.txt"))));
  // The harmless entry comes first in the archive, yet it must not be left behind either: one
  // climbing entry refuses the whole archive.
  EXPECT_FALSE(QFile::exists(tmp_.file(QStringLiteral("in/tema.zkUnZip/ok.txt"))));

  // A list reports it and goes on.
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("tema.zip"));
  legend_->AddThemesFromList({zipFile}, nullptr);
  // Nothing pending means that the expected message was really shown.
  EXPECT_EQ(questions->PendingCount(), 0);
  EXPECT_EQ(legend_->FirstNode()->childCount(), 0);
}

TEST_F(LegendThemesTest, AQgisProjectIsRefusedWithAMessage) {
  const QString qgs = tmp_.file(QStringLiteral("karta.qgs"));
  writeText(qgs, "<qgis/>");
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("QGIS"));
  // The return value is 0, as the project adds no theme.
  EXPECT_EQ(legend_->AddThemesFromList({qgs}, nullptr), 0);
  EXPECT_EQ(questions->PendingCount(), 0);
  EXPECT_EQ(legend_->FirstNode()->childCount(), 0);
}

TEST_F(LegendThemesTest, TheDialogAddsChosenFilesRefusesAQgisProjectAndRemembersThePath) {
  const QString shp = tmp_.file(QStringLiteral("teman/punkter.shp"));
  QDir().mkpath(tmp_.file(QStringLiteral("teman")));
  writePoints(shp);
  const QString qgs = tmp_.file(QStringLiteral("teman/karta.qgs"));
  writeText(qgs, "<qgis/>");

  ScopedScriptedQuestions questions;
  // The answers are queued in the order the questions come: the first AddTheme takes the file
  // choice and the message, the second takes the cancelled dialog.
  questions->ExpectOpenFile({shp, qgs});
  questions->ExpectMessage(mrOk, QStringLiteral("karta.qgs"));
  questions->ExpectOpenFile({});  // cancelled
  legend_->AddTheme(false, false);
  // The refused project does not stop the shape file chosen together with it from being added.
  EXPECT_EQ(texts(legend_->FirstNode()), QStringList{"punkter.shp"});
  EXPECT_TRUE(questions->Asked().front().File.MultiSelect);
  EXPECT_TRUE(questions->Asked().front().File.Filter.contains(QStringLiteral("*.shp;*.mdb;*.zip")));

  legend_->AddTheme(false, false);
  // The last question asked is the second dialog, which starts in the folder of the files chosen
  // before. Cancelling it leaves the single theme in place.
  EXPECT_EQ(questions->Asked().back().File.Folder, tmp_.file(QStringLiteral("teman")));
  EXPECT_EQ(legend_->FirstNode()->childCount(), 1);
  EXPECT_EQ(questions->PendingCount(), 0);
}

TEST_F(LegendThemesTest, CancellingTheFolderQuestionChangesNothing) {
  ScopedScriptedQuestions questions;
  questions->ExpectFolder(QString());
  EXPECT_EQ(legend_->AddThemesDirectory(QString(), nullptr, false), nullptr);
  // The fallback text comes back, which shows that no folder was stored under this name when the
  // question was cancelled.
  EXPECT_EQ(defs_.ValueGet(defs_.KeyAppMainForm(), QStringLiteral("AddThemesFromDir"), QStringLiteral("none")),
            QStringLiteral("none"));
  EXPECT_EQ(legend_->FirstNode()->childCount(), 0);
}
