// Season calendars (".arstider" documents), read for a sameby, checked, asked for the season of
// some moments, saved and read again.
#include "FuzzSupport.h"

#include "PlanTestSupport.h"
#include "plan/zkMinaAr.h"

#include <QDate>

// The plan's definitions, whose samebyar the calendars name, kept for the whole run.
void FuzzTargetInit() {
  static mirvalo::test::PlanDefs *defs = new mirvalo::test::PlanDefs();
  (void)defs;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString file = mirvalo::fuzz::WriteFile(QStringLiteral("plan/RG.arstider"), mirvalo::fuzz::Bytes(data, size));
  TzkSameByarAr calendars;
  try {
    calendars.Load(file, QStringLiteral("RG"));
  } catch (const Exception &) {
    return 0;
  }
  for (int i = 0; i < calendars.Count(); ++i) {
    TzkMinaAr *ar = calendars.ItemsGet(i);
    ar->Check();
    for (double day : {0.0, 44270.5, 44561.0, 44197.999, -1.0, 2958465.0})
      ar->DateTime2Arstid(day);
  }
  calendars.DateTime2Arstid(QStringLiteral("RG"), 44270.5);
  try {
    const QString again = mirvalo::fuzz::WorkDir() + QStringLiteral("/plan/again.arstider");
    calendars.Save(again);
    TzkSameByarAr reread;
    reread.Load(again, QStringLiteral("RG"));
  } catch (const Exception &) {
  }
  return 0;
}
