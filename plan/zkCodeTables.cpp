/*
 * Fills the built-in code tables and translates stored code lists to names or codes and back.
 * Constructors add the rows in the order that lookups search them, and the first match wins. A
 * list is cut by zkCodeTokens, each token is looked up, and the results are joined or collected.
 * The overloads that take a shape read the current field first and turn to the older numbered
 * fields when that yields nothing. Result lists and current-row slots are overwritten by later
 * calls on the same table, so callers must use or copy them before the next one.
 */
#include "plan/zkCodeTables.h"

#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"

#include <algorithm>

// Qt folds all letters here, so å and Å match too.
bool zkCodeSame(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// KALV "Svår passage" SAML gives three tokens, the middle one with its blank and without its
// quotes.
QStringList zkCodeTokens(const QString &sText, bool bComma) {
  QStringList out;
  QString cur;
  bool quoted = false;
  // Runs of separators reach this with nothing collected, and the empty check keeps them from
  // producing empty tokens.
  auto flush = [&] {
    const QString t = cur.trimmed();
    if (!t.isEmpty()) out << t;
    cur.clear();
  };
  for (const QChar c : sText.trimmed()) {
    if (c == QLatin1Char('"')) {
      // A quote only switches the mode and does not end a token, so without a closing quote the
      // rest of the text becomes one token.
      quoted = !quoted;
    } else if (!quoted && (c.unicode() <= 32 || (bComma && c == QLatin1Char(',')))) {
      flush();
    } else {
      cur += c;
    }
  }
  // The last token has no separator after it and would be lost without this call.
  flush();
  return out;
}

namespace {

QString fieldOf(const TGIS_Shape &shp, const QString &name) {
  // A field the layer lacks reads as empty, which is what sends the shape overloads on to the
  // older fields.
  const TGIS_LayerVector *lay = shp.Layer();
  return (lay && lay->FindField(name) >= 0) ? shp.GetFieldAsString(name) : QString();
}

// "Orsak1".."Orsak4" or the like, joined with single blanks.
QString olderFields(const TGIS_Shape &shp, const char *prefix) {
  // Missing or empty fields leave extra blanks in the joined text; zkCodeTokens skips them.
  QStringList parts;
  for (int i = 1; i <= 4; ++i) parts << fieldOf(shp, QString::fromLatin1(prefix) + QString::number(i));
  return parts.join(QLatin1Char(' '));
}

}  // namespace

// ---- types and causes

TzkTypOrsaker::TzkTypOrsaker() {
  // Lookups accept the name as well as the code, but a name with a blank, such as "Bra bete", must
  // be quoted in a list to stay one token.
  for (auto [k, n] : {std::pair{"BRA_BETE", "Bra bete"}, {"RASTBETE", "Rastbete"}, {"HKALV", "Huvudkalvningsland"},
                      {"KALV", "Kalvningsland"}, {"SAML", "Samling"}, {"TRIVSELLAND", "Trivselland"},
                      {"BRUNSTLAND", "Brunstland"}, {"SVARPASS", "Svår passage"}, {"ANLAGG", "Anläggning"}})
    Add(QString::fromUtf8(k), QString::fromUtf8(n));
}

QString TzkTypOrsaker::Check(const QString &sText) const {
  // An unknown token is reported before the number is checked. Repeats count towards the limit of
  // four, and an empty text is valid.
  const QStringList toks = zkCodeTokens(sText);
  for (const QString &t : toks)
    if (!Find(t)) return QStringLiteral("Ogiltig typ/orsak: ") + t;
  return toks.size() > 4 ? QStringLiteral("Högst 4 typer/orsaker får anges") : QString();
}

QString TzkTypOrsaker::Expand(const QString &sText) {
  FlstExpanded = zkCodeTokens(sText);
  // "KALV X1 SAML" becomes "Kalvningsland X1   Samling": one blank before the unknown token, three
  // before a found name.
  return ExpandTokens(sText, false, nullptr);
}

QString TzkTypOrsaker::Expand(const TGIS_Shape &shp) {
  // The second Expand also replaces the Expanded list, so the list matches the text returned.
  const QString s = Expand(fieldOf(shp, QStringLiteral("Typ_Orsak")));
  return s.isEmpty() ? Expand(olderFields(shp, "Orsak")) : s;
}

int TzkTypOrsaker::ExpandLegal(const QString &sText) {
  FlstExpanded.clear();
  // Names are turned into their codes here, so a quoted "Svår passage" is stored as SVARPASS.
  for (const QString &t : zkCodeTokens(sText))
    if (const TzkTypOrsak *r = Find(t)) FlstExpanded << r->Kod();
  return int(FlstExpanded.size());
}

int TzkTypOrsaker::ExpandLegal(const TGIS_Shape &shp) {
  const int n = ExpandLegal(fieldOf(shp, QStringLiteral("Typ_Orsak")));
  // Falls back also when "Typ_Orsak" holds only unknown tokens, whereas Expand does so only when
  // that field gives no text.
  return n ? n : ExpandLegal(olderFields(shp, "Orsak"));
}

void TzkTypOrsaker::LayerParams(const QString &sOrsak, TGIS_LayerVector *lay) {
  if (!lay) return;
  lay->SetUseConfig(false);
  // Clears the earlier sections first, so that nothing from a previous style mixes with the one
  // set below.
  lay->ParamsList()->Clear();
  TGIS_ParamsSectionVector *p = lay->Params();
  p->Area.ShowLegend = true;
  const struct {
    const char *kod, *legend;
    uint32_t color;
    int width;
    TGIS_BrushStyle pattern;
  } styles[] = {
      {"SAML", "Samling", 0xFF808000u, 42, TGIS_BrushStyle::Clear},
      {"SVARPASS", "Svår passage", 0xFFFF0000u, 20, TGIS_BrushStyle::DiagCross},
      {"BRUNSTLAND", "Brunstland", 0xFF800040u, 42, TGIS_BrushStyle::Clear},
      {"HKALV", "Huvudkalvningsland", 0xFF800040u, 2, TGIS_BrushStyle::DiagCross},
      {"KALV", "Kalvningsland", 0xFF800040u, 42, TGIS_BrushStyle::BDiagonal},
      {"RASTBETE", "Rastbete", 0xFF008000u, 2, TGIS_BrushStyle::BDiagonal},
      {"TRIVSELLAND", "Trivselland", 0xFF008000u, 42, TGIS_BrushStyle::Vertical},
  };
  for (const auto &st : styles) {
    // Only the code is compared, not the name. A code without an entry, such as BRA_BETE, gets no
    // colours or legend from this table.
    if (!zkCodeSame(sOrsak, QString::fromLatin1(st.kod))) continue;
    p->Legend = QString::fromUtf8(st.legend);
    p->Area.Color = TGIS_Color(st.color);
    p->Area.OutlineColor = TGIS_Color(st.color);
    p->Area.OutlineWidth = st.width;
    p->Area.Pattern = st.pattern;
    // Narrow passages stay hidden while too small on screen to read.
    if (zkCodeSame(sOrsak, QStringLiteral("SVARPASS"))) {
      p->Area.SmartSize = 16;
      p->MinScale = 0.000001;
    }
    break;
  }
  lay->SetCaption(p->Legend);
}

// ---- grazing types

TzkBetesTyper::TzkBetesTyper() {
  // The rows stand in table order, not code order: 103 follows 114. Some names hold commas, so
  // where commas separate tokens such a name must be quoted to be found.
  static const std::pair<const char *, const char *> rows[] = {
      {"0", "Uppgift saknas - ej inventerad"},
      {"111", "Tallhedskog - Lavtyp (>50%)"},
      {"112", "Tallhedskog - Lavrik typ (25-50%)"},
      {"113", "Tallskog - Lavtyp (>50%)"},
      {"114", "Tallskog - Lavrik typ (25-50%)"},
      {"103", "Tallskog - Mossrik, blåbär & lingontyp"},
      {"104", "Tallskog - Gammal med hänglav"},
      {"105", "Granskog - Örtrik typ"},
      {"106", "Granskog - Mossrik typ"},
      {"107", "Granskog - Gammal med hänglav"},
      {"108", "Contortatallskog"},
      {"109", "Blandskog (gran, tall, björk)"},
      {"110", "Granskog med marklav"},
      {"115", "Lavristyp"},
      {"116", "Barrblandskog med marklav"},
      {"117", "Barrblandskog Mossrik - örtrik typ"},
      {"201", "Lavrik björkskog"},
      {"202", "Mossrik björkskog - Kråkris-lingontyp"},
      {"203", "Mossrik björkskog - Blåbärstyp"},
      {"204", "Björkskog - örtrik typ (ängsbjörkskog)"},
      {"205", "Annan lövskog (al, vide etc.)"},
      {"206", "Buskmark/vide (längs jokkar, på/ längs myrar, delta etc.)"},
      {"301", "Kalhygge (markberett)"},
      {"302", "Kalhygge med sia (krus- eller tuvtåtel)"},
      {"303", "Kalhygge med lav"},
      {"304", "Buskmark (igenväxt föryngringsmark)"},
      {"501", "Blöt mager myr"},
      {"502", "Torr mager myr"},
      {"503", "Blöt frodig myr"},
      {"504", "Torr frodig myr"},
      {"505", "Myr med lav"},
      {"506", "Skogklädd myr"},
      {"601", "Skarp/torr rished (lite lav)"},
      {"602", "Lavhed (lavdominerat/lavrik skarp/torr hed) med ren- & snölavar"},
      {"603", "Frisk rished"},
      {"604", "Blöt/våt rished"},
      {"605", "Gräshed (gles veg m styvstarr & klynnetåg)"},
      {"606", "Örtäng (lågörtäng, högörtäng och moderat snölega)"},
      {"607", "Snölegor (dom. av dvärgvide)"},
      {"608", "Extrem snölega (mossa & sten)"},
      {"609", "Buskmark, björk och vide"},
      {"610", "Kalfjäll, block- och hällmark"},
      {"611", "Snö och is (glaciärer)"},
  };
  for (const auto &[k, n] : rows) Add(QString::fromUtf8(k), QString::fromUtf8(n));
}

TzkBetesTyp *TzkBetesTyper::Find(const QString &sBetesTyp) {
  // A failed lookup sets the slot to null instead of keeping the earlier row.
  FBetesTyp = FindRow(sBetesTyp, false);
  return FBetesTyp;
}

void TzkBetesTyper::addString(const QString &s) {
  if (!FStrings.contains(s, Qt::CaseInsensitive)) FStrings << s;
}

QString TzkBetesTyper::Check(const QString &Value) {
  // Strings is empty after a check, while BetesTyp stays at the last token looked up, or null if
  // that one was unknown.
  FStrings.clear();
  // Commas do not separate here: "111,112" is one unknown token, though ExpandLegal reads it as
  // two codes.
  const QStringList toks = zkCodeTokens(Value);
  for (const QString &t : toks)
    if (!Find(t)) return QStringLiteral("Ogiltig betestyp: ") + t;
  return toks.size() > 4 ? QStringLiteral("Högst 4 betestyper får anges") : QString();
}

QString TzkBetesTyper::Expand(const QString &sText) {
  FStrings.clear();
  // A repeated code shows its name twice in the returned text but only once in Strings.
  const QString res = ExpandTokens(sText, false, [this](const TzkBetesTyp &r) { addString(r.Namn()); });
  // Drops any row left by an earlier Find, including those made by olderFieldCodes just before
  // this call.
  FBetesTyp = nullptr;
  return res;
}

QString TzkBetesTyper::olderFieldCodes(const TGIS_Shape &shp) {
  QStringList codes;
  for (int i = 1; i <= 4; ++i) {
    // Each older field is looked up whole, so a name with blanks is found without quotes.
    // Returning its code keeps it one token when the joined text is split again.
    const QString v = fieldOf(shp, QStringLiteral("BetesTyp%1").arg(i));
    if (const TzkBetesTyp *r = v.isEmpty() ? nullptr : Find(v)) codes << r->Kod();
  }
  return codes.join(QLatin1Char(' '));
}

QString TzkBetesTyper::Expand(const TGIS_Shape &shp) {
  const QString s = Expand(fieldOf(shp, QStringLiteral("BetesTyp")));
  return s.isEmpty() ? Expand(olderFieldCodes(shp)) : s;
}

int TzkBetesTyper::ExpandLegal(const QString &sText) {
  FStrings.clear();
  // Uses FindRow instead of Find, so the BetesTyp slot is left alone.
  for (const QString &t : zkCodeTokens(sText, true))
    if (const TzkBetesTyp *r = FindRow(t, false)) addString(r->Kod());
  return int(FStrings.size());
}

int TzkBetesTyper::ExpandLegal(const TGIS_Shape &shp) {
  const int n = ExpandLegal(fieldOf(shp, QStringLiteral("BetesTyp")));
  return n ? n : ExpandLegal(olderFieldCodes(shp));
}

// ---- inventory tables

TzkAtgTidpunkter::TzkAtgTidpunkter() {
  // The names begin with a capital for display on their own; BuildText lowers them to fit inside a
  // line.
  for (auto [k, n] : {std::pair{"1", "För 1 - 2 år sedan"}, {"2", "För 3 - 5 år sedan"}, {"3", "För 6 - 10 år sedan"},
                      {"4", "För 11 - 20 år sedan"}})
    Add(QString::fromUtf8(k), QString::fromUtf8(n));
}

TzkAtgarderSkog::TzkAtgarderSkog() {
  // The order of the two rows with code 15 matters, since lookup stops at the first.
  for (auto [k, n] : {std::pair{"1", "Föryngringsavverkat"}, {"2", "Fläckmarberett"}, {"3", "Harvat"}, {"4", "Höglagt"},
                      {"5", "Fräst"}, {"6", "Hyggesbränt"}, {"7", "Planterat"}, {"8", "Sått"}, {"9", "Självföryngrat"},
                      {"10", "Röjt"}, {"11", "Gallrat"}, {"12", "Blädat"}, {"13", "Fröträdställt"}, {"14", "Skärmat"},
                      {"15", "Dikat"}, {"15", "Gödslat"}})
    Add(QString::fromUtf8(k), QString::fromUtf8(n));
}

void TzkAtgarderSkog::BuildText(const TGIS_Shape *Shape, TzkAtgTidpunkter &TidPunkter, QStringList &lstRes) {
  if (!Shape || !Shape->Layer() || Shape->Layer()->FindField(QStringLiteral("Atg1")) < 0) return;
  // The heading waits for the first known measure, so a point without one adds no lines at all.
  bool headed = false;
  for (int i = 1; i <= 4; ++i) {
    // Called for its side effect: it refills FStrings with the names of this field's measures. The
    // returned text is not needed.
    Expand(fieldOf(*Shape, QStringLiteral("Atg%1").arg(i)));
    // Also called for its side effect, which sets TidP to the row found, or to null when the
    // period is empty or unknown.
    TidPunkter.Txt(fieldOf(*Shape, QStringLiteral("Per%1").arg(i)));
    const TzkAtgTidpunkt *tid = TidPunkter.TidP();
    if (FStrings.isEmpty()) continue;
    if (!headed) {
      if (!lstRes.isEmpty()) lstRes << QStringLiteral(" ");
      lstRes << TextHeader();
      headed = true;
    }
    // "Atg1" = 1 with "Per1" = 2 gives "  Föryngringsavverkat för 3 - 5 år sedan". Several
    // measures in one field share its period, and without a known period the name stands alone.
    for (const QString &name : FStrings)
      lstRes << QStringLiteral("  ") + name + (tid ? QLatin1Char(' ') + tid->Namn().toLower() : QString());
  }
}

TzkTradslagM::TzkTradslagM() {
  for (auto [k, n] : {std::pair{"1", "Tall"}, {"2", "Gran"}, {"3", "Contorta"}, {"4", "Övrigt barr"}, {"5", "Björk"},
                      {"6", "Övrigt löv"}})
    Add(QString::fromUtf8(k), QString::fromUtf8(n));
}

TzkMarkLavar::TzkMarkLavar() {
  for (auto [k, n] : {std::pair{"0", "Uppgift saknas"}, {"10", "Gulvit renlav"}, {"20", "Grå renlav"}, {"30", "Fönsterlav"},
                      {"40", "Pigglav"}, {"50", "Påskrislav"}, {"60", "Islandslav"}, {"70", "Snölav"}, {"80", "Blåslav"}})
    Add(QString::fromUtf8(k), QString::fromUtf8(n));
}

TzkRisTyper::TzkRisTyper() {
  for (auto [k, n] : {std::pair{"0", "Ej ristyp"}, {"10", "Ljung"}, {"20", "Kråkris"}, {"30", "Lingon"}, {"40", "Blåbär"},
                      {"50", "Odon"}})
    Add(QString::fromUtf8(k), QString::fromUtf8(n));
}

TzkOvrArter::TzkOvrArter() {
  for (auto [k, n] : {std::pair{"0", "Uppgift saknas"}, {"10", "Tuvull"}, {"20", "Ängsull"}, {"30", "Flaskstarr"},
                      {"40", "Norrlandsstarr"}, {"50", "Kruståtel"}, {"60", "Tuvtåtel"}, {"70", "Vattenklöver"},
                      {"80", "Hjortron"}, {"90", "Mjölkört"}, {"100", "Torta"}})
    Add(QString::fromUtf8(k), QString::fromUtf8(n));
}

TzkOrter::TzkOrter() {
  // After the two special rows the herbs follow the Swedish alphabet, not their codes. Codes 70 to
  // 100 name the same plants as in TzkOvrArter, and all codes must stay within 0 to 255 or
  // ParseSet drops them.
  for (auto [k, n] : {std::pair{"0", "Uppgift saknas"}, {"1", "Inga örter funna"}, {"110", "Blodrot"},
                      {"120", "Borsttistel"}, {"130", "Fjällkvanne"}, {"140", "Fjällskära"}, {"150", "Fjällsyra"},
                      {"160", "Gullris"}, {"80", "Hjortron"}, {"170", "Kråkklöver"}, {"90", "Mjölkört"}, {"180", "Ormrot"},
                      {"190", "Skogsnäva"}, {"100", "Torta"}, {"70", "Vattenklöver"}, {"200", "Älggräs"},
                      {"210", "Ängs-/skogskovall"}, {"220", "Ängssyra"}})
    Add(QString::fromUtf8(k), QString::fromUtf8(n));
}

TzkStorningar::TzkStorningar() {
  // Codes 0 and 1 must keep their places, because check lists take the first two rows as not
  // recorded and none found.
  for (auto [k, n] : {std::pair{"0", "Uppgift saknas"}, {"1", "Ingen påverkan funnen"}, {"10", "Markpåverkan av fordon"},
                      {"15", "Markpåverkan av människa"}, {"20", "Markpåverkan av renar"}, {"25", "Markpåverkan av tamdjur"},
                      {"30", "Markpåverkan av vilda djur"}, {"35", "Vinderosion"}, {"40", "Komb. tramp/vind"},
                      {"45", "Vattenerosion"}, {"50", "Raserosion"}, {"55", "Fjällbjörkmätare (senaste 5 åren)"}})
    Add(QString::fromUtf8(k), QString::fromUtf8(n));
}

TzkTradLavar::TzkTradLavar(std::initializer_list<TzkTradLavTyp> Typer) {
  // The kinds asked for only switch groups on; their order in the argument has no effect. Asking
  // for tltHang alone gives the codes 0, 10, 20 and 30.
  auto has = [&](TzkTradLavTyp t) { return std::find(Typer.begin(), Typer.end(), t) != Typer.end(); };
  Add(tltNone, QStringLiteral("0"), QStringLiteral("Uppgift saknas"));
  if (has(tltHang))
    for (auto [k, n] : {std::pair{"10", "Garnlav"}, {"20", "Manlav"}, {"30", "Skägglav"}})
      Add(tltHang, QString::fromUtf8(k), QString::fromUtf8(n));
  if (has(tltBuskBlad))
    for (auto [k, n] : {std::pair{"50", "Bladlavar"}, {"60", "Busklavar"}})
      Add(tltBuskBlad, QString::fromUtf8(k), QString::fromUtf8(n));
}

void TzkHangLavAndelar::Load() {
  // Without this a second Load would double the four rows. It destroys the old rows, so pointers
  // to them must not be kept across a Load.
  Clear();
  Add(hatInga, 0, QStringLiteral("< 0,5 %"), QStringLiteral("Inga lavar, < 0,5%"));
  Add(hatLite, 1, QStringLiteral("0,5-25 %"),
      QStringLiteral("Liten andel av grenarna (0,5 till <25%) lavbevuxna och i obetydlig mängd)"));
  Add(hatManga, 2, QStringLiteral("25-75 %"),
      QStringLiteral("Många grenar (25-75%) lavbevuxna, men ej så tätt eller lavarna slitna (dvs. betade)"));
  Add(hatFlesta, 3, QStringLiteral(">75 %"),
      QStringLiteral("De flesta grenar (>75%) lavbevuxna, lavarna ej nämnvärt slitna (dvs. obetade)"));
}

TzkHKLer::TzkHKLer() {
  // The empty code makes a blank field value resolve to this row instead of to null.
  Add(QString(), QStringLiteral("Uppgift saknas"), 0);
  Add(QStringLiteral("K"), QStringLiteral("Kalmark"), 10);
  Add(QStringLiteral("P"), QStringLiteral("Plantskog"), 20);
  Add(QStringLiteral("R"), QString::fromUtf8("Röjningskog"), 30);
  Add(QStringLiteral("G"), QStringLiteral("Gallringsskog"), 40);
  Add(QStringLiteral("S"), QStringLiteral("Slutavverkningsskog"), 50);
}

TzkHKL *TzkHKLer::Find(const QString &s) const {
  const QString t = s.trimmed();
  return findFirst([&](const TzkHKL &r) {
    // "R", "röjningskog" and "30" all find the same row. The number is compared as text, so "030"
    // does not match.
    return zkCodeSame(r.Kod(), t) || zkCodeSame(r.Namn(), t) || QString::number(r.NumKod()) == t;
  });
}

TzkBeteForHM::TzkBeteForHM() {
  // Rows follow the enumeration, not the stored codes, which run 0, 30, 25, 20, 10.
  Add(bfIngen, "Ej angivna", 0);
  Add(bfLast, "Låst", 30);
  Add(bfStarktBegr, "Starkt begränsat", 25);
  Add(bfBegr, "Begränsat", 20);
  Add(bfMIngaHinder, "Inga hinder", 10);
}

TzkCodeSet TzkCheckListCodeTable::ParseSet(const QString &sValue) {
  TzkCodeSet set;
  for (const QString &tok : zkCodeTokens(sValue, true)) {
    bool ok = false;
    const int v = tok.toInt(&ok);
    // "10, 300 x" gives the set 0 and 10: 300 is out of range and x counts as 0. A number too
    // large for an int also fails to convert and counts as 0, while an empty text gives an empty
    // set.
    const int code = ok ? v : 0;
    if (code >= 0 && code <= 255) set.insert(code);
  }
  return set;
}
