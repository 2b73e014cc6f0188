#pragma once
// The registry of open tool and editing windows, so that the program can ask all of them before it
// closes.
#include <QString>

#include <vector>

class QWidget;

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

class TzkForms {
public:
  TzkForms() = default;
  virtual ~TzkForms() { Clear(); }
  TzkForms(const TzkForms &) = delete;
  TzkForms &operator=(const TzkForms &) = delete;

  void Add(QWidget *frm) { FItems.push_back(frm); }
  int Count() const { return int(FItems.size()); }
  QWidget *ItemsGet(int iInd) const { return FItems.at(size_t(iInd)); }

  virtual void Clear() { FItems.clear(); }
  // Asks the registered windows in order; false as soon as one refuses.
  virtual bool CanClose();
  virtual void Delete(QWidget *frm);
  // A text naming the first editor at work; empty when none is.
  virtual QString IsEditing() { return {}; }
  // Frees every registered window and empties the registry.
  virtual void ReleaseAll();

protected:
  std::vector<QWidget *> FItems;
};

// The map program's registry; its singleton windows arrive with the plan and module windows.
class TzkMirvaloForms : public TzkForms {};
