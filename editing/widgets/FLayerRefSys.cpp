/*
 * Runs a dialog that changes the reference system of a layer file. A chosen path goes to FEngine,
 * and the labels and the chooser are then refreshed from what the engine reports; OK runs the
 * engine and shows its status. The chooser is a shared panel borrowed from zkDefs: the constructor
 * takes over its callback and places it in this window, and the destructor must undo both. The
 * last paths and the output system are kept between sessions through FFormShape.
 */
#include "editing/widgets/FLayerRefSys.h"

#include "core/widgets/zkCSSelect.h"
#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkException.h"
#include "core/widgets/zkShapeForm.h"
#include "kit/GisCS.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// Prefers the WKT name and falls back to the description where that is empty.
QString systemName(int epsg) {
  const TGIS_CSCoordinateSystemPtr cs = TGIS_CSFactory::ByEPSG(epsg);
  return cs->WKT().isEmpty() ? cs->Description() : cs->WKT();
}

}  // namespace

TzkLayerRefSysForm::TzkLayerRefSysForm(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("zkLayerRefSysForm"));
  setWindowTitle(QStringLiteral("Ändra referenssystem för ett skikt"));
  hdrPathIn = NamedLabel(this, "hdrPathIn", QStringLiteral("Filnamn in:"));
  lblPathIn = NamedLabel(this, "lblPathIn", QString());
  btnPathIn = new QPushButton(QStringLiteral("Ange fil"), this);
  btnPathIn->setObjectName(QStringLiteral("btnPathIn"));
  hdrRefSysIn = NamedLabel(this, "hdrRefSysIn", QStringLiteral("Referenssystem in:"));
  lblRefSysIn = NamedLabel(this, "lblRefSysIn", QString());
  hdrRefSysOut = NamedLabel(this, "hdrRefSysOut", QStringLiteral("Referenssystem ut:"));
  lblRefSysOut = NamedLabel(this, "lblRefSysOut", QString());
  panRefSysOut = new QWidget(this);
  panRefSysOut->setObjectName(QStringLiteral("panRefSysOut"));
  btnOk = new QPushButton(QStringLiteral("OK"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  // These widgets only carry texts: the captions go to the borrowed chooser, the messages to the
  // engine and the prompt to the file question.
  rbSweRef99 = HiddenText(this, "rbSweRef99", QStringLiteral("SweRef 99 TM"));
  rbRT90 = HiddenText(this, "rbRT90", QStringLiteral("RT90"));
  rbRefSysOther = HiddenText(this, "rbRefSysOther", QStringLiteral("Annat, välj från lista"));
  btnCSSelect = HiddenText(this, "btnCSSelect", QStringLiteral("Välj från lista"));
  lblEnterPathIn = HiddenText(this, "lblEnterPathIn", QStringLiteral("Ange filnamn för skikt in"));
  lblPathInMand = HiddenText(this, "lblPathInMand", FEngine.TxtNoInPath);
  lblRefSysDiffReq = HiddenText(this, "lblRefSysDiffReq", FEngine.TxtSameRefSys);
  lblRefSysChanged = HiddenText(this, "lblRefSysChanged", FEngine.TxtRefSysChanged);

  auto *grid = new QGridLayout;
  grid->addWidget(hdrPathIn, 0, 0);
  grid->addWidget(lblPathIn, 0, 1);
  grid->addWidget(btnPathIn, 0, 2);
  grid->addWidget(hdrRefSysIn, 1, 0);
  grid->addWidget(lblRefSysIn, 1, 1, 1, 2);
  grid->addWidget(hdrRefSysOut, 2, 0);
  grid->addWidget(lblRefSysOut, 2, 1, 1, 2);
  grid->addWidget(panRefSysOut, 3, 0, 1, 3);
  grid->addWidget(btnOk, 4, 2);
  grid->setColumnStretch(1, 1);
  auto *column = new QVBoxLayout(this);
  column->addLayout(grid);
  column->addWidget(StatusBar);
  connect(btnPathIn, &QPushButton::clicked, this, &TzkLayerRefSysForm::btnPathInClick);
  connect(btnOk, &QPushButton::clicked, this, &TzkLayerRefSysForm::btnOkClick);

  // Checked before the panel is borrowed: a constructor that throws runs no destructor, so nothing
  // would give the panel back.
  if (!zkCSSelectPanel(zkDefs))
    throw Exception(QStringLiteral("Referenssystemväljaren saknas"));
  FFormShape = new TzkShapeForm(this);
  // The engine's default texts went into the labels above and are read back here, so the labels
  // decide the wording.
  FEngine.TxtNoInPath = lblPathInMand->text();
  FEngine.TxtSameRefSys = lblRefSysDiffReq->text();
  FEngine.TxtRefSysChanged = lblRefSysChanged->text();

  // The path is held back until the chooser is bound, because InPathSet() ends in layerShow(),
  // which uses FCSSelect.
  QString sInPath;
  if (FFormShape->Open(zkDefs->KeyApp() + KeySuffix)) {
    sInPath = FFormShape->ValueGet(QStringLiteral("In"), QString());
    FsOutPath = FFormShape->ValueGet(QStringLiteral("Out"), QString());
    FEngine.SetRefSysOut(FFormShape->ValueGet(QStringLiteral("RefSys"), FEngine.RefSysOut()));
  }
  FFormShape->Close();

  FCSSelect = zkCSSelectPanel(zkDefs);
  // Kept so that the destructor can hand the panel back with the handler it had.
  FPrevRefSysChange = FCSSelect->OnRefSysChange;
  // The chooser shows this window's own captions, with no header of its own under "Referenssystem ut:".
  FCSSelect->LendTo(panRefSysOut, TzkCSSelectCaptions{QString(), rbSweRef99->text(), rbRT90->text(),
                                                      rbRefSysOther->text(), btnCSSelect->text()});
  FCSSelect->OnRefSysChange = [this](int current, int value) { refSysChanged(current, value); };
  InPathSet(sInPath);
  StatusBar->clearMessage();
}

// The callback is restored first, so that resetting the panel cannot call into a window that is
// being destroyed. The buttons are enabled again because layerShow() may have disabled them, and
// the next user of the panel would inherit that.
TzkLayerRefSysForm::~TzkLayerRefSysForm() {
  if (FCSSelect) {
    FCSSelect->OnRefSysChange = FPrevRefSysChange;
    FCSSelect->setEnabled(true);
    for (QRadioButton *rb : {FCSSelect->rbCSSelectSweRef99, FCSSelect->rbCSSelectRT90, FCSSelect->rbCSSelectOther})
      rb->setEnabled(true);
    FCSSelect->GiveBack(panRefSysOut);
  }
  // An exception leaving a destructor would end the program.
  try {
    if (FFormShape->Save(zkDefs->KeyApp() + KeySuffix)) {
      FFormShape->ValueSet(QStringLiteral("In"), FEngine.InPath());
      FFormShape->ValueSet(QStringLiteral("Out"), FsOutPath);
      FFormShape->ValueSet(QStringLiteral("RefSys"), FEngine.RefSysOut());
    }
    FFormShape->Close();
  } catch (const std::exception &) {
    // Settings that cannot be written are not worth stopping the close for.
  }
}

// The engine comes first, since layerShow() reads the layer from it. With no layer the input
// system is blank and the chooser disabled.
void TzkLayerRefSysForm::InPathSet(const QString &sPath) {
  FEngine.InPathSet(sPath);
  lblPathIn->setText(sPath);
  layerShow();
}

void TzkLayerRefSysForm::layerShow() {
  const bool hasLayer = FEngine.Layer() != nullptr;
  FCSSelect->setEnabled(hasLayer);
  const int in = FEngine.RefSysIn();
  lblRefSysIn->setText(hasLayer ? systemName(in) : QString());
  // The layer's present system is not offered as the output: with 3006 in, the SweRef 99 button is
  // disabled and RT90 stays available, and with 2400 in it is the reverse.
  FCSSelect->rbCSSelectRT90->setEnabled(!hasLayer || in != 2400);
  FCSSelect->rbCSSelectSweRef99->setEnabled(!hasLayer || in != 3006);
  FCSSelect->SetCSSelectEPSG(FEngine.RefSysOut());
  refSysOutShow();
}

void TzkLayerRefSysForm::refSysOutShow() { lblRefSysOut->setText(systemName(FEngine.RefSysOut())); }

// Sets both the chooser and the engine, so the result does not depend on the chooser calling back.
void TzkLayerRefSysForm::SetRefSysOut(int Value) {
  FCSSelect->SetCSSelectEPSG(Value);
  FEngine.SetRefSysOut(Value);
  refSysOutShow();
}

// The chooser's callback: a choice made there reaches the engine and the label.
void TzkLayerRefSysForm::refSysChanged(int RefSysCurrent, int RefSysNew) {
  (void)RefSysCurrent;
  FEngine.SetRefSysOut(RefSysNew);
  refSysOutShow();
}

// The status is shown for success and failure alike. After success the input system is read again,
// as the run may have changed it.
bool TzkLayerRefSysForm::Execute() {
  const bool done = FEngine.Execute();
  StatusBar->showMessage(FEngine.Status());
  if (done) lblRefSysIn->setText(systemName(FEngine.RefSysIn()));
  return done;
}

void TzkLayerRefSysForm::btnOkClick() { Execute(); }

void TzkLayerRefSysForm::btnPathInClick() {
  TFileQuestion q;
  q.Caption = lblEnterPathIn->text();
  // Starts in the folder of the present file, if there is one.
  q.Folder = FEngine.InPath().isEmpty() ? QString() : QFileInfo(FEngine.InPath()).absolutePath();
  q.Filter = GisSupportedFiles(GIS_FILES_VECTOR);
  q.DefaultExt = QStringLiteral("shp");
  const TFileAnswer a = Questions().OpenFile(q);
  // A cancelled question leaves the present layer as it is.
  if (a.Accepted && !a.Files.isEmpty()) InPathSet(a.Files.first());
}
