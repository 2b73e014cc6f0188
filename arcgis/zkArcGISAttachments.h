#pragma once
// The attachments of one feature of the server's layer: the list the server gives for a feature,
// the download of one attachment into the user's private temporary folder, the upload of local
// files as the feature's attachments and the deletion of attachments.
#include <QString>
#include <QStringList>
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
  // The local files the next upload is to make the feature's attachments: sorted, each once.
  const QStringList &Paths2Upload() const { return FlstPaths2Upload; }
  void Paths2UploadAdd(const QString &sPath);
  void Paths2UploadClear() { FlstPaths2Upload.clear(); }

  // Asks the server for the attachments of the feature at sFeatureURL (the layer's URL, "/" and
  // the feature's OBJECTID) and fills the list; their number. An answer that cannot be read, or a
  // refused address, gives an empty list with a line in the client's log, and Listed false.
  int Load(const QString &sFeatureURL);
  // The last Load read the server's list: an empty list is then the feature's own, not a failure.
  bool Listed() const { return FbListed; }
  // Downloads an attachment of the loaded feature; the local file, or empty when it failed. A
  // failed download logs in again once and is tried once more.
  QString DownLoad(qint64 iId);

  // Replaces all attachments of the feature by the files of Paths2Upload when they differ in
  // number, names or sizes from the listed ones (load the feature first); false when nothing was
  // sent (also when the list could not be read), else the result of the last upload.
  bool AttachmentsAdd(const QString &sFeatureURL);
  // Uploads the files of Paths2Upload that the feature lacks or whose size changed (the changed
  // attachment is deleted first); attachments without a local file stay. False when an upload
  // failed, or, with nothing sent, when the feature's list could not be read.
  bool AttachmentsUpdate(const QString &sFeatureURL);
  // Deletes the attachments of sIds (ids joined by ","), or all listed ones when sIds is empty;
  // true without a request when the list is empty.
  bool Delete(const QString &sFeatureURL, const QString &sIds);
  // Uploads one file to sURL (the feature's "addAttachment"); a failed transfer logs in again
  // once and is tried once more, an error answer of the server is tried once more.
  bool AttachmentUpload(const QString &sURL, const QString &sPath, const QString &sErrText);

  // The local file name of a server's attachment name: its last path part made usable in a file
  // name; a name of nothing but dots and blanks gives "Bilaga_" + the id.
  static QString LocalName(const QString &sName, qint64 iId);
  // Whether an address may be asked: https, or the loopback host.
  static bool URLAllowed(const QUrl &Url);

private:
  const TzkArcGISAttachment *findName(const QString &sName) const;

  TzkArcGISDefs &FDefs;
  QString FsFeatureURL;
  std::vector<TzkArcGISAttachment> FItems;
  QStringList FlstPaths2Upload;
  bool FbListed = false;
};

class TzkInvPktAttachmentsIntf;
// The inventory-point window's view of the program-wide client's inventory-point attachments.
std::unique_ptr<TzkInvPktAttachmentsIntf> zkArcGISInvPktAttachmentsCreate();
