#include "arcgis/widgets/FArcGISRBPReplica.h"

#include "arcgis/widgets/FArcGISLogin.h"
#include "arcgis/zkArcGISDefs.h"
#include "arcgis/zkArcGISRBPReplica.h"
#include "arcgis/zkArcGISReplicaConflicts.h"
#include "arcgis/zkArstidsbeskriving.h"
#include "core/widgets/zkCoreWidgets.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkException.h"
#include "core/zkHooks.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "core/widgets/zkShapeForm.h"
#include "modules/tkp_rbpis/widgets/zkTKP.h"
#include "output/zkRBPBackUp.h"
#include "plan/zkLayersCheck.h"
#include "platform/FolderMove.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/WaitCursor.h"

#include <QApplication>
#include <QEvent>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <utility>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QToolButton *speed(QWidget *parent, const char *name, const QString &text, const QString &hint) {
  auto *b = Named(new QToolButton(parent), name);
  b->setText(text);
  b->setToolTip(hint);
  return b;
}

const char *const kIntro[] = {
    "Med replikering förs nya och förändrade data:",
    "- från aktuell dator till ArcGIS-server databas",
    "- från ArcGIS-server databas till aktuell dator",
    "",
    "Förberedelse:",
    "1. Ta fram inloggningsuppgifterna mot ArcGIS-server.",
    "2. Starta Mirvalo  - om inte startat redan.",
    "3. Ta bort alla teman för innehållsförteckningen i Mirvalo. Det finns en egen knapp för detta längst till "
    "vänster på verktygsraden.",
    "4. Starta funkionen för att replikera min renbruksplan mot ArcGIS-server.",
    "5. Följ vidare instruktioner på skärmen.",
};

// An item holds its entry's index in the difference list, which is filled together with the tree.
TzkArcGISReplicaConflict *entryOf(const TzkArcGISReplicaConflicts &list, const QTreeWidgetItem *item) {
  const int i = TzkWizardPages::ItemIndex(item, list.Count());
  return i >= 0 ? list.Items(i) : nullptr;
}

// Runs its action at the watched widget's first Show event.
class TOnFirstShow : public QObject {
public:
  TOnFirstShow(QObject *Parent, std::function<void()> Action) : QObject(Parent), FAction(std::move(Action)) {}
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Show && FAction) std::exchange(FAction, nullptr)();
    return false;
  }

private:
  std::function<void()> FAction;
};

QString planFolder() {
  if (!zkRBPDefs) throw Exception(QStringLiteral("Internt fel: definitionsobjektet saknas."));
  return zkRBPDefs->Env()->DataRoot4RBRPlanMinBy();
}

// The one message of a run whose server answered with errors: how many, and the first.
// An object or a file that failed counts once, and a retry or the text sent with an error is none.
QString gatheredText(const TzkArcGISErrorsGathered &Gathered) {
  const int n = Gathered.Failures();
  if (n == 0) return {};
  if (n == 1) return QStringLiteral("Servern svarade med ett fel: %1").arg(Gathered.FirstReason());
  return QStringLiteral("Servern svarade med fel %1 gånger, första gången: %2").arg(n).arg(Gathered.FirstReason());
}

// What the complete check-out brought, as the list would have shown each object before it: the
// object's kind, name, layer and times.
QList<QStringList> fetchedOf(const TzkArcGISReplicaConflicts &List) {
  QList<QStringList> rows;
  for (int i = 0; i < List.Count(); ++i) {
    const TzkArcGISReplicaConflict *c = List.Items(i);
    if (!c->Selected) continue;
    rows << QStringList{QStringLiteral("Hämtad från server"), c->Namn, c->LayerName(), QString(),
                        (c->SrvUser + u' ' + c->TimeStampServer()).trimmed()};
  }
  return rows;
}

// The log of a complete check-out that failed, in the private temporary folder; its path, or
// empty when it could not be written.
QString logSaved(const QStringList &Log) {
  const QString dir = zkDefs ? zkDefs->TempDir() : QString();
  if (dir.isEmpty() || Log.isEmpty() || !QDir().mkpath(dir)) return {};
  const QString path = dir + QStringLiteral("/ArcGIS-utcheckning.txt");
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write((Log.join(u'\n') + u'\n').toUtf8()) < 0 || !f.commit()) return {};
  return path;
}

QStringList seasonDescriptions(const QString &sDir) {
  QStringList out;
  for (const QFileInfo &fi : QDir(sDir).entryInfoList({QStringLiteral("Årstid*.rtf")}, QDir::Files, QDir::Name))
    out << fi.filePath();
  return out;
}

}  // namespace

TfrmArcGISRBPReplica::TfrmArcGISRBPReplica(QWidget *Owner) : TzkWizardPages(Owner) {
  setObjectName(QStringLiteral("frmArcGISRBPReplica"));
  setWindowTitle(QStringLiteral("Replikering av min renbruksplan mot ArcGIS-server"));
  OnFacilitiesPrepare = [this] {
    TzkRBPIS rbpis(this);
    rbpis.Prepare(this, false);
  };

  QStringList intro;
  for (const char *line : kIntro) intro << QString::fromUtf8(line);
  // Past the introduction the plan is in use: the complete check-out is for its start only.
  AddIntroPage(intro, [this] {
    btnCheckOutComplete->setEnabled(false);
    return GetArcGISDefs()->Login();
  });
  btnCheckOutComplete = Named(
      new QPushButton(QStringLiteral("Ta bort nuvarande version från denna dator (sparas undan). Innebär att serverns "
                                     "version kan hämtas ut i sin helhet."),
                      tsIntro),
      "btnCheckOutComplete");
  QFont bold = btnCheckOutComplete->font();
  bold.setBold(true);
  btnCheckOutComplete->setFont(bold);
  static_cast<QVBoxLayout *>(tsIntro->layout())->addWidget(btnCheckOutComplete);
  connect(btnCheckOutComplete, &QPushButton::clicked, this, [this] { btnCheckOutCompleteClick(); });

  // The list is built once; a complete check-out empties it for the new plan.
  tsConflicts = AddPage("tsConflicts", QStringLiteral("Välj vad som ska föras över från/till servern"), [this] {
    if (lvConflicts->topLevelItemCount() == 0) conflictsFill();
  });
  btnConflictsUnSelectAll = speed(tsConflicts, "btnConflictsUnSelectAll", QStringLiteral("Avmarkera alla"),
                                  QStringLiteral("Avmarkera samtliga objekt"));
  btnConflictsSelectAll =
      speed(tsConflicts, "btnConflictsSelectAll", QStringLiteral("Markera alla"),
            QStringLiteral("Markera samtliga objekt - såväl de för utcheckning som de för incheckning"));
  btnConflictsSelect4CheckOut = speed(tsConflicts, "btnConflictsSelect4CheckOut", QStringLiteral("Utcheckning"),
                                      QStringLiteral("Markera objekt som ska checkas ut"));
  btnConflictsSelect4CheckIn = speed(tsConflicts, "btnConflictsSelect4CheckIn", QStringLiteral("Incheckning"),
                                     QStringLiteral("Markera objekt som ska checkas in. Kräver uppdateringsbehörighet."));
  lvConflicts = Named(new QTreeWidget(tsConflicts), "lvConflicts");
  lvConflicts->setRootIsDecorated(false);
  lvConflicts->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvConflicts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvConflicts->setHeaderLabels({QStringLiteral("Typ"), QStringLiteral("Namn"), QStringLiteral("Skikt"),
                                QStringLiteral("Tid klient"), QStringLiteral("Tid server")});
  btnArsTidBeskrCheckOut = Named(new QPushButton(QStringLiteral("Årstidsbeskrivning checka ut"), tsConflicts),
                                 "btnArsTidBeskrCheckOut");
  btnArsTidBeskrCheckIn = Named(new QPushButton(QStringLiteral("Årstidsbeskrivning checka in"), tsConflicts),
                                "btnArsTidBeskrCheckIn");
  memoComment = Memo(tsConflicts, "memoComment");
  panConfilctsRight = Named(new QWidget(tsConflicts), "panConfilctsRight");
  auto *listLayout = new QVBoxLayout(panConfilctsRight);
  listLayout->setContentsMargins(0, 0, 0, 0);
  auto *tickRow = new QHBoxLayout;
  for (QToolButton *b : {btnConflictsUnSelectAll, btnConflictsSelectAll, btnConflictsSelect4CheckOut, btnConflictsSelect4CheckIn})
    tickRow->addWidget(b);
  tickRow->addStretch();
  listLayout->addLayout(tickRow);
  listLayout->addWidget(lvConflicts, 1);
  auto *panDescr = Named(new QWidget(tsConflicts), "panArsTidBeskr");
  auto *descr = new QVBoxLayout(panDescr);
  descr->setContentsMargins(0, 0, 0, 0);
  descr->addWidget(btnArsTidBeskrCheckOut);
  descr->addWidget(btnArsTidBeskrCheckIn);
  descr->addStretch();
  // The list's width beside the description buttons is the user's to set and is kept.
  splConflictsRight = Named(new QSplitter(Qt::Horizontal, tsConflicts), "splConflictsRight");
  splConflictsRight->addWidget(panConfilctsRight);
  splConflictsRight->addWidget(panDescr);
  splConflictsRight->setStretchFactor(0, 1);
  panConflictBottom = Named(new QWidget(tsConflicts), "panConflictBottom");
  (new QVBoxLayout(panConflictBottom))->addWidget(memoComment);
  splConflicts = Named(new QSplitter(Qt::Vertical, tsConflicts), "splConflicts");
  splConflicts->addWidget(splConflictsRight);
  splConflicts->addWidget(panConflictBottom);
  (new QVBoxLayout(tsConflicts))->addWidget(splConflicts);
  connect(btnConflictsUnSelectAll, &QToolButton::clicked, this, [this] { tick(false); });
  connect(btnConflictsSelectAll, &QToolButton::clicked, this, [this] { tick(true); });
  connect(btnConflictsSelect4CheckOut, &QToolButton::clicked, this, [this] {
    tick(true, [](int t) { return t == rctSrvInserted || t == rctSrvDeleted || t == rctSrvUpdated; });
  });
  connect(btnConflictsSelect4CheckIn, &QToolButton::clicked, this, [this] {
    tick(true, [](int t) { return t == rctClientInserted || t == rctClientDeleted || t == rctClientUpdated; });
  });
  connect(btnArsTidBeskrCheckOut, &QPushButton::clicked, this, [this] { btnArsTidBeskrCheckOutClick(); });
  connect(btnArsTidBeskrCheckIn, &QPushButton::clicked, this, [this] { btnArsTidBeskrCheckInClick(); });

  AddEndPages([this] { confirmFill(); });

  btnLogin = Named(new QPushButton(QStringLiteral("Logga in ..."), this), "btnLogin");
  connect(btnLogin, &QPushButton::clicked, this, [] {
    TzkArcGISDefs *d = GetArcGISDefs();
    TfrmArcGISLogin frm(*d, QApplication::activeWindow());
    frm.ShowModal();
  });
  Finish("btnStart", "btnReplica", btnLogin);
  resize(860, 620);

  FormCreate();
}

TfrmArcGISRBPReplica::~TfrmArcGISRBPReplica() { FormDestroy(); }

void TfrmArcGISRBPReplica::FormCreate() {
  TzkArcGISDefs *d = GetArcGISDefs();
  FReplica = std::make_unique<TzkArcGISRBPReplica>(*d);
  FFormShape = new TzkShapeForm(this);
  int h = 0, w = 0;
  if (FFormShape->Open(KeyForm())) {
    h = FFormShape->ValueGet(QStringLiteral("panConflictBottom.Height"), 0);
    w = FFormShape->ValueGet(QStringLiteral("panConfilctsRight.Width"), 0);
  }
  FFormShape->Close();
  // A splitter takes sizes only once it is laid out: the kept ones are set when the list's page
  // is first shown, and only sizes the user has seen are kept again.
  splConflicts->installEventFilter(new TOnFirstShow(splConflicts, [this, h, w] {
    if (h > 0) splConflicts->setSizes({std::max(100, splConflicts->height() - h), h});
    if (w > 0) splConflictsRight->setSizes({w, std::max(100, splConflictsRight->width() - w)});
    FbSplittersShown = true;
  }));
}

void TfrmArcGISRBPReplica::FormDestroy() {
  if (!FFormShape) return;
  if (FFormShape->Save(KeyForm()) && FbSplittersShown) {
    FFormShape->ValueSet(QStringLiteral("panConflictBottom.Height"), splConflicts->sizes().value(1));
    FFormShape->ValueSet(QStringLiteral("panConfilctsRight.Width"), splConflictsRight->sizes().value(0));
  }
  FFormShape->Close();
  delete FFormShape;
  FFormShape = nullptr;
}

bool TfrmArcGISRBPReplica::IsOk2Run(const TGIS_ViewerBase *Viewer) {
  QStringList &log = GetArcGISDefs()->Log();
  log.clear();
  if (!IsMapEmpty(Viewer, log)) return false;
  if (!OnFacilitiesPrepare) throw EzkHookMissing(QStringLiteral("anläggningarnas förberedelse"));
  OnFacilitiesPrepare();
  return true;
}

QStringList TfrmArcGISRBPReplica::Log() const { return GetArcGISDefs()->Log(); }

void TfrmArcGISRBPReplica::conflictsFill() {
  TzkArcGISReplicaConflicts &list = FReplica->Conflicts();
  // No item may stand for an entry of the list being rebuilt.
  lvConflicts->clear();
  {
    TWaitCursor wait;
    if (list.LayersClient().empty()) list.BuildLayers(zkProgress(zkDefs));
    list.Build(zkProgress(zkDefs));
  }
  for (int i = 0; i < list.Count(); ++i) {
    const TzkArcGISReplicaConflict *c = list.Items(i);
    auto *item = new QTreeWidgetItem(
        lvConflicts, {c->Text(), c->Namn, c->LayerName(), (c->ClientUser + u' ' + c->TimeStampClient()).trimmed(),
                      (c->SrvUser + u' ' + c->TimeStampServer()).trimmed()});
    item->setData(0, Qt::UserRole, i);
    item->setCheckState(0, Qt::Unchecked);
  }
  // The objects a complete check-out brought are here already: shown, never ticked again.
  for (const QStringList &row : std::as_const(FlstFetched)) {
    auto *item = new QTreeWidgetItem(lvConflicts, row);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  }
  if (!FlstFetched.isEmpty())
    memoComment->setPlainText(
        QStringLiteral("Planen på denna dator är serverns version, hämtad i sin helhet: de %1 objekt som är märkta "
                       "\"Hämtad från server\" finns redan här.")
            .arg(FlstFetched.size()));
  for (int col = 0; col < lvConflicts->columnCount(); ++col) lvConflicts->resizeColumnToContents(col);
  if (lvConflicts->topLevelItemCount() > 0) lvConflicts->setCurrentItem(lvConflicts->topLevelItem(0));
}

void TfrmArcGISRBPReplica::confirmFill() {
  QStringList lines{windowTitle()};
  int n = 0;
  for (int i = 0; i < lvConflicts->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = lvConflicts->topLevelItem(i);
    const bool on = item->checkState(0) == Qt::Checked;
    if (TzkArcGISReplicaConflict *c = entryOf(FReplica->Conflicts(), item)) c->Selected = on;
    n += on ? 1 : 0;
  }
  if (n == 0)
    lines << QStringLiteral(" - inga förändringar att replikera");
  else if (n == 1)
    lines << QStringLiteral(" - 1 förändring ");
  else
    lines << QStringLiteral(" - %1 förändringar").arg(n);
  memoConfirm->setPlainText(lines.join(u'\n'));
}

void TfrmArcGISRBPReplica::tick(bool bOn, const std::function<bool(int)> &Kind) {
  for (int i = 0; i < lvConflicts->topLevelItemCount(); ++i) {
    QTreeWidgetItem *item = lvConflicts->topLevelItem(i);
    const TzkArcGISReplicaConflict *c = entryOf(FReplica->Conflicts(), item);
    if (!c || (Kind && !Kind(c->Type))) continue;
    item->setCheckState(0, bOn ? Qt::Checked : Qt::Unchecked);
  }
}

void TfrmArcGISRBPReplica::Execute() {
  btnCancel->setEnabled(false);
  btnCancel->setText(QStringLiteral("&Stäng"));
  repaint();
  // The run's log takes the result's place.
  QStringList &log = GetArcGISDefs()->Log();
  log.clear();
  QString told;
  {
    TzkArcGISErrorsGathered gathered;
    FReplica->Execute(zkProgress(zkDefs));
    told = gatheredText(gathered);
  }
  memoResult->setPlainText(log.join(u'\n'));
  btnCancel->setEnabled(true);
  if (!told.isEmpty())
    MessageDlgLocalized(told + QStringLiteral("\n\nVad som hände med varje objekt står i resultatet."), mtError, {mbOK});
}

bool TfrmArcGISRBPReplica::btnCheckOutCompleteClick() {
  const QString question = QStringList{QStringLiteral("Den här datorns version kommer att sparas under ett nytt namn"),
                                       QStringLiteral("och ersättas med en ny tom. Därefter ska serverns version föras"),
                                       QStringLiteral("över till denna dator."), QString(),
                                       QStringLiteral("Vill du fortsätta?")}
                               .join(u'\n');
  if (MessageDlgLocalized(question, mtWarning, {mbYes, mbNo}) != mrYes) return false;
  const QString unchanged = QStringLiteral("Planen på denna dator är oförändrad.");
  // One message for the whole attempt: the server's errors are gathered into it.
  std::optional<TzkArcGISErrorsGathered> gathered;
  const auto fail = [&unchanged, &gathered](const QString &sWhy, const QStringList &Log = {}) {
    const QString errors = gathered ? gatheredText(*gathered) : QString();
    gathered.reset();
    QStringList lines{sWhy + u' ' + unchanged};
    if (!errors.isEmpty()) lines << QString() << errors;
    // A server that failed for every object would make the box as long as the plan.
    if (!errors.isEmpty()) {
      if (const QString path = logSaved(Log); !path.isEmpty())
        lines << QString() << QStringLiteral("Loggen finns i %1.").arg(QDir::toNativeSeparators(path));
    } else if (!Log.isEmpty()) {
      lines << QString() << Log;
    }
    MessageDlgLocalized(lines.join(u'\n'), mtError, {mbOK});
    return false;
  };
  // Nothing here changes before the server's whole version is on this computer.
  TzkArcGISDefs *d = GetArcGISDefs();
  if (!d->Login())
    return fail(QStringLiteral("Serverns version kan inte hämtas utan inloggning mot ArcGIS-servern (ingen server "
                               "angiven, servern svarar inte eller inloggningen misslyckades)."));
  const QString plan = planFolder();
  const QString parent = QFileInfo(plan).absolutePath();
  QDir().mkpath(parent);
  QList<QStringList> fetchedRows;
  // Beside the plan, so that it takes the plan's place by a rename on the same disk.
  QTemporaryDir fetched(parent + u'/' + QFileInfo(plan).fileName() + QStringLiteral(".server-XXXXXX"));
  if (!fetched.isValid()) return fail(QStringLiteral("Ingen mapp för serverns version kunde skapas i %1.").arg(parent));
  {
    TWaitCursor wait;
    TzkLayersCheck check;
    check.SetHomeDir(fetched.path());
    if (!check.Execute(zkProgress(zkDefs))) return fail(QStringLiteral("Den tomma planen för serverns version kunde inte skapas."), check.Log());
    gathered.emplace();
    TzkArcGISRBPReplica all(*d, fetched.path());
    if (!all.CheckOutAll(zkProgress(zkDefs)))
      return fail(QStringLiteral("Serverns version kunde inte hämtas i sin helhet."), d->Log());
    gathered.reset();
    fetchedRows = fetchedOf(all.Conflicts());
  }
  TzkRBPBackUp backup(zkProgress(zkDefs));
  QString aside = backup.DefaultOutDirName();
  for (int n = 2; QFileInfo::exists(aside); ++n) aside = backup.DefaultOutDirName() + QStringLiteral("_%1").arg(n);
  // The exchange may leave the previous plan where the fetch was: that folder must then stay.
  fetched.setAutoRemove(false);
  QString error;
  if (!ReplaceFolder(plan, fetched.path(), aside, error)) {
    // The server's version stays only when the plan that was there now lies aside.
    if (QFileInfo(plan).isDir() || !QFileInfo::exists(aside)) TzkDefs::DelTree(fetched.path());
    return fail(QStringLiteral("Planen kunde inte ersättas: %1.").arg(error));
  }
  // The season descriptions beside the plan go with it, so that the server's can be checked out.
  QStringList lines{aside.isEmpty() ? QStringLiteral("Planen har ersatts.")
                                    : QStringLiteral("Planen har ersatts; den tidigare sparades som %1.")
                                          .arg(QDir::toNativeSeparators(aside))};
  for (const QString &f : aside.isEmpty() ? QStringList() : seasonDescriptions(parent)) {
    const QString to = aside + u'/' + QFileInfo(f).fileName();
    if (!QFileInfo::exists(to) && QFile::rename(f, to)) continue;
    lines << QStringLiteral("%1 kunde inte flyttas till %2.").arg(QDir::toNativeSeparators(f), QDir::toNativeSeparators(aside));
  }
  lines.insert(1, QStringLiteral("Planen är nu serverns version: %1 objekt hämtades ut. De visas i listan på nästa sida "
                                 "och behöver inte checkas ut igen.")
                     .arg(fetchedRows.size()));
  // A description cut on the way is said here too: the box is all the user sees of this run
  // (the log holds the fetch's run alone).
  for (const QString &line : d->Log())
    if (line.contains(QLatin1String("har kortats"))) lines << line.trimmed();
  // The run's list and deletion log were read from the plan that went; the tree is filled anew
  // from the new list, with what was fetched shown below it.
  lvConflicts->clear();
  FReplica = std::make_unique<TzkArcGISRBPReplica>(*d);
  FlstFetched = std::move(fetchedRows);
  MessageDlgLocalized(lines.join(u'\n'), mtInformation, {mbOK});
  return true;
}

void TfrmArcGISRBPReplica::btnArsTidBeskrCheckInClick() {
  TzkArstidsbeskriving beskr(*GetArcGISDefs());
  if (beskr.Prepare4CheckIn()) beskr.DoCheckIn();
}

void TfrmArcGISRBPReplica::btnArsTidBeskrCheckOutClick() {
  TzkArstidsbeskriving beskr(*GetArcGISDefs());
  if (beskr.Prepare4CheckOut()) beskr.DoCheckOut();
}
