#pragma once
// The map program's start: the makers of the shared objects of later subsystems, and the entry's
// installer decision.
#include <QStringList>

#include <functional>

class TzkInstall;

// Fills the definitions hooks from the map, editing, plan and GPS subsystems. Run before the
// definitions object is built.
void zkProgramHooksInstall();
// The hooks of every registered hook set that nobody set; empty after zkProgramHooksInstall.
QStringList zkProgramHooksMissing();

// Starts a program with its arguments without waiting; false when it could not start.
using TzkStartDetached = std::function<bool(const QString &program, const QStringList &args)>;
bool zkStartDetached(const QString &program, const QStringList &args);

enum class TzkEntryResult { Restarted, Ended, MainWindow };

// The entry after the application exists: the installer's decision, then a restart (the program
// ends), no window (the program ends), or the application title and runMainWindow.
TzkEntryResult zkProgramEntry(TzkInstall &install, const TzkStartDetached &startDetached,
                              const std::function<void()> &runMainWindow);

// The restart command of this run, set from the installer's answer.
QString zkRestartExe();
