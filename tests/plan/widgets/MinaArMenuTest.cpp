// The season menu: one submenu per season year with the periods between two dates.
#include "core/zkDateTime.h"
#include "plan/widgets/zkMinaArMenu.h"
#include "plan/zkMinaAr.h"
#include "MinaArTestSupport.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

using mirvalo::test::addYear;
using mirvalo::test::day;
using mirvalo::test::season;
using mirvalo::test::text;

TEST(MinaAr, SeasonMenuOffersThePeriodsBetweenTwoDates) {
  TzkMinaAr cal;
  QMenu menu;
  TzkMinaPerioder perioder;
  std::vector<QObject *> clicked;
  auto onNotify = [&clicked](QObject *sender) { clicked.push_back(sender); };
  struct Case {
    QDate First, Last;
    std::vector<std::pair<QString, QStringList>> Menus;
  };
  const QString vinter = QStringLiteral("2021 - Vinter (n)");
  // 5 January 2021 lies in the Vinter that starts in December 2020: season year 2021, like 20 December.
  const Case cases[] = {
      {QDate(2020, 12, 20), QDate(2020, 12, 27), {{QStringLiteral("2021"), {vinter}}}},
      {QDate(2020, 12, 20), QDate(2021, 1, 5), {{QStringLiteral("2021"), {vinter}}}},
      {QDate(2020, 11, 15), QDate(2021, 3, 1),
       {{QStringLiteral("2020"), {QString::fromUtf8("2020 - Förvinter (n)")}},
        {QStringLiteral("2021"), {vinter, QString::fromUtf8("2021 - Vårvinter (n)")}}}},
      {QDate(2021, 1, 5), QDate(2020, 12, 1), {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.First.toString(Qt::ISODate).toStdString() + " " + c.Last.toString(Qt::ISODate).toStdString());
    TzkMinaArMenu::ComboPopulate(cal, &menu, perioder, day(c.Last.year(), c.Last.month(), c.Last.day()),
                      day(c.First.year(), c.First.month(), c.First.day()), onNotify);
    const QList<QAction *> subs = menu.actions();
    ASSERT_EQ(subs.size(), qsizetype(c.Menus.size()));
    size_t items = 0;
    for (size_t i = 0; i < c.Menus.size(); ++i) {
      ASSERT_NE(subs[qsizetype(i)]->menu(), nullptr);
      EXPECT_EQ(subs[qsizetype(i)]->text(), c.Menus[i].first);
      QStringList texts;
      for (QAction *a : subs[qsizetype(i)]->menu()->actions()) texts << a->text();
      EXPECT_EQ(texts, c.Menus[i].second);
      items += size_t(texts.size());
    }
    EXPECT_EQ(perioder.size(), items);
  }

  TzkMinaArMenu::ComboPopulate(cal, &menu, perioder, day(2020, 12, 27), day(2020, 12, 20), onNotify);
  ASSERT_FALSE(menu.actions().isEmpty());
  ASSERT_NE(menu.actions().at(0)->menu(), nullptr);
  ASSERT_FALSE(menu.actions().at(0)->menu()->actions().isEmpty());
  QAction *item = menu.actions().at(0)->menu()->actions().at(0);
  const TzkMinPeriod *p = TzkMinaArMenu::PeriodOf(item, perioder);
  ASSERT_NE(p, nullptr);
  ASSERT_FALSE(perioder.empty());
  EXPECT_EQ(p, perioder.front().get());
  EXPECT_EQ(p->Ar(), 2021);
  EXPECT_EQ(text(p->Start()), QStringLiteral("2020-12-11"));
  EXPECT_EQ(text(p->Stopp()), QStringLiteral("2021-2-28"));
  item->trigger();
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0], item);
}

TEST(MinaAr, SeasonMenuTakesSpecificYearsAsTheyStand) {
  TzkMinaAr cal;
  TzkMittAr *y2021 = addYear(cal, 2021);
  season(*y2021, QString::fromUtf8("Vårvinter"))->SetActive(false);
  cal.UpDate();
  QMenu menu;
  TzkMinaPerioder perioder;
  TzkMinaArMenu::ComboPopulate(cal, &menu, perioder, day(2021, 4, 20), day(2021, 1, 10), {});
  ASSERT_EQ(menu.actions().size(), 1);
  ASSERT_NE(menu.actions().at(0)->menu(), nullptr);
  QStringList texts;
  for (QAction *a : menu.actions().at(0)->menu()->actions()) texts << a->text();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("2021 - Vinter"), QString::fromUtf8("2021 - Vår")}));
  ASSERT_FALSE(perioder.empty());
  EXPECT_EQ(text(perioder.back()->Start()), QStringLiteral("2021-3-1"));
}
