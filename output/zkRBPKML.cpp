/*
 * Turns one sameby's grazing-land plan into a KML folder tree. The constructor registers the
 * styles, and Execute then builds the tree from FSameBy, which must be set first: the outline, the
 * land types for the whole year, the same land types per season and, at kmlInternal, the inventory
 * points. landTypeFolders lays out one set of folders and picks the collections, placeMarks turns
 * their items into placemarks, and BalloonText and InvPktText write the descriptions. FLevel
 * decides how much is told. Errors below Execute travel as exceptions and end up in the log.
 */
#include "output/zkRBPKML.h"

#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "output/zkRBPExportByar.h"
#include "plan/zkCodeTables.h"
#include "plan/zkSameByar.h"

#include <QDate>
#include <QDateTime>

namespace {

// Every coordinate of the plan KML stands 4 m above the ground.
constexpr double kHeight = 4.0;

const QString kCRLF = QStringLiteral("\r\n");
// These two are headings and keys at once: BalloonText compares its kind with them to leave out
// the season line, so callers must pass these constants and not a text of their own.
const QString kLagUtn = QStringLiteral("Lågutnyttjat område");
const QString kAtgard = QStringLiteral("Åtgärdsområde");

struct SeasonFolder {
  TArsTid At;
  const char *Name, *Suffix;
};
// The order here is the order of the season folders, whatever order the definitions have. The
// suffix tells the inner folders apart: atVar gives the folder "Vår" holding "Betestrakter, vår".
const SeasonFolder kSeasons[] = {
    {atForVinter, "Förvinter", ", förvinter"}, {atVinter, "Vinter", ", vinter"},
    {atVarVinter, "Vårvinter", ", vårvinter"}, {atVar, "Vår", ", vår"},
    {atForSommar, "Försommar", ", försommar"}, {atSommar, "Sommar", ", sommar"},
    {atSenSommar, "Sensommar", ", sensommar"}, {atHost, "Höst", ", höst"},
};

// Throws instead of returning null, so callers can use the result directly; under Execute the
// message reaches the log.
TzkRBPDefs &rbpDefs() {
  if (!zkRBPDefs) throw Exception(QStringLiteral("Plandefinitionerna saknas"));
  return *zkRBPDefs;
}

// A field the layer lacks and one with only blanks both come back empty, so callers need a single
// isEmpty test and work with layers of differing structure.
QString field(const TGIS_Shape &shp, const char *name) {
  const QString n = QString::fromUtf8(name);
  return shp.FindField(n) >= 0 ? shp.GetFieldAsString(n).trimmed() : QString();
}

// Folders start closed and hidden. The fixed main folders pass true for bIfEmpty; those that may
// end up without placemarks, such as a season's, pass false.
TzkKMLFolder *subFolder(TzkKMLFolder &parent, const QString &sName, bool bIfEmpty) {
  TzkKMLFolder *f = parent.Folders().Add();
  f->SetName(sName);
  f->SetOpen(false);
  f->SetVisibility(false);
  f->SetAsXMLIfEmpty(bIfEmpty);
  return f;
}

// A null colour leaves that part of the style unset, and its companions unused: width counts only
// with line, iconScale and href only with icon. The label scale is set in any case. Colours are in
// KML order, alpha-blue-green-red, so "2f0000ff" is a mostly transparent red.
void setStyle(TzkKMLStyle &s, const char *fill, const char *line, double width, double label, const char *icon,
              double iconScale, const QString &href) {
  if (fill) s.PolyStyle().Color = QString::fromLatin1(fill);
  if (line) {
    s.LineStyle().Color = QString::fromLatin1(line);
    s.LineStyle().Width = width;
  }
  s.LabelStyle().Scale = label;
  if (icon) {
    s.IconStyle().Color = QString::fromLatin1(icon);
    s.IconStyle().Scale = iconScale;
    s.IconStyle().HRef = href;
  }
}

}  // namespace

TzkRBPKML::TzkRBPKML(QObject *Owner) : TzkKMLDocument(Owner) {
  SetName(QStringLiteral("Beteslandsindelning"));
  SetOpen(true);
  SetVisibility(true);
  addStyles();
}

void TzkRBPKML::addStyles() {
  // Trailing slashes go because the paths below begin with one: "host//" becomes "host", and the
  // joined address has a single slash.
  QString host = zkDefs ? zkDefs->ValueGet(zkDefs->KeyAppSettings(), IconHostValueName(), QString()).trimmed() : QString();
  while (host.endsWith(u'/')) host.chop(1);
  // Without a host the styles carry no icon reference at all.
  const QString circle = host.isEmpty() ? QString() : host + QStringLiteral("/mapfiles/kml/shapes/placemark_circle.png");
  const QString paddle = host.isEmpty() ? QString() : host + QStringLiteral("/mapfiles/kml/paddle/I.png");
  struct Row {
    const char *Id, *Fill, *Line;
    double Width, Label;
    const char *Icon;
    double IconScale;
    bool Paddle;
  };
  // The ids must match, letter for letter, the names that Execute, placeMarks and invPkts put
  // after '#'; a renamed row would leave its placemarks without a style.
  static const Row rows[] = {
      {"SameBy", "00ff0000", "ff00ffff", 6.0, -1, nullptr, -1, false},
      {"BetesTrakt", "2f00ff00", "ff00ff00", 2.0, 1.0, "ff00ff00", 1.0, false},
      {"Kärn", "2fff0000", "ffff0000", 2.0, 0.8, "ffff0000", 0.8, false},
      {"Nyckel", "2f0000ff", "ff0000ff", 2.0, 0.6, "ff0000ff", 0.6, false},
      {"LågUtn", "3f000000", "ff000000", 2.0, 0.6, "ff000000", 0.6, false},
      {"Åtgärd", "2f00ffff", "ff00ffff", 2.0, 0.6, "ff00ffff", 0.6, false},
      {"InvPkt", nullptr, nullptr, -1, 0.6, "ff0000ff", 0.5, true},
  };
  for (const Row &r : rows) {
    TzkKMLStyle *s = Styles().Add();
    s->SetId(QString::fromUtf8(r.Id));
    setStyle(*s, r.Fill, r.Line, r.Width, r.Label, r.Icon, r.IconScale, r.Paddle ? paddle : circle);
  }
}

// False without a log entry here when there is no sameby or its check fails; false with one when
// something throws. Folders added before a throw stay in the document. Each call appends a new top
// folder, so one document takes one call.
bool TzkRBPKML::Execute() {
  try {
    if (!FSameBy || !FSameBy->CheckIt()) return false;
    const TzkSameBy &by = *FSameBy->By();
    FFolderBy = Folders().Add();
    FFolderBy->SetName(by.Namn());
    FFolderBy->SetDescription(QStringLiteral("Beteslandsindelning för %1 (%2) sameby").arg(by.Namn(), by.ExtId()));
    FFolderBy->SetOpen(false);
    FFolderBy->SetVisibility(true);

    // Just the enumerator's current shape is drawn. The point gives the placemark a spot for its
    // label, the polygon its outline.
    if (TGIS_LayerVectorEnumerator *e = FSameBy->EnumBy(); e && e->GetCurrent()) {
      TzkKMLPlaceMark *pm = FFolderBy->PlaceMarks().Add();
      pm->Point().CoordsSet(*e->GetCurrent(), kHeight);
      pm->Polygon().CoordsSet(*e->GetCurrent(), kHeight);
      pm->SetStyleURL(QStringLiteral("#SameBy"));
      pm->SetName(by.Namn());
      pm->SetVisibility(true);
      pm->SetDescription(by.Namn() + QStringLiteral(" (") + by.ExtId() + QStringLiteral(") sameby"));
    }

    FFolderTyp = subFolder(*FFolderBy, QStringLiteral("Beteslandstyper"), true);
    FFolderTyp->SetDescription(QStringLiteral("Indelning av renbruksplanen utifrån beteslandstyper"));
    // A null season means no filter: polygons of all seasons go in, and the folder names get no
    // suffix.
    landTypeFolders(*FFolderTyp, nullptr, QString());

    FFolderArstider = subFolder(*FFolderBy, QStringLiteral("Årstider"), true);
    FFolderArstider->SetDescription(QStringLiteral("Indelning av renbruksplanen utifrån årstider"));
    const TzkArstider &arstider = *rbpDefs().Arstider();
    for (const SeasonFolder &sf : kSeasons) {
      TzkKMLFolder *f = subFolder(*FFolderArstider, QString::fromUtf8(sf.Name), false);
      const TzkArstid *at = nullptr;
      // The season is looked up as an object because placeMarks compares pointers, not ordinals. A
      // season without a definition keeps an empty folder.
      for (int i = 0; i < arstider.Count() && !at; ++i)
        if (arstider.ItemsGet(i)->Arstid() == sf.At) at = arstider.ItemsGet(i);
      if (at) landTypeFolders(*f, at, QString::fromUtf8(sf.Suffix));
    }

    if (FLevel == kmlInternal) invPkts();
  } catch (const std::exception &e) {
    // Exception holds its text as a QString; for other exceptions what() is read as UTF-8.
    const auto *ex = dynamic_cast<const Exception *>(&e);
    Log() << QStringLiteral("Fel vid generering av KML: %1").arg(ex ? ex->Message() : QString::fromUtf8(e.what()));
    return false;
  }
  return true;
}

void TzkRBPKML::landTypeFolders(TzkKMLFolder &parent, const TzkArstid *season, const QString &sSuffix) {
  // These three are created before anything is filled, which fixes their order, and the clipped
  // branch below fills cores and keys in turns, tract by tract.
  TzkKMLFolder *fTrakt = subFolder(parent, QStringLiteral("Betestrakter") + sSuffix, false);
  TzkKMLFolder *fKarn = subFolder(parent, QStringLiteral("Kärnområden") + sSuffix, false);
  TzkKMLFolder *fNyckel = subFolder(parent, QStringLiteral("Nyckelområden") + sSuffix, false);
  // Low-use and measure areas are listed once, in the folder for the whole year, and not at all in
  // a summary.
  if (FLevel != kmlSummary && !season) {
    placeMarks(*FSameBy->ShapesLagUtn(), season, QStringLiteral("LågUtn"), kLagUtn,
               *subFolder(parent, QStringLiteral("Lågutnyttjade områden") + sSuffix, false));
    placeMarks(*FSameBy->ShapesAtgard(), season, QStringLiteral("Åtgärd"), kAtgard,
               *subFolder(parent, QStringLiteral("Åtgärdsområden") + sSuffix, false));
  }
  const TzkRBPExportShapes &trakter = *FSameBy->ShapesBete();
  placeMarks(trakter, season, QStringLiteral("BetesTrakt"), QStringLiteral("Betestrakt"), *fTrakt);
  // Clipped cores and keys exist only as children, so they are reached through their tract and
  // core. A core that was cut by two tracts appears as two placemarks, one for each piece.
  if (FSameBy->Clipped()) {
    for (int t = 0; t < trakter.Count(); ++t) {
      const TzkRBPExportShapes &karnor = *trakter.ShapeGet(t)->Shapes();
      placeMarks(karnor, season, QStringLiteral("Kärn"), QStringLiteral("Kärnområde"), *fKarn);
      for (int k = 0; k < karnor.Count(); ++k)
        placeMarks(*karnor.ShapeGet(k)->Shapes(), season, QStringLiteral("Nyckel"), QStringLiteral("Nyckelområde"),
                   *fNyckel);
    }
  } else {
    // Without clipping the collections are flat, and each core or key is drawn whole, wherever it
    // lies.
    placeMarks(*FSameBy->ShapesKarn(), season, QStringLiteral("Kärn"), QStringLiteral("Kärnområde"), *fKarn);
    placeMarks(*FSameBy->ShapesNyckel(), season, QStringLiteral("Nyckel"), QStringLiteral("Nyckelområde"), *fNyckel);
  }
}

void TzkRBPKML::placeMarks(const TzkRBPExportShapes &shapes, const TzkArstid *season, const QString &sStyle,
                           const QString &sKind, TzkKMLFolder &folder) {
  for (int i = 0; i < shapes.Count(); ++i) {
    const TzkRBPExportShape &item = *shapes.ShapeGet(i);
    if (season && item.Arstid() != season) continue;
    const TGIS_Shape *shp = item.Shape();
    // Owns the cut shape that shp points to from here on, so it must live until the coordinates
    // are set.
    std::unique_ptr<TGIS_Shape> clipped;
    if (FbDoClipVisibleExtent) {
      if (!zkDefs) throw Exception(QStringLiteral("Kartans utsnitt saknas"));
      clipped = zkDefs->Clip2Viewer(shp, FbDoClipEverPolyToVisibleExtent);
      // Nothing of the polygon is in view: no placemark.
      if (!clipped) continue;
      shp = clipped.get();
    }
    TzkKMLPlaceMark *pm = folder.PlaceMarks().Add();
    pm->Polygon().CoordsSet(*shp, kHeight);
    pm->Point().CoordsSet(*shp, kHeight);
    pm->SetStyleURL(u'#' + sStyle);
    pm->SetVisibility(false);
    // Name and balloon come from the item's own shape, not the cut one, so the area in the text is
    // that of the polygon before the cut to the view.
    pm->SetName(field(*item.Shape(), "Namn"));
    if (FLevel != kmlSummary) pm->SetDescription(BalloonText(sKind, *item.Shape()));
  }
}

QString TzkRBPKML::BalloonText(const QString &sKind, const TGIS_Shape &shp) const {
  QStringList parts{sKind};
  if (const QString s = field(shp, "Typ_Orsak"); !s.isEmpty()) parts << QStringLiteral("Typ/Orsak: ") + s;
  if (const QString s = field(shp, "BetesTyp"); !s.isEmpty()) {
    TzkBetesTyper &typer = *rbpDefs().BetesTyper();
    // Expand leaves its result in the shared definitions object, so Strings() must be read before
    // anything else expands there.
    typer.Expand(s);
    QString lines = QStringLiteral("Betestyp: ") + kCRLF;
    for (const QString &name : typer.Strings()) lines += QStringLiteral("  ") + name + kCRLF;
    // The empty part puts a blank line before the list. The list ends with its own line break, so
    // the join leaves another blank line before whatever follows.
    parts << QString() << lines;
  }
  if (sKind != kLagUtn && sKind != kAtgard)
    if (const QString s = field(shp, "ArstidsL"); !s.isEmpty()) parts << QStringLiteral("Årstid: ") + s;
  // Square metres to hectares and square kilometres, rounded to whole numbers: 1 234 000 gives
  // "123 ha (1 km²)", while 450 000 gives "45 ha (0 km²)".
  if (const double area = shp.Area(); area > 0)
    parts << QStringLiteral("Areal: %1 ha (%2 km²)").arg(QString::number(area / 1e4, 'f', 0), QString::number(area / 1e6, 'f', 0));
  if (const QString s = field(shp, "Atgard"); !s.isEmpty()) parts << QStringLiteral("Åtgärd: ") + s;
  if (FLevel == kmlInternal) {
    if (const QString s = field(shp, "Digg_Av"); !s.isEmpty()) {
      // A missing Datum field, or a value that is no date, ends as an invalid QDate and is shown
      // as the marker text instead of being dropped.
      const QVariant v = shp.FindField(QStringLiteral("Datum")) >= 0 ? shp.GetField(QStringLiteral("Datum")) : QVariant();
      const QDate d = v.canConvert<QDate>() ? v.toDate() : QDate();
      parts << QStringLiteral("Diggad av ") + s + QStringLiteral(" den ") +
                   (d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("*** Ogiltigt datum ***"));
    }
    if (const QString s = field(shp, "Beskr_Fri"); !s.isEmpty()) parts << s;
  }
  return parts.join(kCRLF);
}

QString TzkRBPKML::InvPktText(const TGIS_Shape &shp) {
  TzkRBPDefs &defs = rbpDefs();
  QString txt;
  // Each line carries its own break, so line(QString()) makes a blank line and the text ends with
  // a break, unlike the joined text of BalloonText.
  const auto line = [&txt](const QString &s) { txt += s + kCRLF; };
  line(QStringLiteral("Betestyp:"));
  if (const QString s = field(shp, "BetesTyp"); !s.isEmpty()) {
    TzkBetesTyper &typer = *defs.BetesTyper();
    typer.Expand(s);
    for (const QString &name : typer.Strings()) line(QStringLiteral("  ") + name);
  }
  line(QString());
  // Only the first word of the value is shown: "10 %" would give "10". A blank value gives an
  // empty list and no line.
  if (const QStringList h = field(shp, "HanglavAnd").split(u' ', Qt::SkipEmptyParts); !h.isEmpty())
    line(QStringLiteral("Andel hänglav: ") + h.first());
  // This line and the next two are written even when their field is empty.
  line(QStringLiteral("Marklav faktisk andel (%): ") + field(shp, "MarklavAkt"));
  line(QStringLiteral("Marklav potentiell andel (%): ") + field(shp, "MarklavPot"));
  line(QStringLiteral("Bålhöjd (mm): ") + field(shp, "BalHojd"));
  // Holds back the heading until a filled slot turns up: with Atg1 and Atg3 filled it is written
  // once, with none filled not at all.
  bool first = true;
  for (int i = 1; i <= 4; ++i) {
    const QString atg = field(shp, QStringLiteral("Atg%1").arg(i).toUtf8().constData());
    if (atg.isEmpty()) continue;
    if (first) {
      line(QString());
      line(QStringLiteral("Skogliga åtgärder:"));
      first = false;
    }
    TzkAtgarderSkog &atgarder = *defs.AtgarderSkog();
    // Slot i pairs AtgN with PerN of the same number. If the period is not found, the measures are
    // listed without one.
    const TzkAtgTidpunkt *tid = defs.AtgTidPunkter()->Find(field(shp, QStringLiteral("Per%1").arg(i).toUtf8().constData()));
    atgarder.Expand(atg);
    for (const QString &name : atgarder.Strings())
      line(QStringLiteral("  ") + name + (tid ? QStringLiteral(", ") + tid->Namn() : QString()));
  }
  if (const QString s = field(shp, "Tradslag"); !s.isEmpty()) {
    line(QString());
    line(QStringLiteral("Trädslag:"));
    TzkTradslagM &tsl = *defs.TradslagM();
    tsl.Expand(s);
    for (const QString &name : tsl.Strings()) line(QStringLiteral("  ") + name);
  }
  if (const QString s = field(shp, "Text"); !s.isEmpty()) {
    line(QString());
    line(QStringLiteral("Beskrivning:"));
    line(s);
  }
  if (const QString s = field(shp, "AndrAv"); !s.isEmpty()) {
    line(QString());
    line(QStringLiteral("Registrerad av: ") + s);
  }
  if (const QString s = field(shp, "AndrDatum"); !s.isEmpty()) {
    line(QString());
    line(QStringLiteral("Registrerad den: ") + s);
  }
  return txt;
}

void TzkRBPKML::invPkts() {
  TzkKMLFolder *f = subFolder(*FFolderBy, QStringLiteral("Inventeringspunkter"), true);
  f->SetDescription(QStringLiteral("Indelning av renbruksplanen utifrån årstider"));
  TGIS_LayerVector *lay = FSameBy->layInvPkt();
  // The folder is already in place by now, so it is there even when the sameby has no point layer.
  if (!lay) return;
  for (TGIS_Shape *shp : lay->Loop()) {
    if (shp->IsEmpty()) continue;
    // The clip serves as a yes-or-no test here, and its result is dropped. With clipping on but no
    // zkDefs the points are skipped, whereas placeMarks throws.
    if (FbDoClipVisibleExtent && !(zkDefs && zkDefs->Clip2Viewer(shp, false))) continue;
    TzkKMLPlaceMark *pm = f->PlaceMarks().Add();
    // A new point is built from the first vertex, so the placemark gets a single position whatever
    // the type of the source shape.
    TGIS_Shape pt(TGIS_ShapeType::Point);
    pt.AddPart();
    pt.AddPoint(shp->GetFirstPoint());
    pm->Point().CoordsSet(pt, kHeight);
    pm->SetStyleURL(QStringLiteral("#InvPkt"));
    pm->SetName(field(*shp, "Namn") + u':' + field(*shp, "Yta"));
    pm->SetVisibility(false);
    pm->SetDescription(InvPktText(*shp));
  }
}
