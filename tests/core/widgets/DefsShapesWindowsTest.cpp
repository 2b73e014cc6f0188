/*
 * Tests two helpers that act on visible things: one flashes a shape on the map, the other switches
 * a whole form between read-only and editable. The first goes through the fixture's definitions
 * object and viewer, and has to wait because the flash outlasts the call. The second is a static
 * call on a form built here, checked once after locking and again after unlocking.
 */
#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "DefsShapesTestSupport.h"
#include "kit/GisLayerVector.h"
#include "kit/widgets/GisViewer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

using MapDefs = mirvalo::test::MapDefsOf<TGIS_ViewerWnd>;

}  // namespace

TEST_F(MapDefs, ShapeBlinkActivatesTheLayerAndTakesTheSelectionOffWhileFlashing) {
  TGIS_LayerVector *lay = addLayer("punkter", TGIS_ShapeType::Point);
  TGIS_Shape *shp = lay->CreateShape();
  shp->AddPoint(GisPoint(10, 10));
  shp->SetSelected(true);
  // The shape starts selected on an inactive layer, so activating the layer, dropping the
  // selection and giving it back are all visible changes.
  lay->SetActive(false);
  int refreshed = 0;
  defs.OnLegendRefresh = [&] { ++refreshed; };
  // A null shape is accepted and does nothing: the single refresh counted below belongs to the
  // second call.
  zkDefsWindows(&defs).ShapeBlink(nullptr);
  zkDefsWindows(&defs).ShapeBlink(shp, 2, 1);
  EXPECT_TRUE(lay->Active());
  EXPECT_EQ(refreshed, 1);
  // These checks come before the wait, because the selection is off only while the flash runs.
  EXPECT_TRUE(viewer.IsFlashing());
  EXPECT_FALSE(shp->IsSelected());
  ASSERT_TRUE(mirvalo::test::WaitUntil([&] { return !viewer.IsFlashing(); }));
  EXPECT_TRUE(shp->IsSelected());
  EXPECT_EQ(refreshed, 1);
}

TEST(DefsShapesTest, FormReadOnlySetThenEditableLeavesEveryControlEditableWhiteAndBold) {
  QWidget form;
  form.setPalette(QPalette(QColor(200, 200, 200)));
  // The line edit sits one level down, so the call must reach past the form's direct children.
  auto *panel = new QWidget(&form);
  auto *edtName = new QLineEdit(panel);
  auto *cmbKind = new QComboBox(&form);
  cmbKind->addItems({"Skog", "Lav"});
  auto *clbTypes = new QListWidget(&form);
  auto *item = new QListWidgetItem("Bete", clbTypes);
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  // The check state is what sets this list apart from lstPlain, which must come through untouched.
  item->setCheckState(Qt::Unchecked);
  auto *memo = new QPlainTextEdit(&form);
  auto *dtp = new QDateEdit(&form);
  dtp->setCalendarPopup(true);
  // calendarWidget() gives null unless the popup is switched on first. Its inner spin box is a
  // descendant of the form too, so its hidden state is remembered here and compared at the end.
  auto *yearBox = dtp->calendarWidget()->findChild<QSpinBox *>();   // the calendar's own
  ASSERT_TRUE(yearBox);
  const bool yearHidden = yearBox->isHidden();
  auto *upDown = new QSpinBox(&form);
  auto *lstPlain = new QListWidget(&form);   // no check boxes: left alone
  new QListWidgetItem("x", lstPlain);
  auto *layout = new QVBoxLayout(&form);
  for (QWidget *w : std::initializer_list<QWidget *>{panel, cmbKind, clbTypes, memo, dtp, upDown, lstPlain})
    layout->addWidget(w);
  form.show();

  const QColor grey = form.palette().color(QPalette::Window);
  TzkDefsWindows::FormReadOnlySet(&form, true);
  EXPECT_TRUE(edtName->isReadOnly());
  EXPECT_FALSE(panel->isEnabled());
  EXPECT_EQ(edtName->palette().color(QPalette::Base), panel->palette().color(QPalette::Window));
  // A combo box has a line edit only while it is editable, so locking makes it editable and then
  // blocks typing. The line edit is still there after unlocking.
  EXPECT_TRUE(cmbKind->lineEdit() && cmbKind->lineEdit()->isReadOnly());
  EXPECT_EQ(cmbKind->palette().color(QPalette::Base), grey);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(cmbKind, &down);
  EXPECT_EQ(cmbKind->currentIndex(), 0);   // the list cannot be stepped through
  EXPECT_FALSE(clbTypes->isEnabled());
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_FALSE(dtp->isEnabled());
  // The value stays in view; only the arrows go.
  EXPECT_FALSE(upDown->isHidden());
  EXPECT_TRUE(upDown->isReadOnly());
  EXPECT_EQ(upDown->buttonSymbols(), QAbstractSpinBox::NoButtons);
  EXPECT_TRUE(lstPlain->isEnabled());
  EXPECT_FALSE(lstPlain->font().bold());

  TzkDefsWindows::FormReadOnlySet(&form, false);
  // Unlocking sets a fixed look and does not bring back the earlier one: the fonts end up bold
  // although nothing here made them so.
  for (QWidget *w : std::initializer_list<QWidget *>{edtName, cmbKind, clbTypes, memo, dtp, upDown}) {
    EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_EQ(w->palette().color(QPalette::Base), QColor(Qt::white)) << w->metaObject()->className();
    EXPECT_TRUE(w->font().bold()) << w->metaObject()->className();
  }
  EXPECT_FALSE(edtName->isReadOnly());
  EXPECT_TRUE(panel->isEnabled());
  ASSERT_NE(cmbKind->lineEdit(), nullptr);
  EXPECT_FALSE(cmbKind->lineEdit()->isReadOnly());
  // The same key press now moves from item 0 to item 1, which shows that it was the lock that
  // stopped it before.
  QApplication::sendEvent(cmbKind, &down);
  EXPECT_EQ(cmbKind->currentIndex(), 1);
  EXPECT_FALSE(memo->isReadOnly());
  EXPECT_FALSE(upDown->isReadOnly());
  EXPECT_EQ(upDown->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
  EXPECT_EQ(yearBox->isHidden(), yearHidden);
}

