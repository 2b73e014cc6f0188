/*
 * Carries code-table values between a shape's stored codes and the combo and check-list boxes.
 * Items keep their table row as user data, so a choice can be traced to its row whatever text is
 * shown. InitBetesTypCtrls shows the grazing types and Check turns the boxes back into codes;
 * CheckListBoxPopulate and FieldValueFromCheckListBox do the same for code sets.
 */
#include "plan/widgets/zkCodeTablesCtrls.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>

namespace {

// The row index an item carries.
constexpr int kRowRole = Qt::UserRole;

// A box that is not editable can only select an item it has, so an unlisted text leaves its choice
// unchanged.
void setComboText(QComboBox *cmb, const QString &text) {
  if (cmb->isEditable())
    cmb->setEditText(text);
  else
    cmb->setCurrentText(text);
}

}  // namespace

QString TzkCodeTablesCtrls::Check(TzkBetesTyper &BetesTyper, QComboBox *Combo, QString &SBetesTyp) {
  if (!Combo || Combo->currentText().isEmpty()) return QString();
  // An item's text typed in other letter case is that item, as a code or a name alone is.
  const int item = Combo->findText(Combo->currentText(), Qt::MatchFixedString);
  // A listed text has the form "code - name"; it is cut down to the name, which Find below can
  // look up.
  if (item >= 0) {
    const QVariant row = Combo->itemData(item, kRowRole);
    if (row.isValid() && row.toInt() >= 0 && row.toInt() < BetesTyper.Count())
      setComboText(Combo, BetesTyper.ItemsGet(row.toInt())->Namn());
  }
  if (const TzkBetesTyp *r = BetesTyper.Find(Combo->currentText())) {
    if (!SBetesTyp.isEmpty()) SBetesTyp += QLatin1Char(' ');
    SBetesTyp += r->Kod();
    return QString();
  }
  Combo->setFocus();
  return QStringLiteral("Felaktig betestyp angiven: %1").arg(Combo->currentText());
}

QString TzkCodeTablesCtrls::InitBetesTypCtrls(TzkBetesTyper &BetesTyper, const TGIS_Shape &shp, QLabel *hdr,
                                              QComboBox *cmb1, QComboBox *cmb2, QComboBox *cmb3, QComboBox *cmb4) {
  QComboBox *cmbs[4] = {cmb1, cmb2, cmb3, cmb4};
  // The first box stands for all four: once it has items none is filled again, so repeated calls
  // do not double the lists.
  if (cmb1 && cmb1->count() == 0)
    for (QComboBox *cmb : cmbs)
      if (cmb)
        for (int i = 0; i < BetesTyper.Count(); ++i)
          cmb->addItem(QStringLiteral("%1 - %2").arg(BetesTyper.ItemsGet(i)->Kod(), BetesTyper.ItemsGet(i)->Namn()), i);
  const QString expanded = BetesTyper.Expand(shp);
  if (hdr) hdr->setText(QStringLiteral("Renbetestyp: %1").arg(expanded));
  const QStringList names = BetesTyper.Strings();  // Find below must not change what is shown
  for (int k = 0; k < 4; ++k) {
    if (!cmbs[k] || names.size() <= k) continue;
    const TzkBetesTyp *r = BetesTyper.Find(names[k]);
    // A type the table lacks is shown as it is stored instead of being dropped.
    setComboText(cmbs[k], r ? r->Namn() : names[k]);
  }
  return names.size() > 4 ? QStringLiteral("Högst 4 betestyper (%1) får anges").arg(names.size()) : QString();
}

bool TzkCodeTablesCtrls::CheckListBoxPopulate(const TzkCheckListCodeTable &Table, QListWidget *clb,
                                              const QString &sValue, bool b4Edit) {
  return CheckListBoxPopulate(Table, clb, TzkCheckListCodeTable::ParseSet(sValue), b4Edit);
}

bool TzkCodeTablesCtrls::CheckListBoxPopulate(const TzkCheckListCodeTable &Table, QListWidget *clb,
                                              const TzkCodeSet &set, bool b4Edit) {
  // Without a box the caller still learns whether the set holds anything.
  if (!clb) return !set.empty();
  clb->clear();
  auto add = [clb, &Table](int row, bool ticked) {
    auto *item = new QListWidgetItem(Table.ItemsGet(row)->Namn(), clb);
    item->setData(kRowRole, row);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  };
  // Rows 0 and 1 are the not-recorded and none-found rows, so the real choices start at 2. When
  // showing, a set whose codes match none of these rows leaves the list empty and gets row 1.
  for (int i = 2; i < Table.Count(); ++i) {
    const bool in = set.count(Table.ItemsGet(i)->Kod().toInt()) > 0;
    if (b4Edit || in) add(i, in);
  }
  if (!b4Edit) {
    if (set.empty())
      add(0, true);
    else if (clb->count() == 0)
      add(1, true);
  }
  return !set.empty();
}

QString TzkCodeTablesCtrls::FieldValueFromCheckListBox(const TzkCheckListCodeTable &Table, const QListWidget *clb) {
  QStringList codes;
  for (int i = 0; clb && i < clb->count(); ++i) {
    const QListWidgetItem *item = clb->item(i);
    const int row = item->data(kRowRole).toInt();
    // Ticked rows with the codes 2 and 5 give "2 5".
    if (item->checkState() == Qt::Checked && row >= 0 && row < Table.Count()) codes << Table.ItemsGet(row)->Kod();
  }
  // A null box ends here too, as the loop above does not run for it.
  return codes.isEmpty() ? QStringLiteral("1") : codes.join(QLatin1Char(' '));
}

void TzkCodeTablesCtrls::Assign2Combo(const TzkHangLavAndelar &Andelar, QComboBox *cmb) {
  if (!cmb) return;
  cmb->clear();
  for (int i = 0; i < Andelar.Count(); ++i) cmb->addItem(Andelar.ItemsGet(i)->Namn(), i);
  cmb->setCurrentIndex(cmb->count() ? 0 : -1);
}
