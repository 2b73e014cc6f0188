#include "mainwindow/zkProgram.h"

#include "arcgis/widgets/FArcGISLogin.h"
#include "arcgis/zkArcGISAttachments.h"
#include "arcgis/zkArcGISDefs.h"
#include "collars/widgets/FGPSCollar.h"
#include "collars/widgets/FPosDB.h"
#include "collars/widgets/zkCollarsWidgetsHooks.h"
#include "collars/zkCollarsHooks.h"
#include "collars/zkFITPos.h"
#include "consultation/widgets/FBetMarHist.h"
#include "consultation/widgets/FBetMarHistEdit.h"
#include "consultation/widgets/FSamrad.h"
#include "consultation/widgets/FSamradEdit.h"
#include "consultation/widgets/zkBetMarHist.h"
#include "consultation/widgets/zkSamrad.h"
#include "consultation/zkConsultationHooks.h"
#include "core/widgets/zkCoreWidgets.h"
#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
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
#include "modules/mof/widgets/FMOF.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/tkp_rbpis/widgets/FRBPIS.h"
#include "modules/tkp_rbpis/widgets/FTKP.h"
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
  zkArcGISLoginInstall(*GetArcGISDefs());
  TzkDefsHooks &h = zkDefsHooks();
  h.VideoFramesCreate = [](TzkDefs *owner) { return zkDefsWindowKeep(owner, std::make_unique<TfrmVideoFrames>()); };
  h.VideoFramesShowModal = [](QWidget *frm) { static_cast<QDialog *>(frm)->exec(); };

  TzkMirvaloFormsHooks &f = zkMirvaloFormsHooks();
  f.Create = [](TzkMirvaloForm kind) -> QWidget * {
    // The main window is their parent: the window manager keeps them above the map.
    QWidget *main = zkDefs && zkDefs->ViewerWnd() ? zkDefs->ViewerWnd()->window() : nullptr;
    switch (kind) {
      case mfEdit: return new TfrmEdit(main);
      case mfPosDB: return new TfrmPosDB(main);
      case mfSamrad: return new TfrmSamrad(main);
      case mfSamradEdit: return new TfrmSamradEdit(main);
      case mfBetMarHist: return new TfrmBetMarHist(main);
      case mfBetMarHistEdit: return new TfrmBetMarHistEdit(main);
      case mfMIRShow:
      case mfMIREdit: return new TfrmMOF(main, [] { return GetMIRDefs(); });
      case mfMOFShow:
      case mfMOFEdit: return new TfrmMOF(main, [] { return GetMOFDefs(); });
      case mfTKPShow:
      case mfTKPEdit: return new TfrmTKP(main);
      case mfRBPISShow:
      case mfRBPISEdit: return new TfrmRBPIS(main);
    }
    return nullptr;
  };
  f.Prepare4Read = [](TzkMirvaloForm kind, QWidget *frm) {
    (void)kind;
    if (auto *tkp = qobject_cast<TfrmTKP *>(frm))
      tkp->Prepare4Read();
    else if (auto *rbpis = qobject_cast<TfrmRBPIS *>(frm))
      rbpis->Prepare4Read();
    else if (auto *mof = qobject_cast<TfrmMOF *>(frm))
      mof->Prepare4Read();
  };
  f.MOFDigitising = [](QWidget *frm) {
    auto *mof = qobject_cast<TfrmMOF *>(frm);
    return mof && mof->Digitising();
  };
  f.NameMOF = [](bool bMIR) { return bMIR ? GetMIRDefs()->NameMOF() : GetMOFDefs()->NameMOF(); };
  f.CanCloseMainForm = [] { return TfrmTimeAnimation::CanCloseMainForm(); };
  zkRBPReportCreate() = zkRBPReportCreateBetesland;

  // The plan editor empties the map while it checks the plan's files and brings it back after.
  TzkEditHooks &e = zkEditHooks();
  auto legendOf = [](QObject *leg) {
    auto *l = qobject_cast<TrbpLegend *>(leg);
    if (!l) throw Exception(QStringLiteral("Internt fel: redigeringen saknar innehållsförteckningen."));
    return l;
  };
  e.LegendClose = [legendOf](QObject *leg, QWidget *keep) { legendOf(leg)->Close(keep); };
  e.LegendAddByn = [legendOf](QObject *leg) { legendOf(leg)->AddByn(); };
  // The user's own project stays the current one, also in the status bar.
  auto keepOwn = [legendOf](QObject *leg, const std::function<void(TrbpLegend *)> &run) {
    TrbpLegend *l = legendOf(leg);
    const QString own = l->Project()->FileName();
    TStatusBar *bar = zkDefsWindows(zkDefs).StatusBar();
    const QString shown = bar && bar->PanelCount() > 1 ? bar->PanelText(1) : QString();
    run(l);
    l->Project()->SetFileName(own);
    if (bar && bar->PanelCount() > 1) bar->SetPanelText(1, shown);
  };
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

QStringList zkProgramHooksMissing() {
  QStringList missing;
  for (const QString &name : zkDefsHooks().Missing()) missing << QStringLiteral("TzkDefsHooks.") + name;
  for (const QString &name : zkRBPDefsHooks().Missing()) missing << QStringLiteral("TzkRBPDefsHooks.") + name;
  for (const QString &name : zkEditLayersHooks().Missing()) missing << QStringLiteral("TzkEditLayersHooks.") + name;
  for (const QString &name : zkEditingHooks().Missing()) missing << QStringLiteral("TzkEditingHooks.") + name;
  for (const QString &name : zkMirvaloFormsHooks().Missing()) missing << QStringLiteral("TzkMirvaloFormsHooks.") + name;
  for (const QString &name : zkOutputHooks().Missing()) missing << QStringLiteral("TzkOutputHooks.") + name;
  for (const QString &name : zkEditHooks().Missing()) missing << QStringLiteral("TzkEditHooks.") + name;
  for (const QString &name : zkSamradEditHooks().Missing()) missing << QStringLiteral("TzkSamradEditHooks.") + name;
  for (const QString &name : zkBetMarHistEditHooks().Missing()) missing << QStringLiteral("TzkBetMarHistEditHooks.") + name;
  for (const QString &name : zkInvPktHooks().Missing()) missing << QStringLiteral("TzkInvPktHooks.") + name;
  for (const QString &name : zkPlanHooks().Missing()) missing << QStringLiteral("TzkPlanHooks.") + name;
  for (const QString &name : zkFITPosHooks().Missing()) missing << QStringLiteral("TzkFITPosHooks.") + name;
  for (const QString &name : zkGPSCollarHooks().Missing()) missing << QStringLiteral("TzkGPSCollarHooks.") + name;
  if (!zkRBPReportCreate()) missing << QStringLiteral("RBPReportCreate");
  return missing;
}

bool zkStartDetached(const QString &program, const QStringList &args) {
  return QProcess::startDetached(program, args);
}

TzkEntryResult zkProgramEntry(TzkInstall &install, const TzkStartDetached &startDetached,
                              const std::function<void()> &runMainWindow) {
  const bool goOn = install.Execute();
  gsRestartExe = install.RestartExe();
  const QStringList args = install.RestartArgs();
  if (goOn && !gsRestartExe.isEmpty()) {
    // Started without waiting and without checking: this copy ends either way.
    if (startDetached) startDetached(gsRestartExe, args);
    return TzkEntryResult::Restarted;
  }
  if (goOn) {
    QApplication::setApplicationDisplayName(QStringLiteral("Mirvalo"));
    if (runMainWindow) runMainWindow();
    return TzkEntryResult::MainWindow;
  }
  return TzkEntryResult::Ended;
}
