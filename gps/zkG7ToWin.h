#pragma once
// The transfer back-end for Garmin units over USB or a serial port: the outside transfer program
// fetches or sends the records of an exchange file, and the system reads or writes that file.
#include "gps/zkGPSGetSet.h"
#include "platform/Property.h"

#include <QDateTime>

#include <functional>

class TG7ToWin : public TzkGPSGetSet {
  Q_OBJECT
public:
  explicit TG7ToWin(QObject *Owner = nullptr);

  MIRVALO_PROPERTY(QString, Args, FstrArgs)
  QString PathCSV() const { return FstrPathCSV; }

  // Asked while the program runs; true ends it.
  std::function<bool()> Cancelled;

  // Import into the waypoint and track shapefiles (both written when a point was read, the one
  // without points empty; neither when none was, so earlier files stay); true when the program
  // ran and left an exchange file.
  bool GetFromGPS();
  // The reading step of the import.
  bool GetFromGPS(TTrack &wpm, TTracks &Tracks);
  // The waypoints and track points the last import read, and the records of those kinds it
  // could not read (passed over).
  int PointsRead() const { return FiRead; }
  int PointsSkipped() const { return FiSkipped; }
  // Why the last run gave nothing to read or sent nothing: the program did not start or left no
  // exchange file; empty when it did.
  QString Failure() const { return FsFailure; }
  // Export of the chosen shapes; true when the program was run to send at least one waypoint.
  bool SetToGPS();

  // Runs the program on the argument and waits for it (up to the time limit); true when it ran
  // and ended by itself. A missing program, or one that cannot be started, throws a text that
  // names it and the setting.
  bool RunG7ToWin(const QString &sArgument);
  // The program to run: the setting, else "G7ToWin" in the program folder. It runs where it
  // lies, never from a copy.
  QString ExePath() const;
  // Its settings file, in the private temporary folder that it is started in.
  QString IniPath() const;
  void WriteIni();
  // Source lines into target: a line's key is its text up to and with the first "="; source
  // lines of an excluded key are passed over, others replace the first target line of their key
  // or are appended. Keys compare without regard to case.
  static void MergeIniLines(const QStringList &lstSrc, QStringList &lstDst, const QStringList &lstExcluded);
  // Appends the waypoint record of a shape; a shape that cannot make one adds nothing.
  void WPLine(const TGIS_Shape &Shp, QStringList &lstLines);

  // The settings of the program and its time limit, under the program's settings key.
  static QString SettingProgram() { return QStringLiteral("GPSTransferProgram"); }
  static QString SettingProgramArgs() { return QStringLiteral("GPSTransferProgramArgs"); }
  static QString SettingTimeOut() { return QStringLiteral("GPSTransferTimeOut"); }
  // Seconds.
  static int TimeOutDefault() { return 600; }
  int TimeOutSecs() const;

  // The lines of an exchange or settings file, written in Windows-1252 and read in it unless
  // they begin with a UTF-8 byte-order mark.
  static QStringList ReadLines(const QString &sPath);
  static void WriteLines(const QString &sPath, const QStringList &lstLines);

private:
  QString FstrArgs;
  QString FstrDirTemp;
  QString FstrPathCSV;
  QDateTime FTime;
  int FiRead = 0;
  int FiSkipped = 0;
  QString FsFailure;
};
