#pragma once
// Hooks: the makers and services of later folders that the program's start hands to earlier ones.
// A hook that the program needs and nobody set is a fault of the start, so calling it throws at
// once with the hook's name instead of quietly doing nothing.
#include "core/zkException.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <utility>

class EzkHookMissing : public Exception {
public:
  explicit EzkHookMissing(const QString &sHook)
      : Exception(QStringLiteral("Internt fel: programmet har inte kopplat in %1.").arg(sHook)) {}
};

// The hook itself, or EzkHookMissing naming it.
template <typename F>
const F &zkHook(const F &hook, const char *sName) {
  if (!hook) throw EzkHookMissing(QString::fromLatin1(sName));
  return hook;
}

// The names of the hooks of a set that are not set, for the program's start test.
inline QStringList zkHooksMissing(std::initializer_list<std::pair<const char *, bool>> hooks) {
  QStringList missing;
  for (const auto &[name, set] : hooks)
    if (!set) missing << QString::fromLatin1(name);
  return missing;
}

// Every hook set holds only std::function members of the same size, so a member added without
// being named in its Missing() list changes the set's size and fails the build there.
template <typename Hooks>
constexpr bool zkHooksCount(std::size_t n) {
  return sizeof(Hooks) == n * sizeof(std::function<void()>);
}

#define ZK_HOOK(h, member) std::pair<const char *, bool>(#member, bool((h).member))
