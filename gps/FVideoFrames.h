/*
 * Declares a dialog window whose parent widget may be left out.
 */
#pragma once
// The screen-recording window.
#include <QDialog>

class TfrmVideoFrames : public QDialog {
  Q_OBJECT
public:
  explicit TfrmVideoFrames(QWidget *parent = nullptr);
};
