#pragma once
// "Replikering av min renbruksplan mot ArcGIS-server": the wizard that replicates the sameby's plan
// with the server: the introduction (with the complete check-out), the ticked differences, the
// confirmation and the run's log. It runs only on an empty map, so that no theme holds the files
// it rewrites.
#include "core/widgets/zkWizardPages.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class TGIS_ViewerBase;
class TzkArcGISRBPReplica;
class TzkShapeForm;

class TfrmArcGISRBPReplica : public TzkWizardPages {
  Q_OBJECT
public:
  explicit TfrmArcGISRBPReplica(QWidget *Owner = nullptr);
  ~TfrmArcGISRBPReplica() override;

  // Clears the log; false with the lines asking to remove every theme when the map holds a layer;
  // else prepares the facilities module and gives true.
  bool IsOk2Run(const TGIS_ViewerBase *Viewer);
  // The program-wide ArcGIS client's log.
  QStringList Log() const;

  // Prepares the facilities module for the replication: its table check, no forced check.
  std::function<void()> OnFacilitiesPrepare;

  static QString KeyForm() { return QStringLiteral("\\Software\\Mirvalo\\Forms\\Replica"); }

  TzkArcGISRBPReplica &Replica() { return *FReplica; }
  // The complete check-out: after a login the server's whole plan is fetched beside the plan
  // folder, and only when every object and photograph is there does it take the plan's place, the
  // plan (with the season descriptions beside it) kept under a new name; the list then shows the
  // objects it brought, which cannot be ticked. False, with the plan untouched and the reason said
  // in one message (the server's errors counted in it, the log saved in the temporary folder),
  // when the user declined or any step failed.
  bool btnCheckOutCompleteClick();
  void btnArsTidBeskrCheckInClick();
  void btnArsTidBeskrCheckOutClick();

  QWidget *tsConflicts;
  QPlainTextEdit *memoComment;
  QPushButton *btnCheckOutComplete, *btnArsTidBeskrCheckOut, *btnArsTidBeskrCheckIn, *btnLogin;
  QToolButton *btnConflictsUnSelectAll, *btnConflictsSelectAll, *btnConflictsSelect4CheckOut, *btnConflictsSelect4CheckIn;
  QTreeWidget *lvConflicts;
  QWidget *panConfilctsRight, *panConflictBottom;
  QSplitter *splConflicts, *splConflictsRight;

protected:
  void Execute() override;

private:
  void FormCreate();
  void FormDestroy();
  void conflictsFill();
  void confirmFill();
  // Ticks (or with bOn false unticks) the items whose kind passes; all items without a filter.
  void tick(bool bOn, const std::function<bool(int)> &Kind = {});

  std::unique_ptr<TzkArcGISRBPReplica> FReplica;
  TzkShapeForm *FFormShape = nullptr;
  bool FbSplittersShown = false;  // the list's page has been shown
  // The objects the complete check-out brought, as rows of the list.
  QList<QStringList> FlstFetched;
};
