#pragma once
// "zkWRAM.Ini" in the user's temporary folder: the folder into which the outside WRAM fetch
// program writes the position files it fetches (section "WRAM", key "DestDir"). The file is a plain
// INI of "key=value" lines, the folder written as it stands, as the outside program reads it.
#include <QString>

class TzkWRAMIni {
public:
  TzkWRAMIni();
  // Writes pending changes to the file.
  ~TzkWRAMIni();
  Q_DISABLE_COPY(TzkWRAMIni)

  static QString FileName();
  // The stored folder, else the temporary folder's "WRAM".
  QString DestDir() const;
  // An empty folder removes the value.
  void SetDestDir(const QString &Value);
  // Today's folder under the user's collar folder: "WRAM/yyyy-MM-dd", or the first of its ".1",
  // ".2", ... that holds no data when it does; stored and returned.
  QString DestDirSet4RBP();
  // The folder exists and holds at least one entry.
  static bool HasDirectoryData(const QString &sDir);

  // The settings of the outside fetch program and its arguments, under the program's settings key;
  // neither has a default.
  static QString SettingProgram() { return QStringLiteral("WRAMFetchProgram"); }
  static QString SettingProgramArgs() { return QStringLiteral("WRAMFetchProgramArgs"); }

private:
  QString FsDestDir;
  bool FbChanged = false;
};
