/*
 * Gives web layers their shared fetcher lifecycle and turns failed requests into messages for the
 * user. A derived layer calls openFetcher while opening; arrivals then run through the virtual
 * arrived(), which by default repaints the viewer and notifies the owner. Closing destroys the
 * fetcher before the pixel layer closes.
 */
#include "kit/formats/GisLayerWeb.h"

#include "kit/GisResource.h"
#include "kit/GisViewerBase.h"
#include "platform/HttpClient.h"

#include <QUrl>

QString GisServiceUnreachableText(const THttpResponse &response, const QUrl &request) {
  // An address without a host is named by its display form, so the message still says what failed.
  const QString host = request.host().isEmpty() ? HttpDisplayUrl(request) : request.host();
  QString reason;
  switch (response.Failure) {
  case THttpFailure::HostNotFound: reason = GisRSArgs(u"GIS_RS_ERR_HOST_NOTFOUND", {host}); break;
  case THttpFailure::NoConnection: reason = GisRSArgs(u"GIS_RS_ERR_HOST_NOCONNECTION", {host}); break;
  case THttpFailure::Timeout: reason = GisRSArgs(u"GIS_RS_ERR_HOST_TIMEOUT", {host}); break;
  case THttpFailure::Certificate: reason = GisRSArgs(u"GIS_RS_ERR_HOST_CERTIFICATE", {host}); break;
  case THttpFailure::Status: reason = GisRSArgs(u"GIS_RS_ERR_HOST_STATUS", {host, QString::number(response.Status)}); break;
  case THttpFailure::TooLarge: reason = GisRSArgs(u"GIS_RS_ERR_HOST_TOOLARGE", {host}); break;
  default:
    // libcurl's words are for the log, not for the message.
    if (!response.Error.isEmpty()) qWarning("Map service: %s", qUtf8Printable(response.Error));
    reason = GisRSArgs(u"GIS_RS_ERR_HOST_FAILED", {host});
    break;
  }
  return GisRSArgs(u"GIS_RS_ERR_SERVICE_UNREACHABLE", {reason});
}

TGIS_LayerWeb::TGIS_LayerWeb() = default;
TGIS_LayerWeb::~TGIS_LayerWeb() = default;

void TGIS_LayerWeb::openFetcher(bool diskCache) {
  // An empty folder name stands for no disk cache.
  cache_ = std::make_unique<TGIS_TileCache>(
      diskCache ? (cacheFolder_.isEmpty() ? TGIS_TileCache::DefaultFolder() : cacheFolder_) : QString());
  // The callback holds a bare pointer to this layer, which owns the fetcher through cache_.
  cache_->OnArrived = [this] { arrived(); };
}

void TGIS_LayerWeb::doClose() {
  // With cache_ null, the header's status getters return an empty text or 0.
  cache_.reset();
  TGIS_LayerPixel::doClose();
}

void TGIS_LayerWeb::arrived() {
  if (TGIS_ViewerBase *viewer = Viewer()) viewer->InvalidateWholeMap();
  if (OnDataArrived) OnDataArrived();
}
