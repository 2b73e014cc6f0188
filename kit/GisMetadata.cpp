/*
 * Keeps one process-wide table of text settings; keys are lower-cased on storing and on lookup,
 * and a single mutex guards both.
 */
#include "kit/GisMetadata.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex &metadataMutex() {
  static QMutex m;
  return m;
}
QHash<QString, QString> &metadata() {
  static QHash<QString, QString> m;
  return m;
}
} // namespace

void GisSetMetadata(const QString &key, const QString &value) {
  QMutexLocker lock(&metadataMutex());
  metadata().insert(key.toLower(), value);
}

QString GisMetadataValue(const QString &key, const QString &def) {
  QMutexLocker lock(&metadataMutex());
  return metadata().value(key.toLower(), def);
}

bool GisMetadataAsBoolean(const QString &key, bool def) {
  const QString v = GisMetadataValue(key, QString()).trimmed().toUpper();
  // A value of blanks alone counts as unset and gives def, while a text such as "on" reads as
  // false.
  if (v.isEmpty()) return def;
  return v == u"YES" || v == u"TRUE" || v == u"T" || v == u"1";
}
