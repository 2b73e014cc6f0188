#pragma once
// A feature's documents shown in a module window's list view, with the handlers of its add,
// delete and open controls.
#include "editing/zkFeatureDocs.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QString>

class TzkFeatureDocsView : public TzkFeatureDocs {
public:
  QListWidget *ListView() const { return FListView; }
  // Lists the folder's documents and shows them in the list view.
  int Build(const QString &sDir, QListWidget *ListView);
  void BuildListView();

  void MyAddDocClick();
  void MyDelDocClick();
  void MyListViewDblClick(QListWidget *Sender);

private:
  QListWidget *FListView = nullptr;
};
