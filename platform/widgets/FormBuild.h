#pragma once
// Small helpers for windows that build their controls in code: every control gets the object
// name its window is known by (tests and saved window states find it by that name).
#include <QLabel>
#include <QString>
#include <QWidget>

// A control with the object name it is known by.
template <class T> T *Named(T *w, const char *name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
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
