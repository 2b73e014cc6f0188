/*
 * Moves the attributes of points, lines and polygons between memory and the fields of a layer's
 * shape, and files the objects into the grouping tree of their container. The common part is
 * handled in TzkMOFFeature; a derived kind calls that first and then adds its own size, rotation,
 * width or outline, so a new attribute has to be added to Reset, Assign and both shape methods.
 * Reading replaces the values in memory, while writing passes over fields the layer lacks. A
 * container's grouping must be set before objects are added, because filing happens during Add.
 */
#include "modules/mof/zkMOFFeature.h"

#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/mof/zkMOFKategori.h"
#include "modules/mof/zkMOFLayer.h"

#include <algorithm>

namespace {

// A field the shape's layer has; shapes of an exchange file may lack some.
void mofSet(TGIS_Shape *Shp, const QString &sField, const QVariant &Value) {
  if (Shp->FindField(sField) >= 0) Shp->SetField(sField, Value);
}

}  // namespace

void TzkMOFFeature::Reset() {
  TzkFeature::Reset();
  for (QString &f : FsFld) f.clear();
  FsKategori.clear();
  FsLabel.clear();
  FiLabelSize = 8;
  FdLabelPosX = FdLabelPosY = 0;
  FColor = TGIS_Color(0xFFFF0000u);
  FsFont.clear();
  FiSym = 1;
}

// The casts let objects of different kinds be assigned to each other: a source that is no
// TzkMOFFeature gives its base part only, and this object's own values stay as they were.
void TzkMOFFeature::Assign(const TzkFeature &Src) {
  TzkFeature::Assign(Src);
  const auto *s = dynamic_cast<const TzkMOFFeature *>(&Src);
  if (!s) return;
  std::copy(std::begin(s->FsFld), std::end(s->FsFld), std::begin(FsFld));
  FColor = s->FColor;
  FsLabel = s->FsLabel;
  FiLabelSize = s->FiLabelSize;
  FdLabelPosX = s->FdLabelPosX;
  FdLabelPosY = s->FdLabelPosY;
  FsFont = s->FsFont;
  FiSym = s->FiSym;
}

void TzkMOFFeature::AssignFromShape(TGIS_Shape *Shp) {
  TzkFeature::AssignFromShape(Shp);
  if (!Shp) return;
  // The array counts from 0 but the field names from 1, so FsFld[0] is kept in StringFld1 and
  // FsFld[4] in StringFld5.
  for (int i = 0; i < 5; ++i) FsFld[size_t(i)] = Shp->GetFieldAsString(QStringLiteral("StringFld%1").arg(i + 1));
  FColor = TzkMOFDefsAbstract::ColorFromStored(Shp->GetFieldAsInt64(QStringLiteral("Color")));
  FsKategori = Shp->GetFieldAsString(QStringLiteral("Kategori"));
  FsLabel = Shp->GetFieldAsString(QStringLiteral("Etikett"));
  FiLabelSize = Shp->GetFieldAsInteger(QStringLiteral("EtiStrl"));
  // A stored label size of 0 counts as not set and gets the same default as Reset gives.
  if (FiLabelSize == 0) FiLabelSize = 8;
  FdLabelPosX = Shp->GetFieldAsFloat(QStringLiteral("LabelX"));
  FdLabelPosY = Shp->GetFieldAsFloat(QStringLiteral("LabelY"));
  FsFont = Shp->GetFieldAsString(QStringLiteral("Font"));
  FiSym = Shp->GetFieldAsInteger(QStringLiteral("Symbol"));
}

void TzkMOFFeature::AssignToShape(TGIS_Shape *Shp) {
  TzkFeature::AssignToShape(Shp);
  if (!Shp) return;
  for (int i = 0; i < 5; ++i) mofSet(Shp, QStringLiteral("StringFld%1").arg(i + 1), FsFld[size_t(i)]);
  mofSet(Shp, QStringLiteral("Color"), TzkMOFDefsAbstract::ColorToStored(FColor));
  mofSet(Shp, QStringLiteral("Kategori"), FsKategori);
  mofSet(Shp, QStringLiteral("Etikett"), FsLabel);
  mofSet(Shp, QStringLiteral("EtiStrl"), FiLabelSize);
  mofSet(Shp, QStringLiteral("LabelX"), FdLabelPosX);
  mofSet(Shp, QStringLiteral("LabelY"), FdLabelPosY);
  mofSet(Shp, QStringLiteral("Font"), FsFont);
  mofSet(Shp, QStringLiteral("Symbol"), FiSym);
}

QString TzkMOFFeature::displayNameAs(const QString &sKind) const {
  // An object of the tree lies in a container of its category; a window's copy may lie in the
  // category itself.
  const TzkFeature *p = Parent();
  // Tries the direct parent as the category first, then the parent's parent, which is the usual
  // place with a container in between.
  const auto *kat = dynamic_cast<const TzkMOFKategori *>(p);
  if (!kat && p) kat = dynamic_cast<const TzkMOFKategori *>(p->Parent());
  if (!kat) return sKind;
  const QString label = kat->DisplayLabel(*this);
  // Both texts go into one arg call, so a percent sign followed by a digit in the category's text
  // is not taken for a place marker.
  return label.isEmpty() ? QStringLiteral("%1 (%2)").arg(kat->Txt(), sKind) : label;
}

void TzkMOFPunkt::Reset() {
  TzkMOFFeature::Reset();
  FdRot = 0;
  FiSize = 10;
  FbSizeIsMeter = false;
}

// A line or polygon as the source fills the common attributes and leaves rotation and size
// untouched.
void TzkMOFPunkt::Assign(const TzkFeature &Src) {
  TzkMOFFeature::Assign(Src);
  if (const auto *s = dynamic_cast<const TzkMOFPunkt *>(&Src)) {
    FdRot = s->FdRot;
    FiSize = s->FiSize;
    FbSizeIsMeter = s->FbSizeIsMeter;
  }
}

void TzkMOFPunkt::AssignFromShape(TGIS_Shape *Shp) {
  TzkMOFFeature::AssignFromShape(Shp);
  if (!Shp) return;
  // The sign of the rotation is turned on reading and turned back on writing, so the two must be
  // changed together.
  FdRot = -Shp->GetFieldAsFloat(QStringLiteral("Rotation"));
  const int size = Shp->GetFieldAsInteger(QStringLiteral("Size"));
  FbSizeIsMeter = size >= 0;
  // The sign picks the unit before the limits apply: -10 becomes 10 points, -2 is raised to 4
  // points, 50 stays 50 metres, and 0 counts as metres and is raised to 5.
  FiSize = FbSizeIsMeter ? std::clamp(size, 5, 20239) : std::clamp(-size, 4, 32);
}

void TzkMOFPunkt::AssignToShape(TGIS_Shape *Shp) {
  TzkMOFFeature::AssignToShape(Shp);
  if (!Shp) return;
  mofSet(Shp, QStringLiteral("Rotation"), -FdRot);
  mofSet(Shp, QStringLiteral("Size"), FbSizeIsMeter ? std::clamp(FiSize, 5, 20239) : -std::clamp(FiSize, 4, 32));
  // X and Y repeat the position from the geometry and are not read back by AssignFromShape. A
  // shape without points has no first point to take, so its fields are left alone.
  if (Shp->GetNumParts() > 0 && Shp->GetPartSize(0) > 0) {
    const TGIS_Point p = Shp->GetFirstPoint();
    mofSet(Shp, QStringLiteral("X"), p.X);
    mofSet(Shp, QStringLiteral("Y"), p.Y);
  }
}

void TzkMOFLinje::Reset() {
  TzkMOFFeature::Reset();
  FiWidth = 40;
}

void TzkMOFLinje::Assign(const TzkFeature &Src) {
  TzkMOFFeature::Assign(Src);
  if (const auto *s = dynamic_cast<const TzkMOFLinje *>(&Src)) FiWidth = s->FiWidth;
}

void TzkMOFLinje::AssignFromShape(TGIS_Shape *Shp) {
  TzkMOFFeature::AssignFromShape(Shp);
  // The base method returns early for a null shape, but control still comes back here, so the test
  // is needed again.
  if (Shp) FiWidth = Shp->GetFieldAsInteger(QStringLiteral("Width"));
}

void TzkMOFLinje::AssignToShape(TGIS_Shape *Shp) {
  TzkMOFFeature::AssignToShape(Shp);
  if (Shp) mofSet(Shp, QStringLiteral("Width"), FiWidth);
}

void TzkMOFYta::Reset() {
  TzkMOFFeature::Reset();
  FiOutLineWidth = 20;
}

void TzkMOFYta::Assign(const TzkFeature &Src) {
  TzkMOFFeature::Assign(Src);
  if (const auto *s = dynamic_cast<const TzkMOFYta *>(&Src)) FiOutLineWidth = s->FiOutLineWidth;
}

void TzkMOFYta::AssignFromShape(TGIS_Shape *Shp) {
  TzkMOFFeature::AssignFromShape(Shp);
  if (Shp) FiOutLineWidth = Shp->GetFieldAsInteger(QStringLiteral("OutLine"));
}

void TzkMOFYta::AssignToShape(TGIS_Shape *Shp) {
  TzkMOFFeature::AssignToShape(Shp);
  if (Shp) mofSet(Shp, QStringLiteral("OutLine"), FiOutLineWidth);
}

// The raw pointer is taken before the move, since Item is empty afterwards. The object is filed by
// the field values it has now, so they must be filled in before the call; without a grouping it
// joins the list but not the tree.
void TzkMOFFeaturesAbstract::Add(std::unique_ptr<TzkFeature> Item) {
  TzkFeature *item = Item.get();
  item->SetParent(this);
  TzkFeature::Add(std::move(Item));
  const auto *f = dynamic_cast<const TzkMOFFeature *>(item);
  if (!f || !FFields || !FLevels) return;
  FNivaer.File(item, f->Flds(), *FFields, *FLevels);
}

QString TzkMOFFeaturesAbstract::LastChange(QString &sLastUser) const {
  QString last;
  sLastUser.clear();
  for (int i = 0; i < Count(); ++i) {
    const TzkFeature *f = Features(i);
    if (last.isEmpty() || f->AndradDen().compare(last, Qt::CaseInsensitive) > 0) {
      // An object without a date is passed over, so its user is not returned beside an empty date.
      // Dates are compared as text, which gives the latest one only if they are written with the
      // year first.
      if (f->AndradDen().isEmpty()) continue;
      last = f->AndradDen();
      sLastUser = f->AndradAv();
    }
  }
  return last;
}

void TzkMOFFeaturesAbstract::NivaerParams(TGIS_LayerVector *lay) {
  // A group's legend class shows its first object as it is drawn.
  FNivaer.NivaerParams(lay, [lay](TzkFeature *f) -> TGIS_Shape * {
    // The tree holds objects, while a legend needs shapes: the object's UId leads to its shape in
    // the layer, and a TzkMOFLayer then gives the shape its look. Null is returned without a layer
    // or a matching shape.
    TGIS_Shape *shp = lay ? lay->GetShape(f->UId()) : nullptr;
    if (auto *mof = dynamic_cast<TzkMOFLayer *>(lay); mof && shp) mof->ShapeLook(*shp);
    return shp;
  });
}
