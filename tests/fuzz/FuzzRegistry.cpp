// The settings store's files: a hive file as another program or a crash may leave it, read key by
// key, then written, which must keep a damaged file aside and leave a readable one.
#include "FuzzSupport.h"

#include "platform/Registry.h"

#include <cstdio>
#include <cstdlib>

namespace {

void walk(const QString &key, int depth) {
  TRegistry reg(TRegistryHive::CurrentUser);
  if (!reg.OpenKeyReadOnly(key)) return;
  reg.HasSubKeys();
  for (const QString &name : reg.GetValueNames()) {
    reg.ValueExists(name);
    try {
      switch (reg.GetDataType(name)) {
        case TRegDataType::rdString: reg.ReadString(name); break;
        case TRegDataType::rdInteger: reg.ReadInteger(name); reg.ReadBool(name); break;
        case TRegDataType::rdFloat: reg.ReadFloat(name); break;
        case TRegDataType::rdUnknown: reg.ReadString(name); break;
      }
    } catch (const ERegistryException &) {
    }
  }
  if (depth >= 8) return;
  const QStringList keys = reg.GetKeyNames();
  for (int i = 0; i < std::min<qsizetype>(keys.size(), 16); ++i) walk(key + '\\' + keys[i], depth + 1);
}

}  // namespace

void FuzzTargetInit() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // A fresh folder each time: a damaged file is kept aside at the next write.
  mirvalo::fuzz::FreshDir(QStringLiteral("config/Mirvalo"));
  mirvalo::fuzz::WriteFile(QStringLiteral("config/Mirvalo/CurrentUser.json"), mirvalo::fuzz::Bytes(data, size));
  try {
    walk(QStringLiteral("\\"), 0);
    walk(QStringLiteral("\\Software\\Mirvalo\\Settings"), 0);
    TRegistry reg(TRegistryHive::CurrentUser);
    if (reg.OpenKey(QStringLiteral("\\Software\\Mirvalo\\Fuzz"), true)) {
      reg.WriteString(QStringLiteral("Värde"), QStringLiteral("ett"));
      TRegistry again(TRegistryHive::CurrentUser);
      if (!again.OpenKeyReadOnly(QStringLiteral("\\Software\\Mirvalo\\Fuzz")) ||
          again.ReadString(QStringLiteral("Värde")) != QLatin1String("ett")) {
        std::fprintf(stderr, "a written value does not read back\n");
        std::abort();
      }
    }
  } catch (const ERegistryException &) {
  }
  return 0;
}
