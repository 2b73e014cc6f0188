/*
 * The window for one grazing history record, used both for browsing and for editing. SetShape
 * fills the controls from FShape and applies the current mode again through SetIsReadOnly. In
 * read-only mode the record buttons step through the layer's shapes, each step going back through
 * SetShape. In editing, ShapeSave checks the controls and writes them through recordWrite. Each of
 * the four descriptions has a text object and a memo that belong together: loaded with TextSet,
 * checked with Check and written with ShapeSet.
 */
#include "consultation/widgets/FBetMarHist.h"

#include "consultation/widgets/zkConsultationWidgets.h"
#include "consultation/widgets/zkFamilyForm.h"
#include "core/widgets/zkDefsWindows.h"
#include "core/widgets/zkShapeForm.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "plan/widgets/FBetesland.h"
#include "plan/widgets/zkBeskrTextMemo.h"
#include "plan/widgets/zkPlanFormCtrls.h"
#include "plan/zkArstider.h"
#include "plan/zkBeskrText.h"
#include "plan/zkPlanForm.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Exception.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QToolButton *recordButton(QWidget *parent, const char *name, Qt::ArrowType arrow, const QString &hint) {
  auto *b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setArrowType(arrow);
  b->setToolTip(hint);
  b->setAutoRaise(true);
  return b;
}

// Starts at today, the same date SetShape falls back on when a record has none.
QDateEdit *datePicker(QWidget *parent, const char *name, const QString &hint) {
  auto *d = new QDateEdit(parent);
  d->setObjectName(QString::fromLatin1(name));
  d->setCalendarPopup(true);
  d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  d->setToolTip(hint);
  d->setDate(QDate::currentDate());
  return d;
}

}  // namespace

TfrmBetMarHist::TfrmBetMarHist(QWidget *Owner) : TfrmObjectWindow(Owner, Qt::Window, true) {
  setObjectName(QStringLiteral("frmBetMarHist"));
  setWindowTitle(QStringLiteral("Mirvalo - betesmarkshistorik"));

  edtVinterGrupp = new QLineEdit(this);
  edtVinterGrupp->setObjectName(QStringLiteral("edtVinterGrupp"));
  edtVinterGrupp->setMaxLength(80);
  cmbArsTid = new QComboBox(this);
  cmbArsTid->setObjectName(QStringLiteral("cmbArsTid"));
  // The code is kept as the item's data: SetShape finds the season by it and ShapeSave stores it,
  // so the name is for display only.
  for (const auto &at : TzkRBPDefsPlan::Arstider().Items()) cmbArsTid->addItem(at->Namn(), at->Code());
  dtpFrom = datePicker(this, "dtpFrom", QStringLiteral("Anger startdatum då marken började användas"));
  dtpTo = datePicker(this, "dtpTo", QStringLiteral("Anger slutdatum då marken hade använts klart"));
  // Free text can be typed here; the range is checked by ShapeSave.
  edtHjordProc = new QLineEdit(QStringLiteral("0"), this);
  edtHjordProc->setObjectName(QStringLiteral("edtHjordProc"));
  edtHjordProc->setMaxLength(4);
  udHjordProc = new QWidget(this);
  udHjordProc->setObjectName(QStringLiteral("udHjordProc"));
  auto *ud = new QVBoxLayout(udHjordProc);
  ud->setContentsMargins(0, 0, 0, 0);
  ud->setSpacing(0);
  auto *up = recordButton(udHjordProc, "udHjordProcUp", Qt::UpArrow, QString());
  auto *down = recordButton(udHjordProc, "udHjordProcDown", Qt::DownArrow, QString());
  ud->addWidget(up);
  ud->addWidget(down);
  connect(up, &QToolButton::clicked, this, [this] { herdShareStep(1); });
  connect(down, &QToolButton::clicked, this, [this] { herdShareStep(-1); });
  lblArea = zkNewLabel(this, QStringLiteral("lblArea"));
  lblChangeDate = zkNewLabel(this, QStringLiteral("lblChangeDate"));
  lblChangeUser = zkNewLabel(this, QStringLiteral("lblChangeUser"));
  lblServerID = zkNewLabel(this, QStringLiteral("lblServerID"));

  auto *grid = new QGridLayout;
  zkGridCaptioned(grid, this, 0, 0, QStringLiteral("lblVinterGrupp"), QStringLiteral("Vintergrupp:"),
                  edtVinterGrupp, 3);
  zkGridCaptioned(grid, this, 1, 0, QStringLiteral("lblArsTid"), QStringLiteral("Årstid:"), cmbArsTid, 3);
  zkGridCaptioned(grid, this, 2, 0, QStringLiteral("lblFrom"), QStringLiteral("Datum fr o m:"), dtpFrom);
  zkGridCaptioned(grid, this, 2, 2, QStringLiteral("lblTo"), QStringLiteral("Datum t o m:"), dtpTo);
  grid->addWidget(zkNewLabel(this, QStringLiteral("lblHjordProc"), QStringLiteral("Andel av hjorden (%):")), 3, 0);
  auto *herd = new QHBoxLayout;
  herd->addWidget(edtHjordProc);
  herd->addWidget(udHjordProc);
  herd->addStretch();
  grid->addLayout(herd, 3, 1);
  zkGridCaptioned(grid, this, 3, 2, QStringLiteral("lblAreaCaption"), QStringLiteral("Areal:"), lblArea);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);

  auto *column = new QVBoxLayout(this);
  column->addLayout(grid);
  // Takes the members by reference and fills them in, so both are set once it has been called. The
  // memos get the stretch and share the height left over when the window grows.
  const auto describe = [this, column](TzkBeskrText *&text, QPlainTextEdit *&memo, const char *name, const char *field,
                                       const char *display, const char *header) {
    text = new TzkBeskrText(this);
    text->SetFldBaseName(QString::fromLatin1(field));
    // The display names and headers contain Swedish letters and are read as UTF-8; the object and
    // field names are plain ASCII, for which Latin-1 will do.
    text->SetDisplayName(QString::fromUtf8(display));
    column->addWidget(zkNewLabel(this, QString::fromLatin1(name) + QStringLiteral("Header"), QString::fromUtf8(header)));
    memo = new QPlainTextEdit(this);
    memo->setObjectName(QString::fromLatin1(name));
    column->addWidget(memo, 1);
  };
  describe(FSnowText, memoSnow, "memoSnow", "Beskr_Sno", "Snön", "  Snöförhållanden:");
  describe(FWeatherText, memoWeather, "memoWeather", "Beskr_Vadr", "Vädret", "  Väder:");
  describe(FBeteText, memoBete, "memoBete", "Beskr_Bete", "Betet", "  Bete:");
  describe(FRenSkotselText, memoRenSkotsel, "memoRenSkotsel", "Beskr_RenS", "Renskötsel", "  Renskötselaktiviteter:");

  QGridLayout *info = changeInfoGrid(lblChangeDate, lblChangeUser, lblServerID);
  column->addLayout(info);

  auto *records = new QHBoxLayout;
  btnFirst = recordButton(this, "btnFirst", Qt::LeftArrow, QStringLiteral("Hoppa till den första betesmarkshistoriken"));
  btnFirst->setText(QStringLiteral("|<"));
  // Shown as text, since the arrow alone would look the same as on the previous and next buttons.
  btnFirst->setToolButtonStyle(Qt::ToolButtonTextOnly);
  btnPrev = recordButton(this, "btnPrev", Qt::LeftArrow, QStringLiteral("Hoppa till föregående betesmarkshistorik"));
  btnNext = recordButton(this, "btnNext", Qt::RightArrow, QStringLiteral("Hoppa till nästa betesmarkshistorik"));
  btnLast = recordButton(this, "btnLast", Qt::RightArrow, QStringLiteral("Hoppa till den sista betesmarkshistoriken"));
  btnLast->setText(QStringLiteral(">|"));
  btnLast->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (QToolButton *b : {btnFirst, btnPrev, btnNext, btnLast}) {
    records->addWidget(b);
    // The button itself is passed on, as btnRecordClick tells the four apart by pointer.
    connect(b, &QToolButton::clicked, this, [this, b] { btnRecordClick(b); });
  }
  records->addStretch();
  column->addLayout(records);

  QHBoxLayout *rowButtons = buttonsCreate(this, nullptr);
  statusBarCreate();
  column->addLayout(rowButtons);
  column->addWidget(barStat);
  resize(520, 640);

  enterFilterInstall();
  FedtName = edtVinterGrupp;

  placementRestore();
  // Comes after all controls and text objects are made, because SetShape and SetIsReadOnly use
  // them. The window starts without a record and read-only.
  SetShape(nullptr);
  SetIsReadOnly(true);
}

// Uses the window held by the program's form list and reports an error when there is none.
void TfrmBetMarHist::ShowReadOnly(TGIS_Shape *Shp) {
  auto *forms = zkDefs ? dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms()) : nullptr;
  auto *frm = forms ? qobject_cast<TfrmBetMarHist *>(forms->Form(mfBetMarHist)) : nullptr;
  if (!frm) {
    MessageDlgLocalized(QStringLiteral("Fönstret för betesmarkshistorik saknas"), mtError, {mbOK});
    return;
  }
  frm->SetShape(Shp);
  // SetShape keeps the mode the window had, so a window left in editing must be switched here.
  frm->SetIsReadOnly(true);
  frm->show();
}

// A hidden window stays hidden; only one already shown is raised.
void TfrmBetMarHist::RaiseVisible() {
  auto *forms = zkDefs ? dynamic_cast<TzkMirvaloForms *>(zkDefs->Forms()) : nullptr;
  if (forms && forms->FormVisible(mfBetMarHist)) forms->Form(mfBetMarHist)->raise();
}

void TfrmBetMarHist::SetShape(TGIS_Shape *Value) {
  // Must come first, since the lines below read FShape.
  shapeTake(Value);
  edtVinterGrupp->clear();
  memoSnow->clear();
  cmbArsTid->setCurrentIndex(-1);
  if (FShape) {
    lblArea->setText(TfrmBetesland::AreaText(FShape->Area()));
    serverIdTake(lblServerID);
    edtVinterGrupp->setText(field(QStringLiteral("VinterGrp")));
    // An unknown code gives index -1 and leaves the season empty, and ShapeSave then asks for one.
    cmbArsTid->setCurrentIndex(cmbArsTid->findData(zkWholeNumber(field(QStringLiteral("ArsTid")))));
    // A missing or invalid date is shown as today. Saving stores the date shown, so the record
    // then gets today's date unless it is changed.
    const auto date = [this](const char *name) {
      const QDateTime d = FShape->GetFieldAsDateTime(QString::fromLatin1(name));
      return d.isValid() ? d.date() : QDate::currentDate();
    };
    dtpFrom->setDate(date("StartDat"));
    dtpTo->setDate(date("SlutDat"));
    edtHjordProc->setText(QString::number(zkWholeNumber(field(QStringLiteral("HjordProc")))));
    memoSnow->setPlainText(FSnowText->TextSet(*FShape));
    memoWeather->setPlainText(FWeatherText->TextSet(*FShape));
    memoBete->setPlainText(FBeteText->TextSet(*FShape));
    memoRenSkotsel->setPlainText(FRenSkotselText->TextSet(*FShape));
  }
  // The mode is unchanged, but the call also refreshes the change information for the new shape.
  SetIsReadOnly(FbReadOnly);
}

void TfrmBetMarHist::SetIsReadOnly(bool Value) {
  readOnlyTake(Value);
  for (QToolButton *b : {btnFirst, btnPrev, btnNext, btnLast}) {
    // Stepping is offered only while reading; in editing the buttons are hidden, and the herd
    // share arrows below are enabled instead.
    b->setVisible(FbReadOnly);
    // Stepping is reading.
    b->setEnabled(true);
  }
  udHjordProc->setEnabled(!FbReadOnly);
  // changeInfoShow dereferences FShape, so it must not be called without a record.
  if (FShape) changeInfoShow();
}

void TfrmBetMarHist::changeInfoShow() { zkFamilyChangeInfoShow(*FShape, FbReadOnly, lblChangeDate, lblChangeUser); }

// Text that is not a whole number counts as 0, so a step up from it gives 1. The result is held
// within 0 to 100: a step up from 100 stays at 100.
void TfrmBetMarHist::herdShareStep(int iDelta) {
  if (FbReadOnly) return;
  const int v = std::clamp(edtHjordProc->text().trimmed().toInt() + iDelta, 0, 100);
  edtHjordProc->setText(QString::number(v));
}

void TfrmBetMarHist::btnRecordClick(QToolButton *Sender) {
  if (!currentLayer()) return;
  TGIS_LayerVector *lay = currentLayer();
  // The list is built again at each click, so shapes added or removed in between are taken into
  // account. The current id is given to it so that Prev and Next have a place to start from.
  FItems.Build(lay, FCurrentUId);
  FItems.Sort();
  // Stays negative when there is no record to go to; the window is then emptied and the selection
  // cleared.
  TGIS_Uid uid = -1;
  if (Sender == btnFirst)
    uid = FItems.First();
  else if (Sender == btnPrev)
    uid = FItems.Prev();
  else if (Sender == btnNext)
    uid = FItems.Next();
  else
    uid = FItems.Last();
  TGIS_Shape *shp = uid >= 0 ? lay->GetShape(uid) : nullptr;
  SetShape(shp);
  if (zkDefs) zkDefs->SetShapeSelected(shp);
  btnBlinkClick();
}

// Returns true when there is nothing to save as well as after a successful write. The checks run
// one by one, and the first that fails shows its message and returns false, so nothing is written
// until all have passed.
bool TfrmBetMarHist::ShapeSave() {
  if (saveSkipped()) return true;
  // Trimmed before the test, so blanks alone count as missing; the trimmed text is what is stored.
  const QString vinterGrp = edtVinterGrupp->text().trimmed();
  if (vinterGrp.isEmpty()) {
    edtVinterGrupp->setFocus();
    StatusSet(QStringLiteral("Vintergrupp måste anges"));
    return false;
  }
  if (cmbArsTid->currentIndex() < 0) {
    cmbArsTid->setFocus();
    StatusSet(QStringLiteral("Årstid måste anges"));
    return false;
  }
  // The same day in both fields is allowed.
  if (dtpTo->date() < dtpFrom->date()) {
    dtpFrom->setFocus();
    StatusSet(QStringLiteral("Datum fr o m får ej vara efter datum t o m"));
    return false;
  }
  // Empty is no share; anything else must be a whole number, never silently taken as 0.
  const QString herdText = edtHjordProc->text().trimmed();
  bool herdOk = true;
  // An empty text gives 0 and "100" passes, while "45%" fails the conversion and "150" the range.
  const int herd = herdText.isEmpty() ? 0 : herdText.toInt(&herdOk);
  if (!herdOk || herd < 0 || herd > 100) {
    edtHjordProc->setFocus();
    StatusSet(QStringLiteral("Andel av hjorden ska vara i intervallet 0 - 100"));
    return false;
  }
  // One list for both the check and the write, so a description added here gets both.
  const std::pair<TzkBeskrText *, QPlainTextEdit *> texts[] = {
      {FSnowText, memoSnow}, {FWeatherText, memoWeather}, {FBeteText, memoBete}, {FRenSkotselText, memoRenSkotsel}};
  // The write below takes AsString from the text object, not the memo. Check is the one call here
  // that is given both, so it must come before the write.
  for (const auto &[text, memo] : texts)
    if (const QString msg = TzkBeskrTextMemo::Check(*text, memo); !msg.isEmpty()) {
      StatusSet(msg);
      return false;
    }

  // The function captures local variables by reference, so recordWrite must have finished with it
  // before ShapeSave returns.
  return recordWrite([&](TGIS_Shape &shp) {
    zkFieldSet(shp, QStringLiteral("ID"), FiServerId);
    zkFieldSet(shp, QStringLiteral("VinterGrp"), vinterGrp);
    zkFieldSet(shp, QStringLiteral("ArsTid"), cmbArsTid->currentData().toInt());
    zkFieldSet(shp, QStringLiteral("StartDat"), dtpFrom->date());
    zkFieldSet(shp, QStringLiteral("SlutDat"), dtpTo->date());
    zkFieldSet(shp, QStringLiteral("HjordProc"), herd);
    for (const auto &[text, memo] : texts) text->ShapeSet(shp, text->AsString());
    zkFamilyStampsWrite(shp);
  });
}
