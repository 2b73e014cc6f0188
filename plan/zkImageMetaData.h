#pragma once
// The direction sidecar of an inventory photograph: beside X_1.jpg the file X_1.zkimd, a small
// XML text in UTF-8 with a byte-order mark that names the direction in which the photo was taken.
#include "platform/Property.h"

#include <QString>
#include <QStringList>

#include <cstdint>

enum TzkImageMetaDataOrientation : uint8_t { imdNone, imdNorth, imdEast, imdSouth, imdWest, imdNadir };

class TzkImageMetaData {
public:
  TzkImageMetaData() = default;

  // True after Open found the sidecar; setting it true runs Open.
  bool Active() const { return FbActive; }
  void SetActive(bool Value);
  // The image path, trimmed; it also sets the sidecar path (empty for an empty image path).
  QString ImageFileName() const { return FsImageFileName; }
  void SetImageFileName(const QString &Value);
  QString FileName() const { return FsFileName; }
  MIRVALO_PROPERTY(TzkImageMetaDataOrientation, Orientation, FOrientation)
  // The lines of the sidecar as last read or written.
  const QStringList &Lines() const { return FLines; }

  // Reads the sidecar. Elements are found by their first occurrence and tags match without regard
  // to case; a file without the declaration, "document" and "orientation", or with an unknown
  // token, gives imdNone. A missing file leaves Active false. Read errors are not caught here.
  void Open();
  // Writes the four lines with the current direction, replacing the file; nothing without a path.
  // Throws Exception when the file cannot be written.
  void Save();
  void ReSet() { FOrientation = imdNone; }

  // Swedish labels for language 1, else the file tokens.
  QString OrientationLbl() const { return OrientationLbl(FOrientation); }
  static QString OrientationLbl(TzkImageMetaDataOrientation Ori);
  static QString OrientationToken(TzkImageMetaDataOrientation Ori);
  // The sidecar path of an image: its extension replaced by ".zkimd"; empty for an empty path.
  static QString SidecarPath(const QString &sImagePath);

private:
  // The content between an opening and a closing tag, both searched from the start of the text.
  bool element(const QString &sOpen, const QString &sClose, QString &sContent);

  bool FbActive = false;
  QString FsImageFileName;
  QString FsFileName;
  TzkImageMetaDataOrientation FOrientation = imdNone;
  QStringList FLines;
  // Parsing state of Open.
  QString FsLower;
  QString FsText;
};
