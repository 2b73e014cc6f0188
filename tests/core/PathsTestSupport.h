#pragma once
// A definitions object for the folder and window tests, and an isolated home folder.
#include "core/zkDefs.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace mirvalo::test {

// Keeps the program's definitions pointer of before the object that derives from it, to give it
// back when that object is gone (a base, so that it outlives the definitions object's own end).
struct KeepDefsPointer {
  KeepDefsPointer() : previous(zkDefs) {}
  ~KeepDefsPointer() { zkDefs = previous; }
  TzkDefs *previous;
};

class PathsTestDefs : private KeepDefsPointer, public TzkDefs {
public:
  explicit PathsTestDefs(const QString &appString = QStringLiteral("Mirvalo"))
      : TzkDefs(nullptr, appString, nullptr) {}
  // While the base part is torn down, nothing may reach the half-gone object through the pointer.
  ~PathsTestDefs() override { zkDefs = nullptr; }
  QString ExeFileName() const override { return QStringLiteral("Mirvalo20"); }
  // The main window's class: any main window stands for it.
  QString MyMainFormName() const override { return QStringLiteral("QMainWindow"); }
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
  IsolatedHome() = default;
  IsolatedHome(const IsolatedHome &) = delete;
  IsolatedHome &operator=(const IsolatedHome &) = delete;
  QString path() const { return home_.path(); }
  QString file(const QString &name) const { return home_.file(name); }

private:
  TempDir home_;
  ScopedEnv homeVar_{"HOME", QFile::encodeName(home_.path())};
  ScopedEnv cacheVar_{"XDG_CACHE_HOME", std::nullopt};
  ScopedEnv dataVar_{"XDG_DATA_HOME", std::nullopt};
};

inline void setMTime(const QString &path, const QDateTime &t) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

// A definitions object whose data folder is a fresh folder, under an isolated home.
class DefsWithData : public testing::Test {
protected:
  IsolatedHome home;
  TempDir data;
  std::unique_ptr<PathsTestDefs> defsOwned = [this] {
    storeSetting("\\Software\\Mirvalo", "DataRoot", data.path());
    return std::make_unique<PathsTestDefs>();
  }();
  PathsTestDefs &defs = *defsOwned;
};

}  // namespace mirvalo::test
