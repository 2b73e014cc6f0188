/*
 * Lays out report sections as stacked bands and paints them onto a PDF whose resolution equals the
 * design's density, so one design unit is one device pixel. An export asks its callback for the
 * sections and hands them in turn to a single printer, which lets each body band's steps fill or
 * skip it and moves on to a new column or page when it does not fit. Frame bands are painted as a
 * page ends, so they can show what was printed on it. Band heights and painting use the same
 * text-fitting methods, which must stay in agreement.
 */
#include "output/zkRepBands.h"

#include "core/zkException.h"
#include "output/zkPdfInfo.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTextDocument>

#include <cmath>

namespace {

// Text is measured on a device of the design's density, so that widths agree with the page.
QPaintDevice &designDevice() {
  // Built on the first call and shared from then on. 96 / 0.0254 is 3779.5, so both axes get 3780
  // dots per metre, which font metrics read as about 96 dpi.
  static QImage img = [] {
    QImage i(1, 1, QImage::Format_RGB32);
    const int dpm = int(std::lround(kRepDesignDpi / 0.0254));
    i.setDotsPerMeterX(dpm);
    i.setDotsPerMeterY(dpm);
    return i;
  }();
  return img;
}

// Room kept free at the end of a text's box, so that a full cell never touches the next one.
constexpr double kRepTextPad = 3;
// The smallest size a text is made to fit its box with; what is still too wide at it is cut.
constexpr double kRepMinPt = 6;

// RichText, Image, Drawing and Line fall outside this test, so the fitting methods return their
// font and text unchanged.
bool isText(const TzkRepElement &e) {
  return e.Kind == TzkRepElementKind::Label || e.Kind == TzkRepElementKind::SysDate || e.Kind == TzkRepElementKind::Memo;
}

bool wraps(const TzkRepElement &e) { return e.WordWrap || e.Kind == TzkRepElementKind::Memo; }

int textFlags(const TzkRepElement &e) {
  int flags = int(e.Align);
  if (wraps(e)) flags |= Qt::TextWordWrap;
  return flags;
}

QString elementText(const TzkRepElement &e) {
  return e.Kind == TzkRepElementKind::SysDate ? QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) : e.Text;
}

// The part of a text's box its text takes, the pad taken off the side away from its alignment.
QRectF textBox(const TzkRepElement &e, const QRectF &r) {
  // A box no wider than the pad is left whole, since taking the pad off would turn its width
  // negative. At width 100 a right-aligned text gets 3 to 100, a centred one 1.5 to 98.5 and a
  // left-aligned one 0 to 97.
  if (r.width() <= kRepTextPad) return r;
  if (e.Align & Qt::AlignRight) return r.adjusted(kRepTextPad, 0, 0, 0);
  if (e.Align & Qt::AlignHCenter) return r.adjusted(kRepTextPad / 2, 0, -kRepTextPad / 2, 0);
  return r.adjusted(0, 0, -kRepTextPad, 0);
}

std::unique_ptr<QTextDocument> flowDocument(const TzkRepElement &e, QPaintDevice *device) {
  auto doc = std::make_unique<QTextDocument>();
  // The device comes first so that point sizes resolve at its density. With the margin at zero the
  // document's height is the height of the text alone, which the page arithmetic in the printer
  // relies on.
  doc->documentLayout()->setPaintDevice(device);
  doc->setDefaultFont(e.Font());
  doc->setDocumentMargin(0);
  // Pictures are registered under the names the HTML uses before that HTML is set, so the layout
  // can find them and take their sizes into account.
  for (const auto &[name, img] : e.Resources) doc->addResource(QTextDocument::ImageResource, QUrl(name), img);
  doc->setHtml(e.Text);
  doc->setTextWidth(e.Rect.width());
  return doc;
}

}  // namespace

double zkRepMmToPx(double mm) { return mm / 25.4 * kRepDesignDpi; }

QFont zkRepFont(double pt, bool bold) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPointSizeF(pt);
  f.setBold(bold);
  return f;
}

double zkRepTextWidth(const QString &text, const QFont &font) {
  return QFontMetricsF(font, &designDevice()).horizontalAdvance(text);
}

QImage zkRepLogo() {
  QImage img(348, 216, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2E, 0x6B, 0x3A));
  p.drawEllipse(QRectF(124, 16, 100, 100));
  p.setBrush(QColor(0xF2, 0xC1, 0x4E));
  p.drawEllipse(QRectF(154, 46, 40, 40));
  QFont f = zkRepFont(10, true);
  // The pixel size replaces the 10 points given above, so the lettering keeps its proportion to
  // the 348 x 216 picture whatever density the image reports.
  f.setPixelSize(34);
  p.setFont(f);
  p.setPen(QColor(0x2E, 0x6B, 0x3A));
  p.drawText(QRectF(0, 130, 348, 60), Qt::AlignCenter, QStringLiteral("Radodirovuda"));
  return img;
}

// --- elements and bands --------------------------------------------------------------------------

QFont TzkRepElement::Font() const { return zkRepFont(FontSize, Bold); }

// Tries the designed font and takes off half a point at a time until the text fits or 6 points is
// reached. From 7.2 the sizes tried are 7.2, 6.7 and 6.2, and then 6 is taken as it is, because
// the step is clamped. A font designed at 6 points or less is not changed.
QFont TzkRepElement::FittedFont(QPaintDevice *device) const {
  QFont f = Font();
  const QString text = elementText(*this);
  if (!isText(*this) || Rect.width() <= 0 || text.isEmpty()) return f;
  QPaintDevice *dev = device ? device : &designDevice();
  const double room = textBox(*this, Rect).width();
  static const QRegularExpression space(QStringLiteral("\\s+"));
  // A line wider than the box does not fit; wrapped, no word may be, and a text that does not
  // grow its band must not need more than the box's height either.
  auto fits = [&](const QFont &font) {
    const QFontMetricsF fm(font, dev);
    const QStringList parts = wraps(*this) ? text.split(space, Qt::SkipEmptyParts) : text.split(u'\n');
    for (const QString &part : parts)
      if (fm.horizontalAdvance(part) > room) return false;
    // The box used for measuring is practically unlimited in height, so the result is the full
    // height of the wrapped text. Half a pixel of tolerance keeps rounding in the metrics from
    // shrinking a text that really fits.
    if (wraps(*this) && !Grow && Rect.height() > 0)
      return fm.boundingRect(QRectF(0, 0, room, 1e6), textFlags(*this), text).height() <= Rect.height() + 0.5;
    return true;
  };
  while (f.pointSizeF() > kRepMinPt && !fits(f)) f.setPointSizeF(std::max(kRepMinPt, f.pointSizeF() - 0.5));
  return f;
}

// Works on the font that FittedFont settles on, so the ellipsis appears only where shrinking was
// not enough. Both calls must get the same device, or the widths compared here would not be those
// the text is drawn with.
QString TzkRepElement::FittedText(QPaintDevice *device) const {
  const QString text = elementText(*this);
  if (!isText(*this) || Rect.width() <= 0 || text.isEmpty()) return text;
  QPaintDevice *dev = device ? device : &designDevice();
  const QFontMetricsF fm(FittedFont(dev), dev);
  const double room = textBox(*this, Rect).width();
  const auto cut = [&](const QString &part) {
    return fm.horizontalAdvance(part) > room ? fm.elidedText(part, Qt::ElideRight, room) : part;
  };
  QStringList lines = text.split(u'\n');
  for (QString &line : lines) {
    if (!wraps(*this)) {
      line = cut(line);
      continue;
    }
    // Wrapped text breaks between words only: a word wider than the box is cut on its own.
    QStringList words = line.split(u' ');
    // Splitting on single spaces keeps empty parts, so runs of spaces survive the join below.
    for (QString &word : words) word = cut(word);
    line = words.join(u' ');
  }
  return lines.join(u'\n');
}

// Only Memo and RichText are measured; the other kinds report the height of their box. The Memo
// case repeats the font, flags and padded width used in painting, so a band grown to this height
// holds the lines as they will wrap.
double TzkRepElement::NeededHeight(QPaintDevice *device) const {
  QPaintDevice *dev = device ? device : &designDevice();
  switch (Kind) {
    case TzkRepElementKind::Memo: {
      const QFontMetricsF fm(FittedFont(dev), dev);
      return fm.boundingRect(QRectF(0, 0, textBox(*this, Rect).width(), 1e6), textFlags(*this), FittedText(dev)).height();
    }
    case TzkRepElementKind::RichText: return flowDocument(*this, dev)->size().height();
    default: return Rect.height();
  }
}

TzkRepElement *TzkRepBand::Add(TzkRepElementKind Kind, const QString &Name, const QRectF &Rect) {
  // The band owns the element. The returned pointer stays valid while more are added, because the
  // vector moves the owning pointers and not the elements themselves.
  Elements.push_back(std::make_unique<TzkRepElement>(Kind, Name, Rect));
  return Elements.back().get();
}

TzkRepElement *TzkRepBand::AddLabel(const QString &Name, const QRectF &Rect, const QString &Text, double Pt, bool Bold,
                                    Qt::Alignment Align) {
  TzkRepElement *e = Add(TzkRepElementKind::Label, Name, Rect);
  e->Text = Text;
  e->FontSize = Pt;
  e->Bold = Bold;
  e->Align = Align;
  return e;
}

TzkRepElement *TzkRepBand::Find(const QString &Name) const {
  for (const auto &e : Elements)
    if (e->Name == Name) return e.get();
  return nullptr;
}

// The height can grow but does not go below the designed one. A band 20 high with a growing memo
// at top 4 that needs 30 prints at 4 + 30 + 2 = 36. The result depends on the current texts, so it
// has to be asked for after BeforePrint has filled them.
double TzkRepBand::PrintHeight(QPaintDevice *device) const {
  double h = Height;
  for (const auto &e : Elements)
    if (e->Enabled && e->Grow) h = std::max(h, e->Rect.top() + e->NeededHeight(device) + 2);
  return h;
}

// The first enabled RichText element decides that the whole band is printed as flowing text; a
// disabled one leaves it an ordinary band.
TzkRepElement *TzkRepBand::Flow() const {
  for (const auto &e : Elements)
    if (e->Enabled && e->Kind == TzkRepElementKind::RichText) return e.get();
  return nullptr;
}

// --- sections ------------------------------------------------------------------------------------

TzkRepSection::TzkRepSection(const QString &Name, QPageLayout::Orientation Orientation)
    : Name(Name), Orientation(Orientation), Paper(QPageSize::A4) {
  DesignMm = Orientation == QPageLayout::Portrait ? QSizeF(210, 297) : QSizeF(297, 210);
  // The frame bands are switched on by whoever gives them content.
  PageHeader.Enabled = PageFooter.Enabled = ColumnHeader.Enabled = false;
}

TzkRepBand *TzkRepSection::AddBand(const QString &Name, double Height) {
  Bands.push_back(std::make_unique<TzkRepBand>(Name, Height));
  return Bands.back().get();
}

// Portrait A4 with the default margins leaves 210 - 25.4 = 184.6 mm, which is 697.7 pixels and is
// floored to 697, so that content of this width stays inside the printable area.
double TzkRepSection::DesignBandWidth() const {
  return std::floor(zkRepMmToPx(DesignMm.width() - MarginsMm.left() - MarginsMm.right()));
}

// Overwrites the stored geometry, so repeated calls multiply and round again: a height of 3 scaled
// by 0.5 becomes 2, and scaling that by 2 gives 4, not 3. Margins, paper and pen widths are left
// as they are.
void TzkRepSection::Scale(double f) {
  auto scaleBand = [f](TzkRepBand &b) {
    b.Height = std::round(b.Height * f);
    for (const auto &e : b.Elements) {
      const QRectF r = e->Rect;
      e->Rect = QRectF(std::round(r.left() * f), std::round(r.top() * f), std::round(r.width() * f),
                       std::round(r.height() * f));
    }
  };
  scaleBand(PageHeader);
  scaleBand(PageFooter);
  scaleBand(ColumnHeader);
  for (const auto &b : Bands) scaleBand(*b);
}

// Names need not be unique across bands; the first match wins, with the frame bands searched
// before the body bands in their printing order.
TzkRepElement *TzkRepSection::FindElement(const QString &Name) const {
  if (TzkRepElement *e = PageHeader.Find(Name)) return e;
  if (TzkRepElement *e = PageFooter.Find(Name)) return e;
  if (TzkRepElement *e = ColumnHeader.Find(Name)) return e;
  for (const auto &b : Bands)
    if (TzkRepElement *e = b->Find(Name)) return e;
  return nullptr;
}

// --- painting ------------------------------------------------------------------------------------

class TzkRepPrinter {
public:
  explicit TzkRepPrinter(QPdfWriter &w) : w_(w) {}
  // Ending the painter completes the document, so the printer has to be destroyed while its writer
  // still exists.
  ~TzkRepPrinter() {
    if (p_.isActive()) p_.end();
  }

  void Section(TzkRepSection &s) {
    s_ = &s;
    s.FbNewPage = false;
    // The layout must be set before the painter begins or the next page is started, because a page
    // takes its size and orientation at that moment. This lets portrait and landscape sections
    // share one document.
    w_.setPageLayout(QPageLayout(s.Paper, s.Orientation, s.MarginsMm, QPageLayout::Millimeter));
    if (!p_.isActive()) {
      if (!p_.begin(&w_)) throw Exception(QStringLiteral("Kan inte skriva PDF-filen"));
    } else {
      w_.newPage();
    }
    startPage();
    for (const auto &band : s.Bands) {
      if (!band->Enabled) continue;
      // A PerItem band with an empty list prints nothing, while a plain band runs once with a null
      // string. The list is a copy, so a step that changes the band's Items does not disturb the
      // loop.
      const QStringList items = band->PerItem ? band->Items : QStringList{QString()};
      for (const QString &item : items) {
        // A page that was ended is finished before the next band is filled, so that its header
        // shows what was current on it; the next page starts only when something prints on it.
        if (s.FbNewPage && pageOpen_) {
          endPage();
          pageOpen_ = false;
        }
        bool print = true;
        if (band->BeforePrint) band->BeforePrint(*band, item, print);
        if (print) {
          if (!pageOpen_) {
            w_.newPage();
            startPage();
          }
          printBand(*band);
        }
        // Runs for skipped bands too, with false. A NewPage call made here only sets a flag, which
        // is acted on at the next pass of the loop; after the last band nothing reads it, so no
        // blank page follows.
        if (band->AfterPrint) band->AfterPrint(*band, print);
      }
    }
    if (pageOpen_) endPage();
  }

private:
  // These sizes cover the area inside the margins in the writer's pixels. They are computed on
  // demand because sections can differ in paper and orientation.
  double pageWidth() const { return w_.pageLayout().paintRectPixels(w_.resolution()).width(); }
  double pageHeight() const { return w_.pageLayout().paintRectPixels(w_.resolution()).height(); }
  double headerHeight() const { return s_->PageHeader.Enabled ? s_->PageHeader.PrintHeight(&w_) : 0; }
  double bodyTop() const {
    return headerHeight() + (s_->ColumnHeader.Enabled ? s_->ColumnHeader.PrintHeight(&w_) : 0);
  }
  // Room for the frame bands is taken from their height at the time of asking, before their own
  // BeforePrint has run for the page, so they should have their final height when the page starts.
  double bodyBottom() const { return pageHeight() - (s_->PageFooter.Enabled ? s_->PageFooter.PrintHeight(&w_) : 0); }
  double columnWidth() const { return pageWidth() / std::max(1, s_->Columns); }

  void startPage() {
    pageOpen_ = true;
    y_ = bodyTop();
    col_ = 0;
    used_ = false;
    s_->FbNewPage = false;
  }
  // Painting the frame last is possible because its places do not depend on the body: the header
  // is at 0, the column headings below it and the footer at the bottom of the body.
  void endPage() {
    if (s_->PageHeader.Enabled) printFrameBand(s_->PageHeader, 0);
    if (s_->ColumnHeader.Enabled) printFrameBand(s_->ColumnHeader, headerHeight());
    if (s_->PageFooter.Enabled) printFrameBand(s_->PageFooter, bodyBottom());
  }
  void nextPage() {
    endPage();
    w_.newPage();
    startPage();
  }
  void printFrameBand(TzkRepBand &b, double top) {
    bool print = true;
    if (b.BeforePrint) b.BeforePrint(b, QString(), print);
    if (print) paintBand(b, QPointF(0, top), pageWidth(), b.PrintHeight(&w_));
    if (b.AfterPrint) b.AfterPrint(b, print);
  }

  void printBand(TzkRepBand &b) {
    if (TzkRepElement *flow = b.Flow()) {
      printFlowBand(b, *flow);
      return;
    }
    const double h = b.PrintHeight(&w_);
    // The used_ test lets a band taller than the page print on a fresh one instead of breaking
    // forever. With the body ending at 1000, a band of 30 at 980 would reach 1010, so it goes to
    // the top of the next column, or to a new page after the last column.
    if (used_ && y_ + h > bodyBottom()) {
      if (col_ + 1 < s_->Columns) {
        ++col_;
        y_ = bodyTop();
      } else {
        nextPage();
      }
    }
    paintBand(b, QPointF(col_ * columnWidth(), y_), columnWidth(), h);
    y_ += h;
    used_ = true;
  }

  // A band of flowing text: where it does not fit below what the page holds it starts a page
  // of its own, and text longer than a page goes on over the following pages.
  void printFlowBand(TzkRepBand &b, TzkRepElement &flow) {
    // Laid out on the writer itself, so that line breaks and height are those of the printed page.
    auto doc = flowDocument(flow, &w_);
    const double bodyH = bodyBottom() - bodyTop() - flow.Rect.top();
    double h = flow.Rect.top() + doc->size().height();
    if (used_ && y_ + h > bodyBottom()) nextPage();
    if (h <= bodyBottom() - y_) {
      paintBand(b, QPointF(0, y_), pageWidth(), std::max(h, b.Height));
      y_ += std::max(h, b.Height);
      used_ = true;
      return;
    }
    // Giving the document a page height makes Qt break it between lines at multiples of bodyH, so
    // the slices painted below do not cut through a line.
    doc->setPageSize(QSizeF(flow.Rect.width(), bodyH));
    const int pages = doc->pageCount();
    for (int i = 0; i < pages; ++i) {
      if (i > 0) nextPage();
      p_.save();
      // Shifts the document up by the slices already printed. With bodyH 900 the second page moves
      // it up 900 and draws 900 to 1800, which lands at the same place on the page as the first
      // slice.
      p_.translate(flow.Rect.left(), y_ + flow.Rect.top() - i * bodyH);
      doc->drawContents(&p_, QRectF(0, i * bodyH, flow.Rect.width(), bodyH));
      p_.restore();
    }
    // Leaves the position below the last slice, so the next band can follow on the same page. A
    // text 2000 high in slices of 900 takes three pages and uses 200 on the last.
    y_ += std::min(bodyH, doc->size().height() - (pages - 1) * bodyH) + flow.Rect.top();
    used_ = true;
  }

  void paintBand(const TzkRepBand &b, const QPointF &at, double width, double height) {
    // Elements are placed relative to the band's corner. Saving and restoring the painter keeps
    // that shift, and pens set inside, from reaching the next band.
    p_.save();
    p_.translate(at);
    if (b.Color.isValid()) p_.fillRect(QRectF(0, 0, width, height), b.Color);
    if (b.FrameTop) {
      p_.setPen(QPen(Qt::black, 1));
      p_.drawLine(QPointF(0, 0), QPointF(width, 0));
    }
    for (const auto &e : b.Elements)
      if (e->Enabled) paintElement(*e);
    p_.restore();
  }

  void paintElement(const TzkRepElement &e) {
    switch (e.Kind) {
      case TzkRepElementKind::Label:
      case TzkRepElementKind::SysDate:
      case TzkRepElementKind::Memo: {
        // Measured on the writer, whose text is what the page shows.
        const QString text = e.FittedText(&w_);
        const QFont font = e.FittedFont(&w_);
        p_.setFont(font);
        p_.setPen(e.Color);
        QRectF r = e.Rect;
        // The box grows before the text is placed, so that a vertically centred or bottom-aligned
        // memo is aligned within its real height.
        if (e.Kind == TzkRepElementKind::Memo) r.setHeight(std::max(r.height(), e.NeededHeight(&w_)));
        // A label without a width is as wide as its text.
        if (r.width() <= 0)
          r.setWidth(QFontMetricsF(font, &w_).horizontalAdvance(text) + 2);
        else
          r = textBox(e, r);
        p_.drawText(r, textFlags(e) | Qt::TextDontClip, text);
        break;
      }
      case TzkRepElementKind::Image:
        if (!e.Image.isNull()) p_.drawImage(e.Rect, e.Image);
        break;
      case TzkRepElementKind::Drawing:
        if (e.Draw) {
          p_.save();
          // The callback may change the painter freely, since the state is restored after it.
          e.Draw(p_, e.Rect);
          p_.restore();
        }
        break;
      case TzkRepElementKind::RichText: {
        auto doc = flowDocument(e, &w_);
        p_.save();
        p_.translate(e.Rect.topLeft());
        doc->drawContents(&p_);
        p_.restore();
        break;
      }
      case TzkRepElementKind::Line:
        p_.setPen(QPen(e.Color, e.PenWidth));
        // Only the top edge of the box counts; its height has no effect.
        p_.drawLine(QPointF(e.Rect.left(), e.Rect.top()), QPointF(e.Rect.right(), e.Rect.top()));
        break;
    }
  }

  QPdfWriter &w_;
  QPainter p_;
  TzkRepSection *s_ = nullptr;
  double y_ = 0;
  int col_ = 0;
  bool used_ = false;
  bool pageOpen_ = false;
};

void TzkRepComposite::Export(QPdfWriter &Writer) {
  // The list is rebuilt on each export, so sections put in it beforehand are dropped. The
  // composite does not own them, and they must live until the export returns.
  Reports.clear();
  if (OnAddReports) OnAddReports(*this);
  // Set before the painter begins, because the positions and sizes in the bands are used as device
  // pixels without conversion.
  Writer.setResolution(int(kRepDesignDpi));
  TzkRepPrinter printer(Writer);
  if (Reports.empty()) {
    // An empty document still has its one blank page.
    QPainter p;
    if (!p.begin(&Writer)) throw Exception(QStringLiteral("Kan inte skriva PDF-filen"));
    return;
  }
  for (TzkRepSection *s : Reports) printer.Section(*s);
}

void zkRepWritePDF(TzkRepComposite &Comp, const QString &sPath, const QString &sCreator, const QString &sTitle,
                   const QString &sSubject) {
  // Opened before anything is laid out, so an unwritable target fails early. If an exception
  // leaves this function before the commit, the pending data is discarded and the file at the path
  // is not touched.
  QSaveFile file(sPath);
  if (!file.open(QIODevice::WriteOnly)) throw Exception(QDir::toNativeSeparators(sPath) + QStringLiteral(": ") + file.errorString());
  // Qt's writer cannot set the subject: its document goes to a scratch file first, and from
  // there to the target with the subject put in.
  QTemporaryFile raw;
  if (!raw.open()) throw Exception(QDir::toNativeSeparators(raw.fileTemplate()) + QStringLiteral(": ") + raw.errorString());
  {
    // The inner scope destroys the writer before the scratch file is flushed and copied, so
    // nothing is still to be written by it.
    QPdfWriter writer(&raw);
    writer.setCreator(sCreator);
    writer.setTitle(sTitle);
    Comp.Export(writer);
  }
  if (!raw.flush()) throw Exception(QDir::toNativeSeparators(raw.fileName()) + QStringLiteral(": ") + raw.errorString());
  zkPdfInfoCopy(raw.fileName(), file, {{QByteArrayLiteral("/Subject"), sSubject}});
  if (!file.commit()) throw Exception(QDir::toNativeSeparators(sPath) + QStringLiteral(": ") + file.errorString());
}
