/*
 * Keeps named secrets either as entries in the desktop keyring, reached through QtKeychain jobs,
 * or as one JSON object in a file. The public functions that read, write or test a secret first go
 * through store(), which runs decide() once and caches the choice in gStore until
 * SecretsKeyringAllow clears it. Keyring work passes through runJob, which turns an asynchronous
 * job into a plain call with an Answer. File work loads the whole object, changes it and writes it
 * back.
 */
#include "platform/Secrets.h"

#include "platform/DiskSync.h"
#include "platform/Exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>
#include <QSaveFile>

#include <qt6keychain/keychain.h>

#include <sys/stat.h>

namespace {

enum class SecretStore { Unknown, Keyring, File };

// Unknown means that decide() has yet to run; a call to store() then replaces it with Keyring or
// File.
SecretStore gStore = SecretStore::Unknown;
bool gKeyringAllowed = true;

const QString kService = QStringLiteral("Mirvalo");

// A file that is absent, cannot be opened or does not parse as a JSON object reads as an empty
// object, the same as having no secrets.
QJsonObject load() {
  QFile f(SecretsFileName());
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll()).object();
}

void saveFile(const QJsonObject &o) {
  const QString file = SecretsFileName();
  // Saving an empty object removes the file instead of writing "{}", and a file that is already
  // gone counts as success.
  if (o.isEmpty()) {
    if (QFile::exists(file) && !QFile::remove(file))
      throw Exception(QStringLiteral("Could not remove the secrets file %1").arg(file));
    return;
  }
  // QSaveFile does not create folders, so the path must exist before it opens its temporary file.
  const QString folder = QFileInfo(file).absolutePath();
  if (!QDir().mkpath(folder)) throw Exception(QStringLiteral("Could not create the folder %1").arg(folder));
  QSaveFile out(file);
  QString why;
  // The temporary file gets the owner-only mode before the secret is written into it.
  if (!out.open(QIODevice::WriteOnly) ||
      !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      out.write(QJsonDocument(o).toJson(QJsonDocument::Indented)) < 0 || !CommitDurably(out, why))
    throw Exception(QStringLiteral("Could not write the secrets file %1").arg(file));
  ::chmod(QFile::encodeName(file).constData(), S_IRUSR | S_IWUSR);
}

// Gives the name as it is spelled in the file, since QJsonObject's own lookup is case-sensitive;
// "" when nothing matches.
QString keyOf(const QJsonObject &o, const QString &name) {
  for (auto it = o.begin(); it != o.end(); ++it)
    if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.key();
  return {};
}

// Names are case-insensitive: the keyring holds them in lower case.
QString keyringKey(const QString &name) { return name.toLower(); }

struct Answer {
  // Starts as a failure, so an Answer that was not filled in cannot pass for success.
  QKeychain::Error error = QKeychain::OtherError;
  QString text, why;
};

// Runs one keyring job to its end in a local event loop, so that the windows stay alive while the
// keyring asks the user to unlock it.
Answer runJob(QKeychain::Job *job) {
  // The job must outlive its finished signal because its error and text are read after the loop;
  // the unique_ptr deletes it instead.
  job->setAutoDelete(false);
  std::unique_ptr<QKeychain::Job> owner(job);
  bool finished = false;
  QEventLoop loop;
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
    finished = true;
    loop.quit();
  });
  job->start();
  // A job may finish inside start(). quit() has no effect on a loop that is not running yet, so
  // exec() would then wait for a signal that has already come.
  if (!finished) loop.exec();
  Answer a;
  a.error = job->error();
  a.why = job->errorString();
  if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job)) a.text = read->textData();
  return a;
}

Answer keyringRead(const QString &name) {
  auto *job = new QKeychain::ReadPasswordJob(kService);
  job->setKey(keyringKey(name));
  return runJob(job);
}

Answer keyringWrite(const QString &name, const QString &value) {
  auto *job = new QKeychain::WritePasswordJob(kService);
  job->setKey(keyringKey(name));
  job->setTextData(value);
  return runJob(job);
}

Answer keyringDelete(const QString &name) {
  auto *job = new QKeychain::DeletePasswordJob(kService);
  job->setKey(keyringKey(name));
  return runJob(job);
}

// An entry that was not there counts as removed, so clearing an unset secret succeeds.
bool removed(const Answer &a) { return a.error == QKeychain::NoError || a.error == QKeychain::EntryNotFound; }

SecretStore useFile(const QString &why) {
  qWarning("Secrets are kept in the file %s (mode 0600): %s", qUtf8Printable(SecretsFileName()), qUtf8Printable(why));
  return SecretStore::File;
}

// Decides once where the secrets live. A keyring counts only when it takes a secret: a session bus
// can start a keyring that reads fine but has no collection to write into. Secrets that an earlier
// run kept in the file move into the keyring and leave the file.
SecretStore decide() {
  if (!gKeyringAllowed) return SecretStore::File;
  // runJob needs a running application for its event loop.
  if (!QCoreApplication::instance()) return useFile(QStringLiteral("the program has no event loop to ask the keyring"));
  QJsonObject o = load();
  if (o.isEmpty()) {
    // With nothing to move there is no real secret to test with, so a throwaway entry is written
    // and deleted again.
    const QString probe = QStringLiteral("mirvalo-keyring-check");
    const Answer w = keyringWrite(probe, QStringLiteral("1"));
    if (w.error != QKeychain::NoError) return useFile(QStringLiteral("no desktop keyring answers (%1)").arg(w.why));
    keyringDelete(probe);
    return SecretStore::Keyring;
  }
  QStringList moved;
  for (auto it = o.begin(); it != o.end(); ++it) {
    const Answer w = keyringWrite(it.key(), it.value().toString());
    if (w.error != QKeychain::NoError) {
      // The move is undone when one write fails: if the third of three secrets is refused, the
      // first two leave the keyring again. The file has not been touched yet and still holds all
      // three.
      for (const QString &name : moved) keyringDelete(name);
      return useFile(QStringLiteral("no desktop keyring answers (%1)").arg(w.why));
    }
    moved << it.key();
  }
  try {
    saveFile({});
  } catch (const std::exception &e) {
    // The keyring holds them now; a file that stays behind is said, not silently kept.
    qWarning("%s", e.what());
  }
  qInfo("Moved %lld secrets from %s into the desktop keyring", static_cast<long long>(moved.size()),
        qUtf8Printable(SecretsFileName()));
  return SecretStore::Keyring;
}

SecretStore store() {
  if (gStore == SecretStore::Unknown) gStore = decide();
  return gStore;
}

} // namespace

QString SecretsFileName() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask.
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/Mirvalo/Secrets.json");
}

bool SecretsInKeyring() { return store() == SecretStore::Keyring; }

QString SecretsStoreText() {
  if (SecretsInKeyring()) return {};
  return QStringLiteral("Lösenord sparas i en fil som bara du kan läsa (%1), eftersom ingen nyckelring "
                        "(Secret Service) finns på skrivbordet.")
      .arg(QDir::toNativeSeparators(SecretsFileName()));
}

void SecretsKeyringAllow(bool allow) {
  gKeyringAllowed = allow;
  gStore = SecretStore::Unknown;
}

QString SecretGet(const QString &name) {
  if (store() == SecretStore::Keyring) {
    const Answer a = keyringRead(name);
    if (a.error == QKeychain::NoError) return a.text;
    // A missing entry is normal and stays quiet; another error is logged by name and reason, and
    // the caller gets "" in both cases.
    if (a.error != QKeychain::EntryNotFound)
      qWarning("The desktop keyring did not give the secret %s: %s", qUtf8Printable(name), qUtf8Printable(a.why));
    return {};
  }
  const QJsonObject o = load();
  const QString key = keyOf(o, name);
  return key.isEmpty() ? QString() : o.value(key).toString();
}

bool SecretIsSet(const QString &name) { return !SecretGet(name).isEmpty(); }

void SecretSet(const QString &name, const QString &value) {
  if (store() == SecretStore::Keyring) {
    const Answer a = value.isEmpty() ? keyringDelete(name) : keyringWrite(name, value);
    // Success depends on the operation: a delete may also end with EntryNotFound, a write must end
    // with NoError.
    if (value.isEmpty() ? !removed(a) : a.error != QKeychain::NoError)
      throw Exception(QStringLiteral("Could not keep the secret %1 in the desktop keyring: %2").arg(name, a.why));
    return;
  }
  QJsonObject o = load();
  const QString key = keyOf(o, name);
  // The stored spelling is kept: with "Token" in the file, setting "TOKEN" replaces the value
  // under "Token". An empty value leaves the key out, and when it was the last one saveFile
  // removes the file.
  if (!key.isEmpty()) o.remove(key);
  if (!value.isEmpty()) o.insert(key.isEmpty() ? name : key, value);
  saveFile(o);
}
