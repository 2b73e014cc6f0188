/*
 * Lets the user measure a line drawn on the map and save it as points, a line or an area. Showing
 * the window starts a measurement: a line layer goes into the viewer, and a polygon that stays out
 * of it serves only for the area figure. Map events go to the digitiser, which fills a sketch;
 * after a mouse or key release the four figures are read back from that sketch. The save menu is
 * enabled from the text of those figures. Hiding the window or destroying it tears the measurement
 * down, so the shape pointers are valid only in between.
 */
#include "editing/widgets/FMeasure.h"

#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "core/zkException.h"
#include "core/zkHooks.h"
#include "core/zkMessages.h"
#include "core/widgets/zkShapeForm.h"
#include "core/widgets/zkStatusBar.h"
#include "editing/widgets/zkDigit.h"
#include "editing/widgets/zkEditLayers.h"
#include "editing/widgets/zkEditSketch.h"
#include "editing/zkFormatFloat.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/WindowPlace.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {

const QString kMeasureKeySuffix = QStringLiteral("\\Forms\\Measure");
// Group node that receives saved measurements; it is found again by this text, so a changed text
// starts a new group.
const QString kMeasurementsNode = QStringLiteral("Mina mätningar");
// Stands for "no figure" in the status bar. ShowData writes it and popSavePopup searches for it,
// so both must use the same constant.
const QString kNoValue = QStringLiteral("***");
// Gives each window its own layer name, because the measuring line is looked up and deleted in the
// viewer by name.
int g_iMeasureCounter = 0;

// Replaces everything in dst with the parts of src, point by point and in the same order. The
// target may be of another shape type, which is how the measured line becomes the polygon whose
// area is shown. No closing point is added.
void copyParts(const TGIS_Shape &src, TGIS_Shape &dst) {
  dst.Reset();
  for (int p = 0; p < src.GetNumParts(); ++p) {
    dst.AddPart();
    for (int i = 0; i < src.GetPartSize(p); ++i) dst.AddPoint(src.GetPoint(p, i));
  }
}

} // namespace

// Builds the widgets, then reads the folder last used for saving. No measuring layer is made here;
// that waits for showEvent, since the viewer is assigned after construction.
TfrmMeasure::TfrmMeasure(QWidget *Owner) : QWidget(Owner, KeptAboveOwner) {
  setObjectName(QStringLiteral("frmMeasure"));
  setWindowTitle(QStringLiteral("Mät avstånd och areal"));

  btnClose = new QPushButton(QStringLiteral("Stäng"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setToolTip(QStringLiteral("Stänger mätningsformuläret"));
  btnReSet = new QPushButton(QStringLiteral("Nollställ"), this);
  btnReSet->setObjectName(QStringLiteral("btnReSet"));
  btnReSet->setToolTip(QStringLiteral("Nollställer beräkningarna"));
  btnSave = new QPushButton(QStringLiteral("Spara"), this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  popSave = new QMenu(this);
  popSave->setObjectName(QStringLiteral("popSave"));
  miSaveAsPoints = popSave->addAction(QStringLiteral("Shapefil med punkter"));
  miSaveAsPoints->setObjectName(QStringLiteral("miSaveAsPoints"));
  miSaveAsArc = popSave->addAction(QStringLiteral("Shapefil med linje"));
  miSaveAsArc->setObjectName(QStringLiteral("miSaveAsArc"));
  miSaveAsPoly = popSave->addAction(QStringLiteral("Shapefil med yta"));
  miSaveAsPoly->setObjectName(QStringLiteral("miSaveAsPoly"));

  barStat = new TStatusBar(this);
  barStat->setObjectName(QStringLiteral("barStat"));
  barStat->setSizeGripEnabled(false);
  // The panels are addressed by index later: 0 is the point count, 1 the last segment, 2 the total
  // length and 3 the area. A changed order must be followed in ShowData and popSavePopup.
  for (int width : {90, 130, 150, 150}) {
    QLabel *panel = barStat->AddPanel(width);
    // Centred, and moved down by 2 pixels, on the window's colour.
    panel->setAlignment(Qt::AlignCenter);
    // A top margin of 4 moves the centre of the remaining space, and with it the text, down by 4 /
    // 2 = 2 pixels.
    panel->setContentsMargins(0, 4, 0, 0);
    panel->setBackgroundRole(QPalette::Window);
    panel->setAutoFillBackground(true);
  }

  // Never shown: its labels only hold the captions and number formats from which ShowData,
  // lengthText and areaText build the panel texts.
  panMsg = new QWidget(this);
  panMsg->setObjectName(QStringLiteral("panMsg"));
  panMsg->hide();
  lblCountPnt = HiddenText(panMsg, "lblCountPnt", QStringLiteral("Antal pkt: "));
  lblPartLength = HiddenText(panMsg, "lblPartLength", QStringLiteral("Dellängd: "));
  lblTotLength = HiddenText(panMsg, "lblTotLength", QStringLiteral("Totallängd: "));
  lblArea = HiddenText(panMsg, "lblArea", QStringLiteral("Areal: "));
  lblLengthM = HiddenText(panMsg, "lblLengthM", QStringLiteral("%.0f m"));
  lblLengthKM = HiddenText(panMsg, "lblLengthKM", QStringLiteral("%.2f km"));
  lblAreaM2 = HiddenText(panMsg, "lblAreaM2", QStringLiteral("%.0f m²"));
  lblAreaHa = HiddenText(panMsg, "lblAreaHa", QStringLiteral("%.0f ha"));
  lblAreaKM2 = HiddenText(panMsg, "lblAreaKM2", QStringLiteral("%.2f km²"));

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnSave);
  buttons->addWidget(btnReSet);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  auto *column = new QVBoxLayout(this);
  column->addLayout(buttons);
  column->addWidget(panMsg);
  column->addWidget(barStat);

  // Closing only hides the window; hideEvent then ends the measurement and hands the map back.
  connect(btnClose, &QPushButton::clicked, this, &QWidget::hide);
  // ReSet clears the shapes but leaves the panels as they were, so ShowData must follow.
  connect(btnReSet, &QPushButton::clicked, this, [this] {
    ReSet();
    ShowData();
  });
  connect(btnSave, &QPushButton::clicked, this,
          [this] { popSave->popup(btnSave->mapToGlobal(btnSave->rect().bottomLeft())); });
  connect(popSave, &QMenu::aboutToShow, this, &TfrmMeasure::popSavePopup);
  connect(popSave, &QMenu::triggered, this, &TfrmMeasure::miSaveClick);
  btnSave->setEnabled(false);

  if (!zkDefs) throw Exception(QStringLiteral("Internt fel: mätningen behöver programmets definitioner."));
  FFormShape = new TzkShapeForm(this);
  FsSaveDir = zkDefs->ExportDir();
  // The export folder set just before stays in force when the settings cannot be opened, and is
  // the default when no folder has been stored.
  if (FFormShape->Open(zkDefs->KeyApp() + kMeasureKeySuffix)) FsSaveDir = FFormShape->ValueGet(QStringLiteral("SaveDir"), FsSaveDir);
  FFormShape->Close();
  PlaceWhenFirstShown(this);
  FsArcName = QStringLiteral("$Measure%1").arg(g_iMeasureCounter++);
}

// Ends a running measurement first, while the viewer handle and the digitiser still exist, and
// then stores the save folder.
TfrmMeasure::~TfrmMeasure() {
  measureEnd();
  try {
    if (FFormShape->Save(zkDefs->KeyApp() + kMeasureKeySuffix)) FFormShape->ValueSet(QStringLiteral("SaveDir"), FsSaveDir);
    FFormShape->Close();
  } catch (const std::exception &) {
    // Settings that cannot be written are not worth stopping the close for.
  }
}

// ---- map events

void TfrmMeasure::MapMouseDown(const TzkMapMouse &M) {
  // A press on the map while the window is hidden starts a measurement: show() runs showEvent and
  // so measureStart, which makes the digitiser that receives this same press.
  if (isHidden()) show();
  if (FDigitObject) FDigitObject->MapMouseDown(M);
}

void TfrmMeasure::MapMouseMove(const TzkMapMouse &M) {
  if (FDigitObject) FDigitObject->MapMouseMove(M);
}

void TfrmMeasure::MapMouseUp(const TzkMapMouse &M) {
  // The figures are read after the digitiser has handled the release, so that they include a point
  // it has just added.
  if (FDigitObject) FDigitObject->MapMouseUp(M);
  ShowData();
}

void TfrmMeasure::MapKeyUp(int &Key, Qt::KeyboardModifiers Shift) {
  if (FDigitObject) FDigitObject->MapKeyUp(Key, Shift);
  ShowData();
}

// ---- show and hide

void TfrmMeasure::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, for example when a minimised window is
  // restored; the measurement is then still running and must not be started again.
  if (!event->spontaneous()) measureStart();
}

void TfrmMeasure::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  // Minimising keeps the measurement. The second test lets a repeated hide pass without pressing
  // the restore button again.
  if (event->spontaneous() || !FbMeasuring) return;
  measureEnd();
  // Pressed after measureEnd, so the next tool takes over a map without the measuring layer.
  if (FViewer && FbtnButton2Restore) FbtnButton2Restore->click();
}

// Sets up the line layer, the area polygon and the digitiser, in that order, since the sketch is
// made on the line layer. Does nothing if a measurement is running, and throws if no viewer has
// been assigned.
void TfrmMeasure::measureStart() {
  if (FbMeasuring) return;
  if (!FViewer) throw Exception(QStringLiteral("Internt fel: mätningen har inget kartfönster."));
  auto arc = std::make_unique<TGIS_LayerVector>();
  arc->SetName(FsArcName);
  arc->Build({}, GisNoWorld(), TGIS_ShapeType::Arc);
  // The layer owns the shape. FshpArc is a plain pointer into it, which is why arcAlive is asked
  // before it is used.
  FshpArc = arc->CreateShape(TGIS_ShapeType::Arc);
  arc->SetCS(FViewer->CS());
  arc->SetHideFromLegend(true);
  arc->Params()->Line.Color = TGIS_Color(0xFFFF0000u);
  arc->SetCachedPaint(false);
  // The viewer takes over the layer here; from now on it is held through the handle and looked up
  // by name.
  TGIS_LayerVector *lay = FViewer->Add(std::move(arc));
  FlayArc = TGIS_LayerHandle(lay);
  FViewer->MoveToTop(lay);

  // Never added to the viewer. It gets the viewer's coordinate system because the area is computed
  // in the layer's system.
  FlayPoly = std::make_unique<TGIS_LayerVector>();
  FlayPoly->Build({}, GisNoWorld(), TGIS_ShapeType::Polygon);
  FshpPoly = FlayPoly->CreateShape(TGIS_ShapeType::Polygon);
  FlayPoly->SetCS(FViewer->CS());

  FDigitObject = std::make_unique<TzkDigit>();
  FEditLayers = std::make_unique<TzkEditLayers>();
  // The digitiser gets a plain pointer; FEditLayers keeps the ownership and has to outlive it.
  FDigitObject->SetEditLayers(FEditLayers.get());
  TzkEditSketch *sketch = FEditLayers->Add(lay)->Sketch();
  FDigitObject->SetSketch(sketch);
  // The sketch needs a part before points can go into it; ReSet opens a new one in the same way
  // after clearing.
  sketch->PartAdd();
  sketch->SetShapeType(TGIS_ShapeType::Arc);
  sketch->SetCheckCrossingAlways(false);
  FDigitObject->SetDigitMode(dmNewArc);
  FDigitObject->Prepare();
  FbMeasuring = true;
  // Goes through the same path as the reset button, so a new measurement starts with no points, a
  // previous length of 0 and saving disabled.
  ReSet();
  ShowData();
}

// Undoes measureStart in reverse. The digitiser goes before the edit layers it points to, and
// these go before the map layer they were made on. Safe to call repeatedly, as the destructor may
// do after a hide.
void TfrmMeasure::measureEnd() {
  if (!FbMeasuring) return;
  ReSet();
  FbMeasuring = false;
  FDigitObject.reset();
  FEditLayers.reset();
  if (arcAlive()) FViewer->Delete(FsArcName);
  FlayArc = {};
  FshpArc = nullptr;
  // With FshpPoly null ShowData returns at once, so late map events leave the panels alone.
  FshpPoly = nullptr;
  FlayPoly.reset();
}

// ---- figures

// Whether the measuring line is still in the viewer (emptying the map takes it along).
bool TfrmMeasure::arcAlive() const {
  // Both tests are needed: the handle must still lead to a layer, and the viewer must still list
  // that same layer under the name.
  const TGIS_Layer *lay = FlayArc.Layer();
  return FViewer && lay && FViewer->Get(FsArcName) == lay;
}

// Empties the line, the polygon and the sketch but keeps the layers and the digitiser, so
// measuring can go on at once.
void TfrmMeasure::ReSet() {
  if (arcAlive()) {
    // Comes before the shape is emptied, while it still has the points that tell which part of the
    // map to repaint.
    FViewer->InvalidateShape(*FshpArc);
    FshpArc->Reset();
    FshpArc->AddPart();
  }
  if (FshpPoly) FshpPoly->Reset();
  // The sketch lies on a layer of the map; with the map gone (the program closing) it went too.
  if (TzkEditSketch *sketch = FDigitObject && FViewer ? FDigitObject->Sketch() : nullptr) {
    sketch->SketchReset();
    sketch->PartAdd();
  }
  btnSave->setEnabled(false);
  FdLenPrev = 0;
}

// Takes metres and changes unit at 10 km: 9500 uses the metre format, while 12500 is passed to the
// kilometre format as 12.5.
QString TfrmMeasure::lengthText(double d) const {
  if (d < 10000) return zkFormatFloatShown(lblLengthM->text(), d);
  return zkFormatFloatShown(lblLengthKM->text(), d / 1000);
}

// Takes square metres. Below 10000 they are shown as they are, below 10000000 as hectares and
// above that as square kilometres: 250000 gives 25 ha, and 12500000 is passed on as 12.5 km².
QString TfrmMeasure::areaText(double a) const {
  if (a < 10000) return zkFormatFloatShown(lblAreaM2->text(), a);
  if (a < 10000000) return zkFormatFloatShown(lblAreaHa->text(), a / 10000);
  return zkFormatFloatShown(lblAreaKM2->text(), a / 1000000);
}

// Reads the sketch and rewrites all four panels. It also moves the base for the last segment, so
// it changes state and is not a mere repaint.
void TfrmMeasure::ShowData() {
  if (!FshpPoly) return;
  TzkEditSketch *sketch = FDigitObject ? FDigitObject->Sketch() : nullptr;
  const double L = sketch ? sketch->SketchLengthCS() : 0;
  // The index counts from 0, so index 3 gives 4 points; a count of 0 is shown as the no-value mark
  // and leaves the save button as it is.
  QString n = QString::number(sketch ? sketch->PointIndex() + 1 : 0);
  if (n != QLatin1String("0"))
    btnSave->setEnabled(true);
  else
    n = kNoValue;
  barStat->SetPanelText(0, lblCountPnt->text() + n);
  // The last segment is what the length has grown by since the previous call: a total going from
  // 120 to 200 shows 80.
  const double d = L - FdLenPrev;
  barStat->SetPanelText(1, lblPartLength->text() + (L <= 0 ? kNoValue : lengthText(d)));
  barStat->SetPanelText(2, lblTotLength->text() + (L <= 0 ? kNoValue : lengthText(L)));
  // The polygon is rebuilt from the line's points on each call, so the area follows the sketch.
  if (sketch) copyParts(*sketch->AsArc(), *FshpPoly);
  const double A = FshpPoly->AreaCS();
  barStat->SetPanelText(3, lblArea->text() + (A <= 0 ? kNoValue : areaText(A)));
  FdLenPrev = L;
}

// ---- saving

void TfrmMeasure::popSavePopup() {
  // With one point placed the count is 1 but the length is 0, so only the points item is enabled.
  // The line needs a positive length and the area a positive area.
  miSaveAsPoints->setEnabled(!barStat->PanelText(0).contains(kNoValue));
  miSaveAsArc->setEnabled(!barStat->PanelText(2).contains(kNoValue));
  miSaveAsPoly->setEnabled(!barStat->PanelText(3).contains(kNoValue));
}

void TfrmMeasure::miSaveClick(QAction *Sender) {
  TGIS_ShapeType type = TGIS_ShapeType::Unknown;
  if (Sender == miSaveAsPoints) type = TGIS_ShapeType::Point;
  if (Sender == miSaveAsArc) type = TGIS_ShapeType::Arc;
  if (Sender == miSaveAsPoly) type = TGIS_ShapeType::Polygon;
  // An unknown menu item leaves the type at Unknown, and without a sketch there is nothing to
  // save.
  if (type == TGIS_ShapeType::Unknown || !FDigitObject || !FDigitObject->Sketch()) return;
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange filnamn för shapefil");
  q.Folder = FsSaveDir;
  q.Filter = QStringLiteral("Shapefiler (*.shp)|*.shp|Alla filer (*.*)|*.*");
  q.DefaultExt = QStringLiteral("shp");
  // The file set of the chosen name is deleted before the save: a plan layer chosen by mistake
  // must not go without a question.
  q.OverwritePrompt = true;
  const TFileAnswer a = Questions().SaveFile(q);
  if (!a.Accepted || a.Files.isEmpty() || a.Files.front().isEmpty()) return;
  const QFileInfo chosen(a.Files.front());
  // Forces the extension: "lake.dbf" becomes "lake.shp", and "lake.v2.shp" keeps its name because
  // only the last suffix is replaced.
  const QString sPath = QDir(chosen.path()).filePath(chosen.completeBaseName() + QStringLiteral(".shp"));
  FsSaveDir = QDir::toNativeSeparators(chosen.path());
  // The dialog asked only for the name as chosen, not for the shapefile it becomes.
  if (QFileInfo(sPath) != chosen && QFileInfo::exists(sPath) &&
      MessageDlgLocalized(QFileInfo(sPath).fileName() + QStringLiteral(" finns redan. Skriv över?"), mtConfirmation,
                          {mbYes, mbNo}) != mrYes)
    return;
  // Failures in save reach the user as a message, and the measurement stays on the map for another
  // try.
  try {
    save(sPath, type);
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
  }
}

// Finds the group node anywhere in the tree, ignoring case, or creates it. A new node goes under
// the first top-level node, unless that one holds a layer or the tree is empty.
QTreeWidgetItem *TfrmMeasure::measurementsNode() {
  QTreeWidget *tree = zkDefsWindows(zkDefs).Tree();
  if (!tree) throw Exception(QStringLiteral("Internt fel: innehållsförteckningen saknas."));
  for (QTreeWidgetItemIterator it(tree); *it; ++it)
    if ((*it)->text(0).compare(kMeasurementsNode, Qt::CaseInsensitive) == 0) return *it;
  auto *node = new QTreeWidgetItem(QStringList{kMeasurementsNode});
  QTreeWidgetItem *first = tree->topLevelItem(0);
  if (!first) {
    tree->addTopLevelItem(node);
  } else if (first->data(0, Qt::UserRole).isValid()) {
    // After a first node that holds a layer, as its next sibling.
    tree->insertTopLevelItem(1, node);
  } else {
    first->addChild(node);
  }
  return node;
}

// Writes the sketch to a new shapefile, hands the layer to the table of contents and then styles
// it. The old files are gone before the new layer is built, so a later failure does not bring them
// back.
void TfrmMeasure::save(const QString &sPath, TGIS_ShapeType Type) {
  const auto &addLayer = zkHook(OnAddLayer2Legend, "OnAddLayer2Legend");
  const auto &refresh = zkHook(zkDefs->OnLegendRefresh, "OnLegendRefresh");
  TzkEditSketch *sketch = FDigitObject->Sketch();
  const TGIS_Shape &src = *sketch->AsArc();

  // An earlier measurement in the same file goes, with its node.
  zkDefs->DeleteFromLegend(sPath);
  TzkDefs::LayerDeleteFiles(sPath);

  auto lay = std::make_unique<TGIS_LayerSHP>();
  lay->Build(sPath, GisNoWorld(), Type, TGIS_DimensionType::XY);
  lay->SetCSByEPSG(zkDefs->RefSysEPSG());
  lay->AddField(QStringLiteral("Id"), TGIS_FieldType::String, 16);
  const auto csSrc = sketch->LayerArc()->CS();
  const auto csDst = lay->CS();
  // Points go from the sketch's coordinate system to the program's reference system; if either is
  // missing they are written unchanged.
  const auto convert = [&](const TGIS_Point &p) { return csSrc && csDst ? csSrc->ToCS(*csDst, p) : p; };
  if (Type == TGIS_ShapeType::Point) {
    for (int p = 0; p < src.GetNumParts(); ++p)
      for (int i = 0; i < src.GetPartSize(p); ++i) {
        // One shape for each point, with Ids counted from 1 within the part: Mirvalo1, Mirvalo2
        // and so on.
        TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Point);
        shp->AddPoint(convert(src.GetPoint(p, i)));
        shp->SetField(QStringLiteral("Id"), QStringLiteral("Mirvalo%1").arg(i + 1));
      }
  } else {
    // Line and area are one shape that keeps the parts of the sketch.
    TGIS_Shape *shp = lay->CreateShape(Type);
    for (int p = 0; p < src.GetNumParts(); ++p) {
      shp->AddPart();
      for (int i = 0; i < src.GetPartSize(p); ++i) shp->AddPoint(convert(src.GetPoint(p, i)));
    }
    shp->SetField(QStringLiteral("Id"), QStringLiteral("Mirvalo"));
  }
  lay->RecalcExtent();
  lay->SaveAll();
  lay->SetCaption(QFileInfo(sPath).completeBaseName());

  QTreeWidgetItem *group = measurementsNode();
  // Plain pointer for the work after the handover, when lay no longer owns the layer.
  TGIS_LayerSHP *saved = lay.get();
  // On a null node the exception leaves lay as owner, which frees the layer; only after success is
  // it released, so it is never owned twice.
  if (!addLayer(saved, group)) throw Exception(QStringLiteral("Internt fel: mätningen kom inte in i innehållsförteckningen."));
  (void)lay.release();  // the table of contents has it now
  saved->SetActive(true);
  group->setExpanded(true);
  refresh();

  TGIS_ParamsSectionVector *params = saved->Params();
  const TGIS_Color pink(0x9DFF558Du);
  switch (Type) {
  case TGIS_ShapeType::Point:
    params->Marker.Color = pink;
    params->Marker.OutlineWidth = 40;
    params->Marker.Size = 200;
    params->Marker.Style = TGIS_MarkerStyle::Circle;
    break;
  case TGIS_ShapeType::Arc:
    params->Line.Color = pink;
    params->Line.Width = 40;
    break;
  default:
    params->Area.Color = pink;
    params->Area.OutlineWidth = 40;
    break;
  }
  if (FViewer) FViewer->InvalidateWholeMap();
  TzkDefs::LayerDeleteTempFiles(sPath);
}
