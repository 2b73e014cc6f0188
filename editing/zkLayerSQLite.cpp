/*
 * Binds SQLite tables to the kit's layers in two ways, both of which push their settings into the
 * SQL parameters before the kit lists or opens anything. In TzkLayerSQLite, Open and CreateTable
 * meet in OpenOrCreate, which opens a table it finds by name and otherwise builds it, has the
 * module's handler add the fields, sets the reference system, saves and reopens. TzkSQLiteLayer
 * keeps a file and a layer name and composes the kit's path from them; its Build replaces a table
 * of that name.
 */
#include "editing/zkLayerSQLite.h"

#include "core/zkDefs.h"
#include "editing/zkLayerFields.h"
#include "editing/zkSplashScope.h"
#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisFilter.h"

#include <QDir>
#include <QFileInfo>

QString zkSamebyScope(const QString &sSamebyId) {
  return TGIS_Filter::Condition(QStringLiteral("SamebyId"), TGIS_FilterCompare::Equal, sSamebyId);
}

// ---- TzkLayerSQLite

TzkLayerSQLite::TzkLayerSQLite() : FsDialect(LocalDefaultDialect()) {}

void TzkLayerSQLite::SetDialect(const QString &Value) {
  FsDialect = Value;
  SetSQLParameter(QStringLiteral("Dialect"), Value);
}

void TzkLayerSQLite::SetLayerName(const QString &Value) {
  FsLayerName = Value;
  SetSQLParameter(QStringLiteral("Layer"), Value);
}

// Path() is read anew at each call, so a path set after the layer name still reaches the kit at
// the next listing or opening.
void TzkLayerSQLite::ApplyConnection() {
  SetSQLParameter(QStringLiteral("Storage"), QStringLiteral("Native"));
  SetSQLParameter(QStringLiteral("Layer"), FsLayerName);
  SetSQLParameter(QStringLiteral("ENGINEOPTIONS"), QStringLiteral("16"));
  SetSQLParameter(QStringLiteral("Dialect"), FsDialect);
  SetSQLParameter(QStringLiteral("Sqlite"), Path());
}

void TzkLayerSQLite::doOpen() {
  ApplyConnection();
  TGIS_LayerSQLite::doOpen();
}

void TzkLayerSQLite::Open(TzkSplash &Progress) {
  if (IsOpened() || !QFileInfo(Path()).isFile()) return;
  OpenOrCreate(Progress);
}

void TzkLayerSQLite::CreateTable(TzkSplash &Progress) {
  if (IsOpened()) return;
  OpenOrCreate(Progress);
}

void TzkLayerSQLite::OpenOrCreate(TzkSplash &Progress) {
  if (IsOpened()) return;
  if (!QFileInfo::exists(Path())) QDir().mkpath(QFileInfo(Path()).absolutePath());
  ApplyConnection();
  try {
    for (const QString &name : GetAvailableLayers())
      if (zkSameTextAscii(name, FsLayerName)) {
        // The base class is named because the Open declared here takes a progress argument and
        // hides the kit's own.
        TGIS_Layer::Open();
        break;
      }
  } catch (const Exception &e) {
    throw TzkLayerSQLiteException(e.Message());
  }
  // A table that was not listed leaves the layer closed, and only then is one built.
  if (IsOpened()) return;

  const TzkSplashScope splash(Progress, QStringLiteral("Skapar tabell för ") + Caption() + QStringLiteral(" ..."));
  try {
    // Thrown inside the try, so it ends like other failed creations, with the layer closed.
    if (!zkDefs) throw Exception(QStringLiteral("no definitions object"));
    TGIS_LayerSQLite::Build(Path(), GisNoWorld(), DefaultShapeType());
    AddFields();
    SetCS(TGIS_CSFactory::ByEPSG(zkDefs->RefSysEPSG()));
    SaveAll();
    // Opened anew, so the layer takes its part of the table by its scope.
    Close();
    TGIS_Layer::Open();
  } catch (const std::exception &) {
    // The module sees the closed layer and reports that its data cannot be opened.
    if (IsOpened()) Close();
  }
}

void TzkLayerSQLite::AddFields() {
  if (OnAddFields) OnAddFields();
}

bool TzkLayerSQLite::Check() { return OnCheckFields ? OnCheckFields() : true; }

QStringList TzkLayerSQLite::GetAvailableLayers() {
  ApplyConnection();
  return TGIS_LayerSQLite::GetAvailableLayers();
}

// ---- TzkSQLiteLayer

void TzkSQLiteLayer::SetConnectionString(const QString &Value) {
  FsConnectionString = Value;
  // Both setters compose the path again, so file and name can be set in either order.
  ApplyConnection();
}

void TzkSQLiteLayer::SetLayerName(const QString &Value) {
  FsLayerName = Value;
  SetName(Value);
  ApplyConnection();
}

void TzkSQLiteLayer::ApplyConnection() {
  SetSQLParameter(QStringLiteral("Storage"), QStringLiteral("Native"));
  SetSQLParameter(QStringLiteral("Layer"), FsLayerName);
  SetSQLParameter(QStringLiteral("ENGINEOPTIONS"), QStringLiteral("16"));
  SetSQLParameter(QStringLiteral("Dialect"), QStringLiteral("SQLITE"));
  SetSQLParameter(QStringLiteral("Sqlite"), FsConnectionString);
  // The path is one string whose settings are parted by a written backslash and n, not by line
  // breaks.
  SetPath(QStringLiteral("Storage=Native\\nEngineOptions=16\\nDialect=SQLite\\nLayer=") + FsLayerName +
          QStringLiteral("\\nSQLite=") + FsConnectionString + QStringLiteral("\\n.ttkls"));
}

QStringList TzkSQLiteLayer::GetAvailableLayers() {
  ApplyConnection();
  return TGIS_LayerSQLite::GetAvailableLayers();
}

bool TzkSQLiteLayer::Exists() {
  if (!QFileInfo(FsConnectionString).isFile()) return false;
  for (const QString &name : GetAvailableLayers())
    if (name.compare(FsLayerName, Qt::CaseInsensitive) == 0) return true;
  return false;
}

void TzkSQLiteLayer::Open() {
  ApplyConnection();
  TGIS_Layer::Open();
}

void TzkSQLiteLayer::Build(TGIS_ShapeType ShpType) {
  try {
    ApplyConnection();
    if (Exists()) DropLayer();
    try {
      TGIS_LayerSQLite::Build(Path(), GisNoWorld(), ShpType);
    } catch (const std::exception &) {
      // As the kit's build step has always been: the caller finds the layer without its table.
    }
    ClearFields();
  } catch (const Exception &e) {
    throw TzkSQLiteLayerException(e.Message());
  }
}
