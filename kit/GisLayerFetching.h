#pragma once
// A layer whose map comes from a service in the background (the web map layers of kit/formats):
// what drawing off the screen and printing wait for, and why parts are missing.
#include <QString>

class TGIS_LayerFetching {
public:
  virtual ~TGIS_LayerFetching() = default;
  // Why the last fetch failed; empty when fine.
  virtual QString LastError() const = 0;
  // Tiles or images still being fetched.
  virtual int PendingRequests() const = 0;
  // Parts of the map (tiles, view images) that frames drawn since ResetMissed lacked.
  virtual int Missed() const = 0;
  virtual void ResetMissed() = 0;
};
