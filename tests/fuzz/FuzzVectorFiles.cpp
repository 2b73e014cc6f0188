// Vector files through the kit's layers: a shapefile set (the input's parts are its .shp, .shx,
// .dbf, .prj and .cpg, see SplitParts) or, with the first byte odd, one text given as a KML and
// as a GPX file. Each layer is opened, every shape read with its fields and measures, and the
// layer drawn.
#include "FuzzSupport.h"

#include "kit/GisException.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBmp.h"

#include <QFile>

void FuzzTargetInit() {}

namespace {

void read(const QString &path) {
  std::unique_ptr<TGIS_Layer> layer = GisCreateLayer(QStringLiteral("fuzz"), path);
  if (!layer) return;
  try {
    layer->Open();
  } catch (const Exception &) {
    return;
  }
  auto *vector = dynamic_cast<TGIS_LayerVector *>(layer.get());
  if (!vector) return;
  int shapes = 0;
  try {
    for (TGIS_Shape *shape : vector->Loop()) {
      if (++shapes > 2000) break;
      for (int f = 0; f < vector->FieldCount(); ++f) shape->GetFieldAt(f);
      shape->Extent();
      shape->Area();
      shape->Length();
      shape->Centroid();
      for (int part = 0; part < std::min(shape->GetNumParts(), 64); ++part) shape->GetPartSize(part);
    }
    TGIS_ViewerBmp viewer(QSize(64, 64));
    viewer.AddBorrowed(*layer);
    viewer.FullExtent();
    viewer.Draw();
    viewer.Close();
  } catch (const Exception &) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray bytes = mirvalo::fuzz::Bytes(data, size);
  const QString dir = mirvalo::fuzz::FreshDir(QStringLiteral("files"));
  if (!bytes.isEmpty() && (uchar(bytes[0]) & 1)) {
    const QByteArray text = bytes.mid(1);
    for (const char *name : {"/spår.kml", "/spår.gpx"}) {
      QFile f(dir + QString::fromUtf8(name));
      if (f.open(QIODevice::WriteOnly)) f.write(text);
      f.close();
      read(f.fileName());
    }
    return 0;
  }
  const QList<QByteArray> parts = mirvalo::fuzz::SplitParts(bytes.mid(1), 5);
  static const char *const extensions[] = {".shp", ".shx", ".dbf", ".prj", ".cpg"};
  for (int i = 0; i < 5; ++i) {
    if (parts[i].isNull()) continue;
    QFile f(dir + QStringLiteral("/mark") + QLatin1String(extensions[i]));
    if (f.open(QIODevice::WriteOnly)) f.write(parts[i]);
  }
  read(dir + QStringLiteral("/mark.shp"));
  return 0;
}
