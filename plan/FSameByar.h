#pragma once
// The samebyar window: a check list of the samebyar; the checked ones are marked in the map.
#include <QWidget>

class QListWidget;

class TfrmSameByar : public QWidget {
  Q_OBJECT
public:
  explicit TfrmSameByar(QWidget *Owner = nullptr);

  // Marks the checked samebyar on the samebyar layer in the map (nothing to mark until the
  // samebyar layer is drawn by the window).
  void clbSameByarClick(QObject *Sender);

  QListWidget *clbSameByar;
};
