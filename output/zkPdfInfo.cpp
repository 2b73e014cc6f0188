/*
 * Rewrites a PDF through qpdf, setting entries in its information dictionary and streaming the
 * result to a QIODevice; a failure on either side leaves as one Exception.
 */
#include "output/zkPdfInfo.h"

#include "core/zkException.h"

#include <QDir>
#include <QFile>
#include <QIODevice>

// No qpdf smart-pointer compatibility type: this file uses none, and qpdf warns otherwise.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pl_Function.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <stdexcept>

void zkPdfInfoCopy(const QString &sIn, QIODevice &out, const std::vector<std::pair<QByteArray, QString>> &entries) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(QFile::encodeName(sIn).constData());
    QPDFObjectHandle trailer = pdf.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    // A PDF may lack this dictionary. The new one is made an indirect object, as the format
    // expects of the trailer's Info entry.
    if (!info.isDictionary()) {
      info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
      trailer.replaceKey("/Info", info);
    }
    for (const auto &[key, text] : entries)
      info.replaceKey(key.toStdString(), QPDFObjectHandle::newUnicodeString(text.toStdString()));
    // A short write counts as a failure: the throw ends the writing, and the catch below puts the
    // source path before the device's error text.
    Pl_Function sink("zkPdfInfo", nullptr, [&out](unsigned char const *data, size_t len) {
      if (out.write(reinterpret_cast<const char *>(data), qint64(len)) != qint64(len))
        throw std::runtime_error(out.errorString().toStdString());
    });
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&sink);
    // The streams go through as Qt compressed them: only the information changes.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
  } catch (const std::exception &e) {
    throw Exception(QDir::toNativeSeparators(sIn) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
  }
}
