#include "consultation/zkRBPReplicaConflicts.h"

#include "consultation/zkReplicaJournal.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkException.h"
#include "core/zkMessages.h"
#include "core/zkSplash.h"
#include "editing/zkEditingHooks.h"
#include "kit/GisFileSet.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "kit/GisValue.h"
#include "plan/zkArstider.h"
#include "plan/zkRBPDefsPlan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace {

const QString kConflictId = QStringLiteral("ID");
const QString kNoDate = QStringLiteral("****-**-**");

QString dateText(const QDateTime &d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : kNoDate; }

// A missing date counts as the earliest.
bool laterThan(const QDateTime &a, const QDateTime &b) { return a.isValid() && (!b.isValid() || a > b); }

QDateTime fieldDate(const TGIS_Shape &shp, const QString &sField) {
  const int field = shp.FindField(sField);
  if (field < 0) return {};
  const QVariant v = shp.GetFieldAt(field);
  if (v.isNull()) return {};
  if (v.metaType().id() == QMetaType::QDate) return v.toDate().startOfDay();
  if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime();
  const QString s = v.toString().trimmed();
  return s.isEmpty() ? QDateTime() : GisValueAsDateTime(v);
}

QString valueText(const QVariant &v) {
  if (v.metaType().id() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
  if (v.metaType().id() == QMetaType::QDateTime) {
    const QDateTime t = v.toDateTime();
    return t.toString(t.time() == QTime(0, 0) ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
  }
  return v.toString().trimmed();
}

bool isNumber(const QVariant &v) {
  const int id = v.typeId();
  return id == QMetaType::LongLong || id == QMetaType::Int || id == QMetaType::Double;
}

// Whether a trimmed text can read as a number: QString::toDouble takes nothing that starts
// otherwise than with a digit, a sign (also U+2212), a point, "inf" or "nan".
bool mayBeNumber(const QString &s) {
  const char16_t c = s.front().unicode();
  return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'\u2212' || c == u'i' || c == u'I' ||
         c == u'n' || c == u'N';
}

// A valid date or date-time as its text (valueText) tells it: the day, and the second unless it
// is midnight; false when it is none.
bool dateParts(const QVariant &v, QDate &day, int &second) {
  if (v.typeId() == QMetaType::QDate) {
    day = *static_cast<const QDate *>(v.constData());
    second = -1;
    return day.isValid();
  }
  if (v.typeId() != QMetaType::QDateTime) return false;
  const QDateTime &t = *static_cast<const QDateTime *>(v.constData());
  if (!t.isValid()) return false;
  day = t.date();
  const QTime time = t.time();
  second = time == QTime(0, 0) ? -1 : time.hour() * 3600 + time.minute() * 60 + time.second();
  return true;
}

// Equal as the list shows them: texts that both read as numbers by their numbers, else by their
// texts, an empty one only to an empty one.
bool sameValue(const QVariant &a, const QVariant &b) {
  // Numbers are written in their shortest text that reads back exactly; a date's text never
  // reads as a number.
  if (isNumber(a) && isNumber(b)) return a.toDouble() == b.toDouble();
  QDate da, db;
  int ta = 0, tb = 0;
  if (dateParts(a, da, ta) && dateParts(b, db, tb)) return da == db && ta == tb;
  const QString sa = valueText(a), sb = valueText(b);
  if (sa.isEmpty() || sb.isEmpty()) return sa.isEmpty() && sb.isEmpty();
  if (!mayBeNumber(sa) || !mayBeNumber(sb)) return sa == sb;
  bool na = false, nb = false;
  const double xa = sa.toDouble(&na), xb = sb.toDouble(&nb);
  if (na && nb) return xa == xb;
  return sa == sb;
}

bool sameGeometry(const TGIS_Shape &a, const TGIS_Shape &b) {
  if (a.ShapeType() != b.ShapeType() || a.GetNumParts() != b.GetNumParts() || a.GetNumPoints() != b.GetNumPoints())
    return false;
  // The points straight from the geometry, Z as GetPoint3D gives it (0 without one).
  const TGIS_GeometryView va = a.GeometryView(), vb = b.GeometryView();
  const auto z = [](const TGIS_GeometryView &v, size_t i) {
    const bool has = v.ZM && (v.Dim == TGIS_DimensionType::XYZ || v.Dim == TGIS_DimensionType::XYZM);
    return has ? v.ZM[i * size_t(GisZMStride(v.Dim))] : 0.0;
  };
  for (int part = 0; part < a.GetNumParts(); ++part) {
    const int n = a.GetPartSize(part);
    if (n != b.GetPartSize(part)) return false;
    const size_t sa = va.PartStart(uint32_t(part)), sb = vb.PartStart(uint32_t(part));
    for (size_t i = 0; i < size_t(n); ++i) {
      const TGIS_Point &pa = va.Points[sa + i], &pb = vb.Points[sb + i];
      if (pa.X != pb.X || pa.Y != pb.Y || z(va, sa + i) != z(vb, sb + i)) return false;
    }
  }
  return true;
}

QString fileNameOf(const TGIS_LayerVector &lay) { return QFileInfo(lay.Path()).fileName(); }

const QString kGuid = QStringLiteral("GUID");
const QString kBothLine =
    QStringLiteral("Ändrad på båda ställen sedan klienten senast fick serverns data: kryssa i för att föra över "
                   "klientens version, annars behålls serverns.");


// Every field of b's layer that a also has holds the same value, "ID" left out.
bool sameFieldsButId(const TGIS_Shape &a, const TGIS_Shape &b) {
  const TGIS_FieldList &flds = b.Fields();
  for (int i = 0; i < flds.Count(); ++i) {
    const QString &name = flds.At(i).Name;
    if (name.compare(kConflictId, Qt::CaseInsensitive) == 0 || a.FindField(name) < 0) continue;
    if (!sameValue(b.GetFieldAt(i), a.GetField(name))) return false;
  }
  return true;
}

// When the client last received the server's data: the stamp of the newest of its folders
// moved aside by a run; invalid when it has none.
QDateTime lastRefresh(const QString &srcDir) {
  const QStringList aside = TzkReplicaConflicts::AsideDirs(srcDir);
  if (aside.isEmpty()) return {};
  return QDateTime::fromString(aside.last().right(15), QStringLiteral("yyyyMMdd.hhmmss"));
}

// For each field of a server record, the index of the client record's field of that name (-1:
// none), worked out once for each pair of field lists.
class TFieldMap {
public:
  const std::vector<int> &Of(const TGIS_Shape &dst, const TGIS_Shape &src) {
    const TGIS_FieldList *d = &dst.Fields(), *s = &src.Fields();
    if (d != FDst || s != FSrc) {
      FDst = d;
      FSrc = s;
      FMap.clear();
      for (int i = 0; i < d->Count(); ++i) FMap.push_back(s->Find(d->At(i).Name));
    }
    return FMap;
  }

private:
  const TGIS_FieldList *FDst = nullptr;
  const TGIS_FieldList *FSrc = nullptr;
  std::vector<int> FMap;
};

// See TzkReplicaConflict::HasShapeChanged.
TzkReplicaConflictType classify(const TGIS_Shape *src, const TGIS_Shape *dst, const QDateTime &srcDate,
                                const QDateTime &dstDate, TFieldMap &fields) {
  if (!src || !dst) return dst ? rctSrcDeleted : src ? rctSrcInserted : rctNone;
  const bool dstWins = laterThan(dstDate, srcDate);
  if (!sameGeometry(*src, *dst)) return dstWins ? rctDstChangedShape : rctSrcChangedShape;
  const std::vector<int> &map = fields.Of(*dst, *src);
  for (size_t i = 0; i < map.size(); ++i)
    if (map[i] >= 0 && !sameValue(dst->GetFieldAt(int(i)), src->GetFieldAt(map[i])))
      return dstWins ? rctDstChangedAttr : rctSrcChangedAttr;
  return rctNone;
}

// The first record of each server id in a layer, made once per layer and Build.
class TIdIndex {
public:
  TGIS_Shape *Find(TGIS_LayerVector *lay, qint64 id) {
    if (!lay) return nullptr;
    auto it = FIndex.find(lay);
    if (it == FIndex.end()) {
      QHash<qint64, TGIS_Uid> ids;
      if (lay->FindField(kConflictId) >= 0)
        for (TGIS_Shape *shp : lay->Loop())
          if (const qint64 i = TzkReplicaConflicts::RecordId(shp); !ids.contains(i)) ids.insert(i, shp->Uid());
      it = FIndex.emplace(lay, std::move(ids)).first;
    }
    const auto found = it->second.constFind(id);
    return found == it->second.constEnd() ? nullptr : lay->GetShape(*found);
  }

private:
  std::map<TGIS_LayerVector *, QHash<qint64, TGIS_Uid>> FIndex;
};

std::unique_ptr<TGIS_LayerVector> displayLayer(const QString &sName, TGIS_Color fill, TGIS_Color outline, int width) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->SetName(sName);
  lay->Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon, TGIS_DimensionType::XY);
  lay->SetSupportedShapes({TGIS_ShapeType::Point, TGIS_ShapeType::Arc, TGIS_ShapeType::Polygon});
  TGIS_ParamsSectionVector *p = lay->Params();
  p->Area.Color = fill;
  p->Area.Pattern = TGIS_BrushStyle::Clear;
  p->Area.OutlineColor = outline;
  p->Area.OutlineWidth = width;
  lay->SetTransparency(50);
  return lay;
}

void emptyLayer(TGIS_LayerVector *lay) {
  std::vector<TGIS_Uid> uids;
  for (TGIS_Shape *shp : lay->Loop()) uids.push_back(shp->Uid());
  for (TGIS_Uid uid : uids) lay->Delete(uid);
}

void addCopy(TGIS_LayerVector *lay, const TGIS_Shape *shp) {
  if (shp) lay->AddShape(*shp, false);
}

// The "årstid*.rtf" files of a folder, ignoring case, and the newest of them (the first on a tie).
QFileInfo newestDoc(const QStringList &sDirs) {
  QFileInfo best;
  for (const QString &dir : sDirs)
    for (const QFileInfo &fi : QDir(dir).entryInfoList({QStringLiteral("årstid*.rtf")}, QDir::Files, QDir::Name))
      if (!best.exists() || fi.lastModified() > best.lastModified()) best = fi;
  return best;
}

class TSplashLine {
public:
  TSplashLine(TzkSplash &Progress, const QString &sMsg) : FSplash(Progress) {
    FSplash.ShowMsg(sMsg);
    FSplash.show();
  }
  ~TSplashLine() { FSplash.hide(); }

private:
  TzkSplash &FSplash;
};

}  // namespace

// ---- TzkReplicaConflict

TzkReplicaConflict::TzkReplicaConflict() = default;
TzkReplicaConflict::~TzkReplicaConflict() = default;

void TzkReplicaConflict::SetShpSrc(std::unique_ptr<TGIS_Shape> Value) { FshpSrc = std::move(Value); }
void TzkReplicaConflict::SetShpDst(std::unique_ptr<TGIS_Shape> Value) { FshpDst = std::move(Value); }

QString TzkReplicaConflict::TypeText(TzkReplicaConflictType Type) {
  switch (Type) {
    case rctNone: return QStringLiteral("Ingen konflikt");
    case rctSrcDeleted: return QStringLiteral("Borttagen på klienten");
    case rctSrcInserted: return QStringLiteral("Skapad på klienten");
    case rctSrcChangedAttr: return QStringLiteral("Attribut ändrat på klienten");
    case rctDstChangedAttr: return QStringLiteral("Attribut ändrat på servern");
    case rctSrcChangedShape: return QStringLiteral("Geometri ändrad på klienten");
    case rctDstChangedShape: return QStringLiteral("Geometri ändrad på servern");
    case rctSrcDescrDocNew: return QStringLiteral("Årstidsbeskrivning skapad på klienten");
    case rctSrcDescrDocChanged: return QStringLiteral("Årstidsbeskrivning ändrad på klienten");
  }
  return {};
}

QString TzkReplicaConflict::Text() const {
  if (FType == rctDstChangedAttr || FType == rctDstChangedShape)
    return QStringLiteral("ändrad på båda ställen – serverns nyare version behålls");
  if (FbBoth) {
    if (FType == rctSrcDeleted) return QStringLiteral("Borttagen på klienten men ändrad på servern");
    if (FType == rctSrcDescrDocChanged) return QStringLiteral("Årstidsbeskrivning ändrad på både klienten och servern");
    return QStringLiteral("Ändrad på både klienten och servern");
  }
  return TypeText(FType);
}

bool TzkReplicaConflict::CanCarry() const {
  return FType != rctNone && FType != rctDstChangedAttr && FType != rctDstChangedShape;
}

TzkReplicaConflictType TzkReplicaConflict::HasShapeChanged() {
  TFieldMap fields;
  FType = classify(FshpSrc.get(), FshpDst.get(), FSrcDate, FDstDate, fields);
  return FType;
}

QString TzkReplicaConflict::Date() const {
  if (!FSrcDate.isValid() && !FDstDate.isValid()) return {};
  return dateText(FSrcDate) + QStringLiteral(" / ") + dateText(FDstDate);
}

QString TzkReplicaConflict::BuildComment() const {
  QStringList lines;
  if (FshpSrc && FshpDst) {
    const TGIS_FieldList &flds = FshpDst->Fields();
    for (int i = 0; i < flds.Count(); ++i) {
      const QString &name = flds.At(i).Name;
      if (FshpSrc->FindField(name) < 0) continue;
      const QVariant dst = FshpDst->GetFieldAt(i), src = FshpSrc->GetField(name);
      lines << (sameValue(dst, src) ? QStringLiteral("%1: %2").arg(name, valueText(src))
                                    : QStringLiteral("%1: %2 -> %3").arg(name, valueText(dst), valueText(src)));
    }
  } else if (const TGIS_Shape *one = FshpSrc ? FshpSrc.get() : FshpDst.get()) {
    const TGIS_FieldList &flds = one->Fields();
    for (int i = 0; i < flds.Count(); ++i)
      lines << QStringLiteral("%1: %2").arg(flds.At(i).Name, valueText(one->GetFieldAt(i)));
  }
  return lines.join(u'\r');
}

// ---- TzkReplicaConflicts

TzkReplicaConflicts::TzkReplicaConflicts()
    : TzkReplicaConflicts(zkDefs && zkDefs->Env() ? zkDefs->Env()->DataRoot4RBRPlanMinBy() : QString()) {}

TzkReplicaConflicts::TzkReplicaConflicts(const QString &sHomeDir)
    : FsHomeDir(sHomeDir),
      FlayConflictsSrcOwn(displayLayer(QStringLiteral("Klient"), TGIS_Color(0xFFFF0000u), TGIS_Color(0xFFFFFF00u), 50)),
      FlayConflictsDstOwn(displayLayer(QStringLiteral("Server"), TGIS_Color(0xFF008000u), TGIS_Color(0xFFD3D3D3u), 25)),
      FlayConflictsSrc(FlayConflictsSrcOwn.get()),
      FlayConflictsDst(FlayConflictsDstOwn.get()) {}

TzkReplicaConflicts::~TzkReplicaConflicts() = default;

void TzkReplicaConflicts::Clear() { FItems.clear(); }

QString TzkReplicaConflicts::BaselineDir(const QString &srcDir) {
  return QDir::cleanPath(QFileInfo(srcDir).absoluteFilePath()) + QStringLiteral(".~mottaget");
}

QStringList TzkReplicaConflicts::AsideDirs(const QString &srcDir) {
  static const QRegularExpression stamp(QStringLiteral("^\\.[0-9]{8}\\.[0-9]{6}$"));
  const QFileInfo fi(srcDir);
  const QString name = fi.fileName();
  std::vector<std::pair<QString, QString>> found;  // stamp, folder
  for (const QString &entry : QDir(fi.absolutePath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (entry.size() == name.size() + 16 && entry.startsWith(name) &&
        stamp.match(entry.mid(name.size())).hasMatch())
      found.emplace_back(entry.right(15), fi.absolutePath() + u'/' + entry);
  std::sort(found.begin(), found.end());
  QStringList out;
  for (const auto &f : found) out << f.second;
  return out;
}

bool TzkReplicaConflicts::SameContent(const QString &sA, const QString &sB) {
  QFile fa(sA), fb(sB);
  if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) return false;
  return fa.readAll() == fb.readAll();
}

std::unique_ptr<TGIS_LayerVector> TzkReplicaConflicts::TakeLayerConflictsSrc() { return std::move(FlayConflictsSrcOwn); }
std::unique_ptr<TGIS_LayerVector> TzkReplicaConflicts::TakeLayerConflictsDst() { return std::move(FlayConflictsDstOwn); }
void TzkReplicaConflicts::FreeLayers(TzkReplicaLayers &lstLayer) { lstLayer.clear(); }

qint64 TzkReplicaConflicts::RecordId(const TGIS_Shape *Shp) {
  const int field = Shp ? Shp->FindField(kConflictId) : -1;
  if (field < 0) return 0;
  const QVariant v = Shp->GetFieldAt(field);
  return v.isNull() ? 0 : qint64(std::llround(v.toDouble()));
}

TGIS_Shape *TzkReplicaConflicts::SameRecord(TGIS_LayerVector *lay, const TGIS_Shape &Src, bool bUnnumbered) {
  if (!lay) return nullptr;
  const bool guids = Src.FindField(kGuid) >= 0 && lay->FindField(kGuid) >= 0;
  const QString guid = guids ? Src.GetFieldAsString(kGuid).trimmed() : QString();
  if (guids && guid.isEmpty()) return nullptr;
  for (TGIS_Shape *shp : lay->Loop()) {
    if (bUnnumbered && RecordId(shp) >= 1) continue;
    if (guids ? shp->GetFieldAsString(kGuid).trimmed() == guid : sameGeometry(Src, *shp) && sameFieldsButId(Src, *shp))
      return shp;
  }
  return nullptr;
}

void TzkReplicaConflicts::append(std::unique_ptr<TzkReplicaConflict> c) {
  c->SetComment(c->Both() ? kBothLine + u'\r' + c->BuildComment() : c->BuildComment());
  addCopy(FlayConflictsSrc, c->ShpSrc());
  addCopy(FlayConflictsDst, c->ShpDst());
  FItems.push_back(std::move(c));
}

QStringList TzkReplicaConflicts::PlanFiles(const QString &sRoot) {
  QStringList out;
  for (const auto &typ : TzkRBPDefsPlan::BetesLandsTyper().Items())
    for (const auto &at : TzkRBPDefsPlan::Arstider().Items())
      out << zkPathIgnoringCase(sRoot, typ->DirNamn() + u'/' + typ->DirNamn() + u'_' + at->DirNamn() + QStringLiteral(".shp"));
  out << zkPathIgnoringCase(sRoot, QStringLiteral("Punkter/Punkter.shp"));
  return out;
}

void TzkReplicaConflicts::BuildLayers(const QString &sRoot, TzkReplicaLayers &lstLayer) {
  FreeLayers(lstLayer);
  const TGIS_FolderListingScope listing;  // each folder's names read once
  for (const QString &path : PlanFiles(sRoot)) AddLayer(path, lstLayer);
}

void TzkReplicaConflicts::AddLayer(QString sPath, TzkReplicaLayers &lstLayer) {
  // A save stopped before its new files were in place must not hide the layer.
  if (QString error; !zkReplicaSetRecover(sPath, error)) throw Exception(error);
  if (!QFileInfo(sPath).isFile()) return;
  auto lay = std::make_unique<TzkReplicaLayerSHP>();
  lay->SetPath(sPath);
  try {
    lay->Open();
  } catch (const std::exception &) {
    return;  // a file that does not open is left out
  }
  if (lay->IsOpened()) lstLayer.push_back(std::move(lay));
}

TGIS_LayerVector *TzkReplicaConflicts::Search4Layer(const TzkReplicaLayers &lstLayer, const QString &sFileName) {
  for (auto it = lstLayer.rbegin(); it != lstLayer.rend(); ++it)
    if (fileNameOf(**it).compare(sFileName, Qt::CaseInsensitive) == 0) return it->get();
  return nullptr;
}

int TzkReplicaConflicts::Build(const QString &srcDir, TzkRBPReplicaShpBase *ReplicaShp, TzkSplash &Progress) {
  Clear();
  emptyLayer(FlayConflictsSrc);
  emptyLayer(FlayConflictsDst);
  FsError.clear();
  FbClientKeeps = false;
  FlstKept.clear();
  FsDescrDocOwn.clear();
  TSplashLine splash(Progress, QStringLiteral("Söker efter förändringar på klienten ..."));
  TIdIndex index;
  TFieldMap baseFields;
  const auto fail = [this](const std::exception &e) {
    Clear();
    FsError = QString::fromUtf8(e.what());
    MessageDlgLocalized(FsError, mtError, {mbOK});
  };

  // Without a copy of what the client received: a server version newer than the client's meets a
  // client change only when the client changed the record after it last received the server's
  // data, as far as the day of its newest moved-aside folder tells.
  const QDateTime refreshed = lastRefresh(srcDir);
  const auto changedSinceRefresh = [&](const QDateTime &date) {
    return refreshed.isValid() && date.isValid() && date >= refreshed.date().startOfDay();
  };
  try {
    if (ReplicaShp && ReplicaShp->IsOpened())
      for (TGIS_Shape *pt : ReplicaShp->Loop()) {
        const QString file = pt->GetFieldAsString(QStringLiteral("FileName")).trimmed();
        const qint64 id = RecordId(pt);
        // A deletion that was undone on the client.
        if (index.Find(Search4Layer(FlstLayersSrc, file), id)) continue;
        const TGIS_Shape *dst = index.Find(Search4Layer(FlstLayersDst, file), id);
        if (!dst) continue;
        auto c = std::make_unique<TzkReplicaConflict>();
        c->SetConflictType(rctSrcDeleted);
        c->SetLayer(file);
        c->SetShpDst(dst->CreateCopy());
        const bool punkter = file.compare(QStringLiteral("Punkter.shp"), Qt::CaseInsensitive) == 0;
        if (!FsDateField.isEmpty()) {
          c->SetDateSrc(fieldDate(*pt, QStringLiteral("Date")));
          c->SetDateDst(fieldDate(*dst, FsDateField));
        } else {
          c->SetDateDst(fieldDate(*dst, punkter ? QStringLiteral("AndrDatum") : QStringLiteral("Datum")));
        }
        // The server changed what the client deleted.
        if (const TGIS_Shape *base = index.Find(Search4Layer(FlstLayersBase, file), id))
          c->SetBoth(classify(dst, base, {}, {}, baseFields) != rctNone);
        else
          c->SetBoth(changedSinceRefresh(c->DateDst()));  // the deletion is since the refresh
        append(std::move(c));
      }
  } catch (const std::exception &e) {
    fail(e);
  }

  TFieldMap fields, srcBaseFields;
  try {
    for (const auto &src : FlstLayersSrc) {
      const QString file = fileNameOf(*src);
      TGIS_LayerVector *dstLay = Search4Layer(FlstLayersDst, file);
      TGIS_LayerVector *baseLay = Search4Layer(FlstLayersBase, file);
      const QString dateFld = !FsDateField.isEmpty()                                ? FsDateField
                              : src->FindField(QStringLiteral("AndrDatum")) >= 0 ? QStringLiteral("AndrDatum")
                                                                                 : QStringLiteral("Datum");
      // GUIDs the client's numbered records hold: a piece of one of them is no copy of it.
      // Gathered when the first record without a server id asks.
      std::optional<QSet<QString>> numberedGuids;
      const auto numbered = [&]() -> const QSet<QString> & {
        if (!numberedGuids) {
          numberedGuids.emplace();
          if (src->FindField(kGuid) >= 0)
            for (TGIS_Shape *shp : src->Loop())
              if (RecordId(shp) >= 1) numberedGuids->insert(shp->GetFieldAsString(kGuid).trimmed());
        }
        return *numberedGuids;
      };
      for (TGIS_Shape *shp : src->Loop()) {
        const qint64 id = RecordId(shp);
        const TGIS_Shape *dst = nullptr;
        // Records are compared where they lie; only a listed one, or one given its server id
        // here, is copied.
        std::unique_ptr<TGIS_Shape> copy;
        const auto guid = [&] { return numbered().isEmpty() ? QString() : shp->GetFieldAsString(kGuid).trimmed(); };
        if (id >= 1) {
          // Gone from the server: not carried back, but kept aside unless the client's record is
          // the one it received.
          dst = index.Find(dstLay, id);
          if (!dst) {
            const TGIS_Shape *base = index.Find(baseLay, id);
            if (!base || classify(shp, base, {}, {}, srcBaseFields) != rctNone) {
              FbClientKeeps = true;
              FlstKept.push_back({src->Path(), id, true});
            }
            continue;
          }
        } else if (const TGIS_Shape *same = SameRecord(dstLay, *shp, false);
                   same && RecordId(same) >= 1 && (guid().isEmpty() || !numbered().contains(guid()))) {
          // Carried before without the client learning the server's id.
          dst = same;
          copy = shp->CreateCopy();
          copy->SetField(kConflictId, RecordId(same));
        }
        const QDateTime srcDate = fieldDate(*shp, dateFld);
        const QDateTime dstDate = dst ? fieldDate(*dst, dateFld) : QDateTime();
        const TGIS_Shape *rec = copy ? copy.get() : shp;
        // Which way the two differ, dates aside.
        TzkReplicaConflictType t = classify(rec, dst, {}, {}, fields);
        if (t == rctNone) continue;
        bool both = false;
        if (const TGIS_Shape *base = dst ? index.Find(baseLay, RecordId(rec)) : nullptr) {
          // The client changed what differs only when its record is not the one it received.
          if (classify(rec, base, {}, {}, srcBaseFields) == rctNone) continue;
          both = classify(dst, base, {}, {}, baseFields) != rctNone;
        } else if (dst && laterThan(dstDate, srcDate)) {
          // No copy can tell: the newer side by date. The server's newer version stays; the
          // client's is kept aside, and listed only when the client changed it after its refresh.
          FbClientKeeps = true;
          if (!changedSinceRefresh(srcDate)) {
            FlstKept.push_back({src->Path(), RecordId(rec), false});
            continue;
          }
          both = true;
        } else if (dst && refreshed.isValid() && (!laterThan(srcDate, dstDate) || changedSinceRefresh(dstDate))) {
          // Days that cannot tell, or both records dated since the client last received the
          // server's data (a day cannot order edits within the refresh day): either side may
          // have changed it since, so the user decides, the server's version standing.
          both = true;
        }
        auto c = std::make_unique<TzkReplicaConflict>();
        c->SetBoth(both);
        c->SetLayer(file);
        c->SetShpSrc(copy ? std::move(copy) : shp->CreateCopy());
        c->SetDateSrc(srcDate);
        if (dst) {
          c->SetShpDst(dst->CreateCopy());
          c->SetDateDst(dstDate);
        }
        c->SetConflictType(t);
        append(std::move(c));
      }
    }
  } catch (const std::exception &e) {
    fail(e);
    return 0;
  }
  return Count();
}

void TzkReplicaConflicts::Search4Docs(const QString &sRoot) {
  const QString parent = QFileInfo(sRoot).absolutePath();
  const QFileInfo src = newestDoc({QFileInfo(parent).absolutePath(), parent});
  const QFileInfo dst = newestDoc({QFileInfo(FsHomeDir).absolutePath()});
  // A copy of the server's description with a newer file time is no change; what the client
  // changed is told by the copy it received, else by the newer time.
  bool counts = src.exists() && !(dst.exists() && TzkReplicaConflicts::SameContent(src.absoluteFilePath(), dst.absoluteFilePath()));
  bool both = false;
  const QString base = BaselineDir(sRoot) + u'/';
  const bool told = counts && QFileInfo(base + src.fileName()).isFile();
  if (told) {
    counts = !TzkReplicaConflicts::SameContent(src.absoluteFilePath(), base + src.fileName());
    both = counts && dst.exists() && !TzkReplicaConflicts::SameContent(dst.absoluteFilePath(), base + dst.fileName());
  }
  // The client's own, listed or not: no copy tells otherwise.
  FsDescrDocOwn = counts ? src.absoluteFilePath() : QString();
  if (!told && counts && dst.exists() && src.lastModified() <= dst.lastModified()) {
    counts = false;
    FbClientKeeps = true;  // the server's replaces it; it stays with the client's moved folder
  }
  FsDescrDocSrc = counts ? src.absoluteFilePath() : QString();
  FsDescrDocDst = dst.exists() ? dst.absoluteFilePath() : QString();
  if (!counts) return;
  auto c = std::make_unique<TzkReplicaConflict>();
  c->SetBoth(both);
  c->SetDateSrc(src.lastModified());
  QStringList lines{QStringLiteral("Årstidsbeskrivning på klient: %1").arg(FsDescrDocSrc)};
  if (dst.exists()) {
    c->SetConflictType(rctSrcDescrDocChanged);
    c->SetDateDst(dst.lastModified());
    lines << QStringLiteral("Årstidsbeskrivning på server: %1").arg(FsDescrDocDst);
  } else {
    c->SetConflictType(rctSrcDescrDocNew);
  }
  lines << QStringLiteral("Datum: %1").arg(c->Date());
  if (both) lines.prepend(kBothLine);
  c->SetComment(lines.join(u'\r'));
  FItems.push_back(std::move(c));
}

void TzkReplicaConflicts::SaveLayers(TzkReplicaLayers &lstLayer, QStringList *pBackups) {
  std::vector<TGIS_LayerVector *> dirty;
  for (const auto &lay : lstLayer)
    if (lay->MustSave()) dirty.push_back(lay.get());
  // Every backup is made before the first layer changes, so that a refused one changes nothing.
  for (TGIS_LayerVector *lay : dirty) {
    const QFileInfo fi(lay->Path());
    const QDir bck(fi.absolutePath() + QStringLiteral("/RBPBck"));
    const QStringList filter{fi.completeBaseName() + QStringLiteral("_*.") + fi.suffix()};
    const QStringList before = bck.entryList(filter, QDir::Files);
    if (!TzkDefs::LayerBackup(lay, QStringLiteral("RBPBck")))
      throw Exception(QStringLiteral("Kan inte säkerhetskopiera %1").arg(lay->Path()));
    if (pBackups)
      for (const QString &name : bck.entryList(filter, QDir::Files))
        if (!before.contains(name)) *pBackups << lay->Path() + u'\t' + bck.filePath(name);
  }
  // Copies of the files as they are put back the layers already saved when a later save fails:
  // the server's plan takes the client's changes as a whole or not at all, so a second run
  // cannot add them twice.
  QTemporaryDir keep;
  if (!keep.isValid()) throw Exception(QStringLiteral("Kan inte spara serverns renbruksplan: ingen tillfällig mapp"));
  std::vector<std::vector<std::pair<QString, QString>>> copies(dirty.size());
  for (size_t i = 0; i < dirty.size(); ++i)
    for (const QString &file : TzkDefs::LayerFileSet(dirty[i]->Path())) {
      if (!QFileInfo(file).isFile()) continue;
      const QString copy = keep.filePath(QStringLiteral("%1_%2").arg(i).arg(QFileInfo(file).fileName()));
      if (!QFile::copy(file, copy)) throw Exception(QStringLiteral("Kan inte säkerhetskopiera %1").arg(file));
      copies[i].emplace_back(copy, file);
    }
  size_t saved = 0;
  try {
    for (; saved < dirty.size(); ++saved) {
      TGIS_LayerVector *lay = dirty[saved];
      bool any = false;
      for (TGIS_Shape *shp : lay->Loop()) {
        Q_UNUSED(shp);
        any = true;
        break;
      }
      if (any)
        lay->RecalcExtent();
      else
        lay->SetExtent(GisNoWorld());
      lay->SaveAll();
    }
  } catch (...) {
    // The failed layer's save leaves its files as they were; those saved before it go back.
    for (size_t i = 0; i < saved; ++i)
      for (const auto &[copy, file] : copies[i]) {
        QFile::remove(file);
        QFile::copy(copy, file);
      }
    throw;
  }
}
