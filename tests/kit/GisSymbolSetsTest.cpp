// Symbol sets: finding a feature's symbol from its "Font" and "Symbol", the parameters each family
// gives and the program's own glyphs.
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisSymbolSets.h"
#include "kit/GisSymbols.h"
#include "kit/GisException.h"
#include "TestSupport.h"

#include <QPainter>

#include <gtest/gtest.h>

using mirvalo::test::ScopedSetting;

namespace {

// A layer of one shape type with the two symbol fields.
std::unique_ptr<TGIS_LayerVector> symbolLayer(TGIS_ShapeType type) {
  auto l = std::make_unique<TGIS_LayerVector>();
  l->SetName("Egna");
  l->Build({}, GisNoWorld(), type);
  // featureOf sets both fields by name, and SetField throws for a field the layer lacks, so they
  // must be added before the first feature is filled.
  l->AddField("Font", TGIS_FieldType::String, 40);
  l->AddField("Symbol", TGIS_FieldType::Number, 10);
  return l;
}

// Adds as few points as the layer's shape type needs and fills the two fields the symbol is found
// from. The shape comes from the layer, so the pointer must not be used once the layer is gone.
TGIS_Shape *featureOf(TGIS_LayerVector &l, const QString &font, int code, bool withPoint = true) {
  TGIS_Shape *s = l.CreateShape();
  if (withPoint) {
    s->AddPart();
    s->AddPoint(GisPoint(1, 1));
    // The conditions build on each other: a point layer stops at (1,1), a line gets (2,2) as well,
    // and a polygon passes both tests and ends as the triangle (1,1), (2,2), (2,1).
    if (l.DefaultShapeType() != TGIS_ShapeType::Point) s->AddPoint(GisPoint(2, 2));
    if (l.DefaultShapeType() == TGIS_ShapeType::Polygon) s->AddPoint(GisPoint(2, 1));
  }
  // The fields are set even without points, so that missing geometry is the only reason such a
  // feature can have no symbol.
  s->SetField("Font", font);
  s->SetField("Symbol", code);
  return s;
}

// Our glyphs only: no installed font answers.
struct NoInstalledFonts {
  // Members are initialised before the constructor body runs, so keep is set up while the earlier
  // lookup is still in place.
  ScopedSetting<TGIS_FontLookup> keep{GisFontLookup, GisSetFontLookup};
  NoInstalledFonts() { GisSetFontLookup([](const QString &) { return QString(); }); }
};

// Which pixels a symbol covers, drawn size pixels high.
QImage maskOf(const TGIS_SymbolPtr &s, int size = 48) {
  // ASSERT macros return without a value and cannot be used in a function that returns an image.
  // The failure is recorded instead, and the empty image keeps the caller from following a null
  // pointer.
  if (!s) {
    ADD_FAILURE() << "no symbol";
    return QImage();
  }
  // Only opacity is kept, so two symbols of the same form in different colours compare as equal.
  return s->Preview(QSize(size, size)).convertToFormat(QImage::Format_Alpha8);
}

// Counts the pixels that are covered in one image and not in the other, where covered means an
// alpha above 127. Alphas 120 and 130 differ, 130 and 255 do not, so soft edges weigh little. The
// loops follow the size of a, so b must be at least as large. An empty a gives 0.
int differingPixels(const QImage &a, const QImage &b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += (qAlpha(a.pixel(x, y)) > 127) != (qAlpha(b.pixel(x, y)) > 127);
  return n;
}

} // namespace

TEST(SymbolSets, EachFamilyListsItsSetsAndTablesInOrder) {
  TzkSymbolFonts points;
  TzkLinjeFonts lines;
  TzkYtaFonts areas;
  EXPECT_EQ(points.Read(), 5);
  EXPECT_EQ(lines.Read(), 2);
  EXPECT_EQ(areas.Read(), 1);

  // firstCode and lastCode belong to the first and last places in the table and are not the lowest
  // and highest codes: the map symbols begin with 100 and end with 73.
  struct Row {
    TzkSymbolCollection *c;
    int set;
    const char *name, *font;
    int count, firstCode;
    const char *firstName;
    int lastCode;
  };
  // Codes may have gaps. Wingdings has 223 entries from 33 to 255, which is 255 - 33 + 1, but the
  // set from 33 to 84 has 47 entries where an unbroken run would have 52.
  for (const Row &r : {Row{&points, 0, "Standard", "", 8, 0, "Box", 7},
                       Row{&points, 1, "Olvena rensymboler", "Olvena Ren Symbols", 47, 33, "Renhuvud", 84},
                       Row{&points, 2, "Olvena kartsymboler", "LM Kart Symbols", 65, 100, "Triangelpunkt", 73},
                       Row{&points, 3, "Olvena turistsymboler", "LM Turist Symbols", 86, 65, "65", 177},
                       Row{&points, 4, "Wingdings", "Wingdings", 223, 33, "Kod 33", 255},
                       Row{&lines, 0, "Standard", "", 6, 0, "Heldragen", 5},
                       Row{&lines, 1, "CGM", "CGM", 18, 1, "Pil 1", 1211},
                       Row{&areas, 0, "Standard", "", 8, 0, "Helfärgad", 7}}) {
    const TzkSymbolSetBase *s = r.c->ItemsGet(r.set);
    SCOPED_TRACE(r.name);
    EXPECT_EQ(s->Name(), QString::fromUtf8(r.name));
    EXPECT_EQ(s->FontName(), QString::fromUtf8(r.font));
    // Must stop the test here, since the last entry is fetched by this count below and a shorter
    // table would be read past its end.
    ASSERT_EQ(s->Count(), r.count);
    EXPECT_EQ(s->ItemsGet(0)->FiCode, r.firstCode);
    EXPECT_EQ(s->ItemsGet(0)->FsName, QString::fromUtf8(r.firstName));
    EXPECT_EQ(s->ItemsGet(r.count - 1)->FiCode, r.lastCode);
  }
  // The map symbols keep their table order, not the order of codes.
  EXPECT_EQ(points.ItemsGet(2)->ItemsGet(1)->FsName, QStringLiteral("Gruva"));
  EXPECT_EQ(points.ItemsGet(2)->ItemsGet(1)->FiCode, 76);
  // Reading again does not add twice.
  EXPECT_EQ(points.Read(), 5);
  EXPECT_EQ(points.ItemsGet(1)->Count(), 47);

  const auto *cgm = lines.ItemsGet(1);
  for (int i = 0; i < cgm->Count(); ++i) {
    // The sets hand out the base type. The rotation and the SVG name are read through the line
    // definition, so an entry of another type ends the test.
    const auto *d = dynamic_cast<const TzkLinjeDef *>(cgm->ItemsGet(i));
    ASSERT_TRUE(d);
    // A quarter turn in radians. The line parameters hold the same turn as 90 degrees.
    EXPECT_DOUBLE_EQ(d->Rotate(), 1.5707963267948966);
    ASSERT_TRUE(TGIS_SymbolList::Prepare(d->FsSVG)) << d->FsSVG.toStdString();
    EXPECT_TRUE(TGIS_SymbolList::Prepare(d->FsSVG)->IsValid()) << d->FsSVG.toStdString();
  }
  ASSERT_TRUE(dynamic_cast<const TzkLinjeDef *>(cgm->Find(7)));
  // The number in the picture's name need not be the code: 7 gives Arrow07, but 12 gives
  // NorthArrow02 and 2239 gives Arrow03.
  EXPECT_EQ(dynamic_cast<const TzkLinjeDef *>(cgm->Find(7))->FsSVG, QStringLiteral("LIBSVG:std:Arrow07"));
  ASSERT_TRUE(dynamic_cast<const TzkLinjeDef *>(cgm->Find(12)));
  EXPECT_EQ(dynamic_cast<const TzkLinjeDef *>(cgm->Find(12))->FsSVG, QStringLiteral("LIBSVG:std:NorthArrow02"));
  ASSERT_TRUE(dynamic_cast<const TzkLinjeDef *>(cgm->Find(2239)));
  EXPECT_EQ(dynamic_cast<const TzkLinjeDef *>(cgm->Find(2239))->FsSVG, QStringLiteral("LIBSVG:std:Arrow03"));
  ASSERT_TRUE(cgm->Find(1220));
  EXPECT_EQ(cgm->Find(1220)->FsName, QStringLiteral("Gammal pil 1220"));
  // The character is taken as its code, so the form feed, hexadecimal 0C, reaches the definition
  // of code 12.
  ASSERT_TRUE(cgm->Find(QChar(u'\x0C')));
  EXPECT_EQ(cgm->Find(QChar(u'\x0C'))->FsName, QStringLiteral("Pil 12"));
}

TEST(SymbolSets, FeaturesFindTheirSymbolByFontAndCode) {
  TzkSymbolFonts points;
  TzkLinjeFonts lines;
  TzkYtaFonts areas;
  points.Read();
  lines.Read();
  areas.Read();
  auto pl = symbolLayer(TGIS_ShapeType::Point);
  auto ll = symbolLayer(TGIS_ShapeType::Arc);
  auto al = symbolLayer(TGIS_ShapeType::Polygon);
  struct Row {
    TzkSymbolCollection *c;
    TGIS_LayerVector *l;
    const char *font;
    int code;
    const char *name;   // null: no definition
    const char *key;
  };
  // The key is built from the set's own spelling of the font, whatever case or alternative name
  // the feature has: "OLVENA REN SYMBOLS" with 39 becomes "Olvena Ren Symbols:39". A bare code
  // depends on the collection asked: 3 is "Diagonalt kors" for points, "Punkt/Streck" for lines
  // and "Vertikala linjer" for areas.
  for (const Row &r : {
           Row{&points, pl.get(), "olvena ren symbols", 48, "Tjernobyl", "Olvena Ren Symbols:48"},
           Row{&points, pl.get(), "OLVENA REN SYMBOLS", 39, "Renklöv", "Olvena Ren Symbols:39"},
           // Both names of one font reach its set.
           Row{&points, pl.get(), "Olvena Kart Symbols", 100, "Triangelpunkt", "LM Kart Symbols:100"},
           Row{&points, pl.get(), "lm kart symbols", 73, "Milstolpe", "LM Kart Symbols:73"},
           Row{&points, pl.get(), "Olvena Turist Symbols", 160, "160", "LM Turist Symbols:160"},
           Row{&points, pl.get(), "Wingdings", 200, "Kod 200", "Wingdings:200"},
           Row{&points, pl.get(), "", 5, "Triangel ned", "5"},
           Row{&lines, ll.get(), "", 5, "Genomskinlig", "5"},
           Row{&areas, al.get(), "", 5, "Diagonala linjer framåt", "5"},
           // A font no set has: the bare code, which only the Standard sets answer.
           Row{&points, pl.get(), "Okänd font", 3, "Diagonalt kors", "3"},
           Row{&lines, ll.get(), "Okänd font", 3, "Punkt/Streck", "3"},
           Row{&areas, al.get(), "Okänd font", 3, "Vertikala linjer", "3"},
           Row{&lines, ll.get(), "cgm", 88, "Gammal pil 88", "CGM:88"},
           // A known font without that code, and a code no Standard set has.
           Row{&points, pl.get(), "Olvena Ren Symbols", 35, nullptr, "Olvena Ren Symbols:35"},
           Row{&areas, al.get(), "", 9, nullptr, "9"},
       }) {
    SCOPED_TRACE(std::string(r.font) + ":" + std::to_string(r.code));
    TGIS_Shape *s = featureOf(*r.l, QString::fromUtf8(r.font), r.code);
    // Checked before the definition is looked up, because a key is formed even when nothing
    // answers to it: code 35 gives "Olvena Ren Symbols:35" although Find returns null.
    EXPECT_EQ(r.c->SymbolStringFromSource(*s), QString::fromUtf8(r.key));
    const TzkSymbolDefBase *d = r.c->Find(*s);
    if (!r.name) {
      EXPECT_EQ(d, nullptr);
      continue;
    }
    ASSERT_TRUE(d);
    EXPECT_EQ(d->FsName, QString::fromUtf8(r.name));
    // The definition's own text must equal the key made from the feature, so that either can be
    // used to prepare the symbol.
    EXPECT_EQ(d->SymbolString(), QString::fromUtf8(r.key));
  }
  // A feature without points has no symbol.
  EXPECT_EQ(points.SymbolStringFromSource(*featureOf(*pl, "Wingdings", 40, false)), QString());
  EXPECT_EQ(points.Find(*featureOf(*pl, "", 1, false)), nullptr);
  // The font of a Standard set is never matched by name; an unknown font gives nothing.
  EXPECT_EQ(points.FontStringFromSource(*featureOf(*pl, "Standard", 1)), QString());
  ASSERT_TRUE(points.Find(QStringLiteral("olvena ren symbols"), 48));
  EXPECT_EQ(points.Find(QStringLiteral("olvena ren symbols"), 48)->FsName, QStringLiteral("Tjernobyl"));
  ASSERT_TRUE(points.Find(QString(), 2));
  EXPECT_EQ(points.Find(QString(), 2)->FsName, QStringLiteral("Kors"));
  // The Standard set has a code 2, "Kors", but a known font without the code gives null and does
  // not fall back on it. The Wingdings table starts at 33.
  EXPECT_EQ(points.Find(QStringLiteral("Wingdings"), 2), nullptr);
}

TEST(SymbolSets, SplittingASymbolTextIntoFontAndCode) {
  TzkSymbolFonts points;
  points.Read();
  struct Row {
    const char *value, *font;
    int code;
  };
  // A text without a colon is all code, and an empty text gives code 1. In the last row fifteen
  // zeros and the 6 fill the 16 characters, so the 5 and the letters after it are never read and
  // the result is 6, not 65.
  for (const Row &r : {Row{"olvena ren symbols:37", "Olvena Ren Symbols", 37},
                       Row{"OLVENA KART SYMBOLS:100", "LM Kart Symbols", 100},
                       Row{"Okänd:7", "Okänd", 7},
                       Row{"12", "", 12},
                       Row{"", "", 1},
                       // At most 16 characters of the code are read.
                       Row{"Wingdings:00000000000000065xyz", "Wingdings", 6}}) {
    // No row expects these start values, so a call that leaves either argument untouched is
    // noticed.
    QString font = "x";
    int code = -1;
    points.SplitIntoFontAndSymbol(QString::fromUtf8(r.value), font, code);
    EXPECT_EQ(font, QString::fromUtf8(r.font)) << r.value;
    EXPECT_EQ(code, r.code) << r.value;
  }
  QString font;
  int code = 0;
  // A code without digits is an error both after a font and alone, where "tolv" is read as a code
  // just as "12" is.
  EXPECT_THROW(points.SplitIntoFontAndSymbol("Wingdings:abc", font, code), EGIS_Exception);
  EXPECT_THROW(points.SplitIntoFontAndSymbol("tolv", font, code), EGIS_Exception);
  // A set replaces only its own font name.
  points.ItemsGet(2)->SplitIntoFontAndSymbol("olvena ren symbols:37", font, code);
  EXPECT_EQ(font, QStringLiteral("olvena ren symbols"));
  points.ItemsGet(1)->SplitIntoFontAndSymbol("olvena ren symbols:37", font, code);
  EXPECT_EQ(font, QStringLiteral("Olvena Ren Symbols"));
}

TEST(SymbolSets, FindAndAssignStylesTheSectionTheShapeIsDrawnWith) {
  TzkSymbolFonts points;
  TzkLinjeFonts lines;
  TzkYtaFonts areas;
  points.Read();
  lines.Read();
  areas.Read();

  // A shape without a section of its own: the layer's section.
  auto pl = symbolLayer(TGIS_ShapeType::Point);
  TGIS_Shape *glyph = featureOf(*pl, "olvena ren symbols", 48);
  ASSERT_TRUE(points.FindAndAssign(*glyph));
  EXPECT_EQ(pl->Params()->Marker.Symbol, QStringLiteral("Olvena Ren Symbols:48"));
  // The shape's own section wins over the layer's ...
  TGIS_Shape *marker = featureOf(*pl, "", 6);
  marker->SetParams(std::make_unique<TGIS_ParamsSectionVector>());
  // Filled in advance, so that the empty text expected below shows that the assignment clears it.
  // A Standard symbol is given by its style alone.
  marker->Params()->Marker.Symbol = "Wingdings:40";
  ASSERT_TRUE(points.FindAndAssign(*marker));
  ASSERT_TRUE(marker->Params());
  EXPECT_EQ(marker->Params()->Marker.Style, TGIS_MarkerStyle::TriangleLeft);
  EXPECT_EQ(marker->Params()->Marker.Symbol, QString());
  // Still the text from the first feature, which shows that styling the marker's own section left
  // the layer's alone. The steps share this layer, so their order matters.
  EXPECT_EQ(pl->Params()->Marker.Symbol, QStringLiteral("Olvena Ren Symbols:48"));
  // ... unless the layer ignores shape sections.
  pl->SetIgnoreShapeParams(true);
  ASSERT_TRUE(points.FindAndAssign(*marker));
  EXPECT_EQ(pl->Params()->Marker.Style, TGIS_MarkerStyle::TriangleLeft);
  EXPECT_EQ(pl->Params()->Marker.Symbol, QString());
  // An unknown symbol changes nothing.
  pl->Params()->Marker.Symbol = "kvar";
  // The font is known but has no code 35. The text "kvar" is one that no set gives, so any write
  // to the section would show.
  EXPECT_EQ(points.FindAndAssign(*featureOf(*pl, "Olvena Ren Symbols", 35)), nullptr);
  EXPECT_EQ(pl->Params()->Marker.Symbol, QStringLiteral("kvar"));

  // Areas: the brush pattern; a shape with neither section nor layer gets a section of its own.
  auto al = symbolLayer(TGIS_ShapeType::Polygon);
  TGIS_Shape *area = featureOf(*al, "", 6);
  area->SetParams(std::make_unique<TGIS_ParamsSectionVector>());
  ASSERT_TRUE(areas.FindAndAssign(*area));
  ASSERT_TRUE(area->Params());
  EXPECT_EQ(area->Params()->Area.Pattern, TGIS_BrushStyle::Cross);
  std::unique_ptr<TGIS_Shape> copy = area->CreateCopy();
  // Takes away the copied section, and the next step takes away the layer, so that nothing is left
  // to style but a new section.
  copy->SetParams(nullptr);
  // The copy must be taken before this. The area feature belongs to the layer and must not be
  // touched afterwards.
  al.reset();
  ASSERT_EQ(copy->Layer(), nullptr);
  // A different code from the 6 assigned earlier, so that Horizontal cannot be a leftover of
  // Cross. The copy keeps its fields without the layer.
  copy->SetField("Symbol", 2);
  ASSERT_TRUE(areas.FindAndAssign(*copy));
  ASSERT_TRUE(copy->Params());
  EXPECT_EQ(copy->Params()->Area.Pattern, TGIS_BrushStyle::Horizontal);

  // Lines: pen styles, and the arrows of "CGM" spaced by the line's width, which then follows the
  // feature's field Width.
  auto ll = symbolLayer(TGIS_ShapeType::Arc);
  TGIS_Shape *pen = featureOf(*ll, "", 2);
  pen->SetParams(std::make_unique<TGIS_ParamsSectionVector>());
  pen->Params()->Line.Symbol = "LIBSVG:std:Arrow01";
  ASSERT_TRUE(lines.FindAndAssign(*pen));
  ASSERT_TRUE(pen->Params());
  EXPECT_EQ(pen->Params()->Line.Style, TGIS_PenStyle::Dot);
  EXPECT_EQ(pen->Params()->Line.Symbol, QString());
  TGIS_Shape *arrow = featureOf(*ll, "CGM", 11);
  arrow->SetParams(std::make_unique<TGIS_ParamsSectionVector>());
  arrow->Params()->Line.Width = 45;
  ASSERT_TRUE(lines.FindAndAssign(*arrow));
  ASSERT_TRUE(arrow->Params());
  const TGIS_ParamsLine &a = arrow->Params()->Line;
  EXPECT_EQ(a.Symbol, QStringLiteral("LIBSVG:std:NorthArrow01"));
  EXPECT_EQ(a.SymbolRotate, TGIS_ParamSize(90));
  // This is the width set before the call. The gap has to be taken from it before the width is
  // replaced by the field expression, or the 45 would be lost.
  EXPECT_EQ(a.SymbolGap, TGIS_ParamSize(45));
  EXPECT_EQ(a.WidthAsText(), QStringLiteral("FIELD:Width:10m"));

  // The legend text comes from the definition.
  TGIS_ParamsSectionVector legend;
  // A set can fill any section directly from a code, with neither feature nor layer.
  points.ItemsGet(1)->Assign2Params(48, legend);
  EXPECT_EQ(legend.Legend, QStringLiteral("Tjernobyl"));
}

TEST(SymbolSets, OurGlyphsDrawEveryListedCodeEachUnlikeTheMissingMarkAndItsNeighbours) {
  // Must come before the first Prepare, or an installed font could supply the shapes compared
  // below.
  NoInstalledFonts ours;
  // Preparing an unknown font still gives a symbol, one that is not valid but draws a mark. That
  // mark is the picture each glyph must differ from.
  const QImage missing = maskOf(TGIS_SymbolList::Prepare("Ingen sådan font:65"));
  ASSERT_TRUE(TGIS_SymbolList::Prepare("Ingen sådan font:65"));
  ASSERT_FALSE(TGIS_SymbolList::Prepare("Ingen sådan font:65")->IsValid());
  TzkSymbolFonts points;
  points.Read();
  // Set 0 has no font and set 4 is Wingdings, whose glyphs the program does not draw, so only sets
  // 1 to 3 are checked.
  for (int set = 1; set <= 3; ++set) {
    const TzkSymbolSetBase *s = points.ItemsGet(set);
    // Starts empty for each set, so the first glyph is not compared with the last one of the set
    // before.
    QImage previous;
    for (int i = 0; i < s->Count(); ++i) {
      const TzkSymbolDefBase *d = s->ItemsGet(i);
      SCOPED_TRACE(d->SymbolString().toStdString() + " " + d->FsName.toStdString());
      const TGIS_SymbolPtr sym = TGIS_SymbolList::Prepare(d->SymbolString());
      ASSERT_TRUE(sym);
      EXPECT_TRUE(sym->IsValid());
      const QImage m = maskOf(sym);
      int covered = 0;
      for (int y = 0; y < m.height(); ++y)
        for (int x = 0; x < m.width(); ++x) covered += qAlpha(m.pixel(x, y)) > 127;
      // Of the 48 by 48 pixels asked for, 2304 in all, more than 40 must be covered, which rules
      // out an empty or nearly empty picture.
      EXPECT_GT(covered, 40);
      EXPECT_GT(differingPixels(m, missing), 80);
      if (!previous.isNull()) {
        // Only glyphs next to each other in the table are compared. Two alike further apart would
        // pass.
        EXPECT_GT(differingPixels(m, previous), 12);
      }
      previous = m;
    }
  }
  // The other names of a font draw the same glyphs; codes we do not list stay missing.
  EXPECT_EQ(maskOf(TGIS_SymbolList::Prepare("Olvena Kart Symbols:100")), maskOf(TGIS_SymbolList::Prepare("lm kart symbols:100")));
  // Code 35 lies between the set's first and last codes, 33 and 84, so testing the range alone
  // would wrongly accept it.
  ASSERT_TRUE(TGIS_SymbolList::Prepare("Olvena Ren Symbols:35"));
  EXPECT_FALSE(TGIS_SymbolList::Prepare("Olvena Ren Symbols:35")->IsValid());
  ASSERT_TRUE(TGIS_SymbolList::Prepare("LM Turist Symbols:129"));
  EXPECT_FALSE(TGIS_SymbolList::Prepare("LM Turist Symbols:129")->IsValid());
  // Wingdings stays an outside font.
  ASSERT_TRUE(TGIS_SymbolList::Prepare("Wingdings:40"));
  EXPECT_FALSE(TGIS_SymbolList::Prepare("Wingdings:40")->IsValid());
}

TEST(SymbolSets, AnInstalledFontOfTheFamilyWins) {
  ScopedSetting<TGIS_FontLookup> keep(GisFontLookup, GisSetFontLookup);
  // Taken before the lookup is replaced. Asking for the current lookup inside the new one would
  // return the new one itself, and it would call itself without end.
  const TGIS_FontLookup system = GisFontLookup();
  if (system(QStringLiteral("DejaVu Sans")).isEmpty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  // The reference picture has to be drawn while the system's own lookup is still in place.
  const QImage dejavuA = maskOf(TGIS_SymbolList::Prepare("DejaVu Sans:65"));
  // The installed face goes by the installation's name; the older name reaches it too.
  GisSetFontLookup([system](const QString &family) {
    // Answers to one name only, so "LM Kart Symbols" can reach the face only if the family's other
    // name is tried as well.
    return family.compare("Olvena Kart Symbols", Qt::CaseInsensitive) == 0 ? system("DejaVu Sans") : QString();
  });
  EXPECT_EQ(maskOf(TGIS_SymbolList::Prepare("LM Kart Symbols:65")), dejavuA);
  EXPECT_EQ(maskOf(TGIS_SymbolList::Prepare("olvena kart symbols:65")), dejavuA);
  // Another family still draws ours.
  GisSetFontLookup([](const QString &) { return QString(); });
  // The same text was prepared above with the installed face, so a symbol kept from then must not
  // be returned once the lookup has changed.
  const QImage ours = maskOf(TGIS_SymbolList::Prepare("LM Kart Symbols:65"));
  EXPECT_NE(ours, dejavuA);
  ASSERT_TRUE(TGIS_SymbolList::Prepare("LM Kart Symbols:65"));
  // Being unlike the installed face is not enough, since the mark for a missing glyph would differ
  // from it too.
  EXPECT_TRUE(TGIS_SymbolList::Prepare("LM Kart Symbols:65")->IsValid());
}
