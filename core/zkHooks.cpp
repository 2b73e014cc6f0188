/*
 * Collects named sets of hooks and reports which hooks are missing. Registrars add entries, and
 * the two queries read a copy sorted by name, so their output does not depend on registration
 * order.
 */
#include "core/zkHooks.h"

#include <algorithm>
#include <vector>

namespace {

struct TzkHookSetEntry {
  const char *Name;
  QStringList (*Missing)();
};

// Filled during static initialisation, so it is made at its first use rather than in order.
std::vector<TzkHookSetEntry> &hookSets() {
  static std::vector<TzkHookSetEntry> sets;
  return sets;
}

std::vector<TzkHookSetEntry> sortedSets() {
  std::vector<TzkHookSetEntry> sets = hookSets();
  std::stable_sort(sets.begin(), sets.end(),
                   [](const TzkHookSetEntry &a, const TzkHookSetEntry &b) { return qstrcmp(a.Name, b.Name) < 0; });
  return sets;
}

}  // namespace

TzkHookSetRegistrar::TzkHookSetRegistrar(const char *sName, QStringList (*missing)()) {
  // Only the pointer is kept, so the name must outlive the registry, as a string literal does.
  hookSets().push_back({sName, missing});
}

QStringList zkHookSetsMissing() {
  QStringList missing;
  for (const TzkHookSetEntry &set : sortedSets()) {
    // Set "Map" with hook "Open" gives "Map.Open"; an empty set name gives just "Open".
    const QString prefix = *set.Name ? QString::fromLatin1(set.Name) + u'.' : QString();
    for (const QString &name : set.Missing()) missing << prefix + name;
  }
  return missing;
}

QStringList zkHookSetNames() {
  QStringList names;
  for (const TzkHookSetEntry &set : sortedSets())
    if (*set.Name) names << QString::fromLatin1(set.Name);
  return names;
}
