#pragma once
// The checks of the inventory-point window, over a record of what its controls hold: the window
// fills the record, runs a check and then shows what the check left (trimmed texts, the page made
// active, the message, the control to focus) and keeps the code-table rows found.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class TGIS_LayerVector;
class TzkCodeRow;
class TzkHangLavAndelar;
class TzkHKL;
class TzkHKLer;
class TzkMarkLavar;
class TzkOvrArter;
class TzkRisTyper;
class TzkTradLavar;

// The code-table rows of a point: dwarf-shrub type, ground lichen, hanging lichen, other species,
// felling class, and the codes of the four hanging-lichen shares.
struct TzkInvPktFound {
  const TzkCodeRow *RisTyp = nullptr;
  const TzkCodeRow *MarkLav = nullptr;
  const TzkCodeRow *HangLav = nullptr;
  const TzkCodeRow *OvrArt = nullptr;
  const TzkHKL *HKL = nullptr;
  int HLAKod[4] = {0, 0, 0, 0};
};

// A code-table combo box: its text and its items, each with the index of the table row it shows.
struct TzkInvPktCombo {
  QString Text;
  QStringList Items;
  QList<int> Rows;
  bool Written = false; // a check put Text back into the combo
};

struct TzkInvPktRecord {
  // What the window shows: the number edits' texts and their labels' captions by the edit's name,
  // the code-table combos by name, the caption of hdrMFKronTackning and whether cbMFStraVaxter is ticked.
  QHash<QString, QString> Edits;
  QHash<QString, QString> Captions;
  QHash<QString, TzkInvPktCombo> Combos;
  QString KronTackningCaption;
  bool StraVaxter = false;
  QString Yta;
  QString Name;

  // What a check leaves. Edits and Combos hold the trimmed texts; a failure sets Status (for the
  // status bar) and, where a control is concerned, Focus. An edit takes the focus before the message
  // shows, so that its hint does not replace the message (FocusFirst); a combo and edtYta after it.
  QString Status;
  QString Focus;
  bool FocusFirst = false;
  // Called when the mountain/mire check makes one of its pages active (the page's object name).
  std::function<void(const QString &)> PageShow;

  // The rows the window holds from its last show or check; a check sets only those it reaches.
  TzkInvPktFound Found;
};

// The code tables the checks look the combos' texts up in.
struct TzkInvPktTables {
  const TzkRisTyper *RisTyper;
  const TzkMarkLavar *MarkLavar;
  const TzkTradLavar *HangLavar;
  const TzkOvrArter *OvrArter;
  const TzkHKLer *HKLer;
  const TzkHangLavAndelar *HangLavAndelar;
};

// A text that must be a whole number; throws the conversion error otherwise.
int zkInvPktStrictNumber(const QString &s);

// The forest volume per hectare the check accepts (0 up to this), and the message of a volume outside.
extern const int zkInvPktVolumeMax;
QString zkInvPktVolumeMessage();

// The six tree-species shares, the crown-cover edits and the grass edits of the mountain/mire kind,
// the five tenths edits of the lichen kind, and the eleven class edits with their fields.
extern const QStringList zkInvPktMFShares;
extern const QStringList zkInvPktMFCrown;
extern const QStringList zkInvPktMFGrass;
extern const QStringList zkInvPktLavTenths;
extern const std::vector<std::pair<const char *, const char *>> zkInvPktMFClassFields;

// The plot must be given and unique in the layer by name and plot (case ignored), but for the
// point of uid iUid itself. No layer: only the plot is checked.
bool zkInvPktCheckYta(TzkInvPktRecord &r, TGIS_LayerVector *layer, std::int64_t iUid);
// The checks of the forest, mountain/mire and lichen kinds: the first failure stops.
bool zkInvPktCheckSkog(TzkInvPktRecord &r, const TzkInvPktTables &t);
bool zkInvPktCheckMyrFjall(TzkInvPktRecord &r);
bool zkInvPktCheckLav(TzkInvPktRecord &r, const TzkInvPktTables &t);
