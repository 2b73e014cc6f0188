// The folder settings as plain stored values until the folder fallbacks are in place.
#include "zkDefs.h"

QString TzkDefs::DTM() { return ValueGet(KeyAppSettings(), QStringLiteral("DTM"), QString()); }
void TzkDefs::SetDTM(const QString &Value) { ValueSet(KeyAppSettings(), QStringLiteral("DTM"), Value); }
QString TzkDefs::ExportDir() { return ValueGet(KeyAppExport(), QStringLiteral("ExportDir"), QString()); }
void TzkDefs::SetExportDir(const QString &Value) { ValueSet(KeyAppExport(), QStringLiteral("ExportDir"), Value); }
QString TzkDefs::PathvAzaVezaLstGIS() { return {}; }
