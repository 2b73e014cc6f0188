#pragma once
// The plan table of contents over a data folder of the test's own, in a reference system and
// with a chosen sameby, as the main window builds it.
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/widgets/zkMirvaloForms.h"
#include "plan/zkRBPDefs.h"
#include "kit/widgets/GisViewer.h"
#include "map/widgets/rbpLegend.h"
#include "MapTestSupport.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace mirvalo::test {

class RbpLegendFixture : public ::testing::Test {
protected:
  void TearDown() override { stop(); }

  // sameBy: the setting "SameBy" (an external id), none when empty.
  void start(int epsg = 3006, const QString &sameBy = {}) {
    {
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true));
      reg.WriteString(QStringLiteral("DataRoot"), data_.path());
    }
    hooks_.emplace();
    defs_ = std::make_unique<TzkRBPDefs>(nullptr);
    defs_->SetForms(&forms_);
    defs_->SetRefSysEPSG(epsg);
    if (!sameBy.isEmpty()) defs_->ValueSet(defs_->KeyAppSettings(), QStringLiteral("SameBy"), sameBy);
    window_ = std::make_unique<QWidget>();
    window_->resize(900, 600);
    viewer_ = new TGIS_ViewerWnd(window_.get());
    viewer_->setGeometry(300, 0, 600, 600);
    defs_->SetViewer(viewer_, viewer_);
    panel_ = new QWidget(window_.get());
    legend_ = new TrbpLegend(panel_, defs_.get());
    defs_->SetLegendObject(legend_);
  }
  void stop() {
    delete legend_;
    legend_ = nullptr;
    forms_.ReleaseAll(nullptr);
    // As the main window leaves: the definitions, which close their layers later, let go of the
    // map before it goes.
    if (defs_) {
      defs_->SetLegendObject(nullptr);
      defs_->SetViewer(nullptr, nullptr);
    }
    window_.reset();
    if (defs_) defs_->SetForms(nullptr);
    defs_.reset();
    hooks_.reset();
  }

  QTreeWidgetItem *root() const { return legend_->FirstNode(); }

  TempDir data_;
  std::optional<MapHooks> hooks_;
  TzkMirvaloForms forms_;
  std::unique_ptr<TzkRBPDefs> defs_;
  std::unique_ptr<QWidget> window_;
  TGIS_ViewerWnd *viewer_ = nullptr;
  QWidget *panel_ = nullptr;
  TrbpLegend *legend_ = nullptr;
};

}  // namespace mirvalo::test
