#include "plan/zkEditSteps.h"

#include <algorithm>

std::vector<TzkEditStep> TzkEditSteps::Steps() const {
  switch (FPath) {
    case epNone: break;
    case epNewLand: return {esFunction, esArstid, esBLTyp, esSketch};
    case epSketch: return {esFunction, esSketch};
    case epTypeSeason: return {esFunction, esObject, esArstid, esBLTyp, esMoveCopy};
    case epObjectSketch: return {esFunction, esObject, esSketch};
    case epObjectDescribe: return {esFunction, esObject};
    case epObjectDelete: return {esFunction, esObject, esConfirmDelete};
  }
  return {esFunction};
}

int TzkEditSteps::PageNo() const {
  const std::vector<TzkEditStep> steps = Steps();
  const auto it = std::find(steps.begin(), steps.end(), FCurrent);
  return it == steps.end() ? 1 : int(it - steps.begin()) + 1;
}

TzkEditStep TzkEditSteps::Next(bool bDone) {
  if (!bDone) return FCurrent;
  switch (FCurrent) {
    case esSketch:
      if (FPath == epNewLand || FPath == epSketch)
        return FCurrent;
      FCurrent = FPath == epObjectSketch || FPath == epObjectDescribe ? esObject : esFunction;
      return FCurrent;
    case esConfirmDelete:
    case esMoveCopy: return FCurrent = esObject;
    case esObject:
      if (FPath == epObjectDescribe) return FCurrent;
      break;
    default: break;
  }
  const std::vector<TzkEditStep> steps = Steps();
  const auto it = std::find(steps.begin(), steps.end(), FCurrent);
  if (it != steps.end() && it + 1 != steps.end()) FCurrent = *(it + 1);
  return FCurrent;
}

bool TzkEditSteps::PrevCancels() const {
  return FCurrent == esObject || FCurrent == esSketch || (FCurrent == esConfirmDelete && FbConfirmBackCancels);
}

TzkEditStep TzkEditSteps::Prev() {
  const std::vector<TzkEditStep> steps = Steps();
  const auto it = std::find(steps.begin(), steps.end(), FCurrent);
  FCurrent = it != steps.end() && it != steps.begin() ? *(it - 1) : esFunction;
  return FCurrent;
}

TzkEditStep TzkEditSteps::First() { return FCurrent = esFunction; }

bool TzkEditSteps::Enter(TzkEditStep Step) {
  const std::vector<TzkEditStep> steps = Steps();
  if (std::find(steps.begin(), steps.end(), Step) == steps.end()) return false;
  FCurrent = Step;
  return true;
}
