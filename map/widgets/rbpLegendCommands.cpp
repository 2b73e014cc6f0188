// The plan table of contents' commands that open a tool with its context: the season
// description of a sameby, the manuals fetched by the file fetcher, the position intensity and the
// home ranges.
#include "map/widgets/rbpLegend.h"

#include "collars/widgets/zkGPSCollars.h"
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "core/zkMessages.h"
#include "plan/zkRBPDefs.h"
#include "fetcher/zkFTPFolders.h"
#include "gps/widgets/FBrownianBridges.h"
#include "gps/widgets/FLandUse.h"
#include "kit/GisLayerVector.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/Questions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The first file matching "Årstid*.rtf" in a folder, by name; empty when none.
QString seasonDocumentIn(const QString &sDir) {
  // The folder listing is sorted by name and holds bare file names, so the folder is put back in
  // front of the one chosen. With "Årstid 1.rtf" and "Årstid 2.rtf" present, the first is taken.
  const QStringList found = QDir(sDir).entryList(QStringList{QStringLiteral("Årstid*.rtf")}, QDir::Files, QDir::Name);
  return found.isEmpty() ? QString() : QDir(sDir).filePath(found.first());
}

}  // namespace

// The window lives on the stack and exec() blocks, so it is gone when the method returns. The
// legend it works on comes from the definitions object, and is null without one.
void TrbpLegend::BrownianBridges() {
  TfrmBrownianBridges frm(qobject_cast<QWidget *>(parent()));
  frm.SetLegend(FDefs ? FDefs->LegendSteps() : nullptr);
  frm.exec();
}

void TrbpLegend::GPSCollar(QWidget *Panel) {
  // The current node counts here, not the selection. A missing tree, a group node and a layer that
  // is not a vector layer all end as a null lay and share the one message.
  QTreeWidgetItem *node = FTree ? FTree->currentItem() : nullptr;
  auto *lay = node ? dynamic_cast<TGIS_LayerVector *>(NodeLayer(node)) : nullptr;
  if (!lay) {
    MessageDlgLocalized(QStringLiteral("Välj en shapefil för ett GPS-halsband"), mtError, {mbOK});
    return;
  }
  // The stepper is made at the first call that gets a vector layer and is then kept, so
  // GPSCollars() gives null until that has happened. The viewer is handed over again at each call.
  if (!FGPSCollars) FGPSCollars = new TGPSCollars(this);
  FGPSCollars->SetViewerWnd(FDefs ? FDefs->ViewerWnd() : nullptr);
  // Execute tells by its result whether it could start on the layer; the reason for a refusal is
  // then read from Msg().
  if (!FGPSCollars->Execute(Panel, lay)) MessageDlgLocalized(FGPSCollars->Msg(), mtError, {mbOK});
}

void TrbpLegend::LandUse() {
  TfrmLandUse frm(qobject_cast<QWidget *>(parent()));
  frm.exec();
}

QString TrbpLegend::TxtArstidsBeskrivningEmpty() {
  // The pieces are raw strings cut at a fixed width, often inside a control word, and the language
  // joins them without a gap: "Times New" and " Roman" meet in a font name. A space or line break
  // added at a seam would become part of the document. The text is plain ASCII, with the title's Å
  // written as an escape, so converting it to Latin-1 on saving loses nothing.
  static const QString text = QString::fromLatin1(
    R"rtf({\rtf1\ansi\ansicpg1252\deff0\deflang1053\adeflang1025{\fonttbl{\f0\froman\fprq2\fcharset0 Times New)rtf"
    R"rtf( Roman;}{\f1\fswiss\fprq2\fcharset0 Arial;}{\f2\fnil\fprq2\fcharset134 SimSun;}{\f3\fmodern\fprq1\fc)rtf"
    R"rtf(harset0 Courier New;}{\f4\fmodern\fprq1\fcharset134 NSimSun;}{\f5\fswiss\fprq2\fcharset0 Tahoma;}}{\)rtf"
    R"rtf(colortbl;\red0\green0\blue0;\red128\green128\blue128;}{\stylesheet{\s0\snext0\widctlpar\hyphpar0\asp)rtf"
    R"rtf(alpha\ltrpar\cf1\kerning1\rtlch\af5\dbch\af2\langfe2052\dbch\af5\afs24\alang1081\loch\f0\fs24\lang10)rtf"
    R"rtf(53 Normal;}{\s15\sbasedon0\snext16\ql\keepn\sb240\sa120\widctlpar\hyphpar0\aspalpha\ltrpar\cf1\kerni)rtf"
    R"rtf(ng1\rtlch\af5\dbch\af2\langfe2052\dbch\af5\afs28\alang1081\loch\f1\fs28\lang1053 Title;}{\s16\sbased)rtf"
    R"rtf(on0\snext16\ql\sl276\slmult1\sb0\sa140\widctlpar\hyphpar0\aspalpha\ltrpar\cf1\kerning1\rtlch\af5\dbc)rtf"
    R"rtf(h\af2\langfe2052\dbch\af5\afs24\alang1081\loch\f0\fs24\lang1053 Body Text;}{\s17\sbasedon16\snext17\)rtf"
    R"rtf(ql\sl276\slmult1\sb0\sa140\widctlpar\hyphpar0\aspalpha\ltrpar\cf1\kerning1\rtlch\af5\dbch\af2\langfe)rtf"
    R"rtf(2052\dbch\af5\afs24\alang1081\loch\f0\fs24\lang1053 List;}{\s18\sbasedon0\snext18\ql\sb120\sa120\nol)rtf"
    R"rtf(ine\widctlpar\hyphpar0\aspalpha\ltrpar\cf1\i\kerning1\rtlch\af5\dbch\af2\langfe2052\dbch\af5\afs24\a)rtf"
    R"rtf(i\alang1081\loch\f0\fs24\lang1053 caption;}{\s19\sbasedon0\snext19\ql\noline\widctlpar\hyphpar0\aspa)rtf"
    R"rtf(lpha\ltrpar\cf1\kerning1\rtlch\af5\dbch\af2\langfe2052\dbch\af5\afs24\alang1081\loch\f0\fs24\lang105)rtf"
    R"rtf(3 Index;}{\s20\sbasedon0\snext20\ql\sb0\sa0\widctlpar\hyphpar0\aspalpha\ltrpar\cf1\kerning1\dbch\af4)rtf"
    R"rtf(\langfe2052\dbch\af3\afs20\alang1081\loch\f3\fs20\lang1053 Preformatted Text;}}{\*\generator Mirvalo)rtf"
    R"rtf(;}{\info{\title \'c5rstidsbeskrivning}{\author Mirvalo}{\operator Mirvalo}}\deftab1304\widowctrl\fet)rtf"
    R"rtf(0\facingp0\gutter0\ltrsect\hyphauto1\viewscale100\formshade\nobrkwrptbl\paperh16838\paperw11906\marg)rtf"
    R"rtf(l1134\margr1134\margt1134\margb1134\sectd\sbknone\sftnnar\saftnnrlc\sectunlocked1\pgnstarts1\linex0\)rtf"
    R"rtf(headery709\footery709\cols1\endnhere\sectlinegrid360\sectdefaultcl\pgwsxn11906\pghsxn16838\marglsxn1)rtf"
    R"rtf(134\margrsxn1134\margtsxn1134\margbsxn1134\ftnbj\ftnstart1\ftnrstcont\ftnnar\aenddoc\aftnrstcont\aft)rtf"
    R"rtf(nstart1\aftnnrlc\htmautsp{\*\ftnsep\chftnsep}\pgndec\pard\plain \s0\widctlpar\hyphpar0\aspalpha\ltrp)rtf"
    R"rtf(ar\cf1\kerning1\rtlch\af5\dbch\af2\langfe2052\dbch\af5\afs24\alang1081\loch\f0\fs24\lang1053\ql\sb0\)rtf"
    R"rtf(sa0\ltrpar{\loch}\par})rtf"
    "\r\n");
  return text;
}

void TrbpLegend::ArstidsBeskrivning() {
  bool opened = false;
  if (FTree) {
    for (QTreeWidgetItem *node : FTree->selectedItems()) {
      bool sameBy = false;
      // A selected node counts as a sameby's group when one of its direct children holds a sameby
      // border. Selected layers and other groups are passed over without a word.
      for (int i = 0; i < node->childCount() && !sameBy; ++i) sameBy = LayerIsSameBy(NodeLayer(node->child(i)));
      if (!sameBy) continue;
      for (int i = 0; i < node->childCount(); ++i) {
        const TGIS_Layer *lay = NodeLayer(node->child(i));
        if (!TzkDefs::LayerIsInvPunkt(lay)) continue;
        // The plan folder holds the points' folder "Punkter".
        const QString planDir = QFileInfo(QFileInfo(TzkRBPDefsPlan::InvPktDir(*lay)).path()).path();
        // True means that the plan folder exists, not that a document was shown. The first point
        // layer with an existing folder settles the group, so several point layers do not open
        // several documents; a layer whose folder is gone lets the next one try.
        if (ArstidsBeskrivningOpen(planDir)) {
          opened = true;
          break;
        }
      }
    }
  }
  // The own sameby is the fallback, tried after the whole selection and only when no selected
  // group led to a plan folder.
  if (!opened && FDefs && FDefs->Env()) opened = ArstidsBeskrivningOpen(FDefs->Env()->DataRoot4RBRPlanMinBy());
  if (!opened) MessageDlgLocalized(TxtNoSameBy(), mtInformation, {mbOK});
}

bool TrbpLegend::ArstidsBeskrivningOpen(const QString &sDir) {
  if (sDir.isEmpty() || !QFileInfo(sDir).isDir()) return false;
  QString doc = seasonDocumentIn(sDir);
  // cleanPath drops a trailing slash, which path() would otherwise take for the last step:
  // "/data/plan/" gives "/data/plan", the same folder again, while the cleaned "/data/plan" gives
  // "/data", the parent meant here.
  if (doc.isEmpty()) doc = seasonDocumentIn(QFileInfo(QDir::cleanPath(sDir)).path());
  if (!doc.isEmpty()) {
    DesktopOpenOrTell(doc);
    return true;
  }
  TzkSameBy *by = zkRBPDefs ? zkRBPDefs->SameBy() : nullptr;
  if (!by) return true;
  // The parent folder is searched for a document, but a new one is created in sDir itself.
  const QString N = QDir(sDir).filePath(by->ArstidBeskrivningDefaultName());
  // Declining still gives true. With false, ArstidsBeskrivning would go on to its fallback or say
  // that no sameby was found.
  if (MessageDlgLocalized(TxtArstidsBeskrivningCreate().arg(QDir::toNativeSeparators(N)), mtConfirmation, {mbYes, mbNo}) != mrYes)
    return true;
  // QSaveFile writes to a temporary file and puts it under the name N at commit(), so a failed
  // write leaves no half document that the next search would find and open.
  QSaveFile file(N);
  if (!file.open(QIODevice::WriteOnly) || file.write(TxtArstidsBeskrivningEmpty().toLatin1()) < 0 || !file.commit()) {
    MessageDlgLocalized(TxtArstidsBeskrivningWriteFailed().arg(QDir::toNativeSeparators(N), file.errorString()), mtError, {mbOK});
    return true;
  }
  DesktopOpenOrTell(N);
  return true;
}

// Two sources can feed the same target folder: the fetched files first, then, for "Manualer"
// alone, those of the program folder. The file times decide between them, so a newer program
// manual replaces a fetched one, and at equal times the fetched one stays.
QStringList TrbpLegend::ManualerCopyNewer(const QString &sSubDir) {
  QStringList failed;
  // Without definitions or environment the list is empty, which a caller reads as nothing having
  // failed.
  if (!FDefs || !FDefs->Env()) return failed;
  const QString T = FDefs->Env()->DataRoot() + u'/' + sSubDir;
  ManualsCopyNewer(TzkFTPFolders::RenbruksplanDir(FDefs->TempDir()) + u'/' + sSubDir, T, failed);
  // The manuals shipped with the program, the user's guide among them.
  if (sSubDir == QLatin1String("Manualer"))
    ManualsCopyNewer(TzkFTPFolders::ProgramManualsDir(FDefs->Env()->AppPath()), T, failed);
  return failed;
}

void TrbpLegend::ManualsCopyNewer(const QString &S, const QString &T, QStringList &Failed) {
  // A source folder that does not exist is no failure: there is nothing to copy from it.
  if (!QFileInfo(S).isDir()) return;
  // "." and ".." must stay out of the listing, since each folder found is entered recursively and
  // ".." would lead back up.
  const QFileInfoList entries =
      QDir(S).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo &entry : entries) {
    if (entry.isDir()) {
      ManualsCopyNewer(entry.absoluteFilePath(), T + u'/' + entry.fileName(), Failed);
      continue;
    }
    const QString target = T + u'/' + entry.fileName();
    const QFileInfo local(target);
    // QFile::copy does not overwrite, so an older local file is removed first. A local file from
    // 10:00 gives way to a source from 12:00; at equal times, or with a newer local file, nothing
    // is removed. When the removal fails the old file stays and the source is noted as failed.
    if (local.exists() && local.lastModified() < entry.lastModified() && !QFile::remove(target)) {
      Failed << entry.absoluteFilePath();
      continue;
    }
    // The disk is asked anew because local may still hold what it read before the removal. A file
    // that exists now is one to keep.
    if (QFileInfo::exists(target)) continue;
    // The target folder is made when a file needs it, so an empty source folder leaves no trace in
    // the target.
    if (!QDir().mkpath(T) || !QFile::copy(entry.absoluteFilePath(), target)) {
      Failed << entry.absoluteFilePath();
      continue;
    }
    // The copy keeps the source's time, so the next comparison sees them as equal.
    QFile copied(target);
    // The time can be set on an open file only, and ReadWrite opens it without cutting its
    // content, as WriteOnly would.
    if (copied.open(QIODevice::ReadWrite)) copied.setFileTime(entry.lastModified(), QFileDevice::FileModificationTime);
  }
}

void TrbpLegend::Manualer() {
  // Copying comes before the choice of folder, since it may create the very folder that is looked
  // for first below.
  const QStringList failed = ManualerCopyNewer(QStringLiteral("Manualer"));
  const QString dir = FDefs && FDefs->Env() ? FDefs->Env()->DataRoot() + QStringLiteral("/Manualer") : QString();
  // With one failure the file itself is named; with three the text gives the number 3, the folder
  // and the first of the files. The copying problem does not end the command: manuals that are
  // there can still be opened.
  if (!failed.isEmpty())
    MessageDlgLocalized(failed.size() == 1 ? TxtManualNotCopied().arg(QDir::toNativeSeparators(failed.first()),
                                                                      QDir::toNativeSeparators(dir))
                                           : TxtManualsNotCopied().arg(failed.size()).arg(QDir::toNativeSeparators(dir),
                                                                       QDir::toNativeSeparators(failed.first())),
                        mtWarning, {mbOK});
  // Without a copy here the program folder's manuals, or else the fetched ones, are offered where
  // they lie.
  QString folder;
  // The data folder's copy comes first, then the program folder's, then the fetched ones. A path
  // that cannot be built is empty and is skipped.
  for (const QString &candidate :
       {dir, FDefs && FDefs->Env() ? TzkFTPFolders::ProgramManualsDir(FDefs->Env()->AppPath()) : QString(),
        FDefs ? TzkFTPFolders::ManualsDir(FDefs->TempDir()) : QString()})
    if (!candidate.isEmpty() && QFileInfo(candidate).isDir()) {
      folder = candidate;
      break;
    }
  if (folder.isEmpty()) {
    MessageDlgLocalized(TxtNoManuals(), mtInformation, {mbOK});
    return;
  }
  TFileQuestion q;
  q.Caption = QStringLiteral("Välj en manual att öppna");
  q.Filter = QStringLiteral(
      "Manualer (*.pdf;*.doc;*.docx;*.ppt;*.pptx;*.xls;*.xlsx;*.md)|*.pdf;*.doc;*.docx;*.ppt;*.pptx;*.xls;*.xlsx;*.md|"
      "Alla filer (*.*)|*.*");
  q.Folder = folder;
  const TFileAnswer a = Questions().OpenFile(q);
  // One manual is opened, even if the answer should hold several files.
  if (a.Accepted && !a.Files.isEmpty()) DesktopOpenOrTell(a.Files.first());
}
