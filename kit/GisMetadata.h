#pragma once
// The kit's global metadata list: named switches the program sets once at start-up, such as
// "TGIS_LayerVector.WriteOriginalUid" = "YES".
#include <QString>

void GisSetMetadata(const QString &key, const QString &value);
// The value of a key (case-insensitive); def when the key was never set.
QString GisMetadataValue(const QString &key, const QString &def = {});
// "YES", "TRUE", "T", "1" (any case) read as true; other texts as false; def when unset.
bool GisMetadataAsBoolean(const QString &key, bool def = false);

inline const QString GIS_METADATA_WRITE_ORIGINAL_UID = QStringLiteral("TGIS_LayerVector.WriteOriginalUid");
