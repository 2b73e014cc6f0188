/*
 * Checks how the program picks its language, looks up translated texts and hands texts to the GIS
 * kit. The choice is a LangId value in the per-user registry, which the tests write raw through
 * StoreLangId or a TRegistry and read back through TzkLanguage. The two main tables and the window
 * texts are compared pairwise, with Placeholders making sure that no format conversion is lost in
 * translation. The kit's texts are shared by the whole process, so the test that changes them also
 * restores them.
 */
#include <gtest/gtest.h>

#include "core/zkLanguage.h"
#include "core/zkLanguageTexts.h"
#include "kit/GisResource.h"
#include "LanguageTestSupport.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Conversions ("%s", "%.2f", "%d") in order.
QStringList Placeholders(const QString &text) {
  // Matches flags, width, precision and a closing letter, so "%-5.2f" is one capture. "%%" is
  // captured too, which makes a lost escaped percent sign count as a difference.
  static const QRegularExpression conversion(QStringLiteral("%[-+ #0]*\\d*(?:\\.\\d+)?[a-zA-Z%]"));
  QStringList out;
  for (auto it = conversion.globalMatch(text); it.hasNext();) out << it.next().captured();
  return out;
}

} // namespace

TEST(Language, LangIdIsTheLowByteOfTheStoredValueWithSwedishForEverythingWithoutTexts) {
  struct Case {
    const char *what;
    std::optional<QVariant> stored;
    TzkLang expected;
  };
  // Only the low byte counts: 258 is 0x102, its low byte is 2, and that gives English. -1 has the
  // low byte 255, which has no texts and falls back to Swedish. The text "2" is not taken as a
  // number.
  const Case cases[] = {
      {"missing", std::nullopt, blSwedish},
      {"0", QVariant(0), blSwedish},
      {"256 (low byte 0)", QVariant(256), blSwedish},
      {"1", QVariant(1), blSwedish},
      {"2", QVariant(2), blEnglish},
      {"258 (low byte 2)", QVariant(258), blEnglish},
      {"3 (no texts)", QVariant(3), blSwedish},
      {"-1", QVariant(-1), blSwedish},
      {"a text", QVariant(QStringLiteral("2")), blSwedish},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TRegistry reg(TRegistryHive::CurrentUser);
    // The key outlives each round, and StoreLangId writes nothing for "missing", so without this
    // deletion a value from an earlier run would be read instead.
    reg.DeleteKey(TzkLanguage::KeyAppMainForm());
    StoreLangId(c.stored);
    EXPECT_EQ(TzkLanguage().LangId(), c.expected);
    // Through the definitions object's open key as well.
    TRegistry open(TRegistryHive::CurrentUser);
    ASSERT_TRUE(open.OpenKey(TzkLanguage::KeyAppMainForm(), true));
    EXPECT_EQ(TzkLanguage(&open).LangId(), c.expected);
  }
}

TEST(Language, LangIdIsWrittenAtOnceAndReadAnewOnEveryAccess) {
  TzkLanguage lang;
  lang.SetLangId(blEnglish);
  TRegistry reg(TRegistryHive::CurrentUser);
  ASSERT_TRUE(reg.OpenKeyReadOnly(TzkLanguage::KeyAppMainForm()));
  // Read past TzkLanguage, so this shows that the setter itself wrote the number, with no later
  // save step.
  EXPECT_EQ(reg.ReadInteger("LangId"), 2);
  EXPECT_EQ(lang.LangId(), blEnglish);

  // Another writer is seen at the next access: nothing is cached.
  StoreLangId(QVariant(1));
  EXPECT_EQ(lang.LangId(), blSwedish);

  TRegistry open(TRegistryHive::CurrentUser);
  ASSERT_TRUE(open.OpenKey(TzkLanguage::KeyAppMainForm(), true));
  TzkLanguage viaDefs(&open);
  viaDefs.SetLangId(static_cast<TzkLang>(3)); // stored as it is, read as Swedish
  EXPECT_EQ(open.ReadInteger("LangId"), 3);
  EXPECT_EQ(lang.LangId(), blSwedish);
}

TEST(Language, LangString) {
  EXPECT_EQ(TzkLanguage::LangString(blSwedish), "Svenska");
  EXPECT_EQ(TzkLanguage::LangString(blEnglish), "English");
  EXPECT_EQ(TzkLanguage::LangString(blNone), "");
  EXPECT_EQ(TzkLanguage::LangString(static_cast<TzkLang>(3)), "");
}

TEST(Language, TheTwoTablesHaveTheSameKeysAndKeepEveryPlaceholder) {
  const TzkLangArr &sv = TzkLanguage::SwedishTexts();
  const TzkLangArr &en = TzkLanguage::EnglishTexts();
  // The loop uses one index for both tables, so a difference in length has to stop the test here.
  ASSERT_EQ(sv.size(), 135u);
  ASSERT_EQ(en.size(), 135u);
  QSet<QString> keys;
  for (size_t i = 0; i < sv.size(); ++i) {
    SCOPED_TRACE(sv[i].Id.toStdString());
    EXPECT_EQ(sv[i].Id, en[i].Id);
    // Keys are compared in lower case because LookUpText ignores case: two keys differing only in
    // case would hide one another.
    EXPECT_FALSE(keys.contains(sv[i].Id.toLower())) << "duplicate key";
    keys.insert(sv[i].Id.toLower());
    EXPECT_FALSE(sv[i].Value.isEmpty());
    EXPECT_FALSE(en[i].Value.isEmpty());
    // Order counts as well as content: "%s %d" against "%d %s" fails, since arguments are filled
    // in by position.
    EXPECT_EQ(Placeholders(sv[i].Value), Placeholders(en[i].Value));
  }
  EXPECT_TRUE(TzkLanguage::Texts(static_cast<TzkLang>(3)).empty());
}

TEST(Language, DedicatedWindowTextsAreCompleteAndKeepEveryPlaceholder) {
  const std::pair<const char *, std::span<const TzkFormText>> windows[] = {
      {"TfrmGPS", zkFormTextsGPS()},
      {"TfrmFITExp2Shape", zkFormTextsGPSCollarsImport()},
      {"TfrmTimeSerie", zkFormTextsGPSTimeSerie()},
      {"TfrmVAzaVeza", zkFormTextsVAZAVEZA()},
      {"TfrmLayerSaveAs", zkFormTextsLayerSaveAs()},
      {"TfrmWMSFeatureInfo", zkFormTextsFeatureInfo()},
      {"TfrmLayerSQLWhere", zkFormTextsLayerSQLWhere()},
  };
  for (const auto &[cls, texts] : windows) {
    SCOPED_TRACE(cls);
    EXPECT_FALSE(texts.empty());
    for (const TzkFormText &t : texts) {
      SCOPED_TRACE(t.Component);
      const QString sv = QString::fromUtf8(t.Swedish), en = QString::fromUtf8(t.English);
      EXPECT_FALSE(sv.isEmpty());
      EXPECT_FALSE(en.isEmpty());
      EXPECT_EQ(Placeholders(sv), Placeholders(en));
    }
  }
}

TEST(Language, LanguageSetAppendsOrReplacesAndOlderRecordsWin) {
  TzkLanguage lang;
  // The last argument true replaces the records and false appends to them. Both keys here are the
  // same apart from case, and the lookup returns the earlier record.
  lang.LanguageSet(blNone, std::vector<TzkLangRec>{{"frmA.Caption", "first"}, {"FRMA.caption", "second"}}, true);
  EXPECT_EQ(lang.LookUpText("frma.CAPTION"), "first");
  lang.LanguageSet(blNone, std::vector<TzkLangRec>{{"frmA.Caption", "newer"}, {"frmB.Caption", "b"}}, false);
  // Appending keeps duplicates: two old records and two new ones make 4, and "newer" stays hidden
  // behind "first".
  EXPECT_EQ(lang.LangTxts().size(), 4u);
  EXPECT_EQ(lang.LookUpText("frmA.Caption"), "first");
  EXPECT_EQ(lang.LookUpText("frmB.Caption"), "b");
  lang.LanguageSet(blNone, std::vector<TzkLangRec>{{"frmA.Caption", "newer"}}, true);
  EXPECT_EQ(lang.LookUpText("frmA.Caption"), "newer");
  EXPECT_EQ(lang.LookUpText("frmB.Caption"), "");
}

TEST(Language, TheKitGetsItsTextsOnlyWhenTheLanguageChanges) {
  const QString add = QStringLiteral("GIS_RS_ATTRIBUTES_DLG_ADD");
  // Runs even when an expectation ends the test early, so later tests in the process do not meet
  // Swedish kit texts.
  mirvalo::test::AtScopeEnd builtInTexts([] { GisLocalize(QString()); });
  GisLocalize(QString());
  TzkLanguage lang;
  lang.LanguageSet(blSwedish, TzkLanguage::SwedishTexts(), true);
  EXPECT_EQ(GisRS(add), QString::fromUtf8("Lägg till fält"));
  EXPECT_EQ(GisRS(u"GIS_RS_ATTRIBUTES_DLG_CMBTYPE_FLOAT"), "Decimaltal");
  EXPECT_EQ(GisRS(u"GIS_RS_CS_DLG"), "Coordinate System");

  GisLocalize(QString()); // someone else reset the kit: the same id is not handed again
  lang.LanguageSet(blSwedish, TzkLanguage::SwedishTexts(), true);
  EXPECT_EQ(GisRS(add), "Add field");

  // "Add field" is also the built-in text, so this step matters mostly for the language change: it
  // makes the next Swedish call hand over its texts again.
  lang.LanguageSet(blEnglish, TzkLanguage::EnglishTexts(), true);
  EXPECT_EQ(GisRS(add), "Add field");
  // The record list is empty, yet the kit turns Swedish: its texts follow the language id and not
  // the records passed in.
  lang.LanguageSet(blSwedish, {}, true);
  EXPECT_EQ(GisRS(add), QString::fromUtf8("Lägg till fält"));
  lang.LanguageSet(static_cast<TzkLang>(3), {}, true); // no texts for 3: the kit keeps Swedish
  EXPECT_EQ(GisRS(add), QString::fromUtf8("Lägg till fält"));
  lang.LanguageSet(blEnglish, {}, true);
  EXPECT_EQ(GisRS(add), "Add field");
}

TEST(Language, KitBlocksCoverEveryKitNameInBothLanguages) {
  for (TzkLang id : {blSwedish, blEnglish}) {
    SCOPED_TRACE(int(id));
    const QStringList lines = TzkLanguage::KitResources(id).split(QStringLiteral("\r\n"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "CodePage=1252");
    QStringList names;
    for (const QString &line : lines.mid(1)) {
      // An index above 0 demands both an equals sign and a name before it.
      ASSERT_GT(line.indexOf('='), 0) << line.toStdString();
      EXPECT_FALSE(line.mid(line.indexOf('=') + 1).isEmpty()) << line.toStdString();
      names << line.left(line.indexOf('='));
    }
    // Compares the lists in order, so a missing, extra, repeated or moved name fails.
    EXPECT_EQ(names, GisResourceNames());
    EXPECT_TRUE(lines.contains(id == blSwedish ? "GIS_RS_CHARSET=ANSI" : "GIS_RS_CHARSET=DEFAULT"));
  }
  EXPECT_TRUE(TzkLanguage::KitResources(blNone).isEmpty());
}

// Qt's own dialogs (file picker, message box buttons) speak the program's language.
