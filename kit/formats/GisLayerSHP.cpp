#include "kit/formats/GisLayerSHP.h"

#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisFileSet.h"
#include "kit/GisVirtualPath.h"
#include "platform/DiskSync.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>


namespace {

QString trSHP(const char *text) { return QCoreApplication::translate("GisLayerSHP", text); }

constexpr int kMaxText = 254;
constexpr int kMaxNumber = 255;

const char *shptFor(TGIS_ShapeType t, TGIS_DimensionType dim) {
  const bool z = dim == TGIS_DimensionType::XYZ || dim == TGIS_DimensionType::XYZM;
  switch (t) {
  case TGIS_ShapeType::Point: return z ? "POINTZ" : "POINT";
  case TGIS_ShapeType::MultiPoint: return z ? "MULTIPOINTZ" : "MULTIPOINT";
  case TGIS_ShapeType::Arc: return z ? "ARCZ" : "ARC";
  case TGIS_ShapeType::Polygon: return z ? "POLYGONZ" : "POLYGON";
  default: return nullptr;
  }
}

// The DBF header: language-driver mark and field descriptors. Only a regular file is read: a pipe
// would keep the open waiting.
bool readDbfHeader(const QString &path, unsigned char &ldid, QByteArray &descriptors) {
  QFile f(path);
  if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(32);
  if (head.size() < 32) return false;
  ldid = static_cast<unsigned char>(head[29]);
  const int headerLen = static_cast<unsigned char>(head[8]) | (static_cast<unsigned char>(head[9]) << 8);
  if (headerLen < 33) return true;
  descriptors = f.read(headerLen - 32);
  return true;
}

// Why the table of a shapefile does not fit its shapes, or empty: the DBF's record count against
// the index's (.shx) and the DBF's own length. OGR reads the shapes the index lists and takes a
// record for each, without a word where the records end first; a save would then write the
// shorter set.
QString tableMismatch(const QString &shpPath) {
  const QString dbfPath = GisFileWithExt(shpPath, QStringLiteral(".dbf"));
  const QString shxPath = GisFileWithExt(shpPath, QStringLiteral(".shx"));
  const QFileInfo shx(shxPath);
  QFile dbf(dbfPath);
  if (!shx.isFile() || !QFileInfo(dbfPath).isFile() || !dbf.open(QIODevice::ReadOnly)) return {};
  const QByteArray head = dbf.read(12);
  if (head.size() < 12) return trSHP("the table %1 has no whole header").arg(dbfPath);
  const auto byte = [&](int i) { return quint64(static_cast<unsigned char>(head[i])); };
  const quint64 records = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
  const quint64 headerLen = byte(8) | byte(9) << 8, recordLen = byte(10) | byte(11) << 8;
  const quint64 shapes = shx.size() >= 100 ? quint64(shx.size() - 100) / 8 : 0;
  if (records != shapes)
    return trSHP("the table %1 holds %2 records for the %3 shapes of %4")
        .arg(dbfPath, QString::number(records), QString::number(shapes), shxPath);
  if (quint64(dbf.size()) < headerLen + records * recordLen)
    return trSHP("the table %1 ends before its last record").arg(dbfPath);
  return {};
}

} // namespace

TGIS_LayerSHP::TGIS_LayerSHP() = default;

QStringList TGIS_LayerSHP::CompanionExtensions() {
  return {QStringLiteral(".shp"), QStringLiteral(".shx"), QStringLiteral(".dbf"), QStringLiteral(".prj"),
          QStringLiteral(".cpg"), QStringLiteral(".sbn"), QStringLiteral(".sbx"), QStringLiteral(".qix")};
}

QStringList TGIS_LayerSHP::TemporaryExtensions() {
  return {QStringLiteral(".~shp"), QStringLiteral(".~shx"), QStringLiteral(".~dbf"), QStringLiteral(".~prj"),
          QStringLiteral(".~cpg"), QStringLiteral(".~ini"), QStringLiteral(".fld"), QStringLiteral(".tmp"),
          QStringLiteral(".sbn"), QStringLiteral(".sbx")};
}

void TGIS_LayerSHP::DeleteTemporaryFiles(const QString &shpPath) {
  for (const QString &ext : TemporaryExtensions()) {
    const QString f = GisFileWithExt(shpPath, ext);
    if (QFileInfo::exists(f)) QFile::remove(f);
  }
}

void TGIS_LayerSHP::DeleteFiles(const QString &shpPath) {
  for (const QString &ext : CompanionExtensions()) {
    const QString f = GisFileWithExt(shpPath, ext);
    if (QFileInfo::exists(f) || QFileInfo(f).isSymLink()) QFile::remove(f);
  }
}

QStringList TGIS_LayerSHP::fileExtensions() const { return CompanionExtensions(); }

namespace {
// Whether the table of a shapefile is read as Windows-1252: OGR follows the .cpg and the DBF's
// own mark; a DBF with neither (mark 0), or with the "current ANSI code page" mark 87, was
// written on a Windows system of this region.
bool readsWindows1252(const QString &shpPath, unsigned char ldid) {
  return (ldid == 0 || ldid == 0x57) && !GisFileExists(GisFileWithExt(shpPath, QStringLiteral(".cpg")));
}
bool readsWindows1252(const QString &shpPath) {
  unsigned char ldid = 0;
  QByteArray desc;
  return readDbfHeader(GisFileWithExt(shpPath, QStringLiteral(".dbf")), ldid, desc) && readsWindows1252(shpPath, ldid);
}
// 1252 is read as ISO-8859-1, which GDAL decodes itself, and the texts mapped where the two
// differ: GDAL's 1252 goes through iconv, made anew for every text of every record.
QStringList openOptionsFor(bool windows1252) {
  return windows1252 ? QStringList{QStringLiteral("ENCODING=ISO-8859-1")} : QStringList();
}
} // namespace

QStringList TGIS_LayerSHP::openOptions() const { return openOptionsFor(windows1252_); }

QStringList TGIS_LayerSHP::layerCreationOptions() const {
  QStringList o{QStringLiteral("ENCODING=UTF-8")};
  if (const char *t = shptFor(DefaultShapeType(), DefaultDimension())) o << QStringLiteral("SHPT=") + QLatin1String(t);
  return o;
}

QStringList TGIS_LayerSHP::FieldNames(const QString &shpPath) {
  unsigned char ldid = 0;
  QByteArray desc;
  QStringList names;
  if (!readDbfHeader(GisFileWithExt(shpPath, QStringLiteral(".dbf")), ldid, desc)) return names;
  for (int off = 0; off + 32 <= desc.size() && desc[off] != '\r'; off += 32) {
    const QByteArray raw = desc.mid(off, 11);
    const qsizetype nul = raw.indexOf('\0');
    names << QString::fromLatin1(nul < 0 ? raw : raw.left(nul));
  }
  return names;
}

std::optional<QStringList> TGIS_LayerSHP::TableTexts(const QString &dbfPath, const QString &field) {
  const bool windows1252 = readsWindows1252(dbfPath);
  const QStringList optionList = openOptionsFor(windows1252);
  std::vector<QByteArray> bytes;
  std::vector<const char *> options;
  for (const QString &o : optionList) bytes.push_back(o.toUtf8());
  for (const QByteArray &b : bytes) options.push_back(b.constData());
  options.push_back(nullptr);
  const char *drivers[] = {"ESRI Shapefile", nullptr};
  GisRequireDataFile(dbfPath);
  CPLErrorReset();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  GDALDataset *ds = static_cast<GDALDataset *>(
      GDALOpenEx(dbfPath.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, options.data(), nullptr));
  CPLPopErrorHandler();
  if (!ds) throw EGIS_Exception(GisUnreadableFileText(dbfPath));
  struct Closer {
    GDALDataset *ds;
    ~Closer() { GDALClose(ds); }
  } closer{ds};
  OGRLayer *layer = ds->GetLayerCount() > 0 ? ds->GetLayer(0) : nullptr;
  if (!layer) throw EGIS_Exception(trSHP("Cannot read the table %1: %2").arg(dbfPath, trSHP("no records")));
  const int index = layer->GetLayerDefn()->GetFieldIndex(field.toUtf8().constData());
  if (index < 0) return std::nullopt;
  QStringList out;
  layer->ResetReading();
  while (OGRFeature *raw = layer->GetNextFeature()) {
    std::unique_ptr<OGRFeature> f(raw);
    out << QString::fromUtf8(f->GetFieldAsString(index));
    if (windows1252) GisWindows1252FromLatin1(out.back());
  }
  return out;
}

void TGIS_LayerSHP::doOpen() {
  // The companions (.dbf, .cpg, .prj, a save's leftovers) are looked up a dozen times in all: the
  // folder is read once for them, not for each one that is missing.
  const TGIS_FolderListingScope listing;
  GisRecoverFileSet(Path(), fileExtensions());
  GisRequireDataFile(Path());
  // A table that does not fit the shapes is damaged: opened, it would be offered for editing
  // without the shapes it lacks, and a save would lose them.
  if (const QString why = tableMismatch(Path()); !why.isEmpty()) throw EGIS_Exception(GisUnreadableFileText(Path(), why));
  dbf_.clear();
  codePage_.clear();
  unsigned char ldid = 0;
  QByteArray desc;
  const bool haveTable = readDbfHeader(GisFileWithExt(Path(), QStringLiteral(".dbf")), ldid, desc);
  if (haveTable) {
    for (int off = 0; off + 32 <= desc.size() && desc[off] != '\r'; off += 32) {
      DbfField f;
      f.Type = char(QChar::fromLatin1(desc[off + 11]).toUpper().toLatin1());
      f.Width = static_cast<unsigned char>(desc[off + 16]);
      f.Decimals = static_cast<unsigned char>(desc[off + 17]);
      dbf_.push_back(f);
    }
  }
  windows1252_ = haveTable && readsWindows1252(Path(), ldid);
  codePage_ = windows1252_ ? QStringLiteral("CP1252") : QString();
  {
    // The system comes from the .prj through the kit's own cache (readCS); OGR would otherwise
    // match the .prj against PROJ's database on the first feature of every file it opens.
    struct NoSrsMatching {
      CPLString before;
      bool had;
      NoSrsMatching() : had(CPLGetThreadLocalConfigOption("USE_OSR_FIND_MATCHES", nullptr) != nullptr) {
        if (had) before = CPLGetThreadLocalConfigOption("USE_OSR_FIND_MATCHES", nullptr);
        CPLSetThreadLocalConfigOption("USE_OSR_FIND_MATCHES", "NO");
      }
      ~NoSrsMatching() { CPLSetThreadLocalConfigOption("USE_OSR_FIND_MATCHES", had ? before.c_str() : nullptr); }
    } noMatching;
    recoveredBeforeOpen_ = true;   // above, before the table was read
    TGIS_LayerOGR::doOpen();
  }
  if (codePage_.isEmpty()) {
    const QString cpg = GisFileWithExt(Path(), QStringLiteral(".cpg"));
    QFile f(cpg);
    if (f.open(QIODevice::ReadOnly)) codePage_ = QString::fromLatin1(f.readAll()).trimmed();
    if (codePage_.isEmpty()) codePage_ = QStringLiteral("LDID/%1").arg(ldid);
  }
}

void TGIS_LayerSHP::readCS(GDALDataset &ds, OGRLayer &layer) {
  const QString prj = GisFileWithExt(Path(), QStringLiteral(".prj"));
  if (GisFileExists(prj)) {
    // The kit's reader keeps the .prj's own system names ("TMRT90").
    TGIS_LayerVector::SetCS(TGIS_CSFactory::ByWKTFile(prj));
    return;
  }
  TGIS_LayerOGR::readCS(ds, layer);
}

TGIS_FieldInfo TGIS_LayerSHP::fieldFromOGR(const OGRFieldDefn &defn, int index) const {
  TGIS_FieldInfo f = TGIS_LayerOGR::fieldFromOGR(defn, index);
  if (index < 0 || size_t(index) >= dbf_.size()) return f;
  const DbfField &d = dbf_[size_t(index)];
  f.Width = d.Width;
  f.Decimals = 0;
  switch (d.Type) {
  case 'N': f.FieldType = TGIS_FieldType::Number; f.Decimals = d.Decimals; break;
  case 'F': f.FieldType = TGIS_FieldType::Float; f.Decimals = d.Decimals; break;
  case 'D': f.FieldType = TGIS_FieldType::Date; break;
  case 'L': f.FieldType = TGIS_FieldType::Boolean; break;
  case 'C': f.FieldType = TGIS_FieldType::String; break;
  default: break;
  }
  return f;
}

TGIS_FieldInfo TGIS_LayerSHP::fieldForWrite(const TGIS_FieldInfo &field, int index) const {
  TGIS_FieldInfo f = field;
  const int need = neededWidth(index);
  switch (f.FieldType) {
  case TGIS_FieldType::String:
    if (f.Width <= 0) f.Width = std::max(1, need);
    f.Width = std::min(kMaxText, std::max(f.Width, need));
    break;
  case TGIS_FieldType::Number:
  case TGIS_FieldType::Float:
    f.Decimals = std::min(f.Decimals, 15);
    if (f.Width <= 0) f.Width = f.Decimals > 0 ? f.Decimals + 11 : 10;
    // Room for the sign and the point as well; numbers are never cut.
    f.Width = std::max({f.Width, need, f.Decimals > 0 ? f.Decimals + 2 : 1});
    f.Width = std::min(kMaxNumber, f.Width);
    break;
  case TGIS_FieldType::Date: f.Width = 8; f.Decimals = 0; break;
  case TGIS_FieldType::Boolean: f.Width = 1; f.Decimals = 0; break;
  }
  return f;
}

void TGIS_LayerSHP::afterWrite(const QString &tempBase) {
  // Float fields: OGR writes every real as N; the kit keeps F apart. Booleans were written as
  // one-letter texts and become logical fields.
  const QString dbfPath = tempBase + QStringLiteral(".dbf");
  QFile dbf(dbfPath);
  if (!dbf.open(QIODevice::ReadWrite)) throw EGIS_Exception(trSHP("Cannot write %1").arg(Path()));
  const QByteArray head = dbf.read(32);
  const int headerLen = head.size() == 32 ? (static_cast<unsigned char>(head[8]) | (static_cast<unsigned char>(head[9]) << 8)) : 0;
  for (int i = 0; i < FieldCount() && 32 + 32 * (i + 1) <= headerLen; ++i) {
    const TGIS_FieldType t = FieldInfo(i).FieldType;
    if (t != TGIS_FieldType::Float && t != TGIS_FieldType::Boolean) continue;
    if (!dbf.seek(32 + 32 * i + 11) || dbf.write(t == TGIS_FieldType::Float ? "F" : "L", 1) != 1)
      throw EGIS_Exception(trSHP("Cannot write %1").arg(Path()));
  }
  if (!dbf.flush()) throw EGIS_Exception(trSHP("Cannot write %1").arg(Path()));
  dbf.close();

  QFile cpg(tempBase + QStringLiteral(".cpg"));
  if (!cpg.open(QIODevice::WriteOnly | QIODevice::Truncate) || cpg.write("UTF-8") != 5)
    throw EGIS_Exception(trSHP("Cannot write %1").arg(tempBase + QStringLiteral(".cpg")));
  cpg.close();

  const QString tempPrj = tempBase + QStringLiteral(".prj");
  QFile::remove(tempPrj);
  if (CS() && CS()->Error()) {
    // A system that did not read is no reason to lose the stored one: it goes over unchanged.
    const QString prj = GisFileWithExt(Path(), QStringLiteral(".prj"));
    if (QFileInfo::exists(prj) && !QFile::copy(prj, tempPrj)) throw EGIS_Exception(trSHP("Cannot write %1").arg(tempPrj));
  } else if (CS() && !CS()->IsNone()) {
    CS()->SaveAsWKTFile(tempPrj);
  }
}

void TGIS_LayerSHP::doSaveSystem() {
  if (!IsOpened() || Path().isEmpty()) return;
  const QString shp = GisExistingFile(Path());
  if (!QFileInfo::exists(shp)) return;
  const QString prj = GisFileWithExt(Path(), QStringLiteral(".prj"));
  if (CS() && CS()->Error()) return;   // an unreadable system is not written over what is stored
  if (!CS() || CS()->IsNone()) {
    if (QFileInfo::exists(prj) && !QFile::remove(prj)) throw EGIS_Exception(trSHP("Cannot write %1").arg(prj));
    return;
  }
  // A .prj that holds the system already stays as it is, bytes and time.
  if (QFileInfo::exists(prj))
    if (const TGIS_CSCoordinateSystemPtr held = TGIS_CSFactory::ByWKTFile(prj); !held->Error() && held->IsSame(*CS()))
      return;
  const QString tmp = GisTempBesideBase(Path()) + QStringLiteral(".prj");
  QString why;
  if (!CS()->SaveAsWKTFile(tmp) || !RenameDurably(tmp, prj, why)) {
    QFile::remove(tmp);
    throw EGIS_Exception(why.isEmpty() ? trSHP("Cannot write %1").arg(prj) : trSHP("Cannot write %1: %2").arg(prj, why));
  }
}
