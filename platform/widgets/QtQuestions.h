#pragma once
// The question front of the running program: Qt's dialogs.
#include "platform/Questions.h"

class QMessageBox;

// The front of the running program: Qt's dialogs, parented to the active window.
class TQtQuestionFront : public TQuestionFront {
public:
  int MessageBox(const TMessageQuestion &question) override;
  TInputAnswer InputText(const QString &caption, const QString &prompt, const QString &defaultText) override;
  TFileAnswer OpenFile(const TFileQuestion &question) override;
  TFileAnswer SaveFile(const TFileQuestion &question) override;
  QString ChooseFolder(const QString &caption, const QString &folder) override;
  TColorAnswer ChooseColor(const QString &caption, const QColor &initial) override;

  // The message box's two halves around its modal loop: buttons, texts, default and escape button;
  // and the modal result of the button that closed it.
  static void PrepareMessageBox(QMessageBox &box, const TMessageQuestion &question);
  static int MessageBoxResult(const QMessageBox &box);
  // The window a question belongs over: a modal window being shown, else the active window, else
  // the program's main window; a box without one opens wherever the desktop puts it, often behind.
  static QWidget *DialogParent();
};
