#pragma once
// The base of every map layer: identity, visibility, opacity, reference system, extent and the
// open/close cycle that storage subclasses hook into.
#include "kit/GisLayerHandle.h"
#include "kit/GisTypes.h"
#include "platform/Property.h"

#include <QString>

#include <functional>
#include <memory>

class TGIS_ConfigIni;
class TGIS_CSCoordinateSystem;
class TGIS_ParamsSection;
class TGIS_ParamsList;
class TGIS_ViewerBase;

// How many times a layer's name was set, in all the program.
uint64_t GisLayerRenames();

class TGIS_Layer {
public:
  TGIS_Layer();
  virtual ~TGIS_Layer();
  Q_DISABLE_COPY(TGIS_Layer)

  // Name is unique within a viewer; Caption is what the legend shows (the name when unset).
  QString Name() const { return name_; }
  void SetName(const QString &name);
  // Where this layer's name was last set on the count of all renames (GisLayerRenames): a viewer
  // looking up layers by name tells from it whether one of its layers was renamed.
  uint64_t NameStamp() const { return nameStamp_; }
  QString Caption() const { return caption_.isEmpty() ? name_ : caption_; }
  void SetCaption(const QString &caption) { caption_ = caption; }
  // The file (or definition) the layer reads; empty for a layer held only in memory.
  MIRVALO_PROPERTY(QString, Path, path_)
  // Path without the reader it may name after the file ("?gdal"): the file itself, after which
  // the files beside it (its look, its other settings) are named.
  QString FilePath() const;

  bool Active() const { return active_; }
  virtual void SetActive(bool active) { active_ = active; }
  // Opacity in percent: 100 is opaque (the default), 0 invisible; set values are clamped.
  int Transparency() const { return transparency_; }
  void SetTransparency(int percent);
  // A free integer for the program (used as the drawing rank).
  MIRVALO_PROPERTY(int, Tag, tag_)
  // A free pointer that module layers report themselves through.
  virtual void *GetTagPointer() const { return tagPointer_; }
  void SetTagPointer(void *p) { tagPointer_ = p; }

  MIRVALO_PROPERTY(bool, CachedPaint, cachedPaint_)
  MIRVALO_PROPERTY(bool, Basemap, basemap_)
  // The terrain model of the 3D view (a raster layer); the 3D view drapes the other active layers on it.
  MIRVALO_PROPERTY(bool, View3D, view3D_)
  MIRVALO_PROPERTY(bool, HideFromLegend, hideFromLegend_)
  // A collapsed layer shows only its caption line in the legend, not its entries.
  MIRVALO_PROPERTY(bool, Collapsed, collapsed_)
  // Called on the calling thread when a frame that draws the layer begins, before any drawing,
  // so that the layer may still change its sections.
  std::function<void(TGIS_Layer &layer)> OnBeforePaint;
  // Scale range of the layer as kit scales (1e-4 = 1:10 000); 0 means no limit.
  MIRVALO_PROPERTY(double, MinScale, minScale_)
  MIRVALO_PROPERTY(double, MaxScale, maxScale_)

  // The reference system; null means none.
  std::shared_ptr<TGIS_CSCoordinateSystem> CS() const { return cs_; }
  virtual void SetCS(std::shared_ptr<TGIS_CSCoordinateSystem> cs) { cs_ = std::move(cs); }
  // The system of an EPSG code (0 = none); an unknown code gives a system with its error set.
  void SetCSByEPSG(int epsg);

  // The extent in the layer's own system; empty (1,1,-1,-1) for a layer without data.
  MIRVALO_PROPERTY(TGIS_Extent, Extent, extent_)
  // Recomputes the extent from the data (the base keeps the set extent).
  virtual void RecalcExtent() {}

  // Opens the layer's storage (doOpen); on an exception the layer stays closed and the
  // exception passes on. Opening an open layer does nothing.
  void Open();
  bool IsOpened() const { return opened_; }
  // Closes the storage (doClose); unsaved changes are dropped.
  void Close();

  // The window viewer that shows the layer; null when none does. Whether it owns the layer is
  // how the layer was added (GisViewerBase.h).
  MIRVALO_PROPERTY(TGIS_ViewerBase *, Viewer, viewer_)
  // A handle that gives this layer while it lives and null once it is freed.
  TGIS_LayerHandle Handle() { return TGIS_LayerHandle(this); }

  // Style sections. The list and its current section (Params) come with the style module;
  // paramsList_ is created by it and always holds at least one section.
  TGIS_ParamsList *ParamsList() const { return paramsList_.get(); }
  // The current section (GisParams.h).
  TGIS_ParamsSection *Params() const;

  // Display settings file (GisConfig.cpp): one configuration section per style section, the
  // first also with "Transparency". With UseConfig on (the default) Open reads ConfigName when
  // it exists; ConfigName is the path + ".ini" unless set. ReadConfig gives false when there is
  // no file; both throw EGIS_Exception when the file cannot be read or written.
  MIRVALO_PROPERTY(bool, UseConfig, useConfig_)
  QString ConfigName() const;
  void SetConfigName(const QString &name) { configName_ = name; }
  bool ReadConfig();
  void WriteConfig() const;
  void ReadConfigFrom(const TGIS_ConfigIni &cfg);
  void WriteConfigTo(TGIS_ConfigIni &cfg) const;

protected:
  // A layer whose style sections are of another kind than vector ones (never null).
  explicit TGIS_Layer(std::unique_ptr<TGIS_ParamsList> params);
  // Storage hooks.
  // doOpen: read the storage. The base does nothing (a memory layer opens empty).
  virtual void doOpen() {}
  // doClose: release the storage and the data held in memory. Overrides call the base last.
  virtual void doClose() {}
  // For intermediate classes: called after doOpen, with false when it threw.
  virtual void openFinished(bool succeeded) { (void)succeeded; }
  void setOpened(bool opened) { opened_ = opened; }

  std::unique_ptr<TGIS_ParamsList> paramsList_;
  void readConfigOnOpen();

private:
  QString name_;
  uint64_t nameStamp_ = 0;
  QString caption_;
  QString path_;
  bool active_ = true;
  int transparency_ = 100;
  int tag_ = 0;
  void *tagPointer_ = nullptr;
  bool cachedPaint_ = true;  // drawn in the sliced main frame; off means redrawn on top each paint
  bool basemap_ = false;
  bool view3D_ = false;
  bool hideFromLegend_ = false;
  bool collapsed_ = false;
  double minScale_ = 0;
  double maxScale_ = 0;
  std::shared_ptr<TGIS_CSCoordinateSystem> cs_;
  TGIS_Extent extent_;
  bool opened_ = false;
  TGIS_ViewerBase *viewer_ = nullptr;
  bool useConfig_ = true;
  QString configName_;
  // Made with the first handle; cleared when the layer goes.
  friend class TGIS_LayerHandle;
  std::shared_ptr<TGIS_LayerAnchor> anchor_;
};
