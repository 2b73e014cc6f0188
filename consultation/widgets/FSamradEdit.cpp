/*
 * Gives the shared editing wizard its consultation-area version: the window's texts, settings key
 * and describing window go to the base class together with the family's editing kind.
 */
#include "consultation/widgets/FSamradEdit.h"

#include "consultation/widgets/FSamrad.h"
#include "core/zkMessages.h"
#include "plan/widgets/FEdit.h"

namespace {

const TzkFamilyEditWindowKind &samradWindowKind() {
  // Filled in on the first call and kept until the program ends, so the reference handed out stays
  // valid for every editor window opened later.
  static const TzkFamilyEditWindowKind kind = [] {
    TzkFamilyEditWindowKind k;
    k.ObjectName = QStringLiteral("frmSamradEdit");
    k.Caption = QStringLiteral("Redigera Mina samråd");
    k.Key = QStringLiteral("\\Software\\Mirvalo\\Forms\\SamradEdit");
    k.PageControlName = QStringLiteral("pcSamrad");
    k.MsgCreated = QStringLiteral("Samrådsyta skapad ...");
    k.MsgChanged = QStringLiteral("Samrådsyta ändrad ...");
    k.MsgAttrChanged = QStringLiteral("Samråd ändrat ...");
    k.OverlapCheck = true;
    k.Describe = zkFamilyDescribe<TfrmSamrad>;
    return k;
  }();
  return kind;
}

}  // namespace

TfrmSamradEdit::TfrmSamradEdit(QWidget *Owner) : TfrmFamilyEdit(zkSamradEditKind(), samradWindowKind(), Owner) {}
