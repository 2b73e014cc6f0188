/*
 * Keeps the categories and their point, line and polygon objects in four tables and turns each
 * category row into a trio of display layers. The static field tables give the columns that the
 * constructor passes to the base class. OpenLayers reads the category rows and lets LayerMOFCreate
 * fill one trio for each, after which Add2Viewer hangs the layers that no map holds yet.
 * KategoriAdd and KategoriDelete work on whole categories across the tables. The trio list holds
 * bare pointers, so it is emptied before waiting layers are freed. A new database of the mofMIR
 * type is seeded with standard categories through a plan of its own.
 */
#include "modules/mof/zkMOFDB.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "core/zkSplash.h"
#include "editing/zkEditHistory.h"
#include "editing/zkFeature.h"
#include "editing/zkFeatureDocs.h"
#include "editing/zkLayerSQLite.h"
#include "kit/GisFilter.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/mof/zkMOFLayer.h"
#include "modules/mof/zkMOFPlan.h"
#include "plan/zkSameByar.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

using FT = TGIS_FieldType;

TzkFld mofFld(const char *sName, FT Type, int iLength, int iDec = 0) { return zkModuleFld(sName, Type, iLength, iDec); }

// The columns of an object table: the name, the five values and the description, the kind's own,
// then the label and symbol columns.
std::vector<TzkFld> mofObjectFlds(std::initializer_list<TzkFld> Own, int iLabelDec) {
  std::vector<TzkFld> all = {mofFld("Namn", FT::String, 16)};
  for (const char *f : {"StringFld1", "StringFld2", "StringFld3", "StringFld4", "StringFld5"})
    all.push_back(mofFld(f, FT::String, 60));
  all.push_back(mofFld("Beskr", FT::String, 1024));
  all.insert(all.end(), Own.begin(), Own.end());
  for (const TzkFld &f : {mofFld("Etikett", FT::String, 60), mofFld("EtiStrl", FT::Number, 3),
                          mofFld("LabelX", FT::Float, 12, iLabelDec), mofFld("LabelY", FT::Float, 12, iLabelDec),
                          mofFld("Font", FT::String, 32), mofFld("Symbol", FT::Number, 3)})
    all.push_back(f);
  return all;
}

// Adds the two columns that tie an object to its category: they match SamebyId and Namn of a
// category row. The tie is by text and not by a row id, so Kategori has the same length, 16, as
// Namn.
std::vector<TzkFld> mofObjectTail(std::vector<TzkFld> all) {
  all.push_back(mofFld("SamebyId", FT::String, 12));
  all.push_back(mofFld("Kategori", FT::String, 16));
  return zkModuleFldsWithTail(std::move(all));
}

bool mofSame(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A layer is held when it has a viewer or stands in the main map; null is not held. Add2Viewer
// skips held layers, so none is hung a second time.
bool mofHeld(const TGIS_Layer *lay) {
  const TGIS_ViewerBase *viewer = zkMainViewerBase();
  return lay && (lay->Viewer() || (viewer && viewer->IndexOf(lay) >= 0));
}

}  // namespace

TzkFlds TzkMOFDB::FldsKategorier() {
  static const std::vector<TzkFld> flds = [] {
    std::vector<TzkFld> all = {mofFld("Namn", FT::String, 16), mofFld("KategoriT", FT::String, 60),
                               mofFld("Punkter", FT::Number, 4), mofFld("Linjer", FT::Number, 4),
                               mofFld("Ytor", FT::Number, 4),    mofFld("Transp", FT::Number, 3)};
    // Each pass adds the four columns of one value slot, for i = 1 UseFld1, StringFld1, ValuesFld1
    // and KatNiv1, so the five slots take twenty columns.
    for (int i = 1; i <= 5; ++i) {
      const QByteArray n = QByteArray::number(i);
      all.push_back(mofFld(("UseFld" + n).constData(), FT::Number, 4));
      all.push_back(mofFld(("StringFld" + n).constData(), FT::String, 60));
      all.push_back(mofFld(("ValuesFld" + n).constData(), FT::String, 30));
      all.push_back(mofFld(("KatNiv" + n).constData(), FT::Number, 4));
    }
    for (const TzkFld &f : {mofFld("Beskr", FT::String, 1024), mofFld("SamebyId", FT::String, 12),
                            mofFld("MinSkala", FT::Float, 12), mofFld("MinSkalaEt", FT::Float, 12)})
      all.push_back(f);
    return zkModuleFldsWithTail(std::move(all));
  }();
  return flds;
}

TzkFlds TzkMOFDB::FldsPunkter() {
  // Rotation holds radians: a float, not the integer of older files.
  static const std::vector<TzkFld> flds = [] {
    std::vector<TzkFld> all = mofObjectFlds({mofFld("Rotation", FT::Float, 12, 8), mofFld("Color", FT::Number, 16),
                                             mofFld("Size", FT::Number, 6)},
                                            8);
    // X and Y follow the label and symbol columns that mofObjectFlds ends with, and so stand
    // between Symbol and SamebyId.
    all.push_back(mofFld("X", FT::Float, 12, 8));
    all.push_back(mofFld("Y", FT::Float, 12, 8));
    return mofObjectTail(std::move(all));
  }();
  return flds;
}

TzkFlds TzkMOFDB::FldsLinjer() {
  static const std::vector<TzkFld> flds =
      mofObjectTail(mofObjectFlds({mofFld("Color", FT::Number, 16), mofFld("Width", FT::Number, 6)}, 8));
  return flds;
}

// Polygons store LabelX and LabelY with 3 decimals, where points and lines have 8.
TzkFlds TzkMOFDB::FldsYtor() {
  static const std::vector<TzkFld> flds =
      mofObjectTail(mofObjectFlds({mofFld("Color", FT::Number, 16), mofFld("OutLine", FT::Number, 6)}, 3));
  return flds;
}

namespace {

// Called while the base class is being initialised, when FOnMyDefsGet does not exist yet, so it
// takes the getter as a parameter instead of using MyDefs. Without a module of the right class the
// path is empty.
QString mofPathOf(const TzkOnMyDefsGet &get) {
  const auto *defs = get ? dynamic_cast<const TzkMOFDefsAbstract *>(get()) : nullptr;
  return defs ? defs->DBPath() : QString();
}

}  // namespace

// The order of the four tables is fixed: LayerDBKategorier, LayerDBPunkter, LayerDbLinjer and
// LayerDBYtor ask for them by the indexes 0 to 3. The base class is initialised before the
// members, so the getter is used for the path before it is moved into FOnMyDefsGet.
TzkMOFDB::TzkMOFDB(TzkOnMyDefsGet OnMyDefsGet)
    : TzkPlanModuleDB(mofPathOf(OnMyDefsGet),
                      {{LayerNameMOFKategorier(), LayerNameMOFKategorier(), FldsKategorier(), {TGIS_ShapeType::Point},
                        TGIS_ShapeType::Point},
                       {LayerNameMOFPunkter(), LayerNameMOFPunkter(), FldsPunkter(), {TGIS_ShapeType::Point},
                        TGIS_ShapeType::Point},
                       {LayerNameMOFLinjer(), LayerNameMOFLinjer(), FldsLinjer(), {TGIS_ShapeType::Arc}, TGIS_ShapeType::Arc},
                       {LayerNameMOFYtor(), LayerNameMOFYtor(), FldsYtor(), {TGIS_ShapeType::Polygon},
                        TGIS_ShapeType::Polygon}},
                      QStringLiteral("MOF")),
      FOnMyDefsGet(std::move(OnMyDefsGet)) {}

// Close has to run here, while the trio list and the category layer still exist; when the base
// destructor runs, both members are gone.
TzkMOFDB::~TzkMOFDB() { Close(); }

TzkMOFDefsAbstract *TzkMOFDB::MyDefs() const {
  return FOnMyDefsGet ? dynamic_cast<TzkMOFDefsAbstract *>(FOnMyDefsGet()) : nullptr;
}

// Goes from the dependent to what it was built from: the trios first, then the category layer, and
// the tables last.
void TzkMOFDB::Close() {
  OpenedLayersClear();
  FlayKategorier.reset();
  TzkPlanModuleDB::Close();
}

// The list goes first, as FreeWaiting destroys layers it points to. Layers a map has taken over
// live on but are no longer listed; OpenLayers finds them again through the viewer.
void TzkMOFDB::OpenedLayersClear() {
  FlstLayers.clear();
  FreeWaiting();
}

// For the sameby 12 and the name Vindkraft, searched in Namn, the query compares SamebyId with 12
// and Upper(Namn) with VINDKRAFT, both values quoted. All four parts go into one arg call, so a
// percent sign in a name is not taken for a place marker.
QString TzkMOFDB::KategoriQuery(const QString &sNameField, const QString &sSameBy, const QString &sKategori) {
  // The name folds as the stored side's Upper does.
  return QStringLiteral("%1 = %2 and Upper(%3) = %4")
      .arg(QStringLiteral("SamebyId"), TGIS_Filter::Quote(sSameBy), sNameField,
           TGIS_Filter::Quote(TGIS_Filter::Upper(sKategori)));
}

// Without all tables open the result is an empty list. The returned reference is to the member
// itself, so its content changes with the next OpenLayers, LayerMOF or Close.
const std::vector<TzkMOFLayer *> &TzkMOFDB::OpenLayers() {
  OpenedLayersClear();
  if (!AllTablesOpen()) return FlstLayers;
  // A trio in the map is recognised by its point layer alone. When that layer has left the map,
  // the category gets three new layers, even if its lines or polygons still hang there.
  std::vector<TzkMOFLayer *> inMap;
  if (TGIS_ViewerBase *viewer = zkMainViewerBase())
    for (int i = 0; i < viewer->Count(); ++i)
      if (auto *p = dynamic_cast<TzkMOFLayerPunkter *>(viewer->Items(i)); p && p->DB() == this) inMap.push_back(p);
  // The category layer is reverted and refilled rather than replaced, so a pointer from
  // LayerKategorier stays good until Close.
  if (FlayKategorier) FlayKategorier->RevertShapes();
  else FlayKategorier = std::make_unique<TzkMOFLayerKategorier>(this);
  FlayKategorier->BuildFromLayer(LayerDBKategorier());
  // Hidden shapes give no trio. The ids and names are copied out first, so the loop over the layer
  // has ended before any trio is made.
  std::vector<std::pair<QString, QString>> rows;
  for (TGIS_Shape *shp : FlayKategorier->Loop())
    if (!shp->IsHidden())
      rows.emplace_back(shp->GetFieldAsString(QStringLiteral("SamebyId")), shp->GetFieldAsString(QStringLiteral("Namn")));
  for (const auto &[by, namn] : rows) {
    TzkMOFLayer *reuse = nullptr;
    for (TzkMOFLayer *p : inMap)
      if (mofSame(p->SameBy(), by) && mofSame(p->Kategori(), namn)) reuse = p;
    FlstLayers.push_back(LayerMOFCreate(reuse, by, namn));
  }
  // The comparison puts a first when it sorts after b. Samebyar A and B, each with the categories
  // X and Y, give B/Y, B/X, A/Y, A/X, which Add2Viewer walks from the end.
  std::stable_sort(FlstLayers.begin(), FlstLayers.end(), [](const TzkMOFLayer *a, const TzkMOFLayer *b) {
    if (const int c = QString::localeAwareCompare(a->SameBy(), b->SameBy()); c != 0) return c > 0;
    return QString::localeAwareCompare(a->Kategori(), b->Kategori()) > 0;
  });
  return FlstLayers;
}

TzkMOFLayer *TzkMOFDB::LayerMOFCreate(TzkMOFLayer *lay, const QString &sSameBy, const QString &sKategori) {
  // 1. The category's settings.
  int iTransp = 0;
  double dMinSkala = 0, dMinSkalaEt = 0;
  // Only the first matching row counts. Without one the transparency and both scales stay 0, and
  // the limits worked out from them further down are 0 too.
  if (TzkLayerSQLite *kat = LayerDBKategorier()) {
    // The presence of MinSkala stands for both scale columns; a table without it leaves both
    // scales at 0.
    const bool scales = kat->FindField(QStringLiteral("MinSkala")) >= 0;
    for (TGIS_Shape *shp : kat->Loop(GisWholeWorld(), KategoriQuery(QStringLiteral("Namn"), sSameBy, sKategori))) {
      iTransp = shp->GetFieldAsInteger(QStringLiteral("Transp"));
      if (scales) {
        dMinSkala = shp->GetFieldAsFloat(QStringLiteral("MinSkala"));
        dMinSkalaEt = shp->GetFieldAsFloat(QStringLiteral("MinSkalaEt"));
      }
      break;
    }
  }
  // 2. The layers: those of lay that are a category's, the others made.
  TzkMOFLayer *p = lay && !lay->Kategori().isEmpty() ? lay->layPunkter() : nullptr;
  // Each layer is judged by itself, so a trio with one usable layer keeps that one and gets the
  // others new.
  TzkMOFLayer *l = lay && lay->layLinjer() && !lay->layLinjer()->Kategori().isEmpty() ? lay->layLinjer() : nullptr;
  TzkMOFLayer *y = lay && lay->layYtor() && !lay->layYtor()->Kategori().isEmpty() ? lay->layYtor() : nullptr;
  // lay can be any layer of a trio, so the category of its point layer is tested as well as its
  // own.
  if (p && p->Kategori().isEmpty()) p = nullptr;
  // Leaves a usable layer in the slot either way. A reused one is reverted and passed by
  // reference, as this method does not own it. A new one gets its sameby and category, and its
  // pointer is stored before the move, because made is null afterwards.
  const auto take = [&](TzkMOFLayer *&slot, auto make) {
    if (slot) {
      slot->RevertShapes();
      Adopt(*slot);
    } else {
      auto made = make();
      made->SetSameBy(sSameBy);
      made->SetKategori(sKategori);
      slot = made.get();
      Adopt(std::move(made));
    }
  };
  take(p, [this] { return std::make_unique<TzkMOFLayerPunkter>(this); });
  take(l, [this] { return std::make_unique<TzkMOFLayerLinjer>(this); });
  take(y, [this] { return std::make_unique<TzkMOFLayerYtor>(this); });
  // 3. Each filled with the category's rows of its table.
  const QString query = KategoriQuery(QStringLiteral("Kategori"), sSameBy, sKategori);
  const std::pair<TzkMOFLayer *, TzkLayerSQLite *> fills[] = {{p, LayerDBPunkter()}, {l, LayerDbLinjer()}, {y, LayerDBYtor()}};
  for (const auto &[layer, table] : fills) {
    if (!table) continue;
    // The table serves all categories, so its scope is narrowed just for this read and put back
    // both after success and when BuildFromLayer throws. A scope already set is kept as the first
    // half of the combined condition, so rows outside it stay out.
    const QString saved = table->Scope();
    table->SetScope(saved.isEmpty() ? query : QStringLiteral("(%1) and (%2)").arg(saved, query));
    try {
      layer->BuildFromLayer(table);
    } catch (...) {
      table->SetScope(saved);
      throw;
    }
    table->SetScope(saved);
  }
  // The stored number is the denominator of the scale: 50000 becomes 1 / 50000 = 0.00002. Values
  // up to 100 here, and up to 1000 for labels, count as not set and give 0, which also keeps a
  // zero out of the division.
  const double minScale = dMinSkala > 100 ? 1 / dMinSkala : 0;
  const double minScaleLabels = dMinSkalaEt > 1000 ? 1 / dMinSkalaEt : 0;
  const std::pair<TzkMOFLayer *, QString> captions[] = {{p, QStringLiteral("P")}, {l, QStringLiteral("L")}, {y, QStringLiteral("Y")}};
  for (const auto &[layer, letter] : captions) {
    // Each of the three is told of the whole trio, so that layPunkter, layLinjer and layYtor lead
    // from any one to the others.
    layer->SetTrio(p, l, y);
    layer->ParamsList()->Items(0).MinScale = minScale;
    layer->SetMinScaleLabels(minScaleLabels);
    layer->SetCaption(QStringLiteral("%1 (%2)").arg(sKategori, letter));
  }
  // The category's transparency goes to lines and polygons; the point layer is left as it is.
  l->SetTransparency(iTransp);
  y->SetTransparency(iTransp);
  return p;
}

// A trio made here is put at the end of the list, outside the sort order, until OpenLayers runs
// again. With bAdd2Viewer the whole list is offered to the map, but layers already held are
// skipped. Null means that the tables are not open.
TzkMOFLayer *TzkMOFDB::LayerMOF(const QString &sSameBy, const QString &sKategori, bool bAdd2Viewer) {
  for (TzkMOFLayer *p : FlstLayers)
    if (mofSame(p->SameBy(), sSameBy) && mofSame(p->Kategori(), sKategori)) return p;
  if (!AllTablesOpen()) return nullptr;
  TzkMOFLayer *p = LayerMOFCreate(nullptr, sSameBy, sKategori);
  FlstLayers.push_back(p);
  if (bAdd2Viewer) {
    const TzkMOFDefsAbstract *defs = MyDefs();
    Add2Viewer(nullptr, defs ? defs->NameMOF() : QString(), InEdit());
  }
  return p;
}

void TzkMOFDB::Add2Viewer(QTreeWidgetItem *NodeParent, const QString &sCaption, bool bEdit) {
  const TzkSameBy *own = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  const TzkSameByar *byar = zkRBPDefs ? zkRBPDefs->SameByar() : nullptr;
  const QString key = TzkMOFDefsAbstract::RegLayProp();
  // From the last: with the descending sort the tree grows in ascending order.
  for (auto it = FlstLayers.rbegin(); it != FlstLayers.rend(); ++it) {
    TzkMOFLayer *trio = *it;
    // An id the built-in list does not know is shown as it stands.
    const TzkSameBy *by = byar ? byar->Find(trio->SameBy()) : nullptr;
    const QString byName = by ? by->Namn() : trio->SameBy();
    std::vector<std::pair<TGIS_Layer *, bool>> layers;
    for (TzkMOFLayer *lay : {trio->layPunkter(), trio->layLinjer(), trio->layYtor()}) {
      if (!lay || mofHeld(lay)) continue;
      // When reading, a layer without a shape of uid 1 counts as empty and is left out; in editing
      // it is hung as well.
      if (!bEdit && !lay->GetShape(1)) continue;
      // The setting is stored by class and category, such as TzkMOFLayerLinjer.Vindkraft, without
      // the sameby. Categories of the same name in two samebyar therefore share it; without a
      // stored value it is off.
      const bool active = zkDefs && zkDefs->ValueGet(key, lay->ClassName() + QLatin1Char('.') + lay->Kategori(), false);
      layers.emplace_back(lay, active);
    }
    if (layers.empty()) continue;
    // Only the own sameby's branch asks to be expanded; when no own sameby is known, none does.
    const bool expand = own && mofSame(own->ExtId(), trio->SameBy());
    HandOverIn(NodeParent, {sCaption, byName, trio->Kategori()}, layers, expand);
  }
}

void TzkMOFDB::hangLayers(QTreeWidgetItem *NodeParent, bool bEdit, TzkSplash &Progress) {
  // SeedMIR writes through a plan and does not touch this list, so a seeding that ran is followed
  // by a second OpenLayers. For the mofMOF type it returns false and an empty list stays empty.
  OpenLayers();
  // A sameby that edits its own land-use themes for the first time starts with the standard ones.
  if (bEdit && FlstLayers.empty() && SeedMIR(Progress)) OpenLayers();
  const TzkMOFDefsAbstract *defs = MyDefs();
  Add2Viewer(NodeParent, defs ? defs->NameMOF() : QString(), bEdit);
}

void TzkMOFDB::Created(TzkSplash &Progress) {
  // The module's plan reads and writes through the module's own component, and a table check may
  // work on a component of its own: the seeding goes through the module's, on the same file.
  TzkMOFDefsAbstract *defs = MyDefs();
  TzkMOFDB *db = defs ? defs->DB() : nullptr;
  // Goes on only when the module's component is closed and works on the same file as this one.
  // Both paths are made absolute, so a relative and a full path to one file still match.
  if (!db || db->Active() || QFileInfo(db->Path()).absoluteFilePath() != QFileInfo(Path()).absoluteFilePath()) return;
  // The own sameby's rows for the seeding; the file is left closed and scoped as it was.
  struct Restore {
    TzkMOFDB &DB;
    QString Scope;
    // Runs on each way out from here on, the early return and an exception included, so the
    // component is not left open or narrowed. The scope was read before Open and
    // SetScopeToCurrentBy could change it.
    ~Restore() {
      DB.SetScope(Scope);
      DB.Close();
    }
  } restore{*db, db->Scope()};
  db->Open(Progress);
  if (!db->Active()) return;
  // The scope has to be set before OpenLayers, which reads whatever category rows the scope lets
  // through.
  db->SetScopeToCurrentBy();
  db->OpenLayers();
  db->SeedMIR(Progress);
}

bool TzkMOFDB::KategoriAdd(TzkFeature *Kategori, const QString &sDocsDir) {
  if (!Kategori) return true;
  if (!AllTablesOpen()) return false;
  if (!sDocsDir.isEmpty()) QDir().mkpath(sDocsDir);
  bool ok = CopyFeatureRow(Kategori, LayerDBKategorier(), sDocsDir);
  TzkLayerSQLite *tables[] = {LayerDBPunkter(), LayerDbLinjer(), LayerDBYtor()};
  // The index ties container to table: 0 to points, 1 to lines, 2 to polygons. Containers in
  // another order would land in the wrong tables, and any after the third are ignored.
  for (int i = 0; i < Kategori->Count() && i < 3; ++i)
    if (!CopyTree(Kategori->Features(i), {tables[i]}, sDocsDir)) ok = false;
  // A failed copy does not stop the others; the gathered result decides here whether the tables
  // are saved or the copied rows dropped.
  return SaveCopied(ok);
}

bool TzkMOFDB::KategoriDelete(const QString &sSameById, const QString &sKategori, const QString &sDocsDir,
                              QStringList *DocsToDelete) {
  // An empty name counts as done. Without this test the queries would select the rows whose
  // category is empty.
  if (sKategori.isEmpty()) return true;
  bool ok = true;
  const bool docs = !sDocsDir.isEmpty() && QFileInfo(sDocsDir).isDir();
  QStringList folders;
  const std::pair<TzkLayerSQLite *, QString> tables[] = {{LayerDBPunkter(), QStringLiteral("Kategori")},
                                                         {LayerDbLinjer(), QStringLiteral("Kategori")},
                                                         {LayerDBYtor(), QStringLiteral("Kategori")},
                                                         {LayerDBKategorier(), QStringLiteral("Namn")}};
  const QString byQuery = QStringLiteral("%1 = %2 and ").arg(QStringLiteral("SamebyId"), TGIS_Filter::Quote(sSameById));
  for (const auto &[lay, field] : tables) {
    if (!lay) {
      ok = false;
      continue;
    }
    // Each table has its own try: a failure is shown and turns the result to false, and the loop
    // goes on with the next table.
    try {
      // The rows first: deleting while the loop runs would move it.
      std::vector<std::pair<TGIS_Uid, QString>> rows;
      for (TGIS_Shape *shp : lay->Loop(GisWholeWorld(), byQuery + QStringLiteral("%1 = %2").arg(field, TGIS_Filter::Quote(sKategori))))
        rows.emplace_back(shp->Uid(), shp->GetField(QStringLiteral("GUID")).toString());
      for (const auto &[uid, guid] : rows) lay->Delete(uid);
      lay->SaveAll();
      // Reached only after SaveAll, so a table that failed keeps its documents. The GUID becomes
      // part of a path to be deleted, so it must have the braced form; an empty one would point at
      // sDocsDir itself.
      if (docs)
        for (const auto &[uid, guid] : rows)
          if (zkIsBracedGUID(guid) && QFileInfo(sDocsDir + QLatin1Char('/') + guid).isDir())
            folders << sDocsDir + QLatin1Char('/') + guid;
    } catch (const std::exception &e) {
      MessageDlgLocalized(FormatMessage(QStringLiteral("Fel vid borttag av kategori: %s"), {ExceptionMessage(e)}), mtError, {mbOK});
      ok = false;
    }
  }
  // The folders are added to what the caller's list already holds, so one list can serve several
  // deletions.
  if (DocsToDelete) *DocsToDelete << folders;
  else DocsDelete(folders);
  return ok;
}

// ---- the table check

namespace {

// Throws without a module, because the check needs a component to work on, whereas mofCheckedName
// answers with an empty name.
TzkMOFDB *mofCheckedDB(const TzkOnMyDefsGet &get) {
  auto *defs = get ? dynamic_cast<TzkMOFDefsAbstract *>(get()) : nullptr;
  if (!defs) throw Exception(QStringLiteral("The own-themes table check has no module"));
  return defs->DB();
}

QString mofCheckedName(const TzkOnMyDefsGet &get) {
  auto *defs = get ? dynamic_cast<TzkMOFDefsAbstract *>(get()) : nullptr;
  return defs ? defs->NameMOF() : QString();
}

}  // namespace

TzkMOFLayersCheck::TzkMOFLayersCheck(const TzkOnMyDefsGet &OnMyDefsGet)
    : TzkMOFLayersCheck(mofCheckedDB(OnMyDefsGet), OnMyDefsGet) {}

TzkMOFLayersCheck::TzkMOFLayersCheck(TzkMOFDB *DB, const TzkOnMyDefsGet &OnMyDefsGet)
    : TzkPlanModuleLayersCheck(DB, mofCheckedName(OnMyDefsGet), VersionValue(), Version(),
                               {QStringLiteral("kategorier"), QStringLiteral("punkter"), QStringLiteral("linjer"),
                                QStringLiteral("ytor")},
                               true) {}

// True means that the seeding ran, not that every category was saved; failures are shown from the
// plan's log.
bool TzkMOFDB::SeedMIR(TzkSplash &Progress) {
  const TzkMOFDefsAbstract *defs = MyDefs();
  if (!defs || defs->MOFDBType() != mofMIR || !zkRBPDefs || !zkRBPDefs->SameBy()) return false;
  Progress.show();
  // The seeding is no edit of the user's to undo: its steps go into a history of its own, which
  // no window sees and which goes with it.
  TzkEditHistory seeding;
  TzkMOFPlan plan(Progress, FOnMyDefsGet);
  plan.SetHistory(&seeding);
  plan.Build(false);
  auto templates = TzkFeature::Create<TzkMOFKategorierStandard>(FOnMyDefsGet, plan.Values());
  bool ok = true;
  for (int i = 0; i < templates->Count(); ++i) {
    TzkMOFKategori *t = templates->KategorierGet(i);
    if (!t->StdInMIR()) continue;
    Progress.ShowMsg(QStringLiteral("Skapar kategori: ") + t->Name());
    auto k = TzkFeature::Create<TzkMOFKategori>(FOnMyDefsGet);
    k->Assign(*t);
    seeding.TransactionInitialize();
    if (!plan.KategoriAdd(k.get())) ok = false;
  }
  Progress.ShowMsg(QStringLiteral("Sparar data i databas"));
  // Saves even when a KategoriAdd failed, so the categories that did go in are still written.
  // Either kind of failure leads to the same single message.
  if (!plan.Save()) ok = false;
  if (!ok) MessageDlgLocalized(plan.Log().join(u'\n'), mtError, {mbOK});
  return true;
}
