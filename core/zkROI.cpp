/*
 * Keeps the home area's settings as keys in one section of an ini file and its polygons in a
 * shapefile beside it, and moves the main viewer to them. The settings are read on construction;
 * changed fields reach the disk through Save, which rereads the file and edits its own keys there.
 * Zooming selects the matching shapes, joins their extents in the layer's system, converts the
 * result to the viewer's system and sets it there. An empty extent stands for both no match and a
 * failed conversion, and ZoomTo ignores it.
 */
#include "core/zkROI.h"

#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkWindows1252.h"
#include "kit/GisCS.h"
#include "kit/GisFilter.h"
#include "kit/GisFilterTree.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const char *kSection = "zkROI";

// The settings file's lines, with the keys of one section read and rewritten in place; the rest
// of the file (other sections, comments) is kept as it stands.
class TSettingsIni {
public:
  explicit TSettingsIni(const QString &sPath) : FsPath(sPath) {
    QFile f(sPath);
    // Written in UTF-8; the file of an older Windows installation is in its code page.
    if (f.open(QIODevice::ReadOnly)) FLines = zkFromUtf8OrWindows1252(f.readAll()).split(QLatin1Char('\n'));
    // Save joins the lines with CR LF, so a CR kept here would be doubled.
    for (QString &l : FLines)
      if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    // A file that ends in a line break splits into one empty piece too many; kept, it would add a
    // blank line at each Save.
    if (!FLines.isEmpty() && FLines.last().isEmpty()) FLines.removeLast();
  }
  QString Read(const QString &key) const {
    const int i = find(key);
    // The first '=' divides key from value: "ROIName=A=B" reads as "A=B".
    return i < 0 ? QString() : FLines[i].mid(FLines[i].indexOf(QLatin1Char('=')) + 1).trimmed();
  }
  void Write(const QString &key, const QString &value) {
    const int i = find(key);
    if (i >= 0) {
      FLines[i] = key + QLatin1Char('=') + value;
      return;
    }
    auto [first, end] = section();
    if (first < 0) {
      FLines << QStringLiteral("[%1]").arg(QLatin1String(kSection));
      end = int(FLines.size());
    }
    // For a section just added, end is the line after its header; otherwise it is the section's
    // end, ahead of the blank lines before the next header.
    FLines.insert(end, key + QLatin1Char('=') + value);
  }
  void Delete(const QString &key) {
    const int i = find(key);
    if (i >= 0) FLines.removeAt(i);
  }
  void Save() const {
    QDir().mkpath(QFileInfo(FsPath).absolutePath());
    QSaveFile f(FsPath);
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed write
    // leaves the earlier settings whole.
    if (!f.open(QIODevice::WriteOnly) || f.write((FLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()) < 0 ||
        !f.commit())
      throw Exception(QStringLiteral("Inställningarna för hemområdet kan inte sparas i %1").arg(QDir::toNativeSeparators(FsPath)));
  }

private:
  // The section's header line and the line after its last line (-1, -1 without the section).
  std::pair<int, int> section() const {
    // With the header at index 3, keys at 4 and 5, a blank line at 6 and the next header at 7, the
    // result is {3, 6}: blank lines before the next header stay outside, so an added key joins its
    // own section's lines.
    int first = -1;
    for (int i = 0; i < FLines.size(); ++i) {
      const QString t = FLines[i].trimmed();
      if (!t.startsWith(QLatin1Char('['))) continue;
      if (first >= 0) {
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
      const qsizetype eq = l.indexOf(QLatin1Char('='));
      // eq > 0 passes over lines without a key. The first of duplicate keys wins, and a commented
      // line ";ExtId=5" gives the key ";ExtId" and so does not match.
      if (eq > 0 && l.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
  }

  QString FsPath;
  QStringList FLines;
};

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
}

bool TzkROI::Check() {
  FiCheckResult = FsName.isEmpty() ? 1 : 0;
  return FiCheckResult == 0;
}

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
    // Absolute paths are compared without regard to case, so another spelling of the same path
    // still matches; layers that are not vector layers give a null v.
    if (v && QFileInfo(v->Path()).absoluteFilePath().compare(path, Qt::CaseInsensitive) == 0) return v;
  }
  return nullptr;
}

TGIS_Extent TzkROI::ToViewer(const TGIS_LayerVector *lay, const TGIS_Extent &e) {
  const TGIS_ViewerBase *viewer = zkMainViewerBase();
  if (e.IsEmpty() || !viewer || !viewer->CS() || !lay->CS()) return e;
  const auto &lcs = lay->CS();
  const auto &vcs = viewer->CS();
  // Without two known and differing systems the numbers pass unchanged, which takes the layer to
  // lie in the viewer's coordinates.
  if (lcs->IsNone() || lcs->Error() || vcs->IsNone() || vcs->Error() || lcs->IsSame(*vcs)) return e;
  try {
    return lcs->ExtentToCS(*vcs, e);
  } catch (const Exception &) {
    return GisNoWorld();
  }
}

void TzkROI::ZoomTo(const TGIS_Extent &e) {
  if (TGIS_ViewerBase *viewer = zkMainViewerBase(); viewer && !e.IsEmpty()) viewer->SetVisibleExtent(e);
}

void TzkROI::ZoomToHome(TGIS_LayerVector *lay) const {
  // The id goes before the name; an unset field or value makes its search return false, so the
  // next choice is tried.
  if (!ZoomToFieldValue(lay, FsExtIdFld, FsExtId) && !ZoomToFieldValue(lay, FsNameFld, FsName)) {
    lay->RecalcExtent();
    ZoomTo(ToViewer(lay, lay->Extent()));
  }
}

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
  // Reached once field and value have proved usable, so an unusable setting leaves the earlier
  // selection as it was.
  lay->DeselectAll();
  // Starts empty, so that it is still empty when no shape matches.
  TGIS_Extent e = GisNoWorld();
  for (TGIS_Shape *shp : lay->Loop(GisWholeWorld(), filter)) {
    shp->SetSelected(true);
    e = GisMaxExtent(e, shp->Extent());
  }
  if (e.IsEmpty()) return false;
  ZoomTo(ToViewer(lay, e));
  return true;
}

std::unique_ptr<TGIS_LayerVector> TzkROI::BuildEmptyLayer(TGIS_LayerVector *laySrc) {
  if (!laySrc) return nullptr;
  const QString path = FileName();
  // Building over the source would delete the very files that laySrc stands on.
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
  // A source system without an EPSG number is not carried over.
  if (laySrc->CS() && laySrc->CS()->EPSG() > 0) lay->SetCSByEPSG(laySrc->CS()->EPSG());
  if (laySrc->ParamsList() && lay->ParamsList()) lay->ParamsList()->Assign(*laySrc->ParamsList());
  lay->SaveAll();
  if (zkDefs) zkDefs->ParamsSave(lay.get());
  lay->SetCaption(FsName);
  return lay;
}
