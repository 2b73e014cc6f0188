/*
 * Import of collar positions in two stages. TzkPosDBLayerItems picks the usable layers, and each
 * TzkPosDBLayerItem finds its time fields, time span and collar ids. TzkPosDBLayerImportThread
 * then runs one item into layDst: it narrows the scope to the collars concerned, loads the nearby
 * stored positions into FStored and FRTree, derives a time correction from them and matches each
 * source position against them. Replacements are edited in layDst and new positions gathered in
 * FlayTmp until one transaction saves both. The steps depend on each other in that order, and the
 * old scope is put back at the end.
 */
#include "collars/zkPosDBImport.h"

#include "collars/zkPosDB.h"
#include "core/zkDefs.h"
#include "kit/GisCS.h"
#include "kit/GisException.h"
#include "kit/GisFilter.h"
#include "kit/GisRTree.h"
#include "kit/GisViewerBase.h"
#include "kit/formats/GisLayerSQLite.h"

#include <QDateTime>
#include <QMap>

#include <cmath>
#include <limits>

namespace {

const QString kNamn = QStringLiteral("Namn");
const QString kTimeStamp = QStringLiteral("TimeStamp");
const QString kAndradAv = QStringLiteral("AndradAv");
const QString kAndradDen = QStringLiteral("AndradDen");
// A TDateTime counts days, so an hour is 1/24.
constexpr double kHour = 1.0 / 24.0;

// Whole minutes between two times, counted from whole seconds so that an hour is 60, not 59.
qint64 wholeMinutes(TDateTime a, TDateTime b) { return std::llround(std::fabs(a - b) * 86400.0) / 60; }

double distance(const TGIS_Point &a, const TGIS_Point &b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

// With d = 0 the box is the point itself, which is how the tree is searched.
TGIS_Extent around(const TGIS_Point &p, double d) { return GisExtent(p.X - d, p.Y - d, p.X + d, p.Y + d); }

// A field that cannot be read gives an empty text, so callers test for empty instead of catching.
QString fieldText(const TGIS_Shape &shp, const QString &name) {
  try {
    return shp.GetFieldAsString(name);
  } catch (const std::exception &) {
    return {};
  }
}

// A layer without a known reference system counts as having the same one, so its coordinates are
// then used as they stand.
bool differentCS(const TGIS_Layer &a, const TGIS_Layer &b) {
  return a.CS() && b.CS() && !a.CS()->IsNone() && !b.CS()->IsNone() && !a.CS()->IsSame(*b.CS());
}

}  // namespace

QStringList zkPosDBUpdateModeNames() {
  return {QStringLiteral("Ersätt om nyare"), QStringLiteral("Ersätt alltid"), QStringLiteral("Ersätt aldrig")};
}

// Whole minutes are cut, not rounded: 9 min 59 s is 9 and still close, 10 min is not. In the same
// way 60 stands for 3600 to 3659 seconds, so a shifted twin may differ by some seconds but not by
// a whole minute.
bool zkPosDBMatch(const TGIS_Point &P, TDateTime t, const TGIS_Point &Q, TDateTime ts) {
  const double dist = distance(P, Q);
  const qint64 min = wholeMinutes(t, ts);
  if (dist < 10 && min < 10) return true;
  return dist < 0.5 && (min == 60 || min == 120);
}

// ---- TzkPosDBLayerItem

TDateTime TzkPosDBLayerItem::TimeStampGet1(const TGIS_Shape &shp) const {
  const QString s = fieldText(shp, FldTimeStamp1);
  if (s.isEmpty()) return zkPosDBNoTime;
  try {
    return zkDateTime::PosDBStringToDateTime(s);
  } catch (const Exception &) {
    return zkPosDBNoTime;
  }
}

// Joins a date field and a time field: 45000.0 and 0.5 give 45000.5. An unreadable date gives no
// time at all, while an unreadable time of day leaves what the first field holds.
TDateTime TzkPosDBLayerItem::TimeStampGet2(const TGIS_Shape &shp) const {
  const QString s1 = fieldText(shp, FldTimeStamp1);
  const QString s2 = fieldText(shp, FldTimeStamp2);
  TDateTime d = 0;
  try {
    d = zkDateTime::PosDBStringToDateTime(s1);
  } catch (const Exception &) {
    return zkPosDBNoTime;
  }
  TDateTime t = 0;
  try {
    t = zkDateTime::PosDBStringToTime(s2);
  } catch (const Exception &) {
    return d;
  }
  // True for a value with both a date and a time of day. Such a value is complete by itself, and
  // adding the other field to it would count the date or the time twice.
  const auto bothParts = [](TDateTime v) { return std::trunc(v) > 0 && v - std::trunc(v) > 0; };
  if (bothParts(d)) return d;  // the first field holds the time of day already
  if (bothParts(t)) return t;
  return d + t;
}

// The field names must be set before this is called, since they decide how times are read and
// whether ids are collected. A new scan sets CollarIdsNew back to the source ids, so recodings
// made earlier are lost.
int TzkPosDBLayerItem::TimeSpan() {
  // The limits start at opposite ends so that the first time read replaces both. Without a
  // readable time they keep these values and the result is 0, which makes ItemFor drop the layer.
  DateFrom = std::numeric_limits<double>::max();
  DateTo = zkPosDBNoTime;
  CollarIds.clear();
  // The functions hold this item's address, so a copied item would go on reading through the
  // original. The list keeps items behind pointers, and their addresses stay the same when it
  // grows.
  if (!FldTimeStamp2.isEmpty() && !FldTimeStamp1.isEmpty())
    TimeStampGet = [this](const TGIS_Shape &shp) { return TimeStampGet2(shp); };
  else
    TimeStampGet = [this](const TGIS_Shape &shp) { return TimeStampGet1(shp); };
  // Sorted, each id once without regard to case.
  QMap<QString, QString> ids;
  int count = 0;
  for (TGIS_Shape *shp : Layer->Loop()) {
    const TDateTime t = TimeStampGet(*shp);
    if (t == zkPosDBNoTime) continue;
    DateFrom = std::min(DateFrom, t);
    DateTo = std::max(DateTo, t);
    if (!FldSrcCollarId.isEmpty()) {
      const QString id = fieldText(*shp, FldSrcCollarId);
      // The upper-case key finds duplicates and gives the order, while the value keeps the first
      // spelling met: "a1" followed by "A1" is listed once, as "a1".
      const QString key = id.toUpper();
      if (!ids.contains(key)) ids.insert(key, id);
    }
    ++count;
  }
  CollarIds = ids.values();
  CollarIdsNew = CollarIds;
  PosCount = count;
  return PosCount;
}

QString TzkPosDBLayerItem::CollarIdsRecode() const {
  QStringList parts;
  for (int i = 0; i < CollarIds.size(); ++i) {
    QString part = TGIS_Filter::Quote(CollarIds[i]);
    // Compared with regard to case, so a change from "a1" to "A1" counts as a recoding here and in
    // Recodes.
    if (i < CollarIdsNew.size() && CollarIdsNew[i] != CollarIds[i])
      part += QStringLiteral(" -> ") + TGIS_Filter::Quote(CollarIdsNew[i]);
    parts << part;
  }
  return parts.join(QLatin1Char(';'));
}

bool TzkPosDBLayerItem::Recodes() const {
  for (int i = 0; i < CollarIds.size(); ++i)
    if (i < CollarIdsNew.size() && CollarIdsNew[i] != CollarIds[i]) return true;
  return false;
}

// The lists are paired by index. With "a1" recoded to "B7", the source id "A1" also gives "B7".
QString TzkPosDBLayerItem::NewId(const QString &sId) const {
  for (int i = 0; i < CollarIds.size() && i < CollarIdsNew.size(); ++i)
    if (CollarIds[i].compare(sId, Qt::CaseInsensitive) == 0) return CollarIdsNew[i];
  return sId;
}

// ---- TzkPosDBLayerItems

QString TzkPosDBLayerItems::Fld4CollarId(const TGIS_LayerVector &Layer) {
  return Layer.FindField(kNamn) >= 0 ? kNamn : QString();
}

// Tried in order: the database's own time field, the LMT pair, then the first two fields of date
// type. One LMT field without the other is not enough and falls through to the date fields.
int TzkPosDBLayerItems::Fld4TimeStamp(const TGIS_LayerVector &Layer, QString &Fld1, QString &Fld2) {
  Fld1.clear();
  Fld2.clear();
  const int ts = Layer.FindField(kTimeStamp);
  if (ts >= 0) {
    Fld1 = Layer.FieldInfo(ts).Name;
    return 1;
  }
  const int d = Layer.FindField(QStringLiteral("LMT_DATE"));
  const int t = Layer.FindField(QStringLiteral("LMT_TIME"));
  if (d >= 0 && t >= 0) {
    Fld1 = Layer.FieldInfo(d).Name;
    Fld2 = Layer.FieldInfo(t).Name;
    return 2;
  }
  int n = 0;
  for (int i = 0; i < Layer.FieldCount() && n < 2; ++i) {
    if (Layer.FieldInfo(i).FieldType != TGIS_FieldType::Date) continue;
    (n == 0 ? Fld1 : Fld2) = Layer.FieldInfo(i).Name;
    ++n;
  }
  return n;
}

// Starts over, so pointers got from Items or Add before this call are no longer valid.
int TzkPosDBLayerItems::Build(const TGIS_ViewerBase &Viewer) {
  FItems.clear();
  for (TGIS_Layer *layer : Viewer.Layers()) {
    if (auto item = ItemFor(dynamic_cast<TGIS_LayerVector *>(layer))) FItems.push_back(std::move(item));
  }
  return Count();
}

std::unique_ptr<TzkPosDBLayerItem> TzkPosDBLayerItems::ItemFor(TGIS_LayerVector *lay) {
  if (!lay || !lay->Active() || !lay->SupportedShapes().Contains(TGIS_ShapeType::Point)) return nullptr;
  auto item = std::make_unique<TzkPosDBLayerItem>(lay);
  // Both field searches come before TimeSpan, which reads the names they set.
  if (Fld4TimeStamp(*lay, item->FldTimeStamp1, item->FldTimeStamp2) <= 0) return nullptr;
  item->FldSrcCollarId = Fld4CollarId(*lay);
  if (item->TimeSpan() <= 0) return nullptr;
  return item;
}

int TzkPosDBLayerItems::SelCount() const {
  int n = 0;
  for (const auto &item : FItems) n += item->Selected ? 1 : 0;
  return n;
}

TzkPosDBLayerItem *TzkPosDBLayerItems::Add(std::unique_ptr<TzkPosDBLayerItem> item) {
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

// ---- TzkPosDBLayerImportThread

struct TzkPosDBLayerImportThread::Stored {
  TGIS_Uid Uid;
  QString Namn;
  TDateTime Time;
  TGIS_Point At;
};

TzkPosDBLayerImportThread::TzkPosDBLayerImportThread(bool CreateSuspended) {
  // Always made suspended: Execute's caller starts it.
  (void)CreateSuspended;
}

// The thread must have ended before this class's own members go. Waiting in the base destructor
// alone would be too late, as FStored and FRTree are destroyed before it runs.
TzkPosDBLayerImportThread::~TzkPosDBLayerImportThread() {
  Terminate();
  wait();
}

// Uses the ids after recoding, because the stored positions carry those. Two source ids recoded to
// the same collar give one entry.
QString TzkPosDBLayerImportThread::collarCondition() const {
  QStringList ids;
  for (const QString &id : SrcItem->CollarIdsNew) ids << TGIS_Filter::Quote(TzkPosDB::UTFDecode(id));
  ids.removeDuplicates();
  return QStringLiteral("Upper([Namn]) in (%1)").arg(ids.join(QStringLiteral(", ")));
}

// Gives the point in the system of layDst, so that the match distances and the stored coordinates
// are in its units.
TGIS_Point TzkPosDBLayerImportThread::sourcePoint(const TGIS_Shape &shp) const {
  const TGIS_Point p = shp.GetFirstPoint();
  if (!differentCS(*SrcItem->Layer, *layDst)) return p;
  return SrcItem->Layer->CS()->ToCS(*layDst->CS(), p);
}

void TzkPosDBLayerImportThread::buildMatchWindow() {
  FStored.clear();
  FRTree = std::make_unique<TGIS_RTree>();
  TGIS_LayerVector &src = *SrcItem->Layer;
  src.RecalcExtent();
  TGIS_Extent ext = src.Extent();
  // A layer without extent leaves the tree empty, and the later steps then find no stored
  // position.
  if (ext.IsEmpty()) return;
  if (differentCS(src, *layDst)) ext = src.CS()->ExtentToCS(*layDst->CS(), ext);
  // Widened after the conversion, so that the 10 is in units of layDst like the match distance.
  ext = GisExtent(ext.XMin - 10, ext.YMin - 10, ext.XMax + 10, ext.YMax + 10);
  // Widened by the largest correction a run may apply, so that positions shifted by two hours
  // still find their stored twins at the ends of the span.
  const QString from = zkDateTime::TimeAsString(SrcItem->DateFrom - 2 * kHour);
  const QString to = zkDateTime::TimeAsString(SrcItem->DateTo + 2 * kHour);
  // The bounds are passed as texts in the form in which Execute writes TimeStamp.
  const QString query = TGIS_Filter::Condition(kTimeStamp, TGIS_FilterCompare::GreaterEqual, from) +
                        QStringLiteral(" and ") +
                        TGIS_Filter::Condition(kTimeStamp, TGIS_FilterCompare::LessEqual, to);
  layDst->ForEachRowValues(ext, query, {kNamn, kTimeStamp},
                           [this](TGIS_Uid uid, const TGIS_Extent &e, const QVariantList &values) {
                             // A row without a place cannot be matched. Returning true goes on
                             // with the next row.
                             if (e.IsEmpty()) return true;
                             const TDateTime ts = zkDateTime::PosDBStringToDateTime(values[1].toString());
                             FStored.push_back({uid, values[0].toString(), ts, e.Center()});
                             return true;
                           });
  // Keyed by the candidate's place in FStored (from 1), each widened by the match distance.
  for (size_t i = 0; i < FStored.size(); ++i) FRTree->Insert(around(FStored[i].At, 10), TGIS_Uid(i + 1));
}

// Returns the first stored position that fits, not the nearest. The pointer is into FStored, which
// must not change while it is in use. Positions added during the run are not in FStored, so the
// source is matched only against what was stored before it.
const TzkPosDBLayerImportThread::Stored *TzkPosDBLayerImportThread::findMatch(const TGIS_Point &P, TDateTime t,
                                                                              const QString &sId) const {
  if (FRTree->IsEmpty()) return nullptr;
  // The stored boxes already reach 10 units each way, so a search with the bare point is enough. A
  // box is square: a point 9 off in both X and Y is found but lies 12.7 away, and zkPosDBMatch
  // rejects it.
  for (TGIS_Uid key : FRTree->Search(around(P, 0))) {
    const Stored &s = FStored[size_t(key - 1)];
    if (s.Namn.compare(sId, Qt::CaseInsensitive) == 0 && zkPosDBMatch(P, t, s.At, s.Time)) return &s;
  }
  return nullptr;
}

// The first source position that has a stored twin within 0.5 units, at 0, 60 or 120 minutes,
// decides for the whole layer. With 12:00 in the source and 13:00 stored, the sign is 1 and an
// hour is added to each time. Without a twin the correction is 0. An exception is logged here and
// does not stop the import.
int TzkPosDBLayerImportThread::timeCorrection() {
  int h = 0;
  try {
    const TGIS_LayerVector &src = *SrcItem->Layer;
    const bool hasAndradAv = src.FindField(kAndradAv) >= 0;
    const bool recodes = SrcItem->Recodes();
    bool decided = false;
    for (TGIS_Shape *shp : SrcItem->Layer->Loop()) {
      // Stopping here leaves the correction at 0, since the loop also ends as soon as one is
      // decided.
      QString id = fieldText(*shp, SrcItem->FldSrcCollarId);
      // Positions that have passed through a database once need no correction.
      if (!id.isEmpty() && hasAndradAv && !fieldText(*shp, kAndradAv).isEmpty()) break;
      if (recodes) id = SrcItem->NewId(id);
      const TDateTime t = SrcItem->TimeStampGet(*shp);
      if (id.isEmpty() || t == zkPosDBNoTime || FRTree->IsEmpty()) continue;
      const TGIS_Point P = sourcePoint(*shp);
      for (TGIS_Uid key : FRTree->Search(around(P, 0))) {
        const Stored &s = FStored[size_t(key - 1)];
        if (s.Namn.compare(id, Qt::CaseInsensitive) != 0 || distance(P, s.At) >= 0.5) continue;
        const qint64 min = wholeMinutes(t, s.Time);
        const int sign = s.Time > t ? 1 : -1;
        if (min == 0) {
          h = 0;
        } else if (min == 60) {
          h = sign;
        } else if (min == 120) {
          h = 2 * sign;
        } else {
          // Other differences say nothing about a shift, so the next candidate is tried.
          continue;
        }
        decided = true;
        break;
      }
      if (decided) break;
    }
    if (h != 0)
      MasterForm->Log(QStringLiteral("Positionernas tidsstämplar korrigeras med %1 tim").arg(h));
    else
      MasterForm->Log(QStringLiteral("Ingen korrektion av positionernas tidsstämplar"));
  } catch (const Exception &e) {
    MasterForm->Log(e.Message());
  }
  return h;
}

void TzkPosDBLayerImportThread::Execute() {
  // Set again only after the commit, so a terminated or failed run leaves it false.
  TerminatedOk = false;
  FiUpdated = FiNew = FiHours = 0;
  TGIS_LayerVector &src = *SrcItem->Layer;
  // Holds the new positions in memory, with the fields and reference system of the stored record,
  // until the loop is done.
  FlayTmp = std::make_unique<TGIS_LayerVector>();
  FlayTmp->Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  TzkPosDB::AddPosFields(*FlayTmp);
  FlayTmp->SetCS(layDst->CS());
  // The narrowed scope is for this run only; the old one is put back below whether the run
  // succeeds, fails or is terminated.
  const QString oldScope = layDst->Scope();
  try {
    layDst->SetScope(collarCondition());
    const bool recodes = SrcItem->Recodes();
    MasterForm->InfoStep(QStringLiteral("Söker ut positioner att läsa in ..."));
    MasterForm->ProgressMax(SrcItem->PosCount);
    MasterForm->Progress(0);
    buildMatchWindow();
    const bool hasAndradAv = src.FindField(kAndradAv) >= 0;
    // Needs the match window, and must come before the loop, where the corrected times are matched
    // and stored.
    FiHours = timeCorrection();

    // Source field -> field of the same name in the stored record.
    std::vector<std::pair<int, int>> copyFields;
    // Fields are paired by name; source fields that the stored record lacks are not imported.
    for (int i = 0; i < src.FieldCount(); ++i) {
      const int j = FlayTmp->FindField(src.FieldInfo(i).Name);
      if (j >= 0) copyFields.emplace_back(i, j);
    }
    // A number the source lacks, or leaves empty, is stored as 0 (the record's "not given").
    std::vector<int> numbers;
    for (int j = 0; j < FlayTmp->FieldCount(); ++j)
      if (FlayTmp->FieldInfo(j).FieldType == TGIS_FieldType::Number) numbers.push_back(j);
    const auto zeroEmptyNumbers = [&numbers, this](TGIS_Shape &shp) {
      for (int j : numbers) {
        const QString &name = FlayTmp->FieldInfo(j).Name;
        if (shp.GetField(name).isNull()) shp.SetField(name, 0);
      }
    };
    // A source value a number field cannot read is stored as 0 too: one odd value must not
    // cost the whole layer.
    int notNumbers = 0;
    const auto copyValue = [&notNumbers, this](TGIS_Shape &shp, int j, const QVariant &value) {
      const TGIS_FieldInfo &f = FlayTmp->FieldInfo(j);
      // A new position is in the temporary layer, by index; a stored one is reached by name.
      const bool isNew = shp.Layer() == FlayTmp.get();
      const auto set = [&](const QVariant &v) { isNew ? shp.SetFieldAt(j, v) : shp.SetField(f.Name, v); };
      try {
        set(value);
      } catch (const EGIS_Exception &) {
        // Only numeric fields have a 0 to fall back on. For other types the error goes on and ends
        // the import.
        if (f.FieldType != TGIS_FieldType::Number && f.FieldType != TGIS_FieldType::Float) throw;
        set(0);
        ++notNumbers;
      }
    };
    const int iNamn = FlayTmp->FindField(kNamn), iTime = FlayTmp->FindField(kTimeStamp);
    const int iAv = FlayTmp->FindField(kAndradAv), iDen = FlayTmp->FindField(kAndradDen);
    const QString user = zkDefs ? zkDefs->UserName() : QString();
    // Taken once, so the new positions of a run share the same change time.
    const QString now = zkDateTime::TimeAsString(zkDateTime::FromQt(QDateTime::currentDateTime()));
    TGIS_Extent running = GisNoWorld();
    const int total = std::max(1, SrcItem->PosCount);
    int count = 0, lastPercent = -1;

    // The loop is the part that looks for a termination request; the saving after it is not
    // interrupted.
    CanTerminate = true;
    for (TGIS_Shape *shp : src.Loop()) {
      if (Terminated()) break;
      ++count;
      // The window gets a new value only when the rounded percentage changes, and a text at
      // multiples of five. With 2000 positions, number 90 is 4.5 %, rounds to 5 and gives the text
      // "5 %".
      const int p = int(std::lround(count * 100.0 / total));
      if (p != lastPercent) {
        lastPercent = p;
        MasterForm->Progress(count);
        if (p % 5 == 0) MasterForm->Proc(QStringLiteral("%1 %").arg(p));
      }
      QString id = fieldText(*shp, SrcItem->FldSrcCollarId);
      if (id.isEmpty()) continue;
      if (recodes) id = SrcItem->NewId(id);
      TDateTime t = SrcItem->TimeStampGet(*shp);
      // Tested before the correction is added: the no-time value plus an hour would no longer
      // equal zkPosDBNoTime and would pass as a time.
      if (t == zkPosDBNoTime) continue;
      t += FiHours * kHour;
      const TGIS_Point P = sourcePoint(*shp);
      if (const Stored *s = findMatch(P, t, id)) {
        // umNever leaves this false, so the match is dropped and the stored position stays.
        bool replace = SrcItem->UpdateMode == umOverWrite;
        if (SrcItem->UpdateMode == umCheckDate && hasAndradAv) {
          TGIS_Shape *stored = layDst->GetShape(s->Uid);
          // The change times are compared as texts, and the source must be strictly later. An
          // equal or empty source time does not replace, nor does a source without the AndradAv
          // field.
          replace = stored && fieldText(*shp, kAndradDen).compare(fieldText(*stored, kAndradDen), Qt::CaseInsensitive) > 0;
        }
        if (replace) {
          TGIS_Shape *stored = layDst->GetShape(s->Uid);
          if (!stored) continue;
          stored = stored->MakeEditable();
          // Only the fields are replaced; the stored point keeps its place. The copy comes first
          // because it may bring the source's raw id and time, which the lines below overwrite
          // with the recoded id and the corrected time.
          for (const auto &[i, j] : copyFields) copyValue(*stored, j, shp->GetFieldAt(i));
          zeroEmptyNumbers(*stored);
          stored->SetField(kNamn, id);
          // The stored time stays a sortable position time text, corrected like a new one's.
          stored->SetField(kTimeStamp, zkDateTime::TimeAsString(t));
          ++FiUpdated;
        }
        // A matched position is never added as new, whether it replaced the stored one or not.
        continue;
      }
      TGIS_Shape *added = FlayTmp->CreateShape(TGIS_ShapeType::Point);
      added->AddPart();
      added->AddPoint(P);
      for (const auto &[i, j] : copyFields) copyValue(*added, j, shp->GetFieldAt(i));
      zeroEmptyNumbers(*added);
      // Set after the copy, so that the corrected time, the recoded id and this run's user and
      // time win over the source's values.
      added->SetFieldAt(iTime, zkDateTime::TimeAsString(t));
      added->SetFieldAt(iNamn, id);
      added->SetFieldAt(iAv, user);
      added->SetFieldAt(iDen, now);
      // The first point starts the extent: while it is empty, P stands in for each side.
      running = GisExtent(std::min(running.IsEmpty() ? P.X : running.XMin, P.X),
                          std::min(running.IsEmpty() ? P.Y : running.YMin, P.Y),
                          std::max(running.IsEmpty() ? P.X : running.XMax, P.X),
                          std::max(running.IsEmpty() ? P.Y : running.YMax, P.Y));
      ++FiNew;
    }
    CanTerminate = false;
    if (Terminated()) {
      // Discards the edits made to stored shapes; the new positions are only in FlayTmp and go
      // with it.
      layDst->RevertShapes();
    } else {
      // Updates and new positions go into the file together or not at all.
      TGIS_SQLiteTransaction tr(*layDst);
      if (FiUpdated > 0) MasterForm->InfoStep(QStringLiteral("Sparar uppdaterade positioner i databasen ..."));
      // The temporary layer gets the extent gathered in the loop, which is also the area merged.
      FlayTmp->SetExtent(running);
      if (FiNew > 0) {
        MasterForm->InfoStep(QStringLiteral("Sparar nya positioner i databasen ..."));
        layDst->MergeLayer(*FlayTmp, running, TGIS_ShapeType::Point);
      }
      layDst->SaveAll();
      tr.Commit();
      if (notNumbers > 0) MasterForm->Log(QStringLiteral("Värden som inte är tal och sparats som 0: %1").arg(notNumbers));
      MasterForm->Log(QStringLiteral("Antal uppdaterade positioner: %1").arg(FiUpdated));
      MasterForm->Log(QStringLiteral("Antal nya positioner: %1").arg(FiNew));
      // Reached only when the commit has not thrown.
      TerminatedOk = true;
    }
  } catch (const Exception &e) {
    CanTerminate = false;
    layDst->RevertShapes();
    MasterForm->Log(e.Message());
  }
  // In a try of its own, so that a failure here is logged and the cleanup and close request still
  // follow.
  try {
    layDst->SetScope(oldScope);
  } catch (const Exception &e) {
    MasterForm->Log(e.Message());
  }
  FlayTmp.reset();
  // When run calls Execute, this request is handed over before Ended is set.
  if (!Terminated()) MasterForm->CloseRequest();
}
