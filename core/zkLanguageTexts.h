#pragma once
// The constant texts of the language object: the key table, the texts of the windows that are
// translated by their own routine, and the kit's texts in Swedish. Read once from the program's
// resource LanguageTexts.json; the texts are UTF-8 and stay valid as long as the program runs.
#include <span>

// One key with its Swedish and English text.
struct TzkLangPair {
  const char *Id;
  const char *Swedish;
  const char *English;
};

// What a text of a dedicated window goes to.
enum class TzkTextTarget {
  Caption, // the caption (window title when the component is the window itself)
  Hint,    // the tool tip
  Column,  // list-view column Index
  Item,    // radio-group or combo-box item Index
  Filter,  // a file dialog's filter (the "Text|*.ext|..." form)
  Title,   // a file dialog's title
  Field,   // a Txt* text field of the window, written as the Qt property of that name
};

struct TzkFormText {
  const char *Component; // empty: the window itself
  TzkTextTarget Target;
  int Index;
  const char *Swedish;
  const char *English;
};

struct TzkKitText {
  const char *Name;
  const char *Text;
};

std::span<const TzkLangPair> zkTableTexts();
std::span<const TzkFormText> zkFormTextsGPS();
std::span<const TzkFormText> zkFormTextsGPSCollarsImport();
std::span<const TzkFormText> zkFormTextsGPSTimeSerie();
std::span<const TzkFormText> zkFormTextsVAZAVEZA();
std::span<const TzkFormText> zkFormTextsLayerSaveAs();
std::span<const TzkFormText> zkFormTextsFeatureInfo();
std::span<const TzkFormText> zkFormTextsLayerSQLWhere();
std::span<const TzkKitText> zkKitTextsSwedish();

// Qt's own texts (its translation context, its English text) in Swedish, for those of the file,
// print and message dialogs that the distribution's Swedish catalogue leaves in English.
struct TzkQtText {
  const char *Context;
  const char *Source;
  const char *Text;
};
std::span<const TzkQtText> zkQtTextsSwedish();
