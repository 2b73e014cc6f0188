// The two combo boxes that offer the symbols of the symbol sets, drawn with the map's own glyphs.
#include "kit/GisSymbolSets.h"
#include "kit/GisSymbols.h"
#include "kit/widgets/GisSymbolCombos.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

using mirvalo::test::ScopedSetting;

namespace {

// Our glyphs only: no installed font answers.
struct OwnGlyphsOnly {
  ScopedSetting<TGIS_FontLookup> keep{GisFontLookup, GisSetFontLookup};
  OwnGlyphsOnly() { GisSetFontLookup([](const QString &) { return QString(); }); }
};

} // namespace

TEST(SymbolCombos, ListTheSetsAndTheChosenSetsSymbolsWithTheMapsGlyphs) {
  OwnGlyphsOnly ours;
  TzkSymbolFonts points;
  points.Read();
  TzkSymbolCombos combos(points);
  QComboBox fonts, symbols;
  combos.SetComboFont(&fonts);
  combos.SetComboSymbol(&symbols);
  ASSERT_EQ(fonts.count(), 5);
  EXPECT_EQ(fonts.itemText(3), QStringLiteral("Olvena turistsymboler"));
  EXPECT_EQ(fonts.currentIndex(), 0);
  ASSERT_EQ(symbols.count(), 8);
  EXPECT_EQ(symbols.currentIndex(), 0);

  // Choosing a set lists its symbols in table order.
  fonts.setCurrentIndex(2);
  emit fonts.activated(2);
  ASSERT_EQ(symbols.count(), 65);
  EXPECT_EQ(symbols.itemText(0), QStringLiteral("Triangelpunkt"));
  EXPECT_EQ(symbols.itemText(1), QStringLiteral("Gruva"));

  // The set of several "Hage" and two "Renklöv" shows each of them.
  const TzkSymbolDefBase *tjernobyl = points.Find(QStringLiteral("Olvena Ren Symbols"), 48);
  EXPECT_EQ(combos.ComboItemsIndex(tjernobyl), 14);
  EXPECT_EQ(fonts.currentIndex(), 1);
  ASSERT_EQ(symbols.count(), 47);
  EXPECT_EQ(symbols.currentText(), QStringLiteral("Tjernobyl"));
  EXPECT_EQ(combos.DefinitionAt(&symbols, 14), tjernobyl);
  EXPECT_EQ(symbols.findText(QStringLiteral("Hage")), 6);
  int hage = 0;
  for (int i = 0; i < symbols.count(); ++i) hage += symbols.itemText(i) == QStringLiteral("Hage");
  EXPECT_EQ(hage, 4);
  EXPECT_EQ(combos.ComboItemsIndex(nullptr), -1);
  EXPECT_EQ(fonts.currentIndex(), 0);
  EXPECT_EQ(symbols.currentIndex(), 0);

  // Refilling keeps a selection that is still valid.
  fonts.setCurrentIndex(4);
  combos.ComboFontPopulate(&fonts);
  EXPECT_EQ(fonts.currentIndex(), 4);

  // An entry is drawn with the glyph the map draws at the right edge less 20 pixels.
  const TzkSymbolDefBase *hus = points.Find(QStringLiteral("Olvena Ren Symbols"), 53);
  ASSERT_NE(hus, nullptr);
  QImage row(200, 20, QImage::Format_ARGB32_Premultiplied);
  row.fill(Qt::white);
  {
    QPainter p(&row);
    p.setPen(Qt::black);
    combos.DrawEntry(p, QRect(0, 0, 200, 20), *hus, QFont());
  }
  QImage map(16, 16, QImage::Format_ARGB32_Premultiplied);
  map.fill(Qt::white);
  {
    QPainter p(&map);
    p.setRenderHint(QPainter::Antialiasing);
    ASSERT_TRUE(TGIS_SymbolList::Prepare(hus->SymbolString()));
    TGIS_SymbolList::Prepare(hus->SymbolString())->Draw(p, QPointF(8, 9), 16, 0, Qt::black, Qt::transparent);
  }
  EXPECT_EQ(row.copy(180, 0, 16, 16), map.copy(0, 0, 16, 16));
  int inked = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 150; ++x) inked += row.pixelColor(x, y) != QColor(Qt::white);
  EXPECT_GT(inked, 10);   // the name
}

TEST(SymbolCombos, TheLineImageShowsOnlyWhileCGMIsChosen) {
  TzkLinjeFonts lines;
  lines.Read();
  TzkSymbolCombos combos(lines);
  QWidget window;
  auto *fonts = new QComboBox(&window);
  auto *symbols = new QComboBox(&window);
  auto *image = new QLabel(&window);
  image->resize(32, 32);
  combos.SetImageSymbol(image);
  combos.SetComboFont(fonts);
  combos.SetComboSymbol(symbols);
  window.show();
  EXPECT_EQ(fonts->currentIndex(), 0);
  EXPECT_FALSE(image->isVisible());
  // The symbol combo lists the chosen set and selects nothing.
  EXPECT_EQ(symbols->count(), 6);
  EXPECT_EQ(symbols->currentIndex(), -1);

  fonts->setCurrentIndex(1);
  emit fonts->activated(1);
  EXPECT_TRUE(image->isVisible());
  ASSERT_EQ(symbols->count(), 18);
  EXPECT_EQ(symbols->itemText(17), QStringLiteral("Gammal pil 1211"));
  fonts->setCurrentIndex(0);
  EXPECT_FALSE(image->isVisible());
  // Selecting an arrow chooses its set, shows the image and draws the arrow into it.
  const TzkSymbolDefBase *pil3 = lines.Find(QStringLiteral("CGM"), 3);
  ASSERT_NE(pil3, nullptr);
  EXPECT_EQ(combos.ComboItemsIndex(pil3), 2);
  EXPECT_TRUE(image->isVisible());
  QImage row(200, 20, QImage::Format_ARGB32_Premultiplied);
  {
    QPainter p(&row);
    combos.DrawEntry(p, QRect(0, 0, 200, 20), *pil3, QFont());
  }
  ASSERT_TRUE(TGIS_SymbolList::Prepare("LIBSVG:std:Arrow03"));
  EXPECT_EQ(image->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            TGIS_SymbolList::Prepare("LIBSVG:std:Arrow03")->Preview(QSize(32, 32)));
  EXPECT_EQ(combos.ComboItemsIndex(nullptr), -1);
  EXPECT_FALSE(image->isVisible());

  // Areas list their one set.
  TzkYtaFonts areas;
  areas.Read();
  TzkSymbolCombos areaCombos(areas);
  QComboBox af, as;
  areaCombos.SetComboFont(&af);
  areaCombos.SetComboSymbol(&as);
  EXPECT_EQ(af.count(), 1);
  EXPECT_EQ(af.currentIndex(), 0);
  EXPECT_EQ(as.count(), 8);
  EXPECT_EQ(areaCombos.ComboItemsIndex(areas.Find(QString(), 7)), 7);
}
