#pragma once
// A data folder of the test's own and a home-area shapefile in it, for the home area's tests of
// the model and of the map.
#include "kit/GisCS.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>

namespace mirvalo::test {

// The data folder pointed at a temporary one while the scope lasts.
class ScopedDataRoot {
public:
  explicit ScopedDataRoot(const QString &dir) {
    TRegistry reg;
    reg.OpenKey(kKey, true);
    had_ = reg.ValueExists("DataRoot");
    if (had_) old_ = reg.ReadString("DataRoot");
    reg.WriteString("DataRoot", dir);
  }
  ~ScopedDataRoot() {
    TRegistry reg;
    reg.OpenKey(kKey, true);
    if (had_)
      reg.WriteString("DataRoot", old_);
    else
      reg.DeleteValue("DataRoot");
  }
  ScopedDataRoot(const ScopedDataRoot &) = delete;
  ScopedDataRoot &operator=(const ScopedDataRoot &) = delete;

private:
  static constexpr const char *kKey = "\\Software\\Mirvalo";
  bool had_ = false;
  QString old_;
};

// Three squares of 100 m: Alfa and Beta of the community "UB", Gamma of "O'B".
inline void writeHomeArea(const QString &path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  TGIS_LayerSHP shp;
  shp.Build(path, GisNoWorld(), TGIS_ShapeType::Polygon);
  shp.SetCSByEPSG(3006);
  shp.AddField("Namn", TGIS_FieldType::String, 20);
  shp.AddField("Kod", TGIS_FieldType::String, 10);
  shp.AddField("Nr", TGIS_FieldType::Number, 5);
  struct P {
    const char *name;
    const char *code;
    int nr;
    double x;
  };
  for (const P &p : {P{"Alfa", "UB", 1, 500000}, P{"Beta", "UB", 2, 501000}, P{"Gamma", "O'B", 3, 503000}}) {
    TGIS_Shape *s = shp.CreateShape();
    s->AddPart();
    for (TGIS_Point q : {TGIS_Point{p.x, 7000000}, TGIS_Point{p.x, 7000100}, TGIS_Point{p.x + 100, 7000100},
                         TGIS_Point{p.x + 100, 7000000}, TGIS_Point{p.x, 7000000}})
      s->AddPoint(q);
    s->SetField("Namn", QString::fromLatin1(p.name));
    s->SetField("Kod", QString::fromLatin1(p.code));
    s->SetField("Nr", p.nr);
  }
  shp.SaveAll();
}

// The names of the selected shapes, in the layer's order.
inline QStringList selectedNames(TGIS_LayerVector *lay) {
  QStringList out;
  for (TGIS_Shape *s : lay->Loop())
    if (s->IsSelected()) out << s->GetFieldAsString("Namn");
  return out;
}

}  // namespace mirvalo::test
