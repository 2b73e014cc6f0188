/*
 * Runs a step-by-step wizard that moves points between the map and a GPS unit or GPX file, in both
 * directions. The pages sit in one stack and the transfer mode decides which of them take part;
 * Next validates the current page before moving on, and Ok starts the transfer. Mode, port and
 * paths live in the TzkGPS object, which the pages fill in and runTransfer executes. An import
 * puts the written files in the legend, while an export takes the rows selected in a list kept in
 * step with the shapes selected on the map. The window also borrows a shared reference system
 * chooser while it is shown, copies photos and GPX files from attached drives, and stores its
 * settings when it is destroyed.
 */
#include "gps/widgets/FGPS.h"

#include "core/widgets/zkCSSelect.h"
#include "core/widgets/zkCoreWidgets.h"
#include "core/widgets/zkShapeForm.h"
#include "core/zkCDDVD.h"
#include "core/zkDefs.h"
#include "core/zkLegendSteps.h"
#include "core/zkMessages.h"
#include "editing/zkSplashScope.h"
#include "gps/zkG7ToWin.h"
#include "gps/zkGPX.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/WaitCursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// pageCaption indexes this table directly with the page number, so its order must follow the pg
// constants and the order in which the constructor adds the pages.
const char *const kCaptions[] = {
    "Välj i vilken riktning överföringen ska göras",
    "Välj det tema som ska föras över till GPSen",
    "Välj vilka punkter som ska föras över",
    "Ange typ av kommunikation med GPSen",
    "Ange var resultatet ska sparas",
    "Ange referenssystem för shapefiler som skapas",
    "Bekräfta att överföringen kan starta",
    "Resultat från överföringen",
};

// An unset path shows as <>, so the label does not look blank or broken.
QString shown(const QString &path) { return path.isEmpty() ? QStringLiteral("<>") : path; }

QString folderOf(const QString &path) { return QFileInfo(path).path(); }

// Whether node lies below parent in the tree.
bool isInside(const QTreeWidgetItem *node, const QTreeWidgetItem *parent) {
  // The walk starts at the node's own parent, so a node does not count as lying below itself.
  for (const QTreeWidgetItem *p = node->parent(); p; p = p->parent())
    if (p == parent) return true;
  return false;
}

// The map's vector layer of a file, null when the map does not show it.
TGIS_LayerVector *mapLayer(const QString &sPath) {
  if (!zkDefs || !zkDefs->Viewer()) return nullptr;
  // Both sides are made absolute before they are compared, so a layer opened by a relative path
  // still matches. The comparison is case-sensitive, and the first layer with the path decides: if
  // it is not a vector layer the result is null.
  const QString want = QFileInfo(sPath).absoluteFilePath();
  for (TGIS_Layer *lay : zkDefs->Viewer()->Layers())
    if (!lay->Path().isEmpty() && QFileInfo(lay->Path()).absoluteFilePath() == want) return dynamic_cast<TGIS_LayerVector *>(lay);
  return nullptr;
}

// Labels by the field, left-justified, up and to the right of each feature.
void labelBy(TGIS_LayerVector &lay, const QString &sField, bool bEveryLabel) {
  TGIS_ParamsLabels &l = lay.Params()->Labels;
  l.Visible = true;
  l.Field = sField;
  l.Alignment = TGIS_LabelAlignment::LeftJustify;
  l.Position = TGIS_LabelPosition::UpRight;
  // The two flags are only switched on here. Passing false leaves whatever the layer already had;
  // it does not turn them off.
  if (bEveryLabel) {
    l.Duplicates = true;
    l.Overlap = true;
  }
}

} // namespace

// Builds the pages first and then fills them with values. The order at the end matters: the unit
// search sets default paths, the stored state is laid over them, and the setters then bring the
// controls in line with the result.
TfrmGPS::TfrmGPS(QWidget *Owner)
    : QWidget(Owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FGPS(new TzkGPS(this)) {
  setObjectName(QStringLiteral("frmGPS"));
  setWindowTitle(QStringLiteral("Överföring till/från GPS"));
  auto *main = new QVBoxLayout(this);
  lblStep = Named(new QLabel(this), "lblStep");
  main->addWidget(lblStep);
  pcPages = Named(new QStackedWidget(this), "pcPages");
  main->addWidget(pcPages, 1);
  // A page's place in the stack is the order of these calls. ShowPage uses the page number as the
  // stack index, so a page added out of order would appear under another page's caption and
  // checks.
  auto page = [this](const char *name) {
    auto *w = Named(new QWidget(pcPages), name);
    pcPages->addWidget(w);
    return new QVBoxLayout(w);
  };

  QVBoxLayout *l = page("tsDirection");
  rbImport = Named(new QRadioButton(QStringLiteral("Från GPS till kartan"), this), "rbImport");
  rbExport = Named(new QRadioButton(QStringLiteral("Från kartan till GPS"), this), "rbExport");
  btnGPSBackup = Named(new QPushButton(QStringLiteral("Hämta foton och GPX-filer från extern enhet"), this), "btnGPSBackup");
  for (QWidget *w : std::initializer_list<QWidget *>{rbImport, rbExport, btnGPSBackup}) l->addWidget(w);
  l->addWidget(NamedLabel(this, "lblGPSBackup",
                          QStringLiteral("Fotona sparas i mappen för Bilder och GPX-filerna i Mina Mirvalo-filer\\GPS och "
                                         "visas i innehållsförteckningen")));
  l->addStretch();
  // The radio buttons react to clicked, which Qt does not emit for setChecked. SetMode and
  // SetCommun can therefore check a button without calling themselves again.
  connect(rbImport, &QRadioButton::clicked, this, [this] { SetMode(TzkGPSMode::gmImport); });
  connect(rbExport, &QRadioButton::clicked, this, [this] { SetMode(TzkGPSMode::gmExport); });
  connect(btnGPSBackup, &QPushButton::clicked, this, [this] { btnGPSBackupClick(); });

  l = page("tsLayers");
  lvLayers = Named(new QTreeWidget(this), "lvLayers");
  lvLayers->setHeaderLabels({QStringLiteral("Namn"), QStringLiteral("Sökväg")});
  lvLayers->setRootIsDecorated(false);
  l->addWidget(lvLayers);

  l = page("tsPoints");
  lvPoints = Named(new QTreeWidget(this), "lvPoints");
  lvPoints->setRootIsDecorated(false);
  // In this mode a plain click toggles one row and leaves the others, which matches how DoSelectWP
  // toggles single points from the map.
  lvPoints->setSelectionMode(QAbstractItemView::MultiSelection);
  l->addWidget(lvPoints, 1);
  auto *row = new QHBoxLayout;
  cbVisibleArea = Named(new QCheckBox(QStringLiteral("Synligt område"), this), "cbVisibleArea");
  cbPrelInvPkt = Named(new QCheckBox(QStringLiteral("Preliminära invpkt"), this), "cbPrelInvPkt");
  cbVisibleArea->setChecked(true);
  cbPrelInvPkt->setChecked(true);
  btnSearchPoints = Named(new QPushButton(QStringLiteral("Söker ut punkter enligt villkor"), this), "btnSearchPoints");
  btnZoomSelected = Named(new QPushButton(QStringLiteral("Zoomar kartan för att visa valda punkter"), this), "btnZoomSelected");
  lblSelectedPointCount = Named(new QLabel(this), "lblSelectedPointCount");
  for (QWidget *w : std::initializer_list<QWidget *>{cbVisibleArea, cbPrelInvPkt, btnSearchPoints, btnZoomSelected, lblSelectedPointCount})
    row->addWidget(w);
  l->addLayout(row);
  connect(btnSearchPoints, &QPushButton::clicked, this, [this] { SearchPoints(); });
  connect(btnZoomSelected, &QPushButton::clicked, this, [this] {
    if (!exportLayer() || !zkDefs || !zkDefs->Viewer()) return;
    // An empty extent stands for no selected shape found yet, so the first one replaces it and
    // later ones widen it. With nothing selected the map stays where it is.
    TGIS_Extent ext = GisNoWorld();
    for (TGIS_Shape *shp : exportLayer()->Loop())
      if (shp->IsSelected()) ext = ext.IsEmpty() ? shp->Extent() : GisMaxExtent(ext, shp->Extent());
    if (!ext.IsEmpty()) zkDefs->Viewer()->SetVisibleExtent(ext);
  });
  connect(lvPoints->header(), &QHeaderView::sectionClicked, this, [this](int col) { chooseColumn(col); });
  connect(lvPoints, &QTreeWidget::itemSelectionChanged, this, [this] {
    // SearchPoints and DoSelectWP set this flag while they change rows themselves. Without it each
    // row change would run this loop and write a half-finished selection back to the shapes.
    if (FbListBusy || !exportLayer()) return;
    for (int i = 0; i < lvPoints->topLevelItemCount(); ++i) {
      QTreeWidgetItem *it = lvPoints->topLevelItem(i);
      if (TGIS_Shape *shp = exportLayer()->GetShape(it->data(0, Qt::UserRole).toLongLong())) shp->SetSelected(it->isSelected());
    }
    if (zkDefs && zkDefs->Viewer()) zkDefs->Viewer()->InvalidateWholeMap();
    updateCount();
  });

  l = page("tsCommun");
  rbUSB = Named(new QRadioButton(QStringLiteral("Garmin via USB med G7ToWin"), this), "rbUSB");
  rbCOM = Named(new QRadioButton(QStringLiteral("Garmin via serieport med G7ToWin"), this), "rbCOM");
  rbGPX = Named(new QRadioButton(QStringLiteral("GPX-fil (Oregon/Colorado)"), this), "rbGPX");
  cbComPort = Named(new QComboBox(this), "cbComPort");
  for (int i = 1; i <= 30; ++i) cbComPort->addItem(QStringLiteral("Com%1").arg(i));
  btnGPXPath = Named(new QPushButton(QStringLiteral("GPX-fil ..."), this), "btnGPXPath");
  lblGPXPath = Named(new QLabel(this), "lblGPXPath");
  for (QWidget *w : std::initializer_list<QWidget *>{rbUSB, rbCOM, cbComPort, rbGPX, btnGPXPath, lblGPXPath}) l->addWidget(w);
  l->addStretch();
  connect(rbUSB, &QRadioButton::clicked, this, [this] { SetCommun(TzkGPSCom::gcGarminUSBG7ToWin); });
  connect(rbCOM, &QRadioButton::clicked, this, [this] { SetCommun(TzkGPSCom::gcGarminCOMG7ToWin); });
  connect(rbGPX, &QRadioButton::clicked, this, [this] { SetCommun(TzkGPSCom::gcGPX); });
  // The list starts at Com1, so index 4 is port 5. The activated signal comes from the user's
  // choice alone, so setting the index in SetComPort does not come back here.
  connect(cbComPort, &QComboBox::activated, this, [this](int i) { FGPS->SetComPort(i + 1); });
  connect(btnGPXPath, &QPushButton::clicked, this, [this] { choosePath(btnGPXPath); });

  l = page("tsPaths");
  btnPathWP = Named(new QPushButton(QStringLiteral("Vägpunkter ..."), this), "btnPathWP");
  lblPathWP = Named(new QLabel(this), "lblPathWP");
  btnPathTracks = Named(new QPushButton(QStringLiteral("Spår ..."), this), "btnPathTracks");
  lblPathTracks = Named(new QLabel(this), "lblPathTracks");
  for (QWidget *w : std::initializer_list<QWidget *>{btnPathWP, lblPathWP, btnPathTracks, lblPathTracks}) l->addWidget(w);
  l->addStretch();
  connect(btnPathWP, &QPushButton::clicked, this, [this] { choosePath(btnPathWP); });
  connect(btnPathTracks, &QPushButton::clicked, this, [this] { choosePath(btnPathTracks); });

  l = page("tsRefSys");
  // An empty host. The shared chooser is placed in it by activated and handed back when the window
  // is hidden or destroyed.
  panCSSelect = Named(new QWidget(this), "panCSSelect");
  panCSSelect->setLayout(new QVBoxLayout);
  l->addWidget(panCSSelect, 1);

  l = page("tsConfirm");
  memConfirm = Named(new QPlainTextEdit(this), "memConfirm");
  memConfirm->setReadOnly(true);
  l->addWidget(memConfirm);
  l = page("tsResult");
  memResult = Named(new QPlainTextEdit(this), "memResult");
  memResult->setReadOnly(true);
  l->addWidget(memResult);

  lblStatus = Named(new QLabel(this), "lblStatus");
  main->addWidget(lblStatus);
  main->addLayout(
      WizardButtons(this, "btnRestart", "btnOk", [this](QPushButton *b) { buttonClick(b); })
          .Into(btnCancel, btnRestart, btnPrev, btnNext, btnOk));

  // Must be sized before the first ShowPage, which writes to each place by index; SetMode below
  // already leads there.
  FarrTS.assign(pgCount, -1);
  // The shared chooser starts from the program's reference system; a stored choice replaces it.
  if (TzkCSSelectPanel *cs = chooser(); cs && zkDefs->RefSysEPSG() > 0) cs->SetCSSelectEPSG(zkDefs->RefSysEPSG());
  // Has to come before readState, which keeps the folder found here for the GPX input file and
  // takes just the file name from the stored path.
  SearchUnit();
  readState();
  // Setting these values to themselves looks idle, but readState wrote straight into FGPS. The
  // setters are what check the right buttons, enable the matching controls and rebuild the page
  // sequence.
  SetMode(FGPS->Mode());
  SetCommun(FGPS->Communication());
  SetComPort(FGPS->ComPort());
  pathLabels();
  ShowPage(pgDirection);
}

TfrmGPS::~TfrmGPS() {
  // The shared chooser must not go down with this window.
  if (TzkCSSelectPanel *cs = chooser()) cs->GiveBack(panCSSelect);
  // The settings are written on destruction. Cancel merely hides the window, so it neither saves
  // nor discards the choices.
  writeState();
}

// Null when zkDefs is missing, so callers test the result before they use it.
TzkCSSelectPanel *TfrmGPS::chooser() const { return zkDefs ? zkCSSelectPanel(zkDefs) : nullptr; }

// ---- properties

void TfrmGPS::SetMode(TzkGPSMode v) {
  // The mode must be stored before ShowPage runs, since inSequence reads it to decide which pages
  // count.
  FGPS->SetMode(v);
  (v == TzkGPSMode::gmImport ? rbImport : rbExport)->setChecked(true);
  // The current page is shown again because a new mode changes the number of steps. The count test
  // keeps this from running while the stack is still incomplete.
  if (pcPages->count() == pgCount) ShowPage(CurrentPage());
}

void TfrmGPS::SetCommun(TzkGPSCom v) {
  FGPS->SetCommunication(v);
  (v == TzkGPSCom::gcGPX ? rbGPX : v == TzkGPSCom::gcGarminCOMG7ToWin ? rbCOM : rbUSB)->setChecked(true);
  cbComPort->setEnabled(v == TzkGPSCom::gcGarminCOMG7ToWin);
  btnGPXPath->setEnabled(v == TzkGPSCom::gcGPX);
  lblGPXPath->setEnabled(v == TzkGPSCom::gcGPX);
}

void TfrmGPS::SetComPort(int v) {
  // A port outside the list, below 1 or above 30, is ignored and the former port stays.
  if (v < 1 || v > cbComPort->count()) return;
  FGPS->SetComPort(v);
  cbComPort->setCurrentIndex(v - 1);
}

void TfrmGPS::SetPathGPXIn(const QString &v) {
  FGPS->SetPathGPXIn(v);
  pathLabels();
}
void TfrmGPS::SetPathGPXOut(const QString &v) {
  FGPS->SetPathGPXOut(v);
  pathLabels();
}
void TfrmGPS::SetPathWPIn(const QString &v) {
  FGPS->SetPathWPIn(v);
  pathLabels();
}
void TfrmGPS::SetPathTracksIn(const QString &v) {
  FGPS->SetPathTracksIn(v);
  pathLabels();
}

void TfrmGPS::pathLabels() {
  // One label serves both directions, so its text goes out of date when the mode changes. ShowPage
  // refreshes it when the communication page opens.
  lblGPXPath->setText(shown(Mode() == TzkGPSMode::gmImport ? PathGPXIn() : PathGPXOut()));
  lblPathWP->setText(shown(PathWPIn()));
  lblPathTracks->setText(shown(PathTracksIn()));
}

// ---- pages

bool TfrmGPS::inSequence(int iPage) const {
  // An export runs through direction, layers, points, communication, confirmation and result. An
  // import swaps layers and points for paths and reference system, so both have six of the eight
  // pages.
  const bool exp = Mode() == TzkGPSMode::gmExport;
  switch (iPage) {
  case pgLayers:
  case pgPoints: return exp;
  case pgPaths:
  case pgRefSys: return !exp;
  default: return true;
  }
}

QString TfrmGPS::pageCaption(int iPage) const { return QString::fromUtf8(kCaptions[iPage]); }

int TfrmGPS::CurrentPage() const { return pcPages->currentIndex(); }

// Rebuilds the page sequence for the current mode, then shows the page and prepares its content.
// Positions count only pages in the sequence: on import the communication page gets position 1 of
// 6, counted from 0, because the layer and point pages are passed over.
void TfrmGPS::ShowPage(int iPage) {
  TWaitCursor busy;
  FiPageCount = 0;
  FiPageCur = 0;
  for (int i = 0; i < pgCount; ++i) {
    FarrTS[size_t(i)] = inSequence(i) ? i : -1;
    if (FarrTS[size_t(i)] < 0) continue;
    if (i == iPage) FiPageCur = FiPageCount;
    ++FiPageCount;
  }
  // A page that the mode leaves out falls back to the first one, for instance when the mode
  // changes while such a page is open.
  if (!inSequence(iPage)) iPage = pgDirection, FiPageCur = 0;
  WizardButtonsEnable(FiPageCur, FiPageCount, btnRestart, btnPrev, btnOk, btnNext);
  pcPages->setCurrentIndex(iPage);
  if (iPage == pgLayers) fillLayers();
  // The search runs only for an empty list, so stepping back and forth keeps the user's selection.
  // CheckPage empties the list when a layer is confirmed, which is what brings on a new search.
  if (iPage == pgPoints && lvPoints->topLevelItemCount() == 0) SearchPoints();
  if (iPage == pgCommun) pathLabels();
  if (iPage == pgConfirm) fillConfirm();
  if (iPage == pgResult) {
    // Overrides the button states set above: once the result is shown, the way on is Restart or
    // closing the window, and stepping back into a finished transfer is blocked.
    btnRestart->setEnabled(true);
    for (QPushButton *b : {btnPrev, btnNext, btnOk}) b->setEnabled(false);
    btnCancel->setDefault(true);
  }
  lblStep->setText(WizardStepText(pageCaption(iPage), FiPageCur, FiPageCount));
}

// Rows hold path and name, not a pointer, so a layer that has left the map gives null and not a
// stale address. A lone row counts as chosen even when none is current.
TGIS_LayerVector *TfrmGPS::selectedLayer() const {
  QTreeWidgetItem *it = lvLayers->currentItem();
  if (!it && lvLayers->topLevelItemCount() == 1) it = lvLayers->topLevelItem(0);
  if (!it || !zkDefs || !zkDefs->Viewer()) return nullptr;
  for (TGIS_Layer *lay : zkDefs->Viewer()->Layers())
    if (lay->Path() == it->text(1) && lay->Name() == it->data(0, Qt::UserRole).toString())
      return dynamic_cast<TGIS_LayerVector *>(lay);
  return nullptr;
}

// Checks the current page and also commits its choices: the layer page sets the export layer and
// the suggested name column, the reference system page sets FiRefSys. A failure leaves its message
// in the status label and returns false, which keeps the wizard on the page.
bool TfrmGPS::CheckPage() {
  lblStatus->clear();
  const auto fail = [this](const char *msg) {
    lblStatus->setText(QString::fromUtf8(msg));
    return false;
  };
  switch (CurrentPage()) {
  case pgLayers: {
    if (lvLayers->topLevelItemCount() == 0) return fail("Det måste finnas minst ett punkttema i innehållsförteckningen");
    TGIS_LayerVector *lay = selectedLayer();
    if (!lay) return fail("Ett punkttema måste väljas för överföring");
    FlayExport = TGIS_LayerHandle(lay);
    // Rows of the former layer must go, or ShowPage would find the list filled and skip the search
    // for the new one.
    lvPoints->clear();
    // The box keeps its tick when disabled, so SearchPoints tests both that it is enabled and that
    // it is ticked.
    cbPrelInvPkt->setEnabled(TzkDefs::LayerIsInvPunkt(lay));
    if (!lay->IsOpened()) lay->Open();
    if (!lay->Active()) lay->SetActive(true);
    // Just a suggestion. SearchPoints looks the name up among the layer's fields and takes the
    // first column when it is not there.
    FsFldWPName = TzkDefs::LayerIsInvPunkt(lay) ? QStringLiteral("Yta") : QString();
    if (zkDefs && zkDefs->LegendSteps()) zkDefs->LegendSteps()->Refresh();
    return true;
  }
  case pgPoints:
    if (lvPoints->topLevelItemCount() == 0) return fail("Inga punkter valda för överföring");
    if (FsFldWPName.isEmpty()) return fail("Inga kolumn vald som namn på vägpunkterna");
    return true;
  case pgCommun:
    // The default input path from SearchUnit ends in *.gpx, which is a pattern and not a file, so
    // this check makes the user pick a real one.
    if (Mode() == TzkGPSMode::gmImport && Commun() == TzkGPSCom::gcGPX && !QFileInfo(PathGPXIn()).isFile())
      return fail("Aktuell GPX-fil måste finnas");
    return true;
  case pgPaths:
    if (PathWPIn().isEmpty()) return fail("Sökväg för vägpunkter måste anges");
    if (PathTracksIn().isEmpty()) return fail("Sökväg för spår måste anges");
    // Compared without regard to case, because on Windows two names that differ only in case are
    // the same file and one output would overwrite the other.
    if (PathWPIn().compare(PathTracksIn(), Qt::CaseInsensitive) == 0) return fail("Sökväg för vägpunkter och spår får ej vara samma");
    return true;
  case pgRefSys: {
    TzkCSSelectPanel *cs = chooser();
    if (!cs || cs->CSSelectEPSG() <= 0) return fail("Referenssystem måste anges");
    FiRefSys = cs->CSSelectEPSG();
    return true;
  }
  default: return true;
  }
}

// Does more than write the summary: on export it also hands the layer, the name field and the
// point ids to FGPS. The transfer depends on this page having been shown after the last change.
void TfrmGPS::fillConfirm() {
  QStringList lines;
  const QString kind = Commun() == TzkGPSCom::gcGarminUSBG7ToWin ? QStringLiteral("USB") : QStringLiteral("COM%1").arg(ComPort());
  if (Mode() == TzkGPSMode::gmImport) {
    if (Commun() == TzkGPSCom::gcGPX) lines << QStringLiteral("Överföring från GPX-fil: %1").arg(PathGPXIn());
    else lines << QStringLiteral("Överföring från Garmin, %1, med G7ToWin").arg(kind);
    TzkCSSelectPanel *cs = chooser();
    // runTransfer removes the line of an output that was not written by matching its whole text.
    // The two result lines must therefore be built from the same texts and paths in both places.
    lines << TxtResultWPs().arg(PathWPIn()) << TxtResultTracks().arg(PathTracksIn())
          << QStringLiteral(" - referenssystem: %1").arg(cs ? cs->btnCSSelect->text() : QString());
  } else {
    if (Commun() == TzkGPSCom::gcGPX) lines << QStringLiteral("Överföring till GPX-fil: %1").arg(PathGPXOut());
    else lines << QStringLiteral("Överföring till Garmin, %1, med G7ToWin").arg(kind);
    FGPS->SetExportLayer(exportLayer());
    FGPS->SetExportFld(FsFldWPName);
    std::vector<TGIS_Uid> &uids = FGPS->ExportUId();
    uids.clear();
    // No selected row means that the whole list is sent. Of 12 rows with 3 selected, 3 ids go
    // over; with none selected, 12 do. updateCount shows the number by the same rule.
    const bool any = !lvPoints->selectedItems().isEmpty();
    for (int i = 0; i < lvPoints->topLevelItemCount(); ++i) {
      QTreeWidgetItem *it = lvPoints->topLevelItem(i);
      if (!any || it->isSelected()) uids.push_back(it->data(0, Qt::UserRole).toLongLong());
    }
    lines << QStringLiteral(" - punkttema för överföring: %1").arg(exportLayer() ? exportLayer()->Path() : QString())
          << QStringLiteral(" - kolumn för namn på vägpunkterna i GPSen: %1").arg(FsFldWPName)
          << QStringLiteral(" - antalet punkter att föra över: %1").arg(uids.size());
  }
  memConfirm->setPlainText(lines.join(QLatin1Char('\n')));
}

void TfrmGPS::buttonClick(QPushButton *b) {
  const int cur = CurrentPage();
  // Walks in the given direction to the nearest page that belongs to the mode and does nothing
  // past either end. On import, Next from the direction page passes layers and points and lands on
  // communication.
  auto step = [&](int dir) {
    for (int i = cur + dir; i >= 0 && i < pgCount; i += dir)
      if (inSequence(i)) return ShowPage(i);
  };
  if (b == btnCancel) hide();
  else if (b == btnRestart) {
    // Restart keeps the chosen folders but takes the file names anew from TzkGPS, so a name the
    // user typed is replaced. The GPX file to read is left alone.
    if (!PathWPIn().isEmpty()) FGPS->SetPathWPIn(folderOf(PathWPIn()) + QLatin1Char('/') + TzkGPS::FileNameWPIn());
    if (!PathTracksIn().isEmpty()) FGPS->SetPathTracksIn(folderOf(PathTracksIn()) + QLatin1Char('/') + TzkGPS::FileNameTracksIn());
    if (!PathGPXOut().isEmpty()) FGPS->SetPathGPXOut(folderOf(PathGPXOut()) + QLatin1Char('/') + TzkGPS::FileNameGPXOut());
    pathLabels();
    ShowPage(pgDirection);
  } else if (b == btnNext) {
    if (CheckPage()) step(1);
  } else if (b == btnPrev) step(-1);
  else if (b == btnOk) {
    if (CheckPage()) runTransfer();
    else ShowPage(cur);
  }
}

void TfrmGPS::runTransfer() {
  ShowPage(pgResult);
  memResult->setPlainText(memConfirm->toPlainText());
  // The empty first entry becomes a blank line between the summary and the log on the result page.
  QStringList log{QString()};
  FGPS->SetLog(&log);
  if (TzkCSSelectPanel *cs = chooser(); cs && cs->CSSelectEPSG() > 0) FGPS->SetRefSys(cs->CSSelectEPSG());
  bool ok;
  {
    TWaitCursor busy;
    ok = FGPS->Execute();
  }
  // FGPS was lent a pointer to a local list, so it is taken back before the list goes out of
  // scope.
  FGPS->SetLog(nullptr);
  // The tracks first, then the waypoints: the files the import wrote.
  QStringList files;
  if (Mode() == TzkGPSMode::gmImport) {
    // An import names only what it wrote and says what it read: one that read no point with a
    // valid position writes nothing, so files at those paths stay as they were. Nothing read is
    // no finished transfer.
    const bool bGPX = Commun() == TzkGPSCom::gcGPX;
    // The reader for the chosen kind of communication holds the outcome. The other pointer is
    // null, so the lines below must keep following bGPX.
    const TzkGPX *gpx = bGPX ? FGPS->GPX() : nullptr;
    const TG7ToWin *unit = bGPX ? nullptr : FGPS->G7ToWin();
    const QStringList &written = bGPX ? gpx->FilesWritten() : unit->FilesWritten();
    QStringList lines = memResult->toPlainText().split(QLatin1Char('\n'));
    const std::pair<QString, QString> outputs[] = {{PathTracksIn(), TxtResultTracks().arg(PathTracksIn())},
                                                   {PathWPIn(), TxtResultWPs().arg(PathWPIn())}};
    for (const auto &[path, line] : outputs) {
      if (written.contains(path)) files << path;
      else lines.removeAll(line);
    }
    memResult->setPlainText(lines.join(QLatin1Char('\n')));
    // A run that succeeded but read no point turns into a failure here, which also keeps
    // addResultLayers from running.
    if (ok) ok = bGPX ? countPoints(log, gpx->PointsRead(), gpx->PointsSkipped())
                      : countPoints(log, unit->PointsRead(), unit->PointsSkipped());
  }
  if (ok && Mode() == TzkGPSMode::gmImport) addResultLayers(files);
  log << (ok ? QStringLiteral("Överföring klar") : QStringLiteral("Överföring felaktig"));
  for (const QString &s : log) memResult->appendPlainText(s);
}

// Logs the counts and tells whether the import gave anything. With 0 read and 4 skipped both lines
// are logged and the result is false; with 0 skipped the second line is left out.
bool TfrmGPS::countPoints(QStringList &log, int read, int skipped) {
  log << TxtPointsRead().arg(read);
  if (skipped > 0) log << TxtPointsSkipped().arg(skipped);
  return read > 0;
}

void TfrmGPS::addResultLayers(const QStringList &files) {
  TzkLegendSteps *legend = zkDefs ? zkDefs->LegendSteps() : nullptr;
  if (!legend) return;
  if (files.isEmpty()) return;
  const QString group = QStringLiteral("%1 - GPS").arg(zkDefs->AppString());
  // The group is looked up by name before one is made, so repeated imports gather in the same
  // group.
  QTreeWidgetItem *node = legend->FindNode(group);
  if (!node) node = legend->AddGroup(group);
  for (const QString &p : files) {
    try {
      if (!legend->AddThemeSingle(p, node, QFileInfo(p).completeBaseName())) continue;
      if (TGIS_LayerVector *lay = mapLayer(p)) labelBy(*lay, QStringLiteral("Namn"), false);
    } catch (const std::exception &) {
      // A file that does not open as a layer is passed over.
    }
  }
  legend->Refresh();
}

// ---- layers and points

void TfrmGPS::fillLayers() {
  // Runs whenever the layer page is shown, so the list follows the map as it is now. Clearing
  // loses the current row, which is found again through the export layer.
  lvLayers->clear();
  if (zkDefs && zkDefs->Viewer()) {
    for (TGIS_Layer *lay : zkDefs->Viewer()->Layers()) {
      auto *v = dynamic_cast<TGIS_LayerVector *>(lay);
      if (!v || v->DefaultShapeType() != TGIS_ShapeType::Point) continue;
      auto *it = new QTreeWidgetItem(lvLayers, {v->Caption().isEmpty() ? v->Name() : v->Caption(), v->Path()});
      // The first column may show a caption instead of the name, so the name is kept beside it for
      // selectedLayer to match on.
      it->setData(0, Qt::UserRole, v->Name());
      if (v == exportLayer()) lvLayers->setCurrentItem(it);
    }
  }
  lvLayers->setEnabled(lvLayers->topLevelItemCount() > 0);
  if (lvLayers->topLevelItemCount() == 1) lvLayers->setCurrentItem(lvLayers->topLevelItem(0));
}

// Refills the list from the export layer and selects anew by the two conditions. An earlier
// selection is not kept, neither in the list nor on the shapes.
void TfrmGPS::SearchPoints() {
  if (!exportLayer()) return;
  // Must be set before the list is cleared, since clearing and selecting rows send selection
  // changes that would otherwise write back to the shapes.
  FbListBusy = true;
  lvPoints->clear();
  lvPoints->hide();
  // Held in an optional so that the progress display can be ended before the list is shown again,
  // not at the end of the method.
  std::optional<TzkSplashScope> progress(std::in_place, zkProgress(zkDefs), QStringLiteral("Söker ut punkter"));
  QStringList cols;
  for (int i = 0; i < exportLayer()->FieldCount(); ++i) cols << exportLayer()->FieldInfo(i).Name;
  // A layer without fields still needs a column to show; its rows then carry a running number from
  // 1.
  if (cols.isEmpty()) cols << QStringLiteral("ID");
  lvPoints->setColumnCount(int(cols.size()));
  lvPoints->setHeaderLabels(cols);
  int remembered = 0;
  for (int i = 0; i < cols.size(); ++i)
    if (cols[i].compare(FsFldWPName, Qt::CaseInsensitive) == 0) remembered = i;
  // Without a viewer the whole world counts as visible, so the area condition shuts nothing out.
  const TGIS_Extent vis = zkDefs && zkDefs->Viewer() ? zkDefs->Viewer()->VisibleExtent() : GisWholeWorld();
  const bool prel = cbPrelInvPkt->isEnabled() && cbPrelInvPkt->isChecked();
  int row = 0;
  for (TGIS_Shape *shp : exportLayer()->Loop()) {
    ++row;
    shp->SetSelected(false);
    QStringList texts;
    if (exportLayer()->FieldCount() == 0) texts << QString::number(row);
    for (int i = 0; i < exportLayer()->FieldCount(); ++i) texts << shp->GetFieldAt(i).toString();
    auto *it = new QTreeWidgetItem(lvPoints, texts);
    it->setData(0, Qt::UserRole, qlonglong(shp->Uid()));
    bool sel = true;
    const TGIS_Extent e = shp->Extent();
    // The shape is left out when its box lies wholly to one side of the view; touching the edge
    // still counts as visible. With a view from X 100 to 200, a point at 200 stays and one at 201
    // drops out.
    if (cbVisibleArea->isChecked() && (e.XMax < vis.XMin || e.XMin > vis.XMax || e.YMax < vis.YMin || e.YMin > vis.YMax))
      sel = false;
    // With the condition on, a shape stays selected when BetesTyp is blank or 0 after trimming,
    // and any other value drops it. The test is passed over for layers without that field.
    if (prel && exportLayer()->FindField(QStringLiteral("BetesTyp")) >= 0) {
      const QString bt = shp->GetFieldAsString(QStringLiteral("BetesTyp")).trimmed();
      if (!bt.isEmpty() && bt != QLatin1String("0")) sel = false;
    }
    it->setSelected(sel);
    // The selection handler is held back during the fill, so row and shape are set side by side to
    // stay equal.
    shp->SetSelected(sel);
  }
  for (int i = 0; i < lvPoints->columnCount(); ++i) lvPoints->resizeColumnToContents(i);
  if (!lvPoints->selectedItems().isEmpty()) lvPoints->scrollToItem(lvPoints->selectedItems().first());
  progress.reset();
  lvPoints->show();
  FbListBusy = false;
  updateCount();
  if (zkDefs && zkDefs->Viewer()) zkDefs->Viewer()->InvalidateWholeMap();
  // Comes last because it needs the new headers; it marks the column and labels the map by it.
  chooseColumn(remembered);
}

void TfrmGPS::chooseColumn(int col) {
  if (col < 0 || col >= lvPoints->columnCount()) return;
  // The stand-by ID column is not a field of the layer, so it gives an empty name and no labels.
  FsFldWPName = exportLayer() && exportLayer()->FieldCount() > 0 ? lvPoints->headerItem()->text(col) : QString();
  // Only the chosen column carries the marker.
  for (int i = 0; i < lvPoints->columnCount(); ++i)
    lvPoints->headerItem()->setIcon(i, i == col ? style()->standardIcon(QStyle::SP_ArrowRight) : QIcon());
  if (exportLayer() && exportLayer()->Active() && !FsFldWPName.isEmpty()) {
    labelBy(*exportLayer(), FsFldWPName, false);
    if (zkDefs && zkDefs->Viewer()) zkDefs->Viewer()->InvalidateWholeMap();
  }
}

void TfrmGPS::updateCount() {
  const int n = lvPoints->topLevelItemCount();
  const int s = int(lvPoints->selectedItems().size());
  // With nothing selected the first number is the total, since the whole list would then be sent:
  // 12 rows show 12 before the slash, and 3 selected show 3.
  lblSelectedPointCount->setText(QStringLiteral("%1/").arg(s > 0 ? s : n) + CountText(n, QStringLiteral("punkt"), QStringLiteral("punkter")));
}

// Toggles the point of the export layer nearest to a map position, and its row with it. Returns
// true only when a point was hit, and does nothing unless the point page is showing.
bool TfrmGPS::DoSelectWP(const TGIS_Point &Pnt) {
  if (!isVisible() || CurrentPage() != pgPoints || !exportLayer() || !zkDefs || !zkDefs->Viewer()) return false;
  // The reach is in map units and shrinks as the map is zoomed in: a zoom of 2 gives 4 and a zoom
  // of 0.5 gives 16. A zoom of zero or less counts as 1, which avoids dividing by zero.
  const double tol = 8.0 / (zkDefs->Viewer()->Zoom() > 0 ? zkDefs->Viewer()->Zoom() : 1.0);
  TGIS_Shape *best = nullptr;
  double bestD = std::numeric_limits<double>::max();
  for (TGIS_Shape *shp : exportLayer()->Loop()) {
    // GetPoint below reads the first point, so shapes without points are passed over. Of several
    // at equal distance the first one found wins.
    if (shp->GetNumPoints() < 1) continue;
    const TGIS_Point p = shp->GetPoint(0, 0);
    const double d = std::hypot(p.X - Pnt.X, p.Y - Pnt.Y);
    if (d <= tol && d < bestD) best = shp, bestD = d;
  }
  if (!best) return false;
  best->ToggleSelected();
  zkDefs->Viewer()->InvalidateWholeMap();
  // The shape has already been toggled, so the row is toggled with the handler held back. This
  // relies on row and shape having been equal before the click.
  FbListBusy = true;
  for (int i = 0; i < lvPoints->topLevelItemCount(); ++i) {
    QTreeWidgetItem *it = lvPoints->topLevelItem(i);
    if (it->data(0, Qt::UserRole).toLongLong() != best->Uid()) continue;
    it->setSelected(!it->isSelected());
    lvPoints->scrollToItem(it);
  }
  FbListBusy = false;
  updateCount();
  return true;
}

// ---- paths

void TfrmGPS::choosePath(QPushButton *b) {
  TFileQuestion q;
  if (b == btnGPXPath) {
    q.Filter = QStringLiteral("GPX-filer (*.gpx)|*.gpx|Alla filer (*.*)|*.*");
    q.DefaultExt = QStringLiteral("gpx");
    // On export the user names a file to write, on import one that exists, so the two directions
    // use different dialogs and separate paths.
    if (Mode() == TzkGPSMode::gmExport) {
      q.Caption = QStringLiteral("Ange sökväg för GPX-fil att spara i");
      q.Folder = folderOf(PathGPXOut());
      q.FileName = QFileInfo(PathGPXOut()).fileName();
      const TFileAnswer a = Questions().SaveFile(q);
      if (a.Accepted && !a.Files.isEmpty()) SetPathGPXOut(a.Files.first());
    } else {
      q.Caption = QStringLiteral("Ange sökväg för GPX-fil att läsa in");
      q.Folder = folderOf(PathGPXIn());
      const TFileAnswer a = Questions().OpenFile(q);
      if (a.Accepted && !a.Files.isEmpty()) SetPathGPXIn(a.Files.first());
    }
    return;
  }
  const bool wp = b == btnPathWP;
  q.Filter = QStringLiteral("Shapefiler (*.shp)|*.shp|Alla filer (*.*)|*.*");
  q.DefaultExt = QStringLiteral("shp");
  q.Caption = wp ? QStringLiteral("Ange sökväg för shapefil att spara besökspunkter")
                 : QStringLiteral("Ange sökväg för shapefil att spara spår");
  const QString cur = wp ? PathWPIn() : PathTracksIn();
  q.Folder = folderOf(cur);
  q.FileName = QFileInfo(cur).fileName();
  const TFileAnswer a = Questions().SaveFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  const QString chosen = a.Files.first();
  const QString other = wp ? PathTracksIn() : PathWPIn();
  // The other output follows into the chosen folder under its own name. Choosing D:/ny/punkter.shp
  // while the tracks are at C:/gps/spar.shp moves the tracks to D:/ny/spar.shp.
  const QString moved = folderOf(chosen) + QLatin1Char('/') + QFileInfo(other).fileName();
  if (wp) {
    FGPS->SetPathWPIn(chosen);
    FGPS->SetPathTracksIn(moved);
  } else {
    FGPS->SetPathTracksIn(chosen);
    FGPS->SetPathWPIn(moved);
  }
  pathLabels();
}

void TfrmGPS::SearchUnit() {
  const QString dir = FGPS->GPSDir();
  // The program's own GPS folder is the default and stays when no unit is found below.
  FGPS->SetPathGPXIn(dir + QStringLiteral("/*.gpx"));
  FGPS->SetPathGPXOut(dir + QLatin1Char('/') + TzkGPS::FileNameGPXOut());
  TzkCDDVD drives;
  drives.DrivesReadyGet();
  for (const QString &root : drives.Log()) {
    const QString gpx = QDir(root).filePath(QStringLiteral("Garmin/GPX"));
    // A drive counts as a unit only with both the device file and the GPX folder in place. The
    // first such drive is used and the search stops.
    if (!QFileInfo(QDir(root).filePath(QStringLiteral("Garmin/GarminDevice.xml"))).isFile() || !QFileInfo(gpx).isDir()) continue;
    FGPS->SetPathGPXIn(gpx + QStringLiteral("/*.gpx"));
    FGPS->SetPathGPXOut(gpx + QLatin1Char('/') + TzkGPS::FileNameGPXOut());
    break;
  }
}

// ---- copy from a unit

namespace {

QStringList readyDrives() {
  TzkCDDVD drives;
  drives.DrivesReadyGet();
  return drives.Log();
}

// Copies the files into sDest (made when missing), each replacing one of its name; the number
// that were copied.
int copyInto(const QString &sSrcDir, const QStringList &files, const QString &sDest, QStringList *copied = nullptr) {
  QDir().mkpath(sDest);
  TzkSplash &progress = zkProgress(zkDefs);
  int n = 0;
  for (const QString &f : files) {
    const QString dst = QDir(sDest).filePath(f);
    progress.ShowMsg(QStringLiteral("Kopierar: ") + QDir(sSrcDir).filePath(f));
    // QFile::copy refuses to overwrite, so an existing file has to be removed first.
    if (QFileInfo::exists(dst)) QFile::remove(dst);
    // A file that fails to copy is left out of both the count and the list, so the legend is not
    // given a path from a failed copy.
    if (!QFile::copy(QDir(sSrcDir).filePath(f), dst)) continue;
    ++n;
    if (copied) *copied << dst;
  }
  return n;
}

} // namespace

// Looks one level down, in the subfolders of DCIM, and keeps each subfolder's name under the
// target. Files lying directly in DCIM are not taken. QDir matches name filters without regard to
// case, so IMG_1.JPG is included.
int TfrmGPS::CopyPhotos(const QString &sTarget) {
  int n = 0;
  for (const QString &root : readyDrives()) {
    const QDir dcim(QDir(root).filePath(QStringLiteral("DCIM")));
    if (!dcim.exists()) continue;
    for (const QString &sub : dcim.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
      const QString src = dcim.filePath(sub);
      const QStringList files = QDir(src).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
      if (!files.isEmpty()) n += copyInto(src, files, QDir(sTarget).filePath(sub));
    }
  }
  return n;
}

int TfrmGPS::CopyGPXFiles(const QString &sTarget) {
  TzkLegendSteps *legend = zkDefs ? zkDefs->LegendSteps() : nullptr;
  const QString groupName = QStringLiteral("%1 - GPS %2").arg(zkDefs ? zkDefs->AppString() : QString(), TzkGPS::TimeStamp());
  QTreeWidgetItem *group = nullptr;
  int n = 0;
  for (const QString &root : readyDrives()) {
    const QDir gpx(QDir(root).filePath(QStringLiteral("Garmin/GPX")));
    if (!gpx.exists()) continue;
    // The first entry stands for the GPX folder itself, followed by its direct subfolders; deeper
    // levels are not searched.
    QStringList folders{QString()};
    folders += gpx.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &sub : folders) {
      const QString src = sub.isEmpty() ? gpx.path() : gpx.filePath(sub);
      const QStringList files = QDir(src).entryList({QStringLiteral("*.gpx")}, QDir::Files, QDir::Name);
      if (files.isEmpty()) continue;
      QStringList copied;
      n += copyInto(src, files, sub.isEmpty() ? sTarget : QDir(sTarget).filePath(sub), &copied);
      if (!legend || copied.isEmpty()) continue;
      // The group is made when the first copied file needs it, so a run that copies nothing leaves
      // no empty group in the legend.
      if (!group && !(group = legend->FindNode(groupName))) group = legend->AddGroup(groupName);
      // A subfolder's files go into a group of its name inside the unit's group.
      QTreeWidgetItem *node = group;
      if (!sub.isEmpty()) {
        node = nullptr;
        for (QTreeWidgetItemIterator it(group->child(0)); *it && !node; ++it)
          if ((*it)->text(0) == sub && isInside(*it, group)) node = *it;
        if (!node) node = legend->AddGroupAt(group, sub);
      }
      for (const QString &f : copied) {
        try {
          if (!legend->AddThemeSingle(f, node, QFileInfo(f).completeBaseName())) continue;
          TGIS_LayerVector *lay = mapLayer(f);
          if (!lay) continue;
          if (!lay->IsOpened()) lay->Open();
          // These layers also allow duplicate and overlapping labels, unlike the imported ones, so
          // that crowded points keep their names.
          if (lay->FindField(QStringLiteral("Name")) >= 0) labelBy(*lay, QStringLiteral("Name"), true);
        } catch (const std::exception &) {
          // A file that does not open as a layer is not added.
        }
      }
    }
  }
  if (n > 0 && legend) legend->Refresh();
  return n;
}

// Copies photos first and GPX files second. Each part has its own scope, so its progress display
// and wait cursor are gone before the next begins and before the message box waits for the user.
void TfrmGPS::btnGPSBackupClick() {
  const QString pictures = zkDefs ? zkDefs->MyPictures() : QString();
  QString photoTarget;
  int photos = 0;
  // Without a pictures folder the photo search is skipped, and the report shows 0 photos and no
  // folder.
  if (!pictures.isEmpty()) {
    TWaitCursor busy;
    TzkSplashScope progress(zkProgress(zkDefs), QStringLiteral("Söker bilder på extern enhet ..."));
    photoTarget = pictures + QStringLiteral("/Mirvalo/") + TzkGPS::TimeStamp();
    photos = CopyPhotos(photoTarget);
  }
  const QString gpxTarget = FGPS->GPSDir() + QLatin1Char('/') + TzkGPS::TimeStamp();
  int gpx;
  {
    TWaitCursor busy;
    TzkSplashScope progress(zkProgress(zkDefs), QStringLiteral("Söker GPX-filer på extern enhet ..."));
    gpx = CopyGPXFiles(gpxTarget);
  }
  Questions().MessageBox({mtInformation, QString(),
                          QStringLiteral("Destinationsmapp för GPX-filer: %1\rAntal kopierade GPX-filer: %2\r\r"
                                         "Destinationsmapp för bilder: %3\rAntal kopierade bilder: %4")
                              .arg(gpxTarget, QString::number(gpx), photoTarget, QString::number(photos))});
}

// ---- state

void TfrmGPS::readState() {
  // FFormShape stays null in this case, which writeState tests for.
  if (!zkDefs) return;
  const QString key = TzkGPS::KeyGPSForm();
  FFormShape = std::make_unique<TzkShapeForm>(this);
  // The stored choices count only with the placement the window saved beside them.
  const bool placed = FFormShape->Open(key);
  FFormShape->Close();
  if (!placed) return;
  // writeState stores these as the enum's integer values, so the numbers tested here must agree
  // with the enums. An unknown number falls back to import and to USB.
  FGPS->SetMode(zkDefs->ValueGet(key, QStringLiteral("GPSMode"), 0) == 1 ? TzkGPSMode::gmExport : TzkGPSMode::gmImport);
  const int com = zkDefs->ValueGet(key, QStringLiteral("GPSCommun"), 0);
  FGPS->SetCommunication(com == 2 ? TzkGPSCom::gcGPX : com == 1 ? TzkGPSCom::gcGarminCOMG7ToWin : TzkGPSCom::gcGarminUSBG7ToWin);
  const int port = zkDefs->ValueGet(key, QStringLiteral("GPSComPort"), 1);
  if (port >= 1 && port <= 30) FGPS->SetComPort(port);
  const QString in = zkDefs->ValueGet(key, QStringLiteral("GPXPathIn"), QString());
  if (!in.isEmpty()) {
    // The unit may have another drive letter this time, so the folder comes from SearchUnit and
    // just the name from the stored path: with E:/GPX/tur.gpx stored and F:/GPX found, the result
    // is F:/GPX/tur.gpx.
    const QString unit = folderOf(FGPS->PathGPXIn());
    FGPS->SetPathGPXIn(FGPS->PathGPXIn().isEmpty() ? in : unit + QLatin1Char('/') + QFileInfo(in).fileName());
  }
  const QString wp = zkDefs->ValueGet(key, QStringLiteral("GPSPathInWP"), QString());
  // Only the folder is stored for the two shapefiles; the file name is taken fresh from TzkGPS.
  if (!wp.isEmpty()) FGPS->SetPathWPIn(wp + QLatin1Char('/') + TzkGPS::FileNameWPIn());
  const QString tr = zkDefs->ValueGet(key, QStringLiteral("GPSPathInTracks"), QString());
  if (!tr.isEmpty()) FGPS->SetPathTracksIn(tr + QLatin1Char('/') + TzkGPS::FileNameTracksIn());
  // -1 means that nothing has been chosen, and activated passes on positive codes only, so the
  // chooser then keeps what it has.
  FiRefSys = zkDefs->ValueGet(key, QStringLiteral("GPSRefSys"), -1);
}

void TfrmGPS::writeState() {
  if (!zkDefs || !FFormShape) return;
  const QString key = TzkGPS::KeyGPSForm();
  const bool saved = FFormShape->Save(key);
  FFormShape->Close();
  // Without a saved placement the choices are not stored either, since readState would ignore
  // them.
  if (!saved) return;
  zkDefs->ValueSet(key, QStringLiteral("GPSMode"), int(Mode()));
  zkDefs->ValueSet(key, QStringLiteral("GPSCommun"), int(Commun()));
  zkDefs->ValueSet(key, QStringLiteral("GPSComPort"), ComPort());
  if (!PathGPXIn().isEmpty()) zkDefs->ValueSet(key, QStringLiteral("GPXPathIn"), PathGPXIn());
  if (!PathGPXOut().isEmpty()) zkDefs->ValueSet(key, QStringLiteral("GPXPathOut"), PathGPXOut());
  if (!PathWPIn().isEmpty()) zkDefs->ValueSet(key, QStringLiteral("GPSPathInWP"), folderOf(PathWPIn()));
  if (!PathTracksIn().isEmpty()) zkDefs->ValueSet(key, QStringLiteral("GPSPathInTracks"), folderOf(PathTracksIn()));
  zkDefs->ValueSet(key, QStringLiteral("GPSRefSys"), FiRefSys);
}

// Runs when the window is shown or becomes active. It fetches the shared chooser, puts this
// window's own reference system back in it, and checks that the export layer is still on the map.
void TfrmGPS::activated() {
  if (TzkCSSelectPanel *cs = chooser()) {
    cs->LendTo(panCSSelect);
    if (FiRefSys > 0) cs->SetCSSelectEPSG(FiRefSys);
  }
  if (!FlayExport.IsEmpty() && zkDefs && zkDefs->Viewer()) {
    const auto &lays = zkDefs->Viewer()->Layers();
    // The layer can be removed while another window is in use. The handle and both lists are then
    // dropped and the wizard starts over, so no later step works on a layer that is gone.
    if (!exportLayer() || std::find(lays.begin(), lays.end(), exportLayer()) == lays.end()) {
      FlayExport = {};
      lvLayers->clear();
      lvPoints->clear();
      buttonClick(btnRestart);
    }
  }
}

void TfrmGPS::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  activated();
}

void TfrmGPS::changeEvent(QEvent *e) {
  QWidget::changeEvent(e);
  // On losing focus the chosen code is remembered, but only while the chooser still sits in this
  // window; otherwise a choice made elsewhere would be taken for this one's.
  if (e->type() != QEvent::ActivationChange) return;
  if (isActiveWindow()) activated();
  else if (TzkCSSelectPanel *cs = chooser(); cs && cs->parentWidget() == panCSSelect && cs->CSSelectEPSG() > 0)
    FiRefSys = cs->CSSelectEPSG();
}

void TfrmGPS::hideEvent(QHideEvent *e) {
  if (TzkCSSelectPanel *cs = chooser()) {
    // Read before GiveBack, because the parent test holds only while the chooser is still lent to
    // this window.
    if (cs->parentWidget() == panCSSelect && cs->CSSelectEPSG() > 0) FiRefSys = cs->CSSelectEPSG();
    cs->GiveBack(panCSSelect);
  }
  QWidget::hideEvent(e);
}
