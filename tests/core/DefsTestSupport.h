#pragma once
// A definitions object for the tests of its services, in Swedish or English.
#include "core/zkControlsForm.h"
#include "core/zkDefs.h"
#include "core/zkLanguage.h"

class TestDefs : public TzkDefs {
public:
  TestDefs() : TzkDefs(nullptr, QStringLiteral("Mirvalo"), nullptr) {}
  ~TestDefs() override { zkDefs = nullptr; }
  QString ExeFileName() const override { return QStringLiteral("Mirvalo20"); }
  QString MyMainFormName() const override { return QStringLiteral("TfrmVelmora"); }

  void UseLanguage(TzkLang id) {
    Language()->SetLangId(id);
    Language()->LanguageSet(id, TzkLanguage::Texts(id), true);
    Language()->LocalizeForm(zkControls());
  }
};
