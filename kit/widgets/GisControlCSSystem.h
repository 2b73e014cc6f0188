#pragma once
// The kit's reference-system picker: the projected and geographic systems of the EPSG register,
// filtered by a typed text (code or words of the name), preset to a code.
#include "platform/widgets/QtWidgetsFwd.h"

#include <QDialog>

#include <functional>
#include <optional>

class TGIS_ControlCSSystem : public QDialog {
  Q_OBJECT
public:
  explicit TGIS_ControlCSSystem(QWidget *parent = nullptr);

  // Selects the system of a code (nothing when the register lacks it).
  void SetEPSG(int epsg);
  // The selected system's code; 0 when none is selected.
  int EPSG() const;
  // Shows the systems whose code or name holds every word of the text (case ignored).
  void SetFilter(const QString &text);

  QLineEdit *edtFilter = nullptr;
  QListWidget *lstSystems = nullptr;

  // Asks modally, preset to a code: the chosen code, or nothing when the user cancels. Tests
  // script the window (whether the user chose OK) to answer at once.
  static std::optional<int> Execute(QWidget *parent, int presetEPSG);
};
