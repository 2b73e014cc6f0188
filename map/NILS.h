#pragma once
// Completes a file of NILS sample plots with the grazing-land type in which each plot lies, one
// field per season, from the three compiled grazing-land files of the export folder ("Alla bete",
// "Alla karn", "Alla nyckel"). The result is a new shapefile beside the plot file.
#include <QObject>
#include <QString>

#include <memory>

class QTemporaryDir;
class TGIS_LayerVector;

class TzkNILS : public QObject {
  Q_OBJECT
public:
  explicit TzkNILS(QObject *Owner);
  ~TzkNILS() override;

  // Asks for the plot file and writes the output. False when cancelled, when an input is
  // missing (named to the user) or when the run failed (told); an earlier output is replaced
  // only by a complete new one.
  bool Execute();

  QString NILSShapeOut() const { return FsNILSShapeOut; }
  // The output name of a plot file: its extension replaced by " BeteslandsTyp.shp".
  static QString OutputPathOf(const QString &sNILSShape);
  static QString TxtMissingFile() { return QStringLiteral("Hittar inte filen %1."); }
  static QString TxtFailed() { return QStringLiteral("Kunde inte komplettera NILS-punkterna med beteslandstyp: %1"); }

private:
  QString AskFileName();
  // Opens the inputs and builds the empty output beside the final one; false when cancelled
  // or an input is missing.
  bool PrepareFiles();
  void classify();
  // Puts the finished output in place of the earlier one.
  void replaceOutput();

  QString FsNILSShape;
  QString FsNILSShapeOut;
  QString FsBeteShape;
  QString FsKarnShape;
  QString FsNyckelShape;
  std::unique_ptr<TGIS_LayerVector> FlayNILSShape;
  std::unique_ptr<TGIS_LayerVector> FlayNILSShapeOut;
  std::unique_ptr<TGIS_LayerVector> FlayBeteShape;
  std::unique_ptr<TGIS_LayerVector> FlayKarnShape;
  std::unique_ptr<TGIS_LayerVector> FlayNyckelShape;
  // Where the new output is written until it is complete.
  std::unique_ptr<QTemporaryDir> FTempDir;
  QString FsNILSShapeNew;
};
