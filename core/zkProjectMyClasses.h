#pragma once
// The registry of the plan modules that keep their data in databases of their own. A saved project
// stores such a module's layer by its class name; the registry finds the module and its live layer.
#include "kit/GisLayer.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTreeWidgetItem;
class TGIS_Layer;
class TzkProjectMyClass;
class TzkSplash;

// A module's layer found for a project item. Own holds it when the module handed it over, the
// caller owning it from then on; it is null for a layer the module does not own (a map holds it).
// From is the module that found it, which takes back a handed-over layer the map could not place.
struct TzkProjectLayer {
  TGIS_Layer *Layer = nullptr;
  std::unique_ptr<TGIS_Layer> Own;
  TzkProjectMyClass *From = nullptr;
};

// Base of the four module objects.
class TzkProjectMyClass {
public:
  TzkProjectMyClass() = default;
  virtual ~TzkProjectMyClass() = default;
  Q_DISABLE_COPY(TzkProjectMyClass)

  const QStringList &ClassNames() const { return FlstClassNames; }
  // Null until GetLayers made it; the layers are not owned.
  const std::vector<TGIS_Layer *> *Layers() const { return FlstLayers.get(); }
  bool ClassNameExists(const QString &sClassName) const;

  // Node (the project item's legend node) is read during the call only, never kept.
  // Progress shows what opening the module's data makes. A layer the module owns is handed over.
  virtual TzkProjectLayer FindLayer(const QString &sClassName, const QString &sSameBy, QTreeWidgetItem *Node,
                                    TzkSplash &Progress);
  virtual QString FindSameBy(TGIS_Layer *lay);
  virtual const std::vector<TGIS_Layer *> *GetLayers(TzkSplash &Progress) = 0;
  // Takes back a layer FindLayer handed over that the caller could not place; a module that
  // hands over nothing lets it go.
  virtual void TakeBack(std::unique_ptr<TGIS_Layer> lay) { lay.reset(); }

protected:
  // Hands over a layer of the list that the module owns; null for one it does not own.
  virtual std::unique_ptr<TGIS_Layer> HandOut(TGIS_Layer *lay) {
    (void)lay;
    return nullptr;
  }

  QStringList FlstClassNames;
  std::unique_ptr<std::vector<TGIS_Layer *>> FlstLayers;
};

// Owns its module objects; each non-null property object is in the list once, and nothing else is.
class TzkProjectMyClasses {
public:
  TzkProjectMyClasses() { Clear(); }
  ~TzkProjectMyClasses() { Clear(); }
  Q_DISABLE_COPY(TzkProjectMyClasses)

  TzkProjectMyClass *MOFDefsObject() const { return FMOFDefsObject.get(); }
  TzkProjectMyClass *MIRDefsObject() const { return FMIRDefsObject.get(); }
  TzkProjectMyClass *TKPDefsObject() const { return FTKPDefsObject.get(); }
  TzkProjectMyClass *RBPISDefsObject() const { return FRBPISDefsObject.get(); }
  // The registry takes the object written; writing another object frees the current one, writing
  // null frees it, writing the current one again changes nothing.
  void SetMOFDefsObject(TzkProjectMyClass *Value) { setSlot(FMOFDefsObject, Value); }
  void SetMIRDefsObject(TzkProjectMyClass *Value) { setSlot(FMIRDefsObject, Value); }
  void SetTKPDefsObject(TzkProjectMyClass *Value) { setSlot(FTKPDefsObject, Value); }
  void SetRBPISDefsObject(TzkProjectMyClass *Value) { setSlot(FRBPISDefsObject, Value); }

  // Frees the four module objects and empties the list.
  void Clear();
  int Count() const { return int(FItems.size()); }
  TzkProjectMyClass *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)); }
  TzkProjectMyClass *FindClassName(const QString &sClassName) const;
  // The first layer that a module knowing the class finds, asked in list order.
  TzkProjectLayer FindLayer(const QString &sClassName, const QString &sSameBy, QTreeWidgetItem *Node,
                            TzkSplash &Progress) const;

private:
  void setSlot(std::unique_ptr<TzkProjectMyClass> &slot, TzkProjectMyClass *value);

  std::unique_ptr<TzkProjectMyClass> FMOFDefsObject;
  std::unique_ptr<TzkProjectMyClass> FMIRDefsObject;
  std::unique_ptr<TzkProjectMyClass> FTKPDefsObject;
  std::unique_ptr<TzkProjectMyClass> FRBPISDefsObject;
  std::vector<TzkProjectMyClass *> FItems;  // the slots' objects, not owned
};
