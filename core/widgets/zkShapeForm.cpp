#include "core/widgets/zkShapeForm.h"

#include "core/widgets/zkLanguageForms.h"
#include "core/zkDefs.h"
#include "core/zkLanguage.h"
#include "platform/Registry.h"
#include "platform/widgets/WindowPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace {

// An integer value of the open key; nothing when it is missing or of another kind, so that a key
// written only in part (or by hand) never stops a window from opening.
std::optional<int> readInteger(const TRegistry &reg, const QString &name) {
  try {
    if (!reg.ValueExists(name) || reg.GetDataType(name) != TRegDataType::rdInteger) return std::nullopt;
    return reg.ReadInteger(name);
  } catch (const Exception &) {
    return std::nullopt;
  }
}

}  // namespace

TzkShapeForm::TzkShapeForm(QWidget *Form) : QObject(Form), FForm(Form) {
  setObjectName(QStringLiteral("zkShapeForm"));
  if (zkDefs && zkDefs->Language() && FForm) TzkLanguageForms(*zkDefs->Language()).LocalizeForm(FForm);
  if (!FForm) return;
  // A window with no place restored by Open opens over its owner rather than where the window
  // manager puts it.
  PlaceWhenFirstShown(FForm);
  FForm->installEventFilter(this);
}

bool TzkShapeForm::eventFilter(QObject *Watched, QEvent *Event) {
  // The state the user last saw: a window manager takes the maximised state off a window when it
  // is withdrawn, so the state after the window was hidden is not the one to keep.
  if (Watched == FForm && (Event->type() == QEvent::WindowStateChange || Event->type() == QEvent::Show) &&
      FForm->isVisible()) {
    FShownState = FForm->windowState();
    FbShown = true;
  }
  return QObject::eventFilter(Watched, Event);
}

TzkShapeForm::~TzkShapeForm() = default;

bool TzkShapeForm::IsDialogBorder(const QWidget *Form) {
  return Form->minimumSize() == Form->maximumSize() ||
         Form->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
}

QString TzkShapeForm::DefaultKey() const {
  const QString keyApp = zkDefs ? zkDefs->KeyApp() : QStringLiteral("\\Software\\Mirvalo");
  return keyApp + QStringLiteral("\\Forms\\") + QString::fromLatin1(FForm->metaObject()->className());
}

TRegistry &TzkShapeForm::RegMake() {
  if (!FReg) FReg = std::make_unique<TRegistry>(TRegistryHive::CurrentUser);
  return *FReg;
}

void TzkShapeForm::Close() { FReg.reset(); }

bool TzkShapeForm::Open() { return Open(DefaultKey()); }

bool TzkShapeForm::Open(const QString &sKey) {
  FsKey = sKey;
  TRegistry &reg = RegMake();
  try {
    if (!reg.OpenKey(sKey, true)) return false;
  } catch (const Exception &) {
    return false;
  }
  const std::optional<int> state = readInteger(reg, QStringLiteral("WindowState"));
  if (!state) return false;

  const bool dialog = IsDialogBorder(FForm);
  Qt::WindowStates ws = FForm->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
  if (*state == 2 && !dialog) ws |= Qt::WindowMaximized;
  FForm->setWindowState(ws);
  if (ws.testFlag(Qt::WindowMaximized)) return true;

  QScreen *primary = QGuiApplication::primaryScreen();
  const std::optional<int> top = readInteger(reg, QStringLiteral("Top"));
  const std::optional<int> left = readInteger(reg, QStringLiteral("Left"));
  if (!primary || !top || !left) return true;
  const QRect ps = primary->geometry();
  if (!(*top >= 0 && *top < ps.height() - 20 && *left >= 0 && *left < ps.width() - 20)) return true;

  // Outer bounds: the frame around the client area as the window now has it.
  const QRect frame = FForm->frameGeometry();
  const QSize margins = frame.size() - FForm->geometry().size();
  int width = frame.width();
  int height = frame.height();
  if (!dialog) {
    if (const std::optional<int> h = readInteger(reg, QStringLiteral("Height"))) height = *h;
    if (const std::optional<int> w = readInteger(reg, QStringLiteral("Width"))) width = *w;
  }

  const QList<QScreen *> screens = QGuiApplication::screens();
  QScreen *monitor = nullptr;
  if (const std::optional<int> m = readInteger(reg, QStringLiteral("Monitor")); m && *m >= 0 && *m < screens.size())
    monitor = screens[*m];
  if (!monitor) monitor = QGuiApplication::screenAt(QRect(*left, *top, width, height).center());
  if (!monitor) monitor = FForm->screen() ? FForm->screen() : primary;

  // Into the monitor's work area; a window wider or higher than it ends at its left or top edge.
  const QRect wa = monitor->availableGeometry();
  int newLeft = *left;
  if (*left + width > wa.x() + wa.width()) newLeft = wa.x() + wa.width() - width;
  if (*left < wa.x()) newLeft = wa.x();
  int newTop = *top;
  if (*top + height > wa.y() + wa.height()) newTop = wa.y() + wa.height() - height;
  if (*top < wa.y()) newTop = wa.y();
  if (screens.size() < 2) {
    const QRect pwa = primary->availableGeometry();
    newLeft = std::max(newLeft, 0);
    newTop = std::max(newTop, 0);
    width = std::min(width, pwa.width());
    height = std::min(height, pwa.height());
  }
  FForm->move(newLeft, newTop);
  if (!dialog) {
    // Before its first show a window has no frame yet, so the outer size would come back as the
    // inner one and the window grow by its frame each run: the inner size stored beside it wins.
    QSize inner(std::max(width - margins.width(), 0), std::max(height - margins.height(), 0));
    const std::optional<int> ch = readInteger(reg, QStringLiteral("ClientHeight"));
    const std::optional<int> cw = readInteger(reg, QStringLiteral("ClientWidth"));
    if (ch && cw && *ch > 0 && *cw > 0 && frame.size() == FForm->geometry().size())
      inner = QSize(std::min(*cw, width), std::min(*ch, height));
    FForm->resize(inner);
  }
  return true;
}

bool TzkShapeForm::Save() { return Save(DefaultKey()); }

bool TzkShapeForm::Save(const QString &sKey) {
  FsKey = sKey;
  TRegistry &reg = RegMake();
  try {
    if (!reg.OpenKey(sKey, true)) return false;
    const Qt::WindowStates ws = FForm->isVisible() || !FbShown ? FForm->windowState() : FShownState;
    const int state = ws.testFlag(Qt::WindowMinimized) ? 1 : (ws.testFlag(Qt::WindowMaximized) ? 2 : 0);
    const QRect frame = FForm->frameGeometry();
    const QList<QScreen *> screens = QGuiApplication::screens();
    const int monitor = std::max<int>(int(screens.indexOf(FForm->screen())), 0);
    reg.WriteInteger(QStringLiteral("WindowState"), state);
    reg.WriteInteger(QStringLiteral("Top"), frame.top());
    reg.WriteInteger(QStringLiteral("Left"), frame.left());
    reg.WriteInteger(QStringLiteral("Height"), frame.height());
    reg.WriteInteger(QStringLiteral("Width"), frame.width());
    reg.WriteInteger(QStringLiteral("ClientHeight"), FForm->height());
    reg.WriteInteger(QStringLiteral("ClientWidth"), FForm->width());
    reg.WriteInteger(QStringLiteral("Monitor"), monitor);
  } catch (const Exception &) {
    return false;
  }
  return true;
}

template <typename T, typename Read>
T TzkShapeForm::ReadOrDefault(const QString &sValue, T tDefault, TRegDataType type, Read read) {
  if (FsKey.isEmpty()) return tDefault;
  TRegistry &reg = RegMake();
  try {
    if (!reg.OpenKey(FsKey, false) || !reg.ValueExists(sValue) || reg.GetDataType(sValue) != type)
      return tDefault;
    return read(reg);
  } catch (const Exception &) {
    return tDefault;
  }
}

template <typename Write>
void TzkShapeForm::WriteOnKey(Write write) {
  if (FsKey.isEmpty()) return;
  TRegistry &reg = RegMake();
  try {
    if (reg.OpenKey(FsKey, true)) write(reg);
  } catch (const Exception &) {
  }
}

bool TzkShapeForm::ValueGet(const QString &sValue, bool bDefault) {
  return ReadOrDefault(sValue, bDefault, TRegDataType::rdInteger, [&](TRegistry &reg) { return reg.ReadBool(sValue); });
}

int TzkShapeForm::ValueGet(const QString &sValue, int iDefault) {
  return ReadOrDefault(sValue, iDefault, TRegDataType::rdInteger, [&](TRegistry &reg) { return reg.ReadInteger(sValue); });
}

QString TzkShapeForm::ValueGet(const QString &sValue, const QString &sDefault) {
  return ReadOrDefault(sValue, sDefault, TRegDataType::rdString, [&](TRegistry &reg) {
    const QString s = reg.ReadString(sValue);
    return s.isEmpty() ? sDefault : s;
  });
}

void TzkShapeForm::ValueSet(const QString &sValue, bool bBool) {
  WriteOnKey([&](TRegistry &reg) { reg.WriteBool(sValue, bBool); });
}

void TzkShapeForm::ValueSet(const QString &sValue, int iInteger) {
  WriteOnKey([&](TRegistry &reg) { reg.WriteInteger(sValue, iInteger); });
}

void TzkShapeForm::ValueSet(const QString &sValue, const QString &sString) {
  WriteOnKey([&](TRegistry &reg) { reg.WriteString(sValue, sString); });
}

void TzkShapeForm::ValueDelete(const QString &sValue) {
  WriteOnKey([&](TRegistry &reg) {
    if (reg.ValueExists(sValue)) reg.DeleteValue(sValue);
  });
}
