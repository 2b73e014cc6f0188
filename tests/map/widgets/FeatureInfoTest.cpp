// The feature-information window: a map service's answers as the service sends them (ESRI, GML,
// plain text, and answers that must not be trusted), shape and raster pages, the ten pages, and
// links that open only as web addresses.
#include "HttpFixture.h"
#include "MapTestSupport.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/formats/GisLayerWMS.h"
#include "kit/GisShape.h"
#include "map/widgets/zkWMSFeatureInfo.h"
#include "platform/DesktopOpen.h"
#include "TestSupport.h"

#include <gdal.h>
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QUrlQuery>

#include <atomic>

using namespace mirvalo::test;

namespace {

QByteArray featureInfoCapabilities(const QString &base) {
  return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<WMS_Capabilities version="1.3.0" xmlns="http://www.opengis.net/wms" xmlns:xlink="http://www.w3.org/1999/xlink">
 <Service><Name>WMS</Name><Title>Renbete</Title></Service>
 <Capability>
  <Request>
   <GetMap><Format>image/png</Format><DCPType><HTTP><Get><OnlineResource xlink:href="%1/map?"/></Get></HTTP></DCPType></GetMap>
   <GetFeatureInfo><Format>text/plain</Format><DCPType><HTTP><Get><OnlineResource xlink:href="%1/map?"/></Get></HTTP></DCPType></GetFeatureInfo>
  </Request>
  <Layer><Title>Rot</Title><CRS>EPSG:3006</CRS>
   <BoundingBox CRS="EPSG:3006" minx="6100000" miny="200000" maxx="7700000" maxy="1000000"/>
   <Layer queryable="1"><Name>renbete</Name><Title>Renbete</Title></Layer>
  </Layer>
 </Capability>
</WMS_Capabilities>)")
      .arg(base)
      .toUtf8();
}

// One row of the table: what the server sends and what the page must then hold. The label only
// names the row when a check fails.
struct Answer {
  const char *what;
  QByteArray contentType;
  QByteArray body;
  QString text;        // the page's text
  QStringList links;
};

}  // namespace

TEST(FeatureInfo, AServicesAnswersBecomePagesAndUntrustedXmlLeavesAnEmptyPage) {
  TempDir dir;
  // The file really exists and its path goes into the entity below, so a parser that followed the
  // entity would have text to put on the page.
  const QString secret = dir.write(QStringLiteral("hemligt.txt"), "HEMLIGT");
  const QByteArray xxe = QStringLiteral(R"(<?xml version="1.0"?>
<!DOCTYPE r [<!ENTITY xxe SYSTEM "file://%1">]>
<FeatureInfoResponse xmlns="http://www.esri.com/wms"><FIELDS Namn="&xxe;"/></FeatureInfoResponse>)")
                             .arg(secret)
                             .toUtf8();
  // The rows fix how an answer is read. Names and values are trimmed, and an empty ESRI value
  // shows as <>. A field holding a web address leaves the text and goes to the links, as Lank
  // does. A layername is added to the caption, giving "Tjänst Vinterbete:". The GML geometry gives
  // no row. Plain text keeps its addresses in the text as well; the scheme matches in either case,
  // and the address ending in a colon is not listed. The last two rows expect empty text and no
  // links.
  const std::vector<Answer> answers = {
      {"ESRI fields", "text/xml",
       R"(<?xml version="1.0" encoding="UTF-8"?>
<esri_wms:FeatureInfoResponse xmlns:esri_wms="http://www.esri.com/wms" xmlns="http://www.esri.com/wms">
 <esri_wms:FeatureInfoCollection layername="Vinterbete">
  <esri_wms:FeatureInfo>
   <esri_wms:Field><esri_wms:FieldName> Namn </esri_wms:FieldName><esri_wms:FieldValue> Lavrik </esri_wms:FieldValue></esri_wms:Field>
   <esri_wms:Field><esri_wms:FieldName>Anm</esri_wms:FieldName><esri_wms:FieldValue></esri_wms:FieldValue></esri_wms:Field>
   <esri_wms:Field><esri_wms:FieldName>Lank</esri_wms:FieldName><esri_wms:FieldValue>https://karta.example/b?id=1</esri_wms:FieldValue></esri_wms:Field>
  </esri_wms:FeatureInfo>
 </esri_wms:FeatureInfoCollection>
</esri_wms:FeatureInfoResponse>)",
       "Tjänst Vinterbete:\n\tNamn:\tLavrik\n\tAnm:\t<>",
       {"https://karta.example/b?id=1"}},
      {"ESRI attributes", "text/xml",
       R"(<FeatureInfoResponse xmlns="http://www.esri.com/wms"><FIELDS Namn="Sommarbete" Id=" 7 "/></FeatureInfoResponse>)",
       "Tjänst:\n\tNamn:\tSommarbete\n\tId:\t7",
       {}},
      {"GML", "application/vnd.ogc.gml",
       R"(<wfs:FeatureCollection xmlns:wfs="http://www.opengis.net/wfs" xmlns:gml="http://www.opengis.net/gml" xmlns:app="http://test/app">
 <gml:featureMember><app:renbete><app:Namn>Vinterbete</app:Namn><app:Areal>12.5</app:Areal>
  <app:geom><gml:Point><gml:pos>1 2</gml:pos></gml:Point></app:geom></app:renbete></gml:featureMember>
</wfs:FeatureCollection>)",
       "Tjänst:\n\tNamn:\tVinterbete\n\tAreal:\t12.5",
       {}},
      {"plain text", "text/plain",
       "Renbete: vinterbete\n  Mer om betet HTTPS://Karta.example/info?id=3  \nSe http://karta.example/lista:\n",
       "Renbete: vinterbete\nMer om betet HTTPS://Karta.example/info?id=3\nSe http://karta.example/lista:",
       {"HTTPS://Karta.example/info?id=3"}},
      {"external entity", "text/xml", xxe, "", {}},
      {"malformed", "text/xml", R"(<FeatureInfoResponse xmlns="http://www.esri.com/wms"><FIELDS Namn="x"></FeatureInfoResponse)", "", {}},
  };

  HttpFixture server;
  // The row being served: the loop sets it and the /map handler reads it during the request. It is
  // atomic in case the handler runs on another thread.
  std::atomic<int> current{0};
  server.Route("/wms", [&](const HttpFixture::Request &) {
    return HttpFixture::Response{200, "text/xml", featureInfoCapabilities(server.BaseUrl())};
  });
  server.Route("/map", [&](const HttpFixture::Request &r) {
    // Anything but GetFeatureInfo gets a 404, so a page can only be filled from the table. The
    // parameter name is compared case-sensitively.
    if (QUrlQuery(r.Url).queryItemValue("REQUEST") != "GetFeatureInfo") return HttpFixture::Response{404, "text/plain", ""};
    const Answer &a = answers[size_t(current.load())];
    return HttpFixture::Response{200, a.contentType, a.body};
  });
  TGIS_LayerWMS layer;
  layer.SetPath(server.BaseUrl() + "/wms?SERVICE=WMS&CRS=EPSG:3006&FORMAT=image/png");
  layer.Open();

  TfrmWMSFeatureInfo frm;
  for (size_t i = 0; i < answers.size(); ++i) {
    const Answer &a = answers[i];
    // Must be set before GetFeatureInfo, whose request makes the handler look up this row.
    current = int(i);
    // Clearing first makes each answer land on page 1; without it the page number would grow with
    // every row.
    frm.Clear();
    frm.SetLayerCaption(QStringLiteral("Tjänst"));
    // The point is east 705000, north 7302500, which lies within the box of the capabilities.
    frm.SetFeatureInfo(layer.GetFeatureInfo({705000, 7302500}));
    // Holds for the rejected answers too: they still take a page with a visible tab, only without
    // text.
    EXPECT_EQ(frm.Feature(), 1) << a.what;
    EXPECT_TRUE(frm.PageTabVisible(1)) << a.what;
    EXPECT_EQ(frm.PageText(1), a.text) << a.what;
    EXPECT_EQ(frm.PageLinks(1), a.links) << a.what;
    EXPECT_FALSE(frm.PageText(1).contains("HEMLIGT")) << a.what;
  }
}

TEST(FeatureInfo, OnlyWebAddressesOpenFromTheLinkListAndOneThatDoesNotSaysSo) {
  QStringList opened;
  // Made before the function is replaced, so the former one returns however the test ends. The
  // replacement refers to the local list, which is declared earlier and so outlives it.
  ScopedRestore<TDesktopOpenUrlFunction> keep(DesktopOpenUrlFunction());
  // Stands in for the desktop: notes the address in its encoded form and answers false for hosts
  // beginning with "nere", as if the desktop had refused.
  DesktopOpenUrlFunction() = [&](const QUrl &u) {
    opened << u.toString(QUrl::FullyEncoded);
    return !u.host().startsWith(QStringLiteral("nere"));
  };
  TfrmWMSFeatureInfo frm;
  frm.SetFeatureInfo(QStringLiteral("Karta http://karta.example/a?b=1\nFil https://\n"
                                    "Dokument https://lst.example/Delade dokument/Årstider.pdf\nTrasig http://nere.example/x"));
  auto *lb = frm.findChild<QListWidget *>(QStringLiteral("lbURL1"));
  ASSERT_NE(lb, nullptr);
  // Stops the test on another count, since the loop below uses the row number as an index into the
  // four cases.
  ASSERT_EQ(lb->count(), 4);
  struct Case {
    QString link;
    QString opened;   // what the desktop is asked to open, empty for nothing
    bool told;        // a message says that the link cannot be opened
  };
  // The list shows the address as written, while the desktop gets it encoded: the space becomes
  // %20 and Å, two bytes in UTF-8, becomes %C3%85.
  const Case cases[] = {
      {"http://karta.example/a?b=1", "http://karta.example/a?b=1", false},
      {"https://", "", true},   // no host: the desktop is never asked
      {"https://lst.example/Delade dokument/Årstider.pdf", "https://lst.example/Delade%20dokument/%C3%85rstider.pdf", false},
      {"http://nere.example/x", "http://nere.example/x", true},   // the desktop did not take it
  };
  for (int i = 0; i < lb->count(); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.link.toStdString());
    ASSERT_EQ(lb->item(i)->text(), c.link);
    opened.clear();
    // Made anew for each link, so that an expected message belongs to that link alone.
    ScopedScriptedQuestions questions;
    if (c.told) questions->ExpectMessage(mrOk, QStringLiteral("Länken kan inte öppnas"));
    // The click handler is given the page number, not the row, so the row has to be current before
    // the call.
    lb->setCurrentRow(i);
    frm.lbURLClick(1);
    // An empty expectation means no call at all, not a call with an empty address.
    EXPECT_EQ(opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened});
  }
}

namespace {

class FeatureInfoPages : public ::testing::Test {
protected:
  // A layer of three shapes: a point, a line and a polygon of two parts.
  void SetUp() override {
    layer_.SetName(QStringLiteral("Stängsel"));
    // No single shape type is given, because the layer takes a point, an arc and a polygon.
    layer_.Build({}, GisNoWorld(), TGIS_ShapeType::Unknown);
    layer_.SetCSByEPSG(3006);
    layer_.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
    layer_.AddField(QStringLiteral("Lank"), TGIS_FieldType::String, 60);
    point_ = layer_.CreateShape(TGIS_ShapeType::Point);
    // The decimals round in different directions at one decimal: 700000.04 shows as 700000,0 and
    // 7300000.06 as 7300000,1.
    point_->AddPoint(TGIS_Point{700000.04, 7300000.06});
    point_->SetField(QStringLiteral("Namn"), QStringLiteral(" Grind "));
    point_->SetField(QStringLiteral("Lank"), QStringLiteral("HTTPS://karta.example/grind"));
    line_ = layer_.CreateShape(TGIS_ShapeType::Arc);
    line_->AddPoint(TGIS_Point{0, 0});
    // A 3-4-5 triangle: the root of 30² + 40² gives a length of exactly 50.
    line_->AddPoint(TGIS_Point{30, 40});
    // The square has perimeter 40 and area 100, the triangle 10 + 10 + 14.14 = 34.14 and area 50.
    // Together that is 74,1 m and 150,0 m². The rings are not closed here, and the page counts 4
    // and 3 points as added.
    polygon_ = layer_.CreateShape(TGIS_ShapeType::Polygon);
    for (const TGIS_Point &p : {TGIS_Point{0, 0}, {10, 0}, {10, 10}, {0, 10}}) polygon_->AddPoint(p);
    polygon_->AddPart();
    for (const TGIS_Point &p : {TGIS_Point{20, 0}, {30, 0}, {30, 10}}) polygon_->AddPoint(p);
  }
  TGIS_LayerVector layer_;
  // Set from CreateShape and never deleted by the fixture; use them only while layer_ lives.
  TGIS_Shape *point_ = nullptr;
  TGIS_Shape *line_ = nullptr;
  TGIS_Shape *polygon_ = nullptr;
};

}  // namespace

TEST_F(FeatureInfoPages, AShapePageTellsFieldsSystemMeasuresAndParts) {
  TfrmWMSFeatureInfo frm;
  const QString cs = layer_.CS()->Description();
  // The point's Lank holds an address and moves from the text to the links; where Lank is empty,
  // its row stays with nothing after the tab. Each kind of shape has its own measures:
  // coordinates, length, or perimeter and area.
  struct Case {
    TGIS_Shape *shape;
    QString text;
    QStringList links;
  } cases[] = {
      {point_,
       "Stängsel:\n\tNamn:\tGrind\n\tKoordinatsystem:\t" + cs + "\n\tÖst/Väst:\t700000,0\n\tNord/Syd:\t7300000,1\n\tAntal punkter del 1:\t1",
       {"HTTPS://karta.example/grind"}},
      {line_, "Stängsel:\n\tNamn:\t\n\tLank:\t\n\tKoordinatsystem:\t" + cs + "\n\tLängd:\t50,0 m\n\tAntal punkter del 1:\t2", {}},
      {polygon_,
       "Stängsel:\n\tNamn:\t\n\tLank:\t\n\tKoordinatsystem:\t" + cs +
           "\n\tOmkrets:\t74,1 m\n\tAreal:\t150,0 m²\n\tAntal punkter del 1:\t4\n\tAntal punkter del 2:\t3",
       {}},
  };
  for (const Case &c : cases) {
    // Each call adds a page and makes it current, so the number is read afterwards. The three
    // shapes take pages 1 to 3, and the shape without a layer then gets 4.
    frm.SetShape(c.shape);
    const int n = frm.Feature();
    EXPECT_EQ(frm.PageText(n), c.text);
    EXPECT_EQ(frm.PageLinks(n), c.links);
    EXPECT_EQ(frm.Shape4Page(), c.shape);
  }
  // isHidden is asked rather than isVisible, because the window is never shown here and its
  // children would not count as visible.
  EXPECT_FALSE(frm.btnBlink->isHidden());
  EXPECT_FALSE(frm.btnZoomTo->isHidden());
  // A shape of no layer makes an empty page without the map buttons.
  TGIS_Shape free(TGIS_ShapeType::Point);
  frm.SetShape(&free);
  EXPECT_EQ(frm.Feature(), 4);
  EXPECT_EQ(frm.PageText(4), "");
  EXPECT_EQ(frm.Shape4Page(), nullptr);
  EXPECT_TRUE(frm.btnBlink->isHidden());
  EXPECT_TRUE(frm.btnZoomTo->isHidden());
}

TEST_F(FeatureInfoPages, TenPagesThenTheLastIsOverwrittenAndHidingStartsAgain) {
  TfrmWMSFeatureInfo frm;
  // The window has to be showing for the later hide() to count: Qt sends no hide event to a window
  // that is already hidden.
  frm.show();
  for (int i = 1; i <= 11; ++i) frm.SetFeatureInfo(QStringLiteral("Svar %1").arg(i));
  EXPECT_EQ(frm.Feature(), 10);
  EXPECT_EQ(frm.PageText(9), "Svar 9");
  EXPECT_EQ(frm.PageText(10), "Svar 11");
  frm.SetFeatureInfo(QStringLiteral("   "));  // an empty answer adds nothing
  EXPECT_EQ(frm.PageText(10), "Svar 11");

  frm.hide();
  EXPECT_EQ(frm.Feature(), 0);
  for (int n = 1; n <= 10; ++n) EXPECT_FALSE(frm.PageTabVisible(n)) << n;
  frm.show();
  // Four shapes do not fit in the two pages left after eight: they start again at page 1.
  for (int i = 1; i <= 8; ++i) frm.SetFeatureInfo(QStringLiteral("Svar %1").arg(i));
  // The list names point_ twice and still gives four pages, so repeated shapes are not merged. 8 +
  // 4 would be 12, above the limit of ten.
  frm.ShapeListSet({point_, line_, polygon_, point_});
  EXPECT_EQ(frm.Feature(), 4);
  EXPECT_TRUE(frm.PageText(1).contains("Grind"));
  // Page 5 held "Svar 5" a moment ago; starting again must also take away the pages that the new
  // list does not reach.
  EXPECT_FALSE(frm.PageTabVisible(5));
  // Two more fit after them.
  frm.ShapeListSet({line_, polygon_});
  // 4 + 2 = 6 stays within ten, so the pages are added, and the polygon, last in the list, is on
  // page 6.
  EXPECT_EQ(frm.Feature(), 6);
  EXPECT_TRUE(frm.PageText(6).contains("Omkrets"));
}

TEST(FeatureInfo, ARasterCellShowsItsBandsAndColourAndNothingOutside) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("rgb.tif"));
  // The drivers must be registered before GTiff can be looked up by name.
  GDALAllRegister();
  GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.toUtf8().constData(), 2, 2, 3, GDT_Byte, nullptr);
  ASSERT_NE(ds, nullptr);
  // Upper-left corner at 500000, 7000020 with cells of 10; the height is negative because rows run
  // southwards. The 2 by 2 raster covers 500000 to 500020 east and 7000000 to 7000020 north.
  double gt[6] = {500000, 10, 0, 7000020, 0, -10};
  GDALSetGeoTransform(ds, gt);
  const unsigned char values[3] = {10, 120, 230};
  for (int b = 0; b < 3; ++b) {
    // Every cell of a band gets the same value. GDAL numbers bands from 1, while the page counts
    // from Band0.
    std::vector<unsigned char> cells(4, values[b]);
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, b + 1), GF_Write, 0, 0, 2, 2, cells.data(), 2, 2, GDT_Byte, 0, 0), CE_None);
  }
  // Closing writes the file out, so it must come before the layer opens the same path.
  GDALClose(ds);

  TGIS_LayerPixel layer;
  layer.SetPath(path);
  layer.Open();
  TfrmWMSFeatureInfo frm;
  frm.SetLayerCaption(QStringLiteral("Flygbild"));
  frm.PixelInfoSet(&layer, {600000, 7100000});  // outside the raster
  EXPECT_EQ(frm.Feature(), 0);
  // Half a cell in from the corner both ways: (500005 - 500000) / 10 and (7000020 - 7000015) / 10
  // are both 0.5, the middle of the first cell.
  frm.PixelInfoSet(&layer, {500005, 7000015});
  ASSERT_EQ(frm.Feature(), 1);
  EXPECT_EQ(frm.PageText(1), "Flygbild\n\nPixelvärden:  Band0 = 10  Band1 = 120  Band2 = 230\n\n"
                             "Skärmfärg: Röd = 10  Grön = 120  Blå = 230");
  // A raster page has no shape behind it.
  EXPECT_EQ(frm.Shape4Page(), nullptr);
}
