#pragma once
// A loopback ArcGIS server with the attachments of one inventory point, and the program-wide client
// given back as it was: shared by the attachment tests and the inventory-point window's test.
#include "arcgis/zkArcGISDefs.h"
#include "HttpFixture.h"

#include <QBuffer>
#include <QImage>

#include <atomic>

namespace mirvalo::test {

inline QByteArray jpeg() {
  QImage img(12, 8, QImage::Format_RGB32);
  img.fill(Qt::blue);
  QByteArray bytes;
  QBuffer b(&bytes);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "JPG");
  return bytes;
}

// A server whose feature 7 of layer 0 has two attachments: the first downloads, the second fails
// unless good is set.
struct Server {
  HttpFixture http;
  std::atomic<bool> good{false};
  explicit Server(const QByteArray &secondName = "\"../x.jpg\"") {
    http.Route("/arcgis/rest/services/Plan/FeatureServer/0/7/attachments",
               HttpFixture::Response{200, "application/json",
                                     "{\"attachmentInfos\":[{\"id\":1,\"contentType\":\"image/jpeg\",\"size\":10,"
                                     "\"name\":\"bild1.jpg\"},{\"id\":2,\"contentType\":\"image/jpeg\",\"size\":10,"
                                     "\"name\":" + secondName + "}]}"});
    http.Route("/arcgis/rest/services/Plan/FeatureServer/0/7/attachments/1", HttpFixture::Response{200, "image/jpeg", jpeg()});
    http.Route("/arcgis/rest/services/Plan/FeatureServer/0/7/attachments/2", [this](const HttpFixture::Request &) {
      return good ? HttpFixture::Response{200, "image/jpeg", jpeg()} : HttpFixture::Response{500, "text/plain", "fel"};
    });
  }
  QString layer() const { return http.BaseUrl() + QStringLiteral("/arcgis/rest/services/Plan/FeatureServer/0"); }
};

// The program-wide client, given back as it was.
struct Client {
  Client() {
    FreeArcGISDefs();
    defs = GetArcGISDefs();
  }
  ~Client() { FreeArcGISDefs(); }
  TzkArcGISDefs *defs;
};

} // namespace mirvalo::test
