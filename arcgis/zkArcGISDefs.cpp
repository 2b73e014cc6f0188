/*
 * Runs the program's session with an ArcGIS feature server: it logs in, sends form posts, judges
 * the answers and writes shapes as ESRI JSON. A request is built with RestPrepare, the caller's
 * parameters and RestPrepareFinalize, then sent and judged by RestRequestExecute, which leaves
 * code, message and details in the object until the next one. A login loads the service, whose
 * layers are recognised by name and kept as plain pointers into FServices, so these must be
 * cleared or bound anew whenever the services change. Errors go to a dialog, or to the innermost
 * error gatherer if one is active.
 */
#include "arcgis/zkArcGISDefs.h"

#include "arcgis/zkArcGISDataSet.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "core/zkNetFailure.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The holder sits inside a function, so it is created on first use and not in an unknown order
// among other globals.
std::unique_ptr<TzkArcGISDefs> &instance() {
  static std::unique_ptr<TzkArcGISDefs> defs;
  return defs;
}

constexpr int kSweRef99TM = 3006;

// Raised by RestSend when there is no answer worth parsing; RestRequestJudged turns it into false
// and a message.
class EzkArcGISRest : public Exception {
public:
  using Exception::Exception;
};

// The parts of a shape as ESRI JSON point lists, in SWEREF 99 TM (a layer without a system is
// taken to be in it already).
std::shared_ptr<TGIS_CSCoordinateSystem> layerCS(const TGIS_Shape &shp) {
  TGIS_LayerVector *lay = shp.Layer();
  return lay ? lay->CS() : nullptr;
}

// decimals: three for metres; degrees need more, or a point moves by up to a hundred metres.
QString esriParts(const TGIS_Shape &shp, const std::shared_ptr<TGIS_CSCoordinateSystem> &source, int decimals = 3) {
  const auto target = TGIS_CSFactory::ByEPSG(kSweRef99TM);
  const bool convert = source && source->EPSG() != 0 && source->EPSG() != kSweRef99TM;
  QStringList parts;
  for (int p = 0; p < shp.GetNumParts(); ++p) {
    QStringList pts;
    for (int i = 0; i < shp.GetPartSize(p); ++i) {
      TGIS_Point pt = shp.GetPoint(p, i);
      if (convert) pt = source->ToCS(*target, pt);
      // These placeholders format numbers with a decimal point whatever the user's locale is. A
      // decimal comma would break the JSON.
      pts << QStringLiteral("[%1,%2]").arg(pt.X, 0, 'f', decimals).arg(pt.Y, 0, 'f', decimals);
    }
    parts << u'[' + pts.join(u',') + u']';
  }
  return parts.join(u',');
}

} // namespace

void TzkRESTRequest::Clear() {
  BaseURL.clear();
  Params.clear();
}

void TzkRESTRequest::AddParameter(const QString &sName, const QString &sValue) {
  Params.append(THttpFormField(sName, sValue.toUtf8()));
}

void TzkRESTRequest::AddParameterEncoded(const QString &sName, const QByteArray &Value) {
  Params.append(THttpFormField(sName, Value, true));
}

TzkArcGISDefs::TzkArcGISDefs(QObject *Owner) : QObject(Owner), FDomains(std::make_unique<TzkArcGISDomains>()) {}

TzkArcGISDefs::~TzkArcGISDefs() {
  // The hook is global, so it is taken away only if this object installed one; otherwise another
  // owner's hook would be lost.
  if (FbCredentialsSet) HttpSetCredentialHook({});
}

namespace {
// The innermost active gatherer, or null when messages are to be shown. The gatherers form a chain
// through FOuter, so they must be destroyed in the reverse order of their creation, as local
// objects are.
TzkArcGISErrorsGathered *g_gathered = nullptr;
}

TzkArcGISErrorsGathered::TzkArcGISErrorsGathered() : FOuter(g_gathered) { g_gathered = this; }

TzkArcGISErrorsGathered::~TzkArcGISErrorsGathered() {
  g_gathered = FOuter;
  if (!FOuter) return;
  // The outer one's own errors so far count each, and then what this one counted.
  QString first;
  // The outer one's open errors are counted before the inner entries are appended, and FCounted is
  // then moved to the end. In another order the inner errors would be counted twice. With two open
  // errors outside and one failure inside, the outer total grows by three, and the reason kept is
  // the outer one's first.
  FOuter->FFailures += FOuter->pending(&first);
  if (FOuter->FFirstReason.isEmpty()) FOuter->FFirstReason = first;
  FOuter->FFailures += Failures();
  if (FOuter->FFirstReason.isEmpty()) FOuter->FFirstReason = FirstReason();
  FOuter->FEntries << FEntries;
  FOuter->FCounted = int(FOuter->FEntries.size());
}

// Sets gathering aside for its lifetime, so that messages in between open as dialogs; the
// destructor puts the earlier gatherer back.
TzkArcGISErrorsShown::TzkArcGISErrorsShown() : FGathered(g_gathered) { g_gathered = nullptr; }
TzkArcGISErrorsShown::~TzkArcGISErrorsShown() { g_gathered = FGathered; }

namespace {
QString oneLine(const QString &s) {
  // A run of line breaks becomes one blank, so a message with an empty line in it still makes a
  // single log line.
  return s.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts).join(u' ');
}
} // namespace

QStringList TzkArcGISErrorsGathered::Errors() const {
  // Notices are included and the texts keep their line breaks; Lines gives the same entries
  // flattened.
  QStringList out;
  for (const TEntry &e : FEntries) out << e.Text;
  return out;
}

QStringList TzkArcGISErrorsGathered::Lines(int iFrom) const {
  QStringList out;
  for (int i = std::max(0, iFrom); i < FEntries.size(); ++i) out << oneLine(FEntries[i].Text);
  return out;
}

// Counts the errors added since FCounted and skips notices. pFirst is set only if there is one,
// preferring the short reason to the full text, so the caller should pass in an empty string.
int TzkArcGISErrorsGathered::pending(QString *pFirst) const {
  int n = 0;
  for (int i = FCounted; i < FEntries.size(); ++i) {
    if (FEntries[i].Notice) continue;
    if (n++ == 0 && pFirst) *pFirst = oneLine(FEntries[i].Reason.isEmpty() ? FEntries[i].Text : FEntries[i].Reason);
  }
  return n;
}

// Closes one object: however many errors it gave, it adds one failure. Three errors followed by
// this call count as one, but as three if it is never called, since open errors count singly.
void TzkArcGISErrorsGathered::ObjectEnd() {
  QString first;
  if (pending(&first) > 0) {
    ++FFailures;
    if (FFirstReason.isEmpty()) FFirstReason = first;
  }
  FCounted = int(FEntries.size());
}

int TzkArcGISErrorsGathered::Failures() const { return FFailures + pending(); }

QString TzkArcGISErrorsGathered::FirstReason() const {
  if (!FFirstReason.isEmpty()) return FFirstReason;
  QString first;
  pending(&first);
  return first;
}

void TzkArcGISDefs::ShowError(const QString &sMsg, const QString &sReason) {
  // The reason is kept only when gathering, for the summary; the dialog shows the message alone.
  if (g_gathered) {
    g_gathered->FEntries << TzkArcGISErrorsGathered::TEntry{sMsg, sReason, false};
    return;
  }
  MessageDlgLocalized(sMsg, mtError, {mbOK});
}

void TzkArcGISDefs::ShowNotice(const QString &sMsg, TMsgDlgType Type) {
  if (g_gathered) {
    // The last value marks the entry as a notice, which keeps it in the log lines but out of the
    // failure count. The dialog type is not kept.
    g_gathered->FEntries << TzkArcGISErrorsGathered::TEntry{sMsg, QString(), true};
    return;
  }
  MessageDlgLocalized(sMsg, Type, {mbOK});
}

// OnNow replaces the clock when set. Login times are set and compared through this one function,
// so both always come from the same clock.
QDateTime TzkArcGISDefs::now() const { return OnNow ? OnNow() : QDateTime::currentDateTimeUtc(); }

void TzkArcGISDefs::bindingsClear() {
  // These pointers own nothing; they point at layers and tables held by FServices. Clear them
  // before the services are released, as ReSet does, or they are left dangling.
  FlaySameBy = FlayBete = FlayKarn = FlayNyckel = FlayLagUtn = FlayAtgard = FlayInvPkt = FlayFlyttLed =
      FlayFlyttStracka = FlayFlyttAtgard = FlayAnlaggning = nullptr;
  FtabArsTid = nullptr;
  FsInvPktLayerURL.clear();
}

void TzkArcGISDefs::ReSet() {
  FLoginTime = QDateTime();
  FsLogInToken.clear();
  FsLogInServer.clear();
  FsLogInServiceDir.clear();
  FsLogInUser.clear();
  FsLogInPW.clear();
  if (FbCredentialsSet) HttpSetCredentialHook({});
  FbCredentialsSet = false;
  bindingsClear();
  FInvPktAttachments.Clear();
  FServices.clear();
  FDomains->Clear();
}

void TzkArcGISDefs::RestPrepare(const QString &sURL) {
  FRequest.Clear();
  FRequest.BaseURL = sURL;
}

void TzkArcGISDefs::RestPrepareFinalize(bool bToken) {
  FRequest.AddParameter(QStringLiteral("f"), QStringLiteral("JSON"));
  // After a login by user and password FsLogInToken holds only the LoggedInToken marker, which is
  // no real token and must not be sent. Any other value goes along as the token parameter.
  if (bToken && FsLogInToken.compare(LoggedInToken(), Qt::CaseInsensitive) != 0)
    FRequest.AddParameter(QStringLiteral("token"), FsLogInToken);
}

const THttpResponse &TzkArcGISDefs::RestSend() {
  // Emptied first, so that a request stopped before sending does not leave the previous answer
  // behind; LoginDo reads the status afterwards.
  FResponse = THttpResponse();
  const QUrl url(FRequest.BaseURL);
  // The login's user and password must never reach another host or travel in the clear.
  if (!TzkArcGISAttachments::URLAllowed(url))
    throw EzkArcGISRest(QStringLiteral("Servern nås bara över https: %1").arg(HttpDisplayUrl(url)));
  FResponse = HttpPostFormWaiting(Request(url), FRequest.Params,
                                  QByteArrayLiteral("application/x-www-form-urlencoded;charset=\"UTF-8\""));
  if (FResponse.Status >= 500)
    throw EzkArcGISRest(QStringLiteral("Servern %1 svarade med HTTP %2").arg(url.host(), QString::number(FResponse.Status)));
  // A plain HTTP error below 500, such as 404, is let through so that its body can be judged. No
  // answer at all, or one that broke off after a good status, ends here.
  if (FResponse.Status == 0 || (!FResponse.Ok && FResponse.Failure != THttpFailure::Status)) {
    // The window's log keeps what the transport said, after the sentence the user reads.
    const QString text = TransferFailureText(FResponse, url);
    FLog << text;
    if (const QString detail = zkNetFailureDetail(FResponse); !detail.isEmpty()) FLog << detail;
    throw EzkArcGISRest(text);
  }
  return FResponse;
}

THttpRequest TzkArcGISDefs::Request(const QUrl &Url) {
  THttpRequest req;
  req.Url = Url;
  // Without zkDefs the request keeps its default certificate setting.
  if (zkDefs) req.CaFile = zkDefs->HostCAFile();
  return req;
}

namespace {
int g_fileSilenceMs = 60000;
}

int TzkArcGISDefs::FileSilenceMs() { return g_fileSilenceMs; }
void TzkArcGISDefs::SetFileSilenceMs(int iMs) { g_fileSilenceMs = iMs; }

THttpRequest TzkArcGISDefs::FileRequest(const QUrl &Url) {
  THttpRequest req = Request(Url);
  // A read timeout: a large photograph on a slow line may take many minutes, a silent server not.
  req.TimeoutMs = 0;
  // With the total limit switched off, this silence limit is what ends a dead transfer: 60 seconds
  // unless SetFileSilenceMs has changed it for the whole program.
  req.StallTimeoutMs = g_fileSilenceMs;
  return req;
}

QString TzkArcGISDefs::TransferFailureText(const THttpResponse &r, const QUrl &url) { return zkNetFailureText(r, url); }

bool TzkArcGISDefs::RestRequestExecute() { return RestRequestJudged(true); }

bool TzkArcGISDefs::RestRequestJudged(bool bShowMsg) {
  try {
    RestSend();
    return RestResponseJudge(FResponse, bShowMsg);
  } catch (const std::exception &e) {
    // Clears what an earlier answer left, so that a transport failure is not mistaken for an error
    // reported by the server. No standard exception leaves this method; callers get false.
    FiRestCode = 0;
    FbRestErrorReported = false;
    FsRestMessage = QString::fromUtf8(e.what());
    FlstRestDetails.clear();
    if (bShowMsg) ShowError(FsRestMessage);
    return false;
  }
}

namespace {

// The content types under which the server sends its JSON ("f=json" answers come as plain text
// from some versions); none named counts as JSON.
bool jsonContentType(const QByteArray &ContentType) {
  // Parameters after the semicolon are cut off, so "text/plain; charset=utf-8" is accepted. An
  // HTML page is not.
  const QByteArray type = ContentType.split(';').value(0).trimmed().toLower();
  return type.isEmpty() || type == "application/json" || type == "text/json" || type == "text/plain" ||
         type == "application/javascript" || type == "text/javascript";
}

} // namespace

bool TzkArcGISDefs::RestResponseParse(const QByteArray &sResponse, int iStatus, const QByteArray &ContentType,
                                      bool bShowMsg) {
  FiRestCode = 0;
  FbRestErrorReported = false;
  FsRestMessage.clear();
  FlstRestDetails.clear();
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(sResponse, &err);
  const QJsonObject jo = doc.object();
  // Looked at before the status and content type, because ArcGIS servers commonly send their error
  // object with HTTP 200. A later check would take such an answer for a success.
  if (err.error == QJsonParseError::NoError && doc.isObject() && jo.contains(QStringLiteral("error"))) {
    const QJsonObject error = jo.value(QStringLiteral("error")).toObject();
    bool ok = false;
    const int code = zkArcGISJSONText(error.value(QStringLiteral("code"))).toInt(&ok);
    FiRestCode = ok ? code : 0;
    FbRestErrorReported = true;
    FsRestMessage = zkArcGISJSONText(error.value(QStringLiteral("message")));
    for (const QJsonValue &d : error.value(QStringLiteral("details")).toArray()) FlstRestDetails << zkArcGISJSONText(d);
    // Code 400 gives no message here, but the result is still false and the details stay readable
    // for the caller.
    if (bShowMsg && FiRestCode != 400) {
      QString details;
      for (const QString &d : std::as_const(FlstRestDetails)) details += d + QStringLiteral("\r\n");
      ShowError(FormatMessage(QStringLiteral("Kod: %d - %s%sDetaljer:%s%s"),
                              {QString::number(FiRestCode), FsRestMessage, QStringLiteral("\r\n\r\n"),
                               QStringLiteral("\r\n"), details}));
    }
    return false;
  }
  // A relay's error page or any other answer that is not the server's JSON is no success.
  if (iStatus < 200 || iStatus > 299 || !jsonContentType(ContentType) || err.error != QJsonParseError::NoError ||
      !doc.isObject()) {
    // Here the code is the HTTP status, not the server's own. FbRestErrorReported stays false, and
    // that is how LoginDo tells the two apart.
    FiRestCode = iStatus;
    FsRestMessage = QStringLiteral("Servern svarade inte som väntat (HTTP %1)").arg(iStatus);
    if (bShowMsg) ShowError(FsRestMessage);
    return false;
  }
  return true;
}

void TzkArcGISDefs::credentialsSet() {
  // The user and password go to the login's own server only.
  const QUrl server(FsLogInServer);
  const QString scheme = server.scheme().toLower(), host = server.host().toLower();
  const int port = server.port(scheme == QStringLiteral("https") ? 443 : 80);
  const QString user = FsLogInUser, pw = FsLogInPW;
  // The lambda holds copies, so it goes on working with the values of this moment; a change of
  // server or password takes effect only after a new call. Default ports are filled in on both
  // sides, so an address with :443 matches the same https address without it.
  HttpSetCredentialHook([scheme, host, port, user, pw](const QUrl &url, QString &u, QString &p) {
    const QString s = url.scheme().toLower();
    if (s != scheme || url.host().toLower() != host || url.port(s == QStringLiteral("https") ? 443 : 80) != port)
      return false;
    u = user;
    p = pw;
    return true;
  });
  FbCredentialsSet = true;
}

bool TzkArcGISDefs::LoginDo(const QString &sServer, const QString &sServiceDir, const QString &sUser,
                            const QString &sPW, bool bShowMsg) {
  if (bShowMsg) ReSet();
  // A silent re-login to the same service keeps the layer objects that callers (a replication run,
  // an attachment list in the middle of a download) hold; only the login itself is renewed.
  std::vector<std::unique_ptr<TzkArcGISService>> held;
  // The services are moved out so that clearing FServices below does not destroy them. They return
  // through keepHeld, on success as well as on failure.
  if (!bShowMsg && sServer == FsLogInServer && sServiceDir == FsLogInServiceDir) held = std::move(FServices);
  // Returns false if nothing was held. Otherwise the old objects come back and the bindings are
  // rebuilt from them, limited to layers and tables already described.
  const auto keepHeld = [this, &held] {
    if (held.empty()) return false;
    bindingsClear();
    FServices = std::move(held);
    for (const auto &service : FServices) {
      for (const auto &lay : service->Layers())
        if (lay->Described()) LayerBind(*lay);
      for (const auto &tab : service->Tables())
        if (tab->Described()) TableBind(*tab);
    }
    return true;
  };
  FsLogInServer = sServer;
  FsLogInServiceDir = sServiceDir;
  FsLogInUser = sUser;
  FsLogInPW = sPW;
  const auto failed = [this, &keepHeld](const QString &why) {
    // A failed silent re-login must not leave a login that looks active while nothing is bound;
    // the held layer objects stay alive for their holders, unbound.
    if (keepHeld()) bindingsClear();
    FsLogInToken.clear();
    FLoginTime = QDateTime();
    ShowError(QStringLiteral("Inloggning misslyckades: %1").arg(why));
    return false;
  };
  // Needs the server fields assigned above, and stands before credentialsSet so that the user and
  // password are not armed for an address that is refused.
  if (!TzkArcGISAttachments::URLAllowed(QUrl(ServiceURL())))
    return failed(QStringLiteral("servern nås bara över https"));
  credentialsSet();
  bindingsClear();
  // A silent re-login to the same service keeps the point's attachment list that a download in
  // progress walks through.
  if (held.empty()) FInvPktAttachments.Clear();
  FServices.clear();
  try {
    auto service = std::make_unique<TzkArcGISService>(*this, QString(), stFeature);
    service->Load();
    // The bindings were cleared above, so a set FlayInvPkt proves that the server answered with a
    // real plan service. This is the test for a successful login, in a silent renewal too.
    if (!FlayInvPkt) {
      const int status = FResponse.Status;
      QString why;
      // The order matters: a refusal reported by the server can come with status 200, and would
      // otherwise be described as an address that is no plan server.
      if (RestErrorReported()) {
        // A plan server reports a refused token, a missing right or an unknown service in its own
        // error object, with a success status: the address is right, the login or directory not.
        FLog << QStringLiteral("Planservern svarade: %1 %2").arg(RestCode()).arg(RestMessage());
        why = QStringLiteral("planservern nekade%1 – kontrollera användare, lösenord och servicekatalogen %2")
                  .arg(RestCode() ? QStringLiteral(" (kod %1)").arg(RestCode()) : QString())
                  .arg(sServiceDir);
      } else if (status >= 200 && status <= 299) {
        // An answer that lists no inventory point layer comes from something else than a plan server.
        why = QStringLiteral("adressen svarar men är ingen planserver");
      } else if (status == 404) {
        why = QStringLiteral("servicekatalogen %1 finns inte på servern, eller adressen är ingen planserver").arg(sServiceDir);
      } else if (status == 401 || status == 403) {
        why = QStringLiteral("HTTP %1, servern nekade åtkomst – kontrollera användare och lösenord").arg(status);
      } else {
        why = status ? QStringLiteral("HTTP %1").arg(status) : TransferFailureText(FResponse, QUrl(ServiceURL()));
      }
      // The bindings may point into the newly loaded service, which is destroyed when this method
      // returns.
      bindingsClear();
      return failed(why);
    }
    // In a silent renewal the new service has served only as a test and is dropped; keepHeld has
    // by then bound the pointers to the old objects. Otherwise the new service is moved into
    // FServices, and its layers stay at the same addresses.
    if (!keepHeld()) FServices.push_back(std::move(service));
    FsInvPktLayerURL = FlayInvPkt ? FlayInvPkt->URL() : QString();
    FsLogInToken = LoggedInToken();
    FLoginTime = now();
    return true;
  } catch (const std::exception &e) {
    bindingsClear();
    return failed(QString::fromUtf8(e.what()));
  }
}

bool TzkArcGISDefs::LoginAgain() {
  // Passes the fields themselves by reference. That works because the false argument skips ReSet,
  // which would empty them before LoginDo had read them.
  if (!FsLogInServer.isEmpty())
    return LoginDo(FsLogInServer, FsLogInServiceDir, FsLogInUser, FsLogInPW, false);
  SetLoginActive(false);
  return LoginAuto();
}

bool TzkArcGISDefs::LoginActive() const {
  if (FsLogInToken.isEmpty() || !FLoginTime.isValid()) return false;
  // Whole minutes are compared: a login 58 minutes and 59 seconds old is active, at 59 minutes it
  // is not.
  return FLoginTime.secsTo(now()) / 60 < 59;
}

void TzkArcGISDefs::SetLoginActive(bool Value) {
  FsLogInToken = Value ? LoggedInToken() : QString();
  FLoginTime = Value ? now() : QDateTime();
}

QString TzkArcGISDefs::LoginStatusText() const {
  if (!LoginActive()) return QStringLiteral("Ingen aktiv inloggning");
  const qint64 minutes = FLoginTime.secsTo(now()) / 60;
  return FormatMessage(QStringLiteral("%s inloggad i %d minuter (återstår %d)"),
                       {FsLogInUser, QString::number(minutes), QString::number(60 - minutes)});
}

bool TzkArcGISDefs::loginBy(const std::function<bool(TzkArcGISDefs &)> &f) {
  if (!f || !f(*this)) return false;
  // A window that says it logged in without the server (a test's) marks the login made itself.
  if (!LoginActive()) SetLoginActive(true);
  return true;
}

bool TzkArcGISDefs::Login() {
  if (LoginActive()) return true;
  // The callback's answer is not used; what counts is whether a login is active afterwards.
  // LoginAuto does the same but tries the saved login first and opens the window only if that
  // fails.
  loginBy(OnLoginShow);
  return LoginActive();
}

bool TzkArcGISDefs::LoginAuto() {
  if (LoginActive()) return true;
  if (!loginBy(OnLoginSaved)) loginBy(OnLoginShow);
  return LoginActive();
}

void TzkArcGISDefs::LayerBind(TzkArcGISLayer &lay) {
  struct Bind {
    const char *text;
    bool whole;
    TzkArcGISLayer *TzkArcGISDefs::*field;
    const char *guid;
  };
  static const Bind binds[] = {
      {"sameby", false, &TzkArcGISDefs::FlaySameBy, "GlobalId"},
      {"betestrakter", false, &TzkArcGISDefs::FlayBete, "BetTraktGUID"},
      {"kärnområden", false, &TzkArcGISDefs::FlayKarn, "KarnGUID"},
      {"nyckelområden", false, &TzkArcGISDefs::FlayNyckel, "NyckelGUID"},
      {"lågutnyttjade områden", false, &TzkArcGISDefs::FlayLagUtn, "LagUtnGUID"},
      {"Åtgärdsområden", true, &TzkArcGISDefs::FlayAtgard, "AtgGUID"},
      {"inventeringspunkter", false, &TzkArcGISDefs::FlayInvPkt, "InvPktGUID"},
      {"flyttled", false, &TzkArcGISDefs::FlayFlyttLed, "LedGUID"},
      {"flyttsträcka", false, &TzkArcGISDefs::FlayFlyttStracka, "StrGUID"},
      {"flyttåtgärd", false, &TzkArcGISDefs::FlayFlyttAtgard, "AtgGUID"},
      {"anläggning", false, &TzkArcGISDefs::FlayAnlaggning, "AnlGUID"},
  };
  // The first row that fits wins, and most rows need only be part of the layer's name, so a more
  // general text placed above a longer one would take its layers. A layer that fits no row stays
  // unbound, and a later layer that fits the same row replaces the earlier one.
  const QString name = zkArcGISLowerAZ(lay.Name());
  for (const Bind &b : binds) {
    const QString text = QString::fromUtf8(b.text);
    if (b.whole ? zkArcGISSameName(lay.Name(), text) : name.contains(text)) {
      this->*b.field = &lay;
      lay.SetFldGUID(QString::fromLatin1(b.guid));
      return;
    }
  }
}

void TzkArcGISDefs::TableBind(TzkArcGISTable &tab) {
  if (!zkArcGISSameName(tab.Name(), QStringLiteral("Årstid"))) return;
  FtabArsTid = &tab;
  tab.SetFldGUID(QStringLiteral("GlobalId"));
}

QString TzkArcGISDefs::JSONESRIPoint(const TGIS_Shape &shp) const {
  // A shape without points gives a default point rather than a read outside the part. The
  // coordinates are converted when needed, so the number 3006 written with them holds.
  TGIS_Point pt = shp.GetNumParts() > 0 && shp.GetPartSize(0) > 0 ? shp.GetPoint(0, 0) : TGIS_Point{};
  const auto source = layerCS(shp);
  if (source && source->EPSG() != 0 && source->EPSG() != kSweRef99TM)
    pt = source->ToCS(*TGIS_CSFactory::ByEPSG(kSweRef99TM), pt);
  return QStringLiteral("\"geometry\" : {\"x\" : %1, \"y\" : %2, \"spatialReference\" : {\"wkid\" : %3}}")
      .arg(pt.X, 0, 'f', 3)
      .arg(pt.Y, 0, 'f', 3)
      .arg(kSweRef99TM);
}

QString TzkArcGISDefs::JSONESRIArc(const TGIS_Shape &shp) const {
  // A line goes in its layer's own system, which the server is told; a layer without one is
  // taken as SWEREF 99 TM, as the point writer takes it.
  const auto source = layerCS(shp);
  const int epsg = source && source->EPSG() != 0 ? source->EPSG() : kSweRef99TM;
  // Passing null keeps esriParts from converting, since the layer's own system number is sent
  // along. Degrees get nine decimals, other units three.
  return QStringLiteral("\"geometry\" : {\"paths\" : [%1], \"spatialReference\" : {\"wkid\" : %2}}")
      .arg(esriParts(shp, nullptr, source && source->IsGeographic() ? 9 : 3))
      .arg(epsg);
}

QString TzkArcGISDefs::JSONESRIPolygon(const TGIS_Shape &shp) const {
  TGIS_Topology topo;
  // Works on a repaired copy, or on the original when FixShape gives none. The coordinate system
  // is taken from the original shape in both cases, and the rings are converted to SWEREF 99 TM.
  std::unique_ptr<TGIS_Shape> fixed = topo.FixShape(shp);
  return QStringLiteral("\"geometry\" : {\"rings\" : [%1], \"spatialReference\" : {\"wkid\" : %2}}")
      .arg(esriParts(fixed ? *fixed : shp, layerCS(shp)))
      .arg(kSweRef99TM);
}

TzkArcGISDefs *GetArcGISDefs() {
  // Created on the first call, and again on the first call after FreeArcGISDefs. Pointers obtained
  // earlier are invalid once it has been freed, so fetch it anew instead of storing it.
  if (!instance()) instance() = std::make_unique<TzkArcGISDefs>();
  return instance().get();
}

void FreeArcGISDefs() { instance().reset(); }
