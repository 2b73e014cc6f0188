/*
 * Writes a made-up plan for one sameby under a data root: boundary shapefiles, grazing-land layers
 * per season, inventory points with photos, an empty deletion log, a season calendar and an RTF
 * description. Write runs these steps in order, since the inventory points take their parents from
 * areas gathered while the grazing lands are drawn, and ends with the writers of the other data
 * sets. FiFiles counts what has been written, and FsError holds the text for the user when Write
 * returns false. Shapes and photos come from fixed seeds and repeat from run to run, while the
 * GUIDs are new each time.
 */
#include "tools/demodata/zkDemoData.h"

#include "core/zkDefs.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "plan/zkArstider.h"
#include "plan/zkPlanFields.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Exception.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QUuid>
#include <QXmlStreamWriter>

#include <cmath>
#include <map>
#include <random>

namespace {

// Set on every layer made by newShapefile, so all coordinates and radii here are in metres.
constexpr int EPSG_SWEREF99TM = 3006;
// Centre of the fictional area in SWEREF 99 TM (inland Härjedalen).
constexpr double CX = 410000, CY = 6900000;

const QString DemoUser = QStringLiteral("demo");
// A fixed time, so the audit fields do not differ between runs.
const QString DemoStamp = QStringLiteral("2025-06-01 12:00:00");

QString newGuid() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

// An irregular closed ring around a centre: the radius varies by at most 12 %, so a ring of
// radius r lies within 0.88 r and 1.12 r of its centre.
std::vector<TGIS_Point> blob(double cx, double cy, double r, unsigned seed) {
  // The seed sets both the jitter and the phase of the sine wave, so equal arguments give an equal
  // ring.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> var(-0.12, 0.12);
  std::vector<TGIS_Point> pts;
  const int n = 28;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    // The jitter gives at most 0.12 * 0.5 = 0.06 and the sine another 0.06, which makes the 12 %
    // limit. With r = 800 the radius stays between 704 and 896.
    const double rr = r * (1 + var(rng) * 0.5 + 0.06 * std::sin(3 * a + seed));
    pts.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
  }
  // Copies the first point, making 29 in all. Computing it again would draw a new jitter and leave
  // the ring open.
  pts.push_back(pts.front());
  return pts;
}

// Adds the ring as it stands, so the caller must hand it over closed, as blob does.
TGIS_Shape *addPolygon(TGIS_LayerVector &lay, const std::vector<TGIS_Point> &ring) {
  TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Polygon);
  shp->AddPart();
  for (const TGIS_Point &p : ring) shp->AddPoint(p);
  return shp;
}

void audit(TGIS_Shape &shp) {
  shp.SetField(QStringLiteral("SkapadAv"), DemoUser);
  shp.SetField(QStringLiteral("SkapadDen"), DemoStamp);
  shp.SetField(QStringLiteral("AndradAv"), DemoUser);
  shp.SetField(QStringLiteral("AndradDen"), DemoStamp);
}


// A small landscape photograph, different for every seed.
bool writePhoto(const QString &path, unsigned seed) {
  // Each d(rng) call takes the next number of the sequence, so adding or moving one changes what
  // is drawn after it.
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(0, 60);
  QImage img(320, 240, QImage::Format_RGB32);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 140);
  sky.setColorAt(0, QColor(90 + d(rng), 140 + d(rng) / 2, 210));
  sky.setColorAt(1, QColor(210, 225, 240));
  p.fillRect(img.rect(), sky);
  QPainterPath fell;
  fell.moveTo(0, 150);
  // Nine skyline points 40 pixels apart, at heights from 95 to 155. The two lines that follow take
  // the outline down to the bottom corners so that it can be filled.
  for (int x = 0; x <= 320; x += 40) fell.lineTo(x, 95 + d(rng));
  fell.lineTo(320, 240);
  fell.lineTo(0, 240);
  p.fillPath(fell, QColor(120 + d(rng), 130, 110));
  p.fillRect(0, 175, 320, 65, QColor(150 + d(rng), 160 + d(rng) / 2, 90));
  p.setBrush(QColor(40, 80 + d(rng), 40));
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 5; ++i) {
    // Neighbouring trees stand at least 60 - 20 = 40 pixels apart and are 24 wide, so they do not
    // overlap.
    const int x = 20 + 60 * i + d(rng) / 3, y = 160 + d(rng) / 2;
    p.drawPolygon(QPolygon({QPoint(x, y - 40), QPoint(x - 12, y), QPoint(x + 12, y)}));
  }
  p.end();
  // False when the file cannot be written or Qt has no JPEG support; Write turns that into an
  // exception.
  return img.save(path, "JPG", 80);
}

void writeElement(QXmlStreamWriter &w, const QString &name, int value) { w.writeTextElement(name, QString::number(value)); }

// The tag completes the element name: Start gives TzkMittDatumStart. The year goes out unchanged,
// so relative years such as -1 are allowed.
void writeDate(QXmlStreamWriter &w, const QString &tag, int ar, int manad, int dag) {
  w.writeStartElement(QStringLiteral("TzkMittDatum") + tag);
  writeElement(w, QStringLiteral("Ar"), ar);
  writeElement(w, QStringLiteral("Manad"), manad);
  writeElement(w, QStringLiteral("Dag"), dag);
  w.writeEndElement();
}

}  // namespace

// Starts an empty layer in place of an earlier one at the same path. The caller owns it, adds the
// shapes and then calls SaveAll.
std::unique_ptr<TGIS_LayerSHP> TzkDemoData::newShapefile(const QString &path, TGIS_ShapeType type, const std::vector<TFld> &flds) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  // Companions left from an earlier run would otherwise lie beside the new shapes and be read with
  // them. A file that does not exist only makes remove return false, which is ignored.
  for (const QString &ext : TGIS_LayerSHP::CompanionExtensions())
    QFile::remove(QFileInfo(path).absolutePath() + u'/' + QFileInfo(path).completeBaseName() + ext);
  auto lay = std::make_unique<TGIS_LayerSHP>();
  lay->SetName(QFileInfo(path).completeBaseName());
  lay->Build(path, GisNoWorld(), type);
  lay->SetSupportedShapes({type});
  lay->SetCSByEPSG(EPSG_SWEREF99TM);
  zkAddFlds(*lay, flds);
  return lay;
}

QString TzkDemoData::PlanRoot(const QString &sDataRoot) {
  return QDir(sDataRoot).filePath(QStringLiteral("rennaring/proj_rbrplan/betesl_indeln"));
}

QString TzkDemoData::BoundaryFolder(const QString &sDataRoot) {
  return QDir(sDataRoot).filePath(QStringLiteral("vAzaVeza/LstGIS.demo"));
}

// Returns false with FsError set. A refused overwrite or an unknown sameby is found before
// anything is written; after a later failure the files already written stay on disk.
bool TzkDemoData::Write(const QString &sDataRoot, bool bOverwrite) {
  FiFiles = 0;
  FsError.clear();
  const QString root = PlanRoot(sDataRoot);
  // An existing but empty plan folder does not count as a plan and may be filled without
  // bOverwrite.
  if (!bOverwrite && QFileInfo::exists(root) && !QDir(root).isEmpty()) {
    FsError = QStringLiteral("Det finns redan en plan i %1; den skrivs inte över.").arg(QDir::toNativeSeparators(root));
    return false;
  }
  // Lives for the whole method, because the entry found in it is still used for the season
  // description near the end.
  TzkSameByar byar(QString{});
  const TzkSameBy *by = byar.Find(ExtId());
  if (!by) {
    FsError = QStringLiteral("Okänd sameby %1").arg(ExtId());
    return false;
  }
  try {
    // The boundary of the area, also the samebyar sources of the VAZAVEZA list folder.
    const std::vector<TGIS_Point> border = blob(CX, CY, 30000, 7);
    {
      const QString folder = BoundaryFolder(sDataRoot);
      auto poly = newShapefile(folder + QStringLiteral("/sameby.shp"), TGIS_ShapeType::Polygon,
                               {{"Sameby_Id", TGIS_FieldType::Number, 6, 0}, {"Namn", TGIS_FieldType::String, 60, 0}});
      TGIS_Shape *shp = addPolygon(*poly, border);
      shp->SetField(QStringLiteral("Sameby_Id"), IntId());
      shp->SetField(QStringLiteral("Namn"), by->Namn());
      poly->SaveAll();
      // Counts one per shapefile, not one per companion file on disk.
      ++FiFiles;
      std::vector<TFld> arcFlds;
      static const char *const byNr[] = {"ByNr1", "ByNr2", "ByNr3", "ByNr4", "ByNr5", "ByNr6"};
      for (const char *n : byNr) arcFlds.push_back({n, TGIS_FieldType::Number, 4, 0});
      auto arcs = newShapefile(folder + QStringLiteral("/bygrans.shp"), TGIS_ShapeType::Arc, arcFlds);
      // Two arcs that meet where the ring closes.
      const size_t half = border.size() / 2;
      for (int k = 0; k < 2; ++k) {
        TGIS_Shape *arc = arcs->CreateShape(TGIS_ShapeType::Arc);
        arc->AddPart();
        // The ring has 29 points, so half is 14: the first arc takes points 0 to 14, the second 14
        // to 28. Point 14 is in both and point 28 equals point 0, so the arcs meet at both ends.
        for (size_t i = k == 0 ? 0 : half; i < (k == 0 ? half + 1 : border.size()); ++i) arc->AddPoint(border[i]);
        arc->SetField(QStringLiteral("ByNr1"), IntId());
      }
      arcs->SaveAll();
      ++FiFiles;
    }

    // The grazing lands: in every season two tracts; the first holds a core area with a key area
    // and a low-use area, the second a core area and a measure area. Seasons lie around the centre
    // as a herd moves through the year.
    struct Nest {
      QString Guid;
      // In square metres, unlike the Area field, which is in hectares.
      double Area;
      // A copy, because the season's layers are destroyed at the end of each turn of the loop
      // while the inventory points need the shapes afterwards.
      std::unique_ptr<TGIS_Shape> Shape;
    };
    std::vector<Nest> nests;  // key, core and tract areas, for the inventory points' parents
    // The writer runs without the program's definitions object: private copies of the tables.
    const TzkArstider arstider;
    const TzkBetesLandsTyper typer;
    static const char *const causes[] = {"BRA_BETE", "RASTBETE", "KALV", "SAML", "TRIVSELLAND", "BRUNSTLAND"};
    // Indexed directly by season further down, so it needs at least one entry per season. The
    // inventory points wrap around with % 8, which must follow the length.
    static const char *const grazing[] = {"111", "112 602", "201", "603", "505", "114 110", "606", "116"};
    int id = 1;
    for (int j = 0; j < arstider.Count(); ++j) {
      const TzkArstid *at = arstider.ItemsGet(j);
      const double a = 2 * M_PI * j / arstider.Count();
      const double sx = CX + 14000 * std::cos(a), sy = CY + 14000 * std::sin(a);
      // Both tracts stay inside the boundary, whose radius is at least 0.88 * 30 = 26.4 km. The
      // first reaches 14 + 5.6 = 19.6 km from the centre, the second about 17.1 + 3.9 = 21 km.
      const double tx = sx + 6000 * std::cos(a + 1.2), ty = sy + 6000 * std::sin(a + 1.2);
      std::map<TBeteslandsTyp, std::unique_ptr<TGIS_LayerSHP>> lays;
      for (int i = 0; i < typer.Count(); ++i) {
        const TzkBetesLandsTyp *typ = typer.ItemsGet(i);
        // Every type gets a layer, also one that receives no area in this season, so the set of
        // files is complete. The add function below looks its layer up here and needs it to exist.
        lays[typ->Typ()] =
            newShapefile(TzkRBPDefsPlan::BetesLandPath(root, *typ, *at), TGIS_ShapeType::Polygon, FldsBetesLand);
      }
      // Draws one area, fills in its fields and returns its GUID, which the caller passes on as
      // parent of the areas inside it.
      auto add = [&](TBeteslandsTyp t, double x, double y, double r, const QString &parent, const QString &namn) {
        // Uses id before it is raised below. With seven areas per season, the first area of the
        // second season has ID 8 and seed 108.
        TGIS_Shape *shp = addPolygon(*lays[t], blob(x, y, r, unsigned(100 * j + id)));
        const QString guid = newGuid();
        // The counter runs on through types and seasons, so an ID is unique across all the
        // grazing-land layers.
        shp->SetField(QStringLiteral("ID"), id++);
        shp->SetField(QStringLiteral("Namn"), namn);
        // The spring's key and core areas are calving land, as the calving category expects.
        const bool calving = at->Arstid() == atVar && (t == bltNyckel || t == bltKarn);
        // Here id is already one higher than the area's own ID: the very first area gives (2 + 0)
        // % 6 = 2.
        shp->SetField(QStringLiteral("Typ_Orsak"), QString::fromLatin1(calving ? "KALV" : causes[(id + j) % 6]));
        shp->SetField(QStringLiteral("BetesTyp"), QString::fromLatin1(grazing[j]));
        shp->SetField(QStringLiteral("HanglavAnd"), (j * 7 + id) % 60);
        shp->SetField(QStringLiteral("Beskr_Fri"),
                      QStringLiteral("%1 under %2 (exempeldata).").arg(namn, at->Namn().toLower()));
        shp->SetField(QStringLiteral("ArstidsL"), at->Namn());
        shp->SetField(QStringLiteral("Sameby_Id"), IntId());
        shp->SetField(QStringLiteral("Digg_Av"), DemoUser);
        shp->SetField(QStringLiteral("Datum"), QDate(2025, 6, 1));
        audit(*shp);
        // Square metres to hectares with one decimal: 1 234 560 becomes 1235 after rounding and
        // then 123.5.
        shp->SetField(QStringLiteral("Area"), std::round(shp->Area() / 1000.0) / 10.0);
        shp->SetField(QStringLiteral("GUID"), guid);
        shp->SetField(QStringLiteral("Parent"), parent);
        // Low-use and measure areas are left out, so an inventory point never gets one as its
        // parent.
        if (t == bltNyckel || t == bltKarn || t == bltBete) nests.push_back({guid, shp->Area(), shp->CreateCopy()});
        return guid;
      };
      const QString s = at->Namn();
      const QString bete1 = add(bltBete, sx, sy, 5000, {}, s + QStringLiteral("strakten"));
      // Reaches at most 1200 + 1.12 * 2200 = 3664 m from the tract's centre, within the tract's
      // smallest radius of 0.88 * 5000 = 4400 m. Check this sum when changing a size or an offset,
      // because Parent claims that the core lies in the tract.
      const QString karn1 = add(bltKarn, sx + 1200, sy, 2200, bete1, s + QStringLiteral("skärnan"));
      // Lies about 361 m from the core's centre and reaches 361 + 896 = 1257 m, within the core's
      // smallest radius of 1936 m.
      add(bltNyckel, sx + 1400, sy + 300, 800, karn1, s + QStringLiteral("snyckeln"));
      add(bltLagUt, sx - 2400, sy - 600, 1100, bete1, s + QStringLiteral("sbacken"));
      const QString bete2 = add(bltBete, tx, ty, 3500, {}, s + QStringLiteral("smyren"));
      add(bltKarn, tx - 600, ty + 400, 1500, bete2, s + QStringLiteral("sdalen"));
      add(bltAtgard, tx + 1500, ty - 900, 500, {}, s + QStringLiteral("shygget"));
      for (auto &[t, lay] : lays) {
        lay->SaveAll();
        ++FiFiles;
      }
    }

    // Inventory points in the key and core areas, each belonging to the smallest area around it.
    {
      auto pkt = newShapefile(TzkRBPDefsPlan::InvPktPath(root), TGIS_ShapeType::Point, FldsInvPunkt);
      const QString imgDir = TzkRBPDefsPlan::InvPktDirOfRoot(root);
      QDir().mkpath(imgDir);
      static const char *const names[] = {"Björnberget", "Gåsvallen", "Ävjan", "Stortjärn", "Rödfjället", "Kåtavallen",
                                          "Lillmyren", "Hästskon", "Örnklippan", "Vålådalen", "Tjärnheden", "Fäbodåsen"};
      std::mt19937 rng(42);
      std::uniform_real_distribution<double> off(-300, 300);
      for (int k = 0; k < 12; ++k) {
        // Each season adds five entries, its first tract foremost, so steps of 5 go from season to
        // season. With eight seasons there are 40 entries, and k = 8 starts again at the first.
        const Nest &n = nests[size_t((k * 5) % nests.size())];
        const TGIS_Point c = n.Shape->Centroid();
        const TGIS_Point p{c.X + off(rng), c.Y + off(rng)};
        // Areas of all seasons are tried and the smallest one around the point wins, so a point
        // inside both a tract and its core belongs to the core.
        const Nest *best = nullptr;
        for (const Nest &cand : nests)
          if (cand.Shape->IsPointInside(p) && (!best || cand.Area < best->Area)) best = &cand;
        TGIS_Shape *shp = pkt->CreateShape(TGIS_ShapeType::Point);
        shp->AddPart();
        shp->AddPoint(p);
        const QString namn = QString::fromUtf8(names[k]);
        const QString yta = QString::number(1 + k % 3);
        shp->SetField(QStringLiteral("ID"), 1000 + k);
        shp->SetField(QStringLiteral("Namn"), namn);
        shp->SetField(QStringLiteral("Sameby_Id"), IntId());
        shp->SetField(QStringLiteral("Yta"), yta);
        shp->SetField(QStringLiteral("BetesTyp"), QString::fromLatin1(grazing[k % 8]));
        // Rounded to whole millimetres in the fields; the point itself keeps the full value.
        shp->SetField(QStringLiteral("EW"), std::round(p.X * 1000) / 1000);
        shp->SetField(QStringLiteral("NS"), std::round(p.Y * 1000) / 1000);
        shp->SetField(QStringLiteral("HanglavAnd"), (k * 9) % 50);
        // Tall, Gran and Lov add up to 100 for every k, for example 40 + 20 + 40 when k % 3 is 2.
        shp->SetField(QStringLiteral("Tall"), 60 - 10 * (k % 3));
        shp->SetField(QStringLiteral("Gran"), 20);
        shp->SetField(QStringLiteral("Lov"), 20 + 10 * (k % 3));
        shp->SetField(QStringLiteral("Cont"), 0);
        shp->SetField(QStringLiteral("Text"), QStringLiteral("Inventering vid %1, yta %2 (exempeldata).").arg(namn, yta));
        shp->SetField(QStringLiteral("InvAv"), DemoUser);
        // Runs from 10 to 21 August; more than 22 points would pass the end of the month and give
        // invalid dates.
        shp->SetField(QStringLiteral("InvDatum"), QDate(2025, 8, 10 + k));
        shp->SetField(QStringLiteral("AndrAv"), DemoUser);
        shp->SetField(QStringLiteral("AndrDatum"), QDate(2025, 8, 10 + k));
        audit(*shp);
        shp->SetField(QStringLiteral("GUID"), newGuid());
        // Stays empty when no gathered area contains the point.
        shp->SetField(QStringLiteral("Parent"), best ? best->Guid : QString());
        shp->SetField(QStringLiteral("InvTyp"), QStringLiteral("1"));
        if (k < 4) {
          // The file name is built from the same name and yta as the fields, so a change to either
          // must be made in both places.
          const QString stem = TzkDefs::Name2FileName(namn.trimmed() + yta.trimmed());
          for (int m = 1; m <= 2; ++m) {
            // The seeds are 1, 2, 11, 12 and so on up to 32, so no two photos share one.
            if (!writePhoto(imgDir + u'/' + stem + QStringLiteral("_%1.jpg").arg(m), unsigned(10 * k + m)))
              throw std::runtime_error("photo");
            ++FiFiles;
          }
        }
      }
      pkt->SaveAll();
      ++FiFiles;
    }

    // The deletion log, empty.
    {
      auto rep = newShapefile(root + QStringLiteral("/Replica/Replica.shp"), TGIS_ShapeType::Point, FldsReplica);
      rep->SaveAll();
      ++FiFiles;
    }

    // The season calendar: the normal year of the default calendar.
    {
      QFile f(root + u'/' + ExtId() + QStringLiteral(".arstider"));
      if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("arstider");
      QXmlStreamWriter w(&f);
      w.setAutoFormatting(true);
      w.writeStartDocument(QStringLiteral("1.0"), true);
      w.writeStartElement(QStringLiteral("TzkSameByarAr"));
      w.writeStartElement(QStringLiteral("TzkMinaAr"));
      w.writeTextElement(QStringLiteral("SameBy"), ExtId());
      w.writeTextElement(QStringLiteral("SameByNamn"), by->Namn());
      w.writeStartElement(QStringLiteral("TzkMittAr"));
      writeElement(w, QStringLiteral("Ar"), -1);
      // The season year starts on 11 December of the year before, hence -1, and ends on 10
      // December.
      writeDate(w, QStringLiteral("Start"), -1, 12, 11);
      writeDate(w, QStringLiteral("Stopp"), 0, 12, 10);
      // A period's first and last day, each as year, month and day. Both days belong to the
      // period, as the next one starts the day after.
      struct Period {
        TArsTid At;
        int A1, M1, D1, A2, M2, D2;
      };
      // In calendar order, from Vinter; years relative to the season year.
      static const Period periods[] = {
          {atVinter, -1, 12, 11, 0, 2, 28}, {atVarVinter, 0, 2, 29, 0, 4, 15}, {atVar, 0, 4, 16, 0, 5, 15},
          {atForSommar, 0, 5, 16, 0, 6, 15}, {atSommar, 0, 6, 16, 0, 7, 15},  {atSenSommar, 0, 7, 16, 0, 9, 15},
          {atHost, 0, 9, 16, 0, 10, 31},    {atForVinter, 0, 11, 1, 0, 12, 10},
      };
      // Together the periods cover the span written above as Start and Stopp without a gap, so a
      // changed limit must be moved in the neighbouring period or in that span too.
      for (const Period &p : periods) {
        w.writeStartElement(QStringLiteral("TzkMinArstid"));
        w.writeTextElement(QStringLiteral("Aktiv"), QStringLiteral("True"));
        // Stores the number of the enum value, so reordering TArsTid would change the meaning of
        // files already written.
        writeElement(w, QStringLiteral("Arstid"), int(p.At));
        w.writeTextElement(QStringLiteral("ArstidNamn"), arstider.ArstidNamn(p.At));
        writeElement(w, QStringLiteral("Ar"), -1);
        writeDate(w, QStringLiteral("Start"), p.A1, p.M1, p.D1);
        writeDate(w, QStringLiteral("Stopp"), p.A2, p.M2, p.D2);
        w.writeEndElement();
      }
      w.writeEndElement();  // TzkMittAr
      w.writeEndElement();  // TzkMinaAr
      w.writeEndElement();  // TzkSameByarAr
      w.writeEndDocument();
      // QFile buffers its output, so a write error may not show until here, and the destructor
      // would close the file without reporting it.
      if (!f.flush()) throw std::runtime_error("arstider");
      ++FiFiles;
    }

    // The season description beside the plan root.
    {
      QFile f(QFileInfo(root).absolutePath() + u'/' + by->ArstidBeskrivningDefaultName());
      if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("rtf");
      // RTF is 7-bit: the Swedish letters go as \'xx escapes of Windows-1252.
      auto rtf = [](const QString &s) {
        QByteArray out;
        for (QChar c : s) {
          // For example å, U+00E5, becomes \'e5. Taking the low byte works for U+00A0 to U+00FF,
          // where Windows-1252 and Unicode agree.
          if (c.unicode() < 128)
            out += char(c.unicode());
          else
            out += QByteArray("\\'") + QByteArray::number(c.unicode() & 0xFF, 16);
        }
        return out;
      };
      // The code page named here must be the one the escapes are written for. The font size counts
      // half points, so 22 means 11 points.
      QByteArray doc = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs22 ";
      doc += "{\\b " + rtf(QStringLiteral("Årstider - ")) + rtf(by->Namn()) + "}\\par\\par ";
      for (const auto &at : arstider.Items())
        doc += rtf(at->Namn()) + rtf(QStringLiteral(": betet följer planens kartor (exempeldata).")) + "\\par ";
      doc += "}";
      // Catches both a failed write, which returns -1, and a short one.
      if (f.write(doc) != doc.size()) throw std::runtime_error("rtf");
      ++FiFiles;
    }
    // Each writer returns its number of files. One that throws adds nothing to the count and keeps
    // those after it from running.
    FiFiles += writeTKP(sDataRoot);
    FiFiles += writeRBPIS(sDataRoot);
    FiFiles += writeMOF(sDataRoot, false);
    FiFiles += writeMOF(sDataRoot, true);
    FiFiles += writeSamrad(sDataRoot);
    FiFiles += WriteCollars(sDataRoot);
  } catch (const Exception &e) {
    // Its own message becomes part of the text for the user. The handlers below do the same with
    // what(), or give a text without a cause, so no exception leaves Write.
    FsError = QStringLiteral("Exempeldata kunde inte skrivas: %1").arg(e.Message());
    return false;
  } catch (const std::exception &e) {
    FsError = QStringLiteral("Exempeldata kunde inte skrivas: %1").arg(QString::fromUtf8(e.what()));
    return false;
  } catch (...) {
    FsError = QStringLiteral("Exempeldata kunde inte skrivas.");
    return false;
  }
  return true;
}
