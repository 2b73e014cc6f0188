#pragma once
// One consultation area: shown read-only after a click in the map, edited modally by the
// consultation editor. Only a save with Ok writes the area, and it does not save the layer.
#include "core/widgets/zkForms.h"
#include "plan/widgets/FObjectWindow.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QString>

// The consultation area as its window keeps it; the last document chosen stays with the placement.
struct TzkSamradRecord {
  static QString Key() { return QStringLiteral("\\Software\\Mirvalo\\Forms\\Samrad"); }
  static QString Gone() { return QStringLiteral("samrådsytan"); }
  static QString Kept() { return QStringLiteral("DocumentLast"); }
  static constexpr bool Listed = true;
};

class TfrmSamrad : public TfrmObjectWindow<TzkSamradRecord>, public TzkCloseQuery {
  Q_OBJECT
public:
  explicit TfrmSamrad(QWidget *Owner = nullptr);

  // Loads the window from the area (none empties it).
  void SetShape(TGIS_Shape *Value);
  void SetIsReadOnly(bool Value);
  // The document as a full path in the document folder; empty when none.
  QString Document() const { return FsDocument; }
  // Takes a stored document text ("$Home\" + name); only its file name counts.
  void DocumentSet(const QString &sStored);
  // Takes a chosen file as the current document, wherever it lies (a save copies it in).
  void DocumentChoose(const QString &sPath);

  // Writes the window's values into the area (TfrmShapeBase). Read-only or hidden: true without
  // writing.
  bool ShapeSave() override;
  // The window has nothing of its own to lose: an open edit belongs to the editor's dialog.
  void FormCloseQuery(bool &CanClose) override { (void)CanClose; }

  void btnSearchDocClick();
  void btnOpenDocClick();
  // The forest agency's forms: the address in the settings value, http(s) only.
  void FormLinkOpen(const QString &sValue);

  // The settings values of the two form links.
  static QString FormDocValue() { return QStringLiteral("SamradBlankettURL"); }
  static QString FormInstrValue() { return QStringLiteral("SamradAnvisningarURL"); }

  // Components, named as their objectName.
  QLineEdit *edtNamn;
  QLineEdit *edtRefNo;
  QLabel *lblDoc;
  QPushButton *btnSearchDoc;
  QPushButton *btnOpenDoc;
  QPlainTextEdit *memoBeskr;
  QLabel *lblArea;
  QLabel *lblChangeDate;
  QLabel *lblChangeUser;
  QLabel *lblServerID;
  QLabel *lblSKSDoc;
  QLabel *lblSKSInstr;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  void changeInfoShow();
  void documentShow();
  // The outside document copied into the document folder after the question; false when the
  // user said no or the copy failed (with the reason in the status bar).
  bool documentCopyIn();

  QString FsDocument;
};
