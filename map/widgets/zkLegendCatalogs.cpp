// Collections added as one group each: image catalogues (a dBASE table or a shapefile that lists
// raster files), the feature classes of a personal geodatabase and the layers of an SQLite
// database; and a theme record's display settings.
#include "core/zkSplash.h"
#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "editing/widgets/FSQLiteLayer.h"
#include "kit/GisFileSet.h"
#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerPersonalGdb.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/GisVirtualPath.h"
#include "map/widgets/zkLegend.h"
#include "map/widgets/zkProject.h"
#include "platform/Exception.h"
#include "platform/widgets/ModalRun.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

constexpr int kRefreshEvery = 65;

QString withExt(const QString &path, const QString &ext) {
  const QFileInfo fi(path);
  return fi.path() + QLatin1Char('/') + fi.completeBaseName() + ext;
}

QString text(const TzkDefs *defs, QString TzkControlsTexts::*member, const char *fallback) {
  const TzkControlsTexts *c = defs ? defs->zkControls() : nullptr;
  return c ? c->*member : QString::fromUtf8(fallback);
}

bool isAbsolute(const QString &path) {
  static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
  return QDir::isAbsolutePath(path) || drive.match(path).hasMatch();
}

// The raster file of a catalogue row: path variables expanded; a path that is not absolute is
// taken from the catalogue's folder when it is there.
QString imagePath(const TzkDefs *defs, const QString &catalogueDir, const QString &image) {
  const QString expanded = defs && defs->Env() ? defs->Env()->Expand(image.trimmed()) : zkNativePath(image.trimmed());
  if (expanded.isEmpty() || isAbsolute(expanded)) return expanded;
  const QString inFolder = zkPathIgnoringCase(catalogueDir, expanded);
  return GisFileExists(inFolder) ? inFolder : expanded;
}

// One image of a catalogue as an inactive layer node under the group (made on first need under
// groupParent), with the catalogue's scale range and settings; false when the file is missing or
// gives no layer.
bool addImage(TzkLegend &legend, const TzkTheme &thm, QTreeWidgetItem *groupParent, QTreeWidgetItem *&group,
              const QString &path, const QString &ini, double minScale = 0, double maxScale = 0) {
  if (GisIsGdalVirtualPath(path)) {
    // Told with the next refresh; the row's text is not quoted, an address in it may carry a key.
    legend.RefreshErrorAdd(thm.Name() + QStringLiteral(": ") + TzkLegend::TxtNotALocalFile());
    return false;
  }
  if (path.isEmpty() || !(GisIsFile(path) || QFileInfo(path).isFile())) return false;
  TzkDefs *defs = legend.Defs();
  const QString name = QFileInfo(path).fileName();
  if (TzkSplash *splash = defs ? defs->SplashForm() : nullptr)
    splash->ShowMsg(text(defs, &TzkControlsTexts::TxtLegendAdding, "Lägger till ") + name);
  std::unique_ptr<TGIS_Layer> layer = GisCreateLayer(name, path);
  if (!layer) return false;
  layer->SetActive(false);
  if (!group) group = new QTreeWidgetItem(groupParent, QStringList{thm.Name()});
  TGIS_Layer *lay = layer.get();
  legend.AddThemeSingle(std::move(layer), group)->setText(0, name);
  if (minScale > 0) lay->SetMinScale(minScale);
  if (maxScale > 0) lay->SetMaxScale(maxScale);
  if (defs && GisIsFile(ini)) defs->AssignLayerProp(ini, lay);
  else legend.AssignLayerProp(thm, lay);
  // Opened now, while the catalogue's folder listing is at hand; an image that does not open is
  // left to the refresh, which tries it again and tells as it always does.
  try {
    lay->Open();
  } catch (const std::exception &) {
  }
  return true;
}

// The progress window's closing line, then it goes.
void splashDone(const TzkDefs *defs, TzkSplash *splash) {
  if (!splash) return;
  splash->ShowMsg(text(defs, &TzkControlsTexts::TxtLegendAdaptingCS, "Anpassar aktuella koordinatsystem"));
  splash->hide();
}

// "hh" of a grey level as "%2x" writes it, upper case, a leading blank as "0".
QString hex2(int n) { return QStringLiteral("%1").arg(n, 2, 16, QLatin1Char('0')).toUpper(); }

}  // namespace

QTreeWidgetItem *TzkLegend::AddThemeFromImgCatalog(const TzkTheme &thm, QTreeWidgetItem *ParentNode) {
  if (!ParentNode || !QFileInfo(thm.FN()).isFile()) return nullptr;
  const QString shp = withExt(thm.FN(), QStringLiteral(".shp"));
  if (QFileInfo(zkPathIgnoringCase(QFileInfo(shp).path(), QFileInfo(shp).fileName())).isFile())
    return AddThemeFromImgCatalogShp(thm, ParentNode);
  const QString ini = withExt(thm.FN(), QStringLiteral(".ini"));
  const QString dir = QFileInfo(thm.FN()).path();
  TzkSplash *splash = FDefs ? FDefs->SplashForm() : nullptr;
  QTreeWidgetItem *group = nullptr;
  try {
    const std::optional<QStringList> images = TGIS_LayerSHP::TableTexts(thm.FN(), QStringLiteral("Image"));
    if (!images) return nullptr;
    if (splash) splash->show();
    const TGIS_FolderListingScope listing;
    for (const QString &image : *images) addImage(*this, thm, ParentNode, group, imagePath(FDefs, dir, image), ini);
    splashDone(FDefs, splash);
  } catch (const Exception &) {
    // An unreadable table ends the reading; what was added stays.
    if (splash) splash->hide();
  }
  return group;
}

QTreeWidgetItem *TzkLegend::AddThemeFromImgCatalogShp(const TzkTheme &thm, QTreeWidgetItem *ParentNode) {
  if (!ParentNode || !QFileInfo(thm.FN()).isFile()) return nullptr;
  const QString ini = withExt(thm.FN(), QStringLiteral(".ini"));
  const QString shpName = withExt(thm.FN(), QStringLiteral(".shp"));
  const QString shpPath = zkPathIgnoringCase(QFileInfo(shpName).path(), QFileInfo(shpName).fileName());
  const QString dir = QFileInfo(thm.FN()).path();
  QTreeWidgetItem *groupParent = NodeLayer(ParentNode) && ParentNode->parent() ? ParentNode->parent() : ParentNode;
  TzkSplash *splash = FDefs ? FDefs->SplashForm() : nullptr;
  QTreeWidgetItem *group = nullptr;
  try {
    // The images mostly lie in a few folders, each read once; the catalogue's own files too.
    const TGIS_FolderListingScope listing;
    TGIS_LayerSHP catalogue;
    catalogue.SetPath(shpPath);
    catalogue.SetUseConfig(false);
    catalogue.Open();
    const bool hasMin = catalogue.FindField(QStringLiteral("ScaleMin")) >= 0;
    const bool hasMax = catalogue.FindField(QStringLiteral("ScaleMax")) >= 0;
    if (splash) splash->show();
    int count = 0;
    for (TGIS_Shape *shp : catalogue.Loop()) {
      try {
        const auto scale = [shp](bool has, const char *field) {
          const qint64 v = has ? shp->GetFieldAsInt64(QLatin1String(field)) : 0;
          return v > 0 ? 1.0 / double(v) : 0.0;
        };
        if (!addImage(*this, thm, groupParent, group, imagePath(FDefs, dir, shp->GetFieldAsString(QStringLiteral("Image"))),
                      ini, scale(hasMin, "ScaleMin"), scale(hasMax, "ScaleMax")))
          continue;
        // The map shows what has come so far now and then, not after every image.
        if (++count >= kRefreshEvery) {
          Refresh();
          count = 0;
        }
      } catch (const Exception &) {
        // A failing image is skipped; the refresh shows those added before it.
        Refresh();
        count = 0;
      }
    }
    splashDone(FDefs, splash);
  } catch (const Exception &) {
    if (splash) splash->hide();
  }
  return group;
}

QTreeWidgetItem *TzkLegend::AddThemeFromPersonalGdb(const TzkTheme &theme, QTreeWidgetItem *ParentNode) {
  if (!ParentNode || !QFileInfo(theme.FN()).isFile()) return nullptr;
  QTreeWidgetItem *group = nullptr;
  try {
    const std::unique_ptr<TGIS_PersonalGdbSource> source = GisPersonalGdbOpener()(theme.FN());
    const std::optional<QStringList> classes = GisPersonalGdbFeatureClasses(*source);
    if (!classes) {
      MessageDlgLocalized(text(FDefs, &TzkControlsTexts::TxtLegendDataSourceError, "Känner ej igen datakällan: %s")
                              .replace(QLatin1String("%s"), theme.FN()),
                          mtError, {mbOK});
      return nullptr;
    }
    for (const QString &name : *classes) {
      std::unique_ptr<TGIS_Layer> layer = GisCreateLayer(name, GisPersonalGdbDefinition(name, theme.FN()));
      if (!layer) continue;
      layer->SetActive(false);
      if (!group) group = new QTreeWidgetItem(ParentNode, QStringList{theme.Name()});
      AddThemeSingle(std::move(layer), group)->setText(0, name);
    }
  } catch (const Exception &) {
    // A file the driver cannot read ends the reading; the nodes made stay.
  }
  return group;
}

void TzkLegend::AssignLayerProp(const TzkTheme &theme, TGIS_Layer *lay) {
  if (!lay) return;
  if (theme.ScaleMax() > 0) lay->SetMaxScale(1.0 / theme.ScaleMax());
  if (theme.ScaleMin() > 0) lay->SetMinScale(1.0 / theme.ScaleMin());
  if (auto *lv = dynamic_cast<TGIS_LayerVector *>(lay)) {
    if (!theme.Where().isEmpty()) lv->Params()->Query = theme.Where();
    if (!theme.LabFld().isEmpty()) lv->Params()->Labels.Field = theme.LabFld();
  } else if (auto *lp = dynamic_cast<TGIS_LayerPixel *>(lay); lp && !theme.Transparent().isEmpty()) {
    lp->Open();
    QStringList bad;
    for (const QString &part : theme.Transparent().split(QLatin1Char(','))) {
      bool ok = false;
      const int n = part.trimmed().toInt(&ok);
      if (!ok || n < 0 || n > 255) {
        bad << part.trimmed();
        continue;
      }
      const QString grey = QLatin1Char('$') + hex2(n) + hex2(n) + hex2(n);
      lp->PixelParams().TransparentZones << grey + QLatin1Char(',') + grey;
    }
    // A level that is no grey level is skipped; the user hears of a theme's bad list once, not
    // once for every image it is given to.
    if (!bad.isEmpty() && !FlstTransparentReported.contains(theme.Transparent())) {
      FlstTransparentReported << theme.Transparent();
      MessageDlgLocalized(QStringLiteral("Ogiltig gråskalenivå för genomskinlighet (invalid grey level for transparency) i \"%1\": %2")
                              .arg(theme.Name(), bad.join(QStringLiteral(", "))),
                          mtWarning, {mbOK});
    }
  }
  if (FDefs) FDefs->AssignLayerProp(theme.AVL(), lay);
}

QTreeWidgetItem *TzkLegend::AddThemeSQLite() {
  if (!FTree) return nullptr;
  // Freed in any case when this ends; the layers it still holds go with it.
  TfrmSQLiteLayer frm(FTree->window());
  if (zkRunModal(frm, &QDialog::exec) != QDialog::Accepted) return nullptr;
  const QString text = QFileInfo(frm.PathIn()).fileName();
  QTreeWidgetItem *group = nullptr;
  for (QTreeWidgetItem *node : Nodes())
    if (node->text(0).compare(text, Qt::CaseInsensitive) == 0) {
      group = node;
      break;
    }
  if (!group) {
    QTreeWidgetItem *first = FirstNode();
    if (!first) return nullptr;
    group = new QTreeWidgetItem(QStringList{text});
    if (NodeLayer(first) && first->parent()) first->parent()->insertChild(first->parent()->indexOfChild(first) + 1, group);
    else if (NodeLayer(first)) FTree->insertTopLevelItem(FTree->indexOfTopLevelItem(first) + 1, group);
    else first->addChild(group);
  }
  for (std::unique_ptr<TGIS_Layer> &layer : frm.Layers()) {
    if (!layer) continue;
    const QString caption = layer->Caption();
    TGIS_Layer *lay = layer.get();
    AddThemeSingle(std::move(layer), group)->setText(0, caption);
    lay->SetActive(false);
  }
  frm.Layers().clear();
  Refresh();
  return group;
}
