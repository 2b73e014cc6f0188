#include "core/zkException.h"
