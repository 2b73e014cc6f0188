#pragma once
// The map program's registry: one lazily made window per editing or show window of the plan data,
// asked together before the program closes or all themes go.
#include "core/widgets/zkForms.h"

#include <QStringList>

#include <functional>

// The fourteen windows of the registry.
enum TzkMirvaloForm {
  mfEdit, mfPosDB, mfSamrad, mfSamradEdit, mfBetMarHist, mfBetMarHistEdit, mfMIRShow, mfMIREdit,
  mfMOFShow, mfMOFEdit, mfTKPShow, mfTKPEdit, mfRBPISShow, mfRBPISEdit
};

// What the registry needs of the windows of later folders, filled in by the program like the
// definitions hooks; one that is needed and not set throws.
struct TzkMirvaloFormsHooks {
  // Makes the window of a kind: the plan, consultation, history, position-database, off-road and
  // facilities windows without an owner; a theme window bound to the own land-use themes (MIR) or
  // the surrounding factors (MOF).
  std::function<QWidget *(TzkMirvaloForm Kind)> Create;
  // Prepares a hidden show window for reading (its result is not used).
  std::function<void(TzkMirvaloForm Kind, QWidget *frm)> Prepare4Read;
  // Whether a theme window's digitise button is visible.
  std::function<bool(QWidget *frm)> MOFDigitising;
  // The users' name of the own land-use themes (bMIR) or of the surrounding factors.
  std::function<QString(bool bMIR)> NameMOF;
  // False (the user already told) while a season-animation window is open.
  std::function<bool()> CanCloseMainForm;

  // The names of the hooks that are not set.
  QStringList Missing() const;
};

TzkMirvaloFormsHooks &zkMirvaloFormsHooks();

class TzkMirvaloForms : public TzkForms {
public:
  TzkMirvaloForms() = default;
  // The registry's own windows go with it.
  ~TzkMirvaloForms() override;

  // Reading makes and registers the window on first use (a hidden show window is prepared for
  // reading on every read); writing a window registers it, writing null frees the held one.
  QWidget *Form(TzkMirvaloForm Kind);
  void SetForm(TzkMirvaloForm Kind, QWidget *Value);
  // True when the window exists and is visible; never makes it.
  bool FormVisible(TzkMirvaloForm Kind) const;

  QWidget *FormEdit() { return Form(mfEdit); }
  QWidget *FormPosDB() { return Form(mfPosDB); }
  QWidget *FormSamrad() { return Form(mfSamrad); }
  QWidget *FormSamradEdit() { return Form(mfSamradEdit); }
  QWidget *FormBetMarHist() { return Form(mfBetMarHist); }
  QWidget *FormBetMarHistEdit() { return Form(mfBetMarHistEdit); }
  QWidget *FormMIRShow() { return Form(mfMIRShow); }
  QWidget *FormMIREdit() { return Form(mfMIREdit); }
  QWidget *FormMOFShow() { return Form(mfMOFShow); }
  QWidget *FormMOFEdit() { return Form(mfMOFEdit); }
  QWidget *FormTKPShow() { return Form(mfTKPShow); }
  QWidget *FormTKPEdit() { return Form(mfTKPEdit); }
  QWidget *FormRBPISShow() { return Form(mfRBPISShow); }
  QWidget *FormRBPISEdit() { return Form(mfRBPISEdit); }

  void SetFormEdit(QWidget *Value) { SetForm(mfEdit, Value); }
  void SetFormPosDB(QWidget *Value) { SetForm(mfPosDB, Value); }
  void SetFormSamrad(QWidget *Value) { SetForm(mfSamrad, Value); }
  void SetFormSamradEdit(QWidget *Value) { SetForm(mfSamradEdit, Value); }
  void SetFormBetMarHist(QWidget *Value) { SetForm(mfBetMarHist, Value); }
  void SetFormBetMarHistEdit(QWidget *Value) { SetForm(mfBetMarHistEdit, Value); }
  void SetFormMIRShow(QWidget *Value) { SetForm(mfMIRShow, Value); }
  void SetFormMIREdit(QWidget *Value) { SetForm(mfMIREdit, Value); }
  void SetFormMOFShow(QWidget *Value) { SetForm(mfMOFShow, Value); }
  void SetFormMOFEdit(QWidget *Value) { SetForm(mfMOFEdit, Value); }
  void SetFormTKPShow(QWidget *Value) { SetForm(mfTKPShow, Value); }
  void SetFormTKPEdit(QWidget *Value) { SetForm(mfTKPEdit, Value); }
  void SetFormRBPISShow(QWidget *Value) { SetForm(mfRBPISShow, Value); }
  void SetFormRBPISEdit(QWidget *Value) { SetForm(mfRBPISEdit, Value); }

  bool FormEditVisible() const { return FormVisible(mfEdit); }
  bool FormPosDBVisible() const { return FormVisible(mfPosDB); }
  bool FormSamradVisible() const { return FormVisible(mfSamrad); }
  bool FormSamradEditVisible() const { return FormVisible(mfSamradEdit); }
  bool FormBetMarHistVisible() const { return FormVisible(mfBetMarHist); }
  bool FormBetMarHistEditVisible() const { return FormVisible(mfBetMarHistEdit); }
  bool FormMIRShowVisible() const { return FormVisible(mfMIRShow); }
  bool FormMIREditVisible() const { return FormVisible(mfMIREdit); }
  bool FormMOFShowVisible() const { return FormVisible(mfMOFShow); }
  bool FormMOFEditVisible() const { return FormVisible(mfMOFEdit); }
  bool FormTKPShowVisible() const { return FormVisible(mfTKPShow); }
  bool FormTKPEditVisible() const { return FormVisible(mfTKPEdit); }
  bool FormRBPISShowVisible() const { return FormVisible(mfRBPISShow); }
  bool FormRBPISEditVisible() const { return FormVisible(mfRBPISEdit); }

  // Clears the window's slot when it is one of the registry's own, then removes its item.
  void Delete(QWidget *frm) override;
  // Refuses while a season animation is open; asks the visible editors with one shared flag and
  // frees those that agree, frees the show windows unasked, then asks the windows others registered.
  bool CanClose() override;
  // "Redigering av ..." for the first editor at work, else empty.
  QString IsEditing() override;
  // Frees every window of the registry's own but frmKeepOpen, unasked.
  void ReleaseAll(QWidget *frmKeepOpen) override;

protected:
  bool OwnsForm(const QWidget *frm) const override;

private:
  QPointer<QWidget> &Field(TzkMirvaloForm Kind);
  const QPointer<QWidget> &Field(TzkMirvaloForm Kind) const;
  // Asks a visible window of CanClose's editing steps and frees it when the shared flag agrees.
  bool AskAndRelease(TzkMirvaloForm Kind, bool &CanCloseFlag);

  QPointer<QWidget> FfrmEdit, FfrmPosDB, FfrmSamrad, FfrmSamradEdit, FfrmBetMarHist, FfrmBetMarHistEdit,
      FfrmMIRShow, FfrmMIREdit, FfrmMOFShow, FfrmMOFEdit, FfrmTKPShow, FfrmTKPEdit, FfrmRBPISShow,
      FfrmRBPISEdit;
};
