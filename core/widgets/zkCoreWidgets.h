#pragma once
// The definitions' windows: what the program's start installs so that the definitions object and
// its model reach their windows (progress window, window registry, the main window's visibility),
// and the windows the widgets side keeps for a definitions object.
#include <QWidget>

#include <memory>

class TzkDefs;
class TfrmControls;
class TfrmInstallSplash;
class TzkSplash;

// Sets the definitions' window hooks (TzkDefsHooks: SplashCreate, FormsCreate, MainFormVisible).
void zkCoreWidgetsInstall();

// Keeps a window among the definitions object's windows, which free it with that object; the window.
QWidget *zkDefsWindowKeep(TzkDefs *defs, std::unique_ptr<QWidget> window);

// The hidden form of the program-wide texts with the one reference-system chooser, made for the
// definitions object on first use (translated then); null without a definitions object.
TfrmControls *zkControlsForm(TzkDefs *defs);

// The definitions object's progress window as a window; null without one.
TfrmInstallSplash *zkSplashForm(TzkDefs *defs);
// The progress a window hands to the long work it starts: the definitions object's progress
// window, or the null progress (zkSplashNone) without a definitions object.
TzkSplash &zkProgress(TzkDefs *defs);
