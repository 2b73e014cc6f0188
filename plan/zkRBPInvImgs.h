#pragma once
// The photographs of an inventory point: image files in the plan's image folder named after the
// point's name and plot ("Backfjall3_1.jpg"), found also under the older ways of naming them.
#include <QString>

#include <memory>
#include <vector>

class TGIS_Shape;

class TzkRBPInvImg {
public:
  explicit TzkRBPInvImg(const QString &sPath) : FsPath(sPath) {}
  QString Path() const { return FsPath; }

private:
  QString FsPath;
};

class TzkRBPInvImgs {
public:
  void Clear() { FItems.clear(); }
  int Count() const { return int(FItems.size()); }
  TzkRBPInvImg *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  // The entry of a path (file names compared without case), or null.
  TzkRBPInvImg *Find(const QString &sPath) const;
  // The images of the point sNamn, plot sYta, of the point layer in folder sRoot; empty when any
  // of the three is empty. Names are matched as they are, never as wildcards, and only entries of
  // the image folder itself are listed.
  void SearchFromNamnYta(const QString &sRoot, const QString &sNamn, const QString &sYta);
  // The same for an inventory point of a layer file; no point leaves the list as it was.
  void SearchFromShape(const TGIS_Shape *Shp);

private:
  void searchPrefix(const QString &sDir, const QString &sPrefix);

  std::vector<std::unique_ptr<TzkRBPInvImg>> FItems;
};

// The program's one list, holding the images of the point searched last.
TzkRBPInvImgs &RBPInvImgs();
