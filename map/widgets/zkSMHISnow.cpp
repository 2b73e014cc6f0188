/*
 * Turns a folder of snow shapefiles into classed themes in the table of contents. Build sorts the
 * files by name into eight lists, and DoSnowAll and DoDepthAll then walk those lists, so Build has
 * to run first; with empty lists they make the groups without themes. For each file they compose
 * the attribute names to look for, and addClassed makes one layer per attribute the file has, with
 * a query, legend text and colour per class. The field names are cached per file until Clear.
 */
#include "map/widgets/zkSMHISnow.h"

#include "kit/GisLayerFactory.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "map/widgets/zkLegend.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFileInfo>
#include <QTreeWidgetItem>

namespace {

const QString kRCP45 = QStringLiteral("RCP4,5");
const QString kRCP85 = QStringLiteral("RCP8,5");

struct TPeriod {
  const char *Text;
  const char *Suffix;
};
// The suffix closes an attribute name: "1" stands for 1963-1992, "2" for 2021-2050 and "3" for
// 2069-2098.
const TPeriod kPeriods[] = {{"1963-1992", "1"}, {"2021-2050", "2"}, {"2069-2098", "3"}};

struct TManad {
  const char *Nr;
  const char *Namn;
};
// The themes are added in this order, September to August, which keeps a winter together instead
// of splitting it at New Year.
const TManad kManader[] = {{"09", "september"}, {"10", "oktober"}, {"11", "november"}, {"12", "december"},
                           {"01", "januari"},   {"02", "februari"}, {"03", "mars"},    {"04", "april"},
                           {"05", "maj"},       {"06", "juni"},     {"07", "juli"},    {"08", "augusti"}};

struct TThreshold {
  const char *Text;
  const char *Prefix;
};
const TThreshold kThresholds[] = {{"40 mm", "3ND_X01"}, {"60 mm", "4ND_X01"}};

}  // namespace

const QList<TzkSnowClass> &TzkSMHISnow::DepthClasses() {
  static const QList<TzkSnowClass> c{{-1, 4, 0xFF4A9A1Fu},    {4, 10, 0xFFFFFFFFu},   {10, 30, 0xFF73FFDFu},
                                     {30, 50, 0xFF73DFFFu},   {50, 75, 0xFF73B2FFu},  {75, 100, 0xFF0070FFu},
                                     {100, 150, 0xFF7A8EF5u}, {150, 200, 0xFFAA66CDu}, {200, -1, 0xFFC500FFu}};
  return c;
}

// Runs from the highest class down, so the legend does too. The lowest class has a lower bound of
// 0, not -1, and its query therefore tests both bounds.
const QList<TzkSnowClass> &TzkSMHISnow::DayClasses() {
  static const QList<TzkSnowClass> c{{200, -1, 0xFF0084A8u},  {180, 200, 0xFF009CC7u}, {160, 180, 0xFF00B2E8u},
                                     {140, 160, 0xFF05C9FFu}, {120, 140, 0xFF0DDFFFu}, {100, 120, 0xFF0DF3FFu},
                                     {80, 100, 0xFF30FFD9u},  {60, 80, 0xFF8CFFE8u},   {40, 60, 0xFFC4FFEBu},
                                     {20, 40, 0xFF8CE6AEu},   {10, 20, 0xFF3EC747u},   {0, 10, 0xFF388F00u}};
  return c;
}

// The open ends are tested first, since -1 is a marker and not a value to compare with. For
// Maxi011, {4, 10} gives "[Maxi011]>=4 and [Maxi011]<10", {200, -1} gives "[Maxi011]>=200" and
// {-1, 4} gives "[Maxi011]<4".
QString TzkSMHISnow::ClassQuery(const TzkSnowClass &c, const QString &sAttr) {
  if (c.Upper < 0) return QStringLiteral("[%1]>=%2").arg(sAttr, QString::number(c.Lower));
  // Below the upper bound, not up to it: the next class starts at that bound, and a value on it
  // is drawn by that class alone.
  if (c.Lower < 0) return QStringLiteral("[%1]<%2").arg(sAttr, QString::number(c.Upper));
  return QStringLiteral("[%1]>=%2 and [%1]<%3").arg(sAttr, QString::number(c.Lower), QString::number(c.Upper));
}

QString TzkSMHISnow::ClassLegend(const TzkSnowClass &c) {
  if (c.Upper < 0) return QStringLiteral("> %1").arg(c.Lower);
  if (c.Lower < 0) return QStringLiteral("0 - %1").arg(c.Upper);
  return QStringLiteral("%1 - %2").arg(c.Lower).arg(c.Upper);
}

TzkSMHISnow::TzkSMHISnow(TzkLegend &Legend) : FLegend(Legend) {}

void TzkSMHISnow::Clear() {
  for (QStringList *l : {&FlstRCP45Depth1, &FlstRCP45Depth2, &FlstRCP45Depth3, &FlstRCP85Depth1, &FlstRCP85Depth2,
                         &FlstRCP85Depth3, &FlstRCP45Snow, &FlstRCP85Snow})
    l->clear();
  FFields.clear();
}

// A name with rcp45 and sdep2 in it goes to FlstRCP45Depth2; one without rcp45 counts as RCP8,5.
// The test for sdep comes before the one for snow, so a name with both is a depth file, and sdep
// without 1, 2 or 3 is left out.
int TzkSMHISnow::Build(const QString &sDir) {
  Clear();
  const QDir dir(sDir);
  if (sDir.isEmpty() || !dir.exists()) return 0;
  int taken = 0;
  // By name, as the folders were listed where the data was made, so that the groups keep their order.
  for (const QFileInfo &fi : dir.entryInfoList({QStringLiteral("*.shp")}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
    const QString n = fi.fileName().toLower();
    const bool rcp45 = n.contains(QLatin1String("rcp45"));
    QStringList *lst = nullptr;
    if (!n.contains(QLatin1String("sdep"))) {
      if (n.contains(QLatin1String("snow"))) lst = rcp45 ? &FlstRCP45Snow : &FlstRCP85Snow;
    } else if (n.contains(QLatin1String("sdep1"))) {
      lst = rcp45 ? &FlstRCP45Depth1 : &FlstRCP85Depth1;
    } else if (n.contains(QLatin1String("sdep2"))) {
      lst = rcp45 ? &FlstRCP45Depth2 : &FlstRCP85Depth2;
    } else if (n.contains(QLatin1String("sdep3"))) {
      lst = rcp45 ? &FlstRCP45Depth3 : &FlstRCP85Depth3;
    }
    if (!lst) continue;
    lst->append(fi.filePath());
    ++taken;
  }
  return taken;
}

QTreeWidgetItem *TzkSMHISnow::group(QTreeWidgetItem *nParent, const QString &sText) const {
  return new QTreeWidgetItem(nParent, QStringList{sText});
}

void TzkSMHISnow::DoSnowAll(QTreeWidgetItem *nParent) {
  if (!nParent) return;
  const QString base = QString::fromUtf8("Vatteninnehåll snö över 40-60 mm ");
  QTreeWidgetItem *top = group(nParent, base + kRCP45 + QStringLiteral(" och ") + kRCP85);
  fillSnow(group(top, base + kRCP45), FlstRCP45Snow, kRCP45);
  fillSnow(group(top, base + kRCP85), FlstRCP85Snow, kRCP85);
}

// Two thresholds times three periods make six attributes to try per file; "4ND_X01" with "3" is
// 4ND_X013, the days above 60 mm in 2069-2098. Those the file lacks are passed over by addClassed.
void TzkSMHISnow::fillSnow(QTreeWidgetItem *nGroup, const QStringList &lst, const QString &sScenario) {
  for (const QString &file : lst)
    for (const TThreshold &t : kThresholds)
      for (const TPeriod &p : kPeriods)
        addClassed(nGroup, file, QLatin1String(t.Prefix) + QLatin1String(p.Suffix),
                   QString::fromUtf8("Antal dagar vatteninnehåll snö över ") + QLatin1String(t.Text) + QLatin1Char(' ') +
                       sScenario + QLatin1Char(' ') + QLatin1String(p.Text),
                   DayClasses());
}

void TzkSMHISnow::DoDepthAll(QTreeWidgetItem *nParent) {
  if (!nParent) return;
  QTreeWidgetItem *top = group(nParent, QString::fromUtf8("Snödjup ") + kRCP45 + QStringLiteral(" och ") + kRCP85);
  struct TScenario {
    const QString &R;
    const QStringList &Mean, &Max, &Min;
  };
  for (const TScenario &s : {TScenario{kRCP45, FlstRCP45Depth1, FlstRCP45Depth2, FlstRCP45Depth3},
                             TScenario{kRCP85, FlstRCP85Depth1, FlstRCP85Depth2, FlstRCP85Depth3}}) {
    fillDepth(group(top, QString::fromUtf8("Maximalt värde under 30-årsperiod för aktuell månad ") + s.R), s.Max, s.R,
              QString::fromUtf8("30 års maximalt snödjup (cm) "), QStringLiteral("Maxi"));
    fillDepth(group(top, QString::fromUtf8("30 års-medel av månadsmedelvärde ") + s.R), s.Mean, s.R,
              QString::fromUtf8("30 års medelvärde snödjup (cm) "), QStringLiteral("Mean"));
    fillDepth(group(top, QString::fromUtf8("Minimalt värde under 30-årsperiod för aktuell månad ") + s.R), s.Min, s.R,
              QString::fromUtf8("30 års minimalt snödjup (cm) "), QStringLiteral("Mini"));
  }
}

// Tries 3 periods times 12 months, 36 attributes per file, named prefix, month, period: Mean012 is
// the mean for January in 2021-2050.
void TzkSMHISnow::fillDepth(QTreeWidgetItem *nGroup, const QStringList &lst, const QString &sScenario,
                            const QString &sCaption, const QString &sPrefix) {
  for (const QString &file : lst)
    for (const TPeriod &p : kPeriods)
      for (const TManad &m : kManader)
        addClassed(nGroup, file, sPrefix + QLatin1String(m.Nr) + QLatin1String(p.Suffix),
                   sCaption + QString::fromUtf8(m.Namn) + QLatin1Char(' ') + sScenario + QLatin1Char(' ') +
                       QLatin1String(p.Text),
                   DepthClasses());
}

bool TzkSMHISnow::addClassed(QTreeWidgetItem *nGroup, const QString &sFile, const QString &sAttr,
                             const QString &sCaption, const QList<TzkSnowClass> &classes) {
  // Reading the names up front avoids making and opening a layer for each attribute the file
  // lacks.
  auto fields = FFields.find(sFile);
  if (fields == FFields.end()) fields = FFields.insert(sFile, TGIS_LayerSHP::FieldNames(sFile));
  if (!fields->contains(sAttr, Qt::CaseInsensitive)) return false;

  std::unique_ptr<TGIS_Layer> layer = GisCreateLayer(sCaption, sFile);
  auto *lv = dynamic_cast<TGIS_LayerVector *>(layer.get());
  if (!lv) return false;
  try {
    lv->Open();
  } catch (const Exception &) {
    return false;
  }
  // Opening can fail without an exception, and the field must be in the opened layer as well
  // before a query may name it.
  if (!lv->IsOpened() || lv->FindField(sAttr) < 0) return false;

  TGIS_ParamsList &params = *lv->ParamsList();
  // Section 0 gets no class query; left visible it would draw the shapes along with the classes.
  params.Items(0).Visible = false;
  lv->SetCollapsed(true);
  lv->SetActive(false);
  for (const TzkSnowClass &c : classes) {
    params.Add();
    // Relies on Add making the new section the current one.
    TGIS_ParamsSectionVector &s = *params.ParamsVector();
    s.Visible = true;
    s.Query = ClassQuery(c, sAttr);
    s.Legend = ClassLegend(c);
    s.Area.Color = TGIS_Color(c.Color);
    s.Area.OutlineStyle = TGIS_PenStyle::Clear;
    s.Area.ShowLegend = true;
  }
  // The layer is complete before the table of contents takes it over; lv must not be used after
  // this.
  FLegend.AddThemeSingle(std::move(layer), nGroup);
  return true;
}
