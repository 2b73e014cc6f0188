#include "consultation/widgets/FFamilyReplica.h"

#include "core/zkMessages.h"

namespace {

template <class TReplica> std::unique_ptr<TzkRBPReplica> createReplica() { return std::make_unique<TReplica>(); }

const TzkReplicaWizardKind kSamradKind{QStringLiteral("frmSamradReplica"),
                                       QStringLiteral("Replikering av mina samråd"), TfrmSamradReplica::KeyForm(),
                                       QStringLiteral("5. Starta funkionen för att replikera mina samråd."), false,
                                       &createReplica<TzkSamradReplica>};

const TzkReplicaWizardKind kBetMarHistKind{
    QStringLiteral("frmBetMarHistReplica"), QStringLiteral("Replikering av min betesmarkshistorik"),
    TfrmBetMarHistReplica::KeyForm(), QStringLiteral("5. Starta funkionen för att replikera min betesmarkshistorik."),
    false, &createReplica<TzkBetMarHistReplica>};

template <class TWizard> void runWizard(QWidget *Owner, const TGIS_ViewerBase *Viewer) {
  TWizard frm(Owner);
  if (frm.IsOk2Run(Viewer))
    frm.exec();
  else
    MessageDlgLocalized(frm.Log().join(QLatin1Char('\n')), mtError, {mbOK});
}

}  // namespace

TfrmSamradReplica::TfrmSamradReplica(QWidget *Owner) : TfrmRBPReplica(kSamradKind, Owner) {}

void TfrmSamradReplica::Run(QWidget *Owner, const TGIS_ViewerBase *Viewer) { runWizard<TfrmSamradReplica>(Owner, Viewer); }

TfrmBetMarHistReplica::TfrmBetMarHistReplica(QWidget *Owner) : TfrmRBPReplica(kBetMarHistKind, Owner) {}

void TfrmBetMarHistReplica::Run(QWidget *Owner, const TGIS_ViewerBase *Viewer) {
  runWizard<TfrmBetMarHistReplica>(Owner, Viewer);
}
