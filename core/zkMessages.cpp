/*
 * Shows message boxes in the program's language, reports failed attempts to open files and
 * folders, fills in text templates, and turns text into digits and back. A message runs through
 * MessageDlgLocalized, which fetches the current texts from zkDefs, has MessageQuestionLocalized
 * build the question and gives it to Questions() to show. The other message functions end in that
 * same call. ScrambleText and UnscrambleText stand apart and share only the key stream of nextKey.
 */
#include "core/zkMessages.h"

#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"

#include <QDir>

namespace {

QString captionOf(const TzkControlsTexts &texts, TMsgDlgType type) {
  switch (type) {
    case mtWarning: return texts.TxtDlgWarning;
    case mtError: return texts.TxtDlgError;
    case mtInformation: return texts.TxtDlgInfo;
    case mtConfirmation: return texts.TxtDlgConfirm;
    case mtCustom: break;
  }
  return {};
}

// An empty answer means no text of our own, and the caller then leaves that button out of
// ButtonTexts.
QString buttonTextOf(const TzkControlsTexts &texts, int modalResult) {
  switch (modalResult) {
    case mrNone: return texts.TxtDlgHelp;
    case mrOk: return texts.TxtDlgOk;
    case mrCancel: return texts.TxtDlgCancel;
    case mrAbort: return texts.TxtDlgAbort;
    case mrRetry: return texts.TxtDlgTryAgain;
    case mrIgnore: return texts.TxtDlgIgnore;
    case mrYes: return texts.TxtDlgYes;
    case mrNo: return texts.TxtDlgNo;
    case mrClose: return texts.TxtDlgClose;
    case mrAll: return texts.TxtDlgAll;
    case mrNoToAll: return texts.TxtDlgNoToAll;
    case mrYesToAll: return texts.TxtDlgYesToAll;
    default: return {};
  }
}

// The scrambler's key stream; both programs must keep these three values.
constexpr quint16 kStartKey = 24251;
constexpr quint16 kMultKey = 40503;
constexpr quint16 kAddKey = 13849;

// The sum is widened to unsigned 32 bits because the product can reach about 2.66 thousand
// million, beyond a signed int. Only the low 16 bits are kept as the next key.
quint16 nextKey(quint16 key, quint8 scrambled) {
  return quint16((quint32(scrambled) + key) * kMultKey + kAddKey);
}

}  // namespace

QString TxtNotBuilt() { return QStringLiteral("\"%1\" finns inte i den här versionen av programmet."); }

// Takes a menu-style caption: "&Skriv ut ..." is shown as "Skriv ut".
void MessageNotBuilt(const QString &Caption) {
  QString name = Caption;
  name.remove(QLatin1Char('&'));
  if (name.endsWith(QStringLiteral(" ..."))) name.chop(4);
  MessageDlgLocalized(TxtNotBuilt().arg(name.trimmed()), mtInformation, {mbOK});
}

QString TxtDesktopOpenFailed() { return QStringLiteral("Kan inte öppna %1: %2."); }

// The texts start in lower case because they follow the colon in TxtDesktopOpenFailed. Refused,
// like any value without a case, gets the general text at the end.
QString DesktopOpenFaultText(const TDesktopOpened &Result) {
  switch (Result.Fault) {
  case TDesktopOpenFault::None: return {};
  case TDesktopOpenFault::Missing: return QStringLiteral("den finns inte");
  case TDesktopOpenFault::NoOpener:
    return QStringLiteral("datorn har inget program som öppnar dokument och mappar (xdg-open saknas)");
  case TDesktopOpenFault::NoApplication: return QStringLiteral("inget program på datorn är kopplat till den här filtypen");
  case TDesktopOpenFault::AppFailed:
    return QStringLiteral("programmet som är kopplat till filtypen kunde inte öppna den (felkod %1)").arg(Result.ExitCode);
  case TDesktopOpenFault::Refused: break;
  }
  return QStringLiteral("skrivbordet vägrade öppna den");
}

void DesktopOpenFailureTell(const QString &sPath, const TDesktopOpened &Result) {
  // Both values go into one arg call, which replaces in a single pass, so a "%2" within the path
  // is not taken for a placeholder.
  MessageDlgLocalized(TxtDesktopOpenFailed().arg(QDir::toNativeSeparators(sPath), DesktopOpenFaultText(Result)), mtError,
                      {mbOK});
}

namespace {

bool desktopOpenedOrTold(const QString &sPath, const TDesktopOpened &Result) {
  if (Result) return true;
  DesktopOpenFailureTell(sPath, Result);
  return false;
}

}  // namespace

bool DesktopOpenOrTell(const QString &sPath) { return desktopOpenedOrTold(sPath, DesktopOpen(sPath)); }

bool DesktopOpenFolderOrTell(const QString &sDir) { return desktopOpenedOrTold(sDir, DesktopOpenFolder(sDir)); }

// Without Texts the question still carries its message and buttons, only with no caption or button
// texts.
TMessageQuestion MessageQuestionLocalized(const TzkControlsTexts *Texts, const QString &Msg, TMsgDlgType DlgType,
                                          const TMsgDlgButtons &Buttons) {
  TMessageQuestion q;
  q.DlgType = DlgType;
  // The texts keep the old "\r" line breaks; the dialog wants "\n".
  q.Text = Msg;
  // The pairs must go first, or each "\r\n" would turn into two line breaks.
  q.Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  q.Buttons = Buttons;
  if (!Texts) return q;
  q.Caption = captionOf(*Texts, DlgType);
  for (TMsgDlgBtn button : Buttons.Items()) {
    const QString text = buttonTextOf(*Texts, ModalResultOf(button));
    if (!text.isEmpty()) q.ButtonTexts[button] = text;
  }
  return q;
}

int MessageDlgLocalized(const QString &Msg, TMsgDlgType DlgType, const TMsgDlgButtons &Buttons, int HelpCtx) {
  Q_UNUSED(HelpCtx);
  // Before the definitions object exists the message is still shown, just without the localized
  // texts.
  const TzkControlsTexts *texts = zkDefs ? zkDefs->zkControls() : nullptr;
  return Questions().MessageBox(MessageQuestionLocalized(texts, Msg, DlgType, Buttons));
}

// Only exactly 1 takes sOne, so 0 reads "0 filer" when sMany is "filer".
QString CountText(qint64 Count, const QString &sOne, const QString &sMany) {
  return QString::number(Count) + QLatin1Char(' ') + (Count == 1 ? sOne : sMany);
}

// Both %s and %d take the next value as it stands, and inserted values are not searched for
// placeholders. "%d av %d (50%%)" with "3" and "6" gives "3 av 6 (50%)". A placeholder without a
// value vanishes, surplus values are ignored, and any other use of % stays as written.
QString FormatMessage(const QString &Template, const QStringList &Values) {
  QString out;
  qsizetype next = 0;
  for (qsizetype i = 0; i < Template.size(); ++i) {
    if (Template[i] == QLatin1Char('%') && i + 1 < Template.size()) {
      const QChar c = Template[i + 1];
      if (c == QLatin1Char('s') || c == QLatin1Char('d')) {
        if (next < Values.size()) out += Values[next];
        ++next;
        ++i;
        continue;
      }
      if (c == QLatin1Char('%')) {
        out += QLatin1Char('%');
        ++i;
        continue;
      }
    }
    out += Template[i];
  }
  return out;
}

// Each character becomes three digits, and each scrambled byte feeds the next key. "AA" gives
// "031099": 65 xor 94 (24251 >> 8) is 31, the key becomes 8943, and 65 xor 34 is 99. Only the low
// byte of a character is kept, so text beyond Latin-1 does not come back the same.
QString ScrambleText(const QString &data) {
  QString out;
  out.reserve(data.size() * 3);
  quint16 key = kStartKey;
  for (QChar ch : data) {
    const quint8 s = quint8((ch.unicode() & 0xFF) ^ (key >> 8));
    out += QString::asprintf("%03u", unsigned(s));
    key = nextKey(key, s);
  }
  return out;
}

QString UnscrambleText(const QString &text) {
  QString out;
  quint16 key = kStartKey;
  for (qsizetype i = 0; i < text.size(); i += 3) {
    bool ok = false;
    const int code = text.mid(i, 3).toInt(&ok);
    // A group that is not a number counts as 0, so the result still gets a character for it.
    const quint8 c = ok ? quint8(code & 0xFF) : 0;
    out += QChar(char16_t(c ^ (key >> 8)));
    // The key advances with the scrambled byte, not the plain one, to stay in step with
    // ScrambleText.
    key = nextKey(key, c);
  }
  return out;
}
