#pragma once
// The linked document of a consultation area. The field "SamradDok" holds "$Home\" + the file
// name, $Home standing for the document folder (DataRoot/RenNaring/Samrad/Dokument). The text
// may come from another installation, so only its file-name part counts: every document lies in
// the document folder, whatever folders the text names.
#include <QString>

// The document a stored text names inside sDokDir; "\" and "/" both end a folder part. Empty when
// the text names no file (empty, or ending in a folder, "." or "..").
QString zkSamradDokPath(const QString &sStored, const QString &sDokDir);
// The text stored for a document: "$Home\" + its file name; empty for none.
QString zkSamradDokStored(const QString &sPath);
// Whether a document is a file directly in sDokDir (file names compared as the platform does).
bool zkSamradDokInside(const QString &sPath, const QString &sDokDir);
