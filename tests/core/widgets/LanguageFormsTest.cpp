/*
 * Runs windows through the translation and compares what their components show afterwards. Most
 * windows are built on the spot with object names matching the table's keys, which join window
 * name, component name and property with dots. A TzkLanguage receives its table first, from the
 * stored language or a handwritten list, and a TzkLanguageForms over it then localizes each
 * window. Certain window classes bypass that lookup and get texts of their own. Qt's own dialogs
 * take a separate route through translations installed by static calls, so that test puts the
 * earlier language back.
 */
#include <gtest/gtest.h>

#include "core/widgets/zkLanguageForms.h"
#include "core/zkLanguage.h"
#include "LanguageTestSupport.h"
#include "LanguageTestWindows.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Loads the table of the stored language the way the definitions object does at start.
void LoadStoredLanguage(TzkLanguage &lang) { lang.LanguageSet(lang.LangId(), TzkLanguage::Texts(lang.LangId()), true); }

// The parent owns the new widget and deletes it. The object name matters as much as the type,
// because the translation finds components by it.
template <class T> T *Add(QWidget *parent, const char *name) {
  auto *w = new T(parent);
  w->setObjectName(name);
  return w;
}

QLabel *AddLabel(QWidget *parent, const char *name, const QString &text) {
  auto *l = Add<QLabel>(parent, name);
  l->setText(text);
  return l;
}

QTreeWidget *AddListView(QWidget *parent, const char *name, int columns) {
  auto *t = Add<QTreeWidget>(parent, name);
  QStringList heads;
  // Columns start as col0, col1 and so on, so a heading that was not translated is easy to tell
  // from one that was.
  for (int i = 0; i < columns; ++i) heads << QStringLiteral("col%1").arg(i);
  t->setHeaderLabels(heads);
  return t;
}

} // namespace

TEST(Language, QtsOwnDialogsSpeakTheLanguageOnceItsTranslationsAreIn) {
  const TzkLang before = TzkLanguage::QtTranslationsLang();
  // The installed translations outlive the test, so the earlier language is put back on every way
  // out, including a failed ASSERT and the skip further down.
  mirvalo::test::AtScopeEnd restore([before] { TzkLanguage::QtTranslationsInstall(before); });
  // Both dialogs are built anew on each call, so their texts reflect the translations installed at
  // that moment.
  const auto dialogTexts = [] {
    QFileDialog dlg(nullptr, QStringLiteral("x"), QDir::tempPath());
    // A native dialog would have no Qt labels or buttons for findChildren to collect.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList texts;
    for (const auto *l : dlg.findChildren<QLabel *>()) texts << l->text();
    for (const auto *b : dlg.findChildren<QAbstractButton *>()) texts << b->text();
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    texts << box.button(QMessageBox::Yes)->text() << box.button(QMessageBox::No)->text();
    return texts;
  };
  ASSERT_TRUE(TzkLanguage::QtTranslationsInstall(blSwedish));
  QStringList texts = dialogTexts();
  // These four texts are required whether or not Qt's Swedish catalogue is present. Those that
  // depend on the catalogue are checked after the skip.
  for (const char *sv : {"Leta i:", "Avbryt", "&Ja", "&Nej"}) EXPECT_TRUE(texts.contains(QString::fromUtf8(sv))) << sv << ": " << texts.join('|').toStdString();
  EXPECT_FALSE(texts.contains(QStringLiteral("Look in:")));

  // False is the expected answer for English, not a failure: Qt's built-in source texts show
  // again.
  EXPECT_FALSE(TzkLanguage::QtTranslationsInstall(blEnglish));
  texts = dialogTexts();
  for (const char *en : {"Look in:", "Cancel", "&Yes"}) EXPECT_TRUE(texts.contains(QString::fromUtf8(en))) << en;

  const QDir dir(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  // Either catalogue file is enough, so the test is skipped only when both are missing.
  if (!dir.exists(QStringLiteral("qtbase_sv.qm")) && !dir.exists(QStringLiteral("qt_sv.qm")))
    GTEST_SKIP() << "Qt's Swedish catalogue (qt6-translations-l10n) is not installed in " << dir.path().toStdString();
  // English was installed in between, so Swedish has to be put in again before the catalogue's
  // texts are read.
  ASSERT_TRUE(TzkLanguage::QtTranslationsInstall(blSwedish));
  texts = dialogTexts();
  for (const char *sv : {"Fil&namn:", "&Öppna", "Filer av typen:"}) EXPECT_TRUE(texts.contains(QString::fromUtf8(sv))) << sv;
}

// Keys of both languages applied to small windows built with the components' names.
TEST(Language, LocalizeFormAppliesTheTableByWindowAndComponentName) {
  QWidget measure;
  measure.setObjectName("frmMeasure");
  AddLabel(&measure, "lblTotLength", "design");
  AddLabel(&measure, "lblAreaHa", "design");
  Add<QToolButton>(&measure, "btnClose")->setToolTip("design");

  QWidget selection;
  selection.setObjectName("frmFeatureSelection");
  AddListView(&selection, "lvLayers", 4);
  AddLabel(&selection, "lblfeatSelFmtLengthMil", "design");
  Add<QCheckBox>(&selection, "cbCalcNetArea");

  QWidget sqlite;
  sqlite.setObjectName("frmSQLiteLayer");
  // An action is not a widget. It is reachable only as a child object of the window, so the
  // translation must look beyond child widgets.
  auto *actImport = new QAction("design", &sqlite);
  actImport->setObjectName("actImport");
  AddLabel(&sqlite, "lblShapeFilter", "design");

  QWidget install;
  install.setObjectName("frmInstall");
  auto *pages = Add<QTabWidget>(&install, "pcMain");
  auto *welcome = new QWidget;
  // The page carries the name, but its caption is drawn by the tab widget, so the result is read
  // with tabText and not from the page.
  welcome->setObjectName("tsWelcome");
  pages->addTab(welcome, "design");
  Add<QRadioButton>(&install, "rbEnglish");
  Add<QPushButton>(&install, "btnNext");

  QWidget props;
  props.setObjectName("frmLayerProps");
  Add<QGroupBox>(&props, "panTransparency");

  QWidget refSys;
  refSys.setObjectName("zkLayerRefSysForm");
  AddLabel(&refSys, "lblRefSysDiffReq", "design");

  // The named label must exist, since findChild gives null for an unknown name and the result is
  // used at once.
  auto text = [](QWidget &w, const char *name) { return w.findChild<QLabel *>(name)->text(); };
  struct Case {
    const char *what;
    // The text is fetched through a function because the table is built once, before any
    // translation, while each language pass needs the current value.
    std::function<QString()> get;
    const char *sv;
    const char *en;
  };
  const Case cases[] = {
      {"label", [&] { return text(measure, "lblTotLength"); }, "Totallängd: ", "Totallength: "},
      {"format label", [&] { return text(measure, "lblAreaHa"); }, "%.0f ha", "%.0f ha"},
      {"tool button hint", [&] { return measure.findChild<QToolButton *>("btnClose")->toolTip(); },
       "Stänger mätningsformuläret", "Closes the measuring window"},
      {"window caption", [&] { return measure.windowTitle(); }, "Mät avstånd och areal", "Measure distance and area"},
      {"list-view column 0", [&] { return selection.findChild<QTreeWidget *>()->headerItem()->text(0); }, "Tema", "Theme"},
      {"list-view column 3", [&] { return selection.findChild<QTreeWidget *>()->headerItem()->text(3); }, "Längd", "Length"},
      {"message template", [&] { return text(selection, "lblfeatSelFmtLengthMil"); }, "%.2f mil", "%.2f sw miles"},
      {"check box", [&] { return selection.findChild<QCheckBox *>()->text(); },
       "Beräkna nettoareal för samtliga markerade ytor:", "Calculate net area of all selected areas:"},
      {"action caption", [&] { return actImport->text(); }, "Importera ...", "Import ..."},
      {"action hint", [&] { return actImport->toolTip(); }, "Importerar punkter från shapefil",
       "Imports points from a shapefile"},
      {"filter template", [&] { return text(sqlite, "lblShapeFilter"); }, "Shapefil (*.shp)|*.shp|Alla filer (*.*)|*.*",
       "Shapefile (*.shp)|*.shp|All files (*.*)|*.*"},
      {"tab page", [&] { return pages->tabText(0); }, "Välkommen till installation av %s", "Welcome to installation of %s"},
      {"radio button", [&] { return install.findChild<QRadioButton *>()->text(); }, "English", "English"},
      {"button", [&] { return install.findChild<QPushButton *>()->text(); }, "&Nästa ->", "&Next ->"},
      {"wizard caption", [&] { return install.windowTitle(); }, "Installation av %s", "Installation of %s"},
      {"panel", [&] { return props.findChild<QGroupBox *>()->title(); }, "   Genomskinlighet (transparens):", "   Transparency:"},
      {"component-named window", [&] { return text(refSys, "lblRefSysDiffReq"); },
       "Referenssystem ut måste vara skillt från referenssystem in", "Reference out must not same as reference in"},
  };
  // Both passes use the same windows, so English has to replace Swedish texts and not just design
  // texts. This works only if components are found by name and not by what they show.
  for (TzkLang id : {blSwedish, blEnglish}) {
    // The number must be stored before the table is loaded, because loading asks the language
    // object for its stored language.
    StoreLangId(QVariant(int(id)));
    TzkLanguage lang;
    LoadStoredLanguage(lang);
    for (QWidget *w : {&measure, &selection, &sqlite, &install, &props, &refSys}) EXPECT_TRUE(TzkLanguageForms(lang).LocalizeForm(w));
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(c.get(), QString::fromUtf8(id == blEnglish ? c.en : c.sv));
    }
  }
}

TEST(Language, LocalizeFormLeavesDesignTextsWithoutKeysAndFollowsTheKeyRules) {
  QWidget frm;
  frm.setObjectName("frmTest");
  frm.setWindowTitle("design caption");
  // This label does have a key, but with an empty text. An empty text counts as no translation, so
  // the design text must survive.
  AddLabel(&frm, "lblEmpty", "design empty");
  AddLabel(&frm, "lblNoKey", "design no key");
  AddLabel(&frm, "lblCase", "design");
  auto *combo = Add<QComboBox>(&frm, "cbxRows");
  combo->addItems({"row0", "row1", "row2"});
  auto *group = Add<QGroupBox>(&frm, "rgMode");
  group->setTitle("design group");
  // The item has no object name and its group has a Row0 key. Row keys fill combo boxes but not
  // the buttons inside a group box, so this text stays.
  auto *radio = new QRadioButton("design item", group);
  auto *edit = Add<QLineEdit>(&frm, "edtValue");
  edit->setText("typed");
  auto *menu = Add<QMenu>(&frm, "mnuFile");
  menu->setTitle("design menu");
  auto *dialog = new TTestFileDialog(&frm);
  dialog->setObjectName("dlgOpen");
  // Both dialogs get a Filter and a Title key. The test's own class shows the strings as they were
  // handed over, while the real QFileDialog shows what Qt makes of them.
  auto *qtDialog = new QFileDialog(&frm);
  qtDialog->setObjectName("dlgSave");
  AddLabel(&frm, "", "no name"); // never looked up
  QWidget other;
  other.setObjectName("frmOther");
  AddLabel(&other, "lblNoKey", "other design");

  TzkLanguage lang;
  // A handwritten table replaces the stored language here, so each record can probe one rule,
  // including keys that must have no effect.
  lang.LanguageSet(blNone,
                   std::vector<TzkLangRec>{
                       {"frmTest.lblEmpty.Caption", ""},
                       {"FRMTEST.LBLCASE.caption", "case ignored"},
                       {"frmTest.lblCase.Caption", "second duplicate"},
                       {"frmTest.cbxRows.Row0", "first row"},
                       {"frmTest.cbxRows.Row2", "third row"},
                       {"frmTest.cbxRows.Row3", "no such row"},
                       {"frmTest.rgMode.Caption", "group"},
                       {"frmTest.rgMode.Row0", "not an item key"},
                       {"frmTest.edtValue.Caption", "edits have no caption"},
                       {"frmTest.edtValue.Hint", "edit hint"},
                       {"frmTest.mnuFile.Caption", "&File"},
                       {"frmTest.dlgOpen.Filter", "Zip-filer (*.zip)|*.zip"},
                       {"frmTest.dlgOpen.Title", "open title"},
                       {"frmTest.dlgSave.Filter", "Shapefiler (*.shp)|*.shp|Alla filer (*.*)|*.*"},
                       {"frmTest.dlgSave.Title", "save title"},
                       {"frmOther.lblNoKey.Hint", "hint only"},
                   },
                   true);
  EXPECT_TRUE(TzkLanguageForms(lang).LocalizeForm(&frm));
  // Both windows have a label named lblNoKey, but only frmOther has a key for it. The window name
  // must therefore take part in the lookup, or the hint would show up in the first window as well.
  EXPECT_TRUE(TzkLanguageForms(lang).LocalizeForm(&other));

  EXPECT_EQ(frm.windowTitle(), "design caption");
  EXPECT_EQ(frm.findChild<QLabel *>("lblEmpty")->text(), "design empty");
  EXPECT_EQ(frm.findChild<QLabel *>("lblNoKey")->text(), "design no key");
  // Keys match regardless of upper and lower case, and of two records for the same key the first
  // one wins.
  EXPECT_EQ(frm.findChild<QLabel *>("lblCase")->text(), "case ignored");
  // The items are numbered 0 to 2, so the Row3 text has no place to go and must not add an item.
  // Row1 has no key and keeps its design text.
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(0), "first row");
  EXPECT_EQ(combo->itemText(1), "row1");
  EXPECT_EQ(combo->itemText(2), "third row");
  EXPECT_EQ(group->title(), "group");
  EXPECT_EQ(radio->text(), "design item");
  // The content of a line edit is the user's value, so a Caption key must not overwrite it. A Hint
  // key still applies.
  EXPECT_EQ(edit->text(), "typed");
  EXPECT_EQ(edit->toolTip(), "edit hint");
  EXPECT_EQ(menu->title(), "&File");
  EXPECT_EQ(dialog->Filter, "Zip-filer (*.zip)|*.zip");
  EXPECT_EQ(dialog->Title, "open title");
  // The filter string alternates descriptions and patterns between bars, so its four parts become
  // two name filters. The pattern *.* arrives as a plain *, also inside the description.
  EXPECT_EQ(qtDialog->nameFilters(), QStringList({"Shapefiler (*.shp)", "Alla filer (*)"}));
  EXPECT_EQ(qtDialog->windowTitle(), "save title");
  EXPECT_EQ(other.findChild<QLabel *>("lblNoKey")->text(), "other design");
  EXPECT_EQ(other.findChild<QLabel *>("lblNoKey")->toolTip(), "hint only");
}

TEST(Language, DedicatedWindowsGetTheirOwnTextsAndAreNeverWalked) {
  for (TzkLang id : {blSwedish, blEnglish}) {
    SCOPED_TRACE(int(id));
    const bool en = id == blEnglish;
    StoreLangId(QVariant(int(id)));
    TzkLanguage lang;
    LoadStoredLanguage(lang);
    // These records would turn both labels into "walked" if the key lookup reached them. The
    // windows of the dedicated classes must show their own texts instead.
    lang.LanguageSet(id, std::vector<TzkLangRec>{{"frmFITExp2Shape.hdrXLS.Caption", "walked"},
                                                 {"frmTimeSerie.hdrShow.Caption", "walked"}},
                     false);

    TfrmFITExp2Shape collars;
    collars.setObjectName("frmFITExp2Shape");
    AddLabel(&collars, "hdrXLS", "design");
    AddLabel(&collars, "lblOther", "design");
    EXPECT_TRUE(TzkLanguageForms(lang).LocalizeForm(&collars));
    EXPECT_EQ(collars.windowTitle(), QString::fromUtf8(en ? "Import file with collar positions into a shapefile"
                                                         : "Konvertera fil (från halsbandstillverkaren exporterad) till shapefil"));
    EXPECT_EQ(collars.findChild<QLabel *>("hdrXLS")->text(),
              en ? "File with positions:" : "Fil med positioner:");
    // The dedicated texts touch only the components they know, and an unknown label keeps its
    // design text.
    EXPECT_EQ(collars.findChild<QLabel *>("lblOther")->text(), "design");
    // This text is a member of the window and not a component. Its placeholders must keep their
    // order in both languages: 3, 10 and a name give "3/10 done: " followed by the name.
    EXPECT_EQ(collars.TxtItemDone, en ? "%d/%d done: %s" : "%d/%d klar: %s");
    EXPECT_TRUE(collars.TxtDlgOpenFilter.endsWith(en ? "|All files (*.*)|*.*" : "|Alla filer (*.*)|*.*"));

    TfrmLayerSQLWhere where;
    // No object name is given to this window here, unlike the collar window above, because the
    // class decides which texts it gets.
    auto *rg = Add<QGroupBox>(&where, "rgAllOrSelected");
    auto *item0 = new QRadioButton(rg);
    auto *item1 = new QRadioButton(rg);
    AddListView(&where, "lvCols", 1);
    TzkLanguageForms(lang).LocalizeForm(&where);
    // The two buttons have no names either, so their texts can only follow their order within the
    // group. This differs from the ordinary lookup, which leaves such items alone.
    EXPECT_EQ(item0->text(), QString::fromUtf8(en ? "Selected values" : "Valda värden"));
    EXPECT_EQ(item1->text(), QString::fromUtf8(en ? "All values" : "Alla värden"));
    EXPECT_EQ(where.findChild<QTreeWidget *>()->headerItem()->text(0), en ? "Column" : "Kolumn");

    TfrmVAzaVeza vazaveza;
    auto *dlg = new QFileDialog(&vazaveza);
    dlg->setObjectName("dlgOpenLSTGIS");
    TzkLanguageForms(lang).LocalizeForm(&vazaveza);
    // The dialog is a child of the window and is found by its own name. Its filter is split into
    // name filters in the same way as in the ordinary lookup.
    EXPECT_EQ(dlg->nameFilters(), en ? QStringList({"Zip-files (*.zip)", "All files (*)"})
                                     : QStringList({"Zip-filer (*.zip)", "Alla filer (*)"}));
    EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8(en ? "Enter downloaded file from LstGIS" : "Ange nedladdad fil från LstGIS"));

    TfrmTimeSerie player;
    player.setObjectName("frmTimeSerie");
    AddLabel(&player, "hdrDelay", "design");
    auto *edtDelay = Add<QLineEdit>(&player, "edtDelay");
    AddLabel(&player, "hdrShow", "design");
    AddListView(&player, "lvLayers", 5);
    TzkLanguageForms(lang).LocalizeForm(&player);
    // The edit field shares the hint of its heading. Two empty hints would also be equal, so the
    // next check pins the actual text.
    EXPECT_EQ(edtDelay->toolTip(), player.findChild<QLabel *>("hdrDelay")->toolTip());
    EXPECT_EQ(edtDelay->toolTip(), en ? "Time delay between each position in ms" : "Tidsfördröjning mellan varje position i ms");
    EXPECT_EQ(player.findChild<QLabel *>("hdrShow")->text(), en ? "Show:" : "Visa:");
    EXPECT_EQ(player.findChild<QTreeWidget *>()->headerItem()->text(4), en ? "Count pos" : "Ant pos");

    // A subclass has another class name: it is walked by its keys instead.
    TfrmTimeSerieCopy copy;
    // The copy has the same object name as the player above, so the same keys fit both. Only the
    // class differs, and it alone decides that this label becomes "walked" while the player's
    // reads "Show:" or "Visa:".
    copy.setObjectName("frmTimeSerie");
    AddLabel(&copy, "hdrShow", "design");
    TzkLanguageForms(lang).LocalizeForm(&copy);
    EXPECT_EQ(copy.findChild<QLabel *>("hdrShow")->text(), "walked");
    // No caption was found for the copy, so its title stays empty.
    EXPECT_EQ(copy.windowTitle(), "");
  }
}
