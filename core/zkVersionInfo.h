#pragma once
// Version information of a program or library file, and the comparison of two files' versions.
//
// Linux files carry no version resource, so our programs carry one of their own: a block of
// "Name=Value" texts that the build writes into every program linking the core (see
// zkVersionInfo.cpp), with the file version taken from the project version at build time. Reading a
// file looks for that block; a file without one reads as a file without a version resource.
#include <QString>

class TzkVersionInfo {
public:
  explicit TzkVersionInfo(const QString &sAppNameWithFullPath);

  // (Re)reads everything; always true.
  bool RetrieveFileVersionInfo();
  // True when this file's version is higher than that of vi.
  bool NewerThan(const TzkVersionInfo &vi) const;
  // The rule of NewerThan on two "FileVersion" texts.
  static bool VersionNewer(const QString &sThis, const QString &sOther);

  // The file version of this build ("20.0.0.0"), as written into the program's own block.
  static QString BuildFileVersion();
  // The running program's own file.
  static QString RunningFileName();

  QString FileType() const { return FsFileType; }
  QString CompanyName() const { return FsCompanyName; }
  QString FileDescription() const { return FsFileDescription; }
  QString FileVersion() const { return FsFileVersion; }
  QString ConsoleVersion() const { return FsConsoleVersion; }
  QString InternalName() const { return FsInternalName; }
  QString LegalCopyRight() const { return FsLegalCopyRight; }
  QString LegalTradeMarks() const { return FsLegalTradeMarks; }
  QString OriginalFileName() const { return FsOriginalFileName; }
  QString ProductName() const { return FsProductName; }
  QString ProductVersion() const { return FsProductVersion; }
  QString Comments() const { return FsComments; }
  QString SpecialBuildStr() const { return FsSpecialBuildStr; }
  QString PrivateBuildStr() const { return FsPrivateBuildStr; }
  QString FileFunction() const { return FsFileFunction; }
  bool DebugBuild() const { return FbDebugBuild; }
  bool PreRelease() const { return FbPreRelease; }
  bool SpecialBuild() const { return FbSpecialBuild; }
  bool PrivateBuild() const { return FbPrivateBuild; }
  bool Patched() const { return FbPatched; }
  bool InfoInferred() const { return FbInfoInferred; }
  int MajorVersion() const { return FnMajorVersion; }
  int MinorVersion() const { return FnMinorVersion; }
  int Release() const { return FnRelease; }
  int Build() const { return FnBuild; }

  // The kind of file for a fixed-part file type and subtype ("Application", "DLL", ...).
  static QString FileFunctionText(unsigned fileType, unsigned fileSubType);

private:
  void Clear();

  QString FsFileName;
  QString FsFileType;
  QString FsCompanyName;
  QString FsFileDescription;
  QString FsFileVersion;
  QString FsInternalName;
  QString FsLegalCopyRight;
  QString FsLegalTradeMarks;
  QString FsOriginalFileName;
  QString FsProductName;
  QString FsProductVersion;
  QString FsComments;
  QString FsSpecialBuildStr;
  QString FsPrivateBuildStr;
  QString FsConsoleVersion;
  QString FsFileFunction;
  bool FbDebugBuild = false;
  bool FbPreRelease = false;
  bool FbSpecialBuild = false;
  bool FbPrivateBuild = false;
  bool FbPatched = false;
  bool FbInfoInferred = false;
  int FnMajorVersion = 0;
  int FnMinorVersion = 0;
  int FnRelease = 0;
  int FnBuild = 0;
};
