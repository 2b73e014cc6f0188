// The digitising side of the own-themes window: the map's events while an object is drawn, the
// finished sketch checked (a point taking rotation and size from its drag), and the drawing tools.
#include "modules/mof/widgets/FMOF.h"

#include "core/zkDefs.h"
#include "editing/widgets/zkDigit.h"
#include "editing/widgets/zkEditLayers.h"
#include "editing/widgets/zkEditSketch.h"
#include "editing/widgets/zkFeatureDocsView.h"
#include "editing/widgets/zkGISCursor.h"
#include "editing/zkEditHistory.h"
#include "kit/GisCS.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "modules/mof/widgets/zkMOF.h"
#include "modules/mof/zkMOFKategori.h"
#include "modules/mof/zkMOFLayer.h"
#include "modules/mof/zkMOFPlan.h"
#include "modules/tkp_rbpis/widgets/zkPlanModuleForm.h"
#include "modules/tkp_rbpis/widgets/zkTKP.h"
#include "platform/Exif.h"
#include "platform/Questions.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

#include <cmath>
#include <numbers>

namespace {

// The moving circle's radius when the page shows, whatever the snap distance.
constexpr double kCircleRadius = 300;
// A drag of at most this many map units places a point without rotation or size.
constexpr double kClickDistance = 5;
// Upper limit for the size in metres that a drag can give a point; SketchCheck cuts longer drags
// to it.
constexpr int kMaxMeter = 20239;

}  // namespace

// Builds the tool buttons of the drawing page and connects them. panFinishSketch must already
// exist, since it is not made here but only moved into the panel and connected.
void TfrmMOF::digitToolsBuild(QGridLayout *Grid) {
  panDigit = zkMade<QWidget>(tsDigit, QStringLiteral("panDigit"));
  panDigit->installEventFilter(this);
  auto *tools = new QGridLayout(panDigit);
  const auto panel = [this](const QString &sName, const QString &sText, const QString &sHint) {
    return zkMade<QPushButton>(panDigit, sName, sText, sHint);
  };
  panDeleteLastPoint = panel(QStringLiteral("panDeleteLastPoint"), QStringLiteral("Radera sista"), QStringLiteral("Raderar skissens sista punkt"));
  panFinishSketch->setParent(panDigit);
  panResetSketch = panel(QStringLiteral("panResetSketch"), QStringLiteral("Ta bort skiss"), QStringLiteral("Tar bort hela skissen - alla delar"));
  panResetPart = panel(QStringLiteral("panResetPart"), QStringLiteral("Ta bort del"), QStringLiteral("Tar bort aktuell del"));
  panFinishPart = panel(QStringLiteral("panFinishPart"), QStringLiteral("Del klar"), QStringLiteral("Avslutar aktuell del och förebereder en ny"));
  panSketchClipIntersection = panel(QStringLiteral("panSketchClipIntersection"), QStringLiteral("Klipp överlapp"),
                                    QStringLiteral("Klipper bort överlappande delar med valt objekt i tematabellen"));
  panSketchKeepIntersection = panel(QStringLiteral("panSketchKeepIntersection"), QStringLiteral("Behåll överlapp"),
                                    QStringLiteral("Klipper bort ej överlappande delar med valt objekt i tematabellen"));
  panPktFromGeoTag = panel(QStringLiteral("panPktFromGeoTag"), QStringLiteral("GeoTagg"), QStringLiteral("Skapar en punkt utifrån en geotaggad bild"));
  panBufferSketch = panel(QStringLiteral("panBufferSketch"), QStringLiteral("Buffra skiss"), QStringLiteral("Buffrar aktuell skiss"));
  panSketchSwap = panel(QStringLiteral("panSketchSwap"), QStringLiteral("Kasta om"), QStringLiteral("Kastar om ordningen mellan skissens punkter"));
  panBufferSelected = panel(QStringLiteral("panBufferSelected"), QStringLiteral("Buffra markerade"),
                            QStringLiteral("Buffrar markerade objekt i markerade och synliga teman"));
  QPushButton *const panels[] = {panDeleteLastPoint, panFinishSketch,  panResetSketch,   panResetPart,
                                 panFinishPart,      panSketchClipIntersection, panSketchKeepIntersection, panPktFromGeoTag,
                                 panBufferSketch,    panSketchSwap,    panBufferSelected};
  int i = 0;
  // Fills the grid row by row, four to a row: index 5, panSketchClipIntersection, lands in row 1,
  // column 1. The order of the array is therefore the order on screen.
  for (QPushButton *p : panels) {
    p->setFlat(true);
    tools->addWidget(p, i / 4, i % 4);
    ++i;
  }
  btnPaste = zkMade<QToolButton>(tsDigit, QStringLiteral("btnPaste"), QStringLiteral("Klistra in"),
                                 QStringLiteral("Klistrar in shape som kopierats till klippbordet"));
  Grid->addWidget(panDigit, 0, 0, 1, 4);
  Grid->addWidget(btnPaste, 3, 0);

  connect(panDeleteLastPoint, &QPushButton::clicked, this, &TfrmMOF::panDeleteLastPointClick);
  connect(panFinishSketch, &QPushButton::clicked, this, &TfrmMOF::panFinishSketchClick);
  connect(panResetSketch, &QPushButton::clicked, this, &TfrmMOF::panResetSketchClick);
  connect(panResetPart, &QPushButton::clicked, this, &TfrmMOF::panResetPartClick);
  connect(panFinishPart, &QPushButton::clicked, this, &TfrmMOF::panFinishPartClick);
  connect(panSketchClipIntersection, &QPushButton::clicked, this, &TfrmMOF::panSketchClipIntersectionClick);
  connect(panSketchKeepIntersection, &QPushButton::clicked, this, &TfrmMOF::panSketchKeepIntersectionClick);
  connect(panPktFromGeoTag, &QPushButton::clicked, this, &TfrmMOF::panPktFromGeoTagClick);
  connect(panBufferSketch, &QPushButton::clicked, this, &TfrmMOF::panBufferSketchClick);
  connect(panSketchSwap, &QPushButton::clicked, this, &TfrmMOF::panSketchSwapClick);
  connect(panBufferSelected, &QPushButton::clicked, this, &TfrmMOF::panBufferSelectedClick);
  connect(btnPaste, &QToolButton::clicked, this, &TfrmMOF::btnPasteClick);
}

// ---- the map's events

void TfrmMOF::digitToolHandOver(bool bSet) {
  // A call that repeats the current state returns here, so the tool is handed over or taken back
  // once per change.
  if (!zkDefs || bSet == FbDigitToolHandedOver) return;
  FbDigitToolHandedOver = bSet;
  zkPlanModuleDigitToolHandOver(this, bSet);
}

// Keys reach the digitiser only while the drawing page is shown. Key is passed on by reference, so
// a change made by the digitiser gets back to the caller.
void TfrmMOF::MapKeyUp(int &Key, Qt::KeyboardModifiers Shift) {
  if (pcMain->currentWidget() == tsDigit) FzkMOF->Digit()->MapKeyUp(Key, Shift);
}

void TfrmMOF::MapMouseDown(const TzkMapMouse &M) {
  if (pcMain->currentWidget() != tsDigit) return;
  FzkMOF->Digit()->MapMouseDown(M);
  FPntMouse = M.Pixel;
  // The map position is stored only while there is a main viewer; without one the previous value
  // stays.
  if (zkMainViewer()) FPntLastDown = M.Point;
}

void TfrmMOF::MapMouseMove(const TzkMapMouse &M) {
  if (pcMain->currentWidget() != tsDigit) return;
  FzkMOF->Digit()->MapMouseMove(M);
  if (zkMainViewer()) FPntLastMove = M.Point;
}

// Routes a release in one of three ways: on the drawing page to the digitiser, on another page
// during an edit to the label's position, and otherwise to selecting the object under the pointer.
// In read-only mode it does none of these.
void TfrmMOF::MapMouseUp(const TzkMapMouse &M) {
  if (FbIsReadOnly) return;
  TGIS_ViewerWnd *viewer = zkMainViewer();
  const TGIS_Point ptg = viewer ? M.Point : TGIS_Point{};
  if (pcMain->currentWidget() == tsDigit) {
    // Known before the digitiser runs: a point is finished within its call and takes its
    // rotation and size from this release, not from an earlier one.
    FbDigitDone = true;
    FPntLastUp = ptg;
    FzkMOF->Digit()->MapMouseUp(M);
    return;
  }
  if (!viewer) return;
  // This is the click that panFinishSketchClick asks for after it has left the drawing page: the
  // sketch is finished but the edit mode still holds, so the point places the label.
  if (FEditMode != emNone) return LabelPosSet(ptg);
  // The digitiser's snap distance, in map units, serves as the search tolerance here too.
  if (TGIS_Shape *shp = zkPlanModuleLocate(FzkMOF->EditLayers(), ptg, FzkMOF->Digit()->SnapDistanceMap.XMax)) SelectFromShape(shp);
}

// ---- the page

void TfrmMOF::circleShow(bool bShow, double dRadius) const {
  if (!zkMainViewer() || !zkGISCursor(zkDefs)) return;
  TzkGISCursor *cursor = zkGISCursor(zkDefs);
  cursor->Prepare();
  // The radius counts only when the circle is shown, so tsDigitHide can pass 0 without changing
  // it.
  if (bShow) cursor->SetMovingCircleRadius(dRadius);
  cursor->SetMovingCircleActive(bShow);
}

void TfrmMOF::buttonDigitClick() const {
  if (FbtnDigit) FbtnDigit->click();
}

void TfrmMOF::tsDigitShow() {
  // A minimised window (a copy-from run) keeps its size; the drag flag is cleared on entering the
  // object mode in any case.
  if (isMinimized()) return;
  // Forgets earlier releases, so that a sketch finished without a new one, such as a point from a
  // photograph, does not take rotation and size from an old drag.
  FbDigitDone = false;
  if (FbtnDigit) FbtnDigit->show();
  if (FbtnEditFunctions) FbtnEditFunctions->hide();
  buttonDigitClick();
  const TzkEditLayer *cur = FzkMOF->EditLayers()->LayCurrent();
  const TzkEditSketch *sketch = FzkMOF->Digit()->Sketch();
  // The sketch decides the type, then the current layer's shape; with neither it is Unknown, and
  // the tools tied to a type are disabled. A polygon sketch enables the two buffer tools and the
  // two part tools but disables the geotag tool.
  const TGIS_ShapeType type = sketch ? sketch->ShapeType() : cur && cur->Shape() ? cur->Shape()->ShapeType() : TGIS_ShapeType::Unknown;
  const bool bPoint = type == TGIS_ShapeType::Point || type == TGIS_ShapeType::MultiPoint;
  const bool bPoly = type == TGIS_ShapeType::Polygon;
  panPktFromGeoTag->setEnabled(bPoint);
  for (QPushButton *p : {panBufferSketch, panBufferSelected, panResetPart, panFinishPart}) p->setEnabled(bPoly);
  // Must run after the enabling above, because the italic font marks the disabled buttons.
  for (QPushButton *p : panDigit->findChildren<QPushButton *>()) {
    QFont f = p->font();
    f.setItalic(!p->isEnabled());
    p->setFont(f);
  }
  // Holds until tsDigitHide calls Release on the same frame.
  FDigitFrame.Fix(this, FiMapEditWidth, FiMapEditHeight);
  circleShow(FzkMOF->Digit()->SnapActive(), kCircleRadius);
  panAssignColor->setStyleSheet(QStringLiteral("background-color: %1").arg(FColorDialog.name()));
}

void TfrmMOF::tsDigitHide() {
  if (isMinimized()) return;
  FDigitFrame.Release(this);
  ControlsPrepare();
  circleShow(false, 0);
}

// ---- finishing the sketch

bool TfrmMOF::SketchCheck() {
  TzkDigit *digit = FzkMOF->Digit();
  TzkEditSketch *sketch = digit->Sketch();
  if (!sketch) return false;
  // The backup has to come before SketchOk, since it is what ShapeRestore goes back to when the
  // check fails.
  sketch->ShapeBackUp();
  if (!sketch->SketchOk()) {
    ShowMsg(sketch->Msg());
    sketch->ShapeRestore();
    sketch->SketchDraw();
    return false;
  }
  // Only a new or changed point is affected, and only when a release has reached the drawing page
  // since the flag was cleared. Otherwise the point keeps the rotation and size it has.
  if ((FEditMode == emPunktNy || FEditMode == emPunktAndra) && FbDigitDone) {
    const TGIS_Point down = digit->PntWorldDown();
    // Measured from the digitiser's press point to the release stored by MapMouseUp. A drag by (3,
    // 4) has length 5 and counts as a click: rotation 0, size untouched. A drag by (30, 40) has
    // length 50 and gives size 50 and a rotation of about 0.927 radians, counted anticlockwise
    // from the X axis.
    const double dx = FPntLastUp.X - down.X, dy = FPntLastUp.Y - down.Y;
    const double d = std::hypot(dx, dy);
    if (d <= kClickDistance) {
      FdRotation = 0;
    } else {
      // Radians, as the point keeps and draws them.
      FdRotation = std::atan2(dy, dx);
      // The drag's length is in map units: the size is in metres.
      FPunktEdit->SetSize(int(std::min<double>(std::lround(d), kMaxMeter)));
      FPunktEdit->SetSizeIsMeter(true);
    }
    // Set for a click as well, so clicking a point anew takes away a rotation it had before.
    FPunktEdit->SetRot(FdRotation);
  }
  sketch->SketchDraw();
  return true;
}

// Moves from drawing to filling in the attributes. When there is no mode to finish or SketchCheck
// refuses the sketch, the drawing page stays up and the user can go on.
void TfrmMOF::panFinishSketchClick() {
  const int iKind = modeKind();
  TzkEditLayer *cur = FzkMOF->EditLayers()->LayCurrent();
  if (iKind >= 0 && SketchCheck()) {
    // Leaving the drawing page is also what makes MapMouseUp treat the next click as the label's
    // position instead of a new sketch point.
    pcMain->setCurrentWidget(tsPlan);
    pcPlan->setCurrentWidget(tsFeature);
    featureShowSelected();
    if (FFirstFeatureControl) FFirstFeatureControl->setFocus();
    ShowMsg(QStringLiteral("Fyll i uppgifter. Klicka i kartan för att placera ev etikett."));
  }
  // Runs even after a refused sketch, so the map shows the shape as it now stands, restored or
  // finished.
  if (cur && cur->Shape() && zkMainViewer()) zkMainViewer()->InvalidateShape(*cur->Shape());
}

// ---- the drawing tools

void TfrmMOF::panDeleteLastPointClick() { FzkMOF->Digit()->DeleteLastPoint(this); }

void TfrmMOF::panResetSketchClick() {
  TzkEditSketch *sketch = FzkMOF->Digit()->Sketch();
  if (!sketch) return;
  sketch->SketchReset();
  // A new part is added straight after the reset so that drawing can start again at once;
  // buttonDigitClick then presses the digitising button, if there is one.
  sketch->PartAdd();
  buttonDigitClick();
  ShowMsg(QStringLiteral("Skiss borttagen"));
}

void TfrmMOF::panResetPartClick() {
  TzkEditSketch *sketch = FzkMOF->Digit()->Sketch();
  if (!sketch) return;
  // Takes away the current part and starts a new one in its place, leaving the sketch's other
  // parts alone.
  sketch->PartReSet();
  sketch->PartAdd();
  sketch->SketchDraw();
  buttonDigitClick();
  ShowMsg(QStringLiteral("Del borttagen"));
}

void TfrmMOF::panFinishPartClick() {
  TzkEditSketch *sketch = FzkMOF->Digit()->Sketch();
  if (!sketch) return;
  // PartOk is asked only when part 0 has points. If it refuses, its message is shown and no new
  // part is begun, so the user can correct the current one.
  if (sketch->PartCount() > 0 && sketch->PartPointCount(0) > 0 && !sketch->PartOk()) {
    ShowMsg(sketch->Msg());
    return;
  }
  sketch->PartAdd();
  sketch->SketchDraw();
  buttonDigitClick();
  ShowMsg(QStringLiteral("Ny del skapad"));
}

namespace {

// The polygon chosen in the theme table, or null.
const TGIS_Shape *selectedPolygon() {
  const TGIS_Shape *shp = zkDefs ? zkDefs->ShapeSelected() : nullptr;
  return shp && shp->ShapeType() == TGIS_ShapeType::Polygon ? shp : nullptr;
}

}  // namespace

// Cuts away what the sketch shares with the polygon chosen in the theme table. The polygon is
// tested before the sketch, so the hint to choose one appears even when nothing is being drawn.
void TfrmMOF::panSketchClipIntersectionClick() {
  TzkEditSketch *sketch = FzkMOF->Digit()->Sketch();
  const TGIS_Shape *poly = selectedPolygon();
  if (!poly) return ShowMsg(QStringLiteral("Välj ett ytobjekt i tematabellen"));
  if (!sketch) return;
  ShowMsg(sketch->CheckOverLap2Sibling(poly) ? QStringLiteral("Skiss klippt") : QStringLiteral("Ingen gemensam mellan skissen och valt ytobjekt"));
  sketch->SketchDraw();
}

void TfrmMOF::panSketchKeepIntersectionClick() {
  TzkEditSketch *sketch = FzkMOF->Digit()->Sketch();
  const TGIS_Shape *poly = selectedPolygon();
  if (!poly) return ShowMsg(QStringLiteral("Välj ett ytobjekt i tematabellen"));
  if (!sketch) return;
  // The counterpart of the clipping tool. Here the outcome comes back as text, and a non-empty
  // result counts as clipped.
  const QString result = sketch->CheckOverLap2Master(poly, sketch->Msg());
  ShowMsg(!result.isEmpty() ? QStringLiteral("Skiss klippt") : QStringLiteral("Ingen gemensam mellan skissen och valt ytobjekt"));
  sketch->SketchDraw();
}

// Places a point where a photograph was taken and finishes the sketch at once, without a click in
// the map.
void TfrmMOF::panPktFromGeoTagClick() {
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange geotaggad bild från inventering");
  q.Filter = QStringLiteral("Bilder|*.jpg;*.jpeg;*.JPG;*.JPEG;*.tif;*.tiff|Alla filer|*.*");
  const TFileAnswer a = Questions().OpenFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor when the function is left, whichever of the returns below is taken. Qt
  // stacks override cursors, so each set needs its own restore.
  struct TRestore {
    ~TRestore() { QApplication::restoreOverrideCursor(); }
  } restore;
  TExif exif;
  exif.ReadFromFile(a.Files.first());
  if (!exif.ValidGeoTag()) return ShowMsg(QStringLiteral("Välj en geotaggad bild"));
  TzkEditLayer *cur = FzkMOF->EditLayers()->LayCurrent();
  TGIS_LayerVector *lay = cur ? cur->Layer() : nullptr;
  if (!lay || !lay->CS()) return ShowMsg(QStringLiteral("Välj en geotaggad bild"));
  constexpr double kRad = std::numbers::pi / 180;
  // The position is read in degrees while FromWGS takes radians, with longitude first as X: 18
  // degrees east becomes about 0.314. The result is in the layer's own coordinate system.
  const TGIS_Point ptg = lay->CS()->FromWGS(GisPoint(exif.GPSLong() * kRad, exif.GPSLat() * kRad));
  // The photograph joins the point's own documents at Ok: until then the list may still show an
  // earlier object's folder, and Avbryt leaves no file behind.
  FsGeoTagPhoto = a.Files.first();
  ShowMsg(FzkMOF->Digit()->Search4Point(ptg));
  // Has to come after Search4Point, which gives the digitiser the position that is to be finished.
  FzkMOF->Digit()->FinishSketch(this);
}

void TfrmMOF::panBufferSketchClick() {
  // An empty text means that there is nothing to tell the user.
  const QString msg = FzkMOF->Digit()->BufferSketch(0);
  if (!msg.isEmpty()) ShowMsg(msg);
}

void TfrmMOF::panBufferSelectedClick() {
  const QString msg = FzkMOF->Digit()->BufferSelection(0);
  if (!msg.isEmpty()) ShowMsg(msg);
}

void TfrmMOF::panSketchSwapClick() {
  TzkEditSketch *sketch = FzkMOF->Digit()->Sketch();
  if (!sketch) return;
  // A point sketch has no direction to reverse, so for points the same button adds points along a
  // line instead.
  if (sketch->ShapeType() == TGIS_ShapeType::Point || sketch->ShapeType() == TGIS_ShapeType::MultiPoint)
    return FzkMOF->Digit()->AddPointAlongLine();
  sketch->SketchSwap();
  sketch->SketchDraw();
}

void TfrmMOF::panDigitClick() {
  TzkEditSketch *sketch = FzkMOF->Digit()->Sketch();
  // An arrowhead is offered for line sketches only; for other types, or with no sketch, the click
  // does nothing.
  if (!sketch || sketch->ShapeType() != TGIS_ShapeType::Arc) return;
  if (Questions().MessageBox({mtConfirmation, QString(), QStringLiteral("Skapa pilspets?"), {mbYes, mbNo}, {}, {}}) == mrYes)
    sketch->SketchAddArrowHead();
}

void TfrmMOF::btnPasteClick() {
  TzkEditSketch *sketch = FzkMOF->Digit()->Sketch();
  TzkEditLayer *cur = FzkMOF->EditLayers()->LayCurrent();
  // The clipboard's shape goes into the running sketch, so both a sketch and a current layer are
  // required. AssignFromClipboard returns the text to show.
  if (sketch && cur) ShowMsg(sketch->AssignFromClipboard(cur->Shape(), QStringLiteral("ID")));
}
