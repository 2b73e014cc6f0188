/*
 * Lets the user make colours of a raster theme transparent, or replace its palette colours, on a
 * copy of the layer shown in a map of its own. SetLayerPix opens the copy and gives it the theme's
 * parameters and palette. Clicks in the map or the colour grid then change only the copy, as zones
 * in its parameters. done() copies the parameters back to the theme on "Ok" and leaves them alone
 * otherwise. Panning with the right button and the Shift and Alt modes share FPrevMode and
 * FPrevCursor, so one cannot start while the other is active.
 */
#include "map/widgets/FTransparentZones.h"

#include "core/zkDefs.h"
#include "core/widgets/zkShapeForm.h"
#include "kit/GisCS.h"
#include "kit/GisParams.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

namespace {

// Ten columns by 26 rows make 260 cells for 256 palette entries, so the last four cells of the
// bottom row stay blank. The entry of a cell is column + row * 10.
constexpr int kGridColumns = 10;
constexpr int kGridRows = 26;

QToolButton *toolButton(QToolBar *bar, const char *name, const QString &text, const QString &hint, bool checkable) {
  auto *b = new QToolButton(bar);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setToolTip(hint);
  b->setCheckable(checkable);
  bar->addWidget(b);
  return b;
}

// Reads "a1,a2,b1,b2"; false for anything else.
bool readMapZone(const QString &zone, int n[4]) {
  // "10,10,40,40" gives 10, 10, 40, 40, while "10,40" is refused. On false n may be partly filled,
  // so the result must be tested before n is read.
  const QStringList p = zone.split(',');
  if (p.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    n[i] = p[i].trimmed().toInt(&ok);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

TfrmTransparentZones::TfrmTransparentZones(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmTransparentZones"));
  setWindowTitle(QStringLiteral("Genomskinliga färger för rasterteman"));
  resize(760, 560);

  tbMain = Named(new QToolBar(this), "tbMain");
  btnFullExtent = toolButton(tbMain, "btnFullExtent", QStringLiteral("Hela"), QStringLiteral("Visa hela rastret"), false);
  btnZoom = toolButton(tbMain, "btnZoom", QStringLiteral("Zooma"), QStringLiteral("Zooma"), true);
  btnPan = toolButton(tbMain, "btnPan", QStringLiteral("Flytta"), QStringLiteral("Flytta kartan"), true);
  btnPickTransparency = toolButton(tbMain, "btnPickTransparency", QStringLiteral("Genomskinlig"),
                                   QStringLiteral("Klicka eller dra i kartan för att definiera genomskinliga färger"), true);
  btnPickColor = toolButton(tbMain, "btnPickColor", QStringLiteral("Färg"),
                            QStringLiteral("Klicka eller dra i kartan för att definiera färger"), true);
  btnResetZones = toolButton(tbMain, "btnResetZones", QStringLiteral("Rensa"),
                             QStringLiteral("Rensa alla färger och genomskinlighet"), false);
  lblMode = NamedLabel(tbMain, "lblMode", QString());
  tbMain->addWidget(lblMode);
  // The four tools that stay active exclude one another. The full extent and reset buttons act
  // once and are left out.
  auto *group = new QButtonGroup(this);
  group->setExclusive(true);
  for (QToolButton *b : {btnZoom, btnPan, btnPickTransparency, btnPickColor}) group->addButton(b);

  mapMain = Named(new TGIS_ViewerWnd(this), "mapMain");
  // The map must be able to take the keyboard focus, or the Shift and Alt modes would get no key
  // events.
  mapMain->setFocusPolicy(Qt::StrongFocus);

  grdColor = Named(new QTableWidget(kGridRows, kGridColumns, this), "grdColor");
  grdColor->horizontalHeader()->hide();
  grdColor->verticalHeader()->hide();
  grdColor->horizontalHeader()->setDefaultSectionSize(16);
  grdColor->verticalHeader()->setDefaultSectionSize(16);
  grdColor->horizontalHeader()->setMinimumSectionSize(16);
  grdColor->verticalHeader()->setMinimumSectionSize(16);
  grdColor->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdColor->setSelectionMode(QAbstractItemView::NoSelection);
  // Ten sections of 16 plus the frame and 20 pixels to spare: with a frame of 1 that is 160 + 2 +
  // 20 = 182.
  grdColor->setFixedWidth(16 * kGridColumns + 2 * grdColor->frameWidth() + 20);
  QFont small = grdColor->font();
  small.setPointSize(6);
  grdColor->setFont(small);

  btnSave = Named(new QPushButton(QStringLiteral("Ok"), this), "btnSave");
  barStat = Named(new QStatusBar(this), "barStat");
  barStat0 = NamedLabel(barStat, "barStat0", QString());
  barStat0->setFixedWidth(250);
  barStat1 = NamedLabel(barStat, "barStat1", QString());
  barStat1->setFixedWidth(50);
  barStat->addWidget(barStat0);
  barStat->addWidget(barStat1);

  // These hidden labels only store texts; modeSet copies the one for the chosen tool into lblMode.
  lblHeaderImgCaption = HiddenText(this, "lblHeaderImgCaption", QStringLiteral(" Rastertema: "));
  lblModeZoom = HiddenText(this, "lblModeZoom", QStringLiteral(" Zooma kartan genom att klicka och drag vänster musknapp"));
  lblModePan = HiddenText(this, "lblModePan", QStringLiteral(" Flytta kartan genom att klicka och drag vänster musknapp"));
  lblModePickTransparency = HiddenText(this, "lblModePickTransparency",
                                       QStringLiteral(" Definiera genomskinliga färger genom att klicka eller dra vänster musknapp"));
  lblModePickColor = HiddenText(this, "lblModePickColor",
                                QStringLiteral(" Definiera färger genom att klicka eller dra vänster musknapp"));

  auto *middle = new QHBoxLayout();
  middle->addWidget(grdColor);
  middle->addWidget(mapMain, 1);
  auto *bottom = new QHBoxLayout();
  bottom->addWidget(barStat, 1);
  bottom->addWidget(btnSave);
  auto *column = new QVBoxLayout(this);
  column->addWidget(tbMain);
  column->addLayout(middle, 1);
  column->addLayout(bottom);

  connect(btnFullExtent, &QToolButton::clicked, this, [this] { btnFullExtentClick(); });
  connect(btnZoom, &QToolButton::clicked, this, [this] { btnZoomClick(); });
  connect(btnPan, &QToolButton::clicked, this, [this] { btnPanClick(); });
  connect(btnPickTransparency, &QToolButton::clicked, this, [this] { btnPickTransparencyClick(); });
  connect(btnPickColor, &QToolButton::clicked, this, [this] { btnPickColorClick(); });
  connect(btnResetZones, &QToolButton::clicked, this, [this] { btnResetZonesClick(); });
  connect(grdColor, &QTableWidget::cellClicked, this, [this](int r, int c) { grdColorSelectCell(r, c); });
  connect(btnSave, &QPushButton::clicked, this, &QDialog::accept);
  mapMain->OnMouseDown = [this](TGIS_ViewerWnd &, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
    mapMainMouseDown(b);
  };
  mapMain->OnMouseUp = [this](TGIS_ViewerWnd &, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
    mapMainMouseUp(b, x, y);
  };
  mapMain->OnKeyDown = [this](TGIS_ViewerWnd &, int, Qt::KeyboardModifiers m) { mapMainKeyDown(m); };
  mapMain->OnKeyUp = [this](TGIS_ViewerWnd &, int, Qt::KeyboardModifiers) { mapMainKeyUp(); };

  FFormShape = new TzkShapeForm(this);
  if (zkDefs) FFormShape->Open(zkDefs->KeyApp() + KeySuffix);
  FFormShape->Close();
  // Starts in zoom mode; called after the buttons and texts exist, since modeSet uses both.
  btnZoomClick();
  barStat1->setText(QStringLiteral(" "));
  // The grid and the colour tool belong to palette images, so they stay hidden until SetLayerPix
  // finds one.
  grdColor->setVisible(false);
  btnPickColor->setVisible(false);
}

TfrmTransparentZones::~TfrmTransparentZones() {
  // The map is a child widget and is destroyed after this body has run; its handlers capture this,
  // so they are detached while the dialog is still whole.
  mapMain->OnMouseDown = nullptr;
  mapMain->OnMouseUp = nullptr;
  mapMain->OnKeyDown = nullptr;
  mapMain->OnKeyUp = nullptr;
  try {
    if (zkDefs) FFormShape->Save(zkDefs->KeyApp() + KeySuffix);
    FFormShape->Close();
  } catch (const std::exception &) {
    // A placement that cannot be written is not worth stopping the close for.
  }
}

// Adds "?gdal" to the path of a PDF, and to a TIFF with an ".ovr" file beside it: "a.tif" becomes
// "a.tif?gdal" if "a.tif.ovr" exists and stays "a.tif" otherwise. The ending is compared in lower
// case.
QString TfrmTransparentZones::CopyPath(const QString &sPath) {
  const QString ext = QFileInfo(sPath).suffix().toLower();
  if (((ext == QLatin1String("tif") || ext == QLatin1String("tiff")) && QFileInfo::exists(sPath + QStringLiteral(".ovr"))) ||
      ext == QLatin1String("pdf"))
    return sPath + QStringLiteral("?gdal");
  return sPath;
}

// The copy is opened on the first call only; a later call takes over the parameters and palette
// again but keeps the copy and the view. Null just clears the theme's handle.
void TfrmTransparentZones::SetLayerPix(TGIS_LayerPixel *Value) {
  FlayPix = TGIS_LayerHandle(Value);
  if (!Value) return;
  if (!LayerMyPix()) {
    auto copy = std::make_unique<TMyLayerPixel>();
    copy->SetName(Value->Caption());
    copy->SetPath(CopyPath(Value->Path()));
    copy->SetUseConfig(false);   // it takes the theme's own parameters below
    copy->Open();
    // The theme's own system object, so that a system without an EPSG code carries over too.
    if (Value->CS()) copy->SetCS(Value->CS());
    const TGIS_ViewerBase *themeViewer = Value->Viewer();
    if (themeViewer && themeViewer->CS()) mapMain->SetCS(themeViewer->CS());
    // The map becomes the owner of the copy, and the handle is how the other methods reach it.
    FlayMyPix = TGIS_LayerHandle(mapMain->Add(std::move(copy)));
    if (themeViewer && !themeViewer->VisibleExtent().IsEmpty()) mapMain->SetVisibleExtent(themeViewer->VisibleExtent());
    else mapMain->FullExtent();
    barStat0->setText(lblHeaderImgCaption->text() + Value->Caption());
    // Eight bits per pixel is taken as a palette image, the case in which the colour grid and its
    // tool are offered.
    const bool palette = LayerMyPix()->RealBitCount() == 8;
    grdColor->setVisible(palette);
    btnPickColor->setVisible(palette);
  }
  LayerMyPix()->ParamsList()->Assign(*Value->ParamsList());
  LayerMyPix()->Palette() = Value->Palette();
  // Comes after the parameters are assigned, since the zones it prepares are part of them.
  LayerMyPix()->PrepareZones();
  grdColorFill();
  mapMain->Invalidate();
}

void TfrmTransparentZones::modeSet(QToolButton *button, TGIS_ViewerMode mode, const QLabel *text) {
  mapMain->SetMode(mode);
  // setChecked does not emit clicked, so this does not call the handler again. It is needed when
  // the mode is set from code, as in the constructor.
  button->setChecked(true);
  lblMode->setText(text->text());
}

void TfrmTransparentZones::btnFullExtentClick() {
  if (LayerMyPix()) mapMain->SetVisibleExtent(LayerMyPix()->Extent());
}
void TfrmTransparentZones::btnZoomClick() { modeSet(btnZoom, TGIS_ViewerMode::ZoomEx, lblModeZoom); }
void TfrmTransparentZones::btnPanClick() { modeSet(btnPan, TGIS_ViewerMode::Drag, lblModePan); }
// Both picking tools put the map in Select mode; mapMainMouseUp tells them apart by which button
// is checked.
void TfrmTransparentZones::btnPickTransparencyClick() {
  modeSet(btnPickTransparency, TGIS_ViewerMode::Select, lblModePickTransparency);
}
void TfrmTransparentZones::btnPickColorClick() { modeSet(btnPickColor, TGIS_ViewerMode::Select, lblModePickColor); }

// Holding the right button pans whatever tool is active. The current mode and cursor are kept and
// put back when the button is released.
void TfrmTransparentZones::mapMainMouseDown(Qt::MouseButton button) {
  if (button != Qt::RightButton || FbIsAutoGISMode || FbIsRightClickPan) return;
  mapMain->SetModeMouseButton(Qt::RightButton);
  FPrevMode = mapMain->Mode();
  FPrevCursor = mapMain->cursor();
  mapMain->SetMode(TGIS_ViewerMode::Drag);
  FbIsRightClickPan = true;
}

void TfrmTransparentZones::mapMainMouseUp(Qt::MouseButton button, int x, int y) {
  if (FbIsRightClickPan) {
    if (button == Qt::RightButton) {
      mapMain->SetModeMouseButton(Qt::LeftButton);
      mapMain->SetMode(FPrevMode);
      mapMain->setCursor(FPrevCursor);
      FbIsRightClickPan = false;
    }
    // While the right button pans, the release of another button is swallowed, so a left click in
    // the middle of it picks no colour.
    return;
  }
  // A left release during a Shift or Alt mode ended a pan or a zoom, so it is not taken as a pick
  // either.
  if (button != Qt::LeftButton || FbIsAutoGISMode) return;
  if (btnPickTransparency->isChecked()) {
    FpntUp = mapMain->ScreenToMap(QPoint(x, y));
    AddTransparentColor();
  } else if (btnPickColor->isChecked() && btnPickColor->isVisible()) {
    FpntUp = mapMain->ScreenToMap(QPoint(x, y));
    PickPaletteColor();
  }
}

// Shift pans and Alt zooms while held; with both down, Shift wins.
void TfrmTransparentZones::mapMainKeyDown(Qt::KeyboardModifiers shift) {
  // A held key repeats its event. Returning here keeps FPrevMode from being overwritten with the
  // temporary mode.
  if (FbIsAutoGISMode || FbIsRightClickPan) return;
  if (!(shift & (Qt::ShiftModifier | Qt::AltModifier))) return;
  FPrevMode = mapMain->Mode();
  FPrevCursor = mapMain->cursor();
  mapMain->SetMode(shift & Qt::ShiftModifier ? TGIS_ViewerMode::Drag : TGIS_ViewerMode::ZoomEx);
  FbIsAutoGISMode = true;
}

// The release of whichever key ends the temporary mode; without one nothing is restored.
void TfrmTransparentZones::mapMainKeyUp() {
  if (FbIsAutoGISMode) {
    mapMain->SetMode(FPrevMode);
    mapMain->setCursor(FPrevCursor);
  }
  FbIsAutoGISMode = false;
}

void TfrmTransparentZones::AddTransparentColor() {
  if (!LayerMyPix()) return;
  TGIS_Color color;
  // One value for each band, and at least one, so the vector is not empty even if the layer
  // reports no bands.
  std::vector<double> values(size_t(std::max(1, LayerMyPix()->BandsCount())));
  if (LayerMyPix()->Locate(FpntUp, color, values, mapMain->CS().get())) {
    const QString zone = GisTransparentZoneText(color);
    // The zone is appended without looking for an equal one, so picking the same colour twice
    // lists it twice. A click where Locate finds nothing adds no zone.
    LayerMyPix()->PixelParams().TransparentZones << zone;
    LayerMyPix()->SetTransparency(100);
    barStat1->setText(QStringLiteral(" ") + zone.section(',', 0, 0));
  }
  mapMain->Invalidate();
}

// Finds the palette entry behind the clicked colour by comparing red, green and blue, not alpha.
// Of several equal entries the first is taken; without a match the index stays -1, which
// EditPaletteColor ignores.
void TfrmTransparentZones::PickPaletteColor() {
  if (!LayerMyPix()) return;
  int index = -1;
  TGIS_Color color;
  std::vector<double> values(size_t(std::max(1, LayerMyPix()->BandsCount())));
  if (LayerMyPix()->Locate(FpntUp, color, values, mapMain->CS().get())) {
    const auto &pal = LayerMyPix()->Palette();
    for (int i = 0; i < int(pal.size()) && index < 0; ++i)
      if (pal[size_t(i)].R() == color.R() && pal[size_t(i)].G() == color.G() && pal[size_t(i)].B() == color.B()) index = i;
  }
  EditPaletteColor(index);
  mapMain->Invalidate();
}

void TfrmTransparentZones::SetMapZone(int a, int b, QStringList &list) {
  // Maps the single value a to b: a = 10 and b = 40 give "10,10,40,40". An entry "10,10,25,25" is
  // replaced by it, while one for a wider range, such as "10,20,25,35", is left in place.
  const QString zone = QStringLiteral("%1,%1,%2,%2").arg(a).arg(b);
  int n[4];
  // a is the value in the theme's own palette, so an earlier edit of the same value is replaced.
  for (QString &z : list)
    if (readMapZone(z, n) && n[0] == a && n[1] == a) {
      z = zone;
      return;
    }
  list << zone;
}

// Asks for a new colour for one entry and records the change both as zones, which can be carried
// to the theme, and in the copy's palette, which the grid shows.
void TfrmTransparentZones::EditPaletteColor(int index) {
  if (!LayerMyPix() || index < 0 || index > 255) return;
  TGIS_Color &entry = LayerMyPix()->Palette()[size_t(index)];
  const TColorAnswer answer =
      Questions().ChooseColor(windowTitle(), QColor(entry.R(), entry.G(), entry.B(), entry.A()));
  if (!answer.Accepted || !answer.Color.isValid()) return;
  const QColor c = answer.Color;
  const TGIS_Color fresh = TGIS_Color::FromARGB(uint8_t(c.alpha()), uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
  // The zones act on the image's own values, which the copy's palette no longer shows once edited.
  const TGIS_Color source = LayerPix() ? LayerPix()->Palette()[size_t(index)] : entry;
  TGIS_ParamsPixel &params = LayerMyPix()->PixelParams();
  // One zone for each channel. A theme entry (10,200,30) changed to (40,200,30) gives red
  // "10,10,40,40", green "200,200,200,200" and blue "30,30,30,30". A second change still starts
  // from 10 and replaces the first.
  SetMapZone(source.R(), fresh.R(), params.RedMapZones);
  SetMapZone(source.G(), fresh.G(), params.GreenMapZones);
  SetMapZone(source.B(), fresh.B(), params.BlueMapZones);
  // entry refers into the copy's palette, so it is overwritten only after the old value has served
  // its purpose above.
  entry = fresh;
  grdColorFill();
  mapMain->Invalidate();
}

void TfrmTransparentZones::btnResetZonesClick() {
  if (!LayerPix() || !LayerMyPix()) return;
  // Only the copy: the theme takes the emptied lists with "Ok", not before.
  LayerMyPix()->ParamsList()->Assign(*LayerPix()->ParamsList());
  // The parameters taken over from the theme may hold zones saved earlier, so the four lists are
  // emptied after the assignment; the other settings return to the theme's.
  TGIS_ParamsPixel &params = LayerMyPix()->PixelParams();
  params.TransparentZones.clear();
  params.RedMapZones.clear();
  params.GreenMapZones.clear();
  params.BlueMapZones.clear();
  LayerMyPix()->Palette() = LayerPix()->Palette();
  LayerMyPix()->PrepareZones();
  grdColorFill();
  mapMain->Invalidate();
}

void TfrmTransparentZones::grdColorFill() {
  // isVisibleTo(this) is true for a grid that is not hidden itself, even before the dialog is on
  // screen, so the first fill from SetLayerPix is not skipped.
  if (!LayerMyPix() || !grdColor->isVisibleTo(this)) return;
  const auto &pal = LayerMyPix()->Palette();
  for (int r = 0; r < kGridRows; ++r)
    for (int c = 0; c < kGridColumns; ++c) {
      const int i = c + r * kGridColumns;
      auto *item = new QTableWidgetItem();
      if (i < 256) {
        const TGIS_Color e = pal[size_t(i)];
        item->setBackground(QColor(e.R(), e.G(), e.B()));
        // Very dark colours get white digits: (15,15,15) is below 20 in all three channels, while
        // (15,15,25) already gets black ones.
        const bool light = e.R() >= 20 || e.G() >= 20 || e.B() >= 20;
        item->setForeground(light ? Qt::black : Qt::white);
        item->setText(QString::number(i));
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
      }
      // The table owns its items and deletes the one it replaces, so refilling needs no clearing
      // first.
      grdColor->setItem(r, c, item);
    }
}

// Row 3, column 4 is entry 34. The blank cells, such as row 25, column 7 with index 257, are
// turned away by EditPaletteColor.
void TfrmTransparentZones::grdColorSelectCell(int row, int column) {
  if (row < 0 || column < 0 || column >= kGridColumns) return;
  EditPaletteColor(column + row * kGridColumns);
}

void TfrmTransparentZones::done(int r) {
  // The flag lets the copying back and the closing of the map run once, however many times done()
  // is called.
  if (!FbClosed) {
    FbClosed = true;
    if (LayerPix() && LayerMyPix()) {
      if (r == QDialog::Accepted) {
        // Only the parameters go back; an edited palette reaches the theme through the map zones
        // they contain.
        LayerPix()->ParamsList()->Assign(*LayerMyPix()->ParamsList());
        // The theme's transparency tables follow its zones.
        LayerPix()->PrepareZones();
        if (zkDefs) zkDefs->ParamsSave(LayerPix());
      }
      // The theme's own map is redrawn after a cancel too.
      if (LayerPix()->Viewer()) LayerPix()->Viewer()->InvalidateWholeMap();
    }
    mapMain->Close();
    // The handle is dropped together with the map, so methods that test LayerMyPix() do nothing
    // from here on.
    FlayMyPix = {};
  }
  QDialog::done(r);
}
