/*
 * Moves the land-use categories of a sameby out to a zip of shapefiles and back in again. Export
 * writes one category file plus one file per kind of object into a temporary folder, which is
 * zipped again as the categories are done. LoadPackage goes the other way: it gathers the files
 * into four layers and builds the import plan over them, and comparison, own import and
 * replacement all work from that plan. A package must therefore be loaded first, and features
 * taken from the plan are unusable once it is cleared. The kinds run 0 points, 1 lines, 2 polygons
 * throughout; where the category table comes first, they shift to 1, 2 and 3.
 */
#include "modules/mof/zkMOFExchange.h"

#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/mof/zkMOFLayer.h"
#include "plan/zkSameByar.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kKategorier = QStringLiteral("Kategorier");
const QString kSamebyId = QStringLiteral("SamebyId");
// Indexed by kind, in step with kKindShapes and with the branches of holds and trioLayer; a
// changed order must be changed in all of them.
const QString kKindFiles[] = {QStringLiteral("Punkter"), QStringLiteral("Linjer"), QStringLiteral("Ytor")};
const TGIS_ShapeType kKindShapes[] = {TGIS_ShapeType::Point, TGIS_ShapeType::Arc, TGIS_ShapeType::Polygon};

// Any kind other than 0 and 1 is answered as polygons, so callers must keep to 0..2.
bool holds(const TzkMOFKategori *k, int iKind) {
  return iKind == 0 ? k->AsPoints() : iKind == 1 ? k->AsArcs() : k->AsPolys();
}

TzkMOFLayer *trioLayer(TzkMOFLayer *Trio, int iKind) {
  if (!Trio) return nullptr;
  return iKind == 0 ? Trio->layPunkter() : iKind == 1 ? Trio->layLinjer() : Trio->layYtor();
}

// The label of an object in the comparison: its category's label, else its kind.
QString objectText(TzkMOFKategori *k, TzkFeature *o) {
  // A category is no TzkMOFFeature, so the cast gives null for it and the display name is used.
  const auto *f = dynamic_cast<const TzkMOFFeature *>(o);
  const QString label = f ? k->DisplayLabel(*f) : QString();
  return label.isEmpty() ? o->DisplayName() : label;
}

// Lower case makes the lookup independent of case, and the line break keeps the two parts apart:
// without it "a" + "bc" and "ab" + "c" would give one key.
QString unreadKey(const QString &sExtId, const QString &sKategori) {
  return sExtId.toLower() + QLatin1Char('\n') + sKategori.toLower();
}

}  // namespace

TzkExchangeDescription TzkMOFExchange::MOFDescription() {
  // The category table comes first and then the kinds, the same order as the preview layers and
  // the index k in ImportOwnObjects.
  return {QStringLiteral("MOF"),
          QString(),
          {{kKategorier, TGIS_ShapeType::Point},
           {kKindFiles[0], kKindShapes[0]},
           {kKindFiles[1], kKindShapes[1]},
           {kKindFiles[2], kKindShapes[2]}}};
}

QString TzkMOFExchange::FileStem(const QString &sExtId, const QString &sKategori) {
  return sExtId + QLatin1Char(' ') + TzkDefs::Name2FileName(sKategori) + QLatin1Char(' ');
}

QStringList TzkMOFExchange::PairedFiles(const QString &sKategoriFile) {
  const QFileInfo fi(sKategoriFile);
  // completeBaseName drops just the last suffix, so a dot inside the category's name survives.
  const QString base = fi.completeBaseName();
  // The table name ends the file's name; the category's own name may hold the word as well.
  const bool bKategorier = base.endsWith(kKategorier, Qt::CaseInsensitive);
  // Only the ending is cut: "A Kategorier Kategorier" leaves "A Kategorier ", which then gives "A
  // Kategorier Punkter". Replacing the word wherever it occurs would spoil such a name.
  const QString stem = base.chopped(bKategorier ? kKategorier.size() : 0);
  QStringList out;
  for (const QString &kind : kKindFiles) {
    const QString path = fi.dir().filePath(stem + kind + QLatin1Char('.') + fi.suffix());
    // A missing file keeps its place as an empty string, because callers read the kind from the
    // position.
    out << (bKategorier && QFileInfo::exists(path) ? path : QString());
  }
  return out;
}

// FOnMyDefsGet is declared before FImpPlan and so is copied from dg before dg is moved on;
// swapping the two members would leave it with a moved-from function.
TzkMOFExchange::TzkMOFExchange(TzkSplash &Progress, TzkOnMyDefsGet dg)
    : TzkPlanModuleExchange(MOFDescription(), Progress), FOnMyDefsGet(dg), FImpPlan(Progress, std::move(dg)) {}

// Members are destroyed in reverse order of declaration, so the preview layers would go before the
// plan that points to them. Clearing first empties the plan while they still exist.
TzkMOFExchange::~TzkMOFExchange() { ClearPackage(); }

QString TzkMOFExchange::DefaultPackageName(TzkMOFSameBy *By, TzkMOFKategori *Kat) const {
  const QString byName = By ? By->DisplayName() : QString();
  QString name;
  if (Kat) {
    name = TzkDefs::Name2FileName(Kat->Name()) + QLatin1Char(' ') + TzkDefs::Name2FileName(byName);
  } else {
    auto *defs = FOnMyDefsGet ? dynamic_cast<TzkMOFDefsAbstract *>(FOnMyDefsGet()) : nullptr;
    name = (defs ? defs->NameMOF() : QString()) + QLatin1Char(' ') + TzkDefs::Name2FileName(byName);
  }
  return zkDefs->ExportDir() + QLatin1Char('/') + name + QLatin1Char(' ') + TzkDefs::OutPutTimeStamp() +
         QStringLiteral(".zip");
}

// ---- export

void TzkMOFExchange::ExportKategorier(TzkMOFPlan *Plan, TzkMOFSameBy *By, TzkMOFKategori *Kat,
                                      TzkImpExpReceiver Receiver, int iEPSG, const QString &sZip) {
  Log().clear();
  if (!Plan || !By) return;
  std::vector<TzkMOFKategori *> kats;
  if (Kat) {
    kats.push_back(Kat);
  } else {
    for (int i = 0; i < By->Count(); ++i) kats.push_back(By->KategorierGet(i));
  }
  logExportStart(Kat ? By->DisplayName() + QLatin1Char(' ') + TzkDefs::Name2FileName(Kat->Name()) : By->DisplayName(), sZip);
  const QString work = NewTempDir();
  const QString byDocs = TzkPlanModuleDB::SameByDocsFolder(Plan->DocsDir(), By->ExtId());
  if (!byDocs.isEmpty() && QFileInfo(byDocs).isDir())
    TzkPlanModuleDB::CopyFolder(byDocs, work + QLatin1Char('/') + By->ExtId());
  // The zip is written after each category, so that it holds all written so far. Each archive
  // takes the place of the file only once complete: a zip that fails leaves the earlier one.
  QSet<QString> stems;
  bool all = true;
  // With nothing to pack, no zip is made: it would remove an earlier package of the name.
  const auto anything = [&work] {
    // Files are what counts, at any depth and hidden ones too; a tree of empty folders is still
    // nothing to pack.
    return QDirIterator(work, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories).hasNext();
  };
  for (TzkMOFKategori *k : kats) {
    // The call stands before "&& all" so that a failed category doesn't stop the later ones from
    // being exported.
    all = exportKategori(Plan, By, k, Receiver, iEPSG, work, stems) && all;
    if (anything()) zkDefs->ZipDir(sZip, work);
  }
  if (!anything()) {
    Log() << QStringLiteral("Inget att exportera: inga kategorier eller dokument; inget paket sparas");
    return;
  }
  // Without categories the loop above never zipped, yet the sameby's documents may have been
  // copied; this packs them alone.
  if (kats.empty()) zkDefs->ZipDir(sZip, work);
  if (all) Log() << QStringLiteral("Export klar ...");
}

bool TzkMOFExchange::exportKategori(TzkMOFPlan *Plan, TzkMOFSameBy *By, TzkMOFKategori *Kat,
                                    TzkImpExpReceiver Receiver, int iEPSG, const QString &sWork, QSet<QString> &Stems) {
  TGIS_LayerVector *layKat = Kat->Layer();
  if (!layKat) {
    Log() << QStringLiteral("Kunde ej exportera: %1").arg(Kat->Name());
    return false;
  }
  // Names of one file-safe form ("Vägar", "Vagar") are numbered, so that neither replaces the
  // other; a stem is taken in any case, as the package may be unpacked where case is not told.
  QString own = FileStem(By->ExtId(), Kat->Name());
  // The number goes after the stem's closing blank: if "X Vagar " is taken, the next is "X Vagar
  // (2) ", giving "X Vagar (2) Kategorier.shp". PairedFiles still finds the set, as it changes
  // nothing but the ending.
  for (int i = 2; Stems.contains(own.toLower()); ++i)
    own = FileStem(By->ExtId(), Kat->Name()) + QStringLiteral("(%1) ").arg(i);
  Stems.insert(own.toLower());
  const QString stem = sWork + QLatin1Char('/') + own;
  // The category itself travels as a single object in a point file, with its fields as the
  // content.
  auto katFile = CreateFile(stem + kKategorier + QStringLiteral(".shp"), TGIS_ShapeType::Point, layKat, iEPSG);
  ExportObject(Kat, layKat, katFile.get(), Receiver, Plan->DocsDir(), sWork);
  FinishFile(std::move(katFile));
  for (int iKind = 0; iKind < 3; ++iKind) {
    TzkMOFLayer *src = TzkMOFPlan::layer(Kat, iKind);
    // A kind the category doesn't take gets no file. On reading it therefore counts as unread,
    // which is why ReplaceOther asks holds again before it complains.
    if (!holds(Kat, iKind) || !src) continue;
    auto file = CreateFile(stem + kKindFiles[iKind] + QStringLiteral(".shp"), kKindShapes[iKind], src, iEPSG);
    // Every object draws by its own section; the default one only frames them.
    file->ParamsList()->Items(0).Visible = false;
    TzkMOFFeaturesAbstract *c = TzkMOFPlan::container(Kat, iKind);
    // Objects are exported one at a time, and each shape that results gets its drawing section
    // built from the source layer; where ExportObject gives null there is nothing to draw.
    for (int i = 0; i < c->Count(); ++i)
      if (TGIS_Shape *dst = ExportObject(c->Features(i), src, file.get(), Receiver, Plan->DocsDir(), sWork))
        src->LayerParamsBuildShape(dst);
    // Made visible again before ParamsSave, or the hidden state would be stored with the file.
    // Saving must also come before FinishFile, which takes the file over.
    file->ParamsList()->Items(0).Visible = true;
    zkDefs->ParamsSave(file.get());
    FinishFile(std::move(file));
  }
  return true;
}

// ---- reading a package

void TzkMOFExchange::ClearPackage() {
  // The plan holds the layers only by pointer; it is rebuilt over nothing before they go.
  FImpPlan.Build(nullptr, QString(), true);
  FlayPreview.clear();
  // The entries belong to the package just dropped; left in place, they could block categories of
  // the next one.
  FUnread.clear();
}

bool TzkMOFExchange::LoadPackage(const QString &sZip) {
  Log().clear();
  ClearPackage();
  const QString work = NewTempDir();
  zkDefs->UnZip(sZip, work);
  // All categories of the package gather in one layer per table.
  std::unique_ptr<TGIS_LayerVector> gathered[4];
  // Only the top folder is searched, so shapefiles among the documents in subfolders are not taken
  // for categories.
  const QFileInfoList files = QDir(work).entryInfoList({QStringLiteral("*.shp")}, QDir::Files, QDir::Name);
  for (const QFileInfo &fi : files) {
    if (!fi.completeBaseName().endsWith(kKategorier, Qt::CaseInsensitive)) continue;
    // Index 0 is the category file itself and 1 to 3 its points, lines and polygons, matching
    // gathered and read.
    const QStringList paired = QStringList{fi.filePath()} + PairedFiles(fi.filePath());
    QString by;
    QStringList names;
    bool read[4] = {false, false, false, false};
    for (int i = 0; i < 4; ++i) {
      if (paired[i].isEmpty()) continue;
      TGIS_LayerSHP shp;
      try {
        shp.SetPath(paired[i]);
        shp.Open();
      } catch (const std::exception &) {
        // Without a readable category file the whole set is skipped, while an unreadable kind file
        // costs that kind alone and is noted as unread below.
        if (i == 0) break;
        continue;
      }
      // Only this program's files know their sameby.
      const bool known = shp.FindField(kSamebyId) >= 0;
      QString fileBy;
      if (known)
        for (TGIS_Shape *s : shp.Loop()) {
          if (fileBy.isEmpty()) fileBy = s->GetFieldAsString(kSamebyId);
          if (i > 0) break;
          names << s->GetFieldAsString(QStringLiteral("Namn"));
        }
      if (i == 0) {
        by = fileBy;
        // A category file without a sameby can't be placed, so its kind files are not looked at
        // either.
        if (!known || by.isEmpty()) break;
      } else if (!known || fileBy != by) {
        // A kind file naming another sameby than its category file is not mixed in; the kind stays
        // unread.
        continue;
      }
      try {
        // The first file of a table sets up the gathered layer by import, and later ones are
        // merged into it.
        if (!gathered[i]) {
          gathered[i] = std::make_unique<TGIS_LayerVector>();
          gathered[i]->Open();
          gathered[i]->ImportLayer(shp, GisWholeWorld(), TGIS_ShapeType::Unknown, QString(), false);
        } else {
          gathered[i]->MergeLayer(shp, GisWholeWorld());
        }
        // Set last, so that a file that throws during import or merge still counts as unread.
        read[i] = true;
      } catch (const std::exception &e) {
        Log() << QStringLiteral("%1: %2").arg(fi.fileName(), QString::fromLocal8Bit(e.what()));
      }
    }
    if (!read[0]) continue;
    QStringList unread;
    // Turns the flags into file names for the log. With points and polygons read but not lines,
    // the list is an empty string, the "... Linjer.shp" name and an empty string.
    for (int iKind = 0; iKind < 3; ++iKind)
      unread << (read[iKind + 1] ? QString()
                                 : fi.completeBaseName().chopped(kKategorier.size()) + kKindFiles[iKind] +
                                       QStringLiteral(".shp"));
    for (const QString &name : names) FUnread.insert(unreadKey(by, name), unread);
  }
  // The plan was emptied by ClearPackage at the start and is not built here, so the caller meets
  // an empty plan along with the false.
  if (!gathered[0]) return false;
  auto *kat = new TzkMOFLayerKategorier();
  FlayPreview.emplace_back(kat);
  TzkMOFLayer *kinds[3] = {new TzkMOFLayerPunkter(), new TzkMOFLayerLinjer(), new TzkMOFLayerYtor()};
  // Appended after the category layer, which fixes the order category, points, lines, polygons
  // that PreviewLayers hands on.
  for (TzkMOFLayer *l : kinds) FlayPreview.emplace_back(l);
  for (int i = 0; i < 4; ++i)
    if (gathered[i]) BuildKeepingActions(FlayPreview[size_t(i)].get(), gathered[i].get());
  // All four layers, the category layer included, get the same trio, and this happens before the
  // plan is built over them.
  for (auto &l : FlayPreview) l->SetTrio(kinds[0], kinds[1], kinds[2]);
  FImpPlan.Build(kat, work, true);
  return true;
}

std::vector<TGIS_LayerVector *> TzkMOFExchange::PreviewLayers() const {
  std::vector<TGIS_LayerVector *> out;
  for (const auto &l : FlayPreview) out.push_back(l.get());
  return out;
}

// ---- the own sameby

std::vector<TzkExchangeRow> TzkMOFExchange::CompareOwn(TzkMOFPlan *Local, const QString &sExtId, QString &Status) {
  Status.clear();
  std::vector<TzkExchangeRow> rows;
  TzkMOFSameBy *imp = FImpPlan.Find(sExtId);
  if (!imp || imp->Count() == 0) {
    Status = QStringLiteral("Aktuell fil innehåller inga data för samebyn");
    return rows;
  }
  TzkMOFSameBy *local = nullptr;
  if (Local) local = Local->Find(sExtId) ? Local->Find(sExtId) : Local->SameByGet(sExtId);
  const auto row = [&rows](TzkMOFKategori *k, TzkFeature *f, int iKind) {
    // Unchanged objects give no row. ReplicaAction is read here, so ReplicaValidate must have run
    // on the object first.
    if (f->ReplicaAction() == raNone) return;
    TzkExchangeRow r{f, {k->DisplayName()}};
    // One cell per kind: a line (iKind 1) gives "-", its label, "-". The category's own row passes
    // -1 and gets "-" in all three.
    for (int c = 0; c < 3; ++c) r.Cells << (c == iKind ? objectText(k, f) : QStringLiteral("-"));
    r.Cells << f->ReplicaText();
    rows.push_back(std::move(r));
  };
  for (int i = 0; i < imp->Count(); ++i) {
    TzkMOFKategori *k = imp->KategorierGet(i);
    TzkMOFKategori *mine = local ? local->FindKategori(k->Name()) : nullptr;
    // With no category of that name here, mine is null and the category is compared with nothing;
    // its objects below then have no counterpart either.
    k->ReplicaValidate(mine);
    row(k, k, -1);
    // Objects meet their counterparts in the same category, by GUID.
    for (int iKind = 0; iKind < 3; ++iKind) {
      TzkMOFFeaturesAbstract *c = TzkMOFPlan::container(k, iKind);
      TzkMOFFeaturesAbstract *mc = mine ? TzkMOFPlan::container(mine, iKind) : nullptr;
      for (int j = 0; j < c->Count(); ++j) {
        TzkFeature *o = c->Features(j);
        o->ReplicaValidate(mc ? mc->Find(o->GUID()) : nullptr);
        row(k, o, iKind);
      }
    }
  }
  return rows;
}

bool TzkMOFExchange::ImportOwnObjects(TzkMOFPlan *Local, const QString &sExtId, const std::vector<TzkFeature *> &Objects) {
  TzkMOFDB *db = Local ? Local->DB() : nullptr;
  if (!db || !db->LayerKategorier()) {
    Log().clear();
    Log() << QStringLiteral("Fel vid import: databasen är inte öppen");
    return false;
  }
  TzkMOFSameBy *local = Local->Find(sExtId);
  // An object of a category the own sameby lacks brings that category along, before it.
  std::vector<TzkFeature *> all;
  for (TzkFeature *f : Objects) {
    // An object's parent is its container and the container's parent is the category.
    auto *k = f->Parent() ? dynamic_cast<TzkMOFKategori *>(f->Parent()->Parent()) : nullptr;
    // The category is added only if it is lacking here, not queued already for an earlier object,
    // and not among the chosen objects itself.
    if (k && !(local && local->FindKategori(k->Name())) && std::find(all.begin(), all.end(), k) == all.end() &&
        std::find(Objects.begin(), Objects.end(), k) == Objects.end()) {
      // A category that was not compared has no action yet; validating it against nothing gives it
      // one before the import.
      if (k->ReplicaAction() == raNone) k->ReplicaValidate(nullptr);
      all.push_back(k);
    }
    // Keeps an object that was chosen twice from being imported twice.
    if (std::find(all.begin(), all.end(), f) == all.end()) all.push_back(f);
  }
  // Finds the layer an object goes into. Index k follows PreviewLayers: 0 is the category table
  // and 1 to 3 become kinds 0 to 2, so k = 2 leads to the line layer of the object's own category.
  const auto target = [db, sExtId](TzkFeature *f, size_t k) -> TGIS_LayerVector * {
    if (k == 0) return db->LayerKategorier();
    auto *kat = f->Parent() ? dynamic_cast<TzkMOFKategori *>(f->Parent()->Parent()) : nullptr;
    return kat ? trioLayer(db->LayerMOF(sExtId, kat->Name(), true), int(k) - 1) : nullptr;
  };
  // The import is one undo step of the plan's window.
  SetHistory(Local->History());
  const bool ok = ImportOwn(all, PreviewLayers(), target, sExtId, FImpPlan.DocsDir(), Local->DocsDir());
  SetHistory(nullptr);
  // Runs whether or not the import succeeded, so the plan shows what the layers now hold.
  Local->ReBuild();
  return ok;
}

// ---- other samebyar

bool TzkMOFExchange::ReplaceOther(TzkMOFPlan *Local, const std::vector<TzkMOFSameBy *> &SameByar) {
  Log().clear();
  TzkMOFDB *db = Local ? Local->DB() : nullptr;
  if (!db) return false;
  if (!db->Active()) db->Open(progress());
  // Documents are kept beside the database file, so its folder is the target for the copied ones.
  const QString docs = QFileInfo(db->Path()).absolutePath();
  bool all = true;
  for (TzkMOFSameBy *by : SameByar) {
    const QString extId = by->ExtId();
    // Every category of the package's sameby, each replaced whole.
    for (int i = 0; i < by->Count(); ++i) {
      TzkMOFKategori *k = by->KategorierGet(i);
      const QString name = k->Name();
      // A category whose objects the package could not give is not written back empty: the
      // sameby's own stays.
      const QStringList unread = FUnread.value(unreadKey(extId, name));
      QStringList lacking;
      // Only kinds the category takes can be lacking. If it takes points and lines and both the
      // line and the polygon file are absent, just the line file is listed.
      for (int iKind = 0; iKind < 3 && iKind < unread.size(); ++iKind)
        if (holds(k, iKind) && !unread[iKind].isEmpty()) lacking << unread[iKind];
      if (!lacking.isEmpty()) {
        Log() << QStringLiteral("%1 för %2 importeras inte: paketet saknar %3")
                     .arg(name, by->DisplayName(), lacking.join(QStringLiteral(", ")));
        all = false;
        // Skips this category alone; the sameby's others are still replaced, and the result
        // becomes false.
        continue;
      }
      TzkMOFSameBy *here = Local->Find(extId);
      const bool bReplacing = here && here->FindKategori(name);
      // Replace is called before "&& all" is weighed, so one failure doesn't keep the remaining
      // categories from being tried.
      all = Replace(
                db, {k}, k->DocsDir(), extId, name, by->DisplayName(), docs,
                [db, extId, name, docs](QStringList *OldDocs) { return db->KategoriDelete(extId, name, docs, OldDocs); },
                [db, k] { return db->KategoriAdd(k, QString()); },
                // The deletion is told only where the sameby holds the category already.
                {bReplacing ? QStringLiteral("Tar bort nuvarande version") : QString(), QStringLiteral("Importerar ") + name}) &&
            all;
    }
  }
  return all;
}
