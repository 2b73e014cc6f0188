#pragma once
// Registration of a COM server library. Linux has no such registration: nothing is loaded or run,
// and the registration counts as done.
#include <QObject>

class TzkRegSvr32 : public QObject {
  Q_OBJECT
public:
  explicit TzkRegSvr32(QObject *Owner = nullptr) : QObject(Owner) {}
  bool RegSvr32(const QString &) { return true; }
};
