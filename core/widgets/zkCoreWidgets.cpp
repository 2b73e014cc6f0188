/*
 * Connects a definitions object with its windows. zkCoreWidgetsInstall fills the hooks through
 * which the progress window, the forms and the main window's visibility are reached, so it has to
 * run before they are used. The other functions find or create windows for a given definitions
 * object; those made here are handed to its window registry, which owns them from then on.
 */
#include "core/widgets/zkCoreWidgets.h"

#include "core/widgets/FInstallSplash.h"
#include "core/widgets/zkControlsForm.h"
#include "core/widgets/zkCSSelect.h"
#include "core/widgets/zkDefsWindows.h"
#include "core/widgets/zkLanguageForms.h"
#include "core/widgets/zkMirvaloForms.h"
#include "core/zkDefs.h"
#include "core/zkLanguage.h"
#include "core/zkMessages.h"

#include <QApplication>


namespace {

// Whether the window is of the class ClassName or derives from it (ignoring case). The class,
// not the object name: windows name their objects without the class's "T".
bool isOfClass(const QWidget *w, const QString &ClassName) {
  // A TfrmInstallSplash thus answers to "tfrminstallsplash" and also to "QWidget".
  for (const QMetaObject *m = w->metaObject(); m; m = m->superClass())
    if (QString::fromLatin1(m->className()).compare(ClassName, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The program's top-level window of this class, when it is shown.
bool mainFormVisible(const QString &ClassName) {
  if (ClassName.isEmpty() || !qobject_cast<QApplication *>(QCoreApplication::instance())) return false;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isVisible() && isOfClass(w, ClassName)) return true;
  return false;
}

}  // namespace

QWidget *zkDefsWindowKeep(TzkDefs *defs, std::unique_ptr<QWidget> window) {
  return zkDefsWindows(defs).Keep(std::move(window));
}

TfrmControls *zkControlsForm(TzkDefs *defs) {
  if (!defs) return nullptr;
  TzkDefsWindows &windows = zkDefsWindows(defs);
  if (!windows.Controls) {
    windows.Controls = static_cast<TfrmControls *>(windows.Keep(std::make_unique<TfrmControls>()));
    // Runs only when the form is made; later calls return the same form as it is.
    if (defs->Language()) TzkLanguageForms(*defs->Language()).LocalizeForm(windows.Controls);
  }
  return windows.Controls;
}

TzkCSSelectPanel *zkCSSelectPanel(TzkDefs *defs) {
  TfrmControls *controls = zkControlsForm(defs);
  return controls ? controls->panCSSelect : nullptr;
}

TfrmInstallSplash *zkSplashForm(TzkDefs *defs) {
  // SplashForm gives the progress interface, which need not be this window; the cast then yields
  // null.
  return defs ? dynamic_cast<TfrmInstallSplash *>(defs->SplashForm()) : nullptr;
}

TzkSplash &zkProgress(TzkDefs *defs) { return defs ? *defs->SplashForm() : zkSplashNone(); }

void zkCoreWidgetsInstall() {
  TzkDefsHooks &h = zkDefsHooks();
  h.SplashCreate = [](TzkDefs *owner) -> TzkSplash * {
    auto splash = std::make_unique<TfrmInstallSplash>(nullptr);
    splash->SetAppString(owner->AppString());
    // The cast back from QWidget is needed to reach the TzkSplash base; the registry keeps
    // ownership.
    return static_cast<TfrmInstallSplash *>(zkDefsWindowKeep(owner, std::move(splash)));
  };
  h.FormsCreate = [](TzkDefs *) -> std::shared_ptr<TzkForms> { return std::make_shared<TzkMirvaloForms>(); };
  h.MainFormVisible = mainFormVisible;
  DesktopOpenLateFault() = DesktopOpenFailureTell;
}
