/*
 * Splits one collar layer into a shapefile per season, owner id and collar name. Build reads the
 * fixes in turn, asks Season which season and year each belongs to, and lets SeasonFileName turn
 * the answer into a path. That path is the sorting key: fixes with the same path go to the same
 * output layer, opened or created at its first fix. The outputs stay open until the input is read
 * through and are then saved together. The calendars and the fallback id come from the global
 * zkRBPDefs.
 */
#include "collars/zkGPSCollarSortedLayer.h"

#include "collars/zkPosDB.h"
#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"
#include "plan/zkMinaAr.h"
#include "plan/zkSameByar.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace {

const QString kTimeStamp = QStringLiteral("TimeStamp");
const QString kSamebyId = QStringLiteral("SamebyId");
const QString kNamn = QStringLiteral("Namn");

// Gives an empty text when nothing is chosen.
QString chosenSameBy() {
  TzkSameBy *sb = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  return sb ? sb->ExtId() : QString();
}

}  // namespace

// Returns null, with iYear untouched, when the calendar has no season for the time.
TzkMinArstid *TzkGPSCollarSortedLayer::Season(const TzkSameByarAr &Calendars, const QString &sSameBy, TDateTime dt,
                                              int &iYear) {
  TzkMinArstid *at = Calendars.DateTime2Arstid(sSameBy, dt);
  if (!at) return nullptr;
  const QDate date = zkDateTime::ToQt(dt).date();
  iYear = date.year();
  // A winter that runs over New Year is counted to the year it ends in, provided the calendar year
  // is a normal one: 15 November 2023 gives 2024, and 10 February 2024 also gives 2024.
  if (at->MittAr() && at->MittAr()->IsNormalAr() && at->ArsTid() == atVinter && date.month() >= 10) ++iYear;
  return at;
}

// The label names both the folder and the start of the file. With root "ut", year 2024, the first
// season named "Vinter", id "S1" and collar "A7" the path is "ut/2024/2024 1 Vinter/2024 1 Vinter
// S1 A7.shp", if Name2FileName leaves "A7" as it is.
QString TzkGPSCollarSortedLayer::SeasonFileName(const QString &sRootOut, int iYear, const TzkMinArstid &Season,
                                                const QString &sSameBy, const QString &sCollar) {
  // Counted from 1; a season without a year gets 0.
  const int pos = Season.MittAr() ? Season.MittAr()->IndexOf(&Season) + 1 : 0;
  const QString label = QStringLiteral("%1 %2 %3").arg(iYear).arg(pos).arg(Season.ArsTidNamn());
  // Trimming removes the leading space left by an empty id.
  const QString tail = (sSameBy + QLatin1Char(' ') + TzkDefs::Name2FileName(sCollar)).trimmed();
  return sRootOut + QLatin1Char('/') + QString::number(iYear) + QLatin1Char('/') + label + QLatin1Char('/') + label +
         QLatin1Char(' ') + tail + QStringLiteral(".shp");
}

std::unique_ptr<TGIS_LayerVector> TzkGPSCollarSortedLayer::CreateLayer(const QString &sPath) {
  auto lay = std::make_unique<TGIS_LayerSHP>();
  try {
    // The year and season folders may not exist yet, so they are made before the shapefile is
    // built in them.
    QDir().mkpath(QFileInfo(sPath).absolutePath());
    lay->SetSupportedShapes({TGIS_ShapeType::Point});
    lay->SetDefaultDimension(TGIS_DimensionType::XY);
    lay->SetDefaultShapeType(TGIS_ShapeType::Point);
    lay->Build(sPath, GisNoWorld(), TGIS_ShapeType::Point, TGIS_DimensionType::XY);
    TzkPosDB::AddPosFields(*lay);
    if (zkDefs && zkDefs->RefSysEPSG() > 0) lay->SetCSByEPSG(zkDefs->RefSysEPSG());
  } catch (const std::exception &) {
  }
  return lay;
}

void TzkGPSCollarSortedLayer::Build(const QString &sPathIn, const QString &sRootOut) {
  struct TOut {
    QString Path;
    std::unique_ptr<TGIS_LayerVector> Layer;
  };
  std::vector<TOut> outs;
  try {
    std::unique_ptr<TGIS_Layer> layer = GisCreateLayer(QString(), sPathIn);
    auto *layIn = dynamic_cast<TGIS_LayerVector *>(layer.get());
    if (!layIn) return;
    layIn->Open();
    // Without a time column no fix can be placed, so the method leaves before any output is made.
    if (layIn->FindField(kTimeStamp) < 0) return;
    const bool hasSameBy = layIn->FindField(kSamebyId) >= 0;
    const bool hasNamn = layIn->FindField(kNamn) >= 0;
    TzkSameByarAr *calendars = zkRBPDefs ? zkRBPDefs->SameByarAr() : nullptr;
    if (!calendars) return;
    const QString sChosen = chosenSameBy();
    std::vector<QString> names;
    for (int i = 0; i < layIn->Fields().Count(); ++i) names.push_back(layIn->FieldInfo(i).Name);

    for (TGIS_Shape *shp : layIn->Loop(GisWholeWorld())) {
      const TDateTime dt = TzkDefs::StringToDateTime(shp->GetField(kTimeStamp).toString());
      // A fix without a readable time has no season.
      if (dt == 0) continue;
      // The fix's own id wins; the chosen one stands in when the column is missing or empty.
      QString sSameBy = hasSameBy ? shp->GetField(kSamebyId).toString() : QString();
      if (sSameBy.isEmpty()) sSameBy = sChosen;
      int iYear = 0;
      const TzkMinArstid *at = Season(*calendars, sSameBy, dt, iYear);
      if (!at) continue;
      // Without a name column all fixes of a season and id share one "NN" file.
      const QString sCollar = hasNamn ? shp->GetField(kNamn).toString() : QStringLiteral("NN");
      const QString path = SeasonFileName(sRootOut, iYear, *at, sSameBy, sCollar);

      TGIS_LayerVector *out = nullptr;
      // Case is ignored, so paths that differ only in case share one layer.
      for (TOut &o : outs)
        if (o.Path.compare(path, Qt::CaseInsensitive) == 0) out = o.Layer.get();
      if (!out) {
        std::unique_ptr<TGIS_LayerVector> lay;
        // An existing file is opened and added to, not replaced.
        if (QFileInfo::exists(path)) {
          std::unique_ptr<TGIS_Layer> opened = GisCreateLayer(QString(), path);
          if (auto *v = dynamic_cast<TGIS_LayerVector *>(opened.get())) {
            // Ownership moves from the base pointer to lay, so the layer has one owner.
            opened.release();
            lay.reset(v);
            lay->Open();
          }
        }
        if (!lay) lay = CreateLayer(path);
        // The pointer stays valid after the move and when outs grows, since only the owning
        // pointer moves.
        out = lay.get();
        outs.push_back({path, std::move(lay)});
      }
      TGIS_Shape *added = out->AddShape(*shp, false);
      // Values are copied by name; an input field the output lacks is left out.
      for (const QString &name : names)
        if (out->FindField(name) >= 0) added->SetField(name, shp->GetField(name));
    }
    for (TOut &o : outs) {
      o.Layer->SaveAll();
      // The layer is destroyed before its temporary files are deleted.
      o.Layer.reset();
      TzkDefs::LayerDeleteTempFiles(o.Path);
    }
  } catch (const std::exception &) {
  }
}
