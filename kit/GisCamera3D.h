#pragma once
// The 3D view's camera and its navigation control, apart from any drawing surface.
//
// The camera looks at a target from a distance, turned by an azimuth (the compass direction it
// looks toward, degrees clockwise from north) and a tilt (degrees it looks down below the
// horizon; 90 is straight down). Points are map x, y with the view's world z, kept in doubles
// because map coordinates lose metres in floats; matrices take an origin to subtract first.
#include "kit/GisTypes.h"

#include <QMatrix4x4>
#include <QPointF>
#include <QRectF>
#include <QSize>

#include <functional>
#include <vector>

class TGIS_Camera3D {
public:
  static constexpr double MinTilt = 10;
  static constexpr double MaxTilt = 90;
  static constexpr double HomeAzimuth = 0;
  static constexpr double HomeTilt = 45;
  // Height the eye keeps above the ground, as a part of its distance to the target.
  static constexpr double Clearance = 0.02;

  TGIS_Point3D Target() const { return target_; }
  double Azimuth() const { return azimuth_; }   // [0, 360)
  double Tilt() const { return tilt_; }
  double Distance() const { return distance_; }
  TGIS_Point3D Eye() const;

  // Each change keeps the other values, then the limits apply.
  void SetTarget(const TGIS_Point3D &target);
  void SetAzimuth(double degrees);
  void SetTilt(double degrees);
  void SetDistance(double distance);
  // The eye at a point, looking at the same target; straight above it the azimuth stays.
  void SetEye(const TGIS_Point3D &eye);

  // Degrees > 0 turn the view to the right (the camera goes clockwise seen from above), around
  // the target or around the vertical through a pivot, which the target then circles too.
  void Turn(double degrees);
  void TurnAround(const TGIS_Point &pivot, double degrees);
  // Degrees > 0 look down more steeply.
  void TiltBy(double degrees);
  // Distance times the factor (< 1 comes closer).
  void ZoomBy(double factor);
  // Target and eye together over the map.
  void Move(double dx, double dy);

  // Where Reset puts the camera: at the target and distance, from the south, half way down.
  void SetHome(const TGIS_Point3D &target, double distance);
  void Reset();

  // Distance range; lo <= 0 and hi = infinity take the limit away.
  void SetDistanceLimits(double lo, double hi);
  // World z of the ground under map x, y (NaN where there is none); the eye stays above it.
  // Apply the limits again with Limit() after changing it.
  std::function<double(double x, double y)> Ground;
  void Limit();

  QMatrix4x4 ViewMatrix(const TGIS_Point &origin) const;
  // Perspective for a view of the size that reaches depth beyond the target.
  QMatrix4x4 ProjectionMatrix(QSize size, double depth) const;

private:
  bool clearOfGround(double tilt) const;
  TGIS_Point3D eyeAt(double tilt) const;

  TGIS_Point3D target_;
  double azimuth_ = HomeAzimuth;
  double tilt_ = HomeTilt;
  double distance_ = 1;
  double lo_ = 0;
  double hi_ = std::numeric_limits<double>::infinity();
  TGIS_Point3D homeTarget_;
  double homeDistance_ = 1;
};

// What a press on the navigation control does.
enum class TGIS_Navigation3DAction { None, TurnLeft, TurnRight, TiltUp, TiltDown, ZoomIn, ZoomOut, Reset, Ring };

// The navigation control in the view's top-right corner, in widget pixels: a ring with arrows to
// turn (left, right) and tilt (up toward the horizon, down), a reset button in its middle whose
// needle points north, and zoom buttons below it. Dragging the ring turns the view with it.
class TGIS_Navigation3D {
public:
  struct Button {
    TGIS_Navigation3DAction Action;
    QPointF Centre;
    double Radius;
  };
  static constexpr double OuterRadius = 42;
  static constexpr double InnerRadius = 26;
  static constexpr double Margin = 12;
  static constexpr double TurnStep = 15;    // degrees
  static constexpr double TiltStep = 10;    // degrees
  static constexpr double ZoomStep = 1.25;  // distance factor

  explicit TGIS_Navigation3D(QSize view);
  QPointF Centre() const { return centre_; }
  const std::vector<Button> &Buttons() const { return buttons_; }
  // The area the control covers.
  QRectF Bounds() const;
  TGIS_Navigation3DAction HitTest(QPointF pos) const;
  // A button's step on the camera; false for None and Ring, which have none.
  static bool Apply(TGIS_Navigation3DAction action, TGIS_Camera3D &camera);
  // The camera's turn in degrees when the pointer drags the ring from one point to the other:
  // the ring, and the needle with it, follow the pointer.
  double RingTurn(QPointF from, QPointF to) const;

private:
  QPointF centre_;
  std::vector<Button> buttons_;
};
