/*
 * Fills the hidden form TfrmControls with message texts in a chosen language and compares its
 * strings, child controls and icons with expected values. The translating tests store a language
 * number in the current user's registry first, because neither the form nor the language object is
 * told the language by its caller. They then localize a form and read its public text members. The
 * last test skips translation and looks at what the constructor alone leaves behind.
 */
#include <gtest/gtest.h>

#include "core/widgets/zkLanguageForms.h"
#include "core/widgets/zkControlsForm.h"
#include "core/zkLanguage.h"
#include "platform/Registry.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>

namespace {

// The value stays in the registry after a test, so a test that depends on the language stores its
// own. ASSERT_TRUE returns from this helper only: if the key cannot be opened the test is marked
// failed, but its caller goes on.
void StoreLangId(int value) {
  TRegistry reg(TRegistryHive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey(TzkLanguage::KeyAppMainForm(), true));
  reg.WriteInteger("LangId", value);
}

// Every message text of the form with its name, the listed ones and the three outside the list.
std::vector<std::pair<QString, QString>> AllTexts(const TfrmControls &f) {
  std::vector<std::pair<QString, QString>> all;
  // Field is a pointer to member, so the one shared list can read the same text from whichever
  // form is passed in.
  for (const auto &t : TfrmControls::TextFields()) all.emplace_back(t.Name, f.*t.Field);
  all.emplace_back("TxtLegendRootSwe", f.TxtLegendRootSwe);
  all.emplace_back("TxtLegendRootEng", f.TxtLegendRootEng);
  all.emplace_back("TxtInstallAsStandardUser", f.TxtInstallAsStandardUser);
  return all;
}

const QString CR(QChar(13));
const QString LF(QChar(10));

} // namespace

TEST(ControlsForm, EveryTextIsFilledInBothLanguages) {
  QSet<QString> swedish;
  // Swedish (1) has to run before English (2), since the second pass looks into the set that the
  // first one filled.
  for (int id : {1, 2}) {
    SCOPED_TRACE(id);
    StoreLangId(id);
    TfrmControls form;
    TzkLanguage lang;
    EXPECT_TRUE(TzkLanguageForms(lang).LocalizeForm(&form));
    const auto all = AllTexts(form);
    // The total includes the three texts added by hand, so 166 come from the list. A text added to
    // the list changes this number.
    EXPECT_EQ(all.size(), 169u);
    QSet<QString> names;
    for (const auto &[name, text] : all) {
      SCOPED_TRACE(name.toStdString());
      EXPECT_TRUE(name.startsWith("Txt"));
      EXPECT_FALSE(names.contains(name));
      names.insert(name);
      EXPECT_FALSE(text.isEmpty());
      EXPECT_FALSE(text.contains('\\')) << "an escape left as text";
      // Name and text are joined so that a later lookup compares the same field and not an equal
      // text of another one.
      if (id == 1) swedish.insert(name + '=' + text);
    }
    EXPECT_EQ(form.TxtLegendRootSwe, QString::fromUtf8("Innehållsförteckning"));
    EXPECT_EQ(form.TxtLegendRootEng, "Table of contents");
    if (id == 2) {
      EXPECT_EQ(form.TxtDlgYes, "&Yes");
      EXPECT_EQ(form.rbCSSelectOther->text(), "Other");
      EXPECT_EQ(form.btnCSSelect->text(), "Select");
      // A hit here would mean that both languages gave the same Cancel text.
      EXPECT_FALSE(swedish.contains("TxtDlgCancel=" + form.TxtDlgCancel));
    } else {
      EXPECT_EQ(form.TxtDlgYes, "&Ja");
      EXPECT_EQ(form.hdrCSSelectRefSys->text(), "Geografiskt referenssystem:");
      EXPECT_EQ(form.btnCSSelect->text(), QString::fromUtf8("Välj"));
    }
  }
}

TEST(ControlsForm, LineBreaksAreCharactersAndTheStandardUserTextIsBuilt) {
  StoreLangId(2);
  TfrmControls form;
  TzkLanguage().LocalizeFormzkControls(&form);
  EXPECT_EQ(form.TxtDlgEditConfirmSaveMsg, "There are unsaved edits." + CR + CR + "Shall the edits be saved?");
  EXPECT_EQ(form.TxtLegendMoveGroup, "Drop group <%s> above <%s>?" + CR + LF + "Alternatively inside <%s>.");
  EXPECT_EQ(form.TxtLegendFilterPosDB, "Position database (*.SQLite)|*.sqlite|");
  EXPECT_EQ(form.TxtInstallAsStandardUser,
            form.TxtRunAsAdminShort + CR + CR + "By entering directories (for program and data) where you have " + CR +
                "sufficient access you may try to install any how." + CR + CR + "Would you like to try?");

  StoreLangId(1);
  // The same form is translated a second time, so the Swedish texts must replace the English ones
  // already in it.
  TzkLanguage().LocalizeFormzkControls(&form);
  EXPECT_TRUE(form.TxtInstallAsStandardUser.startsWith(form.TxtRunAsAdminShort + CR + CR + "Genom att ange mappar"));
  EXPECT_TRUE(form.TxtInstallAsStandardUser.endsWith(CR + CR + QString::fromUtf8("Vill du försöka att installera?")));
}

TEST(ControlsForm, AStoredLanguageWithoutTextsGivesSwedishNotBlankMessageBoxes) {
  StoreLangId(3);
  TfrmControls form;
  TzkLanguage plain;
  TzkLanguageForms(plain).LocalizeForm(&form);
  EXPECT_EQ(form.TxtDlgError, "Fel");
  EXPECT_EQ(form.TxtDlgOk, "Ok");
  EXPECT_EQ(form.TxtDlgNo, "&Nej");
}

TEST(ControlsForm, HoldsTheLegendIconsAndEditGlyphsAndStaysAHiddenWindow) {
  QWidget owner;
  // A widget with a parent is normally embedded in it, so isWindow() holds only if the form asks
  // for the window flag itself.
  auto *form = new TfrmControls(&owner); // deleted with its owner
  EXPECT_TRUE(form->isWindow());
  EXPECT_FALSE(form->isVisible());
  ASSERT_EQ(form->imglLegend.size(), 11);
  for (const QIcon &icon : form->imglLegend) EXPECT_FALSE(icon.pixmap(16, 16).isNull());
  for (const QIcon *icon : {&form->imgSave, &form->imgUnDo, &form->imgReDo}) {
    EXPECT_FALSE(icon->pixmap(16, 16, QIcon::Normal).isNull());
    EXPECT_FALSE(icon->pixmap(16, 16, QIcon::Disabled).isNull());
  }
  // The chooser's design texts before translation, and its panel found by name.
  EXPECT_EQ(form->hdrCSSelectRefSys->text(), "Referenssystem:");
  // The cast keeps the address unchanged, so the comparison holds only while the QWidget part lies
  // at the start of the panel object.
  EXPECT_EQ(form->findChild<QWidget *>("panCSSelect"), reinterpret_cast<QWidget *>(form->panCSSelect));
  // Texts are empty until translated.
  EXPECT_TRUE(form->TxtDlgError.isEmpty());
}
