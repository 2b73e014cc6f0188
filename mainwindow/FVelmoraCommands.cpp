// The main window's commands: the tool bar with its drop-down menus, the left header's menu, the
// slide-in panel of categories and the status bar. Almost every command only forwards to the table
// of contents, the definitions object or a window of another subsystem.
#include "mainwindow/FVelmora.h"

#include "arcgis/widgets/FArcGISServer.h"
#include "collars/widgets/FFITExp2Shape.h"
#include "collars/widgets/FGPSCollarImport.h"
#include "collars/widgets/FGPSCollarLayers.h"
#include "collars/widgets/FWRAMInfo.h"
#include "core/widgets/zkCoreWidgets.h"
#include "core/zkDefs.h"
#include "core/zkEditStart.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "consultation/widgets/zkConsultationWidgets.h"
#include "core/widgets/zkStatusBar.h"
#include "editing/widgets/FImgGeoRef.h"
#include "fetcher/zkFTPFolders.h"
#include "gps/widgets/FGPS.h"
#include "gps/widgets/FTimeAnimation.h"
#include "gps/widgets/FVideoFrames.h"
#include "gps/widgets/zkTimeSerie.h"
#include "kit/GisCS.h"
#include "kit/GisShape.h"
#include "mainwindow/FSettings.h"
#include "mainwindow/zkCoordsForm.h"
#include "kit/widgets/GisControlAttributes.h"
#include "map/NILS.h"
#include "map/widgets/rbpLegend.h"
#include "map/widgets/zkProject.h"
#include "map/zkExtents.h"
#include "modules/mof/widgets/zkMOFWidgets.h"
#include "modules/tkp_rbpis/widgets/FTKP.h"
#include "modules/tkp_rbpis/widgets/zkTKPRBPISWidgets.h"
#include "modules/mof/zkMOFDB.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "plan/widgets/FClipBySameBy.h"
#include "plan/widgets/zkPlanWidgetsHooks.h"
#include "plan/zkLayersCheck.h"
#include "platform/Exception.h"
#include "platform/Questions.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace {

// A null pointer gives a null QString, which command relies on when itemOf passes no caption. The
// literals hold Swedish letters such as å and ö, so they are decoded as UTF-8 and not as Latin-1.
QString text(const char *s) { return s ? QString::fromUtf8(s) : QString(); }

}  // namespace

// Builds one action as a direct child of the window and ties it to RunCommand. The parent and the
// object name matter together: buildCommands and categoryClicked look actions up by name among the
// window's direct children, so an action with another parent would not be found by them.
QAction *TfrmVelmora::command(const char *name, const char *caption, TzkCommand target, const char *hint) {
  auto *act = new QAction(text(caption), this);
  act->setObjectName(QString::fromLatin1(name));
  // Without a hint the tool tip is left unset, and Qt then shows the action's text in its place.
  if (hint) {
    act->setToolTip(text(hint));
    act->setStatusTip(text(hint));
  }
  // With None the action gets no connection here, and the caller supplies what triggering does.
  // Otherwise the caption is read from the action when it is triggered, so a text changed after
  // building is the one that messages name.
  if (target != TzkCommand::None)
    connect(act, &QAction::triggered, this, [this, target, act] { RunCommand(target, act->text()); });
  return act;
}

// Makes a command and appends it to the menu. Adding an action to a menu does not reparent it in
// Qt, so the window stays the owner and the entry can still be found by its name.
QAction *TfrmVelmora::item(QMenu *menu, const char *name, const char *caption, TzkCommand target, const char *hint) {
  QAction *act = command(name, caption, target, hint);
  menu->addAction(act);
  return act;
}

// Adds a stand-alone entry that mirrors an existing action under its own name. Triggering the
// entry triggers the original, so what else is connected to the original also happens. Text and
// tips are copied once, at this moment; a later change to the original does not reach the entry.
QAction *TfrmVelmora::itemOf(QMenu *menu, const char *name, QAction *action) {
  // None keeps RunCommand off this copy. A target here would run the command twice, once from the
  // copy and once from the original it triggers.
  QAction *act = command(name, nullptr, TzkCommand::None, nullptr);
  act->setText(action->text());
  act->setToolTip(action->toolTip());
  act->setStatusTip(action->statusTip());
  connect(act, &QAction::triggered, action, &QAction::trigger);
  menu->addAction(act);
  return act;
}

// Creates a button under the tool bar without placing it; buildCommands inserts it afterwards. The
// hint serves three times: as tool tip, as button text and as the caption that RunCommand passes
// on to messages.
QToolButton *TfrmVelmora::toolButton(const char *name, const char *hint, TzkCommand target, QMenu *menu) {
  auto *btn = new QToolButton(tbMain);
  btn->setObjectName(QString::fromLatin1(name));
  btn->setToolTip(text(hint));
  btn->setText(text(hint));
  if (target != TzkCommand::None) {
    // The caption is held as a QString copied into the connection, so clicking does not depend on
    // the caller's pointer.
    const QString caption = text(hint);
    connect(btn, &QToolButton::clicked, this, [this, target, caption] { RunCommand(target, caption); });
  }
  if (menu) {
    btn->setMenu(menu);
    // With a target the button is split: its face runs the command and its arrow opens the menu.
    // Without one the whole button opens the menu. The add-layer button, with AddTheme and
    // mnuTheme, is split, while tbMisc, with None and mnuMisc, opens at once.
    btn->setPopupMode(target != TzkCommand::None ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
  }
  return btn;
}

// Builds the actions first, since the menus copy their texts, then the menus, then the buttons
// that carry those menus. The category lists take their captions from the finished actions. The
// targets may be installed last, because RunCommand looks them up when a command is run and not
// when its action is made. The tool bars, lists, header and status bar used here must already
// exist.
void TfrmVelmora::buildCommands() {
  // Edit-start and category actions of the action list.
  QAction *actEditStart = command("actEditStart", "Redigera min renbruksplan", TzkCommand::EditPlan,
                                  "Startar redigering av min renbruksplan");
  QAction *actEditMOF = command("actEditMOF", "Redigera mina omvärldsfaktorer", TzkCommand::EditMOF,
                                "Startar redigering av mina omvärldsfaktorer");
  QAction *actEditMIR = command("actEditMIR", "Redigera min vazaveza", TzkCommand::EditMIR,
                                "Startar redigering av min vazaveza");
  QAction *actEditSamradStart = command("actEditSamradStart", "Redigera mina samråd", TzkCommand::EditSamrad,
                                        "Startar redigering av samrådsobjekt");
  QAction *actEditBetMarHistStart =
      command("actEditBetMarHistStart", "Redigera min betesmarkshistorik", TzkCommand::EditBetMarHist,
              "Startar redigering av betesmarkshistorik");
  QAction *actEditMinaArstider = command("actEditMinaArstider", "Mina årstider", TzkCommand::MinaArsTider);
  QAction *actEditArstidsBeskrivning =
      command("actEditArstidsBeskrivning", "Årstidsbeskrivning", TzkCommand::ArstidsBeskrivning);
  QAction *actArcGISServer = command("actArcGISServer", "ArcGIS-server", TzkCommand::ArcGISServer);
  // The returned pointer is dropped on purpose of no further use here: the window owns the action
  // and it stays reachable through its object name.
  command("actManuals", "Manualer", TzkCommand::Manualer, "Visa Mirvalo manualer (PDF:er)");
  QAction *actLiveUpdate =
      command("actLiveUpdate", "Mirvalo uppdatering", TzkCommand::LiveUpdate, "Nedladdning av Mirvalo-filer från server");
  command("actSettings", "Inställningar", TzkCommand::Settings, "Mirvalo inställningar");
  QAction *actNewMap = command("actNewMap", "Ny karta", TzkCommand::Close,
                               "Rensar innehållsförteckningen och skapar en tom karta");
  QAction *actAddMinBy = command("actAddMinBy", "Lägg till min sameby", TzkCommand::AddByn);
  QAction *actAddOmvarld = command("actAddOmvarld", "Lägg till publika omvärldsfaktorer", TzkCommand::OmvarldAdd,
                                   "Lägger till publika omvärldsfaktorer (sammanställda av SLU)");
  // The file fetcher's start closes this window; the panel goes first.
  connect(actLiveUpdate, &QAction::triggered, this, [this] { SlideInClose(); });

  // mnuTheme.
  mnuTheme = new QMenu(this);
  // The object name identifies the menu itself; its entries get names of their own through item
  // and itemOf.
  mnuTheme->setObjectName(QStringLiteral("mnuTheme"));
  item(mnuTheme, "mnuAddTheme", "Lägg till tema ...", TzkCommand::AddTheme);
  itemOf(mnuTheme, "mnuAddMinBy", actAddMinBy);
  item(mnuTheme, "mnuAddBetesLandsIndelning", "Lägg till beteslandsindelningar", TzkCommand::AddBetesLandsIndelning,
       "Lägger till samtliga samebyars beteslandsindelning");
  item(mnuTheme, "mnuAddByar", "Lägg till sammanställda samebyar", TzkCommand::AddByar);
  item(mnuTheme, "mnuAddMOF", "Lägg till mina omvärldsfaktorer", TzkCommand::AddMOF);
  item(mnuTheme, "mnuAddAndShowMOF", "Lägg till och visa mina omvärldsfaktorer", TzkCommand::AddAndShowMOF);
  item(mnuTheme, "mnuAddMinTKP", "Lägg till terrängkörningsplan", TzkCommand::AddTKP);
  item(mnuTheme, "mnuAddAndShowMinTKP", "Lägg till och visa terrängkörningsplan", TzkCommand::AddAndShowTKP);
  item(mnuTheme, "mnuAddRBPIS", "Lägg till mina anläggningar", TzkCommand::AddRBPIS);
  item(mnuTheme, "mnuAddAndShowRBPIS", "Lägg till och visa mina anläggningar", TzkCommand::AddAndShowRBPIS);
  item(mnuTheme, "mnuAddByaGrans", "Lägg till min samebygräns", TzkCommand::AddByGrans);
  QAction *byGranser =
      item(mnuTheme, "mnuAddByaGranser", "Lägg till alla samybygränser", TzkCommand::SameByarFormVisible);
  byGranser->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
  // The menu only shows the key: the window's shortcut handling toggles the window once.
  byGranser->setShortcutContext(Qt::WidgetShortcut);
  item(mnuTheme, "mnuAddBakgrunder", "Lägg till bakgrunder", TzkCommand::AddBakgrunder);
  item(mnuTheme, "mnuAddSverige", "Lägg till Sverigekarta", TzkCommand::AddSverige);
  QMenu *vazaveza = mnuTheme->addMenu(QStringLiteral("VAZAVEZA"));
  // For a submenu the name goes on its menuAction, the entry in the parent menu. That action is
  // what has to be shown, hidden or disabled to affect the entry, so it is the useful one to find
  // by name. The other submenus below follow the same pattern.
  vazaveza->menuAction()->setObjectName(QStringLiteral("mnuVAzaVeza"));
  item(vazaveza, "mnuAddMIR", "Lägg till min vazaveza", TzkCommand::AddMIR);
  item(vazaveza, "mnuAddAndShowMIR", "Lägg till och visa min vazaveza", TzkCommand::AddAndShowMIR);
  // The same edit action is mirrored again in mnuEdit. The two copies need different object names,
  // or a search by name could return either of them.
  itemOf(vazaveza, "actEditMIR1", actEditMIR);
  item(vazaveza, "mnuvAzaVezaBynAdd", "Lägg till VAZAVEZA för min sameby", TzkCommand::VAZAVEZAAddMinBy,
       "Lägger till teman från VAZAVEZA för min sameby");
  item(vazaveza, "mnuvAzaVezaByarAdd", "Lägg till VAZAVEZA för alla byar", TzkCommand::VAZAVEZAAddByar,
       "Lägger till teman från VAZAVEZA för alla samebyar");
  item(vazaveza, "mnuVAzaVezaFormShow", "Visa formulär VAZAVEZA", TzkCommand::VAZAVEZAShowForm);
  itemOf(mnuTheme, "mnuOmvarldAdd", actAddOmvarld);
  item(mnuTheme, "mnuAddPublicData", "Lägg till publika data", TzkCommand::AddPublicData);
  QMenu *smhi = mnuTheme->addMenu(QStringLiteral("Lägg till från SMHI"));
  smhi->menuAction()->setObjectName(QStringLiteral("mnuSMHI"));
  item(smhi, "mnuSMHIAdd", "Lägg till allt från SMHI", TzkCommand::SMHIAdd);
  item(smhi, "mnuAddSMHI2018", "Lägg till SMHI 2018", TzkCommand::AddSMHI2018);
  item(smhi, "mnuAddSMHISnow", "Lägg till SMHI snö 2021", TzkCommand::AddSMHISnow);
  itemOf(mnuTheme, "mnuArcGISServer", actArcGISServer);
  QMenu *services = mnuTheme->addMenu(QStringLiteral("Karttjänster"));
  services->menuAction()->setObjectName(QStringLiteral("mnuMapServices"));
  QMenu *videzizoza = services->addMenu(QStringLiteral("Videzizoza"));
  item(videzizoza, "mnuAddVidezizozaRenskotselomradetet", "Videzizoza - renskötselområdet",
       TzkCommand::AddThemeWMSVidezizozaRenskotselomradet);
  QMenu *lst = services->addMenu(QStringLiteral("Länstyrelserna LstGIS"));
  // A row ties an entry's object name and caption to its command. The pointers refer to string
  // literals, and item copies the texts, so the tables may go out of scope after the loops.
  struct Service {
    const char *name, *caption;
    TzkCommand target;
  };
  // The order of the rows is the order in the menu. A new service needs a row here and a target in
  // commandTargetsInstall; with the row alone, choosing it ends in the not-built message of
  // RunCommand.
  const Service lstServices[] = {
      {"mnuAddLSTRiks", "Lägg till riksintressen (LST)", TzkCommand::AddThemeWMSLSTRiks},
      {"mnuAddLSTKvalFakt", "Lägg till kvalitetsfaktorer (LST)", TzkCommand::AddThemeWMSLSTKvalFakt},
      {"mnuAddLSTMiljoKvalitetsNormer", "Lägg till miljökvalitetsnormer (LST)",
       TzkCommand::AddThemeWMSLSTMiljoKvalitetsNormer},
      {"mnuAddLSTMiljoProblem", "Lägg till miljöproblem (LST)", TzkCommand::AddThemeWMSLSTMiljoProblem},
      {"mnuAddLSTRiskBedomningar", "Lägg till riskbedömningar (LST)", TzkCommand::AddThemeWMSLSTRiskBedomningar},
      {"mnuAddLSTStatusKlassningar", "Lägg till statusklassningar (LST)",
       TzkCommand::AddThemeWMSLSTStatusKlassningar},
      {"mnuAddLSTMiljoData", "Lägg till miljödata (LST)", TzkCommand::AddThemeWMSLSTMiljoData},
  };
  for (const Service &s : lstServices) item(lst, s.name, s.caption, s.target);
  // These rows go straight into the services menu, after its two submenus, because the submenus
  // were added to it earlier.
  const Service otherServices[] = {
      {"mnuAddThemeReinDrift", "Reindrift - Norge", TzkCommand::AddThemeWMSNorgeReinDrift},
      {"mnuAddThemeWMSTopoNorge", "Topografisk karta (NO kartverket)", TzkCommand::AddThemeWMSNorgeTopo},
      {"mnuAddFornsok", "Fornsök (RAÄ)", TzkCommand::AddThemeWMSFornsok},
      {"mnuAddMiljoDataPortalen", "Miljödataportalen", TzkCommand::AddThemeWMSMiljoDataPortalen},
      {"mnuAddNatura2000", "Natura 2000-områden", TzkCommand::AddThemeWMSNatura2000},
      {"mnuAddLSTVindbrukskollen", "Vindbrukskollen", TzkCommand::AddThemeWMSLSTVindbrukskollen},
      {"mnuAddVMI", "Våtmarksinventering - VMI", TzkCommand::AddThemeWMSVMI},
      {"mnuAddSKSBiotopSkydd", "Lägg till biotopskydd (SKS)", TzkCommand::AddThemeWMSSKSBiotopSkydd},
      {"mnuAddSKSNVAvtal", "Lägg till naturvårdsavtal (SKS)", TzkCommand::AddThemeWMSSKSNVAvtal},
      {"mnuAddSKSSumpskogar", "Lägg till sumpskogar (SKS)", TzkCommand::AddThemeWMSSKSSumpskogar},
      {"mnuAddSKSNyckelbiotoper", "Lägg till nyckelbiotoper (SKS)", TzkCommand::AddThemeWMSSKSNyckelbiotoper},
      {"mnuAddSKSNyckelbiotoperSkogsbruk", "Lägg till nyckelbiotoper skogsburket (SKS)",
       TzkCommand::AddThemeWMSSKSNyckelbiotoperSkogsbruk},
      {"mnuAddSKSSkogOchHistoria", "Lägg till skog och historia (SKS)", TzkCommand::AddThemeWMSSKSSkogOchHistoria},
      {"mnuAddSKSNaturVarden", "Lägg till naturvärden (SKS)", TzkCommand::AddThemeWMSSKSNaturVarden},
      {"mnuAddSKSAvvAnm", "Lägg till avverkningsanmälningar (SKS)", TzkCommand::AddThemeWMSSKSAvvAnmal},
      {"mnuAddSKSAvvUtford", "Lägg till utförd avverkning (SKS)", TzkCommand::AddThemeWMSSKSAvvUtford},
      {"mnuWMSSGUBerg", "SGU: Berggrund, malm och mineral", TzkCommand::AddThemeWMSSGUBerg},
      {"mnuWMSSGUJordart", "SGU: Jordarter", TzkCommand::AddThemeWMSSGUJordart},
      {"mnuWMSSGUGV", "SGU: Grundvatten, brunnar och miljöövervakning av grundvatten", TzkCommand::AddThemeWMSSGUGV},
      {"mnuWMSSGUFysik", "SGU: Geofysik", TzkCommand::AddThemeWMSSGUFysik},
      {"mnuWMSSGUMinInfo", "SGU: Ballast och geokemi", TzkCommand::AddThemeWMSSGUMinInfo},
      {"mnuWMSSGUMarin", "SGU: Maringeologi – Miljöövervakning av marina sediment", TzkCommand::AddThemeWMSSGUMarin},
      {"mnuAddThemeWMS", "Lägg till WMS karttjänst", TzkCommand::AddThemeWMS},
  };
  for (const Service &s : otherServices) item(services, s.name, s.caption, s.target);
  item(mnuTheme, "mnuProjectOpen", "Öppna projekt ...", TzkCommand::ProjectOpen);
  item(mnuTheme, "mnuProjectOpenAsGroup", "Öppna projektgrupp ...", TzkCommand::ProjectOpenGroup);

  // mnuSave.
  mnuSave = new QMenu(this);
  mnuSave->setObjectName(QStringLiteral("mnuSave"));
  item(mnuSave, "mnuExport", "Exportera/skapa rapport markerade byar ...", TzkCommand::DoExport);
  item(mnuSave, "mnuBackUp", "Hantera säkerhetskopior för min sameby ...", TzkCommand::BackUp);
  item(mnuSave, "mnuReplica", "Replikering av min renbruksplan ...", TzkCommand::Replica,
       "Replikerar min renbruksplan");
  item(mnuSave, "actArcGISRBPReplica", "Replikering av min renbruksplan mot ArcGIS-server ...",
       TzkCommand::ReplicaArcGISServer);
  item(mnuSave, "mnuReplicaSamrad", "Replikering av mina samråd ...", TzkCommand::ReplicaSamrad,
       "Replikerar mina samråd");
  item(mnuSave, "mnuReplicaBetMarHist", "Replikering av min betesmarkshistorik ...", TzkCommand::ReplicaBetMarHist,
       "Replikerar min betesmarkshistorik");
  item(mnuSave, "mnuImgGeoRef", "Georeferens av bild ...", TzkCommand::ImgGeoRef);
  item(mnuSave, "mnuSaveAsImage", "Spara som georefererad bild ...", TzkCommand::SaveAsImage);
  item(mnuSave, "mnuSaveAsKML", "Spara som Google kartfil (kml) ...", TzkCommand::SaveAsKML);
  item(mnuSave, "mnuLayerRefSys", "Ändra referenssystem för skikt ...", TzkCommand::LayerRefSysForm);
  item(mnuSave, "mnuSaveProject", "Spara projekt ...", TzkCommand::ProjectSaveAs);
  item(mnuSave, "mnuSaveProjectGroup", "Spara projektgrupp ...", TzkCommand::ProjectSaveAsGroup,
       "Sparar markerad grupp som en grojektgrupp");
  QMenu *special = mnuSave->addMenu(QStringLiteral("Specialare"));
  special->menuAction()->setObjectName(QStringLiteral("mnuSpecial"));
  item(special, "mnuClipBySameBy", "Klipp data för en sameby", TzkCommand::ClipBySameBy);
  item(special, "mnuCreateImgCatSameBy", "Skapa bildkatalog för min sameby", TzkCommand::ImgCat4SameBy);
  item(special, "mnuCreateImgCatSameByar", "Skapa bildkatalog för alla samebyar", TzkCommand::ImgCat4SameByar);
  item(special, "mnuSaveInstallation", "Spara som installation ...", TzkCommand::ProjectSaveAsInstallation,
       "Sparar markerad grupp som en installation");
  item(special, "mnuSpecAssignServerIdUnRepl", "Tilldela serverid för alla ej replikerade ...",
       TzkCommand::FixServerId);
  item(special, "mnuSpecFixShapes", "Kontrollerar och reparerar betesland ...",
       TzkCommand::FixShapesCheckParents);
  item(special, "mnuSpecFixShapes4All", "Kontrollerar och reparerar betesland för sammanställda byar ...",
       TzkCommand::FixShapes4All);
  item(special, "mnuNILSBeteslandstyp", "Komplettera NILS-punkt med beteslandstyp", TzkCommand::NILS);

  // mnuMisc.
  mnuMisc = new QMenu(this);
  mnuMisc->setObjectName(QStringLiteral("mnuMisc"));
  item(mnuMisc, "mnuShow3D", "Växlar till och från 3D-visning", TzkCommand::Show3D);
  item(mnuMisc, "mnuTimeAnimation", "Animering av betesland", TzkCommand::TimeAnimation);

  // mnuGPS.
  mnuGPS = new QMenu(this);
  mnuGPS->setObjectName(QStringLiteral("mnuGPS"));
  item(mnuGPS, "mnuFITExp2Shape", "Konvertera från halsbandstillverkarens export till shapefil ...",
       TzkCommand::GPSImportFromHomePageDownLoad);
  item(mnuGPS, "mnuGPSTimeSerie", "Spela upp GPS-positioner (tidsserie) ...", TzkCommand::TimeSerie);
  item(mnuGPS, "mnuPosDB", "Positionsdatabas ...", TzkCommand::PosDB, "Hanterar positionsdatabas");
  item(mnuGPS, "miWRAM", "Hämta positioner från WRAM ...", TzkCommand::WRAMInfo);
  item(mnuGPS, "mnuBrownianBridges", "Beräkna RIVO från positioner ...", TzkCommand::BrownianBridges,
       "Skapar RIVO från GPS-positioner mha Brownian Bridges");
  item(mnuGPS, "mnuLandUse", "Beräkna intensitet utifrån positioner ...", TzkCommand::LandUse);
  item(mnuGPS, "mnuGPSCollarDescribe", "Beskriv RAU (RenskötselAktivitetsUppdatering)", TzkCommand::GPSCollar);
  item(mnuGPS, "mnuGPSTransfer", "Överföring till och från en GPS ...", TzkCommand::GPSImpExpClick);
  item(mnuGPS, "mnuAddThemeSQLite", "Lägg till tema från SQLite-databas ...", TzkCommand::AddThemeSQLite);
  item(mnuGPS, "mnuCoords", "Visa koordinat/punkt ...", TzkCommand::Coords);
  // Standard mode hides most collar commands: the menu says where they are.
  QAction *extendedHint = mnuGPS->addAction(
      QStringLiteral("Fler halsbandskommandon finns i Utökat läge (Inställningar, Programläge)"));
  // This entry was made by the menu's own addAction, so it belongs to the menu. A search among the
  // window's direct children will not find it; one that starts at mnuGPS will.
  extendedHint->setObjectName(QStringLiteral("mnuGPSExtendedHint"));
  // It is a note and not a command, so it is disabled and has no connection. It also starts out
  // hidden.
  extendedHint->setEnabled(false);
  extendedHint->setVisible(false);

  // mnuEdit.
  mnuEdit = new QMenu(this);
  mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
  // The entry is kept in a member so that it can be reached after building without a search by
  // name; mnuEditSamradStart and mnuRestoreMinimizedForms are kept the same way.
  mnuEditStart = itemOf(mnuEdit, "mnuEditStart", actEditStart);
  itemOf(mnuEdit, "mnuEditMOFStart", actEditMOF);
  itemOf(mnuEdit, "mnuEditMIR", actEditMIR);
  item(mnuEdit, "mnuEditTKP", "Redigera min terrängkörningsplan", TzkCommand::EditTKP);
  item(mnuEdit, "mnuEditRBPIS", "Redigera mina anläggningar", TzkCommand::EditRBPIS);
  QMenu *description = mnuEdit->addMenu(QStringLiteral("Redigera mina årstider"));
  description->menuAction()->setObjectName(QStringLiteral("mnuEditDescription"));
  // These two go in as the actions themselves and not as copies from itemOf. The entries therefore
  // share text, enabled state and visibility with the originals.
  description->addAction(actEditMinaArstider);
  description->addAction(actEditArstidsBeskrivning);
  mnuEditSamradStart = itemOf(mnuEdit, "mnuEditSamradStart", actEditSamradStart);
  itemOf(mnuEdit, "mnuEditBetMarHistStart", actEditBetMarHistStart);

  // mnuExplore.
  mnuExplore = new QMenu(this);
  mnuExplore->setObjectName(QStringLiteral("mnuExplore"));
  item(mnuExplore, "mnuExploreMyFiles", "Utforska Mina Mirvalo-filer", TzkCommand::ExploreMyAppFiles);
  item(mnuExplore, "mnuExploreMyCollars", "Utforska Mina halsbands-filer", TzkCommand::ExploreMyAppFiles4Collars);
  item(mnuExplore, "mnuExploreDataDir", "Utforska Mirvalo datamapp", TzkCommand::ExploreDataRoot);
  item(mnuExplore, "mnuExploreDataDirPlanMinBy", "Utforska mapp för betesland",
       TzkCommand::ExploreDataRoot4RBRPlanMinByParent);
  item(mnuExplore, "mnuExploreTempDir", "Utforska Mirvalo tempmapp", TzkCommand::ExploreTempDir);
  item(mnuExplore, "mnuExploreTempDirCollars", "Utforska Mirvalo tempmapp för halsband",
       TzkCommand::ExploreTempLayerShpDirectory);
  item(mnuExplore, "mnuExploreTempPosDB", "Utforska Mirvalo tempmapp för positionsdatabas",
       TzkCommand::ExploreTempLayerPosDBDirectory);
  mnuRestoreMinimizedForms =
      item(mnuExplore, "mnuRestoreMinimizedForms", "Återställ minimerade formulär", TzkCommand::RestoreMinimizedForms);
  // The restore entry depends on which windows are minimized right now, so its visibility is
  // worked out again at each opening of the menu.
  connect(mnuExplore, &QMenu::aboutToShow, this, [this] { mnuExplorePopup(); });
  tbExplore->setMenu(mnuExplore);
  tbExplore->setPopupMode(QToolButton::InstantPopup);

  // The tool bar, ahead of the map tools.
  tbNew = toolButton("tbNew", "Ny karta", TzkCommand::None, nullptr);
  // The button was made with None because its default action does the work; a target as well would
  // run the command twice on one click. Setting a default action also overwrites the button's
  // text, tool tip and icon with the action's, so the icon has to be set after this line.
  tbNew->setDefaultAction(actNewMap);
  tbNew->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
  tbMapAddLayer = toolButton("tbMapAddLayer", "Lägg till tema", TzkCommand::AddTheme, mnuTheme);
  tbMapAddLayer->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  tbExport = toolButton("tbExport", "Exportera/skapa rapport markerade byar ...", TzkCommand::DoExport, mnuSave);
  tbExport->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  // No target, so a click opens mnuMisc, where the 3D switch is the first entry.
  tbMisc = toolButton("tbMisc", "Växlar till och från 3D-visning", TzkCommand::None, mnuMisc);
  tbMisc->setIcon(style()->standardIcon(QStyle::SP_DesktopIcon));
  tbMapFullExtent = toolButton("tbMapFullExtent", "Använd skala utifrån samtliga teman", TzkCommand::FullExtent, nullptr);
  tbMapFullExtent->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
  tbMapSelectedExtent = toolButton("tbMapSelectedExtent", "Använd skala utifrån markerade teman",
                                   TzkCommand::SelectedExtent, nullptr);
  tbMapSelectedExtent->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
  tbDeSelectAll = toolButton("tbDeSelectAll", "Avmarkera samtliga objekt", TzkCommand::DeSelectAll, nullptr);
  tbDeSelectAll->setIcon(style()->standardIcon(QStyle::SP_DialogResetButton));
  tbOpenGrdMap = toolButton("tbOpenGrdMap", "Visar tematabell för första aktiva temat", TzkCommand::OpenGrdMap, nullptr);
  tbOpenGrdMap->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  tbGPS = toolButton("tbGPS", "Överföring till och från en GPS ...", TzkCommand::GPSImpExpClick, mnuGPS);
  tbGPS->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
  tbEditFunctions = toolButton("tbEditFunctions", "Redigera min renbruksplan", TzkCommand::None, mnuEdit);
  // toolButton gives a button without a target an instant menu. This makes it a split button
  // instead, so that its face can start the plan editor through the connection below while the
  // arrow opens the menu.
  tbEditFunctions->setPopupMode(QToolButton::MenuButtonPopup);
  // The click goes through the action, so RunCommand receives the action's caption and other
  // connections on the action run too.
  connect(tbEditFunctions, &QToolButton::clicked, actEditStart, &QAction::trigger);
  tbEditFunctions->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
  // The editors show and check the digitise button while they digitise.
  tbDigit = toolButton("tbDigit", "Digitalisera", TzkCommand::None, nullptr);
  tbDigit->setCheckable(true);
  // The first action now in the tool bar is the fixed point for the insertions. Inserting one
  // button after another ahead of the same action keeps the order of the list. On an empty bar
  // value(0) is null, and insertWidget with null appends, which gives the same order.
  QAction *first = tbMain->actions().value(0);
  for (QToolButton *btn : {tbNew, tbMapAddLayer, tbExport, tbMisc, tbMapFullExtent, tbMapSelectedExtent, tbDeSelectAll,
                           tbOpenGrdMap, tbGPS, tbEditFunctions}) {
    // The run mode shows and hides a tool button through its tool-bar action, named as the button.
    tbMain->insertWidget(first, btn)->setObjectName(btn->objectName());
  }
  // Hidden through its tool-bar action, which also disables it; the editors show the button
  // itself, so the action follows the button's own showing and hiding.
  FactDigit = tbMain->addWidget(tbDigit);
  // The button starts out hidden. eventFilter turns the action visible when an editor shows the
  // button itself.
  FactDigit->setVisible(false);
  // The filter is installed once FactDigit is set, because eventFilter uses that pointer on the
  // button's show and hide events.
  tbDigit->installEventFilter(this);

  // Header, slide-in panel and status bar.
  imgMainMenu->installEventFilter(this);
  panCollar->installEventFilter(this);
  imgCollar->installEventFilter(this);
  lblCollar->installEventFilter(this);
  connect(catbMap, &QListWidget::itemClicked, this, [this](QListWidgetItem *it) { categoryClicked(catbMap, it); });
  connect(catbMisc, &QListWidget::itemClicked, this, [this](QListWidgetItem *it) { categoryClicked(catbMisc, it); });
  for (QListWidget *list : {catbMap, catbMisc}) {
    // Row 0 is the category's caption and has no action, so the loop starts at 1, as do the loops
    // in SlideInClose and categoryClicked.
    for (int i = 1; i < list->count(); ++i) {
      QListWidgetItem *it = list->item(i);
      // The item's user data holds the object name of an action. Taking the caption from the
      // action keeps the list and the menus in the same words. An item whose name matches no
      // action at this point keeps the text it already has.
      if (auto *act = findChild<QAction *>(it->data(Qt::UserRole).toString(), Qt::FindDirectChildrenOnly))
        it->setText(act->text());
    }
  }
  // Without mouse tracking Qt reports moves only while a button is held, and the hints that follow
  // the pointer would not change.
  barStat->setMouseTracking(true);
  barStat->installEventFilter(this);
  // The panels lie on top of the bar and receive the mouse events first, so they need tracking and
  // the filter as well as the bar.
  for (int i = 0; i < barStat->PanelCount(); ++i) {
    barStat->Panel(i)->setMouseTracking(true);
    barStat->Panel(i)->installEventFilter(this);
  }

  buildMapTools();
  buildGrid();
  commandTargetsInstall();
}

// Fills the table from command to function that RunCommand looks in. A command without an entry is
// not an error: RunCommand answers it with the not-built message. The functions run inside
// RunCommand, so they may read FsRunningCaption and may throw Exception, which is shown there.
void TfrmVelmora::commandTargetsInstall() {
  TzkCommandTargets &t = FCommandTargets;
  // Not in the legend's Close: the plan editor empties the map there and gives the user's project back.
  t[TzkCommand::Close] = [this] {
    FLegend->Close();
    FLegend->Project()->FileForget();
  };
  t[TzkCommand::DeSelectAll] = [this] { tbDeSelectAllClick(); };
  t[TzkCommand::OpenGrdMap] = [this] { tbOpenGrdMapClick(); };
  // The new state is derived from the current one, so the command works as a switch.
  t[TzkCommand::Show3D] = [this] { SetShow3D(!FbShow3D); };
  t[TzkCommand::AddTheme] = [this] { FLegend->AddTheme(false, false); };
  t[TzkCommand::AddThemeSQLite] = [this] { FLegend->AddThemeSQLite(); };
  t[TzkCommand::FullExtent] = [this] { FLegend->FullExtent(); };
  t[TzkCommand::SelectedExtent] = [this] {
    const TGIS_Extent e = FLegend->SelectedExtent();
    // With nothing usable selected the extent is empty, and the map keeps its present view.
    if (!TzkExtents::IsEmptyExtent(e)) gisMap->SetVisibleExtent(e);
  };
  // Windows that are still empty shells are not opened: their commands say so.
  const auto shell = [this](bool built, std::function<void()> open) {
    // The flag is copied when the table is filled, while the caption is read when the command
    // runs. If TfrmGPS::Built is false, the GPS command shows the not-built message with the text
    // of the entry that was chosen, and open is not called.
    return [this, built, open] {
      if (built)
        open();
      else
        MessageNotBuilt(FsRunningCaption);
    };
  };
  t[TzkCommand::GPSImpExpClick] = shell(TfrmGPS::Built, [this] { FLegend->GPSImpExpClick(this); });
  t[TzkCommand::GPSCollarLayer] =
      shell(TfrmGPSCollarLayers::Built, [this] { FLegend->GPSCollarLayer({}); });
  t[TzkCommand::GPSImportFromHomePageDownLoad] =
      shell(TfrmFITExp2Shape::Built, [this] { FLegend->GPSImportFromHomePageDownLoad(); });
  t[TzkCommand::TimeSerie] = shell(TfrmTimeSerie::Built, [this] { FLegend->TimeSerie(); });
  t[TzkCommand::GPSCollarImport] = [this] {
    // The window is made at the first use and kept, with this window as its parent. Later runs
    // bring the same one forward, and barStatMouseUp uses the pointer to tell whether it is
    // already showing.
    if (!FGPSCollarImport) FGPSCollarImport = new TfrmGPSCollarImport(this);
    FGPSCollarImport->show();
    FGPSCollarImport->raise();
  };
  t[TzkCommand::Coords] = [this] {
    // The host is declared before the form because the form is given a reference to it. Locals are
    // destroyed in reverse order, so the form goes first.
    TzkCoordsFormViewerHost host(*gisMap);
    TfrmCoords frm(host, this);
    frm.ShowModal();
  };
  t[TzkCommand::SameByarFormVisible] = [this] {
    // Asks for the opposite of what the legend reports, so the same command opens and closes the
    // window.
    FLegend->SetSameByarFormVisible(!FLegend->SameByarFormVisible());
  };
  // Layer check commands: run the operations, then show what they logged when it holds anything.
  const auto layersCheck = [this](std::function<QStringList(TzkLayersCheck &)> run) {
    return [this, run] {
      // A new check object for this run, so its log holds nothing from an earlier command.
      TzkLayersCheck check(this);
      const QStringList log = run(check);
      // Joining without a separator tests the content and not the number of lines: a log of two
      // empty strings joins to an empty text and shows nothing, while one empty line and one
      // message are shown, joined with line breaks.
      if (!log.join(QString()).isEmpty()) MessageDlgLocalized(log.join(QLatin1Char('\n')), mtInformation, {mbOK});
    };
  };
  t[TzkCommand::FixServerId] = layersCheck([](TzkLayersCheck &c) {
    c.FixServerId(zkProgress(zkDefs));
    return c.Log();
  });
  // The parents are checked only after a repair that ran. CheckParents starts a new log, so the
  // repair's report is kept and shown first.
  t[TzkCommand::FixShapesCheckParents] = layersCheck([](TzkLayersCheck &c) {
    // A false result ends the command with what the repair logged, and the parents are left
    // unchecked.
    if (!c.FixShapes(zkProgress(zkDefs))) return c.Log();
    // This has to be a copy taken before CheckParents, after which Log no longer gives the
    // repair's lines.
    QStringList log = c.Log();
    // An empty log is the user's No: nothing was repaired, and nothing is reported.
    const bool repairRan = !log.isEmpty();
    const bool parentsSet = c.CheckParents(zkProgress(zkDefs));
    log << c.Log();
    // At this point c.Log() is the parents' log. With one line from the repair, a successful check
    // and nothing logged by it, the user sees two lines: the report and the text that the parents
    // are updated. One line logged by the check replaces that closing text.
    if (repairRan && parentsSet && c.Log().isEmpty()) log << TxtParentsUpdated();
    return log;
  });
  t[TzkCommand::FixShapes4All] = layersCheck([](TzkLayersCheck &c) {
    c.FixShapes4All(zkProgress(zkDefs));
    return c.Log();
  });
  t[TzkCommand::ProjectOpen] = [this] { FLegend->ProjectOpen(); };
  t[TzkCommand::ProjectOpenGroup] = [this] { FLegend->ProjectOpenGroup(); };
  t[TzkCommand::ProjectSaveAs] = [this] { FLegend->ProjectSaveAs(); };
  t[TzkCommand::ProjectSaveAsGroup] = [this] { FLegend->ProjectSaveAsGroup(); };
  t[TzkCommand::ProjectSaveAsInstallation] = [this] { FLegend->ProjectSaveAsInstallation(); };
  t[TzkCommand::LayerRefSysForm] = [this] { FLegend->LayerRefSysForm(); };
  t[TzkCommand::SaveAsKML] = [this] { FLegend->SaveAsKML(); };
  t[TzkCommand::SaveAsImage] = [this] { FLegend->SaveAsImage(); };
  t[TzkCommand::SaveAsXLS] = [this] {
    // The layer to save is the one that owns the grid's shape. Without a shape the command does
    // nothing.
    if (TGIS_Shape *shp = gridShape()) FLegend->SaveAsXLS(shp->Layer());
  };
  t[TzkCommand::AddThemeWMS] = [this] { FLegend->AddThemeWMS(); };
  t[TzkCommand::AddBetesLandsIndelning] = [this] { FLegend->AddBetesLandsIndelning(true); };
  t[TzkCommand::AddThemeWMSVMI] = [this] { FLegend->AddThemeWMSVMI(); };
  t[TzkCommand::AddThemeWMSLSTRiks] = [this] { FLegend->AddThemeWMSLSTRiks(); };
  t[TzkCommand::AddThemeWMSFornsok] = [this] { FLegend->AddThemeWMSFornsok(); };
  t[TzkCommand::AddThemeWMSMiljoDataPortalen] = [this] { FLegend->AddThemeWMSMiljoDataPortalen(); };
  t[TzkCommand::AddThemeWMSNatura2000] = [this] { FLegend->AddThemeWMSNatura2000(); };
  t[TzkCommand::AddThemeWMSLSTKvalFakt] = [this] { FLegend->AddThemeWMSLSTKvalFakt(); };
  t[TzkCommand::AddThemeWMSLSTMiljoKvalitetsNormer] = [this] { FLegend->AddThemeWMSLSTMiljoKvalitetsNormer(); };
  t[TzkCommand::AddThemeWMSLSTMiljoProblem] = [this] { FLegend->AddThemeWMSLSTMiljoProblem(); };
  t[TzkCommand::AddThemeWMSLSTRiskBedomningar] = [this] { FLegend->AddThemeWMSLSTRiskBedomningar(); };
  t[TzkCommand::AddThemeWMSLSTStatusKlassningar] = [this] { FLegend->AddThemeWMSLSTStatusKlassningar(); };
  t[TzkCommand::AddThemeWMSLSTMiljoData] = [this] { FLegend->AddThemeWMSLSTMiljoData(); };
  t[TzkCommand::AddThemeWMSLSTVindbrukskollen] = [this] { FLegend->AddThemeWMSLSTVindbrukskollen(); };
  t[TzkCommand::AddThemeWMSSKSBiotopSkydd] = [this] { FLegend->AddThemeWMSSKSBiotopSkydd(); };
  t[TzkCommand::AddThemeWMSSKSSumpskogar] = [this] { FLegend->AddThemeWMSSKSSumpskogar(); };
  t[TzkCommand::AddThemeWMSSKSNyckelbiotoper] = [this] { FLegend->AddThemeWMSSKSNyckelbiotoper(); };
  t[TzkCommand::AddThemeWMSSKSNyckelbiotoperSkogsbruk] = [this] { FLegend->AddThemeWMSSKSNyckelbiotoperSkogsbruk(); };
  t[TzkCommand::AddThemeWMSSKSNVAvtal] = [this] { FLegend->AddThemeWMSSKSNVAvtal(); };
  t[TzkCommand::AddThemeWMSSKSAvvAnmal] = [this] { FLegend->AddThemeWMSSKSAvvAnmal(); };
  t[TzkCommand::AddThemeWMSSKSAvvUtford] = [this] { FLegend->AddThemeWMSSKSAvvUtford(); };
  t[TzkCommand::AddThemeWMSSKSSkogOchHistoria] = [this] { FLegend->AddThemeWMSSKSSkogOchHistoria(); };
  t[TzkCommand::AddThemeWMSSKSNaturVarden] = [this] { FLegend->AddThemeWMSSKSNaturVarden(); };
  t[TzkCommand::AddThemeWMSVidezizozaRenskotselomradet] = [this] { FLegend->AddThemeWMSVidezizozaRenskotselomradet(); };
  t[TzkCommand::AddThemeWMSNorgeReinDrift] = [this] { FLegend->AddThemeWMSNorgeReinDrift(); };
  t[TzkCommand::AddThemeWMSNorgeTopo] = [this] { FLegend->AddThemeWMSNorgeTopo(); };
  t[TzkCommand::AddThemeWMSSGUBerg] = [this] { FLegend->AddThemeWMSSGUBerg(); };
  t[TzkCommand::AddThemeWMSSGUFysik] = [this] { FLegend->AddThemeWMSSGUFysik(); };
  t[TzkCommand::AddThemeWMSSGUGV] = [this] { FLegend->AddThemeWMSSGUGV(); };
  t[TzkCommand::AddThemeWMSSGUJordart] = [this] { FLegend->AddThemeWMSSGUJordart(); };
  t[TzkCommand::AddThemeWMSSGUMarin] = [this] { FLegend->AddThemeWMSSGUMarin(); };
  t[TzkCommand::AddThemeWMSSGUMinInfo] = [this] { FLegend->AddThemeWMSSGUMinInfo(); };
  t[TzkCommand::ImgGeoRef] = [this] {
    // The map tool stays as it is; the window gives the zoom tool back when it is done.
    TfrmImgGeoRef *frm = FLegend->ImgGeoRef();
    frm->FbtnButton2Restore = tbMapZoom;
    frm->show();
    frm->raise();
  };
  t[TzkCommand::AddByn] = [this] { FLegend->AddByn(); };
  t[TzkCommand::AddBakgrunder] = [this] {
    // The node may be null, and then there is nothing to expand or select. The refresh after the
    // block happens in both cases.
    if (QTreeWidgetItem *node = FLegend->AddBakgrunder()) {
      node->setExpanded(true);
      FLegend->Tree()->setCurrentItem(node);
    }
    FLegend->Refresh();
  };
  t[TzkCommand::AddSverige] = [this] {
    // A false result is taken as a missing map, and the message names the data root so the user
    // knows where it was looked for.
    if (!FLegend->AddSverige(true))
      MessageDlgLocalized(TxtNoSwedenMap().arg(zkDefs->Env()->DataRoot()), mtInformation, {mbOK});
  };
  t[TzkCommand::AddPublicData] = [this] { FLegend->AddPublicData(); };
  t[TzkCommand::AddByar] = [this] { FLegend->AddByar(); };
  t[TzkCommand::AddByGrans] = [this] { FLegend->AddByGrans(); };
  t[TzkCommand::AddSMHI2018] = [this] { FLegend->AddSMHI2018(); };
  t[TzkCommand::AddSMHISnow] = [this] { FLegend->AddSMHISnow(); };
  t[TzkCommand::OmvarldAdd] = [this] { FLegend->OmvarldAdd(true); };
  t[TzkCommand::MinaArsTider] = [this] { FLegend->MinaArsTider(); };
  t[TzkCommand::PosDB] = [this] { FLegend->PosDB(); };
  t[TzkCommand::WRAMInfo] = [this] {
    const QString sDir = TfrmWRAMInfo::FetchedDir(this);
    // An empty folder name ends the command silently. Otherwise the folder goes to the same call
    // that the collar layer command makes with an empty list.
    if (!sDir.isEmpty()) FLegend->GPSCollarLayer({sDir});
  };
  t[TzkCommand::GPSCollar] = [this] { FLegend->GPSCollar(panMap); };
  t[TzkCommand::LandUse] = [this] { FLegend->LandUse(); };
  t[TzkCommand::BrownianBridges] = [this] { FLegend->BrownianBridges(); };
  t[TzkCommand::ArstidsBeskrivning] = [this] { FLegend->ArstidsBeskrivning(); };
  t[TzkCommand::Manualer] = [this] {
    FLegend->Manualer();
    // Without the manuals' folder the table of contents asks nothing: the command says why.
    const QString dir = zkDefs->Env()->DataRoot() + QStringLiteral("/Manualer");
    // The folder is tested here after the call, so the message adds to what the legend did and
    // appears only when the folder is missing.
    if (!QFileInfo(dir).isDir()) MessageDlgLocalized(TxtNoManuals().arg(dir), mtInformation, {mbOK});
  };
  t[TzkCommand::NILS] = [this] {
    TzkNILS nils(this);
    nils.Execute();
  };
  t[TzkCommand::DoExport] = [this] { FLegend->DoExport(); };
  t[TzkCommand::BackUp] = [this] { FLegend->BackUp(); };
  t[TzkCommand::Replica] = [this] { FLegend->Replica(); };
  t[TzkCommand::ReplicaArcGISServer] = [this] { FLegend->ReplicaArcGISServer(); };
  t[TzkCommand::ReplicaSamrad] = [this] { FLegend->ReplicaSamrad(); };
  t[TzkCommand::ReplicaBetMarHist] = [this] { FLegend->ReplicaBetMarHist(); };
  t[TzkCommand::ImgCat4SameBy] = [this] { FLegend->ImgCat4SameBy(); };
  t[TzkCommand::ImgCat4SameByar] = [this] { FLegend->ImgCat4SameByar(); };
  t[TzkCommand::ClipBySameBy] = [this] {
    // The form lives on the stack for the length of exec, so nothing of it remains after closing.
    // The ArcGIS server command works the same way.
    TfrmClipBySameBy frm(this);
    frm.exec();
  };
  t[TzkCommand::VAZAVEZAShowForm] = [this] { FLegend->VAZAVEZAShowForm(); };
  // The argument chooses between my own village (true) and all of them (false).
  t[TzkCommand::VAZAVEZAAddMinBy] = [this] { VAZAVEZAAdd(true); };
  t[TzkCommand::VAZAVEZAAddByar] = [this] { VAZAVEZAAdd(false); };
  // The first flag picks the TKP module (true) or the RBPIS module (false); the second says
  // whether its window opens after the data is added.
  t[TzkCommand::AddTKP] = [this] { ModuleAdd(true, false); };
  t[TzkCommand::AddAndShowTKP] = [this] { ModuleAdd(true, true); };
  t[TzkCommand::AddRBPIS] = [this] { ModuleAdd(false, false); };
  // Here the first flag picks MIR (true) or MOF (false). The second is left out where no window is
  // wanted.
  t[TzkCommand::AddMOF] = [this] { ModuleAddMOF(false); };
  t[TzkCommand::AddMIR] = [this] { ModuleAddMOF(true); };
  t[TzkCommand::AddAndShowMOF] = [this] { ModuleAddMOF(false, true); };
  t[TzkCommand::AddAndShowMIR] = [this] { ModuleAddMOF(true, true); };
  t[TzkCommand::AddAndShowRBPIS] = [this] { ModuleAdd(false, true); };
  t[TzkCommand::ArcGISServer] = shell(TfrmArcGISServer::Built, [this] {
    TfrmArcGISServer frm(this);
    frm.exec();
  });
  t[TzkCommand::TimeAnimation] = shell(TfrmTimeAnimation::Built, [this] { TfrmTimeAnimation::CreateAndShow(this); });
  t[TzkCommand::Settings] = [this] { actSettingsExecute(); };
  t[TzkCommand::LiveUpdate] = [this] {
    // A missing fetcher is named first: that the user can mend. Without its window the map stays.
    if (zkDefs->LiveUpdateProgram().isEmpty()) return;
    if (!TzkFTPFolders::FormBuilt) {
      MessageNotBuilt(FsRunningCaption);
      return;
    }
    // Reached with a fetcher program found and its window built; both tests come first because a
    // start closes this window.
    zkDefs->LiveUpdate();
  };
  t[TzkCommand::VideoFramesFormShow] = shell(TfrmVideoFrames::Built, [] { zkDefs->VideoFramesFormShow(); });
  t[TzkCommand::RestoreMinimizedForms] = [this] { RestoreMinimizedForms(); };
  t[TzkCommand::SlideIn] = [this] { SlideInToggle(); };
  // Each editing command is paired with the kind of window it opens. The pointers refer to the
  // shared kind constants, so the table itself may vanish after the loop, while the constants must
  // outlive the commands.
  const std::pair<TzkCommand, const TzkMirvaloForm *> editors[] = {
      {TzkCommand::EditPlan, &mfEdit},       {TzkCommand::EditBetMarHist, &mfBetMarHistEdit},
      {TzkCommand::EditSamrad, &mfSamradEdit}, {TzkCommand::EditMOF, &mfMOFEdit},
      {TzkCommand::EditMIR, &mfMIREdit},     {TzkCommand::EditTKP, &mfTKPEdit},
      {TzkCommand::EditRBPIS, &mfRBPISEdit},
  };
  // The pointer is captured by value, so each command keeps its own kind. Inside the loop the name
  // command means the table's key and hides the member function of that name.
  for (const auto &[command, kind] : editors) t[command] = [this, kind] { EditStart(*kind, FsRunningCaption); };
  // The table holds functions and not paths. A folder is thus asked for when the command runs, and
  // a root that changed after the start is followed.
  const std::pair<TzkCommand, QString (*)()> folders[] = {
      {TzkCommand::ExploreMyAppFiles, [] { return zkDefs->MyAppFiles(); }},
      {TzkCommand::ExploreMyAppFiles4Collars, [] { return zkDefs->MyAppFiles4Collars(); }},
      {TzkCommand::ExploreDataRoot, [] { return zkDefs->Env()->DataRoot(); }},
      {TzkCommand::ExploreDataRoot4RBRPlanMinByParent, [] { return zkDefs->Env()->DataRoot4RBRPlanMinByParent(); }},
      {TzkCommand::ExploreTempDir, [] { return zkDefs->TempDir(); }},
      {TzkCommand::ExploreTempLayerShpDirectory, [] { return zkDefs->TempLayerShpDirectory(); }},
      {TzkCommand::ExploreTempLayerPosDBDirectory, [] { return zkDefs->TempLayerPosDBDirectory(); }},
  };
  for (const auto &[command, folder] : folders)
    t[command] = [folder] {
      // The path is read once, so the folder tested, the folder opened and the folder named in the
      // message are the same.
      const QString dir = folder();
      if (QFileInfo(dir).isDir())
        TzkDefs::ExploreDir(dir);
      else
        MessageDlgLocalized(TxtFolderMissing().arg(dir), mtInformation, {mbOK});
    };
}

// The common way in for menu entries, tool buttons, the status bar and the collar header. It
// closes the slide-in panel, looks the target up, remembers the caption and runs the function. An
// Exception from the function is shown as an error and does not leave this method.
void TfrmVelmora::RunCommand(TzkCommand Target, const QString &Caption) {
  // "Lägg till allt från SMHI" runs both of its items, or tells once that they are missing.
  if (Target == TzkCommand::SMHIAdd) {
    const TzkCommand first = TzkCommand::AddSMHI2018, second = TzkCommand::AddSMHISnow;
    // Both are tested before either runs, so a missing one gives a single message and nothing is
    // half done.
    if (!FCommandTargets.count(first) || !FCommandTargets.count(second)) {
      MessageNotBuilt(Caption);
      return;
    }
    // Each of the two goes through the whole method, with its own handling of exceptions. An
    // Exception in the first is therefore shown, and the second still runs.
    RunCommand(first, Caption);
    RunCommand(second, Caption);
    return;
  }
  // A command leaves the slide-in panel, as a menu closes when one chooses elsewhere.
  if (SlideInOpen()) SlideInClose();
  const auto it = FCommandTargets.find(Target);
  // The second test covers an entry that exists but holds no function. Calling an empty
  // std::function throws std::bad_function_call, which the handler below is not written for.
  if (it == FCommandTargets.end() || !it->second) {
    MessageNotBuilt(Caption);
    return;
  }
  // Set before the call, because the shell wrapper, ModuleAdd and the editing commands take the
  // caption for their messages from here.
  FsRunningCaption = Caption;
  try {
    it->second();
  } catch (const Exception &e) {
    // The text of the exception is shown as it stands, so code that throws Exception inside a
    // command should word it for display.
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
  }
}

// Opens an editor in a fixed order: no other editing may be going on, the window must exist and
// support the edit start, it is given the tool buttons, and it is shown only after its own
// preparation succeeds. An earlier step that fails leaves the window unshown.
void TfrmVelmora::EditStart(const TzkMirvaloForm &Kind, const QString &Caption) {
  // The plan editor waits for the map to finish painting: the command does nothing meanwhile.
  if (Kind == mfEdit && gisMap->InPaint()) return;
  TzkMirvaloForms *forms = &planForms();
  // The text is empty when nothing is being edited. Otherwise it opens the message that the other
  // editing must be closed first, so one editor works at a time.
  const QString editing = forms->IsEditing();
  if (!editing.isEmpty()) {
    MessageDlgLocalized(editing + TxtMustCloseFirst(), mtInformation, {mbOK});
    return;
  }
  QWidget *frm = forms->Form(Kind);
  // The cast gives null both when there is no window and when the window is not a TzkEditStart, so
  // the one test below covers the two cases.
  auto *editor = dynamic_cast<TzkEditStart *>(frm);
  if (!editor) {
    MessageNotBuilt(Caption);
    return;
  }
  TzkEditStartButtons buttons;
  // The four module editors are started without the legend, whose field then keeps its default.
  // The editors for the plan, the samråd and the betesmarkshistorik receive it.
  const bool module = Kind == mfMOFEdit || Kind == mfMIREdit || Kind == mfTKPEdit || Kind == mfRBPISEdit;
  if (!module) buttons.Legend = FLegend;
  buttons.EditFunctions = tbEditFunctions;
  buttons.Digit = tbDigit;
  buttons.Button2Restore = tbMapZoom;
  // The buttons are handed over before the preparation, so the editor has them by the time
  // EditStartPrepare runs.
  editor->EditStartButtonsSet(buttons);
  // A false result means that the editor did not get ready; its window then stays as it was.
  if (editor->EditStartPrepare()) frm->show();
}

// Adds one of two modules to the map and leaves the refresh and the optional window to
// moduleAdded. A module that is not built stops here, before its definitions are asked for.
void TfrmVelmora::ModuleAdd(bool bTKP, bool bShow) {
  if (!(bTKP ? TzkTKPDefs::Built : TzkRBPISDefs::Built)) {
    MessageNotBuilt(FsRunningCaption);
    return;
  }
  // Without its database the module adds nothing, and the window still shows: what is missing or
  // outdated is the edit command's table check to say, which can also make the file.
  if (bTKP)
    GetTKPDefs()->Add2Viewer(nullptr, zkProgress(zkDefs));
  else
    GetRBPISDefs()->Add2Viewer(nullptr, zkProgress(zkDefs));
  // The window to show has to match the module that was added, so the same flag chooses both.
  moduleAdded(bShow, bTKP ? mfTKPShow : mfRBPISShow);
}

// Does for MOF and MIR what ModuleAdd does for the other two modules, with one difference: a
// missing database file ends the command with a message, and neither data nor window follows.
void TfrmVelmora::ModuleAddMOF(bool bMIR, bool bShow) {
  // The two getters return different pointer types. The cast gives the conditional a common type,
  // the shared base class, which the rest of the method works through.
  TzkMOFDefsAbstract *defs = bMIR ? static_cast<TzkMOFDefsAbstract *>(GetMIRDefs()) : GetMOFDefs();
  // isFile is false for a missing path and also for a directory, so both count as no database.
  if (!QFileInfo(defs->DB()->Path()).isFile()) {
    Questions().MessageBox({mtInformation, QString(), bMIR ? defs->TxtMIRDBMissing() : defs->TxtMOFDBMissing(), {mbOK}, {}, {}});
    return;
  }
  defs->Add2Viewer(nullptr, zkProgress(zkDefs));
  moduleAdded(bShow, bMIR ? mfMIRShow : mfMOFShow);
}

// Narrows the general window registry to the one of the plan. A missing or different registry
// throws instead of returning null, so callers can use the reference untested; within a command
// RunCommand shows the text.
TzkMirvaloForms &TfrmVelmora::planForms() {
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  if (!forms) throw Exception(QStringLiteral("The window registry of the plan is not set"));
  return *forms;
}

void TfrmVelmora::moduleAdded(bool bShow, const TzkMirvaloForm &ShowForm) {
  // This refresh serves the commands that open no window. When a window is shown, a second one
  // follows, since the showing comes after the first.
  FLegend->Refresh();
  if (!bShow) return;
  // A kind without a window is passed over silently; the data has been added by then.
  if (QWidget *frm = planForms().Form(ShowForm)) frm->show();
  FLegend->Refresh();
}

// Adds the group and moves the view to it only if the map was empty before. A user who already has
// layers keeps the place they were looking at.
void TfrmVelmora::VAZAVEZAAdd(bool bMinBy) {
  // Has to be read before the add, which can itself change the count.
  const bool wasEmpty = gisMap->Count() == 0;
  QTreeWidgetItem *group = FLegend->VAZAVEZAAdd(bMinBy, true);
  // The group may be null when nothing was added, and then there is no extent to ask for.
  if (wasEmpty && group) {
    const TGIS_Extent e = FLegend->GroupExtent(group);
    if (!TzkExtents::IsEmptyExtent(e)) gisMap->SetVisibleExtent(e);
  }
}

bool TfrmVelmora::MinimizedFormsExist() {
  // Qt counts a minimized window as visible, so both tests are needed together: the first leaves
  // out windows that were hidden and merely kept their minimized state.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isMinimized()) return true;
  return false;
}

void TfrmVelmora::RestoreMinimizedForms() {
  // Uses the same condition as MinimizedFormsExist, so the entry is offered exactly when this loop
  // has something to restore. Dropping the visibility test would bring hidden windows up.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->isMinimized()) w->showNormal();
}

void TfrmVelmora::mnuExplorePopup() { mnuRestoreMinimizedForms->setVisible(MinimizedFormsExist()); }

// Leaving the form without OK changes nothing in this window. After OK the view settings are
// applied first, and the legend is refreshed afterwards.
void TfrmVelmora::actSettingsExecute() {
  TfrmSettings frm(this);
  if (frm.ShowModal() != mrOk) return;
  ApplyViewSettings();
  FLegend->Refresh();
}

// isHidden tells whether the panel itself was hidden. isVisible would also be false while the main
// window is not showing, and an open panel would then count as closed.
bool TfrmVelmora::SlideInOpen() const { return !swMain->isHidden(); }

// Opens or closes the panel. Size and position are worked out at each opening, because the rows
// and the layout of the header may have changed since the last one.
void TfrmVelmora::SlideInToggle() {
  if (SlideInOpen()) {
    SlideInClose();
    return;
  }
  SlideInFit();
  // The bottom of panCollar is given in panLeft's coordinates and mapped to the window's. With
  // panLeft at (0, 40) and panCollar starting at 30 with a height of 30, the bottom is 59, as
  // QRect counts the last pixel row, and the panel goes to (0, 99).
  swMain->move(panLeft->mapTo(this, QPoint(0, panCollar->geometry().bottom())));
  swMain->show();
  // The panel lies over the other contents of the window, so it has to be lifted above its
  // siblings.
  swMain->raise();
}

void TfrmVelmora::SlideInFit() {
  // As wide as the longest button text and as high as both lists' rows: nothing is cut and
  // nothing scrolls.
  int width = 0, height = 0;
  for (QListWidget *list : {catbMap, catbMisc}) {
    // The frame is drawn on both sides, so it counts twice in the height and in the width.
    const int frame = 2 * list->frameWidth();
    int rows = 0;
    // Hidden rows take no space and are left out of the sum.
    for (int i = 0; i < list->count(); ++i)
      if (!list->isRowHidden(i)) rows += list->sizeHintForRow(i);
    // With a frame width of 1, eight rows of 20 make a list 162 high and five rows one of 102; the
    // panel becomes 264 high.
    list->setFixedHeight(rows + frame);
    height += rows + frame;
    width = std::max(width, list->sizeHintForColumn(0) + frame);
  }
  // The panel is at least 200 wide: a longest text of 150 with its frame gives 152, and the panel
  // still gets 200.
  swMain->setFixedWidth(std::max(width, 200));
  swMain->setFixedHeight(height);
}

// Hides the panel and shows the rows again, so that the next opening starts with the categories
// expanded and SlideInFit measures them in full. It does no harm on a panel that is already
// closed.
void TfrmVelmora::SlideInClose() {
  swMain->hide();
  for (QListWidget *list : {catbMap, catbMisc})
    for (int i = 1; i < list->count(); ++i) list->setRowHidden(i, false);
}

// A click on row 0 closes the panel. A click on another row triggers the action whose object name
// the item carries, which leads on to RunCommand or to whatever else is connected to that action.
void TfrmVelmora::categoryClicked(QListWidget *list, QListWidgetItem *it) {
  if (list->row(it) == 0) {
    // The caption collapses its category, which closes the panel.
    for (int i = 1; i < list->count(); ++i) list->setRowHidden(i, true);
    SlideInClose();
    return;
  }
  QAction *act = findChild<QAction *>(it->data(Qt::UserRole).toString(), Qt::FindDirectChildrenOnly);
  // The panel closes before the action is triggered, so it does not stay on screen behind a modal
  // window that the command opens.
  SlideInClose();
  // A name that matches no action leaves a click that just closes the panel.
  if (act) act->trigger();
}

// Gives the index of the panel under X, which is in the bar's own coordinates, or -1 between and
// beyond the panels. Both edges are excluded: a panel from 100 with a width of 50 answers to 101
// through 149, while 100 and 150 belong to no panel.
int TfrmVelmora::barStatPanelAt(int X) const {
  for (int i = 0; i < barStat->PanelCount(); ++i) {
    const QLabel *p = barStat->Panel(i);
    const int left = p->mapTo(barStat, QPoint(0, 0)).x();
    const int right = left + p->width();
    if (left < X && right > X) return i;
  }
  return -1;
}

// Sets the bar's tool tip from the panel under the pointer. The old tip is cleared first, and
// outside the panels it stays empty.
void TfrmVelmora::barStatMouseMove(int X) {
  barStat->setToolTip(QString());
  QString hint;
  switch (barStatPanelAt(X)) {
    case 0: {
      const int epsg = zkDefs->RefSysEPSG();
      QString name;
      try {
        // The factory may give no system or throw. In both cases the name stays empty and the hint
        // still carries the number.
        if (TGIS_CSCoordinateSystemPtr cs = TGIS_CSFactory::ByEPSG(epsg)) name = cs->WKT();
      } catch (const Exception &) {
        // An unknown code shows with its number alone.
      }
      // The two texts are given to one arg call, which replaces both markers in a single pass.
      // With chained calls a percent sign and digit inside the name could be taken for a marker.
      hint = QStringLiteral("%1 (EPSG:%2)").arg(name, QString::number(epsg));
      break;
    }
    case 1: hint = QStringLiteral("Projekt"); break;
    case 2: hint = QStringLiteral("Klicka för att ange inställningar för Mirvalo"); break;
    case 3: hint = QStringLiteral("Klicka för att hämta filer från Skogsstyrelsens FTP-server"); break;
    case 4: hint = QStringLiteral("Klicka för att öppna en manual"); break;
    case 5: hint = QStringLiteral("Klicka för att hantera filminspelningar"); break;
    default: break;
  }
  barStat->setToolTip(hint);
}

// The left button runs the command of the panel under X. Shift opens the collar import with
// whichever button was released, on a panel or not, so a left click with Shift on panel 2 runs the
// settings first and then the import.
void TfrmVelmora::barStatMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X) {
  if (Button == Qt::LeftButton) {
    // Indexed by panel number, in step with captions below and with the hints in barStatMouseMove.
    // Panels 1 and 6 hold None and do nothing; a panel that is moved or added needs all three
    // changed.
    const TzkCommand targets[] = {TzkCommand::Coords,   TzkCommand::None, TzkCommand::Settings,
                                  TzkCommand::LiveUpdate, TzkCommand::Manualer, TzkCommand::VideoFramesFormShow,
                                  TzkCommand::None};
    const char *captions[] = {"Visa koordinat/punkt", nullptr, "Inställningar", "Mirvalo uppdatering",
                              "Manualer", "Inspelning", nullptr};
    const int panel = barStatPanelAt(X);
    // Keeps -1 and panels past the seven entries away from the arrays.
    if (panel >= 0 && panel < 7 && targets[panel] != TzkCommand::None)
      RunCommand(targets[panel], text(captions[panel]));
  }
  // The pointer is tested first because the window does not exist until its first use. A visible
  // import window is left alone, but a hidden one is shown again.
  if ((Shift & Qt::ShiftModifier) && !(FGPSCollarImport && FGPSCollarImport->isVisible()))
    RunCommand(TzkCommand::GPSCollarImport, QStringLiteral("GPS-halsband import"));
}

// Handles the events of the widgets this window watches. Returning true ends an event here; the
// other paths let the widget go on to process it.
bool TfrmVelmora::eventFilter(QObject *watched, QEvent *event) {
  const auto type = event->type();
  // The text is shortened to the label's width, so it has to be worked out again when that width
  // changes.
  if (watched == lblLayerSelected && type == QEvent::Resize) lblLayerSelectedElide();
  // The ToParent events follow an explicit show or hide of the button itself. Plain show and hide
  // events also arrive when the whole window appears or disappears, and the action must not follow
  // those.
  if (watched == tbDigit && (type == QEvent::ShowToParent || type == QEvent::HideToParent))
    FactDigit->setVisible(type == QEvent::ShowToParent);
  if ((watched == panObjSelected || watched == labObjSelected || watched == gisObj) &&
      type == QEvent::MouseButtonRelease) {
    gisObjClick();
    // False lets the clicked widget have the release as well, unlike the header clicks below,
    // which end here.
    return false;
  }
  if (watched == imgMainMenu && type == QEvent::MouseButtonRelease) {
    // Called directly and not through RunCommand, which closes an open panel before it runs
    // anything; the toggle would then find it closed and open it again.
    SlideInToggle();
    return true;
  }
  if ((watched == panCollar || watched == imgCollar || watched == lblCollar) && type == QEvent::MouseButtonRelease) {
    // The label's own text serves as the caption, so a message about the command uses the words
    // the user clicked on.
    RunCommand(TzkCommand::GPSCollarLayer, lblCollar->text());
    return true;
  }
  auto *w = qobject_cast<QWidget *>(watched);
  // Takes in the bar and its direct children. The test of the type comes before the cast below,
  // which is valid for these two mouse events.
  if (w && (w == barStat || w->parentWidget() == barStat) &&
      (type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
    auto *me = static_cast<QMouseEvent *>(event);
    // Brings a position within a panel into the bar's coordinates, which barStatPanelAt expects.
    // For the bar itself the mapping changes nothing.
    const QPoint pos = w->mapTo(barStat, me->position().toPoint());
    // A panel ignores the event and it comes to the bar again: the panel's turn counts.
    const bool again = w == barStat && barStat->childAt(pos) && barStat->childAt(pos)->parentWidget() == barStat;
    // Qt passes an ignored mouse event on to the parent, so one click on a panel can arrive twice.
    // Without this test its command would run twice. A click on the bare bar has no child under it
    // and is handled at the bar's own turn.
    if (!again) {
      if (type == QEvent::MouseMove)
        barStatMouseMove(pos.x());
      else
        barStatMouseUp(me->button(), me->modifiers(), pos.x());
    }
  }
  // Mouse events on the status bar also end up here, so the bar and its panels keep their normal
  // handling.
  return QMainWindow::eventFilter(watched, event);
}
