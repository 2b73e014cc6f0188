// NILS plots completed with the grazing-land type per season from the export folder's three
// compiled files: which type wins, the box that only pre-selects, the output beside the plots,
// and what a missing file, a cancel and a failed run leave behind.
#include "../plan/PlanTestSupport.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "map/NILS.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

const std::vector<TFld> kGrazingFlds = {{"ArstidsL", TGIS_FieldType::String, 40, 0}};

Rec square(double x0, double y0, double size, const char *season) {
  return {rect(x0, y0, x0 + size, y0 + size), {{QStringLiteral("ArstidsL"), QString::fromUtf8(season)}}};
}

Rec plot(double x, double y, const char *id) {
  return {{{x, y}}, {{QStringLiteral("Ruta"), QString::fromUtf8(id)}}};
}

class NILSTest : public ::testing::Test {
protected:
  void SetUp() override {
    QDir().mkpath(exportDir());
    defs_->SetExportDir(exportDir());
  }
  QString exportDir() const { return data_.file(QStringLiteral("Export")); }
  QString grazing(const char *typ) const { return exportDir() + QStringLiteral("/Alla %1.shp").arg(QLatin1String(typ)); }
  QString plots() const { return data_.file(QStringLiteral("NILS/plots.shp")); }
  QString output() const { return data_.file(QStringLiteral("NILS/plots BeteslandsTyp.shp")); }

  // Pasture: winter and summer around (1000, 1000); core: spring there; key: winter there, and a
  // misspelt season; a lone pasture square at (5000, 5000).
  void writeGrazing() const {
    writeShapes(grazing("bete"), TGIS_ShapeType::Polygon, kGrazingFlds, 3006,
                {square(900, 900, 200, "Vinter"), square(900, 900, 200, "sommar"), square(5000, 5000, 100, "Höst")});
    writeShapes(grazing("karn"), TGIS_ShapeType::Polygon, kGrazingFlds, 3006, {square(950, 950, 100, "Vår")});
    writeShapes(grazing("nyckel"), TGIS_ShapeType::Polygon, kGrazingFlds, 3006,
                {square(980, 980, 40, "vinter"), square(980, 980, 40, "Vintern")});
  }
  void writePlots(const std::vector<Rec> &recs, const std::vector<TFld> &extra = {}) const {
    std::vector<TFld> flds = {{"Ruta", TGIS_FieldType::String, 10, 0}};
    flds.insert(flds.end(), extra.begin(), extra.end());
    writeShapes(plots(), TGIS_ShapeType::Point, flds, 3006, recs);
  }
  // Field value per plot of the output, keyed by "Ruta".
  std::map<QString, QString> column(const QString &field) const {
    std::map<QString, QString> out;
    auto lay = openShapes(output());
    for (TGIS_Shape *shp : lay->Loop()) out[shp->GetFieldAsString(QStringLiteral("Ruta"))] = shp->GetFieldAsString(field);
    return out;
  }
  bool run() {
    TzkNILS nils(nullptr);
    return nils.Execute();
  }

  TempDir data_;
  PlanDefs defs_{data_.path(), 3006};
  ScopedScriptedQuestions questions_;
};

TEST_F(NILSTest, EachSeasonTakesTheStrongestTypeTheplotLiesIn) {
  writeGrazing();
  writePlots({plot(1000, 1000, "A"), plot(960, 960, "B"), plot(1105, 1000, "C"), plot(5050, 5050, "D")});
  questions_->ExpectOpenFile({plots()});
  ASSERT_TRUE(run());
  EXPECT_EQ(questions_->PendingCount(), 0);

  // A: key over pasture in winter, core in spring, pasture in summer; the misspelt "Vintern"
  // adds nothing. B lies outside the key square. C is within 10 units of everything but
  // outside it. D lies in the lone autumn pasture.
  const struct {
    const char *Field;
    std::map<QString, QString> Expected;
  } cases[] = {
      {"vinter", {{"A", "nyckel"}, {"B", "bete"}, {"C", "-"}, {"D", "-"}}},
      {"var", {{"A", "karn"}, {"B", "karn"}, {"C", "-"}, {"D", "-"}}},
      {"sommar", {{"A", "bete"}, {"B", "bete"}, {"C", "-"}, {"D", "-"}}},
      {"host", {{"A", "-"}, {"B", "-"}, {"C", "-"}, {"D", "bete"}}},
      {"forvinter", {{"A", "-"}, {"B", "-"}, {"C", "-"}, {"D", "-"}}},
  };
  for (const auto &c : cases) EXPECT_EQ(column(QString::fromLatin1(c.Field)), c.Expected) << c.Field;

  // The plots' own fields and geometry come along; the eight season fields follow them.
  auto out = openShapes(output());
  EXPECT_EQ(out->FieldCount(), 9);
  EXPECT_EQ(out->FieldInfo(0).Name, QStringLiteral("Ruta"));
  EXPECT_EQ(out->FieldInfo(1).Name, QStringLiteral("forvinter"));
  EXPECT_EQ(out->FieldInfo(8).Name, QStringLiteral("host"));
  EXPECT_EQ(out->FieldInfo(2).Width, 16);
  ASSERT_NE(out->CS(), nullptr);
  EXPECT_EQ(out->CS()->EPSG(), 3006);
  EXPECT_FALSE(QDir(data_.file(QStringLiteral("NILS"))).entryList(QStringList{QStringLiteral(".NILS-*")}, QDir::AllEntries | QDir::Hidden).size());
}

TEST_F(NILSTest, ANewRunReplacesTheEarlierOutput) {
  writeGrazing();
  writePlots({plot(1000, 1000, "A"), plot(5050, 5050, "D")});
  questions_->ExpectOpenFile({plots()});
  ASSERT_TRUE(run());
  writePlots({plot(5050, 5050, "D")});
  questions_->ExpectOpenFile({plots()});
  ASSERT_TRUE(run());
  EXPECT_EQ(column(QStringLiteral("host")), (std::map<QString, QString>{{"D", "bete"}}));
}

TEST_F(NILSTest, CancelWritesNothing) {
  writeGrazing();
  writePlots({plot(1000, 1000, "A")});
  questions_->ExpectOpenFile({});
  EXPECT_FALSE(run());
  EXPECT_FALSE(QFileInfo::exists(output()));
}

TEST_F(NILSTest, AMissingGrazingFileIsNamedAndNothingIsWritten) {
  writeGrazing();
  QFile::remove(grazing("karn"));
  writePlots({plot(1000, 1000, "A")});
  questions_->ExpectOpenFile({plots()});
  questions_->ExpectMessage(mrOk, QDir::toNativeSeparators(grazing("karn")));
  EXPECT_FALSE(run());
  EXPECT_EQ(questions_->PendingCount(), 0);
  EXPECT_FALSE(QFileInfo::exists(output()));
}

TEST_F(NILSTest, AFailedRunIsToldAndKeepsTheEarlierOutput) {
  writeGrazing();
  writePlots({plot(5050, 5050, "D")});
  questions_->ExpectOpenFile({plots()});
  ASSERT_TRUE(run());
  // A plot file whose own "vinter" is a number cannot take the type's name.
  writePlots({plot(1000, 1000, "A")}, {{"vinter", TGIS_FieldType::Number, 4, 0}});
  questions_->ExpectOpenFile({plots()});
  questions_->ExpectMessage(mrOk, QStringLiteral("Kunde inte komplettera NILS-punkterna"));
  EXPECT_FALSE(run());
  EXPECT_EQ(questions_->PendingCount(), 0);
  EXPECT_EQ(column(QStringLiteral("host")), (std::map<QString, QString>{{"D", "bete"}}));
}

}  // namespace
