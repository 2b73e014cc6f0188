/*
 * Supplies two family replications as settings for the shared plan wizard: each constant holds the
 * window's name, texts, settings key and replica factory, and each class passes its constant to
 * the base constructor. The base keeps only a reference, which is why the constants have static
 * storage.
 */
#include "consultation/widgets/FFamilyReplica.h"

#include "core/widgets/zkCheckedWizard.h"

namespace {

// Gives each replica class a plain function whose address fits Create; the caller owns the result.
template <class TReplica> std::unique_ptr<TzkRBPReplica> createReplica() { return std::make_unique<TReplica>(); }

// The false hides the select-all buttons, which the base still creates.
const TzkReplicaWizardKind kSamradKind{QStringLiteral("frmSamradReplica"),
                                       QStringLiteral("Replikering av mina samråd"), TfrmSamradReplica::KeyForm(),
                                       QStringLiteral("5. Starta funkionen för att replikera mina samråd."), false,
                                       &createReplica<TzkSamradReplica>};

const TzkReplicaWizardKind kBetMarHistKind{
    QStringLiteral("frmBetMarHistReplica"), QStringLiteral("Replikering av min betesmarkshistorik"),
    TfrmBetMarHistReplica::KeyForm(), QStringLiteral("5. Starta funkionen för att replikera min betesmarkshistorik."),
    false, &createReplica<TzkBetMarHistReplica>};

}  // namespace

TfrmSamradReplica::TfrmSamradReplica(QWidget *Owner) : TfrmRBPReplica(kSamradKind, Owner) {}

void TfrmSamradReplica::Run(QWidget *Owner, const TGIS_ViewerBase *Viewer) {
  RunCheckedWizard<TfrmSamradReplica>(Owner, Viewer);
}

TfrmBetMarHistReplica::TfrmBetMarHistReplica(QWidget *Owner) : TfrmRBPReplica(kBetMarHistKind, Owner) {}

void TfrmBetMarHistReplica::Run(QWidget *Owner, const TGIS_ViewerBase *Viewer) {
  RunCheckedWizard<TfrmBetMarHistReplica>(Owner, Viewer);
}
