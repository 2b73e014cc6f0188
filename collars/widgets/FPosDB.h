#pragma once
// The position-database window.
#include <QWidget>

class TfrmPosDB : public QWidget {
  Q_OBJECT
public:
  explicit TfrmPosDB(QWidget *Owner = nullptr);
};
