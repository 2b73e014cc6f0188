#pragma once
// The consultation areas' editing family: "SamradYtor.shp" of the sameby's plan, its deletion log
// and its own undo history.
#include "consultation/widgets/zkFamilyEdit.h"

enum TSamradFunction : int {
  sfNone = ffNone,
  sfNewSamrad = ffNew,
  sfShapeEdit = ffShapeEdit,
  sfShapeEditAttr = ffShapeEditAttr,
  sfShapeSplit = ffShapeSplit,
  sfShapeDelete = ffShapeDelete
};

// What makes the consultation family.
const TzkFamilyEditKind &zkSamradEditKind();

class TzkSamrad : public TzkFamilyEdit {
  Q_OBJECT
public:
  explicit TzkSamrad(QObject *Owner = nullptr) : TzkFamilyEdit(zkSamradEditKind(), Owner) {}
};

// How the consultation editor adds the consultation layer to the table of contents, which lives
// in a later folder; set by the program at its start.
struct TzkSamradEditHooks {
  // "Samråd, ytor" under "Min by"; null when nothing was added.
  std::function<TGIS_LayerVector *(QObject *Legend)> LegendAddLayerSamrad;

  QStringList Missing() const;
};
TzkSamradEditHooks &zkSamradEditHooks();
