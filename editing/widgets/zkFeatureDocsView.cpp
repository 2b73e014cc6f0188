/*
 * Keeps a list widget in step with the inherited document list: row i stands for Items(i), so rows
 * can be passed straight to DeleteDocs and OpenDoc. Build must come first, since it sets the
 * folder and the widget that the handlers use.
 */
#include "editing/widgets/zkFeatureDocsView.h"

#include <QListWidget>

int TzkFeatureDocsView::Build(const QString &sDir, QListWidget *ListView) {
  SetDir(sDir);
  FListView = ListView;
  const int n = BuildList(sDir);
  BuildListView();
  return n;
}

void TzkFeatureDocsView::BuildListView() {
  if (!FListView) return;
  FListView->clear();
  for (int i = 0; i < Count(); ++i) {
    auto *item = new QListWidgetItem(Items(i)->Name(), FListView);
    // The document's path names it; the rows follow the list, which is rebuilt with them.
    item->setData(Qt::UserRole, Items(i)->Path());
  }
}

void TzkFeatureDocsView::MyAddDocClick() {
  if (SelectAndAssign() > 0) BuildListView();
}

void TzkFeatureDocsView::MyDelDocClick() {
  if (!FListView) return;
  const QList<QListWidgetItem *> selected = FListView->selectedItems();
  if (selected.isEmpty()) return;
  QList<int> rows;
  for (QListWidgetItem *item : selected) rows << FListView->row(item);
  // Rows are gathered before anything is deleted, and the folder is then listed again so that
  // indexes and rows match.
  if (DeleteDocs(rows)) Build(Dir(), FListView);
}

void TzkFeatureDocsView::MyListViewDblClick(QListWidget *Sender) {
  if (!Sender || !Sender->currentItem()) return;
  OpenDoc(Sender->row(Sender->currentItem()));
}
