#pragma once
// A definitions object for the folder and window tests, and an isolated home folder.
#include "core/zkDefs.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace mirvalo::test {

class PathsTestDefs : public TzkDefs {
public:
  explicit PathsTestDefs(const QString &appString = QStringLiteral("Mirvalo"))
      : TzkDefs(nullptr, appString, nullptr) {}
  ~PathsTestDefs() override { zkDefs = nullptr; }
  QString ExeFileName() const override { return QStringLiteral("Mirvalo20"); }
  QString MyMainFormName() const override { return QStringLiteral("frmPathsTestMain"); }
};

// Writes a text value under a current-user key.
inline void storeSetting(const QString &key, const QString &name, const QString &value) {
  TRegistry reg(TRegistryHive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey(key, true));
  reg.WriteString(name, value);
}

// Points HOME at a fresh folder and clears the desktop's folder variables for the scope.
class IsolatedHome {
public:
  IsolatedHome() {
    for (const char *name : {"HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
      saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
      qunsetenv(name);
    }
    qputenv("HOME", QFile::encodeName(home_.path()));
  }
  ~IsolatedHome() {
    for (const auto &[name, value] : saved_) {
      if (value) qputenv(name, *value);
      else qunsetenv(name);
    }
  }
  IsolatedHome(const IsolatedHome &) = delete;
  IsolatedHome &operator=(const IsolatedHome &) = delete;
  QString path() const { return home_.path(); }
  QString file(const QString &name) const { return home_.file(name); }

private:
  TempDir home_;
  std::map<const char *, std::optional<QByteArray>> saved_;
};

}  // namespace mirvalo::test
