/*
 * Makes map themes from one layer of an SQLite database: the layer itself, or an in-memory point
 * theme for each chosen collar. SetPathIn fills the layer list, selecting a row opens that layer,
 * and a collar search groups its positions by the text in Namn. OK runs done, where FormCloseQuery
 * checks the scale and puts the themes in FLayers for the caller. FSQLiteLayer and FCollars must
 * describe the same open layer, because the collar themes are read from it at that last step.
 */
#include "editing/widgets/FSQLiteLayer.h"

#include "core/widgets/zkCoreWidgets.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "core/widgets/zkShapeForm.h"
#include "editing/zkLayerSQLite.h"
#include "editing/zkSplashScope.h"
#include "kit/GisFilter.h"
#include "kit/formats/GisLayerSQLite.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/WaitCursor.h"

#include <QAction>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

namespace {

const QString kKeySuffix = QStringLiteral("\\Forms\\SQLiteLayer");
const QString kNone = QStringLiteral("<>");


// The collar id as a key that ignores letter case.
QString nameKey(const QString &s) { return s.toCaseFolded(); }

// A random opaque colour.
TGIS_Color randomColor() {
  // bounded leaves out its upper limit, so v runs from 0 to 0xFFFFFE and pure white never comes
  // up. A v of 0x0000FF, red in the lowest byte, becomes 0xFF0000 below and 0xFFFF0000 with the
  // opaque alpha byte.
  const quint32 v = QRandomGenerator::global()->bounded(0xFFFFFFu);
  // Stored with red in the lowest byte: swapped into the kit's order.
  const quint32 rgb = ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
  return TGIS_Color(0xFF000000u | rgb);
}

// Runs a window action from a control: a failure is told in the message box instead of leaving
// through the event loop.
template <class F>
void guarded(F &&f) {
  try {
    f();
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
  }
}

}  // namespace

// --- collars -------------------------------------------------------------------------------------

bool TSQLiteCollar::IsSameName(const QString &sName) const { return Namn.compare(sName, Qt::CaseInsensitive) == 0; }

std::unique_ptr<TGIS_LayerVector> TSQLiteCollar::CreateLayer(const TGIS_LayerSQLite &Master, int iMinScale) const {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  // The positions keep the system they are stored in, so the map converts them.
  lay->SetCS(Master.CS());
  lay->ImportStructure(Master);
  // One condition per spelling: the filter compares texts exactly.
  QStringList terms;
  for (const QString &s : Spellings.isEmpty() ? QStringList{Namn} : Spellings)
    terms << TGIS_Filter::Condition(QStringLiteral("Namn"), TGIS_FilterCompare::Equal, s);
  // One spelling gives a bare condition. With A1 and a1 each condition gets its own brackets,
  // joined by or, so either text matches.
  const QString query =
      terms.size() == 1 ? terms.first() : QStringLiteral("(") + terms.join(QStringLiteral(") or (")) + QStringLiteral(")");
  QStringList names;
  for (int i = 0; i < Master.FieldCount(); ++i) names << Master.FieldInfo(i).Name;
  Master.ForEachRow(Extent, query, [&](const TGIS_LayerSQLiteRow &row) {
    TGIS_Shape *shp = lay->AddShape(*row.Geometry, false);
    // Values are matched to field names by position. Null values are skipped, and those fields
    // stay unset in the copy.
    for (int i = 0; i < names.size() && i < row.Values.size(); ++i)
      if (!row.Values.at(i).isNull()) shp->SetField(names.at(i), row.Values.at(i));
    return true;
  });
  lay->SetUseRTree(true);
  lay->SetExtent(Extent);
  lay->SetName(Namn);
  lay->SetCaption(Namn);
  TGIS_ParamsSectionVector *p = lay->Params();
  p->Marker.Color = randomColor();
  p->Marker.ShowLegend = true;
  // The scale is passed on as a fraction: 50000 becomes 1 / 50000 = 0.00002. Zero means no limit
  // and must not reach the division.
  if (iMinScale > 0) lay->SetMinScale(1.0 / iMinScale);
  lay->SetHideFromLegend(false);
  return lay;
}

TSQLiteCollar *TSQLiteCollars::Find(const QString &sName) const {
  for (const auto &c : FItems)
    if (c->IsSameName(sName)) return c.get();
  return nullptr;
}

// No check for duplicates is made here; Search looks the name up first. The list owns the collar.
// The returned pointer survives later additions, because the vector holds pointers, but not Clear.
TSQLiteCollar *TSQLiteCollars::Add(const QString &sName, const TGIS_Extent &Extent) {
  auto c = std::make_unique<TSQLiteCollar>();
  c->Namn = sName;
  c->Extent = Extent;
  c->Spellings << sName;
  FItems.push_back(std::move(c));
  return FItems.back().get();
}

// Groups the rows in a single pass. For rows A1, A1, a1, B2 the first makes a collar, the second
// only widens its extent, the third adds the spelling a1 to it, and the fourth makes a second
// collar.
bool TSQLiteCollars::Search(const TGIS_LayerSQLite &Layer) {
  Clear();
  if (Layer.FindField(QStringLiteral("Namn")) < 0) return false;
  QHash<QString, TSQLiteCollar *> byKey;
  TSQLiteCollar *last = nullptr;
  QString lastName;
  // Only the id and the stored extent of each position are read.
  Layer.ForEachRowValues(GisWholeWorld(), QString(), {QStringLiteral("Namn")},
                         [&](TGIS_Uid, const TGIS_Extent &e, const QVariantList &values) {
    const QString name = values.at(0).toString();
    // A row with the same text as the one before skips the lookup and goes straight to the extent.
    if (!last || name != lastName) {
      // The collar of the previous position first, then the others.
      TSQLiteCollar *found = last && last->IsSameName(name) ? last : byKey.value(nameKey(name));
      lastName = name;
      if (!found) {
        last = Add(name, e);
        byKey.insert(nameKey(name), last);
        return true;
      }
      // Spellings can alternate between rows, so the list is checked to hold each text once;
      // CreateLayer makes one condition per entry.
      if (!found->Spellings.contains(name)) found->Spellings << name;
      last = found;
    }
    last->Extent = GisMaxExtent(last->Extent, e);
    return true;
  });
  return true;
}

void TSQLiteCollars::AssignTo(QListWidget *lbCollars) const {
  // Old rows go first: FormCloseQuery uses a row's number as the collar's index, so rows and
  // collars must match one to one.
  lbCollars->clear();
  for (const auto &c : FItems) lbCollars->addItem(c->Namn);
}

// --- window --------------------------------------------------------------------------------------

TfrmSQLiteLayer::TfrmSQLiteLayer(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmSQLiteLayer"));
  setWindowTitle(QString::fromUtf8("Skapa tema från SQLite databas"));

  mnuMain = new QMenuBar(this);
  mnuMain->setObjectName(QStringLiteral("mnuMain"));
  QMenu *mnuArkiv = mnuMain->addMenu(QStringLiteral("Arkiv"));
  mnuArkiv->setObjectName(QStringLiteral("mnuArkiv"));
  actOpen = mnuArkiv->addAction(QString::fromUtf8("Öppna ..."));
  actOpen->setObjectName(QStringLiteral("actOpen"));
  actImport = mnuArkiv->addAction(QStringLiteral("Importera ..."));
  actImport->setObjectName(QStringLiteral("actImport"));
  actImport->setToolTip(QString::fromUtf8("Importerar punkter från shapefil"));
  actImport->setStatusTip(actImport->toolTip());

  lblPathIn = NamedLabel(this, "lblPathIn", QString::fromUtf8("Filnamn för SQLite-databas:"));
  lblPath = NamedLabel(this, "lblPath", QString());
  lblLayers = NamedLabel(this, "lblLayers", QStringLiteral("Skiktnamn:"));
  lbLayers = new QListWidget(this);
  lbLayers->setObjectName(QStringLiteral("lbLayers"));
  lblLayerName = NamedLabel(this, "lblLayerName", QString());

  panCollars = new QWidget(this);
  panCollars->setObjectName(QStringLiteral("panCollars"));
  lbCollars = new QListWidget(panCollars);
  lbCollars->setObjectName(QStringLiteral("lbCollars"));
  lbCollars->setSelectionMode(QAbstractItemView::ExtendedSelection);
  btnCollars = new QPushButton(QStringLiteral("Sök ut halsband"), panCollars);
  btnCollars->setObjectName(QStringLiteral("btnCollars"));
  auto *collars = new QVBoxLayout(panCollars);
  collars->setContentsMargins(0, 0, 0, 0);
  collars->addWidget(lbCollars, 1);
  collars->addWidget(btnCollars);

  panLegend = new QWidget(this);
  panLegend->setObjectName(QStringLiteral("panLegend"));
  lblMinScale = NamedLabel(panLegend, "lblMinScale", QStringLiteral("Minskala 1 : "));
  edtMinScale = new QLineEdit(panLegend);
  edtMinScale->setObjectName(QStringLiteral("edtMinScale"));
  auto *legend = new QHBoxLayout(panLegend);
  legend->setContentsMargins(0, 0, 0, 0);
  legend->addWidget(lblMinScale);
  legend->addWidget(edtMinScale, 1);

  lblMsg = NamedLabel(this, "lblMsg", QString());
  btnOk = new QPushButton(QStringLiteral("Ok"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  lblTxtInvalid = HiddenText(this, "lblTxtInvalid", QString::fromUtf8("Ogiltigt värde"));
  lblTxtSearching = HiddenText(this, "lblTxtSearching", QString::fromUtf8("Söker ut halsband ..."));

  auto *grid = new QGridLayout;
  grid->addWidget(lblPathIn, 0, 0);
  grid->addWidget(lblPath, 0, 1);
  grid->addWidget(lblLayers, 1, 0);
  grid->addWidget(lblLayerName, 1, 1);
  grid->addWidget(lbLayers, 2, 0);
  grid->addWidget(panCollars, 2, 1);
  auto *bottom = new QHBoxLayout;
  bottom->addWidget(lblMsg, 1);
  bottom->addWidget(btnOk);
  auto *main = new QVBoxLayout(this);
  main->setMenuBar(mnuMain);
  main->addLayout(grid, 1);
  main->addWidget(panLegend);
  main->addLayout(bottom);

  connect(actOpen, &QAction::triggered, this, [this] { guarded([this] { actOpenExecute(); }); });
  connect(actImport, &QAction::triggered, this, [this] { guarded([this] { actImportExecute(); }); });
  connect(lbLayers, &QListWidget::itemSelectionChanged, this, [this] { guarded([this] { lbLayersClick(); }); });
  connect(btnCollars, &QPushButton::clicked, this, [this] { guarded([this] { btnCollarsClick(); }); });
  // accept ends in done, overridden below, so the themes are made before the dialog closes.
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  // Must come last: it writes to the widgets created above and may load the stored database.
  FormCreate();
}

TfrmSQLiteLayer::~TfrmSQLiteLayer() {
  try {
    FormDestroy();
  } catch (const std::exception &) {
    // Settings that cannot be written are not worth stopping the close for.
  }
}

void TfrmSQLiteLayer::FormCreate() {
  FFormShape = new TzkShapeForm(this);
  QString sIn;
  if (zkDefs) {
    FFormShape->Open(zkDefs->KeyApp() + kKeySuffix);
    sIn = FFormShape->ValueGet(QStringLiteral("In"), QString());
    FiMinScale = FFormShape->ValueGet(QStringLiteral("MinScale"), 0);
    FsImport = FFormShape->ValueGet(QStringLiteral("Import"), QString());
    FFormShape->Close();
  }
  // Zero, meaning no scale limit, is shown as an empty field, which FormCloseQuery reads back as
  // zero.
  edtMinScale->setText(FiMinScale != 0 ? QString::number(FiMinScale) : QString());
  lblLayerName->clear();
  btnOk->setEnabled(false);
  panCollars->setEnabled(false);
  panLegend->setEnabled(false);
  // A stored database that can no longer be read must not keep the window from opening.
  try {
    SetPathIn(sIn);
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
  }
}

// Stores what the window holds at the end. After loading, FiMinScale changes only when
// FormCloseQuery accepts the typed scale, so typing a scale and then cancelling stores the old
// one. A newly opened path is stored even after Cancel.
void TfrmSQLiteLayer::FormDestroy() {
  FLayers.clear();
  FSQLiteLayer.reset();
  if (!zkDefs || !FFormShape) return;
  if (FFormShape->Save(zkDefs->KeyApp() + kKeySuffix)) {
    FFormShape->ValueSet(QStringLiteral("In"), FsPathIn);
    FFormShape->ValueSet(QStringLiteral("MinScale"), FiMinScale);
    FFormShape->ValueSet(QStringLiteral("Import"), FsImport);
  }
  FFormShape->Close();
}

// The path is kept and shown even when no such file exists. The layer list and the import come
// back only when the file has given at least one layer name; the collar and scale panels wait for
// lbLayersClick.
void TfrmSQLiteLayer::SetPathIn(const QString &Value) {
  FsPathIn = Value;
  lbLayers->setEnabled(false);
  panCollars->setEnabled(false);
  panLegend->setEnabled(false);
  actImport->setEnabled(false);
  lbLayers->clear();
  if (FsPathIn.isEmpty()) {
    lblPath->clear();
    return;
  }
  lblPath->setText(FsPathIn);
  if (!QFileInfo(FsPathIn).isFile()) return;
  // The collars refer to the old database, so they go together with its layer before the new one
  // is connected.
  FSQLiteLayer.reset();
  FCollars.Clear();
  lbCollars->clear();
  FSQLiteLayer = std::make_unique<TzkSQLiteLayer>();
  FSQLiteLayer->SetConnectionString(FsPathIn);
  const QStringList layers = FSQLiteLayer->GetAvailableLayers();
  if (layers.isEmpty()) return;
  lbLayers->addItems(layers);
  lbLayers->setEnabled(true);
  actImport->setEnabled(true);
}

void TfrmSQLiteLayer::actOpenExecute() {
  TFileQuestion q;
  q.Filter = QStringLiteral("SQLite databas (*.SQLitem *.db, *.MirvaloDB)|*.SQLite;*.MirvaloDB;*.db|Alla filer (*.*)|*.*");
  const QString key = zkDefs ? zkDefs->KeyAppMainForm() : QString();
  const QString last = zkDefs ? zkDefs->ValueGet(key, QStringLiteral("ThemePath"), QString()) : QString();
  const QString lastDir = last.isEmpty() ? QString() : QFileInfo(last).path();
  q.Folder = !lastDir.isEmpty() && QFileInfo(lastDir).isDir()
                 ? lastDir
                 : (zkDefs && zkDefs->Env() ? zkDefs->Env()->DataRoot() : QString());
  const TFileAnswer answer = Questions().OpenFile(q);
  if (!answer.Accepted || answer.Files.isEmpty() || !QFileInfo(answer.Files.first()).isFile()) return;
  // Remembered before the database is read, so the folder is offered again even if reading fails.
  if (zkDefs) zkDefs->ValueSet(key, QStringLiteral("ThemePath"), answer.Files.first());
  SetPathIn(answer.Files.first());
}

void TfrmSQLiteLayer::actImportExecute() {
  // Only the file is remembered: what an import into the database should do is not settled, and
  // the user is told so.
  TFileQuestion q;
  q.Filter = QStringLiteral("Shapefil (*.shp)|*.shp|Alla filer (*.*)|*.*");
  q.MultiSelect = true;
  q.Folder = FsImport.isEmpty() ? QString() : QFileInfo(FsImport).path();
  const TFileAnswer answer = Questions().OpenFile(q);
  if (!answer.Accepted || answer.Files.isEmpty()) return;
  FsImport = answer.Files.first();
  MessageNotBuilt(actImport->text());
}

// Starts from the nothing-chosen state and switches the controls on only after Open has returned.
// If Open throws, guarded shows the message and OK stays disabled.
void TfrmSQLiteLayer::lbLayersClick() {
  FsLayerName = kNone;
  lblLayerName->clear();
  btnOk->setEnabled(false);
  panCollars->setEnabled(false);
  panLegend->setEnabled(false);
  const QList<QListWidgetItem *> sel = lbLayers->selectedItems();
  if (sel.isEmpty() || !FSQLiteLayer) return;
  FsLayerName = sel.first()->text();
  lblLayerName->setText(FsLayerName);
  FSQLiteLayer->Close();
  FSQLiteLayer->SetLayerName(FsLayerName);
  FSQLiteLayer->Open();
  btnOk->setEnabled(true);
  panCollars->setEnabled(true);
  panLegend->setEnabled(true);
  FCollars.Clear();
  lbCollars->clear();
}

void TfrmSQLiteLayer::btnCollarsClick() {
  if (!FSQLiteLayer || !FSQLiteLayer->IsOpened()) return;
  // Search would refuse such a layer too; testing here avoids the wait cursor and the splash.
  if (FSQLiteLayer->FindField(QStringLiteral("Namn")) < 0) {
    FCollars.Clear();
    lbCollars->clear();
    return;
  }
  TWaitCursor wait;
  TzkSplashScope splash(zkProgress(zkDefs), lblTxtSearching->text());
  FCollars.Clear();
  lbCollars->clear();
  FCollars.Search(*FSQLiteLayer);
  FCollars.AssignTo(lbCollars);
}

bool TfrmSQLiteLayer::FormCloseQuery() {
  lblMsg->clear();
  const QString sScale = edtMinScale->text().trimmed();
  int n = 0;
  // An empty field means no limit. Text such as 50000 is taken, while abc, 50 000 with a space,
  // and 0 are refused.
  if (!sScale.isEmpty()) {
    bool ok = false;
    n = sScale.toInt(&ok);
    if (!ok) n = 0;
    if (n == 0) {
      lblMsg->setText(lblTxtInvalid->text());
      edtMinScale->setFocus();
      return false;
    }
  }
  FiMinScale = n;
  FLayers.clear();
  if (!FSQLiteLayer) return true;
  std::vector<int> chosen;
  // Row i is collar i, as AssignTo filled them. With rows 0 and 2 selected, the themes come out in
  // that order.
  for (int i = 0; i < lbCollars->count() && i < FCollars.Count(); ++i)
    if (lbCollars->item(i)->isSelected()) chosen.push_back(i);
  if (!chosen.empty()) {
    // CreateLayer reads its rows from the database layer, so that layer is released only after the
    // last collar theme is made. The themes are copies and do not need it.
    for (int i : chosen) FLayers.push_back(FCollars.ItemsGet(i)->CreateLayer(*FSQLiteLayer, n));
    FSQLiteLayer.reset();
  } else {
    // With no collar chosen, the database layer itself becomes the theme. The move leaves
    // FSQLiteLayer null, so SQLiteLayer() gives null from here on.
    FSQLiteLayer->SetCaption(FsLayerName);
    if (n > 0) FSQLiteLayer->SetMinScale(1.0 / n);
    FLayers.push_back(std::move(FSQLiteLayer));
  }
  return true;
}

// Cancel goes straight to the base class. On OK, ok stays false when FormCloseQuery refuses or
// when guarded has shown an exception, and returning without the base call keeps the dialog open.
void TfrmSQLiteLayer::done(int r) {
  if (r == QDialog::Accepted) {
    bool ok = false;
    guarded([&] { ok = FormCloseQuery(); });
    if (!ok) return;
  }
  QDialog::done(r);
}
