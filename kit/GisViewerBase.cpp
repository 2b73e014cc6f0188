/*
 * Keeps an ordered list of map layers together with a view, and converts between map units and
 * screen pixels. The view is held as a centre and a zoom alone; visible extent, scale and screen
 * positions are worked out from these two and the client size on demand. A layer enters through
 * checkAdd, which may throw, and then attach; it leaves through detach, after which the caller
 * announces the change with layersChanged. Look-ups by name use a hash made on demand, which
 * detaching or reordering a layer throws away.
 */
#include "kit/GisViewerBase.h"

#include "kit/GisCS.h"
#include "kit/GisLayer.h"
#include "kit/GisLayerVector.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMetersPerDegree = 111319.49079327357;  // at the equator
constexpr double kMetersPerInch = 0.0254;

// A name with each character case-folded as QString's case-insensitive comparison folds it, so
// that two names compare equal exactly when their folded forms are the same.
QString foldedName(const QString &name) {
  const qsizetype n = name.size();
  const char16_t *p = reinterpret_cast<const char16_t *>(name.utf16());
  // An empty name passes this test too and comes back empty.
  if (std::all_of(p, p + n, [](char16_t c) { return c < 0x80; })) {
    // Most names: ASCII folds to lower case.
    QString out(n, Qt::Uninitialized);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < n; ++i) o[i] = p[i] >= u'A' && p[i] <= u'Z' ? char16_t(p[i] + 32) : p[i];
    return out;
  }
  QString out;
  out.reserve(n);
  for (qsizetype i = 0; i < n; ++i) {
    char32_t c = name.at(i).unicode();
    // A surrogate pair is folded as one code point, since its halves have no case of their own; an
    // unpaired surrogate goes through as a single unit.
    if (QChar::isHighSurrogate(c) && i + 1 < n && name.at(i + 1).isLowSurrogate()) {
      c = QChar::surrogateToUcs4(name.at(i), name.at(i + 1));
      ++i;
    }
    c = QChar::toCaseFolded(c);
    if (QChar::requiresSurrogates(c)) {
      out += QChar(QChar::highSurrogate(c));
      out += QChar(QChar::lowSurrogate(c));
    } else {
      out += QChar(char16_t(c));
    }
  }
  return out;
}

// Compares addresses only and gives end() for a borrowed layer, which is how the callers tell
// borrowed from owned.
std::vector<std::unique_ptr<TGIS_Layer>>::iterator findOwnedLayer(std::vector<std::unique_ptr<TGIS_Layer>> &owned,
                                                                   const TGIS_Layer *layer) {
  return std::find_if(owned.begin(), owned.end(), [layer](const auto &o) { return o.get() == layer; });
}
} // namespace

// ---- TGIS_ViewerBase

TGIS_ViewerBase::TGIS_ViewerBase() : cs_(TGIS_CSFactory::None()) {}

TGIS_ViewerBase::~TGIS_ViewerBase() {
  // Subclass hooks are gone by now; the own layers go in drawing order, before the system.
  for (TGIS_Layer *l : layers_) {
    const auto it = findOwnedLayer(owned_, l);
    // Resetting leaves a null entry in owned_ instead of erasing it; a null never matches a later
    // layer of the list.
    if (it != owned_.end()) it->reset();
  }
  owned_.clear();
}

// Every refusal comes before the list is touched, so a throw leaves the viewer's layers as they
// were.
void TGIS_ViewerBase::checkAdd(TGIS_Layer *layer) {
  if (!layer) throw EGIS_ViewerException(QStringLiteral("No layer to add"));
  if (IndexOf(layer) >= 0) throw EGIS_ViewerException(QStringLiteral("The layer is already in the map: ") + layer->Name());
  if (Get(layer->Name()))
    throw EGIS_ViewerException(QStringLiteral("A layer of this name is already in the map: ") + layer->Name());
  checkAttach(*layer);
  // Opening comes last because it changes the layer: one that was refused above is not opened for
  // nothing.
  if (layer->Active() && !layer->IsOpened()) layer->Open();
}

void TGIS_ViewerBase::AddBorrowed(TGIS_Layer &layer) {
  checkAdd(&layer);
  attach(layer, nullptr);
}

void TGIS_ViewerBase::attach(TGIS_Layer &layer, std::unique_ptr<TGIS_Layer> own) {
  if (own) owned_.push_back(std::move(own));
  // Must be read before the layer goes in, as the list is never empty afterwards.
  const bool first = layers_.empty();
  layers_.push_back(&layer);
  // emplace leaves an existing key alone, so the lower layer keeps a shared name, just as when the
  // hash is made anew in findByName.
  if (namesMade_) names_.emplace(foldedName(layer.Name()), &layer);
  layerAttached(layer);
  if (first) {
    // An extent that is still empty, as when the layer's conversion failed, leaves the view
    // untouched.
    const TGIS_Extent e = Extent();
    if (!e.IsEmpty()) SetVisibleExtent(e);
  }
  layersChanged();
}

TGIS_Layer *TGIS_ViewerBase::Get(const QString &name) const { return findByName(name); }

TGIS_Layer *TGIS_ViewerBase::findByName(const QString &name) const {
  // Made again only when one of these layers was renamed since: a catalogue names each new layer
  // before it comes in, and a look-up then stays a hash look-up, not a walk comparing names.
  const uint64_t renames = GisLayerRenames();
  if (!namesMade_ || namesAt_ != renames) {
    bool stale = !namesMade_;
    // Suppose the hash was good at count 5 and the count is now 7. If no layer here has a stamp
    // above 5, the renames were elsewhere: the hash stays and only namesAt_ moves to 7, which
    // spares the next look-up this walk.
    for (size_t i = 0; i < layers_.size() && !stale; ++i) stale = layers_[i]->NameStamp() > namesAt_;
    if (stale) {
      names_.clear();
      names_.reserve(layers_.size());
      for (TGIS_Layer *l : layers_) names_.emplace(foldedName(l->Name()), l);
      namesMade_ = true;
    }
    namesAt_ = renames;
  }
  const auto it = names_.find(foldedName(name));
  return it == names_.end() ? nullptr : it->second;
}

int TGIS_ViewerBase::IndexOf(const TGIS_Layer *layer) const {
  auto it = std::find(layers_.begin(), layers_.end(), layer);
  return it == layers_.end() ? -1 : int(it - layers_.begin());
}

// The index must be valid. The caller has to call layersChanged itself, which lets Close announce
// many removals once.
std::unique_ptr<TGIS_Layer> TGIS_ViewerBase::detach(size_t index) {
  TGIS_Layer *l = layers_[index];
  layers_.erase(layers_.begin() + long(index));
  // The whole hash goes, not one key: another layer of the same name may now be the first, and the
  // key may date from before a rename.
  namesForget();
  std::unique_ptr<TGIS_Layer> own;
  const auto it = findOwnedLayer(owned_, l);
  if (it != owned_.end()) {
    own = std::move(*it);
    owned_.erase(it);
  }
  // The hook runs with the layer already out of the list but still alive, because own holds it
  // until the return.
  layerDetached(*l);
  return own;
}

bool TGIS_ViewerBase::Delete(const QString &name) {
  TGIS_Layer *l = Get(name);
  if (!l) return false;
  // The returned pointer is dropped at once, so an owned layer is freed before layersChanged runs.
  detach(size_t(IndexOf(l)));
  layersChanged();
  return true;
}

std::unique_ptr<TGIS_Layer> TGIS_ViewerBase::Remove(TGIS_Layer *layer) {
  const int i = IndexOf(layer);
  if (i < 0) return nullptr;
  std::unique_ptr<TGIS_Layer> own = detach(size_t(i));
  layersChanged();
  return own;
}

void TGIS_ViewerBase::Move(TGIS_Layer *layer, int index) {
  const int from = IndexOf(layer);
  if (from < 0) return;
  // The index counts in the finished order: moving A to 2 in A B C D erases it to B C D, then
  // inserts it to give B C A D. The clamp has a valid range because the layer was found, so
  // Count() is at least 1.
  const int to = std::clamp(index, 0, Count() - 1);
  if (from == to) return;
  layers_.erase(layers_.begin() + from);
  layers_.insert(layers_.begin() + to, layer);
  namesForget();   // the first of two equal names may have changed
  layersChanged();
}

void TGIS_ViewerBase::Close() {
  if (layers_.empty()) return;
  while (!layers_.empty()) detach(layers_.size() - 1);
  layersChanged();
}

void TGIS_ViewerBase::SetCS(std::shared_ptr<TGIS_CSCoordinateSystem> cs) {
  // Keeps cs_ from becoming null; LayerProjectedExtent dereferences it without a test.
  if (!cs) cs = TGIS_CSFactory::None();
  if (cs == cs_) return;
  const TGIS_Extent visible = VisibleExtent();
  const auto old = cs_;
  cs_ = std::move(cs);
  // With no layers, or with either system none or in error, nothing can be converted, and centre
  // and zoom keep their numbers.
  if (!layers_.empty() && !old->IsNone() && !cs_->IsNone() && !old->Error() && !cs_->Error()) {
    TGIS_Extent e;
    try {
      e = old->ExtentToCS(*cs_, visible);
    } catch (const Exception &) {
      // The old view cannot be expressed in the new system, so everything is shown; cs_ is already
      // the new one when Extent reads it.
      e = Extent();
    }
    if (!e.IsEmpty() && !GisIsWholeWorld(e)) SetVisibleExtent(e);
  }
  viewChanged();
}

void TGIS_ViewerBase::SetCSByEPSG(int epsg) { SetCS(TGIS_CSFactory::ByEPSG(epsg)); }

double TGIS_ViewerBase::MetersPerUnit() const {
  // Degrees are taken at their equatorial length at any latitude; a system that is not geographic
  // counts one unit as one metre.
  return cs_ && cs_->IsGeographic() ? kMetersPerDegree : 1.0;
}

TGIS_Extent TGIS_ViewerBase::LayerProjectedExtent(const TGIS_Layer &layer) const {
  const TGIS_Extent e = layer.Extent();
  const auto &lcs = layer.CS();
  if (e.IsEmpty() || !lcs || lcs->IsNone() || lcs->Error() || cs_->IsNone() || cs_->Error() || lcs == cs_ ||
      lcs->IsSame(*cs_))
    return e;
  try {
    return lcs->ExtentToCS(*cs_, e);
  } catch (const Exception &) {
    // An empty result makes a layer that cannot be converted add nothing to the union in Extent.
    return GisNoWorld();
  }
}

TGIS_Extent TGIS_ViewerBase::Extent() const {
  TGIS_Extent e = GisNoWorld();
  for (const TGIS_Layer *l : layers_) {
    const TGIS_Extent le = LayerProjectedExtent(*l);
    // A whole-world extent is left out, as it would swallow the real extents of the other layers.
    if (!GisIsWholeWorld(le)) e = GisMaxExtent(e, le);
  }
  return e;
}

TGIS_Extent TGIS_ViewerBase::VisibleExtent() const {
  const QSize s = ClientSize();
  // Half the width in map units: 800 pixels at zoom 2 reach 200 units to each side. The minimum of
  // 1 keeps the extent from collapsing while the client area has no size.
  const double hw = std::max(1, s.width()) / 2.0 / zoom_;
  const double hh = std::max(1, s.height()) / 2.0 / zoom_;
  return {centre_.X - hw, centre_.Y - hh, centre_.X + hw, centre_.Y + hh};
}

void TGIS_ViewerBase::SetVisibleExtent(const TGIS_Extent &extent) {
  if (extent.IsEmpty() || GisIsWholeWorld(extent)) return;
  const QSize s = ClientSize();
  const double w = std::max(1, s.width()), h = std::max(1, s.height());
  double z;
  if (extent.Width() <= 0 && extent.Height() <= 0) {
    z = zoom_;  // a point: keep the zoom, centre on it
  } else if (extent.Width() <= 0) {
    z = h / extent.Height();
  } else if (extent.Height() <= 0) {
    z = w / extent.Width();
  } else {
    // The smaller ratio shows the whole extent: 200 x 100 units in 800 x 600 pixels give min(4, 6)
    // = 4, and 150 units are then visible in height.
    z = std::min(w / extent.Width(), h / extent.Height());
  }
  // Written as a negation so that NaN is refused too.
  if (!(z > 0) || !std::isfinite(z)) return;
  zoom_ = z;
  centre_ = extent.Center();
  viewChanged();
}

void TGIS_ViewerBase::FullExtent() { SetVisibleExtent(Extent()); }

void TGIS_ViewerBase::SetZoom(double zoom) {
  if (!(zoom > 0) || !std::isfinite(zoom) || zoom == zoom_) return;
  zoom_ = zoom;
  viewChanged();
}

void TGIS_ViewerBase::ZoomBy(double factor, const QPoint &pixel) {
  if (!(factor > 0) || !std::isfinite(factor)) return;
  // Has to be read before zoom_ changes, since ScreenToMap uses it.
  const TGIS_Point p = ScreenToMap(pixel);
  zoom_ *= factor;
  // With the centre at 100, the point at 140 and factor 2, the new centre is 120: the distance
  // halves from 40 to 20 units while each unit takes twice the pixels, so the point stays put.
  centre_ = {p.X + (centre_.X - p.X) / factor, p.Y + (centre_.Y - p.Y) / factor};
  viewChanged();
}

void TGIS_ViewerBase::SetCenter(const TGIS_Point &point) {
  if (point == centre_) return;
  centre_ = point;
  viewChanged();
}

double TGIS_ViewerBase::Scale() const {
  if (layers_.empty()) return 0;
  // Ground metres per pixel against the size of a pixel on the screen.
  return (kMetersPerInch / PPI()) / (MetersPerUnit() / zoom_);
}

void TGIS_ViewerBase::SetScale(double scale) {
  if (!(scale > 0) || !std::isfinite(scale)) return;
  // Scale solved for the zoom: 1:10 000 at 96 PPI in metres gives about 0.378 pixels per unit. The
  // centre stays, and SetZoom drops a product that is not finite.
  SetZoom(scale * MetersPerUnit() * PPI() / kMetersPerInch);
}

QString TGIS_ViewerBase::ScaleAsText() const {
  const double s = Scale();
  if (s <= 0) return {};
  const qint64 denominator = qint64(std::llround(1.0 / s));
  QString digits = QString::number(denominator);
  // Works from the right so that earlier positions stay valid: 1234567 becomes 1234 567, then 1
  // 234 567.
  for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(' '));
  return QStringLiteral("1:") + digits;
}

QPointF TGIS_ViewerBase::MapToScreenF(const TGIS_Point &p) const {
  // The size has the same minimum of 1 as in VisibleExtent and ScreenToMap; the three must agree
  // for conversions to round-trip.
  const QSize s = ClientSize();
  return {(p.X - centre_.X) * zoom_ + std::max(1, s.width()) / 2.0,
          (centre_.Y - p.Y) * zoom_ + std::max(1, s.height()) / 2.0};
}

QPoint TGIS_ViewerBase::MapToScreen(const TGIS_Point &point) const {
  const QPointF f = MapToScreenF(point);
  return {int(std::lround(f.x())), int(std::lround(f.y()))};
}

TGIS_Point TGIS_ViewerBase::ScreenToMap(const QPointF &px) const {
  const QSize s = ClientSize();
  return {centre_.X + (px.x() - std::max(1, s.width()) / 2.0) / zoom_,
          centre_.Y - (px.y() - std::max(1, s.height()) / 2.0) / zoom_};
}

QRect TGIS_ViewerBase::MapToScreenRect(const TGIS_Extent &e) const {
  if (e.IsEmpty()) return {};
  const QPoint a = MapToScreen(GisPoint(e.XMin, e.YMax));
  const QPoint b = MapToScreen(GisPoint(e.XMax, e.YMin));
  // QRect includes both corner pixels, so corners at x 10 and 20 make a width of 11.
  return QRect(a, b);
}

TGIS_Extent TGIS_ViewerBase::ScreenToMapRect(const QRect &r) const {
  // QRect's right and bottom name the last pixel inside; adding 1 reaches its outer edge, so a
  // rectangle 100 pixels wide covers 100 pixels of ground, not 99.
  const TGIS_Point a = ScreenToMap(QPointF(r.left(), r.bottom() + 1));
  const TGIS_Point b = ScreenToMap(QPointF(r.right() + 1, r.top()));
  return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
}

TGIS_Renderer::Frame TGIS_ViewerBase::MakeFrame(QImage *image, const TGIS_Extent &extent, double dpi) const {
  // The image must not be null, as its size is read here.
  TGIS_Renderer::Frame f = MakeFrame(nullptr, image->size(), extent, dpi);
  f.Image = image;
  return f;
}

TGIS_Renderer::Frame TGIS_ViewerBase::MakeFrame(QPainter *painter, const QSize &size, const TGIS_Extent &extent,
                                                double dpi) const {
  TGIS_Renderer::Frame f;
  f.Painter = painter;
  f.Size = size;
  f.Extent = extent;
  f.CS = cs_;
  f.DPI = dpi;
  f.MetersPerUnit = MetersPerUnit();
  // The zoom comes from the width alone, so the extent should have the proportions of the target;
  // one without width falls back to the viewer's own zoom.
  const double zoom = extent.Width() > 0 ? size.width() / extent.Width() : zoom_;
  // Uses the target's density rather than PPI(): the same pixels at twice the dpi give half the
  // scale.
  f.Scale = layers_.empty() ? 0 : (kMetersPerInch / dpi) / (f.MetersPerUnit / zoom);
  f.Selection = selection_;
  return f;
}
