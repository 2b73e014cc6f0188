/*
 * Looks for the newest yearly data folder and keeps its path, the user's project folder and the
 * tree text. Without definitions, project folder or environment the data path stays empty.
 */
#include "map/zkOmvarld.h"

#include "core/zkDefs.h"
#include "core/zkEnvM.h"

#include <QDir>

TzkOmvarldsfaktorer::TzkOmvarldsfaktorer(QObject *Owner, TzkDefs *Defs)
    : QObject(Owner), FsTreeTextOmvarld(QString::fromUtf8("Omvärldsfaktorer")) {
  FindSource(Defs);
}

void TzkOmvarldsfaktorer::FindSource(TzkDefs *Defs) {
  if (!Defs) return;
  FsProjectPath = Defs->MyAppFiles() + QStringLiteral("/Projekt");
  if (!QDir(FsProjectPath).exists() || !Defs->Env()) return;
  // 2017 never had a data folder of its own.
  for (int year : {2021, 2020, 2019, 2018, 2016, 2015, 2014, 2013, 2012}) {
    const QString dir = Defs->Env()->DataRoot() + QString::fromUtf8("/Omvärldsfaktorer %1").arg(year);
    if (!QDir(dir).exists()) continue;
    FsPath = dir;
    // The other years keep the constructor's text without a year.
    if (year == 2014 || year == 2012) FsTreeTextOmvarld = QString::fromUtf8("Omvärldsfaktorer %1").arg(year);
    return;
  }
}
