/*
 * Checks how TzkShapeForm saves a window's placement in the registry and gives it back to a new
 * window. Most tests write raw values under one test key, let reopen() apply them to a freshly
 * designed window, and compare its geometry with the stored or the designed one. The key is the
 * shared state: values written earlier in a test stay until they are overwritten or the key is
 * deleted. The last two tests turn to named values, the default key and the translation done by
 * the constructor.
 */
#include "core/widgets/zkShapeForm.h"
#include "core/zkLanguage.h"
#include "PathsTestSupport.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <map>
#include <variant>

namespace {

using mirvalo::test::PathsTestDefs;

const QString kKey = QStringLiteral("\\Software\\Mirvalo\\Forms\\Test");

using Stored = std::variant<int, QString>;

// Changes only the values named and leaves the rest of the key as it is. Storing a string where a
// number is expected is allowed on purpose, for the tests of values of another kind. A failed
// ASSERT leaves this helper, not the calling test.
void writeKey(const std::map<QString, Stored> &values) {
  TRegistry reg(TRegistryHive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  for (const auto &[name, value] : values) {
    if (const int *i = std::get_if<int>(&value)) reg.WriteInteger(name, *i);
    else reg.WriteString(name, std::get<QString>(value));
  }
}

// A window as designed: at (100, 80), 320 x 240.
std::unique_ptr<QWidget> designedWindow(bool fixedSize = false) {
  auto w = std::make_unique<QWidget>();
  w->setGeometry(100, 80, 320, 240);
  if (fixedSize) w->setFixedSize(320, 240);
  return w;
}

// Opens the test key on a new designed window.
std::unique_ptr<QWidget> reopen(bool fixedSize = false, bool *opened = nullptr) {
  auto w = designedWindow(fixedSize);
  TzkShapeForm sf(w.get());
  // False means that no usable window state was stored, not that the key could not be opened.
  const bool ok = sf.Open(kKey);
  if (opened) *opened = ok;
  sf.Close();
  return w;
}

TEST(ShapeForm, PlacementRoundTripAndWindowStates) {
  {
    auto w = designedWindow();
    w->setGeometry(40, 50, 300, 200);
    TzkShapeForm sf(w.get());
    ASSERT_TRUE(sf.Save(kKey));
    // Save leaves the key open; Reg() is null only after Close().
    EXPECT_NE(sf.Reg(), nullptr);
    sf.Close();
    EXPECT_EQ(sf.Reg(), nullptr);
  }
  bool opened = false;
  auto w = reopen(false, &opened);
  EXPECT_TRUE(opened);
  EXPECT_EQ(w->frameGeometry(), QRect(40, 50, 300, 200));
  EXPECT_EQ(w->windowState(), Qt::WindowNoState);

  // Overwrites the state alone; position and size from the Save above remain in the key.
  writeKey({{"WindowState", 2}});
  w = reopen();
  EXPECT_TRUE(w->isMaximized());
  // With state 2 the stored 40, 50 is not used: the window returns to its designed place when it
  // is restored from maximised.
  EXPECT_EQ(w->normalGeometry(), QRect(100, 80, 320, 240));

  writeKey({{"WindowState", 1}});
  w = reopen();
  EXPECT_EQ(w->windowState(), Qt::WindowNoState);
  EXPECT_EQ(w->frameGeometry(), QRect(40, 50, 300, 200));

  // A window whose size is fixed is never maximised and keeps its designed size.
  writeKey({{"WindowState", 2}, {"Height", 500}, {"Width", 600}});
  w = reopen(true);
  EXPECT_EQ(w->windowState(), Qt::WindowNoState);
  // The stored position is used, but 600 x 500 is ignored in favour of the designed 320 x 240.
  EXPECT_EQ(w->frameGeometry(), QRect(40, 50, 320, 240));
}

// A shown window has a frame; the next run's window has none before it is shown. Its size must
// not grow by the frame from one run to the next.
TEST(ShapeForm, AShownWindowComesBackAtItsSizeRunAfterRun) {
  QSize first;
  for (int run = 0; run < 3; ++run) {
    auto w = reopen();
    w->show();
    // Lets the window system settle the frame and size before they are measured and saved.
    QGuiApplication::processEvents();
    // The first run sets the measure. Each later run opens what the run before it saved, so a
    // frame counted once too often would show as growth.
    if (run == 0) first = w->size();
    EXPECT_EQ(w->size(), first) << "run " << run;
    TzkShapeForm sf(w.get());
    ASSERT_TRUE(sf.Save(kKey));
    sf.Close();
  }
}

TEST(ShapeForm, PositionOffThePrimaryScreenRestoresOnlyTheState) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Pairs are top, then left. In the last two the corner is still on the screen, 20 pixels from
  // its edge, and yet the position is turned down.
  const std::pair<int, int> offScreen[] = {{-1, 10}, {10, screen.width() - 20}, {screen.height() - 20, 10}};
  for (const auto &[top, left] : offScreen) {
    writeKey({{"WindowState", 0}, {"Top", top}, {"Left", left}, {"Height", 100}, {"Width", 100}});
    bool opened = false;
    auto w = reopen(false, &opened);
    EXPECT_TRUE(opened);
    // The stored 100 x 100 is dropped along with the position, so the window keeps its whole
    // designed geometry.
    EXPECT_EQ(w->frameGeometry(), QRect(100, 80, 320, 240)) << top << "," << left;
  }
}

TEST(ShapeForm, WindowLargerThanTheWorkAreaIsFittedIntoIt) {
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  // With a single screen, the stored monitor 3 does not exist, and the window must still land on
  // the only one.
  ASSERT_EQ(QGuiApplication::screens().size(), 1);
  writeKey({{"WindowState", 0}, {"Top", 10}, {"Left", 10}, {"Height", work.height() + 500},
            {"Width", work.width() + 700}, {"Monitor", 3}});
  auto w = reopen();
  EXPECT_EQ(w->frameGeometry(), QRect(std::max(work.x(), 0), std::max(work.y(), 0), work.width(), work.height()));

  // Partly past the right and bottom edges: moved back inside.
  writeKey({{"WindowState", 0}, {"Top", work.bottom() - 100}, {"Left", work.right() - 100}, {"Height", 200},
            {"Width", 300}, {"Monitor", 0}});
  // The left edge is 101 pixels inside the work area's right end, so a width of 300 sticks out by
  // 199; a height of 200 likewise sticks out by 99 at the bottom. The window is moved by that much
  // and keeps its size.
  w = reopen();
  EXPECT_EQ(w->frameGeometry(), QRect(work.x() + work.width() - 300, work.y() + work.height() - 200, 300, 200));
}

TEST(ShapeForm, HalfWrittenKeyStillOpensTheWindow) {
  bool opened = false;
  // Nothing stored yet: the key is made, the window stays as designed.
  auto w = reopen(false, &opened);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(TRegistry().KeyExists(kKey));
  EXPECT_EQ(w->frameGeometry(), QRect(100, 80, 320, 240));

  // A position needs both Top and Left as numbers. In the last row Top is a string, so the valid
  // Left of 20 is not used either.
  const std::map<QString, Stored> halfWritten[] = {
      {{"WindowState", 0}},
      {{"WindowState", 0}, {"Top", 30}},
      {{"WindowState", 0}, {"Top", QStringLiteral("30")}, {"Left", 20}},
  };
  for (const auto &values : halfWritten) {
    // Without this, values from the row before would complete the half-written one.
    TRegistry().DeleteKey(kKey);
    writeKey(values);
    w = reopen(false, &opened);
    EXPECT_TRUE(opened);
    EXPECT_EQ(w->frameGeometry(), QRect(100, 80, 320, 240));
  }
  // Position without size: the position is restored, the designed size kept.
  TRegistry().DeleteKey(kKey);
  writeKey({{"WindowState", 0}, {"Top", 30}, {"Left", 20}, {"Width", QStringLiteral("wide")}});
  w = reopen();
  EXPECT_EQ(w->frameGeometry(), QRect(20, 30, 320, 240));
  // A state of another kind counts as no state.
  TRegistry().DeleteKey(kKey);
  writeKey({{"WindowState", QStringLiteral("2")}});
  w = reopen(false, &opened);
  EXPECT_FALSE(opened);
  EXPECT_FALSE(w->isMaximized());
}

TEST(ShapeForm, NamedValues) {
  auto w = designedWindow();
  TzkShapeForm sf(w.get());
  // False because nothing is stored yet, but the key is open and the named values below can use
  // it.
  ASSERT_FALSE(sf.Open(kKey));
  sf.ValueSet("Name", "Akkavare");
  sf.ValueSet("Count", 7);
  sf.ValueSet("Checked", true);
  sf.ValueSet("Empty", "");
  EXPECT_EQ(sf.ValueGet("Name", "x"), "Akkavare");
  EXPECT_EQ(sf.ValueGet("Count", 0), 7);
  EXPECT_TRUE(sf.ValueGet("Checked", false));
  // A stored empty string counts as no value, so the caller's default comes back.
  EXPECT_EQ(sf.ValueGet("Empty", "default"), "default");
  EXPECT_EQ(sf.ValueGet("Missing", "default"), "default");
  EXPECT_EQ(sf.ValueGet("Name", 5), 5);  // another kind: the default
  sf.ValueDelete("Count");
  EXPECT_EQ(sf.ValueGet("Count", -1), -1);
  // Reading on a key that went away does not make it again; writing does.
  ASSERT_NE(sf.Reg(), nullptr);
  sf.Reg()->CloseKey();
  ASSERT_TRUE(TRegistry().DeleteKey(kKey));
  EXPECT_EQ(sf.ValueGet("Name", "gone"), "gone");
  EXPECT_FALSE(TRegistry().KeyExists(kKey));
  // Deleting counts as writing: it makes the key again although there is no value left to remove.
  sf.ValueDelete("Name");
  EXPECT_TRUE(TRegistry().KeyExists(kKey));
  sf.Close();
}

TEST(ShapeForm, DefaultKeyAndTranslationAtCreation) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(TzkLanguage::KeyAppMainForm(), true));
    // The language must be stored before the TzkShapeForm is made, since its constructor does the
    // translation.
    reg.WriteInteger("LangId", blEnglish);
  }
  PathsTestDefs defs;
  QWidget w;
  w.setObjectName("frmMeasure");
  auto *lbl = new QLabel(QStringLiteral("Areal: "), &w);
  lbl->setObjectName("lblArea");
  TzkShapeForm sf(&w);
  EXPECT_EQ(lbl->text(), "Area: ");
  EXPECT_TRUE(sf.Save());
  // The default key ends in the class name, not in the object name "frmMeasure", so windows of one
  // class share their placement.
  EXPECT_EQ(sf.Key(), "\\Software\\Mirvalo\\Forms\\QWidget");
  EXPECT_TRUE(TRegistry().KeyExists("\\Software\\Mirvalo\\Forms\\QWidget"));
}

}  // namespace
