#include "core/zkDefs.h"

#include "core/zkMessages.h"
#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "kit/GisViewerBmp.h"
#include "kit/widgets/GisViewer.h"
#include "platform/Exception.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextEdit>

#include <algorithm>

namespace {

bool needsTransform(const TGIS_CSCoordinateSystem *from, const TGIS_CSCoordinateSystem *to) {
  return from && to && !from->IsNone() && !to->IsNone() && !from->IsSame(*to);
}

using TShapeParts = std::vector<std::vector<TGIS_Point3D>>;

// The shape's parts, X and Y taken from one system into another (Z and M kept); all points are
// transformed before anything changes, so a failure leaves the shape as it was.
TShapeParts partsOf(const TGIS_Shape &shp, const TGIS_CSCoordinateSystem *from, const TGIS_CSCoordinateSystem *to) {
  const bool move = needsTransform(from, to);
  TShapeParts parts(size_t(shp.GetNumParts()));
  for (int p = 0; p < shp.GetNumParts(); ++p) {
    auto &part = parts[size_t(p)];
    part.reserve(size_t(shp.GetPartSize(p)));
    for (int i = 0; i < shp.GetPartSize(p); ++i) {
      TGIS_Point3D pt = shp.GetPoint3D(p, i);
      if (move) {
        const TGIS_Point xy = from->ToCS(*to, TGIS_Point{pt.X, pt.Y});
        pt.X = xy.X;
        pt.Y = xy.Y;
      }
      part.push_back(pt);
    }
  }
  return parts;
}

void refill(TGIS_Shape &shp, const TShapeParts &parts) {
  shp.Reset();
  for (const auto &part : parts) {
    shp.AddPart();
    for (const TGIS_Point3D &pt : part) shp.AddPoint(pt);
  }
}

// The layer's own shape that a shape (or a copy of it) stands for; null for a shape of no layer.
TGIS_Shape *layerShapeOf(TGIS_Shape *shp) {
  if (shp->IsLayerShape()) return shp;
  TGIS_LayerVector *l = shp->Layer();
  return l ? l->GetShape(shp->Uid()) : nullptr;
}

// Keeps a read-only combo box's list closed: the arrow, the wheel and the keys that open the
// list or step through it do nothing; its text can still be selected and copied.
class TComboListBlocker : public QObject {
public:
  explicit TComboListBlocker(QComboBox *combo) : QObject(combo) {
    setObjectName(QStringLiteral("zkComboListBlocker"));
    combo->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *, QEvent *e) override {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel: return true;
    case QEvent::KeyPress:
      switch (static_cast<QKeyEvent *>(e)->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Home:
      case Qt::Key_End:
      case Qt::Key_F4:
      case Qt::Key_Space: return true;
      default: return false;
      }
    default: return false;
    }
  }
};

QObject *comboListBlocker(QComboBox *combo) {
  return combo->findChild<QObject *>(QStringLiteral("zkComboListBlocker"), Qt::FindDirectChildrenOnly);
}

// A plain widget or frame that groups controls, as the forms' panels are; not the form itself,
// not a page of a tab or stack and not a scroll area's viewport.
bool isPanel(const QWidget *w, const QWidget *form) {
  if (!w || w == form) return false;
  const QMetaObject *mo = w->metaObject();
  if (mo != &QWidget::staticMetaObject && mo != &QFrame::staticMetaObject) return false;
  const QWidget *up = w->parentWidget();
  return !qobject_cast<const QStackedWidget *>(up) && !qobject_cast<const QAbstractScrollArea *>(up);
}

void lookSet(QWidget *w, bool bReadOnly) {
  QPalette pal = w->palette();
  const QWidget *parent = w->parentWidget();
  pal.setColor(QPalette::Base, bReadOnly ? (parent ? parent->palette() : pal).color(QPalette::Window)
                                         : QColor(Qt::white));
  w->setPalette(pal);
  QFont f = w->font();
  f.setBold(true);
  w->setFont(f);
}

void panelEnable(QWidget *w, const QWidget *form, bool bReadOnly) {
  QWidget *parent = w->parentWidget();
  if (isPanel(parent, form)) parent->setEnabled(!bReadOnly);
}

// Parts of other controls (the text box of a combo or spin box, a date picker's calendar with
// its year box) and widgets of other windows (popups, dialogs) are theirs, not the form's.
bool isOwnControl(const QWidget *w, const QWidget *form) {
  if (w->window() != form->window()) return false;
  for (const QWidget *up = w->parentWidget(); up && up != form; up = up->parentWidget())
    if (qobject_cast<const QComboBox *>(up) || qobject_cast<const QAbstractSpinBox *>(up) ||
        qobject_cast<const QCalendarWidget *>(up) || qobject_cast<const QAbstractItemView *>(up) ||
        qobject_cast<const QTextEdit *>(up) || qobject_cast<const QPlainTextEdit *>(up))
      return false;
  return true;
}

// A check-list box: a list whose items show check boxes (items are user-checkable by default,
// so the check state tells).
bool hasCheckBoxes(const QListWidget *lw) {
  for (int i = 0; i < lw->count(); ++i)
    if (lw->item(i)->data(Qt::CheckStateRole).isValid()) return true;
  return false;
}

}  // namespace

std::shared_ptr<TGIS_CSCoordinateSystem> TzkDefs::ShapeCS(const TGIS_Shape *shp) const {
  const TGIS_LayerVector *l = shp ? shp->Layer() : nullptr;
  if (l && l->CS() && !l->CS()->IsNone()) return l->CS();
  if (l && l->Viewer()) return l->Viewer()->CS();
  return FViewerWnd ? FViewerWnd->CS() : nullptr;
}

std::unique_ptr<TGIS_Shape> TzkDefs::Clip2Viewer(const TGIS_Shape *ShpMaster, bool bDoClip) const {
  if (!ShpMaster || !FViewerWnd) return nullptr;
  TGIS_Extent e = FViewerWnd->VisibleExtent();
  const auto viewCS = FViewerWnd->CS();
  const auto shapeCS = ShapeCS(ShpMaster);
  if (needsTransform(viewCS.get(), shapeCS.get())) e = viewCS->ExtentToCS(*shapeCS, e);
  if (e.IsEmpty()) return nullptr;
  // The view is an area whatever the shape's kind, so that a line or point inside it counts as
  // meeting it, not only one that crosses its edge.
  TGIS_Shape view(TGIS_ShapeType::Polygon);
  for (const TGIS_Point &p : {TGIS_Point{e.XMin, e.YMin}, TGIS_Point{e.XMax, e.YMin}, TGIS_Point{e.XMax, e.YMax},
                              TGIS_Point{e.XMin, e.YMax}, TGIS_Point{e.XMin, e.YMin}})
    view.AddPoint(p);
  TGIS_Topology topology;
  if (ShpMaster->IsEmpty() || !topology.Intersect(*ShpMaster, view)) return nullptr;
  return bDoClip ? topology.Intersection(*ShpMaster, view) : ShpMaster->CreateCopy();
}

void TzkDefs::CopyGeometry(const TGIS_Shape *ShpSrc, TGIS_Shape *ShpDst) const {
  if (!ShpSrc || !ShpDst || ShpSrc == ShpDst) return;
  refill(*ShpDst, partsOf(*ShpSrc, ShapeCS(ShpSrc).get(), ShapeCS(ShpDst).get()));
}

TGIS_Shape *TzkDefs::ProjectShape(TGIS_Shape *Shp, const TGIS_CSCoordinateSystem *csSrc,
                                  const TGIS_CSCoordinateSystem *csDst) {
  if (!Shp || Shp->IsLayerShape() || !needsTransform(csSrc, csDst)) return Shp;
  refill(*Shp, partsOf(*Shp, csSrc, csDst));
  return Shp;
}

TGIS_Point TzkDefs::SnapPoint(const TGIS_Shape *Shp, const TGIS_Point &_ptg, double _prec, double &_dist) {
  _dist = GIS_MAX_DOUBLE;
  return Shp ? Shp->SnapPoint(_ptg, _prec, _dist) : _ptg;
}

void TzkDefs::ShapeBlink(TGIS_Shape *shp) { ShapeBlink(shp, 4, 100); }

void TzkDefs::ShapeBlink(TGIS_Shape *shp, int iTimes, int iDelay) {
  if (!shp) return;
  TGIS_LayerVector *lay = shp->Layer();
  if (lay && !lay->Active()) {
    lay->SetActive(true);
    if (OnLegendRefresh) OnLegendRefresh();
  }
  TGIS_ViewerWnd *viewer = lay ? dynamic_cast<TGIS_ViewerWnd *>(lay->Viewer()) : nullptr;
  if (!viewer) viewer = FViewerWnd;
  if (!viewer) return;
  // The selection mark is drawn in the flash colour, so it is taken off while the shape flashes.
  TGIS_Shape *own = layerShapeOf(shp);
  std::function<void()> restore;
  if (own && own->IsSelected()) {
    own->SetSelected(false);
    viewer->InvalidateShape(*own);
    // By layer and uid, as the shape may be gone when the flash ends.
    std::shared_ptr<TGIS_Shape> ref = own->CreateCopy();
    restore = [viewer, ref] {
      TGIS_LayerVector *l = ref->Layer();
      TGIS_Shape *s = l ? l->GetShape(ref->Uid()) : nullptr;
      if (!s || s->IsDeleted()) return;
      s->SetSelected(true);
      viewer->InvalidateShape(*s);
    };
  }
  viewer->Flash(*shp, iTimes, iDelay, std::move(restore));
}

TGIS_Extent TzkDefs::ExtentExpand(const TGIS_Extent &Ext, double dFactor) { return ::ExtentExpand(Ext, dFactor); }

TGIS_Extent TzkDefs::ExtentFromMouse() const {
  return {std::min(PntLastDown.X, PntLastUp.X), std::min(PntLastDown.Y, PntLastUp.Y),
          std::max(PntLastDown.X, PntLastUp.X), std::max(PntLastDown.Y, PntLastUp.Y)};
}

namespace {
thread_local TzkExportImageWarnings *tCurrentWarnings = nullptr;
}  // namespace

TzkExportImageWarnings::TzkExportImageWarnings() : FOuter(tCurrentWarnings) { tCurrentWarnings = this; }

TzkExportImageWarnings::~TzkExportImageWarnings() {
  tCurrentWarnings = FOuter;
  if (FPictures == 0) return;
  if (FOuter) {
    FOuter->FPictures += FPictures;
    for (const QString &line : FLines)
      if (!FOuter->FLines.contains(line)) FOuter->FLines << line;
    return;
  }
  try {
    MessageDlgLocalized(QStringLiteral("%1 bilder sparades, men delar av webbkartorna saknas i dem:\n%2")
                            .arg(FPictures)
                            .arg(FLines.join(QLatin1Char('\n'))),
                        mtWarning, TMsgDlgButtons{mbOK});
  } catch (...) {
    // A warning that cannot be shown must not end the program from a destructor.
  }
}

TzkExportImageWarnings *TzkExportImageWarnings::Current() { return tCurrentWarnings; }

void TzkExportImageWarnings::Add(const QStringList &missing) {
  ++FPictures;
  for (const QString &line : missing)
    if (!FLines.contains(line)) FLines << line;
}

void TzkDefs::ExportToImage(const TGIS_ViewerBase *Viewer, const TGIS_Extent &Ext, int iWidth, int iHeight,
                            int iCompression, int iDPI, const QString &sPath) {
  if (!sPath.contains(u'/')) return;
  if (!Viewer) throw Exception(QStringLiteral("No map to export into %1").arg(sPath));
  // Base maps are drawn fresh, not from what they keep for the screen.
  BaseMapBackup();
  try {
    const QFileInfo fi(sPath);
    if (!QDir().mkpath(fi.absolutePath()))
      throw Exception(QStringLiteral("Cannot create the folder of %1").arg(sPath));
    GisRegisterPixelLayers();
    std::unique_ptr<TGIS_Layer> layer = GisCreateLayer(fi.completeBaseName(), sPath);
    auto *raster = dynamic_cast<TGIS_LayerPixel *>(layer.get());
    if (!raster) throw EGIS_Exception(QStringLiteral("Rasters cannot be written in this format: %1").arg(sPath));
    const QSize size(iWidth, iHeight);
    raster->Build(sPath, Viewer->CS(), GisImageExtent(Ext, size), iWidth, iHeight,
                  LayerPixelSubFormat(QLatin1Char('.') + fi.suffix(), iCompression));
    // The image is written beside the target and renamed over it by SaveData, so a failure
    // up to here leaves an earlier file whole; a half-drawn raster is never saved.
    QStringList missing;
    raster->Bitmap() = GisRenderToImage(*Viewer, Ext, size, iDPI, nullptr, kGisTileWaitMs, &missing)
                           .convertToFormat(QImage::Format_RGB888);
    raster->SaveData();
    // The picture is kept, but the user must know that web maps left holes in it.
    if (!missing.isEmpty()) {
      if (TzkExportImageWarnings *batch = TzkExportImageWarnings::Current())
        batch->Add(missing);
      else
        MessageDlgLocalized(QStringLiteral("Bilden %1 sparades, men delar av webbkartorna saknas i den:\n%2")
                                .arg(QDir::toNativeSeparators(sPath), missing.join(QLatin1Char('\n'))),
                            mtWarning, TMsgDlgButtons{mbOK});
    }
  } catch (...) {
    BaseMapRestore();
    throw;
  }
  BaseMapRestore();
}

void TzkDefs::BaseMapBackup() {
  FlstBaseMapLayers.reset();
  auto lst = std::make_unique<std::vector<TGIS_Layer *>>();
  if (FViewerWnd)
    for (TGIS_Layer *l : FViewerWnd->Layers())
      if (l->Basemap()) {
        lst->push_back(l);
        l->SetBasemap(false);
      }
  FlstBaseMapLayers = std::move(lst);
}

void TzkDefs::BaseMapRestore() {
  if (!FlstBaseMapLayers) return;
  // Only layers the map still holds: one removed meanwhile may be gone.
  for (TGIS_Layer *l : *FlstBaseMapLayers)
    if (FViewerWnd && FViewerWnd->IndexOf(l) >= 0) l->SetBasemap(true);
  FlstBaseMapLayers.reset();
}

TGIS_LayerPixelSubFormat TzkDefs::LayerPixelSubFormat(const QString &sExt, int iCompression) {
  TGIS_LayerPixelSubFormat f;
  f.PixelFormat = TGIS_PixelFormat::RGB;
  f.GrayScale = false;
  f.CompressionLevel = iCompression;
  const QString ext = sExt.startsWith(u'.') ? sExt.mid(1).toLower() : sExt.toLower();
  if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) {
    f.SubFormat = TGIS_PixelSubFormat::JPEG;
    f.Compression = TGIS_CompressionType::JPEG;
  } else if (ext == QLatin1String("png")) {
    f.SubFormat = TGIS_PixelSubFormat::PNG;
    f.Compression = TGIS_CompressionType::PNG;
  } else if (ext == QLatin1String("tif") || ext == QLatin1String("tiff")) {
    f.SubFormat = TGIS_PixelSubFormat::None;
    f.Compression = TGIS_CompressionType::LZW;
  } else {
    f.SubFormat = TGIS_PixelSubFormat::None;
    f.Compression = TGIS_CompressionType::None;
  }
  return f;
}

bool TzkDefs::LayerIsInvPunkt(const TGIS_Layer *lay) {
  const auto *lv = dynamic_cast<const TGIS_LayerVector *>(lay);
  if (!lv || lv->DefaultShapeType() != TGIS_ShapeType::Point) return false;
  for (const char *name : {"Namn", "Yta", "BetesTyp"})
    if (lv->FindField(QString::fromLatin1(name)) < 0) return false;
  return true;
}

TzkInvTyp TzkDefs::InvTyp(const TGIS_Shape *shp) {
  if (!shp) return itNone;
  const QString field = QStringLiteral("InvTyp");
  if (shp->FindField(field) < 0) return itSkog;
  const QString value = shp->GetFieldAsString(field).trimmed();
  if (value.isEmpty()) return shp->IsNewShape() ? itNone : itSkog;
  bool ok = false;
  const int n = value.toInt(&ok);
  // A number that names no kind is read like a value that is no number.
  return ok && n >= itNone && n <= itLav ? TzkInvTyp(n) : itSkog;
}

void TzkDefs::FormReadOnlySet(QWidget *Form, bool bReadOnly) {
  if (!Form) return;
  for (QWidget *w : Form->findChildren<QWidget *>()) {
    if (!isOwnControl(w, Form)) continue;
    if (auto *dtp = qobject_cast<QDateTimeEdit *>(w)) {
      dtp->setEnabled(!bReadOnly);
      lookSet(dtp, bReadOnly);
    } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
      // A spin box is an edit box with its up-down arrows: the arrows go, the value stays shown.
      spin->setReadOnly(bReadOnly);
      spin->setButtonSymbols(bReadOnly ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
      lookSet(spin, bReadOnly);
      panelEnable(spin, Form, bReadOnly);
    } else if (auto *cmb = qobject_cast<QComboBox *>(w)) {
      // Read-only is the simple style: the text in a box that cannot be changed, no list to
      // drop down; editable is the drop-down style with its free text.
      cmb->setEditable(true);
      cmb->lineEdit()->setReadOnly(bReadOnly);
      QObject *blocker = comboListBlocker(cmb);
      if (bReadOnly && !blocker) new TComboListBlocker(cmb);
      if (!bReadOnly) delete blocker;
      lookSet(cmb, bReadOnly);
      panelEnable(cmb, Form, bReadOnly);
    } else if (auto *edt = qobject_cast<QLineEdit *>(w)) {
      edt->setReadOnly(bReadOnly);
      lookSet(edt, bReadOnly);
      panelEnable(edt, Form, bReadOnly);
    } else if (auto *clb = qobject_cast<QListWidget *>(w)) {
      if (!hasCheckBoxes(clb)) continue;
      clb->setEnabled(!bReadOnly);
      lookSet(clb, bReadOnly);
    } else if (auto *memo = qobject_cast<QTextEdit *>(w)) {
      if (qobject_cast<QTextBrowser *>(w)) continue;
      memo->setReadOnly(bReadOnly);
      lookSet(memo, bReadOnly);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
      plain->setReadOnly(bReadOnly);
      lookSet(plain, bReadOnly);
    }
  }
}
