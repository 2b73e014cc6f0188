#include "kit/widgets/GisControlPrintPreviewSimple.h"

#include "kit/GisException.h"
#include "kit/GisPrintManager.h"
#include "kit/GisPrintTemplate.h"
#include "kit/GisViewerBase.h"
#include "platform/Questions.h"
#include "platform/widgets/ModalRun.h"

#include <QAction>
#include <QCoreApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>

#include <memory>

namespace {

// Printer resolution of the program's printer: fine for text and raster layers on paper while a
// page's raster stays a few tens of megabytes; vectors print as vectors whatever it is.
constexpr int kPrinterResolution = 300;

std::unique_ptr<QPrinter> &printerHolder() {
  static std::unique_ptr<QPrinter> printer;
  return printer;
}

} // namespace

QPrinter &GisPrinter() {
  std::unique_ptr<QPrinter> &printer = printerHolder();
  if (!printer) {
    printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setResolution(kPrinterResolution);
    // The printer talks to the print system, which the application closes when it ends.
    qAddPostRoutine([] { printerHolder().reset(); });
  }
  return *printer;
}

QPageLayout::Orientation GisPrinterOrientation() { return GisPrinter().pageLayout().orientation(); }

void GisSetPrinterOrientation(QPageLayout::Orientation orientation) { GisPrinter().setPageOrientation(orientation); }

int GisPrinterPageLongSide() {
  const QRect r = GisPrinter().pageLayout().paintRectPixels(GisPrinter().resolution());
  return std::max(r.width(), r.height());
}

int GisPrinterPageShortSide() {
  const QRect r = GisPrinter().pageLayout().paintRectPixels(GisPrinter().resolution());
  return std::min(r.width(), r.height());
}

void TGIS_ControlPrintPreviewSimple::Preview(TGIS_PrintManager &manager) {
  TGIS_TemplatePrint *t = manager.Template();
  if (!t) throw EGIS_Exception(QStringLiteral("The print manager has no template"));
  if (!t->GIS_Viewer()) t->SetGIS_Viewer(viewer_);
  manager.Prepare();

  QPrintPreviewDialog dlg(&GisPrinter(), dynamic_cast<QWidget *>(viewer_));
  // Drawing runs inside the window's event handling, where an exception must not pass.
  QString failure;
  connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&manager, &failure](QPrinter *printer) {
    try {
      manager.Print(*printer);
    } catch (const Exception &e) {
      failure = e.Message();
    } catch (const std::exception &e) {
      failure = QString::fromLocal8Bit(e.what());
    }
  });
  auto *save = new QAction(QStringLiteral("Spara som PDF..."), &dlg);
  save->setObjectName(QStringLiteral("actSaveAsPDF"));
  if (auto *bar = dlg.findChild<QToolBar *>()) bar->addAction(save);
  else dlg.addAction(save);
  connect(save, &QAction::triggered, &dlg, [this, &manager] { SaveAsPDF(manager); });
  // Tests script the window to act on it at once.
  zkRunModal(dlg, [](QPrintPreviewDialog &d) { d.exec(); });
  if (!failure.isEmpty()) throw EGIS_Exception(failure);
  if (!manager.MissingTiles().isEmpty()) {
    TMessageQuestion m;
    m.DlgType = mtWarning;
    m.Text = QStringLiteral("Delar av webbkartorna kunde inte hämtas och saknas på sidan:\n") +
             manager.MissingTiles().join(QLatin1Char('\n'));
    Questions().MessageBox(m);
  }
}

bool TGIS_ControlPrintPreviewSimple::SaveAsPDF(TGIS_PrintManager &manager) {
  TFileQuestion q;
  q.Caption = QStringLiteral("Spara som PDF");
  q.Folder = pdfFolder_;
  q.Filter = QStringLiteral("PDF-filer|*.pdf");
  q.DefaultExt = QStringLiteral("pdf");
  q.OverwritePrompt = true;
  const TFileAnswer answer = Questions().SaveFile(q);
  if (!answer.Accepted || answer.Files.isEmpty() || answer.Files.front().isEmpty()) return false;
  try {
    // The paper and orientation the user chose for the printer.
    const QPageLayout chosen = GisPrinter().pageLayout();
    manager.ExportToPDF(answer.Files.front(), chosen.pageSize(), chosen.orientation());
    return true;
  } catch (const Exception &e) {
    TMessageQuestion m;
    m.DlgType = mtError;
    m.Text = e.Message();
    Questions().MessageBox(m);
    return false;
  }
}
