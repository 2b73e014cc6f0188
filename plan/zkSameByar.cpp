/*
 * Builds the list of samebyar from a fixed table, ties each row to its polygon in an in-memory
 * copy of the "sameby.shp" layer, and produces styled boundary layers from that data. Construction
 * runs in a set order: the rows are filled first, then the polygon layer is loaded and its shapes
 * are matched to the rows by id. A row then draws its boundary either from that polygon layer or
 * from two separate arc files, depending on its boundary kind. The layer name, a tag followed by
 * the internal id, is the link between making a boundary layer, recreating it from a stored tag
 * and finding it again in a viewer.
 */
#include "plan/zkSameByar.h"

#include "core/zkDefs.h"
#include "kit/GisCS.h"
#include "kit/GisFilter.h"
#include "kit/GisLayerVector.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "plan/zkRBPDefsPlan.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

// One line of the built-in table, copied field by field into a TzkSameBy by fill(). IntId is the
// number that the source layers and the layer tags refer to, and ExtId is the letter code that
// Find tries first. GransType decides which sources the boundary is drawn from.
struct TzkSameByRow {
  int IntId;
  const char *ExtId;
  const char *Namn;
  const char *NamnFD;
  TzkSameByType SBType;
  TzkSameByGransType GransType;
};

// Every sameby in list order; the order is not that of the ids.
const TzkSameByRow SameByRows[] = {
    {0, "", "Ej angiven", "", sbtNone, sbgtArc},
    {101, "PA", "Könkämä sameby", "", sbtFjall, sbgtArc},
    {102, "PB", "Lainiovuoma sameby", "", sbtFjall, sbgtArc},
    {103, "PC", "Saarivuoma sameby", "", sbtFjall, sbgtArc},
    {104, "PD", "Talma sameby", "", sbtFjall, sbgtArc},
    {105, "PE", "Gabna sameby", "", sbtFjall, sbgtArc},
    {106, "PF", "Laevas sameby", "", sbtFjall, sbgtArc},
    {107, "PG", "Girjas sameby", "", sbtFjall, sbgtArc},
    {108, "PH", "Baste Čearru", "Mellanbyn", sbtFjall, sbgtArc},
    {110, "PJ", "Sirges sameby", "", sbtFjall, sbgtArc},
    {111, "PK", "Jåhkågaska Tjiellde", "", sbtFjall, sbgtArc},
    {112, "PL", "Tuorpons sameby", "", sbtFjall, sbgtArc},
    {113, "PM", "Luokta-Mávas sameby", "", sbtFjall, sbgtArc},
    {114, "PN", "Semisjaure-Njargs sameby", "", sbtFjall, sbgtArc},
    {109, "PO", "Unna Tjerusj", "Sörkaitum", sbtFjall, sbgtArc},
    {115, "PP", "Svaipa sameby", "", sbtFjall, sbgtArc},
    {116, "PR", "Vittangi sameby", "", sbtSkogs, sbgtArc},
    {117, "PS", "Gällivare sameby", "", sbtSkogs, sbgtArc},
    {118, "PT", "Slakka sameby", "Sierri sameby", sbtSkogs, sbgtArc},
    {119, "PU", "Udtja sameby", "", sbtSkogs, sbgtArc},
    {120, "PV", "Ståkke sameby", "", sbtSkogs, sbgtArc},
    {123, "PW", "Västra Kikkejaure sameby", "", sbtSkogs, sbgtArc},
    {122, "PX", "Östra Kikkejaure sameby", "", sbtSkogs, sbgtArc},
    {121, "PY", "Maskaure sameby", "", sbtSkogs, sbgtArc},
    {124, "PZ", "Mausjaure", "", sbtSkogs, sbgtArc},
    {125, "TA", "Muonio sameby", "", sbtKoncession, sbgtArc},
    {127, "TB", "Tärendö sameby", "", sbtKoncession, sbgtArc},
    {126, "TC", "Sattajärvi sameby", "", sbtKoncession, sbgtArc},
    {131, "TE", "Ängeså sameby", "", sbtKoncession, sbgtArc},
    {129, "TF", "Pirttijärvi sameby", "", sbtKoncession, sbgtArc},
    {133, "TG", "Korju sameby", "", sbtKoncession, sbgtArc},
    {130, "TH", "Liehittäjä sameby", "", sbtKoncession, sbgtArc},
    {128, "TJ", "Kalix sameby", "", sbtKoncession, sbgtArc},
    {145, "RA", "Grans sameby", "", sbtFjall, sbgtPoly},
    {144, "RB", "Rans sameby", "", sbtFjall, sbgtPoly},
    {142, "RC", "Ubmeje-tjeälddie", "", sbtFjall, sbgtPoly},
    {143, "RD", "Vapstens sameby", "", sbtFjall, sbgtPoly},
    {141, "RE", "Vilhelmina norra sameby", "", sbtFjall, sbgtPoly},
    {140, "RF", "Vilhelmina södra sameby", "", sbtFjall, sbgtPoly},
    {146, "RG", "Malå sameby", "", sbtSkogs, sbgtPoly},
    {150, "SA", "Voernese", "Frostviken norra", sbtFjall, sbgtPoly},
    {151, "SB", "Ohredahke", "Frostviken mellan", sbtFjall, sbgtPoly},
    {152, "SC", "Raedtievaeri", "", sbtFjall, sbgtPoly},
    {153, "SD", "Jijnjevaerie", "Hothagen", sbtFjall, sbgtPoly},
    {154, "SE", "Jovnevaerie", "Offerdal", sbtFjall, sbgtPoly},
    {155, "SF", "Njaarke", "Sösjö", sbtFjall, sbgtPoly},
    {156, "SG", "Kalls sameby", "", sbtFjall, sbgtPoly},
    {157, "SH", "Handölsdalens sameby", "", sbtFjall, sbgtPoly},
    {158, "SJ", "Tåssåsens sameby", "", sbtFjall, sbgtPoly},
    {159, "SK", "Mittådalens sameby", "", sbtFjall, sbgtPoly},
    {160, "SL", "Ruhvten Sijte", "Tännäs", sbtFjall, sbgtPoly},
    {161, "SM", "Idre sameby", "", sbtFjall, sbgtPoly},
    {901, "X1", "Härjedalen reservbetesområde", "", sbtFjall, sbgtPoly},
    {902, "X2", "Laponia", "", sbtFjall, sbgtPoly},
};

// Gives 0 for a layer without a coordinate system; CreateLayerLineEmpty takes 0 as "set none".
int epsgOf(const TGIS_Layer &lay) { return lay.CS() ? lay.CS()->EPSG() : 0; }

// Appends every part of the shape, point by point, as a new part of dst.
void appendParts(TGIS_Shape &dst, const TGIS_Shape &src) {
  // Parts are kept apart rather than joined, so several source shapes can be gathered in one
  // multi-part shape without lines being drawn between them.
  for (int part = 0; part < src.GetNumParts(); ++part) {
    dst.AddPart();
    for (int i = 0; i < src.GetPartSize(part); ++i) dst.AddPoint(src.GetPoint(part, i));
  }
}

// The id field's name differs between source files: "By_Id" wins when the layer has it, otherwise
// the caller's name is used without checking that it exists.
QString keyField(const TGIS_LayerVector &lay, const QString &other) {
  return lay.FindField(QStringLiteral("By_Id")) >= 0 ? QStringLiteral("By_Id") : other;
}

}  // namespace

// --- TzkSameBy -----------------------------------------------------------------------------------

TzkSameBy::TzkSameBy(TzkSameByar *Owner) : FOwner(Owner) {}

// Such a row starts without an owner, with UId 0 and the polygon boundary kind. CreateLayerLine
// gives null until a list has taken the row over, because the polygon layer is reached through the
// owner.
TzkSameBy::TzkSameBy(const QString &Namn, const QString &ExtId, int IntId)
    : FOwner(nullptr), FsNamn(Namn), FsExtId(ExtId), FiIntId(IntId) {}

QString TzkSameBy::ArstidBeskrivningDefaultName() const {
  return QStringLiteral("Årstider ") + TzkDefs::Name2FileName(FsNamn) + QStringLiteral(".rtf");
}

std::unique_ptr<TGIS_LayerVector> TzkSameBy::CreateLayerLine() {
  // The polygon layer is required for both boundary kinds, so an arc row also gives null without
  // it, even when its arc files are there.
  if (!FOwner || !FOwner->LayerPoly()) return nullptr;
  if (FGransType == sbgtPoly) {
    auto lay = TzkSameByar::CreateLayerLineEmpty(FiIntId, epsgOf(*FOwner->LayerPoly()));
    CreateLayerLineAddDataPoly(lay.get());
    return lay;
  }
  std::unique_ptr<TGIS_LayerVector> src1, src2;
  if (!TzkSameByar::CreateLayerLineInputLayers(src1, src2, FOwner->SourceFolder())) return nullptr;
  // The new layer takes its coordinate system from the source that its points are copied from:
  // here the arc file, in the polygon case above the polygon layer.
  auto lay = TzkSameByar::CreateLayerLineEmpty(FiIntId, epsgOf(*src1));
  CreateLayerLineAddDataArc(src1.get(), src2.get(), lay.get());
  return lay;
}

// Fills layDst, which may already hold other samebyar, since the list calls this once per arc row
// on the same layer. False means that an exception was thrown; shapes added before it stay in the
// layer.
bool TzkSameBy::CreateLayerLineAddDataArc(TGIS_LayerVector *laySrc1, TGIS_LayerVector *laySrc2,
                                          TGIS_LayerVector *layDst) {
  try {
    // Having nothing to draw counts as success, which is how the row "Ej angiven" with id 0 passes
    // through without adding a shape.
    if (FiIntId <= 0 || !layDst) return true;
    // The label sits at the centroid of the sameby's polygon; without one (UId 0) there is no place
    // for it, and a point at (0,0) would stretch the layer's extent far off the map.
    if (FiUId != 0) {
      TGIS_Shape *pnt = layDst->CreateShape(TGIS_ShapeType::Point);
      pnt->SetField(QStringLiteral("Sameby_Id"), FiIntId);
      pnt->SetField(QStringLiteral("Label"), FsNamn);
      pnt->AddPart();
      pnt->AddPoint(FPntLabel);
    }
    TGIS_Shape *arc = layDst->CreateShape(TGIS_ShapeType::Arc);
    arc->SetField(QStringLiteral("Sameby_Id"), FiIntId);
    // The arc's label stays empty because the point above carries the name; with both filled the
    // name would be shown twice.
    arc->SetField(QStringLiteral("Label"), QString());
    if (laySrc1) {
      QStringList terms;
      // A boundary arc can belong to several samebyar and lists them in the fields ByNr1 to ByNr6.
      // For id 105 the query asks for 105 in any of the six, so an arc shared by 105 and 106 is
      // copied once for each of them.
      for (int i = 1; i <= 6; ++i)
        terms << TGIS_Filter::Condition(QStringLiteral("ByNr") + QString::number(i), TGIS_FilterCompare::Equal, FiIntId);
      for (TGIS_Shape *shp : laySrc1->Loop(GisWholeWorld(), terms.join(QStringLiteral(" or ")))) appendParts(*arc, *shp);
    }
    if (laySrc2) {
      const QString query =
          TGIS_Filter::Condition(keyField(*laySrc2, QStringLiteral("SameBy_Id")), TGIS_FilterCompare::Equal, FiIntId);
      for (TGIS_Shape *shp : laySrc2->Loop(GisWholeWorld(), query)) appendParts(*arc, *shp);
    }
    return true;
  } catch (...) {
    return false;
  }
}

// Copies every polygon carrying the row's id into one multi-part polygon, which holds its own name
// as label and so needs no label point. As in the arc variant, a missing id, source or target
// counts as success and only an exception gives false.
bool TzkSameBy::CreateLayerLineAddDataPoly(TGIS_LayerVector *layDst) {
  try {
    TGIS_LayerVector *poly = FOwner ? FOwner->LayerPoly() : nullptr;
    if (FiIntId <= 0 || !poly || !layDst) return true;
    poly->Open();
    TGIS_Shape *shp = layDst->CreateShape(TGIS_ShapeType::Polygon);
    shp->SetField(QStringLiteral("Sameby_Id"), FiIntId);
    shp->SetField(QStringLiteral("Label"), FsNamn);
    const QString query =
        TGIS_Filter::Condition(keyField(*poly, QStringLiteral("SameBy_Id")), TGIS_FilterCompare::Equal, FiIntId);
    for (TGIS_Shape *src : poly->Loop(GisWholeWorld(), query)) {
      // The row's UId is refreshed as a side effect. With several matching polygons the last one
      // read is kept, and Polygon() will then return that one.
      FiUId = int(src->Uid());
      appendParts(*shp, *src);
    }
    return true;
  } catch (...) {
    return false;
  }
}

// --- TzkSameByar ---------------------------------------------------------------------------------

QString TzkSameByar::DefaultSourceFolder() { return zkDefs ? zkDefs->PathvAzaVezaLstGIS() : QString(); }

TzkSameByar::TzkSameByar() : TzkSameByar(QString()) {}

TzkSameByar::TzkSameByar(const QString &sSourceFolder) : FsSourceFolder(sSourceFolder) {
  if (FsSourceFolder.isEmpty()) FsSourceFolder = DefaultSourceFolder();
  // The rows must exist before the polygons are loaded, because loadLayerPoly looks each shape's
  // sameby up with Find.
  fill();
  loadLayerPoly();
}

TzkSameByar::~TzkSameByar() { Clear(); }

void TzkSameByar::fill() {
  for (const TzkSameByRow &row : SameByRows) {
    auto by = std::make_unique<TzkSameBy>(this);
    by->FiIntId = row.IntId;
    by->FsExtId = QString::fromUtf8(row.ExtId);
    by->FsNamn = QString::fromUtf8(row.Namn);
    by->FsNamnFD = QString::fromUtf8(row.NamnFD);
    by->FSBType = row.SBType;
    by->FGransType = row.GransType;
    FItems.push_back(std::move(by));
  }
}

void TzkSameByar::Clear() {
  // The current sameby points into FItems, so it is reset before the rows are freed.
  FCurrentBy = nullptr;
  FItems.clear();
}

// Takes ownership; the pointer must not be null. The polygons were matched when the list was made,
// so the new row keeps the UId it came with.
void TzkSameByar::Add(std::unique_ptr<TzkSameBy> by) {
  by->FOwner = this;
  FItems.push_back(std::move(by));
}

void TzkSameByar::loadLayerPoly() {
  FLayerPoly = nullptr;
  std::unique_ptr<TGIS_LayerVector> src = OpenSource(FsSourceFolder, QStringLiteral("sameby.shp"));
  if (!src) return;
  try {
    FsPathSameBy = src->Path();
    auto poly = std::make_unique<TGIS_LayerVector>();
    poly->SetName(QFileInfo(src->Path()).completeBaseName());
    poly->Build(QString(), GisNoWorld(), TGIS_ShapeType::Polygon);
    poly->SetCSByEPSG(epsgOf(*src));
    poly->ImportLayer(*src, GisWholeWorld());
    // The members are set only after the import has succeeded: an exception before this point
    // leaves LayerPoly null, while one in the loop below leaves the layer in place with only some
    // of the rows matched.
    FLayerPolyOwned = std::move(poly);
    FLayerPoly = FLayerPolyOwned.get();
    const QString key = keyField(*FLayerPoly, QStringLiteral("Sameby_Id"));
    for (TGIS_Shape *shp : FLayerPoly->Loop()) {
      if (shp->ShapeType() != TGIS_ShapeType::Polygon) continue;
      // The shape's id is read as text, so it may be either an external or an internal id. Rows
      // without a polygon keep UId 0, which suppresses their label point and makes Polygon()
      // return null.
      if (TzkSameBy *by = Find(shp->GetFieldAsString(key))) {
        by->FiUId = int(shp->Uid());
        by->FPntLabel = shp->Centroid();
      }
    }
  } catch (...) {
    // Whatever was built stays; a broken source only means fewer boundaries.
  }
}

// Only the ownership moves; FLayerPoly still points at the layer. The receiver must therefore keep
// it alive for as long as the list is used. A second call returns null.
std::unique_ptr<TGIS_LayerVector> TzkSameByar::ReleaseLayerPoly() { return std::move(FLayerPolyOwned); }

std::unique_ptr<TGIS_LayerVector> TzkSameByar::OpenSource(const QString &sFolder, const QString &sName) {
  if (sFolder.isEmpty() || !QFileInfo(sFolder).isDir()) return nullptr;
  const QString ext = QFileInfo(sName).suffix();
  // Depth first: the files of a folder, then each sub-folder in the order the file system lists.
  std::function<QString(const QString &)> walk = [&](const QString &dir) -> QString {
    const QDir d(dir);
    // Entries are unsorted and taken as listed, so a sub-folder listed ahead of a matching file is
    // searched before it. When several files match, the file system's order decides which one is
    // used.
    const QFileInfoList entries = d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo &fi : entries) {
      if (fi.isDir()) {
        const QString hit = walk(fi.absoluteFilePath());
        if (!hit.isEmpty()) return hit;
      } else if (fi.suffix().compare(ext, Qt::CaseInsensitive) == 0 &&
                 fi.fileName().endsWith(sName, Qt::CaseInsensitive)) {
        // The name is compared by its ending, so "old_sameby.shp" also matches "sameby.shp".
        return fi.absoluteFilePath();
      }
    }
    return {};
  };
  const QString path = walk(sFolder);
  if (path.isEmpty()) return nullptr;
  return TzkRBPDefsPlan::OpenVectorLayer(path);
}

// The external ids of all rows are tried before any internal id. "pa" gives the row 101, and "105"
// matches no external id and so gives Gabna. The internal id is compared as text, so "0105" finds
// nothing.
TzkSameBy *TzkSameByar::Find(const QString &sId) const {
  for (const auto &by : FItems)
    if (by->FsExtId.compare(sId, Qt::CaseInsensitive) == 0) return by.get();
  for (const auto &by : FItems)
    if (QString::number(by->FiIntId) == sId) return by.get();
  return nullptr;
}

TGIS_Shape *TzkSameByar::Polygon(const TzkSameBy *by) const {
  if (!FLayerPoly || !by || by->UId() <= 0) return nullptr;
  TGIS_Shape *shp = FLayerPoly->GetShape(TGIS_Uid(by->UId()));
  // The stored UId is checked against the layer on each call, since the shape may have been
  // deleted or replaced after the rows were matched.
  return shp && !shp->IsDeleted() && shp->ShapeType() == TGIS_ShapeType::Polygon ? shp : nullptr;
}

TzkSameBy *TzkSameByar::Find(const TGIS_Shape &Shape) const {
  if (!FLayerPoly) return nullptr;
  int count = 0;
  QString id;
  try {
    // The extent narrows the candidates, and the relation pattern then demands that the two
    // interiors intersect, so a neighbour that merely touches along the border is not counted. A
    // shape lying across two samebyar gives a count of 2 and therefore null.
    for (TGIS_Shape *shp : FLayerPoly->Loop(Shape.Extent(), QString(), &Shape, QStringLiteral("T********"))) {
      id = shp->GetFieldAsString(keyField(*FLayerPoly, QStringLiteral("Sameby_Id")));
      ++count;
    }
  } catch (...) {
    return nullptr;
  }
  return count == 1 ? Find(id) : nullptr;
}

QString TzkSameByar::SameByText(const QString &sId) const {
  if (sId.isEmpty()) return QStringLiteral("Ej angiven");
  if (const TzkSameBy *by = Find(sId)) return by->Namn();
  return QStringLiteral("Okänd sameby (") + sId + u')';
}

void TzkSameByar::SelectAll(bool bSelect) {
  for (auto &by : FItems) by->FbSelected = bSelect;
}

std::unique_ptr<TGIS_LayerVector> TzkSameByar::CreateLayerLine() {
  std::unique_ptr<TGIS_LayerVector> src1, src2;
  if (!CreateLayerLineInputLayers(src1, src2, FsSourceFolder)) return nullptr;
  // Id 0 names the layer "$SameBy=0", the form that Search4ViewerLayer looks for. The two sources
  // are opened once and shared by all arc rows.
  auto lay = CreateLayerLineEmpty(0, epsgOf(*src1));
  for (auto &by : FItems) {
    if (by->FGransType == sbgtArc)
      by->CreateLayerLineAddDataArc(src1.get(), src2.get(), lay.get());
    else
      by->CreateLayerLineAddDataPoly(lay.get());
  }
  return lay;
}

std::unique_ptr<TGIS_LayerVector> TzkSameByar::CreateLayerLine4SameBy(const QString &sLayerTag) {
  if (sLayerTag.left(zkSameByLayerTag.size()).compare(zkSameByLayerTag, Qt::CaseInsensitive) != 0) return nullptr;
  QString rest = sLayerTag.mid(zkSameByLayerTag.size());
  // Anything from the first bracket on is a caption. "$SameBy=105 (Gabna)" leaves "105 ", which is
  // trimmed and read as 105. A tag without a readable number becomes -1 and gives null, so it is
  // not mistaken for 0, which means all samebyar.
  if (const qsizetype p = rest.indexOf(u'('); p >= 0) rest = rest.left(p);
  bool ok = false;
  int id = rest.trimmed().toInt(&ok);
  if (!ok) id = -1;
  if (id < 0) return nullptr;
  if (id == 0) return CreateLayerLine();
  TzkSameBy *by = Find(QString::number(id));
  return by ? by->CreateLayerLine() : nullptr;
}

std::unique_ptr<TGIS_LayerVector> TzkSameByar::CreateLayerLineEmpty(int iIntId, int iEPSG) {
  auto lay = std::make_unique<TGIS_LayerVector>();
  lay->SetName(zkSameByLayerTag + QString::number(iIntId));
  lay->Build(QString(), GisNoWorld(), TGIS_ShapeType::Arc, TGIS_DimensionType::XY);
  // The layer is built for arcs but also receives label points and polygons, so all three types
  // must be allowed before shapes are added.
  lay->SetSupportedShapes({TGIS_ShapeType::Point, TGIS_ShapeType::Arc, TGIS_ShapeType::Polygon});
  lay->SetDefaultShapeType(TGIS_ShapeType::Arc);
  if (iEPSG > 0) lay->SetCSByEPSG(iEPSG);
  lay->AddField(QStringLiteral("Sameby_Id"), TGIS_FieldType::Number, 4, 0);
  // The fields must fit the table: ids have three digits at most, and the longest name,
  // "Härjedalen reservbetesområde", has 28 characters.
  lay->AddField(QStringLiteral("Label"), TGIS_FieldType::String, 32, 0);
  LayerLineDefaultParam(lay.get());
  return lay;
}

bool TzkSameByar::CreateLayerLineInputLayers(std::unique_ptr<TGIS_LayerVector> &lay1,
                                             std::unique_ptr<TGIS_LayerVector> &lay2, const QString &sSourceFolder) {
  QString folder = sSourceFolder;
  if (folder.isEmpty()) folder = DefaultSourceFolder();
  lay1 = OpenSource(folder, QStringLiteral("bygrans.shp"));
  lay2 = OpenSource(folder, QStringLiteral("gransbest.shp"));
  // Only the first source is required; CreateLayerLineAddDataArc skips a null second one.
  return lay1 != nullptr;
}

// Replaces all styling the layer had, including any query, so a layer that was narrowed to some
// samebyar shows all of them again. Area settings serve the polygon rows and line settings the arc
// rows.
void TzkSameByar::LayerLineDefaultParam(TGIS_LayerVector *layLine) {
  if (!layLine) return;
  layLine->ParamsList()->Clear();
  TGIS_ParamsSectionVector *p = layLine->Params();
  p->Visible = true;
  p->Legend = QStringLiteral("Sameby");
  p->Area.ShowLegend = true;
  p->Area.Pattern = TGIS_BrushStyle::Clear;
  p->Area.OutlineColor = TGIS_Color(0xFFFF0000u);
  p->Area.OutlineWidth = 40;
  p->Query.clear();
  p->Line.ShowLegend = true;
  p->Line.Width = 12;
  p->Line.Color = TGIS_Color(0xFFFF0000u);
  p->Line.OutlineWidth = 20;
  p->Line.OutlineColor = TGIS_Color(0xFF000000u);
  // The points exist only to carry a label, so the marker itself gets no size.
  p->Marker.Size = 0;
  p->Labels.Visible = true;
  p->Labels.Field = QStringLiteral("Label");
  p->Labels.Alignment = TGIS_LabelAlignment::Center;
  p->Labels.Position = TGIS_LabelPosition::MiddleCenter;
}

void TzkSameByar::LayerLineSelectedParam(TGIS_LayerVector *layLine, const QString &sIntId) {
  if (!layLine) return;
  LayerLineDefaultParam(layLine);
  // Only the ids go into the query, written as numbers: the list is text and must not add to it.
  QStringList ids;
  for (const QString &item : sIntId.split(u',')) {
    bool ok = false;
    const int id = item.trimmed().toInt(&ok);
    if (ok) ids << QString::number(id);
  }
  // "105, x,107" becomes "SameBy_Id in (105,107)". If no item is a number, no query is set and
  // every sameby is shown.
  if (!ids.isEmpty()) layLine->Params()->Query = QStringLiteral("SameBy_Id in (") + ids.join(u',') + u')';
}

TGIS_Layer *TzkSameByar::Search4ViewerLayer(const std::vector<TGIS_Layer *> &ViewerLayers,
                                            TGIS_Layer *layCurrent) const {
  if (!FLayerPoly) return layCurrent;
  // The current layer is compared by address only and never dereferenced here, so a pointer that
  // is no longer among the viewer's layers is simply passed over.
  if (layCurrent && std::find(ViewerLayers.begin(), ViewerLayers.end(), layCurrent) != ViewerLayers.end())
    return layCurrent;
  for (TGIS_Layer *lay : ViewerLayers) {
    auto *lv = dynamic_cast<TGIS_LayerVector *>(lay);
    // Layer names carry the id without leading zeros, so a 0 right after the tag singles out the
    // layer of all samebyar: "$SameBy=105" does not match. A layer with a scope is passed over
    // because it shows only a selection.
    if (lv && lv->Name().startsWith(zkSameByLayerTag + u'0', Qt::CaseInsensitive) && lv->Scope().isEmpty()) return lv;
  }
  return nullptr;
}
