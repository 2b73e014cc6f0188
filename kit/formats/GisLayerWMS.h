#pragma once
// Web map service layers (WMS 1.1.1 and 1.3.0).
//
// Path: the service address with the query the program appends, e.g.
//   "https://host/wms?&SERVICE=WMS&LAYERS=a,b&SRS=EPSG:3006&FORMAT=image/png&Transparent=True".
// LAYERS, STYLES, SRS/CRS, FORMAT, TRANSPARENT and VERSION of the path preset the requests; a
// REQUEST of the path is ignored; every other query item is passed on with every request.
//
// Open reads the capabilities (on a worker thread while paints go on): the sub-layers, their
// systems and extents and the GetMap address. The layer's system is the path's SRS/CRS, else the
// viewer's when the service offers it, else EPSG:4326 or the first the service offers. Drawing
// asks for one image per view in the background and shows what has arrived. Remote XML is read
// with QXmlStreamReader and refused when it declares entities.
#include "kit/formats/GisLayerWeb.h"
#include "platform/Property.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

// A remote XML document as a small tree, element and attribute names without prefixes.
struct TGIS_XmlNode {
  QString Name;
  QMap<QString, QString> Attributes;
  QString Text;   // the element's own text, trimmed
  std::vector<std::unique_ptr<TGIS_XmlNode>> Children;
  const TGIS_XmlNode *Child(const QString &name) const;   // the first child of a name (any case)
  std::vector<const TGIS_XmlNode *> ChildrenNamed(const QString &name) const;
  QString ChildText(const QString &name) const;
};
// Parses a document without resolving entities (a document that declares any is refused) and
// within limits of depth and size; false with error set when it is not well-formed.
bool GisReadRemoteXml(const QByteArray &xml, TGIS_XmlNode &root, QString &error);
// The message of a service's exception report ("ServiceExceptionReport", "ExceptionReport"),
// without addresses, query strings or the values of the request's query; empty when the body is
// no such report.
QString GisServiceErrorText(const QByteArray &body, const QUrl &request);
// The EPSG code of a system name as services write it ("EPSG:3006", "urn:ogc:def:crs:EPSG::3006",
// ".../def/crs/EPSG/0/3006", "CRS:84"); 0 when it names none.
int GisEpsgOfCrsName(const QString &name);
// Whether an EPSG system's official axis order puts north (or latitude) first.
bool GisEpsgNorthFirst(int epsg);

class TGIS_LayerWMS;

// A layer of the service, in the flat depth-first list of TGIS_LayerWMS::SubLayers.
class TGIS_LayerWMSSubLayer {
public:
  QString Name() const { return name_; }        // empty for a group that cannot be requested
  QString Caption() const { return caption_; }  // the title
  void SetCaption(const QString &caption) { caption_ = caption; }
  MIRVALO_PROPERTY(bool, Active, active_)
  // The enclosing sub-layer, null for a top one; Layer() is the WMS layer.
  TGIS_LayerWMSSubLayer *ParentLayer() const { return parent_; }
  TGIS_LayerWMS *Layer() const { return owner_; }
  int Depth() const { return depth_; }
  // EPSG codes the service offers for it (inherited from enclosing layers).
  const std::vector<int> &EPSGs() const { return epsgs_; }
  bool Queryable() const { return queryable_; }

private:
  friend class TGIS_LayerWMS;
  QString name_, caption_;
  bool active_ = false;
  bool queryable_ = false;
  int depth_ = 0;
  TGIS_LayerWMSSubLayer *parent_ = nullptr;
  TGIS_LayerWMS *owner_ = nullptr;
  std::vector<int> epsgs_;
  TGIS_Extent wgs84_;   // degrees, when the service gave it
  QMap<int, TGIS_Extent> boxes_;   // per EPSG, in the kit's axis order
};

class TGIS_LayerWMS : public TGIS_LayerWeb {
public:
  TGIS_LayerWMS();
  ~TGIS_LayerWMS() override;

  // "1.1.1" or "1.3.0" as the service answered (after Open).
  QString Version() const { return version_; }
  QString ServiceTitle() const { return title_; }
  // Sub-layers of the capabilities, depth first. The path's LAYERS are active; without them the
  // topmost named layers are.
  const std::vector<std::unique_ptr<TGIS_LayerWMSSubLayer>> &SubLayers() const { return subLayers_; }
  // The LAYERS of GetMap: active named sub-layers, not descending into one that is requested.
  QStringList RequestedLayers() const;
  QStringList ImageFormats() const { return formats_; }
  // The service answered its last request.
  bool Alive() const { return alive_; }

  // The GetMap address over a bounding box in the layer's system.
  QUrl GetMapUrl(const TGIS_Extent &bbox, QSize size) const;
  // The service's answer about the features at a point (in cs; null = the layer's system) of the
  // last drawn view, as text; an empty text when the service has none. Throws EGIS_Exception when
  // the service cannot be asked or answers an error.
  QString GetFeatureInfo(const TGIS_Point &pt, const TGIS_CSCoordinateSystem *cs = nullptr);

  QImage Render(const TGIS_Extent &extent, const TGIS_CSCoordinateSystem *cs, QSize size) override;

protected:
  void doOpen() override;
  void doClose() override;
  void arrived() override;

private:
  void readCapabilities(const QByteArray &xml);
  void addLayer(const TGIS_XmlNode &node, TGIS_LayerWMSSubLayer *parent, std::vector<int> epsgs, int depth);
  QString bboxText(const TGIS_Extent &bbox) const;

  QUrl service_;          // the address without its query
  QStringList passOn_;   // query items passed on, as encoded
  QMap<QString, QString> preset_;   // upper-case keys of the path
  QString version_;
  QString title_;
  QUrl getMap_;
  QUrl getFeatureInfo_;
  QStringList formats_;
  QStringList infoFormats_;
  std::vector<std::unique_ptr<TGIS_LayerWMSSubLayer>> subLayers_;
  int epsg_ = 0;
  bool alive_ = false;
  TGIS_ViewImage view_;
};
