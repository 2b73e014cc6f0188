/*
 * Lists the available reference systems and lets the user narrow the list by text and pick one.
 * The code of a system travels in its list item's user data, which SetEPSG searches and EPSG reads
 * back. The OK button follows the list's current item, so the filter and the preset affect it only
 * by changing that item. Execute ties these together: build, preset, run modally, read the code.
 */
#include "kit/widgets/GisControlCSSystem.h"

#include "kit/GisCS.h"
#include "platform/widgets/ModalRun.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The filter searches this text, so both the code and the description can be matched; the number
// itself is kept apart, so nothing has to parse it back.
QListWidgetItem *newItem(int epsg, const QString &description) {
  auto *item = new QListWidgetItem(QStringLiteral("EPSG:%1  %2").arg(QString::number(epsg), description));
  item->setData(Qt::UserRole, epsg);
  return item;
}

}  // namespace

TGIS_ControlCSSystem::TGIS_ControlCSSystem(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TGIS_ControlCSSystem"));
  setWindowTitle(QStringLiteral("Referenssystem"));
  edtFilter = new QLineEdit(this);
  edtFilter->setObjectName(QStringLiteral("edtFilter"));
  edtFilter->setPlaceholderText(QStringLiteral("Sök kod eller namn"));
  edtFilter->setClearButtonEnabled(true);
  lstSystems = new QListWidget(this);
  lstSystems->setObjectName(QStringLiteral("lstSystems"));
  for (const TGIS_CSInfo &info : TGIS_CSFactory::AvailableSystems()) lstSystems->addItem(newItem(info.EPSG, info.Description));
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
  ok->setEnabled(false);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(edtFilter);
  layout->addWidget(lstSystems, 1);
  layout->addWidget(buttons);
  resize(520, 560);

  connect(edtFilter, &QLineEdit::textChanged, this, &TGIS_ControlCSSystem::SetFilter);
  // Clearing the current item passes null here and disables OK again; a hidden item counts as no
  // choice, as in EPSG().
  connect(lstSystems, &QListWidget::currentItemChanged, this,
          [ok](QListWidgetItem *current) { ok->setEnabled(current && !current->isHidden()); });
  connect(lstSystems, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}


void TGIS_ControlCSSystem::SetEPSG(int epsg) {
  QListWidgetItem *found = nullptr;
  for (int i = 0; i < lstSystems->count() && !found; ++i)
    if (lstSystems->item(i)->data(Qt::UserRole).toInt() == epsg) found = lstSystems->item(i);
  if (!found) {
    // A system the register keeps only as deprecated (the program's RT90, 2400) is still shown
    // when it is the one in use.
    const TGIS_CSCoordinateSystemPtr cs = epsg > 0 ? TGIS_CSFactory::ByEPSG(epsg) : nullptr;
    if (!cs || cs->Error() || cs->IsNone()) return;
    // The added item stays in the list, so a later call with the same code finds it in the loop
    // above and adds no duplicate.
    found = newItem(epsg, cs->Description());
    lstSystems->insertItem(0, found);
  }
  // Must come before setCurrentItem: the handler that enables OK checks whether the item is hidden
  // at that moment.
  found->setHidden(false);
  lstSystems->setCurrentItem(found);
  lstSystems->scrollToItem(found);
}

int TGIS_ControlCSSystem::EPSG() const {
  const QListWidgetItem *item = lstSystems->currentItem();
  return item && !item->isHidden() ? item->data(Qt::UserRole).toInt() : 0;
}

// Words may match anywhere and in any order: "30 06" and "3006" both keep an item reading
// EPSG:3006. Blank text yields no words, so all items show again.
void TGIS_ControlCSSystem::SetFilter(const QString &text) {
  const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  for (int i = 0; i < lstSystems->count(); ++i) {
    QListWidgetItem *item = lstSystems->item(i);
    bool all = true;
    for (const QString &w : words) all = all && item->text().contains(w, Qt::CaseInsensitive);
    item->setHidden(!all);
  }
  // A selection the filter hides is dropped, which also disables OK; widening the filter later
  // does not bring it back.
  if (QListWidgetItem *current = lstSystems->currentItem(); current && current->isHidden())
    lstSystems->setCurrentItem(nullptr);
}

std::optional<int> TGIS_ControlCSSystem::Execute(QWidget *parent, int presetEPSG) {
  TGIS_ControlCSSystem dlg(parent);
  dlg.SetEPSG(presetEPSG);
  const bool ok = zkRunModal(dlg, [](TGIS_ControlCSSystem &d) { return d.exec() == QDialog::Accepted; });
  // An accepted dialog without a visible selection is treated like a cancel, so callers never
  // receive 0 as a code.
  if (!ok || dlg.EPSG() == 0) return std::nullopt;
  return dlg.EPSG();
}
