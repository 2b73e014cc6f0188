/*
 * Converts points and whole vector layers between two grids by handing each coordinate pair to one
 * calculator object. Both directions of a layer conversion run through one routine, where a flag
 * picks the range test and the point conversion. A shape that passes the test is copied, emptied
 * and rebuilt from its copy, and the copies also serve to restore the shapes when a conversion or
 * the save fails. The layer is saved once, after the last shape.
 */
#include "core/zkRT90SweRef99.h"

#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkException.h"
#include "core/zkMessages.h"

#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"

#include <memory>
#include <unordered_map>

namespace {
// A point through one way of the calculator; the source and the result may be one point.
using TCalcWay = void (TRT90SweRef99Calc::*)(double, double, double &, double &) const;
TGIS_Point &convertPoint(const TRT90SweRef99Calc &calc, TCalcWay way, const TGIS_Point &pntSrc, TGIS_Point &pntDst) {
  double e = 0, n = 0;
  (calc.*way)(pntSrc.X, pntSrc.Y, e, n);
  pntDst.X = e;
  pntDst.Y = n;
  return pntDst;
}
} // namespace

// The calculator is a QObject child of this object, which deletes it.
TRT90SW99::TRT90SW99(QObject *owner) : QObject(owner), FCalc(new TRT90SweRef99Calc(this)) {}

TGIS_Point &TRT90SW99::ConvertRT2SW(const TGIS_Point &pntSrc, TGIS_Point &pntDst) const {
  return convertPoint(*FCalc, &TRT90SweRef99Calc::ConvertRT90ToSweRef99TM, pntSrc, pntDst);
}

TGIS_Point &TRT90SW99::ConvertSW2RT(const TGIS_Point &pntSrc, TGIS_Point &pntDst) const {
  return convertPoint(*FCalc, &TRT90SweRef99Calc::ConvertSweRef99TMToRT90, pntSrc, pntDst);
}

bool TRT90SW99::IsRT90(const TGIS_Shape &Shp) {
  // A shape reaching from 950000 to 1050000 passes neither grid's test, so both conversions leave
  // it alone.
  const TGIS_Extent ext = Shp.Extent();
  return IsRT90(ext.XMin) && IsRT90(ext.XMax);
}

bool TRT90SW99::IsSweRef(const TGIS_Shape &Shp) {
  const TGIS_Extent ext = Shp.Extent();
  return IsSweRef(ext.XMin) && IsSweRef(ext.XMax);
}

int TRT90SW99::ConvertLayerRT2SW(TGIS_LayerVector &lay) { return convertLayer(lay, true); }
int TRT90SW99::ConvertLayerSW2RT(TGIS_LayerVector &lay) { return convertLayer(lay, false); }

int TRT90SW99::convertLayer(TGIS_LayerVector &lay, bool fromRT90) {
  if (!lay.IsOpened()) lay.Open();
  const bool hasXY = lay.FindField(QStringLiteral("X")) >= 0 && lay.FindField(QStringLiteral("Y")) >= 0;
  // Read before the loop, since the edits below make the layer need saving.
  const bool wasClean = !lay.MustSave();
  // Each shape as it was before this conversion touched it, to put back on failure without
  // losing changes the user had not saved yet.
  std::unordered_map<TGIS_Uid, std::unique_ptr<TGIS_Shape>> before;
  auto undo = [&] {
    // A layer that was clean holds no edits but these, so they can be dropped together.
    if (wasClean) {
      lay.RevertShapes();
    } else {
      for (auto &[uid, copy] : before)
        if (TGIS_Shape *s = lay.GetShape(uid)) s->Assign(*copy);
    }
    lay.RecalcExtent();
  };
  auto convert = [&](const TGIS_Point &p) {
    TGIS_Point q;
    return fromRT90 ? ConvertRT2SW(p, q) : ConvertSW2RT(p, q);
  };
  auto inSource = [&](double x) { return fromRT90 ? IsRT90(x) : IsSweRef(x); };

  int count = 0;
  // Declared outside the try so that the message can name the shape in hand; -1 when the failure
  // came before the first one.
  TGIS_Uid uid = -1;
  try {
    for (TGIS_Shape *shp : lay.Loop(GisWholeWorld())) {
      uid = shp->Uid();
      FbOk = fromRT90 ? IsRT90(*shp) : IsSweRef(*shp);
      if (!FbOk) continue;
      TGIS_Shape *ed = shp->MakeEditable();
      if (!ed) continue;
      // The copy must exist before Reset empties the shape: the points below are read from it, and
      // undo may put it back.
      const TGIS_Shape &src = *before.try_emplace(ed->Uid(), ed->CreateCopy()).first->second;
      ed->Reset();
      for (int part = 0; part < src.GetNumParts(); ++part) {
        ed->AddPart();
        for (int i = 0; i < src.GetPartSize(part); ++i) {
          // The 3D point carries its height over; just X and Y are replaced.
          TGIS_Point3D p = src.GetPoint3D(part, i);
          const TGIS_Point q = convert(TGIS_Point{p.X, p.Y});
          p.X = q.X;
          p.Y = q.Y;
          ed->AddPoint(p);
        }
      }
      if (hasXY) {
        const TGIS_Point fieldPnt{ed->GetFieldAsFloat(QStringLiteral("X")),
                                  ed->GetFieldAsFloat(QStringLiteral("Y"))};
        // The fields are judged apart from the geometry: in a run from RT90 a field X of 674032
        // has six digits and stays, though the shape was converted.
        FbOk = inSource(fieldPnt.X);
        if (FbOk) {
          const TGIS_Point q = convert(fieldPnt);
          ed->SetField(QStringLiteral("X"), q.X);
          ed->SetField(QStringLiteral("Y"), q.Y);
        }
      }
      ++count;
    }
  } catch (const std::exception &e) {
    undo();
    const QString msg = dynamic_cast<const Exception *>(&e) ? static_cast<const Exception &>(e).Message()
                                                            : QString::fromUtf8(e.what());
    const QString tpl = !TxtRefSysCalcError.isEmpty()
                            ? TxtRefSysCalcError
                            : TzkControlsTexts::TextOf(zkDefs ? zkDefs->zkControls() : nullptr,
                                                       &TzkControlsTexts::TxtRefSysCalcError);
    throw Exception(FormatMessage(tpl, {lay.Path(), QString::number(uid), msg}));
  }
  // With no shape converted the file is not written.
  if (count > 0) {
    lay.RecalcExtent();
    try {
      lay.SaveAll();
    } catch (...) {
      // A refused save must not leave converted shapes waiting for a later save.
      undo();
      throw;
    }
  }
  return count;
}
