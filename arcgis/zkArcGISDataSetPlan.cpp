// How a local plan object becomes a server feature and back, per kind: identity, the code
// columns, the long description, the change stamps and the geometry.
#include "arcgis/zkArcGISDataSet.h"
#include "arcgis/zkArcGISDefs.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "modules/tkp_rbpis/zkRBPISCodes.h"
#include "plan/zkArstider.h"
#include "plan/zkBeskrText.h"
#include "plan/zkCodeTables.h"
#include "plan/zkSameByar.h"

#include <stdexcept>

namespace {

// Null while zkRBPDefs is not set. Both callers test the result, so a push then leaves out
// SameBy_Id and a route pull leaves SamebyId untouched instead of failing.
TzkSameByar *byar() { return zkRBPDefs ? zkRBPDefs->SameByar() : nullptr; }

// A column the pull reads; a record without it fails the pull.
QVariant need(const TzkClientDataSet &ds, const QString &sCol) {
  // Row 0 is read without a look at the row count, so ClientFeatureUpdate turns away an empty
  // record set before any of these helpers run. The message is stored as UTF-8, and the catch
  // there decodes it as UTF-8, which keeps its Swedish letters whole in the log.
  if (ds.FindColumn(sCol) < 0) throw std::runtime_error(("Kolumnen " + sCol + " saknas på servern").toStdString());
  return ds.Value(0, sCol);
}
QString text(const TzkClientDataSet &ds, const QString &sCol) { return need(ds, sCol).toString(); }
QString stamp(const QVariant &v) { return v.isNull() ? QString() : TzkDefs::TimeAsString(v.toDouble()); }

// A local field's text; empty when the layer has no such field (route measures have no name).
QString fieldText(const TGIS_Shape &shp, const QString &sFld) {
  return shp.FindField(sFld) >= 0 ? shp.GetFieldAsString(sFld) : QString();
}

// Writes a local field the layer has; the others are not the layer's business.
void put(TGIS_Shape &shp, const QString &sFld, const QVariant &v) {
  if (shp.FindField(sFld) >= 0) shp.SetField(sFld, v);
}

// What differs between the kinds in one row each: GUID is the server's identity column, Season
// tells whether the Arstid column and the local ArstidsL field are used. Push and pull read the
// same row, so a change here alters both directions.
struct KindInfo {
  const char *GUID;
  const char *Cause;  // the cause codes' base column, or null
  bool Season;
  bool Codes;         // the grazing-type codes travel
};
const KindInfo &info(TzkArcGISPlanKind k) {
  // Indexed by the enum's number, so the rows must stand in the order in which TzkArcGISPlanKind
  // declares its values; a kind put in the middle needs its row at the same place. AtgGUID stands
  // in two rows, so a column name alone does not identify a kind.
  static const KindInfo rows[zkArcGISPlanKindCount] = {
      {"BetTraktGUID", nullptr, true, false}, {"KarnGUID", "OrsKarn", true, true},
      {"NyckelGUID", "OrsNyckel", true, true}, {"LagUtnGUID", "OrsLagUtn", false, true},
      {"AtgGUID", nullptr, false, false},      {"InvPktGUID", nullptr, false, false},
      {"LedGUID", nullptr, false, false},      {"StrGUID", nullptr, false, false},
      {"AtgGUID", nullptr, false, false},      {"AnlGUID", nullptr, false, false}};
  return rows[int(k)];
}

// The first code of a code list that the local value selects; false (and the entry's log line)
// when the list has no item of that code, so that no other code goes to the server instead.
template <class List>
bool codeOf(const List &list, const TGIS_Shape &shp, const QString &sFld, int &iKod, QStringList &log) {
  // Find may answer with an item of another code than the one asked for, hence the second
  // comparison. If the field holds 7 and Find gives the item of code 1, the result is a log line
  // and false, not a 1 sent to the server. iKod is left as it was on failure.
  const int kod = shp.GetFieldAsInteger(sFld);
  const auto *item = list.Find(kod);
  if (!item || item->Kod() != kod) {
    log << QStringLiteral("  Okänd kod %1 i %2 för %3").arg(kod).arg(sFld, fieldText(shp, QStringLiteral("Namn")));
    return false;
  }
  iKod = item->Kod();
  return true;
}

} // namespace

QString zkArcGISPlanKindGUID(TzkArcGISPlanKind Kind) { return QString::fromLatin1(info(Kind).GUID); }

// Relies on the enum's order: FlyttLed and everything declared after it count as route kinds. A
// new plan kind therefore belongs before FlyttLed.
bool zkArcGISPlanKindIsRBPIS(TzkArcGISPlanKind Kind) { return int(Kind) >= int(TzkArcGISPlanKind::FlyttLed); }

// A local text that does not give a time above zero is sent as an explicit null, so an update
// clears the server's date instead of leaving the earlier one standing.
void TzkArcGISDataSet::attributeStamp(const QString &sFld, const QString &sLocal) {
  const double dt = TzkDefs::StringToDateTime(sLocal);
  if (dt > 0) AttributeAsDateTime(sFld, dt);
  else AttributeAsNull(sFld);
}

void TzkArcGISDataSet::attributeCodes(const QStringList &Codes, const QString &sFld) {
  // No codes means that none of the four columns enters the request. With codes, unused followers
  // are nulled so that old ones do not linger: two codes A and B for BetesTyp give BetesTyp = A,
  // BetesTyp1 = B, and null in BetesTyp2 and BetesTyp3. A fifth code is dropped.
  if (Codes.isEmpty()) return;
  AttributeAsString(sFld, Codes.value(0));
  for (int i = 1; i < 4; ++i) {
    const QString f = sFld + QString::number(i);
    if (i < Codes.size()) AttributeAsString(f, Codes[i]);
    else AttributeAsNull(f);
  }
}

void TzkArcGISDataSet::AttributeTypOrs(const TGIS_Shape &Shp, const QString &sFld) {
  TzkTypOrsaker *t = zkRBPDefs->TypOrsaker();
  // ExpandLegal leaves its result in the shared code table, where Expanded fetches it. The two
  // calls must follow each other directly, since the next expansion for another shape replaces the
  // list. sFld names only the server's column.
  t->ExpandLegal(Shp);
  attributeCodes(t->Expanded(), sFld);
}

void TzkArcGISDataSet::AttributeBetesTyp(const TGIS_Shape &Shp, const QString &sFld) {
  TzkBetesTyper *t = zkRBPDefs->BetesTyper();
  t->ExpandLegal(Shp);
  attributeCodes(t->Strings(), sFld);
}

void TzkArcGISDataSet::AttributeBeskrivning(const TGIS_Shape &Shp, const QString &sFld) {
  TzkBeskrText beskr;
  // sFld is the base name of the local fields the text is gathered from; the server's column is
  // Beskrivning whatever the base name is.
  beskr.SetFldBaseName(sFld);
  AttributeAsString(QStringLiteral("Beskrivning"), beskr.TextSet(Shp));
}

// Adds the columns peculiar to a route kind. False means that a code was not in its list, and
// ServerFeatureAddUpdate then gives up before any request is sent, so the object is either pushed
// with valid codes or not at all.
bool TzkArcGISDataSet::pushRBPIS(TzkArcGISPlanKind Kind, const TGIS_Shape &Shp) {
  const auto asInt = [&](const char *f) {
    const QString name = QString::fromLatin1(f);
    // A layer without the field leaves the column out of the request, so no zero is sent for a
    // value the layer never had.
    if (Shp.FindField(name) >= 0) AttributeAsInteger(name, Shp.GetFieldAsInteger(name));
  };
  int kod = 0;
  switch (Kind) {
    case TzkArcGISPlanKind::FlyttLed: {
      asInt("AktAr");
      // The code list is a temporary that lives until the call ends. codeOf copies the number into
      // kod for that reason; a pointer to the item would not outlive the statement.
      if (!codeOf(TzkRBPISFlyttLedTyper(), Shp, QStringLiteral("LedTyp"), kod, FDefs.Log())) return false;
      AttributeAsInteger(QStringLiteral("LedTyp"), kod);
      if (!codeOf(TzkRBPISFlyttLedStatusar(), Shp, QStringLiteral("LedStatus"), kod, FDefs.Log())) return false;
      AttributeAsInteger(QStringLiteral("LedStatus"), kod);
      break;
    }
    case TzkArcGISPlanKind::FlyttStracka:
      asInt("AktAr");
      asInt("BreddM");
      // A stretch takes its status from the same list as the route's LedStatus, so a change to
      // that list affects both kinds.
      if (!codeOf(TzkRBPISFlyttLedStatusar(), Shp, QStringLiteral("StrStatus"), kod, FDefs.Log())) return false;
      AttributeAsInteger(QStringLiteral("StrStatus"), kod);
      break;
    case TzkArcGISPlanKind::FlyttAtgard:
      if (!codeOf(TzkRBPISFlyttAtgDefs(), Shp, QStringLiteral("AtgKod"), kod, FDefs.Log())) return false;
      AttributeAsInteger(QStringLiteral("AtgKod"), kod);
      // Goes as the local text, unlike SkapadDen and AndradDen, which are parsed and sent as
      // dates.
      AttributeAsString(QStringLiteral("UtfordDen"), Shp.GetFieldAsString(QStringLiteral("UtfordDen")));
      break;
    case TzkArcGISPlanKind::Anlaggning:
      asInt("AktAr");
      if (!codeOf(TzkRBPISAnlaggningTyper(), Shp, QStringLiteral("AnlTyp"), kod, FDefs.Log())) return false;
      AttributeAsInteger(QStringLiteral("AnlTyp"), kod);
      asInt("AnlDiam");
      break;
    default: break;
  }
  return true;
}

// Builds one feature and sends it. The attributes pile up in FsAttrAsJSON between AttributeAsInit
// and the final string, so each attribute call must come before json is put together. The result
// is that of the add or update request, or false when a route code is unknown.
bool TzkArcGISDataSet::ServerFeatureAddUpdate(TzkArcGISPlanKind Kind, const TGIS_Shape &Shp, const QString &sGUID,
                                              const TzkArstid *At, qint64 iObjectId) {
  const KindInfo &k = info(Kind);
  const auto local = [&](const char *f) { return fieldText(Shp, QString::fromLatin1(f)); };
  AttributeAsInit();
  // An object id from 0 upwards means an update, and the row is then found by OBJECTID; -1 means a
  // new feature, which has to carry its GUID. An update does not send the GUID.
  if (iObjectId > -1) AttributeAsInteger(QStringLiteral("OBJECTID"), iObjectId);
  else AttributeAsString(QString::fromLatin1(k.GUID), sGUID);
  const bool rbpis = zkArcGISPlanKindIsRBPIS(Kind);
  if (Kind == TzkArcGISPlanKind::Karn && !local("Parent").isEmpty()) AttributeAsString(QStringLiteral("BetTraktGUID"), local("Parent"));
  if (Kind == TzkArcGISPlanKind::Nyckel && !local("Parent").isEmpty()) AttributeAsString(QStringLiteral("KarnGUID"), local("Parent"));
  // The value comes from the SameBy currently chosen in the program, not from the shape. With none
  // chosen the column is left out.
  if (TzkSameByar *b = byar(); b && b->CurrentBy()) AttributeAsInteger(QStringLiteral("SameBy_Id"), b->CurrentBy()->IntId());
  if (Kind == TzkArcGISPlanKind::FlyttStracka) AttributeAsString(QStringLiteral("LedGUID"), local("Parent"));
  if (Kind == TzkArcGISPlanKind::FlyttAtgard) AttributeAsString(QStringLiteral("StrGUID"), local("Parent"));
  if (k.Season && At) AttributeAsInteger(QStringLiteral("Arstid"), int(At->Arstid()));
  AttributeAsString(QStringLiteral("Namn"), local("Namn"));
  if (Kind == TzkArcGISPlanKind::InvPkt) {
    AttributeAsString(QStringLiteral("Yta"), local("Yta"));
    AttributeAsInteger(QStringLiteral("InvTyp"), int(TzkDefs::InvTyp(&Shp)));
  }
  if (Kind == TzkArcGISPlanKind::Nyckel) AttributeAsInteger(QStringLiteral("HanglavAnd"), Shp.GetFieldAsInteger(QStringLiteral("HanglavAnd")));
  AttributeAsString(QStringLiteral("SkapadAv"), local("SkapadAv"));
  attributeStamp(QStringLiteral("SkapadDen"), local("SkapadDen"));
  AttributeAsString(QStringLiteral("AndradAv"), local("AndradAv"));
  attributeStamp(QStringLiteral("AndradDen"), local("AndradDen"));
  // Route kinds keep their description in the single field Beskr, while plan kinds have it spread
  // over several fields that must be joined first.
  if (rbpis) AttributeAsString(QStringLiteral("Beskrivning"), local("Beskr"));
  else AttributeBeskrivning(Shp, Kind == TzkArcGISPlanKind::InvPkt ? QStringLiteral("Text") : QStringLiteral("Beskr_Fri"));
  if (Kind == TzkArcGISPlanKind::InvPkt) {
    AttributeAsString(QStringLiteral("InvDen"), local("InvDatum"));
    AttributeAsString(QStringLiteral("Borttag"), QStringLiteral("0"));
    AttributeBetesTyp(Shp, QStringLiteral("BetesTyp"));
    AttributeAsShape(Shp);
  } else if (rbpis) {
    if (!pushRBPIS(Kind, Shp)) return false;
  } else {
    if (k.Cause) AttributeTypOrs(Shp, QString::fromLatin1(k.Cause));
    if (k.Codes) AttributeBetesTyp(Shp, QStringLiteral("BetesTyp"));
  }
  AttributeAsString(QStringLiteral("Borttag"), QStringLiteral("0"));
  QString geometry;
  // The writer follows the shape's type, not the kind. A multipoint goes through the point writer,
  // which takes the first point of the first part only; a type not listed is written as a polygon.
  switch (Shp.ShapeType()) {
    case TGIS_ShapeType::Point:
    case TGIS_ShapeType::MultiPoint: geometry = FDefs.JSONESRIPoint(Shp); break;
    case TGIS_ShapeType::Arc: geometry = FDefs.JSONESRIArc(Shp); break;
    default: geometry = FDefs.JSONESRIPolygon(Shp); break;
  }
  // The geometry text brings its own "geometry" key, so it is joined after the attributes with a
  // comma alone. The outer brackets make a list of one feature.
  const QString json = QStringLiteral("[{\"attributes\": {") + FsAttrAsJSON + QStringLiteral("}, ") + geometry + QStringLiteral("}]");
  return iObjectId > -1 ? FeatureUpdate(json) : FeatureAdd(json);
}

void TzkArcGISDataSet::pullPlan(const TGIS_Shape &ShpSrc, TGIS_Shape &ShpDst, const TzkArstid *At,
                                const TzkClientDataSet &dsSrc, const QString &sBeskrBase) {
  // Must be read before AndradDen is overwritten further down. An object with no readable change
  // time counts as new.
  const bool isNew = TzkDefs::StringToDateTime(ShpDst.GetFieldAsString(QStringLiteral("AndradDen"))) <= 0;
  put(ShpDst, QStringLiteral("Sameby_Id"), need(dsSrc, QStringLiteral("SameBy_Id")).toInt());
  if (At) put(ShpDst, QStringLiteral("ArstidsL"), At->Namn());
  put(ShpDst, QStringLiteral("Namn"), text(dsSrc, QStringLiteral("Namn")));
  put(ShpDst, QStringLiteral("SkapadAv"), text(dsSrc, QStringLiteral("SkapadAv")));
  put(ShpDst, QStringLiteral("SkapadDen"), stamp(need(dsSrc, QStringLiteral("SkapadDen"))));
  // Reads back what was just written: when the server has no author in its own column, both author
  // and creation time are taken from the ArcGIS_ pair, so that the two belong together.
  if (ShpDst.GetFieldAsString(QStringLiteral("SkapadAv")).isEmpty()) {
    put(ShpDst, QStringLiteral("SkapadAv"), text(dsSrc, QStringLiteral("ArcGIS_SkapadAv")));
    put(ShpDst, QStringLiteral("SkapadDen"), stamp(need(dsSrc, QStringLiteral("ArcGIS_SkapadDen"))));
  }
  const double srv = need(dsSrc, QStringLiteral("AndradDen")).toDouble();
  QVariant when = need(dsSrc, QStringLiteral("AndradDen"));
  QString user = text(dsSrc, QStringLiteral("AndradAv"));
  const double loc = TzkDefs::StringToDateTime(ShpDst.GetFieldAsString(QStringLiteral("AndradDen")));
  // Catches a later server edit that did not move AndradDen. With local and AndradDen both at
  // 10:00 and ArcGIS_AndradDen at 12:00, the object gets 12:00 and the ArcGIS_ user. With the
  // local copy at 09:00 the plain AndradDen of 10:00 is news enough and is used.
  if (!isNew && loc >= srv && need(dsSrc, QStringLiteral("ArcGIS_AndradDen")).toDouble() > srv) {
    when = need(dsSrc, QStringLiteral("ArcGIS_AndradDen"));
    user = text(dsSrc, QStringLiteral("ArcGIS_AndradAv"));
  }
  const QString whenText = stamp(when);
  put(ShpDst, QStringLiteral("AndradDen"), whenText);
  put(ShpDst, QStringLiteral("AndradAv"), user);
  if (ShpDst.FindField(QStringLiteral("Datum")) >= 0) {
    put(ShpDst, QStringLiteral("Datum"), whenText.left(10));
    put(ShpDst, QStringLiteral("Digg_Av"), text(dsSrc, QStringLiteral("AndradAv")));
  }
  put(ShpDst, QStringLiteral("GUID"), text(dsSrc, FsFldGUID));
  // An empty identity column falls back on the server's GlobalId, so that the local object still
  // gets an identity.
  if (ShpDst.GetFieldAsString(QStringLiteral("GUID")).isEmpty()) put(ShpDst, QStringLiteral("GUID"), text(dsSrc, QStringLiteral("GlobalId")));
  TzkBeskrText beskr;
  beskr.SetFldBaseName(sBeskrBase);
  const QString description = text(dsSrc, QStringLiteral("Beskrivning"));
  beskr.ShapeSet(ShpDst, description);
  // Four fields of 254 bytes may hold less than the server's text: the user is told which object.
  QString kept;
  // Tells a shortened text from a layer with none of the description fields; the latter would
  // otherwise be reported for every object that has a description.
  bool held = false;
  for (const QString &name : beskr.FieldNames())
    if (ShpDst.FindField(name) >= 0) {
      kept += ShpDst.GetFieldAsString(name);
      held = true;
    }
  if (held && kept != description) {
    const QString name = text(dsSrc, QStringLiteral("Namn"));
    FDefs.Log() << QStringLiteral("  Beskrivningen för %1 var för lång och har kortats")
                       .arg(name.isEmpty() ? ShpDst.GetFieldAsString(QStringLiteral("GUID")) : name);
  }
  zkDefs->CopyGeometry(&ShpSrc, &ShpDst);
  // The area is worked out from the geometry just copied, so this must stay after CopyGeometry.
  // 25000 square units are stored as 2.5.
  if (ShpDst.ShapeType() == TGIS_ShapeType::Polygon) put(ShpDst, QStringLiteral("Area"), ShpDst.Area() / 10000.0);
}

namespace {

// The codes of a base column and its three followers (or the base alone), joined with blanks.
QString codesText(const TzkClientDataSet &ds, const QString &sBase) {
  // The first follower decides the form. If it exists, the second and third are required too,
  // since text throws for a column that is absent. Empty columns still add their blank: the code A
  // alone gives A followed by three blanks.
  if (ds.FindColumn(sBase + u'1') < 0) return text(ds, sBase);
  QStringList parts;
  for (const QString &c : {sBase, sBase + u'1', sBase + u'2', sBase + u'3'}) parts << text(ds, c);
  return parts.join(u' ');
}

} // namespace

// Fills a route object straight from the record. Nothing is caught here, and fields are written as
// they are read, so an exception can leave ShpDst partly filled.
void TzkArcGISDataSet::pullRBPIS(TzkArcGISPlanKind Kind, const TGIS_Shape &ShpSrc, TGIS_Shape &ShpDst,
                                 const TzkClientDataSet &dsSrc) {
  if (dsSrc.FindColumn(QStringLiteral("Namn")) >= 0) put(ShpDst, QStringLiteral("Namn"), text(dsSrc, QStringLiteral("Namn")));
  // The server's number is translated to the ExtId of the matching SameBy. When there is no match,
  // or its IntId is not above zero, the local field keeps its value.
  if (TzkSameByar *b = byar())
    if (TzkSameBy *by = b->Find(QString::number(need(dsSrc, QStringLiteral("SameBy_Id")).toInt())); by && by->IntId() > 0)
      ShpDst.SetField(QStringLiteral("SamebyId"), by->ExtId());
  ShpDst.SetField(QStringLiteral("SkapadAv"), text(dsSrc, QStringLiteral("SkapadAv")));
  ShpDst.SetField(QStringLiteral("SkapadDen"), stamp(need(dsSrc, QStringLiteral("SkapadDen"))));
  ShpDst.SetField(QStringLiteral("AndradAv"), text(dsSrc, QStringLiteral("AndradAv")));
  ShpDst.SetField(QStringLiteral("AndradDen"), stamp(need(dsSrc, QStringLiteral("AndradDen"))));
  ShpDst.SetField(QStringLiteral("GUID"), text(dsSrc, FsFldGUID));
  ShpDst.SetField(QStringLiteral("Beskr"), text(dsSrc, QStringLiteral("Beskrivning")));
  ShpDst.SetField(QStringLiteral("Borttag"), 1);
  zkDefs->CopyGeometry(&ShpSrc, &ShpDst);
  const auto same = [&](const char *f) { ShpDst.SetField(QString::fromLatin1(f), text(dsSrc, QString::fromLatin1(f))); };
  switch (Kind) {
    case TzkArcGISPlanKind::FlyttLed: same("AktAr"); same("LedTyp"); same("LedStatus"); break;
    case TzkArcGISPlanKind::FlyttStracka:
      // The reverse of the push, which sends Parent as LedGUID; FlyttAtgard does the same with
      // StrGUID.
      ShpDst.SetField(QStringLiteral("Parent"), text(dsSrc, QStringLiteral("LedGUID")));
      same("BreddM");
      same("StrStatus");
      break;
    case TzkArcGISPlanKind::FlyttAtgard:
      ShpDst.SetField(QStringLiteral("Parent"), text(dsSrc, QStringLiteral("StrGUID")));
      same("AtgKod");
      same("UtfordDen");
      break;
    case TzkArcGISPlanKind::Anlaggning: same("AktAr"); same("AnlDiam"); same("AnlTyp"); break;
    default: break;
  }
}

bool TzkArcGISDataSet::ClientFeatureUpdate(TzkArcGISPlanKind Kind, const TGIS_Shape &ShpSrc, TGIS_Shape &ShpDst,
                                           const TzkArstid *At, const TzkClientDataSet &dsSrc) {
  // The two branches below fail differently: a route kind lets the exception through to the
  // caller, while a plan kind logs it and returns false. A caller has to be ready for both.
  if (dsSrc.RecordCount() == 0) return false;
  if (zkArcGISPlanKindIsRBPIS(Kind)) {
    // A missing kind column reaches the caller, which logs it.
    pullRBPIS(Kind, ShpSrc, ShpDst, dsSrc);
    return true;
  }
  try {
    const KindInfo &k = info(Kind);
    const bool inv = Kind == TzkArcGISPlanKind::InvPkt;
    // The season is handed on only for kinds that have one, which keeps ArstidsL unwritten for the
    // others even if the caller supplies a season.
    pullPlan(ShpSrc, ShpDst, k.Season ? At : nullptr, dsSrc, inv ? QStringLiteral("Text") : QStringLiteral("Beskr_Fri"));
    if (Kind == TzkArcGISPlanKind::Karn) put(ShpDst, QStringLiteral("Parent"), text(dsSrc, QStringLiteral("BetTraktGUID")));
    if (Kind == TzkArcGISPlanKind::Nyckel) {
      put(ShpDst, QStringLiteral("Parent"), text(dsSrc, QStringLiteral("KarnGUID")));
      put(ShpDst, QStringLiteral("HanglavAnd"), text(dsSrc, QStringLiteral("HanglavAnd")));
    }
    if (k.Cause) {
      TzkTypOrsaker *t = zkRBPDefs->TypOrsaker();
      // The local field is replaced only when the expansion finds at least one code, so an empty
      // or unknown server value leaves the local codes alone. Four at most are kept, as many as
      // the server has columns for.
      if (t->ExpandLegal(codesText(dsSrc, QString::fromLatin1(k.Cause))) > 0)
        put(ShpDst, QStringLiteral("Typ_Orsak"), t->Expanded().mid(0, 4).join(u' '));
    }
    if (k.Codes) {
      TzkBetesTyper *t = zkRBPDefs->BetesTyper();
      if (t->ExpandLegal(codesText(dsSrc, QStringLiteral("BetesTyp"))) > 0)
        put(ShpDst, QStringLiteral("BetesTyp"), t->Strings().mid(0, 4).join(u' '));
    }
    if (inv) {
      // Read from ShpDst after pullPlan has copied the geometry, so EW and NS describe the new
      // position, rounded to whole units.
      const TGIS_Point p = ShpDst.GetPoint(0, 0);
      put(ShpDst, QStringLiteral("EW"), QString::asprintf("%.0f", p.X));
      put(ShpDst, QStringLiteral("NS"), QString::asprintf("%.0f", p.Y));
      const QString invDen = text(dsSrc, QStringLiteral("InvDen"));
      if (!invDen.isEmpty()) put(ShpDst, QStringLiteral("InvDatum"), invDen);
      TGIS_LayerVector *lay = ShpDst.Layer();
      for (int i = 0; lay && i < lay->FieldCount(); ++i) {
        const TGIS_FieldInfo &f = lay->FieldInfo(i);
        const int col = dsSrc.FindColumn(f.Name);
        // Any further field whose name is also a server column is copied by name. A field known
        // only locally is passed over and keeps its value.
        if (col < 0) continue;
        // The server's dates as the plan's own date-and-time texts.
        const QVariant v = dsSrc.Column(col).Type == TzkCDSType::DateTime ? QVariant(stamp(dsSrc.Value(0, col))) : dsSrc.Value(0, col);
        switch (f.FieldType) {
          // Text is cut to the field's width, or to 254 characters when the layer states no width.
          case TGIS_FieldType::String: ShpDst.SetField(f.Name, v.toString().left(f.Width > 0 ? f.Width : 254)); break;
          case TGIS_FieldType::Number:
          // A null is passed on as null, because its text would be empty and say nothing about the
          // number being unknown.
          case TGIS_FieldType::Float: ShpDst.SetField(f.Name, v.isNull() ? QVariant() : QVariant(v.toString())); break;
          default: MessageDlgLocalized(f.Name, mtInformation, {mbOK}); break;
        }
      }
    }
    return true;
  } catch (const std::exception &e) {
    FDefs.Log() << QString::fromUtf8(e.what());
    return false;
  }
}
