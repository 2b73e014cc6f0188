#pragma once
// Saves what the user sees of the map's vector layers as one KML file: every active vector layer
// that shows in the visible extent is cut to that extent, written by the kit's KML layer, and the
// documents of all layers are joined into one. The table of contents' command asks for the file,
// sets Path and Viewer and runs Execute once.
#include "platform/Property.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class TGIS_LayerVector;
class TGIS_ViewerBase;

class TzkSaveAsKML : public QObject {
  Q_OBJECT
public:
  explicit TzkSaveAsKML(QObject *Owner = nullptr);
  ~TzkSaveAsKML() override;

  MIRVALO_PROPERTY(QString, Path, FsPath)
  MIRVALO_PROPERTY(TGIS_ViewerBase *, Viewer, FViewer)

  // True when the file was written (an error, or no layer in view, is shown in the message box).
  // The file is replaced only by a finished document: an error, or no layer in view, leaves an
  // earlier file at Path as it was.
  bool Execute();

  // The placemark label of a layer: the first of "Namn", "Name", "Beskrivnin", "Beskrivning",
  // "ID" it has, else its first text field, else none.
  static QString LabelField(const TGIS_LayerVector &lay);
  // Where the first "<Document>" starts and the last "</Document>" starts (letter case ignored):
  // the start tag in growing prefixes of 200 characters, the end tag in the last 100; -1 when
  // not found.
  static int DocumentStart(const QByteArray &text);
  static int DocumentEnd(const QByteArray &text);

private:
  QString FsPath;
  TGIS_ViewerBase *FViewer = nullptr;
  std::unique_ptr<TGIS_LayerVector> FLayerExtent;
};
