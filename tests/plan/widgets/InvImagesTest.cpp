// The photographs of an inventory point: the image panel of the point's window (attached files,
// geotagged photos near the point, removal marks) and the image viewer (direction, turning the
// file, zoom).
#include "plan/widgets/FInvImages.h"
#include "plan/widgets/FInvPkt.h"
#include "kit/GisCS.h"
#include "kit/widgets/GisViewer.h"
#include "platform/Exif.h"
#include "PlanTestSupport.h"
#include "tools/demodata/zkDemoData.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unistd.h>

using mirvalo::test::PlanDefs;
using mirvalo::test::Rec;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

const TGIS_Point kAt{510000, 7010000};

// Degrees as the EXIF rational triple "d/1 m/1 s/1000000".
std::string dms(double deg) {
  deg = std::abs(deg);
  const int d = int(deg);
  const double mf = (deg - d) * 60;
  const int m = int(mf);
  const long long us = std::llround((mf - m) * 60 * 1e6);
  return std::to_string(d) + "/1 " + std::to_string(m) + "/1 " + std::to_string(us) + "/1000000";
}

// A small JPEG, tagged with the GPS position of a SWEREF 99 TM point when one is given.
QString photo(const QString &path, QSize size = QSize(40, 20), const TGIS_Point *at = nullptr) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::darkGreen);
  for (int y = 0; y < size.height() / 4; ++y)   // a mark in the upper-left corner
    for (int x = 0; x < size.width() / 4; ++x) img.setPixelColor(x, y, Qt::red);
  EXPECT_TRUE(img.save(path, "JPG"));
  if (at) {
    const TGIS_Point wgs = TGIS_CSFactory::ByEPSG(3006)->ToWGS(*at);
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    image->exifData()["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
    image->exifData()["Exif.GPSInfo.GPSLatitude"] = dms(wgs.Y * 180 / M_PI);
    image->exifData()["Exif.GPSInfo.GPSLongitudeRef"] = std::string("E");
    image->exifData()["Exif.GPSInfo.GPSLongitude"] = dms(wgs.X * 180 / M_PI);
    image->writeMetadata();
  }
  return path;
}

// The plan's inventory points in the map view, one point at kAt named "P", plot 1.
struct ImagesPlan {
  TempDir data;
  PlanDefs defs{data.path(), 3006, TzkDemoData::ExtId()};
  TGIS_ViewerWnd viewer;
  TGIS_LayerVector *points = nullptr;
  ImagesPlan() {
    defs->SetViewer(&viewer, &viewer);
    const QString path = defs.Home() + QStringLiteral("/Punkter/Punkter.shp");
    mirvalo::test::writeShapes(path, TGIS_ShapeType::Point, FldsInvPunkt, 3006,
                               {Rec{{kAt}, {{"Namn", "P"}, {"Yta", "1"}, {"InvTyp", "1"}}}});
    auto lay = mirvalo::test::openShapes(path);
    lay->SetName(path);
    points = viewer.Add(std::move(lay));
  }
  ~ImagesPlan() { defs->SetViewer(nullptr, nullptr); }
  QString imageDir() const { return defs.Home() + QStringLiteral("/Punkter/Punkter.img"); }
};

QStringList captions(const QListWidget *lv) {
  QStringList out;
  for (int i = 0; i < lv->count(); ++i) out << lv->item(i)->text();
  return out;
}

QByteArray bytesOf(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(InvImages, AGeotaggedPhotoIsNearOnlyBelow25MetresAndNeverWhenNotANumber) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Row {
    double dx;
    bool near;
  };
  for (const Row &r : {Row{0, true}, Row{5, true}, Row{24.9, true}, Row{25, false}, Row{30, false}, Row{nan, false},
                       Row{inf, false}}) {
    TGIS_Point3D p;
    p.X = kAt.X + r.dx;
    p.Y = kAt.Y;
    EXPECT_EQ(zkGeoTagNear(p, kAt), r.near) << r.dx;
  }
}

TEST(InvImages, TheGeotagFolderAttachesThePhotosTakenWithin25Metres) {
  ImagesPlan plan;
  TempDir photos;
  for (auto [name, dx] : {std::pair{"fem.jpg", 5.0}, {"nara.JPG", 24.9}, {"trettio.jpg", 30.0}}) {
    const TGIS_Point at{kAt.X + dx, kAt.Y};
    photo(photos.file(QString::fromUtf8(name)), QSize(40, 20), &at);
  }
  photo(photos.file("otaggad.jpg"));
  TfrmInvPkt frm;
  frm.SetShape(plan.points->GetShape(1));
  frm.SetIsReadOnly(false);
  EXPECT_TRUE(frm.lvImg->isHidden());
  EXPECT_FALSE(frm.lblNoImages->isHidden());
  frm.SetDir4GeoTag(photos.path());
  frm.btnAddImgGeoTagClick();
  QStringList got = captions(frm.lvImg);
  got.sort();
  EXPECT_EQ(got, (QStringList{"fem", "nara"}));
  EXPECT_FALSE(frm.lvImg->isHidden());
  EXPECT_TRUE(frm.lblNoImages->isHidden());
}

TEST(InvImages, PickedFilesAreListedOnceAndMarkedOnesStayUntilTheSave) {
  ImagesPlan plan;
  TempDir src;
  const QString a = photo(src.file("a.jpg")), b = photo(src.file("b.jpg"));
  ScopedScriptedQuestions questions;
  questions->ExpectOpenFile({a}).ExpectOpenFile({a, b});
  TfrmInvPkt frm;
  frm.SetShape(plan.points->GetShape(1));
  frm.SetIsReadOnly(false);
  frm.ImagesPick();
  frm.ImagesPick();
  EXPECT_EQ(captions(frm.lvImg), (QStringList{"a", "b"}));

  frm.ImagesMarkDeleted();
  EXPECT_EQ(frm.StatusText(), QStringLiteral("Inga bilder markerade"));
  frm.lvImg->selectAll();
  frm.ImagesMarkDeleted();
  EXPECT_EQ(captions(frm.lvImg), (QStringList{"Raderad bild", "Raderad bild"}));
  const std::vector<TzkRBPInvImgEntry> entries = frm.ImageEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries[0].Deleted && entries[1].Deleted);
  EXPECT_EQ(entries[1].Path, b);
  frm.show();
  frm.btnCancelClick();
  EXPECT_TRUE(QFile::exists(a));
  EXPECT_TRUE(QFile::exists(b));
}

TEST(InvImages, AStoredPhotoMarkedForRemovalAndAttachedAgainStaysWithThePoint) {
  ImagesPlan plan;
  QDir().mkpath(plan.imageDir());
  const QString stored = photo(plan.imageDir() + QStringLiteral("/P1_1.jpg"));
  ScopedScriptedQuestions questions;
  questions->ExpectOpenFile({stored});
  TfrmInvPkt frm;
  frm.SetShape(plan.points->GetShape(1));
  frm.SetIsReadOnly(false);
  frm.lvImg->selectAll();
  frm.ImagesMarkDeleted();
  frm.ImagesPick();
  EXPECT_EQ(captions(frm.lvImg), (QStringList{"P1_1"}));
  const std::vector<TzkRBPInvImgEntry> entries = frm.ImageEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FALSE(entries[0].Deleted);
  EXPECT_EQ(TzkRBPInvImgs::Store(QStringLiteral("P"), QStringLiteral("1"), *plan.points, entries,
                                 plan.points->GetShape(1)),
            QString());
  EXPECT_TRUE(QFile::exists(stored));
}

TEST(InvImages, ThePanelShowsThePointsStoredPhotosWithTheirDirection) {
  ImagesPlan plan;
  QDir().mkpath(plan.imageDir());
  photo(plan.imageDir() + QStringLiteral("/P1_1.jpg"));
  photo(plan.imageDir() + QStringLiteral("/P1_2.jpg"));
  TzkImageMetaData imd;
  imd.SetImageFileName(plan.imageDir() + QStringLiteral("/P1_2.jpg"));
  imd.SetOrientation(imdNorth);
  imd.Save();
  TfrmInvPkt frm;
  frm.SetShape(plan.points->GetShape(1));
  EXPECT_EQ(captions(frm.lvImg), (QStringList{"P1_1", "P1_2 (Nord)"}));
  EXPECT_EQ(frm.lvImg->iconSize(), QSize(96, 96));
}

TEST(InvImages, TurningAPhotoSwapsItsSidesAndKeepsItsPosition) {
  TempDir tmp;
  const TGIS_Point at{kAt.X + 3, kAt.Y};
  const QString p = photo(tmp.file("P1_1.jpg"), QSize(40, 20), &at);
  TExif before;
  before.ReadFromFile(p);
  ASSERT_TRUE(before.ValidGeoTag());
  TfrmInvImages v;
  v.setAttribute(Qt::WA_DeleteOnClose, false);
  v.SetPath(p);
  v.SetIsEditable(true);
  ASSERT_TRUE(v.Rotate(false));
  EXPECT_TRUE(v.ImageRotated());
  QImageReader r(p);
  EXPECT_EQ(r.size(), QSize(20, 40));
  // The mark of the upper-left corner is now at the upper right.
  const QImage turned = QImage(p);
  EXPECT_GT(turned.pixelColor(17, 3).red(), 150);
  EXPECT_LT(turned.pixelColor(2, 3).red(), 100);
  TExif after;
  after.ReadFromFile(p);
  ASSERT_TRUE(after.ValidGeoTag());
  EXPECT_NEAR(after.GPSLat(), before.GPSLat(), 1e-9);
  EXPECT_NEAR(after.GPSLong(), before.GPSLong(), 1e-9);
  auto image = Exiv2::ImageFactory::open(QFile::encodeName(p).toStdString());
  image->readMetadata();
  EXPECT_EQ(image->exifData()["Exif.Image.Orientation"].toLong(), 1);
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"P1_1.jpg"});   // no temporary left

  // Lossless formats come back the same after a turn each way; GIF goes through GDAL.
  QImage png(6, 4, QImage::Format_RGB32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) png.setPixelColor(x, y, QColor(x * 40, y * 60, 90));
  ASSERT_TRUE(png.save(tmp.file("a.png")));
  ASSERT_TRUE(TfrmInvImages::RotateFile(tmp.file("a.png"), tmp.file("b.png"), true));
  ASSERT_TRUE(TfrmInvImages::RotateFile(tmp.file("b.png"), tmp.file("c.png"), false));
  EXPECT_EQ(QImage(tmp.file("c.png")).convertToFormat(QImage::Format_RGB32), png);
  ASSERT_TRUE(TfrmInvImages::RotateFile(tmp.file("a.png"), tmp.file("d.gif"), false));
  EXPECT_EQ(QImageReader(tmp.file("d.gif")).size(), QSize(4, 6));
  // A TIFF photo is read and written too.
  ASSERT_TRUE(TfrmInvImages::RotateFile(tmp.file("a.png"), tmp.file("t.tif"), true));
  ASSERT_TRUE(TfrmInvImages::RotateFile(tmp.file("t.tif"), tmp.file("u.tiff"), false));
  EXPECT_EQ(QImage(tmp.file("u.tiff")).convertToFormat(QImage::Format_RGB32), png);
  QString why;
  EXPECT_FALSE(TfrmInvImages::RotateFile(tmp.file("a.png"), tmp.file("e.xyz"), false, &why));
  EXPECT_FALSE(why.isEmpty());
  EXPECT_FALSE(QFile::exists(tmp.file("e.xyz")));
}

// A turn of the photo at p that must fail: the reason is shown and the photo stays as it was.
static void expectTurnRefused(const QString &p) {
  SCOPED_TRACE(p.toStdString());
  const QByteArray was = bytesOf(p);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk);
  TfrmInvImages v;
  v.setAttribute(Qt::WA_DeleteOnClose, false);
  v.SetPath(p);
  v.SetIsEditable(true);
  EXPECT_FALSE(v.Rotate(false));
  EXPECT_FALSE(v.ImageRotated());
  EXPECT_EQ(bytesOf(p), was);
}

TEST(InvImages, AFailedTurnLeavesThePhotoWhereAndAsItWas) {
  TempDir tmp;
  const QString odd = photo(tmp.file("P1_1.jpg"));
  QFile::rename(odd, tmp.file("P1_1.xyz"));
  QFile bad(tmp.file("P1_2.jpg"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a picture");
  bad.close();
  expectTurnRefused(tmp.file("P1_1.xyz"));
  expectTurnRefused(tmp.file("P1_2.jpg"));
  EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), (QStringList{"P1_1.xyz", "P1_2.jpg"}));
}

TEST(InvImages, ATurnIntoAReadOnlyFolderLeavesThePhotoUntouched) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
  TempDir tmp;
  QDir().mkpath(tmp.file("ro"));
  const QString p = photo(tmp.file("ro/P1_1.jpg"));
  QFile::setPermissions(tmp.file("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  mirvalo::test::AtScopeEnd writable([&] {
    QFile::setPermissions(tmp.file("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  });
  expectTurnRefused(p);
}

TEST(InvImages, OkWritesTheChosenDirectionAndCreatesAMissingSidecar) {
  TempDir tmp;
  const QString p = photo(tmp.file("P1_1.jpg"));
  const QString sidecar = TzkImageMetaData::SidecarPath(p);
  TfrmInvImages v;
  v.setAttribute(Qt::WA_DeleteOnClose, false);
  v.SetPath(p);
  v.SetIsEditable(true);
  EXPECT_EQ(v.cmbOrientation->currentData().toInt(), int(imdNone));
  v.btnOkClick();
  EXPECT_EQ(v.result(), QDialog::Accepted);
  ASSERT_TRUE(QFile::exists(sidecar));
  EXPECT_TRUE(QString::fromUtf8(bytesOf(sidecar)).contains(QStringLiteral("None")));

  // A read-only viewer only closes.
  QFile::remove(sidecar);
  TfrmInvImages ro;
  ro.setAttribute(Qt::WA_DeleteOnClose, false);
  ro.SetPath(p);
  ro.SetIsEditable(false);
  EXPECT_FALSE(ro.cmbOrientation->isEnabled());
  EXPECT_FALSE(ro.btnRotate90->isEnabled());
  EXPECT_FALSE(ro.btnRotate270->isEnabled());
  ro.btnOkClick();
  EXPECT_FALSE(QFile::exists(sidecar));
}

TEST(InvImages, ZoomKeepsTheSpotUnderTheMouseAndTheCoordinatesNameTheSystem) {
  struct Row {
    int dy;
    QRect want;
  };
  // Dragging down by half the window's height doubles the size; up by a quarter halves it.
  for (const Row &r : {Row{200, QRect(-50, -40, 200, 160)}, Row{-100, QRect(25, 20, 50, 40)}, Row{0, QRect(0, 0, 100, 80)}})
    EXPECT_EQ(TfrmInvImages::ZoomRect(QRect(0, 0, 100, 80), QPoint(50, 40), r.dy, 400), r.want) << r.dy;

  ImagesPlan plan;
  TfrmInvImages v;
  v.setAttribute(Qt::WA_DeleteOnClose, false);
  v.SetShape(plan.points->GetShape(1));
  EXPECT_EQ(v.Coords(), QStringLiteral("SweRef99TM: nord/syd 7010000 öst/väst 510000"));
  EXPECT_EQ(v.lblCoord->text(), QStringLiteral("    SweRef99TM: nord/syd 7010000 öst/väst 510000"));
  TGIS_LayerVector rt90;
  rt90.Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  rt90.SetCSByEPSG(2400);
  TGIS_Shape *s = rt90.CreateShape();
  s->AddPoint(GisPoint(1500000, 7200000));
  v.SetShape(s);
  EXPECT_EQ(v.Coords(), QStringLiteral("RT90 nord/syd: 7200000 öst/väst 1500000"));
}

// The picture is set before the viewer is shown: it fills the viewport once that has its size,
// and again when the window is resized.
TEST(InvImages, ThePictureFillsTheViewerWhenItIsShownAndResized) {
  TempDir tmp;
  TfrmInvImages v;
  v.setAttribute(Qt::WA_DeleteOnClose, false);
  v.SetPath(photo(tmp.file(QStringLiteral("p.jpg"))));
  v.show();
  QApplication::processEvents();
  const QSize shown = v.sbImg->viewport()->size();
  EXPECT_GT(shown.width(), 300);
  EXPECT_EQ(v.ImageControl()->geometry(), QRect(QPoint(0, 0), shown));
  v.resize(v.width() + 80, v.height() + 40);
  QApplication::processEvents();
  EXPECT_NE(v.sbImg->viewport()->size(), shown);
  EXPECT_EQ(v.ImageControl()->geometry(), QRect(QPoint(0, 0), v.sbImg->viewport()->size()));
}

TEST(InvImages, TheDemoPointsShowTheirPhotosInTheWindow) {
  TempDir tmp;
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(tmp.path())) << demo.ErrorText().toStdString();
  PlanDefs defs(tmp.path(), 3006, TzkDemoData::ExtId());
  auto lay = mirvalo::test::openShapes(TzkRBPDefsPlan::InvPktPath(TzkDemoData::PlanRoot(tmp.path())));
  std::vector<TGIS_Uid> uids;
  for (TGIS_Shape *shp : lay->Loop()) uids.push_back(shp->Uid());
  int withPhotos = 0, photos = 0;
  TfrmInvPkt frm;
  for (TGIS_Uid uid : uids) {
    frm.SetShape(lay->GetShape(uid));
    withPhotos += frm.lvImg->count() > 0;
    photos += frm.lvImg->count();
    EXPECT_EQ(frm.lvImg->isHidden(), frm.lvImg->count() == 0);
  }
  EXPECT_EQ(withPhotos, 4);
  EXPECT_EQ(photos, 8);
}

TEST(InvImages, ADoubleClickOpensTheViewerAndATurnOrDirectionRenewsTheEntry) {
  ImagesPlan plan;
  QDir().mkpath(plan.imageDir());
  const QString p = photo(plan.imageDir() + QStringLiteral("/P1_1.jpg"), QSize(40, 40));
  TfrmInvPkt frm;
  frm.SetShape(plan.points->GetShape(1));
  frm.SetIsReadOnly(false);
  ASSERT_EQ(frm.lvImg->count(), 1);
  QListWidgetItem *entry = frm.lvImg->item(0);
  frm.lvImg->setCurrentItem(entry);
  auto redAt = [entry](int x, int y) { return entry->icon().pixmap(96, 96).toImage().pixelColor(x, y).red() > 150; };
  EXPECT_TRUE(redAt(5, 5));
  // The viewer is modal for an editable window: turn the photo, choose north and close with Ok.
  bool ran = false;
  QTimer::singleShot(0, &frm, [&] {
    auto *v = frm.findChild<TfrmInvImages *>();
    if (!v) return;
    ran = true;
    v->Rotate(false);
    v->cmbOrientation->setCurrentIndex(v->cmbOrientation->findData(int(imdNorth)));
    v->btnOkClick();
  });
  frm.lvImgDblClick();
  ASSERT_TRUE(ran);
  ASSERT_EQ(frm.lvImg->count(), 1);
  EXPECT_EQ(frm.lvImg->item(0)->text(), QStringLiteral("P1_1 (Nord)"));
  EXPECT_TRUE(redAt(90, 5));
  EXPECT_FALSE(redAt(5, 5));
  EXPECT_EQ(frm.findChild<TfrmInvImages *>(), nullptr);
}
