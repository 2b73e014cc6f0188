/*
 * Builds a print template for the viewer's map and opens it in a preview. PreView first lets
 * legendPrepare collect the legend's layers, settles whether legend and logo go on the page, and
 * has TemplateText write the layout. The template and the logo go to files in the instance's
 * temporary folder, and the print objects then get the texts, legend, scale bar and extent by
 * number. TemplateText also fills FlstTexts, so it must run before the texts are handed over.
 */
#include "editing/widgets/zkPreView.h"

#include "core/widgets/FInstallSplash.h"
#include "core/widgets/zkCoreWidgets.h"
#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkException.h"
#include "core/zkHooks.h"
#include "core/zkMessages.h"
#include "editing/zkEditingHooks.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisPrintManager.h"
#include "kit/GisPrintTemplate.h"
#include "kit/widgets/GisControlPrintPreviewSimple.h"
#include "kit/widgets/GisScaleBar.h"
#include "kit/widgets/GisViewer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSaveFile>

namespace {

// Falls back to the built-in Swedish text when there are no control texts or this one is empty.
QString txtPreviewShowLegend() {
  const TzkControlsTexts *c = zkDefs ? zkDefs->zkControls() : nullptr;
  return c && !c->TxtPreviewShowLegend.isEmpty() ? c->TxtPreviewShowLegend : QStringLiteral("Ska innehållsförteckning visas?");
}

QString txtBetesLandName() {
  const TzkControlsTexts *c = zkDefs ? zkDefs->zkControls() : nullptr;
  return c && !c->TxtBetesLandName.isEmpty() ? c->TxtBetesLandName : QStringLiteral("Betesland");
}

QString tempFile(const char *name) {
  // The folder comes from the definitions object, so without one there is nowhere to put the file.
  if (!zkDefs) throw Exception(QStringLiteral("Internt fel: utskriften behöver programmets definitioner."));
  return zkDefs->TempDir4Instance() + QLatin1Char('/') + QLatin1String(name);
}

// The program's header logo, or a null picture when there is none.
QImage headerLogo() {
  TfrmInstallSplash *splash = zkSplashForm(zkDefs);
  const QLabel *logo = splash ? splash->AppLogo() : nullptr;
  return logo ? logo->pixmap().toImage() : QImage();
}

// True for an active vector layer that has given out at least one shape number; other kinds of
// layer give false.
bool vectorInUse(const TGIS_Layer *lay) {
  const auto *v = dynamic_cast<const TGIS_LayerVector *>(lay);
  return v && v->Active() && v->GetLastUid() > 0;
}

} // namespace

TzkPreView::TzkPreView(QObject *Owner) : QObject(Owner) {
  FlayRBPLegend = std::make_unique<TGIS_LayerVector>();
  FlayRBPLegend->SetSupportedShapes({TGIS_ShapeType::Polygon});
  FlayRBPLegend->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
  FlayRBPLegend->SetName(QStringLiteral("zkRBPLegend"));
  FlayRBPLegend->SetCaption(txtBetesLandName());
  if (zkDefs) {
    FlayRBPLegend->SetCSByEPSG(zkDefs->RefSysEPSG());
    zkDefs->AppDefinedParamsInitiate(FlayRBPLegend.get());
    FsHeaderCenter = zkHook(zkEditLayersHooks().CurrentByName, "CurrentByName")();
    // The middle header names the current entry, or the user when that name is empty.
    if (FsHeaderCenter.isEmpty()) FsHeaderCenter = zkDefs->UserName();
    FsHeaderLeft = zkDefs->AppString();
  }
  // Taken at construction, so later previews from the same object carry the same time.
  FsHeaderRight = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

TzkPreView::~TzkPreView() {
  // The program keeps references into the legend layer's sections.
  if (zkDefs) zkDefs->AppDefinedArrParams().clear();
}

QString TzkPreView::TemplatePath() { return tempFile("zkPreview.tpl"); }
QString TzkPreView::LogoPath() { return tempFile("RBPLogo.bmp"); }

// Fills FLegend and tells whether a legend is worth offering. Only a vector layer in use, with
// legend entries of its own or assigned to the program's types, makes it so; other active layers
// are listed but do not count.
bool TzkPreView::legendPrepare() {
  // The legend layer starts afresh, so that only the grazing-land types on the map show.
  FlayRBPLegend->ParamsList()->Clear();
  if (zkDefs) zkDefs->AppDefinedParamsInitiate(FlayRBPLegend.get());
  FLegend.Layers.clear();
  bool possible = false;
  std::vector<TGIS_Layer *> others;
  const std::vector<TGIS_Layer *> layers = FViewerWnd ? FViewerWnd->Layers() : std::vector<TGIS_Layer *>();
  // Goes from the last layer to the first, so the top-most layer comes first in the legend.
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    TGIS_Layer *lay = *it;
    if (!lay || !lay->Active()) continue;
    if (vectorInUse(lay)) {
      auto *v = static_cast<TGIS_LayerVector *>(lay);
      // Read before AppDefinedParamsAssign is called, so it tells of the layer's entries as they
      // were until then.
      const bool own = GisLayerHasLegendEntries(*v);
      // A grazing-land layer is listed by its type, under the legend layer.
      if (zkDefs && zkDefs->AppDefinedParamsAssign(v)) {
        possible = true;
        continue;
      }
      possible = possible || own;
    }
    others.push_back(lay);
  }
  // The grazing-land types come before the other layers, and are left out when no section gives an
  // entry.
  if (GisLayerHasLegendEntries(*FlayRBPLegend)) FLegend.Layers.push_back(FlayRBPLegend.get());
  FLegend.Layers.insert(FLegend.Layers.end(), others.begin(), others.end());
  return possible;
}

QString TzkPreView::TemplateText(double dLogoHeightCm, const QString &sLogoPath) {
  const auto f = [](const char *format, auto... v) { return QString::asprintf(format, v...) + QLatin1Char('\n'); };
  // Top edge of the frame in centimetres, lower when the header needs room. The rest hangs on it:
  // with a header the boxes start at 1.10 and 1.20 and the map at 1.35; without one at 0.20, 0.30
  // and 0.45.
  const double t = FbShowHeaderDo ? 1.10 : 0.20;
  QString s = QLatin1String(GIS_PRINT_TEMPLATE_HEADER) + QLatin1Char('\n');
  FlstTexts.clear();
  if (FbShowHeaderDo) {
    // The three texts share one rectangle and differ in justification, so they stand left, centred
    // and right on the same line. Their contents are not in the template but go through FlstTexts
    // in the same order.
    s += f("TEXT%d=*0.75cm,*0.35cm,*-0.75cm, *1.75cm,LeftJUSTIFY,NAVY,,10,Normal", 1);
    s += f("TEXT%d=*0.75cm,*0.35cm,*-0.75cm, *1.75cm,Center,NAVY,,12,BOLD", 2);
    s += f("TEXT%d=*0.75cm,*0.35cm,*-0.75cm, *1.75cm,RIGHTJUSTIFY,NAVY,,10,Normal", 3);
    FlstTexts << FsHeaderLeft << FsHeaderCenter << FsHeaderRight;
  }
  const QString logo = QStringLiteral("\"") + sLogoPath + QStringLiteral("\"\n");
  if (FbShowLegendDo) {
    // Two columns: the map's frame ends 6.75 cm from the right edge and the legend's begins at
    // 6.50, leaving a gap of 0.25 cm. The scale bar ends where the map does, at 7.00.
    s += f("BOX1=*0.25cm,*%.2fcm,*-6.75cm,*-0.25cm,Blue", t);
    s += f("BOX2=*0.35cm,*%.2fcm,*-6.85cm,*-0.35cm,Yellow", t + 0.1);
    s += f("MAP1=*0.50cm,*%.2fcm,*-7.00cm,*-0.50cm", t + 0.25);
    s += f("Scale1=*-10.00cm, *-2cm,*-7.00cm,*-0.50cm");
    s += f("BOX3=    *-6.50cm, *%.2fcm,*-0.25cm,*-0.25cm,Blue", t);
    s += f("BOX4=    *-6.40cm, *%.2fcm,*-0.35cm,*-0.35cm,Yellow", t + 0.1);
    s += f("BOX5=    *-6.25cm, *%.2fcm,*-0.5cm,*-0.50cm,White", t + 0.25);
    s += f("LEGEND1= *-6.15cm, *%.2fcm,*-0.5cm,*-0.50cm", t + 0.75);
    if (FbShowLogoDo) {
      // Single precision, as the logo's place has always been written.
      const float left = 6.15f - (5.65f - 5.0f) / 2.0f;
      // In the bottom right corner of the legend column. The left edge is 6.15 - 0.325 = 5.825 cm
      // from the page's right edge and the right edge 0.825, which makes the logo 5 cm wide.
      s += QString::asprintf("GRAPHIC1= *-%.2fcm, *-%.2fcm, *-%.2fcm, *-%.2fcm,", double(left), dLogoHeightCm + 0.5,
                             double(left - 5.0f), 0.5) +
           logo;
    }
  } else {
    s += f("BOX1=*0.25cm,*%.2fcm,*-0.25cm,*-0.25cm,Blue", t);
    s += f("BOX2=*0.35cm,*%.2fcm,*-0.35cm,*-0.35cm,Yellow", t + 0.1);
    s += f("MAP1=*0.50cm,*%.2fcm,*-0.50cm,*-0.50cm", t + 0.25);
    s += f("Scale1=*-10.00cm, *-2cm,*-0.50cm,*-0.50cm");
    if (FbShowLogoDo)
      s += QString::asprintf("GRAPHIC1= *-%.2fcm, *%.2fcm, *-%.2fcm, *%.2fcm,", 5.5, t + 0.25, 0.5,
                             dLogoHeightCm + t + 0.25) +
           logo;
  }
  return s;
}

void TzkPreView::PreView() {
  if (!FViewerWnd) throw Exception(QStringLiteral("Internt fel: förhandsgranskningen har ingen karta."));
  FbShowLegendPossible = legendPrepare();
  if (!FbShowLegendPossible) {
    // With nothing to list the legend is dropped without asking. Otherwise the user is asked,
    // unless FbShowLegendRequested is set, and then FbShowLegendDo stands as it was.
    FbShowLegendDo = false;
  } else if (!FbShowLegendRequested) {
    FbShowLegendDo = MessageDlgLocalized(txtPreviewShowLegend(), mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrYes;
  }

  // Without a picture the logo is left out rather than failing the page.
  const QImage logo = FbShowLogoDo ? headerLogo() : QImage();
  const bool bLogo = FbShowLogoDo && !logo.isNull() && logo.width() > 0;
  const QString sLogo = LogoPath();
  if (bLogo && !logo.convertToFormat(QImage::Format_RGB32).save(sLogo, "BMP"))
    throw Exception(QStringLiteral("Kan inte skriva loggan %1.").arg(QDir::toNativeSeparators(sLogo)));
  const bool bLogoWanted = FbShowLogoDo;
  // TemplateText reads this member, so it holds the actual outcome during the call and gets the
  // wish back afterwards; a missing picture then does not switch the logo off for the next
  // preview.
  FbShowLogoDo = bLogo;
  // The height follows from the fixed width of 5 cm: a picture of 400 by 200 pixels gives 2.5 cm.
  // The division is reached only when the width is above 0.
  const QString text = TemplateText(bLogo ? 5.0 * logo.height() / logo.width() : 0, sLogo);
  FbShowLogoDo = bLogoWanted;
  const QString sPath = TemplatePath();
  {
    // QSaveFile replaces the old template only at commit, so a failed write leaves no half-written
    // one in its place.
    QSaveFile file(sPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
      throw Exception(QStringLiteral("Kan inte skriva utskriftsmallen %1: %2")
                          .arg(QDir::toNativeSeparators(sPath), file.errorString()));
  }

  TGIS_TemplatePrint templatePrint(FViewerWnd);
  TGIS_PrintManager manager(&templatePrint);
  templatePrint.SetTemplatePath(sPath);
  // Template items are numbered from 1 and the list from 0. Without a header the list is empty and
  // no text is set.
  for (int i = 0; i < FlstTexts.size(); ++i) templatePrint.SetText(i + 1, FlstTexts[i]);
  if (FbShowLegendDo) templatePrint.SetLegend(1, &FLegend);
  // The bar measures the printed map; it is never shown.
  TGIS_ControlScaleBar scale(FViewerWnd->parentWidget());
  scale.hide();
  scale.SetViewer(FViewerWnd);
  templatePrint.SetScale(1, &scale);
  // An empty FExtent means that the part of the map now in view is printed.
  templatePrint.SetMapExtent(1, FExtent.IsEmpty() ? FViewerWnd->VisibleExtent() : FExtent);

  TGIS_ControlPrintPreviewSimple preview;
  preview.SetGIS_Viewer(FViewerWnd);
  // A page saved as PDF is an export like the program's others.
  if (zkDefs) preview.SetPDFFolder(zkDefs->ExportDir());
  preview.Preview(manager);
}
