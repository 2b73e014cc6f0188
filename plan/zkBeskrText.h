#pragma once
// A long description kept in up to four text fields of a layer: the base field and base + "1",
// base + "2" and base + "3", each holding a piece of up to 240 characters. Pieces are joined
// without separator when read. The grazing lands and consultation areas use "Beskr_Fri", the
// inventory points "Text".
#include "platform/Property.h"

#include <QObject>
#include <QString>
#include <QStringList>

class TGIS_LayerVector;
class TGIS_Shape;

class TzkBeskrText : public QObject {
  Q_OBJECT
public:
  // Characters a piece holds, and the width of each of the four fields.
  static constexpr int PieceLength = 240;
  static constexpr int FieldWidth = 254;

  explicit TzkBeskrText(QObject *Owner = nullptr);

  MIRVALO_PROPERTY(QString, FldBaseName, FsFldBaseName)
  // What the description is called in messages ("Snön").
  MIRVALO_PROPERTY(QString, DisplayName, FsDisplayName)
  // The room of the layer the last TextSet read: 240 for each of the four fields it has.
  int MaxBeskrLength() const { return FiMaxBeskrLength; }
  QString AsString() const { return FsText; }

  // The base field and its three followers as they are named in a layer.
  QStringList FieldNames() const;
  // Adds those of the four fields the layer lacks (text, width 254).
  void AddFlds(TGIS_LayerVector &lay) const;
  // The shape's description, joined from the fields its layer has; an inventory point with forest
  // measures ("Atg1") gets their lines appended unless the text holds them already.
  QString TextSet(const TGIS_Shape &Shp);
  // Writes sText in pieces into the fields the layer has, in their order, emptying the rest;
  // what does not fit is not stored (CheckText tells beforehand).
  void ShapeSet(TGIS_Shape &Shp, const QString &sText) const;
  // Takes sText (trimmed of blanks and control characters at both ends) as the current text;
  // empty when it fits the room of the last TextSet, else the message to show.
  QString CheckText(const QString &sText);

  // The pieces a text is stored in: up to 240 characters each, fewer where a piece would not fit
  // the field's 254 bytes (the files are written in UTF-8). At most iMaxPieces pieces.
  static QStringList Pieces(const QString &sText, int iMaxPieces);

private:
  QString FsFldBaseName;
  QString FsDisplayName;
  int FiMaxBeskrLength = 0;
  QString FsText;
  QStringList FlstWork;
};
