#include "plan/zkInvPktRules.h"

#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "plan/zkCodeTables.h"
#include "plan/zkPlanForm.h"
#include "platform/Exception.h"

const QStringList zkInvPktMFShares = {"edtMFFjallBjork", "edtMFBjork", "edtMFOLov", "edtMFGran", "edtMFTall", "edtMFOBarr"};
const QStringList zkInvPktMFCrown = {"edtMFFjallBjorkKT", "edtMFBjorkKT", "edtMFOLovKT", "edtMFGranKT", "edtMFTallKT", "edtMFOBarrKT"};
const QStringList zkInvPktMFGrass = {"edtMFSmalBlGras", "edtMFBredBlGras", "edtMFOvrStraVaxter"};
const QStringList zkInvPktLavTenths = {"edtLavLov", "edtLavTall", "edtLavGran", "edtLavCont", "edtLavOvrBarr"};
const std::vector<std::pair<const char *, const char *>> zkInvPktMFClassFields = {
    {"edtMFBL", "MFBL"},         {"edtMFBLBladLav", "MFBLBladL"},     {"edtMFBLBuskLav", "MFBLBuskL"},
    {"edtMFBLHangLav", "MFBLHangL"}, {"edtMFHLT", "MFHLT"},           {"edtMFHLTGarnLav", "MFHLTGarnL"},
    {"edtMFHLTManLav", "MFHLTManL"}, {"edtMFHLTSkaggLav", "MFHLTSkagL"}, {"edtMFBLT", "MFBLT"},
    {"edtMFBLTBladLav", "MFBLTBladL"}, {"edtMFBLTBuskLav", "MFBLTBuskL"}};

const int zkInvPktVolumeMax = 800;

int zkInvPktStrictNumber(const QString &s) {
  bool ok = false;
  const int v = zkWholeNumber(s, &ok);
  if (!ok) throw Exception(QStringLiteral("'%1' är inget giltigt heltal").arg(s));
  return v;
}

namespace {

const QString kP = QStringLiteral(" ska anges som %d - %d %%");
const QString kR = QStringLiteral(" ska anges i intervallet %d - %d");
const QString kSpeciesSum = QStringLiteral("Trädslagsfördelningen måste antingen vara 0 eller 100 %% - nuvarande är %d");

// The Delphi-style format of the messages: %d once or twice, %% for one per-cent sign.
QString fmt2(const QString &f, int a, int b) {
  QByteArray u = f.toUtf8();
  return QString::asprintf(u.constData(), a, b);
}
QString fmt1(const QString &f, int a) {
  QByteArray u = f.toUtf8();
  return QString::asprintf(u.constData(), a);
}

QString &edit(TzkInvPktRecord &r, const QString &sEdit) {
  const auto it = r.Edits.find(sEdit);
  if (it == r.Edits.end()) throw Exception(QStringLiteral("Okänt fält i fönstret: %1").arg(sEdit));
  return *it;
}

TzkInvPktCombo &combo(TzkInvPktRecord &r, const QString &sCombo) {
  const auto it = r.Combos.find(sCombo);
  if (it == r.Combos.end()) throw Exception(QStringLiteral("Okänt fält i fönstret: %1").arg(sCombo));
  return *it;
}

bool fail(TzkInvPktRecord &r, const QString &sMsg, const QString &sFocus = {}, bool bFocusFirst = false) {
  r.Status = sMsg;
  r.Focus = sFocus;
  r.FocusFirst = bFocusFirst;
  return false;
}

void pageShow(TzkInvPktRecord &r, const QString &sPage) {
  if (r.PageShow) r.PageShow(sPage);
}

// "+" (a share below half a per cent) passes; otherwise the trimmed text must lie in [iMin, iMax].
bool checkRange(TzkInvPktRecord &r, const QString &sEdit, int iMin, const QString &sFormat, int iMax) {
  QString &text = edit(r, sEdit);
  if (text.contains(u'+')) return true;
  const QString msg = fmt2(sFormat, iMin, iMax);
  text = text.trimmed();
  if (!text.isEmpty()) {
    const int v = zkInvPktStrictNumber(text);
    if (v >= iMin && v <= iMax) return true;
  }
  return fail(r, msg, sEdit, true);
}

const QString kVolume = QStringLiteral("Volym per hektar ska anges som %d - %d m3sk");

bool checkRangeR(TzkInvPktRecord &r, const QString &sEdit, int iMin, int iMax) {
  return checkRange(r, sEdit, iMin, r.Captions.value(sEdit) + kR, iMax);
}

bool checkRangeP(TzkInvPktRecord &r, const QString &sEdit) { return checkRange(r, sEdit, 0, r.Captions.value(sEdit) + kP, 100); }

bool checkSum(TzkInvPktRecord &r, const QStringList &Parts, const QString &sTotal, const QString &sCaption) {
  int sum = 0;
  for (const QString &p : Parts) sum += zkWholeNumber(edit(r, p));
  const int total = zkWholeNumber(edit(r, sTotal));
  if (!(sum == 0 && total > 0) && !(sum > 0 && total == 0) && sum >= total) return true;
  return fail(r, QStringLiteral("%1 %2").arg(sCaption, QStringLiteral(" felaktig relation summa och delvärden")));
}

bool checkShares(TzkInvPktRecord &r, const QStringList &Edits, bool bStrict, int iFactor, int iWhole) {
  int sum = 0;
  for (const QString &e : Edits) sum += bStrict ? zkInvPktStrictNumber(edit(r, e)) : zkWholeNumber(edit(r, e));
  if (sum == 0 || sum == iWhole) return true;
  return fail(r, fmt1(kSpeciesSum, sum * iFactor));
}

// A code-table combo: its item's row name or its trimmed text, looked up in the table.
template <typename Table, typename Row>
bool checkCode(TzkInvPktRecord &r, const QString &sCombo, const Table *table, const Row *&Row_, const QString &sEmpty,
               const QString &sWrong) {
  TzkInvPktCombo &cmb = combo(r, sCombo);
  QString t = cmb.Text.trimmed();
  const int item = int(cmb.Items.indexOf(t));
  if (item >= 0) {
    const int row = cmb.Rows.value(item);
    if (row >= 0 && row < table->Count()) t = table->ItemsGet(row)->Namn();
  }
  cmb.Text = t;
  cmb.Written = true;
  Row_ = t.isEmpty() ? nullptr : table->Find(t);
  if (!Row_) return fail(r, t.isEmpty() ? sEmpty : sWrong, sCombo);
  return true;
}

bool checkHKL(TzkInvPktRecord &r, const QString &sCombo, const TzkHKLer *table) {
  if (combo(r, sCombo).Text.trimmed().isEmpty()) {
    r.Found.HKL = nullptr;
    return true;
  }
  const TzkHKL *row = nullptr;
  if (!checkCode(r, sCombo, table, row, {}, QStringLiteral("Felaktig huggningsklass angiven"))) return false;
  r.Found.HKL = row;
  combo(r, sCombo).Text = row->Namn();
  return true;
}

bool checkHangLavKlass(TzkInvPktRecord &r, const QString &sCombo, const TzkHangLavAndelar *table, int &iKod) {
  const TzkInvPktCombo &cmb = combo(r, sCombo);
  const int item = int(cmb.Items.indexOf(cmb.Text.trimmed()));
  const int row = item >= 0 ? cmb.Rows.value(item) : -1;
  if (row < 0 || row >= table->Count()) return fail(r, QStringLiteral("Hänglavandel måste anges"), sCombo);
  iKod = table->ItemsGet(row)->KodNum();
  return true;
}

} // namespace

bool zkInvPktCheckYta(TzkInvPktRecord &r, TGIS_LayerVector *layer, std::int64_t iUid) {
  r.Yta = r.Yta.trimmed();
  if (r.Yta.isEmpty()) return fail(r, QStringLiteral("Yta måste anges"), QStringLiteral("edtYta"));
  if (!layer) return true;
  for (TGIS_Shape *shp : layer->Loop()) {
    if (shp->GetFieldAsString(QStringLiteral("Namn")).compare(r.Name, Qt::CaseInsensitive) != 0 ||
        shp->GetFieldAsString(QStringLiteral("Yta")).compare(r.Yta, Qt::CaseInsensitive) != 0)
      continue;
    if (shp->Uid() == iUid) return true;
    return fail(r,
                QStringLiteral("Det finns redan en punkt med namnet %1 %2")
                    .arg(shp->GetFieldAsString(QStringLiteral("Namn")), shp->GetFieldAsString(QStringLiteral("Yta"))),
                QStringLiteral("edtYta"));
  }
  return true;
}

bool zkInvPktCheckSkog(TzkInvPktRecord &r, const TzkInvPktTables &t) {
  const TzkCodeRow *ris = nullptr, *mark = nullptr, *hang = nullptr, *ovr = nullptr;
  if (!checkCode(r, QStringLiteral("cmbRisTyp"), t.RisTyper, ris, QStringLiteral("Ristyp måste anges"),
                 QStringLiteral("Felaktig ristyp angiven")))
    return false;
  if (!checkRange(r, QStringLiteral("edtMarkLavAkt"), 0, QStringLiteral("Täckningsgrad  ska anges som %d - %d %%"), 100) ||
      !checkRange(r, QStringLiteral("edtBalHojd"), 0, QStringLiteral("Bålhöjd ska anges som %d - %d mm"), 300))
    return false;
  if (!checkCode(r, QStringLiteral("cmbMarkLav"), t.MarkLavar, mark, QStringLiteral("Dominerande marklav måste anges"),
                 QStringLiteral("Felaktig dominerande marklav angiven")))
    return false;
  if (!checkRange(r, QStringLiteral("edtHangLav"), 0, QStringLiteral("Andel hänglav  ska anges som %d - %d %%"), 100)) return false;
  if (!checkCode(r, QStringLiteral("cmbHangLav"), t.HangLavar, hang, QStringLiteral("Dominerande hänglav måste anges"),
                 QStringLiteral("Felaktig dominerande hänglav angiven")))
    return false;
  if (!checkCode(r, QStringLiteral("cmbOvrArt"), t.OvrArter, ovr, QStringLiteral("Övrig art måste anges"),
                 QStringLiteral("Felaktig övrig art angiven")))
    return false;
  r.Found.RisTyp = ris;
  r.Found.MarkLav = mark;
  r.Found.HangLav = hang;
  r.Found.OvrArt = ovr;
  if (!checkHKL(r, QStringLiteral("cmbHKL"), t.HKLer)) return false;
  if (!checkRange(r, QStringLiteral("edtTall"), 0, QStringLiteral("Tallandel  ska anges som %d - %d %%"), 100) ||
      !checkRange(r, QStringLiteral("edtGran"), 0, QStringLiteral("Granandel  ska anges som %d - %d %%"), 100) ||
      !checkRange(r, QStringLiteral("edtLov"), 0, QStringLiteral("Lövandel  ska anges som %d - %d %%"), 100) ||
      !checkRange(r, QStringLiteral("edtCont"), 0, QStringLiteral("Contortaandel  ska anges som %d - %d %%"), 100))
    return false;
  if (!checkShares(r, {"edtTall", "edtGran", "edtLov", "edtCont"}, true, 1, 100)) return false;
  return checkRange(r, QStringLiteral("edtStamHa"), 0, QStringLiteral("Stammar per ha  ska anges i intervallet %d - %d"), 20000) &&
         checkRange(r, QStringLiteral("edtGY"), 0, QStringLiteral("Grundyta per ha ska anges som %d - %d m2"), 50) &&
         checkRange(r, QStringLiteral("edtHojd"), 0, QStringLiteral("Höjd ska anges som %d - %d m"), 50) &&
         checkRange(r, QStringLiteral("edtM3SkHa"), 0, kVolume, zkInvPktVolumeMax);
}

QString zkInvPktVolumeMessage() { return fmt2(kVolume, 0, zkInvPktVolumeMax); }

bool zkInvPktCheckMyrFjall(TzkInvPktRecord &r) {
  pageShow(r, QStringLiteral("tsFjallMyrTradSkikt"));
  if (!checkRangeR(r, QStringLiteral("edtMFHojd"), 0, 50) || !checkRangeR(r, QStringLiteral("edtMFGY"), 0, 50) ||
      !checkRangeR(r, QStringLiteral("edtMFStamPY1"), 0, 9999) || !checkRangeR(r, QStringLiteral("edtMFStamPY2"), 0, 9999))
    return false;
  for (const QString &e : zkInvPktMFShares)
    if (!checkRangeP(r, e)) return false;
  if (!checkShares(r, zkInvPktMFShares, false, 1, 100)) return false;
  if (!checkRangeP(r, QStringLiteral("edtMFKronTackning"))) return false;
  for (const QString &e : zkInvPktMFCrown)
    if (!checkRangeP(r, e)) return false;
  if (!checkSum(r, zkInvPktMFCrown, QStringLiteral("edtMFKronTackning"), r.KronTackningCaption)) return false;
  pageShow(r, QStringLiteral("tsFjallMyrBuskSkikt"));
  for (const char *e : {"edtMFBT", "edtMFDvargBjorkBT", "edtMFVidenBT", "edtMFEnBT", "edtMFOvrBuskBT", "edtMFFT",
                        "edtMFOrmbunkFT", "edtMFOrterFT", "edtMFStraVaxtFT", "edtMFVidenFT", "edtMFRisFT", "edtMFSVT",
                        "edtMFMineralSV", "edtMFStenSV", "edtMFBlockSV", "edtMFHallSV", "edtMFVegFrSV", "edtMFVitMossaSV"})
    if (!checkRangeP(r, QString::fromUtf8(e))) return false;
  pageShow(r, QStringLiteral("tsFjallMyrLavar"));
  for (const char *e : {"edtMFML", "edtMFMLBlad", "edtMFMLRenlav", "edtMFMLOvrBusk"})
    if (!checkRangeP(r, QString::fromUtf8(e))) return false;
  if (!checkRangeR(r, QStringLiteral("edtMFMLBalHojd"), 0, 300)) return false;
  for (auto [e, f] : zkInvPktMFClassFields)
    if (!checkRangeR(r, QString::fromUtf8(e), 0, 3)) return false;
  pageShow(r, QStringLiteral("tsFjallMyrFrivilligt"));
  if (r.StraVaxter)
    for (const QString &e : zkInvPktMFGrass)
      if (!checkRangeP(r, e)) return false;
  return true;
}

bool zkInvPktCheckLav(TzkInvPktRecord &r, const TzkInvPktTables &t) {
  if (!checkHKL(r, QStringLiteral("cmbLavHKL"), t.HKLer)) return false;
  if (!checkRangeR(r, QStringLiteral("edtLavHojd"), 0, 50) || !checkRangeR(r, QStringLiteral("edtLavGY"), 0, 50) ||
      !checkRangeR(r, QStringLiteral("edtLavStamHa"), 0, 20000))
    return false;
  const char *const tenths[5] = {"Lövandel", "Tallandel", "Granandel", "Contortaandel", "Övr barrandel"};
  for (int i = 0; i < 5; ++i)
    if (!checkRange(r, zkInvPktLavTenths[i], 0, QString::fromUtf8(tenths[i]) + QStringLiteral(" ") + kR, 10)) return false;
  if (!checkShares(r, zkInvPktLavTenths, true, 10, 10)) return false;
  const TzkCodeRow *ris = nullptr;
  if (!checkCode(r, QStringLiteral("cmbLavRisTyp"), t.RisTyper, ris, QStringLiteral("Ristyp måste anges"),
                 QStringLiteral("Felaktig ristyp angiven")))
    return false;
  r.Found.RisTyp = ris;
  for (const char *e : {"edtLavMarkLavAkt", "edtLavMLBlad", "edtLavMLRenlav", "edtLavMLOvrBusk"})
    if (!checkRangeP(r, QString::fromUtf8(e))) return false;
  if (!checkRange(r, QStringLiteral("edtLavBalHojd"), 0, QStringLiteral("Bålhöjd ska anges som %d - %d mm"), 300)) return false;
  const char *const hla[4] = {"cmbLavHLATotalt", "cmbLavHLAGarnlav", "cmbLavHLAManlav", "cmbLavHLASkagglav"};
  for (int i = 0; i < 4; ++i)
    if (!checkHangLavKlass(r, QString::fromUtf8(hla[i]), t.HangLavAndelar, r.Found.HLAKod[i])) return false;
  return true;
}
