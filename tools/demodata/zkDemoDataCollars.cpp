// The demonstration sameby's collared reindeer: three collars that send a fix every hour for a
// year, wandering between the summer and the winter lands, written as the vendor-file conversion
// writes a collar's point file.
#include "tools/demodata/zkDemoData.h"

#include "collars/zkPosDB.h"
#include "core/zkDateTime.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdint>

namespace {

constexpr double kSummerX = 404000, kSummerY = 6893000;  // the summer lands
constexpr double kWinterX = 440000, kWinterY = 6840000;  // the winter lands

// A small fixed generator, so that every run writes the same files.
class DemoRandom {
public:
  explicit DemoRandom(uint32_t seed) : state_(seed) {}
  // Uniform in [-1, 1).
  double Next() {
    state_ = state_ * 1664525u + 1013904223u;
    return double(state_ >> 8) / double(1u << 23) - 1.0;
  }

private:
  uint32_t state_;
};

}  // namespace

QString TzkDemoData::CollarFolder(const QString &sDataRoot) { return QDir(sDataRoot).filePath(QStringLiteral("Halsband/Demo")); }

int TzkDemoData::WriteCollars(const QString &sDataRoot) {
  const QString folder = CollarFolder(sDataRoot);
  const QStringList ids = CollarIds();
  const TDateTime start = zkDateTime::FromQt(QDate(2021, 1, 1), QTime(0, 0));
  const int hours = 365 * 24;
  int written = 0;
  for (int c = 0; c < ids.size(); ++c) {
    const QString path = folder + QLatin1Char('/') + ids[c] + QStringLiteral(".shp");
    auto lay = newShapefile(path, TGIS_ShapeType::Point, {});
    TzkPosDB::AddPosFields14(*lay);
    DemoRandom rnd(uint32_t(1000 + c));
    double dx = 0, dy = 0;
    for (int h = 0; h < hours; ++h) {
      // From the winter lands in spring to the summer lands and back in autumn.
      const double year = double(h) / hours;
      const double summer = std::pow(std::sin(M_PI * year), 2);
      dx = dx * 0.98 + rnd.Next() * 120;
      dy = dy * 0.98 + rnd.Next() * 120;
      const double x = kWinterX + (kSummerX - kWinterX) * summer + dx + c * 1500;
      const double y = kWinterY + (kSummerY - kWinterY) * summer + dy + c * 900;
      TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Point);
      shp->AddPart();
      shp->AddPoint(GisPoint(std::round(x * 10) / 10, std::round(y * 10) / 10));
      shp->SetField(QStringLiteral("Namn"), ids[c]);
      shp->SetField(QStringLiteral("RenId"), QStringLiteral("R%1").arg(501 + c));
      shp->SetField(QStringLiteral("TimeStamp"), zkDateTime::TimeAsString(start + h / 24.0));
      shp->SetField(QStringLiteral("SamebyId"), ExtId());
      shp->SetField(QStringLiteral("Altitud"), int(450 + 300 * summer + rnd.Next() * 20));
      shp->SetField(QStringLiteral("Satelliter"), int(7 + rnd.Next() * 3));
      shp->SetField(QStringLiteral("HDOP"), int(2 + std::fabs(rnd.Next()) * 3));
      shp->SetField(QStringLiteral("TEMP"), int(-12 + 25 * summer + rnd.Next() * 4));
      // Numbers a collar does not give are 0, as the program's own conversions write them.
      for (const char *f : {"Arstid", "Status", "Bete"}) shp->SetField(QLatin1String(f), 0);
    }
    lay->SaveAll();
    ++written;
  }
  return written;
}
