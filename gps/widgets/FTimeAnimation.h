#pragma once
// The season animation window of the grazing-land division: one picture of the visible map per
// season, shown in turn in a loop by a thread of its own, and saved as or opened from a zip.
#include "gps/zkArsTidAnimation.h"
#include "platform/Questions.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QColor>
#include <QImage>
#include <QThread>
#include <QWidget>

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class TGIS_ViewerWnd;
class TfrmTimeAnimation;

// The animation loop; the window waits for it before it goes.
class TzkAnimateThread : public QThread {
  Q_OBJECT
public:
  explicit TzkAnimateThread(TfrmTimeAnimation *MasterForm) : FMasterForm(MasterForm) {}
  TfrmTimeAnimation *MasterForm() const { return FMasterForm; }

protected:
  void run() override;

private:
  TfrmTimeAnimation *FMasterForm;
};

// The picture area: shows what the seasons drew into its canvas.
class TzkAnimationImage : public QWidget {
public:
  using QWidget::QWidget;
  QImage Canvas;

protected:
  void paintEvent(QPaintEvent *) override;
};

class TfrmTimeAnimation : public QWidget {
  Q_OBJECT
public:
  explicit TfrmTimeAnimation(QWidget *Owner);
  ~TfrmTimeAnimation() override;
  static constexpr bool Built = true;

  // Made with the main window as owner and shown.
  static TfrmTimeAnimation *CreateAndShow(QWidget *MainForm);
  // False, after telling the user which window to close, while an animation window exists.
  static bool CanCloseMainForm();

  // The map the pictures are made of (the main map unless set).
  TGIS_ViewerWnd *FViewer = nullptr;

  TzkArsTidItems &ArsTider() { return *FArsTider; }
  bool InAnimation() const;
  int Speed() const;
  bool StopRequested() const;
  void SetStopRequested(bool Value);
  bool BackGroundImgCreated() const { return FbBackGroundImgCreated; }
  // The season whose panel is highlighted, or -1.
  int ShownSeason() const { return FiShown; }
  QString Message() const;

  // The commands of the window.
  void btnCreateBkgsClick();
  void btnAnimateClick();
  void btnSaveClick();
  void btnOpenClick();
  void SeasonPanelClick(int iSeason);
  // Saving and opening without the dialogs.
  void SaveTo(const QString &sZipFile);
  void OpenFrom(const QString &sZipFile);

  // Up to ten waits of 100 ms for a running animation to end after a stop request, carrying out
  // its window changes meanwhile; false when it still runs.
  bool FormCloseQuery();

  QPushButton *btnCreateBkgs = nullptr;
  QPushButton *btnAnimate = nullptr;
  QPushButton *btnSave = nullptr;
  QPushButton *btnOpen = nullptr;
  QLineEdit *edSpeed = nullptr;
  QSpinBox *udSpeed = nullptr;
  std::array<QFrame *, 8> SeasonPanels{};
  QLabel *lblMsg = nullptr;
  TzkAnimationImage *imgArea = nullptr;

protected:
  void closeEvent(QCloseEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  friend class TzkAnimateThread;
  void ShowMsg(const QString &sText);
  TFileQuestion ZipQuestion() const;
  void CalcSpeed();
  bool PrepareIfNeeded();
  void AnimateStart();
  void SetAnimatingLook(bool bAnimating);
  void ShowPrepare();
  void ShowUnPrepare();
  void Show(int iSeason);
  void ShowDone(int iSeason);
  void SetInAnimation(bool Value);
  // Runs on the animation thread: the loop itself.
  void AnimationLoop();
  // From the animation thread: carried out on the window's thread while the caller waits.
  void HandOver(const std::function<void()> &Change);
  void RunHandOver();
  // Waits up to iMs (forever when negative) for the thread to end, carrying out its hand-overs.
  bool WaitForAnimation(int iMs);
  // Sleeps until Speed milliseconds have passed since the tick count start, unless the window is
  // being freed.
  void PauseFrom(qint64 start);

  std::unique_ptr<TzkArsTidItems> FArsTider;
  std::array<QImage, 8> FbmpJPG;
  std::unique_ptr<TzkAnimateThread> FThread;
  bool FbBackGroundImgCreated = false;
  bool FbInClosing = false;
  int FiHeightImg = 0;
  int FiWidthImg = 0;
  int FiShown = -1;
  QColor FColor;
  QString FsAnimateCaption;
  QString FsZipFile;  // the dialogs' last file

  mutable std::mutex CritSect;
  bool FbInAnimation = false;
  bool FbStopRequested = false;
  int FiSpeed = 0;

  // The hand-over of window changes, and the wake-up of a pause when the window is freed.
  std::mutex FHandMutex;
  std::condition_variable FHandCond;
  std::function<void()> FHandPending;
  bool FbHandDone = false;
  bool FbThreadEnded = true;
  bool FbDestroying = false;
};
