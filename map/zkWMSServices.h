#pragma once
// The fixed public web map services as layers of their own: each knows its caption, server
// (a host setting) and request. Their first Open outside a viewer sets caption and path only;
// the viewer's open does the requests.
#include "kit/formats/GisLayerWebTiles.h"
#include "map/zkLayerWMS.h"

#include <QString>

class TzkControlsTexts;

class TzkWMSService : public TzkLayerWMS {
public:
  // A: the request asks for SWEREF 99 TM; B: a fixed capabilities address; C: as B, the layer
  // named like its class.
  enum TFamily { fA, fB, fC };
  struct TDef {
    TFamily Family;
    const char *ClassName;
    QString TzkControlsTexts::*CaptionText;
    const char *Caption;
    const char *HostSetting;
    const char *HostDefault;  // empty: the address must be set before the service opens
    const char *Path;
    const char *Suffix;
    bool SRSAdd;
  };
  explicit TzkWMSService(const TDef &Def) : FDef(Def) {}
  // Throws when the server's address is not set.
  virtual void Open();

protected:
  QString server() const;
  const TDef &FDef;
};

#define MIRVALO_WMS_SERVICE(Name) \
  class Name : public TzkWMSService { \
  public: \
    Name(); \
  };
MIRVALO_WMS_SERVICE(TzkWMSLSTRiksInt)
MIRVALO_WMS_SERVICE(TzkWMSVMI)
MIRVALO_WMS_SERVICE(TzkWMSMiljoDataPortalen)
MIRVALO_WMS_SERVICE(TzkWMSNatura2000)
MIRVALO_WMS_SERVICE(TzkWMSLSTKvalFakt)
MIRVALO_WMS_SERVICE(TzkWMSLSTMiljoKvalitetsNormer)
MIRVALO_WMS_SERVICE(TzkWMSLSTMiljoProblem)
MIRVALO_WMS_SERVICE(TzkWMSLSTRiskBedomningar)
MIRVALO_WMS_SERVICE(TzkWMSLSTStatusKlassningar)
MIRVALO_WMS_SERVICE(TzkWMSLSTMiljoData)
MIRVALO_WMS_SERVICE(TzkWMSSKSBiotopSkydd)
MIRVALO_WMS_SERVICE(TzkWMSSKSNVAvtal)
MIRVALO_WMS_SERVICE(TzkWMSSKSSumpskogar)
MIRVALO_WMS_SERVICE(TzkWMSSKSNyckelbiotoper)
MIRVALO_WMS_SERVICE(TzkWMSSKSNyckelbiotoperSkogsbruk)
MIRVALO_WMS_SERVICE(TzkWMSSKSAvvAnmal)
MIRVALO_WMS_SERVICE(TzkWMSSKSAvvUtford)
MIRVALO_WMS_SERVICE(TzkWMSSKSNaturvarden)
MIRVALO_WMS_SERVICE(TzkWMSFornsok)
MIRVALO_WMS_SERVICE(TzkWMSVidezizozaRenskotselomradet)
MIRVALO_WMS_SERVICE(TzkWMSNorgeTopo)
MIRVALO_WMS_SERVICE(TzkWMSNorgeReinDrift)
MIRVALO_WMS_SERVICE(TzkWMSVidezizozaOrtoLM)
MIRVALO_WMS_SERVICE(TzkWMSVidezizozaFastLM)
MIRVALO_WMS_SERVICE(TzkWMSVidezizozaTopoLM)
#undef MIRVALO_WMS_SERVICE

// Asks for the viewer's system (the user's when the viewer has none); with more than nine
// sub-layers it shows the 8th to 10th instead of the first.
class TzkWMSLSTVindbrukskollen : public TzkWMSService {
public:
  TzkWMSLSTVindbrukskollen();
  void Open() override;

protected:
  void doOpen() override;
};

// Always in SWEREF 99 TM.
class TzkWMSSKSSkogOchHistoria : public TzkWMSService {
public:
  TzkWMSSKSSkogOchHistoria();

protected:
  void doOpen() override;
};

// The national land survey's orthophotos of 1960, behind the access token LMApiToken. Open refuses
// without a token; the token never appears in a message.
class TzkWMSLMHistOrto60 : public TzkWMSService {
public:
  TzkWMSLMHistOrto60();
  void Open() override;
  // The text with the access token masked, for messages that may quote an address.
  static QString TokenHidden(QString sText);

protected:
  void doOpen() override;
};

// Satellite or road-map tiles of the map provider; setting the type rebuilds the definition.
enum TzkGoogleMapsLayerType { gmltSatellite, gmltMap };
class TzkLayerGoogleMaps : public TGIS_LayerWebTiles {
public:
  explicit TzkLayerGoogleMaps(TzkGoogleMapsLayerType lt);
  TzkGoogleMapsLayerType LayerType() const { return FLayerType; }
  // Throws when the tile server's address is not set.
  void SetLayerType(TzkGoogleMapsLayerType Value);

private:
  TzkGoogleMapsLayerType FLayerType = gmltSatellite;
};

// An OpenStreetMap WMS; opened at once, without white transparency.
class TzkOpenStreetMap : public TGIS_LayerWMS {
public:
  void Open();
};
