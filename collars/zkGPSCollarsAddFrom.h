#pragma once
// Completing a collar layer (the receiver) with the positions of another collar file (the giver)
// that it lacks, merged in time order; TzkShpList holds the shape copies the merge walks.
#include "platform/Property.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;
class TGPSCollarLayerFunction;

// Owned shape copies with a cursor.
class TzkShpList {
public:
  TzkShpList();
  ~TzkShpList();
  Q_DISABLE_COPY(TzkShpList)
  int Count() const { return int(FItems.size()); }
  void Add(std::unique_ptr<TGIS_Shape> Shp);
  void Clear();
  TGIS_Shape *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  // The cursor: First makes the first shape current (none for an empty list), Next the following
  // one, or none after the last.
  void First();
  void Next();
  TGIS_Shape *Shp() const { return FShp; }
  int CurInd() const { return FCurInd; }
  // Orders the copies by their time stamps (earlier first, equal times keep their order); a
  // text that does not read throws and leaves the order as it was.
  void SortByTimeStamp();
  // The time stamp of the current shape as the sort read it.
  double CurTime() const { return FTimes.at(size_t(FCurInd)); }

private:
  std::vector<std::unique_ptr<TGIS_Shape>> FItems;
  std::vector<double> FTimes;  // filled by SortByTimeStamp, in item order
  TGIS_Shape *FShp = nullptr;
  int FCurInd = -1;
};

class TzkGPSCollarsAddFrom : public QObject {
  Q_OBJECT
public:
  explicit TzkGPSCollarsAddFrom(QObject *Owner = nullptr);
  ~TzkGPSCollarsAddFrom() override;

  MIRVALO_PROPERTY(TGIS_LayerVector *, LayerDst, FlayDst)
  QString PathSrc() const { return FsPathSrc; }
  QString Msg() const { return FsMsg; }

  // Lets the user choose the giver file; true when Check accepted it (PathSrc then holds it).
  bool SelectSrc();
  // True when the file at sPath can give positions to LayerDst; its layer is then kept open.
  bool Check(const QString &sPath);
  // Merges the giver's positions that the receiver lacks, after the user's Yes when bConfirm;
  // true when done (Msg tells how many). The receiver is not saved here; whatever fails leaves
  // it as it was.
  bool Execute(bool bConfirm);

private:
  std::unique_ptr<TGIS_LayerVector> FlaySrc;
  TGIS_LayerVector *FlayDst = nullptr;
  QString FsPathSrc;
  QString FsMsg;
  TGPSCollarLayerFunction *FLayerFunction;
};
