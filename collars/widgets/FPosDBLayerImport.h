#pragma once
// The window "Inläsning av positioner till positionsdatabas": imports one source layer into the
// position database in a worker under this modal window.
#include "collars/widgets/FPosDBProgress.h"

#include <QStringList>

class TGIS_LayerSQLite;
class TzkPosDBLayerItem;

class TzkPosDBLayerImportForm : public TzkPosDBProgressForm {
  Q_OBJECT
public:
  explicit TzkPosDBLayerImportForm(QWidget *Owner = nullptr);

  // Where log lines go ("lblInfo: message"); may be null.
  QStringList *FLog = nullptr;

  // Runs one import of Src into layDst; sMsg names the layer. Returns TerminatedOk.
  bool Execute(const TzkPosDBLayerItem &Src, TGIS_LayerSQLite &layDst, const QString &sMsg);

protected:
  void DoLog(const QString &sMsg) override;
  QString CancelledText() const override { return QStringLiteral("Inläsning avbruten"); }
};
