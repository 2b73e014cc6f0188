// Completing a collar file from another: choosing and checking the giver, and the merge in time
// order that leaves the receiver as it was when anything fails.
#include "PosDBTestSupport.h"

#include "collars/zkGPSCollarLayerFunction.h"
#include "collars/zkGPSCollarsAddFrom.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mirvalo::test;

namespace {

class CollarsAddFrom : public ::testing::Test {
protected:
  // A collar shapefile with one fix per time (x grows with the fix), saved and open.
  std::unique_ptr<TGIS_LayerVector> collar(const QString &name, const QStringList &times) {
    TGPSCollarLayerFunction fn;
    auto lay = fn.Create4Points(dir.file(name + ".shp"), true, 3006);
    int i = 0;
    for (const QString &t : times) {
      TGIS_Shape *shp = lay->CreateShape();
      shp->AddPart();
      shp->AddPoint(GisPoint(700000 + 10 * ++i, 7300000));
      shp->SetField("Namn", name);
      shp->SetField("TimeStamp", t);
    }
    lay->SaveAll();
    return lay;
  }
  static QStringList rows(TGIS_LayerVector &lay) {
    QStringList out;
    for (TGIS_Shape *shp : lay.Loop())
      out << shp->GetFieldAsString("Namn") + " " + shp->GetFieldAsString("TimeStamp").mid(11, 5);
    return out;
  }

  TempDir dir;
  PlanDefs defs{dir.path()};
};

const QString kAddFromDay = QStringLiteral("2024-03-01 ");

}  // namespace

TEST_F(CollarsAddFrom, TheGiversMissingFixesAreMergedInTimeOrder) {
  auto dst = collar("dst", {kAddFromDay + "12:00:00", kAddFromDay + "10:00:00"});
  collar("src", {kAddFromDay + "11:00:00", kAddFromDay + "09:00:00", kAddFromDay + "10:00:00"});
  TzkGPSCollarsAddFrom add;
  add.SetLayerDst(dst.get());
  ScopedScriptedQuestions questions;
  questions->ExpectOpenFile({dir.file("src.shp")}, "Ange shapefil att läsa in punkter ifrån");
  questions->ExpectMessage(mrYes, "Mottagaren har 2 positioner och givaren 3 positioner");
  ASSERT_TRUE(add.SelectSrc()) << add.Msg().toStdString();
  EXPECT_EQ(add.PathSrc(), dir.file("src.shp"));
  ASSERT_TRUE(add.Execute(true));
  EXPECT_EQ(add.Msg(), "2 nya positioner inlästa");
  EXPECT_EQ(rows(*dst), (QStringList{"src 09:00", "dst 10:00", "src 11:00", "dst 12:00"}));
  // The receiver is not saved here: the file still holds its own two.
  TGIS_LayerSHP file;
  file.SetPath(dir.file("dst.shp"));
  file.Open();
  EXPECT_EQ(rows(file), (QStringList{"dst 12:00", "dst 10:00"}));
}

TEST_F(CollarsAddFrom, NoAnEmptyGiverAndEqualTimes) {
  auto dst = collar("dst", {kAddFromDay + "12:00:00", kAddFromDay + "10:00:00"});
  collar("same", {kAddFromDay + "10:00:00", kAddFromDay + "12:00:00"});
  collar("empty", {});
  collar("src", {kAddFromDay + "09:00:00"});
  TzkGPSCollarsAddFrom add;
  add.SetLayerDst(dst.get());
  ScopedScriptedQuestions questions;

  // No leaves both layers as they were.
  ASSERT_TRUE(add.Check(dir.file("src.shp")));
  questions->ExpectMessage(mrNo, "Mottagaren har 2 positioner och givaren 1 position\n");
  EXPECT_FALSE(add.Execute(true));
  EXPECT_TRUE(add.Msg().isEmpty());
  EXPECT_EQ(rows(*dst), (QStringList{"dst 12:00", "dst 10:00"}));
  EXPECT_FALSE(dst->MustSave());

  // A giver of the same times adds nothing; the receiver comes back in time order.
  for (const char *name : {"same", "empty"}) {
    ASSERT_TRUE(add.Check(dir.file(QString(name) + ".shp"))) << name;
    ASSERT_TRUE(add.Execute(false)) << name;
    EXPECT_EQ(add.Msg(), "0 nya positioner inlästa") << name;
    EXPECT_EQ(rows(*dst), (QStringList{"dst 10:00", "dst 12:00"})) << name;
  }
  ASSERT_TRUE(add.Check(dir.file("src.shp")));
  ASSERT_TRUE(add.Execute(false));
  EXPECT_EQ(add.Msg(), "1 ny position inläst");
  // Execute frees the giver: without a new check there is nothing to merge.
  EXPECT_FALSE(add.Execute(false));
}

TEST_F(CollarsAddFrom, AnUnreadableTimeStampLeavesTheReceiverAsItWas) {
  auto dst = collar("dst", {kAddFromDay + "12:00:00", kAddFromDay + "10:00:00"});
  collar("bad", {kAddFromDay + "09:00:00", "igår", kAddFromDay + "13:00:00"});
  TzkGPSCollarsAddFrom add;
  add.SetLayerDst(dst.get());
  ASSERT_TRUE(add.Check(dir.file("bad.shp")));
  EXPECT_FALSE(add.Execute(false));
  EXPECT_FALSE(add.Msg().isEmpty());
  EXPECT_EQ(rows(*dst), (QStringList{"dst 12:00", "dst 10:00"}));
  EXPECT_FALSE(dst->MustSave());
}

TEST_F(CollarsAddFrom, CheckRefusesItselfFilesWithoutLayersAndLayersWithoutPoints) {
  auto dst = collar("dst", {kAddFromDay + "10:00:00"});
  TGPSCollarLayerFunction fn;
  fn.Create4Lines(dir.file("lines.shp"), true, 3006);
  const QString text = dir.write("notes.xyz", "nothing");
  // A link to the receiver is the receiver; a name differing in letter case is another file.
  ASSERT_TRUE(QFile::link(dir.file("dst.shp"), dir.file("link.shp")));
  for (const char *ext : {".shp", ".shx", ".dbf", ".prj"})
    ASSERT_TRUE(QFile::copy(dir.file(QStringLiteral("dst") + ext), dir.file(QStringLiteral("DST") + ext)));
  TzkGPSCollarsAddFrom add;
  add.SetLayerDst(dst.get());
  ASSERT_TRUE(add.Check(dir.file("DST.shp"))) << add.Msg().toStdString();
  const std::pair<QString, QString> cases[] = {
      {dir.file("link.shp"), "Kan ej läsa in data från sig själv: "},
      {dir.file("dst.shp"), "Kan ej läsa in data från sig själv: "},
      {text, "Kunde ej skapa tema: "},
      {dir.file("lines.shp"), "Aktuell shapefil innehållar inte punkter: "},
      {dir.file("missing.shp"), "Aktuell shapefil innehållar inte punkter: "},
  };
  for (const auto &[path, msg] : cases) {
    EXPECT_FALSE(add.Check(path)) << path.toStdString();
    EXPECT_EQ(add.Msg(), msg + path) << path.toStdString();
  }
}

TEST(CollarShpList, TheCursorWalksAndEnds) {
  TzkShpList lst;
  lst.First();
  EXPECT_EQ(lst.Shp(), nullptr);
  EXPECT_EQ(lst.CurInd(), -1);
  lst.Add(std::make_unique<TGIS_Shape>(TGIS_ShapeType::Point));
  lst.First();
  EXPECT_EQ(lst.Shp(), lst.ItemsGet(0));
  EXPECT_EQ(lst.CurInd(), 0);
  lst.Next();
  EXPECT_EQ(lst.Shp(), nullptr);
  EXPECT_EQ(lst.CurInd(), -1);
  lst.Clear();
  EXPECT_EQ(lst.Count(), 0);
}
