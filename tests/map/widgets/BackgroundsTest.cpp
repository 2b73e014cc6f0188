// The fixed public services' requests and the background maps under the themes, against a
// loopback server that answers WMS 1.1.1 and 1.3.0 capabilities, maps and tiles.
#include "arcgis/zkArcGISDefs.h"
#include "core/zkDefs.h"
#include "HttpFixture.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerWMS.h"
#include "kit/formats/GisLayerWebTiles.h"
#include "kit/widgets/GisViewer.h"
#include "map/widgets/zkLayerBackgrounds.h"
#include "map/zkLayerWMS.h"
#include "map/widgets/zkLegend.h"
#include "map/widgets/zkProject.h"
#include "map/zkWMSServices.h"
#include "MapTestSupport.h"
#include "platform/Exception.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QUrl>
#include <QImage>
#include <QRadioButton>
#include <QWidget>

#include <gtest/gtest.h>


using mirvalo::test::HttpFixture;
using mirvalo::test::LegendMap;
using mirvalo::test::MapHooks;
using mirvalo::test::ScopedAppSetting;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::WaitUntil;

namespace {


// The program-wide ArcGIS client's login for the scope: logged out, with the given login window.
class ScopedArcGISLogin {
public:
  // Keeps the client's two handlers and its login state before replacing them, and then logs out
  // so that a service needing a login has to call show. An empty show means that there is no login
  // window at all.
  explicit ScopedArcGISLogin(std::function<bool(TzkArcGISDefs &)> show) {
    TzkArcGISDefs *d = GetArcGISDefs();
    saved_ = d->OnLoginSaved;
    show_ = d->OnLoginShow;
    active_ = d->LoginActive();
    d->OnLoginSaved = {};
    d->OnLoginShow = std::move(show);
    d->SetLoginActive(false);
  }
  // The client is shared by the whole program, so without this a later test would inherit the
  // handler, whose captured references may be gone by then.
  ~ScopedArcGISLogin() {
    TzkArcGISDefs *d = GetArcGISDefs();
    d->OnLoginSaved = saved_;
    d->OnLoginShow = show_;
    d->SetLoginActive(active_);
  }

private:
  std::function<bool(TzkArcGISDefs &)> saved_, show_;
  bool active_ = false;
};

// The sub-layers are named l0, l1 and so on. The default count of 2 also adds four named ones,
// which makes six; any other count gives just the numbered ones, so 11 gives l0 to l10.
QByteArray capabilities130(const QString &base, int layers = 2) {
  QString subs;
  for (int i = 0; i < layers; ++i) subs += QStringLiteral("<Layer><Name>l%1</Name><Title>L%1</Title></Layer>").arg(i);
  // Layers some services ask for by name.
  if (layers == 2)
    for (const char *name : {"Ortofoto_IR", "granser", "text", "topo4_WMS"})
      subs += QStringLiteral("<Layer><Name>%1</Name><Title>%1</Title></Layer>").arg(QLatin1String(name));
  // WMS 1.3.0 follows the axis order of the reference system, which for EPSG:3006 is northing
  // first: minx is 6000000 here, while the 1.1.1 answer below has 300000 for the same area.
  return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<WMS_Capabilities version="1.3.0" xmlns="http://www.opengis.net/wms" xmlns:xlink="http://www.w3.org/1999/xlink">
 <Service><Name>WMS</Name><Title>T</Title></Service>
 <Capability><Request><GetMap><Format>image/png</Format>
  <DCPType><HTTP><Get><OnlineResource xlink:href="%1/map?"/></Get></HTTP></DCPType></GetMap></Request>
  <Layer><Name>rot</Name><Title>Rot</Title><CRS>EPSG:3006</CRS><CRS>EPSG:3857</CRS>
   <BoundingBox CRS="EPSG:3006" minx="6000000" miny="300000" maxx="7000000" maxy="900000"/>
   %2
  </Layer>
 </Capability>
</WMS_Capabilities>)")
      .arg(base, subs)
      .toUtf8();
}

// The older dialect: SRS instead of CRS, easting first in the bounding box, and one layer directly
// under Capability without a root above it.
QByteArray capabilities111(const QString &base) {
  return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<WMT_MS_Capabilities version="1.1.1" xmlns:xlink="http://www.w3.org/1999/xlink">
 <Service><Name>OGC:WMS</Name><Title>T</Title></Service>
 <Capability><Request><GetMap><Format>image/png</Format>
  <DCPType><HTTP><Get><OnlineResource xlink:href="%1/map?"/></Get></HTTP></DCPType></GetMap></Request>
  <Layer><Name>ortofoto</Name><Title>Ortofoto</Title><SRS>EPSG:3006</SRS><SRS>EPSG:4326</SRS>
   <BoundingBox SRS="EPSG:3006" minx="300000" miny="6000000" maxx="900000" maxy="7000000"/>
  </Layer>
 </Capability>
</WMT_MS_Capabilities>)")
      .arg(base)
      .toUtf8();
}

// Left half white, right half red.
QByteArray halfWhitePng() {
  QImage img(64, 64, QImage::Format_ARGB32);
  img.fill(Qt::red);
  // qRgb gives alpha 255, so the white half is sent opaque. If it comes out transparent in a drawn
  // map, the layer did that and not the image.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 32; ++x) img.setPixel(x, y, qRgb(255, 255, 255));
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

// Common ground of the service tests: the program's hooks and a local server with capabilities for
// a few known paths. Tests point the host settings at its address, so the layers' requests end up
// here.
class ServicesTest : public ::testing::Test {
protected:
  void SetUp() override {
    const QString base = http_.BaseUrl();
    for (const char *p : {"/tokenproxy/topolm", "/tokenproxy/ortolm", "/tokenproxy/fastlm", "/wms"})
      http_.Route(QString::fromLatin1(p), HttpFixture::Response{200, "text/xml", capabilities130(base)});
    // Eleven sub-layers, because the test of this service expects particular ones among them, up
    // to index 9, to be switched on.
    http_.Route(QStringLiteral("/arcgis/services/WMS/LST_wms_vindbrukskollen/MapServer/WMSserver"),
                HttpFixture::Response{200, "text/xml", capabilities130(base, 11)});
    http_.Route(QStringLiteral("/historiska-ortofoton/wms/v1/token/abc123/"),
                HttpFixture::Response{200, "text/xml", capabilities111(base)});
    http_.Route(QStringLiteral("/arcgis/services/Geodataportal/GeodataportalVisaSkoghistoria/MapServer/WmsServer"),
                HttpFixture::Response{200, "text/xml", capabilities111(base)});
    // The address that both capabilities texts give for GetMap, so each service opened from them
    // fetches its picture here.
    http_.Route(QStringLiteral("/map"), HttpFixture::Response{200, "image/png", halfWhitePng()});
    http_.Route(QStringLiteral("/vt"), HttpFixture::Response{200, "image/png", halfWhitePng()});
  }

  MapHooks hooks_;
  HttpFixture http_;
};

// Adds a map with its legend and one radio button for each background type. The buttons are how
// the tests see which choice the legend believes is current, beside the layers in the viewer and
// the list in bg().
class BackgroundsTest : public ServicesTest {
protected:
  void SetUp() override {
    ServicesTest::SetUp();
    for (int t = lbtNone; t <= lbtLMHistOrto60; ++t) {
      // This type gets no button, so its slot in buttons_ stays null; the property map is tested
      // as an overlay of the legend instead.
      if (t == lbtVidezizozaFastighet) continue;
      // The text carries the type's number and turns up in messages: the failed login test expects
      // "b1" for lbtVidezizozaTopoWeb.
      buttons_[t] = new QRadioButton(QStringLiteral("b%1").arg(t), &group_);
      map_.Legend->LayerBackgrounds().RadioButtonSet(TzkLayerBackgroundType(t), buttons_[t]);
    }
  }
  void TearDown() override {
    // Runs while map_ and the buttons still exist. group_ is destroyed before map_ and takes its
    // buttons with it, so the legend must have let go of them first.
    map_.Legend->LayerBackgrounds().Clear();
    for (int t = lbtNone; t <= lbtLMHistOrto60; ++t) map_.Legend->LayerBackgrounds().RadioButtonSet(TzkLayerBackgroundType(t), nullptr);
  }
  TzkLayerBackgrounds &bg() { return map_.Legend->LayerBackgrounds(); }
  // Counts in the viewer and not in bg(), so that a test can tell whether a layer dropped from the
  // list also left the map.
  int backgroundsInViewer() {
    int n = 0;
    for (TGIS_Layer *l : map_.Viewer->Layers()) n += bg().AmIBackgroundLayer(l) ? 1 : 0;
    return n;
  }
  // 0 stands for a viewer without a reference system.
  int viewerEPSG() { return map_.Viewer->CS() ? map_.Viewer->CS()->EPSG() : 0; }
  // A theme of the map in SWEREF 99 TM, straight in the viewer.
  TGIS_Layer *addTheme() {
    auto theme = std::make_unique<TzkLayerWMS>();
    theme->SetName(QStringLiteral("tema"));
    // The served capabilities offer both EPSG:3006 and EPSG:3857; the SRS in the path asks for the
    // first, and the last test relies on the theme having it.
    theme->SetPath(http_.BaseUrl() + QStringLiteral("/wms?SERVICE=WMS&SRS=EPSG:3006"));
    return map_.Viewer->Add(std::move(theme));
  }

  // The order matters: the two settings below are written through map_.Defs, so map_ comes before
  // them, and the server whose address they hold belongs to the base class and is already running.
  LegendMap map_;
  ScopedAppSetting gis_{*map_.Defs, QStringLiteral("HostVidezizozaGIS"), http_.BaseUrl()};
  ScopedAppSetting google_{*map_.Defs, QStringLiteral("HostGoogleMapsTiles"), http_.BaseUrl()};
  QWidget group_;
  // Indexed by background type, hence the extra slot that makes lbtLMHistOrto60 a valid index.
  QRadioButton *buttons_[lbtLMHistOrto60 + 1] = {};
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The services' requests

TEST_F(ServicesTest, EachFamilyAsksForItsExactAddressAndNothingBeforeTheViewerHoldsIt) {
  LegendMap map;
  ScopedAppSetting gis(*map.Defs, QStringLiteral("HostVidezizozaGIS"), http_.BaseUrl());
  ScopedAppSetting lst(*map.Defs, QStringLiteral("HostLSTGeodata"), http_.BaseUrl());
  ScopedAppSetting nv(*map.Defs, QStringLiteral("HostNVGeodata"), http_.BaseUrl());
  ScopedAppSetting lm(*map.Defs, QStringLiteral("HostLMApi"), http_.BaseUrl());
  map.Defs->SetLMApiToken(QStringLiteral("abc123"));
  const int user = map.Defs->RefSysEPSG();
  // Another system than the 3006 written out in several paths below. It shows where each service
  // takes its SRS from: a fixed 3006, the viewer's 3857 for TzkWMSLSTVindbrukskollen, or the
  // user's own for TzkWMSLMHistOrto60.
  map.Viewer->SetCSByEPSG(3857);
  struct Case {
    std::function<std::unique_ptr<TzkWMSService>()> make;
    QString path;
    const char *name;
  };
  // An empty name means that the service leaves naming to whoever adds it.
  const Case cases[] = {
      {[] { return std::make_unique<TzkWMSVMI>(); },
       "/arcgis/services/Vatmarksinventering/MapServer/WMSServer?&SRS=EPSG:3006&FORMAT=image/png&TRANSPARENT=TRUE&STYLES=", ""},
      {[] { return std::make_unique<TzkWMSLSTVindbrukskollen>(); },
       "/arcgis/services/WMS/LST_wms_vindbrukskollen/MapServer/WMSserver?&SERVICE=WMS&FORMAT=image/png&TRANSPARENT=TRUE&STYLES="
       "&SRS=EPSG:3857",
       ""},
      {[] { return std::make_unique<TzkWMSVidezizozaTopoLM>(); },
       "/tokenproxy/topolm?REQUEST=GetCapabilities&SERVICE=WMS&SRS=EPSG:3006&VERSION=1.3.0&Layers=terrangskuggning,mark,"
       "hydrografi_ytor,kruvor,hydrografi,kommunikation,jarnvag,fjallinformation,kraftledningar,anlaggningar,bebyggelse,"
       "bestammelser,administrativ_indelning,adresser,text",
       "TzkWMSVidezizozaTopoLM"},
      {[] { return std::make_unique<TzkWMSVidezizozaOrtoLM>(); },
       "/tokenproxy/ortolm?REQUEST=GetCapabilities&SERVICE=WMS&SRS=EPSG:3006&VERSION=1.3.0&LAYERS=Ortofoto_IR",
       "TzkWMSVidezizozaOrtoLM"},
      {[] { return std::make_unique<TzkWMSVidezizozaFastLM>(); },
       "/tokenproxy/fastlm?REQUEST=GetCapabilities&SERVICE=WMS&SRS=EPSG:3006&VERSION=1.3.0&Layers=granser,text",
       "TzkWMSVidezizozaFastLM"},
      {[] { return std::make_unique<TzkWMSLMHistOrto60>(); },
       QStringLiteral("/historiska-ortofoton/wms/v1/token/abc123/?request=getcapabilities&service=wms&version=1.1.1&SRS=EPSG:%1")
           .arg(user),
       "TzkWMSLMHistOrto60"},
  };
  for (const Case &c : cases) {
    std::unique_ptr<TzkWMSService> layer = c.make();
    // No viewer holds the layer yet, so Open only puts the path together and the layer stays
    // unopened.
    layer->Open();
    EXPECT_FALSE(layer->IsOpened());
    EXPECT_EQ(layer->Path(), http_.BaseUrl() + c.path);
    EXPECT_EQ(layer->Name(), QString::fromLatin1(c.name));
  }
  // Checked after the loop, so it covers the six services together.
  EXPECT_EQ(http_.Requests().size(), 0);
}

// The topographic web map asks the survey's server of the setting, the one the 1960 photos use.
TEST_F(ServicesTest, TheTopographicWebMapAsksTheServerOfItsSetting) {
  LegendMap map;
  // The setting ends in a slash on purpose: the path expected below starts with a single one, so
  // the two must be joined without doubling it.
  ScopedAppSetting lm(*map.Defs, QStringLiteral("HostLMApi"), http_.BaseUrl() + QStringLiteral("/"));
  map.Defs->SetLMApiToken(QStringLiteral("abc123"));
  EXPECT_THROW(map.Defs->LMTopoWebLayer(), Exception); // the fixture has no capabilities for it
  // An ASSERT, because front() on an empty list is undefined.
  ASSERT_FALSE(http_.Requests().isEmpty());
  EXPECT_EQ(http_.Requests().front().Url.path(), QStringLiteral("/open/topowebb-ccby/v1/wmts/token/abc123/"));
  map.Defs->SetLMApiToken(QString());
}

TEST_F(ServicesTest, TheOrthophotosOf1960AskWithTheDefaultTokenRefuseABadOneAndNeverShowIt) {
  LegendMap map;
  ScopedAppSetting lm(*map.Defs, QStringLiteral("HostLMApi"), http_.BaseUrl());
  {
    // Without a token of the user's own the published default is asked with.
    map.Defs->SetLMApiToken(QString());
    TzkWMSLMHistOrto60 layer;
    layer.Open();
    // The slashes on both sides make sure that the token fills a whole path segment and is not
    // just part of one.
    EXPECT_TRUE(layer.Path().contains(QStringLiteral("/") + TzkDefs::LMApiTokenDefault() + QStringLiteral("/")))
        << layer.Path().toStdString();
  }
  {
    // A token that would change the request is refused too.
    map.Defs->SetLMApiToken(QStringLiteral("ab/../x?y"));
    TzkWMSLMHistOrto60 layer;
    // The refusal comes from Open itself, before a viewer or the server is involved.
    EXPECT_THROW(layer.Open(), Exception);
  }
  // A token the server does not know: the error comes without it.
  map.Defs->SetLMApiToken(QStringLiteral("feedbeef42"));
  auto layer = std::make_unique<TzkWMSLMHistOrto60>();
  layer->Open();
  // Written out instead of EXPECT_THROW because the message has to be read. The server has a route
  // for abc123 only, so adding the layer to the viewer, which sends the request, must fail.
  try {
    map.Viewer->Add(std::move(layer));
    FAIL() << "a missing service opened";
  } catch (const Exception &e) {
    EXPECT_FALSE(e.Message().contains(QStringLiteral("feedbeef42"))) << e.Message().toStdString();
  }
}

TEST_F(ServicesTest, OpenedServicesSwitchTheirSubLayersKeepTheirSystemAndDrawWhiteTransparent) {
  LegendMap map;
  ScopedAppSetting lst(*map.Defs, QStringLiteral("HostLSTGeodata"), http_.BaseUrl());
  ScopedAppSetting sks(*map.Defs, QStringLiteral("HostSKSGeodataPortal"), http_.BaseUrl());
  map.Viewer->SetCSByEPSG(3006);

  auto wind = std::make_unique<TzkWMSLSTVindbrukskollen>();
  wind->Open();
  // The viewer takes ownership and opens the layer while adding it; the returned pointer is the
  // way to reach it afterwards.
  TzkWMSLSTVindbrukskollen *w = map.Viewer->Add(std::move(wind));
  ASSERT_TRUE(w->IsOpened());
  ASSERT_EQ(w->SubLayers().size(), 12u);  // the root and its eleven
  // With the root at index 0, indices 7, 8 and 9 are the sub-layers l6, l7 and l8; the rest, the
  // root included, must be off.
  for (size_t i = 0; i < w->SubLayers().size(); ++i)
    EXPECT_EQ(w->SubLayers()[i]->Active(), i == 7 || i == 8 || i == 9) << i;

  auto history = std::make_unique<TzkWMSSKSSkogOchHistoria>();
  history->SetName(QStringLiteral("historia"));  // the table of contents names its themes
  history->Open();
  TzkWMSSKSSkogOchHistoria *h = map.Viewer->Add(std::move(history));
  ASSERT_TRUE(h->IsOpened());
  ASSERT_TRUE(h->CS());
  EXPECT_EQ(h->CS()->EPSG(), 3006);
  // Opening again asks nothing more.
  const int asked = int(http_.Requests().size());
  h->Open();
  EXPECT_EQ(int(http_.Requests().size()), asked);

  // White of the map is transparent, the rest is drawn.
  const TGIS_Extent ext = h->Extent();
  QImage out;
  // The picture arrives after the first Render, so drawing is repeated until the red half is
  // there. Waiting for the white half would prove nothing: a transparent pixel looks the same
  // before the map has come. Column 48 lies in the red half of the 64 wide picture and column 16
  // in the white one.
  ASSERT_TRUE(WaitUntil([&] {
    out = h->Render(ext, h->CS().get(), QSize(64, 64));
    return qAlpha(out.pixel(48, 32)) == 255;
  }));
  EXPECT_EQ(qRed(out.pixel(48, 32)), 255);
  EXPECT_EQ(qAlpha(out.pixel(16, 32)), 0);
}

TEST_F(ServicesTest, EveryFixedServiceOpensInTheViewerAndDrawsFromItsServer) {
  LegendMap map;
  // Held by pointer, since a ScopedAppSetting can be neither copied nor moved into a vector.
  std::vector<std::unique_ptr<ScopedAppSetting>> hosts;
  for (const char *h : {"HostLSTGeoServices", "HostNVGeodata", "HostMiljoDataPortalen", "HostLSTGeodata", "HostSKSGeodataPortal",
                        "HostRAAMapServer", "HostVidezizozaGIS", "HostKartverketWMS", "HostReindriftNorge", "HostLMApi"})
    hosts.push_back(std::make_unique<ScopedAppSetting>(*map.Defs, QString::fromLatin1(h), http_.BaseUrl()));
  map.Defs->SetLMApiToken(QStringLiteral("abc123"));
  map.Viewer->SetCSByEPSG(3006);
  std::vector<std::function<std::unique_ptr<TzkWMSService>()>> makers;
// Stores a factory and not a layer, so each service is made in the loop, after the host settings
// are written.
#define MAKER(T) makers.push_back([] { return std::make_unique<T>(); });
  MAKER(TzkWMSLSTRiksInt) MAKER(TzkWMSVMI) MAKER(TzkWMSMiljoDataPortalen) MAKER(TzkWMSNatura2000) MAKER(TzkWMSLSTKvalFakt)
  MAKER(TzkWMSLSTMiljoKvalitetsNormer) MAKER(TzkWMSLSTMiljoProblem) MAKER(TzkWMSLSTRiskBedomningar)
  MAKER(TzkWMSLSTStatusKlassningar) MAKER(TzkWMSLSTMiljoData) MAKER(TzkWMSLSTVindbrukskollen) MAKER(TzkWMSSKSBiotopSkydd)
  MAKER(TzkWMSSKSNVAvtal) MAKER(TzkWMSSKSSumpskogar) MAKER(TzkWMSSKSNyckelbiotoper) MAKER(TzkWMSSKSNyckelbiotoperSkogsbruk)
  MAKER(TzkWMSSKSAvvAnmal) MAKER(TzkWMSSKSAvvUtford) MAKER(TzkWMSSKSSkogOchHistoria) MAKER(TzkWMSSKSNaturvarden)
  MAKER(TzkWMSFornsok) MAKER(TzkWMSVidezizozaRenskotselomradet) MAKER(TzkWMSVidezizozaOrtoLM) MAKER(TzkWMSVidezizozaFastLM)
  MAKER(TzkWMSVidezizozaTopoLM) MAKER(TzkWMSLMHistOrto60) MAKER(TzkWMSNorgeTopo) MAKER(TzkWMSNorgeReinDrift)
#undef MAKER
  ASSERT_EQ(makers.size(), 28u);
  QStringList captions;
  int n = 0;
  for (const auto &make : makers) {
    std::unique_ptr<TzkWMSService> layer = make();
    layer->Open();
    const QString path = QUrl(layer->Path()).path();
    // The path is known only after Open, so the route is made here, before the viewer sends the
    // request. A path that has already been asked for keeps its answer. The two services
    // recognised by name get the 1.1.1 text, the others the 1.3.0 one.
    if (http_.RequestCount(path) == 0)
      http_.Route(path, HttpFixture::Response{200, "text/xml", path.contains(QLatin1String("historiska")) || path.contains(QLatin1String("Skoghistoria"))
                                                                   ? capabilities111(http_.BaseUrl())
                                                                   : capabilities130(http_.BaseUrl())});
    // The number grows only for services without a name, which keeps the names given here
    // distinct.
    if (layer->Name().isEmpty()) layer->SetName(QStringLiteral("tjänst%1").arg(++n));
    // Read before the layer is moved into the viewer; the messages below still need it.
    const QString caption = layer->Caption();
    captions << caption;
    TzkWMSService *held = nullptr;
    ASSERT_NO_THROW(held = map.Viewer->Add(std::move(layer))) << caption.toStdString();
    ASSERT_TRUE(held->IsOpened()) << caption.toStdString();
    // The counter covers the whole test, so this layer's request shows only as an increase over
    // the value from before its first Render.
    const int maps = http_.RequestCount(QStringLiteral("/map"));
    const TGIS_Extent ext = map.Viewer->LayerProjectedExtent(*held);
    EXPECT_TRUE(WaitUntil([&] {
      // The picture is ignored: the point is that drawing sends a map request to the address from
      // the capabilities.
      held->Render(ext, map.Viewer->CS().get(), QSize(32, 32));
      return http_.RequestCount(QStringLiteral("/map")) > maps;
    })) << caption.toStdString();
  }
  // Compared letter for letter, so a change to either service's caption has to be made here too.
  for (const char *caption : {"VMI - våtmarksinvntering", "SKS: Avverkningsanmnälan"})
    EXPECT_TRUE(captions.contains(QString::fromUtf8(caption))) << caption;
}

TEST(GoogleMapsLayer, WritingTheTypeReplacesTheWholeDefinitionAndTheCaption) {
  // Installed before the map, whose definitions object it serves, as MapHooks asks.
  MapHooks hooks;
  LegendMap map;
  ScopedAppSetting host(*map.Defs, QStringLiteral("HostGoogleMapsTiles"), QStringLiteral("https://tiles.example"));
  TzkLayerGoogleMaps layer(gmltSatellite);
  EXPECT_EQ(layer.Caption(), QStringLiteral("Google Maps: satellit"));
  // The path is no plain address but a whole layer definition with CRLF line ends. The satellite
  // type shows as lyrs=y, the map type further down as lyrs=m.
  EXPECT_TRUE(layer.Path().contains(QStringLiteral("Url1=https://tiles.example/vt?lyrs=y&x={col}&y={row}&z={level}\r\n")));
  layer.SetLayerType(gmltMap);
  EXPECT_EQ(layer.Caption(), QStringLiteral("Google Maps: karta"));
  const QStringList lines = layer.Path().split(QStringLiteral("\r\n"));
  // An exact count: if SetLayerType appended its text instead of replacing it, the lines of the
  // satellite definition would still be here.
  ASSERT_EQ(lines.size(), 10);
  EXPECT_EQ(lines[0], QStringLiteral("[TatukGIS Layer]"));
  EXPECT_EQ(lines[2], QStringLiteral("Name=google_map"));
  EXPECT_EQ(lines[3], QStringLiteral("Url1=https://tiles.example/vt?lyrs=m&x={col}&y={row}&z={level}"));
  EXPECT_EQ(lines.mid(4, 4).join(','), QStringLiteral("EPSG=3857,Format=png,EndLevel=20,Space=WORLDMERCATOR"));
  EXPECT_TRUE(lines[8].startsWith(QStringLiteral("Info=Data is subject to term of use detailed at ")));
  EXPECT_EQ(lines[9], QStringLiteral(".ttkwp"));
}

// ---------------------------------------------------------------------------------------------
// Backgrounds

TEST_F(BackgroundsTest, AnEmptyMapTakesTheBackgroundsSystemAndExtentAndTwoSwitchesLeaveOne) {
  // Starts in another system than the background's, so that the change to 3857 below can be seen.
  map_.Viewer->SetCSByEPSG(3006);
  bg().AddTheme(lbtGoogleMap);
  ASSERT_EQ(map_.Viewer->Count(), 1);
  EXPECT_EQ(viewerEPSG(), 3857);
  EXPECT_TRUE(buttons_[lbtGoogleMap]->isChecked());
  EXPECT_TRUE(bg().AmIBackgroundLayer(map_.Viewer->Items(0)));
  ASSERT_NE(bg().LayerLastVisible(), nullptr);
  EXPECT_EQ(bg().LayerLastVisible()->LayerType(), lbtGoogleMap);

  TGIS_Layer *theme = addTheme();
  // The handler's true means a successful login, which the Videzizoza backgrounds ask for before
  // they are shown.
  ScopedArcGISLogin login([](TzkArcGISDefs &) { return true; });
  bg().AddTheme(lbtVidezizozaTopoWeb);
  // The Google layer must be gone from the viewer as well as from the list.
  EXPECT_EQ(backgroundsInViewer(), 1);
  EXPECT_EQ(bg().Count(), 1);
  // Below the theme.
  EXPECT_TRUE(bg().AmIBackgroundLayer(map_.Viewer->Items(0)));
  // Index 0 is the bottom of the map, so the new background was put under a theme that was there
  // before it.
  EXPECT_EQ(map_.Viewer->Items(1), theme);
  // The switch takes the viewer from Google's 3857 to the new background's 3006, even with a theme
  // in the map.
  EXPECT_EQ(viewerEPSG(), 3006);
  EXPECT_TRUE(buttons_[lbtVidezizozaTopoWeb]->isChecked());
}

// Opening a project empties the map as closing all themes does: the switch says none, and showing
// the map again after a window brings no background back.
TEST_F(BackgroundsTest, OpeningAProjectForgetsTheBackground) {
  bg().AddTheme(lbtGoogleMap);
  ASSERT_TRUE(buttons_[lbtGoogleMap]->isChecked());
  mirvalo::test::TempDir tmp;
  const QString file = tmp.file(QStringLiteral("karta.mvp"));
  TzkProject &project = *map_.Legend->Project();
  // Saved while the background is showing, then opened again: it must neither survive the emptying
  // of the map nor come back from the file.
  project.SaveAs(map_.Legend->Tree(), file);
  project.Open(map_.Legend->Tree(), map_.Viewer, file);
  EXPECT_EQ(backgroundsInViewer(), 0);
  EXPECT_EQ(bg().Count(), 0);
  EXPECT_EQ(bg().LayerLastVisible(), nullptr);
  EXPECT_TRUE(buttons_[lbtNone]->isChecked());
  EXPECT_FALSE(buttons_[lbtGoogleMap]->isChecked());
  bg().Hide();
  bg().Show();
  EXPECT_EQ(map_.Viewer->Count(), 0);
}

TEST_F(BackgroundsTest, NoneGoesBackToTheUsersSystemAndHideShowBringsTheBackgroundBack) {
  bg().AddTheme(lbtGoogleSatellite);
  addTheme();
  ASSERT_EQ(viewerEPSG(), 3857);
  TGIS_Layer *first = bg().Items(0)->Layer();
  ASSERT_NE(first, nullptr);
  bg().Hide();
  // Hide keeps the layer object and only switches it off, which is why this pointer can still be
  // read.
  EXPECT_FALSE(first->Active());
  EXPECT_TRUE(first->HideFromLegend());
  bg().Show();
  ASSERT_EQ(bg().Count(), 1);
  EXPECT_EQ(bg().Items(0)->LayerType(), lbtGoogleSatellite);
  // Fetched anew after Show instead of reusing first, because Show may put another layer object in
  // its place.
  ASSERT_NE(bg().Items(0)->Layer(), nullptr);
  EXPECT_TRUE(bg().Items(0)->Layer()->Active());
  EXPECT_EQ(backgroundsInViewer(), 1);

  bg().AddTheme(lbtNone);
  EXPECT_EQ(bg().Count(), 0);
  // The one layer left is the theme; only the background was removed.
  EXPECT_EQ(map_.Viewer->Count(), 1);
  EXPECT_EQ(viewerEPSG(), map_.Defs->RefSysEPSG());
  EXPECT_TRUE(buttons_[lbtNone]->isChecked());
  // Nothing visible: Show chooses none.
  bg().Hide();
  bg().Show();
  EXPECT_EQ(bg().Count(), 0);
}

TEST_F(BackgroundsTest, ASwitchReEnteredFromTheLoginWindowIsIgnoredAndAFailedLoginMeansNone) {
  int inner = 0;
  {
    // The handler runs while the outer AddTheme is still waiting for the login, so its own
    // AddTheme call arrives in the middle of a switch.
    ScopedArcGISLogin login([&](TzkArcGISDefs &) {
      ++inner;
      bg().AddTheme(lbtGoogleMap);  // the login window's event loop delivering another click
      return true;
    });
    bg().AddTheme(lbtVidezizozaOrtoFarg);
    // One login for the whole switch, and the outer choice wins: the Google map asked for in
    // between leaves nothing behind.
    EXPECT_EQ(inner, 1);
    ASSERT_EQ(bg().Count(), 1);
    EXPECT_EQ(bg().Items(0)->LayerType(), lbtVidezizozaOrtoFarg);
    EXPECT_EQ(map_.Viewer->Count(), 1);
  }
  // A failed login, or none in this version, ends on "none" and says why.
  const struct {
    std::function<bool(TzkArcGISDefs &)> Login;
    const char *Why;
  } cases[] = {{[](TzkArcGISDefs &) { return false; }, "inloggningen gjordes inte"}, {{}, "finns inte i den här versionen"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Why);
    // Logs the client out again for each case; with the login still active the handler would not
    // be needed.
    ScopedArcGISLogin refused(c.Login);
    {
      // Its own scope, so that this script has ended before the one for the overlay begins.
      ScopedScriptedQuestions questions;
      questions->ExpectMessage(mrOk, QStringLiteral("Bakgrunden \"b1\" kan inte visas"));
      bg().AddTheme(lbtVidezizozaTopoWeb);
      ASSERT_EQ(questions->Asked().size(), 1u);
      EXPECT_TRUE(questions->Asked()[0].Text.contains(QString::fromUtf8(c.Why))) << questions->Asked()[0].Text.toStdString();
    }
    // A failed switch does not fall back to the earlier background: the first case starts with
    // lbtVidezizozaOrtoFarg showing and still ends with none.
    EXPECT_EQ(bg().Count(), 0);
    EXPECT_TRUE(buttons_[lbtNone]->isChecked());
    // The overlay asks for the login too and stays away without it.
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("Fastighet (Videzizoza) kan inte visas"));
    map_.Legend->AddThemeWMSVidezizozaFastLM();
    EXPECT_EQ(map_.Legend->LayerWMSVidezizozaFastLM(), nullptr);
  }
}

TEST_F(BackgroundsTest, ThePropertyOverlayComesAndGoesBetweenTheLinesAndThePoints) {
  ScopedArcGISLogin login([](TzkArcGISDefs &) { return true; });
  addTheme();
  map_.Legend->AddThemeWMSVidezizozaFastLM();
  TGIS_Layer *overlay = map_.Legend->LayerWMSVidezizozaFastLM();
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(overlay->Active());
  EXPECT_FALSE(overlay->HideFromLegend());
  EXPECT_GE(map_.Viewer->IndexOf(overlay), 0);
  // The overlay is an ordinary theme to the backgrounds, so choosing another background does not
  // count it as the old one.
  EXPECT_FALSE(bg().AmIBackgroundLayer(overlay));
  // The same call works as a switch: with the overlay present it takes it away and leaves only the
  // theme.
  map_.Legend->AddThemeWMSVidezizozaFastLM();
  EXPECT_EQ(map_.Legend->LayerWMSVidezizozaFastLM(), nullptr);
  EXPECT_EQ(map_.Viewer->Count(), 1);
}

TEST_F(BackgroundsTest, PrepareViewStacksTheShownButtons26Apart) {
  // Turns four of the services on or off together; Google Maps stays off in both rounds, so its
  // button must be hidden.
  const auto useAll = [this](bool on) {
    map_.Defs->SetUseVidezizozaWMS(on);
    map_.Defs->SetUseOSM(on);
    map_.Defs->SetUseLMTopoWeb(on);
    map_.Defs->SetUseLMHistorto60(on);
    map_.Defs->SetUseGoogleMaps(false);
  };
  useAll(true);
  // A height that PrepareView would not arrive at itself, so it is plain whether the group was
  // resized.
  group_.setFixedHeight(77);
  EXPECT_TRUE(bg().PrepareView(*map_.Defs));
  // The group is never shown, so isVisible() would be false for each button; isHidden() tells the
  // button's own state.
  EXPECT_TRUE(buttons_[lbtGoogleMap]->isHidden());
  // Six buttons give the tops 15, 41, 67, 93, 119 and 145. The loop leaves top at 171, so the
  // group must end up 175 high.
  int top = 15;
  for (TzkLayerBackgroundType t : {lbtNone, lbtVidezizozaTopoWeb, lbtVidezizozaOrtoFarg, lbtLMTopoWeb, lbtOpenStreetMap, lbtLMHistOrto60}) {
    EXPECT_EQ(buttons_[t]->geometry().top(), top) << t;
    EXPECT_EQ(buttons_[t]->geometry().left(), 10);
    EXPECT_EQ(buttons_[t]->height(), 24);
    top += 26;
  }
  EXPECT_EQ(group_.height(), top + 4);

  useAll(false);
  group_.setFixedHeight(77);
  // With no service in use there is nothing to choose: the answer is false and the height stays as
  // set.
  EXPECT_FALSE(bg().PrepareView(*map_.Defs));
  EXPECT_EQ(group_.height(), 77);
  EXPECT_FALSE(buttons_[lbtNone]->isHidden());
}

TEST_F(BackgroundsTest, OpenStreetMapComesFromItsMirrorsAndAThemeInAnotherSystemFollowsTheViewer) {
  {
    // No mirror set: told, and the map stays without a background.
    mirvalo::test::ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, QStringLiteral("HostOSMTiles"));
    bg().AddTheme(lbtOpenStreetMap);
    EXPECT_EQ(bg().Count(), 0);
    EXPECT_TRUE(buttons_[lbtNone]->isChecked());
  }
  // Only the second mirror setting is filled in, and that one alone must be enough.
  ScopedAppSetting mirror(*map_.Defs, QStringLiteral("HostOSMTiles2"), http_.BaseUrl());
  bg().AddTheme(lbtOpenStreetMap);
  ASSERT_EQ(bg().Count(), 1);
  auto *osm = dynamic_cast<TGIS_LayerWebTiles *>(bg().Items(0)->Layer());
  ASSERT_NE(osm, nullptr);
  // The arguments are zoom, column and row. Zoom 3 has 8 rows, so row 1 from the top is row 6 from
  // the bottom: 8 - 1 - 1 = 6.
  EXPECT_EQ(osm->TileUrl(3, 2, 1).toString(), http_.BaseUrl() + QStringLiteral("/osm/3/2/6.png"));  // rows from the bottom
  EXPECT_EQ(viewerEPSG(), 3857);

  // A service opened in SWEREF 99 TM is drawn into the background's system.
  auto *theme = static_cast<TzkLayerWMS *>(addTheme());
  ASSERT_TRUE(theme->CS());
  ASSERT_EQ(theme->CS()->EPSG(), 3006);
  map_.Viewer->SetVisibleExtent(map_.Viewer->LayerProjectedExtent(*theme));
  // Repeated because the map arrives later. Any opaque red pixel in the middle row will do:
  // drawing from 3006 into 3857 shifts and bends the picture, so the border between its halves has
  // no fixed column.
  ASSERT_TRUE(WaitUntil([&] {
    const QImage out = theme->Render(map_.Viewer->VisibleExtent(), map_.Viewer->CS().get(), QSize(64, 64));
    for (int x = 0; x < 64; ++x)
      if (qAlpha(out.pixel(x, 32)) == 255 && qRed(out.pixel(x, 32)) == 255) return true;
    return false;
  }));
}
