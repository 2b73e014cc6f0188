#pragma once
// What the plan modules' windows share in building themselves: components made with their names,
// texts and hints, the small settings of the window's key (the digitiser's snap switch and
// distance, the hint switch), and the key by which their lists name an object.
#include "kit/GisTypes.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QString>
#include <QStringList>
#include <QToolButton>

#include <vector>

class TGIS_LayerVector;
class TRegistry;
class TzkDigit;
class TzkFeature;

template <class T>
T *zkMade(QWidget *Parent, const QString &sName) {
  auto *w = new T(Parent);
  w->setObjectName(sName);
  return w;
}

template <class T>
T *zkMade(QWidget *Parent, const QString &sName, const QString &sText, const QString &sHint = {}) {
  T *w = zkMade<T>(Parent, sName);
  w->setText(sText);
  if (!sHint.isEmpty()) w->setToolTip(sHint);
  return w;
}

// The controls both kinds of plan window (the plan modules' and the themes') make alike, named
// as the members they go into. The plan page and the digitising page in their stack:
void zkPlanPagesMake(QWidget *Owner, QStackedWidget *&pcMain, QWidget *&tsPlan, QWidget *&tsDigit);
// Blinka, Zooma and Tips above the plan's tree.
void zkSelectionButtonsMake(QWidget *Parent, QPushButton *&btnBlink, QPushButton *&btnZoomToSelected, QCheckBox *&cbShowHint);
// Ångra, Gör om and Spara.
void zkHistoryButtonsMake(QWidget *Parent, QToolButton *&btnUnDo, QToolButton *&btnReDo, QPushButton *&btnSave);
// The digitising page's edit layer, snap layer, snap switch and distance, and Avbryt.
void zkSnapControlsMake(QWidget *Page, QLabel *&lblEditLayer, QComboBox *&cmbSnapLayer, QCheckBox *&cbSnap,
                        QLineEdit *&edtSnapDist, QPushButton *&btnMapEditCancel);
// A message into the edit instance's label, else (bReadOnly) into the status bar.
void zkPlanMsgShow(bool bReadOnly, QLabel *lblMsg, QStatusBar *barInfo, const QString &sMsg);

// "SnapActive", "SnapDist" and "ShowHint", each only where it exists; a value of another kind
// keeps the default.
void zkPlanModuleSettingsRead(TRegistry &Reg, TzkDigit *Digit, QCheckBox *cbShowHint);
void zkPlanModuleSettingsWrite(TRegistry &Reg, const TzkDigit *Digit, const QCheckBox *cbShowHint);

// A list item names an object of a plan by its layer's place in the plan's layers and its uid,
// never by its address: the object is looked up when the item is used, so one gone meanwhile is
// simply not found. Empty for an object without a shape in those layers.
QStringList zkPlanModuleObjectKey(const TzkFeature *Obj, const std::vector<TGIS_LayerVector *> &Layers);
// A window's fixed frame while its digitising page shows: the size it had before (kept once,
// until the frame is let go) comes back afterwards.
class TzkDigitFrame {
public:
  // The frame Width x Height, the window's size kept when it has none yet.
  void Fix(QWidget *Window, int Width, int Height);
  // The window's kept size back, its limits lifted to the kept minimum; nothing without a frame.
  void Release(QWidget *Window);

private:
  bool FbSized = false;
  int FiWidth = 0;
  int FiHeight = 0;
  int FiMinWidth = 0;
  int FiMinHeight = 0;
};

// The object of such a key among the roots and below them; null when there is none.
TzkFeature *zkPlanModuleObjectFind(const std::vector<TzkFeature *> &Roots, const std::vector<TGIS_LayerVector *> &Layers,
                                   const QStringList &Key);
