/*
 * Keeps one process-wide list of layer formats and finds in it the maker for a path and the file
 * filters for a dialog. Registering edits the list under a mutex; creating a layer looks a format
 * up under the same mutex, then runs its maker after letting go. The kit's formats come in as one
 * set guarded by an atomic flag, and until that flag is set an unmatched path or a question for
 * the filters throws instead of giving an empty answer.
 */
#include "kit/GisLayerFactory.h"

#include "kit/GisException.h"
#include "kit/GisResource.h"

#include <QFileInfo>
#include <QMutex>

#include <atomic>

namespace {

std::vector<TGIS_LayerFormat> &registry() {
  static std::vector<TGIS_LayerFormat> formats;
  return formats;
}

QMutex &registryLock() {
  static QMutex m;
  return m;
}

std::atomic<bool> &outsideFormats() {
  static std::atomic<bool> registered{false};
  return registered;
}

} // namespace

void GisRegisterLayerFormat(const TGIS_LayerFormat &f) {
  QMutexLocker lock(&registryLock());
  auto &r = registry();
  // A format that lost all its extensions to this one is gone, unless it claims paths of its own.
  std::vector<bool> replaced(r.size(), false);
  for (size_t i = 0; i < r.size(); ++i)
    for (const QString &ext : f.Extensions)
      if (r[i].Extensions.removeAll(ext.toLower()) > 0) replaced[i] = true;
  // Walking backwards keeps the indexes of replaced in step with r, since an erase shifts only the
  // entries already visited.
  for (size_t i = r.size(); i-- > 0;)
    if (replaced[i] && r[i].Extensions.isEmpty() && !r[i].Claims) r.erase(r.begin() + std::ptrdiff_t(i));
  r.push_back(f);
  // The removal above and the lookup in GisCreateLayer compare extensions exactly, so they must be
  // stored in lower case.
  for (QString &ext : r.back().Extensions) ext = ext.toLower();
}

void GisRegisterOutsideFormats(const std::vector<TGIS_LayerFormat> &formats) {
  // exchange sets the flag and gives its old value in one step, so a second call registers nothing
  // again.
  if (outsideFormats().exchange(true)) return;
  for (const TGIS_LayerFormat &f : formats) GisRegisterLayerFormat(f);
}

bool GisOutsideFormatsRegistered() { return outsideFormats(); }

const std::vector<TGIS_LayerFormat> &GisLayerFormats() { return registry(); }

namespace {

// Every layer kind is a registered format: a program that has not registered them must not take
// its layers for unknown kinds or offer empty file filters. The path is left out: a definition
// text may hold a connection's login.
void requireFormats(const QString &ext) {
  if (!GisOutsideFormatsRegistered())
    throw EGIS_Exception(QStringLiteral("No layer format is registered for %1: the program has not registered "
                                        "the kit's formats (GisRegisterKitFormats)")
                             .arg(ext.size() > 1 ? ext : QStringLiteral("this kind of layer")));
}

} // namespace

std::unique_ptr<TGIS_Layer> GisCreateLayer(const QString &name, const QString &path) {
  const QString text = path.trimmed();
  if (text.isEmpty()) return nullptr;
  // "D:/a/Roads.SHP" gives ".shp"; a path without a suffix gives a lone ".", which requireFormats
  // words as "this kind of layer".
  const QString ext = QStringLiteral(".") + QFileInfo(text).suffix().toLower();
  std::function<std::unique_ptr<TGIS_Layer>(const QString &, const QString &)> createFor;
  std::function<std::unique_ptr<TGIS_Layer>()> create;
  {
    // The makers are copied out and run after the lock is released, so a maker may use the factory
    // itself. Claims runs with the mutex held, and the mutex is not recursive, so a Claims
    // function must not call back into the registry.
    QMutexLocker lock(&registryLock());
    const auto &r = registry();
    const auto claimed = std::find_if(r.begin(), r.end(), [&](const TGIS_LayerFormat &f) {
      return f.Claims && f.Claims(text);
    });
    const auto byExt = claimed != r.end() ? claimed : std::find_if(r.begin(), r.end(), [&](const TGIS_LayerFormat &f) {
      return f.Extensions.contains(ext) && (f.Create || f.CreateFor);
    });
    if (byExt != r.end()) {
      createFor = byExt->CreateFor;
      create = byExt->Create;
    }
  }
  if (createFor) return createFor(name, path);
  if (!create) {
    requireFormats(ext);
    return nullptr;
  }
  std::unique_ptr<TGIS_Layer> layer = create();
  layer->SetName(name);
  layer->SetPath(text);
  return layer;
}

QStringList GisSupportedExtensions(unsigned kinds, bool writableOnly) {
  requireFormats({});
  QMutexLocker lock(&registryLock());
  QStringList out;
  for (const auto &f : registry())
    if ((f.Kinds & kinds) && (!writableOnly || f.Writable))
      for (const QString &e : f.Extensions)
        if (!out.contains(e)) out << e;
  return out;
}

QString GisSupportedFiles(unsigned kinds, bool writableOnly) {
  QStringList all;
  for (const QString &e : GisSupportedExtensions(kinds, writableOnly)) all << QStringLiteral("*") + e;
  QStringList parts;
  if (all.isEmpty()) return {};
  parts << QStringLiteral("%1 (%2)").arg(GisRS(u"GIS_RS_GENERAL_FILE_ALLSUPPORTED"), all.join(u';')) << all.join(u';');
  // Locked only now because GisSupportedExtensions above takes the same non-recursive mutex;
  // holding it across that call would deadlock.
  QMutexLocker lock(&registryLock());
  for (const auto &f : registry()) {
    if (!(f.Kinds & kinds) || (writableOnly && !f.Writable)) continue;
    QStringList pats;
    for (const QString &e : f.Extensions) pats << QStringLiteral("*") + e;
    parts << QStringLiteral("%1 (%2)").arg(f.Description, pats.join(u';')) << pats.join(u';');
  }
  return parts.join(u'|');
}
