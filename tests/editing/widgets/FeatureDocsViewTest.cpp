// A feature's documents in a module window's list view: copied and linked ones listed with their
// names, deleting the selected ones, adding chosen files, and opening only through the desktop.
#include "editing/widgets/zkFeatureDocsView.h"
#include "FeatureDocsFixture.h"
#include "MapFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QListWidget>

namespace {
using FeatureDocs = FeatureDocsOn<MainMap>;
} // namespace

// The list that adds the files and the one that is checked are separate objects, so names, link
// marks and source paths must be recovered from the folder itself.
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
  TzkFeatureDocsView again;
  EXPECT_EQ(again.Build(docs, &view), 2);
  ASSERT_EQ(view.count(), 2);
  // The order is by name, not by adding: foto.jpg comes first though it was added last.
  EXPECT_EQ(view.item(0)->text(), "foto.jpg (länkat)");
  EXPECT_EQ(view.item(1)->text(), "rapport.pdf");
  // The lookup ignores case. For a link the source is the file it points to, for a copy it is the
  // copy in the folder.
  ASSERT_NE(again.Find("FOTO.JPG"), nullptr);
  EXPECT_EQ(again.Find("FOTO.JPG")->SourceFileName(), photo);
  ASSERT_NE(again.Find("rapport.pdf"), nullptr);
  EXPECT_EQ(again.Find("rapport.pdf")->SourceFileName(), docs + "/rapport.pdf");
}

TEST_F(FeatureDocs, DeletingFromTheListAsksAndRemovesOnlyTheSelected) {
  TzkFeatureDocsView list;
  list.SetDir(docs);
  list.SetUseLinks(false);
  for (const char *n : {"a.pdf", "b.pdf", "c.pdf"}) ASSERT_TRUE(list.AddDoc(dir.write(QString("ute/") + n, "x")));
  QListWidget view;
  // With single selection, selecting row 2 would clear row 0.
  view.setSelectionMode(QAbstractItemView::MultiSelection);
  list.Build(docs, &view);
  ASSERT_GE(view.count(), 3);
  view.item(0)->setSelected(true);
  view.item(2)->setSelected(true);
  questions->ExpectMessage(mrNo, "Ska följande dokument tas bort (kan ej ångras): \na.pdf\nc.pdf");
  list.MyDelDocClick();
  EXPECT_EQ(view.count(), 3);
  // The rows are not selected again: the refusal above must leave both the files and the selection
  // as they were.
  questions->ExpectMessage(mrYes, "Ska följande dokument tas bort");
  list.MyDelDocClick();
  EXPECT_EQ(entries(docs), QStringList{"b.pdf"});
  EXPECT_EQ(view.count(), 1);
}

TEST_F(FeatureDocs, ChosenFilesAreAddedAndDocumentsOpenOnlyThroughTheDesktop) {
  // From a disc that marks every file executable.
  const QString map = dir.write("ute/karta.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n");
  // The execute bit alone must not make the PDF count as a program.
  QFile(map).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString script = dir.write("ute/installera.sh", "#!/bin/sh\nrm -rf ~\n");
  const QString entry = dir.write("ute/start.desktop", "[Desktop Entry]\nExec=sh\n");
  // The literal is split because E is a hex digit and would otherwise be read as part of the \x7f
  // escape.
  const QString program = dir.write("ute/verktyg", "\x7f" "ELF");
  QFile(program).setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  TzkFeatureDocsView list;
  QListWidget view;
  list.Build(docs, &view);
  questions->ExpectOpenFile({map, script, entry, program}, "Välj dokument att koppla till atuellt objekt");
  list.MyAddDocClick();
  ASSERT_EQ(view.count(), 4);

  for (int i = 0; i < view.count(); ++i) {
    const bool isMap = view.item(i)->text().startsWith("karta.pdf");
    // The answer is queued before the double click, which asks while it runs. Three of the four
    // rows are refused.
    if (!isMap) questions->ExpectMessage(mrOk, "är ett program och öppnas inte.");
    view.setCurrentRow(i);
    list.MyListViewDblClick(&view);
  }
  // The path is the original under ute, not the entry in the documents folder.
  EXPECT_EQ(opened, QStringList{map});
}
