/*
 * Leads the user through four steps that fit a picture to the map: choose or paste a picture, drag
 * it to point A, stretch it to point B, save it and optionally add it to the map. FStep holds the
 * progress; every change goes through SetStep, which checks the step's conditions, and showPage
 * then brings pages, tools and picture window into line. The picture lies in a separate helper
 * window that reaches the step and status line through callbacks, and moves two marker shapes in a
 * hidden layer of the viewer. Showing or activating the wizard checks the map anew, and hiding it
 * returns to step 1.
 */
#include "editing/widgets/FImgGeoRef.h"

#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "core/zkException.h"
#include "core/zkHooks.h"
#include "core/zkMessages.h"
#include "core/widgets/zkShapeForm.h"
#include "core/widgets/zkStatusBar.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/WindowPlace.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The marker layer is found by this name in SetViewer and activate, and mapHasThemes leaves a
// layer so named out of its count.
const QString kLayerGP = QString::fromLatin1(kImgGeoRefLayerName);
// Written to a new group and later compared with the node texts, so that the next picture lands in
// the same group. A changed text would start a second group beside the old one.
const QString kGroupText = QStringLiteral("Georefererade bilder");
const QString kMsgNoThemes = QStringLiteral("Kartan måste innehålla minst ett tema. Lägg till ett eller flera teman.");

QLabel *stepText(QWidget *parent, const char *name, const QString &text) {
  QLabel *l = NamedLabel(parent, name, text);
  l->setWordWrap(true);
  return l;
}

// The clipboard folder and a path in it, compared as the file system names them.
bool inFolder(const QString &sPath, const QString &sDir) {
  // Only the file's own folder counts, not folders below it. With sDir "C:/Tmp/Clip/", the file
  // "c:/tmp/clip/ClipBoard1.png" is inside, while "C:/Tmp/Clip/Old/a.png" is not.
  return QDir::cleanPath(QFileInfo(sPath).absolutePath()).compare(QDir::cleanPath(QFileInfo(sDir).absoluteFilePath()),
                                                                  Qt::CaseInsensitive) == 0;
}

} // namespace

// The order matters: widgets first, then the helper window with its callbacks, since SetStep and
// showPage use both. The saved settings come last, when the controls they are put into exist.
TfrmImgGeoRef::TfrmImgGeoRef(QWidget *Owner) : QWidget(Owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmImgGeoRef"));
  setWindowTitle(QStringLiteral("Georeferens av bild"));

  panMain = new QWidget(this);
  panMain->setObjectName(QStringLiteral("panMain"));
  pgcSteps = new QStackedWidget(panMain);
  pgcSteps->setObjectName(QStringLiteral("pgcSteps"));
  // Pages must be added in step order, because showPage uses the step's number as the page index.
  const auto page = [this](const char *name, const QString &caption) {
    auto *p = Named(new QGroupBox(caption, pgcSteps), name);
    pgcSteps->addWidget(p);
    return p;
  };
  QGroupBox *ts1 = page("tsStep1", QStringLiteral("1/4 - Ange bild att georeferera"));
  lblPath = stepText(ts1, "lblPath", QString());
  btnOpen = new QPushButton(QStringLiteral("Öppna bild ..."), ts1);
  btnOpen->setObjectName(QStringLiteral("btnOpen"));
  btnPaste = new QPushButton(QStringLiteral("Klistra in från klippbordet"), ts1);
  btnPaste->setObjectName(QStringLiteral("btnPaste"));
  auto *l1 = new QVBoxLayout(ts1);
  l1->addWidget(lblPath);
  l1->addWidget(btnOpen);
  l1->addWidget(btnPaste);
  l1->addStretch(1);

  QGroupBox *ts2 = page("tsStep2", QStringLiteral("2/4 - Definiera passpunkt A"));
  auto *l2 = new QVBoxLayout(ts2);
  l2->addWidget(stepText(ts2, "lblStep2",
                         QStringLiteral("Passpunkt A:  Klicka (och håll vänster musknapp nedtryckt) på en punkt i bilden och dra till ") +
                             QStringLiteral("motsvarande punkt i kartan. Hela bilden förflyttas.")));
  l2->addStretch(1);

  QGroupBox *ts3 = page("tsStep3", QStringLiteral("3/4 - Definiera passpunkt B"));
  auto *l3 = new QVBoxLayout(ts3);
  l3->addWidget(stepText(ts3, "lblStep3",
                         QStringLiteral("Passpunkt B:  Klicka (och håll vänster musknapp nedtryckt) på en punkt i bilden och dra till ") +
                             QStringLiteral("motsvarande punkt i kartan. Bilden sträcks mellan passpunkterna A och B. Tänk på att lägga ") +
                             QStringLiteral("punkterna så långt ifrån varandra som möjligt.")));
  l3->addStretch(1);

  QGroupBox *ts4 = page("tsStep4", QStringLiteral("4/4 - Spara georefererad bild"));
  btnSave = new QPushButton(QStringLiteral("Spara bild ..."), ts4);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  chkAdd2Viewer = new QCheckBox(QStringLiteral("Lägg till i kartan"), ts4);
  chkAdd2Viewer->setObjectName(QStringLiteral("chkAdd2Viewer"));
  chkAdd2Viewer->setChecked(true);
  auto *l4 = new QVBoxLayout(ts4);
  l4->addWidget(btnSave);
  l4->addWidget(chkAdd2Viewer);
  l4->addStretch(1);

  // Beside the pages in steps 2 and 3: the two magnifiers (map and picture under the cursor),
  // visibility and transparency of the picture.
  panTools = new QWidget(panMain);
  panTools->setObjectName(QStringLiteral("panTools"));
  const auto magnifier = [this](const char *name) {
    auto *l = Named(new QLabel(panTools), name);
    l->setFixedSize(120, 120);
    l->setFrameShape(QFrame::Box);
    // A new QPixmap has undefined content until it is filled, so each magnifier starts as a plain
    // white square.
    QPixmap blank(l->size());
    blank.fill(Qt::white);
    l->setPixmap(blank);
    return l;
  };
  imgMap = magnifier("imgMap");
  imgImg = magnifier("imgImg");
  chkVisible = new QCheckBox(QStringLiteral("Bilden synlig"), panTools);
  chkVisible->setObjectName(QStringLiteral("chkVisible"));
  chkVisible->setChecked(true);
  auto *rgTransp = new QGroupBox(QStringLiteral(" Transparens "), panTools);
  rgTransp->setObjectName(QStringLiteral("rgTransp"));
  rbTransp40 = new QRadioButton(QStringLiteral("40"), rgTransp);
  rbTransp70 = new QRadioButton(QStringLiteral("70"), rgTransp);
  rbTransp100 = new QRadioButton(QStringLiteral("100"), rgTransp);
  auto *radios = new QButtonGroup(rgTransp);
  auto *lr = new QHBoxLayout(rgTransp);
  for (auto [rb, n] : {std::pair{rbTransp40, 40}, std::pair{rbTransp70, 70}, std::pair{rbTransp100, 100}}) {
    rb->setObjectName(QStringLiteral("rbTransp%1").arg(n));
    // The button's id is its percentage, so idClicked can be connected straight to the spin box's
    // setValue.
    radios->addButton(rb, n);
    lr->addWidget(rb);
  }
  udTransp = new QSpinBox(panTools);
  udTransp->setObjectName(QStringLiteral("udTransp"));
  // The spin box clamps what it is given, a stored setting included: a saved 5 becomes 10. The
  // picture therefore gets an alpha of at least 26 of 255.
  udTransp->setRange(10, 100);
  udTransp->setSingleStep(10);
  udTransp->setValue(70);
  // Set by hand to match the 70 above, as transpChanged is not connected yet.
  rbTransp70->setChecked(true);
  auto *lt = new QVBoxLayout(panTools);
  auto *mags = new QHBoxLayout;
  mags->addWidget(imgMap);
  mags->addWidget(imgImg);
  lt->addLayout(mags);
  lt->addWidget(chkVisible);
  lt->addWidget(rgTransp);
  lt->addWidget(udTransp);
  lt->addStretch(1);

  auto *lm = new QHBoxLayout(panMain);
  lm->addWidget(pgcSteps, 1);
  lm->addWidget(panTools);

  btnRestart = new QPushButton(QStringLiteral("<< Börja om"), this);
  btnRestart->setObjectName(QStringLiteral("btnRestart"));
  btnPrev = new QPushButton(QStringLiteral("< Föregående"), this);
  btnPrev->setObjectName(QStringLiteral("btnPrev"));
  btnNext = new QPushButton(QStringLiteral("Nästa >"), this);
  btnNext->setObjectName(QStringLiteral("btnNext"));
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(btnRestart);
  buttons->addStretch(1);
  buttons->addWidget(btnPrev);
  buttons->addWidget(btnNext);
  barStat = new TStatusBar(this);
  barStat->setObjectName(QStringLiteral("barStat"));
  barStat->setSizeGripEnabled(false);
  barStat->AddPanel(480);
  auto *column = new QVBoxLayout(this);
  column->addWidget(panMain, 1);
  column->addLayout(buttons);
  column->addWidget(barStat);

  connect(btnOpen, &QPushButton::clicked, this, &TfrmImgGeoRef::btnOpenClick);
  connect(btnPaste, &QPushButton::clicked, this, &TfrmImgGeoRef::btnPasteClick);
  connect(btnSave, &QPushButton::clicked, this, &TfrmImgGeoRef::btnSaveClick);
  connect(btnRestart, &QPushButton::clicked, this, [this] { SetStep(igrStep1); });
  connect(btnPrev, &QPushButton::clicked, this, [this] {
    if (FStep > igrStep1) SetStep(TzkImgGeoRefStep(FStep - 1));
  });
  connect(btnNext, &QPushButton::clicked, this, [this] {
    if (FStep < igrStep4) SetStep(TzkImgGeoRefStep(FStep + 1));
  });
  // The clicked signal comes from the user and not from setChecked, so code that sets the box, as
  // showPage does, must call visibilityApply itself.
  connect(chkVisible, &QCheckBox::clicked, this, &TfrmImgGeoRef::visibilityApply);
  connect(chkAdd2Viewer, &QCheckBox::clicked, this, &TfrmImgGeoRef::visibilityApply);
  connect(udTransp, &QSpinBox::valueChanged, this, &TfrmImgGeoRef::transpChanged);
  connect(radios, &QButtonGroup::idClicked, udTransp, &QSpinBox::setValue);

  // Made without a parent, so Qt does not delete it with the wizard; the destructor does.
  FfrmImgForm = new TfrmImgGeoRefHelper;
  FfrmImgForm->OnShowMsg = [this](const QString &s) { msg(s); };
  // The helper keeps no step of its own through these two: it asks for FStep, and its requests for
  // another step meet the same conditions in SetStep as the buttons do.
  FfrmImgForm->OnStepGet = [this] { return FStep; };
  FfrmImgForm->OnStepSet = [this](TzkImgGeoRefStep s) { SetStep(s); };
  FfrmImgForm->FormMaster = this;
  FfrmImgForm->imgMap = imgMap;
  FfrmImgForm->imgImg = imgImg;

  // Needs the helper, because showPage hides it and sets its point count to 0.
  SetStep(igrStep1);
  if (!zkDefs) throw Exception(QStringLiteral("Internt fel: georeferensen behöver programmets definitioner."));
  FShapeForm = new TzkShapeForm(this);
  if (FShapeForm->Open()) {
    // With no saved path the value is empty; SetPath below then finds no file and leaves the label
    // blank.
    FPath2Remember = FShapeForm->ValueGet(QStringLiteral("Path"), QString());
    udTransp->setValue(FShapeForm->ValueGet(QStringLiteral("Transp"), udTransp->value()));
    chkAdd2Viewer->setChecked(FShapeForm->ValueGet(QStringLiteral("Add2Viewer"), chkAdd2Viewer->isChecked()));
  }
  FShapeForm->Close();
  PlaceWhenFirstShown(this);
  SetPath(FPath2Remember);
  // Setting the spin box to the value it already has emits no signal, so a saved 70 would not
  // reach the helper through transpChanged. The alpha is therefore set here in any case.
  FfrmImgForm->SetAlphaBlendValue(zkRoundHalfEven(udTransp->value() * 255 / 100.0));
}

TfrmImgGeoRef::~TfrmImgGeoRef() {
  // Goes first, while the wizard is still whole: the helper's callbacks capture this object, and
  // it holds pointers to the two magnifier labels.
  delete FfrmImgForm.data();
  try {
    if (FShapeForm->Save()) {
      FShapeForm->ValueSet(QStringLiteral("Add2Viewer"), chkAdd2Viewer->isChecked());
      FShapeForm->ValueSet(QStringLiteral("Transp"), udTransp->value());
      FShapeForm->ValueSet(QStringLiteral("Path"), FPath2Remember);
    }
    FShapeForm->Close();
  } catch (const std::exception &) {
    // Settings that cannot be written are not worth stopping the close for.
  }
}

// ---- viewer, path and steps

TGIS_ViewerWnd *TfrmImgGeoRef::Viewer() const { return FViewer.data(); }

// Attaches wizard and helper to a viewer and adds the marker layer unless one of that name is
// there. A null viewer only detaches. activate calls it again when the layer has disappeared with
// the map's content.
void TfrmImgGeoRef::SetViewer(TGIS_ViewerWnd *ViewerWnd) {
  FViewer = ViewerWnd;
  FfrmImgForm->SetViewerWnd(ViewerWnd);
  if (!ViewerWnd || ViewerWnd->Get(kLayerGP)) return;
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  lay->SetName(kLayerGP);
  // The markers share the map's coordinate system, so their coordinates can be taken as map
  // coordinates without conversion.
  lay->SetCS(ViewerWnd->CS());
  lay->AddField(QStringLiteral("Label"), TGIS_FieldType::String, 8);
  TGIS_Shape *a = lay->CreateShape(TGIS_ShapeType::Point);
  a->SetField(QStringLiteral("Label"), QStringLiteral("A"));
  TGIS_Shape *b = lay->CreateShape(TGIS_ShapeType::Point);
  b->SetField(QStringLiteral("Label"), QStringLiteral("B"));
  lay->SetActive(true);
  lay->SetHideFromLegend(true);
  // Drawn in the top-most pass, so moving a marker does not draw the map again.
  lay->SetCachedPaint(false);
  TGIS_ParamsLabels &labels = lay->Params()->Labels;
  labels.Visible = true;
  labels.Field = QStringLiteral("Label");
  labels.Position = TGIS_LabelPosition::MiddleCenter;
  labels.FontSize = 12;
  // Add takes over the layer. Moving the unique_ptr does not move the layer itself, so a and b can
  // still be handed to the helper below. They live no longer than the layer, which is why activate
  // clears them together with the handle.
  FlayGP = TGIS_LayerHandle(ViewerWnd->Add(std::move(lay)));
  FfrmImgForm->LayerGP = FlayGP;
  FfrmImgForm->ShapeGPA = a;
  FfrmImgForm->ShapeGPB = b;
}

// Takes a new picture path if it names an existing file. Otherwise only the label is cleared;
// FsPath keeps its value, and SetStep tests the file again before step 2.
void TfrmImgGeoRef::SetPath(const QString &Value) {
  try {
    if (!QFileInfo(Value).isFile()) {
      lblPath->clear();
      return;
    }
    // activate passes FsPath in again at each activation; past step 1 an unchanged path needs no
    // more work once the file is known to exist.
    if (FStep != igrStep1 && Value.compare(FsPath, Qt::CaseInsensitive) == 0) return;
    FsPath = Value;
    lblPath->setText(Value);
    // A pasted picture lies in the clipboard folder, which should not become the folder proposed
    // for saving or the path restored next time.
    if (!zkDefs || !inFolder(Value, zkDefs->ClipBoardDirFN())) FPath2Remember = Value;
  } catch (const std::exception &e) {
    MessageDlgLocalized(QString::fromUtf8(e.what()), mtWarning, {mbOK});
  }
}

// Tells whether there is anything to fit a picture to. A viewer with scale 0 counts as having no
// themes.
bool TfrmImgGeoRef::mapHasThemes() const {
  if (!FViewer || FViewer->Scale() == 0) return false;
  // The control points' own layer, which makes the scale of an empty map non-zero, is no theme.
  for (TGIS_Layer *l : FViewer->Layers())
    if (l != FlayGP.Layer() && l->Name().compare(kLayerGP, Qt::CaseInsensitive) != 0) return true;
  return false;
}

// The gate for all step changes. A refused step leaves FStep as it was and puts the reason in the
// status line, but showPage runs in both cases. Step 1 is always granted, step 2 can be entered
// from any step, and step 4 only from step 3 or itself.
void TfrmImgGeoRef::SetStep(TzkImgGeoRefStep Value) {
  if (Value < igrStep1 || Value > igrStep4) return;
  TfrmImgGeoRefHelper *img = FfrmImgForm.data();
  QString why;
  switch (Value) {
  case igrStep1:
    break;
  case igrStep2:
    if (!mapHasThemes())
      why = kMsgNoThemes;
    else if (!QFileInfo(FsPath).isFile())
      why = QStringLiteral("En befintlig bildfil måste öppnas.");
    break;
  case igrStep3:
    // From step 1 no picture has been loaded or placed yet; that happens in showPage on arrival at
    // step 2.
    if (FStep == igrStep1)
      why = QStringLiteral("Endast ett steg i taget.");
    else if (img->GPCount() <= 1)
      why = QStringLiteral("Definiera punkt A först.");
    break;
  case igrStep4:
    if (FStep != igrStep3 && FStep != igrStep4)
      why = QStringLiteral("Endast ett steg i taget.");
    else if (img->GPCount() <= 1)
      why = QStringLiteral("Definiera punkt A och B först.");
    else if (img->GPToCloose())
      why = QStringLiteral("Punkt A och B ligger för nära varandra.");
    else if (img->GPOnOneLine())
      // The world file takes its scale from A and B on both screen axes.
      why = QStringLiteral("Punkt A och B ligger på samma rad eller kolumn på skärmen. Flytta punkt B.");
    break;
  }
  if (!why.isEmpty())
    msg(why);
  else
    FStep = Value;
  // Also runs after a refusal, so the window is brought back into line with the step that still
  // holds.
  showPage();
}

void TfrmImgGeoRef::showPage() {
  // Must be read before the page is switched, as it compares the page still showing with the new
  // step. It is true on arrival at step 2, from step 1 or back from step 3, but not when step 2 is
  // merely confirmed.
  const bool page2Shown = FStep == igrStep2 && pgcSteps->currentIndex() != int(igrStep2);
  pgcSteps->setCurrentIndex(int(FStep));
  panTools->setVisible(FStep == igrStep2 || FStep == igrStep3);
  TfrmImgGeoRefHelper *img = FfrmImgForm.data();
  if (FStep == igrStep1) {
    img->hide();
    // A count of 0 makes the next arrival at step 2 place the picture from the start, so going
    // back to step 1 discards the points.
    img->SetGPCount(0);
    return;
  }
  if (page2Shown) {
    if (!img->LoadImage(FsPath)) msg(QStringLiteral("Bilden kan inte läsas: %1").arg(FsPath));
    // Coming back from step 3 the count is not 0, and the picture keeps its place.
    if (img->GPCount() == 0) img->PlaceFirst();
    img->UpdateMask();
    img->pbImg->update();
  }
  // Step 2 starts with a visible picture even if the user hid it earlier. setChecked emits no
  // clicked, hence the call of visibilityApply below.
  if (FStep == igrStep2) chkVisible->setChecked(true);
  img->UpdateMask();
  visibilityApply();
}

void TfrmImgGeoRef::visibilityApply() {
  const bool show = chkVisible->isChecked() && FStep != igrStep1;
  FfrmImgForm->setVisible(show);
  if (show) {
    // Showing the picture window can put it in front, so the wizard is raised and activated again.
    raise();
    activateWindow();
  }
}

void TfrmImgGeoRef::transpChanged(int iPercent) {
  // Percent becomes an alpha of 0 to 255, halves rounded to the even number: 40 gives 102, 70
  // gives 178.5 and so 178, 100 gives 255.
  FfrmImgForm->SetAlphaBlendValue(zkRoundHalfEven(iPercent * 255 / 100.0));
  // Follows a typed value with the matching radio button. setChecked does not emit idClicked, so
  // this does not lead back to the spin box.
  for (QRadioButton *rb : {rbTransp40, rbTransp70, rbTransp100})
    if (rb->text().toInt() == iPercent) rb->setChecked(true);
}

void TfrmImgGeoRef::Refresh() {
  update();
  if (FStep != igrStep1) FfrmImgForm->pbImg->update();
}

// ---- status line

void TfrmImgGeoRef::msg(const QString &sMsg) { barStat->SetPanelText(0, sMsg); }

QString TfrmImgGeoRef::StatusText() const { return barStat->PanelText(0); }

// ---- the map's events

void TfrmImgGeoRef::MapMouseDown(const TzkMapMouse &) {
  // A press in the map brings a hidden wizard back; showEvent then checks the map and the marker
  // layer.
  if (isHidden()) show();
}

// Control points are taken at press and release only.
void TfrmImgGeoRef::MapMouseMove(const TzkMapMouse &) {}

void TfrmImgGeoRef::MapMouseUp(const TzkMapMouse &) {
  if (isHidden()) show();
  msg(QString());
}

// The wizard takes no keys from the map.
void TfrmImgGeoRef::MapKeyUp(int &, Qt::KeyboardModifiers) {}

// ---- show, activation and hide

void TfrmImgGeoRef::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // A spontaneous event comes from the window system, such as restoring a minimised window, and is
  // no new start.
  if (event->spontaneous()) return;
  activate();
  visibilityApply();
}

void TfrmImgGeoRef::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // Themes may have been added or removed while another window was active, so each return to the
  // wizard checks again.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) activate();
}

// Brings the wizard up to date with the map: the pages are disabled while there are no themes, the
// marker layer is made anew if it is gone, and the picture file is looked up again.
void TfrmImgGeoRef::activate() {
  if (!mapHasThemes()) {
    msg(kMsgNoThemes);
    panMain->setEnabled(false);
  } else {
    msg(QString());
    panMain->setEnabled(true);
  }
  // Emptying the map takes the control points' layer along.
  if (FViewer && (FlayGP.Gone() || FViewer->Get(kLayerGP) != FlayGP.Layer())) {
    // Handle and shape pointers are cleared before SetViewer, so the helper keeps no pointers into
    // the lost layer whatever SetViewer then does.
    FlayGP = {};
    FfrmImgForm->LayerGP = {};
    FfrmImgForm->ShapeGPA = FfrmImgForm->ShapeGPB = nullptr;
    SetViewer(FViewer);
  }
  SetPath(FsPath);
  if (FStep != igrStep1) FfrmImgForm->pbImg->update();
}

void TfrmImgGeoRef::hideEvent(QHideEvent *event) {
  QWidget::hideEvent(event);
  // Minimising keeps the step and the points; only a real hide ends the work and resets the
  // helper.
  if (event->spontaneous()) return;
  SetStep(igrStep1);
  FfrmImgForm->ClearMarkers();
  FfrmImgForm->SetGPCount(0);
  FfrmImgForm->hide();
  // Gives the map back to the tool whose button was stored, if there is one.
  if (FbtnButton2Restore) FbtnButton2Restore->click();
}

// ---- open, paste and save

void TfrmImgGeoRef::btnOpenClick() {
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange bildfil att georeferera");
  q.Folder = FsPath.isEmpty() ? QString() : QFileInfo(FsPath).absolutePath();
  q.Filter = QStringLiteral("Alla bilder (*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff)|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tif;*.tiff|"
                            "Alla filer (*.*)|*.*");
  const TFileAnswer a = Questions().OpenFile(q);
  if (!a.Accepted || a.Files.isEmpty() || a.Files.front().isEmpty()) return;
  SetPath(a.Files.front());
  // If step 2 is refused, for instance because the map has no themes, the chosen path stays and
  // the wizard remains at step 1 with the reason shown.
  SetStep(igrStep2);
}

void TfrmImgGeoRef::btnPasteClick() {
  msg(QString());
  const QImage image = QGuiApplication::clipboard()->image();
  if (image.isNull()) {
    msg(QStringLiteral("Det finns ingen bild på klippbordet."));
    return;
  }
  // The image is written to a file because the rest of the wizard works from a path: SetPath,
  // LoadImage and the proposed save name.
  const QString dir = zkDefs->ClipBoardDirFN();
  QString target = dir + QStringLiteral("/ClipBoard1.png");
  // Alternating names make a second paste a new image for the picture window.
  if (FsPath.compare(target, Qt::CaseInsensitive) == 0) target = dir + QStringLiteral("/ClipBoard2.png");
  if (!image.save(target, "PNG")) {
    msg(QStringLiteral("Bilden på klippbordet kan inte sparas: %1").arg(target));
    return;
  }
  SetPath(target);
  SetStep(igrStep2);
}

// Proposes a name not yet taken in the remembered folder. For "plan.v2.tif" the base is "plan.v2",
// so "plan.v2(1).png" is tried first, then "(2)", up to "(100)". If all are taken, the picture's
// own file name is given.
QString TfrmImgGeoRef::ProposedSaveName() const {
  const QString folder = FPath2Remember.isEmpty() ? QString() : QFileInfo(FPath2Remember).absolutePath();
  const QString base = QFileInfo(FsPath).completeBaseName();
  for (int n = 1; n <= 100; ++n) {
    const QString name = QStringLiteral("%1(%2).png").arg(base, QString::number(n));
    if (!QFileInfo::exists(QDir(folder).filePath(name))) return name;
  }
  return QFileInfo(FsPath).fileName();
}

void TfrmImgGeoRef::btnSaveClick() {
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange bildfil för att spara georeferens");
  q.Folder = FPath2Remember.isEmpty() ? QString() : QFileInfo(FPath2Remember).absolutePath();
  q.FileName = ProposedSaveName();
  q.Filter = QStringLiteral(
      "All (*.gif;*.png;*.jpg;*.jpeg;*.bmp)|*.gif;*.png;*.jpg;*.jpeg;*.bmp|GIF Image (*.gif)|*.gif|Portable Network "
      "Graphics (*.png)|*.png|JPEG Image File (*.jpg; *.jpeg)|*.jpg;*.jpeg|Bitmaps (*.bmp)|*.bmp");
  q.OverwritePrompt = true;
  const TFileAnswer a = Questions().SaveFile(q);
  if (!a.Accepted || a.Files.isEmpty() || a.Files.front().isEmpty()) return;
  QString written;
  try {
    // The path returned is used from here on, not the one chosen in the dialog; an empty one
    // counts as a failed save.
    written = FfrmImgForm->SaveImg(a.Files.front());
  } catch (const Exception &e) {
    // The real cause, not the guess about the format.
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
    return;
  }
  if (written.isEmpty() || !QFileInfo::exists(written)) {
    MessageDlgLocalized(QStringLiteral("Bilden kunde ej sparas. Okänt filformat?"), mtError, {mbOK});
    return;
  }
  // Without adding to the map the wizard stays open at step 4, so the picture can be saved again
  // under another name.
  if (!chkAdd2Viewer->isChecked()) return;
  try {
    addToLegend(written);
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
    return;
  }
  // The path is still empty when only pasted pictures have been used; the saved file then supplies
  // the folder for next time.
  if (FPath2Remember.isEmpty()) FPath2Remember = written;
  // Ends in hideEvent, which returns to step 1 and clears the markers.
  hide();
}

// Puts the saved picture in the group for such pictures under the first top node, making the group
// if needed, and moves that group to the top of its level.
void TfrmImgGeoRef::addToLegend(const QString &sPath) {
  // Done before the search below, so that the group found is one that still stands in the tree
  // afterwards.
  zkDefs->DeleteFromLegend(sPath);
  QTreeWidget *tree = zkDefsWindows(zkDefs).Tree();
  QTreeWidgetItem *top = tree ? tree->topLevelItem(0) : nullptr;
  if (!top) throw Exception(QStringLiteral("Internt fel: innehållsförteckningen saknas."));
  QTreeWidgetItem *group = nullptr;
  for (QTreeWidgetItemIterator it(top); *it && !group; ++it) {
    QTreeWidgetItem *n = *it;
    if (n == top) continue;
    // Only the top node's own branch.
    QTreeWidgetItem *up = n;
    while (up->parent()) up = up->parent();
    // The iterator runs on into the following top-level branches, so the first node with another
    // root ends the search.
    if (up != top) break;
    // A group is a node without data in the user role. A node that carries data is passed over
    // even if its text is the same.
    if (!n->data(0, Qt::UserRole).isValid() && n->text(0) == kGroupText) group = n;
  }
  if (!group) {
    // The hook gets no argument for the place, so the top node is first made the current and only
    // selected one.
    tree->clearSelection();
    tree->setCurrentItem(top);
    top->setSelected(true);
    group = zkHook(OnAddGroup, "TfrmImgGeoRef.OnAddGroup")();
    if (!group) throw Exception(QStringLiteral("Internt fel: gruppen kunde inte läggas till."));
    group->setText(0, kGroupText);
  }
  zkHook(OnAddLayer2Legend, "TfrmImgGeoRef.OnAddLayer2Legend")(sPath, group);
  // Taking the node out also ends the text editor that a new group opens with.
  if (QTreeWidgetItem *parent = group->parent()) {
    // The inner takeChild runs first, so the node is out of the list when it is inserted at 0. Its
    // children, the new layer among them, come along.
    parent->insertChild(0, parent->takeChild(parent->indexOfChild(group)));
  } else {
    tree->insertTopLevelItem(0, tree->takeTopLevelItem(tree->indexOfTopLevelItem(group)));
  }
  // Must follow the move: expansion belongs to the view, and a node that is taken out loses it.
  group->setExpanded(true);
  if (zkDefs->OnLegendRefresh) zkDefs->OnLegendRefresh();
}
