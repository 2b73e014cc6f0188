/*
 * Offers up to three sources of geometry for a category and hands the chosen one to a
 * TzkMOFCopyFrom, which builds the sources and makes the objects. zkMOFCopyFromShow constructs the
 * dialog, whose constructor builds the sources, and then runs it modally. A button index from 0 to
 * 2 ties a radio button, its panel and a source together throughout. While a copy runs, FbInEvent
 * blocks the button handlers and both ways of closing. The caller gets true only if the dialog was
 * accepted and at least one object was made.
 */
#include "modules/mof/widgets/FMOFCopyFrom.h"

#include "core/widgets/zkCoreWidgets.h"
#include "core/zkControlsTexts.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkException.h"
#include "core/widgets/zkShapeForm.h"
#include "kit/GisLayerFactory.h"
#include "kit/GisLayerVector.h"
#include "modules/mof/zkMOFCopyFrom.h"
#include "modules/mof/zkMOFKategori.h"
#include "platform/Questions.h"
#include "platform/Registry.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

const QString kThemePath = QStringLiteral("ThemePath");

// Gives an empty string when there is no zkDefs or it has no environment, so the constructor can
// pass the result on unchecked.
QString planRoot() { return zkDefs && zkDefs->Env() ? zkDefs->Env()->DataRoot4RBRPlanMinBy() : QString(); }

}  // namespace

TfrmMOFCopyFrom::TfrmMOFCopyFrom(QWidget *Owner, TzkMOFPlan *Plan, TzkMOFKategori *Kategori, const TzkMOFKategori *Template)
    : QDialog(Owner), FCopyFrom(std::make_unique<TzkMOFCopyFrom>(Plan, Kategori, Template)) {
  setObjectName(QStringLiteral("frmMOFCopyFrom"));
  setModal(true);
  auto *lay = new QVBoxLayout(this);
  // Each radio button has its own panel as parent, and Qt makes radio buttons exclusive by
  // themselves only among siblings. The shared group is what lets just one of the three be
  // checked.
  auto *group = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    panSource[i] = new QWidget(this);
    panSource[i]->setObjectName(QStringLiteral("panSource%1").arg(i + 1));
    auto *row = new QHBoxLayout(panSource[i]);
    row->setContentsMargins(0, 0, 0, 0);
    rbSource[i] = new QRadioButton(panSource[i]);
    rbSource[i]->setObjectName(QStringLiteral("rbSource%1").arg(i + 1));
    group->addButton(rbSource[i], i);
    row->addWidget(rbSource[i], 1);
    lay->addWidget(panSource[i]);
  }
  btnOpenFree = new QPushButton(QStringLiteral("Öppna"), panSource[2]);
  btnOpenFree->setObjectName(QStringLiteral("btnOpenFree"));
  panSource[2]->layout()->addWidget(btnOpenFree);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnCopy = new QPushButton(QStringLiteral("Kopiera"), this);
  btnCopy->setObjectName(QStringLiteral("btnCopy"));
  btnCopy->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Avbryt"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(btnCopy);
  buttons->addWidget(btnCancel);
  lay->addLayout(buttons);
  connect(btnOpenFree, &QPushButton::clicked, this, &TfrmMOFCopyFrom::btnOpenFreeClick);
  connect(btnCopy, &QPushButton::clicked, this, &TfrmMOFCopyFrom::btnCopyClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmMOFCopyFrom::reject);

  if (Kategori) setWindowTitle(QStringLiteral("%1 - kopiera ifrån ...").arg(Kategori->Txt()));
  FFormShape = new TzkShapeForm(this);
  FFormShape->Open(QStringLiteral("\\Software\\Mirvalo\\Forms\\MOFCopyFrom"));
  // The sources must be built before sourcesShow reads their captions and layers. An exception
  // from here leaves the constructor and is reported by zkMOFCopyFromShow.
  FCopyFrom->BuildSources(planRoot(), zkProgress(zkDefs));
  sourcesShow();
  rbSource[FCopyFrom->FirstSource()]->setChecked(true);
}

TfrmMOFCopyFrom::~TfrmMOFCopyFrom() {
  if (FFormShape) FFormShape->Save(QStringLiteral("\\Software\\Mirvalo\\Forms\\MOFCopyFrom"));
}

int TfrmMOFCopyFrom::SourceChosen() const {
  for (int i = 0; i < 3; ++i)
    if (rbSource[i]->isChecked()) return i;
  return -1;
}

void TfrmMOFCopyFrom::sourcesShow() {
  for (int i = 0; i < 3; ++i) {
    const TzkMOFCopySource &s = FCopyFrom->Source(i);
    rbSource[i]->setText(s.Caption);
    // The third panel stays visible even without layers, because it holds the button that fills
    // that source.
    panSource[i]->setVisible(i == 2 || !s.Layers.empty());
  }
}

void TfrmMOFCopyFrom::btnOpenFreeClick() {
  if (FbInEvent) return;
  TFileQuestion q;
  q.Caption = QStringLiteral("Öppna valfritt tema");
  q.Filter = GisSupportedFiles(GIS_FILES_VECTOR);
  if (zkDefs && zkDefs->zkControls() && !zkDefs->zkControls()->TxtLegendFilterPosDB.isEmpty())
    q.Filter += QLatin1Char('|') + zkDefs->zkControls()->TxtLegendFilterPosDB;
  q.MultiSelect = true;
  // The last chosen file is remembered, not its folder; the dialog opens in that file's folder, or
  // in the documents folder when nothing is stored yet.
  const QString last = zkDefs ? zkDefs->ValueGet(zkDefs->KeyApp(), kThemePath, QString()) : QString();
  q.Folder = !last.isEmpty() ? QFileInfo(last).absolutePath()
                             : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  const TFileAnswer a = Questions().OpenFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  if (zkDefs) zkDefs->ValueSet(zkDefs->KeyApp(), kThemePath, a.Files.first());
  const bool bAny = FCopyFrom->OpenFree(a.Files);
  // Opening files can change a source's caption and layers, so the rows are refreshed whether or
  // not OpenFree reported success.
  sourcesShow();
  if (bAny) rbSource[2]->setChecked(true);
}

void TfrmMOFCopyFrom::btnCopyClick() {
  if (FbInEvent) return;
  const int iSource = SourceChosen();
  if (iSource < 0) return;
  FbInEvent = true;
  try {
    FiMade = FCopyFrom->Copy(iSource, zkProgress(zkDefs));
  } catch (...) {
    // Without this reset an exception would leave the flag set, and closeEvent and reject would
    // then refuse to close the window.
    FbInEvent = false;
    throw;
  }
  FbInEvent = false;
  accept();
}

void TfrmMOFCopyFrom::closeEvent(QCloseEvent *Event) {
  if (FbInEvent) {
    Event->ignore();
    return;
  }
  QDialog::closeEvent(Event);
}

void TfrmMOFCopyFrom::reject() {
  if (!FbInEvent) QDialog::reject();
}

bool zkMOFCopyFromShow(QWidget *Owner, TzkMOFPlan *Plan, TzkMOFKategori *Kategori, const TzkMOFKategori *Template) {
  if (!Plan || !Kategori) return false;
  // Declared outside the try block so that just the construction is guarded; an exception during
  // exec passes on to the caller.
  std::unique_ptr<TfrmMOFCopyFrom> frm;
  try {
    frm = std::make_unique<TfrmMOFCopyFrom>(Owner, Plan, Kategori, Template);
  } catch (const std::exception &e) {
    Questions().MessageBox({mtError, QString(), ExceptionMessage(e), {mbOK}, {}, {}});
    return false;
  }
  QWidget *top = Owner ? Owner->window() : nullptr;
  // Noted before minimising, so that a window that was already hidden or minimised is not brought
  // up afterwards.
  const bool bMinimise = top && top->isVisible() && !top->isMinimized();
  if (bMinimise) top->showMinimized();
  const bool ok = frm->exec() == QDialog::Accepted;
  if (bMinimise) top->showNormal();
  return ok && frm->Made() > 0;
}
