#pragma once
// The text of project files (".mvp") and the list of recently used ones.
//
// The file is line-oriented XML-like text, one element per line, CR LF, UTF-8 with a byte-order
// mark; it is written and read line by line and never given to an XML parser. A file without a
// byte-order mark is read as Windows-1252, as older installations wrote it.
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TzkProjectFile {
public:
  // "<tag>value</tag>".
  static QString Element(const QString &tag, const QString &value);
  // A node's name with "&", "<" and ">" written as entities, control characters (a line break in
  // a name would end its line) as "&#n;", and read back.
  static QString EscapeName(QString s);
  static QString UnescapeName(QString s);
  // An item's property line (a path, filter, class name, sameby or display settings) whose value
  // is written as it stands when it reads back as itself; otherwise (control characters, another
  // tag or a "&#n;" of its own in it) with "&", "<", ">" and control characters as "&#n;".
  static QString ValueElement(const QString &tag, const QString &value);
  // The value of such a line, its "&#n;" read back.
  static bool CarriesValue(const QString &line, const QString &tag, QString &value);
  // The first control character in a path read so, other than a tab or a line break (a NUL
  // would cut the name short for the system's file functions), as its code; -1 when none.
  static int ControlInPath(const QString &path);
  // The tag-value rule: the line (trimmed) holds the opening form and, with every opening form
  // removed, still the closing form; the value is what is left without both. An empty value
  // counts as not carrying the tag.
  static bool Carries(const QString &line, const QString &tag, QString &value);
  // The index of the "</Item>" line that closes the block opened at lstXML[iStart] (the line
  // count when it is not closed).
  static int BlockEnd(const QStringList &lstXML, int iStart);
  // Lines broken at CR LF, CR or LF; a break at the end starts no further line.
  static QStringList SplitLines(const QString &text);
  // The lines of a project file: UTF-8 or UTF-16 by its byte-order mark, else Windows-1252.
  // Throws Exception when the file cannot be read.
  static QStringList LoadLines(const QString &sFileName);
  // The name of the document's first item; "" when there is none.
  static QString FirstItemName(const QStringList &lstXML);
  // Writes the lines as the file, replaced only once written whole; throws Exception when it
  // cannot be written.
  static void Save(const QString &sFilename, const QStringList &lines);
};

class TzkProjectMRUItem {
public:
  explicit TzkProjectMRUItem(const QString &FullName) : FFullName(FullName) {}
  QString FullName() const { return FFullName; }
  QString DirName() const;
  QString FileName() const;
  QString FileNameOnly() const;

private:
  QString FFullName;
};

// The ten most recently used project files, the most recent first, kept in the settings under
// RegRootKey ("Item1" ... "Item10"). Read when made (topped up from the project folder), written
// when destroyed. The program's own temporary projects never enter it.
class TzkProjectMRU {
public:
  static constexpr int Capacity = 10;
  // TempDir: the temporary folder whose "LastProj.mvp" and "MVProj.mvp" are kept out.
  TzkProjectMRU(const QString &RegRootKey, const QString &ProjDir, const QString &TempDir);
  ~TzkProjectMRU();
  Q_DISABLE_COPY(TzkProjectMRU)

  // Puts FN first (moving it when listed); null for a temporary project.
  TzkProjectMRUItem *Add(const QString &FN);
  TzkProjectMRUItem *Find(const QString &FN) const;
  int Count() const { return int(FItems.size()); }
  TzkProjectMRUItem *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  void Clear() { FItems.clear(); }

  // Whether FN is one of the program's temporary projects in TempDir.
  static bool IsTemporary(const QString &FN, const QString &TempDir);

private:
  QString FsRegRootKey;
  QString FsTempDir;
  std::vector<std::unique_ptr<TzkProjectMRUItem>> FItems;
};
