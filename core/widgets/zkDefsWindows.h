#pragma once
// The definitions object's windows side: the windows it made for the object (freed, last made
// first, at the end of the object's destructor), the parts of the main window handed over at its
// creation (none of them owned), and the object's services on them: the table of contents' tree,
// the map window's canvas, a shape's flash and the read-only look of a form.
#include "platform/Property.h"
#include "platform/widgets/QtWidgetsFwd.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QPaintDevice;
class TGIS_Shape;
class TStatusBar;
class TfrmControls;
class TzkDefs;

class TzkDefsWindows : public QObject {
public:
  explicit TzkDefsWindows(TzkDefs &Defs) : FDefs(Defs) {}
  ~TzkDefsWindows() override;

  // Keeps a window until this object goes; the window.
  QWidget *Keep(std::unique_ptr<QWidget> window);
  // The hidden form of the program-wide texts, once made (core/widgets/zkCoreWidgets.h).
  TfrmControls *Controls = nullptr;

  MIRVALO_PROPERTY(QTreeWidget *, Tree, FTree)
  MIRVALO_PROPERTY(TStatusBar *, StatusBar, FStatusBar)
  MIRVALO_PROPERTY(QWidget *, LegendPanel, FLegendPanel)
  MIRVALO_PROPERTY(QSplitter *, LegendSplitter, FLegendSplitter)
  MIRVALO_PROPERTY(QWidget *, LayersPanel, FLayersPanel)
  MIRVALO_PROPERTY(QSplitter *, LayersSplitter, FLayersSplitter)
  MIRVALO_PROPERTY(QTableView *, Grid, FGrid)

  // The main map window's canvas; null without one.
  QPaintDevice *ViewerWndCanvas() const;
  // Empties the tree and gives it its root, captioned in the program's language.
  void TreeSetInitial();
  // The first node from StartNode on (the root's first child when null), in tree order and not
  // above StartNode's level, whose text is sCaption ignoring case; with iCompareLength > 0 the
  // first group node whose text begins with the same iCompareLength characters.
  QTreeWidgetItem *FindNode(QTreeWidgetItem *StartNode, const QString &sCaption, int iCompareLength = 0) const;
  // Flashes a shape in its layer's viewer (else the main viewer) with its selection mark taken
  // off until the flash ends; an inactive layer is made active and the legend refreshed.
  void ShapeBlink(TGIS_Shape *shp, int iTimes = 4, int iDelay = 100);
  // Makes the form's edit boxes, check-list boxes, combo boxes, memos and date-time pickers
  // read-only (parent's colour, a parent panel disabled, spin boxes hidden) or editable (white);
  // all of them bold.
  static void FormReadOnlySet(QWidget *Form, bool bReadOnly);

private:
  TzkDefs &FDefs;
  std::vector<std::unique_ptr<QWidget>> FWindows;
  QTreeWidget *FTree = nullptr;
  TStatusBar *FStatusBar = nullptr;
  QWidget *FLegendPanel = nullptr;
  QSplitter *FLegendSplitter = nullptr;
  QWidget *FLayersPanel = nullptr;
  QSplitter *FLayersSplitter = nullptr;
  QTableView *FGrid = nullptr;
};

// The windows side of a definitions object, made on first use and kept by the object.
TzkDefsWindows &zkDefsWindows(TzkDefs *Defs);
