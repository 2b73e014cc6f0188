/*
 * Describes a set of public map services as constant table rows and turns a row into the address a
 * layer opens. The constructors only hand a row to TzkWMSService; caption, server and query are
 * put together in Open, from the settings and coordinate systems that zkDefs holds at that moment.
 * The row's family decides how Open builds the address, and three services extend or replace Open
 * or doOpen where the general scheme does not fit. The OpenStreetMap and Google layers at the end
 * use no row and build their paths themselves.
 */
#include "map/zkWMSServices.h"

#include "core/zkControlsTexts.h"
#include "core/zkCoordinateSystem.h"
#include "core/zkDefs.h"
#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisViewerBase.h"
#include "map/zkMapServices.h"
#include "platform/Exception.h"

#include <QRegularExpression>

namespace {

using C = TzkControlsTexts;
// These constants come in pairs: the name of a setting and the default address handed to
// ServerHost with it. Rows that share a pair share a server, so a change to the setting affects
// all of them.
constexpr const char *kLSTGeo = "HostLSTGeoServices";
constexpr const char *kLSTGeoHost = "https://ext-geoservices.lansstyrelsen.se";
constexpr const char *kNV = "HostNVGeodata";
constexpr const char *kNVHost = "https://geodata.naturvardsverket.se";
constexpr const char *kSKS = "HostSKSGeodataPortal";
constexpr const char *kSKSHost = "https://geodpags.skogsstyrelsen.se";
// Starts with the rest of the path, not with a parameter, because the rows that use it end their
// path at the service name.
constexpr const char *kSKSQuery = "/MapServer/WmsServer?&REQUEST=GetCapabilities&SERVICE=WMS&STYLES=%20&FORMAT=image/png&TRANSPARENT=TRUE";
// Starts with "&" because Open puts it right after the "&SRS=EPSG:n" parameter.
constexpr const char *kPngSuffix = "&FORMAT=image/png&TRANSPARENT=TRUE&STYLES=";

using F = TzkWMSService;
// Rows are filled by position: family, class name, caption text, default caption, host setting,
// default host, path, suffix and whether the reference system is added. In family fA the SRS
// parameter goes between path and suffix, so the path normally ends with "?".
const F::TDef kLSTRiksInt{F::fA, "TzkWMSLSTRiksInt", &C::TxtWMSLstRiksInt, "LST: Riksintressen", kLSTGeo, kLSTGeoHost,
                          "/ArcGIS/services/riksintressen/MapServer/WMSServer?", kPngSuffix, false};
const F::TDef kVMI{F::fA, "TzkWMSVMI", &C::TxtWMSVMI, "VMI - våtmarksinvntering", kNV, kNVHost,
                   "/arcgis/services/Vatmarksinventering/MapServer/WMSServer?", kPngSuffix, false};
// The default host is empty, so opening depends on the HostMiljoDataPortalen setting; server()
// throws when it gets no address.
const F::TDef kMiljoDataPortalen{F::fA, "TzkWMSMiljoDataPortalen", &C::TxtWMSMiljoDataPortalen, "Miljödataportalen",
                                 "HostMiljoDataPortalen", "",
                                 "/arcgis/rest/services/nv/InspireNV_NVR/MapServer/exts/InspireView/service?",
                                 "&VERSION=1.1.1&SERVICE=WMS&ActiveThemes:PS.POINT;PS.NR;PS.NP;PS.NM;PS.KR;PS.NVO;PS.DVO;PS.VSO;PS.OBO"
                                 "&FORMAT=image/png&TRANSPARENT=TRUE&STYLES=",
                                 false};
const F::TDef kNatura2000{F::fA, "TzkWMSNatura2000", &C::TxtWMSNatura2000, "Natura 2000-områden", kNV, kNVHost,
                          "/arcgis/services/N2000/MapServer/WMSServer?",
                          "&VERSION=1.1.1&ActiveThemes:Fageldirektivet;Habitatdirektivet&FORMAT=image/png&TRANSPARENT=TRUE&STYLES=", false};
const F::TDef kLSTKvalFakt{F::fA, "TzkWMSLSTKvalFakt", &C::TxtWMSLSTKvalFakt, "LST: Kvalitetsfaktorer", kLSTGeo, kLSTGeoHost,
                           "/arcgis/services/VISS/kvalitetsfaktorer/MapServer/WMSServer?", "", false};
const F::TDef kLSTMiljoKvalitetsNormer{F::fA, "TzkWMSLSTMiljoKvalitetsNormer", &C::TxtWMSLSTMiljoKvalitetsNormer,
                                       "LST: Kvalitetsnormer", kLSTGeo, kLSTGeoHost,
                                       "/arcgis/services/VISS/miljokvalitetsnormer/MapServer/WMSServer?", "", false};
const F::TDef kLSTMiljoProblem{F::fA, "TzkWMSLSTMiljoProblem", &C::TxtWMSLSTMiljoProblem, "LST: Miljöproblem", kLSTGeo, kLSTGeoHost,
                               "/arcgis/services/VISS/miljoproblem/MapServer/WMSServer?", "", false};
const F::TDef kLSTRiskBedomningar{F::fA, "TzkWMSLSTRiskBedomningar", &C::TxtWMSLSTRiskBedomningar, "LST: Riskbedömningar", kLSTGeo,
                                  kLSTGeoHost, "/arcgis/services/VISS/riskbedomningar/MapServer/WMSServer?", "", false};
const F::TDef kLSTStatusKlassningar{F::fA, "TzkWMSLSTStatusKlassningar", &C::TxtWMSLSTStatusKlassningar, "LST: Statusklassningar",
                                    kLSTGeo, kLSTGeoHost, "/arcgis/services/VISS/statusklassningar/MapServer/WMSServer?", "", false};
const F::TDef kLSTMiljoData{F::fA, "TzkWMSLSTMiljoData", &C::TxtWMSLSTMiljoData, "LST: Miljödata", kLSTGeo, kLSTGeoHost,
                            "/ArcGIS/services/Vektor/Lst_Miljodata/MapServer/WMSServer?", "", false};
// This class has its own Open, which does not read the suffix. The whole query therefore stands in
// the path.
const F::TDef kLSTVindbrukskollen{F::fA, "TzkWMSLSTVindbrukskollen", &C::TxtWMSLSTVindbrukskollen, "LST: Vindbrukskollen",
                                  "HostLSTGeodata", "https://ext-geodata.lansstyrelsen.se",
                                  "/arcgis/services/WMS/LST_wms_vindbrukskollen/MapServer/WMSserver?&SERVICE=WMS&FORMAT=image/png"
                                  "&TRANSPARENT=TRUE&STYLES=",
                                  "", false};
// SKS(SKSBiotopSkydd, ...) defines kSKSBiotopSkydd with the class name "TzkWMSSKSBiotopSkydd". The
// caption field is a separate argument because it does not always follow the name: SKSAvvAnmal
// uses TxtWMSSKSAvvAnm. Service must be a string literal, as it is joined to the path by the
// preprocessor's literal concatenation.
#define SKS(Name, Field, Caption, Service) \
  const F::TDef k##Name{F::fB, "TzkWMS" #Name, &C::Field, Caption, kSKS, kSKSHost, "/arcgis/services/Geodataportal/" Service, kSKSQuery, true};
SKS(SKSBiotopSkydd, TxtWMSSKSBiotopSkydd, "SKS: Biotopskydd", "GeodataportalVisaBiotopskydd")
SKS(SKSNVAvtal, TxtWMSSKSNVAvtal, "SKS: Naturvårdsavtal", "GeodataportalVisaNaturvardsavtal")
SKS(SKSSumpskogar, TxtWMSSKSSumpskogar, "SKS: Sumpskogar", "GeodataportalVisaSumpskog")
SKS(SKSNyckelbiotoper, TxtWMSSKSNyckelbiotoper, "SKS: Nyckelbiotoper", "GeodataportalVisaNyckelbiotop")
SKS(SKSNyckelbiotoperSkogsbruk, TxtWMSSKSNyckelbiotoperSkogsbruk, "SKS: Nyckelbiotoper skogsbruket", "GeodataportalVisaSkogsbruknyckelbiotop")
SKS(SKSAvvAnmal, TxtWMSSKSAvvAnm, "SKS: Avverkningsanmnälan", "GeodataportalVisaAvverkningsanmalan")
SKS(SKSAvvUtford, TxtWMSSKSAvvUtf, "SKS: Utförd avverkning", "GeodataportalVisaUtfordavverkning")
SKS(SKSSkogOchHistoria, TxtWMSSKSSkogOchHistoria, "SKS: Skog och historia", "GeodataportalVisaSkoghistoria")
SKS(SKSNaturvarden, TxtWMSSKSNaturvarden, "SKS: Naturvärden", "GeodataportalVisaObjektnaturvarde")
#undef SKS
const F::TDef kFornsok{F::fB, "TzkWMSFornsok", &C::TxtWMSSKSFornsok, "RAÄ: Fornsök", "HostRAAMapServer", "https://map.raa.se",
                       "/deegree/services/wms_fmi_dold?version=1.1.1&SERVICE=WMS&FORMAT=image/png&TRANSPARENT=TRUE", "", true};
// No default host here or in the LMPROXY rows below; they all depend on the one setting
// HostVidezizozaGIS.
const F::TDef kVidezizozaRenskotselomradet{
    F::fC, "TzkWMSVidezizozaRenskotselomradet", &C::TxtWMSVidezizozaRenskotselomradet, "Videzizoza - renskötselområdet",
    "HostVidezizozaGIS", "",
    "/wss/service/ags-relay/AGS_RBP/guest/arcgis/arcgis/services/INSPIRE/Renskotselomr/MapServer/WMSServer?&REQUEST=GetCapabilities"
    "&SERVICE=WMS&STYLES=%20&FORMAT=image/png&TRANSPARENT=TRUE",
    "", true};
// Here the caption field is made from Name, so a new row needs a TxtWMS member of exactly that
// name. Query must be a string literal that holds the complete request, since the suffix is empty.
#define LMPROXY(Name, Caption, Query)                                                                        \
  const F::TDef k##Name{F::fC, "TzkWMS" #Name, &C::TxtWMS##Name, Caption, "HostVidezizozaGIS", "", "/tokenproxy/" Query, "", \
                        true};
LMPROXY(VidezizozaOrtoLM, "Flygbild (Lantmäteriet)", "ortolm?REQUEST=GetCapabilities&SERVICE=WMS&SRS=EPSG:3006&VERSION=1.3.0&LAYERS=Ortofoto_IR")
LMPROXY(VidezizozaFastLM, "Fastighetsgränser (Lantmäteriet)",
        "fastlm?REQUEST=GetCapabilities&SERVICE=WMS&SRS=EPSG:3006&VERSION=1.3.0&Layers=granser,text")
LMPROXY(VidezizozaTopoLM, "Topowebb (Lantmäteriet)",
        "topolm?REQUEST=GetCapabilities&SERVICE=WMS&SRS=EPSG:3006&VERSION=1.3.0&Layers=terrangskuggning,mark,hydrografi_ytor,kruvor,"
        "hydrografi,kommunikation,jarnvag,fjallinformation,kraftledningar,anlaggningar,bebyggelse,bestammelser,"
        "administrativ_indelning,adresser,text")
#undef LMPROXY
// The path is made at Open, around the access token.
const F::TDef kLMHistOrto60{F::fC, "TzkWMSLMHistOrto60", &C::TxtWMSLMHistOrto60, "Historiska ortofoton 1960 (Lantmäteriet)",
                            "HostLMApi", "https://api.lantmateriet.se", "/historiska-ortofoton/wms/v1/token/",
                            "/?request=getcapabilities&service=wms&version=1.1.1", true};
const F::TDef kNorgeTopo{F::fC, "TzkWMSNorgeTopo", &C::TxtWMSNorgeTopo, "Topografisk (NO kartverket)", "HostKartverketWMS",
                         "https://openwms.statkart.no",
                         "/skwms1/wms.topo4?request=GetCapabilities&Service=WMS&Version=1.3.0&Layers=topo4_WMS", "", true};
// The last value is false, so unlike the other rows of its family this service does not get the
// program's reference system added in Open.
const F::TDef kNorgeReinDrift{F::fC, "TzkWMSNorgeReinDrift", &C::TxtWMSNorgeReinDrift, "Reindrift - Norge", "HostReindriftNorge", "",
                              "/cgi-bin/reindrift", "", false};

// Falls back to 3006, the EPSG code of SWEREF 99 TM, when zkDefs, its list of coordinate systems
// or the entry in it is missing, so that a request can still be built.
int swerefEPSG() {
  const TzkCoordinateSystem *css = zkDefs ? zkDefs->CoordinateSystems() : nullptr;
  return css && css->CSSweRef99TM() ? css->CSSweRef99TM()->EPSG() : 3006;
}

}  // namespace

// An empty address is stopped here with a message that names the setting to fill in; otherwise the
// path would begin without a server and fail later with a less helpful error.
QString TzkWMSService::server() const {
  const QString host = TzkMapServices::ServerHost(QString::fromLatin1(FDef.HostSetting), QString::fromUtf8(FDef.HostDefault));
  if (host.isEmpty())
    throw Exception(QStringLiteral("Adressen till servern för \"%1\" är inte inställd (inställningen %2).")
                        .arg(zkControlText(FDef.CaptionText, FDef.Caption), QString::fromLatin1(FDef.HostSetting)));
  return host;
}

void TzkWMSService::Open() {
  // Families fB and fC keep the path they were opened with. An fA layer has its path built anew on
  // each call.
  if (FDef.Family != fA && IsOpened()) return;
  if (FDef.Family == fC) SetName(QString::fromLatin1(FDef.ClassName));
  // Set before server() can throw, so that a layer whose address is missing still has its caption.
  SetCaption(zkControlText(FDef.CaptionText, FDef.Caption));
  if (FDef.Family == fA) {
    // The arg call applies only to the short SRS text, so percent signs in a row's path or suffix
    // are never taken as placeholders. With code 3006, kVMI gives
    // "...WMSServer?&SRS=EPSG:3006&FORMAT=image/png...".
    SetPath(server() + QString::fromUtf8(FDef.Path) + QStringLiteral("&SRS=EPSG:%1").arg(swerefEPSG()) + QString::fromUtf8(FDef.Suffix));
  } else {
    SetPath(server() + QString::fromUtf8(FDef.Path) + QString::fromUtf8(FDef.Suffix));
    // These families carry no SRS parameter from Open; the reference system is added to the layer
    // instead, before it is opened.
    if (FDef.SRSAdd && zkDefs) SRSAdd(zkDefs->RefSysEPSG());
  }
  TzkLayerWMS::Open();
}



// The constructors do no more than choose a row. A wrong or missing setting therefore shows up in
// Open, not when the layer is made.
TzkWMSLSTRiksInt::TzkWMSLSTRiksInt() : TzkWMSService(kLSTRiksInt) {}
TzkWMSVMI::TzkWMSVMI() : TzkWMSService(kVMI) {}
TzkWMSMiljoDataPortalen::TzkWMSMiljoDataPortalen() : TzkWMSService(kMiljoDataPortalen) {}
TzkWMSNatura2000::TzkWMSNatura2000() : TzkWMSService(kNatura2000) {}
TzkWMSLSTKvalFakt::TzkWMSLSTKvalFakt() : TzkWMSService(kLSTKvalFakt) {}
TzkWMSLSTMiljoKvalitetsNormer::TzkWMSLSTMiljoKvalitetsNormer() : TzkWMSService(kLSTMiljoKvalitetsNormer) {}
TzkWMSLSTMiljoProblem::TzkWMSLSTMiljoProblem() : TzkWMSService(kLSTMiljoProblem) {}
TzkWMSLSTRiskBedomningar::TzkWMSLSTRiskBedomningar() : TzkWMSService(kLSTRiskBedomningar) {}
TzkWMSLSTStatusKlassningar::TzkWMSLSTStatusKlassningar() : TzkWMSService(kLSTStatusKlassningar) {}
TzkWMSLSTMiljoData::TzkWMSLSTMiljoData() : TzkWMSService(kLSTMiljoData) {}
TzkWMSSKSBiotopSkydd::TzkWMSSKSBiotopSkydd() : TzkWMSService(kSKSBiotopSkydd) {}
TzkWMSSKSNVAvtal::TzkWMSSKSNVAvtal() : TzkWMSService(kSKSNVAvtal) {}
TzkWMSSKSSumpskogar::TzkWMSSKSSumpskogar() : TzkWMSService(kSKSSumpskogar) {}
TzkWMSSKSNyckelbiotoper::TzkWMSSKSNyckelbiotoper() : TzkWMSService(kSKSNyckelbiotoper) {}
TzkWMSSKSNyckelbiotoperSkogsbruk::TzkWMSSKSNyckelbiotoperSkogsbruk() : TzkWMSService(kSKSNyckelbiotoperSkogsbruk) {}
TzkWMSSKSAvvAnmal::TzkWMSSKSAvvAnmal() : TzkWMSService(kSKSAvvAnmal) {}
TzkWMSSKSAvvUtford::TzkWMSSKSAvvUtford() : TzkWMSService(kSKSAvvUtford) {}
TzkWMSSKSNaturvarden::TzkWMSSKSNaturvarden() : TzkWMSService(kSKSNaturvarden) {}
TzkWMSFornsok::TzkWMSFornsok() : TzkWMSService(kFornsok) {}
TzkWMSVidezizozaRenskotselomradet::TzkWMSVidezizozaRenskotselomradet() : TzkWMSService(kVidezizozaRenskotselomradet) {}
TzkWMSNorgeTopo::TzkWMSNorgeTopo() : TzkWMSService(kNorgeTopo) {}
TzkWMSNorgeReinDrift::TzkWMSNorgeReinDrift() : TzkWMSService(kNorgeReinDrift) {}

TzkWMSVidezizozaOrtoLM::TzkWMSVidezizozaOrtoLM() : TzkWMSService(kVidezizozaOrtoLM) {}
TzkWMSVidezizozaFastLM::TzkWMSVidezizozaFastLM() : TzkWMSService(kVidezizozaFastLM) {}
TzkWMSVidezizozaTopoLM::TzkWMSVidezizozaTopoLM() : TzkWMSService(kVidezizozaTopoLM) {}

TzkWMSLMHistOrto60::TzkWMSLMHistOrto60() : TzkWMSService(kLMHistOrto60) {}

// Replaces the general Open, because the token has to stand between path and suffix. Both token
// tests come before the layer is changed, so a refused token leaves name, caption and path as they
// were.
void TzkWMSLMHistOrto60::Open() {
  if (IsOpened()) return;
  const QString caption = zkControlText(FDef.CaptionText, FDef.Caption);
  const QString token = zkDefs ? zkDefs->LMApiToken().trimmed() : QString();
  if (token.isEmpty())
    throw Exception(QStringLiteral("Ingen API-nyckel för \"%1\" är angiven (inställningen LMApiToken).").arg(caption));
  // The token is a path segment of the address: anything but letters, digits and dashes would change the request.
  static const QRegularExpression kToken(QStringLiteral("^[A-Za-z0-9-]+$"));
  if (!kToken.match(token).hasMatch())
    throw Exception(QStringLiteral("API-nyckeln för \"%1\" (inställningen LMApiToken) är ogiltig.").arg(caption));
  SetName(QString::fromLatin1(FDef.ClassName));
  SetCaption(caption);
  // The row's path ends with "/token/" and its suffix starts with "/?", so the token becomes a
  // segment of its own. A change to either end of the row would break the address.
  SetPath(server() + QString::fromUtf8(FDef.Path) + token + QString::fromUtf8(FDef.Suffix));
  // Added whenever zkDefs exists; the row's own SRSAdd value is not consulted here.
  if (zkDefs) SRSAdd(zkDefs->RefSysEPSG());
  // Calls TzkLayerWMS directly: TzkWMSService::Open would set the path again, without the token.
  TzkLayerWMS::Open();
}

void TzkWMSLMHistOrto60::doOpen() {
  try {
    // Only errors derived from Exception are rewritten; other types pass through unchanged. The
    // error is thrown on as EGIS_Exception, whatever type it had before.
    TzkWMSService::doOpen();
  } catch (const Exception &e) {
    // The kit's message may show the address, and with it the token.
    throw EGIS_Exception(TokenHidden(e.Message()));
  }
}

QString TzkWMSLMHistOrto60::TokenHidden(QString sText) {
  // Trimmed in the same way as in Open, so that the text searched for is the one put into the
  // address.
  const QString token = zkDefs ? zkDefs->LMApiToken().trimmed() : QString();
  // The test for an empty token matters: replacing an empty string would insert the asterisks
  // throughout the message.
  if (!token.isEmpty()) sText.replace(token, QStringLiteral("***"));
  return sText;
}

TzkWMSLSTVindbrukskollen::TzkWMSLSTVindbrukskollen() : TzkWMSService(kLSTVindbrukskollen) {}

// Asks for the map in the viewer's own coordinate system where possible, unlike the other fA
// services, which use SWEREF 99 TM. There is no test for an open layer, so a repeated call picks
// up a changed viewer system.
void TzkWMSLSTVindbrukskollen::Open() {
  SetCaption(zkControlText(FDef.CaptionText, FDef.Caption));
  TGIS_ViewerBase *viewer = zkDefs ? zkDefs->Viewer() : nullptr;
  const int viewerEPSG = viewer && viewer->CS() ? viewer->CS()->EPSG() : 0;
  // The order is viewer, then the program's reference system, then 3006. A viewer without a
  // coordinate system, or with a code of 0 or less, counts as having none.
  const int epsg = viewerEPSG > 0 ? viewerEPSG : (zkDefs ? zkDefs->RefSysEPSG() : 3006);
  // The path already ends with "&STYLES=", so the result ends with "&STYLES=&SRS=EPSG:3006" for
  // code 3006.
  SetPath(server() + QString::fromUtf8(FDef.Path) + QStringLiteral("&SRS=EPSG:%1").arg(epsg));
  TzkLayerWMS::Open();
}

void TzkWMSLSTVindbrukskollen::doOpen() {
  TzkWMSService::doOpen();
  const auto &subs = SubLayers();
  // Index 9 is used below, so at least ten sublayers are needed. With fewer, the service's own
  // selection is left alone.
  if (subs.size() <= 9) return;
  // The choice is by position: the first sublayer is switched off, 7 to 9 are switched on and the
  // rest keep their state. It holds only while the service lists its sublayers in the same order.
  subs[0]->SetActive(false);
  for (size_t i : {7u, 8u, 9u}) subs[i]->SetActive(true);
}

TzkWMSSKSSkogOchHistoria::TzkWMSSKSSkogOchHistoria() : TzkWMSService(kSKSSkogOchHistoria) {}

void TzkWMSSKSSkogOchHistoria::doOpen() {
  TzkWMSService::doOpen();
  // Set after the general doOpen, so that this is the coordinate system the layer ends up with,
  // whatever the opening chose.
  SetCSByEPSG(swerefEPSG());
}

void TzkOpenStreetMap::Open() {
  SetCaption(QStringLiteral("Open street map"));
  // Passes no default address, so the layer cannot be opened until ServerHost returns one for this
  // setting.
  const QString host = TzkMapServices::ServerHost(QStringLiteral("HostOpenStreetMapWMS"), QString());
  if (host.isEmpty())
    throw Exception(QStringLiteral("Adressen till servern för \"Open street map\" är inte inställd (inställningen HostOpenStreetMapWMS)."));
  SetPath(host + QStringLiteral("/cgi-bin/osm_basic.xml?SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.1.1&FORMAT=image/png; mode=24bit&SRS=EPSG:4326"));
  // Goes straight to TGIS_Layer::Open, where the row-based services go through TzkLayerWMS::Open.
  // The path already holds the complete request, with a fixed EPSG:4326.
  TGIS_Layer::Open();
}

// The path is built at construction, so a missing server address throws from here and no layer is
// made.
TzkLayerGoogleMaps::TzkLayerGoogleMaps(TzkGoogleMapsLayerType lt) { SetLayerType(lt); }

// Rebuilds caption and path for the chosen type. The two addresses for the terms of use are looked
// up like hosts, so they can be replaced through settings, but only the tile host is tested for
// being empty.
void TzkLayerGoogleMaps::SetLayerType(TzkGoogleMapsLayerType Value) {
  FLayerType = Value;
  const QString host = TzkMapServices::ServerHost(QStringLiteral("HostGoogleMapsTiles"), QStringLiteral("https://mt1.google.com"));
  if (host.isEmpty())
    throw Exception(QStringLiteral("Adressen till servern för \"Google Maps\" är inte inställd (inställningen HostGoogleMapsTiles)."));
  const QString terms1 = TzkMapServices::ServerHost(QStringLiteral("GoogleMapsTermsUrl1"),
                                                    QStringLiteral("https://maps.google.com/help/terms_maps.html"));
  const QString terms2 = TzkMapServices::ServerHost(QStringLiteral("GoogleMapsTermsUrl2"),
                                                    QStringLiteral("https://www.google.com/intl/en_ALL/policies/privacy"));
  // Any value other than gmltSatellite gives the ordinary map. The choice sets the tile name, the
  // lyrs parameter ("y" or "m") and the caption together.
  const bool satellite = Value == gmltSatellite;
  // A tile layer definition in INI form. The {col}, {row} and {level} marks stay in the text for
  // the kit to fill in for each tile; EPSG 3857 is the Web Mercator system these tiles are cut in.
  const QStringList lines = {
      QStringLiteral("[TatukGIS Layer]"),
      QStringLiteral("Storage=WEBTILES"),
      satellite ? QStringLiteral("Name=google_satellite") : QStringLiteral("Name=google_map"),
      QStringLiteral("Url1=") + host + (satellite ? QStringLiteral("/vt?lyrs=y") : QStringLiteral("/vt?lyrs=m")) +
          QStringLiteral("&x={col}&y={row}&z={level}"),
      QStringLiteral("EPSG=3857"),
      QStringLiteral("Format=png"),
      QStringLiteral("EndLevel=20"),
      QStringLiteral("Space=WORLDMERCATOR"),
      QStringLiteral("Info=Data is subject to term of use detailed at ") + terms1 + QStringLiteral(" and ") + terms2,
  };
  SetCaption(satellite ? QStringLiteral("Google Maps: satellit") : QStringLiteral("Google Maps: karta"));
  // The path is the definition itself, not the name of a file. Its lines are joined by CR LF and
  // closed by a line ".ttkwp", so nothing is written to disk here.
  SetPath(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n.ttkwp"));
}
