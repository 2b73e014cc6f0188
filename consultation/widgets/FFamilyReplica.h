#pragma once
// "Replikering av mina samråd" and "Replikering av min betesmarkshistorik": the plan's
// replication window on a family folder, without the select-all buttons.
#include "consultation/widgets/FRBPReplica.h"
#include "consultation/zkFamilyReplica.h"

class TGIS_ViewerBase;

class TfrmSamradReplica : public TfrmRBPReplica {
  Q_OBJECT
public:
  explicit TfrmSamradReplica(QWidget *Owner = nullptr);
  static QString KeyForm() { return QStringLiteral("\\Software\\Mirvalo\\Forms\\ReplicaSamrad"); }
  // The window, modal, when the installation and the map allow it; else the reasons.
  static void Run(QWidget *Owner, const TGIS_ViewerBase *Viewer);
};

class TfrmBetMarHistReplica : public TfrmRBPReplica {
  Q_OBJECT
public:
  explicit TfrmBetMarHistReplica(QWidget *Owner = nullptr);
  static QString KeyForm() { return QStringLiteral("\\Software\\Mirvalo\\Forms\\ReplicaBetMarHist"); }
  static void Run(QWidget *Owner, const TGIS_ViewerBase *Viewer);
};
