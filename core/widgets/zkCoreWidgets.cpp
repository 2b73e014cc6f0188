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

// The program's top-level window of this name, when it is shown.
bool mainFormVisible(const QString &name) {
  if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return false;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName().compare(name, Qt::CaseInsensitive) == 0 && w->isVisible()) return true;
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
    if (defs->Language()) TzkLanguageForms(*defs->Language()).LocalizeForm(windows.Controls);
  }
  return windows.Controls;
}

TzkCSSelectPanel *zkCSSelectPanel(TzkDefs *defs) {
  TfrmControls *controls = zkControlsForm(defs);
  return controls ? controls->panCSSelect : nullptr;
}

TfrmInstallSplash *zkSplashForm(TzkDefs *defs) {
  return defs ? dynamic_cast<TfrmInstallSplash *>(defs->SplashForm()) : nullptr;
}

void zkCoreWidgetsInstall() {
  TzkDefsHooks &h = zkDefsHooks();
  h.SplashCreate = [](TzkDefs *owner) -> TzkSplash * {
    auto splash = std::make_unique<TfrmInstallSplash>(nullptr);
    splash->SetAppString(owner->AppString());
    return static_cast<TfrmInstallSplash *>(zkDefsWindowKeep(owner, std::move(splash)));
  };
  h.FormsCreate = [](TzkDefs *) -> std::shared_ptr<TzkForms> { return std::make_shared<TzkMirvaloForms>(); };
  h.MainFormVisible = mainFormVisible;
  DesktopOpenLateFault() = DesktopOpenFailureTell;
}
