#include "kit/formats/GisLayerMIF.h"

#include "kit/GisException.h"
#include "kit/GisFileSet.h"
#include "kit/GisResource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace {

// The texts of one field of a MapInfo table's .dat (a dBASE table) in record order, deleted
// records left out; nothing when the table cannot be read or has no such field.
std::optional<QList<QByteArray>> datTexts(const QString &datPath, const QByteArray &field) {
  QFile f(datPath);
  if (!f.open(QIODevice::ReadOnly) || f.size() < 32) return std::nullopt;
  const QByteArray head = f.read(32);
  const auto u16 = [](const QByteArray &b, int at) { return int(uchar(b[at])) | int(uchar(b[at + 1])) << 8; };
  const qint64 records = qint64(uchar(head[4])) | qint64(uchar(head[5])) << 8 | qint64(uchar(head[6])) << 16 |
                         qint64(uchar(head[7])) << 24;
  const int headerLength = u16(head, 8), recordLength = u16(head, 10);
  if (headerLength < 33 || recordLength < 1 || headerLength + records * recordLength > f.size()) return std::nullopt;
  const QByteArray fields = f.read(headerLength - 32);
  int offset = 1;   // after the deletion flag
  int at = -1, width = 0;
  for (int d = 0; d + 32 <= fields.size() && fields[d] != '\r'; d += 32) {
    const QByteArray name = fields.mid(d, 11).split('\0').value(0);
    const int w = uchar(fields[d + 16]);
    if (name.compare(field, Qt::CaseInsensitive) == 0) at = offset, width = w;
    offset += w;
  }
  if (at < 0 || at + width > recordLength) return std::nullopt;
  QList<QByteArray> out;
  for (qint64 r = 0; r < records; ++r) {
    const QByteArray record = f.read(recordLength);
    if (record.size() != recordLength) return std::nullopt;
    if (record[0] == '*') continue;
    QByteArray text = record.mid(at, width);
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0) text.truncate(nul);
    out << text.trimmed();
  }
  return out;
}

}  // namespace

void TGIS_LayerTAB::requireDataFiles() const {
  TGIS_LayerMIF::requireDataFiles();
  QFile tab(Path());
  if (!tab.open(QIODevice::ReadOnly)) return;   // the driver tells it
  // The header is text; a seamless table says so in its metadata.
  static const QRegularExpression seamless(QStringLiteral(R"re("\\IsSeamless"\s*=\s*"TRUE")re"),
                                           QRegularExpression::CaseInsensitiveOption);
  if (!seamless.match(QString::fromLatin1(tab.read(1 << 20))).hasMatch()) return;
  const QString dat = GisFileWithExt(Path(), QLatin1String(".dat"));
  const std::optional<QList<QByteArray>> tables = datTexts(dat, "Table");
  if (!tables) throw EGIS_Exception(GisUnreadableFileText(Path(), dat));
  const QString folder = QDir::cleanPath(QFileInfo(Path()).absolutePath());
  for (const QByteArray &raw : *tables) {
    QString name = QString::fromLocal8Bit(raw);
    if (name.isEmpty()) continue;   // a row that names no table adds none
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool elsewhere = QDir::isAbsolutePath(name) || name.contains(QLatin1Char(':'));
    const QString member = QDir::cleanPath(folder + QLatin1Char('/') + name);
    if (elsewhere || !member.startsWith(folder + QLatin1Char('/')))
      throw EGIS_Exception(GisRSArgs(u"GIS_RS_ERR_SEAMLESSELSEWHERE", {Path(), QString::fromLocal8Bit(raw)}));
  }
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
