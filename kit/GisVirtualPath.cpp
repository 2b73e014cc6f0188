#include "kit/GisVirtualPath.h"

#include "kit/GisException.h"
#include "kit/GisFileSet.h"
#include "kit/GisResource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cpl_http.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The first element of a path with "/" separators, after any leading separators and "./" (and
// "../", which stays at the root of an absolute path), names one of GDAL's virtual file systems
// ("vsicurl", "vsicurl_streaming", "vsis3", ...).
bool startsWithVsiElement(const QString &path) {
  const bool absolute = path.startsWith(QLatin1Char('/'));
  qsizetype i = 0;
  for (;;) {
    if (path.mid(i, 1) == QLatin1String("/")) ++i;
    else if (path.mid(i, 2) == QLatin1String("./")) i += 2;
    else if (absolute && path.mid(i, 3) == QLatin1String("../")) i += 3;
    else break;
  }
  static const QRegularExpression vsi(QStringLiteral("vsi[a-z0-9_]*(?:[/?]|$)"), QRegularExpression::CaseInsensitiveOption);
  return vsi.match(path, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption).hasMatch();
}

void *refuseOpen(void *, const char *, const char *) {
  errno = EACCES;
  return nullptr;
}

int refuseStat(void *, const char *, VSIStatBufL *, int) {
  errno = ENOENT;
  return -1;
}

char **refuseReadDir(void *, const char *, int) { return nullptr; }

CPLHTTPResult *refuseFetch(const char *, CSLConstList, GDALProgressFunc, void *, CPLHTTPFetchWriteFunc, void *, void *) {
  auto *result = static_cast<CPLHTTPResult *>(CPLCalloc(1, sizeof(CPLHTTPResult)));
  result->nStatus = 1;
  result->pszErrBuf = CPLStrdup("GDAL fetches nothing in this program");
  return result;
}

}  // namespace

void GisGdalRegister() {
  static std::once_flag once;
  std::call_once(once, [] {
    GDALAllRegister();
    // The file systems of files on this computer, which drivers also use inside a file.
    static const char *const local[] = {"/vsimem/",    "/vsizip/",    "/vsigzip/", "/vsitar/", "/vsisubfile/",
                                        "/vsisparse/", "/vsicrypt/", "/vsi7z/",   "/vsirar/"};
    // GDAL keeps the prefix and the callbacks for the whole run.
    static auto *kept = new std::vector<std::string>;
    static VSIFilesystemPluginCallbacksStruct *refuse = VSIAllocFilesystemPluginCallbacksStruct();
    refuse->open = &refuseOpen;
    refuse->stat = &refuseStat;
    refuse->read_dir = &refuseReadDir;
    const CPLStringList prefixes(VSIGetFileSystemsPrefixes());
    for (int i = 0; i < prefixes.size(); ++i)
      if (std::find_if(std::begin(local), std::end(local), [&](const char *l) { return EQUAL(l, prefixes[i]); }) ==
          std::end(local))
        kept->emplace_back(prefixes[i]);
    // "/vsicurl?url=..." and its kin reach the same file systems without being listed.
    for (size_t i = 0, n = kept->size(); i < n; ++i)
      if ((*kept)[i].back() == '/') kept->push_back((*kept)[i].substr(0, (*kept)[i].size() - 1) + '?');
    for (const std::string &prefix : *kept) VSIInstallPluginHandler(prefix.c_str(), refuse);
    CPLHTTPSetFetchCallback(&refuseFetch, nullptr);
  });
}

bool GisIsGdalVirtualPath(const QString &path) {
  const QString text = path.trimmed();
  if (text.isEmpty()) return false;
  // Inline descriptions (VRT, WMS, WFS) are XML; no file name the program reads holds "<".
  if (text.contains(QLatin1Char('<'))) return true;
  // Neither a prefix nor a virtual file system without these: a plain file name, decided without
  // the patterns (a catalogue asks this of every image it lists).
  if (!text.contains(QLatin1Char(':')) && !text.contains(QLatin1String("vsi"), Qt::CaseInsensitive)) return false;
  // A driver's prefix or an address scheme: two or more characters before the colon ("C:" is a drive).
  static const QRegularExpression prefix(QStringLiteral("^[A-Za-z][A-Za-z0-9_+.-]+:"));
  if (prefix.match(text).hasMatch()) return true;
  QString s = text;
  s.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return startsWithVsiElement(s) || startsWithVsiElement(QDir::cleanPath(s));
}

namespace {
// What a name that is no regular file is, for the user.
QString kindOfNonFile(mode_t mode) {
  if (S_ISDIR(mode)) return GisRS(u"GIS_RS_KIND_FOLDER");
  if (S_ISFIFO(mode)) return GisRS(u"GIS_RS_KIND_PIPE");
  if (S_ISSOCK(mode)) return GisRS(u"GIS_RS_KIND_SOCKET");
  return GisRS(u"GIS_RS_KIND_DEVICE");
}
}  // namespace

void GisRequireDataFile(const QString &path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
    // Qt reads a byte that is no UTF-8 as U+FFFD, and that name is not the file's.
    if (path.contains(QChar::ReplacementCharacter))
      throw EGIS_Exception(GisRSArgs(u"GIS_RS_ERR_FILENAME_UNREADABLE", {path}));
    throw EGIS_Exception(GisRSArgs(u"GIS_RS_ERR_FILENOTFOUND", {path}));
  }
  if (!S_ISREG(st.st_mode)) throw EGIS_Exception(GisRSArgs(u"GIS_RS_ERR_NOTAFILE", {path, kindOfNonFile(st.st_mode)}));
  const QFileInfo info(path);
  const QString dir = info.path();
  // The names read beside a file are of two forms: "base.ext" (the set's members, world files)
  // and "file.ext" (.aux.xml, .ovr, .msk), both "base." and more; and "base_..." (the RPC and
  // metadata texts of satellite images). Other names that only begin with the same letters are
  // no companions.
  const QByteArray base = QFile::encodeName(info.completeBaseName());
  for (const char *after : {".", "_"})
    for (const std::string &name : GisFolderNamesStartingWith(dir, base + after)) {
      const QByteArray beside = QFile::encodeName(dir) + '/' + QByteArray::fromStdString(name);
      if (::stat(beside.constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        throw EGIS_Exception(
            GisRSArgs(u"GIS_RS_ERR_COMPANIONNOTAFILE", {path, QFile::decodeName(beside), kindOfNonFile(st.st_mode)}));
    }
}
