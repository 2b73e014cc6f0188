#pragma once
// The server's layers and tables as the client knows them: their fields and coded-value domains,
// reads into in-memory tables and map layers, feature changes in ESRI JSON and the server's forms
// of dates and Booleans.
#include "arcgis/zkArcGISAttachments.h"
#include "arcgis/zkClientDataSet.h"
#include "core/zkDateTime.h"
#include "plan/zkArstider.h"
#include "platform/Property.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TGIS_LayerJSON;
class TGIS_Shape;
class TzkArcGISDefs;
class TzkArstid;

// The ten kinds of plan object the replication moves between the local plan and the server: the
// five grazing-land kinds, the inventory points and the four kinds of the facilities.
enum class TzkArcGISPlanKind { Bete, Karn, Nyckel, LagUtn, Atgard, InvPkt, FlyttLed, FlyttStracka, FlyttAtgard, Anlaggning };
constexpr int zkArcGISPlanKindCount = 10;
// One local shape against the server's snapshot.
enum TzkArcGISServerLocalCompare {
  slcNone, slcSame, slcNewLocally, slcUpdatedLocally, slcDeletedLocally, slcNewServer, slcUpdatedServer, slcDeletedServer
};
// The kind's server GUID column ("BetTraktGUID", ...).
QString zkArcGISPlanKindGUID(TzkArcGISPlanKind Kind);
// The facilities' kinds: their local rows carry Borttag and the facilities' columns.
bool zkArcGISPlanKindIsRBPIS(TzkArcGISPlanKind Kind);

// The server's field types; the server names them with these same words.
enum TzkArcGISFieldType {
  esriFieldTypeInteger, esriFieldTypeSmallInteger, esriFieldTypeDouble, esriFieldTypeSingle,
  esriFieldTypeString, esriFieldTypeDate, esriFieldTypeGeometry, esriFieldTypeOID, esriFieldTypeBlob,
  esriFieldTypeGlobalID, esriFieldTypeRaster, esriFieldTypeGUID, esriFieldTypeXML
};
enum TzkArcGISDomainType { dtCodedValue };

// Server names compare with the letters A to Z without regard to case, everything else exactly.
bool zkArcGISSameName(const QString &a, const QString &b);
QString zkArcGISLowerAZ(const QString &s);
// A JSON value as text: strings as they are, numbers in decimal, null as "null", others compact.
QString zkArcGISJSONText(const QJsonValue &v);

struct TzkArcGISCodedValue {
  QString Name;
  QString Code;
};

class TzkArcGISDomain {
public:
  QString Name;
  TzkArcGISDomainType DomainType = dtCodedValue;
  std::vector<TzkArcGISCodedValue> CodedValues;
};

class TzkArcGISDomains {
public:
  // The domain of one field description, found by name or newly made; null when it has none, or
  // one of another type than coded values.
  TzkArcGISDomain *Load(const QJsonObject &joParent);
  TzkArcGISDomain *Find(const QString &sName) const;
  int Count() const { return int(FItems.size()); }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TzkArcGISDomain>> FItems;
};

class TzkArcGISField {
public:
  QString Name;
  QString Alias;
  TzkArcGISFieldType FieldType = esriFieldTypeString;
  int Length = 0;
  TzkArcGISDomain *Domain = nullptr;  // owned by the client's domain list
};

class TzkArcGISFields {
public:
  // Fills the list from the "fields" of a layer or table description.
  bool Load(const QJsonObject &joParent, TzkArcGISDomains &Domains);
  TzkArcGISField *Find(const QString &sName) const;
  int Count() const { return int(FItems.size()); }
  const TzkArcGISField &operator[](int i) const { return *FItems.at(size_t(i)); }

private:
  std::vector<std::unique_ptr<TzkArcGISField>> FItems;
};

// A JSON string value's text as the server takes it.
class TzkJSONString {
public:
  static QString EscapeValue(const QString &AValue);
};

// One server layer or table.
class TzkArcGISDataSet {
public:
  TzkArcGISDataSet(TzkArcGISDefs &Defs, const QString &sId, const QString &sName);
  virtual ~TzkArcGISDataSet() = default;

  // Reads the description at sURL and its fields; the base only keeps the address.
  virtual bool Load(const QString &sURL);
  // The last Load read the description.
  bool Described() const { return FbDescribed; }

  QString Name() const { return FsName; }
  QString ID() const { return FsId; }
  QString URL() const { return FsURL; }
  QString FldObjectIdId() const { return FsFldObjectIdId; }
  MIRVALO_PROPERTY(QString, FldGUID, FsFldGUID)
  const TzkArcGISFields &Fields() const { return FFields; }
  const QList<qint64> &IdsOnly() const { return FlstIdsOnly; }
  QString AttrAsJSON() const { return FsAttrAsJSON; }
  TzkArcGISAttachments &Attachments() { return FAttachments; }

  // The server's forms of Booleans and dates (milliseconds since 1970 in UTC, whole seconds).
  static int ArcGISBooleanTo(bool Value) { return Value ? 1 : 0; }
  static bool ArcGISBooleanFrom(qint64 Value) { return Value != 0; }
  static QString ArcGISDateTimeTo(TDateTime Value);
  static TDateTime ArcGISDateTimeFrom(const QString &Value);

  // The attribute buffer: each writer writes a server field once and gives the member written.
  void AttributeAsInit();
  QString AttributeAsInteger(const QString &sFld, qint64 i);
  QString AttributeAsDateTime(const QString &sFld, TDateTime dt);
  QString AttributeAsNull(const QString &sFld);
  QString AttributeAsString(const QString &sFld, const QString &s);
  void AttributeAsShape(const TGIS_Shape &shp);

  // Request fields.
  void PrepareParams4Where(bool bMyByOnly);
  void PrepareParams4Where(bool bMyByOnly, TArsTid ArsTid);
  void PrepareParams4Where(const QString &sGUID);
  void PrepareParams4Where(qint64 iObjectId);
  void PrepareParams4OutFields(const QStringList &arrFlds);
  void PrepareParams4ReturnIdsOnly(bool bIdsOnly);

  // Reads into in-memory tables; null when the request could not be sent.
  std::unique_ptr<TzkClientDataSet> DataSetBuild() const;
  void DataSetPopulate(TzkClientDataSet &cds, const QJsonValue &jvFeatures);
  std::unique_ptr<TzkClientDataSet> OpenTable(bool bMyByOnly);
  std::unique_ptr<TzkClientDataSet> OpenTable(const QString &sGUID, const QString &sOutFields);
  std::unique_ptr<TzkClientDataSet> OpenTable(qint64 iObjectId, const QString &sOutFields = QStringLiteral("*"));
  const QList<qint64> &IdsOnlyGet(bool bMyByOnly);
  qint64 GUID2ObjectId(const QString &sGUID);

  // Every attachment of the feature iObjectId into sDestDir (made when missing), replacing files of
  // the same name; with bUnZip a ".zip" is also unpacked there. An attachment that cannot be
  // fetched or unpacked is skipped (logged). False, with nothing fetched, when the feature's list
  // of attachments could not be read.
  bool ServerAttachmentsDownLoad(const QString &sDestDir, bool bUnZip, qint64 iObjectId);

  // Changes; sJSON is a JSON array of features.
  bool FeatureAdd(const QString &sJSON);
  bool FeatureUpdate(const QString &sJSON);
  // Marks a feature deleted on the server ("Borttag"); it stays there.
  bool DeleteMyFeature(qint64 iObjectId, const QString &sBorttagenAv, const QString &sBorttagenDen);
  bool DeleteMyFeatures();

  // Push: the local shape written as this server layer's feature of the kind, an update of
  // iObjectId when it is greater than -1, else an add; At is the season of grazing tracts, core
  // and key areas (null for the others). False when the request failed, or for a facility whose
  // code is not in its code list (logged, nothing sent).
  bool ServerFeatureAddUpdate(TzkArcGISPlanKind Kind, const TGIS_Shape &Shp, const QString &sGUID, const TzkArstid *At,
                              qint64 iObjectId);
  // Pull: the first record of dsSrc with the geometry of ShpSrc written into the local shape
  // ShpDst (new, or made editable by the caller). False for an empty record or on any error; the
  // shape may then be partly written.
  bool ClientFeatureUpdate(TzkArcGISPlanKind Kind, const TGIS_Shape &ShpSrc, TGIS_Shape &ShpDst, const TzkArstid *At,
                           const TzkClientDataSet &dsSrc);
  // The snapshot of this layer for the comparison with the local plan: the identity, name, season,
  // change stamps and Borttag of the current sameby's records, indexed on the GUID column (GlobalId
  // where that is empty, the server's editor tracking where the program's own stamps are empty);
  // null when the request failed.
  std::unique_ptr<TzkClientDataSet> OpenTable4Conflicts();
  // The current sameby's records of the season table with their identity, season and stamps, as
  // they stand; null when the request failed.
  std::unique_ptr<TzkClientDataSet> OpenTable4ConflictsArstid();
  // A local shape against its record in a snapshot, within 30 seconds; the two dates compared
  // come back.
  static TzkArcGISServerLocalCompare ServerLocalCompare(const TzkClientDataSet &dsServer, const QString &sGUID,
                                                        const TGIS_Shape &shpLocal, TDateTime *dtServer = nullptr,
                                                        TDateTime *dtLocal = nullptr);

  // The shape's valid cause codes (grazing-type codes) into sFld and sFld + "1" .. "3" of the
  // attribute buffer; nothing when it has none.
  void AttributeTypOrs(const TGIS_Shape &Shp, const QString &sFld);
  void AttributeBetesTyp(const TGIS_Shape &Shp, const QString &sFld);
  // The long text of sFld and its continuation fields as "Beskrivning".
  void AttributeBeskrivning(const TGIS_Shape &Shp, const QString &sFld);

protected:
  // Empties the request and sets the address of one of this data set's operations.
  void prepare(const QString &sPath);
  std::unique_ptr<TzkClientDataSet> openTable(const std::function<void()> &where, const QString &sOutFields);
  // The current sameby's records with those of the fields the data set has, no geometry; null
  // when the request failed or the answer holds no features.
  std::unique_ptr<TzkClientDataSet> openSnapshot(const QStringList &arrFlds);
  bool featuresSend(const QString &sPath, const QString &sJSON);
  // Writes a member when the field is the server's and not written yet.
  QString attributeWrite(const QString &sFld, const QString &sValue);
  // A local date-and-time text as the server's date, null when it is no date.
  void attributeStamp(const QString &sFld, const QString &sLocal);
  void attributeCodes(const QStringList &Codes, const QString &sFld);
  bool pushRBPIS(TzkArcGISPlanKind Kind, const TGIS_Shape &Shp);
  void pullPlan(const TGIS_Shape &ShpSrc, TGIS_Shape &ShpDst, const TzkArstid *At, const TzkClientDataSet &dsSrc,
                const QString &sBeskrBase);
  void pullRBPIS(TzkArcGISPlanKind Kind, const TGIS_Shape &ShpSrc, TGIS_Shape &ShpDst, const TzkClientDataSet &dsSrc);

  TzkArcGISDefs &FDefs;
  QString FsName;
  QString FsId;
  QString FsFldObjectIdId;
  QString FsFldGUID;
  QString FsAttrAsJSON;
  QStringList FlstAttrAsFields;
  TzkArcGISFields FFields;
  QString FsURL;
  QList<qint64> FlstIdsOnly;
  TzkArcGISAttachments FAttachments;
  bool FbDescribed = false;
};

class TzkArcGISTable : public TzkArcGISDataSet {
public:
  using TzkArcGISDataSet::TzkArcGISDataSet;
  bool Load(const QString &sURL) override;
};

class TzkArcGISLayer : public TzkArcGISDataSet {
public:
  using TzkArcGISDataSet::TzkArcGISDataSet;
  bool Load(const QString &sURL) override;

  // The layer's features as a map layer read from the server's answer; null when the request
  // failed. The caller owns it.
  std::unique_ptr<TGIS_LayerJSON> OpenLayer(bool bMyByOnly, TArsTid ArsTid);
  std::unique_ptr<TGIS_LayerJSON> OpenLayer(bool bMyByOnly);
  std::unique_ptr<TGIS_LayerJSON> OpenLayer(qint64 iObjectId, bool bShapeOnly);

private:
  std::unique_ptr<TGIS_LayerJSON> openLayer(const QString &sCaption);
};

enum TzkArcGISServiceType { stFeature, stMap };

// A service of the server with its layers and tables.
class TzkArcGISService {
public:
  TzkArcGISService(TzkArcGISDefs &Defs, const QString &sName, TzkArcGISServiceType Type);

  // Reads the service description, loads every layer and table, and binds the plan's layers.
  bool Load();

  QString Name() const { return FsName; }
  TzkArcGISServiceType ServiceType() const { return FServiceType; }
  const std::vector<std::unique_ptr<TzkArcGISLayer>> &Layers() const { return FLayers; }
  const std::vector<std::unique_ptr<TzkArcGISTable>> &Tables() const { return FTables; }

private:
  TzkArcGISDefs &FDefs;
  TzkArcGISServiceType FServiceType;
  QString FsName;
  std::vector<std::unique_ptr<TzkArcGISLayer>> FLayers;
  std::vector<std::unique_ptr<TzkArcGISTable>> FTables;
};
