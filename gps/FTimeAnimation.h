#pragma once
// The season animation window of the grazing-land division.
#include <QWidget>

class TfrmTimeAnimation : public QWidget {
  Q_OBJECT
public:
  explicit TfrmTimeAnimation(QWidget *Owner);

  // Made with the main window as owner and shown.
  static TfrmTimeAnimation *CreateAndShow(QWidget *MainForm);
  // False, after telling the user which window to close, while an animation window exists.
  static bool CanCloseMainForm();
};
