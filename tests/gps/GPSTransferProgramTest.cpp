// GPS transfers through the outside transfer program (a scripted double here) and the driver
// that picks the back-end.
#include "TestSupport.h"
#include "../core/PathsTestSupport.h"

#include "core/zkDefs.h"
#include "gps/zkG7ToWin.h"
#include "gps/zkGPS.h"
#include "kit/GisCS.h"
#include "kit/GisShape.h"
#include "output/zkOutputHooks.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <map>

#include <gtest/gtest.h>

using mirvalo::test::ScopedRestore;
using mirvalo::test::TempDir;

namespace {

// The double: reads its settings in the folder it is started in, records them, its arguments and
// that folder in "seen" beside its own folder (which may be read-only), hands out the prepared
// records on a fetch and keeps what it was given to send.
const char *const kFake = R"(#!/bin/sh
d=$(dirname "$0")
s="$d/../seen"
mkdir -p "$s"
printf '%s\n' "$@" > "$s/args.txt"
pwd > "$s/pwd.txt"
cp G7ToWin.ini "$s/ini.txt"
case "$1" in
  GPSwtr,,*) cat "$d/records.csv" > "${1#GPSwtr,,}" ;;
  *,w,GPS) cp "${1%,w,GPS}" "$s/sent.csv" ;;
esac
)";

// The fields run kind, name, latitude, longitude, month, day, year, hour, minute, second, so
// 6,7,2021,8,9,10 is read as 2021-06-07 08:09:10. The import gets one waypoint and two tracks from
// these eight lines: "X" is a kind it passes over, and the last "W" is cut short after its
// position and gives no waypoint either. A "*" in the name field stands for no name.
const char *const kRecords =
    "W,Stuga,67.85,20.22,6,7,2021,8,9,10,desc,,,,420.5\r\n"
    "N,*,67.85,20.22,6,7,2021,8,0,0,400\r\n"
    "N,Led,67.86,20.22,6,7,2021,8,1,0,400\r\n"
    "T,*,67.87,20.23,6,7,2021,8,2,0,400\r\n"
    "N,*,67.90,20.30,6,7,2021,9,0,0,400\r\n"
    "T,Nord,67.91,20.30,6,7,2021,9,1,0,400\r\n"
    "X,annan,67.91,20.30,6,7,2021,9,1,0,400\r\n"
    "W,kort,67.9,20.3\r\n";

// Installs the script as the transfer program in the "pgm" folder and sets its execute bit,
// without which the transfer refuses to start it. The double finds records.csv beside itself and
// writes to "seen" one level up, so the script has to lie in a subfolder of the temporary folder.
QString program(const TempDir &dir, const char *script) {
  const QString path = dir.write(QStringLiteral("pgm/G7ToWin"), script);
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return path;
}

// A file that is missing or cannot be opened gives an empty array, so a comparison with expected
// bytes fails instead of stopping the test.
QByteArray content(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::unique_ptr<TGIS_LayerSHP> openShapeFile(const QString &path) {
  auto lay = std::make_unique<TGIS_LayerSHP>();
  lay->SetPath(path);
  lay->Open();
  return lay;
}

// Runs each test with a driver pointed at a program folder and at shapefiles inside its own
// temporary folder. The order of the members matters: the driver holds a pointer to log_, so gps_
// comes last and is destroyed first, while defs_ comes first and outlives the others.
class GPSTransferProgram : public ::testing::Test {
protected:
  // A failed assertion here keeps the test body from running without zkDefs. The fixed terrain
  // height of 312 makes the height in exported records predictable. pgmDir_ is just a path: the
  // program comes there when a test calls program(), which is how a test can leave it missing.
  void SetUp() override {
    ASSERT_NE(zkDefs, nullptr);
    zkOutputHooks().DTMHOH = [](const TGIS_Point &) { return 312; };
    pgmDir_ = dir_.file(QStringLiteral("pgm"));
  }
  // Replaces the driver, so a reference from an earlier call dangles after the next one. The log
  // is shared and not emptied here; a test that checks its exact lines over several rounds clears
  // it itself. Mode and connection are left at their defaults, and the tests that set neither get
  // an import from a Garmin unit over USB.
  TzkGPS &driver() {
    gps_ = std::make_unique<TzkGPS>();
    gps_->SetLog(&log_);
    gps_->G7ToWin()->SetDirPgm(pgmDir_);
    gps_->SetPathWPIn(dir_.file(QStringLiteral("wp.shp")));
    gps_->SetPathTracksIn(dir_.file(QStringLiteral("t.shp")));
    return *gps_;
  }
  mirvalo::test::PathsTestDefs defs_;
  // Copies the hooks before SetUp replaces DTMHOH and puts them back when the fixture goes, so the
  // fixed height does not leak into other tests.
  ScopedRestore<TzkOutputHooks> keep_{zkOutputHooks()};
  TempDir dir_;
  QString pgmDir_;
  QStringList log_;
  std::unique_ptr<TzkGPS> gps_;
};

} // namespace

// The first list holds the user's lines, the second the program's own, which is changed in place,
// and the third the keys the user may not change. Keys are compared without regard to case and
// with their "=", so "com=" does not also cover "ComPortUSB=".
TEST(G7ToWinSettings, MergeKeepsTheConnectionAndTakesTheUsersOtherLines) {
  QStringList lines{"DistValues=METERS", "Separator=PERIOD", "GPS=Garmin", "Plain"};
  TG7ToWin::MergeIniLines({"gps=Magellan", "separator=COMMA", "Com=4", "Extra=1", "Plain"}, lines,
                          {"com=", "GPS=", "ComPortUSB="});
  // "separator=COMMA" takes the place of "Separator=PERIOD" with the user's spelling,
  // "gps=Magellan" and "Com=4" are dropped as connection keys, "Plain" is not doubled, and
  // "Extra=1" has no counterpart and goes last.
  EXPECT_EQ(lines, (QStringList{"DistValues=METERS", "separator=COMMA", "GPS=Garmin", "Plain", "Extra=1"}));
}

TEST_F(GPSTransferProgram, ImportRunsTheProgramAndFilesItsRecords) {
  program(dir_, kFake);
  dir_.write(QStringLiteral("pgm/records.csv"), kRecords);
  // GPS is a connection key and must lose to the driver's own value, while Separator and Extra
  // must get through to the program.
  dir_.write(QStringLiteral("pgm/G7ToWin.ini"), "GPS=Magellan\r\nSeparator=COMMA\r\nExtra=1\r\n");
  TzkGPS &gps = driver();
  gps.SetRefSys(3006);
  ASSERT_TRUE(gps.Execute()) << log_.join(QLatin1Char('\n')).toStdString();
  // The double prints one argument per line, so a single line proves that the command and the path
  // of the exchange file arrived as one argument.
  EXPECT_EQ(content(dir_.file(QStringLiteral("seen/args.txt"))), QStringLiteral("GPSwtr,,%1\n").arg(gps.G7ToWin()->PathCSV()).toUtf8());
  // canonicalPath resolves symbolic links, since pwd may print the real folder where the temporary
  // folder is reached through a link.
  EXPECT_EQ(content(dir_.file(QStringLiteral("seen/pwd.txt"))).trimmed(), QDir(zkDefs->TempDir()).canonicalPath().toUtf8());
  // The driver's lines keep their order, COMMA stands where PERIOD was, and the user's extra line
  // follows the connection lines.
  EXPECT_EQ(TG7ToWin::ReadLines(dir_.file(QStringLiteral("seen/ini.txt"))),
            (QStringList{"DistValues=METERS", "VerticalValues=METERS", "Separator=COMMA", "DMSMode=DDD",
                         "externaldatum=WGS-84", "GPS=Garmin", "ComPortUSB=1", "Extra=1"}));

  TTrack wpm;
  TTracks tracks;
  // Runs the program once more and hands over the records as read, before they become shapes. This
  // shows the sorting into waypoints and tracks apart from the writing of the shapefiles.
  ASSERT_TRUE(gps.G7ToWin()->GetFromGPS(wpm, tracks));
  ASSERT_EQ(wpm.Count(), 1);
  EXPECT_EQ(wpm.Items(0)->Pnt().Name(), QStringLiteral("Stuga"));
  // Two "N" in a row: the one-point track is used again, so two tracks of two points remain.
  ASSERT_EQ(tracks.Count(), 2);
  // The name comes from the second "N" record; the "*" of the point after it does not replace it.
  EXPECT_EQ(tracks.Items(0)->Name(), QStringLiteral("Led"));
  EXPECT_EQ(tracks.Items(0)->Count(), 2);
  // This track starts with a "*", so its name comes from the first point that has one, here the
  // "T" record.
  EXPECT_EQ(tracks.Items(1)->Name(), QStringLiteral("Nord"));

  // Execute wrote the shapefiles, so they are opened afresh and checked as another program would
  // find them.
  auto wps = openShapeFile(gps.PathWPIn());
  int n = 0;
  for (TGIS_Shape *shp : wps->Loop()) {
    ++n;
    EXPECT_EQ(shp->GetFieldAsString(QStringLiteral("Datum")), QStringLiteral("2021-06-07 08:09:10"));
    // The chosen system is SWEREF 99 TM, where 20.22 E at this latitude has an easting of roughly
    // 720 000 m. The bounds rule out degrees and a position in another grid.
    EXPECT_GT(shp->GetPoint(0, 0).X, 600000);
    EXPECT_LT(shp->GetPoint(0, 0).X, 800000);
  }
  EXPECT_EQ(n, 1);
  auto trk = openShapeFile(gps.PathTracksIn());
  n = 0;
  for (TGIS_Shape *shp : trk->Loop()) n += shp ? 1 : 0;
  EXPECT_EQ(n, 2);
}

// Goes the other way: the driver writes the chosen shapes to the exchange file, the program is
// started with it, and the double keeps a copy as sent.csv. The same driver is run several times
// with new names, and each run replaces that copy.
TEST_F(GPSTransferProgram, ExportWritesWaypointRecordsForTheProgramToSend) {
  program(dir_, kFake);
  TGIS_LayerVector lay;
  // The layer gets no reference system of its own, so its coordinates count as the map's grid.
  lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField(QStringLiteral("Yta"), TGIS_FieldType::String, 20);
  TzkGPS &gps = driver();
  gps.SetCommunication(TzkGPSCom::gcGarminCOMG7ToWin);
  gps.SetComPort(3);
  gps.SetMode(TzkGPSMode::gmExport);
  gps.SetExportLayer(&lay);
  gps.SetExportFld(QStringLiteral("Yta"));
  // Nothing chosen: a file of its first line only, and the program is not run.
  EXPECT_FALSE(gps.Execute());
  EXPECT_EQ(TG7ToWin::ReadLines(gps.G7ToWin()->PathCSV()), QStringList{"Datum:,WGS-84"});
  EXPECT_FALSE(QFile::exists(dir_.file(QStringLiteral("seen/args.txt"))));

  TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
  shp->AddPart();
  shp->AddPoint(GisPoint(720000, 7540000));
  // ExportUId() gives access to the driver's own list, and the assignment replaces what was chosen
  // before.
  gps.ExportUId() = {shp->Uid()};
  // The record has no quoting: what would cut it or shift its fields becomes a blank.
  const std::pair<const char *, const char *> names[] = {
      {"Kåta, norra", "Kåta  norra"}, {"Kåta\r\nnorra", "Kåta  norra"}, {"a\nb\rc", "a b c"}};
  for (const auto &[name, sentName] : names) {
    shp->SetField(QStringLiteral("Yta"), QString::fromUtf8(name));
    ASSERT_TRUE(gps.Execute()) << log_.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(TG7ToWin::ReadLines(dir_.file(QStringLiteral("seen/ini.txt"))).contains(QStringLiteral("Com=3")));
    const QStringList sent = TG7ToWin::ReadLines(dir_.file(QStringLiteral("seen/sent.csv")));
    ASSERT_EQ(sent.size(), 2) << name;
    EXPECT_EQ(sent[0], QStringLiteral("Datum:,WGS-84"));
    const QStringList f = sent[1].split(QLatin1Char(','));
    // The count guards the blanking of commas: a comma left in the name would make 19 fields and
    // shift the position and everything after it.
    ASSERT_EQ(f.size(), 18) << sent[1].toStdString();
    EXPECT_EQ(f[0], QStringLiteral("W"));
    EXPECT_EQ(f[1], QString::fromUtf8(sentName));
    // The latitude is written with eleven decimals and a point, whatever separator the user's
    // locale has.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^67\.\d{11}$)")).match(f[2]).hasMatch()) << f[2].toStdString();
    // The shape has no height of its own, so field 14 holds the terrain height from the hook, 312,
    // with three decimals.
    EXPECT_EQ(f.mid(10), (QStringList{"", "18", "Default Color", "S+N", "312.000", "1e25", "0", "meters"}));
  }
}

// A layer in another system than the map's grid sends its points' true positions; one whose
// system cannot be used sends nothing and says why. The UTM figures are PROJ's for 67.85 N 20.22 E.
TEST_F(GPSTransferProgram, ExportFromALayerInAnotherSystemSendsItsTruePositions) {
  program(dir_, kFake);
  // The first two cases are the same place, in degrees with longitude as X and in UTM zone 34 N.
  // The third is a code that gives no usable system.
  const struct {
    int EPSG;
    double X, Y;
  } cases[] = {{4326, 20.22, 67.85}, {32634, 467182.003781888, 7526347.68939554}, {999999, 20.22, 67.85}};
  for (const auto &c : cases) {
    // The copy from the round before must go, or a round that sends nothing would be judged by the
    // old file. ReadLines gives an empty list for a missing file, which the last case relies on.
    QFile::remove(dir_.file(QStringLiteral("seen/sent.csv")));
    log_.clear();
    TGIS_LayerVector lay;
    lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
    lay.SetName(QStringLiteral("Punkter"));
    lay.SetCS(TGIS_CSFactory::ByEPSG(c.EPSG));
    TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
    shp->AddPart();
    shp->AddPoint(GisPoint(c.X, c.Y));
    TzkGPS &gps = driver();
    gps.SetCommunication(TzkGPSCom::gcGarminCOMG7ToWin);
    gps.SetMode(TzkGPSMode::gmExport);
    gps.SetExportLayer(&lay);
    gps.ExportUId() = {shp->Uid()};
    const bool usable = c.EPSG != 999999;
    EXPECT_EQ(gps.Execute(), usable) << c.EPSG;
    const QStringList sent = TG7ToWin::ReadLines(dir_.file(QStringLiteral("seen/sent.csv")));
    if (!usable) {
      EXPECT_TRUE(sent.isEmpty());
      EXPECT_TRUE(log_.join(QLatin1Char('\n')).contains(QStringLiteral("Lagret Punkter har ett referenssystem som inte kan användas")))
          << log_.join(QLatin1Char('\n')).toStdString();
      continue;
    }
    ASSERT_EQ(sent.size(), 2) << c.EPSG << log_.join(QLatin1Char('\n')).toStdString();
    const QStringList f = sent[1].split(QLatin1Char(','));
    ASSERT_EQ(f.size(), 18) << sent[1].toStdString();
    // Latitude comes before longitude in the record, the reverse of X and Y in the layer. A
    // tolerance of 1e-7 degrees is about a centimetre on the ground.
    EXPECT_NEAR(f[2].toDouble(), 67.85, 1e-7) << c.EPSG;
    EXPECT_NEAR(f[3].toDouble(), 20.22, 1e-7) << c.EPSG;
  }
}

// A chosen system other than RT90 or SWEREF 99 TM gets its own coordinates, as PROJ gives them
// for the fix at 67.85 N 20.22 E.
TEST_F(GPSTransferProgram, AnImportIntoAnotherSystemWritesThatSystemsCoordinates) {
  program(dir_, kFake);
  dir_.write(QStringLiteral("pgm/records.csv"), kRecords);
  // The tolerance follows the unit of the system: a millimetre for metres, 1e-9 for degrees.
  const struct {
    int EPSG;
    double X, Y, Tolerance;
  } cases[] = {{32634, 467182.003781888, 7526347.68939554, 1e-3}, {4326, 20.22, 67.85, 1e-9}};
  for (const auto &c : cases) {
    TzkGPS &gps = driver();
    gps.SetRefSys(c.EPSG);
    ASSERT_TRUE(gps.Execute()) << log_.join(QLatin1Char('\n')).toStdString();
    auto wps = openShapeFile(gps.PathWPIn());
    // The layer is read back from disk, so the system must have been saved with the shapefile and
    // not just used for the calculation.
    ASSERT_NE(wps->CS(), nullptr);
    EXPECT_EQ(wps->CS()->EPSG(), c.EPSG);
    int n = 0;
    for (TGIS_Shape *shp : wps->Loop()) {
      ++n;
      EXPECT_NEAR(shp->GetPoint(0, 0).X, c.X, c.Tolerance) << c.EPSG;
      EXPECT_NEAR(shp->GetPoint(0, 0).Y, c.Y, c.Tolerance) << c.EPSG;
      // The attribute is checked to a thousandth in both systems, which for degrees is far coarser
      // than the check of the geometry above.
      EXPECT_NEAR(shp->GetFieldAsFloat(QStringLiteral("OstVast")), c.X, 1e-3) << c.EPSG;
    }
    // Both rounds write to the same path, so a count of one also shows that the second import
    // replaced the first file instead of adding to it.
    EXPECT_EQ(n, 1);
  }
}

// Takes one driver through four failures: no program, a program that is not executable, one that
// never answers in time, and a cancelled transfer. Each must return false and leave exactly one
// line in the log, which is therefore cleared between the steps.
TEST_F(GPSTransferProgram, AMissingOrHangingProgramFailsTheTransfer) {
  TzkGPS &gps = driver();
  ASSERT_FALSE(gps.Execute());
  // The text says what to install or set, in the system's own words.
  EXPECT_EQ(log_, QStringList{QStringLiteral("Hittar inte överföringsprogrammet G7ToWin (%1). Installera det i "
                                             "programmappen eller ange programmet i Inställningar → Externa program → "
                                             "GPS-överföringsprogram.")
                                  .arg(gps.G7ToWin()->ExePath())});
  EXPECT_FALSE(log_.join(QLatin1Char('\n')).contains(QStringLiteral(".exe")));

  // A program that cannot be run (chosen in the settings, or copied without its execute bit) says
  // why, and where to choose another.
  log_.clear();
  // program() sets the execute bit, and this call takes it away again, so the file exists but
  // cannot be started.
  QFile::setPermissions(program(dir_, kFake), QFile::ReadOwner | QFile::WriteOwner);
  EXPECT_FALSE(gps.Execute());
  EXPECT_EQ(log_, QStringList{QStringLiteral("Överföringsprogrammet %1 kunde inte startas: filen är inte körbar. Ange "
                                             "ett program som kan köras i Inställningar → Externa program → "
                                             "GPS-överföringsprogram.")
                                  .arg(gps.G7ToWin()->ExePath())});

  log_.clear();
  // exec lets sleep take over the shell's process, so ending the program ends the sleep too and
  // leaves no child running.
  program(dir_, "#!/bin/sh\nexec sleep 60\n");
  zkDefs->ValueSet(zkDefs->KeyAppSettings(), TG7ToWin::SettingTimeOut(), 1);
  // The waiting time is an application setting, not a member of the driver. The guard puts the
  // default back even when an ASSERT leaves the test early.
  mirvalo::test::AtScopeEnd reset([] { zkDefs->ValueSet(zkDefs->KeyAppSettings(), TG7ToWin::SettingTimeOut(), TG7ToWin::TimeOutDefault()); });
  EXPECT_FALSE(gps.Execute());
  // Must be an ASSERT, as the lines below index the first entry.
  ASSERT_EQ(log_.size(), 1);
  EXPECT_TRUE(log_[0].contains(QStringLiteral("efter 1 sekund utan svar"))) << log_[0].toStdString();
  EXPECT_TRUE(log_[0].endsWith(QStringLiteral(
      "Väntetiden anges i Inställningar → Externa program → Väntetid för GPS-överföring (s).")))
      << log_[0].toStdString();

  // A cancel ends it too.
  log_.clear();
  // With 600 seconds the waiting time cannot be what ends this run, so the message must come from
  // the cancel.
  zkDefs->ValueSet(zkDefs->KeyAppSettings(), TG7ToWin::SettingTimeOut(), 600);
  gps.Cancelled = [] { return true; };
  EXPECT_FALSE(gps.Execute());
  EXPECT_EQ(log_, QStringList{QStringLiteral("Överföringen avbröts")});
}

namespace {

// The names and contents of a folder's files.
std::map<QString, QByteArray> folderFiles(const QString &path) {
  std::map<QString, QByteArray> out;
  // The map sorts by name, so two snapshots compare equal whatever order the folder lists its
  // files in. Subfolders and hidden files are not part of it.
  for (const QString &name : QDir(path).entryList(QDir::Files)) out[name] = content(QDir(path).filePath(name));
  return out;
}

}  // namespace

// Compares the program folder before and after an import, with and without a settings file of the
// user's and with the folder writable or not. The merged settings must reach the program through
// the temporary folder in every case.
TEST_F(GPSTransferProgram, TheSettingsFileIsWrittenInTheTemporaryFolderOnly) {
  struct Case {
    const char *What;
    const char *UserIni;  // none when null
    bool ReadOnly;
    QStringList Ini;      // what the program finds in the folder it is started in
  };
  const QStringList defaults{"DistValues=METERS", "VerticalValues=METERS", "Separator=PERIOD", "DMSMode=DDD",
                             "externaldatum=WGS-84", "GPS=Garmin", "ComPortUSB=1"};
  QStringList users = defaults;
  // Of the user's two lines only the separator shows up in the result, since GPS=Magellan gives
  // way to the driver's own connection.
  users[2] = QStringLiteral("Separator=COMMA");
  const Case cases[] = {
      {"a read-only program folder", nullptr, true, defaults},
      {"the user's own settings file", "GPS=Magellan\r\nSeparator=COMMA\r\n", false, users},
      {"the user's own settings file in a read-only folder", "GPS=Magellan\r\nSeparator=COMMA\r\n", true, users},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    // A folder of its own for each case keeps settings files, permissions and the "seen" folder of
    // one case out of the next.
    TempDir tmp;
    program(tmp, kFake);
    tmp.write(QStringLiteral("pgm/records.csv"), kRecords);
    if (c.UserIni) tmp.write(QStringLiteral("pgm/G7ToWin.ini"), c.UserIni);
    const QString pgm = tmp.file(QStringLiteral("pgm"));
    const std::map<QString, QByteArray> before = folderFiles(pgm);
    // A folder without write permission cannot be emptied, so it is made writable again before the
    // temporary folder is removed. The guard is declared after tmp and therefore runs first.
    mirvalo::test::AtScopeEnd writable(
        [&] { QFile::setPermissions(pgm, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    // The owner can still list and enter the folder, so the program can be found and started, but
    // no file can be created in it.
    if (c.ReadOnly) QFile::setPermissions(pgm, QFile::ReadOwner | QFile::ExeOwner);
    TzkGPS &gps = driver();
    gps.G7ToWin()->SetDirPgm(pgm);
    ASSERT_TRUE(gps.Execute()) << log_.join(QLatin1Char('\n')).toStdString();
    // Neither a new file nor a changed one is accepted, so the user's own settings file must come
    // through byte for byte.
    EXPECT_EQ(folderFiles(pgm), before);
    EXPECT_EQ(QFileInfo(gps.G7ToWin()->IniPath()).absolutePath(), QFileInfo(zkDefs->TempDir()).absoluteFilePath());
    EXPECT_EQ(content(tmp.file(QStringLiteral("seen/pwd.txt"))).trimmed(), QDir(zkDefs->TempDir()).canonicalPath().toUtf8());
    EXPECT_EQ(TG7ToWin::ReadLines(tmp.file(QStringLiteral("seen/ini.txt"))), c.Ini);
  }
}

TEST_F(GPSTransferProgram, ExchangeAndSettingsFilesAreInWindows1252) {
  // The last two cases use characters from 0x80 to 0x9F, where Windows-1252 differs from Latin-1;
  // a Latin-1 conversion would pass the first case and fail these. In the byte strings, a hex
  // escape swallows all hex digits after it, so a letter from a to f directly behind one would
  // need a split literal.
  const std::pair<const char16_t *, QByteArray> cases[] = {
      {u"Kåta ö", "K\xE5ta \xF6"},
      {u"– “norra” €", "\x96 \x93norra\x94 \x80"},
      {u"Šiš Žž Ÿ Œœ … ‰", "\x8Ai\x9A \x8E\x9E \x9F \x8C\x9C \x85 \x89"},
  };
  TGIS_LayerVector lay;
  lay.Build(QString(), GisNoWorld(), TGIS_ShapeType::Point);
  lay.AddField(QStringLiteral("Yta"), TGIS_FieldType::String, 40);
  TGIS_Shape *shp = lay.CreateShape(TGIS_ShapeType::Point);
  shp->AddPart();
  shp->AddPoint(GisPoint(720000, 7540000));
  program(dir_, kFake);
  for (const auto &[text, bytes] : cases) {
    const QString name = QString::fromUtf16(text);
    SCOPED_TRACE(name.toStdString());
    // The user's settings file and the unit's records in the code page.
    dir_.write(QStringLiteral("pgm/G7ToWin.ini"), "Extra=" + bytes + "\r\n");
    // The name is the only field outside ASCII; the rest is a complete waypoint record, so it is
    // not dropped for being short.
    dir_.write(QStringLiteral("pgm/records.csv"), "W," + bytes + ",67.85,20.22,6,7,2021,8,9,10,desc,,,,420.5\r\n");
    TzkGPS &gps = driver();
    TTrack wpm;
    TTracks tracks;
    ASSERT_TRUE(gps.G7ToWin()->GetFromGPS(wpm, tracks)) << log_.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(wpm.Count(), 1);
    EXPECT_EQ(wpm.Items(0)->Pnt().Name(), name);
    // The line breaks on both sides make sure that the whole line matches, with nothing added to
    // or lost from the bytes.
    EXPECT_TRUE(content(dir_.file(QStringLiteral("seen/ini.txt"))).contains("\r\nExtra=" + bytes + "\r\n"));

    shp->SetField(QStringLiteral("Yta"), name);
    // The driver that has just fetched is switched to sending, so both directions are tried with
    // the same name.
    gps.SetMode(TzkGPSMode::gmExport);
    gps.SetExportLayer(&lay);
    gps.SetExportFld(QStringLiteral("Yta"));
    gps.ExportUId() = {shp->Uid()};
    ASSERT_TRUE(gps.Execute()) << log_.join(QLatin1Char('\n')).toStdString();
    // The bytes must stand between the record kind and the latitude, on a line after the header.
    EXPECT_TRUE(content(dir_.file(QStringLiteral("seen/sent.csv"))).contains("\r\nW," + bytes + ",67."));
  }
}

TEST(GPSDriver, NamesItsFilesByTheTime) {
  // Only the form is checked, eight digits, an underscore and six digits, as in 20210607_080910,
  // so the test does not depend on the clock.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{8}_\d{6}$)")).match(TzkGPS::TimeStamp()).hasMatch());
  EXPECT_TRUE(TzkGPS::FileNameWPIn().startsWith(QStringLiteral("WP_")));
  EXPECT_TRUE(TzkGPS::FileNameTracksIn().endsWith(QStringLiteral(".shp")));
  EXPECT_TRUE(TzkGPS::FileNameGPXOut().endsWith(QStringLiteral(".gpx")));
  EXPECT_TRUE(TzkGPS::KeyGPSForm().endsWith(QStringLiteral("\\Forms\\GPS")));
}
