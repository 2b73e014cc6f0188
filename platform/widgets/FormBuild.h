#pragma once
// Small helpers for windows that build their controls in code: every control gets the object
// name its window is known by (tests and saved window states find it by that name).
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

// A control with the object name it is known by.
template <class T> T *Named(T *w, const char *name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

inline QPushButton *NamedButton(QWidget *parent, const char *name, const QString &text) {
  return Named(new QPushButton(text, parent), name);
}

inline QLabel *NamedLabel(QWidget *parent, const char *name, const QString &text) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

// A text kept in a hidden label, so that the language texts reach it like every caption.
inline QLabel *HiddenText(QWidget *parent, const char *name, const QString &text) {
  QLabel *l = NamedLabel(parent, name, text);
  l->hide();
  return l;
}

// The step header of a wizard: "    Sida n/m: " and the page caption after its first colon, or on
// the last page (the result) four spaces and the whole caption. iCur counts from 0.
inline QString WizardStepText(const QString &sCaption, int iCur, int iCount) {
  if (iCur >= iCount - 1) return QStringLiteral("    ") + sCaption;
  const qsizetype colon = sCaption.indexOf(u':');
  const QString shown = colon >= 0 ? sCaption.mid(colon + 1).trimmed() : sCaption;
  return QStringLiteral("    Sida %1/%2: %3").arg(iCur + 1).arg(iCount - 1).arg(shown);
}

// The button row of a wizard: "Avbryt", "<< Börja om", "<- &Föregående", "&Nästa ->" and "Ok",
// named btnCancel, sRestartName, btnPrev, btnNext and sOkName, every click handed to onClick.
struct TWizardButtons {
  QPushButton *Cancel, *Restart, *Prev, *Next, *Ok;
  QHBoxLayout *Row;
  // Hands the buttons to a window's own members; returns the row.
  QHBoxLayout *Into(QPushButton *&rCancel, QPushButton *&rRestart, QPushButton *&rPrev, QPushButton *&rNext,
                    QPushButton *&rOk) const {
    rCancel = Cancel;
    rRestart = Restart;
    rPrev = Prev;
    rNext = Next;
    rOk = Ok;
    return Row;
  }
};
template <class F>
TWizardButtons WizardButtons(QWidget *parent, const char *sRestartName, const char *sOkName, F onClick) {
  TWizardButtons w{Named(new QPushButton(QStringLiteral("Avbryt"), parent), "btnCancel"),
                   Named(new QPushButton(QStringLiteral("<< Börja om"), parent), sRestartName),
                   Named(new QPushButton(QStringLiteral("<- &Föregående"), parent), "btnPrev"),
                   Named(new QPushButton(QStringLiteral("&Nästa ->"), parent), "btnNext"),
                   Named(new QPushButton(QStringLiteral("Ok"), parent), sOkName), new QHBoxLayout};
  for (QPushButton *b : {w.Cancel, w.Restart, w.Prev, w.Next, w.Ok}) {
    w.Row->addWidget(b);
    QObject::connect(b, &QPushButton::clicked, parent, [onClick, b] { onClick(b); });
  }
  return w;
}

// The buttons of a wizard on page iCur of iCount (the last is the result): back from the second
// page on, Ok on the last page before the result, Next before it; the enabled one of the two is
// the default.
inline void WizardButtonsEnable(int iCur, int iCount, QPushButton *Restart, QPushButton *Prev, QPushButton *Ok,
                                QPushButton *Next) {
  Restart->setEnabled(iCur > 0);
  Prev->setEnabled(iCur > 0);
  Ok->setEnabled(iCur == iCount - 2);
  Next->setEnabled(iCur < iCount - 2);
  Next->setDefault(Next->isEnabled());
  Ok->setDefault(!Next->isEnabled());
}

// As WizardButtonsEnable; on the result page all four are off and Cancel is the default.
inline void WizardButtonsShow(int iCur, int iCount, QPushButton *Restart, QPushButton *Prev, QPushButton *Ok,
                              QPushButton *Next, QPushButton *Cancel) {
  WizardButtonsEnable(iCur, iCount, Restart, Prev, Ok, Next);
  if (iCur >= iCount - 1) {
    for (QPushButton *b : {Restart, Prev, Ok, Next}) b->setEnabled(false);
    Ok->setDefault(false);
    Cancel->setDefault(true);
  }
}
