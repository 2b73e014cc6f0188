#pragma once
// "Kopiera ifrån ...": the modal window that offers a category up to three sources of existing
// geometry and copies the chosen one into new objects of the category.
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>

#include <memory>

class TzkMOFCopyFrom;
class TzkMOFKategori;
class TzkMOFPlan;
class TzkShapeForm;

class TfrmMOFCopyFrom : public QDialog {
  Q_OBJECT
public:
  // Kategori is a category of Plan's tree; Template its built-in template or null. The sources
  // are built at once (a public theme needs the program's hook).
  TfrmMOFCopyFrom(QWidget *Owner, TzkMOFPlan *Plan, TzkMOFKategori *Kategori, const TzkMOFKategori *Template);
  ~TfrmMOFCopyFrom() override;

  TzkMOFCopyFrom *CopyFrom() const { return FCopyFrom.get(); }
  // The chosen source, 0 to 2; -1 when none is chosen.
  int SourceChosen() const;
  // The objects the last run made.
  int Made() const { return FiMade; }

  // Source 3 from the theme files the user chooses.
  void btnOpenFreeClick();
  // Copies the chosen source, then closes with OK.
  void btnCopyClick();

  QRadioButton *rbSource[3];
  QWidget *panSource[3];
  QPushButton *btnOpenFree;
  QPushButton *btnCopy;
  QPushButton *btnCancel;

protected:
  void closeEvent(QCloseEvent *Event) override;
  void reject() override;

private:
  void sourcesShow();

  std::unique_ptr<TzkMOFCopyFrom> FCopyFrom;
  TzkShapeForm *FFormShape = nullptr;
  bool FbInEvent = false;
  int FiMade = 0;
};

// Shows the window for the category, the module's window minimised meanwhile; whether objects
// were made. A source that cannot be built is reported in a message.
bool zkMOFCopyFromShow(QWidget *Owner, TzkMOFPlan *Plan, TzkMOFKategori *Kategori, const TzkMOFKategori *Template);
