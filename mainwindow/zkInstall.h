#pragma once
// The start-up decision before the main window: run in place, install or update first, or start
// another program instead.
#include <QObject>
#include <QStringList>

class TzkInstall : public QObject {
  Q_OBJECT
public:
  explicit TzkInstall(QObject *Owner = nullptr) : QObject(Owner) {}

  // True: go on (start RestartExe when it is set, else open the main window); false: end.
  virtual bool Execute() { return true; }
  // The program to start instead of opening the main window, and its arguments.
  QString RestartExe() const { return FsRestartExe; }
  QStringList RestartArgs() const { return FlstRestartArgs; }

protected:
  QString FsRestartExe;
  QStringList FlstRestartArgs;
};
