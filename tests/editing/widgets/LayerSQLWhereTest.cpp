// The filter and theming window: conditions built from a column, an operator and values; the
// layer's scope in filter mode and its restoring on Cancel; selection mode; the value lists; the
// unique-value and interval themes with their colour ramp and symbols.
#include "core/widgets/zkStatusBar.h"
#include "editing/widgets/FLayerSQLWhere.h"
#include "kit/GisConfig.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/formats/GisLayerSQLite.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBmp.h"
#include "MapFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

// The configuration text of a layer's display.
QString configText(const TGIS_Layer &lay) {
  // The display goes into an in-memory configuration, so two states of a layer can be compared as
  // plain strings, as the Cancel test does before and after a theme.
  TGIS_ConfigIni cfg;
  lay.WriteConfigTo(cfg);
  return cfg.Text();
}

// Rows become features in order, and the tests expect the first row to have Uid 1, the second Uid
// 2 and so on. Reordering a row list therefore changes the expected Uids.
struct Row {
  QString Namn;
  QVariant Syfte;
  double Tal;
};

// The window gets the layer as a raw pointer from lay, so the layer has to outlive it. Drop frm
// before lay is reset or replaced.
struct SQLWhere : MainMap {
  std::unique_ptr<TGIS_LayerVector> lay;
  std::unique_ptr<TfrmLayerSQLWhere> frm;

  // A memory layer of unit squares with the fields Namn (text), Syfte (number), Tal (float) and
  // Ok (Boolean).
  TGIS_LayerVector *layer(const std::vector<Row> &rows, TGIS_ShapeType type = TGIS_ShapeType::Polygon) {
    // Assigning here destroys the layer held before, so a window still open on it must be gone
    // first.
    lay = std::make_unique<TGIS_LayerVector>();
    lay->SetName(QStringLiteral("Betesland"));
    lay->Build(QString(), GisNoWorld(), type);
    lay->AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
    lay->AddField(QStringLiteral("Syfte"), TGIS_FieldType::Number, 5);
    lay->AddField(QStringLiteral("Tal"), TGIS_FieldType::Float, 10, 2);
    lay->AddField(QStringLiteral("Ok"), TGIS_FieldType::Boolean, 1);
    // Each feature starts 2 to the right of the one before, so the third begins at x = 4. The
    // polygon ring runs (x,0), (x,1), (x+1,1) and back to (x,0), which leaves a free strip between
    // neighbours. For points the first vertex is enough.
    double x = 0;
    for (const Row &r : rows) {
      TGIS_Shape *shp = lay->CreateShape(type);
      shp->AddPart();
      shp->AddPoint(GisPoint(x, 0));
      if (type != TGIS_ShapeType::Point)
        for (const TGIS_Point &p : {GisPoint(x, 1), GisPoint(x + 1, 1), GisPoint(x, 0)}) shp->AddPoint(p);
      shp->SetField(QStringLiteral("Namn"), r.Namn);
      shp->SetField(QStringLiteral("Syfte"), r.Syfte);
      shp->SetField(QStringLiteral("Tal"), r.Tal);
      x += 2;
    }
    return lay.get();
  }
  // The layer and the selection flag are set before FormShow, which prepares the window from them.
  // The new window is built before the assignment destroys the old one, so a test that needs the
  // old one gone first has to reset frm itself.
  TfrmLayerSQLWhere &open(bool selectionOnly, bool theme = false) {
    frm = std::make_unique<TfrmLayerSQLWhere>();
    frm->SetLayer(lay.get());
    frm->SetSelectionOnly(selectionOnly);
    frm->FormShow();
    // Outside selection mode the columns do nothing until a mode is chosen, so one of the two
    // buttons is clicked here. In selection mode the columns are open at once.
    if (!selectionOnly) (theme ? frm->rbModeTheme : frm->rbModeWhere)->click();
    return *frm;
  }
  void TearDown() override {
    // The window goes first because it still points at the layer, and both go before the base
    // fixture takes down what it set up.
    frm.reset();
    lay.reset();
    MainMap::TearDown();
  }
  QTreeWidgetItem *column(const QString &name) {
    // The exact match keeps one column from being taken for another whose name contains it. An
    // unknown name gives null, which chooseColumn passes straight on to the window.
    const auto found = frm->lvCols->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
  }
  // The handler is called directly, not through a mouse event, so it runs even while the list is
  // disabled. ColumnNeedsAModeInFilterMode depends on that.
  void chooseColumn(const QString &name) { frm->lvColsClick(column(name)); }
  void chooseOp(const QString &txt) {
    // The match must be exact, as "like %XXX" is also the start of "like %XXX%". A failed ASSERT
    // leaves this helper but not the test that called it.
    const auto found = frm->lbOps->findItems(txt, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << txt.toStdString();
    frm->lbOps->setCurrentItem(found.first());
  }
  void clickValue(const QString &text) {
    const auto found = frm->lbValues->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    // lbValuesClick takes no argument, so the item is made current before the handler runs.
    frm->lbValues->setCurrentItem(found.first());
    frm->lbValuesClick();
  }
  // One condition through the panel: column, operator, typed value, OK.
  void condition(const QString &col, const QString &op, const QString &value) {
    // The column comes first because choosing it fills the operator and value lists that the next
    // steps search.
    chooseColumn(col);
    chooseOp(op);
    frm->edtCurValue->setText(value);
    frm->btnWhereOkClick();
  }
  // The same with the value clicked in the list.
  void clickedCondition(const QString &col, const QString &op, const QString &value) {
    chooseColumn(col);
    chooseOp(op);
    clickValue(value);
    frm->btnWhereOkClick();
  }
  QStringList items(const QListWidget *list) const {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  std::vector<TGIS_Uid> visible() const {
    std::vector<TGIS_Uid> out;
    // Loop without arguments honours the layer's scope, so this returns the Uids the filter lets
    // through, in the layer's order.
    for (TGIS_Shape *shp : lay->Loop()) out.push_back(shp->Uid());
    return out;
  }
};

std::vector<Row> namedRows() {
  // Uids 1 to 6. Names 1 and 2 end in abc, 1 and 3 begin with it and all three contain it; 4
  // carries a quote. Syfte is 5 for Uids 1 and 2 and 10 for 5 and 6, so a condition on either
  // field can match more than one feature.
  return {{"abc", 5, 1}, {"xabc", 5, 2}, {"abcx", 3, 3}, {"O'Brien", 9, 4}, {"a", 10, 5}, {"b", 10, 6}};
}

}  // namespace

TEST_F(SQLWhere, ConditionsAreBuiltAsTheOperatorTableSays) {
  layer(namedRows());
  TzkLayerSQLWhereOpDefs defs(lay.get());
  ASSERT_EQ(defs.Read(), 10);
  const QStringList txt = {"=", ">", "<", "<>", ">=", "<=", "in", "like %XXX", "like %XXX%", "like XXX%"};
  // An operator's position equals its enum value. The tests below rely on this when they pass an
  // operator to ItemsGet as an index.
  for (int i = 0; i < defs.Count(); ++i) {
    EXPECT_EQ(defs.ItemsGet(i)->Txt(), txt[i]);
    EXPECT_EQ(defs.ItemsGet(i)->Op(), TzkLayerSQLWhereOp(i));
  }
  struct Case {
    TzkLayerSQLWhereOp op;
    QString fld, value, where;
  };
  // The like names tell where the percent sign stands, so swoLikeBeginning gives '%abc' and finds
  // names that end in abc. Text already in quotes is not quoted again, a comma inside quotes does
  // not split an "in" list, and the decimal comma in 2,5 becomes a point. Unquoted text with
  // quotes in it becomes one literal with each quote doubled, so its "or" is data and not logic.
  const std::vector<Case> cases = {
      {swoLikeBeginning, "Namn", "abc", "(Namn like '%abc')"},
      {swoLikeAnyWhere, "Namn", "'abc'", "(Namn like '%abc%')"},
      {swoLikeEnd, "Namn", "abc", "(Namn like 'abc%')"},
      {swoIN, "Namn", "'a','b'", "(Namn in ('a','b'))"},
      {swoIN, "Namn", "a, 'x,y'", "(Namn in ('a','x,y'))"},
      {swoIN, "Syfte", "1,2", "(Syfte in (1,2))"},
      {swoEq, "Namn", "'O''Brien'", "(Namn = 'O''Brien')"},
      {swoEq, "Namn", "x') or ('1'='1", "(Namn = 'x'') or (''1''=''1')"},
      {swoGE, "Tal", "2,5", "(Tal >= 2.5)"},
      {swoNotEq, "syfte", "9", "(syfte <> 9)"},
  };
  for (const Case &c : cases) {
    // Add2Where extends the condition held by defs, so each case starts from an empty one.
    defs.SetWhere(QString());
    EXPECT_EQ(defs.ItemsGet(c.op)->Add2Where(c.fld, c.value), c.where) << c.value.toStdString();
  }
  // Two in turn are joined with "and".
  defs.SetWhere(QString());
  // The call returns the whole condition so far, not just the part it added.
  defs.ItemsGet(swoLikeBeginning)->Add2Where("Namn", "abc");
  EXPECT_EQ(defs.ItemsGet(swoEq)->Add2Where("Syfte", "5"), "(Namn like '%abc') and (Syfte = 5)");
  EXPECT_EQ(defs.Where(), "(Namn like '%abc') and (Syfte = 5)");
  // A typed "or" stays one operand of the "and".
  defs.SetWhere("Syfte = 3 or Syfte = 5");
  // The parentheses are needed because "and" binds tighter than "or"; without them the new
  // condition would apply to Syfte = 5 alone.
  EXPECT_EQ(defs.ItemsGet(swoLikeEnd)->Add2Where("Namn", "abc"), "(Syfte = 3 or Syfte = 5) and (Namn like 'abc%')");
}

TEST_F(SQLWhere, AConditionAddedToATypedOrNarrowsEveryAlternative) {
  layer(namedRows());
  open(false);
  frm->memoWhere->setPlainText("Syfte = 9 or Syfte = 5");
  frm->btnOkClick();
  // The second window starts from the scope that OK left on the layer. Without parentheses round
  // that text the new condition would narrow only Syfte = 5, and Uid 4 with Syfte 9 would come
  // through as well.
  open(false);
  condition("Namn", "like XXX%", "abc");
  // abc (5) and abcx (3) begin with abc; only abc also meets the earlier condition.
  EXPECT_EQ(visible(), (std::vector<TGIS_Uid>{1}));
}

TEST_F(SQLWhere, RefusesWhatWouldChangeTheConditionsShape) {
  layer(namedRows());
  TzkLayerSQLWhereOpDefs defs(lay.get());
  defs.Read();
  defs.SetWhere("(Syfte = 5)");
  struct Case {
    TzkLayerSQLWhereOp op;
    QString fld, value;
  };
  // Refused in turn are a number followed by more text, a list item that closes the parenthesis,
  // two literals joined by "or", an unknown field, an empty value and an empty place in a list.
  for (const Case &c : std::vector<Case>{{swoEq, "Syfte", "5 or 1=1"},
                                         {swoIN, "Syfte", "1) or (1=1"},
                                         {swoEq, "Namn", "'a' or 'b'"},
                                         {swoEq, "Okänd", "1"},
                                         {swoEq, "Syfte", ""},
                                         {swoIN, "Syfte", "1,,2"}}) {
    EXPECT_THROW(defs.ItemsGet(c.op)->Add2Where(c.fld, c.value), Exception) << c.value.toStdString();
    // A refused value must leave the earlier condition untouched, so the check has to come before
    // anything is appended.
    EXPECT_EQ(defs.Where(), "(Syfte = 5)");
  }
  // A plain name stands as it is. One with a space, or one that is also a word of the condition
  // language such as "in", is put in brackets so that it still reads as a field.
  EXPECT_EQ(zkLayerSQLWhereFieldRef("Namn"), "Namn");
  EXPECT_EQ(zkLayerSQLWhereFieldRef("Två ord"), "[Två ord]");
  EXPECT_EQ(zkLayerSQLWhereFieldRef("in"), "[in]");
}

TEST_F(SQLWhere, PanelBuildsConditionFromClickedValuesAndScopesTheLayer) {
  layer(namedRows());
  open(false);
  // The pattern '%abc' asks for names ending in abc: Uid 1 (abc) and Uid 2 (xabc), but not Uid 3
  // (abcx).
  condition("Namn", "like %XXX", "abc");
  EXPECT_EQ(frm->Where(), "(Namn like '%abc')");
  EXPECT_EQ(lay->Scope(), "(Namn like '%abc')");
  EXPECT_EQ(visible(), (std::vector<TGIS_Uid>{1, 2}));
  EXPECT_TRUE(frm->btnOk->isEnabled());

  // The value list reads every feature of the layer, not only those in the scope.
  chooseColumn("Namn");
  EXPECT_EQ(items(frm->lbValues).size(), 6);
  chooseOp("in");
  // With "in" chosen, a second click adds to the value field instead of replacing it, each text
  // quoted and parted by a comma.
  clickValue("a");
  clickValue("b");
  EXPECT_EQ(frm->edtCurValue->text(), "'a','b'");
  frm->btnWhereOkClick();
  EXPECT_EQ(frm->Where(), "(Namn like '%abc') and (Namn in ('a','b'))");
  EXPECT_EQ(frm->memoWhere->toPlainText(), frm->Where());
  // No name both ends in abc and equals a or b, so the joined condition leaves nothing.
  EXPECT_TRUE(visible().empty());

  // A value with a quote is clicked in doubled.
  frm->btnClearWhereClick();
  clickedCondition("Namn", "=", "O'Brien");
  EXPECT_EQ(lay->Scope(), "(Namn = 'O''Brien')");
  EXPECT_EQ(visible(), (std::vector<TGIS_Uid>{4}));
}

TEST_F(SQLWhere, OperatorsFollowTheColumnsKind) {
  layer(namedRows());
  open(false);
  chooseColumn("Namn");
  // Text columns get the like patterns but no ordering operators; number columns get the reverse.
  EXPECT_EQ(items(frm->lbOps), QStringList({"=", "<>", "in", "like %XXX", "like %XXX%", "like XXX%"}));
  // The panel is closed before the next column is chosen, which returns the window to its normal
  // mode.
  frm->btnWhereCancelClick();
  chooseColumn("Syfte");
  EXPECT_EQ(items(frm->lbOps), QStringList({"=", ">", "<", "<>", ">=", "<=", "in"}));
  frm->btnWhereCancelClick();
  chooseColumn("Ok");
  // A Boolean column offers no operator, so OK has nothing to build: the panel stays open and the
  // condition stays empty even with a value typed.
  EXPECT_TRUE(items(frm->lbOps).isEmpty());
  frm->edtCurValue->setText("1");
  frm->btnWhereOkClick();
  EXPECT_EQ(frm->Mode(), swmWhereDef);
  EXPECT_TRUE(frm->Where().isEmpty());
}

TEST_F(SQLWhere, ColumnNeedsAModeInFilterMode) {
  layer(namedRows());
  // The steps of open are repeated here without its last click, since the test needs a window
  // where no mode is chosen.
  frm = std::make_unique<TfrmLayerSQLWhere>();
  frm->SetLayer(lay.get());
  frm->SetSelectionOnly(false);
  frm->FormShow();
  EXPECT_FALSE(frm->lvCols->isEnabled());
  chooseColumn("Namn");
  EXPECT_EQ(frm->Mode(), swmNormal);
  EXPECT_EQ(frm->StatusBar->PanelText(1), "Välj antingen att definiera urval eller tematisera");
}

TEST_F(SQLWhere, CancelPutsBackTheFirstScopeAndDisplay) {
  layer(namedRows());
  lay->SetScope("Syfte > 0");
  lay->SetTransparency(70);
  lay->ParamsList()->ParamsVector()->Area.Color = TGIS_Color(0xFF123456u);
  // Taken before the window opens, so it holds the scope, transparency and colour that Cancel must
  // bring back.
  const QString before = configText(*lay);
  open(false);
  EXPECT_EQ(frm->Where(), "Syfte > 0");
  condition("Syfte", "=", "5");
  condition("Namn", "like XXX%", "abc");
  // The earlier text has no "or" and is therefore joined without parentheses of its own.
  EXPECT_EQ(lay->Scope(), "Syfte > 0 and (Syfte = 5) and (Namn like 'abc%')");
  // A theme too, then Cancel.
  frm->rbModeTheme->click();
  chooseColumn("Namn");
  frm->btnThemeOkClick();
  frm->btnPolyPropOkClick();
  // More than one section means the theme really was applied, so the comparison after Cancel has
  // something to undo.
  EXPECT_GT(lay->ParamsList()->Count(), 1);
  // The window is back in normal mode here, so rejecting it closes it and restores the layer. With
  // a panel open the same call closes just the panel.
  frm->done(QDialog::Rejected);
  EXPECT_EQ(lay->Scope(), "Syfte > 0");
  EXPECT_EQ(configText(*lay), before);
  EXPECT_EQ(lay->Transparency(), 70);
  EXPECT_TRUE(QFileInfo(frm->SnapshotPath()).isFile());
  EXPECT_TRUE(frm->SnapshotPath().startsWith(defs->TempDir4Instance()));
  // The layer's own settings file stays its own.
  EXPECT_NE(lay->ConfigName(), frm->SnapshotPath());
}

TEST_F(SQLWhere, CancelWithAPanelOpenOnlyClosesThePanel) {
  layer(namedRows());
  open(false);
  chooseColumn("Namn");
  frm->done(QDialog::Rejected);
  EXPECT_EQ(frm->Mode(), swmNormal);
  EXPECT_EQ(frm->result(), 0);
}

TEST_F(SQLWhere, MemoTextThatDoesNotParseIsRefused) {
  layer(namedRows());
  open(false);
  frm->memoWhere->setPlainText("Namn = 'abc");
  // Any text enables the button; whether it parses is decided when OK is clicked. The unclosed
  // quote is then refused with a message, and the scope stays empty.
  EXPECT_TRUE(frm->btnOk->isEnabled());
  frm->btnOkClick();
  EXPECT_TRUE(lay->Scope().isEmpty());
  EXPECT_FALSE(frm->StatusBar->PanelText(1).isEmpty());
  frm->memoWhere->setPlainText("Syfte = 10");
  frm->btnOkClick();
  EXPECT_EQ(lay->Scope(), "Syfte = 10");
  EXPECT_EQ(frm->result(), QDialog::Accepted);
}

TEST_F(SQLWhere, SelectionModeNeverChangesTheScope) {
  layer(namedRows());
  lay->SetScope("Syfte <> 3");
  // The window takes the layer's scope as its starting condition, though in this mode it writes
  // nothing back to it.
  open(true);
  EXPECT_EQ(frm->windowTitle(), "Ange ett filter för att markera objekt");
  EXPECT_TRUE(frm->lvCols->isEnabled());
  EXPECT_FALSE(frm->rbModeTheme->isEnabled());
  chooseColumn("Namn");
  // The value list reads what the present scope lets through.
  EXPECT_FALSE(items(frm->lbValues).contains("abcx"));
  chooseOp("like XXX%");
  frm->edtCurValue->setText("abc");
  frm->btnWhereOkClick();
  EXPECT_EQ(frm->Where(), "Syfte <> 3 and (Namn like 'abc%')");
  EXPECT_EQ(lay->Scope(), "Syfte <> 3");
  // Clearing removes the part inherited from the scope too, so the selection below rests on Syfte
  // = 5 alone.
  frm->btnClearWhereClick();
  condition("Syfte", "=", "5");
  frm->btnOkClick();
  EXPECT_EQ(lay->Scope(), "Syfte <> 3");
  // SelectionCommit (the default) selects what meets the condition.
  std::vector<TGIS_Uid> selected;
  for (TGIS_Shape *shp : lay->Loop())
    if (shp->IsSelected()) selected.push_back(shp->Uid());
  EXPECT_EQ(selected, (std::vector<TGIS_Uid>{1, 2}));
}

TEST_F(SQLWhere, ValueListSortsAsTextsWithoutCaseDuplicates) {
  // b and B count as one value, and the name of a single space is left out, which makes three
  // names of five rows. Which spelling of b is kept is left open, hence the lower-casing below.
  layer({{"b", 9, 0}, {"B", 10, 0}, {"c", 9, 0}, {"a", 100, 0}, {" ", 2, 0}});
  open(false);
  chooseColumn("Namn");
  const QStringList names = items(frm->lbValues);
  ASSERT_EQ(names.size(), 3);
  EXPECT_EQ(names[0], "a");
  EXPECT_EQ(names[1].toLower(), "b");
  EXPECT_EQ(names[2], "c");
  frm->btnWhereCancelClick();
  chooseColumn("Syfte");
  // Numbers are ordered as texts, so 100 comes before 2. The two rows with 9 give one entry, hence
  // four values.
  EXPECT_EQ(items(frm->lbValues), QStringList({"10", "100", "2", "9"}));
  EXPECT_EQ(frm->StatusBar->PanelText(1), "Antal unika värden: 4");
}

// A shapefile's texts come into the list as written: the kit's own UTF-8 with its .cpg, and a
// table of a Windows system of this region (code-page mark 87, no .cpg).
TEST_F(SQLWhere, ValueListOfAShapefileKeepsItsLettersWhateverItsCodePage) {
  TempDir dir;
  for (const bool windows : {false, true}) {
    SCOPED_TRACE(windows ? "code page 1252" : "UTF-8");
    const QString path = dir.file(windows ? QStringLiteral("ansi.shp") : QStringLiteral("utf8.shp"));
    {
      // The inner block destroys the writing layer before the table's bytes are changed below.
      TGIS_LayerSHP out;
      out.Build(path, GisNoWorld(), TGIS_ShapeType::Point);
      out.AddField(QStringLiteral("Namn"), TGIS_FieldType::String, 20);
      TGIS_Shape *shp = out.CreateShape(TGIS_ShapeType::Point);
      shp->AddPart();
      shp->AddPoint(GisPoint(1, 1));
      shp->SetField(QStringLiteral("Namn"), QString::fromUtf8("Örnklippan"));
      out.SaveAll();
    }
    if (windows) {
      const QString dbf = dir.file(QStringLiteral("ansi.dbf"));
      QFile f(dbf);
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      QByteArray bytes = f.readAll();
      // Ö takes two bytes in UTF-8 and one in code page 1252. The replacement ends with a space so
      // that both are 11 bytes and the table's fixed-width records keep their places.
      const qsizetype at = bytes.indexOf("\xC3\x96rnklippan");
      ASSERT_GE(at, 0);
      bytes.replace(at, 11, "\xD6rnklippan ");
      bytes[29] = char(0x57);
      // readAll left the position at the end, where a write would append a second copy. The length
      // is unchanged, so writing from the start covers the old content exactly.
      f.seek(0);
      f.write(bytes);
      f.close();
      // The .cpg describes the encoding the text had before the change; with it gone, the mark in
      // the table's header has to decide.
      ASSERT_TRUE(QFile::remove(dir.file(QStringLiteral("ansi.cpg"))));
    }
    // The window of the previous round points at the layer that is about to be replaced.
    frm.reset();
    auto shp = std::make_unique<TGIS_LayerSHP>();
    shp->SetPath(path);
    shp->Open();
    lay = std::move(shp);
    open(true);
    chooseColumn("Namn");
    EXPECT_EQ(items(frm->lbValues), QStringList{QString::fromUtf8("Örnklippan")});
  }
}

TEST_F(SQLWhere, EscStopsTheReadingBetweenFeatures) {
  std::vector<Row> rows;
  for (int i = 0; i < 50; ++i) rows.push_back({QString::number(i), i, double(i)});
  layer(rows);
  open(false);
  // The key is only queued here and is delivered when the reading lets events through. That
  // happens after the first feature, so one value of the 50 is listed. Qt deletes a posted event
  // itself, so it must be allocated with new.
  QApplication::postEvent(frm.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  chooseColumn("Namn");
  EXPECT_EQ(items(frm->lbValues).size(), 1);
  EXPECT_EQ(frm->Mode(), swmWhereDef);
  EXPECT_TRUE(frm->panModeSearching->isHidden());
}

TEST_F(SQLWhere, UniqueThemeOnANumericColumnSortsAsTexts) {
  layer({{"a", 9, 0}, {"b", 10, 0}, {"c", 9, 0}, {"d", 100, 0}});
  open(false, true);
  chooseColumn("Syfte");
  EXPECT_EQ(frm->Mode(), swmThemeDef);
  EXPECT_EQ(items(frm->lbThemeValues), QStringList({"10", "100", "9"}));
  EXPECT_EQ(frm->lblThemeCount->text(), "Antal unika värden: 3");
  // The interval fields are proposed from the data: the start is the minimum 9, and the width is
  // (100 - 9) / 8 = 11.375, shown as 11.4.
  EXPECT_EQ(frm->edtThemeIntervalsStart->text(), "9.0");
  EXPECT_EQ(frm->edtThemeIntervalsWidth->text(), "11.4");
  EXPECT_EQ(frm->edtThemeIntervalsCount->text(), "8");
  // A theme takes two confirmations: the first checks the choices and opens the polygon
  // properties, the second writes the sections to the layer.
  frm->btnThemeOkClick();
  ASSERT_EQ(frm->Mode(), swmPolyProp);
  frm->btnPolyPropOkClick();
  TGIS_ParamsList *list = lay->ParamsList();
  // Section 0 is the base and the values follow from 1 in list order, so three values give four
  // sections.
  ASSERT_EQ(list->Count(), 4);
  // Default white: the base section is hidden.
  EXPECT_FALSE(list->Items(0).Visible);
  EXPECT_FALSE(list->ItemsVector(0)->Area.ShowLegend);
  EXPECT_EQ(list->Items(1).Query, "Syfte = 10");
  EXPECT_EQ(list->Items(1).Legend, "Syfte: 10");
  EXPECT_EQ(list->Items(3).Query, "Syfte = 9");
  EXPECT_TRUE(list->ItemsVector(3)->Area.ShowLegend);
  // Black to white over 3 values: indexes 0, 1, 2 of 3.
  EXPECT_EQ(list->ItemsVector(1)->Area.Color, TGIS_Color(0xFF000000u));
  // Each step is 255 / 3 = 85, or 0x55, and the last value gets 170, or 0xAA. The ramp divides by
  // the number of values, so the end colour itself is not reached.
  EXPECT_EQ(list->ItemsVector(2)->Area.Color, TGIS_Color(0xFF555555u));
  EXPECT_EQ(list->ItemsVector(3)->Line.Color, TGIS_Color(0xFFAAAAAAu));
  EXPECT_EQ(frm->Mode(), swmNormal);
  EXPECT_TRUE(frm->HasChanged());
}

TEST_F(SQLWhere, MoreThanAHundredUniqueValuesAreRefused) {
  std::vector<Row> rows;
  // One value more than the limit of 100.
  for (int i = 0; i < 101; ++i) rows.push_back({QStringLiteral("v%1").arg(i), i, 0});
  layer(rows);
  open(false, true);
  chooseColumn("Namn");
  frm->btnThemeOkClick();
  EXPECT_EQ(frm->Mode(), swmThemeDef);
  EXPECT_EQ(frm->StatusBar->PanelText(1), "Max 100 (101) unika värden får anges");
  // Selected values count instead.
  ASSERT_GE(frm->lbThemeValues->count(), 1);
  // With a selection only the chosen values become classes, so one of 101 passes the limit.
  frm->lbThemeValues->item(0)->setSelected(true);
  frm->btnThemeOkClick();
  EXPECT_EQ(frm->Mode(), swmPolyProp);
}

TEST_F(SQLWhere, OneSelectedValueTakesTheColourAtItsIndex) {
  std::vector<Row> rows;
  // Single letters keep the text order equal to the row order, so index 10 is vk. Numbers would
  // not, as v10 sorts before v2.
  for (int i = 0; i < 20; ++i) rows.push_back({QStringLiteral("v%1").arg(QChar('a' + i)), i, 0});
  layer(rows);
  open(false, true);
  chooseColumn("Namn");
  frm->SetButtonColor(frm->btnStartColor, TGIS_Color(0xFF000000u));
  frm->SetButtonColor(frm->btnEndColor, TGIS_Color(0xFFC8C8C8u));
  ASSERT_GE(frm->lbThemeValues->count(), 11);
  frm->lbThemeValues->item(10)->setSelected(true);
  frm->btnThemeOkClick();
  frm->btnPolyPropOkClick();
  TGIS_ParamsList *list = lay->ParamsList();
  // The base section and the one selected value. Its colour still follows its place in the full
  // list of 20, not its place in the selection.
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Items(1).Query, "Namn = 'vk'");
  // 200 * 10 / 20 = 100.
  EXPECT_EQ(list->ItemsVector(1)->Area.Color, TGIS_Color(0xFF646464u));
}

TEST_F(SQLWhere, IntervalsLeaveTheMinimumToTheBaseSection) {
  layer({{"a", 0, 1}, {"b", 0, 2}, {"c", 0, 3}, {"d", 0, 5}});
  open(false, true);
  chooseColumn("Tal");
  frm->rbThemeIntervals->click();
  EXPECT_TRUE(frm->edtThemeIntervalsStart->isEnabled());
  // Two classes of width 2 from 1 cover values above 1 up to 3 and above 3 up to 5. Each is open
  // at its lower end, so the feature with Tal = 1 falls to the base section, which is given a
  // visible green below.
  frm->edtThemeIntervalsStart->setText("1.0");
  frm->edtThemeIntervalsWidth->setText("2");
  frm->edtThemeIntervalsCount->setText("2");
  frm->SetButtonColor(frm->btnDefaultColor, TGIS_Color(0xFF00FF00u));
  frm->btnThemeOkClick();
  frm->btnPolyPropOkClick();
  TGIS_ParamsList *list = lay->ParamsList();
  ASSERT_EQ(list->Count(), 3);
  EXPECT_TRUE(list->Items(0).Visible);
  EXPECT_EQ(list->ItemsVector(0)->Area.Color, TGIS_Color(0xFF00FF00u));
  // The query is written with a decimal point for the parser, the legend with a decimal comma for
  // the reader.
  EXPECT_EQ(list->Items(1).Query, "(Tal > 1.00) and (Tal <= 3.00)");
  EXPECT_EQ(list->Items(1).Legend, "Tal: 1,00 - 3,00");
  EXPECT_EQ(list->Items(2).Query, "(Tal > 3.00) and (Tal <= 5.00)");
  // The feature at the minimum meets no class query.
  std::vector<QString> meets;
  // Each feature is tried against each class query in turn, starting at section 1 because section
  // 0 is the base.
  for (TGIS_Shape *shp : lay->Loop()) {
    bool any = false;
    for (int s = 1; s < list->Count(); ++s)
      for (TGIS_Shape *m : lay->Loop(GisWholeWorld(), list->Items(s).Query)) any = any || m->Uid() == shp->Uid();
    if (!any) meets.push_back(shp->GetFieldAsString("Namn"));
  }
  EXPECT_EQ(meets, std::vector<QString>{"a"});
  // Unreadable fields are named.
  frm->rbModeTheme->click();
  EXPECT_TRUE(frm->rbModeTheme->isChecked());
  EXPECT_EQ(frm->Mode(), swmNormal);
  chooseColumn("Tal");
  EXPECT_EQ(frm->Mode(), swmThemeDef);
  frm->rbThemeIntervals->click();
  frm->edtThemeIntervalsWidth->setText("x");
  frm->btnThemeOkClick();
  EXPECT_EQ(frm->Mode(), swmThemeDef);
  EXPECT_EQ(frm->StatusBar->PanelText(1), "Felaktigt värde Bredd: x");
}

TEST_F(SQLWhere, SymbolsCycleThroughTheKitsStyles) {
  std::vector<Row> rows;
  for (int i = 0; i < 9; ++i) rows.push_back({QStringLiteral("v%1").arg(i), i, 0});
  layer(rows);
  open(false, true);
  chooseColumn("Namn");
  frm->cbParamsSymbols->setChecked(true);
  frm->btnThemeOkClick();
  frm->btnPolyPropOkClick();
  TGIS_ParamsList *list = lay->ParamsList();
  ASSERT_EQ(list->Count(), 10);
  EXPECT_EQ(list->ItemsVector(0)->Area.Pattern, TGIS_BrushStyle::Solid);
  const int areas[] = {2, 3, 4, 5, 6, 7, 2, 3, 4};
  const int lines[] = {0, 1, 2, 3, 4, 5, 0, 1, 2};
  const int markers[] = {0, 1, 2, 3, 4, 5, 6, 7, 0};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(int(list->ItemsVector(i + 1)->Area.Pattern), areas[i]) << i;
    EXPECT_EQ(int(list->ItemsVector(i + 1)->Line.Style), lines[i]) << i;
    EXPECT_EQ(int(list->ItemsVector(i + 1)->Marker.Style), markers[i]) << i;
  }
}

TEST_F(SQLWhere, RampRoundsHalvesToEvenAndEqualEndsGiveTheDefault) {
  layer(namedRows());
  open(false, true);
  chooseColumn("Tal");
  frm->rbThemeIntervals->click();
  frm->SetButtonColor(frm->btnStartColor, TGIS_Color(0xFF000000u));
  // The red, green and blue parts 5, 3 and 1 are odd, so halving them gives exact halves and shows
  // which way they are rounded.
  frm->SetButtonColor(frm->btnEndColor, TGIS_Color(0xFF050301u));
  frm->SetButtonColor(frm->btnDefaultColor, TGIS_Color(0x80123456u));
  frm->edtThemeIntervalsStart->setText("0");
  frm->edtThemeIntervalsWidth->setText("1");
  frm->edtThemeIntervalsCount->setText("2");
  frm->btnThemeOkClick();
  frm->btnPolyPropOkClick();
  // Classes at 0 and 1 of 0..2: 5 * 1/2 = 2.5 -> 2, 3/2 = 1.5 -> 2, 1/2 = 0.5 -> 0.
  EXPECT_EQ(frm->RampColor(1), TGIS_Color(0xFF020200u));
  EXPECT_EQ(lay->ParamsList()->ItemsVector(2)->Area.Color, TGIS_Color(0xFF020200u));
  // A default that is not opaque white shows the base section.
  EXPECT_TRUE(lay->ParamsList()->Items(0).Visible);
  // A count of 0 gives no class and makes the ramp's ends equal.
  frm->rbModeTheme->click();
  chooseColumn("Tal");
  frm->rbThemeIntervals->click();
  frm->edtThemeIntervalsCount->setText("0");
  frm->btnThemeOkClick();
  frm->btnPolyPropOkClick();
  // No class is made, so the base section alone remains.
  EXPECT_EQ(lay->ParamsList()->Count(), 1);
  // With equal ends there is nothing to divide by, so the default colour comes back whole,
  // including its alpha of 0x80.
  EXPECT_EQ(frm->RampColor(5), TGIS_Color(0x80123456u));
}

TEST_F(SQLWhere, DialogColoursAreOpaqueAndStoredRedLowest) {
  layer(namedRows());
  {
    ScopedScriptedQuestions questions;
    questions->ExpectColor(QColor(0x11, 0x22, 0x33));
    open(false);
    frm->btnColorClick(frm->btnEndColor);
    EXPECT_EQ(frm->ButtonColor(frm->btnEndColor), TGIS_Color(0xFF112233u));
    // Red and blue change places while alpha stays in the top byte: 0xFF112233 is stored as
    // 0xFF332211. The next line checks that reading it back gives the first colour.
    EXPECT_EQ(TfrmLayerSQLWhere::ColorToSetting(TGIS_Color(0xFF112233u)), int(0xFF332211u));
    EXPECT_EQ(TfrmLayerSQLWhere::ColorFromSetting(int(0xFF332211u)), TGIS_Color(0xFF112233u));
    frm->cbParamsSymbols->setChecked(true);
    // The window is destroyed before the next is built, so the new one can start from what this
    // one stored.
    frm.reset();
  }
  // The next window starts with the stored choices.
  open(false);
  EXPECT_EQ(frm->ButtonColor(frm->btnEndColor), TGIS_Color(0xFF112233u));
  EXPECT_EQ(frm->ButtonColor(frm->btnStartColor), TGIS_Color(0xFF000000u));
  EXPECT_EQ(frm->ButtonColor(frm->btnDefaultColor), TGIS_Color(0xFFFFFFFFu));
  EXPECT_TRUE(frm->cbParamsSymbols->isChecked());
  // "Temaegenskaper" follows the clear button.
  EXPECT_EQ(frm->btnLayerProperties->isEnabled(), frm->btnClearWhere->isEnabled());
}

TEST_F(SQLWhere, SQLiteLayerTakesTheScopeWithItsValuesBound) {
  TempDir dir;
  const QString db = dir.path() + "/Filter.sqlite";
  auto sq = std::make_unique<TGIS_LayerSQLite>();
  sq->SetSQLParameter("Layer", "Bete");
  sq->SetSQLParameter("Sqlite", db);
  sq->Build(db, GisNoWorld(), TGIS_ShapeType::Point);
  sq->AddField("Namn", TGIS_FieldType::String, 20);
  for (const QString &n : {QStringLiteral("O'Brien"), QStringLiteral("x"), QStringLiteral("y")}) {
    TGIS_Shape *shp = sq->CreateShape();
    shp->AddPart();
    shp->AddPoint(GisPoint(1, 1));
    shp->SetField("Namn", n);
  }
  sq->SaveAll();
  lay = std::move(sq);
  open(false);
  // The quotes in the value are data, so this looks for one odd name and finds none. Read as part
  // of the condition, '1'='1' would let all three rows through.
  condition("Namn", "=", "x' or '1'='1");
  EXPECT_TRUE(visible().empty());
  frm->btnClearWhereClick();
  clickedCondition("Namn", "=", "O'Brien");
  EXPECT_EQ(visible(), (std::vector<TGIS_Uid>{1}));
  // The layer had no scope when the window opened, so Cancel brings back all three features.
  frm->done(QDialog::Rejected);
  EXPECT_EQ(visible().size(), 3u);
  // dir is local and goes at the end of this body, before TearDown runs. The window and then the
  // layer are therefore released here, while the database's folder still exists.
  frm.reset();
  lay.reset();
}

TEST_F(SQLWhere, AThemeDrawsInTheMapAndCancelDrawsTheEarlierLook) {
  layer({{"a", 1, 0}, {"b", 2, 0}});
  TGIS_ViewerBmp view(QSize(400, 100));
  view.AddBorrowed(*lay);
  // The image is 400 by 100 for an extent of 4 by 1, so 100 pixels make one unit. Pixel (25, 25)
  // is x = 0.25, y = 0.75, inside the first ring, and (225, 25) is the same spot in the second.
  const TGIS_Extent extent = GisExtent(0, 0, 4, 1);
  const QImage before = view.DrawExtent(extent);
  // Inside the first and the second feature.
  const QPoint first(25, 25), second(225, 25);
  open(false, true);
  chooseColumn("Namn");
  frm->SetButtonColor(frm->btnStartColor, TGIS_Color(0xFFFF0000u));
  frm->SetButtonColor(frm->btnEndColor, TGIS_Color(0xFF0000FFu));
  frm->btnThemeOkClick();
  frm->btnPolyPropOkClick();
  const QImage themed = view.DrawExtent(extent);
  // qRgb sets an opaque alpha, so the comparisons mask both sides down to red, green and blue.
  const auto rgb = [](const TGIS_Color &c) { return qRgb(c.R(), c.G(), c.B()); };
  EXPECT_EQ(themed.pixel(first) & 0xFFFFFF, rgb(lay->ParamsList()->ItemsVector(1)->Area.Color) & 0xFFFFFF);
  EXPECT_EQ(themed.pixel(second) & 0xFFFFFF, rgb(lay->ParamsList()->ItemsVector(2)->Area.Color) & 0xFFFFFF);
  EXPECT_EQ(themed.pixel(first) & 0xFFFFFF, 0xFF0000u);
  frm->done(QDialog::Rejected);
  EXPECT_TRUE(view.DrawExtent(extent) == before);
  // The view only borrowed the layer, which lay still owns. Releasing the returned pointer keeps
  // the layer from being deleted twice.
  view.Remove(lay.get()).release();
}
