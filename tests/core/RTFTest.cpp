// The rich-text reader: what of a document is text.
#include <gtest/gtest.h>

#include "core/zkRTF.h"
#include "DefsTestSupport.h"
#include "TestSupport.h"

TEST(RTF, PlainTextOfTypicalDocuments) {
  struct Case {
    const char *why;
    const char *rtf;
    const char *text;
  };
  const Case cases[] = {
      {"paragraphs and hidden tables",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}\n"
       "{\\*\\generator Riched20 10.0;}\\viewkind4\\uc1\\pard\\f0\\fs20 Betesland \\b norr\\b0\\par\n"
       "Andra raden\\tab med tabb\\par\n}",
       "Betesland norr\nAndra raden\tmed tabb"},
      {"code-page escapes", "{\\rtf1\\ansi S\\'f6rby \\'e4ng \\'c5\\par}", "Sörby äng Å"},
      {"unicode with fallback", "{\\rtf1\\ansi\\uc1 Mirvalo \\u269?\\u225\\'e1r\\line ny rad}", "Mirvalo čár\nny rad"},
      {"two fallback characters", "{\\rtf1\\uc2 x\\u8212\\'97\\'97y}", "x—y"},
      {"escaped braces and backslash", "{\\rtf1 a\\{b\\}c\\\\d}", "a{b}c\\d"},
      {"unknown optional group", "{\\rtf1 f\\u246\\'f6re{\\*\\unknowngroup gömd}efter}", "föreefter"},
      {"picture skipped", "{\\rtf1 bild:{\\pict\\pngblip 89504e47}slut}", "bild:slut"},
  };
  for (const Case &c : cases) EXPECT_EQ(zkRTF::PlainText(c.rtf), QString::fromUtf8(c.text)) << c.why;
  // Text that does not open as RTF gives an empty result, not the text itself.
  EXPECT_EQ(zkRTF::PlainText("ingen rtf"), "");
}

TEST(RTF, RTF2PlainTextReadsTheFile) {
  mirvalo::test::TempDir tmp;
  // A missing file gives the same empty text as a file that is not RTF, so a caller cannot tell
  // the two apart.
  EXPECT_EQ(TzkDefs::RTF2PlainText(tmp.file("saknas.rtf")), "");
  EXPECT_EQ(TzkDefs::RTF2PlainText(tmp.write("a.rtf", "{\\rtf1\\ansi Hej\\par d\\'e5\\par}")), "Hej\ndå");
  EXPECT_EQ(TzkDefs::RTF2PlainText(tmp.write("b.rtf", "inte rtf")), "");
}
