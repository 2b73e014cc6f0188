#pragma once
// The collar position stepper "GPS-halsband": walks the positions of one collar point layer on
// the main map with a track bar, marks the current position red, a chosen range green and the
// rest yellow, tags the current position or the range (sameby, reindeer, state, grazing,
// comment), filters by reindeer or state, follows the attribute grid, saves with a backup and
// merges the positions of another collar file.
#include "core/widgets/zkForms.h"
#include "kit/GisLayerHandle.h"
#include "kit/GisLayerVector.h"
#include "kit/GisTypes.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class TGIS_DataSet;
class TGIS_ParamsSectionVector;
class TGIS_Shape;
class TGPSCollars;

// Relays the record changes of the attribute grid's data set to the stepper.
// What the stepper needs of the later GPS folder: the home-range window on the layer's positions
// at the places iStart..iStop (counted from 1). The program sets it.
struct TzkGPSCollarHooks {
  std::function<void(QWidget *Owner, TGIS_LayerVector *Layer, int iStart, int iStop)> RIVOShow;
  QStringList Missing() const;
};
TzkGPSCollarHooks &zkGPSCollarHooks();

class TGPSCollarDataLink : public QObject {
  Q_OBJECT
public:
  using TCollarEventSetEvent = std::function<void(TGIS_Uid Uid)>;
  explicit TGPSCollarDataLink(TGIS_DataSet *DataSet, QObject *Owner = nullptr);
  TCollarEventSetEvent OnCollarEventSet;
  TGIS_DataSet *DataSet() const { return FDataSet; }

private:
  TGIS_DataSet *FDataSet;
};

// A label that acts as a button: clicks while its font is bold, and underlines in blue under the
// mouse.
class TCollarLabelButton : public QLabel {
  Q_OBJECT
public:
  explicit TCollarLabelButton(QWidget *Parent);
  void SetBold(bool bBold);
  bool Bold() const { return FbBold; }

signals:
  void clicked();

protected:
  void mouseReleaseEvent(QMouseEvent *e) override;
  void enterEvent(QEnterEvent *e) override;
  void leaveEvent(QEvent *e) override;

private:
  void look(bool bHover);
  bool FbBold = true;
};

class TfrmGPSCollar : public QWidget, public TzkCloseQuery {
  Q_OBJECT
public:
  TfrmGPSCollar(TGPSCollars *GPSCollars, QWidget *Parent);
  ~TfrmGPSCollar() override;

  TGPSCollars *GPSCollars() const { return FGPSCollars; }
  // The layer being stepped; null once it is gone.
  TGIS_LayerVector *LayCollar() const { return FLayCollar.As<TGIS_LayerVector>(); }
  // Loads a layer: its positions that pass the filters, the drawing classes and the first step.
  void SetLayCollar(TGIS_LayerVector *Value);
  int ZeroPos() const { return FiZeroPos; }
  void SetZeroPos(int Value);
  int CurPos() const { return FiCurPos; }
  void SetCurPos(int Value);
  int Start() const { return FiStart; }
  int Stop() const { return FiStop; }
  bool NeedsSave() const { return FbNeedsSave; }
  void SetNeedsSave(bool Value);
  bool AutoCenter() const { return FbAutoCenter; }
  void SetAutoCenter(bool Value);
  QString RenIdWhere() const { return FsRenIdWhere; }
  void SetRenIdWhere(const QString &Value);
  QString StatusWhere() const { return FsStatusWhere; }
  void SetStatusWhere(const QString &Value);
  // The extra condition and the active filters, each in parentheses, joined by AND.
  QString WhereText(const QString &sExtra) const;
  // The uids being stepped: place k of the track bar is element k-1.
  const std::vector<TGIS_Uid> &Uids() const { return FlstUId; }
  // The position at a place of the list (1-based), or null.
  TGIS_Shape *ShapeAt(int iPlace) const;

  // The commands.
  void Step();
  void ZeroClick();
  void Save();
  // "Stäng": false when the user keeps the stepper open.
  bool Quit();
  void Center();
  void AddFromOther();
  void RIVO();
  void TagSameBy();
  void TagRenId();
  void TagState();
  void TagKom();
  void TagVinterBete();
  // The filter menus, built from the positions the other filter leaves; choosing an entry.
  void RenIdMenuBuild();
  void StateMenuBuild();
  void FilterChoose(bool bRenId, const QString &sEntry);
  // The grid's current record.
  void FollowGridRecord(TGIS_Uid Uid);
  // Whether the window may close (asks about unsaved tags); then the grid's filter goes.
  void FormCloseQuery(bool &CanClose) override;

  static QString TxtAllPositions() { return QStringLiteral("<Alla positioner>"); }
  static QString TxtNoValue() { return QStringLiteral("<Uppgift ej angiven>"); }

  QSlider *tbCollar;
  QToolBar *tbButtons, *tbLabels;
  QAction *btnZero, *btnSave, *btnQuit;
  QToolButton *tbFuncs, *tbRenIdSelect, *tbStateSelect;
  QMenu *mnuFuncs, *mnuSelectRenId, *mnuSelectState;
  QAction *mnuCenter, *mnuAutoCenter, *mnuAddFromOther, *mnuRIVO;
  QLabel *lblTidP;
  TCollarLabelButton *btnSameBy, *btnRenId, *btnState, *btnKom, *btnVinterBete;
  QLabel *FlblStartTime, *FlblStopTime, *FlblPath;

protected:
  void resizeEvent(QResizeEvent *e) override;

private:
  void RangeUpdate();
  void SectionsUpdate();
  void PaintLayerSections(TGIS_LayerVector &Layer);
  void ApplyGridFilter();
  void LayoutWindow();
  void DetachLayer();
  // Forgets a layer that was freed while the stepper held it.
  void ForgetGoneLayer();
  // Writes a value into the positions from iFrom to iTo, with the change stamp where the layer
  // keeps one.
  void WriteValue(int iFrom, int iTo, const QString &sField, const QVariant &Value);
  // Opens the pick-one dialog in a mode with a preset (a text or a code) and writes the choice
  // into the range, or the current position only; true when written.
  bool Tag(int iMode, const QString &sField, const QVariant &Preset, bool bRange);
  bool AskUnsaved();
  void Message(const QString &sText, int iType);
  // The filter entries of a menu, in their order.
  QStringList FilterEntries(bool bRenId) const;
  void FilterMenuFill(QMenu *Menu, bool bRenId);
  QString TimeAt(int iPlace) const;

  bool FbIsInitiated = false;
  TGPSCollars *FGPSCollars;
  TGIS_LayerHandle FLayCollar;
  int FiZeroPos = 0;
  int FiCurPos = 0;
  int FiStart = 0;
  int FiStop = 0;
  QString FsZeroText;
  bool FbNeedsSave = false;
  QString FsRenIdWhere, FsStatusWhere;
  bool FbAutoCenter = false;
  TGPSCollarDataLink *FDataLink = nullptr;
  std::vector<TGIS_Uid> FlstUId;
  TGIS_ParamsSectionVector *FParamsNormal = nullptr;
  TGIS_ParamsSectionVector *FParamsSelected = nullptr;
  TGIS_ParamsSectionVector *FParamsCurrent = nullptr;
  bool FbStepping = false;
};
