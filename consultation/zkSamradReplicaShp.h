#pragma once
// The consultation areas' deletion log.
#include "consultation/zkFamilyReplicaShp.h"
