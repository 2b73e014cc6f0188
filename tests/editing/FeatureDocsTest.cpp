// Documents of a feature: copies and links in the GUID folder, what is listed, copied and deleted
// when links point elsewhere, the questions before replacing or deleting, and opening only through
// the desktop.
#include "editing/zkFeatureDocs.h"
#include "platform/DesktopOpen.h"
#include "MapFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>

namespace {

const QString kGUID = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";

struct FeatureDocs : MainMap {
  mirvalo::test::TempDir dir;
  mirvalo::test::ScopedScriptedQuestions questions;
  mirvalo::test::ScopedRestore<TDesktopOpenFunction> opener{DesktopOpenFunction()};
  QStringList opened;
  QString docs;

  void SetUp() override {
    MainMap::SetUp();
    docs = dir.file("Dokument/" + kGUID);
    DesktopOpenFunction() = [this](const QString &p) {
      opened << p;
      return true;
    };
  }
  QStringList entries(const QString &folder) const {
    return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
  }
};

} // namespace

TEST_F(FeatureDocs, CopiedAndLinkedDocumentsAreListedWithTheirNames) {
  const QString report = dir.write("ute/rapport.pdf", "%PDF-1.4");
  const QString photo = dir.write("ute/foto.jpg", "jpeg");
  TzkFeatureDocs list;
  list.SetDir(docs);
  list.SetUseLinks(false);
  ASSERT_TRUE(list.AddDoc(report));
  list.SetUseLinks(true);
  ASSERT_TRUE(list.AddDoc(photo));
  EXPECT_EQ(list.InitialDir(), dir.file("ute"));
  EXPECT_FALSE(QFileInfo(docs + "/rapport.pdf").isSymLink());
  EXPECT_TRUE(QFileInfo(docs + "/foto.jpg").isSymLink());

  QListWidget view;
  TzkFeatureDocs again;
  EXPECT_EQ(again.Build(docs, &view), 2);
  ASSERT_EQ(view.count(), 2);
  EXPECT_EQ(view.item(0)->text(), "foto.jpg (länkat)");
  EXPECT_EQ(view.item(1)->text(), "rapport.pdf");
  ASSERT_NE(again.Find("FOTO.JPG"), nullptr);
  EXPECT_EQ(again.Find("FOTO.JPG")->SourceFileName(), photo);
  ASSERT_NE(again.Find("rapport.pdf"), nullptr);
  EXPECT_EQ(again.Find("rapport.pdf")->SourceFileName(), docs + "/rapport.pdf");
}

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

TEST_F(FeatureDocs, DeletingFromTheListAsksAndRemovesOnlyTheSelected) {
  TzkFeatureDocs list;
  list.SetDir(docs);
  list.SetUseLinks(false);
  for (const char *n : {"a.pdf", "b.pdf", "c.pdf"}) ASSERT_TRUE(list.AddDoc(dir.write(QString("ute/") + n, "x")));
  QListWidget view;
  view.setSelectionMode(QAbstractItemView::MultiSelection);
  list.Build(docs, &view);
  ASSERT_GE(view.count(), 3);
  view.item(0)->setSelected(true);
  view.item(2)->setSelected(true);
  questions->ExpectMessage(mrNo, "Ska följande dokument tas bort (kan ej ångras): \na.pdf\nc.pdf");
  list.MyDelDocClick();
  EXPECT_EQ(view.count(), 3);
  questions->ExpectMessage(mrYes, "Ska följande dokument tas bort");
  list.MyDelDocClick();
  EXPECT_EQ(entries(docs), QStringList{"b.pdf"});
  EXPECT_EQ(view.count(), 1);
}

TEST_F(FeatureDocs, ChosenFilesAreAddedAndDocumentsOpenOnlyThroughTheDesktop) {
  // From a disc that marks every file executable.
  const QString map = dir.write("ute/karta.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n");
  QFile(map).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString script = dir.write("ute/installera.sh", "#!/bin/sh\nrm -rf ~\n");
  const QString entry = dir.write("ute/start.desktop", "[Desktop Entry]\nExec=sh\n");
  const QString program = dir.write("ute/verktyg", "\x7f" "ELF");
  QFile(program).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  TzkFeatureDocs list;
  QListWidget view;
  list.Build(docs, &view);
  questions->ExpectOpenFile({map, script, entry, program}, "Välj dokument att koppla till atuellt objekt");
  list.MyAddDocClick();
  ASSERT_EQ(view.count(), 4);

  for (int i = 0; i < view.count(); ++i) {
    const bool isMap = view.item(i)->text().startsWith("karta.pdf");
    if (!isMap) questions->ExpectMessage(mrOk, "är ett program och öppnas inte.");
    view.setCurrentRow(i);
    list.MyListViewDblClick(&view);
  }
  EXPECT_EQ(opened, QStringList{map});
}
