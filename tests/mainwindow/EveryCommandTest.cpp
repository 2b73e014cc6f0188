// Every command the real main window builds, run once on the demonstration plan: its menus (found
// from its tool buttons and the grid's popup), its tool buttons, the slide-in panel's buttons, the
// header and the status bar. Each must open a window, run an operation or say in one message that
// it is not in this version; none may be silent. Questions are declined, modal windows closed and
// the desktop's opener recorded, so that nothing waits and nothing leaves the test.
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "core/widgets/zkStatusBar.h"
#include "editing/zkClipBoardShape.h"
#include "fetcher/zkFTPFolders.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "mainwindow/FSettings.h"
#include "mainwindow/FStartMode.h"
#include "mainwindow/FVelmora.h"
#include "mainwindow/zkCoordsForm.h"
#include "map/widgets/rbpLegend.h"
#include "platform/DesktopOpen.h"
#include "platform/Registry.h"
#include "platform/widgets/ModalRun.h"
#include "DemoPlanTestSupport.h"
#include "ProgramHooksTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QButtonGroup>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <set>

using mirvalo::test::ScopedEnv;
using mirvalo::test::ScopedRestore;
using mirvalo::test::TempDir;

namespace {

// A user who declines: every message gets Cancel, No or OK (the first the box has), every file,
// folder, text and colour is cancelled. What was asked is kept.
class DecliningQuestionFront : public TQuestionFront {
public:
  int MessageBox(const TMessageQuestion &q) override {
    asked << QStringLiteral("message: ") + q.Text;
    messages << q.Text;
    for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK, mbClose, mbAbort, mbIgnore})
      if (q.Buttons.Contains(b)) return ModalResultOf(b);
    return mrCancel;
  }
  TInputAnswer InputText(const QString &, const QString &prompt, const QString &) override {
    asked << QStringLiteral("input: ") + prompt;
    return {};
  }
  TFileAnswer OpenFile(const TFileQuestion &q) override {
    asked << QStringLiteral("open file: ") + q.Caption;
    return {};
  }
  TFileAnswer SaveFile(const TFileQuestion &q) override {
    asked << QStringLiteral("save file: ") + q.Caption;
    return {};
  }
  QString ChooseFolder(const QString &caption, const QString &) override {
    asked << QStringLiteral("folder: ") + caption;
    return {};
  }
  TColorAnswer ChooseColor(const QString &caption, const QColor &) override {
    asked << QStringLiteral("colour: ") + caption;
    return {};
  }
  QStringList asked, messages;
};

// A window with nothing to press, type into or choose from is an empty shell, not a working window.
bool emptyWindow(const QWidget *w) {
  if (!w->findChildren<QAbstractButton *>().isEmpty() || !w->findChildren<QLineEdit *>().isEmpty()) return false;
  for (const QAbstractItemView *view : w->findChildren<QAbstractItemView *>())
    if (view->model() && view->model()->rowCount() > 0) return false;
  return true;
}

// Installs a question front for the scope and gives the previous one back.
class ScopedQuestionFront {
public:
  explicit ScopedQuestionFront(std::unique_ptr<TQuestionFront> front) : previous_(SetQuestionFront(std::move(front))) {}
  ~ScopedQuestionFront() { SetQuestionFront(std::move(previous_)); }
  ScopedQuestionFront(const ScopedQuestionFront &) = delete;
  ScopedQuestionFront &operator=(const ScopedQuestionFront &) = delete;

private:
  std::unique_ptr<TQuestionFront> previous_;
};

// Closes every modal window and popup menu as soon as it is up, and names it.
class ModalCloser {
public:
  ModalCloser() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { closeUp(); });
    timer_.start(5);
  }
  QStringList seen, empty;

private:
  void closeUp() {
    if (QWidget *p = QApplication::activePopupWidget()) {
      seen << QStringLiteral("popup ") + p->objectName();
      p->close();
    }
    if (QWidget *m = QApplication::activeModalWidget()) {
      const QString name = QString::fromLatin1(m->metaObject()->className());
      seen << QStringLiteral("modal ") + name;
      if (emptyWindow(m)) empty << name;
      // A dialog that refuses to be rejected still ends its loop when hidden.
      if (auto *d = qobject_cast<QDialog *>(m)) d->reject();
      if (m->isVisible()) m->hide();
    }
  }
  QTimer timer_;
};

// What the desktop was asked to open instead of opening it.
class DesktopRecorder : public QObject {
  Q_OBJECT
public:
  DesktopRecorder() {
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    DesktopOpenFunction() = [this](const QString &path) {
      opened << path;
      return true;
    };
    DesktopOpenUrlFunction() = [this](const QUrl &url) {
      opened << url.toString();
      return true;
    };
  }
  ~DesktopRecorder() override {
    for (const char *scheme : {"file", "http", "https"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
  Q_INVOKABLE void open(const QUrl &url) { opened << url.toString(); }
  QStringList opened;

private:
  ScopedRestore<TDesktopOpenFunction, TDesktopOpenUrlFunction> saved_{DesktopOpenFunction(), DesktopOpenUrlFunction()};
};

struct WindowCommand {
  QString name;
  // False when the command is not offered now (a menu item its menu hides or disables).
  std::function<bool()> run;
  // The command's control lies in the attribute grid: the grid is open on a layer first.
  bool inGrid = false;
  // The command is a button of the slide-in panel: the panel is open first.
  bool inSlideIn = false;
  // A map tool that is already down is let up by another first, as the user must.
  QPointer<QAbstractButton> tool = nullptr;
};


void releaseOn(QWidget *w, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF at = QPointF(w->rect().center());
  QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, modifiers);
  QApplication::sendEvent(w, &up);
}

TGIS_Shape *firstShapeOf(TGIS_LayerVector &lay) {
  for (TGIS_Shape *shp : lay.Loop()) return shp;
  return nullptr;
}

int treeNodeCount(QTreeWidgetItem *node) {
  int n = 1;
  for (int i = 0; i < node->childCount(); ++i) n += treeNodeCount(node->child(i));
  return n;
}

class EveryCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(mirvalo::test::demoPlanWrite(data_.path()));
    {
      // No fetcher beside the program unless a test puts one there.
      TRegistry reg;
      ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true));
      reg.WriteString(QStringLiteral("AppPath"), program_.path());
    }
    startMode_.Set([](TfrmStartMode &) { return int(mrCancel); });
    TfrmSettings::OpenGLProbe() = [] { return false; };
    defs_ = mirvalo::test::demoPlanDefs();
    frm_ = std::make_unique<TfrmVelmora>(QStringList{});
    frm_->resize(1200, 800);
    frm_->show();
    QApplication::processEvents();
    zkRBPDefs->SetRunMode(rmExtendedWithSameBy);
    QAbstractItemModel *model = tree()->model();
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
      QObject::connect(model, signal, frm_.get(), [this] { ++treeChanges_; });
    QObject::connect(frm_->gisMap, &TGIS_ViewerWnd::LayersChanged, frm_.get(), [this] { ++mapChanges_; });
    front_->asked.clear();
    front_->messages.clear();
  }
  void TearDown() override {
    closeOthers({});
    if (frm_ && frm_->Show3D()) frm_->SetShow3D(false);
    frm_.reset();
    defs_.reset();
  }

  TrbpLegend *legend() const { return static_cast<TrbpLegend *>(frm_->Legend()); }
  QTreeWidget *tree() const { return legend()->Tree(); }

  // The first node of the tree with a vector layer that holds shapes.
  QTreeWidgetItem *vectorNode() const {
    std::function<QTreeWidgetItem *(QTreeWidgetItem *)> find = [&](QTreeWidgetItem *n) -> QTreeWidgetItem * {
      auto *lay = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(n));
      if (lay && firstShapeOf(*lay)) return n;
      for (int i = 0; i < n->childCount(); ++i)
        if (QTreeWidgetItem *f = find(n->child(i))) return f;
      return nullptr;
    };
    for (int i = 0; i < tree()->topLevelItemCount(); ++i)
      if (QTreeWidgetItem *f = find(tree()->topLevelItem(i))) return f;
    return nullptr;
  }

  // The plan in the map, a layer of it current and one of its shapes selected, and the view zoomed
  // into it, so that the extent, selection and grid commands have something to change.
  void prepare(const WindowCommand &c) {
    if (!vectorNode()) legend()->AddByn();
    QApplication::processEvents();
    QTreeWidgetItem *node = vectorNode();
    ASSERT_NE(node, nullptr) << "the demonstration plan has no layer with shapes";
    auto *lay = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(node));
    lay->SetActive(true);
    tree()->setCurrentItem(node);
    node->setSelected(true);
    TGIS_Shape *first = firstShapeOf(*lay);
    ASSERT_NE(first, nullptr);
    first->SetSelected(true);
    const TGIS_Extent e = lay->Extent();
    const double w = (e.XMax - e.XMin) / 20, h = (e.YMax - e.YMin) / 20;
    const double cx = (e.XMin + e.XMax) / 2, cy = (e.YMin + e.YMax) / 2;
    // Three views, the middle one shown: the history has a step back and one forward.
    for (double dx : {-w, w, 0.0}) frm_->gisMap->SetVisibleExtent(TGIS_Extent{cx + dx - w, cy - h, cx + dx + w, cy + h});
    if (auto *back = frm_->findChild<QToolButton *>(QStringLiteral("tbExtPrev"))) back->click();
    if (c.inGrid) {
      frm_->SetMapGridVisible(true);
      frm_->SetLayerSelected(lay);
      auto *grid = frm_->findChild<QTableView *>(QStringLiteral("grdMap"));
      ASSERT_NE(grid, nullptr);
      grid->setCurrentIndex(grid->model()->index(0, 0));
    } else if (frm_->MapGridVisible()) {
      frm_->SetMapGridVisible(false);
    }
    if (c.inSlideIn && !frm_->SlideInOpen()) frm_->SlideInToggle();
    if (!c.inSlideIn && frm_->SlideInOpen()) frm_->SlideInClose();
    if (c.tool && c.tool->isChecked() && c.tool->group())
      for (QAbstractButton *other : c.tool->group()->buttons())
        if (other != c.tool && other->isVisible() && other->isEnabled()) {
          other->click();
          break;
        }
    QApplication::clipboard()->clear();
    TzkClipBoardShape(nullptr).Assign(nullptr);
    QApplication::processEvents();
  }

  // The state a command can change, as text.
  QStringList state() const {
    QStringList s;
    TGIS_ViewerWnd *map = frm_->gisMap;
    int nodes = 0;
    for (int i = 0; i < tree()->topLevelItemCount(); ++i) nodes += treeNodeCount(tree()->topLevelItem(i));
    int selected = 0;
    for (TGIS_Layer *l : map->Layers())
      if (auto *lay = dynamic_cast<TGIS_LayerVector *>(l))
        for (TGIS_Shape *shp : lay->Loop()) selected += shp->IsSelected() ? 1 : 0;
    const TGIS_Extent e = map->VisibleExtent();
    s << QStringLiteral("layers %1, nodes %2, selected %3").arg(map->Count()).arg(nodes).arg(selected)
      << QStringLiteral("extent %1 %2 %3 %4").arg(e.XMin, 0, 'f', 0).arg(e.YMin, 0, 'f', 0).arg(e.XMax, 0, 'f', 0).arg(e.YMax, 0, 'f', 0)
      << QStringLiteral("mode %1 %2, flashing %3")
             .arg(int(map->Mode()))
             .arg(quintptr(frm_->MapTool()))
             .arg(map->IsFlashing())
      << QStringLiteral("grid %1 %2, 3D %3, slide-in %4")
             .arg(frm_->MapGridVisible())
             .arg(quintptr(frm_->LayerSelected()))
             .arg(frm_->Show3D())
             .arg(frm_->SlideInOpen());
    for (auto *b : frm_->findChildren<QAbstractButton *>())
      if (b->isCheckable() && b->isChecked()) s << QStringLiteral("down ") + b->objectName();
    const QFileInfo shapeClip(TzkClipBoardShape::FileName());
    s << QStringLiteral("shape clipboard %1 %2").arg(shapeClip.exists()).arg(shapeClip.lastModified().toMSecsSinceEpoch());
    s << QStringLiteral("tree changes %1, map changes %2").arg(treeChanges_).arg(mapChanges_);
    if (const QMimeData *clip = QApplication::clipboard()->mimeData())
      s << QStringLiteral("clipboard ") + clip->formats().join(QLatin1Char(' ')) + QLatin1Char(' ') + clip->text();
    return s;
  }

  // The application's visible windows besides the main window.
  QSet<QWidget *> shownWindows() const {
    QSet<QWidget *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w != frm_.get() && w->isVisible() && !qobject_cast<QMenu *>(w)) shown.insert(w);
    return shown;
  }
  void closeOthers(const QSet<QWidget *> &keep) {
    for (QWidget *w : shownWindows())
      if (!keep.contains(w)) w->hide();
  }

  // The commands of the window, found from its controls.
  std::vector<WindowCommand> commands() {
    std::vector<WindowCommand> out;
    std::set<QAction *> taken;
    std::function<void(QMenu *, const QString &, bool)> fromMenu = [&](QMenu *menu, const QString &path, bool inGrid) {
      for (QAction *act : menu->actions()) {
        if (act->isSeparator()) continue;
        const QString name = path + QLatin1Char('/') + (act->objectName().isEmpty() ? act->text() : act->objectName());
        if (act->menu()) {
          fromMenu(act->menu(), name, inGrid);
          continue;
        }
        if (!taken.insert(act).second) continue;
        QPointer<QAction> a = act;
        QPointer<QMenu> m = menu;
        out.push_back({name, [a, m] {
                         // As the user opens the menu: its popup sets what shows.
                         if (m) emit m->aboutToShow();
                         if (!a || !a->isVisible() || !a->isEnabled()) return false;
                         a->trigger();
                         return true;
                       },
                       inGrid});
      }
    };
    QWidget *grid = frm_->findChild<QWidget *>(QStringLiteral("panMapGrid"));
    for (QToolButton *btn : frm_->findChildren<QToolButton *>()) {
      const QString name = btn->objectName();
      if (name.isEmpty() || name.startsWith(QStringLiteral("qt_")) || name.startsWith(QStringLiteral("Scroll"))) continue;
      if (btn->menu()) fromMenu(btn->menu(), name, false);
      // A button that only opens its menu is its menu's items; a hidden one is shown by whoever needs it.
      if ((btn->menu() && btn->popupMode() == QToolButton::InstantPopup) || btn->isHidden()) continue;
      QPointer<QToolButton> b = btn;
      out.push_back({name, [this, b] {
                       if (!b || !b->isEnabled()) return false;
                       b->click();
                       return true;
                     },
                     grid && grid->isAncestorOf(btn), false, btn});
    }
    if (auto *popup = frm_->findChild<QMenu *>(QStringLiteral("mnuGrid"))) fromMenu(popup, QStringLiteral("mnuGrid"), true);
    if (auto *slideIn = frm_->findChild<QWidget *>(QStringLiteral("swMain")))
      for (QListWidget *list : slideIn->findChildren<QListWidget *>())
        for (int i = 0; i < list->count(); ++i) {
          QPointer<QListWidget> l = list;
          out.push_back({list->objectName() + QLatin1Char('/') + list->item(i)->text(),
                         [l, i] {
                           if (!l || i >= l->count()) return false;
                           emit l->itemClicked(l->item(i));
                           return true;
                         },
                         false, true});
        }
    for (const char *name : {"lblCollar", "imgMainMenu"}) {
      QPointer<QWidget> w = frm_->findChild<QWidget *>(QString::fromLatin1(name));
      out.push_back({QString::fromLatin1(name), [w] {
                       if (w) releaseOn(w);
                       return bool(w);
                     }});
    }
    auto *bar = frm_->findChild<TStatusBar *>(QStringLiteral("barStat"));
    for (int i = 0; bar && i < bar->PanelCount(); ++i) {
      if (std::find(std::begin(kDisplayPanels), std::end(kDisplayPanels), i) != std::end(kDisplayPanels)) continue;
      QPointer<QWidget> p = bar->Panel(i);
      out.push_back({QStringLiteral("barStat/%1").arg(i), [p] {
                       if (p) releaseOn(p);
                       return bool(p);
                     }});
    }
    QPointer<QWidget> display = bar ? bar->Panel(kDisplayPanels[0]) : nullptr;
    out.push_back({QStringLiteral("barStat with Shift"), [display] {
                     if (display) releaseOn(display, Qt::ShiftModifier);
                     return bool(display);
                   }});
    return out;
  }

  // What one command did; empty when it was silent, "not offered" when it could not be chosen.
  // On an empty map when emptyMap, for the commands that add what the plan's map already shows.
  QStringList runOnce(const WindowCommand &c, bool emptyMap = false) {
    prepare(c);
    if (emptyMap) legend()->Close();
    if (HasFatalFailure()) return {QStringLiteral("not prepared")};
    const QStringList before = state();
    const QSet<QWidget *> shown = shownWindows();
    front_->asked.clear();
    front_->messages.clear();
    desktop_.opened.clear();
    closer_.seen.clear();
    const bool offered = c.run();
    QApplication::processEvents();
    QStringList did;
    if (!offered) did << QStringLiteral("not offered");
    for (const QString &a : front_->asked) did << a;
    for (const QString &m : closer_.seen) did << m;
    for (const QString &o : desktop_.opened) did << QStringLiteral("desktop ") + o;
    for (QWidget *w : shownWindows()) {
      if (shown.contains(w)) continue;
      const QString name = QString::fromLatin1(w->metaObject()->className());
      did << QStringLiteral("window ") + name;
      if (emptyWindow(w)) closer_.empty << name;
    }
    for (const QString &name : closer_.empty) emptyWindows_ << c.name + QStringLiteral(": ") + name;
    closer_.empty.clear();
    const QStringList after = state();
    for (int i = 0; i < std::max(before.size(), after.size()); ++i)
      if (before.value(i) != after.value(i)) did << before.value(i) + QStringLiteral(" -> ") + after.value(i);
    // The not-built message comes alone.
    const QString notBuiltTail = TxtNotBuilt().section(QStringLiteral("%1"), 1);
    for (const QString &m : front_->messages) {
      if (m.endsWith(notBuiltTail)) {
        EXPECT_EQ(front_->asked.size(), 1) << c.name.toStdString() << ": " << front_->asked.join(" | ").toStdString();
      }
    }
    closeOthers(shown);
    if (frm_->Show3D()) frm_->SetShow3D(false);
    return did;
  }

  // The panels that only show text: the project's name and the last, empty one.
  static constexpr int kDisplayPanels[] = {1, 6};

  int treeChanges_ = 0, mapChanges_ = 0;
  QStringList emptyWindows_;
  TempDir data_, program_;
  // Nothing goes out to the network: every web request meets a closed port on this machine.
  ScopedEnv httpProxy_{"http_proxy", QByteArray("http://127.0.0.1:9")};
  ScopedEnv httpsProxy_{"https_proxy", QByteArray("http://127.0.0.1:9")};
  ScopedEnv noProxy_{"no_proxy", std::nullopt};
  mirvalo::test::ScopedProgramHooks hooks_;
  TzkModalScript<TfrmStartMode> startMode_;
  // The test platform makes OpenGL contexts under a display but cannot show the 3D widget: the
  // 3D command meets a machine without OpenGL, and says so before the settings open.
  mirvalo::test::ScopedRestore<std::function<bool()>> openGL_{TfrmSettings::OpenGLProbe()};
  DecliningQuestionFront *front_ = new DecliningQuestionFront;
  ScopedQuestionFront questions_{std::unique_ptr<TQuestionFront>(front_)};
  std::unique_ptr<TzkRBPDefs> defs_;
  std::unique_ptr<TfrmVelmora> frm_;
  DesktopRecorder desktop_;
  ModalCloser closer_;
};

}  // namespace

TEST_F(EveryCommandTest, EachCommandOpensAWindowRunsAnOperationOrSaysItIsNotInThisVersion) {
  const std::vector<WindowCommand> all = commands();
  // The window's menus and buttons were found, not an empty list.
  ASSERT_GT(all.size(), 100u);
  QStringList silent;
  for (const WindowCommand &c : all) {
    SCOPED_TRACE(c.name.toStdString());
    if (runOnce(c).isEmpty() && runOnce(c, true).isEmpty()) silent << c.name;
    if (HasFatalFailure()) return;
  }
  EXPECT_TRUE(silent.isEmpty()) << "silent commands:\n  " << silent.join(QStringLiteral("\n  ")).toStdString();
  EXPECT_TRUE(emptyWindows_.isEmpty()) << "empty windows:\n  " << emptyWindows_.join(QStringLiteral("\n  ")).toStdString();
  // The display panels stay display panels.
  auto *bar = frm_->findChild<TStatusBar *>(QStringLiteral("barStat"));
  ASSERT_NE(bar, nullptr);
  for (int i : kDisplayPanels) {
    QPointer<QWidget> p = bar->Panel(i);
    EXPECT_TRUE(runOnce({QStringLiteral("barStat/%1").arg(i), [p] {
                           if (p) releaseOn(p);
                           return true;
                         }})
                    .isEmpty())
        << i;
  }
}

// "Visa koordinat/punkt" of the GPS menu and of the status bar's first panel opens the coordinate
// window on the main map: it starts from the map's centre and marks a typed position in the map.
TEST_F(EveryCommandTest, ShowCoordinatesOpensTheCoordinateWindowOnTheMainMap) {
  prepare({});
  TzkModalScript<TfrmCoords> runner;
  QStringList shown;
  runner.Set([&](TfrmCoords &w) {
    shown << w.windowTitle() + QStringLiteral(": ") + (w.edtEW->text().isEmpty() ? "no centre" : "centre");
    w.cbShowInMap->setChecked(true);
    w.edtEW->setText(QStringLiteral("612345"));
    w.edtNS->setText(QStringLiteral("7012345"));
    w.btnDo->click();
    return int(mrOk);
  });
  QAction *menu = frm_->findChild<QAction *>(QStringLiteral("mnuCoords"));
  ASSERT_NE(menu, nullptr);
  menu->trigger();
  auto *bar = frm_->findChild<TStatusBar *>(QStringLiteral("barStat"));
  ASSERT_NE(bar, nullptr);
  releaseOn(bar->Panel(0));
  EXPECT_EQ(shown, QStringList(2, QStringLiteral("Visa koordinat/punkt: centre")));
  EXPECT_TRUE(front_->asked.isEmpty()) << front_->asked.join(" | ").toStdString();
  // Both points are in the one marker layer of the main map.
  auto *marks = dynamic_cast<TGIS_LayerVector *>(frm_->gisMap->Get(TfrmCoords::LayerName));
  ASSERT_NE(marks, nullptr);
  int points = 0;
  for (TGIS_Shape *shp : marks->Loop()) points += shp ? 1 : 0;
  EXPECT_EQ(points, 2);
}

// Without the fetcher beside the program, "Mirvalo uppdatering" says it is missing and keeps the map
// open; with it, the fetcher starts from its copy in the temporary folder and the map closes.
TEST_F(EveryCommandTest, UpdateStartsTheFetcherBesideTheProgramAndClosesTheMap) {
  prepare({});
  const int layers = frm_->gisMap->Count();
  QAction *update = frm_->findChild<QAction *>(QStringLiteral("actLiveUpdate"));
  ASSERT_NE(update, nullptr);
  {
    mirvalo::test::ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, TzkDefs::TxtLiveUpdateMissing().arg(program_.file(QStringLiteral("MirvaloFTP"))));
    update->trigger();
  }
  EXPECT_TRUE(frm_->isVisible());
  EXPECT_EQ(frm_->gisMap->Count(), layers);
  ASSERT_TRUE(TzkFTPFolders::FormBuilt);
  const QString started = program_.file(QStringLiteral("started"));
  const QString fetcher = program_.write(QStringLiteral("MirvaloFTP"), "#!/bin/sh\ntouch \"" + started.toUtf8() + "\"\n");
  QFile::setPermissions(fetcher, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  releaseOn(frm_->findChild<TStatusBar *>(QStringLiteral("barStat"))->Panel(3));
  EXPECT_TRUE(mirvalo::test::WaitUntil([&] { return QFileInfo::exists(started); }));
  EXPECT_TRUE(mirvalo::test::WaitUntil([&] { return !frm_->isVisible(); }));
}

#include "EveryCommandTest.moc"
