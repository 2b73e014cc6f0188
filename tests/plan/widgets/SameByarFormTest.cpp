/*
 * Drives two chooser windows through their own widgets: one that filters and zooms the map by
 * ticked samebyar, and one that picks samebyar with a compiled plan. The first half writes small
 * shapefiles, puts their boundary layer in a viewer, ticks rows and then reads the layer's query,
 * the visible extent and the saved ticks. The second half makes plan folders and reads the rows,
 * the message and the Selected marks. The windows take no arguments, so the plan definitions and
 * the viewer have to be set up before a window is created.
 */
#include "plan/widgets/FSameByar.h"
#include "kit/GisCS.h"
#include "kit/GisParams.h"
#include "kit/widgets/GisViewer.h"
#include "plan/zkRBPDefsPlan.h"
#include "PlanTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using mirvalo::test::PlanDefs;
using mirvalo::test::Rec;
using mirvalo::test::TempDir;

namespace {

const QString kKeyForm = QStringLiteral("\\Software\\Mirvalo\\Forms\\SameByarForm");

// Boundary sources in SWEREF 99 TM of three samebyar: Gabna (105) and Grans (145) side by side,
// Rans (144) further north; the other samebyar have no polygon.
QString writeSources(const TempDir &tmp) {
  const QString folder = tmp.file(QStringLiteral("LstGIS.1"));
  const std::vector<TFld> polyFlds{{"Sameby_Id", TGIS_FieldType::Number, 6, 0}};
  // Gabna and Grans share the edge at 410000, so together they span 400000 to 420000 with their
  // centre on that edge.
  mirvalo::test::writeShapes(folder + QStringLiteral("/sameby.shp"), TGIS_ShapeType::Polygon, polyFlds, 3006,
                             {Rec{mirvalo::test::rect(400000, 7000000, 410000, 7010000), {{"Sameby_Id", 105}}},
                              Rec{mirvalo::test::rect(410000, 7000000, 420000, 7010000), {{"Sameby_Id", 145}}},
                              Rec{mirvalo::test::rect(400000, 7100000, 410000, 7110000), {{"Sameby_Id", 144}}}});
  std::vector<TFld> arcFlds;
  for (const char *name : {"ByNr1", "ByNr2", "ByNr3", "ByNr4", "ByNr5", "ByNr6"}) arcFlds.push_back({name, TGIS_FieldType::Number, 4, 0});
  // The arc runs north to 7200000, past the top of the northernmost polygon at 7110000.
  mirvalo::test::writeShapes(folder + QStringLiteral("/bygrans.shp"), TGIS_ShapeType::Arc, arcFlds, 3006,
                             {Rec{{{400000, 7000000}, {400000, 7200000}}, {{"ByNr1", 105}}}});
  return folder;
}

// The main map with the boundary layer of all samebyar, and the samebyar list the window reads.
struct Map {
  // The order of the members matters: byar is built from files written into tmp, and defs takes a
  // pointer to byar. Destruction runs the other way, so neither loses what it rests on.
  TempDir tmp;
  TzkSameByar byar{writeSources(tmp)};
  TGIS_ViewerWnd viewer;
  PlanDefs defs{&byar};
  TGIS_LayerVector *line = nullptr;

  explicit Map(bool withBoundary = true) {
    defs->SetViewer(&viewer, &viewer);
    viewer.resize(400, 400);
    viewer.SetCSByEPSG(3006);
    if (withBoundary) {
      line = viewer.Add(byar.CreateLayerLine());
      // Starts switched off, so that a test can see the window switch it on.
      line->SetActive(false);
    }
    // A view far from all the shapes, with its centre at 50, so that any zoom by the window shows.
    viewer.SetVisibleExtent(GisExtent(0, 0, 100, 100));
  }
  // Runs before the members are destroyed, so the definitions let go of the viewer while it still
  // exists.
  ~Map() { defs->SetViewer(nullptr, nullptr); }
  // Needs the boundary layer; with Map(false) line is null.
  QString query() const { return line->Params()->Query; }
};

// Adds to the ticks already there and clears none, so a later call works on the sum of them.
// Setting the check state is what sets off the window's handler.
void tick(TfrmSameByar &frm, std::initializer_list<int> rows) {
  for (int r : rows) {
    ASSERT_NE(frm.clbSameByar->item(r), nullptr) << r;
    frm.clbSameByar->item(r)->setCheckState(Qt::Checked);
  }
}

// Allows one map unit of slack on each side: an outer edge at 400001 still covers an inner one at
// 400000.
bool covers(const TGIS_Extent &outer, const TGIS_Extent &inner) {
  return outer.XMin <= inner.XMin + 1 && outer.YMin <= inner.YMin + 1 && outer.XMax >= inner.XMax - 1 &&
         outer.YMax >= inner.YMax - 1;
}

QString savedStates() {
  TRegistry reg;
  return reg.OpenKeyReadOnly(kKeyForm) ? reg.ReadString(QStringLiteral("SBActive")) : QString();
}

}  // namespace

TEST(SameByarForm, OffersAllAndTheSamebyarWithAPolygonInTableOrder) {
  Map map;
  TfrmSameByar frm;
  QStringList texts;
  for (int i = 0; i < frm.clbSameByar->count(); ++i) texts << frm.clbSameByar->item(i)->text();
  // The later tests tick by these row numbers: 0 is all, 1 is Gabna (105), 2 is Grans (145) and 3
  // is Rans (144).
  EXPECT_EQ(texts, (QStringList{"Alla byar", "Gabna sameby (PE)", "Grans sameby (RA)", "Rans sameby (RB)"}));
  // Nothing saved: nothing ticked, and the map is left as it was.
  EXPECT_EQ(frm.CheckStates(), "0000");
  EXPECT_FALSE(map.line->Active());
}

TEST(SameByarForm, TickedSamebyarShowOnlyTheirBordersAndTheMapZoomsToThem) {
  Map map;
  TfrmSameByar frm;
  tick(frm, {1, 2});
  EXPECT_EQ(map.query(), "SameBy_Id in (105,145)");
  EXPECT_TRUE(map.line->Active());
  const TGIS_Extent both = GisExtent(400000, 7000000, 420000, 7010000);
  EXPECT_TRUE(covers(map.viewer.VisibleExtent(), both));
  // The two polygons are 20000 wide together, so the limit leaves room for a margin but not for a
  // view of the whole layer.
  EXPECT_LT(map.viewer.VisibleExtent().Width(), 30000);
  EXPECT_NEAR(map.viewer.Center().X, 410000, 1);

  // "Alla byar" among the ticks shows every border and zooms to the whole boundary layer.
  tick(frm, {0});
  // Rows 1 and 2 are still ticked here, so row 0 has to win over them.
  EXPECT_EQ(map.query(), QString());
  const TGIS_Extent all = map.viewer.LayerProjectedExtent(*map.line);
  EXPECT_TRUE(covers(map.viewer.VisibleExtent(), all));
  EXPECT_NEAR(map.viewer.Center().Y, (all.YMin + all.YMax) / 2, 1);

  // Untick all: every border again.
  for (int i = 0; i < frm.clbSameByar->count(); ++i) frm.clbSameByar->item(i)->setCheckState(Qt::Unchecked);
  // No ticks must give an empty query, not a list without numbers, which would hide every border.
  EXPECT_EQ(map.query(), QString());
}

TEST(SameByarForm, ZoomsToThePolygonsInTheMapsSystem) {
  Map map;
  // The shapes stay in 3006 while the map now uses 3021, so a zoom to unconverted coordinates
  // would miss the polygon.
  map.viewer.SetCSByEPSG(3021);
  TfrmSameByar frm;
  tick(frm, {3});
  EXPECT_EQ(map.query(), "SameBy_Id in (144)");
  const auto rt90 = TGIS_CSFactory::ByEPSG(3021);
  const auto sweref = TGIS_CSFactory::ByEPSG(3006);
  const TGIS_Extent rans = sweref->ExtentToCS(*rt90, GisExtent(400000, 7100000, 410000, 7110000));
  EXPECT_TRUE(covers(map.viewer.VisibleExtent(), rans));
  // Rans is 10000 wide, so a view below 20000 is close to that polygon alone.
  EXPECT_LT(map.viewer.VisibleExtent().Width(), 20000);
}

TEST(SameByarForm, TicksSurviveInTheSettingsAndApplyToTheItemsTheyCover) {
  {
    Map map;
    {
      // The first window is gone before the settings are read, and the second starts from nothing
      // but what was saved.
      TfrmSameByar frm;
      tick(frm, {1});
    }
    EXPECT_EQ(savedStates(), "0100");
    TfrmSameByar again;
    EXPECT_EQ(again.CheckStates(), "0100");
    // The saved ticks ran the handler.
    EXPECT_EQ(map.query(), "SameBy_Id in (105)");
  }
  struct Case {
    const char *Saved;
    const char *States;
  };
  // With four rows, a short string leaves the rest unticked, so "001" becomes "0010". Characters
  // past the fourth are dropped, and one that is not "1", as in "1x1", counts as unticked.
  for (const Case &c : {Case{"001", "0010"}, Case{"0001111", "0001"}, Case{"1x1", "1010"}}) {
    SCOPED_TRACE(c.Saved);
    Map map;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKeyForm, true));
    reg.WriteString(QStringLiteral("SBActive"), QString::fromLatin1(c.Saved));
    // Created after the string is written, because the saved ticks are read as the window is
    // built.
    TfrmSameByar frm;
    EXPECT_EQ(frm.CheckStates(), QString::fromLatin1(c.States));
  }
}

TEST(SameByarForm, WithoutABoundaryLayerAClickDoesNothing) {
  Map map(false);
  TfrmSameByar frm;
  tick(frm, {1});
  // The centre of the view from 0 to 100 is 50, so the map has not moved.
  EXPECT_NEAR(map.viewer.Center().X, 50, 1e-6);
  // A layer of the same name under a scope is one sameby's, not the map's layer of all.
  std::unique_ptr<TGIS_LayerVector> one = map.byar.CreateLayerLine();
  ASSERT_NE(one, nullptr);
  one->SetScope(QStringLiteral("Sameby_Id = 105"));
  TGIS_LayerVector *lay = map.viewer.Add(std::move(one));
  map.viewer.SetVisibleExtent(GisExtent(0, 0, 100, 100));
  // Row 1 is still ticked, so two samebyar are chosen, and even so the scoped layer gets no query
  // and the map stays.
  tick(frm, {3});
  EXPECT_EQ(lay->Params()->Query, QString());
  EXPECT_NEAR(map.viewer.Center().X, 50, 1e-6);
}

// --- the chooser of compiled plans ---------------------------------------------------------------

namespace {

// Compiled plans of Grans (RA) and Gabna (PE), the one in the folder spelling of a copy from
// Windows, which ignores case; Könkämä (PA) has a folder but no plan.
struct Compiled {
  TempDir data;
  PlanDefs defs{data.path()};
  // The folders are left empty, so a folder of the right name is enough for a sameby to be listed.
  explicit Compiled(const QStringList &folders = {"ByarData/RA/BetesL_Indeln", "ByarData/PE/betesl_indeln", "ByarData/PA"}) {
    for (const QString &f : folders) QDir().mkpath(data.file(f));
  }
  // Dereferences without a check; the tests that call it first assert that the list exists.
  TzkSameByar &byar() const { return *defs->SameByar(); }
};

QStringList column(const TfrmSameByarRBP &frm, int col) {
  QStringList out;
  for (int i = 0; i < frm.lvByar->topLevelItemCount(); ++i) out << frm.lvByar->topLevelItem(i)->text(col);
  return out;
}

void tickRow(TfrmSameByarRBP &frm, int row) {
  ASSERT_NE(frm.lvByar->topLevelItem(row), nullptr) << row;
  frm.lvByar->topLevelItem(row)->setCheckState(0, Qt::Checked);
}

int ticked(const TfrmSameByarRBP &frm) {
  int n = 0;
  for (int i = 0; i < frm.lvByar->topLevelItemCount(); ++i) n += frm.lvByar->topLevelItem(i)->checkState(0) == Qt::Checked;
  return n;
}

}  // namespace

TEST(SameByarRBPForm, ListsTheSamebyarWithACompiledPlanAndMarksTheTickedOnes) {
  Compiled c;
  ASSERT_NE(c.defs->SameByar(), nullptr);
  // PA is known to the list, so its absence from the window can only come from its missing plan
  // folder.
  for (const char *id : {"PA", "RA", "PE"}) ASSERT_NE(c.byar().Find(id), nullptr) << id;
  c.byar().Find("PA")->SetSelected(true);
  TfrmSameByarRBP frm;
  EXPECT_EQ(frm.windowTitle(), QString::fromUtf8("Sammanställda samebyar"));
  EXPECT_EQ(frm.btnSelectAll->text(), QString::fromUtf8("Vällj alla"));
  EXPECT_FALSE(c.byar().Find("PA")->Selected());  // the marks start cleared
  // Gabna comes first although the folder of Grans was made first, so the rows don't follow the
  // order of creation.
  EXPECT_EQ(column(frm, 0), (QStringList{"Gabna sameby", "Grans sameby"}));
  ASSERT_FALSE(column(frm, 1).isEmpty());
  // The path keeps the spelling found on the disk, not the one the program itself writes.
  EXPECT_EQ(column(frm, 1).at(0), c.data.file(QStringLiteral("ByarData/PE/betesl_indeln")));
  EXPECT_EQ(ticked(frm), 0);
  EXPECT_EQ(frm.lblMessage->text(), QString());

  // OK with nothing ticked is refused and the window stays.
  frm.show();
  frm.btnOk->click();
  EXPECT_TRUE(frm.isVisible());
  EXPECT_EQ(frm.lblMessage->text(), QString::fromUtf8("  Välj åtminstone en sameby att lägga till"));

  // Row 1 is Grans, so OK has to mark RA and leave PE unmarked.
  tickRow(frm, 1);
  frm.btnOk->click();
  EXPECT_FALSE(frm.isVisible());
  EXPECT_EQ(frm.result(), QDialog::Accepted);
  EXPECT_TRUE(c.byar().Find("RA")->Selected());
  EXPECT_FALSE(c.byar().Find("PE")->Selected());
  // The refusal from the first attempt must not linger after an accepted OK.
  EXPECT_EQ(frm.lblMessage->text(), QString());
}

TEST(SameByarRBPForm, FindsThePlanFolderInAnyLetterCaseAsTheLegendDoes) {
  struct Case {
    QStringList folders;
    QStringList names, shown;
  };
  // The spelling may differ in either part of the path, and from one sameby to the next under the
  // same root. The last case has only the beginning of the name, which is no match.
  const Case cases[] = {
      {{"byardata/PE/BETESL_INDELN"}, {"Gabna sameby"}, {"byardata/PE/BETESL_INDELN"}},
      {{"ByarData/pe/BetesL_Indeln", "ByarData/RA/BetesL_IndelN"}, {"Gabna sameby", "Grans sameby"},
       {"ByarData/pe/BetesL_Indeln", "ByarData/RA/BetesL_IndelN"}},
      {{"ByarData/PE/Bete"}, {}, {}},
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(t.folders.join(", ").toStdString());
    Compiled c(t.folders);
    TfrmSameByarRBP frm;
    EXPECT_EQ(column(frm, 0), t.names);
    QStringList shown;
    for (const QString &f : t.shown) shown << c.data.file(f);
    EXPECT_EQ(column(frm, 1), shown);
    // The folder that is not there is named as written.
    EXPECT_EQ(TzkRBPDefsPlan::ByPlanFolder(c.data.path(), QStringLiteral("PE")),
              c.data.file(t.shown.isEmpty() ? QStringLiteral("ByarData/PE/BetesL_Indeln") : t.shown.at(0)));
  }
}

TEST(SameByarRBPForm, CancelLeavesTheMarks) {
  Compiled c;
  ASSERT_NE(c.defs->SameByar(), nullptr);
  for (const char *id : {"RA", "PE"}) ASSERT_NE(c.byar().Find(id), nullptr) << id;
  TfrmSameByarRBP frm;
  // Set after the window is created, since building it clears the marks.
  c.byar().Find("PE")->SetSelected(true);
  frm.btnSelectAllClick();
  EXPECT_EQ(ticked(frm), 2);
  frm.show();
  frm.btnCancel->click();
  EXPECT_EQ(frm.result(), QDialog::Rejected);
  // Both rows were ticked, yet PE keeps its mark and RA gains none: ticks reach the marks through
  // OK alone.
  EXPECT_TRUE(c.byar().Find("PE")->Selected());
  EXPECT_FALSE(c.byar().Find("RA")->Selected());
}

TEST(SameByarRBPForm, EnterClearsEveryTick) {
  Compiled c;
  TfrmSameByarRBP frm;
  frm.show();
  frm.btnSelectAll->click();
  EXPECT_EQ(ticked(frm), 2);
  frm.lvByar->setFocus();
  // The key goes to the list and then to the button, where Return must clear the ticks and not
  // select all again.
  for (QWidget *target : {static_cast<QWidget *>(frm.lvByar), static_cast<QWidget *>(frm.btnSelectAll)}) {
    SCOPED_TRACE(target->objectName().toStdString());
    // Ticks everything anew, because the pass before left nothing ticked.
    frm.btnSelectAllClick();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    EXPECT_EQ(ticked(frm), 0);
    // Return must not act as OK or Cancel either, so the window stays open.
    EXPECT_TRUE(frm.isVisible());
  }
}

TEST(SameByarRBPForm, WithoutCompiledPlansTheListIsEmptyAndOKIsRefused) {
  TempDir data;
  PlanDefs defs{data.path()};
  TfrmSameByarRBP frm;
  EXPECT_EQ(frm.lvByar->topLevelItemCount(), 0);
  // Asked directly, without showing the window or clicking OK; it gives the same refusal and
  // message as OK with nothing ticked.
  EXPECT_FALSE(frm.FormCloseQuery());
  EXPECT_EQ(frm.lblMessage->text(), QString::fromUtf8("  Välj åtminstone en sameby att lägga till"));
}
