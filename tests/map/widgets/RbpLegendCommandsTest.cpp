// The plan table of contents' commands that open documents: the season description of the
// selected samebyar or of my sameby (found beside the plan, in its parent, or created empty) and
// the manuals brought over from the file fetcher.
#include "collars/widgets/FGPSCollar.h"
#include "collars/widgets/FSelOneItem.h"
#include "collars/widgets/zkGPSCollars.h"
#include "core/zkMessages.h"
#include "fetcher/zkFTPFolders.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "map/widgets/rbpLegend.h"
#include "platform/DesktopOpen.h"
#include "RbpLegendFixture.h"
#include "tools/demodata/zkDemoData.h"

#include <QDateTime>
#include <QDir>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

// Runs the plan legend's commands with the desktop replaced by a recorder: SetUp() swaps the
// process-wide open function, so a path meant for the desktop lands in opened_ and no program
// starts. A test lays out folders under data_, builds the legend with start(), queues the expected
// dialogs and their answers in ScopedScriptedQuestions, and runs the command. It then compares the
// opened paths, the questions asked and the files on disk. A program folder has to be set with
// appPathSet() before start(), and answers have to be queued before the command that asks.
class RbpLegendCommandsTest : public RbpLegendFixture {
protected:
  void SetUp() override {
    // The lambda holds the fixture's address, so it must not stay installed after the test;
    // keepOpen_ sees to that.
    DesktopOpenFunction() = [this](const QString &sPath) {
      opened_ << sPath;
      return true;
    };
  }
  QString planDir() const { return data_.file(QStringLiteral("rennaring/proj_rbrplan/betesl_indeln")); }
  // Where the program is installed, read at start().
  static void appPathSet(const QString &sPath) {
    TRegistry reg;
    // ASSERT_TRUE leaves only this helper when it fails; the calling test runs on.
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true));
    reg.WriteString(QStringLiteral("AppPath"), sPath);
  }

  // A sameby group as "Mina byar" holds one: the border line layer and the inventory points of
  // the plan folder sDir.
  QTreeWidgetItem *sameByGroup(const QString &sText, const QString &sDir) {
    QTreeWidgetItem *group = new QTreeWidgetItem(root(), QStringList{sText});
    auto border = std::make_unique<TGIS_LayerVector>();
    border->Build(QString(), GisNoWorld(), TGIS_ShapeType::Arc);
    border->SetName(QStringLiteral("$SameBy=901"));
    border->AddField(QStringLiteral("Sameby_Id"), TGIS_FieldType::Number, 10);
    legend_->AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(border)), group);
    // This path is the group's only tie to sDir: the command has to work back from
    // Punkter/Punkter.shp to the plan folder above it.
    const QString pkt = sDir + QStringLiteral("/Punkter/Punkter.shp");
    QDir().mkpath(QFileInfo(pkt).path());
    {
      // The block ends this layer's life before another layer object opens the same file below.
      TGIS_LayerSHP lay;
      lay.Build(pkt, GisNoWorld(), TGIS_ShapeType::Point);
      for (const char *f : {"Namn", "Yta", "BetesTyp"}) lay.AddField(QString::fromLatin1(f), TGIS_FieldType::String, 20);
      lay.SaveAll();
    }
    auto points = std::make_unique<TGIS_LayerSHP>();
    points->SetPath(pkt);
    points->Open();
    legend_->AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(points)), group);
    return group;
  }

  // Initialised while the fixture is constructed, before SetUp() runs, so it keeps the function
  // that was in force earlier. It also undoes the failing opener that one test installs.
  ScopedRestore<TDesktopOpenFunction> keepOpen_{DesktopOpenFunction()};
  QStringList opened_;
};

TEST_F(RbpLegendCommandsTest, EachSelectedSameByOpensItsOwnDocument) {
  start();
  const QString a = data_.file(QStringLiteral("ByarData/AA/betesl_indeln"));
  const QString b = data_.file(QStringLiteral("ByarData/BB/betesl_indeln"));
  // The two documents share only the beginning "Årstid" in their names, so the lookup cannot rest
  // on one fixed file name.
  const QString docA = data_.write(QStringLiteral("ByarData/AA/betesl_indeln/Årstider A.rtf"), "{\\rtf1 }");
  // The second plan has its document one folder up.
  const QString docB = data_.write(QStringLiteral("ByarData/BB/Årstidsbeskrivning.rtf"), "{\\rtf1 }");
  QTreeWidgetItem *groupA = sameByGroup(QStringLiteral("A (AA)"), a);
  QTreeWidgetItem *groupB = sameByGroup(QStringLiteral("B (BB)"), b);
  // A group without a border layer is passed over even with inventory points.
  QTreeWidgetItem *plain = new QTreeWidgetItem(root(), QStringList{QStringLiteral("Grupp")});
  // The plain group is selected between the other two and must neither open anything nor stop the
  // round before B.
  groupA->setSelected(true);
  plain->setSelected(true);
  groupB->setSelected(true);
  legend_->ArstidsBeskrivning();
  EXPECT_EQ(opened_, (QStringList{docA, docB}));
}

TEST_F(RbpLegendCommandsTest, MySameBysDocumentInTheParentFolderOpens) {
  start();
  // The plan folder exists but is empty, so the search has to go on to its parent. No group is
  // selected, which makes my sameby's plan the one used.
  QDir().mkpath(planDir());
  const QString doc = data_.write(QStringLiteral("rennaring/proj_rbrplan/Årstider.rtf"), "{\\rtf1 }");
  legend_->ArstidsBeskrivning();
  EXPECT_EQ(opened_, QStringList{doc});
}

TEST_F(RbpLegendCommandsTest, WithoutADocumentAnEmptyOneIsCreatedOnYes) {
  start(3006, QStringLiteral("X1"));
  QDir().mkpath(planDir());
  // The new document is expected in the plan folder itself, not in the parent that is also
  // searched.
  const QString N = planDir() + QStringLiteral("/Årstider Harjedalen reservbetesomrade.rtf");
  {
    ScopedScriptedQuestions questions;
    // The expected text is a part of the message, here the path; the second round matches the same
    // question by its sentence. Answering no must leave neither a file nor an opened document.
    questions->ExpectMessage(mrNo, QDir::toNativeSeparators(N));
    legend_->ArstidsBeskrivning();
    EXPECT_EQ(questions->PendingCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(N));
    EXPECT_TRUE(opened_.isEmpty());
  }
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrYes, QStringLiteral("Hittar ingen årstidsbeskrivning."));
  legend_->ArstidsBeskrivning();
  EXPECT_EQ(opened_, QStringList{N});
  QFile f(N);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  const QList<QByteArray> lines = bytes.split('\n');
  // One line with its line end splits into two pieces: "abc\r\n" gives "abc\r" and an empty rest.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].isEmpty());
  // Dropping a carriage return makes the size below hold for both kinds of line end.
  const QByteArray line = lines[0].endsWith('\r') ? lines[0].chopped(1) : lines[0];
  EXPECT_EQ(line.size(), 2322);
  EXPECT_TRUE(line.startsWith("{\\rtf1"));
  EXPECT_TRUE(line.endsWith("\\par}"));
  for (const char *part : {"Times New Roman;", "Arial;", "SimSun;", "Courier New;", "NSimSun;", "Tahoma;",
                           "{\\colortbl;\\red0\\green0\\blue0;\\red128\\green128\\blue128;}", " Normal;}", " Title;}",
                           " Body Text;}", " List;}", " caption;}", " Index;}", " Preformatted Text;}", "\\lang1053",
                           "\\paperh16838\\paperw11906\\margl1134\\margr1134\\margt1134\\margb1134"})
    EXPECT_TRUE(line.contains(part)) << part;
  // Braces open and close groups in RTF, so an uneven count would mean a broken document.
  EXPECT_EQ(line.count('{'), line.count('}'));
}

TEST_F(RbpLegendCommandsTest, NoPlanFolderAnywhereIsTold) {
  // planDir() is not created here, unlike in the tests above. Without a folder to put a document
  // in, the user is only told and no new one is offered.
  start();
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, TrbpLegend::TxtNoSameBy());
  legend_->ArstidsBeskrivning();
  EXPECT_EQ(questions->PendingCount(), 0);
}

TEST_F(RbpLegendCommandsTest, ManualsMissingOrOlderHereAreReplacedAndANewerLocalOneStays) {
  start();
  const QString S = TzkFTPFolders::ManualsDir(defs_->TempDir());
  const QString T = data_.file(QStringLiteral("Manualer"));
  // Ten days back keeps all the times used here, at most t0 plus three days, in the past. A copy
  // stamped with the present moment would therefore be noticed.
  const QDateTime t0 = QDateTime::currentDateTime().addDays(-10);
  const auto put = [](const QString &path, const QByteArray &content, const QDateTime &time) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Flushed before the time is set, as a buffered write reaching the file later would change its
    // modification time again.
    f.flush();
    ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
  };
  // Three cases: Plan is two days newer in the fetched folder and replaces the local one, Egen is
  // three days newer locally and stays, and GPS is missing locally and must arrive with its
  // subfolder.
  put(S + "/Plan.pdf", "fetched", t0.addDays(2));
  put(T + "/Plan.pdf", "local", t0);
  put(S + "/Egen.pdf", "fetched", t0);
  put(T + "/Egen.pdf", "edited here", t0.addDays(3));
  put(S + "/Appar/GPS.pdf", "fetched", t0);

  ScopedScriptedQuestions questions;
  questions->ExpectOpenFile({T + "/Plan.pdf"}, QStringLiteral("Välj en manual att öppna"));
  legend_->Manualer();
  // A single question means that the copying itself went without any message.
  ASSERT_EQ(questions->Asked().size(), 1u);
  const TFileQuestion &q = questions->Asked()[0].File;
  EXPECT_EQ(q.Folder, T);
  EXPECT_TRUE(q.Filter.startsWith(QStringLiteral("Manualer (*.pdf;*.doc;*.docx;*.ppt;*.pptx;*.xls;*.xlsx;*.md)|")));
  EXPECT_EQ(opened_, QStringList{T + "/Plan.pdf"});

  const auto content = [](const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
  };
  EXPECT_EQ(content(T + "/Plan.pdf"), "fetched");
  // The copy keeps the source's time. Stamped with the time of copying, it would look newer than a
  // manual fetched later but dated before that moment.
  EXPECT_EQ(QFileInfo(T + "/Plan.pdf").lastModified(), t0.addDays(2));
  EXPECT_EQ(content(T + "/Egen.pdf"), "edited here");
  EXPECT_EQ(content(T + "/Appar/GPS.pdf"), "fetched");
}

// The user's guide, as the build places it in the program folder, is among the manuals offered.
TEST_F(RbpLegendCommandsTest, TheManualsOfferTheUsersGuideOfTheProgramFolder) {
  const QString program = QString::fromUtf8(MIRVALO_PROGRAM_DIR);
  const QString guide = program + QString::fromUtf8("/Manualer/Användarhandbok");
  // Checks the build's own output first, so that a guide never placed there is not mistaken for a
  // failure of the command.
  ASSERT_TRUE(QFileInfo(guide + QStringLiteral("/README.md")).isFile()) << guide.toStdString();
  appPathSet(program);
  start();
  const QString T = data_.file(QStringLiteral("Manualer"));
  const QString readme = T + QString::fromUtf8("/Användarhandbok/README.md");
  ScopedScriptedQuestions questions;
  // The answer lies in the data folder, so the guide must have been copied before the dialog is
  // shown.
  questions->ExpectOpenFile({readme}, QStringLiteral("Välj en manual att öppna"));
  legend_->Manualer();
  ASSERT_EQ(questions->Asked().size(), 1u);
  const TFileQuestion &q = questions->Asked()[0].File;
  EXPECT_EQ(q.Folder, T);
  EXPECT_TRUE(q.Filter.contains(QStringLiteral("*.md"))) << q.Filter.toStdString();
  EXPECT_EQ(opened_, QStringList{readme});
  QFile shipped(guide + QStringLiteral("/README.md")), copied(readme);
  ASSERT_TRUE(shipped.open(QIODevice::ReadOnly) && copied.open(QIODevice::ReadOnly));
  EXPECT_EQ(copied.readAll(), shipped.readAll());
  // The guide's subfolder has to come along too, not just the README that is opened.
  EXPECT_TRUE(QFileInfo(T + QString::fromUtf8("/Användarhandbok/bilder")).isDir());
}

// What the desktop could not open is named with the reason, for a manual and a season description.
TEST_F(RbpLegendCommandsTest, ADocumentTheDesktopCannotOpenIsNamedWithTheReason) {
  start();
  // Takes the recorder's place for this test, so opened_ stays empty and the messages are what is
  // checked.
  DesktopOpenFunction() = [](const QString &) { return TDesktopOpened(TDesktopOpenFault::NoApplication); };
  const auto failed = [](const QString &path) {
    return TxtDesktopOpenFailed().arg(QDir::toNativeSeparators(path),
                                      DesktopOpenFaultText(TDesktopOpened(TDesktopOpenFault::NoApplication)));
  };
  const QString manual = data_.write(QStringLiteral("Manualer/Plan.pdf"), "%PDF");
  QDir().mkpath(planDir());
  const QString doc = data_.write(QStringLiteral("rennaring/proj_rbrplan/Årstider.rtf"), "{\\rtf1 }");
  ScopedScriptedQuestions questions;
  questions->ExpectOpenFile({manual}, QStringLiteral("Välj en manual att öppna"));
  questions->ExpectMessage(mrOk, failed(manual));
  legend_->Manualer();
  questions->ExpectMessage(mrOk, failed(doc));
  legend_->ArstidsBeskrivning();
  EXPECT_EQ(questions->PendingCount(), 0);
  // Three in all: the choice of manual, its failure, and the failure of the season description.
  EXPECT_EQ(questions->Asked().size(), 3u);
}

// Without any manual the user is told where to get them; a manual that cannot be copied into the
// data folder is named, and the program folder's are offered where they lie.
TEST_F(RbpLegendCommandsTest, WithoutManualsTheUserIsToldAndAFailedCopyIsNamed) {
  // An empty program folder of the test's own, so that no manuals can be found there at first.
  mirvalo::test::TempDir program;
  appPathSet(program.path());
  start();
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, TrbpLegend::TxtNoManuals());
    legend_->Manualer();
    EXPECT_EQ(questions->PendingCount(), 0);
    EXPECT_EQ(questions->Asked().size(), 1u);
  }
  // Finding nothing must not leave an empty folder behind. The name also has to be free for the
  // file written next.
  EXPECT_FALSE(QFileInfo::exists(data_.file(QStringLiteral("Manualer"))));

  // A file where the data folder's manuals go: nothing can be copied there.
  data_.write(QStringLiteral("Manualer"), "not a folder");
  const QString shipped = program.file(QStringLiteral("Manualer"));
  const QString target = QDir::toNativeSeparators(data_.file(QStringLiteral("Manualer")));
  const QString readme = program.write(QString::fromUtf8("Manualer/Användarhandbok/README.md"), "# Handbok\n");
  struct Case {
    const char *extra;  // a second manual, or none
    QString message;
  };
  // The order matters, since files from one case remain for the next: first the README alone and
  // the message for one manual, then README and picture and the message with the count 2. The
  // picture counts although the dialog's filter does not list its type.
  const Case cases[] = {
      {nullptr, TrbpLegend::TxtManualNotCopied().arg(QDir::toNativeSeparators(readme), target)},
      {"Manualer/Användarhandbok/bilder/karta.png",
       TrbpLegend::TxtManualsNotCopied().arg(2).arg(target, QDir::toNativeSeparators(readme))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.extra ? c.extra : "one manual");
    if (c.extra) program.write(QString::fromUtf8(c.extra), "png");
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, c.message);
    questions->ExpectOpenFile({readme}, QStringLiteral("Välj en manual att öppna"));
    legend_->Manualer();
    EXPECT_EQ(questions->PendingCount(), 0);
    ASSERT_EQ(questions->Asked().size(), 2u);
    // The message comes first and the dialog second, so index 1 is the dialog, which must start in
    // the program folder.
    EXPECT_EQ(questions->Asked()[1].File.Folder, shipped);
  }
  // One opening for each case, both from the program folder.
  EXPECT_EQ(opened_, (QStringList{readme, readme}));
}

// Fetched manuals that cannot be copied into the data folder are offered where the fetcher left
// them, never as missing.
TEST_F(RbpLegendCommandsTest, FetchedManualsThatCannotBeCopiedAreOfferedWhereTheyLie) {
  // The program folder is empty here, which leaves the fetched folder as the only source.
  mirvalo::test::TempDir program;
  appPathSet(program.path());
  start();
  // A plain file under the folder's name makes each copy into it fail.
  data_.write(QStringLiteral("Manualer"), "not a folder");
  const QString fetched = TzkFTPFolders::ManualsDir(defs_->TempDir());
  ASSERT_TRUE(QDir().mkpath(fetched));
  const QString plan = fetched + QString::fromUtf8("/Renskötsel.pdf");
  {
    QFile f(plan);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF");
  }
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, TrbpLegend::TxtManualNotCopied().arg(
                                     QDir::toNativeSeparators(plan),
                                     QDir::toNativeSeparators(data_.file(QStringLiteral("Manualer")))));
  questions->ExpectOpenFile({plan}, QStringLiteral("Välj en manual att öppna"));
  legend_->Manualer();
  EXPECT_EQ(questions->PendingCount(), 0);
  ASSERT_EQ(questions->Asked().size(), 2u);
  // The dialog starts in the fetcher's own folder, as the data folder has nothing to show.
  EXPECT_EQ(questions->Asked()[1].File.Folder, fetched);
  EXPECT_EQ(opened_, QStringList{plan});
}

}  // namespace

// "Beskriv RAU ...": without a layer chosen it says so; on a demonstration collar the stepper at the
// top of the panel tags a range, saves, and the file read anew holds the tags.
TEST_F(RbpLegendCommandsTest, DescribingADemoCollarTagsARangeThatTheSavedFileKeeps) {
  start();
  QWidget panel;
  // The command puts its form into the panel's layout, at index 0 as checked below, so the panel
  // needs one beforehand.
  new QVBoxLayout(&panel);
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("Välj en shapefil för ett GPS-halsband"));
    legend_->GPSCollar(&panel);
    ASSERT_EQ(questions->Asked().size(), 1u);
    EXPECT_EQ(questions->Asked()[0].Message.DlgType, mtError);
  }
  ASSERT_EQ(TzkDemoData::WriteCollars(data_.path()), 3);
  const QString path = TzkDemoData::CollarFolder(data_.path()) + QStringLiteral("/DEMO-101.shp");
  QTreeWidgetItem *node = legend_->AddThemeSingle(path, root());
  ASSERT_NE(node, nullptr);
  legend_->Tree()->setCurrentItem(node);
  legend_->GPSCollar(&panel);
  ASSERT_NE(legend_->GPSCollars(), nullptr);
  TfrmGPSCollar *frm = legend_->GPSCollars()->FormGPSCollar();
  ASSERT_NE(frm, nullptr);
  EXPECT_EQ(panel.layout()->indexOf(frm), 0);
  // The stepper goes to 5 and the first five positions are read below, so a shorter collar would
  // make the range invalid.
  ASSERT_GT(frm->Uids().size(), 5u);
  frm->tbCollar->setValue(3);
  frm->btnZero->trigger();
  frm->tbCollar->setValue(5);
  // TagState() shows a modal dialog and does not return until it is closed. The choice is
  // therefore queued first and runs inside the dialog's own event loop.
  QTimer::singleShot(0, [] {
    auto *dlg = qobject_cast<TfrmSelOneItem *>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    for (int i = 0; i < dlg->lbItems->count(); ++i)
      if (dlg->lbItems->item(i)->text() == QStringLiteral("Samling (70)")) dlg->lbItems->setCurrentRow(i);
    dlg->btnOk->click();
  });
  frm->TagState();
  // The stepper counts from 1 and both ends belong to the range: zero set at 3 and the stepper at
  // 5 give indexes 2, 3 and 4, hence begin + 2 up to but not including begin + 5.
  const std::vector<TGIS_Uid> tagged(frm->Uids().begin() + 2, frm->Uids().begin() + 5);
  frm->btnSave->trigger();
  EXPECT_FALSE(frm->NeedsSave());

  // A separate layer reads the file from disk, so the tags found are the saved ones and not those
  // held by the form.
  TGIS_LayerSHP file;
  file.SetPath(path);
  file.Open();
  std::vector<TGIS_Uid> found;
  for (TGIS_Shape *shp : file.Loop(GisWholeWorld(), QStringLiteral("[Status]=70"))) found.push_back(shp->Uid());
  // Equal vectors also mean that no position outside the range carries 70.
  EXPECT_EQ(found, tagged);
}
