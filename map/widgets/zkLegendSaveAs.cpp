// The table of contents' commands that save a theme in another format, the visible map as KML or
// as a georeferenced image, and a theme's attribute table as a spreadsheet.
#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "editing/widgets/FLayerSaveAs.h"
#include "core/zkMessages.h"
#include "kit/GisLayer.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "map/widgets/zkLegend.h"
#include "map/widgets/zkProject.h"
#include "map/zkMapServices.h"
#include "output/zkSaveAsKML.h"
#include "platform/DesktopOpen.h"
#include "platform/Exception.h"
#include "platform/Questions.h"
#include "platform/XLSFile.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

// Runs the export commands of the theme tree and hands the work to a dialog, the KML writer, the
// image export or the workbook writer. SaveAsLayer falls back to the current node's layer when it
// is called with null, and does nothing if there is none. The other commands take a file name from
// Questions() and stop without a message when the user cancels. Only the spreadsheet path writes
// value by value: SaveAsXLS settles the name, SaveAsXLSFile lays out the sheet and writeValue
// chooses the type of a cell.
void TzkLegend::SaveAsLayer(TGIS_Layer *laySrc) {
  if (!laySrc) laySrc = NodeLayer(FTree ? FTree->currentItem() : nullptr);
  if (!laySrc) return;
  TfrmLayerSaveAs frm(qobject_cast<QWidget *>(parent()));
  frm.SetLayer(laySrc);
  // A layer shown by several selected nodes is merged once, not once per node.
  for (QTreeWidgetItem *node : FTree->selectedItems())
    if (TGIS_Layer *lay = NodeLayer(node); lay && std::find(frm.Layers().begin(), frm.Layers().end(), lay->Handle()) == frm.Layers().end())
      frm.Layers().push_back(lay->Handle());
  frm.exec();
}

void TzkLegend::SaveAsKML() {
  TFileQuestion q;
  q.Caption = zkControlText(&TzkControlsTexts::TxtLegendKMLSaveFN, "Ange namn på en Google kartfil (*.kml) för att spara bilden i");
  q.Filter = zkControlText(&TzkControlsTexts::TxtLegendKMLSaveFilter, "Google kartfil (*.kml)|*.kml|Alla filer (*.*)|*.*");
  q.DefaultExt = QStringLiteral("kml");
  const TFileAnswer a = Questions().SaveFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  // A name the dialog split would save the map under a name the user never typed.
  if (a.NameSplit || a.Files.size() != 1) {
    MessageDlgLocalized(QStringLiteral("Filnamnet kan inte innehålla citattecken (\"). Kartan sparades inte."), mtError, {mbOK});
    return;
  }
  TzkSaveAsKML kml(this);
  kml.SetPath(a.Files.first());
  kml.SetViewer(FDefs ? FDefs->ViewerWnd() : nullptr);
  // Override cursors are stacked, so this one must be restored once, whatever Execute returns. A
  // false result only withholds the status text here.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool saved = kml.Execute();
  QApplication::restoreOverrideCursor();
  if (saved) FProject->StatusBarSay(QStringLiteral("Kartan sparad i %1").arg(QDir::toNativeSeparators(kml.Path())));
}

void TzkLegend::SaveAsImage() {
  TGIS_ViewerWnd *viewer = FDefs ? FDefs->ViewerWnd() : nullptr;
  if (!viewer) return;
  TFileQuestion q;
  q.Caption = zkControlText(&TzkControlsTexts::TxtLegendImgSaveFN, "Ange namn på en fil för att spara bilden i");
  q.DefaultExt = QStringLiteral("jpg");
  q.Filter = GisSupportedFiles(GIS_FILES_PIXEL, true);
  const TFileAnswer a = Questions().SaveFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  // The visible extent goes together with the window's own width and height, so the picture keeps
  // the proportions seen on the screen.
  FDefs->ExportToImage(viewer, viewer->VisibleExtent(), viewer->width(), viewer->height(), 100, 96,
                       QDir::fromNativeSeparators(a.Files.first()));
  viewer->InvalidateWholeMap();
}

namespace {

// The field's type decides the cell's type, so that numbers can be summed in the spreadsheet. An
// invalid or null value leaves the cell unwritten, which keeps it apart from a real 0. What cannot
// be written as its own type falls through to plain text at the end.
void writeValue(TXLSFile &xls, int row, int col, const TGIS_FieldInfo &fld, const QVariant &v) {
  if (!v.isValid() || v.isNull()) return;
  switch (fld.FieldType) {
    case TGIS_FieldType::Number:
    case TGIS_FieldType::Float: {
      bool ok = false;
      // A text such as "12.5" converts and becomes a number, while "12,5" does not, because the
      // conversion ignores the local decimal comma; it is then kept as text instead of being lost.
      const double d = v.toDouble(&ok);
      if (ok) {
        xls.WriteNumber(row, col, d);
        return;
      }
      break;
    }
    case TGIS_FieldType::Date:
      if (v.canConvert<QDateTime>()) {
        const QDateTime dt = v.toDateTime();
        // A time of exactly 00:00 is taken as a date without a time and written as the day alone;
        // a value at 14:30 keeps its " 14:30:00".
        xls.WriteText(row, col, dt.time() == QTime(0, 0) ? dt.date().toString(Qt::ISODate) : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        return;
      }
      break;
    default:
      break;
  }
  xls.WriteText(row, col, v.toString());
}

}  // namespace

// Row 0 holds the headings and the shapes start at row 1. With 3 fields the attributes take
// columns 0 to 2, the area column 3 and the length column 4. Exceptions are left to the caller.
void TzkLegend::SaveAsXLSFile(TGIS_LayerVector *lay, const QString &sPath) {
  TXLSFile xls(sPath);
  xls.AddSheet(xls.UniqueSheetName(lay->Caption()));
  const int nFields = lay->FieldCount();
  for (int i = 0; i < nFields; ++i) xls.WriteText(0, i, lay->FieldInfo(i).Name, true);
  xls.WriteText(0, nFields, zkControlText(&TzkControlsTexts::TxtLegendXLSAreaM2, "Area (m2)"), true);
  xls.WriteText(0, nFields + 1, zkControlText(&TzkControlsTexts::TxtLegendXLSLengthM, "Längd (m)"), true);
  int row = 0;
  for (TGIS_Shape *shp : lay->Loop()) {
    // The row is raised before the test, so a layer with exactly MaxDataRows shapes passes and the
    // next shape throws. The throw comes before Save is reached.
    if (++row > TXLSFile::MaxDataRows)
      throw Exception(QStringLiteral("Temat %1 har fler objekt än ett blad rymmer (%2 rader). Ingenting sparades.")
                          .arg(lay->Caption(), QString::number(TXLSFile::MaxDataRows)));
    for (int i = 0; i < nFields; ++i) writeValue(xls, row, i, lay->FieldInfo(i), shp->GetFieldAt(i));
    xls.WriteNumber(row, nFields, shp->Area());
    xls.WriteNumber(row, nFields + 1, shp->Length());
  }
  xls.Save();
}

void TzkLegend::SaveAsXLS(TGIS_LayerVector *lay) {
  if (!lay) return;
  TFileQuestion q;
  q.Caption = zkControlText(&TzkControlsTexts::TxtLegendXLSSaveFN, "Ange namn på en XLS-fil (*.xls) för att spara i");
  // Workbooks are written in the current format; the dialog lists those.
  q.Filter = zkControlText(&TzkControlsTexts::TxtLegendXLSSaveFilter, "XLS-filer (*.xls)|*.xls|Alla filer (*.*)|*.*")
                 .replace(QStringLiteral("*.xls)"), QStringLiteral("*.xlsx)"))
                 .replace(QStringLiteral("|*.xls|"), QStringLiteral("|*.xlsx|"));
  q.DefaultExt = QStringLiteral("xlsx");
  // The suggested name is the theme's file name without its last extension, so "roads.v2.shp"
  // suggests "roads.v2". A layer without a path suggests its caption.
  q.FileName = lay->Path().isEmpty() ? lay->Caption() : QFileInfo(lay->Path()).completeBaseName();
  const TFileAnswer a = Questions().SaveFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  QString sPath = QDir::fromNativeSeparators(a.Files.first());
  // An old-format workbook cannot take a sheet of the new one: the sheet goes into a new workbook beside it.
  if (QFileInfo(sPath).suffix().compare(QStringLiteral("xls"), Qt::CaseInsensitive) == 0) {
    // Adding one letter is enough: "roads.xls" becomes "roads.xlsx". The user is told, since the
    // name differs from the one chosen.
    sPath += QLatin1Char('x');
    MessageDlgLocalized(QStringLiteral("Tabellen sparas i det nyare formatet, i filen %1.").arg(QDir::toNativeSeparators(sPath)),
                        mtInformation, TMsgDlgButtons{mbOK});
  }
  // The row limit and other exceptions of this type end here as a message box, so none of them
  // leaves the menu command.
  try {
    SaveAsXLSFile(lay, sPath);
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, TMsgDlgButtons{mbOK});
  }
  if (QFileInfo(sPath).isFile()) DesktopOpen(sPath);
}
