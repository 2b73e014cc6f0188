#pragma once
// The plan modules' edit components: the edit-layer set and the digitiser of one plan window,
// and the database check before the window shows the plan.
#include "core/zkDefs.h"
#include "editing/widgets/zkEditLayers.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QObject>

class QString;
class TzkDigit;
class TzkEditHistory;
class TzkPlanModuleLayersCheck;

// A plan module's check before its window shows the plan: the table check when it is required or
// bForceCheck, with the map emptied while it runs and frmMaster kept open, then the chosen
// sameby. False, after the user was told why (sFailed and the check's log when it failed), when
// the user declined the check, the check failed or no sameby is chosen.
bool zkPlanModulePrepare(TzkEditLayers *EditLayers, TzkPlanModuleLayersCheck &Check, QWidget *frmMaster,
                         bool bForceCheck, const QString &sFailed);
// Ends a plan window's sketch: the shapes the undo history parked are put back and, with bDelete,
// a new shape left without points is dropped; the digitiser has no sketch afterwards. History is
// the window's own undo history, null for the program's.
void zkPlanModuleSketchCancel(TzkDigit *Digit, TzkEditLayers *EditLayers, bool bDelete, TzkEditHistory *History = nullptr);
// The nodes of the main window's table of contents; a plan window refreshes the legend
// (zkPlanModuleLegendRefresh) when opening its database changed their number.
int zkPlanModuleLegendNodeCount();
void zkPlanModuleLegendRefresh();
// The digitiser's sketch has points in its last part.
bool zkPlanModuleSketchHasPoints(const TzkDigit *Digit);
// A plan window's undo (or with bReDo redo): false when the history cannot. The program's selected
// shape is cleared; a sketch with points is only cancelled, else the history takes the step and
// sMsg says so. History as for zkPlanModuleSketchCancel.
bool zkPlanModuleUnDoReDo(TzkDigit *Digit, TzkEditLayers *EditLayers, bool bReDo, QString &sMsg,
                          TzkEditHistory *History = nullptr);
// The first visible shape within Distance of Ptg in the set's switched-on layers, in their order.
TGIS_Shape *zkPlanModuleLocate(const TzkEditLayers *EditLayers, const TGIS_Point &Ptg, double Distance);

// The main map's digitising tool handed to a plan module window, which then takes its events
// before any plan editor; with bSet false the window lets go, unless another window holds it now.
inline void zkPlanModuleDigitToolHandOver(TzkMapTool *Window, bool bSet) {
  if (!zkDefs) return;
  if (bSet) zkDefs->SetDigitTool(Window);
  else if (zkDefs->DigitTool() == Window) zkDefs->SetDigitTool(nullptr);
}

// The plan window's editable layers; the editing core's set as it is.
class TzkTKPLayers : public TzkEditLayers {
  Q_OBJECT
public:
  using TzkEditLayers::TzkEditLayers;
};

// A plan module window's edit component: its edit-layer set and digitiser, and the check of the
// module's database before the window shows the plan.
class TzkPlanModuleEdit : public QObject {
  Q_OBJECT
public:
  explicit TzkPlanModuleEdit(QObject *Owner = nullptr);
  ~TzkPlanModuleEdit() override;

  TzkTKPLayers *EditLayers() const { return FEditLayers; }
  TzkDigit *Digit() const { return FDigit; }
  bool HasEdits() const;

  // The database's table check when it is required or bForceCheck, with the map emptied while it
  // runs and frmMaster kept open; then the chosen sameby. False, after the user was told why,
  // when the user declined the check, the check failed or no sameby is chosen.
  virtual bool Prepare(QWidget *frmMaster, bool bForceCheck) = 0;

private:
  TzkTKPLayers *FEditLayers;
  TzkDigit *FDigit;
};

class TzkTKP : public TzkPlanModuleEdit {
  Q_OBJECT
public:
  using TzkPlanModuleEdit::TzkPlanModuleEdit;
  bool Prepare(QWidget *frmMaster, bool bForceCheck) override;
};

// The facilities' edit component.
class TzkRBPIS : public TzkPlanModuleEdit {
  Q_OBJECT
public:
  using TzkPlanModuleEdit::TzkPlanModuleEdit;
  bool Prepare(QWidget *frmMaster, bool bForceCheck) override;
};
