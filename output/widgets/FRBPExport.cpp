/*
 * Drives the plan export as a wizard of stacked pages around one export object. The constructor
 * builds the pages and loads stored settings into them, most box and list handlers write changes
 * straight back, and the destructor stores the settings again. ModeSet picks the kind of export,
 * and PageShow works out from it which pages take part, the step number and which buttons are
 * live. Buttons meet in btnClick: going forward first passes PageIsOk, which also collects the
 * choices of the GPS and disc pages. The seasons are the exception, copied by tsOptionsHide as
 * their page is left, so they must be stored before the export starts from the confirm page.
 */
#include "output/widgets/FRBPExport.h"

#include "core/zkCDDVD.h"
#include "core/zkDefs.h"
#include "core/widgets/zkShapeForm.h"
#include "kit/GisLayerFactory.h"
#include "output/zkOutputHooks.h"
#include "platform/Questions.h"
#include "plan/zkSameByar.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/ModalRun.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The caption is kept as the window title of a page that is never a window of its own, so Qt does
// not draw it. caption() reads it back for the step line, and PageShow rewrites the one on
// tsOutDirName to suit the mode.
QWidget *page(const char *name, const char *caption) {
  auto *w = Named(new QWidget, name);
  w->setWindowTitle(QString::fromUtf8(caption));
  return w;
}

// A label that reports clicks and double clicks.
class TClickLabel : public QLabel {
public:
  // May be left unset; both handlers test it before calling. The class has no Q_OBJECT and so
  // cannot declare a signal, which is why the click is passed on through a plain function.
  std::function<void()> OnClick;

protected:
  // Acts on release, and for the left button only. The base handler is not called, so a label of
  // this class has no text selection or link handling on release.
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (e->button() == Qt::LeftButton && OnClick) OnClick();
  }
  void mouseDoubleClickEvent(QMouseEvent *) override {
    if (OnClick) OnClick();
  }
};

// The order is shared by index with cbArstid, the seasons array in the constructor and the flags
// array in tsOptionsHide. Moving an entry in one of them alone would store the tick of one season
// under another.
const char *const kArstidCaptions[8] = {"Förvinter", "Vinter", "Vårvinter", "Vår", "Försommar", "Sommar", "Sensommar", "Höst"};
// A4 must stay at index 2, the row the constructor falls back to when the stored size is not in
// the list. The shown text is also the stored value here.
const QStringList kPageSizes = {QStringLiteral("A2"), QStringLiteral("A3"), QStringLiteral("A4")};
// The index ties the stored value to the row in cmbMapDPI, whose first row shows another text than
// the "<>" stored for it. Values are therefore saved by index, not by the text in the box.
const QStringList kDPIs = {QStringLiteral("<>"),  QStringLiteral("300"), QStringLiteral("450"),  QStringLiteral("600"),
                           QStringLiteral("750"), QStringLiteral("900"), QStringLiteral("1050"), QStringLiteral("1200")};

}  // namespace

// The order matters: widgets first, then stored values, then the copy of those values into the
// widgets, and last the first page. Handlers are already connected during the copy, so a box that
// changes writes the value it was just given back to the export.
TfrmRBPExport::TfrmRBPExport(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmRBPExport"));
  setWindowTitle(QStringLiteral("Export av renbruksplaner"));
  FExport = new TzkRBPExport(this);
  FExport->SetMode(emInternal);
  buildPages();
  FFormShape = std::make_unique<TzkShapeForm>(this);
  // Without zkDefs or a key nothing is read, and the export keeps its own defaults in internal
  // mode.
  const QString sKey = zkDefs ? zkDefs->KeyAppExport() : QString();
  if (!sKey.isEmpty()) {
    FFormShape->Open(sKey);
    FExport->DoClip = FFormShape->ValueGet(QStringLiteral("DoClip"), false);
    FExport->InvPktAddImg = FFormShape->ValueGet(QStringLiteral("InvPktAddImg"), true);
    FExport->BetesSynAddServerPointsOnly = FFormShape->ValueGet(QStringLiteral("BetesSynAddServerPointsOnly"), true);
    FExport->BurnResult = FFormShape->ValueGet(QStringLiteral("BurnResult"), true);
    FExport->SetBackGroundLayer(FFormShape->ValueGet(QStringLiteral("BackGroundLayer"), QString()));
    const int iMode = FFormShape->ValueGet(QStringLiteral("ExportMode"), int(emInternal));
    // A stored number outside the known modes is ignored, and internal mode set above stays. The
    // range matters because ModeSet uses the mode as an index into its radio buttons.
    if (iMode > emNone && iMode <= emLavInv) FExport->SetMode(TRBPExportMode(iMode));
    FExport->SummarySettings().Read();
  }
  FbBackgroundLMTopoWeb = false;
  const TzkRBPSummarySettings &ss = FExport->SummarySettings();
  // The table holds copies of the flags, taken before a box is touched, so handlers that write to
  // the settings during the loop cannot change what later boxes receive.
  const std::pair<QCheckBox *, bool> flags[] = {
      {cbDoIntro, ss.DoIntro},     {cbDoStat, ss.DoStat},         {cbDoGPS, ss.DoGPS},
      {cbDoMap, ss.DoMap},         {cbDoMapAllaArstider, ss.DoMapAllaArstider}, {cbDoMapPerArstid, ss.DoMapPerArstid},
      {cbDoMapAtgard, ss.DoMapAtgard}, {cbDoMapLagUtn, ss.DoMapLagUtn}, {cbDoBeskr, ss.DoBeskr},
      {cbDoTrakter, ss.DoTrakter}, {cbDoBetesland, ss.DoBetesland}};
  for (const auto &[cb, on] : flags) cb->setChecked(on);
  // indexOf gives -1 for a value not in the list; the size then falls back to A4 and the
  // resolution to the first row.
  const int iPage = int(kPageSizes.indexOf(ss.PageSize));
  const int iDPI = int(kDPIs.indexOf(ss.MapDPI));
  cmbPageSize->setCurrentIndex(iPage >= 0 ? iPage : 2);
  cmbMapDPI->setCurrentIndex(iDPI >= 0 ? iDPI : 0);
  cmbBLLegend->setCurrentIndex(int(ss.BLLegend));
  // Set by hand, since toggled is sent only on a change: with DoStat stored as false the box was
  // never ticked, no handler ran, and the GPS box would still be enabled. The same goes for the
  // GPS page on the next line.
  cbDoGPS->setEnabled(ss.DoStat);
  tsGPS->setEnabled(ss.DoGPS);
  // "<>" is the stored mark for no background; the label then stays empty.
  if (FExport->BackGroundLayer() != u"<>") lblBackGroundLayer->setText(FExport->BackGroundLayer());
  // Log lines reach the result page as the export reports them. The callback holds this dialog, so
  // the destructor takes it away again.
  FExport->OnLog = [this](const QString &sLine) { memoResult->appendPlainText(sLine); };
  // One slot for each page in the stack. PageShow writes to the slots by index, so they must exist
  // before ModeSet calls it.
  FarrTS.assign(size_t(pcExport->count()), nullptr);
  // The mode is already set in the export; this call brings the radio button, window title, page
  // set and proposed output name in line with it.
  ModeSet(FExport->Mode());
  PageShow(tsExportMode);
  btnNext->setFocus();
  cbClip->setChecked(FExport->DoClip);
  cbInvPktAddImg->setChecked(FExport->InvPktAddImg);
  cbBetesSynAddServerPointsOnly->setChecked(FExport->BetesSynAddServerPointsOnly);
  cbBurnResult->setChecked(FExport->BurnResult);
  cbClipToViewer->setChecked(FExport->DoClipVisibleExtent);
  cbClipEveryPolyToViewer->setChecked(FExport->DoClipEverPolyToVisibleExtent);
  // Needed beside the handler, which does not run when the stored value equals the state the box
  // already had.
  cbClipEveryPolyToViewer->setEnabled(cbClipToViewer->isChecked());
  // The season boxes have no handlers. They are filled here once and read back in tsOptionsHide.
  const bool seasons[8] = {FExport->ExportForVinter, FExport->ExportVinter,  FExport->ExportVarVinter, FExport->ExportVar,
                           FExport->ExportForSommar, FExport->ExportSommar, FExport->ExportSenSommar, FExport->ExportHost};
  for (int i = 0; i < 8; ++i) cbArstid[i]->setChecked(seasons[i]);
}

TfrmRBPExport::~TfrmRBPExport() {
  // The values are written only if the form's own state could be saved under the key. The summary
  // settings below are saved whatever happened here.
  if (zkDefs && FFormShape->Save(zkDefs->KeyAppExport())) {
    FFormShape->ValueSet(QStringLiteral("DoClip"), FExport->DoClip);
    FFormShape->ValueSet(QStringLiteral("InvPktAddImg"), FExport->InvPktAddImg);
    FFormShape->ValueSet(QStringLiteral("BetesSynAddServerPointsOnly"), FExport->BetesSynAddServerPointsOnly);
    FFormShape->ValueSet(QStringLiteral("BurnResult"), FExport->BurnResult);
    FFormShape->ValueSet(QStringLiteral("BackGroundLayer"), FExport->BackGroundLayer());
    FFormShape->ValueSet(QStringLiteral("ExportMode"), int(FExport->Mode()));
  }
  FExport->SummarySettings().Save();
  // The export object is not deleted in this body, so it can still exist while the dialog's
  // children are torn down. Without the callback it cannot write to memoResult by then.
  FExport->OnLog = nullptr;
}

int TfrmRBPExport::ShowModal() { return zkRunModal(*this, &QDialog::exec); }

// Creates every page and connects its handlers. It runs once, from the constructor, after FExport
// exists, because the handlers and the settings reference below use it.
void TfrmRBPExport::buildPages() {
  auto *main = new QVBoxLayout(this);
  panStep = Named(new QLabel, "panStep");
  main->addWidget(panStep);
  pcExport = Named(new QStackedWidget, "pcExport");
  main->addWidget(pcExport, 1);

  // Mode.
  tsExportMode = page("tsExportMode", "Välj typ av export");
  {
    auto *l = new QVBoxLayout(tsExportMode);
    const std::pair<QRadioButton **, std::pair<const char *, const char *>> radios[] = {
        {&rbExportInternal, {"rbExportInternal", "Intern mottagare - alla data (shapefiler och Google Earth (KML))"}},
        {&rbExportExternal, {"rbExportExternal", "Extern mottagare - filtrerade data (shapefiler och Google Earth (KML))"}},
        {&rbExportKML, {"rbExportKML", "Google Earth (KML) (betestrakter, kärnområden och nyckelområden utan uppgifter)"}},
        {&rbExportReport, {"rbExportReport", "Sammanställningsrapport (PDF och ev kartor som JPG)"}},
        {&rbExportBetesSyn, {"rbExportBetesSyn", "Underlag för betessyn till Videzizoza"}},
        {&rbExportLavInv, {"rbExportLavInv", "Lavinventering till SLU"}}};
    // Paired by index with the radio buttons above, so both lists must be kept in the same order.
    const TRBPExportMode modes[] = {emInternal, emExternal, emKML, emReport, emBetesSyn, emLavInv};
    for (int i = 0; i < 6; ++i) {
      *radios[i].first = Named(new QRadioButton(QString::fromUtf8(radios[i].second.second)), radios[i].second.first);
      l->addWidget(*radios[i].first);
      const TRBPExportMode mode = modes[i];
      // clicked comes only from the user, not from setChecked. With toggled instead, the
      // setChecked at the end of ModeSet would call ModeSet again.
      connect(*radios[i].first, &QRadioButton::clicked, this, [this, mode] { ModeSet(mode); });
    }
    l->addStretch();
  }
  // Options.
  tsOptions = page("tsOptions", "Ange inställningar för exporten");
  {
    auto *l = new QVBoxLayout(tsOptions);
    cbClip = Named(new QCheckBox(QStringLiteral("Klipp kärnområden till betestrakter och nyckelområden  till kärnområden")), "cbClip");
    cbClipToViewer = Named(new QCheckBox(QStringLiteral("Exportera endast det område som visas på skärmen")), "cbClipToViewer");
    cbClipEveryPolyToViewer = Named(
        new QCheckBox(QStringLiteral("Klipp alla betesland så att endast den del som syns på skärmen kommer med")),
        "cbClipEveryPolyToViewer");
    gbArstider = Named(new QGroupBox(QStringLiteral(" Ange vilka årstider som ska exporteras ")), "gbArstider");
    auto *g = new QVBoxLayout(gbArstider);
    // No handler is connected: the choice is checked in PageIsOk and copied to the export when
    // PageShow leaves the page.
    for (int i = 0; i < 8; ++i) {
      cbArstid[i] = new QCheckBox(QString::fromUtf8(kArstidCaptions[i]));
      cbArstid[i]->setObjectName(QStringLiteral("cbArstid%1").arg(i));
      g->addWidget(cbArstid[i]);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{cbClip, cbClipToViewer, cbClipEveryPolyToViewer, gbArstider})
      l->addWidget(w);
    l->addStretch();
    connect(cbClip, &QCheckBox::toggled, this, [this](bool on) { FExport->DoClip = on; });
    // Turning this off greys the dependent box but keeps its tick, so the earlier choice is back
    // when it is turned on again.
    connect(cbClipToViewer, &QCheckBox::toggled, this, [this](bool on) {
      FExport->DoClipVisibleExtent = on;
      cbClipEveryPolyToViewer->setEnabled(on);
    });
    connect(cbClipEveryPolyToViewer, &QCheckBox::toggled, this, [this](bool on) { FExport->DoClipEverPolyToVisibleExtent = on; });
  }
  // Output.
  tsOutDirName = page("tsOutDirName", "Ange mappnamn för exporten");
  {
    auto *l = new QHBoxLayout(tsOutDirName);
    lblOutDirNameHeader = Named(new QLabel(QStringLiteral("Mappnamn:")), "lblOutDirNameHeader");
    btnOutDirName = Named(new QPushButton(QStringLiteral("...")), "btnOutDirName");
    // The label takes clicks too, so pressing the shown name opens the same question as the "..."
    // button.
    auto *lbl = new TClickLabel;
    lbl->OnClick = [this] { actOutDirNameExecute(); };
    lblOutDirName = Named<QLabel>(lbl, "lblOutDirName");
    l->addWidget(lblOutDirNameHeader);
    l->addWidget(lblOutDirName, 1);
    l->addWidget(btnOutDirName);
    connect(btnOutDirName, &QPushButton::clicked, this, [this] { actOutDirNameExecute(); });
  }
  // Report settings.
  tsExportSummarySettings = page("tsExportSummarySettings", "Ange inställningar för sammanställningsrapporten");
  {
    auto *l = new QVBoxLayout(tsExportSummarySettings);
    auto *bg = new QHBoxLayout;
    bg->addWidget(new QLabel(QStringLiteral("Sökväg till bakgrundsskikt:")));
    auto *lbl = new TClickLabel;
    lbl->OnClick = [this] { lblBackGroundLayerClick(); };
    lblBackGroundLayer = Named<QLabel>(lbl, "lblBackGroundLayer");
    lblBackGroundLayer->setToolTip(QStringLiteral("Klicka för att inte ha någon bakgrund"));
    btnBackGroundLayer = Named(new QPushButton(QStringLiteral("...")), "btnBackGroundLayer");
    bg->addWidget(lblBackGroundLayer, 1);
    bg->addWidget(btnBackGroundLayer);
    l->addLayout(bg);
    cbLMTopoWeb = Named(new QCheckBox(QStringLiteral("Lantmäteriets topowebb")), "cbLMTopoWeb");
    l->addWidget(cbLMTopoWeb);
    // Builds one row and hands back both the caption and the box, since the resolution row needs
    // its caption again for the tool tip.
    const auto combo = [l](const char *name, const char *label, const QStringList &items) {
      auto *row = new QHBoxLayout;
      auto *cap = new QLabel(QString::fromUtf8(label));
      auto *cmb = Named(new QComboBox, name);
      cmb->addItems(items);
      row->addWidget(cap);
      row->addWidget(cmb, 1);
      l->addLayout(row);
      return std::make_pair(cap, cmb);
    };
    cmbPageSize = combo("cmbPageSize", "Format", kPageSizes).second;
    // The stored "<>" (no extra maps) is shown as what it means.
    QStringList dpiShown = kDPIs;
    // Changes a copy. kDPIs keeps "<>", which the constructor looks up and the handler below
    // stores.
    dpiShown[0] = QStringLiteral("Inga");
    auto dpi = combo("cmbMapDPI", "Upplösning JPG-kartor", dpiShown);
    cmbMapDPI = dpi.second;
    dpi.first->setToolTip(QStringLiteral("Alla kartor kan även sparas i JPG-format (i en undermapp till exportfilens mapp). "
                                         "Ange vilken ev DPI som kartan ska sparas i."));
    cmbMapDPI->setToolTip(dpi.first->toolTip());
    cmbBLLegend = combo("cmbBLLegend", "Legend för betesland",
                        {QStringLiteral("Vänsterställd"), QStringLiteral("Högerställd"), QStringLiteral("Ingen")})
                      .second;
    const std::pair<QCheckBox **, std::pair<const char *, const char *>> boxes[] = {
        {&cbDoIntro, {"cbDoIntro", "Allmän beskrivning"}},
        {&cbDoStat, {"cbDoStat", "Arealfördelning"}},
        {&cbDoGPS, {"cbDoGPS", "med GPS-positioner"}},
        {&cbDoMap, {"cbDoMap", "Kartor alla årstider på en sida"}},
        {&cbDoMapAllaArstider, {"cbDoMapAllaArstider", "Karta alla årstider på en sida"}},
        {&cbDoMapPerArstid, {"cbDoMapPerArstid", "Kartor alla årstider med en sida per årstid"}},
        {&cbDoMapAtgard, {"cbDoMapAtgard", "Karta alla åtgärdsområden på en sida"}},
        {&cbDoMapLagUtn, {"cbDoMapLagUtn", "Karta alla lågutnyttjade områden på en sida"}},
        {&cbDoBeskr, {"cbDoBeskr", "Årstidsbeskrivning (om den finns)"}},
        {&cbDoTrakter, {"cbDoTrakter", "Lista samtliga betestrakter"}},
        {&cbDoBetesland, {"cbDoBetesland", "Lista samtliga betesland"}}};
    for (const auto &[cb, names] : boxes) {
      *cb = Named(new QCheckBox(QString::fromUtf8(names.second)), names.first);
      l->addWidget(*cb);
    }
    l->addStretch();
    // The handlers below hold this reference into the export object for as long as the boxes can
    // send signals, so FExport must not be replaced while the dialog lives.
    TzkRBPSummarySettings &ss = FExport->SummarySettings();
    // The boxes that only set one flag. cbDoStat and cbDoGPS are left out because they also enable
    // something else and get their own handlers.
    const std::pair<QCheckBox *, bool TzkRBPSummarySettings::*> writes[] = {
        {cbDoIntro, &TzkRBPSummarySettings::DoIntro},
        {cbDoMap, &TzkRBPSummarySettings::DoMap},
        {cbDoMapAllaArstider, &TzkRBPSummarySettings::DoMapAllaArstider},
        {cbDoMapPerArstid, &TzkRBPSummarySettings::DoMapPerArstid},
        {cbDoMapAtgard, &TzkRBPSummarySettings::DoMapAtgard},
        {cbDoMapLagUtn, &TzkRBPSummarySettings::DoMapLagUtn},
        {cbDoBeskr, &TzkRBPSummarySettings::DoBeskr},
        {cbDoTrakter, &TzkRBPSummarySettings::DoTrakter},
        {cbDoBetesland, &TzkRBPSummarySettings::DoBetesland}};
    for (const auto &[cb, member] : writes) {
      // A plain copy for the lambda, as a structured binding cannot be captured before C++20.
      auto m = member;
      connect(cb, &QCheckBox::toggled, this, [&ss, m](bool on) { ss.*m = on; });
    }
    // Switching the statistics off greys the GPS box but clears neither its tick nor DoGPS.
    connect(cbDoStat, &QCheckBox::toggled, this, [this, &ss](bool on) {
      ss.DoStat = on;
      cbDoGPS->setEnabled(on);
    });
    connect(cbDoGPS, &QCheckBox::toggled, this, [this, &ss](bool on) {
      ss.DoGPS = on;
      tsGPS->setEnabled(on);
      // Enabling or disabling tsGPS changes the number of steps, so the current page is shown
      // again to refresh the step line and buttons. In report mode the count goes from 5 to 6 when
      // GPS is ticked. During construction no page has been shown and FarrTS is still empty, so
      // the call is left out.
      if (FLastPage) PageShow(PageCur());
    });
    connect(cbLMTopoWeb, &QCheckBox::toggled, this, [this](bool on) { FbBackgroundLMTopoWeb = on; });
    connect(cmbPageSize, &QComboBox::currentTextChanged, this, [&ss](const QString &t) { ss.PageSize = t; });
    connect(cmbMapDPI, &QComboBox::currentIndexChanged, this, [&ss](int i) {
      // Qt reports -1 when no row is current, which would index outside the list.
      if (i >= 0) ss.MapDPI = kDPIs[i];
    });
    connect(cmbBLLegend, &QComboBox::currentIndexChanged, this, [&ss](int i) {
      // The row number is the enum value, and the constructor converts the other way. The three
      // captions must therefore stand in the order of TzkBLLegend.
      if (i >= 0) ss.BLLegend = TzkBLLegend(i);
    });
    connect(btnBackGroundLayer, &QPushButton::clicked, this, [this] { actBackGroundLayerExecute(); });
  }
  // GPS.
  tsGPS = page("tsGPS", "GPS-punkter");
  {
    auto *l = new QVBoxLayout(tsGPS);
    auto *row = new QHBoxLayout;
    btnGPSSelectAll = Named(new QPushButton(QStringLiteral("Välj alla ++")), "btnGPSSelectAll");
    btnGPSSelectNone = Named(new QPushButton(QStringLiteral("Välj inga --")), "btnGPSSelectNone");
    row->addWidget(btnGPSSelectAll);
    row->addWidget(btnGPSSelectNone);
    l->addLayout(row);
    l->addWidget(new QLabel(QStringLiteral("Använd nedanstående markerade positionsdatabaser:")));
    cbGPSUseLegend = Named(new QCheckBox(QStringLiteral("Använd alla GPS-teman i innehållsförteckningen")), "cbGPSUseLegend");
    clbGPS = Named(new QListWidget, "clbGPS");
    l->addWidget(cbGPSUseLegend);
    l->addWidget(clbGPS, 1);
    connect(btnGPSSelectAll, &QPushButton::clicked, this, [this] { btnGPSSelectAllClick(); });
    connect(btnGPSSelectNone, &QPushButton::clicked, this, [this] { btnGPSSelectNoneClick(); });
  }
  // Grazing inspection.
  tsBetesSyn = page("tsBetesSyn", "Inställningar för underlag betessyn");
  {
    auto *l = new QVBoxLayout(tsBetesSyn);
    cbInvPktAddImg = Named(new QCheckBox(QStringLiteral("Bifoga bilder")), "cbInvPktAddImg");
    cbBetesSynAddServerPointsOnly =
        Named(new QCheckBox(QStringLiteral("Inkludera endast punkter som replikerats till server")), "cbBetesSynAddServerPointsOnly");
    l->addWidget(cbInvPktAddImg);
    l->addWidget(cbBetesSynAddServerPointsOnly);
    l->addStretch();
    connect(cbInvPktAddImg, &QCheckBox::toggled, this, [this](bool on) { FExport->InvPktAddImg = on; });
    connect(cbBetesSynAddServerPointsOnly, &QCheckBox::toggled, this,
            [this](bool on) { FExport->BetesSynAddServerPointsOnly = on; });
  }
  // Disc.
  tsBurnResult = page("tsBurnResult", "Bränn resultatet till CD/DVD");
  {
    auto *l = new QVBoxLayout(tsBurnResult);
    cbBurnResult = Named(new QCheckBox(QStringLiteral("Skicka resultatet till CD/DVD för bränning")), "cbBurnResult");
    lbDrives = Named(new QListWidget, "lbDrives");
    btnCDDVDSearch = Named(new QPushButton(QStringLiteral("Uppdatera lista med enheter")), "btnCDDVDSearch");
    l->addWidget(cbBurnResult);
    l->addWidget(new QLabel(QStringLiteral("Ange enhet för CD/DVD")));
    l->addWidget(lbDrives, 1);
    l->addWidget(btnCDDVDSearch);
    connect(cbBurnResult, &QCheckBox::toggled, this, [this](bool on) { FExport->BurnResult = on; });
    connect(btnCDDVDSearch, &QPushButton::clicked, this, [this] { btnCDDVDSearchClick(); });
  }
  tsConfirm = page("tsConfirm", "Bekräfta att exporten kan starta");
  memoConfirm = Named(new QPlainTextEdit, "memoConfirm");
  memoConfirm->setReadOnly(true);
  (new QVBoxLayout(tsConfirm))->addWidget(memoConfirm);
  tsResult = page("tsResult", "Resultat av exporten");
  memoResult = Named(new QPlainTextEdit, "memoResult");
  memoResult->setReadOnly(true);
  (new QVBoxLayout(tsResult))->addWidget(memoResult);
  // The order here is the order of the steps, as PageShow counts and next() walks by index.
  // tsExportMode must stay first, and tsConfirm and tsResult last, because PageShow takes the next
  // to last step for the confirm page.
  for (QWidget *w : {tsExportMode, tsOptions, tsOutDirName, tsExportSummarySettings, tsGPS, tsBetesSyn, tsBurnResult,
                     tsConfirm, tsResult})
    pcExport->addWidget(w);

  // All five buttons report to btnClick, which tells them apart by comparing the sender with these
  // members.
  main->addLayout(
      WizardButtons(this, "btnStart", "btnExport", [this](QPushButton *b) { btnClick(b); })
          .Into(btnCancel, btnStart, btnPrev, btnNext, btnExport));
  barStat = Named(new QStatusBar, "barStat");
  main->addWidget(barStat);
}

void TfrmRBPExport::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Qt sends a show event each time the window appears again, for instance after being minimised.
  // The first-time setup must not be repeated then, as ModeSet would put the default output name
  // back over one the user chose.
  if (!FbShown) {
    FbShown = true;
    FormShow();
  }
}

void TfrmRBPExport::FormShow() {
  // The legend may have chosen the topographic web background since the window was made.
  cbLMTopoWeb->setChecked(FbBackgroundLMTopoWeb);
  PageShow(PageCur());
  // Also renews the proposed output name, so what was changed in the export between construction
  // and the first showing is taken into account.
  ModeSet(FExport->Mode());
}

QWidget *TfrmRBPExport::PageCur() const { return pcExport->currentWidget(); }

// Tells whether the mode uses the page, as last worked out by PageShow. A page that is used but
// disabled still counts, so next() tests isEnabled as well. An unknown page has index -1 and gives
// false.
bool TfrmRBPExport::PageInUse(QWidget *Page) const {
  const int i = pcExport->indexOf(Page);
  return i >= 0 && size_t(i) < FarrTS.size() && FarrTS[size_t(i)];
}

QString TfrmRBPExport::StatusText() const { return barStat->currentMessage(); }

// A message shown without a timeout stays until it is replaced or cleared; PageIsOk clears it at
// the start of each check.
void TfrmRBPExport::StatusSet(const QString &sText) {
  if (sText.isEmpty())
    barStat->clearMessage();
  else
    barStat->showMessage(sText);
}

QString TfrmRBPExport::caption(QWidget *Page) const { return Page->windowTitle(); }

// With exactly one entry in SameByar its own name is used, otherwise the name held by the export.
// setOutDirName writes to both places for the same reason.
QString TfrmRBPExport::singleOrEngineOutDirName() const {
  return FExport->SameByar()->Count() == 1 ? FExport->SameByar()->ByGet(0)->OutDirName() : FExport->OutDirName();
}

// Each call also replaces the export's output name with the default for the mode, so a name chosen
// earlier is dropped there. If the new mode does not use the current page, PageShow goes back to
// the mode page.
void TfrmRBPExport::ModeSet(TRBPExportMode Mode) {
  // emNone has no radio button: its place in the array below is null, so it must be replaced
  // before the array is used.
  if (Mode == emNone) Mode = emInternal;
  // Must come before PageShow, which reads the mode from the export to choose the pages.
  FExport->SetMode(Mode);
  PageShow(PageCur() ? PageCur() : tsExportMode);
  FExport->SetOutDirName(FExport->DefaultOutDirName());
  setWindowTitle(QStringLiteral("Export av renbruksplaner: ") + FExport->ModeName());
  QRadioButton *radios[] = {nullptr, rbExportExternal, rbExportInternal, rbExportKML, rbExportReport, rbExportBetesSyn, rbExportLavInv};
  radios[Mode]->setChecked(true);
}

// Recomputes everything that depends on the mode and the page on each call, so it can be called
// again for the page already shown when something has changed.
void TfrmRBPExport::PageShow(QWidget *Page) {
  // The ticks are copied before anything else, so the page about to be shown works with the
  // seasons just chosen.
  if (FLastPage == tsOptions && Page != tsOptions) tsOptionsHide();
  const TRBPExportMode mode = FExport->Mode();
  std::vector<QWidget *> use = {tsExportMode, tsOutDirName, tsConfirm, tsResult};
  switch (mode) {
    case emExternal:
    case emKML:
    case emInternal: use.push_back(tsOptions); break;
    case emReport:
      use.push_back(tsExportSummarySettings);
      use.push_back(tsGPS);
      break;
    case emBetesSyn:
      use.push_back(tsBetesSyn);
      use.push_back(tsBurnResult);
      break;
    // emLavInv has no settings of its own and uses just the four common pages.
    default: break;
  }
  FiPageCount = 0;
  // Zero-based, and still 0 if the wanted page is not in use. That fits the fallback below, since
  // tsExportMode is the first page.
  FiPageCur = 0;
  for (int i = 0; i < pcExport->count(); ++i) {
    QWidget *w = pcExport->widget(i);
    const bool inUse = std::find(use.begin(), use.end(), w) != use.end();
    // Stored even for a disabled page: being used by the mode and being counted as a step are kept
    // apart.
    FarrTS[size_t(i)] = inUse ? w : nullptr;
    // A disabled page is passed over by "Nästa", so it is no step of the count either.
    if (!inUse || (!w->isEnabled() && w != Page)) continue;
    if (w == Page) FiPageCur = FiPageCount;
    ++FiPageCount;
  }
  if (!PageInUse(Page)) Page = tsExportMode;
  const bool first = FiPageCur == 0;
  btnStart->setEnabled(!first);
  btnPrev->setEnabled(!first);
  // The result page is last, so the confirm page is next to last. Internal mode has 5 steps: on
  // tsConfirm the index is 3 = 5 - 2, which turns the export button on and Next off. On the result
  // page, index 4, both are off.
  const bool confirm = FiPageCur == FiPageCount - 2;
  btnExport->setEnabled(confirm);
  btnNext->setEnabled(FiPageCur < FiPageCount - 2);
  btnExport->setDefault(confirm);
  btnNext->setDefault(!confirm);
  pcExport->setCurrentWidget(Page);
  if (Page == tsOutDirName) {
    QString sLabel = singleOrEngineOutDirName();
    if (mode == emExternal || mode == emInternal) {
      lblOutDirNameHeader->setText(QStringLiteral("Mappnamn:"));
      tsOutDirName->setWindowTitle(QStringLiteral("Ange mappnamn för exporten"));
      // The suffix is added to the entry's own name, which is left as it was, and only the export
      // gets the longer one. Showing the page twice therefore gives "Plan, urklipp" both times,
      // not a doubled suffix.
      if (FExport->SameByar()->Count() == 1 && FExport->DoClipVisibleExtent) {
        sLabel += QStringLiteral(", urklipp");
        FExport->SetOutDirName(sLabel);
      }
    } else {
      lblOutDirNameHeader->setText(QStringLiteral("Filnamn:"));
      tsOutDirName->setWindowTitle(QStringLiteral("Ange filnamn för exporten"));
    }
    lblOutDirName->setText(sLabel);
  } else if (Page == tsConfirm) {
    // Filled anew at each visit, because the user can go back and change the choices it lists.
    confirmFill();
  } else if (Page == tsGPS) {
    tsGPSShow();
  } else if (Page == tsBurnResult) {
    tsBurnResultShow();
  }
  // Has to follow the branches above, since the caption of tsOutDirName may just have been changed
  // there.
  panStep->setText(WizardStepText(caption(Page), FiPageCur, FiPageCount));
  // Set last, so the next call can see which page is being left.
  FLastPage = Page;
}

// Composes the summary from the current state of the export and changes nothing in it. Lines that
// do not apply to the mode are left out.
void TfrmRBPExport::confirmFill() {
  const TRBPExportMode mode = FExport->Mode();
  const bool shapes = mode == emExternal || mode == emInternal;
  QStringList lst{windowTitle()};
  for (int i = 0; i < FExport->SameByar()->Count(); ++i)
    if (TzkSameBy *by = FExport->SameByar()->ByGet(i)->By()) lst << QStringLiteral("- ") + by->Namn();
  lst << (shapes ? QStringLiteral("Resultatet ska sparas i mappen: %1") : QStringLiteral("Resultatet ska sparas i filen: %1"))
             .arg(FExport->OutDirName());
  // The report always clips.
  const bool clip = FExport->DoClip || mode == emReport;
  if (mode != emBetesSyn && mode != emLavInv && clip)
    lst << QString() << QStringLiteral("Kärnområden kommer att klippas mot betestrakter")
        << QStringLiteral("Nyckelområden kommer att klippas mot kärnområden");
  if (shapes && FExport->DoClipVisibleExtent)
    lst << QString() << QStringLiteral("Endast betesland inom skärmens synliga område exporteras")
        << (FExport->DoClipEverPolyToVisibleExtent
                ? QStringLiteral(" - Aktuella betesland klipps så att endast delen inom skärmens synliga områden kommer med")
                : QStringLiteral(" - Aktuella betesland kommer med i sin helhet"));
  // BurnResult is true by default and is kept from mode to mode, so the page must also be in use;
  // otherwise an internal export would announce a disc.
  if (PageInUse(tsBurnResult) && FExport->BurnResult) lst << QStringLiteral("Resultat ska skickas till CD/DVD för bränning");
  memoConfirm->setPlainText(lst.join(u'\n'));
}

// Walks the stack in the direction of iStep, 1 or -1, past pages that are unused or disabled. In
// report mode without GPS the step from tsExportSummarySettings at index 3 passes 4 to 6 and lands
// on tsConfirm at 7. If no page is found, the current one stays.
void TfrmRBPExport::next(int iStep) {
  int i = pcExport->indexOf(PageCur()) + iStep;
  for (; i >= 0 && i < pcExport->count(); i += iStep) {
    QWidget *w = pcExport->widget(i);
    if (PageInUse(w) && w->isEnabled()) {
      PageShow(w);
      return;
    }
  }
}

void TfrmRBPExport::btnClick(QPushButton *Sender) {
  if (Sender == btnCancel) {
    reject();
  } else if (Sender == btnStart) {
    // The seasons are taken whenever their page is left: an empty choice never leaves it.
    if (PageCur() == tsOptions && !PageIsOk(tsOptions)) return;
    // Only after a run: the output of that run now has the current name, and the next one needs a
    // free name.
    if (FbRan) freshOutDirName();
    PageShow(tsExportMode);
  } else if (Sender == btnNext) {
    // The page shown must pass its check, which also stores what was chosen on it, before the step
    // is taken.
    if (PageIsOk(PageCur())) next(1);
  } else if (Sender == btnPrev) {
    if (PageCur() == tsOptions && !PageIsOk(tsOptions)) return;
    next(-1);
  } else if (Sender == btnExport) {
    if (!PageIsOk(PageCur())) return;
    // The result page comes up before the work starts, so the log lines are added to a page
    // already in view.
    PageShow(tsResult);
    // The choice is held in the dialog until now and handed over just before the run.
    FExport->SetBackgroundLMTopoWeb(FbBackgroundLMTopoWeb);
    FExport->Log().clear();
    memoResult->clear();
    // The title is put into the log directly, not through OnLog, so it is added to the memo
    // separately on the next line.
    FExport->Log() << windowTitle();
    memoResult->appendPlainText(windowTitle());
    // Set before the run, so a run that ends badly also leads to a fresh output name afterwards.
    FbRan = true;
    FExport->Execute();
  }
}

// Checks one page and, for GPS and disc, moves its choices into the export. A failed check leaves
// its reason in the status bar. Pages not named here pass.
bool TfrmRBPExport::PageIsOk(QWidget *Page) {
  StatusSet(QString());
  const TRBPExportMode mode = FExport->Mode();
  if (Page == tsOutDirName) {
    if (lblOutDirName->text().isEmpty()) {
      StatusSet(mode == emExternal || mode == emInternal ? QStringLiteral("Mappnamn måste anges ...")
                                                         : QStringLiteral("Filnamn måste anges ..."));
      return false;
    }
  } else if (Page == tsOptions) {
    // At least one of the eight seasons must be ticked. The boxes themselves are read, since the
    // export's flags are not updated until the page is left.
    if (std::none_of(std::begin(cbArstid), std::end(cbArstid), [](const QCheckBox *cb) { return cb->isChecked(); })) {
      StatusSet(TzkRBPExportSameBy::TxtNoArstid());
      return false;
    }
  } else if (Page == tsGPS) {
    FExport->DoGPSFromLegend = cbGPSUseLegend->isChecked();
    // Rebuilt from the ticks on each check, so going back and forth does not add a file twice.
    FExport->ListGPSDB.clear();
    for (int i = 0; i < clbGPS->count(); ++i)
      if (clbGPS->item(i)->checkState() == Qt::Checked) FExport->ListGPSDB << clbGPS->item(i)->text();
    FExport->DoGPSFromDB = !FExport->ListGPSDB.isEmpty();
    // One source is enough: the legend, at least one ticked database, or both. With neither, the
    // page is not left.
    FExport->DoGPS = FExport->DoGPSFromLegend || FExport->DoGPSFromDB;
    if (!FExport->DoGPS) {
      StatusSet(QStringLiteral("Välj någon källa för positioner ..."));
      return false;
    }
  } else if (Page == tsBurnResult && FExport->BurnResult) {
    if (!zkDefs || zkDefs->CDBurnArea().isEmpty()) {
      StatusSet(QStringLiteral("Hittar ingen mapp att skicka filer för bränning till ..."));
      return false;
    }
    // The chosen drive is the current row, not a ticked one. It is looked at only while burning is
    // switched on.
    QListWidgetItem *item = lbDrives->currentItem();
    if (!item) {
      StatusSet(QStringLiteral("Enhet för bränning måste anges ..."));
      return false;
    }
    // The row for "no drives found" carries false too, so it is stopped here and never reaches the
    // line that reads the drive name.
    if (!item->data(Qt::UserRole).toBool()) {
      StatusSet(QStringLiteral("Angiven enhet ej klar för bränning ..."));
      return false;
    }
    // The bare drive name, as the row text also holds the state of the drive.
    FExport->BurnUnit = item->data(Qt::UserRole + 1).toString();
  }
  return true;
}

void TfrmRBPExport::tsOptionsHide() {
  bool *flags[8] = {&FExport->ExportForVinter, &FExport->ExportVinter,  &FExport->ExportVarVinter, &FExport->ExportVar,
                    &FExport->ExportForSommar, &FExport->ExportSommar, &FExport->ExportSenSommar, &FExport->ExportHost};
  for (int i = 0; i < 8; ++i) *flags[i] = cbArstid[i]->isChecked();
}

void TfrmRBPExport::tsGPSShow() {
  if (FbGPSFilled) return;
  // Set before the tests below, so a missing folder is not looked up again at each visit. Filling
  // once also keeps the user's ticks when the page is shown again.
  FbGPSFilled = true;
  const QString sDefault = zkHook(zkOutputHooks().PosDBLocalDefaultPath, "TzkOutputHooks.PosDBLocalDefaultPath")();
  // Without a data folder there is no position database to offer.
  if (sDefault.isEmpty()) return;
  const QFileInfo fi(sDefault);
  if (!fi.dir().exists()) return;
  // Offers every file beside the default database with the same extension: a default named
  // "pos.db" gives "*.db", sorted by name.
  for (const QFileInfo &f : fi.dir().entryInfoList({QStringLiteral("*.") + fi.suffix()}, QDir::Files, QDir::Name)) {
    auto *item = new QListWidgetItem(f.absoluteFilePath(), clbGPS);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Qt draws a check box only for an item that has a check state, so the unticked state must be
    // set too.
    item->setCheckState(Qt::Unchecked);
  }
}

// Acts on the listed databases only; cbGPSUseLegend keeps its state.
void TfrmRBPExport::btnGPSSelectAllClick() {
  for (int i = 0; i < clbGPS->count(); ++i) clbGPS->item(i)->setCheckState(Qt::Checked);
}

void TfrmRBPExport::btnGPSSelectNoneClick() {
  for (int i = 0; i < clbGPS->count(); ++i) clbGPS->item(i)->setCheckState(Qt::Unchecked);
}

void TfrmRBPExport::tsBurnResultShow() {
  // Drives are looked up on the first visit only. Later visits keep the list and the row chosen in
  // it.
  if (FbDrivesFilled) return;
  FbDrivesFilled = true;
  DrivesFill();
}

void TfrmRBPExport::DrivesFill() {
  // Drops the earlier choice as well, so a drive must be current again before PageIsOk lets the
  // page go.
  lbDrives->clear();
  TzkCDDVD cd;
  if (cd.DriveGet()) {
    const struct {
      QString Name;
      bool RW, Ready;
    } drives[] = {{cd.Drive1(), cd.ReadWrite1(), cd.Ready1()}, {cd.Drive2(), cd.ReadWrite2(), cd.Ready2()}};
    for (const auto &d : drives) {
      // An empty name means there is no such drive; with one drive found the list gets one row.
      if (d.Name.isEmpty()) continue;
      const QString text = !d.RW ? d.Name + QStringLiteral(", ej skrivbar")
                                 : d.Name + QStringLiteral(", skrivbar") +
                                       (d.Ready ? QStringLiteral(", skiva inmatad") : QStringLiteral(", ingen skiva inmatad"));
      auto *item = new QListWidgetItem(text, lbDrives);
      // True only for a writable drive with a disc in it. A writer without a disc is listed, but
      // cannot be used until the list has been filled again.
      item->setData(Qt::UserRole, d.RW && d.Ready);
      item->setData(Qt::UserRole + 1, d.Name);
    }
  }
  if (lbDrives->count() == 0) {
    // Keeps the list from being empty and tells the user why nothing can be chosen.
    auto *item = new QListWidgetItem(QStringLiteral("Inga CD/DVD-enheter funna."), lbDrives);
    item->setData(Qt::UserRole, false);
  }
}

// Keeps the three holders of the name alike: the single entry, the export and the label that
// PageIsOk tests.
void TfrmRBPExport::setOutDirName(const QString &sValue) {
  if (FExport->SameByar()->Count() == 1) FExport->SameByar()->ByGet(0)->SetOutDirName(sValue);
  FExport->SetOutDirName(sValue);
  lblOutDirName->setText(sValue);
}

// Finds an output name that does not exist yet after a run. The flag is cleared first, so pressing
// the start button again without a new run leaves the name alone.
void TfrmRBPExport::freshOutDirName() {
  FbRan = false;
  ModeSet(FExport->Mode());
  const QString sName = singleOrEngineOutDirName();
  const bool bFolder = FExport->Mode() == emExternal || FExport->Mode() == emInternal;
  // A folder export is also taken if a zip file of the same name lies beside it.
  const auto taken = [bFolder](const QString &s) {
    return QFileInfo::exists(s) || (bFolder && QFileInfo::exists(s + QStringLiteral(".zip")));
  };
  if (sName.isEmpty() || !taken(sName)) return;
  // A run in the same second as the last: a number after the stamp.
  const QFileInfo fi(sName);
  // Folder names are not split, as a dot in them is no extension: "Plan 1.5" becomes "Plan 1.5_2".
  // A file keeps its extension last, so "plan.pdf" becomes "plan_2.pdf".
  const QString sExt = bFolder || fi.suffix().isEmpty() ? QString() : u'.' + fi.suffix();
  const QString sBase = sName.left(sName.size() - sExt.size());
  QString sFresh;
  // The empty test lets the first round run. After that the number rises until the name is free:
  // with "plan_2.pdf" present the result is "plan_3.pdf".
  for (int n = 2; sFresh.isEmpty() || taken(sFresh); ++n) sFresh = sBase + QStringLiteral("_%1").arg(n) + sExt;
  setOutDirName(sFresh);
}

void TfrmRBPExport::actOutDirNameExecute() {
  const TRBPExportMode mode = FExport->Mode();
  const QString sProposed = singleOrEngineOutDirName();
  if (mode == emExternal || mode == emInternal) {
    // The proposed folder is created first so that the chooser has an existing folder to start in.
    // It remains if the user cancels.
    QDir().mkpath(sProposed);
    const QString sDir = Questions().ChooseFolder(QString(), sProposed);
    // An empty answer means no folder was chosen, and the proposal is then kept.
    setOutDirName(sDir.isEmpty() ? sProposed : sDir);
    return;
  }
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange filnamn för att spara resultatet");
  if (mode == emKML) {
    q.Filter = QStringLiteral("Google Earth (*.kml)|*.kml|Alla filer (*.*)|*.*");
    q.DefaultExt = QStringLiteral("kml");
  } else if (mode == emReport) {
    q.Filter = QStringLiteral("Adobe reader (*.pdf)|*.pdf|Alla filer (*.*)|*.*");
    // The extension follows the mode: kml, pdf, or zip for the modes left over.
    q.DefaultExt = QStringLiteral("pdf");
  } else {
    q.Filter = QStringLiteral("Zip-filer (*.zip)|*.zip|Alla filer (*.*)|*.*");
    q.DefaultExt = QStringLiteral("zip");
  }
  // Unlike the folder case, an empty answer changes nothing.
  if (const QString chosen = SaveFileFrom(q, sProposed); !chosen.isEmpty()) setOutDirName(chosen);
}

void TfrmRBPExport::actBackGroundLayerExecute() {
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange skikt att ha som bakgrund");
  q.Filter = GisSupportedFiles();
  q.DefaultExt = QStringLiteral("jpg");
  const QString cur = FExport->BackGroundLayer();
  // "<>" is a mark and not a path, so the file question gets no starting folder or name from it.
  if (!cur.isEmpty() && cur != u"<>") {
    q.Folder = QFileInfo(cur).absolutePath();
    q.FileName = QFileInfo(cur).fileName();
  }
  const TFileAnswer a = Questions().OpenFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  FExport->SetBackGroundLayer(a.Files.first());
  lblBackGroundLayer->setText(a.Files.first());
}

void TfrmRBPExport::lblBackGroundLayerClick() {
  // The mark is stored in place of a path and saved with the settings, so the choice of no
  // background lasts to the next time. The label is emptied, as the mark is not meant to be shown.
  FExport->SetBackGroundLayer(QStringLiteral("<>"));
  lblBackGroundLayer->clear();
}
