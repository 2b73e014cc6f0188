#pragma once
// The map program's definitions object as far as the editing folders know it: the plan's own
// definitions come in a later folder.
#include "core/zkRBPEnv.h"

class EditingDefs : public TzkRBPDefsBase {
public:
  EditingDefs() : TzkRBPDefsBase(nullptr) { SetFormsOwn(true); }
  ~EditingDefs() override { FormsRelease(); }
  QString MyMainFormName() const override { return QStringLiteral("TfrmVelmora"); }
};
