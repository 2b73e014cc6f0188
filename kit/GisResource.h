#pragma once
// The kit's own user texts (dialog captions, buttons, busy texts, error messages), looked up by
// resource name. The program hands the kit one block of "GIS_RS_NAME=text" lines in its language;
// a name the block does not give keeps the kit's built-in English text.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>

// Replaces the kit's texts by those of a block: lines "NAME=text" separated by CR LF or LF. The
// "CodePage=..." line, empty lines and lines without "=" are skipped; only the first "=" splits,
// so a text may hold "=". Every call starts again from the built-in texts, so an empty block
// restores them. Safe to call while other threads read texts.
void GisLocalize(const QString &block);

// The text of a resource name (exact, upper-case name) in the language handed last; the built-in
// text when the block gave none; the name itself when the kit has no such name, so that a missing
// text shows up instead of a blank caption.
QString GisRS(QStringView name);
// GisRS(name) with its "%s" places filled by args in order.
QString GisRSArgs(QStringView name, std::initializer_list<QString> args);

// The kit's resource names in their fixed order.
QStringList GisResourceNames();

// The built-in texts as a block of the form GisLocalize takes ("CodePage=1252" first, CR LF).
QString GisResourceDefaults();
