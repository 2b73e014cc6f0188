#pragma once
// The seasons of the grazing-land animation: which map layers belong to which season, one picture
// of the visible map per season, and the zip of those pictures. The window shows them in turn.
#include "kit/GisTypes.h"
#include "plan/zkArstider.h"

#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

class TGIS_Layer;
class TGIS_LayerVector;
class TGIS_ViewerBase;

// Neither lies wholly to one side of the other (shared edges count); an extent whose minimum
// exceeds its maximum never touches.
bool zkExtentsTouch(const TGIS_Extent &a, const TGIS_Extent &b);

// Milliseconds per season: the edit's whole seconds a year (5 when it does not read as one) over
// the seasons shown (8 for none), to the nearest whole number, halves to the even one.
int zkAnimationSpeed(const QString &sSecondsPerYear, int iArsTiderCount);

// Where an image of w x h goes in an area of W x H: scaled to fit with its proportions kept and
// centred.
QRect zkAnimationFitRect(int W, int H, int w, int h);

class TzkArsTidItems;

// One season of the animation.
class TzkArsTidItem {
public:
  TzkArsTidItem(TzkArsTidItems &Owner, const TzkArstid &ArsTid, const QString &fnBkgJPG);

  const TzkArstid &ArsTid() const { return FArsTid; }
  // The season's picture; fixed at creation, inside the seasons' private folder.
  QString FileName() const { return FfnBkgJPG; }
  // The entry name in a saved animation: the season's file token + ".jpg".
  QString ZipName() const;
  const std::vector<TGIS_Layer *> &LayersBL() const { return FLayersBL; }
  bool Exists() const;

  // Renders the visible map with only this season's layers into the picture; no picture when
  // there is nothing of the season to show.
  void CreateBkg(const TGIS_ViewerBase &Viewer, int iWidth, int iHeight);
  // The season's grazing lands, and every position layer with this season's filter.
  void LayersSetActive(bool bActive);
  void DeleteBkg();

private:
  friend class TzkArsTidItems;
  TzkArsTidItems &FOwner;
  const TzkArstid &FArsTid;
  QString FfnBkgJPG;
  std::vector<TGIS_Layer *> FLayersBL;  // not owned
};

// The eight seasons from Förvinter to Höst. The pictures live in a private temporary folder that
// goes with the object.
class TzkArsTidItems {
public:
  TzkArsTidItems();
  ~TzkArsTidItems();
  Q_DISABLE_COPY(TzkArsTidItems)

  int Count() const { return int(FItems.size()); }
  TzkArsTidItem &Items(int i) const { return *FItems.at(size_t(i)); }
  TzkArsTidItem &Item(TArsTid at) const { return Items(int(at)); }
  // The number of seasons that have something to show.
  int ArsTiderCount() const { return FiArsTiderCount; }
  const std::vector<TGIS_LayerVector *> &LayersPos() const { return FLayersPos; }

  // Each season's key, core and grazing-land layers touching the visible extent, and the
  // time-stamped point layers touching it. Other layers are never switched.
  void Search4Layers(const TGIS_ViewerBase &Viewer);
  // Search4Layers and one picture per season at iWidth x iHeight pixels; the seasons' layers are
  // left inactive. Messages go to ShowMsg.
  void CreateBkgs(const TGIS_ViewerBase &Viewer, int iWidth, int iHeight);
  void LayersSetActive(bool bActive);
  // Forgets the layers and deletes every picture.
  void Clear();

  // Writes the zip of the seasons' pictures. Throws TzkZipException.
  void SaveZip(const QString &sZipFile) const;
  // Takes the pictures of a saved animation; only the eight seasons' names are taken. Returns the
  // number of seasons found. Throws TzkZipException, leaving no pictures.
  int OpenZip(const QString &sZipFile);

  std::function<void(const QString &)> ShowMsg;

private:
  friend class TzkArsTidItem;
  QTemporaryDir FDir;
  std::vector<std::unique_ptr<TzkArsTidItem>> FItems;
  std::vector<TGIS_LayerVector *> FLayersPos;  // not owned
  int FiArsTiderCount = 0;
};
