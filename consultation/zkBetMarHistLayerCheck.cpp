/*
 * Supplies the grazing history's field table, version stamp and texts to TzkFamilyLayersCheck,
 * which does the checking itself.
 */
#include "consultation/zkBetMarHistLayerCheck.h"

#include "consultation/zkFamilyPaths.h"

// Shapefile attributes are stored as DBF, which allows 10 characters in a field name and 254 in a
// text; Beskr_Bete is already at both limits.
const std::vector<TFld> FldsBetMarHist = {
    {"ID", TGIS_FieldType::Float, 10, 0},           {"VinterGrp", TGIS_FieldType::String, 80, 0},
    {"ArsTid", TGIS_FieldType::Number, 4, 0},       {"StartDat", TGIS_FieldType::Date, 20, 0},
    {"SlutDat", TGIS_FieldType::Date, 20, 0},       {"Beskr_Bete", TGIS_FieldType::String, 254, 0},
    {"Beskr_RenS", TGIS_FieldType::String, 254, 0}, {"Beskr_Vadr", TGIS_FieldType::String, 254, 0},
    {"Beskr_Sno", TGIS_FieldType::String, 254, 0},  {"HjordProc", TGIS_FieldType::Number, 4, 0},
    {"Sameby_Id", TGIS_FieldType::Float, 6, 0},     {"SkapAv", TGIS_FieldType::String, 50, 0},
    {"SkapDatum", TGIS_FieldType::Date, 20, 0},     {"AndrAv", TGIS_FieldType::String, 50, 0},
    {"AndrDatum", TGIS_FieldType::Date, 20, 0},
};

namespace {

// Filled by position, so the order must match TzkFamilyFiles: several neighbours are QStrings, and
// swapping two of them would still compile.
TzkFamilyFiles betMarHistFiles() {
  return {TzkBetMarHistLayersCheck::FileName(),
          TGIS_ShapeType::Polygon,
          FldsBetMarHist,
          TzkBetMarHistLayersCheck::VersionValue(),
          TzkBetMarHistLayersCheck::Version(),
          QStringLiteral("betesmarkshistorik"),
          QStringLiteral("Kunde ej skapa/uppdatera betesmarkshistorik")};
}

}  // namespace

TzkBetMarHistLayersCheck::TzkBetMarHistLayersCheck(QObject *Owner)
    : TzkFamilyLayersCheck(zkBetMarHistDir(), betMarHistFiles(), Owner) {}
