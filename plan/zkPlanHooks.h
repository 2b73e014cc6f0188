#pragma once
// Gives the editing windows what the plan knows of a layer and of the chosen sameby (the
// grazing-land layers, their seasons, the sameby's polygon). The program calls it once at start.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TzkMinaAr;

void zkPlanHooksInstall();

// What the plan's model needs of its windows (plan/widgets: zkPlanWidgetsHooksInstall).
struct TzkPlanHooks {
  // Opens "Mina årstider" on a calendar modally; true when the user closed it with Ok.
  std::function<bool(TzkMinaAr &)> MinaArEdit;

  QStringList Missing() const;
};
TzkPlanHooks &zkPlanHooks();

// The server's attachments of inventory points, as the ArcGIS client (a later folder) gives them.
class TzkInvPktAttachmentsIntf {
public:
  virtual ~TzkInvPktAttachmentsIntf() = default;
  // The feature-layer URL of the server's inventory-point layer; empty while it is not known.
  virtual QString LayerURL() const = 0;
  // Asks for the attachments of a feature; their number.
  virtual int Load(const QString &sFeatureURL) = 0;
  virtual qint64 IdAt(int iInd) const = 0;
  // The local file of an attachment, or empty when it could not be downloaded.
  virtual QString DownLoad(qint64 iId) = 0;
};

// What the inventory-point window needs of later folders; set by the program at its start.
struct TzkInvPktHooks {
  std::function<std::unique_ptr<TzkInvPktAttachmentsIntf>()> ArcGISAttachmentsCreate;

  QStringList Missing() const;
};
TzkInvPktHooks &zkInvPktHooks();
