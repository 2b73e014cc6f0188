#pragma once
// The off-road driving plan window, as editor or viewer.
#include "core/widgets/zkForms.h"

#include <QWidget>

class TfrmTKP : public QWidget, public TzkCloseQuery {
  Q_OBJECT
public:
  // The window's tree, pages and editing are not in this version.
  static constexpr bool Built = false;
  explicit TfrmTKP(QWidget *Owner = nullptr);
  // Marks the window read-only; true when the module has layers to show.
  bool Prepare4Read();
  bool IsReadOnly() const { return FbReadOnly; }

  void FormCloseQuery(bool &CanClose) override { (void)CanClose; }

private:
  bool FbReadOnly = false;
};
