#pragma once
// The placement store every window makes on itself when it is created: it has the window's texts
// translated, and keeps the window's placement (state, position, size, monitor) and a few named
// values of the window under the window's key in the current user's settings.
//
// The pattern: in the window's constructor `Create`, `Open(key)`; on true read the named values;
// `Close`. When the window goes: `Save(key)`; on true write the named values; `Close`.
// A window that Open gives no place opens centred over its owner (platform/widgets/WindowPlace.h);
// Save keeps the state the window had while it was last shown.
#include "platform/widgets/QtWidgetsFwd.h"

#include <QObject>
#include <QString>

#include <memory>

class TRegistry;
enum class TRegDataType;

class TzkShapeForm : public QObject {
  Q_OBJECT
public:
  // Owner and served window are Form; translates the window at once.
  explicit TzkShapeForm(QWidget *Form);
  ~TzkShapeForm() override;

  // Restores the placement from sKey (created when missing); the default key is the program's
  // KeyApp + "\Forms\" + the window's class name. True when the key holds "WindowState".
  bool Open(const QString &sKey);
  bool Open();
  // Writes the placement to sKey (created when missing); false only when it cannot be opened.
  bool Save(const QString &sKey);
  bool Save();
  // Frees the settings object; a later Open or Save makes a new one.
  void Close();

  // The settings object on the window's key, between Open or Save and Close; else null.
  TRegistry *Reg() const { return FReg.get(); }
  QString Key() const { return FsKey; }

  // Named values of the window's key. Reading never creates the key; a missing value, a stored
  // empty text or a value of another kind gives the default. Writing creates the key.
  bool ValueGet(const QString &sValue, bool bDefault);
  int ValueGet(const QString &sValue, int iDefault);
  QString ValueGet(const QString &sValue, const QString &sDefault);
  QString ValueGet(const QString &sValue, const char *sDefault) { return ValueGet(sValue, QString::fromUtf8(sDefault)); }
  void ValueSet(const QString &sValue, bool bBool);
  void ValueSet(const QString &sValue, int iInteger);
  void ValueSet(const QString &sValue, const QString &sString);
  void ValueSet(const QString &sValue, const char *sString) { ValueSet(sValue, QString::fromUtf8(sString)); }
  void ValueDelete(const QString &sValue);

  // A window with the dialog border: one whose size cannot be changed (fixed size). It is never
  // restored maximised and keeps its designed size.
  static bool IsDialogBorder(const QWidget *Form);

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
  QString DefaultKey() const;
  TRegistry &RegMake();
  // A value of the window's key without making the key; the default when missing or of another kind.
  template <typename T, typename Read>
  T ReadOrDefault(const QString &sValue, T tDefault, TRegDataType type, Read read);
  // Writes on the window's key, made when missing; nothing when it cannot be opened.
  template <typename Write>
  void WriteOnKey(Write write);

  QWidget *FForm;  // not owned
  std::unique_ptr<TRegistry> FReg;
  QString FsKey;
  Qt::WindowStates FShownState;  // while the window was last visible
  bool FbShown = false;
};
