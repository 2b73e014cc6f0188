#pragma once
// The VAZAVEZA window ("VAZAVEZA från Videzizoza"): fetches the newest release of the public
// reindeer-husbandry land-use data into a dated version folder under the data folder, lists its
// documents and adds it to the table of contents as one styled group, for all samebyar or for the
// own sameby. Its second tab builds season and strategic-area themes from the own plan instead.
// The table of contents creates it, adds the release through it and frees it again.
#include "platform/Property.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDateTime>
#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TGIS_Layer;
class TzkLegend;
class TzkShapeForm;

class TfrmVAzaVeza : public QDialog {
  Q_OBJECT
public:
  explicit TfrmVAzaVeza(QWidget *Owner = nullptr);
  ~TfrmVAzaVeza() override;

  // Internal id of the own sameby; 0 when none (then layers are never scoped).
  int SameById() const { return FiSameById; }
  void SetSameById(int Value);
  MIRVALO_PROPERTY(bool, MinBy, FbMinBy)

  QString LstGISDir() const { return FsLstGISDir; }
  void SetLstGISDir(const QString &Value);

  // The newest version folder ("LstGIS.*" of the release store by last-write time), its PDF
  // documents and its folder and shapefile lists.
  void LstGISSearch();
  void Search4DirsInit();
  // Depth first: every folder into lstDir, every ".shp" into lstShp, the newest shapefile time.
  void Search4Dirs(const QString &sRoot);
  const QStringList &lstDir() const { return FlstDir; }
  const QStringList &lstShp() const { return FlstShp; }
  // Local time of the newest shapefile of the last walk; invalid when none.
  QDateTime dtLast() const { return FdtLast; }

  // The layer of a code from the current version ("VAZAVEZA_DBO_" + code + ".shp" or code +
  // ".shp"), unopened unless it was scoped to the own sameby; null when the release lacks it.
  // The caller owns it.
  std::unique_ptr<TGIS_Layer> Search4Layer(const QString &sLayer, const QString &sName);
  // The release's styled group, for the own sameby with bMinBy; the existing group when the tree
  // holds one of the same caption; null when there is no version folder. The legend is always
  // refreshed (bRefresh takes no part).
  QTreeWidgetItem *Add2Viewer(bool bMinBy, bool bRefresh);
  // "VAZAVEZA (<version folder>) för min sameby" or "... för alla byar".
  QString GroupCaption(bool bMinBy) const;

  // Fetches the three release files into the private download folder, unpacks them and makes
  // the version folder named by the newest shapefile. Throws Exception with the reason; a failed
  // download makes no version folder.
  void DownLoad();
  // The release files and where they are fetched from.
  static const QStringList &ReleaseFiles();
  // The document server's base address (setting "HostLSTDocuments", https when no scheme is
  // given); throws when it is not set.
  static QString DocumentServer();
  static QString ReleaseUrl(const QString &sFile);
  // The county boards' page on national geodata (setting "URLLSTGISWebPage").
  static QString WebPage();

  // Event handlers.
  void btnLSTGISAdd2ViewerAllClick();
  void btnLSTGISAdd2ViewerMinByClick();
  void btnLSTGISDownLoadClick();
  void lbLstGISDokDblClick();
  void btnWWWLstGISClick();
  void btnBetesLandAdd2ArstiderClick();
  void btnBetesLandAdd2StrOmrClick();

  // Shows the window modally and returns its modal result. Tests script it.
  int ShowModal();

  QTabWidget *pgcMain;
  QWidget *tsLstGIS;
  QWidget *tsBetesLand;
  QLabel *hdrLstGISDir;
  QLabel *lblLstGISDir;
  QLabel *hdrLstGISDok;
  QListWidget *lbLstGISDok;
  QPushButton *btnLSTGISAdd2ViewerAll;
  QPushButton *btnLSTGISAdd2ViewerMinBy;
  QPushButton *btnWWWLstGIS;
  QPushButton *btnLSTGISDownLoad;
  QPushButton *btnBetesLandAdd2Arstider;
  QPushButton *btnBetesLandAdd2StrOmr;
  QLabel *lblMsg;
  QPushButton *btnOk;
  QWidget *panMsg;
  QLabel *lblMsgUnPack;
  QLabel *lblRBPDBOpenedOk;
  QLabel *lblRBPDBOpenedError;

private:
  TzkLegend *legend() const;
  QTreeWidgetItem *addLayerNode(QTreeWidgetItem *Parent, const QString &sCode, bool bActive, double dMinScale,
                                const QString &sCaption, TGIS_Layer *&Layer);
  // A new node sCaption under Group, "VAZAVEZA från mina betesland" (made under the root when
  // missing); null when Group's subtree already holds one.
  QTreeWidgetItem *betesLandSubGroup(const QString &sCaption, QTreeWidgetItem *&Group);
  void addClick(bool bMinBy);
  void buttonsEnable();

  TzkShapeForm *FFormShape = nullptr;
  int FiSameById = 0;
  QString FsLstGISDir;
  bool FbFromLstGIS = false;
  bool FbMinBy = false;
  QStringList FlstDir;
  QStringList FlstShp;
  QDateTime FdtLast;
};

// The table of contents' two ways in, the window made for the call and freed again (SameById: the
// own sameby's internal id, when there is one): its styled group for all samebyar or the own one,
// or the window shown modally, the own sameby's release searched first.
QTreeWidgetItem *zkVAZAVEZAAdd(QWidget *Owner, std::optional<int> SameById, bool bMinBy, bool bRefresh);
void zkVAZAVEZAShowForm(QWidget *Owner, std::optional<int> SameById);
