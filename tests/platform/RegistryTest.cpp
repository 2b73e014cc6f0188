/*
 * Drives TRegistry, a tree of keys and typed values kept in one JSON file per hive, and checks
 * both its answers and the file it leaves. A typical test creates a key with one object, writes,
 * then reads through a second object, sometimes after the file was swapped so that the data must
 * come from disk. Objects on the same hive see each other's writes without reopening. Tests rely
 * on starting with no hive under the configuration home; some assert that none exists, others
 * plant a damaged or hand-written one. The last pair runs this program again as a child to write
 * concurrently.
 */
#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <climits>
#include <cmath>
#include <limits>

namespace {

// The leading backslash makes the path start at the hive's root, whatever key is open.
const QString kSettings = QStringLiteral("\\Software\\Mirvalo\\Settings");

QString HiveFile() { return TRegistry::HiveFileName(TRegistryHive::CurrentUser); }

// Replaces the hive file by a copy of itself, as another process's write would: the store must read
// the file again, so what the test reads afterwards comes from the disk and not from memory.
void ReplaceFileBehindTheStore() {
  QFile f(HiveFile());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray content = f.readAll();
  f.close();
  const QString copy = HiveFile() + ".copy";
  QFile c(copy);
  ASSERT_TRUE(c.open(QIODevice::WriteOnly));
  c.write(content);
  c.close();
  // A rename within one folder swaps the file in a single step, so the hive's name does not point
  // at a partial copy in between.
  ASSERT_EQ(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(HiveFile()).constData()), 0);
}

} // namespace

TEST(Registry, HivesLiveUnderTheConfigurationHome) {
  EXPECT_EQ(HiveFile(), mirvalo::test::configHome() + "/Mirvalo/CurrentUser.json");
  EXPECT_EQ(TRegistry::HiveFileName(TRegistryHive::LocalMachine), mirvalo::test::configHome() + "/Mirvalo/LocalMachine.json");
}

TEST(Registry, ReadsNeverCreateKeysOrFiles) {
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey(kSettings, false));
  EXPECT_FALSE(reg.OpenKeyReadOnly(kSettings));
  EXPECT_FALSE(reg.KeyExists(kSettings));
  EXPECT_FALSE(reg.ValueExists("UserName"));
  EXPECT_EQ(reg.ReadString("UserName"), "");
  // A missing text reads as empty, but a missing number throws, so code unsure of a number must
  // ask ValueExists first or catch.
  EXPECT_THROW(reg.ReadInteger("ZoomMode"), ERegistryException);
  EXPECT_TRUE(reg.GetKeyNames().isEmpty());
  EXPECT_FALSE(reg.DeleteValue("UserName"));  // nothing to delete touches nothing either
  EXPECT_FALSE(reg.DeleteKey(kSettings));
  // The folder is checked, not just the file: creating even an empty one would count as a write.
  EXPECT_FALSE(QFileInfo::exists(mirvalo::test::configHome() + "/Mirvalo"));

  // With a hive on disk, reading a missing key below an existing one leaves the file as it was.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Mirvalo", true));
  QFile f(HiveFile());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  EXPECT_FALSE(reg.OpenKey("Settings", false));
  EXPECT_FALSE(reg.KeyExists("Settings\\Deeper"));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Mirvalo");
  EXPECT_EQ(reg.ReadString("Missing"), "");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  // The failed open and the KeyExists on a deeper path must not have left a Settings key in memory
  // either.
  EXPECT_EQ(reg.GetKeyNames(), QStringList());
}

TEST(Registry, NamesAreCaseInsensitiveAndKeepTheirFirstCase) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kSettings, true));
  reg.WriteString("UserName", "Áile");
  reg.WriteString("USERNAME", "Biret");  // the same value

  TRegistry other;
  ASSERT_TRUE(other.OpenKey("\\SOFTWARE\\mirvalo\\settings", false));
  EXPECT_EQ(other.ReadString("username"), "Biret");
  // The second write replaced the text but not the spelling, so one value named UserName remains.
  EXPECT_EQ(other.GetValueNames(), QStringList{"UserName"});
  EXPECT_TRUE(other.KeyExists("\\software\\MIRVALO"));
  // Software and Mirvalo are matched in any case and reused; just Forms is new. It therefore lists
  // after Settings, in order of creation.
  ASSERT_TRUE(other.OpenKey("\\SOFTWARE\\MIRVALO\\Forms", true));
  ASSERT_TRUE(other.OpenKey("\\software", false));
  EXPECT_EQ(other.GetKeyNames(), QStringList{"Mirvalo"});
  ASSERT_TRUE(other.OpenKey("Mirvalo", false));
  EXPECT_EQ(other.GetKeyNames(), (QStringList{"Settings", "Forms"}));
}

TEST(Registry, RelativeAndAbsoluteKeyPaths) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Mirvalo", true));
  ASSERT_TRUE(reg.OpenKey("Settings", true));  // relative to the open key
  // CurrentPath has no leading backslash, so passing it back to OpenKey while a key is open would
  // look below that key.
  EXPECT_EQ(reg.CurrentPath(), "Software\\Mirvalo\\Settings");
  EXPECT_TRUE(reg.KeyExists("\\Software\\Mirvalo\\Settings"));
  EXPECT_FALSE(reg.KeyExists("\\Settings"));

  EXPECT_FALSE(reg.OpenKey("Missing", false));  // a failed open keeps the open key
  EXPECT_EQ(reg.CurrentPath(), "Software\\Mirvalo\\Settings");

  ASSERT_TRUE(reg.OpenKey("\\Software\\\\Mirvalo\\", false));  // empty parts do not count
  EXPECT_EQ(reg.CurrentPath(), "Software\\Mirvalo");
  EXPECT_TRUE(reg.KeyExists("Settings"));

  reg.CloseKey();  // relative paths now start at the hive's root
  EXPECT_EQ(reg.CurrentPath(), "");
  EXPECT_TRUE(reg.KeyExists("Software\\Mirvalo\\Settings"));
}

TEST(Registry, ValuesKeepTheirTypeAndWrongTypesThrow) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kSettings, true));
  reg.WriteInteger("Int", 12);
  reg.WriteString("Text", "12");
  // JSON may write 12.0 just as it writes 12, so the type stored beside the data is what keeps
  // this from coming back as an integer.
  reg.WriteFloat("Float", 12.0);
  reg.WriteBool("Bool", true);
  reg.WriteInteger("Min", INT_MIN);
  reg.WriteInteger("Max", INT_MAX);
  // 0.1 has no exact binary form and the next value is the lowest finite double, so both come back
  // equal only if enough digits are written.
  reg.WriteFloat("Tenth", 0.1);
  reg.WriteFloat("Huge", -1.7976931348623157e308);
  // JSON has no number for infinity, so this needs a form of its own in the file.
  reg.WriteFloat("Inf", std::numeric_limits<double>::infinity());
  ReplaceFileBehindTheStore();

  TRegistry back;
  ASSERT_TRUE(back.OpenKeyReadOnly(kSettings));
  EXPECT_EQ(back.ReadInteger("Int"), 12);
  EXPECT_EQ(back.ReadString("Text"), "12");
  EXPECT_EQ(back.ReadFloat("Float"), 12.0);
  EXPECT_TRUE(back.ReadBool("Bool"));
  EXPECT_EQ(back.ReadInteger("Bool"), 1);  // a Boolean is an integer
  EXPECT_TRUE(back.ReadBool("Int"));       // any non-zero integer is True
  EXPECT_EQ(back.ReadInteger("Min"), INT_MIN);
  EXPECT_EQ(back.ReadInteger("Max"), INT_MAX);
  EXPECT_EQ(back.ReadFloat("Tenth"), 0.1);
  EXPECT_EQ(back.ReadFloat("Huge"), -1.7976931348623157e308);
  EXPECT_TRUE(std::isinf(back.ReadFloat("Inf")));
  EXPECT_EQ(back.GetDataType("Int"), TRegDataType::rdInteger);
  EXPECT_EQ(back.GetDataType("text"), TRegDataType::rdString);
  EXPECT_EQ(back.GetDataType("Float"), TRegDataType::rdFloat);
  EXPECT_EQ(back.GetDataType("Missing"), TRegDataType::rdUnknown);

  // Reading a value as another type fails, as the registry layer always did; so does a missing number.
  const struct {
    // Combinations that are allowed are left out: Int as Boolean reads True, Bool as integer reads
    // 1, and Missing as text gives an empty string.
    const char *name;
    int kind;  // 0 integer, 1 Boolean, 2 float, 3 text
  } wrong[] = {{"Text", 0}, {"Float", 0}, {"Missing", 0}, {"Text", 1}, {"Missing", 1},
               {"Int", 2},  {"Text", 2},  {"Missing", 2}, {"Int", 3},  {"Float", 3}};
  for (const auto &w : wrong) {
    SCOPED_TRACE(std::string(w.name) + " as kind " + std::to_string(w.kind));
    try {
      if (w.kind == 0) back.ReadInteger(w.name);
      else if (w.kind == 1) back.ReadBool(w.name);
      else if (w.kind == 2) back.ReadFloat(w.name);
      else back.ReadString(w.name);
      ADD_FAILURE() << "no exception";
    } catch (const ERegistryException &e) {
      EXPECT_TRUE(e.Message().contains(w.name)) << e.what();
    }
  }
}

TEST(Registry, AwkwardTextsAndNamesSurviveTheDisk) {
  // Backslashes, line breaks and quotes need escaping in JSON, 𝄞 takes two QChars, and the last
  // entry is a text of length one holding a null character, which must not come back empty.
  const QStringList texts = {"C:\\Data\\Mina filer\\",
                             "a=b=c",
                             "line 1\nline 2\r\nline 3",
                             "Sámi ŋ Đ ž, Åsa Öberg, 𝄞",
                             "[Settings]",
                             "\"quoted\" and 'single'",
                             "",
                             ";not a comment",
                             "  spaces kept  ",
                             "tab\there",
                             QString(QChar(0))};
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Mirvalo\\Forms\\Ö = [x] \"y\"", true));
  for (int i = 0; i < texts.size(); ++i) reg.WriteString(QStringLiteral("Name %1 = ö;\"#").arg(i), texts[i]);
  ReplaceFileBehindTheStore();

  TRegistry back;
  ASSERT_TRUE(back.OpenKey("\\software\\mirvalo\\forms\\ö = [X] \"Y\"", false));
  // An equal count shows that no names merged or split. Entry 3, say, was written as Name 3 = ö;"#
  // and is read back as NAME 3 = Ö;"#, so case is ignored beyond ASCII too.
  ASSERT_EQ(back.GetValueNames().size(), texts.size());
  for (int i = 0; i < texts.size(); ++i) EXPECT_EQ(back.ReadString(QStringLiteral("NAME %1 = Ö;\"#").arg(i)), texts[i]) << i;
}

TEST(Registry, DeleteKeyTakesItsSubKeys) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Mirvalo", true));
  reg.WriteString("AppPath", "/opt/mirvalo");
  // One call creates the whole chain Forms, Export and Deep below the open key.
  ASSERT_TRUE(reg.OpenKey("Forms\\Export\\Deep", true));
  reg.WriteInteger("Top", 10);
  // reg stays open on Forms\Coords, inside the branch that the other object deletes.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Mirvalo\\Forms\\Coords", true));
  reg.WriteBool("ShowInMap", true);

  TRegistry other;
  ASSERT_TRUE(other.OpenKey("\\Software\\Mirvalo", false));
  EXPECT_TRUE(other.DeleteKey("FORMS"));
  EXPECT_FALSE(other.DeleteKey("Forms"));
  EXPECT_FALSE(other.KeyExists("Forms\\Export\\Deep"));
  EXPECT_FALSE(other.KeyExists("\\Software\\Mirvalo\\Forms\\Coords"));
  EXPECT_EQ(other.GetKeyNames(), QStringList());
  EXPECT_EQ(other.ReadString("AppPath"), "/opt/mirvalo");

  // The first object's open key is gone: it reads nothing and cannot write into it.
  EXPECT_FALSE(reg.ValueExists("ShowInMap"));
  EXPECT_THROW(reg.WriteBool("ShowInMap", false), ERegistryException);
  EXPECT_FALSE(reg.KeyExists("\\Software\\Mirvalo\\Forms"));

  EXPECT_TRUE(other.DeleteValue("appPath"));
  EXPECT_FALSE(other.DeleteValue("AppPath"));
  EXPECT_FALSE(other.ValueExists("AppPath"));
  EXPECT_FALSE(other.DeleteKey("\\"));  // the hive's root stays
}

TEST(Registry, MoveKeyCarriesValuesAndSubKeys) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Velmora\\Forms\\Main", true));
  reg.WriteInteger("Top", 5);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Velmora", false));
  reg.WriteString("DataRoot", "/data");

  // A key cannot move below itself; that would cut the branch off from the root.
  EXPECT_FALSE(reg.MoveKey("\\Software\\Velmora", "\\Software\\Velmora\\Forms\\Inside", true));
  ASSERT_TRUE(reg.MoveKey("\\Software\\Velmora", "\\Software\\Mirvalo", true));
  EXPECT_FALSE(reg.KeyExists("\\Software\\Velmora"));
  ASSERT_TRUE(reg.OpenKey("\\Software\\Mirvalo", false));
  EXPECT_EQ(reg.ReadString("DataRoot"), "/data");
  ASSERT_TRUE(reg.OpenKey("Forms\\Main", false));
  EXPECT_EQ(reg.ReadInteger("Top"), 5);
  EXPECT_FALSE(reg.MoveKey("\\Software\\Missing", "\\Software\\Other", true));
}

TEST(Registry, ReadOnlyKeyRefusesWrites) {
  TRegistry writer;
  ASSERT_TRUE(writer.OpenKey(kSettings, true));
  writer.WriteString("UserName", "Niila");

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(kSettings));
  EXPECT_TRUE(reg.ReadOnly());
  EXPECT_EQ(reg.ReadString("UserName"), "Niila");
  EXPECT_THROW(reg.WriteString("UserName", "x"), ERegistryException);
  EXPECT_THROW(reg.WriteInteger("ZoomMode", 1), ERegistryException);
  // In this mode deletes throw instead of returning false, even for an absolute path above the
  // open key, as in the next call.
  EXPECT_THROW(reg.DeleteValue("UserName"), ERegistryException);
  EXPECT_THROW(reg.DeleteKey("\\Software"), ERegistryException);
  EXPECT_EQ(writer.ReadString("UserName"), "Niila");

  ASSERT_TRUE(reg.OpenKey(kSettings, false));  // opening normally makes it writable again
  reg.WriteString("UserName", "Máret");
  EXPECT_EQ(writer.ReadString("UserName"), "Máret");
}

TEST(Registry, HivesAreSeparate) {
  TRegistry machine(TRegistryHive::LocalMachine);
  ASSERT_TRUE(machine.OpenKey("\\Software\\Mirvalo", true));
  machine.WriteString("DisplayName", "Mirvalo");
  TRegistry user;
  EXPECT_FALSE(user.KeyExists("\\Software\\Mirvalo"));
  user.SetRootKey(TRegistryHive::LocalMachine);
  EXPECT_EQ(user.RootKey(), TRegistryHive::LocalMachine);
  ASSERT_TRUE(user.OpenKey("\\Software\\Mirvalo", false));
  EXPECT_EQ(user.ReadString("DisplayName"), "Mirvalo");
  EXPECT_FALSE(QFileInfo::exists(HiveFile()));
}

TEST(Registry, LeftOverTemporaryFileIsIgnored) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kSettings, true));
  reg.WriteString("UserName", "old");
  // A write that crashed before its rename leaves a temporary file beside the hive.
  const QString dir = QFileInfo(HiveFile()).absolutePath();
  QFile tmp(dir + "/.CurrentUser.json.Ab12Cd");
  ASSERT_TRUE(tmp.open(QIODevice::WriteOnly));
  // The text breaks off inside a name, so taking it for the hive would lose the saved UserName.
  tmp.write("{\"Format\": \"Mirvalo settings\", \"Root\": {\"Na");
  tmp.close();
  ReplaceFileBehindTheStore();

  TRegistry back;
  ASSERT_TRUE(back.OpenKey(kSettings, false));
  EXPECT_EQ(back.ReadString("UserName"), "old");
  back.WriteString("UserName", "new");
  EXPECT_EQ(reg.ReadString("UserName"), "new");
  QFile hive(HiveFile());
  ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
  QJsonParseError err;
  // fromJson reports through err; NoError means the rewritten hive is one complete document, with
  // no remains of the old text behind it.
  QJsonDocument::fromJson(hive.readAll(), &err);
  EXPECT_EQ(err.error, QJsonParseError::NoError);
}

TEST(Registry, DamagedHiveReadsEmptyAndIsKeptAsideOnWrite) {
  QDir().mkpath(QFileInfo(HiveFile()).absolutePath());
  QFile f(HiveFile());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a settings file");
  f.close();

  TRegistry reg;
  EXPECT_FALSE(reg.KeyExists(kSettings));
  ASSERT_TRUE(reg.OpenKey(kSettings, true));
  reg.WriteInteger("ZoomMode", 2);
  EXPECT_EQ(reg.ReadInteger("ZoomMode"), 2);
  // Creating the key and writing the value are two changes to the file, yet just the first finds
  // it damaged, so one copy is set aside.
  const QStringList aside = QDir(QFileInfo(HiveFile()).absolutePath()).entryList({"CurrentUser.json.damaged-*"});
  ASSERT_EQ(aside.size(), 1);
  QFile kept(QFileInfo(HiveFile()).absolutePath() + "/" + aside.first());
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "not a settings file");
}

// A hive written elsewhere may repeat a name in another case: the first of each stays, for values
// and for keys alike.
TEST(Registry, RepeatedNamesInAHiveFileKeepTheFirst) {
  QDir().mkpath(QFileInfo(HiveFile()).absolutePath());
  QFile f(HiveFile());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Reading zoom must give 1: a 2 would mean that the later value won, a 3 that the second key,
  // SETTINGS, replaced or merged into the first.
  f.write(R"({"Format": "Mirvalo settings", "Root": {"Name": "", "Keys": [
    {"Name": "Software", "Keys": [{"Name": "Mirvalo", "Keys": [
      {"Name": "Settings", "Values": [
        {"Name": "Zoom", "Type": "Integer", "Data": 1},
        {"Name": "ZOOM", "Type": "Integer", "Data": 2},
        {"Name": "Other", "Type": "String", "Data": "x"}]},
      {"Name": "SETTINGS", "Values": [{"Name": "Zoom", "Type": "Integer", "Data": 3}]}]}]}]}})");
  f.close();

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kSettings, false));
  EXPECT_EQ(reg.ReadInteger("zoom"), 1);
  EXPECT_EQ(reg.ReadString("Other"), "x");
  EXPECT_EQ(reg.GetValueNames(), QStringList({"Zoom", "Other"}));
}

// Run by the test below in a second process: writes into the hive named by the environment.
TEST(RegistryChild, DISABLED_WritesFromAnotherProcess) {
  // The DISABLED_ prefix keeps this out of an ordinary run; without the variable it fails before
  // touching a hive.
  const QString home = qEnvironmentVariable("MIRVALO_REGISTRY_CHILD_HOME");
  ASSERT_FALSE(home.isEmpty());
  // Points this process at the parent's configuration home before TRegistry is used, so both write
  // the same file.
  mirvalo::test::ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(home));
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kSettings, true));
  for (int i = 0; i < 100; ++i) reg.WriteInteger(QStringLiteral("Child%1").arg(i), i);
  reg.WriteString("Text", "från barnet\n=\\");
}

TEST(RegistryProcesses, TwoProcessesWritingAtOnceLoseNothing) {
  QProcess child;
  QProcessEnvironment env = mirvalo::test::childTestEnvironment();
  env.insert("MIRVALO_REGISTRY_CHILD_HOME", mirvalo::test::configHome());
  child.setProcessEnvironment(env);
  child.setProgram(QCoreApplication::applicationFilePath());
  // Without the first flag the child would skip its test and still exit with 0, and its values
  // would be missing below.
  child.setArguments({"--gtest_also_run_disabled_tests", "--gtest_filter=RegistryChild.*"});
  child.start();
  ASSERT_TRUE(child.waitForStarted());

  // Start writing once the child does, so that both change the file at the same time.
  TRegistry reg;
  // Bounds the wait below: OpenKey without creation fails until the child has made the key, and a
  // child that does not get there must not hang the test.
  QElapsedTimer waited;
  waited.start();
  while (!reg.OpenKey(kSettings, false) && waited.elapsed() < mirvalo::test::kHungTestMs) QThread::usleep(200);
  for (int i = 0; i < 100; ++i) reg.WriteInteger(QStringLiteral("Parent%1").arg(i), i);
  ASSERT_TRUE(child.waitForFinished(30000));
  // A failed assertion in the child shows up as a non-zero exit code, and its output is passed on
  // here.
  ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();

  // 100 Parent values, 100 Child values and Text make 201. A process that saved from a stale copy
  // of the file would drop the other's values and lower the count.
  EXPECT_EQ(reg.GetValueNames().size(), 201);
  EXPECT_EQ(reg.ReadInteger("child99"), 99);
  EXPECT_EQ(reg.ReadInteger("parent99"), 99);
  EXPECT_EQ(reg.ReadString("Text"), "från barnet\n=\\");
}
