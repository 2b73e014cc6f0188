/*
 * Talks to an ArcGIS REST server: reads descriptions of layers and tables, queries their rows and
 * map features, and sends additions, updates and deletions. The data sets and the service work
 * through one shared request in TzkArcGISDefs, so an operation sets the address first, then adds
 * its parameters, finalizes, executes, and reads the answer before the next request begins. A data
 * set needs its field list from Load before the rest is useful, because columns, attribute members
 * and field names are checked against it. Feature attributes gather in a buffer per data set,
 * which is emptied with AttributeAsInit before a new feature is written.
 */
#include "arcgis/zkArcGISDataSet.h"

#include "arcgis/zkArcGISDefs.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "core/zkZip.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerJSON.h"
#include "plan/zkArstider.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <cmath>

namespace {

constexpr TDateTime kUnixEpoch = 25569.0;  // 1970-01-01 as a TDateTime

// Null when there are no plan definitions, no list of samebyar or no current one. The query
// filters then fall back to every positive SameBy_Id, while the two delete methods refuse to run.
TzkSameBy *currentBy() {
  TzkSameByar *byar = zkRBPDefs ? zkRBPDefs->SameByar() : nullptr;
  return byar ? byar->CurrentBy() : nullptr;
}

// Text that does not parse, or whose top level is not an object, gives an empty object. Callers
// then see missing members and empty arrays instead of an error.
QJsonObject parseObject(const QByteArray &text) {
  return QJsonDocument::fromJson(text).object();
}

} // namespace

// Adds 32 to the code of A to Z, so "A" (65) becomes "a" (97). Letters such as "Å" are left as
// they are, and the user's locale plays no part.
QString zkArcGISLowerAZ(const QString &s) {
  QString out = s;
  for (QChar &c : out)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return out;
}

bool zkArcGISSameName(const QString &a, const QString &b) { return zkArcGISLowerAZ(a) == zkArcGISLowerAZ(b); }

// A JSON null gives the text "null" and a missing member gives empty text, so callers can tell the
// two apart. DataSetPopulate relies on the first, the description readers on the second.
QString zkArcGISJSONText(const QJsonValue &v) {
  switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
      const double d = v.toDouble();
      // Whole numbers below 9.0e15 are held exactly by a double and fit a qint64, so 1700000000000
      // comes out as plain digits. ArcGISDateTimeFrom depends on that, as it cuts digits off the
      // end. Other numbers get 17 significant digits, enough to read the same double back.
      if (std::floor(d) == d && std::fabs(d) < 9.0e15) return QString::number(qint64(d));
      return QString::number(d, 'g', 17);
    }
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined: break;
  }
  return {};
}

// --- Domains and fields ---

TzkArcGISDomain *TzkArcGISDomains::Load(const QJsonObject &joParent) {
  const QJsonValue dv = joParent.value(QStringLiteral("domain"));
  if (!dv.isObject()) return nullptr;
  const QJsonObject jo = dv.toObject();
  const QString name = zkArcGISJSONText(jo.value(QStringLiteral("name")));
  const QString type = zkArcGISJSONText(jo.value(QStringLiteral("type")));
  if (name.isEmpty() || type.isEmpty()) return nullptr;
  // The name is looked up before the type is checked, so fields that name the same domain share
  // one object, and the coded values of the first description stand for the later ones.
  if (TzkArcGISDomain *d = Find(name)) return d;
  if (type != QStringLiteral("codedValue")) return nullptr;
  auto d = std::make_unique<TzkArcGISDomain>();
  d->Name = name;
  d->DomainType = dtCodedValue;
  for (const QJsonValue &cv : jo.value(QStringLiteral("codedValues")).toArray()) {
    const QString n = zkArcGISJSONText(cv.toObject().value(QStringLiteral("name")));
    const QString c = zkArcGISJSONText(cv.toObject().value(QStringLiteral("code")));
    if (!n.isEmpty() && !c.isEmpty()) d->CodedValues.push_back({n, c});
  }
  FItems.push_back(std::move(d));
  // The list owns the domain. The pointer stays valid while the list grows, since the vector moves
  // its unique_ptrs and not the domains, but it ends with Clear.
  return FItems.back().get();
}

TzkArcGISDomain *TzkArcGISDomains::Find(const QString &sName) const {
  for (const auto &d : FItems)
    if (zkArcGISSameName(d->Name, sName)) return d.get();
  return nullptr;
}

bool TzkArcGISFields::Load(const QJsonObject &joParent, TzkArcGISDomains &Domains) {
  // The index in this table is cast straight to TzkArcGISFieldType, so the order must match the
  // enum: "esriFieldTypeDate" is at index 5, and so is the enumerator. A new type has to go into
  // the same place in both.
  static const char *const kTypes[] = {
      "esriFieldTypeInteger", "esriFieldTypeSmallInteger", "esriFieldTypeDouble", "esriFieldTypeSingle",
      "esriFieldTypeString",  "esriFieldTypeDate",         "esriFieldTypeGeometry", "esriFieldTypeOID",
      "esriFieldTypeBlob",    "esriFieldTypeGlobalID",     "esriFieldTypeRaster",   "esriFieldTypeGUID",
      "esriFieldTypeXML"};
  // Rebuilding the list destroys the old field objects, so pointers from an earlier Find end here.
  // A description without "fields" leaves the list empty and still returns true.
  FItems.clear();
  for (const QJsonValue &v : joParent.value(QStringLiteral("fields")).toArray()) {
    const QJsonObject jo = v.toObject();
    const QString name = zkArcGISJSONText(jo.value(QStringLiteral("name")));
    const QString type = zkArcGISJSONText(jo.value(QStringLiteral("type")));
    if (name.isEmpty() || type.isEmpty()) continue;
    auto f = std::make_unique<TzkArcGISField>();
    f->Name = name;
    // A type word that is not in the table leaves the field as a string.
    f->FieldType = esriFieldTypeString;
    for (int i = 0; i < int(std::size(kTypes)); ++i)
      if (type == QLatin1String(kTypes[i])) f->FieldType = TzkArcGISFieldType(i);
    const QString alias = zkArcGISJSONText(jo.value(QStringLiteral("alias")));
    f->Alias = alias.isEmpty() ? name : alias;
    bool ok = false;
    // A missing or null length does not parse as a number and becomes 0, which DataSetBuild reads
    // as a field without a stated length.
    const int length = zkArcGISJSONText(jo.value(QStringLiteral("length"))).toInt(&ok);
    f->Length = ok ? length : 0;
    f->Domain = Domains.Load(jo);
    FItems.push_back(std::move(f));
  }
  return true;
}

TzkArcGISField *TzkArcGISFields::Find(const QString &sName) const {
  for (const auto &f : FItems)
    if (zkArcGISSameName(f->Name, sName)) return f.get();
  return nullptr;
}

QString TzkJSONString::EscapeValue(const QString &AValue) {
  QString out;
  out.reserve(AValue.size());
  for (const QChar c : AValue) {
    const ushort u = c.unicode();
    switch (u) {
      case 0x08: out += QStringLiteral("\\b"); continue;
      case 0x09: out += QStringLiteral("\\t"); continue;
      case 0x0A: out += QStringLiteral("\\n"); continue;
      case 0x0C: out += QStringLiteral("\\f"); continue;
      case 0x0D: out += QStringLiteral("\\r"); continue;
      case '"':
      case '/':
      case '\\': out += u'\\'; out += c; continue;
      default: break;
    }
    // "&" and "+" need no escape in JSON, but they have meanings of their own in form-encoded
    // text.
    if (u < 0x20 || u == '&' || u == '+' || u >= 0x80)
      out += QStringLiteral("\\u") + QStringLiteral("%1").arg(u, 4, 16, QLatin1Char('0')).toUpper();
    else
      out += c;
  }
  return out;
}

// --- Data sets ---

TzkArcGISDataSet::TzkArcGISDataSet(TzkArcGISDefs &Defs, const QString &sId, const QString &sName)
    : FDefs(Defs), FsName(sName), FsId(sId), FAttachments(Defs) {}

// Starts the request that the overrides complete, and resets the flag so that a failed reload does
// not keep the result of an earlier one. The base reads no description and therefore returns
// false.
bool TzkArcGISDataSet::Load(const QString &sURL) {
  FsURL = sURL;
  FbDescribed = false;
  FDefs.RestPrepare(sURL);
  return false;
}

namespace {

// Reads a layer's or table's description: the frame, its fields, the fields of the answer.
bool describe(TzkArcGISDefs &defs, TzkArcGISFields &fields, bool bLayer) {
  defs.RestPrepareFinalize(true);
  if (bLayer) defs.Request().AddParameter(QStringLiteral("returnIdsOnly"), QStringLiteral("False"));
  // A failed request returns before the fields are touched, so they may still be those of an
  // earlier description. Described() tells whether the last reading succeeded.
  if (!defs.RestRequestExecute()) return false;
  fields.Load(parseObject(defs.Response().Body), defs.Domains());
  return true;
}

} // namespace

bool TzkArcGISTable::Load(const QString &sURL) {
  // The base call must come first: it sets the address that describe() then finalizes and
  // executes.
  TzkArcGISDataSet::Load(sURL);
  FbDescribed = describe(FDefs, FFields, false);
  return FbDescribed;
}

bool TzkArcGISLayer::Load(const QString &sURL) {
  TzkArcGISDataSet::Load(sURL);
  FbDescribed = describe(FDefs, FFields, true);
  return FbDescribed;
}

// Rounds to milliseconds and then down to a whole second, also before 1970. 25569.5 gives 43200000
// ms, 43200 seconds and the text "43200000"; -1500 ms gives (1500 + 999) / 1000 = 2, hence
// "-2000". No time zone is applied here.
QString TzkArcGISDataSet::ArcGISDateTimeTo(TDateTime Value) {
  const qint64 ms = std::llround((Value - kUnixEpoch) * 86400000.0);
  const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  return QString::number(secs) + QStringLiteral("000");
}

// Drops the last three digits instead of dividing: "43200000" becomes 43200 seconds, half a day,
// and so 25569.5. Text that is no number gives the epoch itself.
TDateTime TzkArcGISDataSet::ArcGISDateTimeFrom(const QString &Value) {
  bool ok = false;
  // A text too short to hold the milliseconds holds no seconds either.
  qint64 secs = Value.size() > 3 ? Value.left(Value.size() - 3).toLongLong(&ok) : 0;
  if (!ok) secs = 0;
  return kUnixEpoch + double(secs) / 86400.0;
}

// The text and the list of written names must be emptied together. Names left behind would make
// the writers skip those fields for the next feature.
void TzkArcGISDataSet::AttributeAsInit() {
  FsAttrAsJSON.clear();
  FlstAttrAsFields.clear();
}

// The gate that the attribute writers go through. A field the server does not have, or one already
// written, gives an empty result and leaves the buffer alone, so the first value written wins.
// Writing OBJECTID 7 and then SameBy_Id 12 leaves "OBJECTID": 7, "SameBy_Id": 12 in the buffer.
QString TzkArcGISDataSet::attributeWrite(const QString &sFld, const QString &sValue) {
  if (!FFields.Find(sFld)) return {};
  for (const QString &done : std::as_const(FlstAttrAsFields))
    if (zkArcGISSameName(done, sFld)) return {};
  // The value goes in as it stands, so the caller must already have made it valid JSON, with
  // quotes and escapes for a string.
  const QString member = u'"' + sFld + QStringLiteral("\": ") + sValue;
  if (!FsAttrAsJSON.isEmpty()) FsAttrAsJSON += QStringLiteral(", ");
  FsAttrAsJSON += member;
  FlstAttrAsFields << sFld;
  return member;
}

QString TzkArcGISDataSet::AttributeAsInteger(const QString &sFld, qint64 i) {
  return attributeWrite(sFld, QString::number(i));
}

QString TzkArcGISDataSet::AttributeAsDateTime(const QString &sFld, TDateTime dt) {
  return attributeWrite(sFld, ArcGISDateTimeTo(dt));
}

QString TzkArcGISDataSet::AttributeAsNull(const QString &sFld) { return attributeWrite(sFld, QStringLiteral("null")); }

// Empty text is sent as null, so this writer cannot store an empty string on the server.
QString TzkArcGISDataSet::AttributeAsString(const QString &sFld, const QString &s) {
  return attributeWrite(sFld, s.isEmpty() ? QStringLiteral("null") : u'"' + TzkJSONString::EscapeValue(s) + u'"');
}

// Copies the fields that the shape's layer and the server have in common. Values the caller wrote
// beforehand are kept, so special cases must be written before this call.
void TzkArcGISDataSet::AttributeAsShape(const TGIS_Shape &shp) {
  TGIS_LayerVector *lay = shp.Layer();
  if (!lay) return;
  for (int i = 0; i < lay->FieldCount(); ++i) {
    const QString name = lay->FieldInfo(i).Name;
    const TzkArcGISField *f = FFields.Find(name);
    if (!f) continue;
    // attributeWrite would refuse a repeated field anyway, but without this check a field of
    // another type that the caller has already written would still bring up the message below.
    bool written = false;
    for (const QString &done : std::as_const(FlstAttrAsFields)) written = written || zkArcGISSameName(done, f->Name);
    if (written) continue;
    const QString value = shp.GetFieldAsString(name);
    if (f->FieldType == esriFieldTypeInteger || f->FieldType == esriFieldTypeSmallInteger) {
      // An empty text would otherwise convert to 0 and look like a real value.
      if (value.isEmpty()) AttributeAsNull(f->Name);
      else AttributeAsInteger(f->Name, value.toLongLong());
    } else if (f->FieldType == esriFieldTypeString) {
      AttributeAsString(f->Name, value.left(f->Length));
    } else {
      MessageDlgLocalized(name, mtInformation, {mbOK});
    }
  }
}

// A plain string literal as argument would choose this overload, because a pointer converts to
// bool before it converts to QString. Pass a QString to reach the GUID filter.
void TzkArcGISDataSet::PrepareParams4Where(bool bMyByOnly) {
  TzkSameBy *by = bMyByOnly ? currentBy() : nullptr;
  FDefs.Request().AddParameter(QStringLiteral("where"), by ? QStringLiteral("SameBy_Id = %1").arg(by->IntId())
                                                           : QStringLiteral("SameBy_Id > 0"));
}

// The parentheses keep the first condition whole: sameby 12 and a season with value 2 give
// "(SameBy_Id = 12) and (Arstid = 2)".
void TzkArcGISDataSet::PrepareParams4Where(bool bMyByOnly, TArsTid ArsTid) {
  TzkSameBy *by = bMyByOnly ? currentBy() : nullptr;
  const QString s = by ? QStringLiteral("SameBy_Id = %1").arg(by->IntId()) : QStringLiteral("SameBy_Id > 0");
  FDefs.Request().AddParameter(QStringLiteral("where"),
                               QStringLiteral("(%1) and (%2 = %3)").arg(s, QStringLiteral("Arstid")).arg(int(ArsTid)));
}

// FldGUID must be set before this call, since it names the column in the condition.
void TzkArcGISDataSet::PrepareParams4Where(const QString &sGUID) {
  QString quoted = sGUID;
  // A quote inside an SQL literal is written twice, so a'b becomes 'a''b' and the text does not
  // end early.
  quoted.replace(u'\'', QStringLiteral("''"));
  FDefs.Request().AddParameter(QStringLiteral("where"), FsFldGUID + QStringLiteral(" = '") + quoted + u'\'');
}

void TzkArcGISDataSet::PrepareParams4Where(qint64 iObjectId) {
  FDefs.Request().AddParameter(QStringLiteral("where"), QStringLiteral("OBJECTID = %1").arg(iObjectId));
}

// Names are matched without regard to the case of A to Z and sent in the server's spelling, and
// those the server lacks are dropped. One "*" anywhere in the list replaces all the other names.
void TzkArcGISDataSet::PrepareParams4OutFields(const QStringList &arrFlds) {
  QStringList names;
  for (const QString &n : arrFlds) {
    if (n == QStringLiteral("*")) {
      names = QStringList{n};
      break;
    }
    if (const TzkArcGISField *f = FFields.Find(n)) names << f->Name;
  }
  FDefs.Request().AddParameter(QStringLiteral("outFields"), names.join(u','));
}

void TzkArcGISDataSet::PrepareParams4ReturnIdsOnly(bool bIdsOnly) {
  FDefs.Request().AddParameter(QStringLiteral("returnIdsOnly"), bIdsOnly ? QStringLiteral("True") : QStringLiteral("False"));
}

void TzkArcGISDataSet::prepare(const QString &sPath) { FDefs.RestPrepare(FsURL + sPath); }

// --- Reads ---

std::unique_ptr<TzkClientDataSet> TzkArcGISDataSet::DataSetBuild() const {
  // The columns follow the described fields and not the fields a query asks for, so a narrow query
  // leaves the other columns unset.
  auto cds = std::make_unique<TzkClientDataSet>();
  for (int i = 0; i < FFields.Count(); ++i) {
    const TzkArcGISField &f = FFields[i];
    switch (f.FieldType) {
      case esriFieldTypeInteger:
      case esriFieldTypeSmallInteger: cds->AddColumn(f.Name, TzkCDSType::Integer); break;
      case esriFieldTypeDouble:
      case esriFieldTypeSingle: cds->AddColumn(f.Name, TzkCDSType::Float); break;
      // A length of 50 gives a String column of 50, while 0, 256 or 4000 give a Memo.
      case esriFieldTypeString:
      case esriFieldTypeXML:
        // A field listed without a length is unbounded, not empty.
        if (f.Length > 0 && f.Length < 256) cds->AddColumn(f.Name, TzkCDSType::String, f.Length);
        else cds->AddColumn(f.Name, TzkCDSType::Memo, 240);
        break;
      case esriFieldTypeDate: cds->AddColumn(f.Name, TzkCDSType::DateTime); break;
      case esriFieldTypeOID: cds->AddColumn(f.Name, TzkCDSType::LargeInt); break;
      case esriFieldTypeGlobalID:
      case esriFieldTypeGUID: cds->AddColumn(f.Name, TzkCDSType::String, 42); break;
      // These kinds get no column, so DataSetPopulate finds none for them and passes over their
      // values.
      case esriFieldTypeGeometry:
      case esriFieldTypeBlob:
      case esriFieldTypeRaster: break;
    }
  }
  return cds;
}

void TzkArcGISDataSet::DataSetPopulate(TzkClientDataSet &cds, const QJsonValue &jvFeatures) {
  // The rows are filled without an index column, and the GUID column is set as index after the
  // last row. The clearing also happens when the answer holds no array of features, so old rows do
  // not remain.
  cds.IndexOn(-1);
  cds.Clear();
  if (!jvFeatures.isArray()) return;
  for (const QJsonValue &fv : jvFeatures.toArray()) {
    const QJsonObject feature = fv.toObject();
    // A feature without "attributes" gives no row, but one with an empty "attributes" object gives
    // a row with nothing set.
    if (!feature.contains(QStringLiteral("attributes"))) continue;
    const QJsonObject attrs = feature.value(QStringLiteral("attributes")).toObject();
    const int row = cds.Append();
    for (int i = 0; i < FFields.Count(); ++i) {
      const TzkArcGISField &f = FFields[i];
      QJsonValue v;
      bool found = false;
      // The keys are walked one by one because a lookup in the JSON object would be sensitive to
      // case, and the server's answer may spell a name differently from its description.
      for (auto it = attrs.begin(); it != attrs.end() && !found; ++it)
        if (zkArcGISSameName(it.key(), f.Name)) {
          v = it.value();
          found = true;
        }
      const int col = cds.FindColumn(f.Name);
      if (!found || col < 0) continue;
      const QString text = zkArcGISJSONText(v);
      // Leaves the cell unset, so it stays distinct from 0 or empty text. A string value that
      // reads "null" in any case is treated in the same way.
      if (text.compare(QStringLiteral("null"), Qt::CaseInsensitive) == 0) continue;
      switch (cds.Column(col).Type) {
        case TzkCDSType::Float: {
          // The server's decimal point, or a comma, whatever the user's locale.
          QString t = text;
          // Both "12.5" and "12,5" become 12.5. Text that still is no number is stored as 0.
          t.replace(u',', u'.');
          bool ok = false;
          const double d = t.toDouble(&ok);
          cds.SetValue(row, col, ok ? d : 0.0);
          break;
        }
        case TzkCDSType::DateTime: cds.SetValue(row, col, ArcGISDateTimeFrom(text)); break;
        default: cds.SetValue(row, col, text); break;
      }
    }
  }
  if (!FsFldGUID.isEmpty()) {
    const int col = cds.FindColumn(FsFldGUID);
    if (col >= 0) cds.IndexOn(col);
    else TzkArcGISDefs::ShowError(QStringLiteral("IndexKolumn ") + FsFldGUID + QStringLiteral(" saknas"));
  }
}

std::unique_ptr<TzkClientDataSet> TzkArcGISDataSet::openTable(const std::function<void()> &where,
                                                              const QString &sOutFields) {
  // This must come before the callback, because setting the address empties the request and would
  // lose a condition added earlier.
  prepare(QStringLiteral("/query"));
  PrepareParams4ReturnIdsOnly(false);
  where();
  FDefs.Request().AddParameter(QStringLiteral("returnGeometry"), QStringLiteral("False"));
  FDefs.Request().AddParameter(QStringLiteral("outFields"), sOutFields);
  FDefs.RestPrepareFinalize(true);
  // A refused or unreadable answer is no table: an empty one would say the server holds nothing.
  if (!FDefs.RestRequestExecute()) return nullptr;
  std::unique_ptr<TzkClientDataSet> cds = DataSetBuild();
  const QJsonObject jo = parseObject(FDefs.Response().Body);
  if (jo.contains(QStringLiteral("features"))) DataSetPopulate(*cds, jo.value(QStringLiteral("features")));
  return cds;
}

std::unique_ptr<TzkClientDataSet> TzkArcGISDataSet::OpenTable(bool bMyByOnly) {
  // The lambda may capture by reference, since openTable calls it before it returns and does not
  // keep it.
  return openTable([&] { PrepareParams4Where(bMyByOnly); }, QStringLiteral("*"));
}

// The field list is sent as given, without the check against the server's fields that
// PrepareParams4OutFields makes.
std::unique_ptr<TzkClientDataSet> TzkArcGISDataSet::OpenTable(const QString &sGUID, const QString &sOutFields) {
  return openTable([&] { PrepareParams4Where(sGUID); }, sOutFields);
}

std::unique_ptr<TzkClientDataSet> TzkArcGISDataSet::OpenTable(qint64 iObjectId, const QString &sOutFields) {
  return openTable([&] { PrepareParams4Where(iObjectId); }, sOutFields);
}

// The reference is to the data set's own list, which the next call overwrites. An empty list can
// mean a failed request as well as no matching rows.
const QList<qint64> &TzkArcGISDataSet::IdsOnlyGet(bool bMyByOnly) {
  FlstIdsOnly.clear();
  prepare(QStringLiteral("/query"));
  PrepareParams4ReturnIdsOnly(true);
  PrepareParams4Where(bMyByOnly);
  FDefs.RestPrepareFinalize(true);
  if (!FDefs.RestRequestExecute()) return FlstIdsOnly;
  const QJsonObject jo = parseObject(FDefs.Response().Body);
  if (jo.contains(QStringLiteral("objectIds")) && jo.contains(QStringLiteral("objectIdFieldName"))) {
    // The server's name for the id column is learned from this answer, so FldObjectIdId() follows
    // the latest successful call.
    FsFldObjectIdId = zkArcGISJSONText(jo.value(QStringLiteral("objectIdFieldName")));
    for (const QJsonValue &v : jo.value(QStringLiteral("objectIds")).toArray()) {
      bool ok = false;
      const qint64 id = zkArcGISJSONText(v).toLongLong(&ok);
      // Negative ids are left out, which fits the use of -1 elsewhere for no feature.
      if (ok && id >= 0) FlstIdsOnly << id;
    }
  }
  return FlstIdsOnly;
}

// Gives -1 both when the request fails and when no row matches. If several rows match, the first
// one counts.
qint64 TzkArcGISDataSet::GUID2ObjectId(const QString &sGUID) {
  const std::unique_ptr<TzkClientDataSet> cds = OpenTable(sGUID, QStringLiteral("OBJECTID,") + FsFldGUID);
  if (!cds || cds->RecordCount() == 0) return -1;
  return cds->Value(0, QStringLiteral("OBJECTID")).toLongLong();
}

// --- Changes ---

bool TzkArcGISDataSet::featuresSend(const QString &sPath, const QString &sJSON) {
  prepare(sPath);
  // The JSON is percent-encoded here, "{" as %7B, and handed over as already encoded so that it is
  // not encoded a second time.
  FDefs.Request().AddParameterEncoded(QStringLiteral("features"), QUrl::toPercentEncoding(sJSON));
  // Asks the server to apply all the features or none, so a failure does not leave half of them
  // stored.
  FDefs.Request().AddParameter(QStringLiteral("rollbackOnFailure"), QStringLiteral("true"));
  FDefs.RestPrepareFinalize(true);
  return FDefs.RestRequestExecute();
}

bool TzkArcGISDataSet::FeatureAdd(const QString &sJSON) {
  const bool ok = featuresSend(QStringLiteral("/addFeatures"), sJSON);
  // What was sent goes with the server's error: in a box, or in a run's log beside its object.
  if (!ok && FDefs.RestCode() != 400) TzkArcGISDefs::ShowNotice(sJSON, mtInformation);
  return ok;
}

bool TzkArcGISDataSet::FeatureUpdate(const QString &sJSON) { return featuresSend(QStringLiteral("/updateFeatures"), sJSON); }

// Builds an update in the shared attribute buffer, so it discards whatever a caller has gathered
// there. Do not call it between filling the buffer and sending it.
bool TzkArcGISDataSet::DeleteMyFeature(qint64 iObjectId, const QString &sBorttagenAv, const QString &sBorttagenDen) {
  TzkSameBy *by = currentBy();
  if (iObjectId < 0 || !by) return false;
  AttributeAsInit();
  // updateFeatures finds the row to change by this id.
  AttributeAsInteger(QStringLiteral("OBJECTID"), iObjectId);
  AttributeAsInteger(QStringLiteral("SameBy_Id"), by->IntId());
  AttributeAsString(QStringLiteral("Borttag"), QString::number(ArcGISBooleanTo(true)));
  AttributeAsString(QStringLiteral("AndradAv"), sBorttagenAv);
  AttributeAsDateTime(QStringLiteral("AndradDen"), TzkDefs::StringToDateTime(sBorttagenDen));
  return FeatureUpdate(QStringLiteral("[{\"attributes\": {") + FsAttrAsJSON + QStringLiteral("}}]"));
}

// Removes the rows from the server, unlike DeleteMyFeature, which only marks one.
bool TzkArcGISDataSet::DeleteMyFeatures() {
  TzkSameBy *by = currentBy();
  // The filter is built here and not with PrepareParams4Where, which without a current sameby
  // would match the rows of all of them.
  if (!by) return false;
  prepare(QStringLiteral("/deleteFeatures"));
  FDefs.Request().AddParameter(QStringLiteral("where"), QStringLiteral("SameBy_Id = %1").arg(by->IntId()));
  FDefs.Request().AddParameter(QStringLiteral("rollbackOnFailure"), QStringLiteral("true"));
  FDefs.RestPrepareFinalize(true);
  return FDefs.RestRequestExecute();
}

bool TzkArcGISDataSet::ServerAttachmentsDownLoad(const QString &sDestDir, bool bUnZip, qint64 iObjectId) {
  FAttachments.Clear();
  FAttachments.Load(FsURL + QStringLiteral("/%1").arg(iObjectId));
  if (!FAttachments.Listed()) return false;
  for (int i = 0; i < FAttachments.Count(); ++i) {
    const TzkArcGISAttachment a = FAttachments.ItemsGet(i);
    // The folder is made inside the loop, so a feature without attachments creates none. If it
    // cannot be made the result is still true, because false is kept for a list that could not be
    // read.
    if (!QDir().mkpath(sDestDir)) {
      FDefs.Log() << QStringLiteral("Kan inte skapa mappen %1").arg(sDestDir);
      return true;
    }
    const QString tmp = FAttachments.DownLoad(a.Id);
    if (tmp.isEmpty()) continue;
    // The downloaded file carries the attachment's name made safe; the old file goes only once the
    // new one is there beside it.
    const QString name = QFileInfo(tmp).fileName(), dest = sDestDir + u'/' + name, part = dest + QStringLiteral(".part");
    QFile::remove(part);
    // The order matters, since neither QFile::copy nor QFile::rename overwrites an existing file.
    // The copy is finished under the ".part" name first, then the old file is removed, then the
    // new one takes its name, and a failing step stops those after it.
    const bool copied = QFile::copy(tmp, part) && (!QFileInfo::exists(dest) || QFile::remove(dest)) && QFile::rename(part, dest);
    QFile::remove(part);
    if (!copied) FDefs.Log() << QStringLiteral("Kan inte spara %1").arg(dest);
    else if (bUnZip && name.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) {
      // A failed unpacking is logged and the loop goes on with the next attachment. The zip itself
      // stays in the folder either way.
      try {
        zkZip::UnZipTo(dest, sDestDir);
      } catch (const std::exception &e) {
        FDefs.Log() << QStringLiteral("Kan inte packa upp %1: %2").arg(name, QString::fromUtf8(e.what()));
      }
    }
    QFile::remove(tmp);
  }
  return true;
}

// --- Map layers ---

std::unique_ptr<TGIS_LayerJSON> TzkArcGISLayer::openLayer(const QString &sCaption) {
  // The caller has already set the address and the parameters; this completes and sends the
  // request.
  FDefs.RestPrepareFinalize(true);
  if (!FDefs.RestRequestExecute()) return nullptr;
  auto lay = std::make_unique<TGIS_LayerJSON>();
  // The kit reads the answer itself as the layer's content.
  lay->SetPath(QString::fromUtf8(FDefs.Response().Body) + QStringLiteral("\r\n"));
  lay->SetName(FsName);
  lay->SetCaption(sCaption);
  // An answer the kit cannot open is reported, but the layer is still returned. Null means only
  // that the request failed, so a layer in hand is no proof that it opened.
  try {
    lay->Open();
  } catch (const std::exception &e) {
    TzkArcGISDefs::ShowError(QString::fromUtf8(e.what()));
  }
  return lay;
}

std::unique_ptr<TGIS_LayerJSON> TzkArcGISLayer::OpenLayer(bool bMyByOnly, TArsTid ArsTid) {
  prepare(QStringLiteral("/query"));
  PrepareParams4Where(bMyByOnly, ArsTid);
  FDefs.Request().AddParameter(QStringLiteral("outFields"), QStringLiteral("*"));
  QString caption;
  // The caption is only a label, so a season without a name falls back to the layer's name and the
  // query goes on.
  try {
    caption = TzkRBPDefsPlan::Arstider().ArstidNamn(ArsTid);
  } catch (const std::exception &) {
    caption = FsName;
  }
  return openLayer(caption);
}

std::unique_ptr<TGIS_LayerJSON> TzkArcGISLayer::OpenLayer(bool bMyByOnly) {
  prepare(QStringLiteral("/query"));
  PrepareParams4Where(bMyByOnly);
  FDefs.Request().AddParameter(QStringLiteral("outFields"), QStringLiteral("*"));
  TzkSameBy *by = bMyByOnly ? currentBy() : nullptr;
  return openLayer(by ? FsName + QStringLiteral(" (") + by->Namn() + u')' : FsName);
}

std::unique_ptr<TGIS_LayerJSON> TzkArcGISLayer::OpenLayer(qint64 iObjectId, bool bShapeOnly) {
  prepare(QStringLiteral("/query"));
  PrepareParams4Where(iObjectId);
  FDefs.Request().AddParameter(QStringLiteral("returnGeometry"), QStringLiteral("true"));
  // Without outFields the request names no attributes, which is enough when the geometry alone is
  // wanted.
  if (!bShapeOnly) FDefs.Request().AddParameter(QStringLiteral("outFields"), QStringLiteral("*"));
  return openLayer(FsName);
}

// --- Services ---

TzkArcGISService::TzkArcGISService(TzkArcGISDefs &Defs, const QString &sName, TzkArcGISServiceType Type)
    : FDefs(Defs), FServiceType(Type), FsName(sName) {}

bool TzkArcGISService::Load() {
  // Destroys the layers and tables of an earlier Load, so pointers taken from Layers() or Tables()
  // end here.
  FLayers.clear();
  FTables.clear();
  // The login's server text ends in "rest/services/" already; the path is not doubled.
  QString root = FDefs.LoginServer();
  if (!root.endsWith(QStringLiteral("rest/services/"))) root += QStringLiteral("rest/services/");
  // With a server text ending in "arcgis/" and the name "Plan", a feature service gets an address
  // ending in "arcgis/rest/services/Plan/FeatureServer". An empty name stands for the address held
  // by the definitions.
  const QString url = FsName.isEmpty()
                          ? FDefs.ServiceURL()
                          : root + FsName + (FServiceType == stMap ? QStringLiteral("/MapServer") : QStringLiteral("/FeatureServer"));
  try {
    FDefs.RestPrepare(url);
    FDefs.RestPrepareFinalize(true);
    // The login says itself why it failed.
    if (!FDefs.RestRequestJudged(false)) return false;
    // The description is parsed into its own object before the loops, because loading each layer
    // reuses the shared request and replaces the response.
    const QJsonObject jo = parseObject(FDefs.Response().Body);
    const auto each = [&](const QString &member, auto make) {
      for (const QJsonValue &v : jo.value(member).toArray()) {
        const QString id = zkArcGISJSONText(v.toObject().value(QStringLiteral("id")));
        const QString name = zkArcGISJSONText(v.toObject().value(QStringLiteral("name")));
        // The id is tested as text, so layer 0 becomes "0" and is kept, while a missing id is
        // empty and skipped.
        if (!id.isEmpty() && !name.isEmpty()) make(id, name, url + u'/' + id);
      }
    };
    each(QStringLiteral("layers"), [&](const QString &id, const QString &name, const QString &at) {
      auto lay = std::make_unique<TzkArcGISLayer>(FDefs, id, name);
      // A plan layer without its fields would make every local object look new: it is not bound.
      if (lay->Load(at) && FServiceType == stFeature) FDefs.LayerBind(*lay);
      // Moving the unique_ptr leaves the layer at the same address, so the reference passed to
      // LayerBind still points to it. A layer whose description failed is listed too, and
      // Described() tells it apart.
      FLayers.push_back(std::move(lay));
    });
    each(QStringLiteral("tables"), [&](const QString &id, const QString &name, const QString &at) {
      auto tab = std::make_unique<TzkArcGISTable>(FDefs, id, name);
      if (tab->Load(at) && FServiceType == stFeature) FDefs.TableBind(*tab);
      FTables.push_back(std::move(tab));
    });
    return true;
  } catch (const std::exception &e) {
    // Layers and tables loaded before the exception stay in the lists, although the result is
    // false.
    TzkArcGISDefs::ShowError(QString::fromUtf8(e.what()));
    return false;
  }
}
