/*
 * Flattens one sameby into FRows and prints it through three sections: routes, stretches with
 * their measures, and facilities. Prepare has to come first; SaveAsPDF then designs the sections
 * and hands each one its row numbers as text items, and the BeforePrint handlers turn an item back
 * into a row to fill the labels. The row number is the only link between a printed band and its
 * object, so FRows must stay unchanged until the rendering is done. FiCurrent carries the row of
 * the stretch band from its BeforePrint to its AfterPrint handler.
 */
#include "modules/tkp_rbpis/zkRBPISReport.h"

#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "modules/tkp_rbpis/zkRBPISCodes.h"
#include "modules/tkp_rbpis/zkRBPISDefs.h"

#include <algorithm>

namespace {

// The texts are UTF-8 literals; decoding them explicitly keeps å, ä and ö right whatever the
// system's 8-bit encoding is.
QString rbText(const char *utf8) { return QString::fromUtf8(utf8); }

const char *const kRBPISSyfte =
    "Mina anläggningar är samebyns egen dokumentation av den infrastruktur som används för renskötseln - i dagsläget "
    "flyttleder och fasta anläggningar. Motsvarande teman finns med i Rezuzudovad publika Vazaveza.";
const char *const kFlyttLedInfo =
    "Via flyttleder sker förflyttningar av hjordarna mellan olika årstidsland. Flyttlederna kan vara röjda eller "
    "särskilt iordningställda. I flertalet fall är de dock helt omarkerade och utgörs av naturligt avgränsade stråk i "
    "topografin, ex myrstråk, isbelagda sjöar och vattendrag osv. Någon generell minsta bredd på leden anges inte, den "
    "är säkrare ju bredare den är. Leden bör vara flera hundra meter bred och skogspartier med begränsad sikt måste "
    "avlösas av öppna avsnitt, myrar, isbelagda sjöar osv. Där hjorden återigen kan tryckas in från sidorna. Vissa "
    "leder används regelbundet och andra mer sällan. De flyttleder som används ofta är viktigast men även en "
    "tillfälligt nyttjad led kan vara viktig och kanske oumbärlig ett år då förhållandena är sådana att alternativa "
    "flyttvägar saknas. På en karta får en led en representation av symbolsättningen, det är då viktigt att tänka på "
    "att leden har en diffus utbredning och inte är exakt avgränsad. Bredden på leden varierar enligt ovan.";
const char *const kAnlaggInfo =
    "Rennäringens fasta anläggningar är till exempel renvaktarstugor, kåtor och hagar. Anläggningarna behövs för att "
    "renskötselarbete skall vara praktiskt genomförbart. Deras typ och placering är delvis beroende av vilket "
    "årstidsland de är belägna i.";

// The year, or the text for one not known.
QString aktText(int iAktAr, const char *sOld) { return iAktAr < 1 ? rbText(sOld) : QString::number(iAktAr); }

}  // namespace

// Kept as a member of the form rather than local to design(), because the print handlers and
// SaveAsPDF use the sections after design() has returned.
struct TfrmRBPISReport::Sections {
  TzkRepSection repFlyttLeder{QStringLiteral("repFlyttLeder"), QPageLayout::Portrait};
  TzkRepSection repStrackor{QStringLiteral("repStrackor"), QPageLayout::Portrait};
  TzkRepSection repAnlaggningar{QStringLiteral("repAnlaggningar"), QPageLayout::Portrait};
};

// The title gets down to 5 points before it wraps; the selection keeps the map's transparency.
TfrmRBPISReport::TfrmRBPISReport() : TzkPlanModuleReportOf(190, 5, QStringLiteral("RBPISFeature.jpg"), -1) {}
// Has to be defined here, after Sections: the header only declares that type, and unique_ptr needs
// the complete type to delete it.
TfrmRBPISReport::~TfrmRBPISReport() = default;

// Walks the tree depth first, so a measure comes right after its stretch and a stretch after its
// route. A route with two stretches, the first with one measure, and one facility give the rows 0
// route, 1 stretch, 2 measure, 3 stretch, 4 facility. A null sameby leaves the list empty and
// still returns true.
bool TfrmRBPISReport::Prepare(TzkRBPISSameBy *sb) {
  FSameBy = sb;
  FRows.clear();
  TzkRBPISFlyttLeder *leder = sb ? sb->FlyttLeder() : nullptr;
  for (int i = 0; leder && i < leder->FlyttLedCount(); ++i) {
    TzkRBPISFlyttLed *led = leder->FlyttLederGet(i);
    // Skipping a route here also leaves out everything below it, even stretches that are live
    // themselves.
    if (gone(led)) continue;
    FRows.push_back({led, nullptr, nullptr, nullptr});
    for (int j = 0; j < led->StrackaCount(); ++j) {
      TzkRBPISFlyttStracka *str = led->StrackorGet(j);
      if (gone(str)) continue;
      FRows.push_back({led, str, nullptr, nullptr});
      for (int k = 0; k < str->AtgCount(); ++k)
        if (!gone(str->AtgarderGet(k))) FRows.push_back({led, str, str->AtgarderGet(k), nullptr});
    }
  }
  TzkRBPISAnlaggningar *anl = sb ? sb->Anlaggningar() : nullptr;
  for (int i = 0; anl && i < anl->AnlaggningCount(); ++i)
    if (!gone(anl->AnlaggningarGet(i))) FRows.push_back({nullptr, nullptr, nullptr, anl->AnlaggningarGet(i)});
  return true;
}

// A facility at (1000, 2000) with diameter 50 gives d = 300, so the view runs from (700, 1700) to
// (1300, 2300). Without a layer or a shape the result is GisNoWorld().
TGIS_Extent TfrmRBPISReport::PictureView(TzkFeature *f) const {
  auto *anl = dynamic_cast<TzkRBPISAnlaggning *>(f);
  if (!anl) return TzkPlanModuleReport::PictureView(f);
  TGIS_LayerVector *lay = anl->Layer();
  TGIS_Shape *shp = lay ? lay->GetShape(anl->UId()) : nullptr;
  if (!shp) return GisNoWorld();
  const TGIS_Point p = shp->Centroid();
  // The lower limit of 0 keeps a negative diameter from swapping the extent's minimum and maximum.
  const double d = 6.0 * std::max(anl->Diam(), 0);
  return GisExtent(p.X - d, p.Y - d, p.X + d, p.Y + d);
}

// Gives null for a number past the end, which the handlers take as nothing to print. Text that is
// not a number converts to 0 and so selects the first row.
const TfrmRBPISReport::TRow *TfrmRBPISReport::row(const QString &item) const {
  const size_t i = item.toULongLong();
  return i < FRows.size() ? &FRows[i] : nullptr;
}

// ---- the design

void TfrmRBPISReport::design() {
  FSections = std::make_unique<Sections>();
  const QString footer = rbText("Mina anläggningar");

  TzkRepSection &s = FSections->repFlyttLeder;
  const double bw = s.DesignBandWidth();
  memo(*s.AddBand(QStringLiteral("TitleBand1"), 24), QStringLiteral("lblRBPISSyfte1"), QRectF(0, 4, bw, 16), rbText(kRBPISSyfte));
  memo(*s.AddBand(QStringLiteral("TitleBand1Info"), 30), QStringLiteral("hdrFlyttLedInfo"), QRectF(0, 12, bw, 18),
       rbText("Flyttleder"), 12, true);
  memo(*s.AddBand(QStringLiteral("TitleBand1Text"), 24), QStringLiteral("lblFlyttLedInfo"), QRectF(0, 4, bw, 16),
       rbText(kFlyttLedInfo));
  TzkRepBand *led = s.AddBand(QStringLiteral("bandFlyttLed1"), 70);
  led->PerItem = true;
  led->FrameTop = true;
  // The name ends at bw - 330 and the right-hand column starts at bw - 320, which leaves 10 units
  // between them.
  led->AddLabel(QStringLiteral("lblFlyttLed"), QRectF(0, 6, bw - 330, 20), QString(), 12, true);
  led->AddLabel(QStringLiteral("lblFlyttLedLength"), QRectF(bw - 320, 6, 320, 16), QString(), 9, false,
                Qt::AlignRight | Qt::AlignVCenter);
  led->AddLabel(QStringLiteral("lblFlyttLedChange"), QRectF(bw - 320, 22, 320, 16), QString(), 8, false,
                Qt::AlignRight | Qt::AlignVCenter);
  led->AddLabel(QStringLiteral("hdrFlyttLedAkt"), QRectF(0, 28, 90, 18), rbText("Aktualitet:"), 10, true);
  led->AddLabel(QStringLiteral("lblFlyttLedAkt"), QRectF(94, 28, 200, 18), QString());
  memo(*led, QStringLiteral("lblFlyttLedBeskr"), QRectF(0, 48, bw, 18), QString());
  // The handlers capture this and run during rendering, so the form has to outlive the sections'
  // use.
  led->BeforePrint = [this](TzkRepBand &b, const QString &item, bool &print) { bandFlyttLedBeforePrint(b, item, print); };

  // One band serves both stretches and measures; bandStrackaBeforePrint decides per row which of
  // them it shows.
  TzkRepSection &r = FSections->repStrackor;
  TzkRepBand *str = stretchBand(r, rbText(" Flyttsträcka "),
                                {{rbText("Bredd (m):"), QStringLiteral("lblBredd2")},
                                 {rbText("Status:"), QStringLiteral("lblFlyttStrackaStatus")}});
  str->BeforePrint = [this](TzkRepBand &b, const QString &item, bool &print) { bandStrackaBeforePrint(b, item, print); };
  // Every stretch starts a page of its own, its measures following it.
  str->AfterPrint = [this](TzkRepBand &, bool) {
    for (size_t i = FiCurrent + 1; i < FRows.size(); ++i) {
      if (FRows[i].Atg || !FRows[i].Stracka) continue;
      FSections->repStrackor.NewPage();
      break;
    }
  };

  TzkRepSection &a = FSections->repAnlaggningar;
  const double aw = a.DesignBandWidth();
  memo(*a.AddBand(QStringLiteral("QRBand2"), 24), QStringLiteral("lblRBPISSyfte2"), QRectF(0, 4, aw, 16), rbText(kRBPISSyfte));
  memo(*a.AddBand(QStringLiteral("QRBand2Info"), 30), QStringLiteral("hdrAnlaggInfo"), QRectF(0, 12, aw, 18),
       rbText("Fasta anläggningar"), 12, true);
  memo(*a.AddBand(QStringLiteral("QRBand2Text"), 24), QStringLiteral("lblAnlaggInfo"), QRectF(0, 4, aw, 16), rbText(kAnlaggInfo));
  TzkRepBand *anl = a.AddBand(QStringLiteral("bandAnlagg"), kMap.height() + 12);
  anl->PerItem = true;
  anl->FrameTop = true;
  // The text column is what the map picture leaves of the band, less 12 units. The labels below
  // are placed from tw: the diameter's caption ends at 4 + (tw - 64) = tw - 60, and its value
  // starts at tw - 56.
  const double tw = aw - kMap.width() - 12;
  anl->AddLabel(QStringLiteral("lblAnlagg"), QRectF(4, 4, tw, 20), QString(), 11, true)->WordWrap = true;
  anl->AddLabel(QStringLiteral("lblAnlaggChange"), QRectF(4, 26, tw, 18), QString(), 8);
  anl->AddLabel(QStringLiteral("hdrAnlaggDiam"), QRectF(4, 48, tw - 64, 18), rbText("Storlek (ungefärlig diameter i meter):"),
                10, true);
  anl->AddLabel(QStringLiteral("lblAnlaggDiam"), QRectF(tw - 56, 48, 56, 18), QString());
  anl->AddLabel(QStringLiteral("hdrAnlaggAkt"), QRectF(4, 66, 90, 18), rbText("Aktualitet:"), 10, true);
  anl->AddLabel(QStringLiteral("lblAnlaggAkt"), QRectF(98, 66, tw - 98, 18), QString());
  memoAndPicture(*anl, QStringLiteral("lblAnlaggBeskr"), QRectF(4, 90, tw, 96), QStringLiteral("imgMapAnl"), aw);
  anl->BeforePrint = [this](TzkRepBand &b, const QString &item, bool &print) { bandAnlaggBeforePrint(b, item, print); };

  for (TzkRepSection *rep : {&s, &r, &a}) pageFooter(*rep, footer);
}

// ---- the bands

void TfrmRBPISReport::bandFlyttLedBeforePrint(TzkRepBand &b, const QString &item, bool &print) {
  const TRow *rw = row(item);
  // Stretch and measure rows carry their route in Led too, so only a row without a stretch counts
  // as a route. A facility row has a null Led and is refused by the check below.
  TzkRBPISFlyttLed *led = rw && !rw->Stracka ? rw->Led : nullptr;
  if (gone(led)) {
    print = false;
    return;
  }
  // A route without a type prints an empty text before the colon. Both values go into one arg
  // call, so a "%1" inside a type or name is not replaced.
  b.Find(QStringLiteral("lblFlyttLed"))->Text =
      QStringLiteral("%1: %2").arg(led->Typ() ? led->Typ()->Txt() : QString(), led->Name());
  b.Find(QStringLiteral("lblFlyttLedAkt"))->Text = aktText(led->AktAr(), "Gammal flyttled");
  b.Find(QStringLiteral("lblFlyttLedBeskr"))->Text = led->Beskr();
  b.Find(QStringLiteral("lblFlyttLedLength"))->Text = led->LengthText();
  b.Find(QStringLiteral("lblFlyttLedChange"))->Text = led->ChangeString();
}

void TfrmRBPISReport::bandStrackaBeforePrint(TzkRepBand &b, const QString &item, bool &print) {
  // Set before the checks, so it names the current row even when the band is refused.
  FiCurrent = item.toULongLong();
  const TRow *rw = row(item);
  // A measure row also holds its stretch, so Atg has to be tested first.
  TzkFeature *obj = !rw ? nullptr : rw->Atg ? static_cast<TzkFeature *>(rw->Atg) : rw->Stracka;
  // The order matters: without a row obj is null, and gone(obj) has to end the test before rw is
  // dereferenced. A measure also needs its stretch and its route to be live.
  if (gone(obj) || gone(rw->Stracka) || gone(rw->Led)) {
    print = false;
    return;
  }
  QString title =
      QStringLiteral("%1: %2  %3: %4").arg(rbText("Flyttled"), rw->Led->Name(), rbText("Delsträcka"), rw->Stracka->Name());
  // Appended as a separate piece instead of a further arg on the title, so percent signs in the
  // route's or stretch's name stay as they are.
  if (rw->Atg) title += QStringLiteral("  %1: %2").arg(rbText("Åtgärd"), rw->Atg->DisplayName());
  const TzkRBPISFlyttStracka *st = rw->Stracka;
  // Width and status come from the stretch on measure rows as well; only the object, the title and
  // the completion values change with the measure.
  stretchBandFill(b, obj, title, {QString::number(st->Bredd()), st->Status() ? st->Status()->Txt() : QString()},
                  rw->Atg != nullptr, rw->Atg && rw->Atg->Utford(), rw->Atg ? rw->Atg->UtfordDen() : QDateTime());
}

void TfrmRBPISReport::bandAnlaggBeforePrint(TzkRepBand &b, const QString &item, bool &print) {
  const TRow *rw = row(item);
  // Rows of the other kinds have a null Anlagg and are refused like a missing row.
  TzkRBPISAnlaggning *anl = rw ? rw->Anlagg : nullptr;
  if (gone(anl)) {
    print = false;
    return;
  }
  b.Find(QStringLiteral("lblAnlagg"))->Text =
      QStringLiteral("%1: %2").arg(anl->Typ() ? anl->Typ()->Txt() : QString(), anl->Name());
  b.Find(QStringLiteral("lblAnlaggDiam"))->Text = QString::number(anl->Diam());
  b.Find(QStringLiteral("lblAnlaggAkt"))->Text = aktText(anl->AktAr(), "Gammal anläggning");
  b.Find(QStringLiteral("lblAnlaggBeskr"))->Text = anl->Beskr();
  b.Find(QStringLiteral("lblAnlaggChange"))->Text = anl->ChangeString();
  mapInto(b.Find(QStringLiteral("imgMapAnl")), anl);
}

// ---- the file

bool TfrmRBPISReport::SaveAsPDF(const QString &sPath) {
  return savePDF(sPath, QStringLiteral("RBPIS"), rbText("RBPIS, sammanställning"), [this] { design(); },
                 [this](TzkRepComposite &c) {
                   QString user;
                   // LastChange also fills user, so it has to run before the subject is put
                   // together. Without a sameby both stay empty.
                   const QString when = FSameBy ? FSameBy->LastChange(user) : QString();
                   const QString subject = rbText("Planen senast ändrad %1 av %2").arg(when, user);
                   const QString title = rbText("Mina anläggningar, ") + (FSameBy ? FSameBy->DisplayName() : QString());
                   QStringList routes, stretches, facilities;
                   // Sorts the row numbers by kind. Led cannot tell the kinds apart, as stretches
                   // and measures have it too, so routes are what remains after the other two
                   // tests. With rows 0 route, 1 stretch, 2 measure, 3 stretch and 4 facility,
                   // routes gets 0, stretches 1, 2, 3 and facilities 4.
                   for (size_t i = 0; i < FRows.size(); ++i) {
                     const QString n = QString::number(i);
                     if (FRows[i].Anlagg) facilities << n;
                     else if (FRows[i].Stracka) stretches << n;
                     else routes << n;
                   }
                   FSections->repFlyttLeder.Bands.back()->Items = routes;
                   FSections->repStrackor.Bands.back()->Items = stretches;
                   FSections->repAnlaggningar.Bands.back()->Items = facilities;
                   // The order here is the order in which the composite receives the sections. It
                   // gets their addresses, so FSections must not be replaced before the rendering
                   // ends.
                   for (TzkRepSection *rep :
                        {&FSections->repFlyttLeder, &FSections->repStrackor, &FSections->repAnlaggningar}) {
                     pageHeader(*rep, title, subject);
                     rep->Paper = QPageSize(QPageSize::A4);
                     c.Reports.push_back(rep);
                   }
                 });
}
