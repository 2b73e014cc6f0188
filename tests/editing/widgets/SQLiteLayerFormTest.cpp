// The window that makes themes from an SQLite database: the whole layer, or one point theme per
// GPS collar found in the layer's positions.
#include "core/zkSplash.h"
#include "core/zkEnvM.h"
#include "editing/widgets/FSQLiteLayer.h"
#include "editing/zkLayerSQLite.h"
#include "kit/GisCS.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "MapFixture.h"
#include "platform/Registry.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <set>

using mirvalo::test::ScopedScriptedQuestions;

namespace {

struct Pos {
  const char *Namn;
  double X, Y;
};

// A fresh temporary folder serves each test. The helpers follow the user's path: positions writes
// a database, choose opens it and selects a layer, and ok presses the button and tells whether the
// form accepted.
struct SQLiteForm : MainMap {
  mirvalo::test::TempDir dir;

  // A position database: layer "Positions" in WGS 84 with the collar id, a time and a number.
  QString positions(const std::vector<Pos> &rows, const QString &name = "pos.sqlite", bool withNamn = true) {
    const QString file = dir.file(name);
    TzkSQLiteLayer lay;
    lay.SetConnectionString(file);
    lay.SetLayerName("Positions");
    lay.Build(TGIS_ShapeType::Point);
    lay.SetCSByEPSG(4326);
    if (withNamn) lay.AddField("Namn", TGIS_FieldType::String, 40);
    lay.AddField("Tid", TGIS_FieldType::Date, 20);
    lay.AddField("Hdop", TGIS_FieldType::Float, 6, 1);
    // The row number gives each position its own Hdop (1.5, 2.5, 3.5 and so on), so a test can
    // tell which rows reached a theme. The minute is taken modulo 60 because QTime is invalid from
    // minute 60.
    int i = 0;
    for (const Pos &p : rows) {
      TGIS_Shape *s = lay.CreateShape(TGIS_ShapeType::Point);
      s->AddPart();
      s->AddPoint(TGIS_Point{p.X, p.Y});
      if (withNamn) s->SetField("Namn", QString::fromUtf8(p.Namn));
      s->SetField("Tid", QDateTime(QDate(2025, 3, 1), QTime(8, i % 60)));
      s->SetField("Hdop", 1.5 + i);
      ++i;
    }
    lay.SaveAll();
    return file;
  }

  // The window on a database with its first layer chosen.
  static void choose(TfrmSQLiteLayer &frm, const QString &file, int row = 0) {
    frm.SetPathIn(file);
    // A failed ASSERT_GT returns from this helper, not from the calling test.
    ASSERT_GT(frm.lbLayers->count(), row);
    frm.lbLayers->item(row)->setSelected(true);
  }
  static QStringList items(const QListWidget *lb) {
    QStringList out;
    for (int i = 0; i < lb->count(); ++i) out << lb->item(i)->text();
    return out;
  }
  static bool ok(TfrmSQLiteLayer &frm) {
    // The form must be visible before the click, because acceptance is read from the window having
    // closed. Without show a refusal would also find it invisible and count as accepted.
    frm.show();
    frm.btnOk->click();
    return !frm.isVisible();
  }
};

// Rows 0, 1, 3 and 6 are one collar in three spellings, with Hdop 1.5, 2.5, 4.5 and 7.5. The last
// id holds a quote, which would end an SQL string literal if it were not escaped.
const std::vector<Pos> kHerd = {
    {"Ren 12", 18.0, 67.0}, {"ren 12", 18.5, 67.2}, {"Ren 7", 20.0, 68.0}, {"REN 12", 17.5, 66.8},
    {"Ren 7", 20.1, 68.1},  {"Ren 9", 19.0, 66.0},  {"Ren 12", 18.2, 67.1}, {"O'Hara", 19.5, 66.5},
};

}  // namespace

TEST_F(SQLiteForm, OpensADatabaseAndListsItsLayers) {
  const QString file = positions(kHerd);
  {
    // Alpha is made after Positions but expected before it, so a list in creation order would
    // fail. The block destroys this layer before the form opens the file.
    TzkSQLiteLayer other;
    other.SetConnectionString(file);
    other.SetLayerName("Alpha");
    other.Build(TGIS_ShapeType::Polygon);
    other.AddField("Id", TGIS_FieldType::Number, 6);
    other.SaveAll();
  }
  TfrmSQLiteLayer frm;
  EXPECT_EQ(frm.windowTitle(), QString::fromUtf8("Skapa tema från SQLite databas"));
  // This needs a registry without a kept path: a new form loads the last database by itself, as
  // KeepsTheDatabaseTheMinimumScaleAndTheImportFile checks.
  EXPECT_TRUE(frm.lblPath->text().isEmpty());
  EXPECT_FALSE(frm.actImport->isEnabled());
  EXPECT_FALSE(frm.btnOk->isEnabled());

  ScopedScriptedQuestions questions;
  questions->ExpectOpenFile({file});
  frm.actOpen->trigger();
  ASSERT_EQ(questions->Asked().size(), 1u);
  const TFileQuestion &q = questions->Asked().front().File;
  EXPECT_EQ(q.Filter, "SQLite databas (*.SQLitem *.db, *.MirvaloDB)|*.SQLite;*.MirvaloDB;*.db|Alla filer (*.*)|*.*");
  EXPECT_EQ(q.Folder, defs->Env()->DataRoot());
  EXPECT_EQ(defs->ValueGet(defs->KeyAppMainForm(), "ThemePath", QString()), file);
  EXPECT_EQ(frm.PathIn(), file);
  EXPECT_EQ(frm.lblPath->text(), file);
  EXPECT_EQ(items(frm.lbLayers), (QStringList{"Alpha", "Positions"}));
  EXPECT_TRUE(frm.lbLayers->isEnabled());
  EXPECT_TRUE(frm.actImport->isEnabled());
  EXPECT_FALSE(frm.panCollars->isEnabled());

  ASSERT_GE(frm.lbLayers->count(), 2);
  frm.lbLayers->item(1)->setSelected(true);
  EXPECT_EQ(frm.lblLayerName->text(), "Positions");
  EXPECT_TRUE(frm.btnOk->isEnabled());
  EXPECT_TRUE(frm.panCollars->isEnabled());
  EXPECT_TRUE(frm.panLegend->isEnabled());
  ASSERT_NE(frm.SQLiteLayer(), nullptr);
  ASSERT_TRUE(frm.SQLiteLayer()->IsOpened());
  EXPECT_EQ(frm.SQLiteLayer()->FieldCount(), 3);

  // The next dialog starts in the folder of the last database.
  questions->ExpectOpenFile({});
  frm.actOpen->trigger();
  EXPECT_EQ(questions->Asked().back().File.Folder, dir.path());
  // An empty answer to the dialog leaves the current database in place.
  EXPECT_EQ(frm.PathIn(), file);

  // A missing file or a database without layers leaves the list empty.
  for (const QString &path : {dir.file("saknas.sqlite"), [&] {
         // The lambda runs before the first pass of the loop. It creates a layer and drops it
         // again, which leaves a database file that exists but has nothing to list.
         const QString empty = dir.file("tom.db");
         TzkSQLiteLayer probe;
         probe.SetConnectionString(empty);
         probe.SetLayerName("X");
         probe.Build(TGIS_ShapeType::Point);
         probe.DropLayer();
         return empty;
       }()}) {
    SCOPED_TRACE(path.toStdString());
    frm.SetPathIn(path);
    EXPECT_EQ(frm.lbLayers->count(), 0);
    EXPECT_FALSE(frm.lbLayers->isEnabled());
    EXPECT_FALSE(frm.actImport->isEnabled());
    EXPECT_FALSE(frm.btnOk->isEnabled());
  }
  frm.SetPathIn(QString());
  EXPECT_TRUE(frm.lblPath->text().isEmpty());
}

TEST_F(SQLiteForm, CollarIdsThatDifferOnlyInCaseAreOneCollar) {
  TfrmSQLiteLayer frm;
  choose(frm, positions(kHerd));
  frm.btnCollars->click();
  // Collars come in the order of their first row and take the spelling found there; sorting would
  // put O'Hara first.
  EXPECT_EQ(items(frm.lbCollars), (QStringList{"Ren 12", "Ren 7", "Ren 9", "O'Hara"}));
  ASSERT_EQ(frm.Collars().Count(), 4);
  const TSQLiteCollar *ren12 = frm.Collars().ItemsGet(0);
  // X runs from 17.5 in "REN 12" to 18.5 in "ren 12" and Y from 66.8 to 67.2, so the extent must
  // join the spellings.
  EXPECT_EQ(ren12->Extent, GisExtent(17.5, 66.8, 18.5, 67.2));
  EXPECT_EQ(ren12->Spellings, (QStringList{"Ren 12", "ren 12", "REN 12"}));
  // Find ignores case but compares the whole id: "Ren 1" begins "Ren 12" and still gives null.
  EXPECT_EQ(frm.Collars().Find("rEN 7"), frm.Collars().ItemsGet(1));
  EXPECT_EQ(frm.Collars().Find("Ren 1"), nullptr);
  EXPECT_FALSE(defs->SplashForm()->isVisible());

  // Every spelling's positions make the collar's theme, with their values and system.
  ASSERT_GE(frm.lbCollars->count(), 4);
  frm.lbCollars->item(0)->setSelected(true);
  frm.lbCollars->item(3)->setSelected(true);
  // The spaces are ignored. The layer stores the inverse, 1/25000 = 0.00004, while the form's own
  // MinScale keeps 25000.
  frm.edtMinScale->setText(" 25000 ");
  ASSERT_TRUE(ok(frm));
  // Themes follow the list order: item 0 gives Layers()[0] and item 3 gives Layers()[1]. The
  // pointer ren12 is read again below, so the form's collar list must survive OK.
  ASSERT_EQ(frm.Layers().size(), 2u);
  EXPECT_EQ(frm.SQLiteLayer(), nullptr);
  auto *lay = dynamic_cast<TGIS_LayerVector *>(frm.Layers()[0].get());
  ASSERT_NE(lay, nullptr);
  EXPECT_EQ(lay->Caption(), "Ren 12");
  EXPECT_EQ(lay->DefaultShapeType(), TGIS_ShapeType::Point);
  EXPECT_EQ(lay->Extent(), ren12->Extent);
  EXPECT_TRUE(lay->UseRTree());
  ASSERT_TRUE(lay->CS());
  EXPECT_EQ(lay->CS()->EPSG(), 4326);
  EXPECT_DOUBLE_EQ(lay->MinScale(), 1.0 / 25000);
  EXPECT_TRUE(lay->Params()->Marker.ShowLegend);
  EXPECT_EQ(lay->Params()->Marker.Color.A(), 255);
  EXPECT_FALSE(lay->HideFromLegend());
  // A set compares the values whatever order Loop gives the shapes in.
  std::set<double> hdop;
  for (TGIS_Shape *s : lay->Loop()) {
    EXPECT_EQ(s->GetFieldAsString("Namn").toUpper(), "REN 12");
    hdop.insert(s->GetField("Hdop").toDouble());
  }
  EXPECT_EQ(hdop, (std::set<double>{1.5, 2.5, 4.5, 7.5}));
  // A quote in the id stays a part of the value.
  auto *hara = dynamic_cast<TGIS_LayerVector *>(frm.Layers()[1].get());
  ASSERT_NE(hara, nullptr);
  int n = 0;
  for (TGIS_Shape *s : hara->Loop()) n += s->GetFieldAsString("Namn") == "O'Hara";
  EXPECT_EQ(n, 1);
  EXPECT_EQ(frm.MinScale(), 25000);
}

TEST_F(SQLiteForm, WithoutChosenCollarsOKGivesTheWholeLayer) {
  struct Case {
    bool WithNamn;
    bool Search;
  };
  // The whole layer is expected in three situations: collars found but none chosen, no search
  // made, and a search in a layer that has no collar field.
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(testing::Message() << c.WithNamn << c.Search);
    TfrmSQLiteLayer frm;
    // The two flags make the file name, such as p10.sqlite, so each case builds its layer in a new
    // database.
    choose(frm, positions(kHerd, QStringLiteral("p%1%2.sqlite").arg(c.WithNamn).arg(c.Search), c.WithNamn));
    if (c.Search) frm.btnCollars->click();
    // Without a field Namn the search clears the list.
    EXPECT_EQ(frm.lbCollars->count(), c.WithNamn && c.Search ? 4 : 0);
    frm.edtMinScale->setText("50000");
    ASSERT_TRUE(ok(frm));
    ASSERT_EQ(frm.Layers().size(), 1u);
    auto *lay = dynamic_cast<TzkSQLiteLayer *>(frm.Layers()[0].get());
    ASSERT_NE(lay, nullptr);
    EXPECT_EQ(lay->Caption(), "Positions");
    EXPECT_DOUBLE_EQ(lay->MinScale(), 1.0 / 50000);
    EXPECT_TRUE(lay->IsOpened());
    // The opened layer is now in Layers(), and the form no longer gives it out as its own.
    EXPECT_EQ(frm.SQLiteLayer(), nullptr);
  }
}

TEST_F(SQLiteForm, AMinimumScaleOfZeroOrLettersIsRefused) {
  struct Case {
    const char *Text;
    bool Accepted;
    double MinScale;
  };
  // Empty text and negative numbers are accepted and leave the layer's MinScale at 0, while a
  // typed zero is refused, also as "00". Trailing letters spoil the whole value, so "12x" is not
  // read as 12. The accepted 10000 becomes 1/10000 = 1e-4.
  const Case cases[] = {{"", true, 0},        {"0", false, 0},       {"abc", false, 0}, {"12x", false, 0},
                        {"-5000", true, 0},   {" 10000", true, 1e-4}, {"00", false, 0}};
  const QString file = positions(kHerd);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Text);
    TfrmSQLiteLayer frm;
    choose(frm, file);
    // The text is set even when it is empty, because a new form fills the field with the kept
    // minimum scale.
    frm.edtMinScale->setText(QString::fromLatin1(c.Text));
    EXPECT_EQ(ok(frm), c.Accepted);
    if (c.Accepted) {
      ASSERT_EQ(frm.Layers().size(), 1u);
      EXPECT_DOUBLE_EQ(frm.Layers()[0]->MinScale(), c.MinScale);
      EXPECT_EQ(frm.lblMsg->text(), QString());
    } else {
      EXPECT_TRUE(frm.Layers().empty());
      EXPECT_EQ(frm.lblMsg->text(), QString::fromUtf8("Ogiltigt värde"));
      // After a refusal the form still holds the chosen layer.
      EXPECT_NE(frm.SQLiteLayer(), nullptr);
    }
  }
}

TEST_F(SQLiteForm, KeepsTheDatabaseTheMinimumScaleAndTheImportFile) {
  const QString file = positions(kHerd);
  {
    TfrmSQLiteLayer frm;
    choose(frm, file);
    ScopedScriptedQuestions questions;
    questions->ExpectOpenFile({dir.file("a/punkter.shp"), dir.file("b/fler.shp")});
    // Nothing is imported, and the user is told so.
    questions->ExpectMessage(mrOk, QString::fromUtf8("\"Importera\" finns inte i den här versionen av programmet."));
    frm.actImport->trigger();
    ASSERT_FALSE(questions->Asked().empty());
    EXPECT_TRUE(questions->Asked().front().File.MultiSelect);
    EXPECT_EQ(questions->Asked().front().File.Filter, "Shapefil (*.shp)|*.shp|Alla filer (*.*)|*.*");
    EXPECT_EQ(frm.ImportFile(), dir.file("a/punkter.shp"));
    // A negative number gives the layer no minimum scale, yet the registry and the next form must
    // show -20 as typed, not 0.
    frm.edtMinScale->setText("-20");
    ASSERT_TRUE(ok(frm));
  }
  // The first form is destroyed by now, so these checks hold whether it writes its values on OK or
  // on destruction.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(defs->KeyApp() + "\\Forms\\SQLiteLayer"));
  EXPECT_EQ(reg.ReadString("In"), file);
  EXPECT_EQ(reg.ReadInteger("MinScale"), -20);
  EXPECT_EQ(reg.ReadString("Import"), dir.file("a/punkter.shp"));

  TfrmSQLiteLayer again;
  EXPECT_EQ(again.PathIn(), file);
  // The kept path is opened as well as shown: the layers are listed without a call to SetPathIn.
  EXPECT_EQ(items(again.lbLayers), QStringList{"Positions"});
  EXPECT_EQ(again.edtMinScale->text(), "-20");
  ScopedScriptedQuestions questions;
  questions->ExpectOpenFile({});
  again.actImport->trigger();
  ASSERT_FALSE(questions->Asked().empty());
  EXPECT_EQ(questions->Asked().front().File.Folder, dir.file("a"));
  EXPECT_EQ(again.ImportFile(), dir.file("a/punkter.shp"));
}
