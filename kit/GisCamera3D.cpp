/*
 * Holds the camera as a target, azimuth, tilt and distance, and works out the eye and the matrices
 * from them when asked. Changes are stored raw and passed through Limit(), which brings angles and
 * distance into range and then lifts the eye off the ground, so a value read back may differ from
 * the one given. The navigation control is laid out once for a view size: a hit test gives an
 * action, Apply() makes it a camera step, and a ring drag is only measured, leaving the turn to
 * the caller.
 */
#include "kit/GisCamera3D.h"

#include <QVector3D>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kRadian = std::numbers::pi / 180;

// The ring's arrows sit half way across it; the zoom buttons hang below it.
constexpr double kArrowRadius = (TGIS_Navigation3D::OuterRadius - TGIS_Navigation3D::InnerRadius) / 2;
// With radii 42 and 26 this is 34, and the arrow radius is 8, so an arrow's circle just spans the
// ring.
constexpr double kArrowOffset = (TGIS_Navigation3D::OuterRadius + TGIS_Navigation3D::InnerRadius) / 2;
constexpr double kZoomRadius = 14;
constexpr double kZoomGap = 8;

// Clockwise screen angle (y runs down) of p around c, from straight up.
double screenBearing(QPointF c, QPointF p) { return std::atan2(p.x() - c.x(), c.y() - p.y()) / kRadian; }

} // namespace

// Takes the tilt as a parameter so that Limit() can try tilts without storing them. At azimuth 0,
// tilt 45 and distance 100 the eye is 70.7 south of the target and 70.7 above it.
TGIS_Point3D TGIS_Camera3D::eyeAt(double tilt) const {
  const double a = azimuth_ * kRadian, t = tilt * kRadian;
  const double flat = distance_ * std::cos(t);
  return {target_.X - flat * std::sin(a), target_.Y - flat * std::cos(a), target_.Z + distance_ * std::sin(t)};
}

TGIS_Point3D TGIS_Camera3D::Eye() const { return eyeAt(tilt_); }

// Needs Ground to be set, which Limit() checks first. Only the ground below the eye counts, and
// NaN there passes as clear.
bool TGIS_Camera3D::clearOfGround(double tilt) const {
  const TGIS_Point3D e = eyeAt(tilt);
  const double g = Ground(e.X, e.Y);
  return std::isnan(g) || e.Z >= g + Clearance * distance_;
}

void TGIS_Camera3D::Limit() {
  // fmod keeps the sign, so -30 stays -30 here and becomes 330 on the next line.
  azimuth_ = std::isfinite(azimuth_) ? std::fmod(azimuth_, 360.0) : HomeAzimuth;
  if (azimuth_ < 0) azimuth_ += 360;
  // A tiny negative angle plus 360 can round to exactly 360, which lies outside the range.
  if (azimuth_ >= 360) azimuth_ = 0;
  tilt_ = std::isnan(tilt_) ? HomeTilt : std::clamp(tilt_, MinTilt, MaxTilt);
  // The negated test also catches NaN. The distance must be settled before the ground test,
  // because the eye's position depends on it.
  if (!(distance_ > 0) || !std::isfinite(distance_)) distance_ = homeDistance_;
  if (lo_ > 0) distance_ = std::max(distance_, lo_);
  distance_ = std::min(distance_, hi_);
  if (!Ground || clearOfGround(tilt_)) return;
  // Under the ground: look down more steeply until the eye is above it, then go up.
  for (double t = std::min(MaxTilt, std::floor(tilt_) + 1);; t = std::min(MaxTilt, t + 1)) {
    // Whole degrees are tried: from 32.4 the first is 33, and 90 is still tested before the loop
    // ends.
    if (clearOfGround(t)) {
      tilt_ = t;
      return;
    }
    if (t >= MaxTilt) break;
  }
  tilt_ = MaxTilt;
  const double g = Ground(target_.X, target_.Y);
  // Straight down, the eye is at target Z + d and must reach g + 0.02 d, hence the division by
  // 0.98: ground 98 above the target needs a distance of 100. This comes after hi_, so the ground
  // outranks the upper limit.
  if (!std::isnan(g)) distance_ = std::max(distance_, (g - target_.Z) / (1 - Clearance));
}

void TGIS_Camera3D::SetTarget(const TGIS_Point3D &target) {
  target_ = target;
  Limit();
}

void TGIS_Camera3D::SetAzimuth(double degrees) {
  azimuth_ = degrees;
  Limit();
}

void TGIS_Camera3D::SetTilt(double degrees) {
  tilt_ = degrees;
  Limit();
}

void TGIS_Camera3D::SetDistance(double distance) {
  // Zero, negative and NaN distances leave the camera as it was; infinity passes and Limit()
  // replaces it with the home distance.
  if (!(distance > 0)) return;
  distance_ = distance;
  Limit();
}

// The inverse of eyeAt(). An eye at the target itself is ignored, and one too low gets its tilt
// raised by Limit(), so the final eye may not be the point given.
void TGIS_Camera3D::SetEye(const TGIS_Point3D &eye) {
  const double vx = eye.X - target_.X, vy = eye.Y - target_.Y, vz = eye.Z - target_.Z;
  const double flat = std::hypot(vx, vy);
  const double d = std::hypot(flat, vz);
  if (!(d > 0) || !std::isfinite(d)) return;
  // Almost straight above the target, the horizontal direction is mere rounding noise.
  if (flat > 1e-9 * d) azimuth_ = std::atan2(-vx, -vy) / kRadian;
  tilt_ = std::atan2(vz, flat) / kRadian;
  distance_ = d;
  Limit();
}

void TGIS_Camera3D::Turn(double degrees) { SetAzimuth(azimuth_ + degrees); }

// Rotates clockwise: a target 10 north of the pivot ends 10 east of it after 90 degrees. The
// target is set directly so that the limits run once, with the new azimuth.
void TGIS_Camera3D::TurnAround(const TGIS_Point &pivot, double degrees) {
  const double a = degrees * kRadian, c = std::cos(a), s = std::sin(a);
  const double dx = target_.X - pivot.X, dy = target_.Y - pivot.Y;
  target_.X = pivot.X + dx * c + dy * s;
  target_.Y = pivot.Y - dx * s + dy * c;
  SetAzimuth(azimuth_ + degrees);
}

void TGIS_Camera3D::TiltBy(double degrees) { SetTilt(tilt_ + degrees); }

void TGIS_Camera3D::ZoomBy(double factor) {
  if (factor > 0) SetDistance(distance_ * factor);
}

void TGIS_Camera3D::Move(double dx, double dy) {
  target_.X += dx;
  target_.Y += dy;
  Limit();
}

// Stores only; the camera moves at the next Reset(). The home distance also serves Limit() as its
// fallback.
void TGIS_Camera3D::SetHome(const TGIS_Point3D &target, double distance) {
  homeTarget_ = target;
  if (distance > 0) homeDistance_ = distance;
}

void TGIS_Camera3D::Reset() {
  target_ = homeTarget_;
  azimuth_ = HomeAzimuth;
  tilt_ = HomeTilt;
  distance_ = homeDistance_;
  Limit();
}

void TGIS_Camera3D::SetDistanceLimits(double lo, double hi) {
  lo_ = lo;
  hi_ = hi > 0 ? hi : std::numeric_limits<double>::infinity();
  Limit();
}

QMatrix4x4 TGIS_Camera3D::ViewMatrix(const TGIS_Point &origin) const {
  const TGIS_Point3D e = Eye();
  // The origin is subtracted in doubles, before the cast: near 6,000,000 a float steps by 0.5.
  // Geometry drawn with this matrix must have the same origin subtracted; z is not shifted.
  const QVector3D eye(float(e.X - origin.X), float(e.Y - origin.Y), float(e.Z));
  const QVector3D at(float(target_.X - origin.X), float(target_.Y - origin.Y), float(target_.Z));
  // Up lies in the vertical plane of the view, so looking straight down keeps the azimuth.
  const double a = azimuth_ * kRadian, t = tilt_ * kRadian;
  // At tilt 90 and azimuth 90 this is (1, 0, 0), east at the top, where a fixed vertical up would
  // be parallel to the line of sight.
  const QVector3D up(float(std::sin(a) * std::sin(t)), float(std::cos(a) * std::sin(t)), float(std::cos(t)));
  QMatrix4x4 view;
  view.lookAt(eye, at, up);
  return view;
}

QMatrix4x4 TGIS_Camera3D::ProjectionMatrix(QSize size, double depth) const {
  const float d = float(std::max(1e-3, distance_));
  QMatrix4x4 proj;
  // Both clip planes follow the distance: 5000 with depth 20000 gives near 5 and far 25000.
  proj.perspective(45.0f, float(std::max(1, size.width())) / float(std::max(1, size.height())), d / 1000.0f,
                   d + float(std::max(0.0, depth)));
  return proj;
}

// ---- the navigation control

TGIS_Navigation3D::TGIS_Navigation3D(QSize view)
    : centre_(view.width() - Margin - OuterRadius, Margin + OuterRadius) {
  using A = TGIS_Navigation3DAction;
  const QPointF c = centre_;
  const double zoomIn = OuterRadius + kZoomGap + kZoomRadius;
  // ZoomOut must stay last, since Bounds() takes the lower edge from the last button.
  buttons_ = {
      {A::TiltUp, c + QPointF(0, -kArrowOffset), kArrowRadius},
      {A::TiltDown, c + QPointF(0, kArrowOffset), kArrowRadius},
      {A::TurnLeft, c + QPointF(-kArrowOffset, 0), kArrowRadius},
      {A::TurnRight, c + QPointF(kArrowOffset, 0), kArrowRadius},
      {A::Reset, c, InnerRadius},
      {A::ZoomIn, c + QPointF(0, zoomIn), kZoomRadius},
      {A::ZoomOut, c + QPointF(0, zoomIn + 2 * kZoomRadius + kZoomGap / 2), kZoomRadius},
  };
}

QRectF TGIS_Navigation3D::Bounds() const {
  const Button &last = buttons_.back();
  return QRectF(QPointF(centre_.x() - OuterRadius, centre_.y() - OuterRadius),
                QPointF(centre_.x() + OuterRadius, last.Centre.y() + last.Radius));
}

// Buttons are tested before the ring because the arrows lie on it.
TGIS_Navigation3DAction TGIS_Navigation3D::HitTest(QPointF pos) const {
  for (const Button &b : buttons_)
    if (std::hypot(pos.x() - b.Centre.x(), pos.y() - b.Centre.y()) <= b.Radius) return b.Action;
  const double r = std::hypot(pos.x() - centre_.x(), pos.y() - centre_.y());
  return r >= InnerRadius && r <= OuterRadius ? TGIS_Navigation3DAction::Ring : TGIS_Navigation3DAction::None;
}

bool TGIS_Navigation3D::Apply(TGIS_Navigation3DAction action, TGIS_Camera3D &camera) {
  using A = TGIS_Navigation3DAction;
  switch (action) {
    case A::TurnLeft: camera.Turn(-TurnStep); return true;
    case A::TurnRight: camera.Turn(TurnStep); return true;
    case A::TiltUp: camera.TiltBy(-TiltStep); return true;
    case A::TiltDown: camera.TiltBy(TiltStep); return true;
    // The zoom steps are reciprocal: 100 goes to 80 and back to 100, unless a limit steps in.
    case A::ZoomIn: camera.ZoomBy(1 / ZoomStep); return true;
    case A::ZoomOut: camera.ZoomBy(ZoomStep); return true;
    case A::Reset: camera.Reset(); return true;
    case A::None:
    case A::Ring: return false;
  }
  return false;
}

double TGIS_Navigation3D::RingTurn(QPointF from, QPointF to) const {
  double d = screenBearing(centre_, to) - screenBearing(centre_, from);
  // Takes the short way across straight down: from bearing 170 to -170 the raw difference is -340,
  // which becomes 20, and the result is -20.
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  // The needle points north at minus the azimuth: turning it clockwise turns the view left.
  return -d;
}
