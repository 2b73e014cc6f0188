#pragma once
// The own themes' exchange packages: per category a set of shapefiles named "<ExtId> <name>
// Kategorier", "... Punkter", "... Linjer" and "... Ytor" (the latter three only for the kinds the
// category takes, each with one drawing section per object), the sameby's documents and, for an
// internal receiver, the objects'. A package comes back object by object into the own sameby, or
// as whole categories of other samebyar.
#include "modules/mof/zkMOFPlan.h"
#include "modules/tkp_rbpis/zkPlanModuleExchange.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

class TzkMOFExchange : public TzkPlanModuleExchange {
public:
  static TzkExchangeDescription MOFDescription();
  // The start shared by a category's files: the sameby's external id, the file-safe category
  // name and a blank each. In a package a stem already taken gets " (2) ", " (3) " ... after it.
  static QString FileStem(const QString &sExtId, const QString &sKategori);
  // The shapefiles of a package's category file: its points, lines and polygons, by replacing the
  // "Kategorier" (any case) that ends its name, those that exist (empty otherwise), in this order.
  static QStringList PairedFiles(const QString &sKategoriFile);

  // Progress shows the building of the package's plan.
  TzkMOFExchange(TzkSplash &Progress, TzkOnMyDefsGet dg);
  ~TzkMOFExchange() override;

  // In the export folder: the category's file-safe name and the sameby's name, or without a
  // category the module's name and the file-safe sameby name; then the time stamp and ".zip".
  QString DefaultPackageName(TzkMOFSameBy *By, TzkMOFKategori *Kat) const;
  // Writes Kat alone, or with null every category of By in its order, into sZip from the plan's
  // display layers and documents; the zip is written after each category.
  void ExportKategorier(TzkMOFPlan *Plan, TzkMOFSameBy *By, TzkMOFKategori *Kat, TzkImpExpReceiver Receiver, int iEPSG,
                        const QString &sZip);

  // Reads a package into the read-only import plan (its documents folder the working folder);
  // false, the plan empty, when the package holds no category. Zip failures throw.
  bool LoadPackage(const QString &sZip);
  void ClearPackage();
  TzkMOFPlan *ImpPlan() { return &FImpPlan; }
  // The package's category, point, line and polygon layers (null where the package has none).
  std::vector<TGIS_LayerVector *> PreviewLayers() const override;

  // For the own sameby sExtId: every category, point, line and polygon of the package that differs
  // from the local plan, columns "Kategori", "Punkt", "Linje", "Yta", "Status". Status receives
  // the status-bar text when the package has nothing for the sameby.
  std::vector<TzkExchangeRow> CompareOwn(TzkMOFPlan *Local, const QString &sExtId, QString &Status);
  // Brings the objects into the local plan's layers in one undo step (missing categories made)
  // and rebuilds the plan; nothing is saved.
  bool ImportOwnObjects(TzkMOFPlan *Local, const QString &sExtId, const std::vector<TzkFeature *> &Objects);
  // Replaces, for each package sameby, every category of it in the database, each category's
  // deletion and copy stored together or not at all; a category whose point, line or polygon file
  // the package lacks is left as it is here. True when all came in.
  bool ReplaceOther(TzkMOFPlan *Local, const std::vector<TzkMOFSameBy *> &SameByar);

private:
  // False, the category left out, when it could not be written. Stems: those taken (lower case).
  bool exportKategori(TzkMOFPlan *Plan, TzkMOFSameBy *By, TzkMOFKategori *Kat, TzkImpExpReceiver Receiver, int iEPSG,
                      const QString &sWork, QSet<QString> &Stems);

  TzkOnMyDefsGet FOnMyDefsGet;
  TzkMOFPlan FImpPlan;
  std::vector<std::unique_ptr<TzkMOFLayer>> FlayPreview;
  // Per sameby and category of the package: for points, lines and polygons the file that could
  // not be read (empty where it was).
  QHash<QString, QStringList> FUnread;
};
