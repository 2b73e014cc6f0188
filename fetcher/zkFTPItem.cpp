/*
 * Lists a server folder into items and tree nodes, decides which files are already here, fetches
 * the rest into a local mirror and unpacks zip files, over FTP or the cloud service. Items hold no
 * connection of their own: they reach the chosen one, the log and the cancel flag through the
 * globals below, which must be set up first. Build fills the tree, Verify marks files that need no
 * fetch, GetFromServer skips those marked and UnZip works on what the mirror then holds. A failure
 * during the fetch sets the cancel flag, and the recursive calls then return without doing more.
 * The cloud connection at the end loads its account from settings and secrets and leaves it to the
 * item to judge a download by its size.
 */
#include "fetcher/zkFTPItem.h"

#include "core/zkLanguage.h"
#include "core/zkEnvM.h"
#include "core/zkNetFailure.h"
#include "platform/Secrets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

// Set by the code below when a fetch has to stop, and not cleared here: a new run must start with
// it false, or Build and GetFromServer return at once.
bool FTPTransferCancelled = false;
// The item that Build or GetFromServer last started on; not owned, so it dangles once the tree it
// belongs to is cleared.
TzkFTPItem *FTPCurrentItem = nullptr;
// Not owned; while it is null, log lines are dropped.
QStringList *FTPLog = nullptr;
QObject *FTPWindow = nullptr;
std::function<TzkConnectionType()> FTPConnectionTypeGet;
TzkConnectionObjectFTP *FTPConnectionFTP = nullptr;
TzkConnectionObjectDropBox *FTPConnectionDropBox = nullptr;
// Raised by one for a file that fails and by the number of files still needed when their folder
// cannot be made. It is not reset here.
int FTPFilesFailed = 0;

void FTPLogAdd(const QString &sMsg) {
  if (FTPLog) FTPLog->append(sMsg);
}

QStringList FTPFailureLines(const Exception &e) {
  // The cloud client's own fixed texts are English; its HTTP failures come worded already.
  if (e.Message() == TDropbox::TxtCancelled()) return {QStringLiteral("Överföringen med molntjänsten avbröts")};
  if (e.Message() == TDropbox::TxtAuthorizationFailed())
    return {QStringLiteral("Inloggningen hos molntjänsten misslyckades")};
  return zkNetFailureLines(e);
}

namespace {

// Without a getter the type is ctNone, which makes Connect fail and leaves Build and GetFromServer
// with nothing to contact.
TzkConnectionType connectionType() { return FTPConnectionTypeGet ? FTPConnectionTypeGet() : ctNone; }

TFtpClient *ftpClient() { return FTPConnectionFTP ? FTPConnectionFTP->FTPClient() : nullptr; }

// Adds the slash only where it is missing: "/" and "a" give "/a", "/a" and "b" give "/a/b". An
// empty folder gives "/a", so children of an empty root still get absolute paths.
QString joinServerPath(const QString &sDir, const QString &sName) {
  return sDir.endsWith(QLatin1Char('/')) ? sDir + sName : sDir + QLatin1Char('/') + sName;
}

// A control character (tab, bell, escape, ...) in a name: no address can carry it.
bool hasControl(const QString &sName) {
  for (const QChar c : sName)
    if (c.category() == QChar::Other_Control) return true;
  return false;
}

// A server name that cannot be one file or folder of its folder here.
bool unusableName(const QString &sName) {
  // A "." or ".." taken as a folder would make a recursive Build list the same folders again
  // without end, and a "/" would add a level to the path.
  return sName.isEmpty() || sName.contains(QLatin1Char('/')) || hasControl(sName) || sName == QLatin1String(".") ||
         sName == QLatin1String("..");
}

// The name as the log can show it: control characters written as \xNN.
QString shownName(const QString &sName) {
  QString s;
  // Two hex digits at least: a tab, code 9, becomes \x09 and an escape, code 27, becomes \x1B.
  for (const QChar c : sName)
    s += c.category() == QChar::Other_Control
             ? QStringLiteral("\\x") + QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'))
             : QString(c);
  return s;
}

// The service's times are UTC; 0 is none (folders have none).
QDateTime serviceTime(TDateTime value) {
  if (value == 0) return {};
  // The value carries no zone, so its date and clock time are taken as they stand and labelled
  // UTC; converting them would shift the time.
  const QDateTime naive = zkDateTime::ToQt(value);
  return QDateTime(naive.date(), naive.time(), QTimeZone::utc());
}

}  // namespace

// The returned pointer stays valid when the list grows, since the vector moves its owning pointers
// and not the items. Clear ends its life.
TzkFTPItem *TzkFTPItems::Add(std::unique_ptr<TzkFTPItem> Item) {
  FItems.push_back(std::move(Item));
  return FItems.back().get();
}

TzkFTPItem::TzkFTPItem(TzkFTPItemType Type, const QString &sServerPath, const QString &sServerName)
    : FType(Type), FsServerPath(sServerPath), FsServerName(sServerName) {}

void TzkFTPItem::Reset(const QString &sServerPath) {
  // Destroys the whole subtree, so tree nodes and other holders of pointers to these items must
  // let go of them.
  FItems.Clear();
  FbBuildDone = false;
  FbVerifiedOk = false;
  FType = ftpDir;
  FsServerPath = sServerPath;
  FsServerName.clear();
  FNode = nullptr;
}

bool TzkFTPItem::Connect() {
  if (Connected()) return true;
  switch (connectionType()) {
  case ctFTP: return FTPConnectionFTP && FTPConnectionFTP->Connect();
  case ctDropBox:
    // The client's errors (network, a refused authorisation) are logged here, as the FTP
    // connection logs its own.
    try {
      return FTPConnectionDropBox && FTPConnectionDropBox->Connect();
    } catch (const Exception &e) {
      // Logged and turned into false, so that ConnectMany can go on to its next try.
      for (const QString &line : FTPFailureLines(e)) FTPLogAdd(line);
      return false;
    }
  case ctNone: break;
  }
  return false;
}

bool TzkFTPItem::ConnectMany(int iMaxTries) {
  bool ok = false;
  // Stops at the first success; with iMaxTries 0 nothing is tried and the result is false.
  for (int i = 0; i < iMaxTries && !ok; ++i) ok = Connect();
  return ok;
}

bool TzkFTPItem::Connected() {
  switch (connectionType()) {
  case ctFTP:
    try {
      return FTPConnectionFTP && FTPConnectionFTP->Connected();
    } catch (const Exception &) {
      // A connection that cannot even be asked counts as down, which lets Connect try to set it up
      // again.
      return false;
    }
  case ctDropBox: return FTPConnectionDropBox && FTPConnectionDropBox->Connected();
  case ctNone: break;
  }
  return false;
}

// The result covers this folder alone: counts from the recursion are dropped, and a folder listed
// before gives 0 although its sub-folders are still visited.
int TzkFTPItem::Build(TzkFTPTree *Tree, QTreeWidgetItem *Parent, bool bRecursive) {
  if (FTPTransferCancelled) return 0;
  FTPCurrentItem = this;
  int listed = 0;
  if (FType == ftpDir && !FbBuildDone) {
    if (connectionType() == ctFTP && FTPConnectionFTP && ftpClient()) {
      FTPConnectionFTP->SetCurrentDir(FsServerPath);
      // In passive mode the client opens the data connection too, so it must be set before List
      // asks for one.
      ftpClient()->Passive = true;
      for (const TFtpListEntry &e : ftpClient()->List()) {
        if (e.Type == TFtpListEntry::Kind::Other) continue;  // links and the like are not followed
        if (AddListed(Tree, Parent, e.Type == TFtpListEntry::Kind::Dir, e.Name, e.Modified, e.Size)) ++listed;
      }
      // A folder must not look empty, or smaller, without a word.
      if (const int leftOut = ftpClient()->ListLeftOut(); leftOut > 0)
        FTPLogAdd(TxtListLinesLeftOut(leftOut).arg(FsServerPath.isEmpty() ? QStringLiteral("/") : FsServerPath));
      // Reached only when List did not throw, so a failed listing can be tried again. An empty
      // folder is marked as listed too, unlike in the cloud branch.
      FbBuildDone = true;
      // Sorts the nodes only; the items keep the order of the listing.
      if (Tree) Tree->SortNodes();
    } else if (connectionType() == ctDropBox && FTPConnectionDropBox) {
      FTPConnectionDropBox->SetCurrentDir(FsServerPath);
      TDropbox *client = FTPConnectionDropBox->DropBox();
      TDFileInfo *info = nullptr;
      // The listing comes folders first, then by name; the nodes keep that order.
      if (client->FindFirst(info, TzkConnectionObjectDropBox::ServicePath(FsServerPath)) == 0) {
        // Ends the search when the block is left, also when FindNext or AddListed throws.
        struct Close {
          TDropbox *c;
          TDFileInfo *i;
          ~Close() { c->FindClose(i); }
        } close{client, info};
        do {
          if (AddListed(Tree, Parent, info->IsDir(), info->Name(), serviceTime(info->ClientModified()), info->Size()))
            ++listed;
        } while (client->FindNext(info) == 0);
      }
      // An empty folder is listed again the next time.
      FbBuildDone = FItems.Count() > 0;
    }
    // Opens the node when a single folder has just been listed; a recursive run leaves the tree
    // folded.
    if (!bRecursive && Tree) Tree->ExpandNode(Parent);
  }
  if (bRecursive)
    for (int i = 0; i < FItems.Count() && !FTPTransferCancelled; ++i) {
      // The recursion reads FItems and not the new listing, so it also goes down into folders that
      // were listed earlier.
      TzkFTPItem *child = FItems.ItemsGet(i);
      if (child->FType == ftpDir) child->Build(Tree, child->FNode, true);
    }
  return listed;
}

bool TzkFTPItem::AddListed(TzkFTPTree *Tree, QTreeWidgetItem *Parent, bool bDir, const QString &sName,
                           const QDateTime &Modified, qint64 iSize) {
  if (unusableName(sName)) {
    // The name is logged in its visible form, since its control characters could garble the log
    // line.
    FTPLogAdd(TxtBadName().arg(shownName(sName), FsServerPath));
    return false;
  }
  // A folder item has its full path and an empty name, a file item the path of its folder and its
  // own name. Paths built later depend on this difference.
  auto item = bDir ? std::make_unique<TzkFTPItem>(ftpDir, joinServerPath(FsServerPath, sName), QString())
                   : std::make_unique<TzkFTPItem>(ftpFile, FsServerPath, sName);
  item->FDateModified = Modified;
  item->FiSize = bDir ? 0 : iSize;
  TzkFTPItem *child = FItems.Add(std::move(item));
  if (Tree) child->FNode = Tree->AddNode(Parent, sName, child);
  return true;
}

TzkFTPItem *TzkFTPItem::FindChildItem(const QString &sDirName) {
  // Joining with an empty name gives the folder's path with one closing slash: for "/a" the prefix
  // is "/a/", and the child "/a/Sub" is compared as "Sub".
  const QString prefix = joinServerPath(FsServerPath, QString());
  for (int i = 0; i < FItems.Count(); ++i) {
    TzkFTPItem *child = FItems.ItemsGet(i);
    if (child->FType == ftpDir && child->FsServerPath.startsWith(prefix) &&
        child->FsServerPath.mid(prefix.size()).compare(sDirName, Qt::CaseInsensitive) == 0)
      return child;
  }
  return nullptr;
}

QString TzkFTPItem::SizeText(qint64 iSize) {
  // Units are powers of ten, and the first limit not reached decides: 2500000 is past the kb limit
  // but below the next, so it reads "2.5 Mb".
  if (iSize < 10000) return QStringLiteral("%1 byte").arg(iSize);
  if (iSize < 1000000) return QStringLiteral("%1 kb").arg(double(iSize) / 1000.0, 0, 'f', 1);
  if (iSize < 100000000) return QStringLiteral("%1 Mb").arg(double(iSize) / 1000000.0, 0, 'f', 1);
  return QStringLiteral("%1 gb").arg(double(iSize) / 1000000000.0, 0, 'f', 1);
}

QString TzkFTPItem::Hint() const {
  QString s;
  if (FType == ftpDir) {
    s = QStringLiteral(" Mapp: ") + FsServerPath;
  } else {
    s = QStringLiteral(" Fil: ") + FsServerName + QStringLiteral(" Storlek: ") + SizeText(FiSize);
    if (FDateModified.isValid()) {
      // Midnight in local time stands for a date without a time. The test comes after the
      // conversion, so midnight UTC shown one hour ahead reads 01:00:00.
      const QDateTime local = FDateModified.toLocalTime();
      s += QStringLiteral(" Datum: ") + local.toString(local.time() == QTime(0, 0) ? QStringLiteral("yyyy-MM-dd")
                                                                                    : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
  }
  // Removes the leading space of the label, and the trailing one when a folder's path is empty.
  return s.trimmed();
}

// Empty parts are skipped, so "/a//b" and "a/b" lead to the same local folder. For a file this is
// the folder that holds it.
QString TzkFTPItem::LocalDir(const QString &sLocalRootDir) const {
  QString dir = sLocalRootDir;
  while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
  for (const QString &part : FsServerPath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    dir += QLatin1Char('/') + TzkConnectionObject::ServerPathSegment(part);
  return dir;
}

QString TzkFTPItem::LocalPath(const QString &sLocalRootDir) const {
  return LocalDir(sLocalRootDir) + QLatin1Char('/') + TzkConnectionObject::ServerPathSegment(FsServerName);
}

bool TzkFTPItem::VerifySize(const QString &sRootLocal) {
  const QFileInfo fi(LocalPath(sRootLocal));
  // The flag follows the latest check in both directions, so a failed check also withdraws an
  // earlier success.
  FbVerifiedOk = fi.isFile() && fi.size() == FiSize;
  return FbVerifiedOk;
}

bool TzkFTPItem::Verify(const QString &sRootLocal) {
  const QString local = LocalPath(sRootLocal);
  // The path below the local root, part by part; LocalDir starts with the root as given.
  const QString rest = local.mid(LocalDir(sRootLocal).size() - LocalDir(QString()).size());
  // With root "/tmp/M" and file "/x/f.txt" the two folder lengths are 8 and 2, so the first 6
  // characters are cut and the parts are "x" and "f.txt".
  const QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  TzkEnvM *env = zkDefs ? zkDefs->Env() : nullptr;
  const struct {
    QString name;
    QString root;
  } installed[] = {{zkDefs ? zkDefs->InstallDirDataFiles() : QString(), env ? env->DataRoot() : QString()},
                   {zkDefs ? zkDefs->InstallDirPgmFiles() : QString(), env ? env->AppPath() : QString()}};
  // Data files are tried before program files, and the first path part that bears the installation
  // folder's name decides. What follows that part is looked up below the installed root; if that
  // copy does not match, the mirror's copy may still do.
  for (const auto &inst : installed) {
    if (inst.name.isEmpty()) continue;
    for (qsizetype i = 0; i < parts.size(); ++i) {
      if (parts[i].compare(inst.name, Qt::CaseInsensitive) != 0) continue;
      // The installation's copy, found part by part without regard to case.
      const bool ok = (!inst.root.isEmpty() &&
                       CheckLocalFile(zkPathIgnoringCase(inst.root, parts.mid(i + 1).join(QLatin1Char('/'))))) ||
                      CheckLocalFile(local);
      FbVerifiedOk = ok;
      return ok;
    }
  }
  // No part names an installation folder, so only the mirror can hold the file.
  FbVerifiedOk = CheckLocalFile(local);
  return FbVerifiedOk;
}

bool TzkFTPItem::CheckLocalFile(const QString &sPath) {
  const QFileInfo fi(sPath);
  if (!fi.isFile()) return false;
  // Raster files are judged by size alone, before any look at the connection or the dates.
  const QString ext = QLatin1Char('.') + fi.suffix().toUpper();
  if (ext == QLatin1String(".ECW") || ext == QLatin1String(".TIF") || ext == QLatin1String(".TIFF") ||
      ext == QLatin1String(".JPG") || ext == QLatin1String(".JPEG"))
    return fi.size() == FiSize;
  if (fi.size() != FiSize) return false;
  const TzkConnectionType type = connectionType();
  // Over the cloud service an equal size is enough; dates and checksums are not compared.
  if (type == ctDropBox) return true;
  if (type != ctFTP) return false;
  // A fetch gives the file the server's time as its last-write time; the creation time cannot be
  // set here and would always be the fetch's own, so the last-write time alone counts.
  const QDateTime newest = fi.lastModified();
  // One second of slack absorbs fractions lost in storing: a server time of 12:00:00.9 against a
  // local 12:00:00.0 is not newer. Without a server date the equal size settles it.
  if (!FDateModified.isValid() || FDateModified < newest.addSecs(1)) return true;
  // The server's file is newer: only the server's checksum tells whether it is another file.
  if (!Connect() || !ftpClient()) throw Exception(TxtConnectionLost());
  // The comparison needs a live connection, so a lost one throws above instead of passing for a
  // different file; the flag then keeps its old value.
  switch (ftpClient()->VerifyFile(sPath, joinServerPath(FsServerPath, FsServerName))) {
  case TFtpChecksum::Same: return true;
  case TFtpChecksum::Different: return false;
  case TFtpChecksum::NotOffered: break;
  }
  // With no checksum to go by, the newer server file is taken as different and will be fetched.
  FTPLogAdd(TxtNoServerCheck().arg(FsServerName));
  return false;
}

void TzkFTPItem::GetFromServer(const QString &sRootLocal) {
  // Checked on entry to each item, so after a cancellation the loops over children run out without
  // creating folders or fetching.
  if (FTPTransferCancelled) return;
  FTPCurrentItem = this;
  const QString dir = LocalDir(sRootLocal);
  // Cleaned names keep every local path below the local root; this holds it whatever comes.
  const QString root = QDir::cleanPath(sRootLocal);
  const bool below = QDir::cleanPath(dir).startsWith(root);
  // Done for folder items as well, so empty server folders also appear in the mirror.
  if (below && !QFileInfo(dir).isDir()) QDir().mkpath(dir);
  if (!below || !QFileInfo(dir).isDir()) {
    // The files that would go there are not fetched: as with a file that fails, the fetch stops
    // and is not reported as done.
    FTPLogAdd(TxtCannotCreateDir().arg(QDir::toNativeSeparators(dir)));
    // Counts the files below this item that Verify has not marked, so those already here are not
    // reported as failed.
    FTPFilesFailed += FilesNotHere();
    FTPTransferCancelled = true;
    return;
  }
  if (FType == ftpDir) {
    for (int i = 0; i < FItems.Count(); ++i) FItems.ItemsGet(i)->GetFromServer(sRootLocal);
    return;
  }
  // Relies on Verify having run before: a file not marked there is fetched even if a good copy
  // exists.
  if (FbVerifiedOk) return;
  if (connectionType() == ctDropBox) {
    GetFileDropBox(sRootLocal);
    return;
  }
  if (connectionType() != ctFTP) return;
  // A dropped connection gets up to five attempts for this file before the whole fetch is given
  // up.
  if (ConnectMany(5)) {
    GetFileFTP(sRootLocal);
  } else {
    FTPLogAdd(TxtConnectionLost());
    FTPTransferCancelled = true;
  }
}

int TzkFTPItem::FilesNotHere() const {
  if (FType != ftpDir) return FbVerifiedOk ? 0 : 1;
  int n = 0;
  for (int i = 0; i < FItems.Count(); ++i) n += FItems.ItemsGet(i)->FilesNotHere();
  return n;
}

void TzkFTPItem::Counted() {
  // The cast gives both branches the same base type; the two connection classes would not convert
  // to each other.
  TzkConnectionObject *connection = connectionType() == ctDropBox ? static_cast<TzkConnectionObject *>(FTPConnectionDropBox)
                                                                   : FTPConnectionFTP;
  if (!connection) return;
  connection->FilesGot += 1;
  // Adds the size from the listing, which VerifySize or the caller's check has just found equal to
  // the local one.
  connection->BytesGot += FiSize;
}

void TzkFTPItem::GetFileDropBox(const QString &sRootLocal) {
  if (!FTPConnectionDropBox) return;
  const QString local = LocalPath(sRootLocal);
  const QString server = joinServerPath(FsServerPath, FsServerName);
  // Bounded as over FTP: a file whose size keeps differing from the listing stops the fetch.
  for (int tries = 0; !FbVerifiedOk && !FTPTransferCancelled; ++tries) {
    // With MaxTries 3, rounds 0, 1 and 2 fetch the file and round 3 gives up.
    if (tries == MaxTries) {
      FTPLogAdd(TxtSizeKeepsDiffering().arg(FsServerName, QString::number(MaxTries)));
      FTPTransferCancelled = true;
      break;
    }
    FTPLogAdd(TxtGetting().arg(MByteText(FiSize), FsServerName));
    // Errors do not come back as exceptions: they are logged, and the size check that follows
    // decides whether to try again.
    FTPConnectionDropBox->FileGet(server, local);
    if (VerifySize(sRootLocal)) Counted();
  }
}

void TzkFTPItem::AttemptFailed(const QString &sRootLocal, const QString &sMsg) {
  // An error may arrive after the last byte, so the file on disk is judged before the error is.
  if (VerifySize(sRootLocal)) {
    Counted();
    FTPLogAdd(sMsg);
    return;
  }
  // When the fetch was already cancelled, the error is logged but the file is not counted as
  // failed.
  if (FTPTransferCancelled) {
    FTPLogAdd(sMsg);
    return;
  }
  ++FTPFilesFailed;
  FTPTransferCancelled = true;
  FTPLogAdd(TxtFileFailed().arg(FsServerName, sMsg));
}

void TzkFTPItem::GetFileFTP(const QString &sRootLocal) {
  TFtpClient *client = ftpClient();
  if (!client || FbVerifiedOk) return;
  const QString local = LocalPath(sRootLocal);
  try {
    // Get below names the file without its folder, so the server must stand in that folder first.
    FTPConnectionFTP->SetCurrentDir(FsServerPath);
  } catch (const Exception &e) {
    AttemptFailed(sRootLocal, zkNetFailureText(e));
    if (const QString detail = zkNetFailureDetail(e); !detail.isEmpty()) FTPLogAdd(detail);
    return;
  }
  int tries = 0;
  // Only a wrong size leads to another round; an exception ends the loop through AttemptFailed.
  while (!FbVerifiedOk && !FTPTransferCancelled) {
    if (tries == MaxTries) {
      FTPLogAdd(TxtSizeKeepsDiffering().arg(FsServerName, QString::number(MaxTries)));
      FTPTransferCancelled = true;
      break;
    }
    ++tries;
    try {
      // Removes an older copy or the rest of an earlier attempt, so that the size check judges
      // this download alone.
      if (QFileInfo::exists(local)) QFile::remove(local);
      FTPLogAdd(TxtGetting().arg(MByteText(FiSize), FsServerName));
      client->Get(FsServerName, local);
      if (VerifySize(sRootLocal)) {
        if (FDateModified.isValid()) {
          QFile f(local);
          // ReadWrite keeps the content, where WriteOnly would empty the file. The server's time
          // must be set after the download, since writing changes it, and CheckLocalFile compares
          // it on later runs.
          if (f.open(QIODevice::ReadWrite)) f.setFileTime(FDateModified, QFileDevice::FileModificationTime);
        }
        Counted();
      }
    } catch (const Exception &e) {
      // Runs before the detail is logged, so the user's sentence stands first and the technical
      // text after it.
      AttemptFailed(sRootLocal, zkNetFailureText(e));
      if (const QString detail = zkNetFailureDetail(e); !detail.isEmpty()) FTPLogAdd(detail);
      break;
    }
  }
}

bool TzkFTPItem::UnZip(const QString &sRootLocal) {
  if (FType == ftpDir) {
    bool ok = true;
    // The call stands before "&& ok" on purpose: the other way round, one failure would keep the
    // remaining children from being unpacked.
    for (int i = 0; i < FItems.Count(); ++i) ok = FItems.ItemsGet(i)->UnZip(sRootLocal) && ok;
    return ok;
  }
  const QString local = LocalPath(sRootLocal);
  // Other files, and zip files absent from the mirror, such as one found in the installation, have
  // nothing to unpack and count as success.
  if (!FsServerName.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) || !QFileInfo(local).isFile()) return true;
  if (!zkDefs) throw Exception(QStringLiteral("No definitions object"));
  return zkDefs->UnZip(local, LocalDir(sRootLocal));
}

TzkFTPDefs::TzkFTPDefs(QObject *Owner) : TzkDefs(Owner, QStringLiteral("Mirvalo"), new TzkLanguage()) {}

QString TzkFTPDefs::ExeFileName() const { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

// ---------------------------------------------------------------- cloud-storage connection

namespace {

QUrl hostSetting(const QString &name, const char *fallback) {
  // Trimmed, so a setting of blanks only counts as not given and the fallback address is used.
  const QString value = zkDefs ? zkDefs->ValueGet(zkDefs->KeyAppSettings(), name, QString()).trimmed() : QString();
  return QUrl(value.isEmpty() ? QString::fromLatin1(fallback) : value);
}

}  // namespace

TzkConnectionObjectDropBox::TzkConnectionObjectDropBox(QObject *Owner)
    : TzkConnectionObject(Owner), FDropBox(std::make_unique<TDropbox>()) {
  // Keeps a newly obtained token for later sessions. A failure to store it is logged here and does
  // not travel back into the client.
  FDropBox->OnAccessTokenReceived = [this](const QString &token) {
    try {
      SecretSet(SecretAccessToken(), token);
    } catch (const Exception &e) {
      DoLog(e.Message());
    }
  };
  LoadAccount();
}

TzkConnectionObjectDropBox::~TzkConnectionObjectDropBox() = default;

void TzkConnectionObjectDropBox::LoadAccount() {
  // The service's published addresses, unless the installation names others.
  FDropBox->SetApiHost(hostSetting(ValueApiHost(), "https://api.dropboxapi.com"));
  FDropBox->SetContentHost(hostSetting(ValueContentHost(), "https://content.dropboxapi.com"));
  FDropBox->SetAuthHost(hostSetting(ValueAuthHost(), "https://www.dropbox.com"));
  FDropBox->SetClientID(zkDefs ? zkDefs->ValueGet(zkDefs->KeyAppSettings(), ValueClientID(), QString()).trimmed()
                               : QString());
  FDropBox->SetClientSecret(SecretGet(SecretClientSecret()));
  FDropBox->SetAccessToken(SecretGet(SecretAccessToken()));
  FDropBox->SetOAuth1Token(SecretGet(SecretOAuth1Token()));
  FDropBox->SetOAuth1TokenSecret(SecretGet(SecretOAuth1TokenSecret()));
}

void TzkConnectionObjectDropBox::SetCurrentDir(const QString &Value) { FsCurrentDir = Value; }

bool TzkConnectionObjectDropBox::Connect() {
  if (Connected()) return true;
  // Read again although the constructor did so, so that settings entered since then take effect
  // without a restart.
  LoadAccount();
  // Either one will do: a token is used directly, a client id allows authorising to get one. The
  // connection is refused only when both are missing.
  if (FDropBox->AccessToken().isEmpty() && FDropBox->ClientID().isEmpty()) {
    DoLog(TxtAccountMissing());
    return false;
  }
  // The name doubles as the sign of being connected: Connected tests it without asking the
  // service, and an empty name leaves the connection down.
  FsDisplayName = FDropBox->GetDisplayName();
  if (Connected()) DoLog(TxtConnected() + Site());
  return Connected();
}

bool TzkConnectionObjectDropBox::Connected() { return !FsDisplayName.isEmpty(); }

QString TzkConnectionObjectDropBox::Site() { return QStringLiteral("DropBox: ") + FsDisplayName; }

QString TzkConnectionObjectDropBox::ServicePath(const QString &sPath) {
  return sPath.startsWith(QLatin1Char('/')) ? sPath : QLatin1Char('/') + sPath;
}

void TzkConnectionObjectDropBox::FileGet(const QString &sFNServer, const QString &sFNLocal) {
  // Makes sure that a failed download cannot leave the old copy to be taken for the new one.
  if (QFileInfo::exists(sFNLocal)) QFile::remove(sFNLocal);
  QFile f(sFNLocal);
  if (!f.open(QIODevice::WriteOnly)) {
    DoLog(QStringLiteral("Kan inte skriva %1").arg(QDir::toNativeSeparators(sFNLocal)));
    return;
  }
  try {
    FDropBox->DownloadByPathName(ServicePath(sFNServer), &f);
  } catch (const Exception &e) {
    for (const QString &line : FTPFailureLines(e)) DoLog(line);
  }
  // Closing writes out what is still buffered; the caller's size check would otherwise see too
  // short a file.
  f.close();
}

bool TzkConnectionObjectDropBox::FilePut(const QString &sFNLocal, const QString &sFNServer) {
  QFile f(sFNLocal);
  if (!QFileInfo(sFNLocal).isFile() || !f.open(QIODevice::ReadOnly)) return false;
  const TDFileInfo *info = FDropBox->Upload(&f, ServicePath(sFNServer));
  // An upload without a result, or one stored with another size, counts as failed.
  return info && info->Size() == TzkDefs::FileSizeByName(sFNLocal);
}

TDateTime TzkConnectionObjectDropBox::Str2DateTime(const QString &Value) {
  static const QRegularExpression split(QStringLiteral("[, ]"));
  // The comma and the space after "Sat" leave an empty part between them, which is skipped. The
  // example in the header gives Sat, 21, Aug, 2010, 22:31:20 and +0000; the weekday and the offset
  // are not used.
  const QStringList parts = Value.split(split, Qt::SkipEmptyParts);
  if (parts.size() != 6) return 0;
  static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov"};
  // December is the starting value, so the table can end at "nov"; "Aug" matches index 7 and gives
  // month 8.
  int month = 12;
  for (int i = 0; i < 11; ++i)
    if (parts[2].compare(QLatin1String(months[i]), Qt::CaseInsensitive) == 0) month = i + 1;
  const int day = parts[1].toInt();
  const int year = parts[3].toInt();
  const TDateTime time = zkDateTime::PosDBStringToTime(parts[4]);
  const QDate date(year, month, day);
  // A day or year that is not a number counts as 0, which is no date.
  if (!date.isValid()) return time;
  // A date-time counts days with the time as a fraction, so the two parts can simply be added.
  return zkDateTime::FromQt(date, QTime(0, 0)) + time;
}
