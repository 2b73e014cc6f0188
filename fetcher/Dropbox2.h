#pragma once
// A client of the cloud-storage service's HTTP API, version 2: account data and space usage,
// folder listing and the change feed, download, upload in one request or in chunks, move, rename,
// copy, delete, folder creation and shared links.
//
// Every call goes over the platform's HTTP client to one of three hosts that the owner sets (https
// only; plain http is taken for the loopback host alone, as tests use). The bearer token comes from
// the owner or from an authorisation the client runs itself: the exchange of an OAuth 1 token pair
// when one is set, else the code flow in the desktop's browser with a loopback redirect, PKCE and a
// random state. Tokens and the client secret are never written into the traffic log or an error.
#include "core/zkDateTime.h"
#include "platform/Property.h"

#include <QByteArray>
#include <QFile>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class TDFileInfo;
class TDropbox;
struct THttpResponse;

using TDFileInfoList = std::vector<std::unique_ptr<TDFileInfo>>;

// Position and total of the running transfer; the handler may set Cancel.
using TDTransferProgressEvent = std::function<void(TDropbox *Sender, qint64 Position, qint64 Total, bool &Cancel)>;

// The metadata of one file or folder. Objects that the client hands out are its own.
class TDFileInfo {
public:
  qint64 Size() const { return FSize; }
  QString ID() const { return FID; }
  QString Name() const { return FName; }
  QString Path() const { return FPath; }
  bool IsDir() const { return FIsDir; }
  bool IsDeleted() const { return FIsDeleted; }
  QString Revision() const { return FRevision; }
  TDateTime ServerModified() const { return FModified; }
  TDateTime ClientModified() const { return FClientModified; }
  // The list that owns this object (none when made without one).
  const TDFileInfoList *List() const { return FList; }

  // Clears the values (name and id stay until the answer names them) and reads the object's keys.
  void ParseJSON(const QByteArray &Json);
  void ParseJSON(const QJsonObject &Object);

private:
  friend TDFileInfo *NewFileInfo(const QJsonObject &Object, TDFileInfoList *List);
  bool FIsDeleted = false;
  bool FIsDir = false;
  TDateTime FModified = 0;
  QString FPath;
  QString FRevision;
  qint64 FSize = 0;
  TDateTime FClientModified = 0;
  TDFileInfoList *FList = nullptr;
  QString FName;
  QString FID;
};

class TDropbox {
public:
  TDropbox();
  ~TDropbox();
  Q_DISABLE_COPY(TDropbox)

  // The service's three addresses ("https://host"): JSON calls and tokens, file contents, and the
  // page on which the user allows access.
  MIRVALO_PROPERTY(QUrl, ApiHost, FApiHost)
  MIRVALO_PROPERTY(QUrl, ContentHost, FContentHost)
  MIRVALO_PROPERTY(QUrl, AuthHost, FAuthHost)

  MIRVALO_PROPERTY(QString, ClientID, FClientID)
  void SetClientSecret(const QString &Value) { FClientSecret = Value; }
  MIRVALO_PROPERTY(QString, AccessToken, FAccessToken)
  void SetOAuth1Token(const QString &Value) { FOAuth1Token = Value; }
  void SetOAuth1TokenSecret(const QString &Value) { FOAuth1TokenSecret = Value; }
  // Called with every token the client obtained itself, so that the owner can keep it.
  std::function<void(const QString &Token)> OnAccessTokenReceived;
  // How long the code flow waits for the browser to come back.
  int AuthorizationTimeoutMs = 5 * 60 * 1000;

  // A traffic log of every request and answer, with tokens and secrets masked; blank for none.
  QString LogFileName() const { return FLogFileName; }
  void SetLogFileName(const QString &Value);

  TDTransferProgressEvent OnUploadProgress, OnDownloadProgress;

  // Account, read once.
  QString GetAccountID();
  QString GetDisplayName();
  QString GetGivenName();
  QString GetSurname();
  QString GetFamiliarName();
  QString GetEMail();
  QString GetCountry();
  QString GetLocale();
  QString GetAccountType();
  bool GetIsPaired();
  QString GetReferralLink();
  QString GetTeamID();
  QString GetTeamName();
  // Space in bytes, read once.
  qint64 GetUsed();
  qint64 GetUsedByTeam();
  qint64 GetAllocated();

  // Lists a folder ("/" or "" the top, "Docs" and "/Docs" alike), folders first; 0 with FileInfo
  // at the first entry, -1 when there is none.
  int FindFirst(TDFileInfo *&FileInfo, const QString &Path);
  // Moves FileInfo on in its listing; -1 after the last. A FileInfo of no open listing throws.
  int FindNext(TDFileInfo *&FileInfo);
  // Frees FileInfo's listing with every entry in it.
  void FindClose(TDFileInfo *FileInfo);
  void ClearFindCache();
  // The change feed: every change since Cursor (all of the account for an empty one); the new cursor.
  QString GetDelta(const QString &Cursor);
  int DeltaCount() const { return int(FDeltaList.size()); }
  TDFileInfo *GetDeltaItem(int Index) const { return FDeltaList.at(size_t(Index)).get(); }

  TDFileInfo *GetByPathName(const QString &PathName);
  void Download(const TDFileInfo *DFile, QIODevice *Stream);
  // Replaces the stream's contents with the file's.
  void DownloadByPathName(const QString &PathName, QIODevice *Stream);
  // Stores the stream (below 150 MiB) as PathName, overwriting.
  TDFileInfo *Upload(QIODevice *Stream, const QString &PathName);
  // Stores the stream in chunks; an upload of the same path that failed before is resumed.
  TDFileInfo *UploadChunked(QIODevice *Stream, const QString &PathName, qint64 ChunkSize);
  TDFileInfo *CreateFolder(const QString &Path);
  void Move(TDFileInfo *Obj, const QString &FolderPath);
  TDFileInfo *MoveByPathName(const QString &PathName, const QString &FolderPath);
  void Rename(TDFileInfo *Obj, const QString &NewName);
  TDFileInfo *RenameByPathName(const QString &PathName, const QString &NewName);
  TDFileInfo *Copy(const TDFileInfo *Obj, const QString &FolderPath);
  TDFileInfo *CopyByPathName(const QString &PathName, const QString &FolderPath);
  void Delete(TDFileInfo *Obj);
  TDFileInfo *DeleteByPathName(const QString &PathName);
  QString Share(const TDFileInfo *DFile, bool ShortURL);

  // The unfinished chunked uploads: "upload id=path" each.
  const QStringList &ChunkedUploads() const { return FChunkedUploads; }

  static QString TxtTooLarge() { return QStringLiteral("Dropbox API does not allow to upload files larger than 150MB"); }
  static QString TxtChunkTooLarge() { return QStringLiteral("Dropbox API does not allow chunks larger than 150MB"); }
  static QString TxtNoStream() { return QStringLiteral("Stream can not be nil"); }
  static QString TxtCancelled() { return QStringLiteral("Cancelled"); }
  static QString TxtAuthorizationFailed() { return QStringLiteral("Authorization failed"); }
  static QString TxtNoSuchFileInfo() { return QStringLiteral("Such FileInfo does not exist"); }
  static QString TxtNoResumeOffset() {
    return QStringLiteral("The service accepted an empty append and gave no offset to resume the upload from");
  }
  static QString TxtOffsetBackwards() {
    return QStringLiteral("The service asked for the upload again from before what it had already accepted");
  }
  // 150 MiB: a single upload and a chunk stay below it.
  static constexpr qint64 MaxUploadSize = 157286400;

private:
  enum class Host { Api, Content };
  struct Call;
  QUrl Address(const QUrl &Base, const QString &Path) const;
  // One request with the current token (authorising first when there is none).
  THttpResponse Send(const Call &C);
  // The request pattern: one re-authorisation on 401, 409 raised, other errors thrown.
  THttpResponse Request(const Call &C, bool b409Raises = true);
  QJsonObject RequestJson(const QString &Path, const QJsonObject &Body);
  TDFileInfo *NewInfo(const QJsonObject &Object);
  void Authorize();
  QString RequestAuthorizationCode(const QString &RedirectUri, QString &Verifier);
  void GetAccountInfo();
  void GetSpaceUsage();
  [[noreturn]] static void RaiseAPIError(const QByteArray &Msg);
  // The user's sentence for a failed request to Url, the transport's words kept for the log.
  [[noreturn]] static void RaiseHttpError(const THttpResponse &Response, const QUrl &Url);
  bool Progress(qint64 Sent, qint64 SendTotal, qint64 Received, qint64 ReceiveTotal);
  void LogTraffic(const Call &C, const QUrl &Url, const THttpResponse &Response);
  void UpdateFromAnswer(TDFileInfo *Obj, const QJsonObject &Answer);

  QUrl FApiHost, FContentHost, FAuthHost;
  QString FLogFileName;
  std::unique_ptr<QFile> FLogFile;
  QString FClientID, FClientSecret, FAccessToken;
  QString FRefLink, FDispName, FGivenName, FSurname, FFamiliarName, FAccountID, FCountry, FLocale, FAccountType, FEMail;
  bool FIsPaired = false;
  QString FTeamID, FTeamName;
  qint64 FUsed = 0, FUsedByTeam = 0, FAllocated = 0;
  std::vector<std::unique_ptr<TDFileInfoList>> FFindCache;
  TDFileInfoList FDeltaList;
  qint64 FChunkedUploadCount = 0, FChunkedUploadTotal = 0;
  QStringList FChunkedUploads;
  QString FOAuth1Token, FOAuth1TokenSecret;
  bool FUserCancelled = false;
};

// The part after the last "/" (all of it without one); the part up to and with the last "/".
QString URLFileName(const QString &Text);
QString URLPath(const QString &Text);
// "yyyy-mm-dd" or "yyyymmdd", "hh:mm:ss" or "hhmmss", joined by "T"; what follows the seconds (the
// "Z" of UTC) is ignored and no zone is applied. Texts that do not read give 0.
TDateTime ISODateToDate(const QString &Text);
TDateTime ISOTimeToTime(const QString &Text);
TDateTime ISODateTimeToDateTime(const QString &Text);
// JSON text whose characters outside ASCII are written as \u escapes, for a header.
QByteArray JsonHeaderText(const QJsonObject &Object);
// RFC 5849: unreserved bytes stay, every other becomes "%" and two upper-case hex digits.
QByteArray PercentEncode(const QByteArray &Bytes);
QByteArray EncodeOAuthParam(const QString &Text);
QString OAuthTimestamp();
// A nonce from the system's random source.
QString OAuthNonce();
QByteArray HMACSHA1(const QByteArray &Text, const QByteArray &Key);
// A new metadata object in List (which owns it; never null).
TDFileInfo *NewFileInfo(const QJsonObject &Object, TDFileInfoList *List);
// Folders before files, then by the path's last part without regard to case.
bool CompareFileInfo(const std::unique_ptr<TDFileInfo> &A, const std::unique_ptr<TDFileInfo> &B);
