/*
 * Splits a long description over a base field and up to three numbered followers, and joins it
 * again on reading. FieldNames fixes the order that reading and writing share. TextSet must run
 * before CheckText, because it counts the room that CheckText measures against; until then the
 * room is 0 and only an empty text passes. ShapeSet writes just the text it is given and looks at
 * neither the current text nor the room.
 */
#include "plan/zkBeskrText.h"

#include "core/zkException.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "plan/zkCodeTables.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool isEdgeChar(QChar c) { return c.isSpace() || c.unicode() < 0x20 || c.category() == QChar::Other_Control; }

QString trimmedOfControls(const QString &s) {
  qsizetype from = 0;
  qsizetype to = s.size();
  while (from < to && isEdgeChar(s[from])) ++from;
  while (to > from && isEdgeChar(s[to - 1])) --to;
  return s.mid(from, to - from);
}

int utf8Length(QStringView s) { return int(s.toUtf8().size()); }

}  // namespace

TzkBeskrText::TzkBeskrText(QObject *Owner) : QObject(Owner) {}

QStringList TzkBeskrText::FieldNames() const {
  return {FsFldBaseName, FsFldBaseName + u'1', FsFldBaseName + u'2', FsFldBaseName + u'3'};
}

void TzkBeskrText::AddFlds(TGIS_LayerVector &lay) const {
  for (const QString &name : FieldNames())
    if (lay.FindField(name) < 0) lay.AddField(name, TGIS_FieldType::String, FieldWidth, 0);
}

QString TzkBeskrText::TextSet(const TGIS_Shape &Shp) {
  FsText.clear();
  FiMaxBeskrLength = 0;
  const TGIS_LayerVector *lay = Shp.Layer();
  for (const QString &name : FieldNames()) {
    if (Shp.FindField(name) < 0) continue;
    FsText += Shp.GetFieldAsString(name);
    // Counted per field found, so a layer with two of the four fields gives 480.
    FiMaxBeskrLength += PieceLength;
  }
  if (lay && lay->FindField(QStringLiteral("Atg1")) >= 0 && !FsText.contains(TzkAtgarderSkog::TextHeader())) {
    TzkAtgarderSkog *atgarder = zkRBPDefs ? zkRBPDefs->AtgarderSkog() : nullptr;
    TzkAtgTidpunkter *tider = zkRBPDefs ? zkRBPDefs->AtgTidPunkter() : nullptr;
    if (!atgarder || !tider)
      throw Exception(QStringLiteral("Tabellerna över skogliga åtgärder saknas"));
    // BuildText appends, and puts a blank row first when the list already has rows, so leftovers
    // would end up in the description.
    FlstWork.clear();
    atgarder->BuildText(&Shp, *tider, FlstWork);
    QString measures;
    for (const QString &line : FlstWork) measures += line + kCrLf;
    if (!measures.isEmpty() && !FsText.contains(measures)) {
      if (!FsText.isEmpty()) FsText += kCrLf + kCrLf;
      FsText += measures;
    }
  }
  return FsText;
}

QStringList TzkBeskrText::Pieces(const QString &sText, int iMaxPieces) {
  QStringList pieces;
  qsizetype pos = 0;
  while (pos < sText.size() && pieces.size() < iMaxPieces) {
    qsizetype len = std::min<qsizetype>(PieceLength, sText.size() - pos);
    // A surrogate pair stays whole; a piece too wide for the field in UTF-8 gets shorter.
    auto fits = [&](qsizetype n) {
      // 240 letters å take 480 bytes, so such a piece shrinks to 127 letters, which take exactly
      // 254.
      return utf8Length(QStringView(sText).mid(pos, n)) <= FieldWidth;
    };
    while (len > 1 && (sText[pos + len - 1].isHighSurrogate() || !fits(len))) --len;
    pieces << sText.mid(pos, len);
    pos += len;
  }
  return pieces;
}

void TzkBeskrText::ShapeSet(TGIS_Shape &Shp, const QString &sText) const {
  QStringList fields;
  for (const QString &name : FieldNames())
    if (Shp.FindField(name) >= 0) fields << name;
  const QStringList pieces = Pieces(sText, int(fields.size()));
  for (int i = 0; i < fields.size(); ++i) {
    // Fields past the last piece get an empty text, or the tail of a longer earlier description
    // would be joined on at the next read.
    const QString value = i < pieces.size() ? pieces[i] : QString();
    if (Shp.GetFieldAsString(fields[i]) != value) Shp.SetField(fields[i], value);
  }
}

QString TzkBeskrText::CheckText(const QString &sText) {
  // The trimmed text becomes the current one even when a message is returned.
  FsText = trimmedOfControls(sText);
  const int length = int(FsText.size());
  int room = FiMaxBeskrLength;
  if (length <= room) {
    // The pieces of this text may be shorter than 240 characters where it has many letters that
    // take two bytes; what they hold is the room it has.
    const QStringList pieces = Pieces(FsText, FiMaxBeskrLength / PieceLength);
    // With two fields and 300 letters å the nominal room is 480, but the pieces hold 127 + 127 =
    // 254, so the message names 254.
    qsizetype held = 0;
    for (const QString &p : pieces) held += p.size();
    if (held >= length) return {};
    room = int(held);
  }
  return FormatMessage(QString::fromUtf8("Maximalt %d (%d angivna) tecken kan anges för %s ..."),
                       {QString::number(room), QString::number(length), FsDisplayName.toLower()});
}
