#pragma once
// GDAL's messages reach the user through our exceptions, not through stderr: GDAL's own error
// output is silenced for the scope of one of these.
#include <cpl_error.h>

struct QuietErrors {
  QuietErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
  ~QuietErrors() { CPLPopErrorHandler(); }
  QuietErrors(const QuietErrors &) = delete;
  QuietErrors &operator=(const QuietErrors &) = delete;
};
