// The demonstration sameby's consultation areas: three felling areas that forestry consulted the
// sameby on, one linked to its minutes in the document folder; its grazing history: four records
// of two snow years and a summer, two of them on the same ground; and both families' deletion
// logs, empty, as the table check lays the files out.
#include "tools/demodata/zkDemoData.h"

#include "consultation/zkBetMarHistLayerCheck.h"
#include "consultation/zkFamilyPaths.h"
#include "consultation/zkFamilyReplicaShp.h"
#include "consultation/zkSamradLayerCheck.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"

#include <QDate>
#include <QDir>
#include <QPainter>
#include <QPdfWriter>

#include <stdexcept>

namespace {

constexpr double kSamradCX = 404000, kSamradCY = 6893000;

struct DemoSamrad {
  QString Namn, Ref, Dok, Beskr;
  double X, Y, W, H;
  int Id;
};

struct DemoBetMarHist {
  QString VinterGrp;
  int ArsTid;
  QDate Start, Slut;
  int Herd;
  QString Bete;
  double X, Y, W, H;
  int Id;
};

// Corners of the demonstration plan's rectangles, as the consultation areas'.
void demoRectangle(TGIS_Shape *shp, double x, double y, double w, double h) {
  shp->AddPart();
  for (const TGIS_Point &p : {TGIS_Point{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}}) shp->AddPoint(p);
}

void demoSamradMinutes(const QString &path) {
  QPdfWriter pdf(path);
  pdf.setTitle(QStringLiteral("Samråd Björkliden (exempeldata)"));
  QPainter p(&pdf);
  if (!p.isActive()) throw std::runtime_error("samrad pdf");
  p.drawText(QRect(0, 0, pdf.width(), pdf.height() / 4), Qt::AlignLeft | Qt::TextWordWrap,
             QStringLiteral("Samråd skogsbruk och rennäring\n\nBjörkliden, föryngringsavverkning 2025 (exempeldata)."));
}

}  // namespace

int TzkDemoData::writeSamrad(const QString &sDataRoot) {
  const QString dir = zkSamradDir(sDataRoot);
  const QString dokDir = zkSamradDokDir(sDataRoot);
  QDir().mkpath(dokDir);
  int files = 0;
  const QString minutes = QStringLiteral("Samråd Björkliden 2025.pdf");
  demoSamradMinutes(dokDir + u'/' + minutes);
  ++files;

  const std::vector<DemoSamrad> areas = {
      {QStringLiteral("Björkliden"), QStringLiteral("A 1234-2025"), QStringLiteral("$Home\\") + minutes,
       QStringLiteral("Föryngringsavverkning; hänsyn till flyttleden i väster (exempeldata)."), 0, 0, 900, 600, 11},
      {QStringLiteral("Tjärnmyren"), QStringLiteral("A 2345-2025"), QString(),
       QStringLiteral("Gallring; samråd hållet i fält (exempeldata)."), 2500, 1200, 700, 500, 12},
      {QStringLiteral("Svartberget"), QStringLiteral("A 3456-2025"), QString(),
       QStringLiteral("Markberedning; nytt samråd, ej replikerat (exempeldata)."), -2200, 1800, 30, 25, -999},
  };
  auto lay = newShapefile(dir + u'/' + TzkSamradLayersCheck::FileName(), TGIS_ShapeType::Polygon, FldsSamrad);
  for (const DemoSamrad &a : areas) {
    TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Polygon);
    demoRectangle(shp, kSamradCX + a.X, kSamradCY + a.Y, a.W, a.H);
    shp->SetField(QStringLiteral("ID"), a.Id);
    shp->SetField(QStringLiteral("Namn"), a.Namn);
    shp->SetField(QStringLiteral("Beskr_Fri"), a.Beskr);
    shp->SetField(QStringLiteral("SamradRef"), a.Ref);
    shp->SetField(QStringLiteral("SamradDok"), a.Dok);
    shp->SetField(QStringLiteral("Sameby_Id"), IntId());
    for (const char *f : {"SkapAv", "AndrAv"}) shp->SetField(QString::fromLatin1(f), QStringLiteral("demo"));
    for (const char *f : {"SkapDatum", "AndrDatum"}) shp->SetField(QString::fromLatin1(f), QDate(2025, 6, 1));
  }
  lay->SaveAll();
  ++files;

  const std::vector<DemoBetMarHist> records = {
      {QStringLiteral("Norra gruppen"), 20, {2020, 11, 15}, {2021, 3, 10}, 60,
       QStringLiteral("Lavbete i tallhed (exempeldata)."), -3000, -2500, 1800, 1200, 21},
      {QStringLiteral("Norra gruppen"), 50, {2021, 5, 20}, {2021, 6, 30}, 100,
       QStringLiteral("Kalvning i lågterrängen (exempeldata)."), -2600, -2200, 1600, 1100, 22},
      {QStringLiteral("Södra gruppen"), 60, {2021, 7, 1}, {2021, 9, 30}, 40,
       QStringLiteral("Sommarbete på fjället (exempeldata)."), 3800, -2500, 1500, 1000, 23},
      {QStringLiteral("Södra gruppen"), 20, {2021, 11, 1}, {2022, 2, 28}, 50,
       QStringLiteral("Vinterbete, ej replikerat (exempeldata)."), 3900, 2600, 1200, 900, -999},
  };
  auto hist = newShapefile(zkBetMarHistDir(sDataRoot) + u'/' + TzkBetMarHistLayersCheck::FileName(),
                           TGIS_ShapeType::Polygon, FldsBetMarHist);
  for (const DemoBetMarHist &r : records) {
    TGIS_Shape *shp = hist->CreateShape(TGIS_ShapeType::Polygon);
    demoRectangle(shp, kSamradCX + r.X, kSamradCY + r.Y, r.W, r.H);
    shp->SetField(QStringLiteral("ID"), r.Id);
    shp->SetField(QStringLiteral("VinterGrp"), r.VinterGrp);
    shp->SetField(QStringLiteral("ArsTid"), r.ArsTid);
    shp->SetField(QStringLiteral("StartDat"), r.Start);
    shp->SetField(QStringLiteral("SlutDat"), r.Slut);
    shp->SetField(QStringLiteral("HjordProc"), r.Herd);
    shp->SetField(QStringLiteral("Beskr_Bete"), r.Bete);
    shp->SetField(QStringLiteral("Sameby_Id"), IntId());
    for (const char *f : {"SkapAv", "AndrAv"}) shp->SetField(QString::fromLatin1(f), QStringLiteral("demo"));
    for (const char *f : {"SkapDatum", "AndrDatum"}) shp->SetField(QString::fromLatin1(f), r.Slut);
  }
  hist->SaveAll();
  ++files;

  for (const QString &family : {dir, zkBetMarHistDir(sDataRoot)}) {
    auto log = newShapefile(TzkFamilyReplicaShp::LogPath(family), TGIS_ShapeType::Point, TzkFamilyReplicaShp::Flds());
    log->SaveAll();
    ++files;
  }
  return files;
}
