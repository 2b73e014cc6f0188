/*
 * Converts an export file picked in a dialog into one point shapefile for each collar in it.
 * Picking a file runs ReadInput, which fills FItems with positions. OK then walks the collar
 * names, makes one current in FItems, derives its output path and calls Execute, which checks,
 * saves and optionally adds the result to the map. With several files picked, OK reads them
 * itself, one after another. FsFileIn and FsShape hold the current input and output and are what
 * the labels show, so a change to either is followed by PathsShow.
 */
#include "collars/widgets/FFITExp2Shape.h"

#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "core/zkLanguageTexts.h"
#include "core/zkLegendSteps.h"
#include "core/zkMessages.h"
#include "platform/Exception.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"
#include "platform/widgets/ModalRun.h"
#include "platform/widgets/WaitCursor.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <exception>

namespace {

// A long path shortened in the middle; "<>" for none.
QString pathShown(const QString &sPath) {
  if (sPath.isEmpty()) return QStringLiteral("<>");
  const QString s = QDir::toNativeSeparators(sPath);
  constexpr int kMax = 70;
  if (s.size() <= kMax) return s;
  // A cut path is exactly 70 characters: 33 from the start, three dots and 34 from the end.
  return s.left(kMax / 2 - 2) + QStringLiteral("...") + s.right(kMax / 2 - 1);
}

// The input kinds the window reads; any other file is not read.
bool readableKind(const QString &sPath) {
  // Only the first three letters of the suffix count, so "data.xlsx" gives ".XLS" and passes,
  // while a name without a suffix gives "." and is refused. ReadInput cuts the extension the same
  // way, and the two must agree: its last branch treats whatever passes here and is neither
  // workbook nor shapefile as text.
  const QString ext = (QStringLiteral(".") + QFileInfo(sPath).suffix()).toUpper().left(4);
  return ext == QLatin1String(".XLS") || ext == QLatin1String(".SHP") || ext == QLatin1String(".CSV") ||
         ext == QLatin1String(".TXT");
}

QString unreadKindText(const QString &sPath) {
  return QStringLiteral("Filtypen kan inte läsas: %1").arg(QFileInfo(sPath).fileName());
}

}  // namespace

QString TfrmFITExp2Shape::Key() {
  // The constructor reads and the destructor writes under this one key, with a fixed path when
  // zkDefs is not set.
  return (zkDefs ? zkDefs->KeyAppForms() : QStringLiteral("\\Software\\Mirvalo\\Forms")) + QStringLiteral("\\FITExp2Shape");
}

TfrmFITExp2Shape::TfrmFITExp2Shape(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmFITExp2Shape"));
  // The Swedish texts until the language sets its own.
  for (const TzkFormText &t : zkFormTextsGPSCollarsImport()) {
    // A Field entry is set by name through the Q_PROPERTY lines of the class. For a name without
    // such a line Qt would only make a dynamic property, and the Txt member would stay empty.
    if (t.Target == TzkTextTarget::Field) setProperty(t.Component, QString::fromUtf8(t.Swedish));
    else if (!*t.Component && t.Target == TzkTextTarget::Caption) setWindowTitle(QString::fromUtf8(t.Swedish));
  }
  // A component missing from the table gives an empty caption, not an error.
  const auto caption = [](const char *component) {
    for (const TzkFormText &t : zkFormTextsGPSCollarsImport())
      if (t.Target == TzkTextTarget::Caption && qstrcmp(t.Component, component) == 0) return QString::fromUtf8(t.Swedish);
    return QString();
  };
  hdrXLS = Named(new QLabel(caption("hdrXLS"), this), "hdrXLS");
  lblXLS = Named(new QLabel(this), "lblXLS");
  hdrShape = Named(new QLabel(caption("hdrShape"), this), "hdrShape");
  lblShape = Named(new QLabel(this), "lblShape");
  btnXLS = Named(new QPushButton(caption("btnXLS"), this), "btnXLS");
  btnShape = Named(new QPushButton(caption("btnShape"), this), "btnShape");
  btnOk = Named(new QPushButton(caption("btnOk"), this), "btnOk");
  btnOk->setDefault(true);
  cbAdd2Viewer = Named(new QCheckBox(caption("cbAdd2Viewer"), this), "cbAdd2Viewer");
  cbDeleteExistant = Named(new QCheckBox(caption("cbDeleteExistant"), this), "cbDeleteExistant");
  cbLocal2GMT = Named(new QCheckBox(caption("cbLocal2GMT"), this), "cbLocal2GMT");
  cbAssumeSwedish = Named(new QCheckBox(caption("cbAssumeSwedish"), this), "cbAssumeSwedish");
  cbAdd2DB = Named(new QCheckBox(QStringLiteral("Lägg till positioner i aktuell positionsdatabas"), this), "cbAdd2DB");
  stbMain = Named(new QStatusBar(this), "stbMain");
  stbMain->setSizeGripEnabled(false);

  auto *grid = new QGridLayout;
  grid->addWidget(hdrXLS, 0, 0);
  grid->addWidget(lblXLS, 0, 1);
  grid->addWidget(btnXLS, 0, 2);
  grid->addWidget(hdrShape, 1, 0);
  grid->addWidget(lblShape, 1, 1);
  grid->addWidget(btnShape, 1, 2);
  grid->setColumnStretch(1, 1);
  auto *box = new QVBoxLayout(this);
  box->addLayout(grid);
  for (QCheckBox *cb : {cbAdd2Viewer, cbDeleteExistant, cbLocal2GMT, cbAssumeSwedish, cbAdd2DB}) box->addWidget(cb);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(btnOk);
  box->addLayout(row);
  box->addWidget(stbMain);

  connect(btnXLS, &QPushButton::clicked, this, &TfrmFITExp2Shape::btnXLSClick);
  connect(btnShape, &QPushButton::clicked, this, &TfrmFITExp2Shape::btnShapeClick);
  connect(btnOk, &QPushButton::clicked, this, &TfrmFITExp2Shape::btnOkClick);
  // The boxes write straight to the fields that the save, the map step and the destructor read.
  // cbLocal2GMT has no field: Execute asks the box itself, and its state is not kept between
  // sessions.
  connect(cbAdd2Viewer, &QCheckBox::toggled, this, [this](bool b) { FbAdd2Viewer = b; });
  connect(cbDeleteExistant, &QCheckBox::toggled, this, [this](bool b) { FbDeleteExistant = b; });
  connect(cbAssumeSwedish, &QCheckBox::toggled, this, [this](bool b) { FbAssumeSwedish = b; });
  connect(cbAdd2DB, &QCheckBox::toggled, this, [this](bool b) { FItems.SetAdd2DB(b); });

  // Creation: defaults, then the settings.
  FItems.SetAdd2DB(true);
  // Both paths start as masks, not files. CheckInput refuses an input that names no file, while
  // the folder part still gives the dialogs a place to open in.
  FsFileIn = QDir(zkDefs->MyDocuments()).filePath(QStringLiteral("*.xls"));
  const QString sGPSDir = QDir(zkDefs->MyAppFiles()).filePath(QStringLiteral("GPS/Followit"));
  QDir().mkpath(sGPSDir);
  FsShape = QDir(sGPSDir).filePath(QStringLiteral("*.shp"));

  FFormShape = new TzkShapeForm(this);  // translates the window
  // The values count even when the key holds no window placement yet.
  FFormShape->Open(Key());
  const QString sXLS = FFormShape->ValueGet(QStringLiteral("XLS"), QString());
  if (!sXLS.isEmpty()) {
    const QFileInfo fi(sXLS);
    FsFileIn = QDir(fi.path()).filePath(QStringLiteral("*") + (fi.suffix().isEmpty() ? QString() : QStringLiteral(".") + fi.suffix()));
  }
  const QString sShape = FFormShape->ValueGet(QStringLiteral("Shape"), QString());
  if (!sShape.isEmpty()) FsShape = sShape;
  // The present value is passed as the fallback, so a setting that was never stored leaves the
  // default in force.
  FItems.SetAdd2DB(FFormShape->ValueGet(QStringLiteral("Add2DB"), FItems.Add2DB()));
  FbAdd2Viewer = FFormShape->ValueGet(QStringLiteral("Add2Viewer"), FbAdd2Viewer);
  FbDeleteExistant = FFormShape->ValueGet(QStringLiteral("DeleteExistant"), FbDeleteExistant);
  FbAssumeSwedish = FFormShape->ValueGet(QStringLiteral("AssumeSwedish"), FbAssumeSwedish);
  FFormShape->Close();

  PathsShow();
  // The fields are loaded before the boxes are set: setChecked emits toggled on a change, and the
  // handlers then write back the value that is already there.
  cbAdd2Viewer->setChecked(FbAdd2Viewer);
  cbDeleteExistant->setChecked(FbDeleteExistant);
  cbAssumeSwedish->setChecked(FbAssumeSwedish);
  cbAdd2DB->setChecked(FItems.Add2DB());
}

TfrmFITExp2Shape::~TfrmFITExp2Shape() {
  // The values are written only when Save returns true, and before Close. FsFileIn goes in whole;
  // it is the constructor that reduces it to a mask.
  if (FFormShape->Save(Key())) {
    FFormShape->ValueSet(QStringLiteral("XLS"), FsFileIn);
    FFormShape->ValueSet(QStringLiteral("Shape"), FsShape);
    FFormShape->ValueSet(QStringLiteral("Add2DB"), FItems.Add2DB());
    FFormShape->ValueSet(QStringLiteral("Add2Viewer"), FbAdd2Viewer);
    FFormShape->ValueSet(QStringLiteral("DeleteExistant"), FbDeleteExistant);
    FFormShape->ValueSet(QStringLiteral("AssumeSwedish"), FbAssumeSwedish);
  }
  FFormShape->Close();
}

int TfrmFITExp2Shape::ShowModal() { return zkRunModal(*this, zkExecOkCancel); }

QString TfrmFITExp2Shape::StatusText() const { return stbMain->currentMessage(); }

void TfrmFITExp2Shape::StatusSet(const QString &sText) { stbMain->showMessage(sText); }

void TfrmFITExp2Shape::PathsShow() {
  lblXLS->setText(pathShown(FsFileIn));
  lblShape->setText(pathShown(FsShape));
}

// Joins the folder of FsShape with the name FItems makes for its current collar, so the collar
// must be set before the call. The result stays in the same folder and can therefore be assigned
// to FsShape again and again in a loop.
QString TfrmFITExp2Shape::OutputPathForCollar() const {
  return QDir(QFileInfo(FsShape).path()).filePath(FItems.OutputFileName());
}

QString TfrmFITExp2Shape::OutputPathOfOwn(QSet<QString> &used) const {
  // Collars whose names make one file name get files of their own, " (2)" and on, as the collar
  // import does: no collar of a run replaces another's file.
  const QString sPath = OutputPathForCollar();
  const QString sBase = QDir(QFileInfo(sPath).path()).filePath(QFileInfo(sPath).completeBaseName());
  QString sOut = sPath;
  // Paths are compared in lower case, so "Anna.shp" and "anna.shp" count as one: the second
  // becomes "anna (2).shp". On a file system that ignores case they would otherwise be the same
  // file.
  for (int n = 2; used.contains(sOut.toLower()); ++n) sOut = QStringLiteral("%1 (%2).shp").arg(sBase).arg(n);
  used.insert(sOut.toLower());
  return sOut;
}

int TfrmFITExp2Shape::ReadInput() {
  const QString ext = (QStringLiteral(".") + QFileInfo(FsFileIn).suffix()).toUpper().left(4);
  // What an earlier file or OK said no longer holds.
  StatusSet(QString());
  if (!readableKind(FsFileIn)) {
    // The list keeps what it held, and the user learns that this file was not read.
    StatusSet(unreadKindText(FsFileIn));
    return 0;
  }
  int n = 0;
  try {
    if (ext == QLatin1String(".XLS")) {
      // The second workbook reader is tried only if the first found nothing and the workbook was
      // not refused. The reader that succeeds also sets the time box: BuildFIT ticks it, the
      // others clear it, and a read without positions leaves it alone. The user can still change
      // it before OK.
      n = FItems.BuildFindMyFromXLS(FsFileIn);
      if (n > 0) {
        cbLocal2GMT->setChecked(false);
      } else if (!FItems.WorkbookRefused()) {
        n = FItems.BuildFIT(FsFileIn);
        if (n > 0) cbLocal2GMT->setChecked(true);
      }
    } else if (ext == QLatin1String(".SHP")) {
      n = FItems.BuildShape(FsFileIn);
      if (n > 0) cbLocal2GMT->setChecked(false);
    } else {
      n = FItems.BuildCSV(FsFileIn);
      if (n > 0) cbLocal2GMT->setChecked(false);
    }
  } catch (const std::exception &e) {
    // A reader's error ends the reading: no half-read file is converted, the user sees why.
    FItems.Clear();
    StatusSet(ExceptionMessage(e));
    return 0;
  }
  // What the reader logged goes before the plain message about an empty file, so a read without
  // positions shows its reason when there is one.
  if (!FItems.Log().isEmpty()) StatusSet(FItems.Log().join(QLatin1Char(' ')));
  else if (n == 0) StatusSet(TxtErrPositionsFileEmpty);
  return n;
}

void TfrmFITExp2Shape::btnXLSClick() {
  TFileQuestion q;
  q.Caption = TxtDlgOpenTitle;
  q.Folder = QFileInfo(FsFileIn).path();
  q.Filter = TxtDlgOpenFilter;
  q.FilterIndex = FsFileIn.endsWith(QLatin1String(".shp"), Qt::CaseInsensitive) ? 2 : 1;
  q.DefaultExt = QStringLiteral("xls");
  q.MultiSelect = true;
  const TFileAnswer a = Questions().OpenFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  TWaitCursor hourglass;
  // The whole choice is remembered, but just the first file is read here, which gives the window
  // an output name to show. With more than one file btnOkClick reads them all itself.
  FlstFiles = a.Files;
  FsFileIn = a.Files.first();
  PathsShow();
  // An unread kind returns 0 but leaves the earlier positions in the list; Count is then above 0
  // and the output path is kept along with them.
  if (ReadInput() > 0) FsShape = OutputPathForCollar();
  // A known kind that gave no positions keeps no earlier file's output name.
  else if (FItems.Count() == 0) FsShape = QDir(QFileInfo(FsShape).path()).filePath(QStringLiteral("*.shp"));
  PathsShow();
}

void TfrmFITExp2Shape::btnShapeClick() {
  const QString sDir = QFileInfo(FsShape).path();
  if (!sDir.isEmpty()) QDir().mkpath(sDir);
  TFileQuestion q;
  q.Caption = TxtDlgSaveTitle;
  q.Folder = sDir;
  q.FileName = QFileInfo(FsShape).completeBaseName() + QStringLiteral(".shp");
  q.Filter = TxtDlgSaveFilter;
  q.DefaultExt = QStringLiteral("shp");
  const TFileAnswer a = Questions().SaveFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  // For named collars btnOkClick makes the file names itself, so it is the folder of this choice
  // that carries over.
  FsShape = a.Files.first();
  PathsShow();
}

void TfrmFITExp2Shape::btnOkClick() {
  StatusSet(QString());
  TWaitCursor hourglass;
  // With no file or one file picked, the list that ReadInput filled is converted as it stands,
  // without a new read.
  if (FlstFiles.size() < 2) {
    // A file without fixes (the generic reader names its collar all the same) writes nothing:
    // Execute says why, and no output name is made of the empty dates.
    if (FItems.Names().isEmpty() || FItems.Count() == 0) {
      Execute();
      return;
    }
    // Fetched once, which keeps the place and the total in the message fixed while the current
    // collar changes.
    const QStringList names = FItems.Names();
    QSet<QString> used;
    for (int i = 0; i < names.size(); ++i) {
      // The collar has to be current before its path is asked for, as the file name comes from
      // FItems.
      FItems.SetName(names[i]);
      FsShape = OutputPathOfOwn(used);
      PathsShow();
      // A written file is told done with the collar's place in the list; a refusal stays in the status bar.
      if (Execute())
        StatusSet(FormatMessage(TxtItemDone, {QString::number(i + 1), QString::number(names.size()),
                                              QDir::toNativeSeparators(FsShape)}));
      // Lets the paths and the status repaint between collars, since this loop otherwise blocks
      // the event loop until the last one.
      QCoreApplication::processEvents();
    }
    return;
  }
  // One set for all the files: a collar that occurs in two of them gets a second, numbered file.
  // Files from earlier runs are not in the set; for those CheckInput decides by the
  // cbDeleteExistant box.
  QSet<QString> used;
  // Several files: every one is read as a shapefile; outputs carry the whole file's dates.
  for (const QString &sFile : FlstFiles) {
    FsFileIn = sFile;
    PathsShow();
    try {
      if (FItems.BuildShape(sFile) <= 0) {
        StatusSet(TxtErrPositionsFileEmpty);
        // An empty or failing file is passed over and the rest are still converted. The status bar
        // holds one message, so a later result replaces this one.
        continue;
      }
    } catch (const std::exception &e) {
      StatusSet(ExceptionMessage(e));
      continue;
    }
    for (const QString &sName : FItems.Names()) {
      FItems.SetNameOnly(sName);
      FsShape = OutputPathOfOwn(used);
      PathsShow();
      Execute();
    }
  }
}

bool TfrmFITExp2Shape::CheckInput() {
  try {
    if (!QFileInfo(FsFileIn).isFile()) {
      StatusSet(TxtErrPositionsFile);
      return false;
    }
    // The list still holds an earlier file's collars: they are not converted under this input.
    if (!readableKind(FsFileIn)) {
      StatusSet(unreadKindText(FsFileIn));
      return false;
    }
    // No positions is told before any check of the output, which they would never reach.
    if (FItems.Count() == 0) {
      StatusSet(TxtErrPositionsFileEmpty);
      return false;
    }
    if (FsShape.isEmpty()) {
      StatusSet(TxtErrShapeFile);
      return false;
    }
    if (QFileInfo::exists(FsShape) && !FbDeleteExistant) {
      StatusSet(TxtErrShapeFileExists);
      return false;
    }
  } catch (const std::exception &e) {
    StatusSet(ExceptionMessage(e));
    return false;
  }
  return true;
}

bool TfrmFITExp2Shape::Execute() {
  if (!CheckInput()) return false;
  try {
    // The old layer leaves the map before Save writes to the same path, so that the map holds no
    // layer on a file being replaced.
    if (FLegend) FLegend->DeleteFromLegend(FsShape);
    // Handed over this late so that a change of the box after the reading still counts.
    FItems.SetAssumeSwedish(FbAssumeSwedish);
    if (FItems.Save(FsShape, cbLocal2GMT->isChecked())) {
      AddToMap();
      StatusSet(TxtMsgPosSaved + QDir::toNativeSeparators(FsShape));
      return true;
    }
    StatusSet(TxtErrPosSaved + QDir::toNativeSeparators(FsShape));
  } catch (const std::exception &e) {
    StatusSet(ExceptionMessage(e));
  }
  return false;
}

void TfrmFITExp2Shape::AddToMap() {
  if (!FbAdd2Viewer || !FLegend) return;
  // The group is found by its caption, so later results join the first one's group; with another
  // text in TxtText4LayerGroup a new group is made.
  QTreeWidgetItem *node = FLegend->FindNode(TxtText4LayerGroup);
  if (!node) node = FLegend->AddGroup(TxtText4LayerGroup);
  FLegend->AddThemeSingle(FsShape, node, QFileInfo(FsShape).completeBaseName());
  FLegend->Refresh();
}
