/*
 * Holds a category of map objects with its field definitions, reads and writes it as a table row,
 * and copies, moves or merges objects within a plan. The grouping levels are derived from the
 * fields by NivaerPrepare, and the three containers point at both, so the levels must be prepared
 * again after the fields change. Copying and merging go through the plan's own operations inside
 * one long transaction, with geometry taken from the layers and documents from folders named by
 * GUID. The last part builds the standard categories from a constant table, using the same setters
 * and the same preparation step.
 */
#include "modules/mof/zkMOFKategori.h"

#include "core/zkDefs.h"
#include "editing/zkEditHistory.h"
#include "editing/zkFeatureDocs.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/mof/zkMOFLayer.h"
#include "modules/mof/zkMOFPlan.h"

#include <QFileInfo>

#include <algorithm>

namespace {

bool katHas(TGIS_Shape *Shp, const QString &sField) { return Shp->FindField(sField) >= 0; }

// Passes over a field the table lacks, so that a category can also be written to an older table
// with fewer columns.
void katSet(TGIS_Shape *Shp, const QString &sField, const QVariant &Value) {
  if (katHas(Shp, sField)) Shp->SetField(sField, Value);
}

// Turns a zero-based index into a column name counted from 1: "UseFld" with 0 gives "UseFld1".
QString katNum(const char *sField, int i) { return QLatin1String(sField) + QString::number(i + 1); }

}  // namespace

// The raw pointers are taken before the containers are moved into the base list, and stay as
// shortcuts to them. The containers get the addresses of FFlds and FNivaer, so these members may
// be refilled but not replaced by other objects.
TzkMOFKategori::TzkMOFKategori(TBuild b, TzkOnMyDefsGet dg) : TzkFeature(b), FOnMyDefsGet(std::move(dg)) {
  auto p = TzkFeature::Create<TzkMOFPunkter>();
  auto l = TzkFeature::Create<TzkMOFLinjer>();
  auto y = TzkFeature::Create<TzkMOFYtor>();
  FPunkter = p.get();
  FLinjer = l.get();
  FYtor = y.get();
  for (TzkMOFFeaturesAbstract *c : std::initializer_list<TzkMOFFeaturesAbstract *>{FPunkter, FLinjer, FYtor})
    c->SetGrouping(&FFlds, &FNivaer);
  // The base Add is named outright because the category's own Add hands objects on to a container
  // and would not take a container itself.
  TzkFeature::Add(std::move(p));
  TzkFeature::Add(std::move(l));
  TzkFeature::Add(std::move(y));
}

TzkMOFKategori::~TzkMOFKategori() = default;

void TzkMOFKategori::Reset() {
  TzkFeature::Reset();
  FsTxt.clear();
  FFlds.ReSet();
  FbAsPolys = FbAsArcs = FbAsPoints = false;
  FiTransparency = 100;
  FdMinScale = FdMinScaleLabels = 0;
  FColor = TGIS_Color(0xFFFF0000u);
  FbStdInMIR = false;
  FsVAZAVEZAName.clear();
  FImpBeteslandsTyper = {};
  FImpArstider = {};
  // This default is not the same as an empty text; the standard table further down uses both.
  FsImpOrsak = QStringLiteral("<>");
  for (QString &a : FsImpAlias) a.clear();
  // The containers keep the category as their parent whatever the base reset did.
  for (TzkFeature *c : std::initializer_list<TzkFeature *>{FPunkter, FLinjer, FYtor}) c->SetParent(this);
  // Comes last because the levels are worked out from the fields cleared above.
  NivaerPrepare();
}

void TzkMOFKategori::SetLayers(TzkMOFLayer *Punkter, TzkMOFLayer *Linjer, TzkMOFLayer *Ytor) {
  FlayPunkter = Punkter;
  FlayLinjer = Linjer;
  FlayYtor = Ytor;
}

void TzkMOFKategori::Add(std::unique_ptr<TzkFeature> Item) {
  if (dynamic_cast<TzkMOFPunkt *>(Item.get())) FPunkter->Add(std::move(Item));
}

void TzkMOFKategori::Assign(const TzkFeature &Src) {
  TzkFeature::Assign(Src);
  const auto *k = dynamic_cast<const TzkMOFKategori *>(&Src);
  if (!k) return;
  FsTxt = k->FsTxt;
  FFlds.Assign(k->FFlds);
  FbAsPolys = k->FbAsPolys;
  FbAsArcs = k->FbAsArcs;
  FbAsPoints = k->FbAsPoints;
  FiTransparency = k->FiTransparency;
  FdMinScale = k->FdMinScale;
  FdMinScaleLabels = k->FdMinScaleLabels;
  FbStdInMIR = k->FbStdInMIR;
  // The levels are worked out anew from the copied fields instead of being copied, so that they
  // belong to this category's own FFlds.
  NivaerPrepare();
}

// Gives null without a callback, and also when the callback returns nothing or definitions of
// another type. Callers must test the result before looking up a level.
TzkMOFKategoriNivaer *TzkMOFKategori::moduleNivaer() const {
  auto *defs = FOnMyDefsGet ? dynamic_cast<TzkMOFDefsAbstract *>(FOnMyDefsGet()) : nullptr;
  return defs ? defs->KategoriNivaer() : nullptr;
}

// Fills the category from a table row. A null shape still reaches the base method but changes
// nothing here.
void TzkMOFKategori::AssignFromShape(TGIS_Shape *Shp) {
  TzkFeature::AssignFromShape(Shp);
  if (!Shp) return;
  FsTxt = Shp->GetFieldAsString(QStringLiteral("KategoriT"));
  FbAsPoints = Shp->GetFieldAsInteger(QStringLiteral("Punkter")) != 0;
  FbAsArcs = Shp->GetFieldAsInteger(QStringLiteral("Linjer")) != 0;
  FbAsPolys = Shp->GetFieldAsInteger(QStringLiteral("Ytor")) != 0;
  // A value outside the range is pulled to the nearest limit, so 130 is read as 100 and -5 as 0;
  // AssignToShape applies the same limits.
  FiTransparency = std::clamp(Shp->GetFieldAsInteger(QStringLiteral("Transp")), 0, 100);
  FdMinScale = Shp->GetFieldAsFloat(QStringLiteral("MinSkala"));
  FdMinScaleLabels = Shp->GetFieldAsFloat(QStringLiteral("MinSkalaEt"));
  // Older tables have neither value lists nor grouping levels.
  const bool values = katHas(Shp, QStringLiteral("ValuesFld1"));
  const bool levels = katHas(Shp, QStringLiteral("KatNiv1"));
  TzkMOFKategoriNivaer *nivaer = moduleNivaer();
  for (int i = 0; i < FFlds.Count(); ++i) {
    TzkMOFField *f = FFlds.ItemsGet(i);
    // Cleared first, so that a table without value lists does not leave the name of a list from an
    // earlier row in the field.
    f->ReSet();
    f->SetUse(Shp->GetFieldAsInteger(katNum("UseFld", i)) != 0);
    f->SetNamn(Shp->GetFieldAsString(katNum("StringFld", i)));
    if (values) f->SetValuesNameFld(Shp->GetFieldAsString(katNum("ValuesFld", i)));
    // With levels in the table the stored value is looked up; an older table gives knIngen. If the
    // module has no levels to search, the field keeps what ReSet gave it.
    if (nivaer && nivaer->Count() > 0)
      f->SetNiva(levels ? nivaer->Find(Shp->GetField(katNum("KatNiv", i))) : nivaer->Find(knIngen));
  }
  // Must follow the loop, since the levels depend on the use and level of the fields just read.
  NivaerPrepare();
}

void TzkMOFKategori::AssignToShape(TGIS_Shape *Shp) {
  TzkFeature::AssignToShape(Shp);
  if (!Shp) return;
  // From here on the writing goes to the shape that MakeEditable returns, not to the one passed
  // in.
  TGIS_Shape *s = Shp->MakeEditable();
  katSet(s, QStringLiteral("KategoriT"), Txt());
  katSet(s, QStringLiteral("Punkter"), FbAsPoints ? 1 : 0);
  katSet(s, QStringLiteral("Linjer"), FbAsArcs ? 1 : 0);
  katSet(s, QStringLiteral("Ytor"), FbAsPolys ? 1 : 0);
  katSet(s, QStringLiteral("Transp"), std::clamp(FiTransparency, 0, 100));
  katSet(s, QStringLiteral("MinSkala"), FdMinScale);
  katSet(s, QStringLiteral("MinSkalaEt"), FdMinScaleLabels);
  for (int i = 0; i < FFlds.Count(); ++i) {
    const TzkMOFField *f = FFlds.ItemsGet(i);
    katSet(s, katNum("UseFld", i), f->Use() ? 1 : 0);
    katSet(s, katNum("StringFld", i), f->Namn());
    katSet(s, katNum("ValuesFld", i), f->ValuesNameFld());
    // The level is stored as its number, which AssignFromShape looks up again; a field without a
    // level is stored as 0.
    katSet(s, katNum("KatNiv", i), f->Niva() ? int(f->Niva()->Niva()) : 0);
  }
}

// The first field that is both in use and filled in gives the label. If field 0 is unused and
// field 1 is named "Namn" with the value "Norra", the result is "Namn: Norra". With no such field
// the text is empty, and the object's display name falls back to the category's text and the kind.
QString TzkMOFKategori::DisplayLabel(const TzkMOFFeature &Feature) const {
  for (int i = 0; i < FFlds.Count(); ++i) {
    const TzkMOFField *f = FFlds.ItemsGet(i);
    if (f->Use() && !Feature.Fld(i).isEmpty()) return QStringLiteral("%1: %2").arg(f->Namn(), Feature.Fld(i));
  }
  return QString();
}

// Compares the latest change of the three containers as text, ignoring case. A later container
// wins only with a greater date, so for equal dates points come before lines and lines before
// polygons.
QString TzkMOFKategori::LastChange(QString &sLastUser) const {
  QString last;
  sLastUser.clear();
  for (const TzkMOFFeaturesAbstract *c : std::initializer_list<const TzkMOFFeaturesAbstract *>{FPunkter, FLinjer, FYtor}) {
    QString user;
    const QString when = c->LastChange(user);
    if (!when.isEmpty() && (last.isEmpty() || when.compare(last, Qt::CaseInsensitive) > 0)) {
      last = when;
      sLastUser = user;
    }
  }
  return last;
}

QString TzkMOFKategori::NameAsPath() const { return TzkDefs::Name2FileName(Name()); }

// Has to run after a change to the fields and before objects are added, because a container files
// an object by the levels that stand at that moment.
void TzkMOFKategori::NivaerPrepare() { zkMOFNivaerPrepare(FFlds, FNivaer); }

namespace {

// The plan of a category in a plan's tree; null for a template or an edit copy.
TzkMOFPlan *katPlan(TzkMOFKategori *k) {
  auto *node = dynamic_cast<TzkMOFSameBy *>(k->Parent());
  return node ? node->Plan() : nullptr;
}

// The folder in which the database file lies; the document folders are placed under it. It is
// empty for a plan without a database, and callers test for that before they build a path.
QString katDBFolder(TzkMOFPlan *plan) {
  TzkMOFDB *db = plan->DB();
  return db ? QFileInfo(db->Path()).absolutePath() : QString();
}

// The kinds are 0 for points, 1 for lines and otherwise polygons. The casts are unchecked, so
// iKind must match the real type of f; the callers get it from kindOf or from the container the
// object lies in.
bool katAdd(TzkMOFPlan *plan, TzkMOFKategori *k, TzkMOFFeature *f, int iKind) {
  if (iKind == 0) return plan->PunktAdd(k, static_cast<TzkMOFPunkt *>(f));
  if (iKind == 1) return plan->LinjeAdd(k, static_cast<TzkMOFLinje *>(f));
  return plan->YtaAdd(k, static_cast<TzkMOFYta *>(f));
}

bool katDelete(TzkMOFPlan *plan, TzkMOFFeature *f, int iKind, TzkFeatureDocs *Docs) {
  if (iKind == 0) return plan->PunktRadera(static_cast<TzkMOFPunkt *>(f), Docs);
  if (iKind == 1) return plan->LinjeRadera(static_cast<TzkMOFLinje *>(f), Docs);
  return plan->YtaRadera(static_cast<TzkMOFYta *>(f), Docs);
}

// One undo step over several plan operations.
class TKatLongStep {
public:
  // The long transaction is switched on before the history step is opened, and the destructor
  // undoes the two in reverse order. Being tied to the scope, the step is also closed when a
  // method returns early.
  explicit TKatLongStep(TzkMOFPlan *p) : plan(p) {
    plan->SetLongTransaction(true);
    plan->History()->TransactionInitialize();
  }
  ~TKatLongStep() {
    plan->History()->TransactionFinalize();
    plan->SetLongTransaction(false);
  }

private:
  TzkMOFPlan *plan;
};

}  // namespace

// Copies or moves an object, a container or a whole category into this category. It first collects
// the objects with their kinds, then makes a new object and a new shape for each, and for a move
// deletes the original once its copy is in the plan. Nothing happens if this category lies outside
// a plan.
void TzkMOFKategori::AssignFromFeature(TzkFeature *Feature, bool bMove) {
  TzkMOFPlan *plan = katPlan(this);
  if (!plan || !Feature) return;
  TKatLongStep step(plan);
  const QString dbDir = katDBFolder(plan);
  TzkFeatureDocs docs;
  // Listed from the dropped item's folder before the plan is changed; the list is used further
  // down only if the item is a single object.
  if (!dbDir.isEmpty()) docs.BuildList(dbDir + QLatin1Char('/') + Feature->GUID());
  // The objects are listed first: a copy into the same category grows the containers.
  std::vector<std::pair<TzkMOFFeature *, int>> objects;
  // Objects marked as deleted are left out, and the null test covers a missing container. The kind
  // is noted with the object because the layers and plan operations are chosen by it.
  auto addAll = [&objects](TzkFeature *c, int iKind) {
    for (int i = 0; c && i < c->Count(); ++i)
      if (auto *f = dynamic_cast<TzkMOFFeature *>(c->Features(i)); f && !f->Deleted()) objects.emplace_back(f, iKind);
  };
  // A kind of 0 or more means a single object; a negative one means that the item must be a
  // category or a container, which the casts below sort out. Other items leave the list empty.
  if (const int kind = TzkMOFPlan::kindOf(Feature); kind >= 0) {
    objects.emplace_back(static_cast<TzkMOFFeature *>(Feature), kind);
  } else if (auto *k = dynamic_cast<TzkMOFKategori *>(Feature)) {
    addAll(k->Ytor(), 2);
    addAll(k->Linjer(), 1);
    addAll(k->Punkter(), 0);
  } else if (dynamic_cast<TzkMOFPunkter *>(Feature)) {
    addAll(Feature, 0);
  } else if (dynamic_cast<TzkMOFLinjer *>(Feature)) {
    addAll(Feature, 1);
  } else if (dynamic_cast<TzkMOFYtor *>(Feature)) {
    addAll(Feature, 2);
  }
  // Only the dropped object's own documents go along.
  const bool bDocs = TzkMOFPlan::kindOf(Feature) >= 0 && docs.Count() > 0;
  for (const auto &[obj, iKind] : objects) {
    // The way up goes from the object over its container to its category, whose layer for this
    // kind holds the geometry.
    auto *srcKat = obj->Parent() ? dynamic_cast<TzkMOFKategori *>(obj->Parent()->Parent()) : nullptr;
    TzkMOFLayer *srcLay = srcKat ? TzkMOFPlan::layer(srcKat, iKind) : nullptr;
    TGIS_Shape *src = srcLay ? srcLay->GetShape(obj->UId()) : nullptr;
    TzkMOFLayer *dstLay = TzkMOFPlan::layer(this, iKind);
    // An object without a shape in its layer, or a category without a layer for the kind, is
    // passed over while the others go on.
    if (!src || !dstLay || !zkDefs) continue;
    std::unique_ptr<TzkMOFFeature> copy = TzkMOFPlan::CreateObject(iKind);
    copy->Assign(*obj);
    // The copy must not keep the source's GUID, since the document folders are named by it and the
    // two objects would share one.
    copy->SetGUID(QString());
    (void)copy->GUID();
    // Assign leaves out the category name, so the copy gets that of the category it now belongs
    // to.
    copy->SetKategori(Name());
    // The edit action and the deletion mark belong to the source's history and must not follow the
    // copy.
    copy->SetEditAction(eaNone);
    copy->SetDeleted(false);
    TGIS_Shape *shp = dstLay->CreateShape(src->ShapeType());
    zkDefs->CopyGeometry(src, shp);
    copy->AssignToShape(shp);
    // If the plan refuses the copy, its documents are not copied, and in a move the original is
    // not deleted.
    if (!katAdd(plan, this, copy.get(), iKind)) continue;
    if (bDocs) {
      // The list was built from the source folder; SetDir turns it to the copy's folder before the
      // files are copied.
      docs.SetDir(dbDir + QLatin1Char('/') + copy->GUID());
      docs.CopyDocs(dbDir);
    } else if (bMove && !dbDir.isEmpty()) {
      // The moved original's documents go when its deletion is saved: they move with it.
      TzkFeatureDocs own;
      if (own.BuildList(dbDir + QLatin1Char('/') + obj->GUID()) > 0) {
        own.SetDir(dbDir + QLatin1Char('/') + copy->GUID());
        own.CopyDocs(dbDir);
      }
    }
    // Comes after the documents were copied, because the original's own list of documents is
    // handed to its deletion here.
    if (bMove) {
      TzkFeatureDocs srcDocs;
      if (!dbDir.isEmpty()) srcDocs.BuildList(dbDir + QLatin1Char('/') + obj->GUID());
      katDelete(plan, obj, iKind, &srcDocs);
    }
  }
}

// Joins SrcItem into DstItem: the target keeps its identity and gets the united geometry, and the
// source is then deleted. Both must have their shapes in this category's layer, otherwise nothing
// happens.
void TzkMOFKategori::MergeFeatures(TzkFeature *SrcItem, TzkFeature *DstItem) {
  TzkMOFPlan *plan = katPlan(this);
  const int iKind = TzkMOFPlan::kindOf(DstItem);
  // The limit of 1 shuts out points, which have kind 0, as well as items that are no objects; the
  // last test demands two lines or two polygons.
  if (!plan || iKind < 1 || TzkMOFPlan::kindOf(SrcItem) != iKind) return;
  auto *src = static_cast<TzkMOFFeature *>(SrcItem);
  auto *dst = static_cast<TzkMOFFeature *>(DstItem);
  TzkMOFLayer *lay = TzkMOFPlan::layer(this, iKind);
  TGIS_Shape *shpSrc = lay ? lay->GetShape(src->UId()) : nullptr;
  TGIS_Shape *shpDst = lay ? lay->GetShape(dst->UId()) : nullptr;
  if (!shpSrc || !shpDst) return;
  // The union is made before the undo step is opened, so a failed union leaves no empty step
  // behind.
  std::unique_ptr<TGIS_Shape> merged = TGIS_Topology().Union(*shpDst, *shpSrc);
  if (!merged) return;
  TKatLongStep step(plan);
  const QString dbDir = katDBFolder(plan);
  TzkFeatureDocs docsSrc;
  if (!dbDir.isEmpty()) docsSrc.BuildList(dbDir + QLatin1Char('/') + src->GUID());
  // The changes are made on a separate object and handed to the plan, so the target itself is not
  // altered here if the plan refuses them.
  std::unique_ptr<TzkMOFFeature> edit = TzkMOFPlan::CreateObject(iKind);
  edit->Assign(*dst);
  edit->SetKategori(dst->Kategori());
  // The target's values win and the source only fills gaps: with "A" and an empty value in the
  // target, and "B" and "C" in the source, the result is "A" and "C".
  for (int i = 0; i < 5; ++i)
    if (edit->Fld(i).isEmpty()) edit->SetFld(i, src->Fld(i));
  const bool ok = iKind == 1 ? plan->LinjeAndra(static_cast<TzkMOFLinje *>(edit.get()), merged.get())
                             : plan->YtaAndra(static_cast<TzkMOFYta *>(edit.get()), merged.get());
  // Leaves before the documents and the deletion, so the source stays if the target could not be
  // changed.
  if (!ok) return;
  if (docsSrc.Count() > 0) {
    docsSrc.SetDir(dbDir + QLatin1Char('/') + dst->GUID());
    docsSrc.CopyDocs(dbDir);
    // SetDir above turned the list to the target's folder. It is built again from the source's
    // folder, so that the deletion gets the source's documents and not those of the target.
    docsSrc.BuildList(dbDir + QLatin1Char('/') + src->GUID());
  }
  katDelete(plan, src, iKind, &docsSrc);
}

// Ignores case and returns the first match in list order, or null. Of two names that differ only
// in case, the later one cannot be reached this way.
TzkMOFKategori *TzkMOFKategorier::Find(const QString &sName) const {
  for (int i = 0; i < Count(); ++i)
    if (auto *k = dynamic_cast<TzkMOFKategori *>(Features(i)); k && k->Name().compare(sName, Qt::CaseInsensitive) == 0)
      return k;
  return nullptr;
}

namespace {

// A field of a standard category. Level1 places the field on the first grouping level; otherwise
// it gets knIngen.
struct TStdField {
  const char *Caption;
  const char *Values;  // value-list name, or null
  bool Level1;
};

// A row of the standard table, turned into a category by Read. The texts are UTF-8 literals and
// are converted there, except Kinds, which holds plain letters.
struct TStdKategori {
  const char *Name;
  // Null makes Read use Name as the text instead.
  const char *Txt;
  const char *Kinds;  // of "P", "L", "Y"
  // At most five entries, as a category has five fields; Read takes the index as the field number
  // without testing it.
  std::vector<TStdField> Fields;
  int Transp;
  double MinScale;
  double MinScaleLabels;
  uint32_t ARGB;
  const char *VAZAVEZA;
  bool MIR;
  std::vector<TBeteslandsTyp> Types;
  std::vector<TArsTid> Seasons;
  const char *Orsak;
  // Read uses no more than six entries. A shorter list leaves the remaining aliases as they were,
  // and an empty text keeps the place of a field without an alias.
  std::vector<const char *> Alias;  // fields 1 .. 5, then the description
  const char *Beskr;
};

const std::vector<TStdField> kStdPlace = {{"Namn", nullptr, false}, {"Aktualitet", nullptr, false}, {"Signatur", nullptr, false}};
const std::vector<TStdField> kStdNamn = {{"Namn", nullptr, false}};
// The usual three fields of the categories that are grouped by type: the first takes its choices
// from the named value list and is the one on the first level.
const std::vector<TStdField> stdTyp(const char *Values) {
  return {{"Typ", Values, true}, {"Namn", nullptr, false}, {"Aktualitetsår", nullptr, false}};
}

// Our own explanatory paragraphs; users may change them in the category editor.
const std::vector<TStdKategori> &stdKategorier() {
  // Built once, on the first call, and kept until the program ends, so callers may hold references
  // to the rows. The order of the rows is the order in which the categories are listed.
  static const std::vector<TStdKategori> all = {
      {"Kulturarv", nullptr, "PLY",
       {{"Underkategori", "Kulturarv", false}, {"Platsnamn", nullptr, false}, {"Uppgiftslämnare", nullptr, false}, {"Datum", nullptr, false}},
       80, 200000, 50000, 0xFFFF0000u, "", false, {}, {}, "<>", {},
       "Kulturmiljö, historia, språk och dokumentation"},
      {"GaaltijeKultur", nullptr, "PLY",
       {{"KartObjekt", nullptr, false}, {"KartObjektTyp", nullptr, false}, {"XKoord", nullptr, false}, {"YKoord", nullptr, false}, {"Datum", nullptr, false}},
       80, 200000, 30000, 0xFFFF0000u, "", false, {}, {}, "<>",
       {"KartObjekt", "KartObjektTyp", "XKoord", "YKoord", "Datum", "KartObjektBeskrivning"},
       "Kulturinventering importerad från Gaaltije"},
      {"Anläggningar", "Fasta anläggningar", "PLY", stdTyp("Anläggning"), 80, 200000, 50000, 0xFFFF0000u, "ANL", true, {}, {}, "<>",
       {"BESKRIVNIN", "ANL_NAMN", "ANL_AR"},
       "Rennäringens fasta anläggningar är till exempel renvaktarstugor, kåtor och hagar. Skiktet visar var "
       "anläggningarna finns, vilken typ de har och när uppgiften senast sågs över, så att de kan tas med i "
       "planeringen och i samråd med andra markanvändare."},
      {"Flyttleder", "Flyttleder", "LY", stdTyp("Flyttleder"), 100, 1000000, 50000, 0xFFFFFF00u, "LED", true, {}, {}, "<>",
       {"BESKRIVNIN", "", "Aktualitet"},
       "Skiktet visar de flyttningar som sker med hjordarna mellan olika årstidsland. Flyttlederna kan vara "
       "drivningsleder där hjorden drivs, flyttleder där renarna går i egen takt eller transportleder där de "
       "flyttas med bil. En led som inte kan användas bryter sambandet mellan årstidslanden, och därför är "
       "lederna viktiga att redovisa i samråd."},
      {"Stängsel", "Stängsel", "L", stdTyp("Stängsel"), 80, 500000, 50000, 0xFF000000u, "STG", true, {}, {}, "<>",
       {"BESKRIVNIN", "", "Aktualitet"},
       "Särskilda stängsel har uppförts för att skilja norsk och svensk renskötsel åt och för att skilja "
       "samebyar åt. Andra stängsel styr hjordarna längs flyttleder eller hindrar renarna från att gå ut på "
       "vägar och järnvägar."},
      {"SvåraPassager", "Svåra passager", "Y", kStdPlace, 30, 1000000, 200000, 0x00FF0000u, "PASS", true, {bltNyckel}, {}, "SVARPASS", {},
       "Vid förflyttningar mellan betesområden, både med samlad hjord, och vid strövbetning, är det ofta svårt "
       "att få renarna att passera till exempel vadställen, branta sluttningar, lands- och järnvägar, "
       "bebyggelse eller tät vegetation. Sådana passager är flaskhalsar i flyttningen."},
      {"Rastbete", "Rastbete", "Y", kStdPlace, 30, 1000000, 200000, 0x00008000u, "RAST", true, {bltNyckel, bltKarn}, {}, "RASTBETE", {},
       "Mindre områden utefter en flyttled, vilka är nödvändiga för att leden skall kunna utnyttjas. Där "
       "vilar och betar hjorden under flyttningen."},
      {"Samling", "Uppsamlingsområden", "Y", kStdPlace, 30, 1000000, 200000, 0xFF808000u, "SAML", true, {bltNyckel, bltKarn}, {}, "SAML", {},
       "Områden som motsvarar de krav som ställs för att renskötaren skall kunna samla ihop en renhjord. "
       "Terrängen och läget gör att renarna kan hållas samman inför flyttning, märkning eller skiljning."},
      {"Brunst", "Brunstland", "Y", kStdPlace, 30, 1000000, 200000, 0x00800040u, "BRUNST", true, {bltNyckel, bltKarn}, {atHost}, "BRUNSTLAND", {},
       "Områden inom höstlandet dit sarvarna samlar vajorna för att betäcka dem. Ytorna har ingen exakt "
       "avgränsning utan anger det huvudsakliga området under normala förhållanden."},
      {"Kalv", "Kalvningsland", "Y", kStdPlace, 30, 1000000, 200000, 0x00800040u, "KALV", true, {bltNyckel, bltKarn}, {atVar}, "KALV", {},
       "Områden som vajorna återkommer till. Här föds kalvarna under våren, och hjorden behöver lugn under "
       "den tiden."},
      {"HKalv", "Huvudkalvningsland", "Y", kStdPlace, 30, 1000000, 200000, 0x00800040u, "HKALV", true, {bltNyckel, bltKarn}, {atVar}, "HKALV", {},
       "Kärnområdet inom kalvningslandet där de flesta vajorna finns."},
      {"Trivsel", "Trivselland", "Y", kStdPlace, 30, 1000000, 200000, 0xFF008000u, "TRIVSELLAND", true, {bltNyckel, bltKarn}, {}, "TRIVSELLAND", {},
       "Områden inom årstidslanden som är viktiga för renen. Renarna söker sig gärna dit och stannar där."},
      {"Vintergrupper", "Vintergrupper", "Y", kStdNamn, 30, 0, 200000, 0xFFFF0000u, "", true, {}, {}, "<>", {},
       "Skiktet redovisar vilka geografiska delområden samebyns ”vintergrupper” använder för renskötsel under "
       "renskötselårets vinterperiod. Varje grupp håller sina renar inom sitt område under vintern."},
      {"Förvinter", "Förvinter", "Y", kStdNamn, 30, 0, 200000, 0xFF0000FFu, "FORVINTER", true, {bltBete}, {atForVinter}, "", {},
       "Skiktet redovisar vilket geografiskt område som används för renskötsel under renskötselårets förvinterperiod. "
       "Med förvinter avses i normala fall månaderna november-december."},
      {"Vinter", "Vinter", "Y", kStdNamn, 30, 0, 200000, 0xFF0000FFu, "VINTER", true, {bltBete}, {atVinter}, "", {},
       "Skiktet redovisar vilket geografiskt område som används för renskötsel under renskötselårets vinterperiod. "
       "Med vinter avses i normala fall månaderna december-mars."},
      {"Vårvinter", "VårVinter", "Y", kStdNamn, 30, 0, 200000, 0x000080FFu, "VARVINTER", true, {bltBete}, {atVarVinter}, "", {},
       "Skiktet redovisa vilket geografiskt område som används för renskötsel under renskötselårets vårvinterperiod. "
       "Med vårvinter avses i normala fall månaden mars-april."},
      {"Vår", "Vår", "Y", kStdNamn, 30, 0, 200000, 0x000080FFu, "VAR", true, {bltBete}, {atVar}, "", {},
       "Skiktet redovisa vilket geografiskt område som används för renskötsel under renskötselårets vårperiod. "
       "Med vår avses i normala fall månaderna april-maj."},
      {"Försommar", "FörSommar", "Y", kStdNamn, 30, 0, 200000, 0xFF008000u, "FORSOMMAR", true, {bltBete}, {atForSommar}, "", {},
       "Skiktet redovisa vilket geografiskt område som används för renskötsel under renskötselårets "
       "försommarperiodperiod. Med försommar avses i normala fall månaden juni."},
      {"Sommar", "Sommar", "Y", kStdNamn, 30, 0, 200000, 0xFFFFFF00u, "Sommar", true, {bltBete}, {atSommar}, "", {},
       "Skiktet redovisa vilket geografiskt område som används för renskötsel under renskötselårets sommarperiod. "
       "Med sommar avses i normala fall månaderna juni-juli."},
      {"Förhöst", "FörHöst", "Y", kStdNamn, 30, 0, 200000, 0xFF808000u, "FORHOST", true, {bltBete}, {atSenSommar}, "", {},
       "Skiktet redovisa vilket geografiskt område som används för renskötsel under renskötselårets förhöstperiod. "
       "Med förhöst avses i normala fall månaden augusti."},
      {"Höst", "Höst", "Y", kStdNamn, 30, 0, 200000, 0xFFFF0000u, "HOST", true, {bltBete}, {atHost}, "", {},
       "Skiktet redovisa vilket geografiskt område som används för renskötsel under renskötselårets höstperiod. "
       "Med höst avses i normala fall månaden september-oktober"},
  };
  return all;
}

}  // namespace

// The members are set before Read runs, which needs both the callback and the value lists. Values
// may be null; the fields then get the name of their list but no list.
TzkMOFKategorierStandard::TzkMOFKategorierStandard(TBuild b, TzkOnMyDefsGet dg, const TzkMOFValuesList *Values)
    : TzkMOFKategorier(b), FOnMyDefsGet(std::move(dg)), FValues(Values) {
  Read();
}

void TzkMOFKategorierStandard::Reset() {
  TzkMOFKategorier::Reset();
  Log().clear();
}

// Builds the whole list anew from the table and returns the number of categories. Clearing first
// keeps a second call from doubling them.
int TzkMOFKategorierStandard::Read() {
  Clear();
  // The grouping level is the surrounding factors' first one, whichever module the list serves.
  TzkMOFKategoriNivaer *nivaer = GetMOFDefs()->KategoriNivaer();
  for (const TStdKategori &t : stdKategorier()) {
    auto k = TzkFeature::Create<TzkMOFKategori>(FOnMyDefsGet);
    k->SetName(QString::fromUtf8(t.Name));
    k->SetTxt(QString::fromUtf8(t.Txt ? t.Txt : t.Name));
    k->SetBeskr(QString::fromUtf8(t.Beskr));
    const QString kinds = QString::fromLatin1(t.Kinds);
    k->SetAsPoints(kinds.contains(u'P'));
    k->SetAsArcs(kinds.contains(u'L'));
    k->SetAsPolys(kinds.contains(u'Y'));
    for (size_t i = 0; i < t.Fields.size(); ++i) {
      TzkMOFField *f = k->Field(int(i));
      f->SetUse(true);
      f->SetNamn(QString::fromUtf8(t.Fields[i].Caption));
      if (t.Fields[i].Values) {
        TzkMOFValues *values = FValues ? FValues->Find(QString::fromUtf8(t.Fields[i].Values)) : nullptr;
        // If the value list is not found, its name from the table is still kept in the field while
        // the pointer is null.
        f->SetValuesNameFld(values ? values->Name() : QString::fromUtf8(t.Fields[i].Values));
        f->SetValuesFld(values);
      }
      if (nivaer && nivaer->Count() > 0) f->SetNiva(nivaer->Find(t.Fields[i].Level1 ? knForsta : knIngen));
    }
    // The fields the row does not use get knIngen explicitly: a category with three fields, such
    // as "Stängsel", gets it here for indexes 3 and 4.
    for (int i = int(t.Fields.size()); i < 5; ++i)
      if (nivaer && nivaer->Count() > 0) k->Field(i)->SetNiva(nivaer->Find(knIngen));
    k->SetTransparency(t.Transp);
    k->SetMinScale(t.MinScale);
    k->SetMinScaleLabels(t.MinScaleLabels);
    k->SetColor(TGIS_Color(t.ARGB));
    k->SetVAZAVEZAName(QString::fromUtf8(t.VAZAVEZA));
    k->SetStdInMIR(t.MIR);
    // The table holds plain lists and the category takes sets, so the values are gathered one by
    // one; an empty list gives an empty set.
    TBeteslandsTypSet types;
    for (TBeteslandsTyp b : t.Types) types.Include(b);
    k->SetImpBeteslandsTyper(types);
    TArsTidSet seasons;
    for (TArsTid a : t.Seasons) seasons.Include(a);
    k->SetImpArstider(seasons);
    k->SetImpOrsak(QString::fromUtf8(t.Orsak));
    for (size_t i = 0; i < t.Alias.size() && i < 6; ++i) k->SetImpAlias(int(i), QString::fromUtf8(t.Alias[i]));
    // Must come after the use and level of the fields are set, since the grouping levels are
    // derived from them.
    k->NivaerPrepare();
    k->SetParent(this);
    // The list takes over the category here, so k is empty afterwards and its settings must be
    // complete before this point.
    TzkFeature::Add(std::move(k));
  }
  return Count();
}
