/*
 * Exports stored positions to files in a worker thread while a modal window shows progress and
 * log. Execute gives the worker pointers to the caller's layer and to this form's Options, which
 * must stay valid until RunWorker returns with the worker ended. WorkerEnded copies the list of
 * written files before the worker is freed.
 */
#include "collars/widgets/FPosDBLayerExport.h"

#include "collars/widgets/FGPSCollarLayers.h"
#include "core/zkDefs.h"
#include "platform/Exception.h"
#include "platform/widgets/FormBuild.h"

#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>

TzkPosDBLayerExportForm::TzkPosDBLayerExportForm(QWidget *Owner)
    : TzkPosDBProgressForm(Owner, QStringLiteral("PosDBLayerExport"), QStringLiteral("tsDoExport"),
                           QStringLiteral("Hämtning av positioner från positionsdatabas")) {
  memoExport = Named(new QPlainTextEdit(this), "memoExport");
  memoExport->setReadOnly(true);
  layout()->addWidget(memoExport);
}

void TzkPosDBLayerExportForm::WorkerEnded(TzkPosDBWorker &Worker) {
  // The cast relies on Execute, which passes RunWorker a worker of exactly this type.
  FWritten = static_cast<TzkPosDBLayerExportThread &>(Worker).Written;
}

void TzkPosDBLayerExportForm::DoLog(const QString &sMsg) { memoExport->appendPlainText(sMsg); }

bool TzkPosDBLayerExportForm::Execute(TGIS_LayerSQLite &laySrc, const QString &sMsg) {
  lblInfo->setText(sMsg);
  try {
    auto worker = std::make_unique<TzkPosDBLayerExportThread>(true);
    worker->laySrc = &laySrc;
    worker->Options = &Options;
    worker->Legend = Legend ? Legend : (zkDefs ? zkDefs->LegendSteps() : nullptr);
    worker->SortedAdd = [legend = worker->Legend](const QStringList &Paths) {
      // A hidden collar files window splits the files by season into the map.
      TfrmGPSCollarLayers frm;
      frm.SetLegend(legend);
      frm.AddStrings(Paths);
      frm.btnAdd2ViewerSortedClick();
    };
    // Emptied first, so that a run that throws early does not leave the previous run's files in
    // Written.
    FWritten.clear();
    return RunWorker(std::move(worker));
  } catch (const Exception &e) {
    DoLog(e.Message());
    return false;
  }
}
