#include "platform/Secrets.h"

#include "platform/DiskSync.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

QJsonObject load() {
  QFile f(SecretsFileName());
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll()).object();
}

QString keyOf(const QJsonObject &o, const QString &name) {
  for (auto it = o.begin(); it != o.end(); ++it)
    if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.key();
  return {};
}

} // namespace

QString SecretsFileName() {
  QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/Mirvalo/Secrets.json");
}

QString SecretGet(const QString &name) {
  const QJsonObject o = load();
  const QString key = keyOf(o, name);
  return key.isEmpty() ? QString() : o.value(key).toString();
}

bool SecretIsSet(const QString &name) { return !SecretGet(name).isEmpty(); }

void SecretSet(const QString &name, const QString &value) {
  QJsonObject o = load();
  const QString key = keyOf(o, name);
  if (!key.isEmpty()) o.remove(key);
  if (!value.isEmpty()) o.insert(key.isEmpty() ? name : key, value);

  const QString file = SecretsFileName();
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
