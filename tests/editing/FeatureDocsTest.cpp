// Documents of a feature: copies and links in the GUID folder, what is listed, copied and deleted
// when links point elsewhere, the questions before replacing or deleting, and opening only through
// the desktop.
#include "editing/zkFeatureDocs.h"
#include "platform/DesktopOpen.h"
#include "FeatureDocsFixture.h"
#include "MapFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using FeatureDocs = FeatureDocsOn<MainMap>;

} // namespace

TEST_F(FeatureDocs, AddingADocumentOfAnExistingNameAsksFirst) {
  const QString report = dir.write("ute/rapport.pdf", "ny");
  dir.write("Dokument/" + kGUID + "/rapport.pdf", "gammal");
  TzkFeatureDocs list;
  list.SetUseLinks(false);
  list.BuildList(docs);
  questions->ExpectMessage(mrNo, "rapport.pdf finns redan. Skriv över?");
  EXPECT_FALSE(list.AddDoc(report));
  questions->ExpectMessage(mrYes, "rapport.pdf finns redan. Skriv över?");
  EXPECT_TRUE(list.AddDoc(report));
  EXPECT_EQ(list.Count(), 1);
  // The document itself chosen again is there already, and stays.
  EXPECT_FALSE(list.AddDoc(docs + "/rapport.pdf"));
  list.SetUseLinks(true);
  EXPECT_FALSE(list.AddDoc(docs + "/rapport.pdf"));
  QFile f(docs + "/rapport.pdf");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "ny");
}

TEST_F(FeatureDocs, LinksToMissingFilesAndLinksNotMadeHereAreNoDocuments) {
  const QString kept = dir.write("ute/kvar.pdf", "%PDF");
  const QString gone = dir.write("ute/borta.pdf", "%PDF");
  const QString secret = dir.write("hemligt/id_rsa", "nyckel");
  TzkFeatureDocs list;
  list.SetDir(docs);
  ASSERT_TRUE(list.AddDoc(kept));
  ASSERT_TRUE(list.AddDoc(gone));
  QFile::remove(gone);
  // A link that came with someone else's folder, not made by this program.
  ASSERT_TRUE(QFile::link(secret, docs + "/karta.pdf"));

  EXPECT_EQ(list.BuildList(docs), 1);
  ASSERT_NE(list.Items(0), nullptr);
  EXPECT_EQ(list.Items(0)->FileName(), "kvar.pdf");

  const QString out = dir.file("export");
  list.CopyDocs(out);
  EXPECT_EQ(entries(out + "/" + kGUID), QStringList{"kvar.pdf"});
  EXPECT_FALSE(QFileInfo(out + "/" + kGUID + "/kvar.pdf").isSymLink());

  list.DeleteAll();
  EXPECT_EQ(entries(docs), (QStringList{"borta.pdf", "karta.pdf"}));
  EXPECT_TRUE(QFileInfo::exists(kept));   // a link's target is never deleted
  EXPECT_TRUE(QFileInfo::exists(secret));
}

TEST_F(FeatureDocs, FoldersThatAreNoGUIDFolderOrTooShortAreLeftAlone) {
  const QString report = dir.write("ute/rapport.pdf", "%PDF");
  dir.write("Dokument/..\\x/a.pdf", "a");
  TzkFeatureDocs bad;
  EXPECT_EQ(bad.BuildList(dir.file("Dokument/..\\x")), 0);
  bad.SetDir(dir.file("Dokument/../x"));
  EXPECT_FALSE(bad.AddDoc(report));
  EXPECT_FALSE(QFileInfo::exists(dir.file("x")));

  // A listed document is not deleted once the folder is set to a path of under 8 characters.
  TzkFeatureDocs listed;
  listed.SetDir(docs);
  listed.SetUseLinks(false);
  ASSERT_TRUE(listed.AddDoc(report));
  listed.SetDir("/{A-1}");
  listed.DeleteAll();
  EXPECT_TRUE(QFileInfo::exists(docs + "/rapport.pdf"));
  listed.SetDir(docs);
  listed.DeleteAll();
  EXPECT_FALSE(QFileInfo::exists(docs));
}

// A folder that the caller checked itself (a sameby's, named by its external id) is used, and
// only that one: a sibling of it is still refused.
TEST_F(FeatureDocs, AFolderTheCallerValidatedIsUsedAndNoOther) {
  const QString report = dir.write("ute/rapport.pdf", "%PDF");
  const QString byDir = dir.file("Dokument/TA");
  TzkFeatureDocs docsBy;
  docsBy.SetUseLinks(false);
  docsBy.SetDir(byDir);
  EXPECT_FALSE(docsBy.AddDoc(report));
  docsBy.SetDirValidated(byDir + "/");
  ASSERT_TRUE(docsBy.AddDoc(report));
  EXPECT_EQ(docsBy.BuildList(byDir), 1);
  EXPECT_EQ(docsBy.BuildList(dir.file("Dokument/TB")), 0);
  docsBy.SetDir(dir.file("Dokument/TB"));
  EXPECT_FALSE(docsBy.AddDoc(report));
  EXPECT_FALSE(QFileInfo::exists(dir.file("Dokument/TB")));
}
