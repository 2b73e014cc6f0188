/*
 * Supplies a program's Swedish and English interface texts and draws its small toolbar and legend
 * icons in code, so no image resources are needed. A constant table ties each text's name to a
 * pointer to the QString member that holds it and to the two UTF-8 literals, and that member
 * pointer serves as the lookup key. A lookup prefers the value held by an instance and falls back
 * to the Swedish literal in the table. The constructor's body fills in only the icons, and because
 * these are painted on pixmaps, an instance can be created only after the Qt GUI application
 * object exists.
 */
#include "core/zkControlsTexts.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

// \r is a carriage return (13) and \n a line feed (10), as the message box expects them.
constexpr TzkControlsTexts::TextField kTextFields[] = {
    {"TxtDlgError", &TzkControlsTexts::TxtDlgError, "Fel", "Error"},
    {"TxtDlgInfo", &TzkControlsTexts::TxtDlgInfo, "Information", "Information"},
    {"TxtDlgWarning", &TzkControlsTexts::TxtDlgWarning, "Varning", "Warning"},
    {"TxtDlgConfirm", &TzkControlsTexts::TxtDlgConfirm, "Bekräfta", "Confirm"},
    {"TxtDlgSave", &TzkControlsTexts::TxtDlgSave, "Spara", "Save"},
    {"TxtDlgNoSave", &TzkControlsTexts::TxtDlgNoSave, "Spara inte", "Do not save"},
    {"TxtDlgYes", &TzkControlsTexts::TxtDlgYes, "&Ja", "&Yes"},
    {"TxtDlgNo", &TzkControlsTexts::TxtDlgNo, "&Nej", "&No"},
    {"TxtDlgOk", &TzkControlsTexts::TxtDlgOk, "Ok", "Ok"},
    {"TxtDlgCancel", &TzkControlsTexts::TxtDlgCancel, "Avbryt", "Cancel"},
    {"TxtDlgAbort", &TzkControlsTexts::TxtDlgAbort, "Abort", "Abort"},
    {"TxtDlgTryAgain", &TzkControlsTexts::TxtDlgTryAgain, "&Försök igen", "&Try again"},
    {"TxtDlgIgnore", &TzkControlsTexts::TxtDlgIgnore, "&Ignorera", "&Ignore"},
    {"TxtDlgAll", &TzkControlsTexts::TxtDlgAll, "&Alla", "&All"},
    {"TxtDlgNoToAll", &TzkControlsTexts::TxtDlgNoToAll, "Nej till alla", "No to all"},
    {"TxtDlgYesToAll", &TzkControlsTexts::TxtDlgYesToAll, "Ja till alla", "Yes to all"},
    {"TxtDlgHelp", &TzkControlsTexts::TxtDlgHelp, "&Hjälp", "&Help"},
    {"TxtDlgClose", &TzkControlsTexts::TxtDlgClose, "&Stäng", "&Close"},
    {"TxtDlgConfirmSaveCaption", &TzkControlsTexts::TxtDlgConfirmSaveCaption, "Ej sparade redigeringar ...", "Unsaved edits ..."},
    {"TxtDlgEditConfirmSaveMsg", &TzkControlsTexts::TxtDlgEditConfirmSaveMsg, "Det finns redigeringar som ej är sparade.\r\rVill Du spara redigeringarna?", "There are unsaved edits.\r\rShall the edits be saved?"},
    {"TxtLegendNewGroup", &TzkControlsTexts::TxtLegendNewGroup, "Ny grupp", "New group"},
    {"TxtLegendMoveGroup", &TzkControlsTexts::TxtLegendMoveGroup, "Ska gruppen <%s> placeras ovanför <%s>?\r\nAlternativt placeras den i <%s>.", "Drop group <%s> above <%s>?\r\nAlternatively inside <%s>."},
    {"TxtLegendFilterImgCat", &TzkControlsTexts::TxtLegendFilterImgCat, "Bildkatalog (*.dbf)|*.dbf|Alla filer (*.*)|*.*", "Imagecatalog (*.dbf)|*.dbf|All files (*.*)|*.*"},
    {"TxtLegendFilterPosDB", &TzkControlsTexts::TxtLegendFilterPosDB, "Positionsdatabas (*.SQLite)|*.sqlite|", "Position database (*.SQLite)|*.sqlite|"},
    {"TxtLegendThemeDir", &TzkControlsTexts::TxtLegendThemeDir, "Ange mapp med teman:", "Enter directory with themes:"},
    {"TxtLegendAdding", &TzkControlsTexts::TxtLegendAdding, "Lägger till ", "Adding "},
    {"TxtLegendSaveAsLayer", &TzkControlsTexts::TxtLegendSaveAsLayer, "Spara tema som ...", "Save theme as ..."},
    {"TxtLegendAdaptingCS", &TzkControlsTexts::TxtLegendAdaptingCS, "Anpassar aktuella koordinatsystem", "Adopting coordinate systems"},
    {"TxtLegendOpenError", &TzkControlsTexts::TxtLegendOpenError, "Kunde ej öppna (%s): %s", "Could not open  (%s): %s"},
    {"TxtLegendDataSourceError", &TzkControlsTexts::TxtLegendDataSourceError, "Känner ej igen datakällan: %s", "Unknown datasource: %s"},
    {"TxtLegendSelectedThemesScale", &TzkControlsTexts::TxtLegendSelectedThemesScale, "Sätt skala för att visa markerade teman", "Adopt scale to selected themes"},
    {"TxtLegendSelectedThemesAsGrayScale", &TzkControlsTexts::TxtLegendSelectedThemesAsGrayScale, "Visa markerade teman i gråskala", "Show selecte themes in gray"},
    {"TxtLegendAddGroup", &TzkControlsTexts::TxtLegendAddGroup, "Lägg till grupp", "Add new group"},
    {"TxtLegendDeleteSelThemes", &TzkControlsTexts::TxtLegendDeleteSelThemes, "Ta bort markerade teman", "Delete selected themes"},
    {"TxtLegendPrjGrpOpen", &TzkControlsTexts::TxtLegendPrjGrpOpen, "Öppna projektgrupp ...", "Open projectgroup ..."},
    {"TxtLegendPrjGrpSave", &TzkControlsTexts::TxtLegendPrjGrpSave, "Spara projektgrupp ...", "Save projektgroup ..."},
    {"TxtLegendThemePropOpen", &TzkControlsTexts::TxtLegendThemePropOpen, "Temaegenskaper ...", "Theme properties ..."},
    {"TxtLegendThemePropSave", &TzkControlsTexts::TxtLegendThemePropSave, "Spara temaegenskaper", "Save theme properties"},
    {"TxtLegendBuildIX", &TzkControlsTexts::TxtLegendBuildIX, "Bygg index för tema", "Build index for theme"},
    {"TxtLegendBuildingIX", &TzkControlsTexts::TxtLegendBuildingIX, "Bygger index för %s", "Building index for %s"},
    {"TxtLegendImgSaveFN", &TzkControlsTexts::TxtLegendImgSaveFN, "Ange namn på en fil för att spara bilden i", "Enter filename for saving image"},
    {"TxtLegendKMLSaveFN", &TzkControlsTexts::TxtLegendKMLSaveFN, "Ange namn på en Google kartfil (*.kml) för att spara bilden i", "Enter filename for saving Google mapfil (*.kml)"},
    {"TxtLegendKMLSaveFilter", &TzkControlsTexts::TxtLegendKMLSaveFilter, "Google kartfil (*.kml)|*.kml|Alla filer (*.*)|*.*", "Google mapfil (*.kml)|*.kml|All files (*.*)|*.*"},
    {"TxtLegendXLSSaveFN", &TzkControlsTexts::TxtLegendXLSSaveFN, "Ange namn på en XLS-fil (*.xls) för att spara i", "Enter name for saving XLS-fil (*.xls)"},
    {"TxtLegendXLSSaveFilter", &TzkControlsTexts::TxtLegendXLSSaveFilter, "XLS-filer (*.xls)|*.xls|Alla filer (*.*)|*.*", "XLS-files (*.xls)|*.xls|All files (*.*)|*.*"},
    {"TxtLegendThemePropOpenFile", &TzkControlsTexts::TxtLegendThemePropOpenFile, "Öppna temaegenskaper från fil ...", "Open theme prop from file ..."},
    {"TxtLegendThemePropOpenFileFilter", &TzkControlsTexts::TxtLegendThemePropOpenFileFilter, "Ini-filer (*.ini)|*.ini|Alla filer (*.*)|*.*", "Ini-files (*.ini)|*.ini|All files (*.*)|*.*"},
    {"TxtLegendXLSAreaM2", &TzkControlsTexts::TxtLegendXLSAreaM2, "Area (m2)", "Area (m2)"},
    {"TxtLegendXLSLengthM", &TzkControlsTexts::TxtLegendXLSLengthM, "Längd (m)", "Length (m)"},
    {"TxtProjectFilter", &TzkControlsTexts::TxtProjectFilter, "Vobrel projektfiler (*.mvp)|*.mvp|Alla filer (*.*)|*.*", "Vobrel projectfiles (*.mvp)|*.mvp|All files (*.*)|*.*"},
    {"TxtProjectOpenFile", &TzkControlsTexts::TxtProjectOpenFile, "Ange fil för att öppna projektet från", "Enter filename for opening project"},
    {"TxtProjectSaveFile", &TzkControlsTexts::TxtProjectSaveFile, "Ange fil för att spara projektet i", "Enter filename for saving project"},
    {"TxtProjectSplashOpening", &TzkControlsTexts::TxtProjectSplashOpening, "Öppnar projekt", "Opening project"},
    {"TxtProjectGroupSplashOpening", &TzkControlsTexts::TxtProjectGroupSplashOpening, "Öppnar projektgrupp", "Opening projectgroup"},
    {"TxtProjectInstallInfo1", &TzkControlsTexts::TxtProjectInstallInfo1, "Spara gruppen <%s> som en installation?", "Save group <%s> as an installation?"},
    {"TxtProjectInstallInfo2", &TzkControlsTexts::TxtProjectInstallInfo2, "Resultat hamnar under mappen %s", "Result will be saved in directory %s"},
    {"TxtProjectInstallDstExists", &TzkControlsTexts::TxtProjectInstallDstExists, "Mappen finns redan och kommer att ersättas med en ny version", "Directory already exists and will be replaced by a new version"},
    {"TxtProjectInstallSelectGroup", &TzkControlsTexts::TxtProjectInstallSelectGroup, "Välj en grupp i innehållsförteckningen", "Select a group i the table of contents"},
    {"TxtProjectAdding", &TzkControlsTexts::TxtProjectAdding, "Lägger till ", "Adding "},
    {"TxtInstalling", &TzkControlsTexts::TxtInstalling, "Installerar ...", "Installing ..."},
    {"TxtInstallLinkCreate", &TzkControlsTexts::TxtInstallLinkCreate, "Skapar genväg på skrivbordet", "Creates shortcut on desktop"},
    {"TxtInstallFonts", &TzkControlsTexts::TxtInstallFonts, "Installerar fonter", "Installing fonts"},
    {"TxtInstallSearching", &TzkControlsTexts::TxtInstallSearching, "Söker ut filer som ska installeras ...", "Searching for files to install ..."},
    {"TxtInstallRunning", &TzkControlsTexts::TxtInstallRunning, "Programmet körs redan. Avsluta detta först innan nytt installeras.", "Program is running. Close before installing new one ..."},
    {"TxtInstallPgmPrepare", &TzkControlsTexts::TxtInstallPgmPrepare, "Förbereder kopiering av programfiler ...", "Preparing copyíng of programfiles ..."},
    {"TxtInstallDirPgmResult", &TzkControlsTexts::TxtInstallDirPgmResult, "Mapp för programfiler: %s", "Directory for programfiles: %s"},
    {"TxtInstallDirDataResult", &TzkControlsTexts::TxtInstallDirDataResult, "Mapp för datafiler: %s", "Directory for datafiles: %s"},
    {"TxtInstallDirMyFilesResult", &TzkControlsTexts::TxtInstallDirMyFilesResult, "Mapp för mina filer: %s", "Directory for my files: %s"},
    {"TxtInstallLinkResult", &TzkControlsTexts::TxtInstallLinkResult, "Skapa en genväg på skrivbordet till ", "Create a shortcut on desktop for "},
    {"TxtInstallPgmCount", &TzkControlsTexts::TxtInstallPgmCount, " programfiler att kopiera.", " programfiles to copy."},
    {"TxtInstallPgmFiles", &TzkControlsTexts::TxtInstallPgmFiles, "Programfiler att kopiera:", "Programfiles to copy:"},
    {"TxtInstallPgmNoFiles", &TzkControlsTexts::TxtInstallPgmNoFiles, "Inga programfiler att kopiera.", "No programfiles to copy."},
    {"TxtInstallDataPrepare", &TzkControlsTexts::TxtInstallDataPrepare, "Förbereder kopiering av datafiler ...", "Preparing copying of datafiles ..."},
    {"TxtInstallCountDataFiles", &TzkControlsTexts::TxtInstallCountDataFiles, " datafiler att kopiera.", " datafiles to copy."},
    {"TxtInstallDataFiles", &TzkControlsTexts::TxtInstallDataFiles, "Datafiler att kopiera:", "Datafiles to copy:"},
    {"TxtInstallDataNoFiles", &TzkControlsTexts::TxtInstallDataNoFiles, "Inga datafiler att kopiera.", "No datafiles to copy."},
    {"TxtInstallMyFilesPrepare", &TzkControlsTexts::TxtInstallMyFilesPrepare, "Förbereder kopiering av Mina %s-filer ...", "Preparing copying of My %s-files ..."},
    {"TxtInstallMyFiles", &TzkControlsTexts::TxtInstallMyFiles, "Mina %s-filer att kopiera:", "My %s-filer to copy:"},
    {"TxtInstallProjectPrepare", &TzkControlsTexts::TxtInstallProjectPrepare, "Förbereder kopiering av projektfiler ...", "Preparing copying of projectfiles ..."},
    {"TxtInstallProject", &TzkControlsTexts::TxtInstallProject, "Projektfiler att kopiera:", "Projectfiles to copy:"},
    {"TxtInstallDeleteError", &TzkControlsTexts::TxtInstallDeleteError, "Kunde ej radera ev gamla filer:", "Could not delete old files:"},
    {"TxtInstallCopying", &TzkControlsTexts::TxtInstallCopying, "Kopierar ", "Copying "},
    {"TxtInstallCopyingError", &TzkControlsTexts::TxtInstallCopyingError, "Fel vid kopiering: %s", "Error copying: %s"},
    {"TxtRunAsAdminLong", &TzkControlsTexts::TxtRunAsAdminLong, "Den aktuella funktionen kräver administratörsrättigheter.\r\rAktuell inloggning, %s, har detta men programmet måste även köras som administratör.\rProgrammet kommer att startas om.", "This function requires admin privileges.\r\rCurrent user, %s, has this but the program must also be run as an administrator.\rThe program will restart."},
    {"TxtRunAsAdminShort", &TzkControlsTexts::TxtRunAsAdminShort, "Den aktuella funktionen kräver administratörsrättigheter.\rAktuell inloggning, %s, saknar detta.", "This function requires admin privileges.\rCurrent user, %s, does not have this."},
    {"TxtSplashQuitProc", &TzkControlsTexts::TxtSplashQuitProc, "Ska aktuell bearbetning avbrytas?", "Cancel processing?"},
    {"TxtSplashDblClick", &TzkControlsTexts::TxtSplashDblClick, "<Dubbelklicka för att stänga detta fönster>", "<Double-click to close window>"},
    {"TxtWMSSpec", &TzkControlsTexts::TxtWMSSpec, "WMS - karttjänst", "WMS - mapservice"},
    {"TxtWMSConStr", &TzkControlsTexts::TxtWMSConStr, "Ange anslutningssträng för en WMS karttjänst", "Enter URL for a WMS mapservice"},
    {"TxtWMSSGUBerg", &TzkControlsTexts::TxtWMSSGUBerg, "SGU: Berggrund, malm och mineral", "SGU: Berggrund, malm och mineral"},
    {"TxtWMSSGUGeoFysik", &TzkControlsTexts::TxtWMSSGUGeoFysik, "SGU: Geofysik", "SGU: Geofysik"},
    {"TxtWMSSGUGV", &TzkControlsTexts::TxtWMSSGUGV, "SGU: Grundvatten, brunnar och miljöövervakning av grundvatten", "SGU: Grundvatten, brunnar och miljöövervakning av grundvatten"},
    {"TxtWMSSGUJord", &TzkControlsTexts::TxtWMSSGUJord, "SGU: Jordarter", "SGU: Jordarter"},
    {"TxtWMSSGUMarSed", &TzkControlsTexts::TxtWMSSGUMarSed, "SGU: Maringeologi – Miljöövervakning av marina sediment", "SGU: Maringeologi – Miljöövervakning av marina sediment"},
    {"TxtWMSSGUGeoKemi", &TzkControlsTexts::TxtWMSSGUGeoKemi, "SGU: Ballast och geokemi", "SGU: Ballast och geokemi"},
    {"TxtWMSMiljoDataPortalen", &TzkControlsTexts::TxtWMSMiljoDataPortalen, "Miljödataportalen", "Miljödataportalen"},
    {"TxtWMSNatura2000", &TzkControlsTexts::TxtWMSNatura2000, "Natura 2000-områden", "Natura 2000-områden"},
    {"TxtWMSVMI", &TzkControlsTexts::TxtWMSVMI, "VMI - våtmarksinvntering", "VMI - våtmarksinvntering"},
    {"TxtWMSLstRiksInt", &TzkControlsTexts::TxtWMSLstRiksInt, "LST: Riksintressen", "LST: Riksintressen"},
    {"TxtWMSLSTSkyddadeOmr", &TzkControlsTexts::TxtWMSLSTSkyddadeOmr, "LST: Skyddade områden", "LST: Skyddade områden"},
    {"TxtWMSLSTMiljoKvalitetsNormer", &TzkControlsTexts::TxtWMSLSTMiljoKvalitetsNormer, "LST: Kvalitetsnormer", "LST: Kvalitetsnormer"},
    {"TxtWMSLSTMiljoProblem", &TzkControlsTexts::TxtWMSLSTMiljoProblem, "LST: Miljöproblem", "LST: Miljöproblem"},
    {"TxtWMSLSTRiskBedomningar", &TzkControlsTexts::TxtWMSLSTRiskBedomningar, "LST: Riskbedömningar", "LST: Riskbedömningar"},
    {"TxtWMSLSTKvalFakt", &TzkControlsTexts::TxtWMSLSTKvalFakt, "LST: Kvalitetsfaktorer", "LST: Kvalitetsfaktorer"},
    {"TxtWMSLSTStatusKlassningar", &TzkControlsTexts::TxtWMSLSTStatusKlassningar, "LST: Statusklassningar", "LST: Statusklassningar"},
    {"TxtWMSLSTMiljoData", &TzkControlsTexts::TxtWMSLSTMiljoData, "LST: Miljödata", "LST: Miljödata"},
    {"TxtWMSLSTVindbrukskollen", &TzkControlsTexts::TxtWMSLSTVindbrukskollen, "LST: Vindbrukskollen", "LST: Vindbrukskollen"},
    {"TxtWMSSKSSumpskogar", &TzkControlsTexts::TxtWMSSKSSumpskogar, "SKS: Sumpskogar", "SKS: Sumpskogar"},
    {"TxtWMSSKSNyckelbiotoper", &TzkControlsTexts::TxtWMSSKSNyckelbiotoper, "SKS: Nyckelbiotoper", "SKS: Nyckelbiotoper"},
    {"TxtWMSSKSNyckelbiotoperSkogsbruk", &TzkControlsTexts::TxtWMSSKSNyckelbiotoperSkogsbruk, "SKS: Nyckelbiotoper skogsbruket", "SKS: Nyckelbiotoper skogsbruket"},
    {"TxtWMSSKSNVAvtal", &TzkControlsTexts::TxtWMSSKSNVAvtal, "SKS: Naturvårdsavtal", "SKS: Naturvårdsavtal"},
    {"TxtWMSSKSAvvAnm", &TzkControlsTexts::TxtWMSSKSAvvAnm, "SKS: Avverkningsanmnälan", "SKS: Avverkningsanmnälan"},
    {"TxtWMSSKSAvvUtf", &TzkControlsTexts::TxtWMSSKSAvvUtf, "SKS: Utförd avverkning", "SKS: Utförd avverkning"},
    {"TxtWMSSKSBiotopSkydd", &TzkControlsTexts::TxtWMSSKSBiotopSkydd, "SKS: Biotopskydd", "SKS: Biotopskydd"},
    {"TxtWMSSKSSkogOchHistoria", &TzkControlsTexts::TxtWMSSKSSkogOchHistoria, "SKS: Skog och historia", "SKS: Skog och historia"},
    {"TxtWMSSKSNaturvarden", &TzkControlsTexts::TxtWMSSKSNaturvarden, "SKS: Naturvärden", "SKS: Naturvärden"},
    {"TxtWMSSKSFornsok", &TzkControlsTexts::TxtWMSSKSFornsok, "RAÄ: Fornsök", "RAÄ: Fornsök"},
    {"TxtWMSVidezizozaRenskotselomradet", &TzkControlsTexts::TxtWMSVidezizozaRenskotselomradet, "Videzizoza - renskötselområdet", "Videzizoza - renskötselområdet"},
    {"TxtWMSVidezizozaOrtoLM", &TzkControlsTexts::TxtWMSVidezizozaOrtoLM, "Flygbild (Lantmäteriet)", "Flygbild (Lantmäteriet)"},
    {"TxtWMSVidezizozaFastLM", &TzkControlsTexts::TxtWMSVidezizozaFastLM, "Fastighetsgränser (Lantmäteriet)", "Fastighetsgränser (Lantmäteriet)"},
    {"TxtWMSVidezizozaTopoLM", &TzkControlsTexts::TxtWMSVidezizozaTopoLM, "Topowebb (Lantmäteriet)", "Topowebb (Lantmäteriet)"},
    {"TxtWMSLMHistOrto60", &TzkControlsTexts::TxtWMSLMHistOrto60, "Historiska ortofoton 1960 (Lantmäteriet)", "Historiska ortofoton 1960 (Lantmäteriet)"},
    {"TxtWMSNorgeTopo", &TzkControlsTexts::TxtWMSNorgeTopo, "Topografisk (NO kartverket)", "Topo Norge (NO kartverket)"},
    {"TxtWMSNorgeReinDrift", &TzkControlsTexts::TxtWMSNorgeReinDrift, "Reindrift - Norge", "Reindrift - Norge"},
    {"TxtUnZipError", &TzkControlsTexts::TxtUnZipError, "Fel vid uppackning (%s): %s", "Error unzipping (%s): %s"},
    {"TxtZipDirError", &TzkControlsTexts::TxtZipDirError, "Fel vid packning (%s -> %s): %s", "Error zipping (%s -> %s): %s"},
    {"TxtZipListError", &TzkControlsTexts::TxtZipListError, "Fel vid packning till %s: %s", "Error zipping to %s: %s"},
    {"TxtPreviewShowLegend", &TzkControlsTexts::TxtPreviewShowLegend, "Ska innehållsförteckning visas?", "Show legend?"},
    {"TxtBetesLandName", &TzkControlsTexts::TxtBetesLandName, "Betesland", "Betesland"},
    {"TxtRegSvrError", &TzkControlsTexts::TxtRegSvrError, "Kunde ej registrera %s: %s", "Error registering %s: %s"},
    {"TxtRefSysCalcError", &TzkControlsTexts::TxtRefSysCalcError, "Fel vid omräkning. Sökväg: %s UId: %d Meddelande: %s", "Error calculation. Path: %s UId: %d Message: %s"},
    {"TxtGPSTimeSerieNoData", &TzkControlsTexts::TxtGPSTimeSerieNoData, "Det måste finnas synliga punktskikt med tid/datum-kolumn i innehållsförteckningen.", "There has to be active point themes with timestamp-column within visible part of map."},
    {"TxtTrashMoveError", &TzkControlsTexts::TxtTrashMoveError, "%s kunde inte flyttas till papperskorgen (%s) och finns kvar.", "%s could not be moved to the trash (%s) and was kept."},
    {"TxtFtpNoServer", &TzkControlsTexts::TxtFtpNoServer, "Ingen FTP-server är angiven", "No FTP server is set"},
    {"TxtFtpNotConnected", &TzkControlsTexts::TxtFtpNotConnected, "Inte ansluten till FTP-servern %s", "Not connected to the FTP server %s"},
    {"TxtFtpBadName", &TzkControlsTexts::TxtFtpBadName, "Felaktigt server-, sökvägs- eller kontonamn för %s (radbrytning eller inget filnamn)", "Bad server, path or account name for %s (a line break or no file name)"},
    {"TxtFtpNoTls", &TzkControlsTexts::TxtFtpNoTls, "Servern %s erbjuder ingen krypterad anslutning (TLS), och utan den skickas varken lösenord eller filer. Kontrollera serverns adress och port, eller be serverns ägare slå på TLS.", "The server %s does not offer an encrypted connection (TLS), and without it neither password nor files are sent. Check the server's address and port, or ask its owner to turn TLS on."},
    {"TxtFtpNotVerified", &TzkControlsTexts::TxtFtpNotVerified, "Servern %s kunde inte verifieras: dess certifikat är inte betrott eller gäller inte för adressen. Kontrollera serverns adress och att serverns certifikat är betrott.", "The server %s could not be verified: its certificate is not trusted or not valid for the address. Check the server's address and that its certificate is trusted."},
    {"TxtFtpCannotConnect", &TzkControlsTexts::TxtFtpCannotConnect, "Kunde inte ansluta till servern %s. Kontrollera serverns adress och port och nätverksanslutningen.", "Could not connect to the server %s. Check the server's address and port and the network connection."},
    {"TxtFtpNoAnswer", &TzkControlsTexts::TxtFtpNoAnswer, "Inget svar i tid från servern %s (%s)", "No answer in time from the server %s (%s)"},
    {"TxtFtpStalled", &TzkControlsTexts::TxtFtpStalled, "Överföringen av %s med servern %s har stannat: inga data på %d sekunder", "The transfer of %s with the server %s stalled: no data for %d seconds"},
    {"TxtFtpCancelled", &TzkControlsTexts::TxtFtpCancelled, "Överföringen av %s med servern %s avbröts", "The transfer of %s with the server %s was cancelled"},
    {"TxtFtpError", &TzkControlsTexts::TxtFtpError, "Överföringen med servern %s (%s) misslyckades. Kontrollera nätverksanslutningen och försök igen.", "The transfer with the server %s (%s) failed. Check the network connection and try again."},
    {"TxtFtpNoListing", &TzkControlsTexts::TxtFtpNoListing, "Servern %s kan inte visa mappens innehåll: den saknar kommandona MLSD och LIST.", "The server %s cannot list the folder: it lacks the commands MLSD and LIST."},
    {"TxtFtpLocalFile", &TzkControlsTexts::TxtFtpLocalFile, "Den lokala filen för %s kunde inte skrivas eller läsas. Kontrollera att mappen finns, går att skriva i och har plats.", "The local file for %s could not be written or read. Check that the folder exists, can be written to and has room."},
    {"TxtFtpLoginRefused", &TzkControlsTexts::TxtFtpLoginRefused, "Servern %s godtog inte inloggningen. Kontrollera användarnamn och lösenord.", "The server %s refused the login. Check the user name and password."},
    {"TxtFtpCommandMissing", &TzkControlsTexts::TxtFtpCommandMissing, "Servern %s saknar kommandot %s.", "The server %s lacks the command %s."},
    {"TxtFtpFileRefused", &TzkControlsTexts::TxtFtpFileRefused, "Servern %s nekade %s: filen eller mappen finns inte, eller kontot får inte använda den.", "The server %s refused %s: the file or folder does not exist, or the account may not use it."},
    {"TxtFtpStoreRefused", &TzkControlsTexts::TxtFtpStoreRefused, "Servern %s tillåter inte att %s sparas: kontot får inte skriva i mappen, eller mappen kan inte skapas.", "The server %s does not let %s be stored: the account may not write in the folder, or the folder cannot be made."},
    {"TxtFtpNoSpace", &TzkControlsTexts::TxtFtpNoSpace, "Servern %s har inte plats för %s.", "The server %s has no room for %s."},
    {"TxtFtpClosed", &TzkControlsTexts::TxtFtpClosed, "Servern %s stängde anslutningen. Försök igen om en stund.", "The server %s closed the connection. Try again in a while."},
    {"TxtFtpRefused", &TzkControlsTexts::TxtFtpRefused, "Servern %s nekade %s (svarskod %d).", "The server %s refused %s (reply code %d)."},
    {"TxtHttpHostNotFound", &TzkControlsTexts::TxtHttpHostNotFound, "Servern %s hittas inte. Kontrollera serverns adress och nätverksanslutningen.", "The server %s is not found. Check the server's address and the network connection."},
    {"TxtHttpNoConnection", &TzkControlsTexts::TxtHttpNoConnection, "Servern %s tar inte emot anslutningar. Kontrollera serverns adress och port och nätverksanslutningen.", "The server %s takes no connections. Check the server's address and port and the network connection."},
    {"TxtHttpTimeout", &TzkControlsTexts::TxtHttpTimeout, "Servern %s svarade inte i tid. Kontrollera nätverksanslutningen och försök igen.", "The server %s did not answer in time. Check the network connection and try again."},
    {"TxtHttpCertificate", &TzkControlsTexts::TxtHttpCertificate, "Serverns certifikat för %s kunde inte verifieras. Kontrollera serverns adress och att serverns certifikat är betrott (samebyns egen CA-fil anges under Inställningar).", "The server's certificate for %s could not be verified. Check the server's address and that the server's certificate is trusted (the sameby's own CA file is set in the settings)."},
    {"TxtHttpStatus", &TzkControlsTexts::TxtHttpStatus, "Servern %s svarade med HTTP %d.", "The server %s answered HTTP %d."},
    {"TxtHttpCancelled", &TzkControlsTexts::TxtHttpCancelled, "Överföringen med servern %s avbröts.", "The transfer with the server %s was cancelled."},
    {"TxtHttpError", &TzkControlsTexts::TxtHttpError, "Kunde inte nå servern %s. Kontrollera serverns adress och nätverksanslutningen.", "Could not reach the server %s. Check the server's address and the network connection."},
    {"TxtFtpUnreadable", &TzkControlsTexts::TxtFtpUnreadable, "Servern %s gav ett svar som inte kunde läsas på %s.", "The server %s gave an answer that could not be read to %s."},
    {"TxtHttpRefused", &TzkControlsTexts::TxtHttpRefused, "Servern %s nekade åtkomst (HTTP %d). Kontrollera användarnamn och lösenord.", "The server %s refused access (HTTP %d). Check the user name and password."},
    {"TxtHttpNotFound", &TzkControlsTexts::TxtHttpNotFound, "Servern %s har inte den efterfrågade adressen (HTTP 404). Kontrollera adressen.", "The server %s does not have the address asked for (HTTP 404). Check the address."},
    {"TxtHttpTooLarge", &TzkControlsTexts::TxtHttpTooLarge, "Svaret från servern %s är större än vad som tas emot.", "The answer from the server %s is larger than is accepted."},
    {"TxtHttpNotStored", &TzkControlsTexts::TxtHttpNotStored, "Det som hämtades från servern %s kunde inte sparas. Kontrollera att mappen går att skriva i och har plats.", "What was fetched from the server %s could not be stored. Check that the folder can be written to and has room."},
    {"TxtHttpBadAddress", &TzkControlsTexts::TxtHttpBadAddress, "Adressen %s kan inte användas: den ska börja med http:// eller https:// (https:// när inloggning krävs) och får inte innehålla användarnamn eller lösenord.", "The address %s cannot be used: it must start with http:// or https:// (https:// when a login is needed) and must not hold a user name or password."},
    {"TxtNetDetail", &TzkControlsTexts::TxtNetDetail, "Teknisk detalj: %s", "Technical detail: %s"},
};

// These rows are keyed by a component name instead of a member pointer, so there is no instance
// value that could override them. The order within a row is name, Swedish, English, as in the text
// table. Both captions are plain literals, so swapping them would still compile and show the wrong
// language. Proper names such as "RT90" are repeated in both columns so that a reader of either
// column gets a complete set.
constexpr TzkControlsTexts::ComponentCaption kChooserCaptions[] = {
    {"hdrCSSelectRefSys", "Geografiskt referenssystem:", "Geographic reference system:"},
    {"rbCSSelectSweRef99", "SweRef 99 TM", "SweRef 99 TM"},
    {"rbCSSelectRT90", "RT90", "RT90"},
    {"rbCSSelectOther", "Annat", "Other"},
    {"btnCSSelect", "Välj", "Select"},
};

// Gives the icon functions below a shared 16 by 16 canvas: it prepares the pixmap and painter,
// lets the callback paint, and wraps the result as an icon. The callback runs before this function
// returns and is not kept, so a lambda passed in may capture locals by reference or value.
// Callbacks work in coordinates from 0 to 16 with y growing downwards, and anything they paint
// outside that square is cut off.
QIcon Glyph(const std::function<void(QPainter &)> &draw) {
  QPixmap pm(16, 16);
  // A new QPixmap has undefined contents, so it is cleared before painting. Without this, the area
  // around a shape could show random pixels instead of the background behind the icon.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  // Smooths the slanted and curved edges for each callback, as the hint is set before the callback
  // runs. It is also why many coordinates below end in .5: a one-pixel pen centred on 1.5 covers
  // exactly 1.0 to 2.0 and stays sharp, while one centred on 2.0 would be spread over two pixel
  // columns as a blurred line.
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  // Painting has to finish before the pixmap is handed over. The painter's destructor would run
  // only after the return value has been built, so without this explicit call the icon would be
  // made from a pixmap that is still being painted on.
  p.end();
  // The icon shares the pixmap's data, so the local pixmap may go out of scope. It holds this one
  // size only: Qt scales it down for smaller requests but does not enlarge it for bigger ones.
  return QIcon(pm);
}

// Paints from back to front: the body, the tab, and for an open folder a lighter front flap over
// them. The two looks share the same body, so an icon does not appear to jump when a group is
// expanded or collapsed.
void Folder(QPainter &p, bool open) {
  p.setPen(QColor(0x80, 0x60, 0x00));
  p.setBrush(QColor(0xF0, 0xC8, 0x40));
  // The body reaches from (1.5, 4.5) to (13.5, 13.5). The tab on the next line ends at y = 2.5 + 2
  // = 4.5, exactly on the body's top edge, so the two outlines merge into one line. Moving one of
  // them means moving the other.
  p.drawRect(QRectF(1.5, 4.5, 12, 9));
  p.drawRect(QRectF(1.5, 2.5, 5, 2));
  if (open) {
    // Only the fill changes here; the dark pen set at the start still outlines the flap.
    p.setBrush(QColor(0xFF, 0xE0, 0x80));
    // The flap's top edge runs from x = 3.5 to 15.5 and its bottom edge from 1.5 to 13.5, so it
    // leans two pixels to the right and looks tilted forward. With half the pen width added, the
    // right corner reaches about x = 16, the limit of the canvas, so there is no room to widen it.
    p.drawPolygon(QPolygonF({QPointF(3.5, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
  }
}

// A state other than 1 or 2 falls through both branches and gives the empty box, so an unexpected
// value looks unchecked instead of failing. The frame is painted first in each case, and the mark
// goes on top of it.
void Box(QPainter &p, int state) { // 0 unchecked, 1 checked, 2 partly
  p.setPen(QColor(0x40, 0x40, 0x40));
  p.setBrush(Qt::white);
  // The frame spans 2.5 to 13.5 both ways and is therefore centred on (8, 8). The marks below are
  // placed by hand to fit inside it and do not follow if its size is changed.
  p.drawRect(QRectF(2.5, 2.5, 11, 11));
  if (state == 1) {
    // The tick gets its own two-pixel pen so that it stands out from the one-pixel frame. The
    // white brush is still set but has no effect on it, because a polyline is stroked and not
    // filled.
    p.setPen(QPen(QColor(0x00, 0x80, 0x00), 2));
    p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 11), QPointF(11.5, 5)}));
  } else if (state == 2) {
    // Without an outline the grey square covers exactly 5 to 11. The frame's stroke takes up 2 to
    // 3 and 13 to 14, which leaves an even white gap of two pixels on each side. With the dark pen
    // still active, the square would grow by half a pixel all round and eat into that gap.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x80, 0x80, 0x80));
    p.drawRect(QRectF(5, 5, 6, 6));
  }
}

// Builds the legend's images in a fixed order, where the position in the list is the image's
// number. Code that picks an image by number depends on that order, so a new image belongs at the
// end: one inserted at position 4, for instance, would turn the layer image into number 5 and
// shift those after it. The numbers run from 0 to 10.
QList<QIcon> LegendImages() {
  QList<QIcon> l;
  l << Glyph([](QPainter &p) { Folder(p, true); });                       // 0 expanded group
  l << Glyph([](QPainter &p) { Folder(p, false); });                      // 1 collapsed group
  // The image number and the state given to Box are different things: state 1 is image 2, state 0
  // is image 3 and state 2 is image 5. A check state therefore cannot be used directly as an index
  // into this list.
  l << Glyph([](QPainter &p) { Box(p, 1); });                             // 2 shown
  l << Glyph([](QPainter &p) { Box(p, 0); });                             // 3 hidden
  l << Glyph([](QPainter &p) {                                            // 4 layer
    p.setPen(QColor(0x30, 0x50, 0x90));
    p.setBrush(QColor(0xA0, 0xC0, 0xF0));
    // A flat rhombus centred on (8, 9), 13 wide and 7 high, which suggests a sheet seen at an
    // angle. Its centre lies one pixel below that of the boxes.
    p.drawPolygon(QPolygonF({QPointF(1.5, 9), QPointF(8, 5.5), QPointF(14.5, 9), QPointF(8, 12.5)}));
  });
  // The third box state stands apart from images 2 and 3 because the layer image holds number 4
  // between them. Grouping the three boxes together would renumber the layer.
  l << Glyph([](QPainter &p) { Box(p, 2); });                             // 5 partly shown
  l << Glyph([](QPainter &p) {                                            // 6 point
    p.setPen(Qt::black);
    p.setBrush(QColor(0xE0, 0x20, 0x20));
    // The two last arguments are radii, not a width and height, so the dot covers 4 to 12 in both
    // directions before the outline is added.
    p.drawEllipse(QPointF(8, 8), 4, 4);
  });
  l << Glyph([](QPainter &p) {                                            // 7 line
    // The two-pixel pen keeps the zigzag visible at this size, since a line has no fill to give it
    // weight. Its points stay at least two pixels from the canvas edge, which leaves room for the
    // extra stroke width.
    p.setPen(QPen(QColor(0x20, 0x40, 0xC0), 2));
    p.drawPolyline(QPolygonF({QPointF(2, 13), QPointF(6, 5), QPointF(10, 11), QPointF(14, 3)}));
  });
  l << Glyph([](QPainter &p) {                                            // 8 polygon
    p.setPen(QColor(0x20, 0x60, 0x20));
    p.setBrush(QColor(0x80, 0xD0, 0x80));
    // Five corners at uneven positions make the area look like a drawn map surface and keep it
    // apart from the regular rhombus of image 4. drawPolygon joins the last point to the first, so
    // the starting corner is not repeated.
    p.drawPolygon(QPolygonF({QPointF(2, 12), QPointF(4, 3), QPointF(12, 2), QPointF(14, 10), QPointF(8, 14)}));
  });
  l << Glyph([](QPainter &p) {                                            // 9 no own display section
    p.setPen(QColor(0x80, 0x80, 0x80));
    // The rectangle on the next line has the same measures as the frame in Box. Leaving it
    // unfilled, with a lighter grey pen and a diagonal stroke, is what tells this image from the
    // white, unchecked box of image 3.
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    p.drawLine(QPointF(3, 13), QPointF(13, 3));
  });
  l << Glyph([](QPainter &p) {                                            // 10 root
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(QColor(0xF8, 0xF8, 0xF0));
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
    // Draws three text lines on the page: y takes the values 4, 7 and 10, and the next value, 13,
    // ends the loop. Adding 0.5 puts the strokes at 4.5, 7.5 and 10.5, in the middle of a pixel
    // row, so they stay crisp. They run from x = 5.5 to 10.5, two pixels inside the page's outline
    // at 3.5 and 12.5.
    for (int y = 4; y <= 12; y += 3) p.drawLine(QPointF(5.5, y + 0.5), QPointF(10.5, y + 0.5));
  });
  return l;
}

// Paints a diskette: a blue body with a white panel at the top and a wider one at the bottom. The
// order matters, since the panels would vanish under the body if it were painted last.
QIcon SaveGlyph() {
  return Glyph([](QPainter &p) {
    p.setPen(QColor(0x20, 0x20, 0x60));
    p.setBrush(QColor(0x40, 0x60, 0xC0));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    // Only the brush is replaced, so both panels keep the dark blue outline of the body.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    // The lower panel ends at y = 9.5 + 5 = 14.5, the same as the body's 1.5 + 13, so their bottom
    // outlines coincide. The upper panel shares the body's top edge at 1.5 in the same way.
    p.drawRect(QRectF(3.5, 9.5, 9, 5));
  });
}

// Both arrows come from one drawing: the plain one turns to the right, and the other is its mirror
// image. A change to the shape therefore reaches both and keeps them symmetrical. The flag is
// captured by value, and Glyph uses the lambda at once.
QIcon TurnGlyph(bool back) {
  return Glyph([back](QPainter &p) {
    // Mirrors what is painted afterwards by mapping x to 16 - x and leaving y alone, so the
    // arrow's tip at (12, 12) lands on (4, 12). The transform has to be set before the first
    // shape. The 16 is the canvas width used in Glyph: with another canvas size, a different value
    // here would be needed to keep the mirrored arrow in place.
    if (back) p.setTransform(QTransform(-1, 0, 0, 1, 16, 0));
    QPainterPath path;
    path.moveTo(3, 12);
    // The curve starts at (3, 12), leaves straight upwards towards (3, 4), and comes down into
    // (12, 8). It arrives vertically because the second control point has the same x as the end
    // point, which matches the downward-pointing head.
    path.cubicTo(3, 4, 12, 3, 12, 8);
    p.setPen(QPen(QColor(0x20, 0x60, 0x20), 2));
    // drawPath fills a path with the current brush even when it is open, treating it as closed. No
    // brush means that only the bent line is painted and not a solid area beneath it.
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // The head is filled without an outline. The wide pen from the curve would otherwise make the
    // triangle a pixel larger on each side and round off its look.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x60, 0x20));
    // The base of the head lies at y = 7, one pixel above the curve's end at y = 8. This overlap
    // hides the joint, so no gap shows between the stroke and the head, whether mirrored or not.
    p.drawPolygon(QPolygonF({QPointF(8.5, 7), QPointF(15, 7), QPointF(12, 12)}));
  });
}

} // namespace

// The body assigns images and no texts. That is enough for TextOf, which answers with the table's
// Swedish for a member that is empty. The icons are painted anew for each instance, so it is
// cheaper to share one object than to create one per use.
TzkControlsTexts::TzkControlsTexts() {
  imglLegend = LegendImages();
  imgSave = SaveGlyph();
  // Undo gets the mirrored arrow, turning left, and redo on the next line the plain one. The
  // argument is the only difference between the two.
  imgUnDo = TurnGlyph(true);
  imgReDo = TurnGlyph(false);
}

// Hands out a view of the constant table without copying it. The table has static lifetime, so the
// span stays valid until the program ends and the caller owns nothing. By walking it, a caller can
// reach a member through Field on an instance and pair it with the row's name and its two
// literals.
std::span<const TzkControlsTexts::TextField> TzkControlsTexts::TextFields() { return kTextFields; }

// Finds a text in two steps: the instance's own value if there is one, else the table's Swedish.
// For the TxtDlgYes member, an instance holding "&Yes" gives "&Yes", while a null instance or an
// empty member gives "&Ja". The English column is not consulted here, so English appears only if
// it has been stored in the instance. Placeholders such as %s and %d come back as they stand, to
// be filled in by the caller.
QString TzkControlsTexts::TextOf(const TzkControlsTexts *texts, QString TzkControlsTexts::*field) {
  // The null test must come first, since the member can be read only through a real object. An
  // empty member counts as not set, so a text cannot be blanked out by storing an empty string:
  // the Swedish default would return. When an instance is given, the field pointer itself must not
  // be null.
  if (texts && !(texts->*field).isEmpty()) return texts->*field;
  // Member pointers are compared, not names, so the lookup does not depend on how a row's name is
  // spelled. The scan is linear and stops at the first match, which means a second row for the
  // same member would have no effect here. It runs only for texts that the instance lacks. The
  // literals hold letters such as å and ö as UTF-8 bytes and must be decoded as such to come out
  // right.
  for (const TextField &f : kTextFields)
    if (f.Field == field) return QString::fromUtf8(f.Swedish);
  // Reached only when the member has no row in the table. The caller then gets an empty string
  // without any error, so a new text member also needs its own row to have a default.
  return {};
}

// Returns both languages of each caption and leaves the choice between them to the caller. Like
// the span from TextFields, it refers to static data and may be kept.
std::span<const TzkControlsTexts::ComponentCaption> TzkControlsTexts::ChooserCaptions() { return kChooserCaptions; }

// Appends an offer to try the installation anyway to a message that the caller supplies. That
// message is inserted unchanged: a %s in it is not replaced here, so the user name has to be
// filled in separately. The flag selects the language of the appended part only, and the caller
// must pass a first part in the same language to avoid a mixed message. An empty first part is
// accepted, but the result then begins with two line breaks.
QString TzkControlsTexts::InstallAsStandardUser(const QString &runAsAdminShort, bool english) {
  if (english)
    return runAsAdminShort + QStringLiteral("\r\r") + QString::fromUtf8("By entering directories (for program and data) where you have ") + QStringLiteral("\r") +
           QString::fromUtf8("sufficient access you may try to install any how.") + QStringLiteral("\r\r") + QString::fromUtf8("Would you like to try?");
  // Taken when english is false, with the same layout as the English branch. Two carriage returns
  // leave a blank line, and one just breaks the line: the message, a blank line, two lines of
  // explanation, another blank line, and the question. The space before the single break belongs
  // to the sentence, which continues on the next line. Changes to the layout have to be made in
  // both branches.
  return runAsAdminShort + QStringLiteral("\r\r") + QString::fromUtf8("Genom att ange mappar (för program och data) där du har ") + QStringLiteral("\r") +
         QString::fromUtf8("rättigheter att skapa filer kan du prova att installera i alla fall.") + QStringLiteral("\r\r") + QString::fromUtf8("Vill du försöka att installera?");
}
