// The demonstration sameby's off-road driving plan: two base routes, their sub-stretches of
// different widths and measures on them, one planned and the others carried out, in
// "TKP/TKP Aktuell/TKP.sqlite" as the program's own table check lays the tables out; and its
// facilities and migration routes in "Anlaggningar/Anlaggningar Aktuell/Anlaggningar.sqlite"; and
// its own themes, a few categories each in "MOF/MOF Aktuell/MOF.sqlite" and "MOF_MIR/MIR Aktuell/MIR.sqlite".
#include "tools/demodata/zkDemoData.h"

#include "kit/GisCS.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "kit/formats/GisLayerSQLite.h"
#include "modules/mof/zkMOFDB.h"
#include "modules/tkp_rbpis/zkRBPISDB.h"
#include "modules/tkp_rbpis/zkTKPDB.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <memory>

namespace {

constexpr double kTKPCX = 410000, kTKPCY = 6900000;

std::unique_ptr<TGIS_LayerSQLite> demoTKPTable(const QString &file, const QString &name, TGIS_ShapeType type, TzkFlds flds) {
  auto lay = std::make_unique<TGIS_LayerSQLite>();
  lay->SetSQLParameter(QStringLiteral("Sqlite"), file);
  lay->SetSQLParameter(QStringLiteral("Layer"), name);
  lay->SetName(name);
  lay->Build(file, GisNoWorld(), type);
  for (const TzkFld &f : flds) lay->AddField(f.Name, f.FldType, f.Length, f.Dec);
  lay->SetCS(TGIS_CSFactory::ByEPSG(3006));
  return lay;
}

void demoTKPCommon(TGIS_Shape &shp, const QString &guid) {
  shp.SetField(QStringLiteral("SamebyId"), TzkDemoData::ExtId());
  shp.SetField(QStringLiteral("GUID"), guid);
  shp.SetField(QStringLiteral("Borttag"), 1);
  for (const char *f : {"SkapadAv", "AndradAv"}) shp.SetField(QString::fromLatin1(f), QStringLiteral("demo"));
  for (const char *f : {"SkapadDen", "AndradDen"}) shp.SetField(QString::fromLatin1(f), QStringLiteral("2025-06-01 12:00:00"));
}

QString demoTKPGuid() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

// The corridor around stretches (each buffered by half its width) as a polygon of lay.
TGIS_Shape *demoCorridor(TGIS_LayerSQLite &lay, const std::vector<std::unique_ptr<TGIS_Shape>> &buffers) {
  std::vector<const TGIS_Shape *> parts;
  for (const auto &b : buffers) parts.push_back(b.get());
  const std::unique_ptr<TGIS_Shape> corridor = TGIS_Topology().UnionOnList(parts);
  TGIS_Shape *poly = lay.CreateShape(TGIS_ShapeType::Polygon);
  for (int p = 0; corridor && p < corridor->GetNumParts(); ++p) {
    poly->AddPart();
    for (int i = 0; i < corridor->GetPartSize(p); ++i) poly->AddPoint(corridor->GetPoint(p, i));
  }
  return poly;
}

// A line of lay through the points.
TGIS_Shape *demoLine(TGIS_LayerSQLite &lay, const std::vector<TGIS_Point> &pts) {
  TGIS_Shape *line = lay.CreateShape(TGIS_ShapeType::Arc);
  line->AddPart();
  for (const TGIS_Point &p : pts) line->AddPoint(p);
  return line;
}

struct DemoStretch {
  std::vector<TGIS_Point> Points;
  int Width;
  QString Done;  // when the measure on its first segment was carried out; empty: planned
};

struct DemoRoute {
  QString Name;
  int Syfte, Sasong, Prio1, Prio2, Prio3;
  std::vector<DemoStretch> Stretches;
};

}  // namespace

int TzkDemoData::writeTKP(const QString &sDataRoot) {
  const QString folder = sDataRoot + QStringLiteral("/TKP/TKP Aktuell");
  const QString file = folder + QStringLiteral("/TKP.sqlite");
  QDir().mkpath(folder);
  QFile::remove(file);
  auto basLed = demoTKPTable(file, QStringLiteral("BasLed"), TGIS_ShapeType::Polygon, TzkTKPDB::FldsBasLed());
  auto stracka = demoTKPTable(file, QStringLiteral("DelStracka"), TGIS_ShapeType::Arc, TzkTKPDB::FldsStracka());
  auto atgard = demoTKPTable(file, QStringLiteral("AtgardsStracka"), TGIS_ShapeType::Arc, TzkTKPDB::FldsAtgard());

  const double x = kTKPCX, y = kTKPCY;
  const DemoRoute routes[] = {
      {QStringLiteral("Leden till kalvmärkningen"), 50, 10, 3, 2, 2,
       {{{{x - 6000, y - 2000}, {x - 2000, y - 1500}, {x + 1000, y}}, 10, QString()},
        {{{x + 1000, y}, {x + 5000, y + 2500}}, 20, QStringLiteral("2025-08-20 00:00:00")}}},
      {QStringLiteral("Stängselleden"), 30, 30, 1, 3, 1,
       {{{{x - 3000, y + 5000}, {x + 2000, y + 7000}}, 6, QStringLiteral("2024-09-02 00:00:00")}}},
  };
  const TGIS_Topology topology;
  for (const DemoRoute &r : routes) {
    const QString routeGuid = demoTKPGuid();
    std::vector<std::unique_ptr<TGIS_Shape>> buffers;
    double length = 0;
    for (const DemoStretch &s : r.Stretches) {
      TGIS_Shape *line = demoLine(*stracka, s.Points);
      const QString guid = demoTKPGuid();
      demoTKPCommon(*line, guid);
      line->SetField(QStringLiteral("Namn"), r.Name + QStringLiteral(", del %1").arg(buffers.size() + 1));
      line->SetField(QStringLiteral("Sasong"), r.Sasong);
      line->SetField(QStringLiteral("Hydrologi"), 50);
      line->SetField(QStringLiteral("BreddM"), s.Width);
      line->SetField(QStringLiteral("Parent"), routeGuid);
      length += line->Length();
      buffers.push_back(topology.Buffer(*line, s.Width / 2.0));
      // A measure on the middle of the first segment.
      const TGIS_Point a = s.Points[0], b = s.Points[1];
      TGIS_Shape *m = demoLine(*atgard, {TGIS_Point{a.X + (b.X - a.X) * 0.3, a.Y + (b.Y - a.Y) * 0.3},
                                         TGIS_Point{a.X + (b.X - a.X) * 0.6, a.Y + (b.Y - a.Y) * 0.6}});
      demoTKPCommon(*m, demoTKPGuid());
      m->SetField(QStringLiteral("AtgKod"), s.Done.isEmpty() ? 31 : 40);
      m->SetField(QStringLiteral("UtfordDen"), s.Done);
      m->SetField(QStringLiteral("BreddM"), s.Width);
      m->SetField(QStringLiteral("Parent"), guid);
    }
    TGIS_Shape *poly = demoCorridor(*basLed, buffers);
    demoTKPCommon(*poly, routeGuid);
    poly->SetField(QStringLiteral("Namn"), r.Name);
    for (const auto &[f, v] : {std::pair{"Syfte", r.Syfte}, {"Sasong", r.Sasong}, {"Prio1", r.Prio1}, {"Prio2", r.Prio2}, {"Prio3", r.Prio3}})
      poly->SetField(QString::fromLatin1(f), v);
    poly->SetField(QStringLiteral("LangdKM"), length / 1000);
  }
  for (auto *lay : {basLed.get(), stracka.get(), atgard.get()}) lay->SaveAll();
  return 1;
}

int TzkDemoData::writeRBPIS(const QString &sDataRoot) {
  const QString folder = sDataRoot + QStringLiteral("/Anlaggningar/Anlaggningar Aktuell");
  const QString file = folder + QStringLiteral("/Anlaggningar.sqlite");
  QDir().mkpath(folder);
  QFile::remove(file);
  auto anl = demoTKPTable(file, QStringLiteral("Anlaggning"), TGIS_ShapeType::Point, TzkRBPISDB::FldsAnlaggning());
  auto led = demoTKPTable(file, QStringLiteral("FlyttLed"), TGIS_ShapeType::Polygon, TzkRBPISDB::FldsFlyttLed());
  auto str = demoTKPTable(file, QStringLiteral("FlyttStracka"), TGIS_ShapeType::Arc, TzkRBPISDB::FldsFlyttStracka());
  auto atg = demoTKPTable(file, QStringLiteral("FlyttAtgard"), TGIS_ShapeType::Arc, TzkRBPISDB::FldsFlyttAtgard());

  const double x = kTKPCX, y = kTKPCY;
  const struct {
    const char *Namn;
    int Typ, Diam;
    TGIS_Point At;
  } facilities[] = {{"Beteshagen", 12, 600, {x - 4000, y + 3000}},
                    {"Kalvmärkningen", 15, 300, {x + 1000, y - 500}},
                    {"Vaktarstugan", 21, 150, {x + 4500, y + 2000}},
                    {"Skiljningen", 29, 400, {x - 1500, y - 4000}}};
  for (const auto &f : facilities) {
    TGIS_Shape *p = anl->CreateShape(TGIS_ShapeType::Point);
    p->AddPart();
    p->AddPoint(f.At);
    demoTKPCommon(*p, demoTKPGuid());
    p->SetField(QStringLiteral("Namn"), QString::fromUtf8(f.Namn));
    p->SetField(QStringLiteral("AnlTyp"), f.Typ);
    p->SetField(QStringLiteral("AnlDiam"), f.Diam);
    p->SetField(QStringLiteral("AktAr"), 2025);
  }

  // A main route of two stretches with a clearing on the second, and a side route.
  const struct {
    const char *Namn;
    int Typ;
    std::vector<std::pair<std::vector<TGIS_Point>, int>> Stretches;
  } routes[] = {{"Vårflyttleden", 10,
                 {{{{x - 8000, y - 6000}, {x - 4000, y - 2000}}, 800}, {{{x - 4000, y - 2000}, {x + 2000, y + 4000}}, 600}}},
                {"Sidoleden", 20, {{{{x + 2000, y + 4000}, {x + 6000, y + 3000}}, 400}}}};
  const TGIS_Topology topology;
  for (const auto &r : routes) {
    const QString routeGuid = demoTKPGuid();
    std::vector<std::unique_ptr<TGIS_Shape>> buffers;
    double length = 0;
    for (const auto &[pts, width] : r.Stretches) {
      TGIS_Shape *line = demoLine(*str, pts);
      const QString guid = demoTKPGuid();
      demoTKPCommon(*line, guid);
      line->SetField(QStringLiteral("Namn"), QString::fromUtf8(r.Namn) + QStringLiteral(", del %1").arg(buffers.size() + 1));
      line->SetField(QStringLiteral("StrStatus"), 10);
      line->SetField(QStringLiteral("BreddM"), width);
      line->SetField(QStringLiteral("Parent"), routeGuid);
      length += line->Length();
      buffers.push_back(topology.Buffer(*line, width / 2.0));
      if (buffers.size() == 2) {
        TGIS_Shape *m = demoLine(*atg, pts);
        demoTKPCommon(*m, demoTKPGuid());
        m->SetField(QStringLiteral("AtgKod"), 10);
        m->SetField(QStringLiteral("BreddM"), width);
        m->SetField(QStringLiteral("Parent"), guid);
      }
    }
    TGIS_Shape *poly = demoCorridor(*led, buffers);
    demoTKPCommon(*poly, routeGuid);
    poly->SetField(QStringLiteral("Namn"), QString::fromUtf8(r.Namn));
    poly->SetField(QStringLiteral("LedTyp"), r.Typ);
    poly->SetField(QStringLiteral("LangdKM"), length / 1000);
  }
  for (auto *lay : {anl.get(), led.get(), str.get(), atg.get()}) lay->SaveAll();
  return 1;
}

namespace {

// One demonstration object: its kind, points, values and look.
struct DemoMOFObject {
  TGIS_ShapeType Type;
  std::vector<TGIS_Point> Points;
  QString Namn;
  QString Fld1;
  uint32_t Color;  // 0x00BBGGRR as stored
  int Size;        // points: below 0 in points; lines: width; polygons: outline
  QString Etikett;
};

struct DemoMOFKategori {
  const char *Namn;
  const char *KategoriT;
  const char *Fld1Caption;
  const char *Fld1Values;
  int Transp;
  std::vector<DemoMOFObject> Objects;
};

std::vector<TGIS_Point> demoRing(double cx, double cy, double r) {
  return {{cx - r, cy - r}, {cx - r, cy + r}, {cx + r, cy + r}, {cx + r, cy - r}, {cx - r, cy - r}};
}

}  // namespace

int TzkDemoData::writeMOF(const QString &sDataRoot, bool bMIR) {
  const QString folder = sDataRoot + (bMIR ? QStringLiteral("/MOF_MIR/MIR Aktuell") : QStringLiteral("/MOF/MOF Aktuell"));
  const QString file = folder + (bMIR ? QStringLiteral("/MIR.sqlite") : QStringLiteral("/MOF.sqlite"));
  QDir().mkpath(folder);
  QFile::remove(file);
  auto kat = demoTKPTable(file, TzkMOFDB::LayerNameMOFKategorier(), TGIS_ShapeType::Point, TzkMOFDB::FldsKategorier());
  auto pkt = demoTKPTable(file, TzkMOFDB::LayerNameMOFPunkter(), TGIS_ShapeType::Point, TzkMOFDB::FldsPunkter());
  auto lin = demoTKPTable(file, TzkMOFDB::LayerNameMOFLinjer(), TGIS_ShapeType::Arc, TzkMOFDB::FldsLinjer());
  auto yta = demoTKPTable(file, TzkMOFDB::LayerNameMOFYtor(), TGIS_ShapeType::Polygon, TzkMOFDB::FldsYtor());
  const double x = kTKPCX, y = kTKPCY;
  using T = TGIS_ShapeType;
  const std::vector<DemoMOFKategori> kategorier =
      bMIR ? std::vector<DemoMOFKategori>{
                 {"Höst", "Höstbete", "Område", "", 30,
                  {{T::Polygon, demoRing(x - 3000, y + 2000, 1500), "Höstlandet", "Norra", 0x0000A5FF, 20, QString()},
                   {T::Polygon, demoRing(x + 3000, y - 1000, 1000), "Södra höstlandet", "Södra", 0x0000A5FF, 20, QString()}}},
                 {"Flyttleder", "Flyttleder", "Ledtyp", "FlyttLeder", 0,
                  {{T::Arc, {{x - 6000, y - 5000}, {x - 2000, y}, {x + 4000, y + 5000}}, "Höstleden", "Led", 0x00FF0000, 60,
                    QString()}}},
                 {"Anläggningar", "Anläggningar", "Typ", "Anläggning", 0,
                  {{T::Point, {{x + 1500, y + 1500}}, "Rastplatsen", "Rastplats", 0x000000FF, -14, QStringLiteral("Namn")}}}}
           : std::vector<DemoMOFKategori>{
                 {"Rovdjur", "Rovdjursobservationer", "Art", "Rovdjur", 0,
                  {{T::Point, {{x - 2500, y + 500}}, "Spår vid bäcken", "Björn", 0x00004080, -12, QStringLiteral("StringFld1")},
                   {T::Point, {{x + 2000, y + 3500}}, "Rivning", "Varg", 0x00606060, -12, QStringLiteral("StringFld1")},
                   {T::Point, {{x + 3500, y - 2500}}, "Lodjur i kameran", "Lo", 0x000080C0, -12, QString()}}},
                 {"Skoterled", "Skoterleder", "Underhåll", "", 0,
                  {{T::Arc, {{x - 7000, y + 4000}, {x, y + 4500}, {x + 7000, y + 3000}}, "Fjälleden", "Kommunen", 0x00FF00FF, 40,
                    QStringLiteral("Namn")}}},
                 {"Vindkraft", "Vindkraftsområden", "Status", "", 40,
                  {{T::Polygon, demoRing(x + 6000, y - 5000, 2000), "Vindparken", "Planerad", 0x000000FF, 30, QString()}}}};
  for (const DemoMOFKategori &k : kategorier) {
    TGIS_Shape *row = kat->CreateShape(T::Point);
    row->AddPart();
    row->AddPoint(TGIS_Point{x, y});
    demoTKPCommon(*row, demoTKPGuid());
    row->SetField(QStringLiteral("Namn"), QString::fromUtf8(k.Namn));
    row->SetField(QStringLiteral("KategoriT"), QString::fromUtf8(k.KategoriT));
    row->SetField(QStringLiteral("Transp"), k.Transp);
    row->SetField(QStringLiteral("UseFld1"), 1);
    row->SetField(QStringLiteral("StringFld1"), QString::fromUtf8(k.Fld1Caption));
    row->SetField(QStringLiteral("ValuesFld1"), QString::fromUtf8(k.Fld1Values));
    row->SetField(QStringLiteral("KatNiv1"), 1);
    for (const DemoMOFObject &o : k.Objects) {
      row->SetField(o.Type == T::Point ? QStringLiteral("Punkter") : o.Type == T::Arc ? QStringLiteral("Linjer") : QStringLiteral("Ytor"), 1);
      TGIS_LayerSQLite &lay = o.Type == T::Point ? *pkt : o.Type == T::Arc ? *lin : *yta;
      TGIS_Shape *shp = lay.CreateShape(o.Type);
      shp->AddPart();
      for (const TGIS_Point &p : o.Points) shp->AddPoint(p);
      demoTKPCommon(*shp, demoTKPGuid());
      shp->SetField(QStringLiteral("Kategori"), QString::fromUtf8(k.Namn));
      shp->SetField(QStringLiteral("Namn"), o.Namn);
      shp->SetField(QStringLiteral("StringFld1"), o.Fld1);
      shp->SetField(QStringLiteral("Color"), qint64(o.Color));
      shp->SetField(QStringLiteral("Etikett"), o.Etikett);
      shp->SetField(QStringLiteral("EtiStrl"), 9);
      shp->SetField(QStringLiteral("Symbol"), 1);
      if (o.Type == T::Point) {
        shp->SetField(QStringLiteral("Size"), o.Size);
        shp->SetField(QStringLiteral("X"), o.Points.front().X);
        shp->SetField(QStringLiteral("Y"), o.Points.front().Y);
      } else {
        shp->SetField(o.Type == T::Arc ? QStringLiteral("Width") : QStringLiteral("OutLine"), o.Size);
      }
    }
  }
  for (auto *lay : {kat.get(), pkt.get(), lin.get(), yta.get()}) lay->SaveAll();
  return 1;
}
