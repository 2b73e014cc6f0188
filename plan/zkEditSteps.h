#pragma once
// The steps of an edit wizard: which pages an edit function leads through, where Next, Previous
// and the first-page button go from each of them, and the place of the current page in the path
// for the header. The window runs the work of a page and tells the steps how it went; the steps
// say where to go and whether the edit under way must be cancelled first.
#include "platform/Property.h"

#include <vector>

enum TzkEditStep { esFunction, esObject, esArstid, esBLTyp, esMoveCopy, esSketch, esConfirmDelete };

// The paths of the wizards' functions, after the function page.
enum TzkEditPath {
  epNone,            // the function page alone
  epNewLand,         // season, land type, sketch; the sketch page comes again for the next one
  epSketch,          // sketch, which comes again for the next one
  epTypeSeason,      // object, season, land type, move or copy
  epObjectSketch,    // object, sketch; back to the object page for the next one
  epObjectDescribe,  // object, which comes again for the next one
  epObjectDelete     // object, confirmation; back to the object page
};

class TzkEditSteps {
public:
  // Whether Previous on the confirmation page cancels the edit, as it does on the object and
  // sketch pages.
  explicit TzkEditSteps(bool bConfirmBackCancels = true) : FbConfirmBackCancels(bConfirmBackCancels) {}

  // A new function's path; the current page stays.
  MIRVALO_PROPERTY(TzkEditPath, Path, FPath)
  TzkEditStep Current() const { return FCurrent; }
  // The pages of the path, the function page first.
  std::vector<TzkEditStep> Steps() const;
  // The current page's place in the path from 1 (1 when it is not on it), and the path's length.
  int PageNo() const;
  int PageCount() const { return int(Steps().size()); }

  // The current page's work is done (bDone) or refused: where the wizard goes; a refusal stays.
  TzkEditStep Next(bool bDone);
  // Whether Previous must cancel the edit under way before it goes back.
  bool PrevCancels() const;
  TzkEditStep Prev();
  // The first-page button: the edit is always cancelled.
  TzkEditStep First();
  // Straight to a page of the path (a deletion started from outside the wizard); false, staying,
  // for a page the path does not hold.
  bool Enter(TzkEditStep Step);

private:
  bool FbConfirmBackCancels;
  TzkEditPath FPath = epNone;
  TzkEditStep FCurrent = esFunction;
};
