#include "plan/widgets/zkMinaArMenu.h"

#include <QAction>
#include <QMenu>

namespace {
// An item holds the index of its period in Perioder, which is refilled together with the menu.
const char *kMinaArMenuPeriod = "zkMinPeriod";
}  // namespace

void TzkMinaArMenu::ComboPopulate(const TzkMinaAr &MinaAr, QMenu *PopUp, TzkMinaPerioder &Perioder, TDateTime dtLast,
                                  TDateTime dtFirst, const std::function<void(QObject *Sender)> &OnNotify) {
  // The submenus and items of an earlier fill point into Perioder: both go first.
  std::vector<QMenu *> subMenus;
  for (QAction *a : PopUp->actions())
    if (a->menu() && a->menu()->parent() == PopUp) subMenus.push_back(a->menu());
  PopUp->clear();
  for (QMenu *m : subMenus) delete m;

  QMenu *sub = nullptr;
  int subAr = 0;
  int index = 0;
  for (const TzkMinaAr::TzkMenuItem &entry : MinaAr.MenuItems(Perioder, dtLast, dtFirst)) {
    if (!sub || entry.Ar != subAr) {
      sub = PopUp->addMenu(QString::number(entry.Ar));
      subAr = entry.Ar;
    }
    QAction *item = sub->addAction(entry.Text);
    item->setProperty(kMinaArMenuPeriod, index++);
    if (OnNotify) QObject::connect(item, &QAction::triggered, item, [OnNotify, item] { OnNotify(item); });
  }
}

TzkMinPeriod *TzkMinaArMenu::PeriodOf(const QAction *Item, const TzkMinaPerioder &Perioder) {
  bool ok = false;
  const int i = Item ? Item->property(kMinaArMenuPeriod).toInt(&ok) : -1;
  return ok && i >= 0 && size_t(i) < Perioder.size() ? Perioder[size_t(i)].get() : nullptr;
}
