/*
 * Adds up grazing-land statistics for the chosen samebyar: area, inventory points, images and GPS
 * positions per tract, per season and in total, then draws the charts and hands the result to a
 * PDF report. Execute drives the run, and each step reads what the step before it left.
 * BuildTrakter makes one line per tract and an empty line per season, UnionArstider fills the
 * season and total polygons, and the point and GPS counts are tested against those polygons. The
 * lines are shared state, emptied at the start of BuildTrakter. The summary settings kept in the
 * registry are read and written here too.
 */
#include "output/zkRBPStat.h"

#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "core/zkMessages.h"
#include "kit/GisCS.h"
#include "kit/GisValue.h"
#include "kit/GisViewerBase.h"
#include "output/zkOutputHooks.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkRBPInvImgs.h"
#include "plan/zkSameByar.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kWindowState = QStringLiteral("WindowState");

int epsgOfCS(const TGIS_CSCoordinateSystem *cs) { return cs ? cs->EPSG() : 0; }

// The system the export sets' polygons are in.
std::shared_ptr<TGIS_CSCoordinateSystem> workingCS() {
  return TGIS_CSFactory::ByEPSG(zkDefs ? zkDefs->RefSysEPSG() : 0);
}

// The system a layer's points are in: its viewer's when a viewer shows it, else its own.
std::shared_ptr<TGIS_CSCoordinateSystem> pointsCS(const TGIS_LayerVector &lay) {
  return lay.Viewer() ? lay.Viewer()->CS() : lay.CS();
}

// Divides by 10000, so an area of 25000 gives 2.5. A missing polygon gives 0, which lets a tract
// without cores or keys still get its bar.
double hektar(const TGIS_Shape *shp) { return shp ? shp->Area() / 10000.0 : 0.0; }

// Replaces characters that would break a file name or point into another folder: "Norr/Syd: A"
// becomes "Norr_Syd_ A".
QString fileSafe(QString s) {
  for (QChar c : {u'/', u'\\', u':', u'>', u'<'}) s.replace(c, u'_');
  return s;
}

}  // namespace

// --- TzkRBPSummarySettings ----------------------------------------------------------------------

namespace {
// The Boolean choices and their stored names.
const std::pair<const char *, bool TzkRBPSummarySettings::*> kSummaryFlags[] = {
    {"DoSummaryIntro", &TzkRBPSummarySettings::DoIntro},
    {"DoSummaryStat", &TzkRBPSummarySettings::DoStat},
    {"DoGPSStat", &TzkRBPSummarySettings::DoGPS},
    {"DoSummaryMap", &TzkRBPSummarySettings::DoMap},
    {"DoSummaryMapAllaArstider", &TzkRBPSummarySettings::DoMapAllaArstider},
    {"DoSummaryMapAtgard", &TzkRBPSummarySettings::DoMapAtgard},
    {"DoSummaryMapLagUtn", &TzkRBPSummarySettings::DoMapLagUtn},
    {"DoSummaryMapPerArstid", &TzkRBPSummarySettings::DoMapPerArstid},
    {"DoSummaryBeskr", &TzkRBPSummarySettings::DoBeskr},
    {"DoSummaryBetesland", &TzkRBPSummarySettings::DoBetesland},
    {"DoSummaryBete", &TzkRBPSummarySettings::DoTrakter},
};
}  // namespace

void TzkRBPSummarySettings::Read() {
  TRegistry reg;
  if (!zkDefs || !reg.OpenKeyReadOnly(zkDefs->KeyAppExport())) return;
  // Without the WindowState value nothing at all is read, and the fields keep the values they had
  // before the call.
  if (!reg.ValueExists(kWindowState)) return;
  // The stored name and the member name can differ, as for DoTrakter, which is kept under
  // DoSummaryBete. The table is shared with Save, so a flag added there is both read and written.
  // A value that is not stored leaves its flag untouched.
  for (const auto &[name, flag] : kSummaryFlags)
    if (reg.ValueExists(QString::fromLatin1(name))) this->*flag = reg.ReadBool(QString::fromLatin1(name));
  if (reg.ValueExists(QStringLiteral("SummaryMapDPI"))) MapDPI = reg.ReadString(QStringLiteral("SummaryMapDPI"));
  if (reg.ValueExists(QStringLiteral("SummaryPageSize"))) PageSize = reg.ReadString(QStringLiteral("SummaryPageSize"));
  if (reg.ValueExists(QStringLiteral("SummaryBLLegend"))) {
    const int v = reg.ReadInteger(QStringLiteral("SummaryBLLegend"));
    // The range is checked before the cast, so a stored number outside bllLeft to bllNone leaves
    // the current legend choice in place.
    if (v >= bllLeft && v <= bllNone) BLLegend = TzkBLLegend(v);
  }
}

void TzkRBPSummarySettings::Save() const {
  TRegistry reg;
  if (!zkDefs || !reg.OpenKey(zkDefs->KeyAppExport(), true)) return;
  for (const auto &[name, flag] : kSummaryFlags) reg.WriteBool(QString::fromLatin1(name), this->*flag);
  reg.WriteString(QStringLiteral("SummaryMapDPI"), MapDPI);
  reg.WriteString(QStringLiteral("SummaryPageSize"), PageSize);
  reg.WriteInteger(QStringLiteral("SummaryBLLegend"), int(BLLegend));
}

// --- items and helpers ---------------------------------------------------------------------------

void TzkRBPStatBetesTraktItem::ReSet() {
  CountTrakt = CountKarn = CountNyckel = 0;
  CountInvPnt = CountInvPntBesok = CountInvImg = CountInvImgBesok = 0;
  CountGPSBetesTrakt = CountGPSKarn = CountGPSNyckel = 0;
  PolyBetesTrakt.reset();
  PolyKarn.reset();
  PolyNyckel.reset();
}

// Decides by the first code in the space-separated BetesTyp field: "3 0" counts as visited, "0 3"
// does not. A missing field, an empty text or a first code that is not a number gives false.
bool zkInvPktBesokt(const TGIS_Shape &shp) {
  const int field = shp.FindField(QStringLiteral("BetesTyp"));
  if (field < 0) return false;
  const QStringList codes = GisValueAsString(shp.GetFieldAt(field)).split(u' ', Qt::SkipEmptyParts);
  if (codes.isEmpty()) return false;
  bool ok = false;
  const int code = codes.first().toInt(&ok);
  return ok && code >= 1;
}

// Replaces the extension, or appends sEnd when there is none. A dot counts only after the last
// slash of either kind, so "plan.pdf" with "_L.pdf" gives "plan_L.pdf", while "a.b/plan" gives
// "a.b/plan_L.pdf". An empty sEnd just strips the extension, which ReportPDF uses.
QString zkChangeFileExt(const QString &sPath, const QString &sEnd) {
  const qsizetype slash = std::max(sPath.lastIndexOf(u'/'), sPath.lastIndexOf(u'\\'));
  const qsizetype dot = sPath.lastIndexOf(u'.');
  return (dot > slash ? sPath.left(dot) : sPath) + sEnd;
}

// The hook lives in a function-local static, so it is constructed on first use, even when another
// file's static initialiser is what sets it.
TzkRBPReportCreate &zkRBPReportCreate() {
  static TzkRBPReportCreate create;
  return create;
}
// Names the hook as long as no creator has been set, and gives an empty list once there is one.
static const TzkHookSetRegistrar rbpReportCreateRegistered("", [] {
  return zkRBPReportCreate() ? QStringList() : QStringList{QStringLiteral("RBPReportCreate")};
});

// --- TzkRBPStat ----------------------------------------------------------------------------------

TzkRBPStat::TzkRBPStat(QObject *Owner) : QObject(Owner), FGraphs(std::make_unique<TfrmRepGraphs>()) {
  const QString tmp = zkDefs ? zkDefs->TempDir() : QString();
  // The charts go in a folder of their own only when the temporary folder really exists. Otherwise
  // its path is kept as it is, possibly empty, and no folder is made.
  if (!tmp.isEmpty() && QFileInfo(tmp).isDir()) {
    FsDirOutPut = tmp + QStringLiteral("/RBPStat");
    QDir().mkpath(FsDirOutPut);
  } else {
    FsDirOutPut = tmp;
  }
}

TzkRBPStat::~TzkRBPStat() = default;

bool TzkRBPStat::IsOkToRun() {
  if (FSameByar && FSameByar->Count() > 0) return true;
  FLog << QStringLiteral("Ingen byar valda.");
  return false;
}

void TzkRBPStat::ReSet() {
  FLog.clear();
  FByShape.reset();
  FbByShapeBuilt = false;
}

// Builds the outline on first request and keeps it. The pointer belongs to this object and is
// valid only until the next ReSet; it is null when no boundary was found or the union failed.
const TGIS_Shape *TzkRBPStat::ByShape() {
  if (!FbByShapeBuilt) ByShapeBuild();
  return FByShape.get();
}

void TzkRBPStat::ByShapeBuild() {
  FByShape.reset();
  // Set before the work starts, so an empty or failed build is remembered as well: later calls
  // return null without trying again or logging the same error twice. ReSet clears the flag.
  FbByShapeBuilt = true;
  try {
    std::vector<const TGIS_Shape *> polys;
    for (int i = 0; FSameByar && i < FSameByar->Count(); ++i)
      if (TGIS_LayerVectorEnumerator *e = FSameByar->ByGet(i)->EnumBy())
        if (e->GetCurrent()) polys.push_back(e->GetCurrent());
    if (polys.size() == 1)
      FByShape = FTopo.FixShape(*polys.front());
    else if (polys.size() > 1)
      FByShape = FTopo.UnionOnList(polys, true);
  } catch (const Exception &e) {
    FByShape.reset();
    FLog << QString::fromUtf8("Fel vid skapande av byshape: %1").arg(e.Message());
  }
}

// --- TzkRBPStatBetesTrakt ------------------------------------------------------------------------

TzkRBPStatBetesTrakt::TzkRBPStatBetesTrakt(QObject *Owner)
    : TzkRBPStat(Owner), FTotal(std::make_unique<TzkRBPStatBetesTraktItem>()) {}

TzkRBPStatBetesTrakt::~TzkRBPStatBetesTrakt() {
  FShapesGPS.reset();
  FTotal.reset();
  FTrakter.clear();
  FArstider.clear();
}

void TzkRBPStatBetesTrakt::ReSet() { TzkRBPStat::ReSet(); }

// Returns false without a report when no sameby is chosen, no tract is found or an exception
// reaches this level. A failed GPS source also makes the result false, but the report is still
// produced with the counts that were obtained. The order matters: the counting steps need the
// polygons that UnionArstider makes.
bool TzkRBPStatBetesTrakt::Execute() {
  bool result = true;
  try {
    ReSet();
    if (!IsOkToRun()) return false;
    if (!BuildTrakter()) return false;
    UnionArstider();
    CountInvPunkter();
    if (DoGPS()) result = CountGPS();
    ReportPDF();
  } catch (const Exception &e) {
    Log() << QString::fromUtf8("Fel vid beräkning av statistik för betesland: %1").arg(e.Message());
    return false;
  } catch (const std::exception &e) {
    Log() << QString::fromUtf8("Fel vid beräkning av statistik för betesland: %1").arg(QString::fromLocal8Bit(e.what()));
    return false;
  }
  return result;
}

std::unique_ptr<TGIS_Shape> TzkRBPStatBetesTrakt::unionOf(const std::vector<const TGIS_Shape *> &shapes) const {
  if (shapes.empty()) return nullptr;
  return Topo().UnionOnList(shapes);
}

bool TzkRBPStatBetesTrakt::BuildTrakter() {
  // A second run starts from nothing rather than adding to the first run's lines.
  FTrakter.clear();
  FArstider.clear();
  FTotal->ReSet();
  QStringList names;
  for (int i = 0; i < SameByar()->Count(); ++i)
    if (TzkSameBy *by = SameByar()->ByGet(i)->By()) names << by->Namn();
  SetNamn(names.join(QStringLiteral(", ")));
  for (int i = 0; i < SameByar()->Count(); ++i) {
    TzkRBPExportShapes *tracts = SameByar()->ByGet(i)->ShapesBete();
    for (int t = 0; t < tracts->Count(); ++t) {
      const TzkRBPExportShape *tract = tracts->ShapeGet(t);
      auto item = std::make_unique<TzkRBPStatBetesTraktItem>();
      item->ArsTid = tract->Arstid() ? tract->Arstid()->Namn() : QString();
      // The line owns a copy of the tract polygon, so it does not depend on the export set for its
      // lifetime. ChartsAreal later looks for the Namn field on this shape.
      item->PolyBetesTrakt = tract->Shape()->CreateCopy();
      item->CountTrakt = 1;
      // Cores are the tract's child shapes and keys are the children of those cores. The pointers
      // are only borrowed for the unions just below; the counts are of the shapes that went in,
      // not of the parts in the union.
      std::vector<const TGIS_Shape *> cores, keys;
      for (int k = 0; k < tract->Shapes()->Count(); ++k) {
        const TzkRBPExportShape *core = tract->Shapes()->ShapeGet(k);
        cores.push_back(core->Shape());
        for (int n = 0; n < core->Shapes()->Count(); ++n) keys.push_back(core->Shapes()->ShapeGet(n)->Shape());
      }
      item->PolyKarn = unionOf(cores);
      item->CountKarn = int(cores.size());
      item->PolyNyckel = unionOf(keys);
      item->CountNyckel = int(keys.size());
      // A season gets its line the first time one of its tracts turns up, so FArstider follows the
      // order of the tracts, and so do the season bars in the charts. Tracts with no season share
      // one line with an empty name.
      const bool known = std::any_of(FArstider.begin(), FArstider.end(),
                                     [&](const auto &s) { return s->ArsTid == item->ArsTid; });
      if (!known) {
        FArstider.push_back(std::make_unique<TzkRBPStatBetesTraktItem>());
        FArstider.back()->ArsTid = item->ArsTid;
      }
      FTrakter.push_back(std::move(item));
    }
  }
  if (FTrakter.empty()) {
    Log() << QStringLiteral("Inga betestrakter funna");
    return false;
  }
  return true;
}

void TzkRBPStatBetesTrakt::UnionArstider() {
  // The lines gathered into one: overlaps count once in each area, and the counts add up.
  auto gather = [this](TzkRBPStatBetesTraktItem &into, const std::vector<const TzkRBPStatBetesTraktItem *> &from) {
    std::vector<const TGIS_Shape *> tracts, cores, keys;
    for (const TzkRBPStatBetesTraktItem *it : from) {
      if (it->PolyBetesTrakt) {
        tracts.push_back(it->PolyBetesTrakt.get());
        into.CountTrakt += it->CountTrakt;
      }
      if (it->PolyKarn) {
        cores.push_back(it->PolyKarn.get());
        into.CountKarn += it->CountKarn;
      }
      if (it->PolyNyckel) {
        keys.push_back(it->PolyNyckel.get());
        into.CountNyckel += it->CountNyckel;
      }
    }
    into.PolyBetesTrakt = unionOf(tracts);
    into.PolyKarn = unionOf(cores);
    into.PolyNyckel = unionOf(keys);
  };
  for (const auto &season : FArstider) {
    std::vector<const TzkRBPStatBetesTraktItem *> from;
    for (const auto &t : FTrakter)
      if (t->ArsTid == season->ArsTid) from.push_back(t.get());
    gather(*season, from);
  }
  std::vector<const TzkRBPStatBetesTraktItem *> seasons;
  for (const auto &s : FArstider) seasons.push_back(s.get());
  // The total is built from the season lines, so these must be complete first. Land used in
  // several seasons therefore enters its area once.
  gather(*FTotal, seasons);
}

void TzkRBPStatBetesTrakt::countInvPunkter(TzkRBPStatBetesTraktItem &item) {
  const TGIS_Shape *poly = item.PolyBetesTrakt.get();
  if (!poly) return;
  const std::shared_ptr<TGIS_CSCoordinateSystem> polyCS = workingCS();
  for (int i = 0; i < SameByar()->Count(); ++i) {
    TzkRBPExportSameBy *set = SameByar()->ByGet(i);
    TGIS_LayerVector *lay = set->layInvPkt();
    if (!lay) continue;
    std::shared_ptr<TGIS_CSCoordinateSystem> ptCS = pointsCS(*lay);
    // Points are converted only when both systems are known and their EPSG codes differ; otherwise
    // the coordinates are compared as they are.
    const bool convert = ptCS && polyCS && epsgOfCS(ptCS.get()) != epsgOfCS(polyCS.get());
    // The search box is taken into the layer's system to pick out candidates, and each candidate
    // point is then taken the other way, into the polygon's system, for the exact test.
    const TGIS_Extent ext = convert ? polyCS->ExtentToCS(*ptCS, poly->Extent()) : poly->Extent();
    for (TGIS_Shape *pkt : lay->Loop(ext)) {
      if (pkt->IsEmpty()) continue;
      TGIS_Point p = pkt->GetFirstPoint();
      if (convert) p = ptCS->ToCS(*polyCS, p);
      if (!poly->IsPointInside(p)) continue;
      set->SetDateLatest(TzkDefs::FindLatestDate(pkt, set->DateLatest()));
      ++item.CountInvPnt;
      RBPInvImgs().SearchFromShape(pkt);
      // Read straight after the search, because the same image list is searched anew for every
      // point.
      const int imgs = RBPInvImgs().Count();
      item.CountInvImg += imgs;
      if (zkInvPktBesokt(*pkt)) {
        ++item.CountInvPntBesok;
        item.CountInvImgBesok += imgs;
      }
    }
  }
}

// Each line is counted against its own polygon rather than summed from the lines below it. A point
// inside two overlapping tracts of one season counts once for each tract but only once for the
// season and the total. An error is logged and ends the counting, and Execute goes on with the
// counts reached so far.
void TzkRBPStatBetesTrakt::CountInvPunkter() {
  try {
    for (const auto &t : FTrakter) countInvPunkter(*t);
    for (const auto &s : FArstider) countInvPunkter(*s);
    countInvPunkter(*FTotal);
  } catch (const Exception &e) {
    Log() << QString::fromUtf8("Fel vid beräkning av inventeringspunkter/bilder: %1").arg(e.Message());
  }
}

void TzkRBPStatBetesTrakt::markSource(TGIS_LayerVector *lay, int &iAdded, bool &bResult) {
  // Each source is counted alone: the previous source's positions are dropped here, while the hits
  // add up in the season lines and in FiGPSCountInside.
  FShapesGPS->Clear();
  const int added = FShapesGPS->AddPoints(lay);
  if (added == 0) return;
  try {
    TzkRBPExportShapeGPS *alla = FShapesGPS->LayerAlla();
    const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
    // Each season's key, core and tract polygons in turn, all in one pass over the positions.
    std::vector<TzkRBPGPSInsideTest> tests;
    // Runs parallel to tests, so that the hits of test t go to the season at the same index. Both
    // lists must grow together.
    std::vector<TzkRBPStatBetesTraktItem *> testSeason;
    for (const auto &season : FArstider) {
      const TzkArstid *at = arstider.Find(season->ArsTid);
      // A season name that is not among the plan's seasons gets no tests, so its GPS counts stay
      // at zero.
      if (!at) continue;
      const std::pair<const TGIS_Shape *, int> levels[] = {
          {season->PolyNyckel.get(), 3}, {season->PolyKarn.get(), 2}, {season->PolyBetesTrakt.get(), 1}};
      for (const auto &[poly, level] : levels) {
        TzkRBPGPSInsideTest &test = tests.emplace_back();
        test.Poly = poly;
        test.At = int(at->Arstid());
        test.Level = level;
        testSeason.push_back(season.get());
      }
    }
    alla->InsideSet(tests);
    for (size_t t = 0; t < tests.size(); ++t) {
      testSeason[t]->CountGPSNyckel += tests[t].Hit3;
      testSeason[t]->CountGPSKarn += tests[t].Hit2;
      testSeason[t]->CountGPSBetesTrakt += tests[t].Hit1;
    }
    FiGPSCountInside += FShapesGPS->CountInside();
    // Reached only when the counting succeeded, so a source that failed does not count as added in
    // CountGPS.
    iAdded += added;
  } catch (const Exception &e) {
    Log() << QString::fromUtf8("Fel vid beräkning av GPS-positioner: %1").arg(e.Message());
    bResult = false;
  }
}

bool TzkRBPStatBetesTrakt::CountGPS() {
  FiGPSCountInside = 0;
  FShapesGPS = std::make_unique<TzkRBPExportShapesGPS>();
  bool result = true;
  int added = 0;
  if (DoGPSFromLegend() && zkDefs && zkDefs->Viewer()) {
    const std::vector<TGIS_Layer *> layers = zkDefs->Viewer()->Layers();
    for (TGIS_Layer *l : layers)
      if (auto *vec = dynamic_cast<TGIS_LayerVector *>(l); vec && vec->FindField(QStringLiteral("TimeStamp")) >= 0)
        markSource(vec, added, result);
  }
  if (DoGPSFromDB()) {
    for (const QString &path : ListGPSDB()) {
      // The reader is held until markSource returns, since the layer is reached through it, and is
      // released before the next database is opened.
      std::unique_ptr<TzkPosDBReader> db = zkHook(zkOutputHooks().PosDBOpen, "PosDBOpen")(path);
      if (db && db->LayerPosServer()) markSource(db->LayerPosServer(), added, result);
    }
  }
  if (added == 0) {
    FShapesGPS.reset();
  } else {
    // The GPS total is the sum of the season lines, unlike the inventory total. It is added once,
    // after all sources, because adding it per source would count the earlier sources again.
    for (const auto &s : FArstider) {
      FTotal->CountGPSBetesTrakt += s->CountGPSBetesTrakt;
      FTotal->CountGPSKarn += s->CountGPSKarn;
      FTotal->CountGPSNyckel += s->CountGPSNyckel;
    }
  }
  return result;
}

QString TzkRBPStatBetesTrakt::chartPath(const QString &sName) const {
  return QDir(DirOutPut()).filePath(sName + QStringLiteral(".svg"));
}

namespace {
void chartGroupAdd(TzkBarChart &chart, double x, const QString &label, const TzkRBPStatBetesTraktItem &it, bool bGPS) {
  std::array<TzkChartSeries, 3> &series = chart.Series();
  if (bGPS) {
    series[0].AddXY(x, it.CountGPSBetesTrakt, label);
    series[1].AddXY(x, it.CountGPSKarn, label);
    series[2].AddXY(x, it.CountGPSNyckel, label);
  } else {
    series[0].AddXY(x, hektar(it.PolyBetesTrakt.get()), label);
    series[1].AddXY(x, hektar(it.PolyKarn.get()), label);
    series[2].AddXY(x, hektar(it.PolyNyckel.get()), label);
  }
}
}  // namespace

bool TzkRBPStatBetesTrakt::chartYearAdd(TzkBarChart &chart, bool bGPS) const {
  // For areas the year group is left out when there is no total polygon, and the caller then saves
  // no picture of it. For GPS it is added even when the counts are zero.
  if (!bGPS && !FTotal->PolyBetesTrakt) return false;
  chartGroupAdd(chart, 0, QString::fromUtf8("Hela året"), *FTotal, bGPS);
  return true;
}

void TzkRBPStatBetesTrakt::chartSeasonsAdd(TzkBarChart &chart, bool bGPS) const {
  // The year stands at 0 and the seasons at 2, 4, 6 and so on. The position follows the index, so
  // a season that is skipped for lack of a polygon leaves a gap instead of moving the others.
  for (size_t i = 0; i < FArstider.size(); ++i)
    if (bGPS || FArstider[i]->PolyBetesTrakt) chartGroupAdd(chart, 2.0 * double(i) + 2, FArstider[i]->ArsTid, *FArstider[i], bGPS);
}

void TzkRBPStatBetesTrakt::ChartFill(TzkBarChart &chart, bool bGPS) const {
  chart.ClearSeries();
  if (!bGPS) chart.SetTitle(QString());
  chartYearAdd(chart, bGPS);
  chartSeasonsAdd(chart, bGPS);
}

void TzkRBPStatBetesTrakt::ChartsAreal() {
  TzkBarChart *chart = Graphs()->chartAreal();
  chart->ClearSeries();
  chart->SetTitle(QString());
  // The year is saved by itself before the seasons join the same chart, so the distribution
  // picture that follows holds both.
  if (chartYearAdd(*chart, false)) chart->SaveToSVG(chartPath(QStringLiteral("_") + QString::fromUtf8("Hela året")));
  chartSeasonsAdd(*chart, false);
  FsEMFArealFord = chartPath(QString::fromUtf8("_Arealfördelning"));
  chart->SaveToSVG(FsEMFArealFord);

  // One picture per tract, named after it.
  for (const auto &t : FTrakter) {
    chart->ClearSeries();
    const QString name = t->PolyBetesTrakt && t->PolyBetesTrakt->FindField(QStringLiteral("Namn")) >= 0
                             ? t->PolyBetesTrakt->GetFieldAsString(QStringLiteral("Namn"))
                             : QString();
    // The sameby names go before the tract's name only when they are at most 50 characters
    // together; a longer list is left out of the title.
    chart->SetTitle(Namn().size() < 51 ? Namn() + QStringLiteral(", ") + name : name);
    chartGroupAdd(*chart, 1, t->ArsTid, *t, false);
    chart->SaveToSVG(chartPath(QStringLiteral("_") + fileSafe(name)));
  }
}

void TzkRBPStatBetesTrakt::ChartsGPS() {
  TzkBarChart *chart = Graphs()->chartGPS();
  chart->ClearSeries();
  chartYearAdd(*chart, true);
  chart->SaveToSVG(chartPath(QString::fromUtf8("_GPS Hela året")));
  chartSeasonsAdd(*chart, true);
  FsEMFGPSFord = chartPath(QString::fromUtf8("_GPSfördelning"));
  chart->SaveToSVG(FsEMFGPSFord);
}

void TzkRBPStatBetesTrakt::ReportPDF() {
  // The chart files and the paths to the distribution pictures are in place before the report,
  // which is given this object, is prepared.
  ChartsAreal();
  if (DoGPS()) ChartsGPS();
  std::unique_ptr<TzkRBPReportIntf> report = zkHook(zkRBPReportCreate(), "RBPReportCreate")(this);
  // The report draws many map pictures: missing web maps are told once for them all.
  TzkExportImageWarnings warnings;
  if (!report) return;
  // The name holds the time to the second: an earlier report of the same name (one made in the
  // same second) is kept, and this one takes a number after the stamp.
  const auto taken = [](const QString &sBase) {
    return QFileInfo::exists(zkChangeFileExt(sBase, QStringLiteral("_L.pdf"))) ||
           QFileInfo::exists(zkChangeFileExt(sBase, QStringLiteral("_P.pdf")));
  };
  const QString base = PathPDF();
  const QString ext = base.mid(zkChangeFileExt(base, QString()).size());
  // Each try starts from the original base, so the numbers do not pile up: if "plan.pdf" is taken,
  // "plan_2.pdf" is tried and then "plan_3.pdf". A name counts as taken if either its landscape or
  // its portrait file exists, which keeps the pair under one number.
  for (int n = 2; taken(PathPDF()); ++n) SetPathPDF(zkChangeFileExt(base, QStringLiteral("_%1").arg(n) + ext));
  if (!report->Prepare(*this)) return;
  // The log names each file written, so that a numbered name is found without the viewer.
  const QString landscape = zkChangeFileExt(PathPDF(), QStringLiteral("_L.pdf"));
  // The two layouts are saved independently: one that fails is neither logged nor opened, and the
  // other is still tried.
  if (report->SaveLandscape(landscape)) {
    Log() << TxtReportSaved(landscape);
    DesktopOpenOrTell(landscape);
  }
  const QString portrait = zkChangeFileExt(PathPDF(), QStringLiteral("_P.pdf"));
  if (report->SavePortrait(portrait)) {
    Log() << TxtReportSaved(portrait);
    DesktopOpenOrTell(portrait);
  }
}

QString TzkRBPStatBetesTrakt::TxtReportSaved(const QString &sPath) {
  return QStringLiteral("Rapporten sparades som %1").arg(QDir::toNativeSeparators(sPath));
}
