#pragma once
// The document information of a PDF file that Qt's writer has made: entries it cannot set
// itself (the subject) are put in afterwards with qpdf.
#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

class QIODevice;

// Writes the PDF file sIn to out with these entries of its document information set, each a
// key ("/Subject") and its text; the rest of the file as it was. Throws Exception with the
// reason when the file cannot be read or out cannot be written.
void zkPdfInfoCopy(const QString &sIn, QIODevice &out, const std::vector<std::pair<QByteArray, QString>> &entries);
