// An independent check of the grid conversions against PROJ over a grid of points across Sweden.
#include <gtest/gtest.h>

#include "core/zkCoords.h"
#include "core/zkCoordsMath.h"
#include "core/zkRT90SweRef99.h"
#include "core/zkSweRefCalc.h"

#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

class Proj {
public:
  explicit Proj(const char *definition)
      : ctx_(proj_context_create()), pj_(proj_create(ctx_, definition)) {}
  Proj(const char *from, const char *to)
      : ctx_(proj_context_create()), pj_(proj_create_crs_to_crs(ctx_, from, to, nullptr)) {
    if (pj_) {
      PJ *norm = proj_normalize_for_visualization(ctx_, pj_);
      proj_destroy(pj_);
      pj_ = norm;
    }
  }
  ~Proj() {
    proj_destroy(pj_);
    proj_context_destroy(ctx_);
  }
  bool ok() const { return pj_ != nullptr; }
  // Angles in degrees in and out (the pipelines below handle radians themselves).
  PJ_COORD fwd(double a, double b, double c = 0) const {
    return proj_trans(pj_, PJ_FWD, proj_coord(a, b, c, 0));
  }

private:
  PJ_CONTEXT *ctx_;
  PJ *pj_;
};

// Points over Sweden: latitude 55.4 to 69 in steps of 0.8, longitude 11.2 to 24 in steps of 0.8.
void forSweden(const std::function<void(double lat, double lon)> &f) {
  for (double lat = 55.4; lat <= 69.0; lat += 0.8)
    for (double lon = 11.2; lon <= 24.0; lon += 0.8) f(lat, lon);
}

}  // namespace

TEST(GeodesyAgainstProj, SweRef99TMProjection) {
  Proj tm("+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad "
          "+step +proj=tmerc +ellps=GRS80 +lon_0=15 +k=0.9996 +x_0=500000 +y_0=0");
  ASSERT_TRUE(tm.ok());
  double worst = 0;
  forSweden([&](double lat, double lon) {
    double e = 0, n = 0;
    RT90SweRef99GeodeticToGrid(RT90SweRef99ParamsSweRef99TM(), lat, lon, e, n);
    const PJ_COORD p = tm.fwd(lon, lat);
    worst = std::max({worst, std::fabs(e - p.xy.x), std::fabs(n - p.xy.y)});
  });
  std::printf("SWEREF 99 TM projection: largest difference to PROJ %.6f m\n", worst);
  EXPECT_LT(worst, 1e-4);
}

TEST(GeodesyAgainstProj, WGS84ToRT90ThroughTheShift) {
  // The same chain built from PROJ's own operations: geocentric on GRS 80, the exact
  // coordinate-frame Helmert shift, geodetic on Bessel, the RT90 2.5 gon V projection.
  Proj chain("+proj=pipeline +step +proj=unitconvert +xy_in=deg +xy_out=rad "
             "+step +proj=cart +ellps=GRS80 "
             "+step +proj=helmert +x=-414.0978567149 +y=-41.3381489658 +z=-603.0627177516 "
             "+rx=-0.8550434314 +ry=2.1413465185 +rz=-7.0227209516 +s=0 "
             "+convention=coordinate_frame +exact "
             "+step +inv +proj=cart +ellps=bessel "
             "+step +proj=tmerc +ellps=bessel +lon_0=15.808277777777779 +k=1 +x_0=1500000 +y_0=0");
  ASSERT_TRUE(chain.ok());
  TWGS2RT90 conv;
  double worst = 0, worstBack = 0;
  forSweden([&](double lat, double lon) {
    TEN rt;
    conv.ExecToRT90(TLongLat(lon, lat, 0), rt);
    const PJ_COORD p = chain.fwd(lon, lat, 0);
    worst = std::max({worst, std::fabs(rt.E() - p.xy.x), std::fabs(rt.N() - p.xy.y)});
    TLongLat back;
    conv.ExecToWGS(rt, back);
    worstBack = std::max({worstBack, std::fabs(back.Lat() - lat), std::fabs(back.Long() - lon)});
  });
  std::printf("WGS 84 -> RT90: largest difference to PROJ %.6f m; round trip %.2e degrees\n", worst,
              worstBack);
  // The grid's stored rectifying radius (6366742.5194 m) is 0.8 mm shorter than the one PROJ
  // derives, which gives up to about a millimetre of northing in the far north.
  EXPECT_LT(worst, 2e-3);
  EXPECT_LT(worstBack, 2e-8);
}

TEST(GeodesyAgainstProj, RT90ToSweRef99TMDirectProjection) {
  // PROJ goes RT90 -> SWEREF 99 TM through a datum transformation of its own choice; the direct
  // projection is published to agree with the seven-parameter route within a decimetre or so.
  Proj rt2sw("EPSG:3021", "EPSG:3006");
  ASSERT_TRUE(rt2sw.ok());
  TRT90SW99 conv;
  TWGS2RT90 wgs;
  double worst = 0, worstBack = 0;
  forSweden([&](double lat, double lon) {
    TEN rt;
    wgs.ExecToRT90(TLongLat(lon, lat, 0), rt);
    TGIS_Point sw, back;
    conv.ConvertRT2SW(TGIS_Point{rt.E(), rt.N()}, sw);
    const PJ_COORD p = rt2sw.fwd(rt.E(), rt.N());
    worst = std::max({worst, std::fabs(sw.X - p.xy.x), std::fabs(sw.Y - p.xy.y)});
    conv.ConvertSW2RT(sw, back);
    worstBack = std::max({worstBack, std::fabs(back.X - rt.E()), std::fabs(back.Y - rt.N())});
  });
  std::printf("RT90 -> SWEREF 99 TM: largest difference to PROJ %.3f m; round trip %.2e m\n", worst,
              worstBack);
  EXPECT_LT(worst, 1.0);
  EXPECT_LT(worstBack, 1e-3);
}
