/*
 * Keeps a tree of plan features in which a node owns its children but refers to its parent, layer
 * and replica by plain pointer. Attributes come in from a shape through AssignFromShape and go
 * back with AssignToShape; in between the object holds a layer and a uid, and looks the shape up
 * again when a text needs it. For a merge, ReplicaValidate walks the imported tree beside the
 * local one and leaves a verdict on the imported nodes, which ReplicaText and ReplicaCompareText
 * put into words. A child's Parent must be set before DocsDir can inherit a folder.
 */
#include "editing/zkFeature.h"

#include "core/zkDefs.h"
#include "editing/zkFeatureDocs.h"
#include "editing/zkFormatFloat.h"
#include "editing/zkLayerFields.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace {

const QString kOrigId = QStringLiteral("Orig_Id");

// The text of an optional field; empty when the shape has no such field.
QString fieldText(const TGIS_Shape *shp, const QString &name) {
  return shp && shp->FindField(name) >= 0 ? shp->GetFieldAsString(name) : QString();
}

// The documents a feature's folder holds when both the base folder and the GUID folder exist;
// false when there is no such list.
bool docsOf(const QString &sBase, const QString &sGUID, TzkFeatureDocs &docs) {
  // The GUID form is checked before the path is built, so a GUID text with slashes or dots cannot
  // lead to another folder. An existing but empty folder still gives true with no documents, which
  // ReplicaValidate tells apart from a missing one.
  if (sBase.isEmpty() || !zkIsBracedGUID(sGUID)) return false;
  const QString dir = sBase + QLatin1Char('/') + sGUID;
  if (!QFileInfo(sBase).isDir() || !QFileInfo(dir).isDir()) return false;
  docs.BuildList(dir);
  return true;
}

}  // namespace

// Reset is not called here because a virtual call in a base constructor would not reach the
// subclass; Create calls it once the whole object exists.
TzkFeature::TzkFeature(TBuild) {}

TzkFeature::~TzkFeature() = default;

// ---- overridable operations

void TzkFeature::Add(std::unique_ptr<TzkFeature> Item) {
  // A null item is dropped, since the loops over the children dereference every entry without a
  // test.
  if (Item) FlstFeatures.push_back(std::move(Item));
}

// The pointers are copied as they stand: the copy names the same parent, layer and replica, but is
// not put into that parent's list of children.
void TzkFeature::Assign(const TzkFeature &Src) {
  FUId = Src.FUId;
  FsBeskr = Src.FsBeskr;
  FsGUID = Src.FsGUID;
  FEditAction = Src.FEditAction;
  FiBredd = Src.FiBredd;
  FsName = Src.FsName;
  FsAndradDen = Src.FsAndradDen;
  FsAndradAv = Src.FsAndradAv;
  FLayer = Src.FLayer;
  FParent = Src.FParent;
  FReplica = Src.FReplica;
  FReplicaAction = Src.FReplicaAction;
  FReplicaDocAction = Src.FReplicaDocAction;
  FbDeleted = Src.FbDeleted;
}

void TzkFeature::AssignFromShape(TGIS_Shape *Shp) {
  // Without a shape the link to the layer is cut, while the name, GUID and other attributes keep
  // their values.
  if (!Shp) {
    FUId = -1;
    FLayer = nullptr;
    return;
  }
  FUId = Shp->Uid();
  FLayer = Shp->Layer();
  FsGUID = Shp->GetFieldAsString(QStringLiteral("GUID"));
  // Namn and BreddM are optional: when the layer lacks the field, the object keeps the value it
  // had.
  if (Shp->FindField(QStringLiteral("Namn")) >= 0) FsName = Shp->GetFieldAsString(QStringLiteral("Namn"));
  // Exchange shapefiles split long descriptions over Beskr1 .. Beskr4.
  FsBeskr = Shp->GetFieldAsString(QStringLiteral("Beskr"));
  // The parts are appended in number order with no separator, so a text cut in the middle of a
  // word joins up again.
  for (const char *part : {"Beskr1", "Beskr2", "Beskr3", "Beskr4"})
    if (Shp->FindField(QLatin1String(part)) >= 0) FsBeskr += Shp->GetFieldAsString(QLatin1String(part));
  if (Shp->FindField(QStringLiteral("BreddM")) >= 0) FiBredd = Shp->GetFieldAsInteger(QStringLiteral("BreddM"));
  FsAndradDen = Shp->GetFieldAsString(QStringLiteral("AndradDen"));
  FsAndradAv = Shp->GetFieldAsString(QStringLiteral("AndradAv"));
  // A shape counts as deleted when the kit has marked it so or when Borttag holds 2. AssignToShape
  // does not write this state back.
  FbDeleted = Shp->IsDeleted() || Shp->GetFieldAsInteger(QStringLiteral("Borttag")) == 2;
  // Only the display layers carry the edit action; a value that is no action reads as none.
  const int action = Shp->FindField(kOrigId) >= 0 ? Shp->GetFieldAsInteger(kOrigId) : 0;
  // The range test comes before the cast: 3 becomes eaDelete, while 412 lies outside 0 to 3 and
  // becomes eaNone.
  FEditAction = action >= eaNone && action <= eaDelete ? TzkFeatureEditAction(action) : eaNone;
}

void TzkFeature::AssignToShape(TGIS_Shape *Shp) {
  if (!Shp) return;
  FUId = Shp->Uid();
  FLayer = Shp->Layer();
  // The writes go through the pointer that MakeEditable returns, not through Shp.
  TGIS_Shape *s = Shp->MakeEditable();
  // GUID() makes an identity if there is none yet, so the object and the stored shape share it
  // from here on.
  s->SetField(QStringLiteral("GUID"), GUID());
  if (s->FindField(QStringLiteral("Namn")) >= 0) s->SetField(QStringLiteral("Namn"), FsName);
  s->SetField(QStringLiteral("Beskr"), FsBeskr);
  if (s->FindField(QStringLiteral("BreddM")) >= 0) s->SetField(QStringLiteral("BreddM"), FiBredd);
  s->SetField(QStringLiteral("AndradDen"), FsAndradDen);
  s->SetField(QStringLiteral("AndradAv"), FsAndradAv);
  if (s->FindField(kOrigId) >= 0) s->SetField(kOrigId, int(FEditAction));
}

std::unique_ptr<TzkFeature> TzkFeature::Extract(const TzkFeature *Item) {
  const int i = IndexOf(Item);
  if (i < 0) return nullptr;
  // Moving the pointer out leaves an empty slot, which the erase removes at once; the order of the
  // other children stays. The Parent of the extracted feature is not changed.
  std::unique_ptr<TzkFeature> f = std::move(FlstFeatures[size_t(i)]);
  FlstFeatures.erase(FlstFeatures.begin() + i);
  return f;
}

QString TzkFeature::DisplayName() const { return FsName; }

// Searches the direct children, not deeper levels. Features without a shape hold -1, so that value
// finds the first of them.
TzkFeature *TzkFeature::Find(TGIS_Uid iUId) const {
  for (const auto &f : FlstFeatures)
    if (f->UId() == iUId) return f.get();
  return nullptr;
}

TzkFeature *TzkFeature::Find(const QString &sGUID) {
  for (const auto &f : FlstFeatures)
    if (f->GUID() == sGUID) return f.get();
  return nullptr;
}

void TzkFeature::ReplicaValidate(TzkFeature *Orig) {
  FReplica = Orig;
  FReplicaAction = raNone;
  FReplicaDocAction = rdaNone;
  // Without a local counterpart the pending edit decides: eaNone and eaNew give raNew, eaEdit
  // gives raEdit. An imported feature that is deleted or marked eaDelete stays raNone, as there is
  // nothing here to remove.
  if (!Orig) {
    if (!FbDeleted) {
      if (FEditAction == eaNone || FEditAction == eaNew) FReplicaAction = raNew;
      else if (FEditAction == eaEdit) FReplicaAction = raEdit;
    }
  } else if (FbDeleted && Orig->Deleted()) {
    // both gone: nothing to do
  } else if (FbDeleted) {
    FReplicaAction = raDelete;
  } else if (Orig->Deleted()) {
    FReplicaAction = raOrigDelete;
  } else {
    // The date-time texts sort in time order.
    const int cmp = zkCompareTextAscii(FsAndradDen, Orig->AndradDen());
    // The later change wins, and equal texts leave raNone. With "2024-05-02" imported and
    // "2024-05-01" local, cmp is positive and the result is raEdit; swapped, it is raOrigEdit. A
    // side whose pending edit is a deletion does not win by its date.
    if (cmp > 0 && FEditAction != eaDelete) FReplicaAction = raEdit;
    else if (cmp < 0 && Orig->EditAction() != eaDelete) FReplicaAction = raOrigEdit;
    // Only names are compared, not contents or dates.
    const QString guid = GUID();
    TzkFeatureDocs a, b;
    // Documents are compared apart from the dates, so a feature can be unchanged in its attributes
    // and still get rdaDocChanged.
    const bool hasA = docsOf(DocsDir(), guid, a), hasB = docsOf(Orig->DocsDir(), guid, b);
    if (hasA != hasB) {
      FReplicaDocAction = rdaDocChanged;
    } else if (hasA) {
      bool differ = a.Count() != b.Count();
      // The count is compared first, then names are looked up one way. For a.pdf and b.pdf against
      // a.pdf and c.pdf both counts are 2, but b.pdf is not found, so the lists differ.
      for (int i = 0; i < a.Count() && !differ; ++i) differ = b.Find(a.Items(i)->FileName()) == nullptr;
      if (differ) FReplicaDocAction = rdaDocChanged;
    }
  }
  // Children are matched by GUID within the matched parent; when the parent has no counterpart,
  // its children are judged without one too. Local children missing from the import are not
  // visited.
  for (const auto &child : FlstFeatures) child->ReplicaValidate(Orig ? Orig->Find(child->GUID()) : nullptr);
}

// The children and the own documents folder are left alone; Clear and SetDocsDir handle those.
void TzkFeature::Reset() {
  FParent = nullptr;
  FUId = -1;
  FsBeskr.clear();
  FsName.clear();
  FsGUID.clear();
  FsAndradDen.clear();
  FsAndradAv.clear();
  FEditAction = eaNone;
  FiBredd = 0;
  FReplica = nullptr;
  FReplicaAction = raNone;
  FReplicaDocAction = rdaNone;
  FLayer = nullptr;
  FbDeleted = false;
}

// ---- children

TzkFeature *TzkFeature::FeaturesGet(int i) const {
  if (i < 0 || i >= Count()) throw Exception(QStringLiteral("List index out of bounds (%1)").arg(i));
  return FlstFeatures[size_t(i)].get();
}

int TzkFeature::IndexOf(const TzkFeature *f) const {
  for (int i = 0; i < Count(); ++i)
    if (FlstFeatures[size_t(i)].get() == f) return i;
  return -1;
}

// Deleted children keep their place in the list, so this number can be lower than Count and is no
// upper bound for Features.
int TzkFeature::CountExistant() const {
  return int(std::count_if(FlstFeatures.begin(), FlstFeatures.end(), [](const auto &f) { return !f->Deleted(); }));
}

TzkFeature *TzkFeature::FirstExistant() const {
  for (const auto &f : FlstFeatures)
    if (!f->Deleted()) return f.get();
  return nullptr;
}

TzkFeature *TzkFeature::SelectedPostDeletion(const TzkFeature *Cand) const {
  const int at = IndexOf(Cand);
  if (at < 0) return nullptr;
  // With children A, B (deleted), C and D and Cand = C, the search skips B and returns A. If A
  // were deleted too, the second loop would return D.
  for (int i = at - 1; i >= 0; --i)
    if (!FlstFeatures[size_t(i)]->Deleted()) return FlstFeatures[size_t(i)].get();
  for (int i = at + 1; i < Count(); ++i)
    if (!FlstFeatures[size_t(i)]->Deleted()) return FlstFeatures[size_t(i)].get();
  return nullptr;
}

void TzkFeature::SortOnName() {
  // The sort ignores case and is stable, so equal names keep their order. Indexes taken earlier no
  // longer hold afterwards, but pointers to the children do.
  std::stable_sort(FlstFeatures.begin(), FlstFeatures.end(), [](const auto &a, const auto &b) {
    return QString::localeAwareCompare(a->Name().toLower(), b->Name().toLower()) < 0;
  });
}

// ---- texts

TGIS_Shape *TzkFeature::Shape() const {
  return FLayer && FUId >= 0 ? FLayer->GetShape(FUId) : nullptr;
}

std::pair<QString, QString> TzkFeature::ChangeBy(bool &bCreated, bool &bFound) const {
  bCreated = false;
  bFound = true;
  // A feature not tied to a shape has no creation fields to consult, so its own values are given
  // as a change.
  if (FUId < 0 || !FLayer) return {FsAndradAv, FsAndradDen};
  const TGIS_Shape *shp = Shape();
  if (!shp) {
    bFound = false;
    return {};
  }
  const QString skapadDen = fieldText(shp, QStringLiteral("SkapadDen"));
  // The feature counts as just created while its change date equals SkapadDen. A layer without
  // SkapadDen gives an empty text here, so a dated feature then reads as changed.
  if (skapadDen != FsAndradDen) return {fieldText(shp, QStringLiteral("AndradAv")), FsAndradDen};
  bCreated = true;
  return {fieldText(shp, QStringLiteral("SkapadAv")), skapadDen};
}

QString TzkFeature::ChangeString() const {
  bool created = false, found = false;
  const auto [who, when] = ChangeBy(created, found);
  if (!found) return {};
  // Both texts are filled in by one arg call, so a "%2" inside a user name is not taken for a
  // place marker.
  return (created ? QStringLiteral("Skapad av %1 den %2") : QStringLiteral("Ändrad av %1 den %2")).arg(who, when);
}

QString TzkFeature::ChangeStringShort() const {
  bool created = false, found = false;
  const auto [who, when] = ChangeBy(created, found);
  if (!found) return {};
  return QStringLiteral("(%1/%2)").arg(who, when);
}

QString TzkFeature::LengthText() const {
  const TGIS_Shape *shp = FUId > 0 ? Shape() : nullptr;
  if (!shp) return QStringLiteral("<>");
  // A stored LangdKM takes precedence over the length measured from the geometry.
  if (shp->FindField(QStringLiteral("LangdKM")) >= 0)
    return QStringLiteral("Längd (km): %1").arg(shp->GetFieldAsFloat(QStringLiteral("LangdKM")), 0, 'f', 0);
  const double l = shp->Length();
  // The measured length is taken as metres and shown more coarsely as it grows: 4200 gives 4200 m,
  // 7350 gives 7.35 km with two decimals, and 23400 gives 23 km.
  if (l < 5000) return QStringLiteral("Längd (m): %1").arg(l, 0, 'f', 0);
  if (l < 15000) return zkFormatFloatShown(QStringLiteral("Längd (km): %.2f"), l / 1000);
  return QStringLiteral("Längd (km): %1").arg(l / 1000, 0, 'f', 0);
}

QString TzkFeature::ReplicaText() const {
  QString s;
  switch (FReplicaAction) {
  case raNone: s = QStringLiteral("Oförändrad"); break;
  case raNew: s = QStringLiteral("Skapad externt"); break;
  case raEdit: s = QStringLiteral("Ändrad externt"); break;
  case raOrigEdit: s = QStringLiteral("Ändrad på denna dator"); break;
  case raDelete: s = QStringLiteral("Borttagen externt"); break;
  case raOrigDelete: s = QStringLiteral("Borttagen på denna dator"); break;
  default: s = QStringLiteral("Okänt ursprung"); break;
  }
  if (FReplicaDocAction == rdaDocChanged) s += QStringLiteral(". Dokument ändrade/tillagda/borttagna");
  else if (FReplicaDocAction != rdaNone) s += QStringLiteral(". Okänt hantering av dokument");
  return s;
}

QString TzkFeature::ReplicaCompareText() const {
  if (!FLayer) return {};
  const TGIS_Shape *own = Shape();
  const TGIS_Shape *other = FReplica ? FReplica->Shape() : nullptr;
  QStringList lines;
  if (own && other) {
    // The fields of the feature's own layer lead; one that the other shape lacks compares as
    // empty. Own value first, a line reads like "Namn: Norra -> Södra".
    for (int i = 0; i < FLayer->FieldCount(); ++i) {
      const QString name = FLayer->FieldInfo(i).Name;
      const QString a = fieldText(own, name), b = fieldText(other, name);
      if (a != b) lines << QStringLiteral("%1: %2 -> %3").arg(name, a, b);
    }
  } else if (own) {
    for (int i = 0; i < FLayer->FieldCount(); ++i) {
      const QString name = FLayer->FieldInfo(i).Name;
      lines << QStringLiteral("%1: %2").arg(name, fieldText(own, name));
    }
  } else if (other) {
    // A shape in other proves that FReplica and its layer are set, as Shape returns null without a
    // layer.
    const TGIS_LayerVector *lay = FReplica->Layer();
    for (int i = 0; i < lay->FieldCount(); ++i) {
      const QString name = lay->FieldInfo(i).Name;
      lines << QStringLiteral("%1: %2").arg(name, fieldText(other, name));
    }
  }
  return lines.join(QLatin1Char('\n'));
}

// ---- identity and folders

QString TzkFeature::GUID() {
  // The new GUID is kept in the object, so later calls return the same one; it reaches the shape
  // with AssignToShape. Use GUIDStored to look without making one.
  if (FsGUID.isEmpty()) FsGUID = TzkDefs::GUIDGetNew();
  return FsGUID;
}

QString TzkFeature::DocsDir() const {
  // The walk starts at the feature itself and follows Parent, so a folder set on the root serves
  // the whole tree.
  for (const TzkFeature *f = this; f; f = f->Parent())
    if (!f->FsDocsDir.isEmpty()) return f->FsDocsDir;
  return {};
}

QString TzkFeature::DocsFolder() {
  const QString base = DocsDir();
  const QString guid = GUID();
  if (base.isEmpty() || !zkIsBracedGUID(guid)) return {};
  return base + QLatin1Char('/') + guid;
}

void TzkFeature::EditActionsClear(TGIS_LayerVector *Lay) {
  if (!Lay || Lay->FindField(kOrigId) < 0) return;
  for (TGIS_Shape *shp : Lay->Loop()) {
    // Shapes that are empty already are skipped, so they are not made editable for nothing. A
    // source uid of 2 left in the field would otherwise read as eaEdit.
    if (shp->GetField(kOrigId).isNull()) continue;
    shp->MakeEditable()->SetField(kOrigId, QVariant());
  }
}
