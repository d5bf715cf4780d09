/*
 * Turns an output template into a token list once, at construction, and replays that list for each
 * log record. Literal text is copied as it stands. Each known field is rendered from one of these
 * sources: the record's time, level or payload, the platform line break, or the error that a
 * ScopedError has attached on the calling thread. Parse merges neighbouring literal text into one
 * token and keeps unknown fields as literal text. Timestamp formats are cut into runs of one
 * repeated character, so only whole runs such as "yyyy" or "fff" are replaced. clone copies the
 * parsed tokens instead of parsing again.
 */
#include "host/logging/output_template.h"

#include <chrono>
#include <cstdlib>

#include "application/effect.h"
#include "host/logging/log_platform.h"

namespace quillbend::host {
namespace {

// Points at the exception_ptr of the innermost live ScopedError on this thread, or is null; being
// thread_local, loggers writing on other threads never see each other's errors.
thread_local const std::exception_ptr* current_error = nullptr;

using Token = OutputTemplateFormatter::Token;

// Matching is case-sensitive and exact, so "level" or "Level " sets *known to false and stays
// literal text.
Token::Kind FieldKind(std::string_view name, bool* known) {
  *known = true;
  if (name == "Timestamp") return Token::Kind::kTimestamp;
  if (name == "Level") return Token::Kind::kLevel;
  if (name == "Message") return Token::Kind::kMessage;
  if (name == "NewLine") return Token::Kind::kLineBreak;
  if (name == "Exception") return Token::Kind::kException;
  *known = false;
  return Token::Kind::kText;
}

std::vector<Token> Parse(std::string_view tpl) {
  std::vector<Token> tokens;
  // Appending to a trailing text token keeps "a{Foo}b" as the single token "a{Foo}b" rather than
  // three.
  auto add_text = [&tokens](std::string_view text) {
    if (text.empty()) return;
    if (!tokens.empty() && tokens.back().kind == Token::Kind::kText) {
      tokens.back().text.append(text);
    } else {
      tokens.push_back({Token::Kind::kText, std::string(text)});
    }
  };
  std::size_t pos = 0;
  while (pos < tpl.size()) {
    std::size_t open = tpl.find('{', pos);
    if (open == std::string_view::npos) break;
    // A '{' with no later '}' ends the scan; the text from pos onward, brace included, is then
    // added as literal text after the loop.
    std::size_t close = tpl.find('}', open);
    if (close == std::string_view::npos) break;
    add_text(tpl.substr(pos, open - pos));
    // Only the first colon splits: "{Timestamp:HH:mm}" has name "Timestamp" and format "HH:mm";
    // with no colon, substr(0, npos) is the whole field and the format is empty.
    std::string_view field = tpl.substr(open + 1, close - open - 1);
    std::size_t colon = field.find(':');
    bool known = false;
    Token::Kind kind = FieldKind(field.substr(0, colon), &known);
    if (known) {
      tokens.push_back(
          {kind, colon == std::string_view::npos ? "" : std::string(field.substr(colon + 1))});
    } else {
      // Unknown fields keep their braces, so "{Foo}" renders as "{Foo}".
      add_text(tpl.substr(open, close - open + 1));
    }
    pos = close + 1;
  }
  add_text(tpl.substr(pos));
  return tokens;
}

constexpr std::string_view kShortLevels[] = {"VRB", "DBG", "INF", "WRN", "ERR", "FTL"};
constexpr std::string_view kLongLevels[] = {"Verbose", "Debug", "Information",
                                            "Warning", "Error", "Fatal"};

void AppendLevel(spdlog::level::level_enum level, std::string_view format,
                 spdlog::memory_buf_t& dest) {
  int index = static_cast<int>(level);
  // Values outside 0..5, such as spdlog's off level, fall back to the last entry, "FTL" or
  // "Fatal".
  if (index < 0 || index > 5) index = 5;
  // Only the exact format "u3" picks the short names; an empty or any other format gives the long
  // name.
  std::string_view text = format == "u3" ? kShortLevels[index] : kLongLevels[index];
  dest.append(text.data(), text.data() + text.size());
}

void AppendNumber(long value, int width, spdlog::memory_buf_t& dest) {
  // Zero-pads to width, so 7 with width 2 gives "07"; values wider than width are written in full,
  // never cut.
  fmt::format_to(std::back_inserter(dest), "{:0{}}", value, width);
}

// Counts how often `c` repeats from `pos`.
std::size_t RunLength(std::string_view s, std::size_t pos) {
  // Always at least 1, so the caller's loop advances even on a lone character.
  std::size_t n = 1;
  while (pos + n < s.size() && s[pos + n] == s[pos]) ++n;
  return n;
}

void AppendTimestamp(spdlog::log_clock::time_point time, std::string_view format,
                     spdlog::memory_buf_t& dest) {
  using namespace std::chrono;
  auto since_epoch = time.time_since_epoch();
  auto secs = duration_cast<seconds>(since_epoch);
  // duration_cast truncates toward zero, so before the epoch this remainder is negative: -0.25 s
  // gives secs 0 and millis -250, which the next step turns into secs -1 and millis 750.
  long millis = static_cast<long>(duration_cast<milliseconds>(since_epoch - secs).count());
  if (millis < 0) {
    millis += 1000;
    secs -= seconds(1);
  }
  long offset = 0;
  std::tm tm = LocalTime(static_cast<std::time_t>(secs.count()), &offset);

  std::size_t pos = 0;
  while (pos < format.size()) {
    // Runs are taken whole: "yyyy-MM" gives "yyyy", "-", "MM"; a run like "yy" or "MMM" matches no
    // case and is copied as written.
    std::size_t run = RunLength(format, pos);
    std::string_view piece = format.substr(pos, run);
    if (piece == "yyyy") {
      AppendNumber(tm.tm_year + 1900L, 4, dest);
    } else if (piece == "MM") {
      AppendNumber(tm.tm_mon + 1L, 2, dest);
    } else if (piece == "dd") {
      AppendNumber(tm.tm_mday, 2, dest);
    } else if (piece == "HH") {
      AppendNumber(tm.tm_hour, 2, dest);
    } else if (piece == "mm") {
      AppendNumber(tm.tm_min, 2, dest);
    } else if (piece == "ss") {
      AppendNumber(tm.tm_sec, 2, dest);
    } else if (piece == "fff") {
      AppendNumber(millis, 3, dest);
    } else if (piece == "zzz") {
      // The offset is in seconds, positive east of UTC: -19800 gives '-', 330 minutes and
      // "-05:30".
      dest.push_back(offset < 0 ? '-' : '+');
      long minutes = std::labs(offset) / 60;
      AppendNumber(minutes / 60, 2, dest);
      dest.push_back(':');
      AppendNumber(minutes % 60, 2, dest);
    } else {
      dest.append(piece.data(), piece.data() + piece.size());
    }
    pos += run;
  }
}

}  // namespace

OutputTemplateFormatter::OutputTemplateFormatter(std::string_view output_template)
    : tokens_(Parse(output_template)) {}

void OutputTemplateFormatter::format(const spdlog::details::log_msg& msg,
                                     spdlog::memory_buf_t& dest) {
  for (const Token& token : tokens_) {
    switch (token.kind) {
      case Token::Kind::kText:
        dest.append(token.text.data(), token.text.data() + token.text.size());
        break;
      case Token::Kind::kTimestamp:
        AppendTimestamp(msg.time, token.text, dest);
        break;
      case Token::Kind::kLevel:
        AppendLevel(msg.level, token.text, dest);
        break;
      case Token::Kind::kMessage:
        dest.append(msg.payload.data(), msg.payload.data() + msg.payload.size());
        break;
      case Token::Kind::kLineBreak:
        dest.append(std::string_view(kNewLine));
        break;
      case Token::Kind::kException:
        // Writes only while a ScopedError is live on this thread and its exception_ptr holds an
        // error; an empty one adds nothing, not even the line break.
        if (current_error != nullptr && *current_error) {
          std::string text = application::DescribeException(*current_error);
          dest.append(text.data(), text.data() + text.size());
          dest.append(std::string_view(kNewLine));
        }
        break;
    }
  }
}

std::unique_ptr<spdlog::formatter> OutputTemplateFormatter::clone() const {
  // The empty template parses to no tokens, which the copied list then replaces.
  auto copy = std::make_unique<OutputTemplateFormatter>("");
  copy->tokens_ = tokens_;
  return copy;
}

OutputTemplateFormatter::ScopedError::ScopedError(const std::exception_ptr& error)
    : previous_(current_error) {
  // Stores the address, not a copy, so the referenced exception_ptr must outlive this object;
  // nested scopes restore the outer pointer in the destructor.
  current_error = &error;
}

OutputTemplateFormatter::ScopedError::~ScopedError() { current_error = previous_; }

}  // namespace quillbend::host
