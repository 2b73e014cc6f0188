// The bare counterpart of the kit's render tool for bench_tools_render: reads polygon files with
// OGR and draws them with QPainter (grey fill, 1 px black outline, antialiased) into a PNG.
//
//   bench_bare_render out.png width height xmin ymin xmax ymax file...
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cstdio>

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc < 9) {
    std::fprintf(stderr, "usage: bench_bare_render out.png width height xmin ymin xmax ymax file...\n");
    return 1;
  }
  GDALAllRegister();
  const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
  const double xmin = std::atof(argv[4]), ymax = std::atof(argv[7]);
  const double zoom = w / (std::atof(argv[6]) - xmin);
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0xC0, 0xC0, 0xC0));
  p.setPen(QPen(Qt::black, 1));
  QPolygonF poly;
  for (int a = 8; a < argc; ++a) {
    GDALDataset *ds = static_cast<GDALDataset *>(GDALOpenEx(argv[a], GDAL_OF_VECTOR, nullptr, nullptr, nullptr));
    if (!ds) return 2;
    for (auto &f : *ds->GetLayer(0)) {
      const OGRGeometry *g = f->GetGeometryRef();
      if (!g || wkbFlatten(g->getGeometryType()) != wkbPolygon) continue;
      poly.clear();
      for (const OGRPoint &pt : *g->toPolygon()->getExteriorRing())
        poly << QPointF((pt.getX() - xmin) * zoom, (ymax - pt.getY()) * zoom);
      p.drawPolygon(poly, Qt::OddEvenFill);
    }
    GDALClose(ds);
  }
  p.end();
  return img.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 3;
}
