/*
 * Lets the user place a frame on the main map in the proportions of the printed page and opens the
 * print preview for that area. Showing the window takes the printer's orientation, works out the
 * page's map area and centres a frame of that shape in the view. Mouse events from the map then
 * move or resize the frame, and the preview button converts it to map coordinates. The frame is
 * kept in screen pixels in FDrawRect; FdRatioPrinter, height divided by width, ties its sides
 * together.
 */
#include "editing/widgets/FPreviewSettings.h"

#include "core/zkDefs.h"
#include "core/zkException.h"
#include "core/zkMessages.h"
#include "core/widgets/zkShapeForm.h"
#include "editing/widgets/zkGISCursor.h"
#include "editing/widgets/zkPreView.h"
#include "kit/widgets/GisControlPrintPreviewSimple.h"
#include "kit/widgets/GisViewer.h"
#include "platform/widgets/WindowPlace.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kPreviewKeySuffix = QStringLiteral("\\Forms\\PreviewSettings");
// How near an edge the mouse must be to take it, in pixels.
constexpr int kMargin = 8;

// A printer side in centimetres.
double printerCm(int pixels) {
  const int res = GisPrinter().resolution();
  return res > 0 ? pixels * 2.54 / res : 0;
}

} // namespace

// Above its owner only: the print preview and its file dialog come over it.
TfrmPreviewSettings::TfrmPreviewSettings(QWidget *Owner) : QWidget(Owner, KeptAboveOwner) {
  if (!zkDefs) throw Exception(QStringLiteral("Internt fel: förhandsgranskningen behöver programmets definitioner."));
  setObjectName(QStringLiteral("frmPreviewSettings"));
  setWindowTitle(QStringLiteral("Definiera förhandsgranskning"));
  FPreView = new TzkPreView(this);
  // Draws the frame over the map. It is a child of the window, yet the destructor deletes it
  // explicitly.
  FDragShape = new TzkGISDragShape(this);

  auto *layout = new QVBoxLayout(this);
  auto *format = new QGroupBox(this);
  auto *formatLayout = new QHBoxLayout(format);
  rbPortrait = new QRadioButton(QStringLiteral("Porträtt (stående)"), format);
  rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
  rbLandscape = new QRadioButton(QStringLiteral("Landskap (liggande)"), format);
  rbLandscape->setObjectName(QStringLiteral("rbLandscape"));
  formatLayout->addWidget(rbPortrait);
  formatLayout->addWidget(rbLandscape);
  layout->addWidget(format);

  auto *headers = new QFormLayout;
  // The first three letters of the name are cut off to form the caption's name, so names passed
  // here must begin with a three-letter prefix.
  const auto edit = [this, headers](const char *name, const char *label, const QString &text) {
    auto *e = new QLineEdit(text, this);
    e->setObjectName(QLatin1String(name));
    // "edtHeaderLeft" is captioned by "hdrHeaderLeft", the name translation looks for.
    auto *caption = new QLabel(QString::fromUtf8(label), this);
    caption->setObjectName(QStringLiteral("hdr") + QLatin1String(name).mid(3));
    headers->addRow(caption, e);
    return e;
  };
  edtHeaderLeft = edit("edtHeaderLeft", "Rubriktext vänster:", FPreView->HeaderLeft());
  edtHeaderCenter = edit("edtHeaderCenter", "Rubriktext mitten:", FPreView->HeaderCenter());
  edtHeaderRight = edit("edtHeaderRight", "Rubriktext vänster:", FPreView->HeaderRight());
  layout->addLayout(headers);

  // The state given here is only the default; stored settings replace it further down.
  const auto check = [this, layout](const char *name, const char *caption, bool on) {
    auto *c = new QCheckBox(QString::fromUtf8(caption), this);
    c->setObjectName(QLatin1String(name));
    c->setChecked(on);
    layout->addWidget(c);
    return c;
  };
  cbShowHeader = check("cbShowHeader", "Visa rubriktexter", true);
  cbShowLegend = check("cbShowLegend", "Visa innehållsförteckning", false);
  cbShowLogo = check("cbShowLogo", "Visa RBP logga", true);

  btnPreview = new QPushButton(QStringLiteral("Förhandsgranska"), this);
  btnPreview->setObjectName(QStringLiteral("btnPreview"));
  layout->addWidget(btnPreview);
  // Never shown, it only holds the format for the status bar. showFrame passes the text to
  // asprintf with one double, so it must contain exactly one floating-point placeholder.
  lblScaleFormat = new QLabel(QStringLiteral("Skala 1/%.0f"), this);
  lblScaleFormat->setObjectName(QStringLiteral("lblScaleFormat"));
  lblScaleFormat->hide();
  barStatus = new QStatusBar(this);
  barStatus->setObjectName(QStringLiteral("barStatus"));
  barStatus->setSizeGripEnabled(false);
  layout->addWidget(barStatus);

  FFormShape = new TzkShapeForm(this);
  FFormShape->Open(zkDefs->KeyApp() + kPreviewKeySuffix);
  // The current state is passed as the default, so a setting that was never stored leaves the box
  // unchanged.
  cbShowLegend->setChecked(FFormShape->ValueGet(QStringLiteral("ShowLegend"), cbShowLegend->isChecked()));
  cbShowHeader->setChecked(FFormShape->ValueGet(QStringLiteral("ShowHeader"), cbShowHeader->isChecked()));
  cbShowLogo->setChecked(FFormShape->ValueGet(QStringLiteral("ShowLogo"), cbShowLogo->isChecked()));
  FFormShape->Close();
  PlaceWhenFirstShown(this);
  // The viewer's own cursor, kept so that HitTest and MapMouseUp can put it back after a drag
  // cursor.
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) FCursor = viewer->cursor();

  // clicked is emitted for the user's clicks but not for setChecked, so SetPreviewFormat can set
  // the radio buttons without calling itself again.
  connect(rbPortrait, &QRadioButton::clicked, this, [this] { SetPreviewFormat(QPageLayout::Portrait); });
  connect(rbLandscape, &QRadioButton::clicked, this, [this] { SetPreviewFormat(QPageLayout::Landscape); });
  // Legend and header change the room left for the map, so a click on a box computes the frame
  // anew, which also puts it back in the middle of the view.
  for (QCheckBox *c : {cbShowHeader, cbShowLegend, cbShowLogo})
    connect(c, &QCheckBox::clicked, this, [this] { SetPreviewFormat(FPreviewFormat); });
  connect(btnPreview, &QAbstractButton::clicked, this, [this] { btnPreviewClick(); });
}

TfrmPreviewSettings::~TfrmPreviewSettings() {
  // Removed while the window is still whole, not later among the child objects; a deleted QObject
  // leaves its parent's list, so it is not deleted twice.
  delete FDragShape;
  FDragShape = nullptr;
  try {
    if (zkDefs && FFormShape->Save(zkDefs->KeyApp() + kPreviewKeySuffix)) {
      FFormShape->ValueSet(QStringLiteral("ShowLegend"), cbShowLegend->isChecked());
      FFormShape->ValueSet(QStringLiteral("ShowHeader"), cbShowHeader->isChecked());
      FFormShape->ValueSet(QStringLiteral("ShowLogo"), cbShowLogo->isChecked());
    }
    FFormShape->Close();
  } catch (const std::exception &) {
    // Settings that cannot be written are not worth stopping the close for.
  }
}

// ---- page format and frame

void TfrmPreviewSettings::SetPreviewFormat(QPageLayout::Orientation Value) {
  FPreviewFormat = Value;
  (Value == QPageLayout::Portrait ? rbPortrait : rbLandscape)->setChecked(true);
  GisSetPrinterOrientation(Value);
  const int longSide = GisPrinterPageLongSide(), shortSide = GisPrinterPageShortSide();
  // The page's sides in centimetres, less the template's margins, boxes and legend column.
  double p = printerCm(Value == QPageLayout::Portrait ? longSide : shortSide);
  double q = printerCm(Value == QPageLayout::Portrait ? shortSide : longSide);
  p -= 1.85;
  // For a page of 29.7 by 21.0 cm in portrait with header, p is 27.85 and q is 20.0, a ratio of
  // about 1.39. With the legend q falls to 12.65 and the ratio rises to about 2.20.
  q -= cbShowLegend->isChecked() ? 8.35 : 1.0;
  // Without the header texts the map gets their 1.1 cm of height.
  if (!cbShowHeader->isChecked()) p += 1.1;
  // Centimetres to metres, so that a ground distance in metres can be divided by it to give the
  // scale.
  FdMapHeight = p / 100;
  FdMapWidth = q / 100;
  FdRatioPrinter = q > 0 ? p / q : 1;

  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (!viewer) return;
  const TGIS_Extent vis = viewer->VisibleExtent();
  double w = 0.8 * vis.Width(), h = 0.8 * vis.Height();
  // Fits the frame into 80 % of the view by shrinking the side that is too long. A view of 1000 by
  // 800 gives 800 by 640; with a ratio of 1.3925 the height stays 640 and the width becomes about
  // 460.
  if (w > 0 && h / w >= FdRatioPrinter) h = FdRatioPrinter * w;
  else w = h / FdRatioPrinter;
  const TGIS_Point c = vis.Center();
  FExtent = GisExtent(c.X - w / 2, c.Y - h / 2, c.X + w / 2, c.Y + h / 2);
  // Screen y grows downwards, so the lower left map corner supplies the left and bottom of the
  // rectangle and the upper right one its right and top.
  const QPoint ll = viewer->MapToScreen(GisPoint(FExtent.XMin, FExtent.YMin));
  const QPoint ur = viewer->MapToScreen(GisPoint(FExtent.XMax, FExtent.YMax));
  FDrawRect.setLeft(ll.x());
  FDrawRect.setBottom(ll.y());
  FDrawRect.setRight(ur.x());
  FDrawRect.setTop(ur.y());
  FDragShape->Prepare();
  FDragShape->SetMode(dsRectangle);
  showFrame();
}

void TfrmPreviewSettings::SetDrawRect(const QRect &Value) {
  FDrawRect = Value;
  showFrame();
}

void TfrmPreviewSettings::showFrame() {
  TGIS_ViewerWnd *viewer = zkMainViewer();
  // Without a visible window or a viewer nothing is drawn, though the rectangle keeps its new
  // value.
  if (!isVisible() || !viewer) return;
  FDragShape->Show(FDrawRect.topLeft(), QPoint(FDrawRect.right(), FDrawRect.bottom()));
  const TGIS_Point ul = viewer->ScreenToMap(FDrawRect.topLeft());
  const TGIS_Point ll = viewer->ScreenToMap(QPoint(FDrawRect.left(), FDrawRect.bottom()));
  // Ground length of the frame's left side. Divided by the map's height on paper it gives the
  // scale: 2785 m on 0.2785 m is 1/10000.
  const double dist = std::hypot(ul.X - ll.X, ul.Y - ll.Y);
  if (FdMapHeight > 0)
    barStatus->showMessage(QString::asprintf(lblScaleFormat->text().toUtf8().constData(), dist / FdMapHeight));
}

// ---- map events

void TfrmPreviewSettings::setCursorShape(const QCursor &Cursor) {
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->setCursor(Cursor);
}

// Tells which part of the frame lies under the pointer and sets the matching cursor as a side
// effect. With left at 100 and right at 300, x from 109 to 291 counts as inside, given a y that is
// inside too.
TzkDragMode TfrmPreviewSettings::HitTest(const QPoint &Pnt) {
  const int x = Pnt.x(), y = Pnt.y();
  const int l = FDrawRect.left(), t = FDrawRect.top(), r = FDrawRect.right(), b = FDrawRect.bottom();
  TzkDragMode mode = TzkDragMode::dmNone;
  if (x > l + kMargin && x < r - kMargin && y > t + kMargin && y < b - kMargin) {
    mode = TzkDragMode::dmMove;
    setCursorShape(Qt::SizeAllCursor);
  } else if (x > l - kMargin && x < r + kMargin && (std::abs(y - t) < kMargin || std::abs(y - b) < kMargin)) {
    mode = std::abs(y - t) < kMargin ? TzkDragMode::dmTop : TzkDragMode::dmBottom;
    setCursorShape(Qt::SizeVerCursor);
  } else if (y > t - kMargin && y < b + kMargin && (std::abs(x - l) < kMargin || std::abs(x - r) < kMargin)) {
    mode = std::abs(x - l) < kMargin ? TzkDragMode::dmLeft : TzkDragMode::dmRight;
    setCursorShape(Qt::SizeHorCursor);
  } else {
    setCursorShape(FCursor);
  }
  return mode;
}

void TfrmPreviewSettings::MapMouseDown(const TzkMapMouse &M) {
  FbDragging = true;
  // The part taken at the press stays fixed until the release, even if the pointer leaves the edge
  // meanwhile.
  FDragMode = HitTest(M.Pixel);
  FPntCur = M.Pixel;
}

void TfrmPreviewSettings::MapMouseMove(const TzkMapMouse &M) {
  const int X = M.Pixel.x(), Y = M.Pixel.y();
  FbDragging = QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
  // Movement since the last handled event and not since the press, because FPntCur is moved along
  // below.
  const int dx = X - FPntCur.x(), dy = Y - FPntCur.y();
  QRect &r = FDrawRect;
  switch (FDragMode) {
  // No drag: HitTest is called only for the cursor, and its result is dropped.
  case TzkDragMode::dmNone: HitTest(QPoint(X, Y)); break;
  case TzkDragMode::dmMove: r.translate(dx, dy); break;
  case TzkDragMode::dmTop:
  case TzkDragMode::dmBottom:
    if (FDragMode == TzkDragMode::dmTop) r.setTop(r.top() + dy);
    else r.setBottom(r.bottom() + dy);
    // The height was dragged, so the width follows with the left edge fixed: a height of 400 at a
    // ratio of 1.3925 gives a width of 287.
    r.setRight(r.left() + int(std::lround((r.bottom() - r.top()) / FdRatioPrinter)));
    break;
  case TzkDragMode::dmLeft:
  case TzkDragMode::dmRight:
    if (FDragMode == TzkDragMode::dmLeft) r.setLeft(r.left() + dx);
    else r.setRight(r.right() + dx);
    // The width was dragged, so the height follows with the bottom edge fixed: a width of 100 at a
    // ratio of 1.3925 gives a height of 139.
    r.setTop(r.bottom() - int(std::lround((r.right() - r.left()) * FdRatioPrinter)));
    break;
  }
  if (FDragMode != TzkDragMode::dmNone) FPntCur = QPoint(X, Y);
  showFrame();
}

void TfrmPreviewSettings::MapMouseUp(const TzkMapMouse &) {
  FbDragging = false;
  FDragMode = TzkDragMode::dmNone;
  setCursorShape(FCursor);
}

// The print area takes no keys from the map.
void TfrmPreviewSettings::MapKeyUp(int &, Qt::KeyboardModifiers) {}

// ---- preview

void TfrmPreviewSettings::btnPreviewClick() {
  barStatus->clearMessage();
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (!viewer) return;
  // The pixels are converted only now, so the area printed is what lies under the frame in the
  // current view.
  const TGIS_Point ll = viewer->ScreenToMap(QPoint(FDrawRect.left(), FDrawRect.bottom()));
  const TGIS_Point ur = viewer->ScreenToMap(QPoint(FDrawRect.right(), FDrawRect.top()));
  FPreView->SetExtent(GisExtent(ll.X, ll.Y, ur.X, ur.Y));
  FPreView->SetViewerWnd(viewer);
  FPreView->SetShowLegendDo(cbShowLegend->isChecked());
  FPreView->SetHeaderLeft(edtHeaderLeft->text().trimmed());
  FPreView->SetHeaderCenter(edtHeaderCenter->text().trimmed());
  FPreView->SetHeaderRight(edtHeaderRight->text().trimmed());
  // The header needs its box ticked and at least one text that is not blank; the texts were
  // trimmed above, so spaces alone count as empty.
  FPreView->SetShowHeaderDo(cbShowHeader->isChecked() &&
                            !(FPreView->HeaderLeft() + FPreView->HeaderCenter() + FPreView->HeaderRight()).isEmpty());
  FPreView->SetShowLogoDo(cbShowLogo->isChecked());
  // The frame is taken off the map while the preview runs and is set up again afterwards.
  FDragShape->Stop();
  try {
    FPreView->PreView();
  } catch (const std::exception &e) {
    MessageDlgLocalized(ExceptionMessage(e), mtError, TMsgDlgButtons{mbOK});
  }
  FDragShape->Prepare();
  FDragShape->SetMode(dsRectangle);
  showFrame();
  close();
}

// ---- window

void TfrmPreviewSettings::showEvent(QShowEvent *event) {
  // Each show event starts again from the printer's current orientation and the current map view.
  QWidget::showEvent(event);
  SetPreviewFormat(GisPrinterOrientation());
}

void TfrmPreviewSettings::closeEvent(QCloseEvent *event) {
  // With the viewer gone, as when the program closes, there is no map to take the frame from.
  if (zkMainViewer()) FDragShape->Stop();
  QWidget::closeEvent(event);
}

void TfrmPreviewSettings::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  if (zkMainViewer()) {
    FDragShape->Stop();
    // Hiding also follows from closing, so both ways give the map back to the restore button's
    // tool.
    if (FbtnButton2Restore) FbtnButton2Restore->click();
  }
}
