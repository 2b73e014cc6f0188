/*
 * Fills the four code lists from literal tables and builds the one-line text of a route type. The
 * list constructors call Load, so a list has its rows as soon as it exists. LoadRows takes the
 * code first in every row, and its template arguments give the types of the columns after it, in
 * the order of the item's constructor.
 */
#include "modules/tkp_rbpis/zkRBPISCodes.h"

QString TzkRBPISFlyttLedTyp::TxtCombo() const {
  // The two-argument arg() fills both places in one pass, so a percent sign in the text is not
  // taken for a place. Code 10 begins "10 Huvudflyttningsled (HFL)"; code 0 has no description and
  // ends after its text.
  const QString s = QStringLiteral("%1 %2").arg(QString::number(FiKod), FsTxt);
  return FsBeskr.isEmpty() ? s : s + QStringLiteral(" - ") + FsBeskr;
}

int TzkRBPISFlyttLedTyper::Load() {
  // Codes 0 and 20 share a colour, so a colour does not identify a type.
  return LoadRows<const char *, const char *, uint32_t>(
      {{0, "Flyttledstyp ej angiven", "", 0xFF999933u},
       {10, "Huvudflyttningsled (HFL)", "Huvudled för gemensam flytt", 0xFFC8C833u},
       {20, "Sidoled", "Led som leder till HFL för gemensam flytt", 0xFF999933u},
       {30, "Renled", "Led som renen använder själv", 0xFF339999u},
       {40, "Historisk led", "Led för gemensam flytt som ej används idag, behov av restaurering", 0xFF33C8C8u}});
}

int TzkRBPISFlyttLedStatusar::Load() {
  return LoadRows<const char *>({{0, "Status ej angivet"}, {10, "Bra"}, {20, "Medium"}, {30, "Dålig"}});
}

int TzkRBPISFlyttAtgDefs::Load() {
  return LoadRows<const char *>({{0, "Åtgärd ej angiven"}, {10, "Röjning"}, {20, "Gallring"}});
}

int TzkRBPISAnlaggningTyper::Load() {
  // The second column is the Vazaveza number and the last a character literal kept as an int, so
  // '2' is stored as 50. Neither is unique: 911 covers codes 11, 12, 13, 30 and 29, and '/' covers
  // 16 to 20.
  return LoadRows<int, const char *, int>({{0, 0, "Typ av anläggning ej angiven", '2'},
                                           {11, 911, "Arbetshage", '%'},
                                           {12, 911, "Beteshage", ','},
                                           {13, 911, "Utfodringshage", '.'},
                                           {30, 911, "Rasthage", '+'},
                                           {14, 913, "Övergångshage", '+'},
                                           {15, 914, "Kalvmärkningsudde", '*'},
                                           {16, 916, "Temporär hage", '/'},
                                           {17, 916, "Temporär kalvm.hage", '/'},
                                           {18, 917, "Provisorisk arbetshage", '/'},
                                           {19, 918, "Temporär rasthage", '/'},
                                           {20, 919, "Temporär slakthage", '/'},
                                           {21, 921, "Renvaktarstuga", '3'},
                                           {22, 921, "Viste, läger", '@'},
                                           {23, 922, "Kåta", '>'},
                                           {29, 911, "Skiljningsanläggning", ')'},
                                           {24, 923, "Slaktanläggning", '6'},
                                           {25, 924, "Centralförråd", ':'},
                                           {26, 926, "Privat stuga", '5'},
                                           {27, 927, "Säsongboplats", '4'},
                                           {28, 928, "Båthus", '&'}});
}
