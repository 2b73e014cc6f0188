#include "mainwindow/zkProgram.h"

#include "collars/FPosDB.h"
#include "collars/zkGPSCollarStatus.h"
#include "consultation/FBetMarHist.h"
#include "consultation/FBetMarHistEdit.h"
#include "consultation/FSamrad.h"
#include "consultation/FSamradEdit.h"
#include "core/zkDefs.h"
#include "core/zkMirvaloForms.h"
#include "core/zkRBPDefs.h"
#include "editing/zkGISCursor.h"
#include "gps/FTimeAnimation.h"
#include "gps/FVideoFrames.h"
#include "mainwindow/zkInstall.h"
#include "mainwindow/zkProject.h"
#include "map/zkLegend.h"
#include "map/zkOmvarld.h"
#include "map/zkROI.h"
#include "modules/mof/FMOF.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/tkp_rbpis/FRBPIS.h"
#include "modules/tkp_rbpis/FTKP.h"
#include "plan/FEdit.h"
#include "plan/zkCodeTables.h"
#include "plan/zkPlanHooks.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"

#include <QApplication>
#include <QProcess>

namespace {
QString gsRestartExe;
}

QString zkRestartExe() { return gsRestartExe; }

void zkProgramHooksInstall() {
  zkPlanHooksInstall();
  TzkDefsHooks &h = zkDefsHooks();
  h.HomeROICreate = [] { return new TzkROI(); };
  h.HomeROIFree = [](TzkROI *roi) { delete roi; };
  h.HomeROIExtId = [](TzkROI *roi) { return roi->ExtId(); };
  h.GISCursorCreate = [](QObject *owner) { return new TzkGISCursor(owner); };
  // The cursor is owned by the definitions object as its child.
  h.GISCursorFree = nullptr;
  h.SameByarCreate = [] { return new TzkSameByar(); };
  h.SameByarFree = [](TzkSameByar *byar) { delete byar; };
  h.SameByarArCreate = [] { return new TzkSameByarAr(); };
  h.SameByarArFree = [](TzkSameByarAr *ar) { delete ar; };
  h.SameByarArFind = [](TzkSameByarAr *ar, const QString &extId) { return ar->Find(extId); };
  h.MinaArCreate = [] { return new TzkMinaAr(); };
  h.MinaArFree = [](TzkMinaAr *ar) { delete ar; };
  h.VideoFramesCreate = []() -> QWidget * { return new TfrmVideoFrames(); };
  h.VideoFramesShowModal = [](QWidget *frm) { static_cast<QDialog *>(frm)->exec(); };

  TzkRBPDefsHooks &r = zkRBPDefsHooks();
  r.SameByarFind = [](TzkSameByar *byar, const QString &id) { return byar->Find(id); };
  r.SameByExtId = [](TzkSameBy *by) { return by->ExtId(); };
  r.HomeROIAssign = [](TzkROI *roi, TzkSameBy *by) {
    roi->SetName(by->Namn());
    roi->SetExtId(by->ExtId());
  };
  r.Arstider = [] { return &TzkRBPDefsPlan::Arstider(); };
  r.BetesLandsTyper = [] { return &TzkRBPDefsPlan::BetesLandsTyper(); };

  TzkMirvaloFormsHooks &f = zkMirvaloFormsHooks();
  f.Create = [](TzkMirvaloForm kind) -> QWidget * {
    switch (kind) {
      case mfEdit: return new TfrmEdit();
      case mfPosDB: return new TfrmPosDB();
      case mfSamrad: return new TfrmSamrad();
      case mfSamradEdit: return new TfrmSamradEdit();
      case mfBetMarHist: return new TfrmBetMarHist();
      case mfBetMarHistEdit: return new TfrmBetMarHistEdit();
      // The theme windows belong to the application: top-level windows without a parent.
      case mfMIRShow:
      case mfMIREdit: return new TfrmMOF(nullptr, [] { return GetMIRDefs(); });
      case mfMOFShow:
      case mfMOFEdit: return new TfrmMOF(nullptr, [] { return GetMOFDefs(); });
      case mfTKPShow:
      case mfTKPEdit: return new TfrmTKP();
      case mfRBPISShow:
      case mfRBPISEdit: return new TfrmRBPIS();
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
  r.AtgarderSkogCreate = [] { return std::make_shared<TzkAtgarderSkog>(); };
  r.AtgTidPunkterCreate = [] { return std::make_shared<TzkAtgTidpunkter>(); };
  r.BeteForHMCreate = [] { return std::make_shared<TzkBeteForHM>(); };
  r.BetesTyperCreate = [] { return std::make_shared<TzkBetesTyper>(); };
  r.GPSCollarStatusMCreate = [] { return std::make_shared<TzkGPSCollarStatusM>(); };
  r.BuskBladLavarCreate = [] { return std::make_shared<TzkTradLavar>(std::initializer_list<TzkTradLavTyp>{tltBuskBlad}); };
  r.HangLavarCreate = [] { return std::make_shared<TzkTradLavar>(std::initializer_list<TzkTradLavTyp>{tltHang}); };
  r.HangLavAndelarCreate = [] { return std::make_shared<TzkHangLavAndelar>(); };
  r.HKLerCreate = [] { return std::make_shared<TzkHKLer>(); };
  r.MarkLavarCreate = [] { return std::make_shared<TzkMarkLavar>(); };
  r.StorningarCreate = [] { return std::make_shared<TzkStorningar>(); };
  r.OrterCreate = [] { return std::make_shared<TzkOrter>(); };
  r.OvrArterCreate = [] { return std::make_shared<TzkOvrArter>(); };
  r.RisTyperCreate = [] { return std::make_shared<TzkRisTyper>(); };
  r.TradslagMCreate = [] { return std::make_shared<TzkTradslagM>(); };
  r.TypOrsakerCreate = [] { return std::make_shared<TzkTypOrsaker>(); };
  r.OmvarldCreate = [](QObject *owner) { return new TzkOmvarldsfaktorer(owner, qobject_cast<TzkDefs *>(owner)); };
  TzkLegend::ProjectOpenAsGroup() = [](TzkLegend &legend, const QString &path, QTreeWidgetItem *) {
    return TzkProject().Open(legend.Tree(), zkDefs ? zkDefs->ViewerWnd() : nullptr, path);
  };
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
