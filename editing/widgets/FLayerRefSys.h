#pragma once
// The window "Ändra referenssystem för ett skikt": a vector layer file is rewritten into another
// reference system. The target is chosen in the program's shared reference-system chooser, which
// the window borrows, with its own captions, while it is open. The table of contents opens it modally.
#include "editing/zkLayerRefSys.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>

#include <functional>

class TzkCSSelectPanel;
class TzkShapeForm;

class TzkLayerRefSysForm : public QDialog {
  Q_OBJECT
public:
  // Settings of the window under KeyApp + this.
  static inline const QString KeySuffix = QStringLiteral("\\Forms\\LayerRefSys");

  // Needs the definitions object with its shared chooser; reads the window's settings.
  explicit TzkLayerRefSysForm(QWidget *Owner = nullptr);
  // Writes the settings and gives the chooser back.
  ~TzkLayerRefSysForm() override;

  void InPathSet(const QString &sPath);
  int RefSysOut() const { return FEngine.RefSysOut(); }
  // Checks the chooser's button for the code, which becomes the target.
  void SetRefSysOut(int Value);
  // Rewrites the chosen layer; the status bar shows the outcome. True only when rewritten.
  bool Execute();
  TzkLayerRefSys &Engine() { return FEngine; }

  // Components, named as their objectName.
  QLabel *hdrPathIn;
  QLabel *lblPathIn;
  QPushButton *btnPathIn;
  QLabel *hdrRefSysIn;
  QLabel *lblRefSysIn;
  QLabel *hdrRefSysOut;
  QLabel *lblRefSysOut;
  QWidget *panRefSysOut;
  QPushButton *btnOk;
  QStatusBar *StatusBar;
  // Texts kept in hidden labels, so that the window's translation covers them: the captions the
  // chooser shows while this window holds it, and the messages.
  QLabel *rbSweRef99;
  QLabel *rbRT90;
  QLabel *rbRefSysOther;
  QLabel *btnCSSelect;
  QLabel *lblEnterPathIn;
  QLabel *lblPathInMand;
  QLabel *lblRefSysDiffReq;
  QLabel *lblRefSysChanged;

private:
  void btnPathInClick();
  void btnOkClick();
  void refSysChanged(int RefSysCurrent, int RefSysNew);
  // Shows the layer's system and enables the choices for it.
  void layerShow();
  void refSysOutShow();

  TzkLayerRefSys FEngine;
  TzkShapeForm *FFormShape = nullptr;
  TzkCSSelectPanel *FCSSelect = nullptr;
  std::function<void(int, int)> FPrevRefSysChange;
  QString FsOutPath;
};
