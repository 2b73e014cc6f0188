/*
 * Drives the wizard that brings a client's changes to the server: introduction, source folder,
 * change list with map, confirmation and run. The replica made by the kind's factory owns the
 * change list, and a tree row holds only an index into it, so the two have to be rebuilt together.
 * IsSrcOk checks the folder and empties an outdated tree, conflictsFill builds list and rows,
 * confirmFill hands the ticks to the entries, and Execute runs the replica. Remembered folders and
 * splitter sizes are read in FormCreate and written in FormDestroy.
 */
#include "consultation/widgets/FRBPReplica.h"

#include "consultation/zkRBPReplicaShp.h"
#include "plan/zkRBPDefs.h"
#include "core/widgets/zkCoreWidgets.h"
#include "core/widgets/zkShapeForm.h"
#include "kit/GisLayer.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisScaleBar.h"
#include "kit/widgets/GisViewer.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// FormCreate reads the values SrcDirName0 to SrcDirName7.
constexpr int kMaxRemembered = 8;

// The nullptr entry marks the place of step 5, where the constructor puts the kind's IntroStart;
// the other lines are shared by the replications.
const char *const kIntro[] = {
    "Med replikering förs nya/förändrade data från en klientdator över till samebyns server.",
    "",
    "Förbered klientdatorn:",
    "1. Starta upp den - om inte den är startad redan.",
    "2. Se till att inga progam är igång - detta gäller framförallt Mirvalo.",
    "3. Se till att data-mappen för Mirvalo är utdelad för skrivning - detta behöver endast göras en gång.",
    "4. Koppla samman klientdatorn med servern. Obs!!! Använd avsedd kabel för detta OBS!!!",
    "",
    "Förbered server:",
    "1. Starta upp den - om inte den är startad redan.",
    "2. Anslut kabeln från klienten till servern.",
    "3. Starta Mirvalo - om inte den är startad redan.",
    "4. Ta bort alla teman för innehållsförteckningen i Mirvalo. Det finns en egen knapp för detta längst till "
    "vänster på verktygsraden.",
    nullptr,
    "6. Följ vidare instruktioner på skärmen.",
    "",
    "Obs. Tänk att avsluta replikeringen på servern innan klienten börjar på att användas igen.",
};

// An item holds its entry's index in the change list, which is filled together with the tree.
TzkReplicaConflict *entryOf(const TzkReplicaConflicts &list, const QTreeWidgetItem *item) {
  // A negative index means that no entry belongs to the item; callers have to test for null.
  const int i = TzkWizardPages::ItemIndex(item, list.Count());
  return i >= 0 ? list.ItemsGet(i) : nullptr;
}

const TzkReplicaWizardKind kRBPKind{QStringLiteral("frmRBPReplica"), QStringLiteral("Replikering av min renbruksplan"),
                                    TfrmRBPReplica::KeyForm(),
                                    QStringLiteral("5. Starta funkionen för att replikera min renbruksplan."), true,
                                    [] { return std::make_unique<TzkRBPReplica>(); }};

}  // namespace

TfrmRBPReplica::TfrmRBPReplica(QWidget *Owner) : TfrmRBPReplica(kRBPKind, Owner) {}

// The order matters at the end: FormCreate uses the widgets of the pages and the replica, so it
// runs last.
TfrmRBPReplica::TfrmRBPReplica(const TzkReplicaWizardKind &Kind, QWidget *Owner)
    : TzkWizardPages(Owner), FKind(Kind), FPrevMode(TGIS_ViewerMode::Select) {
  setObjectName(Kind.ObjectName);
  setWindowTitle(Kind.Caption);
  // Made before the pages, whose callbacks reach the replica through this.
  FReplica = Kind.Create();

  QStringList intro;
  for (const char *line : kIntro) intro << (line ? QString::fromUtf8(line) : Kind.IntroStart);
  AddIntroPage(intro);

  tsSrc = AddPage("tsSrc", QStringLiteral("Ange källan för replikeringen"), {}, [this] { return IsSrcOk(); });
  hdrSrcDir = Named(new QLabel(QStringLiteral("Ange sökväg till klienten:"), tsSrc), "hdrSrcDir");
  btnSrcDir = Named(new QPushButton(QStringLiteral("..."), tsSrc), "btnSrcDir");
  cmbSrcDir = Named(new QComboBox(tsSrc), "cmbSrcDir");
  cmbSrcDir->setEditable(true);
  cmbSrcDir->setInsertPolicy(QComboBox::InsertAlphabetically);
  auto *srcLayout = new QVBoxLayout(tsSrc);
  auto *srcRow = new QHBoxLayout;
  srcRow->addWidget(hdrSrcDir, 1);
  srcRow->addWidget(btnSrcDir);
  srcLayout->addLayout(srcRow);
  srcLayout->addWidget(cmbSrcDir);
  srcLayout->addStretch();
  connect(btnSrcDir, &QPushButton::clicked, this, &TfrmRBPReplica::btnSrcDirClick);
  hdrSrcDir->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so eventFilter catches the mouse release instead.
  hdrSrcDir->installEventFilter(this);

  tsConflicts =
      AddPage("tsConflicts", QStringLiteral("Välj de förändringar gjorda på klienten som ska föras över till servern"),
              [this] {
                // Filled rows are kept, so the user's ticks survive leaving the page and coming
                // back. IsSrcOk empties the tree when the source changes, which leads to a new
                // build here; a source without changes leaves it empty and is read again.
                if (lvConflicts->topLevelItemCount() == 0) conflictsFill();
              });
  btnConflictsSelectAll = Named(new QPushButton(QStringLiteral("Markera alla"), tsConflicts), "btnConflictsSelectAll");
  btnConflictsSelectAll->setToolTip(
      QStringLiteral("Markera samtliga objekt - såväl de för utcheckning som de för incheckning"));
  btnConflictsUnSelectAll = Named(new QPushButton(QStringLiteral("Avmarkera alla"), tsConflicts), "btnConflictsUnSelectAll");
  btnConflictsUnSelectAll->setToolTip(QStringLiteral("Avmarkera samtliga objekt"));
  lvConflicts = Named(new QTreeWidget(tsConflicts), "lvConflicts");
  lvConflicts->setRootIsDecorated(false);
  lvConflicts->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvConflicts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvConflicts->setHeaderLabels({QStringLiteral("Typ"), QStringLiteral("Skikt"), QStringLiteral("Datum")});
  auto *mapPanel = new QWidget(tsConflicts);
  mapConflicts = Named(new TGIS_ViewerWnd(mapPanel), "mapConflicts");
  scaleConficts = Named(new TGIS_ControlScaleBar(mapPanel), "scaleConficts");
  scaleConficts->SetViewer(mapConflicts);
  auto *mapLayout = new QGridLayout(mapPanel);
  mapLayout->setContentsMargins(0, 0, 0, 0);
  mapLayout->addWidget(mapConflicts, 0, 0);
  mapLayout->addWidget(scaleConficts, 0, 0, Qt::AlignRight | Qt::AlignBottom);
  memoComment = Memo(tsConflicts, "memoComment");
  auto *left = new QWidget(tsConflicts);
  auto *leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  auto *tickRow = new QHBoxLayout;
  tickRow->addWidget(btnConflictsSelectAll);
  tickRow->addWidget(btnConflictsUnSelectAll);
  tickRow->addStretch();
  btnConflictsSelectAll->setVisible(Kind.SelectAllButtons);
  btnConflictsUnSelectAll->setVisible(Kind.SelectAllButtons);
  leftLayout->addLayout(tickRow);
  leftLayout->addWidget(lvConflicts, 1);
  splConflictRight = Named(new QSplitter(Qt::Vertical, tsConflicts), "panConflictBottom");
  splConflictRight->addWidget(mapPanel);
  splConflictRight->addWidget(memoComment);
  splConflicts = Named(new QSplitter(Qt::Horizontal, tsConflicts), "splConflicts");
  splConflicts->addWidget(left);
  splConflicts->addWidget(splConflictRight);
  (new QVBoxLayout(tsConflicts))->addWidget(splConflicts);
  connect(btnConflictsSelectAll, &QPushButton::clicked, this, &TfrmRBPReplica::btnConflictsSelectAllClick);
  connect(btnConflictsUnSelectAll, &QPushButton::clicked, this, &TfrmRBPReplica::btnConflictsUnSelectAllClick);
  // The signal's items are dropped, since the method asks the tree for its current item.
  connect(lvConflicts, &QTreeWidget::currentItemChanged, this, [this] { lvConflictsSelectItem(); });
  // The right button pans while it is held; the mode comes back on release.
  mapConflicts->OnMouseDown = [this](TGIS_ViewerWnd &map, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    if (button != Qt::RightButton) return;
    FbIsRightClickPan = true;
    // Saved before the switch to Drag, as the release has to restore the mode from before the pan.
    FPrevMode = map.Mode();
    map.SetModeMouseButton(Qt::RightButton);
    map.SetMode(TGIS_ViewerMode::Drag);
  };
  mapConflicts->OnMouseUp = [this](TGIS_ViewerWnd &map, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    // Without a pan under way FPrevMode may be outdated, so a plain left click must not restore
    // it.
    if (!FbIsRightClickPan) return;
    FbIsRightClickPan = false;
    map.SetMode(FPrevMode);
    map.SetModeMouseButton(Qt::LeftButton);
  };

  AddEndPages([this] { confirmFill(); });

  Finish("btnStart", "btnReplica");
  resize(820, 600);

  // After resize, because the splitter sizes restored there are worked out from the window's width
  // and height.
  FormCreate();
}

// The settings are written here because the combo box and splitters still exist: Qt deletes child
// widgets later, in the base class destructor.
TfrmRBPReplica::~TfrmRBPReplica() { FormDestroy(); }

// Restores the folders and pane sizes, then connects the replica to the window: its two conflict
// layers go to the map and its log lines to the result memo.
void TfrmRBPReplica::FormCreate() {
  FFormShape = new TzkShapeForm(this);
  if (FFormShape->Open(FKind.Key)) {
    // A missing value comes back as an empty string, which SrcDirListAdd ignores, so the list may
    // hold fewer than eight folders.
    for (int i = 0; i < kMaxRemembered; ++i)
      SrcDirListAdd(FFormShape->ValueGet(QStringLiteral("SrcDirName%1").arg(i), QString()));
    // After the list: its first item becomes the text when it is added to an empty list.
    cmbSrcDir->setEditText(FFormShape->ValueGet(QStringLiteral("SrcDirName"), QString()));
    // Zero means that no width was saved and leaves the splitter alone. The right pane is given
    // the rest of the window but at least 100: a saved 500 in a window 820 wide asks for 500 and
    // 320, a saved 780 asks for 780 and 100.
    if (const int w = FFormShape->ValueGet(QStringLiteral("lvConflicts.Width"), 0); w > 0)
      splConflicts->setSizes({w, std::max(100, width() - w)});
    if (const int h = FFormShape->ValueGet(QStringLiteral("panConflictBottom.Height"), 0); h > 0)
      splConflictRight->setSizes({std::max(100, height() - h), h});
  }
  FFormShape->Close();
  TzkReplicaConflicts &list = FReplica->Conflicts();
  // Outside the settings block, so the map gets its layers even when the settings can't be opened.
  mapConflicts->Add(list.TakeLayerConflictsSrc());
  mapConflicts->Add(list.TakeLayerConflictsDst());
  // The callback captures this; the replica is a member and is destroyed before the memo, a child
  // widget.
  FReplica->OnLog = [this](const QString &sLine) { memoResult->appendPlainText(sLine); };
}

void TfrmRBPReplica::FormDestroy() {
  if (!FFormShape) return;
  if (FFormShape->Save(FKind.Key)) {
    FFormShape->ValueSet(QStringLiteral("SrcDirName"), cmbSrcDir->currentText());
    for (int i = 0; i < cmbSrcDir->count(); ++i)
      FFormShape->ValueSet(QStringLiteral("SrcDirName%1").arg(i), cmbSrcDir->itemText(i));
    // An absent pane gives 0 here, which FormCreate takes as nothing saved.
    FFormShape->ValueSet(QStringLiteral("lvConflicts.Width"), splConflicts->sizes().value(0));
    FFormShape->ValueSet(QStringLiteral("panConflictBottom.Height"), splConflictRight->sizes().value(1));
  }
  FFormShape->Close();
}

// The log is emptied first, so it holds the reasons of this call alone. Missing definitions count
// as not being a server, and the map is examined only after the server test has passed.
bool TfrmRBPReplica::IsOk2Run(const TGIS_ViewerBase *Viewer) {
  FLog.clear();
  if (!zkRBPDefs || !zkRBPDefs->IsServer()) {
    FLog << QStringLiteral("Replikering kan endast utföras från samebyns Mirvalo-server.");
    return false;
  }
  return IsMapEmpty(Viewer, FLog);
}

// Rebuilds the change list for the replica's current source and adds one row per entry in the same
// order.
void TfrmRBPReplica::conflictsFill() {
  TzkReplicaConflicts &list = FReplica->Conflicts();
  // No item may stand for an entry of the list being rebuilt.
  lvConflicts->clear();
  // Notes which source the rows belong to; IsSrcOk compares it with the folder checked later.
  FsListedSrc = FReplica->SrcDir();
  FReplica->ConflictsBuild(zkProgress(zkDefs));
  for (int i = 0; i < list.Count(); ++i) {
    const TzkReplicaConflict *c = list.ItemsGet(i);
    auto *item = new QTreeWidgetItem(lvConflicts, {c->Text(), c->Layer(), c->Date()});
    // The index is the only tie between row and entry, so the list must not change while the rows
    // stand.
    item->setData(0, Qt::UserRole, i);
    // A client change that the server's newer version replaces is shown, never carried; one
    // made on both sides waits for the user's tick.
    if (c->CanCarry())
      item->setCheckState(0, c->TickedAtStart() ? Qt::Checked : Qt::Unchecked);
    else
      item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
  }
  for (int col = 0; col < lvConflicts->columnCount(); ++col) lvConflicts->resizeColumnToContents(col);
  // Making the first row current fires currentItemChanged, which brings its shapes and comment
  // into view without a click.
  if (lvConflicts->topLevelItemCount() > 0) lvConflicts->setCurrentItem(lvConflicts->topLevelItem(0));
}

// Hands the ticks to the replica's entries and writes the summary. Until this runs a tick lives
// only in the tree. Each listed entry is set on or off anew, so a tick removed after an earlier
// visit is cleared here as well.
void TfrmRBPReplica::confirmFill() {
  QStringList lines{windowTitle()};
  int n = 0;
  for (int i = 0; i < lvConflicts->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = lvConflicts->topLevelItem(i);
    TzkReplicaConflict *c = entryOf(FReplica->Conflicts(), item);
    // CanCarry is tested besides the tick, so an entry that can't be carried is never selected,
    // whatever its row shows.
    const bool on = c && c->CanCarry() && item->checkState(0) == Qt::Checked;
    if (c) c->SetSelected(on);
    n += on ? 1 : 0;
  }
  // Swedish needs its own wording for one change: 0 gives the line about no changes, 1 the
  // singular and 5 the plural with its number.
  if (n == 0)
    lines << QStringLiteral(" - inga förändringar att föra över till server");
  else if (n == 1)
    lines << QStringLiteral(" - 1 förändring på klienten att föra över till servern");
  else
    lines << QStringLiteral(" - %1 förändringar på klienten att föra över till servern").arg(n);
  // Whether server changes go back depends on the source being writable, not on the ticks, so this
  // line appears even when no row is ticked.
  lines << (FReplica->SrcReadOnly()
                ? QStringLiteral(" - källan är skrivskyddad och förändringar på servern kommer ej att föras tillbaka")
                : QStringLiteral(" - förändringar på servern kommer att föras tillbaka"));
  memoConfirm->setPlainText(lines.join(u'\n'));
}

void TfrmRBPReplica::Execute() { FReplica->Execute(); }

// Only a left release on the label is consumed; the rest goes on to the base class.
bool TfrmRBPReplica::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == hdrSrcDir && Event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton) {
    btnSrcDirClick();
    return true;
  }
  return TzkWizardPages::eventFilter(Watched, Event);
}

// Accepts or refuses the typed folder and keeps the change list in step with it. On refusal the
// reason stands in the status bar and the typed folder stays in the box for correction.
bool TfrmRBPReplica::IsSrcOk() {
  const QString typed = cmbSrcDir->currentText().trimmed();
  // Has to be worked out before SrcDirSet, which puts the typed folder into the replica and would
  // hide the difference. The comparison sees the raw text, so a trailing separator counts as a
  // change and merely costs a new list.
  const bool changed = typed.compare(FReplica->SrcDir(), Qt::CaseInsensitive) != 0;
  // The folder as typed is remembered too: the data root chosen once is offered again.
  SrcDirSet(typed);
  QString status;
  const bool ok = FReplica->CheckSource(typed, status);
  // Shown whatever the outcome, so the message of an earlier check is replaced.
  ShowStatus(status);
  if (!ok) return false;
  // A list made for another source (one checked in between that failed) is made anew.
  if (changed || FReplica->SrcDir().compare(FsListedSrc, Qt::CaseInsensitive) != 0) lvConflicts->clear();
  // The check may have left another folder in the replica than the one typed; the box and its list
  // follow the replica.
  SrcDirSet(FReplica->SrcDir());
  return true;
}

void TfrmRBPReplica::ShowStatus(const QString &sMsg) { barStat->showMessage(sMsg); }

// Keeps the list sorted and free of duplicates, both without regard to case; blank folders are
// dropped.
void TfrmRBPReplica::SrcDirListAdd(const QString &sDir) {
  const QString dir = sDir.trimmed();
  if (dir.isEmpty()) return;
  for (int i = 0; i < cmbSrcDir->count(); ++i)
    if (cmbSrcDir->itemText(i).compare(dir, Qt::CaseInsensitive) == 0) return;
  // Stops at the first item that doesn't sort before the new one: with C:\A and C:\C listed, C:\B
  // goes in at index 1. The place is sought by hand because the combo box's insert policy applies
  // only to text entered by the user.
  int at = 0;
  while (at < cmbSrcDir->count() && cmbSrcDir->itemText(at).compare(dir, Qt::CaseInsensitive) < 0) ++at;
  cmbSrcDir->insertItem(at, dir);
}

void TfrmRBPReplica::SrcDirSet(const QString &sDir) {
  QString dir = sDir;
  while (dir.size() > 1 && (dir.endsWith(u'/') || dir.endsWith(u'\\'))) dir.chop(1);
  FReplica->SetSrcDir(dir);
  SrcDirListAdd(dir);
  cmbSrcDir->setEditText(dir);
}

// An empty answer leaves the folder as it was. A chosen one is only entered here; IsSrcOk checks
// it later.
void TfrmRBPReplica::btnSrcDirClick() {
  const QString dir = Questions().ChooseFolder(QStringLiteral("Välj"), cmbSrcDir->currentText());
  if (!dir.isEmpty()) SrcDirSet(dir);
}

// Zooms the map to the entry's shapes on the client and the server and shows its comment. Without
// an entry the map and the memo keep what they show.
void TfrmRBPReplica::lvConflictsSelectItem() {
  const TzkReplicaConflict *c = entryOf(FReplica->Conflicts(), lvConflicts->currentItem());
  if (!c) return;
  TGIS_Extent ext = GisNoWorld();
  for (const TGIS_Shape *shp : {c->ShpSrc(), c->ShpDst()}) {
    if (!shp) continue;
    TGIS_Extent e = shp->Extent();
    if (e.IsEmpty()) continue;
    // A point's extent has neither width nor height and gives the map no area to show, so it is
    // widened.
    if (e.Width() == 0 && e.Height() == 0) e = GisWidenExtent(e, 250);  // an inventory point
    // The first usable extent replaces the empty start value; a second is joined to it, so both
    // versions of a moved object are in view.
    ext = ext.IsEmpty() ? e : GisMaxExtent(ext, e);
  }
  // An entry without any extent leaves the map where it is.
  if (!ext.IsEmpty()) mapConflicts->SetVisibleExtent(ext);
  // The comment is copied first because replace changes the string in place; carriage returns
  // become the line breaks the memo shows.
  memoComment->setPlainText(QString(c->Comment()).replace(u'\r', u'\n'));
}

// Rows that can't be carried are skipped, since setting a check state would give them a check box.
// The entries themselves don't change until confirmFill.
void TfrmRBPReplica::tickAll(bool bOn) {
  for (int i = 0; i < lvConflicts->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = lvConflicts->topLevelItem(i);
    if (const TzkReplicaConflict *c = entryOf(FReplica->Conflicts(), item); c && c->CanCarry())
      item->setCheckState(0, bOn ? Qt::Checked : Qt::Unchecked);
  }
}
