#pragma once
// What the plan modules' reports share: the page header and footer built in code, the map
// picture of an object, the PDF file in the export folder and the error box when it fails.
#include "kit/GisTypes.h"
#include "output/zkRepBands.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <QDateTime>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

class TzkFeature;

class TzkPlanModuleReport {
public:
  virtual ~TzkPlanModuleReport();
  Q_DISABLE_COPY(TzkPlanModuleReport)

  // The export folder + "/" + sPrefix + " " + the name made file-safe + " " + the time stamp +
  // ".pdf"; a second report of the same second gets a number.
  static QString ReportFileName(const QString &sPrefix, const QString &sName);

  // The map picture of an object at a size in pixels; a null image leaves the picture out. By
  // default the main map's view of the object (PictureView), the object selected.
  using TMapPicture = std::function<QImage(TzkFeature *, const QSize &)>;
  void SetMapPicture(TMapPicture f) { FMapPicture = std::move(f); }
  // The view pictured for an object: its shape's extent grown by 10 % of its larger side on
  // every side; empty without a shape.
  virtual TGIS_Extent PictureView(TzkFeature *f) const;
  // The main map's picture of View with the object selected, written through sFile;
  // iTransparency the selection's while it is taken (negative: the map's own). Null without a
  // main map or a shape.
  static QImage MainMapPicture(TzkFeature *f, const QSize &Size, const TGIS_Extent &View, const QString &sFile,
                               int iTransparency);

protected:
  // The title of the page headers shrinks from 32 points down to iMinPt until it is narrower
  // than the band width less dMargin, then wraps.
  TzkPlanModuleReport(double dMargin, double dMinPt, QString sPictureFile, int iTransparency);

  void pageHeader(TzkRepSection &rep, const QString &sTitle, const QString &sSubject);
  static void pageFooter(TzkRepSection &rep, const QString &sText);
  // The picture of the object into pic, disabled when there is none (no view, no image).
  void mapInto(TzkRepElement *pic, TzkFeature *f);
  static TzkRepElement *memo(TzkRepBand &b, const QString &name, const QRectF &r, const QString &text, double pt = 10,
                             bool bold = false);
  static bool gone(const TzkFeature *f);
  // A band's description memo sMemo (word-wrapped from the top left) and its map picture
  // sPicture at the band's right end (dBandWidth).
  static void memoAndPicture(TzkRepBand &b, const QString &sMemo, const QRectF &MemoRect, const QString &sPicture,
                             double dBandWidth);
  // ShowReport's procedure for the report class R of a sameby object: the report prepared,
  // saved into its file and opened; false, after the error box, when the file could not be
  // written.
  template <class R, class SameBy>
  static bool showReportOf(SameBy *By) {
    if (!By) return false;
    const QString file = R::ReportFileName(By);
    R rep;
    rep.Prepare(By);
    if (!rep.SaveAsPDF(file)) return false;
    openReport(file);
    return true;
  }
  // The report is written either way; a viewer that does not open it is named.
  static void openReport(const QString &sFile);
  // The stretches' section: the colour keys above every page (sStretchKey, " Planerad åtgärd ",
  // " Utförd åtgärd ") and the band "bandStracka2" that prints stretches and measures: the title
  // "lblStracka2", length and change, the stretch's rows (heading, element name), the measure's
  // "Utförd:" row, the description "lblStrackaBeskr2" and the picture "imgMap2".
  TzkRepBand *stretchBand(TzkRepSection &r, const QString &sStretchKey, const std::vector<std::pair<QString, QString>> &Rows);
  // Fills it for a stretch (Values: its rows' texts; light blue) or a measure (its done date or
  // "<>" on light green or light red), with obj's title, length, short change text,
  // description and picture.
  void stretchBandFill(TzkRepBand &b, TzkFeature *obj, const QString &sTitle, const QStringList &Values, bool bMeasure,
                       bool bDone, const QDateTime &Done);
  static const QColor kBlue, kGreen, kRed;
  static const QSizeF kMap;

  // Designs the sections (Design), gathers them (Add, the composite's OnAddReports) and writes
  // the PDF with its document information; false after the error box "Fel vid export till PDF: ".
  bool savePDF(const QString &sPath, const QString &sCreator, const QString &sSubject,
               const std::function<void()> &Design, const std::function<void(TzkRepComposite &)> &Add);

  QString FsExportDir;
  QString FsExportFileName;

private:
  double FdMargin;
  double FdMinPt;
  QString FsPictureFile;
  int FiTransparency;
  QImage FLogo;
  std::vector<QString> FStretchRows;
  TMapPicture FMapPicture;
};

// A module's report class Self (with Prepare, SaveAsPDF and its file names' prefix kPrefix) of
// one sameby object (SameByT, with DisplayName) over its objects, one Row each in tree order.
template <class Self, class SameByT, class Row>
class TzkPlanModuleReportOf : public TzkPlanModuleReport {
public:
  using TRow = Row;

  // The export folder + "/" + the prefix + " " + the sameby's name made file-safe + " " + the
  // time stamp + ".pdf".
  static QString ReportFileName(SameByT *By) {
    return TzkPlanModuleReport::ReportFileName(QString::fromLatin1(Self::kPrefix), By ? By->DisplayName() : QString());
  }
  // Prepares the report of the sameby, saves it into its file and opens that; false, after the
  // error box, when the file could not be written.
  static bool ShowReport(SameByT *By) { return showReportOf<Self>(By); }

  SameByT *SameBy() const { return FSameBy; }
  const std::vector<Row> &Rows() const { return FRows; }

protected:
  using TzkPlanModuleReport::TzkPlanModuleReport;

  SameByT *FSameBy = nullptr;
  std::vector<Row> FRows;
  // The row being printed.
  size_t FiCurrent = 0;
};
