#pragma once
// The one front through which windows and services ask the user modal questions: message boxes,
// text input, files and folders to open or save, and colours. The program installs the Qt front;
// tests install a scripted front that answers from a queue, so no test ever waits on a dialog.
// This part needs no widgets; the Qt front lives in platform/widgets.
#include "platform/Exception.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The message dialog's kinds, buttons and modal results, with the values callers compare against.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };

enum TModalResult : int {
  mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
  mrClose = 8, mrAll = 12, mrNoToAll = 13, mrYesToAll = 14
};

// A set of buttons, e.g. TMsgDlgButtons{mbYes, mbNo, mbCancel}.
class TMsgDlgButtons {
public:
  TMsgDlgButtons() = default;
  TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
    for (TMsgDlgBtn b : buttons) Include(b);
  }
  void Include(TMsgDlgBtn b) { bits_ |= 1u << unsigned(b); }
  bool Contains(TMsgDlgBtn b) const { return bits_ & (1u << unsigned(b)); }
  bool IsEmpty() const { return bits_ == 0; }
  // The buttons in the dialog's order (the order of TMsgDlgBtn).
  std::vector<TMsgDlgBtn> Items() const;
  bool operator==(const TMsgDlgButtons &) const = default;

private:
  unsigned bits_ = 0;
};

// The modal result of a button; mbHelp gives mrNone.
int ModalResultOf(TMsgDlgBtn button);

struct TMessageQuestion {
  TMsgDlgType DlgType = mtInformation;
  QString Caption;  // the window title; empty keeps the application's name
  QString Text;
  TMsgDlgButtons Buttons{mbOK};
  std::map<TMsgDlgBtn, QString> ButtonTexts{};  // a button without a text here gets the platform's text
  std::optional<TMsgDlgBtn> DefaultButton{};  // none: OK, else Yes, else Retry, else the first
};

struct TInputAnswer {
  bool Accepted = false;
  QString Text;
};

struct TFileQuestion {
  QString Caption;
  QString Folder;       // start folder
  QString FileName;     // proposed file name
  QString Filter;       // "Text files|*.txt;*.csv|All files|*.*"
  int FilterIndex = 1;  // 1-based, as the filter lists them
  QString DefaultExt;   // appended to a saved name without extension ("shp", no dot)
  bool MultiSelect = false;      // open: several files may be chosen
  bool OverwritePrompt = false;  // save: ask before an existing file is chosen
};

struct TFileAnswer {
  bool Accepted = false;
  QStringList Files;    // one unless MultiSelect
  int FilterIndex = 1;  // the filter the user chose, 1-based
  // Save: the typed name held quotes, which the file dialog reads as several names, so Files is
  // not the name the user typed.
  bool NameSplit = false;
};

struct TColorAnswer {
  bool Accepted = false;
  QColor Color;
};

// Turns a filter of the form "Description|*.a;*.b|Other|*.c" into Qt's "Description (*.a *.b);;Other (*.c)".
// "*.*" means every file, as on Windows.
QString FileFilterToQt(const QString &filter);

class TQuestionFront {
public:
  virtual ~TQuestionFront() = default;
  // Returns the modal result of the chosen button.
  virtual int MessageBox(const TMessageQuestion &question) = 0;
  virtual TInputAnswer InputText(const QString &caption, const QString &prompt, const QString &defaultText) = 0;
  virtual TFileAnswer OpenFile(const TFileQuestion &question) = 0;
  virtual TFileAnswer SaveFile(const TFileQuestion &question) = 0;
  // An empty text when the user cancels.
  virtual QString ChooseFolder(const QString &caption, const QString &folder) = 0;
  virtual TColorAnswer ChooseColor(const QString &caption, const QColor &initial) = 0;
};

// The questions a front answers, declared in each front.
#define MIRVALO_QUESTION_FRONT_OVERRIDES                                                           \
  int MessageBox(const TMessageQuestion &question) override;                                      \
  TInputAnswer InputText(const QString &caption, const QString &prompt, const QString &defaultText) \
      override;                                                                                    \
  TFileAnswer OpenFile(const TFileQuestion &question) override;                                   \
  TFileAnswer SaveFile(const TFileQuestion &question) override;                                   \
  QString ChooseFolder(const QString &caption, const QString &folder) override;                   \
  TColorAnswer ChooseColor(const QString &caption, const QColor &initial) override;

// The installed front. The programs install the Qt front (platform/widgets/QtQuestions.h) at start,
// tests a scripted one; asking before any is installed throws.
TQuestionFront &Questions();
// Installs a front and returns the one it replaces (null when none was installed).
std::unique_ptr<TQuestionFront> SetQuestionFront(std::unique_ptr<TQuestionFront> front);
// Asks where to save, starting at the proposed file (its folder made first so that the dialog
// can open there); "" when the user cancels.
QString SaveFileFrom(TFileQuestion question, const QString &proposed);

// --- Scripted answers ------------------------------------------------------------------------------

enum class TQuestionKind { Message, Input, OpenFile, SaveFile, Folder, Color };
QString QuestionKindName(TQuestionKind kind);

// A question the scripted front was asked.
struct TAskedQuestion {
  TQuestionKind Kind = TQuestionKind::Message;
  QString Caption{};
  QString Text{};  // message text or input prompt
  QString Default{};  // the input's prefilled text
  TMessageQuestion Message{};
  TFileQuestion File{};
};

// One expected question and its answer. An empty Match accepts any question of the kind; otherwise
// the question's text (message text or prompt) or caption must contain it.
struct TScriptedAnswer {
  TQuestionKind Kind = TQuestionKind::Message;
  QString Match{};
  int ModalResult = mrNone;
  bool Accepted = true;
  QString Text{};
  QStringList Files{};
  int FilterIndex = 1;
  QColor Color{};
  bool NameSplit = false;  // a file answer as the dialog gives it for a typed name with quotes
};

class EUnexpectedQuestion : public Exception {
public:
  using Exception::Exception;
};

// Answers from a queue of expected questions, in order. A question that is not the next expected one
// (or a message answer that names no button of the box) is recorded as a failure, reported through
// OnFailure and thrown as EUnexpectedQuestion, so that a caller who swallows it still fails its test.
class TScriptedQuestionFront : public TQuestionFront {
public:
  TScriptedQuestionFront &Expect(TScriptedAnswer answer);
  TScriptedQuestionFront &ExpectMessage(int modalResult, const QString &match = {});
  TScriptedQuestionFront &ExpectInput(bool accepted, const QString &text, const QString &match = {});
  // Cancel by passing no files.
  TScriptedQuestionFront &ExpectOpenFile(const QStringList &files, const QString &match = {}, int filterIndex = 1);
  TScriptedQuestionFront &ExpectSaveFile(const QString &file, const QString &match = {}, int filterIndex = 1);
  TScriptedQuestionFront &ExpectFolder(const QString &folder, const QString &match = {});
  // Cancel with an invalid colour.
  TScriptedQuestionFront &ExpectColor(const QColor &color, const QString &match = {});

  int PendingCount() const { return int(queue_.size()); }
  // The expected questions not asked yet, one line each.
  QStringList Pending() const;
  const QStringList &Failures() const { return failures_; }
  const std::vector<TAskedQuestion> &Asked() const { return asked_; }

  std::function<void(const QString &)> OnFailure;

  MIRVALO_QUESTION_FRONT_OVERRIDES

private:
  TScriptedAnswer Take(const TAskedQuestion &question);
  [[noreturn]] void Fail(const QString &message);

  std::vector<TScriptedAnswer> queue_;
  std::vector<TAskedQuestion> asked_;
  QStringList failures_;
};
