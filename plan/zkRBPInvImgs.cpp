#include "plan/zkRBPInvImgs.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "plan/zkImageMetaData.h"
#include "plan/zkRBPDefsPlan.h"
#include "platform/Exif.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <numbers>

namespace {

QString fieldText(const TGIS_Shape &shp, const QString &name) {
  return shp.FindField(name) >= 0 ? shp.GetFieldAsString(name).trimmed() : QString();
}

// The entry of a folder with this name, compared without case as the plan's files always were;
// empty when there is none.
QString entryNoCase(const QString &sDir, const QString &sName) {
  const QDir dir(sDir);
  if (dir.exists(sName)) return dir.filePath(sName);
  const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QString &e : entries)
    if (e.compare(sName, Qt::CaseInsensitive) == 0) return dir.filePath(e);
  return {};
}

QString sidecarOf(const QString &sPath) {
  const QFileInfo side(TzkImageMetaData::SidecarPath(sPath));
  return entryNoCase(side.absolutePath(), side.fileName());
}

QString canonicalFolder(const QString &sPath) { return QFileInfo(QFileInfo(sPath).absolutePath()).canonicalFilePath(); }

QString extensionOf(const QString &sPath) {
  const QString suffix = QFileInfo(sPath).suffix();
  return suffix.isEmpty() ? QString() : u'.' + suffix;
}

// A move within the image folder, a copy from elsewhere.
bool storeFile(const QString &sSrc, const QString &sDst, bool bWithinFolder) {
  return bWithinFolder ? QFile::rename(sSrc, sDst) : TzkDefs::CopyFile(sSrc, sDst);
}

// Another image of the folder that would share the sidecar of sImage (the same name with another
// extension): a photo stored there would read that image's direction, or overwrite it.
bool sidecarShared(const QString &sDir, const QString &sImage) {
  const QString side = QFileInfo(TzkImageMetaData::SidecarPath(QDir(sDir).filePath(sImage))).fileName();
  const QStringList entries = QDir(sDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QString &e : entries) {
    if (QFileInfo(e).suffix().compare(QLatin1String("zkimd"), Qt::CaseInsensitive) == 0) continue;
    if (QFileInfo(TzkImageMetaData::SidecarPath(QDir(sDir).filePath(e))).fileName().compare(side, Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

// Puts the sidecar sSide of a photo (none: empty) beside the photo's new path sDst, before the
// photo goes there. A sidecar already there belongs to no photo (the number was free): it goes
// to the trash, so that it never lends the photo its direction and a direction is never lost
// for good. False when that could not be done: nothing has moved then. sPlaced gets the
// sidecar's new path (empty when the photo has none).
bool placeSidecar(const QString &sSide, const QString &sDst, bool bWithinFolder, QString &sPlaced) {
  sPlaced.clear();
  const QFileInfo want(TzkImageMetaData::SidecarPath(sDst));
  const QString there = sidecarOf(sDst);
  const QString target = there.isEmpty() ? want.absoluteFilePath() : there;
  if (QFileInfo(target).isDir()) return false;
  if (!there.isEmpty() && !TzkDefs::MoveToTrash(there)) return false;
  if (sSide.isEmpty()) return true;
  if (!storeFile(sSide, target, bWithinFolder)) return false;
  sPlaced = target;
  return true;
}

// Takes back a sidecar placed for a photo that then could not follow: moved back within the
// folder, a copy removed (its original is still where it came from).
void unplaceSidecar(const QString &sSide, const QString &sPlaced, bool bWithinFolder) {
  if (sPlaced.isEmpty()) return;
  if (bWithinFolder) QFile::rename(sPlaced, sSide);
  else QFile::remove(sPlaced);
}

}  // namespace

TzkRBPInvImgs &RBPInvImgs() {
  static TzkRBPInvImgs list;
  return list;
}

TzkRBPInvImg *TzkRBPInvImgs::Find(const QString &sPath) const {
  for (const auto &img : FItems)
    if (img->Path().compare(sPath, Qt::CaseInsensitive) == 0) return img.get();
  return nullptr;
}

void TzkRBPInvImgs::searchPrefix(const QString &sDir, const QString &sPrefix, bool bRaw) {
  // The entries "<prefix>_*" compared as text, so that characters of a point's name that a
  // wildcard would read ("*", "?") only ever match themselves; a name that would reach another
  // folder is refused.
  if (bRaw && (sPrefix.contains(u'/') || sPrefix.contains(u'\\') || sPrefix.contains(QLatin1String(".."))))
    return;
  const QString start = sPrefix + u'_';
  const QStringList entries = QDir(sDir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                   QDir::Name | QDir::IgnoreCase);
  for (const QString &name : entries) {
    if (!name.startsWith(start, Qt::CaseInsensitive)) continue;
    if (QFileInfo(name).suffix().compare(QLatin1String("zkimd"), Qt::CaseInsensitive) == 0) continue;
    const QString path = QDir(sDir).filePath(name);
    if (Find(path)) continue;
    FItems.push_back(std::make_unique<TzkRBPInvImg>(path));
  }
}

void TzkRBPInvImgs::SearchFromNamnYta(const QString &sRoot, const QString &sNamn, const QString &sYta) {
  Clear();
  if (sRoot.isEmpty() || sNamn.isEmpty() || sYta.isEmpty()) return;
  QString dir = QDir(sRoot).filePath(QStringLiteral("Punkter.img"));
  if (!QFileInfo(dir).isDir()) dir = QDir::cleanPath(sRoot);
  // Older names: "<name> <plot>" for names of digits (the last character is not examined), else
  // name and plot run together; and the plot as a plain number.
  bool digits = true;
  for (qsizetype i = 0; i + 1 < sNamn.size(); ++i)
    if (sNamn[i] < u'0' || sNamn[i] > u'9') digits = false;
  searchPrefix(dir, digits ? sNamn + u' ' + sYta : sNamn + sYta, true);
  bool ok = false;
  const int plot = sYta.toInt(&ok);
  if (ok && plot > 0) searchPrefix(dir, sNamn + QString::number(plot), true);
  searchPrefix(dir, NamePart(sNamn, sYta), false);
}

void TzkRBPInvImgs::SearchFromShape(const TGIS_Shape *Shp) {
  if (!Shp) return;
  const QString sYta = fieldText(*Shp, QStringLiteral("Yta"));
  const QString sNamn = fieldText(*Shp, QStringLiteral("Namn"));
  const bool file = Shp->Layer() && !Shp->Layer()->Path().isEmpty();
  SearchFromNamnYta(file ? QFileInfo(Shp->Layer()->Path()).absolutePath() : QString(), sNamn, sYta);
}

QString TzkRBPInvImgs::NamePart(const QString &sNamn, const QString &sYta) {
  return TzkDefs::Name2FileName(sNamn.trimmed() + sYta.trimmed());
}

TGIS_Shape *TzkRBPInvImgs::NamePartOwner(TGIS_LayerVector &layInvPkt, const QString &sNamePart, const TGIS_Shape *Self) {
  if (sNamePart.isEmpty()) return nullptr;
  const bool selfHere = Self && Self->Layer() == &layInvPkt;
  for (TGIS_Shape *shp : layInvPkt.Loop()) {
    if (selfHere && shp->Uid() == Self->Uid()) continue;
    if (NamePart(fieldText(*shp, QStringLiteral("Namn")), fieldText(*shp, QStringLiteral("Yta")))
            .compare(sNamePart, Qt::CaseInsensitive) == 0)
      return shp;
  }
  return nullptr;
}

QString TzkRBPInvImgs::Store(const QString &sNamn, const QString &sYta, TGIS_LayerVector &layInvPkt,
                             const std::vector<TzkRBPInvImgEntry> &Entries, const TGIS_Shape *Self) {
  // Images stored without a name or a plot could never be found again.
  if (sNamn.trimmed().isEmpty() || sYta.trimmed().isEmpty())
    return QStringLiteral("Namn och yta måste vara angivna för att bilderna ska kunna sparas");
  const QString part = NamePart(sNamn, sYta);
  if (const TGIS_Shape *other = NamePartOwner(layInvPkt, part, Self))
    return QStringLiteral("Bilderna sparas inte: punkten %1 yta %2 har samma bildnamn (%3)")
        .arg(fieldText(*other, QStringLiteral("Namn")), fieldText(*other, QStringLiteral("Yta")), part);
  const QString dir = TzkRBPDefsPlan::InvPktDir(layInvPkt);
  const QString dirCanonical = QFileInfo(dir).canonicalFilePath();
  auto inFolder = [&dirCanonical](const QString &sPath) {
    return !dirCanonical.isEmpty() && canonicalFolder(sPath) == dirCanonical;
  };

  QStringList copies, notDeleted, notStored, noDirection;
  for (const TzkRBPInvImgEntry &e : Entries) {
    if (!QFileInfo(e.Path).isFile()) continue;
    if (!e.Deleted) {
      copies << e.Path;
      continue;
    }
    // Only the point's own folder is cleaned; an image that lies elsewhere is just left out.
    if (!inFolder(e.Path)) continue;
    // Straight to the trash: without one the photo stays, rather than being lost for good
    // after the user was told it can be restored.
    const QString side = sidecarOf(e.Path);
    if (!TzkDefs::MoveToTrash(e.Path)) {
      notDeleted << QFileInfo(e.Path).fileName();
      continue;
    }
    // A sidecar left behind would lend its direction to the next photo at this number.
    if (!side.isEmpty() && !TzkDefs::MoveToTrash(side)) notDeleted << QFileInfo(side).fileName();
    MessageDlgLocalized(QStringLiteral("Borttagna bilder kan återställas från papperskorgen"), mtInformation, {mbOK});
  }

  // Images already at the number of their place stay there.
  const int count = int(copies.size());
  std::vector<bool> struck(size_t(count), false);
  for (int i = 0; i < count; ++i) {
    const QString target = part + QStringLiteral("_%1").arg(i + 1) + extensionOf(copies[i]);
    const QString found = entryNoCase(dir, target);
    if (found.isEmpty()) continue;
    for (int j = 0; j < count; ++j)
      if (QFileInfo(copies[j]).absoluteFilePath().compare(found, Qt::CaseInsensitive) == 0) struck[size_t(j)] = true;
  }

  for (int i = 0; i < count; ++i) {
    if (struck[size_t(i)]) continue;
    const QString src = copies[i];
    const bool within = inFolder(src);
    // A photo from elsewhere always gets a number, also when files the panel does not hold
    // (one the trash refused) take the low ones; one in the folder keeps its place then.
    for (int k = 1; k <= count || (!within && k <= count + int(QDir(dir).count())); ++k) {
      const QString name = part + QStringLiteral("_%1").arg(k) + extensionOf(src);
      if (!entryNoCase(dir, name).isEmpty() || sidecarShared(dir, name)) continue;
      const QString dst = QDir(dir).filePath(name);
      // The direction first: a photo whose direction cannot follow stays with it where it was.
      const QString side = sidecarOf(src);
      QString placed;
      if (!placeSidecar(side, dst, within, placed)) {
        noDirection << QFileInfo(src).fileName();
      } else if (!storeFile(src, dst, within)) {
        unplaceSidecar(side, placed, within);
        notStored << QFileInfo(src).fileName();
      }
      break;
    }
  }
  QStringList status;
  if (!notDeleted.isEmpty())
    status << QStringLiteral("Bilderna kunde inte flyttas till papperskorgen: %1").arg(notDeleted.join(QStringLiteral(", ")));
  if (!notStored.isEmpty()) status << QStringLiteral("Bilderna kunde inte sparas: %1").arg(notStored.join(QStringLiteral(", ")));
  if (!noDirection.isEmpty())
    status << QStringLiteral("Bildernas riktning kunde inte flyttas med, så bilderna ligger kvar: %1")
                  .arg(noDirection.join(QStringLiteral(", ")));
  return status.join(QStringLiteral("; "));
}

bool zkExifMapPoint(const TExif &Exif, const TGIS_CSCoordinateSystem &CS, TGIS_Point3D &Pnt) {
  if (!Exif.ValidGeoTag()) return false;
  constexpr double toRad = std::numbers::pi / 180.0;
  TGIS_Point3D wgs;
  wgs.X = Exif.GPSLong() * toRad;
  wgs.Y = Exif.GPSLat() * toRad;
  wgs.Z = Exif.GPSAlt();
  try {
    Pnt = CS.FromWGS3D(wgs);
    return true;
  } catch (const EGIS_CSException &) {
    return false;
  }
}
