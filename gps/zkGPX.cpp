/*
 * Reads a GPX file into waypoints and tracks and turns them into shapefiles, and writes chosen map
 * shapes as the waypoints of a GPX file. On import GetFromGPS loads the whole file before it makes
 * a shapefile, so an unreadable file leaves earlier results alone. While loading, one stream
 * reader is handed down from element to element; each FromXML reads its own element to the end and
 * tells whether it is worth keeping. Both directions use the waypoint list FWPs and empty it
 * before filling it.
 */
#include "gps/zkGPX.h"

#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "platform/Exception.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <optional>

namespace {

bool isName(const QXmlStreamReader &r, const char *name) {
  // The reader's name comes without its namespace prefix, so a prefixed "wpt" matches too.
  return r.name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// A number with "." or "," as the decimal separator; nothing when empty or unreadable.
std::optional<double> readNumber(QString text) {
  text = text.trimmed();
  if (text.isEmpty()) return std::nullopt;
  // "59,5" and "59.5" both give 59.5, but "1.234,5" becomes "1.234.5" and is refused.
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok) return std::nullopt;
  return v;
}

// "yyyy-mm-ddThh:mm:ss" with anything after the seconds passed over; taken as written.
std::optional<QDateTime> readTime(const QString &text) {
  const qsizetype t = text.indexOf(QLatin1Char('T'));
  if (t < 0) return std::nullopt;
  const QDate d = QDate::fromString(text.left(t).trimmed(), QStringLiteral("yyyy-MM-dd"));
  // Exactly eight characters after the "T" are used: "08:15:30.5Z" gives 08:15:30, and a zone or
  // offset does not shift the time.
  const QTime tm = QTime::fromString(text.mid(t + 1, 8), QStringLiteral("hh:mm:ss"));
  if (!d.isValid() || !tm.isValid()) return std::nullopt;
  return QDateTime(d, tm);
}

// Leaves the reader on the element's end tag, as the readNextStartElement loops that call it need.
QString elementText(QXmlStreamReader &r) { return r.readElementText(QXmlStreamReader::SkipChildElements); }

QString escaped(QString s) {
  // The ampersand has to come first: done last, it would turn the "&lt;" made from "<" into
  // "&amp;lt;".
  s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
  s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
  s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
  return s;
}

// The time texts of a GPS point.
void setTime(TGPSPoint &p, const QDateTime &t) {
  p.SetYear(QString::number(t.date().year()));
  p.SetMonth(QString::number(t.date().month()));
  p.SetDay(QString::number(t.date().day()));
  p.SetHour(QString::number(t.time().hour()));
  p.SetMin(QString::number(t.time().minute()));
  p.SetSec(QString::number(t.time().second()));
}

void setWGS84(TGPSPoint &p, const TzkGPXPoint &g) {
  p.WGS84().SetLat(g.FdLat);
  p.WGS84().SetLong(g.FdLong);
  p.WGS84().SetGH(g.FdElevation);
}

} // namespace

// ---- points

void TzkGPXPoint::Reset() {
  FsName.clear();
  // The current time stands in until a time element is read; FbTimeRead tells which of the two
  // FTime holds.
  FTime = QDateTime::currentDateTime();
  FbTimeRead = false;
  FdLong = MinDouble;
  FdLat = MinDouble;
  FdElevation = 0;
}

bool TzkGPXPoint::FromXML(QXmlStreamReader &Node) {
  Reset();
  // The attributes belong to the start tag the reader stands on, so they are taken before the loop
  // below moves it to the children.
  for (const QXmlStreamAttribute &a : Node.attributes()) {
    const auto name = a.name();
    // A missing or unreadable position leaves the point unset rather than at 0.
    if (name.compare(QLatin1String("lat"), Qt::CaseInsensitive) == 0) {
      // A latitude of 91 is treated like a missing one: FdLat keeps MinDouble and the point is
      // refused at the end.
      if (const auto v = readNumber(a.value().toString()); v && *v >= -90 && *v <= 90) FdLat = *v;
    } else if (name.compare(QLatin1String("lon"), Qt::CaseInsensitive) == 0) {
      if (const auto v = readNumber(a.value().toString()); v && *v >= -180 && *v <= 180) FdLong = *v;
    }
  }
  // Each branch must use up its child element to the end tag; otherwise the next call would step
  // into that child and take its contents for children of the point.
  while (Node.readNextStartElement()) {
    // A missing or unreadable elevation is 0, which TShapeWP::Add later replaces with the terrain
    // height.
    if (isName(Node, "ele")) FdElevation = readNumber(elementText(Node)).value_or(0);
    else if (isName(Node, "name")) FsName = elementText(Node);
    else if (isName(Node, "time")) {
      if (const auto t = readTime(elementText(Node))) {
        FTime = *t;
        FbTimeRead = true;
      }
    } else Node.skipCurrentElement();
  }
  // The verdict comes last, when the element is fully read, so the caller can go on with the next
  // element after a refused point too.
  return FdLat != MinDouble && FdLong != MinDouble && TzkGPSGetSet::IsFix(FdLat, FdLong);
}

void TzkGPXWP::AsXML(QStringList &lstStr) const {
  // Eight decimals of a degree are about a millimetre on the ground; the elevation is rounded to
  // whole metres.
  lstStr << QString::asprintf("<wpt lat=\"%.8f\" lon=\"%.8f\">", FdLat, FdLong)
         << QString::asprintf("<ele>%.0f</ele>", FdElevation)
         << QStringLiteral("<name>%1</name>").arg(escaped(FsName)) << QStringLiteral("</wpt>");
}

void TzkGPXWPs::AsXML(QStringList &lstStr) const {
  for (const auto &wp : FList) wp->AsXML(lstStr);
}

bool TzkGPXTrackSeg::FromXML(QXmlStreamReader &Node, int &Skipped) {
  Clear();
  while (Node.readNextStartElement()) {
    if (!isName(Node, "trkpt")) {
      Node.skipCurrentElement();
      continue;
    }
    auto p = std::make_unique<TzkGPXTrackP>();
    if (p->FromXML(Node)) FList.push_back(std::move(p));
    else ++Skipped;
  }
  // A segment whose points were all refused is reported as empty and dropped by the track, though
  // its points stay in the Skipped count.
  return !FList.empty();
}

bool TzkGPXTrack::FromXML(QXmlStreamReader &Node, int &Skipped) {
  Clear();
  while (Node.readNextStartElement()) {
    if (isName(Node, "name")) FsName = elementText(Node);
    else if (isName(Node, "trkseg")) {
      auto seg = std::make_unique<TzkGPXTrackSeg>();
      // Only segments with points are kept, and a track left with none is dropped in turn.
      // GetFromGPS relies on this: the first point of the first segment exists in every kept
      // track.
      if (seg->FromXML(Node, Skipped)) FList.push_back(std::move(seg));
    } else Node.skipCurrentElement();
  }
  return !FList.empty();
}

// ---- TzkGPX

TzkGPX::TzkGPX(QObject *Owner) : TzkGPSGetSet(Owner) {}

// Works on the raw bytes before parsing, so only the exact tags without prefix or attributes are
// cut: "a<extensions>x</extensions>b" becomes "ab". An opening tag without a closing one stays,
// and the parser deals with it.
QByteArray TzkGPX::CutExtensions(QByteArray Data) {
  static const QByteArray open("<extensions>"), close("</extensions>");
  qsizetype from = 0;
  for (;;) {
    const qsizetype a = Data.indexOf(open, from);
    if (a < 0) break;
    const qsizetype b = Data.indexOf(close, a + open.size());
    if (b < 0) break;
    Data.remove(a, b + close.size() - a);
    // After the cut, the text that followed lies at a, so the search goes on there without
    // rescanning what came before.
    from = a;
  }
  return Data;
}

bool TzkGPX::LoadFromFile(const QString &sPath) {
  QFile f(sPath);
  if (!f.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Kan inte läsa GPX-filen %1: %2").arg(sPath, f.errorString()));
  return LoadFromData(f.readAll());
}

// Counts the points kept, in waypoints and in track segments together; refused ones are in
// FiSkipped instead.
int TzkGPX::PointsRead() const {
  int n = FWPs.Count();
  for (int t = 0; t < FTracks.Count(); ++t) {
    const TzkGPXTrack &trk = *FTracks.ItemsGet(t);
    for (int s = 0; s < trk.Count(); ++s) n += trk.ItemsGet(s)->Count();
  }
  return n;
}

bool TzkGPX::LoadFromData(const QByteArray &Data) {
  FWPs.Clear();
  FTracks.Clear();
  FiSkipped = 0;
  QXmlStreamReader r(CutExtensions(Data));
  bool found = false;
  while (!r.atEnd()) {
    r.readNext();
    // Outside files bring no declarations of their own: no DTD, so no entity expansion either.
    if (r.isDTD()) throw Exception(QStringLiteral("GPX-filen innehåller en DTD, som inte läses"));
    if (!r.isStartElement()) continue;
    if (!isName(r, "gpx")) {
      // Another root element is skipped whole, so found stays false and the file is reported as
      // not being GPX.
      r.skipCurrentElement();
      continue;
    }
    found = true;
    while (r.readNextStartElement()) {
      if (isName(r, "wpt")) {
        auto wp = std::make_unique<TzkGPXWP>();
        if (wp->FromXML(r)) FWPs.Add(std::move(wp));
        else ++FiSkipped;
      } else if (isName(r, "trk")) {
        auto trk = std::make_unique<TzkGPXTrack>();
        if (trk->FromXML(r, FiSkipped)) FTracks.Add(std::move(trk));
      } else r.skipCurrentElement();
    }
  }
  // The loops end in the same way at an error as at the end of an element, so a broken file is
  // only told apart here. What was read before the error is thrown away: a file cut off halfway
  // gives no points at all.
  if (r.hasError()) {
    FWPs.Clear();
    FTracks.Clear();
    FiSkipped = 0;
    throw Exception(QStringLiteral("GPX-filen kan inte läsas (rad %1): %2").arg(r.lineNumber()).arg(r.errorString()));
  }
  if (!found) {
    FlstLog << TxtNoGPX();
    return false;
  }
  return true;
}

// Writes waypoints only; tracks still held from an import are left out.
void TzkGPX::AsXML(QStringList &lstStr) const {
  lstStr << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
         << QStringLiteral("<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" creator=\"Mirvalo\" version=\"1.1\" "
                           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                           "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
                           "http://www.topografix.com/GPX/1/1/gpx.xsd\">");
  FWPs.AsXML(lstStr);
  lstStr << QStringLiteral("</gpx>");
}

void TzkGPX::Save2File(const QString &sPath) const {
  QStringList lines;
  AsXML(lines);
  // QSaveFile writes beside the target and takes its name only at commit, so a failed write leaves
  // an earlier file as it was.
  QSaveFile f(sPath);
  const QByteArray data = QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8();
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
    throw Exception(QStringLiteral("Kan inte skriva GPX-filen %1: %2").arg(sPath, f.errorString()));
}

bool TzkGPX::GetFromGPS() {
  FlstWritten.clear();
  if (!LoadFromFile(FsGPXPath)) return false;
  // Making a TShapeWP deletes the old files on its path, so it is made only when there are
  // waypoints to write. The same holds for the tracks below.
  if (FWPs.Count() > 0) {
    // A TTrack serves here as a plain list, the form that TShapeWP::Add takes.
    TTrack wps;
    for (int i = 0; i < FWPs.Count(); ++i) {
      const TzkGPXWP &g = *FWPs.ItemsGet(i);
      auto wp = std::make_unique<TWP>();
      TGPSPoint &p = wp->Pnt();
      p.SetPType(QStringLiteral("W"));
      p.SetName(g.FsName);
      setWGS84(p, g);
      // Its own time when the file gives one, else the time of the import.
      setTime(p, g.FTime);
      // Needs the position set above, and must come before lay->Add, which reads only the
      // converted coordinates.
      ToMap(p);
      wps.AddWP(std::move(wp));
    }
    auto lay = std::make_unique<TShapeWP>(FstrPathWP);
    lay->Add(wps);
    Close(std::move(lay));
    FlstWritten << FstrPathWP;
  }
  if (FTracks.Count() > 0) {
    // The shapes are built here rather than by TShapeTracks::Add, which makes one part per track;
    // here each segment becomes a part of its own, so a break in the recording is not bridged by a
    // line.
    auto lay = std::make_unique<TShapeTracks>(FstrPathT);
    for (int i = 0; i < FTracks.Count(); ++i) {
      const TzkGPXTrack &trk = *FTracks.ItemsGet(i);
      TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Arc);
      for (int s = 0; s < trk.Count(); ++s) {
        const TzkGPXTrackSeg &seg = *trk.ItemsGet(s);
        shp->AddPart();
        for (int k = 0; k < seg.Count(); ++k) {
          const TzkGPXTrackP &g = *seg.ItemsGet(k);
          TGPSPoint p;
          setWGS84(p, g);
          ToMap(p);
          const TGIS_Point pnt = GisPoint(p.RT90().E(), p.RT90().N());
          shp->AddPoint(pnt);
          // The date and height of the whole track are those of its very first point.
          if (s == 0 && k == 0) {
            setTime(p, g.FTime);
            shp->SetField(QStringLiteral("Datum"), p.DateTime());
            shp->SetField(QStringLiteral("Hojd"), double(TerrainHeight(pnt)));
          }
        }
      }
      shp->SetField(QStringLiteral("Namn"), trk.FsName);
      // Measured after the last segment is in, so that the whole shape counts.
      shp->SetField(QStringLiteral("Langd"), shp->Length());
    }
    Close(std::move(lay));
    FlstWritten << FstrPathT;
  }
  return true;
}

bool TzkGPX::SetToGPS() {
  FWPs.Clear();
  if (!FlayExport) return true;
  // Checked before anything is gathered, so an unusable system stops the export while the earlier
  // file is still in place.
  ExportCSCheck();
  // With no field chosen, or one the layer lacks, the waypoints are sent with empty names.
  const bool hasFld = !FsExportFld.isEmpty() && FlayExport->FindField(FsExportFld) >= 0;
  if (FlstExportUId) {
    for (const TGIS_Uid uid : *FlstExportUId) {
      const TGIS_Shape *shp = FlayExport->GetShape(uid);
      TLongLat wgs;
      // A uid that finds no shape, a deleted shape or one without points is passed over, and the
      // rest are still sent.
      if (!shp || shp->IsDeleted() || !FromMap(*shp, wgs)) continue;
      auto wp = std::make_unique<TzkGPXWP>();
      wp->FdLat = wgs.Lat();
      wp->FdLong = wgs.Long();
      // The terrain height that FromMap puts into wgs is not passed on; the file gets 0.
      wp->FdElevation = 0;
      wp->FsName = hasFld ? shp->GetFieldAsString(FsExportFld) : QString();
      FWPs.Add(std::move(wp));
    }
  }
  Save2File(FsGPXPath);
  return true;
}
