#pragma once
// The objects of the own themes: points, lines and polygons of a category, each with five
// attribute values, a colour, a symbol, a label choice, label size and position, and its kind's
// size and rotation, width or outline; and the three containers in which a category holds them,
// each filing its objects into its grouping tree.
#include "editing/zkFeature.h"
#include "kit/GisTypes.h"
#include "modules/mof/zkMOFValues.h"
#include "platform/Property.h"

class TzkMOFFeature : public TzkFeature {
public:
  using TzkFeature::TzkFeature;

  QString Fld(int i) const { return FsFld[size_t(i)]; }  // 0 .. 4
  void SetFld(int i, const QString &Value) { FsFld[size_t(i)] = Value; }
  const QString (&Flds() const)[5] { return FsFld; }
  MIRVALO_PROPERTY(QString, Kategori, FsKategori)
  MIRVALO_PROPERTY(QString, MapLabel, FsLabel)
  MIRVALO_PROPERTY(int, MapLabelSize, FiLabelSize)
  double MapLabelPosX() const { return FdLabelPosX; }
  double MapLabelPosY() const { return FdLabelPosY; }
  void SetMapLabelPos(double X, double Y) {
    FdLabelPosX = X;
    FdLabelPosY = Y;
  }
  MIRVALO_PROPERTY(TGIS_Color, Color, FColor)
  MIRVALO_PROPERTY(QString, Font, FsFont)
  MIRVALO_PROPERTY(int, Sym, FiSym)

  // Everything of the object but its category name.
  void Assign(const TzkFeature &Src) override;
  void AssignFromShape(TGIS_Shape *Shp) override;
  void AssignToShape(TGIS_Shape *Shp) override;
  void Reset() override;

protected:
  // The category's label of the object, else "<category text> (<kind>)"; the kind alone outside
  // a category.
  QString displayNameAs(const QString &sKind) const;

private:
  QString FsFld[5];
  QString FsKategori;
  QString FsLabel;
  int FiLabelSize = 8;
  double FdLabelPosX = 0;
  double FdLabelPosY = 0;
  TGIS_Color FColor;
  QString FsFont;
  int FiSym = 1;
};

class TzkMOFPunkt : public TzkMOFFeature {
public:
  using TzkMOFFeature::TzkMOFFeature;
  // Radians.
  MIRVALO_PROPERTY(double, Rot, FdRot)
  MIRVALO_PROPERTY(int, Size, FiSize)
  MIRVALO_PROPERTY(bool, SizeIsMeter, FbSizeIsMeter)

  void Assign(const TzkFeature &Src) override;
  // A stored size below 0 is in points (4 to 32), else in metres (5 to 20239).
  void AssignFromShape(TGIS_Shape *Shp) override;
  void AssignToShape(TGIS_Shape *Shp) override;
  QString DisplayName() const override { return displayNameAs(QStringLiteral("Punkt")); }
  void Reset() override;

private:
  double FdRot = 0;
  int FiSize = 10;
  bool FbSizeIsMeter = false;
};

class TzkMOFLinje : public TzkMOFFeature {
public:
  using TzkMOFFeature::TzkMOFFeature;
  MIRVALO_PROPERTY(int, Width, FiWidth)
  void Assign(const TzkFeature &Src) override;
  void AssignFromShape(TGIS_Shape *Shp) override;
  void AssignToShape(TGIS_Shape *Shp) override;
  QString DisplayName() const override { return displayNameAs(QStringLiteral("Linje")); }
  void Reset() override;

private:
  int FiWidth = 40;
};

class TzkMOFYta : public TzkMOFFeature {
public:
  using TzkMOFFeature::TzkMOFFeature;
  MIRVALO_PROPERTY(int, OutLineWidth, FiOutLineWidth)
  void Assign(const TzkFeature &Src) override;
  void AssignFromShape(TGIS_Shape *Shp) override;
  void AssignToShape(TGIS_Shape *Shp) override;
  QString DisplayName() const override { return displayNameAs(QStringLiteral("Yta")); }
  void Reset() override;

private:
  int FiOutLineWidth = 20;
};

// The objects of one kind in a category, filed into its grouping tree by the category's fields and
// levels in use (which the category sets and which must outlive the container).
class TzkMOFFeaturesAbstract : public TzkFeature {
public:
  using TzkFeature::TzkFeature;
  TzkMOFNivaFeatures *Nivaer() { return &FNivaer; }
  void SetGrouping(const TzkMOFFields *Fields, const TzkMOFKategoriNivaer *Levels) {
    FFields = Fields;
    FLevels = Levels;
  }
  void Add(std::unique_ptr<TzkFeature> Item) override;
  // The greatest change date among the objects (deleted ones too; the first of equal ones) and its
  // user; empty texts without objects.
  QString LastChange(QString &sLastUser) const;
  // The legend classes of lay from the grouping tree.
  void NivaerParams(TGIS_LayerVector *lay);

private:
  TzkMOFNivaFeatures FNivaer;
  const TzkMOFFields *FFields = nullptr;
  const TzkMOFKategoriNivaer *FLevels = nullptr;
};

class TzkMOFPunkter : public TzkMOFFeaturesAbstract {
public:
  using TzkMOFFeaturesAbstract::TzkMOFFeaturesAbstract;
};

class TzkMOFLinjer : public TzkMOFFeaturesAbstract {
public:
  using TzkMOFFeaturesAbstract::TzkMOFFeaturesAbstract;
};

class TzkMOFYtor : public TzkMOFFeaturesAbstract {
public:
  using TzkMOFFeaturesAbstract::TzkMOFFeaturesAbstract;
};
