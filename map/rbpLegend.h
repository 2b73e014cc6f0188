#pragma once
// The table of contents with the reindeer-husbandry plan added.
#include "zkLegend.h"

class TrbpLegend : public TzkLegend {
  Q_OBJECT
public:
  using TzkLegend::TzkLegend;

  // Adds the own sameby's group "Min by" under the root.
  virtual void AddByn();
  // Adds the public data groups.
  virtual void AddPublicData();

signals:
  void BynAdded();
  void PublicDataAdded();
};
