#pragma once
// The GPX 1.1 transfer back-end: the waypoints and tracks of a GPX file into the waypoint and track
// shapefiles, and chosen points of a map layer out as the waypoints of a new GPX file.
#include "gps/zkGPSGetSet.h"
#include "platform/Property.h"

#include <QDateTime>
#include <QStringList>

#include <memory>
#include <vector>

class QXmlStreamReader;

// One GPX point; latitude and longitude are MinDouble while not set.
class TzkGPXPoint {
public:
  TzkGPXPoint() { Reset(); }
  virtual ~TzkGPXPoint() = default;

  void Reset();
  // Reads the element the reader stands on (wpt or trkpt) up to its end; true when the point
  // has a latitude from -90 to 90 and a longitude from -180 to 180, neither of them 0 (what a
  // unit writes for a point without a fix).
  bool FromXML(QXmlStreamReader &Node);

  QString FsName;
  QDateTime FTime;
  // The file gave a readable time (else FTime is the time of reading).
  bool FbTimeRead = false;
  double FdLong = MinDouble;
  double FdLat = MinDouble;
  double FdElevation = 0;
};

class TzkGPXWP : public TzkGPXPoint {
public:
  // The four lines of the waypoint.
  void AsXML(QStringList &lstStr) const;
};

class TzkGPXTrackP : public TzkGPXPoint {};

// The owned items of a GPX element, in file order.
template <class T> class TzkGPXList {
public:
  void Clear() { FList.clear(); }
  int Count() const { return int(FList.size()); }
  T *ItemsGet(int i) const { return FList[size_t(i)].get(); }
  void Add(std::unique_ptr<T> item) { FList.push_back(std::move(item)); }

protected:
  std::vector<std::unique_ptr<T>> FList;
};

class TzkGPXWPs : public TzkGPXList<TzkGPXWP> {
public:
  void AsXML(QStringList &lstStr) const;
};

class TzkGPXTrackSeg : public TzkGPXList<TzkGPXTrackP> {
public:
  // Reads a trkseg element; true when it kept a point. Points not kept are added to Skipped.
  bool FromXML(QXmlStreamReader &Node, int &Skipped);
};

class TzkGPXTrack : public TzkGPXList<TzkGPXTrackSeg> {
public:
  void Clear() {
    TzkGPXList::Clear();
    FsName.clear();
  }
  // Reads a trk element; true when it kept a segment. Points not kept are added to Skipped.
  bool FromXML(QXmlStreamReader &Node, int &Skipped);

  QString FsName;
};

using TzkGPXTracks = TzkGPXList<TzkGPXTrack>;

class TzkGPX : public TzkGPSGetSet {
  Q_OBJECT
public:
  explicit TzkGPX(QObject *Owner = nullptr);

  QStringList &Log() { return FlstLog; }
  TzkGPXWPs &WPs() { return FWPs; }
  TzkGPXTracks &Tracks() { return FTracks; }
  MIRVALO_PROPERTY(QString, GPXPath, FsGPXPath)

  // The file's waypoints and tracks; false (with a log line) when it holds no gpx element.
  // A file that cannot be read or is not well-formed XML throws; DTDs are refused.
  bool LoadFromFile(const QString &sPath);
  // The same on the bytes of a file.
  bool LoadFromData(const QByteArray &Data);
  // The document without its extensions elements.
  static QByteArray CutExtensions(QByteArray Data);

  // The waypoints and track points the last file gave, and those it held without a valid
  // position (passed over).
  int PointsRead() const;
  int PointsSkipped() const { return FiSkipped; }

  void AsXML(QStringList &lstStr) const;
  // The document as UTF-8 with a byte-order mark and CR LF between lines; throws when it
  // cannot be written.
  void Save2File(const QString &sPath) const;

  // The import; FilesWritten names none for a kind the file did not hold.
  bool GetFromGPS();
  bool SetToGPS();

  static QString TxtNoGPX() { return QStringLiteral("Ej en GPX-fil angiven"); }

private:
  QStringList FlstLog;
  TzkGPXWPs FWPs;
  TzkGPXTracks FTracks;
  QString FsGPXPath;
  int FiSkipped = 0;
};
