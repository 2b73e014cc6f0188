/*
 * Reduces rich text to plain text in one pass over the bytes. Each opening brace pushes a copy of
 * the current state and each closing brace drops it, so a hidden group hides the groups inside it
 * and its end restores what held before. Text bytes gather in a buffer that is decoded when an
 * already decoded character must follow, when the code page changes or when the data ends. This
 * keeps the output in order and lets characters of several bytes be decoded whole.
 */
#include "core/zkRTF.h"

#include <QStringDecoder>

#include <cctype>
#include <map>
#include <set>
#include <vector>

namespace zkRTF {

namespace {

// Groups whose contents are never text.
const std::set<QByteArray> &hiddenDestinations() {
  static const std::set<QByteArray> names = {
      "fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer", "headerl", "headerr",
      "headerf", "footerl", "footerr", "footerf", "object", "themedata", "colorschememapping",
      "latentstyles", "datastore", "xmlnstbl", "listtable", "listoverridetable", "rsidtbl",
      "generator", "filetbl", "revtbl", "pgdsctbl", "fldinst", "bkmkstart", "bkmkend"};
  return names;
}

// Control words that stand for one character.
const std::map<QByteArray, char16_t> &symbols() {
  static const std::map<QByteArray, char16_t> table = {
      {"emdash", 0x2014}, {"endash", 0x2013}, {"bullet", 0x2022}, {"lquote", 0x2018},
      {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D}};
  return table;
}

// What a group inherits and may change for itself. The code page is not part of it, as it holds
// for the whole reader.
struct TState {
  bool Hidden = false;
  int SkipAfterUnicode = 1;  // \ucN: characters that stand in for a \u character
};

class TReader {
public:
  explicit TReader(const QByteArray &data) : data_(data) {}

  QString Read() {
    if (!data_.trimmed().startsWith("{\\rtf")) return {};
    std::vector<TState> stack{TState{}};
    while (pos_ < data_.size()) {
      const char c = data_[pos_];
      if (c == '{') {
        ++pos_;
        stack.push_back(stack.back());
      } else if (c == '}') {
        ++pos_;
        // The bottom state stays, so a surplus '}' cannot empty the stack and back() remains
        // valid.
        if (stack.size() > 1) stack.pop_back();
      } else if (c == '\\') {
        ++pos_;
        control(stack);
      } else if (c == '\r' || c == '\n') {
        // Raw line breaks only lay out the source; those of the text come from control words or an
        // escaped line break.
        ++pos_;
      } else {
        ++pos_;
        if (!stack.back().Hidden) bytes_.append(c);
      }
    }
    flush();
    QString text = out_;
    text.remove(QLatin1Char('\r'));
    while (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text;
  }

private:
  void flush() {
    if (bytes_.isEmpty()) return;
    QStringDecoder decoder(codepage_);
    // Latin-1 steps in when Qt has no decoder of that name.
    out_ += decoder.isValid() ? decoder.decode(bytes_) : QString::fromLatin1(bytes_);
    bytes_.clear();
  }
  void put(const QString &text, const TState &state) {
    if (state.Hidden) return;
    // Bytes gathered earlier come first in the text, so they must be decoded before this is added.
    flush();
    out_ += text;
  }

  // Skips the characters that stand in for a Unicode character: plain characters, hex escapes or
  // whole control words each count once.
  void skipFallback(int count) {
    while (count > 0 && pos_ < data_.size()) {
      const char c = data_[pos_];
      if (c == '{' || c == '}') return;
      if (c == '\\' && pos_ + 1 < data_.size() && data_[pos_ + 1] == '\'') {
        // A hex escape such as \'e5 is four bytes. At cut-off data this may step past the end,
        // which the loops' bounds tests allow for.
        pos_ += 4;
      } else if (c == '\\') {
        ++pos_;
        while (pos_ < data_.size() && std::isalpha(uchar(data_[pos_]))) ++pos_;
        if (pos_ < data_.size() && (data_[pos_] == '-' || std::isdigit(uchar(data_[pos_])))) {
          ++pos_;
          while (pos_ < data_.size() && std::isdigit(uchar(data_[pos_]))) ++pos_;
        }
        if (pos_ < data_.size() && data_[pos_] == ' ') ++pos_;
      } else if (c == '\r' || c == '\n') {
        // Not counted, since a raw line break is no character of the text.
        ++pos_;
        continue;
      } else {
        ++pos_;
      }
      --count;
    }
  }

  void control(std::vector<TState> &stack) {
    TState &state = stack.back();
    if (pos_ >= data_.size()) return;
    const char c = data_[pos_];
    if (!std::isalpha(uchar(c))) {
      ++pos_;
      switch (c) {
        case '*': state.Hidden = true; break;  // an optional destination we do not know
        case '\'': {
          const QByteArray hex = data_.mid(pos_, 2);
          pos_ += 2;
          bool ok = false;
          const int code = hex.toInt(&ok, 16);
          // \'e5 adds the byte 0xE5, which windows-1252 decodes as "å". It waits in the buffer
          // because it may be half of a two-byte character.
          if (ok && !state.Hidden) bytes_.append(char(code));
          break;
        }
        case '~': put(QString(QChar(0x00A0)), state); break;
        case '_': put(QStringLiteral("-"), state); break;
        case '\\': case '{': case '}':
          if (!state.Hidden) bytes_.append(c);
          break;
        case '\r': case '\n': put(QStringLiteral("\n"), state); break;
        default: break;
      }
      return;
    }
    QByteArray word;
    while (pos_ < data_.size() && std::isalpha(uchar(data_[pos_]))) word.append(data_[pos_++]);
    bool hasParam = false;
    int param = 0;
    if (pos_ < data_.size() && (data_[pos_] == '-' || std::isdigit(uchar(data_[pos_])))) {
      QByteArray digits;
      digits.append(data_[pos_++]);
      while (pos_ < data_.size() && std::isdigit(uchar(data_[pos_]))) digits.append(data_[pos_++]);
      param = digits.toInt(&hasParam);
    }
    // One space ends the control word and belongs to it; a second one is text.
    if (pos_ < data_.size() && data_[pos_] == ' ') ++pos_;

    if (hiddenDestinations().count(word)) {
      state.Hidden = true;
    } else if (word == "par" || word == "line" || word == "sect" || word == "page") {
      put(QStringLiteral("\n"), state);
    } else if (word == "tab") {
      put(QStringLiteral("\t"), state);
    } else if (const auto symbol = symbols().find(word); symbol != symbols().end()) {
      put(QString(QChar(symbol->second)), state);
    } else if (word == "uc" && hasParam) {
      state.SkipAfterUnicode = qMax(0, param);
    } else if (word == "u" && hasParam) {
      // The parameter is a signed 16-bit number: -4051 becomes 61485 (0xF02D). A character beyond
      // 16 bits comes as two such units, which form its surrogate pair in the output.
      const char16_t unit = char16_t(param < 0 ? param + 65536 : param);
      put(QString(QChar(unit)), state);
      skipFallback(state.SkipAfterUnicode);
    } else if (word == "ansicpg" && hasParam) {
      // The bytes so far belong to the old code page.
      flush();
      codepage_ = "windows-" + QByteArray::number(param);
      if (!QStringDecoder(codepage_).isValid()) codepage_ = "windows-1252";
    }
  }

  // Held by reference, so the data must outlive the reader.
  const QByteArray &data_;
  qsizetype pos_ = 0;
  QByteArray bytes_;
  QByteArray codepage_ = "windows-1252";
  QString out_;
};

}  // namespace

QString PlainText(const QByteArray &rtf) { return TReader(rtf).Read(); }

}  // namespace zkRTF
