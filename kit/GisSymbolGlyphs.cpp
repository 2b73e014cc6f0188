/*
 * Draws map symbols as outlines instead of taking them from an installed font. Tables list each
 * family's codes and names, and the name, not the code, selects the drawing routine, so families
 * can share a picture. GisOwnSymbolGlyph scans the family's table, lets the routine build one
 * merged outline in a 100-unit box through Pict, adds dots when the name has occurred in an
 * earlier row, and maps the result to a unit box around the origin. A name without a routine gets
 * its code drawn as digits in a ring.
 */
#include "kit/GisSymbolGlyphs.h"

#include <QHash>
#include <QPainterPathStroker>
#include <QTransform>

#include <cmath>
#include <functional>

namespace {

// Row order matters, because a repeated name is told apart by how many rows above carry it. "Hage"
// stands at 40, 43, 44 and 47, so those glyphs get zero, one, two and three dots, and moving one
// of them changes the dots. Names such as "Kod 55" have no drawing and come out as numbered marks.
const TzkSymbolDefRecord kRen[] = {
    {33, "Renhuvud"}, {34, "Ren"}, {36, "Snöflinga"}, {37, "Arbetshage"}, {38, "Båtplats"},
    {39, "Renklöv"}, {40, "Hage"}, {41, "Renklöv"}, {42, "Kalvmärkning"}, {43, "Hage"}, {44, "Hage"},
    {45, "Bro"}, {46, "Uppsamlingshage"}, {47, "Hage"}, {48, "Tjernobyl"}, {49, "Badplats"},
    {50, "Kryss"}, {51, "Stuga"}, {52, "Kåta"}, {53, "Hus"}, {54, "Hus"}, {55, "Kod 55"},
    {56, "Kod 56"}, {57, "Torn"}, {58, "Centralförråd"}, {59, "Centralförråd"}, {60, "Rastplats"},
    {61, "Hus"}, {62, "Kåta"}, {64, "Viste"}, {67, "Pil"}, {68, "Pilhuvud"}, {70, "Viste"},
    {71, "Kod 71"}, {72, "Kod 72"}, {73, "Kod 73"}, {74, "Kod 74"}, {75, "Kod 75"}, {76, "Kod 76"},
    {77, "Kod 77"}, {78, "Kod 78"}, {79, "Kod 79"}, {80, "Kod 80"}, {81, "Kod 81"}, {82, "Kod 82"},
    {83, "Kod 83"}, {84, "Kod 84"}};

// Lookups scan from the top, so the codes need not be sorted. The names here have drawings in
// designs() and must match its keys character for character. "Hjälptelefon" (123, then 75) and
// "Vändplan" (68, then 114) occur twice, so 75 and 114 carry one dot.
const TzkSymbolDefRecord kKart[] = {
    {100, "Triangelpunkt"}, {76, "Gruva"}, {120, "Gruvhål, litet"}, {82, "Begravningsplats"},
    {106, "Sjukhus"}, {117, "Gästhamn"}, {99, "Sevärdhet"}, {102, "Utsiktsplats"}, {80, "Badplats"},
    {71, "Gård"}, {127, "Annan större hustyp"}, {124, "Hus"}, {96, "Stugby"},
    {126, "Industri, verkstad"}, {69, "Kåta"}, {92, "Raststuga"}, {104, "Vindskydd"},
    {119, "Vandrarhem"}, {89, "Fjällstation"}, {70, "Församlingskyrka"}, {78, "Kyrka, annan"},
    {81, "Bebyggelselämning"}, {115, "Ruin"}, {66, "Väderkvarn"}, {97, "Torn"},
    {112, "Vindkraftverk"}, {79, "Kärnkraftverk"}, {72, "Telemast"}, {111, "Såg"}, {85, "Brädgård"},
    {118, "Fotbollsplan"}, {129, "Skjutbana"}, {109, "Skoter, påbjuden färdväg"},
    {91, "Skoter, lämplig väg"}, {121, "Cykelled"}, {141, "Motionsslinga"}, {95, "Skidspår"},
    {108, "Rastplats"}, {67, "Järnvägsstation"}, {103, "Järnväg, övrig station"},
    {125, "Flyplats, annan"}, {122, "Helikopterladdningsplats"}, {74, "Bro"}, {87, "Rörlig bro"},
    {101, "Tunnel"}, {105, "Fyr"}, {123, "Hjälptelefon"}, {75, "Hjälptelefon"}, {116, "Vägbom"},
    {68, "Vändplan"}, {114, "Vändplan"}, {65, "Information"}, {77, "Vad"}, {83, "Parkering"},
    {110, "Transformator"}, {93, "Strömriktning"}, {86, "Grund, bränning"}, {88, "Angöringsbrygga"},
    {94, "Slussport"}, {98, "Riksröse"}, {84, "Kulturhistorisk byggnad"},
    {113, "Naturminne, geologiskt"}, {107, "Naturminne, botaniskt"}, {90, "Minnessten"},
    {73, "Milstolpe"}};

// The names are the codes themselves, which match no key in designs(), so this family is drawn
// wholly as numbered marks. The codes have gaps after 128; an unlisted one, such as 142, gives an
// empty glyph.
const TzkSymbolDefRecord kTurist[] = {
    {65, "65"},
    {66, "66"},
    {67, "67"},
    {68, "68"},
    {69, "69"},
    {70, "70"},
    {71, "71"},
    {72, "72"},
    {73, "73"},
    {74, "74"},
    {75, "75"},
    {76, "76"},
    {77, "77"},
    {78, "78"},
    {79, "79"},
    {80, "80"},
    {81, "81"},
    {82, "82"},
    {83, "83"},
    {84, "84"},
    {85, "85"},
    {86, "86"},
    {87, "87"},
    {88, "88"},
    {89, "89"},
    {90, "90"},
    {91, "91"},
    {92, "92"},
    {93, "93"},
    {94, "94"},
    {95, "95"},
    {96, "96"},
    {97, "97"},
    {98, "98"},
    {99, "99"},
    {100, "100"},
    {101, "101"},
    {102, "102"},
    {103, "103"},
    {104, "104"},
    {105, "105"},
    {106, "106"},
    {107, "107"},
    {108, "108"},
    {109, "109"},
    {110, "110"},
    {111, "111"},
    {112, "112"},
    {113, "113"},
    {114, "114"},
    {115, "115"},
    {116, "116"},
    {117, "117"},
    {118, "118"},
    {119, "119"},
    {120, "120"},
    {121, "121"},
    {122, "122"},
    {123, "123"},
    {124, "124"},
    {125, "125"},
    {126, "126"},
    {127, "127"},
    {128, "128"},
    {141, "141"},
    {143, "143"},
    {144, "144"},
    {157, "157"},
    {160, "160"},
    {161, "161"},
    {162, "162"},
    {163, "163"},
    {164, "164"},
    {165, "165"},
    {166, "166"},
    {167, "167"},
    {168, "168"},
    {169, "169"},
    {170, "170"},
    {171, "171"},
    {172, "172"},
    {173, "173"},
    {174, "174"},
    {175, "175"},
    {176, "176"},
    {177, "177"}};

// A drawing in a box 100 units wide, y downwards: filled shapes and stroked lines, merged into one
// outline so that overlaps do not cancel.
class Pict {
public:
  // Naming QPolygonF selects the overload below; passing the bare list on would call this one
  // again.
  Pict &fill(std::initializer_list<QPointF> pts) { return fill(QPolygonF(QList<QPointF>(pts))); }
  // addPolygon leaves the outline open, so it is closed here and callers need not repeat the first
  // point.
  Pict &fill(const QPolygonF &polygon) {
    QPainterPath p;
    p.addPolygon(polygon);
    p.closeSubpath();
    return add(p);
  }
  // The polyline becomes an outline w wide whose round ends reach w / 2 past the first and last
  // points: a stroke 14 wide starting at (16, 16) extends 7 units beyond it.
  Pict &line(std::initializer_list<QPointF> pts, double w = 8) {
    QPainterPath p;
    // The first point has to move the pen; otherwise the path would begin at (0, 0) with a stray
    // segment from there.
    bool first = true;
    for (const QPointF &pt : pts) {
      if (first) p.moveTo(pt); else p.lineTo(pt);
      first = false;
    }
    return add(stroke(p, w));
  }
  // Angles are Qt's: degrees, zero at three o'clock, positive counter-clockwise on screen although
  // y grows downwards. arc(50, 62, 34, 0, 180) runs from (84, 62) over (50, 28) to (16, 62), an
  // arch open at the bottom.
  Pict &arc(double x, double y, double r, double startDeg, double spanDeg, double w = 8) {
    QPainterPath p;
    // Starts the path on the arc itself; without this arcTo would draw a line from the origin to
    // the arc.
    p.arcMoveTo(QRectF(x - r, y - r, 2 * r, 2 * r), startDeg);
    p.arcTo(QRectF(x - r, y - r, 2 * r, 2 * r), startDeg, spanDeg);
    return add(stroke(p, w));
  }
  Pict &disc(double x, double y, double r) {
    QPainterPath p;
    p.addEllipse(QPointF(x, y), r, r);
    return add(p);
  }
  // rx and ry are half axes: oval(46, 58, 28, 12) spans 18 to 74 across and 46 to 70 down.
  Pict &oval(double x, double y, double rx, double ry) {
    QPainterPath p;
    p.addEllipse(QPointF(x, y), rx, ry);
    return add(p);
  }
  // The stroke is centred on radius r, so ring(50, 50, 46, 5) covers radii 43.5 to 48.5 and leaves
  // the middle open.
  Pict &ring(double x, double y, double r, double w = 7) {
    QPainterPath p;
    p.addEllipse(QPointF(x, y), r, r);
    return add(stroke(p, w));
  }
  Pict &box(double x, double y, double w, double h) {
    QPainterPath p;
    p.addRect(QRectF(x, y, w, h));
    return add(p);
  }
  // Mitred joins keep the outer corners square, where the default round join would soften them.
  // The line straddles the rectangle: a width of 7 adds 3.5 units outside each edge.
  Pict &frame(double x, double y, double w, double h, double lw = 7) {
    QPainterPath p;
    p.addRect(QRectF(x, y, w, h));
    return add(stroke(p, lw, Qt::MiterJoin));
  }
  // Takes the area only from what has been drawn so far, so a cut has to follow the shapes it
  // opens, and anything added later can cover it again.
  Pict &cutBox(double x, double y, double w, double h) {
    QPainterPath p;
    p.addRect(QRectF(x, y, w, h));
    path_ = path_.subtracted(p);
    return *this;
  }
  // "Triangelpunkt" cuts a disc of radius 12 and then draws one of radius 5, which leaves a clear
  // ring 7 units wide around the dot.
  Pict &cutDisc(double x, double y, double r) {
    QPainterPath p;
    p.addEllipse(QPointF(x, y), r, r);
    path_ = path_.subtracted(p);
    return *this;
  }
  // Decimal digits in seven segments, centred on (x, y), h high.
  Pict &digits(const QString &text, double x, double y, double h, double w = 6) {
    // Indexed by digit value. The letters name the segments: a top, b and c the upper and lower
    // right, d bottom, e and f the lower and upper left, g middle. Their order within a string has
    // no effect, as the strokes are united.
    static const char *segs[] = {"abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc", "abc", "abcdefg", "abcdfg"};
    const double dw = h / 2, gap = h * 0.22;
    // The row takes one digit width per character plus the gaps between, and half of that lies
    // left of x. For "128" at h 34 a digit is 17 wide and a gap 7.48, 65.96 in all, so with x at
    // 50 the first digit starts at 17.02.
    double left = x - (text.size() * dw + (text.size() - 1) * gap) / 2;
    for (const QChar c : text) {
      // Keeps digitValue(), which is -1 for anything but a digit, from being used as an index.
      if (!c.isDigit()) continue;
      const double l = left, r = left + dw, t = y - h / 2, m = y, b = y + h / 2;
      for (const char *s = segs[c.digitValue()]; *s; ++s) {
        switch (*s) {
        case 'a': line({{l, t}, {r, t}}, w); break;
        case 'b': line({{r, t}, {r, m}}, w); break;
        case 'c': line({{r, m}, {r, b}}, w); break;
        case 'd': line({{l, b}, {r, b}}, w); break;
        case 'e': line({{l, m}, {l, b}}, w); break;
        case 'f': line({{l, t}, {l, m}}, w); break;
        case 'g': line({{l, m}, {r, m}}, w); break;
        }
      }
      left += dw + gap;
    }
    return *this;
  }
  // Shrinks what is drawn so far towards the top and puts n dots below it, telling apart symbols
  // that share a name.
  Pict &variant(int n) {
    // QTransform applies the last call first: (50, 40) moves to the origin, the drawing shrinks to
    // 78 % and moves back. A lower edge at 98 ends at 40 + 58 * 0.78 = 85.24, above the dots,
    // whose tops are at 87.
    QTransform t;
    t.translate(50, 40);
    t.scale(0.78, 0.78);
    t.translate(-50, -40);
    path_ = t.map(path_);
    // The dots sit 14 apart, centred on 50: one at 50, two at 43 and 57, three at 36, 50 and 64.
    for (int i = 0; i < n; ++i) disc(50 + (i - (n - 1) / 2.0) * 14, 92, 5);
    return *this;
  }
  QPainterPath path() const { return path_; }

private:
  // createStroke can return an outline that overlaps itself at bends and crossings; simplified()
  // merges it into plain areas, so that such overlaps are not left as holes when the path is
  // filled.
  static QPainterPath stroke(const QPainterPath &p, double w, Qt::PenJoinStyle join = Qt::RoundJoin) {
    QPainterPathStroker s;
    s.setWidth(w);
    s.setCapStyle(Qt::RoundCap);
    s.setJoinStyle(join);
    return s.createStroke(p).simplified();
  }
  // Shapes join by union, so the order of additions makes no difference to the covered area until
  // a cut comes between them.
  Pict &add(const QPainterPath &p) {
    path_ = path_.isEmpty() ? p.simplified() : path_.united(p);
    return *this;
  }
  QPainterPath path_;
};

using Draw = std::function<void(Pict &)>;

// The roof's base at 52 lies below the top edge of either kind of wall, so roof and walls unite
// without a seam. The outlined form stays open from 27.5 to 72.5 across, where several designs put
// a mark of their own.
void house(Pict &g, bool filled) {
  if (filled) g.box(22, 48, 56, 40);
  else g.frame(24, 50, 52, 36);
  g.fill({{12, 52}, {50, 14}, {88, 52}});
}

// x is the centre and w the width at the base. The two short lines cross one unit above the apex
// and start 10 units above it, so top has to leave that room.
void tent(Pict &g, double x, double w, double top, double bottom) {
  g.fill({{x, top}, {x + w / 2, bottom}, {x - w / 2, bottom}});
  g.line({{x - w / 5, top - 10}, {x + w / 5, top + 8}}, 4);
  g.line({{x + w / 5, top - 10}, {x - w / 5, top + 8}}, 4);
}

// Eight posts, 45 degrees apart, cross the ring from radius 30 to 44. Their round ends reach in to
// 27, so a mark drawn inside stays separate only within that radius; the diamond in
// "Uppsamlingshage" reaches 16.
void fence(Pict &g) {
  g.ring(50, 50, 36, 6);
  for (int i = 0; i < 8; ++i) {
    const double a = i * M_PI / 4;
    g.line({{50 + 30 * std::cos(a), 50 + 30 * std::sin(a)}, {50 + 44 * std::cos(a), 50 + 44 * std::sin(a)}}, 6);
  }
}

// (x, y) is the point between the two roots. s scales the shape but not the stroke width, and the
// right side mirrors the left: with s 1.4 at (50, 46) the outer tips fall at x 13.6 and 86.4, y
// 12.4.
void antlers(Pict &g, double x, double y, double s) {
  g.line({{x - 4 * s, y}, {x - 14 * s, y - 18 * s}, {x - 26 * s, y - 24 * s}}, 5);
  g.line({{x - 14 * s, y - 18 * s}, {x - 10 * s, y - 30 * s}}, 5);
  g.line({{x + 4 * s, y}, {x + 14 * s, y - 18 * s}, {x + 26 * s, y - 24 * s}}, 5);
  g.line({{x + 14 * s, y - 18 * s}, {x + 10 * s, y - 30 * s}}, 5);
}

// Two strokes mirrored about y 50, with a clear passage from 43.5 to 56.5 between them. The
// signature matches Draw, so the function itself can be an entry in designs().
void bridge(Pict &g) {
  g.line({{8, 28}, {24, 40}, {76, 40}, {92, 28}}, 7);
  g.line({{8, 72}, {24, 60}, {76, 60}, {92, 72}}, 7);
}

// Reaches 44 units from the centre, which lets "Kärnkraftverk" put a ring around it whose inner
// edge is at 45.
void trefoil(Pict &g) {
  g.disc(50, 50, 9);
  for (int i = 0; i < 3; ++i) {
    // With y downwards, -90 degrees points up; the other blades follow at 30 and 150 degrees,
    // below the centre.
    const double a = -M_PI / 2 + i * 2 * M_PI / 3;
    auto at = [&](double ang, double r) { return QPointF(50 + r * std::cos(ang), 50 + r * std::sin(ang)); };
    // A blade spans 0.5 radians to either side of its axis and starts outside the centre disc. The
    // point at radius 44 between the corners at 42 bulges the outer edge, which would otherwise be
    // a flat chord.
    g.fill({at(a - 0.5, 16), at(a - 0.5, 42), at(a, 44), at(a + 0.5, 42), at(a + 0.5, 16)});
  }
}

// The shaft runs on to 70, inside the head that begins at 62, so the two join without a gap. The
// height is a parameter because "Strömriktning" lifts the arrow to 40 to make room for the wave
// below.
void arrowRight(Pict &g, double y) {
  g.line({{12, y}, {70, y}}, 9);
  g.fill({{62, y - 18}, {92, y}, {62, y + 18}});
}

// Shared by two names: one uses it as it is, the other adds a ring around it.
void skoter(Pict &g) {
  g.fill({{18, 58}, {30, 40}, {60, 40}, {70, 30}, {78, 34}, {72, 58}});
  g.line({{12, 70}, {82, 70}, {90, 62}}, 6);
}

// Built on the first call and kept until the program ends. The keys are the Swedish names from the
// tables, and kRen and kKart both look here, so changing "Hus" or "Torn" alters both families. A
// key that differs from its table name is not found, and that symbol falls back to a numbered
// mark.
const QHash<QString, Draw> &designs() {
  static const QHash<QString, Draw> d = {
      // Reindeer husbandry.
      {"Renhuvud", [](Pict &g) { g.fill({{38, 46}, {62, 46}, {56, 86}, {44, 86}}); antlers(g, 50, 46, 1.4); }},
      {"Ren", [](Pict &g) {
         // The body spans y 46 to 70, and the legs and neck start inside it so that they merge
         // with it.
         g.oval(46, 58, 28, 12);
         for (double x : {26.0, 38.0, 56.0, 66.0}) g.line({{x, 62}, {x, 86}}, 5);
         g.line({{68, 54}, {80, 40}}, 8);
         g.oval(82, 38, 7, 5);
         antlers(g, 80, 32, 0.8);
       }},
      {"Snöflinga", [](Pict &g) {
         // Each stroke passes through the centre and makes two arms, so three steps of 60 degrees
         // give all six.
         for (int i = 0; i < 3; ++i) {
           const double a = i * M_PI / 3;
           g.line({{50 - 42 * std::cos(a), 50 - 42 * std::sin(a)}, {50 + 42 * std::cos(a), 50 + 42 * std::sin(a)}}, 6);
         }
         for (int i = 0; i < 6; ++i) {
           const double a = i * M_PI / 3;
           const QPointF p(50 + 28 * std::cos(a), 50 + 28 * std::sin(a));
           // The barbs leave the arm at radius 28, turned 2.2 radians (about 126 degrees) from its
           // outward direction, so they slope back towards the centre.
           g.line({{p.x() + 9 * std::cos(a + 2.2), p.y() + 9 * std::sin(a + 2.2)}, p,
                   {p.x() + 9 * std::cos(a - 2.2), p.y() + 9 * std::sin(a - 2.2)}}, 4);
         }
       }},
      {"Arbetshage", [](Pict &g) { fence(g); g.line({{34, 34}, {66, 66}}, 7); g.line({{34, 66}, {66, 34}}, 7); }},
      {"Båtplats", [](Pict &g) {
         g.fill({{8, 62}, {92, 62}, {76, 84}, {24, 84}});
         g.line({{50, 62}, {50, 12}}, 5);
         // The sail starts at x 54, clear of the mast's right edge at 52.5, so the two stay
         // distinct.
         g.fill({{54, 16}, {84, 56}, {54, 56}});
       }},
      {"Renklöv", [](Pict &g) { g.oval(34, 52, 13, 30); g.oval(66, 52, 13, 30); }},
      {"Hage", [](Pict &g) { fence(g); }},
      {"Kalvmärkning", [](Pict &g) {
         g.fill({{50, 8}, {86, 88}, {14, 88}});
         // The notch runs to y 90, past the base at 88, so that it opens downwards without leaving
         // a sliver.
         g.cutBox(42, 60, 16, 30);
         g.cutDisc(50, 8, 10);
       }},
      {"Bro", bridge},
      {"Uppsamlingshage", [](Pict &g) {
         fence(g);
         g.fill({{50, 34}, {62, 50}, {50, 66}, {38, 50}});
       }},
      {"Tjernobyl", trefoil},
      {"Badplats", [](Pict &g) {
         g.disc(66, 30, 10);
         g.line({{20, 50}, {56, 44}, {74, 56}}, 8);
         for (double y : {70.0, 86.0})
           g.line({{8, y}, {22, y - 8}, {36, y}, {50, y - 8}, {64, y}, {78, y - 8}, {92, y}}, 5);
       }},
      {"Kryss", [](Pict &g) { g.line({{16, 16}, {84, 84}}, 14); g.line({{16, 84}, {84, 16}}, 14); }},
      {"Stuga", [](Pict &g) { house(g, false); }},
      {"Kåta", [](Pict &g) { tent(g, 50, 72, 20, 88); g.cutBox(44, 68, 12, 22); }},
      {"Hus", [](Pict &g) { house(g, true); }},
      {"Torn", [](Pict &g) { g.box(40, 30, 20, 60); g.box(28, 14, 44, 16); g.line({{30, 90}, {70, 90}}, 6); }},
      {"Centralförråd", [](Pict &g) { g.box(10, 40, 80, 48); g.fill({{6, 42}, {50, 12}, {94, 42}}); g.cutBox(36, 58, 28, 32); }},
      {"Rastplats", [](Pict &g) {
         g.line({{14, 44}, {86, 44}}, 9);
         g.line({{30, 44}, {20, 84}}, 6);
         g.line({{70, 44}, {80, 84}}, 6);
         g.line({{10, 66}, {90, 66}}, 6);
       }},
      {"Viste", [](Pict &g) { tent(g, 28, 36, 36, 78); tent(g, 72, 36, 36, 78); tent(g, 50, 40, 22, 70); }},
      {"Pil", [](Pict &g) { arrowRight(g, 50); }},
      {"Pilhuvud", [](Pict &g) { g.fill({{20, 14}, {86, 50}, {20, 86}, {36, 50}}); }},
      // The map's symbols.
      {"Triangelpunkt", [](Pict &g) { g.fill({{50, 10}, {92, 84}, {8, 84}}); g.cutDisc(50, 60, 12); g.disc(50, 60, 5); }},
      {"Gruva", [](Pict &g) {
         g.line({{20, 84}, {74, 30}}, 7);
         g.line({{80, 84}, {26, 30}}, 7);
         // Each head is centred on the upper end of a handle, at (74, 30) and (26, 30).
         g.line({{60, 16}, {88, 44}}, 10);
         g.line({{40, 16}, {12, 44}}, 10);
       }},
      {"Gruvhål, litet", [](Pict &g) { g.ring(50, 56, 20, 6); g.fill({{30, 56}, {70, 56}, {50, 76}}); }},
      {"Begravningsplats", [](Pict &g) { g.frame(14, 14, 72, 72, 5); g.line({{50, 24}, {50, 76}}, 8); g.line({{34, 40}, {66, 40}}, 8); }},
      {"Sjukhus", [](Pict &g) { g.ring(50, 50, 40, 6); g.box(40, 22, 20, 56); g.box(22, 40, 56, 20); }},
      {"Gästhamn", [](Pict &g) {
         g.line({{50, 22}, {50, 84}}, 8);
         g.ring(50, 16, 8, 5);
         g.line({{32, 36}, {68, 36}}, 7);
         // Runs from 190 degrees through the bottom at 270 to 350, so the hook meets the lower end
         // of the shank.
         g.arc(50, 56, 32, 190, 160, 7);
       }},
      {"Sevärdhet", [](Pict &g) {
         QPolygonF star;
         for (int i = 0; i < 16; ++i) {
           // The radius alternates between 44 and 20 over sixteen steps of 22.5 degrees, which
           // gives eight points, the first straight up.
           const double a = -M_PI / 2 + i * M_PI / 8, r = i % 2 ? 20 : 44;
           star << QPointF(50 + r * std::cos(a), 50 + r * std::sin(a));
         }
         g.fill(star);
       }},
      {"Utsiktsplats", [](Pict &g) {
         g.fill({{18, 80}, {82, 80}, {50, 48}});
         for (int i = 0; i < 5; ++i) {
           // The angles go from 210 to 330 degrees in steps of 30, all above the centre (50, 40)
           // because y grows downwards.
           const double a = M_PI + (i + 1) * M_PI / 6;
           g.line({{50 + 24 * std::cos(a), 40 + 24 * std::sin(a)}, {50 + 42 * std::cos(a), 40 + 42 * std::sin(a)}}, 5);
         }
       }},
      {"Gård", [](Pict &g) { g.frame(10, 10, 80, 80, 5); g.box(30, 30, 40, 40); }},
      {"Annan större hustyp", [](Pict &g) { g.box(6, 30, 88, 40); }},
      {"Stugby", [](Pict &g) { g.box(14, 18, 26, 26); g.box(60, 18, 26, 26); g.box(37, 58, 26, 26); }},
      {"Industri, verkstad", [](Pict &g) {
         g.fill({{8, 88}, {8, 40}, {30, 56}, {30, 40}, {52, 56}, {52, 40}, {74, 56}, {74, 14}, {90, 14}, {90, 88}});
       }},
      {"Raststuga", [](Pict &g) { house(g, false); g.line({{36, 72}, {64, 72}}, 6); g.line({{50, 72}, {50, 84}}, 5); }},
      {"Vindskydd", [](Pict &g) { g.line({{18, 86}, {18, 22}, {84, 86}}, 9); g.line({{8, 86}, {92, 86}}, 6); }},
      {"Vandrarhem", [](Pict &g) { house(g, false); g.disc(50, 68, 9); }},
      {"Fjällstation", [](Pict &g) { g.fill({{4, 88}, {40, 20}, {76, 88}}); g.box(66, 58, 28, 30); g.cutBox(32, 66, 14, 22); }},
      {"Församlingskyrka", [](Pict &g) { g.disc(50, 62, 26); g.line({{50, 6}, {50, 36}}, 7); g.line({{38, 18}, {62, 18}}, 7); }},
      {"Kyrka, annan", [](Pict &g) { g.ring(50, 62, 24, 7); g.line({{50, 6}, {50, 38}}, 7); g.line({{38, 18}, {62, 18}}, 7); }},
      {"Bebyggelselämning", [](Pict &g) {
         // dx and dy point from a corner towards the middle, so one stroke serves all four: (86,
         // 14, -1, 1) draws (86, 40), (86, 14), (60, 14). The tuple type is spelt out in the first
         // entry only and deduced from it for the rest.
         for (auto [x, y, dx, dy] : {std::tuple{14, 14, 1, 1}, {86, 14, -1, 1}, {14, 86, 1, -1}, {86, 86, -1, -1}})
           g.line({{double(x), double(y + dy * 26)}, {double(x), double(y)}, {double(x + dx * 26), double(y)}}, 7);
       }},
      {"Ruin", [](Pict &g) { g.fill({{10, 88}, {10, 30}, {26, 44}, {38, 24}, {52, 50}, {66, 34}, {78, 48}, {90, 40}, {90, 88}}); g.cutBox(40, 64, 18, 26); }},
      {"Väderkvarn", [](Pict &g) { g.line({{18, 14}, {82, 78}}, 8); g.line({{82, 14}, {18, 78}}, 8); g.disc(50, 46, 9); g.fill({{42, 56}, {58, 56}, {64, 92}, {36, 92}}); }},
      {"Vindkraftverk", [](Pict &g) {
         g.line({{50, 36}, {50, 92}}, 6);
         for (int i = 0; i < 3; ++i) {
           // The blades turn about the hub at (50, 30), not the centre of the box.
           const double a = -M_PI / 2 + i * 2 * M_PI / 3;
           g.line({{50, 30}, {50 + 30 * std::cos(a), 30 + 30 * std::sin(a)}}, 7);
         }
         g.disc(50, 30, 6);
       }},
      {"Kärnkraftverk", [](Pict &g) { trefoil(g); g.ring(50, 50, 47, 4); }},
      {"Telemast", [](Pict &g) {
         g.line({{50, 8}, {30, 92}}, 6);
         g.line({{50, 8}, {70, 92}}, 6);
         g.line({{40, 50}, {60, 50}}, 5);
         g.line({{36, 72}, {64, 72}}, 5);
         g.arc(50, 8, 16, 20, 140, 4);
       }},
      {"Såg", [](Pict &g) {
         g.fill({{6, 30}, {94, 30}, {94, 56}, {86, 68}, {78, 56}, {70, 68}, {62, 56}, {54, 68}, {46, 56}, {38, 68},
                 {30, 56}, {22, 68}, {14, 56}, {6, 68}});
       }},
      {"Brädgård", [](Pict &g) { g.box(8, 18, 84, 14); g.box(14, 43, 78, 14); g.box(8, 68, 84, 14); }},
      {"Fotbollsplan", [](Pict &g) { g.frame(8, 20, 84, 60, 5); g.line({{50, 20}, {50, 80}}, 4); g.ring(50, 50, 12, 4); }},
      {"Skjutbana", [](Pict &g) { g.ring(50, 50, 40, 6); g.ring(50, 50, 24, 6); g.disc(50, 50, 8); }},
      {"Skoter, påbjuden färdväg", [](Pict &g) { skoter(g); g.ring(50, 50, 46, 4); }},
      {"Skoter, lämplig väg", skoter},
      {"Cykelled", [](Pict &g) {
         // The wheel centres are also the end points of the frame line, so moving a wheel means
         // moving the frame with it.
         g.ring(24, 66, 18, 5);
         g.ring(76, 66, 18, 5);
         g.line({{24, 66}, {42, 36}, {68, 36}, {76, 66}}, 5);
         g.line({{42, 36}, {50, 66}, {68, 36}}, 5);
       }},
      {"Motionsslinga", [](Pict &g) { g.arc(50, 50, 36, 110, 300, 8); g.fill({{38, 2}, {62, 16}, {40, 30}}); }},
      {"Skidspår", [](Pict &g) {
         g.line({{10, 60}, {80, 30}}, 6);
         g.line({{20, 80}, {90, 50}}, 6);
         g.line({{36, 20}, {42, 88}}, 4);
         g.line({{62, 14}, {68, 82}}, 4);
       }},
      {"Järnvägsstation", [](Pict &g) { g.frame(8, 28, 84, 44, 6); g.box(8, 28, 42, 44); }},
      {"Järnväg, övrig station", [](Pict &g) { g.frame(8, 28, 84, 44, 6); g.disc(50, 50, 10); }},
      {"Flyplats, annan", [](Pict &g) {
         g.line({{50, 6}, {50, 94}}, 10);
         g.fill({{8, 52}, {50, 30}, {92, 52}, {92, 60}, {8, 60}});
         g.fill({{30, 90}, {50, 78}, {70, 90}});
       }},
      {"Helikopterladdningsplats", [](Pict &g) {
         g.ring(50, 50, 42, 6);
         g.line({{34, 28}, {34, 72}}, 8);
         g.line({{66, 28}, {66, 72}}, 8);
         g.line({{34, 50}, {66, 50}}, 8);
       }},
      {"Rörlig bro", [](Pict &g) {
         // The deck stops at 40 and 60 to leave an opening, and the raised leaves lean outwards
         // from those two ends.
         g.line({{8, 72}, {24, 60}, {40, 60}}, 7);
         g.line({{60, 60}, {76, 60}, {92, 72}}, 7);
         g.line({{40, 60}, {30, 22}}, 7);
         g.line({{60, 60}, {70, 22}}, 7);
       }},
      {"Tunnel", [](Pict &g) { g.arc(50, 62, 34, 0, 180, 12); g.line({{10, 62}, {10, 88}}, 12); g.line({{90, 62}, {90, 88}}, 12); }},
      {"Fyr", [](Pict &g) {
         g.fill({{42, 28}, {58, 28}, {66, 92}, {34, 92}});
         g.disc(50, 18, 8);
         g.line({{8, 10}, {30, 16}}, 5);
         g.line({{92, 10}, {70, 16}}, 5);
       }},
      {"Hjälptelefon", [](Pict &g) { g.arc(50, 60, 30, 0, 180, 10); g.oval(20, 66, 12, 8); g.oval(80, 66, 12, 8); }},
      {"Vägbom", [](Pict &g) { g.disc(16, 56, 10); g.line({{16, 56}, {92, 42}}, 9); g.line({{16, 56}, {16, 92}}, 7); }},
      {"Vändplan", [](Pict &g) { g.ring(50, 36, 26, 8); g.line({{38, 60}, {38, 94}}, 8); g.line({{62, 60}, {62, 94}}, 8); }},
      {"Information", [](Pict &g) { g.disc(50, 16, 10); g.box(40, 36, 20, 52); g.box(30, 80, 40, 8); }},
      {"Vad", [](Pict &g) {
         for (double y : {36.0, 64.0})
           g.line({{8, y}, {22, y - 8}, {36, y}, {50, y - 8}, {64, y}, {78, y - 8}, {92, y}}, 5);
         g.line({{50, 8}, {50, 92}}, 7);
       }},
      {"Parkering", [](Pict &g) { g.line({{34, 88}, {34, 14}}, 11); g.arc(44, 36, 20, -90, 180, 11); g.line({{34, 16}, {44, 16}}, 11); g.line({{34, 56}, {44, 56}}, 11); }},
      {"Transformator", [](Pict &g) { g.frame(10, 10, 80, 80, 5); g.fill({{58, 16}, {28, 54}, {48, 54}, {40, 84}, {72, 44}, {52, 44}}); }},
      {"Strömriktning", [](Pict &g) { arrowRight(g, 40); g.line({{8, 74}, {24, 66}, {40, 74}, {56, 66}, {72, 74}, {88, 66}}, 5); }},
      {"Grund, bränning", [](Pict &g) {
         g.line({{50, 14}, {50, 86}}, 6);
         g.line({{14, 50}, {86, 50}}, 6);
         for (auto [x, y] : {std::pair{28, 28}, {72, 28}, {28, 72}, {72, 72}}) g.disc(x, y, 7);
       }},
      {"Angöringsbrygga", [](Pict &g) { g.box(10, 16, 80, 16); g.box(42, 32, 16, 60); }},
      {"Slussport", [](Pict &g) { g.line({{12, 14}, {50, 50}, {12, 86}}, 8); g.line({{88, 14}, {50, 50}, {88, 86}}, 8); }},
      {"Riksröse", [](Pict &g) { g.disc(50, 24, 14); g.disc(34, 52, 14); g.disc(66, 52, 14); g.disc(20, 80, 12); g.disc(50, 80, 12); g.disc(80, 80, 12); }},
      {"Kulturhistorisk byggnad", [](Pict &g) { house(g, false); g.fill({{50, 58}, {60, 68}, {50, 78}, {40, 68}}); g.line({{50, 4}, {50, 20}}, 6); }},
      {"Naturminne, geologiskt", [](Pict &g) { g.fill({{10, 80}, {18, 48}, {38, 26}, {66, 24}, {86, 44}, {92, 80}}); }},
      {"Naturminne, botaniskt", [](Pict &g) { g.disc(50, 36, 30); g.box(44, 60, 12, 32); }},
      {"Minnessten", [](Pict &g) { g.box(30, 40, 40, 50); g.disc(50, 40, 20); g.line({{16, 90}, {84, 90}}, 6); }},
      {"Milstolpe", [](Pict &g) { g.box(40, 20, 20, 70); g.line({{28, 34}, {72, 34}}, 6); g.line({{24, 90}, {76, 90}}, 6); }},
  };
  return d;
}

// A ring with the code in it, for codes that have no picture of their own.
QPainterPath numberedMark(quint32 code) {
  // The inner edge of this ring is at radius 43.5, and the digits have to stay within it.
  Pict g;
  g.ring(50, 50, 46, 5);
  const QString text = QString::number(code);
  // At the height of 46 used for two digits, three would be 89.24 units wide and run into the
  // ring; at 34 they take 65.96. Four digits would not fit at 34 either, but the tables hold no
  // such code.
  if (text.size() > 2) g.digits(text, 50, 50, 34, 8);
  else g.digits(text, 50, 50, 46, 9);
  return g.path();
}

// The last call acts first, so the centre moves to the origin before the scaling: (50, 50) becomes
// (0, 0) and (100, 0) becomes (0.5, -0.5). y still grows downwards.
QPainterPath toUnit(const QPainterPath &p) {
  QTransform t;
  t.scale(0.01, 0.01);
  t.translate(-50, -50);
  return t.map(p);
}

} // namespace

// Surrounding spaces are ignored, so " lm kart symbols " gives Kart. An empty name gives None,
// since no family lists one.
TGIS_OwnSymbolFamily GisOwnSymbolFamily(const QString &fontName) {
  const QString n = fontName.trimmed();
  for (TGIS_OwnSymbolFamily f : {TGIS_OwnSymbolFamily::Ren, TGIS_OwnSymbolFamily::Kart, TGIS_OwnSymbolFamily::Turist})
    for (const QString &name : GisOwnSymbolFamilyNames(f))
      if (name.compare(n, Qt::CaseInsensitive) == 0) return f;
  return TGIS_OwnSymbolFamily::None;
}

// GisOwnSymbolFamily searches these lists, so a name added here is recognised there without
// further change.
QStringList GisOwnSymbolFamilyNames(TGIS_OwnSymbolFamily family) {
  // The installation registers the "Olvena" faces while styles and stored features also use the
  // older "LM" names; both reach one set.
  switch (family) {
  case TGIS_OwnSymbolFamily::Ren: return {QStringLiteral("Olvena Ren Symbols")};
  case TGIS_OwnSymbolFamily::Kart: return {QStringLiteral("Olvena Kart Symbols"), QStringLiteral("LM Kart Symbols")};
  case TGIS_OwnSymbolFamily::Turist:
    return {QStringLiteral("Olvena Turist Symbols"), QStringLiteral("LM Turist Symbols")};
  case TGIS_OwnSymbolFamily::None: break;
  }
  return {};
}

// The spans view constant arrays that live as long as the program, so callers may keep them.
std::span<const TzkSymbolDefRecord> GisOwnSymbolTable(TGIS_OwnSymbolFamily family) {
  switch (family) {
  case TGIS_OwnSymbolFamily::Ren: return kRen;
  case TGIS_OwnSymbolFamily::Kart: return kKart;
  case TGIS_OwnSymbolFamily::Turist: return kTurist;
  case TGIS_OwnSymbolFamily::None: break;
  }
  return {};
}

// Scans the table and recounts the names on each call. For 47 in Ren three "Hage" rows come first,
// so the fence gets three dots; for 65 in Turist the result is a ring with "65" in it.
QPainterPath GisOwnSymbolGlyph(TGIS_OwnSymbolFamily family, quint32 code) {
  const std::span<const TzkSymbolDefRecord> table = GisOwnSymbolTable(family);
  QHash<QString, int> seen;
  for (const TzkSymbolDefRecord &r : table) {
    const QString name = QString::fromUtf8(r.Name);
    // Taken before this row is counted, so the first bearer of a name has zero and keeps the plain
    // picture.
    const int earlier = seen.value(name, 0);
    seen[name] = earlier + 1;
    // Comes after the counting because the rows passed over must count too. Were a code listed
    // twice, the first row would win.
    if (r.Code != code) continue;
    const auto it = designs().find(name);
    // Numbered marks go without dots, as their digits already tell them apart.
    if (it == designs().end()) return toUnit(numberedMark(code));
    Pict g;
    it.value()(g);
    // Has to follow the routine, because it shrinks only what has already been drawn.
    if (earlier > 0) g.variant(earlier);
    return toUnit(g.path());
  }
  return {};
}
