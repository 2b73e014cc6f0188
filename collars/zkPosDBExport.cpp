/*
 * Exports positions from an SQLite layer to one point shapefile per group, on a worker thread.
 * Build reads the group field and time of the rows in scope and sorts each group by time; Execute
 * then fetches a group's full rows, writes them in that order and closes the file. Finished files
 * go one by one into the legend, or, when Sorted is set, are collected and handed to SortedAdd
 * together. Calls that touch the legend go through MasterForm->Send, and the source layer's scope
 * is changed for the run and put back afterwards.
 */
#include "collars/zkPosDBExport.h"

#include "collars/zkPosDB.h"
#include "core/zkDefs.h"
#include "core/zkLegendSteps.h"
#include "core/zkMessages.h"
#include "kit/GisCS.h"
#include "kit/GisFilter.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/formats/GisLayerSQLite.h"

#include <QDir>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace {

const QString kGroupNode = QStringLiteral("Positioner från DB");

// The date, and the time unless it is exactly midnight.
QString dateTimeText(TDateTime value) {
  const QString s = zkDateTime::TimeAsString(value);
  return s.endsWith(QLatin1String(" 00:00:00")) ? s.left(10) : s;
}

}  // namespace

// ---- TzkPosDBExportLayer

TzkPosDBExportLayer::TzkPosDBExportLayer(const QString &Namn)
    : Namn(Namn), TimeFrom(std::numeric_limits<double>::max()), TimeTo(std::numeric_limits<double>::min()) {}

QString TzkPosDBExportLayer::Caption() const {
  // One arg call with three texts fills the places in a single pass, so a name that itself
  // contains "%2" is left intact.
  return QStringLiteral("%1, %2 - %3").arg(Namn, dateTimeText(TimeFrom), dateTimeText(TimeTo));
}

QString TzkPosDBExportLayer::Path(const TzkPosDBExportOptions &Options) const {
  // The caption holds the group's time span, so the path is final only after Build has taken in
  // the group's last row.
  return Options.SaveToDir + QLatin1Char('/') + TzkDefs::Name2FileName(Caption()) + Options.FileExtension;
}

std::unique_ptr<TGIS_LayerVector> TzkPosDBExportLayer::CreateLayer(const QString &path, int EPSG,
                                                                   const TzkPosDBExportOptions &Options) const {
  try {
    // Must come before Build, which creates the new file under the same path. A std::exception in
    // any step here becomes null, which Execute logs before going on with the next group.
    if (Options.DeleteExistant) TzkDefs::LayerDeleteFiles(path);
    auto lay = std::make_unique<TGIS_LayerSHP>();
    lay->Build(path, GisNoWorld(), TGIS_ShapeType::Point, TGIS_DimensionType::XY);
    TzkPosDB::AddPosFields(*lay);
    // Execute passes 0 when the source has no reference system; the file is then left without one.
    if (EPSG > 0) lay->SetCSByEPSG(EPSG);
    return lay;
  } catch (const std::exception &) {
    return nullptr;
  }
}

// ---- TzkPosDBExportLayers

int TzkPosDBExportLayers::Build(const TGIS_LayerSQLite &laySrc, const TzkPosDBExportOptions &Options) {
  FItems.clear();
  // The plain pointers stay valid while FItems grows, because the vector moves its unique_ptrs and
  // not the groups themselves.
  QHash<QString, TzkPosDBExportLayer *> byName;
  laySrc.ForEachRowValues(GisWholeWorld(), QString(), {Options.GroupBy, QStringLiteral("TimeStamp")},
                          [&](TGIS_Uid uid, const TGIS_Extent &, const QVariantList &values) {
                            const QString name = values[0].isNull() ? QString() : values[0].toString();
                            // Rows without a group value are left out; returning true goes on to
                            // the next row.
                            if (name.isEmpty()) return true;
                            // Grouped as the database's Upper compares, so that each group's
                            // file query finds every position of the group.
                            TzkPosDBExportLayer *&group = byName[TzkPosDB::UTFDecode(name)];
                            // Looking up a new key puts a null pointer in the hash, and through
                            // the reference the new group is stored there. The first spelling met
                            // names the group: "ab1" followed by "AB1" gives one group called
                            // "ab1".
                            if (!group) {
                              FItems.push_back(std::make_unique<TzkPosDBExportLayer>(name));
                              group = FItems.back().get();
                            }
                            // A time that does not read throws and ends the whole Build, not just
                            // this row.
                            const TDateTime t = zkDateTime::PosDBStringToDateTime(values[1].toString());
                            group->Positions.push_back({qint64(uid), t});
                            group->TimeFrom = std::min(group->TimeFrom, t);
                            group->TimeTo = std::max(group->TimeTo, t);
                            return true;
                          });
  // The stable sort keeps positions with equal times in the order in which they were read.
  for (auto &group : FItems)
    std::stable_sort(group->Positions.begin(), group->Positions.end(),
                     [](const TzkPosDBExportPos &a, const TzkPosDBExportPos &b) { return a.DateTime < b.DateTime; });
  return Count();
}

TzkPosDBExportLayer *TzkPosDBExportLayers::Find(const QString &Name) const {
  for (const auto &group : FItems)
    if (TzkPosDB::UTFDecode(group->Namn) == TzkPosDB::UTFDecode(Name)) return group.get();
  return nullptr;
}

// ---- TzkPosDBLayerExportThread

TzkPosDBLayerExportThread::~TzkPosDBLayerExportThread() {
  // The wait matters: Execute uses this object's members, so they must not be destroyed while it
  // still runs.
  Terminate();
  wait();
}

void TzkPosDBLayerExportThread::Execute() {
  TerminatedOk = false;
  Written.clear();
  // Read before anything can fail, so that the end of the method can restore it after success,
  // error or cancelling alike.
  const QString oldScope = laySrc->Scope();
  try {
    // Set before Build and kept through the loop, so that the grouping and the later row queries
    // work under the same condition.
    laySrc->SetScope(Options->SQLWhere);
    MasterForm->InfoStep(QStringLiteral("Söker ut positioner enligt aktuellt villkor ..."));
    MasterForm->Progress(0);
    Layers.Build(*laySrc, *Options);
    int total = 0;
    // The total counts positions, not groups, to match the step made for each position in the loop
    // below.
    for (int g = 0; g < Layers.Count(); ++g) total += int(Layers.Items(g)->Positions.size());
    MasterForm->ProgressMax(total);

    QTreeWidgetItem *groupNode = nullptr;
    if (!Options->Sorted && Layers.Count() > 0) {
      // Checked before the first file is written. With Sorted set, the legend is optional and the
      // files go to SortedAdd.
      if (!Legend) throw Exception(QStringLiteral("Positionerna kan inte läggas till i kartan: ingen teckenförklaring"));
      // The lambda fills groupNode by reference and the loop reads it later, so this relies on
      // Send having run it before returning.
      MasterForm->Send([&] {
        groupNode = Legend->FindNode(kGroupNode);
        if (!groupNode) groupNode = Legend->AddGroup(kGroupNode);
      });
    }
    const int epsg = laySrc->CS() ? laySrc->CS()->EPSG() : 0;
    const QString groupField = Options->GroupBy;
    QTreeWidgetItem *previous = nullptr;
    QStringList sortedPaths;
    // Ids such as "Ä1" and "A1" make one file name: the later group is numbered " (2)", ...
    QSet<QString> usedPaths;
    int done = 0;

    CanTerminate = true;
    for (int g = 0; g < Layers.Count() && !Terminated(); ++g) {
      const TzkPosDBExportLayer &group = *Layers.Items(g);
      QString path = group.Path(*Options);
      QString caption = group.Caption();
      // Paths are compared in lower case, as some file systems treat names differing only in case
      // as one file. If X.shp is taken, the next becomes X (2).shp, then X (3).shp, and the
      // caption gets the same number.
      if (usedPaths.contains(path.toLower())) {
        // Built by concatenation: a folder may hold "%1".
        const QString base = path.chopped(Options->FileExtension.size());
        const auto numbered = [&](int n) { return base + QStringLiteral(" (") + QString::number(n) + u')' + Options->FileExtension; };
        int n = 2;
        while (usedPaths.contains(numbered(n).toLower())) ++n;
        path = numbered(n);
        caption += QStringLiteral(" (") + QString::number(n) + u')';
      }
      // Reserved before the file is created, so the name stays taken even if creating it fails.
      usedPaths.insert(path.toLower());
      // The file leaves the map before its file set is deleted and rebuilt.
      if (Legend) MasterForm->Send([&] { Legend->DeleteFromLegend(path); });
      std::unique_ptr<TGIS_LayerVector> lay = group.CreateLayer(path, epsg, *Options);
      if (!lay) {
        MasterForm->Log(QStringLiteral("%1: kunde ej skapa tema %2").arg(caption, path));
        continue;
      }
      // The group's rows are streamed once and written in time order; a row gone since the
      // grouping is left out.
      std::unordered_map<qint64, std::pair<std::unique_ptr<TGIS_Shape>, QVariantList>> rows;
      std::vector<QString> names;
      // A closing bracket inside the bracketed field name is doubled: a]b becomes [a]]b]. The
      // group name is upper-cased to meet Upper() on the left.
      const QString query = QStringLiteral("Upper([%1]) = %2")
                                .arg(QString(groupField).replace(QLatin1String("]"), QLatin1String("]]")),
                                     TGIS_Filter::Quote(TzkPosDB::UTFDecode(group.Namn)));
      laySrc->ForEachRow(GisWholeWorld(), query, [&](const TGIS_LayerSQLiteRow &row) {
        if (names.empty() && row.Fields)
          for (int i = 0; i < row.Fields->Count(); ++i) names.push_back(row.Fields->At(i).Name);
        // The geometry is copied because it is used after the callback has returned. A row without
        // geometry is not stored, so its position is passed over below.
        if (row.Geometry) rows[qint64(row.Uid)] = {row.Geometry->CreateCopy(), row.Values};
        // Returning false stops the reading as soon as a cancel is requested.
        return !Terminated();
      });
      int count = 0;
      // The sorted Positions list sets the order of writing; the map has none and serves only for
      // lookup by id.
      for (const TzkPosDBExportPos &pos : group.Positions) {
        if (Terminated()) break;
        MasterForm->Progress(++done);
        const auto it = rows.find(pos.UId);
        if (it == rows.end()) continue;
        TGIS_Shape *added = lay->AddShape(*it->second.first, false);
        const QVariantList &values = it->second.second;
        // Values are matched to fields by name, so source columns that the position record lacks
        // are dropped.
        for (size_t i = 0; i < names.size() && i < size_t(values.size()); ++i)
          if (lay->FindField(names[i]) >= 0) added->SetField(names[i], values[int(i)]);
        ++count;
      }
      // A cancelled group's file stays as it was created and does not enter the map.
      if (Terminated()) break;
      lay->SaveAll();
      MasterForm->Log(CountText(count, QStringLiteral("position hämtad"), QStringLiteral("positioner hämtade")) + QStringLiteral(" till ") + caption);
      // The layer is released before its temporary files are deleted and before the map opens the
      // same file.
      lay.reset();
      TzkDefs::LayerDeleteTempFiles(path);
      Written << path;
      if (Options->Sorted) {
        sortedPaths << path;
      } else {
        // The file is complete before it enters the map.
        MasterForm->Send([&] {
          // The first theme is placed by the group node and later ones by the last node added.
          // When no node comes back, previous stays at the last one that did.
          if (QTreeWidgetItem *node = Legend->AddThemeSingle(path, previous ? previous : groupNode, caption))
            previous = node;
          Legend->Refresh();
        });
      }
    }
    CanTerminate = false;
    // A cancelled run skips the hand-over to SortedAdd and the closing message, and TerminatedOk
    // stays false; files already finished remain listed in Written.
    if (!Terminated()) {
      if (Options->Sorted && !sortedPaths.isEmpty()) {
        if (!SortedAdd) throw Exception(QStringLiteral("The export's season split is not set"));
        MasterForm->Send([&] { SortedAdd(sortedPaths); });
      }
      MasterForm->Log(QStringLiteral("Hämtning klar ..."));
      MasterForm->BringToFront();
      TerminatedOk = true;
    }
  } catch (const Exception &e) {
    // An exception may leave the loop while this is still true, so it is cleared here as well.
    CanTerminate = false;
    MasterForm->Log(e.Message());
  }
  try {
    // Has its own try because it runs after the main handler: a failure to restore the scope is
    // logged instead of escaping from the thread.
    laySrc->SetScope(oldScope);
  } catch (const Exception &e) {
    MasterForm->Log(e.Message());
  }
}
