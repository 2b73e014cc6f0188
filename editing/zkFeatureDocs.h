#pragma once
#include "platform/Property.h"
// The documents attached to one plan feature: files copied into the feature's documents folder
// (DocsDir + "/" + GUID), or symbolic links there to files elsewhere ("... (länkat)"). A module
// window shows them in a list view (editing/widgets/zkFeatureDocsView.h).
//
// Links are resolved only when this program made them (each link it makes is recorded in the
// user's settings) and they point at a regular file; any other link is no document. Documents
// open only through the desktop's opener, and programs and scripts are refused.
#include <QDir>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

class TzkFeatureDocs;

// Whether a GUID text is in the braced registry form, so that it may name a folder.
bool zkIsBracedGUID(const QString &sGUID);

class TzkFeatureDoc {
public:
  explicit TzkFeatureDoc(TzkFeatureDocs *Docs) : FDocs(Docs) {}

  MIRVALO_PROPERTY(QString, Path, FsPath)
  TzkFeatureDocs *Docs() const { return FDocs; }
  // A symbolic link.
  bool IsLink() const;
  QString FileName() const;
  // "<>" without a path; a link's file name + " (länkat)"; else the file name.
  QString Name() const;
  // For a link this program made with a regular file as target: that file; for another link
  // nothing; else the path itself.
  QString SourceFileName() const;
  void Assign(const TzkFeatureDoc &Src) { FsPath = Src.FsPath; }
  void ReSet() { FsPath.clear(); }

private:
  TzkFeatureDocs *FDocs;
  QString FsPath;
};

class TzkFeatureDocs {
public:
  TzkFeatureDocs();
  ~TzkFeatureDocs();
  Q_DISABLE_COPY(TzkFeatureDocs)

  // The documents folder of one feature; its last part must be a braced GUID, or the list stays
  // empty and nothing is added, copied or deleted there.
  MIRVALO_PROPERTY(QString, Dir, FsDir)
  // A folder whose last part is no GUID, which the caller has checked itself (a sameby's folder
  // named by a built-in external id): that folder, and only it, may be used from now on.
  void SetDirValidated(const QString &sDir) { FsDirValidated = QDir::cleanPath(sDir); }
  MIRVALO_PROPERTY(bool, UseLinks, FbUseLinks)
  MIRVALO_PROPERTY(QString, InitialDir, FsInitialDir)
  int Count() const { return int(FItems.size()); }
  TzkFeatureDoc *Items(int i) const;

  // Lists the folder's files whose source exists (links to missing files are left out).
  int BuildList(const QString &sDir);
  // Copies the file into the folder, or links it there with UseLinks; asks before replacing a
  // document of the same name.
  bool AddDoc(const QString &sPath);
  // Lets the user choose files and adds them; how many were added.
  int SelectAndAssign();
  // The document of a file name, ignoring case, or null.
  TzkFeatureDoc *Find(const QString &sFileName) const;
  // Copies each source file (a link's target) into sDstDir + "/" + the GUID folder name, unless a
  // file of that name is there already.
  void CopyDocs(const QString &sDstDir);
  // Deletes the listed files (a link, never its target) and the folder when it is then empty.
  void DeleteAll();
  void Clear() { FItems.clear(); }

  // Asks whether to delete the documents of the rows (in list order) and deletes them; false
  // when there was nothing to delete or the user said no.
  bool DeleteDocs(const QList<int> &Rows);
  // Opens the document of a row when it is still there.
  bool OpenDoc(int Row) const;

  // Whether a path is a link that this program made to a regular file (its target in sTarget).
  static bool OwnLinkTarget(const QString &sLink, QString *sTarget = nullptr);

private:
  bool DirUsable() const;
  // Removes a document file; a link's record goes with it.
  static bool RemoveDocFile(const QString &sPath);

  std::vector<std::unique_ptr<TzkFeatureDoc>> FItems;
  bool FbUseLinks = true;
  QString FsDir;
  QString FsDirValidated;
  QString FsInitialDir;
};

// Opens a document through the desktop's opener; programs, scripts and desktop entries are refused
// with a message. False when nothing was opened.
bool zkFeatureDocOpen(const QString &sPath);
