#pragma once
// The file server's folders and files as the fetcher shows them: one item per folder or file, in
// a tree that mirrors the server below the chosen root. An item lists its folder on demand, tells
// whether a file is already here (in the download folder or in the installation), fetches itself
// into the local mirror and unpacks fetched zip files.
//
// Local paths are made from server names cleaned part by part, so whatever a server lists, every
// path stays below the local root.
#include "core/zkConnectionObject.h"
#include "core/zkDateTime.h"
#include "core/zkDefs.h"
#include "fetcher/Dropbox2.h"
#include "platform/Property.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QTreeWidgetItem;
class TzkFTPItem;

enum TzkFTPItemType { ftpFile, ftpDir };
enum TzkConnectionType { ctNone, ctDropBox, ctFTP };

// The tree view the items hang their nodes in (the window's); each node carries its item.
class TzkFTPTree {
public:
  virtual ~TzkFTPTree() = default;
  virtual QTreeWidgetItem *AddNode(QTreeWidgetItem *Parent, const QString &Text, TzkFTPItem *Item) = 0;
  virtual void ExpandNode(QTreeWidgetItem *Node) = 0;
  // Sorts every level by the nodes' texts.
  virtual void SortNodes() = 0;
};

// The children of a folder, in listing order; owned.
class TzkFTPItems {
public:
  void Clear() { FItems.clear(); }
  int Count() const { return int(FItems.size()); }
  TzkFTPItem *ItemsGet(int Index) const { return FItems.at(size_t(Index)).get(); }
  TzkFTPItem *Add(std::unique_ptr<TzkFTPItem> Item);

private:
  std::vector<std::unique_ptr<TzkFTPItem>> FItems;
};

class TzkFTPItem {
public:
  TzkFTPItem(TzkFTPItemType Type, const QString &sServerPath, const QString &sServerName);

  bool BuildDone() const { return FbBuildDone; }
  bool VerifiedOk() const { return FbVerifiedOk; }
  TzkFTPItemType FTPType() const { return FType; }
  TzkFTPItems &Items() { return FItems; }
  // A folder: its own server path; a file: the folder that holds it. "/" between folders.
  QString ServerPath() const { return FsServerPath; }
  QString ServerName() const { return FsServerName; }
  QDateTime DateModified() const { return FDateModified; }
  qint64 Size() const { return FiSize; }
  MIRVALO_PROPERTY(QTreeWidgetItem *, Node, FNode)
  void SetDateModified(const QDateTime &Value) { FDateModified = Value; }
  void SetSize(qint64 Value) { FiSize = Value; }
  // Makes the item a folder at sServerPath, not listed, without children.
  void Reset(const QString &sServerPath);

  // Lists the folder (once) into nodes under Parent; the number of children listed now.
  int Build(TzkFTPTree *Tree, QTreeWidgetItem *Parent, bool bRecursive);
  bool Connect();
  bool ConnectMany(int iMaxTries);
  bool Connected();
  // The child folder of that name (ignoring case), or null.
  TzkFTPItem *FindChildItem(const QString &sDirName);
  void GetFromServer(const QString &sRootLocal);
  QString Hint() const;
  QString LocalDir(const QString &sLocalRootDir) const;
  QString LocalPath(const QString &sLocalRootDir) const;
  // Whether the file is already here: in the installation's data or program folder, or in the
  // download folder, with the server's size (and, but for raster files, not older).
  bool Verify(const QString &sRootLocal);
  bool VerifySize(const QString &sRootLocal);
  // Unpacks the fetched zip files of the item into the folders that hold them; failures throw.
  bool UnZip(const QString &sRootLocal);

  // The size as the hint words it ("9999 byte", "10.0 kb", "100.0 Mb", "0.1 gb").
  static QString SizeText(qint64 iSize);
  // Bytes as megabytes with two decimals, as the log gives them.
  static QString MByteText(qint64 iBytes) { return QString::number(double(iBytes) / 1000000.0, 'f', 2); }
  // How often a file whose size keeps differing from the listing is fetched before the fetch stops.
  static constexpr int MaxTries = 3;

  static QString TxtCannotCreateDir() { return QStringLiteral("Kunde ej skapa lokal mapp: %1"); }
  static QString TxtConnectionLost() { return QStringLiteral("Tappat anslutningen, avbryter överföring"); }
  static QString TxtGetting() { return QStringLiteral("Hämtar (%1 mbyte): %2"); }
  static QString TxtSizeKeepsDiffering() {
    return QStringLiteral("Storleken på %1 stämmer inte med serverns efter %2 försök, avbryter överföring");
  }
  static QString TxtNoServerCheck() {
    return QStringLiteral("Servern kan inte jämföra %1 med den lokala filen, den hämtas på nytt");
  }
  static QString TxtListLinesLeftOut(int n) {
    return n == 1 ? QStringLiteral("En rad i serverns listning av %2 kunde inte läsas och visas inte")
                  : QStringLiteral("%1 rader i serverns listning av %2 kunde inte läsas och visas inte").arg(n);
  }
  static QString TxtBadName() { return QStringLiteral("Namnet %1 i %2 kan inte bli en lokal fil och hoppas över"); }
  static QString TxtFileFailed() { return QStringLiteral("Kunde inte hämta %1: %2"); }

private:
  bool CheckLocalFile(const QString &sPath);
  void GetFileFTP(const QString &sRootLocal);
  void GetFileDropBox(const QString &sRootLocal);
  // A listed entry becomes a child item with a node; false for a name that cannot be a local file.
  bool AddListed(TzkFTPTree *Tree, QTreeWidgetItem *Parent, bool bDir, const QString &sName, const QDateTime &Modified,
                 qint64 iSize);
  // A failed attempt: the file counts when it is whole, else it is logged by name with the reason,
  // counted as failed and the whole fetch is cancelled: a fetch with a file missing (a program
  // update) must not pass as done.
  void AttemptFailed(const QString &sRootLocal, const QString &sMsg);
  // Files below (or this file) that are not already here.
  int FilesNotHere() const;
  void Counted();

  bool FbBuildDone = false;
  bool FbVerifiedOk = false;
  TzkFTPItemType FType;
  TzkFTPItems FItems;
  QString FsServerPath;
  QString FsServerName;
  QDateTime FDateModified;
  qint64 FiSize = 0;
  QTreeWidgetItem *FNode = nullptr;
};

// The running state that the fetcher's window and its items share (one thread).
extern bool FTPTransferCancelled;
extern TzkFTPItem *FTPCurrentItem;
extern QStringList *FTPLog;
extern QObject *FTPWindow;
extern std::function<TzkConnectionType()> FTPConnectionTypeGet;
extern TzkConnectionObjectFTP *FTPConnectionFTP;
class TzkConnectionObjectDropBox;
extern TzkConnectionObjectDropBox *FTPConnectionDropBox;
// The files of the running fetch that could not be fetched (each logged with its reason).
extern int FTPFilesFailed;

// Adds a line to the fetcher's log, when there is one.
void FTPLogAdd(const QString &sMsg);
// A failed server or cloud-storage call as the fetcher's log tells it: the user's sentence, then
// the technical detail when there is one.
QStringList FTPFailureLines(const Exception &e);

// The fetcher's definitions object: the same product string, and so the same settings, as the map
// program's.
class TzkFTPDefs : public TzkDefs {
  Q_OBJECT
public:
  explicit TzkFTPDefs(QObject *Owner);
  QString ExeFileName() const override;
  QString ExeFileNamePrev() const override { return {}; }
  QString MyMainFormName() const override { return {}; }
};

// The cloud-storage account behind the file-server connection: the fetcher can list, fetch and
// store through it as through the FTP server. The account is the installation's: the client id
// and the service's three addresses are settings (below), the client secret and the tokens are
// secrets (platform/Secrets.h); a token the client obtains is stored there. Without a token or a
// client id the connection says that the account is not set up.
class TzkConnectionObjectDropBox : public TzkConnectionObject {
  Q_OBJECT
public:
  explicit TzkConnectionObjectDropBox(QObject *Owner = nullptr);
  ~TzkConnectionObjectDropBox() override;

  TDropbox *DropBox() const { return FDropBox.get(); }
  // Reads the account's settings and secrets into the client.
  void LoadAccount();

  // Only stored: listing takes the path explicitly.
  void SetCurrentDir(const QString &Value) override;
  // Reads the account's name (authorising when needed); errors of the client reach the caller.
  bool Connect() override;
  bool Connected() override;
  // Uploads the file (overwriting); true when the service then holds it with the local size.
  bool FilePut(const QString &sFNLocal, const QString &sFNServer) override;
  QString Site() override;
  // Fetches a file anew; errors are logged, never thrown: the caller judges the local size.
  void FileGet(const QString &sFNServer, const QString &sFNLocal);
  // "Sat, 21 Aug 2010 22:31:20 +0000" as a date-time; 0 unless the text has six parts.
  static TDateTime Str2DateTime(const QString &Value);
  // A server path relative to the account's top folder, with its leading "/".
  static QString ServicePath(const QString &sPath);

  static QString TxtConnected() { return QStringLiteral("Ansluten till "); }
  static QString TxtAccountMissing() {
    return QStringLiteral("Kontot för DropBox är inte angivet: inställningen DropBoxClientID eller hemligheten "
                          "DropBoxAccessToken saknas.");
  }
  static QString ValueClientID() { return QStringLiteral("DropBoxClientID"); }
  static QString ValueApiHost() { return QStringLiteral("DropBoxApiHost"); }
  static QString ValueContentHost() { return QStringLiteral("DropBoxContentHost"); }
  static QString ValueAuthHost() { return QStringLiteral("DropBoxAuthHost"); }
  static QString SecretClientSecret() { return QStringLiteral("DropBoxClientSecret"); }
  static QString SecretAccessToken() { return QStringLiteral("DropBoxAccessToken"); }
  static QString SecretOAuth1Token() { return QStringLiteral("DropBoxOAuth1Token"); }
  static QString SecretOAuth1TokenSecret() { return QStringLiteral("DropBoxOAuth1TokenSecret"); }

private:
  std::unique_ptr<TDropbox> FDropBox;
};
