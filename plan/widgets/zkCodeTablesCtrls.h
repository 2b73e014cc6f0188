#pragma once
// The code tables' part in the inventory and grazing-land windows: combo and check-list boxes.
#include "plan/zkCodeTables.h"
#include "platform/widgets/QtWidgetsFwd.h"

class TzkCodeTablesCtrls {
public:
  // One grazing-type combo box of a window: its row's code appended to SBetesTyp (blank apart);
  // an unknown text gives "Felaktig betestyp angiven: ..." and the focus. Empty text adds nothing.
  static QString Check(TzkBetesTyper &BetesTyper, QComboBox *Combo, QString &SBetesTyp);
  // Fills the four combo boxes (any may be null) once with "code - name", shows the shape's types
  // in them and in hdr; a text when the shape holds more than four.
  static QString InitBetesTypCtrls(TzkBetesTyper &BetesTyper, const TGIS_Shape &shp, QLabel *hdr, QComboBox *cmb1,
                                   QComboBox *cmb2, QComboBox *cmb3, QComboBox *cmb4);

  // Editing lists every row from the third on, the stored ones ticked; showing lists only the
  // stored ones, or the not-recorded row for an empty set, or the none-found row. True when the
  // set is not empty.
  static bool CheckListBoxPopulate(const TzkCheckListCodeTable &Table, QListWidget *clb, const QString &sValue,
                                   bool b4Edit);
  static bool CheckListBoxPopulate(const TzkCheckListCodeTable &Table, QListWidget *clb, const TzkCodeSet &set,
                                   bool b4Edit);
  // The codes of the ticked rows, blank apart; the none-found code "1" when none is ticked.
  static QString FieldValueFromCheckListBox(const TzkCheckListCodeTable &Table, const QListWidget *clb);

  // The names with their rows, the first selected.
  static void Assign2Combo(const TzkHangLavAndelar &Andelar, QComboBox *cmb);
};
