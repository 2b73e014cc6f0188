#pragma once
// The map kit's own error: a layer, shape or field operation that cannot be done.
#include "platform/Exception.h"

class EGIS_Exception : public Exception {
public:
  using Exception::Exception;
};
