/*
 * Lays out and writes the parts that plan module reports share, and saves the result as a PDF.
 * savePDF drives the run: it calls the caller's Design, which can lay out sections with
 * pageHeader, pageFooter and stretchBand, then hands the Add callback to the composite and writes
 * it. stretchBand records its row element names in FStretchRows, and stretchBandFill looks
 * elements up by those names, so the band must be built before it is filled. Pictures go through
 * mapInto, which asks PictureView for the extent and then takes the image from a set callback or
 * from the live main map.
 */
#include "modules/tkp_rbpis/zkPlanModuleReport.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "editing/zkFeature.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>

namespace {

constexpr double kRepHeaderHeight = 108;
constexpr double kRepLogoWidth = 174;

}  // namespace

const QColor TzkPlanModuleReport::kBlue(230, 230, 255);
const QColor TzkPlanModuleReport::kGreen(230, 255, 230);
const QColor TzkPlanModuleReport::kRed(255, 230, 230);
// Serves both as the picture's box in the band layout and, through toSize, as the image size in
// pixels, so changing it moves the text columns and the band height too.
const QSizeF TzkPlanModuleReport::kMap(300, 220);

TzkPlanModuleReport::TzkPlanModuleReport(double dMargin, double dMinPt, QString sPictureFile, int iTransparency)
    : FdMargin(dMargin), FdMinPt(dMinPt), FsPictureFile(std::move(sPictureFile)), FiTransparency(iTransparency) {}

TzkPlanModuleReport::~TzkPlanModuleReport() = default;

QString TzkPlanModuleReport::ReportFileName(const QString &sPrefix, const QString &sName) {
  const QString base = zkDefs->ExportDir() + QLatin1Char('/') + sPrefix + QLatin1Char(' ') + TzkDefs::Name2FileName(sName) +
                       QLatin1Char(' ') + TzkDefs::OutPutTimeStamp();
  // Two reports within one second would share the time stamp: the later one gets a number.
  QString file = base + QStringLiteral(".pdf");
  // The number is put on the unchanged base, so a third report ends in " (3).pdf" and suffixes
  // never pile up. The arg call binds to the literal alone, which leaves a "%1" inside the name
  // untouched.
  for (int i = 2; QFileInfo::exists(file); ++i) file = base + QStringLiteral(" (%1).pdf").arg(i);
  return file;
}

TzkRepElement *TzkPlanModuleReport::memo(TzkRepBand &b, const QString &name, const QRectF &r, const QString &text,
                                         double pt, bool bold) {
  TzkRepElement *e = b.Add(TzkRepElementKind::Memo, name, r);
  e->Text = text;
  e->FontSize = pt;
  e->Bold = bold;
  e->WordWrap = true;
  e->Grow = true;
  e->Align = Qt::AlignLeft | Qt::AlignTop;
  return e;
}

bool TzkPlanModuleReport::gone(const TzkFeature *f) { return !f || f->Deleted(); }

void TzkPlanModuleReport::pageHeader(TzkRepSection &rep, const QString &sTitle, const QString &sSubject) {
  // The logo is kept in the object, so further sections of the same report reuse it.
  if (FLogo.isNull()) FLogo = zkRepLogo();
  TzkRepBand &h = rep.PageHeader;
  const double bw = rep.DesignBandWidth();
  h.Enabled = true;
  h.Height = kRepHeaderHeight;
  h.FrameTop = false;
  h.Add(TzkRepElementKind::Image, QStringLiteral("imgHeaderLogo"), QRectF(bw - kRepLogoWidth, 0, kRepLogoWidth, kRepHeaderHeight))
      ->Image = FLogo;
  // The title shrinks from 32 points, moving down as it does, and wraps at the smallest size.
  const double maxW = bw - FdMargin;
  // Size and top add up to 48 throughout: a title that fits at 24 points sits at top 24, which
  // keeps its lower edge near the rule below.
  double pt = 32, top = 16;
  while (pt > FdMinPt && zkRepTextWidth(sTitle, zkRepFont(pt)) >= maxW) {
    pt -= 1;
    top += 1;
  }
  TzkRepElement *title = h.AddLabel(rep.Name + QStringLiteral("Title"), QRectF(0, top, maxW, 32), sTitle, pt);
  // The loop ends either because the title fits or because the smallest size is reached; measuring
  // again tells which. Only a title still too wide gets the taller, wrapped box.
  if (zkRepTextWidth(sTitle, zkRepFont(pt)) >= maxW) {
    title->Rect = QRectF(0, 20, maxW, 64);
    title->WordWrap = true;
    title->Align = Qt::AlignLeft | Qt::AlignTop;
  }
  // The rule stops 2 units short of the logo, which begins at bw - 174. Below it the subject ends
  // at bw - 250 and the date runs from bw - 240 to bw - 180, so none of them touch.
  h.Add(TzkRepElementKind::Line, QStringLiteral("lnHeader"), QRectF(0, 64, bw - 176, 2))->PenWidth = 1;
  h.AddLabel(rep.Name + QStringLiteral("Subject"), QRectF(0, 64, bw - 250, 24), sSubject, 10);
  TzkRepElement *date = h.Add(TzkRepElementKind::SysDate, QStringLiteral("sdDate"), QRectF(bw - 240, 64, 60, 24));
  date->FontSize = 10;
}

void TzkPlanModuleReport::pageFooter(TzkRepSection &rep, const QString &sText) {
  TzkRepBand &f = rep.PageFooter;
  f.Enabled = true;
  f.Height = 28;
  f.FrameTop = true;
  f.AddLabel(QStringLiteral("lblFooter"), QRectF(0, 6, 0, 16), sText, 8);
}

// Rows begin at 66 and are 18 high, so three of them end at 120, just above the description at
// 124; a fourth would run into it. The "Utförd:" row shares the place of the first row, and
// stretchBandFill enables one kind or the other.
TzkRepBand *TzkPlanModuleReport::stretchBand(TzkRepSection &r, const QString &sStretchKey,
                                             const std::vector<std::pair<QString, QString>> &Rows) {
  const double rw = r.DesignBandWidth();
  r.ColumnHeader.Enabled = true;
  r.ColumnHeader.Height = 26;
  const std::vector<std::pair<QString, QColor>> keys{
      {sStretchKey, kBlue}, {QStringLiteral(" Planerad åtgärd "), kRed}, {QStringLiteral(" Utförd åtgärd "), kGreen}};
  for (size_t i = 0; i < keys.size(); ++i) {
    TzkRepElement *e = r.ColumnHeader.Add(TzkRepElementKind::Drawing, QStringLiteral("hdrKey%1").arg(i),
                                          QRectF(150.0 * double(i), 4, 140, 18));
    // Text and colour are captured by value because keys is local and the drawing function may run
    // after this method has returned.
    e->Draw = [text = keys[i].first, color = keys[i].second](QPainter &p, const QRectF &box) {
      p.fillRect(box, color);
      p.setFont(zkRepFont(9));
      p.drawText(box, Qt::AlignCenter, text);
    };
  }
  TzkRepBand *str = r.AddBand(QStringLiteral("bandStracka2"), kMap.height() + 12);
  str->PerItem = true;
  // Text starting at 4 with this width ends at rw - 308, 4 units before the picture at rw - 304.
  const double tw = rw - kMap.width() - 12;
  str->AddLabel(QStringLiteral("lblStracka2"), QRectF(4, 4, tw, 20), QString(), 11, true)->WordWrap = true;
  str->AddLabel(QStringLiteral("lblStrackaLength2"), QRectF(4, 26, tw, 18), QString(), 9);
  str->AddLabel(QStringLiteral("lblStrackaChange2"), QRectF(4, 44, tw, 18), QString(), 8);
  // Names from an earlier design are dropped, since the index here must match both the
  // "hdrStracka2" heading number and the position in Values.
  FStretchRows.clear();
  for (size_t i = 0; i < Rows.size(); ++i) {
    const double top = 66 + 18 * double(i);
    str->AddLabel(QStringLiteral("hdrStracka2%1").arg(i), QRectF(4, top, 90, 18), Rows[i].first, 10, true);
    str->AddLabel(Rows[i].second, QRectF(98, top, tw - 98, 18), QString());
    FStretchRows.push_back(Rows[i].second);
  }
  str->AddLabel(QStringLiteral("hdrInfo32"), QRectF(4, 66, 90, 18), QStringLiteral("Utförd:"), 10, true);
  str->AddLabel(QStringLiteral("lblInfo32"), QRectF(98, 66, tw - 98, 18), QString());
  memoAndPicture(*str, QStringLiteral("lblStrackaBeskr2"), QRectF(4, 124, tw, 96), QStringLiteral("imgMap2"), rw);
  return str;
}

void TzkPlanModuleReport::memoAndPicture(TzkRepBand &b, const QString &sMemo, const QRectF &MemoRect,
                                         const QString &sPicture, double dBandWidth) {
  TzkRepElement *beskr = b.Add(TzkRepElementKind::Memo, sMemo, MemoRect);
  beskr->WordWrap = true;
  beskr->Align = Qt::AlignLeft | Qt::AlignTop;
  b.Add(TzkRepElementKind::Image, sPicture, QRectF(dBandWidth - kMap.width() - 4, 6, kMap.width(), kMap.height()));
}

void TzkPlanModuleReport::openReport(const QString &sFile) { DesktopOpenOrTell(sFile); }

// The same band is filled again for each object, so both kinds of row are switched every time and
// nothing relies on the previous state. obj must not be null, and bDone and Done matter only for a
// measure. Values shorter than the rows leave the remaining texts empty.
void TzkPlanModuleReport::stretchBandFill(TzkRepBand &b, TzkFeature *obj, const QString &sTitle, const QStringList &Values,
                                          bool bMeasure, bool bDone, const QDateTime &Done) {
  for (size_t i = 0; i < FStretchRows.size(); ++i) {
    b.Find(QStringLiteral("hdrStracka2%1").arg(i))->Enabled = !bMeasure;
    TzkRepElement *e = b.Find(FStretchRows[i]);
    e->Enabled = !bMeasure;
    if (!bMeasure) e->Text = qsizetype(i) < Values.size() ? Values[qsizetype(i)] : QString();
  }
  for (const char *n : {"hdrInfo32", "lblInfo32"}) b.Find(QString::fromLatin1(n))->Enabled = bMeasure;
  if (!bMeasure) b.Color = kBlue;
  else if (bDone) {
    b.Find(QStringLiteral("lblInfo32"))->Text = QLocale().toString(Done.date(), QLocale::ShortFormat);
    b.Color = kGreen;
  } else {
    b.Find(QStringLiteral("lblInfo32"))->Text = QStringLiteral("<>");
    b.Color = kRed;
  }
  b.Find(QStringLiteral("lblStracka2"))->Text = sTitle;
  b.Find(QStringLiteral("lblStrackaLength2"))->Text = obj->LengthText();
  b.Find(QStringLiteral("lblStrackaChange2"))->Text = obj->ChangeStringShort();
  b.Find(QStringLiteral("lblStrackaBeskr2"))->Text = obj->Beskr();
  mapInto(b.Find(QStringLiteral("imgMap2")), obj);
}

TGIS_Extent TzkPlanModuleReport::PictureView(TzkFeature *f) const {
  TGIS_LayerVector *lay = f ? f->Layer() : nullptr;
  TGIS_Shape *shp = lay ? lay->GetShape(f->UId()) : nullptr;
  return shp ? TzkDefs::ExtentExpand(shp->Extent(), 0.1) : GisNoWorld();
}

void TzkPlanModuleReport::mapInto(TzkRepElement *pic, TzkFeature *f) {
  // Cleared first, so that every early return leaves the element off instead of showing the
  // previous object's picture.
  pic->Enabled = false;
  pic->Image = QImage();
  const TGIS_Extent view = PictureView(f);
  // A view without area (a facility without a size) has nothing to show.
  if (view.Width() <= 0 || view.Height() <= 0) return;
  const QSize size = kMap.toSize();
  // A callback gets no view, yet it is reached only when PictureView has an area. The main map's
  // route reuses one temporary file for each picture.
  const QImage img = FMapPicture ? FMapPicture(f, size)
                                 : MainMapPicture(f, size, view, zkDefs->TempDir() + QLatin1Char('/') + FsPictureFile,
                                                  FiTransparency);
  if (img.isNull()) return;
  pic->Image = img;
  pic->Enabled = true;
}

QImage TzkPlanModuleReport::MainMapPicture(TzkFeature *f, const QSize &Size, const TGIS_Extent &View,
                                           const QString &sFile, int iTransparency) {
  TGIS_ViewerBase *viewer = zkMainViewerBase();
  TGIS_LayerVector *lay = f ? f->Layer() : nullptr;
  TGIS_Shape *shp = lay ? lay->GetShape(f->UId()) : nullptr;
  if (!viewer || !shp) return {};
  // The object, its parent's and its first child's layers show; the map is put back after.
  std::vector<std::pair<TGIS_LayerVector *, bool>> active;
  // The state is noted before the layer is switched on. f cannot be null here, because a shape was
  // found through it.
  for (TzkFeature *o : {f, f->Parent(), f->Count() > 0 ? f->Features(0) : nullptr})
    if (TGIS_LayerVector *l = o ? o->Layer() : nullptr) {
      active.emplace_back(l, l->Active());
      l->SetActive(true);
    }
  const int transparency = viewer->SelectionLook().Transparency;
  const bool selected = shp->IsSelected();
  shp->SetSelected(true);
  if (iTransparency >= 0) viewer->SetSelectionTransparency(iTransparency);
  QImage img;
  // A std::exception ends as a null image, so the restoring steps below still run and mapInto
  // leaves the picture out.
  try {
    zkDefs->ExportToImage(viewer, View, Size.width(), Size.height(), 100, 96, sFile);
    img.load(sFile);
  } catch (const std::exception &) {
    img = QImage();
  }
  if (iTransparency >= 0) viewer->SetSelectionTransparency(transparency);
  shp->SetSelected(selected);
  // Undone in reverse because objects may share a layer. If f and its parent lie on one inactive
  // layer, the list holds false, then true; going backwards sets true first and false last, the
  // original state.
  for (auto it = active.rbegin(); it != active.rend(); ++it) it->first->SetActive(it->second);
  return img;
}

bool TzkPlanModuleReport::savePDF(const QString &sPath, const QString &sCreator, const QString &sSubject,
                                  const std::function<void()> &Design, const std::function<void(TzkRepComposite &)> &Add) {
  // Only a GUI application has an override cursor; under a plain QCoreApplication both cursor
  // calls are skipped.
  const bool cursor = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
  if (cursor) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const QFileInfo fi(sPath);
  // Set before Design runs, so a derived report can read the folder and file name while it lays
  // out its sections. completeBaseName cuts only the last suffix: "Plan 1.2.pdf" gives "Plan 1.2".
  FsExportDir = fi.absolutePath();
  FsExportFileName = fi.completeBaseName();
  QString error;
  try {
    // Web maps that miss pictures are told once for the whole report.
    TzkExportImageWarnings warnings;
    Design();
    TzkRepComposite comp;
    comp.Title = QStringLiteral("Radodirovuda sammanfattning");
    comp.OnAddReports = Add;
    zkRepWritePDF(comp, sPath, sCreator, FsExportFileName, sSubject);
  } catch (const Exception &e) {
    error = e.Message();
  } catch (const std::exception &e) {
    error = QString::fromUtf8(e.what());
  }
  // Restored before the error box opens, so the user does not answer it under a wait cursor.
  if (cursor) QGuiApplication::restoreOverrideCursor();
  // Null, not empty, means success: an exception whose what() is "" gives an empty but non-null
  // string and is still reported.
  if (!error.isNull()) {
    MessageDlgLocalized(QStringLiteral("Fel vid export till PDF: ") + error, mtError, TMsgDlgButtons{mbOK});
    return false;
  }
  return true;
}
