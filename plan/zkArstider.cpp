/*
 * Keeps two fixed tables, the seasons and the grazing-land types, and finds their entries by code,
 * enum value or map layer. A layer is first recognised by its geometry and fields and then placed,
 * as a rule, by its file name, which reads as type, underscore, season, as in nyckel_var.shp. A
 * season also turns its month and day limits into a dated window around a given time, which
 * decides whether a time-stamped shape belongs to it and is painted. The constructors fill the
 * tables, and code that indexes by ordinal relies on their order.
 */
#include "plan/zkArstider.h"

#include "core/zkDateTime.h"
#include "core/zkLanguage.h"
#include "kit/GisDraw.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"

#include <QFileInfo>
#include <QLocale>

// Folds only A to Z, so Swedish letters must agree in case: "VAR" equals "var", but "VÅR" does not
// equal "vår".
bool zkSameTextAscii(const QString &a, const QString &b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    QChar ca = a[i], cb = b[i];
    if (ca == cb) continue;
    auto fold = [](QChar c) { return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c; };
    if (fold(ca) != fold(cb)) return false;
  }
  return true;
}

namespace {

// Lower-cases A to Z only.
QString lowerAscii(const QString &s) {
  QString r = s;
  for (QChar &c : r)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return r;
}

// The cast gives null for a null layer as well as for one of another kind, so the layer tests
// built on it accept null.
const TGIS_LayerVector *asVector(const TGIS_Layer *lay) { return dynamic_cast<const TGIS_LayerVector *>(lay); }

bool isPolygonLayer(const TGIS_LayerVector *lv) { return lv && lv->DefaultShapeType() == TGIS_ShapeType::Polygon; }

// Needs a non-null layer; the callers make sure of that with LayerIsBetesland.
QString fileNameOf(const TGIS_Layer *lay) { return QFileInfo(lay->Path()).fileName(); }

// A valid date of year, month and day; the day is brought into the month when it is past its end.
QDate safeDate(int y, int m, int d) {
  // The first of the month tells whether year and month are valid and how long the month is: day
  // 31 in February 2023 becomes 28.
  QDate first(y, m, 1);
  if (!first.isValid()) return {};
  return QDate(y, m, std::min(d, first.daysInMonth()));
}

}  // namespace

// --- TzkArstid -----------------------------------------------------------------------------------

TzkArstid::TzkArstid(TArsTid Arstid, const QString &Namn, const QString &DirNamn, int Code, int StartMonth,
                     int StartDay, int StopMonth, int StopDay)
    : FArstid(Arstid), FsNamn(Namn), FsDirNamn(DirNamn), FiCode(Code), FnStartMonth(int16_t(StartMonth)),
      FnStartDay(int16_t(StartDay)), FnStopMonth(int16_t(StopMonth)), FnStopDay(int16_t(StopDay)) {}

// The multi-argument arg fills the five places in one pass, so a percent sign in the name is not
// taken for another place.
QString TzkArstid::DateString() const {
  const QLocale loc = zkLanguageLocale();
  return QStringLiteral("%1: %2 %3 - %4 %5")
      .arg(FsNamn, QString::number(FnStartDay), loc.monthName(FnStartMonth, QLocale::ShortFormat),
           QString::number(FnStopDay), loc.monthName(FnStopMonth, QLocale::ShortFormat));
}

// Picks the one yearly run of the season that could hold t; t itself may still lie outside it.
// Needs a valid t, which IsIt checks first.
void TzkArstid::Window(const QDateTime &t, QDateTime &Start, QDateTime &Stop) const {
  // Whole days: the window runs from the first instant of its first day to the last instant of
  // its last day, whatever the time of the test.
  const int y = t.date().year();
  // A stop month before the start month means the season crosses New Year. For Förvinter, 15
  // October to 15 January, a time in December 2023 gives 2023 to 2024, and so does one in January
  // 2024, because month 1 is before 10 and the start moves back a year.
  int y1 = y, y2 = y;
  if (FnStopMonth < FnStartMonth) {
    if (t.date().month() < FnStartMonth)
      y1 = y - 1;
    else
      y2 = y + 1;
  }
  Start = QDateTime(safeDate(y1, FnStartMonth, FnStartDay), QTime(0, 0, 0, 0));
  Stop = QDateTime(safeDate(y2, FnStopMonth, FnStopDay), QTime(23, 59, 59, 999));
}

// Both ends count. Seasons overlap, so a time can belong to more than one: 1 December is in
// Förvinter, which ends on 15 January, and in Vinter, which starts on 15 November.
bool TzkArstid::IsIt(const QDateTime &t) const {
  if (!t.isValid()) return false;
  QDateTime start, stop;
  Window(t, start, stop);
  return start <= t && t <= stop;
}

// A shape without the TimeStamp field belongs to no season, so MyOnPaintShape leaves it undrawn.
bool TzkArstid::IsIt(const TGIS_Shape &Shape) const {
  if (Shape.FindField(QStringLiteral("TimeStamp")) < 0) return false;
  // An unreadable stamp reads as 0, which is no moment of any season.
  const TDateTime t = zkDateTime::StringToDateTime(Shape.GetFieldAsString(QStringLiteral("TimeStamp")));
  return t != 0 && IsIt(zkDateTime::ToQt(t));
}

void TzkArstid::MyOnPaintShape(TGIS_Shape &Shape, const std::function<void(TGIS_Shape &)> &Draw) const {
  if (IsIt(Shape) && Draw) Draw(Shape);
}

void TzkArstid::MyOnPaintShape(TGIS_Shape &Shape) const {
  MyOnPaintShape(Shape, [](TGIS_Shape &shp) { GisDrawShape(shp); });
}

// --- TzkArstider ---------------------------------------------------------------------------------

TzkArstider::TzkArstider() {
  // The numbers are code, start month, start day, stop month, stop day, with month before day: 10,
  // 10, 15, 1, 15 is code 10, from 15 October to 15 January.
  auto add = [this](TArsTid a, const char *namn, const char *dir, int code, int sm, int sd, int em, int ed) {
    FItems.push_back(std::make_unique<TzkArstid>(a, QString::fromUtf8(namn), QString::fromUtf8(dir), code, sm,
                                                 sd, em, ed));
  };
  add(atForVinter, "Förvinter", "forvinter", 10, 10, 15, 1, 15);
  add(atVinter, "Vinter", "vinter", 20, 11, 15, 4, 15);
  add(atVarVinter, "Vårvinter", "varvinter", 30, 3, 15, 5, 15);
  add(atVar, "Vår", "var", 40, 4, 15, 5, 31);
  add(atForSommar, "Försommar", "forsommar", 50, 5, 15, 6, 30);
  add(atSommar, "Sommar", "sommar", 60, 6, 15, 7, 30);
  add(atSenSommar, "Sensommar", "sensommar", 70, 7, 15, 9, 30);
  add(atHost, "Höst", "host", 80, 9, 15, 11, 15);
}

TzkArstid *TzkArstider::Find(const QString &sNamn) const {
  return findFirst([&](const TzkArstid &a) { return zkSameTextAscii(a.Namn(), sNamn); });
}

// Takes the code, 10 to 80, not the ordinal. Casting a TArsTid to int therefore selects this
// lookup instead of the one by enum value.
TzkArstid *TzkArstider::Find(int iCode) const {
  return findFirst([&](const TzkArstid &a) { return a.Code() == iCode; });
}

TzkArstid *TzkArstider::Find(TArsTid Arstid) const {
  return findFirst([&](const TzkArstid &a) { return a.Arstid() == Arstid; });
}

// Tries the file name for a grazing-land layer and the filter for other polygon layers. A
// grazing-land layer whose name gives no season yields null and is not tried by its filter.
TzkArstid *TzkArstider::Find(const TGIS_Layer *lay) const {
  if (LayerIsBetesland(lay)) {
    const QString name = fileNameOf(lay);
    // The season is what follows the first underscore: nyckel_forvinter.shp gives "forvinter".
    // With a second underscore, as in min_nyckel_var.shp, the rest is "nyckel_var", which matches
    // no season.
    const qsizetype us = name.indexOf(u'_');
    if (us < 0) return nullptr;
    QString token = name.mid(us + 1);
    token.remove(QStringLiteral(".shp"), Qt::CaseInsensitive);
    TzkArstid *found = nullptr;
    for (const auto &a : FItems)
      if (zkSameTextAscii(a->DirNamn(), token)) found = a.get();
    return found;
  }
  // A season view of the legend: a polygon layer with "ArsTid" filtered like (Arstid = 'Vinter').
  const TGIS_LayerVector *lv = asVector(lay);
  // The field name is looked for in a lower-cased filter, but the season name must match in exact
  // case with its quotes. The opening quote keeps similar endings apart, and when a filter names
  // several seasons the last one in table order wins.
  if (isPolygonLayer(lv) && lv->FindField(QStringLiteral("ArsTid")) >= 0 &&
      lowerAscii(lv->Scope()).contains(QStringLiteral("arstid"))) {
    TzkArstid *found = nullptr;
    const QString scope = lv->Scope();
    for (const auto &a : FItems)
      if (scope.contains(u'\'' + a->Namn() + u'\'')) found = a.get();
    return found;
  }
  return nullptr;
}

// An unknown code gives a readable message with the number, while the two overloads below give an
// empty string for an unknown season.
QString TzkArstider::ArstidNamn(int iArstid) const {
  if (const TzkArstid *a = Find(iArstid)) return a->Namn();
  return QStringLiteral("Ogiltigt Arstid: %1").arg(iArstid);
}

QString TzkArstider::ArstidNamn(TArsTid Arstid) const {
  const TzkArstid *a = Find(Arstid);
  return a ? a->Namn() : QString();
}

QString TzkArstider::ArstidNamn(const TGIS_Layer *layArstid) const {
  const TzkArstid *a = Find(layArstid);
  return a ? a->Namn() : QString();
}

// Narrower than the test of the same name in TzkBetesLandsTyper: here only Typ_Orsak counts.
bool TzkArstider::LayerIsBetesland(const TGIS_Layer *lay) {
  const TGIS_LayerVector *lv = asVector(lay);
  return isPolygonLayer(lv) && lv->FindField(QStringLiteral("Typ_Orsak")) >= 0;
}

// Compares the season part and the extension but ignores the land type, so nyckel_var.shp and
// karn_VAR.shp are equal. Names without an underscore are never equal.
bool TzkArstider::Equals(const TGIS_Layer *lay1, const TGIS_Layer *lay2) {
  if (!LayerIsBetesland(lay1) || !LayerIsBetesland(lay2)) return false;
  const QString n1 = fileNameOf(lay1), n2 = fileNameOf(lay2);
  const qsizetype u1 = n1.indexOf(u'_'), u2 = n2.indexOf(u'_');
  if (u1 < 0 || u2 < 0) return false;
  return zkSameTextAscii(n1.mid(u1 + 1), n2.mid(u2 + 1));
}

void TzkArstider::LayerParams(const TzkArstid *at, TGIS_LayerVector *lay) const {
  if (!lay || !at) return;
  struct Style {
    uint32_t Color;
    int Width;
    bool Dash;
  };
  // In season order; Förvinter's wide outline is as the plan's legend has always drawn it.
  static const Style styles[8] = {
      {0xFF008000u, 42, false}, {0xFF0000FFu, 2, true},  {0xFF0080FFu, 2, true},  {0xFF0080FFu, 2, true},
      {0xFF008000u, 2, false},  {0xFFFFFF00u, 2, true},  {0xFF808000u, 2, false}, {0xFFFF0000u, 2, true},
  };
  lay->SetUseConfig(false);
  // Cleared before the section is fetched, so that the settings below go into the section that
  // remains in use.
  lay->ParamsList()->Clear();
  TGIS_ParamsSectionVector *p = lay->Params();
  p->Legend = at->Namn();
  lay->SetTransparency(30);
  p->Area.ShowLegend = true;
  // The ordinal is the index, so the rows of styles must follow the order of TArsTid, and a
  // further season needs a row of its own to stay within the array.
  const Style &s = styles[int(at->Arstid())];
  p->Area.Color = TGIS_Color(s.Color);
  p->Area.OutlineColor = TGIS_Color(s.Color);
  p->Area.OutlineWidth = s.Width;
  if (s.Dash) p->Area.OutlineStyle = TGIS_PenStyle::Dash;
  p->Area.Pattern = TGIS_BrushStyle::Solid;
}

// --- TzkBetesLandsTyper --------------------------------------------------------------------------

TzkBetesLandsTyp::TzkBetesLandsTyp(TBeteslandsTyp Typ, const QString &Namn, const QString &LongNamn, int Code,
                                   const QString &DirNamn, TGIS_Color Color, int Pattern, int Transparency)
    : FTyp(Typ), FsNamn(Namn), FsLongNamn(LongNamn), FsDirNamn(DirNamn), FiCode(Code), FColor(Color),
      FiPattern(Pattern), FiTransparency(Transparency) {}

TzkBetesLandsTyper::TzkBetesLandsTyper() {
  // Each type gets transparency 40. LayerIsBeteslandsTyp uses the enum value as an index into this
  // list, so the order of the entries must follow TBeteslandsTyp.
  auto add = [this](TBeteslandsTyp t, const char *namn, const char *longNamn, int code, const char *dir,
                    uint32_t color, TGIS_BrushStyle pattern) {
    FItems.push_back(std::make_unique<TzkBetesLandsTyp>(t, QString::fromUtf8(namn), QString::fromUtf8(longNamn),
                                                        code, QString::fromUtf8(dir), TGIS_Color(color),
                                                        int(pattern), 40));
  };
  add(bltNyckel, "Nyckel", "Nyckelområde", 10, "nyckel", 0xFFFF0000u, TGIS_BrushStyle::Solid);
  add(bltKarn, "Kärn", "Kärnområde", 20, "karn", 0xFF8080FFu, TGIS_BrushStyle::Solid);
  add(bltBete, "Bete", "Betestrakt", 30, "bete", 0xFF008000u, TGIS_BrushStyle::Solid);
  add(bltAtgard, "Åtgärd", "Åtgärdsområde", 40, "atgard", 0xFF000000u, TGIS_BrushStyle::Solid);
  add(bltLagUt, "Lågutnyttjat", "Lågutnyttjat område", 50, "lagutn", 0xFFFFFF00u, TGIS_BrushStyle::Vertical);
}

// The type's directory name may stand anywhere in the lower-cased file name, and the first match
// in table order wins: a file named bete_karn.shp gives Kärn, which comes before Bete.
TzkBetesLandsTyp *TzkBetesLandsTyper::Find(const TGIS_Layer *lay) const {
  if (!LayerIsBetesland(lay)) return nullptr;
  const QString name = lowerAscii(fileNameOf(lay));
  for (const auto &t : FItems)
    if (name.contains(t->DirNamn())) return t.get();
  return nullptr;
}

TzkBetesLandsTyp *TzkBetesLandsTyper::Find(int iCode) const {
  return findFirst([&](const TzkBetesLandsTyp &t) { return t.Code() == iCode; });
}

TzkBetesLandsTyp *TzkBetesLandsTyper::Find(TBeteslandsTyp bt) const {
  return findFirst([&](const TzkBetesLandsTyp &t) { return t.Typ() == bt; });
}

// One of the four fields is enough, so this accepts layers that TzkArstider::LayerIsBetesland
// turns down.
bool TzkBetesLandsTyper::LayerIsBetesland(const TGIS_Layer *lay) {
  const TGIS_LayerVector *lv = asVector(lay);
  if (!isPolygonLayer(lv)) return false;
  for (const char *f : {"Typ_Orsak", "Orsak", "BetlandTyp", "RBPId"})
    if (lv->FindField(QString::fromLatin1(f)) >= 0) return true;
  return false;
}

// Stricter than Find: the file name must begin with the directory name and its underscore. For
// Kärn the prefix is "karn_", which fits KARN_var.shp but not min_karn.shp. The range check keeps
// the enum value a valid index for ItemsGet.
bool TzkBetesLandsTyper::LayerIsBeteslandsTyp(const TGIS_Layer *lay, TBeteslandsTyp Typ) const {
  if (!LayerIsBetesland(lay) || int(Typ) < 0 || int(Typ) >= Count()) return false;
  const QString prefix = ItemsGet(int(Typ))->DirNamn() + u'_';
  return zkSameTextAscii(fileNameOf(lay).left(prefix.size()), prefix);
}

int TzkBetesLandsTyper::SortOrder(int iCode) const {
  switch (iCode) {
    case bltBete: return 0;
    case bltKarn: return 1;
    case bltNyckel: return 2;
    case bltAtgard: return 4;
    default: return 5;
  }
}
