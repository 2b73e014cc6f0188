// The shape clipboard: a one-shape shapefile in the private temporary folder, read back into
// shapes; and the canvas patch.
#include "editing/zkClipBoardShape.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "ClipBoardFixture.h"
#include "MapFixture.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace {

using ClipBoard = ClipBoardOn<MainMap>;

// Runs all parts into one list in order, so two shapes compare equal here when their vertices
// match in sequence, even if the breaks between parts differ.
std::vector<TGIS_Point> pointsOf(const TGIS_Shape &shp) {
  std::vector<TGIS_Point> pts;
  for (int p = 0; p < shp.GetNumParts(); ++p)
    for (int i = 0; i < shp.GetPartSize(p); ++i) pts.push_back(shp.GetPoint(p, i));
  return pts;
}

} // namespace

// Follows one clipboard from empty to filled, overwritten and cleared. The source shape stays in
// its layer throughout, so its geometry can be compared with what each paste gives.
TEST_F(ClipBoard, CopiesAShapeAndPastesItsFieldsExceptTheSkippedOnes) {
  TzkClipBoardShape clip;
  EXPECT_FALSE(clip.HasData()) << "nothing was ever copied";
  EXPECT_EQ(clip.AssignedFromShapeType(), TGIS_ShapeType::Unknown);

  viewer.SetCSByEPSG(3006);
  auto src = planLayer(TGIS_ShapeType::Polygon);
  const TGIS_Shape *stored =
      fill(*src, {{0, 0}, {0, 10}, {10, 10}, {0, 0}}, 57, "{11111111-1111-1111-1111-111111111111}", "Källa");
  clip.Assign(stored);
  EXPECT_TRUE(clip.HasData());
  EXPECT_EQ(clip.AssignedFromShapeType(), TGIS_ShapeType::Polygon);
  const QString file = TzkClipBoardShape::FileName();
  EXPECT_TRUE(file.startsWith(defs->TempDir())) << "kept in the program's private folder, not the shared one";
  const auto info = mirvalo::test::ogrinfoSummary(file);
  // The outside reading of the file counts only where the ogrinfo tool could be run; elsewhere the
  // test goes on without it.
  if (info.Ran) {
    EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
    EXPECT_TRUE(info.Out.contains("Feature Count: 1")) << info.Out.toStdString();
    EXPECT_TRUE(info.Out.contains("SWEREF99 TM")) << info.Out.toStdString();
  }

  struct Case {
    const char *skip;
    int id;
    QString guid;
  };
  const QString keptGuid = "{22222222-2222-2222-2222-222222222222}";
  // The skip list is split at semicolons and its names match in any letter case: both "GUID;ID"
  // and "guid;Id" leave the target's own 3 and keptGuid in place. Namn is in no list, so it turns
  // from Mål into Källa each time.
  for (const Case &c : std::vector<Case>{{"GUID;ID", 3, keptGuid},
                                         {"guid;Id", 3, keptGuid},
                                         {"", 57, "{11111111-1111-1111-1111-111111111111}"}}) {
    // The target's layer has a field the clipboard lacks: it keeps its value.
    auto dst = planLayer(TGIS_ShapeType::Polygon);
    dst->AddField("Egen", TGIS_FieldType::String, 10);
    TGIS_Shape *target = fill(*dst, {{50, 50}, {50, 60}, {60, 60}, {50, 50}}, 3, keptGuid, "Mål");
    target->SetField("Egen", "kvar");
    EXPECT_TRUE(clip.AssignTo(target, c.skip)) << c.skip;
    EXPECT_EQ(target->GetFieldAsInteger("ID"), c.id) << c.skip;
    EXPECT_EQ(target->GetFieldAsString("GUID"), c.guid) << c.skip;
    EXPECT_EQ(target->GetFieldAsString("Namn"), "Källa") << c.skip;
    EXPECT_EQ(target->GetFieldAsString("Egen"), "kvar") << c.skip;
    // A paste replaces the geometry instead of adding to it: the four vertices around (50, 50) are
    // gone.
    EXPECT_EQ(pointsOf(*target), pointsOf(*stored)) << c.skip;
  }

  // A shape of no layer: geometry only, so a paste changes no field.
  TGIS_Shape loose(TGIS_ShapeType::Arc);
  loose.AddPoint(GisPoint(1, 2));
  loose.AddPoint(GisPoint(3, 4));
  // A temporary clipboard does the copying, and clip then pastes the line. The content therefore
  // belongs to the shared file and not to one clipboard object, and the polygon copied earlier is
  // overwritten.
  TzkClipBoardShape().Assign(&loose);
  EXPECT_TRUE(clip.HasData());
  auto dst = planLayer(TGIS_ShapeType::Arc);
  TGIS_Shape *target = fill(*dst, {{9, 9}, {8, 8}}, 5, "{g}", "Orörd");
  EXPECT_TRUE(clip.AssignTo(target, ""));
  EXPECT_EQ(clip.AssignedFromShapeType(), TGIS_ShapeType::Arc);
  EXPECT_EQ(pointsOf(*target), (std::vector<TGIS_Point>{{1, 2}, {3, 4}}));
  EXPECT_EQ(target->GetFieldAsInteger("ID"), 5);
  EXPECT_EQ(target->GetFieldAsString("Namn"), "Orörd");

  // Assigning null clears the clipboard: the file goes, and a later paste returns false.
  clip.Assign(nullptr);
  EXPECT_FALSE(clip.HasData());
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_FALSE(clip.AssignTo(target, ""));
}

// Pastes values that a DBF table would cut short, then checks that the companion file holding them
// is used only with the shapefile it was written for.
TEST_F(ClipBoard, KeepsValuesAShapefileCannotHold) {
  viewer.SetCSByEPSG(3006);
  // 304 characters, above the 254 that a DBF text field can hold.
  const QString longText = QString(300, QChar(u'ö')) + "slut";
  const auto layerWithLongFields = [this] {
    auto lay = planLayer(TGIS_ShapeType::Arc);
    // Names alike in their first ten characters, as a DBF would cut them.
    lay->AddField("Anteckningar", TGIS_FieldType::String, 1024);
    lay->AddField("Anteckningar2", TGIS_FieldType::String, 20);
    lay->AddField("Uppdaterad", TGIS_FieldType::Date, 0);
    return lay;
  };
  auto src = layerWithLongFields();
  TGIS_Shape *stored = fill(*src, {{0, 0}, {10, 10}}, 7, "{k}", "Källa");
  stored->SetField("Anteckningar", longText);
  stored->SetField("Anteckningar2", "andra");
  // The time of day matters here, since a DBF date field stores the day alone.
  const QDateTime when(QDate(2024, 5, 17), QTime(13, 45, 10));
  stored->SetField("Uppdaterad", when);
  TzkClipBoardShape clip;
  clip.Assign(stored);

  // Built by the same lambda as the source, so both layers have the same long field names for the
  // paste to match.
  auto dst = layerWithLongFields();
  TGIS_Shape *target = fill(*dst, {{5, 5}, {6, 6}}, 1, "{m}", "Mål");
  ASSERT_TRUE(clip.AssignTo(target, "ID"));
  const QString pasted = target->GetFieldAsString("Anteckningar");
  EXPECT_TRUE(pasted == longText) << "pasted " << pasted.size() << " characters of " << longText.size();
  EXPECT_EQ(target->GetFieldAsString("Anteckningar2"), "andra");
  EXPECT_EQ(target->GetFieldAsDateTime("Uppdaterad"), when);
  EXPECT_EQ(target->GetFieldAsString("Namn"), "Källa");
  EXPECT_EQ(target->GetFieldAsInteger("ID"), 1) << "skipped";

  // A shapefile put in place without its values (by an older writer) is read alone: values kept
  // for another shape never come with it.
  const QString values = QFileInfo(TzkClipBoardShape::FileName()).path() + "/" +
                         QFileInfo(TzkClipBoardShape::FileName()).completeBaseName() + ".values";
  const QString aside = values + ".kept";
  // The copy must be taken before the next Assign, while the companion file still belongs to the
  // first shape. Afterwards it is put beside the second shape's shapefile, which makes a pair that
  // does not belong together.
  ASSERT_TRUE(QFile::copy(values, aside));
  TGIS_Shape *other = fill(*src, {{1, 1}, {2, 2}}, 8, "{o}", "Annan");
  other->SetField("Anteckningar", "kort");
  clip.Assign(other);
  // QFile::rename does not overwrite an existing file, so the second shape's own values have to go
  // first.
  QFile::remove(values);
  ASSERT_TRUE(QFile::rename(aside, values));
  ASSERT_TRUE(clip.AssignTo(target, ""));
  // Annan and 8 come from the shapefile. Had the stale values been used, the result would be Källa
  // and 7.
  EXPECT_EQ(target->GetFieldAsString("Namn"), "Annan");
  EXPECT_EQ(target->GetFieldAsInteger("ID"), 8);

  clip.Assign(nullptr);
  EXPECT_FALSE(QFileInfo::exists(values));
}

TEST_F(ClipBoard, PastesAShapeOfAnotherSystemWhereItWasOnTheMap) {
  viewer.SetCSByEPSG(3006);
  const auto wgs = TGIS_CSFactory::ByEPSG(4326), sweref = TGIS_CSFactory::ByEPSG(3006);
  const std::vector<TGIS_Point> track{{18, 67}, {18.01, 67.01}};
  std::vector<TGIS_Point> onMap;
  // The expected map position is worked out by converting each point directly, independently of
  // the clipboard.
  for (const TGIS_Point &p : track) onMap.push_back(wgs->ToCS(*sweref, p));

  auto src = planLayer(TGIS_ShapeType::Arc);
  src->SetCSByEPSG(4326);
  TzkClipBoardShape clip;
  clip.Assign(fill(*src, {track[0], track[1]}, 1, "{s}", "Spår"));

  struct Case {
    int epsg;                        // the target layer's system; 0 for none
    std::vector<TGIS_Point> expect;
    // In units of the target's system: 0.01 is a centimetre in metres, and 1e-7 degrees of
    // latitude is about the same on the ground.
    double tol;
  };
  for (const Case &c : std::vector<Case>{{3006, onMap, 0.01}, {4326, track, 1e-7}, {0, onMap, 0.01}}) {
    auto dst = planLayer(TGIS_ShapeType::Arc);
    // A layer left without a system receives the map's coordinates, the same as one in 3006.
    if (c.epsg) dst->SetCSByEPSG(c.epsg);
    TGIS_Shape *target = fill(*dst, {{5, 5}, {6, 6}}, 2, "{d}", "Mål");
    ASSERT_TRUE(clip.AssignTo(target, "")) << c.epsg;
    const std::vector<TGIS_Point> got = pointsOf(*target);
    // Stops the test on a size mismatch, because the loop below indexes both lists by the size of
    // one.
    ASSERT_EQ(got.size(), c.expect.size()) << c.epsg;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].X, c.expect[i].X, c.tol) << c.epsg << " point " << i;
      EXPECT_NEAR(got[i].Y, c.expect[i].Y, c.tol) << c.epsg << " point " << i;
    }
  }
}

TEST(CanvasCopy, PutsBackThePatchAroundAPoint) {
  QImage canvas(200, 200, QImage::Format_ARGB32);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) canvas.setPixel(x, y, qRgb(x, y, 7));
  // QImage shares its pixels until one copy is written to, so filling the canvas later leaves this
  // one as it was.
  const QImage before = canvas;
  TzkCanvasCopy copy;
  copy.SetCanvas(&canvas);
  copy.Save(QPoint(100, 100));
  canvas.fill(Qt::black);
  copy.Restore();
  // Exactly the pixels from (84, 84) to (115, 115) come back.
  for (int y = 80; y < 120; ++y)
    for (int x = 80; x < 120; ++x) {
      // The patch is 32 pixels wide, 16 before the saved point and 15 after it. The scan goes four
      // pixels further on each side to catch a patch that is too large.
      const bool inside = x >= 84 && x <= 115 && y >= 84 && y <= 115;
      ASSERT_EQ(canvas.pixel(x, y), inside ? before.pixel(x, y) : qRgb(0, 0, 0)) << x << "," << y;
    }
}
