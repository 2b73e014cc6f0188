#pragma once
// What the map needs of its windows, filled in by the program at its start (map/widgets:
// zkMapWidgetsHooksInstall) like the definitions hooks; one that is needed and not set throws at
// its first use.
#include "core/zkHooks.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTreeWidgetItem;
class QWidget;
class TGIS_Layer;
class TzkDefs;
class TzkMapServices;

struct TzkMapHooks {
  // The theme-properties window for a layer, modal on Owner; OnSaveAsDefault saves the look the
  // user keeps as the layer's default.
  std::function<void(QWidget *Owner, TGIS_Layer *Layer, const std::function<void()> &OnSaveAsDefault)> LayerPropsShow;
  // The window "Mina karttjänster" over the map of Defs, modal on Owner: OnChosen gets the window's caption and the
  // services ticked that are not yet in the map; not called when cancelled or nothing is ticked.
  std::function<void(QWidget *Owner, TzkDefs *Defs,
                     const std::function<void(const QString &Caption, const TzkMapServices &Chosen)> &OnChosen)>
      MapServicesChoose;
  // The VAZAVEZA window, made for the call and freed again (SameById: the own sameby's internal
  // id, when there is one): its styled group for all samebyar or the own one, or the window shown
  // modally, the own sameby's release searched first.
  std::function<QTreeWidgetItem *(QWidget *Owner, std::optional<int> SameById, bool bMinBy, bool bRefresh)> VAZAVEZAAdd;
  std::function<void(QWidget *Owner, std::optional<int> SameById)> VAZAVEZAShowForm;

  // The names of the hooks that are not set.
  QStringList Missing() const;
};
TzkMapHooks &zkMapHooks();

// Gives the program's definitions object what the map makes for it: the home area, the public
// surrounding-factor themes and the collar states' table. The program calls it once at start.
void zkMapHooksInstall();
