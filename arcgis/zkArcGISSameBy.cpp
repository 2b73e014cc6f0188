// The uploads of the server tools (the season calendar and the sameby's record with its season
// description) and the private folders of the sameby features' attachments.
#include "arcgis/zkArcGISDataSet.h"
#include "arcgis/zkArcGISDefs.h"
#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "core/zkZip.h"
#include "plan/zkMinaAr.h"
#include "plan/zkSameByar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Wraps the attributes set on ds as an array of one feature. No geometry goes along, so an update
// sends attribute values alone.
QString sameByFeaturesJSON(const TzkArcGISDataSet &ds) {
  return QStringLiteral("[{\"attributes\": {") + ds.AttrAsJSON() + QStringLiteral("}}]");
}

// "M-D" without leading zeros.
QString sameByMonthDay(const TzkMittDatum &d) { return QStringLiteral("%1-%2").arg(d.Manad()).arg(d.Dag()); }

} // namespace

// Sends one update per season record on the server, filled from the normal year's entry with the
// same Arstid. False without login or a readable table; a table that opens with no records gives
// true.
bool TzkArcGISDefs::UpdateMyArsTider() {
  if (!Login() || !FtabArsTid) return false;
  const std::unique_ptr<TzkClientDataSet> cds = FtabArsTid->OpenTable4ConflictsArstid();
  if (!cds) return false;
  TzkMittAr *normal = zkRBPDefs && zkRBPDefs->MinaAr() ? zkRBPDefs->MinaAr()->NormalAr() : nullptr;
  const QString user = zkDefs ? zkDefs->UserName() : QString();
  TzkArcGISTable &tab = *FtabArsTid;
  bool ok = true;
  for (int row = 0; row < cds->RecordCount(); ++row) {
    // Several attributes below are set only under a condition, so the set is begun anew for each
    // record.
    tab.AttributeAsInit();
    tab.AttributeAsInteger(QStringLiteral("OBJECTID"), cds->Value(row, QStringLiteral("OBJECTID")).toLongLong());
    const QVariant arstid = cds->Value(row, QStringLiteral("Arstid"));
    // Without a normal year, or with a null Arstid, the loop is passed over: the record gets its
    // stamps but no season values.
    for (int i = 0; normal && !arstid.isNull() && i < normal->Count(); ++i) {
      const TzkMinArstid *at = normal->ItemsGet(i);
      if (int(at->ArsTid()) != arstid.toInt()) continue;
      tab.AttributeAsString(QStringLiteral("Aktiv"), at->Active() ? QStringLiteral("1") : QStringLiteral("0"));
      tab.AttributeAsString(QStringLiteral("Beskrivning"), at->ArsTidNamn());
      // A season from 15 April to 1 June goes up as Start 4-15 and Stopp 6-1; an inactive one
      // sends neither.
      if (at->Active()) {
        tab.AttributeAsString(QStringLiteral("Start"), sameByMonthDay(at->Period().Start()));
        tab.AttributeAsString(QStringLiteral("Stopp"), sameByMonthDay(at->Period().Stopp()));
      }
      break;
    }
    // The local clock written as if it were UTC, as every other stamp the program sends.
    const QString stamp = TzkArcGISDataSet::ArcGISDateTimeTo(zkDateTime::FromQt(now().toLocalTime()));
    // An existing GlobalId is left out of the update, so the record keeps its identity.
    if (cds->Value(row, QStringLiteral("GlobalId")).toString().isEmpty())
      tab.AttributeAsString(QStringLiteral("GlobalId"), TzkDefs::GUIDGetNew());
    // The creator is filled in only where the server has none; creation and change then carry the
    // same stamp.
    if (cds->Value(row, QStringLiteral("SkapadAv")).toString().isEmpty()) {
      tab.AttributeAsString(QStringLiteral("SkapadAv"), user);
      tab.AttributeAsString(QStringLiteral("SkapadDen"), stamp);
    }
    tab.AttributeAsString(QStringLiteral("AndradAv"), user);
    tab.AttributeAsString(QStringLiteral("AndradDen"), stamp);
    tab.AttributeAsString(QStringLiteral("Borttag"), QStringLiteral("0"));
    // A failed record does not stop the next one.
    ok = tab.FeatureUpdate(sameByFeaturesJSON(tab)) && ok;
  }
  return ok;
}

// Updates the records whose SameBy_Id is known here and attaches the zipped description. When the
// file does not exist, the record is still updated, without text or zip.
bool TzkArcGISDefs::UpdateMySameby(const QString &sArstidsBeskrivningPath) {
  if (!Login() || !FlaySameBy) return false;
  TzkSameByar *byar = zkRBPDefs ? zkRBPDefs->SameByar() : nullptr;
  if (!byar) return false;
  const std::unique_ptr<TzkClientDataSet> cds = FlaySameBy->OpenTable4Conflicts();
  if (!cds) return false;
  TzkArcGISLayer &lay = *FlaySameBy;
  TzkArcGISAttachments &att = lay.Attachments();
  int updated = 0;
  bool ok = true;
  for (int row = 0; row < cds->RecordCount(); ++row) {
    TzkSameBy *by = byar->Find(cds->Value(row, QStringLiteral("SameBy_Id")).toString());
    if (!by || by->IntId() <= 0) continue;
    TzkSameBy *cur = byar->CurrentBy() ? byar->CurrentBy() : by;
    // The upload list belongs to the layer and is shared by all rounds; a path left from one
    // record would go up with the next.
    att.Paths2UploadClear();
    const qint64 oid = cds->Value(row, QStringLiteral("OBJECTID")).toLongLong();
    lay.AttributeAsInit();
    lay.AttributeAsInteger(QStringLiteral("OBJECTID"), oid);
    lay.AttributeAsInteger(QStringLiteral("SameBy_Id"), by->IntId());
    if (cds->Value(row, QStringLiteral("ExtId")).toString() != by->ExtId())
      lay.AttributeAsString(QStringLiteral("ExtId"), by->ExtId());
    if (QFileInfo::exists(sArstidsBeskrivningPath)) {
      const QString text = TzkDefs::RTF2PlainText(sArstidsBeskrivningPath);
      if (!text.isEmpty() && zkDefs) {
        lay.AttributeAsString(QStringLiteral("Beskrivning"), text);
        const QString zip = zkDefs->TempDir() + u'/' + QFileInfo(cur->ArstidBeskrivningDefaultName()).completeBaseName() +
                            QStringLiteral(".zip");
        // A zip from an earlier run or round must go first: if packing failed, the existence test
        // below would queue the old one.
        QFile::remove(zip);
        // The description alone: other files of its base name (a copy, a PDF) stay at home.
        try {
          zkZip::ZipEntries(zip, {{sArstidsBeskrivningPath, QFileInfo(sArstidsBeskrivningPath).fileName()}});
        } catch (const std::exception &e) {
          FLog << QStringLiteral("Fel vid packning till %1: %2").arg(zip, QString::fromUtf8(e.what()));
        }
        if (QFileInfo::exists(zip)) att.Paths2UploadAdd(zip);
      }
    }
    if (!lay.FeatureUpdate(sameByFeaturesJSON(lay))) {
      // The request frame has shown every other failure already.
      if (FiRestCode == 400) ShowError(FsRestMessage);
      ok = false;
    } else {
      ++updated;
    }
    const QString feature = lay.URL() + QStringLiteral("/%1").arg(oid);
    att.Clear();
    att.Load(feature);
    if (!att.Paths2Upload().isEmpty()) ok = att.AttachmentsUpdate(feature) && ok;
    att.Paths2UploadClear();
  }
  // At least one record must have been updated: when no record matches a known sameby, ok is still
  // true but the result is false.
  return ok && updated > 0;
}

// Builds the path only and creates nothing. An empty result means that there is no usable folder,
// and callers must stop there.
QString TzkArcGISDefs::SameByFeatureFolder(const QString &sExtId, qint64 iObjectId) {
  if (!zkDefs || sExtId.trimmed().isEmpty()) return {};
  const QString temp = QDir::cleanPath(zkDefs->TempDir());
  const QString dir = QDir::cleanPath(temp + u'/' + TzkArcGISAttachments::LocalName(sExtId, iObjectId));
  // The folder is emptied: it must be a folder of its own right inside the private temporary folder.
  if (temp.isEmpty() || dir == temp || QFileInfo(dir).absolutePath() != QFileInfo(temp).absoluteFilePath()) return {};
  return dir;
}

// Empties the feature's folder and downloads its attachments there. The path comes back even when
// the download reports failure, so a caller must look at pbListed as well.
QString TzkArcGISDefs::SameByFeatureDownload(const QString &sExtId, qint64 iObjectId, bool *pbListed) {
  if (pbListed) *pbListed = false;
  const QString dir = SameByFeatureFolder(sExtId, iObjectId);
  if (dir.isEmpty() || !FlaySameBy) return {};
  // Removing a link takes away the link and not its target, so DelTree does not start from a link.
  if (QFileInfo(dir).isSymLink()) QFile::remove(dir);
  TzkDefs::DelTree(dir);
  const bool listed = FlaySameBy->ServerAttachmentsDownLoad(dir, true, iObjectId);
  if (pbListed) *pbListed = listed;
  return dir;
}
