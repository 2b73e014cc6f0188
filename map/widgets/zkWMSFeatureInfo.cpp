/*
 * Builds a tabbed window whose ten pages are filled one after another from text answers, vector
 * shapes and raster cells. FiFeature is the last page handed out and FiCurrent the page being
 * written: a setter advances the first, has SelectPage empty and show that page, then writes to it
 * through addLine and the link list. Field lines wait in FlstLines until linesFlush, while
 * FiNameWidth gathers the longest name for SetTabStops. For a shape the page keeps a layer handle
 * and a uid, from which pageShow finds the shape again for the blink and zoom buttons.
 */
#include "map/widgets/zkWMSFeatureInfo.h"

#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "editing/zkFormatFloat.h"
#include "core/widgets/zkShapeForm.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerPixel.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "map/zkWMSFeatureInfoAnswer.h"
#include "platform/DesktopOpen.h"
#include "platform/Exception.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/WindowPlace.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextOption>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Only the start of the value counts, so a value with words before its address stays an ordinary
// text field.
bool isLinkValue(const QString &s) {
  return s.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         s.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// A tab goes before the name as well as before the value, to match the two stops of SetTabStops:
// "Namn" and "7" give tab, "Namn:", tab, "7".
QString fieldLine(const QString &sName, const QString &sValue) {
  return QLatin1Char('\t') + sName + QLatin1String(":\t") + sValue;
}

}  // namespace

TfrmWMSFeatureInfo::TfrmWMSFeatureInfo(QWidget *Owner) : QWidget(Owner, Qt::Window) {
  setObjectName(QStringLiteral("frmWMSFeatureInfo"));
  setWindowTitle(QStringLiteral("Information om geografiskt objekt"));
  resize(480, 420);
  auto *lay = new QVBoxLayout(this);
  pcMain = Named(new QTabWidget(this), "pcMain");
  lay->addWidget(pcMain, 1);
  // Pages count from 1, as in their object names, so slot 0 of the Farr arrays stays empty.
  for (int n = 1; n <= PageCount; ++n) {
    auto *ts = new QWidget;
    ts->setObjectName(QStringLiteral("tsFeature%1").arg(n));
    auto *v = new QVBoxLayout(ts);
    auto *memo = new QPlainTextEdit(ts);
    memo->setObjectName(QStringLiteral("memoInfo%1").arg(n));
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    v->addWidget(memo, 1);
    auto *pan = new QWidget(ts);
    pan->setObjectName(QStringLiteral("panURL%1").arg(n));
    auto *pv = new QVBoxLayout(pan);
    pv->setContentsMargins(0, 0, 0, 0);
    auto *hdr = new QLabel(QStringLiteral("URL:er att öppnas i webbläsare (klicka på länken nedan)"), pan);
    hdr->setObjectName(QStringLiteral("hdrURL%1").arg(n));
    auto *lb = new QListWidget(pan);
    lb->setObjectName(QStringLiteral("lbURL%1").arg(n));
    lb->setMaximumHeight(90);
    pv->addWidget(hdr);
    pv->addWidget(lb);
    v->addWidget(pan);
    pcMain->addTab(ts, QStringLiteral("Info"));
    FarrtsFeature[n] = ts;
    FarrmemoInfo[n] = memo;
    FarrpanURL[n] = pan;
    FarrhdrURL[n] = hdr;
    FarrlbURL[n] = lb;
    connect(lb, &QListWidget::itemClicked, this, [this, n] { lbURLClick(n); });
  }
  auto *buttons = new QHBoxLayout;
  btnBlink = Named(new QPushButton(QStringLiteral("Blinka i kartan"), this), "btnBlink");
  btnZoomTo = Named(new QPushButton(QStringLiteral("Zooma till"), this), "btnZoomTo");
  btnClose = Named(new QPushButton(QStringLiteral("&Stäng"), this), "btnClose");
  buttons->addWidget(btnBlink);
  buttons->addWidget(btnZoomTo);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  lay->addLayout(buttons);
  connect(btnClose, &QPushButton::clicked, this, &TfrmWMSFeatureInfo::btnCloseClick);
  connect(btnBlink, &QPushButton::clicked, this, &TfrmWMSFeatureInfo::btnBlinkClick);
  connect(btnZoomTo, &QPushButton::clicked, this, &TfrmWMSFeatureInfo::btnZoomToClick);

  // Translated here: page 1 gets the language's caption, and every page is numbered after it.
  FShapeForm = new TzkShapeForm(this);
  FShapeForm->Open();
  PlaceWhenFirstShown(this);
  // Read before the loop renames page 1; taken inside it, the caption would already be "Info1" and
  // page 2 would become "Info12".
  const QString sCaption = pcMain->tabText(0);
  for (int n = 1; n <= PageCount; ++n) {
    const int i = pcMain->indexOf(FarrtsFeature[n]);
    pcMain->setTabText(i, sCaption + QString::number(n));
    pcMain->setTabVisible(i, false);
    if (n > 1) FarrhdrURL[n]->setText(FarrhdrURL[1]->text());
  }
  // The page is found by its widget, not by its tab index. An index of -1 has no widget and so
  // matches no page.
  connect(pcMain, &QTabWidget::currentChanged, this, [this](int i) {
    for (int n = 1; n <= PageCount; ++n)
      if (pcMain->widget(i) == FarrtsFeature[n]) pageShow(n);
  });
  Clear();
}

TfrmWMSFeatureInfo::~TfrmWMSFeatureInfo() {
  if (FShapeForm) FShapeForm->Save();
}

// Once ten pages are in use the value stays at 10, so a further result overwrites the last page.
// Clear writes the 0 for "no page yet" directly, as it could not pass this clamp.
void TfrmWMSFeatureInfo::SetFeature(int Value) { FiFeature = std::clamp(Value, 1, PageCount); }

// Makes page n the target of addLine, AddFieldLine and SetTabStops, which all write to FiCurrent.
// With bClear false the page is brought forward with its contents and its shape reference intact.
void TfrmWMSFeatureInfo::SelectPage(int n, bool bClear) {
  FiCurrent = std::clamp(n, 1, PageCount);
  if (bClear) {
    FarrmemoInfo[FiCurrent]->clear();
    FarrpanURL[FiCurrent]->hide();
    FarrlbURL[FiCurrent]->clear();
    // A uid of 0 means the page has no shape, since pageShow looks one up only for a uid above 0.
    FarrUID[FiCurrent] = 0;
    FarrLayer[FiCurrent] = {};
  }
  const int i = pcMain->indexOf(FarrtsFeature[FiCurrent]);
  pcMain->setTabVisible(i, true);
  pcMain->setCurrentIndex(i);
  // Called directly because currentChanged is not emitted when this tab was the current one
  // already, and the buttons would then keep the state of the old contents.
  pageShow(FiCurrent);
}

void TfrmWMSFeatureInfo::Clear() {
  for (int n = 1; n <= PageCount; ++n) {
    // SelectPage also shows the tab it empties, so the tab has to be hidden after it and not
    // before.
    SelectPage(n, true);
    pcMain->setTabVisible(pcMain->indexOf(FarrtsFeature[n]), false);
  }
  // The next setter adds 1 to this and so starts again at page 1.
  FiFeature = 0;
  FShape4Page = nullptr;
  btnBlink->hide();
  btnZoomTo->hide();
}

void TfrmWMSFeatureInfo::hideEvent(QHideEvent *Event) {
  QWidget::hideEvent(Event);
  // A spontaneous hide comes from the window system, for example when the window is minimised; the
  // pages must survive that. Only a hide by the program itself empties them.
  if (!Event->spontaneous()) Clear();
}

void TfrmWMSFeatureInfo::Refresh() {
  update();
  pageShow(FiCurrent);
}

void TfrmWMSFeatureInfo::addLine(const QString &s) { FarrmemoInfo[FiCurrent]->appendPlainText(s); }

void TfrmWMSFeatureInfo::linkPanelShow() { FarrpanURL[FiCurrent]->setVisible(FarrlbURL[FiCurrent]->count() > 0); }

// Sorts a field by its value. An address goes straight to the link list without its name and does
// not widen the name column; anything else is held back in FlstLines, so that the caller can still
// decide on a heading above it.
void TfrmWMSFeatureInfo::AddFieldLine(const QString &sName, const QString &sValue) {
  if (isLinkValue(sValue)) {
    FarrlbURL[FiCurrent]->addItem(sValue);
    return;
  }
  FiNameWidth = std::max(FiNameWidth, int(sName.length()));
  FlstLines << fieldLine(sName, sValue);
}

void TfrmWMSFeatureInfo::linesFlush() {
  for (const QString &s : FlstLines) addLine(s);
  FlstLines.clear();
}

// Sets the value column just right of the longest name, where w is that name's length in
// characters. The extra character makes room for the colon: with w = 10 and an X 8 pixels wide the
// stop lies at 88. A w of 0, as after a plain-text answer, leaves the stops alone.
void TfrmWMSFeatureInfo::SetTabStops(int w) {
  if (w < 1) return;
  QPlainTextEdit *memo = FarrmemoInfo[FiCurrent];
  const int cw = QFontMetrics(memo->font()).horizontalAdvance(QLatin1Char('X'));
  QTextOption opt = memo->document()->defaultTextOption();
  opt.setTabs({QTextOption::Tab(2, QTextOption::LeftTab), QTextOption::Tab(qreal(cw) * (w + 1), QTextOption::LeftTab)});
  memo->document()->setDefaultTextOption(opt);
  memo->viewport()->update();
}

void TfrmWMSFeatureInfo::SetFeatureInfo(const QString &Value) {
  const QString text = Value.trimmed();
  FsFeatureInfo = text;
  // A blank answer uses up no page.
  if (text.isEmpty()) return;
  SetFeature(FiFeature + 1);
  SelectPage(FiFeature, true);
  FiNameWidth = 0;
  FlstLines.clear();

  const TzkFeatureInfoAnswer answer = zkFeatureInfoRead(text);
  // An answer that cannot be read leaves its page empty.
  if (answer.Kind == TzkFeatureInfoKind::Unreadable) return;
  if (answer.Kind == TzkFeatureInfoKind::Fields) {
    // The name is joined to FsLayerCaption itself and remains there after this call. Trimming
    // removes the leading blank when no caption was set.
    if (answer.LayerName) FsLayerCaption = (FsLayerCaption + QLatin1Char(' ') + *answer.LayerName).trimmed();
    for (const auto &[name, value] : answer.Fields) AddFieldLine(name, value);
    // The heading is written only above text fields; an answer whose fields are all addresses
    // shows just its links.
    if (!FlstLines.isEmpty() && !FsLayerCaption.isEmpty()) addLine(FsLayerCaption + QLatin1Char(':'));
    linesFlush();
  } else {
    // Plain text keeps every line in the memo, and a line with an address is listed as a link too,
    // from the address to the end of the line. A line ending in a colon is not listed. Trimming
    // also removes the carriage return left by splitting at the line feed.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
      const QString s = line.trimmed();
      const QString up = s.toUpper();
      qsizetype p = up.indexOf(QLatin1String("HTTP://"));
      if (p < 0) p = up.indexOf(QLatin1String("HTTPS://"));
      if (p >= 0 && !s.endsWith(QLatin1Char(':'))) FarrlbURL[FiCurrent]->addItem(s.mid(p).trimmed());
      addLine(s);
    }
  }
  linkPanelShow();
  SetTabStops(FiNameWidth);
}

// The page is taken before the shape is checked, which is why null still gives an empty page.
// Fields come first, then the coordinate system, the measures for the shape's type and the point
// count of each part.
void TfrmWMSFeatureInfo::SetShape(TGIS_Shape *Value) {
  SetFeature(FiFeature + 1);
  SelectPage(FiFeature, true);
  FShape = Value;
  TGIS_LayerVector *lay = Value ? Value->Layer() : nullptr;
  if (!lay) return;
  FiNameWidth = 0;
  // Stored for pageShow, which asks the layer for the shape anew instead of relying on a pointer
  // that may have gone stale.
  FarrUID[FiCurrent] = Value->Uid();
  FarrLayer[FiCurrent] = TGIS_LayerHandle(lay);
  addLine(lay->Caption() + QLatin1Char(':'));
  FlstLines.clear();
  for (int i = 0; i < lay->FieldCount(); ++i) {
    const QString sName = lay->FieldInfo(i).Name;
    AddFieldLine(sName, Value->GetFieldAsString(sName).trimmed());
  }
  linesFlush();
  addLine(fieldLine(TxtMapGridCoordSys, lay->CS() ? lay->CS()->Description() : QString()));
  // This line bypasses AddFieldLine, so its caption must be counted here: with "ID" as the longest
  // field name, "Koordinatsystem" raises the width from 2 to 15.
  FiNameWidth = std::max(FiNameWidth, int(TxtMapGridCoordSys.length()));
  switch (Value->ShapeType()) {
  case TGIS_ShapeType::Point: {
    const TGIS_Point p = Value->GetFirstPoint();
    addLine(fieldLine(TxtMapGridEastWest, zkFormatFloatShown(QStringLiteral("%.1f"), p.X)));
    addLine(fieldLine(TxtMapGridNorthSouth, zkFormatFloatShown(QStringLiteral("%.1f"), p.Y)));
    break;
  }
  case TGIS_ShapeType::Arc:
    addLine(fieldLine(TxtMapGridLengthCaption, zkFormatFloatShown(QStringLiteral("%.1f m"), Value->Length())));
    break;
  case TGIS_ShapeType::Polygon:
    addLine(fieldLine(TxtMapGridPerimeterCaption, zkFormatFloatShown(QStringLiteral("%.1f m"), Value->Length())));
    addLine(fieldLine(TxtMapGridAreaCaption, zkFormatFloatShown(QStringLiteral("%.1f m²"), Value->Area())));
    break;
  default: break;
  }
  for (int i = 0; i < Value->GetNumParts(); ++i) {
    QString sPart = TxtMapGridPartSize;
    // Parts are shown counting from 1. Replacing the mark as text, not as a format, leaves a
    // translation without "%d" simply unchanged.
    sPart.replace(QLatin1String("%d"), QString::number(i + 1));
    addLine(fieldLine(sPart, QString::number(Value->GetPartSize(i))));
  }
  linkPanelShow();
  SetTabStops(FiNameWidth);
  // The call within SelectPage came while the uid was still 0 and hid the buttons; now that uid
  // and layer are stored they can appear.
  pageShow(FiCurrent);
}

void TfrmWMSFeatureInfo::PixelInfoSet(TGIS_LayerPixel *layPix, const TGIS_Point &Pnt, const TGIS_CSCoordinateSystem *cs) {
  if (!layPix) return;
  TGIS_Color color;
  std::vector<double> values;
  try {
    // Asked before a page is taken, so a click outside the raster leaves the existing pages
    // untouched.
    if (!layPix->Locate(Pnt, color, values, cs)) return;
  } catch (const Exception &) {
    return;  // a point the layer's system cannot take lies outside the raster
  }
  SetFeature(FiFeature + 1);
  SelectPage(FiFeature, true);
  addLine(FsLayerCaption);
  QString s = QStringLiteral("\nPixelvärden:");
  // Bands count from 0 and values lose their decimals: 12.4 and 200 give "Band0 = 12  Band1 =
  // 200".
  for (size_t i = 0; i < values.size(); ++i) s += QString::asprintf("  Band%d = %.0f", int(i), values[i]);
  addLine(s);
  addLine(QString());
  // Red, green and blue are the three low bytes, from high to low: 0xFF336699 gives 51, 102 and
  // 153. The top byte is not shown.
  const uint32_t c = color.ARGB;
  addLine(QStringLiteral("Skärmfärg: Röd = %1  Grön = %2  Blå = %3")
              .arg((c >> 16) & 0xFF)
              .arg((c >> 8) & 0xFF)
              .arg(c & 0xFF));
}

void TfrmWMSFeatureInfo::ShapeListSet(const std::vector<TGIS_Shape *> &Value) {
  if (Value.empty()) return;
  // With seven pages used, three shapes fill pages 8 to 10, but four clear the window and fill
  // pages 1 to 4. The room is worked out again below, after Clear has reset FiFeature; of twelve
  // shapes the first ten are shown.
  if (int(Value.size()) > PageCount - FiFeature) Clear();
  const size_t n = std::min(Value.size(), size_t(PageCount - FiFeature));
  for (size_t i = 0; i < n; ++i) SetShape(Value[i]);
}

void TfrmWMSFeatureInfo::pageShow(int n) {
  FShape4Page = nullptr;
  // The layer may have been freed or left the map since the page was made: it is only asked
  // while the map still holds it.
  TGIS_LayerVector *lay = FarrLayer[n].As<TGIS_LayerVector>();
  const TGIS_ViewerWnd *viewer = zkDefs ? zkDefs->ViewerWnd() : nullptr;
  // Without a viewer to ask, a living layer counts as being in the map.
  const bool bInMap = lay && (!viewer || viewer->IndexOf(lay) >= 0);
  if (bInMap && FarrUID[n] > 0) FShape4Page = lay->GetShape(FarrUID[n]);
  btnBlink->setVisible(FShape4Page != nullptr);
  btnZoomTo->setVisible(FShape4Page != nullptr);
}

// Closing hides the window, and hideEvent then empties the pages.
void TfrmWMSFeatureInfo::btnCloseClick() { close(); }

void TfrmWMSFeatureInfo::btnBlinkClick() {
  if (FShape4Page && zkDefs) zkDefsWindows(zkDefs).ShapeBlink(FShape4Page);
}

void TfrmWMSFeatureInfo::btnZoomToClick() {
  if (!FShape4Page || !FShape4Page->Layer()) return;
  TGIS_ViewerBase *viewer = FShape4Page->Layer()->Viewer();
  if (!viewer) return;
  const TGIS_CSCoordinateSystem *csLay = FShape4Page->Layer()->CS().get();
  const TGIS_CSCoordinateSystem *csView = viewer->CS().get();
  // If either side has no coordinate system there is nothing to convert between, and the
  // coordinates are used as they are.
  const bool bSame = !csLay || !csView || GisIsSameCS(csLay, csView);
  try {
    if (FShape4Page->ShapeType() == TGIS_ShapeType::Point) {
      const TGIS_Point p = FShape4Page->GetFirstPoint();
      viewer->SetCenter(bSame ? p : csView->FromCS(*csLay, p));
      // A point has no extent to fit, so the zoom changes only when the map is very far out: 1e-5
      // becomes 2e-4, while 1e-3 is kept.
      if (viewer->Zoom() < 5e-5) viewer->SetZoom(2e-4);
    } else {
      const TGIS_Extent e = FShape4Page->Extent();
      viewer->SetVisibleExtent(bSame ? e : csView->ExtentFromCS(*csLay, e));
    }
  } catch (const Exception &) {
    // a shape the map's system cannot take stays where it is
  }
}

void TfrmWMSFeatureInfo::lbURLClick(int n) {
  const QListWidgetItem *it = FarrlbURL[n]->currentItem();
  if (!it) return;
  // Tolerant, so that a blank or a letter outside ASCII in a document's address is encoded; only a
  // web address with a host is handed to the browser.
  const QString link = it->text().trimmed();
  if (!DesktopOpenUrl(QUrl(link, QUrl::TolerantMode)))
    MessageDlgLocalized(FormatMessage(TxtLinkNotOpened, {link}), mtWarning, {mbOK});
}

// n must be 1 to 10: at() throws for a number outside the array, but slot 0 exists and holds no
// widget.
QString TfrmWMSFeatureInfo::PageText(int n) const { return FarrmemoInfo.at(size_t(n))->toPlainText(); }

QStringList TfrmWMSFeatureInfo::PageLinks(int n) const {
  QStringList out;
  for (int i = 0; i < FarrlbURL.at(size_t(n))->count(); ++i) out << FarrlbURL[size_t(n)]->item(i)->text();
  return out;
}

bool TfrmWMSFeatureInfo::PageTabVisible(int n) const {
  return pcMain->isTabVisible(pcMain->indexOf(FarrtsFeature.at(size_t(n))));
}
