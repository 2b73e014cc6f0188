/*
 * Runs the main map window: it builds the widgets in code, lends the viewer, grid, panels and
 * callbacks to the shared zkDefs object, and carries out the start choice at the first idle of the
 * event loop. buildLayout must come before FormCreate, which wires the widgets up, and FormDestroy
 * takes back what was lent. Pane sizes go from the stored settings into the Fi fields, to the
 * splitters at the first show, and back into the fields before a panel is hidden or the window
 * goes. A background click is only noted at once and carried out later by a timer.
 */
#include "mainwindow/FVelmora.h"

#include "consultation/zkFamilyReplica.h"
#include "core/widgets/zkCoreWidgets.h"
#include "core/widgets/zkDefsWindows.h"
#include "core/zkSplash.h"
#include "core/zkDefs.h"
#include "core/widgets/zkForms.h"
#include "core/zkLanguage.h"
#include "core/zkMessages.h"
#include "core/zkProjectMyClasses.h"
#include "plan/zkRBPDefs.h"
#include "core/widgets/zkShapeForm.h"
#include "core/widgets/zkStatusBar.h"
#include "kit/GisDataSet.h"
#include "editing/widgets/FPreviewSettings.h"
#include "kit/widgets/GisControlAttributes.h"
#include "kit/widgets/GisControlLegend.h"
#include "kit/widgets/GisScaleBar.h"
#include "mainwindow/FSettings.h"
#include "mainwindow/FStartMode.h"
#include "mainwindow/zkRegSvr32.h"
#include "map/widgets/rbpLegend.h"
#include "map/zkExtents.h"
#include "map/widgets/zkProject.h"
#include "map/zkProjectFile.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "plan/zkSameByar.h"
#include "platform/Exception.h"
#include "platform/Questions.h"
#include "platform/Registry.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/WindowPlace.h"

#include <QAction>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QWidget *panel(QWidget *parent, const char *name) {
  auto *w = Named(new QWidget(parent), name);
  return w;
}

// Sets the size of one pane of a splitter, giving the difference to the pane beside it.
void setPaneSize(QSplitter *spl, int index, int size) {
  // Sizes {200, 600} with index 0 and size 250 become {250, 550}: the neighbour gives what this
  // pane gains, so the sum stays the same. Index 0 trades with the pane after it, any other index
  // with the pane before it. A negative size, used for "nothing stored", changes nothing, and
  // neither does a splitter with a single pane.
  QList<int> sizes = spl->sizes();
  if (index < 0 || index >= sizes.size() || size < 0) return;
  int total = 0;
  for (int s : sizes) total += s;
  const int other = index == 0 ? 1 : index - 1;
  if (other >= sizes.size()) return;
  size = std::min(size, std::max(0, total));
  sizes[other] = std::max(0, sizes[other] + sizes[index] - size);
  sizes[index] = size;
  spl->setSizes(sizes);
}

}  // namespace

TfrmVelmora::TfrmVelmora(const QStringList &params, QWidget *parent)
    : QMainWindow(parent), FlstParams(params) {
  buildLayout();
  FormCreate();
}

// This body runs before the base class deletes the child widgets, so FormDestroy can still measure
// the splitters and reach the legend.
TfrmVelmora::~TfrmVelmora() { FormDestroy(); }

void TfrmVelmora::buildLayout() {
  setObjectName(QStringLiteral("frmVelmora"));
  setWindowTitle(QStringLiteral("Mirvalo"));
  resize(874, 486);
  if (QScreen *screen = QGuiApplication::primaryScreen()) {
    const QRect avail = screen->availableGeometry();
    // The offset is half of the size given to resize above; the two pairs of numbers must change
    // together or the window ends up off centre.
    move(avail.center() - QPoint(874 / 2, 486 / 2));
  }

  pcMain = Named(new QTabWidget(this), "pcMain");
  shtMap = panel(pcMain, "shtMap");
  pcMain->addTab(shtMap, QStringLiteral("Karta"));
  setCentralWidget(pcMain);
  auto *shtLayout = new QHBoxLayout(shtMap);
  shtLayout->setContentsMargins(0, 0, 0, 0);

  // Five splitters are nested, and the code that stores and restores sizes addresses their panes
  // by index. splLeft holds panLeft and panMap; splLayers holds splLegend and panLayers; splLegend
  // gets the legend tree and panLegend1; splMapGrid holds splObjSelected and panMapGrid;
  // splObjSelected holds panViewer and panObjSelected. Adding or reordering a pane means changing
  // the indexes in applyLayoutSizes, syncLayoutSizes, SetMapGridVisible and ApplyViewSettings as
  // well.
  splLeft = Named(new QSplitter(Qt::Horizontal, shtMap), "splLeft");
  shtLayout->addWidget(splLeft);

  // Left column: header, table of contents and background panel.
  panLeft = panel(splLeft, "panLeft");
  auto *leftLayout = new QVBoxLayout(panLeft);
  leftLayout->setContentsMargins(2, 2, 2, 2);
  panCollar = panel(panLeft, "panCollar");
  auto *collarLayout = new QHBoxLayout(panCollar);
  collarLayout->setContentsMargins(2, 2, 2, 2);
  imgCollar = Named(new QLabel(panCollar), "imgCollar");
  imgCollar->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(24, 24));
  lblCollar = Named(new QLabel(QStringLiteral("Halsband"), panCollar), "lblCollar");
  imgMainMenu = Named(new QLabel(panCollar), "imgMainMenu");
  imgMainMenu->setPixmap(style()->standardIcon(QStyle::SP_TitleBarMenuButton).pixmap(24, 24));
  tbExploreBar = Named(new QToolBar(panCollar), "tbExploreBar");
  tbExplore = Named(new QToolButton(tbExploreBar), "tbExplore");
  tbExplore->setText(QStringLiteral("Utforska"));
  tbExplore->setToolButtonStyle(Qt::ToolButtonTextOnly);
  tbExploreBar->addWidget(tbExplore);
  collarLayout->addWidget(imgMainMenu);
  collarLayout->addWidget(imgCollar);
  collarLayout->addWidget(lblCollar);
  collarLayout->addStretch();
  collarLayout->addWidget(tbExploreBar);
  leftLayout->addWidget(panCollar);

  panLegend = panel(panLeft, "panLegend");
  panLegend->setMinimumWidth(20);
  auto *legendLayout = new QVBoxLayout(panLegend);
  legendLayout->setContentsMargins(0, 0, 0, 0);
  splLayers = Named(new QSplitter(Qt::Vertical, panLegend), "splLayers");
  legendLayout->addWidget(splLayers);
  splLegend = Named(new QSplitter(Qt::Vertical, splLayers), "splLegend");
  splLayers->addWidget(splLegend);
  panLegend1 = panel(splLegend, "panLegend1");
  panLegend1->setMinimumHeight(40);
  auto *legend1Layout = new QVBoxLayout(panLegend1);
  legend1Layout->setContentsMargins(0, 0, 0, 0);
  legGIS = Named(new TGIS_ControlLegend(panLegend1), "legGIS");
  legend1Layout->addWidget(legGIS);
  splLegend->addWidget(panLegend1);

  panLayers = panel(splLayers, "panLayers");
  auto *layersLayout = new QVBoxLayout(panLayers);
  layersLayout->setContentsMargins(2, 2, 2, 2);
  layersLayout->setSpacing(2);
  gbBackgroundLayers = Named(new QGroupBox(QStringLiteral(" Bakgrund (kräver internet) "), panLayers),
                             "gbBackgroundLayers");
  // The buttons are placed by the background switcher (TzkLayerBackgrounds::PrepareView).
  auto radio = [&](const char *name, const char *text) {
    return Named(new QRadioButton(QString::fromUtf8(text), gbBackgroundLayers), name);
  };
  // The buttons share one parent, so Qt keeps at most one of them checked without a button group.
  // The property check box below stands in a box of its own and can be combined with any
  // background.
  rbBackgroundNone = radio("rbBackgroundNone", "Ingen");
  rbBackgroundSTTopo = radio("rbBackgroundSTTopo", "Topowebb (Videzizoza)");
  rbBackgroundSTFlygFarg = radio("rbBackgroundSTFlygFarg", "Flygbild (Videzizoza)");
  rbBackgroundLMTopoWebb = radio("rbBackgroundLMTopoWebb", "TopoWebb (Lantmäteriet  publik)");
  rbBackgroundGMMap = radio("rbBackgroundGMMap", "Google Maps karta");
  rbBackgroundGMSatellite = radio("rbBackgroundGMSatellite", "Google Maps satellit");
  rbBackgroundOpenStreetMap = radio("rbBackgroundOpenStreetMap", "Open Street Map");
  rbBackgroundLMHistOrto60 = radio("rbBackgroundLMHistOrto60", "Historiska ortofoton 1960");
  rbBackgroundNone->setChecked(true);
  layersLayout->addWidget(gbBackgroundLayers);
  gbOtherLayers = Named(new QGroupBox(panLayers), "gbOtherLayers");
  auto *otherLayout = new QVBoxLayout(gbOtherLayers);
  otherLayout->setContentsMargins(4, 2, 4, 2);
  cbBackgroundSTFastighet =
      Named(new QCheckBox(QStringLiteral("Fastighet (Videzizoza)"), gbOtherLayers), "cbBackgroundSTFastighet");
  otherLayout->addWidget(cbBackgroundSTFastighet);
  layersLayout->addWidget(gbOtherLayers);
  layersLayout->addStretch();
  splLayers->addWidget(panLayers);
  // Extra height goes to the legend part, while the background panel keeps its own height when the
  // window grows.
  splLayers->setStretchFactor(0, 1);
  splLayers->setStretchFactor(1, 0);
  leftLayout->addWidget(panLegend, 1);
  splLeft->addWidget(panLeft);

  // Map area: tool bar, viewer with scale bar, object panel and grid panel.
  panMap = panel(splLeft, "panMap");
  auto *mapLayout = new QVBoxLayout(panMap);
  mapLayout->setContentsMargins(0, 0, 0, 0);
  mapLayout->setSpacing(0);
  tbMain = Named(new QToolBar(panMap), "tbMain");
  tbMapZoom = Named(new QToolButton(tbMain), "tbMapZoom");
  tbMapZoom->setCheckable(true);
  tbMapZoom->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  tbMapZoom->setToolTip(QStringLiteral("Zoom in / ut genom att dra vänster musknapp"));
  tbMain->addWidget(tbMapZoom);
  auto tool = [this](const char *name, const char *hint, QStyle::StandardPixmap icon) {
    auto *btn = Named(new QToolButton(tbMain), name);
    btn->setCheckable(true);
    btn->setIcon(style()->standardIcon(icon));
    btn->setToolTip(QString::fromUtf8(hint));
    tbMain->addWidget(btn);
    return btn;
  };
  tbMapPan = tool("tbMapPan", "Panorering genom att dra kartan med vänster musknapp", QStyle::SP_ArrowUp);
  tbShowInfo = tool("tbShowInfo", "Markera och visa information om objekt", QStyle::SP_MessageBoxInformation);
  tbFeatureSelectSelected = tool("tbFeatureSelectSelected", "Markerar objekt i kartfönstret", QStyle::SP_DialogApplyButton);
  tbPreviewSettingsSelected =
      tool("tbPreviewSettingsSelected", "Väljer område att förhandsgranska", QStyle::SP_FileDialogInfoView);
  tbMeasure = tool("tbMeasure", "Mätning av längd och areal", QStyle::SP_ToolBarHorizontalExtensionButton);
  tbImgGeoRef = tool("tbImgGeoRef", "Georeferens av bild", QStyle::SP_DirLinkIcon);
  // The two extent buttons are made without the helper above because they act once per click and
  // hold no checked state. They start disabled, and updateExtentButtons enables them when the
  // history has somewhere to go.
  tbExtPrev = Named(new QToolButton(tbMain), "tbExtPrev");
  tbExtPrev->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
  tbExtPrev->setToolTip(QStringLiteral("Visa föregående omfattning"));
  tbExtPrev->setEnabled(false);
  tbMain->addWidget(tbExtPrev);
  tbExtNext = Named(new QToolButton(tbMain), "tbExtNext");
  tbExtNext->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
  tbExtNext->setToolTip(QStringLiteral("Visa nästa omfattning"));
  tbExtNext->setEnabled(false);
  tbMain->addWidget(tbExtNext);
  connect(tbExtPrev, &QToolButton::clicked, this, [this] { stepExtent(-1); });
  connect(tbExtNext, &QToolButton::clicked, this, [this] { stepExtent(+1); });
  mapLayout->addWidget(tbMain);
  splMapGrid = Named(new QSplitter(Qt::Vertical, panMap), "splMapGrid");
  mapLayout->addWidget(splMapGrid, 1);
  splObjSelected = Named(new QSplitter(Qt::Horizontal, splMapGrid), "splObjSelected");
  splMapGrid->addWidget(splObjSelected);

  panViewer = panel(splObjSelected, "panViewer");
  auto *viewerLayout = new QGridLayout(panViewer);
  viewerLayout->setContentsMargins(0, 0, 0, 0);
  gisMap = Named(new TGIS_ViewerWnd(panViewer), "gisMap");
  gisMap->setAutoFillBackground(true);
  QPalette pal = gisMap->palette();
  pal.setColor(QPalette::Window, Qt::white);
  gisMap->setPalette(pal);
  gisMap->SetDelayedUpdate(700);
  gisMap->SetProgressiveUpdate(2500);
  gisMap->SetSelectionColor(TGIS_Color::FromRGB(0, 0, 128));
  viewerLayout->addWidget(gisMap, 0, 0);
  gisMap->OnVisibleExtentChange = [this](TGIS_ViewerWnd &) { gisMapVisibleExtentChange(); };
  // The attribution of licensed background maps goes over every paint, except while a
  // right-button pan drags the picture.
  gisMap->OnAfterPaint = [this](TGIS_ViewerWnd &v, QPainter &p) {
    if (FLegend && !FbIsRightClickPan) FLegend->CopyRightShow(v.width(), v.height(), p);
  };
  gisScaleBar = Named(new TGIS_ControlScaleBar(panViewer), "gisScaleBar");
  gisScaleBar->SetViewer(gisMap);
  legGIS->SetMode(TGIS_ControlLegendMode::Layers);
  legGIS->SetOptions(TGIS_ControlLegendOption::AllowExpand | TGIS_ControlLegendOption::AllowParams |
                     TGIS_ControlLegendOption::AllowSelect | TGIS_ControlLegendOption::ShowSubLayers);
  legGIS->SetViewer(gisMap);
  // The scale bar shares grid cell 0,0 with the map, so it floats over the lower right corner
  // instead of taking room from it.
  viewerLayout->addWidget(gisScaleBar, 0, 0, Qt::AlignRight | Qt::AlignBottom);
  splObjSelected->addWidget(panViewer);

  panObjSelected = panel(splObjSelected, "panObjSelected");
  auto *objLayout = new QVBoxLayout(panObjSelected);
  objLayout->setContentsMargins(2, 2, 2, 2);
  labObjSelected = Named(new QLabel(panObjSelected), "labObjSelected");
  objLayout->addWidget(labObjSelected);
  gisObj = Named(new TGIS_ControlAttributes(panObjSelected), "gisObj");
  objLayout->addWidget(gisObj, 1);
  splObjSelected->addWidget(panObjSelected);
  splObjSelected->setStretchFactor(0, 1);
  splObjSelected->setStretchFactor(1, 0);

  panMapGrid = panel(splMapGrid, "panMapGrid");
  auto *gridLayout = new QVBoxLayout(panMapGrid);
  gridLayout->setContentsMargins(0, 0, 0, 0);
  dsGIS = Named(new TGIS_DataSet(this), "dsGIS");
  grdMap = Named(new QTableView(panMapGrid), "grdMap");
  grdMap->setModel(dsGIS);
  grdMap->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gridLayout->addWidget(grdMap);
  splMapGrid->addWidget(panMapGrid);
  splMapGrid->setStretchFactor(0, 1);
  splMapGrid->setStretchFactor(1, 0);
  splLeft->addWidget(panMap);
  splLeft->setStretchFactor(0, 0);
  splLeft->setStretchFactor(1, 1);

  // Status bar with its seven panels.
  barStat = Named(new TStatusBar(this), "barStat");
  // Widths and captions are read in step by index, so a new panel needs an entry in both arrays
  // and a higher loop limit. Panel 2, for example, is 90 wide and reads "Inställningar".
  const int widths[] = {250, 150, 90, 116, 80, 74, 50};
  const char *captions[] = {"", "", "Inställningar", "Mirvalo uppdatering", "Manualer", "Inspelning", ""};
  for (int i = 0; i < 7; ++i) barStat->AddPanel(widths[i], QString::fromUtf8(captions[i]));
  setStatusBar(barStat);

  // The split view with the two category lists, an overlay closed at start.
  swMain = panel(this, "swMain");
  swMain->setAutoFillBackground(true);
  auto *swLayout = new QVBoxLayout(swMain);
  swLayout->setContentsMargins(0, 0, 0, 0);
  swLayout->setSpacing(0);
  // A category list: its caption, then its actions by name.
  auto category = [this](const char *name, const char *caption, std::initializer_list<const char *> actions) {
    auto *list = Named(new QListWidget(swMain), name);
    list->addItem(QString::fromUtf8(caption));
    for (const char *a : actions) {
      auto *item = new QListWidgetItem(QString::fromLatin1(a), list);
      // The role data keeps the action's name even if the row's text is changed later. The caption
      // row at index 0 carries no such data, which tells it apart from the action rows.
      item->setData(Qt::UserRole, QString::fromLatin1(a));
    }
    return list;
  };
  catbMap = category("catbMap", "Karta", {"actNewMap", "actAddMinBy", "actAddOmvarld"});
  catbMisc = category("catbMisc", "Diverse", {"actSettings", "actManuals", "actLiveUpdate"});
  // FormCreate adds the two heights to fix the overlay at 100 + 100 = 200, so both lists fit
  // exactly and need no scroll bars.
  catbMap->setFixedHeight(100);
  catbMisc->setFixedHeight(100);
  for (QListWidget *list : {catbMap, catbMisc}) {
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  swLayout->addWidget(catbMap);
  swLayout->addWidget(catbMisc);
  swMain->setFixedWidth(200);

  timerMapServices = Named(new QTimer(this), "timerMapServices");
  timerMapServices->setInterval(1000);
  connect(timerMapServices, &QTimer::timeout, this, [this] { timerMapServicesTimer(); });
  // The clicked signal comes from the user's clicks and not from setChecked, so code that corrects
  // a button's state afterwards does not start another background switch.
  for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{
           rbBackgroundNone, rbBackgroundSTTopo, rbBackgroundSTFlygFarg, rbBackgroundLMTopoWebb, rbBackgroundGMMap,
           rbBackgroundGMSatellite, rbBackgroundOpenStreetMap, rbBackgroundLMHistOrto60, cbBackgroundSTFastighet})
    connect(b, &QAbstractButton::clicked, this, [this, b] { rbBackgroundClick(b); });
  buildCommands();
}

void TfrmVelmora::FormCreate() {
  // 1.
  FbFirstTime = true;
  swMain->hide();
  // This is only a first style: ApplyViewSettings further down puts the stored one in its place
  // when the names differ. The factory returns null for a style the platform lacks, and then the
  // current one stays.
  if (QStyle *st = QStyleFactory::create(QStringLiteral("Windows"))) QApplication::setStyle(st);

  // 2.
  zkDefs->SetViewer(gisMap, gisMap);
  zkDefsWindows(zkDefs).SetStatusBar(barStat);

  // 3.
  FLegend = new TrbpLegend(panLegend, zkDefs);
  QTreeWidget *tree = FLegend->Tree();
  // The tree goes in front of the kit's legend, which moves panLegend1 from index 0 to index 1.
  // The size code relies on this: in splLegend, index 0 means the tree.
  splLegend->insertWidget(0, tree);
  splLegend->setStretchFactor(0, 0);
  splLegend->setStretchFactor(1, 1);
  zkDefs->SetLegendObject(FLegend);
  // 4.
  TzkProjectMyClasses *classes = zkDefs->MyClasses();
  classes->Clear();
  classes->SetMIRDefsObject(GetMIRDefs());
  classes->SetMOFDefsObject(GetMOFDefs());
  classes->SetTKPDefsObject(GetTKPDefs());
  classes->SetRBPISDefsObject(GetRBPISDefs());

  // 5.
  tbMapZoom->setChecked(true);
  gisMap->SetMode(TGIS_ViewerMode::ZoomEx);
  SetMapTool(nullptr);
  FLayerSelected = {};
  FbUpdateExtents = true;

  // 6.
  FFormShape = new TzkShapeForm(this);
  if (FFormShape->Open(zkDefs->KeyAppMainForm())) {
    TRegistry *reg = FFormShape->Reg();
    // A value that is missing or of another type leaves the target as it was, so a first run or a
    // damaged entry falls back on the field's initial value.
    auto readInt = [reg](const char *name, int &target) {
      const QString n = QString::fromLatin1(name);
      if (reg->ValueExists(n) && reg->GetDataType(n) == TRegDataType::rdInteger) target = reg->ReadInteger(n);
    };
    // The width is read into a local so that it can be checked before it replaces the default. A
    // stored 5 is raised to the panel's minimum of 20, and a missing or negative value leaves
    // FiLegendWidth alone.
    int legendWidth = -1;
    readInt("LegendWidth", legendWidth);
    if (legendWidth >= 0) FiLegendWidth = std::max(legendWidth, panLegend->minimumWidth());
    readInt("TreeHeight", FiTreeHeight);
    readInt("BackgroundLayersHeight", FiBackgroundLayersHeight);
    readInt("ObjSelectedWidth", FiObjSelectedWidth);
    readInt("MapGridHeight", FiMapGridHeight);
  } else {
    // No place from a last run: the whole screen, so that the tool bar shows all its buttons.
    setWindowState(windowState() | Qt::WindowMaximized);
  }
  FFormShape->Close();
  PlaceWhenFirstShown(this);

  // 7.
  gisMap->SetSelectionOutlineOnly(true);
  gisMap->SetSelectionWidth(8);
  gisMap->SetSelectionTransparency(40);

  // 8.
  TzkLayerBackgrounds &bg = FLegend->LayerBackgrounds();
  bg.RadioButtonSet(lbtNone, rbBackgroundNone);
  bg.RadioButtonSet(lbtVidezizozaTopoWeb, rbBackgroundSTTopo);
  bg.RadioButtonSet(lbtVidezizozaOrtoFarg, rbBackgroundSTFlygFarg);
  bg.RadioButtonSet(lbtLMTopoWeb, rbBackgroundLMTopoWebb);
  bg.RadioButtonSet(lbtGoogleMap, rbBackgroundGMMap);
  bg.RadioButtonSet(lbtGoogleSatellite, rbBackgroundGMSatellite);
  bg.RadioButtonSet(lbtOpenStreetMap, rbBackgroundOpenStreetMap);
  bg.RadioButtonSet(lbtLMHistOrto60, rbBackgroundLMHistOrto60);

  // 9.
  zkDefs->OnMapGridVisibleGet = [this] { return MapGridVisible(); };
  zkDefs->OnShapeSelectedGet = [this] { return ShapeSelected(); };
  zkDefs->OnShapeSelectedSet = [this](TGIS_Shape *shp) { SetShapeSelected(shp); };
  zkDefs->SetGISDataSet(dsGIS);
  zkDefsWindows(zkDefs).SetGrid(grdMap);
  zkDefsWindows(zkDefs).SetLayersPanel(panLayers);
  zkDefsWindows(zkDefs).SetLayersSplitter(splLayers);
  zkDefsWindows(zkDefs).SetLegendPanel(panLegend1);
  zkDefsWindows(zkDefs).SetLegendSplitter(splLegend);

  // 10.
  ApplyViewSettings();
  FfrmPreviewSettings = nullptr;
  pcMain->tabBar()->hide();
  pcMain->setCurrentWidget(shtMap);

  // 11.
  try {
    const int epsg = zkDefs->RefSysEPSG();
    gisMap->SetCSByEPSG(epsg);
    gisScaleBar->SetUnitsEPSG(epsg);
  } catch (const Exception &) {
    // An unknown code leaves the viewer without a system; the first layer gives it one.
  }

  // 12.
  SetMapGridVisible(false);
  FgisMap3D = nullptr;
  SetShow3D(false);

  // 13.
  setAcceptDrops(true);
  // The application's shortcuts and the window's key releases.
  applicationKeysInstall(true);

  // 14.
  FLegend->Close();

  // 15.
  swMain->setFixedHeight(catbMap->height() + catbMisc->height());

  // The run mode's caption until the first idle applies it.
  zkRBPDefs->OnRunModeChange = [this](TzkRunMode mode) {
    // The visible commands depend on more than the mode: whether data for the samebyar exists and
    // whether a directory for the land division is set. Both are looked up at every change,
    // because they can differ from one change to the next.
    const bool byarData = zkRBPDefs && zkRBPDefs->SameByarDataExists();
    const bool indelning = zkDefs && !zkDefs->BetesLandsIndelningDir().isEmpty();
    // Commands this window does not carry yet are skipped.
    for (const auto &[name, visible] : TzkRBPDefs::RunModeCommands(mode, byarData, indelning)) {
      // The name is searched among all descendants by objectName, first as an action and then as a
      // widget, so an action wins when both carry the same name.
      if (auto *act = findChild<QAction *>(name)) act->setVisible(visible);
      else if (auto *w = findChild<QWidget *>(name)) w->setVisible(visible);
    }
    if (auto *hint = findChild<QAction *>(QStringLiteral("mnuGPSExtendedHint")))
      hint->setVisible(mode != rmExtended && mode != rmExtendedWithSameBy);
    if (zkRBPDefs) setWindowTitle(zkRBPDefs->MainFormCaption(QApplication::applicationDisplayName()));
  };

  // The file fetcher's start asks the window first and then closes it without asking again. Only
  // that close skips the question: when the fetcher does not start, the window stays and a later
  // close asks as any other.
  zkDefs->OnMainFormCloseQuery = [this] {
    bool canClose = true;
    FormCloseQuery(canClose);
    return canClose;
  };
  zkDefs->OnMainFormClose = [this] {
    // close() delivers its close event before it returns, so the flag is up for exactly that event
    // and closeEvent skips the question just this once.
    FbCloseQueried = true;
    close();
    FbCloseQueried = false;
  };

  // The application's idle: when the event loop is about to wait.
  if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
    // The dispatcher's signal comes each time the loop is about to wait, so what runs directly
    // from it must be short. After the first idle that is only the check for a progress window
    // that can be hidden.
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      if (!FbFirstTime) {
        MyEventsIdle();
        return;
      }
      // The first idle may open modal windows with event loops of their own, so it is moved out of
      // the dispatcher's signal by a zero timer. Several such timers can be queued before the
      // first one fires; the inner test of FbFirstTime lets one of them do the work and turns the
      // rest into nothing. Until the window is visible no timer is queued at all.
      if (isVisible()) QTimer::singleShot(0, this, [this] {
        if (FbFirstTime) MyEventsIdle();
      });
    });
  }
}

void TfrmVelmora::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  // Splitter sizes mean little until the window has its real size, so the stored ones are applied
  // at the first show. Later shows, such as after a restore, must not repeat this, or they would
  // undo what the user has dragged since. The flag also allows syncLayoutSizes to start measuring.
  if (!FbLayoutApplied) {
    FbLayoutApplied = true;
    applyLayoutSizes();
  }
}

void TfrmVelmora::applyLayoutSizes() {
  // Both layouts are forced to finish now, because setPaneSize shares out the sizes the splitters
  // have at this moment and would otherwise work with those from before the show.
  if (layout()) layout()->activate();
  if (QLayout *l = shtMap->layout()) l->activate();
  setPaneSize(splLeft, 0, FiLegendWidth);
  if (FiTreeHeight >= 0) {
    setPaneSize(splLegend, 0, FiTreeHeight);
  } else {
    // Without a stored height the tree takes the panel; the kit's legend below keeps its least.
    int total = 0;
    for (int h : splLegend->sizes()) total += h;
    // With 400 pixels in all and a minimum of 40 for the kit's legend, the tree gets 360.
    setPaneSize(splLegend, 0, total - panLegend1->minimumHeight());
  }
  if (FiBackgroundLayersHeight >= 0) setPaneSize(splLayers, 1, FiBackgroundLayersHeight);
  setPaneSize(splObjSelected, 1, FiObjSelectedWidth);
  // A hidden grid gets no height here; SetMapGridVisible applies the stored height when it shows
  // the panel.
  if (panMapGrid->isVisibleTo(this)) setPaneSize(splMapGrid, 1, FiMapGridHeight);
}

void TfrmVelmora::syncLayoutSizes() {
  // Before the first show the splitters hold no user choice, and measuring them would overwrite
  // the stored sizes. After that only panes that are not hidden are read, since a splitter reports
  // 0 for a hidden one. isVisibleTo(this) asks about the pane relative to this window, so the
  // measuring also works in FormDestroy, when the window itself may already be off the screen.
  if (!FbLayoutApplied) return;
  if (panLeft->isVisibleTo(this)) FiLegendWidth = splLeft->sizes().value(0, FiLegendWidth);
  if (QTreeWidget *tree = FLegend ? FLegend->Tree() : nullptr; tree && tree->isVisibleTo(this))
    FiTreeHeight = splLegend->sizes().value(0, FiTreeHeight);
  if (panLayers->isVisibleTo(this)) FiBackgroundLayersHeight = splLayers->sizes().value(1, FiBackgroundLayersHeight);
  if (panObjSelected->isVisibleTo(this))
    FiObjSelectedWidth = splObjSelected->sizes().value(1, FiObjSelectedWidth);
  if (panMapGrid->isVisibleTo(this)) FiMapGridHeight = splMapGrid->sizes().value(1, FiMapGridHeight);
}

void TfrmVelmora::SetMapGridVisible(bool Value) {
  // The sizes must be taken while the panels still show; after hide() the user's last height and
  // width could no longer be read.
  if (!Value) syncLayoutSizes();
  // 1.
  FbMapGridVisible = Value;
  if (Value) {
    // 2. The background is made anew for the smaller map.
    TzkLayerBackgrounds *bg = FLegend ? &FLegend->LayerBackgrounds() : nullptr;
    if (bg) bg->Hide();
    panMapGrid->show();
    panObjSelected->show();
    // Before the first show the sizes wait in the Fi fields, and applyLayoutSizes uses them when
    // the window appears.
    if (FbLayoutApplied) {
      setPaneSize(splMapGrid, 1, FiMapGridHeight);
      setPaneSize(splObjSelected, 1, FiObjSelectedWidth);
    }
    if (bg) bg->Show();
    return;
  }
  // 3.
  SetLayerSelected(nullptr);
  dsGIS->Close();
  panMapGrid->hide();
  panObjSelected->hide();
}

void TfrmVelmora::rbBackgroundClick(QObject *Sender) {
  // Italic and disabled boxes tell the user that the switch is pending, and they also block a
  // second click that would replace the noted sender before the timer has handled it. The work
  // itself waits for a timer tick, so this handler returns at once and the change can be painted.
  for (QGroupBox *gb : {gbBackgroundLayers, gbOtherLayers}) {
    QFont f = gb->font();
    f.setItalic(true);
    gb->setFont(f);
    gb->setEnabled(false);
  }
  FBackgroundLayerObject = Sender;
  timerMapServices->start();
}

void TfrmVelmora::timerMapServicesTimer() {
  // The map is not rebuilt while it paints; the next tick tries again.
  if (gisMap->InPaint() || gisMap->FramePending()) return;
  // No further tick while a login window's event loop runs inside the switch.
  timerMapServices->stop();
  // The destructor releases the boxes and forgets the sender on every way out below, including the
  // early returns and a caught exception. It is created after the paint test on purpose: while the
  // map is painting, the boxes stay locked and the timer keeps running until a tick gets through.
  struct Restore {
    TfrmVelmora &w;
    ~Restore() {
      for (QGroupBox *gb : {w.gbBackgroundLayers, w.gbOtherLayers}) {
        QFont f = gb->font();
        f.setItalic(false);
        gb->setFont(f);
        gb->setEnabled(true);
      }
      w.timerMapServices->stop();
      w.FBackgroundLayerObject = nullptr;
    }
  } restore{*this};
  QObject *sender = FBackgroundLayerObject;
  if (!FLegend || !sender) return;
  try {
    if (sender == cbBackgroundSTFastighet) {
      FLegend->AddThemeWMSVidezizozaFastLM();
      // The box follows whether the layer exists afterwards, not what the click made of it, so an
      // attempt that gave no layer leaves it unticked.
      cbBackgroundSTFastighet->setChecked(FLegend->LayerWMSVidezizozaFastLM() != nullptr);
      return;
    }
    TzkLayerBackgrounds &bg = FLegend->LayerBackgrounds();
    // The search walks the enum values from lbtNone to lbtLMHistOrto60, so a background type
    // placed outside that range would not be found even if its button were registered.
    for (int t = lbtNone; t <= lbtLMHistOrto60; ++t) {
      if (bg.RadioButton(TzkLayerBackgroundType(t)) == sender) {
        bg.AddTheme(TzkLayerBackgroundType(t));
        return;
      }
    }
  } catch (const Exception &e) {
    // From a timer nothing may pass on to the event loop.
    if (sender == cbBackgroundSTFastighet) cbBackgroundSTFastighet->setChecked(FLegend->LayerWMSVidezizozaFastLM() != nullptr);
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
  }
}

void TfrmVelmora::ApplyViewSettings() {
  // 1.
  const QString styleName = TfrmSettings::StyleName(zkDefs->VCLStyle());
  // Setting a style makes Qt restyle the whole application, so it is done only when the name
  // differs. Case is ignored, because a style's own name and its factory key can be written
  // differently. A name the factory does not know leaves the current style in place.
  if (styleName.compare(QApplication::style()->name(), Qt::CaseInsensitive) != 0) {
    for (const QString &key : QStyleFactory::keys()) {
      if (key.compare(styleName, Qt::CaseInsensitive) == 0) {
        if (QStyle *st = QStyleFactory::create(key)) QApplication::setStyle(st);
        break;
      }
    }
  }
  // 2.
  gbBackgroundLayers->setVisible(FLegend ? FLegend->LayerBackgrounds().PrepareView(*zkDefs) : true);
  gbOtherLayers->setVisible(zkDefs->UseVidezizozaWMS());
  // 3.
  const bool bgShown = !gbBackgroundLayers->isHidden();
  const bool otherShown = !gbOtherLayers->isHidden();
  int height = -1;
  if (bgShown && otherShown)
    height = gbBackgroundLayers->height() + gbOtherLayers->sizeHint().height() + 6;
  else if (bgShown)
    height = gbBackgroundLayers->height() + 6;
  else if (otherShown)
    height = gbOtherLayers->sizeHint().height() + 6;
  // With a background box of 150 and a second box whose hint is 40, the panel may be at most 150 +
  // 40 + 6 = 196 high. The first box is measured by its actual height, since its buttons stand in
  // no layout that could give a hint. When both boxes are hidden, height is still -1 and the
  // earlier limit stays.
  if (height >= 0) {
    panLayers->setMaximumHeight(height);
    if (FbLayoutApplied) setPaneSize(splLayers, 1, height);
  }
  // 4.
  zkDefs->LegendUpdateSplitters();
  zkDefs->LegendUpdateSplitters();
}

void TfrmVelmora::MyEventsIdle() {
  if (!FbFirstTime) {
    // Long operations need not hide the progress window: it goes as soon as the queue is empty.
    if (TzkSplash *splash = zkDefs->SplashForm(); splash && splash->isVisible()) {
      // Override cursors are stacked by nested operations, so the loop below takes them off until
      // none is left; a single restore could leave a wait cursor behind.
      splash->hide();
      while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }
    return;
  }
  // The flag goes down before the work starts. firstIdle may open modal windows whose event loops
  // also go idle, and with the flag still up they would start it a second time.
  FbFirstTime = false;
  firstIdle();
}

void TfrmVelmora::firstIdle() {
  // 1. The client-dataset library has nothing to register here.
  {
    TzkRegSvr32 reg(this);
    reg.RegSvr32(QStringLiteral("Midas.dll"));
  }
  // 2. A replication a crash stopped is finished before the plan's files are checked or opened.
  zkReplicaRecoverAtStart();
  if (zkRBPDefs) zkRBPDefs->CheckRBPFiles(zkProgress(zkDefs));
  // 3.
  if (!FlstParams.isEmpty()) {
    // Names given at the program's start take the place of the start mode: they are added at the
    // tree's current item, and the return keeps startModeApply from asking or loading anything
    // more.
    QTreeWidgetItem *parent = FLegend->Tree()->currentItem();
    FLegend->AddThemesFromList(FlstParams, parent);
    return;
  }
  // 4.
  startModeApply();
  // 5.
  if (zkRBPDefs) zkRBPDefs->SetRunMode(zkRBPDefs->RunMode());
}

void TfrmVelmora::startModeApply() {
  if (!zkRBPDefs) return;
  // The stored value is read separately because StartMode() may answer something else. Stored
  // smMinBy together with a returned smBlank is the sign that the own sameby was wanted but could
  // not be used. With nothing stored the default smQuery makes this false.
  const bool storedMinBy =
      zkRBPDefs->ValueGet(zkRBPDefs->KeyAppSettings(), QStringLiteral("StartMode"), int(smQuery)) == smMinBy;
  TzkStartMode mode = zkRBPDefs->StartMode();
  zkRBPDefs->SetStartMode(mode);
  // The user asked for the own sameby at start: say why the map stays empty instead of nothing.
  const auto noSameBy = [] {
    MessageDlgLocalized(QStringLiteral("Min sameby lades inte till eftersom ingen sameby är vald."), mtInformation,
                        TMsgDlgButtons{mbOK});
  };
  if (storedMinBy && mode == smBlank) noSameBy();
  if (mode == smQuery) {
    TfrmStartMode frm(this);
    frm.SetStartMode(smQuery);
    // Cancelling leaves mode at smQuery, which falls into the last case of the switch: the map
    // stays empty.
    if (frm.ShowModal() == mrOk) mode = frm.StartMode();
  }
  auto showError = [](const QString &text) { MessageDlgLocalized(text, mtError, TMsgDlgButtons{mbOK}); };
  switch (mode) {
    case smMinBy:
      if (!zkRBPDefs->SameBy()) {
        noSameBy();  // chosen in the start-mode window
        break;
      }
      try {
        FLegend->AddByn();
      } catch (const Exception &e) {
        showError(QStringLiteral("Fel när min sameby skulle läggas till: ") + e.Message());
      }
      break;
    case smLastProject: {
      const QString fileName = TzkProject::FileName4LastProj();
      // The map that was last saved at a close that had layers comes back (a close with an empty
      // map saves none and keeps the earlier file). When there is none, the file has gone since,
      // or it holds no item (emptied by an outside hand), the map stays as it is and the user is told.
      try {
        const auto isItem = [](const QString &line) { return line.trimmed().compare(u"<Item>", Qt::CaseInsensitive) == 0; };
        // The file test comes first, so LoadLines is not called for a file that is gone. A line
        // counts as an item when it reads <Item> apart from surrounding blanks and case.
        if (!QFileInfo(fileName).isFile() || std::ranges::none_of(TzkProjectFile::LoadLines(fileName), isItem)) {
          MessageDlgLocalized(TxtNoLastProject(), mtInformation, TMsgDlgButtons{mbOK});
          break;
        }
        // The current map is closed only after the checks above, so a missing or empty project
        // file does not cost the user what is already shown.
        FLegend->Close();
        FLegend->Project()->Open(zkDefsWindows(zkDefs).Tree(), gisMap, fileName);
      } catch (const Exception &e) {
        showError(QStringLiteral("Fel när föregående projekt skulle öppnas: ") + e.Message());
      }
      break;
    }
    case smPublicData:
      FLegend->AddPublicData();
      break;
    case smBlank:
    case smQuery:
      break;
  }
}

void TfrmVelmora::FormCloseQuery(bool &CanClose) {
  CanClose = true;
  // 1.
  if (FgisMap3D && FbShow3D) {
    // While the 3D view is showing, a close request only leaves that view and is refused; the user
    // closes once more to end the program.
    SetShow3D(false);
    CanClose = false;
    return;
  }
  // 2.
  if (TzkForms *forms = zkDefs->Forms()) {
    // From here each part that may hold unsaved work is asked in turn, and the first refusal ends
    // the method. Saving the map and closing the legend come last, so a refused close leaves the
    // map as it was.
    CanClose = forms->CanClose();
    if (!CanClose) return;
  }
  // 3.
  for (QObject *owned : FLegend->children()) {
    // Only children of the legend that own windows matter here, and of those windows only the ones
    // that implement TzkCloseQuery are asked. The others have no say in the close.
    auto *owner = dynamic_cast<TzkWindowOwner *>(owned);
    if (!owner) continue;
    for (QWidget *frm : owner->OwnedWindows()) {
      if (frm && dynamic_cast<TzkCloseQuery *>(frm)) {
        CanClose = zkAskCloseQuery(frm);
        if (!CanClose) return;
      }
    }
  }
  // 4.
  if (FGPSCollarImport) {
    // A hidden import window is deleted without a question; a visible one must agree first.
    // Clearing the pointer keeps a later close from using the deleted window.
    if (FGPSCollarImport->isVisible()) {
      CanClose = zkAskCloseQuery(FGPSCollarImport);
      if (!CanClose) return;
    }
    delete FGPSCollarImport;
    FGPSCollarImport = nullptr;
  }
  if (FgisMap3D) SetShow3D(false);
  // 5.
  SetMapTool(nullptr);
  if (zkRBPDefs) {
    const TzkStartMode mode = zkRBPDefs->StartMode();
    // The project is saved for the two modes that can reopen it: smLastProject directly, and
    // smQuery because the user may choose it at the next start. This must happen before the legend
    // is closed in step 6, while the layers are still there to be saved.
    if ((mode == smLastProject || mode == smQuery) && gisMap->Count() > 0) {
      try {
        FLegend->Project()->SaveAs(zkDefsWindows(zkDefs).Tree(), TzkProject::FileName4LastProj());
      } catch (const Exception &e) {
        // The program still ends; the user learns that the map will not come back.
        MessageDlgLocalized(e.Message(), mtError, TMsgDlgButtons{mbOK});
      }
    }
  }
  // 6.
  FLegend->Close();
}

void TfrmVelmora::updateExtentButtons() {
  TzkExtents *h = zkExtents();
  // With three stored extents and the last one current, Current() is 2: the button for the
  // previous extent is enabled, and the one for the next is not, since 2 is not below 3 - 1.
  tbExtPrev->setEnabled(h->Current() > 0);
  tbExtNext->setEnabled(h->Current() < h->Count() - 1);
}

void TfrmVelmora::gisMapVisibleExtentChange() {
  // A zoom or pan still in progress is recorded when the button comes up. A press whose release
  // never reached the map (a window that came up over it took it) is over once no button is held:
  // it must not keep the commands' zooms out of the history.
  if (FbMapMouseDown) {
    if (gisMap->InGesture() || (QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton))) return;
    FbMapMouseDown = false;
  }
  TzkExtents *h = zkExtents();
  if (gisMap->IsEmpty())
    h->Clear();
  else if (FbUpdateExtents)
    h->Add(gisMap->VisibleExtent());
  updateExtentButtons();
}

void TfrmVelmora::stepExtent(int direction) {
  TzkExtents *h = zkExtents();
  // While the flag is down, gisMapVisibleExtentChange adds no entry, so the view set here is not
  // recorded as a new one and the steps can be walked back and forth.
  FbUpdateExtents = false;
  if (direction < 0)
    h->Prev();
  else
    h->Next();
  const TGIS_Extent e = h->ItemsGet(h->Current());
  // An empty extent is not applied and the map keeps its view, but the position in the history has
  // moved, so the buttons are updated either way.
  if (!TzkExtents::IsEmptyExtent(e)) gisMap->SetVisibleExtent(e);
  updateExtentButtons();
  FbUpdateExtents = true;
}

void TfrmVelmora::closeEvent(QCloseEvent *event) {
  bool canClose = true;
  if (!FbCloseQueried) FormCloseQuery(canClose);
  if (canClose)
    event->accept();
  else
    event->ignore();
}

void TfrmVelmora::FormDestroy() {
  // The guard makes a second call harmless, for instance the destructor's after an explicit one;
  // otherwise the sizes would be saved twice and the pointers below used again.
  if (FbDestroyed) return;
  FbDestroyed = true;
  applicationKeysInstall(false);
  if (FfrmPreviewSettings) {
    // Its close gives the zoom tool back, which goes with this window.
    FfrmPreviewSettings->FbtnButton2Restore = nullptr;
    delete FfrmPreviewSettings;
    FfrmPreviewSettings = nullptr;
  }
  delete FfrmWMSFeatureInfo;
  FfrmWMSFeatureInfo = nullptr;
  setAcceptDrops(false);
  // The panes are measured one last time before the values are written, so what the user dragged
  // since the last hide is kept as well.
  syncLayoutSizes();
  if (FFormShape->Save(zkDefs->KeyAppMainForm())) {
    TRegistry *reg = FFormShape->Reg();
    reg->WriteInteger(QStringLiteral("LegendWidth"), FiLegendWidth);
    // A negative height means that none was ever stored or measured. The widget's present height
    // is written then, so that the next start finds a usable value.
    reg->WriteInteger(QStringLiteral("TreeHeight"),
                      FiTreeHeight >= 0 ? FiTreeHeight : (FLegend ? FLegend->Tree()->height() : 0));
    reg->WriteInteger(QStringLiteral("BackgroundLayersHeight"),
                      FiBackgroundLayersHeight >= 0 ? FiBackgroundLayersHeight : panLayers->height());
    reg->WriteInteger(QStringLiteral("ObjSelectedWidth"), FiObjSelectedWidth);
    reg->WriteInteger(QStringLiteral("MapGridHeight"), FiMapGridHeight);
  }
  FFormShape->Close();
  // The definitions object outlives this window: take back what pointed into it.
  zkDefs->OnMapGridVisibleGet = nullptr;
  zkDefs->OnShapeSelectedGet = nullptr;
  zkDefs->OnShapeSelectedSet = nullptr;
  if (zkRBPDefs) zkRBPDefs->OnRunModeChange = nullptr;
  zkDefs->OnMainFormCloseQuery = nullptr;
  zkDefs->OnMainFormClose = nullptr;
  // These calls undo the ones in FormCreate that lent this window's widgets to zkDefs. Whatever
  // else is lent there needs its own line here, or zkDefs would keep a pointer to a deleted
  // widget.
  zkDefs->SetViewer(nullptr, nullptr);
  zkDefsWindows(zkDefs).SetStatusBar(nullptr);
  zkDefsWindows(zkDefs).SetGrid(nullptr);
  zkDefs->SetGISDataSet(nullptr);
  zkDefsWindows(zkDefs).SetLayersPanel(nullptr);
  zkDefsWindows(zkDefs).SetLayersSplitter(nullptr);
  zkDefsWindows(zkDefs).SetLegendPanel(nullptr);
  zkDefsWindows(zkDefs).SetLegendSplitter(nullptr);
  zkDefs->SetLegendObject(nullptr);
}
