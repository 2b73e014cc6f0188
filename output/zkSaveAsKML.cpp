/*
 * Saves what the map shows of its active vector layers as one KML document. Each layer is copied
 * into a temporary viewer layer in the map's coordinate system, with its shapes cut to the visible
 * extent, and exported to a scratch KML file. The text between the document tags of each scratch
 * file is collected, with the opening taken from the first one, and the joined result replaces the
 * target at the end. Failures are thrown inside the run and shown to the user there, so the caller
 * sees just true or false.
 */
#include "output/zkSaveAsKML.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerKML.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisTopology.h"
#include "kit/GisViewerBase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr int kPrefixStep = 200;
constexpr int kSuffixLength = 100;

// A vector layer of the viewer for the time of one layer's work, taken out again however it ends.
class ViewerLayer {
public:
  // Ownership passes to the viewer, and the pointer it returns from Add is the one used
  // afterwards.
  ViewerLayer(TGIS_ViewerBase &viewer, std::unique_ptr<TGIS_LayerVector> layer) : viewer_(viewer), own_(std::move(layer)) {
    layer_ = own_.get();
    layer_ = viewer_.Add(std::move(own_));
  }
  ~ViewerLayer() {
    // The lookup avoids removing a layer that the viewer no longer holds.
    if (viewer_.IndexOf(layer_) >= 0) viewer_.Remove(layer_);
  }
  Q_DISABLE_COPY(ViewerLayer)
  TGIS_LayerVector *operator->() const { return layer_; }
  TGIS_LayerVector &operator*() const { return *layer_; }

private:
  TGIS_ViewerBase &viewer_;
  std::unique_ptr<TGIS_LayerVector> own_;
  TGIS_LayerVector *layer_;
};

}  // namespace

TzkSaveAsKML::TzkSaveAsKML(QObject *Owner) : QObject(Owner) {}

TzkSaveAsKML::~TzkSaveAsKML() = default;

// The names are tried in order of preference, so a layer with both "ID" and "Name" is labelled by
// "Name". Failing those, the first string field is used, and a layer without one gives an empty
// name. The result is spelled as the layer spells it.
QString TzkSaveAsKML::LabelField(const TGIS_LayerVector &lay) {
  for (const char *name : {"Namn", "Name", "Beskrivnin", "Beskrivning", "ID"}) {
    const int i = lay.FindField(QString::fromLatin1(name));
    if (i >= 0) return lay.FieldInfo(i).Name;
  }
  for (int i = 0; i < lay.FieldCount(); ++i)
    if (lay.FieldInfo(i).FieldType == TGIS_FieldType::String) return lay.FieldInfo(i).Name;
  return QString();
}

// Returns the offset of the tag's first character, or -1, whatever the case of its letters. Every
// prefix starts at 0, so a tag lying across a step is still found: one at 195 is missed in the
// first 200 bytes and found in the first 400.
int TzkSaveAsKML::DocumentStart(const QByteArray &text) {
  static const QByteArray tag("<DOCUMENT>");
  // Growing prefixes: the tag sits near the start, so the whole text is never upper-cased.
  for (qsizetype n = kPrefixStep;; n += kPrefixStep) {
    const QByteArray prefix = text.left(n).toUpper();
    const qsizetype at = prefix.indexOf(tag);
    if (at >= 0) return int(at);
    if (n >= text.size()) return -1;
  }
}

// Looks only at the last 100 bytes and converts the hit back to an offset in the whole text. In
// 5000 bytes ending in "</Document></kml>" the search starts at 4900, finds the tag at 83 and
// returns 4983. A shorter text is searched from its beginning.
int TzkSaveAsKML::DocumentEnd(const QByteArray &text) {
  static const QByteArray tag("</DOCUMENT>");
  const qsizetype from = std::max<qsizetype>(0, text.size() - kSuffixLength);
  const qsizetype at = text.mid(from).toUpper().lastIndexOf(tag);
  return at < 0 ? -1 : int(from + at);
}

// Returns true only once the target has been committed. No visible objects gives false with an
// information message, and an exception gives false with an error message.
bool TzkSaveAsKML::Execute() {
  // The topology object lives for one run.
  std::unique_ptr<TGIS_Topology> topo;
  try {
    if (!FViewer) throw Exception(QStringLiteral("Ingen karta att spara"));
    TGIS_ViewerBase &viewer = *FViewer;
    const TGIS_Extent visible = viewer.VisibleExtent();
    FLayerExtent = std::make_unique<TGIS_LayerVector>();
    FLayerExtent->SetCS(viewer.CS());
    FLayerExtent->SetSupportedShapes({TGIS_ShapeType::Polygon});
    FLayerExtent->Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
    TGIS_Shape *extentPolygon = FLayerExtent->CreateShape(TGIS_ShapeType::Polygon);
    extentPolygon->AddPart();
    // The first corner is repeated at the end to close the ring that the shapes are cut with.
    for (const TGIS_Point &p : {TGIS_Point{visible.XMin, visible.YMin}, TGIS_Point{visible.XMin, visible.YMax},
                                TGIS_Point{visible.XMax, visible.YMax}, TGIS_Point{visible.XMax, visible.YMin},
                                TGIS_Point{visible.XMin, visible.YMin}})
      extentPolygon->AddPoint(p);
    topo = std::make_unique<TGIS_Topology>();

    const QString tempPath = zkDefs->TempDir() + QStringLiteral("/SaveAsKML.kml");
    QByteArrayList out;
    // Each layer's folder and field schema by its caption, once each in the document.
    QStringList folders;
    const std::vector<TGIS_Layer *> layers = viewer.Layers();
    for (TGIS_Layer *l : layers) {
      auto *src = dynamic_cast<TGIS_LayerVector *>(l);
      if (!src || !src->Active() || src == FLayerExtent.get()) continue;
      // A cheap test on extents that spares layers wholly outside the view the copying and cutting
      // below.
      if (!GisIsCommonExtent(viewer.LayerProjectedExtent(*src), visible)) continue;

      auto made = std::make_unique<TGIS_LayerVector>();
      made->SetName(QStringLiteral("$SaveAsKML") + TzkDefs::GUIDGetNew());
      made->SetHideFromLegend(true);
      made->SetCS(viewer.CS());
      made->SetSupportedShapes(src->SupportedShapes());
      made->SetDefaultDimension(src->DefaultDimension());
      made->SetDefaultShapeType(src->DefaultShapeType());
      made->Build(QString(), GisNoWorld(), src->DefaultShapeType(), src->DefaultDimension());
      // Brings over the field definitions, so that the values set by name further down have fields
      // to go into.
      made->ImportStructure(*src);
      made->ParamsList()->Assign(*src->ParamsList());
      made->SetTransparency(src->Transparency());
      ViewerLayer tmp(viewer, std::move(made));

      TGIS_Extent inSource = visible;
      // The loop searches in the source layer's own coordinates, so the visible extent is
      // converted to them when the systems differ. The shapes found are then converted the other
      // way, because the cut needs both operands in the map's system.
      if (!GisIsSameCS(viewer.CS().get(), src->CS().get())) inSource = src->CS()->ExtentFromCS(*viewer.CS(), visible);
      int taken = 0;
      for (TGIS_Shape *shp : src->Loop(inSource)) {
        const auto inViewer = shp->CreateCopyCS(*tmp);
        const auto cut = topo->Intersection(*inViewer, *extentPolygon);
        // The loop selects by extent, so a shape can be returned without having any part inside
        // the view.
        if (!cut) continue;
        TGIS_Shape *dst = tmp->CreateShape(shp->ShapeType());
        for (int p = 0; p < cut->GetNumParts(); ++p) {
          dst->AddPart();
          for (int i = 0; i < cut->GetPartSize(p); ++i) dst->AddPoint(cut->GetPoint(p, i));
        }
        for (int f = 0; f < src->FieldCount(); ++f) {
          const QString name = src->FieldInfo(f).Name;
          dst->SetField(name, shp->GetField(name));
        }
        ++taken;
      }
      // A layer with nothing left after the cut adds neither a folder nor text; its temporary
      // layer leaves the viewer here as well.
      if (taken == 0) continue;

      // The same scratch path serves each layer in turn, so the previous layer's file is cleared
      // first.
      if (QFile::exists(tempPath)) QFile::remove(tempPath);
      {
        TGIS_LayerKML kml;
        kml.SetSupportedShapes({TGIS_ShapeType::Point, TGIS_ShapeType::Arc, TGIS_ShapeType::Polygon});
        kml.SetDefaultShapeType(src->DefaultShapeType());
        kml.Build(tempPath, GisNoWorld(), src->DefaultShapeType());
        kml.SetNameField(LabelField(*src));
        const QString base = src->Caption().isEmpty() ? QFileInfo(tempPath).completeBaseName() : src->Caption();
        // Captions are compared without regard to case, and a number is added until the name is
        // free: "Roads", "roads" and "Roads" become "Roads", "roads (2)" and "Roads (3)".
        QString folder = base;
        for (int n = 2; folders.contains(folder, Qt::CaseInsensitive); ++n) folder = QStringLiteral("%1 (%2)").arg(base, QString::number(n));
        folders << folder;
        kml.SetFolderName(folder);
        // The whole world is passed as the extent because the shapes were already cut to the view.
        kml.ImportLayer(*tmp, GisWholeWorld());
        kml.SaveAll();
      }
      QFile f(tempPath);
      if (!f.open(QIODevice::ReadOnly)) throw Exception(QStringLiteral("Kan inte läsa %1").arg(tempPath));
      const QByteArray text = f.readAll();
      f.close();
      const int start = DocumentStart(text), end = DocumentEnd(text);
      if (start < 0 || end < start) throw Exception(QStringLiteral("Felaktig KML-fil: %1").arg(tempPath));
      // The tag has the same length in any letter case, so a start of 120 puts the body at 130.
      const int bodyFrom = start + int(qstrlen("<Document>"));
      // What precedes the first layer's document tag opens the combined file; later layers
      // contribute only their bodies, which keeps a single root element.
      if (out.isEmpty()) out << text.left(start) + "<Document>";
      out << text.mid(bodyFrom, end - bodyFrom);
    }
    if (out.isEmpty()) {
      // An earlier file at the path stays: the user must not take it for this map.
      MessageDlgLocalized(QStringLiteral("Inget vektorlager med objekt syns i kartan: %1 sparades inte.")
                              .arg(QDir::toNativeSeparators(FsPath)),
                          mtInformation, {mbOK});
      return false;
    }
    {
      out << "</Document></kml>";
      // A finished document replaces the file; until then an earlier one stays.
      QSaveFile file(FsPath);
      if (!file.open(QIODevice::WriteOnly)) throw Exception(QStringLiteral("Kan inte skriva %1").arg(FsPath));
      const QByteArray all = out.join('\n');
      // A short write or a failed commit is reported the same way.
      if (file.write(all) != all.size() || !file.commit())
        throw Exception(QStringLiteral("Kan inte skriva %1").arg(FsPath));
    }
    return true;
  } catch (const std::exception &e) {
    MessageDlgLocalized(ExceptionMessage(e), mtError, {mbOK});
    return false;
  }
}
