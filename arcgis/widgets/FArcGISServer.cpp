/*
 * Runs the server tools window: each button's handler works through the shared ArcGIS client and
 * shows its result in the grid or as layers in the table of contents. Handlers that need the
 * server log in first and end quietly when that fails. A layer is fetched, captioned and styled
 * here, then moved to the legend, which owns it from then on, so this work has to come before the
 * move. The one state kept between clicks is the data set behind the grid, replaced through
 * GridDataSetSet.
 */
#include "arcgis/widgets/FArcGISServer.h"

#include "arcgis/widgets/FArcGISLogin.h"
#include "arcgis/zkArcGISDataSet.h"
#include "arcgis/zkArcGISDefs.h"
#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "core/zkLegendSteps.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "plan/zkArstider.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "arcgis/zkClientDataSet.h"
#include "core/widgets/zkShapeForm.h"
#include "kit/GisLayer.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"
#include "kit/formats/GisLayerJSON.h"
#include "platform/DesktopOpen.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/WaitCursor.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStatusBar>
#include <QTableWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

namespace {

// One season of the map service. Name becomes the web layer's name and Caption its text in the
// legend, both read as UTF-8; A, B and C are the numbers of the three map-service layers that
// SeasonWebLayerDefinition draws together as one layer.
struct TSeason {
  const char *Name, *Caption;
  int A, B, C;
};

// In each row B is A + 9 and C is A - 9: Vinter has 11, 20 and 2. The numbers must match the
// layers of the map service, and the rows are added to the legend in this order.
const TSeason kSeasons[] = {
    {"ForVinter", "Förvinter", 10, 19, 1}, {"Vinter", "Vinter", 11, 20, 2},     {"VarVinter", "Vårvinter", 12, 21, 3},
    {"Var", "Vår", 13, 22, 4},             {"ForSommar", "Försommar", 14, 23, 5}, {"Sommar", "Sommar", 15, 24, 6},
    {"SenSommar", "Sensommar", 16, 25, 7}, {"Host", "Höst", 17, 26, 8},
};

// Throws when the program has set no table of contents, so callers use the reference without a
// check. It is asked for anew at each call and not stored.
TzkLegendSteps &legend() {
  TzkLegendSteps *steps = zkDefs ? zkDefs->LegendSteps() : nullptr;
  if (!steps) throw EzkHookMissing(QStringLiteral("innehållsförteckningen"));
  return *steps;
}

// The top group of the table of contents captioned sText, made when there is none; null when it cannot be.
QTreeWidgetItem *topGroup(TzkLegendSteps &Steps, const QString &sText) {
  QTreeWidgetItem *node = Steps.FindNode(sText);
  return node ? node : Steps.AddGroup(sText);
}

// Compares the exact caption in column 0 of the direct children only, so a node of the same name
// under another parent or further down does not count.
QTreeWidgetItem *childFind(QTreeWidgetItem *Parent, const QString &sText) {
  for (int i = 0; i < Parent->childCount(); ++i)
    if (Parent->child(i)->text(0) == sText) return Parent->child(i);
  return nullptr;
}

// The child of Parent captioned sText, made as a group when there is none (or, without bSearch, always).
QTreeWidgetItem *childGroup(QTreeWidgetItem *Parent, const QString &sText, bool bSearch = true) {
  if (QTreeWidgetItem *found = bSearch ? childFind(Parent, sText) : nullptr) return found;
  // The new item belongs to Parent from its construction on; the caller must not free it.
  return new QTreeWidgetItem(Parent, {sText});
}

// A second map layer of the same server answer, for a second node of the table of contents.
std::unique_ptr<TGIS_LayerJSON> sameAnswer(const TGIS_LayerJSON &Layer) {
  auto copy = std::make_unique<TGIS_LayerJSON>();
  // The copy is opened from the first layer's path, without another call of OpenLayer. Only path,
  // name and caption are carried over, so the caller must give the copy its drawing properties
  // itself.
  copy->SetPath(Layer.Path());
  copy->SetName(Layer.Name());
  copy->SetCaption(Layer.Caption());
  try {
    copy->Open();
  } catch (const std::exception &) {
    // Null means that the caller goes on with the first layer alone; a copy that cannot be opened
    // does not stop the rest.
    return nullptr;
  }
  return copy;
}

}  // namespace

TfrmArcGISServer::TfrmArcGISServer(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmArcGISServer"));
  setWindowTitle(QStringLiteral("ArcGIS-server för Radodirovuda"));
  btnLogin = NamedButton(this, "btnLogin", QStringLiteral("Logga in ..."));
  btnArstiderUpdate = NamedButton(this, "btnArstiderUpdate", QStringLiteral("Uppdatera mina årstider"));
  btnBetesTrakterOpen = NamedButton(this, "btnBetesTrakterOpen", QStringLiteral("Betesland, öppna"));
  btnBetesLandDeleteMy = NamedButton(this, "btnBetesLandDeleteMy", QStringLiteral("Ta bort allt för aktuell by ..."));
  btnSameByShow = NamedButton(this, "btnSameByShow", QStringLiteral("Visa min sameby"));
  btnSameByarShow = NamedButton(this, "btnSameByarShow", QStringLiteral("Visa alla samebyar"));
  btnRBPWMSOpen = NamedButton(this, "btnRBPWMSOpen", QStringLiteral("Videzizoza årstidsvis tjänst"));
  barStat = Named(new QStatusBar(this), "barStat");
  barStat->setSizeGripEnabled(false);
  DBGrid1 = Named(new QTableWidget(this), "DBGrid1");
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  auto *grid = new QGridLayout;
  int row = 0;
  for (QPushButton *b : {btnLogin, btnArstiderUpdate, btnBetesTrakterOpen, btnBetesLandDeleteMy, btnSameByShow,
                         btnSameByarShow, btnRBPWMSOpen})
    grid->addWidget(b, row++, 0);
  // The seven buttons took rows 0 to 6, so row is 7 here: the empty row below them takes all spare
  // height and keeps them together at the top.
  grid->setRowStretch(row, 1);
  auto *body = new QHBoxLayout;
  body->addLayout(grid);
  body->addWidget(DBGrid1, 1);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addWidget(barStat);
  resize(820, 420);
  connect(btnLogin, &QPushButton::clicked, this, &TfrmArcGISServer::btnLoginClick);
  connect(btnArstiderUpdate, &QPushButton::clicked, this, &TfrmArcGISServer::btnArstiderUpdateClick);
  connect(btnBetesLandDeleteMy, &QPushButton::clicked, this, &TfrmArcGISServer::btnBetesLandDeleteMyClick);
  connect(btnSameByShow, &QPushButton::clicked, this, &TfrmArcGISServer::btnSameByShowClick);
  connect(btnSameByarShow, &QPushButton::clicked, this, &TfrmArcGISServer::btnSameByarShowClick);
  connect(btnRBPWMSOpen, &QPushButton::clicked, this, &TfrmArcGISServer::btnRBPWMSOpenClick);
  connect(btnBetesTrakterOpen, &QPushButton::clicked, this, &TfrmArcGISServer::btnBetesTrakterOpenClick);
  new TzkShapeForm(this);  // translates the window
}

// Empties the grid and frees its data set while the grid still exists; the child widgets go later,
// in the base class's destructor.
TfrmArcGISServer::~TfrmArcGISServer() { GridDataSetSet(nullptr); }

void TfrmArcGISServer::GridDataSetSet(std::unique_ptr<TzkClientDataSet> cds) {
  // clear() removes the cells and headers but keeps the table's dimensions, so both counts are set
  // to 0 as well. With a null cds the grid stays like this.
  DBGrid1->clear();
  DBGrid1->setRowCount(0);
  DBGrid1->setColumnCount(0);
  // Frees the previous data set. The cells hold text of their own, so nothing in the grid points
  // into it.
  FGridDataSet = std::move(cds);
  if (!FGridDataSet) return;
  const TzkClientDataSet &ds = *FGridDataSet;
  QStringList headers;
  for (int c = 0; c < ds.ColumnCount(); ++c) headers << ds.Column(c).Name;
  DBGrid1->setColumnCount(ds.ColumnCount());
  DBGrid1->setHorizontalHeaderLabels(headers);
  DBGrid1->setRowCount(ds.RecordCount());
  for (int r = 0; r < ds.RecordCount(); ++r)
    for (int c = 0; c < ds.ColumnCount(); ++c) {
      // A DateTime column holds its time as a number, which must be formatted. A null one goes the
      // other way and gives an empty cell instead of the text for time 0.
      const QVariant v = ds.Value(r, c);
      DBGrid1->setItem(r, c, new QTableWidgetItem(ds.Column(c).Type == TzkCDSType::DateTime && !v.isNull()
                                                      ? TzkDefs::TimeAsString(v.toDouble())
                                                      : v.toString()));
    }
  if (ds.RecordCount() > 0) DBGrid1->setCurrentCell(0, 0);
}

bool TfrmArcGISServer::LayerShow(std::unique_ptr<TGIS_Layer> Layer) {
  if (!Layer) return false;
  // A layer that is already open is taken as it is. Open can fail by throwing or by leaving the
  // layer unopened, so both are tested; each early return frees the layer, as it is still owned
  // here.
  if (!Layer->IsOpened()) {
    try {
      Layer->Open();
    } catch (const std::exception &) {
      return false;
    }
    if (!Layer->IsOpened()) return false;
  }
  TzkLegendSteps &steps = legend();
  QTreeWidgetItem *node = topGroup(steps, GetArcGISDefs()->LoginServer());
  if (!node) return false;
  // The plain pointer and the extent are taken before the move, because Layer is empty afterwards.
  // The pointer stays usable below since the legend then holds the layer.
  TGIS_Layer *lay = Layer.get();
  const TGIS_Extent extent = lay->Extent();
  if (!steps.AddLayer(std::move(Layer), node)) return false;
  if (node->parent() && !node->parent()->isExpanded()) node->parent()->setExpanded(true);
  node->setExpanded(true);
  lay->SetActive(true);
  steps.Refresh();
  lay->SetActive(true);
  if (zkDefs && zkDefs->Viewer()) zkDefs->Viewer()->SetVisibleExtent(extent);
  return true;
}

void TfrmArcGISServer::btnArstiderUpdateClick() {
  TzkArcGISDefs *d = GetArcGISDefs();
  if (!d->Login() || !d->TableArsTid()) return;
  TWaitCursor wait;
  d->UpdateMyArsTider();
  // Opened only after the update, so that the grid shows what the server holds once the calendar
  // has been sent.
  GridDataSetSet(d->TableArsTid()->OpenTable(true));
}

// Builds the login server's node, the sameby's node below it, and there one branch per land type
// and one per season. Each season asks the server once for each land type, and every answer is
// shown in both branches. Without a login or a current sameby nothing is added.
void TfrmArcGISServer::btnBetesTrakterOpenClick() {
  TzkArcGISDefs *d = GetArcGISDefs();
  if (!d->Login()) return;
  TzkSameByar *byar = zkRBPDefs ? zkRBPDefs->SameByar() : nullptr;
  TzkSameBy *by = byar ? byar->CurrentBy() : nullptr;
  if (!by) return;
  TWaitCursor wait;
  TzkLegendSteps &steps = legend();
  QTreeWidgetItem *server = topGroup(steps, d->LoginServer());
  if (!server) return;
  QTreeWidgetItem *byNode = childGroup(server, by->Namn());
  if (TzkArcGISLayer *inv = d->LayerInvPkt()) {
    std::unique_ptr<TGIS_LayerJSON> lay = inv->OpenLayer(true);
    if (lay && lay->IsOpened()) {
      lay->SetDefaultShapeType(TGIS_ShapeType::Point);
      lay->SetCaption(QStringLiteral("Inventeringspunkter"));
      if (zkDefs) zkDefs->AssignLayerProp(QStringLiteral("Punkter.shp"), lay.get());
      steps.AddLayer(std::move(lay), byNode);
    }
  }
  QTreeWidgetItem *perTyp = childGroup(byNode, QStringLiteral("Per beteslandstyp"));
  QTreeWidgetItem *perArstid = childGroup(byNode, QStringLiteral("Per årstid"));
  // A land type whose layer the client lacks stays here with a null pointer and is passed over in
  // the loop. A further land type needs only a row here.
  const struct {
    TBeteslandsTyp Typ;
    TzkArcGISLayer *Layer;
  } types[] = {{bltNyckel, d->LayerNyckel()}, {bltKarn, d->LayerKarn()}, {bltBete, d->LayerBete()}};
  for (const auto &at : TzkRBPDefsPlan::Arstider().Items()) {
    // A season that already has its node counts as fetched, so a second click neither asks for it
    // again nor doubles its layers. Removing the node from the table of contents makes the next
    // click fetch that season anew.
    if (childFind(perArstid, at->Namn())) continue;
    // No search is needed: the line above has just found that there is no such node.
    QTreeWidgetItem *season = childGroup(perArstid, at->Namn(), false);
    for (const auto &t : types) {
      const TzkBetesLandsTyp *typ = TzkRBPDefsPlan::BetesLandsTyper().Find(t.Typ);
      if (!typ) continue;
      QTreeWidgetItem *typNode = childGroup(perTyp, typ->Namn());
      if (!t.Layer) continue;
      std::unique_ptr<TGIS_LayerJSON> lay = t.Layer->OpenLayer(true, at->Arstid());
      // One missing answer skips only this land type in this season; the others still come.
      if (!lay || !lay->IsOpened()) continue;
      lay->SetDefaultShapeType(TGIS_ShapeType::Polygon);
      // The caption names both type and season, since the layer stands under a season node and its
      // copy under a type node, where one of the two alone would not tell the layers apart.
      lay->SetCaption(typ->Namn() + u'/' + at->Namn());
      // The legend owns each layer of its own node: the land type's node gets its own layer of the same answer.
      std::unique_ptr<TGIS_LayerJSON> second = sameAnswer(*lay);
      // The copy was made above while lay was still held here; after the move below there would be
      // nothing to copy. Each of the two gets the land type's properties separately.
      TzkRBPDefsPlan::AssignBetesLandProp(lay.get(), *typ);
      steps.AddLayer(std::move(lay), season);
      if (second) {
        TzkRBPDefsPlan::AssignBetesLandProp(second.get(), *typ);
        steps.AddLayer(std::move(second), typNode);
      }
    }
    season->setExpanded(false);
  }
  byNode->setExpanded(true);
  perArstid->setExpanded(true);
  server->setExpanded(true);
  if (server->parent()) server->parent()->setExpanded(true);
  steps.Refresh();
}

void TfrmArcGISServer::btnSameByShowClick() { sameByShow(true); }

void TfrmArcGISServer::btnSameByarShowClick() { sameByShow(false); }

void TfrmArcGISServer::sameByShow(bool bMine) {
  TzkArcGISDefs *d = GetArcGISDefs();
  if (!d->Login()) return;
  TWaitCursor wait;
  TzkArcGISLayer *sameBy = d->LayerSameBy();
  if (!sameBy) return;
  // Table and layer are two separate requests: the grid is filled even when the layer for the map
  // then fails.
  GridDataSetSet(sameBy->OpenTable(bMine));
  std::unique_ptr<TGIS_LayerJSON> lay = sameBy->OpenLayer(bMine);
  if (!lay) return;
  // The season descriptions among each of the own sameby's attachments open in the desktop's program.
  QStringList failed;
  if (bMine)
    for (TGIS_Shape *shp : lay->Loop()) {
      // Fetches the attachments of this record into a local folder; an empty path means there is
      // nothing to open for it, and the loop goes on with the next.
      const QString dir = d->SameByFeatureDownload(shp->GetFieldAsString(QStringLiteral("ExtId")),
                                                   shp->GetFieldAsString(QStringLiteral("OBJECTID")).toLongLong());
      if (dir.isEmpty()) continue;
      for (const QFileInfo &fi :
           QDir(dir).entryInfoList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        if (!DesktopOpen(fi.filePath())) failed << fi.filePath();
    }
  // The layer is moved away only after the loop, because the shapes read there belong to it.
  LayerShow(std::move(lay));
  if (!failed.isEmpty()) {
    // The wait cursor is lifted first; otherwise it would stay on while the message waits for its
    // answer.
    wait.restore();
    MessageDlgLocalized(QStringLiteral("Kan inte öppna:\n") + failed.join(u'\n'), mtError, {mbOK});
  }
}

void TfrmArcGISServer::btnLoginClick() {
  TfrmArcGISLogin frm(*GetArcGISDefs(), this);
  frm.ShowModal();
}

void TfrmArcGISServer::btnBetesLandDeleteMyClick() {
  // Both questions must be answered with yes before the login, so a no to either leaves the server
  // without any request.
  if (MessageDlgLocalized(QStringLiteral("Ska alla data för aktuell sameby raderas på server?"), mtConfirmation,
                          {mbYes, mbNo}) != mrYes)
    return;
  if (MessageDlgLocalized(QStringLiteral("Bekräfta att alla data för aktuell sameby raderas på server?"), mtConfirmation,
                          {mbYes, mbNo}) != mrYes)
    return;
  TzkArcGISDefs *d = GetArcGISDefs();
  if (!d->Login()) return;
  TWaitCursor wait;
  // Layers the client lacks are null and skipped. A new layer with data of the sameby must be
  // added to this list for its records to be deleted too.
  for (TzkArcGISLayer *lay : {d->LayerBete(), d->LayerKarn(), d->LayerNyckel(), d->LayerLagUtn(), d->LayerAtgard(),
                              d->LayerInvPkt(), d->LayerFlyttLed(), d->LayerFlyttStracka(), d->LayerFlyttAtgard(),
                              d->LayerAnlaggning()})
    if (lay) lay->DeleteMyFeatures();
}

QString TfrmArcGISServer::DynamicLayerJSON(const QString &id, const QString &layerId) {
  // Both values are set in without quotes and must therefore be numbers as text: "501" and "10"
  // give id 501 drawn from map layer 10.
  return QStringLiteral("{\"id\":%1,\"source\":{\"type\":\"mapLayer\",\"mapLayerId\":%2},\"drawingInfo\":{\"transparency\":50}}")
      .arg(id, layerId);
}

// The definition is a small text in sections and keys. For Förvinter it asks for layers 10, 19 and
// 1 and lists them again as dynamic layers 501, 502 and 503, each half transparent, so that all
// three show through one another. The names in curly brackets stay in the address as places for
// the values of each tile request.
QString TfrmArcGISServer::SeasonWebLayerDefinition(int A, int B, int C, const QString &sName, const QString &sCaption) {
  const QString relay = TfrmArcGISLogin::RelayBase();
  if (relay.isEmpty()) return {};
  const QString a = QString::number(A), b = QString::number(B), c = QString::number(C);
  // The address is put together with + and not with arg(), which would take the percent codes in
  // it, such as %2C, for its own place markers.
  const QString url =
      QStringLiteral("Url1=") + relay +
      QStringLiteral("/wss/service/ags-relay/AGS_RBP/httpauth/arcgis/rest/services/Betesland/Beteslandsindelning_arstider/"
                     "MapServer/export") +
      QStringLiteral("?bbox={XMIN}%2C{YMIN}%2C{XMAX}%2C{YMAX}&bboxSR={epsg}&interpolation=RSP_NearestNeighbor&layers=&"
                     "layerdefs=&size=&imageSR={epsg}&transparent=true&format=png32&dpi=&time=&layerTimeOptions=&f=image") +
      QStringLiteral("&layers=show") + QStringLiteral("%3A") + a + u',' + b + u',' + c + QStringLiteral("&dynamicLayers=[") +
      DynamicLayerJSON(QStringLiteral("501"), a) + u',' + DynamicLayerJSON(QStringLiteral("502"), b) + u',' +
      DynamicLayerJSON(QStringLiteral("503"), c) + u']';
  // One key a line: sName and sCaption go in unchanged, so neither may hold a line break.
  const QStringList lines = {QStringLiteral("[TatukGIS Layer]"), QStringLiteral("Storage=WEBTILES"), QStringLiteral("Type=CUSTOM"),
                             QStringLiteral("Name=") + sName,     QStringLiteral("Caption=") + sCaption, url,
                             QStringLiteral("Epsg=3006")};
  return lines.join(QStringLiteral("\r\n"));
}

void TfrmArcGISServer::SeasonWebLayerAdd(int A, int B, int C, const QString &sName, const QString &sCaption, QTreeWidgetItem *Node) {
  const QString def = SeasonWebLayerDefinition(A, B, C, sName, sCaption);
  // The definition itself is handed over in place of a file path; the ending on its last line
  // tells the factory which kind of layer the text describes. A null result leaves out this season
  // only.
  std::unique_ptr<TGIS_Layer> layer = GisCreateLayer(sName, def + QStringLiteral("\r\n.ttkwp"));
  if (!layer) return;
  layer->SetCaption(sCaption);
  // The layer starts switched off, so the seasons are not all drawn over one another when they are
  // added.
  layer->SetActive(false);
  legend().AddLayer(std::move(layer), Node);
}

void TfrmArcGISServer::btnRBPWMSOpenClick() {
  if (!GetArcGISDefs()->LoginAuto()) return;
  // Tested before the group is made, so that a missing relay address leaves no empty group in the
  // table of contents.
  if (TfrmArcGISLogin::RelayBase().isEmpty()) {
    MessageDlgLocalized(TfrmArcGISLogin::TxtRelayNotSet(), mtInformation, {mbOK});
    return;
  }
  TWaitCursor wait;
  TzkLegendSteps &steps = legend();
  // The group is found by the button's own text: if the button gets another caption, the next
  // click makes a new group.
  QTreeWidgetItem *node = topGroup(steps, btnRBPWMSOpen->text());
  if (!node) return;
  for (const TSeason &s : kSeasons)
    SeasonWebLayerAdd(s.A, s.B, s.C, QString::fromUtf8(s.Name), QString::fromUtf8(s.Caption), node);
  node->setExpanded(true);
  if (node->parent()) node->parent()->setExpanded(true);
  steps.Refresh();
}
