#include "kit/formats/GisLayerOGR.h"

#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisFileSet.h"
#include "kit/GisResource.h"
#include "kit/formats/GisOGRGeometry.h"
#include "kit/formats/GisQuietErrors.h"
#include "kit/GisValue.h"
#include "kit/GisVirtualPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace {

struct DatasetCloser {
  void operator()(GDALDataset *ds) const { GDALClose(ds); }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

// Builds a NULL-terminated option list.
class Options {
public:
  explicit Options(const QStringList &list) {
    for (const QString &s : list) bytes_.push_back(s.toUtf8());
    for (auto &b : bytes_) ptrs_.push_back(b.data());
    ptrs_.push_back(nullptr);
  }
  char **get() { return ptrs_.data(); }

private:
  std::vector<QByteArray> bytes_;
  std::vector<char *> ptrs_;
};

// Counts the errors GDAL reports while it is in scope, every one and not only the last, and keeps
// the first one's text; quiet as QuietErrors.
class CountedErrors {
public:
  CountedErrors() { CPLPushErrorHandlerEx(&CountedErrors::handle, this); }
  ~CountedErrors() { CPLPopErrorHandler(); }
  Q_DISABLE_COPY(CountedErrors)
  int Count() const { return count_; }
  const QString &First() const { return first_; }

private:
  static void CPL_STDCALL handle(CPLErr type, CPLErrorNum, const char *msg) {
    if (type < CE_Failure) return;
    auto *self = static_cast<CountedErrors *>(CPLGetErrorHandlerUserData());
    if (self->count_++ == 0) self->first_ = QString::fromUtf8(msg ? msg : "");
  }
  int count_ = 0;
  QString first_;
};

QString trOGR(const char *text) { return QCoreApplication::translate("GisLayerOGR", text); }

QVariant dateValue(int y, int m, int d, int h, int mi, float s) {
  const QDate date(y, m, d);
  if (!date.isValid()) return {};
  return QDateTime(date, QTime(h, mi, int(s), int(std::lround((s - std::floor(s)) * 1000)) % 1000));
}

QVariant ogrValue(OGRFeature &f, int j, const OGRFieldDefn &defn, bool windows1252) {
  if (!f.IsFieldSetAndNotNull(j)) return {};
  switch (defn.GetType()) {
  case OFTInteger:
    if (defn.GetSubType() == OFSTBoolean) return f.GetFieldAsInteger(j) != 0;
    return qlonglong(f.GetFieldAsInteger(j));
  case OFTInteger64: return qlonglong(f.GetFieldAsInteger64(j));
  case OFTReal: return f.GetFieldAsDouble(j);
  case OFTDate: case OFTDateTime: {
    int y = 0, m = 0, d = 0, h = 0, mi = 0, tz = 0;
    float s = 0;
    if (!f.GetFieldAsDateTime(j, &y, &m, &d, &h, &mi, &s, &tz)) return {};
    return dateValue(y, m, d, h, mi, s);
  }
  default: {
    QString text = QString::fromUtf8(f.GetFieldAsString(j));
    if (windows1252) GisWindows1252FromLatin1(text);
    return text;
  }
  }
}

// The dates of a file repeat (a season's records share a few days), and every date-time made
// anew asks the system's time-zone rules: a read makes each distinct value of a field once.
class DateValues {
public:
  // The value of a set date field as the kit's field takes it; throws as GisValueForField does.
  QVariant Value(OGRFeature &f, int j, int field, const TGIS_FieldInfo &info) {
    int y = 0, m = 0, d = 0, h = 0, mi = 0, tz = 0;
    float s = 0;
    if (!f.GetFieldAsDateTime(j, &y, &m, &d, &h, &mi, &s, &tz)) return {};
    const auto make = [&] { return GisValueForField(dateValue(y, m, d, h, mi, s), info.FieldType, info.Decimals, info.Name); };
    const auto byte = [](int v) { return v >= 0 && v <= 0xff; };
    if (field < 0 || field > 0xffff || y < INT16_MIN || y > INT16_MAX || !byte(m) || !byte(d) || !byte(h) || !byte(mi) ||
        values_.size() >= kMax)
      return make();
    uint32_t bits = 0;
    std::memcpy(&bits, &s, sizeof bits);
    const std::pair<quint64, quint64> key{quint64(field) << 48 | quint64(uint16_t(y)) << 32 | quint64(m) << 24 |
                                              quint64(d) << 16 | quint64(h) << 8 | quint64(mi),
                                          bits};
    if (const auto it = values_.constFind(key); it != values_.constEnd()) return *it;
    QVariant v = make();
    values_.insert(key, v);
    return v;
  }

private:
  static constexpr qsizetype kMax = 1 << 16;
  QHash<std::pair<quint64, quint64>, QVariant> values_;
};

// A row of the block being loaded, filled as a shape would be.
class BlockSink : public TGIS_PointSink {
public:
  BlockSink(TGIS_ShapeBlockBuilder &block, TGIS_ShapeType type) : block_(block), type_(type) {}
  TGIS_ShapeType ShapeType() const override { return type_; }
  void AddPart() override { block_.AddPart(); }
  void AddPoint(const TGIS_Point3D &p) override {
    if (type_ == TGIS_ShapeType::Point && any_) throw EGIS_Exception(QStringLiteral("A point shape holds one point"));
    if (!std::isfinite(p.X) || !std::isfinite(p.Y))
      throw EGIS_Exception(QStringLiteral("A shape's point must have finite coordinates"));
    any_ = true;
    block_.AddPoint(p);
  }

private:
  TGIS_ShapeBlockBuilder &block_;
  TGIS_ShapeType type_;
  bool any_ = false;
};

// A line or ring without Z straight into the block, its points as BlockSink adds them.
void addFlatCurve(TGIS_ShapeBlockBuilder &block, const OGRSimpleCurve &curve, std::vector<TGIS_Point> &xy) {
  block.AddPart();
  const int n = curve.getNumPoints();
  xy.resize(size_t(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    const double x = curve.getX(i), y = curve.getY(i);
    if (!std::isfinite(x) || !std::isfinite(y))
      throw EGIS_Exception(QStringLiteral("A shape's point must have finite coordinates"));
    xy[size_t(i)] = {x, y};
  }
  block.AddPoints(xy.data(), xy.size());
}

OGRwkbGeometryType ogrType(TGIS_ShapeType t, TGIS_DimensionType dim) {
  OGRwkbGeometryType g = wkbUnknown;
  switch (t) {
  case TGIS_ShapeType::Point: g = wkbPoint; break;
  case TGIS_ShapeType::MultiPoint: g = wkbMultiPoint; break;
  case TGIS_ShapeType::Arc: g = wkbLineString; break;
  case TGIS_ShapeType::Polygon: g = wkbPolygon; break;
  default: return wkbUnknown;
  }
  if (dim == TGIS_DimensionType::XYZ || dim == TGIS_DimensionType::XYZM) g = wkbSetZ(g);
  return g;
}

} // namespace

QString GisLastOGRError(const QString &fallback) {
  const char *msg = CPLGetLastErrorMsg();
  return msg && *msg ? QString::fromUtf8(msg) : fallback;
}

QString GisUnreadableFileText(const QString &path, const QString &why) {
  // GDAL's own words only as detail under the user's text.
  QString text = GisRSArgs(u"GIS_RS_ERR_FILEUNREADABLE", {path});
  if (const QString detail = why.isEmpty() ? GisLastOGRError({}) : why; !detail.isEmpty())
    text += QStringLiteral("\n\n") + GisRSArgs(u"GIS_RS_DETAIL", {detail});
  return text;
}

TGIS_LayerOGR::TGIS_LayerOGR() {
  // Once: registering walks every driver; a catalogue makes many layers.
  GisGdalRegister();
}
TGIS_LayerOGR::~TGIS_LayerOGR() = default;

void TGIS_LayerOGR::requireDataFiles() const { GisRequireDataFile(Path()); }

QStringList TGIS_LayerOGR::ExistingFiles() const {
  QStringList out;
  if (Path().isEmpty()) return out;
  for (const QString &ext : fileExtensions()) {
    const QString f = GisFileWithExt(Path(), ext);
    if (QFileInfo::exists(f)) out << f;
  }
  return out;
}

void TGIS_LayerOGR::SetCS(std::shared_ptr<TGIS_CSCoordinateSystem> cs) {
  const auto isReal = [](const TGIS_CSCoordinateSystemPtr &c) { return c && !c->IsNone() && !c->Error(); };
  if (fixedEPSG() > 0) {
    systemRefused_ = isReal(cs) && cs->EPSG() != fixedEPSG();
    cs = TGIS_CSFactory::ByEPSG(fixedEPSG());
  } else {
    systemRefused_ = false;
  }
  const TGIS_CSCoordinateSystemPtr old = CS();
  const bool same = isReal(old) && isReal(cs) ? old == cs || old->IsSame(*cs) : isReal(old) == isReal(cs);
  if (!same) systemUnsaved_ = true;
  TGIS_LayerVector::SetCS(std::move(cs));
}

void TGIS_LayerOGR::doSaveSystem() {
  if (systemRefused_)
    throw EGIS_Exception(trOGR("The reference system of %1 cannot be saved: its format holds EPSG:%2 only")
                             .arg(Name())
                             .arg(fixedEPSG()));
  if (!systemUnsaved_ || !IsOpened() || Path().isEmpty()) return;
  if (CS() && CS()->Error()) return;   // a system that did not read is not written over the stored one
  if (!CanWrite()) throw EGIS_Exception(trOGR("The reference system of %1 cannot be saved in this format").arg(Name()));
  writeAll(true);
}

namespace {
// Whether the first layer of a file just written carries a reference system.
bool WrittenWithSystem(const QString &file, const QString &driver) {
  QuietErrors quiet;
  const QByteArray name = driver.toUtf8();
  const char *const drivers[] = {name.constData(), nullptr};
  DatasetPtr ds(static_cast<GDALDataset *>(
      GDALOpenEx(file.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr)));
  OGRLayer *layer = ds && ds->GetLayerCount() > 0 ? ds->GetLayer(0) : nullptr;
  return layer && layer->GetSpatialRef();
}
}  // namespace

void GisWindows1252FromLatin1(QString &text) {
  // 0x80 to 0x9F of Windows-1252; 0 where it assigns nothing.
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
      0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
  const auto inRange = [](QChar c) { return c.unicode() >= 0x80 && c.unicode() <= 0x9F; };
  if (std::none_of(text.cbegin(), text.cend(), inRange)) return;
  QString out;
  out.reserve(text.size());
  for (const QChar c : std::as_const(text)) {
    if (!inRange(c)) out += c;
    else if (const char16_t mapped = kHigh[c.unicode() - 0x80]) out += QChar(mapped);
  }
  text = out;
}

TGIS_FieldInfo TGIS_LayerOGR::fieldFromOGR(const OGRFieldDefn &defn, int) const {
  TGIS_FieldInfo f;
  f.Name = QString::fromUtf8(defn.GetNameRef());
  if (latin1IsWindows1252()) GisWindows1252FromLatin1(f.Name);
  f.Width = std::max(0, defn.GetWidth());
  f.Decimals = std::max(0, defn.GetPrecision());
  switch (defn.GetType()) {
  case OFTInteger:
    f.FieldType = defn.GetSubType() == OFSTBoolean ? TGIS_FieldType::Boolean : TGIS_FieldType::Number;
    f.Decimals = 0;
    break;
  case OFTInteger64: f.FieldType = TGIS_FieldType::Number; f.Decimals = 0; break;
  case OFTReal: f.FieldType = TGIS_FieldType::Float; break;
  case OFTDate: case OFTDateTime: f.FieldType = TGIS_FieldType::Date; break;
  default: f.FieldType = TGIS_FieldType::String; break;
  }
  return f;
}

TGIS_FieldInfo TGIS_LayerOGR::fieldForWrite(const TGIS_FieldInfo &field, int) const { return field; }

QString TGIS_LayerOGR::ogrLayerName() const {
  const QString n = QFileInfo(Path()).completeBaseName();
  return n.isEmpty() ? Name() : n;
}

namespace {

// The characters of a whole number as QString::number writes it.
int integerWidth(qint64 v) {
  quint64 u = v < 0 ? 0 - quint64(v) : quint64(v);
  int w = v < 0 ? 2 : 1;
  while (u >= 10) {
    u /= 10;
    ++w;
  }
  return w;
}

// Whether a text is ASCII, in one pass without a branch per character.
bool isAscii(QStringView s) {
  char16_t high = 0;
  for (const QChar c : s) high |= c.unicode();
  return high < 0x80;
}

// The UTF-8 bytes of a text; an ASCII text needs no conversion to count them.
int utf8Width(QStringView s) { return isAscii(s) ? int(s.size()) : int(s.toUtf8().size()); }

// A text field's stored text without a copy of the value; false for an empty value or one that
// is not a text, which the caller reads as a QVariant.
bool storedText(const TGIS_Shape &s, int field, QStringView &text) {
  TGIS_FilterCell cell;
  if (!s.FilterFieldCellAt(field, cell) || cell.Kind != TGIS_FilterCell::Kinds::Text) return false;
  text = cell.Text;
  return true;
}

// A whole-number field's stored number without a copy of the value, when the cell's double holds
// it exactly (below 2^53: a larger whole number may have been rounded to it); false otherwise,
// and the caller reads it as a QVariant.
bool storedInteger(const TGIS_Shape &s, int field, qint64 &value) {
  TGIS_FilterCell cell;
  if (!s.FilterFieldCellAt(field, cell) || cell.Kind != TGIS_FilterCell::Kinds::Number) return false;
  if (!(std::fabs(cell.Number) < 9007199254740992.0) || cell.Number != std::trunc(cell.Number)) return false;
  value = qint64(cell.Number);
  return true;
}

// The UTF-8 of a text in buf, which an ASCII text fills without a new allocation.
const char *utf8Into(QStringView s, QByteArray &buf) {
  buf.resize(s.size());
  char *out = buf.data();
  for (qsizetype k = 0; k < s.size(); ++k) {
    const char16_t c = s[k].unicode();
    if (c >= 0x80) {
      buf = s.toUtf8();
      return buf.constData();
    }
    out[k] = char(c);
  }
  return buf.constData();
}

// A folder of GDAL's memory files for one write, removed with it whatever happens.
class MemoryFolder {
public:
  MemoryFolder() {
    static std::atomic<unsigned> next{0};
    path_ = "/vsimem/gis_write_" + std::to_string(++next) + "/";
  }
  ~MemoryFolder() { VSIRmdirRecursive(path_.c_str()); }
  Q_DISABLE_COPY(MemoryFolder)
  const std::string &Path() const { return path_; }
  // Every file of the folder written to the folder dir in one piece; false with why otherwise.
  bool CopyTo(const QDir &dir, QString &why) const {
    const CPLStringList names(VSIReadDir(path_.c_str()));
    for (int k = 0; k < names.size(); ++k) {
      vsi_l_offset size = 0;
      const GByte *bytes = VSIGetMemFileBuffer((path_ + names[k]).c_str(), &size, FALSE);
      QFile f(dir.filePath(QString::fromUtf8(names[k])));
      if (!bytes || !f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
          f.write(reinterpret_cast<const char *>(bytes), qint64(size)) != qint64(size) || !f.flush()) {
        why = f.errorString();
        return false;
      }
    }
    return true;
  }

private:
  std::string path_;
};

// Above this many bytes (estimated from the table) a write goes straight to the disk rather
// than holding a second copy of the layer in memory.
constexpr qint64 kMemoryWriteLimit = qint64(128) << 20;

} // namespace

std::vector<int> TGIS_LayerOGR::neededWidths() const {
  const int n = FieldCount();
  std::vector<int> need(size_t(n), 0);
  std::vector<TGIS_FieldInfo> fields;
  for (int i = 0; i < n; ++i) {
    fields.push_back(FieldInfo(i));
    const TGIS_FieldInfo &f = fields.back();
    if (f.FieldType == TGIS_FieldType::String || f.FieldType == TGIS_FieldType::Number || f.FieldType == TGIS_FieldType::Float)
      need[size_t(i)] = std::max(0, f.Width);
  }
  ForEachShape([&](const TGIS_Shape &s) {
    for (int i = 0; i < n; ++i) {
      const TGIS_FieldInfo &f = fields[size_t(i)];
      int &w = need[size_t(i)];
      QStringView text;
      if (f.FieldType == TGIS_FieldType::String && storedText(s, i, text)) {
        // A text of n characters takes at most 3n bytes: one that short is not read.
        if (3 * text.size() > w) w = std::max(w, utf8Width(text));
        continue;
      }
      qint64 whole = 0;
      if (f.FieldType == TGIS_FieldType::Number && f.Decimals == 0 && storedInteger(s, i, whole)) {
        w = std::max(w, integerWidth(whole));
        continue;
      }
      const QVariant v = s.GetFieldAt(i);
      if (v.isNull()) continue;
      switch (f.FieldType) {
      case TGIS_FieldType::String:
        w = std::max(w, utf8Width(GisValueAsString(v)));
        break;
      case TGIS_FieldType::Number:
        if (f.Decimals == 0) {
          w = std::max(w, integerWidth(GisValueAsInt64(v)));
          break;
        }
        [[fallthrough]];
      case TGIS_FieldType::Float:
        w = std::max(w, int(QString::number(GisValueAsFloat(v), 'f', f.Decimals).size()));
        break;
      case TGIS_FieldType::Boolean: w = std::max(w, 1); break;
      case TGIS_FieldType::Date: w = std::max(w, 8); break;
      }
    }
    return true;
  });
  return need;
}

int TGIS_LayerOGR::neededWidth(int fieldIndex) const {
  // A write asks for every field: their widths come from one pass over the shapes.
  if (size_t(fieldIndex) < widthsOfWrite_.size()) return widthsOfWrite_[size_t(fieldIndex)];
  return neededWidths()[size_t(fieldIndex)];
}

void TGIS_LayerOGR::readCS(GDALDataset &, OGRLayer &layer) {
  if (fixedEPSG() > 0) {
    TGIS_LayerVector::SetCS(TGIS_CSFactory::ByEPSG(fixedEPSG()));
    return;
  }
  const OGRSpatialReference *srs = layer.GetSpatialRef();
  if (!srs) {
    TGIS_LayerVector::SetCS(nullptr);
    return;
  }
  const char *auth = srs->GetAuthorityName(nullptr);
  const char *code = srs->GetAuthorityCode(nullptr);
  if (auth && code && QByteArray(auth).compare("EPSG", Qt::CaseInsensitive) == 0) {
    TGIS_LayerVector::SetCS(TGIS_CSFactory::ByEPSG(QByteArray(code).toInt()));
    return;
  }
  // Formats that keep no authority (MapInfo's CoordSys): the EPSG system that matches it.
  int matches = 0;
  int *confidence = nullptr;
  OGRSpatialReferenceH *found = srs->FindMatches(nullptr, &matches, &confidence);
  int best = 0;
  if (found && matches > 0 && confidence[0] >= 70) {
    const auto *m = OGRSpatialReference::FromHandle(found[0]);
    const char *a = m->GetAuthorityName(nullptr);
    const char *c = m->GetAuthorityCode(nullptr);
    if (a && c && QByteArray(a).compare("EPSG", Qt::CaseInsensitive) == 0) best = QByteArray(c).toInt();
  }
  OSRFreeSRSArray(found);
  CPLFree(confidence);
  if (best > 0) {
    TGIS_LayerVector::SetCS(TGIS_CSFactory::ByEPSG(best));
    return;
  }
  char *wkt = nullptr;
  srs->exportToWkt(&wkt);
  const QString text = QString::fromUtf8(wkt ? wkt : "");
  CPLFree(wkt);
  TGIS_LayerVector::SetCS(text.isEmpty() ? nullptr : TGIS_CSFactory::ByWKT(text));
}

void TGIS_LayerOGR::doOpen() {
  if (Path().isEmpty()) throw EGIS_Exception(trOGR("The layer %1 has no file").arg(Name()));
  const TGIS_FolderListingScope listing;   // the companions looked up in one reading of the folder
  // A save a crash interrupted is finished (or undone) before the files are read.
  if (!std::exchange(recoveredBeforeOpen_, false)) GisRecoverFileSet(Path(), fileExtensions());
  requireDataFiles();
  QuietErrors quiet;
  CPLErrorReset();
  Options open(openOptions());
  const QStringList driverList = allowedDrivers();
  if (driverList.isEmpty()) throw EGIS_Exception(GisUnreadableFileText(Path()));
  Options drivers(driverList);
  const QByteArray name = openName().toUtf8();
  DatasetPtr ds(static_cast<GDALDataset *>(
      GDALOpenEx(name.constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers.get(), open.get(), nullptr)));
  if (!ds) throw EGIS_Exception(GisUnreadableFileText(Path()));

  loading_ = true;
  struct Done {
    bool &flag;
    ~Done() { flag = false; }
  } done{loading_};

  skipped_ = 0;
  unreadable_ = 0;
  bool first = true;
  std::unique_ptr<TGIS_ShapeBlockBuilder> block;
  TGIS_Uid uid = GetLastUid();
  std::vector<char16_t> text;   // ASCII texts are widened here without a string of their own
  std::vector<TGIS_Point> xy;    // a line's or ring's points on their way into the block
  DateValues dates;
  for (OGRLayer *layer : ds->GetLayers()) {
    if (!readLayer(QString::fromUtf8(layer->GetName()))) continue;
    OGRFeatureDefn *defn = layer->GetLayerDefn();
    if (first) {
      readCS(*ds, *layer);
      const OGRwkbGeometryType gt = layer->GetGeomType();
      switch (wkbFlatten(gt)) {
      case wkbPoint: SetDefaultShapeType(TGIS_ShapeType::Point); break;
      case wkbMultiPoint: SetDefaultShapeType(TGIS_ShapeType::MultiPoint); break;
      case wkbLineString: case wkbMultiLineString: SetDefaultShapeType(TGIS_ShapeType::Arc); break;
      case wkbPolygon: case wkbMultiPolygon: SetDefaultShapeType(TGIS_ShapeType::Polygon); break;
      default: break;
      }
      SetDefaultDimension(wkbHasZ(gt) ? TGIS_DimensionType::XYZ : TGIS_DimensionType::XY);
    }
    // Fields: of the first layer in order, then those of further layers that are new.
    std::vector<int> kitIndex(size_t(defn->GetFieldCount()), -1);
    for (int j = 0; j < defn->GetFieldCount(); ++j) {
      const TGIS_FieldInfo f = fieldFromOGR(*defn->GetFieldDefn(j), j);
      if (f.Name.isEmpty()) continue;
      int k = FindField(f.Name);
      if (k < 0) {
        k = AddField(f.Name, f.FieldType, f.Width, f.Decimals);
        if (block) block->AddColumn();
      }
      kitIndex[size_t(j)] = k;
    }
    // How each field is read: straight into its column where the kinds agree, else converted as
    // a value is when set.
    enum class Read { Skip, Int, Int64, Real, Text, Date, Convert };
    std::vector<Read> read(kitIndex.size(), Read::Skip);
    for (size_t j = 0; j < kitIndex.size(); ++j) {
      if (kitIndex[j] < 0) continue;
      const OGRFieldDefn &od = *defn->GetFieldDefn(int(j));
      const TGIS_FieldInfo &f = FieldInfo(kitIndex[j]);
      const bool whole = f.FieldType == TGIS_FieldType::Number && f.Decimals == 0;
      const bool real = f.FieldType == TGIS_FieldType::Float || (f.FieldType == TGIS_FieldType::Number && f.Decimals > 0);
      read[j] = Read::Convert;
      if (od.GetType() == OFTInteger && od.GetSubType() != OFSTBoolean && whole) read[j] = Read::Int;
      else if (od.GetType() == OFTInteger64 && whole) read[j] = Read::Int64;
      else if (od.GetType() == OFTReal && real) read[j] = Read::Real;
      else if (od.GetType() == OFTString && f.FieldType == TGIS_FieldType::String) read[j] = Read::Text;
      else if (od.GetType() == OFTDate || od.GetType() == OFTDateTime) read[j] = Read::Date;
    }
    const bool windows1252 = latin1IsWindows1252();
    const GIntBig count = layer->GetFeatureCount(FALSE);
    if (!block)
      block = std::make_unique<TGIS_ShapeBlockBuilder>(DefaultDimension(), FieldCount(),
                                                       uint32_t(std::clamp<GIntBig>(count, 0, 1 << 30)));
    layer->ResetReading();
    // A feature the driver cannot read ends the loop early or comes without its geometry, with an
    // error and nothing else to tell it: each feature read after an error counts as one not read.
    // Every error reaches the counter, unless the driver quietened it with a handler of its own;
    // those leave the last error.
    CPLErrorReset();
    CountedErrors errors;
    int seen = 0;
    const auto countErrors = [&] {
      const bool quietFailure = CPLGetLastErrorType() >= CE_Failure;
      if (errors.Count() == seen && !quietFailure) return;
      const QString why = errors.Count() != seen ? errors.First() : GisLastOGRError({});
      seen = errors.Count();
      CPLErrorReset();
      if (refusesReadErrors()) throw EGIS_Exception(GisUnreadableFileText(Path(), why));
      ++unreadable_;
    };
    const uint32_t startRow = block->Count();
    const size_t startPoints = block->PointCount();
    for (auto &feature : *layer) {
      countErrors();
      // The points of the first features tell how many the rest will have.
      if (count > 4096 && block->Count() == startRow + 1024)
        block->ReservePoints(startPoints + uint64_t(double(block->PointCount() - startPoints) / 1024 * double(count) * 1.05));
      const OGRGeometry *g = feature->GetGeometryRef();
      const OGRwkbGeometryType flat = g ? wkbFlatten(g->getGeometryType()) : wkbUnknown;
      // The simple kinds, most rows, without asking the geometry again.
      TGIS_ShapeType t = flat == wkbPoint        ? TGIS_ShapeType::Point
                         : flat == wkbPolygon    ? TGIS_ShapeType::Polygon
                         : flat == wkbLineString ? TGIS_ShapeType::Arc
                                                 : GisShapeTypeOfOGR(g);
      if (t == TGIS_ShapeType::Unknown) {
        if (g && !g->IsEmpty()) {   // a kind the kit does not hold
          ++skipped_;
          continue;
        }
        t = DefaultShapeType() == TGIS_ShapeType::Unknown ? TGIS_ShapeType::Point : DefaultShapeType();
      }
      if (DefaultShapeType() == TGIS_ShapeType::Unknown) SetDefaultShapeType(t);
      block->Begin(++uid, t);
      if (flat == wkbPoint) {
        // Points, most of the rows of large layers, straight in.
        const OGRPoint *p = g->toPoint();
        if (!p->IsEmpty()) {
          if (!std::isfinite(p->getX()) || !std::isfinite(p->getY()))
            throw EGIS_Exception(QStringLiteral("A shape's point must have finite coordinates"));
          block->AddPoint(TGIS_Point3D{p->getX(), p->getY(), p->Is3D() ? p->getZ() : 0, 0});
        }
      } else if (flat == wkbLineString && !g->Is3D()) {
        addFlatCurve(*block, *g->toLineString(), xy);
      } else if (flat == wkbPolygon && !g->Is3D()) {
        for (const OGRLinearRing *ring : *g->toPolygon()) addFlatCurve(*block, *ring, xy);
      } else {
        BlockSink sink(*block, t);
        GisOGRToSink(g, sink);
      }
      // The fields read straight are of the layer's own kinds, so their raw values are the ones
      // OGR's getters would give.
      for (size_t j = 0; j < read.size(); ++j) {
        if (read[j] == Read::Skip || !feature->IsFieldSetAndNotNullUnsafe(int(j))) continue;
        TGIS_ValueColumn &col = block->Column(kitIndex[j]);
        switch (read[j]) {
        case Read::Int: col.AppendInt(feature->GetFieldAsIntegerUnsafe(int(j))); break;
        case Read::Int64: col.AppendInt(feature->GetFieldAsInteger64Unsafe(int(j))); break;
        case Read::Real: {
          const double d = feature->GetFieldAsDoubleUnsafe(int(j));
          if (std::isfinite(d)) col.AppendReal(d);   // else it stays empty, as a set value would
          break;
        }
        case Read::Text: {
          const char *utf8 = feature->GetFieldAsStringUnsafe(int(j));
          if (!utf8) utf8 = "";
          const size_t n = std::strlen(utf8);
          if (std::all_of(utf8, utf8 + n, [](char c) { return (c & 0x80) == 0; })) {
            text.resize(n);
            for (size_t i = 0; i < n; ++i) text[i] = char16_t(utf8[i]);
            col.AppendText(QStringView(text.data(), qsizetype(n)));
          } else {
            QString decoded = QString::fromUtf8(utf8, qsizetype(n));
            if (windows1252) GisWindows1252FromLatin1(decoded);
            col.AppendText(decoded);
          }
          break;
        }
        case Read::Date:
          try {
            col.Append(dates.Value(*feature, int(j), kitIndex[j], FieldInfo(kitIndex[j])));
          } catch (const EGIS_Exception &) {
            // as below
          }
          break;
        default: {
          const TGIS_FieldInfo &f = FieldInfo(kitIndex[j]);
          try {
            col.Append(GisValueForField(ogrValue(*feature, int(j), *defn->GetFieldDefn(int(j)), windows1252), f.FieldType,
                                        f.Decimals, f.Name));
          } catch (const EGIS_Exception &) {
            // a value that does not read as the field's kind stays empty
          }
          break;
        }
        }
      }
      block->End();
    }
    countErrors();
    first = false;
  }
  if (first) throw EGIS_Exception(trOGR("Cannot open %1: no layer in the file").arg(Path()));
  const TGIS_Extent extent = block->Extent();
  loadBlock(block->Finish());
  SetExtent(extent);
}

void TGIS_LayerOGR::doBuild(const QString &path, const TGIS_Extent &, TGIS_ShapeType, TGIS_DimensionType) {
  skipped_ = 0;
  unreadable_ = 0;
  if (fixedEPSG() > 0) TGIS_LayerVector::SetCS(TGIS_CSFactory::ByEPSG(fixedEPSG()));
  if (path.isEmpty()) return;
  if (!CanWrite()) throw EGIS_Exception(trOGR("The layer %1 cannot be written in this format").arg(Name()));
  if (writeOnBuild()) writeAll();
}

void TGIS_LayerOGR::doSaveAll(const TGIS_LayerChanges &) {
  if (Path().isEmpty()) return;
  if (!CanWrite()) throw EGIS_Exception(trOGR("The layer %1 cannot be saved in this format").arg(Name()));
  if (skipped_ > 0)
    throw EGIS_Exception(trOGR("The layer %1 cannot be saved: %2 of its features have a geometry the map cannot hold, "
                            "and saving would lose them").arg(Name(), QString::number(skipped_)));
  if (unreadable_ > 0)
    throw EGIS_Exception(GisRSArgs(u"GIS_RS_ERR_SAVEUNREADFEATURES", {Path(), QString::number(unreadable_)}));
  writeAll();
}

void TGIS_LayerOGR::writeAll(bool systemOnly) {
  const QFileInfo fi(Path());
  if (!fi.dir().exists()) throw EGIS_Exception(trOGR("The folder of %1 does not exist").arg(Path()));
  const QString tempBase = GisTempBesideBase(Path());
  const QStringList exts = fileExtensions();
  // The main file keeps the letter case of its extension as given in the path.
  QStringList placed = exts;
  const QString mainExt = QStringLiteral(".") + fi.suffix();
  const QString base = fi.dir().filePath(fi.completeBaseName());
  try {
    writeTo(tempBase);
    afterWrite(tempBase);
    // Written for its system alone, the file must hold it (an empty table, a CSV may not).
    if (systemOnly && CS() && !CS()->IsNone() && !WrittenWithSystem(tempBase + exts.value(0), driverName()))
      throw EGIS_Exception(trOGR("The reference system of %1 cannot be saved in this format").arg(Name()));
    if (!placed.isEmpty() && !fi.suffix().isEmpty() && placed[0] != mainExt) {
      if (!QFile::rename(tempBase + placed[0], tempBase + mainExt))
        throw EGIS_Exception(trOGR("Cannot write %1").arg(Path()));
      placed[0] = mainExt;
    }
  } catch (...) {
    GisRemoveFileSet(tempBase, exts);
    GisRemoveFileSet(tempBase, placed);
    throw;
  }
  GisReplaceFileSet(base, tempBase, placed, [this](const QString &stage) { saveStage(stage); });
  systemUnsaved_ = false;
}

void TGIS_LayerOGR::writeTo(const QString &tempBase) {
  QuietErrors quiet;
  CPLErrorReset();
  GDALDriver *drv = GetGDALDriverManager()->GetDriverByName(driverName().toUtf8().constData());
  if (!drv) throw EGIS_Exception(trOGR("The file format %1 is not available").arg(driverName()));
  struct WidthsOfWrite {
    std::vector<int> &widths;
    ~WidthsOfWrite() { widths.clear(); }
  } widthsOfWrite{widthsOfWrite_};
  widthsOfWrite_ = neededWidths();
  qint64 rowBytes = 64;
  for (const int w : widthsOfWrite_) rowBytes += w;
  std::optional<MemoryFolder> memory;
  if (writesInMemory() && qint64(GetLastUid()) * rowBytes <= kMemoryWriteLimit) memory.emplace();
  const QString file = (memory ? QString::fromStdString(memory->Path()) + QFileInfo(tempBase).fileName() : tempBase) +
                       fileExtensions().value(0);
  Options dsOpts(datasetCreationOptions());
  DatasetPtr ds(drv->Create(file.toUtf8().constData(), 0, 0, 0, GDT_Unknown, dsOpts.get()));
  if (!ds) throw EGIS_Exception(trOGR("Cannot write %1: %2").arg(Path(), GisLastOGRError(trOGR("cannot create the file"))));

  std::unique_ptr<OGRSpatialReference> srs;
  const int epsg = fixedEPSG() > 0 ? fixedEPSG() : (CS() && !CS()->IsNone() && !CS()->Error() ? CS()->EPSG() : 0);
  if (epsg > 0 || (CS() && !CS()->IsNone() && !CS()->Error())) {
    srs = std::make_unique<OGRSpatialReference>();
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRErr err = OGRERR_FAILURE;
    if (epsg > 0) err = srs->importFromEPSG(epsg);
    if (err != OGRERR_NONE && CS()) err = srs->SetFromUserInput(CS()->FullWKT().toUtf8().constData());
    if (err != OGRERR_NONE) srs.reset();
  }
  Options lyrOpts(layerCreationOptions());
  const QByteArray lname = ogrLayerName().toUtf8();
  OGRLayer *layer = ds->CreateLayer(lname.constData(), srs.get(), ogrType(DefaultShapeType(), DefaultDimension()),
                                    lyrOpts.get());
  if (!layer) throw EGIS_Exception(trOGR("Cannot write %1: %2").arg(Path(), GisLastOGRError(trOGR("cannot create the layer"))));

  const int n = FieldCount();
  // Where each field went: formats with fields of their own (KML's Name) may already hold it.
  std::vector<int> ogrIndex(size_t(n), -1);
  for (int i = 0; i < n; ++i) {
    const TGIS_FieldInfo f = fieldForWrite(FieldInfo(i), i);
    OGRFieldType t = OFTString;
    OGRFieldSubType st = OFSTNone;
    switch (f.FieldType) {
    case TGIS_FieldType::String: t = OFTString; break;
    case TGIS_FieldType::Number: t = f.Decimals > 0 ? OFTReal : (f.Width > 9 ? OFTInteger64 : OFTInteger); break;
    case TGIS_FieldType::Float: t = OFTReal; break;
    case TGIS_FieldType::Boolean:
      if (booleanAsLetter()) break;
      t = OFTInteger;
      st = OFSTBoolean;
      break;
    case TGIS_FieldType::Date: t = driverName() == QLatin1String("ESRI Shapefile") ? OFTDate : OFTDateTime; break;
    }
    OGRFieldDefn defn(f.Name.toUtf8().constData(), t);
    defn.SetSubType(st);
    if (f.Width > 0) defn.SetWidth(f.Width);
    if (t == OFTReal) defn.SetPrecision(f.Decimals);
    const int before = layer->GetLayerDefn()->GetFieldCount();
    const int existing = layer->GetLayerDefn()->GetFieldIndex(defn.GetNameRef());
    if (existing >= 0) {
      ogrIndex[size_t(i)] = existing;
      continue;
    }
    if (layer->CreateField(&defn) != OGRERR_NONE || layer->GetLayerDefn()->GetFieldCount() != before + 1)
      throw EGIS_Exception(trOGR("Cannot write the field %1 of %2: %3").arg(f.Name, Path(), GisLastOGRError(QString())));
    ogrIndex[size_t(i)] = before;
  }

  std::vector<TGIS_FieldInfo> fields;
  for (int i = 0; i < n; ++i) fields.push_back(FieldInfo(i));
  OGRFeature feature(layer->GetLayerDefn());
  QByteArray utf8;
  ForEachShape([&](const TGIS_Shape &shape) {
    const TGIS_Shape *s = &shape;
    feature.SetFID(OGRNullFID);
    feature.SetGeometryDirectly(GisShapeToOGR(*s).release());
    for (int k = 0; k < n; ++k) {
      const TGIS_FieldInfo &f = fields[size_t(k)];
      const int i = ogrIndex[size_t(k)];
      QStringView text;
      if (f.FieldType == TGIS_FieldType::String && storedText(*s, k, text)) {
        feature.SetField(i, utf8Into(text, utf8));
        continue;
      }
      qint64 whole = 0;
      if (f.FieldType == TGIS_FieldType::Number && f.Decimals == 0 && storedInteger(*s, k, whole)) {
        feature.SetField(i, GIntBig(whole));
        continue;
      }
      const QVariant v = s->GetFieldAt(k);
      if (v.isNull()) {
        feature.SetFieldNull(i);
        continue;
      }
      switch (f.FieldType) {
      case TGIS_FieldType::String: feature.SetField(i, GisValueAsString(v).toUtf8().constData()); break;
      case TGIS_FieldType::Number:
        if (f.Decimals == 0) feature.SetField(i, GIntBig(GisValueAsInt64(v)));
        else feature.SetField(i, GisValueAsFloat(v));
        break;
      case TGIS_FieldType::Float: feature.SetField(i, GisValueAsFloat(v)); break;
      case TGIS_FieldType::Boolean:
        if (booleanAsLetter()) feature.SetField(i, GisValueAsBoolean(v) ? "T" : "F");
        else feature.SetField(i, GisValueAsBoolean(v) ? 1 : 0);
        break;
      case TGIS_FieldType::Date: {
        const QDateTime dt = GisValueAsDateTime(v);
        if (!dt.isValid()) {
          feature.SetFieldNull(i);
          break;
        }
        feature.SetField(i, dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(),
                         dt.time().minute(), float(dt.time().second()), 0);
        break;
      }
      }
    }
    CPLErrorReset();
    if (layer->CreateFeature(&feature) != OGRERR_NONE)
      throw EGIS_Exception(trOGR("Cannot write the shape %1 of %2: %3")
                               .arg(s->Uid())
                               .arg(Path(), GisLastOGRError(trOGR("the format refuses it"))));
    return true;
  });
  CPLErrorReset();
  if (layer->SyncToDisk() != OGRERR_NONE)
    throw EGIS_Exception(trOGR("Cannot write %1: %2").arg(Path(), GisLastOGRError(QString())));
  GDALDataset *raw = ds.release();
  CPLErrorReset();
  GDALClose(raw);
  if (CPLGetLastErrorType() >= CE_Failure)
    throw EGIS_Exception(trOGR("Cannot write %1: %2").arg(Path(), GisLastOGRError(QString())));
  QString why;
  if (memory && !memory->CopyTo(QFileInfo(tempBase).dir(), why))
    throw EGIS_Exception(trOGR("Cannot write %1: %2").arg(Path(), why));
}
