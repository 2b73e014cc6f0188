#pragma once
#include "platform/Property.h"
// Rewrites a vector layer file into another reference system: every point of every shape is
// transformed, the layer takes the new system and is saved in place. A file the main viewer
// holds is rewritten through the viewer's own layer, so the map shows the result at once.
// All or nothing: every point is transformed before any shape changes, and when a point, the
// rewrite or the save fails the layer keeps its shapes and system and the file stays as it was.
// The file's coordinates and its system change together, also when the save is interrupted.
#include <QString>
#include <QtGlobal>

#include <memory>

class TGIS_Layer;
class TGIS_LayerVector;

class TzkLayerRefSys {
public:
  TzkLayerRefSys();
  ~TzkLayerRefSys();
  Q_DISABLE_COPY(TzkLayerRefSys)

  // Chooses the layer file: the viewer's layer of that path, else the file opened here (freed
  // with the next choice). A missing file or one that is no vector layer leaves no layer. The
  // layer gets a system when it has none; an RT90 layer proposes SWEREF 99 TM as target and a
  // SWEREF 99 TM layer RT90, others keep the target.
  void InPathSet(const QString &sPath);
  QString InPath() const { return FsInPath; }
  TGIS_LayerVector *Layer() const { return FLayer; }
  // The layer belongs to a viewer (it is not freed here).
  bool LayerIsViewers() const;
  // The layer's EPSG code; 0 without a layer or system.
  int RefSysIn() const;

  // The target EPSG code.
  MIRVALO_PROPERTY(int, RefSysOut, FiRefSysOut)

  // Validates and rewrites; true only when the layer was rewritten. Status tells the outcome.
  bool Execute();
  QString Status() const { return FsStatus; }

  // The messages; a window replaces them with its translated texts.
  QString TxtNoInPath = QStringLiteral("Filnamn in måste anges");
  QString TxtSameRefSys = QStringLiteral("Referenssystem ut måste vara skillt från referenssystem in");
  QString TxtRefSysChanged = QStringLiteral("Referenssystem ändrat");

private:
  void layerFree();
  void rewrite(TGIS_LayerVector &lay);

  QString FsInPath;
  int FiRefSysOut = 0;
  TGIS_LayerVector *FLayer = nullptr;
  std::unique_ptr<TGIS_Layer> FLayerOwned;
  QString FsStatus;
};
