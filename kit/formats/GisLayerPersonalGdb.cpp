/*
 * Reads feature classes out of Access geodatabase files through GDAL and hands their features to
 * the OGR base layer. The layer's path is a definition text, which is parsed anew whenever the
 * feature class or file is asked for. Opening the layer gets a source from the replaceable opener,
 * checks that the named class is in it, and then runs the base open, which learns the name,
 * drivers and options to use from that source through the overridden virtuals. The source exists
 * only for that open. Apart from layers, the geodatabase's own tables can be read as rows to list
 * its feature classes.
 */
#include "kit/formats/GisLayerPersonalGdb.h"

#include "kit/GisException.h"
#include "kit/GisVirtualPath.h"
#include "kit/formats/GisLayerSQLite.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <set>

namespace {

QString trPersonalGdb(const char *text) { return QCoreApplication::translate("GisLayerPersonalGdb", text); }

const QString kStorage = QStringLiteral("PersonalGdb");
const QString kDataSource = QStringLiteral("Data Source=");

// GDAL's PGeo driver over ODBC.
class TPGeoSource : public TGIS_PersonalGdbSource {
public:
  // LIST_ALL_TABLES makes the driver list the geodatabase's own tables as well; without it
  // TableNames and Rows could miss "GDB_Items" and its like.
  explicit TPGeoSource(const QString &path)
      : path_(path),
        ds_(GisOpenAccessDataset(path, "PGeo", {QStringLiteral("LIST_ALL_TABLES=YES")},
                                 trPersonalGdb("no personal geodatabase"))) {}

  QStringList TableNames() const override {
    QStringList out;
    for (OGRLayer *l : ds_->GetLayers()) out << QString::fromUtf8(l->GetName());
    return out;
  }

  std::vector<QVariantMap> Rows(const QString &table) const override {
    OGRLayer *l = ds_->GetLayerByName(table.toUtf8().constData());
    if (!l) throw EGIS_Exception(trPersonalGdb("The table %1 cannot be read").arg(table));
    return GisAccessRows(*l, [](OGRFeature &f, int i) -> QVariant {
      // Numbers keep their type so that callers can compare them as numbers; other field types,
      // dates among them, come as GDAL's text form.
      switch (f.GetFieldDefnRef(i)->GetType()) {
      case OFTInteger: return f.GetFieldAsInteger(i);
      case OFTInteger64: return qint64(f.GetFieldAsInteger64(i));
      case OFTReal: return f.GetFieldAsDouble(i);
      default: return QString::fromUtf8(f.GetFieldAsString(i));
      }
    });
  }

  QStringList LayerNames() const override {
    QStringList out;
    // With all tables listed, a layer without a geometry type is a plain table and no feature
    // class.
    for (OGRLayer *l : ds_->GetLayers())
      if (l->GetGeomType() != wkbNone) out << QString::fromUtf8(l->GetName());
    return out;
  }

  QString OgrName() const override { return path_; }
  QStringList OgrDrivers() const override { return {QStringLiteral("PGeo")}; }

private:
  QString path_;
  std::shared_ptr<GDALDataset> ds_;
};

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A table name as the file spells it, or empty.
QString tableOf(const QStringList &tables, const QString &name) {
  for (const QString &t : tables)
    if (sameName(t, name)) return t;
  return {};
}

}  // namespace

std::vector<QVariantMap> GisAccessRows(OGRLayer &table, const std::function<QVariant(OGRFeature &, int)> &value) {
  std::vector<QVariantMap> rows;
  // The data set keeps one read position per layer, so a second read of the same table would
  // otherwise begin where the first ended.
  table.ResetReading();
  while (OGRFeature *raw = table.GetNextFeature()) {
    // GetNextFeature hands over ownership; the feature is freed at the end of each turn, after its
    // values were copied into the row.
    std::unique_ptr<OGRFeature> f(raw);
    QVariantMap row;
    for (int i = 0; i < f->GetFieldCount(); ++i) {
      const QString key = QString::fromUtf8(f->GetFieldDefnRef(i)->GetNameRef());
      // A field without a value still gets its key, with a null variant.
      row.insert(key, f->IsFieldSetAndNotNull(i) ? value(*f, i) : QVariant());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

QVariant GisRowValue(const QVariantMap &row, const QString &name) {
  // The exact spelling is found by key lookup; only when that fails are the keys compared one by
  // one without regard to case.
  const auto it = row.constFind(name);
  if (it != row.constEnd()) return it.value();
  for (auto i = row.constBegin(); i != row.constEnd(); ++i)
    if (sameName(i.key(), name)) return i.value();
  return {};
}

TGIS_PersonalGdbOpenerFn &GisPersonalGdbOpener() {
  // Returned by reference, so assigning to the result changes the opener for later opens and
  // listings.
  static TGIS_PersonalGdbOpenerFn opener = GisOpenPersonalGdbOGR;
  return opener;
}

std::unique_ptr<TGIS_PersonalGdbSource> GisOpenPersonalGdbOGR(const QString &path) {
  return std::make_unique<TPGeoSource>(path);
}

std::shared_ptr<GDALDataset> GisOpenAccessDataset(const QString &path, const char *driver, const QStringList &options,
                                                  const QString &fallback) {
  if (!QFileInfo(path).isFile()) throw EGIS_Exception(trPersonalGdb("The database %1 does not exist").arg(path));
  for (QChar c : {u';', u'"', u'{', u'}'})
    if (path.contains(c))
      throw EGIS_Exception(trPersonalGdb("The database driver cannot open %1: its name holds the character %2").arg(path, c));
  GisGdalRegister();
  const QByteArray name = path.toUtf8();
  const char *drivers[] = {driver, nullptr};
  // The option list holds bare pointers into these texts, which therefore have to live until
  // GDALOpenEx returns.
  std::vector<QByteArray> optionTexts;
  std::vector<const char *> optionList;
  for (const QString &o : options) optionTexts.push_back(o.toUtf8());
  for (const QByteArray &o : optionTexts) optionList.push_back(o.constData());
  optionList.push_back(nullptr);
  // Clears older errors, so that the message thrown below belongs to this open. The quiet handler
  // keeps GDAL from printing the error but still lets it be recorded.
  CPLErrorReset();
  CPLPushErrorHandler(CPLQuietErrorHandler);
  std::shared_ptr<GDALDataset> ds(
      static_cast<GDALDataset *>(GDALOpenEx(name.constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers,
                                            optionList.data(), nullptr)),
      [](GDALDataset *d) {
        // A shared_ptr built with a deleter calls it for a null pointer too, as after a failed
        // open.
        if (d) GDALClose(d);
      });
  CPLPopErrorHandler();
  if (!ds) throw EGIS_Exception(trPersonalGdb("Cannot open %1: %2").arg(path, GisLastOGRError(fallback)));
  return ds;
}

std::optional<QStringList> GisPersonalGdbFeatureClasses(const TGIS_PersonalGdbSource &source) {
  const QStringList tables = source.TableNames();
  QStringList out;
  if (const QString items = tableOf(tables, QStringLiteral("GDB_Items")); !items.isEmpty()) {
    for (const QVariantMap &row : source.Rows(items)) {
      bool ok = false;
      if (GisRowValue(row, QStringLiteral("DataSetSubType1")).toInt(&ok) == 1 && ok)
        out << GisRowValue(row, QStringLiteral("Name")).toString();
    }
    // Returns even when no row matched: an empty list means a geodatabase without feature classes,
    // and the older tables are not consulted.
    return out;
  }
  const QString objects = tableOf(tables, QStringLiteral("GDB_ObjectClasses"));
  if (objects.isEmpty()) return std::nullopt;
  std::set<qint64> featureIds;
  const QString features = tableOf(tables, QStringLiteral("GDB_FeatureClasses"));
  // Without this table the id set stays empty and the result is an empty list, not nullopt.
  if (!features.isEmpty())
    for (const QVariantMap &row : source.Rows(features)) {
      bool ok = false;
      const qint64 id = GisRowValue(row, QStringLiteral("ObjectClassId")).toLongLong(&ok);
      if (ok) featureIds.insert(id);
    }
  for (const QVariantMap &row : source.Rows(objects)) {
    bool ok = false;
    const qint64 id = GisRowValue(row, QStringLiteral("ID")).toLongLong(&ok);
    // With object classes 3 and 5 and a feature class row for 5 only, just the name of 5 is
    // listed.
    if (ok && featureIds.count(id)) out << GisRowValue(row, QStringLiteral("Name")).toString();
  }
  return out;
}

QString GisPersonalGdbDefinition(const QString &layer, const QString &file) {
  // Both arguments go into one arg call, so a "%2" within a layer name is not replaced by the
  // file.
  return QStringLiteral("Storage=PersonalGdb\\nLAYER=%1\\nDIALECT=MSJET\\nADO=Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%2\\n.ttkls")
      .arg(layer, file);
}

bool GisParsePersonalGdbDefinition(const QString &text, QString &layer, QString &file) {
  QMap<QString, QString> params;
  if (!TGIS_LayerSQLite::ParseDefinition(text, params)) return false;
  // On either false return layer and file are left untouched, which is why LayerName and
  // DatabasePath give empty texts for a foreign path.
  if (!sameName(params.value(QStringLiteral("STORAGE")), kStorage)) return false;
  layer = params.value(QStringLiteral("LAYER"));
  // The file is what follows "Data Source=" to the end of the value: it is the last part of the
  // text the program writes, and a file name may hold a ";" of its own.
  const QString ado = params.value(QStringLiteral("ADO"));
  // For "Provider=X;Data Source=/d/a;b.mdb" the match is at 11 and the key is 12 long, so the file
  // is the text from 23 on, "/d/a;b.mdb". Without the key the file is empty, yet the definition
  // still counts as parsed.
  const qsizetype at = ado.indexOf(kDataSource, 0, Qt::CaseInsensitive);
  file = at < 0 ? QString() : ado.mid(at + kDataSource.size()).trimmed();
  return true;
}

TGIS_LayerPersonalGdb::TGIS_LayerPersonalGdb() = default;
TGIS_LayerPersonalGdb::~TGIS_LayerPersonalGdb() = default;

QString TGIS_LayerPersonalGdb::LayerName() const {
  QString layer, file;
  GisParsePersonalGdbDefinition(Path(), layer, file);
  return layer;
}

QString TGIS_LayerPersonalGdb::DatabasePath() const {
  QString layer, file;
  GisParsePersonalGdbDefinition(Path(), layer, file);
  return file;
}

QStringList TGIS_LayerPersonalGdb::LayerNames() const {
  const QString file = DatabasePath();
  if (file.isEmpty()) throw EGIS_Exception(trPersonalGdb("The layer %1 names no database file").arg(Name()));
  // Opens a source of its own for each call, closed again at the end of the statement, so it works
  // whether or not the layer is open.
  return GisPersonalGdbOpener()(file)->LayerNames();
}

// This and the next two read source_, which is set only while doOpen runs; at other times they
// return empty values.
QString TGIS_LayerPersonalGdb::openName() const { return source_ ? source_->OgrName() : QString(); }
QStringList TGIS_LayerPersonalGdb::allowedDrivers() const { return source_ ? source_->OgrDrivers() : QStringList(); }
QStringList TGIS_LayerPersonalGdb::openOptions() const { return source_ ? source_->OgrOpenOptions() : QStringList(); }

// Narrows the base's reading of all layers to the one the definition names.
bool TGIS_LayerPersonalGdb::readLayer(const QString &ogrLayerName) const { return sameName(ogrLayerName, LayerName()); }

void TGIS_LayerPersonalGdb::doOpen() {
  const QString file = DatabasePath();
  const QString layer = LayerName();
  if (file.isEmpty() || layer.isEmpty())
    throw EGIS_Exception(trPersonalGdb("The layer %1 names no database file or feature class").arg(Name()));
  source_ = GisPersonalGdbOpener()(file);
  // Drops the source, and with it its hold on the database, on return and on a throw alike. It has
  // to outlast the base's doOpen, which asks it how to open the file.
  struct Release {
    std::unique_ptr<TGIS_PersonalGdbSource> &s;
    ~Release() { s.reset(); }
  } release{source_};
  // Ignores case as readLayer does, so a name that passes here also matches there; a missing class
  // is reported instead of no layer being read.
  if (!source_->LayerNames().contains(layer, Qt::CaseInsensitive))
    throw EGIS_Exception(trPersonalGdb("The database %1 holds no feature class %2").arg(file, layer));
  TGIS_LayerOGR::doOpen();
}
