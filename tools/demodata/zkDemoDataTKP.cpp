// The demonstration sameby's off-road driving plan: two base routes, their sub-stretches of
// different widths and measures on them, one planned and the others carried out, in
// "TKP/TKP Aktuell/TKP.sqlite" as the program's own table check lays the tables out.
#include "tools/demodata/zkDemoData.h"

#include "kit/GisCS.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "kit/formats/GisLayerSQLite.h"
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
      TGIS_Shape *line = stracka->CreateShape(TGIS_ShapeType::Arc);
      line->AddPart();
      for (const TGIS_Point &p : s.Points) line->AddPoint(p);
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
      TGIS_Shape *m = atgard->CreateShape(TGIS_ShapeType::Arc);
      m->AddPart();
      m->AddPoint(TGIS_Point{a.X + (b.X - a.X) * 0.3, a.Y + (b.Y - a.Y) * 0.3});
      m->AddPoint(TGIS_Point{a.X + (b.X - a.X) * 0.6, a.Y + (b.Y - a.Y) * 0.6});
      demoTKPCommon(*m, demoTKPGuid());
      m->SetField(QStringLiteral("AtgKod"), s.Done.isEmpty() ? 31 : 40);
      m->SetField(QStringLiteral("UtfordDen"), s.Done);
      m->SetField(QStringLiteral("BreddM"), s.Width);
      m->SetField(QStringLiteral("Parent"), guid);
    }
    std::vector<const TGIS_Shape *> parts;
    for (const auto &b : buffers) parts.push_back(b.get());
    const std::unique_ptr<TGIS_Shape> corridor = topology.UnionOnList(parts);
    TGIS_Shape *poly = basLed->CreateShape(TGIS_ShapeType::Polygon);
    for (int p = 0; corridor && p < corridor->GetNumParts(); ++p) {
      poly->AddPart();
      for (int i = 0; i < corridor->GetPartSize(p); ++i) poly->AddPoint(corridor->GetPoint(p, i));
    }
    demoTKPCommon(*poly, routeGuid);
    poly->SetField(QStringLiteral("Namn"), r.Name);
    for (const auto &[f, v] : {std::pair{"Syfte", r.Syfte}, {"Sasong", r.Sasong}, {"Prio1", r.Prio1}, {"Prio2", r.Prio2}, {"Prio3", r.Prio3}})
      poly->SetField(QString::fromLatin1(f), v);
    poly->SetField(QStringLiteral("LangdKM"), length / 1000);
  }
  for (auto *lay : {basLed.get(), stracka.get(), atgard.get()}) lay->SaveAll();
  return 1;
}
