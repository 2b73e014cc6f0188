#pragma once
// One grazing-history record: shown read-only after a click in the map, where four buttons step
// through the layer's records in date order, and edited modally by the grazing-history editor.
// Only a save with Ok writes the record, and it does not save the layer.
#include "consultation/zkBMHItems.h"
#include "core/widgets/zkForms.h"
#include "plan/widgets/FObjectWindow.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QString>

// The grazing-history record as its window keeps it.
struct TzkBetMarHistRecord {
  static QString Key() { return QStringLiteral("\\Software\\Mirvalo\\Forms\\BetMarHist"); }
  static QString Gone() { return QStringLiteral("betesmarkshistoriken"); }
  static QString Kept() { return {}; }
  static constexpr bool Listed = true;
};

class TfrmBetMarHist : public TfrmObjectWindow<TzkBetMarHistRecord>, public TzkCloseQuery {
  Q_OBJECT
public:
  explicit TfrmBetMarHist(QWidget *Owner = nullptr);

  // Loads the window from the record (none empties it).
  void SetShape(TGIS_Shape *Value);
  void SetIsReadOnly(bool Value);
  TGIS_Uid CurrentUId() const { return FCurrentUId; }
  TBMHItems &Items() { return FItems; }

  // Writes the window's values into the record (TfrmShapeBase). Read-only or hidden: true
  // without writing.
  bool ShapeSave() override;
  bool SaveToShape() { return ShapeSave(); }
  void FormCloseQuery(bool &CanClose) override { (void)CanClose; }

  // The record, read-only, in the program's one grazing-history window.
  static void ShowReadOnly(TGIS_Shape *Shp);
  // That window to the front when it is open.
  static void RaiseVisible();

  // The record buttons: the first, previous, next or last record of the layer by start date.
  void btnRecordClick(QToolButton *Sender);

  QLineEdit *edtVinterGrupp;
  QComboBox *cmbArsTid;
  QDateEdit *dtpFrom;
  QDateEdit *dtpTo;
  QLineEdit *edtHjordProc;
  QWidget *udHjordProc;
  QPlainTextEdit *memoSnow;
  QPlainTextEdit *memoWeather;
  QPlainTextEdit *memoBete;
  QPlainTextEdit *memoRenSkotsel;
  QLabel *lblArea;
  QLabel *lblChangeDate;
  QLabel *lblChangeUser;
  QLabel *lblServerID;
  QToolButton *btnFirst;
  QToolButton *btnPrev;
  QToolButton *btnNext;
  QToolButton *btnLast;

private:
  void changeInfoShow();
  void herdShareStep(int iDelta);

  TzkBeskrText *FSnowText;
  TzkBeskrText *FWeatherText;
  TzkBeskrText *FBeteText;
  TzkBeskrText *FRenSkotselText;
  TBMHItems FItems;
};
