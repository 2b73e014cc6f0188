// The own themes' exchange window: its captions by mode, the checks before an import, and an
// own-sameby package refused while the theme window only reads.
#include "../MOFTestSupport.h"

#include "editing/zkEditHistory.h"
#include "modules/mof/widgets/FMOFImpExp.h"
#include "modules/mof/zkMOFPlan.h"
#include "plan/zkSameByar.h"

#include <QDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Each test gets one kategori, Kalv for sameby TA, and one polygon under the same names, written
// before the plan is built from them.
class MOFImpExpForm : public ::testing::Test, public MOFFixture {
protected:
  MOFImpExpForm() {
    EditHistory()->Clear();
    MOFFixture::Created();
    Write("Kategorier", {mofKategori("TA", "Kalv", {{"Ytor", 1}})});
    Write("Ytor", {mofObject(TGIS_ShapeType::Polygon, "TA", "Kalv", {{"Namn", "Kalvland"}})});
    // Opened for reading only, which is the state the last import check in the test depends on.
    GetMOFDefs()->DB()->Open4Read(nullptr);
    plan.Build(true);
  }
  // The body runs before members are destroyed, so plan is still usable here, and it is rebuilt
  // before the database closes.
  ~MOFImpExpForm() override {
    plan.Build(nullptr, QString(), true);
    EditHistory()->Clear();
    GetMOFDefs()->DB()->Close();
  }
  // Initialised after the MOFFixture base but before the constructor body, so mofGet() is called
  // ahead of Created().
  TzkMOFPlan plan{mofGet()};
};

}  // namespace

TEST_F(MOFImpExpForm, CaptionsFollowTheModeAndAnOwnPackageIsRefusedWhileReading) {
  TzkMOFSameBy *by = plan.Find("TA");
  ASSERT_NE(by, nullptr);
  TzkMOFKategori *kalv = by->FindKategori("Kalv");
  ASSERT_NE(kalv, nullptr);
  const QString zip = Root() + "/ut/Kalv.zip";
  QDir().mkpath(Root() + "/ut");
  {
    TfrmMOFImpExp frm(nullptr, &plan);
    frm.SetExportSameBy(by);
    EXPECT_EQ(frm.Mode(), iemExport);
    EXPECT_EQ(frm.windowTitle(), "Export av Mina omvärldsfaktorer för " + by->DisplayName());
    frm.SetExportKategori(kalv);
    EXPECT_EQ(frm.ExportKategori(), kalv);
    EXPECT_EQ(frm.windowTitle(), "Export av Kalv för " + by->DisplayName());
    EXPECT_TRUE(frm.ExportPath().endsWith(".zip"));
    // Replaces the proposed path so the import half knows which file to read.
    frm.SetExportPath(zip);
    frm.btnExportClick();
    EXPECT_TRUE(frm.Memo().contains("Export klar ...")) << frm.Memo().toStdString();
  }
  // Each click gets past the previous check and stops at the next: no file name, nothing selected,
  // then own sameby without edit mode.
  TfrmMOFImpExp frm(nullptr, &plan);
  frm.SetImpMode(TfrmMOFImpExp::imImportOtherMOF);
  EXPECT_EQ(frm.windowTitle(), "Import av Mina omvärldsfaktorer för annan sameby");
  frm.btnImportClick();
  EXPECT_EQ(frm.Status(), "Filnamn för importen måste anges");
  frm.SetImportPath(zip);
  // Setting the path is enough to fill the list; the assert guards the topLevelItem(0)
  // dereferences, which would be null on an empty list.
  ASSERT_EQ(frm.List()->topLevelItemCount(), 1);
  EXPECT_EQ(frm.List()->topLevelItem(0)->text(1), "Kalv");
  frm.btnImportClick();
  EXPECT_EQ(frm.Status(), "Välj något att importera i listan");
  frm.List()->topLevelItem(0)->setSelected(true);
  frm.btnImportClick();
  EXPECT_EQ(frm.Status(), "Import till den egna samebyn måste göras i redigeringsläge");
  EXPECT_FALSE(frm.RebuildRequired());
}
