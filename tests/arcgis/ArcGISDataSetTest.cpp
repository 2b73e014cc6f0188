// The server's data sets: the server's date and text forms, the attribute buffer, the request
// fields, reads into tables and map layers, and a grazing tract's round trip on the server.
#include "arcgis/zkArcGISDataSet.h"
#include "arcgis/zkArcGISDefs.h"
#include "ArcGISMockService.h"
#include "ArcGISTestSupport.h"
#include "../plan/PlanTestSupport.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerJSON.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using mirvalo::test::Client;
using mirvalo::test::HttpFixture;
using mirvalo::test::MockFeatureService;
using mirvalo::test::PlanDefs;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

// A client logged in to the mock, with a plan whose current sameby has the internal id 3.
struct LoggedIn {
  // The order of the members matters. The plan takes its path from the directory, and the
  // reference d needs the client to exist. As members are destroyed in reverse, the client goes
  // before the server it talks to and the plan it reads.
  TempDir data;
  PlanDefs plan{data.path()};
  MockFeatureService mock;
  Client client;
  TzkArcGISDefs &d = *client.defs;
  // With bPlanLayers the service holds the plan's ten kinds.
  explicit LoggedIn(bool bPlanLayers = false) {
    // The layers have to be in place before LoginDo, because the login is what reads and binds
    // them.
    if (bPlanLayers) mock.addPlanLayers();
    auto by = std::make_unique<TzkSameBy>(QStringLiteral("Testbyn"), QStringLiteral("T"), 3);
    // The plain pointer is taken before the move, since the unique_ptr is empty afterwards and
    // SetCurrentBy still needs the object, which the list now owns.
    TzkSameBy *p = by.get();
    TzkRBPDefsPlan::SameByar().Add(std::move(by));
    TzkRBPDefsPlan::SameByar().SetCurrentBy(p);
    // EXPECT and not ASSERT: a fatal assertion returns from its function and cannot be used in a
    // constructor.
    EXPECT_TRUE(d.LoginDo(mock.server(), mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));
  }
  // The attributes of the first feature of the last add or update request to a layer.
  QJsonObject sent(int id, const char *op) const {
    // The features go as JSON text inside one form field, so they are taken out of the form first
    // and parsed after that.
    const QString f = mock.last(mock.servicePath() + QStringLiteral("/%1/").arg(id) + QString::fromLatin1(op)).FormValue("features");
    // Text that does not parse, or lacks one of these members, ends as an empty object. A test for
    // an absent attribute should therefore also check one that must be there.
    return QJsonDocument::fromJson(f.toUtf8()).array().at(0).toObject().value("attributes").toObject();
  }
  QString where(int id) const { return mock.last(mock.servicePath() + QStringLiteral("/%1/query").arg(id)).FormValue("where"); }
};

// A TDateTime counts days, with the time as a fraction, so the seconds are divided by 86400. at(0)
// is the moment that the server's form writes as zero, and at(1) the one it writes as 1000.
TDateTime at(int secs, int ms = 0) { return 25569.0 + (secs + ms / 1000.0) / 86400.0; }

} // namespace

// Checks the two conversions that everything sent and read passes through: times as milliseconds
// in text, and strings escaped for JSON.
TEST(ArcGISDataSet, DatesAndTextsInTheServersForms) {
  EXPECT_EQ(TzkArcGISDataSet::ArcGISDateTimeTo(at(0)), QStringLiteral("0000"));
  // One and a half seconds gives 1000 and not 1500: the part below a second is cut off and three
  // zeros are put after the whole seconds. That is also why second 0 is written 0000.
  EXPECT_EQ(TzkArcGISDataSet::ArcGISDateTimeTo(at(1, 500)), QStringLiteral("1000"));
  EXPECT_EQ(TzkArcGISDataSet::ArcGISDateTimeTo(at(1)), QStringLiteral("1000"));
  struct From {
    const char *text;
    int secs;
  };
  // Reading drops the last three digits, so 1999 is second 1 and 999 is second 0. Text with three
  // digits or fewer, empty text and text that is no number all give second 0 instead of an error.
  for (const From &f : {From{"0000", 0}, From{"1000", 1}, From{"1999", 1}, From{"999", 0}, From{"12", 0}, From{"5", 0}, From{"", 0}, From{"x1000", 0}})
    EXPECT_DOUBLE_EQ(TzkArcGISDataSet::ArcGISDateTimeFrom(QString::fromUtf8(f.text)), at(f.secs)) << f.text;

  struct Esc {
    QString in;
    const char *out;
  };
  for (const Esc &e : {Esc{QStringLiteral("Å&"), "\\u00C5\\u0026"}, Esc{QStringLiteral("AZaz09 +"), "AZaz09 \\u002B"},
                       Esc{QStringLiteral("a\"b/c\\"), "a\\\"b\\/c\\\\"}, Esc{QStringLiteral("\n\t\r\b\f\x01"), "\\n\\t\\r\\b\\f\\u0001"},
                       Esc{QStringLiteral("€"), "\\u20AC"}})
    EXPECT_EQ(TzkJSONString::EscapeValue(e.in), QString::fromUtf8(e.out)) << e.out;
}

TEST(ArcGISDataSet, TheAttributeBufferAndTheRequestFields) {
  LoggedIn s;
  TzkArcGISLayer &bete = *s.d.LayerBete();
  // Starts the buffer empty. The AttributeAs calls that follow each return the piece they wrote
  // and also add it to the buffer.
  bete.AttributeAsInit();
  EXPECT_EQ(bete.AttributeAsInteger(QStringLiteral("OBJECTID"), 12), QStringLiteral("\"OBJECTID\": 12"));
  // The name is already in the buffer, compared without regard to case, so the second value is
  // turned away: an empty piece comes back and 12 stays.
  EXPECT_TRUE(bete.AttributeAsInteger(QStringLiteral("objectid"), 13).isEmpty());
  EXPECT_TRUE(bete.AttributeAsString(QStringLiteral("SkapadAv"), QStringLiteral("x")).isEmpty());
  // An empty text is written as null, without quotes, and not as "".
  EXPECT_EQ(bete.AttributeAsString(QStringLiteral("Namn"), QString()), QStringLiteral("\"Namn\": null"));
  EXPECT_EQ(bete.AttributeAsString(QStringLiteral("AndradAv"), QStringLiteral("a\nb")), QStringLiteral("\"AndradAv\": \"a\\nb\""));
  // The pieces stand in the order of the calls, and the two that came back empty left no stray
  // comma. The braces are not included; whoever builds the feature adds them.
  EXPECT_EQ(bete.AttrAsJSON(), QStringLiteral("\"OBJECTID\": 12, \"Namn\": null, \"AndradAv\": \"a\\nb\""));

  struct Out {
    QStringList names;
    const char *value;
  };
  // A "*" anywhere in the list takes over from the names around it. Without one, names the layer
  // lacks are dropped and the rest keep the caller's order but get the server's spelling, so
  // objectid goes out as OBJECTID.
  for (const Out &o : {Out{{"OBJECTID", "BetTraktGUID", "*"}, "*"}, Out{{"objectid", "Saknas"}, "OBJECTID"},
                       Out{{"Namn", "*", "Yta"}, "*"}, Out{{"Yta", "Namn"}, "Yta,Namn"}}) {
    // Starting the request anew clears the row before, which is what makes value(0) this row's
    // field.
    s.d.RestPrepare(bete.URL());
    bete.PrepareParams4OutFields(o.names);
    EXPECT_EQ(s.d.Request().Params.value(0).Value, QByteArray(o.value)) << o.value;
  }

  // A GUID with a quote cannot end the where clause's text.
  s.d.RestPrepare(bete.URL());
  bete.PrepareParams4Where(QStringLiteral("{A'B} or 1=1 --"));
  bete.PrepareParams4Where(true);
  // The sameby's id 3 comes from the current sameby that LoggedIn set, not from the call. Adding a
  // season puts both conditions in parentheses, joined by "and".
  bete.PrepareParams4Where(true, atVarVinter);
  // The qint64 picks the overload for an object id. A bare 42 would fit the bool one equally well
  // and not compile.
  bete.PrepareParams4Where(qint64(42));
  QStringList wheres;
  for (const auto &p : s.d.Request().Params) wheres << QString::fromUtf8(p.Value);
  EXPECT_EQ(wheres, (QStringList{"BetTraktGUID = '{A''B} or 1=1 --'", "SameBy_Id = 3", "(SameBy_Id = 3) and (Arstid = 2)",
                                 "OBJECTID = 42"}));
}

TEST(ArcGISDataSet, RecordsReadIntoATypedTableIndexedByTheGUID) {
  LoggedIn s;
  TzkArcGISLayer &bete = *s.d.LayerBete();
  // The columns are made from the fields that the login read, before there are any records, so
  // types and sizes come from the server's description and not from the data.
  std::unique_ptr<TzkClientDataSet> cds = bete.DataSetBuild();
  ASSERT_EQ(cds->ColumnCount(), 8);  // no column for the geometry
  EXPECT_EQ(cds->Column(cds->FindColumn("OBJECTID")).Type, TzkCDSType::LargeInt);
  EXPECT_EQ(cds->Column(cds->FindColumn("BetTraktGUID")).Size, 42);
  EXPECT_EQ(cds->Column(cds->FindColumn("Namn")).Size, 50);
  EXPECT_EQ(cds->Column(cds->FindColumn("AndradDen")).Type, TzkCDSType::DateTime);

  // The records vary on purpose: a GUID column in small letters, an area as text with a decimal
  // comma and as a number, a null, an attribute without a column, and an entry without attributes.
  const QJsonArray features = QJsonDocument::fromJson(R"([
    {"attributes": {"OBJECTID": 5, "bettraktguid": "{G5}", "Namn": "Skö\"t", "Yta": "12,5", "SameBy_Id": 3,
                    "AndradDen": 1999, "Borttag": null}},
    {"attributes": {"OBJECTID": 6, "BetTraktGUID": "{G6}", "Yta": 12.5, "Okand": 1}},
    {"geometry": {}}])").array();
  bete.DataSetPopulate(*cds, features);
  // The third entry has only a geometry and makes no record.
  ASSERT_EQ(cds->RecordCount(), 2);
  EXPECT_DOUBLE_EQ(cds->Value(0, "Yta").toDouble(), 12.5);
  EXPECT_DOUBLE_EQ(cds->Value(1, "Yta").toDouble(), 12.5);
  EXPECT_EQ(cds->Value(0, "Namn").toString(), QStringLiteral("Skö\"t"));
  // 1999 milliseconds lands on second 1, by the same cut as in the text conversion.
  EXPECT_DOUBLE_EQ(cds->Value(0, "AndradDen").toDouble(), at(1));
  EXPECT_TRUE(cds->Value(0, "Borttag").isNull());
  EXPECT_EQ(cds->Value(1, "OBJECTID").toLongLong(), 6);
  // Find looks in the GUID column and returns the record's number, counted from 0, or -1 when
  // there is none. The first record's GUID was filed under bettraktguid, so attribute names match
  // without regard to case.
  EXPECT_EQ(cds->Find(QStringLiteral("{G6}")), 1);
  EXPECT_EQ(cds->Find(QStringLiteral("{G7}")), -1);

  // A layer whose GUID column is missing says so; the records stay.
  TzkArcGISLayer &inv = *s.d.LayerInvPkt();
  // Points the layer to a column that its table will not have, so the index cannot be built. The
  // message names the column, and IndexColumn stays at -1.
  inv.SetFldGUID(QStringLiteral("Saknas"));
  std::unique_ptr<TzkClientDataSet> c2 = inv.DataSetBuild();
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("IndexKolumn Saknas saknas"));
  inv.DataSetPopulate(*c2, features);
  EXPECT_EQ(c2->RecordCount(), 2);
  EXPECT_EQ(c2->IndexColumn(), -1);
}

// Follows one tract through add, lookup, update, deletion mark and removal. Each step reads back
// what the one before left on the mock.
TEST(ArcGISDataSet, AGrazingTractRoundTripsOnTheServer) {
  LoggedIn s;
  TzkArcGISLayer &bete = *s.d.LayerBete();
  bete.AttributeAsInit();
  bete.AttributeAsString(QStringLiteral("BetTraktGUID"), QStringLiteral("{B1}"));
  bete.AttributeAsString(QStringLiteral("Namn"), QStringLiteral("Vårbete & höst"));
  bete.AttributeAsInteger(QStringLiteral("SameBy_Id"), 3);
  // FeatureAdd takes the whole array as text, so the braces round the attributes and the geometry
  // beside them are put on here. The ring ends on its first point, as a closed ring must.
  ASSERT_TRUE(bete.FeatureAdd(QStringLiteral("[{\"attributes\": {") + bete.AttrAsJSON() +
                              QStringLiteral("}, \"geometry\": {\"rings\": [[[1,1],[1,2],[2,2],[1,1]]]}}]")));
  const HttpFixture::Request add = s.mock.last(s.mock.servicePath() + QStringLiteral("/0/addFeatures"));
  EXPECT_EQ(add.FormValue("rollbackOnFailure"), QStringLiteral("true"));
  EXPECT_FALSE(add.Body.contains("token"));

  // The new record is known only by its GUID, since the server hands out the object id. The update
  // and the deletion below need that id, so it is fetched first.
  const qint64 oid = bete.GUID2ObjectId(QStringLiteral("{B1}"));
  ASSERT_GT(oid, 0);
  EXPECT_EQ(bete.GUID2ObjectId(QStringLiteral("{ingen}")), -1);
  std::unique_ptr<TzkClientDataSet> cds = bete.OpenTable(QStringLiteral("{B1}"), QStringLiteral("*"));
  ASSERT_TRUE(cds);
  ASSERT_EQ(cds->RecordCount(), 1);
  EXPECT_EQ(cds->Value(0, "Namn").toString(), QStringLiteral("Vårbete & höst"));

  // Needed between the two requests: the buffer keeps the first value it gets for a name, so
  // without this the update would send the old Namn again.
  bete.AttributeAsInit();
  bete.AttributeAsInteger(QStringLiteral("OBJECTID"), oid);
  bete.AttributeAsString(QStringLiteral("Namn"), QStringLiteral("Sommarbete"));
  // OBJECTID among the attributes tells the server which record to change, so no GUID is sent.
  ASSERT_TRUE(bete.FeatureUpdate(QStringLiteral("[{\"attributes\": {") + bete.AttrAsJSON() + QStringLiteral("}}]")));
  cds = bete.OpenTable(true);
  ASSERT_TRUE(cds);
  ASSERT_EQ(cds->RecordCount(), 1);
  EXPECT_EQ(cds->Value(0, "Namn").toString(), QStringLiteral("Sommarbete"));
  // Reads the latest query to the layer, so it has to stand before the next read sends another
  // one.
  EXPECT_EQ(s.where(0), QStringLiteral("SameBy_Id = 3"));
  EXPECT_EQ(bete.IdsOnlyGet(true), (QList<qint64>{oid}));
  EXPECT_EQ(bete.FldObjectIdId(), QStringLiteral("OBJECTID"));

  // Marks the record instead of removing it: Borttag becomes "1" and the user is written as the
  // last editor, while the name is left alone.
  ASSERT_TRUE(bete.DeleteMyFeature(oid, QStringLiteral("ren"), QStringLiteral("2026-03-01 08:00:00")));
  const QJsonObject stored = s.mock.features(0).at(oid).value("attributes").toObject();
  EXPECT_EQ(stored.value("Borttag").toString(), QStringLiteral("1"));
  EXPECT_EQ(stored.value("AndradAv").toString(), QStringLiteral("ren"));
  EXPECT_EQ(stored.value("Namn").toString(), QStringLiteral("Sommarbete"));
  // This one does remove, and afterwards the mock's layer is empty.
  EXPECT_TRUE(bete.DeleteMyFeatures());
  EXPECT_TRUE(s.mock.features(0).empty());
  // -1 is what GUID2ObjectId gives for a GUID it cannot find, so an unchecked lookup passed
  // straight on must end in false here.
  EXPECT_FALSE(bete.DeleteMyFeature(-1, QStringLiteral("ren"), QString()));
}

TEST(ArcGISDataSet, AFailedAddShowsTheErrorAndTheJSONSentExceptForCode400) {
  LoggedIn s;
  TzkArcGISLayer &bete = *s.d.LayerBete();
  {
    ScopedScriptedQuestions questions;
    // Two messages are expected in this order: the server's error, then the very text that was
    // sent.
    questions->ExpectMessage(mrOk, QStringLiteral("Kod: 500 - Fel"));
    questions->ExpectMessage(mrOk, QStringLiteral("[{\"attributes\": {}}]"));
    s.mock.failNext(MockFeatureService::error(500));
    EXPECT_FALSE(bete.FeatureAdd(QStringLiteral("[{\"attributes\": {}}]")));
  }
  s.mock.failNext(MockFeatureService::error(400));
  // With code 400 the add fails as well, but no message is expected; the caller has to look at
  // RestCode.
  EXPECT_FALSE(bete.FeatureAdd(QStringLiteral("[]")));
  EXPECT_EQ(s.d.RestCode(), 400);
}

TEST(ArcGISDataSet, AServersLayerOpensAsAMapLayer) {
  LoggedIn s;
  std::unique_ptr<TGIS_LayerJSON> lay = s.d.LayerInvPkt()->OpenLayer(true);
  ASSERT_TRUE(lay);
  // The caption joins the server's name for the layer with the name of the current sameby, because
  // the shapes were limited to it.
  EXPECT_EQ(lay->Caption(), QStringLiteral("Inventeringspunkter (Testbyn)"));
  int n = 0;
  for (TGIS_Shape *shp : lay->Loop()) {
    ++n;
    EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("OBJECTID")), QStringLiteral("7"));
  }
  EXPECT_EQ(n, 1);
  const HttpFixture::Request r = s.mock.last(s.mock.servicePath() + QStringLiteral("/1/query"));
  // The whole form is compared, so this also shows that no token goes along after the login.
  EXPECT_EQ(r.Form(), (QList<QPair<QString, QString>>{{"where", "SameBy_Id = 3"}, {"outFields", "*"}, {"f", "JSON"}}));

  // Asking by object id gives another form: the geometry is requested outright and no outFields is
  // sent.
  lay = s.d.LayerInvPkt()->OpenLayer(qint64(7), true);
  ASSERT_TRUE(lay);
  EXPECT_EQ(s.mock.last(s.mock.servicePath() + QStringLiteral("/1/query")).Form(),
            (QList<QPair<QString, QString>>{{"where", "OBJECTID = 7"}, {"returnGeometry", "true"}, {"f", "JSON"}}));

  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("Kod: 403"));
  s.mock.failNext(MockFeatureService::error(403));
  // A refused answer gives no layer at all, so a caller can tell it from a layer without shapes.
  EXPECT_FALSE(s.d.LayerInvPkt()->OpenLayer(false, atVar));
}

TEST(ArcGISDataSet, GeometriesGoOutInSweref99TM) {
  // Builds a shape from lists of points, one list for each part. The shape belongs to the layer
  // passed in, so the layer must outlive the pointer that comes back.
  const auto shape = [](TGIS_LayerVector &lay, TGIS_ShapeType type, const std::vector<std::vector<TGIS_Point>> &parts) {
    TGIS_Shape *shp = lay.CreateShape(type);
    for (const auto &part : parts) {
      shp->AddPart();
      for (const TGIS_Point &p : part) shp->AddPoint(p);
    }
    return shp;
  };
  TGIS_LayerVector lay;
  lay.SetCSByEPSG(3006);
  TGIS_Shape *arc = shape(lay, TGIS_ShapeType::Arc, {{{1.0, 2.0}, {3.25, 4.5}}, {{5.0, 6.0}, {7.0, 8.0}}});
  // No login is made: the geometry texts are built from the shape alone.
  Client client;
  EXPECT_EQ(client.defs->JSONESRIArc(*arc),
            QStringLiteral("\"geometry\" : {\"paths\" : [[[1.000,2.000],[3.250,4.500]],[[5.000,6.000],[7.000,8.000]]], "
                           "\"spatialReference\" : {\"wkid\" : 3006}}"));

  // A line of another system goes as it is, under its own code; points and polygons are converted.
  TGIS_LayerVector rt90;
  rt90.SetCSByEPSG(3021);
  EXPECT_EQ(client.defs->JSONESRIArc(*shape(rt90, TGIS_ShapeType::Arc, {{{1500000.0, 7000000.0}, {1500100.0, 7000000.0}}})),
            QStringLiteral("\"geometry\" : {\"paths\" : [[[1500000.000,7000000.000],[1500100.000,7000000.000]]], "
                           "\"spatialReference\" : {\"wkid\" : 3021}}"));
  // Degrees keep their places: three decimals of a degree would move a point by up to 100 m.
  TGIS_LayerVector wgs;
  wgs.SetCSByEPSG(4326);
  // Degrees get nine decimals where metres get three, so 67.8512345 is written 67.851234500 and
  // nothing is rounded away.
  EXPECT_EQ(client.defs->JSONESRIArc(*shape(wgs, TGIS_ShapeType::Arc, {{{20.2234567, 67.8512345}, {20.3, 67.9}}})),
            QStringLiteral("\"geometry\" : {\"paths\" : [[[20.223456700,67.851234500],[20.300000000,67.900000000]]], "
                           "\"spatialReference\" : {\"wkid\" : 4326}}"));
  // Only the start is compared, since the point is converted and its figures depend on the
  // transformation.
  EXPECT_TRUE(client.defs->JSONESRIPoint(*shape(rt90, TGIS_ShapeType::Point, {{{1500000.0, 7000000.0}}}))
                  .startsWith(QStringLiteral("\"geometry\" : {\"x\" : ")));
  // The shape is already in the target system, so its numbers must come through unchanged. One
  // corner is looked for instead of the whole text, which leaves the order of the corners open.
  const QString ring = client.defs->JSONESRIPolygon(
      *shape(lay, TGIS_ShapeType::Polygon, {{{0.0, 0.0}, {0.0, 10.0}, {10.0, 10.0}, {10.0, 0.0}, {0.0, 0.0}}}));
  EXPECT_TRUE(ring.startsWith(QStringLiteral("\"geometry\" : {\"rings\" : [[[")) && ring.contains(QStringLiteral("[10.000,10.000]")))
      << ring.toStdString();
}

TEST(ArcGISDataSet, ATextFieldListedWithoutALengthKeepsItsValues) {
  LoggedIn s;
  // The length is 0 unless given, and Namn and Info below are listed that way. It must not be
  // taken as room for no characters at all.
  const auto f = [](const char *name, const char *type, int length = 0) { return MockFeatureService::field(name, type, length); };
  s.mock.addLayer(0, QStringLiteral("Betestrakter"),
                  {f("OBJECTID", "esriFieldTypeOID"), f("BetTraktGUID", "esriFieldTypeGUID", 38), f("SameBy_Id", "esriFieldTypeInteger"),
                   f("Namn", "esriFieldTypeString"), f("Info", "esriFieldTypeXML")},
                  false, QStringLiteral("esriGeometryPolygon"));
  // LoggedIn has already logged in and read the old description of layer 0. A new login is needed
  // to read the replaced one, and the layer is asked for again after it.
  ASSERT_TRUE(s.d.LoginDo(s.mock.server(), s.mock.serviceDir(), QStringLiteral("ren"), QStringLiteral("pw"), true));
  ASSERT_NE(s.d.LayerBete(), nullptr);
  const qint64 oid = s.mock.putFeature(0, QJsonObject{{"BetTraktGUID", "{B1}"}, {"SameBy_Id", 3}, {"Namn", "Skogsväg"}, {"Info", "<a/>"}},
                                       QJsonObject{});
  const std::unique_ptr<TzkClientDataSet> cds = s.d.LayerBete()->OpenTable(oid);
  ASSERT_TRUE(cds);
  ASSERT_EQ(cds->RecordCount(), 1);
  EXPECT_EQ(cds->Value(0, "Namn").toString(), QStringLiteral("Skogsväg"));
  EXPECT_EQ(cds->Value(0, "Info").toString(), QStringLiteral("<a/>"));
}

TEST(ArcGISDataSet, AShapesValuesGoToTheServersFieldsOfTheSameName) {
  LoggedIn s;
  TGIS_LayerVector lay;
  // The local name is in small letters and wider than the server's field: 80 against 50. The value
  // below is 60 characters long, so it should find its field and then be cut to 50.
  lay.AddField(QStringLiteral("namn"), TGIS_FieldType::String, 80);
  lay.AddField(QStringLiteral("SameBy_Id"), TGIS_FieldType::Number, 10);
  lay.AddField(QStringLiteral("Yta"), TGIS_FieldType::Float, 12, 2);
  // The server has no field with this name. It is left out in silence, while Yta, which does exist
  // there, is named to the user.
  lay.AddField(QStringLiteral("Egen"), TGIS_FieldType::String, 10);
  TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Polygon);
  shp->SetField(QStringLiteral("namn"), QString(60, u'x'));
  shp->SetField(QStringLiteral("Yta"), 2.5);
  TzkArcGISLayer &bete = *s.d.LayerBete();
  bete.AttributeAsInit();
  // Set before the shape's values are added, so it stays first in the buffer, as the expected text
  // shows.
  bete.AttributeAsInteger(QStringLiteral("OBJECTID"), 4);
  // A server type the shape's values are not written as is named to the user and left out.
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("Yta"));
  bete.AttributeAsShape(*shp);
  // SameBy_Id was never set on the shape and goes as null, not as 0. Egen and Yta are both absent.
  EXPECT_EQ(bete.AttrAsJSON(), QStringLiteral("\"OBJECTID\": 4, \"Namn\": \"") + QString(50, u'x') +
                                   QStringLiteral("\", \"SameBy_Id\": null"));
}

namespace {

// A local area layer with the plan's field names and a square of 100 by 100 in it. The caller's
// layer owns the shape, so the layer has to live as long as the pointer is used.
TGIS_Shape *areaShape(TGIS_LayerVector &lay) {
  lay.SetCSByEPSG(3006);
  for (const char *f : {"Namn", "Parent", "Typ_Orsak", "BetesTyp", "Beskr_Fri", "SkapadAv", "SkapadDen", "AndradAv", "AndradDen",
                        "GUID", "ArstidsL"})
    lay.AddField(QString::fromLatin1(f), TGIS_FieldType::String, 240);
  lay.AddField(QStringLiteral("Sameby_Id"), TGIS_FieldType::Number, 10);
  lay.AddField(QStringLiteral("Area"), TGIS_FieldType::Float, 12, 2);
  TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Polygon);
  shp->AddPart();
  for (const TGIS_Point &p : {TGIS_Point{0, 0}, TGIS_Point{0, 100}, TGIS_Point{100, 100}, TGIS_Point{100, 0}, TGIS_Point{0, 0}})
    shp->AddPoint(p);
  return shp;
}

// A grazing tract with these attributes on the server, read back as its table row and shape.
struct ServerTract {
  std::unique_ptr<TzkClientDataSet> Table;
  // Owns the object that Shape points to. The struct can be moved, since the layer stays where it
  // is in memory, but Shape is of no use once Layer is gone.
  std::unique_ptr<TGIS_LayerJSON> Layer;
  TGIS_Shape *Shape = nullptr;
  qint64 Oid = 0;
};
ServerTract serverTract(LoggedIn &s, const QJsonObject &attributes) {
  ServerTract t;
  // Put straight into the mock's store, past the client's own add, so a test can give attributes
  // that the client would not send, such as the editor tracking.
  t.Oid = s.mock.putFeature(0, attributes,
                            QJsonObject{{"rings", QJsonArray{QJsonArray{QJsonArray{0, 0}, QJsonArray{0, 100},
                                                                         QJsonArray{100, 100}, QJsonArray{0, 0}}}}});
  t.Table = s.d.LayerBete()->OpenTable(t.Oid);
  t.Layer = s.d.LayerBete()->OpenLayer(t.Oid, true);
  // Shape stays null if the layer did not open or has no shape, which is why the tests assert on
  // it before use. Asking by object id leaves at most one shape to loop over.
  if (t.Layer)
    for (TGIS_Shape *shp : t.Layer->Loop()) t.Shape = shp;
  return t;
}

} // namespace

// Sends the same shape twice, first with -1 as its object id and then with the id the server gave
// it, and compares the attributes of the two requests.
TEST(ArcGISDataSet, AnAddSendsTheGUIDAnUpdateTheObjectIdAndAtMostFourValidCodesGoUp) {
  LoggedIn s(true);
  TGIS_LayerVector lay;
  TGIS_Shape *shp = areaShape(lay);
  shp->SetField(QStringLiteral("Namn"), QStringLiteral("K"));
  // Six codes, one of them not valid. OKAND is skipped without taking a place, the next four fill
  // the columns in order, and SAML comes fifth and is left out.
  shp->SetField(QStringLiteral("Typ_Orsak"), QStringLiteral("BRA_BETE OKAND RASTBETE HKALV KALV SAML"));
  TzkArcGISLayer &karn = *s.d.LayerKarn();
  const TzkArstid *at = TzkRBPDefsPlan::Arstider().Find(atVar);
  // An object id of -1 means that the server has no such record yet, so the call becomes an add
  // and carries the GUID.
  ASSERT_TRUE(karn.ServerFeatureAddUpdate(TzkArcGISPlanKind::Karn, *shp, QStringLiteral("{K1}"), at, -1));
  const QJsonObject add = s.sent(3, "addFeatures");
  EXPECT_EQ(add.value("KarnGUID").toString(), QStringLiteral("{K1}"));
  EXPECT_FALSE(add.contains("OBJECTID"));
  // An empty parent is not sent, so the server keeps the tract it has.
  EXPECT_FALSE(add.contains("BetTraktGUID"));
  EXPECT_EQ(add.value("Arstid").toInt(), int(atVar));
  EXPECT_EQ(add.value("SameBy_Id").toInt(), 3);
  // The mark for deleted goes as the text "0" and not as a number; the comparison is strict about
  // the type.
  EXPECT_EQ(add.value("Borttag"), QJsonValue(QStringLiteral("0")));
  EXPECT_EQ((QStringList{add.value("OrsKarn").toString(), add.value("OrsKarn1").toString(), add.value("OrsKarn2").toString(),
                         add.value("OrsKarn3").toString()}),
            (QStringList{"BRA_BETE", "RASTBETE", "HKALV", "KALV"}));
  // No valid grazing type: the columns stay the server's.
  EXPECT_FALSE(add.contains("BetesTyp"));

  const qint64 oid = karn.GUID2ObjectId(QStringLiteral("{K1}"));
  ASSERT_GT(oid, 0);
  shp->SetField(QStringLiteral("Typ_Orsak"), QStringLiteral("SAML"));
  // With a real object id the same call becomes an update. The record is found by OBJECTID, and
  // KarnGUID is not sent.
  ASSERT_TRUE(karn.ServerFeatureAddUpdate(TzkArcGISPlanKind::Karn, *shp, QStringLiteral("{K1}"), at, oid));
  const QJsonObject upd = s.sent(3, "updateFeatures");
  EXPECT_EQ(upd.value("OBJECTID").toInteger(), oid);
  EXPECT_FALSE(upd.contains("KarnGUID"));
  EXPECT_EQ(upd.value("OrsKarn").toString(), QStringLiteral("SAML"));
  // With one code left, the next column is sent as an explicit null, so that RASTBETE from the add
  // is cleared. An empty parent works the other way: it is not sent, and so it is kept.
  EXPECT_TRUE(upd.value("OrsKarn1").isNull() && upd.contains("OrsKarn1"));
}

TEST(ArcGISDataSet, APulledAreaTakesTheServersEditorTrackingOnlyWhenItIsLaterAndTheLocalShapeIsAsNew) {
  LoggedIn s(true);
  // Seconds, with the server's own tracking one hour after the program's stamp. They are
  // multiplied by 1000 where they go into the record.
  const qint64 prog = 1700000000, arc = prog + 3600;
  const ServerTract t = serverTract(s, QJsonObject{{"BetTraktGUID", "{B1}"}, {"SameBy_Id", 3}, {"Namn", "T"}, {"SkapadAv", "a"},
                                                   {"SkapadDen", prog * 1000}, {"AndradAv", "prog"}, {"AndradDen", prog * 1000},
                                                   {"ArcGIS_AndradAv", "arc"}, {"ArcGIS_AndradDen", arc * 1000}});
  ASSERT_TRUE(t.Table && t.Shape);
  TzkArcGISLayer &bete = *s.d.LayerBete();
  const TzkClientDataSet &cds = *t.Table;
  const TGIS_Shape *srcShp = t.Shape;
  const qint64 oid = t.Oid;
  const QString progText = TzkDefs::TimeAsString(at(int(prog))), arcText = TzkDefs::TimeAsString(at(int(arc)));
  // The server's tracking is later in all four cases, so the local stamp decides. A new shape, or
  // one 60 seconds older than the program's stamp, takes user and time from the program. One as
  // new as that stamp, or 60 seconds newer, takes them from the tracking, as the change must then
  // have been made on the server.
  const struct {
    QString Local;  // the local AndradDen before the pull; empty for a new shape
    QString User, Stamp;
  } cases[] = {{QString(), "prog", progText},
               {progText, "arc", arcText},
               {TzkDefs::TimeAsString(at(int(prog) + 60)), "arc", arcText},
               {TzkDefs::TimeAsString(at(int(prog) - 60)), "prog", progText}};
  const TzkArstid *season = TzkRBPDefsPlan::Arstider().Find(atVar);
  for (const auto &c : cases) {
    // A fresh layer for each case, so that nothing pulled in the case before is left in the target
    // shape.
    TGIS_LayerVector lay;
    TGIS_Shape *dst = areaShape(lay);
    dst->SetField(QStringLiteral("AndradDen"), c.Local);
    ASSERT_TRUE(bete.ClientFeatureUpdate(TzkArcGISPlanKind::Bete, *srcShp, *dst, season, cds)) << c.Local.toStdString();
    EXPECT_EQ(dst->GetFieldAsString(QStringLiteral("AndradAv")), c.User) << c.Local.toStdString();
    EXPECT_EQ(dst->GetFieldAsString(QStringLiteral("AndradDen")), c.Stamp) << c.Local.toStdString();
    // The server's BetTraktGUID ends up in the local field GUID, and the season's name is filled
    // in from the argument.
    EXPECT_EQ(dst->GetFieldAsString(QStringLiteral("GUID")), QStringLiteral("{B1}"));
    EXPECT_EQ(dst->GetFieldAsString(QStringLiteral("ArstidsL")), season->Namn());
  }
  // No server record: nothing to pull.
  TGIS_LayerVector lay;
  TGIS_Shape *dst = areaShape(lay);
  std::unique_ptr<TzkClientDataSet> none = bete.OpenTable(oid + 100);
  // An id that does not exist gives a table without records, while a refused read gives none at
  // all.
  ASSERT_TRUE(none);
  // Without a record there is nothing to take, even though a source shape is passed, and the
  // caller is told so by false.
  EXPECT_FALSE(bete.ClientFeatureUpdate(TzkArcGISPlanKind::Bete, *srcShp, *dst, season, *none));
}

TEST(ArcGISDataSet, APulledDescriptionTooLongForTheFieldsIsLoggedUnderTheObjectsName) {
  LoggedIn s(true);
  // 600 letters and " SLUT" make 605 characters, well above the 240 that a text field from
  // areaShape holds.
  const QString text = QString(600, u'å') + QStringLiteral(" SLUT");
  const ServerTract t = serverTract(s, QJsonObject{{"BetTraktGUID", "{B1}"}, {"SameBy_Id", 3}, {"Namn", "Lång"}, {"Beskrivning", text}});
  ASSERT_TRUE(t.Table && t.Shape);
  TGIS_LayerVector lay;
  TGIS_Shape *dst = areaShape(lay);
  // Emptied so that the line looked for below must come from this pull and not from the login.
  s.d.Log().clear();
  // The season is null here, and the pull still has to succeed.
  ASSERT_TRUE(s.d.LayerBete()->ClientFeatureUpdate(TzkArcGISPlanKind::Bete, *t.Shape, *dst, nullptr, *t.Table));
  // The log is a list of strings, so contains compares whole entries, the two leading spaces
  // included.
  EXPECT_TRUE(s.d.Log().contains(QStringLiteral("  Beskrivningen för Lång var för lång och har kortats"))) << s.d.Log().join(u'\n').toStdString();
}
