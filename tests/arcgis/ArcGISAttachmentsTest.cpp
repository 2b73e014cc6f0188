// Attachments of the server's inventory points: the list the server gives, downloads into the
// private temporary folder under a cleaned name, and one new login after a failed download.
#include "arcgis/zkArcGISAttachments.h"
#include "arcgis/zkArcGISDefs.h"
#include "ArcGISMockService.h"
#include "ArcGISTestSupport.h"
#include "../plan/PlanTestSupport.h"
#include "arcgis/zkArcGISDataSet.h"
#include "core/zkZip.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

using mirvalo::test::Client;
using mirvalo::test::HttpFixture;
using mirvalo::test::MockFeatureService;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::PlanDefs;
using mirvalo::test::Server;
using mirvalo::test::TempDir;

// Attachment 1 downloads at the first try while attachment 2 fails both times, so one test covers
// the plain path and the whole failure path: message, new login, second try, message, empty
// result.
TEST(ArcGISAttachments, TheListIsReadAndAFailedDownloadLogsInAgainOnce) {
  TempDir data;
  PlanDefs plan(data.path());
  Server server;
  Client client;
  int logins = 0;
  client.defs->SetLoginActive(true);
  // Stands in for the login and counts its calls. It returns true from the first call on, so the
  // download goes on to its second try.
  client.defs->OnLoginSaved = [&logins](TzkArcGISDefs &) { return ++logins > 0; };
  TzkArcGISAttachments &att = client.defs->InvPktAttachments();
  ASSERT_EQ(att.Load(server.layer() + QStringLiteral("/7")), 2);
  EXPECT_EQ(att.ItemsGet(0).Name, QStringLiteral("bild1.jpg"));
  EXPECT_EQ(att.ItemsGet(1).Id, 2);
  EXPECT_EQ(att.ItemsGet(1).ContentType, QStringLiteral("image/jpeg"));

  const QString first = att.DownLoad(1);
  ASSERT_FALSE(first.isEmpty());
  // The slash is part of the comparison, so a neighbouring folder whose name merely begins the
  // same way would not pass.
  EXPECT_TRUE(first.startsWith(plan->TempDir() + u'/'));
  EXPECT_EQ(logins, 0);
  {
    // Each failed attempt is told: the first before the new login, the second before skipping.
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("Provar att logga in igen ..."))
        .ExpectMessage(mrOk, QStringLiteral("Hoppar över och går vidare med nästa ..."));
    EXPECT_TRUE(att.DownLoad(2).isEmpty());
    // An ASSERT, because the next lines index the two messages.
    ASSERT_EQ(questions->Asked().size(), 2u);
    // The script above gives only the second line of each message; here the whole text is
    // compared. It shows the name as the server gave it, "../x.jpg", since only the local file
    // name is cleaned.
    EXPECT_EQ(questions->Asked()[0].Text, QStringLiteral("Nedladdning av ../x.jpg\nProvar att logga in igen ..."));
    EXPECT_EQ(questions->Asked()[1].Text, QStringLiteral("Nedladdning av ../x.jpg\nHoppar över och går vidare med nästa ..."));
  }
  EXPECT_EQ(logins, 1);
  // Two requests for one login: the first try and the one after logging in.
  EXPECT_EQ(server.http.RequestCount("/arcgis/rest/services/Plan/FeatureServer/0/7/attachments/2"), 2);
  EXPECT_TRUE(att.DownLoad(99).isEmpty());   // not in the list

  // Only https, or the loopback host, is asked.
  EXPECT_EQ(att.Load(QStringLiteral("http://example.org/arcgis/rest/services/Plan/FeatureServer/0/7")), 0);
  EXPECT_TRUE(TzkArcGISAttachments::URLAllowed(QUrl("https://example.org/x")));
  EXPECT_FALSE(TzkArcGISAttachments::URLAllowed(QUrl("file:///etc/passwd")));
}

// The new login happens inside DownLoad, while the list loaded before it is still in use. The test
// fetches one photo across that login and then a second one from the same list, without calling
// Load again.
TEST(ArcGISAttachments, ASilentNewLoginInTheMiddleOfADownloadKeepsThePointsList) {
  TempDir data;
  PlanDefs plan(data.path());
  MockFeatureService mock;
  Client client;
  TzkArcGISDefs &d = *client.defs;
  ASSERT_TRUE(d.LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));
  // Gives point 7 a second photo before the list is loaded. Its id is kept for the download after
  // the new login.
  const qint64 second = mock.attach(1, 7, QStringLiteral("bild2.jpg"), mirvalo::test::jpeg());
  TzkArcGISAttachments &att = d.InvPktAttachments();
  ASSERT_EQ(att.Load(d.InvPktLayerURL() + QStringLiteral("/7")), 2);
  // The first photo's first download fails.
  const qint64 first1 = att.ItemsGet(0).Id;
  std::atomic<int> tries{0};
  // Replaces the mock's answer for this one photo: try 1 gets status 500, try 2 and later get the
  // picture.
  mock.http.Route(mock.servicePath() + QStringLiteral("/1/7/attachments/%1").arg(first1), [&tries](const HttpFixture::Request &) {
    return ++tries == 1 ? HttpFixture::Response{500, "text/plain", "fel"}
                        : HttpFixture::Response{200, "image/jpeg", mirvalo::test::jpeg()};
  });
  const int before = mock.http.AnswerCount();
  ScopedScriptedQuestions questions;
  // The one message that is expected. The new login itself must ask nothing.
  questions->ExpectMessage(mrOk, QStringLiteral("Nedladdning av bild 1.jpg"));
  const QString first = att.DownLoad(first1);
  EXPECT_EQ(tries, 2);
  EXPECT_TRUE(first.endsWith(QStringLiteral("bild 1.jpg"))) << first.toStdString();
  // The failed and the repeated download account for two answers, so a count above before + 2
  // shows that the login reached the service as well.
  EXPECT_GT(mock.http.AnswerCount(), before + 2);  // the new login asked the service again
  EXPECT_TRUE(d.LoginActive());
  // The next photo of the point still comes.
  ASSERT_EQ(att.Count(), 2);
  // The id was taken before the new login, so this succeeds only if the list still holds it.
  EXPECT_TRUE(att.DownLoad(second).endsWith(QStringLiteral("bild2.jpg")));
  EXPECT_EQ(questions->PendingCount(), 0);
}

// The cleaning of names is checked first on its own and then through a real download of the
// attachment named "../x.jpg".
TEST(ArcGISAttachments, AServersNameNeverLeavesThePrivateTemporaryFolder) {
  struct Row {
    const char *name, *local;
  };
  // Folders are cut off at either kind of slash, and characters such as ":" and "?" become "_".
  // Where no usable name is left, as for ".." and the empty name, the id makes one: 5 gives
  // "Bilaga_5".
  for (const Row &r : {Row{"../x.jpg", "x.jpg"}, Row{"..\\..\\y.jpg", "y.jpg"}, Row{"/etc/passwd", "passwd"},
                       Row{"..", "Bilaga_5"}, Row{"", "Bilaga_5"}, Row{"a:b?.jpg", "a_b_.jpg"}})
    EXPECT_EQ(TzkArcGISAttachments::LocalName(QString::fromUtf8(r.name), 5), QString::fromUtf8(r.local)) << r.name;

  TempDir data;
  PlanDefs plan(data.path());
  Server server;
  // Lets the server deliver attachment 2, which the first test sees fail.
  server.good = true;
  Client client;
  TzkArcGISAttachments &att = client.defs->InvPktAttachments();
  ASSERT_EQ(att.Load(server.layer() + QStringLiteral("/7")), 2);
  const QString path = att.DownLoad(2);
  ASSERT_FALSE(path.isEmpty());
  EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("x.jpg"));
  // absolutePath() leaves out the file name, so with the slash at the end this asks for a folder
  // below the temporary folder, not the temporary folder itself.
  EXPECT_TRUE(QFileInfo(path).absolutePath().startsWith(QFileInfo(plan->TempDir()).absoluteFilePath() + u'/'));
  // This is where "../x.jpg" would land if it were joined to the temporary folder as it stands.
  EXPECT_FALSE(QFile::exists(QFileInfo(plan->TempDir()).absolutePath() + QStringLiteral("/x.jpg")));
}

namespace {

// Local files of a feature, written into a folder of the test.
QString writeFile(const QString &dir, const QString &name, const QByteArray &data) {
  const QString path = dir + u'/' + name;
  // WriteOnly empties a file that is already there, which the tests use to change a file's content
  // under the same name. The file is flushed and closed when f goes out of scope, before the
  // caller uses the path.
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(data);
  return path;
}

// The server's attachments of the feature as "name:size", names decoded, sorted.
QStringList serverFiles(mirvalo::test::MockFeatureService &mock, int layer, qint64 oid) {
  QStringList names;
  for (const auto &x : mock.attachments(layer, oid))
    names << QUrl::fromPercentEncoding(x.Name.toUtf8()) + u':' + QString::number(x.Data.size());
  // Sorting goes by character code, upper case before lower case, so "Renhjord å.jpg" stands
  // before "annan.jpg" in the expected lists.
  names.sort();
  return names;
}

// Counts requests since the mock started, failed ones included. The tests therefore compare
// running totals, not the uploads of a single step.
int uploads(const mirvalo::test::MockFeatureService &mock, int layer, qint64 oid) {
  return mock.http.RequestCount(mock.servicePath() + QStringLiteral("/%1/%2/addAttachment").arg(layer).arg(oid));
}
int deletions(const mirvalo::test::MockFeatureService &mock, int layer, qint64 oid) {
  return mock.http.RequestCount(mock.servicePath() + QStringLiteral("/%1/%2/deleteAttachments").arg(layer).arg(oid));
}

} // namespace

// The steps build on each other: the server's files, the list of paths to upload and the request
// counts carry over from one to the next, so their order matters.
TEST(ArcGISAttachments, AddReplacesAllOnlyWhenTheFilesDifferAndUpdateSendsOnlyNewOrChangedFiles) {
  TempDir data;
  PlanDefs plan(data.path());
  mirvalo::test::MockFeatureService mock;
  Client client;
  const QString feature = mock.layerURL(1) + QStringLiteral("/7");
  TzkArcGISAttachments &att = client.defs->InvPktAttachments();
  const QString a = writeFile(data.path(), QStringLiteral("bild 1.jpg"), mirvalo::test::jpeg());
  const QString b = writeFile(data.path(), QStringLiteral("Renhjord å.jpg"), "12345");

  // The same file as the listed attachment: nothing is sent.
  ASSERT_EQ(att.Load(feature), 1);
  att.Paths2UploadAdd(a);
  // The same path added twice is held once.
  att.Paths2UploadAdd(a);
  EXPECT_EQ(att.Paths2Upload().size(), 1);
  // False here means that there was nothing to change, not that something failed.
  EXPECT_FALSE(att.AttachmentsAdd(feature));
  EXPECT_EQ(uploads(mock, 1, 7) + deletions(mock, 1, 7), 0);

  // One file more: all listed attachments go and every file is sent, the name percent-encoded.
  att.Paths2UploadAdd(b);
  EXPECT_TRUE(att.AttachmentsAdd(feature));
  // One request removes the listed attachments, however many there are; the uploads take one
  // request per file. The unchanged "bild 1.jpg" is sent again too, which makes two.
  EXPECT_EQ(deletions(mock, 1, 7), 1);
  EXPECT_EQ(uploads(mock, 1, 7), 2);
  const QString jpegSize = QString::number(mirvalo::test::jpeg().size());
  EXPECT_EQ(serverFiles(mock, 1, 7), QStringList({QStringLiteral("Renhjord å.jpg:5"), QStringLiteral("bild 1.jpg:") + jpegSize}));
  // The server keeps the encoded name: the space becomes %20 and "å", two bytes in UTF-8, becomes
  // %C3%A5. Load decodes it again, as the check of ItemsGet(0) shows.
  EXPECT_EQ(mock.attachments(1, 7)[0].Name, QStringLiteral("Renhjord%20%C3%A5.jpg"));
  ASSERT_EQ(att.Load(feature), 2);
  EXPECT_EQ(att.ItemsGet(0).Name, QStringLiteral("Renhjord å.jpg"));

  // Update: a changed file replaces its attachment, an equal one is not sent, a server attachment
  // without a local file stays.
  mock.attach(1, 7, QStringLiteral("annan.jpg"), "xyz");
  // Two bytes longer than the copy on the server, 7 against 5, under the same name and path.
  writeFile(data.path(), QStringLiteral("Renhjord å.jpg"), "1234567");
  const QString c = writeFile(data.path(), QStringLiteral("ny.jpg"), "ny");
  ASSERT_EQ(att.Load(feature), 3);
  // Only the new file is added: the two paths from the earlier steps are still waiting to be
  // compared.
  att.Paths2UploadAdd(c);
  EXPECT_TRUE(att.AttachmentsUpdate(feature));
  // Two more than before: the changed "Renhjord å.jpg" and the new "ny.jpg". The one further
  // deletion removes the old "Renhjord å.jpg"; "bild 1.jpg" is equal and "annan.jpg" has no local
  // file.
  EXPECT_EQ(uploads(mock, 1, 7), 4);
  EXPECT_EQ(deletions(mock, 1, 7), 2);
  EXPECT_EQ(serverFiles(mock, 1, 7), QStringList({QStringLiteral("Renhjord å.jpg:7"), QStringLiteral("annan.jpg:3"),
                                                  QStringLiteral("bild 1.jpg:") + jpegSize, QStringLiteral("ny.jpg:2")}));

  // No listed attachments: a deletion sends nothing, also with ids.
  att.Clear();
  // Having nothing to delete counts as success.
  EXPECT_TRUE(att.Delete(feature, QStringLiteral("1,2")));
  EXPECT_EQ(deletions(mock, 1, 7), 2);
}

// Two kinds of failure are told apart. An error the service itself reports is tried again at once;
// an answer that does not come from the service, here a relay's HTML page, is taken as a lost
// login and leads to a new one first.
TEST(ArcGISAttachments, AFailedUploadIsTriedOnceMoreAfterANewLoginAndAnErrorAnswerWithout) {
  TempDir data;
  PlanDefs plan(data.path());
  mirvalo::test::MockFeatureService mock;
  Client client;
  int logins = 0;
  client.defs->OnLoginSaved = [&logins](TzkArcGISDefs &) { return ++logins > 0; };
  const QString feature = mock.layerURL(1) + QStringLiteral("/7");
  const QString url = feature + QStringLiteral("/addAttachment");
  TzkArcGISAttachments &att = client.defs->InvPktAttachments();
  const QString a = writeFile(data.path(), QStringLiteral("a.jpg"), "aa");

  mirvalo::test::ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("Kod: 500 - Fel"));
  // Spoils the next request only, so the repeated upload gets the mock's normal answer.
  mock.failNext(mirvalo::test::MockFeatureService::error(500));
  EXPECT_TRUE(att.AttachmentUpload(url, a, QStringLiteral("Fel vid uppladdning av a.jpg")));
  EXPECT_EQ(uploads(mock, 1, 7), 2);
  EXPECT_EQ(logins, 0);  // an error answer is no lost login

  questions->ExpectMessage(mrOk, QStringLiteral("Provar att logga in igen ..."));
  mock.failNext(HttpFixture::Response{502, "text/html", "<html>relä</html>"});
  EXPECT_TRUE(att.AttachmentUpload(url, a, QStringLiteral("Fel vid uppladdning av a.jpg")));
  // The two requests from the error answer above plus the failed and the repeated one here.
  EXPECT_EQ(uploads(mock, 1, 7), 4);
  EXPECT_EQ(logins, 1);

  // Only https, or the loopback host, gets the file.
  EXPECT_FALSE(att.AttachmentUpload(QStringLiteral("http://example.org/x/7/addAttachment"), a, QString()));
  // A missing local file ends the upload before anything is sent, so the count below stays at 4.
  EXPECT_FALSE(att.AttachmentUpload(url, data.path() + QStringLiteral("/saknas.jpg"), QString()));
  EXPECT_EQ(uploads(mock, 1, 7), 4);
}

// Two attachments are put on a feature: a zip with a folder inside, and a file whose name points
// out of the destination. Afterwards the destination's whole content is compared, and so is a file
// beside it that must not change.
TEST(ArcGISAttachments, AFeaturesAttachmentsAreFetchedIntoAFolderAndZipsUnpackedOnlyInsideIt) {
  TempDir data;
  PlanDefs plan(data.path());
  mirvalo::test::MockFeatureService mock;
  mock.addPlanLayers();
  Client client;
  ASSERT_TRUE(client.defs->LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));
  const qint64 oid = mock.putFeature(0, QJsonObject{{"Namn", "T"}}, QJsonObject{});
  const QString packed = data.path() + QStringLiteral("/pack.zip");
  writeFile(data.path(), QStringLiteral("b.txt"), "inne");
  zkZip::ZipEntries(packed, {{data.path() + QStringLiteral("/b.txt"), QStringLiteral("inne/b.txt")}});
  QFile zip(packed);
  zip.open(QIODevice::ReadOnly);
  mock.attach(0, oid, QStringLiteral("Årstider.zip"), zip.readAll());
  // Decodes to "../ut.txt", a name that leads out of the destination folder.
  mock.attach(0, oid, QStringLiteral("..%2Fut.txt"), "ut");
  const QString dest = data.path() + QStringLiteral("/mål");
  // Lies exactly where "../ut.txt" would end up from the destination folder. Its content tells at
  // the end whether it was overwritten.
  writeFile(data.path(), QStringLiteral("ut.txt"), "orörd");

  EXPECT_TRUE(client.defs->LayerBete()->ServerAttachmentsDownLoad(dest, true, oid));
  // Paths relative to the destination, so that the folder from inside the zip is checked as well.
  QStringList got;
  QDirIterator it(dest, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) got << QDir(dest).relativeFilePath(it.next());
  got.sort();
  // The zip stays beside its unpacked content, and "../ut.txt" has become "ut.txt". The zip's
  // expected name comes from LocalName itself, so the test does not settle how "Å" is written
  // locally.
  QStringList expected{QStringLiteral("inne/b.txt"), QStringLiteral("ut.txt"),
                       TzkArcGISAttachments::LocalName(QStringLiteral("Årstider.zip"), 1)};
  // The directory iterator promises no order, so both lists are sorted before they are compared.
  expected.sort();
  EXPECT_EQ(got, expected);
  QFile outside(data.path() + QStringLiteral("/ut.txt"));
  outside.open(QIODevice::ReadOnly);
  EXPECT_EQ(outside.readAll(), QByteArray("orörd"));
}

TEST(ArcGISAttachments, AFileOnASlowLineArrivesAndOnlySilenceEndsItsTransfer) {
  TempDir data;
  PlanDefs plan(data.path());
  Server server;
  Client client;
  client.defs->OnLoginSaved = [](TzkArcGISDefs &) { return true; };
  // Every piece comes long before the silence ends, and the whole takes longer than the silence.
  const int silence = 2000, pieces = 30, pause = 100;
  // The setting is shared by the whole program; this puts the old value back when the test ends.
  mirvalo::test::ScopedSetting<int> scoped(TzkArcGISDefs::FileSilenceMs, TzkArcGISDefs::SetFileSilenceMs);
  TzkArcGISDefs::SetFileSilenceMs(silence);
  const QString base = QStringLiteral("/arcgis/rest/services/Plan/FeatureServer/0/7");
  const QString download = base + QStringLiteral("/attachments/1"), upload = base + QStringLiteral("/addAttachment");
  const QByteArray photo = mirvalo::test::jpeg();
  const QByteArray added = "{\"addAttachmentResult\":{\"objectId\":3,\"success\":true}}";
  server.http.Route(download, HttpFixture::Response{200, "image/jpeg", photo, pause, pieces});
  server.http.Route(upload, HttpFixture::Response{200, "application/json", added, pause, pieces});
  TzkArcGISAttachments &att = client.defs->InvPktAttachments();
  ASSERT_EQ(att.Load(server.layer() + QStringLiteral("/7")), 2);
  const QString file = writeFile(data.path(), QStringLiteral("a.jpg"), photo);
  // True only when the whole photo arrived. A failed download gives an empty path, which cannot be
  // opened, and so counts as false.
  const auto down = [&att, &photo] {
    QFile f(att.DownLoad(1));
    return f.open(QIODevice::ReadOnly) && f.readAll() == photo;
  };
  const auto up = [&att, &server, &upload, &file] {
    return att.AttachmentUpload(server.http.BaseUrl() + upload, file, QStringLiteral("Fel vid uppladdning av a.jpg"));
  };
  struct Row {
    const char *what;
    bool stalls;
    QString path;
    std::function<bool()> run;
  };
  // Both directions run first trickled and then stalled, on the same two routes, so each row
  // measures its requests from the count at its own start.
  for (const Row &r : {Row{"download trickled", false, download, down}, Row{"upload's answer trickled", false, upload, up},
                       Row{"download stalled", true, download, down}, Row{"upload's answer stalled", true, upload, up}}) {
    SCOPED_TRACE(r.what);
    const int asked = server.http.RequestCount(r.path);
    ScopedScriptedQuestions questions;
    // A held answer comes only after the test's guard: long after the silence has ended the wait.
    if (r.stalls) {
      server.http.Hold(r.path);
      questions->ExpectMessage(mrOk, QStringLiteral("Provar att logga in igen ..."))
          .ExpectMessage(mrOk, QStringLiteral("Hoppar över och går vidare med nästa ..."));
    }
    EXPECT_EQ(r.run(), !r.stalls);
    EXPECT_EQ(questions->PendingCount(), 0);
    // A trickled row asks once and shows nothing. A stalled one is tried twice, each try ending in
    // silence and a message.
    EXPECT_EQ(questions->Asked().size(), r.stalls ? 2u : 0u);
    EXPECT_EQ(server.http.RequestCount(r.path) - asked, r.stalls ? 2 : 1);
    // The log says why, for an upload as for a download.
    EXPECT_EQ(client.defs->Log().filter(QStringLiteral("No data from 127.0.0.1 for 2 s")).isEmpty(), !r.stalls)
        << client.defs->Log().join(u'\n').toStdString();
    // Emptied so that the next row finds only its own lines.
    client.defs->Log().clear();
    // The route must answer again, since the download is used once more after the loop.
    if (r.stalls) server.http.Release(r.path);
  }

  // While a file comes the window goes on (it paints and its timers run): here a timer of the
  // window's thread is what lets the held file go.
  server.http.Hold(download);
  bool released = false;
  // A timer of 0 ms fires only when this thread's event loop runs, and nothing here runs it but
  // the download itself. If the download blocked the thread, the answer would stay held until the
  // silence ended it, and down() would fail.
  QTimer::singleShot(0, [&] {
    released = true;
    server.http.Release(download);
  });
  // Nothing is scripted, because the file must arrive without a message.
  ScopedScriptedQuestions none;
  EXPECT_TRUE(down());
  EXPECT_TRUE(released);
  EXPECT_EQ(none->Asked().size(), 0u);
}
