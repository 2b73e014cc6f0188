#include "consultation/widgets/FFamilyReplica.h"

#include "core/zkMessages.h"

namespace {

const TzkReplicaWizardKind &samradReplicaKind() {
  static const TzkReplicaWizardKind kind = [] {
    TzkReplicaWizardKind k;
    k.ObjectName = QStringLiteral("frmSamradReplica");
    k.Caption = QStringLiteral("Replikering av mina samråd");
    k.Key = TfrmSamradReplica::KeyForm();
    k.IntroStart = QStringLiteral("5. Starta funkionen för att replikera mina samråd.");
    k.SelectAllButtons = false;
    k.Create = [] { return std::unique_ptr<TzkRBPReplica>(std::make_unique<TzkSamradReplica>()); };
    return k;
  }();
  return kind;
}

const TzkReplicaWizardKind &betMarHistReplicaKind() {
  static const TzkReplicaWizardKind kind = [] {
    TzkReplicaWizardKind k;
    k.ObjectName = QStringLiteral("frmBetMarHistReplica");
    k.Caption = QStringLiteral("Replikering av min betesmarkshistorik");
    k.Key = TfrmBetMarHistReplica::KeyForm();
    k.IntroStart = QStringLiteral("5. Starta funkionen för att replikera min betesmarkshistorik.");
    k.SelectAllButtons = false;
    k.Create = [] { return std::unique_ptr<TzkRBPReplica>(std::make_unique<TzkBetMarHistReplica>()); };
    return k;
  }();
  return kind;
}

void runWizard(TfrmRBPReplica &frm, const TGIS_ViewerBase *Viewer) {
  if (frm.IsOk2Run(Viewer))
    frm.exec();
  else
    MessageDlgLocalized(frm.Log().join(QLatin1Char('\n')), mtError, {mbOK});
}

}  // namespace

TfrmSamradReplica::TfrmSamradReplica(QWidget *Owner) : TfrmRBPReplica(samradReplicaKind(), Owner) {}

void TfrmSamradReplica::Run(QWidget *Owner, const TGIS_ViewerBase *Viewer) {
  TfrmSamradReplica frm(Owner);
  runWizard(frm, Viewer);
}

TfrmBetMarHistReplica::TfrmBetMarHistReplica(QWidget *Owner) : TfrmRBPReplica(betMarHistReplicaKind(), Owner) {}

void TfrmBetMarHistReplica::Run(QWidget *Owner, const TGIS_ViewerBase *Viewer) {
  TfrmBetMarHistReplica frm(Owner);
  runWizard(frm, Viewer);
}
