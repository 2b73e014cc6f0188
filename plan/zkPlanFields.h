#pragma once
// The field tables of the plan's shapefiles: the forty grazing-land files, the inventory points
// and the deletion log. Files are created with their fields in this order; the version stamp
// below says that a home folder follows these tables.
#include "kit/GisTypes.h"

#include <QString>

#include <vector>

class TGIS_LayerVector;

struct TFld {
  const char *Name;
  TGIS_FieldType FldType;
  int Length;
  int Dec;
};

// Grazing-land files (21 fields).
extern const std::vector<TFld> FldsBetesLand;
// Punkter\Punkter.shp (103 fields).
extern const std::vector<TFld> FldsInvPunkt;
// Replica\Replica.shp (6 fields).
extern const std::vector<TFld> FldsReplica;

// The stamp of these tables, kept in the setting "DBVersion".
inline const QString zkPlanDBVersion = QStringLiteral("2019-05-17");

// Adds the table's fields to a layer, in order.
void zkAddFlds(TGIS_LayerVector &lay, const std::vector<TFld> &arrFlds);
