/*
 * Sets the editing core's ReplicaCreate hook to a factory that makes the log for a given data
 * root.
 */
#include "consultation/zkConsultationHooks.h"

#include "consultation/zkRBPReplicaShp.h"
#include "editing/zkEditingHooks.h"

#include <memory>

void zkConsultationHooksInstall() {
  zkEditLayersHooks().ReplicaCreate = [](const QString &sDataRoot) -> std::unique_ptr<TzkRBPReplicaShpBase> {
    return std::make_unique<TzkRBPReplicaShp>(sDataRoot);
  };
}
