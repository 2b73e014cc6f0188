// The shape clipboard pasted into the sketch.
#include "editing/zkClipBoardShape.h"
#include "editing/widgets/zkEditSketch.h"
#include "ClipBoardFixture.h"
#include "MapFixture.h"

namespace {
using ClipBoard = ClipBoardOn<MainMap>;
} // namespace

TEST_F(ClipBoard, ALinePastedIntoAnAreaSketchLosesItsClosingVertex) {
  TzkEditSketch s;
  s.SetShapeType(TGIS_ShapeType::Polygon);
  auto areas = planLayer(TGIS_ShapeType::Polygon);
  TGIS_Shape *edited = fill(*areas, {}, -999, "{ny}", "Ny");
  // The clipboard holds no shape yet, so the paste is refused with a message.
  EXPECT_EQ(s.AssignFromClipboard(edited, "ID"), "Ingen skiss på klippbord att kopiera ifrån");

  auto lines = planLayer(TGIS_ShapeType::Arc);
  TzkClipBoardShape().Assign(fill(*lines, {{0, 0}, {100, 0}, {100, 50}}, 8, "{linje}", "Väg"));
  EXPECT_EQ(s.AssignFromClipboard(edited, "ID"), "Skiss kopierad från klippbord");
  ASSERT_EQ(s.PartCount(), 1);
  // As a ring the line would have a fourth vertex, a copy of (0, 0) at the end. The sketch keeps
  // its ring open while it is edited.
  ASSERT_EQ(s.PartPointCount(0), 3);
  EXPECT_EQ(s.PointLast(), GisPoint(100, 50)) << "the line's own vertices stay; only the ring's closing one goes";
  EXPECT_TRUE(edited->IsEmpty()) << "the sketch holds the geometry now";
  // The edited shape keeps its own id, -999 and not the copied 8, but takes over the name from the
  // clipboard.
  EXPECT_EQ(edited->GetFieldAsInteger("ID"), -999);
  EXPECT_EQ(edited->GetFieldAsString("Namn"), "Väg");
  // Finishing closes the ring again.
  EXPECT_TRUE(s.SketchOk());
  EXPECT_EQ(s.PartPointCount(0), 4);
}
