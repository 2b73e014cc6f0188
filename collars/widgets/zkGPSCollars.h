#pragma once
// The collar layers that a user describes fix by fix: "Beskriv RAU" checks the chosen layer and
// opens it in the position stepper, made once and docked at the top of a panel of the main window.
#include "collars/widgets/FGPSCollar.h"
#include "core/widgets/zkForms.h"
#include "platform/Property.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QObject>
#include <QPointer>
#include <QString>

class TGIS_LayerVector;
class TGIS_ViewerWnd;

class TGPSCollars : public QObject, public TzkWindowOwner {
  Q_OBJECT
public:
  explicit TGPSCollars(QObject *Owner = nullptr);
  ~TGPSCollars() override;

  MIRVALO_PROPERTY(TGIS_ViewerWnd *, ViewerWnd, FViewerWnd)
  // Why the last Execute returned false; empty when it did not.
  QString Msg() const { return FsMsg; }
  // Opens the layer in the stepper at the top of Panel; false with Msg when the layer cannot be
  // described (or the user keeps the stepper on another layer's unsaved tags).
  bool Execute(QWidget *Panel, TGIS_LayerVector *Layer);
  // The stepper, once made.
  TfrmGPSCollar *FormGPSCollar() const { return FfrmGPSCollar; }
  // The stepper, so that closing the program asks it about unsaved tags.
  std::vector<QWidget *> OwnedWindows() const override;

private:
  TGIS_ViewerWnd *FViewerWnd = nullptr;
  QString FsMsg;
  QPointer<TfrmGPSCollar> FfrmGPSCollar;
};
