/*
 * Registers four window kinds by pairing each of the two window classes with a show form, prepared
 * for reading, and an editor form, which has a title instead.
 */
#include "modules/tkp_rbpis/widgets/zkTKPRBPISWidgets.h"

#include "modules/tkp_rbpis/widgets/FRBPIS.h"
#include "modules/tkp_rbpis/widgets/FTKP.h"

namespace {

// The show window is prepared for reading; the editor is named while it is open.
template <class T>
TzkMirvaloFormKind moduleForm(bool bShow, const QString &sTitle = {}) {
  // The callbacks outlive this call, so sTitle is captured by value and the others capture
  // nothing.
  TzkMirvaloFormKind kind{.Create = [](QWidget *p) -> QWidget * { return new T(p); }};
  if (bShow)
    kind.Prepare4Read = [](QWidget *frm) {
      if (auto *f = qobject_cast<T *>(frm)) f->Prepare4Read();
    };
  else
    kind.Title = [sTitle] { return sTitle; };
  return kind;
}

} // namespace

void zkTKPRBPISWidgetsInstall() {
  zkMirvaloFormRegister(mfTKPShow, moduleForm<TfrmTKP>(true));
  zkMirvaloFormRegister(mfTKPEdit, moduleForm<TfrmTKP>(false, QStringLiteral("TerrängKörningsPlan (TKP)")));
  zkMirvaloFormRegister(mfRBPISShow, moduleForm<TfrmRBPIS>(true));
  zkMirvaloFormRegister(mfRBPISEdit, moduleForm<TfrmRBPIS>(false, QStringLiteral("Mina anläggningar")));
}
