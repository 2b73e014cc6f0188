#pragma once
// The pick-one dialog of the collar stepper: a collar state, a grazing condition, a season or a
// sameby from a list, a reindeer identity in an edit, or a comment in a memo.
#include "platform/Property.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>
#include <QString>

class TzkShapeForm;

enum TSelOneItemMode { soimGPSCollarStatus, soimVinterBeteForH, soimArstid, soimSameBy, soimRenId, soimKom };

class TfrmSelOneItem : public QDialog {
  Q_OBJECT
public:
  explicit TfrmSelOneItem(QWidget *Owner = nullptr);
  ~TfrmSelOneItem() override;

  // Set the preselection (ResultIntCode or ResultStrCode) first, then the mode, which fills the
  // dialog; after OK the same value holds the choice.
  TSelOneItemMode Mode() const { return FMode; }
  void SetMode(TSelOneItemMode Value);
  MIRVALO_PROPERTY(int, ResultIntCode, FiResultIntCode)
  MIRVALO_PROPERTY(QString, ResultStrCode, FsResultStrCode)

  QListWidget *lbItems;
  QLineEdit *edtRenId;
  QPlainTextEdit *memoKom;
  QPushButton *btnOk;
  QPushButton *btnCancel;
  QStackedWidget *pcMain;
  QWidget *tsSelItem, *tsRenId, *tsKom;

  void accept() override;

private:
  void addItem(const QString &sText, int iCode, const QString &sCode, bool bSelected);

  TSelOneItemMode FMode = soimGPSCollarStatus;
  int FiResultIntCode = 0;
  QString FsResultStrCode;
  TzkShapeForm *FFormShape;
};
