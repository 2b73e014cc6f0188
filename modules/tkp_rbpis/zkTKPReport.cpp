#include "modules/tkp_rbpis/zkTKPReport.h"

#include "core/zkDefs.h"
#include "core/zkMessages.h"
#include "kit/GisLayerVector.h"
#include "kit/GisShape.h"
#include "kit/GisViewerBase.h"
#include "modules/tkp_rbpis/zkTKPCodes.h"
#include "modules/tkp_rbpis/zkTKPDefs.h"
#include "modules/tkp_rbpis/zkTKPPlan.h"
#include "platform/DesktopOpen.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QLocale>

namespace {

constexpr double kRepHeaderHeight = 108;
constexpr double kRepLogoWidth = 174;
const QColor kRepBlue(230, 230, 255);
const QColor kRepGreen(230, 255, 230);
const QColor kRepRed(255, 230, 230);
const QSizeF kRepMap(300, 220);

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
  QStringList lines;
  for (int i = 1; l && i < l->Count(); ++i) lines << l->Items(i)->TxtInfo();
  return lines.join(QLatin1Char('\n'));
}

TzkRepElement *memo(TzkRepBand &b, const QString &name, const QRectF &r, const QString &text, double pt = 10,
                    bool bold = false) {
  TzkRepElement *e = b.Add(TzkRepElementKind::Memo, name, r);
  e->Text = text;
  e->FontSize = pt;
  e->Bold = bold;
  e->WordWrap = true;
  e->Grow = true;
  e->Align = Qt::AlignLeft | Qt::AlignTop;
  return e;
}

bool gone(const TzkFeature *f) { return !f || f->Deleted(); }

}  // namespace

struct TfrmTKPReport::Sections {
  TzkRepSection repSameBy{QStringLiteral("repSameBy"), QPageLayout::Portrait};
  TzkRepSection repStrackor{QStringLiteral("repStrackor"), QPageLayout::Portrait};
  QImage logo = zkRepLogo();
};

TfrmTKPReport::TfrmTKPReport() = default;
TfrmTKPReport::~TfrmTKPReport() = default;

QString TfrmTKPReport::ReportFileName(TzkTKPSameBy *By) {
  const QString base = zkDefs->ExportDir() + QStringLiteral("/TKP ") +
                       TzkDefs::Name2FileName(By ? By->DisplayName() : QString()) + QLatin1Char(' ') +
                       TzkDefs::OutPutTimeStamp();
  // Two reports within one second would share the time stamp: the later one gets a number.
  QString file = base + QStringLiteral(".pdf");
  for (int i = 2; QFileInfo::exists(file); ++i) file = base + QStringLiteral(" (%1).pdf").arg(i);
  return file;
}

bool TfrmTKPReport::ShowReport(TzkTKPSameBy *By) {
  if (!By) return false;
  const QString file = ReportFileName(By);
  TfrmTKPReport rep;
  rep.Prepare(By);
  if (!rep.SaveAsPDF(file)) return false;
  DesktopOpen(file);
  return true;
}

bool TfrmTKPReport::Prepare(TzkTKPSameBy *sb) {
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

void TfrmTKPReport::pageHeader(TzkRepSection &rep, const QString &sTitle, const QString &sSubject) {
  TzkRepBand &h = rep.PageHeader;
  const double bw = rep.DesignBandWidth();
  h.Enabled = true;
  h.Height = kRepHeaderHeight;
  h.FrameTop = false;
  h.Add(TzkRepElementKind::Image, QStringLiteral("imgHeaderLogo"), QRectF(bw - kRepLogoWidth, 0, kRepLogoWidth, kRepHeaderHeight))
      ->Image = FSections->logo;
  // The title shrinks from 32 to 8 points, moving down as it does, and wraps at 8.
  const double maxW = bw - 180;
  double pt = 32, top = 16;
  while (pt > 8 && zkRepTextWidth(sTitle, zkRepFont(pt)) >= maxW) {
    pt -= 1;
    top += 1;
  }
  TzkRepElement *title = h.AddLabel(rep.Name + QStringLiteral("Title"), QRectF(0, top, maxW, 32), sTitle, pt);
  if (zkRepTextWidth(sTitle, zkRepFont(pt)) >= maxW) {
    title->Rect = QRectF(0, 20, maxW, 64);
    title->WordWrap = true;
    title->Align = Qt::AlignLeft | Qt::AlignTop;
  }
  h.Add(TzkRepElementKind::Line, QStringLiteral("lnHeader"), QRectF(0, 64, bw - 176, 2))->PenWidth = 1;
  h.AddLabel(rep.Name + QStringLiteral("Subject"), QRectF(0, 64, bw - 250, 24), sSubject, 10);
  TzkRepElement *date = h.Add(TzkRepElementKind::SysDate, QStringLiteral("sdDate"), QRectF(bw - 240, 64, 60, 24));
  date->FontSize = 10;
}

void TfrmTKPReport::pageFooter(TzkRepSection &rep) {
  TzkRepBand &f = rep.PageFooter;
  f.Enabled = true;
  f.Height = 28;
  f.FrameTop = true;
  f.AddLabel(QStringLiteral("lblFooter"), QRectF(0, 6, 0, 16), S("TerrängKörningsPlan (TKP)"), 8);
}

void TfrmTKPReport::design() {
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
  const std::vector<std::pair<const char *, QString>> prios{
      {"Användning / belastning:", prioLines(defs->Prio1s())},
      {"Känslighet, natur och miljö:", prioLines(defs->Prio2s())},
      {"Förekomst av skador:", prioLines(defs->Prio3s())}};
  for (size_t i = 0; i < prios.size(); ++i) {
    TzkRepBand *b = s.AddBand(QStringLiteral("TitleBand1Prio%1").arg(i + 1), 40);
    b->AddLabel(QStringLiteral("hdr1Prio%1").arg(i + 1), QRectF(0, 4, bw, 16), S(prios[i].first), 10, true);
    memo(*b, QStringLiteral("lbl1Prio%1").arg(i + 1), QRectF(16, 22, bw - 16, 16), prios[i].second);
  }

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
  const double rw = r.DesignBandWidth();
  r.ColumnHeader.Enabled = true;
  r.ColumnHeader.Height = 26;
  const std::vector<std::pair<QString, QColor>> keys{
      {S(" Delsträcka "), kRepBlue}, {S(" Planerad åtgärd "), kRepRed}, {S(" Utförd åtgärd "), kRepGreen}};
  for (size_t i = 0; i < keys.size(); ++i) {
    TzkRepElement *e = r.ColumnHeader.Add(TzkRepElementKind::Drawing, QStringLiteral("hdrKey%1").arg(i),
                                          QRectF(150.0 * double(i), 4, 140, 18));
    e->Draw = [text = keys[i].first, color = keys[i].second](QPainter &p, const QRectF &box) {
      p.fillRect(box, color);
      p.setFont(zkRepFont(9));
      p.drawText(box, Qt::AlignCenter, text);
    };
  }
  TzkRepBand *str = r.AddBand(QStringLiteral("bandStracka2"), kRepMap.height() + 12);
  str->PerItem = true;
  const double tw = rw - kRepMap.width() - 12;
  str->AddLabel(QStringLiteral("lblStracka2"), QRectF(4, 4, tw, 20), QString(), 11, true)->WordWrap = true;
  str->AddLabel(QStringLiteral("lblStrackaLength2"), QRectF(4, 26, tw, 18), QString(), 9);
  str->AddLabel(QStringLiteral("lblStrackaChange2"), QRectF(4, 44, tw, 18), QString(), 8);
  const char *const sheads[] = {"Säsong:", "Bredd (m):", "Hydrologi:"};
  const char *const sfields[] = {"lblSasong2", "lblBredd2", "lblHydro2"};
  for (int i = 0; i < 3; ++i) {
    str->AddLabel(QStringLiteral("hdrStracka2%1").arg(i), QRectF(4, 66 + 18 * i, 90, 18), S(sheads[i]), 10, true);
    str->AddLabel(QString::fromLatin1(sfields[i]), QRectF(98, 66 + 18 * i, tw - 98, 18), QString());
  }
  str->AddLabel(QStringLiteral("hdrInfo32"), QRectF(4, 66, 90, 18), S("Utförd:"), 10, true);
  str->AddLabel(QStringLiteral("lblInfo32"), QRectF(98, 66, tw - 98, 18), QString());
  TzkRepElement *beskr = str->Add(TzkRepElementKind::Memo, QStringLiteral("lblStrackaBeskr2"), QRectF(4, 124, tw, 96));
  beskr->WordWrap = true;
  beskr->Align = Qt::AlignLeft | Qt::AlignTop;
  str->Add(TzkRepElementKind::Image, QStringLiteral("imgMap2"), QRectF(rw - kRepMap.width() - 4, 6, kRepMap.width(), kRepMap.height()));
  str->BeforePrint = [this](TzkRepBand &b, const QString &item, bool &print) { bandStrackaBeforePrint(b, item, print); };
  // Every sub-stretch starts a page of its own, its measures following it.
  str->AfterPrint = [this](TzkRepBand &, bool) {
    for (size_t i = FiCurrent + 1; i < FRows.size(); ++i) {
      if (FRows[i].Atg || !FRows[i].Stracka) continue;
      if (!gone(FRows[i].Stracka)) FSections->repStrackor.NewPage();
      break;
    }
  };
  pageFooter(s);
  pageFooter(r);
}

// ---- the bands

void TfrmTKPReport::bandBasLedBeforePrint(TzkRepBand &b, const QString &item, bool &print) {
  const size_t i = item.toULongLong();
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
    b.Find(QStringLiteral("lblPrio%1").arg(k + 1))->Text = QString::number(p[k] ? p[k]->Kod() : 0);
  b.Find(QStringLiteral("lblbasLedBeskr"))->Text = led->Beskr();
  b.Find(QStringLiteral("lblBasLedLength"))->Text = led->LengthText();
  b.Find(QStringLiteral("lblBasLedChange"))->Text = led->ChangeString();
}

void TfrmTKPReport::bandStrackaBeforePrint(TzkRepBand &b, const QString &item, bool &print) {
  FiCurrent = item.toULongLong();
  const TRow row = FiCurrent < FRows.size() ? FRows[FiCurrent] : TRow{};
  TzkFeature *obj = row.Atg ? static_cast<TzkFeature *>(row.Atg) : row.Stracka;
  if (gone(obj) || gone(row.Stracka) || gone(row.Led)) {
    print = false;
    return;
  }
  const bool atg = row.Atg != nullptr;
  for (const char *n : {"lblSasong2", "lblBredd2", "lblHydro2", "hdrStracka20", "hdrStracka21", "hdrStracka22"})
    b.Find(QString::fromLatin1(n))->Enabled = !atg;
  for (const char *n : {"hdrInfo32", "lblInfo32"}) b.Find(QString::fromLatin1(n))->Enabled = atg;
  QString title = QStringLiteral("%1: %2  %3: %4").arg(S("Basled"), row.Led->Name(), S("Delsträcka"), row.Stracka->Name());
  if (atg) {
    title += QStringLiteral("  %1: %2").arg(S("Åtgärd"), row.Atg->DisplayName());
    if (row.Atg->Utford()) {
      b.Find(QStringLiteral("lblInfo32"))->Text = QLocale().toString(row.Atg->UtfordDen().date(), QLocale::ShortFormat);
      b.Color = kRepGreen;
    } else {
      b.Find(QStringLiteral("lblInfo32"))->Text = QStringLiteral("<>");
      b.Color = kRepRed;
    }
  } else {
    b.Find(QStringLiteral("lblSasong2"))->Text = row.Stracka->Sasong() ? row.Stracka->Sasong()->Txt() : QString();
    b.Find(QStringLiteral("lblBredd2"))->Text = QString::number(row.Stracka->Bredd());
    b.Find(QStringLiteral("lblHydro2"))->Text = row.Stracka->Hydrologi() ? row.Stracka->Hydrologi()->Txt() : QString();
    b.Color = kRepBlue;
  }
  b.Find(QStringLiteral("lblStracka2"))->Text = title;
  b.Find(QStringLiteral("lblStrackaLength2"))->Text = obj->LengthText();
  b.Find(QStringLiteral("lblStrackaChange2"))->Text = obj->ChangeStringShort();
  b.Find(QStringLiteral("lblStrackaBeskr2"))->Text = obj->Beskr();
  mapInto(b.Find(QStringLiteral("imgMap2")), obj);
}

void TfrmTKPReport::mapInto(TzkRepElement *pic, TzkFeature *f) {
  pic->Enabled = false;
  pic->Image = QImage();
  const QImage img = FMapPicture ? FMapPicture(f, kRepMap.toSize()) : MainMapPicture(f, kRepMap.toSize());
  if (img.isNull()) return;
  pic->Image = img;
  pic->Enabled = true;
}

QImage TfrmTKPReport::MainMapPicture(TzkFeature *f, const QSize &Size) {
  TGIS_ViewerBase *viewer = zkMainViewerBase();
  TGIS_LayerVector *lay = f ? f->Layer() : nullptr;
  TGIS_Shape *shp = lay ? lay->GetShape(f->UId()) : nullptr;
  if (!viewer || !shp) return {};
  // The object, its parent's and its first child's layers show; the map is put back after.
  std::vector<std::pair<TGIS_LayerVector *, bool>> active;
  for (TzkFeature *o : {f, f->Parent(), f->Count() > 0 ? f->Features(0) : nullptr})
    if (TGIS_LayerVector *l = o ? o->Layer() : nullptr) {
      active.emplace_back(l, l->Active());
      l->SetActive(true);
    }
  const int transparency = viewer->SelectionLook().Transparency;
  const bool selected = shp->IsSelected();
  shp->SetSelected(true);
  viewer->SetSelectionTransparency(30);
  const QString file = zkDefs->TempDir() + QStringLiteral("/TKPFeature.jpg");
  QImage img;
  try {
    zkDefs->ExportToImage(viewer, TzkDefs::ExtentExpand(shp->Extent(), 0.1), Size.width(), Size.height(), 100, 96, file);
    img.load(file);
  } catch (const std::exception &) {
    img = QImage();
  }
  viewer->SetSelectionTransparency(transparency);
  shp->SetSelected(selected);
  for (auto it = active.rbegin(); it != active.rend(); ++it) it->first->SetActive(it->second);
  return img;
}

// ---- the file

bool TfrmTKPReport::SaveAsPDF(const QString &sPath) {
  const bool cursor = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
  if (cursor) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  const QFileInfo fi(sPath);
  FsExportDir = fi.absolutePath();
  FsExportFileName = fi.completeBaseName();
  QString error;
  try {
    // Web maps that miss pictures are told once for the whole report.
    TzkExportImageWarnings warnings;
    design();
    TzkRepComposite comp;
    comp.Title = S("Radodirovuda sammanfattning");
    comp.OnAddReports = [this](TzkRepComposite &c) {
      QString user;
      const QString when = FSameBy ? FSameBy->LastChange(user) : QString();
      const QString subject = S("Planen senast ändrad %1 av %2").arg(when, user);
      const QString title = S("TerrängKörningsPlan (TKP), ") + (FSameBy ? FSameBy->DisplayName() : QString());
      QStringList items, rowsStr;
      for (size_t i = 0; i < FRows.size(); ++i) {
        if (!FRows[i].Stracka) items << QString::number(i);
        else rowsStr << QString::number(i);
      }
      FSections->repSameBy.Bands.back()->Items = items;
      FSections->repStrackor.Bands.back()->Items = rowsStr;
      for (TzkRepSection *rep : {&FSections->repSameBy, &FSections->repStrackor}) {
        pageHeader(*rep, title, subject);
        rep->Paper = QPageSize(QPageSize::A4);
        c.Reports.push_back(rep);
      }
    };
    zkRepWritePDF(comp, sPath, QStringLiteral("TKP"), FsExportFileName, S("TKP, sammanställning"));
  } catch (const Exception &e) {
    error = e.Message();
  } catch (const std::exception &e) {
    error = QString::fromUtf8(e.what());
  }
  if (cursor) QGuiApplication::restoreOverrideCursor();
  if (!error.isNull()) {
    MessageDlgLocalized(S("Fel vid export till PDF: ") + error, mtError, TMsgDlgButtons{mbOK});
    return false;
  }
  return true;
}
