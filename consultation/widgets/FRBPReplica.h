#pragma once
// "Replikering av min renbruksplan": the server's step-by-step window that takes a client's plan
// changes. The user points it at the client's shared plan folder, sees the changes listed and
// mapped, ticks them, confirms, and reads the run's log on the last page.
#include "consultation/zkRBPReplica.h"
#include "core/widgets/zkWizardPages.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QStringList>

#include <functional>
#include <memory>

class TGIS_ViewerBase;
class TGIS_ControlScaleBar;
class TGIS_ViewerWnd;
class TzkShapeForm;
enum class TGIS_ViewerMode;

// What one replication's window shows and keeps.
struct TzkReplicaWizardKind {
  QString ObjectName;  // "frmRBPReplica"
  QString Caption;     // "Replikering av min renbruksplan"
  QString Key;         // the settings key of the window
  QString IntroStart;  // line 14 of the introduction: the function to start
  bool SelectAllButtons = true;
  std::function<std::unique_ptr<TzkRBPReplica>()> Create;
};

class TfrmRBPReplica : public TzkWizardPages {
  Q_OBJECT
public:
  explicit TfrmRBPReplica(QWidget *Owner = nullptr);
  // The kind must outlive the window.
  TfrmRBPReplica(const TzkReplicaWizardKind &Kind, QWidget *Owner);
  ~TfrmRBPReplica() override;

  // False with the reasons in Log on a client installation or while the map holds layers.
  bool IsOk2Run(const TGIS_ViewerBase *Viewer);
  QStringList Log() const { return FLog; }
  TzkRBPReplica &Replica() { return *FReplica; }

  static QString KeyForm() { return QStringLiteral("\\Software\\Mirvalo\\Forms\\Replica"); }

  void btnSrcDirClick();
  void lvConflictsSelectItem();
  void btnConflictsSelectAllClick() { tickAll(true); }
  void btnConflictsUnSelectAllClick() { tickAll(false); }

  QWidget *tsSrc, *tsConflicts;
  QPlainTextEdit *memoComment;
  QLabel *hdrSrcDir;
  QPushButton *btnSrcDir, *btnConflictsSelectAll, *btnConflictsUnSelectAll;
  QComboBox *cmbSrcDir;
  QTreeWidget *lvConflicts;
  TGIS_ViewerWnd *mapConflicts;
  TGIS_ControlScaleBar *scaleConficts;
  QSplitter *splConflicts, *splConflictRight;

protected:
  void Execute() override;
  // A click on hdrSrcDir opens the folder picker, as its button does.
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void FormCreate();
  void FormDestroy();
  bool IsSrcOk();
  void ShowStatus(const QString &sMsg);
  void SrcDirListAdd(const QString &sDir);
  void SrcDirSet(const QString &sDir);
  void conflictsFill();
  void confirmFill();
  void tickAll(bool bOn);

  const TzkReplicaWizardKind &FKind;
  std::unique_ptr<TzkRBPReplica> FReplica;
  bool FbIsRightClickPan = false;
  TGIS_ViewerMode FPrevMode;
  TzkShapeForm *FFormShape = nullptr;
  QStringList FLog;
  QString FsListedSrc;  // the source the change list was made for
};
