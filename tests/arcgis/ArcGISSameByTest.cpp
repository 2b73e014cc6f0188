// The sameby's records on the server: the season calendar sent to the season table, and the
// season description checked in and out as the sameby feature's zipped attachment.
#include "arcgis/zkArcGISDataSet.h"
#include "arcgis/zkArstidsbeskriving.h"
#include "ArcGISDemoSupport.h"
#include "core/zkDefs.h"
#include "core/zkROI.h"
#include "plan/zkRBPDefs.h"
#include "core/zkZip.h"
#include "plan/zkMinaAr.h"

#include <QDateTime>
#include <QJsonArray>
#include <QTimeZone>
#include <QJsonDocument>

#include <gtest/gtest.h>

using mirvalo::test::currentId;
using mirvalo::test::Demo;
using mirvalo::test::defaultName;
using mirvalo::test::kSameByLayer;
using mirvalo::test::kSeasonTable;
using mirvalo::test::MockFeatureService;
using mirvalo::test::readAll;
using mirvalo::test::SameByServer;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::ScopedTZ;
using mirvalo::test::writeFile;

namespace {

// The local description checked in, as the user confirms it.
void checkIn(SameByServer &s) {
  TzkArstidsbeskriving beskr(s.d);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("Årstidsbeskrivning incheckad från denna dator."));
  // A failed ASSERT leaves only this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
  // to stop their own test as well. DoCheckIn relies on the state that Prepare4CheckIn leaves in
  // the same object, so the two are called in this order.
  ASSERT_TRUE(beskr.Prepare4CheckIn());
  ASSERT_TRUE(beskr.DoCheckIn());
}

}  // namespace

// Three records are planted before the update: one for an active season, one for an inactive
// season and one whose number the calendar is not expected to know. UpdateMyArsTider must fill
// them in place, and the test then reads back what each one received and what it was spared.
TEST(ArcGISSameBy, TheSeasonCalendarGoesToTheSeasonTableAsMonthAndDayOfActiveSeasonsOnly) {
  SameByServer s;
  // The user's calendar is the home sameby's.
  zkDefs->HomeROI()->SetExtId(TzkDemoData::ExtId());
  TzkMittAr *normal = zkRBPDefs->MinaAr()->NormalAr();
  ASSERT_NE(normal, nullptr);
  ASSERT_GE(normal->Count(), 2);
  TzkMinArstid *active = normal->ItemsGet(0), *inactive = normal->ItemsGet(1);
  active->SetActive(true);
  // The period spans two relative years, -1 and 0, so a year leaking into the sent text would show
  // up in the checks for "9-1" and "11-30". Month and day go without leading zeros.
  active->Period().Start() = TzkMittDatum(-1, 9, 1);
  active->Period().Stopp() = TzkMittDatum(0, 11, 30);
  inactive->SetActive(false);
  // SkapadAv is left out entirely when the name is empty, so the record looks as if no creator was
  // ever stored.
  const auto record = [&](int arstid, const QString &skapadAv) {
    QJsonObject a{{"SameBy_Id", currentId()}, {"Arstid", arstid}, {"GlobalId", "{G}"}};
    if (!skapadAv.isEmpty()) a.insert("SkapadAv", skapadAv);
    return s.mock.putFeature(kSeasonTable, a, QJsonObject{});
  };
  // Only the first record lacks a creator. It must get one from the update, while the other two
  // carry a name that could be overwritten by mistake. Number 99 stands for a season outside the
  // calendar.
  const qint64 a = record(int(active->ArsTid()), QString()), b = record(int(inactive->ArsTid()), QStringLiteral("först")),
               c = record(99, QStringLiteral("först"));
  zkDefs->SetUserName(QStringLiteral("Planerare"));
  {
    // Stamped with the local clock written as if it were UTC: 12:00 UTC is 13:00 in Stockholm.
    const ScopedTZ tz("Europe/Stockholm");
    // The clock is pinned so the stamp can be compared exactly. It is given in UTC, and the time
    // zone set above turns it into local time.
    s.d.OnNow = [] { return QDateTime(QDate(2026, 1, 15), QTime(12, 0), QTimeZone::utc()); };
    ScopedScriptedQuestions none;
    ASSERT_TRUE(s.d.UpdateMyArsTider());
    s.d.OnNow = nullptr;
  }
  // January is winter time in Stockholm, UTC+1, so 12:00 becomes 13:00. That wall-clock time is
  // then read as UTC, which makes the expected milliseconds one hour later than the pinned
  // instant.
  const QString stamp = QString::number(QDateTime(QDate(2026, 1, 15), QTime(13, 0), QTimeZone::utc()).toMSecsSinceEpoch());
  const QJsonObject ra = s.mock.attributes(kSeasonTable, a), rb = s.mock.attributes(kSeasonTable, b),
                    rc = s.mock.attributes(kSeasonTable, c);
  EXPECT_EQ(ra.value("Aktiv").toString(), QStringLiteral("1"));
  EXPECT_EQ(ra.value("Beskrivning").toString(), active->ArsTidNamn());
  EXPECT_EQ(ra.value("Start").toString(), QStringLiteral("9-1"));
  EXPECT_EQ(ra.value("Stopp").toString(), QStringLiteral("11-30"));
  EXPECT_EQ(ra.value("SkapadAv").toString(), QStringLiteral("Planerare"));
  EXPECT_EQ(rb.value("Aktiv").toString(), QStringLiteral("0"));
  EXPECT_EQ(rb.value("Beskrivning").toString(), inactive->ArsTidNamn());
  // An inactive season gets its flag and its name but no dates; the fields must be absent, not
  // merely empty.
  EXPECT_FALSE(rb.contains("Start") || rb.contains("Stopp"));
  // The unknown season gets no calendar data, yet the loop below still expects it to carry the
  // change stamps.
  EXPECT_FALSE(rc.contains("Aktiv") || rc.contains("Beskrivning"));
  for (const QJsonObject &r : {ra, rb, rc}) {
    EXPECT_EQ(r.value("AndradAv").toString(), QStringLiteral("Planerare"));
    EXPECT_EQ(r.value("Borttag").toString(), QStringLiteral("0"));
    // The identity set when the record was planted must survive the update.
    EXPECT_EQ(r.value("GlobalId").toString(), QStringLiteral("{G}"));
    EXPECT_EQ(r.value("AndradDen").toString(), stamp);
  }
  EXPECT_EQ(ra.value("SkapadDen").toString(), stamp);
  // The creator stays who it was.
  EXPECT_EQ(rb.value("SkapadAv").toString(), QStringLiteral("först"));
}

// The ExtId comes from a server record, so it must not steer the path. Directory parts are
// dropped: "../../x" ends as temp/x. The name ".." leaves nothing usable and falls back to Bilaga_
// plus the number passed in, here 5. An empty or blank ExtId gives no folder at all.
TEST(ArcGISSameBy, AFeaturesExtIdNamesOnlyAFolderOfItsOwnInTheTemporaryFolder) {
  Demo s;
  const QString temp = QDir::cleanPath(zkDefs->TempDir());
  const struct {
    const char *extId;
    QString folder;
  } cases[] = {
      {"Demo", temp + QStringLiteral("/Demo")},    {"../../x", temp + QStringLiteral("/x")},
      {"..", temp + QStringLiteral("/Bilaga_5")}, {"", QString()},
      {"  ", QString()},
  };
  for (const auto &c : cases) EXPECT_EQ(TzkArcGISDefs::SameByFeatureFolder(QString::fromUtf8(c.extId), 5), c.folder) << c.extId;
}

TEST(ArcGISSameBy, ADescriptionOnlyOnTheServerIsCheckedOutUnderTheDefaultNameWithoutAQuestion) {
  SameByServer s;
  // The demonstration's own description would make both versions exist, and the check-out ask.
  ASSERT_TRUE(QFile::remove(s.localRtf));
  // The ExtId is given a leading "../" so the last check can show that the download still lands
  // inside the temporary folder.
  s.serverFeature("{\\rtf1 Server}", QStringLiteral("../") + TzkDemoData::ExtId());
  TzkArstidsbeskriving beskr(s.d);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("Årstidsbeskrivning utcheckad från server."));
  ASSERT_TRUE(beskr.Prepare4CheckOut());
  ASSERT_TRUE(beskr.DoCheckOut());
  // With no local file to take the name from, the description is placed in the plan's home folder
  // under the default name.
  const QString checkedOut = s.plan.Home() + u'/' + defaultName();
  EXPECT_EQ(readAll(checkedOut), QByteArray("{\\rtf1 Server}"));
  EXPECT_TRUE(beskr.FileNameServer().startsWith(QDir::cleanPath(zkDefs->TempDir()) + u'/'));
}

// Three rounds run against the same server version: the user declines, the user accepts but the
// copy fails, and the user accepts and it succeeds. The local file may change only in the last
// round.
TEST(ArcGISSameBy, TheServersVersionReplacesTheLocalContentOnlyWhenAskedAndCopied) {
  SameByServer s;
  s.serverFeature("{\\rtf1 Server}");
  const QByteArray before = readAll(s.localRtf);
  ScopedScriptedQuestions questions;
  {
    TzkArstidsbeskriving beskr(s.d);
    questions->ExpectMessage(mrNo, QStringLiteral("Ska serverversionen checkas ut till denna dator?"));
    // A No makes the preparation fail, and a DoCheckOut called regardless must also refuse instead
    // of copying the version that was already found.
    EXPECT_FALSE(beskr.Prepare4CheckOut());
    EXPECT_FALSE(beskr.DoCheckOut());
  }
  {
    TzkArstidsbeskriving beskr(s.d);
    questions->ExpectMessage(mrYes, QStringLiteral("Ska serverversionen checkas ut till denna dator?"));
    ASSERT_TRUE(beskr.Prepare4CheckOut());
    EXPECT_EQ(beskr.FileNameLocal(), s.localRtf);
    // The downloaded version goes before it is copied.
    ASSERT_TRUE(QFile::remove(beskr.FileNameServer()));
    questions->ExpectMessage(mrOk, QStringLiteral("kunde inte kopieras"));
    EXPECT_FALSE(beskr.DoCheckOut());
  }
  // Checked after both the declined and the failed round, so a copy that cleared the target before
  // reading its source would be caught here.
  EXPECT_EQ(readAll(s.localRtf), before);
  {
    // Answered Yes again, the server's content takes the local file's place under its own name.
    TzkArstidsbeskriving beskr(s.d);
    questions->ExpectMessage(mrYes, QStringLiteral("Ska serverversionen checkas ut till denna dator?"));
    questions->ExpectMessage(mrOk, QStringLiteral("Årstidsbeskrivning utcheckad från server."));
    ASSERT_TRUE(beskr.Prepare4CheckOut());
    EXPECT_TRUE(beskr.DoCheckOut());
  }
  EXPECT_EQ(readAll(s.localRtf), QByteArray("{\\rtf1 Server}"));
  EXPECT_EQ(questions->PendingCount(), 0);
  // No partial file may remain beside the description after the failed and the successful copy.
  // Hidden files are listed too, so a leftover with a dot name is also found.
  EXPECT_EQ(QDir(QFileInfo(s.localRtf).absolutePath()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part")),
            QStringList());
}

TEST(ArcGISSameBy, ALocalOnlyDescriptionIsCheckedInAsTheRecordsTextAndZippedAttachment) {
  SameByServer s;
  // In RTF, \'e5 is the byte E5 in hexadecimal, which is å in the ANSI code page. The same letter
  // is followed below as a JSON escape in the request and as plain text in the stored record.
  writeFile(s.localRtf, "{\\rtf1\\ansi V\\'e5rvinter}");
  const qint64 oid = s.mock.putFeature(kSameByLayer, QJsonObject{{"SameBy_Id", currentId()}}, QJsonObject{});
  ASSERT_NO_FATAL_FAILURE(checkIn(s));
  const QString sent = s.mock.last(s.mock.servicePath() + QStringLiteral("/11/updateFeatures")).FormValue(QStringLiteral("features"));
  EXPECT_TRUE(sent.contains(QStringLiteral("V\\u00E5rvinter"))) << sent.toStdString();
  const QJsonObject stored = s.mock.attributes(kSameByLayer, oid);
  EXPECT_EQ(stored.value("Beskrivning").toString().trimmed(), QStringLiteral("Vårvinter"));
  EXPECT_EQ(stored.value("ExtId").toString(), TzkDemoData::ExtId());
  const auto att = s.mock.attachments(kSameByLayer, oid);
  ASSERT_EQ(att.size(), 1u);
  // The attachment name arrives percent-encoded and is decoded before comparing. It is the default
  // name with its last suffix replaced by .zip.
  EXPECT_EQ(QUrl::fromPercentEncoding(att[0].Name.toUtf8()), QFileInfo(defaultName()).completeBaseName() + QStringLiteral(".zip"));

  // Without the sameby's record on the server nothing is checked in, and it is said.
  s.mock.removeLayer(kSameByLayer);
  // The layer is put back with the same id but without records, so the lookup of the sameby finds
  // nothing. Preparation still succeeds, and the failure first shows in DoCheckIn.
  s.mock.addLayer(kSameByLayer, QStringLiteral("Sameby"), {MockFeatureService::field("OBJECTID", "esriFieldTypeOID")});
  TzkArstidsbeskriving beskr(s.d);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("kunde inte checkas in"));
  ASSERT_TRUE(beskr.Prepare4CheckIn());
  EXPECT_FALSE(beskr.DoCheckIn());
}

// Files that merely share the description's base name stay at home: the zip holds it alone.
TEST(ArcGISSameBy, TheCheckedInZipHoldsTheDescriptionAlone) {
  SameByServer s;
  writeFile(s.localRtf, "{\\rtf1 Beskrivning}");
  // The siblings are built from the full path without its last suffix, so each shares the base
  // name, and one even continues the .rtf name with .bak.
  const QString base = QFileInfo(s.localRtf).absolutePath() + u'/' + QFileInfo(s.localRtf).completeBaseName();
  for (const QString &side : {QStringLiteral(".pdf"), QStringLiteral(".rtf.bak"), QStringLiteral(".docx")})
    writeFile(base + side, "privat");
  const qint64 oid = s.mock.putFeature(kSameByLayer, QJsonObject{{"SameBy_Id", currentId()}}, QJsonObject{});
  ASSERT_NO_FATAL_FAILURE(checkIn(s));
  const auto att = s.mock.attachments(kSameByLayer, oid);
  ASSERT_EQ(att.size(), 1u);
  const QString zip = s.work.path() + QStringLiteral("/sent.zip");
  writeFile(zip, att[0].Data);
  // The stored bytes are written to disk and listed as a zip. The single entry must be the bare
  // file name, without any folder.
  EXPECT_EQ(zkZip::FileEntries(zip), QStringList{QFileInfo(s.localRtf).fileName()});
}

// A failed read must not be taken for an empty server. Otherwise a check-in could replace a
// version nobody had seen, and a check-out could claim that there was none.
TEST(ArcGISSameBy, AServerVersionThatCannotBeReadStopsBothWaysAndChangesNothing) {
  SameByServer s;
  const qint64 oid = s.serverFeature("{\\rtf1 Server}");
  const QByteArray local = readAll(s.localRtf), server = s.mock.attachments(kSameByLayer, oid).at(0).Data;
  const struct {
    const char *what;
    mirvalo::test::HttpFixture::Response answer;
    // Null where the answer is valid JSON but lacks the list; then only the check's own message is
    // expected.
    const char *box;  // besides the check's own message
  } rows[] = {{"error 498 with HTTP 200", MockFeatureService::error(498, "Ogiltig token"), "Kod: 498"},
              {"HTML page with HTTP 200", {200, "text/html", "<html>relä</html>"}, "HTTP 200"},
              {"an answer without the list", {200, "application/json", "{}"}, nullptr}};
  for (const auto &row : rows)
    for (const bool in : {true, false}) {
      SCOPED_TRACE(std::string(row.what) + (in ? " check-in" : " check-out"));
      s.mock.failWhen(s.mock.attachmentList(kSameByLayer, oid), row.answer);
      ScopedScriptedQuestions questions;
      // The scripted boxes follow the order in which they appear: first the error from the
      // request, then the check's own message.
      if (row.box) questions->ExpectMessage(mrOk, QString::fromUtf8(row.box));
      questions->ExpectMessage(mrOk, QStringLiteral("Årstidsbeskrivningen på servern kunde inte läsas. Inget har ändrats."));
      TzkArstidsbeskriving beskr(s.d);
      EXPECT_FALSE(in ? beskr.Prepare4CheckIn() : beskr.Prepare4CheckOut());
      // Called in spite of the failed preparation, to show that the second step refuses by itself.
      // The comparisons below cover both the local file and the server's attachment.
      EXPECT_FALSE(in ? beskr.DoCheckIn() : beskr.DoCheckOut());
      EXPECT_EQ(readAll(s.localRtf), local);
      ASSERT_EQ(s.mock.attachments(kSameByLayer, oid).size(), 1u);
      EXPECT_EQ(s.mock.attachments(kSameByLayer, oid).at(0).Data, server);
    }
}

TEST(ArcGISSameBy, TheNewestServerVersionIsComparedWithTheDescriptionBesideThePlanAndAMissingOneIsSaid) {
  SameByServer s;
  // A second local description in the plan folder loses to the one beside it.
  writeFile(s.plan.Home() + QStringLiteral("/Årstider Kopia.rtf"), "{\\rtf1 Kopia}");
  const qint64 oid = s.mock.putFeature(kSameByLayer, QJsonObject{{"SameBy_Id", currentId()}, {"ExtId", TzkDemoData::ExtId()}},
                                       QJsonObject{});
  const QDateTime older(QDate(2024, 3, 1), QTime(8, 0)), newer(QDate(2025, 3, 1), QTime(8, 0));
  const struct {
    QDateTime A, B;
    // The later modification time wins whatever the order in the zip. With equal times A is
    // expected, the file added to the zip first.
    const char *Expected;
  } rows[] = {{older, newer, "Årstider B.rtf"}, {newer, older, "Årstider A.rtf"}, {older, older, "Årstider A.rtf"}};
  for (const auto &row : rows) {
    const QString a = s.work.path() + QStringLiteral("/Årstider A.rtf"), b = s.work.path() + QStringLiteral("/Årstider B.rtf");
    const QString zip = s.work.path() + QStringLiteral("/två.zip");
    for (const auto &[path, when] : {std::pair{a, row.A}, std::pair{b, row.B}}) {
      writeFile(path, "{\\rtf1 Server}");
      QFile f(path);
      // Qt sets a file time only on an open file. The time must be in place before zipping, since
      // the choice between the two depends on it.
      ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    QFile::remove(zip);
    ASSERT_TRUE(zkDefs->ZipFileList(zip, {a, b}));
    // The previous row's attachment is removed, so each row compares only the two files in its own
    // zip.
    s.mock.removeAttachments(kSameByLayer, oid);
    s.mock.attach(kSameByLayer, oid, QStringLiteral("Årstider.zip"), readAll(zip));
    TzkArstidsbeskriving beskr(s.d);
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrNo, QStringLiteral("Ska serverversionen checkas ut till denna dator?"));
    // Answering No ends the preparation, but both file names are already chosen by then and can be
    // read from the object.
    EXPECT_FALSE(beskr.Prepare4CheckOut());
    EXPECT_EQ(QFileInfo(beskr.FileNameServer()).fileName(), QString::fromUtf8(row.Expected));
    EXPECT_EQ(beskr.FileNameLocal(), s.localRtf);
  }
  s.mock.removeAttachments(kSameByLayer, oid);
  {
    // Nothing on the server to check out.
    TzkArstidsbeskriving beskr(s.d);
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("Ingen incheckad årstidsbeskrivning på server"));
    EXPECT_FALSE(beskr.Prepare4CheckOut());
    EXPECT_FALSE(beskr.DoCheckOut());
    EXPECT_EQ(questions->PendingCount(), 0);
  }
  ASSERT_TRUE(QFile::remove(s.localRtf));
  const QStringList plans = QDir(s.plan.Home()).entryList({QStringLiteral("Årstid*.rtf")}, QDir::Files);
  // Every description matching the pattern in the plan folder goes too, including the copy written
  // at the start; any one left could be picked up as the local version. The list holds bare names,
  // so the folder is added back.
  for (const QString &f : plans) QFile::remove(s.plan.Home() + u'/' + f);
  TzkArstidsbeskriving beskr(s.d);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("Ingen årstidsbeskrivning på denna dator"));
  EXPECT_FALSE(beskr.Prepare4CheckIn());
  EXPECT_FALSE(beskr.DoCheckIn());
  EXPECT_EQ(questions->PendingCount(), 0);
}
