#pragma once
// The window "Markera objekt" that selects features over the checked themes.
#include <QWidget>

class TfrmFeatureSelection : public QWidget {
  Q_OBJECT
public:
  explicit TfrmFeatureSelection(QWidget *Owner = nullptr);
};
