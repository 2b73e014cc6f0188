#pragma once
// The plan KML: per sameby its boundary, its grazing lands by land type and by season, and at the
// inside level its inventory points, each placemark styled and with a Swedish balloon text.
#include "output/zkKML.h"
#include "platform/Property.h"

class TGIS_Shape;
class TzkKMLFolder;
class TzkRBPExportSameBy;
class TzkRBPExportShapes;
class TzkArstid;

enum TzkKMLLevel { kmlInternal, kmlExternal, kmlSummary };

class TzkRBPKML : public TzkKMLDocument {
public:
  explicit TzkRBPKML(QObject *Owner = nullptr);

  MIRVALO_PROPERTY(TzkRBPExportSameBy *, SameBy, FSameBy)
  MIRVALO_PROPERTY(TzkKMLLevel, Level, FLevel)
  MIRVALO_PROPERTY(bool, DoClipVisibleExtent, FbDoClipVisibleExtent)
  MIRVALO_PROPERTY(bool, DoClipEverPolyToVisibleExtent, FbDoClipEverPolyToVisibleExtent)

  // Appends the current set's sameby folder; false when the set fails its check or filling
  // fails (the message in Log, what was added stays).
  bool Execute();
  void Save(const QString &sFileName) const { Save2File(sFileName); }

  // The balloon text of a grazing-land polygon at this document's level.
  QString BalloonText(const QString &sKind, const TGIS_Shape &shp) const;
  // The balloon text of an inventory point.
  static QString InvPktText(const TGIS_Shape &shp);

  // The setting (under the program's settings key) with the server part of the icon URLs;
  // empty, the default, leaves the styles without icon references.
  static QString IconHostValueName() { return QStringLiteral("KMLIconHost"); }

private:
  void addStyles();
  void landTypeFolders(TzkKMLFolder &parent, const TzkArstid *season, const QString &sSuffix);
  void placeMarks(const TzkRBPExportShapes &shapes, const TzkArstid *season, const QString &sStyle,
                  const QString &sKind, TzkKMLFolder &folder);
  void invPkts();

  TzkRBPExportSameBy *FSameBy = nullptr;
  TzkKMLFolder *FFolderBy = nullptr;
  TzkKMLFolder *FFolderTyp = nullptr;
  TzkKMLFolder *FFolderArstider = nullptr;
  TzkKMLLevel FLevel = kmlSummary;
  bool FbDoClipVisibleExtent = false;
  bool FbDoClipEverPolyToVisibleExtent = false;
};
