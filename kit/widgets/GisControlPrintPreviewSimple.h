#pragma once
// The simple print preview: a modal preview of a print manager's page on the program's printer,
// from which the user prints or saves the page as a PDF file ("Spara som PDF...").
//
// The program's printer (GisPrinter) is one for the whole program, as the settings of a print
// (orientation, paper) are the user's until changed; the preview prints on it.
#include "platform/Property.h"

#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QPointer>

#include <functional>
#include <optional>

class QPrinter;
class QPrintPreviewDialog;
class TGIS_PrintManager;
class TGIS_ViewerBase;

// The program's printer (made on first use, at printer resolution, freed before the
// application ends).
QPrinter &GisPrinter();
QPageLayout::Orientation GisPrinterOrientation();
void GisSetPrinterOrientation(QPageLayout::Orientation orientation);
// The printable area's long and short sides in printer pixels.
int GisPrinterPageLongSide();
int GisPrinterPageShortSide();

class TGIS_ControlPrintPreviewSimple : public QObject {
  Q_OBJECT
public:
  explicit TGIS_ControlPrintPreviewSimple(QObject *parent = nullptr) : QObject(parent) {}

  MIRVALO_PROPERTY(TGIS_ViewerBase *, GIS_Viewer, viewer_)
  // Where "Spara som PDF" starts; empty leaves it to the file dialog.
  MIRVALO_PROPERTY(QString, PDFFolder, pdfFolder_)

  // Shows the page of the manager modally (the template's viewer is the bound one when the
  // template has none). Throws EGIS_Exception before showing anything when the page cannot be
  // made (no template, a picture that cannot be read) and after the window closes when
  // drawing the page failed there.
  void Preview(TGIS_PrintManager &manager);

  // Asks for a PDF file name and writes the page there; errors are shown to the user. False
  // when the user cancelled or writing failed.
  bool SaveAsPDF(TGIS_PrintManager &manager);


private:
  TGIS_ViewerBase *viewer_ = nullptr;
  QString pdfFolder_;
};
