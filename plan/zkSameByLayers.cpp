/*
 * Gathers the layers that make up one sameby's grazing plan, either from the files under a plan
 * root or from the nodes of the map's table of contents. Both searches fill the same grid,
 * FarrLay, with a row per land type and a column per season in the order of the shared tables, and
 * Layer() reads from it. Layers opened from files are owned by FlstOpened, while those found in
 * the nodes are only pointed at and belong to the map. Neither search empties the grid first, so
 * ResetLayers must be called to drop the layers of an earlier plan.
 */
#include "plan/zkSameByLayers.h"

#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "kit/GisShape.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString TxtIngenSameBy =
    QStringLiteral("Ingen sameby funnen. Lägg till / markera en sameby i innehållsförteckningen.");
const QString TxtSaknarBetesland = QStringLiteral("Hittar inte samtliga beteslandsfiler.");

// Ignores case by Unicode values; the locale of the machine plays no part.
bool sameTextLocale(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

// The grid gets its full size here, and both searches index it by table position without checking
// bounds. That holds only because the shared tables keep their rows.
TzkSameByLayers::TzkSameByLayers(QObject *Owner) : QObject(Owner) {
  FarrLay.assign(size_t(TzkRBPDefsPlan::BetesLandsTyper().Count()),
                 std::vector<TGIS_LayerVector *>(size_t(TzkRBPDefsPlan::Arstider().Count()), nullptr));
}

TzkSameByLayers::~TzkSameByLayers() = default;

// The id is read as a number and looked up as plain decimal text, so 12 is sought as "12". The
// field is tested first, since a layer may lack it.
TzkSameBy *TzkSameByLayers::sameByOf(TGIS_Shape *shp) const {
  if (!shp || shp->FindField(QStringLiteral("Sameby_Id")) < 0) return nullptr;
  return TzkRBPDefsPlan::SameByar().Find(QString::number(shp->GetFieldAsInt64(QStringLiteral("Sameby_Id"))));
}

// Made on the first call and then handed out again where it stands, not restarted. It already
// rests on the first shape, if there is one: a caller that begins with MoveNext skips that shape.
// The same step sets the current sameby.
TGIS_LayerVectorEnumerator *TzkSameByLayers::EnumBy() {
  if (FEnumBy) return &*FEnumBy;
  if (!FlayBy) return nullptr;
  FEnumBy.emplace(FlayBy->Loop(GisWholeWorld()));
  if (FEnumBy->MoveNext()) FBy = sameByOf(FEnumBy->GetCurrent());
  return &*FEnumBy;
}

bool TzkSameByLayers::CheckIt() {
  if (FBy && FlayBy) return true;
  FLog << TxtIngenSameBy;
  return false;
}

// The row is found by type, but the season is asked of each layer rather than taken from its
// column. Null means that the plan has no such layer loaded.
TGIS_LayerVector *TzkSameByLayers::Layer(TBeteslandsTyp BLandTyp, TArsTid ArsTid) const {
  const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
  const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
  for (int i = 0; i < typer.Count(); ++i) {
    if (typer.ItemsGet(i)->Typ() != BLandTyp) continue;
    for (TGIS_LayerVector *lay : FarrLay[size_t(i)]) {
      if (!lay) continue;
      const TzkArstid *at = arstider.Find(static_cast<const TGIS_Layer *>(lay));
      if (at && at->Arstid() == ArsTid) return lay;
    }
    return nullptr;
  }
  return nullptr;
}

// True only when every slot of the grid is filled. The season description and the inventory points
// are looked for as well, but their absence does not change the result, and nothing is logged.
bool TzkSameByLayers::Search4Layers(const QString &sRootDir) {
  const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
  const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
  for (int i = 0; i < typer.Count(); ++i) {
    for (int j = 0; j < arstider.Count(); ++j) {
      const QString path = TzkRBPDefsPlan::BetesLandPath(sRootDir, *typer.ItemsGet(i), *arstider.ItemsGet(j));
      if (!QFileInfo::exists(path)) continue;
      if (std::unique_ptr<TGIS_LayerVector> lay = TzkRBPDefsPlan::OpenVectorLayer(path)) {
        TzkRBPDefsPlan::LayerProjectionSet(*lay);
        // The plain pointer is taken before ownership moves to FlstOpened; the layer itself stays
        // at the same address, so the grid entry remains valid.
        FarrLay[size_t(i)][size_t(j)] = lay.get();
        FlstOpened.push_back(std::move(lay));
      }
    }
  }
  Search4ArstidsBeskrivning(sRootDir);
  FsInvImgDir.clear();
  const QString pkt = TzkRBPDefsPlan::InvPktPath(sRootDir);
  if (QFileInfo::exists(pkt)) {
    if (std::unique_ptr<TGIS_LayerVector> lay = TzkRBPDefsPlan::OpenVectorLayer(pkt)) {
      FlayInvPkt = lay.get();
      FsInvImgDir = TzkRBPDefsPlan::InvPktDir(*lay);
      FlstOpened.push_back(std::move(lay));
    }
  }
  // The image folder ends up either existing or empty, never as a path to a missing folder.
  if (!QFileInfo(FsInvImgDir).isDir()) FsInvImgDir.clear();
  for (const auto &row : FarrLay)
    for (TGIS_LayerVector *lay : row)
      if (!lay) return false;
  return true;
}

QString TzkSameByLayers::firstDocIn(const QString &sDir) {
  // An empty path would make QDir list the program's current folder.
  if (sDir.isEmpty()) return {};
  // Sorted by name without case, so with several documents the choice is fixed: "Årstider.rtf"
  // comes before "Årstidsbeskrivning.rtf".
  const QStringList found =
      QDir(sDir).entryList({QStringLiteral("Årstid*.rtf")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  return found.isEmpty() ? QString() : QDir(sDir).filePath(found.first());
}

bool TzkSameByLayers::Search4ArstidsBeskrivning(const QString &sRootDir) {
  // With a trailing separator the folder part of "/a/plan/" would be "/a/plan" itself; once it is
  // cut off, the result is "/a". The document beside the plan root is preferred to one inside it.
  QString root = sRootDir;
  while (root.size() > 1 && (root.endsWith(u'/') || root.endsWith(u'\\'))) root.chop(1);
  FsArsTidDoc = firstDocIn(QFileInfo(root).absolutePath());
  if (FsArsTidDoc.isEmpty()) FsArsTidDoc = firstDocIn(root);
  return !FsArsTidDoc.isEmpty();
}

// Takes the layers from the map, in steps that depend on each other: without a boundary layer the
// plan's layers are not looked for. Failure is logged with one line, for the sameby first,
// otherwise for the grazing lands.
bool TzkSameByLayers::Search4Layers(const TzkSameByLayersNode &Node) {
  const QString TxtBetMarHist = QStringLiteral("Betesmarkshistorik");
  // 1. The sameby's boundary layer and the sameby it shows.
  for (int c = 0; c < int(Node.Children.size()); ++c) {
    TGIS_Layer *lay = Node.Children[size_t(c)].Layer;
    if (!TzkRBPDefsPlan::LayerIsSameBy(lay)) continue;
    FlayBy = static_cast<TGIS_LayerVector *>(lay);
    TGIS_LayerVectorEnumerator e = FlayBy->Loop(GisWholeWorld());
    // There is no break, so the last boundary layer among the children wins. One without shapes
    // leaves the sameby as it was.
    if (e.MoveNext()) FBy = sameByOf(e.GetCurrent());
  }
  // 2. The consultation areas, when the map shows them.
  FlaySamradYtor = nullptr;
  if (zkDefs && zkDefs->Env()) {
    const QString path = zkDefs->Env()->DataRoot() + QStringLiteral("/RenNaring/Samrad/SamradYtor.shp");
    int count = 0;
    // Stays null when the map lacks the layer or it is no vector layer; the search goes on either
    // way.
    FlaySamradYtor = dynamic_cast<TGIS_LayerVector *>(zkDefs->Search4LayerFromPath(path, count));
  }
  // 3. The plan's layers under the node.
  if (FlayBy) {
    const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
    const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
    for (int c = 0; c < int(Node.Children.size()); ++c) {
      const TzkSameByLayersNode &C = Node.Children[size_t(c)];
      TGIS_Layer *lay = C.Layer;
      // A child with a layer is judged by its fields, and one without is taken as a group holding
      // a group per land type. Only the child with the history caption is handled apart, below.
      if (!sameTextLocale(C.Caption, TxtBetMarHist)) {
        if (lay) {
          // The legend opens a theme only once it is switched on; its kind needs its fields.
          if (!lay->IsOpened() && dynamic_cast<TGIS_LayerVector *>(lay)) {
            try {
              lay->Open();
            } catch (const std::exception &) {
              // A file that does not open is no plan layer.
            }
          }
          if (TzkRBPDefsPlan::LayerIsInvPunkt(lay)) {
            FlayInvPkt = static_cast<TGIS_LayerVector *>(lay);
            FsInvImgDir = TzkRBPDefsPlan::InvPktDir(*lay);
            if (!QFileInfo(FsInvImgDir).isDir()) FsInvImgDir.clear();
          } else if (TzkRBPDefsPlan::LayerIsBetMarHist(lay)) {
            FlayBetMarHist = static_cast<TGIS_LayerVector *>(lay);
          }
          continue;
        }
        for (int g = 0; g < int(C.Children.size()); ++g) {
          const TzkSameByLayersNode &G = C.Children[size_t(g)];
          for (int i = 0; i < typer.Count(); ++i) {
            const TzkBetesLandsTyp *typ = typer.ItemsGet(i);
            if (!sameTextLocale(typ->Namn(), G.Caption)) continue;
            for (int k = 0; k < int(G.Children.size()); ++k) {
              auto *lv = dynamic_cast<TGIS_LayerVector *>(G.Children[size_t(k)].Layer);
              if (!lv) continue;
              // Both the group's caption and the file name must fit the same type, so a layer
              // placed under another type's group is passed over.
              const QString name = QFileInfo(lv->Path()).fileName();
              for (int j = 0; j < arstider.Count(); ++j)
                if (sameTextLocale(name, typ->DirNamn() + u'_' + arstider.ItemsGet(j)->DirNamn() + QStringLiteral(".shp")))
                  FarrLay[size_t(i)][size_t(j)] = lv;
            }
          }
        }
      } else {
        for (int k = 0; k < int(C.Children.size()); ++k) {
          TGIS_Layer *h = C.Children[size_t(k)].Layer;
          if (!h || !sameTextLocale(C.Children[size_t(k)].Caption, QStringLiteral("Alla år"))) continue;
          // Switched off, the layer is not open yet, and its kind needs its fields.
          if (!h->IsOpened()) {
            try {
              h->Open();
            } catch (const std::exception &) {
              continue;
            }
          }
          if (TzkRBPDefsPlan::LayerIsBetMarHist(h)) {
            FlayBetMarHist = static_cast<TGIS_LayerVector *>(h);
            // The first history layer that fits is enough.
            break;
          }
        }
      }
    }
    // The season description lies beside the plan root: up from root/Punkter/Punkter.img.
    if (!FsInvImgDir.isEmpty()) {
      QDir up(FsInvImgDir);
      // From "/d/plan/Punkter/Punkter.img" the three steps give "/d/plan/Punkter", "/d/plan" and
      // "/d". If one fails, or no document is found, the earlier path is kept.
      bool ok = up.cdUp() && up.cdUp() && up.cdUp();
      if (ok) {
        const QString doc = firstDocIn(up.absolutePath());
        if (!doc.isEmpty()) FsArsTidDoc = doc;
      }
    }
  }
  // 4. Complete only with a sameby and every grazing-land layer.
  if (!CheckIt()) return false;
  for (const auto &row : FarrLay)
    for (TGIS_LayerVector *lay : row)
      if (!lay) {
        // Logged once, at the first gap, however many layers are missing.
        FLog << TxtSaknarBetesland;
        return false;
      }
  return true;
}

// The pointers are cleared before FlstOpened destroys the layers some of them refer to. The grid
// keeps its size, so a new search can fill it at once; the boundary layer and the sameby stay.
void TzkSameByLayers::ResetLayers() {
  for (auto &row : FarrLay) std::fill(row.begin(), row.end(), nullptr);
  FlayInvPkt = nullptr;
  FlstOpened.clear();
}
