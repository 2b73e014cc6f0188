#pragma once
// The window "Mirvalo uppkoppling mot WRAM": a guide through the preparations for fetching collar
// positions from WRAM, and the start of the outside fetch program into today's folder.
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>

#include <functional>

class TzkShapeForm;

class TfrmWRAMInfo : public QDialog {
  Q_OBJECT
public:
  explicit TfrmWRAMInfo(QWidget *Owner = nullptr);
  ~TfrmWRAMInfo() override;

  bool ShowInfo() const { return FbShowInfo; }
  void SetShowInfo(bool Value);
  bool ShowWRAMStart() const { return FbShowWRAMStart; }
  void SetShowWRAMStart(bool Value);

  // Prepares today's folder and starts the fetch program of the settings; without one, or when it
  // cannot start, says so.
  void btnWRAMStartClick();
  void btnVPNDownLoadClick();
  void btnPassWordClick();
  // OK when the destination folder of the settings file holds data.
  static int CloseResult();

  // Shows the window modally and gives the folder of the fetch when it closes with OK, else "".
  static QString FetchedDir(QWidget *Owner);

  // Shows the window modally (a test's modal script in its place) and returns CloseResult.
  int ShowModal();

  // The settings that hold the two web addresses; their buttons are hidden while they are empty.
  static QString SettingVPNUrl() { return QStringLiteral("WRAMVPNUrl"); }
  static QString SettingPasswordUrl() { return QStringLiteral("WRAMPasswordUrl"); }

  QTabWidget *pcMain, *pc3, *pc6;
  QLineEdit *edUserName;
  QPushButton *btnWRAMStart, *btnPassWord, *btnVPNDownLoad;
  QCheckBox *cbWRAMStart, *cbInfo;

protected:
  void done(int r) override;

private:
  TzkShapeForm *FFormShape = nullptr;
  bool FbInEvent = false;
  bool FbShowInfo = true;
  bool FbShowWRAMStart = false;
  int FiDesignHeight = 0;
};
