#pragma once
// The program-wide texts: every message text that more than one window uses (message-box
// captions and buttons, table of contents, projects, installation, progress window, built-in map
// services), the table-of-contents icons and the glyphs of the edit windows' save, undo and redo
// buttons. The definitions object holds one; the language object fills the texts. The hidden
// window with the reference-system chooser (core/widgets/zkControlsForm.h) carries them too.
#include <QIcon>
#include <QList>
#include <QString>

#include <span>

class TzkControlsTexts {
public:
  TzkControlsTexts();
  virtual ~TzkControlsTexts() = default;

  // One message text with its two language versions.
  struct TextField {
    const char *Name;
    QString TzkControlsTexts::*Field;
    const char *Swedish;
    const char *English;
  };
  // Every text field set by language, in order. The two root names, which hold the same text in
  // both languages, and the text built from others (TxtInstallAsStandardUser) are not listed.
  static std::span<const TextField> TextFields();
  // The field's text in texts, or its Swedish text while texts is null or not yet filled.
  static QString TextOf(const TzkControlsTexts *texts, QString TzkControlsTexts::*field);

  // A caption of the chooser panel's components with its two language versions.
  struct ComponentCaption {
    const char *Component;
    const char *Swedish;
    const char *English;
  };
  static std::span<const ComponentCaption> ChooserCaptions();

  // The text asking a standard user to install anyway: TxtRunAsAdminShort followed by the
  // language's explanation and question.
  static QString InstallAsStandardUser(const QString &runAsAdminShort, bool english);

  // Message texts; empty until the language object fills them.
  QString TxtDlgError;
  QString TxtDlgInfo;
  QString TxtDlgWarning;
  QString TxtDlgConfirm;
  QString TxtDlgSave;
  QString TxtDlgNoSave;
  QString TxtDlgYes;
  QString TxtDlgNo;
  QString TxtDlgOk;
  QString TxtDlgCancel;
  QString TxtDlgAbort;
  QString TxtDlgTryAgain;
  QString TxtDlgIgnore;
  QString TxtDlgAll;
  QString TxtDlgNoToAll;
  QString TxtDlgYesToAll;
  QString TxtDlgHelp;
  QString TxtDlgClose;
  QString TxtDlgConfirmSaveCaption;
  QString TxtDlgEditConfirmSaveMsg;
  QString TxtLegendRootSwe;
  QString TxtLegendRootEng;
  QString TxtLegendNewGroup;
  QString TxtLegendMoveGroup;
  QString TxtLegendFilterImgCat;
  QString TxtLegendFilterPosDB;
  QString TxtLegendThemeDir;
  QString TxtLegendAdding;
  QString TxtLegendSaveAsLayer;
  QString TxtLegendAdaptingCS;
  QString TxtLegendOpenError;
  QString TxtLegendDataSourceError;
  QString TxtLegendSelectedThemesScale;
  QString TxtLegendSelectedThemesAsGrayScale;
  QString TxtLegendAddGroup;
  QString TxtLegendDeleteSelThemes;
  QString TxtLegendPrjGrpOpen;
  QString TxtLegendPrjGrpSave;
  QString TxtLegendThemePropOpen;
  QString TxtLegendThemePropSave;
  QString TxtLegendBuildIX;
  QString TxtLegendBuildingIX;
  QString TxtLegendImgSaveFN;
  QString TxtLegendKMLSaveFN;
  QString TxtLegendKMLSaveFilter;
  QString TxtLegendXLSSaveFN;
  QString TxtLegendXLSSaveFilter;
  QString TxtLegendThemePropOpenFile;
  QString TxtLegendThemePropOpenFileFilter;
  QString TxtLegendXLSAreaM2;
  QString TxtLegendXLSLengthM;
  QString TxtProjectFilter;
  QString TxtProjectOpenFile;
  QString TxtProjectSaveFile;
  QString TxtProjectSplashOpening;
  QString TxtProjectGroupSplashOpening;
  QString TxtProjectInstallInfo1;
  QString TxtProjectInstallInfo2;
  QString TxtProjectInstallDstExists;
  QString TxtProjectInstallSelectGroup;
  QString TxtProjectAdding;
  QString TxtInstalling;
  QString TxtInstallLinkCreate;
  QString TxtInstallFonts;
  QString TxtInstallSearching;
  QString TxtInstallRunning;
  QString TxtInstallPgmPrepare;
  QString TxtInstallDirPgmResult;
  QString TxtInstallDirDataResult;
  QString TxtInstallDirMyFilesResult;
  QString TxtInstallLinkResult;
  QString TxtInstallPgmCount;
  QString TxtInstallPgmFiles;
  QString TxtInstallPgmNoFiles;
  QString TxtInstallDataPrepare;
  QString TxtInstallCountDataFiles;
  QString TxtInstallDataFiles;
  QString TxtInstallDataNoFiles;
  QString TxtInstallMyFilesPrepare;
  QString TxtInstallMyFiles;
  QString TxtInstallProjectPrepare;
  QString TxtInstallProject;
  QString TxtInstallDeleteError;
  QString TxtInstallCopying;
  QString TxtInstallCopyingError;
  QString TxtRunAsAdminLong;
  QString TxtRunAsAdminShort;
  QString TxtInstallAsStandardUser;
  QString TxtSplashQuitProc;
  QString TxtSplashDblClick;
  QString TxtWMSSpec;
  QString TxtWMSConStr;
  QString TxtWMSSGUBerg;
  QString TxtWMSSGUGeoFysik;
  QString TxtWMSSGUGV;
  QString TxtWMSSGUJord;
  QString TxtWMSSGUMarSed;
  QString TxtWMSSGUGeoKemi;
  QString TxtWMSMiljoDataPortalen;
  QString TxtWMSNatura2000;
  QString TxtWMSVMI;
  QString TxtWMSLstRiksInt;
  QString TxtWMSLSTSkyddadeOmr;
  QString TxtWMSLSTMiljoKvalitetsNormer;
  QString TxtWMSLSTMiljoProblem;
  QString TxtWMSLSTRiskBedomningar;
  QString TxtWMSLSTKvalFakt;
  QString TxtWMSLSTStatusKlassningar;
  QString TxtWMSLSTMiljoData;
  QString TxtWMSLSTVindbrukskollen;
  QString TxtWMSSKSSumpskogar;
  QString TxtWMSSKSNyckelbiotoper;
  QString TxtWMSSKSNyckelbiotoperSkogsbruk;
  QString TxtWMSSKSNVAvtal;
  QString TxtWMSSKSAvvAnm;
  QString TxtWMSSKSAvvUtf;
  QString TxtWMSSKSBiotopSkydd;
  QString TxtWMSSKSSkogOchHistoria;
  QString TxtWMSSKSNaturvarden;
  QString TxtWMSSKSFornsok;
  QString TxtWMSVidezizozaRenskotselomradet;
  QString TxtWMSVidezizozaOrtoLM;
  QString TxtWMSVidezizozaFastLM;
  QString TxtWMSVidezizozaTopoLM;
  QString TxtWMSLMHistOrto60;
  QString TxtWMSNorgeTopo;
  QString TxtWMSNorgeReinDrift;
  QString TxtUnZipError;
  QString TxtZipDirError;
  QString TxtZipListError;
  QString TxtPreviewShowLegend;
  QString TxtBetesLandName;
  QString TxtRegSvrError;
  QString TxtRefSysCalcError;
  QString TxtGPSTimeSerieNoData;
  QString TxtTrashMoveError;
  QString TxtFtpNoServer;
  QString TxtFtpNotConnected;
  QString TxtFtpBadName;
  QString TxtFtpNoTls;
  QString TxtFtpNotVerified;
  QString TxtFtpCannotConnect;
  QString TxtFtpNoAnswer;
  QString TxtFtpStalled;
  QString TxtFtpCancelled;
  QString TxtFtpError;
  QString TxtFtpNoListing;
  QString TxtFtpLocalFile;
  QString TxtFtpLoginRefused;
  QString TxtFtpCommandMissing;
  QString TxtFtpFileRefused;
  QString TxtFtpStoreRefused;
  QString TxtFtpNoSpace;
  QString TxtFtpClosed;
  QString TxtFtpRefused;
  QString TxtHttpHostNotFound;
  QString TxtHttpNoConnection;
  QString TxtHttpTimeout;
  QString TxtHttpCertificate;
  QString TxtHttpStatus;
  QString TxtHttpCancelled;
  QString TxtHttpError;
  QString TxtFtpUnreadable;
  QString TxtHttpRefused;
  QString TxtHttpNotFound;
  QString TxtHttpTooLarge;
  QString TxtHttpNotStored;
  QString TxtHttpBadAddress;
  QString TxtNetDetail;

  // Table-of-contents icons (tree images and state images). Fixed indices: 0 expanded group,
  // 1 collapsed group, 2 shown, 3 hidden, 4 layer, 5 partly shown, 6 point, 7 line, 8 polygon,
  // 9 no own display section, 10 the root.
  QList<QIcon> imglLegend;
  // Glyphs of the edit windows' save, undo and redo buttons (the disabled look comes with QIcon).
  QIcon imgSave;
  QIcon imgUnDo;
  QIcon imgReDo;

};
