/*
 * Picks a giver shapefile, vets it and merges its positions into the receiver layer. SelectSrc
 * passes the chosen path to Check, which leaves an accepted layer open in FlaySrc. Execute then
 * copies the shapes of both layers into two TzkShpList objects, sorts them by time and walks their
 * cursors side by side. Execute drops FlaySrc on every way out, so each merge needs a successful
 * Check before it.
 */
#include "collars/zkGPSCollarsAddFrom.h"

#include "collars/zkGPSCollarLayerFunction.h"
#include "core/zkDateTime.h"
#include "core/zkMessages.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "platform/Exception.h"
#include "platform/Hourglass.h"
#include "platform/Questions.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <numeric>

namespace {

// An empty path equals nothing, not even another empty one, so a receiver without a file can take
// any giver.
bool addFromSameFile(const QString &a, const QString &b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  // One file by every name: links resolved, letter case counting as it does on this file system.
  const auto path = [](const QString &s) {
    const QFileInfo fi(s);
    // canonicalFilePath is empty for a file that does not exist; the absolute path then stands in,
    // so two missing files do not compare equal through two empty strings.
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? fi.absoluteFilePath() : canonical;
  };
  return path(a) == path(b);
}

// The list owns copies, so Execute can delete the receiver's own shapes and still add them back
// from here.
void addFromCopyShapes(TGIS_LayerVector &lay, TzkShpList &lst) {
  lst.Clear();
  for (TGIS_Shape *shp : lay.Loop()) lst.Add(shp->CreateCopy());
}

}  // namespace

TzkShpList::TzkShpList() = default;
TzkShpList::~TzkShpList() = default;

// The times no longer match the items after an addition, so they are dropped; CurTime throws until
// SortByTimeStamp has run again. The cursor stays valid, because moving the unique_ptrs does not
// move the shapes.
void TzkShpList::Add(std::unique_ptr<TGIS_Shape> Shp) {
  FItems.push_back(std::move(Shp));
  FTimes.clear();
}

void TzkShpList::Clear() {
  FItems.clear();
  FTimes.clear();
  FShp = nullptr;
  FCurInd = -1;
}

void TzkShpList::First() {
  FCurInd = FItems.empty() ? -1 : 0;
  FShp = FItems.empty() ? nullptr : FItems.front().get();
}

// Once the cursor is at none it stays there: index -1 fails the first test, so only First can
// start a new walk.
void TzkShpList::Next() {
  if (FCurInd >= 0 && FCurInd < Count() - 1) {
    ++FCurInd;
    FShp = FItems[size_t(FCurInd)].get();
  } else {
    FCurInd = -1;
    FShp = nullptr;
  }
}

void TzkShpList::SortByTimeStamp() {
  // Every time is read before anything moves, so a bad one leaves the list as it was.
  std::vector<double> times;
  times.reserve(FItems.size());
  for (const auto &shp : FItems)
    times.push_back(zkDateTime::PosDBStringToDateTime(shp->GetFieldAsString(QStringLiteral("TimeStamp"))));
  // Indices are sorted instead of shapes, so that shapes and times can be rearranged by one and
  // the same order. Times 3, 1, 1 give the order 1, 2, 0: the two equal ones keep their sequence.
  std::vector<size_t> order(FItems.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&times](size_t a, size_t b) { return times[a] < times[b]; });
  std::vector<std::unique_ptr<TGIS_Shape>> items;
  items.reserve(FItems.size());
  FTimes.clear();
  FTimes.reserve(FItems.size());
  for (size_t i : order) {
    items.push_back(std::move(FItems[i]));
    FTimes.push_back(times[i]);
  }
  FItems = std::move(items);
  // The old index would now point at another shape, so the cursor is cleared; call First before
  // using it again.
  FShp = nullptr;
  FCurInd = -1;
}

TzkGPSCollarsAddFrom::TzkGPSCollarsAddFrom(QObject *Owner)
    : QObject(Owner), FLayerFunction(new TGPSCollarLayerFunction(this)) {}

TzkGPSCollarsAddFrom::~TzkGPSCollarsAddFrom() = default;

bool TzkGPSCollarsAddFrom::SelectSrc() {
  FsMsg.clear();
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange shapefil att läsa in punkter ifrån");
  q.Filter = QStringLiteral("Shapefiler (*.shp)|*.shp|Alla filer (*.*)|*.*");
  q.DefaultExt = QStringLiteral("shp");
  const TFileAnswer a = Questions().OpenFile(q);
  // A cancelled dialog returns before FsPathSrc is cleared, so an earlier choice and its open
  // layer survive.
  if (!a.Accepted || a.Files.isEmpty()) return false;
  FsPathSrc.clear();
  if (!Check(a.Files.first())) return false;
  FsPathSrc = a.Files.first();
  return true;
}

// The previous giver is dropped first, so after a refusal no giver is left for Execute.
bool TzkGPSCollarsAddFrom::Check(const QString &sPath) {
  FsMsg.clear();
  FlaySrc.reset();
  if (FlayDst && addFromSameFile(sPath, FlayDst->Path())) {
    FsMsg = QStringLiteral("Kan ej läsa in data från sig själv: %1").arg(sPath);
    return false;
  }
  std::unique_ptr<TGIS_Layer> lay;
  try {
    // A factory that throws is treated like one that returns nothing; both end in the same
    // message.
    lay = GisCreateLayer(QFileInfo(sPath).completeBaseName(), sPath);
  } catch (const std::exception &) {
    lay.reset();
  }
  if (!lay) {
    FsMsg = QStringLiteral("Kunde ej skapa tema: %1").arg(sPath);
    return false;
  }
  auto *vec = dynamic_cast<TGIS_LayerVector *>(lay.get());
  if (!vec) return false;
  // Ownership passes from the base pointer to the typed member; nothing between the two calls can
  // throw and leak the layer.
  lay.release();
  FlaySrc.reset(vec);
  bool bPoints = false;
  try {
    FlaySrc->Open();
    bPoints = FlaySrc->IsOpened() && FlaySrc->DefaultShapeType() == TGIS_ShapeType::Point;
  } catch (const std::exception &) {
    bPoints = false;
  }
  if (!bPoints) {
    FsMsg = QStringLiteral("Aktuell shapefil innehållar inte punkter: %1").arg(sPath);
    FlaySrc.reset();
    return false;
  }
  // The check's own log is not the user's message here.
  if (FLayerFunction->Check(FlaySrc.get(), true)) return true;
  FlaySrc.reset();
  return false;
}

bool TzkGPSCollarsAddFrom::Execute(bool bConfirm) {
  if (!FlaySrc || !FlayDst) {
    FlaySrc.reset();
    return false;
  }
  bool result = false;
  TzkShpList lstSrc, lstDst;
  try {
    std::unique_ptr<THourglass> hourglass = std::make_unique<THourglass>();
    addFromCopyShapes(*FlaySrc, lstSrc);
    addFromCopyShapes(*FlayDst, lstDst);
    const QString sQuestion =
        QStringLiteral("Halsband som ska kompletteras (mottagare): %1").arg(FlayDst->Path()) + QLatin1Char('\r') +
        QStringLiteral("Halsband att hämta positioner ifrån (givare): %1").arg(FlaySrc->Path()) +
        QStringLiteral("\r\r") +
        QStringLiteral("Mottagaren har %1 och givaren %2")
            .arg(CountText(lstDst.Count(), QStringLiteral("position"), QStringLiteral("positioner")),
                 CountText(lstSrc.Count(), QStringLiteral("position"), QStringLiteral("positioner"))) +
        QStringLiteral("\r\r") + QStringLiteral("Ska mottagaren kompletteras med nya positioner från givaren?");
    // The wait cursor is taken away while the question is open and set again for the merge.
    hourglass.reset();
    if (bConfirm && MessageDlgLocalized(sQuestion, mtConfirmation, {mbYes, mbNo}) != mrYes) {
      FlaySrc.reset();
      return false;
    }
    hourglass = std::make_unique<THourglass>();
    lstSrc.SortByTimeStamp();
    lstDst.SortByTimeStamp();
    // The merged order is worked out first; the receiver changes only once it is complete.
    std::vector<const TGIS_Shape *> merged;
    merged.reserve(size_t(lstSrc.Count() + lstDst.Count()));
    int iNew = 0;
    lstSrc.First();
    lstDst.First();
    for (;;) {
      if (lstSrc.Shp() && lstDst.Shp()) {
        const double tSrc = lstSrc.CurTime(), tDst = lstDst.CurTime();
        // Both times come from the same text conversion, so equal texts compare equal exactly. The
        // receiver's shape wins and both cursors advance. With giver 10:00, 11:00, 12:00 and
        // receiver 11:00, 13:00 the result is giver 10:00, receiver 11:00, giver 12:00, receiver
        // 13:00, and iNew is 2.
        if (tSrc == tDst) {
          merged.push_back(lstDst.Shp());
          lstDst.Next();
          lstSrc.Next();
        } else if (tSrc > tDst) {
          merged.push_back(lstDst.Shp());
          lstDst.Next();
        } else {
          merged.push_back(lstSrc.Shp());
          lstSrc.Next();
          ++iNew;
        }
      } else if (lstSrc.Shp()) {
        merged.push_back(lstSrc.Shp());
        lstSrc.Next();
        ++iNew;
      } else if (lstDst.Shp()) {
        merged.push_back(lstDst.Shp());
        lstDst.Next();
      } else {
        break;
      }
    }
    // The uids are collected before the first deletion, so the layer is not changed while Loop is
    // walking it.
    std::vector<TGIS_Uid> old;
    for (TGIS_Shape *shp : FlayDst->Loop()) old.push_back(shp->Uid());
    for (TGIS_Uid uid : old) FlayDst->Delete(uid);
    // The merged pointers refer to the copies in lstSrc and lstDst, which must therefore outlive
    // this loop.
    for (const TGIS_Shape *shp : merged) FlayDst->AddShape(*shp, true);
    FsMsg = CountText(iNew, QStringLiteral("ny position inläst"), QStringLiteral("nya positioner inlästa"));
    result = true;
  } catch (const std::exception &e) {
    FsMsg = ExceptionMessage(e);
    result = false;
  }
  FlaySrc.reset();
  return result;
}
