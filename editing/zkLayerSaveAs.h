#pragma once
#include "platform/Property.h"
// Saves one map theme into a new file: a vector theme as a shapefile, KML, GPX, MapInfo MIF or
// MapInfo TAB file, a raster theme as JPEG, BMP, PNG or TIFF; optionally only the selected
// features, only those within the visible map, with repaired geometries, with the theme's display
// settings beside it, merged with further vector themes, and always with a zip of the written
// files beside the output. The theme save-as window and the feature selection window drive it.
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TGIS_Layer;
class TGIS_LayerPixel;
class TGIS_LayerVector;

enum TzkLayerSaveAsVectorFormat : int { lsaShape, lsaKML, lsaGPX, lsaMIF, lsaTAB };
enum TzkLayerSaveAsPixelFormat : int { lsaJPG, lsaBMP, lsaPNG, lsaTIF };

// One row of the format tables: the name shown, the output's extension, the extensions that make
// up one output and the temporary ones the writing may leave (each put in place of the output's
// extension).
struct TzkLayerSaveAsFormat {
  QString ShownAs;
  QString Ext;
  QStringList Files;
  QStringList Temporary;
};

class TzkLayerSaveAs : public QObject {
  Q_OBJECT
public:
  explicit TzkLayerSaveAs(QObject *Owner = nullptr);
  ~TzkLayerSaveAs() override;

  static const TzkLayerSaveAsFormat &VectorFormat(TzkLayerSaveAsVectorFormat f);
  static const TzkLayerSaveAsFormat &PixelFormat(TzkLayerSaveAsPixelFormat f);
  // The format of the theme that is set (the vector one when none is).
  const TzkLayerSaveAsFormat &Format() const;

  MIRVALO_PROPERTY(TzkLayerSaveAsPixelFormat, FormatPixel, FFormatPixel)
  MIRVALO_PROPERTY(TzkLayerSaveAsVectorFormat, FormatVector, FFormatVector)
  MIRVALO_PROPERTY(bool, DeleteIfExistant, FbDeleteIfExistant)
  MIRVALO_PROPERTY(bool, Add2Viewer, FbAdd2Viewer)
  MIRVALO_PROPERTY(bool, VisibleExtent, FbVisibleExtent)
  MIRVALO_PROPERTY(bool, SaveSelectedOnly, FbSaveSelectedOnly)
  MIRVALO_PROPERTY(bool, SaveParams, FbSaveParams)
  MIRVALO_PROPERTY(bool, CheckGeometry, FbCheckGeometry)
  const QStringList &Log() const { return FlstLog; }
  void SetLog(const QStringList &Value) { FlstLog = Value; }
  // The themes to merge (the table of contents' layers, not owned).
  std::vector<TGIS_Layer *> &LayersIn() { return FlstLayersIn; }

  int CountObj() const { return FiCountObj; }
  int CountSelected() const { return FiCountSelected; }
  int CountVisibleExtent() const { return FiCountVisibleExtent; }
  int CountVisibleExtentSelected() const { return FiCountVisibleExtentSelected; }

  QString PathOut() const { return FsPathOut; }
  // The file-name part passes through TzkDefs::Name2FileName; an empty value stays empty.
  void SetPathOut(const QString &Value);
  TGIS_LayerVector *LayerVec() const { return FLayerVec; }
  // Clears LayerPix and the counts; counts the layer's features (all, selected, at least partly
  // in the map's visible extent, both) and sets the shared reference-system chooser to its code.
  void SetLayerVec(TGIS_LayerVector *Value);
  TGIS_LayerPixel *LayerPix() const { return FLayerPix; }
  void SetLayerPix(TGIS_LayerPixel *Value);

  // Saves; true on success, else false with the error in Log.
  bool Execute();

private:
  TGIS_Layer *source() const;
  // The output's file of an extension of the format tables ("shp", "shp.fld").
  QString companion(const QString &ext) const;
  void deleteFiles(const QStringList &exts) const;
  int chosenEPSG() const;
  void saveVector();
  void savePixel();
  void merge();
  void saveParams();
  void zip();
  void add2Viewer();
  std::unique_ptr<TGIS_LayerVector> outputLayer(const TGIS_LayerVector &src) const;

  TzkLayerSaveAsPixelFormat FFormatPixel = lsaJPG;
  TzkLayerSaveAsVectorFormat FFormatVector = lsaShape;
  QString FsPathOut;
  TGIS_LayerVector *FLayerVec = nullptr;
  TGIS_LayerPixel *FLayerPix = nullptr;
  std::vector<TGIS_Layer *> FlstLayersIn;
  QStringList FlstLog;
  bool FbDeleteIfExistant = false;
  bool FbAdd2Viewer = true;
  bool FbVisibleExtent = false;
  bool FbSaveSelectedOnly = false;
  bool FbSaveParams = false;
  bool FbRefresh = false;
  bool FbCheckGeometry = false;
  int32_t FiCountObj = 0;
  int32_t FiCountSelected = 0;
  int32_t FiCountVisibleExtent = 0;
  int32_t FiCountVisibleExtentSelected = 0;
  int FiLayerEPSG = 0;
  // The written vector layer, until it goes to the table of contents or is freed.
  std::unique_ptr<TGIS_LayerVector> FLayerOut;
  // The extent the vector save took, in the source's system (the whole world without filtering).
  bool FbSaveExtentVisible = false;
};
