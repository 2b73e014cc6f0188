#pragma once
// The grazing-history editor "Redigera Min betesmarkshistorik": creates, reshapes, describes,
// splits and deletes the sameby's grazing-history records on the main map. Records of different
// years overlap, so a click offers every record under it in a list, a date filter narrows the
// records shown, and a new record starts where the last one entered ended.
#include "consultation/widgets/FFamilyEdit.h"
#include "consultation/widgets/zkBetMarHist.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDateTime>

class TfrmBetMarHistEdit : public TfrmFamilyEdit {
  Q_OBJECT
public:
  explicit TfrmBetMarHistEdit(QWidget *Owner = nullptr);
  ~TfrmBetMarHistEdit() override;

  TzkBetMarHist *BetMarHist() const { return static_cast<TzkBetMarHist *>(Edit()); }

  // The values a new record starts from.
  QString LastVinterGrupp() const { return FsLastVinterGrupp; }
  int LastArsTid() const { return FiLastArsTid; }
  QDateTime LastStartDat() const { return FLastStartDat; }
  QDateTime LastSlutDat() const { return FLastSlutDat; }

  // "Aktivera filter": the pickers become the controller's scope, which is applied.
  void panScopeFilterApplyClick();
  // A line of the hit list: its record becomes the edit shape, and the wizard moves on.
  void lbSelectShapeEditClick();

  QCheckBox *cbFromScope;
  QDateEdit *dtFromScope;
  QCheckBox *cbToScope;
  QDateEdit *dtToScope;
  QPushButton *panScopeFilterApply;
  QListWidget *lbSelectShapeEdit;

protected:
  void selectAt(int X, int Y) override;
  bool describe(TGIS_Shape *&Shape) override;
  void pageShown(QWidget *Page) override;
  void hideEvent(QHideEvent *Event) override;

private:
  void settingsRead();
  void settingsWrite();

  QString FsLastVinterGrupp;
  int FiLastArsTid = 0;
  QDateTime FLastStartDat;
  QDateTime FLastSlutDat;
};
