#pragma once
// The theme window of the surrounding factors or of the own land-use themes, as editor or viewer.
#include "core/widgets/zkForms.h"
#include "modules/mof/zkMOFDefs.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class TfrmMOF : public QWidget, public TzkCloseQuery {
  Q_OBJECT
public:
  using TzkMOFDefsGetter = std::function<TzkMOFDefsAbstract *()>;

  // The getter (GetMOFDefs or GetMIRDefs) binds the window to one of the two databases.
  TfrmMOF(QWidget *Owner, TzkMOFDefsGetter DefsGetter);

  TzkMOFDefsAbstract *MyDefs() const { return FDefsGetter ? FDefsGetter() : nullptr; }
  // Marks the window read-only; true when the module has layers to show.
  bool Prepare4Read();
  bool IsReadOnly() const { return FbReadOnly; }

  // The main window's digitise button; while it is visible the window is digitising.
  QWidget *ButtonDigit() const { return FbtnDigit; }
  void SetButtonDigit(QWidget *Value) { FbtnDigit = Value; }
  bool Digitising() const;

  void FormCloseQuery(bool &CanClose) override { (void)CanClose; }

private:
  TzkMOFDefsGetter FDefsGetter;
  QPointer<QWidget> FbtnDigit;
  bool FbReadOnly = false;
};
