// The summary report: the demonstration plan's two documents read back with the poppler tools
// (sections, texts, rows and comments in order, map pictures, paper sizes), and the rows and
// comments of a small plan made to show the cases the report must tell.
#include "core/zkDateTime.h"
#include "kit/formats/GisLayerSHP.h"
#include "output/FRepBetesland.h"
#include "output/zkRepBands.h"
#include "OutputTestSupport.h"
#include "plan/zkPlanFields.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Questions.h"
#include "TestSupport.h"
#include "tools/demodata/zkDemoData.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>

using namespace mirvalo::test;

namespace {

bool popplerMissing() {
  for (const char *tool : {"pdftoppm", "pdftotext", "pdfimages", "pdfinfo"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) return true;
  return false;
}

QString run(const QString &program, const QStringList &args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(kHungTestMs) || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
    return {};
  }
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString pdfText(const QString &pdf) { return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}); }

// Each text found after the one before it.
void expectInOrder(const QString &text, const QStringList &wanted) {
  qsizetype at = 0;
  for (const QString &w : wanted) {
    const qsizetype found = text.indexOf(w, at);
    EXPECT_GE(found, 0) << "'" << w.toStdString() << "' missing after position " << at;
    if (found >= 0) at = found + w.size();
  }
}

// Image sizes as pdfimages lists them, "width x height".
QStringList pdfImageSizes(const QString &pdf) {
  QStringList sizes;
  const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).split(u'\n');
  for (const QString &l : lines.mid(2)) {
    const QStringList f = l.simplified().split(u' ');
    if (f.size() > 4 && f[2] == QLatin1String("image")) sizes << f[3] + u'x' + f[4];
  }
  return sizes;
}

// The page size pdfinfo reports, in points rounded.
QString pdfPageSize(const QString &pdf) {
  const QRegularExpression re(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)"));
  const auto m = re.match(run(QStringLiteral("pdfinfo"), {pdf}));
  if (!m.hasMatch()) return {};
  return QString::number(std::lround(m.captured(1).toDouble())) + u'x' + QString::number(std::lround(m.captured(2).toDouble()));
}

// The real report, and a desktop that only records what it is asked to open.
class RealReport {
public:
  RealReport() {
    zkRBPReportCreate() = zkRBPReportCreateBetesland;
    DesktopOpenFunction() = [this](const QString &p) {
      opened.push_back(p);
      return true;
    };
  }
  std::vector<QString> opened;

private:
  ScopedRestore<TzkRBPReportCreate, TDesktopOpenFunction> keep_{zkRBPReportCreate(), DesktopOpenFunction()};
};

void chooseAll(TzkRBPSummarySettings &s) {
  s.DoIntro = s.DoStat = s.DoMap = s.DoMapAllaArstider = s.DoMapAtgard = s.DoMapLagUtn = s.DoMapPerArstid = true;
  s.DoBeskr = s.DoBetesland = s.DoTrakter = true;
  s.DoGPS = false;
}

// The demonstration plan read as the export reads it, and the statistics that write its report.
struct DemoReport {
  TempDir data;
  PlanDefs defs{data.path()};
  RealReport report;
  TzkSameBy by{QStringLiteral("Demo sameby"), TzkDemoData::ExtId(), TzkDemoData::IntId()};
  TzkRBPExportSameByar sets;
  TzkRBPExportSameBy *set = nullptr;
  std::unique_ptr<TGIS_LayerSHP> boundary;
  TzkRBPStatBetesTrakt stat;

  DemoReport() {
    TzkDemoData demo;
    EXPECT_TRUE(demo.Write(data.path())) << demo.ErrorText().toStdString();
    set = sets.Add(std::make_unique<TzkRBPExportSameBy>());
    EXPECT_TRUE(set->Search4Layers(TzkDemoData::PlanRoot(data.path())));
    boundary = openShapes(TzkDemoData::BoundaryFolder(data.path()) + QStringLiteral("/sameby.shp"));
    set->SetlayBy(boundary.get());
    set->EnumBy();
    set->SetBy(&by);
    EXPECT_TRUE(set->Build(kArstiderAlla));
    clipLikeTheExport(*set);
    stat.SetSameByar(&sets);
    stat.SetPathPDF(data.file(QStringLiteral("Demo.pdf")));
    chooseAll(stat.SummarySettings());
  }
  ~DemoReport() { set->ResetLayers(); }
};

}  // namespace

TEST(RepBetesland, ALongNameKeepsAReadableFontAndIsCutWhereItCannotWrap) {
  const QString words = QString(QStringLiteral("Betestrakt norr om Stora sjön ")).repeated(4).left(120);
  const QString word = QString(120, QLatin1Char('N'));
  struct Case {
    const char *What;
    TzkRepElementKind Kind;
    double Width, Pt;
    QString Text;
    bool Cut;
  };
  const Case cases[] = {
      {"a table cell of one line", TzkRepElementKind::Label, 128, 9, words, true},
      {"a wrapped cell of words", TzkRepElementKind::Memo, 152, 10, words, false},
      {"a wrapped cell of one long word", TzkRepElementKind::Memo, 152, 10, word, true},
      {"a short name", TzkRepElementKind::Label, 128, 9, QStringLiteral("Rovvidden"), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    TzkRepElement e(c.Kind, QStringLiteral("lblNamn"), QRectF(0, 0, c.Width, 16));
    e.Text = c.Text;
    e.FontSize = c.Pt;
    e.Grow = c.Kind == TzkRepElementKind::Memo;
    const QFont font = e.FittedFont();
    EXPECT_GE(font.pointSizeF(), 6.0);
    const QString shown = e.FittedText();
    EXPECT_EQ(shown.endsWith(QChar(0x2026)), c.Cut) << shown.toStdString();
    if (!c.Cut) {
      EXPECT_EQ(shown, c.Text);
    }
    for (const QString &part : shown.split(QLatin1Char(' '))) EXPECT_LE(zkRepTextWidth(part, font), c.Width);
    if (c.Kind == TzkRepElementKind::Label) {
      EXPECT_LE(zkRepTextWidth(shown, font), c.Width);
    }
  }
}

TEST(RepBetesland, TheDemoPlansDocumentsHoldEachChosenSectionInOrder) {
  if (popplerMissing()) GTEST_SKIP() << "poppler-utils are not installed";
  DemoReport demo;
  TempDir &data = demo.data;
  TzkRBPExportSameBy *set = demo.set;
  ASSERT_FALSE(set->ArsTidDoc().isEmpty());
  TzkRBPStatBetesTrakt &stat = demo.stat;
  stat.SummarySettings().MapDPI = QStringLiteral("600");
  ASSERT_TRUE(stat.Execute()) << stat.Log().join(u'\n').toStdString();
  ASSERT_EQ(demo.report.opened.size(), 2u);

  const QString portrait = data.file(QStringLiteral("Demo_P.pdf"));
  // Nothing went wrong: the log names the two files written and nothing else.
  const QStringList told{TzkRBPStatBetesTrakt::TxtReportSaved(data.file(QStringLiteral("Demo_L.pdf"))),
                         TzkRBPStatBetesTrakt::TxtReportSaved(portrait)};
  EXPECT_EQ(stat.Log().join(u'\n').toStdString(), told.join(u'\n').toStdString());
  const QString text = pdfText(portrait);
  const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
  QStringList wanted{QString::fromUtf8("Allmänt om renbruksplaner"), QStringLiteral("Beteslandstyper"),
                     QString::fromUtf8("Betestrakt - redovisas med grön färg"), QStringLiteral("Brunstland"),
                     QString::fromUtf8("Leverans av beteslandsindelning från samebyarna"),
                     QString::fromUtf8("Den levererade beteslandsindelningen ska omfatta:"),
                     QString::fromUtf8("Arealfördelning"), QStringLiteral("Senaste uppdatering: "),
                     QString::fromUtf8("1 hektar = 0.01 km²"), QString::fromUtf8("Hela året")};
  for (int j = 0; j < arstider.Count(); ++j) wanted << arstider.ItemsGet(j)->Namn();
  wanted << QString::fromUtf8("I statistiken för invpunkter ingår endast fältbesökta punkter")
         << QString::fromUtf8("Årstider utbredning") << arstider.ItemsGet(0)->Namn() << arstider.ItemsGet(7)->Namn()
         << QString::fromUtf8("Hela året") << QString::fromUtf8("Åtgärdsområden")
         << QString::fromUtf8("Lågutnyttjade områden") << QString::fromUtf8("Årstider, beskrivning")
         << QStringLiteral("Betestrakter") << QString::fromUtf8("Förvinterstrakten")
         << QString::fromUtf8("Radodirovuda - ett planeringsverktyg för samebyarna");
  expectInOrder(text, wanted);
  // The one-map pages name their own map in the header: the whole year, then each season.
  QStringList maps{QString::fromUtf8("Årstider utbredning"), QString::fromUtf8("Hela året")};
  for (int j = 0; j < arstider.Count(); ++j) maps << arstider.ItemsGet(j)->Namn();
  maps << QString::fromUtf8("Åtgärdsområden") << QString::fromUtf8("Lågutnyttjade områden");
  expectInOrder(text, maps);
  EXPECT_FALSE(text.contains(QString::fromUtf8("Årstidsutbredning")));
  // Eight season maps print in two columns, the one-map pages at the designed size.
  const QStringList sizes = pdfImageSizes(portrait);
  EXPECT_GE(sizes.count(QStringLiteral("351x197")), 8) << sizes.join(u' ').toStdString();
  EXPECT_EQ(sizes.count(QStringLiteral("698x926")), 11) << sizes.join(u' ').toStdString();
  // JPEG copies at 600 dpi are twice the picture's size, in a folder named like the document.
  const QImageReader jpg(data.file(QString::fromUtf8("Demo_P/Hela året.jpg")));
  EXPECT_EQ(jpg.size(), QSize(1396, 1852));
  EXPECT_EQ(QDir(data.file(QStringLiteral("Demo_P"))).entryList({QStringLiteral("*.jpg")}).size(), 11);

  // The grazing-land list: each tract, its cores, each core's key; measure and low-use at the end.
  const QString list = pdfText(data.file(QStringLiteral("Demo_L.pdf")));
  expectInOrder(list, {QStringLiteral("Alla betesland"), QStringLiteral("Kommentar"), QString::fromUtf8("Förvinterstrakten"),
                       QString::fromUtf8("Förvinterskärnan"), QString::fromUtf8("Förvintersnyckeln"),
                       QString::fromUtf8("Förvintersmyren"), QString::fromUtf8("Förvintersdalen"), QStringLiteral("Vinterstrakten"),
                       QString::fromUtf8("Förvintershygget"), QString::fromUtf8("Förvintersbacken")});
  EXPECT_TRUE(list.contains(QString::fromUtf8("km2")));
}

namespace {

// The words of a PDF as pdftotext places them: text, box in points and page (from 1).
struct PdfWord {
  int Page;
  QString Text;
  QRectF Box;
};
std::vector<PdfWord> pdfWords(const QString &pdf) {
  std::vector<PdfWord> out;
  const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  static const QRegularExpression re(QStringLiteral(
      "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
  int page = 0;
  for (auto it = re.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(0).startsWith(QLatin1String("<page"))) {
      ++page;
      continue;
    }
    QTextDocument unescape;
    unescape.setHtml(m.captured(5));
    out.push_back({page, unescape.toPlainText(),
                   QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                          QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
  }
  return out;
}

// Words printed over each other: boxes on one page that share more than a sliver (lines set
// close may touch by a fraction of a point), and words that are two texts run together (a
// small letter straight before a capital, as "FörsommarBete").
QStringList textClashes(const std::vector<PdfWord> &words) {
  QStringList found;
  auto name = [](const PdfWord &w) {
    return QStringLiteral("page %1 '%2' (%3,%4)").arg(w.Page).arg(w.Text).arg(w.Box.left(), 0, 'f', 1).arg(w.Box.top(), 0, 'f', 1);
  };
  static const QRegularExpression joined(QStringLiteral("\\p{Ll}\\p{Lu}"));
  for (size_t i = 0; i < words.size(); ++i) {
    if (joined.match(words[i].Text).hasMatch()) found << name(words[i]) + QStringLiteral(" runs two texts together");
    for (size_t k = i + 1; k < words.size() && words[k].Page == words[i].Page; ++k) {
      const QRectF cut = words[i].Box.intersected(words[k].Box);
      const double h = std::min(words[i].Box.height(), words[k].Box.height());
      if (cut.width() > 0.5 && cut.height() > 0.25 * h) found << name(words[i]) + QStringLiteral(" over ") + name(words[k]);
    }
  }
  return found;
}

}  // namespace

TEST(RepBetesland, NoTwoWordsOfTheDemoPlansDocumentsOverlapOnEitherPaper) {
  if (popplerMissing()) GTEST_SKIP() << "poppler-utils are not installed";
  struct Case {
    const char *size, *portrait, *landscape;
  };
  const Case cases[] = {{"A4", "595x842", "842x595"}, {"A3", "842x1191", "1191x842"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    DemoReport demo;
    TzkRBPSummarySettings &s = demo.stat.SummarySettings();
    s.PageSize = QString::fromLatin1(c.size);
    s.DoGPS = true;
    demo.stat.SetDoGPS(true);
    ASSERT_TRUE(demo.stat.Execute()) << demo.stat.Log().join(u'\n').toStdString();
    for (const auto &[file, page] : {std::pair{"Demo_P.pdf", c.portrait}, std::pair{"Demo_L.pdf", c.landscape}}) {
      SCOPED_TRACE(file);
      const QString pdf = demo.data.file(QString::fromLatin1(file));
      EXPECT_EQ(pdfPageSize(pdf), QString::fromLatin1(page));
      const std::vector<PdfWord> words = pdfWords(pdf);
      EXPECT_GT(words.size(), 500u);
      const QStringList clashes = textClashes(words);
      EXPECT_TRUE(clashes.isEmpty()) << clashes.size() << " clashes:\n" << clashes.mid(0, 60).join(u'\n').toStdString();
    }
  }
}

namespace {

Rec land(const std::vector<TGIS_Point> &ring, const QString &namn, int id, const char *typOrsak = "BRA_BETE",
         const char *betesTyp = "111") {
  return {ring,
          {{QStringLiteral("Namn"), namn},
           {QStringLiteral("ID"), id},
           {QStringLiteral("Typ_Orsak"), QString::fromLatin1(typOrsak)},
           {QStringLiteral("BetesTyp"), QString::fromLatin1(betesTyp)}}};
}

// A small plan (SWEREF 99 TM):
//   Vinter: tracts T1 and T2 both with ID 17; core K1 of which 40 % lies outside T1, with no
//           inventory point; key N1 inside K1; no GPS positions anywhere.
//   Sommar: tracts S1 (4 x 4 km) and S2 both with ID -999, S3 and S4 inside S1 both with ID 0,
//           and a measure area A1.
void writeCasesPlan(const QString &root) {
  auto path = [&](TBeteslandsTyp t, TArsTid a) { return TzkRBPDefsPlan::BetesLandPath(root, t, a); };
  writeShapes(path(bltBete, atVinter), TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
              {land(rect(0, 0, 1000, 1000), QStringLiteral("T1"), 17), land(rect(3000, 0, 4000, 1000), QStringLiteral("T2"), 17)});
  writeShapes(path(bltKarn, atVinter), TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
              {land(rect(400, 0, 1400, 400), QStringLiteral("K1"), 20)});
  writeShapes(path(bltNyckel, atVinter), TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
              {land(rect(700, 100, 900, 300), QStringLiteral("N1"), 21)});
  writeShapes(path(bltBete, atSommar), TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
              {land(rect(10000, 0, 14000, 4000), QStringLiteral("S1"), -999),
               land(rect(15000, 0, 16000, 1000), QStringLiteral("S2"), -999),
               land(rect(10000, 0, 10500, 500), QStringLiteral("S3"), 0), land(rect(11000, 0, 11500, 500), QStringLiteral("S4"), 0)});
  writeShapes(path(bltAtgard, atSommar), TGIS_ShapeType::Polygon, FldsBetesLand, 3006,
              {land(rect(10000, 5000, 10060, 5060), QStringLiteral("A1"), 30)});
  writeShapes(TzkRBPDefsPlan::InvPktPath(root), TGIS_ShapeType::Point, FldsInvPunkt, 3006, {});
}

// The plan read as the export reads it, with a boundary around it, and its statistics.
struct CasesPlan {
  TempDir data;
  PlanDefs defs{data.path()};
  QString root = data.file(QStringLiteral("plan"));
  TzkSameBy by{QStringLiteral("Testby sameby"), QStringLiteral("X1"), 901};
  TzkRBPExportSameByar sets;
  TzkRBPExportSameBy *set = nullptr;
  TGIS_LayerVector boundary;
  TzkRBPStatBetesTrakt stat;

  CasesPlan() {
    writeCasesPlan(root);
    auto s = std::make_unique<TzkRBPExportSameBy>();
    s->Search4Layers(root);
    boundary.Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon, TGIS_DimensionType::XY);
    boundary.SetCSByEPSG(3006);
    TGIS_Shape *b = boundary.CreateShape(TGIS_ShapeType::Polygon);
    b->AddPart();
    for (const TGIS_Point &p : rect(-500, -500, 16500, 5500)) b->AddPoint(p);
    s->SetlayBy(&boundary);
    s->EnumBy();
    s->SetBy(&by);
    EXPECT_TRUE(s->Build(kArstiderAlla));
    clipLikeTheExport(*s);
    set = sets.Add(std::move(s));
    stat.SetSameByar(&sets);
    stat.SetPathPDF(data.file(QStringLiteral("Testby.pdf")));
  }
  ~CasesPlan() { set->ResetLayers(); }

  // The statistics with the report left out; then the report prepared from them.
  void execute(TfrmRepBetesland &rep) {
    ReportStandIns standIns;
    ASSERT_TRUE(stat.Execute()) << stat.Log().join(u'\n').toStdString();
    rep.Prepare(stat);
  }
};

const TzkRepBLRow *rowNamed(const TfrmRepBetesland &rep, const QString &namn) {
  for (const TzkRepBLRow &r : rep.BeteslandList())
    if (r.Namn == namn) return &r;
  return nullptr;
}

}  // namespace

TEST(RepBetesland, GrazingLandRowsCarryTheirCountsAndComments) {
  CasesPlan plan;
  TfrmRepBetesland rep;
  plan.execute(rep);
  rep.BeteslandListFill();

  QStringList order;
  for (const TzkRepBLRow &r : rep.BeteslandList()) order << r.Namn;
  EXPECT_EQ(order.join(u' ').toStdString(), "T1 K1 N1 T2 S1 S2 S3 S4 A1");

  struct Case {
    const char *namn;
    int childCount, parentPart;
    std::vector<const char *> comments;
  };
  const Case cases[] = {
      {"T1", 1, 0, {"Dubblett på serverid"}},
      {"T2", 0, 0, {"Dubblett på serverid"}},
      {"K1", 1, 60, {"Kärnområde som saknar inv.pkt.", "Ligger ej helt inom betestrakt (60 %)"}},
      {"N1", 0, 100, {"Nyckelområde som saknar inv.pkt."}},
      {"S1", 0, 0, {}},
      {"S2", 0, 0, {}},
      {"S3", 0, 0, {"Dubblett på serverid"}},
      {"S4", 0, 0, {"Dubblett på serverid"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.namn);
    const TzkRepBLRow *r = rowNamed(rep, QString::fromLatin1(c.namn));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ChildCount, c.childCount);
    EXPECT_EQ(r->ParentPart, c.parentPart);
    QStringList want;
    for (const char *w : c.comments) want << QString::fromUtf8(w);
    EXPECT_EQ(rep.BeteslandComments(*r).join(QStringLiteral(" | ")).toStdString(), want.join(QStringLiteral(" | ")).toStdString());
  }

  // The same in the landscape document, the measure area's child count a dash.
  if (popplerMissing()) return;
  plan.stat.SummarySettings().DoBetesland = true;
  const QString pdf = plan.data.file(QStringLiteral("Testby_L.pdf"));
  ASSERT_TRUE(rep.SaveAsPDF(pdf, true));
  const QString text = pdfText(pdf);
  EXPECT_EQ(text.count(QString::fromUtf8("Dubblett på serverid")), 4);
  EXPECT_TRUE(text.contains(QString::fromUtf8("Ligger ej helt inom betestrakt (60 %)")));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("A1\\s+-\\s+0\\s+3600 m2")).match(text).hasMatch()) << text.toStdString();
}

TEST(RepBetesland, StatisticsRowsFormatAreasSharesAndMissingPositions) {
  CasesPlan plan;
  plan.stat.SetDoGPS(true);
  TfrmRepBetesland rep;
  plan.execute(rep);
  ScopedLocale english{QLocale(QLocale::English)};
  // Vinter has cores and keys but no positions: "***" in both position columns.
  const QStringList vinter = rep.StatGPSRow(QStringLiteral("1"));
  ASSERT_EQ(vinter.size(), 7);
  EXPECT_EQ(vinter[0], QStringLiteral("Vinter"));
  EXPECT_EQ(vinter[2], QStringLiteral("0"));
  EXPECT_EQ(vinter[4], QStringLiteral("***"));
  EXPECT_EQ(vinter[6], QStringLiteral("***"));
  // Sommar has no cores: "0" in the share columns, whatever the positions.
  const QStringList sommar = rep.StatGPSRow(QStringLiteral("2"));
  EXPECT_EQ(sommar.mid(3).join(u' '), QStringLiteral("0 0 0 0"));
  // Hectares with the locale's thousands separator; the clipped core is 24 % of the tracts.
  const QStringList area = rep.StatRow(QStringLiteral("1"));
  EXPECT_EQ(area.join(u' ').toStdString(), "Vinter 2 200 1 24 12 1 4 2 0 0");
  EXPECT_EQ(rep.StatRow(QStringLiteral("2")).join(u' ').toStdString(), "Sommar 4 1,700 0 0 0 0 0 0 0 0");
  EXPECT_EQ(rep.StatTraktRow(0).mid(0, 3).join(u' ').toStdString(), "T1 Vinter 100");
}

TEST(RepBetesland, PaperSizeEnlargesPagesAndMapPictures) {
  if (popplerMissing()) GTEST_SKIP() << "poppler-utils are not installed";
  struct Case {
    const char *size;
    const char *page;
    const char *map;
  };
  const Case cases[] = {{"A4", "595x842", "698x926"}, {"A3", "842x1191", "987x1310"}, {"Letter", "595x842", "698x926"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    CasesPlan plan;
    TzkRBPSummarySettings &s = plan.stat.SummarySettings();
    s.DoIntro = s.DoStat = s.DoMap = s.DoMapAtgard = s.DoMapLagUtn = s.DoBeskr = s.DoTrakter = false;
    s.DoMapAllaArstider = true;
    s.PageSize = QString::fromLatin1(c.size);
    s.BLLegend = bllNone;
    TfrmRepBetesland rep;
    plan.execute(rep);
    const QString pdf = plan.data.file(QStringLiteral("Testby_P.pdf"));
    ASSERT_TRUE(rep.SavePortrait(pdf));
    EXPECT_EQ(pdfPageSize(pdf), QString::fromLatin1(c.page));
    // Without a legend the map and the logo are the only pictures.
    EXPECT_EQ(pdfImageSizes(pdf).join(u' ').toStdString(), std::string(c.map) + " 348x216");
  }
}

TEST(RepBetesland, PageFactorAndAreaTexts) {
  const double r = std::sqrt(2.0);
  const std::pair<const char *, double> factors[] = {{"A0", 4}, {"A1", 2 * r}, {"A2", 2}, {"A3", r},
                                                     {"A4", 1}, {"A5", 1 / r}, {"Letter", 1}, {"", 1}};
  for (const auto &[size, f] : factors) EXPECT_NEAR(zkRepPageFactor(QString::fromLatin1(size), r), f, 1e-12) << size;

  const std::pair<double, const char *> areas[] = {
      {4999, "4999 m2"}, {5000, "0.5 ha"}, {499999, "50.0 ha"}, {500000, "0.5 km2"}, {12345678, "12.3 km2"}};
  for (const auto &[m2, text] : areas) EXPECT_EQ(zkRepArealText(m2, QLocale::c()).toStdString(), text) << m2;
  EXPECT_EQ(zkRepArealText(5000, QLocale(QLocale::Swedish)).toStdString(), "0,5 ha");
}

TEST(RepBetesland, BothDocumentsNameTheProgramTheSubjectAndTheirFile) {
  if (popplerMissing()) GTEST_SKIP() << "poppler-utils are not installed";
  CasesPlan plan;
  plan.stat.SummarySettings().DoBetesland = true;
  TfrmRepBetesland rep;
  plan.execute(rep);
  for (const bool landscape : {false, true}) {
    const QString name = landscape ? QStringLiteral("Testby_L") : QStringLiteral("Testby_P");
    SCOPED_TRACE(name.toStdString());
    const QString pdf = plan.data.file(name + QStringLiteral(".pdf"));
    ASSERT_TRUE(rep.SaveAsPDF(pdf, landscape));
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    for (const QString &line : {QString::fromUtf8("Subject:         Radodirovuda, sammanställning"),
                                QStringLiteral("Creator:         Radodirovuda"), QStringLiteral("Title:           ") + name})
      EXPECT_TRUE(info.contains(line + u'\n')) << line.toStdString() << " missing from\n" << info.toStdString();
    // The document itself is whole: its pages and their text as written.
    EXPECT_TRUE(pdfText(pdf).contains(QString::fromUtf8("Radodirovuda - ett planeringsverktyg för samebyarna")));
  }
}

TEST(RepBetesland, TheLandscapeDocumentIsWrittenOnlyWithTheGrazingLandList) {
  CasesPlan plan;
  TfrmRepBetesland rep;
  plan.execute(rep);
  // Not the statistics' own name: its stand-in report has written that one already.
  const QString pdf = plan.data.file(QStringLiteral("Lista_L.pdf"));
  plan.stat.SummarySettings().DoBetesland = false;
  EXPECT_FALSE(rep.SaveLandscape(pdf));
  EXPECT_FALSE(QFile::exists(pdf));
  plan.stat.SummarySettings().DoBetesland = true;
  EXPECT_TRUE(rep.SaveLandscape(pdf));
  EXPECT_TRUE(QFile::exists(pdf));
}

TEST(RepBetesland, AReportThatCannotBeWrittenSaysSoAndReturnsFalse) {
  CasesPlan plan;
  TfrmRepBetesland rep;
  plan.execute(rep);
  // The path's folder is a file, so the document cannot be made there.
  const QString blocker = plan.data.write(QStringLiteral("block"), "x");
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QString::fromUtf8("Fel vid export till PDF: "));
  EXPECT_FALSE(rep.SaveAsPDF(blocker + QStringLiteral("/Testby_P.pdf"), false));
}

// The header's info names the latest change of a single sameby's plan; files without change dates
// (the set's date at its start, or at the zero of empty fields) and several samebyar give none.
TEST(RepBetesland, TheInfoTextNamesOnlyAKnownLatestChangeOfASingleSameby) {
  TzkSameBy other{QStringLiteral("Annan sameby"), QStringLiteral("X2"), 902};
  CasesPlan plan;
  TfrmRepBetesland rep;
  plan.execute(rep);
  const struct {
    QDateTime latest;
    const char *info;
  } cases[] = {{QDateTime(QDate(2024, 5, 17), QTime(9, 30)), "Senaste uppdatering: 2024-05-17"},
               {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), ""},
               {QDateTime(QDate(100, 1, 1), QTime(0, 0)), ""}};
  for (const auto &c : cases) {
    plan.set->SetDateLatest(zkDateTime::FromQt(c.latest));
    EXPECT_EQ(rep.InfoText().toStdString(), c.info) << c.latest.toString().toStdString();
  }
  plan.set->SetDateLatest(zkDateTime::FromQt(cases[0].latest));
  plan.sets.Add(std::make_unique<TzkRBPExportSameBy>())->SetBy(&other);
  EXPECT_TRUE(rep.InfoText().isEmpty());
}
