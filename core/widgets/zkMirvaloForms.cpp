#include "core/widgets/zkMirvaloForms.h"

#include "core/zkHooks.h"
#include "platform/Exception.h"

#include <exception>
#include <utility>

ZK_HOOK_SET(TzkMirvaloFormsHooks, zkMirvaloFormsHooks);

QStringList TzkMirvaloFormsHooks::Missing() const {
  static_assert(zkHooksCount<TzkMirvaloFormsHooks>(5), "name every hook below");
  return zkHooksMissing({ZK_HOOK(*this, Create), ZK_HOOK(*this, Prepare4Read), ZK_HOOK(*this, MOFDigitising),
                         ZK_HOOK(*this, NameMOF), ZK_HOOK(*this, CanCloseMainForm)});
}

namespace {

bool isShowForm(TzkMirvaloForm Kind) {
  return Kind == mfMIRShow || Kind == mfMOFShow || Kind == mfTKPShow || Kind == mfRBPISShow;
}

constexpr TzkMirvaloForm kAllForms[] = {mfEdit,     mfPosDB,     mfSamrad,  mfSamradEdit, mfBetMarHist,
                                        mfBetMarHistEdit, mfMIRShow, mfMIREdit, mfMOFShow, mfMOFEdit,
                                        mfTKPShow, mfTKPEdit, mfRBPISShow, mfRBPISEdit};

} // namespace

TzkMirvaloForms::~TzkMirvaloForms() { TzkMirvaloForms::ReleaseAll(nullptr); }

QPointer<QWidget> &TzkMirvaloForms::Field(TzkMirvaloForm Kind) {
  return const_cast<QPointer<QWidget> &>(std::as_const(*this).Field(Kind));
}

const QPointer<QWidget> &TzkMirvaloForms::Field(TzkMirvaloForm Kind) const {
  switch (Kind) {
    case mfEdit: return FfrmEdit;
    case mfPosDB: return FfrmPosDB;
    case mfSamrad: return FfrmSamrad;
    case mfSamradEdit: return FfrmSamradEdit;
    case mfBetMarHist: return FfrmBetMarHist;
    case mfBetMarHistEdit: return FfrmBetMarHistEdit;
    case mfMIRShow: return FfrmMIRShow;
    case mfMIREdit: return FfrmMIREdit;
    case mfMOFShow: return FfrmMOFShow;
    case mfMOFEdit: return FfrmMOFEdit;
    case mfTKPShow: return FfrmTKPShow;
    case mfTKPEdit: return FfrmTKPEdit;
    case mfRBPISShow: return FfrmRBPISShow;
    case mfRBPISEdit: return FfrmRBPISEdit;
  }
  return FfrmEdit;
}

QWidget *TzkMirvaloForms::Form(TzkMirvaloForm Kind) {
  QPointer<QWidget> &field = Field(Kind);
  if (!field) {
    QWidget *frm = zkHook(zkMirvaloFormsHooks().Create, "Create")(Kind);
    if (!frm) return nullptr;
    field = frm;
    Add(frm);
  }
  if (isShowForm(Kind) && !field->isVisible())
    zkHook(zkMirvaloFormsHooks().Prepare4Read, "Prepare4Read")(Kind, field);
  return field;
}

void TzkMirvaloForms::SetForm(TzkMirvaloForm Kind, QWidget *Value) {
  QPointer<QWidget> &field = Field(Kind);
  if (Value) {
    if (field == Value) return;  // already held and registered
    field = Value;
    Add(Value);
    return;
  }
  if (!field) return;
  QWidget *frm = field;
  // Slot and item go before the window, whose destruction may call Delete itself.
  field = nullptr;
  TzkForms::Delete(frm);
  delete frm;
}

bool TzkMirvaloForms::FormVisible(TzkMirvaloForm Kind) const {
  const QPointer<QWidget> &field = Field(Kind);
  return field && field->isVisible();
}

bool TzkMirvaloForms::OwnsForm(const QWidget *frm) const {
  if (!frm) return false;
  for (TzkMirvaloForm kind : kAllForms)
    if (Field(kind) == frm) return true;
  return false;
}

void TzkMirvaloForms::Delete(QWidget *frm) {
  if (frm) {
    for (TzkMirvaloForm kind : kAllForms) {
      QPointer<QWidget> &field = Field(kind);
      if (field == frm) {
        field = nullptr;
        break;
      }
    }
  }
  TzkForms::Delete(frm);
}

bool TzkMirvaloForms::AskAndRelease(TzkMirvaloForm Kind, bool &CanCloseFlag) {
  QPointer<QWidget> frm = Field(Kind);
  if (!frm) return true;
  if (frm->isVisible())
    if (auto *q = dynamic_cast<TzkCloseQuery *>(frm.data())) q->FormCloseQuery(CanCloseFlag);
  if (!CanCloseFlag) return false;
  SetForm(Kind, nullptr);
  return true;
}

bool TzkMirvaloForms::CanClose() {
  const TzkMirvaloFormsHooks &hooks = zkMirvaloFormsHooks();
  try {
    if (!zkHook(hooks.CanCloseMainForm, "CanCloseMainForm")()) return false;
    // Once a window refuses, the flag stays false: later editors stay alive.
    bool canCloseFlag = true;
    bool result = true;
    for (TzkMirvaloForm kind : {mfEdit, mfSamradEdit, mfSamrad, mfMOFEdit, mfMIREdit, mfTKPEdit, mfRBPISEdit})
      if (!AskAndRelease(kind, canCloseFlag)) result = false;
    for (TzkMirvaloForm kind : {mfPosDB, mfMOFShow, mfMIRShow, mfTKPShow, mfRBPISShow}) SetForm(kind, nullptr);
    for (TzkMirvaloForm kind : {mfBetMarHistEdit, mfBetMarHist})
      if (!AskAndRelease(kind, canCloseFlag)) result = false;
    if (!TzkForms::CanClose()) result = false;
    return result;
  } catch (const Exception &e) {
    zkFormsShowError(e.Message());
  } catch (const std::exception &e) {
    zkFormsShowError(QString::fromLocal8Bit(e.what()));
  }
  return false;
}

QString TzkMirvaloForms::IsEditing() {
  const TzkMirvaloFormsHooks &hooks = zkMirvaloFormsHooks();
  const QString prefix = QStringLiteral("Redigering av ");
  auto digitising = [&](TzkMirvaloForm kind) {
    return FormVisible(kind) && zkHook(hooks.MOFDigitising, "MOFDigitising")(Field(kind));
  };
  auto nameMOF = [&](bool bMIR) { return zkHook(hooks.NameMOF, "NameMOF")(bMIR); };
  if (FormEditVisible()) return prefix + QStringLiteral("Min renbruksplan");
  if (FormSamradEditVisible()) return prefix + QStringLiteral("Mina samråd");
  if (FormBetMarHistEditVisible()) return prefix + QStringLiteral("Min betesmarkshistorik");
  if (digitising(mfMIREdit)) return prefix + nameMOF(true);
  if (digitising(mfMOFEdit)) return prefix + nameMOF(false);
  if (FormTKPEditVisible()) return prefix + QStringLiteral("TerrängKörningsPlan (TKP)");
  if (FormRBPISEditVisible()) return prefix + QStringLiteral("Mina anläggningar");
  return {};
}

void TzkMirvaloForms::ReleaseAll(QWidget *frmKeepOpen) {
  for (TzkMirvaloForm kind : {mfEdit, mfSamrad, mfSamradEdit, mfMOFEdit, mfMIREdit, mfTKPEdit, mfRBPISEdit, mfPosDB,
                              mfMOFShow, mfMIRShow, mfTKPShow, mfRBPISShow, mfBetMarHistEdit, mfBetMarHist}) {
    const QPointer<QWidget> &field = Field(kind);
    if (field && field != frmKeepOpen) SetForm(kind, nullptr);
  }
}
