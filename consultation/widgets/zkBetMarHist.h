#pragma once
// The grazing history's editing family: "BetMarHist.shp" of the sameby's plan, its deletion log
// and its own undo history, with a date filter on the records shown while the editor is open.
#include "consultation/widgets/zkFamilyEdit.h"
#include "platform/Property.h"

#include <QDateTime>

enum TBetMarHistFunction : int {
  bmhfNone = ffNone,
  bmhfNewBetMarHist = ffNew,
  bmhfShapeEdit = ffShapeEdit,
  bmhfShapeEditAttr = ffShapeEditAttr,
  bmhfShapeSplit = ffShapeSplit,
  bmhfShapeDelete = ffShapeDelete
};

// What makes the grazing-history family.
const TzkFamilyEditKind &zkBetMarHistEditKind();

class TzkBetMarHist : public TzkFamilyEdit {
  Q_OBJECT
public:
  explicit TzkBetMarHist(QObject *Owner = nullptr) : TzkFamilyEdit(zkBetMarHistEditKind(), Owner) {}

  MIRVALO_PROPERTY(QDateTime, ScopeFrom, FdtScopeFrom)
  MIRVALO_PROPERTY(QDateTime, ScopeTo, FdtScopeTo)
  MIRVALO_PROPERTY(bool, ScopeFromActive, FbScopeFromActive)
  MIRVALO_PROPERTY(bool, ScopeToActive, FbScopeToActive)

  // The filter of the active bounds: StartDat from the start, SlutDat up to the end; empty when
  // neither is active.
  QString ScopeText() const;
  // The filter becomes the scope of the plan's grazing-history layer, and the map repaints.
  void ScopeApply();
  // Every record of that layer shows again (no repaint).
  void ScopeClear();

private:
  QDateTime FdtScopeFrom;
  QDateTime FdtScopeTo;
  bool FbScopeFromActive = false;
  bool FbScopeToActive = false;
};

// How the grazing-history editor reaches the table of contents, which lives in a later folder;
// set by the program at its start.
struct TzkBetMarHistEditHooks {
  // The grazing-history group under "Min by" with its layers; its layer of all years, null when
  // nothing was added.
  std::function<TGIS_LayerVector *(QObject *Legend)> LegendAddLayerBetMarHist;
  // The layers of the single years, back into the group.
  std::function<void(QObject *Legend)> LegendAddLayerBetMarHistAr;
  // The layers of the single years out of the group, leaving the one of all years.
  std::function<void(QObject *Legend)> LegendDeleteLayerBetMarHistAr;

  QStringList Missing() const;
};
TzkBetMarHistEditHooks &zkBetMarHistEditHooks();
