#pragma once
// Where the file fetcher MirvaloFTP puts what it fetches, so that the map program can read it. The
// two programs share no memory: only the temporary folder of the user and these names.
#include <QString>

class TzkFTPFolders {
public:
  // The fetcher's window is built: the map program's update command closes the map for it.
  static constexpr bool FormBuilt = true;
  // The fetcher's program file in the program folder.
  static QString ProgramFileName() { return QStringLiteral("MirvaloFTP"); }
  // <tempDir>/MirvaloFTP: everything the fetcher downloads.
  static QString DownloadDir(const QString &tempDir);
  // The copy of the server's folder "renbruksplan", with its sub-folders.
  static QString RenbruksplanDir(const QString &tempDir);
  // The manuals, a sub-folder of the "renbruksplan" copy.
  static QString ManualsDir(const QString &tempDir);
  // The manuals that ship with the program (the user's guide among them), in the program folder.
  static QString ProgramManualsFolder() { return QStringLiteral("Manualer"); }
  static QString ProgramManualsDir(const QString &appPath) { return appPath + u'/' + ProgramManualsFolder(); }
};
