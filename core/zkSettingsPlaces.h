#pragma once
// The settings that name an outside program, as the settings window shows them. A message that
// needs such a setting names the field the user sees ("Inställningar → Externa program → ..."),
// never the stored key, and the window takes its captions from here so the two never differ.
#include <QString>

namespace zkSettingsPlaces {

// The group of the settings window that holds the outside programs.
inline QString Programs() { return QStringLiteral("Externa program"); }

inline QString GPSTransferProgram() { return QStringLiteral("GPS-överföringsprogram"); }
inline QString GPSTransferProgramArgs() { return QStringLiteral("Argument till GPS-programmet"); }
inline QString GPSTransferTimeOut() { return QStringLiteral("Väntetid för GPS-överföring (s)"); }
inline QString WRAMFetchProgram() { return QStringLiteral("Program för hämtning från WRAM"); }
inline QString WRAMFetchProgramArgs() { return QStringLiteral("Argument till WRAM-programmet"); }
inline QString VideoExe() { return QStringLiteral("Filmprogram (ffmpeg)"); }
inline QString RScriptExe() { return QStringLiteral("R-program (Rscript)"); }

// "Inställningar → Externa program → <field>".
inline QString Path(const QString &field) {
  return QStringLiteral("Inställningar → %1 → %2").arg(Programs(), field);
}

}  // namespace zkSettingsPlaces
