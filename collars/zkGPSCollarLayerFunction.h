#pragma once
// Collar point layers: whether a layer can be described fix by fix (it holds the required fields
// of the position record), preparing one that cannot, and new empty collar layers as shapefiles
// or in memory.
#include "kit/GisTypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TGIS_LayerVector;

class TGPSCollarLayerFunction : public QObject {
  Q_OBJECT
public:
  // A field of a collar layer.
  struct TFld {
    QString Name;
    TGIS_FieldType FldType;
    int Length;
    int Dec;
    bool Required;
  };

  explicit TGPSCollarLayerFunction(QObject *Owner = nullptr) : QObject(Owner) {}

  // Fields 1 to 14 of the position record, the first eight required; and the line layer's three.
  static const std::vector<TFld> &PointFields();
  static const std::vector<TFld> &LineFields();

  // The messages of the last check, one per line.
  const QStringList &Log() const { return FlstLog; }

  // True when layCollar is a point layer with every required field. With bUpdate, a layer that
  // lacks fields is prepared once the user agrees. Never throws: problems go to Log.
  bool Check(TGIS_LayerVector *layCollar, bool bUpdate);
  // New empty collar layers, opened, in the reference system iEPSG: a shapefile at sPath (any
  // other file kind gives null and creates nothing), or in memory for an empty path. Errors of
  // the kit reach the caller. Without bWrite the shapefile is first written by the layer's save.
  std::unique_ptr<TGIS_LayerVector> Create4Points(const QString &sPath, bool bDeleteExistant, int iEPSG,
                                                  bool bWrite = true);
  std::unique_ptr<TGIS_LayerVector> Create4Lines(const QString &sPath, bool bDeleteExistant, int iEPSG);

private:
  bool HasPosFields(const TGIS_LayerVector &lay, const std::vector<TFld> &flds, bool bLog);
  std::unique_ptr<TGIS_LayerVector> NewLayer(const QString &sPath, bool bDeleteExistant);
  std::unique_ptr<TGIS_LayerVector> create(const QString &sPath, bool bDeleteExistant, int iEPSG,
                                           TGIS_ShapeType type, const std::vector<TFld> &flds, bool bWrite);
  bool PrepareLayer(TGIS_LayerVector &lay);

  QStringList FlstLog;
};
