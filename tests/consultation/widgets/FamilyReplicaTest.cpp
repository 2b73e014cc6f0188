// The consultation areas' and the grazing history's replication between two demonstration data
// folders, one of them edited as a client: the source's candidates, the records carried, the
// documents that go along and back, and a failed copy that is reported.
#include "consultation/widgets/FFamilyReplica.h"
#include "consultation/zkConsultationHooks.h"
#include "consultation/zkFamilyPaths.h"
#include "consultation/zkFamilyReplica.h"
#include "consultation/zkFamilyReplicaShp.h"
#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "core/zkSplash.h"
#include "editing/widgets/zkEditingHooksInstall.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "plan/zkPlanHooks.h"
#include "platform/Registry.h"
#include "tools/demodata/zkDemoData.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using mirvalo::test::ScopedRestore;

namespace {

// Runs the replication on real shapefiles in two folders, where the client's is the source and the
// server's the destination. SetUp writes demonstration data to the server root and copies it to
// the client, so both sides start out alike and a test makes the differences it needs with edit,
// write and touch. A test then calls CheckSource with the client's folder, builds and ticks the
// conflicts, calls Execute, and finally reads both folders again. That order matters, since the
// conflicts are built from the source that CheckSource accepted.
struct FamilyReplica : ::testing::Test {
  // Copies the three hook tables before SetUp installs its own hooks, and restores them after the
  // other members are destroyed.
  ScopedRestore<TzkDefsHooks, TzkRBPDefsHooks, TzkEditLayersHooks> keep{zkDefsHooks(), zkRBPDefsHooks(),
                                                                        zkEditLayersHooks()};
  mirvalo::test::TempDir data;
  TGIS_ViewerWnd viewer;
  std::unique_ptr<TzkRBPDefs> defs;
  QString serverRoot, clientRoot;

  void SetUp() override {
    serverRoot = data.path() + "/server";
    clientRoot = data.path() + "/klient";
    {
      TRegistry reg;
      reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true);
      // The server's folder is the program's data root here, so it is the side that receives the
      // records; the client's root is only handed to CheckSource.
      reg.WriteString(QStringLiteral("DataRoot"), serverRoot);
    }
    TzkDemoData demo;
    ASSERT_TRUE(demo.Write(serverRoot)) << demo.ErrorText().toStdString();
    QDir().mkpath(clientRoot);
    // Copies the whole folder, so record ids agree on both sides and edits by id, such as 11 or
    // 12, meet the same record on the server.
    ASSERT_TRUE(TzkDefs::CopyFile(serverRoot + "/rennaring", clientRoot));
    zkEditingHooksInstall();
    zkPlanHooksInstall();
    zkConsultationHooksInstall();
    defs = std::make_unique<TzkRBPDefs>(nullptr);
    defs->SetUserName("Ante");
    defs->SetIsServer(true);
    defs->SetViewer(&viewer, &viewer);
  }
  void TearDown() override { defs.reset(); }

  QString samrad(const QString &root) const { return zkSamradDir(root); }
  QString history(const QString &root) const { return zkBetMarHistDir(root); }
  static void touch(const QString &path, const QDateTime &t) {
    QFile f(path);
    // ReadWrite leaves the content alone, where WriteOnly would empty the file. It must be open
    // for setFileTime to work.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
  }
  static void write(const QString &path, const QByteArray &bytes) {
    // Creates the parent folders first, as QFile makes none. A file already there is overwritten.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Runs fn on the file's record of the id, or on a new copy of it with newId, and saves.
  template <class Fn> void edit(const QString &path, int id, int newId, Fn fn) {
    TGIS_LayerSHP lay;
    lay.SetPath(path);
    lay.Open();
    TGIS_Shape *found = nullptr;
    for (TGIS_Shape *shp : lay.Loop())
      if (shp->GetFieldAsInteger("ID") == id) found = shp;
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // with the file unchanged.
    ASSERT_NE(found, nullptr) << id;
    TGIS_Shape *shp = found->MakeEditable();
    // With a new id the found record stays as it was and the copy is changed instead: edit(path,
    // 12, -999, fn) leaves 12 alone and adds a record with the id -999.
    if (newId != id) {
      shp = lay.AddShape(*shp);
      shp->SetField("ID", newId);
    }
    // Set before fn runs, so fn can still choose another change date.
    shp->SetField("AndrDatum", QDate(2026, 1, 2));
    fn(shp);
    lay.RecalcExtent();
    lay.SaveAll();
  }
  // The ids of the file's records whose field holds the value.
  static std::vector<int> idsOf(const QString &path, const char *field, const QString &value) {
    // Opens the file anew, so the ids are those saved on disk and not those of a layer still in
    // memory.
    TGIS_LayerSHP lay;
    lay.SetPath(path);
    lay.Open();
    std::vector<int> ids;
    for (TGIS_Shape *shp : lay.Loop())
      if (shp->GetFieldAsString(QString::fromLatin1(field)) == value) ids.push_back(shp->GetFieldAsInteger("ID"));
    return ids;
  }
  static void tickAll(TzkRBPReplica &r) {
    // The list has to be built before its entries can be ticked. This stands in for a user who
    // accepts all of them in the wizard.
    r.ConflictsBuild(zkSplashNone());
    for (int i = 0; i < r.Conflicts().Count(); ++i) r.Conflicts().ItemsGet(i)->SetSelected(true);
  }
};

}  // namespace

TEST_F(FamilyReplica, TheSourceIsTheFolderOfTheLogFoundAndNeedsTheFamilysFile) {
  struct Case {
    QString dir;
    bool ok;
    const char *status;
  };
  // Three depths of the client's folder must lead to the same source folder, while the server's
  // own root is refused because source and destination would be one.
  const std::vector<Case> cases = {
      {clientRoot, true, ""},
      {clientRoot + "/rennaring", true, ""},
      {samrad(clientRoot), true, ""},
      {data.path() + "/server", false, "Källan får ej vara den samma som Min sameby."},
  };
  for (const Case &c : cases) {
    TzkSamradReplica r;
    QString status;
    EXPECT_EQ(r.CheckSource(c.dir, status), c.ok) << c.dir.toStdString();
    EXPECT_EQ(status, QString::fromUtf8(c.status)) << c.dir.toStdString();
    if (c.ok) {
      EXPECT_EQ(r.SrcDir(), samrad(clientRoot));
    }
  }
  TzkBetMarHistReplica bmh;
  QString status;
  ASSERT_TRUE(bmh.CheckSource(clientRoot, status)) << status.toStdString();
  EXPECT_EQ(bmh.SrcDir(), history(clientRoot));

  // Removes the shapefile together with the files that belong to it, so the folder is still there
  // but has no layer to read.
  for (const QString &f : TzkDefs::LayerFileSet(samrad(clientRoot) + "/SamradYtor.shp")) QFile::remove(f);
  TzkSamradReplica r;
  EXPECT_FALSE(r.CheckSource(clientRoot, status));
  EXPECT_EQ(status, QString::fromUtf8("Hittar inga data att replikera ifrån"));
}

TEST_F(FamilyReplica, AServerWithoutTheFamilysFileIsNoDestination) {
  // The file is removed on the server and kept on the client, so the source is found and the
  // message is about the destination.
  for (const QString &f : TzkDefs::LayerFileSet(history(serverRoot) + "/BetMarHist.shp")) QFile::remove(f);
  TzkBetMarHistReplica r;
  QString status;
  EXPECT_FALSE(r.CheckSource(clientRoot, status));
  EXPECT_EQ(status, QString::fromUtf8("Hittar inte erforderliga data att replikera till"));
}

// A logged deletion is dated by the log against the server record's "AndrDatum"; one undone on the
// client (the record is back) gives no entry.
TEST_F(FamilyReplica, ALoggedDeletionIsListedUnlessTheClientStillHoldsTheRecord) {
  const QString path = samrad(clientRoot) + "/SamradYtor.shp";
  {
    TzkSamradReplicaShp log(samrad(clientRoot));
    TGIS_LayerSHP lay;
    lay.SetPath(path);
    lay.Open();
    TGIS_Uid gone = 0;
    for (TGIS_Shape *shp : lay.Loop()) {
      const int id = shp->GetFieldAsInteger("ID");
      // Both ids are logged but only 11 is deleted below. Record 12 thus plays the deletion that
      // was undone and must give no entry.
      if (id == 11 || id == 12) log.LogDeleted(shp);
      // Only the uid is noted here; the deletion waits until the loop is over, so the layer
      // doesn't change while it is being walked.
      if (id == 11) gone = shp->Uid();
    }
    ASSERT_NE(gone, 0u);
    lay.Delete(gone);
    lay.SaveAll();
    log.Commit();
  }
  QString serverDate;
  {
    TGIS_LayerSHP lay;
    lay.SetPath(samrad(serverRoot) + "/SamradYtor.shp");
    lay.Open();
    for (TGIS_Shape *shp : lay.Loop())
      if (shp->GetFieldAsInteger("ID") == 11) serverDate = shp->GetFieldAsDateTime("AndrDatum").toString("yyyy-MM-dd");
  }
  ASSERT_FALSE(serverDate.isEmpty());
  TzkSamradReplica r;
  QString status;
  ASSERT_TRUE(r.CheckSource(clientRoot, status)) << status.toStdString();
  r.ConflictsBuild(zkSplashNone());
  // Gathers the deletions alone, since the demonstration data also holds an unreplicated area that
  // gives an entry of another type.
  std::vector<const TzkReplicaConflict *> deleted;
  for (int i = 0; i < r.Conflicts().Count(); ++i)
    if (r.Conflicts().ItemsGet(i)->ConflictType() == rctSrcDeleted) deleted.push_back(r.Conflicts().ItemsGet(i));
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(TzkReplicaConflicts::RecordId(deleted[0]->ShpDst()), 11);
  // The log was written moments ago, so its date is today's. It comes first, followed by the
  // server record's own change date.
  EXPECT_EQ(deleted[0]->Date(), QDate::currentDate().toString("yyyy-MM-dd") + " / " + serverDate);
}

TEST_F(FamilyReplica, ConsultationDocumentsGoAlongWhenMissingOrNewerAndComeBackAfterTheRun) {
  const QString cDok = samrad(clientRoot) + "/Dokument", sDok = samrad(serverRoot) + "/Dokument";
  const QString minutes = QString::fromUtf8("Samråd Björkliden 2025.pdf");
  // A new area whose document is only on the client, and a changed one whose document is older
  // on the client than on the server.
  write(cDok + "/Nytt samråd.pdf", "ny");
  edit(samrad(clientRoot) + "/SamradYtor.shp", 12, -999, [](TGIS_Shape *s) {
    s->SetField("Namn", "Nytt");
    // The path climbs out of the home folder on purpose. The run must use just the last part, so
    // the document ends up in the server's Dokument folder.
    s->SetField("SamradDok", "$Home\\..\\..\\Nytt samråd.pdf");
  });
  edit(samrad(clientRoot) + "/SamradYtor.shp", 11, 11, [](TGIS_Shape *s) { s->SetField("Namn", "Björkliden norra"); });
  // Makes the client's copy older than the server's, which was written by SetUp, so it must not go
  // along.
  touch(cDok + "/" + minutes, QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
  write(sDok + "/Serverns.pdf", "server");
  // The run brings the server's files back to the client; this folder shows that its sub-folders
  // don't follow.
  QDir().mkpath(samrad(serverRoot) + "/Undermapp");

  TzkSamradReplica r;
  QString status;
  ASSERT_TRUE(r.CheckSource(clientRoot, status)) << status.toStdString();
  tickAll(r);
  // The two edits and the demonstration's unreplicated area.
  ASSERT_EQ(r.Conflicts().Count(), 3);
  ASSERT_TRUE(r.Execute()) << r.Log().join('\n').toStdString();
  // Just the new document counts: the minutes exist on both sides and the client's are older.
  EXPECT_EQ(r.DocsToCopy().size(), 1);
  EXPECT_TRUE(r.Log().contains(QString::fromUtf8("Replikering klar ...")));
  EXPECT_TRUE(QFileInfo(sDok + "/Nytt samråd.pdf").isFile()) << "the client's document is on the server";
  EXPECT_FALSE(QFileInfo(samrad(serverRoot) + "/Nytt samråd.pdf").exists()) << "only its file name counts";
  EXPECT_NE(QFileInfo(sDok + "/" + minutes).lastModified().date(), QDate(2020, 1, 1)) << "the older one stays out";
  const std::vector<int> ids = idsOf(samrad(serverRoot) + "/SamradYtor.shp", "Namn", "Nytt");
  ASSERT_EQ(ids.size(), 1u);
  // The client's temporary id was -999, so a value of 1 or more means that the server numbered the
  // area itself.
  EXPECT_GE(ids[0], 1) << "the new area got a server id";
  // The client: the server's files, its own documents, and the server's documents.
  EXPECT_TRUE(QFileInfo(samrad(clientRoot) + "/SamradYtor.shp").isFile());
  EXPECT_FALSE(QFileInfo(samrad(clientRoot) + "/Undermapp").exists()) << "no folders of the server";
  EXPECT_TRUE(QFileInfo(cDok + "/Nytt samråd.pdf").isFile());
  EXPECT_TRUE(QFileInfo(cDok + "/Serverns.pdf").isFile());
  EXPECT_TRUE(QFileInfo(r.SrcDirBck()).isDir());
}

TEST_F(FamilyReplica, AFailedDocumentCopyIsNoFinishedRun) {
  write(samrad(clientRoot) + "/Dokument/Nytt samråd.pdf", "ny");
  edit(samrad(clientRoot) + "/SamradYtor.shp", 12, -999, [](TGIS_Shape *s) { s->SetField("SamradDok", "$Home\\Nytt samråd.pdf"); });
  // The server's document folder cannot take it.
  const QString sDok = samrad(serverRoot) + "/Dokument";
  // The folder must go before a plain file can take its name. With that file in the way, nothing
  // can be created under the path and the copy fails.
  QDir(sDok).removeRecursively();
  write(sDok, "not a folder");

  TzkSamradReplica r;
  QString status;
  ASSERT_TRUE(r.CheckSource(clientRoot, status)) << status.toStdString();
  tickAll(r);
  // The records reach the server before the documents are copied, so the run fails as a whole
  // while the log says that the server is updated. A caller can't take false to mean that nothing
  // was written.
  EXPECT_FALSE(r.Execute());
  EXPECT_FALSE(r.Log().contains(QString::fromUtf8("Replikering klar ...")));
  EXPECT_TRUE(r.Log().contains(QString::fromUtf8("Klientens uppdatering avbruten men servern är uppdaterad ...")))
      << r.Log().join('\n').toStdString();
}

TEST_F(FamilyReplica, AHistoryRecordGetsAServerIdAndTheClientTheServersFilesOnly) {
  edit(history(clientRoot) + "/BetMarHist.shp", 23, -999, [](TGIS_Shape *s) { s->SetField("VinterGrp", "Ny grupp"); });
  // A folder that exists on the server only, to check at the end that the client receives files
  // and no folders.
  QDir().mkpath(history(serverRoot) + "/RBPBck");

  TzkBetMarHistReplica r;
  QString status;
  ASSERT_TRUE(r.CheckSource(clientRoot, status)) << status.toStdString();
  tickAll(r);
  // The new record and the demonstration's unreplicated one.
  ASSERT_EQ(r.Conflicts().Count(), 2);
  // Both entries are insertions: the copy of record 23 has the id -999, which the server doesn't
  // have, and the other was never replicated.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(r.Conflicts().ItemsGet(i)->ConflictType(), rctSrcInserted);
  }
  ASSERT_TRUE(r.Execute()) << r.Log().join('\n').toStdString();
  EXPECT_FALSE(r.Log().join('\n').contains("dokument")) << "no document step";
  EXPECT_TRUE(r.Log().contains(QString::fromUtf8("Kopierar serverns all betesmarkshistorik till klienten")));
  const std::vector<int> ids = idsOf(history(serverRoot) + "/BetMarHist.shp", "VinterGrp", "Ny grupp");
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_GE(ids[0], 1) << "the new record got a server id";
  // The same ids on both sides show that the client's file was replaced after the server had
  // numbered the record; otherwise the client would still hold -999.
  EXPECT_EQ(idsOf(history(clientRoot) + "/BetMarHist.shp", "VinterGrp", "Ny grupp"), ids) << "the client has the server's file";
  EXPECT_FALSE(QFileInfo(history(clientRoot) + "/RBPBck").exists());
}

TEST_F(FamilyReplica, TheWizardsAreTheFamilysWithoutTheSelectAllButtons) {
  // The windows are only constructed, never shown or run, so this covers the texts and the button
  // state set up at creation.
  TfrmSamradReplica s;
  EXPECT_EQ(s.windowTitle(), QString::fromUtf8("Replikering av mina samråd"));
  EXPECT_TRUE(s.memoIntro->toPlainText().contains(QString::fromUtf8("5. Starta funkionen för att replikera mina samråd.")));
  EXPECT_TRUE(s.btnConflictsSelectAll->isHidden());
  TfrmBetMarHistReplica b;
  EXPECT_EQ(b.windowTitle(), QString::fromUtf8("Replikering av min betesmarkshistorik"));
  EXPECT_TRUE(b.memoIntro->toPlainText().contains(QString::fromUtf8("5. Starta funkionen för att replikera min betesmarkshistorik.")));
}
