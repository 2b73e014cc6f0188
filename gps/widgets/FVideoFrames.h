#pragma once
// The screen-recording window.
#include <QDialog>

class TfrmVideoFrames : public QDialog {
  Q_OBJECT
public:
  explicit TfrmVideoFrames(QWidget *parent = nullptr);
  // The window has no content yet: the commands that would open it say it is not in this version.
  static constexpr bool Built = false;
};
