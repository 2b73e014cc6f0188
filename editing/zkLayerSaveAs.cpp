/*
 * Writes one vector or raster layer to a chosen file format, with optional filtering, geometry
 * repair, merging, settings and a zip beside it. Choosing a layer of one kind clears the other
 * pointer, so the later steps can tell the kind by FLayerPix alone. Execute runs the steps in
 * order and turns their exceptions into log lines and a false result. FLayerOut carries the
 * written vector layer from saveVector through merge to add2Viewer, and FbSaveExtentVisible tells
 * merge whether the first layer was limited to the visible extent.
 */
#include "editing/zkLayerSaveAs.h"

#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "core/zkMessages.h"
#include "editing/zkEditingHooks.h"
#include "kit/GisCS.h"
#include "kit/GisConfig.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerGPX.h"
#include "kit/formats/GisLayerKML.h"
#include "kit/formats/GisLayerMIF.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisTopology.h"
#include "kit/GisViewerBase.h"
#include "platform/Questions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

namespace {

TzkLayerSaveAsFormat row(const char *shown, const char *ext, const char *files, const char *temporary) {
  const auto list = [](const char *s) {
    // Splitting an empty text would give a list with one empty entry, and with it a file name
    // ending in a bare dot; an empty text must give an empty list.
    return *s ? QString::fromLatin1(s).split(QLatin1Char(';')) : QStringList();
  };
  return {QString::fromUtf8(shown), QString::fromLatin1(ext), list(files), list(temporary)};
}

// A raster's reference system goes to "name.prj" beside it (the kit's rule), so it is listed with
// the format's own files and travels in the zip.
const std::vector<TzkLayerSaveAsFormat> &vectorFormats() {
  // The rows must stand in the order of the enum, since VectorFormat uses the enum's value as the
  // index.
  static const std::vector<TzkLayerSaveAsFormat> formats = {
      row("ESRI shapefil", ".shp", "shp;shx;dbf;prj;sbn;sbx;ini", "~dbf;~shp;~shx;~prj;fld;shp.fld;shp.~fld"),
      row("Google KML", ".kml", "kml;ini", "~kml"),
      row("GPX", ".gpx", "gpx;ini", "~gpx"),
      row("MapInfo (mif)", ".mif", "mif;mid;ini", "~mif;~mid"),
      row("MapInfo (tab)", ".tab", "tab;dat;id;ind;map", "~tab;~map;~dat;~id"),
  };
  return formats;
}

const std::vector<TzkLayerSaveAsFormat> &pixelFormats() {
  // As with the vector rows, the order is the enum's. An entry may hold a dot: "jpg.prj" stands
  // for "karta.jpg.prj" beside "karta.jpg".
  static const std::vector<TzkLayerSaveAsFormat> formats = {
      row("JPEG", ".jpg", "jpg;jpg.prj;prj;jgw;tab;ini", ""),
      row("BMP", ".bmp", "bmp;bmp.prj;prj;bpw;tab;ini", ""),
      row("PNG", ".png", "png;png.prj;prj;pgw;tab;ini", ""),
      row("TIF", ".tif", "tif;tif.prj;prj;tfw;tab;ini", ""),
  };
  return formats;
}

// An extent of one system in another; unchanged when either has none or they are the same.
TGIS_Extent extentInto(const TGIS_Extent &e, const TGIS_CSCoordinateSystem *from, const TGIS_CSCoordinateSystem *to) {
  // The whole world means no limit here, so it passes through untouched instead of being
  // transformed as a rectangle.
  if (GisIsSameCS(from, to) || GisIsWholeWorld(e)) return e;
  return to->ExtentFromCS(*from, e);
}

// Gives 0 both for no layer and for a layer without a system; callers treat 0 as no known code.
int epsgOf(const TGIS_Layer *l) { return l && l->CS() ? l->CS()->EPSG() : 0; }

bool samePath(const QString &a, const QString &b) {
  // An empty path names no file, so a layer without a path never counts as the destination, even
  // when both are empty.
  if (a.isEmpty() || b.isEmpty()) return false;
  // Relative paths are made absolute and case is ignored, so "Karta.shp" and "karta.shp" in one
  // folder count as the same file.
  return QFileInfo(a).absoluteFilePath().compare(QFileInfo(b).absoluteFilePath(), Qt::CaseInsensitive) == 0;
}

// Gives the viewer its reference system back whatever happens to the raster save.
class ViewerCSRestore {
public:
  // The shared pointer keeps the old system alive while the viewer holds another one.
  explicit ViewerCSRestore(TGIS_ViewerBase *viewer) : viewer_(viewer), cs_(viewer ? viewer->CS() : nullptr) {}
  ~ViewerCSRestore() {
    if (viewer_) viewer_->SetCS(cs_);
  }
  Q_DISABLE_COPY(ViewerCSRestore)

private:
  TGIS_ViewerBase *viewer_;
  std::shared_ptr<TGIS_CSCoordinateSystem> cs_;
};

// A temporary layer in the viewer for the time of the save, taken out and freed however it ends.
class ViewerLayer {
public:
  ViewerLayer(TGIS_ViewerBase *viewer, std::unique_ptr<TGIS_LayerVector> layer) : viewer_(viewer), own_(std::move(layer)) {
    layer_ = own_.get();
    // The viewer takes ownership and own_ becomes empty; layer_ keeps a plain pointer for use
    // during the save.
    if (viewer_) layer_ = viewer_->Add(std::move(own_));
  }
  ~ViewerLayer() {
    // The viewer hands the layer back to be freed here; without a viewer own_ still holds it.
    if (viewer_ && viewer_->IndexOf(layer_) >= 0) viewer_->Remove(layer_);
  }
  Q_DISABLE_COPY(ViewerLayer)
  TGIS_LayerVector *operator->() const { return layer_; }
  TGIS_LayerVector &operator*() const { return *layer_; }

private:
  TGIS_ViewerBase *viewer_;
  std::unique_ptr<TGIS_LayerVector> own_;
  TGIS_LayerVector *layer_;
};

}  // namespace

TzkLayerSaveAs::TzkLayerSaveAs(QObject *Owner) : QObject(Owner) {}

TzkLayerSaveAs::~TzkLayerSaveAs() = default;

const TzkLayerSaveAsFormat &TzkLayerSaveAs::VectorFormat(TzkLayerSaveAsVectorFormat f) {
  // A value outside the enum lands on the nearest row, so -1 gives the shapefile and 9 gives
  // MapInfo tab.
  return vectorFormats().at(size_t(std::clamp(int(f), 0, int(lsaTAB))));
}

const TzkLayerSaveAsFormat &TzkLayerSaveAs::PixelFormat(TzkLayerSaveAsPixelFormat f) {
  return pixelFormats().at(size_t(std::clamp(int(f), 0, int(lsaTIF))));
}

const TzkLayerSaveAsFormat &TzkLayerSaveAs::Format() const {
  return FLayerPix ? PixelFormat(FFormatPixel) : VectorFormat(FFormatVector);
}

void TzkLayerSaveAs::SetPathOut(const QString &Value) {
  if (Value.isEmpty()) {
    FsPathOut.clear();
    return;
  }
  const QFileInfo fi(Value);
  // Only the file name is made fit for a file; the folder part stays as given. A value without a
  // slash is stored as the bare name.
  const QString name = TzkDefs::Name2FileName(fi.fileName());
  FsPathOut = Value.contains(QLatin1Char('/')) ? fi.path() + QLatin1Char('/') + name : name;
}

void TzkLayerSaveAs::SetLayerVec(TGIS_LayerVector *Value) {
  FLayerPix = nullptr;
  FLayerVec = Value;
  // The counts and the code are reset before the test for null, so a null layer leaves zeros and
  // not the figures of the last one.
  FiCountObj = FiCountSelected = FiCountVisibleExtent = FiCountVisibleExtentSelected = 0;
  FiLayerEPSG = epsgOf(Value);
  if (!Value) return;
  if (!Value->IsOpened()) Value->Open();
  for (TGIS_Shape *shp : Value->Loop()) {
    ++FiCountObj;
    if (shp->IsSelected()) ++FiCountSelected;
  }
  if (TGIS_ViewerBase *viewer = zkMainViewerBase(); viewer && !viewer->VisibleExtent().IsEmpty()) {
    // The loop below expects an extent in the layer's own system, while the viewer's is in the
    // map's.
    const TGIS_Extent e = extentInto(viewer->VisibleExtent(), viewer->CS().get(), Value->CS().get());
    for (TGIS_Shape *shp : Value->Loop(e)) {
      ++FiCountVisibleExtent;
      if (shp->IsSelected()) ++FiCountVisibleExtentSelected;
    }
  }
  // Proposes the layer's system in the selector; chosenEPSG reads the selection back when saving.
  zkHook(zkEditingHooks().SetCSSelectEPSG, "SetCSSelectEPSG")(FiLayerEPSG);
}

void TzkLayerSaveAs::SetLayerPix(TGIS_LayerPixel *Value) {
  FLayerVec = nullptr;
  FLayerPix = Value;
  FiCountObj = FiCountSelected = FiCountVisibleExtent = FiCountVisibleExtentSelected = 0;
  FiLayerEPSG = epsgOf(Value);
  if (Value)
    zkHook(zkEditingHooks().SetCSSelectEPSG, "SetCSSelectEPSG")(FiLayerEPSG);
}

TGIS_Layer *TzkLayerSaveAs::source() const {
  // Both branches are cast because the conditional operator needs one common type.
  return FLayerPix ? static_cast<TGIS_Layer *>(FLayerPix) : static_cast<TGIS_Layer *>(FLayerVec);
}

// Only the last suffix is exchanged: for "ut/karta.v2.shp" the extension "dbf" gives
// "ut/karta.v2.dbf" and "shp.fld" gives "ut/karta.v2.shp.fld".
QString TzkLayerSaveAs::companion(const QString &ext) const {
  const QFileInfo fi(FsPathOut);
  return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QLatin1Char('.') + ext;
}

void TzkLayerSaveAs::deleteFiles(const QStringList &exts) const {
  for (const QString &ext : exts)
    if (QFileInfo::exists(companion(ext))) QFile::remove(companion(ext));
}

int TzkLayerSaveAs::chosenEPSG() const {
  const int chosen = zkHook(zkEditingHooks().CSSelectEPSG, "CSSelectEPSG")();
  // Without a positive choice in the selector, the source layer's own code is used.
  return chosen > 0 ? chosen : FiLayerEPSG;
}

bool TzkLayerSaveAs::Execute() {
  // What an earlier run left is cleared first, so the log and the refresh flag speak of this run
  // alone.
  FlstLog.clear();
  FbRefresh = false;
  FLayerOut.reset();
  try {
    if (!source()) throw Exception(QStringLiteral("Inget tema att spara"));
    if (FsPathOut.isEmpty()) throw Exception(QStringLiteral("Filnamn för destinationen måste anges"));
    // The output's files are deleted before writing: never those of the theme being saved.
    if (samePath(FsPathOut, source()->Path()))
      throw Exception(QStringLiteral("Källa och destinationen kan ej vara samma"));
    // A theme that shows the old output leaves the legend before its files are deleted.
    if (zkDefs) zkDefs->DeleteFromLegend(FsPathOut);
    deleteFiles(Format().Temporary);
    deleteFiles(Format().Files);
    QDir().mkpath(QFileInfo(FsPathOut).absolutePath());
    if (FLayerPix) {
      savePixel();
    } else {
      saveVector();
      merge();
    }
    // Temporary files go twice: before the save those of an earlier run, here those that this one
    // left.
    deleteFiles(Format().Temporary);
    if (FbSaveParams) saveParams();
    zip();
    // Must come after zip, which throws when zkDefs is missing; add2Viewer uses zkDefs without a
    // test. It also moves the vector layer out of FLayerOut, so no later step may need it.
    if (FbAdd2Viewer) add2Viewer();
    FLayerOut.reset();
    return true;
  } catch (const std::exception &e) {
    FLayerOut.reset();
    FlstLog << ExceptionMessage(e);
    return false;
  }
}

// Returns a built, empty layer of the chosen format that takes shape kinds and transparency from
// the source; the caller imports the shapes and saves.
std::unique_ptr<TGIS_LayerVector> TzkLayerSaveAs::outputLayer(const TGIS_LayerVector &src) const {
  std::unique_ptr<TGIS_LayerVector> out;
  switch (FFormatVector) {
  case lsaShape: out = std::make_unique<TGIS_LayerSHP>(); break;
  case lsaKML: out = std::make_unique<TGIS_LayerKML>(); break;
  case lsaGPX: out = std::make_unique<TGIS_LayerGPX>(); break;
  case lsaMIF: out = std::make_unique<TGIS_LayerMIF>(); break;
  case lsaTAB: out = std::make_unique<TGIS_LayerTAB>(); break;
  }
  out->SetName(QFileInfo(FsPathOut).completeBaseName());
  out->SetCSByEPSG(chosenEPSG());
  out->SetSupportedShapes(src.SupportedShapes());
  out->SetDefaultShapeType(src.DefaultShapeType());
  out->Build(FsPathOut, GisNoWorld(), src.DefaultShapeType());
  out->SetTransparency(src.Transparency());
  // KML shows a name for each placemark; the source's first field supplies it.
  if (auto *kml = dynamic_cast<TGIS_LayerKML *>(out.get()); kml && src.FieldCount() > 0)
    kml->SetNameField(src.FieldInfo(0).Name);
  // KML and GPX hold WGS 84 longitude and latitude by their standards, so 4326 overrides the
  // chosen system.
  if (FFormatVector == lsaKML || FFormatVector == lsaGPX) out->SetCSByEPSG(4326);
  return out;
}

// Without a filter or geometry check the source is imported straight into the output. Otherwise
// the wanted shapes are first gathered in a temporary layer, so that repairs change copies and
// leave the source as it is.
void TzkLayerSaveAs::saveVector() {
  TGIS_LayerVector &src = *FLayerVec;
  if (!src.IsOpened()) src.Open();
  // Set again below only when an extent was really applied; merge reads it afterwards.
  FbSaveExtentVisible = false;
  if (!FbVisibleExtent && !FbSaveSelectedOnly && !FbCheckGeometry) {
    FLayerOut = outputLayer(src);
    FLayerOut->ImportLayer(src, GisWholeWorld(), src.DefaultShapeType());
    FLayerOut->SaveAll();
    return;
  }
  TGIS_ViewerBase *viewer = zkMainViewerBase();
  TGIS_Extent extent = GisWholeWorld();
  // Without a viewer there is no visible extent, so the whole layer is taken and the flag stays
  // false.
  if (FbVisibleExtent && viewer) {
    extent = extentInto(viewer->VisibleExtent(), viewer->CS().get(), src.CS().get());
    FbSaveExtentVisible = true;
  }
  auto tmp = std::make_unique<TGIS_LayerVector>();
  // The new GUID keeps the name from colliding with other layers in the viewer.
  tmp->SetName(QStringLiteral("$SaveAs") + TzkDefs::GUIDGetNew());
  tmp->SetHideFromLegend(true);
  tmp->SetSupportedShapes(src.SupportedShapes());
  tmp->SetDefaultShapeType(src.DefaultShapeType());
  tmp->SetCSByEPSG(epsgOf(&src));
  // A system without an EPSG code cannot be passed on by number, so the object itself is handed
  // over.
  if (src.CS() && epsgOf(&src) == 0) tmp->SetCS(src.CS());
  tmp->Build(QString(), GisNoWorld(), src.DefaultShapeType());
  // The fields must exist before shapes are added, or their attributes would have nowhere to go.
  tmp->ImportStructure(src);
  tmp->ParamsList()->Assign(*src.ParamsList());
  tmp->SetTransparency(src.Transparency());
  // From here tmp is empty and the layer is reached through work, which removes it from the viewer
  // on return or exception.
  ViewerLayer work(viewer, std::move(tmp));
  for (TGIS_Shape *shp : src.Loop(extent)) {
    if (shp->IsHidden() || (FbSaveSelectedOnly && !shp->IsSelected())) continue;
    work->AddShape(*shp, true);
  }
  if (FbCheckGeometry) {
    TGIS_Topology topo;
    try {
      for (TGIS_Shape *shp : work->Loop()) {
        bool changed = false;
        std::unique_ptr<TGIS_Shape> fixed = topo.FixShape(*shp, &changed);
        if (fixed && changed) shp->Assign(*fixed);
      }
    } catch (const std::exception &e) {
      // A failed check does not stop the save: the message is shown, and the shapes go out with
      // the repairs made so far.
      MessageDlgLocalized(ExceptionMessage(e), mtError, {mbOK});
    }
  }
  FLayerOut = outputLayer(src);
  FLayerOut->ImportLayer(*work, GisWholeWorld());
  FLayerOut->SaveAll();
}

void TzkLayerSaveAs::merge() {
  // The list counts the main layer as well, so fewer than two entries means nothing to add.
  if (FlstLayersIn.size() < 2 || !FLayerOut) return;
  TGIS_ViewerBase *viewer = zkMainViewerBase();
  bool any = false;
  for (TGIS_Layer *l : FlstLayersIn) {
    auto *vec = dynamic_cast<TGIS_LayerVector *>(l);
    // The main layer is already in the output; adding it again would double its shapes. Rasters in
    // the list are passed over.
    if (!vec || vec == FLayerVec) continue;
    if (!vec->IsOpened()) vec->Open();
    // Each layer may have its own system, so the visible extent is converted for each one.
    const TGIS_Extent extent = FbSaveExtentVisible && viewer
                                   ? extentInto(viewer->VisibleExtent(), viewer->CS().get(), vec->CS().get())
                                   : GisWholeWorld();
    FLayerOut->ImportStructure(*vec);
    for (TGIS_Shape *shp : vec->Loop(extent)) {
      if (shp->IsHidden()) continue;
      // Shapes of a kind that the output does not support are left out.
      if (!FLayerOut->SupportedShapes().Contains(shp->ShapeType())) continue;
      FLayerOut->AddShape(*shp->CreateCopyCS(*FLayerOut), true);
      any = true;
    }
  }
  // Taking over another layer's fields can leave something to save even when no shape was added.
  if (any || FLayerOut->MustSave()) FLayerOut->SaveAll();
}

void TzkLayerSaveAs::savePixel() {
  TGIS_LayerPixel &src = *FLayerPix;
  TGIS_ViewerBase *viewer = zkMainViewerBase();
  // Must be created before the viewer changes system, since it remembers the system found at this
  // point.
  ViewerCSRestore restore(viewer);
  const int epsg = chosenEPSG();
  // When neither the selector nor the layer gives a code, the raster keeps its own system.
  std::shared_ptr<TGIS_CSCoordinateSystem> cs = epsg > 0 ? TGIS_CSFactory::ByEPSG(epsg) : src.CS();
  if (viewer) viewer->SetCS(cs);
  if (!src.IsOpened()) src.Open();
  TGIS_Extent extent;
  // The visible extent is read after the viewer has switched to cs and is used as it is; the
  // raster's own extent has to be converted.
  if (viewer && FbVisibleExtent)
    extent = viewer->VisibleExtent();
  else
    extent = extentInto(src.Extent(), src.CS().get(), cs.get());
  std::unique_ptr<TGIS_Layer> made = GisCreateLayer(QFileInfo(FsPathOut).completeBaseName(), FsPathOut);
  auto *out = dynamic_cast<TGIS_LayerPixel *>(made.get());
  // The kit picks the layer class by the path, so a suffix that gives no raster layer ends here.
  if (!out) throw Exception(QStringLiteral("Okänt filformat: %1").arg(FsPathOut));
  out->SetPath(FsPathOut);
  TGIS_LayerPixelSubFormat sub = TzkDefs::LayerPixelSubFormat(QLatin1Char('.') + QFileInfo(FsPathOut).suffix(), 100);
  out->ImportLayer(src, extent, cs, sub);
}

void TzkLayerSaveAs::saveParams() {
  TGIS_Layer *src = source();
  auto *own = dynamic_cast<TzkLayer *>(src);
  if (own) own->LayerParamsBuild();
  const QString file = FsPathOut + QStringLiteral(".ini");
  try {
    TGIS_ConfigIni cfg;
    src->WriteConfigTo(cfg);
    cfg.Save(file);
  } catch (...) {
    if (own) own->LayerParamsClear();
    throw;
  }
  if (own) own->LayerParamsClear();
  TzkDefs::ParamsTransparentZonesFix(src, file);
}

// Copies the output's files into a fresh temporary folder and packs that folder, so other files
// beside the output stay out of the archive.
void TzkLayerSaveAs::zip() {
  if (!zkDefs) throw Exception(QStringLiteral("Internt fel: programmets definitioner saknas"));
  const QString dir = zkDefs->TempDir() + QLatin1Char('/') + TzkDefs::GUIDGetNew();
  if (!QDir().mkpath(dir)) throw Exception(QStringLiteral("Kan inte skapa mappen %1").arg(dir));
  // Declared once the folder exists; its destructor removes the folder on return and on exception.
  struct DirGone {
    QString d;
    ~DirGone() { TzkDefs::DelTree(d); }
  } gone{dir};
  for (const QString &ext : Format().Files) {
    const QString f = companion(ext);
    const QString dst = dir + QLatin1Char('/') + QFileInfo(f).fileName();
    // Formats list files that need not exist, and those are skipped; so is a name already copied.
    if (QFileInfo(f).isFile() && !QFileInfo::exists(dst)) QFile::copy(f, dst);
  }
  const QFileInfo fi(FsPathOut);
  const QString zipFile = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".zip");
  // An earlier archive goes first, so none of its content can remain in the new one.
  if (QFileInfo::exists(zipFile)) QFile::remove(zipFile);
  zkDefs->ZipDir(zipFile, dir);
}

void TzkLayerSaveAs::add2Viewer() {
  const QString caption = QFileInfo(FsPathOut).completeBaseName();
  std::unique_ptr<TGIS_Layer> lay;
  // savePixel frees its layer when it returns, so a raster is opened again from the file, while
  // the vector layer at hand is passed on.
  if (FLayerPix) {
    lay = GisCreateLayer(caption, FsPathOut);
    if (!lay) return;
    lay->Open();
  } else {
    lay = std::move(FLayerOut);
  }
  // Activity and caption are set before the hook takes ownership, since lay is empty afterwards.
  lay->SetActive(false);
  lay->SetCaption(caption);
  zkHook(zkDefs->OnAddThemeMiscLayer, "OnAddThemeMiscLayer")(std::move(lay));
  FbRefresh = true;
  zkHook(zkDefs->OnLegendRefresh, "OnLegendRefresh")();
}
