#pragma once
// Makers and services that later folders and the editing windows give the editing core. A hook
// that is needed and not set throws with its name (core/zkHooks.h).
#include "kit/formats/GisLayerSHP.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TGIS_Layer;
class TGIS_Shape;

// A deletion log "Replica.shp" as the editors see it: the plan's, the consultation areas' or the
// grazing history's. The consultation folder makes the real ones; an edit-layer set commits its
// log with its saved edits and rolls it back with its reverted ones.
class TzkRBPReplicaShpBase : public TGIS_LayerSHP {
public:
  // Adds an unsaved log point for a shape that is about to be deleted, when it qualifies.
  virtual void DoDelete(const TGIS_Shape *Shp) = 0;
  // Saves pending log points (an empty log with the kit's empty extent); nothing when none is
  // pending.
  void Commit();
  // Drops pending log points.
  void RollBack();
};

// What later folders give the editable layers, the sketch and the print preview.
struct TzkEditLayersHooks {
  // The deletion log of the plan folder sDataRoot (opened when its file exists).
  std::function<std::unique_ptr<TzkRBPReplicaShpBase>(const QString &sDataRoot)> ReplicaCreate;
  // The plan's grazing-land layers.
  std::function<bool(const TGIS_Layer *)> LayerIsBetesland;
  // The code of the season a layer belongs to (a grazing-land layer by its file name); -1 for none.
  std::function<int(const TGIS_Layer *)> LayerSeason;
  // The polygon of the chosen sameby; null without a sameby or its polygon.
  std::function<const TGIS_Shape *()> SameByPolygon;
  // The name of the samebyar list's current sameby (the one whose plan group the table of contents
  // added last); empty while there is none. The print preview's centre header starts with it.
  std::function<QString()> CurrentByName;

  // The names of the hooks that are not set.
  QStringList Missing() const;
};
TzkEditLayersHooks &zkEditLayersHooks();

// What the editing windows lend the editing core.
struct TzkEditingHooks {
  // The program-wide reference-system chooser's EPSG code (0 while there is no chooser), and
  // showing a code in it (ignored while there is none): the theme save-as offers the theme's own
  // system there and writes in the one chosen.
  std::function<int()> CSSelectEPSG;
  std::function<void(int Epsg)> SetCSSelectEPSG;

  // The names of the hooks that are not set.
  QStringList Missing() const;
};
TzkEditingHooks &zkEditingHooks();
