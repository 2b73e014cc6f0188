/*
 * A dialog with two pages around one recorder: the first chooses what to record, the second how to
 * save the result. showEvent picks the page from whether frames have been taken, so the same
 * dialog serves before and after a recording. Start prepares the recorder and closes the dialog;
 * on the next showing, Save or a dismissal passes through done, which finishes or discards the
 * recording. Most controls write to the recorder as soon as they change, and some choices are
 * stored through TzkShapeForm when the dialog is destroyed.
 */
#include "gps/widgets/FVideoFrames.h"

#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "gps/zkVideoEncode.h"
#include "gps/widgets/zkGPSControls.h"
#include "gps/widgets/zkVideoFrames.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A label that opens the save dialog when clicked.
class TClickLabel : public QLabel {
public:
  // The callback captures the dialog. That holds because the labels are its descendants and are
  // deleted along with it.
  TClickLabel(QWidget *parent, std::function<void()> click) : QLabel(parent), FClick(std::move(click)) {
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void mouseReleaseEvent(QMouseEvent *) override { FClick(); }

private:
  std::function<void()> FClick;
};

}  // namespace

TfrmVideoFrames::TfrmVideoFrames(QWidget *parent) : QDialog(parent), FRecorder(new TzkVideoFrames(this)) {
  setObjectName(QStringLiteral("frmVideoFrames"));
  setWindowTitle(QStringLiteral("Skärminspelning till film"));
  pgPages = Named(new QStackedWidget(this), "pgPages");

  auto *settings = Named(new QWidget(pgPages), "tsSettings");
  auto *sl = new QVBoxLayout(settings);
  sl->addWidget(Named(new QLabel(QStringLiteral("Inställningar"), settings), "hdrSettings"));
  auto *rgMode = Named(new QGroupBox(QStringLiteral(" Vad ska spelas in? "), settings), "rgMode");
  auto *rl = new QVBoxLayout(rgMode);
  rbScreen = Named(new QRadioButton(QStringLiteral("Hela skärmen"), rgMode), "rbScreen");
  rbMainForm = Named(new QRadioButton(QStringLiteral("Mirvalo formulär"), rgMode), "rbMainForm");
  auto *group = new QButtonGroup(rgMode);
  // The ids agree with the stored rgMode.ItemIndex: 0 is the screen and 1 the main form.
  group->addButton(rbScreen, 0);
  group->addButton(rbMainForm, 1);
  rl->addWidget(rbScreen);
  rl->addWidget(rbMainForm);
  sl->addWidget(rgMode);
  cbShowCursor = Named(new QCheckBox(QStringLiteral("Visa skärmcursor"), settings), "cbShowCursor");
  sl->addWidget(cbShowCursor);
  btnStart = Named(new QPushButton(QStringLiteral("Starta"), settings), "btnStart");
  sl->addWidget(btnStart);
  sl->addStretch();

  auto *save = Named(new QWidget(pgPages), "tsSave");
  auto *gl = new QGridLayout(save);
  gl->addWidget(Named(new QLabel(QStringLiteral("Spara som fil"), save), "hdrSave"), 0, 0, 1, 3);
  auto *hdrPath = new TClickLabel(save, [this] { PathChoose(); });
  hdrPath->setObjectName(QStringLiteral("hdrPath"));
  hdrPath->setText(QStringLiteral("Filnamn för att spara filmen:"));
  gl->addWidget(hdrPath, 1, 0, 1, 3);
  lblPath = new TClickLabel(save, [this] { PathChoose(); });
  lblPath->setObjectName(QStringLiteral("lblPath"));
  lblPath->setWordWrap(true);
  gl->addWidget(lblPath, 2, 0, 1, 2);
  btnFolder = Named(new QToolButton(save), "btnFolder");
  btnFolder->setText(QStringLiteral("..."));
  gl->addWidget(btnFolder, 2, 2);
  cbShowDirectly = Named(new QCheckBox(QStringLiteral("Spela upp den färdiga filmen direkt"), save), "cbShowDirectly");
  gl->addWidget(cbShowDirectly, 3, 0, 1, 3);
  gl->addWidget(Named(new QLabel(QStringLiteral("Filmens längd i sekunder:"), save), "hdrPlayTime"), 4, 0);
  udPlayTime = GPSNumberField(save, "udPlayTime", 0, 600, 5);
  gl->addWidget(udPlayTime, 4, 1);
  auto *note = Named(new QLabel(QStringLiteral("Uppgiften är oexakt och den faktiska tiden beror bl a datorns prestanda."), save), "lblPlayTimeNote");
  note->setWordWrap(true);
  gl->addWidget(note, 5, 0, 1, 3);
  gl->addWidget(Named(new QLabel(QStringLiteral("Komprimering:"), save), "hdrCompression"), 6, 0);
  udCompression = GPSNumberField(save, "udCompression", 1, 100, 5);
  gl->addWidget(udCompression, 6, 1);
  gl->addWidget(Named(new QLabel(QStringLiteral("1 innebär ingen komprimering och 100 max komprimering"), save), "lblCompressionNote"), 7, 0, 1, 3);
  btnSave = Named(new QPushButton(QStringLiteral("Spara"), save), "btnSave");
  gl->addWidget(btnSave, 8, 2);

  pgPages->addWidget(settings);
  pgPages->addWidget(save);
  (new QVBoxLayout(this))->addWidget(pgPages);

  // These defaults come before the stored values: they stand if Open fails, and the check boxes
  // and the compression pass theirs on as the fallback for a missing value.
  rbMainForm->setChecked(true);
  cbShowCursor->setChecked(true);
  cbShowDirectly->setChecked(true);
  FShapeForm = std::make_unique<TzkShapeForm>(this);
  if (FShapeForm->Open()) {
    // Only 0 selects the screen; any other stored number gives the main form.
    const int mode = FShapeForm->ValueGet(QStringLiteral("rgMode.ItemIndex"), 1);
    (mode == 0 ? rbScreen : rbMainForm)->setChecked(true);
    udCompression->setValue(FShapeForm->ValueGet(QStringLiteral("udCompression.Position"), udCompression->value()));
    cbShowCursor->setChecked(FShapeForm->ValueGet(QStringLiteral("cbShowCursor.Checked"), cbShowCursor->isChecked()));
    cbShowDirectly->setChecked(FShapeForm->ValueGet(QStringLiteral("cbShowDirectly.Checked"), cbShowDirectly->isChecked()));
  }
  FShapeForm->Close();
  // The signals are connected further down, so the loaded values have to be copied to the recorder
  // by hand.
  FRecorder->ShowCursor = cbShowCursor->isChecked();
  FRecorder->ShowDirectly = cbShowDirectly->isChecked();
  FRecorder->FiCompression = udCompression->value();

  // idClicked comes from clicks by the user, not from setChecked, so a loaded mode does not reach
  // the recorder here; btnStartClick sees to that.
  connect(group, &QButtonGroup::idClicked, this, [this] { rgModeClick(); });
  connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnFolder, &QToolButton::clicked, this, [this] { PathChoose(); });
  connect(cbShowCursor, &QCheckBox::toggled, this, [this](bool on) { FRecorder->ShowCursor = on; });
  connect(cbShowDirectly, &QCheckBox::toggled, this, [this](bool on) { FRecorder->ShowDirectly = on; });
  connect(udPlayTime, &QSpinBox::valueChanged, this, [this](int v) { FRecorder->FiVideoPlayTime = v; });
  connect(udCompression, &QSpinBox::valueChanged, this, [this](int v) { FRecorder->FiCompression = v; });
}

TfrmVideoFrames::~TfrmVideoFrames() {
  // The child widgets still exist in this body, as Qt deletes them in the base class destructor,
  // so their values can be read. Path and playing time are not stored, because showEvent proposes
  // new ones.
  if (FShapeForm->Save()) {
    FShapeForm->ValueSet(QStringLiteral("rgMode.ItemIndex"), rbScreen->isChecked() ? 0 : 1);
    FShapeForm->ValueSet(QStringLiteral("udCompression.Position"), udCompression->value());
    FShapeForm->ValueSet(QStringLiteral("cbShowCursor.Checked"), cbShowCursor->isChecked());
    FShapeForm->ValueSet(QStringLiteral("cbShowDirectly.Checked"), cbShowDirectly->isChecked());
  }
  FShapeForm->Close();
}

int TfrmVideoFrames::PageIndex() const { return pgPages->currentIndex(); }

void TfrmVideoFrames::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  // Stopped first, so that the number of frames tested and used below no longer grows.
  FRecorder->StopTaking();
  if (FRecorder->Prepared() && FRecorder->FrameCount > 0) {
    const QString user = zkDefs ? TzkDefs::Name2FileName(zkDefs->UserName()) : QString();
    const QString folder = (zkDefs ? zkDefs->MyAppFiles() : QDir::homePath()) + QStringLiteral("/Inspelningar");
    // A new name with a fresh time stamp replaces an earlier choice at each showing with frames.
    // Without zkDefs the user part is empty and the folder lies under the home directory.
    FRecorder->FsVideoPath = folder + QLatin1Char('/') + user + QLatin1Char(' ') + TzkDefs::OutPutTimeStamp() + QStringLiteral(".avi");
    lblPath->setText(FRecorder->FsVideoPath);
    udPlayTime->setValue(VideoPlayTimeProposal(FRecorder->FrameCount, FRecorder->RecordMode == rmTimeSerie));
    // Copied explicitly because setValue sends no signal when the number is unchanged. Reading it
    // back from the field also gives the value after clamping to its range.
    FRecorder->FiVideoPlayTime = udPlayTime->value();
    pgPages->setCurrentIndex(1);
  } else {
    pgPages->setCurrentIndex(0);
  }
}

void TfrmVideoFrames::rgModeClick() {
  // The last mode is for neither button being ticked; the constructor ticks one and the group
  // keeps one ticked.
  FRecorder->RecordMode = rbScreen->isChecked() ? rmScreen : rbMainForm->isChecked() ? rmMainForm : rmTimeSerie;
}

void TfrmVideoFrames::btnStartClick() {
  // Brings the recorder in line with the buttons even if the user never clicked one.
  rgModeClick();
  // Tested before RecordPrepare, so a refusal leaves nothing prepared and the dialog stays open
  // for another choice.
  if (FRecorder->RecordMode == rmScreen && !TzkVideoFrames::ScreenGrabAllowed()) {
    MessageDlgLocalized(QStringLiteral("Hela skärmen kan inte spelas in på den här skärmen. Välj \"Mirvalo formulär\"."),
                        mtInformation, {mbOK});
    return;
  }
  if (FRecorder->RecordPrepare()) {
    // Closing ends in done with a rejection, but the settings page is showing, so the prepared
    // recording is not discarded.
    close();
    return;
  }
  // Only a missing encoder is explained here; after any other failure the dialog just stays open.
  if (FRecorder->VideoExe.isEmpty()) TzkVideoFrames::TellEncoderMissing();
}

// The saving itself is in done, which also receives the other ways of closing.
void TfrmVideoFrames::btnSaveClick() { done(QDialog::Accepted); }

void TfrmVideoFrames::PathChoose() {
  TFileQuestion q;
  q.Caption = QStringLiteral("Filnamn för att spara filmen");
  q.Filter = QStringLiteral("Film|*.avi");
  q.DefaultExt = QStringLiteral("avi");
  const QString chosen = SaveFileFrom(q, FRecorder->FsVideoPath);
  // An empty answer means that nothing was chosen, and the earlier path stays.
  if (chosen.isEmpty()) return;
  FRecorder->FsVideoPath = chosen;
  lblPath->setText(FRecorder->FsVideoPath);
}

void TfrmVideoFrames::done(int r) {
  // The page decides what a rejection means: on the save page it drops the frames, while on the
  // settings page it leaves the recorder alone, which btnStartClick depends on.
  if (r == QDialog::Accepted)
    FRecorder->RecordDone();  // nothing more once saved
  else if (pgPages->currentIndex() == 1)
    FRecorder->RecordDiscard();
  // Called after the recorder's work, so the dialog is hidden and its result set once that call
  // has returned.
  QDialog::done(r);
}
