// The file replication's runs on small plans of a server and its clients: saves a crash stopped
// made whole before the changes are listed, a run killed at each of its steps finished at the next
// start, the server's season description kept, no server id given twice, a record carried once,
// and a client change that the server's newer version replaces listed and counted.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTreeWidget>
#include <cerrno>
#include <csignal>
#include <map>
#include <utility>

#include "ReplicaTestSupport.h"
#include "TestSupport.h"
#include "consultation/widgets/FRBPReplica.h"
#include "consultation/zkConsultationHooks.h"
#include "consultation/zkFamilyPaths.h"
#include "consultation/zkFamilyReplica.h"
#include "consultation/zkFamilyReplicaShp.h"
#include "consultation/zkRBPReplica.h"
#include "consultation/zkRBPReplicaShp.h"
#include "consultation/zkReplicaJournal.h"
#include "consultation/zkSamradLayerCheck.h"
#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "core/zkSplash.h"
#include "editing/widgets/zkEditingHooksInstall.h"
#include "kit/GisShape.h"
#include "plan/zkPlanFields.h"
#include "plan/zkPlanHooks.h"
#include "platform/DiskSync.h"
#include "platform/FolderMove.h"
#include "platform/Registry.h"

using mirvalo::test::ScopedRestore;
using mirvalo::test::ScopedScriptedQuestions;
using replica_test::EditRecord;

namespace {

const char *const kDataEnv = "MIRVALO_REPLICA_DATA";  // the data folder of the child's server
const char *const kKillEnv = "MIRVALO_REPLICA_KILL";  // the run's step the child is killed at
const char *const kSaveEnv = "MIRVALO_REPLICA_SAVE";  // "path\tid\tname": a save killed at its new .shp
const char *const kEmptyEnv = "MIRVALO_REPLICA_EMPTY";  // set: the child's run finds nothing to carry
const char *const kLayerEnv = "MIRVALO_REPLICA_LAYER";  // the file the child replicates; the plan's when unset

const QString kPlanRel = QStringLiteral("rennaring/proj_rbrplan/betesl_indeln");

// A server installation on data/server: the hooks, the settings and the definitions object.
struct TServer {
  ScopedRestore<TzkDefsHooks, TzkRBPDefsHooks, TzkEditLayersHooks, TzkReplicaRunHooks, TFolderMoveHooks> keep{
      zkDefsHooks(), zkRBPDefsHooks(), zkEditLayersHooks(), zkReplicaRunHooks(), FolderMoveHooks()};
  std::unique_ptr<TzkRBPDefs> defs;

  explicit TServer(const QString &sData) {
    {
      TRegistry reg;
      reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true);
      reg.WriteString(QStringLiteral("DataRoot"), sData + "/server");
    }
    zkEditingHooksInstall();
    zkPlanHooksInstall();
    zkConsultationHooksInstall();
    defs = std::make_unique<TzkRBPDefs>(nullptr);
    defs->SetUserName("Ante");
    defs->SetIsServer(true);
  }
};

using TRow = std::vector<std::pair<const char *, QVariant>>;

// A shapefile of the table's fields with one record per row: squares side by side, or points in
// them.
void writeLayer(const QString &path, TGIS_ShapeType type, const std::vector<TFld> &flds,
                const std::vector<TRow> &rows) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  TGIS_LayerSHP lay;
  lay.Build(path, GisNoWorld(), type);
  zkAddFlds(lay, flds);
  double x = 0;
  for (const TRow &row : rows) {
    TGIS_Shape *shp = lay.CreateShape(type);
    shp->AddPart();
    if (type == TGIS_ShapeType::Point) {
      shp->AddPoint(TGIS_Point{x + 250, 250});
    } else {
      for (const TGIS_Point &p : {TGIS_Point{x, 0}, {x, 500}, {x + 500, 500}, {x + 500, 0}, {x, 0}}) shp->AddPoint(p);
    }
    for (const auto &[name, value] : row) shp->SetField(QString::fromLatin1(name), value);
    x += 1000;
  }
  if (rows.empty())
    lay.SetExtent(GisNoWorld());
  else
    lay.RecalcExtent();
  lay.SaveAll();
}

void writeFile(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A folder that a run moved aside, marked with the run's number.
void makeAside(const QString &path, int run) { writeFile(path + "/.~undanflyttad", QByteArray::number(run)); }

void setTime(const QString &path, const QDateTime &t) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

// A server's small plan and consultation areas under root, as the layer checks lay them out.
void writeServer(const QString &root) {
  const QString plan = root + "/" + kPlanRel;
  const QDate d(2025, 6, 1);
  writeLayer(plan + "/bete/bete_vinter.shp", TGIS_ShapeType::Polygon, FldsBetesLand,
             {{{"ID", 1}, {"Namn", "Vintersmyren"}, {"GUID", "{g-1}"}, {"Datum", d}},
              {{"ID", 2}, {"Namn", "Granliden"}, {"GUID", "{g-2}"}, {"Datum", d}},
              {{"ID", 3}, {"Namn", "Tallmon"}, {"GUID", "{g-3}"}, {"Datum", d}}});
  writeLayer(
      plan + "/Punkter/Punkter.shp", TGIS_ShapeType::Point, FldsInvPunkt,
      {{{"ID", 1000}, {"Namn", "Björnberget"}, {"Yta", "1"}, {"BetesTyp", "L"}, {"GUID", "{p-1}"}, {"AndrDatum", d}},
       {{"ID", 1001}, {"Namn", "Gåsvallen"}, {"Yta", "2"}, {"BetesTyp", "L"}, {"GUID", "{p-2}"}, {"AndrDatum", d}}});
  for (const char *img : {"Bjornberget1_1.jpg", "Bjornberget1_2.jpg", "Gasvallen2_1.jpg"})
    writeFile(plan + "/Punkter/Punkter.img/" + img, img);
  writeLayer(plan + "/Replica/Replica.shp", TGIS_ShapeType::Point, FldsReplica, {});
  writeFile(root + "/rennaring/proj_rbrplan/Årstider.rtf", "{\\rtf1 serverns}");
  const QString samrad = zkSamradDir(root);
  writeLayer(samrad + "/SamradYtor.shp", TGIS_ShapeType::Polygon, FldsSamrad,
             {{{"ID", 11}, {"Namn", "Björkliden"}, {"AndrDatum", d}},
              {{"ID", 12}, {"Namn", "Tjärnmyren"}, {"AndrDatum", d}},
              {{"ID", -999}, {"Namn", "Svartberget"}, {"AndrDatum", d}}});
  writeLayer(TzkFamilyReplicaShp::LogPath(samrad), TGIS_ShapeType::Point, TzkFamilyReplicaShp::Flds(), {});
  QDir().mkpath(samrad + "/Dokument");
}

// A client made as a copy of the server's data, its season description as old as the server's.
void copyClient(const QString &server, const QString &client) {
  QDir().mkpath(client);
  ASSERT_TRUE(TzkDefs::CopyFile(server + "/rennaring", client));
  setTime(client + "/rennaring/proj_rbrplan/Årstider.rtf",
          QFileInfo(server + "/rennaring/proj_rbrplan/Årstider.rtf").lastModified());
}

// A copy of the record of the id as a new client record.
bool addCopy(const QString &path, int fromId, const QString &namn, const char *guid = nullptr) {
  return EditRecord(path, fromId, [&](TGIS_LayerSHP &lay, TGIS_Shape *shp) {
    TGIS_Shape *n = lay.AddShape(*shp);
    n->SetField("ID", -999);
    n->SetField("Namn", namn);
    if (n->FindField("GUID") >= 0) n->SetField("GUID", guid ? QString::fromLatin1(guid) : TzkDefs::GUIDGetNew());
  });
}

// Deletes the client's record of the id as its editors do: logged first (as on a client).
bool deleteLogged(const QString &path, int id) {
  const bool family = QFileInfo(path).fileName() == "SamradYtor.shp";
  const QString dir = QFileInfo(path).absolutePath();
  std::unique_ptr<TzkRBPReplicaShpBase> log;
  if (family)
    log = std::make_unique<TzkSamradReplicaShp>(dir);
  else
    log = std::make_unique<TzkRBPReplicaShp>(QFileInfo(dir).absolutePath());
  const bool ok = EditRecord(path, id, [&](TGIS_LayerSHP &lay, TGIS_Shape *shp) {
    if (family)
      static_cast<TzkSamradReplicaShp *>(log.get())->LogDeleted(shp);
    else
      log->DoDelete(shp);
    lay.Delete(shp->Uid());
  });
  log->Commit();
  return ok;
}

// "ID Namn" of every record of a file, sorted ("ID FileName" for a deletion log).
QStringList records(const QString &path) {
  QStringList out;
  if (!QFileInfo(path).isFile()) return {"saknas"};
  TGIS_LayerSHP lay;
  lay.SetPath(path);
  lay.Open();
  const QString text = lay.FindField("Namn") >= 0 ? "Namn" : "FileName";
  for (TGIS_Shape *shp : lay.Loop())
    out << QString::number(shp->GetFieldAsInteger("ID")) + " " + shp->GetFieldAsString(text);
  out.sort();
  return out;
}

// What the copy of the data a client received holds: the records of the plan's two files and
// the season description.
QStringList baselineState(const QString &plan) {
  const QString base = TzkReplicaConflicts::BaselineDir(plan);
  if (!QFileInfo(base).isDir()) return {"saknas"};
  return {records(base + "/bete/bete_vinter.shp").join(", "), records(base + "/Punkter/Punkter.shp").join(", "),
          QString::fromUtf8(readFile(base + "/Årstider.rtf"))};
}

// What a plan folder holds: its three files, its photographs and the season description beside it.
QStringList planState(const QString &plan) {
  QStringList out;
  for (const char *f : {"bete/bete_vinter.shp", "Punkter/Punkter.shp", "Replica/Replica.shp"})
    out << QString::fromLatin1(f) + ": " + records(plan + "/" + f).join(", ");
  out << "bilder: " + QDir(plan + "/Punkter/Punkter.img").entryList(QDir::Files, QDir::Name).join(", ");
  out << "årstider: " + QString::fromUtf8(readFile(QFileInfo(plan).absolutePath() + "/Årstider.rtf"));
  return out;
}

struct TListed {
  QString text, layer, comment;
  bool carry;
};

// The wizard's road: the source check, the list, every change ticked.
std::vector<TListed> prepare(TzkRBPReplica &r, const QString &sClient, QString *pStatus = nullptr) {
  QString status;
  const bool ok = r.CheckSource(sClient, status);
  if (pStatus) *pStatus = status;
  if (!ok) return {};
  r.ConflictsBuild(zkSplashNone());
  std::vector<TListed> out;
  for (int i = 0; i < r.Conflicts().Count(); ++i) {
    TzkReplicaConflict *c = r.Conflicts().ItemsGet(i);
    c->SetSelected(true);
    out.push_back({c->Text(), c->Layer(), c->Comment(), c->CanCarry()});
  }
  return out;
}

const TListed *findListed(const std::vector<TListed> &l, const QString &needle) {
  for (const TListed &e : l)
    if (e.comment.contains(needle)) return &e;
  return nullptr;
}

std::string dump(const std::vector<TListed> &l) {
  std::string s;
  for (const TListed &e : l)
    s += (e.text + " | " + e.layer + " | " + e.comment.left(50).replace('\r', ' ') + "\n").toStdString();
  return s;
}

std::unique_ptr<TzkRBPReplica> replicaOf(const QString &sLayer) {
  if (sLayer == "SamradYtor.shp") return std::make_unique<TzkSamradReplica>();
  auto r = std::make_unique<TzkRBPReplica>();
  r->Now = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); };
  return r;
}

// Starts this test program again, as a child that runs one test and may be killed in it.
QProcess::ExitStatus runChild(const QString &sTmp, const char *sTest, const std::map<const char *, QString> &env,
                              QString *pOut = nullptr) {
  QProcess child;
  QProcessEnvironment e = mirvalo::test::childTestEnvironment();
  for (const auto &[name, value] : env) e.insert(QString::fromLatin1(name), value);
  // What a killed child leaves in its temporary folder goes with the test's.
  QDir().mkpath(sTmp);
  e.insert("TMPDIR", sTmp);
  child.setProcessEnvironment(e);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.setProgram(QCoreApplication::applicationFilePath());
  child.setArguments(
      {"--gtest_also_run_disabled_tests", QStringLiteral("--gtest_filter=ReplicaRunChild.%1").arg(sTest)});
  child.start();
  if (!child.waitForFinished(120000)) return QProcess::CrashExit;
  if (pOut) *pOut = QString::fromUtf8(child.readAll());
  return child.exitStatus();
}

struct SmallReplica : ::testing::Test {
  mirvalo::test::TempDir data;
  std::optional<TServer> srv;
  QString server, client;  // the data folders

  void SetUp() override {
    server = data.file("server");
    client = data.file("klient");
    writeServer(server);
    copyClient(server, client);
    srv.emplace(data.path());
  }
  QString plan(const QString &root) const { return root + "/" + kPlanRel; }
  // Both folders made anew, and the client's plan replicated once: it has the copy it received.
  void refreshedOnce() {
    for (const QString &dir : {server, client}) QDir(dir).removeRecursively();
    writeServer(server);
    copyClient(server, client);
    auto r = replicaOf("bete_vinter.shp");
    prepare(*r, client);
    ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
  }
  QString aside() const { return plan(client) + ".20260102.030405"; }
  QString journal() const { return TzkReplicaJournal::DirOf(plan(server)) + "/journal.txt"; }

  // The client's changes that a killed run carries, kept in "start", and the two plans before it.
  QString start;
  QStringList oldServer, oldClient;
  void killSetUp() {
    const QString clientPlan = plan(client);
    ASSERT_TRUE(addCopy(clientPlan + "/bete/bete_vinter.shp", 1, "Nytt på klienten"));
    ASSERT_TRUE(EditRecord(clientPlan + "/bete/bete_vinter.shp", 2,
                           [](auto &, TGIS_Shape *s) { s->SetField("Namn", "Klientens namn"); }));
    ASSERT_TRUE(deleteLogged(clientPlan + "/Punkter/Punkter.shp", 1000));
    writeFile(client + "/rennaring/proj_rbrplan/Årstider.rtf", "{\\rtf1 klientens}");
    start = data.file("start");
    ASSERT_TRUE(QDir().mkpath(start));
    ASSERT_TRUE(QDir().rename(server, start + "/server"));
    ASSERT_TRUE(QDir().rename(client, start + "/klient"));
    oldServer = planState(start + "/server/" + kPlanRel);
    oldClient = planState(start + "/klient/" + kPlanRel);
  }
  // Both folders as they were before the run, and the run in a child killed at the step.
  QProcess::ExitStatus killedRun(const QString &sStep, QString *pOut = nullptr, bool bEmpty = false,
                                 const QString &sLayer = {}) {
    QDir(server).removeRecursively();
    QDir(client).removeRecursively();
    EXPECT_TRUE(TzkDefs::CopyFile(start + "/server", data.path()));
    EXPECT_TRUE(TzkDefs::CopyFile(start + "/klient", data.path()));
    if (!bEmpty) setTime(client + "/rennaring/proj_rbrplan/Årstider.rtf", QDateTime::currentDateTime().addSecs(60));
    std::map<const char *, QString> env{{kDataEnv, data.path()}, {kKillEnv, sStep}};
    if (bEmpty) env[kEmptyEnv] = "1";
    if (!sLayer.isEmpty()) env[kLayerEnv] = sLayer;
    return runChild(data.file("tmp"), "DISABLED_RunKilled", env, pOut);
  }
  QString fileOf(const QString &root, const QString &layer) const {
    return layer == "SamradYtor.shp" ? zkSamradDir(root) + "/" + layer
           : layer == "Punkter.shp"  ? plan(root) + "/Punkter/Punkter.shp"
                                     : plan(root) + "/bete/" + layer;
  }
};

}  // namespace

// The children the tests below start. A save of the edit in the environment, killed once its
// journal is written and before the new files are in place.
TEST(ReplicaRunChild, DISABLED_SaveKilled) {
  const QStringList edit = qEnvironmentVariable(kSaveEnv).split('\t');
  if (edit.size() != 3) GTEST_SKIP() << "started by SmallReplica.AnInterruptedSaveIsMadeWholeBeforeTheChangesAreListed";
  zkReplicaRunHooks().Stage = [](const QString &step) {
    if (step.endsWith(" place.shp")) std::raise(SIGKILL);
  };
  TzkReplicaLayerSHP lay;
  lay.SetPath(edit[0]);
  lay.Open();
  for (TGIS_Shape *shp : lay.Loop())
    if (shp->GetFieldAsInteger("ID") == edit[1].toInt()) {
      shp = shp->MakeEditable();
      shp->SetField("Namn", edit[2]);
      shp->SetField(lay.FindField("AndrDatum") >= 0 ? "AndrDatum" : "Datum", QDate(2026, 1, 5));
    }
  lay.SaveAll();
  FAIL() << "the save was not killed";
}

// The replication of the plan (or of the file in the environment) from data/klient, killed at the
// numbered step; a run that gets through says how many steps it took.
TEST(ReplicaRunChild, DISABLED_RunKilled) {
  const QString dataDir = qEnvironmentVariable(kDataEnv);
  if (dataDir.isEmpty()) GTEST_SKIP() << "started by SmallReplica.AKilledRunIsFinishedAtTheNextStart";
  TServer srv(dataDir);
  int step = 0;
  // A number, or the name of a step.
  const QString killAt = qEnvironmentVariable(kKillEnv);
  zkReplicaRunHooks().Stage = [&](const QString &name) {
    if (QString::number(++step) == killAt || name == killAt) std::raise(SIGKILL);
  };
  auto r = replicaOf(qEnvironmentVariableIsSet(kLayerEnv) ? qEnvironmentVariable(kLayerEnv) : "bete_vinter.shp");
  ASSERT_EQ(prepare(*r, dataDir + "/klient").empty(), qEnvironmentVariableIsSet(kEmptyEnv));
  EXPECT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
  std::printf("steps %d\n", step);
}

TEST_F(SmallReplica, AnInterruptedSaveIsMadeWholeBeforeTheChangesAreListed) {
  struct Case {
    const char *name;
    bool serverSide;
    QString layer;
    int id;
    bool broken;  // the save's journal cannot be read
  } cases[] = {
      {"the client's plan", false, "bete_vinter.shp", 2, false},
      {"the server's plan", true, "bete_vinter.shp", 3, false},
      {"the client's consultations", false, "SamradYtor.shp", 12, false},
      {"the server's consultations", true, "SamradYtor.shp", 11, false},
      {"a save that cannot be finished", false, "bete_vinter.shp", 2, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QDir(server).removeRecursively();
    QDir(client).removeRecursively();
    writeServer(server);
    copyClient(server, client);
    const QString path = fileOf(c.serverSide ? server : client, c.layer);
    const QString name = c.serverSide ? "Serverns namn" : "Klientens namn";
    EXPECT_EQ(runChild(data.file("tmp"), "DISABLED_SaveKilled",
                       {{kSaveEnv, path + '\t' + QString::number(c.id) + '\t' + name}}),
              QProcess::CrashExit);
    const QString journal = QFileInfo(path).absolutePath() + "/" + QFileInfo(path).completeBaseName() + ".~set";
    ASSERT_TRUE(QFileInfo::exists(journal)) << "the save stopped with its journal written";
    if (c.broken) writeFile(journal, "?");
    // A change the client made to another record beside the server's stopped save.
    const int otherId = c.layer == "SamradYtor.shp" ? 12 : 2;
    if (c.serverSide) {
      ASSERT_TRUE(EditRecord(fileOf(client, c.layer), otherId, [&](auto &, TGIS_Shape *s) {
        s->SetField("Namn", "Klientens namn");
        s->SetField(c.layer == "SamradYtor.shp" ? "AndrDatum" : "Datum", QDate(2026, 1, 5));
      }));
    }

    auto r = replicaOf(c.layer);
    QString status;
    const auto l = prepare(*r, client, &status);
    if (c.broken) {
      EXPECT_TRUE(l.empty());
      EXPECT_TRUE(status.contains(QDir::toNativeSeparators(path)) && status.contains("avbruten sparning"))
          << status.toStdString();
      continue;
    }
    EXPECT_TRUE(status.isEmpty()) << status.toStdString();
    const TListed *changed = findListed(l, "Klientens namn");
    EXPECT_NE(changed, nullptr) << dump(l);
    if (changed) {
      EXPECT_EQ(changed->text, "Attribut ändrat på klienten");
    }
    EXPECT_TRUE(records(path).join(',').contains(name)) << "the stopped save is finished";
  }
}

// Killed at each step in turn, a run leaves, once the next start has finished it, either the old
// server with the client's folder in place or the merged server with the client refreshed from
// it, and the start says which in one message.
TEST_F(SmallReplica, AKilledRunIsFinishedAtTheNextStart) {
  killSetUp();
  // The run that gets through: how many steps, and what it leaves.
  QString out;
  ASSERT_EQ(killedRun({}, &out), QProcess::NormalExit) << out.toStdString();
  const int steps = out.section("steps ", 1).section('\n', 0, 0).toInt();
  ASSERT_GT(steps, 10) << out.toStdString();
  const QString clientPlan = plan(client);
  const QStringList mergedServer = planState(plan(server)), mergedClient = planState(clientPlan);
  const QStringList baselineOf = baselineState(clientPlan);
  ASSERT_EQ(baselineOf.value(2), "{\\rtf1 klientens}") << baselineOf.join('\n').toStdString();
  ASSERT_NE(mergedServer, oldServer);
  ASSERT_TRUE(mergedServer.join('\n').contains("Nytt på klienten"));
  ASSERT_EQ(mergedClient, mergedServer);

  int old = 0, merged = 0;
  for (int step = 1; step <= steps; ++step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(killedRun(QString::number(step)), QProcess::CrashExit);
    const bool pending = QFileInfo::exists(journal());
    ScopedScriptedQuestions questions;
    if (pending) questions->ExpectMessage(mrOk, "En replikering avbröts");
    zkReplicaRecoverAtStart();
    EXPECT_FALSE(QFileInfo::exists(TzkReplicaJournal::DirOf(plan(server)))) << "the run's folder is gone";
    const QStringList nowServer = planState(plan(server));
    if (nowServer == oldServer) {
      ++old;
      EXPECT_EQ(planState(clientPlan), oldClient) << "the client is back in place";
      EXPECT_FALSE(QFileInfo::exists(aside()));
      if (pending) {
        EXPECT_TRUE(questions->Asked().back().Text.contains("Servern är som före replikeringen"));
      }
    } else {
      ++merged;
      EXPECT_EQ(nowServer, mergedServer) << nowServer.join('\n').toStdString();
      EXPECT_EQ(planState(clientPlan), mergedClient) << "the client is refreshed";
      EXPECT_EQ(planState(aside()), oldClient) << "the client's old data is kept";
      EXPECT_EQ(baselineState(clientPlan), baselineOf) << "beside it, a copy of what it received";
      ASSERT_TRUE(pending);
      EXPECT_TRUE(questions->Asked().back().Text.contains("Replikeringen är nu slutförd"));
    }
  }
  EXPECT_GT(old, 0);
  EXPECT_GT(merged, 0);
}

// A client with nothing of its own is refreshed in place: killed at each step, the run leaves the
// client as it was with the copy it received before, or refreshed with the copy of the new data,
// and never a moved folder; the plan and the consultations.
TEST_F(SmallReplica, AKilledRefreshInPlaceIsFinishedAtTheNextStart) {
  for (const QString layer : {"bete_vinter.shp", "SamradYtor.shp"}) {
    SCOPED_TRACE(layer.toStdString());
    for (const QString &dir : {server, client, data.file("start")}) QDir(dir).removeRecursively();
    writeServer(server);
    copyClient(server, client);
    const bool family = layer == "SamradYtor.shp";
    const auto srcOf = [&](const QString &root) { return family ? zkSamradDir(root) : plan(root); };
    // What the client's folder and the copy beside it hold.
    const auto state = [&](const QString &root) {
      return family ? records(fileOf(root, layer)) << records(zkSamradDir(root) + "/Replica.shp").join(", ")
                    : planState(plan(root));
    };
    const auto baseline = [&](const QString &root) {
      return family ? records(TzkReplicaConflicts::BaselineDir(srcOf(root)) + "/" + layer) : baselineState(plan(root));
    };
    // The client replicated once; then the server changed a record.
    {
      auto r = replicaOf(layer);
      prepare(*r, client);
      ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
      for (const QString &d : TzkReplicaConflicts::AsideDirs(srcOf(client))) QDir(d).removeRecursively();
    }
    ASSERT_TRUE(EditRecord(fileOf(server, layer), family ? 12 : 2, [](auto &, TGIS_Shape *s) {
      s->SetField("Namn", "Serverns namn");
    }));
    start = data.file("start");
    ASSERT_TRUE(QDir().mkpath(start));
    ASSERT_TRUE(QDir().rename(server, start + "/server"));
    ASSERT_TRUE(QDir().rename(client, start + "/klient"));
    const QStringList oldState = state(start + "/klient"), oldBaseline = baseline(start + "/klient");
    ASSERT_NE(oldBaseline, QStringList{"saknas"});
    QString out;
    ASSERT_EQ(killedRun({}, &out, true, layer), QProcess::NormalExit) << out.toStdString();
    const int steps = out.section("steps ", 1).section('\n', 0, 0).toInt();
    const QStringList newState = state(client), newBaseline = baseline(client);
    ASSERT_TRUE(newState.join('\n').contains("Serverns namn"));
    ASSERT_TRUE(newBaseline.join('\n').contains("Serverns namn"));
    ASSERT_TRUE(TzkReplicaConflicts::AsideDirs(srcOf(client)).isEmpty());

    int old = 0, refreshed = 0;
    for (int step = 1; step <= steps; ++step) {
      SCOPED_TRACE(step);
      ASSERT_EQ(killedRun(QString::number(step), nullptr, true, layer), QProcess::CrashExit);
      ScopedScriptedQuestions questions;
      const QString runDir = TzkReplicaJournal::DirOf(family ? zkSamradDir(server) : plan(server));
      const bool pending = QFileInfo::exists(runDir + "/journal.txt");
      if (pending) questions->ExpectMessage(mrOk, "En replikering avbröts");
      zkReplicaRecoverAtStart();
      EXPECT_FALSE(QFileInfo::exists(runDir));
      EXPECT_TRUE(TzkReplicaConflicts::AsideDirs(srcOf(client)).isEmpty());
      // The message says nothing was moved aside, never that the old data is in the client's folder.
      const QString said = pending ? questions->Asked().back().Text : QString();
      EXPECT_FALSE(said.contains("tidigare data finns i") || said.contains("är tillbaka i")) << said.toStdString();
      const QStringList now = state(client);
      if (now == oldState) {
        ++old;
        EXPECT_EQ(baseline(client), oldBaseline);
        if (pending) {
          EXPECT_TRUE(said.contains("klienten " + srcOf(client) + " ändrades inte")) << said.toStdString();
        }
      } else {
        ++refreshed;
        EXPECT_EQ(now, newState) << now.join('\n').toStdString();
        EXPECT_EQ(baseline(client), newBaseline);
        ASSERT_TRUE(pending);
        EXPECT_TRUE(said.contains("Replikeringen är nu slutförd") && said.contains("inget flyttades undan"))
            << said.toStdString();
      }
    }
    EXPECT_GT(old, 0);
    EXPECT_GT(refreshed, 0);
  }
}

// A run killed after the server's save is finished at the next start, and what the start says
// names the client values the refresh replaced and the moved file that holds each.
TEST_F(SmallReplica, TheStartAfterAKilledRunNamesTheClientValuesItKeptAside) {
  ASSERT_TRUE(EditRecord(fileOf(client, "bete_vinter.shp"), 3, [](auto &, TGIS_Shape *s) { s->SetField("Namn", "Klientens Tallmon"); }));
  ASSERT_TRUE(EditRecord(fileOf(server, "bete_vinter.shp"), 3, [](TGIS_LayerSHP &lay, TGIS_Shape *s) { lay.Delete(s->Uid()); }));
  start = data.file("start");
  ASSERT_TRUE(QDir().mkpath(start));
  ASSERT_TRUE(QDir().rename(server, start + "/server"));
  ASSERT_TRUE(QDir().rename(client, start + "/klient"));
  ASSERT_EQ(killedRun("client", nullptr, true), QProcess::CrashExit) << "the list is empty: the value is not listed";
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "Replikeringen är nu slutförd");
  zkReplicaRecoverAtStart();
  const QString said = questions->Asked().back().Text, kept = aside() + "/bete/bete_vinter.shp";
  EXPECT_TRUE(said.contains("1 förändring på klienten ersattes av serverns version; klientens version finns kvar i " + aside()))
      << said.toStdString();
  EXPECT_TRUE(said.contains("Klientens version av ID 3 i bete_vinter.shp, som servern har tagit bort, finns i " + kept))
      << said.toStdString();
  EXPECT_TRUE(records(kept).contains("3 Klientens Tallmon"));
}

// A run killed while the client's share was out of reach is finished once it is back: the server
// is whole meanwhile, and its journal waits for the client.
TEST_F(SmallReplica, AKilledRunWaitsForAClientOutOfReach) {
  killSetUp();
  struct Case {
    const char *step;  // where the run is killed: before or after the server's save
    bool merged;
  } cases[] = {{"descr", false}, {"trash", true}};
  const QString away = data.file("utom räckhåll");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.step);
    ASSERT_EQ(killedRun(c.step), QProcess::CrashExit);
    ASSERT_TRUE(QDir().rename(aside(), away));
    {
      ScopedScriptedQuestions questions;
      questions->ExpectMessage(mrOk, "går inte att nå");
      zkReplicaRecoverAtStart();
    }
    EXPECT_TRUE(QFileInfo::exists(journal()));
    EXPECT_EQ(planState(plan(server)).join('\n').contains("Nytt på klienten"), c.merged);
    ASSERT_TRUE(QDir().rename(away, aside()));
    {
      ScopedScriptedQuestions questions;
      questions->ExpectMessage(mrOk, c.merged ? "Replikeringen är nu slutförd" : "Servern är som före replikeringen");
      zkReplicaRecoverAtStart();
    }
    EXPECT_FALSE(QFileInfo::exists(journal()));
    EXPECT_EQ(planState(plan(server)) == oldServer, !c.merged);
    EXPECT_EQ(planState(plan(client)), c.merged ? planState(plan(server)) : oldClient);
  }
}

// The server's season description goes back when the run fails, and to the trash when it is
// replaced by a run that gets through.
TEST_F(SmallReplica, TheServersSeasonDescriptionIsKeptUntilTheRunIsThrough) {
  struct Case {
    const char *name;
    std::function<void()> spoil;
    bool ok;
  } cases[] = {
      {"the client's folder cannot move",
       [] { FolderMoveHooks().Rename = [](const QByteArray &, const QByteArray &) { return EACCES; }; }, false},
      {"the server's plan cannot be saved", [&] { writeFile(plan(server) + "/bete/RBPBck", "no folder"); }, false},
      {"the run gets through", [] {}, true},
  };
  const QString serverDoc = server + "/rennaring/proj_rbrplan/Årstider.rtf";
  const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files";
  const TFolderMoveHooks moves = FolderMoveHooks();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QDir(server).removeRecursively();
    QDir(client).removeRecursively();
    QDir(trash).removeRecursively();
    writeServer(server);
    copyClient(server, client);
    FolderMoveHooks() = moves;
    const QString clientDoc = client + "/rennaring/proj_rbrplan/Årstider.rtf";
    writeFile(clientDoc, "{\\rtf1 klientens}");
    setTime(clientDoc, QDateTime::currentDateTime().addSecs(60));
    ASSERT_TRUE(EditRecord(plan(client) + "/bete/bete_vinter.shp", 2,
                           [](auto &, TGIS_Shape *s) { s->SetField("Namn", "Klientens namn"); }));
    c.spoil();
    auto r = replicaOf("bete_vinter.shp");
    const auto l = prepare(*r, client);
    ASSERT_NE(findListed(l, "Årstidsbeskrivning på klient"), nullptr) << dump(l);
    EXPECT_EQ(r->Execute(), c.ok) << r->Log().join('\n').toStdString();
    EXPECT_EQ(readFile(serverDoc), c.ok ? "{\\rtf1 klientens}" : "{\\rtf1 serverns}");
    EXPECT_EQ(readFile(trash + "/Årstider.rtf"), c.ok ? "{\\rtf1 serverns}" : "") << "the replaced one";
    EXPECT_FALSE(QFileInfo::exists(TzkReplicaJournal::DirOf(plan(server))));
  }
}

// A client's description that is not carried is replaced by the server's, and kept with the
// client's moved folder.
TEST_F(SmallReplica, AClientsSeasonDescriptionTheServersReplacesIsKeptWithTheMovedFolder) {
  const QString clientDoc = client + "/rennaring/proj_rbrplan/Årstider.rtf";
  writeFile(clientDoc, "{\\rtf1 klientens}");
  setTime(clientDoc, QDateTime::currentDateTime().addSecs(60));
  ASSERT_TRUE(EditRecord(plan(client) + "/bete/bete_vinter.shp", 2,
                         [](auto &, TGIS_Shape *s) { s->SetField("Namn", "Klientens namn"); }));
  auto r = replicaOf("bete_vinter.shp");
  const auto l = prepare(*r, client);
  ASSERT_NE(findListed(l, "Årstidsbeskrivning på klient"), nullptr) << dump(l);
  for (int i = 0; i < r->Conflicts().Count(); ++i)
    if (r->Conflicts().ItemsGet(i)->Comment().contains("Årstidsbeskrivning på klient"))
      r->Conflicts().ItemsGet(i)->SetSelected(false);
  ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
  EXPECT_EQ(readFile(clientDoc), "{\\rtf1 serverns}");
  EXPECT_EQ(readFile(aside() + "/Årstider.rtf"), "{\\rtf1 klientens}");
}

// After a refresh, the season description is told apart by the copy the client received: a
// change only the server made is no client change, one only the client made is listed ticked, one
// both made is listed unticked and, left so, keeps the server's text with the client's kept aside.
TEST_F(SmallReplica, TheSeasonDescriptionIsToldByTheCopyTheClientReceived) {
  struct Case {
    const char *name;
    const char *server, *client;  // the texts written after the first run; null: unchanged
    const char *listed;           // the entry's text; null: none
    bool ticked;
    const char *after;            // the text on both sides after the second run
  } cases[] = {
      {"the server's change", "{\\rtf1 serverns nya}", nullptr, nullptr, false, "{\\rtf1 serverns nya}"},
      {"the client's change", nullptr, "{\\rtf1 klientens nya}", "Årstidsbeskrivning ändrad på klienten", true,
       "{\\rtf1 klientens nya}"},
      {"both changed", "{\\rtf1 serverns nya}", "{\\rtf1 klientens nya}",
       "Årstidsbeskrivning ändrad på både klienten och servern", false, "{\\rtf1 serverns nya}"},
  };
  const QString serverDoc = server + "/rennaring/proj_rbrplan/Årstider.rtf";
  const QString clientDoc = client + "/rennaring/proj_rbrplan/Årstider.rtf";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(refreshedOnce());
    // The client's copy is newer than the server's whatever changed.
    if (c.server) writeFile(serverDoc, c.server);
    if (c.client) writeFile(clientDoc, c.client);
    setTime(clientDoc, QDateTime::currentDateTime().addSecs(120));
    auto r = replicaOf("bete_vinter.shp");
    const auto l = prepare(*r, client);
    const TListed *e = findListed(l, "Årstidsbeskrivning på klient");
    ASSERT_EQ(e != nullptr, c.listed != nullptr) << dump(l);
    for (int i = 0; i < r->Conflicts().Count(); ++i) {
      TzkReplicaConflict *entry = r->Conflicts().ItemsGet(i);
      entry->SetSelected(entry->TickedAtStart());
      if (c.listed) {
        EXPECT_EQ(entry->Text(), QString::fromUtf8(c.listed));
        EXPECT_EQ(entry->TickedAtStart(), c.ticked);
      }
    }
    ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
    EXPECT_EQ(readFile(serverDoc), c.after);
    EXPECT_EQ(readFile(clientDoc), c.after);
    if (c.listed && !c.ticked) {
      EXPECT_EQ(readFile(r->SrcDirBck() + "/Årstider.rtf"), c.client) << "the client's, kept aside";
    }
  }
}

// A client moved aside keeps its season description with the moved folder, but counts and names
// it as its own only when it changed it since it received the server's.
TEST_F(SmallReplica, TheSeasonDescriptionCountsAsTheClientsOnlyWhenItChangedIt) {
  struct Case {
    const char *name;
    const char *client;  // the client's text after the first run; null: unchanged
  } cases[] = {{"changed on the server only", nullptr}, {"changed on both sides", "{\\rtf1 klientens nya}"}};
  const QString serverDoc = server + "/rennaring/proj_rbrplan/Årstider.rtf";
  const QString clientDoc = client + "/rennaring/proj_rbrplan/Årstider.rtf";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(refreshedOnce());
    const QByteArray before = readFile(clientDoc);
    writeFile(serverDoc, "{\\rtf1 serverns nya}");
    if (c.client) writeFile(clientDoc, c.client);
    // A record changed on both sides, left unticked: the client is moved aside.
    ASSERT_TRUE(EditRecord(fileOf(server, "bete_vinter.shp"), 2, [](auto &, TGIS_Shape *s) { s->SetField("Namn", "Serverns"); }));
    ASSERT_TRUE(EditRecord(fileOf(client, "bete_vinter.shp"), 2, [](auto &, TGIS_Shape *s) { s->SetField("Namn", "Klientens"); }));
    auto r = replicaOf("bete_vinter.shp");
    prepare(*r, client);
    for (int i = 0; i < r->Conflicts().Count(); ++i) r->Conflicts().ItemsGet(i)->SetSelected(false);
    ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
    const QString bck = r->SrcDirBck(), log = r->Log().join('\n');
    ASSERT_NE(bck, plan(client));
    EXPECT_EQ(readFile(bck + "/Årstider.rtf"), c.client ? QByteArray(c.client) : before) << "kept with the moved folder";
    EXPECT_EQ(readFile(clientDoc), "{\\rtf1 serverns nya}");
    const QString count = (c.client ? "2 förändringar" : "1 förändring") +
                          QStringLiteral(" på klienten ersattes av serverns version; klientens version finns kvar i ") + bck;
    EXPECT_TRUE(r->Log().contains(count)) << log.toStdString();
    EXPECT_EQ(log.contains("Klientens årstidsbeskrivning Årstider.rtf finns i " + bck + "/Årstider.rtf"), c.client != nullptr)
        << log.toStdString();
  }
}

// A record the client deleted and the server changed since the client's refresh waits for the
// user: left unticked, the server's version stays on both sides.
TEST_F(SmallReplica, ADeletionOfARecordTheServerChangedWaitsForTheUser) {
  {
    auto r = replicaOf("SamradYtor.shp");
    prepare(*r, client);
    ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
  }
  ASSERT_TRUE(EditRecord(fileOf(server, "SamradYtor.shp"), 12, [](auto &, TGIS_Shape *s) { s->SetField("Namn", "Serverns"); }));
  ASSERT_TRUE(deleteLogged(fileOf(client, "SamradYtor.shp"), 12));
  auto r = replicaOf("SamradYtor.shp");
  const auto l = prepare(*r, client);
  ASSERT_EQ(l.size(), 1u) << dump(l);
  EXPECT_EQ(l[0].text, "Borttagen på klienten men ändrad på servern");
  TzkReplicaConflict *c = r->Conflicts().ItemsGet(0);
  EXPECT_FALSE(c->TickedAtStart());
  c->SetSelected(false);
  ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
  for (const QString &root : {server, client}) {
    EXPECT_TRUE(records(fileOf(root, "SamradYtor.shp")).contains("12 Serverns")) << root.toStdString();
  }
}

// A server id freed by a deletion is never given again: another client's stale deletion of the
// old record then names no record, and the new record keeps its photographs.
TEST_F(SmallReplica, ANewRecordGetsAnIdNoRecordEverHad) {
  struct Case {
    QString layer;
    int deleted;
    int largest;  // the largest id the file ever had
  } cases[] = {{"Punkter.shp", 1000, 1001}, {"SamradYtor.shp", 11, 12}};
  const QString other = data.file("klientB");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.layer.toStdString());
    for (const QString &dir : {server, client, other}) QDir(dir).removeRecursively();
    writeServer(server);
    copyClient(server, client);
    copyClient(server, other);
    const int kept = c.deleted + 1;
    ASSERT_TRUE(deleteLogged(fileOf(client, c.layer), c.deleted));
    ASSERT_TRUE(EditRecord(fileOf(client, c.layer), kept, [](TGIS_LayerSHP &lay, TGIS_Shape *shp) {
      TGIS_Shape *n = lay.AddShape(*shp);
      n->SetField("ID", -999);
      n->SetField("Namn", "Ny");
      if (n->FindField("Yta") >= 0) n->SetField("Yta", "3");
      if (n->FindField("GUID") >= 0) n->SetField("GUID", TzkDefs::GUIDGetNew());
    }));
    if (c.layer == "Punkter.shp") writeFile(plan(client) + "/Punkter/Punkter.img/Ny3_1.jpg", "ny");

    auto r = replicaOf(c.layer);
    prepare(*r, client);
    ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
    const QStringList after = records(fileOf(server, c.layer));
    QStringList ids;
    for (const QString &rec : after)
      if (rec.endsWith(" Ny")) ids << rec.section(' ', 0, 0);
    ASSERT_EQ(ids.size(), 1) << after.join(", ").toStdString();
    EXPECT_GT(ids[0].toInt(), c.largest) << after.join(", ").toStdString();

    // The other client deleted the old record too.
    ASSERT_TRUE(deleteLogged(fileOf(other, c.layer), c.deleted));
    auto second = replicaOf(c.layer);
    const auto l = prepare(*second, other);
    for (const TListed &e : l) {
      EXPECT_NE(e.text.toStdString(), "Borttagen på klienten") << dump(l);
    }
    ASSERT_TRUE(second->Execute()) << second->Log().join('\n').toStdString();
    EXPECT_TRUE(records(fileOf(server, c.layer)).contains(ids[0] + " Ny"));
    if (c.layer == "Punkter.shp") {
      EXPECT_TRUE(QFileInfo(plan(server) + "/Punkter/Punkter.img/Ny3_1.jpg").isFile());
    }
  }
}

// A record made without a server id is carried once: the server's record then stands for it, and
// a second run lists nothing of it.
TEST_F(SmallReplica, ARecordCarriedOnceIsNotCarriedAgain) {
  struct Case {
    const char *name;
    QString layer;
    QString namn;
    std::function<void()> setUp;
  } cases[] = {
      {"an unreplicated area the server holds too", "SamradYtor.shp", "Svartberget", [] {}},
      {"an unreplicated grazing land of one GUID on both sides", "bete_vinter.shp", "Båda",
       [&] {
         for (const QString &root : {server, client})
           ASSERT_TRUE(addCopy(fileOf(root, "bete_vinter.shp"), 3, "Båda", "{g-9}"));
       }},
      {"a new grazing land of a read-only client", "bete_vinter.shp", "Skrivskyddad",
       [&] {
         ASSERT_TRUE(addCopy(fileOf(client, "bete_vinter.shp"), 3, "Skrivskyddad"));
         ASSERT_TRUE(QFile::setPermissions(plan(client) + "/Replica/Replica.shp", QFileDevice::ReadOwner));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString &dir : {server, client}) QDir(dir).removeRecursively();
    writeServer(server);
    copyClient(server, client);
    c.setUp();
    const auto count = [&](const QString &root) {
      int n = 0;
      for (const QString &rec : records(fileOf(root, c.layer))) n += rec.endsWith(" " + c.namn) ? 1 : 0;
      return n;
    };
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      auto r = replicaOf(c.layer);
      const auto l = prepare(*r, client);
      EXPECT_EQ(findListed(l, "Namn: " + c.namn) != nullptr, run == 1) << dump(l);
      ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
      EXPECT_EQ(count(server), 1) << records(fileOf(server, c.layer)).join(", ").toStdString();
      for (const QString &rec : records(fileOf(server, c.layer)))
        if (rec.endsWith(" " + c.namn)) {
          EXPECT_GT(rec.section(' ', 0, 0).toInt(), 0) << "it has a server id";
        }
    }
  }
}

// Without a copy of what the client received, the newer server version wins by date: a client
// change made after the client's last refresh is listed as changed on both sides, unticked, and
// when the user leaves it so, counted at the end with the file that keeps it; a server change
// alone, made after the client last received the server's data, is no client change, yet with
// no copy to tell by the client's version it replaces is named too.
TEST_F(SmallReplica, AClientChangeTheServersNewerVersionReplacesIsListedAndCounted) {
  struct Case {
    const char *name;
    QDate clientDate;  // of the client's record 2, renamed when later than the server's data
    bool listed;
  } cases[] = {
      {"changed on both sides", QDate(2026, 1, 3), true},
      {"changed on the server only", QDate(2025, 6, 1), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString &dir : {server, client}) QDir(dir).removeRecursively();
    writeServer(server);
    copyClient(server, client);
    // The client last received the server's data on 2 January.
    QDir().mkpath(plan(client) + ".20260102.101010");
    if (c.clientDate > QDate(2025, 6, 1)) {
      ASSERT_TRUE(EditRecord(fileOf(client, "bete_vinter.shp"), 2, [&](auto &, TGIS_Shape *s) {
        s->SetField("Namn", "Klientens namn");
        s->SetField("Datum", c.clientDate);
      }));
    }
    ASSERT_TRUE(EditRecord(fileOf(server, "bete_vinter.shp"), 2, [](auto &, TGIS_Shape *s) {
      s->SetField("Namn", "Serverns namn");
      s->SetField("Datum", QDate(2026, 1, 4));
    }));

    if (c.listed) {
      // The wizard shows it unticked, and counts it with no change to carry.
      TfrmRBPReplica frm;
      frm.cmbSrcDir->setEditText(client);
      frm.btnClick(frm.btnNext);
      frm.btnClick(frm.btnNext);
      ASSERT_EQ(frm.lvConflicts->topLevelItemCount(), 1);
      EXPECT_TRUE(frm.lvConflicts->topLevelItem(0)->flags() & Qt::ItemIsUserCheckable);
      EXPECT_EQ(frm.lvConflicts->topLevelItem(0)->checkState(0), Qt::Unchecked);
      frm.btnClick(frm.btnNext);
      EXPECT_TRUE(frm.memoConfirm->toPlainText().contains(" - inga förändringar att föra över till server"));
    }
    auto r = replicaOf("bete_vinter.shp");
    const auto l = prepare(*r, client);
    for (int i = 0; i < r->Conflicts().Count(); ++i)
      r->Conflicts().ItemsGet(i)->SetSelected(r->Conflicts().ItemsGet(i)->TickedAtStart());
    const TListed *e = findListed(l, "Serverns namn");
    ASSERT_EQ(e != nullptr, c.listed) << dump(l);
    if (e) {
      EXPECT_EQ(e->text, "Ändrad på både klienten och servern");
      EXPECT_TRUE(e->carry) << "when the user ticks it";
    }
    ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
    EXPECT_TRUE(records(fileOf(server, "bete_vinter.shp")).contains("2 Serverns namn")) << "the newer one stays";
    const QString line =
        "1 förändring på klienten ersattes av serverns version; klientens version finns kvar i " + r->SrcDirBck();
    // Listed or not (no copy tells that the client did not change it), the client's version the
    // refresh replaces is counted and named where it is kept.
    EXPECT_TRUE(r->Log().contains(line)) << r->Log().join('\n').toStdString();
    EXPECT_TRUE(records(r->SrcDirBck() + "/bete/bete_vinter.shp").contains(c.listed ? "2 Klientens namn" : "2 Granliden"));
    EXPECT_TRUE(r->Log().contains("Klientens version av ID 2 i bete_vinter.shp finns i " + r->SrcDirBck() +
                                  "/bete/bete_vinter.shp"))
        << r->Log().join('\n').toStdString();
  }
}

// Every client value the refresh replaces without carrying it is counted and named by the moved
// file that holds it: an edit of a record the server deleted, a deletion left unticked, and a
// season description the server's replaces without being listed.
TEST_F(SmallReplica, EveryClientValueTheRefreshReplacesIsNamedWhereItIsKept) {
  {
    auto r = replicaOf("bete_vinter.shp");
    prepare(*r, client);
    ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
    QDir(aside()).removeRecursively();
  }
  ASSERT_TRUE(EditRecord(fileOf(server, "bete_vinter.shp"), 3, [](TGIS_LayerSHP &lay, TGIS_Shape *s) { lay.Delete(s->Uid()); }));
  ASSERT_TRUE(EditRecord(fileOf(client, "bete_vinter.shp"), 3, [](auto &, TGIS_Shape *s) { s->SetField("Namn", "Klientens Tallmon"); }));
  ASSERT_TRUE(EditRecord(fileOf(server, "Punkter.shp"), 1000, [](auto &, TGIS_Shape *s) { s->SetField("Namn", "Serverns Björnberget"); }));
  ASSERT_TRUE(deleteLogged(fileOf(client, "Punkter.shp"), 1000));
  // A description no copy tells about, older than the server's.
  ASSERT_TRUE(QFile::remove(TzkReplicaConflicts::BaselineDir(plan(client)) + "/Årstider.rtf"));
  writeFile(server + "/rennaring/proj_rbrplan/Årstider.rtf", "{\\rtf1 serverns nya}");
  const QString clientDescr = client + "/rennaring/proj_rbrplan/Årstider.rtf";
  writeFile(clientDescr, "{\\rtf1 klientens}");
  setTime(clientDescr, QDateTime::currentDateTime().addSecs(-3600));

  auto r = replicaOf("bete_vinter.shp");
  const auto l = prepare(*r, client);
  for (int i = 0; i < r->Conflicts().Count(); ++i)
    r->Conflicts().ItemsGet(i)->SetSelected(r->Conflicts().ItemsGet(i)->TickedAtStart());
  ASSERT_EQ(l.size(), 1u) << dump(l);
  ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
  const QString bck = r->SrcDirBck(), log = r->Log().join('\n');
  ASSERT_NE(bck, plan(client));
  const QStringList named{
      "Klientens borttagning av ID 1000 i Punkter.shp fördes inte över; klientens data utan den finns i " + bck +
          "/Punkter/Punkter.shp",
      "Klientens version av ID 3 i bete_vinter.shp, som servern har tagit bort, finns i " + bck + "/bete/bete_vinter.shp",
      "Klientens årstidsbeskrivning Årstider.rtf finns i " + bck + "/Årstider.rtf"};
  const QString count = "3 förändringar på klienten ersattes av serverns version; klientens version finns kvar i " + bck;
  const qsizetype at = r->Log().indexOf(count);
  ASSERT_GE(at, 0) << log.toStdString();
  EXPECT_EQ(r->Log().mid(at + 1, 3), named) << log.toStdString();
  EXPECT_TRUE(records(bck + "/bete/bete_vinter.shp").contains("3 Klientens Tallmon"));
  EXPECT_EQ(readFile(bck + "/Årstider.rtf"), "{\\rtf1 klientens}");
  EXPECT_EQ(readFile(clientDescr), "{\\rtf1 serverns nya}");
}

// A client file that no record comparison covers and that may be the client's own is never
// written over in place: a plan file that does not open, a photograph the client edited, one the
// copy the client received tells nothing of (kept by an older version). The client is moved
// aside and the log names where the file is kept; a photograph the server added or replaced is
// refreshed in place.
TEST_F(SmallReplica, AClientFileTheRecordsCannotTellAboutIsKeptInTheMovedFolder) {
  const struct {
    const char *name, *rel;
    bool client;  // the client's file changed, else the server's
    bool told = true;  // the copy the client received tells what it held of the file
  } cases[] = {{"unreadable plan file", "bete/bete_vinter.shp", true},
               {"edited photograph", "Punkter/Punkter.img/Bjornberget1_1.jpg", true},
               {"photograph the server added", "Punkter/Punkter.img/Gasvallen2_2.jpg", false},
               {"photograph the server replaced", "Punkter/Punkter.img/Bjornberget1_1.jpg", false},
               {"photograph the server replaced, untold", "Punkter/Punkter.img/Bjornberget1_1.jpg", false, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    refreshedOnce();
    QDir(aside()).removeRecursively();
    if (!c.told) {
      ASSERT_TRUE(QFile::remove(TzkReplicaConflicts::BaselineDir(plan(client)) + "/.~filer"));
    }
    const QString mine = plan(client) + "/" + c.rel, theirs = plan(server) + "/" + c.rel;
    const QByteArray before = readFile(c.client ? mine : theirs);
    writeFile(c.client ? mine : theirs, c.client ? "KLIENTENS-EGNA" : before + "SERVERNS");
    const QByteArray mineBefore = readFile(mine);
    auto r = replicaOf("bete_vinter.shp");
    prepare(*r, client);
    ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
    EXPECT_EQ(readFile(mine), readFile(theirs)) << "the client has the server's";
    if (!c.client && c.told) {
      EXPECT_EQ(r->SrcDirBck(), plan(client)) << r->Log().join('\n').toStdString();
      EXPECT_TRUE(r->Log().contains("Klienten har inga egna förändringar; dess data flyttas inte undan"))
          << r->Log().join('\n').toStdString();
      continue;
    }
    ASSERT_EQ(r->SrcDirBck(), aside()) << r->Log().join('\n').toStdString();
    EXPECT_EQ(readFile(aside() + "/" + c.rel), mineBefore);
    EXPECT_TRUE(r->Log().contains("Klientens fil " + QFileInfo(c.rel).fileName() + " finns i " + aside() + "/" + c.rel))
        << r->Log().join('\n').toStdString();
  }
}

// Without a copy, a client's deletion of a record the server dated on or after the client's
// refresh day waits unticked too, the server's version staying; one dated before is the client's.
TEST_F(SmallReplica, ADeletionOfARecordTheServerDatedSinceTheRefreshWaitsWithoutACopy) {
  const QDate refreshed = QDate::currentDate().addDays(-4);
  for (const QString layer : {"SamradYtor.shp", "bete_vinter.shp"})
    for (const int serverDay : {2, -1}) {
      SCOPED_TRACE(layer.toStdString() + " " + std::to_string(serverDay));
      for (const QString &dir : {server, client}) QDir(dir).removeRecursively();
      writeServer(server);
      const bool family = layer == "SamradYtor.shp";
      const int id = family ? 12 : 3;
      const auto edit = [&] {
        ASSERT_TRUE(EditRecord(fileOf(server, layer), id, [&](auto &, TGIS_Shape *s) {
          s->SetField("Namn", "Serverns ändring");
          s->SetField(family ? "AndrDatum" : "Datum", refreshed.addDays(serverDay));
        }));
      };
      if (serverDay < 0) edit();
      copyClient(server, client);
      ASSERT_TRUE(QDir().mkpath((family ? zkSamradDir(client) : plan(client)) + refreshed.toString(".yyyyMMdd") + ".080000"));
      if (serverDay >= 0) edit();
      ASSERT_TRUE(deleteLogged(fileOf(client, layer), id));
      auto r = replicaOf(layer);
      const auto l = prepare(*r, client);
      const TListed *e = findListed(l, "Serverns ändring");
      ASSERT_NE(e, nullptr) << dump(l);
      EXPECT_EQ(e->text.toStdString(), serverDay >= 0 ? "Borttagen på klienten men ändrad på servern" : "Borttagen på klienten");
      for (int i = 0; i < r->Conflicts().Count(); ++i)
        r->Conflicts().ItemsGet(i)->SetSelected(r->Conflicts().ItemsGet(i)->TickedAtStart());
      ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
      for (const QString &root : {server, client}) {
        EXPECT_EQ(records(fileOf(root, layer)).contains(QString::number(id) + " Serverns ändring"), serverDay >= 0)
            << records(fileOf(root, layer)).join(", ").toStdString();
      }
    }
}

// New client records left unticked have no server id: each is named by its name and GUID.
TEST_F(SmallReplica, NewRecordsLeftUntickedAreNamedApart) {
  ASSERT_TRUE(addCopy(fileOf(client, "bete_vinter.shp"), 1, "Nytt A", "{n-a}"));
  ASSERT_TRUE(addCopy(fileOf(client, "bete_vinter.shp"), 1, "Nytt B", "{n-b}"));
  auto r = replicaOf("bete_vinter.shp");
  ASSERT_EQ(prepare(*r, client).size(), 2u);
  for (int i = 0; i < r->Conflicts().Count(); ++i) r->Conflicts().ItemsGet(i)->SetSelected(false);
  ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
  const QString kept = r->SrcDirBck() + "/bete/bete_vinter.shp", log = r->Log().join('\n');
  for (const char *which : {"\"Nytt A\" (GUID {n-a})", "\"Nytt B\" (GUID {n-b})"}) {
    EXPECT_TRUE(r->Log().contains(QStringLiteral("Klientens nya objekt %1 i bete_vinter.shp fördes inte över; det finns i %2")
                                      .arg(QString::fromUtf8(which), kept)))
        << log.toStdString();
  }
  EXPECT_FALSE(log.contains("ID -999")) << log.toStdString();
  EXPECT_TRUE(records(kept).contains("-999 Nytt A") && records(kept).contains("-999 Nytt B"));
}

// The first run after an upgrade: a client refreshed by an earlier version (a moved-aside folder,
// no copy of what it received), then the server edits a record the same day. The dates cannot
// tell who changed it, so each waits for the user, unticked, and the server's edit stays.
TEST_F(SmallReplica, AServerEditOfTheRefreshDayWaitsForTheUserWithoutACopy) {
  for (const QString layer : {"SamradYtor.shp", "bete_vinter.shp"}) {
    SCOPED_TRACE(layer.toStdString());
    for (const QString &dir : {server, client}) QDir(dir).removeRecursively();
    writeServer(server);
    const bool family = layer == "SamradYtor.shp";
    const QString date = family ? "AndrDatum" : "Datum";
    const int edited = family ? 12 : 2, own = family ? 11 : 1;
    const QDate today = QDate::currentDate();
    for (int id : {edited, own})
      ASSERT_TRUE(EditRecord(fileOf(server, layer), id, [&](auto &, TGIS_Shape *s) { s->SetField(date, today); }));
    copyClient(server, client);
    const QString src = family ? zkSamradDir(client) : plan(client);
    ASSERT_TRUE(QDir().mkpath(src + today.toString(".yyyyMMdd") + ".080000"));
    ASSERT_FALSE(QFileInfo::exists(TzkReplicaConflicts::BaselineDir(src)));
    ASSERT_TRUE(EditRecord(fileOf(server, layer), edited, [](auto &, TGIS_Shape *s) { s->SetField("Namn", "Serverns ändring"); }));
    ASSERT_TRUE(EditRecord(fileOf(client, layer), own, [](auto &, TGIS_Shape *s) { s->SetField("Namn", "Klientens ändring"); }));

    // Neither is told by the days: both wait, and the user ticks the client's own.
    auto r = replicaOf(layer);
    const auto l = prepare(*r, client);
    int waiting = 0;
    for (int i = 0; i < r->Conflicts().Count(); ++i) {
      TzkReplicaConflict *c = r->Conflicts().ItemsGet(i);
      c->SetSelected(c->TickedAtStart());
      if (!c->ShpDst()) continue;  // the consultations' unreplicated area
      ++waiting;
      EXPECT_EQ(c->Text().toStdString(), "Ändrad på både klienten och servern");
      EXPECT_FALSE(c->TickedAtStart());
      c->SetSelected(c->Comment().contains("Klientens ändring"));
    }
    EXPECT_EQ(waiting, 2) << dump(l);
    ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
    for (const QString &root : {server, client}) {
      const QString recs = records(fileOf(root, layer)).join(", ");
      EXPECT_TRUE(recs.contains(QString::number(edited) + " Serverns ändring")) << recs.toStdString();
      EXPECT_TRUE(recs.contains(QString::number(own) + " Klientens ändring")) << recs.toStdString();
    }
    const QString kept = r->SrcDirBck() + (family ? "/" : "/bete/") + layer;
    EXPECT_TRUE(records(kept).contains(QString::number(edited) + (family ? " Tjärnmyren" : " Granliden")));
    EXPECT_TRUE(r->Log().contains(QStringLiteral("Klientens version av ID %1 i %2 finns i %3").arg(edited).arg(layer, kept)))
        << r->Log().join('\n').toStdString();
  }
}

// The same without a copy, the two edits on different days: when both records are dated on or
// after the client's refresh day, either side may have changed it since, whichever day is later,
// so it waits unticked; a server record dated before the refresh is one the client received.
TEST_F(SmallReplica, AnEditOfBothSidesSinceTheRefreshWaitsWhicheverDayIsLater) {
  struct Case {
    const char *name;
    int serverDay, clientDay;  // days after the refresh; negative: before it
    bool both;
  } cases[] = {
      {"the client's day later", 2, 4, true},
      {"the server's edit on the refresh day", 0, 4, true},
      {"the server's day later", 4, 2, true},
      {"the server's record from before the refresh", -1, 4, false},
  };
  const QDate refreshed = QDate::currentDate().addDays(-4);
  for (const QString layer : {"SamradYtor.shp", "bete_vinter.shp"})
    for (const Case &c : cases) {
      SCOPED_TRACE(layer.toStdString() + " " + c.name);
      for (const QString &dir : {server, client}) QDir(dir).removeRecursively();
      writeServer(server);
      const bool family = layer == "SamradYtor.shp";
      const QString date = family ? "AndrDatum" : "Datum";
      const int id = family ? 12 : 2;
      const auto edit = [&](const QString &root, const char *namn, int day) {
        ASSERT_TRUE(EditRecord(fileOf(root, layer), id, [&](auto &, TGIS_Shape *s) {
          s->SetField("Namn", namn);
          s->SetField(date, refreshed.addDays(day));
        }));
      };
      // A server edit from before the refresh is what the client received.
      if (c.serverDay < 0) edit(server, "Serverns ändring", c.serverDay);
      copyClient(server, client);
      const QString src = family ? zkSamradDir(client) : plan(client);
      ASSERT_TRUE(QDir().mkpath(src + refreshed.toString(".yyyyMMdd") + ".080000"));
      if (c.serverDay >= 0) edit(server, "Serverns ändring", c.serverDay);
      edit(client, "Klientens ändring", c.clientDay);

      auto r = replicaOf(layer);
      const auto l = prepare(*r, client);
      const TListed *e = findListed(l, "Klientens ändring");
      ASSERT_NE(e, nullptr) << dump(l);
      EXPECT_EQ(e->text.toStdString(), c.both ? "Ändrad på både klienten och servern" : "Attribut ändrat på klienten");
      for (int i = 0; i < r->Conflicts().Count(); ++i)
        r->Conflicts().ItemsGet(i)->SetSelected(r->Conflicts().ItemsGet(i)->TickedAtStart());
      ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
      const QString stays = QString::number(id) + (c.both ? " Serverns ändring" : " Klientens ändring");
      for (const QString &root : {server, client}) {
        EXPECT_TRUE(records(fileOf(root, layer)).contains(stays)) << records(fileOf(root, layer)).join(", ").toStdString();
      }
      if (c.both) {
        const QString kept = r->SrcDirBck() + (family ? "/" : "/bete/") + layer;
        EXPECT_TRUE(records(kept).contains(QString::number(id) + " Klientens ändring"));
        EXPECT_TRUE(r->Log().contains(QStringLiteral("Klientens version av ID %1 i %2 finns i %3").arg(id).arg(layer, kept)))
            << r->Log().join('\n').toStdString();
      }
    }
}

// A run that finds nothing of the client's own to keep refreshes the client in place, moving
// nothing aside (a server change alone included); a run that moves the client aside keeps the
// newest five of its moved folders.
TEST_F(SmallReplica, ARunWithNothingOfTheClientsOwnMovesNothingAsideAndFiveCopiesAreKept) {
  for (const QString layer : {"bete_vinter.shp", "SamradYtor.shp"}) {
    SCOPED_TRACE(layer.toStdString());
    for (const QString &dir : {server, client}) QDir(dir).removeRecursively();
    writeServer(server);
    copyClient(server, client);
    const QString src = layer == "SamradYtor.shp" ? zkSamradDir(client) : plan(client);
    const auto runOnce = [&] {
      auto r = replicaOf(layer);
      const auto l = prepare(*r, client);
      EXPECT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
      return l.size();
    };
    // The first run: the consultations' unreplicated area is the client's to keep.
    const size_t first = runOnce();
    EXPECT_EQ(TzkReplicaConflicts::AsideDirs(src).size(), first > 0 ? 1 : 0);
    EXPECT_TRUE(QFileInfo(TzkReplicaConflicts::BaselineDir(src)).isDir()) << "what the client received";
    QDir(TzkReplicaConflicts::AsideDirs(src).value(0, data.file("none"))).removeRecursively();
    for (int run = 2; run <= 3; ++run) {
      SCOPED_TRACE(run);
      if (run == 3)
        ASSERT_TRUE(EditRecord(fileOf(server, layer), layer == "SamradYtor.shp" ? 12 : 2,
                               [](auto &, TGIS_Shape *s) { s->SetField("Namn", "Serverns ändring"); }));
      EXPECT_EQ(runOnce(), 0u);
      EXPECT_TRUE(TzkReplicaConflicts::AsideDirs(src).isEmpty());
    }
    EXPECT_TRUE(records(fileOf(client, layer)).join(',').contains("Serverns ändring")) << "the client has it";

    // Six folders of earlier runs and an older one of the same name no run made, then a run with
    // a client change: the oldest two runs' go to the trash, the unmarked one stays as it is.
    for (int day = 1; day <= 6; ++day) makeAside(src + QStringLiteral(".202001%1.120000").arg(day, 2, 10, QChar('0')), day);
    const QString unmarked = src + ".20190101.120000";
    writeFile(unmarked + "/egna_anteckningar.txt", "mina");
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/";
    const auto trashed = [&](int day) { return trash + QFileInfo(src).fileName() + QStringLiteral(".2020010%1.120000").arg(day); };
    for (int day : {1, 2}) QDir(trashed(day)).removeRecursively();
    ASSERT_TRUE(EditRecord(fileOf(client, layer), layer == "SamradYtor.shp" ? 11 : 1,
                           [](auto &, TGIS_Shape *s) { s->SetField("Namn", "Klientens ändring"); }));
    EXPECT_EQ(runOnce(), 1u);
    QStringList kept = TzkReplicaConflicts::AsideDirs(src);
    EXPECT_TRUE(kept.removeOne(unmarked)) << kept.join('\n').toStdString();
    EXPECT_EQ(readFile(unmarked + "/egna_anteckningar.txt"), "mina");
    for (int day : {1, 2}) {
      EXPECT_EQ(readFile(trashed(day) + "/.~undanflyttad"), QByteArray::number(day)) << "in the trash";
    }
    ASSERT_EQ(kept.size(), 5) << kept.join('\n').toStdString();
    EXPECT_TRUE(kept.first().endsWith(".20200103.120000")) << kept.join('\n').toStdString();
    const QString rel = layer == "SamradYtor.shp" ? layer : "bete/" + layer;
    EXPECT_TRUE(records(kept.last() + "/" + rel).join(',').contains("Klientens ändring")) << "the newest is this run's";

    // Folders stamped after now (a clock that was once ahead): this run's folder still stays, and
    // every file the log names is there.
    for (const QString &dir : kept + QStringList{unmarked}) QDir(dir).removeRecursively();
    for (int day = 1; day <= 5; ++day)
      makeAside(src + QStringLiteral(".209901%1.120000").arg(day, 2, 10, QChar('0')), 100 + day);
    ASSERT_TRUE(EditRecord(fileOf(client, layer), layer == "SamradYtor.shp" ? 11 : 1,
                           [](auto &, TGIS_Shape *s) { s->SetField("Namn", "Klientens senare ändring"); }));
    auto r = replicaOf(layer);
    ASSERT_EQ(prepare(*r, client).size(), 1u);
    r->Conflicts().ItemsGet(0)->SetSelected(false);
    ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
    const QStringList later = TzkReplicaConflicts::AsideDirs(src);
    EXPECT_EQ(later.size(), 5) << later.join('\n').toStdString();
    EXPECT_TRUE(later.contains(r->SrcDirBck())) << later.join('\n').toStdString();
    EXPECT_FALSE(later.contains(src + ".20990101.120000")) << "the oldest other goes";
    EXPECT_TRUE(records(r->SrcDirBck() + "/" + rel).join(',').contains("Klientens senare ändring"));
    for (const QString &line : r->Log()) {
      if (const qsizetype at = line.lastIndexOf(" finns i "); at >= 0 && line.startsWith("Klientens version")) {
        EXPECT_TRUE(QFileInfo::exists(line.mid(at + 9))) << line.toStdString();
      }
    }
  }
}

// Beside folders stamped after now (a clock that was once ahead), each run that moves the client
// aside keeps the folders of the runs before it: the moved folders go by the order the runs made
// them, not by their stamps.
TEST_F(SmallReplica, TheMovedFoldersOfTheLastFiveRunsStayWhateverTheirStamps) {
  for (const QString layer : {"bete_vinter.shp", "SamradYtor.shp"}) {
    SCOPED_TRACE(layer.toStdString());
    for (const QString &dir : {server, client}) QDir(dir).removeRecursively();
    writeServer(server);
    copyClient(server, client);
    const bool family = layer == "SamradYtor.shp";
    const QString src = family ? zkSamradDir(client) : plan(client);
    for (int day = 1; day <= 6; ++day) makeAside(src + QStringLiteral(".209901%1.120000").arg(day, 2, 10, QChar('0')), day);
    QStringList made;
    for (int run = 1; run <= 6; ++run) {
      SCOPED_TRACE(run);
      ASSERT_TRUE(EditRecord(fileOf(client, layer), family ? 11 : 1, [&](auto &, TGIS_Shape *s) {
        s->SetField("Namn", QStringLiteral("Klientens ändring %1").arg(run));
      }));
      auto r = replicaOf(layer);
      prepare(*r, client);
      for (int i = 0; i < r->Conflicts().Count(); ++i) r->Conflicts().ItemsGet(i)->SetSelected(false);
      ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
      made << r->SrcDirBck();
      const QStringList kept = TzkReplicaConflicts::AsideDirs(src);
      EXPECT_EQ(kept.size(), 5) << kept.join('\n').toStdString();
      for (const QString &dir : made.mid(std::max<qsizetype>(0, made.size() - 5))) {
        EXPECT_TRUE(kept.contains(dir)) << dir.toStdString() << " is gone:\n" << kept.join('\n').toStdString();
      }
    }
    EXPECT_FALSE(QFileInfo::exists(made.first())) << "the sixth run's trimming takes the first run's";
  }
}

// What the run's journal counts on is on the disk before it: the copy of a server file (and the
// run folder's name) before "begun", the server's saved file before "saved", a file put back
// before the journal that would put it back again can go. A flush that fails writes no journal.
TEST(ReplicaJournal, WhatTheJournalCountsOnIsOnTheDiskBeforeIt) {
  mirvalo::test::TempDir dir;
  const QString home = dir.file("hem"), file = dir.write("hem/Punkter.dbf", "gammal");
  ScopedRestore<TDiskSyncHooks> keep{DiskSyncHooks()};
  QStringList flushes;
  QString failing;
  DiskSyncHooks().Sync = [&](int, const QString &p) {
    const QString name = QDir(dir.path()).relativeFilePath(p) + (QFileInfo(p).isDir() ? "/" : "");
    flushes << name;
    return name == failing ? EIO : 0;
  };
  const auto taken = [&flushes] { return std::exchange(flushes, {}).join(u' ').toStdString(); };
  TzkReplicaJournal j(home);
  j.SrcDir = dir.file("klient");
  j.KeepFile(file);
  j.Write(TzkReplicaJournal::jsBegun);
  EXPECT_EQ(taken(), "hem.~replikering/0_Punkter.dbf hem.~replikering/ hem.~replikering/journal.txt hem.~replikering/ ./");
  dir.write("hem/Punkter.dbf", "ny");
  j.Write(TzkReplicaJournal::jsSaved);
  EXPECT_EQ(taken(), "hem/Punkter.dbf hem/ hem.~replikering/journal.txt hem.~replikering/ ./");
  QString error;
  ASSERT_TRUE(j.Restore(error)) << error.toStdString();
  EXPECT_EQ(taken(), "hem/");
  QFile back(file);
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), "gammal");
  j.Remove();

  TzkReplicaJournal again(home);
  again.SrcDir = dir.file("klient");
  again.KeepFile(file);
  failing = "hem.~replikering/0_Punkter.dbf";
  EXPECT_THROW(again.Write(TzkReplicaJournal::jsBegun), std::exception);
  EXPECT_FALSE(again.Exists());
}
