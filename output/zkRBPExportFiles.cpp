// The export's shapefiles: their exact schemas (other organisations read them), the land files
// filled from the export sets and the point files filled from the inventory points.
#include "output/zkRBPExport.h"

#include "core/zkDefs.h"
#include "plan/zkRBPDefs.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisTopology.h"
#include "output/zkOutputHooks.h"
#include "plan/zkBeskrText.h"
#include "plan/zkCodeTables.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkRBPInvImgs.h"
#include "plan/zkSameByar.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <utility>

namespace {

struct Fld {
  const char *Name;
  TGIS_FieldType Type;
  int Width, Decimals;
};
constexpr auto C = TGIS_FieldType::String;
constexpr auto N = TGIS_FieldType::Number;
constexpr auto D = TGIS_FieldType::Date;

// Builds the column list in file order, so where a group is added decides where its columns land.
// For an internal tract file that is 13 columns: SameBy, SamebyId, Arstid, Namn, AreaHa, the three
// internal ones, BetLandTyp and the four closing ones. Without the internal group it is 10.
std::vector<Fld> schemaOf(TRBPExportShapeFile Kind, bool bInternal, bool bImages) {
  std::vector<Fld> f = {{"SameBy", C, 32, 0}, {"SamebyId", C, 4, 0}};
  const auto add = [&f](std::initializer_list<Fld> flds) { f.insert(f.end(), flds); };
  // Only the land kinds use this group. The point kinds list their description columns themselves,
  // whatever the mode.
  const auto internal = [&] {
    if (bInternal) add({{"Beskrivn", C, 300, 0}, {"RegAv", C, 50, 0}, {"RegDatum", D, 8, 0}});
  };
  const auto images = [&] {
    if (bImages) add({{"Bild1", C, 32, 0}, {"Bild2", C, 32, 0}, {"Bild3", C, 32, 0}, {"Bild4", C, 32, 0}, {"Bild5", C, 32, 0}});
  };
  switch (Kind) {
    case esTrakt:
      add({{"Arstid", C, 16, 0}, {"Namn", C, 80, 0}, {"AreaHa", N, 12, 1}});
      internal();
      add({{"BetLandTyp", C, 16, 0}});
      break;
    case esKarn:
    case esNyckel:
      add({{"Arstid", C, 16, 0}, {"Namn", C, 80, 0}, {"Orsak1", C, 32, 0}, {"Orsak2", C, 32, 0}, {"Orsak3", C, 32, 0},
           {"Orsak4", C, 32, 0}, {"BetesTyp1", C, 32, 0}, {"BetesTyp2", C, 32, 0}, {"BetesTyp3", C, 32, 0},
           {"BetesTyp4", C, 32, 0}});
      internal();
      add({{"AreaHa", N, 12, 1}, {"BetLandTyp", C, 16, 0}});
      break;
    case esAtgard:
      add({{"Namn", C, 80, 0}, {"Atgard", C, 150, 0}});
      internal();
      add({{"AreaHa", N, 12, 1}, {"BetLandTyp", C, 16, 0}});
      break;
    case esLagUtn:
      add({{"Namn", C, 80, 0}});
      internal();
      add({{"AreaHa", N, 12, 1}, {"BetLandTyp", C, 16, 0}});
      break;
    case esInvPkt:
    case esBetesSyn:
      // Sameby_Id is a number and stands beside the text column SamebyId that every kind has; the
      // underscore is all that tells the names apart.
      if (Kind == esBetesSyn) add({{"Sameby_Id", N, 4, 0}, {"BetesSynID", N, 12, 0}});
      add({{"Namn", C, 80, 0},     {"Yta", C, 16, 0},        {"BetesTyp1", C, 32, 0}, {"HangLavAkt", N, 3, 0},
           {"MarklavAkt", N, 3, 0}, {"MarklavPot", N, 3, 0}, {"BalHojd", N, 4, 0},    {"HOH", N, 6, 0},
           {"OstVast", N, 8, 0},   {"NordSyd", N, 8, 0},     {"Tsl1", C, 8, 0},       {"Tsl2", C, 8, 0},
           {"Tsl3", C, 8, 0},      {"Tsl4", C, 8, 0},        {"Beskrivn", C, 300, 0}, {"RegAv", C, 50, 0},
           {"RegDatum", D, 8, 0}});
      images();
      break;
    case esLavInv:
      add({{"Namn", C, 80, 0},       {"Yta", C, 16, 0},        {"InvDatum", D, 8, 0},    {"InvAv", C, 50, 0},
           {"BetesTyp", C, 32, 0},   {"HKL", C, 2, 0},         {"LagProdB", N, 3, 0},    {"Hojd", N, 4, 1},
           {"GY", N, 4, 1},          {"StamHa", N, 4, 0},      {"Tall", N, 3, 0},        {"Gran", N, 3, 0},
           {"Lov", N, 3, 0},         {"Cont", N, 3, 0},        {"OvrBarr", N, 3, 0},     {"RisArt", N, 3, 0},
           {"MarklavAkt", N, 3, 0},  {"MFMLBusk", N, 3, 0},    {"MFMLRenlav", N, 3, 0},  {"MFMLOBusk", N, 3, 0},
           {"BalHojd", N, 5, 0},     {"MLArt10", N, 3, 0},     {"MLArt20", N, 3, 0},     {"MLArt30", N, 3, 0},
           {"MLArt40", N, 3, 0},     {"MLArt50", N, 3, 0},     {"MLArt60", N, 3, 0},     {"MLArt70", N, 3, 0},
           {"MLArt80", N, 3, 0},     {"MFHLT", N, 3, 0},       {"MFHLTGarnL", N, 3, 0},  {"MFHLTManL", N, 3, 0},
           {"MFHLTSkagL", N, 3, 0},  {"OstVast", N, 8, 0},     {"NordSyd", N, 8, 0},     {"HOH", N, 6, 0},
           {"Beskrivn", C, 300, 0}});
      images();
      break;
  }
  add({{"AndradAv", C, 50, 0}, {"AndradDen", C, 20, 0}, {"GUID", C, 38, 0}, {"Parent", C, 38, 0}});
  return f;
}

// The value of a field of the source, null when the source has no such field.
QVariant srcValue(const TGIS_Shape &shp, const QString &sName) {
  return shp.FindField(sName) >= 0 ? shp.GetField(sName) : QVariant();
}
QString srcText(const TGIS_Shape &shp, const QString &sName) {
  return shp.FindField(sName) >= 0 ? shp.GetFieldAsString(sName) : QString();
}
// A field read as an integer; dflt when it is empty or not a whole number.
int srcInt(const TGIS_Shape &shp, const QString &sName, int dflt) {
  const QVariant v = srcValue(shp, sName);
  if (v.isNull()) return dflt;
  bool ok = false;
  // Text must be a whole number as written: " 12 " gives 12, while "12.0" gives dflt.
  if (v.metaType().id() == QMetaType::QString) {
    const int i = v.toString().trimmed().toInt(&ok);
    return ok ? i : dflt;
  }
  const double d = v.toDouble(&ok);
  // A numeric 12.0 gives 12 and 12.5 gives dflt. The bound of 2e9 lies below the largest int, so
  // the cast cannot overflow.
  return ok && d == std::floor(d) && std::abs(d) < 2e9 ? int(d) : dflt;
}

bool has(const TGIS_Shape &shp, const char *sName) { return shp.FindField(QString::fromLatin1(sName)) >= 0; }
// The longest text a dBase field holds.
constexpr int kDbfTextMax = 254;

// A text cut to what a field of width bytes holds in UTF-8, so that the file keeps the widths of
// its schema (the writer would widen the field for a longer value).
QString fitted(const QString &sText, int iWidth) {
  // The limit counts bytes, not characters: "Löv" takes 4 bytes, so a width of 3 leaves "Lö". A
  // width of 300 is held to 254.
  const int max = std::min(iWidth, kDbfTextMax);
  QString t = sText;
  while (!t.isEmpty() && t.toUtf8().size() > max) t.chop(1);
  return t;
}

// What a Bild field names before the photo's file name.
const QString kImgFolder = QStringLiteral("Bilder\\");
// Must equal the width of the Bild columns in schemaOf. If it were larger, put would cut the
// stored name and it would no longer match the copied file.
constexpr int kBildWidth = 32;

// The name a photo gets in the package's image folder: its own made usable in a file name, cut
// where needed so that "Bilder\" and the name fit a Bild field (the running number and the
// extension kept, the cut taken from the name before them, without a blank at its end), and
// made unique among the photos the package holds already (sTaken, folder-case ignored) with a
// "~2", "~3", ... before the number.
QString packageImageName(const QString &sFileName, const QStringList &sTaken) {
  // "Bilder\" takes 7 of the 32 bytes, which leaves 25 for the file name.
  const int budget = kBildWidth - int(kImgFolder.toUtf8().size());
  const QString name = TzkDefs::Name2FileName(sFileName);
  // A dot in first place starts no extension; the whole name then counts as head.
  const qsizetype dot = name.lastIndexOf(u'.');
  QString ext = dot > 0 ? name.mid(dot) : QString();
  QString head = dot > 0 ? name.left(dot) : name;
  // With a budget of 25, an ending of more than 12 bytes is taken for part of the name, so that it
  // can be cut like the rest.
  if (ext.toUtf8().size() > budget / 2) {
    head = name;
    ext.clear();
  }
  static const QRegularExpression number(QStringLiteral("_\\d+$"));
  QString tail;
  // "Myr_12" splits into "Myr" and "_12". A name that is nothing but "_12" stays whole, since the
  // head would otherwise be empty.
  if (const QRegularExpressionMatch m = number.match(head); m.hasMatch() && m.capturedStart() > 0) {
    tail = m.captured();
    head.chop(tail.size());
  }
  auto fits = [budget](const QString &s) { return s.toUtf8().size() <= budget; };
  // If Name2FileName leaves it unchanged, "Stor myr norr om sjon_0012.jpg" (30 bytes) becomes
  // "Stor myr norr om_0012.jpg", exactly 25. When that is taken, "~2" needs two more bytes: the
  // head is cut to 14, loses its end blank, and the name is "Stor myr norr~2_0012.jpg".
  for (int n = 1;; ++n) {
    const QString mark = n == 1 ? QString() : u'~' + QString::number(n);
    // Each round starts again from the full head and number, so cuts from earlier rounds do not
    // add up. The number is shortened only once the head is used up, and from its front, which
    // keeps the last digits.
    QString h = head, t = tail;
    while (!h.isEmpty() && !fits(h + mark + t + ext)) h.chop(1);
    // A cut after a word leaves no blank before the mark or the number.
    if (h.size() < head.size())
      while (h.endsWith(u' ')) h.chop(1);
    while (!t.isEmpty() && !fits(h + mark + t + ext)) t.remove(0, 1);
    const QString candidate = h + mark + t + ext;
    if (!sTaken.contains(candidate, Qt::CaseInsensitive)) return candidate;
  }
}

// A column the file does not have is passed over silently, which lets the same code fill files of
// different schemas. Text is cut to the column's width, and a null stays null instead of turning
// into empty text.
void put(TGIS_Shape &shp, const char *sName, const QVariant &v) {
  const QString name = QString::fromLatin1(sName);
  const int i = shp.FindField(name);
  if (i < 0) return;
  const TGIS_FieldInfo &f = shp.Fields().At(i);
  if (f.FieldType == TGIS_FieldType::String && !v.isNull())
    shp.SetField(name, fitted(v.toString(), f.Width));
  else
    shp.SetField(name, v);
}

// A date of the source as the date field takes it; throws for a text that is no date.
QVariant dateOf(const QVariant &v) {
  if (v.isNull()) return {};
  if (v.metaType().id() == QMetaType::QDate || v.metaType().id() == QMetaType::QDateTime) return v;
  const QString text = v.toString().trimmed();
  if (text.isEmpty()) return {};
  // The whole text must match a format, so "2020-05-01 13:45" fails the first three and is read by
  // the fourth. Only the date is kept, here 2020-05-01.
  for (const char *fmt : {"yyyy-MM-dd", "yyyyMMdd", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm"}) {
    const QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(fmt));
    if (dt.isValid()) return dt.date();
  }
  // The callers treat this differently: SaveAddShape catches it at the date and goes on with the
  // polygon, while savePoint lets it through to the loop in SavePoints.
  throw Exception(QStringLiteral("'%1' är inte ett giltigt datum").arg(text));
}

// Gives the word that replaces "$$$" in a file name. The two kinds after esInvPkt have no such
// word, and CreateShapeFile does not ask for one.
QString tokenOf(TRBPExportShapeFile Kind) {
  const TzkBetesLandsTyper &typer = TzkRBPDefsPlan::BetesLandsTyper();
  const auto dirOf = [&typer](TBeteslandsTyp t) {
    const TzkBetesLandsTyp *typ = typer.Find(t);
    return typ ? typ->DirNamn() : QString();
  };
  switch (Kind) {
    case esTrakt: return dirOf(bltBete);
    case esKarn: return dirOf(bltKarn);
    case esNyckel: return dirOf(bltNyckel);
    case esAtgard: return dirOf(bltAtgard);
    case esLagUtn: return dirOf(bltLagUt);
    case esInvPkt: return QStringLiteral("invpkt");
    default: return {};
  }
}

}  // namespace

// --- Files ----------------------------------------------------------------------------------------

std::unique_ptr<TGIS_LayerSHP> TzkRBPExport::CreateShapeFile(TRBPExportShapeFile Kind, const QString &sTemplate) {
  const QFileInfo tpl(sTemplate);
  // A template may end in another suffix, such as the ".zip" of a point export; "a.b.zip" gives
  // "a.b.shp".
  QString sName = tpl.suffix().isEmpty() ? tpl.fileName() + QStringLiteral(".shp")
                                         : tpl.completeBaseName() + QStringLiteral(".shp");
  // Relies on the order of TRBPExportShapeFile: the kinds before esBetesSyn share one template and
  // need the token to get separate files.
  if (Kind < esBetesSyn) sName.replace(QStringLiteral("$$$"), tokenOf(Kind));
  const QString sPath = tpl.dir().filePath(sName);
  QDir().mkpath(tpl.absolutePath());
  TzkDefs::LayerDeleteTempFiles(sPath);
  const QString sBase = QFileInfo(sPath).completeBaseName();
  // Clears what an earlier run left under the same base name, in any letter case. A style file is
  // not removed here; FinishShapeFile replaces it when the set has one.
  for (const QFileInfo &fi : QDir(tpl.absolutePath()).entryInfoList(QDir::Files)) {
    if (fi.completeBaseName().compare(sBase, Qt::CaseInsensitive) != 0) continue;
    const QString ext = fi.suffix().toLower();
    if (ext == u"shp" || ext == u"dbf" || ext == u"shx" || ext == u"prj") QFile::remove(fi.absoluteFilePath());
  }
  auto lay = std::make_unique<TGIS_LayerSHP>();
  // Also relies on the enum order: every kind from esInvPkt on holds points, every kind before it
  // polygons.
  const bool bPoints = Kind >= esInvPkt;
  lay->Build(sPath, GisNoWorld(), bPoints ? TGIS_ShapeType::Point : TGIS_ShapeType::Polygon);
  if (zkDefs && zkDefs->RefSysEPSG() > 0) lay->SetCSByEPSG(zkDefs->RefSysEPSG());
  const bool bImages = bPoints && InvPktAddImg;
  // A dBase text cannot be wider than 254 bytes: the 300 of the descriptions become 254.
  for (const Fld &f : schemaOf(Kind, FMode == emInternal, bImages))
    lay->AddField(QString::fromLatin1(f.Name), f.Type, f.Type == C ? std::min(f.Width, kDbfTextMax) : f.Width, f.Decimals);
  return lay;
}

// Takes over the layer and ends its life, so the caller's pointer is empty afterwards. By only
// supplies the style file; with null the shapefile is written without one.
void TzkRBPExport::FinishShapeFile(TRBPExportShapeFile Kind, TzkRBPExportSameBy *By,
                                   std::unique_ptr<TGIS_LayerSHP> lay) {
  // Read now because the layer is gone by the time the path is needed again.
  const QString sPath = lay->Path();
  lay->RecalcExtent();
  lay->SaveAll();
  // The layer is destroyed before the temporary files are deleted, so that it no longer holds
  // them.
  lay.reset();
  TzkDefs::LayerDeleteTempFiles(sPath);
  if (By) {
    const QString sAVL = By->GetAVL(Kind);
    if (!sAVL.isEmpty()) {
      const QFileInfo fi(sPath);
      const QString sDst = fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".avl"));
      // QFile::copy refuses to overwrite, so an older style file has to go first.
      QFile::remove(sDst);
      QFile::copy(sAVL, sDst);
    }
  }
  // Only the .shp is listed, since an entry brings along the files of its base name. The style
  // file must therefore be in place under that name.
  FZipList << sPath;
}

// --- Land files -----------------------------------------------------------------------------------

bool TzkRBPExport::Save(const QString &sOutDirName) {
  // All sets write into the same five files, where SamebyId and SameBy tell the rows apart.
  try {
    if (!QDir().mkpath(sOutDirName)) throw Exception(QStringLiteral("Kan inte skapa mappen %1").arg(sOutDirName));
    const QString sTemplate = sOutDirName + u'/' + baseName() + QStringLiteral(" $$$.shp");
    // The positions matter: lays[0] to lays[4] below mean tracts, cores, keys, measures and
    // low-use areas in this order.
    const TRBPExportShapeFile kinds[] = {esTrakt, esKarn, esNyckel, esAtgard, esLagUtn};
    std::unique_ptr<TGIS_LayerSHP> lays[5];
    for (int k = 0; k < 5; ++k) lays[k] = CreateShapeFile(kinds[k], sTemplate);
    TzkRBPExportSameBy *last = nullptr;
    for (int i = 0; i < FSameByar->Count(); ++i) {
      TzkRBPExportSameBy *set = FSameByar->ByGet(i);
      last = set;
      TzkSameBy *by = set->By();
      // The result of SaveAddShape is not looked at, so a polygon that is left out or fails does
      // not stop the others. A failure still reaches the log as an error.
      const auto all = [&](TzkRBPExportShapes *shapes, TGIS_LayerSHP *lay) {
        for (int s = 0; s < shapes->Count(); ++s) SaveAddShape(lay, shapes->ShapeGet(s), by);
      };
      all(set->ShapesAtgard(), lays[3].get());
      all(set->ShapesLagUtn(), lays[4].get());
      all(set->ShapesBete(), lays[0].get());
      // After clipping, the cores lie under the tracts and the keys under the cores, so both are
      // read from there and the set's own core and key collections are not written. Two tracts
      // with 3 and 1 cores give four core rows.
      if (DoClip && set->Clipped()) {
        for (int t = 0; t < set->ShapesBete()->Count(); ++t) all(set->ShapesBete()->ShapeGet(t)->Shapes(), lays[1].get());
        for (int t = 0; t < set->ShapesBete()->Count(); ++t) {
          TzkRBPExportShapes *cores = set->ShapesBete()->ShapeGet(t)->Shapes();
          for (int c = 0; c < cores->Count(); ++c) all(cores->ShapeGet(c)->Shapes(), lays[2].get());
        }
      } else {
        all(set->ShapesKarn(), lays[1].get());
        all(set->ShapesNyckel(), lays[2].get());
      }
      if (!set->ArsTidDoc().isEmpty() && QFileInfo(set->ArsTidDoc()).isFile() && by) {
        // The document is renamed to the sameby's ExtId and keeps its suffix, which separates the
        // documents of several sets in one folder.
        const QString sDst = QFileInfo(sTemplate).dir().filePath(by->ExtId() + u'.' + QFileInfo(set->ArsTidDoc()).suffix());
        QFile::remove(sDst);
        if (QFile::copy(set->ArsTidDoc(), sDst))
          FZipList << sDst;
        else
          logError(QStringLiteral("Kan inte kopiera %1 till %2").arg(set->ArsTidDoc(), sDst));
      }
    }
    // Without a set nothing is finished: the five layers are dropped and none of them reaches the
    // zip list.
    if (!last) return false;
    // The five files are shared, so one set has to supply the style files, and the last one does.
    for (int k = 0; k < 5; ++k) FinishShapeFile(kinds[k], last, std::move(lays[k]));
    bool bResult = true;
    if (FMode == emInternal) bResult = SavePoints(esInvPkt, sTemplate);
    return bResult;
  } catch (const Exception &e) {
    logError(e.Message());
    return false;
  }
}

// Copies the geometry first and then fills the columns by name, leaving put and has to sort out
// which ones this kind of file has. The area comes from the source polygon: 123456 divided by
// 10000 is written as 12.3.
bool TzkRBPExport::SaveAddShape(TGIS_LayerVector *lay, TzkRBPExportShape *shp, TzkSameBy *By) {
  try {
    const TGIS_Shape &src = *shp->Shape();
    TGIS_Shape *dst = nullptr;
    if (DoClipVisibleExtent) {
      std::unique_ptr<TGIS_Shape> view = zkDefs->Clip2Viewer(&src, DoClipEverPolyToVisibleExtent);
      if (!view) return false;  // outside the view: left out, not a failure
      dst = lay->AddShape(*view, false);
    } else {
      dst = lay->AddShape(src, false);
    }
    put(*dst, "SamebyId", By ? By->ExtId() : QString());
    put(*dst, "SameBy", By ? By->Namn() : QString());
    if (has(*dst, "Arstid"))
      put(*dst, "Arstid", shp->Arstid() ? shp->Arstid()->Namn() : QStringLiteral("Ogiltig årstid"));
    put(*dst, "BetLandTyp", shp->BeteslandsTyp() ? shp->BeteslandsTyp()->Namn() : QStringLiteral("Ogiltig beteslandstyp"));
    put(*dst, "Namn", srcValue(src, QStringLiteral("Namn")));
    // The area before any cut to the view.
    put(*dst, "AreaHa", QString::asprintf("%.1f", src.Area() / 10000.0).toDouble());
    if (has(*dst, "Orsak1")) {
      for (const char *f : {"Orsak1", "Orsak2", "Orsak3", "Orsak4"}) put(*dst, f, QString());
      TzkTypOrsaker *orsaker = zkRBPDefs->TypOrsaker();
      // Expand leaves its codes in the shared TypOrsaker object, so they are copied right after
      // the call. Codes beyond the fourth are left out.
      orsaker->Expand(srcText(src, QStringLiteral("Typ_Orsak")));
      const QStringList codes = orsaker->Expanded();
      const char *names[] = {"Orsak1", "Orsak2", "Orsak3", "Orsak4"};
      for (int i = 0; i < 4 && i < codes.size(); ++i) put(*dst, names[i], codes[i]);
    }
    // Must come before the grazing types below, which may append to this text.
    if (has(*dst, "Beskrivn")) put(*dst, "Beskrivn", srcText(src, QStringLiteral("Beskr_Fri")));
    // A polygon without a land type counts as bltBete here, so the later tests also check that the
    // type exists.
    const TBeteslandsTyp typ = shp->BeteslandsTyp() ? shp->BeteslandsTyp()->Typ() : bltBete;
    if (shp->BeteslandsTyp() && (typ == bltNyckel || typ == bltKarn) && has(*dst, "BetesTyp1")) {
      const char *names[] = {"BetesTyp1", "BetesTyp2", "BetesTyp3", "BetesTyp4"};
      for (const char *f : names) put(*dst, f, QString());
      TzkBetesTyper *typer = zkRBPDefs->BetesTyper();
      const QString sExpanded = typer->Expand(srcText(src, QStringLiteral("BetesTyp")));
      const QStringList lst = typer->Strings();
      // When Expand yields no list, its text goes into the first column, cut to that column's
      // width.
      if (lst.isEmpty()) {
        put(*dst, "BetesTyp1", sExpanded);
      } else {
        for (int i = 0; i < 4 && i < lst.size(); ++i) put(*dst, names[i], lst[i]);
        // With six types the first four fill the columns and the full text, all six included,
        // follows the description after a carriage return. The joined text is still cut to the
        // width of Beskrivn, and a file without that column gets only the four.
        if (lst.size() > 4 && has(*dst, "Beskrivn"))
          put(*dst, "Beskrivn", dst->GetFieldAsString(QStringLiteral("Beskrivn")) + QChar(13) + sExpanded);
      }
    }
    if (has(*dst, "RegAv")) put(*dst, "RegAv", srcText(src, QStringLiteral("Digg_Av")));
    if (has(*dst, "RegDatum")) {
      // The inner try limits a bad date to the date: it is logged as an error, but the polygon
      // keeps its row and its remaining columns.
      try {
        put(*dst, "RegDatum", dateOf(srcValue(src, QStringLiteral("Datum"))));
      } catch (const Exception &e) {
        logError(e.Message());
      }
    }
    if (typ == bltAtgard && shp->BeteslandsTyp() && has(*dst, "Atgard"))
      put(*dst, "Atgard", srcText(src, QStringLiteral("Atgard")));
    for (const char *f : {"AndradDen", "GUID", "Parent"}) put(*dst, f, srcText(src, QString::fromLatin1(f)));
    return true;
  } catch (const Exception &e) {
    logError(e.Message());
    return false;
  }
}

// --- Point files ----------------------------------------------------------------------------------

bool TzkRBPExport::SavePoints(TRBPExportShapeFile Kind, const QString &sTemplate) {
  try {
    std::unique_ptr<TGIS_LayerSHP> lay = CreateShapeFile(Kind, sTemplate);
    // The folder name must agree with kImgFolder, which the Bild columns put before each photo's
    // name.
    const QString sImgDir = QFileInfo(lay->Path()).dir().filePath(QStringLiteral("Bilder"));
    // FBuilt runs parallel to the sets. If the sizes differ, its old answers belong to other sets
    // and all are put back to false.
    if (FBuilt.size() != size_t(FSameByar->Count())) FBuilt.assign(size_t(FSameByar->Count()), false);
    for (int i = 0; i < FSameByar->Count(); ++i) {
      TzkRBPExportSameBy *set = FSameByar->ByGet(i);
      // These two kinds read their sets here. For esInvPkt the earlier Build is reused, since a
      // new one would clear the collections and the clipped children with them. Build refuses
      // season 0, so a lichen inventory without a season asks for all of them.
      if (Kind == esBetesSyn || Kind == esLavInv)
        FBuilt[size_t(i)] = set->Build(Kind == esLavInv && Arstider() == 0 ? kArstiderAlla : Arstider());
      if (!FBuilt[size_t(i)]) continue;
      logAdd(QStringLiteral("Bearbetar punkter för %1").arg(set->By() ? set->By()->Namn() : QString()));
      TGIS_LayerVector *pts = set->layInvPkt();
      if (!pts) continue;
      for (TGIS_Shape *pnt : pts->Loop()) {
        // One try per point, so a point that throws is logged and the next one still gets its
        // turn.
        try {
          savePoint(Kind, *lay, *pnt, *set, sImgDir);
        } catch (const Exception &e) {
          logError(e.Message());
        }
      }
    }
    // The file is finished and listed even when no point was written. The first set supplies the
    // style, which GetAVL has only for esInvPkt among the point kinds.
    FinishShapeFile(Kind, FSameByar->Count() > 0 ? FSameByar->ByGet(0) : nullptr, std::move(lay));
    return true;
  } catch (const Exception &e) {
    logError(e.Message());
    return false;
  }
}

// All tests that leave a point out come before AddShape, so a rejected point leaves no row behind.
// After that the lichen inventory takes its own branch and returns early; the other two kinds
// share the rest.
void TzkRBPExport::savePoint(TRBPExportShapeFile Kind, TGIS_LayerSHP &lay, const TGIS_Shape &pnt,
                             TzkRBPExportSameBy &set, const QString &sImgDir) {
  if (pnt.IsEmpty()) return;
  TzkSameBy *by = set.By();
  // A point whose ID is absent or unreadable counts as -999 and is left out like ID 0; ID 7 is
  // kept.
  if (Kind == esBetesSyn && BetesSynAddServerPointsOnly && srcInt(pnt, QStringLiteral("ID"), -999) < 1) return;
  if (Kind != esLavInv) {
    bool inside = false;
    TzkRBPExportShapes *tracts = set.ShapesBete();
    const TGIS_Point at = pnt.GetFirstPoint();
    TGIS_Topology topo;
    // The extent is shrunk to the point itself to narrow down the tracts, and the topology test
    // then decides. A set without tracts therefore exports no points of these kinds.
    for (TGIS_Shape *tract : tracts->Layer()->Loop(TGIS_Extent{at.X, at.Y, at.X, at.Y}))
      if (topo.Intersect(*tract, pnt)) {
        inside = true;
        break;
      }
    if (!inside) return;
    if (DoClipVisibleExtent && !zkDefs->Clip2Viewer(&pnt, false)) return;
  }
  // A point without a readable InvTyp counts as 0 and is left out.
  if (Kind == esLavInv && srcInt(pnt, QStringLiteral("InvTyp"), 0) != 3) return;

  TGIS_Shape *dst = lay.AddShape(pnt, false);
  const auto hoh = zkHook(zkOutputHooks().DTMHOH, "TzkOutputHooks.DTMHOH");
  put(*dst, "HOH", hoh(pnt.GetFirstPoint()));
  if (Kind == esBetesSyn) {
    put(*dst, "Sameby_Id", by ? by->IntId() : 0);
    // The two numbers are joined as digits, not added: IntId 12 and ID 345 give 12345.
    const QString sId = QString::number(by ? by->IntId() : 0) + QString::number(srcInt(pnt, QStringLiteral("ID"), 0));
    put(*dst, "BetesSynID", sId.toLongLong());
  }
  if (InvPktAddImg && has(*dst, "Bild1")) {
    TzkRBPInvImgs imgs;
    imgs.SearchFromShape(&pnt);
    const char *names[] = {"Bild1", "Bild2", "Bild3", "Bild4", "Bild5"};
    // The names the package's image folder holds so far.
    QStringList taken;
    // The zip list spans all points and sets of the run, so photos with the same name from
    // different samebyar get different names.
    for (const QString &f : std::as_const(FZipList))
      if (QFileInfo(f).absolutePath() == QFileInfo(sImgDir).absoluteFilePath()) taken << QFileInfo(f).fileName();
    for (int i = 0; i < 5 && i < imgs.Count(); ++i) {
      const QString sSrc = imgs.ItemsGet(i)->Path();
      const QString sName = packageImageName(QFileInfo(sSrc).fileName(), taken);
      // Added at once, so that two photos of the same point cannot get the same name either.
      taken << sName;
      put(*dst, names[i], kImgFolder + sName);
      // Made only when there is a photo to copy, so an export without photos gets no image folder.
      QDir().mkpath(sImgDir);
      const QString sCopy = sImgDir + u'/' + sName;
      QFile::remove(sCopy);
      // Ends this point: the columns below stay unfilled, and the loop in SavePoints logs the
      // message as an error.
      if (!QFile::copy(sSrc, sCopy)) throw Exception(QStringLiteral("Kan inte kopiera %1 till %2").arg(sSrc, sCopy));
      FZipList << sCopy;
    }
  }
  put(*dst, "SameBy", by ? by->Namn() : QString());
  put(*dst, "Namn", srcText(pnt, QStringLiteral("Namn")));
  put(*dst, "Yta", srcText(pnt, QStringLiteral("Yta")));
  if (Kind == esLavInv) {
    // Every source field with a column of the same name is copied, which includes HOH: a value in
    // the source replaces the one from the hook. The columns set after the loop win over the
    // copied ones.
    const TGIS_FieldList &flds = pnt.Fields();
    for (int f = 0; f < flds.Count(); ++f) {
      const QString &name = flds.At(f).Name;
      if (dst->FindField(name) >= 0) put(*dst, name.toLatin1().constData(), pnt.GetField(name));
    }
    FBeskrText->SetFldBaseName(QStringLiteral("Text"));
    put(*dst, "SamebyId", by ? by->ExtId() : QString());
    put(*dst, "Beskrivn", FBeskrText->TextSet(pnt));
    put(*dst, "OstVast", srcValue(pnt, QStringLiteral("EW")));
    put(*dst, "NordSyd", srcValue(pnt, QStringLiteral("NS")));
    return;
  }
  put(*dst, "BetesTyp1", QString());
  TzkBetesTyper *typer = zkRBPDefs->BetesTyper();
  const QString sExpanded = typer->Expand(srcText(pnt, QStringLiteral("BetesTyp")));
  // The point files have a single grazing type column, so only the first type of a list is kept.
  put(*dst, "BetesTyp1", typer->Strings().isEmpty() ? sExpanded : typer->Strings().first());
  // The field may hold several values parted by blanks, and the first one counts: "20 30" gives
  // 20. An empty field leaves the column unset.
  const QStringList hang = srcText(pnt, QStringLiteral("HanglavAnd")).split(u' ', Qt::SkipEmptyParts);
  if (!hang.isEmpty()) put(*dst, "HangLavAkt", hang.first());
  for (const char *f : {"MarklavAkt", "MarklavPot", "BalHojd"}) put(*dst, f, srcValue(pnt, QString::fromLatin1(f)));
  put(*dst, "OstVast", srcValue(pnt, QStringLiteral("EW")));
  put(*dst, "NordSyd", srcValue(pnt, QStringLiteral("NS")));
  const char *tsl[] = {"Tsl1", "Tsl2", "Tsl3", "Tsl4"};
  for (const char *f : tsl) put(*dst, f, QString());
  if (!has(pnt, "Tradslag")) {
    // Each species has its own column here, so a point with only Gran gets an empty Tsl1 and
    // "Gran" in Tsl2. An absent or null share reads as 0 and leaves its column blank.
    const std::pair<const char *, const char *> species[] = {
        {"Tall", "Tall"}, {"Gran", "Gran"}, {"Lov", "Löv"}, {"Cont", "Contorta"}};
    for (int i = 0; i < 4; ++i)
      if (srcValue(pnt, QString::fromLatin1(species[i].first)).toDouble() > 0)
        put(*dst, tsl[i], QString::fromUtf8(species[i].second));
  } else {
    // Here the columns are filled from the front with at most three species, so Tsl4 stays blank.
    TzkTradslagM *tradslag = zkRBPDefs->TradslagM();
    const QString sTsl = tradslag->Expand(srcText(pnt, QStringLiteral("Tradslag")));
    if (tradslag->Strings().isEmpty())
      put(*dst, "Tsl1", sTsl);
    else
      for (int i = 0; i < 3 && i < tradslag->Strings().size(); ++i) put(*dst, tsl[i], tradslag->Strings()[i]);
  }
  if (has(*dst, "Beskrivn")) {
    FBeskrText->SetFldBaseName(QStringLiteral("Text"));
    put(*dst, "Beskrivn", FBeskrText->TextSet(pnt));
  }
  if (has(*dst, "RegAv")) put(*dst, "RegAv", srcText(pnt, QStringLiteral("AndrAv")));
  // Placed last because dateOf may throw: by then the other columns of the point are filled.
  if (has(*dst, "RegDatum")) put(*dst, "RegDatum", dateOf(srcValue(pnt, QStringLiteral("AndrDatum"))));
}
