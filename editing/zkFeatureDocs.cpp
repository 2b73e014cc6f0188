/*
 * Manages the documents in one feature's folder, as copies or as symbolic links, and opens them.
 * BuildList sets the folder and fills the list, and its rows are what OpenDoc and DeleteDocs take.
 * Methods that list, add, copy or clear the folder first ask DirUsable whether its name is
 * acceptable. A link counts as a document when the registry record written by AddDoc still agrees
 * with its target; OwnLinkTarget makes that test for listing, copying and opening alike, and
 * RemoveDocFile drops the record together with the link.
 */
#include "editing/zkFeatureDocs.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "platform/Questions.h"
#include "platform/Registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

namespace {

const QString kLinked = QStringLiteral(" (länkat)");

// The record of the links this program made: one value per link (named by a hash of its path,
// as value names ignore case) holding the target it was made to.
QString linksKey() { return zkDefs ? zkDefs->KeyApp() + QStringLiteral("\\DocLinks") : QString(); }

QString linkValueName(const QString &sLink) {
  // The path is made absolute and tidied without following the link, so the name stands for the
  // link itself and can still be computed after the link is gone.
  const QString abs = QDir::cleanPath(QFileInfo(sLink).absoluteFilePath());
  return QString::fromLatin1(QCryptographicHash::hash(abs.toUtf8(), QCryptographicHash::Sha1).toHex());
}

void linkRecord(const QString &sLink, const QString &sTarget) {
  const QString key = linksKey();
  if (key.isEmpty()) return;
  TRegistry reg;
  // The key is created on first use. If nothing can be recorded, OwnLinkTarget will not accept the
  // link later.
  if (reg.OpenKey(key, true)) reg.WriteString(linkValueName(sLink), sTarget);
}

QString linkRecorded(const QString &sLink) {
  const QString key = linksKey();
  if (key.isEmpty()) return {};
  TRegistry reg;
  // An empty text stands for "not recorded", whether the settings, the key or the value is
  // missing.
  if (!reg.OpenKeyReadOnly(key)) return {};
  return reg.ReadString(linkValueName(sLink));
}

void linkForget(const QString &sLink) {
  const QString key = linksKey();
  if (key.isEmpty()) return;
  TRegistry reg;
  // The key is not created here, as a missing key has nothing to forget.
  if (reg.OpenKey(key, false)) reg.DeleteValue(linkValueName(sLink));
}

bool entryExists(const QString &sPath) {
  const QFileInfo fi(sPath);
  // exists() follows a link and is false when the target is gone; the second test still finds such
  // a link as an entry in the folder.
  return fi.exists() || fi.isSymLink();
}

// Kinds the desktop may run rather than show.
bool isProgram(const QString &sFile) {
  static const QStringList kinds{
      QStringLiteral("application/x-executable"),    QStringLiteral("application/x-pie-executable"),
      QStringLiteral("application/x-sharedlib"),     QStringLiteral("application/x-shellscript"),
      QStringLiteral("application/x-desktop"),       QStringLiteral("application/x-ms-dos-executable"),
      QStringLiteral("application/x-msdownload"),    QStringLiteral("application/vnd.microsoft.portable-executable"),
      QStringLiteral("application/x-msi"),           QStringLiteral("application/x-ms-shortcut"),
      QStringLiteral("application/x-bat"),           QStringLiteral("application/java-archive"),
      QStringLiteral("application/x-java-archive"),  QStringLiteral("application/vnd.appimage"),
      QStringLiteral("application/x-perl"),          QStringLiteral("text/x-python"),
      QStringLiteral("text/x-python3"),              QStringLiteral("application/x-ruby")};
  static const QStringList suffixes{QStringLiteral("desktop"), QStringLiteral("exe"), QStringLiteral("com"),
                                    QStringLiteral("bat"),     QStringLiteral("cmd"), QStringLiteral("msi"),
                                    QStringLiteral("lnk"),     QStringLiteral("scr"), QStringLiteral("sh"),
                                    QStringLiteral("jar"),     QStringLiteral("appimage"), QStringLiteral("vbs"),
                                    QStringLiteral("ps1")};
  const QFileInfo fi(sFile);
  // The last suffix decides, in any case of letters: "plan.pdf.EXE" is a program.
  if (suffixes.contains(fi.suffix(), Qt::CaseInsensitive)) return true;
  const QMimeDatabase db;
  // The type is judged by name and by content separately, so a shell script named "karta.txt" is
  // still caught by what it holds. inherits also covers types derived from the listed ones.
  const QMimeType byName = db.mimeTypeForFile(fi, QMimeDatabase::MatchExtension);
  const QMimeType byContent = db.mimeTypeForFile(fi, QMimeDatabase::MatchContent);
  for (const QString &k : kinds)
    if (byName.inherits(k) || byContent.inherits(k)) return true;
  // Files from some discs carry the execute bit whatever they hold: only an executable file that
  // is no recognised document counts as a program.
  return fi.isExecutable() && (byContent.isDefault() || byContent.inherits(QStringLiteral("text/plain")));
}

}  // namespace

bool zkIsBracedGUID(const QString &sGUID) {
  // Braces around 36 upper-case hexadecimal digits or dashes, 38 characters in all. Lower-case
  // letters do not match, and the positions of the dashes are not checked.
  static const QRegularExpression re(QStringLiteral("^\\{[0-9A-F-]{36}\\}$"));
  return re.match(sGUID).hasMatch();
}

bool zkFeatureDocOpen(const QString &sPath) {
  const QFileInfo fi(sPath);
  QString file = sPath;
  // For a link, OwnLinkTarget puts the target into file, and the checks below judge that target
  // rather than the link's name. A link that is not accepted ends here without a message.
  if (fi.isSymLink() && !TzkFeatureDocs::OwnLinkTarget(sPath, &file)) return false;
  if (!QFileInfo(file).isFile()) return false;
  if (isProgram(file)) {
    MessageDlgLocalized(QStringLiteral("Dokumentet ") + QFileInfo(sPath).fileName() +
                            QStringLiteral(" är ett program och öppnas inte."),
                        mtWarning, {mbOK});
    return false;
  }
  return DesktopOpenOrTell(file);
}

// ---- TzkFeatureDoc

bool TzkFeatureDoc::IsLink() const { return !FsPath.isEmpty() && QFileInfo(FsPath).isSymLink(); }

QString TzkFeatureDoc::FileName() const { return QFileInfo(FsPath).fileName(); }

QString TzkFeatureDoc::Name() const {
  if (FsPath.isEmpty()) return QStringLiteral("<>");
  return IsLink() ? FileName() + kLinked : FileName();
}

QString TzkFeatureDoc::SourceFileName() const {
  // An empty result for a link that is not accepted is what makes BuildList and CopyDocs pass over
  // it.
  if (!IsLink()) return FsPath;
  QString target;
  return TzkFeatureDocs::OwnLinkTarget(FsPath, &target) ? target : QString();
}

// ---- TzkFeatureDocs

TzkFeatureDocs::TzkFeatureDocs() {
  if (zkDefs) FsInitialDir = zkDefs->MyDocuments();
}

TzkFeatureDocs::~TzkFeatureDocs() = default;

TzkFeatureDoc *TzkFeatureDocs::Items(int i) const {
  // A row outside the list gives null instead of an exception; DeleteDocs and OpenDoc rely on this
  // for stale or negative rows.
  return i >= 0 && i < Count() ? FItems[size_t(i)].get() : nullptr;
}

bool TzkFeatureDocs::OwnLinkTarget(const QString &sLink, QString *sTarget) {
  const QFileInfo link(sLink);
  if (!link.isSymLink()) return false;
  const QString target = link.symLinkTarget();
  const QString recorded = linkRecorded(sLink);
  // Both paths are tidied before they are compared, so "/a/b/../x.pdf" equals "/a/x.pdf". A link
  // that was later pointed elsewhere no longer agrees with its record and is refused.
  if (target.isEmpty() || recorded.isEmpty() || QDir::cleanPath(recorded) != QDir::cleanPath(target)) return false;
  const QFileInfo t(target);
  // One step is followed: a target that is itself a link is refused, since its own target was not
  // recorded.
  if (t.isSymLink() || !t.isFile()) return false;
  if (sTarget) *sTarget = target;
  return true;
}

bool TzkFeatureDocs::DirUsable() const {
  if (FsDir.isEmpty()) return false;
  // Tidying removes a trailing slash, which would otherwise make the last part of the path empty.
  const QString dir = QDir::cleanPath(FsDir);
  return (!FsDirValidated.isEmpty() && dir == FsDirValidated) || zkIsBracedGUID(QFileInfo(dir).fileName());
}

bool TzkFeatureDocs::RemoveDocFile(const QString &sPath) {
  // Whether it is a link must be read before the removal. The record is dropped only once the file
  // is really gone, so a failed removal leaves a link that is still recognised.
  const bool link = QFileInfo(sPath).isSymLink();
  const bool ok = QFile::remove(sPath);
  if (ok && link) linkForget(sPath);
  return ok;
}

int TzkFeatureDocs::BuildList(const QString &sDir) {
  // The folder is stored even when it is not usable; the list is then empty and later calls test
  // it again. Clear destroys the old documents, so pointers from Items or Find end here.
  FsDir = sDir;
  Clear();
  if (FsDir.isEmpty() || !DirUsable()) return 0;
  const QDir dir(FsDir);
  // Sorting by name fixes the row order.
  for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
    auto doc = std::make_unique<TzkFeatureDoc>(this);
    doc->SetPath(FsDir + QLatin1Char('/') + entry.fileName());
    const QString source = doc->SourceFileName();
    if (!source.isEmpty() && QFileInfo::exists(source)) FItems.push_back(std::move(doc));
  }
  return Count();
}

bool TzkFeatureDocs::AddDoc(const QString &sPath) {
  if (!DirUsable()) return false;
  const QFileInfo src(sPath);
  // The folder is made when the first document is added, not when the list is built.
  QDir().mkpath(FsDir);
  FsInitialDir = src.absolutePath();
  const QString target = FsDir + QLatin1Char('/') + src.fileName();
  // A file chosen from the documents folder itself is there already; replacing it would delete it.
  if (!QFileInfo(target).isSymLink() && entryExists(target) &&
      QFileInfo(target).canonicalFilePath() == src.canonicalFilePath())
    return false;
  TzkFeatureDoc *reused = nullptr;
  if (entryExists(target)) {
    if (MessageDlgLocalized(src.fileName() + QStringLiteral(" finns redan. Skriv över?"), mtConfirmation,
                            {mbYes, mbNo}) != mrYes)
      return false;
    // The old entry has to go first, as QFile::copy and QFile::link do not replace an existing
    // file. Its list item is kept for the new document, so the row stays in place and no duplicate
    // appears.
    RemoveDocFile(target);
    reused = Find(src.fileName());
  }
  if (FbUseLinks) {
    // A relative target would be read from the link's own folder, so the link is made to the
    // absolute path, and that same path is recorded.
    const QString abs = src.absoluteFilePath();
    if (!QFile::link(abs, target)) return false;
    linkRecord(target, abs);
  } else if (!QFile::copy(sPath, target)) {
    return false;
  }
  // exists() follows the link just made, so this also finds a link whose target is missing.
  if (!QFileInfo::exists(target)) {
    RemoveDocFile(target);   // a link to a file that is gone is no document
    return false;
  }
  if (!reused) {
    FItems.push_back(std::make_unique<TzkFeatureDoc>(this));
    reused = FItems.back().get();
  }
  reused->SetPath(target);
  return true;
}

int TzkFeatureDocs::SelectAndAssign() {
  if (!DirUsable()) return 0;
  TFileQuestion q;
  q.Caption = QStringLiteral("Välj dokument att koppla till atuellt objekt");
  q.Folder = FsInitialDir;
  q.Filter = QStringLiteral("Alla filer (*.*)|*.*");
  q.MultiSelect = true;
  const TFileAnswer a = Questions().OpenFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return 0;
  QDir().mkpath(FsDir);
  FsInitialDir = QFileInfo(a.Files.first()).absolutePath();
  int added = 0;
  // Each file goes through AddDoc with its own question about replacing: of three files with one
  // refusal, 2 are counted.
  for (const QString &f : a.Files)
    if (AddDoc(f)) ++added;
  return added;
}

TzkFeatureDoc *TzkFeatureDocs::Find(const QString &sFileName) const {
  // With case ignored, "Karta.PDF" finds "karta.pdf".
  for (const auto &doc : FItems)
    if (QString::compare(doc->FileName(), sFileName, Qt::CaseInsensitive) == 0) return doc.get();
  return nullptr;
}

void TzkFeatureDocs::CopyDocs(const QString &sDstDir) {
  if (FItems.empty() || !DirUsable()) return;
  // The last part of the folder name is carried over: documents in "/docs/{GUID}" copied to
  // "/paket" end up in "/paket/{GUID}".
  const QString dst = sDstDir + QLatin1Char('/') + QFileInfo(QDir::cleanPath(FsDir)).fileName();
  QDir().mkpath(dst);
  // The names are read once before copying. If two documents share a source name, the second copy
  // fails because QFile::copy does not overwrite.
  const QStringList there = QDir(dst).entryList(QDir::Files | QDir::Hidden | QDir::System);
  for (const auto &doc : FItems) {
    // Only plain files and the program's own links to plain files are copied.
    const QString source = doc->SourceFileName();
    const QFileInfo s(source);
    if (source.isEmpty() || s.isSymLink() || !s.isFile()) continue;
    if (there.contains(s.fileName(), Qt::CaseInsensitive)) continue;
    // A link arrives as a plain file under its target's name, so the copied folder does not depend
    // on files elsewhere.
    QFile::copy(source, dst + QLatin1Char('/') + s.fileName());
  }
}

void TzkFeatureDocs::DeleteAll() {
  // A folder ending in a braced GUID is longer than this limit by itself, so the length test
  // matters for folders let in by SetDirValidated: one as short as "/data" is left alone.
  if (FsDir.length() < 8 || !DirUsable()) return;
  // entryExists also finds links whose target has vanished since the list was built, so they are
  // removed too.
  for (const auto &doc : FItems)
    if (entryExists(doc->Path())) RemoveDocFile(doc->Path());
  // rmdir fails on a folder that still holds something, so files that BuildList left out keep the
  // folder in place.
  QDir().rmdir(FsDir);
}

bool TzkFeatureDocs::DeleteDocs(const QList<int> &Rows) {
  QStringList names, paths;
  for (const int row : Rows) {
    // Rows outside the list are skipped. The paths are collected before the question, so what is
    // deleted is what the user was shown.
    if (TzkFeatureDoc *doc = Items(row)) {
      names << doc->Name();
      paths << doc->Path();
    }
  }
  if (paths.isEmpty()) return false;
  if (MessageDlgLocalized(QStringLiteral("Ska följande dokument tas bort (kan ej ångras): ") + QLatin1Char('\r') +
                              names.join(QLatin1Char('\n')),
                          mtConfirmation, {mbYes, mbNo}) != mrYes)
    return false;
  for (const QString &p : paths) RemoveDocFile(p);
  // True means that the user agreed; the results of the single removals are not part of it. The
  // list itself is not changed here, and BuildList reads the folder anew.
  return true;
}

bool TzkFeatureDocs::OpenDoc(int Row) const {
  const TzkFeatureDoc *doc = Items(Row);
  // A link with a missing target passes this test, and zkFeatureDocOpen then turns it down.
  if (!doc || !entryExists(doc->Path())) return false;
  return zkFeatureDocOpen(doc->Path());
}
