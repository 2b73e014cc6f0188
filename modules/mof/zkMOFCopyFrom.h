#pragma once
// "Kopiera ifrån ...": the sources of existing geometry a category can be filled from (the public
// land-use theme of its template, the sameby's grazing-land division, theme files the user opens,
// among them culture inventories) and the run that turns their points, lines and polygons into
// new, unsaved objects of the category through the module's plan.
#include "kit/GisTypes.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;
class TzkMOFFeature;
class TzkMOFKategori;
class TzkMOFPlan;
class TzkSplash;

// The public land-use theme of a template's theme name for the own sameby, captioned with the
// category's text; null when the downloaded data lack it. Set by the program (the window that
// knows the downloaded data is a later folder).
using TzkMOFPublicThemeFn = std::function<std::unique_ptr<TGIS_LayerVector>(const QString &sName, const QString &sTxt)>;
TzkMOFPublicThemeFn &zkMOFPublicThemeHook();

// Culture inventories: the table "KartObjektLista" of an Access file, or a CSV file with a column
// "KartObjekt", as a point layer.
class TzkMOFCopyFromGaaltijeKultur {
public:
  // The culture objects of the file, or null (missing file, other extension, no such table, a
  // read that fails). The caller owns the layer; MyLayer names it until the next Open.
  std::unique_ptr<TGIS_LayerVector> Open(const QString &sPath);
  TGIS_LayerVector *MyLayer() const { return FMyLayer; }
  // Whether the map object is already in kat, or was already asked for in this run (so one
  // object is copied at most once); false when kat has no field captioned "KartObjekt".
  bool KartObjektExists(TzkMOFKategori *kat, const QString &sKartObjekt);
  // The next run reads the category's map objects again.
  void RunReset();

private:
  TGIS_LayerVector *FMyLayer = nullptr;
  bool FbListBuilt = false;
  QSet<QString> FlstKartObjekt;
  QString FsFldKartObjekt;
};

// One source: its caption and its layers (owned).
struct TzkMOFCopySource {
  QString Caption;
  std::vector<std::unique_ptr<TGIS_LayerVector>> Layers;
  void Clear() {
    Caption.clear();
    Layers.clear();
  }
};

class TzkMOFCopyFrom {
public:
  // Plan holds Kategori; Template is its built-in template, null when its name matches none.
  TzkMOFCopyFrom(TzkMOFPlan *Plan, TzkMOFKategori *Kategori, const TzkMOFKategori *Template);
  ~TzkMOFCopyFrom();

  TzkMOFKategori *Kategori() const { return FKategori; }
  // 0, 1 and 2 for sources 1 to 3.
  TzkMOFCopySource &Source(int i) { return FSources[size_t(i)]; }
  // Sources 1 and 2 from the template: the public theme (through the hook), the grazing-land
  // files under sPlanRoot scoped to the template's cause, and for "Fasta anläggningar" or
  // "Flyttleder" the sameby's facilities or route stretches (their database left scoped to the
  // sameby). The own land-use themes add
  // the surrounding factors' points (source 3) or lines ("Stängsel", source 2) of the category.
  // Otherwise source 3 is "<>" and empty.
  void BuildSources(const QString &sPlanRoot, TzkSplash &Progress);
  // The first source with layers, else 2 (source 3).
  int FirstSource() const;
  // Source 3 from the chosen files: a culture inventory first, else any vector layer the kit
  // opens; what opens nothing is left out. Whether any layer opened.
  bool OpenFree(const QStringList &lstFiles);

  // Every shape of the source's layers, in order, made a new object of the category when the
  // category holds its kind; a stop request in Progress ends the run. The number of objects made.
  int Copy(int iSource, TzkSplash &Progress);
  // Messages of failed additions.
  const QStringList &Log() const { return FlstLog; }

private:
  // One shape into a new object; false when it is declined or the plan refuses it.
  bool copyShape(TGIS_LayerVector *Lay, TGIS_Shape *Shp, int iKind);
  void fieldsAssign(TGIS_LayerVector *Lay, TGIS_Shape *Shp, TzkMOFFeature *Obj) const;
  // An attribute text that is only an alias of a value of its field's list becomes that value.
  void valuesResolve(TzkMOFFeature *Obj) const;
  void stretchAssign(TGIS_Shape *Shp, TzkMOFFeature *Obj) const;
  void facilityAssign(TGIS_Shape *Shp, TzkMOFFeature *Obj) const;
  void cultureAssign(TGIS_LayerVector *Lay, TGIS_Shape *Shp, TzkMOFFeature *Obj) const;

  TzkMOFPlan *FPlan;
  TzkMOFKategori *FKategori;
  const TzkMOFKategori *FKategoriStd;
  TzkMOFCopySource FSources[3];
  TzkMOFCopyFromGaaltijeKultur FGaaltijeKultur;
  // The facilities or stretch copy among source 2's layers, and the routes the stretches belong to.
  const TGIS_LayerVector *FlayAnlaggning = nullptr;
  const TGIS_LayerVector *FlayFlyttStracka = nullptr;
  std::unique_ptr<TGIS_LayerVector> FlayFlyttLed;
  // The surrounding-factors copy, in source 2 or 3.
  const TGIS_LayerVector *FlayMOF = nullptr;
  // The culture layers among the sources' layers.
  std::vector<const TGIS_LayerVector *> FlstCulture;
  QStringList FlstLog;
};
