#pragma once
// The consultation editor "Redigera Mina samråd": creates, reshapes, describes, splits and deletes
// the sameby's consultation areas on the main map.
#include "consultation/widgets/FFamilyEdit.h"
#include "consultation/widgets/zkSamrad.h"

class TfrmSamradEdit : public TfrmFamilyEdit {
  Q_OBJECT
public:
  explicit TfrmSamradEdit(QWidget *Owner = nullptr);

  TzkFamilyEdit *Samrad() const { return Edit(); }
};
