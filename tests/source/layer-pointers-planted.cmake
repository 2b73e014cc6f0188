# Plants each way a window can hold a raw layer pointer, one line at a time, into a window header or
# source file that the layer-pointer check passes, and runs the check on the scratch tree: it must
# fail and name that line, file and number, and no other. A way the check stops seeing fails here.
# CHECK: the check's script; SCRATCH: a folder of the build tree, emptied first.

cmake_minimum_required(VERSION 3.25)

# Where a line goes: @header@ among a window's members, @nested@ among those of a class inside it,
# @source@ among those of a class in a window's source file, @memo@ in a window's own class there.
set(cases [==[
header  TGIS_Layer *FHeldA, *FHeldB;
header  TGIS_LayerVector *FHeldC = nullptr, *FHeldD = nullptr;
header  TGIS_Layer *FHeldArray[3];
header  std::array<TGIS_Layer *, 3> FHeldArrayOf;
header  std::vector<TGIS_Layer *> FHeldLists[2];
header  TGIS_Layer *&FHeldReference;
header  TGIS_Layer *const &FHeldConstReference;
header  TGIS_Layer **FHeldPointerTo;
header  TGIS_Layer &FHeldByReference;
header  const TGIS_LayerVector &FHeldByConstReference;
header  std::reference_wrapper<TGIS_Layer> FHeldWrapped;
header  std::vector<std::reference_wrapper<const TGIS_LayerVector>> FHeldWrappedList;
header  using THeldWrapped = std::reference_wrapper<TzkPlantedLayer>;
header  typedef TGIS_Layer *THeldPointer;
header  typedef std::vector<TzkPlantedLayer *> THeldList;
header  using THeldAlias = TGIS_LayerVector *;
header  [[maybe_unused]] TGIS_Layer *FHeldUnused;
header  mutable TGIS_LayerVector *FHeldMutable;
header  static inline TGIS_Layer *FHeldShared = nullptr;
header  TGIS_Layer *FHeldGiven = FirstLayer();
header  TGIS_Layer *FHeldBraced{FirstLayer()};
header  TzkPlantedLayer *FHeldGivenA = FirstLayer(), *FHeldGivenB = nullptr;
header  std::vector<TGIS_Layer *> FHeldGivenList = Layers(1, 2);
nested  TzkPlantedLayer *FHeldNested = FirstLayer();
nested  TGIS_Layer *FHeldNestedA, *FHeldNestedB;
source  TGIS_Layer *FHeldBySource;
source  TGIS_LayerVector *FHeldBySourceA = nullptr, *FHeldBySourceB = nullptr;
source  TGIS_LayerVector *FHeldGivenBySource = FirstLayer();
source  std::vector<TGIS_Layer *> FHeldListBySource;
source  TGIS_Layer &FHeldReferenceBySource;
source  [[maybe_unused]] mutable TGIS_Layer *FHeldArrayBySource[2]{};
source  using THeldBySource = std::set<TGIS_Layer *>;
memo    TzkPlantedLayer *FHeldByMemo = FirstLayer();
]==])

# The files without a planted line: members by handle, and the locals, parameters and return types
# that the check leaves alone.
set(header [==[
#pragma once
// A window header the check passes until a line is planted in it.
class TGIS_LayerVector : public TGIS_Layer {};
class TzkPlantedLayer : public TGIS_LayerVector {};

class TfrmPlanted : public QWidget {
public:
  TGIS_Layer *Layer() const { return FLayer.Layer(); }
  TGIS_LayerVector *Found() const {
    TGIS_LayerVector *localFound = FLayer.As<TGIS_LayerVector>();
    std::vector<TGIS_Layer *> localList = Layers(localFound);
    return localList.empty() ? localFound : nullptr;
  }
  void Take(TGIS_Layer *Layer,
            TGIS_Layer *Other = FirstLayer());

private:
  struct TState {
    TGIS_LayerHandle Layer;
    TGIS_Layer *Current() const { return Layer.Layer(); }
    @nested@
  };
  class TMemo;
  TGIS_LayerHandle FLayer;
  @header@
};
]==])
set(source [==[
// A window's source file the check passes until a line is planted in it.
#include "map/widgets/Planted.h"

namespace {

class TPlantedTool : public QObject {
public:
  explicit TPlantedTool(TGIS_Layer *Layer) : FLayer(Layer) {}
  TGIS_Layer *Run() const {
    TGIS_Layer *localLayer = FLayer.Layer();
    TGIS_LayerVector *localA = nullptr, *localB = nullptr;
    return localA ? localLayer : localB;
  }

private:
  TGIS_LayerHandle FLayer;
  @source@
};

TGIS_Layer *first(const std::vector<TGIS_Layer *> &Layers) {
  TGIS_Layer *localFound = nullptr;
  TGIS_LayerVector *localVector = FirstLayer(), *localOther = nullptr;
  struct TLocalPair {
    TGIS_Layer *localMember;
  };
  return Layers.empty() ? localFound : Layers.front();
}

}  // namespace

class TfrmPlanted::TMemo : public TzkMemo {
public:
  void Remember(TGIS_Layer *Layer) { FLayer = Layer; }

private:
  TGIS_LayerHandle FLayer;
  @memo@
};

void TfrmPlanted::Take(TGIS_Layer *Layer, TGIS_Layer *Other) {
  TGIS_Layer *localTaken = Layer ? Layer : Other;
  FLayer = localTaken;
}
]==])

# Writes the two files into dir with line at the place where (none: no line) and sets file and
# number to where it stands.
function(plant dir where line)
  set(file "")
  set(number 0)
  foreach(kind header source)
    string(REPLACE "@${where}@" "${line}" text "${${kind}}")
    string(REGEX REPLACE "[ \t]*@[a-z]+@\n" "" text "${text}")
    if(kind STREQUAL "header")
      set(path map/widgets/Planted.h)
    else()
      set(path map/widgets/Planted.cpp)
    endif()
    file(WRITE ${dir}/${path} "${text}")
    string(FIND "${text}" "${line}" at)
    if(NOT line STREQUAL "" AND at GREATER_EQUAL 0)
      string(SUBSTRING "${text}" 0 ${at} before)
      string(REGEX MATCHALL "\n" breaks "${before}")
      list(LENGTH breaks number)
      math(EXPR number "${number} + 1")
      set(file ${path})
    endif()
  endforeach()
  set(file ${file} PARENT_SCOPE)
  set(number ${number} PARENT_SCOPE)
endfunction()

function(check dir)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${dir} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(result ${result} PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${SCRATCH})
set(failed "")

plant(${SCRATCH}/unplanted none "")
check(${SCRATCH}/unplanted)
if(NOT result EQUAL 0)
  string(APPEND failed "\n  The files without a planted line do not pass:\n${output}")
endif()

string(REPLACE ";" "\\;" cases "${cases}")
string(REPLACE "\n" ";" cases "${cases}")
set(count 0)
foreach(row IN LISTS cases)
  if(NOT row MATCHES "^([a-z]+)[ \t]+(.+)$")
    continue()
  endif()
  set(where ${CMAKE_MATCH_1})
  set(line "${CMAKE_MATCH_2}")
  math(EXPR count "${count} + 1")
  set(dir ${SCRATCH}/${count})
  plant(${dir} ${where} "${line}")
  if(file STREQUAL "")
    string(APPEND failed "\n  No place @${where}@ for: ${line}")
    continue()
  endif()
  check(${dir})
  string(FIND "${output}" "${file}:${number}: ${line}\n" named)
  string(REGEX MATCHALL "Planted\\.(h|cpp):" reported "${output}")
  list(LENGTH reported reported)
  if(result EQUAL 0 OR named LESS 0 OR NOT reported EQUAL 1)
    string(APPEND failed "\n  Not named alone (${file}:${number}): ${line}\n${output}")
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "The layer-pointer check misses planted lines:${failed}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
message(STATUS "The layer-pointer check names each of ${count} planted lines.")
