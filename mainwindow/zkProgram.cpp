/*
 * Joins the subsystems through hook tables and decides whether this run restarts, ends or shows
 * the main window. The lambdas stored by zkProgramHooksInstall run later, when a subsystem calls
 * its hook. Those that work on the legend get it as a plain QObject and turn it into a TrbpLegend
 * first. zkProgramEntry asks the installer, keeps the restart command in a file-level string that
 * zkRestartExe returns, and acts on the answer.
 */
#include "mainwindow/zkProgram.h"

#include "arcgis/widgets/FArcGISLogin.h"
#include "arcgis/zkArcGISAttachments.h"
#include "arcgis/zkArcGISDefs.h"
#include "collars/widgets/FGPSCollar.h"
#include "collars/widgets/zkCollarsWidgetsHooks.h"
#include "collars/zkCollarsHooks.h"
#include "collars/zkFITPos.h"
#include "consultation/widgets/zkBetMarHist.h"
#include "consultation/widgets/zkConsultationWidgets.h"
#include "consultation/widgets/zkSamrad.h"
#include "consultation/zkConsultationHooks.h"
#include "core/widgets/zkCoreWidgets.h"
#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "core/widgets/zkMirvaloForms.h"
#include "plan/zkRBPDefs.h"
#include "core/widgets/zkStatusBar.h"
#include "editing/widgets/zkEditLayers.h"
#include "editing/zkEditingHooks.h"
#include "gps/widgets/FBrownianBridges.h"
#include "gps/widgets/FTimeAnimation.h"
#include "gps/widgets/FVideoFrames.h"
#include "editing/widgets/zkEditingHooksInstall.h"
#include "mainwindow/zkInstall.h"
#include "map/widgets/rbpLegend.h"
#include "map/widgets/zkMapWidgetsHooks.h"
#include "map/zkMapHooks.h"
#include "map/widgets/zkProject.h"
#include "modules/mof/widgets/zkMOFWidgets.h"
#include "modules/tkp_rbpis/widgets/zkTKPRBPISWidgets.h"
#include "output/FRepBetesland.h"
#include "output/widgets/zkOutputWidgetsHooks.h"
#include "output/zkOutputHooks.h"
#include "plan/widgets/FEdit.h"
#include "plan/widgets/FInvPkt.h"
#include "plan/widgets/zkPlanWidgetsHooks.h"
#include "plan/zkPlanHooks.h"

#include <QApplication>
#include <QProcess>

namespace {
// Empty until zkProgramEntry has run the installer; set on every such run, whatever the result.
QString gsRestartExe;
}

QString zkRestartExe() { return gsRestartExe; }

void zkProgramHooksInstall() {
  zkEditingHooksInstall();
  zkPlanHooksInstall();
  zkPlanWidgetsHooksInstall();
  zkMapHooksInstall();
  zkMapWidgetsHooksInstall();
  zkConsultationHooksInstall();
  zkCollarsHooksInstall();
  zkCollarsWidgetsHooksInstall();
  zkGPSCollarHooks().RIVOShow = zkBrownianBridgesShowRange;
  zkCoreWidgetsInstall();
  zkOutputWidgetsHooksInstall();
  // The ArcGIS definitions are dereferenced here, so they must exist before the hooks are
  // installed.
  zkArcGISLoginInstall(*GetArcGISDefs());
  TzkDefsHooks &h = zkDefsHooks();
  // The new window is handed over as a unique_ptr, so the caller gets a window that it does not
  // own.
  h.VideoFramesCreate = [](TzkDefs *owner) { return zkDefsWindowKeep(owner, std::make_unique<TfrmVideoFrames>()); };
  // The cast is unchecked: the widget passed in must be a QDialog. The call returns when the
  // dialog is closed.
  h.VideoFramesShowModal = [](QWidget *frm) { static_cast<QDialog *>(frm)->exec(); };

  zkConsultationWidgetsInstall();
  zkMOFWidgetsInstall();
  zkTKPRBPISWidgetsInstall();
  // The lists below hold the addresses of the window variables, not the windows, so a window
  // opened after this call is still found. The orders differ on purpose between lists:
  // mfSamradEdit comes before mfSamrad when asking but after it in ReleaseAll.
  TzkMirvaloFormsHooks &f = zkMirvaloFormsHooks();
  // The registry asks, names and frees its windows in these orders.
  f.Order = {
      .CloseAsk = {&mfEdit, &mfSamradEdit, &mfSamrad, &mfMOFEdit, &mfMIREdit, &mfTKPEdit, &mfRBPISEdit},
      .CloseRelease = {&mfPosDB, &mfMOFShow, &mfMIRShow, &mfTKPShow, &mfRBPISShow},
      .CloseAskLast = {&mfBetMarHistEdit, &mfBetMarHist},
      .Editing = {&mfEdit, &mfSamradEdit, &mfBetMarHistEdit, &mfMIREdit, &mfMOFEdit, &mfTKPEdit, &mfRBPISEdit},
      .ReleaseAll = {&mfEdit, &mfSamrad, &mfSamradEdit, &mfMOFEdit, &mfMIREdit, &mfTKPEdit, &mfRBPISEdit, &mfPosDB,
                     &mfMOFShow, &mfMIRShow, &mfTKPShow, &mfRBPISShow, &mfBetMarHistEdit, &mfBetMarHist}};
  f.CanCloseMainForm = [] { return TfrmTimeAnimation::CanCloseMainForm(); };
  zkRBPReportCreate() = zkRBPReportCreateBetesland;

  // The plan editor empties the map while it checks the plan's files and brings it back after.
  TzkEditHooks &e = zkEditHooks();
  // The cast gives null both for a null object and for another class, and both throw, so the
  // lambdas below use the result without a test. They capture legendOf by copy because they
  // outlive this function.
  auto legendOf = [](QObject *leg) {
    auto *l = qobject_cast<TrbpLegend *>(leg);
    if (!l) throw Exception(QStringLiteral("Internt fel: redigeringen saknar innehållsförteckningen."));
    return l;
  };
  e.LegendClose = [legendOf](QObject *leg, QWidget *keep) { legendOf(leg)->Close(keep); };
  e.LegendAddByn = [legendOf](QObject *leg) { legendOf(leg)->AddByn(); };
  // The user's own project stays the current one, also in the status bar.
  auto keepOwn = [legendOf](QObject *leg, const std::function<void(TrbpLegend *)> &run) {
    // The project name and the text of the second status panel are read before run and put back
    // after it. With "A.mvp" open, a save to a temporary file thus leaves "A.mvp" as the name that
    // the next ordinary save sees. Panel 1 exists only when there are at least two panels, hence
    // the count test on both sides.
    TrbpLegend *l = legendOf(leg);
    const QString own = l->Project()->FileName();
    TStatusBar *bar = zkDefsWindows(zkDefs).StatusBar();
    const QString shown = bar && bar->PanelCount() > 1 ? bar->PanelText(1) : QString();
    run(l);
    l->Project()->SetFileName(own);
    if (bar && bar->PanelCount() > 1) bar->SetPanelText(1, shown);
  };
  // The inner lambda may hold file by reference because keepOwn runs it before returning.
  e.ProjectSaveTemp = [keepOwn](QObject *leg, const QString &file) {
    keepOwn(leg, [&file](TrbpLegend *l) { l->Project()->SaveAs(l->Tree(), file); });
  };
  e.ProjectOpenTemp = [keepOwn](QObject *leg, const QString &file) {
    keepOwn(leg, [&file](TrbpLegend *l) { l->Project()->Open(l->Tree(), zkDefs->ViewerWnd(), file); });
  };
  zkSamradEditHooks().LegendAddLayerSamrad = [legendOf](QObject *leg) { return legendOf(leg)->AddLayerSamrad(nullptr); };
  zkBetMarHistEditHooks().LegendAddLayerBetMarHist = [legendOf](QObject *leg) {
    return legendOf(leg)->AddLayerBetMarHist(nullptr);
  };
  zkBetMarHistEditHooks().LegendAddLayerBetMarHistAr = [legendOf](QObject *leg) { legendOf(leg)->AddLayerBetMarHistAr(nullptr); };
  zkBetMarHistEditHooks().LegendDeleteLayerBetMarHistAr = [legendOf](QObject *leg) { legendOf(leg)->DeleteLayerBetMarHistAr(); };
  // Points of the server's layer show the server's attachments.
  zkInvPktHooks().ArcGISAttachmentsCreate = zkArcGISInvPktAttachmentsCreate;
}

QStringList zkProgramHooksMissing() { return zkHookSetsMissing(); }

bool zkStartDetached(const QString &program, const QStringList &args) {
  // The started program lives on after this process ends, which the restart depends on.
  return QProcess::startDetached(program, args);
}

TzkEntryResult zkProgramEntry(TzkInstall &install, const TzkStartDetached &startDetached,
                              const std::function<void()> &runMainWindow) {
  // The restart command and its arguments are read after Execute, since they are part of its
  // outcome.
  const bool goOn = install.Execute();
  gsRestartExe = install.RestartExe();
  const QStringList args = install.RestartArgs();
  // A false from Execute wins over a restart command. True with a command gives Restarted, true
  // without one gives MainWindow, and false gives Ended even if a command is set.
  if (goOn && !gsRestartExe.isEmpty()) {
    // Started without waiting and without checking: this copy ends either way.
    if (startDetached) startDetached(gsRestartExe, args);
    return TzkEntryResult::Restarted;
  }
  if (goOn) {
    // Set before runMainWindow, so that windows opened there already find the name. An empty
    // function is skipped rather than called, which would throw, and the result stays MainWindow.
    QApplication::setApplicationDisplayName(QStringLiteral("Mirvalo"));
    if (runMainWindow) runMainWindow();
    return TzkEntryResult::MainWindow;
  }
  return TzkEntryResult::Ended;
}
