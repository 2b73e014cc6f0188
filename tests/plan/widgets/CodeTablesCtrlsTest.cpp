// The code tables in the windows' controls: check-list boxes that show and read stored sets, and
// the grazing-type combo boxes.
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "plan/widgets/zkCodeTablesCtrls.h"
#include "plan/zkCodeTables.h"
#include "PlanTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>

#include <gtest/gtest.h>

using mirvalo::test::CodeTableShape;

namespace {
struct Listed {
  QStringList names;
  int ticked = 0;
};
Listed listed(const QListWidget &clb) {
  Listed out;
  for (int i = 0; i < clb.count(); ++i) {
    out.names << clb.item(i)->text();
    out.ticked += clb.item(i)->checkState() == Qt::Checked;
  }
  return out;
}
}  // namespace

TEST(CodeTables, CheckListsShowAndReadStoredSets) {
  TzkOrter orter;
  QListWidget clb;
  const struct {
    const char *value;
    bool edit;
    QStringList names;
    int ticked;
    bool any;
  } cases[] = {
      {"110,200", false, {"Blodrot", "Älggräs"}, 2, true},
      {"", false, {"Uppgift saknas"}, 1, false},
      {"1", false, {"Inga örter funna"}, 1, true},
      {"abc", false, {"Inga örter funna"}, 1, true},
      {"110 200 999", true, {}, 2, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TzkCodeTablesCtrls::CheckListBoxPopulate(orter, &clb, QString::fromUtf8(c.value), c.edit), c.any);
    const Listed l = listed(clb);
    if (c.edit) {
      ASSERT_EQ(l.names.size(), 16);
      EXPECT_EQ(l.names.front(), QStringLiteral("Blodrot"));
    } else {
      EXPECT_EQ(l.names, c.names);
    }
    EXPECT_EQ(l.ticked, c.ticked);
  }
  TzkStorningar st;
  TzkCodeTablesCtrls::CheckListBoxPopulate(st, &clb, QString(), true);
  EXPECT_EQ(TzkCodeTablesCtrls::FieldValueFromCheckListBox(st, &clb), QStringLiteral("1"));
  for (int i = 0; i < clb.count(); ++i)
    if (clb.item(i)->text() == QStringLiteral("Vinderosion") || clb.item(i)->text() == QStringLiteral("Raserosion"))
      clb.item(i)->setCheckState(Qt::Checked);
  EXPECT_EQ(TzkCodeTablesCtrls::FieldValueFromCheckListBox(st, &clb), QStringLiteral("35 50"));
}

TEST(CodeTables, GrazingTypeComboBoxes) {
  TzkBetesTyper b;
  CodeTableShape five({{QStringLiteral("BetesTyp"), QStringLiteral("111 112 113 114 108")}});
  QComboBox c1, c2, c3, c4;
  for (QComboBox *c : {&c1, &c2, &c3, &c4}) c->setEditable(true);
  QLabel hdr;
  EXPECT_EQ(TzkCodeTablesCtrls::InitBetesTypCtrls(b, *five.shp, &hdr, &c1, &c2, &c3, &c4),
            QStringLiteral("Högst 4 betestyper (5) får anges"));
  EXPECT_EQ(c1.count(), 43);
  EXPECT_EQ(c4.currentText(), QStringLiteral("Tallskog - Lavrik typ (25-50%)")) << "the fifth is in no box";
  EXPECT_TRUE(hdr.text().startsWith(QStringLiteral("Renbetestyp: Tallhedskog")));

  QString value = QStringLiteral("111");
  c2.setEditText(QStringLiteral("108 - Contortatallskog"));
  EXPECT_EQ(TzkCodeTablesCtrls::Check(b, &c2, value), QString());
  EXPECT_EQ(c2.currentText(), QStringLiteral("Contortatallskog"));
  EXPECT_EQ(value, QStringLiteral("111 108"));
  c2.setEditText(QStringLiteral("108 - contortatallskog"));
  EXPECT_EQ(TzkCodeTablesCtrls::Check(b, &c2, value), QString());
  EXPECT_EQ(c2.currentText(), QStringLiteral("Contortatallskog"));
  EXPECT_EQ(value, QStringLiteral("111 108 108"));
  value = QStringLiteral("111 108");
  c3.setEditText(QStringLiteral("Granskog utan lav"));
  EXPECT_EQ(TzkCodeTablesCtrls::Check(b, &c3, value), QStringLiteral("Felaktig betestyp angiven: Granskog utan lav"));
  EXPECT_EQ(value, QStringLiteral("111 108"));
}
