#pragma once
// Sorts the shapefiles of a folder into sub-folders named after the sameby in which most of each
// file's shapes lie (as the collar import leaves one file per collar).
#include <QObject>
#include <QString>

class TzkGroupBySameBy : public QObject {
  Q_OBJECT
public:
  explicit TzkGroupBySameBy(QObject *Owner = nullptr);

  // For every "*.shp" of the folder: the first points of its shapes (up to 1001 that lie in a
  // sameby) are counted per samebyar polygon; the file set is copied into sSourceDir + "/" + the
  // winner's "Namn" (the lowest uid on a tie). Files stay where they are. Nothing happens without
  // the folder or the samebyar polygons.
  void Execute(const QString &sSourceDir);
  QString SourceDir() const { return FsSourceDir; }

private:
  QString FsSourceDir;
};
