/*
 * Keeps animal positions in an SQLite layer named "Positions" and offers a few direct SQL reads on
 * it. Open makes a store layer for Path, opens the table or builds it, and hands the layer to
 * FLayerPosServer once that has succeeded. SQLMinMaxDate and SQLValuesList go through that shared
 * layer and throw while the database is closed, whereas Vacuum works on the file by a connection
 * of its own. The second class builds a point layer with the first fourteen fields of the same
 * record table and merges other layers into it.
 */
#include "collars/zkPosDB.h"

#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "editing/zkSplashScope.h"
#include "kit/GisCS.h"
#include "kit/GisFilterSQL.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <limits>

namespace {

const QString kPositions = QStringLiteral("Positions");

struct PosField {
  const char *Name;
  TGIS_FieldType Type;
  int Width;
};

// The position record, in its order.
const PosField kPosFields[] = {
    {"Namn", TGIS_FieldType::String, 24},       {"RenId", TGIS_FieldType::String, 24},
    {"TimeStamp", TGIS_FieldType::String, 24},  {"SamebyId", TGIS_FieldType::String, 12},
    {"Arstid", TGIS_FieldType::Number, 4},      {"Status", TGIS_FieldType::Number, 6},
    {"Bete", TGIS_FieldType::Number, 6},        {"Kommentar", TGIS_FieldType::String, 240},
    {"Altitud", TGIS_FieldType::Number, 6},     {"Satelliter", TGIS_FieldType::Number, 3},
    {"HDOP", TGIS_FieldType::Number, 3},        {"TEMP", TGIS_FieldType::Number, 3},
    {"CMPCreated", TGIS_FieldType::String, 24}, {"SentTime", TGIS_FieldType::String, 24},
    {"AndradAv", TGIS_FieldType::String, 60},   {"AndradDen", TGIS_FieldType::String, 20},
};

// Takes the first count entries of kPosFields, so the table's order decides what the shorter
// record holds. count is not checked here and must not exceed the table's 16 entries.
void addPosFields(TGIS_LayerVector &lay, int count) {
  lay.ClearFields();
  for (int i = 0; i < count; ++i)
    lay.AddField(QString::fromLatin1(kPosFields[i].Name), kPosFields[i].Type, kPosFields[i].Width, 0);
}

// " where " and the compiled scope, or nothing for an empty scope.
QString whereOf(const TGIS_LayerSQLite &lay, const QString &sScope, QVariantList &binds) {
  // The values of the condition travel in binds, apart from the text, so a caller must pass both
  // to the same Query. An empty or blank scope leaves binds as it was.
  if (sScope.trimmed().isEmpty()) return {};
  const TGIS_FilterSQL where = lay.CompileFilter(sScope);
  if (where.IsEmpty()) return {};
  binds = where.Binds;
  return QStringLiteral(" where ") + where.Sql;
}

}  // namespace

TzkPosDB::~TzkPosDB() { Close(); }

QString TzkPosDB::LocalDefaultPath() {
  // Both zkDefs and its Env may be null; either case ends as an empty path.
  const QString root = (zkDefs && zkDefs->Env()) ? zkDefs->Env()->DataRoot() : QString();
  // Without a data folder there is no default: never a database at the file system's root.
  if (root.trimmed().isEmpty()) return {};
  return root + QStringLiteral("/Positioner/Positions.sqlite");
}

void TzkPosDB::AddPosFields(TGIS_LayerVector &layPos) { addPosFields(layPos, 16); }
void TzkPosDB::AddPosFields14(TGIS_LayerVector &layPos) { addPosFields(layPos, 14); }

std::unique_ptr<TzkPOSDBLayerSQLite> TzkPosDB::CreateLayerPos() const {
  // The comparison ignores case, so "sqlite" is accepted too. The parameters below only describe
  // the layer; nothing is opened until Open.
  if (Dialect.compare(LocalDefaultDialect(), Qt::CaseInsensitive) != 0) return nullptr;
  auto lay = std::make_unique<TzkPOSDBLayerSQLite>();
  lay->SetSQLParameter(QStringLiteral("Storage"), QStringLiteral("Native"));
  lay->SetSQLParameter(QStringLiteral("Layer"), kPositions);
  lay->SetSQLParameter(QStringLiteral("ENGINEOPTIONS"), QStringLiteral("16"));
  lay->SetSQLParameter(QStringLiteral("Dialect"), QStringLiteral("SQLITE"));
  lay->SetSQLParameter(QStringLiteral("Sqlite"), Path);
  lay->SetName(kPositions);
  return lay;
}

void TzkPosDB::SetActive(bool Value, TzkSplash &Progress) {
  if (Value)
    Open(Progress);
  else
    Close();
}

void TzkPosDB::Open(TzkSplash &Progress) {
  if (FbActive) return;
  // No file named: nothing may be made in the working folder either.
  if (Path.trimmed().isEmpty())
    throw TzkPosDBException(QStringLiteral("Ingen positionsdatabas: datamappen är inte angiven."));
  std::unique_ptr<TzkPOSDBLayerSQLite> lay = CreateLayerPos();
  // Another dialect ends here without an error, so a caller has to look at Active() to learn
  // whether the database opened.
  if (!lay) return;
  bool exists = false;
  try {
    // The file is tested first, so the layer is not asked about a table in a file that is not
    // there. A file without the table counts as missing and takes the building branch.
    exists = QFileInfo(Path).isFile() && lay->Exists();
  } catch (const Exception &) {
    exists = false;  // not an SQLite file: opening it fails below
  }
  try {
    if (exists) {
      // A layer that is there but does not open is reported, never built anew over its positions.
      try {
        lay->Open();
      } catch (const Exception &) {
        // CreateTablesIfMissing also decides how loud a failure is: when false, a table that does
        // not open leaves the database closed in silence; when true, the error goes on to the
        // handlers below and reaches the caller as TzkPosDBException.
        if (!CreateTablesIfMissing) return;
        throw;
      }
    } else {
      if (!CreateTablesIfMissing) return;
      TzkSplashScope splash(Progress, QStringLiteral("Skapar tabell för positioner ..."));
      const QString dir = QFileInfo(Path).absolutePath();
      if (!QDir().mkpath(dir)) throw Exception(QStringLiteral("Kan inte skapa mappen %1").arg(dir));
      lay->Build(Path, GisNoWorld(), TGIS_ShapeType::Point);
      if (zkDefs) lay->SetCS(TGIS_CSFactory::ByEPSG(zkDefs->RefSysEPSG()));
      // Needs the layer already built and has to come before SaveAll, which writes the new
      // structure. Closing and opening again then brings a new table through the same Open as an
      // existing one.
      AddPosFields(*lay);
      lay->SaveAll();
      lay->Close();
      lay->Open();
    }
  } catch (const TzkPosDBException &) {
    throw;
  } catch (const Exception &e) {
    throw TzkPosDBException(e.Message());
  }
  // Until this point the local pointer owns the layer, so an exception above frees it and leaves
  // the database closed.
  FLayerPosServer = std::move(lay);
  FbActive = true;
}

void TzkPosDB::Close() {
  FbActive = false;
  FLayerPosServer.reset();
}

TzkPOSDBLayerSQLite &TzkPosDB::openLayer() const {
  if (!FLayerPosServer) throw Exception(QStringLiteral("Positionsdatabasen är inte öppen"));
  return *FLayerPosServer;
}

void TzkPosDB::SQLMinMaxDate(TDateTime &DateMin, TDateTime &DateMax, const QString &sScope) const {
  // The start values are reversed, with DateMin above DateMax, which lets a caller recognise that
  // no position was found.
  DateMin = std::numeric_limits<double>::max();
  DateMax = std::numeric_limits<double>::min();
  TzkPOSDBLayerSQLite &lay = openLayer();
  const QString ts = lay.FieldColumn(QStringLiteral("TimeStamp"));
  if (ts.isEmpty()) return;
  QVariantList binds;
  const QString where = whereOf(lay, sScope, binds);
  // TimeStamp is a text field, so max and min compare texts and only the two results are
  // converted. The answer is right as long as the texts sort in the order of time.
  TGIS_SQLiteQuery q = lay.Query(QStringLiteral("select max(%1), min(%1) from %2%3")
                                     .arg(ts, GisQuoteIdentifier(lay.FeatureTable()), where),
                                 binds);
  // An aggregate over no rows still returns one row, holding nulls, hence the null tests beside
  // Step.
  if (!q.Step() || q.IsNull(0) || q.IsNull(1)) return;
  DateMin = PosDBStringToDateTime(q.Text(1));
  DateMax = PosDBStringToDateTime(q.Text(0));
}

void TzkPosDB::SQLValuesList(const QString &sFld, const QString &sScope, QStringList &lst) const {
  lst.clear();
  TzkPOSDBLayerSQLite &lay = openLayer();
  // The field is a name of the record, never SQL text.
  const QString col = lay.FieldColumn(sFld);
  if (col.isEmpty()) throw Exception(QStringLiteral("Positionsdatabasen har inget fält %1").arg(sFld));
  QVariantList binds;
  const QString where = whereOf(lay, sScope, binds);
  TGIS_SQLiteQuery q = lay.Query(
      QStringLiteral("select distinct(%1) from %2%3").arg(col, GisQuoteIdentifier(lay.FeatureTable()), where), binds);
  const bool bare = sFld == QLatin1String("Status") || sFld == QLatin1String("Bete");
  while (q.Step()) {
    // An empty status or grazing, stored before such numbers were written as 0, is 0.
    const QString v = q.IsNull(0) ? (bare ? QStringLiteral("0") : QString()) : q.Text(0);
    lst << (bare ? v : TGIS_Filter::Quote(v));
  }
}

void TzkPosDB::Vacuum() {
  sqlite3 *db = nullptr;
  QString error;
  // The flags lack SQLITE_OPEN_CREATE, so a missing file gives an error instead of a new empty
  // database. SQLite expects the path as UTF-8.
  if (sqlite3_open_v2(Path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
  } else {
    char *msg = nullptr;
    if (sqlite3_exec(db, "VACUUM", nullptr, nullptr, &msg) != SQLITE_OK) error = QString::fromUtf8(msg);
    // msg stays null when the statement succeeds, and sqlite3_free accepts null.
    sqlite3_free(msg);
  }
  // A handle must be closed even after a failed open; for a null one the call does nothing.
  sqlite3_close(db);
  if (!error.isEmpty()) MessageDlgLocalized(error, mtError, {mbOK});
}

// ---- TzkSQLiteLayerGPSPos

TzkSQLiteLayerGPSPos::TzkSQLiteLayerGPSPos() { SetLayerName(QStringLiteral("Positioner")); }

// iEPSG matters only when the layer is built here; a layer that exists keeps the reference system
// it has.
QString TzkSQLiteLayerGPSPos::Prepare(int iEPSG) {
  if (!Exists()) {
    Build();
    SetCS(TGIS_CSFactory::ByEPSG(iEPSG));
  }
  return {};
}

void TzkSQLiteLayerGPSPos::Build() {
  // Stands outside the try, so an exception of the base class passes unchanged; only failures in
  // adding fields and saving are turned into TzkSQLiteLayerException.
  TzkSQLiteLayer::Build(TGIS_ShapeType::Point);
  try {
    TzkPosDB::AddPosFields14(*this);
    SaveAll();
  } catch (const Exception &e) {
    throw TzkSQLiteLayerException(e.Message());
  }
}

void TzkSQLiteLayerGPSPos::Import(const TGIS_LayerVector &laySrc) {
  // The source's own extent is the merge area, so the area does not cut off points of the source.
  MergeLayer(laySrc, laySrc.Extent(), TGIS_ShapeType::Point);
  SaveAll();
}
