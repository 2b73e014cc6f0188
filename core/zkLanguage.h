#pragma once
// The program's language (Swedish or English, chosen per user and stored in the settings) and the
// translation of windows. Windows are designed in Swedish; when a window is created its texts are
// looked up in a (key, text) table of the current language by keys made of the window's name, the
// component's name and a property ("frmCoords.btnDo.Caption"), and eight windows are translated by
// a routine of their own. The language object also hands the kit its texts in the same language.
#include <QLocale>
#include <QString>

#include <span>
#include <vector>

class TRegistry;
class TzkControlsTexts;

// Stored in the settings as an integer; other values may be stored, see TzkLanguage::LangId.
enum TzkLang : int { blNone = 0, blSwedish = 1, blEnglish = 2 };

// One translation record: the key and its text.
struct TzkLangRec {
  QString Id;
  QString Value;
};
using TzkLangArr = std::vector<TzkLangRec>;

class TzkLanguage {
public:
  // The settings key of the main window, where "LangId" lives.
  static QString KeyAppMainForm() { return QStringLiteral("\\Software\\Mirvalo\\Forms\\Mirvalo"); }

  // regAppCurrentUser: the definitions object's settings object, kept open on the main window's
  // key; not owned. Without it each access opens that key afresh.
  explicit TzkLanguage(TRegistry *regAppCurrentUser = nullptr);
  virtual ~TzkLanguage();
  Q_DISABLE_COPY(TzkLanguage)

  // Read from the settings on every access: the low byte of the integer "LangId". A missing value,
  // a low byte 0 and a low byte with no texts (anything but 1 and 2) all give blSwedish, so that
  // the program never runs without message-box texts.
  TzkLang LangId() const;
  // Writes the integer "LangId" at once (the key is created when missing).
  void SetLangId(TzkLang id);

  // "Svenska", "English", or the empty text for any other value.
  static QString LangString(TzkLang l);

  // The current (key, text) table; empty at creation.
  const TzkLangArr &LangTxts() const { return FarrLang; }

  // Empties the table when clear is set, then appends arr in order after what is there (so older
  // records win a duplicate key). When id differs from the language whose kit texts were handed
  // last, hands the kit the texts of id (nothing for ids other than Swedish and English) and
  // remembers id.
  void LanguageSet(TzkLang id, std::span<const TzkLangRec> arr, bool clear);

  // The text of the first record whose key equals key ignoring case; empty when there is none.
  QString LookUpText(const QString &key) const;

  // The program-wide texts (also those of the hidden form; the windows' LocalizeForm adds its
  // chooser's captions, core/widgets/zkLanguageForms.h).
  bool LocalizeFormzkControls(TzkControlsTexts *frm);

  // The two key tables, 135 records each with the same keys in the same order.
  static const TzkLangArr &SwedishTexts();
  static const TzkLangArr &EnglishTexts();
  // The language's table: SwedishTexts, EnglishTexts, or empty for other ids.
  static const TzkLangArr &Texts(TzkLang id);

  // The locale of a language's month and day names: Swedish, English for blEnglish.
  static QLocale Locale(TzkLang id);

  // Installs Qt's own texts (file dialogs, print dialogs, standard buttons) of a language in the
  // application in place of those of another: Qt's Swedish catalogue, completed by the texts it
  // lacks. English removes them, as Qt speaks English. A missing catalogue is logged once and the
  // program goes on with what it has. False when nothing is installed (English, or no
  // application object).
  static bool QtTranslationsInstall(TzkLang id);
  // The language last given to QtTranslationsInstall; blEnglish before any.
  static TzkLang QtTranslationsLang();

  // The kit's texts as the block the kit takes ("CodePage=1252", then "GIS_RS_NAME=text" lines,
  // CR LF); empty for ids other than Swedish and English.
  static QString KitResources(TzkLang id);

private:
  TRegistry *FReg;
  TzkLangArr FarrLang;
  TzkLang FIdCurrentSet = blNone;
};

// The language handed last by LanguageSet (Swedish before any) and its locale: month and day names
// of the program's texts follow it, never the system's locale.
TzkLang zkProgramLanguage();
QLocale zkLanguageLocale();
