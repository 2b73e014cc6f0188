// Collar vendors' workbooks (".xlsx"): the tracker reader and the Followit reader on the first
// sheet, each in the recognition pass and in a full read, then the names and times of the fixes.
#include "FuzzSupport.h"

#include "collars/zkFITPos.h"
#include "platform/Exception.h"

#include <QLocale>

void FuzzTargetInit() { QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden)); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QString book = mirvalo::fuzz::WriteFile(QStringLiteral("Halsband.xlsx"), mirvalo::fuzz::Bytes(data, size));
  TzkFITPosM items;
  for (bool bCheckOnly : {true, false}) {
    items.SetCheckOnly(bCheckOnly);
    for (bool bFindMy : {true, false}) {
      // The readers show their errors themselves; what escapes is a finding.
      if (bFindMy ? items.BuildFindMyFromXLS(book) == 0 : items.BuildFIT(book) == 0) continue;
      items.Sort();
      for (const QString &name : items.Names()) items.SetName(name);
      for (int i = 0; i < items.Count(); ++i) items.Items(i).DateTimeString();
      (void)items.OutputFileName();
    }
  }
  return 0;
}
