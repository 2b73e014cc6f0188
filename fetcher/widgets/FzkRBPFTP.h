#pragma once
// The file fetcher's one window: the file server's folders as a tree listed on demand, the count of
// what is missing here, the fetch into the mirror below the temporary folder, and the unpacking of
// fetched zip files. A fetched program is never started: the report names it and its folder opens,
// and its own installation takes over when the user starts it.
#include "fetcher/zkFTPItem.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>

class QTimer;
class TzkShapeForm;

enum TzkFTPMode { ModeNone, ModeAnalyse, ModeGet };

class TfrmRBPFTP : public QMainWindow, private TzkFTPTree {
  Q_OBJECT
public:
  // Params: the program's parameters after its name; the first chooses the server root.
  explicit TfrmRBPFTP(const QStringList &Params, QWidget *parent = nullptr);
  ~TfrmRBPFTP() override;

  TzkFTPMode Mode() const { return FMode; }
  void SetMode(TzkFTPMode Value);
  TzkConnectionType ConnectionType() const { return FConnectionType; }
  void SetConnectionType(TzkConnectionType Value);
  QString DstRoot() const { return FsDstRoot; }
  void SetDstRoot(const QString &Value);
  TzkFTPItem *FTPRoot() const { return FFTPRoot.get(); }
  QString Dir4BackUpRestore() const { return FsDir4BackUpRestore; }
  TFtpClient *FtpClient() const { return ftpClient.get(); }
  TzkConnectionObjectDropBox *ConnectionObjectDropBox() const { return FConnectionObjectDropBox.get(); }

  // The commands, as their buttons run them.
  void ConnectAndBuildTree();
  void FetchSelected(TzkFTPItem *Item);
  bool CancelTransfer();
  // Lists a folder's node on demand, as a click on it does.
  void treeFTPMouseUp(QTreeWidgetItem *Node);
  // The item of a node, looked up in the window's items; null when it is gone.
  TzkFTPItem *ItemOf(const QTreeWidgetItem *Node) const;
  QString TransferStatusText() const;
  // The child of Item whose name starts with sPrefix and is greatest in character order.
  static TzkFTPItem *FindVersionItem(TzkFTPItem *Item, const QString &sPrefix);

  // Controls by the names the texts and tests use.
  QRadioButton *rbRoot4Mirvalo20 = nullptr;
  QRadioButton *rbRoot4BackUps = nullptr;
  QRadioButton *rbRoot4Quenlo10 = nullptr;
  QWidget *panLeft = nullptr;
  QWidget *panRoot = nullptr;
  QWidget *panTransfer = nullptr;
  QToolButton *tbServerGetFrom = nullptr;
  QToolButton *tbStartExplorer = nullptr;
  QTreeWidget *treeFTP = nullptr;
  QLabel *lblTransferStatus = nullptr;
  QProgressBar *pbFTP = nullptr;
  QPushButton *btnCancel = nullptr;
  QLabel *hdrDstRoot = nullptr;
  QLabel *lblDstRoot = nullptr;
  QCheckBox *cbOpenExplorer = nullptr;
  QCheckBox *cbUnZip = nullptr;
  QPushButton *btnConnect = nullptr;
  QPlainTextEdit *memoLog = nullptr;

  QString TxtCaption4DropBox, TxtCaption4FTP, TxtCaption4None, TxtDownLoadCaption, TxtDownLoadMetaDataGet,
      TxtDownLoadFilesCheck, TxtDownLoadFiles, TxtDownLoadData, TxtDownLoadDataConfirm, TxtDownLoadCancelled,
      TxtDownLoadDone, TxtDownLoadFileStep, TxtDownLoadDataStep, TxtFilesFailed, TxtProgramFetched;
  static QString TxtCancelQuestion() { return QStringLiteral("Ska överföringen avbrytas?"); }
  static QString TxtDisconnected() { return QStringLiteral("Server bortkopplad, försöker återupprätta förbindelsen"); }
  static QString TxtReconnected() { return QStringLiteral("Uppkoppling ok"); }
  static QString TxtReconnectFailed() { return QStringLiteral("Uppkoppling misslyckades, avbryter"); }

protected:
  void closeEvent(QCloseEvent *event) override;

private:
  QTreeWidgetItem *AddNode(QTreeWidgetItem *Parent, const QString &Text, TzkFTPItem *Item) override;
  void ExpandNode(QTreeWidgetItem *Node) override;
  void SortNodes() override;

  void BuildControls();
  void SetLanguageTexts();
  QString DefaultDstRoot() const;
  void ShowStatus(const QString &sMsg);
  bool PrepareFetch(TzkFTPItem *Item);
  void CountFilesToGet(TzkFTPItem *Item);
  void ResetCounters();
  void SelectNode(QTreeWidgetItem *Node);
  void UpdateImages(QTreeWidgetItem *Node);
  int treeFTPGetImageIndex(const QTreeWidgetItem *Node) const;
  void rbRoot4Mirvalo20Click();
  // Lists a folder not listed yet, once; the click and the expand arrow share it.
  void ListFolder(QTreeWidgetItem *Node);
  void tbServerGetFromClick();
  void tbStartExplorerClick();
  void TransferBegin();
  void TransferProgress(qint64 Count);
  void TransferEnd();
  void ftpClientDisconnected();
  void LogSync();

  QStringList FParams;
  TzkShapeForm *FFormShape = nullptr;
  bool FbInProcessing = false;
  bool FbListing = false;
  std::unique_ptr<TzkFTPDefs> FDefs;
  std::unique_ptr<TFtpClient> ftpClient;
  std::unique_ptr<TzkConnectionObjectFTP> FConnectionObjectFTP;
  std::unique_ptr<TzkConnectionObjectDropBox> FConnectionObjectDropBox;
  std::unique_ptr<TzkFTPItem> FFTPRoot;
  QString FsDstRoot;
  QString FsDir4BackUpRestore;
  // The server folder the tree starts at, from the root choice or the last radio button.
  QString FsTreeRoot;
  TzkFTPMode FMode = ModeNone;
  TzkConnectionType FConnectionType = ctNone;
  TzkConnectionObject *FConnectionObject = nullptr;
  QStringList FLogLines;
  qsizetype FiLogShown = 0;
  QTimer *FLogTimer = nullptr;
};
