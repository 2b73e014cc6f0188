#include "core/widgets/zkDefsWindows.h"

#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkLanguage.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

// The layer's own shape that a shape (or a copy of it) stands for; null for a shape of no layer.
TGIS_Shape *layerShapeOf(TGIS_Shape *shp) {
  if (shp->IsLayerShape()) return shp;
  TGIS_LayerVector *l = shp->Layer();
  return l ? l->GetShape(shp->Uid()) : nullptr;
}

// Keeps a read-only combo box's list closed: the arrow, the wheel and the keys that open the
// list or step through it do nothing; its text can still be selected and copied.
class TComboListBlocker : public QObject {
public:
  explicit TComboListBlocker(QComboBox *combo) : QObject(combo) {
    setObjectName(QStringLiteral("zkComboListBlocker"));
    combo->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject *, QEvent *e) override {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel: return true;
    case QEvent::KeyPress:
      switch (static_cast<QKeyEvent *>(e)->key()) {
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Home:
      case Qt::Key_End:
      case Qt::Key_F4:
      case Qt::Key_Space: return true;
      default: return false;
      }
    default: return false;
    }
  }
};

QObject *comboListBlocker(QComboBox *combo) {
  return combo->findChild<QObject *>(QStringLiteral("zkComboListBlocker"), Qt::FindDirectChildrenOnly);
}

// A plain widget or frame that groups controls, as the forms' panels are; not the form itself,
// not a page of a tab or stack and not a scroll area's viewport.
bool isPanel(const QWidget *w, const QWidget *form) {
  if (!w || w == form) return false;
  const QMetaObject *mo = w->metaObject();
  if (mo != &QWidget::staticMetaObject && mo != &QFrame::staticMetaObject) return false;
  const QWidget *up = w->parentWidget();
  return !qobject_cast<const QStackedWidget *>(up) && !qobject_cast<const QAbstractScrollArea *>(up);
}

void lookSet(QWidget *w, bool bReadOnly) {
  QPalette pal = w->palette();
  const QWidget *parent = w->parentWidget();
  pal.setColor(QPalette::Base, bReadOnly ? (parent ? parent->palette() : pal).color(QPalette::Window)
                                         : QColor(Qt::white));
  w->setPalette(pal);
  QFont f = w->font();
  f.setBold(true);
  w->setFont(f);
}

void panelEnable(QWidget *w, const QWidget *form, bool bReadOnly) {
  QWidget *parent = w->parentWidget();
  if (isPanel(parent, form)) parent->setEnabled(!bReadOnly);
}

// Parts of other controls (the text box of a combo or spin box, a date picker's calendar with
// its year box) and widgets of other windows (popups, dialogs) are theirs, not the form's.
bool isOwnControl(const QWidget *w, const QWidget *form) {
  if (w->window() != form->window()) return false;
  for (const QWidget *up = w->parentWidget(); up && up != form; up = up->parentWidget())
    if (qobject_cast<const QComboBox *>(up) || qobject_cast<const QAbstractSpinBox *>(up) ||
        qobject_cast<const QCalendarWidget *>(up) || qobject_cast<const QAbstractItemView *>(up) ||
        qobject_cast<const QTextEdit *>(up) || qobject_cast<const QPlainTextEdit *>(up))
      return false;
  return true;
}

// A check-list box: a list whose items show check boxes (items are user-checkable by default,
// so the check state tells).
bool hasCheckBoxes(const QListWidget *lw) {
  for (int i = 0; i < lw->count(); ++i)
    if (lw->item(i)->data(Qt::CheckStateRole).isValid()) return true;
  return false;
}

}  // namespace

TzkDefsWindows::~TzkDefsWindows() {
  while (!FWindows.empty()) FWindows.pop_back();
}

QWidget *TzkDefsWindows::Keep(std::unique_ptr<QWidget> window) {
  FWindows.push_back(std::move(window));
  return FWindows.back().get();
}

TzkDefsWindows &zkDefsWindows(TzkDefs *Defs) {
  auto *windows = dynamic_cast<TzkDefsWindows *>(Defs->Windows());
  if (!windows) {
    auto made = std::make_unique<TzkDefsWindows>(*Defs);
    windows = made.get();
    Defs->SetWindows(std::move(made));
  }
  return *windows;
}

QPaintDevice *TzkDefsWindows::ViewerWndCanvas() const { return FDefs.ViewerWnd(); }

void TzkDefsWindows::TreeSetInitial() {
  if (!FTree) return;
  const TzkLanguage *lang = FDefs.Language();
  const TzkControlsTexts *controls = FDefs.zkControls();
  const bool english = lang && lang->LangId() == blEnglish;
  const QString text = controls ? (english ? controls->TxtLegendRootEng : controls->TxtLegendRootSwe) : QString();
  FTree->setUpdatesEnabled(false);
  FTree->clear();
  auto *root = new QTreeWidgetItem(FTree, QStringList{text});
  root->setExpanded(false);
  FTree->setUpdatesEnabled(true);
}

namespace {

int nodeLevel(const QTreeWidgetItem *n) {
  int level = 0;
  for (const QTreeWidgetItem *p = n->parent(); p; p = p->parent()) ++level;
  return level;
}

// The next node in tree order (depth first, as the tree lists them).
QTreeWidgetItem *nextNode(QTreeWidgetItem *n) {
  if (n->childCount() > 0) return n->child(0);
  for (QTreeWidgetItem *cur = n; cur;) {
    QTreeWidgetItem *parent = cur->parent();
    QTreeWidget *tree = cur->treeWidget();
    const int idx = parent ? parent->indexOfChild(cur) : (tree ? tree->indexOfTopLevelItem(cur) : -1);
    const int count = parent ? parent->childCount() : (tree ? tree->topLevelItemCount() : 0);
    if (idx >= 0 && idx + 1 < count) return parent ? parent->child(idx + 1) : tree->topLevelItem(idx + 1);
    cur = parent;
  }
  return nullptr;
}

}  // namespace

QTreeWidgetItem *TzkDefsWindows::FindNode(QTreeWidgetItem *StartNode, const QString &sCaption, int iCompareLength) const {
  QTreeWidgetItem *node = StartNode;
  if (!node) {
    if (!FTree || FTree->topLevelItemCount() == 0) return nullptr;
    QTreeWidgetItem *first = FTree->topLevelItem(0);
    if (first->childCount() == 0) return nullptr;
    node = first->child(0);
  }
  const int floor = nodeLevel(node);
  for (; node; node = nextNode(node)) {
    if (nodeLevel(node) < floor) return nullptr;
    const QString text = node->text(0);
    if (iCompareLength > 0) {
      const bool hasData = node->data(0, Qt::UserRole).isValid();
      if (!hasData && text.left(iCompareLength).compare(sCaption.left(iCompareLength), Qt::CaseInsensitive) == 0)
        return node;
    } else if (text.compare(sCaption, Qt::CaseInsensitive) == 0) {
      return node;
    }
  }
  return nullptr;
}

void TzkDefsWindows::ShapeBlink(TGIS_Shape *shp, int iTimes, int iDelay) {
  if (!shp) return;
  TGIS_LayerVector *lay = shp->Layer();
  if (lay && !lay->Active()) {
    lay->SetActive(true);
    if (FDefs.OnLegendRefresh) FDefs.OnLegendRefresh();
  }
  TGIS_ViewerWnd *viewer = lay ? dynamic_cast<TGIS_ViewerWnd *>(lay->Viewer()) : nullptr;
  if (!viewer) viewer = FDefs.ViewerWnd();
  if (!viewer) return;
  // The selection mark is drawn in the flash colour, so it is taken off while the shape flashes.
  TGIS_Shape *own = layerShapeOf(shp);
  std::function<void()> restore;
  if (own && own->IsSelected()) {
    own->SetSelected(false);
    viewer->InvalidateShape(*own);
    // By layer and uid, as the shape may be gone when the flash ends.
    std::shared_ptr<TGIS_Shape> ref = own->CreateCopy();
    restore = [viewer, ref] {
      TGIS_LayerVector *l = ref->Layer();
      TGIS_Shape *s = l ? l->GetShape(ref->Uid()) : nullptr;
      if (!s || s->IsDeleted()) return;
      s->SetSelected(true);
      viewer->InvalidateShape(*s);
    };
  }
  viewer->Flash(*shp, iTimes, iDelay, std::move(restore));
}

void TzkDefsWindows::FormReadOnlySet(QWidget *Form, bool bReadOnly) {
  if (!Form) return;
  for (QWidget *w : Form->findChildren<QWidget *>()) {
    if (!isOwnControl(w, Form)) continue;
    if (auto *dtp = qobject_cast<QDateTimeEdit *>(w)) {
      dtp->setEnabled(!bReadOnly);
      lookSet(dtp, bReadOnly);
    } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
      // A spin box is an edit box with its up-down arrows: the arrows go, the value stays shown.
      spin->setReadOnly(bReadOnly);
      spin->setButtonSymbols(bReadOnly ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
      lookSet(spin, bReadOnly);
      panelEnable(spin, Form, bReadOnly);
    } else if (auto *cmb = qobject_cast<QComboBox *>(w)) {
      // Read-only is the simple style: the text in a box that cannot be changed, no list to
      // drop down; editable is the drop-down style with its free text.
      cmb->setEditable(true);
      cmb->lineEdit()->setReadOnly(bReadOnly);
      QObject *blocker = comboListBlocker(cmb);
      if (bReadOnly && !blocker) new TComboListBlocker(cmb);
      if (!bReadOnly) delete blocker;
      lookSet(cmb, bReadOnly);
      panelEnable(cmb, Form, bReadOnly);
    } else if (auto *edt = qobject_cast<QLineEdit *>(w)) {
      edt->setReadOnly(bReadOnly);
      lookSet(edt, bReadOnly);
      panelEnable(edt, Form, bReadOnly);
    } else if (auto *clb = qobject_cast<QListWidget *>(w)) {
      if (!hasCheckBoxes(clb)) continue;
      clb->setEnabled(!bReadOnly);
      lookSet(clb, bReadOnly);
    } else if (auto *memo = qobject_cast<QTextEdit *>(w)) {
      if (qobject_cast<QTextBrowser *>(w)) continue;
      memo->setReadOnly(bReadOnly);
      lookSet(memo, bReadOnly);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
      plain->setReadOnly(bReadOnly);
      lookSet(plain, bReadOnly);
    }
  }
}
