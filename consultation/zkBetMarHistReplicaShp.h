#pragma once
// The grazing history's deletion log.
#include "consultation/zkFamilyReplicaShp.h"
