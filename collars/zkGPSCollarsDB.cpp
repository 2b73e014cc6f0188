/*
 * Reads collars and positions from an Access file and turns them into preview layers or
 * shapefiles. SetActive opens the source and loads the collars; the positions are read at the
 * first Query. Query selects and sorts rows into FRows, and FillUntilBreak consumes them from
 * FiRow, stopping where the year or the collar changes. Show calls it until the rows end, always
 * on the same two layers, while SaveAsShapes closes and opens files between the calls. FRows
 * points into FPositions, so the two must be cleared together.
 */
#include "collars/zkGPSCollarsDB.h"

#include "collars/zkGPSCollarLayerFunction.h"
#include "collars/zkPosDBCondition.h"
#include "core/zkCoords.h"
#include "core/zkCoordsMath.h"
#include "core/zkDefs.h"
#include "kit/GisCS.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"
#include "kit/formats/GisLayerPersonalGdb.h"
#include "kit/formats/GisLayerSHP.h"
#include "platform/Exception.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>

namespace {

// GDAL's ODBC driver over the mdbtools ODBC driver.
class TODBCCollarSource : public TzkCollarDBSource {
public:
  explicit TODBCCollarSource(const QString &path)
      : ds_(GisOpenAccessDataset(path, "ODBC", {}, QStringLiteral("no Access database"))) {}

  QStringList TableNames() const override {
    QStringList out;
    for (OGRLayer *l : ds_->GetLayers()) out << QString::fromUtf8(l->GetName());
    return out;
  }

  std::vector<TzkCollarDBColumn> Columns(const QString &table) const override {
    OGRFeatureDefn *defn = layer(table).GetLayerDefn();
    std::vector<TzkCollarDBColumn> out;
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
      const OGRFieldDefn *d = defn->GetFieldDefn(i);
      out.push_back({QString::fromUtf8(d->GetNameRef()), typeOf(d->GetType())});
    }
    return out;
  }

  std::vector<QVariantMap> Rows(const QString &table) const override {
    return GisAccessRows(layer(table), [](OGRFeature &f, int i) -> QVariant {
      const OGRFieldType type = f.GetFieldDefnRef(i)->GetType();
      int y = 0, mo = 0, dd = 0, h = 0, mi = 0, tz = 0;
      float s = 0;
      switch (type) {
      case OFTInteger:
      // Both integer widths become qint64, matching the LongLong that typeOf reports for the
      // column.
      case OFTInteger64: return qint64(f.GetFieldAsInteger64(i));
      case OFTReal: return f.GetFieldAsDouble(i);
      case OFTDate:
      case OFTDateTime:
        f.GetFieldAsDateTime(i, &y, &mo, &dd, &h, &mi, &s, &tz);
        if (type == OFTDate) return QDate(y, mo, dd);
        // Only whole seconds are kept and the zone flag is not used: 12:30:59.9 becomes 12:30:59.
        return QDateTime(QDate(y, mo, dd), QTime(h, mi, int(s)));
      default: return QString::fromUtf8(f.GetFieldAsString(i));
      }
    });
  }

private:
  static QMetaType::Type typeOf(OGRFieldType t) {
    switch (t) {
    case OFTInteger:
    case OFTInteger64: return QMetaType::LongLong;
    case OFTReal: return QMetaType::Double;
    case OFTDate: return QMetaType::QDate;
    case OFTDateTime: return QMetaType::QDateTime;
    default: return QMetaType::QString;
    }
  }

  // The returned layer belongs to the dataset, so the reference is good only as long as ds_ lives.
  OGRLayer &layer(const QString &table) const {
    OGRLayer *l = ds_->GetLayerByName(table.toUtf8().constData());
    if (!l) throw Exception(QStringLiteral("The table %1 cannot be read").arg(table));
    return *l;
  }

  std::shared_ptr<GDALDataset> ds_;
};

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The file's own spelling of the first of the names it holds, or empty.
QString tableOf(const QStringList &tables, std::initializer_list<const char *> names) {
  // The order of the names decides, not the order of the tables: if the file holds both, the first
  // name given wins.
  for (const char *name : names)
    for (const QString &t : tables)
      if (sameName(t, QLatin1String(name))) return t;
  return {};
}

QVariant field(const QVariantMap &row, const QString &name) { return GisRowValue(row, name); }

bool isIntegerType(QMetaType::Type t) {
  switch (t) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
  case QMetaType::ULongLong:
  case QMetaType::Short:
  case QMetaType::UShort: return true;
  default: return false;
  }
}

bool columnIsInteger(const std::vector<TzkCollarDBColumn> &columns, const QString &name) {
  for (const TzkCollarDBColumn &c : columns)
    if (sameName(c.Name, name)) return isIntegerType(c.Type);
  return false;
}

// A value as text, date-times in the program-wide formats.
QString valueText(const QVariant &v) {
  if (!v.isValid() || v.isNull()) return {};
  switch (v.typeId()) {
  case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
  // Fifteen digits keep a stored 0.1 as "0.1" instead of showing the binary rounding.
  case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
  default: return v.toString();
  }
}

// The form in which keys are compared: an integer's digits, a text without letter case (as the
// database compares them).
QString keyForm(const QVariant &v) {
  if (!v.isValid() || v.isNull()) return {};
  if (isIntegerType(QMetaType::Type(v.typeId()))) return QString::number(v.toLongLong());
  // A whole number stored as a real gets the same form as an integer, so 12.0 and 12 both give
  // "12" and match.
  if (v.typeId() == QMetaType::Double && v.toDouble() == double(qint64(v.toDouble())))
    return QString::number(qint64(v.toDouble()));
  return v.toString().toCaseFolded();
}

// An "in" list of text literals: 'A','B''s' and bare tokens, split at commas outside quotes.
QStringList literalList(const QString &s) {
  QStringList out;
  qsizetype i = 0;
  const qsizetype n = s.size();
  while (i < n) {
    while (i < n && s[i].isSpace()) ++i;
    QString token;
    if (i < n && s[i] == u'\'') {
      token = TzkPosDBCondition::QuotedText(s, i);
      while (i < n && s[i] != u',') ++i;
    } else {
      while (i < n && s[i] != u',') token += s[i++];
      token = token.trimmed();
    }
    out << token;
    ++i;  // the comma
  }
  return out;
}

// The keys of an ids list in compare form. Integer keys lose every quote; text keys without
// quotes are each a key; a list with quotes is read as text literals.
std::set<QString> idKeys(const QString &sIds, bool bInteger) {
  // For integer keys the list '12', 7,x gives 12 and 7: quotes are removed, blanks trimmed, and a
  // token that is not a number is left out. Text tokens are case-folded like keyForm does, since
  // the two are compared as plain strings.
  std::set<QString> keys;
  if (bInteger) {
    QString s = sIds;
    s.remove(u'\'');
    for (const QString &t : s.split(u',')) {
      bool ok = false;
      const qint64 v = t.trimmed().toLongLong(&ok);
      if (ok) keys.insert(QString::number(v));
    }
  } else if (!sIds.contains(u'\'')) {
    for (const QString &t : sIds.split(u',')) keys.insert(t.toCaseFolded());
  } else {
    for (const QString &t : literalList(sIds)) keys.insert(t.toCaseFolded());
  }
  return keys;
}

int compareKeys(const QVariant &a, const QVariant &b, bool bInteger) {
  if (bInteger) {
    const qint64 x = a.toLongLong(), y = b.toLongLong();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  return a.toString().compare(b.toString(), Qt::CaseInsensitive);
}

int compareTimes(const QVariant &a, const QVariant &b) {
  if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
    const QDateTime x = a.toDateTime(), y = b.toDateTime();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  // When either side is not a date-time, the text forms are compared; with year, month and day in
  // that order, text order is also time order.
  return valueText(a).compare(valueText(b));
}

const QString kLocatorFK = QStringLiteral("Locator_FK");
const QString kCollarDBTimeStamp = QStringLiteral("TimeStamp");

bool hasShapes(TGIS_LayerVector &lay) {
  // Stops at the first shape, so a large layer is not walked just to learn that it is not empty.
  for (TGIS_Shape *shp : lay.Loop()) {
    (void)shp;
    return true;
  }
  return false;
}

}  // namespace

TzkCollarDBOpenerFn &zkCollarDBOpener() {
  // The reference returned is to one static function object, so assigning to it changes the opener
  // for every TGPSCollarsDB opened afterwards.
  static TzkCollarDBOpenerFn opener = zkOpenCollarDBODBC;
  return opener;
}

std::unique_ptr<TzkCollarDBSource> zkOpenCollarDBODBC(const QString &path) {
  return std::make_unique<TODBCCollarSource>(path);
}

TGPSCollarsDB::TGPSCollarsDB(QObject *Owner)
    : QObject(Owner), FSQLiteLayer(std::make_unique<TzkSQLiteLayerGPSPos>()), FWGS2RT90(std::make_unique<TWGS2RT90>()) {
  // Without zkDefs the default of FiEPSG in the class stays in force. It must be settled before
  // the layers below are created with it.
  if (zkDefs) FiEPSG = zkDefs->RefSysEPSG();
  TGPSCollarLayerFunction fn;
  FlayCoordOwn = fn.Create4Points(QString(), false, FiEPSG);
  FlayCoordOwn->SetName(QStringLiteral("GPSHalsbandPunkter"));
  FlayLineOwn = fn.Create4Lines(QString(), false, FiEPSG);
  FlayLineOwn->SetName(QStringLiteral("GPSHalsbandLinjer"));
  // The plain pointers are what the rest of the class uses; they stay usable when SetViewerWnd
  // gives the owning pointers away.
  FlayCoord = FlayCoordOwn.get();
  FlayLine = FlayLineOwn.get();
}

TGPSCollarsDB::~TGPSCollarsDB() = default;

// Everything from the previous opening is cleared first, whether opening or closing. The log is
// the exception: it is emptied only by a new opening, so it can still be read after closing.
void TGPSCollarsDB::SetActive(bool Value) {
  FSource.reset();
  FCollars.clear();
  FPositions.clear();
  FRows.clear();
  FbPositionsRead = false;
  FsOpenError.clear();
  FsTab4Collars.clear();
  FsTab4Positions.clear();
  if (!Value) return;
  FlstLog.clear();
  try {
    std::unique_ptr<TzkCollarDBSource> src = zkCollarDBOpener()(FsDBPath);
    const QStringList tables = src->TableNames();
    FsTab4Collars = tableOf(tables, {"flw_reindeer_locator", "ReindeerLocator"});
    FsTab4Positions = tableOf(tables, {"flw_reindeer_locator_position", "RDT Positioner"});
    // FSource is still null here, so Active stays false, and OpenError stays empty because nothing
    // was thrown.
    if (FsTab4Collars.isEmpty() || FsTab4Positions.isEmpty()) return;
    FbCollarKeyInteger = columnIsInteger(src->Columns(FsTab4Collars), QStringLiteral("CMP_PK"));
    FbPositionKeyInteger = columnIsInteger(src->Columns(FsTab4Positions), kLocatorFK);
    for (const QVariantMap &row : src->Rows(FsTab4Collars))
      FCollars.push_back({field(row, QStringLiteral("CMP_PK")), valueText(field(row, QStringLiteral("Name"))),
                          valueText(field(row, QStringLiteral("Description")))});
    std::stable_sort(FCollars.begin(), FCollars.end(), [this](const TCollar &a, const TCollar &b) {
      return compareKeys(a.Key, b.Key, FbCollarKeyInteger) < 0;
    });
    // Assigned last, so Active becomes true only after both tables were found and the collars read
    // and sorted.
    FSource = std::move(src);
  } catch (const std::exception &e) {
    FCollars.clear();
    FsOpenError = QString::fromUtf8(e.what());
  }
}

// Builds the list that idKeys reads back. Integer keys 3 and 12 give 3,12; the text key O'B gives
// 'O''B'.
QString TGPSCollarsDB::IdsText(const QVariantList &Keys, bool bInteger) {
  QStringList out;
  for (const QVariant &k : Keys) {
    if (bInteger)
      out << QString::number(k.toLongLong());
    else
      out << QLatin1Char('\'') + k.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
  }
  return out.join(QLatin1Char(','));
}

void TGPSCollarsDB::SetViewerWnd(TGIS_ViewerBase *Viewer) {
  // A second viewer is refused because the layers have already been moved into the first one.
  if (FViewerWnd || !Viewer) return;
  FViewerWnd = Viewer;
  FlayCoord->Params()->Labels.Visible = true;
  FlayCoord->Params()->Labels.Field = kCollarDBTimeStamp;
  // From here the viewer holds the layer, and FlayCoord takes the pointer that Add returns. The
  // label settings above had to go through the old pointer, before the move.
  FlayCoord = Viewer->Add(std::move(FlayCoordOwn));
  FlayLine = Viewer->Add(std::move(FlayLineOwn));
}

void TGPSCollarsDB::SetReasons(const TS2LReasons &Value) {
  Fs2lReasons = Value;
  // With no remembered paths, OpenFile replaces files it meets instead of adding to them.
  FRunPaths.clear();
}

bool TGPSCollarsDB::KeyIsInteger() const { return FbPositionKeyInteger; }

std::vector<const QVariantMap *> TGPSCollarsDB::Query(const QString &sIds) {
  // The whole position table is read once per opening and reused by later queries. Reading it
  // again would invalidate the row pointers held in FRows.
  if (!FbPositionsRead) {
    FPositions = FSource->Rows(FsTab4Positions);
    FbPositionsRead = true;
  }
  const std::set<QString> keys = idKeys(sIds, KeyIsInteger());
  std::vector<const QVariantMap *> rows;
  for (const QVariantMap &row : FPositions)
    if (keys.count(keyForm(field(row, kLocatorFK)))) rows.push_back(&row);
  const bool bInteger = KeyIsInteger();
  // Sorted by collar, then by time. FillUntilBreak relies on this: rows of one collar and year
  // must lie together, and the line takes its points in this order.
  std::stable_sort(rows.begin(), rows.end(), [bInteger](const QVariantMap *a, const QVariantMap *b) {
    const int c = compareKeys(field(*a, kLocatorFK), field(*b, kLocatorFK), bInteger);
    if (c != 0) return c < 0;
    return compareTimes(field(*a, kCollarDBTimeStamp), field(*b, kCollarDBTimeStamp)) < 0;
  });
  return rows;
}

const TGPSCollarsDB::TCollar *TGPSCollarsDB::CollarOf(const QVariant &Key) const {
  const QString k = keyForm(Key);
  // A null key has an empty form and must not match a collar whose own key is null.
  if (k.isEmpty()) return nullptr;
  for (const TCollar &c : FCollars)
    if (keyForm(c.Key) == k) return &c;
  return nullptr;
}

QString TGPSCollarsDB::RowYear() const { return valueText(field(*FRows[FiRow], kCollarDBTimeStamp)).left(4); }

TGIS_Point TGPSCollarsDB::RowPoint(const QVariantMap &row, double &dAltitude, const QString &sName) {
  const double dLat = DegMinTextToDegrees(valueText(field(row, QStringLiteral("Latitude"))));
  const double dLong = DegMinTextToDegrees(valueText(field(row, QStringLiteral("Longitude"))));
  dAltitude = 0;
  QString sAlt = valueText(field(row, QStringLiteral("Altitude"))).trimmed();
  if (!sAlt.isEmpty()) {
    sAlt.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = sAlt.toDouble(&ok);
    // One unreadable height must not cost the rest of the file.
    if (ok)
      dAltitude = d;
    else
      FlstLog << QStringLiteral("Höjden \"%1\" i positionen %2 %3 kunde inte läsas och blev 0")
                     .arg(sAlt, sName, valueText(field(row, kCollarDBTimeStamp)));
  }
  TEN en;
  // Each position goes to RT90 first, whatever the target. EPSG 2400 is that system itself and
  // returns at once, 3006 goes through the RT90SW99 conversion, and other codes through the
  // coordinate system factory.
  FWGS2RT90->ExecToRT90(TLongLat(dLong, dLat, dAltitude), en);
  const TGIS_Point rt90 = GisPoint(en.E(), en.N());
  if (FiEPSG == 2400) return rt90;
  TGIS_Point pt;
  if (FiEPSG == 3006) return FWGS2RT90->RT90SW99().ConvertRT2SW(rt90, pt);
  return TGIS_CSFactory::ByEPSG(2400)->ToCS(*TGIS_CSFactory::ByEPSG(FiEPSG), rt90);
}

// Reads from FiRow while year and collar stay those of the first row. The row that causes a break
// is not consumed, so the next call starts with it. The first row always matches itself, so each
// call takes at least one row and the callers' loops end. When year and collar change together,
// s2lYear is returned, since the year is tested first.
TSave2LayerResult TGPSCollarsDB::FillUntilBreak(TGIS_LayerVector *layPoint, TGIS_LayerVector *layLine,
                                                TGIS_LayerVector *layPending) {
  if (FiRow >= FRows.size()) return s2lEOF;
  const QString sYear = RowYear();
  const QVariant vKey = field(*FRows[FiRow], kLocatorFK);
  const QString sKey = keyForm(vKey);
  const TCollar *collar = CollarOf(vKey);
  // Positions whose collar is not in the collar table are still written, with an empty name and
  // description.
  const QString sName = collar ? collar->Name : QString();
  TGIS_Shape *arc = nullptr;
  // One line per call, that is per collar and year, even when several calls fill the same layer.
  if (FbDoLines && layLine) {
    arc = layLine->CreateShape(TGIS_ShapeType::Arc);
    arc->AddPart();
    arc->SetField(QStringLiteral("Namn"), sName);
    arc->SetField(QStringLiteral("Year"), sYear);
    arc->SetField(QStringLiteral("Beskr"), collar ? collar->Description : QString());
  }
  while (FiRow < FRows.size()) {
    const QVariantMap &row = *FRows[FiRow];
    const QString sRowYear = RowYear();
    if (sRowYear != sYear) {
      FsYear = sRowYear;
      return s2lYear;
    }
    FsYear = sRowYear;
    FsRD = keyForm(field(row, kLocatorFK));
    if (FsRD != sKey) return s2lRD;
    double dAltitude = 0;
    const TGIS_Point pt = RowPoint(row, dAltitude, sName);
    if (arc) arc->AddPoint(pt);
    if (FbDoPoints && layPoint) {
      TGIS_Shape *shp = layPoint->CreateShape(TGIS_ShapeType::Point);
      shp->AddPart();
      shp->AddPoint(pt);
      shp->SetField(QStringLiteral("Namn"), sName);
      shp->SetField(QStringLiteral("RenId"), QString());
      shp->SetField(kCollarDBTimeStamp, valueText(field(row, kCollarDBTimeStamp)));
      shp->SetField(QStringLiteral("Altitud"), dAltitude);
      shp->SetField(QStringLiteral("Satelliter"), field(row, QStringLiteral("Satellites")).toInt());
      shp->SetField(QStringLiteral("HDOP"), field(row, QStringLiteral("HDOP")).toInt());
      shp->SetField(QStringLiteral("TEMP"), field(row, QStringLiteral("TEMP")).toInt());
      shp->SetField(QStringLiteral("CMPCreated"), valueText(field(row, QStringLiteral("CMP_Created"))));
      shp->SetField(QStringLiteral("SentTime"), valueText(field(row, QStringLiteral("SentTimeStamp"))));
      // Zero is the starting value; for Status it is the code of "Ej angiven" in
      // TzkGPSCollarStatusM.
      for (const char *sField : {"Arstid", "Status", "Bete"}) shp->SetField(QLatin1String(sField), 0);
      if (layPending) layPending->AddShape(*shp);
    }
    ++FiRow;
  }
  return s2lEOF;
}

void TGPSCollarsDB::Show(const QString &sIds) {
  // Done before the test, so an empty list or a closed database leaves an empty preview.
  FlayCoord->RevertShapes();
  FlayLine->RevertShapes();
  if (Active() && !sIds.isEmpty()) {
    FsYear.clear();
    FsRD.clear();
    // This also removes the breaks themselves: a later SaveAsShapes splits neither by year nor by
    // collar until SetReasons is called again.
    SetReasons({});
    FRows = Query(sIds);
    FiRow = 0;
    FlayCoord->SetCSByEPSG(FiEPSG);
    FlayLine->SetCSByEPSG(FiEPSG);
    // A break by year or collar only starts a new line here; the layers stay the same until the
    // rows end.
    while (FillUntilBreak(FlayCoord, FlayLine, nullptr) != s2lEOF) {
    }
  }
  FlayCoord->RecalcExtent();
  FlayLine->RecalcExtent();
  if (FViewerWnd) {
    FViewerWnd->SetCSByEPSG(FiEPSG);
    FViewerWnd->FullExtent();
    FViewerWnd->InvalidateWholeMap();
  }
}

// Does nothing for a null layer, so SaveAsShapes can call it on its first pass and for a kind of
// file that is turned off.
void TGPSCollarsDB::CloseFile(std::unique_ptr<TGIS_LayerVector> &lay, TGIS_LayerVector *layPending) {
  if (!lay) return;
  if (hasShapes(*lay))
    lay->RecalcExtent();
  else
    lay->SetExtent(GisNoWorld());
  lay->SaveAll();
  // Only the positions of this opening: those of earlier openings are in the SQLite layer already.
  if (layPending && FbSaveAsSQLite && hasShapes(*layPending)) {
    if (!FSQLiteLayer->IsOpened()) FSQLiteLayer->Open();
    layPending->RecalcExtent();
    FSQLiteLayer->Import(*layPending);
  }
  // The path is copied because the layer is gone after the reset, and the layer is released before
  // its temporary files are deleted.
  const QString sPath = lay->Path();
  lay.reset();
  TzkDefs::LayerDeleteTempFiles(sPath);
}

std::unique_ptr<TGIS_LayerVector> TGPSCollarsDB::OpenFile(const QString &sPath, bool bPoints, int &iBuilt) {
  // A path built earlier in this run is opened again to receive more rows. This happens when
  // splitting only by year: the 2020 file is closed when the first collar reaches 2021 and is
  // needed again for the next collar.
  if (FRunPaths.count(sPath) && QFileInfo::exists(sPath)) {
    auto lay = std::make_unique<TGIS_LayerSHP>();
    lay->SetPath(sPath);
    lay->Open();
    lay->SetCSByEPSG(FiEPSG);
    return lay;
  }
  TzkDefs::LayerDeleteFiles(sPath);
  // Checked after the deletion: a file that is still there could not be removed, and the run stops
  // instead of writing over it.
  if (QFileInfo::exists(sPath)) throw Exception(QStringLiteral("Kunde ej radera %1").arg(QDir::toNativeSeparators(sPath)));
  TGPSCollarLayerFunction fn;
  std::unique_ptr<TGIS_LayerVector> lay =
      bPoints ? fn.Create4Points(sPath, false, FiEPSG) : fn.Create4Lines(sPath, false, FiEPSG);
  // Remembered only after the creation succeeded, so a failed file is not taken for one of the
  // run's own.
  FRunPaths.insert(sPath);
  ++iBuilt;
  return lay;
}

// Alternates between opening the files for the current row and filling them up to the next break.
// The run's paths are not cleared here, so a second call with the same breaks adds to the files of
// the first and counts only those newly built.
int TGPSCollarsDB::SaveAsShapes(const QString &sIds) {
  if (!Active() || sIds.isEmpty()) return 0;
  if (FbDoPoints) QDir().mkpath(FsPointsDir);
  if (FbDoLines) QDir().mkpath(FsLinesDir);
  FsYear.clear();
  FsRD.clear();
  QString sBase = QFileInfo(FsFileName).completeBaseName();
  // The kind suffix is added again below, so one already in the name is cut: "Vinter_P" gives the
  // base "Vinter" and not a file "Vinter_P_P".
  if (sBase.right(2).compare(QLatin1String("_l"), Qt::CaseInsensitive) == 0 ||
      sBase.right(2).compare(QLatin1String("_p"), Qt::CaseInsensitive) == 0)
    sBase.chop(2);
  FRows = Query(sIds);
  FiRow = 0;
  // Without rows the loop ends before FRows[FiRow] is touched, and no file is created.
  TSave2LayerResult state = FRows.empty() ? s2lEOF : s2lNone;
  int iBuilt = 0;
  std::unique_ptr<TGIS_LayerVector> layPoint, layLine, layPending;
  for (;;) {
    // Closing comes first in the loop, so the last files are also saved on the pass that sees
    // s2lEOF.
    CloseFile(layLine, nullptr);
    CloseFile(layPoint, layPending.get());
    layPending.reset();
    if (state == s2lEOF) break;
    const QVariantMap &row = *FRows[FiRow];
    QString sYear;
    if (Fs2lReasons.count(s2lYear)) {
      const QString ts = valueText(field(row, kCollarDBTimeStamp));
      // A time stamp too short to hold a year is filed under XXXX.
      sYear = QLatin1Char('_') + (ts.size() < 4 ? QStringLiteral("XXXX") : ts.left(4));
    }
    QString sRD;
    if (Fs2lReasons.count(s2lRD)) {
      const TCollar *collar = CollarOf(field(row, kLocatorFK));
      sRD = collar ? collar->Name.trimmed() : QString();
      // Collars without a name or without a collar row share the label NN, and so the same file
      // within a year.
      if (sRD.isEmpty()) sRD = QStringLiteral("NN");
      if (!FsFileName.isEmpty()) sRD.prepend(QLatin1Char('_'));
    }
    // With base "Vinter", collar "Rd7", year 2021 and both breaks set, the point file is
    // Vinter_Rd7_2021_P.shp; with an empty base it is Rd7_2021_P.shp.
    const QString sName = QStringLiteral("%1%2%3").arg(sBase, sRD, sYear);
    if (FbDoLines)
      layLine = OpenFile(QDir(FsLinesDir).filePath(TzkDefs::Name2FileName(sName + QStringLiteral("_L")) + QStringLiteral(".shp")),
                         false, iBuilt);
    if (FbDoPoints) {
      layPoint = OpenFile(QDir(FsPointsDir).filePath(TzkDefs::Name2FileName(sName + QStringLiteral("_P")) + QStringLiteral(".shp")),
                          true, iBuilt);
      // A fresh layer for each opening collects just these positions for CloseFile to import into
      // SQLite.
      if (FbSaveAsSQLite) layPending = TGPSCollarLayerFunction().Create4Points(QString(), false, FiEPSG);
    }
    state = FillUntilBreak(layPoint.get(), layLine.get(), layPending.get());
  }
  return iBuilt;
}
