/*
 * Keeps a home area as a polygon shapefile and a settings file in one folder under the data root,
 * shows it in the main viewer and zooms to the chosen part of it. The constructor reads the
 * settings, and Save writes them back and empties the polygon list, which Add2Viewer fills again
 * the next time it runs. A change in that list leads to PolygonsListBoxClick, which gets the layer
 * through Add2Viewer and then replaces the selection and view made there with those of the checked
 * rows. Extents go through toViewer before they reach the viewer, since the layer may have another
 * coordinate system.
 */
#include "map/widgets/zkROI.h"

#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "kit/GisCS.h"
#include "kit/GisFilter.h"
#include "kit/GisFilterTree.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"
#include "map/widgets/zkLegend.h"
#include "map/zkMapServices.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QSaveFile>

namespace {

const char *kSection = "zkROI";

// The settings file's lines, with the keys of one section read and rewritten in place; the rest
// of the file (other sections, comments) is kept as it stands.
class TSettingsIni {
public:
  // A file that cannot be opened leaves no lines, so every key reads as empty and Save starts a
  // new file.
  explicit TSettingsIni(const QString &sPath) : FsPath(sPath) {
    QFile f(sPath);
    if (f.open(QIODevice::ReadOnly)) FLines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // Save joins the lines with CR LF, so a CR left here would be doubled on writing.
    for (QString &l : FLines)
      if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    // Text ending in a line break splits into one empty string too many; kept, it would add a
    // blank line to the file at each Save.
    if (!FLines.isEmpty() && FLines.last().isEmpty()) FLines.removeLast();
  }
  // A missing key and an empty value both give an empty string. The cut is at the first equals
  // sign, so "ROIName=A=B" gives "A=B".
  QString Read(const QString &key) const {
    const int i = find(key);
    return i < 0 ? QString() : FLines[i].mid(FLines[i].indexOf(QLatin1Char('=')) + 1).trimmed();
  }
  void Write(const QString &key, const QString &value) {
    const int i = find(key);
    if (i >= 0) {
      FLines[i] = key + QLatin1Char('=') + value;
      return;
    }
    // A new key goes last in its section; without the section, its header is first added at the
    // end of the file.
    auto [first, end] = section();
    if (first < 0) {
      FLines << QStringLiteral("[%1]").arg(QLatin1String(kSection));
      end = int(FLines.size());
    }
    FLines.insert(end, key + QLatin1Char('=') + value);
  }
  void Delete(const QString &key) {
    const int i = find(key);
    if (i >= 0) FLines.removeAt(i);
  }
  // QSaveFile replaces the old file only on commit, so a failed write leaves the earlier settings
  // as they were. It creates no folders, hence the mkpath.
  void Save() const {
    QDir().mkpath(QFileInfo(FsPath).absolutePath());
    QSaveFile f(FsPath);
    if (!f.open(QIODevice::WriteOnly) || f.write((FLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()) < 0 ||
        !f.commit())
      throw Exception(QStringLiteral("Inställningarna för hemområdet kan inte sparas i %1").arg(QDir::toNativeSeparators(FsPath)));
  }

private:
  // The section's header line and the line after its last line (-1, -1 without the section).
  std::pair<int, int> section() const {
    int first = -1;
    for (int i = 0; i < FLines.size(); ++i) {
      const QString t = FLines[i].trimmed();
      if (!t.startsWith(QLatin1Char('['))) continue;
      if (first >= 0) {
        // Steps back over the blank lines before the next header, so that a new key lands next to
        // the others. With the header at 0, keys at 1 and 2, a blank line at 3 and the next header
        // at 4, the result is {0, 3}.
        int end = i;
        while (end > first + 1 && FLines[end - 1].trimmed().isEmpty()) --end;
        return {first, end};
      }
      if (t.compare(QStringLiteral("[%1]").arg(QLatin1String(kSection)), Qt::CaseInsensitive) == 0) first = i;
    }
    return {first, first < 0 ? -1 : int(FLines.size())};
  }
  int find(const QString &key) const {
    const auto [first, end] = section();
    for (int i = first + 1; first >= 0 && i < end; ++i) {
      const QString &l = FLines[i];
      // Needs at least one character before the equals sign. A line such as ";ROIName=x" does not
      // match, because the semicolon counts as part of its key.
      const qsizetype eq = l.indexOf(QLatin1Char('='));
      if (eq > 0 && l.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
  }

  QString FsPath;
  // Lines without their endings, in file order; changes stay in memory until Save.
  QStringList FLines;
};

// An extent of the layer in the system of the main viewer.
TGIS_Extent toViewer(const TGIS_LayerVector *lay, const TGIS_Extent &e) {
  const TGIS_ViewerBase *viewer = zkMainViewerBase();
  if (e.IsEmpty() || !viewer || !viewer->CS() || !lay->CS()) return e;
  const auto &lcs = lay->CS();
  const auto &vcs = viewer->CS();
  if (lcs->IsNone() || lcs->Error() || vcs->IsNone() || vcs->Error() || lcs->IsSame(*vcs)) return e;
  try {
    return lcs->ExtentToCS(*vcs, e);
  } catch (const Exception &) {
    // A failed conversion gives the empty extent, which zoomTo ignores, so the view stays where it
    // is.
    return GisNoWorld();
  }
}

void zoomTo(const TGIS_Extent &e) {
  if (TGIS_ViewerBase *viewer = zkMainViewerBase(); viewer && !e.IsEmpty()) viewer->SetVisibleExtent(e);
}

}  // namespace

TzkROI::TzkROI() { Open(); }

TzkROI::~TzkROI() = default;

QString TzkROI::Dir() {
  const QString root = zkDefs && zkDefs->Env() ? QDir::fromNativeSeparators(zkDefs->Env()->DataRoot()) : QString();
  return root + QStringLiteral("/HomeArea");
}

QString TzkROI::FileName() { return Dir() + QStringLiteral("/ROI.shp"); }

QString TzkROI::SettingsFileName() { return Dir() + QStringLiteral("/Settings.ini"); }

void TzkROI::Open() {
  const TSettingsIni ini(SettingsFileName());
  FsName = ini.Read(QStringLiteral("ROIName"));
  FsNameFld = ini.Read(QStringLiteral("ROINameFld"));
  FsExtId = ini.Read(QStringLiteral("ExtId"));
  FsExtIdFld = ini.Read(QStringLiteral("ExtIdFld"));
  FsSubNameFld = ini.Read(QStringLiteral("ROISubNameFld"));
}

// Reads the file afresh and changes only these keys, so other content survives. An empty member
// removes its key, which Open reads back as empty.
void TzkROI::Save() {
  TSettingsIni ini(SettingsFileName());
  const std::pair<const char *, QString> keys[] = {
      {"ROIName", FsName}, {"ROINameFld", FsNameFld}, {"ExtId", FsExtId}, {"ExtIdFld", FsExtIdFld}, {"ROISubNameFld", FsSubNameFld}};
  for (const auto &[key, value] : keys) {
    if (value.isEmpty())
      ini.Delete(QLatin1String(key));
    else
      ini.Write(QLatin1String(key), value);
  }
  ini.Save();
  // The rows were built from the old field names, and Add2Viewer refills only an empty list.
  if (FlbPolygons) FlbPolygons->clear();
}

bool TzkROI::Check() {
  FiCheckResult = FsName.isEmpty() ? 1 : 0;
  return FiCheckResult == 0;
}

// The caller owns the layer; null when the file is missing or cannot be opened.
std::unique_ptr<TGIS_LayerVector> TzkROI::OpenLayer() const {
  const QString path = FileName();
  if (!QFileInfo(path).isFile()) return nullptr;
  auto lay = std::make_unique<TGIS_LayerSHP>();
  lay->SetPath(path);
  lay->SetName(QFileInfo(path).completeBaseName());
  try {
    lay->Open();
  } catch (const Exception &) {
    return nullptr;
  }
  lay->SetCaption(FsName);
  return lay;
}

TGIS_LayerVector *TzkROI::FindInViewer() const {
  TGIS_ViewerBase *viewer = zkMainViewerBase();
  if (!viewer) return nullptr;
  const QString path = QFileInfo(FileName()).absoluteFilePath();
  for (TGIS_Layer *l : viewer->Layers()) {
    auto *v = dynamic_cast<TGIS_LayerVector *>(l);
    if (v && QFileInfo(v->Path()).absoluteFilePath().compare(path, Qt::CaseInsensitive) == 0) return v;
  }
  return nullptr;
}

// Reuses the layer if the viewer already has it, otherwise hands a newly opened one to the legend.
// Null when the file is missing or the layer is neither in the viewer nor accepted by the legend.
TGIS_LayerVector *TzkROI::Add2Viewer(bool bUnCheckAll) {
  if (!QFileInfo(FileName()).isFile()) return nullptr;
  auto *legend = zkDefs ? qobject_cast<TzkLegend *>(zkDefs->LegendObject()) : nullptr;
  TGIS_LayerVector *lay = FindInViewer();
  if (!lay && legend) {
    std::unique_ptr<TGIS_LayerVector> opened = OpenLayer();
    if (opened) {
      // Taken before the move, which leaves the unique_ptr empty, and used only if the legend
      // returned a node.
      TGIS_LayerVector *raw = opened.get();
      if (QTreeWidgetItem *node = legend->AddThemeSingle(std::unique_ptr<TGIS_Layer>(std::move(opened)), legend->FirstNode())) {
        lay = raw;
        if (node->parent()) node->parent()->setExpanded(true);
      }
    }
  }
  if (!lay) return nullptr;
  lay->SetActive(true);
  if (legend) legend->Refresh();
  // The id is tried first, then the name; when neither finds a shape with an extent, the whole
  // layer is shown.
  if (!ZoomToFieldValue(lay, FsExtIdFld, FsExtId) && !ZoomToFieldValue(lay, FsNameFld, FsName)) {
    lay->RecalcExtent();
    zoomTo(toViewer(lay, lay->Extent()));
  }
  if (TGIS_ViewerBase *viewer = zkMainViewerBase()) viewer->InvalidateWholeMap();
  if (FlbPolygons) {
    // Unchecking and filling are no clicks of the user.
    const QSignalBlocker quiet(FlbPolygons);
    FlbPolygons->setVisible(!FsNameFld.isEmpty());
    if (!FsNameFld.isEmpty()) {
      // PolygonsListBoxClick passes false, because it reads the user's check marks after this
      // call.
      if (bUnCheckAll)
        for (int i = 0; i < FlbPolygons->count(); ++i) FlbPolygons->item(i)->setCheckState(Qt::Unchecked);
      if (FsplPolygons) FsplPolygons->show();
      if (FlbPolygons->count() == 0) fillPolygonList(lay);
    }
  }
  return lay;
}

// The first row stands for all polygons and carries uid 0; each other row carries the uid of its
// shape, by which PolygonsListBoxClick finds it again.
void TzkROI::fillPolygonList(TGIS_LayerVector *lay) {
  auto add = [this](const QString &text, TGIS_Uid uid) {
    auto *item = new QListWidgetItem(text, FlbPolygons);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(Qt::UserRole, QVariant::fromValue<qint64>(uid));
  };
  add(zkControlText(&TzkControlsTexts::TxtDlgAll, "&Alla").remove(QLatin1Char('&')), 0);
  const QString textFld = FsSubNameFld.isEmpty() ? FsNameFld : FsSubNameFld;
  for (TGIS_Shape *shp : lay->Loop()) {
    QString text = lay->FindField(textFld) >= 0 ? shp->GetFieldAsString(textFld) : QString();
    // The id tells apart polygons with the same name: "Norra" with id 12 becomes "Norra (12)".
    if (!FsExtIdFld.isEmpty() && lay->FindField(FsExtIdFld) >= 0) {
      const QString id = shp->GetFieldAsString(FsExtIdFld);
      if (!id.isEmpty()) text += QStringLiteral(" (") + id + QLatin1Char(')');
    }
    add(text, shp->Uid());
  }
}

void TzkROI::SetPolygonsListBox(QListWidget *Value) {
  if (FlbPolygons) QObject::disconnect(FlbPolygons, &QListWidget::itemChanged, nullptr, nullptr);
  FlbPolygons = Value;
  // The list is also the context object, so the connection ends when the list is destroyed.
  // Passing null only detaches the old list.
  if (FlbPolygons) QObject::connect(FlbPolygons, &QListWidget::itemChanged, FlbPolygons, [this] { PolygonsListBoxClick(); });
}

void TzkROI::PolygonsListBoxClick() {
  if (!FlbPolygons || FlbPolygons->isHidden() || FsNameFld.isEmpty()) return;
  TGIS_LayerVector *lay = Add2Viewer(false);
  if (!lay) return;
  TGIS_Extent e = GisNoWorld();
  // Clears what Add2Viewer selected by id or name, so only checked rows count.
  lay->DeselectAll();
  for (int i = 0; i < FlbPolygons->count(); ++i) {
    const QListWidgetItem *item = FlbPolygons->item(i);
    if (item->checkState() != Qt::Checked) continue;
    const qint64 uid = item->data(Qt::UserRole).toLongLong();
    // The row for all overrules every other mark: the extent is emptied again and the branch below
    // shows the whole layer with nothing selected.
    if (uid < 1) {
      e = GisNoWorld();
      break;
    }
    if (TGIS_Shape *shp = lay->GetShape(uid)) {
      // Extents are joined in viewer coordinates: polygons spanning 0 to 10 and 20 to 30 give a
      // view from 0 to 30.
      e = GisMaxExtent(e, toViewer(lay, shp->Extent()));
      shp->SetSelected(true);
    }
  }
  if (!lay->Active()) lay->SetActive(true);
  // Reached with no row checked, with the row for all, or when no checked shape gave an extent.
  if (e.IsEmpty()) {
    lay->DeselectAll();
    lay->RecalcExtent();
    e = toViewer(lay, lay->Extent());
  }
  zoomTo(e);
  if (TGIS_ViewerBase *viewer = zkMainViewerBase()) viewer->InvalidateWholeMap();
}

// Selects the shapes whose field equals the value and zooms to them together. False means nothing
// was zoomed to, which lets Add2Viewer go on to its next choice.
bool TzkROI::ZoomToFieldValue(TGIS_LayerVector *lay, const QString &sFld, const QString &sValue) {
  if (!lay || sFld.isEmpty() || sValue.isEmpty()) return false;
  const int idx = lay->FindField(sFld);
  if (idx < 0) return false;
  QVariant value = sValue;
  const TGIS_FieldType type = lay->FieldInfo(idx).FieldType;
  if (type == TGIS_FieldType::Number || type == TGIS_FieldType::Float) {
    // A number field only matches a value that reads as a number; anything else matches nothing.
    bool ok = false;
    const double d = sValue.trimmed().toDouble(&ok);
    if (!ok) return false;
    value = d;
  }
  QString filter;
  try {
    filter = TGIS_Filter::Condition(lay->FieldInfo(idx).Name, TGIS_FilterCompare::Equal, value);
  } catch (const Exception &) {
    return false;  // a field name that a condition cannot carry
  }
  // Done only after the field and value have proved usable, so the earlier returns leave the
  // selection untouched.
  lay->DeselectAll();
  TGIS_Extent e = GisNoWorld();
  for (TGIS_Shape *shp : lay->Loop(GisWholeWorld(), filter)) {
    shp->SetSelected(true);
    e = GisMaxExtent(e, shp->Extent());
  }
  if (e.IsEmpty()) return false;
  zoomTo(toViewer(lay, e));
  return true;
}

// Replaces the home area file with a polygon layer that has the structure of laySrc but none of
// its shapes; the caller owns it. Throws when the folder cannot be made.
std::unique_ptr<TGIS_LayerVector> TzkROI::BuildEmptyLayer(TGIS_LayerVector *laySrc) {
  if (!laySrc) return nullptr;
  const QString path = FileName();
  // The old file is deleted below, so a source that is that very file must be turned away first.
  if (QFileInfo(laySrc->Path()).isFile() &&
      QFileInfo(laySrc->Path()).absoluteFilePath().compare(QFileInfo(path).absoluteFilePath(), Qt::CaseInsensitive) == 0)
    return nullptr;
  if (!QDir().mkpath(Dir()))
    throw Exception(QStringLiteral("Mappen %1 kan inte skapas").arg(QDir::toNativeSeparators(Dir())));
  TzkDefs::LayerDeleteFiles(path);
  auto lay = std::make_unique<TGIS_LayerSHP>();
  lay->SetName(QFileInfo(path).completeBaseName());
  lay->SetDefaultShapeType(TGIS_ShapeType::Polygon);
  lay->SetSupportedShapes(TGIS_ShapeTypes{TGIS_ShapeType::Polygon});
  lay->Build(path, GisNoWorld(), TGIS_ShapeType::Polygon, laySrc->DefaultDimension());
  lay->ImportStructure(*laySrc);
  // Only a system with a positive EPSG code is carried over.
  if (laySrc->CS() && laySrc->CS()->EPSG() > 0) lay->SetCSByEPSG(laySrc->CS()->EPSG());
  if (laySrc->ParamsList() && lay->ParamsList()) lay->ParamsList()->Assign(*laySrc->ParamsList());
  lay->SaveAll();
  if (zkDefs) zkDefs->ParamsSave(lay.get());
  lay->SetCaption(FsName);
  return lay;
}
