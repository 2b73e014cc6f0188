#pragma once
// The program's one message box, in the user's language, and the text helpers that go with it.
#include "platform/DesktopOpen.h"
#include "platform/Questions.h"

#include <QString>
#include <QStringList>

class TzkControlsTexts;

// The question the message box asks: the caption by the dialog type (a custom dialog keeps the
// platform's) and every button's text by its modal result, from the texts' fields. A missing text
// leaves the platform's own.
TMessageQuestion MessageQuestionLocalized(const TzkControlsTexts *Texts, const QString &Msg, TMsgDlgType DlgType,
                                          const TMsgDlgButtons &Buttons);

// Shows the message box with the definitions object's texts and returns the modal result. HelpCtx
// is not used (callers pass -1).
int MessageDlgLocalized(const QString &Msg, TMsgDlgType DlgType, const TMsgDlgButtons &Buttons, int HelpCtx = -1);

// A command whose window or operation is not in this version says so in one information message,
// naming the command by its caption (without "&" and a trailing " ..."). The text, "%1" the name:
QString TxtNotBuilt();
void MessageNotBuilt(const QString &Caption);

// Opens a document (DesktopOpen) or a folder (DesktopOpenFolder) with the desktop; when the desktop
// does not take it, one error message names it and says why. The text, "%1" the path, "%2" the reason:
QString TxtDesktopOpenFailed();
QString DesktopOpenFaultText(const TDesktopOpened &Result);
// The message of a document or folder the desktop did not open (also for an opener that fails late).
void DesktopOpenFailureTell(const QString &sPath, const TDesktopOpened &Result);
bool DesktopOpenOrTell(const QString &sPath);
bool DesktopOpenFolderOrTell(const QString &sDir);

// Fills the "%s" and "%d" placeholders of a message template in order ("%%" is "%"); the values are
// never read as templates themselves.
QString FormatMessage(const QString &Template, const QStringList &Values);

// A count with its noun in the number Swedish wants: "1 fil", "0 filer", "2 filer".
QString CountText(qint64 Count, const QString &sOne, const QString &sMany);

// The reversible scrambling of remembered form values (three decimal digits per character; only
// the low 8 bits of each character are kept). It hides nothing from anyone who has the program:
// never use it for a password or another secret.
QString ScrambleText(const QString &data);
QString UnscrambleText(const QString &text);
