#pragma once
// The attachments of one feature of the server's layer: the list the server gives for a feature
// and the download of one attachment into the user's private temporary folder.
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

class TzkArcGISDefs;

struct TzkArcGISAttachment {
  qint64 Id = 0;
  QString ContentType;
  qint64 Size = 0;
  QString Name;
};

class TzkArcGISAttachments {
public:
  explicit TzkArcGISAttachments(TzkArcGISDefs &Defs) : FDefs(Defs) {}

  void Clear();
  int Count() const { return int(FItems.size()); }
  const TzkArcGISAttachment &ItemsGet(int iInd) const { return FItems.at(size_t(iInd)); }
  QString FeatureURL() const { return FsFeatureURL; }

  // Asks the server for the attachments of the feature at sFeatureURL (the layer's URL, "/" and
  // the feature's OBJECTID) and fills the list; their number. An answer that cannot be read, or a
  // refused address, gives an empty list with a line in the client's log.
  int Load(const QString &sFeatureURL);
  // Downloads an attachment of the loaded feature; the local file, or empty when it failed. A
  // failed download logs in again once and is tried once more.
  QString DownLoad(qint64 iId);

  // The local file name of a server's attachment name: its last path part made usable in a file
  // name; a name of nothing but dots and blanks gives "Bilaga_" + the id.
  static QString LocalName(const QString &sName, qint64 iId);
  // Whether an address may be asked: https, or the loopback host.
  static bool URLAllowed(const QUrl &Url);

private:
  TzkArcGISDefs &FDefs;
  QString FsFeatureURL;
  std::vector<TzkArcGISAttachment> FItems;
};

class TzkInvPktAttachmentsIntf;
// The inventory-point window's view of the program-wide client's inventory-point attachments.
std::unique_ptr<TzkInvPktAttachmentsIntf> zkArcGISInvPktAttachmentsCreate();
