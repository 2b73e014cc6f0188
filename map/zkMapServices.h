#pragma once
// Map services the user can add to the map: a WMS address, an ArcGIS map service's export
// address (shown as web tiles) or a web-tiles layer definition file, with caption, sub-layers,
// image format and transparency. TzkMapServices holds the built-in catalogue or the user's own
// list, kept in "MapServicesOwn.ini" of the project folder.
//
// A service owns the layer its Open makes until a caller takes the layer over by setting the
// service's type to mstNone.
#include "platform/Property.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TGIS_Layer;
class TzkControlsTexts;

// A text of the text holder, its Swedish text while the holder has none.
QString zkControlText(QString TzkControlsTexts::*field, const char *swedish);

enum TzkMapServiceType { mstNone = 0, mstWMS = 1, mstWebTiles = 2, mstVector = 3 };

class TzkMapService {
public:
  TzkMapService();
  ~TzkMapService();
  Q_DISABLE_COPY(TzkMapService)

  MIRVALO_PROPERTY(bool, Selected, FbSelected)
  TzkMapServiceType ServiceType() const { return FType; }
  // mstNone also lets go of the layer without freeing it.
  void SetServiceType(TzkMapServiceType Value);
  TGIS_Layer *Layer() const { return FLayer.get(); }
  MIRVALO_PROPERTY(QString, ConnectionString, FsConnectionString)
  QString Caption() const { return FsCaption; }
  void SetCaption(const QString &Value);
  bool Transparent() const { return FbTransparent; }
  void SetTransparent(bool Value);
  MIRVALO_PROPERTY(QString, ImageFormat, FsImageFormat)
  QStringList &MySubLayers() { return FlstMySubLayers; }
  const QStringList &MySubLayers() const { return FlstMySubLayers; }

  // Copies everything but the layer; returns this service.
  TzkMapService &Assign(const TzkMapService &SrcService);
  bool IsHTTP() const;
  bool IsOpened() const;
  // Makes and opens the layer at once (the kit's errors pass on); mstNone and mstVector services
  // and an empty address open nothing. With bQuerySubLayers the address asks for the service's
  // sub-layers only.
  void Open(bool bQuerySubLayers = false);
  // The kit's path of the service with iEPSG as the requested system. A map export's layer
  // definition is written to a file of its own in the program's temporary folder (throws when it
  // cannot be written).
  QString PathBuild(int iEPSG, bool bQuerySubLayers = false) const;

private:
  QString resolvedConnection() const;

  bool FbSelected = false;
  TzkMapServiceType FType = mstNone;
  std::unique_ptr<TGIS_Layer> FLayer;
  QString FsConnectionString;
  QString FsCaption;
  bool FbTransparent = true;
  QString FsImageFormat = QStringLiteral("image/png");
  QStringList FlstMySubLayers;
};

class TzkMapServices {
public:
  TzkMapServices() = default;
  ~TzkMapServices() { Clear(); }
  Q_DISABLE_COPY(TzkMapServices)

  void Clear() { FItems.clear(); }
  int Count() const { return int(FItems.size()); }
  TzkMapService *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  TzkMapService *Add(std::unique_ptr<TzkMapService> Service);
  // Takes a service out and frees it.
  void Delete(int iInd);
  void Exchange(int i, int j);
  int IndexOf(const TzkMapService *Service) const;

  // The built-in catalogue; returns the count.
  int ReadStandard();
  // The own list of FileName4Own (empty when the file is missing); returns the count.
  int ReadOwn();
  int ReadOwn(const QString &sFileName);
  // Replaces the own-services file, sections numbered from 0. Throws when it cannot be written.
  void SaveOwn() const;
  void SaveOwn(const QString &sFileName) const;
  // <MyAppFiles>/Projekt/MapServicesOwn.ini
  static QString FileName4Own();

  // The scheme and host of a catalogue server: the setting of that name, else its published host.
  static QString ServerHost(const QString &sSetting, const QString &sDefault);

private:
  std::vector<std::unique_ptr<TzkMapService>> FItems;
};
