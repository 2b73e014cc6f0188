/*
 * Loads the program's constant texts from a JSON resource and hands them out as spans of plain
 * records. The first accessor called triggers Load through Texts(), and later calls reuse the
 * result. Every accessor returns a view into that one TzkTexts object, which is not changed after
 * loading, so callers neither own nor free anything. Malformed content ends the program through
 * Broken instead of returning an error.
 */
#include "core/zkLanguageTexts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <deque>
#include <map>
#include <vector>

// The texts live in the resource LanguageTexts.json: "keys" (id, Swedish, English), "windows" (by the
// window's class name: component, target, index, Swedish, English), "kit" (resource name, Swedish)
// and "qt" (context, English source, Swedish). They are read once; the tables point into strings
// that live as long as the program.

static void zkLanguageTextsResourceInit() { Q_INIT_RESOURCE(LanguageTexts); }

namespace {

struct TzkTexts {
  // Owns the characters that the records below point to. A deque does not move its elements when
  // it grows at the end, so pointers handed out early in the load stay valid.
  std::deque<QByteArray> Strings;
  std::vector<TzkLangPair> Keys;
  std::map<QByteArray, std::vector<TzkFormText>> Windows;
  std::vector<TzkKitText> Kit;
  std::vector<TzkQtText> Qt;
};

// The texts are built into the program: anything amiss with them is a fault of the build.
[[noreturn]] void Broken(const QString &what) {
  qFatal("The program's texts (:/core/LanguageTexts.json) are broken: %s", qUtf8Printable(what));
}

// Checks the shape of a section once, so that callers can index the fields of a row without checks
// of their own. An absent section is no array and ends the program, while an empty array passes. A
// "kit" row with three fields, for example, stops with "a row of kit does not have 2 fields".
const QJsonArray Rows(const QJsonValue &v, const QString &section, int width) {
  if (!v.isArray()) Broken(section + QStringLiteral(" is missing"));
  const QJsonArray rows = v.toArray();
  for (const QJsonValue &row : rows)
    if (!row.isArray() || row.toArray().size() != width)
      Broken(QStringLiteral("a row of %1 does not have %2 fields").arg(section).arg(width));
  return rows;
}

// The match is exact, case included. A field that is not a string reads as empty and so ends as an
// unknown target.
TzkTextTarget Target(const QString &name) {
  static const std::pair<const char *, TzkTextTarget> names[] = {
      {"Caption", TzkTextTarget::Caption}, {"Hint", TzkTextTarget::Hint},   {"Column", TzkTextTarget::Column},
      {"Item", TzkTextTarget::Item},       {"Filter", TzkTextTarget::Filter}, {"Title", TzkTextTarget::Title},
      {"Field", TzkTextTarget::Field}};
  for (const auto &[n, t] : names)
    if (name == QLatin1String(n)) return t;
  Broken(QStringLiteral("unknown target %1").arg(name));
}

TzkTexts Load() {
  // Must come before the file is opened: a resource in a static library is not sure to register
  // itself, and its path would then not exist.
  zkLanguageTextsResourceInit();
  QFile file(QStringLiteral(":/core/LanguageTexts.json"));
  if (!file.open(QIODevice::ReadOnly)) Broken(file.errorString());
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  // A failed parse gives a null document, so this catches both a syntax error and a top level that
  // is not an object.
  if (!doc.isObject()) Broken(error.errorString());
  const QJsonObject root = doc.object();

  TzkTexts t;
  // Stores a UTF-8 copy in t.Strings and returns a pointer into it; the temporary array alone
  // would be gone after the statement.
  const auto text = [&t](const QJsonValue &v) {
    if (!v.isString()) Broken(QStringLiteral("a text is not a string"));
    return t.Strings.emplace_back(v.toString().toUtf8()).constData();
  };
  for (const QJsonValue &v : Rows(root.value(QStringLiteral("keys")), QStringLiteral("keys"), 3)) {
    const QJsonArray r = v.toArray();
    t.Keys.push_back({text(r[0]), text(r[1]), text(r[2])});
  }
  // An absent "windows" section reads as an empty object and is not reported here, but by Window()
  // when a window's texts are asked for.
  const QJsonObject windows = root.value(QStringLiteral("windows")).toObject();
  for (auto it = windows.begin(); it != windows.end(); ++it) {
    // The entry is made even when the window has no rows, so Window() finds it and returns an
    // empty span.
    std::vector<TzkFormText> &texts = t.Windows[it.key().toLatin1()];
    for (const QJsonValue &v : Rows(it.value(), it.key(), 5)) {
      const QJsonArray r = v.toArray();
      texts.push_back({text(r[0]), Target(r[1].toString()), r[2].toInt(), text(r[3]), text(r[4])});
    }
  }
  for (const QJsonValue &v : Rows(root.value(QStringLiteral("kit")), QStringLiteral("kit"), 2)) {
    const QJsonArray r = v.toArray();
    t.Kit.push_back({text(r[0]), text(r[1])});
  }
  for (const QJsonValue &v : Rows(root.value(QStringLiteral("qt")), QStringLiteral("qt"), 3)) {
    const QJsonArray r = v.toArray();
    t.Qt.push_back({text(r[0]), text(r[1]), text(r[2])});
  }
  return t;
}

const TzkTexts &Texts() {
  static const TzkTexts texts = Load();
  return texts;
}

// The class name must equal the resource's key exactly. An unknown one ends the program, so that a
// window cannot silently stay untranslated.
std::span<const TzkFormText> Window(const char *cls) {
  const auto it = Texts().Windows.find(QByteArray(cls));
  if (it == Texts().Windows.end()) Broken(QStringLiteral("no texts for %1").arg(QLatin1String(cls)));
  return it->second;
}

} // namespace

std::span<const TzkLangPair> zkTableTexts() { return Texts().Keys; }

std::span<const TzkFormText> zkFormTextsGPS() { return Window("TfrmGPS"); }
std::span<const TzkFormText> zkFormTextsGPSCollarsImport() { return Window("TfrmFITExp2Shape"); }
std::span<const TzkFormText> zkFormTextsGPSTimeSerie() { return Window("TfrmTimeSerie"); }
std::span<const TzkFormText> zkFormTextsVAZAVEZA() { return Window("TfrmVAzaVeza"); }
std::span<const TzkFormText> zkFormTextsLayerSaveAs() { return Window("TfrmLayerSaveAs"); }
std::span<const TzkFormText> zkFormTextsFeatureInfo() { return Window("TfrmWMSFeatureInfo"); }
std::span<const TzkFormText> zkFormTextsLayerSQLWhere() { return Window("TfrmLayerSQLWhere"); }

std::span<const TzkKitText> zkKitTextsSwedish() { return Texts().Kit; }

std::span<const TzkQtText> zkQtTextsSwedish() { return Texts().Qt; }
