// The plan's file replication between two demonstration plans, one of them edited as a client:
// which client changes are listed, and carrying them into the server's plan.
#include "consultation/widgets/FRBPReplica.h"
#include "consultation/zkConsultationHooks.h"
#include "consultation/zkFamilyPaths.h"
#include "consultation/zkFamilyReplica.h"
#include "consultation/zkRBPReplica.h"
#include "consultation/zkRBPReplicaConflicts.h"
#include "consultation/zkRBPReplicaShp.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "plan/zkRBPDefs.h"
#include "core/zkSplash.h"
#include "editing/widgets/zkEditingHooksInstall.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisScaleBar.h"
#include "kit/widgets/GisViewer.h"
#include "plan/zkPlanHooks.h"
#include "platform/FolderMove.h"
#include "platform/Registry.h"
#include "tools/demodata/zkDemoData.h"
#include "ReplicaTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QRegularExpression>

#include <functional>

#include <gtest/gtest.h>

using mirvalo::test::ScopedEnv;
using mirvalo::test::ScopedRestore;

namespace {

// Holds two plans under one temporary folder, the client's being a copy of the server's, while
// defs has the server's as its own plan. As the two start out equal, what a test finds in the list
// comes from the edits the test itself makes.
struct PlanReplica : ::testing::Test {
  ScopedRestore<TzkDefsHooks, TzkRBPDefsHooks, TzkEditLayersHooks> keep{zkDefsHooks(), zkRBPDefsHooks(),
                                                                        zkEditLayersHooks()};
  mirvalo::test::TempDir data;
  TGIS_ViewerWnd viewer;
  std::unique_ptr<TzkRBPDefs> defs;
  QString server, client;  // the two plan folders

  void SetUp() override {
    // The two data roots lie side by side in the same temporary folder. DataRoot names the
    // server's, so HomeDir of a conflict list is the server's plan and the client is the source to
    // be read.
    const QString serverRoot = data.path() + "/server", clientRoot = data.path() + "/klient";
    {
      TRegistry reg;
      reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true);
      reg.WriteString(QStringLiteral("DataRoot"), serverRoot);
    }
    TzkDemoData demo;
    ASSERT_TRUE(demo.Write(serverRoot)) << demo.ErrorText().toStdString();
    QDir().mkpath(clientRoot);
    // CopyFile puts the folder inside clientRoot under its own name, so the client's files lie in
    // klient/rennaring, at the same relative place as on the server.
    ASSERT_TRUE(TzkDefs::CopyFile(serverRoot + "/rennaring", clientRoot));
    zkEditingHooksInstall();
    zkPlanHooksInstall();
    zkConsultationHooksInstall();
    defs = std::make_unique<TzkRBPDefs>(nullptr);
    defs->SetUserName("Ante");
    defs->SetIsServer(true);
    defs->SetViewer(&viewer, &viewer);
    server = defs->Env()->DataRoot4RBRPlanMinBy();
    client = TzkDemoData::PlanRoot(clientRoot);
    ASSERT_TRUE(QFileInfo(server).isDir());
    ASSERT_TRUE(QFileInfo(client + "/Replica/Replica.shp").isFile());
    // The copy's season document is as old as the server's.
    for (const QString &doc : QDir(server + "/..").entryList({"årstid*.rtf"}, QDir::Files)) {
      // setFileTime works on an open file only. ReadWrite opens it without emptying it, so the
      // text stays equal to the server's.
      QFile f(client + "/../" + doc);
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_TRUE(f.setFileTime(QFileInfo(server + "/../" + doc).lastModified(), QFileDevice::FileModificationTime));
    }
  }
  void TearDown() override { defs.reset(); }

  // Runs fn on the record of the id in a plan file and saves the file; false when there is none.
  template <class Fn> bool edit(const QString &path, int id, Fn fn) { return replica_test::EditRecord(path, id, fn); }
  // The points are read out first, because Reset empties the shape. They go back part by part with
  // X shifted by dx and Y kept, so the number of parts and points, the area and the length do not
  // tell that the shape has moved.
  static void moveBy(TGIS_Shape *shp, double dx) {
    std::vector<std::vector<TGIS_Point>> parts(size_t(shp->GetNumParts()));
    for (int p = 0; p < shp->GetNumParts(); ++p)
      for (int i = 0; i < shp->GetPartSize(p); ++i) parts[size_t(p)].push_back(shp->GetPoint(p, i));
    shp->Reset();
    for (const auto &part : parts) {
      shp->AddPart();
      for (const TGIS_Point &pt : part) shp->AddPoint(TGIS_Point{pt.X + dx, pt.Y});
    }
  }
  // A copy of the record of the id as a new client record with another id.
  bool addCopy(const QString &path, int fromId, int newId, const QString &namn) {
    // The new record keeps the geometry and the remaining fields of the one copied, its date too,
    // which is why a copy of a record dated 2025-06-01 is later listed with that date. The result
    // is false when fromId is not in the file.
    return edit(path, fromId, [&](TGIS_LayerSHP &lay, TGIS_Shape *shp) {
      TGIS_Shape *n = lay.AddShape(*shp);
      n->SetField("ID", newId);
      n->SetField("Namn", namn);
      n->SetField("GUID", TzkDefs::GUIDGetNew());
    });
  }
  // Deletes the record of the id as the editors do: logged first.
  bool deleteLogged(const QString &path, int id) {
    // The entry is made inside the edit, while the shape still has its fields, and reaches the
    // disk with Commit. An id that is not in the file logs nothing and gives false.
    TzkRBPReplicaShp log(client);
    const bool ok = edit(path, id, [&](TGIS_LayerSHP &lay, TGIS_Shape *shp) {
      log.DoDelete(shp);
      lay.Delete(shp->Uid());
    });
    log.Commit();
    return ok;
  }
  // A log point for a record the client still holds (its deletion was undone).
  void logOnly(const QString &path, int id) {
    // The log then names a record that the client's file still has, which must not be taken for a
    // deletion.
    TzkRBPReplicaShp log(client);
    edit(path, id, [&](TGIS_LayerSHP &, TGIS_Shape *shp) { log.DoDelete(shp); });
    log.Commit();
  }
  QString file(const QString &root, const char *rel) const { return root + "/" + rel; }

  // Copies of the texts that an entry shows, so that they can still be read when the list itself
  // has gone.
  struct Listed {
    QString text, layer, date, comment;
  };
  // Both layer sets must be there before Build compares them, and the log has to be the client's,
  // since it tells which records were deleted there. Search4Docs comes after Build, which puts the
  // season document at the end of the list.
  std::vector<Listed> build(TzkReplicaConflicts &list) {
    TzkReplicaConflicts::BuildLayers(client, list.LayersSrc());
    TzkReplicaConflicts::BuildLayers(list.HomeDir(), list.LayersDst());
    TzkRBPReplicaShp log(client);
    list.Build(client, &log, zkSplashNone());
    list.Search4Docs(client);
    std::vector<Listed> out;
    for (int i = 0; i < list.Count(); ++i) {
      const TzkReplicaConflict *c = list.ItemsGet(i);
      out.push_back({c->Text(), c->Layer(), c->Date(), c->Comment()});
    }
    return out;
  }
};

// Gives the first entry of the layer whose comment holds needle, or null. The pointer goes into l,
// so l must live as long as it is used. needle is matched anywhere in the comment: "ID: 9" would
// also find "ID: 99".
const PlanReplica::Listed *findListed(const std::vector<PlanReplica::Listed> &l, const QString &layer, const QString &needle) {
  for (const auto &e : l)
    if (e.layer.compare(layer, Qt::CaseInsensitive) == 0 && e.comment.contains(needle)) return &e;
  return nullptr;
}

}  // namespace

// The 41 layers are what BuildLayers makes of the demonstration plan on each side. The number
// changes when a plan file is added to or left out of the demonstration data.
TEST_F(PlanReplica, TwoEqualPlansHaveNoChanges) {
  TzkReplicaConflicts list;
  EXPECT_EQ(list.HomeDir(), server);
  EXPECT_TRUE(build(list).empty());
  EXPECT_EQ(list.LayersSrc().size(), 41u);
  EXPECT_EQ(list.LayersDst().size(), 41u);
}

// Five of the edits below must be listed: two new records, a changed name, a moved area and a
// deletion. The rest must stay out: a change older than the server's, a deletion that was undone,
// and a record the server no longer has.
TEST_F(PlanReplica, ListsTheClientsChanges) {
  // The winter files hold ids 8 and 12 (tracts), 9 and 13 (core areas), 10 (key area).
  const QString bete = file(client, "bete/bete_vinter.shp"), karn = file(client, "karn/karn_vinter.shp");
  ASSERT_TRUE(addCopy(bete, 8, -999, "Nytt på klienten"));
  ASSERT_TRUE(addCopy(bete, 8, 0, "Också nytt"));
  ASSERT_TRUE(edit(bete, 12, [](auto &, TGIS_Shape *s) { s->SetField("Namn", "Klientens namn"); }));
  ASSERT_TRUE(edit(bete, 8, [](auto &, TGIS_Shape *s) { s->SetField("Namn", "Förlorar"); }));
  // One day after the demonstration data's 2025-06-01, so the client's "Förlorar" on the same
  // record is the older of the two.
  ASSERT_TRUE(edit(file(server, "bete/bete_vinter.shp"), 8, [](auto &, TGIS_Shape *s) {
    s->SetField("Datum", QDate(2025, 6, 2));
  }));
  // Moved without changing area, length or counts.
  ASSERT_TRUE(edit(karn, 9, [](auto &, TGIS_Shape *s) { moveBy(s, 250); }));
  ASSERT_TRUE(deleteLogged(karn, 13));
  logOnly(file(client, "nyckel/nyckel_vinter.shp"), 10);
  // Gone from the server: not carried back.
  ASSERT_TRUE(addCopy(file(client, "lagutn/lagutn_vinter.shp"), 11, 99, "Borta på servern"));
  // File and folder names of another case pair all the same.
  ASSERT_TRUE(QDir().rename(client + "/karn", client + "/KARN"));
  for (const QString &f : QDir(client + "/KARN").entryList({"karn_vinter.*"}, QDir::Files))
    ASSERT_TRUE(QFile::rename(client + "/KARN/" + f, client + "/KARN/Karn_Vinter." + QFileInfo(f).suffix()));

  TzkReplicaConflicts list;
  const auto l = build(list);
  // The lambda is called only when the sizes differ, and then prints the entries that were found.
  ASSERT_EQ(l.size(), 5u) << [&] {
    std::string s;
    for (const auto &e : l) s += (e.text + " " + e.layer + " " + e.comment.left(60) + "\n").toStdString();
    return s;
  }();

  // In the date text the client's date stands before the slash and the server's after it. A side
  // that has no such record shows asterisks: the client here, the server for the new records
  // below.
  const Listed *deleted = findListed(l, "karn_vinter.shp", "ID: 13");
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(deleted->text, "Borttagen på klienten");
  EXPECT_EQ(deleted->date, "****-**-** / 2025-06-01");
  EXPECT_EQ(&l.front(), deleted) << "deletions come first";

  for (const char *namn : {"Nytt på klienten", "Också nytt"}) {
    const Listed *created = findListed(l, "bete_vinter.shp", namn);
    ASSERT_NE(created, nullptr) << namn;
    EXPECT_EQ(created->text, "Skapad på klienten");
    EXPECT_EQ(created->date, "2025-06-01 / ****-**-**");
  }
  const Listed *named = findListed(l, "bete_vinter.shp", "Klientens namn");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->text, "Attribut ändrat på klienten");
  // The comment is a single text with its lines parted by '\r'. Looking for a whole line, and not
  // for a piece of the text, keeps "ID: 12" from matching a longer number.
  EXPECT_TRUE(named->comment.split('\r').contains("Namn: Vintersmyren -> Klientens namn")) << named->comment.toStdString();
  EXPECT_TRUE(named->comment.split('\r').contains("ID: 12"));

  const Listed *moved = findListed(l, "Karn_Vinter.shp", "ID: 9");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->text, "Geometri ändrad på klienten");
  // The server's later date wins where no copy of what the client received tells more: a client
  // never refreshed may not have made the difference, so it is no change on both sides.
  EXPECT_EQ(findListed(l, "bete_vinter.shp", "Förlorar"), nullptr);
  EXPECT_EQ(findListed(l, "nyckel_vinter.shp", "ID: 10"), nullptr) << "an undone deletion";
  EXPECT_EQ(findListed(l, "lagutn_vinter.shp", "Borta"), nullptr);

  // The map's layers hold the listed copies: four client records and the server's three.
  int src = 0, dst = 0;
  // The client's four are the two new records, the renamed one and the moved one. The server's
  // three are the deleted record and its versions of the renamed and the moved one; a new record
  // has no counterpart there, and a deleted one has none on the client.
  for (TGIS_Shape *s : list.LayerConflictsSrc()->Loop()) src += s ? 1 : 0;
  for (TGIS_Shape *s : list.LayerConflictsDst()->Loop()) dst += s ? 1 : 0;
  EXPECT_EQ(src, 4);
  EXPECT_EQ(dst, 3);
}

// The document is listed when it is both newer and different in text, so of the four pairs of time
// and text only the last gives an entry.
TEST_F(PlanReplica, ANewerSeasonDocumentComesLast) {
  const QString docName = QDir(client + "/..").entryList({"årstid*.rtf"}, QDir::Files).value(0);
  ASSERT_FALSE(docName.isEmpty()) << "found ignoring case";
  // absolutePath of a folder is the folder it lies in, so the document is looked for beside the
  // plan folder and not inside it.
  const QString clientDoc = QFileInfo(client).absolutePath() + "/" + docName;
  const QString serverDoc = QFileInfo(server).absolutePath() + "/" + docName;
  const QDateTime t = QFileInfo(serverDoc).lastModified();
  const QByteArray serverText = [&] {
    QFile f(serverDoc);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  // A copy of the server's description given a newer file time (as a refresh gives it) is no
  // change of the client's.
  struct Case {
    int secondsLater;
    bool edited;
    bool listed;
  } cases[] = {{0, false, false}, {60, false, false}, {0, true, false}, {60, true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.secondsLater << (c.edited ? " edited" : ""));
    QFile f(clientDoc);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(c.edited ? serverText + "klientens tillägg" : serverText);
    f.close();
    // The file is opened a second time to set its time, after the new text has been closed, as
    // writing the text would itself give the file the present time.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t.addSecs(c.secondsLater), QFileDevice::FileModificationTime));
    f.close();
    // One changed record goes along in each case, so the list has one entry without the document
    // and two with it, and the document can be seen to stand last.
    ASSERT_TRUE(edit(file(client, "bete/bete_vinter.shp"), 12, [](auto &, TGIS_Shape *s) { s->SetField("Namn", "X"); }));
    TzkReplicaConflicts list;
    const auto l = build(list);
    ASSERT_EQ(l.size(), c.listed ? 2u : 1u) << c.secondsLater;
    if (!c.listed) {
      EXPECT_TRUE(list.DescrDocSrc().isEmpty());
      continue;
    }
    EXPECT_EQ(l.back().text, "Årstidsbeskrivning ändrad på klienten");
    EXPECT_EQ(list.DescrDocSrc(), QFileInfo(clientDoc).absoluteFilePath());
    EXPECT_EQ(list.DescrDocDst(), QFileInfo(serverDoc).absoluteFilePath());
    EXPECT_TRUE(l.back().comment.startsWith("Årstidsbeskrivning på klient: " + list.DescrDocSrc()));
  }
}

// Without the point file the client has one layer less than the server, 40 against 41, and the
// other layers must still be paired and compared.
TEST_F(PlanReplica, APlanWithoutInventoryPointsListsItsGrazingLands) {
  TzkDefs::LayerDeleteFiles(client + "/Punkter/Punkter.shp");
  ASSERT_TRUE(edit(file(client, "bete/bete_vinter.shp"), 12, [](auto &, TGIS_Shape *s) { s->SetField("Namn", "X"); }));
  TzkReplicaConflicts list;
  const auto l = build(list);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].layer, "bete_vinter.shp");
  EXPECT_EQ(list.LayersSrc().size(), 40u);
}

namespace {

// Adds what a whole run touches outside the two plans: the folder move hooks, which a test may
// replace, and the trash, which is moved into the temporary folder.
struct PlanReplicaRun : PlanReplica {
  ScopedRestore<TFolderMoveHooks> keepMove{FolderMoveHooks()};
  std::optional<ScopedEnv> trash;
  QString clientRoot, aside;

  void SetUp() override {
    PlanReplica::SetUp();
    // XDG_DATA_HOME decides where the desktop's trash lies. Photographs that a run throws away
    // therefore end up in trash-home/Trash/files, where they can be counted, and not in the trash
    // of whoever runs the tests.
    trash.emplace("XDG_DATA_HOME", QFile::encodeName(data.file("trash-home")));
    QDir().mkpath(data.file("trash-home"));
    clientRoot = data.path() + "/klient";
    // The name the client's old plan gets when a run moves it out of the way: the folder, then the
    // date and time that prepared sets for Now, 2026-01-02 03:04:05.
    aside = client + ".20260102.030405";
  }
  // The wizard's road: the source check, the list built, every change ticked but those named.
  std::unique_ptr<TzkRBPReplica> prepared(const QStringList &unticked = {}) {
    // CheckSource has to come first, since it finds the plan folder under the data root and the
    // steps after it use SrcDir and the log of that source. The checks here are EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    auto r = std::make_unique<TzkRBPReplica>();
    r->Now = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); };
    QString status;
    EXPECT_TRUE(r->CheckSource(clientRoot, status)) << status.toStdString();
    EXPECT_EQ(r->SrcDir(), client);
    TzkReplicaConflicts &list = r->Conflicts();
    TzkReplicaConflicts::BuildLayers(r->SrcDir(), list.LayersSrc());
    TzkReplicaConflicts::BuildLayers(list.HomeDir(), list.LayersDst());
    list.Build(r->SrcDir(), r->Replica(), zkSplashNone());
    list.Search4Docs(r->SrcDir());
    for (int i = 0; i < list.Count(); ++i) {
      // An entry loses its tick as soon as its comment holds one of the given texts; with an empty
      // list the whole of it is ticked.
      bool tick = true;
      for (const QString &u : unticked) tick = tick && !list.ItemsGet(i)->Comment().contains(u);
      list.ItemsGet(i)->SetSelected(tick);
    }
    return r;
  }
  // The record of the id in a plan file, or null.
  std::unique_ptr<TGIS_Shape> record(const QString &path, int id, const QString &namn = {}) {
    // Reads the file as it is on disk. With id 0 the record is sought by its Namn, which is how a
    // new record is found before its number is known. The shape is copied because the layer goes
    // when the function returns. Callers that use the result at once count on the record being
    // there.
    TGIS_LayerSHP lay;
    lay.SetPath(path);
    lay.Open();
    for (TGIS_Shape *shp : lay.Loop())
      if ((id && shp->GetFieldAsInteger("ID") == id) || (!namn.isEmpty() && shp->GetFieldAsString("Namn") == namn))
        return shp->CreateCopy();
    return nullptr;
  }
  // The server's tract file of the winter numbered 1, 2 and 4, the client's the same.
  void renumber() {
    // The numbers leave a gap at 3, so the number given to a new record tells how it was found:
    // the first free one would be 3, the count plus one 4, and the largest plus one 5.
    for (const QString &root : {server, client}) {
      const QString f = file(root, "bete/bete_vinter.shp");
      ASSERT_TRUE(edit(f, 8, [](auto &, TGIS_Shape *s) { s->SetField("ID", 1); }));
      ASSERT_TRUE(edit(f, 12, [](auto &, TGIS_Shape *s) { s->SetField("ID", 4); }));
    }
    ASSERT_TRUE(addCopy(file(server, "bete/bete_vinter.shp"), 1, 2, "Tvåan"));
    ASSERT_TRUE(addCopy(file(client, "bete/bete_vinter.shp"), 1, 2, "Tvåan"));
    // The copies' GUIDs differ: make them equal so that only the edits below count.
    const QString guid = record(file(server, "bete/bete_vinter.shp"), 2)->GetFieldAsString("GUID");
    ASSERT_TRUE(edit(file(client, "bete/bete_vinter.shp"), 2, [&](auto &, TGIS_Shape *s) { s->SetField("GUID", guid); }));
  }
  // New record, changed name, moved core area, deleted inventory point with photographs.
  void clientEdits() {
    // Comes first, because the edits below speak of the tract records by their new numbers 1 and
    // 4. With the deletion the edits give four entries in the list.
    renumber();
    ASSERT_TRUE(addCopy(file(client, "bete/bete_vinter.shp"), 1, -999, "Nytt på klienten"));
    ASSERT_TRUE(edit(file(client, "bete/bete_vinter.shp"), 4, [](auto &, TGIS_Shape *s) { s->SetField("Namn", "Klientens namn"); }));
    ASSERT_TRUE(edit(file(client, "karn/karn_vinter.shp"), 9, [](auto &, TGIS_Shape *s) { moveBy(s, 250); }));
    ASSERT_TRUE(deleteLogged(file(client, "Punkter/Punkter.shp"), 1000));
  }
  // The photographs of inventory point 1000, two from the start. They go when the deletion of the
  // point has been carried over and the server's plan saved.
  QStringList serverPhotos() const {
    return QDir(server + "/Punkter/Punkter.img").entryList({"Bjornberget*"}, QDir::Files);
  }
};

// Enough to tell the core area moved by clientEdits from the server's, as moveBy shifts each X by
// 250.
double firstX(const TGIS_Shape &s) { return s.GetPoint(0, 0).X; }

}  // namespace

// A full run: the client's plan is moved aside, the ticked changes are written to the server's,
// and the client then gets a copy of the result. Both sides must therefore give the same answers
// afterwards.
TEST_F(PlanReplicaRun, CarriesTheTickedChangesAndGivesTheClientTheServersPlan) {
  clientEdits();
  // Read before the run, so that it is the position the server had from the start.
  const double x9 = firstX(*record(file(server, "karn/karn_vinter.shp"), 9));
  ASSERT_EQ(serverPhotos().size(), 2);
  auto r = prepared({"ID: 9"});  // the moved core area stays unticked
  ASSERT_EQ(r->Conflicts().Count(), 4);
  ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
  EXPECT_EQ(r->Log().last(), "Replikering klar ...");
  EXPECT_TRUE(r->Log().contains("Byter namn på klientens renbruksplanen: " + aside));
  EXPECT_TRUE(r->Log().contains("Tar bort 2 inventeringsbilder från servern (till papperskorgen)"));

  for (const QString &root : {server, client}) {
    SCOPED_TRACE(root.toStdString());
    const auto created = record(file(root, "bete/bete_vinter.shp"), 0, "Nytt på klienten");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetFieldAsInteger("ID"), 5) << "one above the largest of 1, 2 and 4";
    EXPECT_EQ(record(file(root, "bete/bete_vinter.shp"), 4)->GetFieldAsString("Namn"), "Klientens namn");
    EXPECT_EQ(record(file(root, "Punkter/Punkter.shp"), 1000), nullptr);
    EXPECT_EQ(firstX(*record(file(root, "karn/karn_vinter.shp"), 9)), x9) << "unticked";
  }
  EXPECT_TRUE(serverPhotos().isEmpty());
  EXPECT_EQ(QDir(data.file("trash-home/Trash/files")).entryList({"Bjornberget*"}, QDir::Files).size(), 2);
  // The unticked change survives only in the moved folder, which holds the client's old plan.
  EXPECT_EQ(firstX(*record(file(aside, "karn/karn_vinter.shp"), 9)), x9 + 250);
  // Still -999 in the moved folder: the number 5 was given in the server's plan and came to the
  // client with the copy.
  EXPECT_EQ(record(file(aside, "bete/bete_vinter.shp"), 0, "Nytt på klienten")->GetFieldAsInteger("ID"), -999);
  // The client's new plan must have its log file, since a folder without Replica.shp is refused as
  // a source the next time.
  EXPECT_TRUE(QFileInfo(client + "/Replica/Replica.shp").isFile());
}

TEST_F(PlanReplicaRun, AFailedMoveTouchesNeitherSide) {
  clientEdits();
  // The hook answers with an error number in place of renaming. The move comes before anything is
  // written to the server, so the run can stop here with both plans as they were.
  FolderMoveHooks().Rename = [](const QByteArray &, const QByteArray &) { return EACCES; };
  auto r = prepared();
  EXPECT_FALSE(r->Execute());
  EXPECT_TRUE(r->Log().contains("Namnbyte avbrutet"));
  EXPECT_EQ(r->Log().last(), "Replikering avbruten ...");
  EXPECT_EQ(record(file(server, "bete/bete_vinter.shp"), 0, "Nytt på klienten"), nullptr);
  EXPECT_NE(record(file(server, "Punkter/Punkter.shp"), 1000), nullptr);
  EXPECT_EQ(serverPhotos().size(), 2);
  EXPECT_NE(record(file(client, "bete/bete_vinter.shp"), 0, "Nytt på klienten"), nullptr);
  EXPECT_FALSE(QFileInfo::exists(aside));
}

TEST_F(PlanReplicaRun, AFailedServerSaveGivesTheClientItsFolderBack) {
  clientEdits();
  // The backup folder of the server's tract files cannot be made.
  QFile block(server + "/bete/RBPBck");
  ASSERT_TRUE(block.open(QIODevice::WriteOnly));
  block.close();
  auto r = prepared();
  EXPECT_FALSE(r->Execute());
  // The moved folder gets its old name back, which is why aside must be gone and the client's new
  // record still in its place.
  EXPECT_TRUE(r->Log().contains("Klientens renbruksplan är återställd: " + client)) << r->Log().join('\n').toStdString();
  EXPECT_EQ(r->Log().last(), "Replikering avbruten ...");
  EXPECT_FALSE(QFileInfo::exists(aside));
  EXPECT_NE(record(file(client, "bete/bete_vinter.shp"), 0, "Nytt på klienten"), nullptr);
  EXPECT_EQ(serverPhotos().size(), 2) << "no photograph goes before the plan is saved";
  EXPECT_NE(record(file(server, "Punkter/Punkter.shp"), 1000), nullptr) << "the server's plan is as it was";
  EXPECT_EQ(record(file(server, "bete/bete_vinter.shp"), 0, "Nytt på klienten"), nullptr);
}

TEST_F(PlanReplicaRun, AClientOfAnotherSamebyIsRefused) {
  clientEdits();
  // One record of another sameby is enough, here in a file that the client's other edits do not
  // touch. The run is refused before the client's folder is moved.
  ASSERT_TRUE(edit(file(client, "nyckel/nyckel_host.shp"), 52, [](auto &, TGIS_Shape *s) { s->SetField("Sameby_Id", 902); }));
  auto r = prepared();
  EXPECT_FALSE(r->Execute());
  EXPECT_TRUE(r->Log().join('\n').contains("annan sameby"));
  EXPECT_EQ(record(file(server, "bete/bete_vinter.shp"), 0, "Nytt på klienten"), nullptr);
  EXPECT_FALSE(QFileInfo::exists(aside));
}

TEST_F(PlanReplicaRun, AReadOnlyClientIsLeftAsItIs) {
  clientEdits();
  ASSERT_TRUE(QFile::setPermissions(client + "/Replica/Replica.shp", QFileDevice::ReadOwner | QFileDevice::ReadGroup));
  auto r = std::make_unique<TzkRBPReplica>();
  QString status;
  // The check succeeds and still has something to say: true together with a status text means that
  // the source can be read from but will not be refreshed.
  ASSERT_TRUE(r->CheckSource(client, status));
  EXPECT_EQ(status, "Shapefilen Replica.shp är skrivskyddad. Källan kommer ej att uppdateras.");
  EXPECT_TRUE(r->SrcReadOnly());
  TzkReplicaConflicts &list = r->Conflicts();
  TzkReplicaConflicts::BuildLayers(r->SrcDir(), list.LayersSrc());
  TzkReplicaConflicts::BuildLayers(list.HomeDir(), list.LayersDst());
  list.Build(r->SrcDir(), r->Replica(), zkSplashNone());
  for (int i = 0; i < list.Count(); ++i) list.ItemsGet(i)->SetSelected(true);
  ASSERT_TRUE(r->Execute()) << r->Log().join('\n').toStdString();
  EXPECT_NE(record(file(server, "bete/bete_vinter.shp"), 0, "Nytt på klienten"), nullptr);
  // The server has taken in the new record and numbered it, while the client's own keeps -999, as
  // no copy comes back to a source that is write-protected.
  EXPECT_EQ(record(file(client, "bete/bete_vinter.shp"), 0, "Nytt på klienten")->GetFieldAsInteger("ID"), -999);
  EXPECT_EQ(QDir(data.path()).entryList({"klient*"}, QDir::Dirs).size(), 1);
}

// Tries the folders a user may give. The data root and the plan folder itself both lead to the
// client's plan, also with a slash at the end; the others are refused, each with its own text.
TEST_F(PlanReplicaRun, TheSourceCheck) {
  QDir().mkpath(data.file("tom"));
  QDir().mkpath(data.file("trasig"));
  QFile broken(data.file("trasig") + "/Replica.shp");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("ingen shapefil");
  broken.close();
  struct Case {
    QString dir;
    bool ok;
    QString status;
  } cases[] = {
      {clientRoot + "/", true, {}},
      {client, true, {}},
      {data.file("saknas"), false, "Befintlig källa måste anges anges ..."},
      {data.file("tom"), false, "Källan måste innehålla en shapefil med namnet: Replica.shp"},
      {data.file("trasig"), false, "Kan ej öpnna shapefilen: " + data.file("trasig") + "/Replica.shp"},
      {data.path() + "/server", false, "Källan får ej vara den samma som Min sameby."},
  };
  for (const Case &c : cases) {
    TzkRBPReplica r;
    QString status;
    EXPECT_EQ(r.CheckSource(c.dir, status), c.ok) << c.dir.toStdString();
    EXPECT_EQ(status, c.status) << c.dir.toStdString();
    if (c.ok) {
      EXPECT_EQ(r.SrcDir(), client);
    }
  }
}

// Each call of IsOk2Run starts a new log: after the last one the lines about open layers are gone
// and only the one about the server is left.
TEST_F(PlanReplicaRun, TheWizardRunsOnlyOnTheServerWithAnEmptyMap) {
  TfrmRBPReplica frm;
  EXPECT_TRUE(frm.IsOk2Run(&viewer));
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->SetName("tema");
  // The viewer owns the layer from here on, and one layer in it is enough for the wizard to
  // refuse.
  viewer.Add(std::move(lay));
  EXPECT_FALSE(frm.IsOk2Run(&viewer));
  EXPECT_EQ(frm.Log(), QStringList({"För att förhindra låsningar av filer får det inte finnas några teman i innehållsförteckning.",
                                    "Ta bort alla teman (använd knappen längst till vänster på verktygsraden)."}));
  defs->SetIsServer(false);
  EXPECT_FALSE(frm.IsOk2Run(nullptr));
  EXPECT_EQ(frm.Log(), QStringList{"Replikering kan endast utföras från samebyns Mirvalo-server."});
}

// The change page's two buttons over the list say which way they go.
TEST_F(PlanReplicaRun, TheTickAllAndUntickAllButtonsAreToldApart) {
  TfrmRBPReplica frm;
  EXPECT_EQ(frm.btnConflictsSelectAll->text(), "Markera alla");
  EXPECT_EQ(frm.btnConflictsUnSelectAll->text(), "Avmarkera alla");
}

TEST_F(PlanReplicaRun, TheIntroductionTellsTheStepsInTheWindowsOwnWords) {
  TfrmRBPReplica frm;
  const QString intro = frm.memoIntro->toPlainText();
  for (const char *line : {"2. Se till att inga progam är igång - detta gäller framförallt Mirvalo.",
                           "5. Starta funkionen för att replikera min renbruksplan."})
    EXPECT_TRUE(intro.contains(QString::fromUtf8(line))) << line;
}

TEST_F(PlanReplicaRun, TheWizardWalksFromTheSourceToTheResultAndRemembersTheFolder) {
  clientEdits();
  {
    // The form lives in a block of its own, so it has gone before the second one is opened below
    // and shows what was remembered between them.
    TfrmRBPReplica frm;
    // Fixes the name of the moved folder to that of aside, which is looked into at the end.
    frm.Replica().Now = [] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)); };
    EXPECT_EQ(frm.panStep->text(), "    Sida 1/4: Introduktion");
    EXPECT_FALSE(frm.btnPrev->isEnabled());
    frm.btnClick(frm.btnNext);
    EXPECT_EQ(frm.panStep->text(), "    Sida 2/4: Ange källan för replikeringen");
    frm.cmbSrcDir->setEditText(data.path() + "/server");
    frm.btnClick(frm.btnNext);
    EXPECT_EQ(frm.CurrentPage(), frm.tsSrc) << "the server's own plan is refused";
    frm.cmbSrcDir->setEditText(clientRoot);
    frm.btnClick(frm.btnNext);
    ASSERT_EQ(frm.CurrentPage(), frm.tsConflicts);
    // The root that was typed has been replaced by the plan folder found under it.
    EXPECT_EQ(frm.cmbSrcDir->currentText(), client);
    ASSERT_EQ(frm.lvConflicts->topLevelItemCount(), 4);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(frm.lvConflicts->topLevelItem(i)->checkState(0), Qt::Checked);
    }
    // With no change ticked the run still has work to do: the server's plan goes back to the
    // client. That is why the OK button is enabled on the next page.
    frm.btnConflictsUnSelectAllClick();
    frm.btnClick(frm.btnNext);
    ASSERT_EQ(frm.CurrentPage(), frm.tsConfirm);
    EXPECT_TRUE(frm.btnOk->isEnabled());
    EXPECT_FALSE(frm.btnNext->isEnabled());
    EXPECT_EQ(frm.memoConfirm->toPlainText(), "Replikering av min renbruksplan\n - inga förändringar att föra över till server\n"
                                              " - förändringar på servern kommer att föras tillbaka");
    frm.btnClick(frm.btnOk);
    EXPECT_EQ(frm.CurrentPage(), frm.tsResult);
    EXPECT_EQ(frm.panStep->text(), "    Resultat av funktionen");
    EXPECT_TRUE(frm.memoResult->toPlainText().endsWith("Replikering klar ...")) << frm.memoResult->toPlainText().toStdString();
    // After the result there is no way back or forward, so the same run cannot be started twice
    // from one form.
    for (QPushButton *b : {frm.btnStart, frm.btnPrev, frm.btnNext, frm.btnOk}) {
      EXPECT_FALSE(b->isEnabled());
    }
  }
  // Nothing ticked: the server is as it was, the client has its copy, its edits lie in the moved folder.
  EXPECT_EQ(record(file(server, "bete/bete_vinter.shp"), 0, "Nytt på klienten"), nullptr);
  EXPECT_EQ(record(file(client, "bete/bete_vinter.shp"), 0, "Nytt på klienten"), nullptr);
  EXPECT_NE(record(file(aside, "bete/bete_vinter.shp"), 0, "Nytt på klienten"), nullptr);
  TfrmRBPReplica again;
  EXPECT_EQ(again.cmbSrcDir->currentText(), client);
  // The box has the plan folder as its text, and its list holds both that folder and the root the
  // user typed.
  EXPECT_GE(again.cmbSrcDir->findText(client), 0);
  EXPECT_GE(again.cmbSrcDir->findText(clientRoot), 0) << "the folder as typed";
}

TEST_F(PlanReplicaRun, TheChangeMapHasItsScaleBarAndTheSourceLabelOpensThePicker) {
  TfrmRBPReplica frm;
  {
    // Answers the folder question in place of a user. That no question is left pending afterwards
    // shows that the click did open the picker.
    mirvalo::test::ScopedScriptedQuestions questions;
    questions->ExpectFolder(clientRoot + "/", QString::fromUtf8("Välj"));
    // The label takes the release of the left button as the click. sendEvent returns when the
    // event has been handled, so the answer is already in the box afterwards.
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frm.hdrSrcDir, &click);
    EXPECT_EQ(questions->PendingCount(), 0);
  }
  // The folder was answered with a slash at the end and is shown without it.
  EXPECT_EQ(frm.cmbSrcDir->currentText(), clientRoot);
  const auto *scale = frm.findChild<TGIS_ControlScaleBar *>("scaleConficts");
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scale->Viewer(), frm.mapConflicts);
}

// A source typed before it is there, and there at the next try, gets its own log and its own list:
// none of the first client's changes, and no deletion from the first client's log.
TEST_F(PlanReplicaRun, AListMadeForAnotherSourceIsMadeAnew) {
  clientEdits();
  TfrmRBPReplica frm;
  frm.btnClick(frm.btnNext);
  frm.cmbSrcDir->setEditText(clientRoot);
  frm.btnClick(frm.btnNext);
  ASSERT_EQ(frm.CurrentPage(), frm.tsConflicts);
  ASSERT_EQ(frm.lvConflicts->topLevelItemCount(), 4);
  frm.btnClick(frm.btnPrev);
  // Only the path is worked out here; the folder is made after the wizard has refused it once, so
  // the form meets the same text first as a missing source and then as a valid one.
  const QString otherRoot = data.file("klient2"), other = TzkDemoData::PlanRoot(otherRoot);
  frm.cmbSrcDir->setEditText(other);
  frm.btnClick(frm.btnNext);
  ASSERT_EQ(frm.CurrentPage(), frm.tsSrc);
  ASSERT_TRUE(QDir().mkpath(otherRoot));
  ASSERT_TRUE(TzkDefs::CopyFile(data.path() + "/server/rennaring", otherRoot));
  // Gone without a log point: no deletion the server learns of.
  ASSERT_TRUE(edit(file(other, "Punkter/Punkter.shp"), 1000, [](TGIS_LayerSHP &lay, TGIS_Shape *s) { lay.Delete(s->Uid()); }));
  frm.btnClick(frm.btnNext);
  ASSERT_EQ(frm.CurrentPage(), frm.tsConflicts);
  EXPECT_EQ(frm.Replica().SrcDir(), other);
  // Entries about the season document are let through; an entry for a record would come from the
  // first client's list or log.
  for (int i = 0; i < frm.lvConflicts->topLevelItemCount(); ++i) {
    EXPECT_TRUE(frm.lvConflicts->topLevelItem(i)->text(0).startsWith(QString::fromUtf8("Årstidsbeskrivning")))
        << frm.lvConflicts->topLevelItem(i)->text(0).toStdString() << " " << frm.lvConflicts->topLevelItem(i)->text(1).toStdString();
  }
}

// A new inventory point takes its photographs from the moved folder, a new record in a file the
// server lacks is reported while the rest goes through, and a taken aside name gives the next second.
TEST_F(PlanReplicaRun, PhotographsOfANewPointAFileTheServerLacksAndATakenAsideName) {
  ASSERT_TRUE(edit(file(client, "Punkter/Punkter.shp"), 1000, [](TGIS_LayerSHP &lay, TGIS_Shape *s) {
    TGIS_Shape *n = lay.AddShape(*s);
    // A record not yet numbered by the server. Namn and Yta together begin the names of its
    // photographs, so "Nypunkt" and "7" belong to the file Nypunkt7_1.jpg written below.
    n->SetField("ID", -999);
    n->SetField("Namn", "Nypunkt");
    n->SetField("Yta", "7");
    n->SetField("GUID", TzkDefs::GUIDGetNew());
  }));
  {
    QFile photo(client + "/Punkter/Punkter.img/Nypunkt7_1.jpg");
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("jpg");
  }
  ASSERT_TRUE(addCopy(file(client, "lagutn/lagutn_vinter.shp"), 11, -999, "Ny lagutn"));
  // The client's new record in this file has nowhere to go on the server.
  TzkDefs::LayerDeleteFiles(file(server, "lagutn/lagutn_vinter.shp"));
  // Takes the name that the run would use at 03:04:05, so the client's plan goes to the one ending
  // in 030406.
  ASSERT_TRUE(QDir().mkpath(aside));
  auto r = prepared();
  ASSERT_EQ(r->Conflicts().Count(), 2);
  // False tells that not everything was carried over, not that nothing was: the new point and its
  // photograph are on the server all the same.
  EXPECT_FALSE(r->Execute());
  const QStringList &log = r->Log();
  EXPECT_TRUE(log.contains(QString::fromUtf8("Kan ej öppna serverns lagutn_vinter.shp"))) << log.join('\n').toStdString();
  EXPECT_TRUE(log.contains(QString::fromUtf8("Byter namn på klientens renbruksplanen: ") + client + ".20260102.030406"));
  EXPECT_TRUE(log.contains(QString::fromUtf8("Kopierar 1 inventeringsbilder från klienten")));
  EXPECT_TRUE(QFileInfo(server + "/Punkter/Punkter.img/Nypunkt7_1.jpg").isFile());
  const auto added = record(file(server, "Punkter/Punkter.shp"), 0, "Nypunkt");
  ASSERT_NE(added, nullptr);
  // The -999 has been replaced by a number of the server's.
  EXPECT_GE(added->GetFieldAsInteger("ID"), 1);
  EXPECT_NE(record(client + ".20260102.030406/lagutn/lagutn_vinter.shp", 0, "Ny lagutn"), nullptr) << "kept aside";
}

namespace {

// One replication as the wizard makes it: the source, the list, the ticks it starts with (and the
// user's on the entries whose comment holds one of userTicks); the entries as "text | comment".
struct TRun {
  // ticked holds the same texts as listed, in the same order, for the entries that went into the
  // run.
  QStringList listed, ticked, log;
  bool ok = false;
};
// Takes over the replica object, so it and the layers it has open are gone on return and the
// caller can change or remove the files before the next run.
TRun replicate(std::unique_ptr<TzkRBPReplica> r, const QString &sClientRoot, const QStringList &userTicks = {}) {
  TRun out;
  QString status;
  EXPECT_TRUE(r->CheckSource(sClientRoot, status)) << status.toStdString();
  r->ConflictsBuild(zkSplashNone());
  for (int i = 0; i < r->Conflicts().Count(); ++i) {
    TzkReplicaConflict *c = r->Conflicts().ItemsGet(i);
    // The program's own suggestion comes first. A text in userTicks can add a tick, never take one
    // away, and only for an entry that can be carried.
    bool tick = c->TickedAtStart();
    for (const QString &u : userTicks) tick = tick || (c->CanCarry() && c->Comment().contains(u));
    c->SetSelected(tick);
    out.listed << c->Text() + " | " + QString(c->Comment()).replace('\r', ' ');
    if (tick) out.ticked << out.listed.back();
  }
  out.ok = r->Execute();
  out.log = r->Log();
  return out;
}

}  // namespace

// What the client changed is told by the copy of the server's data it received at its last
// refresh, not by day-precision dates: a record only the server changed since then keeps the
// server's version on both sides, one changed on both sides waits for the user's choice.
TEST_F(PlanReplicaRun, AServerEditTheClientDidNotMakeIsNeverReplacedByTheClientsCopy) {
  // Both sides are edited with this date, so the date fields cannot tell which edit is the later
  // one.
  const QDate today = QDate::currentDate();
  const QString samradFile = zkSamradDir(clientRoot) + "/SamradYtor.shp";
  const QString historyFile = zkBetMarHistDir(clientRoot) + "/BetMarHist.shp";
  struct Case {
    const char *name;
    // A function and not an object, since each case replicates twice and every run needs a new
    // replica of the right kind.
    std::function<std::unique_ptr<TzkRBPReplica>()> make;
    QString rel;         // the file under the data root
    const char *dateFld;
    const char *textFld;
    int earlier;         // edited on the client before the first run (0: none)
    int serverId;        // edited on the server after it
    int clientId;        // edited on the client after it
    QStringList userTicks;
    // After the second run, the text of serverId and of clientId on both sides, and what it listed.
    QString serverIdText, clientIdText;
    QStringList listed;
  };
  const QString planRel = "rennaring/proj_rbrplan/betesl_indeln/";
  // In the first two cases the client's edit of one record is carried over, and the server then
  // changes that same record. The client's copy differs from the server's but equals what it
  // received, so only its edit of the other record is listed. In the plan cases record 50 is
  // changed on both sides and becomes a conflict, while 29 is changed on the server alone and is
  // not listed.
  const std::vector<Case> cases = {
      {"consultations", [] { return std::make_unique<TzkSamradReplica>(); }, "rennaring/Samrad/SamradYtor.shp",
       "AndrDatum", "Beskr_Fri", 12, 12, 11, {}, "Gallring SERVER ändrad", "KLIENT 11",
       {"Attribut ändrat på klienten | "}},
      {"grazing history", [] { return std::make_unique<TzkBetMarHistReplica>(); },
       "rennaring/BetesmarksHistorik/BetMarHist.shp", "AndrDatum", "Beskr_Bete", 22, 22, 21, {},
       "Gallring SERVER ändrad", "KLIENT 21", {"Attribut ändrat på klienten | "}},
      // bete_host 50 on both sides, bete_forsommar 29 on the server only.
      {"plan, the user leaves the conflict", [] { return std::make_unique<TzkRBPReplica>(); },
       planRel + "bete/bete_host.shp", "Datum", "Beskr_Fri", 0, 29, 50, {}, "Gallring SERVER ändrad",
       "SERVER 50", {"Ändrad på både klienten och servern | "}},
      {"plan, the user takes the client's", [] { return std::make_unique<TzkRBPReplica>(); },
       planRel + "bete/bete_host.shp", "Datum", "Beskr_Fri", 0, 29, 50, {"KLIENT 50"}, "Gallring SERVER ändrad",
       "KLIENT 50", {"Ändrad på både klienten och servern | "}},
  };
  const QString serverRoot = data.path() + "/server";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from newly written data, because the copies and moved folders of the case
    // before would count as things the client had received.
    QDir(serverRoot).removeRecursively();
    QDir(clientRoot).removeRecursively();
    QDir(QFileInfo(client).absolutePath()).removeRecursively();
    TzkDemoData demo;
    ASSERT_TRUE(demo.Write(serverRoot)) << demo.ErrorText().toStdString();
    ASSERT_TRUE(QDir().mkpath(clientRoot));
    ASSERT_TRUE(TzkDefs::CopyFile(serverRoot + "/rennaring", clientRoot));
    const bool plan = c.rel.startsWith(planRel);
    // bete_forsommar holds 29, bete_host 50.
    const QString serverFile = serverRoot + "/" + (plan && c.serverId == 29 ? planRel + "bete/bete_forsommar.shp" : c.rel);
    const QString clientFile = clientRoot + "/" + c.rel, serverSame = serverRoot + "/" + c.rel;
    const auto setText = [&](const QString &path, int id, const QString &text) {
      // The date is set along with the text, as an editor would leave it. An ASSERT that fails
      // here ends the lambda, not the test.
      ASSERT_TRUE(edit(path, id, [&](auto &, TGIS_Shape *s) {
        s->SetField(c.textFld, text);
        s->SetField(c.dateFld, today);
      })) << path.toStdString() << " " << id;
    };
    const auto textOf = [&](const QString &path, int id) { return record(path, id)->GetFieldAsString(c.textFld); };

    // The client replicated once, its earlier edit carried; then the same day the server edits.
    if (c.earlier) setText(clientFile, c.earlier, "Gallring KLIENT ändrad");
    // Needed also when there is no earlier edit: this run gives the client the copy of the
    // server's data that the second one compares with.
    const TRun first = replicate(c.make(), clientRoot);
    ASSERT_TRUE(first.ok) << first.log.join('\n').toStdString();
    if (c.earlier) {
      ASSERT_EQ(textOf(serverFile, c.earlier), "Gallring KLIENT ändrad");
    }
    setText(serverFile, c.serverId, "Gallring SERVER ändrad");
    if (plan) setText(serverSame, c.clientId, "SERVER 50");
    setText(clientFile, c.clientId, plan ? "KLIENT 50" : "KLIENT " + QString::number(c.clientId));

    const TRun second = replicate(c.make(), clientRoot, c.userTicks);
    ASSERT_TRUE(second.ok) << second.log.join('\n').toStdString();
    ASSERT_EQ(second.listed.size(), c.listed.size()) << second.listed.join('\n').toStdString();
    for (int i = 0; i < c.listed.size(); ++i) {
      EXPECT_TRUE(second.listed[i].startsWith(c.listed[i])) << second.listed[i].toStdString();
    }
    // In the plan cases the one listed entry is a conflict, so the number of ticks is that of
    // userTicks, 0 or 1. The other kinds have one ordinary change, ticked from the start.
    EXPECT_EQ(second.ticked.size(), plan ? c.userTicks.size() : 1) << "a conflict is ticked only by the user";
    // The second run also ends with the server's data going back to the client, so one expected
    // text holds for both.
    for (const QString &root : {serverRoot, clientRoot}) {
      SCOPED_TRACE(root.toStdString());
      const QString f = root + "/" + (plan && c.serverId == 29 ? planRel + "bete/bete_forsommar.shp" : c.rel);
      EXPECT_EQ(textOf(f, c.serverId), c.serverIdText);
      EXPECT_EQ(textOf(root + "/" + c.rel, c.clientId), c.clientIdText);
    }
    // The value a run replaced is named with the file that keeps it.
    const QString joined = second.log.join('\n');
    // When the conflict is left unticked it is the client's value that gets replaced, and the log
    // says where it is kept. Otherwise the server's value was replaced, and the log points to the
    // backup made in RBPBck before the save.
    if (plan && c.userTicks.isEmpty()) {
      EXPECT_TRUE(joined.contains("Klientens version av ID 50 i bete_host.shp finns i ")) << joined.toStdString();
    } else {
      EXPECT_TRUE(joined.contains(QRegularExpression(QFileInfo(c.rel).fileName() + " före replikeringen finns i .*RBPBck")))
          << joined.toStdString();
    }
  }
}

// The server's layers are saved all or none: when a later layer's save fails, those saved before
// it get their files back, so that a second run does not add the client's new records twice.
TEST(PlanReplicaSave, ALaterFailedSavePutsTheEarlierLayersBack) {
  mirvalo::test::TempDir dir;
  TzkReplicaLayers layers;
  // Each layer gets one record that is saved and one that is not, so a save that went through
  // would leave two records in the file.
  for (const char *name : {"a", "b"}) {
    auto lay = std::make_unique<TGIS_LayerSHP>();
    lay->Build(dir.file(QString::fromUtf8(name) + ".shp"), GisNoWorld(), TGIS_ShapeType::Point);
    lay->AddField(QStringLiteral("ID"), TGIS_FieldType::Number, 6);
    TGIS_Shape *shp = lay->CreateShape();
    shp->AddPoint(GisPoint(1, 1));
    shp->SetField(QStringLiteral("ID"), 1);
    lay->SaveAll();
    lay->CreateShape()->AddPoint(GisPoint(2, 2));  // the client's new record
    layers.push_back(std::move(lay));
  }
  auto bytes = [&](const char *name) {
    QFile f(dir.file(QString::fromUtf8(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  // The table file has a row for each record, so a second record in a.shp could not go unseen in
  // these bytes.
  const QByteArray a = bytes("a.dbf");
  // b's old files cannot be moved aside.
  ASSERT_TRUE(QDir().mkpath(dir.file("b.~dbf/x")));
  EXPECT_THROW(TzkReplicaConflicts::SaveLayers(layers), std::exception);
  EXPECT_EQ(bytes("a.dbf"), a);
  // Closes the layers, so that the count below is of the files and not of shapes still in memory.
  layers.clear();
  TGIS_LayerSHP check;
  check.SetPath(dir.file("a.shp"));
  check.Open();
  int n = 0;
  for (TGIS_Shape *shp : check.Loop()) n += shp ? 1 : 0;
  EXPECT_EQ(n, 1);
}

// A client value counts as changed as the list shows values: texts trimmed, numbers by their
// value whatever field kind or text holds them, dates to the second, an empty text as no value.
TEST(PlanReplicaCompare, ValuesCountAsChangedAsTheListShowsThem) {
  const QDateTime noon(QDate(2025, 6, 1), QTime(12, 0));
  // The field kinds may differ between the sides, and a null value leaves the field unset. Numbers
  // are not rounded before they are compared: 0.1 + 0.2 and 0.3 differ in the last bit and count
  // as changed. Texts that read as numbers are compared as such, so "007" equals "7.0". Midnight
  // counts as a bare day: it equals the text 2025-06-01 but differs from one millisecond later,
  // while 100 and 900 milliseconds past noon are the same second.
  struct Case {
    const char *what;
    TGIS_FieldType srcType, dstType;
    QVariant src, dst;
    bool changed;
  } cases[] = {
      {"same whole number", TGIS_FieldType::Number, TGIS_FieldType::Number, 5, 5, false},
      {"other whole number", TGIS_FieldType::Number, TGIS_FieldType::Number, 5, 6, true},
      {"whole and real", TGIS_FieldType::Number, TGIS_FieldType::Float, 5, 5.0, false},
      {"reals apart in the last bit", TGIS_FieldType::Float, TGIS_FieldType::Float, 0.1 + 0.2, 0.3, true},
      {"text and number", TGIS_FieldType::String, TGIS_FieldType::Number, "5", 5, false},
      {"texts of one number", TGIS_FieldType::String, TGIS_FieldType::String, "007", "7.0", false},
      {"texts with spaces", TGIS_FieldType::String, TGIS_FieldType::String, "Land 3 ", " Land 3", false},
      {"other texts", TGIS_FieldType::String, TGIS_FieldType::String, "Land 3", "Land 4", true},
      {"empty text and none", TGIS_FieldType::String, TGIS_FieldType::String, " ", QVariant(), false},
      {"text and none", TGIS_FieldType::String, TGIS_FieldType::String, "0", QVariant(), true},
      {"same day", TGIS_FieldType::Date, TGIS_FieldType::Date, QDateTime(QDate(2025, 6, 1), QTime(0, 0)),
       QDateTime(QDate(2025, 6, 1), QTime(0, 0)), false},
      {"other day", TGIS_FieldType::Date, TGIS_FieldType::Date, QDateTime(QDate(2025, 6, 1), QTime(0, 0)),
       QDateTime(QDate(2025, 6, 2), QTime(0, 0)), true},
      {"midnight and noon", TGIS_FieldType::Date, TGIS_FieldType::Date, QDateTime(QDate(2025, 6, 1), QTime(0, 0)), noon,
       true},
      {"within one second", TGIS_FieldType::Date, TGIS_FieldType::Date, noon.addMSecs(100), noon.addMSecs(900), false},
      {"a millisecond past midnight", TGIS_FieldType::Date, TGIS_FieldType::Date,
       QDateTime(QDate(2025, 6, 1), QTime(0, 0, 0, 1)), QDateTime(QDate(2025, 6, 1), QTime(0, 0)), true},
      {"date and its text", TGIS_FieldType::String, TGIS_FieldType::Date, "2025-06-01",
       QDateTime(QDate(2025, 6, 1), QTime(0, 0)), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Gives a copy of a shape whose point is (1, 1) on both sides, so the geometry is equal and a
    // difference can only come from the field Varde.
    auto shape = [](TGIS_LayerVector &lay, TGIS_FieldType type, const QVariant &v) {
      lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point, TGIS_DimensionType::XY);
      lay.AddField(QStringLiteral("Varde"), type, 20, type == TGIS_FieldType::Float ? 6 : 0);
      TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
      shp->AddPoint(GisPoint(1, 1));
      if (!v.isNull()) shp->SetField(QStringLiteral("Varde"), v);
      return shp->CreateCopy();
    };
    // Declared before conflict and so destroyed after it: the layers outlive the shapes that
    // conflict holds.
    TGIS_LayerVector src, dst;
    TzkReplicaConflict conflict;
    conflict.SetShpSrc(shape(src, c.srcType, c.src));
    conflict.SetShpDst(shape(dst, c.dstType, c.dst));
    EXPECT_EQ(conflict.HasShapeChanged(), c.changed ? rctSrcChangedAttr : rctNone);
  }
}
