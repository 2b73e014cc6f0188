#pragma once
// The registry of open tool and editing windows, so that the program can ask all of them before it
// closes.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

// A window that may refuse to close implements this; the owner of the close request calls it.
class TzkCloseQuery {
public:
  virtual ~TzkCloseQuery() = default;
  virtual void FormCloseQuery(bool &CanClose) = 0;
};

// A component that owns windows lists them, so that whoever closes the program can ask them too
// (a window cannot be the child of a component that is not a widget).
class TzkWindowOwner {
public:
  virtual ~TzkWindowOwner() = default;
  virtual std::vector<QWidget *> OwnedWindows() const = 0;
};

// Asks a window's close-query handler; true for a window without one.
bool zkAskCloseQuery(QWidget *frm);

// Shows the message of a failed close query as an error with OK.
void zkFormsShowError(const QString &Msg);

// One registered window; the item does not own it (a freed window reads as null).
class TzkForm {
public:
  explicit TzkForm(QWidget *frm = nullptr) : FForm(frm) {}
  QWidget *Form() const { return FForm.data(); }
  void SetForm(QWidget *Value) { FForm = Value; }

private:
  QPointer<QWidget> FForm;
};

class TzkForms {
public:
  TzkForms() = default;
  virtual ~TzkForms() { TzkForms::Clear(); }
  Q_DISABLE_COPY(TzkForms)

  // Appends an item for the window; a window added twice is listed twice.
  void Add(QWidget *frm);
  int Count() const { return int(FItems.size()); }
  TzkForm *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)).get(); }

  // Frees the items, not their windows.
  virtual void Clear() { FItems.clear(); }
  // Asks every registered window with one shared flag: a window that agrees is hidden, and once
  // one refuses the later ones are asked with the flag already false. An exception is shown as an
  // error and answers false.
  virtual bool CanClose();
  // Removes the first item of the window; nothing when it is not registered.
  virtual void Delete(QWidget *frm);
  // A text naming the first editor at work; empty here.
  virtual QString IsEditing() { return {}; }
  // Releases the registry's own windows but frmKeepOpen; the plain registry owns none.
  virtual void ReleaseAll(QWidget *frmKeepOpen) { (void)frmKeepOpen; }

protected:
  // Windows that the registry makes and asks itself, left out of the plain close query.
  virtual bool OwnsForm(const QWidget *frm) const {
    (void)frm;
    return false;
  }

private:
  std::vector<std::unique_ptr<TzkForm>> FItems;
};
