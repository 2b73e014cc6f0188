/*
 * Fills in the fixed texts of the two plan modules, one accessor for each. Both hold their record
 * in a function-local static, so it is made on the first call and the reference stays valid until
 * the program ends.
 */
#include "modules/tkp_rbpis/zkPlanModuleInfo.h"

const TzkPlanModuleInfo &zkTKPInfo() {
  // The values go to the struct's members by position, so a text moved or left out here shifts the
  // ones after it without a compile error. The folder Manualer is searched before TKP.
  static const TzkPlanModuleInfo info{QStringLiteral("TKP"),
                                      QStringLiteral("TKP"),
                                      QStringLiteral("TerrängKörningsPlan (TKP)"),
                                      QStringLiteral("Import av annan samebys TKP ..."),
                                      QStringLiteral("Import av min TKP ..."),
                                      QStringLiteral("Export av TKP för aktuell sameby ..."),
                                      QStringLiteral("Skapa TKP-rapport för aktuell sameby ..."),
                                      {QStringLiteral("Manualer"), QStringLiteral("TKP")},
                                      QStringLiteral("/*_Manual_TerrängKörning*.pdf"),
                                      QStringLiteral("Det finns ingen manual för TKP att visa")};
  return info;
}

const TzkPlanModuleInfo &zkRBPISInfo() {
  // Key and Name differ here: RegistryKey gives \Software\Mirvalo\Forms\RBPIS, while messages say
  // Mina anläggningar.
  static const TzkPlanModuleInfo info{QStringLiteral("RBPIS"),
                                      QStringLiteral("Mina anläggningar"),
                                      QStringLiteral("Mina anläggningar"),
                                      QStringLiteral("Import av annan samebys anläggningar ..."),
                                      QStringLiteral("Import av mina anläggningar ..."),
                                      QStringLiteral("Export för aktuell sameby ..."),
                                      QStringLiteral("Skapa rapport för aktuell sameby ..."),
                                      {QStringLiteral("RBPIS")},
                                      QStringLiteral("/*_Manual_RBPIS*.pdf"),
                                      QStringLiteral("Det finns ingen manual för Mina anläggningar att visa")};
  return info;
}
