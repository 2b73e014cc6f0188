// The VAZAVEZA window: a release fetched from a loopback server into a dated version folder, the
// refusals of broken downloads, the styled group for all samebyar or the own sameby, and the
// season and strategic-area themes built from the own plan.
#include "core/zkDefs.h"
#include "core/zkEnvM.h"
#include "plan/zkRBPDefs.h"
#include "core/zkZip.h"
#include "kit/GisCS.h"
#include "kit/formats/GisLayerSHP.h"
#include "kit/GisParams.h"
#include "kit/GisShape.h"
#include "kit/widgets/GisViewer.h"
#include "core/widgets/zkMirvaloForms.h"
#include "map/widgets/rbpLegend.h"
#include "map/widgets/zkLegend.h"
#include "map/widgets/zkVAzaVeza.h"
#include "MapTestSupport.h"
#include "HttpFixture.h"
#include "plan/zkArstider.h"
#include "plan/zkRBPDefsPlan.h"
#include "plan/zkSameByar.h"
#include "platform/widgets/ModalRun.h"
#include "tools/demodata/zkDemoData.h"
#include "platform/DesktopOpen.h"
#include "platform/Registry.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include <utime.h>

using mirvalo::test::HttpFixture;
using mirvalo::test::ScopedAppSetting;
using mirvalo::test::ScopedRestore;
using mirvalo::test::ScopedScriptedQuestions;
using mirvalo::test::TempDir;

namespace {

// The part of the address between host and file name. The loopback routes and the expected https
// address are both built from it.
const QString kReleasePath = QStringLiteral("/Gemensamt/Geodata/Datadistribution/SWEREF99TM/Videzizoza/");

struct TField {
  const char *Name;
  TGIS_FieldType Type;
};

// A record: field values by name.
using TRecord = std::map<QString, QVariant>;

// A shapefile of one shape per record, written through OGR, with its main file's time set.
void writeShp(const QString &path, TGIS_ShapeType type, const std::vector<TField> &fields,
              const std::vector<TRecord> &records, const QDateTime &time) {
  // Folders are made first, as each archive's shapefiles go into a subfolder that does not exist
  // yet.
  QDir().mkpath(QFileInfo(path).absolutePath());
  {
    // The inner block ends the layer's life before the file time is set below; a layer still open
    // could write again and replace that time.
    TGIS_LayerSHP lay;
    lay.Build(path, GisNoWorld(), type);
    lay.SetCSByEPSG(3006);
    // Text fields are 20 characters wide and numbers 6 digits without decimals, which is room for
    // the sameby ids and the KKOD values used here.
    for (const TField &f : fields) lay.AddField(QString::fromLatin1(f.Name), f.Type, f.Type == TGIS_FieldType::String ? 20 : 6, 0);
    // Shapes start 1000 m apart and are at most 500 m wide, so no two of them touch.
    double x = 600000;
    for (const TRecord &rec : records) {
      TGIS_Shape *shp = lay.CreateShape(type);
      shp->AddPart();
      if (type == TGIS_ShapeType::Point) {
        shp->AddPoint(TGIS_Point{x, 7300000});
      } else if (type == TGIS_ShapeType::Arc) {
        shp->AddPoint(TGIS_Point{x, 7300000});
        shp->AddPoint(TGIS_Point{x + 500, 7300500});
      } else {
        // The fifth point repeats the first, which closes the ring.
        for (const TGIS_Point &p : {TGIS_Point{x, 7300000}, TGIS_Point{x + 500, 7300000}, TGIS_Point{x + 500, 7300500},
                                    TGIS_Point{x, 7300500}, TGIS_Point{x, 7300000}})
          shp->AddPoint(p);
      }
      for (const auto &[name, value] : rec) shp->SetField(name, value);
      x += 1000;
    }
    lay.SaveAll();
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // Only the .shp gets the chosen time. The version folder is named after the newest shapefile, so
  // this time decides the date in its name.
  ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
}

// Every file under dir as zip entries relative to dir.
QList<zkZip::TEntry> entriesOf(const QString &dir) {
  QList<zkZip::TEntry> out;
  const QDir root(dir);
  // The walk is a std::function because a lambda needs a name to call itself by. Folders only lead
  // further down and give no entry of their own, so an empty folder leaves no trace in the
  // archive.
  std::function<void(const QString &)> walk = [&](const QString &d) {
    for (const QFileInfo &fi : QDir(d).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
      if (fi.isDir())
        walk(fi.filePath());
      else
        out.append({fi.filePath(), root.relativeFilePath(fi.filePath())});
    }
  };
  walk(dir);
  return out;
}

// The last-write time of a folder (QFile sets times of open files only).
void setTime(const QString &path, const QDateTime &t) {
  // Access and modification time are set to the same second; the window compares version folders
  // by when they were last written.
  utimbuf times{t.toSecsSinceEpoch(), t.toSecsSinceEpoch()};
  ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readFile(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using mirvalo::test::texts;
using mirvalo::test::child;

// Counts by walking the layer, so shapes outside its scope are left out. The scope tests rely on
// this: 2 of the 3 facilities remain for the own sameby.
int shapeCount(TGIS_LayerVector *lay) {
  int n = 0;
  for (TGIS_Shape *shp : lay->Loop()) {
    (void)shp;
    ++n;
  }
  return n;
}

// One shapefile of a served release, riks_ren, gets the newer time and the rest the older one,
// which makes the folder LstGIS.2024-05-20.
const QDateTime kOlder(QDate(2024, 3, 5), QTime(12, 0));
const QDateTime kNewest(QDate(2024, 5, 20), QTime(9, 30));

// Codes of the three archives (in the order they are fetched) with the naming form of their files.
const char *const kZip1[] = {"omr_riks", "riks_ren"};
// With the 2 codes before and the 19 after, these 8 make the 29 shapefiles, and so the 29 layers,
// that the tests count.
const char *const kZip2[] = {"sameby", "bygrans", "gransbest", "aretrunt", "konvention", "ovr_adm_besl", "renbetesfj", "adm_grans"};
const char *const kZip3[] = {"anl", "led", "stg", "pass", "rast", "saml", "brunst", "hkalv", "kalv", "trivselland",
                             "forvinter", "vinter", "varvinter", "var", "forsommar", "sommar", "forhost", "host", "vinter_gr"};

// Sets up a data root in a temporary folder, the definitions, viewer and table of contents that
// the window works on, and a loopback server in place of the real host. Releases are made on the
// spot by releaseZip, so a test can decide their dates, ids and documents.
class VAzaVezaTest : public ::testing::Test {
protected:
  void SetUp() override {
    {
      TRegistry reg;
      // The data root is stored and the key closed before the definitions are created below, so
      // that version folders end up under data_.
      ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Mirvalo"), true));
      reg.WriteString(QStringLiteral("DataRoot"), data_.path());
    }
    defs_ = std::make_unique<TzkRBPDefs>(nullptr);
    defs_->SetForms(&forms_);
    window_ = std::make_unique<QWidget>();
    viewer_ = new TGIS_ViewerWnd(window_.get());
    viewer_->resize(400, 400);
    defs_->SetViewer(viewer_, viewer_);
    panel_ = new QWidget(window_.get());
    // The table of contents is built on the definitions, after they know the viewer, and is then
    // registered with them; the window adds its groups through it.
    legend_ = new TrbpLegend(panel_, defs_.get());
    defs_->SetLegendObject(legend_);
    host_.emplace(*defs_, QStringLiteral("HostLSTDocuments"), http_.BaseUrl());
  }
  // Takes the parts down by dependence: the setting while the definitions it refers to exist, the
  // table of contents before the window that holds its panel, and the definitions last.
  void TearDown() override {
      host_.reset();
    delete legend_;
    forms_.ReleaseAll(nullptr);
    // The viewer and the panel are children of this window and are deleted with it, which is why
    // neither is deleted separately.
    window_.reset();
    // The definitions drop their pointers to the legend, the viewer and the forms before they are
    // destroyed themselves.
    defs_->SetLegendObject(nullptr);
    defs_->SetViewer(nullptr, nullptr);
    defs_->SetForms(nullptr);
    defs_.reset();
  }

  // One archive's layers: each code's records carry the sameby fields the scope tests need.
  QByteArray releaseZip(const QString &name, const std::vector<const char *> &codes, bool bNewest, bool bDoc) {
    // The archive's content is laid out in its own source folder, with the shapefiles one level
    // down in a folder named after the archive, and is then zipped with paths relative to the
    // source folder.
    const QString dir = work_.file(QStringLiteral("src/") + name);
    const QString sub = dir + QStringLiteral("/") + QFileInfo(name).baseName();
    for (const char *c : codes) {
      const QString code = QString::fromLatin1(c);
      // Both naming forms occur in releases.
      const QString file = sub + (code.size() % 2 ? QStringLiteral("/VAZAVEZA_DBO_") : QStringLiteral("/")) + code + ".shp";
      // Polygons unless the code is listed here: points for the facilities, lines for "led", "stg"
      // and "bygrans".
      TGIS_ShapeType type = TGIS_ShapeType::Polygon;
      if (code == "anl") type = TGIS_ShapeType::Point;
      if (code == "led" || code == "stg" || code == "bygrans") type = TGIS_ShapeType::Arc;
      std::vector<TField> fields;
      std::vector<TRecord> records;
      if (code == "anl") {
        // BY_ID decides over BYNR1.
        fields = {{"BY_ID", TGIS_FieldType::Number}, {"BYNR1", TGIS_FieldType::Number}, {"Beskrivnin", TGIS_FieldType::String}};
        // The two id fields contradict each other on purpose. Scoped by BY_ID the first and third
        // records match, which is 2; scoped by BYNR1 only the second would, which is 1.
        records = {{{"BY_ID", by_}, {"BYNR1", by_ + 1}}, {{"BY_ID", by_ + 1}, {"BYNR1", by_}}, {{"BY_ID", by_}, {"BYNR1", 0}}};
      } else if (code == "led") {
        fields = {{"BYNR1", TGIS_FieldType::Number}, {"BYNR2", TGIS_FieldType::Number}, {"BYNR3", TGIS_FieldType::Number},
                  {"KKOD", TGIS_FieldType::Number}};
        // The own id stands in the second field of one record and the third field of another, and
        // is missing from the middle one, so a scope over all three fields finds 2. KKOD 7101 is
        // one of the codes in the query for "Led av riksintresse".
        records = {{{"BYNR1", by_ + 1}, {"BYNR2", by_}, {"BYNR3", 0}, {"KKOD", 7101}},
                   {{"BYNR1", by_ + 1}, {"BYNR2", 0}, {"BYNR3", by_ + 2}, {"KKOD", 1}},
                   {{"BYNR1", 0}, {"BYNR2", 0}, {"BYNR3", by_}, {"KKOD", 1}}};
      } else if (code == "sameby") {
        fields = {{"Sameby_Id", TGIS_FieldType::Number}};
        records = {{{"Sameby_Id", by_}}, {{"Sameby_Id", by_ + 1}}};
      } else if (code == "adm_grans") {
        // None of the id fields the window looks for is here, so this layer stays unscoped even
        // for the own sameby.
        fields = {{"Namn", TGIS_FieldType::String}};
        records = {{{"Namn", "A"}}, {{"Namn", "B"}}};
      } else {
        fields = {{"BY_ID", TGIS_FieldType::Number}};
        records = {{{"BY_ID", by_}}, {{"BY_ID", by_ + 1}}};
      }
      // The newest time goes to a single file in a single archive, so the window has to look
      // through all the shapefiles to find the date.
      const bool newest = bNewest && code == "riks_ren";
      writeShp(file, type, fields, records, newest ? kNewest : kOlder);
    }
    if (bDoc) {
      // mkpath makes both folder levels. The documents lie at three depths, one of them with an
      // upper-case extension, to test both the search and the order of the list.
      QDir().mkpath(dir + "/Dokument/Äldre");
      QFile(dir + "/Dokument/Beskrivning.pdf").open(QIODevice::WriteOnly);
      QFile(dir + "/Dokument/Äldre/Version 1.pdf").open(QIODevice::WriteOnly);
      QFile(dir + "/Läsmig.PDF").open(QIODevice::WriteOnly);
    }
    const QString zipFile = work_.file(QStringLiteral("zips/") + name);
    zkZip::ZipEntries(zipFile, entriesOf(dir));
    return readFile(zipFile);
  }

  // Serves a complete release.
  void serveRelease() {
    const QStringList &files = TfrmVAzaVeza::ReleaseFiles();
    ASSERT_GE(files.size(), 3);
    // Only the first archive holds the newest file and only the third holds documents.
    serve(files[0], releaseZip(files[0], {std::begin(kZip1), std::end(kZip1)}, true, false));
    serve(files[1], releaseZip(files[1], {std::begin(kZip2), std::end(kZip2)}, false, false));
    serve(files[2], releaseZip(files[2], {std::begin(kZip3), std::end(kZip3)}, false, true));
  }
  void serve(const QString &name, const QByteArray &body, int status = 200) {
    http_.Route(kReleasePath + name, HttpFixture::Response{status, "application/zip", body});
  }

  QString store() const { return data_.file("vAzaVeza"); }
  QStringList versions() const {
    // Hidden folders are listed too, so an unfinished version left under a hidden name would fail
    // the comparison.
    return QDir(store()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }
  QTreeWidgetItem *root() const { return legend_->FirstNode(); }
  // Makes a sameby of the built-in table the own one.
  void ownSameBy() {
    TzkSameByar *byar = defs_->SameByar();
    ASSERT_NE(byar, nullptr);
    // Takes the first entry that has both an outer id and a positive inner one. The inner id is
    // what the records are scoped by, and 0 counts as no own sameby.
    for (int i = 0; i < byar->Count(); ++i) {
      TzkSameBy *by = byar->ItemsGet(i);
      if (by->ExtId().isEmpty() || by->IntId() <= 0) continue;
      defs_->SetSameBy(by);
      return;
    }
    FAIL() << "no sameby in the table";
  }

  // A downloaded release, as the window finds it afterwards.
  void download() {
    // The window used here goes away again, so a test that goes on with a new one sees only what
    // was left on disk.
    serveRelease();
    TfrmVAzaVeza frm;
    frm.DownLoad();
    ASSERT_EQ(frm.LstGISDir(), store() + "/LstGIS.2024-05-20");
  }

  // The own sameby's id in the release's records; the next ids are other samebyar.
  int by_ = 901;
  TempDir data_;
  TempDir work_;
  HttpFixture http_;
  // Built together with the fixture, so the hooks are in place before SetUp creates any forms or
  // viewer.
  std::optional<mirvalo::test::MapHooks> hooks_{std::in_place};
  TzkMirvaloForms forms_;
  std::unique_ptr<TzkRBPDefs> defs_;
  std::unique_ptr<QWidget> window_;
  TGIS_ViewerWnd *viewer_ = nullptr;
  QWidget *panel_ = nullptr;
  TrbpLegend *legend_ = nullptr;
  // Optional so that it can be made late, once defs_ exists, be replaced by a test that needs
  // another address, and be released first in TearDown.
  std::optional<ScopedAppSetting> host_;
};

TEST_F(VAzaVezaTest, DownloadMakesTheVersionFolderOfTheNewestShapefileAndListsItsDocuments) {
  serveRelease();
  TfrmVAzaVeza frm;
  // Without a version folder the label shows an empty pair of brackets and nothing can be added.
  EXPECT_EQ(frm.lblLstGISDir->text(), "<>");
  EXPECT_FALSE(frm.btnLSTGISAdd2ViewerAll->isEnabled());
  frm.btnLSTGISDownLoadClick();

  EXPECT_EQ(versions(), QStringList{"LstGIS.2024-05-20"});
  EXPECT_EQ(frm.lblLstGISDir->text(), "LstGIS.2024-05-20");
  EXPECT_TRUE(frm.btnLSTGISAdd2ViewerAll->isEnabled());
  // The button for the own sameby needs both a release and a sameby id; the download alone gives
  // only the first.
  EXPECT_FALSE(frm.btnLSTGISAdd2ViewerMinBy->isEnabled());  // no own sameby
  frm.SetSameById(901);
  EXPECT_TRUE(frm.btnLSTGISAdd2ViewerMinBy->isEnabled());
  // The archives come too; the download folder is the private one.
  for (const QString &name : TfrmVAzaVeza::ReleaseFiles()) EXPECT_TRUE(QFileInfo::exists(frm.LstGISDir() + "/" + name)) << name.toStdString();
  EXPECT_TRUE(QFileInfo(defs_->TempDir() + "/LSTGIS").isDir());
  // 2, 8 and 19 shapefiles from the three archives.
  EXPECT_EQ(frm.lstShp().size(), 29);
  QStringList docs;
  for (int i = 0; i < frm.lbLstGISDok->count(); ++i) docs << frm.lbLstGISDok->item(i)->text();
  // Folder by folder, the version folder first.
  EXPECT_EQ(docs, (QStringList{"Läsmig.PDF", "Dokument/Beskrivning.pdf", "Dokument/Äldre/Version 1.pdf"}));

  // A document opens with the desktop's program.
  QStringList opened;
  // The desktop function is global. It is put back when the test ends, and since "opened" is
  // declared before it, the list outlives the lambda that refers to it.
  ScopedRestore<TDesktopOpenFunction> keep(DesktopOpenFunction());
  DesktopOpenFunction() = [&opened](const QString &p) {
    opened << p;
    return true;
  };
  // Row 2 is the document deepest down, so the path that is opened must be the version folder plus
  // the whole relative text of the row.
  frm.lbLstGISDok->setCurrentRow(2);
  frm.lbLstGISDokDblClick();
  EXPECT_EQ(opened, QStringList{frm.LstGISDir() + "/Dokument/Äldre/Version 1.pdf"});

  // The same release again fills the same folder.
  TfrmVAzaVeza again;
  again.DownLoad();
  EXPECT_EQ(versions(), QStringList{"LstGIS.2024-05-20"});
  // At least two requests per archive show that the second download fetched them anew instead of
  // using the files already there.
  for (const QString &path : TfrmVAzaVeza::ReleaseFiles())
    EXPECT_GE(http_.RequestCount(kReleasePath + path), 2);
}

TEST_F(VAzaVezaTest, ABrokenDownloadMakesNoVersionFolder) {
  const QStringList &files = TfrmVAzaVeza::ReleaseFiles();
  ASSERT_GE(files.size(), 3);
  const QByteArray good1 = releaseZip(files[0], {std::begin(kZip1), std::end(kZip1)}, true, false);
  const QByteArray good2 = releaseZip(files[1], {std::begin(kZip2), std::end(kZip2)}, false, false);
  // An archive with an entry that climbs out of the download folder.
  const QString evilDir = work_.file("evil");
  QDir().mkpath(evilDir);
  QFile(evilDir + "/x.shp").open(QIODevice::WriteOnly);
  const QString evilZip = work_.file("zips/evil.zip");
  // The harmless entry comes first. It must be missing as well afterwards, so an archive with one
  // bad path may not leave even its good files behind.
  zkZip::ZipEntries(evilZip, {{evilDir + "/x.shp", "ok.shp"}, {evilDir + "/x.shp", "../../utanför.shp"}});

  struct Case {
    const char *Why;
    QByteArray Third;
    int Status;
    const char *Message;
  };
  // Each case breaks only the third archive, after two good ones. Half an archive is unreadable
  // because a zip keeps its directory at the end.
  const Case cases[] = {
      {"server error", QByteArray("fel"), 500, "Kunde inte ladda ned Samebyarnas_markanvandningsredovisning.zip"},
      {"cut-off archive", good2.left(good2.size() / 2), 200, "Fel vid uppackning"},
      {"entry outside", readFile(evilZip), 200, "Fel vid uppackning"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Why);
    serve(files[0], good1);
    serve(files[1], good2);
    serve(files[2], c.Third, c.Status);
    TfrmVAzaVeza frm;
    {
      // The script lives only around the click, so the single expected message belongs to this
      // case's download.
      ScopedScriptedQuestions questions;
      questions->ExpectMessage(mrOk, QString::fromUtf8(c.Message));
      frm.btnLSTGISDownLoadClick();
    }
    // No version may appear although two of the three archives arrived whole; a release is taken
    // as a unit.
    EXPECT_EQ(versions(), QStringList{});
    EXPECT_EQ(frm.lblLstGISDir->text(), "<>");
    const QString T = defs_->TempDir() + "/LSTGIS";
    // From the LSTGIS folder, "../../" leads to the folder above the temporary one. cleanPath
    // works that out from the text alone, without asking the disk.
    EXPECT_FALSE(QFileInfo::exists(QDir::cleanPath(T + "/../../utanför.shp")));
    EXPECT_FALSE(QFileInfo::exists(T + "/ok.shp"));
    // What came before the failure stays in the download folder only.
    EXPECT_TRUE(QFileInfo::exists(T + "/" + files[0]));
  }
}

TEST_F(VAzaVezaTest, WithoutTheServersAddressTheDownloadSaysSo) {
  // emplace ends the fixture's setting before it makes the new one, so the address is now empty.
  host_.emplace(*defs_, QStringLiteral("HostLSTDocuments"), QString());
  TfrmVAzaVeza frm;
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, "HostLSTDocuments");
  frm.btnLSTGISDownLoadClick();
  // The missing address is noticed before anything is sent; the loopback server has seen no
  // request.
  EXPECT_EQ(http_.Requests().size(), 0);
  // An address without a scheme is fetched over https.
  host_.emplace(*defs_, QStringLiteral("HostLSTDocuments"), QStringLiteral("dokument.example/"));
  // The slash at the end of the host and the one at the start of the path become a single one.
  EXPECT_EQ(TfrmVAzaVeza::ReleaseUrl("a.zip"), "https://dokument.example" + kReleasePath + "a.zip");
}

TEST_F(VAzaVezaTest, TheNewestVersionIsTheOneWrittenLast) {
  QDir().mkpath(store() + "/LstGIS.2099-01-01");
  QDir().mkpath(store() + "/LstGIS.2020-01-01");
  // Name and time disagree here: the folder with the later date in its name was written first.
  // Choosing by name would give 2099.
  setTime(store() + "/LstGIS.2099-01-01", kOlder);
  setTime(store() + "/LstGIS.2020-01-01", kNewest);
  TfrmVAzaVeza frm;
  EXPECT_EQ(frm.lblLstGISDir->text(), "LstGIS.2020-01-01");
}

TEST_F(VAzaVezaTest, ADocumentTheDesktopCannotOpenIsNamed) {
  const QString version = store() + "/LstGIS.2020-01-01";
  QDir().mkpath(version + "/Dok");
  // The version is made by hand and holds nothing but an empty document, which is enough for the
  // list to show it.
  QFile(version + "/Dok/Beskrivning.pdf").open(QIODevice::WriteOnly);
  ScopedRestore<TDesktopOpenFunction> keep(DesktopOpenFunction());
  DesktopOpenFunction() = [](const QString &) { return TDesktopOpened(TDesktopOpenFault::NoApplication); };
  TfrmVAzaVeza frm;
  ASSERT_EQ(frm.lbLstGISDok->count(), 1);
  frm.lbLstGISDok->setCurrentRow(0);
  ScopedScriptedQuestions questions;
  questions->ExpectMessage(mrOk, QStringLiteral("Beskrivning.pdf"));
  frm.lbLstGISDokDblClick();
  // Nothing pending means the message was really shown; without this check a silent failure to
  // open would pass.
  EXPECT_EQ(questions->PendingCount(), 0);
}

TEST_F(VAzaVezaTest, AddsTheStyledGroupOfTheReleaseOncePerVariant) {
  download();
  // A new window that has downloaded nothing itself finds the release in the store.
  TfrmVAzaVeza frm;
  QTreeWidgetItem *all = frm.Add2Viewer(false, true);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->parent(), root());
  EXPECT_EQ(all->text(0), "VAZAVEZA (LstGIS.2024-05-20) för alla byar");
  EXPECT_EQ(texts(all), (QStringList{"Anläggningar", "Leder", "Stängsel", "Svåra passager", "Strategiska områden", "Årstider",
                                     "Gränser", "Riksintressen"}));
  EXPECT_EQ(texts(child(all, "Strategiska områden")),
            (QStringList{"Rastbeten", "Samling", "Brunstland", "Huvudkalvningsland", "Kalvningsland", "Trivselland"}));
  EXPECT_EQ(texts(child(all, "Årstider")), (QStringList{"Förvinter", "Vinter", "Vårvinter", "Vår", "Forsommar", "Sommar",
                                                        "Förhöst", "Höst", "Vintergrupper"}));
  EXPECT_EQ(texts(child(all, "Gränser")), (QStringList{"Sameby", "Byagräns", "Fastställda gränser", "Åretrunt", "Konventionsbete",
                                                       "Övriga beslut", "Renbetesfjäll", "Administrativa gränser"}));
  EXPECT_EQ(texts(child(all, "Riksintressen")), (QStringList{"(Kärn)område av riksintresse", "Rennäringens riksintressen"}));
  // One layer for each shapefile; the group nodes such as "Gränser" add none.
  EXPECT_EQ(viewer_->Count(), 29);
  EXPECT_EQ(legend_->Tree()->currentItem(), all);

  std::map<QString, TGIS_LayerVector *> lay;
  QStringList active;
  // Layers are collected by caption. Group nodes have no vector layer and fall out at the cast,
  // and the active captions come in tree order.
  for (QTreeWidgetItem *node : legend_->Nodes()) {
    if (auto *v = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(node))) {
      lay[node->text(0)] = v;
      if (v->Active()) active << node->text(0);
    }
  }
  // Only these five are switched on from the start; the other layers are added but left off.
  EXPECT_EQ(active, (QStringList{"Anläggningar", "Leder", "Stängsel", "Svåra passager", "Rastbeten"}));
  // Unscoped for all samebyar.
  ASSERT_NE(lay["Anläggningar"], nullptr);
  EXPECT_EQ(shapeCount(lay["Anläggningar"]), 3);

  // The styles of the program's own replace what a settings file would say.
  TGIS_LayerVector *anl = lay["Anläggningar"];
  EXPECT_FALSE(anl->UseConfig());
  EXPECT_EQ(anl->ParamsList()->Count(), 1);
  EXPECT_EQ(anl->Params()->Legend, "Anläggningar");
  EXPECT_EQ(anl->Params()->Marker.Style, TGIS_MarkerStyle::Circle);
  EXPECT_EQ(anl->Params()->Marker.Color, TGIS_Color(0xFFFF0000u));
  EXPECT_EQ(anl->Params()->Marker.SmartSize, TGIS_ParamSize(16));
  EXPECT_EQ(anl->Params()->Labels.Field, "Beskrivnin");
  EXPECT_EQ(anl->Params()->Labels.Position, TGIS_LabelPosition::MiddleRight);
  EXPECT_DOUBLE_EQ(anl->Params()->MinScale, 2e-6);

  TGIS_LayerVector *led = lay["Leder"];
  ASSERT_NE(led, nullptr);
  // Three styles on one layer: the plain one without a query, the one for the listed KKOD values,
  // and a thin one, width 4 against 60, that is bounded by a MaxScale.
  ASSERT_EQ(led->ParamsList()->Count(), 3);
  const auto *s1 = led->ParamsList()->ItemsVector(0);
  const auto *s2 = led->ParamsList()->ItemsVector(1);
  const auto *s3 = led->ParamsList()->ItemsVector(2);
  EXPECT_EQ(s1->Legend, "Övriga leder");
  EXPECT_TRUE(s1->Query.isEmpty());
  EXPECT_EQ(s2->Query, "KKOD IN (7101,7111,7121,7511,7611,7811)");
  EXPECT_EQ(s2->Legend, "Led av riksintresse");
  EXPECT_EQ(s2->Line.Width, TGIS_ParamSize(60));
  EXPECT_EQ(s2->Line.SmartSize, TGIS_ParamSize(15));
  EXPECT_DOUBLE_EQ(s3->MaxScale, 1e-6);
  EXPECT_EQ(s3->Line.Width, TGIS_ParamSize(4));
  ASSERT_NE(lay["Stängsel"], nullptr);
  const auto *fence = lay["Stängsel"]->ParamsList()->ItemsVector(1);
  EXPECT_EQ(fence->Query, "KKOD IN (82,83)");
  EXPECT_EQ(fence->Legend, "Byastängsel");
  EXPECT_EQ(fence->Line.Style, TGIS_PenStyle::Dash);

  ASSERT_NE(lay["Rastbeten"], nullptr);
  EXPECT_EQ(lay["Rastbeten"]->Params()->Legend, "Rastbete");  // the type/cause style
  EXPECT_DOUBLE_EQ(lay["Rastbeten"]->Params()->MinScale, 1e-6);
  ASSERT_NE(lay["Förhöst"], nullptr);
  ASSERT_NE(TzkRBPDefsPlan::Arstider().Find(atSenSommar), nullptr);
  // The legend text comes from the season table and not from the caption, so "Förhöst" shows the
  // name of the season atSenSommar.
  EXPECT_EQ(lay["Förhöst"]->Params()->Legend, TzkRBPDefsPlan::Arstider().Find(atSenSommar)->Namn());
  ASSERT_NE(lay["Vintergrupper"], nullptr);
  EXPECT_EQ(lay["Vintergrupper"]->Transparency(), 30);
  EXPECT_EQ(lay["Vintergrupper"]->Params()->Area.Pattern, TGIS_BrushStyle::Clear);
  ASSERT_NE(lay["Byagräns"], nullptr);
  EXPECT_TRUE(lay["Byagräns"]->Params()->Line.ShowLegend);
  ASSERT_NE(lay["Sameby"], nullptr);
  EXPECT_TRUE(lay["Sameby"]->UseConfig());  // the kit's default

  // A second add of the same variant returns the first; the other variant is its own group.
  const int nodes = int(legend_->Nodes().size());
  EXPECT_EQ(frm.Add2Viewer(false, true), all);
  EXPECT_EQ(int(legend_->Nodes().size()), nodes);
  frm.SetSameById(901);
  QTreeWidgetItem *mine = frm.Add2Viewer(true, true);
  ASSERT_NE(mine, nullptr);
  EXPECT_NE(mine, all);
  EXPECT_EQ(mine->text(0), "VAZAVEZA (LstGIS.2024-05-20) för min sameby");
  // Twice 29: the variant for the own sameby brings its own layers and does not share those of the
  // first group.
  EXPECT_EQ(viewer_->Count(), 58);
  EXPECT_EQ(texts(root()).count(all->text(0)), 1);
}

TEST_F(VAzaVezaTest, ScopesFollowTheFirstSamebyFieldOfTheLayer) {
  download();
  struct Case {
    const char *Code;
    int SameById;
    bool MinBy;
    const char *Scope;
    int Shapes;
  };
  // The expected counts follow from the records in releaseZip: "anl" keeps 2 of 3 for 901, "led"
  // loses its middle record, and "sameby" has one record for 902. With id 0, or with the choice
  // for all samebyar, the scope text is empty and all records remain.
  const Case cases[] = {
      {"anl", 901, true, "[BY_ID] = 901", 2},  // BY_ID before BYNR1
      {"led", 901, true, "[BYNR1] = 901 or [BYNR2] = 901 or [BYNR3] = 901", 2},
      {"sameby", 902, true, "[Sameby_Id] = 902", 1},
      {"adm_grans", 901, true, "", 2},  // none of the fields: all samebyar
      {"anl", 0, true, "", 3},          // no own sameby never scopes
      {"anl", 901, false, "", 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.Code) + " " + std::to_string(c.SameById));
    TfrmVAzaVeza frm;
    frm.SetSameById(c.SameById);
    frm.SetMinBy(c.MinBy);
    // The layer belongs to the caller and is in no viewer, so the test opens it itself. The scope
    // is already set before that.
    std::unique_ptr<TGIS_Layer> layer = frm.Search4Layer(QString::fromLatin1(c.Code), QStringLiteral("x"));
    auto *vec = dynamic_cast<TGIS_LayerVector *>(layer.get());
    ASSERT_NE(vec, nullptr);
    EXPECT_EQ(vec->Scope(), QString::fromLatin1(c.Scope));
    vec->Open();
    EXPECT_EQ(shapeCount(vec), c.Shapes);
  }
  TfrmVAzaVeza frm;
  EXPECT_EQ(frm.Search4Layer("saknas", "x"), nullptr);
  // Both naming forms are found.
  ASSERT_NE(frm.Search4Layer("var", "x"), nullptr);
  // "var" has three letters and "host" four, so releaseZip gave them different naming forms.
  // "varvinter" and "forhost" are in the same release and must not be taken for them.
  EXPECT_EQ(frm.Search4Layer("var", "x")->Name(), "VAZAVEZA_DBO_var.shp");
  ASSERT_NE(frm.Search4Layer("host", "x"), nullptr);
  EXPECT_EQ(frm.Search4Layer("host", "x")->Name(), "host.shp");
}

TEST_F(VAzaVezaTest, TheOwnThemesCopyGetsTheOwnSamebysThemeScoped) {
  ownSameBy();
  ASSERT_NE(defs_->SameBy(), nullptr);
  // The records are written with by_, so it has to be the own sameby's id before the release is
  // made; otherwise the scope would match nothing.
  by_ = defs_->SameBy()->IntId();
  download();
  // As "Kopiera ifrån ..." asks for a template's theme.
  std::unique_ptr<TGIS_LayerVector> anl = zkMOFPublicThemeHook()("anl", "Anläggningar");
  ASSERT_NE(anl, nullptr);
  // The same scope as in the window, although no window is created here.
  EXPECT_EQ(anl->Scope(), QStringLiteral("[BY_ID] = %1").arg(by_));
  // An unknown code gives no layer rather than an empty one.
  EXPECT_EQ(zkMOFPublicThemeHook()("saknas", "x"), nullptr);
}

TEST_F(VAzaVezaTest, TheCommandForTheOwnSamebyAddsTheDownloadedReleaseScoped) {
  ownSameBy();
  ASSERT_NE(defs_->SameBy(), nullptr);
  // Set before the download, since the id goes into the records of the release.
  by_ = defs_->SameBy()->IntId();
  download();
  // As the main window's command asks the table of contents.
  QTreeWidgetItem *group = legend_->VAZAVEZAAdd(true, true);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->text(0), "VAZAVEZA (LstGIS.2024-05-20) för min sameby");
  auto *anl = dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(child(group, "Anläggningar")));
  ASSERT_NE(anl, nullptr);
  EXPECT_EQ(anl->Scope(), QStringLiteral("[BY_ID] = %1").arg(by_));
  // The two facilities whose BY_ID is the own sameby's; the third record belongs to the next id.
  EXPECT_EQ(shapeCount(anl), 2);
  EXPECT_EQ(anl->Params()->Legend, "Anläggningar");
  // A repeated command returns the group that is already there.
  EXPECT_EQ(legend_->VAZAVEZAAdd(true, true), group);
}

TEST_F(VAzaVezaTest, WithoutAReleaseNothingIsAdded) {
  TfrmVAzaVeza frm;
  EXPECT_EQ(frm.Add2Viewer(false, true), nullptr);
  EXPECT_EQ(frm.Search4Layer("anl", "x"), nullptr);
  ASSERT_NE(root(), nullptr);
  // The table of contents stays untouched: not even an empty group is left by the failed add.
  EXPECT_EQ(root()->childCount(), 0);
}

// ---- themes from the own plan

class VAzaVezaPlanTest : public VAzaVezaTest {
protected:
  // The folder is asked for anew at each call, so a test that sets an own sameby does so before it
  // writes any land.
  QString plan() const { return defs_->Env()->DataRoot4RBRPlanMinBy(); }
  // A grazing land of a type and season with one square per "Typ_Orsak" text.
  void land(TBeteslandsTyp typ, TArsTid at, const std::vector<const char *> &codes) {
    std::vector<TRecord> recs;
    // One square per text, and an empty text still gives a square, only without a code. The texts
    // are read as UTF-8 because of words such as "okänd".
    for (const char *c : codes) recs.push_back({{"Typ_Orsak", QString::fromUtf8(c)}});
    writeShp(TzkRBPDefsPlan::BetesLandPath(plan(), typ, at), TGIS_ShapeType::Polygon, {{"Typ_Orsak", TGIS_FieldType::String}},
             recs, kOlder);
  }
  // Both buttons add below this one node, the seasons in one subgroup and the strategic areas in
  // another.
  QTreeWidgetItem *group() const { return child(root(), "VAZAVEZA från mina betesland"); }
  TGIS_LayerVector *layerOf(const QTreeWidgetItem *parent, const QString &caption) const {
    return dynamic_cast<TGIS_LayerVector *>(TzkLegend::NodeLayer(child(parent, caption)));
  }
};

TEST_F(VAzaVezaPlanTest, SeasonThemesComeFromTheGrazingTractsOnly) {
  // Two squares in winter and one in summer on grazing land. The spring square is key land and
  // must not produce a season of its own.
  land(bltBete, atVinter, {"RASTBETE", "SAML"});
  land(bltBete, atSommar, {""});
  land(bltNyckel, atVar, {"SAML"});
  TfrmVAzaVeza frm;
  frm.btnBetesLandAdd2ArstiderClick();
  ASSERT_NE(group(), nullptr);
  QTreeWidgetItem *A = child(group(), "Årstider");
  ASSERT_NE(A, nullptr);
  const TzkArstider &at = TzkRBPDefsPlan::Arstider();
  ASSERT_NE(at.Find(atVinter), nullptr);
  ASSERT_NE(at.Find(atSommar), nullptr);
  EXPECT_EQ(texts(A), (QStringList{at.Find(atVinter)->Namn(), at.Find(atSommar)->Namn()}));
  TGIS_LayerVector *vinter = layerOf(A, at.Find(atVinter)->Namn());
  ASSERT_NE(vinter, nullptr);
  EXPECT_TRUE(vinter->Path().isEmpty());  // in memory
  // All squares of the season are copied, whatever their codes, and the copy carries no fields.
  EXPECT_EQ(shapeCount(vinter), 2);
  EXPECT_EQ(vinter->FieldCount(), 0);
  ASSERT_TRUE(vinter->CS());
  EXPECT_EQ(vinter->CS()->EPSG(), 3006);
  EXPECT_EQ(vinter->Params()->Legend, at.Find(atVinter)->Namn());
  EXPECT_TRUE(group()->isExpanded());
  EXPECT_TRUE(A->isExpanded());
  // Once only.
  frm.btnBetesLandAdd2ArstiderClick();
  // The second click finds the subgroup and adds no other beside it.
  EXPECT_EQ(texts(group()), QStringList{"Årstider"});
}

TEST_F(VAzaVezaPlanTest, StrategicAreasGoByTheirCodesSeasonsAndLandTypes) {
  ownSameBy();
  ASSERT_NE(defs_->SameBy(), nullptr);
  const int intId = defs_->SameBy()->IntId();
  // A text can hold several codes, and the square then goes into several themes: "SAML SVARPASS"
  // counts both as gathering and as a difficult passage. "okänd" matches no theme.
  land(bltNyckel, atVinter, {"SAML SVARPASS", "KALV", "okänd"});
  land(bltKarn, atVinter, {"SAML SVARPASS"});
  land(bltKarn, atVar, {"HKALV RASTBETE", "SAML"});
  land(bltBete, atVar, {"TRIVSELLAND"});  // not a key or core land
  TfrmVAzaVeza frm;
  frm.btnBetesLandAdd2StrOmrClick();
  ASSERT_NE(group(), nullptr);
  QTreeWidgetItem *S = child(group(), "Strategiska områden");
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(texts(group()), (QStringList{"Strategiska områden", "Svår passage"}));
  // "Rastbete" and "Huvudkalvningsland" both come from the single spring square "HKALV RASTBETE".
  // A theme without squares is not added, so "Trivselland" is missing, its only square being on
  // grazing land.
  EXPECT_EQ(texts(S), (QStringList{"Rastbete", "Samling", "Huvudkalvningsland"}));
  ASSERT_NE(layerOf(group(), "Svår passage"), nullptr);
  // The core land's winter square has the same code text but is not counted here, though it does
  // count for "Samling".
  EXPECT_EQ(shapeCount(layerOf(group(), "Svår passage")), 1);  // the key land's only
  TGIS_LayerVector *saml = layerOf(S, "Samling");
  ASSERT_NE(saml, nullptr);
  // One from the winter key land, one from the winter core land and one from the spring core land.
  EXPECT_EQ(shapeCount(saml), 3);
  // The squares themselves have no such field when written; the id is added as they are copied.
  for (TGIS_Shape *shp : saml->Loop()) EXPECT_EQ(shp->GetFieldAsString("SamebyId"), QString::number(intId));
  EXPECT_EQ(saml->Params()->Legend, "Samling");
  // Calving land only from spring: the winter key land's "KALV" gives none.
  EXPECT_EQ(child(S, "Kalvningsland"), nullptr);
  frm.btnBetesLandAdd2StrOmrClick();
  EXPECT_EQ(texts(S).size(), 3);
}

TEST_F(VAzaVezaPlanTest, WithoutAPlanTheGroupsComeEmpty) {
  TfrmVAzaVeza frm;
  frm.btnBetesLandAdd2ArstiderClick();
  frm.btnBetesLandAdd2StrOmrClick();
  // Unlike adding a release that does not exist, this leaves the groups in place, only without
  // themes.
  ASSERT_NE(group(), nullptr);
  EXPECT_EQ(texts(group()), (QStringList{"Årstider", "Strategiska områden"}));
  ASSERT_NE(child(group(), "Årstider"), nullptr);
  EXPECT_EQ(child(group(), "Årstider")->childCount(), 0);
}

}  // namespace

// The general table of contents reaches the same window: it shows it, and adds through it.
TEST(VAzaVezaLegend, TheBaseLegendShowsTheWindowAndAddsNothingWithoutARelease) {
  mirvalo::test::LegendMap map;
  int shown = 0;
  // Stands in for the window's modal run: it counts the call and returns at once, so the test does
  // not wait for anyone to close the window.
  TzkModalScript<TfrmVAzaVeza> keep([&](TfrmVAzaVeza &) {
    ++shown;
    return 0;
  });
  map.Legend->VAZAVEZAShowForm();
  EXPECT_EQ(shown, 1);
  // The base legend hands on the window's answer, which is null as long as the store has no
  // version.
  EXPECT_EQ(map.Legend->VAZAVEZAAdd(false, true), nullptr);
}

namespace {

TEST_F(VAzaVezaPlanTest, StrategicAreasBringTheOwnSamebysFacilities) {
  TzkDemoData demo;
  ASSERT_TRUE(demo.Write(data_.path(), true)) << demo.ErrorText().toStdString();
  // The demo data belongs to a sameby of its own, which has to be made the own one before the
  // window looks for its plan and facilities.
  defs_->SetSameBy(defs_->SameByar()->Find(TzkDemoData::ExtId()));
  ASSERT_NE(defs_->SameBy(), nullptr);
  TfrmVAzaVeza frm;
  frm.btnBetesLandAdd2StrOmrClick();
  ASSERT_NE(group(), nullptr);
  QTreeWidgetItem *anl = child(group(), "Mina anläggningar");
  ASSERT_NE(anl, nullptr);
  // The facilities get a subgroup of their own, beside the strategic areas and not among them.
  EXPECT_EQ(texts(anl), (QStringList{"Fast anläggning", "Flyttleder"}));
  TGIS_LayerVector *facilities = layerOf(anl, "Fast anläggning");
  ASSERT_NE(facilities, nullptr);
  EXPECT_EQ(shapeCount(facilities), 4);
  EXPECT_TRUE(facilities->Active());
}

}  // namespace
