/*
 * Builds coordinate reference systems from EPSG codes or WKT texts with PROJ and transforms points
 * and extents between them. The factory keeps process-wide caches behind mutexes and hands out
 * systems that hold a definition text and a description but no PROJ objects. A thread that
 * transforms rebuilds the PROJ objects from those definitions in its own context and keeps them,
 * and the operations between them, under the systems' ids. A system that cannot be built is still
 * returned, marked as an error with a message, and a transform with it throws or returns false.
 * The last part reads and writes angles as degrees, minutes and seconds.
 */
#include "kit/GisCS.h"

#include <proj.h>
#include <proj_experimental.h>   // building a system from its parts

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <unordered_map>
#include <vector>

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr qint64 kMaxWktFileSize = 64 * 1024;   // a .prj is a few hundred bytes, a long WKT2 a few kB
constexpr int kExtentSteps = 16;              // points per edge of a densified extent outline
constexpr int kIdentifyMinConfidence = 70;    // PROJ: equivalent definition, other name
// Other tools add the odd parameter their projection does not have; a text with more is made up.
constexpr int kMaxUnknownParameters = 4;

// The ids key the per-thread caches and sameCache, so a number must not be given out twice: a
// thread would find the objects of another system under it. The counter is atomic because ByWKT
// and ByWKTFile can make error systems without holding the mutex.
std::atomic<uint64_t> g_nextId{1};

// A PROJ context must not be used by two threads at once. The one in GisCSPrivate is therefore
// used under its mutex, and ThreadProj makes one for each thread.
PJ_CONTEXT *NewContext() {
  PJ_CONTEXT *ctx = proj_context_create();
  proj_log_level(ctx, PJ_LOG_NONE);   // errors are read back and reported by us
  return ctx;
}

// Call this directly after the PROJ call that failed, before another call on the same context
// changes its error number. An empty result means that PROJ gave no reason, and the callers then
// leave the colon out of their message.
QString LastError(PJ_CONTEXT *ctx) {
  const int err = proj_context_errno(ctx);
  const char *text = err ? proj_context_errno_string(ctx, err) : nullptr;
  return text ? QString::fromUtf8(text) : QString();
}

// The name at the root of a WKT text: the first quoted string after the first bracket.
QString WktRootName(const QString &wkt) {
  // WKT may be written with square or round brackets, so either kind opens the root node.
  const qsizetype open = wkt.indexOf(QRegularExpression(QStringLiteral("[\\[(]")));
  if (open < 0) return {};
  qsizetype i = open + 1;
  while (i < wkt.size() && wkt.at(i).isSpace()) ++i;
  // A root whose first item is not a quoted text has no name to give.
  if (i >= wkt.size() || wkt.at(i) != u'"') return {};
  QString name;
  for (++i; i < wkt.size(); ++i) {
    if (wkt.at(i) == u'"') {
      // For example, "Zone ""A""" is read as Zone "A"; without the look ahead the name would end
      // after the blank behind Zone.
      if (i + 1 < wkt.size() && wkt.at(i + 1) == u'"') {   // "" stands for one quote
        name += u'"';
        ++i;
        continue;
      }
      return name;
    }
    name += wkt.at(i);
  }
  // The closing quote is missing, so the text is cut off and no partial name is returned.
  return {};
}

// STRICT=NO lets PROJ read texts that deviate from the standard in ways it can still make sense
// of.
const char *const kWktOptions[] = {"STRICT=NO", nullptr};

// Takes both forms that definition_ can have, so the factory and the threads build a system in the
// same way. For "EPSG:4326" the 5 skips the prefix and "4326" is looked up; other texts are parsed
// as WKT. The caller destroys the result, which is null on failure.
PJ *CreateFromDefinition(PJ_CONTEXT *ctx, const QByteArray &definition) {
  if (definition.startsWith("EPSG:")) {
    return proj_create_from_database(ctx, "EPSG", definition.constData() + 5, PJ_CATEGORY_CRS, false,
                                     nullptr);
  }
  PROJ_STRING_LIST warnings = nullptr;
  PROJ_STRING_LIST errors = nullptr;
  PJ *crs = proj_create_from_wkt(ctx, definition.constData(), kWktOptions, &warnings, &errors);
  proj_string_list_destroy(warnings);
  proj_string_list_destroy(errors);
  return crs;
}

// The horizontal part of a CRS: the base of a bound CRS, the first member of a compound one.
// Returns a new object or nullptr.
PJ *HorizontalCrs(PJ_CONTEXT *ctx, const PJ *crs) {
  switch (proj_get_type(crs)) {
  case PJ_TYPE_GEOGRAPHIC_2D_CRS:
  case PJ_TYPE_GEOGRAPHIC_3D_CRS:
  case PJ_TYPE_PROJECTED_CRS:
    // A clone rather than the object itself, so that the caller can destroy the result whichever
    // branch it came from.
    return proj_clone(ctx, crs);
  // The base may itself be compound, and the first member of a compound system may be bound, so
  // both cases descend until a plain system or an unsupported type is reached.
  case PJ_TYPE_BOUND_CRS: {
    PJ *base = proj_get_source_crs(ctx, crs);
    if (!base) return nullptr;
    PJ *h = HorizontalCrs(ctx, base);
    proj_destroy(base);
    return h;
  }
  case PJ_TYPE_COMPOUND_CRS: {
    PJ *first = proj_crs_get_sub_crs(ctx, crs, 0);
    if (!first) return nullptr;
    PJ *h = HorizontalCrs(ctx, first);
    proj_destroy(first);
    return h;
  }
  default:
    return nullptr;
  }
}

// Tries the ESRI dialect first, then GDAL's WKT1 and at last WKT2, which can express systems that
// the older forms cannot. The text belongs to PROJ and lasts until the next export of the same
// object, so it is copied at once. The result is empty only when all three fail, which Describe
// reports as an error.
QString ExportWkt(PJ_CONTEXT *ctx, const PJ *crs, bool multiline) {
  const char *const esri[] = {multiline ? "MULTILINE=YES" : "MULTILINE=NO", nullptr};
  const char *text = proj_as_wkt(ctx, crs, PJ_WKT1_ESRI, esri);
  if (!text) text = proj_as_wkt(ctx, crs, PJ_WKT1_GDAL, esri);
  if (!text) text = proj_as_wkt(ctx, crs, PJ_WKT2_2019, esri);
  return text ? QString::fromUtf8(text) : QString();
}

// The parameters a text lists (PARAMETER nodes of WKT1 and WKT2).
int TextParameterCount(const QString &wkt) {
  // Requiring the bracket keeps longer keywords out: PARAMETER["False_Easting",0] counts,
  // PARAMETERFILE["x.gsb"] does not.
  static const QRegularExpression node(QStringLiteral("\\bPARAMETER\\s*[\\[(]"),
                                       QRegularExpression::CaseInsensitiveOption);
  int n = 0;
  for (auto it = node.globalMatch(wkt); it.hasNext(); it.next()) ++n;
  return n;
}

bool HasCode(const char *code) { return code && *code; }

// The parameters of an operation that its method has (they carry a registered code).
int KnownParameterCount(PJ_CONTEXT *ctx, const PJ *op) {
  const int n = proj_coordoperation_get_param_count(ctx, op);
  int known = 0;
  for (int i = 0; i < n; ++i) {
    const char *code = nullptr;
    proj_coordoperation_get_param(ctx, op, i, nullptr, nullptr, &code, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr);
    // A parameter that PROJ kept from the text but could not match to the method has no code and
    // is left out; BuildWkt sees it as the difference to TextParameterCount.
    if (HasCode(code)) ++known;
  }
  return known;
}

// The parameters of a system's operations (its conversion, a bound system's transformation, the
// members of a compound one) that their methods have.
int KnownParameterCountOfCrs(PJ_CONTEXT *ctx, const PJ *crs) {
  int known = 0;
  const PJ_TYPE type = proj_get_type(crs);
  if (type == PJ_TYPE_COMPOUND_CRS) {
    // The members are asked for by index until PROJ returns null, so no count is needed
    // beforehand.
    for (int i = 0;; ++i) {
      PJ *sub = proj_crs_get_sub_crs(ctx, crs, i);
      if (!sub) break;
      known += KnownParameterCountOfCrs(ctx, sub);
      proj_destroy(sub);
    }
    return known;
  }
  if (type == PJ_TYPE_BOUND_CRS) {
    // The base is counted here and the bound system's own transformation further down, because the
    // text lists the parameters of both.
    if (PJ *base = proj_get_source_crs(ctx, crs)) {
      known += KnownParameterCountOfCrs(ctx, base);
      proj_destroy(base);
    }
  }
  // Only a bound or derived system has an operation to ask for. A projected system counts as
  // derived; a plain geographic one leaves here with 0.
  if (type != PJ_TYPE_BOUND_CRS && !proj_is_derived_crs(ctx, crs)) return known;
  if (PJ *op = proj_crs_get_coordoperation(ctx, crs)) {
    known += KnownParameterCount(ctx, op);
    proj_destroy(op);
  }
  return known;
}

// Translates the unit category that PROJ reports as text into the enum that proj_create_conversion
// wants. A null or unlisted category counts as a scale.
PJ_UNIT_TYPE UnitType(const char *category) {
  const QByteArray c(category ? category : "");
  if (c == "linear") return PJ_UT_LINEAR;
  if (c == "angular") return PJ_UT_ANGULAR;
  if (c == "time") return PJ_UT_TIME;
  if (c == "parametric") return PJ_UT_PARAMETRIC;
  return PJ_UT_SCALE;
}

// A projected system as it computes: its base and axes, and its conversion with only the
// parameters its method has, under the name given and no code. Null when it cannot be made.
PJ *ComputedProjectedCrs(PJ_CONTEXT *ctx, const PJ *crs, const char *name) {
  // Takes the system apart and puts it together again without the parameters that have no code, so
  // that IdentifyEpsg can compare what is really computed. Other types give null, and the caller
  // then identifies the system as it stands.
  if (proj_get_type(crs) != PJ_TYPE_PROJECTED_CRS) return nullptr;
  PJ *base = proj_crs_get_geodetic_crs(ctx, crs);
  PJ *conv = proj_crs_get_coordoperation(ctx, crs);
  PJ *axes = proj_crs_get_coordinate_system(ctx, crs);
  PJ *result = nullptr;
  const char *methodName = nullptr, *methodAuth = nullptr, *methodCode = nullptr;
  if (base && conv && axes && proj_coordoperation_get_method_info(ctx, conv, &methodName, &methodAuth, &methodCode)) {
    const int n = proj_coordoperation_get_param_count(ctx, conv);
    std::vector<PJ_PARAM_DESCRIPTION> params;
    for (int i = 0; i < n; ++i) {
      PJ_PARAM_DESCRIPTION d{};
      const char *category = nullptr;
      // The names and codes stored in d point into conv, so conv has to stay alive until
      // proj_create_conversion has read the list. That is why it is destroyed only at the end.
      proj_coordoperation_get_param(ctx, conv, i, &d.name, &d.auth_name, &d.code, &d.value, nullptr,
                                    &d.unit_conv_factor, &d.unit_name, nullptr, nullptr, &category);
      if (!HasCode(d.code)) continue;
      d.unit_type = UnitType(category);
      params.push_back(d);
    }
    PJ *bare = proj_create_conversion(ctx, proj_get_name(conv), nullptr, nullptr, methodName, methodAuth, methodCode,
                                      int(params.size()), params.data());
    // Base and axes are taken over unchanged; the conversion and the name are the only things
    // replaced. The new system carries no code, so a wrong one in the source cannot influence the
    // identification.
    if (bare) result = proj_create_projected_crs(ctx, name, base, bare, axes);
    if (bare) proj_destroy(bare);
  }
  for (PJ *pj : {base, conv, axes})
    if (pj) proj_destroy(pj);
  return result;
}

// PROJ marks a point it could not transform with HUGE_VAL. Only x and y are looked at; z has no
// part in the decision.
bool IsFinite(const PJ_COORD &c) {
  return std::isfinite(c.xyzt.x) && std::isfinite(c.xyzt.y) && c.xyzt.x != HUGE_VAL &&
         c.xyzt.y != HUGE_VAL;
}

} // namespace

// Process-wide: the factory's caches and the context that builds systems.
struct GisCSPrivate {
  // Guards ctx, byEpsg, byWkt, sameCache and the list of available systems. It is not recursive,
  // so the Build, Describe and Identify methods, which run with it held, must not call ByEPSG or
  // ByWKT.
  std::mutex mutex;
  PJ_CONTEXT *ctx = nullptr;
  std::map<int, TGIS_CSCoordinateSystemPtr> byEpsg;
  QHash<QString, TGIS_CSCoordinateSystemPtr> byWkt;
  // Its own lock: decoding runs without it and may itself come back through ByEPSG or ByWKT.
  std::mutex keyMutex;
  QHash<QByteArray, TGIS_CSCoordinateSystemPtr> byKey;
  // The key is the pair of ids with the smaller one first, so that both directions of a comparison
  // share one entry.
  std::map<std::pair<uint64_t, uint64_t>, bool> sameCache;
  TGIS_CSCoordinateSystemPtr none;
  std::vector<TGIS_CSInfo> available;
  bool availableRead = false;

  // The none system is made once and shared, which lets ByEPSG(0) and None() return the same
  // object without taking the lock.
  GisCSPrivate() : ctx(NewContext()) {
    none.reset(new TGIS_CSCoordinateSystem);
    none->id_ = g_nextId++;
    none->none_ = true;
    none->description_ = QStringLiteral("None");
  }
  // Systems only hold their definitions, so those that outlive the caches need no context.
  ~GisCSPrivate() { proj_context_destroy(ctx); }
  Q_DISABLE_COPY(GisCSPrivate)

  static GisCSPrivate &Get() {
    // The language makes the first call construct this exactly once, even when several threads
    // arrive together.
    static GisCSPrivate p;
    return p;
  }

  // Gives the caller a real object with a message instead of null. It needs neither PROJ nor the
  // mutex, so it can be called from anywhere.
  static TGIS_CSCoordinateSystemPtr NewError(int epsg, const QString &message) {
    TGIS_CSCoordinateSystemPtr cs(new TGIS_CSCoordinateSystem);
    cs->id_ = g_nextId++;
    cs->epsg_ = epsg;
    cs->error_ = true;
    cs->errorMessage_ = message;
    return cs;
  }

  // Fills a system from a PROJ object; false (with the message set) when it is no horizontal CRS.
  // Called with the mutex held.
  bool Describe(TGIS_CSCoordinateSystem &cs, PJ *crs) {
    // The horizontal part only decides whether the system is usable and geographic. Name and WKT
    // are taken from the whole object, so a compound system keeps its vertical part in the text.
    PJ *h = HorizontalCrs(ctx, crs);
    if (!h) {
      cs.errorMessage_ = QStringLiteral("Not a horizontal reference system");
      return false;
    }
    const PJ_TYPE type = proj_get_type(h);
    cs.geographic_ = type == PJ_TYPE_GEOGRAPHIC_2D_CRS || type == PJ_TYPE_GEOGRAPHIC_3D_CRS;
    proj_destroy(h);
    const char *name = proj_get_name(crs);
    cs.description_ = name ? QString::fromUtf8(name) : QString();
    cs.wkt_ = ExportWkt(ctx, crs, false);
    cs.prettyWkt_ = ExportWkt(ctx, crs, true);
    if (cs.wkt_.isEmpty()) {
      cs.errorMessage_ = QStringLiteral("The reference system cannot be written as WKT");
      return false;
    }
    return true;
  }

  // The definition kept is the short "EPSG:" form, so each thread later looks the code up again
  // instead of parsing an exported text that may have lost something.
  TGIS_CSCoordinateSystemPtr BuildEpsg(int code) {
    const QByteArray def = "EPSG:" + QByteArray::number(code);
    PJ *crs = CreateFromDefinition(ctx, def);
    if (!crs) return NewError(code, QStringLiteral("Unknown EPSG code %1").arg(code));
    TGIS_CSCoordinateSystemPtr cs(new TGIS_CSCoordinateSystem);
    cs->id_ = g_nextId++;
    cs->epsg_ = code;
    cs->definition_ = def;
    const bool ok = Describe(*cs, crs);
    proj_destroy(crs);
    // The half-filled system is dropped; its message goes into a new error system that still
    // carries the code.
    if (!ok) return NewError(code, QStringLiteral("EPSG %1: %2").arg(code).arg(cs->errorMessage_));
    cs->wktName_ = WktRootName(cs->wkt_);
    return cs;
  }

  // Returns the EPSG code whose system matches this one, or 0 when none does. A code written in
  // the text is checked against the register first and is not taken on trust.
  int IdentifyEpsg(PJ *crs) {
    const char *auth = proj_get_id_auth_name(crs, 0);
    if (auth && qstrcmp(auth, "EPSG") == 0) {
      // A text that names a code is that system only when it defines what the code does.
      bool ok = false;
      const int code = QByteArray(proj_get_id_code(crs, 0)).toInt(&ok);
      if (ok) {
        PJ *named = proj_create_from_database(ctx, "EPSG", QByteArray::number(code).constData(), PJ_CATEGORY_CRS, 0, nullptr);
        // In map axis order both: a WKT1 text says easting first, the register northing.
        PJ *a = named ? proj_normalize_for_visualization(ctx, crs) : nullptr;
        PJ *b = named ? proj_normalize_for_visualization(ctx, named) : nullptr;
        const bool same = a && b && proj_is_equivalent_to(a, b, PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS);
        for (PJ *pj : {a, b, named})
          if (pj) proj_destroy(pj);
        if (same) return code;
      }
      // The code does not hold: the text is judged by what it computes, as one without a code;
      // when its name is the named code's, under no name, so that the name does not decide.
      int found = 0;
      // The second pass, under the name "unnamed", runs only when the first one found nothing. A
      // system that cannot be rebuilt, such as a geographic one, is identified directly and ends
      // the loop.
      for (const char *name : {proj_get_name(crs), "unnamed"}) {
        PJ *computed = ComputedProjectedCrs(ctx, crs, name);
        if (!computed) return IdentifyByDefinition(crs);
        found = IdentifyByDefinition(computed);
        proj_destroy(computed);
        if (found) break;
      }
      return found;
    }
    return IdentifyByDefinition(crs);
  }

  int IdentifyByDefinition(PJ *crs) {
    int *confidence = nullptr;
    PJ_OBJ_LIST *list = proj_identify(ctx, crs, "EPSG", nullptr, &confidence);
    // With confidences 90, 90 and 70 only the first two candidates are looked at. If the first is
    // deprecated and the second is not, the second wins; if both are deprecated, the first stays.
    // A best confidence below 70 leaves 0.
    int found = 0;
    if (list) {
      const int n = proj_list_get_count(list);
      // Sorted by falling confidence; among the best, prefer an entry that is not deprecated.
      for (int i = 0; i < n && confidence[i] >= kIdentifyMinConfidence && confidence[i] == confidence[0];
           ++i) {
        // The list hands out a new object, so code and deprecation are read before it is
        // destroyed.
        PJ *candidate = proj_list_get(ctx, list, i);
        const int code = QByteArray(proj_get_id_code(candidate, 0)).toInt();
        const bool deprecated = proj_is_deprecated(candidate);
        proj_destroy(candidate);
        if (found == 0) found = code;
        if (!deprecated) {
          found = code;
          break;
        }
      }
      proj_list_destroy(list);
    }
    proj_int_list_destroy(confidence);
    return found;
  }

  TGIS_CSCoordinateSystemPtr BuildWkt(const QString &text) {
    const QByteArray def = text.toUtf8();
    PJ *crs = CreateFromDefinition(ctx, def);
    if (!crs) {
      // Read straight after the failed parse, while the context still holds its error.
      const QString why = LastError(ctx);
      return NewError(0, QStringLiteral("Unreadable WKT%1")
                             .arg(why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    }
    TGIS_CSCoordinateSystemPtr cs(new TGIS_CSCoordinateSystem);
    cs->id_ = g_nextId++;
    cs->definition_ = def;
    // If the text lists 10 parameters and the methods know 5, the 5 left over exceed the limit of
    // 4 and the text is refused; with 9 listed it is accepted. Bound and compound systems are
    // counted with their parts on both sides, so their parameters do not look unknown.
    const int unknown = TextParameterCount(text) - KnownParameterCountOfCrs(ctx, crs);
    if (unknown > kMaxUnknownParameters) {
      proj_destroy(crs);
      return NewError(0, QStringLiteral("The reference system lists %1 parameters its projection does not have").arg(unknown));
    }
    const bool ok = Describe(*cs, crs);
    // Identification comes after Describe because it searches the register, which is wasted work
    // for a system that is going to be refused.
    if (ok) cs->epsg_ = IdentifyEpsg(crs);
    proj_destroy(crs);
    if (!ok) return NewError(0, cs->errorMessage_);
    // The name comes from the given text and not from the exported WKT, where the ESRI dialect may
    // spell it differently.
    cs->wktName_ = WktRootName(text);
    return cs;
  }
};

namespace {

// Per thread: a PROJ context, the systems built in it and the transformations between them.
struct ThreadProj {
  // One cache entry for a direction between two systems. pj is borrowed: the entry for the way
  // back points to the same object with PJ_INV. A null pj with its error text is kept as well, so
  // a failed search is not repeated.
  struct Op {
    PJ *pj = nullptr;
    PJ_DIRECTION direction = PJ_FWD;
    QString error;
  };
  // A system's own geodetic datum: the way there (longitude, latitude in degrees) and its ellipsoid.
  struct Geodetic {
    PJ *pj = nullptr;
    double a = 0;
    double f = 0;
  };
  PJ_CONTEXT *ctx = nullptr;
  std::unordered_map<uint64_t, PJ *> crs;
  std::map<std::pair<uint64_t, uint64_t>, Op> ops;
  std::unordered_map<uint64_t, Geodetic> geodetic;
  // Holds what Way created, each object once. Freeing through ops would destroy an object twice
  // when both directions share it.
  std::vector<PJ *> owned;

  ThreadProj() : ctx(NewContext()) {}
  // The objects belong to the context and must go before it. crs may contain nulls from
  // definitions that could not be read, which proj_destroy accepts.
  ~ThreadProj() {
    for (PJ *pj : owned) proj_destroy(pj);
    for (auto &[key, pj] : crs) proj_destroy(pj);
    proj_context_destroy(ctx);
  }

  // A definition that fails is stored as null, so the thread does not parse it again. The map owns
  // the object; callers must not destroy it.
  PJ *Crs(uint64_t id, const QByteArray &definition) {
    auto it = crs.find(id);
    if (it != crs.end()) return it->second;
    PJ *pj = CreateFromDefinition(ctx, definition);
    crs.emplace(id, pj);
    return pj;
  }

  // The way from src to dst with the axes in map order, kept until the thread ends; null when
  // PROJ has none.
  PJ *Way(PJ *src, PJ *dst) {
    // The register puts latitude first for EPSG:4326, for example. After the normalization X is
    // longitude or easting and Y is latitude or northing, which the rest of the code relies on.
    PJ *raw = proj_create_crs_to_crs_from_pj(ctx, src, dst, nullptr, nullptr);
    if (!raw) return nullptr;
    PJ *pj = proj_normalize_for_visualization(ctx, raw);
    proj_destroy(raw);
    if (pj) owned.push_back(pj);
    return pj;
  }

  static ThreadProj &Get() {
    // Each thread gets its own set on first use, so transforming needs no lock.
    thread_local ThreadProj t;
    return t;
  }
};

} // namespace

// Transform plumbing; a friend so that it can read the systems' identity and definition.
struct GisCSTransform {
  // The cached transformation from a to b (both real systems); nullptr with the message set
  // when PROJ has none.
  static PJ *Operation(const TGIS_CSCoordinateSystem &a, const TGIS_CSCoordinateSystem &b,
                       PJ_DIRECTION &direction, QString &error);
  // The cached way from a real system to its own geodetic datum; pj is null when PROJ has none.
  static const ThreadProj::Geodetic &Geodetic(const TGIS_CSCoordinateSystem &cs);
};

namespace {

enum class Route { Same, Proj, Fail };

// Whether a transform from a to b moves nothing, needs PROJ, or cannot be made.
Route RouteOf(const TGIS_CSCoordinateSystem &a, const TGIS_CSCoordinateSystem &b, QString &error) {
  // Errors are tested before the none case, so an unusable system fails even when the other one is
  // none. The last test compares addresses: two separate objects with the same definition still go
  // through PROJ.
  if (a.Error() || b.Error()) {
    const TGIS_CSCoordinateSystem &bad = a.Error() ? a : b;
    error = QStringLiteral("Cannot transform with an unusable reference system (%1)").arg(bad.ErrorMessage());
    return Route::Fail;
  }
  if (a.IsNone() || b.IsNone() || &a == &b) return Route::Same;
  return Route::Proj;
}

// Changes c only on success, and sets error on failure. The callers decide whether a failure
// becomes an exception or a false.
bool TransformCoord(const TGIS_CSCoordinateSystem &src, const TGIS_CSCoordinateSystem &dst,
                    PJ_COORD &c, QString &error) {
  switch (RouteOf(src, dst, error)) {
  case Route::Same:
    return true;
  case Route::Fail:
    return false;
  case Route::Proj:
    break;
  }
  PJ_DIRECTION direction = PJ_FWD;
  PJ *op = GisCSTransform::Operation(src, dst, direction, error);
  if (!op) return false;
  // PROJ keeps the error number on the operation, which is cached and used again. Without the
  // reset, an earlier bad point would make this one look failed.
  proj_errno_reset(op);
  const PJ_COORD r = proj_trans(op, direction, c);
  if (proj_errno(op) != 0 || !IsFinite(r)) {
    error = QStringLiteral("The point (%1, %2) cannot be transformed from %3 to %4")
                .arg(c.xyzt.x, 0, 'f', 6)
                .arg(c.xyzt.y, 0, 'f', 6)
                .arg(src.Description(), dst.Description());
    proj_errno_reset(op);
    return false;
  }
  c = r;
  return true;
}

// HUGE_VAL as the fourth coordinate tells PROJ that no time is given.
PJ_COORD Coord(double x, double y, double z = 0) { return proj_coord(x, y, z, HUGE_VAL); }

TGIS_Point3D Transform3D(const TGIS_CSCoordinateSystem &src, const TGIS_CSCoordinateSystem &dst,
                         const TGIS_Point3D &pt) {
  PJ_COORD c = Coord(pt.X, pt.Y, pt.Z);
  QString error;
  if (!TransformCoord(src, dst, c, error)) throw EGIS_CSException(error);
  // M takes no part in the transformation and is handed through as it came.
  return {c.xyzt.x, c.xyzt.y, c.xyzt.z, pt.M};
}

TGIS_Point Transform2D(const TGIS_CSCoordinateSystem &src, const TGIS_CSCoordinateSystem &dst,
                       const TGIS_Point &pt) {
  const TGIS_Point3D r = Transform3D(src, dst, {pt.X, pt.Y, 0, 0});
  return {r.X, r.Y};
}

// The variant without exceptions: out is left untouched when the point cannot be transformed, and
// the reason is dropped.
bool TryTransform2D(const TGIS_CSCoordinateSystem &src, const TGIS_CSCoordinateSystem &dst,
                    const TGIS_Point &pt, TGIS_Point &out) {
  PJ_COORD c = Coord(pt.X, pt.Y);
  QString error;
  if (!TransformCoord(src, dst, c, error)) return false;
  out = {c.xyzt.x, c.xyzt.y};
  return true;
}

TGIS_Extent TransformExtent(const TGIS_CSCoordinateSystem &src, const TGIS_CSCoordinateSystem &dst,
                            const TGIS_Extent &e) {
  // An empty or whole-world extent is answered before the systems are looked at, so these two do
  // not throw even for an unusable system.
  if (e.IsEmpty()) return GisNoWorld();
  if (GisIsWholeWorld(e)) return GisWholeWorld();
  QString error;
  switch (RouteOf(src, dst, error)) {
  case Route::Same:
    return e;
  case Route::Fail:
    throw EGIS_CSException(error);
  case Route::Proj:
    break;
  }
  TGIS_Extent r = GisNoWorld();
  // A point that cannot be transformed is left out, and the others still shape the result. If no
  // point gets through, the result is the empty extent.
  auto add = [&](double x, double y) {
    PJ_COORD c = Coord(x, y);
    QString ignored;
    if (TransformCoord(src, dst, c, ignored)) r = GisExtentAdd(r, {c.xyzt.x, c.xyzt.y});
  };
  // A straight edge can become a curve in the other system, and its bulge would be missed by the
  // corners alone. A width of 1600 is sampled every 100 units, at 17 positions on each edge.
  const double dx = (e.XMax - e.XMin) / kExtentSteps;
  const double dy = (e.YMax - e.YMin) / kExtentSteps;
  for (int i = 0; i <= kExtentSteps; ++i) {
    // The last step takes the maximum itself, since adding up rounded steps could miss the edge
    // slightly.
    const double x = i == kExtentSteps ? e.XMax : e.XMin + i * dx;
    const double y = i == kExtentSteps ? e.YMax : e.YMin + i * dy;
    add(x, e.YMin);
    add(x, e.YMax);
    add(e.XMin, y);
    add(e.XMax, y);
  }
  return r;
}

} // namespace

// One transformation per pair of systems and thread. The way back runs the same operation
// inverted, so that a round trip returns to its start: a reverse operation taken from the EPSG
// register (negated Helmert parameters, say) is only approximately the inverse.
PJ *GisCSTransform::Operation(const TGIS_CSCoordinateSystem &a, const TGIS_CSCoordinateSystem &b,
                              PJ_DIRECTION &direction, QString &error) {
  ThreadProj &t = ThreadProj::Get();
  const auto key = std::make_pair(a.id_, b.id_);
  auto it = t.ops.find(key);
  if (it == t.ops.end()) {
    ThreadProj::Op op;
    auto back = t.ops.find(std::make_pair(b.id_, a.id_));
    // Once A to B is cached, B to A takes the same object with PJ_INV. An operation without an
    // inverse cannot be used that way, so the way back is then searched for on its own.
    if (back != t.ops.end() && back->second.pj && back->second.direction == PJ_FWD &&
        proj_pj_info(back->second.pj).has_inverse) {
      op.pj = back->second.pj;
      op.direction = PJ_INV;
    } else {
      PJ *src = t.Crs(a.id_, a.definition_);
      PJ *dst = t.Crs(b.id_, b.definition_);
      if (src && dst) op.pj = t.Way(src, dst);
      if (!op.pj) {
        const QString why = LastError(t.ctx);
        op.error = QStringLiteral("No transformation from %1 to %2%3")
                       .arg(a.Description(), b.Description(),
                            why.isEmpty() ? QString() : QStringLiteral(": ") + why);
      }
    }
    // Failures are stored too, and later calls return their message again.
    it = t.ops.emplace(key, std::move(op)).first;
  }
  if (!it->second.pj) error = it->second.error;
  // The direction has to go together with the returned object; using it with PJ_FWD regardless
  // would run a borrowed operation the wrong way.
  direction = it->second.direction;
  return it->second.pj;
}

// The reference points into this thread's map. It stays valid when more entries are added, but it
// must not be handed to another thread.
const ThreadProj::Geodetic &GisCSTransform::Geodetic(const TGIS_CSCoordinateSystem &cs) {
  ThreadProj &t = ThreadProj::Get();
  auto it = t.geodetic.find(cs.id_);
  if (it != t.geodetic.end()) return it->second;
  ThreadProj::Geodetic g;
  PJ *src = t.Crs(cs.id_, cs.definition_);
  PJ *datum = src ? proj_crs_get_geodetic_crs(t.ctx, src) : nullptr;
  PJ *ellipsoid = datum ? proj_get_ellipsoid(t.ctx, datum) : nullptr;
  double a = 0, b = 0, invF = 0;
  int computed = 0;
  // An ellipsoid without a positive semi-major axis is of no use, so pj stays null and both
  // callers return false.
  if (ellipsoid && proj_ellipsoid_get_parameters(t.ctx, ellipsoid, &a, &b, &computed, &invF) && a > 0) {
    g.pj = t.Way(src, datum);
    if (g.pj) {
      g.a = a;
      // PROJ reports an inverse flattening of 0 for a sphere, whose flattening is 0. Otherwise
      // 298.257, for instance, gives about 0.003353.
      g.f = invF != 0 ? 1 / invF : 0;
    }
  }
  // src is not destroyed here because it belongs to the thread's crs map; datum and ellipsoid were
  // created for this call.
  proj_destroy(ellipsoid);
  proj_destroy(datum);
  return t.geodetic.emplace(cs.id_, g).first->second;
}

// ---- TGIS_CSCoordinateSystem ----

bool TGIS_CSCoordinateSystem::IsSame(const TGIS_CSCoordinateSystem &other) const {
  // The tests run from cheap to costly, and PROJ is asked only when the earlier ones settle
  // nothing. An error system equals nothing but itself, and none equals only none.
  if (this == &other) return true;
  if (error_ || other.error_) return false;
  if (none_ || other.none_) return none_ && other.none_;
  // When both systems have a code, the codes decide alone and the definitions are not compared.
  if (epsg_ > 0 && other.epsg_ > 0) return epsg_ == other.epsg_;
  if (definition_ == other.definition_) return true;

  GisCSPrivate &p = GisCSPrivate::Get();
  // Needed from here on for both the cache and the shared PROJ context.
  std::lock_guard lock(p.mutex);
  const auto key = std::minmax(id_, other.id_);
  auto it = p.sameCache.find(key);
  if (it != p.sameCache.end()) return it->second;
  PJ *a = CreateFromDefinition(p.ctx, definition_);
  PJ *b = CreateFromDefinition(p.ctx, other.definition_);
  // Axis order is ignored for geographic systems, because transformations here run in map order
  // anyway. A definition that cannot be read makes the answer false.
  const bool same = a && b &&
                    proj_is_equivalent_to_with_ctx(p.ctx, a, b, PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS);
  proj_destroy(a);
  proj_destroy(b);
  p.sameCache.emplace(key, same);
  return same;
}

namespace {
bool SaveText(const QString &path, const QString &text) {
  // With nothing to write the target is left alone and false is returned; real write errors throw.
  if (text.isEmpty()) return false;
  // QSaveFile writes to a temporary file and replaces the target at commit, so an existing file
  // survives a failed save. commit also fails after a failed write, which is why the write is not
  // tested separately.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    throw EGIS_CSException(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
  }
  file.write(text.toUtf8());
  if (!file.commit()) {
    throw EGIS_CSException(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
  }
  return true;
}
} // namespace

bool TGIS_CSCoordinateSystem::SaveAsWKTFile(const QString &path) const { return SaveText(path, wkt_); }

bool TGIS_CSCoordinateSystem::SaveAsPrettyWKTFile(const QString &path) const {
  return SaveText(path, prettyWkt_);
}

TGIS_Point TGIS_CSCoordinateSystem::ToCS(const TGIS_CSCoordinateSystem &target, const TGIS_Point &pt) const {
  return Transform2D(*this, target, pt);
}

TGIS_Point TGIS_CSCoordinateSystem::FromCS(const TGIS_CSCoordinateSystem &source, const TGIS_Point &pt) const {
  return Transform2D(source, *this, pt);
}

TGIS_Point3D TGIS_CSCoordinateSystem::ToCS3D(const TGIS_CSCoordinateSystem &target,
                                             const TGIS_Point3D &pt) const {
  return Transform3D(*this, target, pt);
}

TGIS_Point3D TGIS_CSCoordinateSystem::FromCS3D(const TGIS_CSCoordinateSystem &source,
                                               const TGIS_Point3D &pt) const {
  return Transform3D(source, *this, pt);
}

bool TGIS_CSCoordinateSystem::TryToCS(const TGIS_CSCoordinateSystem &target, const TGIS_Point &pt,
                                      TGIS_Point &out) const {
  return TryTransform2D(*this, target, pt, out);
}

bool TGIS_CSCoordinateSystem::TryFromCS(const TGIS_CSCoordinateSystem &source, const TGIS_Point &pt,
                                        TGIS_Point &out) const {
  return TryTransform2D(source, *this, pt, out);
}

TGIS_Extent TGIS_CSCoordinateSystem::ExtentToCS(const TGIS_CSCoordinateSystem &target,
                                                const TGIS_Extent &extent) const {
  return TransformExtent(*this, target, extent);
}

TGIS_Extent TGIS_CSCoordinateSystem::ExtentFromCS(const TGIS_CSCoordinateSystem &source,
                                                  const TGIS_Extent &extent) const {
  return TransformExtent(source, *this, extent);
}

TGIS_Point TGIS_CSCoordinateSystem::ToWGS(const TGIS_Point &pt) const {
  const TGIS_Point3D r = ToWGS3D({pt.X, pt.Y, 0, 0});
  return {r.X, r.Y};
}

TGIS_Point TGIS_CSCoordinateSystem::FromWGS(const TGIS_Point &ptRadians) const {
  const TGIS_Point3D r = FromWGS3D({ptRadians.X, ptRadians.Y, 0, 0});
  return {r.X, r.Y};
}

// Returns longitude and latitude in radians, while PROJ delivers degrees here. For the shared 4326
// system and for none the numbers are not moved, only scaled: 180 becomes pi. Z and M are not
// scaled.
TGIS_Point3D TGIS_CSCoordinateSystem::ToWGS3D(const TGIS_Point3D &pt) const {
  const TGIS_Point3D deg = Transform3D(*this, *TGIS_CSFactory::ByEPSG(4326), pt);
  return {deg.X * kDegToRad, deg.Y * kDegToRad, deg.Z, deg.M};
}

// The reverse of ToWGS3D: the radians are turned into degrees before the transformation, since
// 4326 is handled in degrees.
TGIS_Point3D TGIS_CSCoordinateSystem::FromWGS3D(const TGIS_Point3D &ptRadians) const {
  return Transform3D(*TGIS_CSFactory::ByEPSG(4326), *this,
                     {ptRadians.X / kDegToRad, ptRadians.Y / kDegToRad, ptRadians.Z, ptRadians.M});
}

// Both outputs keep their values when false is returned, which also happens when PROJ finds no way
// to the system's own datum.
bool TGIS_CSCoordinateSystem::Ellipsoid(double &semiMajor, double &flattening) const {
  if (none_ || error_) return false;
  const ThreadProj::Geodetic &g = GisCSTransform::Geodetic(*this);
  if (!g.pj) return false;
  semiMajor = g.a;
  flattening = g.f;
  return true;
}

// Goes to the system's own datum, not to WGS 84 as ToWGS does, and returns degrees instead of
// radians.
bool TGIS_CSCoordinateSystem::TryToGeodetic(const TGIS_Point &pt, TGIS_Point &lonLatDegrees) const {
  if (none_ || error_) return false;
  const ThreadProj::Geodetic &g = GisCSTransform::Geodetic(*this);
  if (!g.pj) return false;
  proj_errno_reset(g.pj);
  const PJ_COORD r = proj_trans(g.pj, PJ_FWD, Coord(pt.X, pt.Y));
  if (proj_errno(g.pj) != 0 || !IsFinite(r)) {
    // Clears the error on the cached object; the point is refused and lonLatDegrees stays as it
    // was.
    proj_errno_reset(g.pj);
    return false;
  }
  lonLatDegrees = {r.xyzt.x, r.xyzt.y};
  return true;
}

// ---- TGIS_CSFactory ----

TGIS_CSCoordinateSystemPtr TGIS_CSFactory::None() { return GisCSPrivate::Get().none; }

TGIS_CSCoordinateSystemPtr TGIS_CSFactory::ByEPSG(int code) {
  GisCSPrivate &p = GisCSPrivate::Get();
  if (code == 0) return p.none;
  // Held while the system is built, so a second thread asking for the same code waits and then
  // finds it in the cache.
  std::lock_guard lock(p.mutex);
  auto it = p.byEpsg.find(code);
  if (it != p.byEpsg.end()) return it->second;
  TGIS_CSCoordinateSystemPtr cs =
      code < 0 ? GisCSPrivate::NewError(code, QStringLiteral("Unknown EPSG code %1").arg(code))
               : p.BuildEpsg(code);
  // Error systems are cached like good ones, so an unknown code is looked up only once.
  p.byEpsg.emplace(code, cs);
  return cs;
}

TGIS_CSCoordinateSystemPtr TGIS_CSFactory::ByWKT(const QString &wkt) {
  QString text = wkt.trimmed();
  // A byte order mark is no white space for the first trim, so the text is trimmed again behind
  // it. The trimmed text is the cache key: blanks around it make no second system.
  if (text.startsWith(QChar(0xFEFF))) text = text.mid(1).trimmed();
  GisCSPrivate &p = GisCSPrivate::Get();
  // An empty text is not cached, so each such call returns a new error system.
  if (text.isEmpty()) return GisCSPrivate::NewError(0, QStringLiteral("Empty WKT text"));
  std::lock_guard lock(p.mutex);
  auto it = p.byWkt.constFind(text);
  if (it != p.byWkt.constEnd()) return *it;
  TGIS_CSCoordinateSystemPtr cs = p.BuildWkt(text);
  p.byWkt.insert(text, cs);
  return cs;
}

TGIS_CSCoordinateSystemPtr TGIS_CSFactory::ByWKTFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return GisCSPrivate::NewError(0, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
  }
  // The size is tested before reading, so a large file chosen by mistake is not loaded into
  // memory.
  if (file.size() > kMaxWktFileSize) {
    return GisCSPrivate::NewError(0, QStringLiteral("%1 is too large for a reference-system file: %2 bytes, at most %3")
                                         .arg(path).arg(file.size()).arg(kMaxWktFileSize));
  }
  return ByWKT(QString::fromUtf8(file.readAll()));
}

TGIS_CSCoordinateSystemPtr TGIS_CSFactory::ByDefinitionKey(const QByteArray &key,
                                                           const std::function<TGIS_CSCoordinateSystemPtr()> &decode) {
  GisCSPrivate &p = GisCSPrivate::Get();
  {
    // The block releases the lock before decode runs.
    std::lock_guard lock(p.keyMutex);
    auto it = p.byKey.constFind(key);
    if (it != p.byKey.constEnd()) return *it;
  }
  TGIS_CSCoordinateSystemPtr cs = decode();
  // A null is returned but not cached, so the next call with this key decodes again. An error
  // system is not null and is kept.
  if (!cs) return cs;
  std::lock_guard lock(p.keyMutex);
  // Two threads may have decoded the same key at once: the first one kept is everybody's.
  auto it = p.byKey.constFind(key);
  if (it == p.byKey.constEnd()) it = p.byKey.insert(key, std::move(cs));
  return *it;
}

std::vector<TGIS_CSInfo> TGIS_CSFactory::AvailableSystems() {
  GisCSPrivate &p = GisCSPrivate::Get();
  std::lock_guard lock(p.mutex);
  if (!p.availableRead) {
    // Set before the query, so the register is read once even if it delivers nothing.
    p.availableRead = true;
    PROJ_CRS_LIST_PARAMETERS *params = proj_get_crs_list_parameters_create();
    const PJ_TYPE types[] = {PJ_TYPE_PROJECTED_CRS, PJ_TYPE_GEOGRAPHIC_2D_CRS};
    params->types = types;
    params->typesCount = 2;
    params->allow_deprecated = false;
    int count = 0;
    PROJ_CRS_INFO **list = proj_get_crs_info_list_from_database(p.ctx, "EPSG", params, &count);
    for (int i = 0; list && i < count; ++i) {
      TGIS_CSInfo info;
      info.EPSG = QByteArray(list[i]->code).toInt();
      info.Description = QString::fromUtf8(list[i]->name);
      info.Geographic = list[i]->type == PJ_TYPE_GEOGRAPHIC_2D_CRS;
      // A code that is not a number converts to 0 and is skipped.
      if (info.EPSG > 0) p.available.push_back(std::move(info));
    }
    proj_crs_info_list_destroy(list);
    proj_get_crs_list_parameters_destroy(params);
    std::sort(p.available.begin(), p.available.end(),
              [](const TGIS_CSInfo &a, const TGIS_CSInfo &b) { return a.EPSG < b.EPSG; });
  }
  // Returns a copy made while the lock is still held, so the caller can change or sort it freely.
  return p.available;
}

// ---- angle texts ----

bool GisStrToAngle(const QString &text, double &radians) {
  // Reads one to three numbers, with a sign or a compass letter, and sets radians only on success.
  // For 19°30'36"W the letter gives -1 and the numbers 19 + 30 / 60 + 36 / 3600 = 19.51, so the
  // result is -19.51 degrees in radians.
  QString s = text.trimmed();
  if (s.isEmpty()) return false;
  int sign = 1;
  bool signed_ = false;
  // Letters count in either case. N and E give the same sign, as do S and W, so the result does
  // not tell a latitude from a longitude.
  auto hemisphere = [&](QChar c) {
    const QChar u = c.toUpper();
    if (u == u'N' || u == u'E') return 1;
    if (u == u'S' || u == u'W') return -1;
    return 0;
  };
  // The end is looked at first and the start only if no letter stands there. With a letter at both
  // ends the leading one remains and later fails the number test.
  if (const int h = hemisphere(s.back())) {
    sign = h;
    signed_ = true;
    s.chop(1);
  } else if (const int h2 = hemisphere(s.front())) {
    sign = h2;
    signed_ = true;
    s.remove(0, 1);
  }
  s = s.trimmed();
  if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
    if (signed_) return false;   // "-19 W" says it twice
    if (s.front() == u'-') sign = -1;
    s.remove(0, 1);
  }
  // The marks only separate: each becomes a blank, and a number is taken as degrees, minutes or
  // seconds by its position alone.
  for (QChar mark : {QChar(0x00B0), QChar(0x00BA), QChar(u'\''), QChar(u'"'), QChar(0x2032), QChar(0x2033)}) {
    s.replace(mark, u' ');
  }
  const QStringList parts = s.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  if (parts.isEmpty() || parts.size() > 3) return false;
  // Only the last number may have a fraction, with a point or a comma: "19 30,5" is read, "19.5
  // 30" is refused.
  static const QRegularExpression whole(QStringLiteral("^\\d+$"));
  static const QRegularExpression decimal(QStringLiteral("^(\\d+([.,]\\d*)?|[.,]\\d+)$"));
  double values[3] = {0, 0, 0};
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const bool last = i == parts.size() - 1;
    if (!(last ? decimal : whole).match(parts[i]).hasMatch()) return false;
    QString part = parts[i];
    part.replace(u',', u'.');
    bool ok = false;
    values[i] = part.toDouble(&ok);
    if (!ok || !std::isfinite(values[i])) return false;
  }
  // Parts not given are 0 and pass. The degrees themselves have no upper limit here.
  if (values[1] >= 60 || values[2] >= 60) return false;
  radians = sign * (values[0] + values[1] / 60 + values[2] / 3600) * kDegToRad;
  return true;
}

namespace {
QString AngleToStr(double radians, QChar positive, QChar negative) {
  const double degrees = radians / kDegToRad;
  // Whole hundredths of an arc second, so that rounding carries into minutes and degrees.
  const long long total = std::llround(std::fabs(degrees) * 360000.0);
  const long long deg = total / 360000;
  const long long min = total / 6000 % 60;
  const double sec = double(total % 6000) / 100.0;
  // The sign is shown by the letter alone. A tiny negative angle that rounds to zero gets the
  // positive letter, since total is then 0.
  return QStringLiteral("%1%2%3'%4\"%5")
      .arg(deg)
      .arg(QChar(0x00B0))
      .arg(min, 2, 10, QChar(u'0'))
      .arg(sec, 5, 'f', 2, QChar(u'0'))
      .arg(degrees < 0 && total > 0 ? negative : positive);
}
} // namespace

QString GisLongitudeToStr(double radians) { return AngleToStr(radians, u'E', u'W'); }

QString GisLatitudeToStr(double radians) { return AngleToStr(radians, u'N', u'S'); }
