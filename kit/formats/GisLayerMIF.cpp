#include "kit/formats/GisLayerMIF.h"

#include "kit/GisException.h"
#include "kit/GisResource.h"
#include "kit/formats/GisLayerOGR.h"

#include <QFile>

void TGIS_LayerTAB::requireDataFiles() const {
  TGIS_LayerMIF::requireDataFiles();
  QFile tab(Path());
  if (!tab.open(QIODevice::ReadOnly)) return;   // the driver tells it
  // A table's header is a few lines of text; one beyond this is no table, and reading on could
  // exhaust memory.
  constexpr qint64 headerBound = 1 << 20;
  const QByteArray header = tab.read(headerBound + 1).toLower();
  if (header.size() > headerBound)
    throw EGIS_Exception(GisUnreadableFileText(Path(), QStringLiteral("the table's header is longer than 1 MiB")));
  // The driver looks for the marker on any line; searching the whole text finds it wherever it
  // stands, so the members (any table on the disk, a pipe) are never reached.
  if (header.contains(R"("\isseamless" = "true")"))
    throw EGIS_Exception(GisRSArgs(u"GIS_RS_ERR_SEAMLESS", {Path()}));
}

QStringList TGIS_LayerMIF::layerCreationOptions() const {
  // UTF-8 keeps Sami letters, which no MapInfo Windows code page holds.
  return {QStringLiteral("ENCODING=UTF-8")};
}

TGIS_FieldInfo TGIS_LayerMIF::fieldForWrite(const TGIS_FieldInfo &field, int index) const {
  TGIS_FieldInfo f = field;
  const int need = neededWidth(index);
  if (f.FieldType == TGIS_FieldType::String) f.Width = std::min(254, std::max({f.Width, need, 1}));
  else if (f.FieldType == TGIS_FieldType::Number && f.Decimals > 0) f.Width = std::max(f.Width, need);
  // MapInfo has no 64-bit integers: wide whole numbers (ORIG_ID, "large int") go as decimals of
  // no fraction, which hold them exactly.
  else if (f.FieldType == TGIS_FieldType::Number && f.Width > 9) f.FieldType = TGIS_FieldType::Float;
  else if (f.FieldType == TGIS_FieldType::Float && f.Width > 0) f.Width = std::max(f.Width, need);
  return f;
}
