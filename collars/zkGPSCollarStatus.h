#pragma once
// The states of a collared reindeer's position; the field "Status" stores the code, not the
// ordinal.
#include "core/zkStatusList.h"

enum TGPSCollarStatus { hbsIngen, hbsFri, hbsFriKant, hbsFriUtf, hbsPutt, hbsRajd, hbsSamling, hbsHage, hbsTransport };

using TzkGPSCollarStatus = TzkStatusRow<TGPSCollarStatus>;

// The nine states in pick-list order.
class TzkGPSCollarStatusM : public TzkStatusList<TGPSCollarStatus> {
public:
  TzkGPSCollarStatusM();
  // The state's name, else "Ogiltigt status: " and the code.
  QString StatusNamn(int iCode) const { return NamnOf(iCode, QStringLiteral("Ogiltigt status: ")); }
};
