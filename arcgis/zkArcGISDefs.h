#pragma once
// The program-wide client of the sameby's ArcGIS server: the one request frame every server
// operation goes through, the login (its values, its time and the layers bound at login), the
// outcome of the last answer, and the log the replication writes.
#include "arcgis/zkArcGISAttachments.h"
#include "platform/HttpClient.h"
#include "platform/Property.h"
#include "platform/Questions.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TGIS_Shape;
class TzkArcGISLayer;
class TzkArcGISTable;
class TzkArcGISService;
class TzkArcGISDomains;

// The one request of the client: the resource address and the form fields of its POST body.
struct TzkRESTRequest {
  QString BaseURL;
  QList<THttpFormField> Params;
  void Clear();
  void AddParameter(const QString &sName, const QString &sValue);
  // A value already percent-encoded, sent as it is.
  void AddParameterEncoded(const QString &sName, const QByteArray &Value);
};

// While one lives, the client's error messages are gathered here instead of each waiting in a box
// of its own, so that a run over many objects can tell them once. One made inside another hands
// its messages on to the outer one when it ends.
class TzkArcGISErrorsGathered {
public:
  TzkArcGISErrorsGathered();
  ~TzkArcGISErrorsGathered();
  TzkArcGISErrorsGathered(const TzkArcGISErrorsGathered &) = delete;
  TzkArcGISErrorsGathered &operator=(const TzkArcGISErrorsGathered &) = delete;
  // Every message, notices (a retry, the text that was sent) included.
  QStringList Errors() const;
  // The messages on one line each.
  QStringList Lines(int iFrom = 0) const;
  // The errors gathered since the last call belong to one object: they count as one failure.
  void ObjectEnd();
  // The failures: one per object that met errors, and one per error outside an object.
  int Failures() const;
  // Why the first failure happened, on one line; empty when none did.
  QString FirstReason() const;

private:
  friend class TzkArcGISDefs;
  struct TEntry {
    QString Text;
    QString Reason;  // what to quote when it is the first failure; Text when empty
    bool Notice = false;
  };
  // The errors from iFrom on that are not yet counted, and the first one's reason.
  int pending(QString *pFirst = nullptr) const;
  TzkArcGISErrorsGathered *FOuter;
  QList<TEntry> FEntries;
  int FCounted = 0;  // entries before this are in FFailures
  int FFailures = 0;
  QString FFirstReason;
};

// While one lives, error messages are shown again, for a window the user answers in the middle of
// a gathering run (the login).
class TzkArcGISErrorsShown {
public:
  TzkArcGISErrorsShown();
  ~TzkArcGISErrorsShown();
  TzkArcGISErrorsShown(const TzkArcGISErrorsShown &) = delete;
  TzkArcGISErrorsShown &operator=(const TzkArcGISErrorsShown &) = delete;

private:
  TzkArcGISErrorsGathered *FGathered;
};

class TzkArcGISDefs : public QObject {
  Q_OBJECT
public:
  explicit TzkArcGISDefs(QObject *Owner = nullptr);
  ~TzkArcGISDefs() override;

  // What "logged in" holds as its token: the relay's basic authentication carries the identity.
  static QString LoggedInToken() { return QStringLiteral("ArlxtVyfbw"); }

  // Back to no login: values, time, bindings, services and domains emptied.
  void ReSet();

  // The request frame. RestPrepare empties the fields and sets the whole resource address;
  // RestPrepareFinalize appends "f" and (bToken, unless logged in) "token".
  void RestPrepare(const QString &sURL);
  void RestPrepareFinalize(bool bToken);
  // Sends the prepared request and keeps the answer; throws for a refused address, a failed
  // transfer and a status of 500 or above.
  const THttpResponse &RestSend();
  // Sends and judges the answer; a failure is shown in the error message box.
  bool RestRequestExecute();
  // The one judgement of every answer of the server: true for a JSON object without "error", from
  // a 2xx status, whose content type (when it names one) is JSON or plain text; fills the code,
  // message and details. With bShowMsg an error object's text is shown unless its code is 400, and
  // any other failure is shown naming the status.
  bool RestResponseParse(const QByteArray &sResponse, int iStatus = 200, const QByteArray &ContentType = {},
                         bool bShowMsg = true);
  bool RestResponseJudge(const THttpResponse &r, bool bShowMsg = true) {
    return RestResponseParse(r.Body, r.Status, r.ContentType, bShowMsg);
  }
  // Sends the prepared request and judges the answer as RestRequestExecute, but a failure to send
  // is shown only with bShowMsg.
  bool RestRequestJudged(bool bShowMsg);
  // The last answer's code was 400 or 403.
  bool JSONIsUnAuth() const { return FiRestCode == 400 || FiRestCode == 403; }

  TzkRESTRequest &Request() { return FRequest; }
  const THttpResponse &Response() const { return FResponse; }
  int RestCode() const { return FiRestCode; }
  // The last answer was the server's own error object (its code and message in RestCode/RestMessage).
  bool RestErrorReported() const { return FbRestErrorReported; }
  QString RestMessage() const { return FsRestMessage; }
  const QStringList &RestDetails() const { return FlstRestDetails; }

  // Logs in: reads the service at sServer + sServiceDir and binds its layers. bShowMsg starts from
  // no login (the login window); without it the earlier values stay (a silent re-login).
  bool LoginDo(const QString &sServer, const QString &sServiceDir, const QString &sUser, const QString &sPW,
               bool bShowMsg);
  // Logs in again silently with the held values, or, when none are held, through LoginAuto.
  bool LoginAgain();
  // A token is held and fewer than 59 whole minutes have passed since the login.
  bool LoginActive() const;
  // Kept for callers that mark a login as made or gone without the server.
  void SetLoginActive(bool Value);
  QString LoginStatusText() const;
  // The login window when no login is active; whether one is active afterwards.
  bool Login();
  // As Login, but the saved values are tried silently first.
  bool LoginAuto();

  // The silent login with the remembered values and the modal login window; each returns whether
  // it logged in. Set by the login window's unit.
  std::function<bool(TzkArcGISDefs &)> OnLoginSaved;
  std::function<bool(TzkArcGISDefs &)> OnLoginShow;
  // The clock of the login's age; the system clock when unset.
  std::function<QDateTime()> OnNow;

  QString LoginServer() const { return FsLogInServer; }
  QString LoginServiceDir() const { return FsLogInServiceDir; }
  QString LoginUser() const { return FsLogInUser; }
  QString LoginPW() const { return FsLogInPW; }
  QString LogInToken() const { return FsLogInToken; }
  QDateTime LoginTime() const { return FLoginTime; }
  QString ServiceURL() const { return FsLogInServer + FsLogInServiceDir; }

  // The server layers bound at login by their names; null when the service has none.
  TzkArcGISLayer *LayerSameBy() const { return FlaySameBy; }
  TzkArcGISLayer *LayerBete() const { return FlayBete; }
  TzkArcGISLayer *LayerKarn() const { return FlayKarn; }
  TzkArcGISLayer *LayerNyckel() const { return FlayNyckel; }
  TzkArcGISLayer *LayerLagUtn() const { return FlayLagUtn; }
  TzkArcGISLayer *LayerAtgard() const { return FlayAtgard; }
  TzkArcGISLayer *LayerInvPkt() const { return FlayInvPkt; }
  TzkArcGISLayer *LayerFlyttLed() const { return FlayFlyttLed; }
  TzkArcGISLayer *LayerFlyttStracka() const { return FlayFlyttStracka; }
  TzkArcGISLayer *LayerFlyttAtgard() const { return FlayFlyttAtgard; }
  TzkArcGISLayer *LayerAnlaggning() const { return FlayAnlaggning; }
  TzkArcGISTable *TableArsTid() const { return FtabArsTid; }
  TzkArcGISDomains &Domains() { return *FDomains; }
  const std::vector<std::unique_ptr<TzkArcGISService>> &Services() const { return FServices; }

  // Binds a layer of the service by its name (feature services); sets its GUID column.
  void LayerBind(TzkArcGISLayer &lay);
  void TableBind(TzkArcGISTable &tab);

  // ESRI JSON "geometry" members, in SWEREF 99 TM with three decimals.
  QString JSONESRIPoint(const TGIS_Shape &shp) const;
  QString JSONESRIArc(const TGIS_Shape &shp) const;
  QString JSONESRIPolygon(const TGIS_Shape &shp) const;

  QStringList &Log() { return FLog; }
  const QStringList &Log() const { return FLog; }

  // The feature-layer URL of the server's inventory-point layer (empty until it is bound) and the
  // attachment list of its features.
  MIRVALO_PROPERTY(QString, InvPktLayerURL, FsInvPktLayerURL)
  TzkArcGISAttachments &InvPktAttachments() { return FInvPktAttachments; }

  // Shows a text in the program's error message box, or gathers it (TzkArcGISErrorsGathered),
  // where sReason, when given, is what a summary quotes of it.
  static void ShowError(const QString &sMsg, const QString &sReason = QString());
  // The same for a text that goes with an error but is none itself (a retry, what was sent); a
  // gathering logs it and counts no failure for it.
  static void ShowNotice(const QString &sMsg, TMsgDlgType Type = mtError);
  // A request to the plan server, trusting the sameby's own certificate authority when one is set.
  static THttpRequest Request(const QUrl &Url);
  // A request that carries an attachment's file either way: it fails only after FileSilenceMs
  // without a byte, however long the whole file takes on a slow line.
  static THttpRequest FileRequest(const QUrl &Url);
  static int FileSilenceMs();
  static void SetFileSilenceMs(int iMs);
  // A transfer that reached no answer, worded for the user: what failed and what to check (libcurl's
  // text goes to the log).
  static QString TransferFailureText(const THttpResponse &r, const QUrl &url);

  // The user's season calendar (the normal year) written into the server's season table records
  // of the current sameby; false when not logged in, without the table, or when an update failed.
  bool UpdateMyArsTider();
  // The current sameby's server record gets the season description's plain text and the file,
  // zipped under the default name, as its attachment; false when no record was updated or an
  // update or upload failed.
  bool UpdateMySameby(const QString &sArstidsBeskrivningPath);
  // The private temporary folder of one sameby feature's attachments: the temporary folder and
  // the ExtId made safe as one folder name; empty when that is not possible.
  static QString SameByFeatureFolder(const QString &sExtId, qint64 iObjectId);
  // Empties that folder and downloads the feature's attachments into it, zips unpacked; the
  // folder, or empty when the ExtId names none. pbListed (when given) tells whether the feature's
  // list of attachments could be read.
  QString SameByFeatureDownload(const QString &sExtId, qint64 iObjectId, bool *pbListed = nullptr);

private:
  QDateTime now() const;
  bool loginBy(const std::function<bool(TzkArcGISDefs &)> &f);
  void bindingsClear();
  void credentialsSet();

  TzkRESTRequest FRequest;
  THttpResponse FResponse;
  TzkArcGISLayer *FlaySameBy = nullptr, *FlayBete = nullptr, *FlayKarn = nullptr, *FlayNyckel = nullptr,
                 *FlayLagUtn = nullptr, *FlayAtgard = nullptr, *FlayInvPkt = nullptr, *FlayFlyttLed = nullptr,
                 *FlayFlyttStracka = nullptr, *FlayFlyttAtgard = nullptr, *FlayAnlaggning = nullptr;
  TzkArcGISTable *FtabArsTid = nullptr;
  std::vector<std::unique_ptr<TzkArcGISService>> FServices;
  std::unique_ptr<TzkArcGISDomains> FDomains;
  int FiRestCode = 0;
  bool FbRestErrorReported = false;
  QString FsRestMessage;
  QStringList FlstRestDetails;
  QDateTime FLoginTime;
  QString FsLogInToken, FsLogInServer, FsLogInServiceDir, FsLogInUser, FsLogInPW;
  bool FbCredentialsSet = false;
  QString FsInvPktLayerURL;
  TzkArcGISAttachments FInvPktAttachments{*this};
  QStringList FLog;
};

// The program-wide client, made on the first call.
TzkArcGISDefs *GetArcGISDefs();
// Frees the program-wide client at program end.
void FreeArcGISDefs();
