#pragma once
// Vector file layers read and written through OGR. Open reads the whole file into memory; SaveAll
// writes every live shape to a new file set beside the old one and then swaps the sets
// (GisFileSet.h), so a save that fails leaves the old files as they were.
#include "kit/GisLayerVector.h"

#include <QString>
#include <QStringList>

#include <vector>

class GDALDataset;
class OGRLayer;
class OGRFieldDefn;
class OGRFeature;

class TGIS_LayerOGR : public TGIS_LayerVector {
public:
  TGIS_LayerOGR();
  ~TGIS_LayerOGR() override;

  // Whether SaveAll and Build can write this format.
  virtual bool CanWrite() const { return true; }
  // The files of the layer that exist now (the main file and its companions).
  QStringList ExistingFiles() const;
  // Features of the file that the kit could not hold (geometry kinds it has no shape for); while
  // there are any, SaveAll refuses to replace the file, which would lose them.
  int SkippedFeatures() const { return skipped_; }
  // Features of the file that the driver could not read (an error while reading them); the layer
  // opens with the rest, and SaveAll refuses as above.
  int UnreadableFeatures() const { return unreadable_; }

  // Writing the reference system: a layer of a fixed system (KML, GPX) ignores other systems.
  void SetCS(std::shared_ptr<TGIS_CSCoordinateSystem> cs) override;

protected:
  // ---- the format, for subclasses
  // The OGR driver that writes the format ("ESRI Shapefile").
  virtual QString driverName() const = 0;
  // Extensions of the file set, the main one first (".shp", ".shx", ".dbf", ...).
  virtual QStringList fileExtensions() const = 0;
  // An EPSG code the format always uses, or 0.
  virtual int fixedEPSG() const { return 0; }
  virtual QStringList openOptions() const { return {}; }
  // Set by a format that finished an interrupted save of its files itself before the base's open
  // (which then does not look again); the open clears it.
  bool recoveredBeforeOpen_ = false;
  // Whether the texts GDAL gives were decoded as ISO-8859-1 from Windows-1252 bytes, so that the
  // 32 code points where the two differ are to be mapped (GisWindows1252FromLatin1).
  virtual bool latin1IsWindows1252() const { return false; }
  // The GDAL drivers that may open the file: those of its format only, so that a file of another
  // format under the format's name (a VRT that names its sources anywhere, local or on a server)
  // is no file of this kind. The writing driver unless a format reads with more.
  virtual QStringList allowedDrivers() const { return {driverName()}; }
  // Throws unless the files to be read are data files (GisRequireDataFile) that the format's
  // drivers may be given; before GDAL opens them.
  virtual void requireDataFiles() const;
  // Whether a feature the driver cannot read refuses the whole file as damaged, rather than
  // opening the rest (a format whose save rewrites every member from what was read).
  virtual bool refusesReadErrors() const { return false; }
  virtual QStringList datasetCreationOptions() const { return {}; }
  virtual QStringList layerCreationOptions() const { return {}; }
  // The OGR layers to read (all when empty of the source; the base reads every layer into one).
  virtual bool readLayer(const QString &ogrLayerName) const { (void)ogrLayerName; return true; }
  // The text GDAL opens (the path, or a prefixed form such as "CSV:path").
  virtual QString openName() const { return Path(); }
  // A kit field from an OGR field (index in the layer definition).
  virtual TGIS_FieldInfo fieldFromOGR(const OGRFieldDefn &defn, int index) const;
  // Widths and decimals for writing (formats with fixed widths widen a field for its values).
  virtual TGIS_FieldInfo fieldForWrite(const TGIS_FieldInfo &field, int index) const;
  // Whether Build writes the empty file at once (formats that need a field wait for SaveAll).
  virtual bool writeOnBuild() const { return true; }
  // Booleans as one-letter texts "T"/"F" (for the DBF's logical fields) rather than 0/1.
  virtual bool booleanAsLetter() const { return false; }
  // Whether the driver's files are first written in memory and then to the disk in one piece
  // each (a driver that seeks and writes per record, as the shapefile's, costs a call each).
  virtual bool writesInMemory() const { return false; }
  // The OGR layer (geometry type) the shapes are written to; the base writes one layer.
  virtual QString ogrLayerName() const;
  // After the new set was written at tempBase (with fileExtensions()), before it replaces the
  // old set: patch files or add companions (the .prj of a shapefile).
  virtual void afterWrite(const QString &tempBase) { (void)tempBase; }
  // Called before each step of replacing the file set (see GisReplaceFileSet); tests throw here.
  virtual void saveStage(const QString &stage) { (void)stage; }

  // The layer's reference system read from the data set (after open).
  virtual void readCS(GDALDataset &ds, OGRLayer &layer);

  // Widths needed for the values of a field in the live shapes (characters / UTF-8 bytes); for
  // texts and numbers at least the field's own width, so that values within it need not be measured.
  int neededWidth(int fieldIndex) const;
  std::vector<int> neededWidths() const;

  void doOpen() override;
  void doBuild(const QString &path, const TGIS_Extent &extent, TGIS_ShapeType shapeType,
               TGIS_DimensionType dim) override;
  void doSaveAll(const TGIS_LayerChanges &changes) override;
  // A system given with nothing else to save rewrites the file, which holds it; a format that
  // cannot hold it says so.
  void doSaveSystem() override;

  // Writes every live shape to a new file set at tempBase.
  void writeTo(const QString &tempBase);
  // systemOnly: written for its system, which the new file must then hold.
  void writeAll(bool systemOnly = false);

  bool loading_ = false;
  int skipped_ = 0;
  // A system was given since the file was written (SetCS), or one the format cannot hold.
  bool systemUnsaved_ = false;
  bool systemRefused_ = false;
  int unreadable_ = 0;
  // The needed widths while writeTo runs (empty otherwise).
  std::vector<int> widthsOfWrite_;
};

// Text of a GDAL error for messages: the last CPL error or a fallback.
QString GisLastOGRError(const QString &fallback);
// A file GDAL cannot open (or that is damaged), in the kit's language, with detail or else GDAL's
// last error as detail.
QString GisUnreadableFileText(const QString &path, const QString &detail = {});

// Windows-1252 texts read as ISO-8859-1: U+0080 to U+009F become the characters of 1252 in
// place (the euro, quotes, dashes, Š, Ž, ...); the five bytes 1252 leaves unassigned are
// dropped, as a 1252 decoder drops them.
void GisWindows1252FromLatin1(QString &text);
