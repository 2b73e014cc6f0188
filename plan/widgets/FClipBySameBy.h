#pragma once
// The window "Kopiera data för en sameby": copies from any number of source shapefiles every feature
// that touches a sameby's area (its grazing tracts and its own polygon, plus a buffer) into one new
// shapefile per chosen sameby, in SWEREF 99 TM or RT90.
#include "kit/GisCS.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>
#include <QString>

#include <memory>

class TGIS_Shape;
class TGIS_TopologyPrepared;
class TGIS_Topology;
class TzkSameBy;
class TzkShapeForm;

class TfrmClipBySameBy : public QDialog {
  Q_OBJECT
public:
  explicit TfrmClipBySameBy(QWidget *Owner = nullptr);
  ~TfrmClipBySameBy() override;

  void btnSrcAddClick();
  void btnSrcDelClick();
  void btnDstPathClick();
  void lblDstPathMouseEnter();
  void lblDstPathMouseLeave();
  void btnOkClick();

  // The checks before a run, in order; a failure goes to the message line and gives false.
  bool InputCheck();
  // The area of a sameby in the output system (FCS): its compiled plan's grazing tracts united with
  // its polygon, grown by the buffer; null when it has neither. The caller owns it.
  std::unique_ptr<TGIS_Shape> ClipPolygon(const TzkSameBy &by);
  // The copy of every source into the sameby's output file; false when none could be made.
  bool CopyBySameBy(const TzkSameBy &by);
  // The folder of the destination + "/" + the external id + " " + the destination's file name.
  QString OutPath(const TzkSameBy &by) const;

  QString DstPath() const { return FsDstPath; }
  void SetDstPath(const QString &Value);
  double Buffer() const { return FdBuffer; }
  TGIS_CSCoordinateSystemPtr CS() const { return FCS; }
  // The text of the message line, without its two leading blanks.
  QString Message() const;

  QListWidget *lbSameByar;
  QListWidget *lbSrc;
  QPushButton *btnSrcAdd;
  QPushButton *btnSrcDel;
  QLabel *lblDstPath;
  QPushButton *btnDstPath;
  QRadioButton *rbSweRef;
  QRadioButton *rbRT90;
  QLineEdit *edtBuffer;
  QPlainTextEdit *memLog;
  QLabel *panBottom;
  QPushButton *btnOk;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void FormCreate();
  void FormDestroy();
  void msg(const QString &sMsg);
  void log(const QString &sLine);
  void showDstPath();

  TzkShapeForm *FFormShape = nullptr;
  double FdBuffer = 0;
  QString FsDstPath;
  QString FsSrcFolder;
  QString FsDstFolder;
  std::unique_ptr<TGIS_Topology> FTopo;
  TGIS_CSCoordinateSystemPtr FCS;
};
