/*
 * Runs the web tile, WMS and WMTS layers against an HTTP server inside the test, which counts
 * requests and can hold its answers back. The usual path is to route answers, describe the layer
 * by a definition or address, open it, and render twice. The first Render sends the requests and
 * returns without the pictures, waitForData() lets them come in, and the second Render draws what
 * has arrived. Pixels then show what was drawn, and the server's request list shows what was asked
 * for. Other tests check addresses and error messages without drawing, or export an image through
 * a viewer that does the waiting itself.
 */
#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/formats/GisLayerWebTiles.h"
#include "kit/formats/GisLayerWMS.h"
#include "kit/formats/GisLayerWMTS.h"
#include "kit/GisViewerBmp.h"
#include "platform/HttpClient.h"

#include "HttpFixture.h"
#include "KitWebFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

using mirvalo::test::HttpFixture;
using mirvalo::test::ScopedHttpCredentials;
using mirvalo::test::TempDir;
using mirvalo::test::WaitUntil;
using mirvalo::test::kHungTestMs;

namespace {

// The assertion returns from this helper and not from the calling test, so a timeout is recorded
// as a failure while the caller runs on.
template <class L> void waitForData(L &layer) {
  ASSERT_TRUE(WaitUntil([&] { return layer.PendingRequests() == 0; }));
}

// Whether a 20 ms timer keeps firing (the event loop is not blocked) ten times.
bool eventLoopRuns() {
  // Declared before the timer, so the timer is destroyed first and cannot fire into a counter that
  // is gone.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(20);
  // Ten ticks take about 200 ms, and they come only if WaitUntil lets events through.
  return WaitUntil([&] { return ticks >= 10; });
}

// Turns a premultiplied pixel back into its plain colour. qRgb() sets alpha to 255, so comparing
// with it also demands that the pixel is opaque.
QRgb px(const QImage &img, int x, int y) { return qUnpremultiply(img.pixel(x, y)); }

} // namespace

TEST(GisLayerWebTiles, DrawsTilesThatArriveAndCachesThemOnDisk) {
  HttpFixture server;
  serveTiles(server);
  TempDir cache;
  // The caption comes from the definition, not from the name "bg" given to the factory below.
  const QString def = definition({"[Layer]", "Storage=WEBTILES", "Type=CUSTOM", "Name=topo", "Caption=Topo",
                                  "Url1=" + server.BaseUrl() + "/tiles/{level}/{col}/{row}.{ext}", "Format=png",
                                  "EPSG=3857", "EndLevel=20", "Copyright=(c) test"});
  auto made = GisCreateWebLayer("bg", def);
  ASSERT_TRUE(made);
  // Only a typed view of the layer; the pointer in made keeps the ownership.
  auto *layer = dynamic_cast<TGIS_LayerWebTiles *>(made.get());
  ASSERT_TRUE(layer);
  layer->SetCacheFolder(cache.path());
  int arrivals = 0;
  layer->OnDataArrived = [&] { ++arrivals; };
  layer->Open();
  EXPECT_EQ(layer->Caption(), "Topo");
  EXPECT_EQ(layer->FileCopyrights(), "(c) test");
  ASSERT_TRUE(layer->CS());
  EXPECT_EQ(layer->CS()->EPSG(), 3857);

  // 512 pixels over two tiles of level 4: drawing does not wait for the server, so nothing yet;
  // then the tiles.
  server.Hold();
  // With the answers held, a Render that waited for them could not return, so an answer count of
  // zero after it proves that it did not wait.
  QImage img = layer->Render(levelFourView(), nullptr, QSize(512, 512));
  EXPECT_EQ(server.AnswerCount(), 0) << "drawing waited for the server";
  EXPECT_EQ(qAlpha(img.pixel(100, 100)), 0);
  server.Release();
  waitForData(*layer);
  EXPECT_GE(arrivals, 1);
  // Two tiles share 512 pixels, 256 each, so pixel (100, 100) lies in column 8, row 4 and pixel
  // (400, 400) in column 9, row 5.
  img = layer->Render(levelFourView(), nullptr, QSize(512, 512));
  EXPECT_EQ(px(img, 100, 100), qRgb(255, 0, 0));
  EXPECT_EQ(px(img, 400, 400), qRgb(0, 0, 255));
  // One request each after two renders: the second one used the tiles already received.
  EXPECT_EQ(server.RequestCount("/tiles/4/8/4.png"), 1);
  EXPECT_EQ(server.RequestCount("/tiles/4/9/5.png"), 1);

  // A second layer finds the tiles on disk.
  TGIS_LayerWebTiles again;
  again.SetPath(def);
  again.SetCacheFolder(cache.path());
  again.Open();
  // No wait before the pixel is checked: tiles on disk must be drawn by the first Render.
  img = again.Render(levelFourView(), nullptr, QSize(512, 512));
  EXPECT_EQ(px(img, 400, 100), qRgb(0, 0, 255));
  // Still the two by two tiles the first layer asked for; the second layer has added none.
  EXPECT_EQ(server.Requests().size(), 4);

  // Warped into SWEREF 99 TM: still tiles, no holes in the middle.
  auto sweref = TGIS_CSFactory::ByEPSG(3006);
  const TGIS_Extent view = layer->CS()->ExtentToCS(*sweref, levelFourView());
  // A negative amount narrows the extent, here by a quarter of the width on each side. The outer
  // parts are left out because warped tiles need not fill a rectangle up to its corners.
  const TGIS_Extent inner = GisWidenExtent(view, -view.Width() / 4);
  again.Render(inner, sweref.get(), QSize(200, 200));
  waitForData(again);
  img = again.Render(inner, sweref.get(), QSize(200, 200));
  EXPECT_EQ(qAlpha(img.pixel(100, 100)), 255);
  EXPECT_EQ(qAlpha(img.pixel(190, 100)), 255);
}

TEST(GisLayerWebTiles, DefinitionsAndAddresses) {
  TGIS_LayerWebTiles tms;
  tms.SetPath(definition({"Storage=WEBTILES", "Type=TMS", "Url1=https://a.example/{level}/{col}/{row}.png",
                          "Url2=https://b.example/{level}/{col}/{row}.png"}));
  tms.Open();
  // Level 3 has 8 rows, so row 2 from the top is row 8 - 1 - 2 = 5 from the bottom. The column
  // moves from 1 to 2 between these two calls and the address changes from Url2 to Url1, which
  // spreads neighbouring tiles over both servers.
  EXPECT_EQ(tms.TileUrl(3, 1, 2).toString(), "https://b.example/3/1/5.png");   // rows from the bottom
  EXPECT_EQ(tms.TileUrl(3, 2, 2).toString(), "https://a.example/3/2/5.png");

  TempDir dir;
  // The same kind of definition read from a file instead of from the path itself. The last six
  // characters of what definition() returns are cut off before it is written.
  const QString file = dir.write("export.ttkwp",
                                 definition({"[Layer]", "Storage=WEBTILES", "Type=CUSTOM", "Name=tmp1",
                                             "Url1=https://h/arcgis/rest/services/x/MapServer/export?bbox={XMIN}%2C{YMIN}%2C{XMAX}%2C{YMAX}&bboxSR={epsg}&size={WIDTH}%2C{HEIGHT}&imageSR={epsg}&format={ext}&f=image",
                                             "Format=png", "EPSG=3006", "TilesColumns=0", "TilesRows=0"})
                                     .chopped(6)
                                     .toUtf8());
  TGIS_LayerWebTiles exp;
  exp.SetPath(file);
  exp.Open();
  EXPECT_EQ(exp.Name(), "tmp1");
  // The extent is given as XMin, YMin, XMax, YMax and written with six decimals. The "%2C" of the
  // template must come through as it stands, neither decoded to a comma nor encoded once more, and
  // {ext} takes its value from Format.
  EXPECT_EQ(exp.ExportUrl({1, 2, 3, 4}, QSize(10, 20)).toString(),
            "https://h/arcgis/rest/services/x/MapServer/export?bbox=1.000000%2C2.000000%2C3.000000%2C4.000000&bboxSR=3006&size=10%2C20&imageSR=3006&format=png&f=image");

  struct Bad { QString def; const char *says; };
  // Each definition breaks one rule, and the message must hold the word that points to it. EPSG
  // 3006 is refused here because the address asks for numbered tiles; the export definition above
  // has the same EPSG with zero columns and rows and opens.
  for (const Bad &b : {Bad{definition({"Storage=WEBTILES"}), "no address"},
                       Bad{definition({"Storage=WEBTILES", "Url1=file:///etc/{level}"}), "http"},
                       Bad{definition({"Storage=WEBTILES", "EPSG=3006", "Url1=https://x/{level}/{col}/{row}"}), "3857"},
                       Bad{definition({"Storage=PersonalGdb", "Url1=https://x/"}), "Storage"},
                       Bad{dir.file("missing.ttkwp"), "Cannot read"}}) {
    TGIS_LayerWebTiles l;
    l.SetPath(b.def);
    try {
      l.Open();
      // Reached only when Open() did not throw.
      ADD_FAILURE() << b.def.toStdString();
    } catch (const EGIS_Exception &e) {
      EXPECT_TRUE(e.Message().contains(b.says)) << e.Message().toStdString();
    }
  }
  // A path that is no web definition gives a null layer and no exception, so a caller can go on to
  // try other kinds.
  EXPECT_FALSE(GisCreateWebLayer("x", "plain.tif"));
}

TEST(GisLayerWebTiles, MapExportOnePicturePerView) {
  HttpFixture server;
  server.Route("/export", HttpFixture::Response{200, "image/png", png({300, 200}, Qt::green)});
  TGIS_LayerWebTiles layer;
  layer.SetPath(definition({"Storage=WEBTILES", "Url1=" + server.BaseUrl() +
                                                    "/export?bbox={XMIN}%2C{YMIN}%2C{XMAX}%2C{YMAX}&bboxSR={epsg}&size={WIDTH}%2C{HEIGHT}&f=image",
                            "EPSG=3006", "TilesColumns=0", "TilesRows=0"}));
  layer.Open();
  auto sweref = TGIS_CSFactory::ByEPSG(3006);
  // 3000 by 2000 metres on 300 by 200 pixels is 10 metres a pixel both ways, so the box can be
  // asked for exactly as it is.
  const TGIS_Extent view{700000, 7300000, 703000, 7302000};
  layer.Render(view, sweref.get(), QSize(300, 200));
  waitForData(layer);
  const QImage img = layer.Render(view, sweref.get(), QSize(300, 200));
  EXPECT_EQ(px(img, 150, 100), qRgb(0, 255, 0));
  // The second Render of the same view and size must reuse the picture, so one request is all
  // there is.
  ASSERT_EQ(server.Requests().size(), 1);
  const QUrlQuery q(server.Requests().value(0).Url);
  // Full decoding turns the "%2C" of the address into commas before the comparison.
  EXPECT_EQ(q.queryItemValue("bbox", QUrl::FullyDecoded), "700000.000000,7300000.000000,703000.000000,7302000.000000");
  EXPECT_EQ(q.queryItemValue("size", QUrl::FullyDecoded), "300,200");
}

TEST(GisLayerWebTiles, ErrorAnswersSlowServersAndCredentials) {
  // An error answer draws nothing and says why.
  struct Case { HttpFixture::Response answer; const char *says; };
  // The first answer carries a valid magenta picture, so the status alone must reject it. The
  // second has status 200 and says what went wrong in its XML. The third claims to be a PNG but
  // cannot be decoded.
  for (const Case &c : {Case{{500, "image/png", png({256, 256}, Qt::magenta)}, "HTTP 500"},
                        Case{{200, "application/vnd.ogc.se_xml", "<ServiceExceptionReport><ServiceException>Tile out of range</ServiceException></ServiceExceptionReport>"}, "Tile out of range"},
                        Case{{200, "image/png", "\x89PNG broken"}, "did not answer with an image"}}) {
    // A new server and cache for each case, so no tile or message is left over from the one
    // before.
    HttpFixture server;
    server.Route("/t/4/8/4.png", c.answer);
    TGIS_LayerWebTiles layer;
    TempDir cache;
    layer.SetCacheFolder(cache.path());
    layer.SetPath(definition({"Storage=WEBTILES", "Url1=" + server.BaseUrl() + "/t/{level}/{col}/{row}.png"}));
    layer.Open();
    // Halves the two by two tile view both ways and keeps the north-west quarter, which is tile
    // (8, 4), the one with a route.
    const TGIS_Extent oneTile = [] { TGIS_Extent e = levelFourView(); e.XMax = (e.XMin + e.XMax) / 2; e.YMin = (e.YMin + e.YMax) / 2; return e; }();
    layer.Render(oneTile, nullptr, QSize(256, 256));
    waitForData(layer);
    const QImage img = layer.Render(oneTile, nullptr, QSize(256, 256));
    EXPECT_EQ(qAlpha(img.pixel(128, 128)), 0);
    EXPECT_TRUE(layer.LastError().contains(c.says)) << layer.LastError().toStdString();
    EXPECT_TRUE(QDir(cache.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot)) << "error answers are not cached";
  }

  // A closed port: the reason is the program's own sentence, not the transport's English.
  {
    // Holds the address after the fixture in the block below is gone, when nothing listens on its
    // port any longer.
    QString closed;
    {
      HttpFixture gone;
      closed = gone.BaseUrl();
    }
    TGIS_LayerWebTiles layer;
    layer.SetPath(definition({"Storage=WEBTILES", "Url1=" + closed + "/t/{level}/{col}/{row}.png"}));
    layer.Open();
    const TGIS_Extent oneTile = [] { TGIS_Extent e = levelFourView(); e.XMax = (e.XMin + e.XMax) / 2; e.YMin = (e.YMin + e.YMax) / 2; return e; }();
    layer.Render(oneTile, nullptr, QSize(256, 256));
    waitForData(layer);
    const QString error = layer.LastError();
    EXPECT_TRUE(error.contains("takes no connections")) << error.toStdString();
    // These two phrases would show that the transport's own text had been passed on.
    EXPECT_FALSE(error.contains("Could not")) << error.toStdString();
    EXPECT_FALSE(error.contains("Couldn't")) << error.toStdString();
  }

  // A server that does not answer: drawing returns before it does and the event loop keeps running.
  {
    HttpFixture server;
    serveTiles(server);
    // The hold lasts to the end of the block, so no later step can succeed by getting an answer.
    server.Hold();
    {
      // The inner block destroys the layer while the server is still there and holding, so the
      // count after it tests the layer's destructor.
      TGIS_LayerWebTiles layer;
      TempDir cache;
      layer.SetCacheFolder(cache.path());
      layer.SetPath(definition({"Storage=WEBTILES", "Url1=" + server.BaseUrl() + "/tiles/{level}/{col}/{row}.png"}));
      layer.Open();
      layer.Render(levelFourView(), nullptr, QSize(512, 512));
      EXPECT_EQ(server.AnswerCount(), 0) << "drawing waited for the server";
      EXPECT_TRUE(eventLoopRuns());
      // The two by two tiles are all still on their way, even after the event loop has run for a
      // while.
      EXPECT_EQ(layer.PendingRequests(), 4);
    }
    EXPECT_EQ(server.AnswerCount(), 0) << "closing the layer with requests on the way waited for the server";
  }

  // Basic authentication from the hook; nothing of it in the definition or the cache.
  {
    HttpFixture server;
    server.Route("/secure/4/8/4.png", [](const HttpFixture::Request &r) {
      // Basic authentication sends "user:password" in base64. Any other header, or none, gets 401
      // and no picture, so a red pixel below proves that the credentials were sent.
      const bool ok = r.Headers.value("authorization") == "Basic " + QByteArray("herder:s3cret").toBase64();
      return ok ? HttpFixture::Response{200, "image/png", png({256, 256}, Qt::red)}
                : HttpFixture::Response{401, "text/plain", "who?"};
    });
    ScopedHttpCredentials credentials([](const QUrl &url, QString &user, QString &password) {
      // Returning false gives no credentials for the address, which keeps them to the one path
      // that needs them.
      if (!url.path().startsWith("/secure")) return false;
      user = "herder";
      password = "s3cret";
      return true;
    });
    TempDir cache;
    TGIS_LayerWebTiles layer;
    layer.SetCacheFolder(cache.path());
    layer.SetPath(definition({"Storage=WEBTILES", "Url1=" + server.BaseUrl() + "/secure/{level}/{col}/{row}.png"}));
    layer.Open();
    const TGIS_Extent e = levelFourView();
    // The north-west tile again, with the values in the order XMin, YMin, XMax, YMax.
    const TGIS_Extent oneTile{e.XMin, (e.YMin + e.YMax) / 2, (e.XMin + e.XMax) / 2, e.YMax};
    layer.Render(oneTile, nullptr, QSize(256, 256));
    waitForData(layer);
    EXPECT_EQ(px(layer.Render(oneTile, nullptr, QSize(256, 256)), 10, 10), qRgb(255, 0, 0));
    for (QDirIterator it(cache.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      const QString f = it.next();
      // The file name must not give away the password or the address it came from; the contents
      // are checked below.
      EXPECT_FALSE(f.contains("s3cret") || f.contains("secure"));
      QFile file(f);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_FALSE(file.readAll().contains("s3cret"));
    }
  }
}

TEST(GisLayerWebTiles, APageInsteadOfATileIsToldWithoutItsAddressOrKey) {
  // The key is in the address; the server's page (or report) repeats it.
  const QByteArray key = "s3cretT0ken42";
  struct Case {
    HttpFixture::Response answer;
    QStringList says;
  };
  HttpFixture server;
  // What the layer's template becomes for tile (8, 4) of level 4, so the server repeats exactly
  // the address it was asked for.
  const QByteArray address = server.BaseUrl().toUtf8() + "/k/4/8/4.png?apikey=" + key;
  // The page is described by status and type, never by its text. The service's own report is
  // quoted, but without key and address. In the last case the content type itself carries the key,
  // so it too must be replaced, by "an unknown kind".
  const Case cases[] = {
      {{200, "text/html; charset=utf-8",
        "<html><body>Login required for " + address + " (key " + key + ")</body></html>"},
       {"Bakgrund: ", "HTTP 200", "text/html"}},
      {{200, "application/vnd.ogc.se_xml",
        "<ServiceExceptionReport><ServiceException>Invalid key " + key + " in " + address +
            "</ServiceException></ServiceExceptionReport>"},
       {"Bakgrund: ", "reported an error: Invalid key"}},
      {{200, "text/plain+apikey=" + key, "apikey=" + key}, {"Bakgrund: ", "HTTP 200", "an unknown kind"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer.Body.toStdString());
    // The server is shared by the cases, and each round puts its own answer on the same path.
    server.Route("/k/4/8/4.png", c.answer);
    TempDir cache;
    TGIS_LayerWebTiles layer;
    layer.SetCacheFolder(cache.path());
    layer.SetPath(definition({"Storage=WEBTILES", "Url1=" + server.BaseUrl() + "/k/{level}/{col}/{row}.png?apikey=" + key}));
    TGIS_ViewerBmp source(QSize(256, 256));
    source.SetCSByEPSG(3857);
    // The layer stays on the test's stack and the viewer only refers to it; declared later, the
    // viewer is also destroyed first.
    source.AddBorrowed(layer);
    // The missing line starts with this caption, which names the layer to the user without showing
    // its address.
    layer.SetCaption("Bakgrund");
    const TGIS_Extent oneTile = [] { TGIS_Extent e = levelFourView(); e.XMax = (e.XMin + e.XMax) / 2; e.YMin = (e.YMin + e.YMax) / 2; return e; }();
    QStringList missing;
    GisRenderToImage(source, oneTile, QSize(256, 256), 96, nullptr, kHungTestMs, &missing);
    waitForData(layer);
    // Stops here if the list is empty, since missing[0] is read below.
    ASSERT_EQ(missing.size(), 1);
    for (const QString &part : c.says) EXPECT_TRUE(missing[0].contains(part)) << missing[0].toStdString();
    for (const QString &secret : {QString::fromLatin1(key), QStringLiteral("apikey"), QStringLiteral("Login required")})
      EXPECT_FALSE(missing[0].contains(secret)) << missing[0].toStdString();
  }
}

// ---- WMS

namespace {

// One arg() call fills both "%1" places. The root layer has no name and so cannot be requested,
// just one layer is queryable, and "leder" has a child, which gives the tests a group, a plain
// layer and a nested one. The EPSG:3006 box has northing in minx, as version 1.3.0 wants for this
// system.
QByteArray capabilities130(const QString &base) {
  return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<WMS_Capabilities version="1.3.0" xmlns="http://www.opengis.net/wms" xmlns:xlink="http://www.w3.org/1999/xlink">
 <Service><Name>WMS</Name><Title>Testtjänst</Title></Service>
 <Capability>
  <Request>
   <GetMap><Format>image/png</Format><Format>image/jpeg</Format>
    <DCPType><HTTP><Get><OnlineResource xlink:href="%1/map?"/></Get></HTTP></DCPType></GetMap>
   <GetFeatureInfo><Format>text/plain</Format><Format>text/html</Format>
    <DCPType><HTTP><Get><OnlineResource xlink:href="%1/map?"/></Get></HTTP></DCPType></GetFeatureInfo>
  </Request>
  <Layer><Title>Rot</Title><CRS>EPSG:3006</CRS><CRS>EPSG:4326</CRS>
   <EX_GeographicBoundingBox><westBoundLongitude>10</westBoundLongitude><eastBoundLongitude>25</eastBoundLongitude>
    <southBoundLatitude>55</southBoundLatitude><northBoundLatitude>69</northBoundLatitude></EX_GeographicBoundingBox>
   <BoundingBox CRS="EPSG:3006" minx="6100000" miny="200000" maxx="7700000" maxy="1000000"/>
   <Layer queryable="1"><Name>renbete</Name><Title>Renbete</Title></Layer>
   <Layer><Name>leder</Name><Title>Leder</Title>
    <Layer><Name>leder_vinter</Name><Title>Vinterleder</Title></Layer></Layer>
  </Layer>
 </Capability>
</WMS_Capabilities>)")
      .arg(base)
      .toUtf8();
}

// The older form differs in ways the reader must cope with: a document type with an element
// declaration, which must not be refused as entities are, both systems in one SRS element, and a
// LatLonBoundingBox. The map address ends in "/old", so a test can tell that it was taken from
// here.
QByteArray capabilities111(const QString &base) {
  return QStringLiteral(R"(<?xml version="1.0"?>
<!DOCTYPE WMT_MS_Capabilities SYSTEM "http://schemas.opengis.net/wms/1.1.1/WMS_MS_Capabilities.dtd" [
 <!ELEMENT VendorSpecificCapabilities EMPTY>
]>
<WMT_MS_Capabilities version="1.1.1">
 <Service><Name>OGC:WMS</Name><Title>Äldre</Title></Service>
 <Capability><Request><GetMap><Format>image/png</Format>
  <DCPType><HTTP><Get><OnlineResource xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="%1/old?"/></Get></HTTP></DCPType>
 </GetMap></Request>
 <Layer><Name>top</Name><Title>Allt</Title><SRS>EPSG:4326 EPSG:3006</SRS>
  <LatLonBoundingBox minx="11" miny="56" maxx="24" maxy="68"/>
  <Layer><Name>a</Name><Title>A</Title></Layer></Layer>
 </Capability>
</WMT_MS_Capabilities>)")
      .arg(base)
      .toUtf8();
}

} // namespace

TEST(GisLayerWMS, ReadsCapabilitiesAndDrawsTheView) {
  HttpFixture server;
  server.Route("/wms", [&](const HttpFixture::Request &r) {
    const QUrlQuery q(r.Url);
    // This path answers nothing but GetCapabilities, so a map request sent here instead of to the
    // address in the capabilities would fail.
    if (q.queryItemValue("REQUEST") != "GetCapabilities") return HttpFixture::Response{400, "text/plain", "bad"};
    return HttpFixture::Response{200, "text/xml", capabilities130(server.BaseUrl())};
  });
  server.Route("/map", [](const HttpFixture::Request &r) {
    const QUrlQuery q(r.Url);
    if (q.queryItemValue("REQUEST") == "GetFeatureInfo")
      return HttpFixture::Response{200, "text/plain", "Renbete: vinterbete\n"};
    // Left half white (made transparent), right half green.
    QImage img(q.queryItemValue("WIDTH").toInt(), q.queryItemValue("HEIGHT").toInt(), QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = 0; y < img.height(); ++y)
      for (int x = img.width() / 2; x < img.width(); ++x) img.setPixel(x, y, qRgb(0, 128, 0));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return HttpFixture::Response{200, "image/png", out};
  });

  TGIS_LayerWMS layer;
  // SRS picks the coordinate system from those offered, while token means nothing to the layer and
  // has to reach the server untouched.
  layer.SetPath(server.BaseUrl() + "/wms?token=abc&SERVICE=WMS&SRS=EPSG:3006&FORMAT=image/png&Transparent=True");
  layer.Open();
  EXPECT_EQ(layer.Version(), "1.3.0");
  EXPECT_EQ(layer.ServiceTitle(), "Testtjänst");
  ASSERT_TRUE(layer.CS());
  EXPECT_EQ(layer.CS()->EPSG(), 3006);
  EXPECT_EQ(layer.Extent(), (TGIS_Extent{200000, 6100000, 1000000, 7700000}));   // axis order undone
  // Sublayers are listed depth first, a parent before its children: Rot, Renbete, Leder,
  // Vinterleder.
  ASSERT_EQ(layer.SubLayers().size(), 4u);
  EXPECT_EQ(layer.SubLayers()[0]->Caption(), "Rot");
  EXPECT_FALSE(layer.SubLayers()[0]->Active());   // no name: a group only
  EXPECT_EQ(layer.SubLayers()[3]->ParentLayer(), layer.SubLayers()[2].get());
  // At first the parent "leder" is asked for and its child is not, so the child is not requested
  // twice over.
  EXPECT_EQ(layer.RequestedLayers(), (QStringList{"renbete", "leder"}));
  // Turning the parent off does not keep its child from being requested, and the order of the list
  // is kept.
  layer.SubLayers()[2]->SetActive(false);
  layer.SubLayers()[3]->SetActive(true);
  EXPECT_EQ(layer.RequestedLayers(), (QStringList{"renbete", "leder_vinter"}));
  EXPECT_TRUE(layer.Alive());

  // Both ends of the range are white, so pure white alone becomes transparent and the green half
  // stays.
  layer.PixelParams().TransparentZones << "$FFFFFF,$FFFFFF,bgr";
  auto sweref = TGIS_CSFactory::ByEPSG(3006);
  // 10 000 by 5000 metres on 200 by 100 pixels is 50 metres a pixel.
  const TGIS_Extent view{700000, 7300000, 710000, 7305000};
  layer.Render(view, sweref.get(), QSize(200, 100));
  waitForData(layer);
  const QImage img = layer.Render(view, sweref.get(), QSize(200, 100));
  EXPECT_EQ(qAlpha(img.pixel(50, 50)), 0);
  EXPECT_EQ(px(img, 150, 50), qRgb(0, 128, 0));

  HttpFixture::Request getMap;
  // Keeps the last request to "/map". This must run before GetFeatureInfo() below, which goes to
  // the same path and would be picked instead.
  for (const auto &r : server.Requests())
    if (r.Url.path() == "/map") getMap = r;
  const QUrlQuery q(getMap.Url);
  EXPECT_EQ(q.queryItemValue("REQUEST"), "GetMap");
  EXPECT_EQ(q.queryItemValue("VERSION"), "1.3.0");
  EXPECT_EQ(q.queryItemValue("CRS"), "EPSG:3006");
  EXPECT_EQ(q.queryItemValue("BBOX"), "7300000,700000,7305000,710000");   // north first in 1.3.0
  EXPECT_EQ(q.queryItemValue("WIDTH"), "200");
  EXPECT_EQ(q.queryItemValue("LAYERS"), "renbete,leder_vinter");
  EXPECT_EQ(q.queryItemValue("token"), "abc");   // other items of the path pass on

  // The point is turned into a pixel of the view drawn last: (705000 - 700000) / 50 = 100 from the
  // left and (7305000 - 7302500) / 50 = 50 from the top.
  EXPECT_EQ(layer.GetFeatureInfo({705000, 7302500}), "Renbete: vinterbete\n");
  const QUrlQuery info(server.Requests().last().Url);
  // "leder_vinter" is drawn but not marked queryable, so it is left out of the question.
  EXPECT_EQ(info.queryItemValue("QUERY_LAYERS"), "renbete");
  EXPECT_EQ(info.queryItemValue("I"), "100");
  EXPECT_EQ(info.queryItemValue("J"), "50");
  EXPECT_EQ(info.queryItemValue("INFO_FORMAT"), "text/plain");
}

TEST(GisLayerWMS, OlderVersionAndPresetLayers) {
  HttpFixture server;
  server.Route("/wms", HttpFixture::Response{200, "application/vnd.ogc.wms_xml", capabilities111(server.BaseUrl())});
  TGIS_LayerWMS layer;
  // LAYERS in the address decides the selection: "a" alone, although its parent "top" has a name
  // too.
  layer.SetPath(server.BaseUrl() + "/wms?&SERVICE=WMS&LAYERS=a");
  layer.Open();
  EXPECT_EQ(layer.Version(), "1.1.1");
  ASSERT_TRUE(layer.CS());
  // The address names no system, and the result is the first one in the SRS element.
  EXPECT_EQ(layer.CS()->EPSG(), 4326);
  EXPECT_EQ(layer.RequestedLayers(), QStringList{"a"});
  EXPECT_NEAR(layer.Extent().XMin, 11, 1e-9);
  const QUrlQuery q(layer.GetMapUrl({11, 56, 12, 57}, QSize(10, 10)));
  EXPECT_EQ(layer.GetMapUrl({11, 56, 12, 57}, QSize(10, 10)).path(), "/old");
  EXPECT_EQ(q.queryItemValue("SRS"), "EPSG:4326");
  EXPECT_EQ(q.queryItemValue("BBOX"), "11,56,12,57");   // x first in 1.1.1
}

TEST(GisLayerWMS, BrokenCapabilitiesGiveAClearError) {
  HttpFixture server;
  // The second entity expands to five copies of the first, the small form of a document that grows
  // without bound when expanded. It must be refused for its entities, not read.
  const QByteArray laughs = R"(<?xml version="1.0"?>
<!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;">]>
<WMS_Capabilities version="1.3.0"><Service><Title>&lol2;</Title></Service></WMS_Capabilities>)";
  struct Case { HttpFixture::Response answer; const char *says; };
  // The first document is cut after 300 characters and so never closes its elements. A service
  // exception is passed on in the server's own words, and an empty body counts as unreadable even
  // with status 200.
  for (const Case &c : {Case{{200, "text/xml", capabilities130("x").left(300)}, "not well-formed"},
                        Case{{200, "text/xml", laughs}, "entities"},
                        Case{{200, "text/html", "<html><body>Logga in</body></html>"}, "no WMS capabilities"},
                        Case{{200, "text/xml", "<ServiceExceptionReport><ServiceException code=\"InvalidFormat\">Nej</ServiceException></ServiceExceptionReport>"}, "Nej"},
                        Case{{503, "text/plain", "down"}, "cannot be reached"},
                        Case{{200, "text/xml", ""}, "cannot be read"}}) {
    server.Route("/wms", c.answer);
    TGIS_LayerWMS layer;
    layer.SetPath(server.BaseUrl() + "/wms?");
    try {
      layer.Open();
      ADD_FAILURE() << "opened with " << c.says;
    } catch (const EGIS_Exception &e) {
      EXPECT_TRUE(e.Message().contains(c.says)) << e.Message().toStdString();
    }
    // A failed Open() must leave the layer closed, not half open with what was read so far.
    EXPECT_FALSE(layer.IsOpened());
    EXPECT_FALSE(layer.Alive());
  }
  TGIS_LayerWMS file;
  // Only web addresses are accepted; a local file must not be read by way of a service address.
  file.SetPath("file:///etc/passwd");
  EXPECT_THROW(file.Open(), EGIS_Exception);
}

TEST(GisLayerWMS, ASlowServerLeavesTheWindowResponsive) {
  HttpFixture server;
  server.Route("/wms", HttpFixture::Response{200, "text/xml", capabilities130(server.BaseUrl())});
  server.Route("/map", HttpFixture::Response{200, "image/png", png({100, 100}, Qt::green)});
  // Holds the map path alone. Open() needs the capabilities before it returns, so holding
  // everything would stop the test there.
  server.Hold("/map");
  TGIS_LayerWMS layer;
  layer.SetPath(server.BaseUrl() + "/wms?SRS=EPSG:3006");
  layer.Open();
  auto sweref = TGIS_CSFactory::ByEPSG(3006);
  const QImage first = layer.Render({700000, 7300000, 701000, 7301000}, sweref.get(), QSize(100, 100));
  EXPECT_EQ(server.AnswerCount("/map"), 0) << "drawing waited for the server";
  EXPECT_EQ(qAlpha(first.pixel(50, 50)), 0);
  EXPECT_TRUE(eventLoopRuns());
  // A WMS view is a single picture, so one request is open where tiles would need several.
  EXPECT_EQ(layer.PendingRequests(), 1);
  // Once the answer is in, the same view draws it.
  server.Release("/map");
  waitForData(layer);
  EXPECT_EQ(px(layer.Render({700000, 7300000, 701000, 7301000}, sweref.get(), QSize(100, 100)), 50, 50), qRgb(0, 255, 0));
}

// ---- WMTS

namespace {
QByteArray wmtsCapabilities(const QString &base) {
  // A scale denominator times 0.00028 metres gives the pixel size: 16375 metres for matrix 0 and
  // 8187.5 for matrix 1. Two tiles of the first cover as much as four of the second, so both
  // matrices span the same area from the same corner.
  return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<Capabilities xmlns="http://www.opengis.net/wmts/1.0" xmlns:ows="http://www.opengis.net/ows/1.1" version="1.0.0">
 <Contents>
  <Layer><ows:Title>Topowebb</ows:Title><ows:Identifier>topowebb</ows:Identifier>
   <ows:WGS84BoundingBox><ows:LowerCorner>10 55</ows:LowerCorner><ows:UpperCorner>25 69</ows:UpperCorner></ows:WGS84BoundingBox>
   <Style isDefault="true"><ows:Identifier>default</ows:Identifier></Style>
   <Format>image/png</Format>
   <TileMatrixSetLink><TileMatrixSet>3006</TileMatrixSet></TileMatrixSetLink>
   <ResourceURL format="image/png" resourceType="tile" template="%1/wmts/{Style}/{TileMatrixSet}/{TileMatrix}/{TileRow}/{TileCol}.png"/>
  </Layer>
  <TileMatrixSet><ows:Identifier>3006</ows:Identifier><ows:SupportedCRS>urn:ogc:def:crs:EPSG::3006</ows:SupportedCRS>
   <TileMatrix><ows:Identifier>0</ows:Identifier><ScaleDenominator>58482142.857142866</ScaleDenominator>
    <TopLeftCorner>8500000.0 -1200000.0</TopLeftCorner><TileWidth>256</TileWidth><TileHeight>256</TileHeight>
    <MatrixWidth>2</MatrixWidth><MatrixHeight>2</MatrixHeight></TileMatrix>
   <TileMatrix><ows:Identifier>1</ows:Identifier><ScaleDenominator>29241071.428571433</ScaleDenominator>
    <TopLeftCorner>8500000.0 -1200000.0</TopLeftCorner><TileWidth>256</TileWidth><TileHeight>256</TileHeight>
    <MatrixWidth>4</MatrixWidth><MatrixHeight>4</MatrixHeight></TileMatrix>
  </TileMatrixSet>
 </Contents>
</Capabilities>)")
      .arg(base)
      .toUtf8();
}
} // namespace

TEST(GisLayerWMTS, ReadsCapabilitiesAndDrawsTiles) {
  HttpFixture server;
  server.Route("/wmts/cap", HttpFixture::Response{200, "text/xml", wmtsCapabilities(server.BaseUrl())});
  // Column 2 alone is yellow. The template puts the row before the column, so a layer that swapped
  // them would fetch a grey tile and fail the pixel check.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      server.Route(QStringLiteral("/wmts/default/3006/1/%1/%2.png").arg(r).arg(c),
                   HttpFixture::Response{200, "image/png", png({256, 256}, c == 2 ? Qt::yellow : Qt::gray)});
  TempDir cache;
  // The address inside the definition has "=" signs of its own, so its value must run on past the
  // first one.
  auto made = GisCreateWebLayer("lm", definition({"[Layer]", "Storage=WMTS", "Caption=TopoWebb", "Layer=topowebb",
                                                  "Url=" + server.BaseUrl() + "/wmts/cap?request=GetCapabilities&version=1.0.0&service=wmts"}));
  auto *layer = dynamic_cast<TGIS_LayerWMTS *>(made.get());
  ASSERT_TRUE(layer);
  layer->SetCacheFolder(cache.path());
  layer->Open();
  EXPECT_EQ(layer->Caption(), "TopoWebb");
  ASSERT_TRUE(layer->CS());
  EXPECT_EQ(layer->CS()->EPSG(), 3006);
  ASSERT_EQ(layer->TileMatrices().size(), 2u);
  // North first in the corner: x = -1 200 000, y = 8 500 000; 0.28 mm pixels.
  EXPECT_DOUBLE_EQ(layer->TileMatrices()[1].OriginX, -1200000);
  EXPECT_DOUBLE_EQ(layer->TileMatrices()[1].OriginY, 8500000);
  // 29241071.43 × 0.00028 = 8187.5 metres a pixel.
  EXPECT_NEAR(layer->TileMatrices()[1].Resolution, 8187.5, 1e-6);
  // The arguments are matrix, column and row, while the path ends in row and column.
  EXPECT_EQ(layer->TileUrl(1, 2, 1).path(), "/wmts/default/3006/1/1/2.png");

  auto sweref = TGIS_CSFactory::ByEPSG(3006);
  const double tile = 256 * 8187.5;
  // Exactly the tile in column 2, row 1: two tiles east of the corner, and from one to two tiles
  // south of it.
  const TGIS_Extent view{-1200000 + 2 * tile, 8500000 - 2 * tile, -1200000 + 3 * tile, 8500000 - tile};
  layer->Render(view, sweref.get(), QSize(256, 256));
  waitForData(*layer);
  // Half a tile more on each side makes the view two tiles wide on 512 pixels. The fetched tile
  // fills pixels 128 to 384, and pixel 20 lies in column 1, which was never asked for and is not
  // waited for here.
  const QImage img = layer->Render(GisWidenExtent(view, tile / 2), sweref.get(), QSize(512, 512));
  EXPECT_EQ(px(img, 256, 256), qRgb(255, 255, 0));
  EXPECT_EQ(qAlpha(img.pixel(20, 256)), 0);   // not fetched for the first view

  // The same address now answers with no layers at all, so a new layer cannot find "topowebb" and
  // must refuse to open.
  server.Route("/wmts/cap", HttpFixture::Response{200, "text/xml", "<Capabilities><Contents/></Capabilities>"});
  TGIS_LayerWMTS missing;
  missing.SetPath(layer->Path());
  EXPECT_THROW(missing.Open(), EGIS_Exception);
}

// Without an address template the tiles are asked for by keys and values, their encoded values
// ("image%2Fpng") as they are.
TEST(GisLayerWMTS, AsksForTilesByKeysAndValuesWithoutATemplate) {
  HttpFixture server;
  QString cap = QString::fromUtf8(wmtsCapabilities(server.BaseUrl()));
  // No attribute holds a ">", so the pattern ends at the element's own close.
  cap.remove(QRegularExpression(QStringLiteral("<ResourceURL[^>]*/>")));
  server.Route("/wmts/cap", HttpFixture::Response{200, "text/xml", cap.toUtf8()});
  TGIS_LayerWMTS layer;
  layer.SetPath(definition({"[Layer]", "Storage=WMTS", "Layer=topowebb", "Url=" + server.BaseUrl() + "/wmts/cap?service=wmts"}));
  layer.Open();
  // Fully encoded, so that "%2F" is compared as it is sent. The service=wmts of the configured
  // address does not turn up a second time beside SERVICE=WMTS.
  EXPECT_EQ(layer.TileUrl(1, 2, 1).query(QUrl::FullyEncoded),
            "SERVICE=WMTS&REQUEST=GetTile&VERSION=1.0.0&LAYER=topowebb&STYLE=default&FORMAT=image%2Fpng"
            "&TILEMATRIXSET=3006&TILEMATRIX=1&TILEROW=1&TILECOL=2");
}

// ---- image export

TEST(GisLayerWebTiles, ImageExportWaitsForTilesAndNamesWhatIsMissing) {
  HttpFixture server;
  serveTiles(server);
  server.Route("/broken/4/8/4.png", HttpFixture::Response{404, "text/plain", "gone"});
  struct Case {
    const char *path;   // tile address under the server
    bool hold;          // the server keeps its answers back
    int waitMs;
    QRgb atTile;        // pixel (100, 100) of the image: tile (8, 4)
    const char *missing;  // part of the one missing line; null = complete
  };
  // White is the image's background where no tile was drawn. With no waiting time, missing tiles
  // are not reported, because nobody waited for them. The 200 ms limit is told as "1 s", so the
  // time is rounded up to whole seconds and never reads as 0. A failing layer gives one line,
  // however many of its tiles fail.
  const Case cases[] = {
      {"/tiles", false, kHungTestMs, qRgb(255, 0, 0), nullptr},
      {"/tiles", false, 0, qRgb(255, 255, 255), nullptr},   // not waited for: as the window draws at first
      {"/tiles", true, 200, qRgb(255, 255, 255), "Bakgrund: the map service did not answer within 1 s"},
      {"/broken", false, kHungTestMs, qRgb(255, 255, 255), "Bakgrund: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.path) + " wait " + std::to_string(c.waitMs));
    TempDir cache;   // a fresh one each time
    TGIS_LayerWebTiles layer;
    layer.SetName("bg");
    layer.SetCacheFolder(cache.path());
    layer.SetPath(definition({"Storage=WEBTILES", "Url1=" + server.BaseUrl() + c.path + "/{level}/{col}/{row}.png"}));
    TGIS_ViewerBmp source(QSize(512, 512));
    source.SetCSByEPSG(3857);
    source.AddBorrowed(layer);
    // The line must start with the caption, not with the name "bg".
    layer.SetCaption("Bakgrund");
    if (c.hold) server.Hold();
    QStringList missing;
    const QImage img = GisRenderToImage(source, levelFourView(), QSize(512, 512), 96, nullptr, c.waitMs, &missing);
    // Rebuilds the colour without the image's alpha, as qRgb() sets it to 255 on both sides of the
    // comparison.
    EXPECT_EQ(qRgb(qRed(img.pixel(100, 100)), qGreen(img.pixel(100, 100)), qBlue(img.pixel(100, 100))), c.atTile);
    if (c.missing) {
      ASSERT_EQ(missing.size(), 1) << missing.join('\n').toStdString();
      EXPECT_TRUE(missing[0].startsWith(c.missing)) << missing[0].toStdString();
    } else {
      EXPECT_TRUE(missing.isEmpty()) << missing.join('\n').toStdString();
    }
    // Must come before the wait below, which would otherwise run into its limit, and the next case
    // needs a server that answers.
    if (c.hold) server.Release();
    // With a short or zero wait, requests are still open here; they finish before the layer and
    // its cache folder go.
    waitForData(layer);
  }
}
