#pragma once
// The categories (themes) of the own themes: which kinds of objects a category takes, its five
// attribute fields, transparency and minimum scales, read from and written to its row in the
// category table; the samebys that hold them; and the built-in templates a category can be made
// from.
#include "editing/zkFeature.h"
#include "kit/GisTypes.h"
#include "modules/mof/zkMOFDB.h"
#include "modules/mof/zkMOFFeature.h"
#include "modules/mof/zkMOFValues.h"
#include "plan/zkArstider.h"
#include "platform/Property.h"

#include <QStringList>

class TzkMOFLayer;


class TzkMOFKategori : public TzkFeature {
public:
  TzkMOFKategori(TBuild b, TzkOnMyDefsGet dg);
  ~TzkMOFKategori() override;

  const TzkOnMyDefsGet &OnMyDefsGet() const { return FOnMyDefsGet; }
  QStringList &Log() { return FlstLog; }
  // The name when no text is set.
  QString Txt() const { return FsTxt.isEmpty() ? Name() : FsTxt; }
  void SetTxt(const QString &Value) { FsTxt = Value; }
  TzkMOFFields &Flds() { return FFlds; }
  const TzkMOFFields &Flds() const { return FFlds; }
  TzkMOFField *Field(int i) const { return FFlds.ItemsGet(i); }  // 0 .. 4
  TzkMOFField *Field1() const { return Field(0); }
  TzkMOFField *Field2() const { return Field(1); }
  TzkMOFField *Field3() const { return Field(2); }
  TzkMOFField *Field4() const { return Field(3); }
  TzkMOFField *Field5() const { return Field(4); }
  MIRVALO_PROPERTY(bool, AsPolys, FbAsPolys)
  MIRVALO_PROPERTY(bool, AsArcs, FbAsArcs)
  MIRVALO_PROPERTY(bool, AsPoints, FbAsPoints)
  MIRVALO_PROPERTY(double, MinScale, FdMinScale)
  MIRVALO_PROPERTY(double, MinScaleLabels, FdMinScaleLabels)
  MIRVALO_PROPERTY(int, Transparency, FiTransparency)
  TzkMOFPunkter *Punkter() const { return FPunkter; }
  TzkMOFLinjer *Linjer() const { return FLinjer; }
  TzkMOFYtor *Ytor() const { return FYtor; }
  TzkMOFKategoriNivaer *Nivaer() { return &FNivaer; }

  // Template data only, never stored with the category.
  MIRVALO_PROPERTY(bool, StdInMIR, FbStdInMIR)
  MIRVALO_PROPERTY(TGIS_Color, Color, FColor)
  MIRVALO_PROPERTY(QString, VAZAVEZAName, FsVAZAVEZAName)
  MIRVALO_PROPERTY(TBeteslandsTypSet, ImpBeteslandsTyper, FImpBeteslandsTyper)
  MIRVALO_PROPERTY(TArsTidSet, ImpArstider, FImpArstider)
  MIRVALO_PROPERTY(QString, ImpOrsak, FsImpOrsak)
  // Source columns of fields 1 .. 5 (0 .. 4) and, at 5, of the description.
  QString ImpAlias(int i) const { return FsImpAlias[size_t(i)]; }
  void SetImpAlias(int i, const QString &Value) { FsImpAlias[size_t(i)] = Value; }
  QString ImpDescAlias() const { return FsImpAlias[5]; }

  TzkMOFLayer *LayerPunkter() const { return FlayPunkter; }
  TzkMOFLayer *LayerLinjer() const { return FlayLinjer; }
  TzkMOFLayer *LayerYtor() const { return FlayYtor; }
  void SetLayers(TzkMOFLayer *Punkter, TzkMOFLayer *Linjer, TzkMOFLayer *Ytor);

  // A point goes into the point container; anything else is ignored.
  void Add(std::unique_ptr<TzkFeature> Item) override;
  // The definition, edit action, uid and template flag; not the colour, import data or layers.
  void Assign(const TzkFeature &Src) override;
  void AssignFromShape(TGIS_Shape *Shp) override;
  void AssignToShape(TGIS_Shape *Shp) override;
  void Reset() override;

  // "caption: value" of the first field in use for which the object has a value; empty when none.
  QString DisplayLabel(const TzkMOFFeature &Feature) const;
  // The latest change among the three containers (points first on ties) and its user.
  QString LastChange(QString &sLastUser) const;
  QString NameAsPath() const;
  void NivaerPrepare();
  // Copies (or with bMove moves) a dropped object, object container or category's objects into
  // this category in one undo step: new GUIDs, the dropped feature's own documents copied along.
  void AssignFromFeature(TzkFeature *Feature, bool bMove);
  // Merges two lines or two polygons of this category into DstItem in one undo step: its empty
  // values take SrcItem's, its geometry their union, and SrcItem is deleted. Points are not merged.
  void MergeFeatures(TzkFeature *SrcItem, TzkFeature *DstItem);

private:
  // The module's grouping levels; null without a module.
  TzkMOFKategoriNivaer *moduleNivaer() const;

  TzkOnMyDefsGet FOnMyDefsGet;
  QStringList FlstLog;
  QString FsTxt;
  TzkMOFFields FFlds;
  bool FbAsPolys = false;
  bool FbAsArcs = false;
  bool FbAsPoints = false;
  double FdMinScale = 0;
  double FdMinScaleLabels = 0;
  int FiTransparency = 100;
  // The category's three children, in this order.
  TzkMOFPunkter *FPunkter = nullptr;
  TzkMOFLinjer *FLinjer = nullptr;
  TzkMOFYtor *FYtor = nullptr;
  TzkMOFKategoriNivaer FNivaer{false};
  bool FbStdInMIR = false;
  TGIS_Color FColor;
  QString FsVAZAVEZAName;
  TBeteslandsTypSet FImpBeteslandsTyper;
  TArsTidSet FImpArstider;
  QString FsImpOrsak;
  QString FsImpAlias[6];
  TzkMOFLayer *FlayPunkter = nullptr;
  TzkMOFLayer *FlayLinjer = nullptr;
  TzkMOFLayer *FlayYtor = nullptr;
};

// A list of categories.
class TzkMOFKategorier : public TzkFeature {
public:
  using TzkFeature::TzkFeature;
  QStringList &Log() { return FlstLog; }
  // The first category of the name, ignoring case; null when none. (By uid or GUID: TzkFeature::Find.)
  TzkMOFKategori *Find(const QString &sName) const;
  TzkMOFKategori *KategorierGet(int iInd) const { return static_cast<TzkMOFKategori *>(Features(iInd)); }

private:
  QStringList FlstLog;
};

// The built-in templates, in the order the category editor offers them.
class TzkMOFKategorierStandard : public TzkMOFKategorier {
public:
  // Values resolves the templates' list names; it must outlive the list.
  TzkMOFKategorierStandard(TBuild b, TzkOnMyDefsGet dg, const TzkMOFValuesList *Values);
  // Rebuilds the 21 templates; their count.
  int Read();
  void Reset() override;

private:
  TzkOnMyDefsGet FOnMyDefsGet;
  const TzkMOFValuesList *FValues;
};
