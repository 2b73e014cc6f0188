#pragma once
// The public surrounding-factor themes ("Omvärldsfaktorer"): which installed source they come
// from, decided once when the object is made (a later installed data folder is seen after a
// restart), and the group they make in the table of contents. The source is a yearly data folder
// with theme projects, or an older personal geodatabase holding the layers.
#include "platform/widgets/QtWidgetsFwd.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class TzkDefs;
class TzkLegend;

class TzkOmvarldsfaktorer : public QObject {
  Q_OBJECT
public:
  explicit TzkOmvarldsfaktorer(QObject *Owner, TzkDefs *Defs);
  ~TzkOmvarldsfaktorer() override;

  // The source found: a yearly data folder, a personal geodatabase file, or empty.
  QString Path() const { return FsPath; }
  // The user's theme projects: MyAppFiles + "/Projekt".
  QString ProjectPath() const { return FsProjectPath; }
  // The group's text in the table of contents.
  QString TreeTextOmvarld() const { return FsTreeTextOmvarld; }
  // The layers of the geodatabase source; null unless the source is one.
  const QStringList *LayerList() const { return FlstLayer.get(); }

  // Adds the group of the source found, once (nothing while the tree holds it), then the
  // grazing-land division of all samebyar. Always true.
  bool Add();
  // One geodatabase layer as a node sName under ParentNode, inactive unless bActive; null unless
  // the source is a geodatabase that holds sLayer, and when it cannot be made (then said).
  QTreeWidgetItem *AddOne(QTreeWidgetItem *ParentNode, const QString &sLayer, const QString &sName, double dMinScale,
                          int iTransp, bool bActive);

  // The layer text that opens a layer of a personal geodatabase file.
  static QString PersonalGdbPath(const QString &sLayer, const QString &sFile);

private:
  void FindSource();
  TzkLegend *legend() const;
  // The group as the root's last child; null when the tree holds a node of its text already.
  QTreeWidgetItem *newGroup() const;
  void AddFromProjects();
  void AddFromGdb();
  void AddFromGdb2008();
  void finish(QTreeWidgetItem *group) const;

  TzkDefs *FDefs;
  QString FsPath;
  QString FsProjectPath;
  std::unique_ptr<QStringList> FlstLayer;
  QString FsTreeTextOmvarld;
};
