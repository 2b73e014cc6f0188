/*
 * Keeps trees of named keys and typed values, one JSON file per hive, and gives registry-like
 * access to them. A TRegistry object holds only a hive, a path and a read-only flag; the trees
 * live in a process-wide cache under one mutex, and each call looks its key up again. Reads bring
 * the cache in step with the file and run a callback on the tree. Changes also take a lock file
 * against other processes, run their callback on the fresh tree and replace the file as a whole
 * when something changed.
 */
#include "platform/Registry.h"

#include "platform/DiskSync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QDateTime>
#include <QtGlobal>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only the field that belongs to the type carries data. The type rdUnknown doubles as the answer
// for a value that does not exist.
struct Value {
  QString name{};
  TRegDataType type = TRegDataType::rdUnknown;
  QString text{};
  qint32 integer = 0;
  double real = 0;
};

// Child keys are held by pointer, so a Node stays where it is when its parent's list grows; values
// lie in the vector itself and may move when one is added. Names within either list are kept
// unique without regard to case.
struct Node {
  QString name;
  std::vector<Value> values;
  std::vector<std::unique_ptr<Node>> keys;
};

bool SameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

Node *ChildOf(const Node &node, const QString &name) {
  for (const auto &k : node.keys)
    if (SameName(k->name, name)) return k.get();
  return nullptr;
}

const Value *ValueOf(const Node &node, const QString &name) {
  for (const auto &v : node.values)
    if (SameName(v.name, name)) return &v;
  return nullptr;
}

// An empty path gives the root itself. The const_cast lets readers and writers share one search;
// readers must keep the result const.
Node *Find(const Node &root, const QStringList &path) {
  Node *node = const_cast<Node *>(&root);
  for (const QString &part : path) {
    node = ChildOf(*node, part);
    if (!node) return nullptr;
  }
  return node;
}

// Creates just the levels that are lacking: for A\B\C with A present, it adds B and C. The created
// flag is set but never cleared here, so the caller starts it at false.
Node &Ensure(Node &root, const QStringList &path, bool &created) {
  Node *node = &root;
  for (const QString &part : path) {
    Node *child = ChildOf(*node, part);
    if (!child) {
      node->keys.push_back(std::make_unique<Node>());
      child = node->keys.back().get();
      child->name = part;
      created = true;
    }
    node = child;
  }
  return *node;
}

// Copies the whole subtree; only the top node takes the new name.
std::unique_ptr<Node> Copy(const Node &from, const QString &name) {
  auto to = std::make_unique<Node>();
  to->name = name;
  to->values = from.values;
  for (const auto &k : from.keys) to->keys.push_back(Copy(*k, k->name));
  return to;
}

QString KeyText(const QStringList &path) { return "\\" + path.join('\\'); }

// --- File format ---------------------------------------------------------------------------------
// {"Format": "Mirvalo settings", "Version": 1, "Root": node}; node = {"Name", "Values": [{"Name",
// "Type": "String"|"Integer"|"Float", "Data"}], "Keys": [node, ...]}. Floats are kept as text so that
// every double (infinities and NaN included) survives exactly.

const char *const kFormat = "Mirvalo settings";

// FromJson compares against these same words, so a change here must be made there as well. An
// unknown type gives an empty string, which FromJson rejects.
QString TypeName(TRegDataType t) {
  switch (t) {
  case TRegDataType::rdString: return QStringLiteral("String");
  case TRegDataType::rdInteger: return QStringLiteral("Integer");
  case TRegDataType::rdFloat: return QStringLiteral("Float");
  case TRegDataType::rdUnknown: break;
  }
  return QString();
}

// Empty lists are left out of the file; FromJson reads an absent list as an empty one.
QJsonObject ToJson(const Node &node) {
  QJsonObject o;
  o["Name"] = node.name;
  if (!node.values.empty()) {
    QJsonArray values;
    for (const Value &v : node.values) {
      QJsonObject jv;
      jv["Name"] = v.name;
      jv["Type"] = TypeName(v.type);
      // Floats are written with the fewest digits that read back to the same double, so 0.1 is
      // stored as "0.1".
      if (v.type == TRegDataType::rdString) jv["Data"] = v.text;
      else if (v.type == TRegDataType::rdInteger) jv["Data"] = v.integer;
      else jv["Data"] = QString::number(v.real, 'g', QLocale::FloatingPointShortest);
      values.append(jv);
    }
    o["Values"] = values;
  }
  if (!node.keys.empty()) {
    QJsonArray keys;
    for (const auto &k : node.keys) keys.append(ToJson(*k));
    o["Keys"] = keys;
  }
  return o;
}

// Stops at the first fault and may leave the node half filled, so the caller has to discard the
// tree when this returns false.
bool FromJson(const QJsonObject &o, Node &node) {
  if (!o.value("Name").isString()) return false;
  node.name = o.value("Name").toString();
  // Names already read, case-folded: a file with many values in one key loads in linear time.
  QSet<QString> seen;
  for (const QJsonValue &jv : o.value("Values").toArray()) {
    const QJsonObject vo = jv.toObject();
    Value v;
    if (!vo.value("Name").isString()) return false;
    v.name = vo.value("Name").toString();
    const QString type = vo.value("Type").toString();
    const QJsonValue data = vo.value("Data");
    if (type == "String" && data.isString()) {
      v.type = TRegDataType::rdString;
      v.text = data.toString();
    } else if (type == "Integer" && data.isDouble()) {
      const double d = data.toDouble();
      // JSON numbers arrive as doubles, so the value must be whole and fit 32 bits before the
      // cast: 3.5 and 2147483648 are both refused.
      if (d != std::floor(d) || d < INT32_MIN || d > INT32_MAX) return false;
      v.type = TRegDataType::rdInteger;
      v.integer = qint32(d);
    } else if (type == "Float" && data.isString()) {
      bool ok = false;
      v.real = data.toString().toDouble(&ok);
      if (!ok) return false;
      v.type = TRegDataType::rdFloat;
    } else {
      return false;
    }
    // Of names that differ only in case, the first in the file wins, which keeps the rule of
    // unique names that lookups rely on.
    if (!seen.contains(v.name.toCaseFolded())) {
      seen.insert(v.name.toCaseFolded());
      node.values.push_back(std::move(v));
    }
  }
  // Values and keys have separate name spaces: a key may bear the name of a value beside it.
  seen.clear();
  for (const QJsonValue &jk : o.value("Keys").toArray()) {
    auto child = std::make_unique<Node>();
    // One bad key anywhere below makes the whole file count as damaged.
    if (!jk.isObject() || !FromJson(jk.toObject(), *child)) return false;
    if (!seen.contains(child->name.toCaseFolded())) {
      seen.insert(child->name.toCaseFolded());
      node.keys.push_back(std::move(child));
    }
  }
  return true;
}

// --- Hive files ----------------------------------------------------------------------------------

struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};

  static FileStamp Of(const QString &file) {
    FileStamp s;
    struct stat st;
    // Any failure of stat, not just an absent file, gives a stamp that says the file does not
    // exist.
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    return s;
  }
  // Size alone would miss an edit of equal length. A file replaced by renaming normally shows
  // another inode, and one edited in place shows new times, compared to the nanosecond.
  bool operator==(const FileStamp &o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

// The stamp describes the file as it was when root was read from it or written to it. Clearing
// loaded forces a new read whatever the stamp says.
struct Hive {
  bool loaded = false;
  FileStamp stamp;
  bool unreadable = false;  // the file exists but is not a hive; kept aside before the next write
  Node root;
};

// Guards the map and all trees in it. It is not recursive, so a callback given to ReadHive or
// ChangeHive must not call a method that takes it again, or the thread would lock itself out.
QMutex hiveMutex;
// Keyed by file name, so a changed settings folder gets an entry of its own. Entries of a std::map
// do not move, which keeps the reference from Load valid when another hive is added.
std::map<QString, Hive> hives;

// Reads errno, so it must be called straight after the failing system call.
QString SysError(const QString &what, const QString &file) {
  return QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(file), QString::fromLocal8Bit(std::strerror(errno)));
}

// Brings the cached hive in step with its file (re-read when another object or process changed it).
Hive &Load(const QString &file) {
  // The caller must hold hiveMutex here and for as long as it uses the returned reference.
  Hive &hive = hives[file];
  // The stamp is taken before the file is read. If the file is changed during the read, the stamp
  // is already out of date and the next call reads again; a stamp taken afterwards could hide that
  // change.
  const FileStamp now = FileStamp::Of(file);
  if (hive.loaded && now == hive.stamp) return hive;
  hive.root = Node();
  hive.unreadable = false;
  hive.stamp = now;
  hive.loaded = true;
  // No file is a valid state: the hive is empty and counts as loaded.
  if (!now.exists) return hive;
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) {
    hive.loaded = false;  // try again next time
    throw ERegistryException(QStringLiteral("Cannot read the settings file %1: %2")
                                 .arg(QDir::toNativeSeparators(file), f.errorString()));
  }
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
  const QJsonObject top = doc.object();
  if (err.error != QJsonParseError::NoError || top.value("Format").toString() != kFormat ||
      !top.value("Root").isObject() || !FromJson(top.value("Root").toObject(), hive.root)) {
    qWarning("Settings file %s is damaged; it is read as empty and kept aside at the next write",
             qUtf8Printable(QDir::toNativeSeparators(file)));
    // FromJson may have added part of the tree before it met the fault, so the tree is emptied
    // again.
    hive.root = Node();
    hive.unreadable = true;
  }
  return hive;
}

// A single write may take fewer bytes than asked, so the loop moves on by what was written and
// repeats a call that a signal interrupted.
void WriteAll(int fd, const QByteArray &data, const QString &file) {
  const char *p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, size_t(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ERegistryException(SysError(QStringLiteral("Cannot write the settings file"), file));
    }
    p += n;
    left -= n;
  }
}

// Writes the file so that a crash at any point leaves either the old or the new content.
void SaveAtomically(const QString &file, const QByteArray &data) {
  const QFileInfo info(file);
  const QString dir = info.absolutePath();
  // The temporary file is made in the same folder because a rename cannot cross file systems.
  // mkostemp replaces the six X with the name it chose, which the later steps read back from tmpl.
  QByteArray tmpl = QFile::encodeName(dir + "/." + info.fileName() + ".XXXXXX");
  const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) throw ERegistryException(SysError(QStringLiteral("Cannot write the settings file"), file));
  // Whatever goes wrong, the half-written temporary file is removed and the settings file itself
  // has not been touched.
  try {
    WriteAll(fd, data, file);
  } catch (...) {
    ::close(fd);
    ::unlink(tmpl.constData());
    throw;
  }
  ::close(fd);
  // Flushed, renamed over the file and the folder flushed: a power loss keeps one of the two too.
  if (QString why; !RenameDurably(QFile::decodeName(tmpl), file, why)) {
    ::unlink(tmpl.constData());
    throw ERegistryException(
        QStringLiteral("Cannot write the settings file %1: %2").arg(QDir::toNativeSeparators(file), why));
  }
}

// Serialises writers of one hive file across processes for the read-modify-write of a change.
class FileLock {
public:
  explicit FileLock(const QString &file) {
    const QString dir = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(dir))
      throw ERegistryException(QStringLiteral("Cannot create the settings folder %1").arg(QDir::toNativeSeparators(dir)));
    // The lock sits on a file of its own because the settings file is replaced at each save: a
    // lock on the old file would not hold back a process that opens the new one. The lock file is
    // left in place afterwards.
    fd_ = ::open(QFile::encodeName(file + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw ERegistryException(SysError(QStringLiteral("Cannot lock the settings file"), file));
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  // Closing the descriptor also releases the lock.
  ~FileLock() { ::close(fd_); }
  Q_DISABLE_COPY(FileLock)

private:
  int fd_ = -1;
};

template <class F> auto ReadHive(TRegistryHive h, F &&f) {
  // No lock file is needed for reading, since a save renames a complete file into place. The
  // callback must return copies, not pointers into the tree, because the mutex is released on
  // return.
  QMutexLocker lock(&hiveMutex);
  return f(Load(TRegistry::HiveFileName(h)).root);
}

// Runs a change on the hive; f returns whether it changed anything, and only then is the file written.
// f must throw before it changes anything. A deletion (onlyExisting) touches nothing, not even the
// folder, when there is no hive file.
template <class F> bool ChangeHive(TRegistryHive h, F &&f, bool onlyExisting = false) {
  const QString file = TRegistry::HiveFileName(h);
  // The mutex comes first and the lock file second, so threads of this program queue here and only
  // one of them at a time waits for other processes.
  QMutexLocker lock(&hiveMutex);
  if (onlyExisting && !QFileInfo::exists(file)) return false;
  FileLock fileLock(file);
  // Loaded only after both locks are held, so the callback works on the latest content and no
  // other writer's change is overwritten.
  Hive &hive = Load(file);
  if (!f(hive.root)) return false;
  try {
    // The damaged file is renamed before the new one is written; if that fails, the exception
    // stops the save and the file stays as it was.
    if (hive.unreadable) {
      const QString aside = file + ".damaged-" + QDateTime::currentDateTimeUtc().toString("yyyyMMddHHmmsszzz");
      if (!QFile::rename(file, aside))
        throw ERegistryException(QStringLiteral("Cannot keep aside the damaged settings file %1").arg(QDir::toNativeSeparators(file)));
      hive.unreadable = false;
    }
    QJsonObject top;
    top["Format"] = kFormat;
    top["Version"] = 1;
    top["Root"] = ToJson(hive.root);
    SaveAtomically(file, QJsonDocument(top).toJson(QJsonDocument::Indented));
    // Taken while the lock is still held, so the stamp belongs to this write and the next access
    // need not read the file again.
    hive.stamp = FileStamp::Of(file);
  } catch (...) {
    hive.loaded = false;  // the cache holds a change the file lacks: read the file again next time
    throw;
  }
  return true;
}

// Empty parts are dropped, so a trailing or doubled backslash makes no difference.
QStringList SplitKey(const QString &key) { return key.split('\\', Qt::SkipEmptyParts); }

} // namespace

QString TRegistry::HiveFileName(TRegistryHive hive) {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored like an unset one. The folder is worked out at each
  // call, so a change of the variable takes effect at once.
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + "/.config";
  return base + "/Mirvalo/" + (hive == TRegistryHive::CurrentUser ? "CurrentUser.json" : "LocalMachine.json");
}

TRegistry::TRegistry(TRegistryHive root) : root_(root) {}

void TRegistry::SetRootKey(TRegistryHive root) {
  // The open path belongs to the old hive, so it is closed before the switch.
  CloseKey();
  root_ = root;
}

// A leading backslash starts at the root, otherwise the key lies below the open one: with A\B
// open, "C" means A\B\C and "\C" means C. An empty key means the open key itself.
QStringList TRegistry::Resolve(const QString &key) const {
  if (key.startsWith('\\')) return SplitKey(key);
  return path_ + SplitKey(key);
}

void TRegistry::CheckWritable(const QString &what) const {
  if (readOnly_)
    throw ERegistryException(QStringLiteral("Cannot change '%1': the key %2 is open for reading only").arg(what, KeyText(path_)));
}

bool TRegistry::OpenKey(const QString &key, bool canCreate) {
  const QStringList path = Resolve(key);
  // Looking first lets an existing key open without a lock file or a write.
  bool exists = ReadHive(root_, [&](const Node &root) { return Find(root, path) != nullptr; });
  if (!exists) {
    if (!canCreate) return false;
    // Another process may have created the key since the look above; Ensure then adds nothing,
    // created stays false and no file is written.
    ChangeHive(root_, [&](Node &root) {
      bool created = false;
      Ensure(root, path, created);
      return created;
    });
  }
  // Set last, so a refused or failed opening leaves the former key open in its former mode.
  path_ = path;
  readOnly_ = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &key) {
  const QStringList path = Resolve(key);
  if (!KeyExists(key)) return false;
  path_ = path;
  readOnly_ = true;
  return true;
}

void TRegistry::CloseKey() {
  path_.clear();
  readOnly_ = false;
}

// Has no leading backslash, so handing it back to OpenKey while a key is open would look below
// that key.
QString TRegistry::CurrentPath() const { return path_.join('\\'); }

bool TRegistry::KeyExists(const QString &key) const {
  const QStringList path = Resolve(key);
  return ReadHive(root_, [&](const Node &root) { return Find(root, path) != nullptr; });
}

bool TRegistry::HasSubKeys() const {
  return ReadHive(root_, [&](const Node &root) {
    const Node *n = Find(root, path_);
    return n && !n->keys.empty();
  });
}

bool TRegistry::ValueExists(const QString &name) const { return GetDataType(name) != TRegDataType::rdUnknown; }

TRegDataType TRegistry::GetDataType(const QString &name) const {
  return ReadHive(root_, [&](const Node &root) {
    const Node *n = Find(root, path_);
    const Value *v = n ? ValueOf(*n, name) : nullptr;
    return v ? v->type : TRegDataType::rdUnknown;
  });
}

namespace {

// Reads one value of the open key; a missing value gives a value of type rdUnknown.
Value ReadValue(TRegistryHive hive, const QStringList &path, const QString &name) {
  return ReadHive(hive, [&](const Node &root) {
    const Node *n = Find(root, path);
    const Value *v = n ? ValueOf(*n, name) : nullptr;
    // Returns a copy made while the mutex is held, which stays valid when the tree changes
    // afterwards.
    return v ? *v : Value();
  });
}

[[noreturn]] void InvalidType(const QString &name, const QStringList &path) {
  throw ERegistryException(QStringLiteral("Invalid data type for '%1' in %2").arg(name, KeyText(path)));
}

// Writes only to a key that exists and does not recreate one deleted since it was opened. An empty
// path stores the value in the hive's root.
void Store(TRegistryHive hive, const QStringList &path, Value value) {
  ChangeHive(hive, [&](Node &root) {
    Node *n = Find(root, path);
    if (!n) throw ERegistryException(QStringLiteral("Cannot write '%1': the key %2 no longer exists").arg(value.name, KeyText(path)));
    // A value of the same name is replaced whatever its type was. Storing an equal value still
    // counts as a change and writes the file.
    for (Value &v : n->values) {
      if (SameName(v.name, value.name)) {
        value.name = v.name;  // the first written case stays
        v = std::move(value);
        return true;
      }
    }
    n->values.push_back(std::move(value));
    return true;
  });
}

} // namespace

// A value that does not exist reads as an empty string, whereas the integer, bool and float
// readers throw for it.
QString TRegistry::ReadString(const QString &name) const {
  const Value v = ReadValue(root_, path_, name);
  if (v.type == TRegDataType::rdUnknown) return QString();
  if (v.type != TRegDataType::rdString) InvalidType(name, path_);
  return v.text;
}

int TRegistry::ReadInteger(const QString &name) const {
  const Value v = ReadValue(root_, path_, name);
  // This also catches a value that does not exist, as its type is rdUnknown; callers that are not
  // sure should ask ValueExists first.
  if (v.type != TRegDataType::rdInteger) InvalidType(name, path_);
  return v.integer;
}

bool TRegistry::ReadBool(const QString &name) const { return ReadInteger(name) != 0; }

double TRegistry::ReadFloat(const QString &name) const {
  const Value v = ReadValue(root_, path_, name);
  // There is no conversion: a number stored with WriteInteger throws here.
  if (v.type != TRegDataType::rdFloat) InvalidType(name, path_);
  return v.real;
}

void TRegistry::WriteString(const QString &name, const QString &value) {
  CheckWritable(name);
  Store(root_, path_, {.name = name, .type = TRegDataType::rdString, .text = value});
}

void TRegistry::WriteInteger(const QString &name, int value) {
  CheckWritable(name);
  Store(root_, path_, {.name = name, .type = TRegDataType::rdInteger, .integer = value});
}

// Bools are stored as integers 1 and 0, so GetDataType reports rdInteger for them.
void TRegistry::WriteBool(const QString &name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteFloat(const QString &name, double value) {
  CheckWritable(name);
  Store(root_, path_, {.name = name, .type = TRegDataType::rdFloat, .real = value});
}

bool TRegistry::DeleteValue(const QString &name) {
  CheckWritable(name);
  return ChangeHive(root_, [&](Node &root) {
    Node *n = Find(root, path_);
    if (!n) return false;
    for (auto it = n->values.begin(); it != n->values.end(); ++it) {
      if (SameName(it->name, name)) {
        // The erase makes the iterator invalid, so the loop is left at once.
        n->values.erase(it);
        return true;
      }
    }
    return false;
  }, true);
}

// Deletes the key with everything below it, since the parent's list owns the subtree. Objects that
// have such a key open keep its path: their lookups find nothing and their writes throw.
bool TRegistry::DeleteKey(const QString &key) {
  CheckWritable(key);
  const QStringList path = Resolve(key);
  if (path.isEmpty()) return false;  // the hive's root stays
  return ChangeHive(root_, [&](Node &root) {
    // For a path of one part the remaining path is empty, and the parent is the root.
    Node *parent = Find(root, path.mid(0, path.size() - 1));
    if (!parent) return false;
    for (auto it = parent->keys.begin(); it != parent->keys.end(); ++it) {
      if (SameName((*it)->name, path.last())) {
        parent->keys.erase(it);
        return true;
      }
    }
    return false;
  }, true);
}

// Copies the key with all its values and subkeys to the new place and then drops the old one; with
// deleteOld false both remain. Gives false when the source does not exist or the target already
// does.
bool TRegistry::MoveKey(const QString &oldKey, const QString &newKey, bool deleteOld) {
  CheckWritable(oldKey);
  const QStringList from = Resolve(oldKey), to = Resolve(newKey);
  if (from.isEmpty() || to.isEmpty()) return false;
  // A key cannot move into itself or below itself.
  bool inside = to.size() >= from.size();
  // The target is inside when the source path is its beginning: A\B to A\B\C is refused, A\B to
  // A\BC is not. The same path in other letter case is refused too.
  for (int i = 0; inside && i < from.size(); ++i) inside = SameName(from[i], to[i]);
  if (inside) return false;
  return ChangeHive(root_, [&](Node &root) {
    const Node *src = Find(root, from);
    // Both checks come before the first change, so a refusal leaves the cached tree as it was.
    if (!src || Find(root, to)) return false;
    std::unique_ptr<Node> copy = Copy(*src, to.last());
    bool created = false;
    Node &parent = Ensure(root, to.mid(0, to.size() - 1), created);
    parent.keys.push_back(std::move(copy));
    if (deleteOld) {
      // The old parent is sure to exist because the source was found below it. When both keys
      // share a parent, the copy is already in this list under its new name, so the search by the
      // old name hits only the original: renaming B to C turns {B} into {B, C} and then {C}.
      Node *oldParent = Find(root, from.mid(0, from.size() - 1));
      auto &keys = oldParent->keys;
      for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (SameName((*it)->name, from.last())) {
          keys.erase(it);
          break;
        }
      }
    }
    return true;
  }, true);
}

// Names come in stored order, not sorted; a key that no longer exists gives an empty list.
QStringList TRegistry::GetKeyNames() const {
  return ReadHive(root_, [&](const Node &root) {
    QStringList names;
    if (const Node *n = Find(root, path_))
      for (const auto &k : n->keys) names << k->name;
    return names;
  });
}

QStringList TRegistry::GetValueNames() const {
  return ReadHive(root_, [&](const Node &root) {
    QStringList names;
    if (const Node *n = Find(root, path_))
      for (const Value &v : n->values) names << v.name;
    return names;
  });
}
