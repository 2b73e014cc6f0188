#pragma once
// The program's exceptions all derive from the one base Exception.
#include "platform/Exception.h"
