// Collar vendors' text exports: recognition by the header line and every text reader, on a whole
// file and on its first 8,192 bytes, with an optional partner file of an objects/positions pair.
// The input is up to two parts (FuzzSupport.h): the export and the pair's other file.
#include "FuzzSupport.h"

#include "collars/zkFITPos.h"
#include "platform/Exception.h"

#include <QFile>
#include <QLocale>

void FuzzTargetInit() { QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden)); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QList<QByteArray> parts = mirvalo::fuzz::SplitParts(mirvalo::fuzz::Bytes(data, size), 2);
  const QString dir = mirvalo::fuzz::FreshDir(QStringLiteral("collars"));
  const QString file = mirvalo::fuzz::WriteFile(QStringLiteral("collars/Export Objects.csv"), parts.value(0));
  if (!parts.value(1).isNull()) mirvalo::fuzz::WriteFile(QStringLiteral("collars/Export Positions.csv"), parts.value(1));
  (void)dir;
  TzkFITPosM items;
  for (bool bCheckOnly : {true, false}) {
    items.SetCheckOnly(bCheckOnly);
    try {
      items.BuildCSV(file);
    } catch (const Exception &) {
      continue;  // a FindMy time that is no ISO 8601 time
    }
    items.Sort();
    for (const QString &name : items.Names()) items.SetName(name);
    for (int i = 0; i < items.Count(); ++i) items.Items(i).DateTimeString();
    (void)items.OutputFileName();
  }
  (void)TzkFITPosM::SiblingFileName(file);
  return 0;
}
