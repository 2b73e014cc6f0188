/*
 * Describes the consultation area layer, its fields, version and messages, and passes it all to
 * the family base class, which does the work.
 */
#include "consultation/zkSamradLayerCheck.h"

#include "consultation/zkFamilyPaths.h"

// Each row is name, type, width and decimals. The dBASE table of a shapefile limits names to 10
// characters, which "Beskr_Fri1" just fills.
const std::vector<TFld> FldsSamrad = {
    {"ID", TGIS_FieldType::Float, 10, 0},         {"Namn", TGIS_FieldType::String, 80, 0},
    {"Beskr_Fri", TGIS_FieldType::String, 254, 0}, {"Beskr_Fri1", TGIS_FieldType::String, 254, 0},
    {"Beskr_Fri2", TGIS_FieldType::String, 254, 0}, {"Beskr_Fri3", TGIS_FieldType::String, 254, 0},
    {"SamradRef", TGIS_FieldType::String, 40, 0},  {"SamradDok", TGIS_FieldType::String, 254, 0},
    {"Sameby_Id", TGIS_FieldType::Float, 6, 0},    {"SkapAv", TGIS_FieldType::String, 50, 0},
    {"SkapDatum", TGIS_FieldType::Date, 20, 0},    {"AndrAv", TGIS_FieldType::String, 50, 0},
    {"AndrDatum", TGIS_FieldType::Date, 20, 0},
};

// FldsSamrad is filled during static initialisation, so do not create this object from another
// file's static initialiser.
TzkSamradLayersCheck::TzkSamradLayersCheck(QObject *Owner)
    : TzkFamilyLayersCheck(zkSamradDir(),
                           {FileName(), TGIS_ShapeType::Polygon, FldsSamrad, VersionValue(), Version(),
                            QStringLiteral("samråd"), QStringLiteral("Kunde ej skapa/uppdatera samrådsytor")},
                           Owner) {}
