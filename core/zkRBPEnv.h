#pragma once
// The map program's definitions: its product string and program file names.
#include "core/zkDefs.h"

class TzkRBPDefsBase : public TzkDefs {
  Q_OBJECT
public:
  explicit TzkRBPDefsBase(QObject *Owner);

  QString ExeFileName() const override { return QStringLiteral("Mirvalo20"); }
  QString ExeFileNamePrev() const override { return QStringLiteral("VelmoraFunk"); }

  // This installation is the sameby's server: "IsServer" read once and cached.
  bool IsServer();
  void SetIsServer(bool Value);

private:
  bool FbIsServer = false;
  bool FbIsServerInitialized = false;
};
