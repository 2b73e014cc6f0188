// The workbook readers of the collar vendor files: the first sheet read cell by cell.
#include "collars/zkFITPos.h"

#include "core/zkMessages.h"
#include "core/zkZip.h"
#include "kit/GisCS.h"
#include "kit/GisShape.h"
#include "kit/formats/GisLayerXLS.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr int kMaxRow = TzkFITPosM::MaxWorkbookRow;  // the last data row looked at
constexpr int kMaxCol = 50;     // the last column looked at
constexpr int kHeaderRows = 50;

// GDAL gives a date cell as "yyyy/MM/dd", with " hh:mm:ss" when it holds a time: the date is
// written as the position record writes it, as the cell shows it in a Swedish workbook.
QString cellText(QString s) {
  const auto digits = [&s](int from, int to) {
    for (int i = from; i < to; ++i)
      if (!s[i].isDigit()) return false;
    return true;
  };
  if (s.size() >= 10 && s[4] == u'/' && s[7] == u'/' && digits(0, 4) && digits(5, 7) && digits(8, 10) &&
      (s.size() == 10 || s[10] == u' ')) {
    s[4] = u'-';
    s[7] = u'-';
  }
  return s;
}

// The cells of the first sheet, rows from 0 to kMaxRow, columns from 0 to kMaxCol; a row after
// kMaxRow is not kept, only looked at for a value the readers leave out.
class TSheet {
public:
  explicit TSheet(const QString &sPath) : FsPath(sPath) {
    GisReadSheetRows(sPath, kMaxCol + 1, [this](const QStringList &cells) {
      if (int(FRows.size()) > kMaxRow) {
        // A row after the last one looked at loses something only when it holds a value there;
        // an empty row (one that is only formatted) is passed over.
        FbMore = std::any_of(cells.begin(), cells.end(), [](const QString &c) { return !c.isEmpty(); });
        return !FbMore;
      }
      QStringList row;
      row.reserve(cells.size());
      for (const QString &c : cells) row << cellText(c);
      FRows.push_back(std::move(row));
      return true;
    });
  }
  int RowCount() const { return int(FRows.size()); }
  // Cells beyond the used range read as empty.
  QString Cell(int r, int c) const {
    if (r < 0 || r >= RowCount() || c < 0 || c >= FRows[size_t(r)].size()) return {};
    return FRows[size_t(r)][c];
  }
  // Tells that the reading stopped at the last row looked at while the sheet went on.
  void TellCut(bool bCheckOnly) const {
    if (!FbMore || bCheckOnly) return;
    MessageDlgLocalized(QStringLiteral("Arbetsboken %1 är för lång: läsningen stannade vid rad %2, och raderna efter den "
                                       "lästes inte in.")
                            .arg(QDir::toNativeSeparators(FsPath), QString::number(kMaxRow + 1)),
                        mtWarning, {mbOK});
  }

private:
  QString FsPath;
  std::vector<QStringList> FRows;
  bool FbMore = false;
};

bool same(const QString &a, const char *b) { return a.trimmed().compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

}  // namespace

using namespace zkFITPosText;

namespace {

// What the sheet driver loads when it opens a workbook: every part but those it never opens
// (pictures, drawings, themes, printer settings, document properties). Leaving parts out by name,
// rather than finding the sheets through the workbook's index, leaves nothing to steer: a part the
// driver may load always counts, read later or not, since it reads every sheet whole at open.
// The sheet of a workbook, or null when the driver cannot open it: that is told, and noted in
// bUnreadable so that a reader chained after this one does not try (and tell) again.
std::unique_ptr<TSheet> openSheet(const QString &sPath, bool &bUnreadable) {
  try {
    return std::make_unique<TSheet>(sPath);
  } catch (const std::exception &e) {
    bUnreadable = true;
    MessageDlgLocalized(ExceptionMessage(e), mtWarning, {mbOK});
    return nullptr;
  }
}

QStringList loadedParts(const QString &sPath) {
  static const char *const kNotLoaded[] = {"xl/media/", "xl/drawings/", "xl/theme/", "xl/printerSettings/",
                                           "docProps/"};
  QStringList parts = zkZip::FileEntries(sPath);
  parts.removeIf([](const QString &name) {
    return std::any_of(std::begin(kNotLoaded), std::end(kNotLoaded),
                       [&name](const char *dir) { return name.startsWith(QLatin1String(dir)); });
  });
  return parts;
}

}  // namespace

void TzkFITPosM::CheckWorkbook(const QString &sPath) {
  if (QFileInfo(sPath).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0) return;
  // A workbook is a zip archive, refused by the rules that refuse an archive to unpack; and what
  // the driver loads is unpacked once here and counted, whatever the archive declares.
  try {
    zkZip::CheckUnpacked(sPath, loadedParts(sPath), MaxWorkbookBytes);
  } catch (const Exception &e) {
    throw Exception(QStringLiteral("Kan ej läsa arbetsboken %1: %2").arg(QDir::toNativeSeparators(sPath), e.Message()));
  }
}

bool TzkFITPosM::passWorkbook(const QString &sPath) {
  try {
    CheckWorkbook(sPath);
    return true;
  } catch (const Exception &e) {
    FbWorkbookRefused = true;
    MessageDlgLocalized(e.Message(), mtWarning, {mbOK});
    return false;
  }
}

int TzkFITPosM::BuildFIT(const QString &sPath) {
  Clear();
  if (!passWorkbook(sPath)) return finish(QStringLiteral("Followit"));
  const std::unique_ptr<TSheet> sheet = openSheet(sPath, FbWorkbookRefused);
  if (!sheet) return finish(QStringLiteral("Followit"));
  const TSheet &s = *sheet;
  // A "Name"/"ID" pair names the reindeer and collar columns; else one collar for the sheet.
  int colRen = -1, colId = -1, start = -1;
  for (int r = 0; r <= kHeaderRows && start < 0; ++r)
    for (int c = 0; c < kMaxCol; ++c)
      if ((same(s.Cell(r, c), "Name") || same(s.Cell(r, c), "Namn")) && same(s.Cell(r, c + 1), "ID")) {
        colRen = c;
        colId = c + 1;
        start = r;
        break;
      }
  if (start < 0) {
    for (int r = 0; r <= kHeaderRows && start < 0; ++r) {
      int c = 0;
      while (c <= kMaxCol && s.Cell(r, c).isEmpty()) ++c;
      for (++c; c <= kMaxCol; ++c)
        if (!s.Cell(r, c).isEmpty()) {
          FsName = CapName(s.Cell(r, c));
          start = r + 1;
          break;
        }
    }
  }
  if (start < 0) start = 0;
  int cDate = -1, cTime = -1, cLat = -1, cLon = -1, cSats = -1, cHdop = -1, cTemp = -1, cInfo = -1, header = -1;
  for (int r = start; r < s.RowCount() && header < 0; ++r) {
    for (int c = 0; c <= kMaxCol; ++c) {
      const QString t = s.Cell(r, c).trimmed();
      if (same(t, "Datum") || same(t, "Date")) cDate = c;
      else if (same(t, "Tid") || same(t, "Time")) cTime = c;
      else if (same(t, "Latitud") || same(t, "Latitude")) cLat = c;
      else if (same(t, "Longitud") || same(t, "Longitude")) cLon = c;
      else if (same(t, "Sats")) cSats = c;
      else if (same(t, "H-DOP")) cHdop = c;
      else if (t.left(4).compare(QLatin1String("Temp"), Qt::CaseInsensitive) == 0) cTemp = c;
      else if (same(t, "Info")) cInfo = c;
    }
    if (cDate >= 0 && cTime >= 0 && cLat >= 0 && cLon >= 0) header = r;
  }
  if (header < 0) return finish(QStringLiteral("Followit"));
  const QString sSheetName = FsName;
  for (int r = header + 1; r < s.RowCount() && r <= kMaxRow; ++r) {
    try {
      if (s.Cell(r, cDate).isEmpty() || s.Cell(r, cTime).isEmpty() || s.Cell(r, cLat).isEmpty() || s.Cell(r, cLon).isEmpty())
        continue;
      auto pos = std::make_unique<TzkFITPos>();
      pos->DateStamp = s.Cell(r, cDate);
      pos->TimeStamp = s.Cell(r, cTime);
      pos->Lat = ToCoord(s.Cell(r, cLat));
      pos->Long = ToCoord(s.Cell(r, cLon));
      if (colId >= 0) {
        pos->Id = s.Cell(r, colId);
        pos->RenID = s.Cell(r, colRen);
      } else {
        pos->Id = sSheetName;
      }
      if (cSats >= 0) pos->Sat = ToInt(s.Cell(r, cSats));
      if (cHdop >= 0) {
        QString h = s.Cell(r, cHdop).trimmed();
        h.replace(QLatin1Char(','), QLatin1Char('.'));
        pos->HDOP = RoundHalfEven(ToFloat(h));
        pos->Kommentar = (pos->Kommentar.trimmed() + QStringLiteral(" HDOP=") + h).trimmed();
      }
      if (cTemp >= 0) pos->Temp = ToInt(s.Cell(r, cTemp));
      if (cInfo >= 0) pos->Kommentar = (pos->Kommentar + QLatin1Char(' ') + s.Cell(r, cInfo)).trimmed();
      add(std::move(pos), true);
    } catch (const std::exception &e) {
      MessageDlgLocalized(ExceptionMessage(e), mtWarning, {mbOK});
    }
  }
  s.TellCut(FbCheckOnly);
  return finish(QStringLiteral("Followit"));
}

int TzkFITPosM::BuildFindMyFromXLS(const QString &sPath) {
  Clear();
  if (!passWorkbook(sPath)) return finish(QStringLiteral("FindMy"));
  const std::unique_ptr<TSheet> sheet = openSheet(sPath, FbWorkbookRefused);
  if (!sheet) return finish(QStringLiteral("FindMy"));
  try {
    const TSheet &s = *sheet;
    int cId = -1, cDate = -1, cLat = -1, header = -1;
    for (int r = 0; r <= kHeaderRows && header < 0; ++r) {
      int id = -1, date = -1, lat = -1;
      for (int c = 0; c <= kMaxCol; ++c) {
        const QString t = s.Cell(r, c);
        if (same(t, "Id")) id = c;
        else if (same(t, "Date")) date = c;
        else if (same(t, "Latitude")) lat = c;
      }
      if (id >= 0 && date >= 0 && lat >= 0) {
        header = r;
        cId = id;
        cDate = date;
        cLat = lat;
      }
    }
    if (header < 0) return finish(QStringLiteral("FindMy"));
    for (int r = header + 1; r < s.RowCount() && r <= kMaxRow; ++r) {
      if (s.Cell(r, cId).isEmpty() || s.Cell(r, cDate).isEmpty() || s.Cell(r, cLat).isEmpty()) continue;
      // "zone band easting northing" in WGS 84 / UTM north of the zone.
      const QStringList parts = s.Cell(r, cLat).split(QLatin1Char(' '), Qt::SkipEmptyParts);
      if (parts.size() <= 3) continue;
      const int zone = ToInt(parts[0]);
      const double e = ToCoord(parts[2]), n = ToCoord(parts[3]);
      auto pos = std::make_unique<TzkFITPos>();
      if (zone < 1 || zone > 60 || std::isnan(e) || std::isnan(n)) {
        pos->Lat = pos->Long = std::numeric_limits<double>::quiet_NaN();  // counted as unreadable
      } else {
        const TGIS_Point rad = TGIS_CSFactory::ByEPSG(32600 + zone)->ToWGS(GisPoint(e, n));
        pos->Lat = rad.Y * 180.0 / std::numbers::pi;
        pos->Long = rad.X * 180.0 / std::numbers::pi;
      }
      pos->Id = s.Cell(r, cId);
      pos->DateStamp = s.Cell(r, cDate);
      add(std::move(pos));
    }
    s.TellCut(FbCheckOnly);
  } catch (const std::exception &e) {
    MessageDlgLocalized(ExceptionMessage(e), mtWarning, {mbOK});
  }
  return finish(QStringLiteral("FindMy"));
}
