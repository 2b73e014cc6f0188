#pragma once
// "Positionsintensitet": the parameters, output file and class colours of the position intensity
// raster; "Skapa" computes it, writes it and adds the image to the map under "Intensitet".
#include "gps/zkLandUse.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>
#include <QWidget>

#include <array>
#include <memory>

class TzkShapeForm;

// Arrows beside an edit that step its number within a range and write it back.
class TzkUpDown : public QWidget {
  Q_OBJECT
public:
  TzkUpDown(QWidget *parent, QLineEdit *Associate, int iMin, int iMax, int iIncrement);
  int Position() const { return FiPosition; }
  // Clamped to the range and written into the edit.
  void SetPosition(int Value);
  int Min() const { return FiMin; }
  int Max() const { return FiMax; }
  void Step(int iSign);

private:
  QLineEdit *FAssociate;
  int FiMin, FiMax, FiIncrement, FiPosition;
};

class TfrmLandUse : public QDialog {
  Q_OBJECT
public:
  explicit TfrmLandUse(QWidget *parent = nullptr);
  ~TfrmLandUse() override;
  static constexpr bool Built = true;

  TLandUse &LandUse() { return *FLandUse; }

  // Any extension other than ".bmp" (in any case) becomes ".png".
  static QString OutputPathFix(const QString &sPath);
  static QString TxtCellSizeTooSmall() { return QStringLiteral("Cellstorleken måste vara minst 1 m"); }
  // The output path shown and used.
  void PathSet(const QString &sPath);
  QString Path() const;

  // Handlers (also for tests).
  void PathChoose();
  void btnDoClick();
  void btnReSetClick();
  void CellSizeChange();
  void ParamsChange();
  // The colour dialog for a class row.
  void ClassColorChoose(int iClass);
  // The result page's memo and grid.
  void ResultShow();
  // Paints the class rows on their colours (white when not ticked).
  void ClassesPaint();

  QTabWidget *pcMain;
  QWidget *tsSettings, *tsResult, *panSettings;
  QLabel *lblPath, *lblGridSize;
  QToolButton *btnPath;
  QLineEdit *edtCellSize, *edtDistMax, *edtTimeDistMax, *edtWidthOfTrack;
  TzkUpDown *udCellSize, *udDistMax, *udTimeDistMax, *udWidthOfTrack;
  QPushButton *btnReSet, *btnDo;
  QTreeWidget *lvClasses;
  QPlainTextEdit *memoMsg, *memoResult;
  QTableWidget *grdResult;

protected:
  void showEvent(QShowEvent *) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  class TMemo;
  void SettingsStore();
  void ResultLayerAdd();
  void udSetFromDefaults();

  std::unique_ptr<TzkShapeForm> Fsf;
  std::unique_ptr<TMemo> FMemo;
  std::unique_ptr<TLandUse> FLandUse;
  QString FsPath;
  // The user's class colours; an unticked class is white only in the computation's.
  std::array<TGIS_Color, kLandUseClasses> FColors;
  bool FbFirstTime = true;
  bool FbTickToggled = false;
};
