#include "plan/zkRBPInvImgs.h"

#include "core/zkDefs.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"

#include <QDir>
#include <QFileInfo>

TzkRBPInvImgs &RBPInvImgs() {
  static TzkRBPInvImgs list;
  return list;
}

TzkRBPInvImg *TzkRBPInvImgs::Find(const QString &sPath) const {
  for (const auto &img : FItems)
    if (img->Path().compare(sPath, Qt::CaseInsensitive) == 0) return img.get();
  return nullptr;
}

void TzkRBPInvImgs::searchPrefix(const QString &sDir, const QString &sPrefix) {
  // The entries "<prefix>_*": compared as text, so that characters of a point's name that a
  // wildcard or a path would read ("*", "?", "/", "..") only ever match themselves.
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
  searchPrefix(dir, digits ? sNamn + u' ' + sYta : sNamn + sYta);
  bool ok = false;
  const int plot = sYta.toInt(&ok);
  if (ok && plot > 0) searchPrefix(dir, sNamn + QString::number(plot));
  searchPrefix(dir, TzkDefs::Name2FileName(sNamn + sYta));
}

void TzkRBPInvImgs::SearchFromShape(const TGIS_Shape *Shp) {
  if (!Shp) return;
  const QString sYta = Shp->FindField(QStringLiteral("Yta")) >= 0 ? Shp->GetFieldAsString(QStringLiteral("Yta")).trimmed() : QString();
  const QString sNamn = Shp->FindField(QStringLiteral("Namn")) >= 0 ? Shp->GetFieldAsString(QStringLiteral("Namn")).trimmed() : QString();
  const QString sRoot = Shp->Layer() ? QFileInfo(Shp->Layer()->Path()).absolutePath() : QString();
  SearchFromNamnYta(Shp->Layer() && !Shp->Layer()->Path().isEmpty() ? sRoot : QString(), sNamn, sYta);
}
