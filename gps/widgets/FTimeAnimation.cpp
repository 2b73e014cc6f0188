/*
 * Shows season pictures in turn, in a loop driven by a second thread, with buttons to make them
 * from the map or to save and open them as a zip. The loop touches no widget itself: it passes its
 * changes to HandOver and blocks until RunHandOver has carried them out on the window's thread.
 * CritSect guards the running flag, the stop request and the speed, while FHandMutex and FHandCond
 * cover the pending change, the end of the thread and the wake-up of a pause. Code on the window's
 * thread that waits for the animation must therefore keep running hand-overs, as WaitForAnimation
 * does, or both threads would wait for each other.
 */
#include "gps/widgets/FTimeAnimation.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "kit/widgets/GisViewer.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/WindowPlace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace {

qint64 tickCount() {
  // The steady clock does not follow changes of the system time, so only differences between two
  // counts have a meaning.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The seasons' panel colours; an invalid colour keeps the window's own.
QColor seasonColor(int i) {
  // A season without a case here gets the invalid colour, and the constructor then leaves its
  // panel's palette alone.
  switch (i) {
    case atVinter: return Qt::white;
    case atVarVinter: return QColor(166, 202, 240);
    case atVar: return Qt::yellow;
    case atForSommar: return QColor(192, 220, 192);
    case atSommar: return QColor(0, 170, 0);
    case atSenSommar: return QColor(252, 165, 3);
    case atHost: return QColor(224, 98, 37);
    default: return {};
  }
}

// The order must follow the items of FArsTider: the constructor uses one index for name, colour
// and caption alike.
const char *const kPanelNames[8] = {"panForVinter", "panVinter", "panVarVinter", "panVar",
                                    "panForSommar", "panSommar", "panSenSommar", "panHost"};

}  // namespace

// Runs on the new thread with a bare pointer to the window, which is why the window's destructor
// joins the thread.
void TzkAnimateThread::run() { FMasterForm->AnimationLoop(); }

void TzkAnimationImage::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // The canvas is null until a season has been shown. It is drawn unscaled, since Show has already
  // fitted the picture to the area.
  if (!Canvas.isNull()) p.drawImage(0, 0, Canvas);
}

// Qt::Window makes this a top-level window in spite of its owner, and CanCloseMainForm relies on
// that when it searches the top-level widgets.
TfrmTimeAnimation::TfrmTimeAnimation(QWidget *Owner) : QWidget(Owner, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmTimeAnimation"));
  setWindowTitle(QStringLiteral("Animering av beteslandsindelning"));
  // A closed animation is freed: a hidden one would keep the main window from ever closing.
  setAttribute(Qt::WA_DeleteOnClose);
  // Made before the widgets because the panel captions and the first CalcSpeed read from it.
  FArsTider = std::make_unique<TzkArsTidItems>();
  // The callback writes to lblMsg, which is created further down, so nothing that reports a
  // message may run on the items before that.
  FArsTider->ShowMsg = [this](const QString &s) { ShowMsg(s); };
  FViewer = zkMainViewer();
  FColor = palette().color(QPalette::Window);

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto *middle = new QHBoxLayout;
  middle->setSpacing(0);
  outer->addLayout(middle, 1);
  imgArea = Named(new TzkAnimationImage(this), "imgArea");
  imgArea->setMinimumSize(200, 150);
  middle->addWidget(imgArea, 1);

  auto *right = Named(new QWidget(this), "panRight");
  auto *col = new QVBoxLayout(right);
  middle->addWidget(right);
  btnCreateBkgs = new QPushButton(QStringLiteral("Förbered årstider"), right);
  btnAnimate = new QPushButton(QStringLiteral("Animera"), right);
  col->addWidget(btnCreateBkgs);
  col->addWidget(btnAnimate);
  col->addWidget(new QLabel(QStringLiteral("Sekunder / år:"), right));
  auto *speedRow = new QHBoxLayout;
  edSpeed = new QLineEdit(QStringLiteral("5"), right);
  edSpeed->setValidator(new QIntValidator(1, 99999, edSpeed));
  udSpeed = new QSpinBox(right);
  udSpeed->setRange(1, 99999);
  udSpeed->setValue(5);
  udSpeed->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  // Narrowed until little but the arrows is left: the number is read and typed in edSpeed, and the
  // two are kept equal by the connections below.
  udSpeed->setFixedWidth(20);
  speedRow->addWidget(edSpeed);
  speedRow->addWidget(udSpeed);
  col->addLayout(speedRow);
  btnSave = new QPushButton(QStringLiteral("Spara"), right);
  btnSave->setToolTip(QStringLiteral("Spara aktuell animering"));
  btnOpen = new QPushButton(QStringLiteral("Öppna"), right);
  btnOpen->setToolTip(QStringLiteral("Öppna tidigare sparad animering"));
  col->addWidget(btnSave);
  col->addWidget(btnOpen);
  for (int i = 0; i < 8; ++i) {
    auto *pan = new QFrame(right);
    pan->setObjectName(QString::fromLatin1(kPanelNames[i]));
    pan->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pan->setLineWidth(2);
    if (const QColor c = seasonColor(i); c.isValid()) {
      pan->setAutoFillBackground(true);
      QPalette pal = pan->palette();
      pal.setColor(QPalette::Window, c);
      pan->setPalette(pal);
    }
    auto *lay = new QHBoxLayout(pan);
    lay->setContentsMargins(4, 2, 4, 2);
    auto *caption = new QLabel(FArsTider->Items(i).ArsTid().Namn(), pan);
    caption->setAlignment(Qt::AlignCenter);
    // Clicks on the text go to the panel itself, the object that eventFilter compares with.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    lay->addWidget(caption);
    pan->installEventFilter(this);
    SeasonPanels[size_t(i)] = pan;
    col->addWidget(pan);
  }
  col->addStretch(1);

  lblMsg = Named(new QLabel(this), "lblMsg");
  lblMsg->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  outer->addWidget(lblMsg);

  connect(btnCreateBkgs, &QPushButton::clicked, this, [this] { btnCreateBkgsClick(); });
  connect(btnAnimate, &QPushButton::clicked, this, [this] { btnAnimateClick(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
  connect(edSpeed, &QLineEdit::textChanged, this, [this] {
    // Without the blocker the spin box would write its clamped value back while the user types: a
    // typed 0 becomes 1 in udSpeed, and the edit would jump to 1. Text that is no number, such as
    // an empty edit, leaves the arrows where they were.
    const QSignalBlocker block(udSpeed);
    bool ok = false;
    if (const int v = edSpeed->text().toInt(&ok); ok) udSpeed->setValue(v);
    CalcSpeed();
  });
  connect(udSpeed, &QSpinBox::valueChanged, this, [this](int v) {
    if (edSpeed->text() != QString::number(v)) edSpeed->setText(QString::number(v));
  });
  // The edit got its text before its signal was connected, so the first speed has to be worked out
  // here.
  CalcSpeed();
  resize(800, 560);
  PlaceWhenFirstShown(this);
}

TfrmTimeAnimation::~TfrmTimeAnimation() {
  // The thread hands its window changes over to this window: it must have ended before the
  // window goes, so the stop is waited for, with the current pause cut short.
  SetStopRequested(true);
  {
    std::lock_guard lk(FHandMutex);
    // Set under the mutex so that PauseFrom cannot test the flag just before the change and then
    // sleep through the notification.
    FbDestroying = true;
  }
  FHandCond.notify_all();
  // A negative time waits for FbThreadEnded, which is true from the start, so a window that never
  // animated passes straight through.
  WaitForAnimation(-1);
  // Joining comes last: the wait above has carried out the remaining hand-overs, and the thread
  // now only has to leave its loop function.
  if (FThread) FThread->wait();
  FThread.reset();
}

TfrmTimeAnimation *TfrmTimeAnimation::CreateAndShow(QWidget *MainForm) {
  auto *frm = new TfrmTimeAnimation(MainForm);
  frm->show();
  return frm;
}

bool TfrmTimeAnimation::CanCloseMainForm() {
  // The animation windows are windows of their own, owned by the main window.
  for (QWidget *w : QApplication::topLevelWidgets()) {
    auto *frm = qobject_cast<TfrmTimeAnimation *>(w);
    // The first window found is enough to refuse; the user gets one message even when several are
    // open.
    if (!frm || !frm->parentWidget()) continue;
    MessageDlgLocalized(QStringLiteral("Stäng alla fönster med ") + frm->windowTitle(), mtInformation, {mbOK});
    return false;
  }
  return true;
}

bool TfrmTimeAnimation::InAnimation() const {
  std::lock_guard lk(CritSect);
  return FbInAnimation;
}

void TfrmTimeAnimation::SetInAnimation(bool Value) {
  {
    // CritSect is released before FHandMutex is taken. PauseFrom and WaitForAnimation take
    // CritSect while they hold FHandMutex, so nesting the two the other way round here could
    // deadlock.
    std::lock_guard lk(CritSect);
    FbInAnimation = Value;
  }
  // A close or a destruction waiting for the end wakes up.
  { std::lock_guard lk(FHandMutex); }
  // The empty lock above lets a waiter that has just tested the flag get into its wait first, so
  // this notification cannot fall between its test and its sleep.
  FHandCond.notify_all();
}

int TfrmTimeAnimation::Speed() const {
  std::lock_guard lk(CritSect);
  return FiSpeed;
}

bool TfrmTimeAnimation::StopRequested() const {
  std::lock_guard lk(CritSect);
  return FbStopRequested;
}

void TfrmTimeAnimation::SetStopRequested(bool Value) {
  std::lock_guard lk(CritSect);
  FbStopRequested = Value;
}

QString TfrmTimeAnimation::Message() const { return lblMsg->text(); }

void TfrmTimeAnimation::ShowMsg(const QString &sText) {
  lblMsg->setText(sText);
  // Painted at once rather than through the event loop, so a message is seen even while the caller
  // keeps this thread busy.
  lblMsg->repaint();
}

void TfrmTimeAnimation::CalcSpeed() {
  // The result is what PauseFrom uses as milliseconds for one season. It depends on the number of
  // seasons too, so it is worked out again after pictures are made or opened.
  const int speed = zkAnimationSpeed(edSpeed->text(), FArsTider->ArsTiderCount());
  {
    std::lock_guard lk(CritSect);
    FiSpeed = speed;
  }
  // A running pause takes the new speed.
  { std::lock_guard lk(FHandMutex); }
  FHandCond.notify_all();
}

bool TfrmTimeAnimation::PrepareIfNeeded() {
  if (FbBackGroundImgCreated) return true;
  btnCreateBkgsClick();
  // The click handler returns nothing and may give up for lack of a map or on an exception, so the
  // flag tells whether it succeeded.
  return FbBackGroundImgCreated;
}

void TfrmTimeAnimation::btnCreateBkgsClick() {
  // The loop reads the items without a lock, so they must not be replaced while it runs.
  if (InAnimation()) return;
  if (!FViewer) {
    ShowMsg(QString());
    MessageDlgLocalized(QStringLiteral("Det finns ingen karta att animera."), mtError, {mbOK});
    return;
  }
  try {
    FArsTider->CreateBkgs(*FViewer, FViewer->width(), FViewer->height());
  } catch (const std::exception &e) {
    MessageDlgLocalized(QString::fromUtf8(e.what()), mtError, {mbOK});
    return;
  }
  FbBackGroundImgCreated = true;
  CalcSpeed();
}

void TfrmTimeAnimation::btnAnimateClick() {
  if (InAnimation()) {
    // The request does not wake the pause: the shown season stays until its time is up, and then
    // the loop ends.
    SetStopRequested(true);
    return;
  }
  if (!PrepareIfNeeded()) return;
  if (FArsTider->ArsTiderCount() == 0) {
    ShowMsg(QStringLiteral("Inga årstider att animera"));
    return;
  }
  AnimateStart();
}

void TfrmTimeAnimation::AnimateStart() {
  // A thread that ended earlier is joined before the next starts.
  if (FThread) FThread->wait();
  // A request left from the previous run would end the new loop before its first picture.
  SetStopRequested(false);
  {
    std::lock_guard lk(CritSect);
    // Set here and not in the thread, so that a second click before the thread gets going already
    // counts as a stop.
    FbInAnimation = true;
  }
  SetAnimatingLook(true);
  {
    std::lock_guard lk(FHandMutex);
    // Cleared before the start, so that a destruction right afterwards waits even if the thread
    // has not run yet.
    FbThreadEnded = false;
  }
  FThread = std::make_unique<TzkAnimateThread>(this);
  FThread->start();
}

void TfrmTimeAnimation::SetAnimatingLook(bool bAnimating) {
  if (FbInClosing) return;
  // The size is locked while running because ShowPrepare measures the picture area once for the
  // whole run.
  if (bAnimating)
    setFixedSize(size());
  else {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

void TfrmTimeAnimation::ShowPrepare() {
  FiWidthImg = imgArea->width();
  FiHeightImg = imgArea->height();
  for (int i = 0; i < 8; ++i) {
    // Emptied first so that a season without a file does not keep an old picture. A failed load
    // also leaves it null, and Show then only highlights the panel.
    FbmpJPG[size_t(i)] = QImage();
    const TzkArsTidItem &item = FArsTider->Items(i);
    if (item.Exists()) FbmpJPG[size_t(i)].load(item.FileName(), "JPEG");
  }
}

void TfrmTimeAnimation::ShowUnPrepare() {
  // At least 1 x 1, since a QImage with a zero side is null and could not be filled.
  QImage canvas(std::max(1, imgArea->width()), std::max(1, imgArea->height()), QImage::Format_RGB32);
  canvas.fill(FColor);
  imgArea->Canvas = canvas;
  imgArea->repaint();
  for (QImage &img : FbmpJPG) img = QImage();
}

void TfrmTimeAnimation::Show(int iSeason) {
  QFrame *pan = SeasonPanels[size_t(iSeason)];
  pan->setFrameShadow(QFrame::Sunken);
  QFont f = pan->font();
  f.setBold(true);
  f.setUnderline(true);
  pan->setFont(f);
  FiShown = iSeason;
  const QImage &img = FbmpJPG[size_t(iSeason)];
  if (img.isNull()) return;
  QImage canvas = imgArea->Canvas;
  // A canvas of the measured size is used again and the new picture goes over the old one;
  // otherwise a fresh one is filled with the window's colour.
  if (canvas.size() != QSize(FiWidthImg, FiHeightImg) || canvas.isNull()) {
    canvas = QImage(std::max(1, FiWidthImg), std::max(1, FiHeightImg), QImage::Format_RGB32);
    canvas.fill(FColor);
  }
  {
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(zkAnimationFitRect(FiWidthImg, FiHeightImg, img.width(), img.height()), img);
  }
  imgArea->Canvas = canvas;
  imgArea->repaint();
}

void TfrmTimeAnimation::ShowDone(int iSeason) {
  QFrame *pan = SeasonPanels[size_t(iSeason)];
  pan->setFrameShadow(QFrame::Raised);
  QFont f = pan->font();
  f.setBold(false);
  f.setUnderline(false);
  pan->setFont(f);
  // Another season may be the highlighted one by now, and its number must then stay.
  if (FiShown == iSeason) FiShown = -1;
}

void TfrmTimeAnimation::SeasonPanelClick(int iSeason) {
  if (InAnimation()) return;
  if (!PrepareIfNeeded()) return;
  // Emptying and loading again makes the click show the present files, also after new pictures
  // were made or opened.
  ShowUnPrepare();
  ShowPrepare();
  // A stopped animation leaves its last panel highlighted, so all are reset before the chosen one
  // is marked.
  for (int i = 0; i < 8; ++i) ShowDone(i);
  Show(iSeason);
}

void TfrmTimeAnimation::AnimationLoop() {
  HandOver([this] {
    FsAnimateCaption = btnAnimate->text();
    btnAnimate->setText(QStringLiteral("Avbryt animering"));
    ShowPrepare();
  });
  bool stop = false;
  while (!stop) {
    bool shown = false;
    for (int i = 0; i < 8 && !stop; ++i) {
      if (!FArsTider->Items(i).Exists()) continue;
      shown = true;
      // Counted from before the drawing, so that drawing is part of the season's time: at 600 ms
      // and 50 ms of drawing, the pause is 550 ms.
      const qint64 start = tickCount();
      if (StopRequested()) {
        stop = true;
        break;
      }
      HandOver([this, i] { Show(i); });
      PauseFrom(start);
      if (StopRequested()) {
        // The shown season keeps its highlighted panel.
        stop = true;
        break;
      }
      HandOver([this, i] { ShowDone(i); });
    }
    // The pictures went away (nothing to loop over): end rather than spin.
    if (!shown) stop = true;
  }
  HandOver([this] {
    ShowUnPrepare();
    btnAnimate->setText(FsAnimateCaption);
  });
  SetInAnimation(false);
  HandOver([this] { SetAnimatingLook(false); });
  // Notified under the lock: destruction frees the condition as soon as it sees the end.
  std::lock_guard lk(FHandMutex);
  FbThreadEnded = true;
  FHandCond.notify_all();
}

void TfrmTimeAnimation::PauseFrom(qint64 start) {
  // Sleeps until the season's time is up; a speed changed meanwhile counts, and freeing the window
  // cuts the pause short.
  std::unique_lock lk(FHandMutex);
  while (!FbDestroying) {
    // Worked out again after each wake-up, as the condition is also notified for other reasons.
    // With a speed of 1000 and 400 ms passed it waits 600 more; if the speed drops to 300
    // meanwhile, it wakes and ends at once.
    const qint64 passed = tickCount() - start;
    const qint64 speed = Speed();
    if (speed <= passed) break;
    FHandCond.wait_for(lk, std::chrono::milliseconds(speed - passed));
  }
}

void TfrmTimeAnimation::HandOver(const std::function<void()> &Change) {
  // On the window's own thread the change runs directly, since waiting there for the event loop
  // would never end.
  if (QThread::currentThread() == thread()) {
    Change();
    return;
  }
  std::unique_lock lk(FHandMutex);
  // One slot is enough, because the calling thread stays here until its change is done.
  FHandPending = Change;
  FbHandDone = false;
  lk.unlock();
  // A close or destruction that waits carries it out at once; otherwise the event loop does.
  FHandCond.notify_all();
  // Both the queued call and a waiting WaitForAnimation may get to the change; whichever comes
  // first takes it, and the other finds the slot empty.
  QMetaObject::invokeMethod(this, [this] { RunHandOver(); }, Qt::QueuedConnection);
  lk.lock();
  FHandCond.wait(lk, [this] { return FbHandDone; });
}

void TfrmTimeAnimation::RunHandOver() {
  std::function<void()> change;
  {
    std::lock_guard lk(FHandMutex);
    change = std::move(FHandPending);
    // A moved-from function need not be empty, and emptiness is the sign that nothing is pending.
    FHandPending = nullptr;
  }
  if (!change) return;
  // Run with the mutex free, so that painting does not hold up others and a change may itself lock
  // it.
  change();
  {
    std::lock_guard lk(FHandMutex);
    FbHandDone = true;
  }
  FHandCond.notify_all();
}

bool TfrmTimeAnimation::WaitForAnimation(int iMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, iMs));
  // Destruction waits for the thread itself to end; closing only for the animation.
  auto ended = [this, iMs] { return iMs < 0 ? FbThreadEnded : !InAnimation(); };
  std::unique_lock lk(FHandMutex);
  for (;;) {
    // Tested before the end condition: the thread cannot get further until its change has been
    // carried out.
    if (FHandPending) {
      lk.unlock();
      RunHandOver();
      lk.lock();
      continue;
    }
    if (ended()) return true;
    if (iMs < 0)
      FHandCond.wait(lk);
    else if (FHandCond.wait_until(lk, deadline) == std::cv_status::timeout) {
      // A change that arrived just as the time ran out is still carried out, and the end is tested
      // once more before giving up.
      if (FHandPending) continue;
      return ended();
    }
  }
}

bool TfrmTimeAnimation::FormCloseQuery() {
  FbInClosing = true;
  for (int i = 0; i < 10; ++i) {
    if (!InAnimation()) break;
    // A season longer than about a second can outlast the ten waits. The close is then refused,
    // but the request stands, so the loop ends after that season and a later close goes through.
    SetStopRequested(true);
    if (WaitForAnimation(100)) break;
  }
  FbInClosing = false;
  return !InAnimation();
}

void TfrmTimeAnimation::closeEvent(QCloseEvent *event) {
  if (FormCloseQuery())
    event->accept();
  else
    event->ignore();
}

void TfrmTimeAnimation::keyReleaseEvent(QKeyEvent *event) {
  // Escape is taken only while animating; otherwise it goes on to the usual handling.
  if (event->key() == Qt::Key_Escape && InAnimation()) {
    SetStopRequested(true);
    event->accept();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

bool TfrmTimeAnimation::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    for (int i = 0; i < 8; ++i)
      if (watched == SeasonPanels[size_t(i)]) {
        SeasonPanelClick(i);
        return true;
      }
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmTimeAnimation::SaveTo(const QString &sZipFile) {
  try {
    FArsTider->SaveZip(sZipFile);
  } catch (const std::exception &e) {
    MessageDlgLocalized(QString::fromUtf8(e.what()), mtError, {mbOK});
  }
}

void TfrmTimeAnimation::OpenFrom(const QString &sZipFile) {
  // Dropped before the attempt: if opening fails or finds no season, the next command that needs
  // pictures makes them from the map.
  FbBackGroundImgCreated = false;
  int found = 0;
  try {
    found = FArsTider->OpenZip(sZipFile);
  } catch (const std::exception &e) {
    // The number of seasons may have changed even though the opening failed.
    CalcSpeed();
    MessageDlgLocalized(QString::fromUtf8(e.what()), mtError, {mbOK});
    return;
  }
  if (found > 0) FbBackGroundImgCreated = true;
  CalcSpeed();
  ShowMsg(sZipFile + QStringLiteral(" öppnad"));
}

TFileQuestion TfrmTimeAnimation::ZipQuestion() const {
  TFileQuestion q;
  q.FileName = FsZipFile;
  // The export folder is proposed only until a file has been chosen, and only when zkDefs exists.
  if (q.FileName.isEmpty() && zkDefs) q.Folder = zkDefs->ExportDir();
  q.Filter = QStringLiteral("Zip-filer (*.zip)|*.zip|Alla filer (*.*)|*.*");
  q.DefaultExt = QStringLiteral("zip");
  return q;
}

void TfrmTimeAnimation::btnSaveClick() {
  if (InAnimation()) return;
  if (!PrepareIfNeeded()) return;
  if (FArsTider->ArsTiderCount() == 0) {
    ShowMsg(QStringLiteral("Inga årstider att spara"));
    return;
  }
  const TFileAnswer answer = Questions().SaveFile(ZipQuestion());
  if (!answer.Accepted || answer.Files.isEmpty()) return;
  // Remembered before saving, so the same name is proposed again after a failure. Opening shares
  // it.
  FsZipFile = answer.Files.first();
  SaveTo(FsZipFile);
}

void TfrmTimeAnimation::btnOpenClick() {
  if (InAnimation()) return;
  const TFileAnswer answer = Questions().OpenFile(ZipQuestion());
  if (!answer.Accepted || answer.Files.isEmpty()) return;
  FsZipFile = answer.Files.first();
  OpenFrom(FsZipFile);
}
