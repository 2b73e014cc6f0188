/*
 * Keeps a list of files to install, decides for each whether it should replace what is already
 * there, and copies the chosen ones. Search4Files or Add fills the list, PrepareCopy sets the
 * destination root and the decisions, and CopyFiles acts on them. SetCheckSums has to be called
 * before CopyFiles for the copies to be checked. A file that fails is logged and the remaining
 * ones are still tried.
 */
#include "mainwindow/zkInstallItems.h"

#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkLanguage.h"
#include "core/zkMessages.h"
#include "core/zkPackageSums.h"
#include "core/zkVersionInfo.h"
#include "core/zkZip.h"
#include "fetcher/zkFTPFolders.h"
#include "platform/Exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Turns "/opt/x//" into "/opt/x" but leaves a lone "/" as it is, so the root folder does not
// become an empty path.
QString withoutTrailingDelimiter(QString s) {
  while (s.size() > 1 && (s.endsWith(QLatin1Char('/')) || s.endsWith(QLatin1Char('\\')))) s.chop(1);
  return s;
}

const TzkControlsTexts *texts() { return zkDefs ? zkDefs->zkControls() : nullptr; }

// Archives, projects and the shipped manuals carry no version: a later package's copy replaces an
// earlier one by its time.
bool goesByTime(const TzkInstallItem &item) {
  const QString ext = QFileInfo(item.FileDst()).suffix();
  return ext.compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0 ||
         ext.compare(QLatin1String("mvp"), Qt::CaseInsensitive) == 0 ||
         item.FileDst().startsWith(TzkFTPFolders::ProgramManualsFolder() + u'/', Qt::CaseInsensitive);
}

bool english() { return zkDefs && zkDefs->Language() && zkDefs->Language()->LangId() == blEnglish; }

}  // namespace

TzkInstallItem::TzkInstallItem() = default;
TzkInstallItem::~TzkInstallItem() = default;

// Version information is read at once and stays null when the source is not an existing file.
// PrepareCopy then won't replace an existing destination that is judged by version.
void TzkInstallItem::SetFileSrc(const QString &Value) {
  FfnSrc = Value;
  FviSrc.reset();
  if (QFileInfo(Value).isFile()) FviSrc = std::make_unique<TzkVersionInfo>(Value);
}

// Joins root and relative path with exactly one delimiter after the root: "/opt/x/" and "bin/a"
// give "/opt/x/bin/a". With an empty root the path is returned without one.
QString TzkInstallItem::Destination() const {
  const QString dst = withoutTrailingDelimiter(FfnDst);
  if (FfnDstRoot.isEmpty()) return dst;
  return withoutTrailingDelimiter(FfnDstRoot) + QLatin1Char('/') + dst;
}

// The root is given to the items already listed and kept for those that Add creates later.
void TzkInstallItems::SetFileDstRoot(const QString &Value) {
  FfnDstRoot = withoutTrailingDelimiter(Value);
  for (const auto &item : FItems) item->SetFileDstRoot(FfnDstRoot);
}

TzkInstallItem *TzkInstallItems::ItemsGet(int iInd) const {
  return iInd >= 0 && iInd < Count() ? FItems[std::size_t(iInd)].get() : nullptr;
}

TzkInstallItem *TzkInstallItems::Add(const QString &sSrc, const QString &sDst) {
  auto item = std::make_unique<TzkInstallItem>();
  item->SetFileSrc(sSrc);
  item->SetFileDst(sDst);
  item->SetFileDstRoot(FfnDstRoot);
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

void TzkInstallItems::Clear() {
  FItems.clear();
  FiCountToCopy = 0;
}

// Adds the files below sSrcDir with destinations relative to sSrcRoot, which stays the same
// through the recursion so that subfolders are kept: with root "/pkg/", "/pkg/bin/a.zip" becomes
// "bin/a.zip". A file outside the root keeps its full path. Links to folders are not entered,
// since they could lead out of the tree or round in a circle.
void TzkInstallItems::Search4Files(const QString &sSrcDir, const QString &sSrcRoot) {
  const QDir dir(sSrcDir);
  const QFileInfoList entries =
      dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo &fi : entries) {
    if (fi.isDir()) {
      if (!fi.isSymLink()) Search4Files(fi.absoluteFilePath(), sSrcRoot);
      continue;
    }
    const QString full = fi.absoluteFilePath();
    const QString root = withoutTrailingDelimiter(QDir::cleanPath(sSrcRoot));
    QString dst = full;
    if (!root.isEmpty() && full.startsWith(root, Qt::CaseInsensitive)) {
      dst = withoutTrailingDelimiter(full.mid(root.size()));
      if (dst.startsWith(QLatin1Char('\\'))) dst.remove(0, 1);
      if (dst.startsWith(QLatin1Char('/'))) dst.remove(0, 1);
    }
    Add(full, dst);
  }
}

// A missing destination is always copied, an existing one only when the source is newer. Equal
// versions therefore leave the installed file alone. The counter starts from zero, so the method
// can be run again with another root.
void TzkInstallItems::PrepareCopy(const QString &DstRoot) {
  SetFileDstRoot(DstRoot);
  FiCountToCopy = 0;
  for (const auto &item : FItems) {
    const QString dst = item->Destination();
    bool copy = true;
    if (QFileInfo::exists(dst)) {
      if (goesByTime(*item)) {
        copy = TzkDefs::IsANewerThanB(item->FileSrc(), dst);
      } else {
        const TzkVersionInfo viDst(dst);
        // Two files without version information are never copied over each other.
        copy = item->VersionSrc() && item->VersionSrc()->NewerThan(viDst);
      }
    }
    item->SetDoCopy(copy);
    if (copy) ++FiCountToCopy;
  }
}

// Without a value no checks are made. An empty map is different: it lists nothing, so every copy
// is refused.
void TzkInstallItems::SetCheckSums(std::optional<std::map<QString, QByteArray>> Sums, const QString &SumsRoot) {
  FSums = std::move(Sums);
  FsSumsRoot = SumsRoot;
}

void TzkInstallItems::CopyOne(const TzkInstallItem &item) {
  const QString src = item.FileSrc();
  const QString dst = item.Destination();
  const QString folder = QFileInfo(dst).absolutePath();
  if (!QDir().mkpath(folder)) throw Exception(QStringLiteral("%1: %2").arg(folder, english() ? "cannot be created" : "kan inte skapas"));
  // Copied beside the destination first, so that a failed check or copy leaves the old file.
  const QString part = dst + QStringLiteral(".part");
  // QFile::copy does not overwrite, so a part file left by an interrupted run would make the copy
  // fail.
  QFile::remove(part);
  QFile in(src);
  if (!in.copy(part)) throw Exception(in.errorString());
  if (FSums) {
    // The list is looked up by the source's path relative to the sums' root: "/pkg/bin/a" under
    // "/pkg" has the key "bin/a".
    const QString key = QDir::cleanPath(QDir(FsSumsRoot).relativeFilePath(src));
    const auto it = FSums->find(key);
    // The copy itself is checked: what lands in the program folder is what the list names.
    if (it == FSums->end() || it->second != zkPackageSums::FileSha256(part)) {
      QFile::remove(part);
      throw Exception(english() ? QStringLiteral("The file does not match the package's checksum list (%1)")
                                      .arg(zkPackageSums::FileName())
                                : QStringLiteral("Filen stämmer inte med paketets kontrollsummor (%1)")
                                      .arg(zkPackageSums::FileName()));
    }
  }
  // A read-only source gives a read-only copy. The owner's write permission is needed here
  // already, as setting the file time below opens the copy for writing.
  QFile::setPermissions(part, QFile::permissions(part) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
  // A copy that goes by time keeps its source's: the next package is compared with this one, not
  // with the day it was installed.
  if (goesByTime(item)) {
    QFile copied(part);
    if (!copied.open(QIODevice::ReadWrite) ||
        !copied.setFileTime(QFileInfo(src).lastModified(), QFileDevice::FileModificationTime)) {
      QFile::remove(part);
      throw Exception(copied.errorString());
    }
  }
  // std::rename replaces an existing destination in one step, which QFile::rename refuses to do.
  // The part file lies in the same folder, so the move stays within one file system.
  if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(dst).constData()) != 0) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    QFile::remove(part);
    throw Exception(reason);
  }
  // The archive is unpacked beside itself and also kept: its time is what PrepareCopy compares the
  // next package's archive with.
  if (QFileInfo(dst).suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0) {
    if (zkDefs) zkDefs->UnZip(dst, folder);
    else zkZip::UnZipTo(dst, folder);
  }
}

// Each file has its own try block, so one failure makes the result false without stopping the
// rest.
bool TzkInstallItems::CopyFiles(QStringList &Log) {
  const TzkControlsTexts *t = texts();
  bool result = true;
  for (const auto &item : FItems) {
    if (!item->DoCopy()) continue;
    try {
      Log << (t ? t->TxtInstallCopying : QStringLiteral("Kopierar ")) + item->FileSrc();
      CopyOne(*item);
    } catch (const Exception &e) {
      const QString detail = QStringLiteral("\r\n") + item->FileSrc() + QStringLiteral("\r\n") + item->Destination() +
                             QStringLiteral("\r\n") + e.Message() + QStringLiteral("\r\n");
      Log << FormatMessage(t ? t->TxtInstallCopyingError : QStringLiteral("Fel vid kopiering: %s"), {detail});
      result = false;
    }
    // Keeps the window alive between files. It also lets clicks through, which the wizard must be
    // ready for while this runs.
    QCoreApplication::processEvents();
  }
  return result;
}
