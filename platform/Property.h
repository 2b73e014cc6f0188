#pragma once

#include <type_traits>

// A plain read/write property over a member: `Name()` reads it and `SetName(v)` writes it. The
// models and windows carry many of these; a property whose reader or writer does more than
// read or write the member is written out by hand.
#define MIRVALO_PROPERTY(Type, Name, Member)                                                       \
  Type Name() const { return Member; }                                                            \
  void Set##Name(std::add_lvalue_reference_t<std::add_const_t<Type>> Value) { Member = Value; }

