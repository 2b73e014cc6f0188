/*
 * Shows a released set of shapefiles as a group of styled themes in the table of contents, builds
 * similar themes from the own plan, and downloads a new release. LstGISSearch finds the release
 * folder and Search4Dirs lists its shapefiles in FlstShp; Add2Viewer then walks kRows, lets
 * Search4Layer turn a row's code into a file, and styles the layers found with styleRow. DownLoad
 * uses the same search on its temporary folder, so it ends with LstGISSearch to point the lists at
 * the installed release. The two free functions at the end run the dialog unseen or shown.
 */
#include "map/widgets/zkVAzaVeza.h"

#include "core/widgets/zkCoreWidgets.h"
#include "core/widgets/zkDefsWindows.h"
#include "core/zkNetFailure.h"
#include "core/zkSplash.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "core/widgets/zkShapeForm.h"
#include "kit/GisCS.h"
#include "kit/GisFilter.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "map/widgets/zkLegend.h"
#include "modules/mof/zkMOFDB.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/mof/zkMOFLayer.h"
#include "modules/tkp_rbpis/zkRBPISDB.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "plan/zkArstider.h"
#include "plan/zkCodeTables.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByLayers.h"
#include "plan/zkSameByar.h"
#include "platform/DesktopOpen.h"
#include "platform/Exception.h"
#include "platform/HttpClient.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/ModalRun.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// This caption and the next two double as keys: betesLandSubGroup finds an earlier group and
// subgroup by the text, so a node renamed in the tree is not found again and a new one is made.
const QString kBetesLandGroup = QStringLiteral("VAZAVEZA från mina betesland");
const QString kArstider = QStringLiteral("Årstider");
const QString kStrOmr = QStringLiteral("Strategiska områden");
// Starts and ends with a slash, since it is joined directly between a host without a trailing
// slash and a file name.
const QString kReleasePath = QStringLiteral("/Gemensamt/Geodata/Datadistribution/SWEREF99TM/Videzizoza/");

// How the styling step treats a row's layer.
enum class TStyle { None, Anl, Led, Stg, TypOrsak, Arstid, Area, Line };

// One row serves two steps: Code, Caption, Active and MinScale go to addLayerNode, and Style tells
// styleRow which of the remaining fields to read. Season is read only for TStyle::Arstid; the
// atVinter in the other rows has no effect.
struct TRow {
  const char *Sub;      // subgroup caption; null: directly under the group
  const char *Code;
  const char *Caption;
  bool Active;
  double MinScale;
  TStyle Style;
  const char *Text;     // legend text, or the type/cause code
  uint32_t Color;       // area and outline colour; 0 leaves the kit's
  int Width;            // outline width; 0 leaves the kit's
  int Pattern;          // brush ordinal; -1 leaves the kit's
  int Transparency;     // 0 leaves the layer's
  TArsTid Season;
};

constexpr int kNoPattern = -1;
constexpr int kClear = int(TGIS_BrushStyle::Clear);
constexpr int kSolid = int(TGIS_BrushStyle::Solid);

// The release's group, in its order.
const TRow kRows[] = {
    {nullptr, "anl", "Anläggningar", true, 2e-6, TStyle::Anl, "Anläggningar", 0, 0, kNoPattern, 0, atVinter},
    {nullptr, "led", "Leder", true, 1e-6, TStyle::Led, nullptr, 0, 0, kNoPattern, 0, atVinter},
    {nullptr, "stg", "Stängsel", true, 2e-6, TStyle::Stg, nullptr, 0, 0, kNoPattern, 0, atVinter},
    {nullptr, "pass", "Svåra passager", true, 2e-6, TStyle::TypOrsak, "SVARPASS", 0, 0, kNoPattern, 0, atVinter},
    {"Strategiska områden", "rast", "Rastbeten", true, 1e-6, TStyle::TypOrsak, "RASTBETE", 0, 0, kNoPattern, 0, atVinter},
    {"Strategiska områden", "saml", "Samling", false, 0, TStyle::TypOrsak, "SAML", 0, 0, kNoPattern, 0, atVinter},
    {"Strategiska områden", "brunst", "Brunstland", false, 0, TStyle::TypOrsak, "BRUNSTLAND", 0, 0, kNoPattern, 0, atVinter},
    {"Strategiska områden", "hkalv", "Huvudkalvningsland", false, 0, TStyle::TypOrsak, "HKALV", 0, 0, kNoPattern, 0, atVinter},
    {"Strategiska områden", "kalv", "Kalvningsland", false, 0, TStyle::TypOrsak, "KALV", 0, 0, kNoPattern, 0, atVinter},
    {"Strategiska områden", "trivselland", "Trivselland", false, 0, TStyle::TypOrsak, "TRIVSELLAND", 0, 0, kNoPattern, 0, atVinter},
    {"Årstider", "forvinter", "Förvinter", false, 0, TStyle::Arstid, nullptr, 0, 0, kNoPattern, 0, atForVinter},
    {"Årstider", "vinter", "Vinter", false, 0, TStyle::Arstid, nullptr, 0, 0, kNoPattern, 0, atVinter},
    {"Årstider", "varvinter", "Vårvinter", false, 0, TStyle::Arstid, nullptr, 0, 0, kNoPattern, 0, atVarVinter},
    {"Årstider", "var", "Vår", false, 0, TStyle::Arstid, nullptr, 0, 0, kNoPattern, 0, atVar},
    {"Årstider", "forsommar", "Forsommar", false, 0, TStyle::Arstid, nullptr, 0, 0, kNoPattern, 0, atForSommar},
    {"Årstider", "sommar", "Sommar", false, 0, TStyle::Arstid, nullptr, 0, 0, kNoPattern, 0, atSommar},
    {"Årstider", "forhost", "Förhöst", false, 0, TStyle::Arstid, nullptr, 0, 0, kNoPattern, 0, atSenSommar},
    {"Årstider", "host", "Höst", false, 0, TStyle::Arstid, nullptr, 0, 0, kNoPattern, 0, atHost},
    {"Årstider", "vinter_gr", "Vintergrupper", false, 0, TStyle::Area, "Vintergrupper", 0xFF0000FFu, 2, kClear, 30, atVinter},
    {"Gränser", "sameby", "Sameby", false, 0, TStyle::None, nullptr, 0, 0, kNoPattern, 0, atVinter},
    {"Gränser", "bygrans", "Byagräns", false, 0, TStyle::Line, "Byagränser", 0, 0, kNoPattern, 0, atVinter},
    {"Gränser", "gransbest", "Fastställda gränser", false, 0, TStyle::Area, "Fastställda gränser", 0, 2, kClear, 0, atVinter},
    {"Gränser", "aretrunt", "Åretrunt", false, 0, TStyle::Area, "Åretruntmarker", 0xFF808000u, 2, kSolid, 30, atVinter},
    {"Gränser", "konvention", "Konventionsbete", false, 0, TStyle::Area, "Konventionsbete", 0, 2, kNoPattern, 0, atVinter},
    {"Gränser", "ovr_adm_besl", "Övriga beslut", false, 0, TStyle::Area, "Övriga beslut", 0, 2, kClear, 0, atVinter},
    {"Gränser", "renbetesfj", "Renbetesfjäll", false, 0, TStyle::Area, "Renbetesfjäll", 0, 2, kNoPattern, 0, atVinter},
    {"Gränser", "adm_grans", "Administrativa gränser", false, 0, TStyle::None, nullptr, 0, 0, kNoPattern, 0, atVinter},
    {"Riksintressen", "omr_riks", "(Kärn)område av riksintresse", false, 0, TStyle::Area, "Riksintressen", 0xFFFF0080u, 2,
     kNoPattern, 30, atVinter},
    {"Riksintressen", "riks_ren", "Rennäringens riksintressen", false, 0, TStyle::Area, "Fastställda riksintressen",
     0xFFFF0000u, 2, kNoPattern, 30, atVinter},
};

// The captions hold å, ä and ö as UTF-8; Latin-1 would turn each of them into two characters.
QString utf8(const char *s) { return QString::fromUtf8(s); }

// The program's own styles start from a clean list that no settings file overrides.
TGIS_ParamsSectionVector *ownStyle(TGIS_LayerVector &lay) {
  lay.SetUseConfig(false);
  lay.ParamsList()->Clear();
  return lay.Params();
}

// The route and fence styles: all features, then the ones the query picks drawn wider when
// zoomed out and narrower when zoomed in.
struct TLineSection {
  const char *Legend;
  int SmartSize;
  int Width;
  double MinScale;
  double MaxScale;
};

// Section 0 takes all features and sections 1 and 2 those that sQuery picks. Both callers let the
// last two meet at scale 1e-6, one with it as minimum and the other as maximum, so a picked
// feature changes width there: 60 to 4 for routes, 40 to 2 for fences.
void threeSections(TGIS_LayerVector &lay, uint32_t color, TGIS_PenStyle pen, const QString &sQuery,
                   const TLineSection (&sections)[3]) {
  TGIS_ParamsSectionVector *p = ownStyle(lay);
  QString query = sQuery;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      lay.ParamsList()->Add();
      // Add makes the new section the current one, so p has to be fetched again.
      p = lay.Params();
      p->Query = query;
    }
    const TLineSection &s = sections[i];
    p->Visible = true;
    p->Legend = utf8(s.Legend);
    p->Line.Color = TGIS_Color(color);
    p->Line.Style = pen;
    if (s.SmartSize) p->Line.SmartSize = s.SmartSize;
    p->Line.Width = s.Width;
    p->MinScale = s.MinScale;
    p->MaxScale = s.MaxScale;
    p->Line.ShowLegend = true;
    if (i == 0 && !p->Query.isEmpty()) query = QStringLiteral("(%1) AND (%2)").arg(p->Query, sQuery);
  }
  // Puts the first section back as the current one, so that a later Params() does not return the
  // last.
  lay.ParamsList()->SetSelected(0);
}

// Runs after the layer is in the table of contents. None keeps the look the layer came with,
// TypOrsak and Arstid take theirs from the plan's code tables, and the others start over with
// ownStyle.
void styleRow(const TRow &row, TGIS_LayerVector &lay) {
  switch (row.Style) {
    case TStyle::None:
      break;
    case TStyle::Anl: {
      TGIS_ParamsSectionVector *p = ownStyle(lay);
      p->Legend = utf8(row.Text);
      p->Marker.Style = TGIS_MarkerStyle::Circle;
      p->Marker.Color = TGIS_Color(0xFFFF0000u);
      p->Marker.SmartSize = 16;
      p->Labels.Visible = true;
      p->Labels.Field = QStringLiteral("Beskrivnin");
      p->Labels.Alignment = TGIS_LabelAlignment::LeftJustify;
      p->Labels.Position = TGIS_LabelPosition::MiddleRight;
      p->Marker.ShowLegend = true;
      p->Labels.ShowLegend = true;
      break;
    }
    case TStyle::Led:
      threeSections(lay, 0xFFFFFF00u, TGIS_PenStyle::Solid, QStringLiteral("KKOD IN (7101,7111,7121,7511,7611,7811)"),
                    {{"Övriga leder", 16, 2, 1e-6, 0},
                     {"Led av riksintresse", 15, 60, 1e-6, 0},
                     {"Led av riksintresse", 16, 4, 0, 1e-6}});
      break;
    case TStyle::Stg:
      threeSections(lay, 0xFF000000u, TGIS_PenStyle::Dash, QStringLiteral("KKOD IN (82,83)"),
                    {{"Övriga stängsel", 0, 2, 1e-6, 0}, {"Byastängsel", 0, 40, 1e-6, 0}, {"Byastängsel", 0, 2, 0, 1e-6}});
      break;
    case TStyle::TypOrsak:
      TzkTypOrsaker::LayerParams(QString::fromLatin1(row.Text), &lay);
      break;
    case TStyle::Arstid: {
      const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
      arstider.LayerParams(arstider.Find(row.Season), &lay);
      break;
    }
    case TStyle::Area: {
      TGIS_ParamsSectionVector *p = ownStyle(lay);
      p->Legend = utf8(row.Text);
      // Fill and outline share the colour. The row vinter_gr gives blue, width 2, a clear brush
      // and transparency 30.
      if (row.Color) {
        p->Area.Color = TGIS_Color(row.Color);
        p->Area.OutlineColor = TGIS_Color(row.Color);
      }
      if (row.Width) p->Area.OutlineWidth = row.Width;
      if (row.Pattern != kNoPattern) p->Area.Pattern = TGIS_BrushStyle(row.Pattern);
      if (row.Transparency) lay.SetTransparency(row.Transparency);
      p->Area.ShowLegend = true;
      break;
    }
    case TStyle::Line: {
      TGIS_ParamsSectionVector *p = ownStyle(lay);
      p->Legend = utf8(row.Text);
      p->Line.ShowLegend = true;
      break;
    }
  }
  // The row's minimum scale is meant to outlast a style that starts from a clean list and sets
  // none of its own.
  if (row.MinScale > 0 && lay.ParamsList()->Count() > 0) {
    // addLayerNode has set this minimum once, but ownStyle clears it. For anl the value 2e-6 is
    // put back here; for led the first section already has 1e-6 of its own and is left alone.
    TGIS_ParamsSection &first = lay.ParamsList()->Items(0);
    if (first.MinScale <= 0) first.MinScale = row.MinScale;
  }
}

// Called first in DownLoad, so a missing data folder stops the work before anything is fetched.
QString releaseStore() {
  const QString root = zkDefs && zkDefs->Env() ? zkDefs->Env()->DataRoot() : QString();
  if (root.isEmpty()) throw Exception(QStringLiteral("Datamappen är inte angiven."));
  return zkPathIgnoringCase(root, QStringLiteral("vAzaVeza"));
}

// Copies the folder tree src into dst (made), overwriting; throws on the first failure.
void copyTree(const QString &src, const QString &dst) {
  if (!QDir().mkpath(dst)) throw Exception(QStringLiteral("Kan inte skapa mappen %1").arg(dst));
  const QDir dir(src);
  for (const QFileInfo &fi : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
    const QString target = dst + QLatin1Char('/') + fi.fileName();
    // Links are passed over, since following one to a folder could leave the tree or never end.
    if (fi.isSymLink()) continue;
    if (fi.isDir()) {
      copyTree(fi.filePath(), target);
      continue;
    }
    // QFile::copy refuses to overwrite, so an existing target has to go first.
    QFile::remove(target);
    if (!QFile::copy(fi.filePath(), target))
      throw Exception(QStringLiteral("Kan inte kopiera %1 till %2").arg(fi.filePath(), target));
  }
}

// Null is accepted because callers pass a node's parent, and a top-level item has none.
void expandAll(QTreeWidgetItem *node) {
  if (!node) return;
  node->setExpanded(true);
  for (int i = 0; i < node->childCount(); ++i) expandAll(node->child(i));
}

// A child of node's subtree with the caption, compared without regard to case.
bool subtreeHolds(const QTreeWidgetItem *node, const QString &sCaption) {
  // Looks at the nodes below, not at node itself, down to any depth.
  for (int i = 0; i < node->childCount(); ++i) {
    const QTreeWidgetItem *c = node->child(i);
    if (c->text(0).compare(sCaption, Qt::CaseInsensitive) == 0 || subtreeHolds(c, sCaption)) return true;
  }
  return false;
}

// An in-memory theme made like its first shape, in the source layer's reference system.
std::unique_ptr<TGIS_LayerVector> themeFor(const TGIS_Shape &shp, const TGIS_LayerVector &src, bool bSamebyId) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->SetSupportedShapes(TGIS_ShapeTypes{shp.ShapeType()});
  lay->SetDefaultShapeType(shp.ShapeType());
  lay->SetDefaultDimension(shp.Dimension());
  lay->Build(QString(), GisNoWorld(), shp.ShapeType(), shp.Dimension());
  // The field has to exist before a copied shape can be given its value; it holds four characters.
  if (bSamebyId) lay->AddField(QStringLiteral("SamebyId"), TGIS_FieldType::String, 4, 0);
  if (src.CS()) lay->SetCSByEPSG(src.CS()->EPSG());
  return lay;
}

// Hides the tree's painting for a scope.
class TTreeHidden {
public:
  explicit TTreeHidden(QTreeWidget *tree) : tree_(tree) {
    if (tree_) tree_->setUpdatesEnabled(false);
  }
  // An exception on the way out must not leave the tree frozen. Running Show a second time after
  // an explicit call changes nothing.
  ~TTreeHidden() { Show(); }
  void Show() {
    if (tree_) tree_->setUpdatesEnabled(true);
  }
  Q_DISABLE_COPY(TTreeHidden)

private:
  QTreeWidget *tree_;
};

}  // namespace

// The order matters towards the end: LstGISSearch sets the label, fills the document list and
// switches the buttons, so all of these have to exist before it runs.
TfrmVAzaVeza::TfrmVAzaVeza(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmVAzaVeza"));
  setWindowTitle(QStringLiteral("VAZAVEZA från Videzizoza"));
  auto *column = new QVBoxLayout(this);
  pgcMain = Named(new QTabWidget(this), "pgcMain");
  pgcMain->setTabPosition(QTabWidget::West);
  column->addWidget(pgcMain);

  tsLstGIS = Named(new QWidget(pgcMain), "tsLstGIS");
  auto *lst = new QVBoxLayout(tsLstGIS);
  hdrLstGISDir = Named(new QLabel(QStringLiteral("Aktuell version:"), tsLstGIS), "hdrLstGISDir");
  lblLstGISDir = Named(new QLabel(tsLstGIS), "lblLstGISDir");
  hdrLstGISDok = Named(new QLabel(QStringLiteral("Dokument (dubbelklicka för att öppna):"), tsLstGIS), "hdrLstGISDok");
  lbLstGISDok = Named(new QListWidget(tsLstGIS), "lbLstGISDok");
  btnLSTGISAdd2ViewerAll =
      Named(new QPushButton(QStringLiteral("Lägg till VAZAVEZA för alla byar"), tsLstGIS), "btnLSTGISAdd2ViewerAll");
  btnLSTGISAdd2ViewerMinBy =
      Named(new QPushButton(QStringLiteral("Lägg till VAZAVEZA för min by"), tsLstGIS), "btnLSTGISAdd2ViewerMinBy");
  btnWWWLstGIS = Named(new QPushButton(QStringLiteral("Webbsida för Länsstyrelsernas GIS-tjänster"), tsLstGIS), "btnWWWLstGIS");
  btnLSTGISDownLoad = Named(new QPushButton(QStringLiteral("Ladda ned senaste version"), tsLstGIS), "btnLSTGISDownLoad");
  for (QWidget *w : std::initializer_list<QWidget *>{hdrLstGISDir, lblLstGISDir, hdrLstGISDok, lbLstGISDok,
                                                     btnLSTGISAdd2ViewerAll, btnLSTGISAdd2ViewerMinBy, btnWWWLstGIS,
                                                     btnLSTGISDownLoad})
    lst->addWidget(w);
  pgcMain->addTab(tsLstGIS, QStringLiteral("Från Länsstyrelsernas GIS-tjänster"));

  tsBetesLand = Named(new QWidget(pgcMain), "tsBetesLand");
  auto *bl = new QVBoxLayout(tsBetesLand);
  btnBetesLandAdd2Arstider = Named(new QPushButton(QStringLiteral("Lägg till årstider"), tsBetesLand), "btnBetesLandAdd2Arstider");
  btnBetesLandAdd2StrOmr =
      Named(new QPushButton(QStringLiteral("Lägg till strategiska områden"), tsBetesLand), "btnBetesLandAdd2StrOmr");
  bl->addWidget(btnBetesLandAdd2Arstider);
  bl->addWidget(btnBetesLandAdd2StrOmr);
  bl->addStretch();
  pgcMain->addTab(tsBetesLand, QStringLiteral("Från Mina betesland"));

  auto *bottom = new QHBoxLayout;
  lblMsg = Named(new QLabel(this), "lblMsg");
  btnOk = Named(new QPushButton(QStringLiteral("&Ok"), this), "btnOk");
  bottom->addWidget(lblMsg, 1);
  bottom->addWidget(btnOk);
  column->addLayout(bottom);

  // Stays hidden; its labels hold texts, such as the one DownLoad reads from lblMsgUnPack.
  panMsg = Named(new QWidget(this), "panMsg");
  panMsg->hide();
  lblMsgUnPack = Named(new QLabel(QStringLiteral("Packar upp %s"), panMsg), "lblMsgUnPack");
  lblRBPDBOpenedOk = Named(new QLabel(QStringLiteral("Databas från VAZAVEZA öppnad ok"), panMsg), "lblRBPDBOpenedOk");
  lblRBPDBOpenedError =
      Named(new QLabel(QStringLiteral("Kunde ej öppna databas från VAZAVEZA"), panMsg), "lblRBPDBOpenedError");

  connect(btnLSTGISAdd2ViewerAll, &QPushButton::clicked, this, [this] { btnLSTGISAdd2ViewerAllClick(); });
  connect(btnLSTGISAdd2ViewerMinBy, &QPushButton::clicked, this, [this] { btnLSTGISAdd2ViewerMinByClick(); });
  connect(btnLSTGISDownLoad, &QPushButton::clicked, this, [this] { btnLSTGISDownLoadClick(); });
  connect(btnWWWLstGIS, &QPushButton::clicked, this, [this] { btnWWWLstGISClick(); });
  connect(lbLstGISDok, &QListWidget::itemDoubleClicked, this, [this] { lbLstGISDokDblClick(); });
  connect(btnBetesLandAdd2Arstider, &QPushButton::clicked, this, [this] { btnBetesLandAdd2ArstiderClick(); });
  connect(btnBetesLandAdd2StrOmr, &QPushButton::clicked, this, [this] { btnBetesLandAdd2StrOmrClick(); });
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);

  FFormShape = new TzkShapeForm(this);
  if (zkDefs) FFormShape->Open();
  FFormShape->Close();
  pgcMain->setCurrentWidget(tsLstGIS);
  LstGISSearch();
  lblMsg->clear();
}

TfrmVAzaVeza::~TfrmVAzaVeza() {
  try {
    if (zkDefs) FFormShape->Save();
    FFormShape->Close();
  } catch (const std::exception &) {
    // A placement that cannot be written is not worth stopping the close for.
  }
}

// An id of 0 or less means no sameby is chosen: the button for the own sameby is off and
// Search4Layer does not filter.
void TfrmVAzaVeza::SetSameById(int Value) {
  FiSameById = Value;
  buttonsEnable();
}

// The folder is set through here so that the label and the buttons follow it. The label shows just
// the folder name, or a placeholder when there is no release.
void TfrmVAzaVeza::SetLstGISDir(const QString &Value) {
  FsLstGISDir = Value;
  lblLstGISDir->setText(Value.isEmpty() ? QStringLiteral("<>") : QFileInfo(Value).fileName());
  buttonsEnable();
}

void TfrmVAzaVeza::buttonsEnable() {
  const bool has = !FsLstGISDir.isEmpty();
  btnLSTGISAdd2ViewerAll->setEnabled(has);
  btnLSTGISAdd2ViewerMinBy->setEnabled(has && FiSameById > 0);
}

// ---------------------------------------------------------------------------------------------
// Finding a release

void TfrmVAzaVeza::LstGISSearch() {
  // With no release folder the setter has already switched the buttons off, and the search ends
  // after clearing the document list.
  SetLstGISDir(zkDefs ? zkDefs->PathvAzaVezaLstGIS() : QString());
  lbLstGISDok->clear();
  if (FsLstGISDir.isEmpty()) return;
  Search4DirsInit();
  Search4Dirs(FsLstGISDir);
  const QDir root(FsLstGISDir);
  QStringList docs;
  for (const QString &folder : FlstDir) {
    const QDir dir(folder, QStringLiteral("*.pdf"), QDir::Name | QDir::IgnoreCase, QDir::Files | QDir::Hidden);
    for (const QFileInfo &fi : dir.entryInfoList()) {
      // Kept relative to the release folder, the form lbLstGISDokDblClick expects when it puts the
      // folder in front again.
      const QString rel = root.relativeFilePath(fi.filePath());
      if (!docs.contains(rel)) docs << rel;
    }
  }
  lbLstGISDok->addItems(docs);
  FbFromLstGIS = true;
}

// Has to run before each new search, because Search4Dirs calls itself and therefore adds to the
// lists instead of emptying them.
void TfrmVAzaVeza::Search4DirsInit() {
  FlstDir.clear();
  FlstShp.clear();
  FdtLast = QDateTime();
}

// Fills three results in one walk: the folders, the shapefiles in name order within each folder,
// and in FdtLast the time of the newest shapefile, which DownLoad turns into the version name.
// FdtLast stays invalid when there is no shapefile.
void TfrmVAzaVeza::Search4Dirs(const QString &sRoot) {
  FlstDir << sRoot;
  const QDir dir(sRoot);
  for (const QFileInfo &fi :
       dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
    const QString path = sRoot + QLatin1Char('/') + fi.fileName();
    if (fi.isDir()) {
      // A link to a folder could walk in circles or out of the release.
      if (!fi.isSymLink()) Search4Dirs(path);
      continue;
    }
    if (fi.suffix().compare(QLatin1String("shp"), Qt::CaseInsensitive) != 0) continue;
    const QDateTime t = fi.lastModified();
    if (!FdtLast.isValid() || t > FdtLast) FdtLast = t;
    FlstShp << path;
  }
}

// Returns null when no file matches, which addLayerNode treats as a layer the release does not
// have. For the code anl it accepts VAZAVEZA_DBO_anl.shp and anl.shp in any letter case, and the
// first hit in FlstShp wins.
std::unique_ptr<TGIS_Layer> TfrmVAzaVeza::Search4Layer(const QString &sLayer, const QString &sName) {
  (void)sName;
  std::unique_ptr<TGIS_Layer> layer;
  // 1.
  if (FbFromLstGIS) {
    if (FsLstGISDir.isEmpty()) LstGISSearch();
    const QString n1 = QStringLiteral("VAZAVEZA_DBO_") + sLayer + QStringLiteral(".shp");
    const QString n2 = sLayer + QStringLiteral(".shp");
    for (const QString &path : FlstShp) {
      const QString name = QFileInfo(path).fileName();
      const bool is1 = name.compare(n1, Qt::CaseInsensitive) == 0;
      if (is1 || name.compare(n2, Qt::CaseInsensitive) == 0) {
        layer = GisCreateLayer(is1 ? n1 : n2, path);
        break;
      }
    }
  }
  // 2.
  auto *vec = dynamic_cast<TGIS_LayerVector *>(layer.get());
  if (!vec || FiSameById <= 0 || !FbMinBy) return layer;
  // 3. The condition is built from the id as a value, never pasted into the text.
  vec->Open();
  const QVariant id(FiSameById);
  const auto eq = [&id](const char *field) {
    return TGIS_Filter::Condition(QString::fromLatin1(field), TGIS_FilterCompare::Equal, id);
  };
  // The first field name found decides. With BYNR1 to BYNR3 a shape can belong to several
  // samebyar, so for id 12 a 12 in one of the three is enough. A layer with none of these fields
  // stays unfiltered.
  if (vec->FindField(QStringLiteral("BY_ID")) >= 0)
    vec->SetScope(eq("BY_ID"));
  else if (vec->FindField(QStringLiteral("BYNR1")) >= 0)
    vec->SetScope(eq("BYNR1") + QStringLiteral(" or ") + eq("BYNR2") + QStringLiteral(" or ") + eq("BYNR3"));
  else if (vec->FindField(QStringLiteral("Sameby_Id")) >= 0)
    vec->SetScope(eq("Sameby_Id"));
  return layer;
}

// ---------------------------------------------------------------------------------------------
// The release's group

QString TfrmVAzaVeza::GroupCaption(bool bMinBy) const {
  // Add2Viewer looks for this text to see whether the group is there already. A release folder
  // named LstGIS.A gives "VAZAVEZA (LstGIS.A) för min sameby", so another version, or the choice
  // of all samebyar, gets a group of its own.
  return QStringLiteral("VAZAVEZA (%1) för %2")
      .arg(QFileInfo(FsLstGISDir).fileName(), bMinBy ? QStringLiteral("min sameby") : QStringLiteral("alla byar"));
}

// Throws instead of returning null, so callers can use the result and its tree unchecked.
TzkLegend *TfrmVAzaVeza::legend() const {
  auto *legend = zkDefs ? qobject_cast<TzkLegend *>(zkDefs->LegendObject()) : nullptr;
  if (!legend || !legend->Tree()) throw Exception(QStringLiteral("The table of contents of the VAZAVEZA window is not set"));
  return legend;
}

// Gives two results: the node and, in Layer, a pointer that the caller does not own. Both are null
// when the release lacks the file, which is not an error; an exception from a file is caught per
// row in Add2Viewer.
QTreeWidgetItem *TfrmVAzaVeza::addLayerNode(QTreeWidgetItem *Parent, const QString &sCode, bool bActive,
                                            double dMinScale, const QString &sCaption, TGIS_Layer *&Layer) {
  Layer = nullptr;
  std::unique_ptr<TGIS_Layer> lay = Search4Layer(sCode, sCaption);
  if (!lay) return nullptr;
  if (dMinScale > 0 && lay->Params()) lay->Params()->MinScale = dMinScale;
  lay->SetCaption(sCaption);
  // Taken before the move; from the next line on the table of contents owns the layer.
  Layer = lay.get();
  QTreeWidgetItem *node = legend()->AddThemeSingle(std::move(lay), Parent);
  if (node) node->setText(0, sCaption);
  // Taking the layer in makes it inactive; the row decides.
  Layer->SetActive(bActive);
  return node;
}

// Returns null without a release, the group already in the tree if its caption is found, and
// otherwise a new group. An existing group is handed back as it is, not filled again.
QTreeWidgetItem *TfrmVAzaVeza::Add2Viewer(bool bMinBy, bool bRefresh) {
  (void)bRefresh;
  // 1.
  FbFromLstGIS = true;
  if (FsLstGISDir.isEmpty()) return nullptr;
  // Search4Layer reads this while the rows are loaded, so it must be set before the loop.
  FbMinBy = bMinBy;
  // 2.
  const QString caption = GroupCaption(bMinBy);
  if (QTreeWidgetItem *existing = zkDefs ? zkDefsWindows(zkDefs).FindNode(nullptr, caption) : nullptr) return existing;
  TzkLegend *leg = legend();
  QTreeWidget *tree = leg->Tree();
  // 3.
  QTreeWidgetItem *root = leg->RootNode(zkDefs);
  if (!root) throw Exception(QStringLiteral("The table of contents has no root"));
  QStringList errors;
  // Holds borrowed pointers: the rows are static and the layers belong to the table of contents.
  // Styling waits until the whole group is in.
  std::vector<std::pair<const TRow *, TGIS_Layer *>> found;
  QTreeWidgetItem *group = nullptr;
  {
    TTreeHidden hidden(tree);
    group = new QTreeWidgetItem(root, QStringList{caption});
    std::map<QString, QTreeWidgetItem *> subs;
    for (const TRow &row : kRows) {
      QTreeWidgetItem *parent = group;
      if (row.Sub) {
        // A reference into the map, null the first time a subgroup caption turns up; assigning it
        // stores the new node for the rows that follow. Subgroups thus come in the order of their
        // first row.
        QTreeWidgetItem *&sub = subs[utf8(row.Sub)];
        if (!sub) sub = new QTreeWidgetItem(group, QStringList{utf8(row.Sub)});
        parent = sub;
      }
      try {
        TGIS_Layer *lay = nullptr;
        addLayerNode(parent, QString::fromLatin1(row.Code), row.Active, row.MinScale, utf8(row.Caption), lay);
        if (lay) found.emplace_back(&row, lay);
      } catch (const Exception &e) {
        // One broken file does not keep the rest of the release out; it is named at the end.
        errors << utf8(row.Caption) + QStringLiteral(": ") + e.Message();
      }
    }
    // 4.
    hidden.Show();
  }
  tree->setCurrentItem(group);
  // The two halves of the refresh enclose the styling; the flag from the first is handed to the
  // second.
  const bool flag = leg->Refresh1();
  // 5.
  for (const auto &[row, lay] : found)
    if (auto *vec = dynamic_cast<TGIS_LayerVector *>(lay)) styleRow(*row, *vec);
  // 6.
  leg->Refresh2(flag);
  if (!errors.isEmpty()) MessageDlgLocalized(errors.join(QLatin1Char('\n')), mtError, {mbOK});
  return group;
}

// ---------------------------------------------------------------------------------------------
// Downloading a release

const QStringList &TfrmVAzaVeza::ReleaseFiles() {
  static const QStringList files = {QStringLiteral("Riksintresse_rennaring.zip"),
                                    QStringLiteral("Samebyarnas_betesomraden.zip"),
                                    QStringLiteral("Samebyarnas_markanvandningsredovisning.zip")};
  return files;
}

// Trailing slashes go because kReleasePath begins with one, and https is put in front when the
// setting names no scheme. An empty setting throws, so callers get a usable prefix or nothing.
QString TfrmVAzaVeza::DocumentServer() {
  QString host = zkDefs ? zkDefs->ValueGet(zkDefs->KeyAppSettings(), QStringLiteral("HostLSTDocuments"), QString()).trimmed()
                        : QString();
  while (host.endsWith(QLatin1Char('/'))) host.chop(1);
  if (host.isEmpty())
    throw Exception(QStringLiteral("Adressen till Länsstyrelsernas dokumentserver är inte angiven (inställningen "
                                   "HostLSTDocuments)."));
  if (!host.contains(QStringLiteral("://"))) host.prepend(QStringLiteral("https://"));
  return host;
}

QString TfrmVAzaVeza::ReleaseUrl(const QString &sFile) { return DocumentServer() + kReleasePath + sFile; }

QString TfrmVAzaVeza::WebPage() {
  const QString def = QStringLiteral("https://www.lansstyrelsen.se");
  return zkDefs ? zkDefs->ValueGet(zkDefs->KeyAppSettings(), QStringLiteral("URLLSTGISWebPage"), def).trimmed() : def;
}

// Nothing in the store changes until all archives are fetched and unpacked, so a failure before
// that leaves the installed release as it was. The folder and the server are looked up first, so a
// missing setting throws before the temporary folder is touched.
void TfrmVAzaVeza::DownLoad() {
  if (!zkDefs) throw Exception(QStringLiteral("The definitions object is not set"));
  const QString store = releaseStore();
  const QString server = DocumentServer();
  // 1. The private temporary folder, not the shared one: the archives are unpacked there.
  const QString T = zkDefs->TempDir() + QStringLiteral("/LSTGIS");
  // Leftovers of an earlier run would be found by Search4Dirs and copied into the new version,
  // since the whole folder is taken.
  if (QFileInfo::exists(T)) TzkDefs::DelTree(T);
  if (!QDir().mkpath(T)) throw Exception(QStringLiteral("Kan inte skapa mappen %1").arg(T));
  // 2.
  TzkSplash *splash = zkDefs->SplashForm();
  splash->show();
  struct THide {
    TzkSplash *s;
    ~THide() { s->hide(); }
  } hide{splash};
  // 3. Each archive is written beside its name and takes it only when complete.
  for (const QString &name : ReleaseFiles()) {
    splash->ShowMsg(name);
    const QString file = T + QLatin1Char('/') + name;
    QFile::remove(file);
    THttpRequest req;
    req.Url = QUrl(server + kReleasePath + name);
    req.Headers << qMakePair(QByteArrayLiteral("Accept"),
                             QByteArrayLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
    // One hour, 60 * 60 * 1000 = 3,600,000 ms, for each archive.
    req.TimeoutMs = 60 * 60 * 1000;
    // 2,097,152,000 bytes per archive; the body is held in memory until it is written below.
    req.MaxBytes = 2000ll * 1024 * 1024;
    const THttpResponse r = HttpGetWaiting(req);
    if (!r.Ok) throw Exception(QStringLiteral("Kunde inte ladda ned %1: %2").arg(name, zkNetFailureText(r, req.Url)));
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(r.Body) != r.Body.size() || !out.commit())
      throw Exception(QStringLiteral("Kunde inte spara %1: %2").arg(file, out.errorString()));
    splash->ShowMsg(lblMsgUnPack->text().replace(QStringLiteral("%s"), name));
    zkDefs->UnZip(file, T);
  }
  // 4.
  Search4DirsInit();
  // Run here for FdtLast. Until LstGISSearch resets them, the lists point into the temporary
  // folder.
  Search4Dirs(T);
  // 5. The version folder appears whole or not at all: it is filled under a name that no
  // search for versions matches and renamed at the end.
  if (FdtLast.isValid()) {
    // The version is named by the modification day of its newest shapefile, so two downloads that
    // agree on that day get the same name and the second replaces the first. Without a shapefile
    // FdtLast is invalid and nothing is installed.
    const QString V = store + QStringLiteral("/LstGIS.") + FdtLast.toString(QStringLiteral("yyyy-MM-dd"));
    // Lies in the store itself, so the final rename stays within one file system and moves no
    // data.
    const QString staging = store + QStringLiteral("/.LstGIS.hämtas");
    const QString replaced = store + QStringLiteral("/.LstGIS.ersatt");
    if (QFileInfo::exists(staging)) TzkDefs::DelTree(staging);
    try {
      copyTree(T, staging);
    } catch (...) {
      // Caught by ellipsis so that the half-filled folder goes whatever was thrown; the exception
      // then travels on.
      TzkDefs::DelTree(staging);
      throw;
    }
    if (QFileInfo::exists(V)) {
      if (QFileInfo::exists(replaced)) TzkDefs::DelTree(replaced);
      // The old version is set aside, not deleted, because the name must be free for the rename
      // and the old folder may be needed again.
      if (!QDir().rename(V, replaced)) {
        TzkDefs::DelTree(staging);
        throw Exception(QStringLiteral("Kan inte ersätta mappen %1").arg(V));
      }
    }
    if (!QDir().rename(staging, V)) {
      // The new folder did not get the name, so the old one takes it back.
      if (QFileInfo::exists(replaced)) QDir().rename(replaced, V);
      TzkDefs::DelTree(staging);
      throw Exception(QStringLiteral("Kan inte skapa mappen %1").arg(V));
    }
    // Deleted only now, with the new version in place.
    if (QFileInfo::exists(replaced)) TzkDefs::DelTree(replaced);
  }
  // 6.
  LstGISSearch();
}

// ---------------------------------------------------------------------------------------------
// Event handlers

void TfrmVAzaVeza::addClick(bool bMinBy) {
  if (FsLstGISDir.isEmpty()) return;
  try {
    Add2Viewer(bMinBy, true);
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
  }
  raise();
}

void TfrmVAzaVeza::btnLSTGISAdd2ViewerAllClick() { addClick(false); }

void TfrmVAzaVeza::btnLSTGISAdd2ViewerMinByClick() { addClick(true); }

void TfrmVAzaVeza::btnLSTGISDownLoadClick() {
  try {
    DownLoad();
  } catch (const Exception &e) {
    // When this message shows, the splash is gone already: unwinding out of DownLoad has hidden
    // it.
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
  }
}

void TfrmVAzaVeza::lbLstGISDokDblClick() {
  QListWidgetItem *item = lbLstGISDok->currentItem();
  if (!item || FsLstGISDir.isEmpty()) return;
  DesktopOpenOrTell(FsLstGISDir + QLatin1Char('/') + item->text());
}

void TfrmVAzaVeza::btnWWWLstGISClick() { DesktopOpenUrl(QUrl(WebPage())); }

// ---------------------------------------------------------------------------------------------
// Themes from the own plan

namespace {

// The grazing-land layers of the own plan for a scope; freed at its end.
struct TPlanLayers {
  // The layers live as long as this object, so callers copy shapes out of them instead of handing
  // the layers on. Without a plan folder no search is made.
  TPlanLayers() {
    const QString planDir = zkDefs->Env() ? zkDefs->Env()->DataRoot4RBRPlanMinBy() : QString();
    if (!planDir.isEmpty()) Layers.Search4Layers(planDir);
  }
  Q_DISABLE_COPY(TPlanLayers)
  TzkSameByLayers Layers;
};

}  // namespace

// Sets Group in either case, but returns null when the caption is already somewhere under it. Both
// buttons share the one group: the first click makes it, the other button adds its subgroup, and a
// repeated click does nothing.
QTreeWidgetItem *TfrmVAzaVeza::betesLandSubGroup(const QString &sCaption, QTreeWidgetItem *&Group) {
  Group = zkDefsWindows(zkDefs).FindNode(nullptr, kBetesLandGroup);
  if (!Group) {
    TzkLegend *leg = legend();
    QTreeWidgetItem *root = leg->RootNode(zkDefs);
    if (!root) throw Exception(QStringLiteral("The table of contents has no root"));
    Group = new QTreeWidgetItem(root, QStringList{kBetesLandGroup});
  }
  if (subtreeHolds(Group, sCaption)) return nullptr;
  return new QTreeWidgetItem(Group, QStringList{sCaption});
}

void TfrmVAzaVeza::btnBetesLandAdd2ArstiderClick() {
  try {
    TzkLegend *leg = legend();
    // 1.
    QTreeWidgetItem *G = nullptr;
    QTreeWidgetItem *A = betesLandSubGroup(kArstider, G);
    if (!A) return;
    // 2.
    TPlanLayers set;
    // 3.
    const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
    const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
    const TarrLay &arr = set.Layers.arrLay();
    // arr is indexed by grazing-land type and then by season, in the order of the two tables; both
    // sizes are checked because it can be shorter than they are.
    for (int i = 0; i < typer.Count() && i < int(arr.size()); ++i) {
      if (typer.ItemsGet(i)->Typ() != bltBete) continue;
      for (int j = 0; j < arstider.Count() && j < int(arr[size_t(i)].size()); ++j) {
        TGIS_LayerVector *src = arr[size_t(i)][size_t(j)];
        if (!src) continue;
        std::unique_ptr<TGIS_LayerVector> theme;
        for (TGIS_Shape *shp : src->Loop()) {
          // Made from the first shape, so a source without shapes gives no theme and the type and
          // dimension are known.
          if (!theme) theme = themeFor(*shp, *src, false);
          theme->AddShape(*shp, false);
        }
        if (!theme) continue;
        const TzkArstid *at = arstider.ItemsGet(j);
        arstider.LayerParams(at, theme.get());
        theme->SetCaption(at->Namn());
        leg->AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(theme)), A);
      }
    }
    // 5.
    expandAll(G->parent());
    leg->Refresh();
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
  }
}

void TfrmVAzaVeza::btnBetesLandAdd2StrOmrClick() {
  try {
    TzkLegend *leg = legend();
    // 1.
    QTreeWidgetItem *G = nullptr;
    QTreeWidgetItem *S = betesLandSubGroup(kStrOmr, G);
    if (!S) return;
    // 2. The own sameby's facilities, unless they are being edited: reading them again would drop
    // the unsaved changes.
    TzkRBPISDB *anl = GetRBPISDefs()->DB();
    if (!anl->InEdit()) {
      anl->Open(zkProgress(zkDefs));
      if (anl->Active()) {
        anl->SetScopeToCurrentBy();
        anl->Add2Viewer(S->parent(), TzkRBPISDB::Caption(), anl->OpenLayers());
      }
    }
    // 3. The surrounding factors' facilities and fences, on the same terms.
    TzkMOFDB *mof = GetMOFDefs()->DB();
    if (!mof->InEdit()) {
      mof->Open(zkProgress(zkDefs));
      if (mof->Active()) {
        mof->SetScopeToCurrentBy();
        for (TzkMOFLayer *trio : mof->OpenLayers()) {
          const QString kat = trio->Kategori();
          // Facilities give points, lines and areas, told apart by the suffix; fences give lines
          // alone, and other categories leave the list empty.
          std::vector<std::pair<TzkMOFLayer *, QString>> add;
          if (kat.compare(QStringLiteral("Anläggningar"), Qt::CaseInsensitive) == 0)
            add = {{trio->layPunkter(), QStringLiteral(" - P")}, {trio->layLinjer(), QStringLiteral(" - L")},
                   {trio->layYtor(), QStringLiteral(" - Y")}};
          else if (kat.compare(QStringLiteral("Stängsel"), Qt::CaseInsensitive) == 0)
            add = {{trio->layLinjer(), QString()}};
          for (const auto &[lay, suffix] : add) {
            // Passed over when missing, without a shape, or in a viewer already, so a layer is not
            // added a second time.
            if (!lay || lay->GetLastUid() <= 0 || lay->Viewer()) continue;
            // Only a layer the database still owns is its to give.
            std::unique_ptr<TGIS_Layer> own = mof->HandOut(lay);
            if (!own) continue;
            lay->SetCaption(QStringLiteral("MOF - ") + kat + suffix);
            leg->AddThemeSingle(std::move(own), G);
          }
        }
      }
    }
    // 4.
    TPlanLayers set;
    TzkTypOrsaker localTable;
    TzkTypOrsaker &typOrsaker = zkRBPDefs ? *zkRBPDefs->TypOrsaker() : localTable;
    const TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
    const QString samebyId = by ? QString::number(by->IntId()) : QString();
    static const char *const kAlways[] = {"SAML", "BRUNSTLAND", "RASTBETE", "TRIVSELLAND"};
    // Keyed by code; the order in the tree comes from kOrder, not from this map, which sorts by
    // code.
    std::map<QString, std::unique_ptr<TGIS_LayerVector>> themes;
    // Copies the shape into the theme of a code if that code is among those ExpandLegal left for
    // the shape in typOrsaker. The table is shared state, so ExpandLegal must have run for this
    // shape first. The theme is made at the first accepted shape.
    const auto offer = [&](const QString &code, const TGIS_Shape &shp, const TGIS_LayerVector &src) {
      const QStringList &valid = typOrsaker.Expanded();
      if (std::none_of(valid.begin(), valid.end(), [&code](const QString &c) { return zkCodeSame(c, code); })) return;
      std::unique_ptr<TGIS_LayerVector> &theme = themes[code];
      if (!theme) theme = themeFor(shp, src, true);
      TGIS_Shape *copy = theme->AddShape(shp, false);
      if (copy && !samebyId.isEmpty()) copy->SetField(QStringLiteral("SamebyId"), samebyId);
    };
    const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
    const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
    const TarrLay &arr = set.Layers.arrLay();
    for (int i = 0; i < typer.Count() && i < int(arr.size()); ++i) {
      const TBeteslandsTyp typ = typer.ItemsGet(i)->Typ();
      if (typ != bltNyckel && typ != bltKarn) continue;
      for (int j = 0; j < arstider.Count() && j < int(arr[size_t(i)].size()); ++j) {
        TGIS_LayerVector *src = arr[size_t(i)][size_t(j)];
        if (!src) continue;
        const bool spring = arstider.ItemsGet(j)->Arstid() == atVar;
        for (TGIS_Shape *shp : src->Loop()) {
          // Refills the codes that offer checks; a shape with none goes no further.
          if (typOrsaker.ExpandLegal(*shp) == 0) continue;
          // One shape can end in several themes, each with its own copy. With SAML and KALV among
          // its codes, a shape from a spring layer goes to both, one from another season to SAML
          // alone.
          for (const char *code : kAlways) offer(QString::fromLatin1(code), *shp, *src);
          if (spring) {
            offer(QStringLiteral("HKALV"), *shp, *src);
            offer(QStringLiteral("KALV"), *shp, *src);
          }
          if (typ == bltNyckel) offer(QStringLiteral("SVARPASS"), *shp, *src);
        }
      }
    }
    // 6.
    static const struct {
      const char *Code, *Caption;
      // True puts the theme in the subgroup S, false directly in the group G.
      bool UnderS;
    } kOrder[] = {{"SVARPASS", "Svår passage", false}, {"RASTBETE", "Rastbete", true},
                  {"SAML", "Samling", true},           {"BRUNSTLAND", "Brunstland", true},
                  {"HKALV", "Huvudkalvningsland", true}, {"KALV", "Kalvningsland", true},
                  {"TRIVSELLAND", "Trivselland", true}};
    for (const auto &o : kOrder) {
      // find is used because operator[] would add an entry for a code that no shape had.
      auto it = themes.find(QString::fromLatin1(o.Code));
      if (it == themes.end() || !it->second || it->second->GetLastUid() <= 0) continue;
      std::unique_ptr<TGIS_LayerVector> theme = std::move(it->second);
      TzkTypOrsaker::LayerParams(QString::fromLatin1(o.Code), theme.get());
      theme->SetCaption(utf8(o.Caption));
      leg->AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(theme)), o.UnderS ? S : G);
    }
    // 7.
    expandAll(G->parent());
    leg->Refresh();
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
  }
}

// ---------------------------------------------------------------------------------------------

int TfrmVAzaVeza::ShowModal() { return zkRunModal(*this, zkExecOkCancel); }

// The dialog is not shown: its constructor has searched for the release, and Add2Viewer does the
// rest. The node returned belongs to the tree and outlives frm. Exceptions pass to the caller,
// unlike in the button handlers.
QTreeWidgetItem *zkVAZAVEZAAdd(QWidget *Owner, std::optional<int> SameById, bool bMinBy, bool bRefresh) {
  TfrmVAzaVeza frm(Owner);
  if (SameById) frm.SetSameById(*SameById);
  return frm.Add2Viewer(bMinBy, bRefresh);
}

// The id has to be set before the dialog runs, since it decides whether the button for the own
// sameby can be pressed.
void zkVAZAVEZAShowForm(QWidget *Owner, std::optional<int> SameById) {
  TfrmVAzaVeza frm(Owner);
  if (SameById) {
    frm.SetSameById(*SameById);
    frm.LstGISSearch();
  }
  frm.ShowModal();
}
