/*
 * Shows one map shape's attributes, either as a plain two-column field list or as the grazing-land
 * form with its code combos, and writes the form back into the shape. SetShape is the entry: it
 * clears the controls, looks up land type and season, and reveals the panels that apply. The flags
 * it leaves behind (FbUseTypOrsak, FbArstidFound, FbServerIdText) later decide what ShapeSave
 * checks and writes. ShapeSave runs its checks first and puts values into the land only inside the
 * function it hands to recordWrite.
 */
#include "plan/widgets/FBetesland.h"

#include "core/widgets/zkDefsWindows.h"
#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "core/widgets/zkShapeForm.h"
#include "kit/GisCS.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "plan/widgets/zkBeskrTextMemo.h"
#include "plan/widgets/zkCodeTablesCtrls.h"
#include "plan/zkBeskrText.h"
#include "plan/zkCodeTables.h"
#include "plan/widgets/zkPlanFormCtrls.h"
#include "plan/zkPlanForm.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

// Starts with no rows; fieldsShow makes them once a shape is set. Table and layout are children of
// the window, so Qt deletes them with it.
TfrmShapeFields::TfrmShapeFields(QWidget *Owner, Qt::WindowFlags flags, const QString &sName, const QString &sCaption)
    : QWidget(Owner, flags) {
  setObjectName(sName);
  setWindowTitle(sCaption);
  grdFields = new QTableWidget(0, 2, this);
  grdFields->setObjectName(QStringLiteral("grdFields"));
  grdFields->horizontalHeader()->setStretchLastSection(true);
  grdFields->verticalHeader()->hide();
  grdFields->setHorizontalHeaderLabels({QStringLiteral("Fält"), QStringLiteral("Värde")});
  (new QVBoxLayout(this))->addWidget(grdFields);
  resize(420, 480);
}

// Keeps a bare pointer and copies the values into the table at once, so a later change in the
// shape shows only after another call.
void TfrmShapeFields::SetShape(TGIS_Shape *Value) {
  FShape = Value;
  fieldsShow();
}

// Rebuilds the whole table, so text typed into cells gives way to the shape's own values.
void TfrmShapeFields::SetIsReadOnly(bool Value) {
  FbReadOnly = Value;
  fieldsShow();
}

// Dropping the rows first deletes their items, so a null shape, or one without a layer, leaves an
// empty table. The edit triggers are set before that early return, so the mode holds then too.
void TfrmShapeFields::fieldsShow() {
  grdFields->setRowCount(0);
  grdFields->setEditTriggers(FbReadOnly ? QAbstractItemView::NoEditTriggers : QAbstractItemView::AllEditTriggers);
  const TGIS_LayerVector *lay = FShape ? FShape->Layer() : nullptr;
  if (!lay) return;
  grdFields->setRowCount(lay->FieldCount());
  for (int i = 0; i < lay->FieldCount(); ++i) {
    const QString name = lay->FieldInfo(i).Name;
    auto *key = new QTableWidgetItem(name);
    // The name column stays locked even when the window is editable: the triggers apply to the
    // whole table, the flag to this item.
    key->setFlags(key->flags() & ~Qt::ItemIsEditable);
    grdFields->setItem(i, 0, key);
    grdFields->setItem(i, 1, new QTableWidgetItem(FShape->GetFieldAsString(name)));
  }
}

namespace {

// Only a sameby of the built-in list, by its two-character external id, names a season
// description: the id comes from a layer's attributes and becomes part of a path that is opened.
bool isSameByExtId(const QString &sId) {
  // Two letters or digits only, so separators and dots cannot reach the file name; "A/" and "ABC"
  // both fail. Static, so the pattern is built once.
  static const QRegularExpression two(QStringLiteral("^[A-Za-z0-9]{2}$"));
  if (!two.match(sId).hasMatch()) return false;
  // The entry found must itself carry this external id, letter case aside; a hit on something else
  // is refused.
  const TzkSameBy *by = TzkRBPDefsPlan::SameByar().Find(sId);
  return by && by->ExtId().compare(sId, Qt::CaseInsensitive) == 0;
}

}  // namespace

// Builds the panels first and then the layouts that hold them. The closing SetShape(nullptr) and
// SetIsReadOnly(true) touch nearly all of these controls, so they must stay last; they leave the
// window empty and read-only.
TfrmBetesland::TfrmBetesland(QWidget *Owner)
    : TfrmObjectWindow(Owner, Qt::Dialog | Qt::WindowStaysOnTopHint, false) {
  setObjectName(QStringLiteral("frmBetesland"));
  setWindowTitle(QStringLiteral("Mirvalo - beteslandsbeskrivning"));

  panNameInfo = new QWidget(this);
  panNameInfo->setObjectName(QStringLiteral("panNameInfo"));
  auto *gridName = new QGridLayout(panNameInfo);
  lblBlandTyp = zkNewLabel(panNameInfo, QStringLiteral("lblBlandTyp"));
  lblArsTid = zkNewLabel(panNameInfo, QStringLiteral("lblArsTid"));
  lblArea = zkNewLabel(panNameInfo, QStringLiteral("lblArea"));
  edtNamn = new QLineEdit(panNameInfo);
  edtNamn->setObjectName(QStringLiteral("edtNamn"));
  zkGridCaptioned(gridName, panNameInfo, 0, 0, QStringLiteral("lblBlandTypCaption"), QStringLiteral("Beteslandstyp:"),
                  lblBlandTyp);
  zkGridCaptioned(gridName, panNameInfo, 1, 0, QStringLiteral("lblArsTidCaption"), QStringLiteral("Årstid:"),
                  lblArsTid);
  zkGridCaptioned(gridName, panNameInfo, 2, 0, QStringLiteral("lblAreaCaption"), QStringLiteral("Areal:"), lblArea);
  zkGridCaptioned(gridName, panNameInfo, 3, 0, QStringLiteral("lblNamnCaption"), QStringLiteral("Namn:"), edtNamn);

  // A panel of a heading over four combo boxes named prefix + 1 to 4.
  auto comboPanel = [this](QWidget *&pan, const QString &sPan, QLabel *&hdr, const QString &sHdr, const QString &sCaption,
                           QComboBox **cmbs[4], const QString &sCmb) {
    pan = new QWidget(this);
    pan->setObjectName(sPan);
    auto *col = new QVBoxLayout(pan);
    hdr = zkNewLabel(pan, sHdr, sCaption);
    col->addWidget(hdr);
    // cmbs holds the addresses of four members, so each new combo lands directly in its field: i =
    // 0 makes the one whose name ends in 1.
    for (int i = 0; i < 4; ++i) {
      *cmbs[i] = zkNewCombo(pan, sCmb + QString::number(i + 1));
      col->addWidget(*cmbs[i]);
    }
    // The column goes back to the caller so that more can be put under the combos; the
    // grazing-type panel adds its lichen row this way.
    return col;
  };
  QComboBox **typOrsak[4] = {&cmbTypOrsak1, &cmbTypOrsak2, &cmbTypOrsak3, &cmbTypOrsak4};
  comboPanel(panTypOrsak, QStringLiteral("panTypOrsak"), hdrTypOrsak1, QStringLiteral("hdrTypOrsak1"),
             QStringLiteral("Typ / orsak:"), typOrsak, QStringLiteral("cmbTypOrsak"));
  QComboBox **betesTyp[4] = {&cmbBetesTyp1, &cmbBetesTyp2, &cmbBetesTyp3, &cmbBetesTyp4};
  QVBoxLayout *colBete = comboPanel(panBetesTyp, QStringLiteral("panBetesTyp"), hdrBetesTyp, QStringLiteral("hdrBetesTyp"),
                                    QStringLiteral("Renbetestyp:"), betesTyp, QStringLiteral("cmbBetesTyp"));
  auto *rowLav = new QHBoxLayout;
  lblHangLav = zkNewLabel(panBetesTyp, QStringLiteral("lblHangLav"), QStringLiteral("Hänglav:"));
  edtHangLav = new QLineEdit(panBetesTyp);
  edtHangLav->setObjectName(QStringLiteral("edtHangLav"));
  edtHangLav->setAlignment(Qt::AlignRight);
  // Three digits are enough for 100, but "999" can still be typed, so ShapeSave checks the range.
  edtHangLav->setMaxLength(3);
  edtHangLav->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edtHangLav));
  lblHangLavAndel = zkNewLabel(panBetesTyp, QStringLiteral("lblHangLavAndel"), QStringLiteral("andel (%)"));
  rowLav->addWidget(lblHangLav);
  rowLav->addWidget(edtHangLav);
  rowLav->addWidget(lblHangLavAndel);
  rowLav->addStretch();
  colBete->addLayout(rowLav);

  panMemo = new QWidget(this);
  panMemo->setObjectName(QStringLiteral("panMemo"));
  auto *colMemo = new QVBoxLayout(panMemo);
  memoBeskr = new QPlainTextEdit(panMemo);
  memoBeskr->setObjectName(QStringLiteral("memoBeskr"));
  btnSameByArsTidsBeskrivning = zkNewButton(panMemo, QStringLiteral("btnSameByArsTidsBeskrivning"),
                                            QStringLiteral("Årstidsbeskrivning"));
  panInfo = new QWidget(panMemo);
  panInfo->setObjectName(QStringLiteral("panInfo"));
  auto *rowInfo = new QHBoxLayout(panInfo);
  lblServerIDCaption = zkNewLabel(panInfo, QStringLiteral("lblServerIDCaption"), QStringLiteral("Server-ID:"));
  lblServerID = zkNewLabel(panInfo, QStringLiteral("lblServerID"));
  lblUpdCreInfo = zkNewLabel(panInfo, QStringLiteral("lblUpdCreInfo"));
  // Makes Qt send hover events to the label; the filter installed below passes them to
  // eventFilter.
  lblUpdCreInfo->setAttribute(Qt::WA_Hover);
  lblUpdCreInfo->installEventFilter(this);
  rowInfo->addWidget(lblServerIDCaption);
  rowInfo->addWidget(lblServerID);
  rowInfo->addStretch();
  rowInfo->addWidget(lblUpdCreInfo);
  colMemo->addWidget(memoBeskr);
  colMemo->addWidget(btnSameByArsTidsBeskrivning);
  colMemo->addWidget(panInfo);

  QHBoxLayout *rowButtons = buttonsCreate(this, nullptr);
  statusBarCreate();

  auto *codes = new QHBoxLayout;
  codes->addWidget(panTypOrsak);
  codes->addWidget(panBetesTyp);
  auto *column = new QVBoxLayout(this);
  column->addWidget(panNameInfo);
  column->addLayout(codes);
  // The only panel with a stretch factor, so it takes the height left over by the others.
  column->addWidget(panMemo, 1);
  column->addLayout(rowButtons);
  column->addWidget(barStat);
  resize(620, 560);
  setFixedSize(size());

  connect(btnSameByArsTidsBeskrivning, &QPushButton::clicked, this, &TfrmBetesland::btnSameByArsTidsBeskrivningClick);
  enterFilterInstall();
  FedtName = edtNamn;

  // Both texts must be read before SetShape first runs: it restores title and button from these
  // copies, and an unset copy would blank them.
  FCaptionOrg = windowTitle();
  FSameByArsTidsBeskrivningCaptionOrg = btnSameByArsTidsBeskrivning->text();
  placementRestore();
  beskrTextCreate(QStringLiteral("Beskr_Fri"));
  SetShape(nullptr);
  SetIsReadOnly(true);
}

// i runs from 1 to 4 like the component names, while the array starts at 0. There is no range
// check, so callers must keep to 1 to 4.
QComboBox *TfrmBetesland::typOrsakCombo(int i) const {
  QComboBox *const c[] = {cmbTypOrsak1, cmbTypOrsak2, cmbTypOrsak3, cmbTypOrsak4};
  return c[i - 1];
}

// Numbered as typOrsakCombo, so that one loop index can serve both panels.
QComboBox *TfrmBetesland::betesTypCombo(int i) const {
  QComboBox *const c[] = {cmbBetesTyp1, cmbBetesTyp2, cmbBetesTyp3, cmbBetesTyp4};
  return c[i - 1];
}

// False also when no land is set. The answer steers which controls SetShape shows and whether
// ShapeSave checks the description.
bool TfrmBetesland::layerHas(const QString &sName) const { return FShape && FShape->FindField(sName) >= 0; }

// "%2d" pads with blanks, which then become zeros: 7 March 2024 is first "2024- 3- 7" and then
// "2024-03-07".
QString TfrmBetesland::DateText() {
  const QDate d = QDate::currentDate();
  return QString::asprintf("%4d-%2d-%2d", d.year(), d.month(), d.day()).replace(u' ', u'0');
}

// A limit belongs to the larger unit: 1000 m² gives 0.1 ha, and 10000000 m² gives 10.00 km²
// instead of 1000.0 ha. 2500000 m² is divided by 10000 and shows as 250.0 ha. The decimal sign
// follows the locale.
QString TfrmBetesland::AreaText(double dArea) {
  QLocale loc;
  // Without this a large area such as 1234.50 km² would get a thousands separator in many locales.
  loc.setNumberOptions(loc.numberOptions() | QLocale::OmitGroupSeparator);
  if (dArea < 1000) return loc.toString(dArea, 'f', 0) + QStringLiteral(" m²");
  if (dArea < 10000000) return loc.toString(dArea / 10000, 'f', 1) + QStringLiteral(" ha");
  return loc.toString(dArea / 1000000, 'f', 2) + QStringLiteral(" km²");
}

// Resets everything first, so that nothing of the former land stays when the new one lacks a
// field, then fills in what the layer offers, and last applies the read-only mode again. Null
// stops after the reset and leaves an empty window. The combos keep their lists between lands;
// only the shown text is cleared.
void TfrmBetesland::SetShape(TGIS_Shape *Value) {
  shapeTake(Value);
  lblBlandTyp->clear();
  lblArsTid->clear();
  lblArea->clear();
  edtNamn->clear();
  for (int i = 1; i <= 4; ++i) {
    zkComboTextSet(typOrsakCombo(i), {});
    zkComboTextSet(betesTypCombo(i), {});
  }
  edtHangLav->clear();
  memoBeskr->clear();
  FbUseTypOrsak = false;
  panBetesTyp->hide();
  panTypOrsak->hide();
  // FBLandTyp and FArstid keep their old values here, so they mean something only while these
  // flags are set.
  FbBLandTypFound = FbArstidFound = false;
  FbServerIdText = false;
  btnSameByArsTidsBeskrivning->hide();
  btnSameByArsTidsBeskrivning->setText(FSameByArsTidsBeskrivningCaptionOrg);
  btnSameByArsTidsBeskrivning->setToolTip({});
  setWindowTitle(FCaptionOrg);

  if (FShape) {
    // The type comes from the layer, not from the land. For a layer that is not in the table both
    // code panels stay hidden.
    if (const TzkBetesLandsTyp *typ = TzkRBPDefsPlan::BetesLandsTyper().Find(currentLayer())) {
      FBLandTyp = typ->Typ();
      FbBLandTypFound = true;
      lblBlandTyp->setText(typ->LongNamn());
      // Only these three types carry type/cause and grazing codes. For others FbUseTypOrsak stays
      // false, and ShapeSave neither checks nor writes those fields.
      if (FBLandTyp == bltNyckel || FBLandTyp == bltKarn || FBLandTyp == bltLagUt) {
        FbUseTypOrsak = true;
        panTypOrsak->show();
        panBetesTyp->show();
        TypOrsakShow();
        // Must be read before the call below, which fills the lists; afterwards the count would no
        // longer be zero and the sorting would be left out.
        const bool fill = cmbBetesTyp1->count() == 0;
        const QString msg = TzkCodeTablesCtrls::InitBetesTypCtrls(
            *zkRBPDefs->BetesTyper(), *FShape, hdrBetesTyp, cmbBetesTyp1, cmbBetesTyp2, cmbBetesTyp3, cmbBetesTyp4);
        // Read after the call above: with 2 strings, combos 3 and 4 are blanked in the loop.
        const int shownTypes = int(zkRBPDefs->BetesTyper()->Strings().size());
        for (int i = 1; i <= 4; ++i) {
          QComboBox *cmb = betesTypCombo(i);
          if (i > shownTypes) {
            // Filling selects the first item; a combo shows only what the land holds.
            cmb->setCurrentIndex(-1);
            zkComboTextSet(cmb, {});
          }
          // The lists are sorted just once, on the first land that fills them.
          if (!fill) continue;
          // Sorting keeps the shown text; the list reads in code order.
          const QString shown = cmb->currentText();
          cmb->model()->sort(0);
          zkComboTextSet(cmb, shown);
        }
        if (!msg.isEmpty()) StatusSet(msg);
      }
    }
    const TzkArstider &arstider = TzkRBPDefsPlan::Arstider();
    // The layer decides the season if it can; otherwise the land's own "Arstid" value is tried. If
    // neither is known the label stays empty and FbArstidFound false.
    const TzkArstid *at = arstider.Find(currentLayer());
    if (!at && layerHas(QStringLiteral("Arstid"))) at = arstider.Find(field(QStringLiteral("Arstid")));
    if (at) {
      FArstid = at->Arstid();
      FbArstidFound = true;
      lblArsTid->setText(at->Namn());
    }
    lblArea->setText(AreaText(FShape->Area()));
    edtNamn->setText(field(QStringLiteral("Namn")));
    edtHangLav->setText(field(QStringLiteral("HanglavAnd")));

    const QString id = field(QStringLiteral("ID"));
    // 20 characters or more count as a text id, which is shown by its kind and not its value. The
    // largest signed 64-bit number has 19 digits, so a positive number of that size takes the
    // other branch.
    if (id.size() >= 20) {
      lblServerID->setText(QStringLiteral("ArcGIS-server"));
      FbServerIdText = true;
    } else {
      serverIdTake(lblServerID);
    }
    const bool hasId = layerHas(QStringLiteral("ID"));
    lblServerID->setVisible(hasId);
    lblServerIDCaption->setVisible(hasId);
    const bool hasLav = layerHas(QStringLiteral("HanglavAnd"));
    for (QWidget *w : {static_cast<QWidget *>(edtHangLav), static_cast<QWidget *>(lblHangLav),
                       static_cast<QWidget *>(lblHangLavAndel)})
      w->setVisible(hasLav);
    // A land has either the description memo or, when the layer lacks that field, possibly a
    // button for a document beside the layer.
    const bool hasBeskr = layerHas(QStringLiteral("Beskr_Fri"));
    memoBeskr->setVisible(hasBeskr);
    if (hasBeskr) {
      memoBeskr->setPlainText(FBeskrText->TextSet(*FShape));
    } else {
      const QString byId = field(QStringLiteral("SamebyId")).trimmed();
      if (!byId.isEmpty() && isSameByExtId(byId) && currentLayer() && !currentLayer()->Path().isEmpty()) {
        // The document lies in the layer's own folder: id "X1" and a layer in /data/plan give
        // /data/plan/X1.rtf. If there is no such file the button stays hidden.
        const QString path = QDir(QFileInfo(currentLayer()->Path()).absolutePath()).filePath(byId + QStringLiteral(".rtf"));
        if (QFileInfo(path).isFile()) {
          btnSameByArsTidsBeskrivning->setText(FSameByArsTidsBeskrivningCaptionOrg + QStringLiteral(": ") +
                                               field(QStringLiteral("SameBy")));
          // The tooltip is also where the click handler reads the path, so changing its text
          // changes what is opened. The reset above empties it for each new land.
          btnSameByArsTidsBeskrivning->setToolTip(path);
          btnSameByArsTidsBeskrivning->show();
        }
      }
    }
    if (layerHas(QStringLiteral("SameBy")))
      setWindowTitle(FCaptionOrg + QStringLiteral(": <") + field(QStringLiteral("SameBy")) + QStringLiteral(">"));
  }
  // Passes the current mode on once more, because the label with user and date must be read from
  // the new land.
  SetIsReadOnly(FbReadOnly);
  for (int i = 1; i <= 4; ++i) {
    typOrsakCombo(i)->setFocusPolicy(FbUseTypOrsak ? Qt::StrongFocus : Qt::NoFocus);
    betesTypCombo(i)->setFocusPolicy(FbUseTypOrsak ? Qt::StrongFocus : Qt::NoFocus);
  }
}

// Shows the land's codes as names, filling the lists on the first call. A code missing from the
// table is shown as written, so it stays visible to the user. Combos beyond the last code are not
// touched: SetShape has to clear them before calling.
void TfrmBetesland::TypOrsakShow() {
  TzkTypOrsaker *table = zkRBPDefs->TypOrsaker();
  // The four are filled together, so the first one speaks for all.
  if (cmbTypOrsak1->count() == 0)
    for (int i = 1; i <= 4; ++i) {
      for (int r = 0; r < table->Count(); ++r) typOrsakCombo(i)->addItem(table->ItemsGet(r)->Namn(), r);
      // Filling selects the first item; a combo shows only what the land holds.
      typOrsakCombo(i)->setCurrentIndex(-1);
      zkComboTextSet(typOrsakCombo(i), {});
    }
  hdrTypOrsak1->setText(QStringLiteral("Typ/orsak: %1").arg(field(QStringLiteral("Typ_Orsak"))));
  // The land's codes as written, the older four fields when "Typ_Orsak" is empty.
  QStringList codes = zkCodeTokens(field(QStringLiteral("Typ_Orsak")));
  if (codes.isEmpty() && FShape) {
    QStringList older;
    for (int i = 1; i <= 4; ++i) older << field(QStringLiteral("Orsak%1").arg(i));
    codes = zkCodeTokens(older.join(u' '));
  }
  // Stops at four combos or at the last code, whichever comes first: with 6 codes the first four
  // are shown and the status line below tells of 6.
  for (int i = 0; i < 4 && i < codes.size(); ++i) {
    const TzkTypOrsak *row = table->Find(codes[i]);
    zkComboTextSet(typOrsakCombo(i + 1), row ? row->Namn() : codes[i]);
  }
  if (codes.size() > 4) StatusSet(QStringLiteral("Högst 4 typ/orsaker (%1) får anges").arg(codes.size()));
}

// Without a land there are no stamps to read, so the label is left as it is.
void TfrmBetesland::SetIsReadOnly(bool Value) {
  readOnlyTake(Value);
  if (FShape) updCreInfoShow();
}

// Read-only shows who changed the land and when, as "user/date", or just the one that is filled
// in. While editing it shows today and the current user instead.
void TfrmBetesland::updCreInfoShow() {
  if (FbReadOnly) {
    const QString by = field(QStringLiteral("AndradAv")), at = field(QStringLiteral("AndradDen"));
    lblUpdCreInfo->setText(!by.isEmpty() && !at.isEmpty() ? QStringLiteral("%1/%2").arg(by, at) : !at.isEmpty() ? at : by);
  } else {
    lblUpdCreInfo->setText(QStringLiteral("%1/%2").arg(DateText(), zkDefs ? zkDefs->UserName() : QString()));
  }
}

// The filter only watches: the event always goes on to the base class, so the label behaves as
// usual.
bool TfrmBetesland::eventFilter(QObject *Watched, QEvent *Event) {
  stampsHover(Watched, Event, lblUpdCreInfo,
              {QStringLiteral("Digg_Av"), QStringLiteral("Datum"), QStringLiteral("AndradAv"),
               QStringLiteral("AndradDen")});
  return TfrmObjectWindow::eventFilter(Watched, Event);
}

void TfrmBetesland::btnSameByArsTidsBeskrivningClick() {
  // The button holds a document only for a sameby that has one.
  const QString doc = btnSameByArsTidsBeskrivning->toolTip();
  if (FShape && !doc.isEmpty()) DesktopOpenOrTell(doc);
}


// Stops at the first failing check, tells why and, in the checks shown here, moves the focus to
// the control at fault; false means that the land has not been written. True also covers the case
// where there was nothing to save.
bool TfrmBetesland::ShapeSave() {
  if (saveSkipped()) return true;
  QString namn;
  if (!nameRead(namn)) return false;
  QString typOrsak, betesTyp;
  if (FbUseTypOrsak) {
    TzkTypOrsaker *table = zkRBPDefs->TypOrsaker();
    for (int i = 1; i <= 4; ++i) {
      const QString text = typOrsakCombo(i)->currentText().trimmed();
      if (text.isEmpty()) continue;
      // Find gets the shown name here but a code in TypOrsakShow, so the table has to answer to
      // both.
      const TzkTypOrsak *row = table->Find(text);
      if (!row) {
        StatusSet(QStringLiteral("Felaktig typ/orsak angiven: %1").arg(text));
        typOrsakCombo(i)->setFocus();
        return false;
      }
      // The blank comes only between codes: combos 1 and 3 holding K1 and K3 give "K1 K3", with no
      // trace of the empty combo 2.
      if (!typOrsak.isEmpty()) typOrsak += u' ';
      typOrsak += row->Kod();
    }
    if (typOrsak.isEmpty()) {
      StatusSet(QStringLiteral("Typ/orsak måste anges"));
      cmbTypOrsak1->setFocus();
      return false;
    }
    if (!betesTypRead({cmbBetesTyp1, cmbBetesTyp2, cmbBetesTyp3, cmbBetesTyp4}, betesTyp)) return false;
    const QString lav = edtHangLav->text().trimmed();
    bool ok = false;
    const int andel = zkWholeNumber(lav, &ok);
    // Both ends are allowed, so "0" and "100" pass and "101" fails. An empty field is tested by
    // itself to get its own message.
    if (lav.isEmpty() || !ok || andel < 0 || andel > 100) {
      StatusSet(lav.isEmpty() ? QStringLiteral("Andel hänglav måste anges") : QStringLiteral("Hänglav anges mellan 0 - 100"));
      edtHangLav->setFocus();
      return false;
    }
  }
  // isVisible() is false as long as a parent is hidden; the field test has the text checked then
  // as well.
  if (memoBeskr->isVisible() || layerHas(QStringLiteral("Beskr_Fri"))) {
    if (const QString msg = TzkBeskrTextMemo::CheckAsBeskrivning(*FBeskrText, memoBeskr); !msg.isEmpty()) {
      StatusSet(msg);
      memoBeskr->setFocus();
      return false;
    }
  }

  // The function captures the local texts by reference, so it must have run before ShapeSave
  // returns. It writes to the shape it is handed, not to FShape.
  return recordWrite([&](TGIS_Shape &shp) {
    if (!FbServerIdText) zkFieldSet(shp, QStringLiteral("ID"), FiServerId);
    zkFieldSet(shp, QStringLiteral("Namn"), namn);
    // Without the flag FArstid may still be the season of an earlier land.
    if (FbArstidFound) zkFieldSet(shp, QStringLiteral("ArstidsL"), TzkRBPDefsPlan::Arstider().ArstidNamn(FArstid));
    // A land whose type has no types/causes keeps what it holds in the fields the window hides.
    if (FbUseTypOrsak) {
      zkFieldSet(shp, QStringLiteral("Typ_Orsak"), typOrsak);
      zkFieldSet(shp, QStringLiteral("BetesTyp"), betesTyp);
      zkFieldSet(shp, QStringLiteral("HanglavAnd"), edtHangLav->text().trimmed());
    }
    if (shp.FindField(QStringLiteral("Beskr_Fri")) >= 0) FBeskrText->ShapeSet(shp, FBeskrText->AsString());
    // Taken anew from the geometry at each save and stored in hectares: 25000 m² becomes 2.5.
    zkFieldSet(shp, QStringLiteral("Area"), shp.Area() / 10000);
    zkFieldSet(shp, QStringLiteral("Datum"), QDateTime::currentDateTime());
    zkFieldSet(shp, QStringLiteral("Digg_Av"), zkDefs ? zkDefs->UserName() : QString());
    // With no current sameby the field keeps its value.
    if (TzkSameBy *by = zkRBPDefs->SameBy()) zkFieldSet(shp, QStringLiteral("Sameby_Id"), by->IntId());
    zkShapeStampsWrite(shp);
  });
}
