/*
 * Puts a raw LangId value into the per-user registry for tests to read back.
 */
#pragma once
// The stored language of the translation tests.
#include "core/zkLanguage.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <optional>

inline void StoreLangId(const std::optional<QVariant> &value) {
  TRegistry reg(TRegistryHive::CurrentUser);
  ASSERT_TRUE(reg.OpenKey(TzkLanguage::KeyAppMainForm(), true));
  // The key now exists, but an older value stays; delete the key first to test a missing one.
  if (!value) return;
  if (value->typeId() == QMetaType::QString) reg.WriteString("LangId", value->toString());
  else reg.WriteInteger("LangId", value->toInt());
}
