/*
 * Turns one sameby's plan tree into a PDF with a section for the routes and a section for the
 * sub-stretches and measures. Prepare flattens the tree into FRows, and SaveAsPDF hands savePDF
 * two callbacks: one designs the bands, the other shares out the row numbers as band items and
 * lists the sections. While a band prints, its handler turns the item back into a row and fills
 * the labels, or suppresses the band for deleted objects. Prepare has to run first, and the plan's
 * objects must stay alive until the file is written, since the rows hold plain pointers.
 */
#include "modules/tkp_rbpis/zkTKPReport.h"

#include "core/zkDefs.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"
#include "modules/tkp_rbpis/zkTKPCodes.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "modules/tkp_rbpis/zkTKPPlan.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QLocale>

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

const char *const kTKPInfo =
    "Planen avser den körning som är undantagen från terrängkörningsförbudet på barmark enligt "
    "Terrängkörningsförordningens 1 § punkt 4.\n\nSamebyn äger och ansvarar för de anläggningar som tas fram med "
    "statliga medel och som redovisas i denna plan.";
const char *const kTKPSyfte =
    "Terrängkörningsplanens övergripande syfte är att begränsa skador på våtmarker orsakade av barmarkskörning, detta "
    "genom kanalisering och god planering av färdstråk. Planen är samebyns egna dokument, men för åtgärder kan det "
    "t.ex. behövas samråd och tillstånd enligt gällande lagstiftning. Den ursprungliga terrängkörningsplanen, "
    "\"huvuddokumentet\", har tagits fram med stöd av statliga medel";
const char *const kBasLedInfo =
    "Planen beskriver i stora drag samebyns färd inom åretruntmarkerna. Dessa färdstråk är inte markerade i "
    "terrängen och kommer fortsättningsvis att benämnas \u201Dbasled\u201D i samebyns terrängkörningsplan.";

template <class List>
QString prioLines(List *l) {
  // Starts at item 1, so the list's first item, the one a new route gets as its default, is left
  // out of the printed criteria. A list of four items gives three lines; a null list gives an
  // empty text.
  QStringList lines;
  for (int i = 1; l && i < l->Count(); ++i) lines << l->Items(i)->TxtInfo();
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

// Defined here so that the header can do with a forward declaration of the section types.
struct TfrmTKPReport::Sections {
  TzkRepSection repSameBy{QStringLiteral("repSameBy"), QPageLayout::Portrait};
  TzkRepSection repStrackor{QStringLiteral("repStrackor"), QPageLayout::Portrait};
};

TfrmTKPReport::TfrmTKPReport() : TzkPlanModuleReportOf(180, 8, QStringLiteral("TKPFeature.jpg"), 30) {}
// Must stand in this file: the unique_ptr to Sections can only be destroyed where Sections is a
// complete type.
TfrmTKPReport::~TfrmTKPReport() = default;

bool TfrmTKPReport::Prepare(TzkTKPSameBy *sb) {
  // Writes the rows depth first: a route, its first sub-stretch, that stretch's measures, then the
  // next stretch. A route with one stretch and two measures gives four rows. A null sameby leaves
  // the list empty and still returns true.
  FSameBy = sb;
  FRows.clear();
  for (int i = 0; sb && i < sb->BasLedCount(); ++i) {
    TzkTKPBasLed *led = sb->BaslederGet(i);
    FRows.push_back({led, nullptr, nullptr});
    for (int j = 0; j < led->StrackaCount(); ++j) {
      TzkTKPStracka *str = led->StrackorGet(j);
      FRows.push_back({led, str, nullptr});
      for (int k = 0; k < str->AtgCount(); ++k) FRows.push_back({led, str, str->AtgarderGet(k)});
    }
  }
  return true;
}

// ---- the design

void TfrmTKPReport::design() {
  // Fresh sections on each run, so that a second export does not add the bands twice.
  FSections = std::make_unique<Sections>();
  TzkTKPDefs *defs = GetTKPDefs();
  TzkRepSection &s = FSections->repSameBy;
  const double bw = s.DesignBandWidth();
  memo(*s.AddBand(QStringLiteral("TitleBand1"), 24), QStringLiteral("lblTKPInfo"), QRectF(0, 4, bw, 16), S(kTKPInfo));
  memo(*s.AddBand(QStringLiteral("TitleBand1Syfte"), 24), QStringLiteral("lblTKPSyfte"), QRectF(0, 8, bw, 16),
       S(kTKPSyfte));
  memo(*s.AddBand(QStringLiteral("TitleBand1BasLed"), 30), QStringLiteral("hdrBasLedInfo"), QRectF(0, 12, bw, 18),
       S("Basleder"), 12, true);
  memo(*s.AddBand(QStringLiteral("TitleBand1BasLedInfo"), 24), QStringLiteral("lblBasLedInfo"), QRectF(0, 4, bw, 16),
       S(kBasLedInfo));
  memo(*s.AddBand(QStringLiteral("TitleBand1Prio"), 28), QStringLiteral("hdrPrio"), QRectF(0, 10, bw, 16),
       S("Varje basled får en prioritet utifrån summan av följande tre kategorier:"), 10, true);
  // The order follows Prio1 to Prio3, the same as the criteria in the route band below.
  const std::vector<std::pair<const char *, QString>> prios{
      {"Användning / belastning:", prioLines(defs->Prio1s())},
      {"Känslighet, natur och miljö:", prioLines(defs->Prio2s())},
      {"Förekomst av skador:", prioLines(defs->Prio3s())}};
  for (size_t i = 0; i < prios.size(); ++i) {
    TzkRepBand *b = s.AddBand(QStringLiteral("TitleBand1Prio%1").arg(i + 1), 40);
    b->AddLabel(QStringLiteral("hdr1Prio%1").arg(i + 1), QRectF(0, 4, bw, 16), S(prios[i].first), 10, true);
    memo(*b, QStringLiteral("lbl1Prio%1").arg(i + 1), QRectF(16, 22, bw - 16, 16), prios[i].second);
  }

  // This band must remain the last one of the section, because SaveAsPDF gives the route rows to
  // Bands.back().
  TzkRepBand *led = s.AddBand(QStringLiteral("bandBasLed1"), 124);
  led->PerItem = true;
  led->FrameTop = true;
  led->AddLabel(QStringLiteral("lblBasLed"), QRectF(0, 6, bw - 330, 20), QString(), 12, true);
  led->AddLabel(QStringLiteral("lblBasLedLength"), QRectF(bw - 320, 6, 320, 16), QString(), 9, false,
                Qt::AlignRight | Qt::AlignVCenter);
  led->AddLabel(QStringLiteral("lblBasLedChange"), QRectF(bw - 320, 22, 320, 16), QString(), 8, false,
                Qt::AlignRight | Qt::AlignVCenter);
  const char *const heads[] = {"Syfte:", "Säsong:", "Prioritet:"};
  const char *const fields[] = {"lblSyfte", "lblSasong", "lblPrio"};
  const char *const crit[] = {"Användning / belastning:", "Känslighet, natur och miljö:", "Förekomst av skador:"};
  for (int i = 0; i < 3; ++i) {
    led->AddLabel(QStringLiteral("hdrBasLed%1").arg(i), QRectF(0, 42 + 18 * i, 80, 18), S(heads[i]), 10, true);
    led->AddLabel(QString::fromLatin1(fields[i]), QRectF(84, 42 + 18 * i, 220, 18), QString());
    led->AddLabel(QStringLiteral("hdrPrio%1").arg(i + 1), QRectF(320, 42 + 18 * i, 220, 18), S(crit[i]), 10, true);
    led->AddLabel(QStringLiteral("lblPrio%1").arg(i + 1), QRectF(544, 42 + 18 * i, 40, 18), QString());
  }
  memo(*led, QStringLiteral("lblbasLedBeskr"), QRectF(0, 100, bw, 18), QString());
  led->BeforePrint = [this](TzkRepBand &b, const QString &item, bool &print) { bandBasLedBeforePrint(b, item, print); };

  TzkRepSection &r = FSections->repStrackor;
  // The order of these three columns is the order in which bandStrackaBeforePrint passes its
  // values to stretchBandFill.
  TzkRepBand *str = stretchBand(r, S(" Delsträcka "),
                                {{S("Säsong:"), QStringLiteral("lblSasong2")},
                                 {S("Bredd (m):"), QStringLiteral("lblBredd2")},
                                 {S("Hydrologi:"), QStringLiteral("lblHydro2")}});
  str->BeforePrint = [this](TzkRepBand &b, const QString &item, bool &print) { bandStrackaBeforePrint(b, item, print); };
  // Every sub-stretch starts a page of its own, its measures following it.
  str->AfterPrint = [this](TzkRepBand &, bool) {
    for (size_t i = FiCurrent + 1; i < FRows.size(); ++i) {
      if (FRows[i].Atg || !FRows[i].Stracka) continue;
      if (!gone(FRows[i].Stracka)) FSections->repStrackor.NewPage();
      break;
    }
  };
  pageFooter(s, S("TerrängKörningsPlan (TKP)"));
  pageFooter(r, S("TerrängKörningsPlan (TKP)"));
}

// ---- the bands

void TfrmTKPReport::bandBasLedBeforePrint(TzkRepBand &b, const QString &item, bool &print) {
  // The item is an index into FRows written as text by SaveAsPDF.
  const size_t i = item.toULongLong();
  // An index past the end becomes a null route. The lines after the check dereference the route,
  // so the check is what must turn away null as well as deleted routes.
  TzkTKPBasLed *led = i < FRows.size() ? FRows[i].Led : nullptr;
  if (gone(led)) {
    print = false;
    return;
  }
  b.Find(QStringLiteral("lblBasLed"))->Text = QStringLiteral("%1: %2").arg(S("Basled"), led->Name());
  b.Find(QStringLiteral("lblSyfte"))->Text = led->Syfte() ? led->Syfte()->Txt() : QString();
  b.Find(QStringLiteral("lblSasong"))->Text = led->Sasong() ? led->Sasong()->Txt() : QString();
  b.Find(QStringLiteral("lblPrio"))->Text = QString::number(led->Prio());
  const TzkTKPBasLedPrio *p[] = {led->Prio1(), led->Prio2(), led->Prio3()};
  for (int k = 0; k < 3; ++k)
    b.Find(QStringLiteral("lblPrio%1").arg(k + 1))->Text = QString::number(tkpCodeOf(p[k]));
  b.Find(QStringLiteral("lblbasLedBeskr"))->Text = led->Beskr();
  b.Find(QStringLiteral("lblBasLedLength"))->Text = led->LengthText();
  b.Find(QStringLiteral("lblBasLedChange"))->Text = led->ChangeString();
}

void TfrmTKPReport::bandStrackaBeforePrint(TzkRepBand &b, const QString &item, bool &print) {
  // Kept in a member because the band's AfterPrint goes on from this row.
  FiCurrent = item.toULongLong();
  const TRow row = FiCurrent < FRows.size() ? FRows[FiCurrent] : TRow{};
  // The object the band is about: the measure if the row has one, otherwise the sub-stretch
  // itself.
  TzkFeature *obj = row.Atg ? static_cast<TzkFeature *>(row.Atg) : row.Stracka;
  // The parents are tested too, so a measure that is not deleted itself still disappears when its
  // sub-stretch or route is deleted.
  if (gone(obj) || gone(row.Stracka) || gone(row.Led)) {
    print = false;
    return;
  }
  QString title = QStringLiteral("%1: %2  %3: %4").arg(S("Basled"), row.Led->Name(), S("Delsträcka"), row.Stracka->Name());
  if (row.Atg) title += QStringLiteral("  %1: %2").arg(S("Åtgärd"), row.Atg->DisplayName());
  // Season, width and hydrology come from the sub-stretch in measure rows as well; only the title,
  // the execution fields and the object passed along differ.
  const TzkTKPStracka *st = row.Stracka;
  stretchBandFill(b, obj, title,
                  {st->Sasong() ? st->Sasong()->Txt() : QString(), QString::number(st->Bredd()),
                   st->Hydrologi() ? st->Hydrologi()->Txt() : QString()},
                  row.Atg != nullptr, row.Atg && row.Atg->Utford(), row.Atg ? row.Atg->UtfordDen() : QDateTime());
}

// ---- the file

bool TfrmTKPReport::SaveAsPDF(const QString &sPath) {
  return savePDF(sPath, QStringLiteral("TKP"), S("TKP, sammanställning"), [this] { design(); },
                 [this](TzkRepComposite &c) {
                   QString user;
                   // LastChange fills user as a side effect, so it has to run before the subject
                   // is put together. Without a sameby both parts stay empty.
                   const QString when = FSameBy ? FSameBy->LastChange(user) : QString();
                   const QString subject = S("Planen senast ändrad %1 av %2").arg(when, user);
                   const QString title = S("TerrängKörningsPlan (TKP), ") + (FSameBy ? FSameBy->DisplayName() : QString());
                   QStringList items, rowsStr;
                   // Shares out the row numbers: rows without a sub-stretch go to the route
                   // section, the others to the stretch section. For route, stretch, measure,
                   // route the lists become 0, 3 and 1, 2.
                   for (size_t i = 0; i < FRows.size(); ++i) {
                     if (!FRows[i].Stracka) items << QString::number(i);
                     else rowsStr << QString::number(i);
                   }
                   FSections->repSameBy.Bands.back()->Items = items;
                   FSections->repStrackor.Bands.back()->Items = rowsStr;
                   // The composite gets plain pointers to the sections, which FSections owns, so
                   // FSections may not be replaced while the file is being written.
                   for (TzkRepSection *rep : {&FSections->repSameBy, &FSections->repStrackor}) {
                     pageHeader(*rep, title, subject);
                     rep->Paper = QPageSize(QPageSize::A4);
                     c.Reports.push_back(rep);
                   }
                 });
}
