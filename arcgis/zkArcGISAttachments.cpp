#include "arcgis/zkArcGISAttachments.h"

#include "arcgis/zkArcGISDefs.h"
#include "core/zkDefs.h"
#include "plan/zkPlanHooks.h"
#include "platform/HttpClient.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

THttpResponse get(const QUrl &url) {
  THttpRequest r;
  r.Url = url;
  return HttpGet(r);
}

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

void TzkArcGISAttachments::Clear() {
  FItems.clear();
  FsFeatureURL.clear();
}

bool TzkArcGISAttachments::URLAllowed(const QUrl &Url) {
  if (!Url.isValid()) return false;
  const QString scheme = Url.scheme().toLower();
  if (scheme == QStringLiteral("https")) return true;
  const QHostAddress host(Url.host());
  return scheme == QStringLiteral("http") &&
         (host.isLoopback() || Url.host().compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0);
}

QString TzkArcGISAttachments::LocalName(const QString &sName, qint64 iId) {
  QString name = sName;
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
  name = TzkDefs::Name2FileName(name).trimmed();
  bool onlyDots = true;
  for (const QChar c : name) onlyDots = onlyDots && (c == QLatin1Char('.') || c.isSpace());
  if (onlyDots) return QStringLiteral("Bilaga_%1").arg(iId);
  return name;
}

int TzkArcGISAttachments::Load(const QString &sFeatureURL) {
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
  for (const QJsonValue &v : jo.value(QStringLiteral("attachmentInfos")).toArray()) {
    const QJsonObject o = v.toObject();
    TzkArcGISAttachment a;
    a.Id = o.value(QStringLiteral("id")).toInteger();
    a.ContentType = o.value(QStringLiteral("contentType")).toString();
    a.Size = o.value(QStringLiteral("size")).toInteger();
    a.Name = QUrl::fromPercentEncoding(o.value(QStringLiteral("name")).toString().toUtf8());
    FItems.push_back(a);
  }
  return Count();
}

QString TzkArcGISAttachments::DownLoad(qint64 iId) {
  const TzkArcGISAttachment *item = nullptr;
  for (const TzkArcGISAttachment &a : FItems)
    if (a.Id == iId) item = &a;
  if (!item || FsFeatureURL.isEmpty()) return {};
  const QUrl url(FsFeatureURL + QStringLiteral("/attachments/%1").arg(iId));
  if (!URLAllowed(url)) return {};
  THttpResponse r = get(url);
  if (!r.Ok) {
    // The login may have run out: once more after a new one.
    if (FDefs.LoginAgain()) r = get(url);
  }
  if (!r.Ok) {
    FDefs.Log() << QStringLiteral("Kunde inte hämta bilagan %1: %2").arg(iId).arg(r.Error);
    return {};
  }
  const QString dir = attachmentsDir();
  if (dir.isEmpty()) return {};
  const QString path = dir + QLatin1Char('/') + LocalName(item->Name, iId);
  if (QFileInfo(path).absolutePath() != QFileInfo(dir).absoluteFilePath()) return {};
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(r.Body) != r.Body.size() || !f.commit()) {
    FDefs.Log() << QStringLiteral("Kunde inte spara bilagan %1").arg(iId);
    return {};
  }
  return path;
}

namespace {

class InvPktAttachments : public TzkInvPktAttachmentsIntf {
public:
  explicit InvPktAttachments(TzkArcGISDefs &defs) : defs_(defs) {}
  QString LayerURL() const override { return defs_.InvPktLayerURL(); }
  int Load(const QString &sFeatureURL) override { return defs_.InvPktAttachments().Load(sFeatureURL); }
  qint64 IdAt(int iInd) const override { return defs_.InvPktAttachments().ItemsGet(iInd).Id; }
  QString DownLoad(qint64 iId) override { return defs_.InvPktAttachments().DownLoad(iId); }

private:
  TzkArcGISDefs &defs_;
};

} // namespace

std::unique_ptr<TzkInvPktAttachmentsIntf> zkArcGISInvPktAttachmentsCreate() {
  return std::make_unique<InvPktAttachments>(*GetArcGISDefs());
}
