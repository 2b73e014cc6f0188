/*
 * Shows a calendar as a grid, one row per year and one column per season, and edits one season at
 * a time in a side panel. The dialog is either browsing or editing, and setInArstidEdit switches
 * between the two; the save and cancel buttons act on the season while editing and on the whole
 * dialog otherwise. Saved edits, added years and deleted years go straight into the calendar
 * object, and fillGrid then redraws it. Only saveCalendar writes to file.
 */
#include "plan/widgets/FArstider.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "core/widgets/zkShapeForm.h"
#include "plan/zkMinaAr.h"
#include "plan/zkSameByar.h"
#include "platform/Questions.h"
#include "platform/widgets/FormBuild.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace {

// The least number of columns: the year column and eight seasons. fillGrid widens the grid for a
// year with more, so ten seasons give eleven columns.
constexpr int kColCount = 9;
// A season cell holds its year and season, looked up in the calendar when used.
constexpr int kArRole = Qt::UserRole + 1;
// Only season cells carry this role, so its presence tells them from the titles and the year
// column.
constexpr int kArstidRole = Qt::UserRole + 2;

QLineEdit *edit(QWidget *parent, const char *name, const QString &hint) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setToolTip(hint);
  e->setMaximumWidth(60);
  return e;
}

// A whole number, or -1 for any other text.
int wholeNumber(const QLineEdit *e) {
  bool ok = false;
  const int v = e->text().trimmed().toInt(&ok);
  // Empty text also ends here as -1; saveEdit puts the number into its copy of the season before
  // running Check.
  return ok ? v : -1;
}

// The nearest whole number; an exact half goes to the even neighbour.
double roundHalfEven(double v) {
  // Floor and remainder decide: 2024.5 has the even floor 2024 and stays there, while 2025.5 has
  // the odd floor 2025 and goes up to 2026.
  double r = std::floor(v);
  const double diff = v - r;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
  return r;
}

void setFontFlag(QWidget *w, bool bBold, bool bItalic) {
  QFont f = w->font();
  f.setBold(bBold);
  f.setItalic(bItalic);
  w->setFont(f);
}

}  // namespace

TfrmArstider::TfrmArstider(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmArstider"));
  setWindowTitle(QStringLiteral("Mina årstider"));

  grdAr = new QTableWidget(1, kColCount, this);
  grdAr->setObjectName(QStringLiteral("grdAr"));
  grdAr->setToolTip(QStringLiteral("Dubbelklicka för att ändra värden"));
  grdAr->horizontalHeader()->hide();
  grdAr->verticalHeader()->hide();
  grdAr->horizontalHeader()->setDefaultSectionSize(82);
  // Cells are not typed into; a season is changed in the panel, so that saveEdit can check it
  // first.
  grdAr->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdAr->setSelectionMode(QAbstractItemView::SingleSelection);

  panEditArstid = new QWidget(this);
  panEditArstid->setObjectName(QStringLiteral("panEditArstid"));
  hdrEditArstid = NamedLabel(panEditArstid, "hdrEditArstid", QString());
  cbEditActive = new QCheckBox(QStringLiteral("Aktiv"), panEditArstid);
  cbEditActive->setObjectName(QStringLiteral("cbEditActive"));
  lblEditFrom = NamedLabel(panEditArstid, "lblEditFrom", QStringLiteral("Fr o m:"));
  lblEditTo = NamedLabel(panEditArstid, "lblEditTo", QStringLiteral("T o m:"));
  lblEditDD = NamedLabel(panEditArstid, "lblEditDD", QStringLiteral("DD"));
  lblEditMM = NamedLabel(panEditArstid, "lblEditMM", QStringLiteral("MM"));
  lblEditYYYY = NamedLabel(panEditArstid, "lblEditYYYY", QStringLiteral("ÅÅÅÅ"));
  edtEditStartDay = edit(panEditArstid, "edtEditStartDay", QStringLiteral("Ange startdag"));
  edtEditStartMonth = edit(panEditArstid, "edtEditStartMonth", QStringLiteral("Ange startmånad"));
  edtEditStartYear = edit(panEditArstid, "edtEditStartYear", QString());
  edtEditStoppDay = edit(panEditArstid, "edtEditStoppDay", QStringLiteral("Ange stoppdag"));
  edtEditStoppMonth = edit(panEditArstid, "edtEditStoppMonth", QStringLiteral("Ange stoppmånad"));
  edtEditStoppYear = edit(panEditArstid, "edtEditStoppYear", QString());
  // The years follow from the calendar; they are shown, never taken from the boxes.
  edtEditStartYear->setReadOnly(true);
  edtEditStoppYear->setReadOnly(true);

  auto *panGrid = new QGridLayout(panEditArstid);
  panGrid->addWidget(hdrEditArstid, 0, 0, 1, 4);
  panGrid->addWidget(cbEditActive, 1, 0, 1, 4);
  panGrid->addWidget(lblEditDD, 2, 1);
  panGrid->addWidget(lblEditMM, 2, 2);
  panGrid->addWidget(lblEditYYYY, 2, 3);
  panGrid->addWidget(lblEditFrom, 3, 0);
  panGrid->addWidget(edtEditStartDay, 3, 1);
  panGrid->addWidget(edtEditStartMonth, 3, 2);
  panGrid->addWidget(edtEditStartYear, 3, 3);
  panGrid->addWidget(lblEditTo, 4, 0);
  panGrid->addWidget(edtEditStoppDay, 4, 1);
  panGrid->addWidget(edtEditStoppMonth, 4, 2);
  panGrid->addWidget(edtEditStoppYear, 4, 3);
  panGrid->setRowStretch(5, 1);

  btnNyttAr = NamedButton(this, "btnNyttAr", QStringLiteral("&Nytt år"));
  btnStartEdit = NamedButton(this, "btnStartEdit", QStringLiteral("&Ändra"));
  btnDeleteAr = NamedButton(this, "btnDeleteAr", QStringLiteral("&Radera år"));
  btnSave = NamedButton(this, "btnSave", QStringLiteral("&Ok"));
  btnCancel = NamedButton(this, "btnCancel", QStringLiteral("&Avbryt"));
  // Enter therefore saves the season while one is being edited, and the calendar otherwise.
  btnSave->setDefault(true);

  // These labels only carry texts that the methods below read back with text().
  lblTxtNormalAr = HiddenText(this, "lblTxtNormalAr", QStringLiteral("Normalår"));
  lblTxtNyttArHeader = HiddenText(this, "lblTxtNyttArHeader", QStringLiteral("Nytt år"));
  lblTxtNyttArPrompt = HiddenText(this, "lblTxtNyttArPrompt", QStringLiteral("Ange årtal för nytt år"));
  lblTxtDeleteAr = HiddenText(this, "lblTxtDeleteAr", QStringLiteral("Ska %d raderas?"));
  lblTxtNoFile = HiddenText(this, "lblTxtNoFile",
                            QStringLiteral("Årstiderna kan inte sparas: ingen sameby är vald för planen."));

  auto *top = new QHBoxLayout;
  top->addWidget(grdAr, 1);
  top->addWidget(panEditArstid);
  auto *buttons = new QHBoxLayout;
  for (QPushButton *b : {btnNyttAr, btnStartEdit, btnDeleteAr}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(btnSave);
  buttons->addWidget(btnCancel);
  auto *column = new QVBoxLayout(this);
  column->addLayout(top, 1);
  column->addLayout(buttons);
  resize(1080, 360);

  // The signal gives the row first, but grdArSelectCell takes the column first.
  connect(grdAr, &QTableWidget::currentCellChanged, this,
          [this](int row, int col, int, int) { grdArSelectCell(col, row); });
  // The clicked cell is not passed on; arstidToEdit reads the grid's current cell instead.
  connect(grdAr, &QTableWidget::cellDoubleClicked, this, [this](int, int) { grdArDblClick(); });
  connect(btnStartEdit, &QPushButton::clicked, this, &TfrmArstider::btnStartEditClick);
  connect(btnNyttAr, &QPushButton::clicked, this, &TfrmArstider::btnNyttArClick);
  connect(btnDeleteAr, &QPushButton::clicked, this, &TfrmArstider::btnDeleteArClick);
  connect(btnSave, &QPushButton::clicked, this, &TfrmArstider::btnSaveClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmArstider::btnCancelClick);
  // Must come last: it uses the panel, grid and buttons made above and reads the window title.
  FormCreate();
}

// The child widgets still exist here; the base class deletes them after this body has run.
TfrmArstider::~TfrmArstider() { FormDestroy(); }

void TfrmArstider::FormCreate() {
  FFormShape = new TzkShapeForm(this);
  FFormShape->Open();
  FFormShape->Close();
  setInArstidEdit(false);
  FArstidSelected = nullptr;
  hdrEditArstid->clear();
  // The bare title is kept because fillGrid appends the sameby's name to it on each redraw;
  // appending to the shown title would pile the names up.
  FsCaption = windowTitle();
}

// Called from the destructor, which an exception must not leave, or the program ends.
void TfrmArstider::FormDestroy() {
  try {
    FFormShape->Save();
    FFormShape->Close();
  } catch (const std::exception &) {
    // A placement that cannot be written is not worth stopping the close for.
  }
}

// The calendar is kept by pointer and changed in place, so it must outlive its use here. Null
// gives an empty grid.
void TfrmArstider::SetMinaAr(TzkMinaAr *Value) {
  FMinaAr = Value;
  fillGrid();
}

std::vector<QWidget *> TfrmArstider::yearControls() const { return {lblEditYYYY, edtEditStartYear, edtEditStoppYear}; }

void TfrmArstider::fillGrid() {
  // Rebuilding can move the current cell, and that signal would run grdArSelectCell, which may
  // itself call fillGrid.
  const QSignalBlocker block(grdAr);
  // This deletes the old items, so no item pointer may be kept across a redraw.
  grdAr->clearContents();
  if (!FMinaAr) {
    setWindowTitle(FsCaption);
    grdAr->setRowCount(1);
    return;
  }
  setWindowTitle(FMinaAr->SameBy() ? FsCaption + QStringLiteral(" - ") + FMinaAr->SameBy()->Namn() : FsCaption);
  int cols = kColCount;
  for (int r = 0; r < FMinaAr->Count(); ++r) cols = std::max(cols, FMinaAr->ItemsGet(r)->Count() + 1);
  grdAr->setColumnCount(cols);
  grdAr->setRowCount(FMinaAr->Count() + 1);
  auto fixedItem = [](const QString &text) {
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    QFont f = item->font();
    f.setBold(true);
    item->setFont(f);
    return item;
  };
  grdAr->setItem(0, 0, fixedItem(QString()));
  for (int r = 0; r < FMinaAr->Count(); ++r) {
    const TzkMittAr *ar = FMinaAr->ItemsGet(r);
    // The column titles come from the first year alone. The other years are placed by index, so
    // their seasons must come in the same order to stand under the right title.
    if (r == 0)
      for (int c = 0; c < ar->Count(); ++c) grdAr->setItem(0, c + 1, fixedItem(ar->ItemsGet(c)->ArsTidNamn()));
    grdAr->setItem(r + 1, 0, fixedItem(ar->IsNormalAr() ? lblTxtNormalAr->text() : QString::number(ar->Ar())));
    for (int c = 0; c < ar->Count(); ++c) {
      TzkMinArstid *at = ar->ItemsGet(c);
      auto *item = new QTableWidgetItem(at->Format4Cell());
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      // Year and season are stored rather than a pointer, so a cell whose year has been deleted
      // finds nothing instead of pointing at freed memory.
      item->setData(kArRole, ar->Ar());
      item->setData(kArstidRole, int(at->ArsTid()));
      grdAr->setItem(r + 1, c + 1, item);
    }
  }
}

// Finds the season through the keys stored in the cell. Null means no such cell (also row or
// column -1, when there is no current cell), a title or year cell, no calendar, or a season that
// is no longer in it.
TzkMinArstid *TfrmArstider::ArstidOfCell(int iRow, int iCol) const {
  const QTableWidgetItem *item = grdAr->item(iRow, iCol);
  if (!item || !FMinaAr || !item->data(kArstidRole).isValid()) return nullptr;
  const int iAr = item->data(kArRole).toInt();
  const auto season = TArsTid(item->data(kArstidRole).toInt());
  for (int r = 0; r < FMinaAr->Count(); ++r) {
    const TzkMittAr *ar = FMinaAr->ItemsGet(r);
    if (ar->Ar() != iAr) continue;
    for (int c = 0; c < ar->Count(); ++c)
      if (ar->ItemsGet(c)->ArsTid() == season) return ar->ItemsGet(c);
  }
  return nullptr;
}

// Fills the panel from a season, which must not be null, and remembers it as the one that
// btnDeleteArClick and arstidToEdit fall back on.
void TfrmArstider::showArstid(TzkMinArstid *at) {
  FArstidSelected = at;
  for (QWidget *w : yearControls()) w->hide();
  const TzkMittAr *ar = at->MittAr();
  QString hdr;
  if (ar->IsNormalAr()) {
    hdr = lblTxtNormalAr->text();
  } else {
    hdr = QString::number(ar->Ar());
    // Years are shown only for a real year while browsing; in edit mode they stay hidden, since
    // only day and month can be changed.
    if (!FbInArstidEdit)
      for (QWidget *w : yearControls()) w->show();
  }
  hdrEditArstid->setText(hdr + QStringLiteral(" - ") + at->ArsTidNamn());
  cbEditActive->setChecked(at->Active());
  const TzkMinPeriod &p = at->Period();
  edtEditStartYear->setText(QString::number(p.Start().Ar()));
  edtEditStartDay->setText(QString::number(p.Start().Dag()));
  edtEditStartMonth->setText(QString::number(p.Start().Manad()));
  edtEditStoppYear->setText(QString::number(p.Stopp().Ar()));
  edtEditStoppDay->setText(QString::number(p.Stopp().Dag()));
  edtEditStoppMonth->setText(QString::number(p.Stopp().Manad()));
}

// Every change of mode goes through here, so that grid, panel and year buttons are never open at
// the same time. The save and cancel buttons stay enabled in both modes.
void TfrmArstider::setInArstidEdit(bool Value) {
  FbInArstidEdit = Value;
  panEditArstid->setEnabled(Value);
  grdAr->setEnabled(!Value);
  for (QPushButton *b : {btnNyttAr, btnDeleteAr, btnStartEdit}) b->setEnabled(!Value);
  setFontFlag(panEditArstid, Value, false);
  setFontFlag(grdAr, false, Value);
  // The focus can be set only after the panel was enabled above, as a disabled widget does not
  // take it. Leaving edit mode also forgets the edited season.
  if (Value)
    cbEditActive->setFocus();
  else
    FArstidEdit = nullptr;
}

void TfrmArstider::SetArstidEdit(TzkMinArstid *Value) {
  if (!Value) {
    setInArstidEdit(false);
    return;
  }
  FArstidEdit = Value;
  // Before showArstid, which reads the mode to decide whether the years are shown.
  setInArstidEdit(true);
  showArstid(Value);
}

void TfrmArstider::grdArSelectCell(int ACol, int ARow) {
  if (FbInArstidEdit) return;
  // A title or year cell matches neither branch, so the panel keeps the season shown last.
  if (TzkMinArstid *at = ArstidOfCell(ARow, ACol))
    showArstid(at);
  else if (const QTableWidgetItem *item = grdAr->item(ARow, ACol); item && item->data(kArstidRole).isValid())
    fillGrid();  // the cell's season has left the calendar
}

// The current cell wins; if it holds no season, the season shown last is used. Null when there is
// neither.
TzkMinArstid *TfrmArstider::arstidToEdit() const {
  TzkMinArstid *at = ArstidOfCell(grdAr->currentRow(), grdAr->currentColumn());
  return at ? at : FArstidSelected;
}

void TfrmArstider::grdArDblClick() {
  if (FbInArstidEdit) return;
  if (TzkMinArstid *at = arstidToEdit()) SetArstidEdit(at);
}

void TfrmArstider::btnStartEditClick() { grdArDblClick(); }

void TfrmArstider::btnNyttArClick() {
  if (FbInArstidEdit || !FMinaAr) return;
  const TInputAnswer answer = Questions().InputText(lblTxtNyttArHeader->text(), lblTxtNyttArPrompt->text(), QString());
  const QString text = answer.Text.trimmed();
  if (!answer.Accepted || text.isEmpty()) return;
  bool ok = false;
  // Comma and point both count as the decimal sign, so "2,025" is read as 2.025, rounds to 2 and
  // is refused below.
  const double value = QLocale::c().toDouble(QString(text).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
  // Text that is no finite number becomes 0, which the range test refuses.
  const double rounded = ok && std::isfinite(value) ? roundHalfEven(value) : 0;
  // The test runs on the rounded value, so "999,5" becomes 1000 and passes. The upper limit must
  // be tested before the cast to int.
  if (rounded < 1000 || rounded > INT_MAX) {
    MessageDlgLocalized(QStringLiteral("\"%1\" är inget årtal. Ange året med siffror, till exempel 2025.").arg(text), mtError, {mbOK});
    return;
  }
  const int iAr = int(rounded);
  // Years must be unique, because ArstidOfCell finds a cell's season by its year number.
  for (int i = 0; i < FMinaAr->Count(); ++i)
    if (FMinaAr->ItemsGet(i)->Ar() == iAr) {
      MessageDlgLocalized(QStringLiteral("Året %1 finns redan.").arg(iAr), mtInformation, {mbOK});
      return;
    }
  // The normal year is the pattern for a new one; without it nothing is added.
  const TzkMittAr *normal = FMinaAr->NormalAr();
  if (!normal) return;
  auto ar = std::make_unique<TzkMittAr>(iAr);
  ar->Assign(*normal, true);
  FMinaAr->Add(std::move(ar));
  FMinaAr->UpDate();
  fillGrid();
}

// Deletes the year of the season shown last in the panel, which need not be the grid's current
// cell.
void TfrmArstider::btnDeleteArClick() {
  if (FbInArstidEdit || !FMinaAr || !FArstidSelected) return;
  TzkMittAr *ar = FArstidSelected->MittAr();
  // The normal year cannot be deleted; btnNyttArClick copies new years from it.
  if (FMinaAr->IndexOf(ar) < 0 || ar->IsNormalAr()) return;
  const QString msg = FormatMessage(lblTxtDeleteAr->text(), {QString::number(ar->Ar())});
  if (MessageDlgLocalized(msg, mtConfirmation, {mbYes, mbNo}) != mrYes) return;
  // Cleared before the deletion, so that it does not point into a year that is gone.
  FArstidSelected = nullptr;
  hdrEditArstid->clear();
  FMinaAr->Delete(ar);
  fillGrid();
}

// Works on a copy: when Check returns a message, the calendar is untouched and edit mode stays on
// with the typed values, ready to be corrected.
void TfrmArstider::saveEdit() {
  TzkMinArstid copy;
  copy.Assign(*FArstidEdit);
  copy.SetActive(cbEditActive->isChecked());
  // Only days and months are taken over; the years in the copy stay those of the season.
  copy.Period().Start().SetDag(wholeNumber(edtEditStartDay));
  copy.Period().Start().SetManad(wholeNumber(edtEditStartMonth));
  copy.Period().Stopp().SetDag(wholeNumber(edtEditStoppDay));
  copy.Period().Stopp().SetManad(wholeNumber(edtEditStoppMonth));
  const QString msg = copy.Check();
  if (!msg.isEmpty()) {
    MessageDlgLocalized(msg, mtError, {mbOK});
    return;
  }
  TzkMinArstid *at = FArstidEdit;
  at->Assign(copy);
  for (int r = 1; r < grdAr->rowCount(); ++r)
    for (int c = 1; c < grdAr->columnCount(); ++c)
      if (ArstidOfCell(r, c) == at) grdAr->item(r, c)->setText(at->Format4Cell());
  TzkMittAr *ar = at->MittAr();
  // The neighbours' adjoining dates follow the edited season. Month goes before day: a start on 15
  // May is passed as (5, 15). The first and last seasons may lack a neighbour.
  if (TzkMinArstid *prev = ar->Prev(at))
    prev->Period().Stopp().SetDayBefore(at->Period().Start().Manad(), at->Period().Start().Dag());
  if (TzkMinArstid *next = ar->Next(at))
    next->Period().Start().SetDayAfter(at->Period().Stopp().Manad(), at->Period().Stopp().Dag());
  // After the neighbours have moved, so that the update and the redraw both see the new dates.
  ar->UpDate();
  fillGrid();
  SetArstidEdit(nullptr);
}

// Closes the dialog only after a completed save; each refusal shows its message and leaves the
// dialog open with the calendar as it stands.
void TfrmArstider::saveCalendar() {
  if (!FMinaAr) return;
  FMinaAr->UpDate();
  const QString msg = FMinaAr->Check();
  if (!msg.isEmpty()) {
    MessageDlgLocalized(msg, mtError, {mbOK});
    return;
  }
  // A calendar outside the collection, or no home sameby, has no file to go to: saying so is
  // better than closing as if it had been saved.
  const QString path = TzkSameByarAr::FileName4MinBy();
  if (!FMinaAr->SameByarAr() || path.isEmpty()) {
    MessageDlgLocalized(lblTxtNoFile->text(), mtError, {mbOK});
    return;
  }
  try {
    // Writes the whole collection that the calendar belongs to, not this calendar alone.
    FMinaAr->SameByarAr()->Save(path);
  } catch (const Exception &e) {
    MessageDlgLocalized(e.Message(), mtError, {mbOK});
    return;
  }
  accept();
}

// Saving an edited season only returns to browsing; a second press is needed to write the file and
// close.
void TfrmArstider::btnSaveClick() {
  if (FbInArstidEdit) {
    if (FArstidEdit) saveEdit();
  } else {
    saveCalendar();
  }
}

// While editing, this drops the typed values; the calendar needs no restoring, since only saveEdit
// copies them into it.
void TfrmArstider::btnCancelClick() {
  if (FbInArstidEdit)
    SetArstidEdit(nullptr);
  else
    reject();
}

void TfrmArstider::keyPressEvent(QKeyEvent *Event) {
  // Escape is the cancel button's: in edit mode it leaves edit mode only.
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
    btnCancelClick();
    return;
  }
  // Other keys keep the dialog's usual handling, such as Enter pressing the default button.
  QDialog::keyPressEvent(Event);
}
