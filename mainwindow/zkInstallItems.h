#pragma once
// The files of an installation package: one list per kind (program, data, project and own files),
// what each file's destination is, whether it is to be copied, and the copy itself.
#include "platform/Property.h"
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class TzkVersionInfo;

class TzkInstallItem {
public:
  TzkInstallItem();
  ~TzkInstallItem();
  Q_DISABLE_COPY(TzkInstallItem)

  QString FileSrc() const { return FfnSrc; }
  // Also reads the source's version information (none when the file does not exist).
  void SetFileSrc(const QString &Value);
  // Below the destination root, with "/" between folders (or a full path).
  MIRVALO_PROPERTY(QString, FileDst, FfnDst)
  MIRVALO_PROPERTY(QString, FileDstRoot, FfnDstRoot)
  const TzkVersionInfo *VersionSrc() const { return FviSrc.get(); }
  MIRVALO_PROPERTY(bool, DoCopy, FbDoCopy)
  // The full destination path.
  QString Destination() const;

private:
  QString FfnSrc;
  QString FfnDst;
  QString FfnDstRoot;
  std::unique_ptr<TzkVersionInfo> FviSrc;
  bool FbDoCopy = false;
};

class TzkInstallItems {
public:
  TzkInstallItems() = default;
  Q_DISABLE_COPY(TzkInstallItems)

  QString FileDstRoot() const { return FfnDstRoot; }
  // Stored without trailing delimiter and given to every item.
  void SetFileDstRoot(const QString &Value);
  int CountToCopy() const { return FiCountToCopy; }

  int Count() const { return int(FItems.size()); }
  TzkInstallItem *ItemsGet(int iInd) const;
  TzkInstallItem *Add(const QString &sSrc, const QString &sDst);
  void Clear();

  // Adds every file in sSrcDir and its sub-folders (depth first, by name), FileDst being its path
  // below sSrcRoot. Linked folders are not followed.
  void Search4Files(const QString &sSrcDir, const QString &sSrcRoot);
  // Decides per item whether it is copied into DstRoot: a missing destination always; an existing
  // ".zip" or ".mvp", or a file below "Manualer", when the source was written later (a copied one
  // keeps its source's time); any other when the source's version is newer.
  void PrepareCopy(const QString &DstRoot);
  // Copies the items to copy in list order and unpacks copied ".zip" files beside themselves (the
  // zip stays). A failed item is logged and the next one is tried; true when none failed.
  bool CopyFiles(QStringList &Log);

  // When set, an item is copied only when the copy's SHA-256 equals the list's entry for its source
  // path below SumsRoot; a file without an entry is not copied.
  void SetCheckSums(std::optional<std::map<QString, QByteArray>> Sums, const QString &SumsRoot);

private:
  void CopyOne(const TzkInstallItem &item);

  std::vector<std::unique_ptr<TzkInstallItem>> FItems;
  QString FfnDstRoot;
  int FiCountToCopy = 0;
  std::optional<std::map<QString, QByteArray>> FSums;
  QString FsSumsRoot;
};
