/*
 * Keeps the user's language choice and spreads a language to the program's texts, the kit and Qt.
 * The stored choice and the language in use are separate: SetLangId only writes the setting, and
 * LanguageSet is what puts a language into effect. LanguageSet fills the object's own key table
 * and, when the id changes, passes the language on to the kit, to gProgramLang and to Qt's
 * translators. Those last two are shared by the whole process, while the key table and
 * FIdCurrentSet belong to each TzkLanguage object.
 */
#include "core/zkLanguage.h"

#include "core/zkControlsTexts.h"
#include "core/zkLanguageTexts.h"
#include "kit/GisResource.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <set>

namespace {

const QString kLangId = QStringLiteral("LangId");

// The language of the program's texts handed last; Swedish is the program's own.
TzkLang gProgramLang = blSwedish;

// Qt's texts that the distribution's catalogue leaves in English, from our own table.
class QtTextsSupplement : public QTranslator {
public:
  // A pair of context and source that occurs twice keeps its last text, since the insert replaces.
  explicit QtTextsSupplement(std::span<const TzkQtText> texts) {
    for (const TzkQtText &t : texts) FTexts.insert({QByteArray(t.Context), QByteArray(t.Source)}, QString::fromUtf8(t.Text));
  }
  QString translate(const char *context, const char *sourceText, const char *, int) const override {
    // An unknown pair gives a null string, which is how a translator lets Qt ask the next one. The
    // disambiguation and the plural number play no part in the lookup.
    return FTexts.value({QByteArray(context), QByteArray(sourceText)});
  }
  // The base class judges by loaded catalogue data, which this class never has, so without the
  // override it would pass as empty.
  bool isEmpty() const override { return FTexts.isEmpty(); }

private:
  QHash<QPair<QByteArray, QByteArray>, QString> FTexts;
};

// Qt's translators in the application and the language they speak; program-wide as Qt's are.
struct QtTexts {
  std::unique_ptr<QTranslator> Translator;
  std::unique_ptr<QTranslator> Supplement;
  // English from the start, because Qt's source texts are English: a first request for English
  // then finds nothing to change.
  TzkLang Lang = blEnglish;
  // Languages already warned about, so that switching back and forth does not repeat the warning.
  std::set<int> MissingLogged;
};
QtTexts &qtTexts() {
  static QtTexts texts;
  return texts;
}

TzkLangArr MakeTable(bool english) {
  TzkLangArr arr;
  for (const TzkLangPair &p : zkTableTexts())
    arr.push_back({QString::fromLatin1(p.Id), QString::fromUtf8(english ? p.English : p.Swedish)});
  return arr;
}

} // namespace

TzkLanguage::TzkLanguage(TRegistry *regAppCurrentUser) : FReg(regAppCurrentUser) {}

TzkLanguage::~TzkLanguage() = default;

// The low byte decides: 258 (0x102) gives 2 and so English, while 257 gives Swedish and so does 3.
TzkLang TzkLanguage::LangId() const {
  int stored = 0;
  try {
    if (FReg) {
      if (FReg->ValueExists(kLangId)) stored = FReg->ReadInteger(kLangId);
    } else {
      TRegistry reg(TRegistryHive::CurrentUser);
      if (reg.OpenKeyReadOnly(KeyAppMainForm()) && reg.ValueExists(kLangId)) stored = reg.ReadInteger(kLangId);
    }
  } catch (const ERegistryException &) {
    stored = 0; // a value that is not a number counts as missing
  }
  // Only Swedish and English have texts; anything else would leave the message box blank.
  return (stored & 0xFF) == blEnglish ? blEnglish : blSwedish;
}

void TzkLanguage::SetLangId(TzkLang id) {
  if (FReg) {
    FReg->WriteInteger(kLangId, static_cast<int>(id));
    return;
  }
  TRegistry reg(TRegistryHive::CurrentUser);
  if (reg.OpenKey(KeyAppMainForm(), true)) reg.WriteInteger(kLangId, static_cast<int>(id));
}

QString TzkLanguage::LangString(TzkLang l) {
  switch (l) {
  case blSwedish: return QStringLiteral("Svenska");
  case blEnglish: return QStringLiteral("English");
  default: return QString();
  }
}

// The table is changed on every call, the rest only when id is new to this object, so a call with
// the same id and clear unset just adds records. arr must not view this object's own table, as
// clearing or growing it would invalidate the span.
void TzkLanguage::LanguageSet(TzkLang id, std::span<const TzkLangRec> arr, bool clear) {
  if (clear) FarrLang.clear();
  FarrLang.insert(FarrLang.end(), arr.begin(), arr.end());
  if (id != FIdCurrentSet) {
    // Any other id is remembered below, but the kit, gProgramLang and Qt keep the language they
    // had.
    if (id == blSwedish || id == blEnglish) {
      GisLocalize(KitResources(id));
      gProgramLang = id;
      // The application object must exist by now: without it this does nothing, and a later call
      // with the same id does not come here again.
      QtTranslationsInstall(id);
    }
    FIdCurrentSet = id;
  }
}

QLocale TzkLanguage::Locale(TzkLang id) {
  return id == blEnglish ? QLocale(QLocale::English, QLocale::UnitedKingdom) : QLocale(QLocale::Swedish, QLocale::Sweden);
}

TzkLang zkProgramLanguage() { return gProgramLang; }

QLocale zkLanguageLocale() { return TzkLanguage::Locale(gProgramLang); }

TzkLang TzkLanguage::QtTranslationsLang() { return qtTexts().Lang; }

bool TzkLanguage::QtTranslationsInstall(TzkLang id) {
  QtTexts &qt = qtTexts();
  if (!QCoreApplication::instance()) return false;
  // Already in this language: the answer tells whether any translator is in place.
  if (id == qt.Lang) return qt.Translator || qt.Supplement;
  for (auto *t : {&qt.Translator, &qt.Supplement}) {
    // Taken out of the application before it is deleted, because Qt holds only a plain pointer to
    // it.
    if (*t) QCoreApplication::removeTranslator(t->get());
    t->reset();
  }
  qt.Lang = id;
  if (id != blSwedish) return false;  // Qt speaks English itself
  // Installed first, so that it is asked last: Qt's own catalogue wins where it has a text.
  qt.Supplement = std::make_unique<QtTextsSupplement>(zkQtTextsSwedish());
  QCoreApplication::installTranslator(qt.Supplement.get());
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto translator = std::make_unique<QTranslator>();
  // Qt's own module file first; some distributions ship only the catalogue of all modules.
  if (!translator->load(Locale(id), QStringLiteral("qtbase"), QStringLiteral("_"), dir) &&
      !translator->load(Locale(id), QStringLiteral("qt"), QStringLiteral("_"), dir)) {
    if (qt.MissingLogged.insert(int(id)).second)
      qWarning("Qt's Swedish texts are not installed (qtbase_sv.qm or qt_sv.qm in %s); most of Qt's own dialogs stay in English",
               qUtf8Printable(dir));
    // True even without the catalogue, since the supplement is installed.
    return true;
  }
  // The application does not take ownership, so the pointer is kept in qt for as long as the
  // translator is installed.
  QCoreApplication::installTranslator(translator.get());
  qt.Translator = std::move(translator);
  return true;
}

QString TzkLanguage::LookUpText(const QString &key) const {
  for (const TzkLangRec &r : FarrLang)
    if (r.Id.compare(key, Qt::CaseInsensitive) == 0) return r.Value;
  return QString();
}

// Follows the stored setting, not the language last given to LanguageSet. The two legend root
// names are filled in both languages whatever the setting.
bool TzkLanguage::LocalizeFormzkControls(TzkControlsTexts *frm) {
  if (!frm) return true;
  frm->TxtLegendRootSwe = QString::fromUtf8("Innehållsförteckning");
  frm->TxtLegendRootEng = QStringLiteral("Table of contents");
  const TzkLang lang = LangId();
  if (lang != blSwedish && lang != blEnglish) return true;
  const bool english = lang == blEnglish;
  for (const TzkControlsTexts::TextField &f : TzkControlsTexts::TextFields())
    frm->*f.Field = QString::fromUtf8(english ? f.English : f.Swedish);
  // Built from TxtRunAsAdminShort, so it has to come after the loop that fills that field.
  frm->TxtInstallAsStandardUser = TzkControlsTexts::InstallAsStandardUser(frm->TxtRunAsAdminShort, english);
  return true;
}

const TzkLangArr &TzkLanguage::SwedishTexts() {
  static const TzkLangArr table = MakeTable(false);
  return table;
}

const TzkLangArr &TzkLanguage::EnglishTexts() {
  static const TzkLangArr table = MakeTable(true);
  return table;
}

// The empty table is static so that the returned reference stays valid for other ids too.
const TzkLangArr &TzkLanguage::Texts(TzkLang id) {
  static const TzkLangArr none;
  return id == blSwedish ? SwedishTexts() : id == blEnglish ? EnglishTexts() : none;
}

// Each entry brings its line break in front, so the block has none at its end.
QString TzkLanguage::KitResources(TzkLang id) {
  if (id == blEnglish) return GisResourceDefaults();
  if (id != blSwedish) return QString();
  QString block = QStringLiteral("CodePage=1252");
  for (const TzkKitText &t : zkKitTextsSwedish())
    block += QStringLiteral("\r\n") + QString::fromLatin1(t.Name) + QLatin1Char('=') + QString::fromUtf8(t.Text);
  return block;
}
