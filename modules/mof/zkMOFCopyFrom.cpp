/*
 * Collects layers to copy into one category of a plan and turns their shapes into plan objects.
 * BuildSources fills three slots: a public theme in the first, grazing-land, facility, route or
 * line layers in the second, and surrounding-factor points in the third, which OpenFree replaces
 * with files the user picks. Copy walks one slot and copyShape builds, fills and stores each
 * object. The slots own their layers, while borrowed layer pointers tell copyShape which extra
 * field rules apply. Culture inventories become in-memory point layers first, and their object
 * numbers are checked so that none is taken twice.
 */
#include "modules/mof/zkMOFCopyFrom.h"

#include "core/zkDefs.h"
#include "core/zkHooks.h"
#include "core/zkSplash.h"
#include "editing/zkLayerSQLite.h"
#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisFilter.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisSymbolSets.h"
#include "kit/formats/GisLayerCSV.h"
#include "kit/formats/GisLayerPersonalGdb.h"
#include "kit/formats/GisLayerSQLite.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/mof/zkMOFKategori.h"
#include "modules/mof/zkMOFLayer.h"
#include "modules/mof/zkMOFPlan.h"
#include "modules/tkp_rbpis/zkRBPISCodes.h"
#include "modules/tkp_rbpis/zkRBPISDB.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "plan/zkArstider.h"
#include "plan/zkRBPDefsPlan.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>

// The hook lives inside the function, so it exists from the first call on, whatever order the
// program's static objects are built in. Setter and BuildSources share this one instance.
TzkMOFPublicThemeFn &zkMOFPublicThemeHook() {
  static TzkMOFPublicThemeFn hook;
  return hook;
}

namespace {

// Inventory coordinates are read in the first system and stored in the second; cultureAssign goes
// back to the first when it writes the coordinate fields.
constexpr int kEPSGRT90 = 2400;
constexpr int kEPSGProgram = 3006;

const QString kKartObjekt = QStringLiteral("KartObjekt");

// The culture layer's fields, in order, with their widths.
const std::pair<const char *, int> kCultureFields[] = {{"KartObjekt", 16}, {"KartObjektTyp", 32}, {"XKoord", 12},
                                                       {"YKoord", 12},     {"Datum", 20},         {"Link", 32},
                                                       {"KartObjektBeskrivning", 512}};

bool same(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A row's value of a column, the name compared ignoring case.
QVariant rowValue(const QVariantMap &row, const QString &sName) {
  // The map is ordered by exact key, so a plain lookup would miss another casing. If two names
  // differ only in case, the first in key order wins.
  for (auto it = row.cbegin(); it != row.cend(); ++it)
    if (same(it.key(), sName)) return it.value();
  // An invalid value reads as empty text, which coordOf in turn reports as -1.
  return {};
}

// A coordinate in the program's number format or with ".", -1 when it is no number.
double coordOf(const QVariant &v) {
  const QString s = v.toString().trimmed();
  bool ok = false;
  // The locale gets the first try, then "." as decimal sign. Under a Swedish locale "1234.5" fails
  // here, and the second attempt reads it as 1234.5.
  double d = QLocale().toDouble(s, &ok);
  if (!ok) d = QLocale::c().toDouble(QString(s).replace(u',', u'.'), &ok);
  return ok ? d : -1;
}

// The in-memory point layer of culture rows: RT90 points (YKoord east, XKoord north) in the
// program's system; rows without numeric coordinates are skipped.
std::unique_ptr<TGIS_LayerVector> cultureLayer(std::vector<QVariantMap> rows, const QString &sCaption) {
  // The order is by text, so "10" comes before "9". Rows with the same number keep their file
  // order, and Copy then takes the first of them whose number is still free.
  std::stable_sort(rows.begin(), rows.end(), [](const QVariantMap &a, const QVariantMap &b) {
    return rowValue(a, kKartObjekt).toString() < rowValue(b, kKartObjekt).toString();
  });
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build({}, GisNoWorld(), TGIS_ShapeType::Point);
  // The system must be set before the points are made, because each point is converted into
  // lay->CS().
  lay->SetCS(TGIS_CSFactory::ByEPSG(kEPSGProgram));
  lay->SetName(sCaption);
  lay->SetCaption(sCaption);
  for (const auto &[name, width] : kCultureFields) lay->AddField(QString::fromLatin1(name), TGIS_FieldType::String, width);
  const auto rt90 = TGIS_CSFactory::ByEPSG(kEPSGRT90);
  for (const QVariantMap &row : rows) {
    const double y = coordOf(rowValue(row, QStringLiteral("YKoord")));
    const double x = coordOf(rowValue(row, QStringLiteral("XKoord")));
    // -1 is coordOf's mark for no number, so a row needs both values to become a point.
    if (y == -1 || x == -1) continue;
    TGIS_Shape *shp = lay->CreateShape(TGIS_ShapeType::Point);
    shp->AddPart();
    // RT90 counts x northwards and y eastwards, while a point's X is east. YKoord 1500000 with
    // XKoord 7200000 therefore gives the point (1500000, 7200000) before conversion.
    shp->AddPoint(rt90->ToCS(*lay->CS(), TGIS_Point{y, x}));
    for (const auto &[name, width] : kCultureFields) {
      const QString f = QString::fromLatin1(name);
      // Values are cut to the field's declared width, so a KartObjekt text keeps at most 16
      // characters.
      shp->SetField(f, rowValue(row, f).toString().trimmed().left(width));
    }
  }
  return lay;
}

// The rows of a CSV file as column name -> value; none without a column "KartObjekt".
std::vector<QVariantMap> csvRows(const QString &sPath) {
  TGIS_LayerCSV csv;
  csv.SetPath(sPath);
  csv.SetCS(TGIS_CSFactory::ByEPSG(kEPSGRT90));
  csv.Open();
  // The exception ends in Open, which returns null; OpenFree then tries the same file as an
  // ordinary layer.
  if (csv.FindField(kKartObjekt) < 0) throw EGIS_Exception(QStringLiteral("no KartObjekt"));
  std::vector<QVariantMap> rows;
  const TGIS_FieldList &fields = csv.Fields();
  for (TGIS_Shape *shp : csv.Loop()) {
    QVariantMap row;
    // Values are copied out by column name, since the CSV layer is closed when this function
    // returns.
    for (int i = 0; i < fields.Count(); ++i) row.insert(fields.At(i).Name, shp->GetFieldAt(i));
    rows.push_back(std::move(row));
  }
  return rows;
}

// The rows of the Access table KartObjektLista, its name compared ignoring case. Without that
// table it throws, which Open treats like a CSV file without the key column.
std::vector<QVariantMap> accessRows(const QString &sPath) {
  std::unique_ptr<TGIS_PersonalGdbSource> src = GisPersonalGdbOpener()(sPath);
  for (const QString &t : src->TableNames())
    if (same(t, QStringLiteral("KartObjektLista"))) return src->Rows(t);
  throw EGIS_Exception(QStringLiteral("no KartObjektLista"));
}

// The first of the category's five fields captioned sCaption; -1 when none.
int fieldCaptioned(const TzkMOFKategori *k, const QString &sCaption) {
  // The returned index is the slot number that Fld and SetFld use. Undefined slots are passed
  // over.
  for (int i = 0; i < 5; ++i)
    if (k->Field(i) && same(k->Field(i)->Namn(), sCaption)) return i;
  return -1;
}

// Maps a shape to the object kind used throughout the copy: 0 point, 1 line, 2 polygon. -1 means
// the category does not take that form, or the shape is of another type, and Copy then skips it.
int kindOfShape(const TzkMOFKategori *k, const TGIS_Shape *Shp) {
  switch (Shp->ShapeType()) {
    case TGIS_ShapeType::Point: return k->AsPoints() ? 0 : -1;
    case TGIS_ShapeType::Arc: return k->AsArcs() ? 1 : -1;
    case TGIS_ShapeType::Polygon: return k->AsPolys() ? 2 : -1;
    default: return -1;
  }
}

// An in-memory copy of a layer's shapes in scope, in its system and with its fields.
std::unique_ptr<TGIS_LayerVector> memoryCopy(TGIS_LayerVector &src) {
  // The copy no longer depends on the source, which may be a table closed right afterwards.
  // Callers must set the source's scope first, since the loop below decides what is included.
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->Build({}, GisNoWorld(), src.DefaultShapeType());
  lay->SetCS(src.CS());
  lay->SetName(src.Name());
  lay->SetCaption(src.Caption());
  const TGIS_FieldList &fields = src.Fields();
  for (int i = 0; i < fields.Count(); ++i)
    lay->AddField(fields.At(i).Name, fields.At(i).FieldType, fields.At(i).Width, fields.At(i).Decimals);
  for (TGIS_Shape *shp : src.Loop()) lay->AddShape(*shp, true);
  return lay;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Culture inventories

std::unique_ptr<TGIS_LayerVector> TzkMOFCopyFromGaaltijeKultur::Open(const QString &sPath) {
  // Returns the culture layer, owned by the caller, or null when the file is missing, has another
  // extension or lacks the expected table or column. FMyLayer only borrows the layer.
  FMyLayer = nullptr;
  RunReset();
  const QFileInfo fi(sPath);
  if (!fi.isFile()) return nullptr;
  std::unique_ptr<TGIS_LayerVector> lay;
  try {
    const QString ext = fi.suffix().toLower();
    if (ext == QLatin1String("mdb"))
      lay = cultureLayer(accessRows(sPath), fi.fileName());
    else if (ext == QLatin1String("csv"))
      lay = cultureLayer(csvRows(sPath), fi.fileName());
  } catch (const std::exception &) {
    lay.reset();
  }
  FMyLayer = lay.get();
  return lay;
}

// Drops the remembered numbers so that the next question reads the category again. Copy calls this
// before each run, because objects may have been added or deleted since the last one.
void TzkMOFCopyFromGaaltijeKultur::RunReset() {
  FbListBuilt = false;
  FlstKartObjekt.clear();
  FsFldKartObjekt.clear();
}

// Asking also registers: a new number gives false and is remembered, so the same number later in
// the run gives true. "AB123" is new the first time; " ab123 " afterwards exists. The set is built
// from the category of the first question, so RunReset must come before asking about another one.
bool TzkMOFCopyFromGaaltijeKultur::KartObjektExists(TzkMOFKategori *kat, const QString &sKartObjekt) {
  if (!kat) return false;
  const int iFld = fieldCaptioned(kat, kKartObjekt);
  if (!FbListBuilt) {
    FbListBuilt = true;
    FsFldKartObjekt = iFld >= 0 ? kat->Field(iFld)->FldName() : QString();
    TzkFeature *pts = kat->Punkter();
    for (int i = 0; iFld >= 0 && pts && i < pts->Count(); ++i)
      if (auto *p = dynamic_cast<TzkMOFFeature *>(pts->Features(i)); p && !p->Deleted())
        FlstKartObjekt.insert(p->Fld(iFld).trimmed().toUpper());
  }
  // A category without a KartObjekt field has nothing to compare with, so every number counts as
  // new.
  if (iFld < 0) return false;
  const QString key = sKartObjekt.trimmed().toUpper();
  if (FlstKartObjekt.contains(key)) return true;
  FlstKartObjekt.insert(key);
  return false;
}

// ---------------------------------------------------------------------------------------------
// The sources and the run

TzkMOFCopyFrom::TzkMOFCopyFrom(TzkMOFPlan *Plan, TzkMOFKategori *Kategori, const TzkMOFKategori *Template)
    : FPlan(Plan), FKategori(Kategori), FKategoriStd(Template) {
  // "<>" is the caption of the third slot while no layer has been put there.
  FSources[2].Caption = QStringLiteral("<>");
}

TzkMOFCopyFrom::~TzkMOFCopyFrom() = default;

// Rebuilds the slots from nothing. A source that is absent leaves its slot without a layer, and a
// caption is set only together with a layer.
void TzkMOFCopyFrom::BuildSources(const QString &sPlanRoot, TzkSplash &Progress) {
  for (TzkMOFCopySource &s : FSources) s.Clear();
  FSources[2].Caption = QStringLiteral("<>");
  // The list borrows layers of the slots just cleared, so it must be emptied with them.
  FlstCulture.clear();
  if (!FKategori || !FKategoriStd) return;
  const QString txt = FKategori->Txt();
  // 1. The public land-use theme of the own sameby.
  if (!FKategoriStd->VAZAVEZAName().isEmpty()) {
    // The hook supplies the theme by name; null means there is nothing to offer.
    std::unique_ptr<TGIS_LayerVector> lay =
        zkHook(zkMOFPublicThemeHook(), "MOFPublicTheme")(FKategoriStd->VAZAVEZAName(), txt);
    if (lay) {
      FSources[0].Layers.push_back(std::move(lay));
      FSources[0].Caption = txt + QStringLiteral(" från Rezuzudovad vazaveza");
    }
  }
  // 2. The grazing-land division, scoped to the template's cause.
  const QString orsak = FKategoriStd->ImpOrsak();
  // The cause has three cases: "<>" turns this source off, an empty text takes every shape, and
  // another text X keeps shapes whose Typ_Orsak contains X.
  if (orsak != QLatin1String("<>") && !sPlanRoot.isEmpty()) {
    const QString scope = orsak.isEmpty() ? QString()
                                          : QStringLiteral("[Typ_Orsak] like ") +
                                                TGIS_Filter::Quote(QStringLiteral("%") + orsak + QStringLiteral("%"));
    const TBeteslandsTypSet typer = FKategoriStd->ImpBeteslandsTyper();
    const TArsTidSet tider = FKategoriStd->ImpArstider();
    for (const auto &typ : TzkRBPDefsPlan::BetesLandsTyper().Items()) {
      // An empty set in the template means no restriction. With two types and three seasons given,
      // up to six files are tried, one for each pair.
      if (!typer.IsEmpty() && !typer.Contains(typ->Typ())) continue;
      for (const auto &at : TzkRBPDefsPlan::Arstider().Items()) {
        if (!tider.IsEmpty() && !tider.Contains(at->Arstid())) continue;
        const QString path = TzkRBPDefsPlan::BetesLandPath(sPlanRoot, *typ, *at);
        if (!QFileInfo(path).isFile()) continue;
        try {
          std::unique_ptr<TGIS_Layer> l = GisCreateLayer(QFileInfo(path).completeBaseName(), path);
          auto *vec = dynamic_cast<TGIS_LayerVector *>(l.get());
          if (!vec) continue;
          vec->Open();
          vec->SetScope(scope);
          // vec and l are the same object, so l lets go only after opening and scoping have
          // succeeded. If either throws, or the cast fails, l still frees the layer.
          l.release();
          FSources[1].Layers.emplace_back(vec);
        } catch (const std::exception &) {
          // A grazing-land file that cannot be read offers nothing.
        }
      }
    }
    if (!FSources[1].Layers.empty()) FSources[1].Caption = txt + QStringLiteral(" från samebyns beteslandsindelning");
  }
  // 3. The sameby's fixed facilities or migration-route stretches.
  const bool bFacilities = same(FKategoriStd->Txt(), QStringLiteral("Fasta anläggningar"));
  const bool bRoutes = same(FKategoriStd->Txt(), QStringLiteral("Flyttleder"));
  TzkRBPISDefs *rbpis = bFacilities || bRoutes ? GetRBPISDefs() : nullptr;
  TzkRBPISDB *db = rbpis ? rbpis->DB() : nullptr;
  if (db) db->Open(Progress);
  // Stays null when there is no database or it did not become active, and the whole source is then
  // skipped.
  TzkLayerSQLite *table = !db || !db->Active() ? nullptr : bFacilities ? db->LayerDBAnlaggning() : db->LayerDBFlyttStracka();
  if (table) {
    // The scope must be in place before the copies, which take only what the tables show at that
    // moment.
    db->SetScopeToCurrentBy();
    std::unique_ptr<TGIS_LayerVector> lay = memoryCopy(*table);
    // The address is noted before ownership moves into the slot; moving the pointer does not move
    // the layer, so copyShape can recognise it by address.
    if (bFacilities) FlayAnlaggning = lay.get();
    if (bRoutes) {
      FlayFlyttStracka = lay.get();
      // The routes are not offered as a source. They are kept for stretchAssign, which looks up
      // the route a stretch belongs to.
      if (db->LayerDBFlyttLed()) FlayFlyttLed = memoryCopy(*db->LayerDBFlyttLed());
    }
    // The slot may already hold grazing-land layers; they stay, and the caption is replaced.
    FSources[1].Layers.push_back(std::move(lay));
    FSources[1].Caption = txt + QStringLiteral(" från \"Mina anläggningar\"");
  }
  // 4. The own land-use themes take the surrounding factors' objects of the same category: its
  // points for "Fasta anläggningar" (source 3), its lines for "Stängsel" (source 2).
  const bool bAnl = same(FKategoriStd->Txt(), QStringLiteral("Fasta anläggningar"));
  const bool bStg = same(FKategoriStd->Txt(), QStringLiteral("Stängsel"));
  auto *defs = FPlan && FPlan->OnMyDefsGet() ? dynamic_cast<TzkMOFDefsAbstract *>(FPlan->OnMyDefsGet()()) : nullptr;
  const TzkMOFSameBy *by = FPlan ? FPlan->FindMySameBy() : nullptr;
  const QString mofPath = TzkMOFDefsAbstract::DBPath(QStringLiteral("DBNameDefault"));
  // This step runs only when the window edits the own land-use themes, a sameby is found and the
  // surrounding-factors file exists.
  if ((bAnl || bStg) && defs && defs->MOFDBType() == mofMIR && by && QFileInfo(mofPath).isFile()) {
    try {
      TGIS_LayerSQLite tab;
      tab.SetSQLParameter(QStringLiteral("Sqlite"), mofPath);
      tab.SetSQLParameter(QStringLiteral("Layer"), bAnl ? QStringLiteral("Punkter") : QStringLiteral("Linjer"));
      tab.Open();
      // The objects are limited to this sameby and to the category of the same name, without those
      // whose Borttag is 2.
      tab.SetScope(zkSamebyScope(by->ExtId()) + QStringLiteral(" and ") +
                   TGIS_Filter::Condition(QStringLiteral("Kategori"), TGIS_FilterCompare::Equal, FKategori->Name()) +
                   QStringLiteral(" and ") +
                   TGIS_Filter::Condition(QStringLiteral("Borttag"), TGIS_FilterCompare::NotEqual, 2));
      std::unique_ptr<TGIS_LayerVector> lay = memoryCopy(tab);
      // Marks the layer so that copyShape reads its columns by field name instead of relying on
      // captions.
      FlayMOF = lay.get();
      TzkMOFCopySource &dst = FSources[bAnl ? 2 : 1];
      dst.Layers.push_back(std::move(lay));
      dst.Caption = txt + QStringLiteral(" från \"Mina omvärldsfaktorer\"");
    } catch (const std::exception &) {
      // A surrounding-factors database that cannot be read offers nothing.
    }
  }
}

// The slot to preselect: the first of the two prepared ones with a layer, otherwise the free one,
// even when that is empty.
int TzkMOFCopyFrom::FirstSource() const {
  for (int i = 0; i < 2; ++i)
    if (!FSources[size_t(i)].Layers.empty()) return i;
  return 2;
}

// Replaces the free slot with the given files. Files that cannot be opened are skipped; false
// means none could be, and the former selection is gone in that case too.
bool TzkMOFCopyFrom::OpenFree(const QStringList &lstFiles) {
  // Clearing the slot frees this layer. The pointer is dropped first, since a new layer could get
  // the same address and be taken for the surrounding factors. When the layer lies in the second
  // slot the pointer stays.
  if (FlayMOF && !FSources[2].Layers.empty() && FSources[2].Layers.front().get() == FlayMOF) FlayMOF = nullptr;
  FSources[2].Clear();
  FSources[2].Caption = QStringLiteral("<>");
  FlstCulture.clear();
  for (const QString &path : lstFiles) {
    // Each file is tried as a culture inventory first; only when that gives null is it opened as
    // an ordinary layer.
    std::unique_ptr<TGIS_LayerVector> lay = FGaaltijeKultur.Open(path);
    if (lay) {
      FlstCulture.push_back(lay.get());
    } else {
      try {
        std::unique_ptr<TGIS_Layer> l = GisCreateLayer(QFileInfo(path).completeBaseName(), path);
        if (auto *vec = dynamic_cast<TGIS_LayerVector *>(l.get())) {
          vec->Open();
          // Ownership passes from l to lay after the open has succeeded, so a failing open leaves
          // l to free the layer.
          l.release();
          lay.reset(vec);
        }
      } catch (const std::exception &) {
        lay.reset();
      }
    }
    if (lay) FSources[2].Layers.push_back(std::move(lay));
  }
  const size_t n = FSources[2].Layers.size();
  if (n == 1) {
    const TGIS_LayerVector *l = FSources[2].Layers.front().get();
    FSources[2].Caption = l->Caption().isEmpty() ? l->Name() : l->Caption();
  } else if (n > 1) {
    FSources[2].Caption = QStringLiteral("%1 valda teman").arg(n);
  }
  return n > 0;
}

// Returns the number of objects stored. Shapes that the category does not take, that are filtered
// out or that the plan refuses are not counted; refusals leave the plan's message in FlstLog.
int TzkMOFCopyFrom::Copy(int iSource, TzkSplash &Progress) {
  FlstLog.clear();
  if (!FPlan || !FKategori || iSource < 0 || iSource > 2) return 0;
  FGaaltijeKultur.RunReset();
  Progress.show();
  int made = 0;
  bool bQuit = false;
  for (const auto &lay : FSources[size_t(iSource)].Layers) {
    if (bQuit) break;
    if (!lay->IsOpened()) lay->Open();
    // The uids first: every copy adds to the plan while the source is read.
    std::vector<TGIS_Uid> uids;
    for (TGIS_Shape *shp : lay->Loop()) uids.push_back(shp->Uid());
    for (size_t i = 0; i < uids.size(); ++i) {
      Progress.ShowMsg(QStringLiteral("%1 %2/%3").arg(lay->Name(), QString::number(i + 1), QString::number(uids.size())));
      if (TGIS_Shape *shp = lay->GetShape(uids[i])) {
        const int iKind = kindOfShape(FKategori, shp);
        if (iKind >= 0 && copyShape(lay.get(), shp, iKind)) ++made;
      }
      // Tested after each shape, so objects copied before the user stopped remain in the plan and
      // are counted.
      if (Progress.QuitRequested()) {
        bQuit = true;
        break;
      }
    }
  }
  Progress.hide();
  // The request is cleared so that a later run with the same progress window does not stop after
  // its first shape.
  Progress.SetQuitRequested(false);
  return made;
}

// Builds the object completely before a shape is made for it. General fields come first, the
// source's own rules then overwrite them, and list values are resolved last. False means nothing
// was added.
bool TzkMOFCopyFrom::copyShape(TGIS_LayerVector *Lay, TGIS_Shape *Shp, int iKind) {
  const bool bCulture = std::find(FlstCulture.begin(), FlstCulture.end(), Lay) != FlstCulture.end();
  if (bCulture) {
    const QString sKartObjekt = Shp->GetFieldAsString(kKartObjekt).trimmed();
    const TzkMOFSameBy *by = FPlan->FindMySameBy();
    const QString ext = by ? by->ExtId() : QString();
    // The first two characters must match those of the sameby's id: with id "AB7", "ab123" passes
    // and "CD55" does not. KartObjektExists must stay last, because it registers the number, and
    // numbers of other samebyar should not be registered.
    if (sKartObjekt.size() < 2 || ext.isEmpty() || !same(sKartObjekt.left(2), ext.left(2)) ||
        FGaaltijeKultur.KartObjektExists(FKategori, sKartObjekt))
      return false;
  }
  TzkMOFLayer *dst = TzkMOFPlan::layer(FKategori, iKind);
  if (!dst || !zkDefs) return false;
  // A fresh object each time: nothing of an earlier object (size, rotation) is carried over.
  std::unique_ptr<TzkMOFFeature> obj = TzkMOFPlan::CreateObject(iKind);
  obj->Reset();
  // As a new object of the window: the template's colour.
  if (FKategoriStd) obj->SetColor(FKategoriStd->Color());
  obj->SetKategori(FKategori->Name());
  fieldsAssign(Lay, Shp, obj.get());
  if (Lay == FlayFlyttStracka) stretchAssign(Shp, obj.get());
  if (Lay == FlayAnlaggning) facilityAssign(Shp, obj.get());
  // Both databases name these columns alike, so each defined slot takes the column of its FldName,
  // over anything the caption match has set.
  if (Lay == FlayMOF)
    for (int i = 0; i < 5; ++i)
      if (FKategori->Field(i)) obj->SetFld(i, Shp->GetFieldAsString(FKategori->Field(i)->FldName()).trimmed());
  if (bCulture) cultureAssign(Lay, Shp, obj.get());
  // Must follow every assignment above, since it looks at the final texts.
  valuesResolve(obj.get());
  TGIS_Shape *shp = dst->CreateShape(Shp->ShapeType());
  if (!shp) return false;
  zkDefs->CopyGeometry(Shp, shp);
  obj->AssignToShape(shp);
  // The casts rely on CreateObject having made the class that belongs to iKind. The object stays
  // owned here and is freed on return, also after a successful add.
  const bool ok = iKind == 0   ? FPlan->PunktAdd(FKategori, static_cast<TzkMOFPunkt *>(obj.get()))
                  : iKind == 1 ? FPlan->LinjeAdd(FKategori, static_cast<TzkMOFLinje *>(obj.get()))
                               : FPlan->YtaAdd(FKategori, static_cast<TzkMOFYta *>(obj.get()));
  if (!ok) {
    FlstLog << FPlan->Log();
    // The shape was created before the plan was asked, so a refusal has to remove it; otherwise
    // the layer would keep a shape without an object.
    dst->Delete(shp->Uid());
  }
  return ok;
}

// Matches each source column to a slot by caption and by the template's aliases. One column can
// fill two slots: with slot 0 captioned "Typ" and alias 2 "TYP", both get the value. When several
// columns hit the same slot, the last one wins.
void TzkMOFCopyFrom::fieldsAssign(TGIS_LayerVector *Lay, TGIS_Shape *Shp, TzkMOFFeature *Obj) const {
  const TGIS_FieldList &fields = Lay->Fields();
  for (int f = 0; f < fields.Count(); ++f) {
    const QString name = fields.At(f).Name;
    const QString value = Shp->GetFieldAt(f).toString().trimmed();
    const int iCaption = fieldCaptioned(FKategori, name);
    if (iCaption >= 0) Obj->SetFld(iCaption, value);
    if (!FKategoriStd) continue;
    bool bAlias = false;
    for (int i = 0; i < 5 && !bAlias; ++i)
      if (!FKategoriStd->ImpAlias(i).isEmpty() && same(FKategoriStd->ImpAlias(i), name)) {
        Obj->SetFld(i, value);
        bAlias = true;
      }
    // The description takes a column only when no slot alias has claimed it.
    if (!bAlias && !FKategoriStd->ImpDescAlias().isEmpty() && same(FKategoriStd->ImpDescAlias(), name)) Obj->SetBeskr(value);
  }
}

void TzkMOFCopyFrom::cultureAssign(TGIS_LayerVector *lay, TGIS_Shape *Shp, TzkMOFFeature *Obj) const {
  if (Shp->GetNumPoints() > 0 && lay && lay->CS()) {
    // The coordinate fields are rewritten from the point itself, as whole metres with north in
    // XKoord. A point at X 1500000.4 and Y 7200000.6 gives XKoord "7200001" and YKoord "1500000".
    const TGIS_Point rt90 = lay->CS()->ToCS(*TGIS_CSFactory::ByEPSG(kEPSGRT90), Shp->GetPoint(0, 0));
    if (const int x = fieldCaptioned(FKategori, QStringLiteral("XKoord")); x >= 0)
      Obj->SetFld(x, QString::asprintf("%.0f", rt90.Y));
    if (const int y = fieldCaptioned(FKategori, QStringLiteral("YKoord")); y >= 0)
      Obj->SetFld(y, QString::asprintf("%.0f", rt90.X));
  }
  if (const int t = fieldCaptioned(FKategori, QStringLiteral("KartObjektTyp")); t >= 0) {
    // The label setting holds the field's FldName, not its caption or value.
    Obj->SetMapLabel(FKategori->Field(t)->FldName());
    Obj->SetMapLabelSize(10);
  }
  if (auto *p = dynamic_cast<TzkMOFPunkt *>(Obj)) {
    p->SetSizeIsMeter(false);
    p->SetSize(10);
    p->SetRot(0);
    // The fourth point set of the window's list and its eighth symbol.
    auto *defs = FPlan && FPlan->OnMyDefsGet() ? dynamic_cast<TzkMOFDefsAbstract *>(FPlan->OnMyDefsGet()()) : nullptr;
    // More than three sets are needed for index 3. If the set or the symbol is absent, font and
    // symbol keep the values they had.
    if (TzkSymbolFonts *sets = defs ? defs->SymbolFonts() : nullptr; sets && sets->Count() > 3) {
      TzkSymbolSetBase *set = sets->ItemsGet(3);
      // A set with no symbols yet is read here, so its count has to be tested again afterwards.
      if (set->Count() == 0) set->Read();
      if (set->Count() > 7) {
        p->SetFont(set->FontName());
        p->SetSym(set->ItemsGet(7)->FiCode);
      }
    }
  }
}

// Turns the facility's type number into its text, in the slots whose value list is "Anläggning".
// An AnlTyp that is empty, 0 or not a number leaves them as they were; the year is set regardless.
void TzkMOFCopyFrom::facilityAssign(TGIS_Shape *Shp, TzkMOFFeature *Obj) const {
  bool ok = false;
  const int iTyp = Shp->GetField(QStringLiteral("AnlTyp")).toString().trimmed().toInt(&ok);
  if (ok && iTyp > 0) {
    TzkRBPISDefs *defs = GetRBPISDefs();
    const TzkRBPISAnlaggningTyper *typer = defs ? defs->AnlaggningTyper() : nullptr;
    if (const auto *typ = typer ? typer->Find(iTyp) : nullptr)
      for (int i = 0; i < 5; ++i)
        if (FKategori->Field(i) && same(FKategori->Field(i)->ValuesNameFld(), QStringLiteral("Anläggning")))
          Obj->SetFld(i, typ->Txt());
  }
  if (const int a = fieldCaptioned(FKategori, QStringLiteral("Aktualitetsår")); a >= 0)
    Obj->SetFld(a, Shp->GetField(QStringLiteral("AktAr")).toString().trimmed());
}

// Replaces a text with the list's own value when it matches one of the aliases. With value "Hus"
// and aliases "Byggnad;Stuga", "stuga" becomes "Hus". A text that matches nothing is kept.
void TzkMOFCopyFrom::valuesResolve(TzkMOFFeature *Obj) const {
  const TzkMOFValuesList *lists = FPlan ? FPlan->Values() : nullptr;
  for (int i = 0; lists && i < 5; ++i) {
    const TzkMOFValues *values = FKategori->Field(i) ? lists->Find(FKategori->Field(i)->ValuesNameFld()) : nullptr;
    const QString text = Obj->Fld(i);
    if (!values || text.isEmpty()) continue;
    bool bEntry = false;
    // This comparison is exact, unlike the alias test, so a different casing does not count as an
    // entry.
    for (int v = 0; v < values->Count() && !bEntry; ++v) bEntry = values->ItemsGet(v)->Value() == text;
    if (bEntry) continue;
    // A value known by another name takes the list's own text.
    for (int v = 0; v < values->Count(); ++v) {
      const QStringList aliases = values->ItemsGet(v)->Alias().split(u';', Qt::SkipEmptyParts);
      if (std::any_of(aliases.begin(), aliases.end(), [&text](const QString &a) { return same(a.trimmed(), text); })) {
        Obj->SetFld(i, values->ItemsGet(v)->Value());
        break;
      }
    }
  }
}

// Type and year belong to the route, not to the stretch. The stretch's Parent is matched with a
// route's GUID ignoring case, and without a match the object keeps what fieldsAssign gave it.
void TzkMOFCopyFrom::stretchAssign(TGIS_Shape *Shp, TzkMOFFeature *Obj) const {
  const QString parent = Shp->GetFieldAsString(QStringLiteral("Parent")).trimmed();
  TGIS_Shape *route = nullptr;
  // The GUID is compared here, never pasted into a query.
  if (FlayFlyttLed && !parent.isEmpty())
    for (TGIS_Shape *r : FlayFlyttLed->Loop())
      if (same(r->GetFieldAsString(QStringLiteral("GUID")).trimmed(), parent)) {
        route = r;
        break;
      }
  if (!route) return;
  bool ok = false;
  const int iTyp = route->GetField(QStringLiteral("LedTyp")).toString().trimmed().toInt(&ok);
  TzkRBPISDefs *defs = GetRBPISDefs();
  const TzkRBPISFlyttLedTyper *typer = defs ? defs->FlyttLedTyper() : nullptr;
  // The lookup needs a positive number and a loaded type list; otherwise typ is null and only the
  // year is set.
  if (const auto *typ = ok && iTyp > 0 && typer ? typer->Find(iTyp) : nullptr)
    for (int i = 0; i < 5; ++i)
      if (FKategori->Field(i) && same(FKategori->Field(i)->ValuesNameFld(), QStringLiteral("Flyttleder")))
        Obj->SetFld(i, typ->Txt());
  if (const int a = fieldCaptioned(FKategori, QStringLiteral("Aktualitetsår")); a >= 0)
    Obj->SetFld(a, route->GetField(QStringLiteral("AktAr")).toString().trimmed());
}
