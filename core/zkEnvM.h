#pragma once
// The path variables ("$Mirvalo", ...) that stand for the shared data folder in stored paths, and
// the program and data folders they are found from.
//
// Stored path texts keep their "\" form so files stay exchangeable with older installations; every
// reader here accepts "\" and "/" alike and returns native paths ("/", no trailing delimiter).
#include "platform/Property.h"
#include <QString>

#include <memory>
#include <vector>

// One path variable.
class TzkEnv {
public:
  TzkEnv(const QString &name, const QString &value) : FstrName(name), FstrValue(value) {}
  MIRVALO_PROPERTY(QString, Name, FstrName)
  MIRVALO_PROPERTY(QString, Value, FstrValue)

private:
  QString FstrName;   // without the "$"
  QString FstrValue;  // the folder the variable stands for
};

class TzkEnvM {
public:
  explicit TzkEnvM(const QString &sAppString);
  ~TzkEnvM();
  Q_DISABLE_COPY(TzkEnvM)

  QString AppString() const { return FsAppString; }
  // The program folder; "" when not found.
  QString AppPath() const { return FsAppPath; }
  // The shared data folder; "" when not found.
  QString DataRoot() const { return FsDataRoot; }
  // The running program's file version.
  QString ExeVersion() const { return FsExeVersion; }

  // Appends a variable for every "name=value" entry of the ";"-separated list; returns the count.
  int Build(const QString &strEnv);
  // Splits "name = value"; true when both are non-empty.
  static bool IsEnv(const QString &strSrc, QString &strName, QString &strValue);
  // Replaces "$" + each variable's name (ignoring case) by its value and reduces doubled
  // delimiters; the result is a native path.
  QString Expand(const QString &strSrc) const;

  int Count() const { return int(FItems.size()); }
  TzkEnv *Items(int iInd) const { return ItemsGet(iInd); }
  TzkEnv *ItemsGet(int iInd) const;
  void Clear();

  // The sameby's plan folder and its parent under the data folder.
  QString DataRoot4RBRPlanMinBy() const;
  QString DataRoot4RBRPlanMinByParent() const;

  // The folder the program and data folders fall back to: the running program file's folder.
  static QString ExeDir();

private:
  QString FsAppString;
  QString FsAppPath;
  QString FsDataRoot;
  QString FsExeVersion;
  std::vector<std::unique_ptr<TzkEnv>> FItems;
};

// --- Path helpers shared by the folder services --------------------------------------------------

// A stored path text as a native path: "\" becomes "/", doubled delimiters are reduced and a
// trailing delimiter is dropped (the root "/" stays). An address with "://" keeps its "//".
QString zkNativePath(const QString &sPath);
// base + "/" + relative, each part of relative matched ignoring case against what exists (the
// stored names come from a system that ignores case); parts that do not exist are taken as written.
QString zkPathIgnoringCase(const QString &sBase, const QString &sRelative);

// The path coding of stored files (projects): a path under the data folder is written
// "$DataRoot\...", one under the own-files folder "$My" + product + "Files\...". Writing matches the
// folders followed by "/" or "\" exactly (Linux names differ by case); reading accepts "\" or "/" after a variable and also
// maps the older products' "$MyQuenloFiles\" and "$MyDrumloFiles\" to the own-files folder. Only the
// prefixes change: the caller turns a read path field into a native path (zkNativePath).
QString zkPathDeCode(const QString &sText, const QString &sDataRoot, const QString &sMyAppFiles,
                     const QString &sAppString);
QString zkPathReCode(const QString &sText, const QString &sDataRoot, const QString &sMyAppFiles);
