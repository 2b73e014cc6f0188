#pragma once
// What the plan modules' windows share in building themselves: components made with their names,
// texts and hints, and the small settings of the window's key (the digitiser's snap switch and
// distance, the hint switch).
#include <QString>

class QCheckBox;
class QWidget;
class TRegistry;
class TzkDigit;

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

// "SnapActive", "SnapDist" and "ShowHint", each only where it exists; a value of another kind
// keeps the default.
void zkPlanModuleSettingsRead(TRegistry &Reg, TzkDigit *Digit, QCheckBox *cbShowHint);
void zkPlanModuleSettingsWrite(TRegistry &Reg, const TzkDigit *Digit, const QCheckBox *cbShowHint);
