#pragma once
// The window that converts a collar vendor's export file to a shapefile; it adds its result
// through the table of contents it is given.
#include <QDialog>

#include <functional>

class TzkLegend;

class TfrmFITExp2Shape : public QDialog {
  Q_OBJECT
public:
  explicit TfrmFITExp2Shape(QWidget *Owner = nullptr);
  // The window has no content yet: the commands that would open it say it is not in this version.
  static constexpr bool Built = false;

  TzkLegend *Legend() const { return FLegend; }
  void SetLegend(TzkLegend *Value) { FLegend = Value; }

  // Shows the window modally and returns its modal result. Tests replace the runner.
  int ShowModal();
  static std::function<int(TfrmFITExp2Shape &)> &ModalRunner();

  TzkLegend *FLegend = nullptr;
};
