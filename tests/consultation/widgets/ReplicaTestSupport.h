#pragma once
// What the replication tests share: one record of a shapefile edited and saved as an editor does.
#include <QString>

#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"

namespace replica_test {

// Runs fn(layer, record) on the file's record of the id and saves the file; false when there is
// none.
template <class Fn>
bool EditRecord(const QString &path, int id, Fn fn) {
  TGIS_LayerSHP lay;
  lay.SetPath(path);
  lay.Open();
  TGIS_Uid uid = 0;
  for (TGIS_Shape *shp : lay.Loop())
    if (shp->GetFieldAsInteger("ID") == id) uid = shp->Uid();
  if (!uid) return false;
  fn(lay, lay.GetShape(uid)->MakeEditable());
  lay.RecalcExtent();
  lay.SaveAll();
  return true;
}

}  // namespace replica_test
