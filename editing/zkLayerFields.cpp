/*
 * Turns rows of a field table into owned definitions and checks or rebuilds a layer's schema by
 * them. The overloads that take both a layer and rows clear the list first, then run the plain
 * form on the new rows. Fix settles the existing fields first, by keeping, renaming or retyping
 * them, then deletes, adds and saves, and lets Check judge the result.
 */
#include "editing/zkLayerFields.h"

#include "kit/GisException.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"

#include <QStringList>

// Letters fold to upper case, and the first differing character decides. When one text begins the
// other, the shorter comes first: "ab" against "ABC" gives -1. Letters outside a-z are compared as
// they are, so "å" and "Å" differ.
int zkCompareTextAscii(const QString &a, const QString &b) {
  const auto fold = [](char16_t c) -> char16_t { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t x = fold(a.at(i).unicode()), y = fold(b.at(i).unicode());
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

TzkLayerField::TzkLayerField(const TzkFld &Fld)
    : FsName(Fld.Name), FsOldNames(Fld.OldNames), FFldType(Fld.FldType), FiLength(Fld.Length), FiDec(Fld.Dec) {}

TzkLayerField *TzkLayerFields::ItemsGet(int i) const {
  if (i < 0 || i >= Count()) throw Exception(QStringLiteral("List index out of bounds (%1)").arg(i));
  return FItems[size_t(i)].get();
}

void TzkLayerFields::Add(const TzkFld &Fld) { FItems.push_back(std::make_unique<TzkLayerField>(Fld)); }

void TzkLayerFields::AddFields(TzkFlds arrFlds) {
  for (const TzkFld &f : arrFlds) Add(f);
}

void TzkLayerFields::AddFields(TGIS_LayerVector *Layer, TzkFlds arrFlds) {
  Clear();
  AddFields(arrFlds);
  AssignTo(Layer);
}

void TzkLayerFields::AssignTo(TGIS_LayerVector *Layer) const {
  Layer->ClearFields();
  for (const auto &d : FItems) Layer->AddField(d->Name(), d->FldType(), d->Length(), d->Dec());
}

const TzkLayerField *TzkLayerFields::FindDef(const QString &sName) const {
  for (const auto &d : FItems)
    if (zkSameTextAscii(d->Name(), sName)) return d.get();
  return nullptr;
}

namespace {

// Gives a field the kind of its definition under the definition's name: a new field takes the
// values over, converted, and the old one goes (the field moves to the end).
void retype(TGIS_LayerVector *Layer, const QString &sName, const TzkLayerField &Def) {
  QString tmp = sName + QStringLiteral("_old");
  // Looks for a free name: "Kod_old", then "Kod_old1", "Kod_old2" and so on. The old field must
  // step aside first, as the new one may need the same name.
  for (int n = 1; Layer->FindField(tmp) >= 0; ++n) tmp = sName + QStringLiteral("_old%1").arg(n);
  Layer->RenameField(sName, tmp, Layer->FieldInfo(Layer->FindField(sName)).Width,
                     Layer->FieldInfo(Layer->FindField(sName)).Decimals);
  Layer->AddField(Def.Name(), Def.FldType(), Def.Length(), Def.Dec());
  for (TGIS_Shape *shp : Layer->Loop()) {
    const QVariant v = shp->GetField(tmp);
    // An unset value is skipped; converting it would write an empty text or 0 instead.
    if (!v.isValid() || v.isNull()) continue;
    if (Def.FldType() == TGIS_FieldType::String) shp->SetField(Def.Name(), v.toString());
    else shp->SetField(Def.Name(), v.toDouble());
  }
  Layer->DeleteField(tmp);
}

}  // namespace

bool TzkLayerFields::Check(TGIS_LayerVector *Layer) const {
  Layer->Open();
  for (int i = 0; i < Layer->FieldCount(); ++i) {
    const TGIS_FieldInfo &f = Layer->FieldInfo(i);
    const TzkLayerField *d = FindDef(f.Name);
    if (!d) return false;
    // The kind must match too, but width counts for String alone: a Number of width 8 passes
    // against a definition of 10.
    if (f.FieldType != d->FldType()) return false;
    if (f.FieldType == TGIS_FieldType::String && d->Length() != f.Width) return false;
  }
  for (const auto &d : FItems)
    if (Layer->FindField(d->Name()) < 0) return false;
  return true;
}

bool TzkLayerFields::Check(TGIS_LayerVector *Layer, TzkFlds arrFlds) {
  Clear();
  AddFields(arrFlds);
  return Check(Layer);
}

bool TzkLayerFields::Fix(TGIS_LayerVector *Layer) {
  Layer->Open();
  // The names are copied before the loop because retyping moves fields to the end; each field is
  // then found by name, not by a stale index.
  QStringList names;
  for (int i = 0; i < Layer->FieldCount(); ++i) names << Layer->FieldInfo(i).Name;
  QStringList toDelete;
  for (const QString &name : names) {
    const TGIS_FieldInfo f = Layer->FieldInfo(Layer->FindField(name));
    const TzkLayerField *def = FindDef(name);
    QString newName = name;
    if (def) {
      const bool redefine = f.FieldType != def->FldType() ||
                            (f.FieldType == TGIS_FieldType::String && f.Width != def->Length());
      if (!redefine) continue;
    } else {
      const QString upper = name.toUpper();
      for (const auto &d : FItems)
        if (d->OldNames().toUpper().contains(upper)) {
          def = d.get();
          break;
        }
      // A field no definition claims goes; so does an older form whose new name the layer
      // already has (that field holds the current values and a rename would collide).
      if (!def || Layer->FindField(def->Name()) >= 0) {
        toDelete << name;
        continue;
      }
      // With "KOD" in the old names of the definition Typ, a layer field "kod" becomes "Typ",
      // provided the layer has no such field yet.
      newName = def->Name();
    }
    // A rename cannot change the kind, so this case copies the values into a new field, which also
    // gets the definition's name.
    if (f.FieldType != def->FldType()) {
      retype(Layer, name, *def);
      continue;
    }
    // The kit's rename redefines width and decimals; a field keeps its kind and its values.
    Layer->RenameField(name, newName, def->Length(), def->Dec());
  }
  for (const QString &name : toDelete) Layer->DeleteField(name);
  for (const auto &d : FItems)
    if (Layer->FindField(d->Name()) < 0) Layer->AddField(d->Name(), d->FldType(), d->Length(), d->Dec());
  Layer->SaveAll();
  return Check(Layer);
}

bool TzkLayerFields::Fix(TGIS_LayerVector *Layer, TzkFlds arrFlds) {
  Clear();
  AddFields(arrFlds);
  return Fix(Layer);
}
