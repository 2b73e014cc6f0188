#include "plan/widgets/zkImageMetaDataCombo.h"
#include "plan/zkImageMetaData.h"
#include "plan/zkRBPInvImgs.h"
#include "PlanTestSupport.h"
#include "kit/GisCS.h"
#include "platform/Exif.h"
#include "tools/demodata/zkDemoData.h"

#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <map>

using mirvalo::test::ScopedEnv;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

QStringList fileNames(const QStringList &paths) {
  QStringList names;
  for (const QString &p : paths) names << QFileInfo(p).fileName();
  names.sort(Qt::CaseInsensitive);
  return names;
}

QStringList listed(TzkRBPInvImgs &imgs) {
  QStringList paths;
  for (int i = 0; i < imgs.Count(); ++i) paths << imgs.ItemsGet(i)->Path();
  return fileNames(paths);
}

QStringList folderFiles(const QString &dir) {
  QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
  names.sort(Qt::CaseInsensitive);
  return names;
}

QByteArray content(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An inventory-point layer in <root>/Punkter with its image folder, and a folder elsewhere.
struct ImgsPlan {
  TempDir tmp;
  QString layerPath = tmp.file("Punkter/Punkter.shp");
  QString img = tmp.file("Punkter/Punkter.img");
  QString elsewhere = tmp.file("Kamera");

  explicit ImgsPlan(const std::vector<std::pair<QString, QString>> &points) {
    std::vector<mirvalo::test::Rec> recs;
    double x = 500000;
    for (const auto &[namn, yta] : points)
      recs.push_back({{{x += 10, 7000000}}, {{"Namn", namn}, {"Yta", yta}, {"BetesTyp", "111"}}});
    mirvalo::test::writeShapes(layerPath, TGIS_ShapeType::Point, FldsInvPunkt, 3006, recs);
    QDir().mkpath(img);
    QDir().mkpath(elsewhere);
  }
  QString put(const QString &folder, const QString &name) const {
    const QString path = QDir(folder).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(name.toUtf8());
    return path;
  }
};

}  // namespace

TEST(RBPInvImgs, PatternsFindOlderNamesAsTextNeverAsWildcards) {
  struct Case {
    const char *namn, *yta;
    QStringList files, expected;
  };
  const Case cases[] = {
      // Digits before the last: "12 3"; pattern B and C are both "123", listed once.
      {"12", "3", {"12 3_1.jpg", "123_1.jpg", "123_1.zkimd", "1234_1.jpg", "12_3.jpg"}, {"12 3_1.jpg", "123_1.jpg"}},
      // The last character is not examined.
      {"1A", "5", {"1A 5_1.jpg", "1A5_2.jpg", "1A 50_1.jpg"}, {"1A 5_1.jpg", "1A5_2.jpg"}},
      {"Bäck", "2", {"Bäck2_1.jpg", "Back2_2.JPG", "back2_3.png", "Bäck2.jpg"}, {"back2_3.png", "Back2_2.JPG", "Bäck2_1.jpg"}},
      // Plot "07" as a number; "0" and "x" have no pattern B.
      {"Ren", "07", {"Ren7_1.jpg", "Ren07_1.jpg", "Ren 07_1.jpg"}, {"Ren07_1.jpg", "Ren7_1.jpg"}},
      {"Ren", "0", {"Ren0_1.jpg", "Ren_1.jpg"}, {"Ren0_1.jpg"}},
      {"Ren", "x", {"Renx_1.jpg", "Ren0_1.jpg"}, {"Renx_1.jpg"}},
      // Wildcard characters match only themselves; pattern C has them replaced.
      {"R*", "1", {"Ren1_1.jpg", "R1_1.jpg", "R_1_1.jpg"}, {"R_1_1.jpg"}},
      {"?", "1", {"A1_1.jpg", "_1_1.jpg"}, {"_1_1.jpg"}},
      // A name that climbs out of the folder finds nothing outside it.
      {"../Ren", "1", {"Ren1_1.jpg", ".._Ren1_1.jpg"}, {".._Ren1_1.jpg"}},
      {"Ren", "", {"Ren_1.jpg", "Ren 1_1.jpg"}, {}},
      {"", "1", {"1_1.jpg", " 1_1.jpg"}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.namn) + "/" + c.yta);
    TempDir tmp;
    const QString img = tmp.file("Punkter.img");
    QDir().mkpath(img);
    for (const QString &f : c.files) tmp.write("Punkter.img/" + f, "x");
    tmp.write("Ren1_1.jpg", "outside the image folder");
    RBPInvImgs().SearchFromNamnYta(tmp.path(), QString::fromUtf8(c.namn), QString::fromUtf8(c.yta));
    QStringList expected = c.expected;
    expected.sort(Qt::CaseInsensitive);
    EXPECT_EQ(listed(RBPInvImgs()), expected);
  }
}

TEST(RBPInvImgs, WithoutAnImageFolderTheLayerFolderIsSearchedAndNoPointKeepsTheList) {
  TempDir tmp;
  tmp.write("P1_1.jpg", "x");
  tmp.write("P1_1.zkimd", "x");
  RBPInvImgs().SearchFromNamnYta(tmp.path(), "P", "1");
  EXPECT_EQ(listed(RBPInvImgs()), QStringList{"P1_1.jpg"});
  RBPInvImgs().SearchFromShape(nullptr);
  EXPECT_EQ(RBPInvImgs().Count(), 1);
}

TEST(RBPInvImgs, TheDemoPointsPhotosAreListed) {
  TempDir tmp;
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(tmp.path())) << demo.ErrorText().toStdString();
  auto lay = mirvalo::test::openShapes(TzkRBPDefsPlan::InvPktPath(TzkDemoData::PlanRoot(tmp.path())));
  int withPhotos = 0, photos = 0;
  for (TGIS_Shape *shp : lay->Loop()) {
    RBPInvImgs().SearchFromShape(shp);
    const QString stem = TzkRBPInvImgs::NamePart(shp->GetFieldAsString("Namn"), shp->GetFieldAsString("Yta"));
    for (const QString &name : listed(RBPInvImgs())) EXPECT_TRUE(name.startsWith(stem + "_")) << name.toStdString();
    withPhotos += RBPInvImgs().Count() > 0;
    photos += RBPInvImgs().Count();
  }
  EXPECT_EQ(withPhotos, 4);
  EXPECT_EQ(photos, 8);
}

TEST(RBPInvImgs, StoreKeepsPlacesTakesLowestFreeNumbersAndMovesSidecars) {
  struct Entry {
    QString name;
    bool deleted = false;
    bool elsewhere = false;
  };
  struct Case {
    const char *what;
    const char *namn, *yta;
    QStringList stored;     // in the image folder, each holding its own name
    std::vector<Entry> panel;
    int deletedMessages;
    std::map<QString, QString> after;  // image folder: file -> the name it held before
  };
  const Case cases[] = {
      {"a new photo from elsewhere", "P", "1", {"P1_1.jpg", "P1_2.jpg"},
       {{"P1_1.jpg"}, {"P1_2.jpg"}, {"IMG_7.JPG", false, true}}, 0,
       {{"P1_1.jpg", "P1_1.jpg"}, {"P1_2.jpg", "P1_2.jpg"}, {"P1_3.JPG", "IMG_7.JPG"}}},
      {"deleting the first moves the last into its place", "P", "1",
       {"P1_1.jpg", "P1_1.zkimd", "P1_2.jpg", "P1_3.jpg", "P1_3.zkimd"},
       {{"P1_1.jpg", true}, {"P1_2.jpg"}, {"P1_3.jpg"}}, 1,
       {{"P1_1.jpg", "P1_3.jpg"}, {"P1_1.zkimd", "P1_3.zkimd"}, {"P1_2.jpg", "P1_2.jpg"}}},
      {"a renamed point takes its photos along", "Älv", "1", {"Ren1_1.jpg", "Ren1_2.jpg", "Ren1_2.zkimd"},
       {{"Ren1_1.jpg"}, {"Ren1_2.jpg"}}, 0,
       {{"Alv1_1.jpg", "Ren1_1.jpg"}, {"Alv1_2.jpg", "Ren1_2.jpg"}, {"Alv1_2.zkimd", "Ren1_2.zkimd"}}},
      {"a deleted photo from elsewhere is only left out", "P", "1", {"P1_1.jpg"},
       {{"P1_1.jpg"}, {"IMG_8.jpg", true, true}}, 0, {{"P1_1.jpg", "P1_1.jpg"}}},
      {"an older name is stored under the current one", "12", "3", {"12 3_1.jpg", "123_2.jpg"},
       {{"12 3_1.jpg"}, {"123_2.jpg"}}, 0, {{"123_1.jpg", "12 3_1.jpg"}, {"123_2.jpg", "123_2.jpg"}}},
      {"a sidecar a gone photo left at the free number gives way to the moved photo's own", "P", "1",
       {"P1_1.jpg", "P1_2.zkimd", "P1_3.jpg", "P1_3.zkimd"}, {{"P1_1.jpg"}, {"P1_3.jpg"}}, 0,
       {{"P1_1.jpg", "P1_1.jpg"}, {"P1_2.jpg", "P1_3.jpg"}, {"P1_2.zkimd", "P1_3.zkimd"}}},
      {"a left-over sidecar lends no direction to a new photo without one", "P", "1", {"P1_1.jpg", "P1_2.ZKIMD"},
       {{"P1_1.jpg"}, {"IMG_7.jpg", false, true}}, 0, {{"P1_1.jpg", "P1_1.jpg"}, {"P1_2.jpg", "IMG_7.jpg"}}},
      {"a number whose sidecar another kind of image holds is skipped", "P", "1", {"P1_1.png", "P1_1.zkimd"},
       {{"P1_1.png"}, {"IMG_7.jpg", false, true}}, 0,
       {{"P1_1.png", "P1_1.png"}, {"P1_1.zkimd", "P1_1.zkimd"}, {"P1_2.jpg", "IMG_7.jpg"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ImgsPlan plan({{QString::fromUtf8(c.namn), c.yta}});
    // The trash of a home on the same volume as the photos.
    ScopedEnv home("HOME", QFile::encodeName(plan.tmp.path()));
    ScopedEnv trashHome("XDG_DATA_HOME", QFile::encodeName(plan.tmp.file("data")));
    QDir().mkpath(plan.tmp.file("data"));
    for (const QString &f : c.stored) plan.put(plan.img, f);
    std::vector<TzkRBPInvImgEntry> entries;
    for (const Entry &e : c.panel) {
      const QString folder = e.elsewhere ? plan.elsewhere : plan.img;
      if (e.elsewhere) plan.put(folder, e.name);
      entries.push_back({QDir(folder).filePath(e.name), e.deleted});
    }
    auto lay = mirvalo::test::openShapes(plan.layerPath);
    {
      ScopedScriptedQuestions questions;
      for (int i = 0; i < c.deletedMessages; ++i)
        questions->ExpectMessage(mrOk, "Borttagna bilder kan återställas från papperskorgen");
      EXPECT_EQ(TzkRBPInvImgs::Store(QString::fromUtf8(c.namn), c.yta, *lay, entries, lay->GetShape(1)), QString());
    }
    QStringList names;
    for (const auto &[name, was] : c.after) {
      names << name;
      EXPECT_EQ(content(QDir(plan.img).filePath(name)), was.toUtf8()) << name.toStdString();
    }
    names.sort(Qt::CaseInsensitive);
    EXPECT_EQ(folderFiles(plan.img), names);
    // Photos from elsewhere are copied, never moved.
    for (const Entry &e : c.panel) {
      if (!e.elsewhere) continue;
      EXPECT_TRUE(QFileInfo::exists(QDir(plan.elsewhere).filePath(e.name)));
    }
    // What was deleted can be brought back from the trash.
    if (c.deletedMessages) {
      QStringList trashed;
      for (QDirIterator it(plan.tmp.file("data/Trash/files"), QDir::Files); it.hasNext();) trashed << QFileInfo(it.next()).fileName();
      trashed.sort();
      EXPECT_EQ(trashed, (QStringList{"P1_1.jpg", "P1_1.zkimd"}));
    }
  }
}

TEST(RBPInvImgs, APhotoThatCannotGoToTheTrashStaysWhereItWasAndANewOneTakesTheNextNumber) {
  struct Case {
    const char *what;
    bool elsewhere;  // the other photo of the panel comes from elsewhere (IMG_9.jpg), else it is P1_2.jpg
  };
  for (const Case &c : {Case{"a stored photo keeps its place", false}, Case{"a new photo is not left out", true}}) {
    SCOPED_TRACE(c.what);
    ImgsPlan plan({{QStringLiteral("P"), QStringLiteral("1")}});
    ScopedEnv home("HOME", QFile::encodeName(plan.tmp.path()));
    // A data home that is a file leaves no room for a trash.
    ScopedEnv trashHome("XDG_DATA_HOME", QFile::encodeName(plan.put(plan.tmp.path(), "data")));
    const QString a = plan.put(plan.img, "P1_1.jpg");
    const QString b = c.elsewhere ? plan.put(plan.elsewhere, "IMG_9.jpg") : plan.put(plan.img, "P1_2.jpg");
    auto lay = mirvalo::test::openShapes(plan.layerPath);
    EXPECT_EQ(TzkRBPInvImgs::Store("P", "1", *lay, {{a, true}, {b}}, lay->GetShape(1)),
              "Bilderna kunde inte flyttas till papperskorgen: P1_1.jpg");
    EXPECT_EQ(folderFiles(plan.img), (QStringList{"P1_1.jpg", "P1_2.jpg"}));
    EXPECT_EQ(content(a), "P1_1.jpg");
    EXPECT_EQ(content(QDir(plan.img).filePath("P1_2.jpg")), c.elsewhere ? "IMG_9.jpg" : "P1_2.jpg");
  }
}

// A photo whose direction cannot go to its new number stays with it, so that the direction is
// never left behind where the next store would take it for a gone photo's; a left-over sidecar
// that a later store replaces goes to the trash.
TEST(RBPInvImgs, APhotoWhoseSidecarCannotBePlacedStaysWithItAndALeftOverGoesToTheTrash) {
  ImgsPlan plan({{QStringLiteral("P"), QStringLiteral("1")}});
  ScopedEnv home("HOME", QFile::encodeName(plan.tmp.path()));
  ScopedEnv trashHome("XDG_DATA_HOME", QFile::encodeName(plan.tmp.file("data")));
  const QString a = plan.put(plan.img, "P1_1.jpg");
  const QString b = plan.put(plan.img, "P1_3.jpg");
  plan.put(plan.img, "P1_3.zkimd");
  // Something that is no sidecar stands where the moved photo's sidecar would go.
  ASSERT_TRUE(QDir(plan.img).mkdir("P1_2.zkimd"));
  auto lay = mirvalo::test::openShapes(plan.layerPath);
  EXPECT_EQ(TzkRBPInvImgs::Store("P", "1", *lay, {{a}, {b}}, lay->GetShape(1)),
            "Bildernas riktning kunde inte flyttas med, så bilderna ligger kvar: P1_3.jpg");
  EXPECT_EQ(folderFiles(plan.img), (QStringList{"P1_1.jpg", "P1_3.jpg", "P1_3.zkimd"}));
  EXPECT_EQ(content(b), "P1_3.jpg");

  // The way cleared, with a gone photo's sidecar in its place; a new photo comes with its own.
  ASSERT_TRUE(QDir(plan.img).rmdir("P1_2.zkimd"));
  plan.put(plan.img, "P1_2.zkimd");
  const QString c = plan.put(plan.elsewhere, "IMG_9.jpg");
  plan.put(plan.elsewhere, "IMG_9.zkimd");
  EXPECT_EQ(TzkRBPInvImgs::Store("P", "1", *lay, {{a}, {b}, {c}}, lay->GetShape(1)), "");
  EXPECT_EQ(folderFiles(plan.img), (QStringList{"P1_1.jpg", "P1_2.jpg", "P1_2.zkimd", "P1_3.jpg", "P1_3.zkimd"}));
  // P1_3.jpg sits at the number of its place and keeps it; the new photo takes the free one.
  const std::map<QString, QByteArray> holds{{"P1_2.jpg", "IMG_9.jpg"},
                                            {"P1_2.zkimd", "IMG_9.zkimd"},
                                            {"P1_3.jpg", "P1_3.jpg"},
                                            {"P1_3.zkimd", "P1_3.zkimd"}};
  for (const auto &[name, was] : holds) EXPECT_EQ(content(QDir(plan.img).filePath(name)), was) << qPrintable(name);
  QStringList trashed;
  for (QDirIterator it(plan.tmp.file("data/Trash/files"), QDir::Files); it.hasNext();) trashed << content(it.next());
  EXPECT_EQ(trashed, QStringList{"P1_2.zkimd"});
}

TEST(RBPInvImgs, StoreTouchesNothingWhenAnotherPointSharesTheNamePartOrNameOrPlotIsMissing) {
  struct Case {
    const char *other_namn, *other_yta, *namn, *yta;
    const char *status;
  };
  const Case cases[] = {
      {"1", "23", "12", "3", "Bilderna sparas inte: punkten 1 yta 23 har samma bildnamn (123)"},
      {"Back", "2", "Bäck", "2", "Bilderna sparas inte: punkten Back yta 2 har samma bildnamn (Back2)"},
      {"ren", "1", "Ren", "1", "Bilderna sparas inte: punkten ren yta 1 har samma bildnamn (Ren1)"},
      {"Annan", "1", "Ren", "", "Namn och yta måste vara angivna för att bilderna ska kunna sparas"},
      {"Annan", "1", " ", "1", "Namn och yta måste vara angivna för att bilderna ska kunna sparas"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    ImgsPlan plan({{QString::fromUtf8(c.namn), c.yta}, {QString::fromUtf8(c.other_namn), c.other_yta}});
    ScopedEnv home("HOME", QFile::encodeName(plan.tmp.path()));
    ScopedEnv trashHome("XDG_DATA_HOME", QFile::encodeName(plan.tmp.file("data")));
    const QString part = TzkRBPInvImgs::NamePart(QString::fromUtf8(c.other_namn), c.other_yta);
    const QString a = plan.put(plan.img, part + "_1.jpg");
    const QString b = plan.put(plan.img, part + "_3.jpg");
    const QString n = plan.put(plan.elsewhere, "IMG_1.jpg");
    const QStringList before = folderFiles(plan.img);
    auto lay = mirvalo::test::openShapes(plan.layerPath);
    EXPECT_EQ(TzkRBPInvImgs::Store(QString::fromUtf8(c.namn), c.yta, *lay, {{a, true}, {b}, {n}}, lay->GetShape(1)),
              QString::fromUtf8(c.status));
    EXPECT_EQ(folderFiles(plan.img), before);
  }
}

TEST(ImageMetaData, SidecarsAreFoundByFirstOccurrenceWithoutRegardToCase) {
  struct Case {
    const char *what;
    QByteArray text;
    TzkImageMetaDataOrientation expected;
  };
  const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  const Case cases[] = {
      {"upper-case tags, blanks around", decl + "<DOCUMENT>\r\n<ORIENTATION> west </ORIENTATION>\r\n</DOCUMENT>\r\n", imdWest},
      {"byte-order mark and mixed-case token", "\xEF\xBB\xBF" + decl + "<document><orientation>nOrTh</orientation></document>", imdNorth},
      {"first occurrence wins", decl + "<document><orientation>East</orientation><orientation>South</orientation></document>", imdEast},
      {"no declaration", "<document><orientation>West</orientation></document>", imdNone},
      {"no document element", decl + "<orientation>West</orientation>", imdNone},
      {"unknown token", decl + "<document><orientation>Upp</orientation></document>", imdNone},
      {"empty content", decl + "<document><orientation>  </orientation></document>", imdNone},
      {"Nadir", decl + "<document>\n<orientation>Nadir</orientation>\n</document>\n", imdNadir},
  };
  TempDir tmp;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    tmp.write("X_1.zkimd", c.text);
    TzkImageMetaData md;
    md.SetImageFileName("  " + tmp.file("X_1.jpg") + " ");
    EXPECT_EQ(md.FileName(), tmp.file("X_1.zkimd"));
    md.SetOrientation(imdSouth);
    md.Open();
    EXPECT_TRUE(md.Active());
    EXPECT_EQ(md.Orientation(), c.expected);
  }
  TzkImageMetaData missing;
  missing.SetImageFileName(tmp.file("Y_1.JPG"));
  missing.SetActive(true);
  EXPECT_FALSE(missing.Active());
  EXPECT_EQ(missing.Orientation(), imdNone);
  TzkImageMetaData none;
  none.SetImageFileName("  ");
  EXPECT_EQ(none.FileName(), QString());
  EXPECT_NO_THROW(none.Save());
}

TEST(ImageMetaData, SavedSidecarIsFourLinesWithAByteOrderMarkAndReadsBack) {
  TempDir tmp;
  for (int i = imdNone; i <= imdNadir; ++i) {
    const auto ori = TzkImageMetaDataOrientation(i);
    SCOPED_TRACE(TzkImageMetaData::OrientationToken(ori).toStdString());
    TzkImageMetaData md;
    md.SetImageFileName(tmp.file("B_2.png"));
    md.SetOrientation(ori);
    md.Save();
    EXPECT_EQ(content(tmp.file("B_2.zkimd")),
              "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<document>\r\n<orientation>" +
                  TzkImageMetaData::OrientationToken(ori).toUtf8() + "</orientation>\r\n</document>\r\n");
    TzkImageMetaData back;
    back.SetImageFileName(tmp.file("B_2.png"));
    back.Open();
    EXPECT_EQ(back.Orientation(), ori);
  }
  QComboBox cmb;
  TzkImageMetaDataCombo::ComboPopulate(&cmb, imdEast);
  ASSERT_EQ(cmb.count(), 6);
  EXPECT_EQ(cmb.itemText(5), "Mark");
  EXPECT_EQ(cmb.itemData(5).toInt(), int(imdNadir));
  EXPECT_EQ(cmb.currentText(), "Öst");
}

TEST(RBPInvImgs, APhotosGPSPositionBecomesAMapPointInTheViewersSystem) {
  TempDir tmp;
  auto tagged = [&tmp](const QString &name, const std::map<std::string, std::string> &tags) {
    const QString path = tmp.file(name);
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::gray);
    EXPECT_TRUE(img.save(path, "JPG"));
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    image->exifData()["Exif.GPSInfo.GPSLatitude"] = std::string("65/1 30/1 0/1");
    for (const auto &[key, text] : tags) image->exifData()[key] = text;
    image->writeMetadata();
    return path;
  };
  const auto wgs = TGIS_CSFactory::ByEPSG(4326);
  const auto sweref = TGIS_CSFactory::ByEPSG(3006);
  struct Case {
    const char *what;
    std::map<std::string, std::string> tags;
    double lon, lat, alt;
  };
  const Case cases[] = {
      {"north-east", {{"Exif.GPSInfo.GPSLongitude", "18/1 15/1 0/1"}, {"Exif.GPSInfo.GPSAltitude", "512/1"}}, 18.25, 65.5, 512},
      {"south-west",
       {{"Exif.GPSInfo.GPSLongitude", "18/1 15/1 0/1"}, {"Exif.GPSInfo.GPSLongitudeRef", "W"},
        {"Exif.GPSInfo.GPSLatitudeRef", "S"}},
       -18.25, -65.5, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TExif exif;
    exif.ReadFromFile(tagged(QString::fromUtf8(c.what) + ".jpg", c.tags));
    ASSERT_TRUE(exif.ValidGeoTag());
    TGIS_Point3D deg;
    ASSERT_TRUE(zkExifMapPoint(exif, *wgs, deg));
    EXPECT_NEAR(deg.X, c.lon, 1e-9);
    EXPECT_NEAR(deg.Y, c.lat, 1e-9);
    EXPECT_NEAR(deg.Z, c.alt, 1e-9);
    if (c.lat < 0) continue;
    TGIS_Point3D grid;
    ASSERT_TRUE(zkExifMapPoint(exif, *sweref, grid));
    const TGIS_Point expected = sweref->FromCS(*wgs, TGIS_Point{c.lon, c.lat});
    EXPECT_NEAR(grid.X, expected.X, 1e-3);
    EXPECT_NEAR(grid.Y, expected.Y, 1e-3);
  }
  TExif none;
  TGIS_Point3D p;
  EXPECT_FALSE(zkExifMapPoint(none, *sweref, p));
}
