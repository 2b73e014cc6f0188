/*
 * Shows and edits the record of one consultation area with its name, reference number, description
 * and linked document. SetShape fills the controls from the shape, SetIsReadOnly decides what can
 * be changed, and ShapeSave checks the input, copies an outside document into the document folder
 * and then writes the fields. FsDocument carries the document's full path between these steps, and
 * documentShow brings the label and the open button in line with it. Two labels act as links to
 * forms whose addresses are kept in the settings.
 */
#include "consultation/widgets/FSamrad.h"

#include "consultation/widgets/zkFamilyForm.h"
#include "consultation/zkFamilyPaths.h"
#include "consultation/zkSamradDok.h"
#include "core/widgets/zkDefsWindows.h"
#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "editing/zkFeatureDocs.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "plan/widgets/FBetesland.h"
#include "plan/widgets/zkBeskrTextMemo.h"
#include "plan/widgets/zkPlanFormCtrls.h"
#include "plan/zkBeskrText.h"
#include "plan/zkPlanForm.h"
#include "plan/zkSameByar.h"
#include "platform/DesktopOpen.h"
#include "platform/Questions.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kNoDocument = QStringLiteral("<Ej angivet>");

// QLabel hands out its font as read-only, so a copy is changed and set back.
void labelFontSet(QLabel *lbl, bool bHot) {
  QFont f = lbl->font();
  f.setBold(bHot);
  f.setUnderline(bHot);
  lbl->setFont(f);
}

}  // namespace

TfrmSamrad::TfrmSamrad(QWidget *Owner) : TfrmObjectWindow(Owner, Qt::Window, true) {
  setObjectName(QStringLiteral("frmSamrad"));
  setWindowTitle(QStringLiteral("Mirvalo - samrådsyta"));

  auto *grid = new QGridLayout;
  edtNamn = new QLineEdit(this);
  edtNamn->setObjectName(QStringLiteral("edtNamn"));
  edtNamn->setMaxLength(80);
  edtRefNo = new QLineEdit(this);
  edtRefNo->setObjectName(QStringLiteral("edtRefNo"));
  edtRefNo->setMaxLength(40);
  lblDoc = zkNewLabel(this, QStringLiteral("lblDoc"), kNoDocument);
  lblDoc->setTextInteractionFlags(Qt::TextSelectableByMouse);
  btnSearchDoc = zkNewButton(this, QStringLiteral("btnSearchDoc"), QStringLiteral("..."),
                             QStringLiteral("Anger dokument för aktuellt samråd"));
  btnOpenDoc = zkNewButton(this, QStringLiteral("btnOpenDoc"), QStringLiteral("Öppna"),
                           QStringLiteral("Öppnar aktuellt dokument"));
  // An auto-default button in a dialog can be pressed by Enter typed in a field; these two should
  // react only when used themselves.
  for (QPushButton *b : {btnSearchDoc, btnOpenDoc}) b->setAutoDefault(false);
  lblArea = zkNewLabel(this, QStringLiteral("lblArea"));
  lblChangeDate = zkNewLabel(this, QStringLiteral("lblChangeDate"));
  lblChangeUser = zkNewLabel(this, QStringLiteral("lblChangeUser"));
  lblServerID = zkNewLabel(this, QStringLiteral("lblServerID"));
  zkGridCaptioned(grid, this, 0, 0, QStringLiteral("lblNamnCaption"), QStringLiteral("Namn:"), edtNamn, 3);
  zkGridCaptioned(grid, this, 1, 0, QStringLiteral("lblRefNoCaption"), QStringLiteral("Referensnummer:"), edtRefNo, 3);
  zkGridCaptioned(grid, this, 2, 0, QStringLiteral("lblDocCaption"), QStringLiteral("Dokument:"), lblDoc);
  grid->addWidget(btnSearchDoc, 2, 2);
  grid->addWidget(btnOpenDoc, 2, 3);
  zkGridCaptioned(grid, this, 3, 0, QStringLiteral("lblAreaCaption"), QStringLiteral("Areal:"), lblArea, 3);
  grid->setColumnStretch(1, 1);

  memoBeskr = new QPlainTextEdit(this);
  memoBeskr->setObjectName(QStringLiteral("memoBeskr"));

  QGridLayout *info = changeInfoGrid(lblChangeDate, lblChangeUser, lblServerID);

  const QString linkHint = QStringLiteral("Hämtar blankett från Skogsstyrelsens hemsida. Kräver Internet-anslutning.");
  lblSKSDoc = zkNewLabel(this, QStringLiteral("lblSKSDoc"),
                         QStringLiteral("Blankett från Skogsstyrelsens hemsida: Samråd skogsbruk och rennäring"));
  lblSKSInstr = zkNewLabel(this, QStringLiteral("lblSKSInstr"),
                           QStringLiteral("Blankett från Skogsstyrelsens hemsida: Anvisningar samråd skogsbruk och rennäring"));
  for (QLabel *l : {lblSKSDoc, lblSKSInstr}) {
    l->setToolTip(linkHint);
    l->setCursor(Qt::PointingHandCursor);
    l->setAttribute(Qt::WA_Hover);
  }

  QHBoxLayout *rowButtons = buttonsCreate(this, nullptr);
  statusBarCreate();

  auto *column = new QVBoxLayout(this);
  column->addLayout(grid);
  column->addWidget(memoBeskr, 1);
  column->addLayout(info);
  column->addWidget(lblSKSDoc);
  column->addWidget(lblSKSInstr);
  column->addLayout(rowButtons);
  column->addWidget(barStat);
  resize(520, 460);

  connect(btnSearchDoc, &QPushButton::clicked, this, &TfrmSamrad::btnSearchDocClick);
  connect(btnOpenDoc, &QPushButton::clicked, this, &TfrmSamrad::btnOpenDocClick);
  enterFilterInstall();
  FedtName = edtNamn;

  placementRestore();
  // SetShape and ShapeSave work through FBeskrText, so this comes before any shape is shown.
  beskrTextCreate(QStringLiteral("Beskr_Fri"));
  DocumentSet(QString());
  // The window starts empty and read-only; a caller gives it a shape and then, for editing, calls
  // SetIsReadOnly(false).
  SetShape(nullptr);
  SetIsReadOnly(true);
}

// The shape is taken over first because the lines below read FShape. The closing SetIsReadOnly
// keeps the current state but refreshes the change details for the new shape.
void TfrmSamrad::SetShape(TGIS_Shape *Value) {
  shapeTake(Value);
  edtNamn->clear();
  memoBeskr->clear();
  if (FShape) {
    lblArea->setText(TfrmBetesland::AreaText(FShape->Area()));
    edtNamn->setText(field(QStringLiteral("Namn")));
    edtRefNo->setText(field(QStringLiteral("SamradRef")));
    DocumentSet(field(QStringLiteral("SamradDok")));
    serverIdTake(lblServerID);
    memoBeskr->setPlainText(FBeskrText->TextSet(*FShape));
  }
  SetIsReadOnly(FbReadOnly);
}

void TfrmSamrad::SetIsReadOnly(bool Value) {
  readOnlyTake(Value);
  btnSearchDoc->setVisible(!FbReadOnly);
  // Comes after readOnlyTake, so the open button is enabled by the presence of a document and
  // works in a read-only window too.
  documentShow();
  // changeInfoShow dereferences FShape, which is null in an empty window.
  if (FShape) changeInfoShow();
}

void TfrmSamrad::changeInfoShow() { zkFamilyChangeInfoShow(*FShape, FbReadOnly, lblChangeDate, lblChangeUser); }

// Takes the value as stored in the record and resolves it against the document folder; a path
// picked by the user goes through DocumentChoose instead.
void TfrmSamrad::DocumentSet(const QString &sStored) {
  FsDocument = zkSamradDokPath(sStored, zkSamradDokDir());
  documentShow();
}

// The path is made absolute so that ShapeSave can compare it with the document folder. An empty
// path stays empty and stands for no document.
void TfrmSamrad::DocumentChoose(const QString &sPath) {
  FsDocument = sPath.isEmpty() ? QString() : QFileInfo(sPath).absoluteFilePath();
  documentShow();
}

void TfrmSamrad::documentShow() {
  lblDoc->setText(FsDocument.isEmpty() ? kNoDocument : FsDocument);
  // Read-only controls go grey by the window's state; opening a document is reading.
  btnOpenDoc->setEnabled(!FsDocument.isEmpty());
}

void TfrmSamrad::btnSearchDocClick() {
  // The question opens in the folder of the current document, or else of the one chosen last, so
  // several records can be given documents from the same place.
  const QString start = !FsDocument.isEmpty() ? FsDocument : FsKeptValue;
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange dokument för aktuellt samråd");
  q.Folder = start.isEmpty() ? QString() : QFileInfo(start).absolutePath();
  q.Filter = QStringLiteral("Adobe PDF (*.pdf)|*.pdf|Microsoft word (*.doc;*.docx)|*.doc;*.docx|Alla filer (*.*)|*.*");
  q.DefaultExt = QStringLiteral("PDF");
  const TFileAnswer a = Questions().OpenFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  DocumentChoose(a.Files.front());
  FsKeptValue = FsDocument;
}

void TfrmSamrad::btnOpenDocClick() {
  if (FsDocument.isEmpty()) return;
  StatusSet({});
  const QFileInfo fi(FsDocument);
  // exists() follows a link and is false for a broken one. Such a link passes this test and is
  // turned away below, where its canonical path is empty.
  if (!fi.exists() && !fi.isSymLink()) {
    StatusSet(QStringLiteral("Dokumentet finns inte: ") + FsDocument);
    return;
  }
  QString file = FsDocument;
  if (fi.isSymLink()) {
    // A link would open what it leads to: only a document of the folder itself.
    file = fi.canonicalFilePath();
    // Both paths have their links resolved before they are compared, so a document folder that is
    // itself reached through a link still matches its own files.
    if (file.isEmpty() || !zkSamradDokInside(file, QFileInfo(zkSamradDokDir()).canonicalFilePath())) {
      StatusSet(QStringLiteral("Dokumentet leder utanför mappen Dokument och öppnas inte: ") + FsDocument);
      return;
    }
  }
  // Programs are refused there, with a message.
  zkFeatureDocOpen(file);
}

// sValue names the setting that holds the address. Missing definitions, a missing value and a
// blank one all end in the same message, which names the setting to fill in.
void TfrmSamrad::FormLinkOpen(const QString &sValue) {
  const QString address = zkDefs ? zkDefs->ValueGet(zkDefs->KeyAppSettings(), sValue, QString()).trimmed() : QString();
  if (address.isEmpty()) {
    MessageDlgLocalized(QStringLiteral("Adressen till blanketten är inte angiven (inställningen \"%1\").").arg(sValue),
                        mtInformation, {mbOK});
    return;
  }
  // StrictMode leaves a malformed address invalid, where Qt's tolerant parsing would try to mend
  // it.
  if (!DesktopOpenUrl(QUrl(address, QUrl::StrictMode)))
    MessageDlgLocalized(QStringLiteral("Blanketten kan inte öppnas: endast webbadresser (http, https) öppnas.\n\n%1 "
                                       "(inställningen \"%2\")")
                            .arg(address, sValue),
                        mtWarning, {mbOK});
}

bool TfrmSamrad::eventFilter(QObject *Watched, QEvent *Event) {
  for (QLabel *l : {lblSKSDoc, lblSKSInstr}) {
    if (Watched != l) continue;
    // The hover only changes the font, so the event still goes on to the base class; a release is
    // consumed because it opens the form.
    if (Event->type() == QEvent::Enter || Event->type() == QEvent::Leave) labelFontSet(l, Event->type() == QEvent::Enter);
    if (Event->type() == QEvent::MouseButtonRelease) {
      FormLinkOpen(l == lblSKSDoc ? FormDocValue() : FormInstrValue());
      return true;
    }
  }
  return TfrmObjectWindow::eventFilter(Watched, Event);
}

// Asks, copies the document into the document folder and makes the copy the current document.
// False stops the save, with the reason in the status bar and FsDocument unchanged.
bool TfrmSamrad::documentCopyIn() {
  const QString dir = zkSamradDokDir();
  // Only the file name is kept, so avtal.pdf from two different folders gets the same target; the
  // question then warns that the existing file will be replaced.
  const QString target = QDir(dir).filePath(QFileInfo(FsDocument).fileName());
  QString q = QStringLiteral("Aktuellt dokument kommer att kopieras till mappen:\n\n  ") + dir;
  if (QFileInfo::exists(target))
    q += QStringLiteral("\n\nDet finns redan ett dokument med aktuellt namn i mappen.\nOm du fortsätter kommer det "
                        "befinliga att ersättas av det aktuella");
  q += QStringLiteral("\n\nVill du fortsätta och genomföra kopieringen?");
  if (Questions().MessageBox({mtConfirmation, QString(), q, {mbYes, mbNo}, {}, {}}) != mrYes) {
    StatusSet(QStringLiteral("Sparning avbruten"));
    return false;
  }
  if (!TzkDefs::CopyFile(FsDocument, target)) {
    StatusSet(QStringLiteral("Dokumentet kunde inte kopieras till ") + dir);
    return false;
  }
  // FsDocument now lies inside the folder, so the record refers to the copy, and a new attempt
  // after a failed write doesn't ask again.
  DocumentChoose(target);
  return true;
}

// The name and the description are checked before the document is copied, so a refused field
// leaves the folder untouched. The record is written last, when the final path is known.
bool TfrmSamrad::ShapeSave() {
  // A skipped save counts as success, so the caller can carry on.
  if (saveSkipped()) return true;
  QString namn;
  if (!nameRead(namn)) return false;
  const QString refNo = edtRefNo->text().trimmed();
  if (const QString msg = TzkBeskrTextMemo::CheckAsBeskrivning(*FBeskrText, memoBeskr); !msg.isEmpty()) {
    StatusSet(msg);
    return false;
  }
  // Evaluated from left to right: without a document, or with one already in the folder, no
  // question is asked.
  if (!FsDocument.isEmpty() && !zkSamradDokInside(FsDocument, zkSamradDokDir()) && !documentCopyIn()) return false;

  return recordWrite([&](TGIS_Shape &shp) {
    zkFieldSet(shp, QStringLiteral("ID"), FiServerId);
    zkFieldSet(shp, QStringLiteral("Namn"), namn);
    zkFieldSet(shp, QStringLiteral("SamradRef"), refNo);
    // Converts the full path to its stored form, the reverse of what DocumentSet does when the
    // record is read.
    zkFieldSet(shp, QStringLiteral("SamradDok"), zkSamradDokStored(FsDocument));
    FBeskrText->ShapeSet(shp, FBeskrText->AsString());
    zkFamilyStampsWrite(shp);
  });
}
