// The pictures of the user's guide, made from the demonstration plan:
//   mirvalo-minby-screenshot --out <folder> [--only <name>...] [--check] [--list]
//   mirvalo-minby-screenshot <file.png>   (the main window only, as --only huvudfonster)
// Each picture is a recipe: the main window's state, a command of it run by its object name (or a
// window opened as the command would), and the window that opens, grabbed at its own size, saved
// as <name>.png and closed. Questions get an answer at once and modal windows are grabbed from a
// timer, so nothing waits for a user. --check fails a picture that is blank: fewer than
// kMinColours colours, or one colour over kMaxShare of it. Settings, secrets and data go to a
// temporary folder, so the user's own settings and keyring are never touched; web requests meet a
// closed port here, and the fetcher, given no account, connects nowhere. Needs a display (for
// example under xvfb-run -a).
#include "plan/zkRBPDefs.h"
#include "consultation/zkSamradLayerCheck.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "fetcher/widgets/FzkRBPFTP.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/formats/GisFormats.h"
#include "kit/widgets/GisViewer.h"
#include "mainwindow/FVelmora.h"
#include "mainwindow/zkProgram.h"
#include "modules/tkp_rbpis/zkRBPISDB.h"
#include "modules/tkp_rbpis/zkTKPDB.h"
#include "map/widgets/rbpLegend.h"
#include "collars/widgets/FGPSCollarLayers.h"
#include "plan/widgets/FBetesland.h"
#include "plan/widgets/FInvPkt.h"
#include "plan/zkArstider.h"
#include "plan/zkPlanFields.h"
#include "platform/Questions.h"
#include "platform/Registry.h"
#include "platform/Secrets.h"
#include "platform/widgets/ModalRun.h"
#include "tools/demodata/zkDemoData.h"

#include <QAction>
#include <QPointer>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QHash>
#include <QImage>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kMinColours = 16;
constexpr double kMaxShare = 0.98;

void say(const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); }

// A user who answers at once: Yes to a question that holds one of YesTo, else OK where the box has
// it, else No, else Cancel; every file, folder, text and colour is cancelled. Each question is told
// on stderr.
class AnsweringFront : public TQuestionFront {
public:
  QStringList YesTo;
  int MessageBox(const TMessageQuestion &q) override {
    say(QStringLiteral("  fråga: ") + q.Text.simplified());
    if (q.Buttons.Contains(mbYes))
      for (const QString &match : YesTo)
        if (q.Text.contains(match)) return mrYes;
    for (TMsgDlgBtn b : {mbOK, mbNo, mbCancel, mbClose, mbAbort, mbIgnore})
      if (q.Buttons.Contains(b)) return ModalResultOf(b);
    return mrCancel;
  }
  TInputAnswer InputText(const QString &, const QString &prompt, const QString &) override {
    say(QStringLiteral("  text: ") + prompt);
    return {};
  }
  TFileAnswer OpenFile(const TFileQuestion &q) override {
    say(QStringLiteral("  öppna fil: ") + q.Caption);
    return {};
  }
  TFileAnswer SaveFile(const TFileQuestion &q) override {
    say(QStringLiteral("  spara fil: ") + q.Caption);
    return {};
  }
  QString ChooseFolder(const QString &caption, const QString &) override {
    say(QStringLiteral("  mapp: ") + caption);
    return {};
  }
  TColorAnswer ChooseColor(const QString &caption, const QColor &) override {
    say(QStringLiteral("  färg: ") + caption);
    return {};
  }
};

// Lets the event loop run for ms.
void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Draws every map of the window to the end, so that the picture holds whole maps.
void flushMaps(QWidget &w) {
  for (TGIS_ViewerWnd *map : w.findChildren<TGIS_ViewerWnd *>()) map->FlushPaint();
  if (auto *map = qobject_cast<TGIS_ViewerWnd *>(&w)) map->FlushPaint();
  QApplication::processEvents();
}

QSet<QWidget *> shownWindows() {
  QSet<QWidget *> shown;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isVisible() && !qobject_cast<QMenu *>(w) && w->windowType() != Qt::ToolTip) shown.insert(w);
  return shown;
}

// Whether a picture has something on it: enough colours, and none covering nearly all of it.
bool notBlank(const QImage &picture, QString &why) {
  const QImage img = picture.convertToFormat(QImage::Format_RGB32);
  QHash<QRgb, qint64> counts;
  qint64 top = 0;
  for (int y = 0; y < img.height(); ++y) {
    const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
    for (int x = 0; x < img.width(); ++x) top = std::max(top, ++counts[line[x]]);
  }
  const double pixels = double(img.width()) * img.height();
  const double share = pixels > 0 ? top / pixels : 1;
  why = QStringLiteral("%1x%2, %3 färger, vanligaste färgen %4 %")
            .arg(img.width())
            .arg(img.height())
            .arg(counts.size())
            .arg(share * 100, 0, 'f', 1);
  return counts.size() >= kMinColours && share <= kMaxShare;
}

struct Recipe {
  QString name;  // the file's name without .png
  QString what;
  // Brings the window up.
  std::function<void(TfrmVelmora &)> open;
  // Sets the caught window up before it is grabbed.
  std::function<void(QWidget &)> arrange = {};
  // The command wants an empty table of contents (the plan comes back after it).
  bool emptyMap = false;
  // Questions answered Yes while the window opens.
  QStringList yesTo = {};
  // The picture is the main window after open has run.
  bool main = false;
};

// Runs a command of the main window by its object name: a tool button, else an action.
void trigger(TfrmVelmora &frm, const char *name) {
  if (auto *btn = frm.findChild<QToolButton *>(QString::fromLatin1(name))) {
    btn->click();
    return;
  }
  auto *act = frm.findChild<QAction *>(QString::fromLatin1(name));
  if (!act) {
    say(QStringLiteral("  kommandot %1 finns inte").arg(QString::fromLatin1(name)));
    return;
  }
  act->trigger();
}

// The first shape of the map's first layer of a kind that has one.
TGIS_Shape *firstShapeOf(TfrmVelmora &frm, const std::function<bool(const TGIS_Layer *)> &kind) {
  for (TGIS_Layer *l : frm.gisMap->Layers())
    if (auto *lay = dynamic_cast<TGIS_LayerVector *>(l); lay && kind(l))
      for (TGIS_Shape *shp : lay->Loop())
        if (shp) return shp;
  return nullptr;
}

// A shape's attribute window, read-only, as an information click in the map shows it.
template <class W> W *showShape(W *w, TGIS_Shape *shp) {
  if (!shp) return nullptr;
  w->SetShape(shp);
  w->SetIsReadOnly(true);
  w->show();
  return w;
}

// Ticks the layers under the plan's nodes of these texts, as the user does in the table of contents.
void showNodes(TfrmVelmora &frm, const QStringList &texts) {
  std::function<void(QTreeWidgetItem *)> activate = [&](QTreeWidgetItem *n) {
    if (TGIS_Layer *lay = TzkLegend::NodeLayer(n)) lay->SetActive(true);
    for (int i = 0; i < n->childCount(); ++i) activate(n->child(i));
  };
  QTreeWidget *tree = frm.Legend()->Tree();
  for (const QString &text : texts)
    for (QTreeWidgetItem *n : tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive)) activate(n);
  frm.Legend()->Refresh();
}

// The state every picture starts from: the plan added, its winter and inventory points shown.
void planShown(TfrmVelmora &frm) {
  if (frm.Legend()->Tree()->findItems(QStringLiteral("Min by"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty())
    trigger(frm, "actAddMinBy");
  showNodes(frm, {QStringLiteral("Vinter"), QStringLiteral("Inventeringspunkter")});
  settle(300);
}

QStringList demoCollarFiles() {
  QStringList files;
  const QString dir = TzkDemoData::CollarFolder(zkDefs->Env()->DataRoot());
  for (const QString &id : TzkDemoData::CollarIds()) files << QDir(dir).filePath(id + QStringLiteral(".shp"));
  return files;
}

// The demonstration's collars in the map, as "Lägg till" of the window "Halsbandsfiler" puts them.
void collarsInMap(TfrmVelmora &frm) {
  TzkModalScript<TfrmGPSCollarLayers> add([](TfrmGPSCollarLayers &w) {
    w.btnAdd2ViewerUnSorted->click();
    return int(mrOk);
  });
  frm.Legend()->GPSCollarLayer(demoCollarFiles());
  settle(300);
}

// "Kontrolleras och vid behov uppdateras ... Vill du göra detta nu?" of the module files.
const QString kUpdateNow = QStringLiteral("Vill du göra detta nu?");

std::vector<Recipe> recipes() {
  return {
      {QStringLiteral("huvudfonster"), QStringLiteral("Huvudfönstret med min sameby, vintern och inventeringspunkterna"),
       [](TfrmVelmora &) {}, {}, false, {}, true},
      {QStringLiteral("redigera-renbruksplan"), QStringLiteral("Redigera min renbruksplan"),
       [](TfrmVelmora &frm) { trigger(frm, "actEditStart"); }},
      {QStringLiteral("betesland"), QStringLiteral("Ett betesland i sitt fönster"),
       [](TfrmVelmora &frm) {
         showShape(frm.Legend()->BetesLandForm(), firstShapeOf(frm, TzkBetesLandsTyper::LayerIsBetesland));
       }},
      {QStringLiteral("inventeringspunkt"), QStringLiteral("En inventeringspunkt med sina bilder"),
       [](TfrmVelmora &frm) { showShape(frm.Legend()->InvPktForm(), firstShapeOf(frm, TzkDefs::LayerIsInvPunkt)); },
       [](QWidget &w) {
         // The photographs lie below the point's fields.
         auto *photos = w.findChild<QListWidget *>(QStringLiteral("lvImg"));
         if (auto *page = w.findChild<QScrollArea *>(); page && photos) page->ensureWidgetVisible(photos);
       }},
      {QStringLiteral("inventeringsbild"), QStringLiteral("En bild av en inventeringspunkt"),
       [](TfrmVelmora &frm) {
         TfrmInvPkt *w = showShape(frm.Legend()->InvPktForm(), firstShapeOf(frm, TzkDefs::LayerIsInvPunkt));
         if (!w) return;
         settle(300);
         if (w->lvImg->count() == 0) return;
         w->lvImg->setCurrentRow(0);
         w->lvImg->item(0)->setSelected(true);
         w->hide();
         w->lvImgDblClick();
       }},
      {QStringLiteral("export"), QStringLiteral("Exportera/skapa rapport markerade byar"),
       [](TfrmVelmora &frm) { trigger(frm, "mnuExport"); }},
      {QStringLiteral("sakerhetskopior"), QStringLiteral("Hantera säkerhetskopior för min sameby"),
       [](TfrmVelmora &frm) { trigger(frm, "mnuBackUp"); }, {}, true},
      {QStringLiteral("terrangkorningsplan"), QStringLiteral("Redigera min terrängkörningsplan"),
       [](TfrmVelmora &frm) { trigger(frm, "mnuEditTKP"); }},
      {QStringLiteral("anlaggningar"), QStringLiteral("Redigera mina anläggningar"),
       [](TfrmVelmora &frm) { trigger(frm, "mnuEditRBPIS"); }},
      {QStringLiteral("omvarldsfaktorer"), QStringLiteral("Redigera mina omvärldsfaktorer"),
       [](TfrmVelmora &frm) { trigger(frm, "actEditMOF"); }, {}, false, {kUpdateNow}},
      {QStringLiteral("vazaveza"), QStringLiteral("Redigera min vazaveza"),
       [](TfrmVelmora &frm) { trigger(frm, "actEditMIR"); }, {}, false, {kUpdateNow}},
      {QStringLiteral("samrad"), QStringLiteral("Redigera mina samråd"),
       [](TfrmVelmora &frm) { trigger(frm, "actEditSamradStart"); }},
      {QStringLiteral("betesmarkshistorik"), QStringLiteral("Redigera min betesmarkshistorik"),
       [](TfrmVelmora &frm) { trigger(frm, "actEditBetMarHistStart"); }, {}, false, {kUpdateNow}},
      {QStringLiteral("replikering"), QStringLiteral("Replikering av min renbruksplan"),
       [](TfrmVelmora &frm) {
         // Only the sameby's server installation takes the clients' changes.
         zkRBPDefs->SetIsServer(true);
         trigger(frm, "mnuReplica");
         zkRBPDefs->SetIsServer(false);
       },
       {}, true},
      {QStringLiteral("installningar"), QStringLiteral("Inställningar"),
       [](TfrmVelmora &frm) { trigger(frm, "actSettings"); }},
      {QStringLiteral("halsbandsfiler"), QStringLiteral("Halsbandsfiler med demonstrationens tre halsband"),
       [](TfrmVelmora &frm) { frm.Legend()->GPSCollarLayer(demoCollarFiles()); }},
      {QStringLiteral("halsband-i-kartan"), QStringLiteral("Huvudfönstret med demonstrationens halsband i kartan"),
       [](TfrmVelmora &frm) {
         collarsInMap(frm);
         trigger(frm, "tbMapFullExtent");
       },
       {}, false, {}, true},
      {QStringLiteral("halsbandsexport"), QStringLiteral("Konvertera från halsbandstillverkarens export till shapefil"),
       [](TfrmVelmora &frm) { trigger(frm, "mnuFITExp2Shape"); }},
      {QStringLiteral("positionsdatabas"), QStringLiteral("Positionsdatabas"),
       [](TfrmVelmora &frm) { trigger(frm, "mnuPosDB"); }},
      {QStringLiteral("hemomraden"), QStringLiteral("Beräkna RIVO från positioner"),
       [](TfrmVelmora &frm) {
         collarsInMap(frm);
         trigger(frm, "mnuBrownianBridges");
       }},
  };
}

// The fetcher's window, made once the map program's window and definitions are gone (it keeps
// its own definitions object).
const QString kFetcher = QStringLiteral("hamtaren");

// Opens the recipe's window, grabs it and closes it; a null picture when no window opened.
QImage take(TfrmVelmora &frm, AnsweringFront &front, const Recipe &r) {
  const QSet<QWidget *> before = shownWindows();
  QImage shot;
  QPointer<QWidget> modal;
  int ticks = 0;
  QTimer poll;
  // A modal window runs its own loop inside the command: it is grabbed from here once it has had
  // time to lay out and draw, then rejected, as is any later one.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (QWidget *p = QApplication::activePopupWidget()) p->close();
    QWidget *m = QApplication::activeModalWidget();
    if (!m) return;
    if (shot.isNull()) {
      if (m != modal) {
        modal = m;
        ticks = 0;
      }
      if (++ticks < 10) return;
      if (r.arrange) r.arrange(*m);
      flushMaps(*m);
      shot = m->grab().toImage();
      say(QStringLiteral("  fönster: ") + m->windowTitle());
    }
    if (auto *d = qobject_cast<QDialog *>(m)) d->reject();
    if (m->isVisible()) m->hide();
  });
  poll.start(50);
  if (r.emptyMap) trigger(frm, "actNewMap");
  front.YesTo = r.yesTo;
  r.open(frm);
  front.YesTo.clear();
  if (r.main) {
    settle(300);
    flushMaps(frm);
    shot = frm.grab().toImage();
  }
  if (shot.isNull()) {
    QWidget *opened = nullptr;
    for (QWidget *w : shownWindows())
      if (!before.contains(w) && w != &frm) opened = w;
    if (opened) {
      settle(500);
      if (r.arrange) r.arrange(*opened);
      flushMaps(*opened);
      shot = opened->grab().toImage();
      say(QStringLiteral("  fönster: ") + opened->windowTitle());
    }
  }
  for (QWidget *w : shownWindows())
    if (!before.contains(w)) w->close();
  settle(100);
  for (QWidget *w : shownWindows())
    if (!before.contains(w)) w->hide();
  poll.stop();
  return shot;
}

// Writes the picture; with check, the written file is read back and must not be blank.
bool save(const QImage &shot, const QString &path, bool check) {
  if (shot.isNull()) {
    say(QStringLiteral("  inget fönster öppnades"));
    return false;
  }
  if (!shot.save(path, "PNG")) {
    say(QStringLiteral("  kunde inte skriva ") + path);
    return false;
  }
  QString why;
  const QImage written(path);
  const bool ok = !written.isNull() && notBlank(written, why);
  say(QStringLiteral("  %1: %2").arg(path, written.isNull() ? QStringLiteral("kan inte läsas") : why));
  if (check && !ok) {
    say(QStringLiteral("  bilden är tom"));
    return false;
  }
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: mirvalo-minby-screenshot --out <folder> [--only <name>...] [--check] [--list]\n"
               "       mirvalo-minby-screenshot <file.png>\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  GisRegisterKitFormats();
  QString outDir, singleFile;
  QStringList only;
  bool check = false, list = false;
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if (a == QLatin1String("--out") && i + 1 < argc)
      outDir = QString::fromLocal8Bit(argv[++i]);
    else if (a == QLatin1String("--only") && i + 1 < argc)
      only << QString::fromLocal8Bit(argv[++i]);
    else if (a == QLatin1String("--check"))
      check = true;
    else if (a == QLatin1String("--list"))
      list = true;
    else if (!a.startsWith(QLatin1String("--")) && singleFile.isEmpty() && argc == 2)
      singleFile = a;
    else
      return usage();
  }
  std::vector<Recipe> all = recipes();
  if (list) {
    for (const Recipe &r : all) std::printf("%s\t%s\n", qPrintable(r.name), qPrintable(r.what));
    std::printf("%s\t%s\n", qPrintable(kFetcher), "MirvaloFTP, hämtning av filer från servern");
    return 0;
  }
  if (!singleFile.isEmpty()) only = {all.front().name};
  else if (outDir.isEmpty()) return usage();
  for (const QString &name : only)
    if (name != kFetcher && std::none_of(all.begin(), all.end(), [&](const Recipe &r) { return r.name == name; })) {
      std::fprintf(stderr, "okänd bild: %s\n", qPrintable(name));
      return 2;
    }
  auto wanted = [&](const QString &name) { return only.isEmpty() || only.contains(name); };
  auto pathOf = [&](const QString &name) {
    return singleFile.isEmpty() ? QDir(outDir).filePath(name + QStringLiteral(".png")) : singleFile;
  };
  if (!outDir.isEmpty() && !QDir().mkpath(outDir)) {
    std::fprintf(stderr, "kan inte skapa %s\n", qPrintable(outDir));
    return 1;
  }

  QTemporaryDir home;
  if (!home.isValid()) return 1;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("share"))));
  qputenv("HOME", QFile::encodeName(home.path()));
  // Nothing goes out to the network: web requests meet a closed port on this machine.
  qputenv("http_proxy", "http://127.0.0.1:9");
  qputenv("https_proxy", "http://127.0.0.1:9");
  qunsetenv("no_proxy");
  QApplication app(argc, argv);
  // The user's keyring stays out: secrets go to the temporary folder's file.
  SecretsKeyringAllow(false);
  auto *front = new AnsweringFront;
  SetQuestionFront(std::unique_ptr<TQuestionFront>(front));
  QApplication::setApplicationName(QStringLiteral("Mirvalo20"));

  const QString dataRoot = home.filePath(QStringLiteral("data"));
  TzkDemoData demo;
  if (!demo.Write(dataRoot)) {
    std::fprintf(stderr, "%s\n", qPrintable(demo.ErrorText()));
    return 1;
  }
  {
    TRegistry reg(TRegistryHive::CurrentUser);
    if (!reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true)) return 1;
    reg.WriteString(QStringLiteral("DataRoot"), dataRoot);
    if (!reg.OpenKey(QStringLiteral("\\Software\\Mirvalo\\Settings"), true)) return 1;
    reg.WriteString(QStringLiteral("SameBy"), TzkDemoData::ExtId());
    reg.WriteString(QStringLiteral("UserName"), QStringLiteral("demo"));
    // Written in the current tables: the start's file checks have nothing to upgrade.
    reg.WriteString(QStringLiteral("DBVersion"), zkPlanDBVersion);
    reg.WriteString(TzkTKPLayersCheck::VersionValue(), TzkTKPLayersCheck::Version());
    reg.WriteString(TzkRBPISLayersCheck::VersionValue(), TzkRBPISLayersCheck::Version());
    reg.WriteString(TzkSamradLayersCheck::VersionValue(), TzkSamradLayersCheck::Version());
    reg.WriteInteger(QStringLiteral("StartMode"), int(smBlank));
  }

  int failed = 0;
  bool anyMap = false;
  for (const Recipe &r : all) anyMap = anyMap || wanted(r.name);
  zkProgramHooksInstall();
  if (anyMap) {
    auto defs = std::make_unique<TzkRBPDefs>(nullptr);
    {
      TfrmVelmora frm({});
      frm.resize(1280, 800);
      frm.show();
      frm.MyEventsIdle();
      for (const Recipe &r : all) {
        if (!wanted(r.name)) continue;
        planShown(frm);
        say(r.name + QStringLiteral(": ") + r.what);
        if (!save(take(frm, *front, r), pathOf(r.name), check)) ++failed;
      }
    }
    defs.reset();
  }
  if (wanted(kFetcher)) {
    say(kFetcher + QStringLiteral(": MirvaloFTP"));
    QApplication::setApplicationName(QStringLiteral("MirvaloFTP"));
    // The fetcher speaks the language of the system's locale; the guide is in Swedish.
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    TfrmRBPFTP frm({});
    frm.resize(800, 480);
    frm.show();
    settle(500);
    frm.memoLog->horizontalScrollBar()->setValue(0);
    if (!save(frm.grab().toImage(), pathOf(kFetcher), check)) ++failed;
  }
  return failed ? 1 : 0;
}
