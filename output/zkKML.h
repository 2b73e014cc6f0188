#pragma once
// A small KML 2.2 writer: a document with shared styles and a tree of folders of placemarks, each
// with a point and a polygon, written line by line. Grid coordinates (RT90 or SWEREF 99 TM) become
// WGS 84 longitude and latitude as they are set. Nothing here reads KML.
#include "platform/Property.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TGIS_Shape;

class TzkKMLBasic1 {
public:
  virtual ~TzkKMLBasic1() = default;
  MIRVALO_PROPERTY(QString, Name, FsName)
  MIRVALO_PROPERTY(QString, Description, FsDescription)
  MIRVALO_PROPERTY(bool, Open, FbOpen)
  MIRVALO_PROPERTY(bool, Visibility, FbVisibility)

protected:
  // Name, open, visibility and (when set) description lines of folders and placemarks.
  void basicAsXML(QStringList &lst) const;

private:
  QString FsName, FsDescription;
  bool FbOpen = true;
  bool FbVisibility = false;
};

class TzkKMLPoint {
public:
  QString Coords() const { return FsCoords; }
  // A polygon gives its centroid, any other shape its first point.
  void CoordsSet(const TGIS_Shape &shp, double dHeight);
  bool HasData() const { return !FsCoords.isEmpty(); }
  void AsXML(QStringList &lst) const;

private:
  QString FsCoords;
};

class TzkKMLPolygon {
public:
  MIRVALO_PROPERTY(QString, AltitudeMode, FsAltitudeMode)
  MIRVALO_PROPERTY(QString, Extrude, FsExtrude)
  const QStringList &OuterRings() const { return FlstOuter; }
  const QStringList &InnerRings() const { return FlstInner; }
  // Per outer ring the blank-separated indexes of its holes in InnerRings.
  const QStringList &OuterInner() const { return FlstOuterInner; }

  // Rings from a polygon shape; a part inside an odd number of other parts is a hole.
  void CoordsSet(const TGIS_Shape &shp, double dHeight);
  bool HasData() const { return !FlstOuter.isEmpty(); }
  bool HasHoles() const { return !FlstInner.isEmpty(); }
  bool IsMulti() const { return FlstOuter.size() > 1 || HasHoles(); }
  void AsXML(QStringList &lst) const;

private:
  QString FsAltitudeMode = QStringLiteral("clampToGround");
  QString FsExtrude = QStringLiteral("0");
  QStringList FlstOuter, FlstInner, FlstOuterInner;
};

class TzkKMLPlaceMark : public TzkKMLBasic1 {
public:
  TzkKMLPoint &Point() { return FPoint; }
  TzkKMLPolygon &Polygon() { return FPolygon; }
  MIRVALO_PROPERTY(QString, StyleURL, FsStyleURL)
  void AsXML(QStringList &lst) const;

private:
  TzkKMLPoint FPoint;
  TzkKMLPolygon FPolygon;
  QString FsStyleURL;
};

// Scales and widths of -1 are not set.
struct TzkKMLIconStyle {
  QString Color, HRef;
  double Scale = -1;
  void AsXML(QStringList &lst) const;
};
struct TzkKMLLabelStyle {
  QString Color;
  double Scale = -1;
  void AsXML(QStringList &lst) const;
};
struct TzkKMLLineStyle {
  QString Color;
  double Width = -1;
  void AsXML(QStringList &lst) const;
};
struct TzkKMLPolyStyle {
  QString Color;
  void AsXML(QStringList &lst) const;
};

class TzkKMLStyle {
public:
  MIRVALO_PROPERTY(QString, Id, FsId)
  TzkKMLIconStyle &IconStyle() { return FIconStyle; }
  TzkKMLLabelStyle &LabelStyle() { return FLabelStyle; }
  TzkKMLLineStyle &LineStyle() { return FLineStyle; }
  TzkKMLPolyStyle &PolyStyle() { return FPolyStyle; }
  void AsXML(QStringList &lst) const;

private:
  QString FsId;
  TzkKMLIconStyle FIconStyle;
  TzkKMLLabelStyle FLabelStyle;
  TzkKMLLineStyle FLineStyle;
  TzkKMLPolyStyle FPolyStyle;
};

// An owning list: Add makes, appends and returns a new item.
template <typename T>
class TzkKMLList {
public:
  T *Add() {
    FItems.push_back(std::make_unique<T>());
    return FItems.back().get();
  }
  T *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  int Count() const { return int(FItems.size()); }
  void Clear() { FItems.clear(); }
  void AsXML(QStringList &lst) const {
    for (const auto &item : FItems) item->AsXML(lst);
  }

protected:
  std::vector<std::unique_ptr<T>> FItems;
};

class TzkKMLFolder;
using TzkKMLPlaceMarks = TzkKMLList<TzkKMLPlaceMark>;
using TzkKMLStyles = TzkKMLList<TzkKMLStyle>;
class TzkKMLFolders : public TzkKMLList<TzkKMLFolder> {
public:
  // Some folder, at any depth, holds a placemark.
  bool HasData() const;
};

class TzkKMLFolder : public TzkKMLBasic1 {
public:
  TzkKMLPlaceMarks &PlaceMarks() { return FPlaceMarks; }
  TzkKMLFolders &Folders() { return FFolders; }
  // Off: the folder is left out while it holds no placemark at any depth.
  MIRVALO_PROPERTY(bool, AsXMLIfEmpty, FbAsXMLIfEmpty)
  bool HasData() const { return FPlaceMarks.Count() > 0 || FFolders.HasData(); }
  void AsXML(QStringList &lst) const;

private:
  TzkKMLPlaceMarks FPlaceMarks;
  TzkKMLFolders FFolders;
  bool FbAsXMLIfEmpty = true;
};

// Its name, description, open and visibility are those of folders and placemarks; only the
// document writes them in its own way.
class TzkKMLDocument : public QObject, public TzkKMLBasic1 {
public:
  explicit TzkKMLDocument(QObject *Owner = nullptr);
  ~TzkKMLDocument() override;

  QStringList &Log() { return FLog; }
  TzkKMLStyles &Styles() { return FStyles; }
  TzkKMLFolders &Folders() { return FFolders; }
  // For callers only: placemarks reach the file through folders.
  TzkKMLPlaceMarks &PlaceMarks() { return FPlaceMarks; }

  void AsXML(QStringList &lst) const;
  // UTF-8 with a byte-order mark and CR LF line ends, replacing the file; throws Exception when
  // it cannot be written.
  void Save2File(const QString &sPath) const;

private:
  QStringList FLog;
  TzkKMLStyles FStyles;
  TzkKMLFolders FFolders;
  TzkKMLPlaceMarks FPlaceMarks;
};

// The text of a folder's or placemark's name or description: "&", a line break (CR LF, LF or CR),
// "<" and ">" in that order, so that a line break shows as one in the balloon.
QString zkKMLEscape(const QString &s);
