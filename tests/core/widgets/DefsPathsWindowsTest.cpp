#include "core/zkEnvM.h"
#include "PathsTestSupport.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QMainWindow>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using mirvalo::test::DefsWithData;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::setMTime;

TEST_F(DefsWithData, FindLatestPathTakesTheNewestMatchAndReportsAMissOnlyWhenAsked) {
  EXPECT_EQ(defs.PathvAzaVezaLstGIS(), "");
  const QDateTime t0 = QDateTime::currentDateTime().addDays(-3);
  const std::pair<const char *, int> lists[] = {{"LstGIS.2024-01-01", 0}, {"LstGIS.2025-06-01", 2}, {"lstgis.2023-01-01", 1}};
  for (const auto &[name, days] : lists) data.write(QString("vAzaVeza/") + name + "/x", "x");
  // Folders' times follow their contents; set them afterwards.
  for (const auto &[name, days] : lists) {
    const QByteArray p = QFile::encodeName(data.file(QString("vAzaVeza/") + name));
    const timespec times[2] = {{t0.addDays(days).toSecsSinceEpoch(), 0}, {t0.addDays(days).toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.constData(), times, 0), 0);
  }
  EXPECT_EQ(defs.PathvAzaVezaLstGIS(), data.file("vAzaVeza/LstGIS.2025-06-01"));

  data.write("Beteslandsindelning/SameByar.a", "a");
  const QString b = data.write("Beteslandsindelning/SameByar.b", "b");
  setMTime(data.file("Beteslandsindelning/SameByar.a"), t0);
  setMTime(b, t0.addSecs(60));
  EXPECT_EQ(defs.BetesLandsIndelningDir(), b);

  // A miss with a message: shown only while the main window is visible. The main window is known
  // by its class: a shown window that only bears the class's name as its object name is not it.
  EXPECT_EQ(defs.FindLatestPath(data.file("none/*.shp"), "Saknas"), "");
  QWidget namedOnly;
  namedOnly.setObjectName(defs.MyMainFormName());
  namedOnly.show();
  EXPECT_EQ(defs.FindLatestPath(data.file("none/*.shp"), "Saknas"), "");
  QMainWindow main;
  main.show();
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Saknas");
  EXPECT_EQ(defs.FindLatestPath(data.file("none/*.shp"), "Saknas"), "");
  EXPECT_EQ(defs.FindLatestPath(data.file("none/*.shp"), ""), "");
  ASSERT_EQ(questions->Asked().size(), 1u);
  EXPECT_EQ(questions->Asked()[0].Message.DlgType, mtError);
}

}  // namespace
