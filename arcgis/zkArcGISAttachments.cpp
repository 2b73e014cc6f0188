/*
 * Lists, downloads, uploads and deletes the attachments of one server feature through the shared
 * ArcGIS client. Load comes first: it fills the list and notes whether the server really gave one,
 * and the comparing uploads refuse to work without that. They weigh the local paths against the
 * list by name and size, then delete and send as needed. The list is a picture from the last Load;
 * deleting or uploading does not edit it here, so a new Load is needed to see the result. Failures
 * go to the client's log, and transfers are tried at most twice.
 */
#include "arcgis/zkArcGISAttachments.h"

#include "arcgis/zkArcGISDataSet.h"
#include "arcgis/zkArcGISDefs.h"
#include "core/zkDefs.h"
#include "core/zkNetFailure.h"
#include "plan/zkPlanHooks.h"
#include "platform/HttpClient.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <optional>

namespace {

// The window goes on painting while a file comes; only a silent server ends the wait.
THttpResponse get(const QUrl &url) { return HttpGetWaiting(TzkArcGISDefs::FileRequest(url)); }

// Gives an empty path when there is no temporary folder or the folder cannot be made. The
// permissions are set on every call, so a folder left from before is also narrowed to its owner.
QString attachmentsDir() {
  // Only our own private folder: a server-given name must not reach anywhere else.
  const QString base = zkDefs ? zkDefs->TempDir() : QString();
  if (base.isEmpty()) return {};
  const QString dir = base + QStringLiteral("/ArcGISBilagor");
  if (!QDir().mkpath(dir)) return {};
  QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return dir;
}

} // namespace

// The paths waiting for upload stay: Load calls this, and they may have been gathered before it.
// They have their own Paths2UploadClear.
void TzkArcGISAttachments::Clear() {
  FItems.clear();
  FsFeatureURL.clear();
  FbListed = false;
}

bool TzkArcGISAttachments::URLAllowed(const QUrl &Url) {
  if (!Url.isValid()) return false;
  const QString scheme = Url.scheme().toLower();
  if (scheme == QStringLiteral("https")) return true;
  // Plain http passes for this computer only. A host name does not parse as an address and so is
  // not a loopback one here, which is why localhost is compared by name.
  const QHostAddress host(Url.host());
  return scheme == QStringLiteral("http") &&
         (host.isLoopback() || Url.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0);
}

QString TzkArcGISAttachments::LocalName(const QString &sName, qint64 iId) {
  QString name = sName;
  // Backslashes become slashes first, so that one search finds the last part in both notations:
  // "a\b/c.rtf" leaves "c.rtf".
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
  name = TzkDefs::Name2FileName(name).trimmed();
  // Stays true for an empty name too, for instance after a name that ended in a slash; attachment
  // 7 is then stored as "Bilaga_7".
  bool onlyDots = true;
  for (const QChar c : name) onlyDots = onlyDots && (c == QLatin1Char('.') || c.isSpace());
  if (onlyDots) return QStringLiteral("Bilaga_%1").arg(iId);
  return name;
}

int TzkArcGISAttachments::Load(const QString &sFeatureURL) {
  // Cleared before anything can fail, so every early return below leaves an empty list and Listed
  // false, not the previous feature's attachments.
  Clear();
  FsFeatureURL = sFeatureURL;
  const QString url = sFeatureURL + QStringLiteral("/attachments");
  if (!URLAllowed(QUrl(url))) {
    FDefs.Log() << QStringLiteral("Bilagor hämtas bara över https: %1").arg(HttpDisplayUrl(QUrl(url)));
    return 0;
  }
  FDefs.RestPrepare(url);
  FDefs.RestPrepareFinalize(true);
  if (!FDefs.RestRequestExecute()) return 0;
  const QJsonObject jo = QJsonDocument::fromJson(FDefs.Response().Body).object();
  // An answer without the list says nothing of the feature's attachments.
  if (!jo.value(QStringLiteral("attachmentInfos")).isArray()) {
    FDefs.Log() << QStringLiteral("Servern gav ingen lista över bilagorna: %1").arg(HttpDisplayUrl(QUrl(url)));
    return 0;
  }
  // Set before the items are read: an empty array is a valid answer and means that the feature has
  // no attachments.
  FbListed = true;
  for (const QJsonValue &v : jo.value(QStringLiteral("attachmentInfos")).toArray()) {
    const QJsonObject o = v.toObject();
    TzkArcGISAttachment a;
    a.Id = o.value(QStringLiteral("id")).toInteger();
    a.ContentType = o.value(QStringLiteral("contentType")).toString();
    a.Size = o.value(QStringLiteral("size")).toInteger();
    // AttachmentUpload sends names percent-encoded, "å b.txt" as "%C3%A5%20b.txt"; decoding them
    // here gives back the name that is compared with the local file's.
    a.Name = QUrl::fromPercentEncoding(o.value(QStringLiteral("name")).toString().toUtf8());
    FItems.push_back(a);
  }
  return Count();
}

// Works only for an id in the loaded list, since the name for the local file comes from there. The
// file is written under that name in the private folder, so an attachment of the same local name
// replaces an earlier one.
QString TzkArcGISAttachments::DownLoad(qint64 iId) {
  // A copy: the new login below may renew the list.
  std::optional<TzkArcGISAttachment> item;
  for (const TzkArcGISAttachment &a : FItems)
    if (a.Id == iId) item = a;
  if (!item || FsFeatureURL.isEmpty()) return {};
  const QUrl url(FsFeatureURL + QStringLiteral("/attachments/%1").arg(iId));
  if (!URLAllowed(url)) return {};
  const QString what = QStringLiteral("Nedladdning av %1\r\n").arg(item->Name);
  THttpResponse r = get(url);
  if (!r.Ok) {
    // The login may have run out: once more after a new one.
    TzkArcGISDefs::ShowNotice(what + QStringLiteral("Provar att logga in igen ..."));
    // get() builds its request anew, so the second try is made with the state the new login left.
    FDefs.LoginAgain();
    r = get(url);
    if (!r.Ok)
      TzkArcGISDefs::ShowError(what + QStringLiteral("Hoppar över och går vidare med nästa ..."),
                               QStringLiteral("Nedladdning av %1: %2").arg(item->Name, zkNetFailureText(r, url)));
  }
  if (!r.Ok) {
    FDefs.Log() << QStringLiteral("Kunde inte hämta bilagan %1: %2").arg(iId).arg(r.Error);
    return {};
  }
  const QString dir = attachmentsDir();
  if (dir.isEmpty()) return {};
  const QString path = dir + QLatin1Char('/') + LocalName(item->Name, iId);
  // A second guard after LocalName: the finished path must lie directly in the attachments folder,
  // or nothing is written.
  if (QFileInfo(path).absolutePath() != QFileInfo(dir).absoluteFilePath()) return {};
  // QSaveFile writes beside the target and puts the file in place only at commit, so a failed or
  // short write leaves no partial file under the final name.
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(r.Body) != r.Body.size() || !f.commit()) {
    FDefs.Log() << QStringLiteral("Kunde inte spara bilagan %1").arg(iId);
    return {};
  }
  return path;
}

void TzkArcGISAttachments::Paths2UploadAdd(const QString &sPath) {
  // The sorted order is also the order of upload, and a path given twice is sent once.
  if (FlstPaths2Upload.contains(sPath)) return;
  FlstPaths2Upload << sPath;
  FlstPaths2Upload.sort();
}

const TzkArcGISAttachment *TzkArcGISAttachments::findName(const QString &sName) const {
  for (const TzkArcGISAttachment &a : FItems)
    if (zkArcGISSameName(a.Name, sName)) return &a;
  return nullptr;
}

// Two tries at most. A transfer that broke off or got a status of 500 or more logs in again before
// the second; an answer below 500 is judged by the client, and if judged bad it is sent again
// without a new login.
bool TzkArcGISAttachments::AttachmentUpload(const QString &sURL, const QString &sPath, const QString &sErrText) {
  const QUrl url(sURL);
  if (!URLAllowed(url)) {
    FDefs.Log() << QStringLiteral("Bilagor skickas bara över https: %1").arg(HttpDisplayUrl(url));
    return false;
  }
  QFile f(sPath);
  if (!f.open(QIODevice::ReadOnly)) {
    FDefs.Log() << sErrText + QStringLiteral(": filen kan inte läsas");
    return false;
  }
  // The whole file is read once, before the loop, and the same content serves both tries.
  THttpFormField file(QStringLiteral("attachment"), f.readAll());
  file.FileName = QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(sPath).fileName()));
  file.ContentType = "application/octet-stream";
  const QString crlf = QStringLiteral("\r\n");
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The relay's login travels as basic authentication (the client's credentials), any other
    // login as its token.
    QList<THttpFormField> fields;
    // The fields are built inside the loop because the new login may have changed the token.
    if (FDefs.LogInToken().compare(TzkArcGISDefs::LoggedInToken(), Qt::CaseInsensitive) != 0)
      fields << THttpFormField(QStringLiteral("token"), FDefs.LogInToken().toUtf8());
    fields << THttpFormField(QStringLiteral("f"), "json") << file;
    const THttpResponse r = HttpPostMultipartWaiting(TzkArcGISDefs::FileRequest(url), fields);
    // A status such as 404 still counts as transferred: the server has answered, and
    // RestResponseJudge decides what the answer means.
    const bool transferred = r.Status > 0 && r.Status < 500 && (r.Ok || r.Failure == THttpFailure::Status);
    if (!transferred) {
      // The transfer's own reason goes to the log; the boxes keep their texts.
      FDefs.Log() << QStringLiteral("%1: %2").arg(sErrText, r.Error);
      if (attempt == 0) {
        TzkArcGISDefs::ShowNotice(sErrText + crlf + QStringLiteral("Provar att logga in igen ..."));
        FDefs.LoginAgain();
      } else {
        TzkArcGISDefs::ShowError(sErrText + crlf + QStringLiteral("Hoppar över och går vidare med nästa ..."),
                                 QStringLiteral("%1: %2").arg(sErrText, zkNetFailureText(r, url)));
      }
      continue;
    }
    if (FDefs.RestResponseJudge(r)) return true;
  }
  return false;
}

bool TzkArcGISAttachments::AttachmentsAdd(const QString &sFeatureURL) {
  // Without the server's list every file would look missing there and go up once more.
  if (!FbListed) return false;
  // Equal counts and a match for every local file mean nothing to do. With two files on each side,
  // a single size of 120 against 125 is enough to replace both. Contents are not compared, only
  // names and sizes.
  bool differ = FlstPaths2Upload.size() != Count();
  for (const QString &path : std::as_const(FlstPaths2Upload)) {
    const TzkArcGISAttachment *a = findName(QFileInfo(path).fileName());
    differ = differ || !a || a->Size != QFileInfo(path).size();
  }
  if (!differ) return false;
  FsFeatureURL = sFeatureURL;
  // The old attachments must be gone before the new ones go up; if the deletion fails, nothing is
  // sent.
  if (!Delete(sFeatureURL, QString())) return false;
  bool ok = false;
  for (const QString &path : std::as_const(FlstPaths2Upload))
    ok = AttachmentUpload(sFeatureURL + QStringLiteral("/addAttachment"), path,
                          QStringLiteral("Fel vid uppladdning av %1").arg(QFileInfo(path).fileName()));
  return ok;
}

bool TzkArcGISAttachments::AttachmentsUpdate(const QString &sFeatureURL) {
  if (!FbListed) return false;
  bool ok = true;
  for (const QString &path : std::as_const(FlstPaths2Upload)) {
    const QString name = QFileInfo(path).fileName();
    const QString err = QStringLiteral("Fel vid uppladdning av %1").arg(name);
    const qint64 size = QFileInfo(path).size();
    bool found = false;
    for (const TzkArcGISAttachment &a : FItems) {
      if (!zkArcGISSameName(a.Name, name)) continue;
      found = true;
      // The same name and size count as unchanged, so the file is not sent.
      if (a.Size == size) continue;
      // A changed file goes up only once its old attachment is gone, so that none is doubled.
      if (!Delete(sFeatureURL, QString::number(a.Id))) {
        ok = false;
        continue;
      }
      // The upload stands before "&& ok" so that it runs even after an earlier failure; turned
      // round, one failed file would hold back all that follow.
      ok = AttachmentUpload(sFeatureURL + QStringLiteral("/addAttachment"), path, err) && ok;
    }
    if (!found) ok = AttachmentUpload(FsFeatureURL + QStringLiteral("/addAttachment"), path, err) && ok;
  }
  return ok;
}

// With attachments 3 and 7 listed and sIds empty, one request goes out for "3,7". The list decides
// first: when it is empty, no request is made even if sIds names something.
bool TzkArcGISAttachments::Delete(const QString &sFeatureURL, const QString &sIds) {
  if (FItems.empty()) return true;
  QString ids = sIds;
  if (ids.isEmpty()) {
    QStringList all;
    for (const TzkArcGISAttachment &a : FItems) all << QString::number(a.Id);
    ids = all.join(u',');
  }
  FsFeatureURL = sFeatureURL;
  FDefs.RestPrepare(sFeatureURL + QStringLiteral("/deleteAttachments"));
  FDefs.Request().AddParameter(QStringLiteral("attachmentIds"), ids);
  // Asks the server to take back the whole deletion when one of the ids fails, so that no half of
  // the set remains.
  FDefs.Request().AddParameter(QStringLiteral("rollbackOnFailure"), QStringLiteral("true"));
  FDefs.RestPrepareFinalize(true);
  return FDefs.RestRequestExecute();
}

namespace {

// Passes the window's calls on to the client's own attachments object, so both share one list: a
// Load through either replaces what the other sees. It holds only a reference, and the client must
// outlive it.
class InvPktAttachments : public TzkInvPktAttachmentsIntf {
public:
  explicit InvPktAttachments(TzkArcGISDefs &defs) : defs_(defs) {}
  QString LayerURL() const override { return defs_.InvPktLayerURL(); }
  int Load(const QString &sFeatureURL) override { return defs_.InvPktAttachments().Load(sFeatureURL); }
  // Valid from 0 to one less than the number Load gave; any other index throws from the vector's
  // at().
  qint64 IdAt(int iInd) const override { return defs_.InvPktAttachments().ItemsGet(iInd).Id; }
  QString DownLoad(qint64 iId) override { return defs_.InvPktAttachments().DownLoad(iId); }

private:
  TzkArcGISDefs &defs_;
};

} // namespace

std::unique_ptr<TzkInvPktAttachmentsIntf> zkArcGISInvPktAttachmentsCreate() {
  return std::make_unique<InvPktAttachments>(*GetArcGISDefs());
}
