#pragma once
// The window "Halsbandsfiler": the collar files to show, shown modally by its caller.
#include <QDialog>
#include <QStringList>

#include <functional>

class QListWidget;

class TfrmGPSCollarLayers : public QDialog {
  Q_OBJECT
public:
  explicit TfrmGPSCollarLayers(QWidget *Owner = nullptr);
  // The window has no content yet: the commands that would open it say it is not in this version.
  static constexpr bool Built = false;

  // Adds each path to the list of collar files to show.
  void AddStrings(const QStringList &lstFiles);
  QStringList Files() const;

  // Shows the window modally and returns its modal result. Tests replace the runner.
  int ShowModal();
  static std::function<int(TfrmGPSCollarLayers &)> &ModalRunner();

private:
  QListWidget *lbFiles;
};
