#pragma once
// The interpreter that runs bench/peer_qgis.py: $MIRVALO_PEER_PYTHON when set, else the first of
// python3 on the path and the system's own /usr/bin/python3 (where Debian's python3-qgis puts its
// bindings) that imports QGIS's core module; empty when none does, and the peer figure is skipped.
#include <QProcess>
#include <QString>
#include <QStringList>

inline QString peerPython() {
  const QString chosen = qEnvironmentVariable("MIRVALO_PEER_PYTHON");
  const QStringList candidates = chosen.isEmpty() ? QStringList{QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}
                                                  : QStringList{chosen};
  for (const QString &python : candidates) {
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QStringLiteral("import qgis.core")});
    if (p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return python;
  }
  return {};
}
