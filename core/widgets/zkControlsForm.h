#pragma once
// The hidden form of the program-wide texts with the one reference-system chooser panel that
// windows borrow. It is made once per definitions object by the widgets side and never shown; the
// language object fills its texts and the chooser's captions.
#include "core/zkControlsTexts.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QWidget>

class TzkCSSelectPanel;

class TfrmControls : public QWidget, public TzkControlsTexts {
  Q_OBJECT

public:
  // A top-level window (never a child drawn inside the owner); the owner deletes it.
  explicit TfrmControls(QWidget *owner = nullptr);

  // The reference-system chooser: page tsCSSelect of pcLanguage holds panel panCSSelect, which a
  // window borrows by re-parenting it into a panel of its own and gives back when it hides.
  QTabWidget *pcLanguage = nullptr;
  QWidget *tsCSSelect = nullptr;
  TzkCSSelectPanel *panCSSelect = nullptr;
  QLabel *hdrCSSelectRefSys = nullptr;
  QRadioButton *rbCSSelectSweRef99 = nullptr;
  QRadioButton *rbCSSelectRT90 = nullptr;
  QRadioButton *rbCSSelectOther = nullptr;
  QPushButton *btnCSSelect = nullptr;
};
