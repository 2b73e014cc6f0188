// The undo and redo history's parked copies and the editing window's buttons it enables.
#include "editing/zkEditHistory.h"
#include "EditHistorySupport.h"

#include <QToolButton>

#include <gtest/gtest.h>

#include <string>

TEST(EditHistory, ParkedCopiesJoinTheTransactionAndButtonsFollowTheState) {
  auto lay = pointLayer(1);
  TzkEditHistory h;
  // Without buttons nothing is enabled or disabled, and nothing fails.
  h.SetShpPrior1(lay->GetShape(1));
  h.TransactionFinalize();   // no current transaction: the parked copy is only let go
  EXPECT_EQ(h.ShpPrior1(), nullptr);
  EXPECT_EQ(h.Count(), 0);

  QToolButton save, undo, redo;
  h.SetSaveButton(&save);
  h.SetUnDoButton(&undo);
  h.SetReDoButton(&redo);
  auto buttons = [&] {
    return std::string(save.isEnabled() ? "S" : "-") + (undo.isEnabled() ? "U" : "-") + (redo.isEnabled() ? "R" : "-");
  };
  EXPECT_EQ(buttons(), "---");

  // The editor changed the shape before opening the transaction and parked it first.
  h.SetShpPrior1(lay->GetShape(1));
  TGIS_Shape *shp = lay->GetShape(1);
  shp->Reset();
  shp->AddPoint(GisPoint(3, 3));
  TzkEditHistoryItem *item = h.TransactionInitialize();
  item->ShapesPost()->Add(shp);
  h.TransactionFinalize();
  EXPECT_EQ(h.ShpPrior1(), nullptr);
  EXPECT_EQ(item->ShapesPrior()->Count(), 1);
  EXPECT_EQ(buttons(), "SU-");
  h.UnDoCurrent();
  EXPECT_EQ(shp->GetFirstPoint(), GisPoint(0, 0));
  EXPECT_EQ(buttons(), "S-R");
  h.Clear();
  EXPECT_EQ(buttons(), "---");
  {
    // A window that goes first leaves no dangling button behind.
    QToolButton gone;
    h.SetUnDoButton(&gone);
  }
  move(h, *lay, 1, 9, QStringLiteral("x"));
  EXPECT_EQ(h.UnDoButton(), nullptr);
  EXPECT_EQ(buttons(), "S--");
}
