#pragma once
// Texts of older Windows installations and vendor files written in the Windows code page 1252.
#include <QByteArray>
#include <QString>

// Windows-1252: Latin-1 except for the printable characters in 0x80..0x9F.
QString zkFromWindows1252(const QByteArray &bytes);
// A file of this program (UTF-8) or of an older Windows installation: UTF-8 when the bytes are valid
// UTF-8, else Windows-1252.
QString zkFromUtf8OrWindows1252(const QByteArray &bytes);
// The other way; a character that Windows-1252 lacks becomes "?".
QByteArray zkToWindows1252(const QString &text);
