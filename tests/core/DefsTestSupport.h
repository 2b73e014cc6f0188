#pragma once
// A definitions object for the tests of its services, in Swedish or English.
#include "core/zkControlsTexts.h"
#include "core/zkLanguage.h"
#include "PathsTestSupport.h"

class TestDefs : public mirvalo::test::PathsTestDefs {
public:
  void UseLanguage(TzkLang id) {
    Language()->SetLangId(id);
    Language()->LanguageSet(id, TzkLanguage::Texts(id), true);
    Language()->LocalizeFormzkControls(zkControls());
  }
};
