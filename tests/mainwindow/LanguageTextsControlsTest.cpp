// Every control the language texts name exists in its window, found as the language finds it: by
// the window's object name and the control's object name, the text fields as properties.
#include "collars/widgets/FFITExp2Shape.h"
#include "core/zkLanguageTexts.h"
#include "plan/zkRBPDefs.h"
#include "editing/widgets/FFeatureSelection.h"
#include "editing/widgets/FLayerRefSys.h"
#include "editing/widgets/FLayerSQLWhere.h"
#include "editing/widgets/FLayerSaveAs.h"
#include "editing/widgets/FMeasure.h"
#include "editing/widgets/FPreviewSettings.h"
#include "editing/widgets/FSQLiteLayer.h"
#include "gps/widgets/FGPS.h"
#include "gps/widgets/zkTimeSerie.h"
#include "kit/widgets/GisViewer.h"
#include "mainwindow/zkCoordsForm.h"
#include "mainwindow/zkInstallForm.h"
#include "map/widgets/FLayerProps.h"
#include "map/widgets/FTransparentZones.h"
#include "map/widgets/zkVAzaVeza.h"
#include "map/widgets/zkWMSFeatureInfo.h"
#include "ProgramHooksTestSupport.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <functional>
#include <map>
#include <memory>

// Takes every text in the language tables and looks up the control it names in a window built for
// the purpose. The table texts carry a dotted Id whose first part picks a maker, and each window
// is made once and kept; the form texts come in one list per class, checked against a window made
// for that class alone. What is not found is gathered in order of lookup and compared with a fixed
// list of known gaps. The test therefore fails both when a new gap appears and when a known one is
// closed.
TEST(LanguageTexts, EveryControlTheTextsNameExistsInItsWindow) {
  // Declared before the windows, so it is destroyed after them: locals go in reverse order, and
  // the made windows disappear before the host, the viewer, the definitions and the hooks.
  mirvalo::test::ScopedProgramHooks hooks;
  TzkRBPDefs defs(nullptr);
  TGIS_ViewerWnd viewer;
  // The frmCoords maker holds this host by reference, so the host has to outlive every call of it.
  TzkCoordsFormViewerHost host(viewer);
  using Make = std::function<std::unique_ptr<QWidget>()>;
  // The windows of the key table by their object name, and those with texts of their own by class.
  const std::map<QString, Make> byName = {
      {"frmCoords", [&host] { return std::make_unique<TfrmCoords>(host); }},
      {"frmFeatureSelection", [] { return std::make_unique<TfrmFeatureSelection>(); }},
      {"frmInstall", [] { return std::make_unique<TfrmInstall>(); }},
      {"frmLayerProps", [] { return std::make_unique<TfrmLayerProps>(); }},
      {"frmMeasure", [] { return std::make_unique<TfrmMeasure>(); }},
      {"frmPreviewSettings", [] { return std::make_unique<TfrmPreviewSettings>(); }},
      {"frmSQLiteLayer", [] { return std::make_unique<TfrmSQLiteLayer>(); }},
      {"frmTransparentZones", [] { return std::make_unique<TfrmTransparentZones>(); }},
      {"zkLayerRefSysForm", [] { return std::make_unique<TzkLayerRefSysForm>(); }},
  };
  // The order here sets the order of the reported gaps, so a class moved in this list must move in
  // the gap list as well.
  const std::vector<std::tuple<const char *, Make, std::span<const TzkFormText>>> byClass = {
      {"TfrmGPS", [] { return std::make_unique<TfrmGPS>(); }, zkFormTextsGPS()},
      {"TfrmFITExp2Shape", [] { return std::make_unique<TfrmFITExp2Shape>(); }, zkFormTextsGPSCollarsImport()},
      {"TfrmTimeSerie", [] { return std::make_unique<TfrmTimeSerie>(nullptr); }, zkFormTextsGPSTimeSerie()},
      {"TfrmVAzaVeza", [] { return std::make_unique<TfrmVAzaVeza>(); }, zkFormTextsVAZAVEZA()},
      {"TfrmLayerSaveAs", [] { return std::make_unique<TfrmLayerSaveAs>(); }, zkFormTextsLayerSaveAs()},
      {"TfrmWMSFeatureInfo", [] { return std::make_unique<TfrmWMSFeatureInfo>(); }, zkFormTextsFeatureInfo()},
      {"TfrmLayerSQLWhere", [] { return std::make_unique<TfrmLayerSQLWhere>(); }, zkFormTextsLayerSQLWhere()},
  };

  QStringList missing;
  // One window per object name, filled on first use, so many texts for the same window don't build
  // it again.
  std::map<QString, std::unique_ptr<QWidget>> made;
  for (const TzkLangPair &p : zkTableTexts()) {
    const QStringList parts = QString::fromLatin1(p.Id).split(u'.');
    // A fatal check, since the code below relies on the Id having a window part and a part after
    // it.
    ASSERT_GE(parts.size(), 2) << p.Id;
    const auto make = byName.find(parts[0]);
    // A text for a window not in byName stops the test here, before the end iterator is
    // dereferenced. A new window in the table needs a maker above.
    ASSERT_NE(make, byName.end()) << "no window made for " << p.Id;
    // Indexing the map creates an empty pointer for a new name, and the reference lets the block
    // below fill that slot in place.
    std::unique_ptr<QWidget> &w = made[parts[0]];
    if (!w) {
      w = make->second();
      // A window is not among its own children, so its own name is compared separately.
      if (w->objectName() != parts[0]) missing << parts[0];
    }
    // An Id of three parts or more names a control in the middle; one of two parts concerns the
    // window itself and needs no search. findChild goes through all levels below the window.
    if (parts.size() > 2 && !w->findChild<QObject *>(parts[1])) missing << parts[0] + u'.' + parts[1];
  }
  for (const auto &[cls, make, texts] : byClass) {
    const std::unique_ptr<QWidget> w = make();
    EXPECT_EQ(QByteArray(w->metaObject()->className()), cls);
    for (const TzkFormText &t : texts) {
      const QString name = QString::fromLatin1(t.Component);
      // A Field text counts as found when the window has a property of that name, because an
      // unknown property gives an invalid QVariant. For the other targets an empty Component means
      // the window itself, which is there already.
      const bool found = t.Target == TzkTextTarget::Field ? w->property(t.Component).isValid()
                         : name.isEmpty()                 ? true
                                                          : w->findChild<QObject *>(name) != nullptr;
      if (!found) missing << QString::fromLatin1(cls) + u'.' + name;
    }
  }
  // Several texts can name the same control. The first mention is kept, so the order of lookup
  // survives.
  missing.removeDuplicates();
  // What the texts name and the windows lack today (those texts are never shown): controls by
  // window, and "" where the window has another object name.
  const std::vector<std::pair<QString, QStringList>> gaps = {
      {"frmPreviewSettings", {"btnPortrait", "btnLandscape", "btnPreView", "cbLegend", "cbHeader", "lblScale"}},
      {"frmSQLiteLayer", {"hdrPathIn", "hdrLayer", "hdrMinScale", "lblShapeFilter", "lblSQLiteFilter",
        "lblInfoSearchingCollars", "lblIllegalValue"}},
      {"TfrmGPS", {"tsSelectMode", "rbGPSImport", "rbGPSExport", "tsSelectOutLayer", "tsSelectFeatures",
        "btnSearch4Points", "btnZoom2Selected", "tsSelectGPS", "btnSearchConnectedUnit", "rbGarminUSBG7ToWin",
        "rbGarminCOMG7ToWin", "tsImportLayers", "hdrPathWPIn", "hdrPathTracksIn", "btnStart", "btnDo", "lblNodeText",
        "lblCopying", "lblTransferDone", "lblTransferError", "lblSearchingImgExternalUnit",
        "lblSearchingGPXExternalUnit", "lblResDestDirGPX", "lblResCountGPX", "lblResCountImg", "lblResDestDirImg",
        "lblDlgSrcGPXTitle", "lblFilterGPX", "lblDlgDstGPXTitle", "lblDlgDstTracksTitle", "lblFilterShapeFiles",
        "lblDlgDstWpsTitle", "lblErrPntSrcMissing", "lblErrPntSrcOne", "lblErrNoPointSelected", "lblErrNoColSelected",
        "lblErrGPSMustExists", "lblErrPathWPMissing", "lblErrPathTrackMissing", "lblErrPathTrackWPSame",
        "lblRefSysMissing", "lblSearchingPnts", "lblInfoImpG7ToWinUSB", "lblInfoImpG7ToWinCOM", "lblInfoImpGPX",
        "lblInfoImpWPs", "lblInfoImpTracks", "lblInfoImpRefSys", "lblInfoExpG7ToWinUSB", "lblInfoExpG7ToWinCOM",
        "lblInfoExpGPX", "lblInfoExpSrcPoint", "lblInfoExpSrcCol", "lblInfoExpCountPoints", "lblCurPage"}},
      {"TfrmTimeSerie", {"udDelay", "udSampleDD", "udSampleHH", "udSampleMM"}},
      {"TfrmVAzaVeza", {"dlgOpenLSTGIS"}},
  };
  QStringList knownGaps;
  // Builds the same form as the lookups do: frmPreviewSettings with btnPortrait becomes
  // "frmPreviewSettings.btnPortrait", and an empty control name leaves the window name alone.
  for (const auto &[window, controls] : gaps)
    for (const QString &c : controls) knownGaps << (c.isEmpty() ? window : window + u'.' + c);
  // Joined to one string with a line per gap, so a difference in order fails too.
  EXPECT_EQ(missing.join(u'\n').toStdString(), knownGaps.join(u'\n').toStdString());
}
