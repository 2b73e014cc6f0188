#pragma once
// The window "Hämtning av positioner från positionsdatabas": exports positions as files per collar
// or reindeer in a worker under this modal window, which stays open with its log.
#include "collars/widgets/FPosDBProgress.h"
#include "collars/zkPosDBExport.h"
#include "platform/widgets/QtWidgetsFwd.h"

class TGIS_LayerSQLite;
class TzkLegendSteps;

class TzkPosDBLayerExportForm : public TzkPosDBProgressForm {
  Q_OBJECT
public:
  explicit TzkPosDBLayerExportForm(QWidget *Owner = nullptr);

  // The table of contents to add to; the definitions object's when the caller sets none.
  TzkLegendSteps *Legend = nullptr;
  TzkPosDBExportOptions Options;
  QPlainTextEdit *memoExport;

  // Runs one export of laySrc; sMsg tells what. Returns TerminatedOk.
  bool Execute(TGIS_LayerSQLite &laySrc, const QString &sMsg);
  // The files the last run wrote.
  QStringList Written() const { return FWritten; }

protected:
  void WorkerEnded(TzkPosDBWorker &Worker) override;
  void DoLog(const QString &sMsg) override;
  QString CancelledText() const override { return QStringLiteral("Hämtning avbruten"); }

private:
  QStringList FWritten;
};
