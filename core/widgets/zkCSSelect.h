#pragma once
// The program-wide reference-system chooser: one panel with SWEREF 99 TM, RT90 and "other", and
// a button that opens the kit's reference-system dialog. The hidden text-holder window owns the
// one instance (on its page "tsCSSelect") and lends the panel to whichever window asks for an
// output system: zkCSSelectPanel.
#include "platform/widgets/QtWidgetsFwd.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class TzkDefs;

// RefSysCurrent, RefSysNew: EPSG codes.
using TzkRefSysChangeEvent = std::function<void(int RefSysCurrent, int RefSysNew)>;

// The captions a borrowing window gives the panel while it holds it: the header (left out when
// empty), the three choices, and a fixed caption of the list button, which otherwise names the
// chosen system.
struct TzkCSSelectCaptions {
  QString Header;
  QString SweRef99;
  QString RT90;
  QString Other;
  QString Button;
};

class TzkCSSelectPanel : public QWidget {
  Q_OBJECT
public:
  // home: the page the panel lives on when no window borrows it (it is created as its child).
  explicit TzkCSSelectPanel(QWidget *home = nullptr);

  int CSSelectEPSG() const { return FiCSSelectEPSG; }
  // Checks the radio button for the code (2400 RT90, 3006 SWEREF 99 TM, any other "other"),
  // names the choice on the button and calls OnRefSysChange with the old and new code. A write
  // from inside OnRefSysChange is ignored.
  void SetCSSelectEPSG(int Value);

  TzkRefSysChangeEvent OnRefSysChange;

  // Lending: the panel moves into host, filling it, until it is given back (to its home). With
  // captions, the panel shows them instead of its own until then.
  void LendTo(QWidget *host, const std::optional<TzkCSSelectCaptions> &captions = std::nullopt);
  // Gives the panel back, with its own captions; with onlyFrom set, only when host is still its
  // parent.
  void GiveBack(QWidget *onlyFrom = nullptr);

  QLabel *hdrCSSelectRefSys;
  QRadioButton *rbCSSelectSweRef99;
  QRadioButton *rbCSSelectRT90;
  QRadioButton *rbCSSelectOther;
  QPushButton *btnCSSelect;

private:
  void radioClicked();
  void buttonClicked();
  void buttonCaptionShow();
  void captionsSet(const TzkCSSelectCaptions &captions);
  static QString wktName(int epsg);

  int FiCSSelectEPSG = 0;
  bool FbInCSSelectEPSGSetting = false;
  QPointer<QWidget> home_;
  // While lent with captions: the panel's own, to be put back, and the borrower's button caption.
  std::optional<TzkCSSelectCaptions> FOwnCaptions;
  QString FsButtonCaption;
};

// The definitions object's one chooser (core/widgets/zkCoreWidgets.h: zkControlsForm); null without
// a definitions object.
TzkCSSelectPanel *zkCSSelectPanel(TzkDefs *defs);
