#pragma once
// Gives earlier folders what the collars make for them: the position database that the plan
// statistics read. The program calls it once at start.
void zkCollarsHooksInstall();
