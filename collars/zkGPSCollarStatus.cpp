/*
 * Fills the pick list row by row: Add's order is the display order, its last argument the code
 * stored.
 */
#include "collars/zkGPSCollarStatus.h"

TzkGPSCollarStatusM::TzkGPSCollarStatusM() {
  Add(hbsIngen, "Ej angiven", 0);
  Add(hbsFri, "Frigående", 10);
  Add(hbsFriKant, "Frigående med kantbevakning", 20);
  Add(hbsFriUtf, "Frigående delvis utfodring", 30);
  Add(hbsPutt, "Kort flytt", 50);
  Add(hbsRajd, "Rajd", 60);
  Add(hbsSamling, "Samling", 70);
  Add(hbsHage, "Hage", 80);
  Add(hbsTransport, "Transport", 110);
}
