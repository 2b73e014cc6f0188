/*
 * Imports one source layer into the position database through a worker under a modal window.
 * Execute first refuses a source without a collar id column or without collar ids, so no thread is
 * started for it; a refusal, like a caught exception, ends as a log line and false.
 */
#include "collars/widgets/FPosDBLayerImport.h"

#include "collars/zkPosDBImport.h"
#include "platform/Exception.h"

#include <QLabel>

TzkPosDBLayerImportForm::TzkPosDBLayerImportForm(QWidget *Owner)
    : TzkPosDBProgressForm(Owner, QStringLiteral("PosDBLayerImport"), QStringLiteral("tsDoImport"),
                           QStringLiteral("Inläsning av positioner till positionsdatabas")) {}

void TzkPosDBLayerImportForm::DoLog(const QString &sMsg) {
  // Without a list the line is dropped. The prefix is the text Execute puts in lblInfo before
  // anything can be logged.
  if (FLog) *FLog << QStringLiteral("%1: %2").arg(lblInfo->text(), sMsg);
}

bool TzkPosDBLayerImportForm::Execute(const TzkPosDBLayerItem &Src, TGIS_LayerSQLite &layDst, const QString &sMsg) {
  lblInfo->setText(sMsg);
  try {
    if (Src.FldSrcCollarId.isEmpty()) {
      DoLog(QStringLiteral("Hittar ingen kolumn för halsbandsid"));
      return false;
    }
    if (Src.CollarIds.isEmpty()) {
      DoLog(QStringLiteral("Hittar inga positioner med halsbandsid angivna"));
      return false;
    }
    auto worker = std::make_unique<TzkPosDBLayerImportThread>(true);
    worker->SrcItem = &Src;
    worker->layDst = &layDst;
    return RunWorker(std::move(worker));
  } catch (const Exception &e) {
    DoLog(e.Message());
    return false;
  }
}
