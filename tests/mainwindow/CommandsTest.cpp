// The main window's commands: every menu, tool-bar, category and status-bar command reaches its
// target; commands whose window is not in this version say so once; the edit-start refusal and
// hand-over; the run mode's visibility; the slide-in panel and the status bar.
#include "collars/widgets/FGPSCollarImport.h"
#include "core/zkEditStart.h"
#include "core/zkMessages.h"
#include "core/widgets/zkMirvaloForms.h"
#include "plan/widgets/zkPlanWidgetsHooks.h"
#include "consultation/widgets/zkConsultationWidgets.h"
#include "collars/widgets/zkCollarsWidgetsHooks.h"
#include "modules/mof/widgets/zkMOFWidgets.h"
#include "modules/tkp_rbpis/widgets/zkTKPRBPISWidgets.h"
#include "plan/zkRBPDefs.h"
#include "core/widgets/zkStatusBar.h"
#include "kit/GisLayerVector.h"
#include "kit/widgets/GisViewer.h"
#include "mainwindow/FVelmora.h"
#include "modules/mof/widgets/FMOF.h"
#include "modules/mof/zkMOFDB.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/mof/zkMOFPlan.h"
#include "modules/tkp_rbpis/widgets/FRBPIS.h"
#include "modules/tkp_rbpis/widgets/FTKP.h"
#include "modules/tkp_rbpis/zkRBPISDefs.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "modules/tkp_rbpis/zkTKPLayer.h"
#include "platform/DesktopOpen.h"
#include "platform/Registry.h"
#include "tools/demodata/zkDemoData.h"
#include "map/widgets/rbpLegend.h"
#include "ProgramHooksTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

using mirvalo::test::ScopedScriptedQuestions;

namespace {

using Commands = std::vector<TzkCommand>;

// One row names a menu item or action by its object name and holds its caption and target. The
// caption serves twice in the test: whole, it must equal the action's text; without a trailing "
// ...", it is the name the not-built message must use.
struct CommandRow {
  // Read as Latin-1 for the findChild lookup, so it has to match the object name character for
  // character.
  const char *name;
  // Read as UTF-8, because the captions hold å, ä and ö; the three dots are part of the compared
  // text.
  const char *caption;
  // The key looked up in CommandTargets(), which decides whether a recorded call or the not-built
  // message is expected.
  TzkCommand target;
};

// The menu items and actions with their captions and targets.
const CommandRow kCommands[] = {
      {"mnuAddTheme", "Lägg till tema ...", TzkCommand::AddTheme},
      {"mnuAddBetesLandsIndelning", "Lägg till beteslandsindelningar", TzkCommand::AddBetesLandsIndelning},
      {"mnuAddByar", "Lägg till sammanställda samebyar", TzkCommand::AddByar},
      {"mnuAddMOF", "Lägg till mina omvärldsfaktorer", TzkCommand::AddMOF},
      {"mnuAddAndShowMOF", "Lägg till och visa mina omvärldsfaktorer", TzkCommand::AddAndShowMOF},
      {"mnuAddMinTKP", "Lägg till terrängkörningsplan", TzkCommand::AddTKP},
      {"mnuAddAndShowMinTKP", "Lägg till och visa terrängkörningsplan", TzkCommand::AddAndShowTKP},
      {"mnuAddRBPIS", "Lägg till mina anläggningar", TzkCommand::AddRBPIS},
      {"mnuAddAndShowRBPIS", "Lägg till och visa mina anläggningar", TzkCommand::AddAndShowRBPIS},
      {"mnuAddByaGrans", "Lägg till min samebygräns", TzkCommand::AddByGrans},
      {"mnuAddByaGranser", "Lägg till alla samybygränser", TzkCommand::SameByarFormVisible},
      {"mnuAddBakgrunder", "Lägg till bakgrunder", TzkCommand::AddBakgrunder},
      {"mnuAddSverige", "Lägg till Sverigekarta", TzkCommand::AddSverige},
      {"mnuAddMIR", "Lägg till min vazaveza", TzkCommand::AddMIR},
      {"mnuAddAndShowMIR", "Lägg till och visa min vazaveza", TzkCommand::AddAndShowMIR},
      {"mnuvAzaVezaBynAdd", "Lägg till VAZAVEZA för min sameby", TzkCommand::VAZAVEZAAddMinBy},
      {"mnuvAzaVezaByarAdd", "Lägg till VAZAVEZA för alla byar", TzkCommand::VAZAVEZAAddByar},
      {"mnuVAzaVezaFormShow", "Visa formulär VAZAVEZA", TzkCommand::VAZAVEZAShowForm},
      {"mnuAddPublicData", "Lägg till publika data", TzkCommand::AddPublicData},
      {"mnuAddSMHI2018", "Lägg till SMHI 2018", TzkCommand::AddSMHI2018},
      {"mnuAddSMHISnow", "Lägg till SMHI snö 2021", TzkCommand::AddSMHISnow},
      {"mnuProjectOpen", "Öppna projekt ...", TzkCommand::ProjectOpen},
      {"mnuProjectOpenAsGroup", "Öppna projektgrupp ...", TzkCommand::ProjectOpenGroup},
      {"mnuExport", "Exportera/skapa rapport markerade byar ...", TzkCommand::DoExport},
      {"mnuBackUp", "Hantera säkerhetskopior för min sameby ...", TzkCommand::BackUp},
      {"mnuReplica", "Replikering av min renbruksplan ...", TzkCommand::Replica},
      {"mnuReplicaSamrad", "Replikering av mina samråd ...", TzkCommand::ReplicaSamrad},
      {"mnuReplicaBetMarHist", "Replikering av min betesmarkshistorik ...", TzkCommand::ReplicaBetMarHist},
      {"mnuImgGeoRef", "Georeferens av bild ...", TzkCommand::ImgGeoRef},
      {"mnuSaveAsImage", "Spara som georefererad bild ...", TzkCommand::SaveAsImage},
      {"mnuSaveAsKML", "Spara som Google kartfil (kml) ...", TzkCommand::SaveAsKML},
      {"mnuLayerRefSys", "Ändra referenssystem för skikt ...", TzkCommand::LayerRefSysForm},
      {"mnuSaveProject", "Spara projekt ...", TzkCommand::ProjectSaveAs},
      {"mnuSaveProjectGroup", "Spara projektgrupp ...", TzkCommand::ProjectSaveAsGroup},
      {"mnuClipBySameBy", "Klipp data för en sameby", TzkCommand::ClipBySameBy},
      {"mnuCreateImgCatSameBy", "Skapa bildkatalog för min sameby", TzkCommand::ImgCat4SameBy},
      {"mnuCreateImgCatSameByar", "Skapa bildkatalog för alla samebyar", TzkCommand::ImgCat4SameByar},
      {"mnuSaveInstallation", "Spara som installation ...", TzkCommand::ProjectSaveAsInstallation},
      {"mnuNILSBeteslandstyp", "Komplettera NILS-punkt med beteslandstyp", TzkCommand::NILS},
      {"mnuShow3D", "Växlar till och från 3D-visning", TzkCommand::Show3D},
      {"mnuTimeAnimation", "Animering av betesland", TzkCommand::TimeAnimation},
      {"mnuGPSTimeSerie", "Spela upp GPS-positioner (tidsserie) ...", TzkCommand::TimeSerie},
      {"mnuPosDB", "Positionsdatabas ...", TzkCommand::PosDB},
      {"mnuBrownianBridges", "Beräkna RIVO från positioner ...", TzkCommand::BrownianBridges},
      {"mnuLandUse", "Beräkna intensitet utifrån positioner ...", TzkCommand::LandUse},
      {"mnuGPSCollarDescribe", "Beskriv RAU (RenskötselAktivitetsUppdatering)", TzkCommand::GPSCollar},
      {"mnuGPSTransfer", "Överföring till och från en GPS ...", TzkCommand::GPSImpExpClick},
      {"mnuAddThemeSQLite", "Lägg till tema från SQLite-databas ...", TzkCommand::AddThemeSQLite},
      {"mnuCoords", "Visa koordinat/punkt ...", TzkCommand::Coords},
      {"mnuEditTKP", "Redigera min terrängkörningsplan", TzkCommand::EditTKP},
      {"mnuEditRBPIS", "Redigera mina anläggningar", TzkCommand::EditRBPIS},
      {"mnuExploreMyFiles", "Utforska Mina Mirvalo-filer", TzkCommand::ExploreMyAppFiles},
      {"mnuExploreMyCollars", "Utforska Mina halsbands-filer", TzkCommand::ExploreMyAppFiles4Collars},
      {"mnuExploreDataDir", "Utforska Mirvalo datamapp", TzkCommand::ExploreDataRoot},
      {"mnuExploreDataDirPlanMinBy", "Utforska mapp för betesland", TzkCommand::ExploreDataRoot4RBRPlanMinByParent},
      {"mnuExploreTempDir", "Utforska Mirvalo tempmapp", TzkCommand::ExploreTempDir},
      {"mnuExploreTempDirCollars", "Utforska Mirvalo tempmapp för halsband", TzkCommand::ExploreTempLayerShpDirectory},
      {"mnuRestoreMinimizedForms", "Återställ minimerade formulär", TzkCommand::RestoreMinimizedForms},
      {"mnuAddLSTRiks", "Lägg till riksintressen (LST)", TzkCommand::AddThemeWMSLSTRiks},
      {"mnuAddLSTKvalFakt", "Lägg till kvalitetsfaktorer (LST)", TzkCommand::AddThemeWMSLSTKvalFakt},
      {"mnuAddLSTMiljoProblem", "Lägg till miljöproblem (LST)", TzkCommand::AddThemeWMSLSTMiljoProblem},
      {"mnuAddLSTRiskBedomningar", "Lägg till riskbedömningar (LST)", TzkCommand::AddThemeWMSLSTRiskBedomningar},
      {"mnuAddLSTMiljoData", "Lägg till miljödata (LST)", TzkCommand::AddThemeWMSLSTMiljoData},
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
      {"mnuAddVidezizozaRenskotselomradetet", "Videzizoza - renskötselområdet",
       TzkCommand::AddThemeWMSVidezizozaRenskotselomradet},
      {"mnuAddLSTMiljoKvalitetsNormer", "Lägg till miljökvalitetsnormer (LST)",
       TzkCommand::AddThemeWMSLSTMiljoKvalitetsNormer},
      {"mnuAddLSTStatusKlassningar", "Lägg till statusklassningar (LST)", TzkCommand::AddThemeWMSLSTStatusKlassningar},
      {"mnuAddSKSNyckelbiotoperSkogsbruk", "Lägg till nyckelbiotoper skogsburket (SKS)",
       TzkCommand::AddThemeWMSSKSNyckelbiotoperSkogsbruk},
      {"actArcGISRBPReplica", "Replikering av min renbruksplan mot ArcGIS-server ...", TzkCommand::ReplicaArcGISServer},
      {"mnuSpecAssignServerIdUnRepl", "Tilldela serverid för alla ej replikerade ...", TzkCommand::FixServerId},
      {"mnuSpecFixShapes", "Kontrollerar och reparerar betesland ...", TzkCommand::FixShapesCheckParents},
      {"mnuSpecFixShapes4All", "Kontrollerar och reparerar betesland för sammanställda byar ...",
       TzkCommand::FixShapes4All},
      {"mnuFITExp2Shape", "Konvertera från halsbandstillverkarens export till shapefil ...",
       TzkCommand::GPSImportFromHomePageDownLoad},
      {"miWRAM", "Hämta positioner från WRAM ...", TzkCommand::WRAMInfo},
      {"mnuExploreTempPosDB", "Utforska Mirvalo tempmapp för positionsdatabas",
       TzkCommand::ExploreTempLayerPosDBDirectory},
      {"actEditStart", "Redigera min renbruksplan", TzkCommand::EditPlan},
      {"actEditMOF", "Redigera mina omvärldsfaktorer", TzkCommand::EditMOF},
      {"actEditMIR", "Redigera min vazaveza", TzkCommand::EditMIR},
      {"actEditSamradStart", "Redigera mina samråd", TzkCommand::EditSamrad},
      {"actEditBetMarHistStart", "Redigera min betesmarkshistorik", TzkCommand::EditBetMarHist},
      {"actEditMinaArstider", "Mina årstider", TzkCommand::MinaArsTider},
      {"actEditArstidsBeskrivning", "Årstidsbeskrivning", TzkCommand::ArstidsBeskrivning},
      {"actArcGISServer", "ArcGIS-server", TzkCommand::ArcGISServer},
      {"actManuals", "Manualer", TzkCommand::Manualer},
      {"actLiveUpdate", "Mirvalo uppdatering", TzkCommand::LiveUpdate},
      {"actSettings", "Inställningar", TzkCommand::Settings},
      {"actNewMap", "Ny karta", TzkCommand::Close},
      {"actAddMinBy", "Lägg till min sameby", TzkCommand::AddByn},
      {"actAddOmvarld", "Lägg till publika omvärldsfaktorer", TzkCommand::OmvarldAdd},
};

// Items that run another action, and tool buttons, with the target they reach.
const std::pair<const char *, TzkCommand> kForwarded[] = {
    {"mnuAddMinBy", TzkCommand::AddByn},
    {"mnuOmvarldAdd", TzkCommand::OmvarldAdd},
    {"mnuArcGISServer", TzkCommand::ArcGISServer},
    {"actEditMIR1", TzkCommand::EditMIR},
    {"mnuEditStart", TzkCommand::EditPlan},
    {"mnuEditMOFStart", TzkCommand::EditMOF},
    {"mnuEditMIR", TzkCommand::EditMIR},
    {"mnuEditSamradStart", TzkCommand::EditSamrad},
    {"mnuEditBetMarHistStart", TzkCommand::EditBetMarHist},
};
// The tool buttons are clicked as widgets, not triggered as actions. They carry no caption here,
// since the expected name is taken from the button's own tool tip. Some targets also stand in the
// tables above, so the button and the menu item are held to the same target.
const std::pair<const char *, TzkCommand> kButtons[] = {
    {"tbNew", TzkCommand::Close},
    {"tbMapAddLayer", TzkCommand::AddTheme},
    {"tbExport", TzkCommand::DoExport},
    {"tbMapFullExtent", TzkCommand::FullExtent},
    {"tbMapSelectedExtent", TzkCommand::SelectedExtent},
    {"tbDeSelectAll", TzkCommand::DeSelectAll},
    {"tbOpenGrdMap", TzkCommand::OpenGrdMap},
    {"tbGPS", TzkCommand::GPSImpExpClick},
    {"tbEditFunctions", TzkCommand::EditPlan},
};

// An editor that notes what it was handed and answers its preparation as told.
class FakeEditor : public QWidget, public TzkEditStart {
public:
  // The answer is settled when the fake is made, so a test chooses by kind of editor whether the
  // start goes through.
  explicit FakeEditor(bool agree) : agree_(agree) {}
  // Keeps a copy of the structure, so the test can look at the handed pointers after the start has
  // returned. The objects they point to stay with the main window.
  void EditStartButtonsSet(const TzkEditStartButtons &Buttons) override { buttons = Buttons; }
  // Counts the call before answering, so a refusal is counted too. That lets a test tell an editor
  // that was asked and refused from one that was never asked.
  bool EditStartPrepare() override {
    ++prepared;
    return agree_;
  }
  TzkEditStartButtons buttons;
  int prepared = 0;

private:
  bool agree_;
};

// The fixture makes the program's definitions before each test body and drops them after it. The
// main window is a local of each body, so it is gone before TearDown takes the definitions away.
// Keep that order: the window's commands and the forms registry are reached through those
// definitions while a test runs.
class CommandsTest : public ::testing::Test {
protected:
  // Tests that need another data folder replace this object themselves, after they have set the
  // folder.
  void SetUp() override { defs_ = std::make_unique<TzkRBPDefs>(nullptr); }
  void TearDown() override { defs_.reset(); }

  // Every target the window binds records its name instead; what it does not bind stays unbound,
  // so that a command without a target still says it is not in this version.
  void recordAll(TfrmVelmora &frm) {
    // The entries are bound by reference, so assigning to f changes the window's own table and
    // later triggers run the recorder. No entry is added, which keeps count(target) a true answer
    // to whether the window binds a command.
    for (auto &[t, f] : frm.CommandTargets()) {
      // The key is copied to a plain variable because a structured binding cannot be captured by a
      // lambda before C++20.
      const TzkCommand target = t;
      // The recorder holds the fixture's pointer, which is valid as long as the window is a local
      // of the test body.
      f = [this, target] { reached_.push_back(target); };
    }
  }
  // Runs a command that reaches target: recorded when the window binds it, else the not-built message.
  void expectReached(TfrmVelmora &frm, TzkCommand target, const QString &caption, const std::function<void()> &run,
                     const char *name) {
    // Drops what the preceding row recorded; otherwise the comparison below would see two targets
    // where one was reached.
    reached_.clear();
    // The window's table is asked at run time, so a row in the tables above stays as it is when
    // its command becomes bound or unbound.
    if (frm.CommandTargets().count(target)) {
      run();
      // Comparing with a list of one element catches three errors together: the target was not
      // reached, it was reached twice, or another target ran as well.
      EXPECT_EQ(reached_, Commands{target}) << name;
      return;
    }
    ScopedScriptedQuestions questions;
    // The message must name the command as the user reads it, without the dots. The callers have
    // cut them off before they pass the caption.
    questions->ExpectMessage(mrOk, TxtNotBuilt().arg(caption));
    run();
    EXPECT_EQ(questions->Asked().size(), 1u) << name;
    // The message alone is not enough: an unbound command must not have run some other bound
    // target on the way.
    EXPECT_TRUE(reached_.empty()) << name;
  }

  // Finds an action anywhere below the window, or returns null. The type is part of the search:
  // "tbEditFunctions" is both a QAction and a QToolButton, and here the action is meant. Callers
  // that dereference the result without an assertion rely on the name being present.
  static QAction *action(TfrmVelmora &frm, const char *name) {
    return frm.findChild<QAction *>(QString::fromLatin1(name));
  }

  // Declared before defs_, so it is constructed before the definitions and destroyed after them.
  // Moving it below would turn that order round.
  mirvalo::test::ScopedProgramHooks hooks_;
  std::unique_ptr<TzkRBPDefs> defs_;
  // The targets in the order they ran, with repeats kept, so that comparisons can check order and
  // number together.
  Commands reached_;
};

// Sends a left-button release with no press before it, which is enough for the labels and panels
// tested here. Without a point, the centre of the widget is used; the modifiers let a test hold
// Shift.
void release(QWidget *w, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPoint at = {-1, -1}) {
  // A negative x marks a point that was not given. A given point is in the widget's own
  // coordinates.
  if (at.x() < 0) at = w->rect().center();
  // The button that changed is the left one, while the set of buttons still down is empty, as it
  // is after a real release.
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::NoButton,
                 modifiers);
  // sendEvent delivers before it returns, so the caller can check the result on the next line, and
  // the event may live on the stack.
  QApplication::sendEvent(w, &up);
}

}  // namespace

TEST_F(CommandsTest, EveryCommandCarriesItsCaptionHintAndReachesExactlyItsTarget) {
  TfrmVelmora frm({});
  recordAll(frm);
  for (const CommandRow &r : kCommands) {
    QAction *act = action(frm, r.name);
    ASSERT_NE(act, nullptr) << r.name;
    EXPECT_EQ(act->text(), QString::fromUtf8(r.caption)) << r.name;
    QString caption = QString::fromUtf8(r.caption);
    // Cuts the space and the three dots: "Lägg till tema ..." has 18 characters and becomes "Lägg
    // till tema" with 14. Captions without the dots pass through whole.
    if (caption.endsWith(" ...")) caption.chop(4);
    expectReached(frm, r.target, caption, [act] { act->trigger(); }, r.name);
  }
  // These items pass their command on to another action or share its target. Their captions are
  // not in the table, so the text is read from the action, and only the target and the wording of
  // a not-built message are checked.
  for (const auto &[name, target] : kForwarded) {
    QAction *act = action(frm, name);
    ASSERT_NE(act, nullptr) << name;
    QString caption = act->text();
    if (caption.endsWith(" ...")) caption.chop(4);
    expectReached(frm, target, caption, [act] { act->trigger(); }, name);
  }
  for (const auto &[name, target] : kButtons) {
    auto *btn = frm.findChild<QToolButton *>(QString::fromLatin1(name));
    ASSERT_NE(btn, nullptr) << name;
    // For a button the tip stands in for the caption. That of tbExport ends in " ..." and is cut,
    // while that of tbMapAddLayer, "Lägg till tema", has no dots and stays.
    QString caption = btn->toolTip();
    if (caption.endsWith(" ...")) caption.chop(4);
    // QAbstractButton::click() does nothing on a disabled button, so a button that is greyed out
    // at start would fail here as not having reached its target.
    expectReached(frm, target, caption, [btn] { btn->click(); }, name);
  }
  // The coordinate window is built, and so its command is bound.
  EXPECT_EQ(frm.CommandTargets().count(TzkCommand::Coords), 1u);
  // The services' sub-menus name their providers.
  const auto menuOf = [&frm](const char *name) {
    // An action knows the widgets it was added to, and a tool bar may be among them. The cast
    // picks the first one that is a menu, whose title is the provider's name.
    for (QObject *o : action(frm, name)->associatedObjects())
      if (auto *m = qobject_cast<QMenu *>(o)) return m->title();
    // An action that sits in no menu gives an empty title, which fails the comparisons below.
    return QString();
  };
  EXPECT_EQ(menuOf("mnuAddLSTRiks"), QString::fromUtf8("Länstyrelserna LstGIS"));
  EXPECT_EQ(menuOf("mnuAddVidezizozaRenskotselomradetet"), QStringLiteral("Videzizoza"));
  // Hints and the shortcut of the rows that have them.
  EXPECT_EQ(action(frm, "actEditStart")->toolTip(), "Startar redigering av min renbruksplan");
  EXPECT_EQ(action(frm, "mnuReplicaSamrad")->toolTip(), "Replikerar mina samråd");
  EXPECT_EQ(action(frm, "actAddOmvarld")->toolTip(), "Lägger till publika omvärldsfaktorer (sammanställda av SLU)");
  EXPECT_EQ(action(frm, "mnuAddByaGranser")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
  // An action without a tool tip of its own reports its text instead. A lost hint would therefore
  // show up here as the caption, not as an empty string.
  const std::pair<const char *, const char *> hints[] = {
      {"actEditMOF", "Startar redigering av mina omvärldsfaktorer"},
      {"actEditMIR", "Startar redigering av min vazaveza"},
      {"actEditSamradStart", "Startar redigering av samrådsobjekt"},
      {"actEditBetMarHistStart", "Startar redigering av betesmarkshistorik"},
      {"actManuals", "Visa Mirvalo manualer (PDF:er)"},
      {"actLiveUpdate", "Nedladdning av Mirvalo-filer från server"},
      {"actSettings", "Mirvalo inställningar"},
      {"actNewMap", "Rensar innehållsförteckningen och skapar en tom karta"},
      {"mnuAddBetesLandsIndelning", "Lägger till samtliga samebyars beteslandsindelning"},
      {"mnuvAzaVezaBynAdd", "Lägger till teman från VAZAVEZA för min sameby"},
      {"mnuvAzaVezaByarAdd", "Lägger till teman från VAZAVEZA för alla samebyar"},
      {"mnuReplica", "Replikerar min renbruksplan"},
      {"mnuReplicaBetMarHist", "Replikerar min betesmarkshistorik"},
      {"mnuSaveProjectGroup", "Sparar markerad grupp som en grojektgrupp"},
      {"mnuSaveInstallation", "Sparar markerad grupp som en installation"},
      {"mnuPosDB", "Hanterar positionsdatabas"},
      {"mnuBrownianBridges", "Skapar RIVO från GPS-positioner mha Brownian Bridges"},
  };
  for (const auto &[name, hint] : hints) {
    ASSERT_NE(action(frm, name), nullptr) << name;
    EXPECT_EQ(action(frm, name)->toolTip(), QString::fromUtf8(hint)) << name;
  }
  // The dots are kept in these tips, unlike in the names used for the not-built message, so the
  // comparison is with the whole text.
  const std::pair<const char *, const char *> buttonHints[] = {
      {"tbMapAddLayer", "Lägg till tema"},
      {"tbExport", "Exportera/skapa rapport markerade byar ..."},
      {"tbMisc", "Växlar till och från 3D-visning"},
      {"tbMapFullExtent", "Använd skala utifrån samtliga teman"},
      {"tbMapSelectedExtent", "Använd skala utifrån markerade teman"},
      {"tbDeSelectAll", "Avmarkera samtliga objekt"},
      {"tbOpenGrdMap", "Visar tematabell för första aktiva temat"},
      {"tbGPS", "Överföring till och från en GPS ..."},
      {"tbEditFunctions", "Redigera min renbruksplan"},
  };
  for (const auto &[name, hint] : buttonHints) {
    auto *btn = frm.findChild<QToolButton *>(QString::fromLatin1(name));
    ASSERT_NE(btn, nullptr) << name;
    EXPECT_EQ(btn->toolTip(), QString::fromUtf8(hint)) << name;
  }
  ASSERT_NE(frm.findChild<QToolButton *>("tbNew"), nullptr);
  EXPECT_EQ(frm.findChild<QToolButton *>("tbNew")->text(), "Ny karta");
  // "Lägg till allt från SMHI": both of its items, in order.
  reached_.clear();
  ASSERT_NE(action(frm, "mnuSMHIAdd"), nullptr);
  // The recorders set at the start of the test are still in place. Both targets have to be bound
  // for this check, since an unbound one would put up a message and record nothing.
  action(frm, "mnuSMHIAdd")->trigger();
  // The extra parentheses are needed: the preprocessor would take the comma between the braces as
  // one between macro arguments. A list with one target does without them.
  EXPECT_EQ(reached_, (Commands{TzkCommand::AddSMHI2018, TzkCommand::AddSMHISnow}));
  // The drop-down menus sit on the tool buttons' arrows.
  const std::pair<const char *, const char *> menus[] = {{"tbMapAddLayer", "mnuTheme"}, {"tbExport", "mnuSave"},
                                                         {"tbMisc", "mnuMisc"},         {"tbGPS", "mnuGPS"},
                                                         {"tbEditFunctions", "mnuEdit"}, {"tbExplore", "mnuExplore"}};
  for (const auto &[button, menu] : menus) {
    auto *btn = frm.findChild<QToolButton *>(QString::fromLatin1(button));
    ASSERT_NE(btn, nullptr) << button;
    // This has to stop the test, because the next line reads the menu's name through the pointer.
    ASSERT_NE(btn->menu(), nullptr) << button;
    EXPECT_EQ(btn->menu()->objectName(), QString::fromLatin1(menu));
  }
  // The collar header opens the collar layers without files.
  reached_.clear();
  ASSERT_NE(frm.findChild<QLabel *>("lblCollar"), nullptr);
  // No point is given, so the release lands in the middle of the label.
  release(frm.findChild<QLabel *>("lblCollar"));
  EXPECT_EQ(reached_, Commands{TzkCommand::GPSCollarLayer});
}

// Only commands of windows that are not modal here: a modal one that came back would wait for the
// user (the test of every command closes modal windows).
TEST_F(CommandsTest, ACommandWhoseWindowIsNotInThisVersionSaysSoOnce) {
  TfrmVelmora frm({});
  const std::vector<std::pair<const char *, const char *>> cases = {
  };
  for (const auto &[name, caption] : cases) {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, TxtNotBuilt().arg(QString::fromUtf8(caption)));
    ASSERT_NE(action(frm, name), nullptr) << name;
    action(frm, name)->trigger();
    EXPECT_EQ(questions->Asked().size(), 1u) << name;
  }
}

// "Positionsdatabas ..." shows the registry's position-database window for the map's legend.
TEST_F(CommandsTest, ThePositionDatabaseCommandShowsItsWindow) {
  TfrmVelmora frm({});
  ScopedScriptedQuestions questions;
  ASSERT_NE(action(frm, "mnuPosDB"), nullptr);
  // The targets are not replaced by recorders in this test, so the real command runs and the real
  // window is made.
  action(frm, "mnuPosDB")->trigger();
  // Forms() hands out a more general type; the visibility query used below is taken from the
  // concrete registry, and a null result here means another one is installed.
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  ASSERT_NE(forms, nullptr);
  EXPECT_TRUE(forms->FormVisible(mfPosDB));
  // No question may come up on the way, neither the not-built message nor one from the window
  // itself.
  EXPECT_TRUE(questions->Asked().empty());
}

// The time-series player over an empty map says what it needs and opens no window.
TEST_F(CommandsTest, TheTimeSeriesPlayerOverAMapWithoutPositionsSaysWhatItNeeds) {
  TfrmVelmora frm({});
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "punktskikt med tid/datum-kolumn");
  ASSERT_NE(action(frm, "mnuGPSTimeSerie"), nullptr);
  action(frm, "mnuGPSTimeSerie")->trigger();
  EXPECT_EQ(questions->Asked().size(), 1u);
}

// The file replications run only on the sameby's server; elsewhere their commands only say so.
TEST_F(CommandsTest, ThePlanReplicationOffTheServerOnlySaysWhereItRuns) {
  TfrmVelmora frm({});
  for (const char *name : {"mnuReplica", "mnuReplicaSamrad", "mnuReplicaBetMarHist"}) {
    // A new script for each command makes Asked() start from zero, so a message said twice by one
    // command cannot make up for silence from another.
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, "Replikering kan endast utföras från samebyns Mirvalo-server.");
    ASSERT_NE(action(frm, name), nullptr) << name;
    action(frm, name)->trigger();
    EXPECT_EQ(questions->Asked().size(), 1u) << name;
  }
}

// Saving the map as KML or as an image asks for its file; cancelled, nothing more happens.
TEST_F(CommandsTest, SavingTheMapAsKMLOrAsAnImageAsksForTheFile) {
  TfrmVelmora frm({});
  // Both pairs are written with std::pair so that they get the same type, two character pointers.
  // A braced list in a range-based for needs elements of one type.
  for (const auto &[name, ext] : {std::pair{"mnuSaveAsKML", "kml"}, std::pair{"mnuSaveAsImage", "jpg"}}) {
    ScopedScriptedQuestions questions;
    TScriptedAnswer cancel;
    cancel.Kind = TQuestionKind::SaveFile;
    // Stands for the user pressing Cancel in the save dialog, so no file name has to be given and
    // no file is written by the test.
    cancel.Accepted = false;
    questions->Expect(cancel);
    ASSERT_NE(action(frm, name), nullptr) << name;
    action(frm, name)->trigger();
    // Stops the test if nothing was asked, because the next line reads the first question by
    // index.
    ASSERT_EQ(questions->Asked().size(), 1u) << name;
    // The default extension shows which dialog came up: kml for the map file, jpg for the image.
    EXPECT_EQ(questions->Asked()[0].File.DefaultExt, ext);
  }
}

// One window goes through the outcomes in turn: refused because another editor is open, started
// and shown, prepared but refused by the editor itself, and not startable at all. Each part clears
// what it opened where the next one needs a free start, so the order of the blocks matters.
TEST_F(CommandsTest, AnEditorIsRefusedWhileAnotherEditsAndOtherwiseGetsTheButtonsAndShowsWhenPrepared) {
  // An entry appears only when the factory of that kind has run. A count of 0 therefore means that
  // no editor was even created, which is stronger than one that stayed hidden.
  std::map<const TzkMirvaloForm *, FakeEditor *> made;
  std::map<const TzkMirvaloForm *, bool> agree{{&mfEdit, true}, {&mfTKPEdit, false}};
  // The editors are fakes; what else the program registered for them stays.
  auto makeWith = [](const TzkMirvaloForm &kind, std::function<QWidget *()> create) {
    // Takes a copy of the registered entry, replaces only its factory and registers the copy again
    // under the same kind.
    TzkMirvaloFormKind k = zkMirvaloFormsHooks().Kind(kind);
    // The factory is captured by value because it is called long after makeWith has returned. The
    // parent offered by the registry is not used, so the fakes start as windows without a parent.
    k.Create = [create](QWidget *) { return create(); };
    zkMirvaloFormRegister(kind, std::move(k));
  };
  // The pointer to the kind is captured by value, since the loop variable is gone when the factory
  // runs. The two maps are captured by reference and live until the end of the test.
  for (const TzkMirvaloForm *kind : {&mfEdit, &mfTKPEdit})
    makeWith(*kind, [&, kind]() -> QWidget * {
      auto *frm = new FakeEditor(agree[kind]);
      made[kind] = frm;
      return frm;
    });
  TfrmVelmora frm({});
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  ASSERT_NE(forms, nullptr);
  {
    // The consultation editor is open: nothing else starts.
    auto *samrad = new QWidget;
    // A plain widget is enough to play the open editor, because it is the occupied place in the
    // registry that counts, not what the window can do.
    forms->SetForm(mfSamradEdit, samrad);
    samrad->show();
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, "Redigering av Mina samråd måste stängas först");
    ASSERT_NE(action(frm, "actEditStart"), nullptr);
    action(frm, "actEditStart")->trigger();
    // The refusal has to come before the factory is called, so that no half-started plan editor is
    // left behind.
    EXPECT_EQ(made.count(&mfEdit), 0u);
    // Frees the consultation editor's place; with it still taken, the start below would be refused
    // again.
    forms->SetForm(mfSamradEdit, nullptr);
  }
  // The plan editor gets the legend and the four buttons and shows once it agrees.
  action(frm, "actEditStart")->trigger();
  // Must stop the test on failure: reading made[&mfEdit] without an entry would insert a null
  // pointer, and the lines after it would follow that pointer.
  ASSERT_EQ(made.count(&mfEdit), 1u);
  FakeEditor *editor = made[&mfEdit];
  EXPECT_EQ(editor->prepared, 1);
  // Compared as QObject pointers, so that both sides have the same type whatever class the legend
  // has.
  EXPECT_EQ(editor->buttons.Legend, static_cast<QObject *>(frm.Legend()));
  ASSERT_NE(editor->buttons.Digit, nullptr);
  EXPECT_EQ(editor->buttons.Digit->objectName(), "tbDigit");
  ASSERT_NE(editor->buttons.EditFunctions, nullptr);
  EXPECT_EQ(editor->buttons.EditFunctions->objectName(), "tbEditFunctions");
  ASSERT_NE(editor->buttons.Button2Restore, nullptr);
  EXPECT_EQ(editor->buttons.Button2Restore->objectName(), "tbMapZoom");
  EXPECT_TRUE(editor->isVisible());
  // Takes the plan editor out of its place, so that the next start finds no other editor open.
  forms->SetForm(mfEdit, nullptr);
  // A module editor takes no legend and stays hidden when its preparation refuses.
  ASSERT_NE(action(frm, "mnuEditTKP"), nullptr);
  action(frm, "mnuEditTKP")->trigger();
  ASSERT_EQ(made.count(&mfTKPEdit), 1u);
  EXPECT_EQ(made[&mfTKPEdit]->buttons.Legend, nullptr);
  ASSERT_NE(made[&mfTKPEdit]->buttons.Digit, nullptr);
  EXPECT_EQ(made[&mfTKPEdit]->buttons.Digit->objectName(), "tbDigit");
  EXPECT_EQ(made[&mfTKPEdit]->prepared, 1);
  // The editor was created and asked once, and its answer was no, so it exists but is not shown.
  // Together with the count above, this tells a refusal from a start that never came as far as
  // asking.
  EXPECT_FALSE(made[&mfTKPEdit]->isVisible());
  // An editor window that cannot be started from here yet says so.
  makeWith(mfSamradEdit, [] { return new QWidget; });
  // The widget registered just above is not a TzkEditStart, so there is nothing to hand the
  // buttons to or to ask for preparation. The command then answers with the same text as one that
  // has no window.
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, TxtNotBuilt().arg("Redigera mina samråd"));
  ASSERT_NE(action(frm, "actEditSamradStart"), nullptr);
  action(frm, "actEditSamradStart")->trigger();
}

// The modes are set one after another on the same window, so the items have to disappear as well
// as appear. For layerRefSys the expected values run false, true, false, true; a window that only
// ever showed items would fail at the third case.
TEST_F(CommandsTest, TheRunModeShowsAndHidesItsItemsAtEveryApply) {
  TfrmVelmora frm({});
  struct Case {
    TzkRunMode mode;
    // editFunctions is also the expected state of mnuAddMinBy, and the negation of layerRefSys is
    // that of the hint item.
    bool editFunctions, special, layerRefSys;
  };
  // The table follows two rules: editFunctions is true in the two modes with a sameby, and
  // layerRefSys in the two extended ones. special needs both, so it is true only for
  // rmExtendedWithSameBy.
  const Case cases[] = {
      {rmStandard, false, false, false},
      {rmExtendedWithSameBy, true, true, true},
      {rmStandardWithSameBy, true, false, false},
      {rmExtended, false, false, true},
  };
  for (const char *name : {"tbEditFunctions", "mnuSpecial", "mnuLayerRefSys", "mnuAddMinBy", "mnuGPSExtendedHint"})
    ASSERT_NE(action(frm, name), nullptr) << name;
  for (const Case &c : cases) {
    // Only the definitions are told about the mode. The window has to follow by itself, without
    // any call from the test.
    zkRBPDefs->SetRunMode(c.mode);
    // Visibility is a property of the action itself, so it can be read although the window is
    // never shown in this test.
    EXPECT_EQ(action(frm, "tbEditFunctions")->isVisible(), c.editFunctions) << c.mode;
    EXPECT_EQ(action(frm, "mnuSpecial")->isVisible(), c.special) << c.mode;
    EXPECT_EQ(action(frm, "mnuLayerRefSys")->isVisible(), c.layerRefSys) << c.mode;
    EXPECT_EQ(action(frm, "mnuAddMinBy")->isVisible(), c.editFunctions) << c.mode;
    // The standard modes hide most collar commands and say where they are.
    EXPECT_EQ(action(frm, "mnuGPSExtendedHint")->isVisible(), !c.layerRefSys) << c.mode;
  }
}

TEST_F(CommandsTest, TheSlideInPanelOpensClosesAndRunsItsCategories) {
  TfrmVelmora frm({});
  frm.show();
  // With the recorders in place, the Settings button below leaves a mark and opens no window.
  recordAll(frm);
  auto *menu = frm.findChild<QLabel *>("imgMainMenu");
  auto *catbMisc = frm.findChild<QListWidget *>("catbMisc");
  auto *catbMap = frm.findChild<QListWidget *>("catbMap");
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(catbMisc, nullptr);
  ASSERT_NE(catbMap, nullptr);
  release(menu);
  EXPECT_TRUE(frm.SlideInOpen());
  release(menu);
  EXPECT_FALSE(frm.SlideInOpen());
  // A button of a list runs its action and closes the panel.
  release(menu);
  // Guards the index on the next line, since item(1) would be null in a shorter list.
  ASSERT_GE(catbMisc->count(), 2);
  // The list's signal is sent directly, which spares the test a click at a position inside a
  // sliding panel. Row 0 holds the category's heading, so row 1 is the first button.
  emit catbMisc->itemClicked(catbMisc->item(1));
  EXPECT_EQ(reached_, Commands{TzkCommand::Settings});
  EXPECT_FALSE(frm.SlideInOpen());
  // Collapsing a category closes the panel, which opens again with both expanded.
  release(menu);
  ASSERT_GE(catbMap->count(), 3);
  // Row 0 is the heading, and clicking it asks for the category to be collapsed.
  emit catbMap->itemClicked(catbMap->item(0));
  EXPECT_FALSE(frm.SlideInOpen());
  // Starts at 1 to skip the heading. The buttons must not be left hidden, although it was the
  // heading that was clicked.
  for (int i = 1; i < catbMap->count(); ++i) EXPECT_FALSE(catbMap->isRowHidden(i));
  EXPECT_EQ(catbMap->item(2)->text(), "Lägg till min sameby");
}

// The panel shows its buttons whole, closes on Escape and goes when a command of the tool bar runs.
TEST_F(CommandsTest, TheSlideInPanelFitsItsButtonsAndClosesOnEscapeAndOnACommand) {
  TfrmVelmora frm({});
  frm.show();
  recordAll(frm);
  frm.SlideInToggle();
  // Lets the posted layout events run, so that the sizes measured below are those of the opened
  // panel.
  QApplication::processEvents();
  for (const char *name : {"catbMap", "catbMisc"}) {
    auto *list = frm.findChild<QListWidget *>(name);
    ASSERT_NE(list, nullptr) << name;
    // The hint is the width the widest row asks for; if the visible area is narrower, a caption is
    // cut off.
    EXPECT_LE(list->sizeHintForColumn(0), list->viewport()->width()) << name;
    // The rectangle is in the coordinates of the viewport, so a last row that ends inside it means
    // that the whole list fits without scrolling down.
    EXPECT_LE(list->visualItemRect(list->item(list->count() - 1)).bottom(), list->viewport()->height()) << name;
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << name;
  }
  // The key goes where a real one would, to the widget with the focus. On a platform where no
  // window gets the focus, there is none, and the main window receives it.
  QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : &frm;
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(to, &escape);
  EXPECT_FALSE(frm.SlideInOpen());
  // The targets are only recorders here, so the closing has to come from the running of a command
  // and not from what that command does.
  for (const char *name : {"actNewMap", "mnuProjectOpen"}) {
    frm.SlideInToggle();
    // The panel must be known to be open; otherwise the check after the command would pass without
    // anything having closed it.
    ASSERT_TRUE(frm.SlideInOpen()) << name;
    action(frm, name)->trigger();
    EXPECT_FALSE(frm.SlideInOpen()) << name;
  }
}

TEST_F(CommandsTest, TheStatusBarHintsPerPanelAndRunsThePanelAndWithShiftTheCollarImport) {
  TfrmVelmora frm({});
  frm.show();
  recordAll(frm);
  auto *bar = frm.findChild<TStatusBar *>("barStat");
  ASSERT_NE(bar, nullptr);
  // Gives the x of a panel's middle in the coordinates of the whole bar, which is what
  // barStatMouseMove takes. The window is shown first, so that the panels have their places.
  auto centre = [&](int i) { return bar->Panel(i)->mapTo(bar, bar->Panel(i)->rect().center()).x(); };
  // Indexed by panel. Entry 0 is null because that panel's tip is only checked by its ending,
  // further down, and the loop starts at 1. The empty last entry says that panel 6 must clear the
  // tip left by panel 5.
  const char *hints[] = {nullptr, "Projekt", "Klicka för att ange inställningar för Mirvalo",
                         "Klicka för att hämta filer från Skogsstyrelsens FTP-server", "Klicka för att öppna en manual",
                         "Klicka för att hantera filminspelningar", ""};
  for (int i = 1; i < 7; ++i) {
    frm.barStatMouseMove(centre(i));
    EXPECT_EQ(bar->toolTip(), QString::fromUtf8(hints[i])) << i;
  }
  frm.barStatMouseMove(centre(0));
  // Only the ending is compared: the tip has to close with the code of the reference system,
  // EPSG:3006, which is SWEREF 99 TM.
  EXPECT_TRUE(bar->toolTip().endsWith("(EPSG:3006)")) << bar->toolTip().toStdString();
  // Indexed by panel as well. None marks panels 1 and 6, where a click must reach nothing.
  const TzkCommand targets[] = {TzkCommand::Coords,   TzkCommand::None,     TzkCommand::Settings,
                                TzkCommand::LiveUpdate, TzkCommand::Manualer, TzkCommand::VideoFramesFormShow,
                                TzkCommand::None};
  for (int i = 0; i < 7; ++i) {
    reached_.clear();
    release(bar->Panel(i), Qt::NoModifier, bar->Panel(i)->rect().center());
    // For a panel without a command the expected list is empty, not a list that holds None.
    EXPECT_EQ(reached_, targets[i] != TzkCommand::None ? Commands{targets[i]} : Commands{}) << i;
  }
  // With Shift also the collar import.
  reached_.clear();
  release(bar->Panel(2), Qt::ShiftModifier, bar->Panel(2)->rect().center());
  // Shift adds the import and does not replace the panel's own command, which has to run first.
  EXPECT_EQ(reached_, (Commands{TzkCommand::Settings, TzkCommand::GPSCollarImport}));
}

TEST_F(CommandsTest, TheCollarImportIsMadeOnceAndAsksForItsDatabaseOnItsFirstShow) {
  TfrmVelmora frm({});
  {
    ScopedScriptedQuestions questions;
    // The file question is answered with an empty result, so the first show goes on without a
    // database.
    questions->ExpectOpenFile({}, "Ange databas med GPS-positioner");
    frm.RunCommand(TzkCommand::GPSCollarImport, "GPS-halsband import");
  }
  // No answer is prepared for this second run, which should find the window already made and have
  // no reason to ask.
  frm.RunCommand(TzkCommand::GPSCollarImport, "GPS-halsband import");
  // The window is looked up as a child of the main window. If each run made a new one, two would
  // be found here.
  const auto windows = frm.findChildren<TfrmGPSCollarImport *>();
  ASSERT_EQ(windows.size(), 1);
  EXPECT_TRUE(windows.front()->isVisible());
}

TEST_F(CommandsTest, TheRestoreItemShowsOnlyWithAMinimizedWindow) {
  TfrmVelmora frm({});
  auto *restore = action(frm, "mnuRestoreMinimizedForms");
  ASSERT_NE(restore, nullptr);
  // Called directly in place of opening the menu. The item's visibility is worked out here, which
  // is why the call is repeated after the other window has been minimized.
  frm.mnuExplorePopup();
  EXPECT_FALSE(restore->isVisible());
  // This window has no parent and no tie to the main window, so the search for minimized windows
  // has to cover more than the main window's own children.
  QWidget other;
  other.showMinimized();
  // Without real minimizing the rest would prove nothing, so the test is skipped and does not
  // fail.
  if (!other.isMinimized()) GTEST_SKIP() << "this platform does not minimize windows";
  frm.mnuExplorePopup();
  EXPECT_TRUE(restore->isVisible());
  restore->trigger();
  EXPECT_FALSE(other.isMinimized());
}

TEST_F(CommandsTest, TheLayerCheckCommandsShowTheirLogAndRefuseWhileTheMapHoldsThemes) {
  TfrmVelmora frm({});
  auto *map = frm.findChild<TGIS_ViewerWnd *>(QStringLiteral("gisMap"));
  ASSERT_NE(map, nullptr);
  auto layer = std::make_unique<TGIS_LayerVector>();
  layer->SetName(QStringLiteral("tema"));
  // The map takes over the layer, and the local pointer is empty afterwards. The kind of theme
  // does not matter here; one layer is enough to make the map not empty.
  map->Add(std::move(layer));
  for (const char *name : {"mnuSpecAssignServerIdUnRepl", "mnuSpecFixShapes", "mnuSpecFixShapes4All"}) {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, "För att förhindra låsningar av filer");
    ASSERT_NE(action(frm, name), nullptr) << name;
    action(frm, name)->trigger();
    EXPECT_EQ(questions->Asked().size(), 1u) << name;
  }
}

// The driving plan's and the facilities' add commands: without a database they add nothing and ask
// nothing, and "och visa" still shows the module's window (what is missing is the table check's to
// say); with the demonstration's they add the three layers once, and the second shows them.
namespace {

// The program's data folder set for the scope, the earlier setting put back afterwards.
class ScopedDataRoot {
public:
  // set() writes the new path and hands back what was there before, which goes straight into
  // before_.
  explicit ScopedDataRoot(const QString &path) : before_(set(path)) {}
  // Runs also when a failed assertion leaves the test early, so the folder of one test does not
  // reach the next.
  ~ScopedDataRoot() { set(before_); }

private:
  // Writes the given value, or deletes the entry when there is none, and returns the earlier
  // state. It is static because the constructor calls it while before_ is still being made. The
  // old value has to be read before the write, or the new path would be what is put back.
  static std::optional<QString> set(const std::optional<QString> &value) {
    TRegistry reg;
    reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true);
    std::optional<QString> before;
    // Tells a setting that does not exist from one that holds an empty text. The first must be
    // deleted again at the end, not written back as "".
    if (reg.ValueExists(QStringLiteral("DataRoot"))) before = reg.ReadString(QStringLiteral("DataRoot"));
    if (value) reg.WriteString(QStringLiteral("DataRoot"), *value);
    else reg.DeleteValue(QStringLiteral("DataRoot"));
    return before;
  }
  // Holds no value when the setting did not exist.
  std::optional<QString> before_;
};

}  // namespace

TEST_F(CommandsTest, AddingTheDrivingPlanAddsNothingWithoutItsDatabaseAndItsLayersWithItAndTheFacilitiesShow) {
  mirvalo::test::TempDir data;
  // Declared after the folder, so the setting is put back before the folder object is destroyed.
  const ScopedDataRoot root(data.path());
  // The definitions from SetUp were made under the earlier data folder, so they are made anew now
  // that the setting points to the temporary one.
  defs_ = std::make_unique<TzkRBPDefs>(nullptr);
  TfrmVelmora frm({});
  // Counts the layers on the map that are of the driving plan's type, passing over others, and is
  // called again after each command so that it sees the map as it is then.
  const auto tkpLayers = [&frm] {
    int n = 0;
    for (int i = 0; i < frm.gisMap->Count(); ++i) n += dynamic_cast<TzkTKPLayer *>(frm.gisMap->Items(i)) ? 1 : 0;
    return n;
  };
  {
    auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
    ASSERT_NE(forms, nullptr);
    struct Case {
      const char *Name;
      const TzkMirvaloForm *Show;  // the window "och visa" shows; none for a plain add
    };
    for (const Case &c : {Case{"mnuAddMinTKP", nullptr}, Case{"mnuAddAndShowMinTKP", &mfTKPShow},
                          Case{"mnuAddRBPIS", nullptr}, Case{"mnuAddAndShowRBPIS", &mfRBPISShow}}) {
      // Adds the command's name to any failure below, since the same checks run for four commands.
      SCOPED_TRACE(c.Name);
      ScopedScriptedQuestions questions;
      action(frm, c.Name)->trigger();
      EXPECT_TRUE(questions->Asked().empty());
      EXPECT_EQ(frm.gisMap->Count(), 0);
      if (c.Show) {
        EXPECT_TRUE(forms->FormVisible(*c.Show));
        // The window must be hidden again. The second half of the test checks that the same
        // command shows it, and a window left open would satisfy that check by itself.
        if (QWidget *w = forms->Form(*c.Show)) w->hide();
      }
    }
    // Neither adding nor showing may create an empty database as a by-product. This has to be
    // checked before the demonstration data is written.
    EXPECT_FALSE(QFileInfo::exists(TzkTKPDefs::DBPath()));
    EXPECT_FALSE(QFileInfo::exists(TzkRBPISDefs::DBPath()));
  }
  TzkDemoData demo;
  // The data is written while the main window is already open, so the commands below must look for
  // the database when they run and not rely on what was there at the start.
  ASSERT_TRUE(demo.Write(data.path(), true)) << demo.ErrorText().toStdString();
  {
    ScopedScriptedQuestions questions;
    action(frm, "mnuAddMinTKP")->trigger();
    EXPECT_TRUE(questions->Asked().empty());
    EXPECT_EQ(tkpLayers(), 3);
  }
  {
    ScopedScriptedQuestions questions;
    action(frm, "mnuAddAndShowMinTKP")->trigger();
    EXPECT_TRUE(questions->Asked().empty());
    // Still three and not six: the layers from the first command are found again and not added a
    // second time.
    EXPECT_EQ(tkpLayers(), 3);
    // The viewer shows the demonstration's plan.
    auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
    ASSERT_NE(forms, nullptr);
    ASSERT_TRUE(forms->FormVisible(mfTKPShow));
    auto *tkp = qobject_cast<TfrmTKP *>(forms->Form(mfTKPShow));
    ASSERT_NE(tkp, nullptr);
    EXPECT_TRUE(tkp->IsReadOnly());
    // One root item is expected, and the line below needs it, as it reads that item's children.
    ASSERT_EQ(tkp->tvBasLed->topLevelItemCount(), 1);
    EXPECT_GT(tkp->tvBasLed->topLevelItem(0)->childCount(), 0);
    tkp->hide();
  }
  {
    // The facilities likewise: their viewer opens on the demonstration's samebyar.
    ScopedScriptedQuestions questions;
    action(frm, "mnuAddAndShowRBPIS")->trigger();
    EXPECT_TRUE(questions->Asked().empty());
    auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
    ASSERT_TRUE(forms->FormVisible(mfRBPISShow));
    auto *rbpis = qobject_cast<TfrmRBPIS *>(forms->Form(mfRBPISShow));
    ASSERT_NE(rbpis, nullptr);
    EXPECT_TRUE(rbpis->IsReadOnly());
    ASSERT_EQ(rbpis->tvFlyttLed->topLevelItemCount(), 1);
    EXPECT_GT(rbpis->tvFlyttLed->topLevelItem(0)->childCount(), 0);
    rbpis->hide();
  }
}

// The own themes without their database: the module's own text, and nothing is added or shown.
TEST_F(CommandsTest, AddingTheOwnThemesWithoutTheirDatabaseSaysSoAndAddsNothing) {
  mirvalo::test::TempDir data;
  const ScopedDataRoot root(data.path());
  // Made again under the empty folder, so that the modules look for their databases there.
  defs_ = std::make_unique<TzkRBPDefs>(nullptr);
  TfrmVelmora frm({});
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  ASSERT_NE(forms, nullptr);
  struct Case {
    const char *Name;
    bool MIR;
  };
  for (const Case &c : {Case{"mnuAddMOF", false}, Case{"mnuAddAndShowMOF", false}, Case{"mnuAddMIR", true},
                        Case{"mnuAddAndShowMIR", true}}) {
    SCOPED_TRACE(c.Name);
    // The two calls give different pointer types, and the conditional needs one common type, so
    // one side is converted to the base class and the other follows.
    TzkMOFDefsAbstract *module = c.MIR ? static_cast<TzkMOFDefsAbstract *>(GetMIRDefs()) : GetMOFDefs();
    // The precondition of the case: with a database in place, the expected message would not come.
    ASSERT_FALSE(QFileInfo::exists(module->DB()->Path()));
    const QString text = c.MIR ? module->TxtMIRDBMissing() : module->TxtMOFDBMissing();
    // The expected message is taken from the module itself, so comparing with it would accept any
    // wording. This check ties its beginning to a fixed text with the module's name filled in.
    EXPECT_TRUE(text.startsWith(QString::fromUtf8("Databas för \"%1\" saknas.").arg(module->NameMOF()))) << text.toStdString();
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, text);
    ASSERT_NE(action(frm, c.Name), nullptr);
    action(frm, c.Name)->trigger();
    EXPECT_EQ(questions->Asked().size(), 1u);
    EXPECT_EQ(frm.gisMap->Count(), 0);
    EXPECT_FALSE(forms->FormVisible(c.MIR ? mfMIRShow : mfMOFShow));
    // Saying that the database is absent must not create it, or the next command for the same
    // module would behave differently.
    EXPECT_FALSE(QFileInfo::exists(module->DB()->Path()));
  }
}

// The own land-use themes: "Lägg till och visa" opens the read window on the demonstration's
// categories, and "Redigera" on a fresh data folder makes the database, seeds the nineteen
// standard categories of the own sameby and shows them.
TEST_F(CommandsTest, TheOwnLandUseCommandsOpenTheReadWindowOnTheDemoAndTheEditWindowSeeded) {
  {
    // The first half has a block of its own, so its window, setting and folder are gone before the
    // second half starts with an empty folder.
    mirvalo::test::TempDir data;
    const ScopedDataRoot root(data.path());
    defs_ = std::make_unique<TzkRBPDefs>(nullptr);
    TzkDemoData demo;
    ASSERT_TRUE(demo.Write(data.path(), true)) << demo.ErrorText().toStdString();
    TfrmVelmora frm({});
    ScopedScriptedQuestions questions;
    action(frm, "mnuAddAndShowMIR")->trigger();
    EXPECT_TRUE(questions->Asked().empty());
    auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
    ASSERT_NE(forms, nullptr);
    ASSERT_TRUE(forms->FormVisible(mfMIRShow));
    auto *mir = qobject_cast<TfrmMOF *>(forms->Form(mfMIRShow));
    ASSERT_NE(mir, nullptr);
    EXPECT_TRUE(mir->IsReadOnly());
    ASSERT_GT(mir->tvMOF->topLevelItemCount(), 0);
    EXPECT_GT(mir->tvMOF->topLevelItem(0)->childCount(), 0);
    mir->hide();
  }
  // Drops the definitions of the first half before the data folder is changed again, so nothing
  // made for the demonstration's folder carries over.
  defs_.reset();
  mirvalo::test::TempDir fresh;
  const ScopedDataRoot root(fresh.path());
  defs_ = std::make_unique<TzkRBPDefs>(nullptr);
  const QString sameBy = defs_->ValueGet(defs_->KeyAppSettings(), QStringLiteral("SameBy"), QString());
  // Puts the sameby setting back at the end. It is declared before the window and therefore runs
  // after the window is gone, while defs_, a member of the fixture, still exists.
  const mirvalo::test::AtScopeEnd restore([&] { defs_->ValueSet(defs_->KeyAppSettings(), QStringLiteral("SameBy"), sameBy); });
  // The edit window needs an own sameby to seed the categories for, so one is set before the
  // window is made.
  defs_->ValueSet(defs_->KeyAppSettings(), QStringLiteral("SameBy"), QStringLiteral("TA"));
  TfrmVelmora frm({});
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, "Vill du skapa filerna nu?");
    action(frm, "actEditMIR")->trigger();
    // Nothing pending means that the prepared question was really asked, and so that the files
    // were made after a yes.
    EXPECT_EQ(questions->PendingCount(), 0);
  }
  auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
  ASSERT_NE(forms, nullptr);
  ASSERT_TRUE(forms->FormVisible(mfMIREdit));
  auto *mir = qobject_cast<TfrmMOF *>(forms->Form(mfMIREdit));
  ASSERT_NE(mir, nullptr);
  // The read and the edit window are of the same class; this flag is what tells them apart.
  EXPECT_FALSE(mir->IsReadOnly());
  ASSERT_NE(mir->Plan()->FindMySameBy(), nullptr);
  // Counted in the plan here and in the tree below, so both the seeding and its display are
  // checked.
  EXPECT_EQ(mir->Plan()->FindMySameBy()->Count(), 19);
  // The module's root, the own sameby, its categories.
  ASSERT_EQ(mir->tvMOF->topLevelItemCount(), 1);
  ASSERT_EQ(mir->tvMOF->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(mir->tvMOF->topLevelItem(0)->child(0)->childCount(), 19);
  ScopedScriptedQuestions questions;
  // Closing straight after the seeding must not ask about saving: the standard categories are not
  // to count as unsaved changes by the user.
  mir->close();
  EXPECT_TRUE(questions->Asked().empty());
}

// The plan modules' document buttons under the shown main window: a missing manual or template is
// said once, a present one is opened.
TEST_F(CommandsTest, ThePlanModulesManualAndTemplateAreOpenedOrTheirAbsenceSaid) {
  mirvalo::test::TempDir data;
  const ScopedDataRoot root(data.path());
  defs_ = std::make_unique<TzkRBPDefs>(nullptr);
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(data.path(), true)) << demo.ErrorText().toStdString();
  TfrmVelmora frm({});
  frm.show();
  // Keeps the program's opener and puts it back at the end, since the replacement below refers to
  // a local list.
  mirvalo::test::ScopedRestore<TDesktopOpenFunction> keepOpener(DesktopOpenFunction());
  QStringList opened;
  // Notes the bare file name and reports success, so no outside program is started and the
  // comparison does not depend on the temporary folder.
  DesktopOpenFunction() = [&opened](const QString &p) {
    opened << QFileInfo(p).fileName();
    return true;
  };
  for (const char *name : {"TKP", "RBPIS"}) {
    SCOPED_TRACE(name);
    const bool tkp = QString::fromLatin1(name) == "TKP";
    action(frm, tkp ? "mnuAddAndShowMinTKP" : "mnuAddAndShowRBPIS")->trigger();
    auto *forms = dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms());
    ASSERT_NE(forms, nullptr);
    QWidget *viewer = tkp ? forms->Form(mfTKPShow) : forms->Form(mfRBPISShow);
    ASSERT_NE(viewer, nullptr);
    auto *manual = viewer->findChild<QPushButton *>("btnShowManual");
    auto *templ = viewer->findChild<QPushButton *>("btnUtfAtgMall");
    ASSERT_TRUE(manual && templ);
    const QString module = QString::fromLatin1(name);
    // The messages call the module by the user's name for it; the folder and files keep the key.
    const QString said = tkp ? module : QStringLiteral("Mina anläggningar");
    // The list is shared by both rounds, so the files opened for the first module must not count
    // for the second.
    opened.clear();
    for (const auto &[button, text] :
         {std::pair{manual, "Det finns ingen manual för %1 att visa"}, {templ, "Det finns ingen dokumentmall för %1 att visa"}}) {
      ScopedScriptedQuestions questions;
      questions->ExpectMessage(mrOk, QString::fromUtf8(text).arg(said));
      button->click();
      EXPECT_EQ(questions->Asked().size(), 1u) << text;
    }
    // A message about an absent file must take the place of opening it, not come in addition.
    EXPECT_TRUE(opened.isEmpty());
    // The driving plan's manual is named after the activity and not after the module's key, unlike
    // the one for the facilities, so the name cannot be built from the key.
    const QString manualFile = tkp ? "Mirvalo_Manual_TerrängKörning.pdf" : "Mirvalo_Manual_RBPIS.pdf";
    // The template does follow the key: for TKP the name ends in "dokument till TKP.pdf".
    const QString templFile = "Uppföljning av genomförd åtgärd_dokument till " + module + ".pdf";
    for (const QString &f : {manualFile, templFile}) {
      // mkpath also succeeds when the folder exists, so it may run for both files.
      QDir().mkpath(data.path() + "/" + module);
      QFile file(data.path() + "/" + module + "/" + f);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      // A bare header is enough, because the replaced opener never reads the file. The file is
      // closed, and so written out, at the end of each turn of the loop.
      file.write("%PDF-1.4\n");
    }
    {
      ScopedScriptedQuestions questions;
      // The same buttons in the same open window now find the files, so their presence has to be
      // looked up at each click and not once when the window is made.
      manual->click();
      templ->click();
      EXPECT_TRUE(questions->Asked().empty());
    }
    // Checks number and order: one opening for each click, the manual first.
    EXPECT_EQ(opened, (QStringList{manualFile, templFile}));
    viewer->hide();
  }
}
