/*
 * Sorts the polygons of one plan into five collections by land type, and works out where an export
 * goes and which style file follows it. Build empties the collections, then walks the layers
 * inherited from the base class and asks the plan's season and land type tables what each layer
 * is; GetAVL asks the same land type table. The collections hold nothing until Build has run. The
 * set list owns its sets and hands out plain pointers to them.
 */
#include "output/zkRBPExportByar.h"

#include "core/zkDateTime.h"
#include "core/zkDefs.h"
#include "plan/zkRBPDefsPlan.h"

#include "plan/zkSameByar.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace {
// 1 January of the year 100, the smallest date-time.
double dateTimeMin() { return zkDateTime::FromQt(QDateTime(QDate(100, 1, 1), QTime(0, 0))); }
}  // namespace

// The five collections are made once and live as long as the set. Build clears them instead of
// replacing them, so a collection pointer from a getter survives a new Build, though its contents
// do not.
TzkRBPExportSameBy::TzkRBPExportSameBy(QObject *Owner)
    : TzkSameByLayers(Owner),
      FShapesBete(std::make_unique<TzkRBPExportShapes>()),
      FShapesKarn(std::make_unique<TzkRBPExportShapes>()),
      FShapesNyckel(std::make_unique<TzkRBPExportShapes>()),
      FShapesAtgard(std::make_unique<TzkRBPExportShapes>()),
      FShapesLagUtn(std::make_unique<TzkRBPExportShapes>()) {}

TzkRBPExportSameBy::~TzkRBPExportSameBy() = default;

// The date and the collections are reset before the season check, so a refused run also leaves the
// set empty. A layer that throws is logged and skipped while the result stays true; shapes it had
// added before the throw remain.
bool TzkRBPExportSameBy::Build(int Arstider) {
  try {
    FdtLatest = dateTimeMin();
    for (TzkRBPExportShapes *shapes : {FShapesBete.get(), FShapesKarn.get(), FShapesNyckel.get(), FShapesAtgard.get(),
                                       FShapesLagUtn.get()})
      shapes->Clear();
    // No season chosen is no export of every season.
    if ((Arstider & kArstiderAlla) == 0) {
      Log() << TxtNoArstid();
      return false;
    }
    const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
    const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
    for (const auto &row : arrLay()) {
      for (TGIS_LayerVector *lay : row) {
        if (!lay) continue;
        try {
          const TzkArstid *at = arstider.Find(lay);
          // Season ordinal 2 tests bit 4, so Arstider 5 (bits 1 and 4) reads ordinals 0 and 2. A
          // layer the season table does not know is passed over without a log line.
          if (!at || (Arstider & (1 << int(at->Arstid()))) == 0) continue;
          const TzkBetesLandsTyp *typ = typer.Find(lay);
          if (!typ) continue;
          TzkRBPExportShapes *target = nullptr;
          switch (typ->Typ()) {
            case bltNyckel: target = FShapesNyckel.get(); break;
            case bltKarn: target = FShapesKarn.get(); break;
            case bltBete: target = FShapesBete.get(); break;
            case bltAtgard: target = FShapesAtgard.get(); break;
            case bltLagUt: target = FShapesLagUtn.get(); break;
          }
          // The latest date so far goes in and the answer replaces it, which carries one value
          // through all the layers read.
          FdtLatest = TzkDefs::FindLatestDate(lay, FdtLatest);
          for (TGIS_Shape *shp : lay->Loop()) target->Add(shp, at, typ);
        } catch (const Exception &e) {
          Log() << e.Message();
        }
      }
    }
  } catch (const Exception &) {
    return false;
  }
  return true;
}

void TzkRBPExportSameBy::SetOutDirName(const QString &Value) {
  FsOutDirName = Value;
  // The path itself is stored in every case; the shared export folder changes only when the path
  // or its parent exists on disk.
  if (!zkDefs || Value.isEmpty()) return;
  const QFileInfo fi(Value);
  if (fi.isDir())
    zkDefs->SetExportDir(fi.absoluteFilePath());
  else if (fi.absoluteDir().exists())
    zkDefs->SetExportDir(fi.absolutePath());
}

QString TzkRBPExportSameBy::DefaultOutDirName(TRBPExportMode Mode, const QString &sTimeStamp) const {
  if (!By() || !zkDefs) return {};
  const QString D = zkDefs->ExportDir();
  const QString N = TzkDefs::Name2FileName(By()->Namn());
  const QString I = QString::number(By()->IntId());
  switch (Mode) {
    case emExternal:
    case emInternal: return D + u'/' + N + u'.' + sTimeStamp;
    case emKML: return D + u'/' + N + u'.' + sTimeStamp + QStringLiteral(".kml");
    case emReport: return D + u'/' + N + u'.' + sTimeStamp + QStringLiteral(".pdf");
    // IntId 12 and a file name of Ran give "Betessyn12 Ran.", then the time stamp and ".zip".
    case emBetesSyn: return D + QStringLiteral("/Betessyn") + I + u' ' + N + u'.' + sTimeStamp + QStringLiteral(".zip");
    case emLavInv: return D + QStringLiteral("/LavInv") + I + u' ' + N + u'.' + sTimeStamp + QStringLiteral(".zip");
    case emNone: break;
  }
  return {};
}

QString TzkRBPExportSameBy::GetAVL(TRBPExportShapeFile es) const {
  const auto avlOf = [](const TGIS_Layer *lay) {
    if (!lay || lay->Path().isEmpty()) return QString();
    const QFileInfo fi(lay->Path());
    // completeBaseName drops only the last suffix, so "a.b.shp" looks for "a.b.avl".
    const QString avl = fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".avl"));
    return QFileInfo::exists(avl) ? avl : QString();
  };
  if (es == esInvPkt) return avlOf(layInvPkt());
  TBeteslandsTyp want;
  switch (es) {
    case esTrakt: want = bltBete; break;
    case esKarn: want = bltKarn; break;
    case esNyckel: want = bltNyckel; break;
    case esAtgard: want = bltAtgard; break;
    case esLagUtn: want = bltLagUt; break;
    default: return {};
  }
  const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
  for (const auto &row : arrLay())
    for (TGIS_LayerVector *lay : row) {
      if (!lay) continue;
      const TzkBetesLandsTyp *typ = typer.Find(lay);
      if (!typ || typ->Typ() != want) continue;
      const QString avl = avlOf(lay);
      if (!avl.isEmpty()) return avl;
    }
  return {};
}

TzkRBPExportSameBy *TzkRBPExportSameByar::Add(std::unique_ptr<TzkRBPExportSameBy> by) {
  // The vector may move its pointers as it grows, but the set itself stays put, so the returned
  // pointer holds until Clear or BySet frees that set.
  FItems.push_back(std::move(by));
  return FItems.back().get();
}
