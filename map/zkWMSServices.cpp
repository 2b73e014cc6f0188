#include "map/zkWMSServices.h"

#include "core/zkControlsForm.h"
#include "core/zkCoordinateSystem.h"
#include "core/zkDefs.h"
#include "kit/GisCS.h"
#include "kit/widgets/GisViewer.h"
#include "map/zkMapServices.h"
#include "platform/Exception.h"

namespace {

using C = TfrmControls;
constexpr const char *kLSTGeo = "HostLSTGeoServices";
constexpr const char *kLSTGeoHost = "https://ext-geoservices.lansstyrelsen.se";
constexpr const char *kNV = "HostNVGeodata";
constexpr const char *kNVHost = "https://geodata.naturvardsverket.se";
constexpr const char *kSKS = "HostSKSGeodataPortal";
constexpr const char *kSKSHost = "https://geodpags.skogsstyrelsen.se";
constexpr const char *kSKSQuery = "/MapServer/WmsServer?&REQUEST=GetCapabilities&SERVICE=WMS&STYLES=%20&FORMAT=image/png&TRANSPARENT=TRUE";
constexpr const char *kPngSuffix = "&FORMAT=image/png&TRANSPARENT=TRUE&STYLES=";

using F = TzkWMSService;
const F::TDef kLSTRiksInt{F::fA, "TzkWMSLSTRiksInt", &C::TxtWMSLstRiksInt, "LST: Riksintressen", kLSTGeo, kLSTGeoHost,
                          "/ArcGIS/services/riksintressen/MapServer/WMSServer?", kPngSuffix, false};
const F::TDef kVMI{F::fA, "TzkWMSVMI", &C::TxtWMSVMI, "VMI - våtmarksinvntering", kNV, kNVHost,
                   "/arcgis/services/Vatmarksinventering/MapServer/WMSServer?", kPngSuffix, false};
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
const F::TDef kLSTVindbrukskollen{F::fA, "TzkWMSLSTVindbrukskollen", &C::TxtWMSLSTVindbrukskollen, "LST: Vindbrukskollen",
                                  "HostLSTGeodata", "https://ext-geodata.lansstyrelsen.se",
                                  "/arcgis/services/WMS/LST_wms_vindbrukskollen/MapServer/WMSserver?&SERVICE=WMS&FORMAT=image/png"
                                  "&TRANSPARENT=TRUE&STYLES=",
                                  "", false};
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
const F::TDef kVidezizozaRenskotselomradet{
    F::fC, "TzkWMSVidezizozaRenskotselomradet", &C::TxtWMSVidezizozaRenskotselomradet, "Videzizoza - renskötselområdet",
    "HostVidezizozaGIS", "",
    "/wss/service/ags-relay/AGS_RBP/guest/arcgis/arcgis/services/INSPIRE/Renskotselomr/MapServer/WMSServer?&REQUEST=GetCapabilities"
    "&SERVICE=WMS&STYLES=%20&FORMAT=image/png&TRANSPARENT=TRUE",
    "", true};
const F::TDef kNorgeTopo{F::fC, "TzkWMSNorgeTopo", &C::TxtWMSNorgeTopo, "Topografisk (NO kartverket)", "HostKartverketWMS",
                         "https://openwms.statkart.no",
                         "/skwms1/wms.topo4?request=GetCapabilities&Service=WMS&Version=1.3.0&Layers=topo4_WMS", "", true};
const F::TDef kNorgeReinDrift{F::fC, "TzkWMSNorgeReinDrift", &C::TxtWMSNorgeReinDrift, "Reindrift - Norge", "HostReindriftNorge", "",
                              "/cgi-bin/reindrift", "", false};

int swerefEPSG() {
  const TzkCoordinateSystem *css = zkDefs ? zkDefs->CoordinateSystems() : nullptr;
  return css && css->CSSweRef99TM() ? css->CSSweRef99TM()->EPSG() : 3006;
}

}  // namespace

QString TzkWMSService::server() const {
  const QString host = TzkMapServices::ServerHost(QString::fromLatin1(FDef.HostSetting), QString::fromUtf8(FDef.HostDefault));
  if (host.isEmpty())
    throw Exception(QStringLiteral("Adressen till servern för \"%1\" är inte inställd (inställningen %2).")
                        .arg(zkControlText(FDef.CaptionText, FDef.Caption), QString::fromLatin1(FDef.HostSetting)));
  return host;
}

void TzkWMSService::Open() {
  if (FDef.Family != fA && IsOpened()) return;
  if (FDef.Family == fC) SetName(QString::fromLatin1(FDef.ClassName));
  SetCaption(zkControlText(FDef.CaptionText, FDef.Caption));
  if (FDef.Family == fA) {
    SetPath(server() + QString::fromUtf8(FDef.Path) + QStringLiteral("&SRS=EPSG:%1").arg(swerefEPSG()) + QString::fromUtf8(FDef.Suffix));
  } else {
    SetPath(server() + QString::fromUtf8(FDef.Path) + QString::fromUtf8(FDef.Suffix));
    if (FDef.SRSAdd && zkDefs) SRSAdd(zkDefs->RefSysEPSG());
  }
  TzkLayerWMS::Open();
}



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

TzkWMSLSTVindbrukskollen::TzkWMSLSTVindbrukskollen() : TzkWMSService(kLSTVindbrukskollen) {}

void TzkWMSLSTVindbrukskollen::Open() {
  SetCaption(zkControlText(FDef.CaptionText, FDef.Caption));
  TGIS_ViewerWnd *viewer = zkDefs ? zkDefs->ViewerWnd() : nullptr;
  const int viewerEPSG = viewer && viewer->CS() ? viewer->CS()->EPSG() : 0;
  const int epsg = viewerEPSG > 0 ? viewerEPSG : (zkDefs ? zkDefs->RefSysEPSG() : 3006);
  SetPath(server() + QString::fromUtf8(FDef.Path) + QStringLiteral("&SRS=EPSG:%1").arg(epsg));
  TzkLayerWMS::Open();
}

void TzkWMSLSTVindbrukskollen::doOpen() {
  TzkWMSService::doOpen();
  const auto &subs = SubLayers();
  if (subs.size() <= 9) return;
  subs[0]->SetActive(false);
  for (size_t i : {7u, 8u, 9u}) subs[i]->SetActive(true);
}

TzkWMSSKSSkogOchHistoria::TzkWMSSKSSkogOchHistoria() : TzkWMSService(kSKSSkogOchHistoria) {}

void TzkWMSSKSSkogOchHistoria::doOpen() {
  TzkWMSService::doOpen();
  SetCSByEPSG(swerefEPSG());
}

void TzkOpenStreetMap::Open() {
  SetCaption(QStringLiteral("Open street map"));
  const QString host = TzkMapServices::ServerHost(QStringLiteral("HostOpenStreetMapWMS"), QString());
  if (host.isEmpty())
    throw Exception(QStringLiteral("Adressen till servern för \"Open street map\" är inte inställd (inställningen HostOpenStreetMapWMS)."));
  SetPath(host + QStringLiteral("/cgi-bin/osm_basic.xml?SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.1.1&FORMAT=image/png; mode=24bit&SRS=EPSG:4326"));
  TGIS_Layer::Open();
}
