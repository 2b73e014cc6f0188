/*
 * Lets the user pick one value: an entry of a code table, a sameby, a typed identity or a comment.
 * The caller sets the current value, then the mode; SetMode shows the matching page and fills it,
 * marking or showing that value. accept reads the same page back into FiResultIntCode or
 * FsResultStrCode, and cancelling leaves both as they were. List entries carry their codes as item
 * data, so the shown text is never parsed.
 */
#include "collars/widgets/FSelOneItem.h"

#include "collars/zkGPSCollarStatus.h"
#include "core/widgets/zkShapeForm.h"
#include "plan/zkRBPDefs.h"
#include "plan/zkArstider.h"
#include "plan/zkCodeTables.h"
#include "plan/zkSameByar.h"
#include "platform/widgets/FormBuild.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QString kSelOneItemKey = QStringLiteral("\\Software\\Mirvalo\\Forms\\SelOneItem");
constexpr int kSelOneItemCode = Qt::UserRole;
constexpr int kSelOneItemStrCode = Qt::UserRole + 1;

// Null when zkDefs is unset or of another type; the code table lists then get no table entries,
// but the dialog still opens.
TzkRBPDefs *selOneItemDefs() { return dynamic_cast<TzkRBPDefs *>(zkDefs); }

// Enter in the list closes with OK, as a double-click does.
class TSelOneItemEnter : public QObject {
public:
  // The dialog is also the filter's parent and deletes it, so dlg_ stays valid as long as the
  // filter lives.
  explicit TSelOneItemEnter(QDialog *dlg) : QObject(dlg), dlg_(dlg) {}
  bool eventFilter(QObject *o, QEvent *e) override {
    if (e->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent *>(e)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        dlg_->accept();
        // Returning true ends the key press here; passed on, it could reach the dialog's default
        // button and accept a second time.
        return true;
      }
    }
    return QObject::eventFilter(o, e);
  }

private:
  QDialog *dlg_;
};

}  // namespace

TfrmSelOneItem::TfrmSelOneItem(QWidget *Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("frmSelOneItem"));
  auto *main = new QVBoxLayout(this);
  pcMain = Named(new QStackedWidget(this), "pcMain");
  tsSelItem = Named(new QWidget(pcMain), "tsSelItem");
  lbItems = Named(new QListWidget(tsSelItem), "lbItems");
  QFont f = lbItems->font();
  f.setBold(true);
  lbItems->setFont(f);
  (new QVBoxLayout(tsSelItem))->addWidget(lbItems);
  tsRenId = Named(new QWidget(pcMain), "tsRenId");
  auto *renLayout = new QVBoxLayout(tsRenId);
  renLayout->addStretch();
  renLayout->addWidget(new QLabel(QStringLiteral("Ange ren-Id:"), tsRenId), 0, Qt::AlignHCenter);
  edtRenId = Named(new QLineEdit(tsRenId), "edtRenId");
  edtRenId->setMaxLength(24);
  renLayout->addWidget(edtRenId, 0, Qt::AlignHCenter);
  renLayout->addStretch();
  tsKom = Named(new QWidget(pcMain), "tsKom");
  memoKom = Named(new QPlainTextEdit(tsKom), "memoKom");
  memoKom->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoKom->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memoKom->setLineWrapMode(QPlainTextEdit::NoWrap);
  (new QVBoxLayout(tsKom))->addWidget(memoKom);
  for (QWidget *w : {tsSelItem, tsRenId, tsKom}) pcMain->addWidget(w);
  main->addWidget(pcMain, 1);
  auto *bottom = new QHBoxLayout;
  bottom->addStretch();
  btnOk = Named(new QPushButton(QStringLiteral("&Ok"), this), "btnOk");
  btnCancel = Named(new QPushButton(QStringLiteral("&Avbryt"), this), "btnCancel");
  // As default button Ok also answers Enter in the identity edit. In the comment memo Enter makes
  // a new line instead.
  btnOk->setDefault(true);
  bottom->addWidget(btnOk);
  bottom->addWidget(btnCancel);
  main->addLayout(bottom);
  connect(btnOk, &QPushButton::clicked, this, &TfrmSelOneItem::accept);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmSelOneItem::reject);
  connect(lbItems, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  lbItems->installEventFilter(new TSelOneItemEnter(this));
  FFormShape = new TzkShapeForm(this);
  FFormShape->Open(kSelOneItemKey);
  FFormShape->Close();
}

TfrmSelOneItem::~TfrmSelOneItem() {
  FFormShape->Save(kSelOneItemKey);
  FFormShape->Close();
}

// Both codes are stored with each item, and accept reads the one its mode uses. The first item
// flagged as selected becomes the current one; a later item with the same code does not take over.
void TfrmSelOneItem::addItem(const QString &sText, int iCode, const QString &sCode, bool bSelected) {
  auto *item = new QListWidgetItem(sText, lbItems);
  item->setData(kSelOneItemCode, iCode);
  item->setData(kSelOneItemStrCode, sCode);
  if (bSelected && !lbItems->currentItem()) lbItems->setCurrentItem(item);
}

void TfrmSelOneItem::SetMode(TSelOneItemMode Value) {
  FMode = Value;
  // Emptied so that a second call with another mode does not add to the old entries.
  lbItems->clear();
  TzkRBPDefs *defs = selOneItemDefs();
  // Name "Abc" with code "3" gives "Abc (3)".
  const auto coded = [](const QString &sNamn, const QString &sCode) { return sNamn + QLatin1String(" (") + sCode + u')'; };
  // A code table's entries as "name (code)", the one of the current code chosen.
  const auto addCodes = [&](const auto &table) {
    for (int i = 0; i < table.Count(); ++i) {
      const auto *e = table.ItemsGet(i);
      addItem(coded(e->Namn(), QString::number(e->Code())), e->Code(), {}, e->Code() == FiResultIntCode);
    }
  };
  switch (FMode) {
  case soimGPSCollarStatus:
    setWindowTitle(QStringLiteral("Ange status"));
    pcMain->setCurrentWidget(tsSelItem);
    if (defs) addCodes(*defs->GPSCollarStatusM());
    break;
  case soimVinterBeteForH:
    setWindowTitle(QStringLiteral("Ange vinterbetesförhållanden"));
    pcMain->setCurrentWidget(tsSelItem);
    if (defs) addCodes(*defs->BeteForHM());
    break;
  case soimArstid: {
    setWindowTitle(QStringLiteral("Ange årstid"));
    pcMain->setCurrentWidget(tsSelItem);
    if (!defs) break;
    TzkArstider *ar = defs->Arstider();
    // The code for a missing value gets its own entry ahead of the table's. It is chosen when the
    // current code equals it, so an unset season also opens with a selection that Ok accepts.
    const int missing = ar->MissingCode();
    addItem(QStringLiteral("Ej angiven  (") + QString::number(missing) + u')', missing, {}, FiResultIntCode == missing);
    addCodes(*ar);
    break;
  }
  case soimSameBy:
    setWindowTitle(QStringLiteral("Ange sameby"));
    pcMain->setCurrentWidget(tsSelItem);
    // This list is taken from zkRBPDefs rather than from defs. Its entries are identified by the
    // text ExtId, so the number stored with them is a plain 0.
    if (zkRBPDefs && zkRBPDefs->SameByar()) {
      TzkSameByar *byar = zkRBPDefs->SameByar();
      for (int i = 0; i < byar->Count(); ++i) {
        const TzkSameBy *by = byar->ItemsGet(i);
        addItem(coded(by->Namn(), by->ExtId()), 0, by->ExtId(), by->ExtId() == FsResultStrCode);
      }
    }
    break;
  case soimRenId:
    setWindowTitle(QStringLiteral("Ange ren-identitet"));
    pcMain->setCurrentWidget(tsRenId);
    edtRenId->setText(FsResultStrCode);
    break;
  case soimKom:
    setWindowTitle(QStringLiteral("Ange kommentar"));
    pcMain->setCurrentWidget(tsKom);
    memoKom->setPlainText(FsResultStrCode);
    break;
  }
  // The page's own control takes the keys at once.
  if (pcMain->currentWidget() == tsRenId) edtRenId->setFocus();
  else if (pcMain->currentWidget() == tsKom) memoKom->setFocus();
  else lbItems->setFocus();
}

void TfrmSelOneItem::accept() {
  const bool bList = pcMain->currentWidget() == tsSelItem;
  // Qt can make an item current without selecting it, for instance when the list gets focus, so
  // having a current item does not by itself count as a choice. The early return comes before the
  // results are cleared, which keeps the preselection intact.
  QListWidgetItem *item = lbItems->currentItem();
  if (bList && (!item || !item->isSelected())) return;  // a list closes with OK only on a choice
  // Both results are reset, so that after OK the one the mode does not use holds 0 or an empty
  // text and not an old value.
  FiResultIntCode = 0;
  FsResultStrCode.clear();
  switch (FMode) {
  case soimGPSCollarStatus:
  case soimVinterBeteForH:
  case soimArstid:
    FiResultIntCode = item->data(kSelOneItemCode).toInt();
    break;
  case soimSameBy:
    FsResultStrCode = item->data(kSelOneItemStrCode).toString();
    break;
  case soimRenId:
    FsResultStrCode = edtRenId->text();
    break;
  case soimKom:
    // Trimming makes a comment of blanks and line breaks alone come out as empty.
    FsResultStrCode = memoKom->toPlainText().trimmed();
    break;
  }
  QDialog::accept();
}
