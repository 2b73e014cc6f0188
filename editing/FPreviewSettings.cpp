/*
 * Builds a tool window with a single line edit for the centre header. It receives the map's mouse
 * and key events without acting on them, and when it hides it presses the button it was given.
 */
#include "editing/FPreviewSettings.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QVBoxLayout>

TfrmPreviewSettings::TfrmPreviewSettings(QWidget *Owner) : QWidget(Owner, Qt::Tool) {
  setObjectName(QStringLiteral("frmPreviewSettings"));
  setWindowTitle(QStringLiteral("Förhandsgranska"));
  auto *layout = new QVBoxLayout(this);
  edtHeaderCenter = new QLineEdit(this);
  edtHeaderCenter->setObjectName(QStringLiteral("edtHeaderCenter"));
  layout->addWidget(edtHeaderCenter);
}

void TfrmPreviewSettings::zkMouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
void TfrmPreviewSettings::zkMouseMove(QObject *, Qt::KeyboardModifiers, int, int) {}
void TfrmPreviewSettings::zkMouseUp(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
void TfrmPreviewSettings::zkKeyUp(QObject *, int &, Qt::KeyboardModifiers) {}

void TfrmPreviewSettings::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  // The QPointer turns null if the button is destroyed first, so hiding the window late is still
  // possible.
  if (FbtnButton2Restore) FbtnButton2Restore->click();
}
