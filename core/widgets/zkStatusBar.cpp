/*
 * Appends fixed-width labels to a status bar and reports mouse releases on them by index. A
 * label's index is its position in the vector, and the bar filters each label's events to find it
 * there.
 */
#include "core/widgets/zkStatusBar.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

TStatusBar::TStatusBar(QWidget *parent) : QStatusBar(parent) { setSizeGripEnabled(false); }

QLabel *TStatusBar::AddPanel(int width, const QString &text) {
  auto *label = new QLabel(text, this);
  label->setObjectName(QStringLiteral("barStatPanel%1").arg(FPanels.size()));
  label->setFrameShape(QFrame::StyledPanel);
  label->setMinimumWidth(width);
  label->setMaximumWidth(width);
  label->installEventFilter(this);
  addWidget(label);
  FPanels.push_back(label);
  return label;
}

// An index without a panel throws std::out_of_range from the vector's at().
QString TStatusBar::PanelText(int index) const { return Panel(index)->text(); }

void TStatusBar::SetPanelText(int index, const QString &text) { Panel(index)->setText(text); }

bool TStatusBar::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    // The event is still passed on afterwards.
    for (size_t i = 0; i < FPanels.size(); ++i)
      if (FPanels[i] == watched) emit PanelClicked(int(i));
  }
  return QStatusBar::eventFilter(watched, event);
}
