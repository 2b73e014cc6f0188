#pragma once
// The VAZAVEZA window ("VAZAVEZA från Videzizoza"): finds the newest release folder of the public
// reindeer-husbandry land-use data under the data folder and lists its documents. The table of
// contents creates it, adds the release through it and frees it again.
//
// Only the finding and listing are here: the styled layer group of a release is not built yet, so
// Add2Viewer adds nothing and returns an existing group only.
#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QListWidget;
class QTreeWidgetItem;

class TfrmVAzaVeza : public QDialog {
  Q_OBJECT
public:
  explicit TfrmVAzaVeza(QWidget *Owner = nullptr);

  // Internal id of the own sameby; 0 when none.
  int FiSameById = 0;
  int SameById() const { return FiSameById; }
  void SetSameById(int Value) { FiSameById = Value; }

  QString LstGISDir() const { return FsLstGISDir; }
  void SetLstGISDir(const QString &Value);

  // The newest version folder ("LstGIS.*" of the release store) and its PDF documents.
  void LstGISSearch();
  // The release's group, for the own sameby with bMinBy; the existing group when the tree holds
  // one of the same caption; null when there is no version folder or no group.
  QTreeWidgetItem *Add2Viewer(bool bMinBy, bool bRefresh);
  // "VAZAVEZA (<version folder>) för min sameby" or "... för alla byar".
  QString GroupCaption(bool bMinBy) const;

  // Shows the window modally and returns its modal result. Tests replace the runner.
  int ShowModal();
  static std::function<int(TfrmVAzaVeza &)> &ModalRunner();

  QLabel *lblLstGISDir;
  QListWidget *lbLstGISDok;

private:
  QString FsLstGISDir;
};
