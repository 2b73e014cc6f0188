#pragma once
// The map layers of the own-themes databases: one layer of the categories, never shown, and per
// category of a sameby a trio of points, lines and polygons. Every object is drawn from its own
// fields (colour, symbol, size, rotation, width, label); a label moved away from its object gets a
// yellow box joined to it by a wedge; the user's choice to show or hide a category's layer is
// remembered per layer class and category.
#include "plan/zkRBPDefs.h"
#include "modules/mof/zkMOFDB.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "platform/Property.h"

class QPainter;

class TzkMOFLayer : public TzkPlanModuleLayer {
public:
  // DB is not owned; null for layers read from an exchange file.
  explicit TzkMOFLayer(TzkMOFDB *DB);
  ~TzkMOFLayer() override;
  QString ClassName() const override { return QStringLiteral("TzkMOFLayer"); }
  TzkMOFDB *DB() const;
  // Surrounding factors or own land-use themes by the database's module; none without one.
  TzkModuleLayerKind ModuleLayerKind() const override;

  MIRVALO_PROPERTY(QString, SameBy, FsSameBy)
  MIRVALO_PROPERTY(QString, Kategori, FsKategori)
  // The trio, this layer included; not owned. A layer that goes leaves its siblings.
  TzkMOFLayer *layPunkter() const { return FlayPunkter; }
  TzkMOFLayer *layLinjer() const { return FlayLinjer; }
  TzkMOFLayer *layYtor() const { return FlayYtor; }
  void SetTrio(TzkMOFLayer *Punkter, TzkMOFLayer *Linjer, TzkMOFLayer *Ytor);
  // Labels are drawn at map scales above this (0: always).
  MIRVALO_PROPERTY(double, MinScaleLabels, FdMinScaleLabels)

  // A category layer switched on or off in a map is shown so the next time any trio of its class
  // and category is hung.
  void SetActive(bool Value) override;
  // On or off with every drawing section (the category layer ignores it).
  virtual void ActiveExtendedSet(bool Value);
  // The project entry records the layer's sameby; asking changes nothing.
  QString ProjectSameBy() const override { return FsSameBy; }
  // One drawing section per object (for saving the layer's look), then none again.
  void LayerParamsBuild() override;
  void LayerParamsClear() override;
  // A section of Shp's own look, selecting it by its GUID, added to Shp's layer.
  void LayerParamsBuildShape(TGIS_Shape *Shp);
  // Shp's own look from its fields, as drawing gives it (none without a database).
  void ShapeLook(TGIS_Shape &Shp) {
    if (DB()) AssignParams(Shp);
  }

  // The label position stored with a shape: the kit's placement when both are 0, else the point
  // in SWEREF 99 TM; a callout joins a label moved more than 10 pixels to its anchor.
  void DoLabelPos(TGIS_Shape &Shp, const QRect &LabelRect, QPoint &TopLeft, QPainter &Painter);
  // The callout of a label at LabelRect (already moved) to Anchor, when they lie more than 10
  // pixels apart; whether it was drawn.
  static bool DrawCallout(QPainter &Painter, const QPoint &Anchor, const QRect &LabelRect);

protected:
  // Lets the module set the shape's look from its fields, then draws it.
  virtual void AssignParams(TGIS_Shape &) {}
  void DoPaintShape(TGIS_Shape &Shp);
  void initKind(const QString &sCaption, TGIS_ShapeType Shape);

private:
  QString FsSameBy;
  QString FsKategori;
  TzkMOFLayer *FlayPunkter = nullptr;
  TzkMOFLayer *FlayLinjer = nullptr;
  TzkMOFLayer *FlayYtor = nullptr;
  double FdMinScaleLabels = 0;
};

// The categories' rows, read by the plan; drawn as the kit draws them.
class TzkMOFLayerKategorier : public TzkMOFLayer {
public:
  explicit TzkMOFLayerKategorier(TzkMOFDB *DB = nullptr);
  QString ClassName() const override { return QStringLiteral("TzkMOFLayerKategorier"); }
  void ActiveExtendedSet(bool) override {}
};

class TzkMOFLayerPunkter : public TzkMOFLayer {
public:
  explicit TzkMOFLayerPunkter(TzkMOFDB *DB = nullptr);
  QString ClassName() const override { return QStringLiteral("TzkMOFLayerPunkter"); }

protected:
  void AssignParams(TGIS_Shape &Shp) override;
};

class TzkMOFLayerLinjer : public TzkMOFLayer {
public:
  explicit TzkMOFLayerLinjer(TzkMOFDB *DB = nullptr);
  QString ClassName() const override { return QStringLiteral("TzkMOFLayerLinjer"); }

protected:
  void AssignParams(TGIS_Shape &Shp) override;
};

class TzkMOFLayerYtor : public TzkMOFLayer {
public:
  explicit TzkMOFLayerYtor(TzkMOFDB *DB = nullptr);
  QString ClassName() const override { return QStringLiteral("TzkMOFLayerYtor"); }

protected:
  void AssignParams(TGIS_Shape &Shp) override;
};
