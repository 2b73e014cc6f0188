#pragma once
// The public surrounding-factor themes: which installed source they come from, decided once when
// the object is made (a later installed data folder is seen after a restart).
#include <QObject>
#include <QString>

class TzkDefs;

class TzkOmvarldsfaktorer : public QObject {
  Q_OBJECT
public:
  explicit TzkOmvarldsfaktorer(QObject *Owner, TzkDefs *Defs);

  // The yearly data folder found, or empty.
  QString Path() const { return FsPath; }
  // The user's theme projects: MyAppFiles + "/Projekt".
  QString ProjectPath() const { return FsProjectPath; }
  // The group's text in the table of contents.
  QString TreeTextOmvarld() const { return FsTreeTextOmvarld; }

private:
  void FindSource(TzkDefs *Defs);

  QString FsPath;
  QString FsProjectPath;
  QString FsTreeTextOmvarld;
};
