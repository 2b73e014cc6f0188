// A long description in four text fields: where each piece goes, the room a layer offers and the
// length check, the forest measures of older inventory points, and pieces that must fit the
// field's bytes.
#include "plan/widgets/zkBeskrTextMemo.h"
#include "plan/zkBeskrText.h"
#include "PlanTestSupport.h"
#include "TestSupport.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

using mirvalo::test::PlanDefs;
using mirvalo::test::TempDir;

namespace {

// A polygon layer in memory with text fields of width 254 and one shape.
struct OneShape {
  explicit OneShape(const QStringList &fields) {
    lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
    for (const QString &f : fields) lay.AddField(f, TGIS_FieldType::String, 254);
    shp = lay.CreateShape();
  }
  TGIS_LayerVector lay;
  TGIS_Shape *shp = nullptr;
};

const QStringList kAll = {"Beskr_Fri", "Beskr_Fri1", "Beskr_Fri2", "Beskr_Fri3"};

struct Beskr : TzkBeskrText {
  explicit Beskr(const QString &base = QStringLiteral("Beskr_Fri")) {
    SetFldBaseName(base);
    SetDisplayName(QStringLiteral("Snön"));
  }
};

}  // namespace

TEST(BeskrText, PiecesOf240CharactersGoIntoTheFieldsInOrder) {
  struct Case {
    int length;
    std::vector<int> pieces;  // characters in the base field and its three followers
  };
  for (const Case &c : {Case{0, {0, 0, 0, 0}}, Case{240, {240, 0, 0, 0}}, Case{241, {240, 1, 0, 0}},
                        Case{480, {240, 240, 0, 0}}, Case{481, {240, 240, 1, 0}}, Case{960, {240, 240, 240, 240}},
                        Case{1000, {240, 240, 240, 240}}}) {
    SCOPED_TRACE(c.length);
    OneShape one(kAll);
    for (const QString &f : kAll) one.shp->SetField(f, QStringLiteral("gammal"));
    QString text;
    for (int i = 0; i < c.length; ++i) text += QChar(u'a' + i % 26);
    Beskr b;
    b.ShapeSet(*one.shp, text);
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(one.shp->GetFieldAsString(kAll[k]), text.mid(240 * k, c.pieces[size_t(k)])) << k;
    EXPECT_EQ(b.TextSet(*one.shp), text.left(960));
    EXPECT_EQ(b.MaxBeskrLength(), 960);
  }
}

TEST(BeskrText, TheRoomIsThatOfTheFieldsTheLayerHas) {
  OneShape two({"Beskr_Fri", "Beskr_Fri1"});
  QPlainTextEdit memo;
  Beskr b;
  b.TextSet(*two.shp);
  EXPECT_EQ(b.MaxBeskrLength(), 480);
  memo.setPlainText(QString(481, u'x'));
  EXPECT_EQ(TzkBeskrTextMemo::Check(b, &memo),
            QStringLiteral("Maximalt 480 (481 angivna) tecken kan anges för snön ..."));
  // Blanks and line breaks at the ends are neither counted nor kept.
  memo.setPlainText(QStringLiteral(" \r\n") + QString(480, u'x') + QStringLiteral("\r\n\t "));
  EXPECT_EQ(TzkBeskrTextMemo::Check(b, &memo), QString());
  EXPECT_EQ(b.AsString(), QString(480, u'x'));

  OneShape none({"Namn"});
  b.TextSet(*none.shp);
  EXPECT_EQ(b.MaxBeskrLength(), 0);
  memo.setPlainText(QStringLiteral("x"));
  EXPECT_FALSE(TzkBeskrTextMemo::Check(b, &memo).isEmpty());

  // A follower without the one before it is still emptied by a new text.
  OneShape gap({"Beskr_Fri", "Beskr_Fri2"});
  gap.shp->SetField(QStringLiteral("Beskr_Fri2"), QStringLiteral("gammal"));
  b.ShapeSet(*gap.shp, QStringLiteral("ny"));
  EXPECT_EQ(gap.shp->GetFieldAsString(QStringLiteral("Beskr_Fri")), QStringLiteral("ny"));
  EXPECT_EQ(gap.shp->GetFieldAsString(QStringLiteral("Beskr_Fri2")), QString());

  OneShape add({"Namn", "Beskr_Fri1"});
  b.AddFlds(add.lay);
  EXPECT_EQ(add.lay.FieldCount(), 5);
  EXPECT_EQ(add.lay.FieldInfo(add.lay.FindField(QStringLiteral("Beskr_Fri3"))).Width, 254);
}

TEST(BeskrText, ATextOfTwoByteLettersSurvivesTheFile) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("bete_var.shp"));
  const std::vector<TFld> flds = {{"Beskr_Fri", TGIS_FieldType::String, 254, 0},
                                  {"Beskr_Fri1", TGIS_FieldType::String, 254, 0},
                                  {"Beskr_Fri2", TGIS_FieldType::String, 254, 0},
                                  {"Beskr_Fri3", TGIS_FieldType::String, 254, 0}};
  mirvalo::test::writeShapes(path, TGIS_ShapeType::Polygon, flds, 3006, {{mirvalo::test::rect(0, 0, 10, 10), {}}});
  // 600 letters of which every other takes two bytes in the file.
  QString text;
  for (int i = 0; i < 300; ++i) text += QStringLiteral("åa");
  {
    auto lay = mirvalo::test::openShapes(path);
    Beskr b;
    ASSERT_NE(lay->GetShape(1), nullptr);
    b.ShapeSet(*lay->GetShape(1), text);
    lay->SaveAll();
  }
  auto lay = mirvalo::test::openShapes(path);
  Beskr b;
  ASSERT_NE(lay->GetShape(1), nullptr);
  EXPECT_EQ(b.TextSet(*lay->GetShape(1)), text);

  // Where the bytes do not fit the fields, the check says so before anything is cut.
  QPlainTextEdit memo;
  memo.setPlainText(QString(900, u'ö'));
  EXPECT_TRUE(TzkBeskrTextMemo::Check(b, &memo).startsWith(QStringLiteral("Maximalt 508 (900 angivna)")))
      << TzkBeskrTextMemo::Check(b, &memo).toStdString();
}

TEST(BeskrText, ForestMeasuresOfAnInventoryPointFollowItsDescription) {
  TempDir data;
  PlanDefs defs(data.path());
  OneShape pt({"Text", "Text1", "Atg1", "Per1"});
  pt.shp->SetField(QStringLiteral("Text"), QStringLiteral("Lavrik tallhed"));
  pt.shp->SetField(QStringLiteral("Atg1"), QStringLiteral("10"));
  pt.shp->SetField(QStringLiteral("Per1"), QStringLiteral("2"));
  Beskr b(QStringLiteral("Text"));
  const QString measures = QStringLiteral("Utförda skogliga åtgärder:\r\n  Röjt för 3 - 5 år sedan\r\n");
  EXPECT_EQ(b.TextSet(*pt.shp), QStringLiteral("Lavrik tallhed\r\n\r\n") + measures);
  EXPECT_EQ(b.MaxBeskrLength(), 480);

  // Once stored, the heading is in the text and nothing more is added.
  b.ShapeSet(*pt.shp, b.AsString());
  EXPECT_EQ(b.TextSet(*pt.shp), QStringLiteral("Lavrik tallhed\r\n\r\n") + measures);
  pt.shp->SetField(QStringLiteral("Text"), QString());
  pt.shp->SetField(QStringLiteral("Text1"), QString());
  EXPECT_EQ(b.TextSet(*pt.shp), measures) << "no blank line before the measures of an empty text";
}
