// The replication wizard against the loopback server: the login through the window, the plan sent
// up, the complete check-out that saves the plan aside, and the server's plan brought back.
#include "arcgis/widgets/FArcGISLogin.h"
#include "arcgis/widgets/FArcGISRBPReplica.h"
#include "arcgis/zkArcGISRBPReplica.h"
#include "arcgis/zkArcGISReplicaConflicts.h"
#include "../ArcGISDemoSupport.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using mirvalo::test::Demo;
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
  c.BuildLayers();
  int n = 0;
  for (TGIS_LayerVector *lay : c.LayersClient())
    for (TGIS_Shape *shp : lay->Loop()) n += shp->GetFieldAsString(QStringLiteral("GUID")).isEmpty() ? 0 : 1;
  return {n, c.Build()};
}

struct Wizard {
  Demo s;
  ScopedRestore<std::function<int(TfrmArcGISLogin &)>> runner{TfrmArcGISLogin::ModalRunner()};
  int windows = 0;
  QString parentRtf;
  Wizard() {
    zkArcGISLoginInstall(s.d);
    s.d.ReSet();
    // The user fills in the login window and presses "Logga in".
    TfrmArcGISLogin::ModalRunner() = [this](TfrmArcGISLogin &frm) {
      ++windows;
      frm.cmbServer->setEditText(s.mock.server());
      frm.cmbServiceDirectory->setEditText(s.mock.serviceDir());
      frm.edtUser->setText(QStringLiteral("ren"));
      frm.edtPW->setText(QStringLiteral("pw"));
      frm.btnLoginClick();
      return frm.result();
    };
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
    objects = frm.lvConflicts->topLevelItemCount();
    ASSERT_GT(objects, 60);
    EXPECT_EQ(ticked(frm.lvConflicts), 0);
    frm.btnConflictsSelect4CheckOut->click();
    EXPECT_EQ(ticked(frm.lvConflicts), 0);  // nothing is on the server yet
    frm.btnConflictsSelect4CheckIn->click();
    EXPECT_EQ(ticked(frm.lvConflicts), objects);
    frm.btnClick(frm.btnNext);
    EXPECT_EQ(frm.memoConfirm->toPlainText().split(u'\n').value(1), QStringLiteral(" - %1 förändringar").arg(objects));
    frm.btnClick(frm.btnReplica);
    EXPECT_EQ(frm.CurrentPage(), frm.tsResult);
    EXPECT_FALSE(frm.memoResult->toPlainText().isEmpty());
    EXPECT_TRUE(frm.btnCancel->isEnabled());
  }
  EXPECT_EQ(serverObjects(s.mock), objects);

  TfrmArcGISRBPReplica frm;
  frm.OnFacilitiesPrepare = [] {};
  const QString plan = s.plan.Home();
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, QStringLiteral("Vill du fortsätta?"));
    ASSERT_TRUE(frm.btnCheckOutCompleteClick());
  }
  // The plan and the season description beside it were saved aside before they went.
  EXPECT_FALSE(QFileInfo::exists(w.parentRtf));
  const QStringList saved =
      QDir(QFileInfo(plan).absolutePath()).entryList({QFileInfo(plan).fileName() + QStringLiteral(".*")}, QDir::Dirs);
  ASSERT_EQ(saved.size(), 1);
  const QString backup = QFileInfo(plan).absolutePath() + u'/' + saved.first();
  EXPECT_TRUE(QFileInfo::exists(backup + QStringLiteral("/Årstider Demo.rtf")));
  // The facilities live in their own database, which the complete check-out leaves as it is.
  int facilities = 0;
  for (int id : {7, 8, 9, 10}) facilities += int(s.mock.features(id).size());
  EXPECT_EQ(localState(s).first, facilities);

  frm.btnClick(frm.btnNext);
  ASSERT_EQ(frm.CurrentPage(), frm.tsConflicts);
  EXPECT_EQ(frm.lvConflicts->topLevelItemCount(), objects - facilities);
  frm.btnConflictsSelect4CheckOut->click();
  EXPECT_EQ(ticked(frm.lvConflicts), objects - facilities);
  frm.btnClick(frm.btnNext);
  frm.btnClick(frm.btnReplica);
  const auto [local, left] = localState(s);
  EXPECT_EQ(local, objects) << frm.memoResult->toPlainText().toStdString();
  EXPECT_EQ(left, 0);
}

TEST(ArcGISReplicaWindow, AFailedBackupLeavesThePlanAndTheCompleteCheckOutGoesAfterNext) {
  Wizard w;
  Demo &s = w.s;
  const QString root = QFileInfo(s.plan.Home()).absolutePath();
  const auto before = tree(root);
  TfrmArcGISRBPReplica frm;
  frm.OnFacilitiesPrepare = [] {};
  int backups = 0;
  frm.OnBackUp = [&backups](QStringList &log) {
    ++backups;
    log << QStringLiteral("Kunde inte skriva säkerhetskopian");
    return false;
  };
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrNo, QStringLiteral("Vill du fortsätta?"));
    questions->ExpectMessage(mrYes, QStringLiteral("Vill du fortsätta?"));
    questions->ExpectMessage(mrOk, QStringLiteral("Kunde inte skriva säkerhetskopian"));
    EXPECT_FALSE(frm.btnCheckOutCompleteClick());
    EXPECT_EQ(backups, 0);
    EXPECT_FALSE(frm.btnCheckOutCompleteClick());
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(questions->PendingCount(), 0);
  }
  EXPECT_EQ(tree(root), before);
  EXPECT_TRUE(frm.btnCheckOutComplete->isEnabled());

  // Next logs in and lists; the complete check-out stays off, also back on the first page.
  frm.btnClick(frm.btnNext);
  ASSERT_EQ(frm.CurrentPage(), frm.tsConflicts);
  EXPECT_FALSE(frm.btnCheckOutComplete->isEnabled());
  frm.lvConflicts->topLevelItem(0)->setCheckState(0, Qt::Checked);
  frm.btnClick(frm.btnNext);
  EXPECT_EQ(frm.memoConfirm->toPlainText().split(u'\n').value(1), QStringLiteral(" - 1 förändring "));
  frm.btnClick(frm.btnPrev);
  EXPECT_EQ(ticked(frm.lvConflicts), 1);
  frm.btnClick(frm.btnStart);
  EXPECT_EQ(frm.CurrentPage(), frm.tsIntro);
  EXPECT_FALSE(frm.btnCheckOutComplete->isEnabled());
  EXPECT_EQ(w.windows, 1);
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
