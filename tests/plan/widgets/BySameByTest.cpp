/*
 * Tests two operations that sort data by sameby: grouping copies point files into a folder per
 * sameby, and clipping copies the objects that touch a sameby's area into a new file. Both look up
 * polygons in the boundary layer under the data root, so a test writes that layer before it runs
 * the operation. Points are given in SWEREF 99 TM and converted with toRT90 where a file should be
 * in the other system, which makes the operations convert on their own. Results are judged by
 * reading the files back and, where ogrinfo can be run, by its exit code.
 */
#include "core/zkCoordinateSystem.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "plan/widgets/FClipBySameBy.h"
#include "plan/zkGroupBySameBy.h"
#include "PlanTestSupport.h"
#include "tools/demodata/zkDemoData.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

const std::vector<TFld> kByFlds = {{"Sameby_Id", TGIS_FieldType::Number, 6, 0}, {"Namn", TGIS_FieldType::String, 60, 0}};

// Two neighbouring samebyar in SWEREF 99 TM: Gabna (105, "PE") west of Grans (145, "RA").
const TGIS_Extent kGabna = {400000, 7000000, 410000, 7010000}, kGrans = {410000, 7000000, 420000, 7010000};
// The first two are the centres of their squares, 5 km from the nearest edge, so rounding in a
// conversion cannot move them across a border. The third lies 10 km east of Grans.
const TGIS_Point kInGabna{405000, 7005000}, kInGrans{415000, 7005000}, kOutside{430000, 7005000};

QString boundaryPath(const QString &dataRoot) { return dataRoot + QStringLiteral("/vAzaVeza/LstGIS.1/sameby.shp"); }

Rec byRec(int id, const char *namn, const TGIS_Extent &e) {
  return {rect(e.XMin, e.YMin, e.XMax, e.YMax), {{"Sameby_Id", id}, {"Namn", QString::fromUtf8(namn)}}};
}

// The polygons are named Alfa and Beta, unlike the samebyar themselves, so the folder names show
// that grouping takes its name from the layer's Namn field. Alfa comes first and so has the lower
// uid, which settles ties.
void writeTwoByar(const QString &dataRoot) {
  writeShapes(boundaryPath(dataRoot), TGIS_ShapeType::Polygon, kByFlds, 3006,
              {byRec(105, "Alfa", kGabna), byRec(145, "Beta", kGrans)});
}

// Needs zkDefs, so a PlanDefs must be alive when this is called.
TGIS_Point toRT90(const TGIS_Point &p) {
  const TzkCoordinateSystem &cs = *zkDefs->CoordinateSystems();
  return cs.CSSweRef99TM()->ToCS(*cs.CSRT90(), p);
}

// A point file of runs of equal points, in order.
void writePoints(const QString &path, int epsg, const std::vector<std::pair<TGIS_Point, int>> &runs) {
  // Nr is the number of records so far and thus runs on across the runs: after 600 points of the
  // first run, the second starts at 600.
  std::vector<Rec> recs;
  for (const auto &[p, n] : runs)
    for (int i = 0; i < n; ++i) recs.push_back({{p}, {{"Nr", int(recs.size())}}});
  writeShapes(path, TGIS_ShapeType::Point, {{"Nr", TGIS_FieldType::Number, 8, 0}}, epsg, recs);
}

// Lists one level only, so files copied into subfolders are not counted with the originals.
QStringList filesIn(const QString &dir) { return QDir(dir).entryList(QDir::Files, QDir::Name); }

}  // namespace

// ---- grouping --------------------------------------------------------------------------------------

TEST(GroupBySameBy, CopiesEachFileIntoTheFolderOfTheSamebyOfMostOfItsFirstPoints) {
  TempDir data;
  PlanDefs defs(data.path(), 3006);
  writeTwoByar(data.path());
  struct Case {
    const char *File;
    int EPSG;
    std::vector<std::pair<TGIS_Point, int>> Runs;
    const char *Folder;  // null: stays ungrouped
  };
  // The same place as kInGrans but with RT90 coordinates. Compared unconverted with the SWEREF
  // polygons it would not fall in Grans, so the case shows that the file's own system is
  // respected.
  const TGIS_Point gransRT90 = toRT90(kInGrans);
  // In "first", 300 + 701 points use up the 1001 that count and Beta wins; counting all would give
  // Alfa 2300 against 701. In "outside", 3000 points without a sameby use up none of the 1001, so
  // the single one after them decides. "tie" puts Grans first in the file to show that order of
  // appearance does not settle it.
  const std::vector<Case> cases = {
      {"ab", 3006, {{kInGabna, 600}, {kInGrans, 401}}, "Alfa"},
      {"ba", 3006, {{kInGabna, 400}, {kInGrans, 600}}, "Beta"},
      {"first", 3006, {{kInGabna, 300}, {kInGrans, 701}, {kInGabna, 2000}}, "Beta"},  // only 1001 count
      {"outside", 3006, {{kOutside, 3000}, {kInGrans, 1}}, "Beta"},                   // outside is not counted
      {"tie", 3006, {{kInGrans, 500}, {kInGabna, 500}}, "Alfa"},                     // the lower uid
      {"rt90", 2400, {{gransRT90, 10}}, "Beta"},
      {"none", 3006, {{kOutside, 10}}, nullptr},
  };
  const QString dir = data.file(QStringLiteral("collars"));
  // All files share one folder, so a single Execute has to keep the votes of one file apart from
  // those of the next.
  for (const Case &c : cases) writePoints(dir + QLatin1Char('/') + QString::fromLatin1(c.File) + QStringLiteral(".shp"), c.EPSG, c.Runs);

  TzkGroupBySameBy group;
  group.Execute(dir);
  EXPECT_EQ(group.SourceDir(), dir);
  for (const Case &c : cases) {
    const QString file = QString::fromLatin1(c.File);
    // Both folders are checked for every file, so a copy in the wrong place fails as well as a
    // missing one. A null Folder makes the expected value false for both.
    for (const char *folder : {"Alfa", "Beta"}) {
      const bool there = QFileInfo::exists(dir + QLatin1Char('/') + QString::fromLatin1(folder) + QLatin1Char('/') + file + QStringLiteral(".shp"));
      EXPECT_EQ(there, c.Folder && QString::fromLatin1(c.Folder) == QString::fromLatin1(folder)) << c.File << " in " << folder;
    }
    EXPECT_TRUE(QFileInfo::exists(dir + QLatin1Char('/') + file + QStringLiteral(".shp"))) << c.File << " stays";
  }
  // The whole file set goes, and it still reads.
  EXPECT_EQ(filesIn(dir + QStringLiteral("/Alfa")).filter(QStringLiteral("ab.")).size(), filesIn(dir).filter(QStringLiteral("ab.")).size());
  const OgrinfoResult info = ogrinfoSummary(dir + QStringLiteral("/Alfa/ab.shp"));
  // Ran is false when ogrinfo could not be started; the check is then skipped so that the tests do
  // not depend on it being installed.
  if (info.Ran) {
    EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
  }
}

TEST(GroupBySameBy, CountsSamebyarOfEveryUid) {
  TempDir data;
  PlanDefs defs(data.path(), 3006);
  std::vector<Rec> recs;
  // Fills the layer with 1499 squares of 50 m, 100 to a row and 100 m apart, so none overlap. The
  // last, i = 1498, is in column 98 of row 14, still hundreds of kilometres south of Gabna.
  for (int i = 0; i < 1499; ++i) {
    const double x = 100000 + 100 * (i % 100), y = 6200000 + 100 * (i / 100);
    recs.push_back(byRec(0, "Liten", {x, y, x + 50, y + 50}));
  }
  // Becomes shape 1500. A tally with room for fewer uids would lose its votes and the folder would
  // not appear.
  recs.push_back(byRec(105, "Sista", kGabna));
  writeShapes(boundaryPath(data.path()), TGIS_ShapeType::Polygon, kByFlds, 3006, recs);
  const QString dir = data.file(QStringLiteral("collars"));
  // Five points are enough: the limit of 1001 is a maximum, not a number that must be reached.
  writePoints(dir + QStringLiteral("/a.shp"), 3006, {{kInGabna, 5}});

  TzkGroupBySameBy group;
  group.Execute(dir);
  EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/Sista/a.shp")));
}

TEST(GroupBySameBy, DoesNothingWithoutFolderOrPolygons) {
  TempDir data;
  PlanDefs defs(data.path(), 3006);
  const QString dir = data.file(QStringLiteral("collars"));
  writePoints(dir + QStringLiteral("/a.shp"), 3006, {{kInGabna, 5}});
  TzkGroupBySameBy group;
  group.Execute(dir);  // no samebyar polygons
  group.Execute(data.file(QStringLiteral("missing")));
  // Neither call may leave an empty folder behind; the second also has to cope with a source
  // folder that does not exist.
  EXPECT_EQ(QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
}

// ---- clipping -----------------------------------------------------------------------------------------

class ClipBySameByTest : public ::testing::Test {
protected:
  // Runs after the members are constructed, so defs_ already exists when toRT90 needs the
  // coordinate systems.
  void SetUp() override {
    writeTwoByar(data_.path());
    // Gabna's compiled plan: a winter tract west of its polygon in SWEREF 99 TM, a summer tract
    // north of it in RT90.
    const QString bete = data_.file(QStringLiteral("ByarData/PE/BetesL_Indeln/Bete"));
    // Shares the polygon's western edge at x = 400000 and reaches 10 km beyond it, so a point
    // inside can be found only if the plan's tracts are added to the polygon.
    writeShapes(bete + QStringLiteral("/Bete_vinter.shp"), TGIS_ShapeType::Polygon, {}, 3006,
                {{rect(390000, 7000000, 400000, 7005000), {}}});
    std::vector<TGIS_Point> north;
    // The corners are converted one by one and stored under EPSG 2400, so this tract must be
    // converted back before it can be joined with the others.
    for (const TGIS_Point &p : rect(400000, 7010000, 405000, 7015000)) north.push_back(toRT90(p));
    writeShapes(bete + QStringLiteral("/Bete_sommar.shp"), TGIS_ShapeType::Polygon, {}, 2400, {{north, {}}});
    QDir().mkpath(data_.file(QStringLiteral("out")));
  }

  // An RT90 point source with a text and a number field.
  QString writeSource(const std::vector<TGIS_Point> &swerefPoints, const QString &name = QStringLiteral("src.shp")) {
    std::vector<Rec> recs;
    // Namn and Nr both encode the index, p3 and 30 for the fourth point, so a copied point can be
    // traced to its origin whatever the order of the output.
    for (size_t i = 0; i < swerefPoints.size(); ++i)
      recs.push_back({{toRT90(swerefPoints[i])}, {{"Namn", QStringLiteral("p%1").arg(i)}, {"Nr", int(i) * 10}}});
    const QString path = data_.file(QStringLiteral("src/") + name);
    writeShapes(path, TGIS_ShapeType::Point, {{"Namn", TGIS_FieldType::String, 20, 0}, {"Nr", TGIS_FieldType::Number, 6, 0}},
                2400, recs);
    return path;
  }

  // Adds to the selection and clears nothing, so repeated calls choose several samebyar. The
  // brackets are part of the match, which keeps a short id from matching the end of a longer one.
  // An id not in the list changes nothing.
  void select(TfrmClipBySameBy &frm, const QString &extId) {
    for (int i = 0; i < frm.lbSameByar->count(); ++i)
      if (frm.lbSameByar->item(i)->text().endsWith(QLatin1Char('(') + extId + QLatin1Char(')'), Qt::CaseInsensitive))
        frm.lbSameByar->item(i)->setSelected(true);
  }

  // The window with its sources and destination chosen through its dialogs.
  std::unique_ptr<TfrmClipBySameBy> window(const QStringList &sources, const QString &dst = QStringLiteral("out/ut.shp")) {
    auto frm = std::make_unique<TfrmClipBySameBy>();
    // The answer is queued before the click that opens the dialog, because the handler asks for it
    // while it runs. The same holds for the destination below.
    questions_->ExpectOpenFile(sources, QStringLiteral("Ange filer att kopiera från"));
    frm->btnSrcAddClick();
    questions_->ExpectSaveFile(data_.file(dst), QStringLiteral("Ange filnamn för destinationen"));
    frm->btnDstPathClick();
    return frm;
  }

  struct Copied {
    TGIS_Point P;
    QString Namn;
    int Nr;
  };
  std::vector<Copied> read(const QString &path, int *epsg = nullptr) {
    std::vector<Copied> out;
    auto lay = openShapes(path);
    // Gives 0 when the file has no coordinate system, which no test accepts as a valid answer.
    if (epsg) *epsg = lay->CS() ? lay->CS()->EPSG() : 0;
    for (TGIS_Shape *s : lay->Loop())
      out.push_back({s->GetFirstPoint(), s->GetFieldAsString(QStringLiteral("Namn")), s->GetFieldAsInteger(QStringLiteral("Nr"))});
    return out;
  }

  // The order of these members counts: defs_ reads data_.path() when it is constructed, and the
  // folder must still be there when defs_ is destroyed.
  TempDir data_;
  PlanDefs defs_{data_.path(), 3006};
  ScopedScriptedQuestions questions_;
};

// One window is taken through the checks in turn: sameby, buffer, sources, destination. Each step
// mends the fault just reported, so the next message shows which check follows.
TEST_F(ClipBySameByTest, ChecksItsInputInOrder) {
  auto frm = std::make_unique<TfrmClipBySameBy>();
  EXPECT_FALSE(frm->InputCheck());
  EXPECT_EQ(frm->Message(), QStringLiteral("Välj åtminstone en sameby"));
  select(*frm, QStringLiteral("PE"));
  struct Case {
    const char *Buffer;
    const char *Message;
    double Kept;
  } const cases[] = {
      {"x", "Ogiltigt värde för buffer", 0}, {"-5", "Ogiltigt värde för buffer", 0},
      {"  ", "Ange källor att kopiera från", 0},  // empty: no buffer the first time
      {" 2,5 ", "Ange källor att kopiera från", 2.5},
      {"", "Ange källor att kopiera från", 2.5},  // empty keeps the last distance
  };
  // The rounds depend on each other, since Kept is what the window remembers. After " 2,5 " has
  // set 2.5, the empty text in the last round must leave it there. The trimmed text is also
  // written back to the box.
  for (const Case &c : cases) {
    frm->edtBuffer->setText(QString::fromUtf8(c.Buffer));
    EXPECT_FALSE(frm->InputCheck());
    EXPECT_EQ(frm->Message(), QString::fromUtf8(c.Message)) << c.Buffer;
    EXPECT_EQ(frm->edtBuffer->text(), QString::fromUtf8(c.Buffer).trimmed());
    EXPECT_DOUBLE_EQ(frm->Buffer(), c.Kept) << c.Buffer;
  }
  questions_->ExpectOpenFile({QStringLiteral("/a.shp"), QStringLiteral("/b.shp")});
  frm->btnSrcAddClick();
  // Choosing /b.shp again leaves the list at two entries; a duplicate would have the same file
  // copied twice.
  questions_->ExpectOpenFile({QStringLiteral("/b.shp")});  // already listed
  frm->btnSrcAddClick();
  EXPECT_EQ(frm->lbSrc->count(), 2);
  EXPECT_FALSE(frm->InputCheck());
  EXPECT_EQ(frm->Message(), QStringLiteral("Ange en destination"));
  // A click on the destination's label chooses it too, starting in the export folder.
  questions_->ExpectSaveFile(QStringLiteral("/out/ut.shp"), QStringLiteral("Ange filnamn för destinationen"));
  // A release with the left button is sent straight to the label, which stands in for a click
  // without the window being shown.
  QMouseEvent click(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frm->lblDstPath, &click);
  EXPECT_EQ(frm->DstPath(), QStringLiteral("/out/ut.shp"));
  ASSERT_FALSE(questions_->Asked().empty());
  EXPECT_EQ(questions_->Asked().back().File.Folder, zkDefs->ExportDir());
  frm->rbRT90->setChecked(true);
  EXPECT_TRUE(frm->InputCheck());
  ASSERT_TRUE(frm->CS());
  EXPECT_EQ(frm->CS()->EPSG(), 2400);
  // "Ej angiven" has no external id: its file name starts with a blank.
  const TzkSameBy &none = *TzkRBPDefsPlan::SameByar().ItemsGet(0);
  EXPECT_EQ(none.ExtId(), QString());
  // The output name is the external id, a blank and the chosen file name, in the chosen folder: PE
  // with /out/ut.shp gives "/out/PE ut.shp".
  EXPECT_EQ(frm->OutPath(none), QStringLiteral("/out/ ut.shp"));
}

// The area of Gabna is its polygon with both tracts; points anywhere in it are copied with their
// fields, converted from RT90 to SWEREF 99 TM, and a buffer takes in what lies close outside.
TEST_F(ClipBySameByTest, CopiesWhatTouchesTheSamebysAreaIntoTheChosenSystem) {
  // The index is also the key to each point: 0 to 2 lie in the area, 3 is 300 m outside, and 4 and
  // 5 are at least 5 km away, so a buffer of 500 m must not take them in.
  const std::vector<TGIS_Point> pts = {
      kInGabna, {395000, 7002000}, {402000, 7012000},  // polygon, winter tract, summer tract
      {405000, 6999700},                               // 300 m south of the polygon
      kInGrans, {450000, 7300000}};
  const QString src = writeSource(pts);
  // A settings file beside the source; it should follow the copy under the new name, which is
  // checked below.
  data_.write(QStringLiteral("src/src.shp.ini"), "display settings");
  auto frm = window({src});
  select(*frm, QStringLiteral("PE"));
  frm->btnOkClick();
  // The file written bears the sameby's id, while the log names the destination as it was chosen,
  // hence two paths.
  const QString out = data_.file(QStringLiteral("out/PE ut.shp"));
  const QString dst = data_.file(QStringLiteral("out/ut.shp"));
  EXPECT_TRUE(frm->memLog->toPlainText().contains(dst + QStringLiteral(" skapad ok"))) << frm->memLog->toPlainText().toStdString();
  EXPECT_TRUE(frm->memLog->toPlainText().contains(QStringLiteral("och kopierat 3 objekt för src.shp")));
  int epsg = 0;
  std::vector<Copied> got = read(out, &epsg);
  EXPECT_EQ(epsg, 3006);
  ASSERT_EQ(got.size(), 3u);
  for (const Copied &c : got) {
    const size_t i = size_t(c.Nr / 10);
    // Must stop the test, as pts is indexed next. A negative Nr turns into a huge size_t and is
    // caught here too.
    ASSERT_LT(i, pts.size());
    EXPECT_EQ(c.Namn, QStringLiteral("p%1").arg(i));
    // The points went to RT90 in the source and back again in the copy, so they are compared to
    // within a centimetre and not exactly.
    EXPECT_NEAR(c.P.X, pts[i].X, 0.01);
    EXPECT_NEAR(c.P.Y, pts[i].Y, 0.01);
  }
  EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral(".ini")));
  const OgrinfoResult info = ogrinfoSummary(out);
  if (info.Ran) {
    EXPECT_EQ(info.ExitCode, 0) << info.Err.toStdString();
  }

  // 500 m around the area, in RT90: the point south of the polygon comes too, unconverted.
  frm->edtBuffer->setText(QStringLiteral("500"));
  frm->rbRT90->setChecked(true);
  frm->btnOkClick();
  // The same window writes to the same path again. Four points and not seven show that the earlier
  // result is replaced, not added to.
  got = read(out, &epsg);
  EXPECT_EQ(epsg, 2400);
  ASSERT_EQ(got.size(), 4u);
  const TGIS_Point rt90 = toRT90(kInGabna);
  // Without this flag the loop would pass in silence if the point with Nr 0 were missing.
  bool found = false;
  for (const Copied &c : got)
    if (c.Nr == 0) {
      found = true;
      EXPECT_NEAR(c.P.X, rt90.X, 0.01);
      EXPECT_NEAR(c.P.Y, rt90.Y, 0.01);
    }
  EXPECT_TRUE(found);
}

TEST_F(ClipBySameByTest, CopiesShapesWholeAndKeepsTheFirstSourcesFields) {
  // A polygon half inside Gabna keeps its whole outline.
  const QString src = data_.file(QStringLiteral("src/poly.shp"));
  // The first polygon straddles the border at x = 410000 with 2 km on either side. Cut at the
  // border it would measure 4 km², whole it measures 8, which the area check below tells apart.
  // The second lies 20 km away and must not be copied.
  writeShapes(src, TGIS_ShapeType::Polygon, {{"Typ", TGIS_FieldType::String, 10, 0}}, 3006,
              {{rect(408000, 7004000, 412000, 7006000), {{"Typ", QStringLiteral("kant")}}},
               {rect(430000, 7004000, 432000, 7006000), {{"Typ", QStringLiteral("bort")}}}});
  auto frm = window({src});
  select(*frm, QStringLiteral("PE"));
  frm->btnOkClick();
  auto lay = openShapes(data_.file(QStringLiteral("out/PE ut.shp")));
  int n = 0;
  for (TGIS_Shape *s : lay->Loop()) {
    ++n;
    EXPECT_EQ(s->GetFieldAsString(QStringLiteral("Typ")), QStringLiteral("kant"));
    EXPECT_NEAR(s->Area(), 4000.0 * 2000.0, 1);
  }
  EXPECT_EQ(n, 1);
}

TEST_F(ClipBySameByTest, RefusesWhatWouldOverwriteASourceOrHasNoArea) {
  // The name is chosen to collide: with src/ut.shp as destination, the output for PE is "src/PE
  // ut.shp", which is this very source.
  const QString src = writeSource({kInGabna}, QStringLiteral("PE ut.shp"));
  // The bytes are read before the window runs, and the file is closed again when the lambda
  // returns, so no open handle can get in the way of the operation.
  const QByteArray before = [&] {
    QFile f(src);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  auto frm = window({src}, QStringLiteral("src/ut.shp"));
  select(*frm, QStringLiteral("PE"));
  select(*frm, QStringLiteral("X1"));  // neither a compiled plan nor a polygon
  frm->btnOkClick();
  const QString log = frm->memLog->toPlainText();
  // One line for each sameby: the refusal for PE does not keep X1 from being tried and reported.
  EXPECT_EQ(log.count(QStringLiteral(" kunde ej skapas")), 2) << log.toStdString();
  QFile f(src);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  // A sameby without an area leaves no empty file behind.
  EXPECT_FALSE(QFileInfo::exists(data_.file(QStringLiteral("src/X1 ut.shp"))));
}

// ---- on the demonstration data ------------------------------------------------------------------------

// Every file the two operations write from the demonstration plan reads back in ogrinfo.
TEST(BySameByOnDemoData, GroupsAndClipsThePlansFiles) {
  TempDir data;
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(data.path())) << demo.ErrorText().toStdString();
  PlanDefs defs(data.path(), 3006);
  const TzkSameBy *by = TzkRBPDefsPlan::SameByar().Find(TzkDemoData::ExtId());
  // The uid is used as a shape number in the boundary layer below, so zero is ruled out first, and
  // the tests on the layer and the shape guard the chained calls that follow.
  ASSERT_TRUE(by && by->UId());
  ASSERT_NE(TzkRBPDefsPlan::SameByar().LayerPoly(), nullptr);
  ASSERT_NE(TzkRBPDefsPlan::SameByar().LayerPoly()->GetShape(by->UId()), nullptr);
  const QString namn = TzkRBPDefsPlan::SameByar().LayerPoly()->GetShape(by->UId())->GetFieldAsString(QStringLiteral("Namn"));
  const QString points = TzkRBPDefsPlan::InvPktPath(TzkDemoData::PlanRoot(data.path()));
  // A failed ASSERT returns from this lambda and not from the test, so the remaining files are
  // still checked. ASSERT also requires that the lambda returns nothing.
  auto readable = [](const QString &path) {
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    const OgrinfoResult info = ogrinfoSummary(path);
    if (info.Ran) {
      EXPECT_EQ(info.ExitCode, 0) << path.toStdString() << info.Err.toStdString();
    }
  };

  TzkGroupBySameBy group;
  // Grouping copies and does not move, so the same point file is still in place as the source for
  // clipping below.
  group.Execute(QFileInfo(points).absolutePath());
  readable(QFileInfo(points).absolutePath() + QLatin1Char('/') + namn + QStringLiteral("/Punkter.shp"));

  ScopedScriptedQuestions questions;
  TfrmClipBySameBy frm;
  questions->ExpectOpenFile({points});
  frm.btnSrcAddClick();
  // Set directly, without a dialog, so no save answer is queued. The folder is made before the
  // first click on OK.
  frm.SetDstPath(data.file(QStringLiteral("ut/demo.shp")));
  QDir().mkpath(data.file(QStringLiteral("ut")));
  // Sets the state of every item, so exactly those ending in the demo sameby's id are selected
  // whatever was chosen before.
  for (int i = 0; i < frm.lbSameByar->count(); ++i)
    frm.lbSameByar->item(i)->setSelected(frm.lbSameByar->item(i)->text().endsWith(QLatin1Char('(') + by->ExtId() + QLatin1Char(')')));
  // Both target systems go through the same window and to the same file name, so the second pass
  // also has to write over the result of the first.
  for (QRadioButton *rb : {frm.rbRT90, frm.rbSweRef}) {
    rb->setChecked(true);
    frm.btnOkClick();
    EXPECT_TRUE(frm.memLog->toPlainText().contains(QStringLiteral(" skapad ok"))) << frm.memLog->toPlainText().toStdString();
    readable(data.file(QStringLiteral("ut/") + by->ExtId() + QStringLiteral(" demo.shp")));
  }
}
