#pragma once
// The season animation window of the grazing-land division.
#include <QWidget>

class TfrmTimeAnimation : public QWidget {
  Q_OBJECT
public:
  explicit TfrmTimeAnimation(QWidget *Owner);
  // The window has no content yet: the commands that would open it say it is not in this version.
  static constexpr bool Built = false;

  // Made with the main window as owner and shown.
  static TfrmTimeAnimation *CreateAndShow(QWidget *MainForm);
  // False, after telling the user which window to close, while an animation window exists.
  static bool CanCloseMainForm();
};
