/*
 * Builds the window that shows and edits one inventory point, and carries the point's values from
 * shape to controls and back. SetShape clears the controls and fills those of the three inventory
 * kinds, SetInvTyp decides which panels are seen, and SetIsReadOnly then applies the mode and
 * fills the coordinates, dates and check lists, so it has to follow SetShape. Saving runs from
 * ShapeSave through a check on a plain TzkInvPktRecord copy of the controls, whose corrections and
 * found table rows are put back, to shapeWrite, which fills the fields and stores the photos.
 * FbBusy silences the change handlers while code fills controls, and FFound carries the table rows
 * from filling or checking to saving. Photos live as items in lvImg, and removals are only marks
 * there until the point is saved.
 */
#include "plan/widgets/FInvPkt.h"

#include "core/widgets/zkDefsWindows.h"
#include "core/zkHooks.h"
#include "core/zkLanguage.h"
#include "plan/zkRBPDefs.h"
#include "core/widgets/zkShapeForm.h"
#include "editing/zkMKM.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerJSON.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisTopology.h"
#include "kit/widgets/GisViewer.h"
#include "plan/widgets/FInvImages.h"
#include "plan/widgets/zkBeskrTextMemo.h"
#include "plan/widgets/zkCodeTablesCtrls.h"
#include "plan/zkBeskrText.h"
#include "plan/zkImageMetaData.h"
#include "plan/zkInvPktRules.h"
#include "plan/zkCodeTables.h"
#include "plan/widgets/zkPlanFormCtrls.h"
#include "plan/zkPlanForm.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkRBPInvImgs.h"
#include "plan/zkSameByar.h"
#include "platform/Exif.h"
#include "platform/Questions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cfloat>
#include <cmath>

namespace {

// How an edit filters keys and marks its value.
enum TEdtRule { erNone, erPercent, erShare, erClass, erTenths, erMm };

// One row for the edits lambda in the constructor. Name has to begin with "edt", because the
// caption's object name is made by replacing those three letters with "lbl". Rule is stored on the
// edit as the property "zkRule"; an edit without that property reads as 0, which is erNone, so
// erNone has to stay first in the enum.
struct TEdtDef {
  const char *Name;
  const char *Caption;
  int MaxLen;
  TEdtRule Rule;
};

// A text that must be a whole number.
int strictNumber(const QString &s) { return zkInvPktStrictNumber(s); }

// "+" (a share below half a per cent) is stored as -1.
int plusNumber(const QString &s) { return s.contains(u'+') ? -1 : zkWholeNumber(s); }

// The way back from plusNumber: a stored -1 shows as "+", and so does every other text that starts
// with a minus sign. Texts such as "35" or an empty one pass unchanged.
QString plusText(const QString &s) { return s.startsWith(u'-') ? QStringLiteral("+") : s; }

// The grazing-type combo: opening its list selects the type its text names.
class TBetesTypCombo : public QComboBox {
public:
  using QComboBox::QComboBox;
  // The typed text is looked up first and its item made current before the base class opens the
  // list. The row is matched by pointer and its item by findData(i), so the order of the items
  // need not equal the order of the table. A text that names no row, or a row without an item,
  // leaves the selection alone.
  void showPopup() override {
    TzkBetesTyper *table = zkRBPDefs ? zkRBPDefs->BetesTyper() : nullptr;
    if (const TzkBetesTyp *row = table ? table->Find(currentText().trimmed()) : nullptr)
      for (int i = 0; i < table->Count(); ++i)
        if (table->ItemsGet(i) == row && findData(i) >= 0) setCurrentIndex(findData(i));
    QComboBox::showPopup();
  }
};

QCheckBox *newCheck(QWidget *parent, const QString &name, const QString &text) {
  auto *cb = new QCheckBox(text, parent);
  cb->setObjectName(name);
  return cb;
}

QWidget *newPanel(QWidget *parent, const QString &name) {
  auto *w = new QWidget(parent);
  w->setObjectName(name);
  return w;
}

// Selects the item of a row (items carry their row index), or empties the combo.
template <typename Table, typename Row>
void comboSelect(QComboBox *cmb, const Table *table, const Row *row) {
  // Stays -1 when row is null, since the loop then never runs, and also when the row has no item
  // in the combo. In both cases the selection and the text are emptied, so a value from the
  // previous point can't linger.
  int item = -1;
  for (int i = 0; row && i < table->Count(); ++i)
    if (table->ItemsGet(i) == row) item = cmb->findData(i);
  cmb->setCurrentIndex(item);
  if (item < 0) zkComboTextSet(cmb, {});
}

// Each item carries its table row index as data. comboSelect finds items through that index and
// checkRecord hands it on to the checks as Rows, so the data has to stay in step with the table.
// The last step clears the selection, because Qt makes the first item added to an empty combo the
// current one.
template <typename Table>
void comboFill(QComboBox *cmb, const Table *table) {
  cmb->clear();
  for (int i = 0; i < table->Count(); ++i) cmb->addItem(table->ItemsGet(i)->Namn(), i);
  cmb->setCurrentIndex(-1);
}

// The six tree-species shares of the mountain/mire kind.
const QStringList &kMFShares = zkInvPktMFShares;
const QStringList &kMFGrass = zkInvPktMFGrass;
// fillLav walks this list side by side with its own field names Lov, Tall, Gran, Cont and OvrBarr,
// so the order of the two has to match.
const QStringList &kLavTenths = zkInvPktLavTenths;

// Mountain/mire edits stored as plus numbers, with their fields (also those of the grass edits).
const std::vector<std::pair<const char *, const char *>> kMFPlusFields = {
    {"edtMFFjallBjork", "MFFjBj"},     {"edtMFBjork", "MFBjork"},       {"edtMFOLov", "MFOLov"},
    {"edtMFOBarr", "MFOBarr"},         {"edtMFKronTackning", "MFKronTack"}, {"edtMFFjallBjorkKT", "MFFjBjKT"},
    {"edtMFBjorkKT", "MFBjorkKT"},     {"edtMFOLovKT", "MFOLovKT"},     {"edtMFGranKT", "MFGranKT"},
    {"edtMFTallKT", "MFTallKT"},       {"edtMFOBarrKT", "MFOBarrKT"},   {"edtMFBT", "MFBT"},
    {"edtMFDvargBjorkBT", "MFDvBjBT"}, {"edtMFVidenBT", "MFVidenBT"},   {"edtMFEnBT", "MFEnBT"},
    {"edtMFOvrBuskBT", "MFOvBuskBT"},  {"edtMFFT", "MFFT"},             {"edtMFOrmbunkFT", "MFOrmbFT"},
    {"edtMFOrterFT", "MFOrterFT"},     {"edtMFStraVaxtFT", "MFStrVxtFT"}, {"edtMFVidenFT", "MFVidenFT"},
    {"edtMFRisFT", "MFRisFT"},         {"edtMFSVT", "MFSVT"},           {"edtMFMineralSV", "MFMineral"},
    {"edtMFStenSV", "MFSten"},         {"edtMFBlockSV", "MFBlock"},     {"edtMFHallSV", "MFHall"},
    {"edtMFVegFrSV", "MFVegFr"},       {"edtMFVitMossaSV", "MFVitMossa"}, {"edtMFML", "MFML"},
    {"edtMFMLBlad", "MFMLBusk"},       {"edtMFMLRenlav", "MFMLRenlav"}, {"edtMFMLOvrBusk", "MFMLOBusk"}};
// Kept apart from kMFPlusFields because these fields have one more state: they are stored as empty
// text when the grass check box is off, which is not the same as a recorded 0.
const std::vector<std::pair<const char *, const char *>> kMFGrassFields = {
    {"edtMFSmalBlGras", "MFSmalBGra"}, {"edtMFBredBlGras", "MFBredBGra"}, {"edtMFOvrStraVaxter", "MFOStraVxt"}};
// The eleven class edits and their fields.
const auto &kMFClassFields = zkInvPktMFClassFields;
// The order total, Garnlav, Manlav, Skägglav is shared with the combo arrays in the constructor
// and in fillLav and with FFound.HLAKod in shapeWrite. A change in one place has to be made in all
// of them.
const char *const kHLAFields[4] = {"MFHLT", "MFHLTGarnL", "MFHLTManL", "MFHLTSkagL"};

}  // namespace

// Basal area times height times 0.45, the 0.9 / 2 of the button's hint. For example 20 m²/ha and
// 15 m give 20 * 15 * 0.45 = 135. The result has no upper bound here; btnKuberaClick tests it
// against the limit and the width of the edit.
int TfrmInvPkt::Volume(int iGY, int iHojd) { return zkRoundHalfEven(iGY * iHojd * 0.45); }

// Month and day are padded with blanks to two places and the year to four, and the blanks are then
// turned into zeros: 5 March 2024 becomes "2024- 3- 5" and then "2024-03-05". The text doesn't
// depend on the locale.
QString TfrmInvPkt::DateText(const QDate &d) {
  return QString::asprintf("%4d-%2d-%2d", d.year(), d.month(), d.day()).replace(u' ', u'0');
}

// Registers the edit in FEdits, through which Edit, the change handlers and checkRecord reach it;
// an edit made elsewhere, such as edtYta, is unknown to them. A length of 0 or less keeps Qt's own
// limit. The validator also accepts an empty text, and it holds back typing only, not setText.
QLineEdit *TfrmInvPkt::newEdit(QWidget *parent, const QString &sName, int iMaxLen, bool bDigits) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(sName);
  if (iMaxLen > 0) e->setMaxLength(iMaxLen);
  if (bDigits) e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
  e->setAlignment(Qt::AlignRight);
  FEdits.insert(sName, e);
  return e;
}

// Throws for an unknown name instead of returning null, so callers may use the result at once. A
// misspelt name in one of the field tables therefore shows itself the first time it is used.
QLineEdit *TfrmInvPkt::Edit(const QString &sName) const {
  QLineEdit *e = FEdits.value(sName);
  if (!e) throw Exception(QStringLiteral("Okänt fält i fönstret: %1").arg(sName));
  return e;
}

// Empty for an edit that has no caption in FCaptions, for example one made outside the edits
// lambda.
QString TfrmInvPkt::caption(const QString &sEdit) const {
  const QLabel *l = FCaptions.value(sEdit);
  return l ? l->text() : QString();
}

// Creates the panels of all kinds once; later changes of kind only hide, move and show them. The
// object names are part of the working code: eventFilter compares them, and the checks name the
// page to open and the control to focus by them, so a renamed control needs its name changed there
// too.
TfrmInvPkt::TfrmInvPkt(QWidget *Owner) : TfrmObjectWindow(Owner, Qt::Dialog | Qt::WindowStaysOnTopHint, true) {
  setObjectName(QStringLiteral("frmInvPkt"));
  setWindowTitle(QStringLiteral("Mirvalo - beskrivning inventeringspunkt"));

  sbMain = new QScrollArea(this);
  sbMain->setObjectName(QStringLiteral("sbMain"));
  sbMain->setWidgetResizable(true);
  panMain = newPanel(sbMain, QStringLiteral("panMain"));
  sbMain->setWidget(panMain);
  auto *colMain = new QVBoxLayout(panMain);

  // A grid of caption and edit rows; each edit gets its rule.
  auto edits = [this](QWidget *parent, QGridLayout *grid, std::initializer_list<TEdtDef> defs, int col = 0) {
    // QGridLayout reports one row even when it is empty, so the first edit of a fresh grid lands
    // in row 1 and row 0 stays free for a heading. In a grid that has content the edits continue
    // below the last row.
    int row = grid->rowCount();
    for (const TEdtDef &d : defs) {
      const QString name = QString::fromUtf8(d.Name);
      // The digit validator would refuse "+", so the percent, share and millimetre edits go
      // without it. Their keys are filtered in eventFilter instead, by the rule stored as a
      // property on the next lines.
      const bool digits = d.Rule == erNone || d.Rule == erClass || d.Rule == erTenths;
      QLineEdit *e = newEdit(parent, name, d.MaxLen, digits);
      e->setProperty("zkRule", int(d.Rule));
      QLabel *l = zkNewLabel(parent, QStringLiteral("lbl") + name.mid(3), QString::fromUtf8(d.Caption));
      FCaptions.insert(name, l);
      grid->addWidget(l, row, col);
      grid->addWidget(e, row, col + 1);
      ++row;
    }
  };

  panNameInfo = newPanel(panMain, QStringLiteral("panNameInfo"));
  {
    auto *g = new QGridLayout(panNameInfo);
    cmbInvTyp = zkNewCombo(panNameInfo, QStringLiteral("cmbInvTyp"));
    lblName = zkNewLabel(panNameInfo, QStringLiteral("lblName"));
    edtYta = new QLineEdit(panNameInfo);
    edtYta->setObjectName(QStringLiteral("edtYta"));
    lblEW = zkNewLabel(panNameInfo, QStringLiteral("lblEW"));
    lblNS = zkNewLabel(panNameInfo, QStringLiteral("lblNS"));
    dtpInvDate = new QDateEdit(panNameInfo);
    dtpInvDate->setObjectName(QStringLiteral("dtpInvDate"));
    dtpInvDate->setCalendarPopup(true);
    dtpInvDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The calendar's month and day names follow the program's language, not the system's.
    dtpInvDate->setLocale(zkLanguageLocale());
    edtInvUser = new QLineEdit(panNameInfo);
    edtInvUser->setObjectName(QStringLiteral("edtInvUser"));
    g->addWidget(cmbInvTyp, 0, 0);
    g->addWidget(lblName, 0, 1);
    zkGridCaptioned(g, panNameInfo, 0, 2, QStringLiteral("lblYtaCaption"), QStringLiteral("Yta:"), edtYta);
    zkGridCaptioned(g, panNameInfo, 1, 0, QStringLiteral("lblEWCaption"), QStringLiteral("EW:"), lblEW);
    zkGridCaptioned(g, panNameInfo, 1, 2, QStringLiteral("lblNSCaption"), QStringLiteral("NS:"), lblNS);
    zkGridCaptioned(g, panNameInfo, 2, 0, QStringLiteral("lblInvDate"), QStringLiteral("Inventerad:"), dtpInvDate);
    zkGridCaptioned(g, panNameInfo, 2, 2, QStringLiteral("lblInvUser"), QStringLiteral("av:"), edtInvUser);
  }

  panBetesTyp = newPanel(panMain, QStringLiteral("panBetesTyp"));
  {
    auto *c = new QVBoxLayout(panBetesTyp);
    hdrBetesTyp = zkNewLabel(panBetesTyp, QStringLiteral("hdrBetesTyp"), QStringLiteral("Renbetestyp:"));
    cmbBetesTyp1 = new TBetesTypCombo(panBetesTyp);
    cmbBetesTyp1->setObjectName(QStringLiteral("cmbBetesTyp1"));
    cmbBetesTyp1->setEditable(true);
    // Text typed into the box is never added to its list, so the list keeps just the entries it
    // was filled with.
    cmbBetesTyp1->setInsertPolicy(QComboBox::NoInsert);
    c->addWidget(hdrBetesTyp);
    c->addWidget(cmbBetesTyp1);
  }

  // Forest.
  panSkog = newPanel(panMain, QStringLiteral("panSkog"));
  {
    auto *g = new QGridLayout(panSkog);
    cmbRisTyp = zkNewCombo(panSkog, QStringLiteral("cmbRisTyp"));
    zkGridCaptioned(g, panSkog, 0, 0, QStringLiteral("lblRisTyp"), QStringLiteral("Ristyp:"), cmbRisTyp);
    edits(panSkog, g, {{"edtMarkLavAkt", "Marklav täckning %:", 3, erNone}, {"edtBalHojd", "Bålhöjd (mm):", 4, erNone}});
    // The fixed rows from here depend on how many edits were added: Ristyp is in row 0, the two
    // edits took rows 1 and 2, this combo gets row 3, the next edit takes row 4, and the last two
    // combos get 5 and 6. Adding an edit above means moving these numbers.
    cmbMarkLav = zkNewCombo(panSkog, QStringLiteral("cmbMarkLav"));
    zkGridCaptioned(g, panSkog, 3, 0, QStringLiteral("lblMarkLav"), QStringLiteral("Dominerande marklav:"), cmbMarkLav);
    edits(panSkog, g, {{"edtHangLav", "Hänglav andel %:", 3, erNone}});
    cmbHangLav = zkNewCombo(panSkog, QStringLiteral("cmbHangLav"));
    cmbOvrArt = zkNewCombo(panSkog, QStringLiteral("cmbOvrArt"));
    zkGridCaptioned(g, panSkog, 5, 0, QStringLiteral("lblHangLavArt"), QStringLiteral("Dominerande hänglav:"),
                    cmbHangLav);
    zkGridCaptioned(g, panSkog, 6, 0, QStringLiteral("lblOvrArt"), QStringLiteral("Övrig art:"), cmbOvrArt);
  }
  panSkogSkog = newPanel(panMain, QStringLiteral("panSkogSkog"));
  {
    auto *g = new QGridLayout(panSkogSkog);
    cmbHKL = zkNewCombo(panSkogSkog, QStringLiteral("cmbHKL"));
    zkGridCaptioned(g, panSkogSkog, 0, 0, QStringLiteral("lblHKL"), QStringLiteral("Huggningsklass:"), cmbHKL);
    edits(panSkogSkog, g,
          {{"edtTall", "Tall %:", 3, erNone}, {"edtGran", "Gran %:", 3, erNone}, {"edtLov", "Löv %:", 3, erNone},
           {"edtCont", "Contorta %:", 3, erNone}, {"edtStamHa", "Stammar per ha:", 5, erNone},
           {"edtGY", "Grundyta (m²/ha):", 2, erNone}, {"edtHojd", "Höjd (m):", 2, erNone},
           {"edtM3SkHa", "Volym (m3sk/ha):", 3, erNone}});
    btnKubera =
        zkNewButton(panSkogSkog, QStringLiteral("btnKubera"), QStringLiteral("Beräkna"),
                    QStringLiteral("Beräknar volym utifrån grundyta och höjd: Volym = GrundYta *  Höjd * 0.9  / 2"));
    // In a dialog an auto-default button answers to Enter. Enter moves to the next field in this
    // window, so the button must not take it.
    btnKubera->setAutoDefault(false);
    // The last row of the grid is that of the volume edit, since it comes last in the list above.
    // The button ends up beside the value it calculates only as long as that order holds.
    g->addWidget(btnKubera, g->rowCount() - 1, 2);
  }

  // Mountain and mire.
  panMyrFjall = newPanel(panMain, QStringLiteral("panMyrFjall"));
  {
    auto *c = new QVBoxLayout(panMyrFjall);
    pcFjallMyr = new QTabWidget(panMyrFjall);
    pcFjallMyr->setObjectName(QStringLiteral("pcFjallMyr"));
    c->addWidget(pcFjallMyr);
    // Stores the new page in the member passed as ts and returns the page's grid. The variable g
    // is pointed at each page in turn, so code that adds to g works on the page created last.
    auto page = [this](QWidget *&ts, const QString &name, const QString &text) {
      ts = newPanel(pcFjallMyr, name);
      pcFjallMyr->addTab(ts, text);
      return new QGridLayout(ts);
    };
    QGridLayout *g = page(tsFjallMyrTradSkikt, QStringLiteral("tsFjallMyrTradSkikt"), QStringLiteral("Trädskikt"));
    edits(tsFjallMyrTradSkikt, g,
          {{"edtMFHojd", "Höjd (m)", 2, erNone}, {"edtMFGY", "Grundyta (m²/ha)", 2, erNone},
           {"edtMFStamPY1", "Stamantal ≥ 1,3 m", 5, erNone}, {"edtMFStamPY2", "Stamantal 0,5-1,3 m", 5, erNone}});
    g->addWidget(zkNewLabel(tsFjallMyrTradSkikt, QStringLiteral("hdrMFTradslag"), QStringLiteral("Trädslagsfördelning %:")),
                 g->rowCount(), 0);
    edits(tsFjallMyrTradSkikt, g,
          {{"edtMFFjallBjork", "Fjällbjörk", 3, erShare}, {"edtMFBjork", "Björk", 3, erShare},
           {"edtMFOLov", "Övr löv", 3, erShare}, {"edtMFGran", "Gran", 3, erShare}, {"edtMFTall", "Tall", 3, erShare},
           {"edtMFOBarr", "Övr barr", 3, erShare}});
    lblMFTradslag = zkNewLabel(tsFjallMyrTradSkikt, QStringLiteral("lblMFTradslag"));
    g->addWidget(lblMFTradslag, g->rowCount(), 1);
    const int crownRow = 0;
    hdrMFKronTackning =
        zkNewLabel(tsFjallMyrTradSkikt, QStringLiteral("hdrMFKronTackning"), QStringLiteral("Krontäckning % (diffus):"));
    g->addWidget(hdrMFKronTackning, crownRow, 2, 1, 2);
    // A grid of its own, because the edits lambda appends below the last row. In g the crown cover
    // edits would come under the species shares instead of beside them. The groups on the next
    // page and the class edits on the lichen page are nested for the same reason.
    auto *gk = new QGridLayout;
    g->addLayout(gk, crownRow + 1, 2, 8, 2);
    edits(tsFjallMyrTradSkikt, gk,
          {{"edtMFKronTackning", "Totalt", 3, erPercent}, {"edtMFFjallBjorkKT", "Fjällbjörk", 3, erPercent},
           {"edtMFBjorkKT", "Björk", 3, erPercent}, {"edtMFOLovKT", "Övr löv", 3, erPercent},
           {"edtMFGranKT", "Gran", 3, erPercent}, {"edtMFTallKT", "Tall", 3, erPercent},
           {"edtMFOBarrKT", "Övr barr", 3, erPercent}});

    g = page(tsFjallMyrBuskSkikt, QStringLiteral("tsFjallMyrBuskSkikt"),
             QStringLiteral("Buskskikt, fältskikt, substrat + vitmossa"));
    auto group = [&](const QString &hdr, const QString &name, int col, std::initializer_list<TEdtDef> defs) {
      auto *gg = new QGridLayout;
      gg->addWidget(zkNewLabel(tsFjallMyrBuskSkikt, name, hdr), 0, 0, 1, 2);
      edits(tsFjallMyrBuskSkikt, gg, defs);
      g->addLayout(gg, 0, col);
    };
    group(QStringLiteral("Buskskikt %:"), QStringLiteral("hdrMFBT"), 0,
          {{"edtMFBT", "Totalt", 3, erPercent}, {"edtMFDvargBjorkBT", "Dvärgbjörk", 3, erPercent},
           {"edtMFVidenBT", "Viden", 3, erPercent}, {"edtMFEnBT", "En", 3, erPercent},
           {"edtMFOvrBuskBT", "Övr buskar", 3, erPercent}});
    group(QStringLiteral("Fältskikt %:"), QStringLiteral("hdrMFFT"), 1,
          {{"edtMFFT", "Totalt", 3, erPercent}, {"edtMFOrmbunkFT", "Ormbunksv", 3, erPercent},
           {"edtMFOrterFT", "Örter", 3, erPercent}, {"edtMFStraVaxtFT", "Stråväxter", 3, erPercent},
           {"edtMFVidenFT", "Nät/dv/polarviden", 3, erPercent}, {"edtMFRisFT", "Ris", 3, erPercent}});
    group(QStringLiteral("Substrat + vitmossa %:"), QStringLiteral("hdrMFSVT"), 2,
          {{"edtMFSVT", "Totalt", 3, erPercent}, {"edtMFMineralSV", "Mineraljord", 3, erPercent},
           {"edtMFStenSV", "Sten", 3, erPercent}, {"edtMFBlockSV", "Block", 3, erPercent},
           {"edtMFHallSV", "Häll", 3, erPercent}, {"edtMFVegFrSV", "Annat vegetationsfritt", 3, erPercent},
           {"edtMFVitMossaSV", "Vitmossa", 3, erPercent}});

    g = page(tsFjallMyrLavar, QStringLiteral("tsFjallMyrLavar"), QStringLiteral("Lavar"));
    g->addWidget(zkNewLabel(tsFjallMyrLavar, QStringLiteral("hdrMFML"), QStringLiteral("Marklavar %:")), 0, 0, 1, 2);
    edits(tsFjallMyrLavar, g,
          {{"edtMFML", "Totalt", 3, erPercent}, {"edtMFMLBlad", "Bladformade", 3, erPercent},
           {"edtMFMLRenlav", "Renlavar", 3, erPercent}, {"edtMFMLOvrBusk", "Övr buskformade", 3, erPercent},
           {"edtMFMLBalHojd", "Bålhöjd (mm)", 3, erNone}});
    auto *gc = new QGridLayout;
    g->addLayout(gc, 0, 2, 12, 2);
    edits(tsFjallMyrLavar, gc,
          {{"edtMFBL", "Lavar på buskar, klass:", 1, erClass}, {"edtMFBLBladLav", "Bladlavar", 1, erClass},
           {"edtMFBLBuskLav", "Busklavar", 1, erClass}, {"edtMFBLHangLav", "Hänglavar", 1, erClass},
           {"edtMFHLT", "Hänglavar på träd, klass:", 1, erClass}, {"edtMFHLTGarnLav", "Garnlav", 1, erClass},
           {"edtMFHLTManLav", "Manlav", 1, erClass}, {"edtMFHLTSkaggLav", "Skägglavar", 1, erClass},
           {"edtMFBLT", "Blad-/busklavar på träd, klass:", 1, erClass}, {"edtMFBLTBladLav", "Bladlavar", 1, erClass},
           {"edtMFBLTBuskLav", "Busklavar", 1, erClass}});

    g = page(tsFjallMyrFrivilligt, QStringLiteral("tsFjallMyrFrivilligt"), QStringLiteral("Frivilliga uppgifter"));
    cbMFStraVaxter = newCheck(tsFjallMyrFrivilligt, QStringLiteral("cbMFStraVaxter"),
                              QStringLiteral("Stråväxter täckning % (strikt):"));
    g->addWidget(cbMFStraVaxter, 0, 0, 1, 2);
    edits(tsFjallMyrFrivilligt, g,
          {{"edtMFSmalBlGras", "Smalbladiga gräs", 3, erPercent}, {"edtMFBredBlGras", "Bredbladiga gräs", 3, erPercent},
           {"edtMFOvrStraVaxter", "Övr stråväxter", 3, erPercent}});
    cbMFMarkAvvattning = newCheck(tsFjallMyrFrivilligt, QStringLiteral("cbMFMarkAvvattning"), QStringLiteral("Markavvattning:"));
    panMFMarkAvvattning = newPanel(tsFjallMyrFrivilligt, QStringLiteral("panMFMarkAvvattning"));
    auto *rowDike = new QHBoxLayout(panMFMarkAvvattning);
    cbMFDikeTorv = newCheck(panMFMarkAvvattning, QStringLiteral("cbMFDikeTorv"), QStringLiteral("Dike i torvmark"));
    cbMFDikeMineral = newCheck(panMFMarkAvvattning, QStringLiteral("cbMFDikeMineral"), QStringLiteral("Dike i mineraljord"));
    rowDike->addWidget(cbMFDikeTorv);
    rowDike->addWidget(cbMFDikeMineral);
    g->addWidget(cbMFMarkAvvattning, 4, 0);
    g->addWidget(panMFMarkAvvattning, 4, 1);
    cbMFOrter = newCheck(tsFjallMyrFrivilligt, QStringLiteral("cbMFOrter"), QStringLiteral("Örter:"));
    clbMFOrter = new QListWidget(tsFjallMyrFrivilligt);
    clbMFOrter->setObjectName(QStringLiteral("clbMFOrter"));
    cbMFStorningar = newCheck(tsFjallMyrFrivilligt, QStringLiteral("cbMFStorningar"), QStringLiteral("Påverkan:"));
    clbMFStorningar = new QListWidget(tsFjallMyrFrivilligt);
    clbMFStorningar->setObjectName(QStringLiteral("clbMFStorningar"));
    g->addWidget(cbMFOrter, 0, 2);
    g->addWidget(clbMFOrter, 1, 2, 4, 1);
    g->addWidget(cbMFStorningar, 0, 3);
    g->addWidget(clbMFStorningar, 1, 3, 4, 1);
  }

  // Lichen.
  panLav = newPanel(panMain, QStringLiteral("panLav"));
  {
    auto *g = new QGridLayout(panLav);
    cmbLavHKL = zkNewCombo(panLav, QStringLiteral("cmbLavHKL"));
    cbLagProdBest = newCheck(panLav, QStringLiteral("cbLagProdBest"), QStringLiteral("Lågproduktivt bestånd"));
    zkGridCaptioned(g, panLav, 0, 0, QStringLiteral("lblLavHKL"), QStringLiteral("Huggningsklass:"), cmbLavHKL);
    g->addWidget(cbLagProdBest, 0, 2, 1, 2);
    edits(panLav, g,
          {{"edtLavHojd", "Höjd", 2, erNone}, {"edtLavGY", "Grundyta", 2, erNone},
           {"edtLavStamHa", "Antal stammar per ha", 5, erNone}, {"edtLavLov", "Löv (tiondelar)", 2, erTenths},
           {"edtLavTall", "Tall (tiondelar)", 2, erTenths}, {"edtLavGran", "Gran (tiondelar)", 2, erTenths},
           {"edtLavCont", "Contorta (tiondelar)", 2, erTenths}, {"edtLavOvrBarr", "Övr barr (tiondelar)", 2, erTenths}});
    cmbLavRisTyp = zkNewCombo(panLav, QStringLiteral("cmbLavRisTyp"));
    // Read once before the label is added, as adding it makes the grid one row longer and a second
    // call would put the combo a row below its caption.
    const int risRow = g->rowCount();
    g->addWidget(zkNewLabel(panLav, QStringLiteral("lblLavRisTyp"), QStringLiteral("Ristyp:")), risRow, 0);
    g->addWidget(cmbLavRisTyp, risRow, 1);
    edits(panLav, g,
          {{"edtLavMarkLavAkt", "Totalt marklav", 3, erPercent}, {"edtLavMLBlad", "Bladformade", 3, erPercent},
           {"edtLavMLRenlav", "Renlavar", 3, erPercent}, {"edtLavMLOvrBusk", "Övr buskformade", 3, erPercent},
           {"edtLavBalHojd", "Bålhöjd (mm)", 3, erMm}});
    const char *const ml[8] = {"Gulvit renlav", "Grå renlav", "Fönsterlav", "Pigglav",
                               "Påskrislav",    "Islandslav", "Snölav",     "Blåslav"};
    // The numbers 10, 20 and so on up to 80 in the names match the fields MLArt10 to MLArt80,
    // which fillLav and shapeWrite build with the same (i + 1) * 10. The boxes take rows 1 to 8,
    // and the combos of the next loop follow from row 9.
    for (int i = 0; i < 8; ++i) {
      cbLavML[i] = newCheck(panLav, QStringLiteral("cbLavML%1").arg((i + 1) * 10), QString::fromUtf8(ml[i]));
      g->addWidget(cbLavML[i], 1 + i, 2, 1, 2);
    }
    // Addresses of the members, so that one loop can both create the combos and assign them.
    // Names, captions and kHLAFields are all indexed by the same i.
    QComboBox **hla[4] = {&cmbLavHLATotalt, &cmbLavHLAGarnlav, &cmbLavHLAManlav, &cmbLavHLASkagglav};
    const char *const hlaName[4] = {"cmbLavHLATotalt", "cmbLavHLAGarnlav", "cmbLavHLAManlav", "cmbLavHLASkagglav"};
    const char *const hlaText[4] = {"Hänglavar totalt:", "Garnlav:", "Manlav:", "Skägglav:"};
    for (int i = 0; i < 4; ++i) {
      *hla[i] = zkNewCombo(panLav, QString::fromUtf8(hlaName[i]));
      g->addWidget(zkNewLabel(panLav, QStringLiteral("lbl") + QString::fromUtf8(hlaName[i]).mid(3), QString::fromUtf8(hlaText[i])),
                   9 + i, 2);
      g->addWidget(*hla[i], 9 + i, 3);
    }
  }

  panImages = newPanel(panMain, QStringLiteral("panImages"));
  {
    auto *c = new QVBoxLayout(panImages);
    auto *r = new QHBoxLayout;
    btnSubImg = zkNewButton(panImages, QStringLiteral("btnSubImg"), QStringLiteral("Ta bort kopplad bild"));
    btnAddImg = zkNewButton(panImages, QStringLiteral("btnAddImg"), QStringLiteral("Lägg till kopplad bild"));
    btnAddImgGeoTag = zkNewButton(panImages, QStringLiteral("btnAddImgGeoTag"),
                                  QStringLiteral("Lägg till geotaggad bild"));
    r->addWidget(btnSubImg);
    r->addWidget(btnAddImg);
    r->addWidget(btnAddImgGeoTag);
    r->addStretch();
    lblNoImages = zkNewLabel(panImages, QStringLiteral("lblNoImages"), QStringLiteral("Inga kopplade bilder"));
    lvImg = new QListWidget(panImages);
    lvImg->setObjectName(QStringLiteral("lvImg"));
    lvImg->setViewMode(QListView::IconMode);
    lvImg->setIconSize(QSize(kThumbSize, kThumbSize));
    lvImg->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvImg->setResizeMode(QListView::Adjust);
    lvImg->setMovement(QListView::Static);
    lvImg->setMinimumHeight(kThumbSize + 48);
    c->addLayout(r);
    c->addWidget(lblNoImages);
    c->addWidget(lvImg);
    connect(btnSubImg, &QPushButton::clicked, this, &TfrmInvPkt::ImagesMarkDeleted);
    connect(btnAddImg, &QPushButton::clicked, this, &TfrmInvPkt::ImagesPick);
    connect(btnAddImgGeoTag, &QPushButton::clicked, this, &TfrmInvPkt::btnAddImgGeoTagClick);
    connect(lvImg, &QListWidget::itemDoubleClicked, this, &TfrmInvPkt::lvImgDblClick);
  }
  panInvTypeInfo = newPanel(panMain, QStringLiteral("panInvTypeInfo"));
  (new QVBoxLayout(panInvTypeInfo))
      ->addWidget(zkNewLabel(panInvTypeInfo, QStringLiteral("lblInvTypeInfo"),
                           QStringLiteral("Ange vilken typ av inventering som är utförd (uppe till vänster).")));

  panMemo = newPanel(panMain, QStringLiteral("panMemo"));
  {
    auto *c = new QVBoxLayout(panMemo);
    memoBeskr = new QPlainTextEdit(panMemo);
    memoBeskr->setObjectName(QStringLiteral("memoBeskr"));
    panInfo = newPanel(panMemo, QStringLiteral("panInfo"));
    auto *r = new QHBoxLayout(panInfo);
    lblServerID = zkNewLabel(panInfo, QStringLiteral("lblServerID"));
    lblUpdCreInfo = zkNewLabel(panInfo, QStringLiteral("lblUpdCreInfo"));
    // Without this attribute Qt sends no hover events to a plain label. eventFilter passes the
    // label's events to stampsHover.
    lblUpdCreInfo->setAttribute(Qt::WA_Hover);
    r->addWidget(zkNewLabel(panInfo, QStringLiteral("lblServerIDCaption"), QStringLiteral("Server-ID:")));
    r->addWidget(lblServerID);
    r->addStretch();
    r->addWidget(lblUpdCreInfo);
    c->addWidget(memoBeskr);
    c->addWidget(panInfo);
  }
  colMain->addWidget(panNameInfo);
  for (QWidget *w : {panBetesTyp, panSkog, panSkogSkog, panMyrFjall, panLav, panImages, panInvTypeInfo, panMemo})
    colMain->addWidget(w);
  // This stretch has to stay the last item of the column: SetInvTyp inserts the panels at count()
  // - 1, which means just before it.
  colMain->addStretch(0);

  statusBarCreate();
  panButtons = newPanel(this, QStringLiteral("panButtons"));
  buttonsCreate(panButtons, panButtons);
  auto *column = new QVBoxLayout(this);
  column->addWidget(sbMain, 1);
  column->addWidget(barStat);
  column->addWidget(panButtons);
  resize(760, 720);

  connect(btnKubera, &QPushButton::clicked, this, &TfrmInvPkt::btnKuberaClick);
  // The signal activated comes only from the user's own choice, so the setCurrentIndex at the end
  // of SetInvTyp doesn't start a second round.
  connect(cmbInvTyp, &QComboBox::activated, this, [this](int i) {
    if (i >= 0) SetInvTyp(TzkInvTyp(cmbInvTyp->itemData(i).toInt()));
  });
  connect(cbMFOrter, &QCheckBox::toggled, this, [this](bool on) { clbMFOrter->setEnabled(on); });
  connect(cbMFStorningar, &QCheckBox::toggled, this, [this](bool on) { clbMFStorningar->setEnabled(on); });
  // clicked, unlike the toggled used above, is not sent when code calls setChecked. Filling the
  // form therefore doesn't run these two handlers, which would reset values that were just filled
  // in; SetIsReadOnly calls them itself once everything is in place.
  connect(cbMFMarkAvvattning, &QCheckBox::clicked, this, &TfrmInvPkt::markAvvattningClick);
  connect(cbMFStraVaxter, &QCheckBox::clicked, this, &TfrmInvPkt::straVaxterClick);
  for (QLineEdit *e : std::as_const(FEdits)) {
    const auto rule = TEdtRule(e->property("zkRule").toInt());
    // Only the species shares feed the sum. While FbBusy is set the sum is left alone, and
    // fillMyrFjall shows it once when all shares are in.
    if (rule == erShare)
      connect(e, &QLineEdit::textChanged, this, [this] {
        if (!FbBusy) tradslagShow();
      });
    if (rule == erPercent || rule == erClass || rule == erTenths) {
      // The highest value that isn't marked red: 3 for a class, 10 for tenths and 100 for per
      // cent. A per cent edit with 101 turns red and one with 100 doesn't, and a lone "+" is
      // accepted as it stands. The colour is only a hint while typing; nothing is refused here.
      const int hi = rule == erClass ? 3 : rule == erTenths ? 10 : 100;
      connect(e, &QLineEdit::textChanged, this, [this, e, hi](const QString &t) {
        if (FbBusy) return;
        const int v = zkWholeNumber(t);
        const bool red = t != QStringLiteral("+") && (v < 0 || v > hi);
        e->setStyleSheet(red ? QStringLiteral("background-color: #ff8080;") : QString());
      });
    }
  }
  panButtons->installEventFilter(this);
  lblUpdCreInfo->installEventFilter(this);
  enterFilterInstall();

  placementRestore();
  beskrTextCreate(QStringLiteral("Text"));

  // Without zkRBPDefs the combos just stay empty and the window still opens. All these lists are
  // filled before the first SetShape, which selects rows in them.
  if (zkRBPDefs) {
    comboFill(cmbMarkLav, zkRBPDefs->MarkLavar());
    comboFill(cmbHangLav, zkRBPDefs->HangLavar());
    for (QComboBox *c : {cmbLavHLATotalt, cmbLavHLAGarnlav, cmbLavHLAManlav, cmbLavHLASkagglav})
      TzkCodeTablesCtrls::Assign2Combo(*zkRBPDefs->HangLavAndelar(), c);
    comboFill(cmbRisTyp, zkRBPDefs->RisTyper());
    comboFill(cmbLavRisTyp, zkRBPDefs->RisTyper());
    comboFill(cmbOvrArt, zkRBPDefs->OvrArter());
    comboFill(cmbHKL, zkRBPDefs->HKLer());
    comboFill(cmbLavHKL, zkRBPDefs->HKLer());
  }
  // The lists give both the choice and the order of the panels. The type, image and memo panels
  // occur in each of them, which is why SetInvTyp hides everything before it shows anything.
  // panNameInfo is in none, so it stays visible at the top for every kind.
  FPanels4Skog = {panBetesTyp, panSkog, panSkogSkog, panImages, panMemo};
  FPanels4MyrFjall = {panBetesTyp, panMyrFjall, panImages, panMemo};
  FPanels4Lav = {panBetesTyp, panLav, panImages, panMemo};
  // Built from the lists above, so alignment i always belongs to panel i. The memo is the client
  // panel and takes the height left over; the others keep their own.
  auto aligns = [this](const TzkPanels &p) {
    TzkAligns a;
    for (QWidget *w : p) a.push_back(w == panMemo ? alClient : alTop);
    return a;
  };
  FAligns4Skog = aligns(FPanels4Skog);
  FAligns4MyrFjall = aligns(FPanels4MyrFjall);
  FAligns4Lav = aligns(FPanels4Lav);
  // The item data is the position in TzkInvTypNames, and the activated handler casts it straight
  // to TzkInvTyp. The names therefore have to stand in the order of the enum's values.
  for (int i = 0; i < int(TzkInvTypNames.size()); ++i) cmbInvTyp->addItem(TzkInvTypNames[size_t(i)], i);
  FInvTyp = itSkog;  // so that the first layout runs
  SetInvTyp(itNone);
  pcFjallMyr->setCurrentWidget(tsFjallMyrTradSkikt);
  StatusSet({});
  SetShape(nullptr);
  SetIsReadOnly(true);
}

// Changes the kind and the layout but touches no entered values, so switching back and forth loses
// nothing. It does nothing while FbBusy is set, so a caller that fills controls has to clear the
// flag first, as SetShape does. It sets the flag itself during the layout and clears it at the
// end.
void TfrmInvPkt::SetInvTyp(TzkInvTyp Value) {
  if (FbBusy) return;
  FbBusy = true;
  FInvTyp = Value;
  auto *col = static_cast<QVBoxLayout *>(panMain->layout());
  for (const TzkPanels *list : {&FPanels4Skog, &FPanels4MyrFjall, &FPanels4Lav})
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
      (*it)->hide();
      // The memo had stretch 1 under the previous kind. Left in place it would compete with the
      // panel that gets the stretch now.
      col->setStretchFactor(*it, 0);
    }
  panInvTypeInfo->hide();
  col->setStretchFactor(panInvTypeInfo, 0);
  const TzkPanels *panels = Value == itSkog ? &FPanels4Skog : Value == itMyrFjall ? &FPanels4MyrFjall
                            : Value == itLav                ? &FPanels4Lav
                                                            : nullptr;
  const TzkAligns *aligns = Value == itSkog ? &FAligns4Skog : Value == itMyrFjall ? &FAligns4MyrFjall
                            : Value == itLav                ? &FAligns4Lav
                                                            : nullptr;
  // For itNone, and for any value without a list, the request to choose a kind takes the whole
  // free height instead of the panels.
  if (!panels) {
    col->setStretchFactor(panInvTypeInfo, 1);
    panInvTypeInfo->show();
  } else {
    // Shown in list order: the top-aligned ones take their height, the client one the rest.
    for (size_t i = 0; i < panels->size(); ++i) {
      QWidget *w = (*panels)[i];
      col->removeWidget(w);
      // Each panel is taken out and put back just before the closing stretch, so after the loop
      // the shown ones stand in list order behind the hidden ones. For itLav the column ends with
      // type, lichen, images, memo and the stretch.
      col->insertWidget(col->count() - 1, w, (*aligns)[i] == alClient ? 1 : 0);
      w->show();
    }
  }
  cmbInvTyp->setCurrentIndex(cmbInvTyp->findData(int(Value)));
  FbBusy = false;
}

// Swaps forest and mountain/mire only; a lichen point or one without a kind isn't affected. The
// controls of the other kind already hold the point's values, because SetShape fills all kinds.
// The kind shown when saving decides which fields shapeWrite takes them into.
void TfrmInvPkt::panButtonsClick() {
  if (FInvTyp == itSkog)
    SetInvTyp(itMyrFjall);
  else if (FInvTyp == itMyrFjall)
    SetInvTyp(itSkog);
}

// Finds the name of the smallest grazing-land area that meets the point, among the layers of the
// viewer stored under the folder above the layer's own folder. Smallest wins because areas may lie
// inside one another: of two hits of 500 and 80 the one of 80 gives the name, and of two equal
// ones the first found. Empty when there is no shape, layer path, viewer or hit.
QString TfrmInvPkt::BetesLandNamn() const {
  if (!FShape || !currentLayer() || currentLayer()->Path().isEmpty() || !zkDefs) return {};
  TGIS_ViewerWnd *viewer = zkDefs->ViewerWnd();
  if (!viewer) return {};
  // Two steps up from the layer's file: "/a/b/c/p.shp" lies in "/a/b/c", and that folder's parent
  // is "/a/b". The slash added below keeps a neighbour such as "/a/bc" from passing the prefix
  // test.
  QString root = QFileInfo(QFileInfo(currentLayer()->Path()).absolutePath()).absolutePath();
  if (!root.endsWith(u'/')) root += u'/';
  const TGIS_Topology topo;
  double smallest = DBL_MAX;
  QString res;
  for (TGIS_Layer *l : viewer->Layers()) {
    auto *lv = dynamic_cast<TGIS_LayerVector *>(l);
    if (!lv || !QFileInfo(lv->Path()).absoluteFilePath().startsWith(root, Qt::CaseInsensitive)) continue;
    if (!TzkBetesLandsTyper::LayerIsBetesland(lv)) continue;
    if (!lv->IsOpened()) lv->Open();
    for (TGIS_Shape *shp : lv->Loop()) {
      const double a = shp->Area();
      // The size is compared first, so the topology test is spared for areas that couldn't win
      // anyway.
      if (a < smallest && topo.Intersect(*shp, *FShape)) {
        smallest = a;
        res = shp->GetFieldAsString(QStringLiteral("Namn"));
      }
    }
  }
  return res;
}

// An empty numeric field reads as "0". A field that the shape doesn't have, and an empty text
// field, stay empty; fillMyrFjall relies on that to tell "not recorded" from a recorded zero.
QString TfrmInvPkt::field(const QString &sName) const {
  const QString s = TfrmShapeBase::field(sName);
  if (!s.isEmpty() || !FShape) return s;
  const int i = FShape->FindField(sName);
  if (i < 0) return s;
  const TGIS_FieldType t = FShape->Fields().At(i).FieldType;
  return t == TGIS_FieldType::Number || t == TGIS_FieldType::Float ? QStringLiteral("0") : s;
}

// Empties everything first, so that a point with fewer values, or no point at all, shows nothing
// of the previous one. The three fill methods run whatever the kind is, which lets the user change
// kind without losing the stored values. Coordinates, date, user and check lists are not filled
// here but in SetIsReadOnly.
void TfrmInvPkt::SetShape(TGIS_Shape *Value) {
  shapeTake(Value);
  lblName->clear();
  lblEW->clear();
  lblNS->clear();
  lblMFTradslag->clear();
  // Clearing the edits would otherwise run the sum and colour handlers once for each edit. The
  // flag has to be off again before SetInvTyp below, which returns at once while it is set.
  FbBusy = true;
  for (QLineEdit *e : std::as_const(FEdits)) e->clear();
  edtYta->clear();
  edtInvUser->clear();
  for (QComboBox *c : findChildren<QComboBox *>()) {
    c->setCurrentIndex(-1);
    zkComboTextSet(c, {});
  }
  FbBusy = false;
  memoBeskr->clear();
  // These rows are what shapeWrite stores. A row left from the previous point would otherwise be
  // written to this one.
  FFound.MarkLav = FFound.HangLav = FFound.RisTyp = FFound.OvrArt = nullptr;
  FFound.HKL = nullptr;
  FsBetesTypStored.clear();
  FsBetesTypShown.clear();
  if (FShape) {
    SetInvTyp(TzkDefs::InvTyp(FShape));
    if (FInvTyp == itNone) pcFjallMyr->setCurrentWidget(tsFjallMyrTradSkikt);
    lblName->setText(field(QStringLiteral("Namn")).trimmed());
    if (lblName->text().isEmpty()) lblName->setText(BetesLandNamn());
    edtYta->setText(field(QStringLiteral("Yta")));
    if (zkRBPDefs) {
      const QString msg = TzkCodeTablesCtrls::InitBetesTypCtrls(*zkRBPDefs->BetesTyper(), *FShape, hdrBetesTyp,
                                                                cmbBetesTyp1, nullptr, nullptr, nullptr);
      if (zkRBPDefs->BetesTyper()->Strings().isEmpty()) {
        cmbBetesTyp1->setCurrentIndex(-1);
        zkComboTextSet(cmbBetesTyp1, {});
      }
      if (!msg.isEmpty()) StatusSet(msg);
    }
    // Both texts are remembered after the box is filled: the stored one with all its codes, and
    // the one the box shows. ShapeSave compares with them to see whether the user changed the
    // type.
    FsBetesTypStored = field(QStringLiteral("BetesTyp")).trimmed();
    FsBetesTypShown = cmbBetesTyp1->currentText();
    fillSkog();
    fillMyrFjall();
    fillLav();
    serverIdTake(lblServerID, -999);
    memoBeskr->setPlainText(FBeskrText->TextSet(*FShape));
  }
  // Comes last because the photos of a file layer are searched by the name and plot number now in
  // the controls. It also runs without a shape, to empty the list.
  ImagesLoad();
}

void TfrmInvPkt::fillSkog() {
  const std::pair<const char *, const char *> texts[] = {{"edtMarkLavAkt", "MarklavAkt"}, {"edtBalHojd", "BalHojd"},
                                                         {"edtTall", "Tall"},             {"edtGran", "Gran"},
                                                         {"edtLov", "Lov"},               {"edtCont", "Cont"},
                                                         {"edtStamHa", "StamHa"},         {"edtGY", "GY"},
                                                         {"edtHojd", "Hojd"},             {"edtM3SkHa", "M3SkHa"}};
  for (auto [e, f] : texts) Edit(QString::fromUtf8(e))->setText(field(QString::fromUtf8(f)));
  // The field may hold more than a number. Only the part before the first blank is shown, so a
  // value such as "25 x" gives "25", and an empty field gives "0".
  QString hang = field(QStringLiteral("HanglavAnd")).trimmed();
  if (hang.contains(u' ')) hang = hang.left(hang.indexOf(u' '));
  Edit(QStringLiteral("edtHangLav"))->setText(hang.isEmpty() ? QStringLiteral("0") : hang);
  if (!zkRBPDefs) return;
  // The rows found are kept in FFound as well as selected. If a code isn't in its table the row is
  // null, the combo is emptied, and shapeWrite leaves that code field as it was unless a check
  // finds a row.
  FFound.MarkLav = zkRBPDefs->MarkLavar()->Find(field(QStringLiteral("MarklavArt")));
  comboSelect(cmbMarkLav, zkRBPDefs->MarkLavar(), FFound.MarkLav);
  FFound.HangLav = zkRBPDefs->HangLavar()->Find(field(QStringLiteral("HanglavArt")));
  comboSelect(cmbHangLav, zkRBPDefs->HangLavar(), FFound.HangLav);
  FFound.RisTyp = zkRBPDefs->RisTyper()->Find(field(QStringLiteral("RisArt")));
  comboSelect(cmbRisTyp, zkRBPDefs->RisTyper(), FFound.RisTyp);
  FFound.HKL = zkRBPDefs->HKLer()->Find(field(QStringLiteral("HKL")));
  comboSelect(cmbHKL, zkRBPDefs->HKLer(), FFound.HKL);
  FFound.OvrArt = zkRBPDefs->OvrArter()->Find(field(QStringLiteral("OvrArt")));
  comboSelect(cmbOvrArt, zkRBPDefs->OvrArter(), FFound.OvrArt);
}

// FbBusy is held while the edits are set, so the sum of shares is not worked out for each of them;
// tradslagShow runs once at the end, after the flag is cleared.
void TfrmInvPkt::fillMyrFjall() {
  FbBusy = true;
  const std::pair<const char *, const char *> texts[] = {{"edtMFHojd", "Hojd"},
                                                         {"edtMFGY", "GY"},
                                                         {"edtMFStamPY1", "MFStamPY1"},
                                                         {"edtMFStamPY2", "MFStamPY2"},
                                                         {"edtMFMLBalHojd", "MFMLBalH"}};
  for (auto [e, f] : texts) Edit(QString::fromUtf8(e))->setText(field(QString::fromUtf8(f)));
  for (auto [e, f] : kMFPlusFields) Edit(QString::fromUtf8(e))->setText(plusText(field(QString::fromUtf8(f))));
  // Gran and Tall are missing from kMFPlusFields because forest and lichen points use the same
  // fields with other edits. For the same reason shapeWrite writes them in the branch of each
  // kind.
  Edit(QStringLiteral("edtMFGran"))->setText(plusText(field(QStringLiteral("Gran"))));
  Edit(QStringLiteral("edtMFTall"))->setText(plusText(field(QStringLiteral("Tall"))));
  QString grass;
  // The raw texts are joined just to see whether one of them holds something. If so, grass cover
  // was recorded: the box is ticked and the edits still empty get "0". With stored values "", "5"
  // and "" the box is on and the edits show 0, 5 and 0.
  for (auto [e, f] : kMFGrassFields) {
    const QString v = field(QString::fromUtf8(f));
    grass += v;
    Edit(QString::fromUtf8(e))->setText(plusText(v));
  }
  for (auto [e, f] : kMFClassFields) {
    const QString v = field(QString::fromUtf8(f));
    Edit(QString::fromUtf8(e))->setText(v.isEmpty() ? QStringLiteral("0") : v);
  }
  cbMFStraVaxter->setChecked(!grass.isEmpty());
  if (!grass.isEmpty())
    for (const QString &e : kMFGrass)
      if (Edit(e)->text().isEmpty()) Edit(e)->setText(QStringLiteral("0"));
  // Two empty fields mean that drainage wasn't recorded, and the main box stays off. If at least
  // one has a value, the empty one counts as "0": an empty MFDikeTorv with MFDikeMin "1" gives the
  // main box on, peat off and mineral on.
  QString torv = field(QStringLiteral("MFDikeTorv")).trimmed(), min = field(QStringLiteral("MFDikeMin")).trimmed();
  cbMFMarkAvvattning->setChecked(!(torv + min).isEmpty());
  if (torv.isEmpty()) torv = QStringLiteral("0");
  if (min.isEmpty()) min = QStringLiteral("0");
  cbMFDikeTorv->setChecked(torv != QStringLiteral("0"));
  cbMFDikeMineral->setChecked(min != QStringLiteral("0"));
  FbBusy = false;
  tradslagShow();
}

void TfrmInvPkt::fillLav() {
  if (zkRBPDefs) comboSelect(cmbLavHKL, zkRBPDefs->HKLer(), zkRBPDefs->HKLer()->Find(field(QStringLiteral("HKL"))));
  cbLagProdBest->setChecked(zkWholeNumber(field(QStringLiteral("LagProdB"))) != 0);
  const std::pair<const char *, const char *> texts[] = {
      {"edtLavHojd", "Hojd"}, {"edtLavGY", "GY"}, {"edtLavStamHa", "StamHa"}, {"edtLavBalHojd", "BalHojd"}};
  for (auto [e, f] : texts) Edit(QString::fromUtf8(e))->setText(field(QString::fromUtf8(f)));
  const char *const tenthFields[5] = {"Lov", "Tall", "Gran", "Cont", "OvrBarr"};
  // The fields hold per cent and the edits hold tenths: a stored 70 is shown as 7, and shapeWrite
  // multiplies by ten again. The division is between integers, so a remainder is dropped and 75
  // also shows as 7.
  for (int i = 0; i < 5; ++i)
    Edit(kLavTenths[i])->setText(QString::number(zkWholeNumber(field(QString::fromUtf8(tenthFields[i]))) / 10));
  if (zkRBPDefs) comboSelect(cmbLavRisTyp, zkRBPDefs->RisTyper(), zkRBPDefs->RisTyper()->Find(field(QStringLiteral("RisArt"))));
  const std::pair<const char *, const char *> plus[] = {{"edtLavMarkLavAkt", "MarklavAkt"},
                                                        {"edtLavMLBlad", "MFMLBusk"},
                                                        {"edtLavMLRenlav", "MFMLRenlav"},
                                                        {"edtLavMLOvrBusk", "MFMLOBusk"}};
  for (auto [e, f] : plus) Edit(QString::fromUtf8(e))->setText(plusText(field(QString::fromUtf8(f))));
  for (int i = 0; i < 8; ++i) cbLavML[i]->setChecked(zkWholeNumber(field(QStringLiteral("MLArt%1").arg((i + 1) * 10))) != 0);
  QComboBox *hla[4] = {cmbLavHLATotalt, cmbLavHLAGarnlav, cmbLavHLAManlav, cmbLavHLASkagglav};
  for (int i = 0; i < 4; ++i) {
    // The stored number is used directly as the position in the list. A value outside the list
    // falls back to the first entry, and an empty list gets no selection.
    int pos = zkWholeNumber(field(QString::fromUtf8(kHLAFields[i])));
    if (pos < 0 || pos >= hla[i]->count()) pos = 0;
    hla[i]->setCurrentIndex(hla[i]->count() ? pos : -1);
  }
}

// Adds up the six species shares. 0 is accepted because it means that no shares were given;
// otherwise the sum should be 100. Shares of 60 and 40 show plain, 60 and 30 show "90 %" in red.
// It only informs, and ShapeSave relies on its own check.
void TfrmInvPkt::tradslagShow() {
  int sum = 0;
  for (const QString &e : kMFShares) sum += zkWholeNumber(Edit(e)->text());
  lblMFTradslag->setText(QString::number(sum) + QStringLiteral(" %"));
  const bool bad = sum != 0 && sum != 100;
  lblMFTradslag->setAutoFillBackground(bad);
  lblMFTradslag->setStyleSheet(bad ? QStringLiteral("background-color: #ff4040;") : QString());
}

// Brings the grass edits in line with the check box. Switching it off sets them to "0", and
// shapeWrite then stores empty texts instead, so the point reads as not recorded next time. In a
// read-only window the edits stay read-only whatever the box says, and their enabled state isn't
// touched.
void TfrmInvPkt::straVaxterClick() {
  const bool on = cbMFStraVaxter->isChecked();
  for (const QString &e : kMFGrass) {
    Edit(e)->setReadOnly(!(on && !FbReadOnly));
    if (!on) Edit(e)->setText(QStringLiteral("0"));
    FCaptions.value(e)->setEnabled(on);
    if (!FbReadOnly) Edit(e)->setEnabled(on);
  }
}

// The panel also needs an editable window, and a disabled panel disables the boxes inside it
// whatever their own state is. Switching drainage off clears both boxes, so ticking it again
// starts from none.
void TfrmInvPkt::markAvvattningClick() {
  const bool on = cbMFMarkAvvattning->isChecked();
  panMFMarkAvvattning->setEnabled(on && !FbReadOnly);
  cbMFDikeTorv->setEnabled(on);
  cbMFDikeMineral->setEnabled(on);
  if (!on) {
    cbMFDikeTorv->setChecked(false);
    cbMFDikeMineral->setChecked(false);
  }
}

// Applies the mode and fills the controls whose content depends on it. It needs the shape to be
// set already: without one it returns after the buttons and combos. The values are read from the
// shape's fields anew at each call.
void TfrmInvPkt::SetIsReadOnly(bool Value) {
  readOnlyTake(Value);
  btnKubera->setVisible(!FbReadOnly);
  btnSubImg->setVisible(!FbReadOnly);
  btnAddImg->setVisible(!FbReadOnly);
  // Offered only where the point's photo folder is at hand.
  btnAddImgGeoTag->setVisible(!FbReadOnly && !FsDir4GeoTag.isEmpty() && QDir(FsDir4GeoTag).exists());
  // cmbBetesTyp1 isn't in the list, so a type can still be typed there.
  if (!FbReadOnly)
    for (QComboBox *c : {cmbInvTyp, cmbRisTyp, cmbHKL, cmbMarkLav, cmbHangLav, cmbOvrArt, cmbLavHKL, cmbLavRisTyp,
                         cmbLavHLATotalt, cmbLavHLAGarnlav, cmbLavHLAManlav, cmbLavHLASkagglav}) {
      // A drop-down list: only listed entries; the current item stays.
      const int cur = c->currentIndex();
      c->setEditable(false);
      c->setCurrentIndex(cur);
    }
  if (!FShape) return;
  if (zkRBPDefs) {
    cbMFOrter->setChecked(TzkCodeTablesCtrls::CheckListBoxPopulate(*zkRBPDefs->Orter(), clbMFOrter,
                                                                   field(QStringLiteral("MFOrter")), !FbReadOnly));
    cbMFStorningar->setChecked(TzkCodeTablesCtrls::CheckListBoxPopulate(*zkRBPDefs->Storningar(), clbMFStorningar,
                                                                        field(QStringLiteral("MFStorn")), !FbReadOnly));
  }
  // The toggled handlers run only when a box changes state. If setChecked left it as it was, the
  // list would keep its former enabled state, so both are set here in any case.
  clbMFOrter->setEnabled(cbMFOrter->isChecked());
  clbMFStorningar->setEnabled(cbMFStorningar->isChecked());
  // A read-only window shows the coordinates stored in the fields. An editable one shows the first
  // point of the geometry, rounded to whole units, so 1234.6 shows as 1235. shapeWrite takes the
  // coordinates from these labels, so it is the rounded figures that get stored.
  if (FbReadOnly) {
    lblEW->setText(field(QStringLiteral("EW")));
    lblNS->setText(field(QStringLiteral("NS")));
  } else if (FShape->GetNumParts() > 0 && FShape->GetPartSize(0) > 0) {
    const TGIS_Point p = FShape->GetPoint(0, 0);
    lblEW->setText(QString::asprintf("%.0f", p.X));
    lblNS->setText(QString::asprintf("%.0f", p.Y));
  }
  edtInvUser->setText(field(QStringLiteral("InvAv")));
  QDate inv = FShape->FindField(QStringLiteral("InvDatum")) >= 0 ? FShape->GetFieldAsDateTime(QStringLiteral("InvDatum")).date()
                                                                 : QDate();
  // Second attempt for a date that is stored as text: the first ten characters are read, so
  // "2021-06-03 12:00" gives 3 June 2021.
  if (!inv.isValid()) inv = QDate::fromString(field(QStringLiteral("InvDatum")).left(10), QStringLiteral("yyyy-MM-dd"));
  const QString user = zkDefs ? zkDefs->UserName() : QString();
  if (FbReadOnly) {
    // QDateEdit ignores an invalid date and would go on showing that of the previous point. A
    // missing date therefore gets this fixed early day.
    dtpInvDate->setDate(inv.isValid() ? inv : QDate(1899, 12, 30));
    lblUpdCreInfo->setText(QStringLiteral("%1/%2").arg(field(QStringLiteral("AndrAv")), field(QStringLiteral("AndrDatum"))));
  } else {
    // A date that is missing or before 1980 counts as not yet inventoried: today and the current
    // user are proposed. With a later date both the date and the stored name are kept, so editing
    // an old point doesn't change who inventoried it.
    if (!inv.isValid() || inv.year() < 1980) {
      inv = QDate::currentDate();
      edtInvUser->setText(user);
    }
    dtpInvDate->setDate(inv);
    lblUpdCreInfo->setText(QStringLiteral("%1/%2").arg(DateText(QDate::currentDate()), user));
  }
  // Last, because setChecked in the fill methods doesn't send clicked. These calls bring the
  // dependent edits and boxes in line with the ticks and with the mode just set.
  straVaxterClick();
  markAvvattningClick();
}

// Handles the clicks on the button panel, the hint shown when an edit gets focus, the automatic
// volume, Enter as a step to the next field, and the key rules of the edits. Returning true
// swallows the event, so the control never sees that key.
bool TfrmInvPkt::eventFilter(QObject *Watched, QEvent *Event) {
  stampsHover(Watched, Event, lblUpdCreInfo,
              {QStringLiteral("SkapadAv"), QStringLiteral("SkapadDen"), QStringLiteral("AndrAv"),
               QStringLiteral("AndrDatum")});
  if (Watched == panButtons && Event->type() == QEvent::MouseButtonRelease) panButtonsClick();
  auto *edit = qobject_cast<QLineEdit *>(Watched);
  const TEdtRule rule = edit ? TEdtRule(edit->property("zkRule").toInt()) : erNone;
  if (edit && Event->type() == QEvent::FocusIn) {
    if (rule == erPercent || rule == erShare)
      StatusSet(QStringLiteral("Procent anges som ett tal från 0 till 100 (%) eller med \"+\" (0.01 - 0.49 %)"));
    else if (rule == erClass)
      StatusSet(QStringLiteral("0=0 % 1=1-24 % 2=25-75 % 3=76-100 %"));
    else if (rule == erTenths)
      StatusSet(QStringLiteral("Tiondel anges som ett tal från 0 till 10"));
    else if (rule == erMm)
      StatusSet(QStringLiteral("Millimeter anges som heltal"));
  }
  // Leaving the height edit calculates the volume only when there is none yet, so a volume the
  // user has typed isn't overwritten. With basal area or height empty, btnKuberaClick just reports
  // it.
  if (edit && Event->type() == QEvent::FocusOut && edit->objectName() == QStringLiteral("edtHojd") && !FbReadOnly &&
      zkWholeNumber(Edit(QStringLiteral("edtM3SkHa"))->text()) == 0)
    btnKuberaClick();
  if (Event->type() == QEvent::KeyPress) {
    auto *ke = static_cast<QKeyEvent *>(Event);
    const int key = ke->key();
    // Enter in the last edit of a tab page opens the next page instead of moving the focus. The
    // event is always consumed; otherwise the dialog could press its default button.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      const QString n = Watched->objectName();
      if (n == QStringLiteral("edtMFOBarrKT"))
        pcFjallMyr->setCurrentWidget(tsFjallMyrBuskSkikt);
      else if (n == QStringLiteral("edtMFVitMossaSV"))
        pcFjallMyr->setCurrentWidget(tsFjallMyrLavar);
      else if (n == QStringLiteral("edtMFBLTBuskLav"))
        pcFjallMyr->setCurrentWidget(tsFjallMyrFrivilligt);
      else
        focusNextChild();
      return true;
    }
    if (edit && !edit->isReadOnly() && (rule == erPercent || rule == erShare || rule == erMm)) {
      const QString t = ke->text();
      // Tested before the text rule below, because Backspace also produces a character and would
      // be swallowed there.
      if (key == Qt::Key_Backspace) return false;
      // "+" stands alone. The edit is emptied and the key is then let through, so it becomes the
      // only character. A digit typed after "+" clears it in the same way: "+" followed by 5 gives
      // "5", not "+5".
      if (t == QStringLiteral("+")) {
        edit->clear();
        return false;
      }
      if (t.size() == 1 && t[0].isDigit()) {
        if (edit->text().contains(u'+')) edit->clear();
        return false;
      }
      // Other keys that produce text are swallowed unless Ctrl is held, which leaves shortcuts
      // such as copy working. Keys without text, such as the arrows, pass.
      return !(ke->modifiers() & Qt::ControlModifier) && !t.isEmpty();
    }
    if (edit && !edit->isReadOnly() && rule == erClass) {
      const QString t = ke->text();
      // One key replaces the whole value, so nothing has to be selected or deleted first even
      // though the edit holds just one character. The key is consumed because setText has already
      // done its work. A plain Backspace is swallowed below, so the class isn't emptied that way.
      if (t.size() == 1 && t[0] >= u'0' && t[0] <= u'3') {
        edit->setText(t);
        return true;
      }
      return !(ke->modifiers() & Qt::ControlModifier) && (!t.isEmpty() || key == Qt::Key_Backspace);
    }
  }
  return TfrmShapeBase::eventFilter(Watched, Event);
}

// After the photos, the focus goes where work starts: Cancel when only reading, the plot number
// when the kind is known, and otherwise the list of kinds, opened at once because no other panel
// is shown until one is chosen.
void TfrmInvPkt::showEvent(QShowEvent *Event) {
  TfrmShapeBase::showEvent(Event);
  // A point made from a photo gets the photos of that folder taken near it.
  if (!FbReadOnly && !FsDir4GeoTag.isEmpty() && QDir(FsDir4GeoTag).exists()) btnAddImgGeoTagClick();
  if (FbReadOnly) {
    btnCancel->setFocus();
  } else if (FInvTyp != itNone) {
    edtYta->setFocus();
  } else {
    cmbInvTyp->setFocus();
    cmbInvTyp->showPopup();
  }
}

// Works only when both basal area and height are filled in. The formula is written to the status
// bar with its numbers, so the user can follow the result.
void TfrmInvPkt::btnKuberaClick() {
  const QString gy = Edit(QStringLiteral("edtGY"))->text().trimmed(), hojd = Edit(QStringLiteral("edtHojd"))->text().trimmed();
  if (gy.isEmpty() || hojd.isEmpty()) {
    StatusSet(QStringLiteral("Beräkning ej möjlig pga ofullständiga uppgifter"));
    return;
  }
  const int g = zkWholeNumber(gy), h = zkWholeNumber(hojd), v = Volume(g, h);
  QLineEdit *volume = Edit(QStringLiteral("edtM3SkHa"));
  const QString text = QString::number(v);
  // The edit would cut a longer figure to its width and the check then pass a wrong volume; the
  // edit is left empty so that no volume is saved until one is given.
  if (v < 0 || v > zkInvPktVolumeMax || text.size() > volume->maxLength()) {
    volume->clear();
    StatusSet(zkInvPktVolumeMessage());
    return;
  }
  volume->setText(text);
  StatusSet(QString::asprintf("Beräkning: %d * %d * 0.45 = %d M3SkHa", g, h, v));
}

// The whole map is redrawn, since the saved values may change how the point is drawn. Nothing
// happens without a layer or a viewer.
void TfrmInvPkt::closedAfterDone() {
  if (currentLayer() && zkDefs)
    if (TGIS_ViewerWnd *viewer = zkDefs->ViewerWnd()) viewer->InvalidateWholeMap();
}

// ---- checks

TzkInvPktRecord TfrmInvPkt::checkRecord() const {
  // Copies the controls into plain data, so the rules can run without knowing the widgets.
  // PageShow is the exception: through it a check can bring up the tab page with the faulty edit.
  // Found starts with the rows of the last fill or check.
  TzkInvPktRecord r;
  for (auto it = FEdits.cbegin(); it != FEdits.cend(); ++it) r.Edits.insert(it.key(), it.value()->text());
  for (auto it = FCaptions.cbegin(); it != FCaptions.cend(); ++it) r.Captions.insert(it.key(), it.value()->text());
  for (const QComboBox *cmb : checkCombos()) {
    TzkInvPktCombo &c = r.Combos[cmb->objectName()];
    c.Text = cmb->currentText();
    for (int i = 0; i < cmb->count(); ++i) {
      c.Items << cmb->itemText(i);
      c.Rows << cmb->itemData(i).toInt();
    }
  }
  r.KronTackningCaption = hdrMFKronTackning->text();
  r.StraVaxter = cbMFStraVaxter->isChecked();
  r.PageShow = [this](const QString &page) { pcFjallMyr->setCurrentWidget(pcFjallMyr->findChild<QWidget *>(page)); };
  r.Found = FFound;
  return r;
}

// Used both for reading into the record and for writing back from it. A combo missing here would
// be neither seen by the checks nor updated by them.
std::vector<QComboBox *> TfrmInvPkt::checkCombos() const {
  return {cmbRisTyp, cmbMarkLav, cmbHangLav, cmbOvrArt, cmbHKL, cmbLavHKL, cmbLavRisTyp,
          cmbLavHLATotalt, cmbLavHLAGarnlav, cmbLavHLAManlav, cmbLavHLASkagglav};
}

// Runs one check on a copy of the controls and puts the results back, whether it passes, fails or
// throws. The failure message is shown after the texts are back, so the focus lands on the
// corrected edit. An exception goes on to the caller once the results are kept.
bool TfrmInvPkt::runCheck(const std::function<bool(TzkInvPktRecord &)> &check) {
  TzkInvPktRecord r = checkRecord();
  bool ok = false;
  // What the check trimmed and found stays, also when a text is no number.
  const auto keep = [this, &r] {
    // Only texts that differ are set, so unchanged edits send no change signal and keep their
    // cursor. Combos are written only where the check flagged them as Written.
    for (auto it = r.Edits.cbegin(); it != r.Edits.cend(); ++it)
      if (QLineEdit *e = FEdits.value(it.key()); e && e->text() != it.value()) e->setText(it.value());
    for (QComboBox *cmb : checkCombos())
      if (const TzkInvPktCombo &c = r.Combos[cmb->objectName()]; c.Written) zkComboTextSet(cmb, c.Text);
    FFound = r.Found;
  };
  try {
    ok = check(r);
  } catch (...) {
    keep();
    throw;
  }
  keep();
  if (!ok) checkFailShow(r);
  return ok;
}

// The order matters because an edit that gets focus puts its own hint in the status bar through
// eventFilter. With FocusFirst the message comes afterwards and stays; without it the hint of the
// edit, if it has one, replaces the message.
void TfrmInvPkt::checkFailShow(const TzkInvPktRecord &r) {
  QWidget *focus = r.Focus.isEmpty() ? nullptr : findChild<QWidget *>(r.Focus);
  if (focus && r.FocusFirst) focus->setFocus();
  StatusSet(r.Status);
  if (focus && !r.FocusFirst) focus->setFocus();
}

// edtYta isn't in FEdits, so this check uses a small record of its own instead of runCheck. The
// text is written back before the failure is shown, as the rule may have changed it.
bool TfrmInvPkt::CheckYta() {
  TzkInvPktRecord r;
  r.Yta = edtYta->text();
  r.Name = lblName->text();
  const bool ok = zkInvPktCheckYta(r, currentLayer(), FCurrentUId);
  edtYta->setText(r.Yta);
  if (!ok) checkFailShow(r);
  return ok;
}

// Needs zkRBPDefs to exist. The order has to follow the members of TzkInvPktTables, since the
// values are assigned by position.
TzkInvPktTables TfrmInvPkt::checkTables() {
  return {zkRBPDefs->RisTyper(), zkRBPDefs->MarkLavar(), zkRBPDefs->HangLavar(),
          zkRBPDefs->OvrArter(), zkRBPDefs->HKLer(),     zkRBPDefs->HangLavAndelar()};
}

bool TfrmInvPkt::CheckSkog() {
  return runCheck([](TzkInvPktRecord &r) { return zkInvPktCheckSkog(r, checkTables()); });
}

bool TfrmInvPkt::CheckMyrFjall() { return runCheck(zkInvPktCheckMyrFjall); }

bool TfrmInvPkt::CheckLav() {
  return runCheck([](TzkInvPktRecord &r) { return zkInvPktCheckLav(r, checkTables()); });
}

// ---- saving

bool TfrmInvPkt::ShapeSave() {
  // From here the checks run one after another, and a failed one returns false before recordWrite
  // is reached, so the shape's fields are untouched. Nothing to save counts as success.
  if (saveSkipped()) return true;
  try {
    if (FInvTyp == itNone) {
      StatusSet(QStringLiteral("Typ av inventering måste anges"));
      cmbInvTyp->setFocus();
      return false;
    }
    if (lblName->text().isEmpty()) {
      // Only a lichen point may lie outside the grazing lands, and its name is then asked for.
      // Confirming an empty name stops the save. Cancelling doesn't: it goes on to CheckYta with
      // the name still empty.
      if (FInvTyp == itLav) {
        const TInputAnswer a = Questions().InputText(QStringLiteral("Punkten ligger ej inom något betesland."),
                                                     QStringLiteral("Ange ett namn för området:"), QString());
        if (a.Accepted && a.Text.trimmed().isEmpty()) return false;
        if (a.Accepted) lblName->setText(a.Text.trimmed());
      } else {
        StatusSet(QStringLiteral("Punkten måste ligga inom ett betesland"));
        return false;
      }
    }
    if (!CheckYta()) return false;
    edtInvUser->setText(edtInvUser->text().trimmed());
    if (edtInvUser->text().isEmpty()) {
      StatusSet(QStringLiteral("Inventerare måste anges"));
      edtInvUser->setFocus();
      return false;
    }
    QString betesTyp;
    // The box is unchanged while it names the first stored type, however its text reads (opening
    // its list shows the type as "code - name").
    const QStringList stored = zkCodeTokens(FsBetesTypStored);
    // Cuts "code - name" at the first " - " and keeps the code. A text without the separator is
    // used whole.
    const QString boxText = cmbBetesTyp1->currentText().section(QStringLiteral(" - "), 0, 0).trimmed();
    const TzkBetesTyp *shown = zkRBPDefs ? zkRBPDefs->BetesTyper()->Find(boxText) : nullptr;
    const bool unchanged = !stored.isEmpty() && (cmbBetesTyp1->currentText() == FsBetesTypShown ||
                                                 (shown && zkCodeSame(shown->Kod(), stored.first())));
    // The box shows one type, but the field may hold several codes. If the user left it alone, all
    // stored codes are kept: with "12 34" stored and 12 still in the box, "12 34" is written,
    // where reading the box would have lost 34. With a single code or a changed box the text is
    // read and checked.
    if (unchanged && stored.size() > 1)
      betesTyp = stored.join(QLatin1Char(' '));
    else if (!betesTypRead({cmbBetesTyp1}, betesTyp))
      return false;
    hdrBetesTyp->setText(QStringLiteral("Renbetestyp: %1").arg(betesTyp));
    // itNone was turned away at the top, so the last choice can only be itLav. These checks also
    // settle FFound, which shapeWrite needs, so they have to come before the write.
    const bool ok = FInvTyp == itSkog ? CheckSkog() : FInvTyp == itMyrFjall ? CheckMyrFjall() : CheckLav();
    if (!ok) return false;
    // shapeWrite stores the text held by FBeskrText, not the memo itself, so this step has to
    // precede it.
    if (!TzkBeskrTextMemo::Check(*FBeskrText, memoBeskr).isEmpty()) {
      StatusSet(QStringLiteral("Maximalt %1 (%2 angivna) tecken kan anges som beskrivning ...")
                    .arg(FBeskrText->MaxBeskrLength())
                    .arg(FBeskrText->AsString().size()));
      return false;
    }
    // The shape to fill comes as an argument from recordWrite, so the writing code must use shp
    // and not FShape.
    return recordWrite([&](TGIS_Shape &shp) { shapeWrite(shp, betesTyp); });
  } catch (const std::exception &e) {
    StatusSet(zkSaveFailText(e));
    return false;
  }
}

// Writes the common fields first and those of the kind afterwards. Several fields occur in both
// parts, so the order matters: for a lichen point StamHa first gets the forest edit and is then
// overwritten from edtLavStamHa. Moving the branch up would let the forest values win.
void TfrmInvPkt::shapeWrite(TGIS_Shape &shp, const QString &sBetesTyp) {
  auto set = [&shp](const QString &name, const QVariant &value) { zkFieldSet(shp, name, value); };
  auto text = [this](const char *e) { return Edit(QString::fromUtf8(e))->text(); };
  auto num = [&](const char *e) { return zkWholeNumber(text(e)); };
  auto strict = [&](const char *e) { return strictNumber(text(e)); };
  auto plus = [&](const char *e) { return plusNumber(text(e)); };
  auto coord = [](const QLabel *l) {
    // A label that reads as a number is stored as a number; any other text, including an empty
    // one, is stored as it stands.
    bool ok = false;
    const double d = l->text().toDouble(&ok);
    return ok ? QVariant(d) : QVariant(l->text());
  };
  // A code field from the row found; a field whose table has no row stays as it was.
  auto code = [&](const QString &name, const TzkCodeRow *row) {
    if (row) set(name, strictNumber(row->Kod()));
  };
  set(QStringLiteral("InvTyp"), QString::number(int(FInvTyp)));
  set(QStringLiteral("ID"), FiServerId);
  set(QStringLiteral("Namn"), lblName->text());
  set(QStringLiteral("EW"), coord(lblEW));
  set(QStringLiteral("NS"), coord(lblNS));
  set(QStringLiteral("Yta"), edtYta->text());
  set(QStringLiteral("BetesTyp"), sBetesTyp);
  set(QStringLiteral("BalHojd"), num("edtBalHojd"));
  code(QStringLiteral("MarklavArt"), FFound.MarkLav);
  set(QStringLiteral("HanglavAnd"), num("edtHangLav"));
  code(QStringLiteral("HanglavArt"), FFound.HangLav);
  code(QStringLiteral("RisArt"), FFound.RisTyp);
  code(QStringLiteral("OvrArt"), FFound.OvrArt);
  set(QStringLiteral("Lov"), strict("edtLov"));
  set(QStringLiteral("Cont"), strict("edtCont"));
  set(QStringLiteral("StamHa"), strict("edtStamHa"));
  set(QStringLiteral("M3SkHa"), strict("edtM3SkHa"));
  set(QStringLiteral("MFStamPY1"), plus("edtMFStamPY1"));
  set(QStringLiteral("MFStamPY2"), plus("edtMFStamPY2"));
  for (auto [e, f] : kMFPlusFields) set(QString::fromUtf8(f), plus(e));
  set(QStringLiteral("MFMLBalH"), strict("edtMFMLBalHojd"));
  // The fields starting with MFHLT are left out because lichen points take them from FFound.HLAKod
  // and mountain/mire points from edits, each in its own branch below. A forest point writes
  // neither, so what was stored stays.
  for (auto [e, f] : kMFClassFields)
    if (!QString::fromUtf8(f).startsWith(QStringLiteral("MFHLT"))) set(QString::fromUtf8(f), strict(e));
  set(QStringLiteral("MFOrter"), cbMFOrter->isChecked()
                                     ? TzkCodeTablesCtrls::FieldValueFromCheckListBox(*zkRBPDefs->Orter(), clbMFOrter)
                                     : QString());
  // With the box off the fields get empty text and not 0, which is how fillMyrFjall knows to leave
  // the box unticked. With it on, "+" is stored as "-1".
  for (auto [e, f] : kMFGrassFields)
    set(QString::fromUtf8(f), cbMFStraVaxter->isChecked() ? QVariant(QString::number(plus(e))) : QVariant(QString()));
  // Three states for each ditch field: empty for not recorded, "0" for no and "1" for yes. The
  // first two differ only through this main box.
  const bool dike = cbMFMarkAvvattning->isChecked();
  set(QStringLiteral("MFDikeTorv"), dike ? QString(cbMFDikeTorv->isChecked() ? "1" : "0") : QString());
  set(QStringLiteral("MFDikeMin"), dike ? QString(cbMFDikeMineral->isChecked() ? "1" : "0") : QString());
  set(QStringLiteral("MFStorn"),
      cbMFStorningar->isChecked()
          ? TzkCodeTablesCtrls::FieldValueFromCheckListBox(*zkRBPDefs->Storningar(), clbMFStorningar)
          : QString());

  // The felling class is stored by its letter code, which fits the field's two characters.
  const QString hkl = FFound.HKL ? FFound.HKL->Kod() : QString();
  // The branch sets what the kinds keep in shared fields. A lichen point enters its species in
  // tenths, so they are multiplied by ten: 7 becomes 70, the per cent scale of the other kinds.
  // Mountain/mire writes no felling class, so a stored one stays.
  if (FInvTyp == itSkog) {
    set(QStringLiteral("HKL"), hkl);
    set(QStringLiteral("Tall"), num("edtTall"));
    set(QStringLiteral("Gran"), num("edtGran"));
    set(QStringLiteral("GY"), num("edtGY"));
    set(QStringLiteral("Hojd"), num("edtHojd"));
    set(QStringLiteral("MarklavAkt"), num("edtMarkLavAkt"));
  } else if (FInvTyp == itLav) {
    set(QStringLiteral("HKL"), hkl);
    set(QStringLiteral("LagProdB"), cbLagProdBest->isChecked() ? 1 : 0);
    set(QStringLiteral("Hojd"), strict("edtLavHojd"));
    set(QStringLiteral("GY"), strict("edtLavGY"));
    set(QStringLiteral("StamHa"), strict("edtLavStamHa"));
    set(QStringLiteral("Lov"), 10 * strict("edtLavLov"));
    set(QStringLiteral("Tall"), 10 * num("edtLavTall"));
    set(QStringLiteral("Gran"), 10 * num("edtLavGran"));
    set(QStringLiteral("Cont"), 10 * strict("edtLavCont"));
    set(QStringLiteral("OvrBarr"), 10 * num("edtLavOvrBarr"));
    set(QStringLiteral("MarklavAkt"), plus("edtLavMarkLavAkt"));
    set(QStringLiteral("MFMLBusk"), plus("edtLavMLBlad"));
    set(QStringLiteral("MFMLRenlav"), plus("edtLavMLRenlav"));
    set(QStringLiteral("MFMLOBusk"), plus("edtLavMLOvrBusk"));
    set(QStringLiteral("BalHojd"), num("edtLavBalHojd"));
    for (int i = 0; i < 8; ++i) set(QStringLiteral("MLArt%1").arg((i + 1) * 10), cbLavML[i]->isChecked() ? 1 : 0);
    // Takes the codes found by the check, not the combos' positions.
    for (int i = 0; i < 4; ++i) set(QString::fromUtf8(kHLAFields[i]), FFound.HLAKod[i]);
  } else {
    set(QStringLiteral("Hojd"), strict("edtMFHojd"));
    set(QStringLiteral("GY"), strict("edtMFGY"));
    set(QStringLiteral("Gran"), plus("edtMFGran"));
    set(QStringLiteral("Tall"), plus("edtMFTall"));
    set(QStringLiteral("MFHLT"), strict("edtMFHLT"));
    set(QStringLiteral("MFHLTGarnL"), strict("edtMFHLTGarnLav"));
    set(QStringLiteral("MFHLTManL"), strict("edtMFHLTManLav"));
    set(QStringLiteral("MFHLTSkagL"), strict("edtMFHLTSkaggLav"));
  }

  // Skipped when the layer has no field for the description, as there is nowhere to put it.
  if (shp.FindField(FBeskrText->FldBaseName()) >= 0) FBeskrText->ShapeSet(shp, FBeskrText->AsString());
  if (currentLayer()) {
    // The list goes over with its removal marks, so this is the step where photos are attached or
    // removed for good. A message from it is shown, but the remaining fields are still written.
    const std::vector<TzkRBPInvImgEntry> entries = ImageEntries();
    const QString imgMsg = TzkRBPInvImgs::Store(lblName->text(), edtYta->text(), *currentLayer(), entries, &shp);
    if (!imgMsg.isEmpty()) StatusSet(imgMsg);
  }
  const QString user = zkDefs ? zkDefs->UserName() : QString();
  zkShapeStampsWrite(shp);
  set(QStringLiteral("InvAv"), edtInvUser->text());
  set(QStringLiteral("InvDatum"), dtpInvDate->date());
  set(QStringLiteral("AndrDatum"), QDateTime::currentDateTime());
  set(QStringLiteral("AndrAv"), user);
  // Without a chosen sameby the stored one stays; the editor does not start without one.
  if (TzkSameBy *by = zkRBPDefs->SameBy()) set(QStringLiteral("Sameby_Id"), by->IntId());
}

// ---- image panel

namespace {

// The list items themselves hold the state of the photos: the path, and whether the photo is
// marked for removal. Nothing is kept beside the list, so clearing it drops all pending marks.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kDeletedRole = Qt::UserRole + 2;

// An item without the mark counts as live, since missing data reads as false.
bool isLive(const QListWidgetItem *e) {
  return !e->data(kDeletedRole).toBool();
}

QString entryPath(const QListWidgetItem *e) {
  return e->data(kPathRole).toString();
}

} // namespace

// Plain distance in the map plane; the height is ignored. dLimit has the units of the coordinates,
// and the limit itself doesn't count as near: from (100, 100) to (130, 140) is exactly 50, which
// is not near for a limit of 50.
bool zkGeoTagNear(const TGIS_Point3D &Photo, const TGIS_Point &Pnt, double dLimit) {
  const double d = std::hypot(Photo.X - Pnt.X, Photo.Y - Pnt.Y);
  // A position that is not a number is not near anything.
  return std::isfinite(d) && d < dLimit;
}

void TfrmInvPkt::ImagesClear() {
  lvImg->clear();
}

// Rebuilds the list from what is stored, so photos added but not saved and removal marks are lost.
// Where the photos come from depends on the layer: a JSON layer with an OBJECTID field gets the
// server's attachments, any other layer the files found in its own folder by name and plot number.
void TfrmInvPkt::ImagesLoad() {
  ImagesClear();
  // Shows either the list or the text saying that there are no photos. It has to run on every way
  // out, also on the early return.
  auto shown = [this] {
    lvImg->setVisible(lvImg->count() > 0);
    lblNoImages->setVisible(lvImg->count() == 0);
  };
  TGIS_LayerVector *lay = FShape ? FShape->Layer() : nullptr;
  if (!FShape || !lay) {
    shown();
    return;
  }
  if (dynamic_cast<TGIS_LayerJSON *>(lay) && lay->FindField(QStringLiteral("OBJECTID")) >= 0) {
    // A point of the server's layer: the server's attachments.
    std::unique_ptr<TzkInvPktAttachmentsIntf> att =
        zkHook(zkInvPktHooks().ArcGISAttachmentsCreate, "ArcGISAttachmentsCreate")();
    if (att && !att->LayerURL().isEmpty()) {
      // The address of one point is that of the layer followed by its OBJECTID, so id 42 ends in
      // "/42". An attachment whose download gives no existing file is skipped, and the rest are
      // still shown.
      const QString url = att->LayerURL() + u'/' + FShape->GetFieldAsString(QStringLiteral("OBJECTID"));
      const int n = att->Load(url);
      for (int i = 0; i < n; ++i) {
        const QString file = att->DownLoad(att->IdAt(i));
        if (!file.isEmpty() && QFileInfo::exists(file)) ImageAdd(file, false);
      }
    }
  } else {
    TzkRBPInvImgs &imgs = RBPInvImgs();
    imgs.SearchFromNamnYta(QFileInfo(lay->Path()).absolutePath(), lblName->text(), edtYta->text().trimmed());
    for (int i = 0; i < imgs.Count(); ++i) ImageAdd(imgs.ItemsGet(i)->Path(), false);
  }
  shown();
}

// Lists a photo, or refreshes its entry when bRefresh is set. Files are compared by absolute path,
// so different ways of writing the same path give one entry. An unreadable file is still listed,
// with a grey square and a message in the status bar.
void TfrmInvPkt::ImageAdd(const QString &sPath, bool bRefresh) {
  const QString key = QFileInfo(sPath).absoluteFilePath();
  // A file marked for removal and attached again is kept: its mark goes, rather than the save
  // removing the file that a second entry attaches.
  QListWidgetItem *entry = nullptr, *marked = nullptr;
  // The search goes on past a marked entry, because a live one for the same file may follow and
  // has precedence. Only the first marked one is remembered.
  for (int i = 0; i < lvImg->count() && !entry; ++i) {
    QListWidgetItem *e = lvImg->item(i);
    if (QFileInfo(entryPath(e)).absoluteFilePath() != key) continue;
    if (isLive(e))
      entry = e;
    else if (!marked)
      marked = e;
  }
  if (entry && !bRefresh) return;  // a file is listed once
  if (!entry) entry = marked;
  // An item created with the list as parent is appended to it at once and belongs to it, so it
  // isn't deleted here.
  if (!entry) entry = new QListWidgetItem(lvImg);
  ImageCaptionSet(sPath, entry);
  QImageReader reader(sPath);
  // Turns the picture as its orientation tag says, so the thumbnail stands upright.
  reader.setAutoTransform(true);
  const QImage img = reader.read();
  QImage thumb(kThumbSize, kThumbSize, QImage::Format_RGB32);
  thumb.fill(Qt::lightGray);
  if (!img.isNull()) {
    // The whole picture fills the square; its proportions are not kept.
    thumb = img.scaled(kThumbSize, kThumbSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  } else {
    StatusSet(QStringLiteral("Bilden kan inte läsas: ") + QFileInfo(sPath).fileName());
  }
  entry->setIcon(QIcon(QPixmap::fromImage(thumb)));
  entry->setData(kPathRole, sPath);
  // This also revives an entry that was marked for removal; its caption and icon were set anew
  // above.
  entry->setData(kDeletedRole, false);
  entry->setToolTip(sPath);
}

// The file name without its last extension, so "a.b.jpg" gives "a.b", followed by the photo's
// direction in brackets if it has one. The direction is read from the metadata at each call, which
// is why lvImgDblClick calls this again after the viewer is confirmed.
void TfrmInvPkt::ImageCaptionSet(const QString &sPath, QListWidgetItem *Entry) {
  QString caption = QFileInfo(sPath).completeBaseName();
  TzkImageMetaData imd;
  imd.SetImageFileName(sPath);
  imd.Open();
  if (imd.Orientation() != imdNone) caption += QStringLiteral(" (") + imd.OrientationLbl() + u')';
  Entry->setText(caption);
}

void TfrmInvPkt::ImagesPick() {
  TFileQuestion q;
  q.Caption = QStringLiteral("Ange bild från inventering");
  q.Folder = FsKeptValue;
  q.Filter = QStringLiteral("Bilder|*.jpg;*.jpeg;*.png;*.bmp;*.gif;*.tif;*.tiff|Alla filer|*.*");
  q.MultiSelect = true;
  const TFileAnswer a = Questions().OpenFile(q);
  if (!a.Accepted || a.Files.isEmpty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The folder of the first chosen file is kept and offered as the starting folder next time.
  FsKeptValue = QFileInfo(a.Files.first()).absolutePath();
  for (const QString &f : a.Files) ImageAdd(f, false);
  lvImg->setVisible(lvImg->count() > 0);
  lblNoImages->setVisible(lvImg->count() == 0);
  QApplication::restoreOverrideCursor();
}

void TfrmInvPkt::ImagesMarkDeleted() {
  const QList<QListWidgetItem *> selected = lvImg->selectedItems();
  if (selected.isEmpty()) {
    StatusSet(QStringLiteral("Inga bilder markerade"));
    return;
  }
  // The files go only when the point is saved.
  for (QListWidgetItem *e : selected) {
    // The entry stays in the list with its path, so ImageEntries can report the removal when the
    // point is saved and ImageAdd can undo it if the file is attached again. Entries already
    // marked are passed over.
    if (!isLive(e)) continue;
    e->setData(kDeletedRole, true);
    e->setText(QStringLiteral("Raderad bild"));
    e->setIcon(QIcon());
  }
}

// Adds the photos of the folder whose position lies near the point. Files already listed are
// skipped by ImageAdd, so pressing the button after showEvent has run this adds no second copies.
void TfrmInvPkt::btnAddImgGeoTagClick() {
  if (!FShape || FShape->GetNumPoints() == 0 || FsDir4GeoTag.isEmpty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (!FsDir4GeoTag.endsWith(u'/')) FsDir4GeoTag += u'/';
  const TGIS_LayerVector *lay = FShape->Layer();
  std::shared_ptr<TGIS_CSCoordinateSystem> cs;
  // Distances in the system of the map that shows the point.
  auto usable = [](const std::shared_ptr<TGIS_CSCoordinateSystem> &c) { return c && !c->IsNone(); };
  // The viewer's coordinate system is preferred and the layer's own is the fallback. If neither is
  // usable, no distance can be worked out and no photo is added.
  if (lay) cs = lay->Viewer() && usable(lay->Viewer()->CS()) ? lay->Viewer()->CS() : lay->CS();
  if (!usable(cs)) cs.reset();
  const TGIS_Point at = FShape->GetFirstPoint();
  const QDir dir(FsDir4GeoTag);
  // QDir compares name filters without regard to case unless told otherwise, so files ending in
  // ".JPG" are found too.
  const QStringList files =
      dir.entryList({QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
  for (const QString &f : files) {
    TExif exif;
    exif.ReadFromFile(dir.filePath(f));
    if (!exif.ValidGeoTag() || !cs) continue;
    TGIS_Point3D pnt;
    // The photo's position is first converted to the map's system, since it can't be compared with
    // the point before that. A failed conversion leaves the photo out.
    if (zkExifMapPoint(exif, *cs, pnt) && zkGeoTagNear(pnt, at)) ImageAdd(dir.filePath(f), false);
  }
  lvImg->setVisible(lvImg->count() > 0);
  lblNoImages->setVisible(lvImg->count() == 0);
  QApplication::restoreOverrideCursor();
}

void TfrmInvPkt::lvImgDblClick() {
  QListWidgetItem *e = lvImg->currentItem();
  // Entries marked for removal don't open, and neither does a file that has disappeared in the
  // meantime.
  if (!e || !e->isSelected() || !isLive(e)) return;
  const QString path = entryPath(e);
  if (!QFileInfo::exists(path)) return;
  // Owned here until shown: a setter or a caption that throws frees it.
  auto viewer = std::make_unique<TfrmInvImages>(this);
  viewer->SetShape(FShape);
  viewer->SetPath(path);
  viewer->SetIsEditable(!FbReadOnly);
  if (FbReadOnly) {
    // Beside the point; it frees itself when closed.
    viewer.release()->show();
    return;
  }
  // Modal: kept until its answers are read.
  viewer->setAttribute(Qt::WA_DeleteOnClose, false);
  const int r = viewer->exec();
  // The caption depends on the answer, but the thumbnail doesn't: turning changes the file on disk
  // at once, so it is redrawn even after Cancel. It needs bRefresh, as ImageAdd otherwise returns
  // when the file is already listed.
  if (r == QDialog::Accepted) ImageCaptionSet(path, e);
  if (viewer->ImageRotated()) ImageAdd(path, true);
}

// Gives all entries in list order, with the second value true for those to be removed. Marked ones
// must not be left out, or the save wouldn't learn of the removal.
std::vector<TzkRBPInvImgEntry> TfrmInvPkt::ImageEntries() const {
  std::vector<TzkRBPInvImgEntry> out;
  for (int i = 0; i < lvImg->count(); ++i) {
    const QListWidgetItem *e = lvImg->item(i);
    out.push_back({entryPath(e), !isLive(e)});
  }
  return out;
}
