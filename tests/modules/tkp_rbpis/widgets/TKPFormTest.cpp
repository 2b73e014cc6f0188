// The off-road driving plan window, scripted: its tree, pages and priorities, the first selection,
// the selection kept over a reload, a sameby's removal and the module page's manual.
#include "ImpExpScript.h"
#include "TKPMapSupport.h"

#include "editing/widgets/zkEditingHooksInstall.h"
#include "editing/widgets/zkFeatureDocsView.h"
#include "editing/zkEditingHooks.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "modules/tkp_rbpis/widgets/FTKP.h"
#include "modules/tkp_rbpis/widgets/FRBPIS.h"
#include "modules/tkp_rbpis/widgets/FTKPImpExp.h"
#include "modules/tkp_rbpis/widgets/zkTKP.h"
#include "modules/tkp_rbpis/zkTKPPlan.h"
#include "plan/widgets/FEdit.h"
#include "platform/DesktopOpen.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

using namespace mirvalo::test;

namespace {

const QString kUnknown = QStringLiteral("<Ingen sameby angiven>");

QString guid(int i) { return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(i, 12, 10, QLatin1Char('0')); }

// A base route of a sameby: name, its GUID number, deleted or not, and its three priorities.
TKPRow basLed(const QString &by, const QString &name, int id, bool deleted = false, std::array<int, 3> prio = {0, 0, 0}) {
  return {TGIS_ShapeType::Polygon,
          rect(100000 + id * 100, 7000000, 100050 + id * 100, 7000050),
          {{"SamebyId", by}, {"Namn", name}, {"GUID", guid(id)}, {"Borttag", deleted ? 2 : 1},
           {"Prio1", prio[0]}, {"Prio2", prio[1]}, {"Prio3", prio[2]}}};
}

// A sub-stretch (with a name) or a measure (without) under the object of GUID number parent.
TKPRow child(const QString &by, const QString &name, int id, int parent, bool deleted = false) {
  TKPRow row{TGIS_ShapeType::Arc, line(100000 + id, 7000010, 100040 + id, 7000040),
             {{"SamebyId", by}, {"GUID", guid(id)}, {"Parent", guid(parent)}, {"Borttag", deleted ? 2 : 1}}};
  if (!name.isEmpty()) row.Values.emplace_back("Namn", name);
  return row;
}

class TKPForm : public ::testing::Test, public PlanMap {
protected:
  TfrmTKP *frm_ = nullptr;
  TfrmTKP &open() { return *(frm_ = &PlanMap::open()); }
  TKPFixture &fx_ = fx;
};

}  // namespace

TEST_F(TKPForm, TheTreeLeavesOutDeletedObjectsAndNamesAnUnknownSameby) {
  fx_.Write(kBasLed, {basLed("TA", "Led 1", 1), basLed("TA", "Borta", 2, true), basLed("XQ", "Okänd led", 3)});
  fx_.Write(kStracka, {child("TA", "Del 1", 11, 1), child("TA", "Del borta", 12, 1, true), child("TA", "Under borta", 13, 2)});
  fx_.Write(kAtgard, {child("TA", "", 21, 11), child("TA", "", 22, 11, true)});
  open();
  const QString atg = frm_->Plan()->Find("TA")->BaslederGet(0)->StrackorGet(0)->AtgarderGet(0)->DisplayName();
  EXPECT_EQ(nodes(), (QStringList{"TerrängKörningsPlan (TKP)", " Muonio sameby", "  Led 1", "   Del 1", "    " + atg,
                                  " " + kUnknown, "  Okänd led"}));

  // The page on view holds the one documents list, and a double-click opens a document of it.
  const QString docs = QFileInfo(fx_.DBPath()).absolutePath();
  touch(docs + "/" + guid(1) + "/karta.pdf");
  ScopedRestore<TDesktopOpenFunction> keepOpener(DesktopOpenFunction());
  QStringList opened;
  DesktopOpenFunction() = [&opened](const QString &p) {
    opened << QFileInfo(p).fileName();
    return true;
  };
  frm_->FeatureSelect(frm_->Plan()->Find("TA")->BaslederGet(0));
  EXPECT_EQ(frm_->Docs()->ListView(), frm_->lvBasLedDocs);
  ASSERT_EQ(frm_->lvBasLedDocs->count(), 1);
  frm_->lvBasLedDocs->setCurrentRow(0);
  emit frm_->lvBasLedDocs->itemDoubleClicked(frm_->lvBasLedDocs->item(0));
  EXPECT_EQ(opened, QStringList{"karta.pdf"});

  // A sameby outside the built-in list: its name everywhere, and its rows' id still finds it.
  frm_->FeatureSelect(frm_->Plan()->SameByarGet(1));
  EXPECT_EQ(page(), "tsSameBy");
  EXPECT_EQ(frm_->windowTitle(), "TerrängKörningsPlan (TKP): " + kUnknown);
  EXPECT_EQ(frm_->StatusText(), kUnknown);
  EXPECT_TRUE(frm_->btnSameByDelete->isEnabled());
}

TEST_F(TKPForm, ThePrioritySumIsEmptyUntilAllThreeAreGivenAndColouredByItsSize) {
  struct Case {
    std::array<int, 3> prio;
    QString sum;
    QColor colour;
  };
  const Case cases[] = {{{1, 1, 2}, "4", Qt::green}, {{2, 2, 1}, "5", Qt::yellow}, {{3, 3, 2}, "8", Qt::red},
                        {{3, 0, 3}, "", QColor()},   {{0, 0, 0}, "", QColor()}};
  std::vector<TKPRow> rows;
  for (int i = 0; i < int(std::size(cases)); ++i) rows.push_back(basLed("TA", QString::number(i), i + 1, false, cases[i].prio));
  fx_.Write(kBasLed, rows);
  open();
  const TzkTKPSameBy *by = frm_->Plan()->Find("TA");
  ASSERT_NE(by, nullptr);
  for (int i = 0; i < int(std::size(cases)); ++i) {
    SCOPED_TRACE(i);
    frm_->FeatureSelect(by->BaslederGet(i));
    EXPECT_EQ(page(), "tsBasLed");
    EXPECT_EQ(frm_->lblPrio->text(), cases[i].sum);
    if (cases[i].colour.isValid()) {
      EXPECT_EQ(frm_->lblPrio->palette().color(QPalette::Window), cases[i].colour);
    }
    // The level's button of each criterion is the pressed one.
    for (int n = 0; n < 3; ++n)
      for (int m = 0; m < 3; ++m) EXPECT_EQ(frm_->btnPrio[n][m]->isChecked(), cases[i].prio[n] == m + 1) << n << m;
  }
}

TEST(TKPFormFirst, TheFirstSelectionFollowsTheOwnSamebysPlan) {
  struct Case {
    std::vector<TKPRow> rows;
    QString page;
    QString selected;
  };
  const Case cases[] = {
      {{}, "tsTKP", "TerrängKörningsPlan (TKP)"},
      {{basLed("RG", "Annan", 1)}, "tsTKP", "TerrängKörningsPlan (TKP)"},
      {{basLed("TA", "Borta", 1, true)}, "tsSameBy", "Muonio sameby"},
      {{basLed("TA", "Borta", 1, true), basLed("TA", "Första", 2), basLed("TA", "Andra", 3)}, "tsBasLed", "Första"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.page.toStdString() + " " + c.selected.toStdString());
    PlanMap map(c.rows);
    map.open();
    EXPECT_EQ(map.page(), c.page);
    EXPECT_EQ(map.selected(), c.selected);
  }
}

TEST_F(TKPForm, AnotherSamebysPlanIsRemovedButNeverTheOwn) {
  fx_.Write(kBasLed, {basLed("TA", "Egen", 1), basLed("RG", "Malås", 2), basLed("XQ", "Okänd", 3)});
  fx_.Write(kStracka, {child("RG", "Del", 11, 2), child("XQ", "Del X", 12, 3)});
  const QString docs = QFileInfo(fx_.DBPath()).absolutePath();
  touch(docs + "/TA/by.pdf");
  touch(docs + "/XQ/x.pdf");
  open();
  frm_->FeatureSelect(frm_->Plan()->Find("TA"));
  EXPECT_FALSE(frm_->btnSameByDelete->isEnabled());
  EXPECT_EQ(frm_->lvSameByDocs->count(), 1);
  frm_->btnSameByDeleteClick();  // refused without a question

  frm_->FeatureSelect(frm_->Plan()->Find("RG"));
  ASSERT_TRUE(frm_->btnSameByDelete->isEnabled());
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrNo, "Ta bort TKP för Malå sameby");
    frm_->btnSameByDelete->click();
    EXPECT_TRUE(node("Malå sameby"));
    questions->ExpectMessage(mrYes, "Ta bort TKP för Malå sameby");
    frm_->btnSameByDelete->click();
  }
  EXPECT_EQ(frm_->StatusText(), "Malå sameby borttagen ok");
  EXPECT_EQ(fx_.Values(kBasLed, "SamebyId"), (QStringList{"TA", "XQ"}));
  EXPECT_EQ(node("Malå sameby"), nullptr);
  // The removed sameby was the selection: nothing is selected, and no page shows it any more.
  EXPECT_EQ(selected(), QString());
  EXPECT_EQ(frm_->SameBySelected(), nullptr);
  EXPECT_EQ(page(), "tsTKP");

  // A sameby outside the built-in list goes by its rows' id; its folder is no documents folder.
  TzkTKPSameBy *unknown = frm_->Plan()->SameByarGet(1);
  ASSERT_EQ(unknown->ExtId(), "XQ");
  frm_->FeatureSelect(unknown);
  EXPECT_EQ(frm_->lvSameByDocs->count(), 0);
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrYes, "Ta bort TKP för " + kUnknown);
    frm_->btnSameByDelete->click();
  }
  EXPECT_EQ(frm_->StatusText(), kUnknown + " borttagen ok");
  EXPECT_EQ(fx_.Values(kBasLed, "SamebyId"), QStringList{"TA"});
  EXPECT_EQ(fx_.Values(kStracka, "SamebyId"), QStringList{});
  EXPECT_TRUE(QFileInfo::exists(docs + "/XQ/x.pdf"));
}

// Another sameby's plan brought in while the window reads: the import builds the plan again, and
// the selection is taken from the tree's keys in the new plan before the layers are reloaded. The
// replaced objects are new rows: their sameby stays selected.
TEST_F(TKPForm, AnImportOfAnotherSamebyKeepsItsSamebySelectedInThePlanBuiltAgain) {
  fx_.Write(kBasLed, {basLed("TA", "Egen", 1), basLed("RG", "Malås", 2)});
  fx_.Write(kStracka, {child("RG", "Del", 11, 2)});
  open();
  const QString zip = fx_.Root() + "/TKP Malå sameby.zip";
  const QString exported = TKPExport(frm_->Plan(), frm_->Plan()->Find("RG"), zip);
  ASSERT_TRUE(QFileInfo::exists(zip)) << exported.toStdString();
  frm_->FeatureSelect(frm_->Plan()->Find("RG")->BaslederGet(0)->StrackorGet(0));
  ASSERT_EQ(selected(), "Del");
  QString memo;
  ImpExpAnswerNext(zip, memo);
  frm_->btnImportClick();
  EXPECT_TRUE(memo.contains("Malå sameby")) << memo.toStdString();
  EXPECT_EQ(selected(), "Malå sameby");
  EXPECT_EQ(frm_->SameBySelected(), frm_->Plan()->Find("RG"));
  EXPECT_EQ(frm_->StrackaSelected(), nullptr);
  EXPECT_EQ(node("Del")->parent()->parent(), node("Malå sameby"));
}

TEST_F(TKPForm, OnlyAPressOnANodesTextShowsIt) {
  fx_.Write(kBasLed, {basLed("TA", "Led", 1)});
  open();
  frm_->show();
  QApplication::processEvents();
  ASSERT_EQ(page(), "tsBasLed");
  QTreeWidgetItem *by = node("Muonio sameby");
  ASSERT_NE(by, nullptr);
  const QRect cell = frm_->tvBasLed->visualItemRect(by);
  auto press = [this](const QPoint &pos) {
    QMouseEvent ev(QEvent::MouseButtonPress, pos, frm_->tvBasLed->viewport()->mapToGlobal(pos), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frm_->tvBasLed->viewport(), &ev);
  };
  // Beside the text, and on the expand button left of it: nothing new.
  press(QPoint(frm_->tvBasLed->viewport()->width() - 2, cell.center().y()));
  press(QPoint(cell.left() - 6, cell.center().y()));
  EXPECT_EQ(page(), "tsBasLed");
  EXPECT_EQ(selected(), "Led");
  press(QPoint(cell.left() + 4, cell.center().y()));
  EXPECT_EQ(page(), "tsSameBy");
  EXPECT_EQ(selected(), "Muonio sameby");
}

TEST_F(TKPForm, ARestoredSelectionWhoseBaseRouteWentSelectsNothing) {
  fx_.Write(kBasLed, {basLed("TA", "Kvar", 1), basLed("TA", "Går", 2)});
  fx_.Write(kStracka, {child("TA", "Del", 11, 2)});
  open();
  frm_->FeatureSelect(node("Del") ? frm_->Plan()->Find("TA")->BaslederGet(1)->StrackorGet(0) : nullptr);
  ASSERT_EQ(selected(), "Del");
  frm_->LayersReload();
  EXPECT_EQ(selected(), "Del");
  EXPECT_NE(frm_->StrackaSelected(), nullptr);

  TzkLayerSQLite *table = GetTKPDefs()->DB()->LayerDBBasLed();
  for (TGIS_Shape *shp : table->Loop())
    if (shp->GetField("Namn").toString() == "Går") shp->MakeEditable()->SetField("Borttag", 2);
  table->SaveAll();
  frm_->LayersReload();
  EXPECT_EQ(node("Går"), nullptr);
  EXPECT_EQ(selected(), QString());
  EXPECT_EQ(frm_->BasLedSelected(), nullptr);
  EXPECT_EQ(frm_->StrackaSelected(), nullptr);
}

TEST_F(TKPForm, TheModulePagesTextsShowAsWritten) {
  open();
  // The template button's text, spelt right.
  EXPECT_EQ(frm_->btnUtfAtgMall->text(), "Visa dokumentmall för uppföljnnig utförd åtgärd");
  // The plan's two sentences are paragraphs of their own, an empty line between them.
  const QStringList lines = frm_->lblTKP->text().split('\n');
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].endsWith("1 § punkt 4."));
  EXPECT_TRUE(lines[1].isEmpty());
  EXPECT_TRUE(lines[2].startsWith("Samebyn äger"));
}

TEST_F(TKPForm, TheManualComesFromManualerElseFromTKPAndItsAbsenceIsSaidOnce) {
  ScopedRestore<TzkDefsHooks> keepHooks(zkDefsHooks());
  zkDefsHooks().MainFormVisible = [](const QString &) { return true; };
  ScopedRestore<TDesktopOpenFunction> keepOpener(DesktopOpenFunction());
  QStringList opened;
  DesktopOpenFunction() = [&opened](const QString &p) {
    opened << QFileInfo(p).fileName();
    return true;
  };
  open();
  const QString inTKP = fx_.Root() + "/TKP/Mirvalo_Manual_TerrängKörning_2.pdf";
  QDir().mkpath(QFileInfo(inTKP).absolutePath());
  {
    QFile f(inTKP);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\n");
  }
  {
    ScopedScriptedQuestions questions;
    frm_->btnShowManual->click();
    EXPECT_TRUE(questions->Asked().empty());
  }
  EXPECT_EQ(opened, QStringList{"Mirvalo_Manual_TerrängKörning_2.pdf"});

  QFile::remove(inTKP);
  opened.clear();
  {
    ScopedScriptedQuestions questions;
    questions->ExpectMessage(mrOk, "Det finns ingen manual för TKP att visa");
    frm_->btnShowManual->click();
    EXPECT_EQ(questions->Asked().size(), 1u);
  }
  EXPECT_TRUE(opened.isEmpty());
}

// "Kontrollera aktuell databas" runs the forced check with the map emptied around it (project saved
// in this run's own folder, legend closed keeping this window, project back) and shows the plan again.
TEST_F(TKPForm, TheDatabaseCheckEmptiesTheMapAroundItAndShowsThePlanAgain) {
  fx_.Write(kBasLed, {basLed("TA", "Led", 1)});
  open();
  ScopedRestore<TzkEditHooks> keepHooks(zkEditHooks());
  QStringList calls;
  zkEditHooks().ProjectSaveTemp = [&calls](QObject *, const QString &file) { calls << "save " + file; };
  zkEditHooks().LegendClose = [&calls, this](QObject *, QWidget *keep) { calls << QString(keep == frm_ ? "close, keep" : "close"); };
  zkEditHooks().ProjectOpenTemp = [&calls](QObject *, const QString &file) { calls << "open " + file; };
  ASSERT_FALSE(frm_->btnCheckDB->isHidden());
  {
    ScopedScriptedQuestions questions;
    frm_->btnCheckDB->click();
    EXPECT_TRUE(questions->Asked().empty());
  }
  const QString project = zkDefs->TempDir4Instance() + "/MVProj.mvp";
  EXPECT_EQ(calls, (QStringList{"save " + project, "close, keep", "open " + project}));
  EXPECT_EQ(selected(), "Led");
  EXPECT_TRUE(frm_->IsReadOnly());
}

// Before editing: the check runs only when asked for or due and the user agrees, its failure is
// told with its log, and without a chosen sameby there is nothing to edit even after the check.
TEST_F(TKPForm, PreparingToEditChecksTheDatabaseAndNeedsASameby) {
  ScopedRestore<TzkEditHooks> keepHooks(zkEditHooks());
  int closed = 0;
  zkEditHooks().LegendClose = [&closed](QObject *, QWidget *) { ++closed; };
  zkEditHooks().ProjectSaveTemp = [](QObject *, const QString &) {};
  zkEditHooks().ProjectOpenTemp = [](QObject *, const QString &) {};
  TzkSameBy *own = fx_.Defs().SameBy();
  ASSERT_NE(own, nullptr);
  struct SameByBack {
    TzkRBPDefs &Defs;
    TzkSameBy *By;
    ~SameByBack() { Defs.SetSameBy(By); }
  } back{fx_.Defs(), own};
  const QString stamp = TzkTKPLayersCheck::VersionValue();
  const QString noSameBy = QStringLiteral(
      "Ingen sameby angiven. Detta görs via Inställningar (statuspanelen längst ned på programfönstret).");
  struct Case {
    const char *What;
    bool Force;
    bool Due;            // the layout stamp is not the current one
    int Answer;          // to the check's question; 0: none is asked (nothing to tell of)
    bool Broken;         // the file is not a database
    bool SameBy;
    QString Told;        // the message after the check; empty: none
    bool Result;
    int Closed;          // times the legend was emptied for the check
  } cases[] = {
      {"nothing due", false, false, 0, false, true, {}, true, 0},
      {"due, declined", false, true, mrNo, false, true, {}, false, 0},
      {"forced, nothing to ask", true, false, 0, false, true, {}, true, 1},
      {"forced, the check fails", true, false, 0, true, true,
       "Fel vid kontroll av TerrängKörningsPlan (TKP):\nHittar ej tabell för basleder\nSQLite: file is not a "
       "database\nHittar ej tabell för delsträckor\nSQLite: file is not a database\nHittar ej tabell för "
       "åtgärder\nSQLite: file is not a database",
       false, 1},
      {"no sameby, after the check", false, true, mrYes, false, false, noSameBy, false, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    TzkTKPDB *db = GetTKPDefs()->DB();
    db->Close();
    QFile::remove(fx_.DBPath());
    TKPFixture::Created();
    if (c.Broken) {
      QFile f(fx_.DBPath());
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write("ingen databas");
    }
    fx_.Defs().ValueSet(fx_.Defs().KeyAppSettings(), stamp, c.Due ? QStringLiteral("2013-01-01") : TzkTKPLayersCheck::Version());
    fx_.Defs().SetSameBy(c.SameBy ? own : nullptr);
    closed = 0;
    TzkTKP edit(nullptr);
    ScopedScriptedQuestions questions;
    if (c.Answer) questions->ExpectMessage(c.Answer, QStringLiteral("Vill du"));
    if (!c.Told.isEmpty()) questions->ExpectMessage(mrOk, c.Told);
    EXPECT_EQ(edit.Prepare(nullptr, c.Force), c.Result);
    const size_t asked = (c.Answer ? 1u : 0u) + (c.Told.isEmpty() ? 0u : 1u);
    ASSERT_EQ(questions->Asked().size(), asked);
    if (!c.Told.isEmpty()) {
      EXPECT_EQ(questions->Asked().back().Text, c.Told);
    }
    EXPECT_EQ(closed, c.Closed);
    if (c.Closed && !c.Broken) {
      EXPECT_EQ(fx_.Defs().ValueGet(fx_.Defs().KeyAppSettings(), stamp, QString()), TzkTKPLayersCheck::Version());
    }
    if (c.Broken) {
      QFile f(fx_.DBPath());
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), QByteArray("ingen databas")) << "the file is left as it was";
    }
  }
  GetTKPDefs()->DB()->Close();
}

// Snapping, the snap distance and the hints: the defaults until a window of the kind has been
// closed once, then what it had, read back from its own key by the next window of the kind.
TEST_F(TKPForm, EachModuleWindowKeepsItsSnapAndHintSettingsUnderItsOwnKey) {
  struct Case {
    const char *key;
    std::function<std::unique_ptr<TfrmPlanModule>()> make;
  };
  const Case cases[] = {{"TKP", [] { return std::make_unique<TfrmTKP>(); }},
                        {"RBPIS", [] { return std::make_unique<TfrmRBPIS>(); }}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    auto w = c.make();
    EXPECT_TRUE(w->cbSnap->isChecked());
    EXPECT_EQ(w->edtSnapDist->text(), "10.0");
    EXPECT_TRUE(w->cbShowHint->isChecked());
    w->cbSnap->click();
    w->edtSnapDist->setText("7,5");
    w->edtSnapDistChange();
    w->cbShowHint->click();
    w.reset();

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo\\Forms\\") + c.key, false));
    EXPECT_FALSE(reg.ReadBool("SnapActive"));
    EXPECT_DOUBLE_EQ(reg.ReadFloat("SnapDist"), 7.5);
    EXPECT_FALSE(reg.ReadBool("ShowHint"));

    w = c.make();
    EXPECT_FALSE(w->cbSnap->isChecked());
    EXPECT_EQ(w->edtSnapDist->text(), "7.5");
    EXPECT_FALSE(w->cbShowHint->isChecked());
  }
}
