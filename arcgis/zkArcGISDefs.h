#pragma once
// The program-wide client of the sameby's ArcGIS server: whether a login is active, the silent and
// the interactive login, and the log its operations write.
#include "arcgis/zkArcGISAttachments.h"

#include <QObject>
#include <QStringList>

#include <functional>

class TzkArcGISDefs : public QObject {
  Q_OBJECT
public:
  explicit TzkArcGISDefs(QObject *Owner = nullptr);

  bool LoginActive() const { return FbLoginActive; }
  void SetLoginActive(bool Value) { FbLoginActive = Value; }

  // True at once when a login is active; else tries the saved login silently and shows the login
  // window only when that fails. Whether a login is active afterwards.
  bool LoginAuto();

  // The silent login with the remembered values and the modal login window; each returns whether
  // it logged in. Set by the login window's unit; without them no login can be made.
  std::function<bool(TzkArcGISDefs &)> OnLoginSaved;
  std::function<bool(TzkArcGISDefs &)> OnLoginShow;

  QStringList &Log() { return FLog; }
  const QStringList &Log() const { return FLog; }

  // The feature-layer URL of the server's inventory-point layer (empty until it is known) and the
  // attachment list of its features.
  QString InvPktLayerURL() const { return FsInvPktLayerURL; }
  void SetInvPktLayerURL(const QString &Value) { FsInvPktLayerURL = Value; }
  TzkArcGISAttachments &InvPktAttachments() { return FInvPktAttachments; }

private:
  bool FbLoginActive = false;
  QString FsInvPktLayerURL;
  TzkArcGISAttachments FInvPktAttachments{*this};
  QStringList FLog;
};

// The program-wide client, made on the first call.
TzkArcGISDefs *GetArcGISDefs();
// Frees the program-wide client at program end.
void FreeArcGISDefs();
