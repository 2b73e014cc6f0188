#pragma once
// Gives the editing core what the consultations and replication make for it: the plan's deletion
// log. The program calls it once at start.
void zkConsultationHooksInstall();
