#pragma once
// The inventory-point description "Mirvalo - beskrivning inventeringspunkt": one point of the
// plan's inventory layer, of the forest, mountain/mire or lichen kind, shown read-only after a
// click in the map or edited modally by the plan editor. Only ShapeSave writes the point, and it
// does not save the layer.
#include "core/zkDefs.h"
#include "plan/widgets/FBetesland.h"
#include "plan/zkInvPktRules.h"
#include "plan/zkPlanHooks.h"
#include "plan/zkRBPInvImgs.h"
#include "platform/Property.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>
#include <QHash>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TzkCodeRow;
class TzkHKL;

// Whether a photo's map position lies within iLimit map units of the point; a position or
// distance that is not a number is not near.
bool zkGeoTagNear(const TGIS_Point3D &Photo, const TGIS_Point &Pnt, double dLimit = 25);

// How a panel of the window sits in its parent when shown.
enum TzkAlign { alNone, alTop, alClient };
using TzkPanels = std::vector<QWidget *>;
using TzkAligns = std::vector<TzkAlign>;

// The inventory point as its window keeps it; the folder photos were last picked from stays with
// the placement.
struct TzkInvPktWindowRecord {
  static QString Key() { return QStringLiteral("\\Software\\Mirvalo\\Forms\\InvPkt"); }
  static QString Gone() { return QStringLiteral("punkten"); }
  static QString Kept() { return QStringLiteral("InvImgSrc"); }
  static constexpr bool Listed = false;
};

class TfrmInvPkt : public TfrmObjectWindow<TzkInvPktWindowRecord> {
  Q_OBJECT
public:
  explicit TfrmInvPkt(QWidget *Owner = nullptr);

  void SetShape(TGIS_Shape *Value);
  void SetIsReadOnly(bool Value);
  TzkInvTyp InvTyp() const { return FInvTyp; }
  void SetInvTyp(TzkInvTyp Value);
  // The folder of the geotagged photo the point was made from, where the window looks for the
  // point's photos; empty when the point was not made from a photo.
  MIRVALO_PROPERTY(QString, Dir4GeoTag, FsDir4GeoTag)

  // Checks and writes the window's values into the point (TfrmShapeBase). Read-only or hidden:
  // true without writing.
  bool ShapeSave() override;
  // Today as "yyyy-mm-dd".
  static QString DateText(const QDate &d);
  // The name of the smallest grazing land of the map view that holds the point; empty for none.
  QString BetesLandNamn() const;
  // The volume per hectare of a basal area and a height: GY * height * 0.45, a half to even.
  static int Volume(int iGY, int iHojd);

  bool CheckYta();
  bool CheckSkog();
  bool CheckMyrFjall();
  bool CheckLav();

  void btnKuberaClick();
  // A click on the button panel outside the buttons: forest and mountain/mire swap.
  void panButtonsClick();

  // The image panel: the point's photographs as thumbnails. Nothing is written before the save.
  void ImagesLoad();
  void ImageAdd(const QString &sPath, bool bRefresh);
  void ImageCaptionSet(const QString &sPath, QListWidgetItem *Entry);
  void ImagesClear();
  void ImagesPick();
  void ImagesMarkDeleted();
  void btnAddImgGeoTagClick();
  void lvImgDblClick();
  // The panel's entries as the image store takes them.
  std::vector<TzkRBPInvImgEntry> ImageEntries() const;
  static constexpr int kThumbSize = 96;

  // An edit box of the window by its objectName; throws for a name the window lacks.
  QLineEdit *Edit(const QString &sName) const;

  // Components, named as their objectName (the many number edits through Edit).
  QScrollArea *sbMain;
  QWidget *panMain;
  QWidget *panNameInfo;
  QComboBox *cmbInvTyp;
  QLabel *lblName;
  QLineEdit *edtYta;
  QLabel *lblEW;
  QLabel *lblNS;
  QDateEdit *dtpInvDate;
  QLineEdit *edtInvUser;
  QWidget *panBetesTyp;
  QLabel *hdrBetesTyp;
  QComboBox *cmbBetesTyp1;
  QWidget *panSkog;
  QWidget *panSkogSkog;
  QComboBox *cmbRisTyp;
  QComboBox *cmbMarkLav;
  QComboBox *cmbHangLav;
  QComboBox *cmbOvrArt;
  QComboBox *cmbHKL;
  QPushButton *btnKubera;
  QWidget *panMyrFjall;
  QTabWidget *pcFjallMyr;
  QWidget *tsFjallMyrTradSkikt;
  QWidget *tsFjallMyrBuskSkikt;
  QWidget *tsFjallMyrLavar;
  QWidget *tsFjallMyrFrivilligt;
  QLabel *lblMFTradslag;
  QLabel *hdrMFKronTackning;
  QCheckBox *cbMFOrter;
  QListWidget *clbMFOrter;
  QCheckBox *cbMFStorningar;
  QListWidget *clbMFStorningar;
  QCheckBox *cbMFMarkAvvattning;
  QWidget *panMFMarkAvvattning;
  QCheckBox *cbMFDikeTorv;
  QCheckBox *cbMFDikeMineral;
  QCheckBox *cbMFStraVaxter;
  QWidget *panLav;
  QComboBox *cmbLavHKL;
  QCheckBox *cbLagProdBest;
  QComboBox *cmbLavRisTyp;
  QCheckBox *cbLavML[8];
  QComboBox *cmbLavHLATotalt;
  QComboBox *cmbLavHLAGarnlav;
  QComboBox *cmbLavHLAManlav;
  QComboBox *cmbLavHLASkagglav;
  QWidget *panImages;
  QLabel *lblNoImages;
  QPushButton *btnSubImg;
  QPushButton *btnAddImg;
  QPushButton *btnAddImgGeoTag;
  QListWidget *lvImg;
  QWidget *panInvTypeInfo;
  QWidget *panMemo;
  QPlainTextEdit *memoBeskr;
  QWidget *panInfo;
  QLabel *lblServerID;
  QLabel *lblUpdCreInfo;
  QWidget *panButtons;

protected:
  void showEvent(QShowEvent *Event) override;
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  // The map shows the point as saved.
  void closedAfterDone() override;

private:
  // A number field without a value reads as 0: a new point's boxes then hold 0 and its code
  // fields find the tables' "0" rows, so the save never meets an empty number.
  QString field(const QString &sName) const;
  QLineEdit *newEdit(QWidget *parent, const QString &sName, int iMaxLen, bool bDigits);
  QString caption(const QString &sEdit) const;
  void fillSkog();
  void fillMyrFjall();
  void fillLav();
  void tradslagShow();
  void straVaxterClick();
  void markAvvattningClick();
  // The checks run over a record of the controls (plan/zkInvPktRules.h); the window then shows
  // what they left: the trimmed texts, the rows found and, for a failure, the message and focus.
  TzkInvPktRecord checkRecord() const;
  std::vector<QComboBox *> checkCombos() const;
  bool runCheck(const std::function<bool(TzkInvPktRecord &)> &check);
  void checkFailShow(const TzkInvPktRecord &r);
  static TzkInvPktTables checkTables();
  void shapeWrite(TGIS_Shape &shp, const QString &sBetesTyp);

  bool FbBusy = false;
  TzkInvTyp FInvTyp = itNone;
  QString FsDir4GeoTag;
  TzkPanels FPanels4Skog, FPanels4MyrFjall, FPanels4Lav;
  TzkAligns FAligns4Skog, FAligns4MyrFjall, FAligns4Lav;
  QHash<QString, QLineEdit *> FEdits;
  QHash<QString, QLabel *> FCaptions;
  // The rows the last show or check found.
  TzkInvPktFound FFound;
  // The stored grazing types and the box's text they were shown as: a point stored with more
  // types than the one box shows keeps them while the box is not changed.
  QString FsBetesTypStored, FsBetesTypShown;
};
