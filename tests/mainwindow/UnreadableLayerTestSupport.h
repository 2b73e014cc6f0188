#pragma once
// A layer held in memory whose stored rows cannot be read once it is broken: every loop over it
// then throws, as over a file that went away.
#include "kit/GisLayerVector.h"
#include "platform/Exception.h"

namespace mirvalo::test {

class TUnreadableLayer : public TGIS_LayerVector {
public:
  bool broken = false;

protected:
  bool holdsAllRows() const override { return false; }
  std::unique_ptr<TGIS_LayerVectorEnumerator::Source> doStream(const TGIS_StreamRequest &) override {
    if (broken) throw Exception(QStringLiteral("filen kan inte läsas"));
    return nullptr;
  }
};

}  // namespace mirvalo::test
