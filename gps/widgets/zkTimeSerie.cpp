/*
 * Plays time-stamped point series over the map, driven from a player window with a mode of
 * stopped, paused or playing. Show collects the series and fills the window; PlayForwardInit then
 * takes a picture of the map without the series layers, lays it over the viewer and builds the
 * time table. PlayForward moves the current time in a loop, and ShowCurrent draws each step into
 * that picture. The buttons act by changing the mode, which the loop tests while events are
 * handled. The map picture, the current time and the series list are shared by these methods, so
 * Show must come before PlayForwardInit and PlayForwardInit before ShowCurrent; Hide puts the map
 * back.
 */
#include "gps/widgets/zkTimeSerie.h"

#include "core/widgets/zkShapeForm.h"
#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "editing/zkClipBoardShape.h"
#include "gps/widgets/FVideoFrames.h"
#include "gps/widgets/zkGPSControls.h"
#include "gps/widgets/zkVideoFrames.h"
#include "kit/GisCS.h"
#include "kit/widgets/GisViewer.h"
#include "platform/EventDrain.h"
#include "platform/widgets/FormBuild.h"
#include "core/widgets/zkForms.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QSpinBox>
#include <QStyle>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// DrawLayer looks the layer up in the viewer by this name once the viewer owns it, so the layer
// must keep the name.
const QString kDrawLayerName = QStringLiteral("TimeSerieDrawLayer");
const QString kFormKey = QStringLiteral("\\Software\\Mirvalo\\Forms\\TimeSerie");

// A TDateTime counts days with the time of day as the fraction, so floor drops the time: 45000.75,
// 18:00 on day 45000, becomes 45000.
QDate dateOf(TDateTime t) { return zkDateTime::ToQt(std::floor(t)).date(); }
TDateTime dayOf(const QDate &d) { return zkDateTime::FromQt(d, QTime(0, 0)); }

QString dateTimeText(TDateTime t) { return zkDateTime::TimeAsString(t); }

}  // namespace

// ---- the draw layer

TTimeSerieDrawLayer::TTimeSerieDrawLayer() {
  SetName(kDrawLayerName);
  // No project entry's viewer index matches it.
  SetTag(-1);
  // The player's own drawing aid, no theme of the user's.
  SetHideFromLegend(true);
  SetDefaultShapeType(TGIS_ShapeType::Point);
  Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
}

// The bitmap is borrowed from the player, which must outlive the box. The player replaces the
// image in place, so the pointer holds across playbacks.
TzkTimeSeriePaintBox::TzkTimeSeriePaintBox(QWidget *Parent, const QImage *Bitmap) : QWidget(Parent), FBitmap(Bitmap) {
  setObjectName(QStringLiteral("pbTimeSerie"));
  // Qt then skips clearing the background before each paint, which avoids flicker. It requires the
  // image to cover the whole box, and PlayForwardInit sizes both from the viewer's client size.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TzkTimeSeriePaintBox::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawImage(0, 0, *FBitmap);
}

// ---- the window

TfrmTimeSerie::TfrmTimeSerie(TzkTimeSerie *Master, QWidget *Owner)
    : QWidget(Owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      SerieMaster(Master) {
  setObjectName(QStringLiteral("frmTimeSerie"));
  setWindowTitle(QStringLiteral("Spela upp tidsserie"));

  pnlTop = Named(new QWidget(this), "pnlTop");
  auto *top = new QGridLayout(pnlTop);
  calFrom = Named(new QCalendarWidget(pnlTop), "calFrom");
  calTo = Named(new QCalendarWidget(pnlTop), "calTo");
  for (QCalendarWidget *cal : {calFrom, calTo}) {
    cal->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    cal->setGridVisible(false);
    // Qt emits clicked for the user's mouse only, not for setSelectedDate; CalendarRangeSet
    // therefore calls ShowStartStop itself.
    connect(cal, &QCalendarWidget::clicked, this, [this] { ShowStartStop(); });
  }
  top->addWidget(calFrom, 0, 0, 1, 2);
  top->addWidget(calTo, 0, 2, 1, 2);
  top->addWidget(Named(new QLabel(QStringLiteral("Start:"), pnlTop), "hdrStart"), 1, 0);
  lblStart = Named(new QLabel(pnlTop), "lblStart");
  top->addWidget(lblStart, 1, 1);
  top->addWidget(Named(new QLabel(QStringLiteral("Stopp:"), pnlTop), "hdrStop"), 1, 2);
  lblStop = Named(new QLabel(pnlTop), "lblStop");
  top->addWidget(lblStop, 1, 3);
  top->addWidget(Named(new QLabel(QStringLiteral("Uppspelningshastighet:"), pnlTop), "hdrPace"), 2, 0, 1, 4);
  top->addWidget(Named(new QLabel(QStringLiteral("Fördröjning (ms):"), pnlTop), "hdrDelay"), 3, 0);
  udDelay = GPSNumberField(pnlTop, "udDelay", 0, 1000, 10);
  udDelay->setObjectName(QStringLiteral("edtDelay"));
  top->addWidget(udDelay, 3, 1);
  top->addWidget(Named(new QLabel(QStringLiteral("Tid mellan två positioner:"), pnlTop), "hdrSampleDist"), 4, 0);
  auto *sample = new QHBoxLayout;
  udSampleDD = GPSNumberField(pnlTop, "edtSampleDD", 0, 31, 1);
  udSampleHH = GPSNumberField(pnlTop, "edtSampleHH", 0, 24, 1);
  udSampleMM = GPSNumberField(pnlTop, "edtSampleMM", 0, 60, 15);
  for (QSpinBox *sb : {udSampleDD, udSampleHH, udSampleMM}) {
    sb->setDisplayIntegerBase(10);
    sb->setMinimumWidth(48);
    sample->addWidget(sb);
  }
  top->addLayout(sample, 4, 1, 1, 3);
  top->addWidget(Named(new QLabel(QStringLiteral("Visa:"), pnlTop), "hdrShow"), 5, 0);
  cbShowConnections = Named(new QCheckBox(QStringLiteral(" visa sammanbindningslinjer"), pnlTop), "cbShowConnections");
  cbShowOldPositions = Named(new QCheckBox(QStringLiteral(" visa spår efter gamla positioner"), pnlTop), "cbShowOldPositions");
  top->addWidget(cbShowConnections, 5, 1, 1, 3);
  top->addWidget(cbShowOldPositions, 6, 1, 1, 3);

  pnlBottom = Named(new QWidget(this), "pnlBottom");
  auto *bottom = new QHBoxLayout(pnlBottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  tbPlayer = Named(new QToolBar(pnlBottom), "tbPlayer");
  tbPlayer->setIconSize(QSize(32, 32));
  const auto button = [this](const char *name, QStyle::StandardPixmap icon) {
    auto *b = Named(new QToolButton(tbPlayer), name);
    b->setIcon(style()->standardIcon(icon));
    b->setIconSize(QSize(32, 32));
    // Adding a widget to a tool bar wraps it in an action, and that action is what ShowControl has
    // to switch.
    tbPlayer->addWidget(b);
    return b;
  };
  tbForward = button("tbForward", QStyle::SP_MediaPlay);
  tbPause = button("tbPause", QStyle::SP_MediaPause);
  tbStop = button("tbStop", QStyle::SP_MediaStop);
  tbStepBackward = button("tbStepBackward", QStyle::SP_MediaSeekBackward);
  tbStepForward = button("tbStepForward", QStyle::SP_MediaSeekForward);
  tbDelayDown = button("tbDelayDown", QStyle::SP_ArrowDown);
  tbDelayUp = button("tbDelayUp", QStyle::SP_ArrowUp);
  bottom->addWidget(tbPlayer);
  lblCur = Named(new QLabel(pnlBottom), "lblCur");
  dtpCurDate = Named(new QDateEdit(pnlBottom), "dtpCurDate");
  dtpCurDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  dtpCurTime = Named(new QTimeEdit(pnlBottom), "dtpCurTime");
  dtpCurTime->setDisplayFormat(QStringLiteral("HH:mm"));
  hdrDelay1 = Named(new QLabel(QStringLiteral("Fördröj:"), pnlBottom), "hdrDelay1");
  lblDelay = Named(new QLabel(pnlBottom), "lblDelay");
  cbFramesRecord = Named(new QCheckBox(QStringLiteral("Spela in"), pnlBottom), "cbFramesRecord");
  for (QWidget *w : std::initializer_list<QWidget *>{lblCur, dtpCurDate, dtpCurTime, hdrDelay1, lblDelay, cbFramesRecord})
    bottom->addWidget(w);
  bottom->addStretch();

  lvLayers = Named(new QTreeWidget(this), "lvLayers");
  lvLayers->setRootIsDecorated(false);
  lvLayers->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvLayers->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvLayers->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvLayers->setHeaderLabels({QStringLiteral("Skiktnamn"), QStringLiteral("TidKolumn"), QStringLiteral("Fr o m"),
                             QStringLiteral("T o m"), QStringLiteral("Ant pos")});

  auto *all = new QVBoxLayout(this);
  all->setContentsMargins(4, 4, 4, 4);
  all->addWidget(pnlBottom);
  all->addWidget(pnlTop);
  all->addWidget(lvLayers, 1);

  // One picture for each of eight marker colours; MarkerPicture starts over after the eighth. The
  // circle spans 6 to 26 in a 32 pixel square, so its centre is at 16, the offset ShowCurrent
  // subtracts to centre the marker on a position.
  for (int i = 0; i < 8; ++i) {
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(TimeSerieMarker(i).Color);
    p.drawEllipse(QRectF(6, 6, 20, 20));
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(QRectF(11, 11, 10, 10));
    lstMarker.push_back(img);
  }

  connect(tbForward, &QToolButton::clicked, this, [this] { tbForwardClick(); });
  connect(tbPause, &QToolButton::clicked, this, [this] { tbPauseClick(); });
  connect(tbStop, &QToolButton::clicked, this, [this] { tbStopClick(); });
  connect(tbStepBackward, &QToolButton::clicked, this, [this] { tbStepClick(-1); });
  connect(tbStepForward, &QToolButton::clicked, this, [this] { tbStepClick(1); });
  connect(tbDelayDown, &QToolButton::clicked, this, [this] { tbDelayClick(-1); });
  connect(tbDelayUp, &QToolButton::clicked, this, [this] { tbDelayClick(1); });
  connect(lvLayers, &QTreeWidget::itemSelectionChanged, this, [this] { CalendarRangeSet(); });
  for (QSpinBox *sb : {udDelay, udSampleDD, udSampleHH, udSampleMM})
    connect(sb, &QSpinBox::valueChanged, this, [this] { lblDelay->setText(QString::number(udDelay->value())); });
  // The pickers also signal when code sets them, so ShowCurrent and SetCurrentTime block their
  // signals while updating them.
  connect(dtpCurDate, &QDateEdit::dateChanged, this, [this] { dtpCurChange(); });
  connect(dtpCurTime, &QTimeEdit::timeChanged, this, [this] { dtpCurChange(); });

  adjustSize();
  // Taken before the stored window shape is opened, so that ShowWholeForm returns to the size of
  // the layout itself.
  FDesignedClientSize = size();
  FShapeForm = std::make_unique<TzkShapeForm>(this);
  FShapeForm->Open(kFormKey);
  FShapeForm->Close();
}

TfrmTimeSerie::~TfrmTimeSerie() {
  if (zkDefs && zkDefs->Forms()) zkDefs->Forms()->Delete(this);
  if (FShapeForm && FShapeForm->Save(kFormKey)) FShapeForm->Close();
}

// Works for any control in the window: a tool bar button is found by its action, and anything else
// is shown or hidden directly.
void TfrmTimeSerie::ShowControl(QWidget *Control, bool Shown) {
  // A tool bar shows its buttons through their actions.
  for (QAction *a : tbPlayer->actions())
    if (tbPlayer->widgetForAction(a) == Control) return a->setVisible(Shown);
  Control->setVisible(Shown);
}

bool TfrmTimeSerie::ControlShown(QWidget *Control) const {
  for (QAction *a : tbPlayer->actions())
    if (tbPlayer->widgetForAction(a) == Control) return a->isVisible();
  // isVisibleTo tells whether the control would show if the window did, so the answer does not
  // depend on the window being open.
  return Control->isVisibleTo(this);
}

void TfrmTimeSerie::ShowStartStop() {
  lblStart->setText(calFrom->selectedDate().toString(QStringLiteral("yyyy-MM-dd")));
  lblStop->setText(calTo->selectedDate().toString(QStringLiteral("yyyy-MM-dd")));
}

void TfrmTimeSerie::ShowButtonsOnly() {
  pnlTop->hide();
  lvLayers->hide();
  // A fixed size sets both the minimum and the maximum, so the compact bar cannot be resized until
  // ShowWholeForm lifts the limits.
  setFixedSize(pnlBottom->sizeHint().width() + 16, tbPlayer->sizeHint().height() + 8);
}

void TfrmTimeSerie::ShowWholeForm() {
  pnlTop->show();
  lvLayers->show();
  // The limits left by ShowButtonsOnly must go first, or the resize below would be held to the
  // compact size.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  resize(FDesignedClientSize);
}

void TfrmTimeSerie::CalendarRangeSet() {
  TTimeSerieLayers &layers = SerieMaster->Layers();
  const QList<QTreeWidgetItem *> selected = lvLayers->selectedItems();
  // The search starts from the two unset marks, so any real date replaces them. With no series the
  // marks remain and the calendars keep their dates.
  TDateTime from = kTimeSerieUnsetFrom, to = kTimeSerieUnsetTo;
  // Row i of the list stands for series i, here and in PlayForwardInit. Sorting the list would
  // break that link.
  for (int i = 0; i < layers.Count() && i < lvLayers->topLevelItemCount(); ++i) {
    if (!selected.isEmpty() && !lvLayers->topLevelItem(i)->isSelected()) continue;
    from = std::min(from, layers.ItemsGet(i)->DateFrom);
    to = std::max(to, layers.ItemsGet(i)->DateTo);
  }
  if (from != kTimeSerieUnsetFrom) {
    calFrom->setSelectedDate(dateOf(from));
    calTo->setSelectedDate(dateOf(to));
  }
  ShowStartStop();
}

QImage TfrmTimeSerie::MarkerPicture(int ParentLayerIndex) const {
  // The second remainder keeps a negative index in range. With eight pictures, 10 gives 2, and -1
  // gives -1 + 8 = 7.
  return lstMarker[size_t(((ParentLayerIndex % int(lstMarker.size())) + int(lstMarker.size())) % int(lstMarker.size()))];
}

void TfrmTimeSerie::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  CalendarRangeSet();
  for (int c = 0; c < lvLayers->columnCount(); ++c) lvLayers->resizeColumnToContents(c);
}

void TfrmTimeSerie::hideEvent(QHideEvent *e) {
  QWidget::hideEvent(e);
  // Spontaneous hiding comes from the window system, as when the window is minimised, and leaves
  // the playback alone. Hide in turn hides this window, and its own flag stops the second call.
  if (SerieMaster && !e->spontaneous()) SerieMaster->Hide();
}

void TfrmTimeSerie::closeEvent(QCloseEvent *e) {
  // Stopped while the window is still visible, so that SetMode can handle a finished recording.
  // The hiding that follows the close reaches Hide, which sets the mode without that step.
  if (SerieMaster) SerieMaster->Stop();
  e->accept();
}

// Must run before PlayForwardInit, since the styles it sets up depend on DrawOldPos.
void TfrmTimeSerie::TakeSettings() {
  SerieMaster->Delay = udDelay->value();
  SerieMaster->DrawConnections = cbShowConnections->isChecked();
  SerieMaster->DrawOldPos = cbShowOldPositions->isChecked();
}

// Starts from stopped or resumes from pause. The call to PlayForward does not return until the
// mode leaves playing, so the later button clicks are handled inside this one.
void TfrmTimeSerie::tbForwardClick() {
  try {
    ShowButtonsOnly();
    // The recording is prepared only at a start from stopped; resuming from pause goes on with the
    // frames already taken. Playback runs even if the preparation fails.
    if (cbFramesRecord->isChecked() && SerieMaster->Mode() == tsStopped) {
      if (TzkVideoFrames *rec = TzkTimeSerie::Recorder(true)) {
        rec->RecordMode = rmTimeSerie;
        if (!rec->RecordPrepare() && rec->VideoExe.isEmpty()) TzkVideoFrames::TellEncoderMissing();
      }
    }
    TakeSettings();
    SerieMaster->PlayForward();
  } catch (const std::exception &) {
    // The player keeps the mode it had.
  }
}

void TfrmTimeSerie::tbPauseClick() {
  // From stopped, pause prepares the playback and shows the start time without running. The
  // preparation must precede Pause, because PlayForwardInit returns at once in any other mode than
  // stopped.
  if (SerieMaster->Mode() == tsStopped) {
    ShowButtonsOnly();
    TakeSettings();
    SerieMaster->PlayForwardInit();
    SerieMaster->ShowCurrent();
  }
  SerieMaster->Pause();
}

void TfrmTimeSerie::tbStopClick() {
  SerieMaster->Stop();
  ShowWholeForm();
}

void TfrmTimeSerie::tbStepClick(int Direction) {
  // Changes the time directly and not through SetCurrentTime, so it is not limited to the series'
  // span: a step beyond the time table makes ShowCurrent end the playback.
  SerieMaster->CurrentTime += Direction * SerieMaster->Layers().SampleDist;
  SerieMaster->ShowCurrent();
}

void TfrmTimeSerie::tbDelayClick(int Direction) {
  // The field holds the value within 0 to 1000, so a step up from 1000 stays there. A running
  // playback reads Delay at every step and follows the change at once.
  udDelay->setValue(udDelay->value() + Direction * udDelay->singleStep());
  SerieMaster->Delay = udDelay->value();
}

void TfrmTimeSerie::dtpCurChange() {
  // Only a paused playback takes its time from the pickers.
  if (FbUpdatingPickers || SerieMaster->Mode() != tsPaused) return;
  const TDateTime t = zkDateTime::FromQt(dtpCurDate->date(), dtpCurTime->time());
  SerieMaster->SetCurrentTime(t);
}

// ---- the player

TzkTimeSerie::TzkTimeSerie(QObject *Owner)
    : QObject(Owner), FForm(new TfrmTimeSerie(this)) {}

TTimeSerieDrawLayer *TzkTimeSerie::DrawLayer() const {
  // Until Show hands the layer over it is held here; after the move this pointer is empty and the
  // viewer is searched by name.
  if (FDrawLayerOwn) return FDrawLayerOwn.get();
  return FViewerWnd ? dynamic_cast<TTimeSerieDrawLayer *>(FViewerWnd->Get(kDrawLayerName)) : nullptr;
}

TzkTimeSerie::~TzkTimeSerie() {
  if (FResizeWatched) FResizeWatched->removeEventFilter(this);
  // The box is a child of the viewer and may already have gone with it; the QPointer is then null
  // and the delete does nothing.
  delete FPaintBox.data();
  if (FForm) {
    // The window's hide and close handlers call the player, so the link is cut before the window
    // is deleted.
    FForm->SerieMaster = nullptr;
    delete FForm.data();
  }
}

// Without Create an existing window's recorder is returned, or null if there is none; callers must
// test the result.
TzkVideoFrames *TzkTimeSerie::Recorder(bool Create) {
  if (!zkDefs) return nullptr;
  if (Create) zkDefs->VideoFramesFormCreate();
  auto *frm = qobject_cast<TfrmVideoFrames *>(zkDefs->VideoFramesForm());
  return frm ? frm->Recorder() : nullptr;
}

QPoint TzkTimeSerie::ScreenOf(const TTimeSerieLayer &Layer, const TGIS_Point &P) const {
  // The point goes from the layer's coordinates to the viewer's and then to pixels. The viewer
  // must be set.
  return FViewerWnd->MapToScreen(Layer.PointInViewer(*FViewerWnd, P));
}

void TzkTimeSerie::SetMode(TzkTimeSerieMode Value) {
  // Compared before FMode is overwritten, so a repeated stop does not count as the end of a
  // playback.
  const bool toStopped = Value == tsStopped && FMode != tsStopped;
  FMode = Value;
  TfrmTimeSerie *f = FForm.data();
  if (f && f->isVisible()) {
    const bool st = Value == tsStopped, pa = Value == tsPaused, pl = Value == tsPlaying;
    // Each control names the modes it shows in. The time is a label while stopped or playing and
    // turns into the two pickers in pause, where it can be edited.
    f->ShowControl(f->tbForward, st || pa);
    f->ShowControl(f->tbPause, st || pl);
    f->ShowControl(f->tbStop, pa || pl);
    f->ShowControl(f->tbStepBackward, pa);
    f->ShowControl(f->tbStepForward, pa);
    f->ShowControl(f->tbDelayDown, pa || pl);
    f->ShowControl(f->tbDelayUp, pa || pl);
    f->ShowControl(f->lblCur, st || pl);
    f->ShowControl(f->dtpCurDate, pa);
    f->ShowControl(f->dtpCurTime, pa);
    f->ShowControl(f->hdrDelay1, pa || pl);
    f->ShowControl(f->lblDelay, pa || pl);
    f->ShowControl(f->cbFramesRecord, st);
  }
  // When a recorded playback ends with frames taken, the recording window opens so they can be
  // saved; without frames the recorder is just prepared again.
  if (toStopped && f && f->cbFramesRecord->isChecked()) {
    if (TzkVideoFrames *rec = Recorder(false)) {
      if (rec->FrameCount > 0)
        zkDefs->VideoFramesFormShow();
      else
        rec->RecordPrepare();
    }
  }
}

void TzkTimeSerie::Show() {
  if (!FViewerWnd) return;
  if (FLayers.Build(*FViewerWnd, FViewerWnd->VisibleExtent()) == 0) {
    // Ticked series whose positions all lie outside the view are there: the user only has to look
    // elsewhere.
    const bool outsideView = FLayers.Build(*FViewerWnd, GisWholeWorld()) > 0;
    // The second build was only a test of what lies outside the view, so its series are dropped
    // before either message.
    FLayers.Clear();
    if (outsideView) {
      MessageDlgLocalized(QStringLiteral("Inga positioner i de tända punktskikten med tid/datum-kolumn ligger inom "
                                         "kartans synliga del. Zooma ut eller flytta kartan till positionerna och "
                                         "starta tidsserien igen."),
                          mtError, {mbOK});
      return;
    }
    const QString text = zkDefs && zkDefs->zkControls() ? zkDefs->zkControls()->TxtGPSTimeSerieNoData : QString();
    MessageDlgLocalized(text.isEmpty() ? QStringLiteral("Det måste finnas synliga punktskikt med tid/datum-kolumn i "
                                                        "innehållsförteckningen.")
                                       : text,
                        mtError, {mbOK});
    return;
  }
  TfrmTimeSerie *f = FForm.data();
  f->lvLayers->clear();
  for (int i = 0; i < FLayers.Count(); ++i) {
    const TTimeSerieLayer *l = FLayers.ItemsGet(i);
    auto *row = new QTreeWidgetItem(f->lvLayers, {l->Caption(), l->TimeFieldText(), dateTimeText(l->DateFrom),
                                                  dateTimeText(l->DateTo), QString::number(l->Items.Count())});
    row->setBackground(4, l->Marker.Color);
    row->setForeground(4, Qt::white);
  }
  f->udDelay->setValue(Delay);
  f->lblDelay->setText(QString::number(Delay));
  f->cbShowConnections->setChecked(DrawConnections);
  f->cbShowOldPositions->setChecked(DrawOldPos);
  // The layer stays in the viewer between showings, so it is added only the first time.
  if (!DrawLayer()) {
    FDrawLayerOwn = std::make_unique<TTimeSerieDrawLayer>();
    FDrawLayerOwn->SetCSByEPSG(FViewerWnd->CS() ? FViewerWnd->CS()->EPSG() : 0);
    FDrawLayerOwn->SetActive(true);
    FViewerWnd->Add(std::move(FDrawLayerOwn));
  }
  f->CalendarRangeSet();
  f->lblCur->clear();
  f->ShowWholeForm();
  f->show();
  // After show, because SetMode leaves the controls untouched while the window is hidden.
  SetMode(tsStopped);
  // Whole days, hours and minutes of the step as the three fields show them.
  const double dist = FLayers.SampleDist;
  // Rounded to whole minutes first, so that fractions of a day do not lose a minute. A step of 26
  // h 15 min is 1575 minutes: 1575 / 1440 = 1 day, 26 % 24 = 2 hours and 1575 % 60 = 15 minutes.
  const int minutes = int(std::lround(dist * 1440));
  f->udSampleDD->setValue(minutes / 1440);
  f->udSampleHH->setValue(minutes / 60 % 24);
  f->udSampleMM->setValue(minutes % 60);
  // The filter is installed once and kept until Hide, however often Show is called.
  if (QWidget *main = FViewerWnd->window(); main && !FResizeWatched) {
    FResizeWatched = main;
    main->installEventFilter(this);
  }
}

void TzkTimeSerie::Hide() {
  // Hiding the window below triggers its hide event, which calls Hide again; the flag ends that
  // inner call.
  if (FbHiding) return;
  FbHiding = true;
  // Set directly and not by SetMode, so hiding does not bring up the recording window. A running
  // PlayForward loop sees the mode and ends.
  FMode = tsStopped;
  if (TGIS_LayerVector *draw = DrawLayer()) draw->RevertShapes();
  // PlayForwardInit switched the series layers off; the map gets them back here.
  for (int i = 0; i < FLayers.Count(); ++i)
    if (FLayers.ItemsGet(i)->Layer) FLayers.ItemsGet(i)->Layer->SetActive(true);
  if (FViewerWnd) FViewerWnd->Invalidate();
  if (FForm) FForm->hide();
  // The box paints from FBitmap, so it goes before the image is emptied. The canvas copies point
  // to the same image and are released next.
  delete FPaintBox.data();
  FBitmap = QImage();
  for (int i = 0; i < FLayers.Count(); ++i) FLayers.ItemsGet(i)->Items.CanvasCopy()->SetCanvas(nullptr);
  FCopies.clear();
  if (FResizeWatched) FResizeWatched->removeEventFilter(this);
  FResizeWatched = nullptr;
  FbHiding = false;
}

bool TzkTimeSerie::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == FResizeWatched && Event->type() == QEvent::Resize) MainFormResize();
  return QObject::eventFilter(Watched, Event);
}

void TzkTimeSerie::MainFormResize() {
  // The map picture and the box have the size the viewer had when playback began, so a resize ends
  // the playback instead of stretching or misplacing it.
  if (FMode == tsStopped) return;
  if (FForm)
    FForm->tbStopClick();
  else
    Stop();
}

void TzkTimeSerie::DrawLayerStyles() {
  // Each series keeps its styles in the draw layer: the marker left at earlier positions, the
  // larger marker with a black outline, and the connection line; the point and line shapes that
  // carry the first and last have no points, so the layer itself draws nothing.
  const int n = FLayers.Count();
  TTimeSerieDrawLayer *draw = DrawLayer();
  TGIS_ParamsList *params = draw ? draw->ParamsList() : nullptr;
  if (draw) draw->RevertShapes();
  if (params) {
    params->Clear();
    // Counting from 1 relies on one section being there after Clear. Two series need 3 * 2 = 6
    // sections, so five are added: 0 and 1 for the trail, 2 and 3 for the outlined marker, 4 and 5
    // for the lines.
    for (int k = 1; k < 3 * n; ++k) params->Add();
    params->SetSelected(0);
  }
  for (int i = 0; i < n; ++i) {
    TTimeSerieLayer *l = FLayers.ItemsGet(i);
    const TGIS_Color color(l->Marker.Color.rgba());
    TGIS_ParamsSectionVector prev;
    prev.Marker.Color = color;
    prev.Marker.Style = l->Marker.CurStyle;
    prev.Marker.Size = -8;
    prev.Marker.OutlineWidth = 0;
    TGIS_ParamsSectionVector old;
    old.Marker.Size = -16;
    old.Marker.Style = l->Marker.CurStyle;
    old.Marker.Color = DrawOldPos ? TGIS_Color(0xFFFFFFFFu) : color;
    old.Marker.OutlineWidth = -2;
    old.Marker.OutlineColor = TGIS_Color(0xFF000000u);
    TGIS_ParamsSectionVector conn;
    conn.Line.Color = color;
    // ShowCurrent takes its colours and line width from these copies, so they are set even when
    // there is no draw layer.
    l->Items.StylePrevious = prev;
    l->Items.StyleConnection = conn;
    if (!draw || !params) continue;
    params->ItemsVector(i)->Assign(prev);
    params->ItemsVector(n + i)->Assign(old);
    params->ItemsVector(2 * n + i)->Assign(conn);
    draw->CreateShape(TGIS_ShapeType::Point)->SetParams(std::make_unique<TGIS_ParamsSectionVector>(prev));
    draw->CreateShape(TGIS_ShapeType::Arc)->SetParams(std::make_unique<TGIS_ParamsSectionVector>(conn));
  }
}

void TzkTimeSerie::PlayForwardInit() {
  // A paused playback keeps its picture, trail and time, which is how PlayForward can resume it.
  if (FMode != tsStopped || !FViewerWnd || !FForm) return;
  TfrmTimeSerie *f = FForm.data();
  FBitmap = QImage(FViewerWnd->ClientSize(), QImage::Format_ARGB32_Premultiplied);
  FBitmap.fill(Qt::white);
  FMoved.clear();
  FCopies.clear();
  if (TGIS_LayerVector *draw = DrawLayer()) draw->RevertShapes();
  for (int i = 0; i < FLayers.Count(); ++i) {
    TTimeSerieLayer *l = FLayers.ItemsGet(i);
    // The series must not be part of the map picture grabbed below, or all their points would show
    // behind the moving markers.
    if (l->Layer) l->Layer->SetActive(false);
    l->Items.Current = -1;
    // This point stands for no position yet; ShowCurrent then draws neither line nor trail to the
    // first one.
    l->Items.PntPrev = l->Items.PntCur = TGIS_Point{-1, -1};
    l->Items.CanvasCopy()->SetCanvas(&FBitmap);
  }
  DrawLayerStyles();
  CurrentTimeFrom = CurrentTime = dayOf(f->calFrom->selectedDate());
  // The end is 23:59 on the last chosen day, so that day is played as well. With the same day in
  // both calendars the span is 1439 minutes.
  CurrentTimeTo = dayOf(f->calTo->selectedDate()) + 23.0 / 24 + 59.0 / 1440;
  const QList<QTreeWidgetItem *> selected = f->lvLayers->selectedItems();
  for (int i = 0; i < FLayers.Count(); ++i) {
    TTimeSerieLayer *l = FLayers.ItemsGet(i);
    QTreeWidgetItem *row = f->lvLayers->topLevelItem(i);
    l->Active = selected.isEmpty() || (row && row->isSelected());
    if (!l->Active) continue;
    int cur = -1;
    // Finds the last position before the start and relies on the items being in time order. If the
    // first one is at or after the start, the index stays -1.
    for (int k = 0; k < l->Items.Count() && l->Items.ItemsGet(k)->DateTime < CurrentTime; ++k) cur = k;
    l->Items.Current = cur;
  }
  double dist = f->udSampleDD->value() + f->udSampleHH->value() / 24.0 + f->udSampleMM->value() / 1440.0;
  // A zero step would never move the time forward, so it becomes one hour. Fields of 0 days, 1
  // hour and 30 minutes give 1 / 24 + 30 / 1440 = 0.0625 days.
  if (dist == 0) dist = 1.0 / 24;
  FLayers.SampleDist = dist;
  FTimeStamps.Initiate(FLayers, CurrentTimeFrom, CurrentTimeTo, dist);

  delete FPaintBox.data();
  // A child added to a visible parent stays hidden until shown, so the box comes up only after the
  // map has been copied into its image.
  FPaintBox = new TzkTimeSeriePaintBox(FViewerWnd, &FBitmap);
  FPaintBox->setGeometry(QRect(QPoint(0, 0), FViewerWnd->ClientSize()));
  FViewerWnd->Invalidate();
  FViewerWnd->FlushPaint();
  const QImage map = FViewerWnd->GrabMap();
  {
    QPainter p(&FBitmap);
    p.drawImage(0, 0, map);
  }
  FPaintBox->show();
  FPaintBox->raise();
  if (f->cbFramesRecord->isChecked())
    if (TzkVideoFrames *rec = Recorder(false)) {
      // Each playback makes a new box, so the recorder's pointer has to be renewed here.
      rec->TimeSerieForm = f;
      rec->TimeSeriePaintBox = FPaintBox.data();
    }
}

void TzkTimeSerie::PlayForward() {
  PlayForwardInit();
  SetMode(tsPlaying);
  TEventDrainScope drain;
  // The mode is the loop's only exit: ShowCurrent stops it at the end of the span, and the
  // buttons, a resize or Hide change it during event handling.
  while (FMode == tsPlaying) {
    QElapsedTimer tick;
    tick.start();
    CurrentTime += FLayers.SampleDist;
    ShowCurrent();
    if (FMode != tsPlaying) break;
    // Runs even when drawing took longer than the delay and no wait follows; otherwise the buttons
    // would be dead at a delay of 0.
    QCoreApplication::processEvents();
    // The delay is the wanted length of one step; the buttons act while waiting.
    if (FMode == tsPlaying && tick.elapsed() < Delay) {
      QEventLoop wait;
      // Only the rest of the step is waited for: with a delay of 100 ms and 30 ms spent on
      // drawing, the wait is 70 ms.
      QTimer::singleShot(int(Delay - tick.elapsed()), &wait, &QEventLoop::quit);
      wait.exec();
    }
  }
}

void TzkTimeSerie::ShowCurrent() {
  TfrmTimeSerie *f = FForm.data();
  // Nothing is drawn before PlayForwardInit has made the picture or after Hide has emptied it.
  if (!f || !FViewerWnd || FBitmap.isNull()) return;
  const QDateTime cur = zkDateTime::ToQt(CurrentTime);
  f->lblCur->setText(cur.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
  {
    // In pause a picker's signal would lead through dtpCurChange to SetCurrentTime and back here.
    QSignalBlocker b1(f->dtpCurDate), b2(f->dtpCurTime);
    f->dtpCurDate->setDate(cur.date());
    f->dtpCurTime->setTime(cur.time());
  }
  const int64_t ix = FTimeStamps.IxOfTime(CurrentTime);
  const bool ended = ix < 0 || ix > FTimeStamps.RowCount() - 1;
  if (!ended) {
    const auto &row = FTimeStamps.arrTimeStamps[size_t(ix)];
    for (size_t l = 0; l < row.size() && int(l) < FLayers.Count(); ++l) {
      // A series without an entry in this row is not drawn in this step. Its previous point stays,
      // so its next line starts from where it was last drawn.
      if (!row[l]) continue;
      TTimeSerieItems &items = FLayers.ItemsGet(int(l))->Items;
      items.Current = items.IndexOf(row[l]);
      items.PntCur = row[l]->Point;
      FMoved.push_back(&items);
    }
  }
  // Removes the markers of the previous step by putting back what was under them. Lines and
  // crosses were drawn before that was saved, so they stay and build up the trail.
  for (TzkCanvasCopy *copy : FCopies) copy->Restore();
  FCopies.clear();
  {
    QPainter p(&FBitmap);
    p.setRenderHint(QPainter::Antialiasing);
    const auto layerOf = [this](const TTimeSerieItems *items) { return FLayers.ItemsGet(items->ParentLayerIndex); };
    if (DrawConnections)
      for (TTimeSerieItems *items : FMoved) {
        if (!TTimeSerieItems::IsSet(items->PntPrev)) continue;
        const TGIS_ParamsLine &line = items->StyleConnection.Line;
        // The sign is dropped and the width is at least one pixel: -3 gives 3 and 0 gives 1.
        const int width = std::max(1, std::abs(line.Width.Value()));
        p.setPen(QPen(QColor::fromRgba(line.Color.ARGB), width));
        p.drawLine(ScreenOf(*layerOf(items), items->PntPrev), ScreenOf(*layerOf(items), items->PntCur));
      }
    if (DrawOldPos)
      for (TTimeSerieItems *items : FMoved) {
        if (!TTimeSerieItems::IsSet(items->PntPrev)) continue;
        // The cross is drawn at the current point, where the marker covers it, and comes into view
        // when the marker moves on. Its arms reach 4 pixels, within the circle's radius of 10.
        const QPoint c = ScreenOf(*layerOf(items), items->PntCur);
        p.setPen(QPen(QColor::fromRgba(items->StylePrevious.Marker.Color.ARGB), 2));
        p.drawLine(c.x() - 4, c.y(), c.x() + 4, c.y());
        p.drawLine(c.x(), c.y() - 4, c.x(), c.y() + 4);
      }
    // The canvas copies work on the same image, so the painter is closed while they save.
    p.end();
    // Every background is saved before any marker is drawn. In a single loop, overlapping markers
    // would be saved as background and left behind on the map.
    for (TTimeSerieItems *items : FMoved) {
      items->CanvasCopy()->Save(ScreenOf(*layerOf(items), items->PntCur));
      FCopies.push_back(items->CanvasCopy());
    }
    p.begin(&FBitmap);
    for (TTimeSerieItems *items : FMoved) {
      const QPoint c = ScreenOf(*layerOf(items), items->PntCur);
      p.drawImage(c.x() - 16, c.y() - 16, f->MarkerPicture(items->ParentLayerIndex));
      items->PntPrev = items->PntCur;
    }
  }
  FMoved.clear();
  // repaint draws at once, where update would wait for the event loop, so the step is on screen
  // before the frame is saved.
  if (FPaintBox) FPaintBox->repaint();
  if (f->cbFramesRecord->isChecked())
    if (TzkVideoFrames *rec = Recorder(false)) rec->SaveFrame4TimeSerie();
  // Comes after the frame is saved, so the last frame is counted when SetMode checks whether there
  // is a recording to show.
  if (CurrentTime > CurrentTimeTo || ended) {
    SetMode(tsStopped);
    f->ShowWholeForm();
  }
}

void TzkTimeSerie::SetCurrentTime(TDateTime Value) {
  // std::clamp needs a lower bound no greater than the upper one; the inner max ensures that even
  // if TimeMax is below TimeMin.
  CurrentTime = std::clamp(Value, FLayers.TimeMin, std::max(FLayers.TimeMin, FLayers.TimeMax));
  if (TfrmTimeSerie *f = FForm.data()) {
    const QDateTime cur = zkDateTime::ToQt(CurrentTime);
    // ShowCurrent returns early when there is no picture, so the pickers are set to the limited
    // time here too.
    QSignalBlocker b1(f->dtpCurDate), b2(f->dtpCurTime);
    f->dtpCurDate->setDate(cur.date());
    f->dtpCurTime->setTime(cur.time());
  }
  ShowCurrent();
}
