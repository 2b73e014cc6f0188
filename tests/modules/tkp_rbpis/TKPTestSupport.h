#pragma once
// The driving plan's database over a data folder of the test's own: the plan definitions as the
// program ties them, the layout stamp put back afterwards, and rows written into its tables.
#include "../../plan/PlanTestSupport.h"
#include "core/zkSplash.h"
#include "editing/zkFeature.h"
#include "editing/zkLayerSQLite.h"
#include "kit/GisShape.h"
#include "modules/tkp_rbpis/zkRBPISDB.h"
#include "modules/tkp_rbpis/zkTKPDB.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace mirvalo::test {

// The three tables of the file.
inline const QString kBasLed = QStringLiteral("BasLed");
inline const QString kStracka = QStringLiteral("DelStracka");
inline const QString kAtgard = QStringLiteral("AtgardsStracka");

// One row of a module table: its points (one part) and its values.
struct TKPRow {
  TGIS_ShapeType Type;
  std::vector<TGIS_Point> Points;
  std::vector<std::pair<QString, QVariant>> Values;
};

class TKPFixture {
public:
  // The legend's part: the layers to be hung are recorded, none taken over.
  explicit TKPFixture(const QString &sameBy = QStringLiteral("TA")) : defs_(tmp_.path(), 3006, sameBy) {
    defs_->OnAddModuleLayers = [this](QTreeWidgetItem *, const QString &Caption,
                                      std::vector<std::unique_ptr<TGIS_Layer>> &Layers, bool Active,
                                      const QString &SubGroup) {
      hung_.clear();
      for (const auto &l : Layers) hung_.push_back(l.get());
      hungAs_ = {Caption, Active ? "active" : "inactive", SubGroup};
    };
  }
  ~TKPFixture() {
    defs_->ValueSet(defs_->KeyAppSettings(), TzkTKPLayersCheck::VersionValue(), stamp_);
    defs_->ValueSet(defs_->KeyAppSettings(), TzkRBPISLayersCheck::VersionValue(), stampRBPIS_);
  }

  const std::vector<TGIS_Layer *> &Hung() const { return hung_; }
  // The last hanging's group caption, "active" or "inactive", and sub group.
  const QStringList &HungAs() const { return hungAs_; }
  QString Root() const { return tmp_.path(); }
  QString DBPath() const { return TzkTKPDefs::DBPath(); }
  TzkRBPDefs &Defs() const { return *defs_; }

  // A database with its tables made by the table check, closed.
  template <class DB = TzkTKPDB, class Check = TzkTKPLayersCheck>
  static std::unique_ptr<DB> Created(const QString &file = TzkTKPDefs::DBPath()) {
    auto db = std::make_unique<DB>(file);
    Check check(db.get());
    if (!check.Execute(zkSplashNone())) ADD_FAILURE() << check.Log().join(u'\n').toStdString();
    db->Close();
    return db;
  }

  // A table of the file, opened on its own.
  static std::unique_ptr<TGIS_LayerSQLite> Table(const QString &file, const QString &name) {
    auto lay = std::make_unique<TGIS_LayerSQLite>();
    lay->SetSQLParameter(QStringLiteral("Sqlite"), file);
    lay->SetSQLParameter(QStringLiteral("Layer"), name);
    lay->Open();
    return lay;
  }

  static void Write(TGIS_LayerVector &lay, const std::vector<TKPRow> &rows) {
    for (const TKPRow &r : rows) {
      TGIS_Shape *shp = lay.CreateShape(r.Type);
      shp->AddPart();
      for (const TGIS_Point &p : r.Points) shp->AddPoint(p);
      for (const auto &[name, value] : r.Values) shp->SetField(name, value);
    }
    lay.SaveAll();
  }
  // Into a table of the driving plan's file, or of another module's.
  void Write(const QString &table, const std::vector<TKPRow> &rows, const QString &file = TzkTKPDefs::DBPath()) const {
    auto lay = Table(file, table);
    Write(*lay, rows);
  }

  // The values of a field over a table's rows, in row order.
  QStringList Values(const QString &table, const QString &field, const QString &file = TzkTKPDefs::DBPath()) const {
    QStringList out;
    auto lay = Table(file, table);
    for (TGIS_Shape *shp : lay->Loop()) out << shp->GetField(field).toString();
    return out;
  }

private:
  std::vector<TGIS_Layer *> hung_;
  QStringList hungAs_;
  TempDir tmp_;
  PlanDefs defs_;
  QString stamp_ = defs_->ValueGet(defs_->KeyAppSettings(), TzkTKPLayersCheck::VersionValue(), QString());
  QString stampRBPIS_ = defs_->ValueGet(defs_->KeyAppSettings(), TzkRBPISLayersCheck::VersionValue(), QString());
};

// An object of another plan below parent: a new shape in lay with the points and values.
inline TzkFeature *addSourceFeature(TzkFeature *parent, TGIS_LayerVector &lay, const std::vector<TGIS_Point> &pts,
                                    const std::vector<std::pair<QString, QVariant>> &values) {
  TGIS_Shape *shp = lay.CreateShape();
  shp->AddPart();
  for (const TGIS_Point &p : pts) shp->AddPoint(p);
  for (const auto &[f, v] : values) shp->SetField(f, v);
  auto f = TzkFeature::Create();
  f->AssignFromShape(shp);
  f->SetParent(parent);
  TzkFeature *raw = f.get();
  parent->Add(std::move(f));
  return raw;
}

inline std::vector<TGIS_Point> line(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y1}}; }

inline void touch(const QString &path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("x");
}

// What a PDF tool (pdftotext, pdfinfo) writes of a file.
inline QString tkpPdfTool(const QString &tool, const QStringList &args) {
  QProcess p;
  p.start(tool, args);
  if (!p.waitForFinished(kHungTestMs) || p.exitCode() != 0) {
    ADD_FAILURE() << tool.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of a PDF file through pdftotext.
inline QString tkpPdfText(const QString &pdf) {
  return tkpPdfTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// Where each text lies after the one before it; -1 from the first missing one on.
inline void expectTextsInOrder(const QString &text, const QStringList &wanted) {
  qsizetype at = 0;
  for (const QString &w : wanted) {
    const qsizetype found = text.indexOf(w, at);
    ASSERT_GE(found, 0) << w.toStdString() << " missing after position " << at << " in\n" << text.toStdString();
    at = found + w.size();
  }
}

}  // namespace mirvalo::test
