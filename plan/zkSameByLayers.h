#pragma once
// The layers of one sameby's plan, reachable by grazing-land type and season: the forty
// grazing-land layers, the inventory points and their image folder, the season description, the
// sameby and its boundary layer, the consultation areas and the grazing history. Filled from a
// plan folder (the set opens the files and owns them until ResetLayers or its end) or from the
// legend node "Min by" (the legend keeps its layers; the set only points at them).
#include "kit/GisLayerVector.h"
#include "plan/zkArstider.h"
#include "platform/Property.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class TzkSameBy;

using TarrLay = std::vector<std::vector<TGIS_LayerVector *>>;

// A node of the table of contents as the search reads it: its caption, its layer (null for a
// group) and its children.
struct TzkSameByLayersNode {
  QString Caption;
  TGIS_Layer *Layer = nullptr;
  std::vector<TzkSameByLayersNode> Children;
};

class TzkSameByLayers : public QObject {
public:
  explicit TzkSameByLayers(QObject *Owner = nullptr);
  ~TzkSameByLayers() override;

  QStringList &Log() { return FLog; }
  MIRVALO_PROPERTY(TzkSameBy *, By, FBy)
  MIRVALO_PROPERTY(TGIS_LayerVector *, layBy, FlayBy)
  // The shapes of layBy (whole world, its own scope), made on first read with By set from the
  // first shape's "Sameby_Id"; null without layBy.
  TGIS_LayerVectorEnumerator *EnumBy();
  TGIS_LayerVector *layInvPkt() const { return FlayInvPkt; }
  MIRVALO_PROPERTY(TGIS_LayerVector *, laySamradYtor, FlaySamradYtor)
  MIRVALO_PROPERTY(TGIS_LayerVector *, layBetMarHist, FlayBetMarHist)
  // [land-type row][season row], 5 by 8.
  const TarrLay &arrLay() const { return FarrLay; }
  QString InvImgDir() const { return FsInvImgDir; }
  MIRVALO_PROPERTY(QString, ArsTidDoc, FsArsTidDoc)

  // Both the sameby and its boundary layer are known; else a line in the log.
  bool CheckIt();
  // The layer of a land type whose file name shows the season; null when there is none.
  TGIS_LayerVector *Layer(TBeteslandsTyp BLandTyp, TArsTid ArsTid) const;
  // From a plan folder: true when all forty grazing-land layers opened.
  bool Search4Layers(const QString &sRootDir);
  // From a sameby's node of the table of contents.
  bool Search4Layers(const TzkSameByLayersNode &Node);
  // "Årstid*.rtf" in the plan root's parent folder, else in the root itself.
  bool Search4ArstidsBeskrivning(const QString &sRootDir);
  // Empties the grazing-land slots and the inventory points, and frees the layers the set opened.
  void ResetLayers();

private:
  TzkSameBy *sameByOf(TGIS_Shape *shp) const;
  static QString firstDocIn(const QString &sDir);

  QStringList FLog;
  TzkSameBy *FBy = nullptr;
  TGIS_LayerVector *FlayBy = nullptr;
  std::optional<TGIS_LayerVectorEnumerator> FEnumBy;
  TGIS_LayerVector *FlayInvPkt = nullptr;
  TGIS_LayerVector *FlaySamradYtor = nullptr;
  TGIS_LayerVector *FlayBetMarHist = nullptr;
  TarrLay FarrLay;
  // The layers opened from a plan folder; the slots above only point at layers.
  std::vector<std::unique_ptr<TGIS_LayerVector>> FlstOpened;
  QString FsInvImgDir;
  QString FsArsTidDoc;
};
