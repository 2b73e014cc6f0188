#pragma once
// The map layers of the own-themes databases, as far as the rest of the program tells them apart:
// a layer knows its database, and the database the module it serves.
#include "core/zkRBPDefs.h"
#include "kit/GisLayerVector.h"

#include <functional>

class TzkProjectMyClass;

// Gives the module object that a database serves (the surrounding factors or the own land-use
// themes); asked each time, never kept.
using TzkOnMyDefsGet = std::function<TzkProjectMyClass *()>;

class TzkMOFDB {
public:
  explicit TzkMOFDB(TzkOnMyDefsGet OnMyDefsGet) : FOnMyDefsGet(std::move(OnMyDefsGet)) {}
  const TzkOnMyDefsGet &OnMyDefsGet() const { return FOnMyDefsGet; }

private:
  TzkOnMyDefsGet FOnMyDefsGet;
};

// A plan layer of our own: project files find it again by its class name.
class TzkMOFLayer : public TzkLayer, public TzkModuleLayerIntf {
public:
  // DB is not owned.
  explicit TzkMOFLayer(TzkMOFDB *DB) : FDB(DB) {}
  QString ClassName() const override { return QStringLiteral("TzkMOFLayer"); }
  TzkMOFDB *DB() const { return FDB; }
  // Surrounding factors or own land-use themes by the database's module; none without one.
  TzkModuleLayerKind ModuleLayerKind() const override;

private:
  TzkMOFDB *FDB;
};
