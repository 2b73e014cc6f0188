/*
 * Finds a module, and its live layer, by class name without regard to case. The registry asks its
 * modules in list order, and each searches its own layers, building them first if needed. Four
 * slots own the modules while FItems only points to them, so both must change together through
 * setSlot.
 */
#include "core/zkProjectMyClasses.h"

#include "core/zkDefs.h"

#include <algorithm>

bool TzkProjectMyClass::ClassNameExists(const QString &sClassName) const {
  return FlstClassNames.contains(sClassName, Qt::CaseInsensitive);
}

TzkProjectLayer TzkProjectMyClass::FindLayer(const QString &sClassName, const QString &, QTreeWidgetItem *,
                                             TzkSplash &Progress) {
  // GetLayers runs only while there is no list yet; an existing list is searched as it stands.
  const std::vector<TGIS_Layer *> *layers = FlstLayers ? FlstLayers.get() : GetLayers(Progress);
  if (!layers) return {};
  for (TGIS_Layer *lay : *layers)
    if (auto *zl = dynamic_cast<TzkLayer *>(lay); zl && zl->ClassName().compare(sClassName, Qt::CaseInsensitive) == 0)
      return {lay, HandOut(lay)};
  return {};
}

QString TzkProjectMyClass::FindSameBy(TGIS_Layer *) { return {}; }

void TzkProjectMyClasses::setSlot(std::unique_ptr<TzkProjectMyClass> &slot, TzkProjectMyClass *value) {
  // Without this return the object would be destroyed and its dangling pointer stored again.
  if (slot.get() == value) return;
  if (slot) {
    // The pointer leaves the list before its object dies. Replacing A by B in a list A, C gives C,
    // B, so the search order changes too.
    FItems.erase(std::remove(FItems.begin(), FItems.end(), slot.get()), FItems.end());
    // Out of the slot before it goes, so that its destructor finds the slot empty.
    std::unique_ptr<TzkProjectMyClass> old = std::move(slot);
  }
  slot.reset(value);
  if (value && std::find(FItems.begin(), FItems.end(), value) == FItems.end()) FItems.push_back(value);
}

void TzkProjectMyClasses::Clear() {
  SetMOFDefsObject(nullptr);
  SetMIRDefsObject(nullptr);
  SetTKPDefsObject(nullptr);
  SetRBPISDefsObject(nullptr);
  FItems.clear();
}

TzkProjectMyClass *TzkProjectMyClasses::FindClassName(const QString &sClassName) const {
  for (TzkProjectMyClass *m : FItems)
    if (m->ClassNameExists(sClassName)) return m;
  return nullptr;
}

TzkProjectLayer TzkProjectMyClasses::FindLayer(const QString &sClassName, const QString &sSameBy, QTreeWidgetItem *Node,
                                               TzkSplash &Progress) const {
  // Both own-theme modules know the same classes: each is asked until one has the layer.
  for (TzkProjectMyClass *m : FItems)
    if (m->ClassNameExists(sClassName))
      if (TzkProjectLayer found = m->FindLayer(sClassName, sSameBy, Node, Progress); found.Layer) {
        // Tells the caller which module to give the layer back to through TakeBack.
        found.From = m;
        return found;
      }
  return {};
}
