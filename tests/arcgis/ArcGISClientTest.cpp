// The plan server's client: the one request frame, how answers are judged, the login and its age,
// the layers bound by their names, and the address rule for the login's credentials.
#include "arcgis/zkArcGISDataSet.h"
#include "arcgis/zkArcGISDefs.h"
#include "ArcGISMockService.h"
#include "ArcGISTestSupport.h"
#include "LogCapture.h"

#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

using mirvalo::test::Client;
using mirvalo::test::HttpFixture;
using mirvalo::test::MockFeatureService;
using mirvalo::test::ScopedScriptedQuestions;

namespace {

using Form = QList<QPair<QString, QString>>;

// Gives the path alone, since the mock files its requests by path. The client is handed
// mock.layerURL(), which is the whole address.
QString query(const MockFeatureService &mock, int id) { return mock.servicePath() + QStringLiteral("/%1/query").arg(id); }

// Sends one query through the three steps of the frame. RestPrepare starts the request and clears
// its fields, the caller adds its own, and RestPrepareFinalize appends "f" and, when asked, the
// token. ASSERT_TRUE leaves this helper only, so a caller goes on after a failure here.
void sendQuery(TzkArcGISDefs &d, const MockFeatureService &mock) {
  d.RestPrepare(mock.layerURL(0) + QStringLiteral("/query"));
  d.Request().AddParameter(QStringLiteral("where"), QStringLiteral("SameBy_Id > 0"));
  d.RestPrepareFinalize(true);
  ASSERT_TRUE(d.RestRequestExecute());
}

} // namespace

// Form is a list of pairs and not a map, so each comparison also fixes the order of the fields:
// the caller's own first, then "f", then the token.
TEST(ArcGISClient, TheRequestFrameBeforeAndAfterTheLogin) {
  MockFeatureService mock;
  Client client;
  TzkArcGISDefs &d = *client.defs;

  sendQuery(d, mock);
  HttpFixture::Request r = mock.last(query(mock, 0));
  EXPECT_EQ(r.Method, "POST");
  EXPECT_EQ(r.Headers.value("content-type"), "application/x-www-form-urlencoded;charset=\"UTF-8\"");
  // Before a login the token field goes along with an empty value and no Authorization header is
  // sent. After it the same query loses the token field and carries the header instead, so the two
  // ways never mix.
  EXPECT_EQ(r.Form(), (Form{{"where", "SameBy_Id > 0"}, {"f", "JSON"}, {"token", ""}}));
  EXPECT_FALSE(r.Headers.contains("authorization"));

  ASSERT_TRUE(d.LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("hemligt"), true));
  // The discovery of the login itself still sends the empty token.
  EXPECT_EQ(mock.last(mock.servicePath()).Form(), (Form{{"f", "JSON"}, {"token", ""}}));
  // Ids 0 and 2 are both described during the login, but returnIdsOnly goes with the first and not
  // with the second.
  EXPECT_EQ(mock.last(mock.servicePath() + QStringLiteral("/0")).Form(),
            (Form{{"f", "JSON"}, {"token", ""}, {"returnIdsOnly", "False"}}));
  EXPECT_EQ(mock.last(mock.servicePath() + QStringLiteral("/2")).Form(), (Form{{"f", "JSON"}, {"token", ""}}));

  sendQuery(d, mock);
  r = mock.last(query(mock, 0));
  EXPECT_EQ(r.Form(), (Form{{"where", "SameBy_Id > 0"}, {"f", "JSON"}}));
  // HTTP's Basic scheme wants user and password joined by a colon and then base64 coded, here
  // "ren:hemligt".
  EXPECT_EQ(r.Headers.value("authorization"), "Basic " + QByteArray("ren:hemligt").toBase64());

  // Every request starts from no fields; without bToken only "f" goes.
  d.RestPrepare(mock.layerURL(0) + QStringLiteral("/query"));
  d.RestPrepareFinalize(false);
  ASSERT_TRUE(d.RestRequestExecute());
  EXPECT_EQ(mock.last(query(mock, 0)).Form(), (Form{{"f", "JSON"}}));
}

// Runs one request per row and checks three things that must agree: the code kept in RestCode, the
// message shown, and whether JSONIsUnAuth takes the answer for a refusal of rights.
TEST(ArcGISClient, AnswersAreJudgedByTheirErrorObjectAndTheirStatus) {
  MockFeatureService mock;
  Client client;
  TzkArcGISDefs &d = *client.defs;
  struct Row {
    HttpFixture::Response answer;
    int code;
    const char *box;  // the message shown, or null for none
  };
  // An error object's own code is kept; otherwise the HTTP status is, even 200 for a page that is
  // not JSON. The 500 row is the exception: RestCode stays 0 while the message still names the
  // status. The row with an empty feature list would parse, but its text/html type alone makes it
  // a failure. Code 400 is the one that shows no message.
  const Row rows[] = {
      {MockFeatureService::error(400), 400, nullptr},
      {MockFeatureService::error(403, "Ingen rätt"), 403, "Kod: 403 - Ingen rätt"},
      {{401, "text/html", "<html><body>Inloggning krävs</body></html>"}, 401, "HTTP 401"},
      {{200, "text/html", "<html>ok?</html>"}, 200, "HTTP 200"},
      {{404, "application/json", "{}"}, 404, "HTTP 404"},
      {{200, "text/html", "{\"features\":[]}"}, 200, "HTTP 200"},
      {{500, "text/plain", "trasig"}, 0, "HTTP 500"},
  };
  for (const Row &row : rows) {
    ScopedScriptedQuestions questions;
    // The expected text needs only to be a part of the message: the 403 row gives its first line
    // here, and the whole message with its details is compared further down.
    if (row.box) questions->ExpectMessage(mrOk, QString::fromUtf8(row.box));
    // Queued before the request is sent, because it replaces the answer to the next request and
    // nothing after that.
    mock.failNext(row.answer);
    d.RestPrepare(mock.layerURL(0) + QStringLiteral("/query"));
    d.RestPrepareFinalize(true);
    EXPECT_FALSE(d.RestRequestExecute()) << row.code;
    EXPECT_EQ(d.RestCode(), row.code);
    // Of these rows only 400 and 403 count as lacking rights. A 401 page does not, although HTTP
    // uses that status for a missing login.
    EXPECT_EQ(d.JSONIsUnAuth(), row.code == 400 || row.code == 403) << row.code;
    if (row.code == 403) {
      EXPECT_EQ(d.RestDetails(), (QStringList{"rad 1", "rad 2"}));
      QString text = questions->Asked().back().Text;
      // The carriage returns are taken out first, so the comparison holds whichever line ending
      // the message uses.
      EXPECT_EQ(text.remove(u'\r'), QStringLiteral("Kod: 403 - Ingen rätt\n\nDetaljer:\nrad 1\nrad 2\n"));
    }
  }
  // An answer that parses and has no error is a success.
  EXPECT_TRUE(d.RestResponseParse("{\"features\":[]}"));
  EXPECT_EQ(d.RestCode(), 0);
}

// Opening a table, listing ids and looking up a GUID are separate reads. Each must meet a refused
// answer with the same message as the plain request, and give its caller a result that stands for
// failure.
TEST(ArcGISClient, EveryReadJudgesItsAnswerAsTheRequestFrameDoes) {
  MockFeatureService mock;
  Client client;
  TzkArcGISDefs &d = *client.defs;
  ASSERT_TRUE(d.LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));
  TzkArcGISLayer &inv = *d.LayerInvPkt();
  struct Row {
    HttpFixture::Response answer;
    const char *box;
  };
  const Row rows[] = {{MockFeatureService::error(498, "Ogiltig token"), "Kod: 498 - Ogiltig token"},
                      {{401, "text/html", "<html>Ej behörig</html>"}, "HTTP 401"},
                      {{200, "text/html", "<html>relä</html>"}, "HTTP 200"}};
  // A refused answer is no table, no id list and no object id: not an empty one.
  const std::function<bool()> reads[] = {
      [&] { return inv.OpenTable(false) == nullptr; },
      [&] { return inv.OpenTable(qint64(7)) == nullptr; },
      [&] { return inv.IdsOnlyGet(false).isEmpty(); },
      [&] { return inv.GUID2ObjectId(QStringLiteral("{P7}")) == -1; },
  };
  // Three answers times four reads makes twelve rounds. Each queues its own answer and expects its
  // own message, so a read that let a refusal pass in silence would show up under its row and
  // number.
  for (const Row &row : rows)
    for (size_t i = 0; i < std::size(reads); ++i) {
      ScopedScriptedQuestions questions;
      questions->ExpectMessage(mrOk, QString::fromUtf8(row.box));
      mock.failNext(row.answer);
      EXPECT_TRUE(reads[i]()) << row.box << " read " << i;
    }
  // The same GUID gives 7 once the server answers normally, so the -1 above came from the refusal
  // and not from a missing record.
  EXPECT_EQ(inv.GUID2ObjectId(QStringLiteral("{P7}")), 7);

  // A layer whose description cannot be read is not bound: without its fields every local object
  // would look new to the server.
  const QString bete = mock.servicePath() + QStringLiteral("/0");
  // Unlike failNext, a route stays in force, so the description of layer 0 is refused in both
  // logins below.
  mock.http.Route(bete, MockFeatureService::error(498, "Ogiltig token"));
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("Kod: 498"));
  // The login as a whole still succeeds, since the inventory point layer can be read. Only the
  // layer with the refused description is left unbound.
  ASSERT_TRUE(d.LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));
  EXPECT_EQ(d.LayerBete(), nullptr);
  EXPECT_NE(d.LayerInvPkt(), nullptr);
  // Expected a second time because the new login reads the descriptions again and so shows the
  // message again.
  questions->ExpectMessage(mrOk, QStringLiteral("Kod: 498"));
  ASSERT_TRUE(d.LoginDo(d.LoginServer(), d.LoginServiceDir(), d.LoginUser(), d.LoginPW(), false));
  EXPECT_EQ(d.LayerBete(), nullptr);
}

// Moves an injected clock around the limit. The login is held active through 58 minutes and 59
// seconds and is over at 59 minutes sharp, one minute before the 60 that the status text counts
// down from.
TEST(ArcGISClient, ALoginLastsFiftyNineWholeMinutes) {
  MockFeatureService mock;
  Client client;
  TzkArcGISDefs &d = *client.defs;
  QDateTime clock = QDateTime(QDate(2026, 3, 1), QTime(8, 0), QTimeZone::utc());
  // The clock is captured by reference, so moving the variable on is enough for the client to see
  // a later time.
  d.OnNow = [&clock] { return clock; };
  int windows = 0;
  // Counts the login windows and answers false, as the raised count is not below zero. Login()
  // then has to report failure instead of logging in behind the test's back.
  d.OnLoginShow = [&windows](TzkArcGISDefs &) { return ++windows < 0; };

  EXPECT_EQ(d.LoginStatusText(), QStringLiteral("Ingen aktiv inloggning"));
  ASSERT_TRUE(d.LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));
  EXPECT_EQ(d.LogInToken(), QStringLiteral("ArlxtVyfbw"));
  EXPECT_EQ(d.LoginStatusText(), QStringLiteral("ren inloggad i 0 minuter (återstår 60)"));
  // 58 * 60 + 59 is 3539 seconds. Whole minutes are counted, so the text says 58 and the rest is
  // 60 - 58 = 2, with the login still active and no window shown.
  clock = clock.addSecs(58 * 60 + 59);
  EXPECT_TRUE(d.LoginActive());
  EXPECT_TRUE(d.Login());
  EXPECT_EQ(windows, 0);
  EXPECT_EQ(d.LoginStatusText(), QStringLiteral("ren inloggad i 58 minuter (återstår 2)"));
  // One second more makes 3540, which is 59 whole minutes. LoginActive turns false and Login has
  // to ask through the window, which the counter shows.
  clock = clock.addSecs(1);
  EXPECT_FALSE(d.LoginActive());
  EXPECT_FALSE(d.Login());
  EXPECT_EQ(windows, 1);

  // A silent re-login that fails leaves no login that looks active.
  ASSERT_TRUE(d.LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), false));
  EXPECT_TRUE(d.LoginActive());
  // Taking away the inventory point layer makes the next login fail, though server, user and
  // password are those that just worked.
  mock.removeLayer(1);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("Inloggning misslyckades"));
  EXPECT_FALSE(d.LoginDo(d.LoginServer(), d.LoginServiceDir(), d.LoginUser(), d.LoginPW(), false));
  EXPECT_FALSE(d.LoginActive());
  EXPECT_TRUE(d.LogInToken().isEmpty());
  // A failed login must also drop what the earlier one had bound. With the old layers left in
  // place, callers that look only at the layer pointers would go on as if logged in.
  EXPECT_EQ(d.LayerInvPkt(), nullptr);
  EXPECT_EQ(d.LayerBete(), nullptr);
  EXPECT_TRUE(d.InvPktLayerURL().isEmpty());
}

// The inventory point layer is the one a login cannot do without. A missing grazing tract layer
// only leaves its own binding empty, as the test of refused answers shows.
TEST(ArcGISClient, WithoutAnInventoryPointLayerThereIsNoLogin) {
  MockFeatureService mock;
  mock.removeLayer(1);
  Client client;
  TzkArcGISDefs &d = *client.defs;
  ScopedScriptedQuestions questions;
  // The address answers, but not as a plan server does: no bare "HTTP 200".
  questions->ExpectMessage(mrOk, QStringLiteral("Inloggning misslyckades: adressen svarar men är ingen planserver"));
  EXPECT_FALSE(d.LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));
  EXPECT_FALSE(d.LoginActive());
  // The grazing tract layer is still on the server, but a login that fails binds nothing at all
  // rather than a part.
  EXPECT_EQ(d.LayerBete(), nullptr);
  EXPECT_TRUE(d.Services().empty());
}

TEST(ArcGISClient, ALoginThatFailsSaysWhetherThePlanServerRefusedOrTheAddressIsNoPlanServer) {
  MockFeatureService mock;
  Client client;
  TzkArcGISDefs &d = *client.defs;
  const QString service = mock.servicePath();
  // The message tells three cases apart: an error object means that the server refused, a 404 page
  // that the directory or the address is wrong, and a page with status 200 that something else
  // answers there. Code 0 says nothing, so its row expects the refusal without a code in brackets.
  const struct {
    HttpFixture::Response answer;
    const char *says;
  } rows[] = {
      // The server's own error object comes with a success status: a refusal, not a wrong address.
      {MockFeatureService::error(499, "Token Required"), "planservern nekade (kod 499) – kontrollera användare, lösenord och servicekatalogen Plan/FeatureServer"},
      {MockFeatureService::error(403, "You do not have permissions"), "planservern nekade (kod 403)"},
      {MockFeatureService::error(400, "Service not found"), "planservern nekade (kod 400)"},
      {MockFeatureService::error(0, "Unknown error"), "planservern nekade – kontrollera"},
      {{404, "text/html", "<html>Not Found</html>"}, "servicekatalogen Plan/FeatureServer finns inte på servern, eller adressen är ingen planserver"},
      {{200, "text/html", "<html>Välkommen</html>"}, "adressen svarar men är ingen planserver"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.says);
    // The predicate compares the whole path, so only the request for the service itself gets the
    // row's answer. The layers lie one step below and do not match it.
    mock.failWhen([service](const HttpFixture::Request &r) { return r.Url.path() == service; }, row.answer);
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("Inloggning misslyckades: ") + QString::fromUtf8(row.says));
    EXPECT_FALSE(d.LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));
    // Nothing pending means that the expected message really was shown. A login that failed in
    // silence would satisfy the other checks.
    EXPECT_EQ(questions->PendingCount(), 0);
    EXPECT_FALSE(d.LoginActive());
  }
  // Without this the last row's web page would still answer for the service. The login that
  // follows also shows that six failures leave nothing behind that blocks a good one.
  mock.failWhenClear();
  EXPECT_TRUE(d.LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));
}

// Adds a layer per row, logs in, and compares the pointer each accessor returns with the layer
// found by its exact name.
TEST(ArcGISClient, LayersAreBoundByTheirNames) {
  MockFeatureService mock;
  struct Row {
    const char *name;
    // A pointer to the accessor itself, so that one loop can ask for LayerSameBy, LayerBete and
    // the others in turn.
    TzkArcGISLayer *(TzkArcGISDefs::*binding)() const;  // null: bound to nothing
    const char *guid;
  };
  // The rows mark out how far a name may differ. BETESTRAKTER binds in capitals, while
  // ÅTGÄRDSOMRÅDEN does not and leaves the place to the row spelled with small letters. A tail
  // such as " 2" or " vår" does no harm. AtgGUID occurs for two layers, so a GUID field's name
  // does not tell which layer it belongs to.
  const Row rows[] = {
      {"Samebyar", &TzkArcGISDefs::LayerSameBy, "GlobalId"},
      {"BETESTRAKTER", &TzkArcGISDefs::LayerBete, "BetTraktGUID"},
      {"Kärnområden", &TzkArcGISDefs::LayerKarn, "KarnGUID"},
      {"Nyckelområden vår", &TzkArcGISDefs::LayerNyckel, "NyckelGUID"},
      {"Lågutnyttjade områden", &TzkArcGISDefs::LayerLagUtn, "LagUtnGUID"},
      {"ÅTGÄRDSOMRÅDEN", nullptr, ""},
      {"Åtgärdsområden", &TzkArcGISDefs::LayerAtgard, "AtgGUID"},
      {"Flyttleder", &TzkArcGISDefs::LayerFlyttLed, "LedGUID"},
      {"Flyttsträcka 2", &TzkArcGISDefs::LayerFlyttStracka, "StrGUID"},
      {"Flyttåtgärder", &TzkArcGISDefs::LayerFlyttAtgard, "AtgGUID"},
      {"Anläggningar", &TzkArcGISDefs::LayerAnlaggning, "AnlGUID"},
      {"Vägar", nullptr, ""},
  };
  // The mock's own grazing tract layer has to go, or it would compete with the BETESTRAKTER row
  // for the same binding.
  mock.removeLayer(0);
  int id = 10;
  // Each layer has an OBJECTID field and nothing else. The GUID field's name expected below can
  // therefore only come from the layer's name, not from its field list. Ids from 10 up keep clear
  // of the mock's own.
  for (const Row &r : rows) mock.addLayer(id++, QString::fromUtf8(r.name), {MockFeatureService::field("OBJECTID", "esriFieldTypeOID")});
  Client client;
  TzkArcGISDefs &d = *client.defs;
  ASSERT_TRUE(d.LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));
  ASSERT_EQ(d.Services().size(), 1u);
  const auto &layers = d.Services()[0]->Layers();
  for (const Row &r : rows) {
    const TzkArcGISLayer *lay = nullptr;
    for (const auto &l : layers)
      if (l->Name() == QString::fromUtf8(r.name)) lay = l.get();
    ASSERT_TRUE(lay) << r.name;
    EXPECT_EQ(lay->FldGUID(), QString::fromUtf8(r.guid)) << r.name;
    if (r.binding) {
      // The inner parentheses are needed: the call binds tighter than .*, so the member pointer
      // must be joined to its object first.
      EXPECT_EQ((d.*r.binding)(), lay) << r.name;
    }
  }
  EXPECT_EQ(d.LayerInvPkt()->FldGUID(), QStringLiteral("InvPktGUID"));
  EXPECT_EQ(d.InvPktLayerURL(), mock.layerURL(1));
  ASSERT_TRUE(d.TableArsTid());
  EXPECT_EQ(d.TableArsTid()->FldGUID(), QStringLiteral("GlobalId"));
}

// The login uses the FeatureServer, but a service built from a name and a type makes its own
// address: the login's server part, then Plan/MapServer. Its layers get their addresses below that
// one.
TEST(ArcGISClient, ANamedServiceIsReadBelowTheLoginsServerAddress) {
  MockFeatureService mock;
  mock.http.Route(QStringLiteral("/arcgis/rest/services/Plan/MapServer"),
                  HttpFixture::Response{200, "application/json", R"({"layers": [{"id": 0, "name": "Betesland"}]})"});
  mock.http.Route(QStringLiteral("/arcgis/rest/services/Plan/MapServer/0"),
                  HttpFixture::Response{200, "application/json", R"({"id": 0, "name": "Betesland", "fields": []})"});
  Client client;
  TzkArcGISDefs &d = *client.defs;
  ASSERT_TRUE(d.LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));
  TzkArcGISService map(d, QStringLiteral("Plan"), stMap);
  EXPECT_TRUE(map.Load());
  ASSERT_EQ(map.Layers().size(), 1u);
  EXPECT_EQ(map.Layers()[0]->URL(), mock.http.BaseUrl() + QStringLiteral("/arcgis/rest/services/Plan/MapServer/0"));
  // The description lists no fields at all and still counts as read. Being described depends on
  // the answer, not on what it holds.
  EXPECT_TRUE(map.Layers()[0]->Described());
}

// Three addresses try the rule: the login's own server, another port on the same machine, and a
// foreign host over plain http.
TEST(ArcGISClient, TheLoginsCredentialsGoToItsOwnHostOnlyAndOverHttpsOrLoopback) {
  MockFeatureService mock;
  HttpFixture other;
  other.Route("/x", HttpFixture::Response{200, "application/json", "{}"});
  Client client;
  TzkArcGISDefs &d = *client.defs;
  ASSERT_TRUE(d.LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));
  // Another loopback server (another port) is asked without them.
  THttpRequest get;
  get.Url = QUrl(other.BaseUrl() + QStringLiteral("/x"));
  // Must hold before the next check: value(0) of an empty list is a blank request, which has no
  // such header either and would pass for the wrong reason.
  ASSERT_TRUE(HttpGetWaiting(get).Ok);
  EXPECT_FALSE(other.Requests().value(0).Headers.contains("authorization"));

  // Plain http to any other host is refused before anything is sent.
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("https"));
    d.RestPrepare(QStringLiteral("http://plan.example.org/arcgis/rest/services/Plan/FeatureServer/0/query"));
    d.RestPrepareFinalize(true);
    EXPECT_FALSE(d.RestRequestExecute());
    // Status 0 means that no HTTP answer came in, which fits a request stopped before it was sent.
    EXPECT_EQ(d.Response().Status, 0);
  }
  // Counted before the login is tried, so that the comparison below shows that the refused login
  // did not turn to the old server instead.
  const int before = int(mock.http.Requests().size());
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("Inloggning misslyckades: servern nås bara över https"));
  EXPECT_FALSE(d.LoginDo(QStringLiteral("http://plan.example.org/arcgis/rest/services/"), mock.serviceDir(),
                         QStringLiteral("ren"), QStringLiteral("pw"), true));
  EXPECT_EQ(int(mock.http.Requests().size()), before);
}

TEST(ArcGISClient, FieldsAndTheirCodedValueDomains) {
  const QJsonObject desc = QJsonDocument::fromJson(R"({"fields": [
    {"name": "Typ", "type": "esriFieldTypeSmallInteger",
     "domain": {"type": "codedValue", "name": "Typer", "codedValues": [{"name": "Bete", "code": 1}, {"name": "", "code": 2}]}},
    {"name": "Typ2", "type": "esriFieldTypeInteger", "alias": "", "length": "x",
     "domain": {"type": "codedValue", "name": "Typer", "codedValues": []}},
    {"name": "Namn", "type": "esriFieldTypeNoSuch", "alias": "Namnet", "length": 50, "domain": null},
    {"name": "Intervall", "type": "esriFieldTypeDouble", "domain": {"type": "range", "name": "R"}},
    {"name": "", "type": "esriFieldTypeString"},
    {"name": "UtanTyp"}]})").object();
  // Load gathers the coded-value domains here by name, and the fields point to the gathered ones,
  // so fields that name the same domain share it.
  TzkArcGISDomains domains;
  TzkArcGISFields fields;
  EXPECT_TRUE(fields.Load(desc, domains));
  // Six entries are listed and four are kept. The one with an empty name and the one without a
  // type are passed over, and the rest keep their order, which the indexes below rely on.
  ASSERT_EQ(fields.Count(), 4);
  EXPECT_EQ(fields[0].FieldType, esriFieldTypeSmallInteger);
  // A type name that is not known falls back to text, so the field is kept instead of lost.
  EXPECT_EQ(fields[2].FieldType, esriFieldTypeString);
  EXPECT_EQ(fields[1].Alias, QStringLiteral("Typ2"));
  EXPECT_EQ(fields[2].Alias, QStringLiteral("Namnet"));
  // The length is given as the text "x", which is no number and gives 0.
  EXPECT_EQ(fields[1].Length, 0);
  EXPECT_EQ(fields[2].Length, 50);
  ASSERT_TRUE(fields[0].Domain);
  // Both fields name the domain Typer, so both point to one object. The second listing has no
  // values, and it does not empty the first.
  EXPECT_EQ(fields[0].Domain, fields[1].Domain);
  // Two codes are listed, but the one with an empty name is dropped. The number 1 is kept as the
  // text "1".
  ASSERT_EQ(fields[0].Domain->CodedValues.size(), 1u);
  EXPECT_EQ(fields[0].Domain->CodedValues[0].Code, QStringLiteral("1"));
  EXPECT_EQ(fields[2].Domain, nullptr);
  // A range domain is not gathered, so the field is left without a domain and the count stays at
  // one.
  EXPECT_EQ(fields[3].Domain, nullptr);
  EXPECT_EQ(domains.Count(), 1);
  EXPECT_EQ(fields.Find(QStringLiteral("typ")), &fields[0]);
  EXPECT_EQ(fields.Find(QStringLiteral("TYPÅ")), nullptr);
}

TEST(ArcGISClient, ALoginToAServerThatCannotBeReachedSaysOnceInSwedishWhatToCheck) {
  mirvalo::test::LogCapture log;
  quint16 port = 0;
  {
    // Listening without a port number lets the system pick a free one. The server is gone at the
    // end of the block, so the port is known and nobody listens on it, which makes the connection
    // fail at once.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    port = closed.serverPort();
  }
  Client client;
  TzkArcGISDefs &d = *client.defs;
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("Inloggning misslyckades: Servern 127.0.0.1 tar inte emot anslutningar. "
                                                "Kontrollera serverns adress"));
  EXPECT_FALSE(d.LoginDo(QStringLiteral("http://127.0.0.1:%1/arcgis/rest/services/").arg(port),
                         QStringLiteral("Plan/FeatureServer"), QStringLiteral("ren"), QStringLiteral("pw"), true));
  // One failed login gives one message. The transport's error must not come as a box of its own
  // beside the login's.
  ASSERT_EQ(questions->Asked().size(), 1u);
  // libcurl's own English goes to the log only.
  EXPECT_FALSE(questions->Asked()[0].Text.contains(QStringLiteral("Detalj"))) << questions->Asked()[0].Text.toStdString();
  EXPECT_FALSE(questions->Asked()[0].Text.contains(QStringLiteral("Could not"))) << questions->Asked()[0].Text.toStdString();
  EXPECT_FALSE(d.LoginActive());
  // The plan-server windows' log keeps them, on the line after the sentence.
  const QStringList &shown = d.Log();
  // With a regular expression, indexOf wants the whole entry to match, hence the .* at the end.
  const qsizetype said = shown.indexOf(QRegularExpression(QStringLiteral("^Servern 127\\.0\\.0\\.1 tar inte emot anslutningar.*")));
  ASSERT_GE(said, 0) << shown.join(u'\n').toStdString();
  // Stops the test before the next entry is read, should the sentence be the last one in the log.
  ASSERT_LT(said + 1, shown.size()) << shown.join(u'\n').toStdString();
  EXPECT_TRUE(shown[said + 1].startsWith(QStringLiteral("Teknisk detalj: Could not fetch from 127.0.0.1"))) << shown.join(u'\n').toStdString();
}
