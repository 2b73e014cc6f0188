/*
 * Fills two output hooks with lambdas, so that their callers reach a position database through the
 * TzkPosDBReader interface and need not know TzkPosDB.
 */
#include "collars/zkCollarsHooks.h"

#include "collars/zkPosDB.h"
#include "core/zkSplash.h"
#include "output/zkOutputHooks.h"
#include "platform/Exception.h"

namespace {

class TPosDBReader : public TzkPosDBReader {
public:
  explicit TPosDBReader(std::unique_ptr<TzkPosDB> db) : FDb(std::move(db)) {}
  TGIS_LayerVector *LayerPosServer() const override { return FDb->LayerPosServer(); }

private:
  std::unique_ptr<TzkPosDB> FDb;
};

}  // namespace

void zkCollarsHooksInstall() {
  zkOutputHooks().PosDBOpen = [](const QString &sPath) -> std::unique_ptr<TzkPosDBReader> {
    auto db = std::make_unique<TzkPosDB>();
    // The settings go in before Open, which is given neither path nor dialect.
    db->CreateTablesIfMissing = false;
    db->Dialect = TzkPosDB::LocalDefaultDialect();
    db->Path = sPath;
    try {
      db->Open(zkSplashNone());
    } catch (const Exception &) {
      return nullptr;  // a file that does not open is skipped
    }
    // A database left inactive without an exception gives null too, like one that throws.
    if (!db->Active()) return nullptr;
    return std::make_unique<TPosDBReader>(std::move(db));
  };
  zkOutputHooks().PosDBLocalDefaultPath = [] { return TzkPosDB::LocalDefaultPath(); };
}
