#pragma once
// A status bar of fixed-width text panels, addressed by index as the program's windows expect.
#include "platform/widgets/QtWidgetsFwd.h"

#include <QStatusBar>

#include <vector>

class TStatusBar : public QStatusBar {
  Q_OBJECT
public:
  explicit TStatusBar(QWidget *parent = nullptr);

  // Appends a panel of a fixed width.
  QLabel *AddPanel(int width, const QString &text = {});
  int PanelCount() const { return int(FPanels.size()); }
  QLabel *Panel(int index) const { return FPanels.at(size_t(index)); }
  QString PanelText(int index) const;
  void SetPanelText(int index, const QString &text);

signals:
  // A click on a panel, by index.
  void PanelClicked(int index);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  std::vector<QLabel *> FPanels;
};
