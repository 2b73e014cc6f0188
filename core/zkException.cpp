#include "zkException.h"
