/*
 * Converts one typed position between WGS 84, SWEREF 99 TM and RT90, and can mark it in the map
 * and centre the map on it. A run starts in calculate: checkInput parses the two edits into FPnt,
 * the size of FPnt's values then decides which system it is in, and showResults fills the labels
 * before the map is touched. Failed transforms travel as empty optionals, so one system can stay
 * blank while the others show. The window reaches the map and the stored settings only through the
 * host interface, whose viewer-backed implementation ends the file. The host must outlive the
 * window, as the destructor still writes settings through it.
 */
#include "mainwindow/zkCoordsForm.h"

#include "kit/GisParams.h"

#include "core/zkCoordinateSystem.h"
#include "core/zkDefs.h"
#include "core/zkLanguage.h"
#include "core/widgets/zkShapeForm.h"
#include "platform/Registry.h"

#include "kit/GisLayerVector.h"
#include "kit/widgets/GisViewer.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/ModalRun.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace {

const QString kNoValue;  // a result not computed yet is empty

// Lets callers dereference the viewer's system without a null check: a missing one becomes the
// kit's placeholder for no system.
TGIS_CSCoordinateSystemPtr orNone(TGIS_CSCoordinateSystemPtr cs) {
  return cs ? cs : TGIS_CSFactory::None();
}

// The kit reports failed transforms; this window shows no value for them instead.
std::optional<TGIS_Point> between(const TGIS_CSCoordinateSystem &from, const TGIS_CSCoordinateSystem &to,
                                  const TGIS_Point &p) {
  TGIS_Point out;
  if (!from.TryToCS(to, p, out)) return std::nullopt;
  return out;
}

// Unlike TryToCS this conversion reports failure by throwing, so the exception is turned into the
// same empty result that between gives. The point returned is in radians, X longitude and Y
// latitude.
std::optional<TGIS_Point> toWGS(const TGIS_CSCoordinateSystem &from, const TGIS_Point &p) {
  try {
    return from.ToWGS(p);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

// The reverse of toWGS, with the same handling of a throw. The input must be in radians, as
// checkInput leaves it in FPnt, not in degrees.
std::optional<TGIS_Point> fromWGS(const TGIS_CSCoordinateSystem &to, const TGIS_Point &radians) {
  try {
    return to.FromWGS(radians);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

// Rounds to whole units without group separators, so 6580821.7 becomes "6580822" and the text can
// be typed or pasted back into the edits.
QString whole(double v) { return QString::asprintf("%.0f", v); }

// "." and "," both serve as the decimal mark; the edits show the program language's.
QString withShownDecimalMark(QString text) {
  // Commas are replaced first, then dots. With "," as the mark the first pass changes nothing and
  // "10.5" becomes "10,5"; with "." the second pass changes nothing.
  const QString mark = zkLanguageLocale().decimalPoint();
  text.replace(QLatin1Char(','), mark).replace(QLatin1Char('.'), mark);
  return text;
}

// A grid value as typed, whichever decimal mark it has.
double gridValue(QString text) {
  bool ok = false;
  const double v = text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0;
}

}  // namespace

// buildComponents has to come first, since it sets the widget pointers used by all that follows.
// The check boxes get their defaults before the stored values are read, so a value that is missing
// leaves its box checked.
TfrmCoords::TfrmCoords(TzkCoordsFormHost &host, QWidget *parent) : QDialog(parent), host_(host) {
  setObjectName(QStringLiteral("frmCoords"));
  setWindowTitle(QStringLiteral("Visa koordinat / punkt"));
  buildComponents();

  FRT90SW99 = new TRT90SW99(this);
  cbShowInMap->setChecked(true);
  cbMapCenter->setChecked(true);
  host_.RestorePlacement(*this);
  if (const auto v = host_.ReadBool(QStringLiteral("ShowInMap"))) cbShowInMap->setChecked(*v);
  if (const auto v = host_.ReadBool(QStringLiteral("CenterMap"))) cbMapCenter->setChecked(*v);

  // Done after RestorePlacement, which may also set the texts of the window, so that the message
  // and the results start out blank.
  lblMsg->clear();
  resetResults();

  // With a map loaded, the window opens on the map's centre. The edits get it in the working
  // system given by RefSysEPSG, while the results are transformed straight from the viewer's
  // system, not from the rounded edit texts.
  if (!host_.ViewerIsEmpty()) {
    const TGIS_CSCoordinateSystemPtr viewerCS = orNone(host_.ViewerCS());
    const TzkCoordinateSystem &cs = host_.CoordinateSystem();
    const TGIS_Point centre = host_.ViewerCenter();
    if (const auto work = between(*viewerCS, *TGIS_CSFactory::ByEPSG(host_.RefSysEPSG()), centre)) {
      edtEW->setText(whole(work->X));
      edtNS->setText(whole(work->Y));
    }
    showResults(between(*viewerCS, *cs.CSSweRef99TM(), centre), between(*viewerCS, *cs.CSRT90(), centre),
                toWGS(*viewerCS, centre));
  }
  FLayer = {};
}

// The check boxes are still alive here, because Qt deletes child widgets only after this body has
// run. When the placement could not be saved, the two settings are not written either.
TfrmCoords::~TfrmCoords() {
  if (host_.SavePlacement(*this)) {
    host_.WriteBool(QStringLiteral("ShowInMap"), cbShowInMap->isChecked());
    host_.WriteBool(QStringLiteral("CenterMap"), cbMapCenter->isChecked());
  }
}

// Each widget has a parent, so Qt frees it with the window and the member pointers own nothing.
void TfrmCoords::buildComponents() {
  auto *root = new QVBoxLayout(this);

  panTop = new QWidget(this);
  panTop->setObjectName(QStringLiteral("panTop"));
  auto *top = new QGridLayout(panTop);
  hdrEW = NamedLabel(panTop, "hdrEW", QStringLiteral("Öst/Väst:"));
  edtEW = new QLineEdit(panTop);
  edtEW->setObjectName(QStringLiteral("edtEW"));
  hdrNS = NamedLabel(panTop, "hdrNS", QStringLiteral("Nord/syd:"));
  edtNS = new QLineEdit(panTop);
  edtNS->setObjectName(QStringLiteral("edtNS"));
  lblLongHint = NamedLabel(panTop, "lblLongHint", QStringLiteral("Ex WGS84 long: 19 18 10,5"));
  lblLatHint = NamedLabel(panTop, "lblLatHint", QStringLiteral("Ex WGS84 lat: 67 05 21,1"));
  cbShowInMap = new QCheckBox(QStringLiteral("Visa i kartan"), panTop);
  cbShowInMap->setObjectName(QStringLiteral("cbShowInMap"));
  cbShowInMap->setToolTip(QStringLiteral("Skapar en symbol i kartan för varje punkt"));
  cbMapCenter = new QCheckBox(QStringLiteral("Centrera kartan"), panTop);
  cbMapCenter->setObjectName(QStringLiteral("cbMapCenter"));
  cbMapCenter->setToolTip(QStringLiteral("Centerar kartan runt punkten"));
  btnResetLayer = new QToolButton(panTop);
  btnResetLayer->setObjectName(QStringLiteral("btnResetLayer"));
  btnResetLayer->setText(QStringLiteral("Ta bort skapade punkter"));
  btnResetLayer->setToolTip(QStringLiteral("Ta bort redan skapade punkter"));
  top->addWidget(hdrEW, 0, 0);
  top->addWidget(edtEW, 0, 1);
  top->addWidget(lblLongHint, 0, 2);
  top->addWidget(hdrNS, 1, 0);
  top->addWidget(edtNS, 1, 1);
  top->addWidget(lblLatHint, 1, 2);
  top->addWidget(cbShowInMap, 2, 0);
  top->addWidget(cbMapCenter, 2, 1);
  top->addWidget(btnResetLayer, 2, 2);
  root->addWidget(panTop);

  panClient = new QWidget(this);
  panClient->setObjectName(QStringLiteral("panClient"));
  auto *client = new QGridLayout(panClient);
  hdrSR99 = NamedLabel(panClient, "hdrSR99", QStringLiteral("Sweref 99 TM:"));
  lblSR99EW = NamedLabel(panClient, "lblSR99EW", kNoValue);
  lblSR99NS = NamedLabel(panClient, "lblSR99NS", kNoValue);
  Label1 = NamedLabel(panClient, "Label1", QStringLiteral("RT90:"));
  lblRT90EW = NamedLabel(panClient, "lblRT90EW", kNoValue);
  lblRT90NS = NamedLabel(panClient, "lblRT90NS", kNoValue);
  hdrWGS84 = NamedLabel(panClient, "hdrWGS84", QStringLiteral("WGS84:"));
  lblWGS84 = NamedLabel(panClient, "lblWGS84", kNoValue);
  // Lets the user select a result with the mouse and copy it.
  for (QLabel *l : {lblSR99EW, lblSR99NS, lblRT90EW, lblRT90NS, lblWGS84})
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  client->addWidget(hdrSR99, 0, 0);
  client->addWidget(lblSR99EW, 0, 1);
  client->addWidget(lblSR99NS, 0, 2);
  client->addWidget(Label1, 1, 0);
  client->addWidget(lblRT90EW, 1, 1);
  client->addWidget(lblRT90NS, 1, 2);
  client->addWidget(hdrWGS84, 2, 0);
  client->addWidget(lblWGS84, 2, 1, 1, 2);
  root->addWidget(panClient, 1);

  panBottom = new QWidget(this);
  panBottom->setObjectName(QStringLiteral("panBottom"));
  auto *bottom = new QHBoxLayout(panBottom);
  lblMsg = NamedLabel(panBottom, "lblMsg", QString());
  btnDo = new QPushButton(QStringLiteral("Ok"), panBottom);
  btnDo->setObjectName(QStringLiteral("btnDo"));
  btnDo->setToolTip(
      QStringLiteral("Beräknar SweRef99- och RT90-koordinater utifrån angiven öst/väst och nord/syd"));
  // Enter is handled by the edits themselves.
  btnDo->setAutoDefault(false);
  bottom->addWidget(lblMsg, 1);
  bottom->addWidget(btnDo);
  root->addWidget(panBottom);

  // Message templates, translated with the visible texts.
  panMsg = new QWidget(this);
  panMsg->setObjectName(QStringLiteral("panMsg"));
  // These labels are never seen; they only hold texts. checkInput copies the error texts to
  // lblMsg, and Layer takes its caption from lblCoordsLayer.
  panMsg->hide();
  auto *msgs = new QVBoxLayout(panMsg);
  lblCoordsNSMissing = NamedLabel(panMsg, "lblCoordsNSMissing", QStringLiteral("Nord/Sydlig koordinat måste anges"));
  lblCoordsEWMissing = NamedLabel(panMsg, "lblCoordsEWMissing", QStringLiteral("Öst/Västlig koordinat måste anges"));
  lblCoordsNSError =
      NamedLabel(panMsg, "lblCoordsNSError", QStringLiteral("Nord/Sydlig koordinat ska bestå av 6 eller 7 siffror"));
  lblCoordsEWError =
      NamedLabel(panMsg, "lblCoordsEWError", QStringLiteral("Öst/Västlig koordinat ska bestå av 6 eller 7 siffror"));
  lblCoordsLayer = NamedLabel(panMsg, "lblCoordsLayer", QStringLiteral("Koordinater/Punkter"));
  for (QLabel *l : {lblCoordsNSMissing, lblCoordsEWMissing, lblCoordsNSError, lblCoordsEWError, lblCoordsLayer})
    msgs->addWidget(l);
  root->addWidget(panMsg);

  // calculate neither accepts nor closes the dialog, so several positions can be worked out in one
  // session.
  connect(btnDo, &QPushButton::clicked, this, &TfrmCoords::calculate);
  connect(edtNS, &QLineEdit::returnPressed, this, &TfrmCoords::calculate);
  // Enter in the first edit moves on to the second, and Enter there calculates, so a pair can be
  // typed without the mouse.
  connect(edtEW, &QLineEdit::returnPressed, this, [this] { edtNS->setFocus(); });
  connect(btnResetLayer, &QToolButton::clicked, this, &TfrmCoords::resetLayer);
}

// Needed before each showResults, which leaves the labels of a missing result alone; without it an
// old value would stand beside new ones.
void TfrmCoords::resetResults() {
  for (QLabel *l : {lblSR99EW, lblSR99NS, lblRT90EW, lblRT90NS, lblWGS84}) l->setText(kNoValue);
}

void TfrmCoords::showResults(const std::optional<TGIS_Point> &sweref, const std::optional<TGIS_Point> &rt90,
                             const std::optional<TGIS_Point> &wgsRadians) {
  if (sweref) {
    lblSR99EW->setText(whole(sweref->X));
    lblSR99NS->setText(whole(sweref->Y));
  }
  if (rt90) {
    lblRT90EW->setText(whole(rt90->X));
    lblRT90NS->setText(whole(rt90->Y));
  }
  if (wgsRadians)
    lblWGS84->setText(GisLongitudeToStr(wgsRadians->X) + QStringLiteral("   ") + GisLatitudeToStr(wgsRadians->Y));
}

// Tidies the edits, then tries them as an angle pair and after that as a grid pair. FPnt is
// written only when true is returned, so after rejected input it still holds the previous
// position.
bool TfrmCoords::checkInput() {
  lblMsg->clear();
  edtEW->setText(edtEW->text().trimmed());
  edtNS->setText(edtNS->text().trimmed());
  if (edtEW->text().isEmpty()) {
    lblMsg->setText(lblCoordsEWMissing->text());
    return false;
  }
  if (edtNS->text().isEmpty()) {
    lblMsg->setText(lblCoordsNSMissing->text());
    return false;
  }
  edtEW->setText(withShownDecimalMark(edtEW->text()));
  edtNS->setText(withShownDecimalMark(edtNS->text()));

  // An angle pair: both within -360 to 360 degrees.
  double lon = 0, lat = 0;
  constexpr double kRadToDeg = 180.0 / std::numbers::pi;
  // GisStrToAngle gives radians and IsAngle is asked in degrees, hence the factor: 19 18 10,5 is
  // about 19.3029 degrees, or 0.3369 radians. Both edits must pass, else the pair is tried as grid
  // values. 674032 goes that way whether or not it parses, being far above 360.
  if (GisStrToAngle(edtEW->text(), lon) && GisStrToAngle(edtNS->text(), lat) &&
      TRT90SW99::IsAngle(lon * kRadToDeg) && TRT90SW99::IsAngle(lat * kRadToDeg)) {
    FPnt = TGIS_Point{lon, lat};
    return true;
  }

  const double x = gridValue(edtEW->text());
  const double y = gridValue(edtNS->text());
  const QLabel *error = nullptr;
  // The first failing test picks the message, and unreadable values are tested before ranges: with
  // 50 as east/west and "abc" as north/south, the north/south message is shown. An accepted
  // east/west value is at least 100000 and below 10000000, and negative values fail the lower
  // limit.
  if (x == 0)
    error = lblCoordsEWError;
  else if (y == 0)
    error = lblCoordsNSError;
  else if (x < 100000 || x >= 10000000)
    error = lblCoordsEWError;
  else if (y < 1000000 || y >= 10000000)
    error = lblCoordsNSError;
  if (error) {
    lblMsg->setText(error->text());
    return false;
  }
  FPnt = TGIS_Point{x, y};
  return true;
}

void TfrmCoords::calculate() {
  // Cleared before the input is checked, so that rejected input leaves no results of an earlier
  // position on show.
  resetResults();
  if (!checkInput()) return;
  const TGIS_CSCoordinateSystemPtr viewerCS = orNone(host_.ViewerCS());
  const TzkCoordinateSystem &cs = host_.CoordinateSystem();
  const TGIS_CSCoordinateSystem &sweref = *cs.CSSweRef99TM();
  const TGIS_CSCoordinateSystem &rt90 = *cs.CSRT90();

  std::optional<TGIS_Point> mapPnt, swPnt, rtPnt, wgsPnt;
  // FPnt does not record which kind of pair it holds, so its size tells. An accepted angle is at
  // most 360 degrees, about 6.28 in radians, while an accepted grid value is at least 100000, so
  // the two cannot be confused. Changing the limits in checkInput must keep that gap.
  if (TRT90SW99::IsAngle(FPnt.X) && TRT90SW99::IsAngle(FPnt.Y)) {
    wgsPnt = FPnt;
    mapPnt = fromWGS(*viewerCS, FPnt);
    swPnt = fromWGS(sweref, FPnt);
    rtPnt = fromWGS(rt90, FPnt);
  } else if (TRT90SW99::IsSweRef(FPnt.X)) {
    // The east/west value alone decides between the two grids, and whatever IsSweRef refuses is
    // taken as RT90. The source system shows the position as typed, and the other systems are each
    // transformed directly from it.
    swPnt = FPnt;
    mapPnt = between(sweref, *viewerCS, FPnt);
    rtPnt = between(sweref, rt90, FPnt);
    wgsPnt = toWGS(sweref, FPnt);
  } else {
    rtPnt = FPnt;
    mapPnt = between(rt90, *viewerCS, FPnt);
    swPnt = between(rt90, sweref, FPnt);
    wgsPnt = toWGS(rt90, FPnt);
  }
  showResults(swPnt, rtPnt, wgsPnt);
  // Without a position in the viewer's system there is nothing to mark or centre on, but the
  // results that did succeed are already shown.
  if (!mapPnt) return;

  if (cbShowInMap->isChecked()) {
    TGIS_LayerVector *lay = Layer();
    // Each run adds one more point, also for a repeated position; earlier points stay until
    // resetLayer. The point is added untransformed, which fits because Layer gives a layer it
    // makes the viewer's system.
    lay->CreateShape(TGIS_ShapeType::Point)->AddPoint(*mapPnt);
    lay->RecalcExtent();
    host_.ViewerInvalidateLayer(*lay);
  }
  if (cbMapCenter->isChecked()) {
    host_.ViewerCenterOn(*mapPnt);
    host_.ViewerInvalidate();
  }
}

TGIS_LayerVector *TfrmCoords::Layer() {
  // The map frees the layer when it is emptied; then it is found or made again.
  if (auto *v = FLayer.As<TGIS_LayerVector>()) return v;
  for (TGIS_Layer *l : host_.ViewerLayers())
    if (l && l->Name() == LayerName)
      if (auto *v = dynamic_cast<TGIS_LayerVector *>(l)) FLayer = TGIS_LayerHandle(v);
  if (auto *v = FLayer.As<TGIS_LayerVector>()) return v;

  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->SetName(LayerName);
  lay->SetCaption(lblCoordsLayer->text());
  // Keeps this helper layer out of the legend beside the map's own layers.
  lay->SetHideFromLegend(true);
  lay->Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  lay->SetSupportedShapes({TGIS_ShapeType::Point});
  lay->SetCS(orNone(host_.ViewerCS()));
  TGIS_ParamsMarker &marker = lay->Params()->Marker;
  marker.Style = TGIS_MarkerStyle::Circle;
  marker.Color = TGIS_Color(0xFFFFFF00u);
  marker.OutlineColor = TGIS_Color(0xFF000000u);
  marker.OutlineWidth = -2;
  marker.Size = -10;
  // The plain pointer is taken before the move, since ownership passes to the viewer and lay is
  // null afterwards.
  TGIS_LayerVector *made = lay.get();
  FLayer = TGIS_LayerHandle(made);
  host_.ViewerAdd(std::move(lay));
  return made;
}

void TfrmCoords::resetLayer() {
  TGIS_LayerVector *lay = Layer();
  lay->RecalcExtent();
  // Read while the points still exist, because it tells which part of the map has to be redrawn
  // once they are gone.
  const TGIS_Extent extent = lay->Extent();
  // The layer is never saved, so every point goes.
  lay->RevertShapes();
  lay->RecalcExtent();
  host_.ViewerInvalidateExtent(extent);
}

int TfrmCoords::ShowModal() { return zkRunModal(*this, zkExecOkCancel); }

// ---- the program's host

bool TzkCoordsFormViewerHost::ViewerIsEmpty() const { return viewer_.IsEmpty(); }
TGIS_CSCoordinateSystemPtr TzkCoordsFormViewerHost::ViewerCS() const { return viewer_.CS(); }
TGIS_Point TzkCoordsFormViewerHost::ViewerCenter() const { return viewer_.Center(); }
std::vector<TGIS_Layer *> TzkCoordsFormViewerHost::ViewerLayers() const { return viewer_.Layers(); }
void TzkCoordsFormViewerHost::ViewerAdd(std::unique_ptr<TGIS_LayerVector> layer) { viewer_.Add(std::move(layer)); }
void TzkCoordsFormViewerHost::ViewerCenterOn(const TGIS_Point &point) { viewer_.SetCenter(point); }
void TzkCoordsFormViewerHost::ViewerInvalidate() { viewer_.Invalidate(); }
void TzkCoordsFormViewerHost::ViewerInvalidateExtent(const TGIS_Extent &extent) { viewer_.InvalidateExtent(extent); }
// Redraws the whole viewer; the layer argument is not used.
void TzkCoordsFormViewerHost::ViewerInvalidateLayer(TGIS_Layer &) { viewer_.Invalidate(); }

int TzkCoordsFormViewerHost::RefSysEPSG() const { return zkDefs->RefSysEPSG(); }

// Throws instead of returning a reference to nothing, so callers may use the result unchecked. The
// window's constructor and calculate both pass the exception on.
const TzkCoordinateSystem &TzkCoordsFormViewerHost::CoordinateSystem() const {
  if (!zkDefs->CoordinateSystems()) throw Exception(QStringLiteral("Internt fel: referenssystemen saknas."));
  return *zkDefs->CoordinateSystems();
}

QString TzkCoordsFormViewerHost::Key() { return zkDefs->KeyApp() + TfrmCoords::KeySuffix; }

// The window owns the shape form and deletes it. The QPointer then turns null, so a host used for
// another window later makes a new one instead of touching the deleted one.
void TzkCoordsFormViewerHost::RestorePlacement(QWidget &window) {
  // The placement store also gives the window its texts in the user's language.
  if (!shape_) shape_ = new TzkShapeForm(&window);
  shape_->Open(Key());
  shape_->Close();
}

bool TzkCoordsFormViewerHost::SavePlacement(QWidget &window) {
  if (!shape_) shape_ = new TzkShapeForm(&window);
  // Runs from the window's destructor, where the shape form still exists as a child of the window.
  // The outcome is kept because it decides whether the check boxes are written.
  const bool saved = shape_->Save(Key());
  shape_->Close();
  return saved;
}

// An empty result means nothing usable is stored, which differs from a stored false: the
// constructor keeps the default for the first and unchecks the box for the second.
std::optional<bool> TzkCoordsFormViewerHost::ReadBool(const QString &name) const {
  TRegistry reg(TRegistryHive::CurrentUser);
  try {
    if (!reg.OpenKeyReadOnly(Key()) || !reg.ValueExists(name)) return std::nullopt;
    return reg.ReadBool(name);
  } catch (const Exception &) {
    // A value of another kind counts as none: the window keeps its default.
    return std::nullopt;
  }
}

// The handler is essential, as the call comes from a destructor, and an exception leaving that
// would end the program.
void TzkCoordsFormViewerHost::WriteBool(const QString &name, bool value) {
  // Called while the window goes: a setting that cannot be written is left as it was.
  try {
    TRegistry reg(TRegistryHive::CurrentUser);
    if (reg.OpenKey(Key(), true)) reg.WriteBool(name, value);
  } catch (const Exception &) {
  }
}
