/*
 * Keeps the display texts in Swedish and English and builds the window that holds the shared icons
 * and the reference system chooser. Each row of the text table ties a name and two wordings to a
 * string member of TfrmControls, so the table can be walked as a whole or searched by member.
 * TextOf reads the member of a given window and falls back on the Swedish wording of the table.
 * The icons are painted in code through one helper, and the constructor stores them in the window,
 * so a QGuiApplication must exist before the window is made.
 */
#include "core/zkControlsForm.h"

#include "core/zkCSSelect.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>

namespace {

// \r is a carriage return (13) and \n a line feed (10), as the message box expects them.
constexpr TfrmControls::TextField kTextFields[] = {
    {"TxtDlgError", &TfrmControls::TxtDlgError, "Fel", "Error"},
    {"TxtDlgInfo", &TfrmControls::TxtDlgInfo, "Information", "Information"},
    {"TxtDlgWarning", &TfrmControls::TxtDlgWarning, "Varning", "Warning"},
    {"TxtDlgConfirm", &TfrmControls::TxtDlgConfirm, "Bekräfta", "Confirm"},
    {"TxtDlgSave", &TfrmControls::TxtDlgSave, "Spara", "Save"},
    {"TxtDlgNoSave", &TfrmControls::TxtDlgNoSave, "Spara inte", "Do not save"},
    {"TxtDlgYes", &TfrmControls::TxtDlgYes, "&Ja", "&Yes"},
    {"TxtDlgNo", &TfrmControls::TxtDlgNo, "&Nej", "&No"},
    {"TxtDlgOk", &TfrmControls::TxtDlgOk, "Ok", "Ok"},
    {"TxtDlgCancel", &TfrmControls::TxtDlgCancel, "Avbryt", "Cancel"},
    {"TxtDlgAbort", &TfrmControls::TxtDlgAbort, "Abort", "Abort"},
    {"TxtDlgTryAgain", &TfrmControls::TxtDlgTryAgain, "&Försök igen", "&Try again"},
    {"TxtDlgIgnore", &TfrmControls::TxtDlgIgnore, "&Ignorera", "&Ignore"},
    {"TxtDlgAll", &TfrmControls::TxtDlgAll, "&Alla", "&All"},
    {"TxtDlgNoToAll", &TfrmControls::TxtDlgNoToAll, "Nej till alla", "No to all"},
    {"TxtDlgYesToAll", &TfrmControls::TxtDlgYesToAll, "Ja till alla", "Yes to all"},
    {"TxtDlgHelp", &TfrmControls::TxtDlgHelp, "&Hjälp", "&Help"},
    {"TxtDlgClose", &TfrmControls::TxtDlgClose, "&Stäng", "&Close"},
    {"TxtDlgConfirmSaveCaption", &TfrmControls::TxtDlgConfirmSaveCaption, "Ej sparade redigeringar ...", "Unsaved edits ..."},
    {"TxtDlgEditConfirmSaveMsg", &TfrmControls::TxtDlgEditConfirmSaveMsg, "Det finns redigeringar som ej är sparade.\r\rVill Du spara redigeringarna?", "There are unsaved edits.\r\rShall the edits be saved?"},
    {"TxtLegendNewGroup", &TfrmControls::TxtLegendNewGroup, "Ny grupp", "New group"},
    {"TxtLegendMoveGroup", &TfrmControls::TxtLegendMoveGroup, "Ska gruppen <%s> placeras ovanför <%s>?\r\nAlternativt placeras den i <%s>.", "Drop group <%s> above <%s>?\r\nAlternatively inside <%s>."},
    {"TxtLegendFilterImgCat", &TfrmControls::TxtLegendFilterImgCat, "Bildkatalog (*.dbf)|*.dbf|Alla filer (*.*)|*.*", "Imagecatalog (*.dbf)|*.dbf|All files (*.*)|*.*"},
    {"TxtLegendFilterPosDB", &TfrmControls::TxtLegendFilterPosDB, "Positionsdatabas (*.SQLite)|*.sqlite|", "Position database (*.SQLite)|*.sqlite|"},
    {"TxtLegendThemeDir", &TfrmControls::TxtLegendThemeDir, "Ange mapp med teman:", "Enter directory with themes:"},
    {"TxtLegendAdding", &TfrmControls::TxtLegendAdding, "Lägger till ", "Adding "},
    {"TxtLegendSaveAsLayer", &TfrmControls::TxtLegendSaveAsLayer, "Spara tema som ...", "Save theme as ..."},
    {"TxtLegendAdaptingCS", &TfrmControls::TxtLegendAdaptingCS, "Anpassar aktuella koordinatsystem", "Adopting coordinate systems"},
    {"TxtLegendOpenError", &TfrmControls::TxtLegendOpenError, "Kunde ej öppna (%s): %s", "Could not open  (%s): %s"},
    {"TxtLegendDataSourceError", &TfrmControls::TxtLegendDataSourceError, "Känner ej igen datakällan: %s", "Unknown datasource: %s"},
    {"TxtLegendSelectedThemesScale", &TfrmControls::TxtLegendSelectedThemesScale, "Sätt skala för att visa markerade teman", "Adopt scale to selected themes"},
    {"TxtLegendSelectedThemesAsGrayScale", &TfrmControls::TxtLegendSelectedThemesAsGrayScale, "Visa markerade teman i gråskala", "Show selecte themes in gray"},
    {"TxtLegendAddGroup", &TfrmControls::TxtLegendAddGroup, "Lägg till grupp", "Add new group"},
    {"TxtLegendDeleteSelThemes", &TfrmControls::TxtLegendDeleteSelThemes, "Ta bort markerade teman", "Delete selected themes"},
    {"TxtLegendPrjGrpOpen", &TfrmControls::TxtLegendPrjGrpOpen, "Öppna projektgrupp ...", "Open projectgroup ..."},
    {"TxtLegendPrjGrpSave", &TfrmControls::TxtLegendPrjGrpSave, "Spara projektgrupp ...", "Save projektgroup ..."},
    {"TxtLegendThemePropOpen", &TfrmControls::TxtLegendThemePropOpen, "Temaegenskaper ...", "Theme properties ..."},
    {"TxtLegendThemePropSave", &TfrmControls::TxtLegendThemePropSave, "Spara temaegenskaper", "Save theme properties"},
    {"TxtLegendBuildIX", &TfrmControls::TxtLegendBuildIX, "Bygg index för tema", "Build index for theme"},
    {"TxtLegendBuildingIX", &TfrmControls::TxtLegendBuildingIX, "Bygger index för %s", "Building index for %s"},
    {"TxtLegendImgSaveFN", &TfrmControls::TxtLegendImgSaveFN, "Ange namn på en fil för att spara bilden i", "Enter filename for saving image"},
    {"TxtLegendKMLSaveFN", &TfrmControls::TxtLegendKMLSaveFN, "Ange namn på en Google kartfil (*.kml) för att spara bilden i", "Enter filename for saving Google mapfil (*.kml)"},
    {"TxtLegendKMLSaveFilter", &TfrmControls::TxtLegendKMLSaveFilter, "Google kartfil (*.kml)|*.kml|Alla filer (*.*)|*.*", "Google mapfil (*.kml)|*.kml|All files (*.*)|*.*"},
    {"TxtLegendXLSSaveFN", &TfrmControls::TxtLegendXLSSaveFN, "Ange namn på en XLS-fil (*.xls) för att spara i", "Enter name for saving XLS-fil (*.xls)"},
    {"TxtLegendXLSSaveFilter", &TfrmControls::TxtLegendXLSSaveFilter, "XLS-filer (*.xls)|*.xls|Alla filer (*.*)|*.*", "XLS-files (*.xls)|*.xls|All files (*.*)|*.*"},
    {"TxtLegendThemePropOpenFile", &TfrmControls::TxtLegendThemePropOpenFile, "Öppna temaegenskaper från fil ...", "Open theme prop from file ..."},
    {"TxtLegendThemePropOpenFileFilter", &TfrmControls::TxtLegendThemePropOpenFileFilter, "Ini-filer (*.ini)|*.ini|Alla filer (*.*)|*.*", "Ini-files (*.ini)|*.ini|All files (*.*)|*.*"},
    {"TxtLegendXLSAreaM2", &TfrmControls::TxtLegendXLSAreaM2, "Area (m2)", "Area (m2)"},
    {"TxtLegendXLSLengthM", &TfrmControls::TxtLegendXLSLengthM, "Längd (m)", "Length (m)"},
    {"TxtProjectFilter", &TfrmControls::TxtProjectFilter, "Vobrel projektfiler (*.mvp)|*.mvp|Alla filer (*.*)|*.*", "Vobrel projectfiles (*.mvp)|*.mvp|All files (*.*)|*.*"},
    {"TxtProjectOpenFile", &TfrmControls::TxtProjectOpenFile, "Ange fil för att öppna projektet från", "Enter filename for opening project"},
    {"TxtProjectSaveFile", &TfrmControls::TxtProjectSaveFile, "Ange fil för att spara projektet i", "Enter filename for saving project"},
    {"TxtProjectSplashOpening", &TfrmControls::TxtProjectSplashOpening, "Öppnar projekt", "Opening project"},
    {"TxtProjectGroupSplashOpening", &TfrmControls::TxtProjectGroupSplashOpening, "Öppnar projektgrupp", "Opening projectgroup"},
    {"TxtProjectInstallInfo1", &TfrmControls::TxtProjectInstallInfo1, "Spara gruppen <%s> som en installation?", "Save group <%s> as an installation?"},
    {"TxtProjectInstallInfo2", &TfrmControls::TxtProjectInstallInfo2, "Resultat hamnar under mappen %s", "Result will be saved in directory %s"},
    {"TxtProjectInstallDstExists", &TfrmControls::TxtProjectInstallDstExists, "Mappen finns redan och kommer att ersättas med en ny version", "Directory already exists and will be replaced by a new version"},
    {"TxtProjectInstallSelectGroup", &TfrmControls::TxtProjectInstallSelectGroup, "Välj en grupp i innehållsförteckningen", "Select a group i the table of contents"},
    {"TxtProjectAdding", &TfrmControls::TxtProjectAdding, "Lägger till ", "Adding "},
    {"TxtInstalling", &TfrmControls::TxtInstalling, "Installerar ...", "Installing ..."},
    {"TxtInstallLinkCreate", &TfrmControls::TxtInstallLinkCreate, "Skapar genväg på skrivbordet", "Creates shortcut on desktop"},
    {"TxtInstallFonts", &TfrmControls::TxtInstallFonts, "Installerar fonter", "Installing fonts"},
    {"TxtInstallSearching", &TfrmControls::TxtInstallSearching, "Söker ut filer som ska installeras ...", "Searching for files to install ..."},
    {"TxtInstallRunning", &TfrmControls::TxtInstallRunning, "Programmet körs redan. Avsluta detta först innan nytt installeras.", "Program is running. Close before installing new one ..."},
    {"TxtInstallPgmPrepare", &TfrmControls::TxtInstallPgmPrepare, "Förbereder kopiering av programfiler ...", "Preparing copyíng of programfiles ..."},
    {"TxtInstallDirPgmResult", &TfrmControls::TxtInstallDirPgmResult, "Mapp för programfiler: %s", "Directory for programfiles: %s"},
    {"TxtInstallDirDataResult", &TfrmControls::TxtInstallDirDataResult, "Mapp för datafiler: %s", "Directory for datafiles: %s"},
    {"TxtInstallDirMyFilesResult", &TfrmControls::TxtInstallDirMyFilesResult, "Mapp för mina filer: %s", "Directory for my files: %s"},
    {"TxtInstallLinkResult", &TfrmControls::TxtInstallLinkResult, "Skapa en genväg på skrivbordet till ", "Create a shortcut on desktop for "},
    {"TxtInstallPgmCount", &TfrmControls::TxtInstallPgmCount, " programfiler att kopiera.", " programfiles to copy."},
    {"TxtInstallPgmFiles", &TfrmControls::TxtInstallPgmFiles, "Programfiler att kopiera:", "Programfiles to copy:"},
    {"TxtInstallPgmNoFiles", &TfrmControls::TxtInstallPgmNoFiles, "Inga programfiler att kopiera.", "No programfiles to copy."},
    {"TxtInstallDataPrepare", &TfrmControls::TxtInstallDataPrepare, "Förbereder kopiering av datafiler ...", "Preparing copying of datafiles ..."},
    {"TxtInstallCountDataFiles", &TfrmControls::TxtInstallCountDataFiles, " datafiler att kopiera.", " datafiles to copy."},
    {"TxtInstallDataFiles", &TfrmControls::TxtInstallDataFiles, "Datafiler att kopiera:", "Datafiles to copy:"},
    {"TxtInstallDataNoFiles", &TfrmControls::TxtInstallDataNoFiles, "Inga datafiler att kopiera.", "No datafiles to copy."},
    {"TxtInstallMyFilesPrepare", &TfrmControls::TxtInstallMyFilesPrepare, "Förbereder kopiering av Mina %s-filer ...", "Preparing copying of My %s-files ..."},
    {"TxtInstallMyFiles", &TfrmControls::TxtInstallMyFiles, "Mina %s-filer att kopiera:", "My %s-filer to copy:"},
    {"TxtInstallProjectPrepare", &TfrmControls::TxtInstallProjectPrepare, "Förbereder kopiering av projektfiler ...", "Preparing copying of projectfiles ..."},
    {"TxtInstallProject", &TfrmControls::TxtInstallProject, "Projektfiler att kopiera:", "Projectfiles to copy:"},
    {"TxtInstallDeleteError", &TfrmControls::TxtInstallDeleteError, "Kunde ej radera ev gamla filer:", "Could not delete old files:"},
    {"TxtInstallCopying", &TfrmControls::TxtInstallCopying, "Kopierar ", "Copying "},
    {"TxtInstallCopyingError", &TfrmControls::TxtInstallCopyingError, "Fel vid kopiering: %s", "Error copying: %s"},
    {"TxtRunAsAdminLong", &TfrmControls::TxtRunAsAdminLong, "Den aktuella funktionen kräver administratörsrättigheter.\r\rAktuell inloggning, %s, har detta men programmet måste även köras som administratör.\rProgrammet kommer att startas om.", "This function requires admin privileges.\r\rCurrent user, %s, has this but the program must also be run as an administrator.\rThe program will restart."},
    {"TxtRunAsAdminShort", &TfrmControls::TxtRunAsAdminShort, "Den aktuella funktionen kräver administratörsrättigheter.\rAktuell inloggning, %s, saknar detta.", "This function requires admin privileges.\rCurrent user, %s, does not have this."},
    {"TxtSplashQuitProc", &TfrmControls::TxtSplashQuitProc, "Ska aktuell bearbetning avbrytas?", "Cancel processing?"},
    {"TxtSplashDblClick", &TfrmControls::TxtSplashDblClick, "<Dubbelklicka för att stänga detta fönster>", "<Double-click to close window>"},
    {"TxtWMSSpec", &TfrmControls::TxtWMSSpec, "WMS - karttjänst", "WMS - mapservice"},
    {"TxtWMSConStr", &TfrmControls::TxtWMSConStr, "Ange anslutningssträng för en WMS karttjänst", "Enter URL for a WMS mapservice"},
    {"TxtWMSSGUBerg", &TfrmControls::TxtWMSSGUBerg, "SGU: Berggrund, malm och mineral", "SGU: Berggrund, malm och mineral"},
    {"TxtWMSSGUGeoFysik", &TfrmControls::TxtWMSSGUGeoFysik, "SGU: Geofysik", "SGU: Geofysik"},
    {"TxtWMSSGUGV", &TfrmControls::TxtWMSSGUGV, "SGU: Grundvatten, brunnar och miljöövervakning av grundvatten", "SGU: Grundvatten, brunnar och miljöövervakning av grundvatten"},
    {"TxtWMSSGUJord", &TfrmControls::TxtWMSSGUJord, "SGU: Jordarter", "SGU: Jordarter"},
    {"TxtWMSSGUMarSed", &TfrmControls::TxtWMSSGUMarSed, "SGU: Maringeologi – Miljöövervakning av marina sediment", "SGU: Maringeologi – Miljöövervakning av marina sediment"},
    {"TxtWMSSGUGeoKemi", &TfrmControls::TxtWMSSGUGeoKemi, "SGU: Ballast och geokemi", "SGU: Ballast och geokemi"},
    {"TxtWMSMiljoDataPortalen", &TfrmControls::TxtWMSMiljoDataPortalen, "Miljödataportalen", "Miljödataportalen"},
    {"TxtWMSNatura2000", &TfrmControls::TxtWMSNatura2000, "Natura 2000-områden", "Natura 2000-områden"},
    {"TxtWMSVMI", &TfrmControls::TxtWMSVMI, "VMI - våtmarksinvntering", "VMI - våtmarksinvntering"},
    {"TxtWMSLstRiksInt", &TfrmControls::TxtWMSLstRiksInt, "LST: Riksintressen", "LST: Riksintressen"},
    {"TxtWMSLSTSkyddadeOmr", &TfrmControls::TxtWMSLSTSkyddadeOmr, "LST: Skyddade områden", "LST: Skyddade områden"},
    {"TxtWMSLSTMiljoKvalitetsNormer", &TfrmControls::TxtWMSLSTMiljoKvalitetsNormer, "LST: Kvalitetsnormer", "LST: Kvalitetsnormer"},
    {"TxtWMSLSTMiljoProblem", &TfrmControls::TxtWMSLSTMiljoProblem, "LST: Miljöproblem", "LST: Miljöproblem"},
    {"TxtWMSLSTRiskBedomningar", &TfrmControls::TxtWMSLSTRiskBedomningar, "LST: Riskbedömningar", "LST: Riskbedömningar"},
    {"TxtWMSLSTKvalFakt", &TfrmControls::TxtWMSLSTKvalFakt, "LST: Kvalitetsfaktorer", "LST: Kvalitetsfaktorer"},
    {"TxtWMSLSTStatusKlassningar", &TfrmControls::TxtWMSLSTStatusKlassningar, "LST: Statusklassningar", "LST: Statusklassningar"},
    {"TxtWMSLSTMiljoData", &TfrmControls::TxtWMSLSTMiljoData, "LST: Miljödata", "LST: Miljödata"},
    {"TxtWMSLSTVindbrukskollen", &TfrmControls::TxtWMSLSTVindbrukskollen, "LST: Vindbrukskollen", "LST: Vindbrukskollen"},
    {"TxtWMSSKSSumpskogar", &TfrmControls::TxtWMSSKSSumpskogar, "SKS: Sumpskogar", "SKS: Sumpskogar"},
    {"TxtWMSSKSNyckelbiotoper", &TfrmControls::TxtWMSSKSNyckelbiotoper, "SKS: Nyckelbiotoper", "SKS: Nyckelbiotoper"},
    {"TxtWMSSKSNyckelbiotoperSkogsbruk", &TfrmControls::TxtWMSSKSNyckelbiotoperSkogsbruk, "SKS: Nyckelbiotoper skogsbruket", "SKS: Nyckelbiotoper skogsbruket"},
    {"TxtWMSSKSNVAvtal", &TfrmControls::TxtWMSSKSNVAvtal, "SKS: Naturvårdsavtal", "SKS: Naturvårdsavtal"},
    {"TxtWMSSKSAvvAnm", &TfrmControls::TxtWMSSKSAvvAnm, "SKS: Avverkningsanmnälan", "SKS: Avverkningsanmnälan"},
    {"TxtWMSSKSAvvUtf", &TfrmControls::TxtWMSSKSAvvUtf, "SKS: Utförd avverkning", "SKS: Utförd avverkning"},
    {"TxtWMSSKSBiotopSkydd", &TfrmControls::TxtWMSSKSBiotopSkydd, "SKS: Biotopskydd", "SKS: Biotopskydd"},
    {"TxtWMSSKSSkogOchHistoria", &TfrmControls::TxtWMSSKSSkogOchHistoria, "SKS: Skog och historia", "SKS: Skog och historia"},
    {"TxtWMSSKSNaturvarden", &TfrmControls::TxtWMSSKSNaturvarden, "SKS: Naturvärden", "SKS: Naturvärden"},
    {"TxtWMSSKSFornsok", &TfrmControls::TxtWMSSKSFornsok, "RAÄ: Fornsök", "RAÄ: Fornsök"},
    {"TxtWMSVidezizozaRenskotselomradet", &TfrmControls::TxtWMSVidezizozaRenskotselomradet, "Videzizoza - renskötselområdet", "Videzizoza - renskötselområdet"},
    {"TxtWMSVidezizozaOrtoLM", &TfrmControls::TxtWMSVidezizozaOrtoLM, "Flygbild (Lantmäteriet)", "Flygbild (Lantmäteriet)"},
    {"TxtWMSVidezizozaFastLM", &TfrmControls::TxtWMSVidezizozaFastLM, "Fastighetsgränser (Lantmäteriet)", "Fastighetsgränser (Lantmäteriet)"},
    {"TxtWMSVidezizozaTopoLM", &TfrmControls::TxtWMSVidezizozaTopoLM, "Topowebb (Lantmäteriet)", "Topowebb (Lantmäteriet)"},
    {"TxtWMSLMHistOrto60", &TfrmControls::TxtWMSLMHistOrto60, "Historiska ortofoton 1960 (Lantmäteriet)", "Historiska ortofoton 1960 (Lantmäteriet)"},
    {"TxtWMSNorgeTopo", &TfrmControls::TxtWMSNorgeTopo, "Topografisk (NO kartverket)", "Topo Norge (NO kartverket)"},
    {"TxtWMSNorgeReinDrift", &TfrmControls::TxtWMSNorgeReinDrift, "Reindrift - Norge", "Reindrift - Norge"},
    {"TxtUnZipError", &TfrmControls::TxtUnZipError, "Fel vid uppackning (%s): %s", "Error unzipping (%s): %s"},
    {"TxtZipDirError", &TfrmControls::TxtZipDirError, "Fel vid packning (%s -> %s): %s", "Error zipping (%s -> %s): %s"},
    {"TxtZipListError", &TfrmControls::TxtZipListError, "Fel vid packning till %s: %s", "Error zipping to %s: %s"},
    {"TxtPreviewShowLegend", &TfrmControls::TxtPreviewShowLegend, "Ska innehållsförteckning visas?", "Show legend?"},
    {"TxtBetesLandName", &TfrmControls::TxtBetesLandName, "Betesland", "Betesland"},
    {"TxtRegSvrError", &TfrmControls::TxtRegSvrError, "Kunde ej registrera %s: %s", "Error registering %s: %s"},
    {"TxtRefSysCalcError", &TfrmControls::TxtRefSysCalcError, "Fel vid omräkning. Sökväg: %s UId: %d Meddelande: %s", "Error calculation. Path: %s UId: %d Message: %s"},
    {"TxtGPSTimeSerieNoData", &TfrmControls::TxtGPSTimeSerieNoData, "Det måste finnas synliga punktskikt med tid/datum-kolumn i innehållsförteckningen.", "There has to be active point themes with timestamp-column within visible part of map."},
    {"TxtTrashMoveError", &TfrmControls::TxtTrashMoveError, "%s kunde inte flyttas till papperskorgen (%s) och finns kvar.", "%s could not be moved to the trash (%s) and was kept."},
    {"TxtFtpNoServer", &TfrmControls::TxtFtpNoServer, "Ingen FTP-server är angiven", "No FTP server is set"},
    {"TxtFtpNotConnected", &TfrmControls::TxtFtpNotConnected, "Inte ansluten till FTP-servern %s", "Not connected to the FTP server %s"},
    {"TxtFtpBadName", &TfrmControls::TxtFtpBadName, "Felaktigt server-, sökvägs- eller kontonamn för %s (radbrytning eller inget filnamn)", "Bad server, path or account name for %s (a line break or no file name)"},
    {"TxtFtpNoTls", &TfrmControls::TxtFtpNoTls, "Servern %s erbjuder ingen krypterad anslutning (TLS): %s", "The server %s does not offer an encrypted connection (TLS): %s"},
    {"TxtFtpNotVerified", &TfrmControls::TxtFtpNotVerified, "Servern %s kunde inte verifieras: %s", "The server %s could not be verified: %s"},
    {"TxtFtpCannotConnect", &TfrmControls::TxtFtpCannotConnect, "Kunde inte ansluta till %s: %s", "Could not connect to %s: %s"},
    {"TxtFtpNoAnswer", &TfrmControls::TxtFtpNoAnswer, "Inget svar i tid från servern %s (%s)", "No answer in time from the server %s (%s)"},
    {"TxtFtpStalled", &TfrmControls::TxtFtpStalled, "Överföringen av %s med servern %s har stannat: inga data på %d sekunder", "The transfer of %s with the server %s stalled: no data for %d seconds"},
    {"TxtFtpCancelled", &TfrmControls::TxtFtpCancelled, "Överföringen av %s med servern %s avbröts", "The transfer of %s with the server %s was cancelled"},
    {"TxtFtpError", &TfrmControls::TxtFtpError, "FTP-fel hos servern %s (%s): %s", "FTP error with the server %s (%s): %s"},
};

// These rows name a widget where the text table points to a string member, so whoever applies them
// has to find the widget by its name. The names are spelled as the chooser panel's members, which
// the constructor also copies into this window; a renamed widget needs its row changed too. The
// wordings are UTF-8 bytes, as in the text table, and must be read as such for the Swedish letters
// to survive.
constexpr TfrmControls::ComponentCaption kChooserCaptions[] = {
    {"hdrCSSelectRefSys", "Geografiskt referenssystem:", "Geographic reference system:"},
    {"rbCSSelectSweRef99", "SweRef 99 TM", "SweRef 99 TM"},
    {"rbCSSelectRT90", "RT90", "RT90"},
    {"rbCSSelectOther", "Annat", "Other"},
    {"btnCSSelect", "Välj", "Select"},
};

// Gives every icon here the same canvas: 16 by 16 units with the origin at the top left, so the
// drawing functions can use fixed coordinates. The callback runs before the function returns and
// gets a fresh painter, which means that no pen, brush or transform leaks from one icon into the
// next.
QIcon Glyph(const std::function<void(QPainter &)> &draw) {
  QPixmap pm(16, 16);
  // A new pixmap has undefined content, so it is cleared before anything is drawn. The transparent
  // fill also lets the background of the list or button show around the shape.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  // Many coordinates below end in .5 because of this hint. A pen one unit wide centred on 1.5
  // covers 1.0 to 2.0, exactly one pixel, and stays sharp; centred on 2 it would be smeared over
  // two pixels.
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  // Ended by hand because the painter's destructor would run only after the icon had been made
  // from the pixmap, that is, while the pixmap was still being painted on.
  p.end();
  return QIcon(pm);
}

// The body spans 1.5 to 13.5 across and 4.5 to 13.5 down, and the tab stands on its top edge from
// 2.5 to 4.5. Both folder icons share these two shapes and differ only in the flap.
void Folder(QPainter &p, bool open) {
  p.setPen(QColor(0x80, 0x60, 0x00));
  p.setBrush(QColor(0xF0, 0xC8, 0x40));
  p.drawRect(QRectF(1.5, 4.5, 12, 9));
  p.drawRect(QRectF(1.5, 2.5, 5, 2));
  // The lighter flap is drawn last so that it covers the lower part of the body. Its top edge runs
  // to 15.5, two units past the body, which makes it lean forward as on an open folder. It keeps
  // the outline pen set above.
  if (open) {
    p.setBrush(QColor(0xFF, 0xE0, 0x80));
    p.drawPolygon(QPolygonF({QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
  }
}

// The frame is the same in each state, so a row does not seem to move when its mark changes. A
// state other than 1 or 2 leaves the box empty, just like 0.
void Box(QPainter &p, int state) { // 0 unchecked, 1 checked, 2 partly
  p.setPen(QColor(0x40, 0x40, 0x40));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(2.5, 2.5, 11, 11));
  if (state == 1) {
    // The tick has a pen two units wide, yet its points keep far enough from the frame for the
    // stroke to stay inside it.
    p.setPen(QPen(QColor(0x00, 0x80, 0x00), 2));
    p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 11), QPointF(11.5, 5)}));
  } else if (state == 2) {
    // Without a pen the square covers just 5 to 11. The inner edge of the frame lies at 3 and 13,
    // so a white rim two units wide is left on every side and the mark cannot be taken for a
    // filled box.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x80, 0x80, 0x80));
    p.drawRect(QRectF(5, 5, 6, 6));
  }
}

// The position in the list is the number of the icon, as noted after each entry. New icons
// therefore belong at the end: one put in between would shift all later numbers, and code that
// picks an icon by number would show the wrong one. This is also why the partly filled box stands
// at 5, apart from the other two boxes at 2 and 3.
QList<QIcon> LegendImages() {
  QList<QIcon> l;
  l << Glyph([](QPainter &p) { Folder(p, true); });                       // 0 expanded group
  l << Glyph([](QPainter &p) { Folder(p, false); });                      // 1 collapsed group
  l << Glyph([](QPainter &p) { Box(p, 1); });                             // 2 shown
  l << Glyph([](QPainter &p) { Box(p, 0); });                             // 3 hidden
  // The diamond is 13 units wide and 7 high around the point (8, 9), so it looks like a flat sheet
  // seen from the side and is easy to tell from the upright shapes.
  l << Glyph([](QPainter &p) {                                            // 4 layer
    p.setPen(QColor(0x30, 0x50, 0x90));
    p.setBrush(QColor(0xA0, 0xC0, 0xF0));
    p.drawPolygon(QPolygonF({QPointF(1.5, 9), QPointF(8, 5.5), QPointF(14.5, 9), QPointF(8, 12.5)}));
  });
  l << Glyph([](QPainter &p) { Box(p, 2); });                             // 5 partly shown
  l << Glyph([](QPainter &p) {                                            // 6 point
    p.setPen(Qt::black);
    p.setBrush(QColor(0xE0, 0x20, 0x20));
    // The two fours are radii, not a width and height: the dot reaches from 4 to 12 both ways and
    // is centred on the canvas.
    p.drawEllipse(QPointF(8, 8), 4, 4);
  });
  l << Glyph([](QPainter &p) {                                            // 7 line
    p.setPen(QPen(QColor(0x20, 0x40, 0xC0), 2));
    // A polyline stays open, so the last point is not joined to the first; drawn as a polygon,
    // this would become a closed area and resemble the next icon.
    p.drawPolyline(QPolygonF({QPointF(2, 13), QPointF(6, 5), QPointF(10, 11), QPointF(14, 3)}));
  });
  l << Glyph([](QPainter &p) {                                            // 8 polygon
    p.setPen(QColor(0x20, 0x60, 0x20));
    p.setBrush(QColor(0x80, 0xD0, 0x80));
    // The polygon call joins the last point to the first by itself, so five points give five
    // sides.
    p.drawPolygon(QPolygonF({QPointF(2, 12), QPointF(4, 3), QPointF(12, 2), QPointF(14, 10), QPointF(8, 14)}));
  });
  l << Glyph([](QPainter &p) {                                            // 9 no own display section
    p.setPen(QColor(0x80, 0x80, 0x80));
    // The frame has the size of the check box, but it is left unfilled, so the background shows
    // through where the box is white. Together with the diagonal line this keeps it apart from the
    // hidden state, which is an empty white box.
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    p.drawLine(QPointF(3, 13), QPointF(13, 3));
  });
  l << Glyph([](QPainter &p) {                                            // 10 root
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(QColor(0xF8, 0xF8, 0xF0));
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
    // Draws three lines of writing on the page: y takes the values 4, 7 and 10, and 13 ends the
    // loop. The added half puts each line on a pixel row, at 4.5, 7.5 and 10.5, well above the
    // page's lower edge at 14.5.
    for (int y = 4; y <= 12; y += 3) p.drawLine(QPointF(5.5, y + 0.5), QPointF(10.5, y + 0.5));
  });
  return l;
}

// Draws a diskette from three rectangles, the blue body first because the white ones lie on top of
// it. The upper white field shares the body's top edge at 1.5 and the lower one its bottom edge at
// 14.5, so their outlines fall together there.
QIcon SaveGlyph() {
  return Glyph([](QPainter &p) {
    p.setPen(QColor(0x20, 0x20, 0x60));
    p.setBrush(QColor(0x40, 0x60, 0xC0));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.drawRect(QRectF(3.5, 9.5, 9, 5));
  });
}

// Undo and redo are one drawing, so a change to the arrow alters both. The shape is described for
// redo, turning to the right, and is mirrored for undo.
QIcon TurnGlyph(bool back) {
  return Glyph([back](QPainter &p) {
    // Maps x to 16 - x and leaves y as it is: the arrow's start at 3 moves to 13 and the outer
    // corner of its head at 15 moves to 1. The shift by 16 is needed because the flip alone would
    // put everything left of the canvas. It has to be set before the first drawing call, since it
    // acts only on what is drawn afterwards.
    if (back) p.setTransform(QTransform(-1, 0, 0, 1, 16, 0));
    QPainterPath path;
    path.moveTo(3, 12);
    // The first control point lies straight above the start and the second straight above the end.
    // The curve therefore leaves (3, 12) going up and arrives at (12, 8) going down, in the
    // direction in which the arrow head points.
    path.cubicTo(3, 4, 12, 3, 12, 8);
    p.setPen(QPen(QColor(0x20, 0x60, 0x20), 2));
    // A path is filled even when it is open, as if its ends were joined, so the brush must be off
    // or the space under the bow would be painted as well.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x60, 0x20));
    // The head begins at y 7 while the shaft ends at 8; the overlap and the shared colour make the
    // two parts look like one arrow. Without an outline the tip stays exactly at (12, 12).
    p.drawPolygon(QPolygonF({QPointF(8.5, 7), QPointF(15, 7), QPointF(12, 12)}));
  });
}

} // namespace

// The window flag makes this a window of its own even when it has an owner, and the owner still
// deletes it. The constructor paints the icons and builds the chooser page, but it assigns none of
// the texts; a text that is still empty is covered by TextOf.
TfrmControls::TfrmControls(QWidget *owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("frmControls"));
  // The icons are painted once and kept here. Copies of a QIcon share their data, so handing them
  // to several windows costs little.
  imglLegend = LegendImages();
  imgSave = SaveGlyph();
  imgUnDo = TurnGlyph(true);
  imgReDo = TurnGlyph(false);

  pcLanguage = new QTabWidget(this);
  pcLanguage->setObjectName(QStringLiteral("pcLanguage"));
  // The page is made without a parent because addTab puts it under the tab widget, which then owns
  // and deletes it.
  tsCSSelect = new QWidget;
  tsCSSelect->setObjectName(QStringLiteral("tsCSSelect"));
  pcLanguage->addTab(tsCSSelect, QStringLiteral("tsCSSelect"));

  // The one chooser panel, lent to the windows that ask for an output system.
  panCSSelect = new TzkCSSelectPanel(tsCSSelect);
  // These members are shortcuts to widgets that the panel holds, not widgets of their own, and
  // they are usable only as long as the panel lives. Qt deletes children together with their
  // parent, so a window that takes the panel in as its child must give it back before it is
  // destroyed; otherwise these pointers and panCSSelect would be left dangling.
  hdrCSSelectRefSys = panCSSelect->hdrCSSelectRefSys;
  rbCSSelectSweRef99 = panCSSelect->rbCSSelectSweRef99;
  rbCSSelectRT90 = panCSSelect->rbCSSelectRT90;
  rbCSSelectOther = panCSSelect->rbCSSelectOther;
  btnCSSelect = panCSSelect->btnCSSelect;
  // Each layout is handed the widget it arranges and is owned by it, so neither needs to be kept
  // or deleted. The inner one makes the panel fill the page, the outer one makes the tab widget
  // fill the window.
  auto *page = new QVBoxLayout(tsCSSelect);
  page->addWidget(panCSSelect);
  auto *form = new QVBoxLayout(this);
  form->addWidget(pcLanguage);
}

// Gives a view of the constant table, not a copy. The table lives as long as the program does, so
// the span may be kept, and the rows come in the order in which they are written above.
std::span<const TfrmControls::TextField> TfrmControls::TextFields() { return kTextFields; }

// Lets a caller ask for a text by member even when no window exists: with a null window, the
// member TxtDlgYes gives "&Ja". The text comes back raw, so the ampersand that marks a shortcut
// key and placeholders such as %s are still in it for the caller to handle.
QString TfrmControls::TextOf(const TfrmControls *texts, QString TfrmControls::*field) {
  // An empty member counts as not set. A text can therefore not be blanked on purpose, and a
  // member left empty in a window with English texts comes out in Swedish.
  if (texts && !(texts->*field).isEmpty()) return texts->*field;
  // Pointers to members compare equal only when they name the same member, so the search needs no
  // names. It walks the rows one after another, which is cheap enough for a text that is shown to
  // a user.
  for (const TextField &f : kTextFields)
    if (f.Field == field) return QString::fromUtf8(f.Swedish);
  // Reached only for a member that has no row in the table. A new text needs its row there to have
  // a wording to fall back on.
  return {};
}

// Like TextFields, a view of a constant table that stays valid for the whole run.
std::span<const TfrmControls::ComponentCaption> TfrmControls::ChooserCaptions() { return kChooserCaptions; }

// Adds an offer to try the installation anyway to a message that the caller has already put
// together. The message is placed first and unchanged, so a placeholder in it must be filled
// before the call. The flag chooses only the language of the added part and has to agree with the
// language of the message.
QString TfrmControls::InstallAsStandardUser(const QString &runAsAdminShort, bool english) {
  // Both languages have the same layout, with a carriage return as line break as in the text
  // table: the message, an empty line, one sentence broken over two lines, another empty line and
  // the question. The space before the single break belongs to the sentence and keeps its words
  // apart if the break is not shown.
  if (english)
    return runAsAdminShort + QStringLiteral("\r\r") + QString::fromUtf8("By entering directories (for program and data) where you have ") + QStringLiteral("\r") +
           QString::fromUtf8("sufficient access you may try to install any how.") + QStringLiteral("\r\r") + QString::fromUtf8("Would you like to try?");
  return runAsAdminShort + QStringLiteral("\r\r") + QString::fromUtf8("Genom att ange mappar (för program och data) där du har ") + QStringLiteral("\r") +
         QString::fromUtf8("rättigheter att skapa filer kan du prova att installera i alla fall.") + QStringLiteral("\r\r") + QString::fromUtf8("Vill du försöka att installera?");
}
