#pragma once
// The question front of the running program: Qt's dialogs.
#include "platform/Questions.h"
#include "platform/widgets/QtWidgetsFwd.h"

// The front of the running program: Qt's dialogs, parented to the active window.
class TQtQuestionFront : public TQuestionFront {
public:
  MIRVALO_QUESTION_FRONT_OVERRIDES

  // The message box's two halves around its modal loop: buttons, texts, default and escape button;
  // and the modal result of the button that closed it.
  static void PrepareMessageBox(QMessageBox &box, const TMessageQuestion &question);
  static int MessageBoxResult(const QMessageBox &box);
  // The window a question belongs over: a modal window being shown, else the active window, else
  // the program's main window; a box without one opens wherever the desktop puts it, often behind.
  static QWidget *DialogParent();
};
