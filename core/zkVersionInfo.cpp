/*
 * Reads a program's version data from a marked block of text inside its file, and places such a
 * block in this program too. The constructor runs the whole read: it clears the fields, names the
 * kind of file, searches for the block, then fills in the texts and last the numbers and flags.
 * The array that holds the block and the search that parses it share one layout, so they must
 * change together. A file that can't be opened or holds no block leaves the version fields empty
 * and raises no error. Two files are compared by their version texts, not by the split numbers.
 */
#include "core/zkVersionInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QMimeDatabase>
#include <QStringList>

#include <cstring>
#include <map>
#include <string_view>

#ifndef MIRVALO_FILE_VERSION
// Used when the build passes no version.
#define MIRVALO_FILE_VERSION "0.0.0.0"
#endif

#ifdef NDEBUG
#define MIRVALO_FILE_FLAGS "0"
#else
// This is bit 0x01, which the reader turns into FbDebugBuild.
#define MIRVALO_FILE_FLAGS "1"
#endif

namespace {

// The block starts with this marker; it is followed by "Name=Value" texts, each ended by a NUL,
// and an empty text ends the block. The fixed part is given by the values FixedFileVersion,
// FileFlags, FileFlagsMask, FileType and FileSubType.
#define MIRVALO_VERSION_MARKER "\x01MirvaloVersionBlock\x01"
// Leaves out the NUL that ends the literal, because in the block the first name follows the marker
// directly.
constexpr std::size_t kMarkerSize = sizeof(MIRVALO_VERSION_MARKER) - 1;

// Kept in every program that links this file. The search below takes its marker from this array
// itself, so the marker text occurs only once in our own programs.
[[gnu::used, gnu::section(".mirvalo_version")]] const char kVersionBlock[] =
    MIRVALO_VERSION_MARKER
    "FileVersion=" MIRVALO_FILE_VERSION "\0"
    "ProductVersion=" MIRVALO_FILE_VERSION "\0"
    "ProductName=Mirvalo\0"
    "FileDescription=Mirvalo\0"
    "FixedFileVersion=" MIRVALO_FILE_VERSION "\0"
    "FileFlags=" MIRVALO_FILE_FLAGS "\0"
    "FileFlagsMask=63\0"
    "FileType=1\0"
    "FileSubType=0\0"
    "\0";

// Counted from the end of the marker. It bounds the work on a chance match, and a block is
// accepted only if its closing empty text lies within it.
constexpr std::size_t kMaxBlockSize = 4096;

// The values of the first well-formed block in data; empty when there is none.
std::map<QString, QString> findBlock(std::string_view data) {
  const std::string_view marker(kVersionBlock, kMarkerSize);
  std::size_t from = 0;
  while (true) {
    const std::size_t at = data.find(marker, from);
    if (at == std::string_view::npos) return {};
    // A match that proves not to be a block is passed by one byte only, so a marker starting
    // inside the rejected bytes is still found.
    from = at + 1;
    std::map<QString, QString> values;
    std::size_t pos = at + kMarkerSize;
    const std::size_t end = std::min(data.size(), pos + kMaxBlockSize);
    bool complete = false;
    while (pos < end) {
      const std::size_t nul = data.find('\0', pos);
      if (nul == std::string_view::npos || nul >= end) break;
      // An empty text is the proper end of the block. A NUL straight after the marker also gets
      // here, but without values the search goes on.
      if (nul == pos) {
        complete = true;
        break;
      }
      const QString entry = QString::fromUtf8(data.data() + pos, qsizetype(nul - pos));
      const qsizetype eq = entry.indexOf(QLatin1Char('='));
      // A text with no "=" or no name before it can't be an entry, so the whole match is dropped
      // with the values gathered so far.
      if (eq <= 0) break;
      // Names are kept in lower case to match the lookup, and a repeated name keeps its last
      // value. Only the first "=" splits: "A=b=c" gives "b=c".
      values[entry.left(eq).toLower()] = entry.mid(eq + 1);
      pos = nul + 1;
    }
    if (complete && !values.empty()) return values;
  }
}

unsigned toUnsigned(const QString &s) {
  bool ok = false;
  // Base 0 follows the prefix, so "63" and "0x3F" give the same number. Text that is unreadable,
  // negative or too large counts as 0.
  const unsigned v = s.trimmed().toUInt(&ok, 0);
  return ok ? v : 0;
}

// A version text's part as a whole number, after trimming blanks.
bool partNumber(const QString &part, qlonglong &value) {
  bool ok = false;
  value = part.trimmed().toLongLong(&ok);
  return ok;
}

}  // namespace

TzkVersionInfo::TzkVersionInfo(const QString &sAppNameWithFullPath) : FsFileName(sAppNameWithFullPath) {
  RetrieveFileVersionInfo();
}

QString TzkVersionInfo::BuildFileVersion() { return QStringLiteral(MIRVALO_FILE_VERSION); }

QString TzkVersionInfo::RunningFileName() {
  // applicationFilePath needs an application object; before there is one, the kernel's link to the
  // running program answers instead.
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
  return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

// FsFileName is left alone on purpose: the read calls this first and then still needs the name.
void TzkVersionInfo::Clear() {
  for (QString *s : {&FsFileType, &FsCompanyName, &FsFileDescription, &FsFileVersion, &FsInternalName,
                     &FsLegalCopyRight, &FsLegalTradeMarks, &FsOriginalFileName, &FsProductName,
                     &FsProductVersion, &FsComments, &FsSpecialBuildStr, &FsPrivateBuildStr,
                     &FsConsoleVersion, &FsFileFunction})
    s->clear();
  FbDebugBuild = FbPreRelease = FbSpecialBuild = FbPrivateBuild = FbPatched = FbInfoInferred = false;
  FnMajorVersion = FnMinorVersion = FnRelease = FnBuild = 0;
}

bool TzkVersionInfo::RetrieveFileVersionInfo() {
  Clear();
  if (!FsFileName.isEmpty())
    FsFileType = QMimeDatabase().mimeTypeForFile(FsFileName).comment().left(80);

  QFile file(FsFileName);
  if (FsFileName.isEmpty() || !file.open(QIODevice::ReadOnly)) return true;
  std::map<QString, QString> values;
  if (file.size() > 0) {
    if (uchar *mapped = file.map(0, file.size())) {
      values = findBlock(std::string_view(reinterpret_cast<const char *>(mapped), std::size_t(file.size())));
      // findBlock returns copies of the texts, so nothing points into the mapping any more.
      file.unmap(mapped);
    } else {
      const QByteArray all = file.readAll();
      values = findBlock(std::string_view(all.constData(), std::size_t(all.size())));
    }
  }
  if (values.empty()) return true;

  const auto value = [&values](const char *name) {
    const auto it = values.find(QString::fromLatin1(name).toLower());
    return it == values.end() ? QString() : it->second;
  };
  FsCompanyName = value("CompanyName");
  FsFileDescription = value("FileDescription");
  FsFileVersion = value("FileVersion").replace(QLatin1Char(','), QLatin1Char('.'));
  FsInternalName = value("InternalName");
  FsLegalCopyRight = value("LegalCopyRight");
  FsLegalTradeMarks = value("LegalTradeMarks");
  FsOriginalFileName = value("OriginalFileName");
  FsProductName = value("ProductName");
  FsProductVersion = value("ProductVersion");
  FsComments = value("Comments");
  FsSpecialBuildStr = value("SpecialBuild");
  FsPrivateBuildStr = value("PrivateBuild");

  // The fixed part.
  const QString fixed = value("FixedFileVersion");
  // Without a fixed part the texts stay filled, while the numbers and flags keep the zeros from
  // Clear.
  if (fixed.isEmpty()) return true;
  const QStringList parts = fixed.split(QLatin1Char('.'));
  int *numbers[] = {&FnMajorVersion, &FnMinorVersion, &FnRelease, &FnBuild};
  // Missing parts stay zero, and each part keeps its low 16 bits: "20.1" gives 20, 1, 0, 0 and a
  // part "65537" gives 1.
  for (int i = 0; i < 4 && i < parts.size(); ++i) *numbers[i] = int(toUnsigned(parts[i]) & 0xFFFF);
  // Only flags that the mask covers count. The mask 63 in our own block covers the six bits tested
  // below; a block without a mask sets no flags.
  const unsigned flags = toUnsigned(value("FileFlags")) & toUnsigned(value("FileFlagsMask"));
  FbDebugBuild = flags & 0x01;
  FbPreRelease = flags & 0x02;
  FbPatched = flags & 0x04;
  FbPrivateBuild = flags & 0x08;
  FbInfoInferred = flags & 0x10;
  FbSpecialBuild = flags & 0x20;
  FsFileFunction = FileFunctionText(toUnsigned(value("FileType")), toUnsigned(value("FileSubType")));
  return true;
}

QString TzkVersionInfo::FileFunctionText(unsigned fileType, unsigned fileSubType) {
  static const char *const drivers[] = {"Unknown Driver", "Printer Driver", "Keyboard Driver",
                                        "Language Driver", "Display Driver", "Mouse Driver",
                                        "Network Driver", "System Driver", "InstallableDriver",
                                        "Sound Driver", "Communications Driver"};
  static const char *const fonts[] = {"Unknown Font", "Raster Font", "Vector Font", "Truetype Font"};
  switch (fileType) {
    case 0: return QStringLiteral("Unknown");
    case 1: return QStringLiteral("Application");
    case 2: return QStringLiteral("DLL");
    // A subtype beyond the table gives an empty text.
    case 3: return fileSubType < std::size(drivers) ? QString::fromLatin1(drivers[fileSubType]) : QString();
    case 4: return fileSubType < std::size(fonts) ? QString::fromLatin1(fonts[fileSubType]) : QString();
    case 5:
      // The number is padded to eight hex digits: 171 gives "000000AB".
      return QStringLiteral("Virtual Defice Identifier = ") +
             QStringLiteral("%1").arg(fileSubType, 8, 16, QLatin1Char('0')).toUpper();
    case 7: return QStringLiteral("Static-link Library");
    default: return {};
  }
}

// Any version beats an empty one, and an empty one beats nothing. If either text lacks a dot, the
// answer is false.
bool TzkVersionInfo::VersionNewer(const QString &sThis, const QString &sOther) {
  if (!sThis.isEmpty() && sOther.isEmpty()) return true;
  if (sThis.isEmpty()) return false;
  if (!sThis.contains(QLatin1Char('.')) || !sOther.contains(QLatin1Char('.'))) return false;
  QStringList a = sThis.split(QLatin1Char('.'));
  QStringList b = sOther.split(QLatin1Char('.'));
  while (a.size() < 4) a << QStringLiteral("0");
  while (b.size() < 4) b << QStringLiteral("0");
  for (int i = 0; i < 4; ++i) {
    qlonglong na = 0, nb = 0;
    int c = 0;
    // Both parts must be numbers to be compared as such; "1b" against "2" is compared as text.
    if (partNumber(a[i], na) && partNumber(b[i], nb))
      c = na < nb ? -1 : (na > nb ? 1 : 0);
    else
      c = QString::compare(a[i], b[i], Qt::CaseInsensitive);
    if (c != 0) return c > 0;
  }
  return false;
}

bool TzkVersionInfo::NewerThan(const TzkVersionInfo &vi) const { return VersionNewer(FsFileVersion, vi.FsFileVersion); }
