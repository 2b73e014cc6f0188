#include "collars/zkPosDB.h"

#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "platform/Exception.h"

namespace {
const QString kPositions = QStringLiteral("Positions");
}

TzkPosDB::~TzkPosDB() { Close(); }

QString TzkPosDB::LocalDefaultPath() {
  const QString root = (zkDefs && zkDefs->Env()) ? zkDefs->Env()->DataRoot() : QString();
  return root + QStringLiteral("/Positioner/Positions.sqlite");
}

std::unique_ptr<TzkPOSDBLayerSQLite> TzkPosDB::CreateLayerPos() const {
  if (Dialect.compare(QLatin1String("SQLITE"), Qt::CaseInsensitive) != 0) return nullptr;
  auto lay = std::make_unique<TzkPOSDBLayerSQLite>();
  lay->SetSQLParameter(QStringLiteral("Storage"), QStringLiteral("Native"));
  lay->SetSQLParameter(QStringLiteral("Layer"), kPositions);
  lay->SetSQLParameter(QStringLiteral("ENGINEOPTIONS"), QStringLiteral("16"));
  lay->SetSQLParameter(QStringLiteral("Dialect"), QStringLiteral("SQLITE"));
  lay->SetSQLParameter(QStringLiteral("Sqlite"), Path);
  lay->SetName(kPositions);
  return lay;
}

void TzkPosDB::Open() {
  if (FbActive) return;
  std::unique_ptr<TzkPOSDBLayerSQLite> lay = CreateLayerPos();
  if (!lay) return;
  bool exists = false;
  try {
    exists = lay->Exists();
  } catch (const Exception &) {
    exists = false;  // not an SQLite file
  }
  if (!exists) {
    if (!CreateTablesIfMissing) return;
    lay->Build(Path, GisNoWorld(), TGIS_ShapeType::Point);
    lay->SaveAll();
  }
  try {
    lay->Open();
  } catch (const Exception &) {
    if (!CreateTablesIfMissing) return;
    throw;
  }
  FLayerPosServer = std::move(lay);
  FbActive = true;
}

void TzkPosDB::Close() {
  FbActive = false;
  FLayerPosServer.reset();
}
