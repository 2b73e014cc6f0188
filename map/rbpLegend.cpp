/*
 * Puts the group "Min by" under the first root node unless it is found already, and signals
 * listeners even when nothing was added.
 */
#include "rbpLegend.h"

#include "zkDefs.h"

#include <QTreeWidget>

void TrbpLegend::AddByn() {
  if (FTree && FTree->topLevelItemCount() > 0 && !FDefs->FindNode(nullptr, QStringLiteral("Min by"))) {
    auto *node = new QTreeWidgetItem(FTree->topLevelItem(0), QStringList{QStringLiteral("Min by")});
    FTree->topLevelItem(0)->setExpanded(true);
    node->setExpanded(true);
  }
  emit BynAdded();
}

void TrbpLegend::AddPublicData() { emit PublicDataAdded(); }
