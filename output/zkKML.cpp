/*
 * Turns grid shapes into KML text. Setting the coordinates of a point or polygon converts them at
 * once and keeps finished strings, so later changes to the shape have no effect. Writing goes from
 * the document through styles and folders down to placemarks, each appending its lines to one
 * string list, which the document can save. The converters are shared by the whole program and
 * their working values are overwritten on every call, so coordinates must be set from one thread
 * at a time.
 */
#include "output/zkKML.h"

#include "core/zkCoordsMath.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "platform/Exception.h"

#include <QSaveFile>

namespace {

// The converters every document shares; made with the first document, freed at program end.
struct Converters {
  TEN EN;
  TLongLat LongLat;
  TWGS2RT90 WGS2RT90;
  TGIS_Topology Topo;
};

Converters &converters() {
  static Converters c;
  return c;
}

// Numbers always with "." whatever the locale.
QString fmt(double v, int decimals) { return QString::number(v, 'f', decimals); }

// KML wants longitude before latitude. The height is rounded to a whole number, so 12.6 is written
// as 13.
QString tuple(double dE, double dN, double dHeight) {
  Converters &c = converters();
  c.EN = TEN(dE, dN, dHeight);
  c.WGS2RT90.ExecToWGS(c.EN, c.LongLat);
  return fmt(c.LongLat.Long(), 10) + u',' + fmt(c.LongLat.Lat(), 10) + u',' + fmt(dHeight, 0);
}

// The part's tuples in reverse order (the kit's clockwise rings become KML's counter-clockwise);
// empty for a part of 3 points or fewer.
QString ringCoords(const TGIS_Shape &shp, int part, double dHeight) {
  const int n = shp.GetPartSize(part);
  // A KML ring needs at least four tuples, the last equal to the first. No closing tuple is added
  // here, so the part itself has to end on its first point.
  if (n <= 3) return QString();
  QStringList tuples;
  tuples.reserve(n);
  for (int i = n - 1; i >= 0; --i) {
    const TGIS_Point p = shp.GetPoint(part, i);
    tuples << tuple(p.X, p.Y, dHeight);
  }
  return tuples.join(u' ');
}

// A polygon of one ring of shp.
std::unique_ptr<TGIS_Shape> ringShape(const TGIS_Shape &shp, int part) {
  auto ring = std::make_unique<TGIS_Shape>(TGIS_ShapeType::Polygon);
  ring->AddPart();
  for (int i = 0; i < shp.GetPartSize(part); ++i) ring->AddPoint(shp.GetPoint(part, i));
  return ring;
}

QString boolLine(const char *tag, bool on) {
  return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), on ? QStringLiteral("1") : QStringLiteral("0"));
}

// For ids and references: line breaks are left alone. The ampersand goes first, or those of the
// entities added below would be escaped again.
QString xmlText(QString s) {
  s.replace(u'&', QLatin1String("&amp;"));
  s.replace(u'<', QLatin1String("&lt;"));
  s.replace(u'>', QLatin1String("&gt;"));
  return s;
}

}  // namespace

QString zkKMLEscape(const QString &s) {
  QString r = s;
  r.replace(u'&', QLatin1String("&amp;"));
  // A line break shows as one in the balloon, whichever system's break the text holds.
  r.replace(QLatin1String("\r\n"), QLatin1String("&lt;br&gt;"));
  // CR LF pairs are already gone here, so a pair gives one break and not two.
  r.replace(u'\n', QLatin1String("&lt;br&gt;"));
  r.replace(u'\r', QLatin1String("&lt;br&gt;"));
  r.replace(u'<', QLatin1String("&lt;"));
  r.replace(u'>', QLatin1String("&gt;"));
  return r;
}

void TzkKMLBasic1::basicAsXML(QStringList &lst) const {
  // Escaping happens on the way out, so the name and description are held as plain text and must
  // not be escaped beforehand.
  lst << QStringLiteral("<name>%1</name>").arg(zkKMLEscape(FsName));
  lst << boolLine("open", FbOpen) << boolLine("visibility", FbVisibility);
  if (!FsDescription.isEmpty()) lst << QStringLiteral("<description>%1</description>").arg(zkKMLEscape(FsDescription));
}

// --- geometry ------------------------------------------------------------------------------------

void TzkKMLPoint::CoordsSet(const TGIS_Shape &shp, double dHeight) {
  // Cleared first, so an empty shape leaves the point without data instead of keeping its former
  // place.
  FsCoords.clear();
  if (shp.IsEmpty()) return;
  const TGIS_Point p = shp.ShapeType() == TGIS_ShapeType::Polygon ? shp.Centroid() : shp.GetFirstPoint();
  FsCoords = tuple(p.X, p.Y, dHeight);
}

void TzkKMLPoint::AsXML(QStringList &lst) const {
  if (HasData()) lst << QStringLiteral("<Point><coordinates>%1</coordinates></Point>").arg(FsCoords);
}

void TzkKMLPolygon::CoordsSet(const TGIS_Shape &shp, double dHeight) {
  FlstOuter.clear();
  FlstInner.clear();
  FlstOuterInner.clear();
  // A single part can have no holes, so it skips the repair and the nesting test. The empty entry
  // keeps FlstOuterInner parallel with FlstOuter; a shape without parts leaves all three lists
  // empty.
  if (shp.GetNumParts() < 2) {
    if (shp.GetNumParts() == 1) {
      FlstOuter << ringCoords(shp, 0, dHeight);
      FlstOuterInner << QString();
    }
    return;
  }
  const TGIS_Topology &topo = converters().Topo;
  const std::unique_ptr<TGIS_Shape> fixed = topo.FixShape(shp);
  if (!fixed) return;
  // Counted on the repaired shape, since the ring indexes below refer to it and not to shp.
  const int n = fixed->GetNumParts();
  std::vector<std::unique_ptr<TGIS_Shape>> rings;
  for (int i = 0; i < n; ++i) rings.push_back(ringShape(*fixed, i));
  // within[i][j]: ring i lies inside ring j.
  std::vector<std::vector<bool>> within(size_t(n), std::vector<bool>(size_t(n), false));
  std::vector<bool> hole(size_t(n), false);
  for (int i = 0; i < n; ++i) {
    int inside = 0;
    for (int j = 0; j < n; ++j)
      if (i != j && topo.Within(*rings[size_t(i)], *rings[size_t(j)])) {
        within[size_t(i)][size_t(j)] = true;
        ++inside;
      }
    // Even-odd rule: with B inside A and C inside B, the counts are A 0, B 1 and C 2, so B is a
    // hole and A and C are outer rings. FlstInner then holds B, and FlstOuterInner holds "0" for A
    // and an empty string for C.
    hole[size_t(i)] = inside % 2 == 1;
  }
  for (int o = 0; o < n; ++o) {
    if (hole[size_t(o)]) continue;
    // A ring too short to draw keeps its place as an empty string, so that positions and indexes
    // in the three lists still match; AsXML skips it.
    FlstOuter << ringCoords(*fixed, o, dHeight);
    QStringList idx;
    for (int h = 0; h < n; ++h) {
      if (!hole[size_t(h)] || !within[size_t(h)][size_t(o)]) continue;
      FlstInner << ringCoords(*fixed, h, dHeight);
      idx << QString::number(FlstInner.size() - 1);
    }
    FlstOuterInner << idx.join(u' ');
  }
}

void TzkKMLPolygon::AsXML(QStringList &lst) const {
  for (int o = 0; o < FlstOuter.size(); ++o) {
    if (FlstOuter[o].isEmpty()) continue;
    lst << QStringLiteral("<Polygon>") << QStringLiteral("<extrude>%1</extrude>").arg(FsExtrude)
        << QStringLiteral("<altitudeMode>%1</altitudeMode>").arg(FsAltitudeMode) << QStringLiteral("<outerBoundaryIs>")
        << QStringLiteral("<LinearRing><coordinates>%1</coordinates></LinearRing>").arg(FlstOuter[o])
        << QStringLiteral("</outerBoundaryIs>");
    // An outer ring without holes has an empty entry. Were empty pieces kept, toInt would turn it
    // into 0 and give the ring the first hole in the list.
    for (const QString &s : FlstOuterInner.value(o).split(u' ', Qt::SkipEmptyParts)) {
      const QString inner = FlstInner.value(s.toInt());
      if (inner.isEmpty()) continue;
      lst << QStringLiteral("<innerBoundaryIs>")
          << QStringLiteral("<LinearRing><coordinates>%1</coordinates></LinearRing>").arg(inner)
          << QStringLiteral("</innerBoundaryIs>");
    }
    lst << QStringLiteral("</Polygon>");
  }
}

void TzkKMLPlaceMark::AsXML(QStringList &lst) const {
  lst << QStringLiteral("<Placemark>");
  basicAsXML(lst);
  if (!FsStyleURL.isEmpty()) lst << QStringLiteral("<styleUrl>%1</styleUrl>").arg(xmlText(FsStyleURL));
  // A placemark holds one geometry: a point with a polygon, or several polygons, go together.
  const bool multi = (FPoint.HasData() && FPolygon.HasData()) || FPolygon.IsMulti();
  // Holes alone also bring the wrapper, even around a single polygon, which KML allows.
  if (multi) lst << QStringLiteral("<MultiGeometry>");
  FPoint.AsXML(lst);
  FPolygon.AsXML(lst);
  if (multi) lst << QStringLiteral("</MultiGeometry>");
  lst << QStringLiteral("</Placemark>");
}

// --- styles --------------------------------------------------------------------------------------

void TzkKMLIconStyle::AsXML(QStringList &lst) const {
  // With nothing set the element is left out and the viewer's defaults apply. Color is written as
  // given, so it must already be KML hex in the order alpha, blue, green, red.
  if (Color.isEmpty() && HRef.isEmpty() && Scale == -1) return;
  lst << QStringLiteral("<IconStyle>");
  if (!Color.isEmpty()) lst << QStringLiteral("<color>%1</color>").arg(Color);
  if (Scale != -1) lst << QStringLiteral("<scale>%1</scale>").arg(fmt(Scale, 1));
  // The reference comes from a setting: kept as text, never as markup.
  if (!HRef.isEmpty()) lst << QStringLiteral("<Icon><href>%1</href></Icon>").arg(xmlText(HRef));
  lst << QStringLiteral("</IconStyle>");
}

void TzkKMLLabelStyle::AsXML(QStringList &lst) const {
  if (Color.isEmpty() && Scale == -1) return;
  lst << QStringLiteral("<LabelStyle>");
  if (!Color.isEmpty()) lst << QStringLiteral("<color>%1</color>").arg(Color);
  if (Scale != -1) lst << QStringLiteral("<scale>%1</scale>").arg(fmt(Scale, 1));
  lst << QStringLiteral("</LabelStyle>");
}

void TzkKMLLineStyle::AsXML(QStringList &lst) const {
  if (Color.isEmpty() && Width == -1) return;
  lst << QStringLiteral("<LineStyle>");
  if (!Color.isEmpty()) lst << QStringLiteral("<color>%1</color>").arg(Color);
  if (Width != -1) lst << QStringLiteral("<width>%1</width>").arg(fmt(Width, 1));
  lst << QStringLiteral("</LineStyle>");
}

void TzkKMLPolyStyle::AsXML(QStringList &lst) const {
  if (Color.isEmpty()) return;
  lst << QStringLiteral("<PolyStyle>") << QStringLiteral("<color>%1</color>").arg(Color) << QStringLiteral("</PolyStyle>");
}

void TzkKMLStyle::AsXML(QStringList &lst) const {
  // Written even when all four parts are empty, so that a styleUrl naming this id still finds a
  // style. The parts follow the order of the KML schema.
  lst << QStringLiteral("<Style id=\"%1\">").arg(xmlText(FsId));
  FIconStyle.AsXML(lst);
  FLabelStyle.AsXML(lst);
  FLineStyle.AsXML(lst);
  FPolyStyle.AsXML(lst);
  lst << QStringLiteral("</Style>");
}

// --- folders and document ------------------------------------------------------------------------

bool TzkKMLFolders::HasData() const {
  for (const auto &f : FItems)
    if (f->HasData()) return true;
  return false;
}

void TzkKMLFolder::AsXML(QStringList &lst) const {
  // An empty folder with the flag off takes its subfolders with it, even those whose own flag is
  // on. A placemark counts as data even without geometry.
  if (!FbAsXMLIfEmpty && !HasData()) return;
  lst << QStringLiteral("<Folder>");
  basicAsXML(lst);
  FPlaceMarks.AsXML(lst);
  FFolders.AsXML(lst);
  lst << QStringLiteral("</Folder>");
}

TzkKMLDocument::TzkKMLDocument(QObject *Owner) : QObject(Owner) { converters(); }

TzkKMLDocument::~TzkKMLDocument() = default;

void TzkKMLDocument::AsXML(QStringList &lst) const {
  lst << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")
      << QStringLiteral("<kml xmlns=\"http://www.opengis.net/kml/2.2\">") << QStringLiteral("<Document>");
  QString name = Name();
  name.replace(u'&', QLatin1String("&amp;"));
  lst << QStringLiteral("<name>%1</name>").arg(name) << boolLine("open", Open()) << boolLine("visibility", Visibility());
  if (!Description().isEmpty()) lst << QStringLiteral("<description>%1</description>").arg(Description());
  FStyles.AsXML(lst);
  FFolders.AsXML(lst);
  lst << QStringLiteral("</Document>") << QStringLiteral("</kml>");
}

void TzkKMLDocument::Save2File(const QString &sPath) const {
  QStringList lst;
  AsXML(lst);
  QByteArray data("\xEF\xBB\xBF");
  for (const QString &line : lst) data += line.toUtf8() + "\r\n";
  // Written beside and moved into place, so a failed write leaves an earlier file whole.
  QSaveFile f(sPath);
  // The order of the tests matters: commit runs only once every byte was accepted. Otherwise the
  // QSaveFile drops its temporary file when it goes out of scope.
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
    throw Exception(QStringLiteral("Kan inte skriva %1: %2").arg(sPath, f.errorString()));
}
