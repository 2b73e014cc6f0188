/*
 * Drives the window that lists a server's folders as a tree and fetches a selected file or folder
 * to a local one. The constructor builds the controls, then the two connection objects and the
 * shared FTP variables, then the first tree. A fetch goes from FetchSelected through PrepareFetch,
 * which lists, counts and asks, to the item's own GetFromServer, while client callbacks move the
 * progress bar and keep events running. FMode tells the slots whether such work is under way, and
 * FTPTransferCancelled carries the user's cancel into the loops. Log lines gather in FLogLines,
 * and LogSync copies them to the memo.
 */
#include "fetcher/widgets/FzkRBPFTP.h"

#include "core/widgets/zkShapeForm.h"
#include "core/zkConnectionObject.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "core/zkSplash.h"
#include "core/zkZip.h"
#include "platform/DesktopOpen.h"

#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QResizeEvent>
#include <QShortcut>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The node data slot that holds the item's key as a string. Because it is no pointer, a node can
// outlive its item: ItemOf then finds nothing and returns null.
constexpr int ItemRole = Qt::UserRole + 1;

// The window's numbers carry the user's decimal mark and, as the texts' formats, no grouping.
QString localDecimal(double value, int decimals) {
  // A copy of the default locale, so the option set on it stays local. With a Swedish locale,
  // 1234.5 and one decimal give "1234,5", without a space after the 1.
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
  return locale.toString(value, 'f', decimals);
}

// Decimal megabytes, not units of 1024 * 1024: 2345678 bytes are written as 2.35.
QString localMBytes(qint64 bytes) { return localDecimal(double(bytes) / 1000000.0, 2); }

// Fills the "%d", "%s" and "%.2f" places of a text in order with values already written out.
QString formatText(const QString &pattern, const QStringList &values) {
  // Matches "%%" as well as the value places, so that a literal percent sign is not taken for the
  // start of one. Static, so the pattern is compiled once.
  static const QRegularExpression place(QStringLiteral("%(%|\\.\\d+f|[dsf])"));
  QString out;
  qsizetype from = 0, next = 0;
  for (auto it = place.globalMatch(pattern); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += pattern.mid(from, m.capturedStart() - from);
    // "%%" uses up no value. A place beyond the end of the list becomes empty text, since value()
    // returns a default there. The values are copied in unscanned, so a value of "%" is fine:
    // "%d%s av %d st" with 50, % and 4 gives "50% av 4 st".
    out += m.captured(1) == QLatin1String("%") ? QStringLiteral("%") : values.value(next++);
    from = m.capturedEnd();
  }
  return out + pattern.mid(from);
}

// A node names its item by the server path: a folder's own, a file's folder and name.
QString itemKey(const TzkFTPItem &Item) {
  // A folder "/A/B" has that path as its key, and a file "c.zip" in it has "/A/B/c.zip". The test
  // for a closing slash keeps files directly under "/" from getting a double one.
  if (Item.FTPType() == ftpDir) return Item.ServerPath();
  const QString dir = Item.ServerPath();
  return dir.endsWith(QLatin1Char('/')) ? dir + Item.ServerName() : dir + QLatin1Char('/') + Item.ServerName();
}

// A path shortened in the middle when it is too long for the label, so that its start and its
// end stay readable; the whole path is the tooltip.
class TzkPathLabel : public QLabel {
public:
  using QLabel::QLabel;
  // The whole path has to be stored before Shorten runs, because the label's own text is just the
  // shortened form and can't be widened again.
  void SetPath(const QString &sPath) {
    FsPath = sPath;
    setToolTip(sPath);
    Shorten();
  }
  // With no minimum width the layout can make the label narrower than its present text. The normal
  // hint would follow that text and hold the window open.
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
  // The shortening depends on the width, so it is redone from the stored path after each resize.
  void resizeEvent(QResizeEvent *event) override {
    QLabel::resizeEvent(event);
    Shorten();
  }

private:
  // The width is kept at 1 or more, as the label may have no room at all before it is first laid
  // out.
  void Shorten() { setText(fontMetrics().elidedText(FsPath, Qt::ElideMiddle, std::max(1, contentsRect().width()))); }
  QString FsPath;
};

}  // namespace

// The order matters here: the controls exist before the texts are set, the texts before
// SetConnectionType puts one in the title, and the connections and shared variables before
// ConnectAndBuildTree uses them.
TfrmRBPFTP::TfrmRBPFTP(const QStringList &Params, QWidget *parent) : QMainWindow(parent), FParams(Params) {
  setObjectName(QStringLiteral("frmRBPFTP"));
  // FormCreate, in its order: the definitions object first, the window's parts, then the first
  // connection and tree before the window shows.
  FDefs = std::make_unique<TzkFTPDefs>(nullptr);
  BuildControls();
  FFormShape = new TzkShapeForm(this);
  FFormShape->Open(zkDefs->KeyAppForms() + QStringLiteral("\\FTP"));
  FFormShape->Close();
  memoLog->clear();
  FbInProcessing = false;
  SetLanguageTexts();

  FsDir4BackUpRestore.clear();
  // SameBy names the group whose backups can be browsed. Without it the backup folder stays empty
  // and the row of root buttons starts hidden.
  const QString sameby = zkDefs->ValueGet(zkDefs->KeyAppSettings(), QStringLiteral("SameBy"), QString());
  if (!sameby.isEmpty())
    // Both parts come from editable settings: each stays one folder of the server's path.
    FsDir4BackUpRestore = QStringLiteral("/Mirvalo20.RBPBackUp/") + TzkConnectionObject::ServerPathSegment(sameby) +
                          QLatin1Char('/') + TzkConnectionObject::ServerPathSegment(zkDefs->UserName());
  panRoot->setVisible(!FsDir4BackUpRestore.isEmpty());

  ftpClient = std::make_unique<TFtpClient>();
  // A reply may take up to 60 seconds.
  ftpClient->ReplyTimeoutMs = 60000;
  // The callbacks capture this, so the client must not outlive the window; the destructor resets
  // it explicitly.
  ftpClient->OnWorkBegin = [this] { TransferBegin(); };
  ftpClient->OnWork = [this](qint64 done) { TransferProgress(done); };
  ftpClient->OnWorkEnd = [this] { TransferEnd(); };
  ftpClient->OnDisconnected = [this] { ftpClientDisconnected(); };
  ftpClient->OnBanner = [this](const QString &Text) { FLogLines << Text; };
  FConnectionObjectDropBox = std::make_unique<TzkConnectionObjectDropBox>(nullptr);
  // The connection objects get a pointer to FLogLines and write to the same list as the window, so
  // the list has to outlive them.
  FConnectionObjectDropBox->SetLog(&FLogLines);
  // The cloud client's transfers drive the same progress as the FTP client's, and carry the cancel.
  const TDTransferProgressEvent progress = [this](TDropbox *, qint64 Position, qint64, bool &Cancel) {
    TransferProgress(Position);
    Cancel = FTPTransferCancelled;
  };
  FConnectionObjectDropBox->DropBox()->OnDownloadProgress = progress;
  FConnectionObjectDropBox->DropBox()->OnUploadProgress = progress;
  FConnectionObjectFTP = std::make_unique<TzkConnectionObjectFTP>(nullptr);
  FConnectionObjectFTP->SetLog(&FLogLines);
  FConnectionObjectFTP->SetFTPClient(ftpClient.get());
  // Needs both connection objects, since it stores a plain pointer to one of them.
  SetConnectionType(ctFTP);

  FFTPRoot = std::make_unique<TzkFTPItem>(ftpDir, QString(), QString());
  // These variables are shared with the item code, which reaches the log, the window and the
  // connections through them. They point into this window, so the destructor clears them again.
  FTPLog = &FLogLines;
  FTPWindow = this;
  FTPConnectionTypeGet = [this] { return FConnectionType; };
  FTPConnectionFTP = FConnectionObjectFTP.get();
  FTPConnectionDropBox = FConnectionObjectDropBox.get();
  FTPCurrentItem = nullptr;

  FLogTimer = new QTimer(this);
  // Lines added between two direct LogSync calls show up within about 200 ms, as long as events
  // are being handled.
  FLogTimer->setInterval(200);
  connect(FLogTimer, &QTimer::timeout, this, [this] { LogSync(); });
  FLogTimer->start();

  SetMode(ModeNone);
  ConnectAndBuildTree();
  SetDstRoot(DefaultDstRoot());
  ShowStatus(QString());
}

// Takes things down against their dependencies: the nodes and items first, then the shared
// pointers, then the connections those pointers led to.
TfrmRBPFTP::~TfrmRBPFTP() {
  // FormDestroy: the items, the placement, the connection, then the definitions object.
  FLogTimer->stop();
  treeFTP->clear();
  FFTPRoot.reset();
  // The placement is saved while the window's widgets still exist, as their destruction comes
  // after this body.
  FFormShape->Save(zkDefs->KeyAppForms() + QStringLiteral("\\FTP"));
  FFormShape->Close();
  delete FFormShape;
  FFormShape = nullptr;
  FTPLog = nullptr;
  FTPWindow = nullptr;
  FTPConnectionTypeGet = nullptr;
  FTPConnectionFTP = nullptr;
  FTPConnectionDropBox = nullptr;
  FTPCurrentItem = nullptr;
  FTPTransferCancelled = false;
  FConnectionObjectDropBox.reset();
  FConnectionObjectFTP.reset();
  // The FTP client goes after FConnectionObjectFTP, which was given a plain pointer to it.
  ftpClient.reset();
  FDefs.reset();
}

// Creates the widgets and wires their signals. Qt parents own them, so the members are plain
// pointers and nothing here is deleted by hand. Most texts come later from SetLanguageTexts.
void TfrmRBPFTP::BuildControls() {
  resize(562, 300);
  QFont f(QStringLiteral("Tahoma"));
  setFont(f);
  auto *central = new QWidget(this);
  setCentralWidget(central);
  auto *layout = new QHBoxLayout(central);
  auto *split = new QSplitter(central);
  layout->addWidget(split);

  panLeft = new QWidget(split);
  panLeft->setObjectName(QStringLiteral("panLeft"));
  auto *left = new QVBoxLayout(panLeft);
  panRoot = new QWidget(panLeft);
  panRoot->setObjectName(QStringLiteral("panRoot"));
  auto *roots = new QHBoxLayout(panRoot);
  const auto radio = [&](const char *name, const char *text) {
    auto *rb = new QRadioButton(QString::fromUtf8(text), panRoot);
    rb->setObjectName(QString::fromLatin1(name));
    roots->addWidget(rb);
    // The clicked signal comes from the user and not from setChecked, so ConnectAndBuildTree can
    // check a button without starting another rebuild. The three buttons share one slot, which
    // looks up which of them is checked.
    connect(rb, &QRadioButton::clicked, this, [this] { rbRoot4Mirvalo20Click(); });
    return rb;
  };
  rbRoot4Mirvalo20 = radio("rbRoot4Mirvalo20", "Mirvalo20");
  rbRoot4BackUps = radio("rbRoot4BackUps", "Säkerhetskopior");
  rbRoot4Quenlo10 = radio("rbRoot4Quenlo10", "Quenlo10");
  rbRoot4Mirvalo20->setChecked(true);
  left->addWidget(panRoot);

  auto *tbServer = new QWidget(panLeft);
  tbServer->setObjectName(QStringLiteral("tbServer"));
  auto *tools = new QHBoxLayout(tbServer);
  const auto tool = [&](const char *name, QStyle::StandardPixmap icon) {
    auto *tb = new QToolButton(tbServer);
    tb->setObjectName(QString::fromLatin1(name));
    tb->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tb->setIcon(style()->standardIcon(icon));
    tools->addWidget(tb);
    return tb;
  };
  tbServerGetFrom = tool("tbServerGetFrom", QStyle::SP_ArrowDown);
  tbStartExplorer = tool("tbStartExplorer", QStyle::SP_DirOpenIcon);
  connect(tbServerGetFrom, &QToolButton::clicked, this, [this] { tbServerGetFromClick(); });
  connect(tbStartExplorer, &QToolButton::clicked, this, [this] { tbStartExplorerClick(); });
  left->addWidget(tbServer);

  treeFTP = new QTreeWidget(panLeft);
  treeFTP->setObjectName(QStringLiteral("treeFTP"));
  treeFTP->setHeaderHidden(true);
  // The pane's narrowest: a minimum on the pane itself would let the splitter cut its buttons.
  treeFTP->setMinimumWidth(210);
  treeFTP->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Without mouse tracking itemEntered would come only while a mouse button is held, and the hints
  // in the status bar would not follow the pointer.
  treeFTP->setMouseTracking(true);
  connect(treeFTP, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) { treeFTPMouseUp(node); });
  connect(treeFTP, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem *node) {
    // During a count or a fetch the status bar shows the file in work, so hovering must not
    // overwrite it.
    if (FMode != ModeNone) return;
    if (TzkFTPItem *item = ItemOf(node)) ShowStatus(item->Hint());
  });
  connect(treeFTP, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *node) {
    // The arrow and the Right key list a folder as a click does; it would look empty otherwise.
    ListFolder(node);
    UpdateImages(node);
  });
  connect(treeFTP, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *node) { UpdateImages(node); });
  left->addWidget(treeFTP, 1);

  panTransfer = new QWidget(panLeft);
  panTransfer->setObjectName(QStringLiteral("panTransfer"));
  auto *transfer = new QVBoxLayout(panTransfer);
  lblTransferStatus = new QLabel(panTransfer);
  lblTransferStatus->setObjectName(QStringLiteral("lblTransferStatus"));
  lblTransferStatus->setAlignment(Qt::AlignCenter);
  pbFTP = new QProgressBar(panTransfer);
  pbFTP->setObjectName(QStringLiteral("pbFTP"));
  pbFTP->setRange(0, 100);
  btnCancel = new QPushButton(panTransfer);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  // Esc cancels as the button does (a shortcut of its own: the button's texts set its mnemonic).
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), btnCancel), &QShortcut::activated, this, [this] {
    if (FMode != ModeNone) CancelTransfer();
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] {
    if (FMode != ModeNone) CancelTransfer();
  });
  transfer->addWidget(lblTransferStatus);
  transfer->addWidget(pbFTP);
  transfer->addWidget(btnCancel);
  left->addWidget(panTransfer);

  auto *panMain = new QWidget(split);
  panMain->setObjectName(QStringLiteral("panMain"));
  auto *main = new QVBoxLayout(panMain);
  auto *panTop = new QWidget(panMain);
  panTop->setObjectName(QStringLiteral("panTop"));
  auto *top = new QVBoxLayout(panTop);
  hdrDstRoot = new QLabel(panTop);
  hdrDstRoot->setObjectName(QStringLiteral("hdrDstRoot"));
  lblDstRoot = new TzkPathLabel(panTop);
  lblDstRoot->setObjectName(QStringLiteral("lblDstRoot"));
  lblDstRoot->setTextInteractionFlags(Qt::TextSelectableByMouse);
  cbOpenExplorer = new QCheckBox(panTop);
  cbOpenExplorer->setObjectName(QStringLiteral("cbOpenExplorer"));
  cbOpenExplorer->setChecked(true);
  cbUnZip = new QCheckBox(panTop);
  cbUnZip->setObjectName(QStringLiteral("cbUnZip"));
  cbUnZip->setChecked(true);
  // The casts give the list one element type; the compiler can't deduce a common one from the
  // different widget classes.
  for (QWidget *w : {static_cast<QWidget *>(hdrDstRoot), static_cast<QWidget *>(lblDstRoot),
                     static_cast<QWidget *>(cbOpenExplorer), static_cast<QWidget *>(cbUnZip)})
    top->addWidget(w);
  main->addWidget(panTop);
  btnConnect = new QPushButton(QStringLiteral("Anslut till server"), panMain);
  btnConnect->setObjectName(QStringLiteral("btnConnect"));
  connect(btnConnect, &QPushButton::clicked, this, [this] {
    // Rebuilding the tree clears the items, which a running count or fetch still uses.
    if (FMode == ModeNone) ConnectAndBuildTree();
  });
  main->addWidget(btnConnect);
  memoLog = new QPlainTextEdit(panMain);
  memoLog->setObjectName(QStringLiteral("memoLog"));
  memoLog->setReadOnly(true);
  memoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  main->addWidget(memoLog, 1);

  statusBar()->setObjectName(QStringLiteral("barStat"));
}

// Has to run before SetConnectionType, which copies one of the captions, and after BuildControls.
// The two languages must keep the same places in the same order, because formatText fills them by
// position and not by name.
void TfrmRBPFTP::SetLanguageTexts() {
  // The fetcher speaks the language of the user's country, not the map program's setting.
  const bool sv = QLocale().territory() == QLocale::Sweden;
  const auto t = [sv](const char *swedish, const char *english) {
    return QString::fromUtf8(sv ? swedish : english);
  };
  hdrDstRoot->setText(t("Hämtar till:", "Download to:"));
  cbOpenExplorer->setText(t("Öppna filhanteraren efter hämtning", "Open the file manager after downloading"));
  cbUnZip->setText(t("Packa upp hämtade zip-filer", "Unpack downloaded zip-files"));
  tbServerGetFrom->setToolTip(t("Hämtar markerad (i trädet nedan) från FTP-servern", "Download selected (in tree below) from server"));
  tbServerGetFrom->setText(t("Hämta från server", "Download from server"));
  tbStartExplorer->setToolTip(t("Öppnar filhanteraren i den lokala mapp som trädets markering visar",
                                "Opens the file manager in the local folder (according to the selected tree item below)"));
  tbStartExplorer->setText(t("Öppna filhanteraren", "Open the file manager"));
  btnCancel->setToolTip(t("Avbryter pågående överföring", "Cancels current downloading"));
  btnCancel->setText(t("Avbryt", "Cancel"));
  rbRoot4BackUps->setText(t("Säkerhetskopior", "Backups"));
  rbRoot4Quenlo10->setText(QStringLiteral("Quenlo10"));
  rbRoot4Mirvalo20->setText(QStringLiteral("Mirvalo20"));
  TxtCaption4DropBox = t("Mirvalo hämtning av filer från DropBox", "Downloading of files from DropBox");
  TxtCaption4FTP = t("Mirvalo FTP - hämtning av filer från Rezuzudovad FTP-server", "Mirvalo FTP - downloading of files from FTP-server");
  TxtCaption4None = t("Mirvalo FTP - ingen anslutning", "Downloading - no connection");
  TxtDownLoadCaption = t("Hämtar data från server ...", "Get files from server ...");
  TxtDownLoadMetaDataGet = t("Hämtar information från server om hämtning ...", "Get info about files to download ...");
  TxtDownLoadFilesCheck = t("Kontrollerar vilka filer som finns hämtade redan ...", "Checking if local versions exists ...");
  TxtDownLoadFiles = t("Antal filer att hämta: %d", "Number of files to download: %d");
  TxtDownLoadData = t("Antal megabyte att hämta: %.2f", "Number of megabyte to download: %.2f");
  TxtDownLoadDataConfirm = t("Vill du fortsätta?", "Continue?");
  // The "\r" characters are the line breaks of the message texts; the parts of a report are joined
  // with them.
  TxtDownLoadCancelled = t("Överföring avbruten.\r\r", "Download cancelled.\r\r");
  TxtDownLoadDone = t("%d fil/filer (%.2f mbyte) hämtade på %.1f s", "%d file/files (%.2f mbyte) downloaded in %.1f s");
  TxtDownLoadFileStep = t("Filer: %d%s av %d st", "Files: %d%s of %d");
  TxtDownLoadDataStep = t("    Data: %d%s av %.2f mbyte", "    Data: %d%s of %.2f mbyte");
  TxtFilesFailed = t("\r\r%d fil/filer kunde inte hämtas, se loggen.", "\r\r%d file/files could not be downloaded, see the log.");
  TxtProgramFetched = t("\r\rProgrammet %s är hämtat till %s. Det startas inte härifrån: starta det själv där när du vill installera det.",
                        "\r\rThe program %s was downloaded to %s. It is not started from here: start it there yourself to install it.");
}

QString TfrmRBPFTP::DefaultDstRoot() const {
  const QString dir = zkDefs->TempDir() + QStringLiteral("/MirvaloFTP");
  QDir().mkpath(dir);
  return dir;
}

void TfrmRBPFTP::ShowStatus(const QString &sMsg) {
  if (sMsg.isEmpty()) statusBar()->clearMessage();
  else statusBar()->showMessage(sMsg);
}

// FiLogShown counts the lines already in the memo. With 5 lines and 3 shown, indexes 3 and 4 are
// appended. This relies on FLogLines growing at its end: removing or inserting lines would put the
// count out of step.
void TfrmRBPFTP::LogSync() {
  while (FiLogShown < FLogLines.size()) memoLog->appendPlainText(FLogLines[FiLogShown++]);
}

// FConnectionObject is a borrowed pointer to the chosen connection, which the unique_ptr members
// own. It is null for ctNone, which is why several methods test it first.
void TfrmRBPFTP::SetConnectionType(TzkConnectionType Value) {
  FConnectionType = Value;
  switch (Value) {
  case ctDropBox:
    FConnectionObject = FConnectionObjectDropBox.get();
    setWindowTitle(TxtCaption4DropBox);
    break;
  case ctFTP:
    FConnectionObject = FConnectionObjectFTP.get();
    setWindowTitle(TxtCaption4FTP);
    break;
  case ctNone:
    FConnectionObject = nullptr;
    setWindowTitle(TxtCaption4None);
    break;
  }
}

void TfrmRBPFTP::SetDstRoot(const QString &Value) {
  FsDstRoot = Value;
  // The cast holds because BuildControls creates lblDstRoot as a TzkPathLabel. An empty root shows
  // as "<>", and both fetching and opening the file manager refuse to work with it.
  static_cast<TzkPathLabel *>(lblDstRoot)->SetPath(Value.isEmpty() ? QStringLiteral("<>") : QDir::toNativeSeparators(Value));
}

// Each change of mode also clears the cancel flag. A caller that needs to know whether the user
// cancelled must read the flag before it calls this, as PrepareFetch and FetchSelected do.
void TfrmRBPFTP::SetMode(TzkFTPMode Value) {
  FMode = Value;
  lblTransferStatus->clear();
  if (Value == ModeNone) {
    panTransfer->hide();
    pbFTP->setValue(0);
  } else {
    panTransfer->show();
    // The focus leaves the tree, so keys typed during the work reach Cancel instead of moving the
    // selection.
    btnCancel->setFocus();
  }
  FTPTransferCancelled = false;
}

// Finds the item from the node's stored key, one folder level at a time. Returns null for a null
// node, a node without a key, or a key whose item is no longer in the tree.
TzkFTPItem *TfrmRBPFTP::ItemOf(const QTreeWidgetItem *Node) const {
  const QVariant key = Node ? Node->data(0, ItemRole) : QVariant();
  if (!key.isValid() || !FFTPRoot) return nullptr;
  // Down from the root through the folders whose path the key starts with.
  const QString path = key.toString();
  TzkFTPItem *item = FFTPRoot.get();
  if (itemKey(*item) == path) return item;
  while (item) {
    TzkFTPItem *folder = nullptr;
    for (int i = 0; i < item->Items().Count() && !folder; ++i) {
      TzkFTPItem *child = item->Items().ItemsGet(i);
      const QString own = itemKey(*child);
      if (own == path) return child;
      // The added slash makes the match end at a whole folder name: the key "/A/Bc/d.zip" goes
      // down through "/A/Bc" and not through "/A/B".
      if (child->FTPType() == ftpDir && path.startsWith(own + QLatin1Char('/'))) folder = child;
    }
    item = folder;
  }
  return nullptr;
}

// The key is stored before UpdateImages, which looks the item up by it. Folders get an arrow at
// once, even without children, so that the user can expand them and so have them listed.
QTreeWidgetItem *TfrmRBPFTP::AddNode(QTreeWidgetItem *Parent, const QString &Text, TzkFTPItem *Item) {
  auto *node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(treeFTP);
  node->setText(0, Text);
  if (Item) node->setData(0, ItemRole, itemKey(*Item));
  if (Item && Item->FTPType() == ftpDir) node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  UpdateImages(node);
  return node;
}

void TfrmRBPFTP::ExpandNode(QTreeWidgetItem *Node) {
  if (!Node) return;
  // A folder that turned out to be empty loses the arrow AddNode forced on it.
  if (Node->childCount() == 0) Node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
  Node->setExpanded(true);
  UpdateImages(Node);
}

void TfrmRBPFTP::SortNodes() { treeFTP->sortItems(0, Qt::AscendingOrder); }

// Returns 0 for an open folder, 1 for a closed one, 2 for a file and -1 for a node without an
// item. A folder that is expanded but not yet listed still counts as closed.
int TfrmRBPFTP::treeFTPGetImageIndex(const QTreeWidgetItem *Node) const {
  const TzkFTPItem *item = ItemOf(Node);
  if (!item) return -1;
  if (item->FTPType() == ftpFile) return 2;
  return item->BuildDone() && Node->isExpanded() ? 0 : 1;
}

void TfrmRBPFTP::UpdateImages(QTreeWidgetItem *Node) {
  if (!Node) return;
  switch (treeFTPGetImageIndex(Node)) {
  case 0: Node->setIcon(0, style()->standardIcon(QStyle::SP_DirOpenIcon)); break;
  case 1: Node->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon)); break;
  case 2: Node->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon)); break;
  // A node without an item keeps the icon it has.
  default: break;
  }
}

void TfrmRBPFTP::SelectNode(QTreeWidgetItem *Node) {
  if (!Node) return;
  treeFTP->setCurrentItem(Node);
  treeFTP->scrollToItem(Node);
}

// Returns the direct child whose name starts with the prefix, in any letter case, and sorts last,
// or null if there is none. An empty prefix fits every name.
TzkFTPItem *TfrmRBPFTP::FindVersionItem(TzkFTPItem *Item, const QString &sPrefix) {
  if (!Item) return nullptr;
  TzkFTPItem *best = nullptr;
  QString bestName;
  const QString own = Item->ServerPath().endsWith(QLatin1Char('/')) ? Item->ServerPath() : Item->ServerPath() + QLatin1Char('/');
  for (int i = 0; i < Item->Items().Count(); ++i) {
    TzkFTPItem *child = Item->Items().ItemsGet(i);
    // Folders are cut down to their last part. With own as "/Mirvalo20/Program/", the child
    // "/Mirvalo20/Program/Mirvalo20.2.1" gives "Mirvalo20.2.1"; the closing slash in own makes the
    // cut come out right.
    const QString name = child->FTPType() == ftpDir ? child->ServerPath().mid(own.size()) : child->ServerName();
    if (name.left(sPrefix.size()).compare(sPrefix, Qt::CaseInsensitive) != 0) continue;
    // Character order, not numeric: 2.1.9 comes after 2.1.82.
    if (!best || name.toUpper().compare(bestName.toUpper(), Qt::CaseSensitive) > 0) {
      best = child;
      bestName = name;
    }
  }
  return best;
}

// Starts the tree over. Nodes and items are cleared before connecting, so after a failed
// connection the tree is empty and the log tells why.
void TfrmRBPFTP::ConnectAndBuildTree() {
  treeFTP->clear();
  FFTPRoot->SetNode(nullptr);
  FFTPRoot->Items().Clear();
  if (!FFTPRoot->Connect()) {
    LogSync();
    return;
  }
  // Building expands nodes, and itemExpanded would call ListFolder for them. This flag makes
  // ListFolder return, and also blocks the root buttons.
  FbInProcessing = true;
  try {
    const QString current = FConnectionObject ? FConnectionObject->CurrentDir() : QString();
    QString prefix;
    // The start folder is chosen from the first parameter only while the server stands at its top.
    // Otherwise prefix stays empty and FindVersionItem picks the last name of all.
    if (FConnectionObject && (current.isEmpty() || current == QLatin1String("/"))) {
      const QString param = FParams.value(0);
      if (param.compare(QLatin1String("Quenlo"), Qt::CaseInsensitive) == 0) {
        FConnectionObject->SetCurrentDir(QStringLiteral("/Quenlo10"));
        prefix = QStringLiteral("Quenlo10.2");
        panRoot->hide();
        rbRoot4Quenlo10->setChecked(true);
      } else {
        FConnectionObject->SetCurrentDir(QStringLiteral("/Mirvalo20"));
        prefix = QStringLiteral("Mirvalo20.2");
        panRoot->show();
        if (param.isEmpty() || param.compare(QLatin1String("Mirvalo"), Qt::CaseInsensitive) == 0)
          rbRoot4Quenlo10->hide();
        rbRoot4Mirvalo20->setChecked(true);
      }
    } else if (FConnectionObject && !FsTreeRoot.isEmpty() && current != FsTreeRoot) {
      // Every listing changes the server folder; the tree starts again where it started.
      FConnectionObject->SetCurrentDir(FsTreeRoot);
    }
    // Read back from the connection rather than taken from the literal above, so that the later
    // comparison is between two values of the same origin.
    if (FConnectionObject) FsTreeRoot = FConnectionObject->CurrentDir();
    FFTPRoot->Reset(FConnectionObject ? FConnectionObject->CurrentDir() : QString());
    QString text = FConnectionObject ? FConnectionObject->Site() : QString();
    if (FConnectionType == ctFTP) text = FConnectionObject->DisplayName();
    QTreeWidgetItem *root = AddNode(nullptr, text, FFTPRoot.get());
    FFTPRoot->SetNode(root);
    FFTPRoot->Build(this, root, false);
    if (TzkFTPItem *program = FFTPRoot->FindChildItem(QStringLiteral("Program"))) {
      program->Build(this, program->Node(), false);
      // Selected first as a fallback: the selection stays on the Program folder when no version
      // matches.
      SelectNode(program->Node());
      if (TzkFTPItem *version = FindVersionItem(program, prefix)) SelectNode(version->Node());
    }
  } catch (const Exception &e) {
    FLogLines << FTPFailureLines(e);
  }
  FbInProcessing = false;
  LogSync();
}

void TfrmRBPFTP::rbRoot4Mirvalo20Click() {
  // A new tree during a count or a fetch would free the items that are being fetched.
  if (FbInProcessing || FMode != ModeNone || !FConnectionObject) return;
  try {
    // The third button stands for the backup folder. If that path is empty, the server folder is
    // left alone and the tree is just rebuilt.
    const QString root = rbRoot4Mirvalo20->isChecked()  ? QStringLiteral("/Mirvalo20")
                         : rbRoot4Quenlo10->isChecked() ? QStringLiteral("/Quenlo10")
                                                        : FsDir4BackUpRestore;
    if (!root.isEmpty()) {
      FConnectionObject->SetCurrentDir(root);
      // Must be updated before the rebuild, or ConnectAndBuildTree would change back to the former
      // root.
      FsTreeRoot = FConnectionObject->CurrentDir();
    }
  } catch (const Exception &e) {
    // The tree stays as it was; the log keeps the detail.
    const QStringList lines = FTPFailureLines(e);
    FLogLines << lines;
    LogSync();
    MessageDlgLocalized(lines.first(), mtError, {mbOK});
    return;
  }
  ConnectAndBuildTree();
}

void TfrmRBPFTP::treeFTPMouseUp(QTreeWidgetItem *Node) {
  if (FMode != ModeNone || !Node) return;
  // A node whose item can't be found has nothing to list, so it is just closed.
  if (!ItemOf(Node)) {
    Node->setExpanded(false);
    return;
  }
  ListFolder(Node);
}

// Lists a folder the first time it is opened; BuildDone stops a second listing. Clicks and
// expansions both end here, and the call does nothing during a transfer or a tree build.
void TfrmRBPFTP::ListFolder(QTreeWidgetItem *Node) {
  if (FMode != ModeNone || FbListing || FbInProcessing || !Node) return;
  TzkFTPItem *item = ItemOf(Node);
  if (!item || item->FTPType() != ftpDir || item->BuildDone()) return;
  // Listing expands the node, which comes back here.
  FbListing = true;
  if (FFTPRoot->Connect()) {
    try {
      item->Build(this, Node, false);
    } catch (const Exception &e) {
      FLogLines << FTPFailureLines(e);
    }
  }
  // Reached after a failure as well, since the exception is caught above. If the flag stayed set,
  // no folder could be listed again.
  FbListing = false;
  LogSync();
}

void TfrmRBPFTP::tbServerGetFromClick() {
  if (FMode != ModeNone) return;
  if (TzkFTPItem *item = ItemOf(treeFTP->currentItem())) FetchSelected(item);
}

void TfrmRBPFTP::tbStartExplorerClick() {
  if (FMode != ModeNone) return;
  TzkFTPItem *item = ItemOf(treeFTP->currentItem());
  if (!item || FsDstRoot.isEmpty()) return;
  const QString dir = item->LocalDir(FsDstRoot);
  // The local folder may not exist before the first fetch, so it is made here and then tested
  // again in case that failed.
  if (!QFileInfo(dir).isDir()) QDir().mkpath(dir);
  if (QFileInfo(dir).isDir()) DesktopOpenFolderOrTell(dir);
}

// The connection's counters are shared by the count, the items and the status text, so a new fetch
// has to start them from zero.
void TfrmRBPFTP::ResetCounters() {
  if (!FConnectionObject) return;
  FConnectionObject->DirsToGet = FConnectionObject->FilesToGet = FConnectionObject->BytesToGet = 0;
  FConnectionObject->DirsGot = FConnectionObject->FilesGot = FConnectionObject->BytesGot = 0;
}

// Walks the listed items and adds up what is missing locally: a file that Verify accepts is left
// out of both totals. PrepareFetch must have built the item's tree and reset the counters first.
void TfrmRBPFTP::CountFilesToGet(TzkFTPItem *Item) {
  if (Item->FTPType() == ftpDir) {
    FConnectionObject->DirsToGet += 1;
    for (int i = 0; i < Item->Items().Count() && !FTPTransferCancelled; ++i) CountFilesToGet(Item->Items().ItemsGet(i));
    return;
  }
  ShowStatus(Item->Hint());
  // Lets a press on Cancel through between files. The loop above then sees the flag and stops on
  // each level.
  QApplication::processEvents();
  if (!Item->Verify(FsDstRoot)) {
    FConnectionObject->FilesToGet += 1;
    FConnectionObject->BytesToGet += Item->Size();
  }
}

// Returns true only when the user answers Yes. Cancelling, a failure or a No gives false, and
// nothing is fetched.
bool TfrmRBPFTP::PrepareFetch(TzkFTPItem *Item) {
  SetMode(ModeAnalyse);
  ResetCounters();
  TzkSplash *splash = zkDefs->SplashForm();
  splash->show();
  splash->ShowMsg(TxtDownLoadMetaDataGet);
  bool answer = false;
  try {
    Item->Build(this, Item->Node(), true);
    if (!FTPTransferCancelled) {
      splash->ShowMsg(TxtDownLoadFilesCheck);
      CountFilesToGet(Item);
      if (!FTPTransferCancelled) {
        // With 3 files and 12345678 bytes the English text reads "Number of files to download: 3",
        // then 12.35 megabytes on the next line, then the question.
        const QString question = formatText(TxtDownLoadFiles, {QString::number(FConnectionObject->FilesToGet)}) +
                                 QLatin1Char('\r') +
                                 formatText(TxtDownLoadData, {localMBytes(FConnectionObject->BytesToGet)}) +
                                 QStringLiteral("\r\r") + TxtDownLoadDataConfirm;
        // Hidden before the question, so that the splash does not cover it.
        splash->hide();
        answer = MessageDlgLocalized(question, mtConfirmation, {mbYes, mbNo}) == mrYes;
      }
    }
  } catch (const Exception &e) {
    FLogLines << FTPFailureLines(e);
    answer = false;
  }
  // Common end for the answered, cancelled and failed cases. It also clears the cancel flag, so a
  // cancelled count does not stop the next fetch.
  SetMode(ModeNone);
  splash->hide();
  LogSync();
  return answer;
}

void TfrmRBPFTP::FetchSelected(TzkFTPItem *Item) {
  // Evaluated from left to right: no counting without a target folder and a connection, and no
  // fetch without the user's Yes.
  if (!Item || FsDstRoot.isEmpty() || !FFTPRoot->Connect() || !PrepareFetch(Item)) return;
  QElapsedTimer elapsed;
  // Started after the question is answered, so the reported seconds leave out the count and the
  // user's thinking time.
  elapsed.start();
  TzkSplash *splash = zkDefs->SplashForm();
  splash->show();
  splash->ShowMsg(TxtDownLoadCaption);
  SetMode(ModeGet);
  FTPFilesFailed = 0;
  Item->GetFromServer(FsDstRoot);
  const double seconds = double(elapsed.elapsed()) / 1000.0;
  splash->hide();
  // Copied once, so that the report, the unpacking and the opening of the folder below agree on
  // the outcome even if the flag changes later.
  const bool cancelled = FTPTransferCancelled;
  QString report = cancelled ? TxtDownLoadCancelled : QString();
  QString unzipError;
  if (!cancelled && cbUnZip->isChecked()) {
    try {
      Item->UnZip(FsDstRoot);
    } catch (const Exception &e) {
      // A failed unpacking does not end the method: the files are already fetched, so the error is
      // added to the report instead.
      unzipError = e.Message();
      FLogLines << unzipError;
    }
  }
  report += formatText(TxtDownLoadDone, {QString::number(FConnectionObject->FilesGot), localMBytes(FConnectionObject->BytesGot),
                                         localDecimal(seconds, 1)});
  if (FTPFilesFailed > 0) report += formatText(TxtFilesFailed, {QString::number(FTPFilesFailed)});
  if (!unzipError.isEmpty()) report += QStringLiteral("\r\r") + unzipError;

  // A fetched program is named and its folder shown; it installs itself when the user starts it.
  QString folder = Item->LocalDir(FsDstRoot);
  QString program;
  if (!cancelled) {
    if (Item->FTPType() == ftpFile && Item->ServerName().endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
      // completeBaseName cuts just the last suffix: "Mirvalo20.2.1.zip" gives "Mirvalo20.2.1",
      // where baseName would stop at the first dot and give "Mirvalo20".
      const QString unpacked = folder + QLatin1Char('/') + QFileInfo(Item->ServerName()).completeBaseName();
      // If nothing was unpacked there, the search and the file manager use the folder the zip file
      // lies in.
      if (QFileInfo(unpacked).isDir()) folder = unpacked;
    }
    // The first name found wins, so the order of the list decides if a folder holds more than one
    // of them.
    for (const char *name : {"Mirvalo20", "Mirvalo20.exe", "Quenlo10", "Quenlo10.exe"}) {
      const QString found = zkPathIgnoringCase(folder, QString::fromLatin1(name));
      if (QFileInfo(found).isFile()) {
        program = found;
        break;
      }
    }
    if (!program.isEmpty())
      report += formatText(TxtProgramFetched, {QFileInfo(program).fileName(), QDir::toNativeSeparators(folder)});
  }
  LogSync();
  MessageDlgLocalized(report, mtInformation, {mbOK});
  if (!cancelled && cbOpenExplorer->isChecked() && QFileInfo(folder).isDir()) DesktopOpenFolderOrTell(folder);
  // Comes last, so the window's actions stay blocked while the report is open.
  SetMode(ModeNone);
}

// Returns true when nothing is running or the user confirms the cancel, and false when the user
// lets the work go on.
bool TfrmRBPFTP::CancelTransfer() {
  if (FMode == ModeNone) return true;
  if (MessageDlgLocalized(TxtCancelQuestion(), mtConfirmation, {mbYes, mbNo}) != mrYes) return false;
  // Set before Abort, so that code which runs because of the broken connection already finds the
  // cancel recorded.
  FTPTransferCancelled = true;
  // The cloud client stops at its next progress event, which reads the flag.
  if (FConnectionType == ctFTP && FFTPRoot->Connected()) ftpClient->Abort();
  return true;
}

void TfrmRBPFTP::closeEvent(QCloseEvent *event) {
  // During work the close is refused whatever the user answers; the question decides only whether
  // the work stops.
  if (FMode != ModeNone && !FTPTransferCancelled) {
    // The transfer stops; a later close succeeds.
    CancelTransfer();
    event->ignore();
    return;
  }
  event->accept();
}

// Joins the file part and the data part, leaving out a part whose total is zero. With 3 of 8 files
// got, 37.5 is rounded and the English text starts "Files: 38% of 8".
QString TfrmRBPFTP::TransferStatusText() const {
  if (!FConnectionObject) return {};
  // Divides by whole, so callers have to make sure it is above zero, as both do below.
  const auto percent = [](qint64 part, qint64 whole) { return QString::number(qRound64(double(part) / double(whole) * 100.0)); };
  QString s;
  if (FConnectionObject->FilesToGet > 0)
    s += formatText(TxtDownLoadFileStep, {percent(FConnectionObject->FilesGot, FConnectionObject->FilesToGet),
                                          QStringLiteral("%"), QString::number(FConnectionObject->FilesToGet)});
  if (FConnectionObject->BytesToGet > 0)
    s += formatText(TxtDownLoadDataStep, {percent(FConnectionObject->BytesGot, FConnectionObject->BytesToGet), QStringLiteral("%"),
                                          localMBytes(FConnectionObject->BytesToGet)});
  // Removes the four spaces that begin the data part when no file part comes before it.
  return s.trimmed();
}

// Called by the FTP client at the start of a transfer. The bar is reset even when no current item
// is set; the texts need one.
void TfrmRBPFTP::TransferBegin() {
  pbFTP->setValue(0);
  if (!FTPCurrentItem) return;
  if (FMode == ModeAnalyse) ShowStatus(FTPCurrentItem->Hint());
  if (FMode == ModeGet) {
    ShowStatus(FTPCurrentItem->Hint());
    lblTransferStatus->setText(TransferStatusText());
  }
}

void TfrmRBPFTP::TransferProgress(qint64 Count) {
  // Count is the number of bytes so far in this file: 1500000 of 6000000 gives 25. A size of zero
  // or less leaves the bar alone and avoids dividing by zero.
  if (FTPCurrentItem && FTPCurrentItem->Size() > 0)
    pbFTP->setValue(int(qRound64(double(Count) / double(FTPCurrentItem->Size()) * 100.0)));
  // This keeps the window, the Cancel button and the close box alive during a transfer.
  if (FMode != ModeNone) {
    LogSync();
    // Handling events here lets the window's slots run in the middle of a transfer. That is why
    // they test FMode first; a new slot that touches items or the connection needs the same test.
    QApplication::processEvents();
  }
}

void TfrmRBPFTP::TransferEnd() {
  if (!FTPCurrentItem) return;
  FLogLines << FTPCurrentItem->ServerName() + QStringLiteral(" hämtad");
  // The counters are the items' own: a file counts once its size is right.
  if (FMode == ModeGet) lblTransferStatus->setText(TransferStatusText());
}

// Reconnects only while counting or fetching; at other times the next action calls Connect itself.
// If reconnecting fails, the cancel flag is set, so the loops stop instead of trying the remaining
// files.
void TfrmRBPFTP::ftpClientDisconnected() {
  if (FMode != ModeAnalyse && FMode != ModeGet) return;
  FLogLines << TxtDisconnected();
  if (FFTPRoot->Connect()) {
    FLogLines << TxtReconnected();
  } else {
    FTPTransferCancelled = true;
    FLogLines << TxtReconnectFailed();
  }
}
