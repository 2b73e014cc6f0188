/*
 * Enters the consultation and grazing-history windows in the window registry, each under its form
 * key with a function that creates it. No window is built here.
 */
#include "consultation/widgets/zkConsultationWidgets.h"

#include "consultation/widgets/FBetMarHist.h"
#include "consultation/widgets/FBetMarHistEdit.h"
#include "consultation/widgets/FSamrad.h"
#include "consultation/widgets/FSamradEdit.h"

void zkConsultationWidgetsInstall() {
  zkMirvaloFormRegister(mfSamrad, {.Create = [](QWidget *p) -> QWidget * { return new TfrmSamrad(p); }});
  // The two editors are registered with a title as well; the windows showing a single record are
  // registered without one.
  zkMirvaloFormRegister(mfSamradEdit, {.Create = [](QWidget *p) -> QWidget * { return new TfrmSamradEdit(p); },
                                       .Title = [] { return QStringLiteral("Mina samråd"); }});
  zkMirvaloFormRegister(mfBetMarHist, {.Create = [](QWidget *p) -> QWidget * { return new TfrmBetMarHist(p); }});
  zkMirvaloFormRegister(mfBetMarHistEdit,
                        {.Create = [](QWidget *p) -> QWidget * { return new TfrmBetMarHistEdit(p); },
                         .Title = [] { return QStringLiteral("Min betesmarkshistorik"); }});
}
