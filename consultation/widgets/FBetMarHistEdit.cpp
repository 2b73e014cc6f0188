/*
 * Specialises the shared family editor for grazing-history records, whose areas may overlap. The
 * constructor hands the base a controller and a window description, then adds a date filter to the
 * function page and a hit list to the selection page. A map click fills the list, and a picked
 * line becomes the edit shape and moves the wizard on. Values from the last accepted description
 * prefill the next new record; together with the filter pickers they are read from the registry at
 * construction and written back at destruction. Hiding the window clears the filter.
 */
#include "consultation/widgets/FBetMarHistEdit.h"

#include "consultation/widgets/FBetMarHist.h"
#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "plan/widgets/FEdit.h"
#include "plan/widgets/zkPlanFormCtrls.h"
#include "platform/Registry.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kBetMarHistEditKey = QStringLiteral("\\Software\\Mirvalo\\Forms\\BetMarHistEdit");
// The list item keeps the shape's uid under Qt::UserRole itself, so the layer handle needs a role
// of its own.
constexpr int kBmhRoleLayer = Qt::UserRole + 1;

// Built on the first call and kept for the life of the program, so it is ready when the base
// constructor needs it, before any member of the window exists.
const TzkFamilyEditWindowKind &betMarHistWindowKind() {
  static const TzkFamilyEditWindowKind kind = [] {
    TzkFamilyEditWindowKind k;
    k.ObjectName = QStringLiteral("frmBetMarHistEdit");
    k.Caption = QStringLiteral("Redigera Min betesmarkshistorik");
    k.Key = kBetMarHistEditKey;
    k.PageControlName = QStringLiteral("pcBetMarHist");
    k.MsgCreated = QStringLiteral("Betesmarkshistorik skapad ...");
    k.MsgChanged = QStringLiteral("Betesmarkshistorik ändrad ...");
    k.MsgAttrChanged = QStringLiteral("Betesmarkshistorik ändrat ...");
    // Records of different years cover the same ground.
    k.OverlapCheck = false;
    k.Describe = zkFamilyDescribe<TfrmBetMarHist>;
    return k;
  }();
  return kind;
}

// A date as the program shows it: the day, and the time only when it is not midnight.
QString bmhDateText(const QDateTime &d) {
  if (!d.isValid()) return {};
  // A day at midnight shows as the bare date; the same day at 13:30 gets 13:30:00 after it.
  return d.toString(d.time() == QTime(0, 0) ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QDateEdit *scopePicker(QWidget *parent, const char *name) {
  auto *d = new QDateEdit(QDate::currentDate(), parent);
  d->setObjectName(QString::fromLatin1(name));
  d->setCalendarPopup(true);
  d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  return d;
}

// A missing or unreadable value gives the fallback. Only the first ten characters are parsed, the
// length of an ISO date, so a time stored after the day does no harm.
QDate dateRead(const TRegistry &reg, const QString &name, const QDate &fallback) {
  if (!reg.ValueExists(name)) return fallback;
  const QDate d = QDate::fromString(reg.ReadString(name).left(10), Qt::ISODate);
  return d.isValid() ? d : fallback;
}

}  // namespace

// Until stored values are read, the last record counts as running from two days ago to yesterday.
// As describe adds one day to the last end, the first new record then starts today.
TfrmBetMarHistEdit::TfrmBetMarHistEdit(QWidget *Owner)
    : TfrmFamilyEdit(zkBetMarHistEditKind(), betMarHistWindowKind(), Owner, new TzkBetMarHist),
      FLastStartDat(QDateTime::currentDateTime().addDays(-2)),
      FLastSlutDat(QDateTime::currentDateTime().addDays(-1)) {
  auto *scope = new QGroupBox(QStringLiteral("Filtrera synliga objekt"), tsEditFunction);
  scope->setObjectName(QStringLiteral("panScopeFilter"));
  cbFromScope = new QCheckBox(QStringLiteral("Fr o m:"), scope);
  cbFromScope->setObjectName(QStringLiteral("cbFromScope"));
  dtFromScope = scopePicker(scope, "dtFromScope");
  cbToScope = new QCheckBox(QStringLiteral("T o m:"), scope);
  cbToScope->setObjectName(QStringLiteral("cbToScope"));
  dtToScope = scopePicker(scope, "dtToScope");
  panScopeFilterApply = zkNewButton(scope, QStringLiteral("panScopeFilterApply"), QStringLiteral("Aktivera filter"));
  panScopeFilterApply->setAutoDefault(false);
  auto *row = new QHBoxLayout(scope);
  for (QWidget *w : std::initializer_list<QWidget *>{cbFromScope, dtFromScope, cbToScope, dtToScope}) row->addWidget(w);
  row->addStretch();
  row->addWidget(panScopeFilterApply);
  tsEditFunction->layout()->addWidget(scope);
  connect(panScopeFilterApply, &QPushButton::clicked, this, &TfrmBetMarHistEdit::panScopeFilterApplyClick);

  // A click may hit several records here, to be picked from the list below.
  tsSelectShapeEdit->setWindowTitle(QStringLiteral("Välj objekt"));
  lbSelectShapeEdit = new QListWidget(tsSelectShapeEdit);
  lbSelectShapeEdit->setObjectName(QStringLiteral("lbSelectShapeEdit"));
  tsSelectShapeEdit->layout()->addWidget(lbSelectShapeEdit);
  connect(lbSelectShapeEdit, &QListWidget::itemClicked, this, [this] { lbSelectShapeEditClick(); });

  // Has to come last, since it sets the pickers and check boxes created above.
  settingsRead();
}

// The settings are written here because the child widgets they are read from still exist; the base
// destructors delete them afterwards.
TfrmBetMarHistEdit::~TfrmBetMarHistEdit() { settingsWrite(); }

void TfrmBetMarHistEdit::settingsRead() {
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(kBetMarHistEditKey)) return;
  if (reg.ValueExists(QStringLiteral("VinterGrupp"))) FsLastVinterGrupp = reg.ReadString(QStringLiteral("VinterGrupp"));
  if (reg.ValueExists(QStringLiteral("Arstid"))) FiLastArsTid = reg.ReadInteger(QStringLiteral("Arstid"));
  // Only the day is stored, so the time of day stays the one set by the constructor.
  FLastStartDat = QDateTime(dateRead(reg, QStringLiteral("StartDatum"), FLastStartDat.date()), FLastStartDat.time());
  FLastSlutDat = QDateTime(dateRead(reg, QStringLiteral("SlutDatum"), FLastSlutDat.date()), FLastSlutDat.time());
  dtFromScope->setDate(dateRead(reg, QStringLiteral("ValueScopeFrom"), dtFromScope->date()));
  dtToScope->setDate(dateRead(reg, QStringLiteral("ValueScopeTo"), dtToScope->date()));
  // Ticking the boxes only restores how they looked. The filter itself waits for the button.
  if (reg.ValueExists(QStringLiteral("ValueScopeFromActive")))
    cbFromScope->setChecked(reg.ReadBool(QStringLiteral("ValueScopeFromActive")));
  if (reg.ValueExists(QStringLiteral("ValueScopeToActive")))
    cbToScope->setChecked(reg.ReadBool(QStringLiteral("ValueScopeToActive")));
}

void TfrmBetMarHistEdit::settingsWrite() {
  // This runs from the destructor, where an escaping exception would end the program.
  try {
    TzkShapeForm place(this);
    if (!place.Save(kBetMarHistEditKey) || !place.Reg()) return;
    TRegistry *reg = place.Reg();
    reg->WriteString(QStringLiteral("VinterGrupp"), FsLastVinterGrupp);
    reg->WriteInteger(QStringLiteral("Arstid"), FiLastArsTid);
    reg->WriteString(QStringLiteral("StartDatum"), FLastStartDat.date().toString(Qt::ISODate));
    reg->WriteString(QStringLiteral("SlutDatum"), FLastSlutDat.date().toString(Qt::ISODate));
    // The pickers themselves, so that they come back as the user left them.
    reg->WriteString(QStringLiteral("ValueScopeFrom"), dtFromScope->date().toString(Qt::ISODate));
    reg->WriteBool(QStringLiteral("ValueScopeFromActive"), cbFromScope->isChecked());
    reg->WriteString(QStringLiteral("ValueScopeTo"), dtToScope->date().toString(Qt::ISODate));
    reg->WriteBool(QStringLiteral("ValueScopeToActive"), cbToScope->isChecked());
    place.Close();
  } catch (const std::exception &) {
    // Values that cannot be written are not worth stopping the close for.
  }
}

void TfrmBetMarHistEdit::panScopeFilterApplyClick() {
  TzkBetMarHist *bmh = BetMarHist();
  bmh->SetScopeFromActive(cbFromScope->isChecked());
  bmh->SetScopeFrom(dtFromScope->date().startOfDay());
  bmh->SetScopeToActive(cbToScope->isChecked());
  bmh->SetScopeTo(dtToScope->date().startOfDay());
  // Comes last so that it works from all four new values.
  bmh->ScopeApply();
}

void TfrmBetMarHistEdit::pageShown(QWidget *Page) {
  // Lines from an earlier visit may point at records that have since changed, so each visit starts
  // with an empty list.
  if (Page == tsSelectShapeEdit) lbSelectShapeEdit->clear();
}

// Where the base takes the nearest shape, this collects every record that contains the clicked
// point, from each active grazing-history layer. A single hit is taken at once, several wait for a
// choice in the list, and none leaves nothing chosen.
void TfrmBetMarHistEdit::selectAt(int X, int Y) {
  TGIS_ViewerWnd *viewer = zkMainViewer();
  if (!viewer) return;
  FpntMouse = QPoint(X, Y);
  FpntWorld = viewer->ScreenToMap(FpntMouse);
  lbSelectShapeEdit->clear();
  const TGIS_CSCoordinateSystem *csMap = viewer->CS().get();
  for (TGIS_Layer *l : viewer->Layers()) {
    auto *lay = dynamic_cast<TGIS_LayerVector *>(l);
    if (!lay || !l->Active() || !LayerIsBetMarHist(lay)) continue;
    try {
      lay->DeselectAll();
      const TGIS_CSCoordinateSystem *csLay = lay->CS().get();
      // Shapes are tested in their layer's own coordinates, so point and extent are converted when
      // the systems differ. If the map or the layer has no system, they count as equal and nothing
      // is converted.
      const bool same = !csMap || !csLay || GisIsSameCS(csMap, csLay);
      const TGIS_Point pt = same ? FpntWorld : csLay->FromCS(*csMap, FpntWorld);
      const TGIS_Extent ext = same ? viewer->VisibleExtent() : csLay->ExtentFromCS(*csMap, viewer->VisibleExtent());
      for (TGIS_Shape *shp : lay->Loop(ext)) {
        if (!shp->IsPointInside(pt)) continue;
        auto *item = new QListWidgetItem(bmhDateText(shp->GetFieldAsDateTime(QStringLiteral("StartDat"))) +
                                             QStringLiteral(" <-> ") +
                                             bmhDateText(shp->GetFieldAsDateTime(QStringLiteral("SlutDat"))),
                                         lbSelectShapeEdit);
        // Uid and handle are stored instead of pointers, because the layer or shape may be gone by
        // the time the line is clicked.
        item->setData(Qt::UserRole, QVariant::fromValue(qint64(shp->Uid())));
        item->setData(kBmhRoleLayer, lay->Handle().ToVariant());
      }
    } catch (const std::exception &) {
      // A layer that cannot be searched is passed over.
    }
  }
  // Drops the object of an earlier click, so that a miss or an open choice cannot go on with it.
  editShapeNone();
  if (lbSelectShapeEdit->count() == 1) {
    // Selecting a row from code does not emit itemClicked, so the handler is called by hand; it
    // reads the current row, which must be set first.
    lbSelectShapeEdit->setCurrentRow(0);
    lbSelectShapeEditClick();
  } else if (lbSelectShapeEdit->count() > 1) {
    msg(QStringLiteral("Flera träffar, välj från listan ..."));
  } else {
    msg(QStringLiteral("Ingen träff"));
  }
}

void TfrmBetMarHistEdit::lbSelectShapeEditClick() {
  const QListWidgetItem *item = lbSelectShapeEdit->currentItem();
  if (!item) return;
  editShapeNone();
  // The list may be older than the last change of the map: its layer may be gone, or out of the map.
  const TGIS_LayerHandle handle = TGIS_LayerHandle::FromVariant(item->data(kBmhRoleLayer));
  auto *lay = handle.As<TGIS_LayerVector>();
  // A destroyed layer empties the whole list and asks for a new click. A layer that still exists
  // but has left the map falls through to the null shape below.
  if (handle.Gone()) {
    lbSelectShapeEdit->clear();
    msg(QStringLiteral("Temat finns inte längre i kartan, välj objektet i kartan igen ..."));
    return;
  }
  TGIS_ViewerWnd *viewer = zkMainViewer();
  const bool inMap = lay && viewer && viewer->IndexOf(lay) >= 0;
  TGIS_Shape *shp = inMap ? lay->GetShape(TGIS_Uid(item->data(Qt::UserRole).toLongLong())) : nullptr;
  if (!shp) {
    msg(QStringLiteral("Inget objekt valt ..."));
    return;
  }
  // The shape must be taken before the step, because leaving the page asks for the chosen object.
  editShapeTake(shp);
  btnNextClick();
}

bool TfrmBetMarHistEdit::describe(TGIS_Shape *&Shape) {
  // Only a shape not yet saved is prefilled; existing records keep their values. If the last
  // record ended on 31 May, the new one gets 1 June as both start and end. Fields the layer lacks
  // are skipped.
  if (Edit()->Func() == ffNew && Shape && Shape->IsNewShape()) {
    const QDate start = FLastSlutDat.date().addDays(1);
    const auto set = [Shape](const char *name, const QVariant &value) {
      if (Shape->FindField(QString::fromLatin1(name)) >= 0) Shape->SetField(QString::fromLatin1(name), value);
    };
    set("VinterGrp", FsLastVinterGrupp);
    set("ArsTid", FiLastArsTid);
    set("StartDat", start);
    set("SlutDat", start);
  }
  if (!TfrmFamilyEdit::describe(Shape)) return false;
  // Reached only when the description was accepted, so a cancelled one leaves the remembered
  // values alone. Accepted changes to existing records update them too.
  FsLastVinterGrupp = Shape->GetFieldAsString(QStringLiteral("VinterGrp"));
  FiLastArsTid = Shape->GetFieldAsInteger(QStringLiteral("ArsTid"));
  FLastStartDat = Shape->GetFieldAsDateTime(QStringLiteral("StartDat"));
  FLastSlutDat = Shape->GetFieldAsDateTime(QStringLiteral("SlutDat"));
  return true;
}

void TfrmBetMarHistEdit::hideEvent(QHideEvent *Event) {
  TfrmFamilyEdit::hideEvent(Event);
  // Spontaneous hides come from the window system, as when the window is minimised; the editor is
  // still in use then, and the filter must stay.
  if (Event->spontaneous()) return;
  BetMarHist()->ScopeClear();
  // Without a table of contents the editor never took the single years away.
  if (!Legend()) return;
  zkHook(zkBetMarHistEditHooks().LegendAddLayerBetMarHistAr, "LegendAddLayerBetMarHistAr")(Legend());
  if (zkDefs && zkDefs->OnLegendRefresh) zkDefs->OnLegendRefresh();
}
