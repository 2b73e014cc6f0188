/*
 * Checks that a localization block overrides the built-in resource texts by name, and that the
 * built-in block itself is well formed. The texts are shared state, so each test restores them
 * when it ends.
 */
#include <gtest/gtest.h>

#include "kit/GisResource.h"
#include "TestSupport.h"

#include <QSet>

using mirvalo::test::AtScopeEnd;

TEST(GisResource, BlocksReplaceTextsAndEveryCallStartsFromTheBuiltInTexts) {
  AtScopeEnd builtInTexts([] { GisLocalize(QString()); });
  GisLocalize(QString());
  EXPECT_EQ(GisRS(u"GIS_RS_ATTRIBUTES_DLG_ADD"), "Add field");
  EXPECT_EQ(GisRS(u"GIS_RS_NO_SUCH_NAME"), "GIS_RS_NO_SUCH_NAME");

  // Line ends may be CRLF or LF, lines without an equals sign are skipped, and only the first one
  // splits: "Fel: a=b" stays whole.
  GisLocalize(QString::fromUtf8("CodePage=1252\r\nGIS_RS_ATTRIBUTES_DLG_ADD=Lägg till fält\r\n\r\nno equals sign\r\n"
                                "GIS_RS_ERR_QUERY=Fel: a=b\nGIS_RS_BTN_OK="));
  EXPECT_EQ(GisRS(u"GIS_RS_ATTRIBUTES_DLG_ADD"), QString::fromUtf8("Lägg till fält"));
  EXPECT_EQ(GisRS(u"GIS_RS_ERR_QUERY"), "Fel: a=b");
  // An empty value counts as a replacement and does not fall back to the built-in text.
  EXPECT_EQ(GisRS(u"GIS_RS_BTN_OK"), "");
  EXPECT_EQ(GisRS(u"CodePage"), "CodePage");
  EXPECT_EQ(GisRS(u"GIS_RS_BTN_CANCEL"), "Cancel");

  GisLocalize(QStringLiteral("GIS_RS_BTN_CANCEL=Avbryt"));
  EXPECT_EQ(GisRS(u"GIS_RS_ATTRIBUTES_DLG_ADD"), "Add field");
  EXPECT_EQ(GisRS(u"GIS_RS_BTN_CANCEL"), "Avbryt");
}

TEST(GisResource, TheBuiltInBlockListsEveryNameOnce) {
  const QStringList names = GisResourceNames();
  ASSERT_FALSE(names.isEmpty());
  EXPECT_EQ(names.size(), QSet<QString>(names.begin(), names.end()).size());
  for (const QString &n : names) EXPECT_TRUE(n.startsWith("GIS_RS_")) << n.toStdString();
  const QStringList lines = GisResourceDefaults().split("\r\n");
  EXPECT_EQ(lines.first(), "CodePage=1252");
  // One more for the CodePage line; a trailing line break would add an empty entry and fail this.
  EXPECT_EQ(lines.size(), names.size() + 1);
  AtScopeEnd builtInTexts([] { GisLocalize(QString()); });
  GisLocalize(GisResourceDefaults());
  EXPECT_EQ(GisRS(u"GIS_RS_CHARSET"), "DEFAULT");
}
