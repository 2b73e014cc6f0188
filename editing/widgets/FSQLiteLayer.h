#pragma once
// The window "Skapa tema från SQLite databas": makes map themes from a layer of an SQLite database
// of the kit's native kind, either the whole layer or one point theme per GPS collar when the
// layer holds collar positions (a text field Namn with the collar id).
#include "kit/GisTypes.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QAction;
class TGIS_Layer;
class TGIS_LayerSQLite;
class TGIS_LayerVector;
class TzkSQLiteLayer;
class TzkShapeForm;

class TSQLiteCollar {
public:
  QString Namn;
  TGIS_Extent Extent = GisNoWorld();
  // Every spelling of the id the search met; ids that differ only in letter case are one collar.
  QStringList Spellings;

  bool IsSameName(const QString &sName) const;
  // The collar's point theme: a copy of every position of Master inside the collar's extent with
  // one of the collar's spellings, with Master's fields and system, in memory with a spatial
  // index. iMinScale > 0 sets the minimum scale 1 : iMinScale.
  std::unique_ptr<TGIS_LayerVector> CreateLayer(const TGIS_LayerSQLite &Master, int iMinScale) const;
};

class TSQLiteCollars {
public:
  int Count() const { return int(FItems.size()); }
  TSQLiteCollar *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }
  // The first collar with that name (ignoring letter case), or null.
  TSQLiteCollar *Find(const QString &sName) const;
  TSQLiteCollar *Add(const QString &sName, const TGIS_Extent &Extent);
  void Clear() { FItems.clear(); }
  // Fills the list from every stored position of the layer, in the order the collars are met;
  // false (and an empty list) when the layer has no field Namn.
  bool Search(const TGIS_LayerSQLite &Layer);
  // Fills the list box with the collars' names in list order; item i is collar i.
  void AssignTo(QListWidget *lbCollars) const;

private:
  std::vector<std::unique_ptr<TSQLiteCollar>> FItems;
};

class TfrmSQLiteLayer : public QDialog {
  Q_OBJECT
public:
  explicit TfrmSQLiteLayer(QWidget *Owner = nullptr);
  ~TfrmSQLiteLayer() override;

  // The database file.
  QString PathIn() const { return FsPathIn; }
  void SetPathIn(const QString &Value);
  // The themes made on OK, for the caller to take; those left here are freed with the window.
  std::vector<std::unique_ptr<TGIS_Layer>> &Layers() { return FLayers; }
  // The open layer of the chosen database (null before a database with layers is chosen).
  TzkSQLiteLayer *SQLiteLayer() const { return FSQLiteLayer.get(); }
  const TSQLiteCollars &Collars() const { return FCollars; }
  QString LayerName() const { return FsLayerName; }
  int MinScale() const { return FiMinScale; }
  QString ImportFile() const { return FsImport; }

  void actOpenExecute();
  void actImportExecute();
  void lbLayersClick();
  void btnCollarsClick();
  // On OK: checks the minimum scale and makes the themes; false (the window stays) when the
  // minimum scale is invalid.
  bool FormCloseQuery();
  void done(int r) override;

  QMenuBar *mnuMain;
  QAction *actOpen;
  QAction *actImport;
  QLabel *lblPathIn;
  QLabel *lblPath;
  QLabel *lblLayers;
  QListWidget *lbLayers;
  QLabel *lblLayerName;
  QWidget *panCollars;
  QListWidget *lbCollars;
  QPushButton *btnCollars;
  QWidget *panLegend;
  QLabel *lblMinScale;
  QLineEdit *edtMinScale;
  QLabel *lblMsg;
  QPushButton *btnOk;
  QLabel *lblTxtInvalid;
  QLabel *lblTxtSearching;

private:
  void FormCreate();
  void FormDestroy();

  TzkShapeForm *FFormShape = nullptr;
  QString FsPathIn;
  QString FsLayerName;
  std::unique_ptr<TzkSQLiteLayer> FSQLiteLayer;
  TSQLiteCollars FCollars;
  int FiMinScale = 0;
  QString FsImport;
  std::vector<std::unique_ptr<TGIS_Layer>> FLayers;
};
