#pragma once
// A small band layout for printed reports: a section is a page frame (header and footer bands,
// paper, margins) and a list of body bands; a band prints once or once per item of its list,
// with a step before it that fills its elements from the item and may skip it, and a step after
// it that may end the page. Sections are put together into one document and painted onto a PDF.
// Positions and sizes are in the design's pixels (96 to the inch); font sizes are in points.
#include <QColor>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPaintDevice;
class QPainter;
class QPdfWriter;
class QFont;

inline constexpr double kRepDesignDpi = 96.0;

// Millimetres as design pixels.
double zkRepMmToPx(double mm);
// A font of the report in points, measured and drawn at the design's pixel density.
QFont zkRepFont(double pt, bool bold = false);
// The width a text takes in a font, in design pixels.
double zkRepTextWidth(const QString &text, const QFont &font);
// The program's logo for the page headers, drawn rather than shipped (348 x 216 pixels).
QImage zkRepLogo();

enum class TzkRepElementKind {
  Label,    // one line of text (wrapped inside its box when WordWrap)
  SysDate,  // the printing date
  Memo,     // lines of text, wrapped inside its width; may grow the band
  Image,    // a picture stretched into its box
  Drawing,  // drawn into its box by its Draw function, in vectors and text
  RichText, // flowing text (HTML) over the band's width; the band grows with it and may span pages
  Line,     // a horizontal line
};

class TzkRepElement {
public:
  TzkRepElement(TzkRepElementKind Kind, const QString &Name, const QRectF &Rect) : Kind(Kind), Name(Name), Rect(Rect) {}

  TzkRepElementKind Kind;
  QString Name;
  QRectF Rect;
  bool Enabled = true;
  QString Text;
  double FontSize = 10;
  bool Bold = false;
  Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter;
  bool WordWrap = false;
  // Whether the element's real height (text measured) grows the band.
  bool Grow = false;
  QColor Color = Qt::black;
  double PenWidth = 1;
  QImage Image;
  std::function<void(QPainter &, const QRectF &)> Draw;
  // The text's resources (pictures named in it) for RichText.
  std::vector<std::pair<QString, QImage>> Resources;

  // The designed font.
  QFont Font() const;
  // The font its text is drawn in on a device (the design's density when none): the designed
  // one, made smaller where the text would leave its box otherwise.
  QFont FittedFont(QPaintDevice *device = nullptr) const;
  // The text as drawn in that font: a line (or, wrapped, a word) still wider than the box ends
  // in "…" instead of running into its neighbour.
  QString FittedText(QPaintDevice *device = nullptr) const;
  // The height the element needs at its width.
  double NeededHeight(QPaintDevice *device = nullptr) const;
};

class TzkRepSection;

class TzkRepBand {
public:
  explicit TzkRepBand(const QString &Name, double Height) : Name(Name), Height(Height) {}

  QString Name;
  double Height;
  bool Enabled = true;
  // Prints once per item; a band without items prints once with an empty item.
  bool PerItem = false;
  QStringList Items;
  QColor Color;  // invalid: no background
  bool FrameTop = false;
  std::vector<std::unique_ptr<TzkRepElement>> Elements;
  // Fills the band from the item; clearing Print skips it.
  std::function<void(TzkRepBand &Band, const QString &Item, bool &Print)> BeforePrint;
  std::function<void(TzkRepBand &Band, bool Printed)> AfterPrint;

  TzkRepElement *Add(TzkRepElementKind Kind, const QString &Name, const QRectF &Rect);
  TzkRepElement *AddLabel(const QString &Name, const QRectF &Rect, const QString &Text, double Pt = 10,
                          bool Bold = false, Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter);
  TzkRepElement *Find(const QString &Name) const;
  // The height it prints with: its own, or more where growing elements need it.
  double PrintHeight(QPaintDevice *device = nullptr) const;
  // Its RichText element, when it has one.
  TzkRepElement *Flow() const;
};

class TzkRepSection {
public:
  TzkRepSection(const QString &Name, QPageLayout::Orientation Orientation);

  QString Name;
  QPageLayout::Orientation Orientation;
  // The designed page (A4 in the orientation) and the paper it prints on.
  QSizeF DesignMm;
  QPageSize Paper;
  QMarginsF MarginsMm{12.7, 6.35, 12.7, 6.35};
  int Columns = 1;
  TzkRepBand PageHeader{QStringLiteral("PageHeader"), 0};
  TzkRepBand PageFooter{QStringLiteral("PageFooter"), 0};
  // Printed below the page header on every page (column headings); off unless switched on.
  TzkRepBand ColumnHeader{QStringLiteral("ColumnHeader"), 0};
  std::vector<std::unique_ptr<TzkRepBand>> Bands;

  TzkRepBand *AddBand(const QString &Name, double Height);
  // The printable width of the designed page, in design pixels.
  double DesignBandWidth() const;
  // Ends the page after the band that prints now (called from a band's after-print step); the
  // next band starts a new page, and none is left empty at the end.
  void NewPage() { FbNewPage = true; }
  // Every band's height and every element's box multiplied by f (rounded); fonts stay.
  void Scale(double f);
  // Elements of every band (header and footer included) with this name.
  TzkRepElement *FindElement(const QString &Name) const;

private:
  friend class TzkRepPrinter;
  bool FbNewPage = false;
};

// The sections of one document, asked for when it is exported.
class TzkRepComposite {
public:
  QString Title;
  std::vector<TzkRepSection *> Reports;
  std::function<void(TzkRepComposite &)> OnAddReports;
  // Paints every section onto the writer, each from a new page. Throws Exception when the
  // writer cannot be painted on.
  void Export(QPdfWriter &Writer);
};

// Paints the composite into the PDF file sPath with the document information given, writing
// beside the file and putting it in its place only once whole, so that an earlier file survives
// a failure. Throws Exception when the file cannot be written.
void zkRepWritePDF(TzkRepComposite &Comp, const QString &sPath, const QString &sCreator, const QString &sTitle,
                   const QString &sSubject);
