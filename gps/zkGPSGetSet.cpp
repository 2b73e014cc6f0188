/*
 * Converts points between WGS 84 and the map's grid and writes waypoints and tracks as shapefiles,
 * for both transfer back-ends. On import a back-end sets a point's WGS 84 position, calls ToMap,
 * and gives the gathered points to a shapefile class, which reads the grid position that ToMap
 * left. Close has to follow, because it sets the reference system and saves. On export FromMap
 * goes the other way. Both conversions work in the shared members FWGS84 and FRT90, so one object
 * cannot convert two points at once.
 */
#include "gps/zkGPSGetSet.h"

#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkHooks.h"
#include "core/zkRT90SweRef99.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "platform/Exception.h"
#include "output/zkOutputHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

const QString kNamn = QStringLiteral("Namn");
const QString kDatum = QStringLiteral("Datum");
const QString kHojd = QStringLiteral("Hojd");

// The path with its extension replaced.
QString withExtension(const QString &sPath, const QString &ext) {
  // Only the last extension goes: "a.b.shp" with "dbf" becomes "a.b.dbf".
  const QFileInfo fi(sPath);
  return fi.dir().filePath(fi.completeBaseName() + QLatin1Char('.') + ext);
}

} // namespace

// ---- TTrack

TWP *TTrack::AddWP(std::unique_ptr<TWP> WP) {
  TWP *wp = WP.get();
  FList.push_back(std::move(WP));
  if (FstrName.isEmpty() && wp->Pnt().Name() != QLatin1String("*")) FstrName = wp->Pnt().Name();
  return wp;
}

void TTrack::Clear() {
  FList.clear();
  FstrName.clear();
}

TTrack *TTracks::AddTrack() {
  FList.push_back(std::make_unique<TTrack>());
  return FList.back().get();
}

// ---- TShapeGPS

void TShapeGPS::DeleteOldFiles(const QString &sPath) {
  // The last entry replaces "shp" by two parts, so "T_1.shp" also loses "T_1.shp.rtree". An index
  // left behind would describe the shapes of the old file.
  for (const char *ext : {"shp", "shp~", "dbf", "dbf~", "shx", "sbn", "sbx", "shp.rtree"}) {
    // One that cannot be deleted is passed over; building the new file then reports it.
    QFile::remove(withExtension(sPath, QString::fromLatin1(ext)));
  }
}

// The old files must go before Build makes the new one on the same path. The derived constructors
// add their fields afterwards.
void TShapeGPS::Prepare(const QString &sPath, TGIS_ShapeType eType) {
  DeleteOldFiles(sPath);
  SetSupportedShapes({eType});
  SetDefaultShapeType(eType);
  SetName(QFileInfo(sPath).completeBaseName());
  Build(sPath, GisNoWorld(), eType);
}

void TShapeGPS::Commit() {
  if (GetLastUid() > 0) RecalcExtent();
  else SetExtent(GisNoWorld());
  SaveAll();
}

TShapeWP::TShapeWP(const QString &sPath) {
  Prepare(sPath, TGIS_ShapeType::Point);
  AddField(kNamn, TGIS_FieldType::String, 20);
  AddField(kDatum, TGIS_FieldType::String, 20);
  AddField(QStringLiteral("OstVast"), TGIS_FieldType::Number, 12, 3);
  AddField(QStringLiteral("NordSyd"), TGIS_FieldType::Number, 12, 3);
  AddField(kHojd, TGIS_FieldType::Number, 12, 3);
}

int TShapeWP::Add(const TTrack &Track) {
  int n = 0;
  for (int i = 0; i < Track.Count(); ++i) {
    const TGPSPoint &p = Track.Items(i)->Pnt();
    const TGIS_Point pnt = GisPoint(p.RT90().E(), p.RT90().N());
    TGIS_Shape *shp = CreateShape(TGIS_ShapeType::Point);
    shp->AddPart();
    shp->AddPoint(pnt);
    shp->SetField(kNamn, p.Name());
    shp->SetField(QStringLiteral("OstVast"), pnt.X);
    shp->SetField(QStringLiteral("NordSyd"), pnt.Y);
    const double h = p.RT90().H();
    // A height of 0, below 0 or equal to MinDouble counts as missing: 12.5 is kept, while 0 or -4
    // gives way to the terrain height at the point.
    shp->SetField(kHojd, h > 0 && h != MinDouble ? h : double(TzkGPSGetSet::TerrainHeight(pnt)));
    shp->SetField(kDatum, p.DateTime());
    ++n;
  }
  return n;
}

TShapeTracks::TShapeTracks(const QString &sPath) {
  Prepare(sPath, TGIS_ShapeType::Arc);
  AddField(kNamn, TGIS_FieldType::String, 20);
  AddField(kDatum, TGIS_FieldType::String, 20);
  AddField(kHojd, TGIS_FieldType::Number, 12, 3);
  AddField(QStringLiteral("Langd"), TGIS_FieldType::Number, 9, 0);
}

int TShapeTracks::Add(const TTracks &Tracks) {
  int n = 0;
  for (int i = 0; i < Tracks.Count(); ++i) {
    const TTrack &trk = *Tracks.Items(i);
    if (trk.Count() < 2) continue;
    TGIS_Shape *shp = CreateShape(TGIS_ShapeType::Arc);
    shp->AddPart();
    for (int j = 0; j < trk.Count(); ++j) {
      const TEN &en = trk.Items(j)->Pnt().RT90();
      shp->AddPoint(GisPoint(en.E(), en.N()));
    }
    const double len = shp->Length();
    // The length can only be measured on a finished shape, so a track that never moved is created
    // first and deleted again. The negated test also catches a length that is not a number.
    if (!(len > 0)) {
      Delete(shp->Uid());
      continue;
    }
    // The number is the place in the list, counting dropped tracks too: an unnamed third track is
    // "Spår3" even when the second was too short to keep.
    shp->SetField(kNamn, trk.Name().isEmpty() ? QStringLiteral("Spår%1").arg(i + 1) : trk.Name());
    shp->SetField(kHojd, double(TzkGPSGetSet::TerrainHeight(shp->GetPoint(0, 0))));
    shp->SetField(kDatum, trk.Items(0)->Pnt().DateTime());
    shp->SetField(QStringLiteral("Langd"), len);
    ++n;
  }
  return n;
}

// ---- TzkGPSGetSet

TzkGPSGetSet::TzkGPSGetSet(QObject *Owner)
    : QObject(Owner), FWGS2RT90(std::make_unique<TWGS2RT90>()), FRT90SW99(new TRT90SW99(this)) {
  // Without zkDefs the reference system stays 0: ToMap then leaves points in RT90, and Close sets
  // no system on the file.
  if (zkDefs) {
    if (TzkEnvM *env = zkDefs->Env()) FstrDirPgm = env->AppPath();
    FRefSys = zkDefs->RefSysEPSG();
  }
}

TzkGPSGetSet::~TzkGPSGetSet() = default;

// With ";" the text "a;;b;" gives "a", "" and "b", and an empty text gives an empty list.
void TzkGPSGetSet::SplitText(const QString &Text, QStringList &List, QChar Separator) {
  List.clear();
  qsizetype start = 0;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    if (Text[i] != Separator) continue;
    List << Text.mid(start, i - start);
    start = i + 1;
  }
  if (start < Text.size()) List << Text.mid(start);
}

void TzkGPSGetSet::ToMap(TGPSPoint &Pnt) {
  FWGS84 = Pnt.WGS84();
  // RT90 is worked out for every point first. It is the result for 2400 and for no system, the
  // starting point for 3006, and is overwritten for any other system.
  FWGS2RT90->ExecToRT90(FWGS84, FRT90);
  if (FRefSys == 3006) {
    TGIS_Point sw;
    FRT90SW99->ConvertRT2SW(GisPoint(FRT90.E(), FRT90.N()), sw);
    FRT90.SetE(sw.X);
    FRT90.SetN(sw.Y);
  } else if (FRefSys > 0 && FRefSys != 2400) {
    // Any other chosen system: the file is tagged with it, so its points must be in it too.
    const TGIS_Point p =
        TGIS_CSFactory::ByEPSG(FRefSys)->FromWGS(GisPoint(FWGS84.LongRad(), FWGS84.LatRad()));
    FRT90.SetE(p.X);
    FRT90.SetN(p.Y);
  }
  FRT90.SetH(FWGS84.GH());
  // The point's RT90 member therefore holds coordinates of the chosen system, whatever its name
  // says, and the shapefile classes write them as they are.
  Pnt.RT90().Assign(FRT90);
}

namespace {

// The export layer's system when its points must go through the kit: nullptr for a layer in
// the map's own grid (RT90 or SWEREF 99 TM, or no system given), which the program's own
// converter takes.
TGIS_CSCoordinateSystemPtr foreignCS(const TGIS_LayerVector *lay) {
  TGIS_CSCoordinateSystemPtr cs = lay ? lay->CS() : nullptr;
  // A system with an error is returned even when its code is 2400 or 3006, so that ExportCSCheck
  // can refuse it instead of its points being taken as map coordinates.
  if (!cs || cs->IsNone() || (!cs->Error() && (cs->EPSG() == 2400 || cs->EPSG() == 3006))) return nullptr;
  return cs;
}

} // namespace

void TzkGPSGetSet::ExportCSCheck() const {
  const TGIS_CSCoordinateSystemPtr cs = foreignCS(FlayExport);
  if (cs && cs->Error())
    throw Exception(QStringLiteral("Lagret %1 har ett referenssystem som inte kan användas (%2). Inga punkter skickades.")
                        .arg(FlayExport->Name(), cs->ErrorMessage()));
}

bool TzkGPSGetSet::FromMap(const TGIS_Shape &Shp, TLongLat &WGS) {
  if (Shp.GetNumPoints() < 1) return false;
  const TGIS_Point p = Shp.GetPoint(0, 0);
  const TGIS_CSCoordinateSystemPtr cs = foreignCS(FlayExport);
  if (!cs) {
    // A point without a foreign system goes to the converter as it stands, and the terrain is
    // asked at the same coordinates.
    FRT90 = TEN(p.X, p.Y, TerrainHeight(p));
    FWGS2RT90->ExecToWGS(FRT90, FWGS84);
    WGS = FWGS84;
    return true;
  }
  ExportCSCheck();
  const TGIS_Point rad = cs->ToWGS(p);
  // The terrain model lies in the map's system.
  int h = 0;
  const int mapEPSG = zkDefs ? zkDefs->RefSysEPSG() : 0;
  TGIS_Point onMap;
  // The point is moved to the map's system before the terrain is asked. Without a map system, or
  // when the point cannot be converted, the height stays 0.
  if (mapEPSG > 0 && cs->TryToCS(*TGIS_CSFactory::ByEPSG(mapEPSG), p, onMap)) h = TerrainHeight(onMap);
  FRT90 = TEN(p.X, p.Y, h);
  // The kit answers in radians with longitude in X, while TLongLat is filled in degrees: 0.2618
  // becomes 15.
  FWGS84 = TLongLat(rad.X * 180.0 / M_PI, rad.Y * 180.0 / M_PI, h);
  WGS = FWGS84;
  return true;
}

int TzkGPSGetSet::TerrainHeight(const TGIS_Point &Pnt) {
  return zkHook(zkOutputHooks().DTMHOH, "TzkOutputHooks.DTMHOH")(Pnt);
}

bool TzkGPSGetSet::IsFix(double Lat, double Long) {
  // A value that is not a number fails the comparisons and is refused as well. A single 0 is
  // enough to refuse: 59.3 with 0 is no fix.
  return Lat >= -90 && Lat <= 90 && Long >= -180 && Long <= 180 && Lat != 0 && Long != 0;
}

void TzkGPSGetSet::Close(std::unique_ptr<TShapeGPS> lay) {
  // The system has to be set before Commit, which saves the layer.
  if (FRefSys > 0) lay->SetCSByEPSG(FRefSys);
  lay->Commit();
  // The path is copied while the layer still exists, and the temporary files are deleted only
  // after the layer is freed.
  const QString path = lay->Path();
  lay.reset();
  TzkDefs::LayerDeleteTempFiles(path);
}
