#pragma once
// The time-series player over the main viewer, with its own player window.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class TGIS_ViewerWnd;

enum TzkTimeSerieMode { tsStopped, tsPaused, tsPlaying };

// The player window.
class TfrmTimeSerie : public QWidget {
  Q_OBJECT
public:
  explicit TfrmTimeSerie(QWidget *Owner = nullptr);
  // The window has no content yet: the commands that would open it say it is not in this version.
  static constexpr bool Built = false;
};

class TzkTimeSerie : public QObject {
  Q_OBJECT
public:
  explicit TzkTimeSerie(QObject *Owner = nullptr);
  ~TzkTimeSerie() override;

  // Shows the player window.
  void Show();
  // Ends the playback display and hides the player window.
  void Hide();

  TzkTimeSerieMode FMode = tsStopped;
  // The player window; it goes with the player.
  QPointer<TfrmTimeSerie> FForm;
  TGIS_ViewerWnd *FViewerWnd = nullptr;
};
