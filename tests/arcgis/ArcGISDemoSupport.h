#pragma once
// The demonstration plan and its facilities in a data folder of the test's own, its sameby the
// current one, and a client logged in to a service of the plan's ten kinds.
#include "arcgis/zkArcGISDefs.h"
#include "arcgis/zkArcGISRBPReplica.h"
#include "ArcGISMockService.h"
#include "ArcGISTestSupport.h"
#include "QuietSplash.h"
#include "../plan/PlanTestSupport.h"
#include "core/zkSplash.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "tools/demodata/zkDemoData.h"
#include "core/zkDefs.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>

#include <map>

#include <gtest/gtest.h>

namespace mirvalo::test {

// The demonstration folder, written once for the program and copied for each test without the
// collars, which the replication never reads.
inline bool demoCopy(const QString &dst) {
  static TempDir once;
  static const bool written = TzkDemoData().Write(once.path());
  if (!written) return false;
  bool ok = true;
  QDirIterator it(once.path(), QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString src = it.next();
    const QString rel = QDir(once.path()).relativeFilePath(src);
    if (rel.startsWith(QStringLiteral("Halsband/"))) continue;
    ok = QDir().mkpath(QFileInfo(dst + u'/' + rel).absolutePath()) && QFile::copy(src, dst + u'/' + rel) && ok;
  }
  return ok;
}

struct Demo {
  TempDir data;
  bool written = demoCopy(data.path());
  PlanDefs plan{data.path(), 3006, TzkDemoData::ExtId()};
  MockFeatureService mock;
  Client client;
  TzkArcGISDefs &d = *client.defs;
  Demo() {
    EXPECT_TRUE(written);
    // PlanDefs gives the hooks back.
    zkDefsHooks().SplashCreate = mirvalo::test::quietSplashCreate;
    mock.addPlanLayers();
    TzkSameByar &byar = TzkRBPDefsPlan::SameByar();
    byar.SetCurrentBy(byar.Find(TzkDemoData::ExtId()));
    EXPECT_TRUE(d.LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));
  }
};

constexpr int kSameByLayer = 11, kSeasonTable = 2;

// Every object of the plan checked in, in one run.
inline void upAll(TzkArcGISDefs &d, const QString &home) {
  TzkArcGISRBPReplica r(d, home);
  r.Conflicts().BuildLayers(zkSplashNone());
  const int n = r.Conflicts().Build(zkSplashNone());
  r.Conflicts().SelectAll(true);
  EXPECT_TRUE(r.Execute(zkSplashNone()));
  EXPECT_EQ(r.Counts().Ok, n);
}

// An hour after the server's last change of a feature, in the server's form.
inline qint64 later(MockFeatureService &mock, int layer, qint64 oid) {
  return mock.attributes(layer, oid).value("AndradDen").toInteger() + 3600000;
}

inline QByteArray digest(const QString &path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The files of a folder (the points' photographs) as file name and content digest.
inline std::map<QString, QByteArray> photos(const QString &dir) {
  std::map<QString, QByteArray> out;
  for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::Files)) out[fi.fileName()] = digest(fi.filePath());
  return out;
}

inline int currentId() { return TzkRBPDefsPlan::SameByar().CurrentBy()->IntId(); }
inline QString defaultName() { return TzkRBPDefsPlan::SameByar().CurrentBy()->ArstidBeskrivningDefaultName(); }

inline QByteArray readAll(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

inline QJsonObject square() {
  return QJsonObject{{"rings", QJsonArray{QJsonArray{QJsonArray{500000.0, 7000000.0}, QJsonArray{501000.0, 7000000.0},
                                                     QJsonArray{501000.0, 7001000.0}, QJsonArray{500000.0, 7000000.0}}}}};
}

// The demonstration's service with the sameby layer and a season table of the server's fields,
// logged in again so that the client knows them.
struct SameByServer : Demo {
  TempDir work;
  // The season description beside the plan, written by the demonstration.
  QString localRtf = QFileInfo(plan.Home()).absolutePath() + u'/' + defaultName();
  SameByServer() {
    const auto f = [](const char *name, const char *type, int length = 0) { return MockFeatureService::field(name, type, length); };
    mock.addLayer(kSameByLayer, QStringLiteral("Sameby"),
                  {f("OBJECTID", "esriFieldTypeOID"), f("GlobalId", "esriFieldTypeGlobalID", 38),
                   f("SameBy_Id", "esriFieldTypeInteger"), f("ExtId", "esriFieldTypeString", 20),
                   f("Beskrivning", "esriFieldTypeString", 4000)},
                  false, QStringLiteral("esriGeometryPolygon"));
    QList<QJsonObject> season{f("OBJECTID", "esriFieldTypeOID"), f("GlobalId", "esriFieldTypeGlobalID", 38),
                              f("SameBy_Id", "esriFieldTypeInteger"), f("Arstid", "esriFieldTypeInteger")};
    for (const char *s : {"Aktiv", "Beskrivning", "Start", "Stopp", "SkapadAv", "AndradAv", "Borttag"})
      season << f(s, "esriFieldTypeString", 50);
    season << f("SkapadDen", "esriFieldTypeDate") << f("AndradDen", "esriFieldTypeDate");
    mock.addLayer(kSeasonTable, QStringLiteral("Årstid"), season, true);
    EXPECT_TRUE(d.LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));
    EXPECT_NE(d.LayerSameBy(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(localRtf));
  }
  // The sameby's feature on the server with a zip of one season description as its attachment.
  qint64 serverFeature(const QByteArray &rtf, const QString &extId = TzkDemoData::ExtId()) {
    const qint64 oid = mock.putFeature(kSameByLayer, QJsonObject{{"SameBy_Id", currentId()}, {"ExtId", extId}}, square());
    const QString file = work.path() + u'/' + defaultName(), zip = work.path() + QStringLiteral("/a.zip");
    writeFile(file, rtf);
    QFile::remove(zip);
    EXPECT_TRUE(zkDefs->ZipFileList(zip, {file}));
    mock.attach(kSameByLayer, oid, QFileInfo(defaultName()).completeBaseName() + QStringLiteral(".zip"), readAll(zip));
    return oid;
  }
};

} // namespace mirvalo::test
