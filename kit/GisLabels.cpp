/*
 * Turns a shape's fields into label text, finds where it goes on screen and paints the labels that
 * survive collision. A label is either an upright box around a point or a run of glyphs along a
 * line, and both kinds end in the same allocator. There it is tested against the labels placed
 * before it, so the order of offering decides which one stays. Positions are screen pixels with y
 * pointing down, which is why angles count clockwise.
 */
#include "kit/GisLabels.h"

#include "kit/GisRenderer.h"
#include "kit/GisShape.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {
QString fieldText(const TGIS_Shape &shape, const QString &name) {
  if (name.isEmpty() || shape.FindField(name) < 0) return {};
  return shape.GetFieldAsString(name);
}
} // namespace

QString GisLabelText(const TGIS_ParamsLabels &label, const TGIS_Shape &shape) {
  if (label.Value.isEmpty()) return fieldText(shape, label.Field);
  static const QRegularExpression field(QStringLiteral("\\{([^{}]*)\\}"));
  static const QRegularExpression br(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
  QString out;
  qsizetype last = 0;
  auto it = field.globalMatch(label.Value);
  while (it.hasNext()) {
    const auto m = it.next();
    out += label.Value.mid(last, m.capturedStart() - last);
    out += fieldText(shape, m.captured(1).trimmed());
    last = m.capturedEnd();
  }
  out += label.Value.mid(last);
  // Breaks are replaced after the fields are filled in, so a break tag inside a field's value
  // starts a new line too.
  out.replace(br, QStringLiteral("\n"));
  return out;
}

QFont GisLabelFont(const TGIS_ParamsLabels &label, double dpi) {
  QFont f;
  if (!label.FontName.isEmpty()) f.setFamily(label.FontName);
  // Without a positive size the label gets 8 points: at 96 DPI that is 8 * 96 / 72 = 10.67,
  // rounded to 11 pixels.
  const double pt = label.FontSize > 0 ? label.FontSize : 8;
  f.setPixelSize(std::max(1, int(std::lround(pt * dpi / 72.0))));
  return f;
}

QSizeF GisLabelSize(const QString &text, const QFont &font) {
  const QFontMetricsF fm(font);
  const QRectF r = fm.boundingRect(QRectF(0, 0, 1e5, 1e5), Qt::AlignLeft | Qt::AlignTop, text);
  return r.size();
}

namespace {
// Where a label starts along one axis: side -1 before the point, +1 after it, 0 centred on it.
double labelStart(double at, double extent, int side, double gap) {
  if (side < 0) return at - gap - extent;
  if (side > 0) return at + gap;
  return at - extent / 2;
}
} // namespace

QRectF GisLabelRect(const QPointF &point, const QSizeF &size, TGIS_LabelPosition position, double gap) {
  // The positions go row by row (up, middle, down), each row left, centre, right.
  const int p = int(position);
  // Position 2 (up, right) gives the sides 2 % 3 - 1 = 1 and 2 / 3 - 1 = -1. With x 100, width 40
  // and gap 3, side 1 starts the box at 103, side -1 at 57 and side 0 at 80.
  const double x = labelStart(point.x(), size.width(), p % 3 - 1, gap);
  const double y = labelStart(point.y(), size.height(), p / 3 - 1, gap);
  return QRectF(QPointF(x, y), size);
}


// ---- labels along lines

namespace {
constexpr double kFollowGap = 4;     // from the line's start or end, left and right positions
constexpr double kFollowAside = 2;   // between the line and text above or below it
constexpr double kMaxTurn = 45;      // degrees the line may turn between neighbouring glyphs
constexpr int kMaxTries = 200;       // placements tried along one piece

double degrees(const QPointF &d) { return std::atan2(d.y(), d.x()) * 180.0 / M_PI; }

// Brings an angle above -180 and up to 180. From 170 to -170 degrees the difference is -340, which
// becomes the real turn of 20.
double wrapDegrees(double a) {
  while (a > 180) a -= 360;
  while (a <= -180) a += 360;
  return a;
}

// A polyline with the distance along it and the signed turn (degrees) at each vertex.
struct Path {
  QPolygonF pts;
  std::vector<double> at;
  std::vector<double> turn;

  // Repeated points are dropped, since a segment without length has no direction. For (0,0),
  // (10,0), (10,10) the distances are 0, 10, 20 and the middle vertex turns 90; the ends keep 0.
  explicit Path(const QPolygonF &line) {
    for (const QPointF &p : line)
      if (pts.isEmpty() || p != pts.back()) pts.append(p);
    at.assign(size_t(pts.size()), 0);
    turn.assign(size_t(pts.size()), 0);
    for (qsizetype i = 1; i < pts.size(); ++i) {
      const QPointF d = pts[i] - pts[i - 1];
      at[size_t(i)] = at[size_t(i - 1)] + std::hypot(d.x(), d.y());
      if (i + 1 < pts.size()) turn[size_t(i)] = wrapDegrees(degrees(pts[i + 1] - pts[i]) - degrees(d));
    }
  }
  double length() const { return at.empty() ? 0 : at.back(); }
  QPointF pointAt(double d) const {
    if (pts.size() < 2) return pts.isEmpty() ? QPointF() : pts[0];
    // Finds the vertex that ends the segment holding d: with distances 0, 10, 20 and d = 15 it is
    // vertex 2, and t is 0.5. Distances off the line are clamped to its ends.
    const auto it = std::upper_bound(at.begin(), at.end(), d);
    const size_t j = std::clamp<size_t>(size_t(it - at.begin()), 1, at.size() - 1);
    const double seg = at[j] - at[j - 1];
    const double t = seg > 0 ? std::clamp((d - at[j - 1]) / seg, 0.0, 1.0) : 0;
    return pts[qsizetype(j - 1)] + (pts[qsizetype(j)] - pts[qsizetype(j - 1)]) * t;
  }
  // The net turn of the line between two distances (from < to).
  double turnBetween(double from, double to) const {
    // A vertex at from is left out and one at to counts, so neighbouring stretches don't count a
    // shared vertex twice.
    double sum = 0;
    auto j = size_t(std::upper_bound(at.begin(), at.end(), from) - at.begin());
    for (; j + 1 < at.size() && at[j] <= to; ++j) sum += turn[j];
    return sum;
  }
};

// The pieces of a polyline inside a rectangle.
std::vector<QPolygonF> clipped(const QPolygonF &line, const QRectF &clip, bool &first, bool &last) {
  std::vector<QPolygonF> out;
  first = last = false;
  bool open = false;   // the last piece goes on with the next segment
  for (qsizetype i = 0; i + 1 < line.size(); ++i) {
    // A segment is a + d * t with t from 0 to 1, and the sides of the rectangle narrow that span.
    // From x -50 to 150 against sides at 0 and 100, t0 becomes 0.25 and t1 0.75.
    const QPointF a = line[i], d = line[i + 1] - a;
    double t0 = 0, t1 = 1;
    const double p[4] = {-d.x(), d.x(), -d.y(), d.y()};
    const double q[4] = {a.x() - clip.left(), clip.right() - a.x(), a.y() - clip.top(), clip.bottom() - a.y()};
    bool inside = true;
    for (int k = 0; k < 4 && inside; ++k) {
      if (p[k] == 0) {
        inside = q[k] >= 0;
      } else {
        const double r = q[k] / p[k];
        if (p[k] < 0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        inside = t0 <= t1;
      }
    }
    if (!inside) {
      open = false;
      continue;
    }
    // The piece goes on when the segment before reached its end inside and this one is inside from
    // its start; otherwise a new piece begins.
    if (open && t0 == 0) {
      out.back().append(a + d * t1);
    } else {
      out.push_back(QPolygonF{a + d * t0, a + d * t1});
      if (i == 0 && t0 == 0) first = true;
    }
    open = t1 == 1;
    if (i + 2 == line.size()) last = open;
  }
  return out;
}

// A closed ring as a line that has the middle of the ring's longest side at its middle.
QPolygonF unrolled(const QPolygonF &ringIn) {
  // The seam goes half the perimeter away from the middle of the longest side, so a label centred
  // on the result lands on that side. A 100 by 20 ring starting with a long side has that middle
  // at 50 and its seam at 170.
  QPolygonF ring = ringIn;
  if (ring.size() > 1 && ring.front() != ring.back()) ring.append(ring.front());
  const Path path(ring);
  const double perimeter = path.length();
  if (perimeter <= 0) return ring;
  size_t longest = 1;
  for (size_t j = 1; j < path.at.size(); ++j)
    if (path.at[j] - path.at[j - 1] > path.at[longest] - path.at[longest - 1]) longest = j;
  const double mid = (path.at[longest - 1] + path.at[longest]) / 2;
  const double seam = std::fmod(mid + perimeter / 2, perimeter);
  QPolygonF out;
  out.append(path.pointAt(seam));
  for (size_t j = 0; j < path.at.size(); ++j)
    if (path.at[j] > seam) out.append(path.pts[qsizetype(j)]);
  // Starts at 1 because vertex 0 is the same point as the closing one, which the loop above has
  // added.
  for (size_t j = 1; j < path.at.size(); ++j)
    if (path.at[j] <= seam) out.append(path.pts[qsizetype(j)]);
  out.append(out.front());
  return out;
}

struct Cluster {
  QString text;
  double x = 0, width = 0;
  bool blank = false;
};

// Lays the clusters from distance s on; false when the line bends too much under them: the
// glyphs' directions or the line itself turn too much from one glyph to the next.
bool layOut(const Path &path, double s, double length, const std::vector<Cluster> &clusters,
            std::vector<TGIS_LabelGlyph> &out) {
  // The chord from the label's start to its end decides the reading direction; eps keeps rounding
  // from flipping the text on a vertical line.
  const QPointF chord = path.pointAt(s + length) - path.pointAt(s);
  const double eps = 1e-9 * std::max(1.0, length);
  const bool reversed = chord.x() < -eps || (std::abs(chord.x()) <= eps && chord.y() > 0);
  std::vector<double> marks{s, s + length};   // the label's ends and its glyphs' middles
  marks.reserve(clusters.size() + 2);
  out.clear();
  double previous = 0;
  for (size_t i = 0; i < clusters.size(); ++i) {
    const Cluster &c = clusters[i];
    // A cluster without advance still needs two distinct points to take a direction from.
    const double w = std::max(c.width, 0.5);
    // With s 10, length 50, offset 20 and width 8 the glyph spans 30 to 38 forwards, or 40 down to
    // 32 reversed, which also turns its angle round.
    const double from = reversed ? s + length - c.x : s + c.x;
    const double to = reversed ? from - w : from + w;
    marks.push_back((from + to) / 2);
    const QPointF a = path.pointAt(from), b = path.pointAt(to);
    const double angle = degrees(b - a);
    if (i > 0 && std::abs(wrapDegrees(angle - previous)) > kMaxTurn) return false;
    previous = angle;
    if (!c.blank) out.push_back({c.text, (a + b) / 2, angle, c.width});
  }
  std::sort(marks.begin(), marks.end());
  // Glyph angles can miss a bend within one glyph, as when the line goes out and back under it, so
  // the line's own turn is checked too. Marks are sorted because a reversed label adds them from
  // the far end.
  for (size_t i = 1; i < marks.size(); ++i)
    if (std::abs(path.turnBetween(marks[i - 1], marks[i])) > kMaxTurn) return false;
  return true;
}

enum class Along { Start, Middle, End };
} // namespace

std::vector<QPolygonF> TGIS_LabelRun::Boxes() const {
  std::vector<QPolygonF> out;
  out.reserve(Glyphs.size());
  for (const TGIS_LabelGlyph &g : Glyphs) {
    // along points the way the text runs and across points down from it. With Baseline -5, Ascent
    // 10 and Descent 3 the box lies 15 to 2 pixels above the line. Corners go round in order, as
    // convexOverlap takes neighbours for edges.
    const double a = g.Angle * M_PI / 180.0;
    const QPointF along(std::cos(a), std::sin(a)), across(-along.y(), along.x());
    const double top = Baseline - Ascent, bottom = Baseline + Descent, half = g.Width / 2;
    out.push_back(QPolygonF{g.At - along * half + across * top, g.At + along * half + across * top,
                            g.At + along * half + across * bottom, g.At - along * half + across * bottom});
  }
  return out;
}

QRectF TGIS_LabelRun::BoundingRect() const {
  QRectF r;
  for (const QPolygonF &b : Boxes()) r = r.united(b.boundingRect());
  return r;
}

void TGIS_LabelRun::Translate(const QPointF &by) {
  for (TGIS_LabelGlyph &g : Glyphs) g.At += by;
}

// Splits the text into clusters, gathers the pieces of line inside clip, then returns the first
// placement that layOut accepts, trying longer pieces first.
TGIS_LabelRun GisLabelFollow(std::span<const QPolygonF> parts, bool ring, const QString &textIn, const QFont &font,
                             TGIS_LabelPosition position, const QRectF &clip) {
  TGIS_LabelRun run;
  QString text = textIn;
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  text = text.trimmed();
  if (text.isEmpty() || parts.empty()) return run;

  const QFontMetricsF fm(font);
  std::vector<Cluster> clusters;
  QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, text);
  for (qsizetype start = 0; start < text.size();) {
    qsizetype end = bf.toNextBoundary();
    if (end <= start) end = start + 1;
    Cluster c;
    c.text = text.mid(start, end - start);
    // Offsets are widths of the text up to the cluster, not sums of single widths, so kerning
    // between neighbours is kept.
    c.x = fm.horizontalAdvance(text.left(start));
    c.width = fm.horizontalAdvance(text.left(end)) - c.x;
    c.blank = c.text.trimmed().isEmpty();
    clusters.push_back(c);
    start = end;
  }
  const double length = fm.horizontalAdvance(text);
  if (length <= 0) return run;

  // The pieces of line on screen, each with where on it the label prefers to go.
  std::vector<std::pair<QPolygonF, Along>> pieces;
  Along along = Along::Middle;
  switch (position) {
  case TGIS_LabelPosition::UpLeft: case TGIS_LabelPosition::MiddleLeft: case TGIS_LabelPosition::DownLeft:
    along = Along::End;
    break;
  case TGIS_LabelPosition::UpRight: case TGIS_LabelPosition::MiddleRight: case TGIS_LabelPosition::DownRight:
    along = Along::Start;
    break;
  default: break;
  }
  for (const QPolygonF &part : ring ? parts.first(1) : parts) {
    if (part.size() < 2) continue;
    QPolygonF line = part;
    if (ring && line.front() != line.back()) line.append(line.front());
    const bool whole = clip.isEmpty() || std::all_of(line.begin(), line.end(), [&](const QPointF &p) {
      return p.x() >= clip.left() && p.x() <= clip.right() && p.y() >= clip.top() && p.y() <= clip.bottom();
    });
    if (whole) {
      pieces.emplace_back(ring ? unrolled(line) : line, ring ? Along::Middle : along);
      continue;
    }
    bool first = false, last = false;
    std::vector<QPolygonF> cut = clipped(line, clip, first, last);
    if (ring && first && last && cut.size() > 1) {
      // The ring's start lies on screen: its first and last pieces are one.
      cut.back().pop_back();
      cut.back() += cut.front();
      cut.erase(cut.begin());
    }
    // Pieces of a cut ring are centred on themselves, not on the ring's longest side.
    for (QPolygonF &c : cut) pieces.emplace_back(std::move(c), ring ? Along::Middle : along);
  }

  std::vector<Path> paths;
  for (const auto &p : pieces) paths.emplace_back(p.first);
  std::vector<size_t> order(paths.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return paths[a].length() > paths[b].length(); });

  const double step = std::max(1.0, (fm.ascent() + fm.descent()) / 2);
  std::vector<double> tries;
  for (size_t k : order) {
    const Path &path = paths[k];
    const double room = path.length() - length;
    // The pieces come longest first, so when this one is too short the rest are too.
    if (room < 0) break;
    double s0 = room / 2;
    // With room 100 the label starts at 4 or at 96; with room 3 it stays on the piece, at 3 or at
    // 0.
    if (pieces[k].second == Along::Start) s0 = std::min(kFollowGap, room);
    else if (pieces[k].second == Along::End) s0 = std::max(0.0, room - kFollowGap);
    // s0, then alternately before and after it, farther each time, and last the two ends.
    tries.assign(1, s0);
    // With room 100, s0 50 and step 8 this gives 50, 42, 58, 34, 66 and so on to 2 and 98. When
    // one side runs out the other goes on.
    for (int i = 1; int(tries.size()) < kMaxTries; ++i) {
      const double before = s0 - i * step, after = s0 + i * step;
      if (before < 0 && after > room) break;
      if (before >= 0) tries.push_back(before);
      if (after <= room) tries.push_back(after);
    }
    tries.push_back(0);
    tries.push_back(room);
    for (double s : tries) {
      if (!layOut(path, s, length, clusters, run.Glyphs)) continue;
      run.Ascent = fm.ascent();
      run.Descent = fm.descent();
      switch (position) {
      case TGIS_LabelPosition::UpLeft: case TGIS_LabelPosition::UpCenter: case TGIS_LabelPosition::UpRight:
        // The text's lower edge ends 2 pixels above the line: a descent of 3 gives -5. For middle
        // positions an ascent of 10 and a descent of 3 give 3.5, so the text reaches 6.5 pixels to
        // either side.
        run.Baseline = -(kFollowAside + run.Descent);
        break;
      case TGIS_LabelPosition::DownLeft: case TGIS_LabelPosition::DownCenter: case TGIS_LabelPosition::DownRight:
        run.Baseline = kFollowAside + run.Ascent;
        break;
      default:
        run.Baseline = (run.Ascent - run.Descent) / 2;
        break;
      }
      return run;
    }
  }
  // A rejected layout can leave glyphs behind, and an empty list is how callers learn that nothing
  // fitted.
  run.Glyphs.clear();
  return run;
}

// ---- the allocator

namespace {
// Whether two convex polygons share more than an edge (separating axes).
bool convexOverlap(const QPolygonF &a, const QPolygonF &b) {
  // The edge normals of both polygons serve as axes. They need no unit length, as both polygons
  // are projected on the same one before comparing.
  for (const QPolygonF *poly : {&a, &b}) {
    for (qsizetype i = 0; i < poly->size(); ++i) {
      const QPointF e = (*poly)[(i + 1) % poly->size()] - (*poly)[i];
      const QPointF axis(-e.y(), e.x());
      auto range = [&](const QPolygonF &p) {
        double lo = 1e300, hi = -1e300;
        for (const QPointF &v : p) {
          const double d = v.x() * axis.x() + v.y() * axis.y();
          lo = std::min(lo, d);
          hi = std::max(hi, d);
        }
        return std::pair(lo, hi);
      };
      const auto [alo, ahi] = range(a);
      const auto [blo, bhi] = range(b);
      // Touching counts as apart: spans 0 to 10 and 10 to 20 don't overlap. An edge without length
      // gives a zero axis, so a box of no width overlaps nothing.
      if (ahi <= blo || bhi <= alo) return false;
    }
  }
  return true;
}

QPolygonF rectPolygon(const QRectF &r) { return QPolygonF{r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}; }

bool overlaps(const TGIS_LabelAllocator::Item &a, const TGIS_LabelAllocator::Item &b) {
  // The cheap rectangle test comes first and settles two plain boxes. A box against a run is
  // compared with the glyph boxes, so it may sit in the hollow of a bent label.
  if (!a.Rect.intersects(b.Rect)) return false;
  if (a.Boxes.empty() && b.Boxes.empty()) return true;
  const std::vector<QPolygonF> ra = a.Boxes.empty() ? std::vector<QPolygonF>{rectPolygon(a.Rect)} : std::vector<QPolygonF>{};
  const std::vector<QPolygonF> rb = b.Boxes.empty() ? std::vector<QPolygonF>{rectPolygon(b.Rect)} : std::vector<QPolygonF>{};
  for (const QPolygonF &pa : a.Boxes.empty() ? ra : a.Boxes)
    for (const QPolygonF &pb : b.Boxes.empty() ? rb : b.Boxes)
      if (pa.boundingRect().intersects(pb.boundingRect()) && convexOverlap(pa, pb)) return true;
  return false;
}
} // namespace

bool TGIS_LabelAllocator::Add(const void *layerKey, const QRectF &rect, const QString &text,
                              const QFont &font, const TGIS_ParamsLabels &style) {
  if (text.isEmpty()) return false;
  return place(layerKey, Item{rect, text, font, style, {}, {}});
}

bool TGIS_LabelAllocator::Add(const void *layerKey, const TGIS_LabelRun &run, const QString &text,
                              const QFont &font, const TGIS_ParamsLabels &style) {
  if (text.isEmpty() || run.IsEmpty()) return false;
  Item item{QRectF(), text, font, style, run, run.Boxes()};
  for (const QPolygonF &b : item.Boxes) item.Rect = item.Rect.united(b.boundingRect());
  return place(layerKey, std::move(item));
}

// While collecting, nothing is tested and keys_ grows in step with items_. Otherwise keys_ is left
// alone and texts_ remembers what was placed, for the duplicate test.
bool TGIS_LabelAllocator::place(const void *layerKey, Item item) {
  if (collecting_) {
    items_.push_back(std::move(item));
    keys_.push_back(layerKey);
    return true;
  }
  // The new label's style decides, but texts of labels that allow duplicates are remembered too
  // and can block it.
  if (!item.Style.Duplicates) {
    for (const auto &t : texts_)
      if (t.first == layerKey && t.second == item.Text) return false;
  }
  auto allocated = [](const TGIS_ParamsLabels &l) { return l.Allocator && !l.Overlap; };
  for (const Item &i : items_) {
    if ((allocated(item.Style) || allocated(i.Style)) && overlaps(i, item)) return false;
  }
  // Recorded after the tests, so a label dropped for overlap doesn't keep the same text from being
  // placed elsewhere.
  texts_.emplace_back(layerKey, item.Text);
  items_.push_back(std::move(item));
  return true;
}

// The source must have been collecting while it was filled, since keys_ is read at the index of
// each item.
void TGIS_LabelAllocator::AddAll(const TGIS_LabelAllocator &collected) {
  for (size_t i = 0; i < collected.items_.size(); ++i) place(collected.keys_[i], collected.items_[i]);
}

void TGIS_LabelAllocator::Clear() {
  items_.clear();
  texts_.clear();
  keys_.clear();
}

namespace {
void setBackground(QPainter &painter, const TGIS_ParamsLabels &style) {
  const bool outlined = style.OutlineStyle != TGIS_PenStyle::Clear;
  painter.setPen(outlined ? QPen(QColor::fromRgba(style.OutlineColor.ARGB), 1, GisPenStyle(int(style.OutlineStyle)))
                          : QPen(Qt::NoPen));
  painter.setBrush(QBrush(QColor::fromRgba(style.Color.ARGB), GisBrushStyle(int(style.Pattern))));
}

void drawRun(QPainter &painter, const TGIS_LabelAllocator::Item &i) {
  painter.save();
  if (i.Style.Pattern != TGIS_BrushStyle::Clear) {
    // One band under the glyphs, outlined as a whole.
    QPainterPath band;
    // Winding fill and simplified() merge overlapping boxes into one shape; with odd-even filling
    // the overlaps could become holes.
    band.setFillRule(Qt::WindingFill);
    for (const QPolygonF &b : i.Boxes) band.addPolygon(b);
    setBackground(painter, i.Style);
    painter.drawPath(band.simplified());
  }
  painter.setFont(i.Font);
  painter.setPen(QColor::fromRgba(i.Style.FontColor.ARGB));
  for (const TGIS_LabelGlyph &g : i.Run.Glyphs) {
    painter.save();
    painter.translate(g.At);
    painter.rotate(g.Angle);
    // The origin is now the glyph's point, under its middle, so the text starts half a width to
    // the left, on the baseline of the turned frame.
    painter.drawText(QPointF(-g.Width / 2, i.Run.Baseline), g.Text);
    painter.restore();
  }
  painter.restore();
}
} // namespace

void TGIS_LabelAllocator::Draw(QPainter &painter) const {
  for (const Item &i : items_) {
    if (!i.Run.IsEmpty()) {
      drawRun(painter, i);
      continue;
    }
    painter.save();
    if (i.Style.Pattern != TGIS_BrushStyle::Clear) {
      setBackground(painter, i.Style);
      painter.drawRect(i.Rect);
    }
    painter.setFont(i.Font);
    painter.setPen(QColor::fromRgba(i.Style.FontColor.ARGB));
    // A Follow label that arrives as a plain box is centred like Center.
    int align = Qt::AlignVCenter;
    switch (i.Style.Alignment) {
    case TGIS_LabelAlignment::Center: case TGIS_LabelAlignment::Follow: align |= Qt::AlignHCenter; break;
    case TGIS_LabelAlignment::RightJustify: align |= Qt::AlignRight; break;
    default: align |= Qt::AlignLeft; break;
    }
    painter.drawText(i.Rect, align, i.Text);
    painter.restore();
  }
}
