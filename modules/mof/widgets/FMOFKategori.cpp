// The own-themes window's category page: the editor of the window's copy of a category, admin
// mode and the commands that create (also from a built-in template), change and delete categories.
#include "modules/mof/widgets/FMOF.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "editing/zkEditHistory.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "modules/mof/zkMOFDefs.h"
#include "modules/mof/zkMOFKategori.h"
#include "modules/mof/zkMOFLayer.h"
#include "modules/mof/zkMOFPlan.h"
#include "modules/tkp_rbpis/widgets/zkPlanModuleForm.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QValidator>

namespace {

// The width of the category name in the tables and in exchange shapefiles.
constexpr int kKategoriNameMax = 16;

// Built in one place because the name input also compares the message on show with this text, to
// know whether it is the one to clear.
QString kategoriNameTooLong() { return QStringLiteral("Namn för kategori får vara högst %1 tecken").arg(kKategoriNameMax); }

// Refuses a change that makes the text longer than the width, so a longer paste is refused whole
// instead of cut at the width as a maximum length would.
class TzkMaxLengthValidator : public QValidator {
public:
  TzkMaxLengthValidator(int iMax, QObject *Parent) : QValidator(Parent), FiMax(iMax) {}
  // Sixteen characters pass and a seventeenth is Invalid, on which the line edit keeps its old
  // text and emits inputRejected. An empty name passes here and is caught by KategoriCollect.
  State validate(QString &sInput, int &) const override { return sInput.size() > FiMax ? Invalid : Acceptable; }

private:
  int FiMax;
};

// The range keeps the value from going below 0, which is also what KategoriShow puts in when there
// is no category.
QSpinBox *scaleSpin(QWidget *Parent, const QString &sName) {
  auto *ud = zkMade<QSpinBox>(Parent, sName);
  ud->setRange(0, 1000000);
  ud->setSingleStep(5000);
  return ud;
}

}  // namespace

// Builds the page top down in a four-column grid. The running row is shared by the helper and the
// direct calls, and the increment sits on the last widget of a row, so a widget added after it
// lands on the next row.
QWidget *TfrmMOF::kategoriEditorBuild(QWidget *Parent) {
  auto *pan = zkMade<QWidget>(Parent, QStringLiteral("panKategoriEdit"));
  auto *grid = new QGridLayout(pan);
  grid->setContentsMargins(0, 0, 0, 0);
  int row = 0;
  auto labelled = [&](const QString &sCaption, QWidget *w) {
    grid->addWidget(new QLabel(sCaption, pan), row, 0);
    grid->addWidget(w, row++, 1, 1, 3);
  };
  edtKategoriName = zkMade<QLineEdit>(pan, QStringLiteral("edtKategoriName"), QString(), QStringLiteral("Kort namn"));
  // Owned by the line edit, so it goes away together with it.
  edtKategoriName->setValidator(new TzkMaxLengthValidator(kKategoriNameMax, edtKategoriName));
  // Typing or pasting past the width is refused and says so.
  connect(edtKategoriName, &QLineEdit::inputRejected, this, [this] { ShowMsg(kategoriNameTooLong()); });
  // The refusal goes once a change brings the name within the width.
  connect(edtKategoriName, &QLineEdit::textEdited, this, [this] {
    // A longer name filled in by KategoriShow can still be over the width after an edit; the
    // refusal then stays in view.
    if (edtKategoriName->text().size() > kKategoriNameMax) return;
    // Another message that has come up since is left alone.
    if (MsgText() == kategoriNameTooLong() || StatusText() == kategoriNameTooLong()) ShowMsg(QString());
  });
  labelled(QStringLiteral("Namn:"), edtKategoriName);
  edtKategoriTxt = zkMade<QLineEdit>(pan, QStringLiteral("edtKategoriTxt"), QString(), QStringLiteral("Fullständigt namn"));
  labelled(QStringLiteral("Text:"), edtKategoriTxt);
  memoKategoriBeskr = zkMade<QPlainTextEdit>(pan, QStringLiteral("memoKategoriBeskr"));
  memoKategoriBeskr->setToolTip(QStringLiteral("Beskrivning"));
  memoKategoriBeskr->setMaximumHeight(60);
  cbKategoriPunkter = zkMade<QCheckBox>(pan, QStringLiteral("cbKategoriPunkter"), QStringLiteral("punkter"),
                                        QStringLiteral("Anger om kategorien ska beskrivas med punkter"));
  cbKategoriLinjer = zkMade<QCheckBox>(pan, QStringLiteral("cbKategoriLinjer"), QStringLiteral("linjer"),
                                       QStringLiteral("Anger om kategorien ska beskrivas med linjer"));
  cbKategoriYtor = zkMade<QCheckBox>(pan, QStringLiteral("cbKategoriYtor"), QStringLiteral("ytor"),
                                     QStringLiteral("Anger om kategorien ska beskrivas med ytor"));
  grid->addWidget(new QLabel(QStringLiteral("Beskriv med:"), pan), row, 0);
  grid->addWidget(cbKategoriPunkter, row, 1);
  grid->addWidget(cbKategoriLinjer, row, 2);
  grid->addWidget(cbKategoriYtor, row++, 3);
  grid->addWidget(memoKategoriBeskr, row++, 0, 1, 4);
  // Object names count from 1 and the arrays from 0: cbKategoriFld[0] is found as cbKategoriFld1.
  for (int i = 0; i < 5; ++i) {
    const QString n = QString::number(i + 1);
    cbKategoriFld[i] = zkMade<QCheckBox>(pan, QStringLiteral("cbKategoriFld") + n, QStringLiteral("Attr ") + n + u':',
                                         QStringLiteral("Anger om attributkolumnen ska användas"));
    edtKategoriFld[i] = zkMade<QLineEdit>(pan, QStringLiteral("edtKategoriFld") + n, QString(),
                                          QStringLiteral("Anger ledtext för attributkolumnen"));
    cmbKatVal[i] = zkMade<QComboBox>(pan, QStringLiteral("cmbKatVal") + n);
    cmbKatVal[i]->setToolTip(QStringLiteral("Välj en ev kodlista"));
    cmbKatNiv[i] = zkMade<QComboBox>(pan, QStringLiteral("cmbKatNiv") + n);
    if (i == 0) cmbKatNiv[i]->setToolTip(QStringLiteral("Ange om data ska grupperas"));
    grid->addWidget(cbKategoriFld[i], row, 0);
    grid->addWidget(edtKategoriFld[i], row, 1);
    grid->addWidget(cmbKatVal[i], row, 2);
    grid->addWidget(cmbKatNiv[i], row++, 3);
  }
  edtKatTransparency = zkMade<QLineEdit>(pan, QStringLiteral("edtKatTransparency"));
  udKatTransparency = zkMade<QSpinBox>(pan, QStringLiteral("udKatTransparency"));
  // The range binds the control alone. The text beside it can hold anything, which is why
  // KategoriCollect checks and caps it.
  udKatTransparency->setRange(0, 100);
  udKatTransparency->setSingleStep(5);
  // The up-down steps the typed value; the text is what the check reads.
  connect(udKatTransparency, &QSpinBox::valueChanged, this,
          [this](int v) { if (edtKatTransparency->text() != QString::number(v)) edtKatTransparency->setText(QString::number(v)); });
  grid->addWidget(new QLabel(QStringLiteral("Transparens:"), pan), row, 0);
  grid->addWidget(edtKatTransparency, row, 1);
  grid->addWidget(udKatTransparency, row++, 2);
  udMinScale = scaleSpin(pan, QStringLiteral("udMinScale"));
  labelled(QStringLiteral("Min-skala:"), udMinScale);
  udMinScaleLabels = scaleSpin(pan, QStringLiteral("udMinScaleLabels"));
  labelled(QStringLiteral("- etiketter:"), udMinScaleLabels);
  return pan;
}

// The menu actions and the page's buttons for change and delete share their slots, so both ways in
// pass the same enabling test.
void TfrmMOF::kategoriActionsConnect() {
  connect(actAdmin, &QAction::triggered, this, &TfrmMOF::actAdminExecute);
  connect(actKategoriNy, &QAction::triggered, this, &TfrmMOF::actKategoriNyExecute);
  connect(actKategoriAndra, &QAction::triggered, this, &TfrmMOF::actKategoriAndraExecute);
  connect(actKategoriTaBort, &QAction::triggered, this, &TfrmMOF::actKategoriTaBortExecute);
  connect(btnKategoriAndra, &QPushButton::clicked, this, &TfrmMOF::actKategoriAndraExecute);
  connect(btnKategoriTabort, &QPushButton::clicked, this, &TfrmMOF::actKategoriTaBortExecute);
  connect(btnKategoriOk, &QPushButton::clicked, this, &TfrmMOF::btnKategoriOkClick);
  connect(btnKategoriAngra, &QPushButton::clicked, this, &TfrmMOF::btnKategoriAngraClick);
  // The activated signal comes from the user's choice and not from setCurrentIndex, so refilling
  // or clearing the list in code does not load a template over the inputs.
  connect(cmbKatStd, &QComboBox::activated, this, [this](int) { cmbKatStdChange(); });
}

void TfrmMOF::kategoriControlsPrepare(bool bEditing) {
  for (QWidget *w : std::initializer_list<QWidget *>{edtKategoriName, edtKategoriTxt, memoKategoriBeskr, cbKategoriPunkter,
                                                     cbKategoriLinjer, cbKategoriYtor, edtKatTransparency, udKatTransparency,
                                                     udMinScale, udMinScaleLabels, cmbKatStd})
    w->setEnabled(bEditing);
  for (int i = 0; i < 5; ++i)
    for (QWidget *w : std::initializer_list<QWidget *>{cbKategoriFld[i], edtKategoriFld[i], cmbKatVal[i], cmbKatNiv[i]})
      w->setEnabled(bEditing);
  // An item names its template, which is looked up by that name when chosen; the list is refilled
  // whenever the templates differ from it.
  bool bSame = cmbKatStd->count() == FKatStd->Count();
  // Compared by name and position: a template that is renamed, moved, added or removed leads to a
  // refill.
  for (int i = 0; bSame && i < FKatStd->Count(); ++i)
    bSame = cmbKatStd->itemData(i).toString() == FKatStd->KategorierGet(i)->Name();
  // An unchanged list is left alone, because a refill would drop the template the user has chosen.
  if (bSame) return;
  cmbKatStd->clear();
  for (int i = 0; i < FKatStd->Count(); ++i)
    cmbKatStd->addItem(FKatStd->KategorierGet(i)->Name(), FKatStd->KategorierGet(i)->Name());
  // Adding to an empty combo box selects the first item. Without this a template would look chosen
  // though its values were not on the page.
  cmbKatStd->setCurrentIndex(-1);
}

// Null when there are no definitions. KategoriShow then leaves the level lists empty, and
// KategoriCollect leaves the fields' levels as they were.
TzkMOFKategoriNivaer *TfrmMOF::kategoriNivaer() const {
  TzkMOFDefsAbstract *defs = MyDefs();
  return defs ? defs->KategoriNivaer() : nullptr;
}

// Sets the mode and what follows from it. A request for true is dropped when the window is
// read-only or an edit runs, so callers may ask without testing first. Creating needs admin mode
// alone; changing and deleting also need a selected category.
void TfrmMOF::SetInAdmin(bool Value) {
  // Admin mode is a switch of the edit instance only, never while an edit mode runs.
  const bool bAllowed = !FbIsReadOnly && FEditMode == emNone;
  actAdmin->setEnabled(bAllowed);
  FbInAdmin = Value && bAllowed;
  actAdmin->setCheckable(true);
  // This emits toggled and not triggered, so actAdminExecute is not entered again.
  actAdmin->setChecked(FbInAdmin);
  actKategoriNy->setVisible(FbInAdmin);
  actKategoriNy->setEnabled(FbInAdmin);
  const bool bKategori = FbInAdmin && FKategoriSelected;
  for (QAction *a : {actKategoriAndra, actKategoriTaBort}) {
    a->setVisible(bKategori);
    a->setEnabled(bKategori);
  }
  for (QPushButton *b : {btnKategoriAndra, btnKategoriTabort}) {
    b->setVisible(bKategori);
    b->setEnabled(bKategori);
  }
}

// Qt flips a checkable action's tick before the slot runs, so the new mode is worked out from
// FbInAdmin, and SetInAdmin then brings the tick into line with what was allowed.
void TfrmMOF::actAdminExecute() { SetInAdmin(!FbInAdmin); }

void TfrmMOF::actKategoriNyExecute() {
  ControlsPrepare();
  // ControlsPrepare has just brought the enabling up to date, so the action's own state serves as
  // the permission test.
  if (!actKategoriNy->isEnabled()) return;
  SetEditMode(emKategoriNy);
  cmbKatStd->setCurrentIndex(-1);
  if (isVisible()) edtKategoriName->setFocus();
  // Reset before the page is filled, so a new category does not start with values from the
  // previous edit.
  FKategoriEdit->Reset();
  KategoriShow(FKategoriEdit.get());
  ShowInfo(QString());
}

// Loads a template into the inputs. FKategoriEdit is not touched, so it keeps its identity and
// takes the values over when Ok collects them.
void TfrmMOF::cmbKatStdChange() {
  const int i = cmbKatStd->currentIndex();
  if (i < 0) return;
  // The name kept in the item is used rather than the row, so a template list that has changed
  // meanwhile cannot give a different template.
  const TzkMOFKategori *tpl = FKatStd->Find(cmbKatStd->itemData(i).toString());
  if (!tpl) {
    ShowMsg(QStringLiteral("Std-kategorin finns inte längre, välj en annan"));
    return;
  }
  // The template replaces whatever was typed.
  KategoriShow(tpl);
}

void TfrmMOF::actKategoriAndraExecute() {
  ControlsPrepare();
  if (!btnKategoriAndra->isEnabled()) {
    ShowMsg(QStringLiteral("Välj en kategori i trädet"));
    return;
  }
  // Taken before the mode changes, so the copy is made from the category that was selected when
  // the command was given.
  TzkMOFKategori *sel = FKategoriSelected;
  SetEditMode(emKategoriAndra);
  ControlsPrepare();
  // The page works on this copy. The plan is given the new values by btnKategoriOkClick, so
  // cancelling has nothing to restore.
  FKategoriEdit->Assign(*sel);
  KategoriShow(FKategoriEdit.get());
  if (isVisible()) edtKategoriName->setFocus();
}

// Collects the inputs into the copy, opens a history transaction and lets the plan add or change
// the category. When the plan refuses, its log is shown and the mode and inputs stay for another
// try.
void TfrmMOF::btnKategoriOkClick() {
  ControlsPrepare();
  if (!btnKategoriOk->isEnabled()) return;
  const bool bNy = FEditMode == emKategoriNy;
  bool bOk = false;
  if (KategoriCollect()) {
    // Opened after the checks, so refused input does not start a transaction.
    History()->TransactionInitialize();
    if (bNy) {
      bOk = FPlan->KategoriAdd(FKategoriEdit.get());
    } else {
      TzkMOFDB *db = MyDefs() ? MyDefs()->DB() : nullptr;
      TGIS_Shape *shp = db && db->LayerKategorier() ? db->LayerKategorier()->GetShape(FKategoriEdit->UId()) : nullptr;
      // The shape must be handed to the history before KategoriAndra runs, while it still has its
      // old values. A missing database, layer or shape skips this step and the change goes ahead.
      if (shp) History()->Current()->ShapesPrior()->Add(shp);
      bOk = FPlan->KategoriAndra(FKategoriEdit.get());
    }
    if (bOk) {
      TreeBuild();
      TzkMOFSameBy *by = FPlan->Count() > 0 ? FPlan->SameByarGet(0) : nullptr;
      // The copy is not itself part of the plan, so the stored category is looked up by the name
      // that KategoriCollect trimmed and set.
      NodeSelect(by ? by->FindKategori(FKategoriEdit->Name()) : nullptr);
      SetEditMode(emNone);
      // With the mode ended, the page goes over from the copy to the stored category.
      KategoriShow(FKategoriSelected);
      ShowMsg(bNy ? QStringLiteral("Ny kategori skapad") : QStringLiteral("Befintlig kategori ändrad"));
    } else {
      MessageDlgLocalized(FPlan->Log().join(QLatin1Char('\r')), mtError, {mbOK});
    }
  }
  // Brings admin mode back once the edit is over. After a refusal the edit mode still runs, and
  // then the same call switches admin mode off until the edit ends.
  SetInAdmin(true);
}

void TfrmMOF::btnKategoriAngraClick() {
  ControlsPrepare();
  if (btnKategoriAngra->isEnabled()) {
    SetEditMode(emNone);
    KategoriShow(FKategoriSelected);
  }
  SetInAdmin(true);
}

// Asks first, then deletes by way of the edit copy and moves the selection on.
void TfrmMOF::actKategoriTaBortExecute() {
  ControlsPrepare();
  if (!actKategoriTaBort->isEnabled() || !FKategoriSelected) return;
  TzkMOFSameBy *by = FSameBySelected;
  // Asked before the deletion, while the category still has its place among its siblings.
  TzkFeature *next = by ? by->SelectedPostDeletion(FKategoriSelected) : nullptr;
  if (MessageDlgLocalized(QStringLiteral("Ska aktuell kategori med ev tillhörande punkter/linjer/ytor raderas?"), mtConfirmation,
                          {mbYes, mbNo}) != mrYes)
    return;
  FKategoriEdit->Assign(*FKategoriSelected);
  if (!FPlan->KategoriRadera(FKategoriEdit.get())) {
    MessageDlgLocalized(FPlan->Log().join(QLatin1Char('\r')), mtError, {mbOK});
    return;
  }
  TreeBuild();
  // The neighbour is chosen if it is still live and can be selected, otherwise the sameby.
  if (!(next && !next->Deleted() && NodeSelect(next))) NodeSelect(by);
  NodeShow();
  // The category's objects may have been on the map, so it is drawn again.
  if (TGIS_ViewerWnd *viewer = zkMainViewer()) viewer->InvalidateWholeMap();
}

// Fills the page from a stored category, the edit copy or a template alike. Null gives empty
// texts, cleared boxes, transparency 100 and both scales 0.
void TfrmMOF::KategoriShow(const TzkMOFKategori *Kategori) {
  const TzkMOFValuesList *values = FPlan->Values();
  const TzkMOFKategoriNivaer *nivaer = kategoriNivaer();
  {
    // Showing a stored name is no input: one longer than the width is refused by Ok, not here.
    const QSignalBlocker quiet(edtKategoriName);
    edtKategoriName->setText(Kategori ? Kategori->Name() : QString());
  }
  edtKategoriTxt->setText(Kategori ? Kategori->Txt() : QString());
  memoKategoriBeskr->setPlainText(Kategori ? Kategori->Beskr() : QString());
  cbKategoriPunkter->setChecked(Kategori && Kategori->AsPoints());
  cbKategoriLinjer->setChecked(Kategori && Kategori->AsArcs());
  cbKategoriYtor->setChecked(Kategori && Kategori->AsPolys());
  for (int i = 0; i < 5; ++i) {
    const TzkMOFField *f = Kategori ? Kategori->Field(i) : nullptr;
    cbKategoriFld[i]->setChecked(f && f->Use());
    edtKategoriFld[i]->setText(f ? f->Namn() : QString());
    // The lists by name; a field without a list shows none chosen.
    QComboBox *cmb = cmbKatVal[i];
    cmb->clear();
    for (int v = 0; v < values->Count(); ++v) cmb->addItem(values->ItemsGet(v)->Name());
    const TzkMOFValues *list = f ? values->Find(f->ValuesNameFld()) : nullptr;
    // The index is -1 when the field names no list or one that is not found.
    cmb->setCurrentIndex(list ? cmb->findText(list->Name()) : -1);
    QComboBox *niv = cmbKatNiv[i];
    niv->clear();
    // Starts at the first level, which stands when the field has no level or one that is not
    // offered; -1 when there are no levels. With three levels and a field at the third, the loop
    // leaves 2.
    int iNiv = nivaer && nivaer->Count() > 0 ? 0 : -1;
    for (int n = 0; nivaer && n < nivaer->Count(); ++n) {
      const TzkMOFKategoriNivaDef *def = nivaer->ItemsGet(n);
      // The level's value travels as item data, so KategoriCollect does not depend on the row
      // order.
      niv->addItem(def->Namn(), int(def->Niva()));
      if (f && f->Niva() && f->Niva()->Niva() == def->Niva()) iNiv = n;
    }
    niv->setCurrentIndex(iNiv);
  }
  edtKatTransparency->setText(QString::number(Kategori ? Kategori->Transparency() : 100));
  udMinScale->setValue(Kategori ? int(Kategori->MinScale()) : 0);
  udMinScaleLabels->setValue(Kategori ? int(Kategori->MinScaleLabels()) : 0);
}

// Checks the page part by part and writes a value to the copy once it has passed. A refusal stops
// there with a message and focus, so the copy can hold a mix of new and old values; the next Ok
// starts again from the top.
bool TfrmMOF::KategoriCollect() {
  ShowMsg(QString());
  auto refuse = [this](const QString &sMsg, QWidget *w) {
    ShowMsg(sMsg);
    if (isVisible()) w->setFocus();
    return false;
  };
  TzkMOFKategori *k = FKategoriEdit.get();
  // 1.
  const QString sName = edtKategoriName->text().trimmed();
  // Written back so the input shows exactly the text that is checked and stored.
  edtKategoriName->setText(sName);
  if (sName.isEmpty()) return refuse(QStringLiteral("Namn för kategori måste anges"), edtKategoriName);
  // A longer name put in whole (a template's, a stored one) is not cut to fit the table.
  if (sName.size() > kKategoriNameMax) return refuse(kategoriNameTooLong(), edtKategoriName);
  // 2. Deleted categories of the name are revived by the plan; only a live other one is in the way.
  if (FSameBySelected) {
    const TzkMOFKategori *same = FSameBySelected->FindKategori(sName);
    // The identity test lets a category keep its own name: with UId 7 it finds itself and passes,
    // while a live one with UId 9 under that name is refused.
    if (same && !same->Deleted() && same->UId() != k->UId())
      return refuse(QStringLiteral("Kategori med namnet \"") + sName + QStringLiteral("\" finns redan"), edtKategoriName);
  }
  k->SetName(sName);
  // 3.
  k->SetTxt(edtKategoriTxt->text().trimmed());
  // 4.
  if (!cbKategoriPunkter->isChecked() && !cbKategoriLinjer->isChecked() && !cbKategoriYtor->isChecked())
    return refuse(QStringLiteral("Åtminstone en av punkter, linjer och ytor måste väljas"), cbKategoriPunkter);
  k->SetAsPoints(cbKategoriPunkter->isChecked());
  k->SetAsArcs(cbKategoriLinjer->isChecked());
  k->SetAsPolys(cbKategoriYtor->isChecked());
  // 5.
  bool bNum = false;
  // Text that is no number becomes -1 and is refused like a negative one. An entry of 150 passes
  // and is stored as 100.
  int iTransp = edtKatTransparency->text().trimmed().toInt(&bNum);
  if (!bNum) iTransp = -1;
  if (iTransp < 0) return refuse(QStringLiteral("Felaktig transparens"), edtKatTransparency);
  k->SetTransparency(std::min(iTransp, 100));
  // 6., 7.
  if (udMinScale->value() < 0) return refuse(QStringLiteral("Felaktig minskala"), udMinScale);
  k->SetMinScale(udMinScale->value());
  if (udMinScaleLabels->value() < 0) return refuse(QStringLiteral("Felaktig minskala för etiketter"), udMinScaleLabels);
  k->SetMinScaleLabels(udMinScaleLabels->value());
  // 8.
  const QString sBeskr = memoKategoriBeskr->toPlainText().trimmed();
  memoKategoriBeskr->setPlainText(sBeskr);
  k->SetBeskr(sBeskr);
  // 9.
  const TzkMOFKategoriNivaer *nivaer = kategoriNivaer();
  for (int i = 0; i < 5; ++i) {
    TzkMOFField *f = k->Field(i);
    if (i == 0) edtKategoriFld[i]->setText(edtKategoriFld[i]->text().trimmed());
    f->SetNamn(edtKategoriFld[i]->text());
    f->SetUse(cbKategoriFld[i]->isChecked());
    const QString sList = cmbKatVal[i]->currentIndex() >= 0 ? TzkMOFValuesList::ComboText(cmbKatVal[i]->currentText()) : QString();
    f->SetValuesNameFld(sList);
    // The name and the list object are set from the same text, so the two agree.
    f->SetValuesFld(FPlan->Values()->Find(sList));
    const int iNiv = cmbKatNiv[i]->currentIndex();
    // With levels defined, a box without a choice stores knIngen.
    if (nivaer && nivaer->Count() > 0)
      f->SetNiva(nivaer->Find(static_cast<TzkMOFKategoriNiva>(iNiv >= 0 ? cmbKatNiv[i]->itemData(iNiv).toInt() : int(knIngen))));
  }
  return true;
}
