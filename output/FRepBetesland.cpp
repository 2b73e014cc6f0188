/*
 * Prints the grazing-land statistics as two PDF documents: a portrait summary with texts, tables
 * and maps, and a landscape list of the single areas with remarks on their data. Prepare stores
 * the statistics and builds lists of text keys, one for each row or map. SaveAsPDF then has the
 * sections designed anew, and the BeforePrint handlers turn each key back into data while the
 * pages are laid out. The maps go through a shared viewer that borrows its layers from FMapLayers,
 * and FsSubject carries the name of the latest map to the page header. The statistics object must
 * outlive the export.
 */
#include "output/FRepBetesland.h"

#include "core/zkDateTime.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "core/zkRTF.h"
#include "kit/GisCS.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisTopology.h"
#include "kit/GisViewerBmp.h"
#include "output/zkPdfInfo.h"
#include "plan/zkCodeTables.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkRBPInvImgs.h"
#include "plan/zkSameByar.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QString kHelaAret = QString::fromUtf8("Hela året");
const QString kHa2Km2 = QString::fromUtf8("1 hektar = 0.01 km²");
const QColor kRowGrey(0xF0, 0xF0, 0xF0);
constexpr double kHeaderHeight = 108;
constexpr double kLogoWidth = 174;

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// Passes the alpha value on too, so a semi-transparent type colour stays so.
QColor qcolor(const TGIS_Color &c) { return QColor(c.R(), c.G(), c.B(), c.A()); }

// A type that the table lacks is shown in grey instead of failing.
QColor typeColor(TBeteslandsTyp t) {
  const TzkBetesLandsTyp *typ = TzkRBPDefsPlan::BetesLandsTyper().Find(t);
  return typ ? qcolor(typ->Color()) : QColor(Qt::gray);
}

// A missing polygon counts as an area of 0, which spares the callers below a null check.
double area(const TGIS_Shape *shp) { return shp ? shp->Area() : 0.0; }

// Areas are in square metres, 10000 to the hectare: 126000 prints as 13. Digit grouping follows
// the default locale.
QString hektarText(const TGIS_Shape *shp) { return QLocale().toString(area(shp) / 10000.0, 'f', 0); }

// The share of part in whole, without decimals: 250000 of 1000000 gives 25. A whole that is
// missing or has no area gives 0 and not a division by zero.
QString percentText(const TGIS_Shape *part, const TGIS_Shape *whole) {
  const double w = area(whole);
  return QString::asprintf("%.0f", w > 0 ? area(part) / w * 100.0 : 0.0);
}

// A null shape and a layer without the field both read as empty text, so a caller cannot tell them
// from an empty field.
QString fieldText(const TGIS_Shape *shp, const char *name) {
  const QString f = QString::fromLatin1(name);
  return shp && shp->FindField(f) >= 0 ? shp->GetFieldAsString(f).trimmed() : QString();
}

// The "ID" of an object as the duplicate check compares it: any number but -999, the mark of an
// object the server has not numbered yet; none for an empty or unreadable field.
std::optional<int> checkedId(const TGIS_Shape *shp) {
  bool ok = false;
  const int id = fieldText(shp, "ID").toInt(&ok);
  if (!ok || id == -999) return std::nullopt;
  return id;
}

// The small pictures of the design, drawn rather than shipped: a swatch of a land type's colour,
// the legends of the map pages and the logo of the page header.
QImage swatch(const QColor &c) {
  // Twice the 28 by 18 at which IntroText::symbol shows the picture, so that it keeps some
  // sharpness in print. The rectangle is inset by 2 so that the whole pen width stays inside the
  // image.
  QImage img(56, 36, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setPen(QPen(Qt::black, 2));
  p.setBrush(c);
  p.drawRect(QRectF(2, 2, 52, 32));
  return img;
}

// Draws at double scale, so whoever places the picture has to halve its size. Three entries give a
// design of 190 by 12 + 3 * 22 = 78 and an image of 380 by 156; one entry gives 190 by 34.
QImage legendPicture(const std::vector<std::pair<QColor, QString>> &entries) {
  const int scale = 2;
  const QSize design(190, 12 + 22 * int(entries.size()));
  QImage img(design * scale, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.scale(scale, scale);
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(QRectF(0.5, 0.5, design.width() - 1, design.height() - 1));
  QFont f = zkRepFont(9);
  // A size in pixels replaces the point size, which would otherwise depend on the resolution of
  // the image.
  f.setPixelSize(12);
  p.setFont(f);
  for (size_t i = 0; i < entries.size(); ++i) {
    const double y = 8 + 22.0 * double(i);
    p.setBrush(entries[i].first);
    p.drawRect(QRectF(8, y, 24, 14));
    p.drawText(QRectF(40, y - 2, design.width() - 44, 18), Qt::AlignVCenter | Qt::AlignLeft, entries[i].second);
  }
  return img;
}

QImage logoPicture() { return zkRepLogo(); }

// The texts are put into HTML, where a plain ampersand or angle bracket would be read as markup.
QString esc(const QString &s) { return s.toHtmlEscaped(); }

// The introduction's texts as flowing text: paragraphs, headings and headings beside a symbol.
struct IntroText {
  // The markup refers to its pictures by name only. The pictures themselves travel in resources,
  // so both members have to reach the report element together, as designIntro does.
  QString html;
  std::vector<std::pair<QString, QImage>> resources;

  void bold(const char *t) { html += QStringLiteral("<p style=\"margin-bottom:8px\"><b>%1</b></p>").arg(esc(S(t))); }
  void heading(const char *t) {
    html += QStringLiteral("<p style=\"margin-top:10px; margin-bottom:2px; font-size:12pt\"><b>%1</b></p>").arg(esc(S(t)));
  }
  void text(const char *t) { html += QStringLiteral("<p style=\"margin-bottom:4px\">%1</p>").arg(esc(S(t))); }
  // Each line is escaped by itself and the HTML line breaks are added afterwards, since escaping
  // the joined text would destroy them. An empty string in the list gives a blank line.
  void lines(const QStringList &l) {
    QStringList e;
    for (const QString &s : l) e << esc(s);
    html += QStringLiteral("<p style=\"margin-bottom:4px\">%1</p>").arg(e.join(QStringLiteral("<br>")));
  }
  void symbol(TBeteslandsTyp t, const char *h) {
    // The name is built from the type's number and must be the same in resources and in the image
    // reference. landTypes uses each type once, so the names within one text are unique.
    const QString name = QStringLiteral("sym%1").arg(int(t));
    resources.emplace_back(name, swatch(typeColor(t)));
    html += QStringLiteral("<p style=\"margin-top:8px; margin-bottom:2px\"><img src=\"%1\" width=\"28\" height=\"18\">"
                           "&nbsp;&nbsp;<b>%2</b></p>")
                .arg(name, esc(S(h)));
  }
  // Shared by both introductions, so that they describe the five types in the same words and
  // order.
  void landTypes() {
    symbol(bltBete, "Betestrakt - redovisas med grön färg");
    text("Betestrakter utgör delar av samebyns hela betesområde där renarna hålls en viss årstid.");
    symbol(bltKarn, "Kärnområde - redovisas med blå färg");
    text("Kärnområden är områden som utgör kraftcentrum inom samebyn och som regelbundet används inom betestrakten.");
    symbol(bltNyckel, "Nyckelområde - redovisas med röd färg");
    text("Nyckelområden är ytterst viktiga områden med en totalkvalitet som har avgörande betydelse för möjligheterna "
         "att varaktigt bedriva renskötsel inom samebyn.");
    symbol(bltLagUt, "Lågutnyttjade områden - redovisas med gul färg");
    text("Lågutnyttjade områden är marker som kan ha god betesstatus men som i nuläget används sporadiskt eller inte "
         "alls används av en eller flera orsaker.");
    symbol(bltAtgard, "Åtgärdsområde - redovisas med svart färg");
    text("Åtgärdsområden utgör områden där tidigare markanvändning påverkat rennäringen negativt.");
  }
};

IntroText intro1() {
  IntroText t;
  t.bold("Informationen från beteslandsindelningen får aldrig tolkas för precist. Det är en översiktlig beskrivning "
         "av rennäringens markanvändning och avvikelser kan förekomma. Beteslandsindelningen är en dynamisk process "
         "och uppdateras kontinuerligt utifrån ny kunskap och förändringar i landskapet. Beteslandsindelningen kan "
         "användas som underlag för aktuella samrådsärenden.");
  t.heading("Beteslandstyper");
  t.text("Beteslandsindelningen är baserad på lokalkännedom och fjärranalysteknik utförd för renskötselårets åtta "
         "årstider indelat i följande fem beteslandstyper");
  t.landTypes();
  t.heading("Orsaker till klassificering");
  t.text("För att ett betesland skall anses som ett kärnområde eller nyckelområde måste minst ett av de nedanstående "
         "orsaker vara uppfyllda.");
  t.heading("Trivselland");
  t.text("Områden dit renarna naturligt söker sig för bete och vila under en längre period. Trivsellanden är ofta "
         "mer vidsträckta än uppsamlingsområdena.");
  t.heading("Uppsamlingsområde");
  t.text("Områden som motsvarar de krav som ställs för att renskötaren skall kunna samla ihop en renhjord. Sommartid "
         "samlas renarna till kalvmärkning eller flyttning till andra betesmarker, under hösten/vintern inför slakt, "
         "skiljning och flyttning till vinterlanden och under våren sker samling inför skiljning och flyttning till "
         "vår och kalvningslanden. Uppsamlingsområden är marker dit renarna beger sig vid viss vindriktning och "
         "väderlek och där de sedan har benägenhet att stanna upp.");
  t.heading("Bra bete");
  t.text("Områden vilka inte ingår i trivselland eller som man traditionellt inte använder som uppsamlingsområde "
         "eller rastbete, men som har stort värde pga att det håller ett bra bete. Under vintern är hänglaven ett "
         "viktigt komplement för renen till dåligt marklavsbete när snötäcket är djupt och hårt packat och då renen "
         "har svårt att gräva sig ner till markbetet. Nedblåsta trädlavar utgör också en viktig resurs under "
         "senvinter och vår, då marken täcks av skare. Hänglav förekommer inom hela renskötselområdet men har "
         "minskat till följd av förändrade skogsbruksmetoder.");
  t.heading("Rastbete");
  t.text("Mindre områden utefter en flyttled, vilka är nödvändiga för att leden skall kunna utnyttjas. Ju tätare "
         "det är mellan dessa, desto större möjlighet har man att genomföra en lyckad renflyttning. Vid svår terräng "
         "och när flera hjordar använder leden, krävs ännu fler rastbeten. Rastbetet ger föda och vila för "
         "renhjorden och underlättar att hålla den samlad så att flyttningen kan fortsätta.");
  t.heading("Kalvningsland");
  t.text("Områden som vajorna återkommer till. Lågfjällen i småkuperad och skyddad terräng. Ofta sydsluttningar eller "
         "i den glesa fjällbjörkskogen, där det tidigt bildas barfläckar och där det finns tillgång till bete. I "
         "skogslandet lavhedar och myrområden. Kalvningsland avser ett större område inom vars gränser vajorna finns "
         "spridda där kalvning kan förekomma.");
  t.heading("Huvudkalvningsland");
  t.text("Som ovan, men avser det kärnområde där de flesta vajorna finns och där merparten av alla kalvningar äger "
         "rum.");
  t.heading("Brunstland");
  t.text("Områden inom höstlandet dit sarvarna samlar vajorna för att betäcka dem.");
  return t;
}

IntroText intro2() {
  IntroText t;
  t.lines({S("Samebyn äger renbruksplanen. Beteslandsindelningen, som ingår i renbruksplanen, kan användas som "
             "underlag för samrådsärenden och/eller konsekvensbeskrivningar. Vid skriftlig förfrågan från "
             "markanvändande aktör levererar samebyn sin senaste version av beteslandsindelning antingen digitalt "
             "(shape-filer eller PDF-format) eller på papper. Det kan omfatta samebyns hela betesland alternativt "
             "berörd del. Förutsättningen för leverans från samebyn är att det föreligger planerings- och/eller "
             "samrådsärende med berörd aktör. Leverans sker till av aktören utsedd mottagare. Mottagaren får inte "
             "vidarebefordra  beteslandsindelningen till annan part. Det gäller även inom samma bolag/myndighet med "
             "olika inriktning som t.ex. skog och vindkraft. Då måste två enskilda leveranser göras."),
           QString(), S("Den levererade beteslandsindelningen ska omfatta:"),
           S(" - Beskrivning av samebyns renskötselår/årstidscykel (Textdokument)"), S(" - Namn på sameby"),
           S(" - Områdesnamn"), S(" - Areal för respektive område"), S(" - Årstidsland"), S(" - Beteslandstyp"),
           S(" - Orsak till klassning av beteslandstyp"), S(" - Renbetestyper"), QString(),
           S("Beteslandsindelningen är baserad på lokalkännedom och fjärranalysteknik utförd för renskötselårets åtta "
             "årstider indelat i följande fem beteslandstyper:")});
  t.landTypes();
  // Added to the markup directly, because this closing paragraph needs a top margin that text()
  // does not give.
  t.html += QStringLiteral("<p style=\"margin-top:10px\">%1</p>")
                .arg(esc(S("Vid leverans till markanvändande aktörer skall det klart framgå att informationen från "
                           "beteslandsindelningen aldrig får tolkas för precist. Det är en översiktlig beskrivning av "
                           "rennäringens markanvändning och avvikelser i beteslandsindelningens information kan "
                           "förekomma. Beteslandsindelningen är en dynamisk process och uppdateras kontinuerligt både "
                           "baserat på ny kunskap och förändringar i landskapet.")));
  return t;
}

const char *kExplainArealLine1 =
    "Alla arealer avser nettoarealer - dvs överlappande arealer räknas endast en gång. Geografiskt definieras varje "
    "årstid som nettoarealen av sina betestrakter - oavsett gräns för samebyn. % kärn- och nyckel-område avser "
    "respektive andel av betestraktens nettoareal. Endast den del av ett kärnområde som ligger inom en betestrakt "
    "(med samma årstid) och endast den del av nyckelområde som ligger inom ett kärnområde (med samma årstid) ingår i "
    "statistiken.";
const char *kExplainArealLine2 =
    "I statistiken för invpunkter ingår endast fältbesökta punkter (dvs de som har en renbetestyp angiven).";
const char *kExplainGPSLine1 =
    "Alla arealer avser nettoarealer - dvs överlappande arealer räknas endast en gång. Geografiskt definieras varje "
    "årstid som nettoarealen av sina betestrakter - oavsett gräns för samebyn. Areal-% kärn- och nyckel-område avser "
    "respektive andel av betestraktens nettoareal. Endast den del av ett kärnområde som ligger inom en betestrakt "
    "(med samma årstid) och endast den del av nyckelområde som ligger inom ett kärnområde (med samma årstid) ingår i "
    "statistiken.";
const char *kExplainGPSLine2 =
    "I statistiken för positioner ingår de positioner som ligger inom ett betesland med samma årstid som positionen "
    "(utifrån sin tidpunkt - se nedan). Tiden för varje årstid är generell för hela renskötselområdet och årstiden "
    "för varje position tilldelas enligt nedanstående ordning.";

// A table's columns: x and width of each, the first one left-aligned.
struct Columns {
  std::vector<std::pair<double, double>> cols;
  // The first column has its own width; the n others follow at a pitch of width, each narrower by
  // gap. For make(116, 10, 58) the second column starts at 118, the last one at 118 + 9 * 58 =
  // 640, and it ends at 696.
  static Columns make(double firstWidth, int n, double width, double gap = 2, double firstX = 0) {
    Columns c;
    c.cols.emplace_back(firstX, firstWidth);
    double x = firstX + firstWidth + gap;
    for (int i = 0; i < n; ++i, x += width) c.cols.emplace_back(x, width - gap);
    return c;
  }
};

// Labels "c0" .. for each column of a row band.
void addRowLabels(TzkRepBand &band, const Columns &c, double pt, double height, int iFirstLeftAligned = 1) {
  // The first iFirstLeftAligned columns hold names and are set left; the rest hold numbers and are
  // set right, so that their digits line up. The tract table passes 2, for name and season.
  for (size_t i = 0; i < c.cols.size(); ++i) {
    const Qt::Alignment a = int(i) < iFirstLeftAligned ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter;
    band.AddLabel(QStringLiteral("c%1").arg(i), QRectF(c.cols[i].first, 0, c.cols[i].second, height), QString(), pt,
                  false, a);
  }
}

// Matches texts to labels by position. Labels beyond the end of the list are left as they are, and
// the band is reused from row to row, so a row has to deliver a text for each column.
void fillRow(TzkRepBand &band, const QStringList &texts) {
  for (int i = 0; i < texts.size(); ++i)
    if (TzkRepElement *e = band.Find(QStringLiteral("c%1").arg(i))) e->Text = texts[i];
}

// Headings over column groups (first, count, text) and under them.
void addHeadings(TzkRepBand &band, const Columns &c, double top, const std::vector<std::tuple<int, int, QString>> &groups,
                 const QStringList &sub) {
  // Numbers the group labels and their lines, so that the names within the band differ.
  int n = 0;
  for (const auto &[first, count, text] : groups) {
    // A group reaches from the left edge of its first column to the right edge of its last. With
    // the columns of the area table, the group of columns 3 to 5 runs from 234 to 406.
    const double x0 = c.cols[size_t(first)].first;
    const double x1 = c.cols[size_t(first + count - 1)].first + c.cols[size_t(first + count - 1)].second;
    band.AddLabel(QStringLiteral("g%1").arg(n++), QRectF(x0, top, x1 - x0, 18), text, 9, true, Qt::AlignCenter);
    TzkRepElement *line = band.Add(TzkRepElementKind::Line, QStringLiteral("gl%1").arg(n), QRectF(x0 + 4, top + 18, x1 - x0 - 8, 1));
    line->PenWidth = 0.5;
  }
  for (int i = 0; i < sub.size() && i < int(c.cols.size()); ++i) {
    // An empty heading makes no label, but the others keep their column number in the name, so h1
    // is the heading of column 1 whatever comes before it.
    if (sub[i].isEmpty()) continue;
    const Qt::Alignment a = i == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter;
    band.AddLabel(QStringLiteral("h%1").arg(i), QRectF(c.cols[size_t(i)].first, top + 20, c.cols[size_t(i)].second, 18),
                  sub[i], 9, true, a);
  }
}

// Switches a statistics row's background, the first row grey.
void stripe(TzkRepBand &band, bool bFirst) {
  // The band keeps its colour between rows, and that colour is the only memory of the previous
  // row. The first row is forced to grey, so that a table starts the same way whatever was printed
  // last.
  if (bFirst || band.Color != kRowGrey)
    band.Color = kRowGrey;
  else
    band.Color = Qt::white;
}

}  // namespace

// The enlargement from A4, where r is the longer side divided by the shorter. Each step up in the
// A series multiplies the sides by r: about 1.41 for A3, 2 for A2 and 4 for A0. Case and
// surrounding blanks do not matter, and an unknown name counts as A4.
double zkRepPageFactor(const QString &sPageSize, double r) {
  const QString s = sPageSize.trimmed().toUpper();
  if (s == QLatin1String("A0")) return std::pow(r, 4);
  if (s == QLatin1String("A1")) return std::pow(r, 3);
  if (s == QLatin1String("A2")) return r * r;
  if (s == QLatin1String("A3")) return r;
  if (s == QLatin1String("A5")) return 1.0 / r;
  return 1.0;
}

// Chooses the unit so that the number stays short: 4999 is given in m2, 5000 becomes 0.5 ha and
// 500000 becomes 0.5 km2. The locale decides the decimal sign; grouping is switched off.
QString zkRepArealText(double m2, const QLocale &loc) {
  QLocale l(loc);
  l.setNumberOptions(QLocale::OmitGroupSeparator);
  if (m2 < 5000) return l.toString(m2, 'f', 0) + QStringLiteral(" m2");
  if (m2 < 500000) return l.toString(m2 / 10000.0, 'f', 1) + QStringLiteral(" ha");
  return l.toString(m2 / 1000000.0, 'f', 1) + QStringLiteral(" km2");
}

std::unique_ptr<TzkRBPReportIntf> zkRBPReportCreateBetesland(QObject *Owner) {
  return std::make_unique<TfrmRepBetesland>(Owner);
}

// The name of a section is more than a title: PageHeaderAdd builds label names from it, and the
// map section's header handler looks one of them up by its full text.
struct TfrmRepBetesland::Sections {
  TzkRepSection repIntro1{QStringLiteral("repIntro1"), QPageLayout::Portrait};
  TzkRepSection repIntro2{QStringLiteral("repIntro2"), QPageLayout::Portrait};
  TzkRepSection repSumArstider{QStringLiteral("repSumArstider"), QPageLayout::Portrait};
  TzkRepSection repSumGPS{QStringLiteral("repSumGPS"), QPageLayout::Portrait};
  TzkRepSection repMapsAlla{QStringLiteral("repMapsAlla"), QPageLayout::Portrait};
  TzkRepSection repMapArstidPerSida{QStringLiteral("repMapArstidPerSida"), QPageLayout::Portrait};
  TzkRepSection repArstidBeskr{QStringLiteral("repArstidBeskr"), QPageLayout::Portrait};
  TzkRepSection repSumBetestrakter{QStringLiteral("repSumBetestrakter"), QPageLayout::Portrait};
  TzkRepSection repBetesland{QStringLiteral("repBetesland"), QPageLayout::Landscape};
  QImage legendTypes, legendLagUtn, legendAtgard, logo;
  // Counts the bands of repMapsAlla that are done. It starts at 0 for each export because the
  // whole struct is made anew.
  int mapsPrinted = 0;
};

TfrmRepBetesland::TfrmRepBetesland(QObject *Owner)
    : QObject(Owner), FViewer(std::make_unique<TGIS_ViewerBmp>(QSize(698, 926))) {
  FViewer->SetTileWaitMs(kGisTileWaitMs);
}

TfrmRepBetesland::~TfrmRepBetesland() {
  // The viewer only shows the map layers; it goes before them.
  FViewer->Close();
  FViewer.reset();
  FMapLayers.clear();
}

// --- preparing -----------------------------------------------------------------------------------

bool TfrmRepBetesland::Prepare(TzkRBPStatBetesTrakt &Stat) {
  // Only the address is kept; the caller still owns the statistics.
  FStat = &Stat;
  // A list made from earlier statistics no longer counts.
  FbBLRowsMade = false;
  const TzkRBPSummarySettings &set = Stat.SummarySettings();
  // The key 0 stands for the whole year, so the seasons are numbered from 1 here, while the map
  // lists use the plain index from 0. If only the first and third season have a grazing tract, the
  // tables get 0, 1, 3 and the maps 0, 2.
  FItemsSeasons = QStringList{QStringLiteral("0")};
  QStringList seasonsFrom0;
  for (size_t i = 0; i < Stat.Arstider().size(); ++i)
    if (Stat.Arstider()[i]->PolyBetesTrakt) {
      FItemsSeasons << QString::number(i + 1);
      seasonsFrom0 << QString::number(i);
    }
  // The keys are positions in Trakter(), so leaving out a tract without a polygon makes a gap and
  // does not shift the others.
  FItemsTrakter.clear();
  for (size_t i = 0; i < Stat.Trakter().size(); ++i)
    if (Stat.Trakter()[i]->PolyBetesTrakt) FItemsTrakter << QString::number(i);
  // One list feeds the full-page maps, and its order is the page order: whole year, seasons,
  // restoration areas, underused areas. The three special maps have words as keys, which
  // bandMapArstidPerSidaBeforePrint tests before it reads a key as a number.
  FItemsMapPerSida.clear();
  if (set.DoMapAllaArstider) FItemsMapPerSida << QStringLiteral("Alla");
  FItemsMapsAlla.clear();
  if (set.DoMap) FItemsMapsAlla = seasonsFrom0;
  if (set.DoMapPerArstid) FItemsMapPerSida << seasonsFrom0;
  if (set.DoMapAtgard) FItemsMapPerSida << QStringLiteral("Atgard");
  if (set.DoMapLagUtn) FItemsMapPerSida << QStringLiteral("LagUtn");
  return true;
}

// Builds all sections anew, also those the current document does not use; the callers then choose
// which to append. The bands take over the key lists as they are at this moment, so Prepare must
// have run. The handlers capture this or a section inside FSections, so they are valid just as
// long as these sections are.
void TfrmRepBetesland::designSections() {
  FSections = std::make_unique<Sections>();
  Sections &s = *FSections;
  s.legendTypes = legendPicture({{typeColor(bltBete), S("Betestrakt")},
                                 {typeColor(bltKarn), S("Kärnområde")},
                                 {typeColor(bltNyckel), S("Nyckelområde")}});
  s.legendLagUtn = legendPicture({{typeColor(bltLagUt), S("Lågutnyttjade områden")}});
  s.legendAtgard = legendPicture({{typeColor(bltAtgard), S("Åtgärdsområden")}});
  s.logo = logoPicture();
  designIntro(s.repIntro1, false);
  designIntro(s.repIntro2, true);
  designStat(s.repSumArstider, false);
  designStat(s.repSumGPS, true);
  designMaps();
  TzkRepBand *beskr = s.repArstidBeskr.AddBand(QStringLiteral("bandArstidBeskr"), 20);
  beskr->PerItem = true;
  // One fixed item makes the band print once; its handler does not look at the text of the item.
  beskr->Items = QStringList{QStringLiteral("Beskrivning")};
  beskr->Add(TzkRepElementKind::RichText, QStringLiteral("reArstidBeskr"), QRectF(0, 4, s.repArstidBeskr.DesignBandWidth(), 0));
  beskr->BeforePrint = [this](TzkRepBand &b, const QString &, bool &) { bandArstidBeskrBeforePrint(b); };
  // Ends the page, so that what follows in the document starts on a new one.
  beskr->AfterPrint = [this](TzkRepBand &, bool) { FSections->repArstidBeskr.NewPage(); };
  designBetestrakter(s.repSumBetestrakter);
  designBetesland(s.repBetesland);
}

void TfrmRepBetesland::designIntro(TzkRepSection &rep, bool bLeverans) {
  const IntroText t = bLeverans ? intro2() : intro1();
  TzkRepBand *band = rep.AddBand(bLeverans ? QStringLiteral("QRStringsBand2") : QStringLiteral("QRStringsBand1"), 20);
  band->PerItem = true;
  // A single item, so that the whole text is printed once as one flowing element.
  band->Items = QStringList{QStringLiteral("Intro")};
  TzkRepElement *e = band->Add(TzkRepElementKind::RichText, QStringLiteral("reIntro"), QRectF(0, 8, rep.DesignBandWidth(), 0));
  e->Text = t.html;
  e->Resources = t.resources;
  // QRStringsBand1AfterPrint
  band->AfterPrint = [&rep](TzkRepBand &, bool) { rep.NewPage(); };
}

// Builds the area table and the position table alike. They differ in chart, columns and row
// handler, and the position table has two extra lines and a list of season dates.
void TfrmRepBetesland::designStat(TzkRepSection &rep, bool bGPS) {
  const double bw = rep.DesignBandWidth();
  TzkRepBand *head = rep.AddBand(bGPS ? QStringLiteral("bandStatHeaderGPS1") : QStringLiteral("bandStatHeader1"), 392);
  head->PerItem = true;
  // The item is the file name of the chart picture. The header handler uses it only to see whether
  // there is a chart to show.
  if (FStat) head->Items = QStringList{bGPS ? FStat->EMFGPSFord() : FStat->EMFArealFord()};
  // The chart is drawn as it prints, its text as text of the page.
  TzkRepElement *chart = head->Add(TzkRepElementKind::Drawing, QStringLiteral("imgChart"), QRectF((bw - 512) / 2, 4, 512, 320));
  // Runs when the page is painted and fills the chart then, so the statistics must still be there
  // at that time.
  chart->Draw = [this, bGPS](QPainter &p, const QRectF &box) {
    if (!FStat) return;
    TzkBarChart *c = bGPS ? FStat->Graphs()->chartGPS() : FStat->Graphs()->chartAreal();
    FStat->ChartFill(*c, bGPS);
    c->Paint(p, box);
  };
  // The number of columns has to match the rows: StatGPSRow delivers 1 + 6 texts and StatRow 1 +
  // 10.
  const Columns c = bGPS ? Columns::make(156, 6, 90) : Columns::make(116, 10, 58);
  if (bGPS) {
    addHeadings(*head, c, 332,
                {{1, 2, S("Betestrakter")}, {3, 2, S("Kärnområden")}, {5, 2, S("Nyckelområden")}},
                {S("Årstid"), S("Areal, ha"), S("Pos, antal"), S("Areal, %"), S("Pos, %"), S("Areal, %"), S("Pos, %")});
  } else {
    addHeadings(*head, c, 332,
                {{1, 2, S("Betestrakter")}, {3, 3, S("Kärnområden")}, {6, 3, S("Nyckelområden")}, {9, 2, S("Invpunkter")}},
                {S("Årstid"), S("Antal"), S("Hektar"), S("Antal"), S("Hektar"), S("%"), S("Antal"), S("Hektar"), S("%"),
                 S("Antal"), S("Bilder")});
  }
  // PrintHa2KM2
  head->AddLabel(QStringLiteral("lblHa2KM2"), QRectF(0, 372, bw, 16), kHa2Km2, 8, false, Qt::AlignRight | Qt::AlignVCenter);
  head->BeforePrint = [this](TzkRepBand &b, const QString &item, bool &) { bandStatHeader1BeforePrint(b, item); };

  TzkRepBand *row = rep.AddBand(bGPS ? QStringLiteral("bandStatGPS1") : QStringLiteral("bandStat1"), 18);
  row->PerItem = true;
  row->Items = FItemsSeasons;
  addRowLabels(*row, c, 9, 18);
  if (bGPS) {
    // These two lines lie at 20 and 38, below the row's own height of 18. bandStatGPS1BeforePrint
    // enables them for the whole-year row only.
    for (int i = 0; i < 2; ++i) {
      TzkRepElement *e = row->AddLabel(i == 0 ? QStringLiteral("lblGPSInside") : QStringLiteral("lblGPSInsideNotSeason"),
                                       QRectF(8, 20 + 18 * i, bw - 16, 16), QString(), 9);
      e->Grow = true;
    }
    row->BeforePrint = [this](TzkRepBand &b, const QString &item, bool &) { bandStatGPS1BeforePrint(b, item); };
  } else {
    row->BeforePrint = [this](TzkRepBand &b, const QString &item, bool &) { bandStat1BeforePrint(b, item); };
  }

  TzkRepBand *explain = rep.AddBand(bGPS ? QStringLiteral("bandExplainGPS") : QStringLiteral("bandExplain"), 40);
  // Starts with height 0 and grows with its text, whose length depends on which table it explains.
  TzkRepElement *memo = explain->Add(TzkRepElementKind::Memo, QStringLiteral("memExplain"), QRectF(0, 16, bw, 0));
  memo->FontSize = 8;
  memo->Grow = true;
  memo->Text = bGPS ? S(kExplainGPSLine1) + u'\n' + S(kExplainGPSLine2) : S(kExplainArealLine1) + u'\n' + S(kExplainArealLine2);
  if (bGPS) {
    // Wrapped within its width, so that it never runs into the list beside it.
    TzkRepElement *lbl = explain->Add(TzkRepElementKind::Memo, QStringLiteral("lblArstidTid"), QRectF(0, 0, 260, 16));
    lbl->Text = S("Positionens årstid bestämns utifrån dess tidpunkt enligt:");
    lbl->FontSize = 8;
    lbl->Grow = true;
    // Placed at the top for now, like the label beside it. bandExplainGPSBeforePrint moves both
    // below the explanation once the height of that is known.
    TzkRepElement *list = explain->Add(TzkRepElementKind::Memo, QStringLiteral("memArstidTid"), QRectF(270, 0, bw - 270, 0));
    list->FontSize = 8;
    list->Grow = true;
    explain->BeforePrint = [this](TzkRepBand &b, const QString &, bool &) { bandExplainGPSBeforePrint(b); };
  }
  // bandExplainAfterPrint
  explain->AfterPrint = [&rep](TzkRepBand &, bool) { rep.NewPage(); };
}

void TfrmRepBetesland::designMaps() {
  Sections &s = *FSections;
  {
    TzkRepSection &rep = s.repMapsAlla;
    // Up to four maps stand below each other in one column; from five on they are set in two.
    rep.Columns = FItemsMapsAlla.size() < 5 ? 1 : 2;
    const double colW = rep.DesignBandWidth() / rep.Columns;
    TzkRepBand *band = rep.AddBand(QStringLiteral("bandMaps"), 224);
    band->PerItem = true;
    // The keys are season indexes from 0, as MapArstid expects them.
    band->Items = FItemsMapsAlla;
    // The picture is centred in its band.
    band->Add(TzkRepElementKind::Image, QStringLiteral("imgMaps"), QRectF(std::max(0.0, std::round((colW - 351) / 2)), 4, 351, 197));
    band->AddLabel(QStringLiteral("lblMaps"), QRectF(std::max(0.0, std::round((colW - 351) / 2)), 202, 351, 18), QString(),
                   10, true, Qt::AlignCenter);
    band->BeforePrint = [this](TzkRepBand &b, const QString &item, bool &) { bandMapsBeforePrint(b, item); };
    // Breaks the page only after the last map, which the counter recognises, so that several maps
    // can share a page.
    band->AfterPrint = [this](TzkRepBand &, bool) {
      if (++FSections->mapsPrinted == FItemsMapsAlla.size()) FSections->repMapsAlla.NewPage();
    };
  }
  {
    TzkRepSection &rep = s.repMapArstidPerSida;
    TzkRepBand *band = rep.AddBand(QStringLiteral("bandMapArstidPerSida"), 926);
    band->PerItem = true;
    band->Items = FItemsMapPerSida;
    band->Add(TzkRepElementKind::Image, QStringLiteral("imgMapArstidPerSida"), QRectF(0, 0, 698, 926));
    // Half of the image size, since legendPicture draws at double scale: 190 by 78, which puts the
    // top at 848. The handler sets size and place again for each page, because the other legends
    // are lower.
    const QSize lsize = s.legendTypes.size() / 2;
    band->Add(TzkRepElementKind::Image, QStringLiteral("imgLegend"), QRectF(0, 926 - lsize.height(), lsize.width(), lsize.height()));
    band->BeforePrint = [this](TzkRepBand &b, const QString &item, bool &) { bandMapArstidPerSidaBeforePrint(b, item); };
    band->AfterPrint = [&rep](TzkRepBand &, bool) { rep.NewPage(); };
  }
}

void TfrmRepBetesland::designBetestrakter(TzkRepSection &rep) {
  const double bw = rep.DesignBandWidth();
  TzkRepBand *head = rep.AddBand(QStringLiteral("bandStatHeader2"), 62);
  Columns c;
  // The name column is added by hand and the rest is placed after it: season at 130, then nine
  // number columns from 220 with a pitch of 53. That makes eleven columns, as many as StatTraktRow
  // has texts.
  c.cols.emplace_back(0, 128);
  const Columns rest = Columns::make(88, 9, 53, 2, 130);
  c.cols.insert(c.cols.end(), rest.cols.begin(), rest.cols.end());
  addHeadings(*head, c, 4, {{3, 3, S("Kärnområden")}, {6, 3, S("Nyckelområden")}, {9, 2, S("Invpunkter")}},
              {QString(), S("Årstid"), S("Hektar"), S("Ant"), S("Hektar"), S("%"), S("Ant"), S("Hektar"), S("%"), S("Ant"),
               S("Bilder")});
  // addHeadings sets only column 0 left, but the season column holds text, and addRowLabels sets
  // its cells left as well.
  if (TzkRepElement *e = head->Find(QStringLiteral("h1"))) e->Align = Qt::AlignLeft | Qt::AlignVCenter;
  head->AddLabel(QStringLiteral("lblHa2KM2"), QRectF(0, 44, bw, 16), kHa2Km2, 8, false, Qt::AlignRight | Qt::AlignVCenter);
  TzkRepBand *row = rep.AddBand(QStringLiteral("bandStat2"), 18);
  row->PerItem = true;
  // Positions in Trakter(), not running numbers.
  row->Items = FItemsTrakter;
  addRowLabels(*row, c, 9, 18, 2);
  row->BeforePrint = [this](TzkRepBand &b, const QString &item, bool &) { bandStat2BeforePrint(b, item); };
}

namespace {
// The grazing-land list's columns: name, heading, left, width.
struct BLColumn {
  // The name serves both the column heading and the row element, and it is how the row handler
  // finds the element to fill.
  const char *name, *heading;
  double x, w;
  // True for columns whose text may wrap and make the row higher; the others stay on one line.
  bool memo;
};
// The order is tied to the list of texts in bandBLItemBeforePrint, which fills the columns by
// position and treats the last one as the remarks. The last column ends at 808 + 218 = 1026, the
// length of the line under the headings.
const BLColumn kBLColumns[] = {
    {"lblBLSamebyId", "", 0, 36, false},
    {"lblBLArstid", "Årstid", 38, 104, false},
    {"lblBLTyp", "Beteslandstyp", 144, 92, false},
    {"lblBLNamn", "Namn", 238, 152, true},
    {"lblBLAntal", "Antal kärn/nyckel", 392, 66, true},
    {"lblBLPnt", "Antal invpkt", 460, 50, true},
    {"lblBLAreal", "Areal", 512, 84, false},
    {"lblBLTypOrsak", "Typ/Orsak", 598, 126, true},
    {"lblBLBetesTyp", "Renbetestyp", 726, 80, true},
    {"memBLKommentar", "Kommentar", 808, 218, true},
};
}  // namespace

// Headings and rows are laid out from the same table, so they stay aligned when a column is moved.
// The row band gets no items here; repCompositeLandscapeAddReports fills them in once the list
// exists.
void TfrmRepBetesland::designBetesland(TzkRepSection &rep) {
  rep.ColumnHeader.Enabled = true;
  rep.ColumnHeader.Height = 50;
  for (const BLColumn &c : kBLColumns) {
    TzkRepElement *e = rep.ColumnHeader.Add(TzkRepElementKind::Memo, QString::fromLatin1(c.name), QRectF(c.x, 2, c.w, 44));
    e->Text = S(c.heading);
    e->Bold = true;
    e->FontSize = 9;
    // Set to the bottom, so that one-line and two-line headings both end just above the line.
    e->Align = Qt::AlignLeft | Qt::AlignBottom;
  }
  TzkRepElement *line = rep.ColumnHeader.Add(TzkRepElementKind::Line, QStringLiteral("lnBLHeader"), QRectF(0, 48, 1026, 1));
  line->PenWidth = 1;
  TzkRepBand *row = rep.AddBand(QStringLiteral("bandBLItem"), 22);
  row->PerItem = true;
  for (const BLColumn &c : kBLColumns) {
    TzkRepElement *e = row->Add(c.memo ? TzkRepElementKind::Memo : TzkRepElementKind::Label, QString::fromLatin1(c.name),
                                QRectF(c.x, 3, c.w, 16));
    e->Grow = c.memo;
    e->Align = Qt::AlignLeft | Qt::AlignTop;
  }
  row->BeforePrint = [this](TzkRepBand &b, const QString &item, bool &) { bandBLItemBeforePrint(b, item); };
}

// --- the statistics tables -----------------------------------------------------------------------

namespace {
const TzkRBPStatBetesTraktItem *seasonItem(const TzkRBPStatBetesTrakt &stat, const QString &item, QString &name) {
  // Undoes the numbering from Prepare: 0 is the whole year and 3 is Arstider()[2]. Text that is
  // not a number also reads as 0 and gives the total. A number that is too high gives null and
  // leaves name untouched.
  const int i = item.toInt();
  if (i <= 0) {
    name = kHelaAret;
    return &stat.Total();
  }
  if (size_t(i) > stat.Arstider().size()) return nullptr;
  const TzkRBPStatBetesTraktItem *it = stat.Arstider()[size_t(i - 1)].get();
  name = it->ArsTid;
  return it;
}

// Always ten texts: number and hectares of the tracts, then number, hectares and percent for core
// areas and for key areas, then visited points and their pictures. Both percentages are shares of
// the tract area, so the one for key areas is not relative to the core areas.
QStringList areaColumns(const TzkRBPStatBetesTraktItem &it) {
  QStringList r{QString::number(it.CountTrakt), hektarText(it.PolyBetesTrakt.get())};
  for (const auto &[poly, count] : {std::pair{it.PolyKarn.get(), it.CountKarn}, std::pair{it.PolyNyckel.get(), it.CountNyckel}}) {
    if (poly)
      r << QString::number(count) << hektarText(poly) << percentText(poly, it.PolyBetesTrakt.get());
    else
      r << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("0");
  }
  r << QString::number(it.CountInvPntBesok) << QString::number(it.CountInvImgBesok);
  return r;
}
}  // namespace

// The name and the ten area columns, eleven in all. An unknown key or missing statistics give an
// empty list.
QStringList TfrmRepBetesland::StatRow(const QString &Item) const {
  QString name;
  const TzkRBPStatBetesTraktItem *it = FStat ? seasonItem(*FStat, Item, name) : nullptr;
  if (!it) return {};
  return QStringList{name} + areaColumns(*it);
}

QStringList TfrmRepBetesland::StatGPSRow(const QString &Item) const {
  QString name;
  const TzkRBPStatBetesTraktItem *it = FStat ? seasonItem(*FStat, Item, name) : nullptr;
  if (!it) return {};
  // Seven texts: name, hectares and positions of the tracts, then the share of area and the share
  // of positions for core and for key areas.
  QStringList r{name, hektarText(it->PolyBetesTrakt.get()), QString::number(it->CountGPSBetesTrakt)};
  for (const auto &[poly, count] : {std::pair{it->PolyKarn.get(), it->CountGPSKarn}, std::pair{it->PolyNyckel.get(), it->CountGPSNyckel}}) {
    if (!poly) {
      r << QStringLiteral("0") << QStringLiteral("0");
      continue;
    }
    r << percentText(poly, it->PolyBetesTrakt.get());
    // The share is taken of the positions inside the tracts: 50 of 200 gives 25. With no position
    // there the share is undefined, and stars show that, unlike the 0 for a missing polygon.
    if (it->CountGPSBetesTrakt >= 1)
      r << QString::number(int(std::nearbyint(double(count) * 100.0 / double(it->CountGPSBetesTrakt))));
    else
      r << QStringLiteral("***");
  }
  return r;
}

QStringList TfrmRepBetesland::StatTraktRow(int iTrakt) const {
  // iTrakt is an index into Trakter(). A value outside the range gives an empty list.
  if (!FStat || iTrakt < 0 || size_t(iTrakt) >= FStat->Trakter().size()) return {};
  const TzkRBPStatBetesTraktItem &it = *FStat->Trakter()[size_t(iTrakt)];
  QStringList cols = areaColumns(it);
  cols.removeFirst();  // the tract table has no count of tracts
  return QStringList{fieldText(it.PolyBetesTrakt.get(), "Namn"), it.ArsTid} + cols;
}

void TfrmRepBetesland::bandStatHeader1BeforePrint(TzkRepBand &band, const QString &item) {
  // A chart whose picture was not made (no positions counted) is left out.
  if (TzkRepElement *e = band.Find(QStringLiteral("imgChart"))) e->Enabled = !item.isEmpty();
}

void TfrmRepBetesland::bandStat1BeforePrint(TzkRepBand &band, const QString &item) {
  // The whole-year row is the first item in the list from Prepare, so it starts the stripes.
  stripe(band, item == QLatin1String("0"));
  fillRow(band, StatRow(item));
}

void TfrmRepBetesland::bandStatGPS1BeforePrint(TzkRepBand &band, const QString &item) {
  const bool year = item == QLatin1String("0");
  stripe(band, year);
  fillRow(band, StatGPSRow(item));
  TzkRepElement *inside = band.Find(QStringLiteral("lblGPSInside"));
  TzkRepElement *notSeason = band.Find(QStringLiteral("lblGPSInsideNotSeason"));
  // The band is reused for the seasons, so the two lines must be switched off again and not just
  // on.
  inside->Enabled = notSeason->Enabled = year;
  if (year) {
    // The second figure is what remains of the positions inside a tract when those that also match
    // its season are taken away: 120 inside and 90 matching give 30.
    inside->Text = S("Antal punkter inom betestrakt: ") + QString::number(FStat->GPSCountInside());
    notSeason->Text = S("Antal punkter inom betestrakt på men ej årstid: ") +
                      QString::number(FStat->GPSCountInside() - FStat->Total().CountGPSBetesTrakt);
  }
}

void TfrmRepBetesland::bandExplainGPSBeforePrint(TzkRepBand &band) {
  QStringList lines;
  const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
  // Goes through the eight season codes 0 to 7 and numbers them from 1. A code missing from the
  // table is left out, and the others keep their number.
  for (int i = 0; i < 8; ++i)
    if (const TzkArstid *at = arstider.Find(TArsTid(i))) lines << QStringLiteral("%1. ").arg(i + 1) + at->DateString();
  // The explanation already has its text from designStat, so its height can be measured here. It
  // starts at 16; with a needed height of 60 the label and the list both begin at 16 + 60 + 8 =
  // 84.
  TzkRepElement *memo = band.Find(QStringLiteral("memExplain"));
  TzkRepElement *lbl = band.Find(QStringLiteral("lblArstidTid"));
  TzkRepElement *list = band.Find(QStringLiteral("memArstidTid"));
  list->Text = lines.join(u'\n');
  // The list goes below the explanation, whatever height that takes.
  const double top = memo->Rect.top() + memo->NeededHeight() + memo->Rect.top() / 2;
  lbl->Rect.moveTop(top);
  list->Rect.moveTop(top);
}

void TfrmRepBetesland::bandStat2BeforePrint(TzkRepBand &band, const QString &item) {
  // Compares with the first key and not with 0, since the first tract that has a polygon can stand
  // further down in Trakter().
  stripe(band, item == FItemsTrakter.value(0));
  fillRow(band, StatTraktRow(item.toInt()));
}

void TfrmRepBetesland::bandArstidBeskrBeforePrint(TzkRepBand &band) {
  TzkRepElement *e = band.Find(QStringLiteral("reArstidBeskr"));
  QString text;
  // Reads the document of the first sameby only; the section is added to the report just when
  // there is a single one. A file that cannot be opened leaves the text empty.
  if (FStat && FStat->SameByar() && FStat->SameByar()->Count() > 0) {
    QFile f(FStat->SameByar()->ByGet(0)->ArsTidDoc());
    if (f.open(QIODevice::ReadOnly)) text = zkRTF::PlainText(f.readAll());
  }
  // Escapes the text for HTML and keeps runs of blanks and tab positions, which HTML would
  // otherwise collapse.
  e->Text = Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
  e->Text.replace(QStringLiteral("<pre>"), QStringLiteral("<pre style=\"white-space:pre-wrap; font-family:'DejaVu Sans'\">"));
}

// --- the grazing-land list -----------------------------------------------------------------------

void TfrmRepBetesland::ParentFind(TzkRepBLRow &row, const std::vector<TzkRepBLRow> &candidates, int iTyp) {
  // Chooses as parent the candidate of type iTyp, in the same season and sameby, that shares the
  // largest area with the row. Polygons that only touch share no area and give no parent. On a tie
  // the earlier candidate stays.
  const TGIS_Topology topo;
  double best = 0;
  row.ObjParent = nullptr;
  row.ParentPart = 0;
  const double own = area(row.ObjSelf);
  for (const TzkRepBLRow &c : candidates) {
    if (c.BLandTyp != iTyp || c.Arstid != row.Arstid || c.SamebyId != row.SamebyId || !c.ObjSelf) continue;
    // The comparison of the extents is cheap and saves the costly intersection for polygons that
    // lie apart.
    if (!GisIsCommonExtent(c.ObjSelf->Extent(), row.ObjSelf->Extent())) continue;
    const std::unique_ptr<TGIS_Shape> cut = topo.Intersection(*row.ObjSelf, *c.ObjSelf);
    const double a = area(cut.get());
    if (a > best) {
      best = a;
      row.ObjParent = c.ObjSelf;
      // The share of the row's own area that lies in the parent, in whole percent: 150000 of
      // 200000 gives 75. Because of the rounding 99.6 becomes 100, so such a row gets no remark
      // about lying partly outside.
      row.ParentPart = own > 0 ? int(std::nearbyint(a / own * 100.0)) : 0;
    }
  }
}

// Makes the list in steps that depend on each other: collect the rows of a sameby, mark duplicate
// ids, find the parents, then sort everything, count the points and set the final order. Parents
// are kept as pointers to shapes and not to rows, so they survive the copying and sorting of the
// rows.
void TfrmRepBetesland::BeteslandListFill() {
  FBLRows.clear();
  FbBLRowsMade = true;
  if (!FStat || !FStat->SameByar()) return;
  const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
  for (int i = 0; i < FStat->SameByar()->Count(); ++i) {
    TzkRBPExportSameBy *set = FStat->SameByar()->ByGet(i);
    const int samebyId = set->By() ? set->By()->IntId() : 0;
    // The type beside each collection is the fallback for shapes that carry no type of their own.
    const std::pair<TzkRBPExportShapes *, TBeteslandsTyp> colls[] = {{set->ShapesBete(), bltBete},
                                                                     {set->ShapesKarn(), bltKarn},
                                                                     {set->ShapesNyckel(), bltNyckel},
                                                                     {set->ShapesAtgard(), bltAtgard},
                                                                     {set->ShapesLagUtn(), bltLagUt}};
    std::vector<TzkRepBLRow> rows;
    for (const auto &[coll, typ] : colls) {
      // The start of this collection's rows, which keeps the search for duplicate ids within the
      // collection.
      const size_t first = rows.size();
      for (int k = 0; coll && k < coll->Count(); ++k) {
        const TzkRBPExportShape *shp = coll->ShapeGet(k);
        TzkRepBLRow r;
        r.SamebyId = samebyId;
        r.Arstid = shp->Arstid() ? shp->Arstid()->Code() : 0;
        // The shape's own type comes first, then the table entry for the collection's type. If the
        // table has neither, the row gets the number of the collection's type and 5 as its sort
        // value.
        const TzkBetesLandsTyp *blt = shp->BeteslandsTyp() ? shp->BeteslandsTyp() : typer.Find(typ);
        r.BLandTyp = blt ? int(blt->Typ()) : int(typ);
        r.BLandTypS = blt ? typer.SortOrder(int(blt->Typ())) : 5;
        r.ObjSelf = shp->Shape();
        r.Namn = fieldText(r.ObjSelf, "Namn").left(60);
        rows.push_back(r);
      }
      // SrvIdUnique: an id that another polygon of the collection's season shares, 0 included (a
      // second object left unnumbered there would collide on the server too).
      for (size_t a = first; a < rows.size(); ++a) {
        const std::optional<int> id = checkedId(rows[a].ObjSelf);
        if (!id) continue;
        // Compares each row with all the others and not just the later ones, so both rows of a
        // pair are marked.
        for (size_t b = first; b < rows.size(); ++b)
          if (b != a && rows[b].Arstid == rows[a].Arstid && checkedId(rows[b].ObjSelf) == id) rows[a].SrvIdDup = 1;
      }
    }
    // Has to wait until all collections of the sameby are read, since core areas look for tracts
    // and key areas look for core areas among the same rows.
    for (TzkRepBLRow &r : rows) {
      if (r.BLandTyp == bltKarn) ParentFind(r, rows, bltBete);
      if (r.BLandTyp == bltNyckel) ParentFind(r, rows, bltKarn);
    }
    FBLRows.insert(FBLRows.end(), rows.begin(), rows.end());
  }
  // By sameby, season and type. ListOrder walks through the rows in this sequence, so it settles
  // the order of the tracts. The stable sort keeps rows that compare equal in the order in which
  // they were read.
  std::stable_sort(FBLRows.begin(), FBLRows.end(), [](const TzkRepBLRow &a, const TzkRepBLRow &b) {
    return std::tie(a.SamebyId, a.Arstid, a.BLandTypS) < std::tie(b.SamebyId, b.Arstid, b.BLandTypS);
  });
  PointsCount();
  ListOrder();
}

void TfrmRepBetesland::PointsCount() {
  // Counts, for each area, the visited inventory points inside it and those that have pictures. A
  // point inside several areas, such as a key area and the core area around it, counts for each of
  // them.
  const auto polyCS = TGIS_CSFactory::ByEPSG(zkDefs ? zkDefs->RefSysEPSG() : 0);
  for (int i = 0; i < FStat->SameByar()->Count(); ++i) {
    TzkRBPExportSameBy *set = FStat->SameByar()->ByGet(i);
    TGIS_LayerVector *lay = set->layInvPkt();
    if (!lay) continue;
    const int samebyId = set->By() ? set->By()->IntId() : 0;
    // The points are taken to be in the coordinate system of the layer's viewer if it has one,
    // otherwise in the layer's own.
    const auto ptCS = lay->Viewer() ? lay->Viewer()->CS() : lay->CS();
    // Converts only when both systems are known and differ; otherwise the coordinates are compared
    // as they stand.
    const bool convert = ptCS && polyCS && ptCS->EPSG() != polyCS->EPSG();
    for (TzkRepBLRow &r : FBLRows) {
      if (r.SamebyId != samebyId || !r.ObjSelf) continue;
      // The conversion goes both ways: the extent of the area is turned into the system of the
      // points to narrow the search, and each point found is turned into the system of the areas
      // for the exact test.
      const TGIS_Extent ext = convert ? polyCS->ExtentToCS(*ptCS, r.ObjSelf->Extent()) : r.ObjSelf->Extent();
      for (TGIS_Shape *pkt : lay->Loop(ext)) {
        if (pkt->IsEmpty() || !zkInvPktBesokt(*pkt)) continue;
        TGIS_Point p = pkt->GetFirstPoint();
        if (convert) p = ptCS->ToCS(*polyCS, p);
        if (!r.ObjSelf->IsPointInside(p)) continue;
        ++r.PntCount;
        // The search replaces the contents of the shared picture list, so the count has to be read
        // right after it.
        RBPInvImgs().SearchFromShape(pkt);
        if (RBPInvImgs().Count() > 0) ++r.PntCountI;
      }
    }
  }
}

void TfrmRepBetesland::ListOrder() {
  // Numbers the rows so that each tract is followed by its core areas, and each core area by its
  // key areas. A tract with one core area that holds one key area gives 1, 2, 3, and the next
  // tract gets 4. Order 0 means not yet placed, and that keeps a row from being numbered twice.
  int order = 1;
  for (TzkRepBLRow &t : FBLRows) {
    if (t.BLandTyp != bltBete) continue;
    t.Order = order++;
    t.ChildCount = 0;
    for (TzkRepBLRow &k : FBLRows) {
      // The parent is recognised by its shape pointer. Rows without a parent are passed over here
      // and numbered further down.
      if (k.BLandTyp != bltKarn || k.Order != 0 || !k.ObjParent || k.ObjParent != t.ObjSelf) continue;
      k.Order = order++;
      ++t.ChildCount;
      k.ChildCount = 0;
      for (TzkRepBLRow &n : FBLRows) {
        if (n.BLandTyp != bltNyckel || n.Order != 0 || !n.ObjParent || n.ObjParent != k.ObjSelf) continue;
        n.Order = order++;
        ++k.ChildCount;
      }
    }
  }
  // The rest follows in three passes: first core and key areas that found no place under a parent,
  // marked by -1, then restoration areas, then underused areas.
  for (int typ : {-1, int(bltAtgard), int(bltLagUt)})
    for (TzkRepBLRow &r : FBLRows) {
      const bool pick = typ < 0 ? (r.BLandTyp == bltKarn || r.BLandTyp == bltNyckel) : r.BLandTyp == typ;
      if (pick && r.Order == 0) r.Order = order++;
    }
  // The numbers run on through all samebyar, and sorting by sameby first keeps each one's rows
  // together.
  std::stable_sort(FBLRows.begin(), FBLRows.end(), [](const TzkRepBLRow &a, const TzkRepBLRow &b) {
    return std::tie(a.SamebyId, a.Order) < std::tie(b.SamebyId, b.Order);
  });
}

QStringList TfrmRepBetesland::BeteslandComments(const TzkRepBLRow &Row) const {
  // Collects the remarks on one area in a fixed order: codes, points, server id, position within
  // the parent, and last the fields of the shape. It reads results of BeteslandListFill, so the
  // row must have its parent share and its point counts.
  QStringList c;
  if (!TzkRBPDefsPlan::Arstider().Find(Row.Arstid)) c << S("Ogiltig årstid ") + QString::number(Row.Arstid);
  // Relies on the enumeration having the key area as its lowest and the underused area as its
  // highest value.
  const bool validTyp = Row.BLandTyp >= bltNyckel && Row.BLandTyp <= bltLagUt;
  if (!validTyp) c << S("Ogiltig beteslandstyp ") + QString::number(Row.BLandTyp);
  const bool key = Row.BLandTyp == bltNyckel, core = Row.BLandTyp == bltKarn;
  if (key && Row.PntCount == 0) c << S("Nyckelområde som saknar inv.pkt.");
  if (core && Row.PntCount == 0) c << S("Kärnområde som saknar inv.pkt.");
  if (Row.SrvIdDup == 1) c << S("Dubblett på serverid");
  // With 5 points of which 3 have pictures the remark says 2. An area without points gets no
  // remark here.
  if (Row.PntCount > 0 && Row.PntCount > Row.PntCountI)
    c << QStringLiteral("%1 inv.pkt. saknar bilder").arg(Row.PntCount - Row.PntCountI);
  if (validTyp) {
    // Only core and key areas look for a parent, so only they get these remarks. A share of 0
    // means outside, 1 to 99 partly inside, and 100 gives no remark.
    if (Row.ParentPart < 1) {
      if (core) c << S("Ligger ej inom betestrakt");
      if (key) c << S("Ligger ej inom kärnområde");
    } else if (Row.ParentPart <= 99) {
      if (core) c << S("Ligger ej helt inom betestrakt (%1 %)").arg(Row.ParentPart);
      if (key) c << S("Ligger ej helt inom kärnområde (%1 %)").arg(Row.ParentPart);
    }
  }
  // BeteslandValidate
  if (!Row.ObjSelf) {
    c << S("Ogiltigt betesland");
    return c;
  }
  if (Row.Namn.trimmed().isEmpty()) c << S("Namn ej angivet");
  // Key, core and underused areas must have both codes. A restoration area may lack them, but a
  // code that it does have is checked below, while tracts are not checked at all.
  const bool needsCodes = key || core || Row.BLandTyp == bltLagUt;
  const QString typOrsak = fieldText(Row.ObjSelf, "Typ_Orsak");
  if (needsCodes && typOrsak.isEmpty()) c << S("Typ/Orsak ej angiven");
  if (Row.BLandTyp != bltBete && !typOrsak.isEmpty() && zkRBPDefs) {
    const QString msg = zkRBPDefs->TypOrsaker()->Check(typOrsak);
    if (!msg.isEmpty()) c << msg;
  }
  const QString betesTyp = fieldText(Row.ObjSelf, "BetesTyp");
  if (needsCodes && betesTyp.isEmpty()) c << S("Betestyp ej angiven");
  if (Row.BLandTyp != bltBete && !betesTyp.isEmpty() && zkRBPDefs) {
    const QString msg = zkRBPDefs->BetesTyper()->Check(betesTyp);
    if (!msg.isEmpty()) c << msg;
  }
  return c;
}

void TfrmRepBetesland::bandBLItemBeforePrint(TzkRepBand &band, const QString &item) {
  // The item is a position in FBLRows after the final sort, written by
  // repCompositeLandscapeAddReports.
  const size_t i = size_t(item.toInt());
  if (i >= FBLRows.size()) return;
  const TzkRepBLRow &r = FBLRows[i];
  struct Style {
    QColor color;
    double pt;
    bool bold;
  };
  // Indexed by the type value 0 to 4, so the order must follow the enumeration. Any other value
  // falls back to white, 10 points and not bold.
  static const Style styles[] = {{QColor(0xFF, 0xE6, 0xE6), 10, false},
                                 {QColor(0xE6, 0xE6, 0xFF), 12, false},
                                 {QColor(0xE6, 0xFF, 0xE6), 12, true},
                                 {QColor(0xE6, 0xE6, 0xE6), 10, false},
                                 {QColor(0xFF, 0xFF, 0xE6), 10, false}};
  band.Color = Qt::white;
  Style style{Qt::white, 10, false};
  if (r.BLandTyp >= 0 && r.BLandTyp < 5) style = styles[r.BLandTyp];
  band.Color = style.color;
  const TzkArstid *at = TzkRBPDefsPlan::Arstider().Find(r.Arstid);
  const TzkBetesLandsTyp *typ =
      r.BLandTyp >= 0 && r.BLandTyp < 5 ? TzkRBPDefsPlan::BetesLandsTyper().Find(TBeteslandsTyp(r.BLandTyp)) : nullptr;
  // One text for each column, in the order of kBLColumns. Only tracts and core areas can have
  // children in the list, so the other types show a dash for the count.
  const QStringList texts{QString::number(r.SamebyId),
                          at ? at->Namn() : QString(),
                          typ ? typ->Namn() : QString(),
                          r.Namn,
                          r.BLandTyp == bltBete || r.BLandTyp == bltKarn ? QString::number(r.ChildCount) : QStringLiteral("-"),
                          QString::number(r.PntCount),
                          r.ObjSelf ? zkRepArealText(r.ObjSelf->Area()) : QString(),
                          fieldText(r.ObjSelf, "Typ_Orsak"),
                          fieldText(r.ObjSelf, "BetesTyp"),
                          BeteslandComments(r).join(u'\n')};
  for (size_t k = 0; k < std::size(kBLColumns); ++k) {
    TzkRepElement *e = band.Find(QString::fromLatin1(kBLColumns[k].name));
    e->Text = texts[int(k)];
    // The remarks in the last column stay small and are never bold, whatever the style of the row,
    // since they can run over many lines.
    e->FontSize = k + 1 == std::size(kBLColumns) ? 8 : style.pt;
    e->Bold = style.bold && k + 1 < std::size(kBLColumns);
  }
}

// --- maps ----------------------------------------------------------------------------------------

void TfrmRepBetesland::logError(const QString &sText) {
  // The failure is added to the log of the statistics; without statistics the text is dropped.
  if (FStat) FStat->Log() << sText;
}

// Prepares the viewer for one map: a background if one is chosen, and a new layer with the outline
// of the sameby. The caller adds its polygons to the returned layer and passes it to mapRender.
// Without a sameby shape the result is null and no map is made. FMapLayers owns the layer, and the
// pointer is valid until the next call.
TGIS_LayerVector *TfrmRepBetesland::MapBaseLayer() {
  const TGIS_Shape *by = FStat ? FStat->ByShape() : nullptr;
  if (!by) return nullptr;
  // The viewer only borrows its layers, so it has to let go of them before they are destroyed in
  // the next line.
  FViewer->Close();
  FMapLayers.clear();
  const int epsg = zkDefs ? zkDefs->RefSysEPSG() : 0;
  FViewer->SetCSByEPSG(epsg);
  const QString bg = FStat->BackGroundLayer();
  // The text of two angle brackets also means that no file is chosen.
  const bool bFile = !bg.isEmpty() && bg != QLatin1String("<>");
  if (bFile) {
    std::unique_ptr<TGIS_Layer> lay = GisCreateLayer(QFileInfo(bg).completeBaseName(), bg);
    // The band handlers catch this and write it to the log, so a missing background costs the map
    // but not the whole report.
    if (!lay) throw Exception(S("Bakgrundsskiktet kan inte öppnas: ") + QDir::toNativeSeparators(bg));
    lay->Open();
    TzkRBPDefsPlan::LayerProjectionSet(*lay);
    // The reference stays good after the move below, since that hands over the ownership and
    // leaves the layer where it is.
    FViewer->AddBorrowed(*lay);
    FMapLayers.push_back(std::move(lay));
  } else if (FStat->BackgroundLMTopoWeb() && zkDefs) {
    std::unique_ptr<TGIS_Layer> lay = zkDefs->LMTopoWebLayer();
    FViewer->AddBorrowed(*lay);
    FMapLayers.push_back(std::move(lay));
  }
  // This layer is not yet added to the viewer; mapRender does that after the polygons are in.
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon, TGIS_DimensionType::XY);
  lay->SetCSByEPSG(epsg);
  lay->SetTransparency(50);
  TGIS_Shape *shp = lay->AddShape(*by, false);
  auto params = std::make_unique<TGIS_ParamsSectionVector>();
  params->Area.OutlineColor = TGIS_Color::FromRGB(0, 0, 0);
  // Over a background file the sameby is only outlined, with a thick line, so that the file
  // remains visible. In the other cases, the topographic web map included, it is filled with light
  // grey.
  if (bFile) {
    params->Area.Pattern = TGIS_BrushStyle::Clear;
    params->Area.OutlineWidth = 10;
  } else {
    params->Area.Pattern = TGIS_BrushStyle::Solid;
    params->Area.Color = TGIS_Color::FromRGB(0xE0, 0xE0, 0xE0);
    params->Area.OutlineWidth = 4;
  }
  shp->SetParams(std::move(params));
  TGIS_LayerVector *result = lay.get();
  FMapLayers.push_back(std::move(lay));
  return result;
}

void TfrmRepBetesland::mapAddPolys(TGIS_LayerVector &lay, const std::vector<std::pair<const TGIS_Shape *, int>> &polys) {
  for (const auto &[poly, typ] : polys) {
    // A season without core or key areas has null polygons, so the callers can pass all three
    // kinds unchecked.
    if (!poly) continue;
    TGIS_Shape *shp = lay.AddShape(*poly, false);
    auto params = std::make_unique<TGIS_ParamsSectionVector>();
    // A type that the table does not have keeps the default colour of the new parameters.
    if (const TzkBetesLandsTyp *t = TzkRBPDefsPlan::BetesLandsTyper().Find(TBeteslandsTyp(typ))) {
      params->Area.Color = t->Color();
      params->Area.OutlineColor = t->Color();
    }
    params->Area.Pattern = TGIS_BrushStyle::Solid;
    shp->SetParams(std::move(params));
  }
}

// Shows the prepared layer, exports it to a file and loads that file into the report element. The
// viewer is closed on each way out, so that it never holds on to layers that the next map
// replaces.
void TfrmRepBetesland::mapRender(TzkRepElement &pic, TGIS_LayerVector *lay, bool bOnePerPage) {
  // Shapes were added after the layer was built, so its extent must be worked out again before the
  // view is set to it.
  lay->RecalcExtent();
  FViewer->AddBorrowed(*lay);
  const TGIS_Extent ext = lay->Extent();
  FViewer->SetVisibleExtent(ext);
  // Must come before the viewer is closed, since it exports the same view once more.
  if (bOnePerPage) MapSaveJPG(pic, ext, FsSubject);
  // All maps use the same file beside the chart picture. Each one overwrites the last, which works
  // because the image is read into memory before the next map begins.
  const QString path = QFileInfo(FStat->EMFArealFord()).absolutePath() + QStringLiteral("/Map.jpg");
  try {
    zkDefs->ExportToImage(FViewer.get(), ext, int(std::lround(pic.Rect.width())), int(std::lround(pic.Rect.height())), 100,
                          96, path);
  } catch (...) {
    FViewer->Close();
    throw;
  }
  FViewer->Close();
  pic.Image = QImage(path);
}

// iArstid counts from 0 and lbl decides the kind: with a label it is a small map with a caption,
// without one it is a full page that is also saved as a picture.
void TfrmRepBetesland::MapArstid(TzkRepElement &pic, int iArstid, TzkRepElement *lbl) {
  if (iArstid < 0 || size_t(iArstid) >= FStat->Arstider().size()) return;
  const TzkRBPStatBetesTraktItem &it = *FStat->Arstider()[size_t(iArstid)];
  // Set before the map is made, since both the page header and the file name in MapSaveJPG are
  // taken from it.
  FsSubject = it.ArsTid;
  if (lbl) lbl->Text = it.ArsTid;
  TGIS_LayerVector *lay = MapBaseLayer();
  if (!lay) return;
  mapAddPolys(*lay, {{it.PolyBetesTrakt.get(), bltBete}, {it.PolyKarn.get(), bltKarn}, {it.PolyNyckel.get(), bltNyckel}});
  mapRender(pic, lay, lbl == nullptr);
}

void TfrmRepBetesland::MapHelaAret(TzkRepElement &pic) {
  FsSubject = kHelaAret;
  TGIS_LayerVector *lay = MapBaseLayer();
  if (!lay) return;
  // The totals have the same three polygons as a season, so the map is drawn in the same way.
  const TzkRBPStatBetesTraktItem &it = FStat->Total();
  mapAddPolys(*lay, {{it.PolyBetesTrakt.get(), bltBete}, {it.PolyKarn.get(), bltKarn}, {it.PolyNyckel.get(), bltNyckel}});
  mapRender(pic, lay, true);
}

void TfrmRepBetesland::mapAllOfKind(TzkRepElement &pic, const QString &sSubject, TBeteslandsTyp typ) {
  FsSubject = sSubject;
  TGIS_LayerVector *lay = MapBaseLayer();
  if (!lay) return;
  // Gathers the shapes of all samebyar into one map. Any type other than the restoration area
  // takes the underused areas.
  std::vector<std::pair<const TGIS_Shape *, int>> polys;
  for (int i = 0; i < FStat->SameByar()->Count(); ++i) {
    const TzkRBPExportSameBy *set = FStat->SameByar()->ByGet(i);
    const TzkRBPExportShapes *c = typ == bltAtgard ? set->ShapesAtgard() : set->ShapesLagUtn();
    for (int k = 0; k < c->Count(); ++k) polys.emplace_back(c->ShapeGet(k)->Shape(), typ);
  }
  mapAddPolys(*lay, polys);
  mapRender(pic, lay, true);
}

void TfrmRepBetesland::MapAtgard(TzkRepElement &pic) { mapAllOfKind(pic, S("Åtgärdsområden"), bltAtgard); }

void TfrmRepBetesland::MapLagUtn(TzkRepElement &pic) { mapAllOfKind(pic, S("Lågutnyttjade områden"), bltLagUt); }

void TfrmRepBetesland::MapSaveJPG(const TzkRepElement &pic, const TGIS_Extent &ext, const QString &sName) {
  // Writes an extra picture only if the setting holds a number above 0. The mark of two angle
  // brackets, other text and 0 all mean no picture.
  const QString sDPI = FStat->SummarySettings().MapDPI.trimmed();
  if (sDPI == QLatin1String("<>")) return;
  bool ok = false;
  double dpi = sDPI.toDouble(&ok);
  if (!ok) dpi = 0;
  if (dpi <= 0) return;
  // A folder named after the document without its extension: for Plan.pdf the picture goes to
  // Plan/ with the name of the map.
  const QString dir = FsExportDir + u'/' + FsExportFileName;
  QDir().mkpath(dir);
  // The size grows in proportion to the setting, with 300 as the base: an element 698 wide gives
  // 698 at 300 and 1396 at 600.
  zkDefs->ExportToImage(FViewer.get(), ext, int(std::lround(pic.Rect.width() * dpi / 300.0)),
                        int(std::lround(pic.Rect.height() * dpi / 300.0)), 100, 96, dir + u'/' + sName + QStringLiteral(".jpg"));
}

void TfrmRepBetesland::bandMapsBeforePrint(TzkRepBand &band, const QString &item) {
  try {
    MapArstid(*band.Find(QStringLiteral("imgMaps")), item.toInt(), band.Find(QStringLiteral("lblMaps")));
  } catch (const std::exception &e) {
    // The error is logged and not passed on, so the remaining maps and sections are still printed.
    logError(S("Fel vid skapande av karta: ") + QString::fromUtf8(e.what()));
  }
}

void TfrmRepBetesland::bandMapArstidPerSidaBeforePrint(TzkRepBand &band, const QString &item) {
  // The legend is chosen by the key along with the map. Any key other than the three words is
  // taken as a season index.
  TzkRepElement &pic = *band.Find(QStringLiteral("imgMapArstidPerSida"));
  TzkRepElement &legend = *band.Find(QStringLiteral("imgLegend"));
  try {
    if (item == QLatin1String("Atgard")) {
      legend.Image = FSections->legendAtgard;
      MapAtgard(pic);
    } else if (item == QLatin1String("LagUtn")) {
      legend.Image = FSections->legendLagUtn;
      MapLagUtn(pic);
    } else {
      legend.Image = FSections->legendTypes;
      if (item == QLatin1String("Alla"))
        MapHelaAret(pic);
      else
        MapArstid(pic, item.toInt(), nullptr);
    }
  } catch (const std::exception &e) {
    logError(S("Fel vid skapande av karta: ") + QString::fromUtf8(e.what()));
  }
  // The legend keeps its drawn proportions at the band's scale, its bottom on the band's bottom.
  const double f = pic.Rect.width() / 698.0;
  // Half the image size times that factor: the legend of 380 by 156 becomes 190 by 78 on A4 and
  // about 269 by 110 on A3.
  legend.Rect.setSize(QSizeF(std::round(legend.Image.width() / 2.0 * f), std::round(legend.Image.height() / 2.0 * f)));
  const TzkBLLegend where = FStat->SummarySettings().BLLegend;
  legend.Enabled = where != bllNone;
  // Any setting other than right puts the legend at the left edge, also when it is switched off
  // and the place does not matter.
  legend.Rect.moveLeft(where == bllRight ? pic.Rect.right() - legend.Rect.width() : pic.Rect.left());
  legend.Rect.moveTop(band.Height - legend.Rect.height());
}

// --- the documents -------------------------------------------------------------------------------

void TfrmRepBetesland::PageHeaderAdd(TzkRepSection &rep, const QString &sTitle, const QString &sInfo,
                                     const QString &sSubject) {
  TzkRepBand &h = rep.PageHeader;
  const double bw = rep.DesignBandWidth();
  h.Enabled = true;
  h.Height = kHeaderHeight;
  h.FrameTop = false;
  TzkRepElement *logo = h.Add(TzkRepElementKind::Image, QStringLiteral("imgLogo"), QRectF(bw - kLogoWidth, 0, kLogoWidth, kHeaderHeight));
  logo->Image = FSections->logo;
  if (!sTitle.isEmpty()) {
    const double maxW = bw - 180;
    // Makes the font smaller by one point at a time until the title fits beside the logo, and
    // moves it down by one each time, so that it does not drift away from the line below. A title
    // that fits at 28 points lands at 20.
    double pt = 32, top = 16;
    while (pt > 5 && zkRepTextWidth(sTitle, zkRepFont(pt)) >= maxW) {
      pt -= 1;
      top += 1;
    }
    TzkRepElement *title = h.AddLabel(rep.Name + QStringLiteral("Title"), QRectF(0, top, 0, 32), sTitle, pt);
    // Still too wide at the smallest size, so the title gets a box of two or more lines instead.
    if (zkRepTextWidth(sTitle, zkRepFont(pt)) >= maxW) {
      title->Rect = QRectF(0, 20, maxW, 64);
      title->WordWrap = true;
      title->Align = Qt::AlignLeft | Qt::AlignTop;
    }
  }
  h.Add(TzkRepElementKind::Line, QStringLiteral("lnHeader"), QRectF(0, 64, bw - 176, 2))->PenWidth = 1;
  if (!sSubject.isEmpty())
    h.AddLabel(rep.Name + QStringLiteral("Subject"), QRectF(0, 64, bw - 180, 24), sSubject, 14);
  if (!sInfo.isEmpty())
    h.AddLabel(rep.Name + QStringLiteral("Info"), QRectF(1, 68, bw - 186, 24), sInfo, 10, false,
               Qt::AlignRight | Qt::AlignVCenter);
  if (&rep == &FSections->repMapArstidPerSida) {
    // The header is printed once its page is laid out, so it names the map on that page.
    h.BeforePrint = [this](TzkRepBand &band, const QString &, bool &) {
      // The name is the section's name with the word Subject added, as built above. The label
      // exists only if a subject was passed, hence the check.
      if (TzkRepElement *e = band.Find(QStringLiteral("repMapArstidPerSidaSubject"))) e->Text = FsSubject;
    };
  }
}

void TfrmRepBetesland::PageFooterAdd(TzkRepSection &rep) {
  TzkRepBand &f = rep.PageFooter;
  const double bw = rep.DesignBandWidth();
  f.Enabled = true;
  f.Height = 28;
  f.FrameTop = true;
  f.AddLabel(QStringLiteral("lblFooter"), QRectF(0, 6, 0, 16), S("Radodirovuda - ett planeringsverktyg för samebyarna"), 8);
  TzkRepElement *date = f.Add(TzkRepElementKind::SysDate, QStringLiteral("sdPrintDate"), QRectF(bw - 108, 6, 100, 16));
  date->FontSize = 8;
  date->Align = Qt::AlignRight | Qt::AlignVCenter;
}

void TfrmRepBetesland::PageSizeApply(TzkRepSection &rep, const QString &sPageSize) {
  // Taking the longer and the shorter side makes the ratio the same for portrait and landscape
  // sections.
  const double longer = std::max(rep.DesignMm.width(), rep.DesignMm.height());
  const double shorter = std::min(rep.DesignMm.width(), rep.DesignMm.height());
  const double f = zkRepPageFactor(sPageSize, longer / shorter);
  const QString s = sPageSize.trimmed().toUpper();
  // For these two sizes the paper is given in millimetres, worked out from the design: 210 by 297
  // becomes about 594 by 840 for A1. The shorter side comes first in both orientations.
  if (s == QLatin1String("A0") || s == QLatin1String("A1"))
    rep.Paper = QPageSize(QSizeF(shorter * f, longer * f), QPageSize::Millimeter, s);
  else if (s == QLatin1String("A2"))
    rep.Paper = QPageSize(QPageSize::A2);
  else if (s == QLatin1String("A3"))
    rep.Paper = QPageSize(QPageSize::A3);
  else if (s == QLatin1String("A5"))
    rep.Paper = QPageSize(QPageSize::A5);
  else
    rep.Paper = QPageSize(QPageSize::A4);
  // Enlarges or reduces the finished design to fit the paper; for A4 and unknown names it stays as
  // it is.
  if (f != 1.0) rep.Scale(f);
}

// Header and footer are added in design units and must be there before PageSizeApply scales the
// section. The composite only gets a pointer, so FSections has to live until the document is
// written.
void TfrmRepBetesland::append(TzkRepComposite &comp, TzkRepSection &rep, const QString &sSubject, const QString &sInfo) {
  PageHeaderAdd(rep, FStat ? FStat->Namn() : QString(), sInfo, sSubject);
  PageFooterAdd(rep);
  PageSizeApply(rep, FStat ? FStat->SummarySettings().PageSize : QString());
  comp.Reports.push_back(&rep);
}

QString TfrmRepBetesland::InfoText() const {
  // With several samebyar there is no single date to name, so the text is empty.
  const TzkRBPExportSameByar *byar = FStat ? FStat->SameByar() : nullptr;
  if (!byar || byar->Count() != 1) return {};
  // Files without change dates leave the set's date at its start or at the zero of empty fields:
  // no date of 1899 or earlier is printed as the latest change.
  const double latest = byar->ByGet(0)->DateLatest();
  if (latest < 1) return {};
  return S("Senaste uppdatering: ") + zkDateTime::ToQt(latest).date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Called while the document is being written, after SaveAsPDF has made sure that there are
// statistics. The order of the calls below is the order of the sections in the file, and the
// settings choose among them.
void TfrmRepBetesland::repCompositePortaitAddReports(TzkRepComposite &comp) {
  designSections();
  Sections &s = *FSections;
  const TzkRBPSummarySettings &set = FStat->SummarySettings();
  TzkRBPExportSameByar *byar = FStat->SameByar();
  const bool oneBy = byar && byar->Count() == 1;
  const QString info = InfoText();
  if (set.DoIntro) {
    append(comp, s.repIntro1, S("Allmänt om renbruksplaner"), QString());
    append(comp, s.repIntro2, S("Leverans av beteslandsindelning från samebyarna"), QString());
  }
  if (set.DoStat) append(comp, s.repSumArstider, S("Arealfördelning"), info);
  if (set.DoGPS) append(comp, s.repSumGPS, S("Fördelning GPS-positioner"), info);
  if (set.DoMap) append(comp, s.repMapsAlla, S("Årstider utbredning"), info);
  // Four settings share this section, because Prepare put all their maps into one list of items.
  if (set.DoMapPerArstid || set.DoMapAllaArstider || set.DoMapAtgard || set.DoMapLagUtn)
    append(comp, s.repMapArstidPerSida, S("Årstidsutbredning"), info);
  // Only for a single sameby that has a document, since the handler reads the document of the
  // first one and does not say whose it is.
  if (set.DoBeskr && oneBy && !byar->ByGet(0)->ArsTidDoc().isEmpty())
    append(comp, s.repArstidBeskr, S("Årstider, beskrivning"), QString());
  if (set.DoTrakter) append(comp, s.repSumBetestrakter, S("Betestrakter"), info);
}

void TfrmRepBetesland::repCompositeLandscapeAddReports(TzkRepComposite &comp) {
  designSections();
  // Without the setting the composite gets no sections; SaveLandscape already turns back before it
  // comes to that.
  if (!FStat->SummarySettings().DoBetesland) return;
  BeteslandListFill();
  // The list's row band is the only one in the section. Its items are set here and not in the
  // design, because the number of rows is known only after BeteslandListFill.
  TzkRepBand *row = FSections->repBetesland.Bands.front().get();
  row->Items.clear();
  for (size_t i = 0; i < FBLRows.size(); ++i) row->Items << QString::number(i);
  append(comp, FSections->repBetesland, S("Alla betesland"), QString());
}

bool TfrmRepBetesland::SaveLandscape(const QString &sPath) {
  // A list that is switched off returns false without a message. Without statistics the call goes
  // on, so that SaveAsPDF reports the error.
  if (FStat && !FStat->SummarySettings().DoBetesland) return false;
  return SaveAsPDF(sPath, true);
}

bool TfrmRepBetesland::SaveAsPDF(const QString &sPath, bool bLandscape) {
  // The cast gives null in a program without a graphical interface, where there is no cursor to
  // change.
  const bool cursor = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
  if (cursor) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const QFileInfo fi(sPath);
  // MapSaveJPG builds its folder from these two, so they must be set before the writing starts.
  FsExportDir = fi.absolutePath();
  FsExportFileName = fi.completeBaseName();
  bool result = false;
  try {
    // Thrown inside the try block, so the user sees it in the same message box as other failures.
    if (!FStat) throw Exception(S("Ingen statistik förberedd"));
    TzkRepComposite comp;
    comp.Title = S("Radodirovuda sammanfattning");
    // The sections are not added here but by a callback from the composite, so the design and the
    // list are made as part of writing.
    if (bLandscape)
      comp.OnAddReports = [this](TzkRepComposite &c) { repCompositeLandscapeAddReports(c); };
    else
      comp.OnAddReports = [this](TzkRepComposite &c) { repCompositePortaitAddReports(c); };
    zkRepWritePDF(comp, sPath, QStringLiteral("Radodirovuda"), FsExportFileName, S("Radodirovuda, sammanställning"));
    result = true;
  } catch (const Exception &e) {
    // Each way out takes back the wait cursor once, and here before the message box, so that the
    // user does not answer it with a wait cursor.
    if (cursor) QGuiApplication::restoreOverrideCursor();
    MessageDlgLocalized(S("Fel vid export till PDF: ") + e.Message(), mtError, TMsgDlgButtons{mbOK});
    return false;
  } catch (const std::exception &e) {
    if (cursor) QGuiApplication::restoreOverrideCursor();
    MessageDlgLocalized(S("Fel vid export till PDF: ") + QString::fromUtf8(e.what()), mtError, TMsgDlgButtons{mbOK});
    return false;
  }
  if (cursor) QGuiApplication::restoreOverrideCursor();
  return result;
}
