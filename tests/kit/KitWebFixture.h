#pragma once
// What the kit's web layer tests share: a tile server of red and blue columns and a view over it.
#include "kit/GisTypes.h"
#include "HttpFixture.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QStringList>

namespace {

using mirvalo::test::HttpFixture;

constexpr double kHalf = 20037508.342789244;

inline QByteArray png(QSize size, QColor color) {
  QImage img(size, QImage::Format_ARGB32);
  img.fill(color);
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return out;
}

// Tiles of /tiles/z/x/y.png on levels 2 to 4: red for even columns, blue for odd ones.
inline void serveTiles(HttpFixture &server) {
  const QByteArray red = png({256, 256}, Qt::red), blue = png({256, 256}, Qt::blue);
  for (int z = 2; z <= 4; ++z)
    for (int x = 0; x < (1 << z); ++x)
      for (int y = 0; y < (1 << z); ++y)
        server.Route(QStringLiteral("/tiles/%1/%2/%3.png").arg(z).arg(x).arg(y),
                     HttpFixture::Response{200, "image/png", x % 2 ? blue : red});
}

inline QString definition(const QStringList &lines) { return lines.join("\r\n") + "\r\n.ttkwp"; }

// A level-4 view (tiles of 2 503 m·1000) over columns 8 and 9, rows 4 and 5.
inline TGIS_Extent levelFourView() {
  const double tile = 2 * kHalf / 16;
  return {-kHalf + 8 * tile, kHalf - 6 * tile, -kHalf + 10 * tile, kHalf - 4 * tile};
}

} // namespace
