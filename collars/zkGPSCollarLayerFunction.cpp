/*
 * Decides whether a vector layer can carry the collar record, adds what it lacks, and makes new
 * layers with the same field tables. Check opens the layer, tests its shape type and its fields,
 * and hands a layer that lacks some to PrepareLayer, which adds them and fills TimeStamp from date
 * columns already there. The two Create4 methods differ only in shape type, table and write flag,
 * and both go through create and NewLayer. The message list is shared state: Check and
 * PrepareLayer each empty it on entry, so it speaks of the latest step only.
 */
#include "collars/zkGPSCollarLayerFunction.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"
#include "platform/Exception.h"
#include "platform/Hourglass.h"

#include <QFileInfo>

#include <exception>

namespace {

// Must stay spelled as the TimeStamp entry of PointFields: PrepareLayer compares the two to learn
// whether that column was just added.
const QString kCollarTimeStamp = QStringLiteral("TimeStamp");

}  // namespace

// The table is built on the first call and lives as long as the program, so callers may hold the
// reference. The last value of an entry decides its part: required fields are tested by Check and
// added by PrepareLayer, while the six optional ones, from Altitud on, come only with a newly
// created layer.
const std::vector<TGPSCollarLayerFunction::TFld> &TGPSCollarLayerFunction::PointFields() {
  static const std::vector<TFld> flds{
      {QStringLiteral("Namn"), TGIS_FieldType::String, 24, 0, true},
      {QStringLiteral("RenId"), TGIS_FieldType::String, 24, 0, true},
      {QStringLiteral("TimeStamp"), TGIS_FieldType::String, 24, 0, true},
      {QStringLiteral("SamebyId"), TGIS_FieldType::String, 12, 0, true},
      {QStringLiteral("Arstid"), TGIS_FieldType::Number, 4, 0, true},
      {QStringLiteral("Status"), TGIS_FieldType::Number, 6, 0, true},
      {QStringLiteral("Bete"), TGIS_FieldType::Number, 6, 0, true},
      {QStringLiteral("Kommentar"), TGIS_FieldType::String, 240, 0, true},
      {QStringLiteral("Altitud"), TGIS_FieldType::Number, 6, 0, false},
      {QStringLiteral("Satelliter"), TGIS_FieldType::Number, 3, 0, false},
      {QStringLiteral("HDOP"), TGIS_FieldType::Number, 3, 0, false},
      {QStringLiteral("TEMP"), TGIS_FieldType::Number, 3, 0, false},
      {QStringLiteral("CMPCreated"), TGIS_FieldType::String, 24, 0, false},
      {QStringLiteral("SentTime"), TGIS_FieldType::String, 24, 0, false},
  };
  return flds;
}

// No entry here is required, so HasPosFields would accept any layer against this table; it serves
// creation only.
const std::vector<TGPSCollarLayerFunction::TFld> &TGPSCollarLayerFunction::LineFields() {
  static const std::vector<TFld> flds{
      {QStringLiteral("Namn"), TGIS_FieldType::String, 24, 0, false},
      {QStringLiteral("Year"), TGIS_FieldType::String, 24, 0, false},
      {QStringLiteral("Beskr"), TGIS_FieldType::String, 200, 0, false},
  };
  return flds;
}

// Goes through the whole table instead of stopping at the first gap, so the log names each missing
// column at once. A layer without Altitud still passes, since only required fields count. With
// bLog false the test leaves the log untouched.
bool TGPSCollarLayerFunction::HasPosFields(const TGIS_LayerVector &lay, const std::vector<TFld> &flds, bool bLog) {
  bool ok = true;
  for (const TFld &f : flds) {
    if (!f.Required || lay.FindField(f.Name) >= 0) continue;
    ok = false;
    if (bLog) FlstLog << QStringLiteral("Kolumnen %1 saknas").arg(f.Name);
  }
  return ok;
}

bool TGPSCollarLayerFunction::Check(TGIS_LayerVector *layCollar, bool bUpdate) {
  FlstLog.clear();
  if (!layCollar) {
    FlstLog << QStringLiteral("Inget GPS-tema angivet");
    return false;
  }
  bool result = false;
  try {
    // The shape type and the fields are read from the layer below, so it has to be open first; it
    // is left open afterwards.
    if (!layCollar->IsOpened()) layCollar->Open();
    if (layCollar->DefaultShapeType() != TGIS_ShapeType::Point) {
      FlstLog << QStringLiteral("Ett punkttema måste väljas");
      return false;
    }
    result = HasPosFields(*layCollar, PointFields(), true);
    // The question is asked only when fields are missing and the caller allows an update. If the
    // user declines, result stays false and the log keeps the list of missing columns.
    if (!result && bUpdate &&
        MessageDlgLocalized(QStringLiteral("Aktuellt tema är inte förberett för att beskrivas.\rSka temat uppdateras "
                                           "så att det går att beskrivas?"),
                            mtConfirmation, {mbYes, mbNo}) == mrYes) {
      THourglass hourglass;
      // PrepareLayer empties the log first, so after a successful preparation the messages about
      // missing columns are gone.
      result = PrepareLayer(*layCollar);
    }
  } catch (const std::exception &e) {
    FlstLog << ExceptionMessage(e);
    result = false;
  }
  return result;
}

// Adds the missing required fields, then checks the layer again before anything is filled or
// saved. Fields already present are left as they are, whatever their type or length.
bool TGPSCollarLayerFunction::PrepareLayer(TGIS_LayerVector &lay) {
  FlstLog.clear();
  bool bTimeStampAdded = false;
  for (const TFld &f : PointFields()) {
    if (!f.Required || lay.FindField(f.Name) >= 0) continue;
    lay.AddField(f.Name, f.FldType, f.Length, f.Dec);
    if (f.Name == kCollarTimeStamp) bTimeStampAdded = true;
  }
  bool result = HasPosFields(lay, PointFields(), false);
  // Times are filled in only when TimeStamp was added just now; a column that existed before keeps
  // its values.
  if (result && bTimeStampAdded) {
    QString fldDate, fldTime;
    const int iDate = lay.FindField(QStringLiteral("LMT_DATE")), iTime = lay.FindField(QStringLiteral("LMT_TIME"));
    // The named pair is used only when both columns exist. Otherwise the first field of type Date
    // is taken as the date and the second as the time, in column order; further ones are ignored.
    if (iDate >= 0 && iTime >= 0) {
      fldDate = lay.FieldInfo(iDate).Name;
      fldTime = lay.FieldInfo(iTime).Name;
    } else {
      for (int i = 0; i < lay.FieldCount(); ++i) {
        if (lay.FieldInfo(i).FieldType != TGIS_FieldType::Date) continue;
        if (fldDate.isEmpty())
          fldDate = lay.FieldInfo(i).Name;
        else if (fldTime.isEmpty())
          fldTime = lay.FieldInfo(i).Name;
      }
    }
    if (fldDate.isEmpty()) {
      FlstLog << QStringLiteral("Hittar inga kolumner med datum och tid.");
      result = false;
    } else {
      for (TGIS_Shape *shp : lay.Loop()) {
        try {
          const QString sDate = shp->GetFieldAsString(fldDate);
          if (sDate.isEmpty()) continue;
          // With a single date column the stamp is that text alone. With two, the texts are joined
          // by a space, so "2024-03-05" and "07:30" give "2024-03-05 07:30"; a shape with either
          // one empty is passed over.
          if (fldTime.isEmpty()) {
            lay.GetShape(shp->Uid())->SetField(kCollarTimeStamp, sDate);
            continue;
          }
          const QString sTime = shp->GetFieldAsString(fldTime);
          if (sTime.isEmpty()) continue;
          lay.GetShape(shp->Uid())->SetField(kCollarTimeStamp, sDate + QLatin1Char(' ') + sTime);
        } catch (const std::exception &) {
          // A shape whose time cannot be written keeps it empty; the others are filled.
        }
      }
    }
  }
  // One save at the end covers both the new columns and the filled times.
  if (result) lay.SaveAll();
  if (zkDefs) zkDefs->SetShapeSelected(nullptr);
  return result;
}

std::unique_ptr<TGIS_LayerVector> TGPSCollarLayerFunction::NewLayer(const QString &sPath, bool bDeleteExistant) {
  if (sPath.isEmpty()) return std::make_unique<TGIS_LayerVector>();
  // The suffix is tested before anything is deleted, so a path of another kind returns null with
  // its files untouched.
  if (QFileInfo(sPath).suffix().compare(QLatin1String("shp"), Qt::CaseInsensitive) != 0) return nullptr;
  // Without this flag, files already at the path are left in place here.
  if (bDeleteExistant) TzkDefs::LayerDeleteFiles(sPath);
  auto lay = std::make_unique<TGIS_LayerSHP>();
  lay->SetPath(sPath);
  return lay;
}

// Shared by points and lines: the table gives the fields, in its order and including the optional
// ones, and type gives the geometry. Null from NewLayer is passed on to the caller.
std::unique_ptr<TGIS_LayerVector> TGPSCollarLayerFunction::create(const QString &sPath, bool bDeleteExistant, int iEPSG,
                                                                  TGIS_ShapeType type, const std::vector<TFld> &flds,
                                                                  bool bWrite) {
  std::unique_ptr<TGIS_LayerVector> lay = NewLayer(sPath, bDeleteExistant);
  if (!lay) return nullptr;
  // Built without its path and given it afterwards: the files are written once, with the
  // fields and the reference system, rather than empty first and again for each.
  lay->Build(QString(), GisNoWorld(), type);
  lay->SetPath(sPath);
  lay->SetDefaultShapeType(type);
  for (const TFld &f : flds) lay->AddField(f.Name, f.FldType, f.Length, f.Dec);
  lay->SetCSByEPSG(iEPSG);
  // A layer in memory has no path and is never saved here, whatever bWrite says.
  if (bWrite && !sPath.isEmpty()) lay->SaveAll();
  return lay;
}

std::unique_ptr<TGIS_LayerVector> TGPSCollarLayerFunction::Create4Points(const QString &sPath, bool bDeleteExistant,
                                                                         int iEPSG, bool bWrite) {
  return create(sPath, bDeleteExistant, iEPSG, TGIS_ShapeType::Point, PointFields(), bWrite);
}

std::unique_ptr<TGIS_LayerVector> TGPSCollarLayerFunction::Create4Lines(const QString &sPath, bool bDeleteExistant,
                                                                        int iEPSG) {
  return create(sPath, bDeleteExistant, iEPSG, TGIS_ShapeType::Arc, LineFields(), true);
}
