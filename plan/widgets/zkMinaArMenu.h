#pragma once
// The season menu of a calendar: one submenu per season year, one item per season period.
#include "plan/zkMinaAr.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <functional>

class QAction;
class QObject;

class TzkMinaArMenu {
public:
  // Fills PopUp with the calendar's season periods from the season of dtFirst to that of dtLast
  // (TzkMinaAr::MenuItems); Perioder owns the periods the items carry. An earlier fill's
  // submenus and items go first.
  static void ComboPopulate(const TzkMinaAr &MinaAr, QMenu *PopUp, TzkMinaPerioder &Perioder, TDateTime dtLast,
                            TDateTime dtFirst, const std::function<void(QObject *Sender)> &OnNotify);
  // The period of a season-menu item in the Perioder its menu was filled with; null for another
  // action and for an index Perioder no longer has.
  static TzkMinPeriod *PeriodOf(const QAction *Item, const TzkMinaPerioder &Perioder);
};
