/*
 * Puts window texts into the language held by the language object, by two routes that LocalizeForm
 * picks from the window's class name. Eight classes go to routines of their own: seven walk a list
 * of component, target and text in Swedish or English, and TfrmControls is filled by the language
 * object and then gets its chooser captions. Other windows are walked child by child, with keys
 * built from object names and looked up as texts. The routes share small setters that find the
 * widget kind at run time; those for captions, hints, columns and items ignore a kind they do not
 * handle.
 */
#include "core/widgets/zkLanguageForms.h"

#include "core/zkLanguage.h"

#include "core/widgets/zkControlsForm.h"
#include "core/zkLanguageTexts.h"
#include "platform/Questions.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaProperty>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// A page of a tab widget (the tab widget and the page's index), or null.
QTabWidget *TabOf(QWidget *w, int *index) {
  // QTabWidget keeps its pages in an inner QStackedWidget, so a page's parent is that stack and
  // its grandparent the tab widget. The index is meaningful only when the result is not null.
  auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
  if (!stack) return nullptr;
  auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget());
  if (!tabs) return nullptr;
  *index = tabs->indexOf(w);
  return *index >= 0 ? tabs : nullptr;
}

// A page of a page control: a tab-widget page, or a page of a stacked widget (a wizard whose tabs
// are hidden), whose caption is kept as its window title for the window to show.
bool IsPage(QObject *o) {
  auto *w = qobject_cast<QWidget *>(o);
  return w && !w->isWindow() && qobject_cast<QStackedWidget *>(w->parentWidget());
}

// The order of the casts matters: labels, group boxes, buttons and menus are widgets too, so the
// general QWidget branch has to come last or their own text would not be set.
void SetCaption(QObject *o, const QString &text) {
  if (auto *a = qobject_cast<QAction *>(o)) {
    a->setText(text);
  } else if (auto *l = qobject_cast<QLabel *>(o)) {
    l->setText(text);
  } else if (auto *g = qobject_cast<QGroupBox *>(o)) {
    g->setTitle(text);
  } else if (auto *b = qobject_cast<QAbstractButton *>(o)) {
    b->setText(text);
  } else if (auto *m = qobject_cast<QMenu *>(o)) {
    m->setTitle(text);
  } else if (auto *w = qobject_cast<QWidget *>(o)) {
    int index = -1;
    if (QTabWidget *tabs = TabOf(w, &index)) tabs->setTabText(index, text);
    // A tab page gets both the tab text and a window title, while a page of a plain stack has just
    // the title; an ordinary inner widget gets neither.
    if (w->isWindow() || IsPage(w)) w->setWindowTitle(text);
  }
}

void SetHint(QObject *o, const QString &text) {
  if (auto *a = qobject_cast<QAction *>(o)) {
    a->setToolTip(text);
  } else if (auto *w = qobject_cast<QWidget *>(o)) {
    int index = -1;
    if (QTabWidget *tabs = TabOf(w, &index)) tabs->setTabToolTip(index, text);
    else w->setToolTip(text);
  }
}

int ColumnCount(QObject *o) {
  if (auto *t = qobject_cast<QTreeWidget *>(o)) return t->columnCount();
  auto *v = qobject_cast<QAbstractItemView *>(o);
  return v && v->model() ? v->model()->columnCount() : 0;
}

void SetColumn(QObject *o, int n, const QString &text) {
  if (auto *t = qobject_cast<QTreeWidget *>(o)) {
    if (n < t->columnCount()) t->headerItem()->setText(n, text);
  } else if (auto *v = qobject_cast<QAbstractItemView *>(o); v && v->model()) {
    if (n < v->model()->columnCount()) v->model()->setHeaderData(n, Qt::Horizontal, text);
  }
}

// Item n of a combo box, or the n-th radio button of a radio group.
void SetItem(QObject *o, int n, const QString &text) {
  if (auto *c = qobject_cast<QComboBox *>(o)) {
    if (n < c->count()) c->setItemText(n, text);
  } else if (auto *g = qobject_cast<QGroupBox *>(o)) {
    // Buttons are numbered from 0 in child order, and those nested in an inner container do not
    // count, so moving one into a sub-panel shifts the indexes after it.
    const auto buttons = g->findChildren<QRadioButton *>(QString(), Qt::FindDirectChildrenOnly);
    if (n < buttons.size()) buttons[n]->setText(text);
  }
}

// A file dialog, or any object that describes one through the properties "Filter" and "Title"
// (it gets the "|"-separated filter as it stands).
bool IsFileDialog(QObject *o) {
  if (qobject_cast<QFileDialog *>(o)) return true;
  // Finds only properties declared in the class; one added at run time by setProperty is not in
  // the meta-object and does not qualify.
  const QMetaObject *m = o->metaObject();
  return m->indexOfProperty("Filter") >= 0 && m->indexOfProperty("Title") >= 0;
}

void SetFilter(QObject *o, const QString &text) {
  if (auto *d = qobject_cast<QFileDialog *>(o)) d->setNameFilters(FileFilterToQt(text).split(QStringLiteral(";;")));
  else o->setProperty("Filter", text);
}

void SetTitle(QObject *o, const QString &text) {
  if (auto *d = qobject_cast<QFileDialog *>(o)) d->setWindowTitle(text);
  else o->setProperty("Title", text);
}

// Sets the texts of a window with a routine of its own, in the given language.
void ApplyFormTexts(QWidget *frm, std::span<const TzkFormText> texts, bool english) {
  for (const TzkFormText &t : texts) {
    const QString text = QString::fromUtf8(english ? t.English : t.Swedish);
    const QString name = QString::fromLatin1(t.Component);
    // Component names a property of the window here, not a child, so this case has to leave before
    // the search by object name.
    if (t.Target == TzkTextTarget::Field) {
      frm->setProperty(t.Component, text);
      continue;
    }
    // An empty component name stands for the window itself.
    QObject *o = name.isEmpty() ? frm : frm->findChild<QObject *>(name);
    if (!o) continue;
    switch (t.Target) {
    case TzkTextTarget::Caption: SetCaption(o, text); break;
    case TzkTextTarget::Hint: SetHint(o, text); break;
    case TzkTextTarget::Column: SetColumn(o, t.Index, text); break;
    case TzkTextTarget::Item: SetItem(o, t.Index, text); break;
    case TzkTextTarget::Filter: SetFilter(o, text); break;
    case TzkTextTarget::Title: SetTitle(o, text); break;
    case TzkTextTarget::Field: break;
    }
  }
}

} // namespace

bool TzkLanguageForms::LocalizeForm(QWidget *frm) {
  if (!frm) return true;
  // The comparison is with the exact class, so a subclass with its own Q_OBJECT misses the names
  // below and takes the table walk.
  const QByteArray cls = frm->metaObject()->className();
  if (cls == "TfrmControls") {
    if (auto *controls = qobject_cast<TfrmControls *>(frm)) {
      FLang.LocalizeFormzkControls(controls);
      // The chooser's captions, in the language the texts were just given.
      const TzkLang lang = FLang.LangId();
      const bool english = lang == blEnglish;
      if (lang == blSwedish || english)
        for (const TzkControlsTexts::ComponentCaption &c : TzkControlsTexts::ChooserCaptions())
          if (QObject *o = controls->findChild<QObject *>(QString::fromLatin1(c.Component)))
            SetCaption(o, QString::fromUtf8(english ? c.English : c.Swedish));
    }
    return true;
  }
  if (cls == "TfrmLayerSaveAs") return LocalizeFormLayerSaveAs(frm);
  if (cls == "TfrmLayerSQLWhere") return LocalizeFormLayerSQLWhere(frm);
  if (cls == "TfrmWMSFeatureInfo") return LocalizeFormFeatureInfo(frm);
  if (cls == "TfrmGPS") return LocalizeFormGPS(frm);
  if (cls == "TfrmFITExp2Shape") return LocalizeFormGPSCollarsImport(frm);
  if (cls == "TfrmTimeSerie") return LocalizeFormGPSTimeSerie(frm);
  if (cls == "TfrmVAzaVeza") return LocalizeFormVAZAVEZA(frm);

  // Keys are built from object names: a label lblName in a window frmA is looked up as
  // frmA.lblName.Caption and frmA.lblName.Hint. Renaming either object cuts it off from its texts.
  const QString form = frm->objectName();
  // Applies the text of a key when there is one; the design text stays otherwise.
  const auto apply = [this](const QString &key, const auto &set) {
    const QString text = FLang.LookUpText(key);
    if (!text.isEmpty()) set(text);
  };
  apply(form + QStringLiteral(".Caption"), [frm](const QString &t) { frm->setWindowTitle(t); });

  // The search goes through all depths, but a key holds only the window's name and the component's
  // own, so components in different panels that share a name get the same texts.
  const auto children = frm->findChildren<QObject *>();
  for (QObject *o : children) {
    const QString name = o->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue; // Qt's own inner parts
    const QString base = form + QLatin1Char('.') + name;
    const auto caption = [&] { apply(base + QStringLiteral(".Caption"), [o](const QString &t) { SetCaption(o, t); }); };
    const auto hint = [&] { apply(base + QStringLiteral(".Hint"), [o](const QString &t) { SetHint(o, t); }); };

    // The first matching kind decides, in this order.
    if (qobject_cast<QAction *>(o)) {
      caption();
      hint();
    } else if (qobject_cast<QTreeView *>(o) || qobject_cast<QTableView *>(o)) {
      // Columns, and combo rows further down, are counted as they stand now, so those added after
      // this call keep their own text; a view without a model counts 0 and is passed over.
      const int n = ColumnCount(o);
      for (int i = 0; i < n; ++i)
        apply(base + QStringLiteral(".Col") + QString::number(i), [o, i](const QString &t) { SetColumn(o, i, t); });
    } else if (qobject_cast<QLabel *>(o) || qobject_cast<QGroupBox *>(o) || qobject_cast<QCheckBox *>(o) ||
               qobject_cast<QRadioButton *>(o) || qobject_cast<QMenu *>(o)) {
      // Labels, panels and radio groups (group boxes; not their items), check boxes, radio
      // buttons and sub-menus. Menu entries are actions and were handled above.
      caption();
      hint();
    } else if (auto *combo = qobject_cast<QComboBox *>(o)) {
      for (int i = 0; i < combo->count(); ++i)
        apply(base + QStringLiteral(".Row") + QString::number(i), [combo, i](const QString &t) { combo->setItemText(i, t); });
    } else if (qobject_cast<QLineEdit *>(o)) {
      // The content of an edit box is data, so just the hint is translated.
      hint();
    } else if (qobject_cast<QAbstractButton *>(o) || IsPage(o)) {
      caption();
      hint();
    } else if (IsFileDialog(o)) {
      apply(base + QStringLiteral(".Filter"), [o](const QString &t) { SetFilter(o, t); });
      apply(base + QStringLiteral(".Title"), [o](const QString &t) { SetTitle(o, t); });
    }
  }
  return true;
}

// Defines one routine that reads the language at each call, so a window can be localized again
// after a switch. For a null window, or in a language other than Swedish or English, nothing is
// set and the answer is still true.
#define ZK_DEDICATED(Routine, Texts)                                                                                   \
  bool TzkLanguageForms::Routine(QWidget *frm) {                                                                       \
    const TzkLang lang = FLang.LangId();                                                                               \
    if (frm && (lang == blSwedish || lang == blEnglish)) ApplyFormTexts(frm, Texts(), lang == blEnglish);              \
    return true;                                                                                                       \
  }

ZK_DEDICATED(LocalizeFormLayerSaveAs, zkFormTextsLayerSaveAs)
ZK_DEDICATED(LocalizeFormLayerSQLWhere, zkFormTextsLayerSQLWhere)
ZK_DEDICATED(LocalizeFormFeatureInfo, zkFormTextsFeatureInfo)
ZK_DEDICATED(LocalizeFormGPS, zkFormTextsGPS)
ZK_DEDICATED(LocalizeFormGPSCollarsImport, zkFormTextsGPSCollarsImport)
ZK_DEDICATED(LocalizeFormGPSTimeSerie, zkFormTextsGPSTimeSerie)
ZK_DEDICATED(LocalizeFormVAZAVEZA, zkFormTextsVAZAVEZA)
#undef ZK_DEDICATED
