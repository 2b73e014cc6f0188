#pragma once
// Dates, seasons and years of a calendar for the tests of the season calendars.
#include "core/zkDateTime.h"
#include "plan/zkMinaAr.h"

#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

#include <memory>

namespace mirvalo::test {

inline TDateTime day(int y, int m, int d) { return zkDateTime::FromQt(QDate(y, m, d), QTime(12, 0)); }

// "yyyy-mm-dd" of a calendar date, years as stored (relative ones included).
inline QString text(const TzkMittDatum &d) { return QStringLiteral("%1-%2-%3").arg(d.Ar()).arg(d.Manad()).arg(d.Dag()); }

inline TzkMinArstid *season(const TzkMittAr &ar, const QString &name) {
  for (int i = 0; i < ar.Count(); ++i)
    if (ar.ItemsGet(i)->ArsTidNamn() == name) return ar.ItemsGet(i);
  ADD_FAILURE() << "no season " << name.toStdString();
  static TzkMinArstid standIn;  // a failure, not a crash
  standIn = TzkMinArstid();
  return &standIn;
}

inline TzkMittAr *addYear(TzkMinaAr &cal, int iAr) {
  auto ar = std::make_unique<TzkMittAr>(iAr);
  ar->Assign(*cal.NormalAr(), true);
  return cal.Add(std::move(ar));
}

}  // namespace mirvalo::test
