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

// Every hook set registers itself while the program loads, before main, so the start check covers
// every set linked into the program without a list kept by hand. A set registered only at its
// first use would escape the check while nothing had touched it yet.
class TzkHookSetRegistrar {
public:
  // missing gives the names of the set's hooks that are not set; the check reports them as
  // "sName.Hook", or as they stand when sName is empty (a single hook that names itself).
  TzkHookSetRegistrar(const char *sName, QStringList (*missing)());
};

// The hooks nobody set in every registered set, by set name.
QStringList zkHookSetsMissing();
// The names of the registered sets (single hooks left out).
QStringList zkHookSetNames();

// Defines a hook set's accessor (its one instance) and registers the set. At namespace scope in
// the set's own source file, beside its Missing().
#define ZK_HOOK_SET(Hooks, accessor)                                                                \
  Hooks &accessor() {                                                                               \
    static Hooks hooks;                                                                             \
    return hooks;                                                                                   \
  }                                                                                                 \
  static const TzkHookSetRegistrar accessor##Registered(#Hooks, [] { return accessor().Missing(); })
