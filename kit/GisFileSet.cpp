#include "kit/GisFileSet.h"

#include "kit/GisException.h"
#include "platform/DiskSync.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>
#include <strings.h>

TGIS_FileSetHooks &GisFileSetHooks() {
  static TGIS_FileSetHooks hooks;
  return hooks;
}

QString GisExistingFile(const QString &path) {
  if (GisFileExists(path)) return path;
  const QFileInfo fi(path);
  if (TGIS_FolderListingScope::Active()) {
    const QString name = GisFolderEntryIgnoringCase(fi.path(), fi.fileName());
    return !name.isEmpty() && GisIsFile(fi.path() + u'/' + name) ? fi.path() + u'/' + name : path;
  }
  const QDir dir = fi.dir();
  if (!dir.exists()) return path;
  const QStringList hits = dir.entryList({fi.fileName()}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QString &h : hits)
    if (h.compare(fi.fileName(), Qt::CaseInsensitive) == 0) return dir.filePath(h);
  return path;
}

QString GisFileWithExt(const QString &path, const QString &ext) {
  const QFileInfo fi(path);
  const QString name = fi.fileName();
  const int dot = name.lastIndexOf(u'.');
  const QString base = dot > 0 ? name.left(dot) : name;
  const QString found = GisExistingFile(fi.dir().filePath(base + ext));
  // A companion found in other letters whose base is another layer's (PLAN.PRJ beside PLAN.SHP
  // and plan.shp) belongs to that layer, not to this one.
  const QString foundName = QFileInfo(found).fileName();
  if (dot > 0 && foundName.size() == base.size() + ext.size() && !foundName.startsWith(base)) {
    const QString otherBase = foundName.left(base.size());
    const QStringView mainExt = QStringView(name).mid(dot);
    for (const QString &n : fi.dir().entryList(QDir::Files | QDir::Hidden | QDir::System))
      if (n.size() == otherBase.size() + mainExt.size() && n.startsWith(otherBase) &&
          QStringView(n).mid(otherBase.size()).compare(mainExt, Qt::CaseInsensitive) == 0)
        return fi.dir().filePath(base + ext);
  }
  return found;
}

QString GisTempBesideBase(const QString &path) {
  const QFileInfo fi(path);
  const QString name = fi.completeBaseName();
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const QString base = fi.dir().filePath(
        QStringLiteral("~sav_%1_%2")
            .arg(name, QStringLiteral("%1").arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16, QChar(u'0'))));
    if (QFileInfo::exists(base + QStringLiteral(".tmp"))) continue;
    QFile marker(base + QStringLiteral(".tmp"));
    if (marker.open(QIODevice::NewOnly | QIODevice::WriteOnly)) {
      marker.close();
      marker.remove();
      return base;
    }
    // Not a name taken meanwhile but a folder that cannot be written (or is missing).
    if (!QFileInfo::exists(base + QStringLiteral(".tmp"))) break;
  }
  throw EGIS_Exception(QCoreApplication::translate("GisFileSet", "Cannot write %1: the folder cannot be written")
                           .arg(QDir::toNativeSeparators(path)));
}

void GisRemoveFileSet(const QString &tempBase, const QStringList &exts) {
  for (const QString &ext : exts) QFile::remove(tempBase + ext);
}

namespace {

// One folder's names as read once, with the kind of each entry as the folder gave it.
struct FolderListing {
  std::vector<std::string> names;
  std::vector<unsigned char> types;                 // d_type of names[i]
  std::vector<std::string> saves;                   // the "~sav_" names, the few a recovery looks at
  std::unordered_map<std::string, size_t> byName;   // made on first need
  std::unordered_map<QString, size_t> byFolded;     // case-folded name -> first such name, on need
  int foldedAsks = 0;                               // lookups ignoring case answered by a walk
  std::vector<std::pair<std::string, size_t>> byLower;   // ASCII-lowered names in order, on first need
  // The folder's own entry as it was while the names were read; set only where a later scope may
  // take the names again while the entry is unchanged (reusable).
  struct stat dirStat {};
  bool stamped = false;    // dirStat read, the folder unchanged while its names were read
  bool reusable = false;
  time_t clockGap = 0;   // the wall clock less the steady one when read: a clock set since moves it
};

std::string asciiLower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

struct FolderListingCache {
  int depth = 0;
  std::map<QString, std::shared_ptr<FolderListing>> folders;
  // Names read by earlier scopes on this thread, taken again by a later one while their folder's
  // entry reads as it did: opening the layers of a folder one by one reads it once, not per layer.
  std::map<QString, std::shared_ptr<FolderListing>> earlier;
};
constexpr size_t kEarlierFolders = 64;

FolderListingCache &folderListing() {
  thread_local FolderListingCache cache;
  return cache;
}

bool sameFolderEntry(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The wall clock's seconds less the steady clock's: it stays while nobody sets the clock.
time_t wallClockGap() {
  timespec wall {}, steady {};
  clock_gettime(CLOCK_REALTIME, &wall);
  clock_gettime(CLOCK_MONOTONIC, &steady);
  return wall.tv_sec - steady.tv_sec;
}

// Whether names read now may be taken again while the folder's entry stays as st: on a local file
// system that stamps a folder at every name added, removed or renamed (network, removable and
// user-space file systems may not), and only once the last stamp lies well in the past, since a
// change within the same tick of the clock leaves the stamps as they were.
bool reusableListing(const QByteArray &dir, const struct stat &st) {
  struct statfs fs {};
  if (statfs(dir.constData(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
  case 0xEF53:       // ext2/3/4
  case 0x58465342:   // XFS
  case 0x9123683E:   // Btrfs
  case 0x01021994:   // tmpfs
    break;
  default: return false;
  }
  // The change time, which no program sets back: a change after the reading moves it on, unless
  // the clock itself is set back (earlierFolder then reads again).
  return (GisFileSetHooks().SecondsNow ? GisFileSetHooks().SecondsNow() : time(nullptr)) >= st.st_ctim.tv_sec + 2;
}

std::shared_ptr<FolderListing> readFolder(const QString &dir) {
  const QByteArray path = QFile::encodeName(dir.isEmpty() ? QStringLiteral(".") : dir);
  struct stat before {};
  const bool stamped = ::stat(path.constData(), &before) == 0;
  DIR *d = opendir(path.constData());
  if (!d) return nullptr;
  auto out = std::make_shared<FolderListing>();
  while (const dirent *e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    out->names.emplace_back(e->d_name);
    out->types.push_back(e->d_type);
    if (std::strncmp(e->d_name, "~sav_", 5) == 0) out->saves.emplace_back(e->d_name);
  }
  closedir(d);
  struct stat after {};
  if (stamped && ::stat(path.constData(), &after) == 0 && sameFolderEntry(before, after)) {
    out->dirStat = after;
    out->stamped = true;
    if (reusableListing(path, after)) {
      out->reusable = true;
      out->clockGap = wallClockGap();
    }
  }
  return out;
}

// The names an earlier scope read of the folder, while its entry reads as it did then.
std::shared_ptr<FolderListing> earlierFolder(FolderListingCache &c, const QString &key) {
  const auto it = c.earlier.find(key);
  if (it == c.earlier.end()) return nullptr;
  std::shared_ptr<FolderListing> f = std::move(it->second);
  c.earlier.erase(it);
  struct stat now {};
  if (::stat(QFile::encodeName(key).constData(), &now) != 0 || !sameFolderEntry(now, f->dirStat)) return nullptr;
  if (std::abs(wallClockGap() - f->clockGap) > 1) return nullptr;   // the clock was set meanwhile
  return f;
}

// The folder's names held by the listing scope (read on first need, null when the folder cannot
// be read); null outside a scope.
const std::shared_ptr<FolderListing> *listedFolder(const QString &dir) {
  FolderListingCache &c = folderListing();
  if (c.depth == 0) return nullptr;
  const QString key = QDir::cleanPath(dir.isEmpty() ? QStringLiteral(".") : dir);
  auto it = c.folders.find(key);
  if (it == c.folders.end()) {
    std::shared_ptr<FolderListing> f = earlierFolder(c, key);
    it = c.folders.emplace(key, f ? std::move(f) : readFolder(key)).first;
  }
  return &it->second;
}

// A path as its folder and its name; false for a path whose last part is no plain name.
bool splitPath(const QString &path, QString &dir, QString &name) {
  const qsizetype slash = path.lastIndexOf(u'/');
  dir = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
  name = path.mid(slash + 1);
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

enum class Listed { No, File, Dir, Ask };

// What the folder's names say of path; Ask when they cannot tell (outside a scope, an unreadable
// folder, a link or an entry of unknown kind).
Listed listed(const QString &path) {
  if (folderListing().depth == 0) return Listed::Ask;
  QString dir, name;
  if (!splitPath(path, dir, name)) return Listed::Ask;
  const std::shared_ptr<FolderListing> *held = listedFolder(dir);
  FolderListing *f = held ? held->get() : nullptr;
  if (!f) return Listed::Ask;
  if (f->byName.empty() && !f->names.empty()) {
    f->byName.reserve(f->names.size());
    for (size_t i = 0; i < f->names.size(); ++i) f->byName.emplace(f->names[i], i);
  }
  const auto it = f->byName.find(QFile::encodeName(name).toStdString());
  if (it == f->byName.end()) return Listed::No;
  switch (f->types[it->second]) {
  case DT_REG: return Listed::File;
  case DT_DIR: return Listed::Dir;
  default: return Listed::Ask;
  }
}

// A folder this program changed is read again within a scope.
void folderListingChanged(const QString &dir) {
  folderListing().folders.erase(QDir::cleanPath(dir));
  folderListing().earlier.erase(QDir::cleanPath(dir));
}

} // namespace

TGIS_FolderListingScope::TGIS_FolderListingScope() { ++folderListing().depth; }

TGIS_FolderListingScope::~TGIS_FolderListingScope() {
  FolderListingCache &c = folderListing();
  if (--c.depth != 0) return;
  for (auto &[key, f] : c.folders)
    if (f && f->reusable) c.earlier.insert_or_assign(key, std::move(f));
  c.folders.clear();
  // Not a growing store: past its size the names are read anew.
  if (c.earlier.size() > kEarlierFolders) c.earlier.clear();
}

bool TGIS_FolderListingScope::Active() { return folderListing().depth > 0; }

std::shared_ptr<const std::vector<std::string>> GisFolderNames(const QString &dir) {
  const std::shared_ptr<FolderListing> *held = listedFolder(dir);
  // Shares the listing, which the caller may keep past the scope.
  const std::shared_ptr<FolderListing> f = held ? *held : readFolder(dir);
  return f ? std::shared_ptr<const std::vector<std::string>>(f, &f->names) : nullptr;
}

bool GisFileExists(const QString &path) {
  const Listed l = listed(path);
  return l == Listed::Ask ? QFileInfo::exists(path) : l != Listed::No;
}

bool GisIsFile(const QString &path) {
  const Listed l = listed(path);
  return l == Listed::Ask ? QFileInfo(path).isFile() : l == Listed::File;
}

std::vector<std::string> GisFolderNamesStartingWith(const QString &dir, const QByteArray &prefix) {
  std::vector<std::string> out;
  const std::shared_ptr<FolderListing> *held = listedFolder(dir);
  const std::shared_ptr<FolderListing> f = held ? *held : readFolder(dir);
  if (!f) return out;
  if (!held) {
    for (const std::string &name : f->names)
      if (name.size() >= size_t(prefix.size()) && strncasecmp(name.c_str(), prefix.constData(), size_t(prefix.size())) == 0)
        out.push_back(name);
    return out;
  }
  // Within a scope the same folder is asked once per image: a sorted list, not a walk of all names.
  if (f->byLower.empty() && !f->names.empty()) {
    f->byLower.reserve(f->names.size());
    for (size_t i = 0; i < f->names.size(); ++i) f->byLower.emplace_back(asciiLower(f->names[i]), i);
    std::sort(f->byLower.begin(), f->byLower.end());
  }
  const std::string low = asciiLower(prefix.toStdString());
  std::vector<size_t> hits;
  for (auto it = std::lower_bound(f->byLower.begin(), f->byLower.end(), std::pair<std::string, size_t>(low, 0));
       it != f->byLower.end() && it->first.compare(0, low.size(), low) == 0; ++it)
    hits.push_back(it->second);
  // In the folder's own order, as a walk of its names gives them.
  std::sort(hits.begin(), hits.end());
  for (const size_t i : hits) out.push_back(f->names[i]);
  return out;
}

QString GisFolderEntryIgnoringCase(const QString &dir, const QString &name) {
  const std::shared_ptr<FolderListing> *held = listedFolder(dir);
  FolderListing *f = held ? held->get() : nullptr;
  if (!held) {
    const QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (names.contains(name)) return name;
    for (const QString &n : names)
      if (n.compare(name, Qt::CaseInsensitive) == 0) return n;
    return {};
  }
  if (!f) return {};
  if (listed(dir + u'/' + name) != Listed::No) return name;
  // A layer's open asks for its few missing companions: a walk of the names answers them without
  // folding every name of a large folder; a scope that asks many times gets the folded table.
  if (f->byFolded.empty() && ++f->foldedAsks <= 4) {
    const QByteArray wanted = QFile::encodeName(name);
    const auto ascii = [](const char *p, size_t n) { return std::all_of(p, p + n, [](char c) { return (c & 0x80) == 0; }); };
    const bool wantedAscii = ascii(wanted.constData(), size_t(wanted.size()));
    for (const std::string &n : f->names) {
      // ASCII against ASCII differs in ASCII letters only; anything else is compared as Qt folds it.
      const bool match = wantedAscii && ascii(n.data(), n.size())
                             ? n.size() == size_t(wanted.size()) && strncasecmp(n.c_str(), wanted.constData(), n.size()) == 0
                             : QFile::decodeName(n.c_str()).compare(name, Qt::CaseInsensitive) == 0;
      if (match) return QFile::decodeName(n.c_str());
    }
    return {};
  }
  if (f->byFolded.empty() && !f->names.empty()) {
    f->byFolded.reserve(f->names.size());
    for (size_t i = 0; i < f->names.size(); ++i)
      f->byFolded.emplace(QFile::decodeName(f->names[i].c_str()).toCaseFolded(), i);   // the first of a kind stays
  }
  const auto it = f->byFolded.find(name.toCaseFolded());
  return it == f->byFolded.end() ? QString() : QFile::decodeName(f->names[it->second].c_str());
}

namespace {

using namespace std::chrono_literals;

const QString kFileSetJournalExt = QStringLiteral(".~set");
const QString kFileSetLockExt = QStringLiteral(".~lock");
// A lock whose holder is gone is taken over at once; one older than this even when its number
// names a running process (numbers are reused).
constexpr auto kFileSetStaleLock = 1h;
// Temporary files of a save without a journal are removed once none of them changed for this
// long: until then they may belong to a save still being written.
constexpr qint64 kFileSetLeftoverSecs = 30 * 60;

QString fileSetAside(const QString &base, const QString &ext) {
  return base + QStringLiteral(".~") + ext.mid(1);
}

QString trFileSet(const char *text) { return QCoreApplication::translate("GisFileSet", text); }

bool fileSetRename(const QString &from, const QString &to) {
  // Over an existing file in one step, which QFile::rename will not do.
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Whether a and b are one file (two names of it), both existing.
bool fileSetSameFile(const QString &a, const QString &b) {
  struct stat sa {}, sb {};
  return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A second name to for the file from: a hard link, or where the file system has none (or will
// not link this file) a copy (then copied is set), written under a name of its own, flushed and
// only then renamed to to: once from is replaced it may be the old file's only copy.
bool fileSetSecondName(const QString &from, const QString &to, QString &why, bool *copied = nullptr) {
  QFile::remove(to);
  const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
  const int err = GisFileSetHooks().Link ? GisFileSetHooks().Link(from, to) : (::link(f.constData(), t.constData()) == 0 ? 0 : errno);
  if (err == 0) return true;
  if (copied) *copied = true;
  const QString part = to + QStringLiteral(".part");
  QFile::remove(part);
  QFile in(from);
  const int refused = GisFileSetHooks().Copy ? GisFileSetHooks().Copy(from, part) : 0;
  if (refused != 0 || !in.copy(part)) {
    why = refused != 0 ? QString::fromLocal8Bit(std::strerror(refused)) : in.errorString();
    QFile::remove(part);
    return false;
  }
  if (!SyncFile(part, why) || !fileSetRename(part, to)) {
    if (why.isEmpty()) why = QString::fromLocal8Bit(std::strerror(errno));
    QFile::remove(part);
    return false;
  }
  return true;
}

// Temporary files of saves of the set named name, by their temporary base (also those of a
// temporary layer written from a temporary name, "~sav_~sav_...").
std::map<QString, QStringList> fileSetLeftovers(const QDir &dir, const QString &name) {
  std::map<QString, QStringList> out;
  const std::shared_ptr<FolderListing> *held = listedFolder(dir.path());
  const std::shared_ptr<FolderListing> listing = held ? *held : readFolder(dir.path());
  if (!listing || listing->saves.empty()) return out;
  const QRegularExpression re(QStringLiteral("^((?:~sav_)+%1(?:_[0-9a-f]{6})+)(\\..*)?$")
                                  .arg(QRegularExpression::escape(name)));
  // Only the few temporary names are decoded.
  for (const std::string &raw : listing->saves) {
    const QString f = QFile::decodeName(raw.c_str());
    const QRegularExpressionMatch m = re.match(f);
    if (m.hasMatch() && GisIsFile(dir.filePath(f))) out[m.captured(1)] << dir.filePath(f);
  }
  return out;
}

bool fileSetUntouchedForAWhile(const QStringList &files) {
  const QDateTime now = QDateTime::currentDateTime();
  for (const QString &f : files) {
    const QDateTime t = QFileInfo(f).lastModified();
    if (!t.isValid() || std::abs(t.secsTo(now)) < kFileSetLeftoverSecs) return false;
  }
  return true;
}

struct FileSetJournal {
  QString temp;           // the temporary base's file name
  QStringList added;      // extensions of the new set
  QStringList dropped;    // extensions whose old file has no new counterpart
  // The old file's own name by extension where it is not the set's name (other letters); only
  // such a name is removed as the old file beside its new one.
  std::map<QString, QString> names;
};

// The set's own file for ext: base+ext, else one of that name in other letters (the extension's
// first), but never a companion of another layer: where the folder holds a main file (mainExt) of
// that other base, PLAN.SHP beside plan.shp, its companions are that layer's. base+ext when the
// set has none.
QString fileSetMember(const QString &base, const QString &ext, const QString &mainExt) {
  const QString exact = base + ext;
  if (QFileInfo::exists(exact)) return exact;
  const QFileInfo fi(exact);
  const QString own = fi.fileName().chopped(ext.size());
  const std::shared_ptr<FolderListing> listing = readFolder(fi.path());
  if (!listing) return exact;
  QStringList names;
  for (const std::string &raw : listing->names) names << QFile::decodeName(raw.c_str());
  const auto anotherLayers = [&](const QString &otherBase) {
    return !mainExt.isEmpty() && std::any_of(names.begin(), names.end(), [&](const QString &n) {
      return n.size() == otherBase.size() + mainExt.size() && n.startsWith(otherBase) &&
             QStringView(n).mid(otherBase.size()).compare(mainExt, Qt::CaseInsensitive) == 0;
    });
  };
  QString other;
  for (const QString &n : names) {
    if (n.compare(fi.fileName(), Qt::CaseInsensitive) != 0 || !QFileInfo(fi.dir().filePath(n)).isFile()) continue;
    const QString nBase = n.chopped(ext.size());
    if (nBase == own) return fi.dir().filePath(n);
    if (other.isEmpty() && !anotherLayers(nBase)) other = fi.dir().filePath(n);
  }
  return other.isEmpty() ? exact : other;
}

void fileSetJournalWrite(const QString &file, const QString &tempBase, const FileSetJournal &j) {
  QByteArray text = "fileset 1\ntemp " + QFileInfo(tempBase).fileName().toUtf8() + '\n';
  for (const QString &e : j.added) text += "new " + e.toUtf8() + '\n';
  for (const QString &e : j.dropped) text += "old " + e.toUtf8() + '\n';
  // Only where there are such names, so that a journal without them stays what older builds read.
  for (const auto &[e, n] : j.names) text += "name " + e.toUtf8() + ' ' + n.toUtf8() + '\n';
  QSaveFile f(file);
  QString why;
  if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) why = f.errorString();
  // On the disk before its name: a journal must not survive a power loss empty.
  else if (SyncOpenFile(f, why) && !f.commit()) why = f.errorString();
  if (!why.isEmpty()) throw EGIS_Exception(trFileSet("Cannot write %1: %2").arg(file, why));
}

// The journal of a set; nothing when it is not one this code wrote (its names become paths, so
// only names of files beside the set are taken, an old file's name only as the set's name, name,
// in other letters).
std::optional<FileSetJournal> fileSetJournalRead(const QString &file, const QString &name) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QStringList lines = QString::fromUtf8(f.read(64 * 1024)).split(u'\n', Qt::SkipEmptyParts);
  if (lines.value(0) != QLatin1String("fileset 1")) return std::nullopt;
  // Names of files in the set's own folder only.
  static const QRegularExpression tempRe(QStringLiteral("^~sav_[^/\\\\]+$"));
  static const QRegularExpression extRe(QStringLiteral("^\\.[^/\\\\]{1,32}$"));
  FileSetJournal j;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString key = lines[i].section(u' ', 0, 0), value = lines[i].section(u' ', 1);
    const bool ext = extRe.match(value).hasMatch() && !value.contains(QLatin1String(".."));
    if (key == QLatin1String("temp") && tempRe.match(value).hasMatch() && j.temp.isEmpty()) j.temp = value;
    else if (key == QLatin1String("new") && ext) j.added << value;
    else if (key == QLatin1String("old") && ext) j.dropped << value;
    else if (key == QLatin1String("name")) {
      const QString e = value.section(u' ', 0, 0), n = value.section(u' ', 1);
      if (!extRe.match(e).hasMatch() || n.compare(name + e, Qt::CaseInsensitive) != 0 || n.contains(u'/')) return std::nullopt;
      j.names[e] = n;
    } else return std::nullopt;
  }
  if (j.temp.isEmpty() || j.added.isEmpty()) return std::nullopt;
  return j;
}

// Carries a journalled replacement through; true when nothing of it is left but the journal's
// removal, which it does too.
bool fileSetRollForward(const QString &base, const QString &journal, const FileSetJournal &j) {
  const QDir dir = QFileInfo(base).dir();
  const QString tempBase = dir.filePath(j.temp);
  // The old file of ext: the name the journal gives, else the set's own (an older journal names
  // none), which the new one replaces under its own name before it takes the set's.
  const auto oldFile = [&](const QString &ext, bool orOtherLetters) {
    const auto it = j.names.find(ext);
    if (it != j.names.end()) return dir.filePath(it->second);
    return orOtherLetters ? fileSetMember(base, ext, j.added.value(0)) : base + ext;
  };
  // Whether the folder holds the name itself: where letter case does not count, a name in other
  // letters is the same entry and no second file.
  const auto listed = [&](const QString &path) {
    const std::shared_ptr<FolderListing> names = readFolder(dir.path());
    const std::string n = QFile::encodeName(QFileInfo(path).fileName()).toStdString();
    return names && std::find(names->names.begin(), names->names.end(), n) != names->names.end();
  };
  bool ok = true;
  for (const QString &ext : j.added) {
    const QString tmp = tempBase + ext, dst = base + ext;
    // Without the temporary file the new one is already in place, maybe still under the old name.
    const QString old = oldFile(ext, true);
    // A temporary name that is the file in place (an undoing stopped gave it back as a second
    // name) only goes: a rename between two names of one file does nothing.
    bool placedNow = false;
    if (fileSetSameFile(tmp, old) || fileSetSameFile(tmp, dst)) ok = QFile::remove(tmp) && ok;
    else if (QFileInfo::exists(tmp)) ok = (placedNow = fileSetRename(tmp, old)) && ok;
    QFile::remove(tmp + QStringLiteral(".part"));
    // The new file under the old name takes the set's, unless the new one is there already.
    if (old != dst && QFileInfo::exists(old) && (placedNow || !listed(dst))) ok = fileSetRename(old, dst) && ok;
  }
  // An old file the journal names in other letters, still beside its new one (an undoing stopped
  // put it back), goes, where both names are entries of their own. Other names in other letters
  // are another layer's.
  for (const QString &ext : j.added) {
    const QString old = oldFile(ext, false), dst = base + ext;
    if (old != dst && listed(old) && listed(dst)) ok = QFile::remove(old) && ok;
  }
  for (const QString &ext : j.dropped) {
    const QString old = oldFile(ext, false);
    if (QFileInfo::exists(old)) ok = QFile::remove(old) && ok;
  }
  // The new names on the disk before the journal that would put them there again goes.
  QString why;
  if (!ok || !SyncFolder(QFileInfo(base).absolutePath(), why)) return false;
  for (const QString &ext : j.added + j.dropped) {
    QFile::remove(fileSetAside(base, ext));
    QFile::remove(fileSetAside(base, ext) + QStringLiteral(".part"));   // a copy the save was making
  }
  if (!QFile::remove(journal)) return false;
  // A journal whose removal a power loss undoes only repeats this.
  SyncFolder(QFileInfo(base).absolutePath(), why);
  return true;
}

// The old files an older build moved aside go back in place.
bool fileSetAsidesBack(const QString &base, const QString &mainPath, const QStringList &exts) {
  bool ok = true;
  for (qsizetype i = 0; i < exts.size(); ++i) {
    const QString aside = fileSetAside(base, exts[i]);
    if (!QFileInfo::exists(aside)) continue;
    const QString existing = fileSetMember(base, exts[i], exts[0]);
    const QString dst = QFileInfo::exists(existing) ? existing : (i == 0 ? mainPath : base + exts[i]);
    ok = fileSetRename(aside, dst) && ok;
  }
  // Back on the disk before the temporary files that show the save was interrupted go.
  QString why;
  return ok && SyncFolder(QFileInfo(base).absolutePath(), why);
}

void fileSetLog(const QString &base, const char *what) {
  qWarning("Layer files %s: %s", qUtf8Printable(QDir::toNativeSeparators(base)), what);
}

// The recovery proper, with the set's lock held; keepTemp is a temporary base not to touch.
bool fileSetRecoverLocked(const QString &base, const QString &mainPath, const QStringList &exts,
                          const QString &keepTemp) {
  const QFileInfo fi(base);
  const QDir dir = fi.dir();
  const QString name = fi.fileName();
  const QString journal = base + kFileSetJournalExt;
  std::map<QString, QStringList> leftovers = fileSetLeftovers(dir, name);
  leftovers.erase(QFileInfo(keepTemp).fileName());
  const auto removeLeftovers = [&](bool onlyOld) {
    bool any = false;
    for (const auto &[temp, files] : leftovers) {
      if (onlyOld && !fileSetUntouchedForAWhile(files)) continue;
      for (const QString &f : files) QFile::remove(f);
      any = true;
    }
    return any;
  };
  if (QFileInfo::exists(journal)) {
    const std::optional<FileSetJournal> j = fileSetJournalRead(journal, name);
    if (!j) {
      fileSetLog(base, "the journal of an interrupted save cannot be read; the files are left as they are");
      return false;
    }
    leftovers.erase(j->temp);
    if (!fileSetRollForward(base, journal, *j)) {
      fileSetLog(base, "an interrupted save cannot be completed; the files are left as they are");
      return false;
    }
    removeLeftovers(true);
    fileSetLog(base, "an interrupted save was completed");
    return true;
  }
  // A ".~ext" that is the file in place (a second name a stopped save left) is no old file to
  // put back: it goes, so that it never returns over a file another program saves there later.
  bool stale = false;
  for (const QString &ext : exts) {
    const QString aside = fileSetAside(base, ext);
    if (fileSetSameFile(aside, fileSetMember(base, ext, exts[0]))) stale = QFile::remove(aside) || stale;
  }
  bool asides = false;
  for (const QString &ext : exts) asides = asides || QFileInfo::exists(fileSetAside(base, ext));
  const bool mainMissing = !QFileInfo::exists(GisExistingFile(mainPath));
  if (asides && (!leftovers.empty() || mainMissing)) {
    if (!fileSetAsidesBack(base, mainPath, exts)) {
      fileSetLog(base, "the old files of an interrupted save cannot be put back");
      return false;
    }
    removeLeftovers(false);
    fileSetLog(base, "an interrupted save was undone, the files before it are back");
    return true;
  }
  if (!removeLeftovers(true)) {
    if (stale) fileSetLog(base, "the second names an unfinished save left were removed");
    return stale;
  }
  fileSetLog(base, "the temporary files of an unfinished save were removed");
  return true;
}

// Whether the set may need recovery, by looking only (no lock file is made for a whole set);
// withOldLeftovers counts temporary files of a save that never reached its journal too.
bool fileSetMayNeedRecovery(const QString &base, const QString &mainPath, const QStringList &exts,
                            bool withOldLeftovers = true) {
  if (GisFileExists(base + kFileSetJournalExt)) return true;
  const std::map<QString, QStringList> leftovers = fileSetLeftovers(QFileInfo(base).dir(), QFileInfo(base).fileName());
  for (const QString &ext : exts)
    if (GisFileExists(fileSetAside(base, ext)))
      if (!leftovers.empty() || !GisFileExists(GisExistingFile(mainPath))) return true;
  if (withOldLeftovers)
    for (const auto &[temp, files] : leftovers)
      if (fileSetUntouchedForAWhile(files)) return true;
  return false;
}

} // namespace

bool GisRecoverFileSet(const QString &path, const QStringList &exts) {
  const QFileInfo fi(path);
  if (fi.completeBaseName().isEmpty()) return false;
  const std::shared_ptr<FolderListing> *held = listedFolder(fi.path());
  // Names a scope read a while ago are looked at again when the folder changed since: another
  // program's save may have begun or ended there. A change within the clock tick they were read
  // in, or on a file system that does not stamp its folders, stays unseen within this scope.
  if (held && *held) {
    struct stat now {};
    if (!(*held)->stamped || ::stat(QFile::encodeName(fi.path()).constData(), &now) != 0 ||
        !sameFolderEntry(now, (*held)->dirStat)) {
      folderListingChanged(fi.path());
      held = listedFolder(fi.path());
    }
  }
  if (!(held && *held) && !fi.dir().exists()) return false;
  const QString base = fi.dir().filePath(fi.completeBaseName());
  if (!fileSetMayNeedRecovery(base, path, exts)) return false;
  // From here the folder is read again whatever happens: another program's save may finish while
  // this one waits for its lock, the lock is a file of the folder, and a recovery may stop partway.
  struct ReadAgain {
    QString dir;
    ~ReadAgain() { folderListingChanged(dir); }
  } readAgain{fi.path()};
  QLockFile lock(base + kFileSetLockExt);
  lock.setStaleLockTime(kFileSetStaleLock);
  // Another program's replacement takes moments; its files are read after it.
  if (!lock.tryLock(5s)) return false;
  return fileSetRecoverLocked(base, path, exts, QString());
}

bool GisFileSetInterrupted(const QString &path, const QStringList &exts) {
  const QFileInfo fi(path);
  if (fi.completeBaseName().isEmpty()) return false;
  return fileSetMayNeedRecovery(fi.dir().filePath(fi.completeBaseName()), path, exts, false);
}

void GisReplaceFileSet(const QString &base, const QString &tempBase, const QStringList &exts,
                       const std::function<void(const QString &)> &stage) {
  // However it ends, the folder's names may have changed.
  struct ListingChanged {
    QString dir;
    ~ListingChanged() { folderListingChanged(dir); }
  } listingChanged{QFileInfo(base).path()};
  QLockFile lock(base + kFileSetLockExt);
  lock.setStaleLockTime(kFileSetStaleLock);
  const QString mainPath = base + exts.value(0);
  if (exts.isEmpty() || !QFileInfo::exists(tempBase + exts[0])) {
    GisRemoveFileSet(tempBase, exts);
    throw EGIS_Exception(trFileSet("Cannot write %1: the new file is missing").arg(mainPath));
  }
  if (!lock.tryLock(10s)) {
    GisRemoveFileSet(tempBase, exts);
    if (lock.error() == QLockFile::LockFailedError)
      throw EGIS_Exception(trFileSet("Cannot write %1: another program is saving it").arg(mainPath));
    throw EGIS_Exception(trFileSet("Cannot write %1: the folder cannot be written").arg(mainPath));
  }
  // What an earlier save left half done is finished first.
  fileSetRecoverLocked(base, mainPath, exts, tempBase);

  // Each old file where it is, its own name in the journal where that is in other letters.
  FileSetJournal journal;
  std::map<QString, QString> curOf;
  for (const QString &ext : exts) {
    const QString cur = fileSetMember(base, ext, exts[0]);
    const bool had = QFileInfo::exists(cur);
    if (had) curOf[ext] = cur;
    if (had && cur != base + ext) journal.names[ext] = QFileInfo(cur).fileName();
    if (QFileInfo::exists(tempBase + ext)) journal.added << ext;
    else if (had) journal.dropped << ext;
  }
  const QString journalFile = base + kFileSetJournalExt;
  // One old file: where it is (cur), its copy for undoing (aside), and, once its replacement is
  // renamed over it, where the new file is (at).
  // moved: the file itself went aside, as where no copy of it fits.
  struct Old {
    QString ext, cur, aside, at;
    bool dropped = false, moved = false;
  };
  // One new file placed: the old one it replaced (null for a file the old set lacked); moved: the
  // undoing took it back to its temporary name.
  struct Placed {
    QString ext, tmp, at;
    const Old *old = nullptr;
    bool moved = false;
  };
  std::vector<Old> asideDone;
  std::vector<Placed> placedDone;
  asideDone.reserve(size_t(exts.size()));
  bool journalDone = false;
  // Each flush in its place, or the save fails: after a power loss the journal must find the
  // files it names written, and the renames must be on the disk before the journal goes.
  const QString dir = QFileInfo(base).absolutePath();
  QString why;
  const auto flushed = [&](bool ok) {
    if (!ok) throw EGIS_Exception(trFileSet("Cannot write %1: %2").arg(mainPath, why));
  };
  // Every step undone in reverse; the journal goes only when that worked, else it carries the
  // new set through at the next recovery. A placed file first gets its temporary name back as a
  // second name, so that the journal finds it there whenever the undoing stops. The new files go
  // once the journal's removal is on the disk: a journal that a power loss brings back must find
  // them.
  auto rollback = [&]() {
    QString ignored;
    bool ok = true;
    // Where no copy fits, the new file itself goes back to that name (the old way: a moment
    // without it).
    for (auto it = placedDone.rbegin(); it != placedDone.rend() && ok; ++it)
      if (!fileSetSecondName(it->at, it->tmp, ignored)) ok = it->moved = fileSetRename(it->at, it->tmp);
    if (!ok || (!placedDone.empty() && !SyncFolder(dir, ignored))) return;
    for (auto it = placedDone.rbegin(); it != placedDone.rend(); ++it) {
      if (!it->old) {
        if (!it->moved) ok = QFile::remove(it->at) && ok;
        continue;
      }
      // The old file over the new one in one step, under the name it had.
      ok = fileSetRename(it->old->aside, it->old->cur) && ok;
      if (!it->moved && it->at != it->old->cur) ok = QFile::remove(it->at) && ok;
    }
    // Old files moved aside and not replaced come back.
    for (auto it = asideDone.rbegin(); it != asideDone.rend(); ++it) {
      const bool replaced = std::any_of(placedDone.begin(), placedDone.end(), [&](const Placed &p) { return p.old == &*it; });
      if (it->dropped || (it->moved && !replaced)) ok = fileSetRename(it->aside, it->cur) && ok;
    }
    if (!ok) return;
    // The second names of old files never replaced go while the journal still stands: left
    // without it, a later recovery would take them for an older build's and put them back over
    // whatever another program saved meanwhile.
    for (const Old &o : asideDone) QFile::remove(o.aside);
    if (journalDone) {
      QFile::remove(journalFile);
      if (!SyncFolder(dir, ignored)) return;
    }
    GisRemoveFileSet(tempBase, exts);
  };
  try {
    for (const QString &ext : journal.added) flushed(SyncFile(tempBase + ext, why));
    // 0. The commit point: the complete new set is named in the journal.
    if (stage) stage(QStringLiteral("journal"));
    fileSetJournalWrite(journalFile, tempBase, journal);
    journalDone = true;
    flushed(SyncFolder(dir, why));
    // 1. A copy of each old file under its ".~ext" name (a second name where the file system
    // has them), the file itself staying in place; one the new set lacks is moved there, so that
    // no old .prj, .cpg or index describes the new files.
    bool copied = false;
    for (const QString &ext : exts) {
      const auto known = curOf.find(ext);
      if (known == curOf.end() || !QFileInfo::exists(known->second)) continue;
      const QString cur = known->second;
      Old old{ext, cur, fileSetAside(base, ext), {}, !journal.added.contains(ext)};
      QFile::remove(old.aside);
      if (stage) stage(QStringLiteral("aside") + ext);
      QString failed;
      // Where no copy fits (a full memory stick) the file is moved aside as saves did before: the
      // set lacks it until its new one comes, but the save works.
      if (!old.dropped && !fileSetSecondName(cur, old.aside, failed, &copied)) old.moved = true;
      if ((old.dropped || old.moved) && !fileSetRename(cur, old.aside))
        throw EGIS_Exception(trFileSet("Cannot move %1 aside").arg(cur) + (failed.isEmpty() ? QString() : QStringLiteral(": ") + failed));
      asideDone.push_back(old);
    }
    // The copies' names on the disk before the files they keep are replaced.
    if (copied) flushed(SyncFolder(dir, why));
    // 2. Each new file renamed over its old one, which rename does in one step: every file of the
    // set is there at every moment. An old file named in other letters is replaced under its own
    // name, which then takes the set's.
    for (const QString &ext : journal.added) {
      const QString tmp = tempBase + ext;
      const QString dst = base + ext;
      const auto old = std::find_if(asideDone.begin(), asideDone.end(), [&ext](const Old &o) { return o.ext == ext; });
      Placed placed{ext, tmp, old != asideDone.end() ? old->cur : dst, old != asideDone.end() ? &*old : nullptr};
      if (stage) stage(QStringLiteral("place") + ext);
      if (!fileSetRename(tmp, placed.at)) throw EGIS_Exception(trFileSet("Cannot write %1").arg(dst));
      placedDone.push_back(placed);
      if (placed.at != dst && !fileSetRename(placed.at, dst)) throw EGIS_Exception(trFileSet("Cannot write %1").arg(dst));
      placedDone.back().at = dst;
    }
    flushed(SyncFolder(dir, why));
  } catch (...) {
    rollback();
    throw;
  }
  // 3. Only now is the old set gone for good, and the journal last.
  for (const Old &o : asideDone) {
    if (stage) stage(QStringLiteral("drop") + o.ext);
    QFile::remove(o.aside);
  }
  if (stage) stage(QStringLiteral("done"));
  QFile::remove(journalFile);
  flushed(SyncFolder(dir, why));
}
