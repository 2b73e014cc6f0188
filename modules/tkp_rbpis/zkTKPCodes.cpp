/*
 * Supplies the rows of the fixed code lists and the display texts built from an item. The lists'
 * constructors call Load, which passes a literal table to LoadRows; that empties the list and adds
 * the items in table order, so loading again does not double them. Find falls back to the first
 * row for an unknown code, so every table has to begin with its "not given" row. Codes are looked
 * up from shape fields, so renumbering a row changes what existing values mean.
 */
#include "modules/tkp_rbpis/zkTKPCodes.h"

QString TzkTKPCode::TxtCombo() const { return QStringLiteral("%1 %2").arg(QString::number(FiKod), FsTxt); }

QString TzkTKPBasLedPrio::TxtCombo() const {
  return FsTxt2.isEmpty() ? FsTxt1 : QStringLiteral("%1 - %2").arg(FsTxt1, FsTxt2);
}

// The last part is 0 to 2 for the levels 1 to 3, and -1 for code 0.
QString TzkTKPBasLedPrio::TxtHint() const {
  return QStringLiteral("%1|%2|%3").arg(FsTxt1, FsTxt2, QString::number(FiKod - 1));
}

QString TzkTKPBasLedPrio::TxtInfo() const {
  return QStringLiteral("%1 %2 %3").arg(QString::number(FiKod), FsTxt1, FsTxt2);
}

// The template argument names the type of the column after the code, which cannot be deduced from
// nested braces. Codes are not positions: "Flytt" has code 60 but index 6.
int TzkTKPBasLedSyften::Load() {
  return LoadRows<const char *>({{0, "Syfte ej angivet"},
                                 {10, "Arbetshage/beteshage"},
                                 {20, "Viste, kåta"},
                                 {30, "Stängselarbete"},
                                 {40, "Slaktanläggning"},
                                 {50, "Kalvmärkningsplats/anläggning"},
                                 {60, "Flytt"},
                                 {70, "Övrigt (se beskrivning)"}});
}

int TzkTKPSasonger::Load() {
  return LoadRows<const char *>({{0, "Säsong ej angiven"}, {10, "Barmark"}, {20, "Vinter"}, {30, "Året runt"}});
}

// Two text columns, level and explanation, hence two template arguments. In the three priority
// lists the code equals the row's index.
int TzkTKPBasLedPrio1s::Load() {
  return LoadRows<const char *, const char *>(
      {{0, "Ej angiven", ""},
       {1, "Låg", "Används sporadiskt t.ex. under kortare perioder och inte alla år"},
       {2, "Medel", "Nyttjas hela barmarksperioden men mer sparsamt. Nyttjas korta perioder, i måttlig omfattning"},
       {3, "Hög",
        "Nyttjas mkt intensivt under kortare perioder alt. intensivt under större delen av barmarksperioden. "
        "Nyttjas av majoriteten av samebyns medlemmar"}});
}

// A level number has meaning only within its own list: code 2 is "Känslig" here but "Medel" in the
// other two.
int TzkTKPBasLedPrio2s::Load() {
  return LoadRows<const char *, const char *>(
      {{0, "Ej angiven", ""},
       {1, "Mindre känslig", "Berör varken skyddad natur eller större våtmarker"},
       {2, "Känslig",
        "Går till viss/liten del i känslig natur. Går genom skyddad natur, men huvudsakligen på hård mark. "
        "Går till viss del genom områden viktiga för friluftslivet, leder etc"},
       {3, "Mycket känslig",
        "Går i hög grad över känslig natur t.ex. nationalparker, naturreservat, våtmarker, flora, fauna. "
        "Går genom områden viktiga för friluftslivet, längs statliga leder etc."}});
}

int TzkTKPBasLedPrio3s::Load() {
  return LoadRows<const char *, const char *>(
      {{0, "Ej angiven", ""},
       {1, "Låg", "Synliga spår. Skadorna blir inte värre från år till år."},
       {2, "Medel", "Tydliga markskador, tydlig påverkan på våtmarker genom hjulspår. Delvis läkning av skador"},
       {3, "Hög",
        "Stora skador på framförallt våtmarker och vattendrag. Skador läker inte från ett år till det andra. "
        "Skadorna blir bara värre och värre."}});
}

// The tens digit groups related measures: 11 and 12 are planning, 21 to 23 ground work, 31 to 33
// reinforcement. A code not listed, such as 50, is found as row 0.
int TzkTKPAtgDefs::Load() {
  return LoadRows<const char *>({{0, "Åtgärd ej angiven"},
                                 {11, "Ytterligare planering: reka ny sträckning"},
                                 {12, "Ytterligare planering: inventering"},
                                 {21, "Markbearbetning: stenplockning"},
                                 {22, "Markbearbetning: omdragning av led"},
                                 {23, "Markbearbetning: grävning"},
                                 {31, "Förstärkning: spång"},
                                 {32, "Förstärkning: nät/geomatta"},
                                 {33, "Förstärkning: kavelbro"},
                                 {40, "Bro"},
                                 {60, "Övrig åtgärd: se beskrivning"}});
}

int TzkTKPHydrologier::Load() {
  return LoadRows<const char *>({{0, "Hydrologi ej angiven"},
                                 {10, "Myr, plan - våt"},
                                 {20, "Myr plan - med bäckar"},
                                 {30, "Myr sluttande - torr"},
                                 {40, "Myr sluttande kärr - blöt"},
                                 {50, "Fast backe - hård, sten"},
                                 {60, "Fast backe - lös"},
                                 {70, "Övrigt (se beskrivning)"}});
}
