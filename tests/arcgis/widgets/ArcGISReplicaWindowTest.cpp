// The replication wizard against the loopback server: the login through the window, the plan sent
// up, the complete check-out that saves the plan aside, and the server's plan brought back.
#include "arcgis/widgets/FArcGISLogin.h"
#include "arcgis/widgets/FArcGISRBPReplica.h"
#include "arcgis/zkArcGISRBPReplica.h"
#include "arcgis/zkArcGISReplicaConflicts.h"
#include "../ArcGISDemoSupport.h"
#include "core/zkSplash.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "plan/zkRBPDefsPlan.h"
#include "platform/Registry.h"
#include "platform/widgets/ModalRun.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using mirvalo::test::Demo;
using mirvalo::test::HttpFixture;
using mirvalo::test::MockFeatureService;
using mirvalo::test::ScopedRestore;
using mirvalo::test::ScopedScriptedQuestions;

namespace {

const int kPlanLayers[] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10};

int serverObjects(mirvalo::test::MockFeatureService &mock) {
  int n = 0;
  for (int id : kPlanLayers) n += int(mock.features(id).size());
  return n;
}

// Every file under a folder with its content's digest.
std::map<QString, QByteArray> tree(const QString &dir) {
  std::map<QString, QByteArray> out;
  QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    f.open(QIODevice::ReadOnly);
    out[QDir(dir).relativeFilePath(f.fileName())] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
  }
  return out;
}

int ticked(QTreeWidget *lv) {
  int n = 0;
  for (int i = 0; i < lv->topLevelItemCount(); ++i) n += lv->topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0;
  return n;
}

// The local objects that have a GUID, and the differences left, read from the plan's files.
std::pair<int, int> localState(Demo &s) {
  TzkArcGISReplicaConflicts c(s.d, s.plan.Home());
  c.BuildLayers(zkSplashNone());
  int n = 0;
  for (TGIS_LayerVector *lay : c.LayersClient())
    for (TGIS_Shape *shp : lay->Loop()) n += shp->GetFieldAsString(QStringLiteral("GUID")).isEmpty() ? 0 : 1;
  return {n, c.Build(zkSplashNone())};
}

struct Wizard {
  Demo s;
  TzkModalScript<TfrmArcGISLogin> runner;
  int windows = 0;
  bool refuse = false;  // the user closes the login window
  QString parentRtf;
  Wizard() {
    zkArcGISLoginInstall(s.d);
    s.d.ReSet();
    // The user fills in the login window and presses "Logga in".
    runner.Set([this](TfrmArcGISLogin &frm) {
      ++windows;
      if (refuse) return int(QDialog::Rejected);
      frm.cmbServer->setEditText(s.mock.server());
      frm.cmbServiceDirectory->setEditText(s.mock.serviceDir());
      frm.edtUser->setText(QStringLiteral("ren"));
      frm.edtPW->setText(QStringLiteral("pw"));
      frm.btnLoginClick();
      return frm.result();
    });
    parentRtf = QFileInfo(s.plan.Home()).absolutePath() + QStringLiteral("/Årstider Demo.rtf");
    QFile f(parentRtf);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\\rtf1 Vinterbete}");
  }
};

} // namespace

TEST(ArcGISReplicaWindow, AfterTheCompleteCheckOutThePlanFilesHoldTheServersObjects) {
  Wizard w;
  Demo &s = w.s;
  int objects = 0;
  {
    TfrmArcGISRBPReplica frm;
    int prepared = 0;
    frm.OnFacilitiesPrepare = [&prepared] { ++prepared; };
    ASSERT_TRUE(frm.IsOk2Run(nullptr));
    EXPECT_EQ(prepared, 1);
    frm.btnClick(frm.btnNext);
    EXPECT_EQ(w.windows, 1);
    ASSERT_EQ(frm.CurrentPage(), frm.tsConflicts);
    EXPECT_EQ(frm.panStep->text(), QStringLiteral("    Sida 2/3: Välj vad som ska föras över från/till servern"));
    objects = frm.lvConflicts->topLevelItemCount();
    ASSERT_GT(objects, 60);
    EXPECT_EQ(ticked(frm.lvConflicts), 0);
    frm.btnConflictsSelect4CheckOut->click();
    EXPECT_EQ(ticked(frm.lvConflicts), 0);  // nothing is on the server yet
    frm.btnConflictsSelect4CheckIn->click();
    EXPECT_EQ(ticked(frm.lvConflicts), objects);
    frm.btnClick(frm.btnNext);
    EXPECT_EQ(frm.memoConfirm->toPlainText().split(u'\n').value(1), QStringLiteral(" - %1 förändringar").arg(objects));
    frm.btnClick(frm.btnOk);
    EXPECT_EQ(frm.CurrentPage(), frm.tsResult);
    EXPECT_FALSE(frm.memoResult->toPlainText().isEmpty());
    EXPECT_TRUE(frm.btnCancel->isEnabled());
    // The result page only closes.
    EXPECT_EQ(frm.btnCancel->text(), QStringLiteral("&Stäng"));
    EXPECT_TRUE(frm.btnCancel->isDefault());
    EXPECT_FALSE(frm.btnStart->isEnabled() || frm.btnPrev->isEnabled() || frm.btnNext->isEnabled() || frm.btnOk->isEnabled());
    EXPECT_EQ(frm.panStep->text(), QStringLiteral("    Resultat av funktionen"));
  }
  EXPECT_EQ(serverObjects(s.mock), objects);

  TfrmArcGISRBPReplica frm;
  frm.OnFacilitiesPrepare = [] {};
  const QString plan = s.plan.Home();
  const auto planBefore = tree(plan);
  const QStringList rtfs = QDir(QFileInfo(plan).absolutePath()).entryList({QStringLiteral("Årstid*.rtf")}, QDir::Files);
  ASSERT_EQ(rtfs.size(), 2);
  const auto photosBefore = mirvalo::test::photos(TzkRBPDefsPlan::InvPktDirOfRoot(plan));
  ASSERT_FALSE(photosBefore.empty());
  // A grazing tract whose description on the server is longer than the plan's fields hold.
  const auto tracts = s.mock.features(0);
  ASSERT_FALSE(tracts.empty());
  s.mock.setAttributes(0, tracts.begin()->first, QJsonObject{{"Beskrivning", QString(600, u'å')}});
  const QString longName = tracts.begin()->second.value("attributes").toObject().value("Namn").toString();
  QString said;
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("Vill du fortsätta?"));
    questions->ExpectMessage(mrOk, QStringLiteral("Planen har ersatts; den tidigare sparades som "));
    ASSERT_TRUE(frm.btnCheckOutCompleteClick());
    said = questions->Asked().back().Text;
  }
  // The box is all the user sees of the run: the cut description is named there.
  ASSERT_TRUE(said.endsWith(QStringLiteral("\nBeskrivningen för %1 var för lång och har kortats").arg(longName))) << said.toStdString();
  said.chop(said.size() - said.lastIndexOf(u'\n'));
  // The plan that went is kept whole under the name the message gives, with the season
  // descriptions that were beside it.
  const QStringList saved =
      QDir(QFileInfo(plan).absolutePath()).entryList({QFileInfo(plan).fileName() + QStringLiteral(".*")}, QDir::Dirs);
  ASSERT_EQ(saved.size(), 1);
  const QString backup = QFileInfo(plan).absolutePath() + u'/' + saved.first();
  // What the list would have offered for check-out is named and shown once it is here.
  int planObjects = 0;
  for (int id : {0, 1, 3, 4, 5, 6}) planObjects += int(s.mock.features(id).size());
  ASSERT_GT(planObjects, 0);
  EXPECT_EQ(said, QStringLiteral("Planen har ersatts; den tidigare sparades som %1.\nPlanen är nu serverns version: %2 "
                                 "objekt hämtades ut. De visas i listan på nästa sida och behöver inte checkas ut igen.")
                      .arg(backup)
                      .arg(planObjects));
  EXPECT_TRUE(QDir(QFileInfo(plan).absolutePath()).entryList({QStringLiteral("Årstid*.rtf")}, QDir::Files).isEmpty());
  auto kept = tree(backup);
  for (const QString &rtf : rtfs) EXPECT_EQ(kept.erase(rtf), 1u) << rtf.toStdString();
  EXPECT_EQ(kept, planBefore);
  // The plan files hold the server's objects and photographs at once; the facilities live in their
  // own database, which the complete check-out leaves as it is. Nothing differs any more.
  EXPECT_EQ(localState(s), std::make_pair(objects, 0));
  EXPECT_EQ(mirvalo::test::photos(TzkRBPDefsPlan::InvPktDirOfRoot(plan)), photosBefore);
  frm.btnClick(frm.btnNext);
  ASSERT_EQ(frm.CurrentPage(), frm.tsConflicts);
  ASSERT_EQ(frm.lvConflicts->topLevelItemCount(), planObjects);
  QStringList layers;
  for (int i = 0; i < planObjects; ++i) {
    const QTreeWidgetItem *item = frm.lvConflicts->topLevelItem(i);
    EXPECT_EQ(item->text(0), QStringLiteral("Hämtad från server"));
    EXPECT_FALSE(item->text(2).isEmpty());
    EXPECT_FALSE(item->flags() & Qt::ItemIsUserCheckable);
    layers << item->text(2);
  }
  layers.removeDuplicates();
  EXPECT_GT(layers.size(), 3);
  EXPECT_TRUE(frm.memoComment->toPlainText().startsWith(QStringLiteral("Planen på denna dator är serverns version")));
  // Nothing of it can be ticked for a second check-out.
  frm.btnConflictsSelectAll->click();
  frm.btnConflictsSelect4CheckOut->click();
  EXPECT_EQ(ticked(frm.lvConflicts), 0);
  frm.btnClick(frm.btnNext);
  EXPECT_EQ(frm.memoConfirm->toPlainText().split(u'\n').value(1), QStringLiteral(" - inga förändringar att replikera"));
}

TEST(ArcGISReplicaWindow, ACompleteCheckOutThatCannotFetchEverythingLeavesThePlanAndGoesAfterNext) {
  Wizard w;
  Demo &s = w.s;
  ASSERT_TRUE(s.d.Login());
  mirvalo::test::upAll(s.d, s.plan.Home());
  // One object newer on the server, so that the list has one entry; a point with photographs.
  const qint64 trakt = s.mock.features(0).begin()->first;
  s.mock.setAttributes(0, trakt, {{"AndradDen", mirvalo::test::later(s.mock, 0, trakt)}});
  qint64 pkt = -1;
  for (const auto &[id, f] : s.mock.features(1))
    if (pkt < 0 && !s.mock.attachments(1, id).empty()) pkt = id;
  ASSERT_GT(pkt, 0);
  const QString root = QFileInfo(s.plan.Home()).absolutePath();
  const auto before = tree(root);
  TfrmArcGISRBPReplica frm;
  frm.OnFacilitiesPrepare = [] {};
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrNo, QStringLiteral("Vill du fortsätta?"));
    EXPECT_FALSE(frm.btnCheckOutCompleteClick());
  }
  const QString snapshot = s.mock.servicePath() + QStringLiteral("/0/query");
  // The server fails halfway: the first objects come, every one after them meets HTTP 503.
  std::atomic<int> objectQueries{0};
  const QString log = zkDefs->TempDir() + QStringLiteral("/ArcGIS-utcheckning.txt");
  QString lastSaid;
  const struct {
    const char *what;
    std::function<void()> arrange;
    const char *said;
    QString error;  // the server's error the one message names; none for a run that asked nothing
  } rows[] = {
      {"no login", [&] { s.d.ReSet(); w.refuse = true; }, "Serverns version kan inte hämtas utan inloggning", {}},
      {"a layer that cannot be read",
       [&] {
         w.refuse = false;
         s.mock.failWhen([snapshot](const HttpFixture::Request &q) { return q.Url.path() == snapshot; },
                         MockFeatureService::error(498, "Ogiltig token"));
       },
       "Serverns version kunde inte hämtas i sin helhet.", QStringLiteral("Servern svarade med ett fel: Kod: 498")},
      {"a photograph that does not arrive",
       [&] {
         s.mock.failWhenClear();
         s.mock.failDownload(s.mock.attachments(1, pkt)[0].Id);
       },
       "Serverns version kunde inte hämtas i sin helhet.",
       QStringLiteral("Servern svarade med ett fel: Nedladdning av %1: Servern 127.0.0.1 svarade med HTTP 500.")
           .arg(s.mock.attachments(1, pkt)[0].Name)},
      {"a route layer that cannot be read, and then a photograph",
       [&] {
         QFile::remove(log);
         // The facilities may fail while the plan comes: what they met is in the saved log too.
         s.mock.failWhen([route = s.mock.servicePath() + QStringLiteral("/7/query")](
                             const HttpFixture::Request &q) { return q.Url.path() == route; },
                         MockFeatureService::error(498, "Ogiltig token"));
       },
       "Serverns version kunde inte hämtas i sin helhet.",
       QStringLiteral("Servern svarade med fel 2 gånger, första gången: Kod: 498")},
      {"the server failing halfway",
       [&] {
         EXPECT_GT(mirvalo::test::readAll(log).count("Kod: 498"), 0) << mirvalo::test::readAll(log).toStdString();
         EXPECT_GT(mirvalo::test::readAll(log).count("Flyttleder"), 0);
         s.mock.failWhenClear();
         s.mock.failDownloadsClear();
         QFile::remove(log);
         s.mock.failWhen(
             [&objectQueries](const HttpFixture::Request &q) {
               return q.FormValue(QStringLiteral("where")).startsWith(QStringLiteral("OBJECTID")) && ++objectQueries > 6;
             },
             HttpFixture::Response{503, "text/html", "<html>Service Unavailable</html>"});
       },
       "Serverns version kunde inte hämtas i sin helhet.", QStringLiteral("Servern svarade med fel ")},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.what);
    row.arrange();
    ScopedScriptedQuestions questions;
    // One message for the whole attempt, however many objects failed.
    questions->ExpectMessage(mrYes, QStringLiteral("Vill du fortsätta?"));
    questions->ExpectMessage(mrOk, QString::fromUtf8(row.said));
    EXPECT_FALSE(frm.btnCheckOutCompleteClick());
    EXPECT_EQ(questions->PendingCount(), 0);
    ASSERT_EQ(questions->Asked().size(), 2u);
    const QString said = questions->Asked().back().Text;
    lastSaid = said;
    EXPECT_TRUE(said.contains(QStringLiteral("Planen på denna dator är oförändrad."))) << said.toStdString();
    EXPECT_EQ(row.error.isEmpty(), !said.contains(QStringLiteral("Servern svarade med"))) << said.toStdString();
    if (!row.error.isEmpty()) {
      EXPECT_TRUE(said.contains(row.error)) << said.toStdString();
      // The reason, never the notice of a retry.
      EXPECT_FALSE(said.contains(QStringLiteral("Provar att logga in igen"))) << said.toStdString();
    }
    EXPECT_EQ(tree(root), before);
  }
  // The log names each object the server failed for, in the file the message names.
  EXPECT_GT(objectQueries, 8);
  EXPECT_TRUE(lastSaid.contains(QStringLiteral("Loggen finns i %1.").arg(QDir::toNativeSeparators(log)))) << lastSaid.toStdString();
  const QStringList lines = QString::fromUtf8(mirvalo::test::readAll(log)).split(u'\n');
  EXPECT_GT(lines.filter(QStringLiteral("HTTP 503")).size(), 2) << lines.join(u'\n').toStdString();
  EXPECT_GT(lines.filter(QStringLiteral("  - antal bearbetade: ")).size(), 0);
  s.mock.failWhenClear();
  EXPECT_TRUE(frm.btnCheckOutComplete->isEnabled());

  // Next lists; the complete check-out stays off, also back on the first page.
  const int windows = w.windows;
  frm.btnClick(frm.btnNext);
  ASSERT_EQ(frm.CurrentPage(), frm.tsConflicts);
  EXPECT_FALSE(frm.btnCheckOutComplete->isEnabled());
  ASSERT_EQ(frm.lvConflicts->topLevelItemCount(), 1);
  frm.lvConflicts->topLevelItem(0)->setCheckState(0, Qt::Checked);
  frm.btnClick(frm.btnNext);
  EXPECT_EQ(frm.memoConfirm->toPlainText().split(u'\n').value(1), QStringLiteral(" - 1 förändring "));
  frm.btnClick(frm.btnPrev);
  EXPECT_EQ(ticked(frm.lvConflicts), 1);
  frm.btnClick(frm.btnStart);
  EXPECT_EQ(frm.CurrentPage(), frm.tsIntro);
  EXPECT_FALSE(frm.btnCheckOutComplete->isEnabled());
  EXPECT_EQ(w.windows, windows);
}

TEST(ArcGISReplicaWindow, ARunWhoseServerFailsHalfwayTellsItOnceAndLogsEachObject) {
  // Check-out: every grazing tract newer on the server, and every object's query after the second
  // fails. Check-in: the whole plan new on this computer, and every add after the second fails; the
  // text a failed add sent goes beside its object into the log, not into a box of its own.
  for (const bool checkIn : {false, true}) {
    SCOPED_TRACE(checkIn ? "check-in" : "check-out");
    Wizard w;
    Demo &s = w.s;
    ASSERT_TRUE(s.d.Login());
    if (!checkIn) {
      mirvalo::test::upAll(s.d, s.plan.Home());
      for (const auto &[id, f] : s.mock.features(0))
        s.mock.setAttributes(0, id, {{"AndradDen", mirvalo::test::later(s.mock, 0, id)}});
    }
    TfrmArcGISRBPReplica frm;
    frm.OnFacilitiesPrepare = [] {};
    frm.btnClick(frm.btnNext);
    const int changed = frm.lvConflicts->topLevelItemCount();
    ASSERT_GT(changed, 4);
    (checkIn ? frm.btnConflictsSelect4CheckIn : frm.btnConflictsSelect4CheckOut)->click();
    ASSERT_EQ(ticked(frm.lvConflicts), changed);
    frm.btnClick(frm.btnNext);
    std::atomic<int> calls{0};
    s.mock.failWhen(
        [&calls, checkIn](const HttpFixture::Request &q) {
          const bool counted = checkIn ? q.Url.path().endsWith(QStringLiteral("/addFeatures"))
                                       : q.FormValue(QStringLiteral("where")).startsWith(QStringLiteral("OBJECTID"));
          return counted && ++calls > 2;
        },
        HttpFixture::Response{503, "text/html", "<html>Service Unavailable</html>"});
    QString said;
    {
      ScopedScriptedQuestions questions;
      questions->ExpectMessage(mrOk, QStringLiteral("Servern svarade med fel "));
      frm.btnClick(frm.btnOk);
      EXPECT_EQ(questions->PendingCount(), 0);
      ASSERT_EQ(questions->Asked().size(), 1u);
      said = questions->Asked().back().Text;
    }
    s.mock.failWhenClear();
    ASSERT_EQ(frm.CurrentPage(), frm.tsResult);
    const QStringList result = frm.memoResult->toPlainText().split(u'\n');
    // One failure per object: each named in the log with the server's error, and counted once.
    const QStringList failed = result.filter(QStringLiteral("): Servern 127.0.0.1 svarade med HTTP 503"));
    EXPECT_EQ(failed.size(), checkIn ? changed - 2 : changed - 1) << result.join(u'\n').toStdString();
    // An object without a name (an action) is named by its GUID.
    for (const QString &line : failed) EXPECT_FALSE(line.startsWith(QStringLiteral(" ("))) << line.toStdString();
    if (checkIn) {
      const QStringList actions = failed.filter(QStringLiteral(" (Åtgärd): "));
      EXPECT_FALSE(actions.isEmpty());
      for (const QString &line : actions) EXPECT_TRUE(line.startsWith(u'{')) << line.toStdString();
    }
    EXPECT_TRUE(said.startsWith(QStringLiteral("Servern svarade med fel %1 gånger, första gången: ").arg(failed.size())))
        << said.toStdString();
    EXPECT_TRUE(result.contains(QStringLiteral("  - antal ok: %1").arg(checkIn ? 2 : 1))) << result.join(u'\n').toStdString();
    const QStringList sent = result.filter(QStringLiteral("[{"));
    EXPECT_EQ(sent.size(), checkIn ? failed.size() : 0);
    for (qsizetype i = 0; i < std::min(sent.size(), failed.size()); ++i)
      EXPECT_EQ(sent[i].left(sent[i].indexOf(QStringLiteral(": "))), failed[i].left(failed[i].indexOf(QStringLiteral(": "))));
  }
}

TEST(ArcGISReplicaWindow, TheSeasonDescriptionGoesUpAndComesBackThroughTheWizardsButtons) {
  mirvalo::test::SameByServer s;
  const qint64 oid = s.mock.putFeature(mirvalo::test::kSameByLayer,
                                       QJsonObject{{"SameBy_Id", mirvalo::test::currentId()}, {"ExtId", TzkDemoData::ExtId()}},
                                       mirvalo::test::square());
  const QByteArray content = mirvalo::test::readAll(s.localRtf);
  TfrmArcGISRBPReplica frm;
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("Årstidsbeskrivning incheckad från denna dator."));
    frm.btnArsTidBeskrCheckIn->click();
  }
  ASSERT_EQ(s.mock.attachments(mirvalo::test::kSameByLayer, oid).size(), 1u);
  ASSERT_TRUE(QFile::remove(s.localRtf));
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("Årstidsbeskrivning utcheckad från server."));
    frm.btnArsTidBeskrCheckOut->click();
  }
  EXPECT_EQ(mirvalo::test::readAll(s.plan.Home() + u'/' + mirvalo::test::defaultName()), content);
}

TEST(ArcGISReplicaWindow, TheListsWidthAndTheCommentsHeightAreKept) {
  mirvalo::test::TempDir data;
  mirvalo::test::PlanDefs plan(data.path());
  mirvalo::test::Client client;
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TfrmArcGISRBPReplica::KeyForm(), true));
    reg.WriteInteger(QStringLiteral("panConfilctsRight.Width"), 560);
    reg.WriteInteger(QStringLiteral("panConflictBottom.Height"), 220);
  }
  int width = 0, height = 0;
  // A window whose list was never shown keeps the values as they were.
  { TfrmArcGISRBPReplica unseen; }
  {
    TfrmArcGISRBPReplica frm;
    frm.show();
    frm.pcMain->setCurrentWidget(frm.tsConflicts);
    // Within the splitter handle's pixels.
    EXPECT_NEAR(frm.splConflictsRight->sizes().value(0), 560, 8);
    EXPECT_NEAR(frm.splConflicts->sizes().value(1), 220, 8);
    // The user drags both splitters.
    const auto drag = [](QSplitter *spl, int iFirst) {
      const QList<int> sizes = spl->sizes();
      spl->setSizes({iFirst, sizes.value(0) + sizes.value(1) - iFirst});
    };
    drag(frm.splConflictsRight, 480);
    drag(frm.splConflicts, frm.splConflicts->sizes().value(0) + 40);
    width = frm.splConflictsRight->sizes().value(0);
    height = frm.splConflicts->sizes().value(1);
    EXPECT_NEAR(width, 480, 8);
    EXPECT_NEAR(height, 180, 8);
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(TfrmArcGISRBPReplica::KeyForm()));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("panConfilctsRight.Width")), width);
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("panConflictBottom.Height")), height);
}
