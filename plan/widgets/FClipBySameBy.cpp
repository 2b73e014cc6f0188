/*
 * Copies the shapes that touch a sameby's land from the listed source layers into a new shapefile,
 * one for each selected sameby. btnOkClick lets InputCheck turn the controls into FdBuffer and
 * FCS, then calls CopyBySameBy row by row. That method gets the land from ClipPolygon, already in
 * the output system FCS, and walks each source within the land's extent. Shapes that intersect are
 * copied whole, not cut at the border, and converted where the systems differ. FTopo, made in
 * FormCreate, serves ClipPolygon's repair, union and buffer steps.
 */
#include "plan/widgets/FClipBySameBy.h"

#include "core/zkSplash.h"
#include "core/zkCoordinateSystem.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/widgets/zkShapeForm.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "plan/widgets/zkPlanFormCtrls.h"
#include "plan/zkArstider.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kClipKey = QStringLiteral("\\Software\\Mirvalo\\Forms\\ClipBySameBy");
const QString kFilter = QStringLiteral("ESRI shapefiler (*.shp)|*.shp|Alla filer (*.*)|*.*");
// For display only: FsDstPath stays empty while this text shows, and that is what InputCheck
// tests.
const QString kNoDst = QStringLiteral("<Klicka här för att ange destination>");

// Unknown is handled as flat. Any other dimension than XY goes through the 3D point calls, so that
// its further values are carried along.
bool is3D(const TGIS_Shape &shp) { return shp.Dimension() != TGIS_DimensionType::XY && shp.Dimension() != TGIS_DimensionType::Unknown; }

// dst gets src's parts and points, each point brought from one system into the other; dst is made
// anew only when it has another kind than src, so that one working shape serves a whole walk.
void convertInto(const TGIS_Shape &src, const TGIS_CSCoordinateSystem &from, const TGIS_CSCoordinateSystem &to,
                 std::unique_ptr<TGIS_Shape> &dst) {
  if (!dst || dst->ShapeType() != src.ShapeType() || dst->Dimension() != src.Dimension())
    dst = std::make_unique<TGIS_Shape>(src.ShapeType(), src.Dimension());
  else
    dst->Reset();
  const bool z = is3D(src);
  // Each part is started before its points are added, which keeps the rings of a polygon apart.
  for (int part = 0; part < src.GetNumParts(); ++part) {
    dst->AddPart();
    for (int i = 0; i < src.GetPartSize(part); ++i) {
      if (z)
        dst->AddPoint(from.ToCS3D(to, src.GetPoint3D(part, i)));
      else
        dst->AddPoint(from.ToCS(to, src.GetPoint(part, i)));
    }
  }
}

// Gives the caller a new shape of its own in every case. If a system is missing or both have the
// same EPSG number, the coordinates are taken as right already and just copied.
std::unique_ptr<TGIS_Shape> converted(const TGIS_Shape &src, const TGIS_CSCoordinateSystemPtr &from,
                                      const TGIS_CSCoordinateSystemPtr &to) {
  std::unique_ptr<TGIS_Shape> dst;
  if (from && to && from->EPSG() != to->EPSG()) {
    convertInto(src, *from, *to, dst);
  } else {
    dst = src.CreateCopy();
  }
  return dst;
}

// dst's geometry replaced by src's (the fields stay).
void takeGeometry(TGIS_Shape &dst, const TGIS_Shape &src) {
  // Empties dst before src is read, so the two must be different shapes.
  dst.Reset();
  const bool z = is3D(src);
  for (int part = 0; part < src.GetNumParts(); ++part) {
    dst.AddPart();
    for (int i = 0; i < src.GetPartSize(part); ++i) {
      if (z)
        dst.AddPoint(src.GetPoint3D(part, i));
      else
        dst.AddPoint(src.GetPoint(part, i));
    }
  }
}

// Two layer paths that share a file set (folder and base name, ignoring case as the file sets do).
bool sameFileSet(const QString &a, const QString &b) {
  // The last suffix does not count, so a .dbf and a .shp with the same base name in one folder are
  // one file set.
  const QFileInfo fa(a), fb(b);
  return fa.absolutePath() == fb.absolutePath() && fa.completeBaseName().compare(fb.completeBaseName(), Qt::CaseInsensitive) == 0;
}

// Null without zkDefs, so callers test the result before they use it.
TzkSplash *splash() { return zkDefs ? zkDefs->SplashForm() : nullptr; }

}  // namespace

// Builds the controls, connects the buttons and leaves the starting values to FormCreate.
TfrmClipBySameBy::TfrmClipBySameBy(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmClipBySameBy"));
  setWindowTitle(QStringLiteral("Kopiera data för en sameby"));
  auto *top = new QVBoxLayout(this);

  auto *row = new QHBoxLayout;
  lbSameByar = new QListWidget(this);
  lbSameByar->setObjectName(QStringLiteral("lbSameByar"));
  // Several samebyar may be marked; each gets an output file of its own.
  lbSameByar->setSelectionMode(QAbstractItemView::ExtendedSelection);
  row->addWidget(lbSameByar, 1);

  auto *right = new QVBoxLayout;
  auto *grpSrc = new QGroupBox(QStringLiteral("Källor"), this);
  grpSrc->setObjectName(QStringLiteral("grpSrc"));
  auto *srcLay = new QVBoxLayout(grpSrc);
  lbSrc = new QListWidget(grpSrc);
  lbSrc->setObjectName(QStringLiteral("lbSrc"));
  lbSrc->setSelectionMode(QAbstractItemView::ExtendedSelection);
  srcLay->addWidget(lbSrc);
  auto *srcButtons = new QHBoxLayout;
  btnSrcAdd = zkNewButton(grpSrc, QStringLiteral("btnSrcAdd"), QStringLiteral("+"),
                          QStringLiteral("Lägg till fler källor"));
  btnSrcDel = zkNewButton(grpSrc, QStringLiteral("btnSrcDel"), QStringLiteral("-"),
                          QStringLiteral("Ta bort markerade källor"));
  srcButtons->addWidget(btnSrcAdd);
  srcButtons->addWidget(btnSrcDel);
  srcButtons->addStretch();
  srcLay->addLayout(srcButtons);
  right->addWidget(grpSrc, 1);

  auto *grpDst = new QGroupBox(QStringLiteral("Destination"), this);
  grpDst->setObjectName(QStringLiteral("grpDst"));
  auto *dstLay = new QHBoxLayout(grpDst);
  lblDstPath = NamedLabel(grpDst, "lblDstPath", kNoDst);
  lblDstPath->setCursor(Qt::PointingHandCursor);
  // A label has no click signal, so clicks, hover and resizing are picked up in eventFilter.
  lblDstPath->installEventFilter(this);
  btnDstPath = zkNewButton(grpDst, QStringLiteral("btnDstPath"), QStringLiteral("..."));
  dstLay->addWidget(lblDstPath, 1);
  dstLay->addWidget(btnDstPath);
  right->addWidget(grpDst);

  auto *grpRefSys = new QGroupBox(QStringLiteral("Referenssystem:"), this);
  grpRefSys->setObjectName(QStringLiteral("rgRefSys"));
  auto *refLay = new QHBoxLayout(grpRefSys);
  rbSweRef = new QRadioButton(QStringLiteral("SweRef 99 TM"), grpRefSys);
  rbSweRef->setObjectName(QStringLiteral("rbSweRef"));
  rbRT90 = new QRadioButton(QStringLiteral("RT90"), grpRefSys);
  rbRT90->setObjectName(QStringLiteral("rbRT90"));
  refLay->addWidget(rbSweRef);
  refLay->addWidget(rbRT90);
  right->addWidget(grpRefSys);

  auto *bufLay = new QHBoxLayout;
  bufLay->addWidget(NamedLabel(this, "lblBuffer", QStringLiteral("Buffer runt samebygränsen:")));
  edtBuffer = new QLineEdit(this);
  edtBuffer->setObjectName(QStringLiteral("edtBuffer"));
  bufLay->addWidget(edtBuffer);
  right->addLayout(bufLay);
  row->addLayout(right, 1);
  top->addLayout(row, 1);

  memLog = new QPlainTextEdit(this);
  memLog->setObjectName(QStringLiteral("memLog"));
  memLog->setReadOnly(true);
  top->addWidget(memLog, 1);

  auto *bottom = new QHBoxLayout;
  panBottom = NamedLabel(this, "panBottom", QString());
  btnOk = zkNewButton(this, QStringLiteral("btnOk"), QStringLiteral("Ok"));
  btnOk->setDefault(true);
  bottom->addWidget(panBottom, 1);
  bottom->addWidget(btnOk);
  top->addLayout(bottom);

  connect(btnSrcAdd, &QPushButton::clicked, this, [this] { btnSrcAddClick(); });
  connect(btnSrcDel, &QPushButton::clicked, this, [this] { btnSrcDelClick(); });
  connect(btnDstPath, &QPushButton::clicked, this, [this] { btnDstPathClick(); });
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  // Must come last: it fills the list, checks a radio button and writes to labels made above.
  FormCreate();
}

// FormDestroy runs here because the child controls still exist; Qt deletes them later, in the base
// class destructor.
TfrmClipBySameBy::~TfrmClipBySameBy() { FormDestroy(); }

void TfrmClipBySameBy::FormCreate() {
  FFormShape = new TzkShapeForm(this);
  FFormShape->Open(kClipKey);
  FFormShape->Close();
  // Preselects the program's own system: 2400 is RT90, and any other number, or no zkDefs, gives
  // SweRef 99 TM.
  const bool rt90 = zkDefs && zkDefs->RefSysEPSG() == 2400;
  (rt90 ? rbRT90 : rbSweRef)->setChecked(true);
  const TzkSameByar &byar = TzkRBPDefsPlan::SameByar();
  for (int i = 0; i < byar.Count(); ++i) {
    const TzkSameBy *by = byar.ItemsGet(i);
    // Naming the list as parent both inserts the item and hands it over to the list.
    auto *item = new QListWidgetItem(by->Namn() + QStringLiteral("(") + by->ExtId() + QStringLiteral(")"), lbSameByar);
    // The external id, looked up when the copy runs ("Ej angiven" has the empty one).
    item->setData(Qt::UserRole, by->ExtId());
  }
  SetDstPath(QString());
  // Start folders for the file dialogs, used until a source is listed or a destination chosen.
  FsSrcFolder = zkDefs ? zkDefs->MyDocuments() : QString();
  FsDstFolder = zkDefs ? zkDefs->ExportDir() : QString();
  FTopo = std::make_unique<TGIS_Topology>();
  msg(QString());
}

void TfrmClipBySameBy::FormDestroy() {
  FTopo.reset();
  if (FFormShape) {
    FFormShape->Save(kClipKey);
    FFormShape->Close();
  }
}

// repaint() draws at once. The copying runs inside the click handler and holds up the event loop,
// so with a plain update the progress text would not appear until the end.
void TfrmClipBySameBy::msg(const QString &sMsg) {
  panBottom->setText(QStringLiteral("  ") + sMsg);
  panBottom->repaint();
}

// Cuts off the two blanks that msg() puts in front; the two must be changed together.
QString TfrmClipBySameBy::Message() const { return panBottom->text().mid(2); }

void TfrmClipBySameBy::log(const QString &sLine) { memLog->appendPlainText(sLine); }

// FsDstPath holds the full path while the label may hold a shortened one, so the path must not be
// read back from the label.
void TfrmClipBySameBy::SetDstPath(const QString &Value) {
  FsDstPath = Value;
  showDstPath();
}

void TfrmClipBySameBy::showDstPath() {
  if (FsDstPath.isEmpty()) {
    lblDstPath->setText(kNoDst);
    return;
  }
  // A label not yet laid out can be very narrow, so at least 200 pixels are assumed. Cutting in
  // the middle keeps both the start of the path and the file name.
  const int width = std::max(lblDstPath->width(), 200);
  lblDstPath->setText(lblDstPath->fontMetrics().elidedText(FsDstPath, Qt::ElideMiddle, width));
}

// The release is used up here, since it opens the dialog. The other events go on to QDialog after
// their extra work; a resize shortens the path anew from its full text.
bool TfrmClipBySameBy::eventFilter(QObject *Watched, QEvent *Event) {
  if (Watched == lblDstPath) {
    switch (Event->type()) {
      case QEvent::MouseButtonRelease: btnDstPathClick(); return true;
      case QEvent::Enter: lblDstPathMouseEnter(); break;
      case QEvent::Leave: lblDstPathMouseLeave(); break;
      case QEvent::Resize: showDstPath(); break;
      default: break;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

// font() gives no write access, so a copy is changed and set back; the leave handler does the same
// in reverse.
void TfrmClipBySameBy::lblDstPathMouseEnter() {
  QFont f = lblDstPath->font();
  f.setBold(true);
  lblDstPath->setFont(f);
}

void TfrmClipBySameBy::lblDstPathMouseLeave() {
  QFont f = lblDstPath->font();
  f.setBold(false);
  lblDstPath->setFont(f);
}

void TfrmClipBySameBy::btnSrcAddClick() {
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange filer att kopiera från");
  q.Filter = kFilter;
  q.DefaultExt = QStringLiteral("shp");
  q.MultiSelect = true;
  // Opens where the last listed source lies, so that adding several from one folder goes quickly.
  q.Folder = lbSrc->count() > 0 ? QFileInfo(lbSrc->item(lbSrc->count() - 1)->text()).absolutePath() : FsSrcFolder;
  const TFileAnswer a = Questions().OpenFile(q);
  if (!a.Accepted) return;
  for (const QString &file : a.Files) {
    bool listed = false;
    // Compares the whole path text and stops at the first match, so a file chosen twice is listed
    // once.
    for (int i = 0; i < lbSrc->count() && !listed; ++i) listed = lbSrc->item(i)->text() == file;
    if (!listed) lbSrc->addItem(file);
  }
}

void TfrmClipBySameBy::btnSrcDelClick() {
  // Runs backwards because taking row 2 moves row 3 into its place, where a forward loop would
  // pass it by. takeItem gives up ownership, hence the delete.
  for (int i = lbSrc->count() - 1; i >= 0; --i)
    if (lbSrc->item(i)->isSelected()) delete lbSrc->takeItem(i);
}

// Cancelling leaves the earlier destination as it was.
void TfrmClipBySameBy::btnDstPathClick() {
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange filnamn för destinationen");
  q.Filter = kFilter;
  q.DefaultExt = QStringLiteral("shp");
  q.Folder = FsDstPath.isEmpty() ? FsDstFolder : QFileInfo(FsDstPath).absolutePath();
  const TFileAnswer a = Questions().SaveFile(q);
  if (a.Accepted && !a.Files.isEmpty()) SetDstPath(a.Files.first());
}

// Checks the controls in turn, and the first failure shows its message and returns false. It is
// more than a test: FdBuffer and FCS are set here for the copy, so it has to run before
// CopyBySameBy.
bool TfrmClipBySameBy::InputCheck() {
  if (lbSameByar->selectedItems().isEmpty()) {
    msg(QStringLiteral("Välj åtminstone en sameby"));
    return false;
  }
  const QString text = edtBuffer->text().trimmed();
  edtBuffer->setText(text);
  if (!text.isEmpty()) {
    // "," and "." both mark the decimals, as everywhere in the program.
    QString s = text;
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    // The C locale expects "." whatever the user's settings are: "12,5" has become "12.5" and
    // reads as 12.5, while "1.234,5" becomes "1.234.5" and fails.
    double d = QLocale::c().toDouble(s, &ok);
    // Text such as "inf" can convert without error, hence the isfinite test. Unreadable input
    // becomes -1, so that the one test below catches it along with negative numbers; 0 passes and
    // means no buffer.
    if (!ok || !std::isfinite(d)) d = -1;
    if (d < 0) {
      msg(QStringLiteral("Ogiltigt värde för buffer"));
      edtBuffer->setFocus();
      return false;
    }
    FdBuffer = d;
  }
  if (lbSrc->count() == 0) {
    msg(QStringLiteral("Ange källor att kopiera från"));
    return false;
  }
  if (FsDstPath.isEmpty()) {
    msg(QStringLiteral("Ange en destination"));
    return false;
  }
  const bool rt90 = rbRT90->isChecked();
  if (zkDefs)
    FCS = rt90 ? zkDefs->CoordinateSystems()->CSRT90() : zkDefs->CoordinateSystems()->CSSweRef99TM();
  else
    FCS = TGIS_CSFactory::ByEPSG(rt90 ? 2400 : 3006);
  return true;
}

// Handles the selected samebyar one after another. A failure is logged and the next one still gets
// its turn.
void TfrmClipBySameBy::btnOkClick() {
  if (!InputCheck()) return;
  memLog->clear();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TzkSplash *s = splash();
  if (s) s->show();
  // Its destructor runs on every way out, also on an exception. Qt stacks override cursors, so the
  // one set above needs exactly one restore.
  struct Restore {
    TzkSplash *s;
    ~Restore() {
      if (s) s->hide();
      QApplication::restoreOverrideCursor();
    }
  } restore{s};
  for (int i = 0; i < lbSameByar->count(); ++i) {
    QListWidgetItem *item = lbSameByar->item(i);
    if (!item->isSelected()) continue;
    // An id that is no longer in the list gives null and is logged as a failure.
    const TzkSameBy *by = TzkRBPDefsPlan::SameByar().Find(item->data(Qt::UserRole).toString());
    const bool ok = by && CopyBySameBy(*by);
    log(FsDstPath + (ok ? QStringLiteral(" skapad ok") : QStringLiteral(" kunde ej skapas")));
    log(QString());
  }
}

// Puts the external id before the file name: destination /d/kopia.shp and id X1 give "/d/X1
// kopia.shp". That way one chosen name serves several samebyar without their files colliding.
QString TfrmClipBySameBy::OutPath(const TzkSameBy &by) const {
  const QFileInfo dst(FsDstPath);
  return dst.absolutePath() + QLatin1Char('/') + by.ExtId() + QLatin1Char(' ') + dst.fileName();
}

// Gathers the sameby's seasonal grazing lands from its data folder, adds its own polygon, joins
// them all, widens the result by the buffer and converts it to the output system. Null means that
// there was no land to use or that the union or buffer gave nothing.
std::unique_ptr<TGIS_Shape> TfrmClipBySameBy::ClipPolygon(const TzkSameBy &by) {
  std::vector<std::unique_ptr<TGIS_Shape>> shapes;
  TGIS_CSCoordinateSystemPtr work;
  const QString dataRoot = zkDefs ? zkDefs->Env()->DataRoot() : QString();
  // Without a data root or an external id the seasons are passed over and only the sameby's own
  // polygon can be used.
  const QString bete = dataRoot.isEmpty() || by.ExtId().isEmpty()
                           ? QString()
                           : zkPathIgnoringCase(dataRoot, QStringLiteral("ByarData/") + by.ExtId() + QStringLiteral("/BetesL_Indeln/Bete"));
  if (!bete.isEmpty() && QFileInfo(bete).isDir()) {
    for (const auto &at : TzkRBPDefsPlan::Arstider().Items()) {
      const QString file = zkPathIgnoringCase(bete, QStringLiteral("Bete_") + at->DirNamn() + QStringLiteral(".shp"));
      if (!QFileInfo(file).isFile()) continue;
      std::unique_ptr<TGIS_LayerVector> lay = TzkRBPDefsPlan::OpenVectorLayer(file);
      if (!lay) continue;
      if (!lay->CS() || lay->CS()->IsNone()) TzkRBPDefsPlan::LayerProjectionSet(*lay);
      // The first season's system is the working one; later seasons in another are brought to it.
      if (!work) work = lay->CS();
      for (TGIS_Shape *shp : lay->Loop()) {
        // A shape that cannot be repaired is left out. converted() makes a new shape each time, so
        // the list does not depend on the layer, which is freed at the end of this turn.
        std::unique_ptr<TGIS_Shape> fixed = FTopo->FixShape(*shp);
        if (fixed) shapes.push_back(converted(*fixed, lay->CS(), work));
      }
    }
  }
  if (!work) work = TGIS_CSFactory::ByEPSG(3006);
  TGIS_LayerVector *poly = TzkRBPDefsPlan::SameByar().LayerPoly();
  // A sameby without a positive UId has no polygon in the layer, and a deleted polygon counts as
  // none.
  const TGIS_Shape *own = poly && by.UId() > 0 ? poly->GetShape(by.UId()) : nullptr;
  if (own && own->IsDeleted()) own = nullptr;
  if (!shapes.empty()) {
    if (own) shapes.push_back(converted(*own, poly->CS(), work));
  } else {
    // No season gave a shape, so the sameby's own polygon has to do alone, or there is nothing to
    // clip by.
    if (!own) return nullptr;
    shapes.push_back(own->CreateCopy());
    // The polygon was copied unconverted, so the working system must become its own; otherwise the
    // last conversion would start from the wrong one.
    if (poly->CS()) work = poly->CS();
  }
  std::unique_ptr<TGIS_Shape> area;
  if (shapes.size() >= 2) {
    // The union takes bare pointers; shapes still owns them and must live until the call is done.
    std::vector<const TGIS_Shape *> list;
    for (const auto &s : shapes) list.push_back(s.get());
    area = FTopo->UnionOnList(list);
  } else {
    // There is a front element here: both branches above have either added a shape or returned.
    area = std::move(shapes.front());
  }
  if (!area) return nullptr;
  // Done before the last conversion, so the distance is measured in the units of the working
  // system.
  if (FdBuffer > 0) {
    area = FTopo->Buffer(*area, FdBuffer);
    if (!area) return nullptr;
  }
  const TGIS_CSCoordinateSystemPtr out = FCS ? FCS : TGIS_CSFactory::ByEPSG(3006);
  return converted(*area, work, out);
}

// Makes the output file for one sameby and returns true only after it has been saved. A source
// that cannot be opened is passed over; an exception ends this sameby with false, which btnOkClick
// logs.
bool TfrmClipBySameBy::CopyBySameBy(const TzkSameBy &by) {
  try {
    log(by.Namn());
    TzkSplash *s = splash();
    if (s) s->ShowMsg(by.Namn() + QStringLiteral(": Bygger polygon"));
    // InputCheck normally sets this; the fallback is for a direct call, since FCS is dereferenced
    // further down.
    if (!FCS) FCS = TGIS_CSFactory::ByEPSG(3006);
    // Built before any file is touched, so a sameby without land leaves an existing output as it
    // is.
    std::unique_ptr<TGIS_Shape> clip = ClipPolygon(by);
    if (!clip) return false;
    const QString outPath = OutPath(by);
    // Making the output deletes its file set: never when that is one of the sources.
    for (int i = 0; i < lbSrc->count(); ++i)
      if (sameFileSet(lbSrc->item(i)->text(), outPath)) return false;
    // Prepared once, because the same area is tested against the shapes of every source. Declared
    // after clip, it is destroyed before it.
    const TGIS_TopologyPrepared prepared(*clip);
    std::unique_ptr<TGIS_LayerSHP> out;
    QString ini;
    std::unique_ptr<TGIS_Shape> work;
    const int n = lbSrc->count();
    for (int i = 0; i < n; ++i) {
      const QString path = lbSrc->item(i)->text();
      if (zkDefs) zkDefs->DeleteFromLegend(path);
      std::unique_ptr<TGIS_LayerVector> src = TzkRBPDefsPlan::OpenVectorLayer(path);
      if (!src) continue;
      if (s)
        s->ShowMsg(QStringLiteral("%1: kopierar (%2/%3): %4").arg(by.Namn(), QString::number(i + 1), QString::number(n), QFileInfo(path).fileName()));
      if (!src->CS() || src->CS()->IsNone()) TzkRBPDefsPlan::LayerProjectionSet(*src);
      // The first source that opens decides the output's kind of shape, dimension and fields.
      // Waiting until then also means that an earlier output is not deleted when no source can be
      // read.
      if (!out) {
        if (zkDefs) zkDefs->DeleteFromLegend(outPath);
        TGIS_LayerSHP::DeleteFiles(outPath);
        TzkDefs::LayerDeleteTempFiles(outPath);
        out = std::make_unique<TGIS_LayerSHP>();
        out->Build(outPath, GisNoWorld(), src->DefaultShapeType(), src->DefaultDimension());
        out->ImportStructure(*src);
        out->SetCSByEPSG(FCS->EPSG());
      }
      // Looks for a settings file until one source has it, and for roads.shp tries "roads.shp.ini"
      // before "roads.ini".
      if (ini.isEmpty()) {
        const QFileInfo fi(path);
        const QString withIni = path + QStringLiteral(".ini");
        const QString asIni = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".ini");
        if (QFileInfo(withIni).isFile())
          ini = withIni;
        else if (QFileInfo(asIni).isFile())
          ini = asIni;
      }
      // A source still without a system is taken to be in the output system already, so its shapes
      // are neither converted nor its extent.
      const TGIS_CSCoordinateSystemPtr srcCS = src->CS() && !src->CS()->IsNone() ? src->CS() : nullptr;
      // The area's extent is brought into the source's system because the loop below selects by
      // the source's own coordinates.
      const TGIS_Extent extent = srcCS ? FCS->ExtentToCS(*srcCS, clip->Extent()) : clip->Extent();
      const TGIS_Extent srcExtent = src->Extent();
      // With no common extent no shape can touch the area, so the walk and its log line are left
      // out.
      if (extent.IsEmpty() || srcExtent.IsEmpty() || GisCommonExtent(extent, srcExtent).IsEmpty()) continue;
      const bool same = !srcCS || srcCS->EPSG() == FCS->EPSG();
      const TGIS_ShapeType outType = out->DefaultShapeType();
      int walked = 0, copied = 0;
      for (TGIS_Shape *shp : src->Loop(extent)) {
        ++walked;
        // One shapefile holds one kind of shape.
        if (shp->ShapeType() == outType && !shp->IsEmpty()) {
          const TGIS_Shape *test = shp;
          if (!same) {
            // The clip area is in the output system, so the shape must be there too before the two
            // are compared.
            convertInto(*shp, *srcCS, *FCS, work);
            test = work.get();
          }
          if (prepared.Intersects(*test)) {
            // The new shape arrives with the source's coordinates; where the systems differ they
            // are replaced by the converted ones, and the fields stay.
            TGIS_Shape *added = out->AddShape(*shp, true);
            if (!same) takeGeometry(*added, *work);
            ++copied;
          }
        }
        // Shows progress at every hundredth shape walked, copied or not: 250 shapes give messages
        // at 100 and 200.
        if (walked % 100 == 0) msg(QStringLiteral("Bearbetat %1 och kopierat %2 objekt ...").arg(walked).arg(copied));
      }
      log(QStringLiteral("Bearbetat %1 och kopierat %2 objekt för %3").arg(walked).arg(copied).arg(QFileInfo(path).fileName()));
    }
    // Nothing could be read: no file was made, so it must not be reported as made.
    if (!out) return false;
    // The output is saved and closed before the temporary files are removed and the settings file
    // is placed beside it.
    out->SaveAll();
    out->Close();
    TzkDefs::LayerDeleteTempFiles(outPath);
    // The copy gets the long form of the name whichever form the source had: "X1 kopia.shp" is
    // joined by "X1 kopia.shp.ini".
    if (!ini.isEmpty()) TzkDefs::CopyFile(ini, outPath + QStringLiteral(".ini"));
    return true;
  } catch (const std::exception &) {
    return false;
  }
}
