// The main window's map interaction: the tool buttons and where the map's events go, the
// right-button pan, the status text, the wheel, copying the map or the legend, dropped files and
// the 3D view.
#include "mainwindow/FVelmora.h"

#include "collars/widgets/FGPSCollarLayers.h"
#include "consultation/widgets/FBetMarHist.h"
#include "consultation/widgets/FSamrad.h"
#include "consultation/widgets/zkConsultationWidgets.h"
#include "core/zkCoordinateSystem.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "core/widgets/zkMirvaloForms.h"
#include "modules/tkp_rbpis/widgets/FPlanModule.h"
#include "modules/tkp_rbpis/widgets/FTKP.h"
#include "modules/tkp_rbpis/widgets/zkTKPRBPISWidgets.h"
#include "modules/mof/widgets/FMOF.h"
#include "core/widgets/zkStatusBar.h"
#include "editing/widgets/FFeatureSelection.h"
#include "editing/widgets/FImgGeoRef.h"
#include "editing/widgets/FMeasure.h"
#include "editing/widgets/FPreviewSettings.h"
#include "editing/widgets/zkGISCursor.h"
#include "kit/GisCS.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisControl3D.h"
#include "kit/widgets/GisControlLegend.h"
#include "mainwindow/FSettings.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/formats/GisLayerWMS.h"
#include "map/widgets/rbpLegend.h"
#include "map/zkDTM.h"
#include "map/widgets/zkWMSFeatureInfo.h"
#include "plan/widgets/FBetesland.h"
#include "plan/widgets/FInvPkt.h"
#include "plan/widgets/zkPlanWidgetsHooks.h"
#include "plan/zkArstider.h"
#include "plan/zkSameByar.h"
#include "platform/Exception.h"
#include "platform/Questions.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <utility>

namespace {

// Whether the pointer is over w itself: a window lying over w (a tool window with a text the user
// copies) keeps its own Ctrl+C.
bool contains(const QWidget *w, const QPoint &globalPos) {
  // A null, hidden or non-containing widget fails here, so the hit test below deals with just the
  // widgets that do span the point.
  if (!w || !w->isVisible() || !w->rect().contains(w->mapFromGlobal(globalPos))) return false;
  const QWidget *hit = QApplication::widgetAt(globalPos);
  // No hit means that none of the application's widgets lies at the point, and then the rectangle
  // alone decides. A child of w counts as w, since widgetAt returns the innermost widget.
  return !hit || hit == w || w->isAncestorOf(hit);
}

}  // namespace

// The application's key events go to the window through this filter, apart from the window's
// own filter of its controls' events.
class TzkApplicationKeys : public QObject {
public:
  // The window is also the parent, so a filter still installed when the window goes is deleted
  // with it, and FForm does not outlive its target.
  explicit TzkApplicationKeys(TfrmVelmora *frm) : QObject(frm), FForm(frm) {}
  bool eventFilter(QObject *watched, QEvent *event) override { return FForm->applicationKeyEvent(watched, event); }

private:
  TfrmVelmora *FForm;
};

// Repeating the same value changes nothing: FApplicationKeys doubles as the installed flag. A
// second filter would run each shortcut twice.
void TfrmVelmora::applicationKeysInstall(bool On) {
  if (On && !FApplicationKeys) {
    FApplicationKeys = new TzkApplicationKeys(this);
    qApp->installEventFilter(FApplicationKeys);
  } else if (!On && FApplicationKeys) {
    qApp->removeEventFilter(FApplicationKeys);
    delete FApplicationKeys;
    FApplicationKeys = nullptr;
  }
}

// Returning true swallows the event before the control sees it; false lets it travel on. Presses
// serve Escape and the shortcuts, releases serve the map grid and the current map tool.
bool TfrmVelmora::applicationKeyEvent(QObject *watched, QEvent *event) {
  const auto type = event->type();
  // A filter on the application sees the events of plain objects too, so the widget test must come
  // before the cast to QWidget.
  if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWidgetType()) return false;
  // Keys of any control, once each: at the widget that receives them first.
  auto *w = static_cast<QWidget *>(watched);
  auto *ke = static_cast<QKeyEvent *>(event);
  // Qt offers an unaccepted key to one parent after another, and each offer passes this filter.
  // Taking just the focus widget, or the window when nothing has the focus, keeps one key press
  // from running a shortcut several times.
  const bool first = w == QApplication::focusWidget() || (!QApplication::focusWidget() && w->isWindow());
  if (!first || ke->isAutoRepeat()) return false;
  if (type == QEvent::KeyPress) {
    // Escape counts just when typed in the main window itself, so another window keeps its own
    // Escape even while the slide-in is open.
    if (ke->key() == Qt::Key_Escape && w->window() == this && SlideInOpen()) {
      SlideInClose();
      return true;
    }
    // The application's shortcuts, whichever window has the keyboard.
    return MyEventsShortCut(ke->key(), ke->modifiers());
  }
  if (w->window() == this) {
    // The handlers get a local copy, because gisMapKeyUp takes the key by reference and a tool may
    // change it. The Qt event stays as it was, and the release is passed on in any case.
    int key = ke->key();
    if (w == static_cast<QWidget *>(grdMap)) grdMapKeyUp(key, ke->modifiers());
    gisMapKeyUp(key, ke->modifiers());
  }
  return false;
}

// ---- tools

void TfrmVelmora::buildMapTools() {
  actFeatureSelectSelected = command("actFeatureSelectSelected", "Markera objekt", TzkCommand::None,
                                     "Markerar objekt i kartfönstret");
  actPreviewSettingsSelected = command("actPreviewSettingsSelected", "Förhandsgranska", TzkCommand::None,
                                       "Väljer område att förhandsgranska");
  connect(actFeatureSelectSelected, &QAction::triggered, this, [this] { actFeatureSelectSelectedExecute(); });
  connect(actPreviewSettingsSelected, &QAction::triggered, this, [this] { actPreviewSettingsSelectedExecute(); });
  tbFeatureSelectSelected->setText(actFeatureSelectSelected->text());
  tbFeatureSelectSelected->setToolTip(actFeatureSelectSelected->toolTip());
  tbPreviewSettingsSelected->setText(actPreviewSettingsSelected->text());
  tbPreviewSettingsSelected->setToolTip(actPreviewSettingsSelected->toolTip());
  tbDigit->setToolTip(QStringLiteral("Digitalisering av skisspunkt"));

  // The exclusive group unchecks the other tool buttons when one is checked, so toolDown can read
  // the active tool from the button itself.
  grpMapTools = new QButtonGroup(this);
  grpMapTools->setObjectName(QStringLiteral("grpMapTools"));
  grpMapTools->setExclusive(true);
  // Two of the handlers also serve the actions connected above. The handlers check their own
  // button, so the group is right whichever way they are reached; setChecked does not emit
  // clicked, so this does not loop.
  const std::pair<QToolButton *, void (TfrmVelmora::*)()> tools[] = {
      {tbMapZoom, &TfrmVelmora::tbMapZoomClick},
      {tbMapPan, &TfrmVelmora::tbMapPanClick},
      {tbShowInfo, &TfrmVelmora::tbShowInfoClick},
      {tbFeatureSelectSelected, &TfrmVelmora::actFeatureSelectSelectedExecute},
      {tbPreviewSettingsSelected, &TfrmVelmora::actPreviewSettingsSelectedExecute},
      {tbMeasure, &TfrmVelmora::tbMeasureClick},
      {tbDigit, &TfrmVelmora::tbDigitClick},
      {tbImgGeoRef, &TfrmVelmora::tbImgGeoRefClick},
  };
  for (const auto &[btn, handler] : tools) {
    btn->setCheckable(true);
    grpMapTools->addButton(btn);
    // The handler pointer is copied into the lambda, since the table is local and is gone when
    // this method returns.
    connect(btn, &QToolButton::clicked, this, [this, h = handler] { (this->*h)(); });
  }

  // The viewer's events.
  gisMap->OnMouseDown = [this](TGIS_ViewerWnd &, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    // Just the left and right buttons set the flag, while the release of any button clears it.
    if (button == Qt::LeftButton || button == Qt::RightButton) FbMapMouseDown = true;
    gisMapMouseDown(button, shift, x, y);
  };
  gisMap->OnMouseMove = [this](TGIS_ViewerWnd &, Qt::MouseButton, Qt::KeyboardModifiers shift, int x, int y) {
    gisMouseMove(shift, x, y);
  };
  // The map acts on a release before this handler; the extent it ends at is recorded here and,
  // for a change the viewer makes later, once more when the events are through.
  gisMap->OnMouseUp = [this](TGIS_ViewerWnd &, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    FbMapMouseDown = false;
    gisMapMouseUp(button, shift, x, y);
    // With this as context the delayed call is dropped if the window is destroyed before the event
    // loop gets to it.
    QTimer::singleShot(0, this, [this] { gisMapVisibleExtentChange(); });
  };
  gisMap->OnMouseWheel = [this](TGIS_ViewerWnd &, int delta, const QPoint &pos, bool &handled) {
    gisMapMouseWheel(delta, pos, handled);
  };
  gisMap->OnMouseEnter = [this](TGIS_ViewerWnd &) { gisMapMouseEnter(); };
  // Drawing errors of single layers are neither shown nor logged: the rest of the map draws.
  gisMap->OnPaintException = [](TGIS_Layer &, const QString &) {};
  // The position is turned into screen coordinates because WMDropFiles compares it with several
  // widgets, not with the map alone.
  gisMap->OnDropFiles = [this](TGIS_ViewerWnd &v, const QStringList &files, const QPoint &pos) {
    WMDropFiles(files, v.mapToGlobal(pos));
  };
}

bool TfrmVelmora::toolDown(QAbstractButton *Button) const { return Button && Button->isChecked(); }

// A tool that is a window may have been destroyed, and then its tracked pointer is null and the
// result is no tool. A tool that is no QObject has a null FMapToolWindow from the start, so the
// flag is needed to tell the two apart.
TzkMapTool *TfrmVelmora::MapTool() const { return FbMapToolIsWindow && !FMapToolWindow ? nullptr : FMapTool; }

void TfrmVelmora::SetMapTool(TzkMapTool *Tool) {
  if (!Tool) {
    setMapToolFinder(nullptr);
    return;
  }
  // A window handed in may be freed while it is current; from then on it reads as no tool.
  if (QObject *window = dynamic_cast<QObject *>(Tool)) {
    setMapToolFinder([Tool, guard = QPointer<QObject>(window)]() -> TzkMapTool * { return guard ? Tool : nullptr; });
    return;
  }
  // A tool that is no QObject cannot be tracked and is held by bare address, so it must live as
  // long as it can be current, as the window's own FInfoTool and FDigitTool do.
  setMapToolFinder([Tool] { return Tool; });
}

// What is kept is a way to find the tool, not the tool, and it is asked again whenever an event is
// routed. Resolving it once here makes the old tool's Deactivate and the new one's Activate run at
// the click on the button instead of at the next map event.
void TfrmVelmora::setMapToolFinder(std::function<TzkMapTool *()> Find) {
  FMapToolFind = std::move(Find);
  (void)currentTool();
}

// Asks the finder and, if the answer differs from the recorded tool, performs the change. A
// previous window that has been destroyed reads as null through MapTool, so Deactivate is not
// called on it.
TzkMapTool *TfrmVelmora::currentTool() {
  TzkMapTool *tool = FMapToolFind ? FMapToolFind() : nullptr;
  TzkMapTool *old = MapTool();
  if (tool == old) return tool;
  // The new tool is recorded before the two calls below, so if either of them leads back here, the
  // tools compare equal and the change is not run a second time.
  FMapTool = tool;
  FMapToolWindow = dynamic_cast<QObject *>(tool);
  FbMapToolIsWindow = !FMapToolWindow.isNull();
  if (old) old->Deactivate();
  if (tool) tool->Activate();
  return tool;
}

// A tool gets events just in the modes UserDefined and Select. In the zoom and drag modes the
// viewer works the mouse itself, and since a right-button pan sets Drag, the tool hears nothing
// during the pan yet stays current.
TzkMapTool *TfrmVelmora::routedTool() {
  const TGIS_ViewerMode mode = gisMap->Mode();
  return mode == TGIS_ViewerMode::UserDefined || mode == TGIS_ViewerMode::Select ? currentTool() : nullptr;
}

void TfrmVelmora::tbMapZoomClick() {
  tbMapZoom->setChecked(true);
  SetMapTool(nullptr);
  // In 3D the mode goes to the 3D control, and the 2D map keeps its own mode and cursor.
  if (FbShow3D && FgisMap3D) {
    FgisMap3D->SetMode(TGIS_Viewer3DMode::Zoom);
    return;
  }
  gisMap->SetMode(TGIS_ViewerMode::ZoomEx);
  // Drops the edit cursor that measuring, digitising or georeferencing may have set.
  gisMap->unsetCursor();
}

void TfrmVelmora::tbMapPanClick() {
  tbMapPan->setChecked(true);
  SetMapTool(nullptr);
  if (FbShow3D && FgisMap3D) {
    FgisMap3D->SetMode(TGIS_Viewer3DMode::CameraXYZ);
    return;
  }
  gisMap->SetMode(TGIS_ViewerMode::Drag);
  gisMap->unsetCursor();
}

void TfrmVelmora::tbShowInfoClick() {
  tbShowInfo->setChecked(true);
  SetMapTool(&FInfoTool);
  // Select is one of the two modes routedTool lets through; without it the click would not reach
  // FInfoTool.
  gisMap->SetMode(TGIS_ViewerMode::Select);
  gisMap->unsetCursor();
}

void TfrmVelmora::actFeatureSelectSelectedExecute() {
  tbFeatureSelectSelected->setChecked(true);
  gisMap->SetMode(TGIS_ViewerMode::Select);
  gisMap->unsetCursor();
  TfrmFeatureSelection *frm = FLegend->FeatureSelectionForm();
  // The finder asks the legend for the form again instead of holding frm, so the tool is whichever
  // form the legend hands out when an event arrives.
  setMapToolFinder([this] { return FLegend->FeatureSelectionForm(); });
  frm->show();
  frm->LayersRefresh();
  frm->raise();
}

void TfrmVelmora::actPreviewSettingsSelectedExecute() {
  tbPreviewSettingsSelected->setChecked(true);
  gisMap->SetMode(TGIS_ViewerMode::Select);
  gisMap->unsetCursor();
  TfrmPreviewSettings *frm = PreviewSettings();
  setMapToolFinder([this] { return PreviewSettings(); });
  frm->show();
  frm->raise();
}

void TfrmVelmora::tbMeasureClick() {
  tbMeasure->setChecked(true);
  gisMap->SetMode(TGIS_ViewerMode::UserDefined);
  gisMap->setCursor(TGIS_ViewerWnd::EditCursor());
  TfrmMeasure *frm = FLegend->Measure();
  setMapToolFinder([this] { return FLegend->Measure(); });
  frm->FbtnButton2Restore = tbMapZoom;
  frm->show();
}

void TfrmVelmora::tbDigitClick() {
  tbDigit->setChecked(true);
  gisMap->SetMode(TGIS_ViewerMode::UserDefined);
  // FDigitTool stays the current tool for as long as the button is down. It forwards to the
  // digitiser of the moment, so a change of editor needs no new click here.
  SetMapTool(&FDigitTool);
  gisMap->setCursor(TGIS_ViewerWnd::EditCursor());
}

void TfrmVelmora::tbImgGeoRefClick() {
  tbImgGeoRef->setChecked(true);
  gisMap->SetMode(TGIS_ViewerMode::UserDefined);
  gisMap->setCursor(TGIS_ViewerWnd::EditCursor());
  TfrmImgGeoRef *frm = FLegend->ImgGeoRef();
  setMapToolFinder([this] { return FLegend->ImgGeoRef(); });
  frm->show();
  frm->FbtnButton2Restore = tbMapZoom;
}

// Makes the window on first use. The header text is filled in just then, so what the user types
// later is not overwritten by further calls; without a definition object or a SameBy the header is
// left as created.
TfrmPreviewSettings *TfrmVelmora::PreviewSettings() {
  if (!FfrmPreviewSettings) {
    FfrmPreviewSettings = new TfrmPreviewSettings(this);
    if (TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr) FfrmPreviewSettings->edtHeaderCenter->setText(by->Namn());
    FfrmPreviewSettings->FbtnButton2Restore = tbMapZoom;
  }
  return FfrmPreviewSettings;
}

// Finds the open editor that takes digitised points. The order of the list is the priority: with
// mfEdit and mfSamradEdit both visible, the form of mfEdit is chosen. If the first visible form is
// not a map tool the result is null, and the later kinds are not tried.
TzkMapTool *TfrmVelmora::digitEditor() const {
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  if (!forms) return nullptr;
  for (const TzkMirvaloForm *kind : {&mfEdit, &mfBetMarHistEdit, &mfSamradEdit})
    if (forms->FormVisible(*kind)) return dynamic_cast<TzkMapTool *>(forms->Form(*kind));
  return nullptr;
}

// ---- the main window's own tools

void TfrmVelmora::InfoTool::MapMouseUp(const TzkMapMouse &M) {
  // The GPS import and export gets the click first; the object search runs just when it reports
  // that it did not use the point.
  if (!FOwner.FLegend->GPSImpExpSelectWP(M.Point)) FOwner.ShowObjectInfo(M.Point);
}

// Looked up anew for each event. A tool handed to zkDefs goes before the open editor, and with
// neither the callers drop the event.
TzkMapTool *TfrmVelmora::DigitTool::digitiser() const {
  if (TzkMapTool *handed = zkDefs->DigitTool()) return handed;
  return FOwner.digitEditor();
}

void TfrmVelmora::DigitTool::MapMouseDown(const TzkMapMouse &M) {
  if (TzkMapTool *t = digitiser()) t->MapMouseDown(M);
}

void TfrmVelmora::DigitTool::MapMouseMove(const TzkMapMouse &M) {
  // The map took the focus earlier in the same move, in gisMouseMove, and here it passes on to the
  // main window. Key releases are routed to the tool just when the focus is within this window, so
  // MapKeyUp depends on it.
  FOwner.setFocus();
  if (TzkMapTool *t = digitiser()) t->MapMouseMove(M);
}

void TfrmVelmora::DigitTool::MapMouseUp(const TzkMapMouse &M) {
  if (TzkMapTool *t = digitiser()) t->MapMouseUp(M);
}

void TfrmVelmora::DigitTool::MapKeyUp(int &Key, Qt::KeyboardModifiers Shift) {
  if (TzkMapTool *t = digitiser()) t->MapKeyUp(Key, Shift);
}

// ---- right-button pan

void TfrmVelmora::rightPanStart() {
  // The mode and cursor are saved before Drag or CameraXYZ is set; saved afterwards, they would
  // bring back the pan instead of the tool. The 2D and 3D views share FPrevCursor, which works
  // because one pan runs at a time.
  if (FbShow3D && FgisMap3D) {
    FgisMap3D->SetModeMouseButton(Qt::RightButton);
    FPrevMode3d = FgisMap3D->Mode();
    FPrevCursor = FgisMap3D->cursor();
    FgisMap3D->SetMode(TGIS_Viewer3DMode::CameraXYZ);
  } else {
    gisMap->SetModeMouseButton(Qt::RightButton);
    FPrevMode = gisMap->Mode();
    FPrevCursor = gisMap->cursor();
    gisMap->SetMode(TGIS_ViewerMode::Drag);
  }
  FbIsRightClickPan = true;
}

// Undoes rightPanStart in the view that is showing: the left button drives the mode again and the
// saved mode returns. The tool itself was not changed, so it receives events again without a new
// Activate.
void TfrmVelmora::rightPanEnd() {
  if (FbShow3D && FgisMap3D) {
    FgisMap3D->SetModeMouseButton(Qt::LeftButton);
    FgisMap3D->SetMode(FPrevMode3d);
    FgisMap3D->setCursor(FPrevCursor);
  } else {
    gisMap->SetModeMouseButton(Qt::LeftButton);
    // Setting the mode also drops the viewer's drag state.
    gisMap->SetMode(FPrevMode);
    // The cursor is restored separately because tools set it apart from the mode: digitising and
    // measuring both use UserDefined with the edit cursor.
    gisMap->setCursor(FPrevCursor);
  }
  FbIsRightClickPan = false;
  // The attribution is left out while the picture is dragged; it comes back now.
  gisMap->update();
}

// ---- viewer events

void TfrmVelmora::gisMapMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  // In 3D the map tools get no events; a right press starts the camera pan and other presses are
  // left to the control.
  if (FbShow3D && FgisMap3D) {
    if (!FbIsRightClickPan && Button == Qt::RightButton) rightPanStart();
    return;
  }
  // A further press during a pan ends the pan and is used up by that, so the tool does not take it
  // for a click.
  if (FbIsRightClickPan) {
    rightPanEnd();
    return;
  }
  if (Button == Qt::RightButton) {
    rightPanStart();
    return;
  }
  // Tools get the point both in pixels and in map coordinates, so they need not convert it
  // themselves.
  if (TzkMapTool *tool = routedTool())
    tool->MapMouseDown({QPoint(X, Y), gisMap->ScreenToMap(QPoint(X, Y)), Button, Shift});
}

// Status panel 0: the point in the user's reference system and the viewer's scale.
void TfrmVelmora::statusPointerShow(const TGIS_Point &Point) {
  // Starts as the map's own coordinates and is replaced just when the conversion succeeds, so a
  // missing system, a failed conversion or an exception still leaves something to show.
  TGIS_Point p = Point;
  if (TGIS_CSCoordinateSystemPtr from = gisMap->CS()) {
    try {
      if (TGIS_CSCoordinateSystemPtr to = TGIS_CSFactory::ByEPSG(zkDefs->RefSysEPSG()); to && to != from) {
        TGIS_Point out;
        if (from->TryToCS(*to, p, out)) p = out;
      }
    } catch (const Exception &) {
      // An unknown system shows the map's own coordinates.
    }
  }
  // Rounds to whole units: X 674032.4 and Y 6580821.7 read "Ö/V: 674032 N/S: 6580822", followed by
  // the scale. The scale goes through UTF-8 because asprintf reads %s that way.
  barStat->SetPanelText(0, QString::asprintf("Ö/V: %.0f N/S: %.0f %s", p.X, p.Y, gisMap->ScaleAsText().toUtf8().constData()));
}

void TfrmVelmora::gisMouseMove(Qt::KeyboardModifiers Shift, int X, int Y) {
  if (FbShow3D) return;
  // 1.
  gisMap->setFocus();
  // 2.
  const TGIS_Extent e = gisMap->Extent();
  // An extent whose minimum exceeds its maximum spans nothing, so there is no point to show; the
  // old coordinates are cleared, and neither the GIS cursor nor the tool is told of the move.
  if (gisMap->IsEmpty() || e.XMin > e.XMax || e.YMin > e.YMax) {
    barStat->SetPanelText(0, QString());
    return;
  }
  const TGIS_Point ptg = gisMap->ScreenToMap(QPoint(X, Y));
  // Stored before the GIS cursor and the tool are called, so code that reads PntLastMove from
  // there finds this move and not the previous one.
  zkDefs->PntLastMove = ptg;
  zkGISCursor(zkDefs)->Show(ptg);
  statusPointerShow(ptg);
  // 3.
  if (TzkMapTool *tool = routedTool()) tool->MapMouseMove({QPoint(X, Y), ptg, Qt::NoButton, Shift});
}

void TfrmVelmora::gisMapMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  if (FbShow3D && FgisMap3D) {
    if (FbIsRightClickPan && Button == Qt::RightButton) rightPanEnd();
    return;
  }
  // A pan ends with its button even over an empty map, so that the tool comes back.
  if (FbIsRightClickPan && Button == Qt::RightButton && (gisMap->IsEmpty() || gisMap->InPaint())) {
    rightPanEnd();
    return;
  }
  // A release during painting or over an empty map is dropped before PntLastUp changes, so that
  // point keeps its last usable value.
  if (gisMap->IsEmpty() || gisMap->InPaint()) return;
  const TGIS_Point ptg = gisMap->ScreenToMap(QPoint(X, Y));
  zkDefs->PntLastUp = ptg;
  gisMapVisibleExtentChange();
  // While a pan runs, the release of another button neither ends it nor reaches the tool. The
  // right release ends it and is not passed on either, so a pan does not finish as a click.
  if (FbIsRightClickPan) {
    if (Button == Qt::RightButton) rightPanEnd();
    return;
  }
  if (TzkMapTool *tool = routedTool()) tool->MapMouseUp({QPoint(X, Y), ptg, Button, Shift});
}

namespace {

// The information window, made on first use with the main window as owner.
TfrmWMSFeatureInfo *featureInfoWindow(QWidget *&frm, QWidget *Owner) {
  // The caller's pointer is taken by reference, so the new window is stored in the caller's field
  // and found again next time. The cast relies on that field holding no other class of window.
  if (!frm) frm = new TfrmWMSFeatureInfo(Owner);
  return static_cast<TfrmWMSFeatureInfo *>(frm);
}

void featureInfoShow(TfrmWMSFeatureInfo *frm) {
  frm->show();
  frm->raise();
}

// One message per layer that could not be searched; the click goes on with the next layer.
void infoError(const TGIS_Layer *lay, const QString &sMessage) {
  // Both texts go into one arg call, which fills the places in a single pass; a percent sign with
  // a digit in the path would otherwise be taken for a place to fill.
  MessageDlgLocalized(QString(QStringLiteral("Fel vid visa information för %1: %2")).arg(lay->Path(), sMessage), mtError, {mbOK});
}

// Whether a node, or one of its ancestors, is selected.
bool nodeOrAncestorSelected(const QTreeWidgetItem *node) {
  for (; node; node = node->parent())
    if (node->isSelected()) return true;
  return false;
}

// Whether the node is selected or holds the tree's selected node somewhere below it.
bool nodeOrDescendantSelected(const QTreeWidgetItem *node, const QTreeWidgetItem *current) {
  if (node->isSelected()) return true;
  // Starts at the parent of current, since the node's own selection was tested above. A null
  // current gives an empty walk and the answer false.
  for (const QTreeWidgetItem *n = current ? current->parent() : nullptr; n; n = n->parent())
    if (n == node) return true;
  return false;
}

// The consultation area, read-only, in the program's one consultation window.
void samradShow(TGIS_Shape *shp) {
  // A missing form collection, a missing form and a form of another class all end as a null frm
  // and share the one message.
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  auto *frm = forms ? qobject_cast<TfrmSamrad *>(forms->Form(mfSamrad)) : nullptr;
  if (!frm) {
    MessageDlgLocalized(QStringLiteral("Fönstret för samrådsytor saknas"), mtError, {mbOK});
    return;
  }
  frm->SetShape(shp);
  frm->SetIsReadOnly(true);
  frm->show();
}

}  // namespace

// Searches the active layers at a clicked map point. Polygons containing the point are collected
// at once, while lines and points compete for a single nearest hit across the layers. Raster
// layers and map services answer directly in the information window. The first hit becomes the
// selected shape; the hits are then handed to the windows for their kinds of layer, and the
// terrain height is added last.
void TfrmVelmora::ShowObjectInfo(const TGIS_Point &Point) {
  // 1.
  labObjSelected->setText(QString());
  double dBest = 1.7e308;
  TGIS_Shape *shpBest = nullptr;
  // Hits are kept as layer and id, not as shape pointers, because the windows called further down
  // may change a layer; the shape is fetched again from the id after such calls.
  std::vector<std::pair<TGIS_LayerVector *, TGIS_Uid>> hits;
  const TGIS_CSCoordinateSystem *csMap = gisMap->CS().get();
  // The catch distance shrinks as the zoom grows: a zoom of 2 gives 10, a zoom of 0.1 gives 200. A
  // zoom of zero gives 0 instead of a division by zero.
  const double dPrec = gisMap->Zoom() > 0 ? 20.0 / gisMap->Zoom() : 0;
  const std::vector<QTreeWidgetItem *> nodes = FLegend->Nodes();
  const QTreeWidgetItem *current = FLegend->Tree()->currentItem();
  bool bAnswered = false;  // a raster or a map service answered in its own window

  // 2.
  const std::vector<TGIS_Layer *> layers = gisMap->Layers();
  for (TGIS_Layer *lay : layers) {
    if (!lay->Active()) continue;
    // These four kinds are searched whenever they are active. Other layers need their legend node,
    // or a group above it, to be selected.
    bool bSearch = TzkBetesLandsTyper::LayerIsBetesland(lay) || TzkDefs::LayerIsInvPunkt(lay) || LayerIsSamrad(lay) ||
                   LayerIsBetMarHist(lay);
    if (!bSearch) {
      for (const QTreeWidgetItem *node : nodes)
        if (TzkLegend::NodeLayer(node) == lay) {
          bSearch = nodeOrAncestorSelected(node);
          break;
        }
    }
    if (bSearch) {
      if (auto *lv = dynamic_cast<TGIS_LayerVector *>(lay)) {
        // 3.
        try {
          lv->DeselectAll();
          const TGIS_CSCoordinateSystem *csLay = lv->CS().get();
          // If either side has no coordinate system the two count as the same, and the point is
          // used unconverted.
          const bool bSame = !csMap || !csLay || GisIsSameCS(csMap, csLay);
          const TGIS_Point ptLay = bSame ? Point : csLay->FromCS(*csMap, Point);
          if (lv->SupportedShapes().Contains(TGIS_ShapeType::Polygon)) {
            // The box only narrows the candidates, with 50 map units to each side: a click at
            // 1000, 2000 looks through 950 to 1050 and 1950 to 2050. The distances below make the
            // choice.
            TGIS_Extent ext{Point.X - 50, Point.Y - 50, Point.X + 50, Point.Y + 50};
            if (!bSame) ext = csLay->ExtentFromCS(*csMap, ext);
            for (TGIS_Shape *shp : lv->Loop(ext)) {
              if (shp->IsHidden()) continue;
              if (shp->ShapeType() == TGIS_ShapeType::Polygon) {
                // Zero distance means that the point lies in the polygon. Overlapping polygons are
                // all kept, and they do not compete with the nearest line or point.
                if (shp->Distance(ptLay) <= 0) hits.emplace_back(lv, shp->Uid());
                continue;
              }
              const double d = shp->Distance(ptLay);
              // dBest carries over from layer to layer, so one shape wins in the whole map. On
              // equal distances the later one replaces the earlier.
              if (d <= dPrec && d <= dBest) {
                dBest = d;
                shpBest = shp;
              }
            }
          } else {
            double d = 0;
            if (TGIS_Shape *shp = lv->LocateEx(ptLay, dPrec, true, &d); shp && d <= dBest) {
              dBest = d;
              shpBest = shp;
            }
          }
        } catch (const Exception &e) {
          infoError(lay, e.Message());
        } catch (const std::exception &e) {
          infoError(lay, QString::fromUtf8(e.what()));
        }
      } else if (auto *pix = dynamic_cast<TGIS_LayerPixel *>(lay)) {
        // 4.
        TfrmWMSFeatureInfo *frm = featureInfoWindow(FfrmWMSFeatureInfo, this);
        frm->SetLayerCaption(lay->Caption());
        // The raster's answer is not added to the hits; bAnswered keeps the notice about an empty
        // spot from appearing beside it.
        frm->PixelInfoSet(pix, Point, csMap);
        featureInfoShow(frm);
        bAnswered = true;
      }
    } else if (auto *wms = dynamic_cast<TGIS_LayerWMS *>(lay)) {
      // 5. A sub-layer node of the service selected: the service's own answer at the point.
      for (const QTreeWidgetItem *node : nodes) {
        if (TzkLegend::NodeLayer(node) != lay || !nodeOrDescendantSelected(node, current)) continue;
        TfrmWMSFeatureInfo *frm = featureInfoWindow(FfrmWMSFeatureInfo, this);
        frm->SetLayerCaption(lay->Caption());
        try {
          frm->SetFeatureInfo(wms->GetFeatureInfo(Point, csMap));
        } catch (const Exception &e) {
          infoError(lay, e.Message());
        } catch (const std::exception &e) {
          infoError(lay, QString::fromUtf8(e.what()));
        }
        featureInfoShow(frm);
        // A failed request counts as answered too, since its error has already been shown.
        bAnswered = true;
      }
    }
  }

  // 6.
  if (shpBest) hits.emplace_back(shpBest->Layer(), shpBest->Uid());
  TGIS_Shape *shpFirst = hits.empty() ? nullptr : hits.front().first->GetShape(hits.front().second);
  SetShapeSelected(shpFirst);
  // A click that finds nothing says so, else an unticked plan looks like a dead tool; with the
  // object pane closed the status bar says it for a while.
  if (!shpFirst && !bAnswered) {
    labObjSelected->setText(QLatin1Char(' ') + TxtNoObjectHere());
    if (!panObjSelected->isVisibleTo(this)) barStat->showMessage(TxtNoObjectHere(), 5000);
  }

  // 7.
  if (shpFirst) {
    TGIS_Shape *shpBetesland = nullptr;
    TGIS_Shape *shpInvPkt = nullptr;
    TGIS_Shape *shpSamrad = nullptr;
    TGIS_Shape *shpBetMarHist = nullptr;
    for (const auto &[lay, uid] : hits) {
      TGIS_Shape *shp = lay->GetShape(uid);
      if (!shp) continue;
      // Of several overlapping areas the smallest is shown, so one of 3 inside one of 12 can be
      // reached by clicking in it.
      if (TzkBetesLandsTyper::LayerIsBetesland(lay) && (!shpBetesland || shp->Area() < shpBetesland->Area()))
        shpBetesland = shp;
      if (TzkDefs::LayerIsInvPunkt(lay)) shpInvPkt = shp;
      // Each hit is handed to its window in turn, so the last one of a kind stays shown.
      if (LayerIsSamrad(lay)) shpSamrad = shp;
      if (LayerIsBetMarHist(lay)) shpBetMarHist = shp;
    }
    if (shpBetesland) {
      TfrmBetesland *frm = FLegend->BetesLandForm();
      frm->SetShape(shpBetesland);
      frm->SetIsReadOnly(true);
      frm->show();
    }
    if (shpInvPkt) {
      TfrmInvPkt *frm = FLegend->InvPktForm();
      frm->SetShape(shpInvPkt);
      frm->SetIsReadOnly(true);
      frm->show();
    }
    if (shpSamrad) samradShow(shpSamrad);
    if (shpBetMarHist) TfrmBetMarHist::ShowReadOnly(shpBetMarHist);
    auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
    for (const auto &[lay, uid] : hits) {
      TGIS_Shape *shp = lay->GetShape(uid);
      if (!shp) continue;
      shp->SetSelected(true);
      if (LayerIsTKP(lay) && forms) {
        // The editor takes the hit while it is open; else the viewer, prepared when it was hidden.
        if (forms->FormVisible(mfTKPEdit)) {
          if (auto *tkp = qobject_cast<TfrmTKP *>(forms->Form(mfTKPEdit))) tkp->SelectFromShape(shp);
        } else if (auto *tkp = qobject_cast<TfrmTKP *>(forms->Form(mfTKPShow))) {
          tkp->show();
          tkp->raise();
          tkp->SelectFromShape(lay->GetShape(uid));
        }
        // The call above may have altered the layer, so shp is fetched again before further use,
        // and a shape that is gone ends the work on this hit. The branches below do the same.
        shp = lay->GetShape(uid);
        if (!shp) continue;
      }
      if ((LayerIsMOF(lay) || LayerIsMIR(lay)) && forms) {
        TfrmMOF::SelectFromMap(*forms, LayerIsMIR(lay), lay, uid);
        if (!(shp = lay->GetShape(uid))) continue;
      }
      if (LayerIsRBPIS(lay) && forms) {
        // The two forms are passed as functions, so nothing is fetched here;
        // zkPlanModuleSelectFromShape gets the visibility of the editor along with them.
        zkPlanModuleSelectFromShape(forms->FormVisible(mfRBPISEdit), [forms] { return forms->Form(mfRBPISEdit); },
                                    [forms] { return forms->Form(mfRBPISShow); }, lay, uid);
        shp = lay->GetShape(uid);
        if (!shp) continue;
      }
      // The hits share this one window. Since the nearest line or point is last in the list, it is
      // also the last shape set here.
      TfrmWMSFeatureInfo *frm = featureInfoWindow(FfrmWMSFeatureInfo, this);
      frm->SetShape(shp);
      frm->raise();
      frm->Refresh();
      frm->show();
    }
  }

  // 8.
  if (const int iHoh = DTMObject()->HOH(Point); iHoh > 0)
    labObjSelected->setText(labObjSelected->text() + QString::asprintf(" %d m över havet", iHoh));

  // 9.
  if (FLegend->BetesLandForm()->isVisible()) FLegend->BetesLandForm()->raise();
  if (FLegend->InvPktForm()->isVisible()) FLegend->InvPktForm()->raise();
  if (auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms()); forms && forms->FormVisible(mfSamrad))
    forms->Form(mfSamrad)->raise();
  TfrmBetMarHist::RaiseVisible();
}

void TfrmVelmora::gisMapMouseWheel(int Delta, const QPoint &Pos, bool &Handled) {
  if (gisMap->IsEmpty() || !gisMap->rect().contains(Pos) || Delta == 0) {
    // The viewer would zoom an empty map by itself otherwise.
    Handled = true;
    return;
  }
  // Just the sign of Delta counts, not its size. The two factors are inverses, so one step forward
  // and one back give 1.5 × 2/3 = 1, the scale before.
  gisMap->ZoomBy(Delta > 0 ? 1.5 : 2.0 / 3.0, Pos);
  Handled = true;
  // The pointer stays on its map point; the scale beside it is new.
  statusPointerShow(gisMap->ScreenToMap(Pos));
}

// Catches a pan whose right release the map did not get, for instance outside the window. Without
// this the view would stay in drag mode with the button up.
void TfrmVelmora::gisMapMouseEnter() {
  if (!FbIsRightClickPan) return;
  const bool rightHeld = QGuiApplication::mouseButtons() & Qt::RightButton;
  if (FbShow3D && FgisMap3D) {
    if (FgisMap3D->ModeMouseButton() == Qt::RightButton && !rightHeld) rightPanEnd();
    return;
  }
  // The release went elsewhere: the pan ends here, without clicks of its own on the map.
  if (gisMap->ModeMouseButton() == Qt::RightButton && !rightHeld) rightPanEnd();
}

// The key is passed by reference all the way to the tool, so a change made there is seen by the
// caller.
void TfrmVelmora::gisMapKeyUp(int &Key, Qt::KeyboardModifiers Shift) {
  if (TzkMapTool *tool = routedTool()) tool->MapKeyUp(Key, Shift);
}

// ---- shortcuts

bool TfrmVelmora::MyEventsShortCut(int Key, Qt::KeyboardModifiers Shift) {
  if (!(Shift & Qt::ControlModifier)) return false;
  if (Key == Qt::Key_C) {
    // What is copied depends on where the pointer is, not on the focus. Away from the map and the
    // legend, or with an empty map, the result is false and the focused control does its own
    // copying.
    const QPoint at = QCursor::pos();
    QString message;
    if (contains(gisMap, at)) {
      if (gisMap->IsEmpty()) return false;
      QImage picture;
      // The button is tested first, so PreviewSettings does not create its window merely because
      // the map is copied.
      TfrmPreviewSettings *preview = toolDown(tbPreviewSettingsSelected) ? PreviewSettings() : nullptr;
      if (preview) {
        // The frame itself stays out of the picture.
        TGIS_LayerVector *frame = preview->FDragShape ? preview->FDragShape->Layer() : nullptr;
        // The earlier state is remembered so that a frame layer that was already off stays off
        // afterwards.
        const bool wasActive = frame && frame->Active();
        if (frame) frame->SetActive(false);
        gisMap->Invalidate();
        // Waits for the repaint without the frame; grabbing at once could still catch the old
        // picture.
        gisMap->FlushPaint();
        picture = gisMap->GrabMap(preview->FDrawRect);
        if (frame) frame->SetActive(wasActive);
        gisMap->InvalidateTopmost();
      } else {
        gisMap->FlushPaint();
        picture = gisMap->GrabMap();
      }
      QGuiApplication::clipboard()->setImage(picture);
      message = TxtMapCopied();
    } else if (contains(legGIS, at) && !gisMap->IsEmpty()) {
      QGuiApplication::clipboard()->setPixmap(legGIS->grab());
      message = TxtLegendCopied();
    } else {
      return false;
    }
    MessageDlgLocalized(message, mtInformation, TMsgDlgButtons{mbOK});
    return true;
  }
  if (Key == Qt::Key_B) FLegend->SetSameByarFormVisible(!FLegend->SameByarFormVisible());
  return false;
}

// ---- dropped files

void TfrmVelmora::dragEnterEvent(QDragEnterEvent *event) {
  // Without this acceptance Qt does not deliver the drop, so drags without URLs are refused here.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrmVelmora::dropEvent(QDropEvent *event) {
  QStringList files;
  // Web addresses are left out; if nothing local remains, the drop is accepted but adds nothing.
  for (const QUrl &u : event->mimeData()->urls())
    if (u.isLocalFile()) files << u.toLocalFile();
  event->acceptProposedAction();
  if (!files.isEmpty()) WMDropFiles(files, mapToGlobal(event->position().toPoint()));
}

void TfrmVelmora::WMDropFiles(const QStringList &Files, const QPoint &GlobalPos) {
  if (contains(lblCollar, GlobalPos)) {
    // The collar window is still an empty shell: the files are not taken.
    if (TfrmGPSCollarLayers::Built)
      FLegend->GPSCollarLayer(Files);
    else
      MessageNotBuilt(lblCollar->text());
    return;
  }
  QTreeWidget *tree = FLegend->Tree();
  // Dropping on a legend node makes it the current one, and the themes are added from there. A
  // drop elsewhere, such as on the map, uses the node that was current already, which may be none.
  // The viewport is tested because itemAt counts in its coordinates.
  if (contains(tree->viewport(), GlobalPos))
    if (QTreeWidgetItem *node = tree->itemAt(tree->viewport()->mapFromGlobal(GlobalPos))) tree->setCurrentItem(node);
  FLegend->AddThemesFromList(Files, tree->currentItem());
}

// ---- 3D

TGIS_Control3D *TfrmVelmora::GISMap3D() {
  // Created on first use and left hidden; SetShow3D does the showing.
  if (!FgisMap3D) {
    FgisMap3D = new TGIS_Control3D(panViewer);
    FgisMap3D->setObjectName(QStringLiteral("gisMap3D"));
    FgisMap3D->hide();
    // Over the whole viewer, beside which it is laid out.
    if (auto *grid = qobject_cast<QGridLayout *>(panViewer->layout())) grid->addWidget(FgisMap3D, 0, 0);
    FgisMap3D->SetViewer(gisMap);
    FgisMap3D->SetOptions(TGIS_Control3D::AllOptions);
    FgisMap3D->SetMode(TGIS_Viewer3DMode::CameraXYZ);
    // The 3D view shares the mouse handlers of the 2D map, and these branch on FbShow3D, so the
    // flag must be set while this view is showing.
    FgisMap3D->OnMouseDown = [this](TGIS_Control3D &, Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
      gisMapMouseDown(b, s, x, y);
    };
    FgisMap3D->OnMouseUp = [this](TGIS_Control3D &, Qt::MouseButton b, Qt::KeyboardModifiers s, int x, int y) {
      gisMapMouseUp(b, s, x, y);
    };
    FgisMap3D->OnMouseWheel = [this](TGIS_Control3D &c, int delta, bool &) {
      // The camera moves up and away on a forward turn; the event stays unhandled.
      if (gisMap->IsEmpty() || !c.rect().contains(c.mapFromGlobal(QCursor::pos()))) return;
      TGIS_Point3D p = c.CameraPosition();
      // Multiplying and dividing by the same factor makes the steps undo each other: a height of
      // 1000 goes to 1050 and back to 1000.
      p.Z = delta > 0 ? p.Z * 1.05 : p.Z / 1.05;
      c.SetCameraPosition(p);
    };
  }
  return FgisMap3D;
}

// Turning on adds the terrain model to the map as the one 3D layer, hides the toolbar and legend
// and lays the 3D view over the map; turning off undoes this. Each early return leaves the 2D map
// in use, except when 3D is already showing.
void TfrmVelmora::SetShow3D(bool Value) {
  // 1.
  // The stored answer may be from before OpenGL was there: the test runs again, and only when it
  // fails do the settings open, with the reason said first.
  if (Value && !zkDefs->Is3DSupported()) {
    // The first call returns the probe and the second runs it. A success is stored, so the next
    // time goes straight past this test.
    if (TfrmSettings::OpenGLProbe()()) {
      zkDefs->SetIs3DSupported(true);
    } else {
      MessageDlgLocalized(TxtNo3DSupport(), mtInformation, {mbOK});
      TfrmSettings frm(this);
      // This call ends after the settings close, whatever was changed there; 3D has to be asked
      // for again.
      frm.ShowModal();
      return;
    }
  }
  // 2.
  FbShow3D = Value;
  // With no 3D control made, 3D has not been shown and there is nothing to undo.
  if (!FgisMap3D && !Value) return;
  const QString dtm = zkDefs->DTM();
  // 3. Only turning on needs the terrain model; turning off always gives the 2D map back.
  if (Value && !QFileInfo(dtm).isFile()) {
    FbShow3D = false;
    gisMap->SetView3D(false);
    GISMap3D()->hide();
    MessageDlgLocalized(dtm.isEmpty() ? TxtNoTerrainModel() : TxtTerrainModelMissing().arg(QDir::toNativeSeparators(dtm)),
                        mtInformation, {mbOK});
    return;
  }
  if (Value) {
    // 4.
    if (FlayDTM3D.Layer()) return;  // already shown
    for (TGIS_Layer *l : gisMap->Layers()) l->SetView3D(false);
    // The model is read before the toolbar and legend are hidden, so a failure leaves them in
    // place. The flag is reset before the throw for the same reason.
    std::unique_ptr<TGIS_Layer> lay = GisCreateLayer(QFileInfo(dtm).fileName(), dtm);
    if (!lay) {
      FbShow3D = false;
      throw Exception(QStringLiteral("Höjdmodellen kan inte läsas: ") + dtm);
    }
    zkDefs->CoordinateSystems()->LayerProjectionSet(*lay);
    TGIS_Layer *dtmLayer = gisMap->Add(std::move(lay));
    // A handle is kept instead of the pointer, because the map may drop the layer while 3D is on;
    // the handle then yields null.
    FlayDTM3D = dtmLayer->Handle();
    dtmLayer->SetActive(true);
    dtmLayer->SetView3D(true);
    gisMap->Move(dtmLayer, 0);
    // A count of one means that the map was empty before, so there was no view to keep and the
    // whole model is shown.
    if (gisMap->Count() == 1) gisMap->FullExtent();
    gisMap->InvalidateWholeMap();
    tbMain->hide();
    panLegend->hide();
    barStat->showMessage(TxtShow3DBack());
    SetMapGridVisible(false);
    TGIS_Control3D *view = GISMap3D();
    view->show();
    view->raise();
    gisMap->SetView3D(true);
    // ZFact is a percentage: 150 gives a height scale of 1.5.
    view->SetScaleZ(zkDefs->ZFact() / 100.0);
    view->SetViewer(gisMap);
    view->UpdateWholeMap();
    return;
  }
  // 5.
  gisMap->SetView3D(false);
  FgisMap3D->hide();
  // The map may have been emptied meanwhile: only a layer still there is taken out (and freed).
  if (TGIS_Layer *l = FlayDTM3D.Layer(); l && l->View3D() && gisMap->IndexOf(l) >= 0) (void)gisMap->Remove(l);
  // An empty handle lets the next turning on get past the test for a model already shown.
  FlayDTM3D = {};
  tbMain->show();
  panLegend->show();
  barStat->clearMessage();
}
