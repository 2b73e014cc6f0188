#pragma once
// What tells the plan modules' windows apart outside their own pages: the module's key (its
// settings' registry key, its folder below the data root and its files' names), its name in the
// messages, its caption and the texts of its commands. Each module fills one of these once.
#include <QString>
#include <QStringList>

struct TzkPlanModuleInfo {
  // "TKP", "RBPIS".
  QString Key;
  // What the user calls the module: "TKP", "Mina anläggningar".
  QString Name;
  QString Caption;
  // The import buttons' text in the read-only instance (another sameby's package) and in the
  // edit instance (the own sameby's).
  QString ImportOther;
  QString ImportMine;
  QString Export;
  QString Report;
  // The manual: the folders below the data root searched in turn for the mask, and the message
  // when the last one has none either.
  QStringList ManualFolders;
  QString ManualMask;
  QString NoManual;

  // The registry key of the window's snap and hint settings.
  QString RegistryKey() const { return QStringLiteral("\\Software\\Mirvalo\\Forms\\") + Key; }
};

const TzkPlanModuleInfo &zkTKPInfo();
const TzkPlanModuleInfo &zkRBPISInfo();
