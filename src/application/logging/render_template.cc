#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>

#include "application/logging/logger.h"

namespace quillbend::application {
namespace {

struct Hole {
  size_t end;     // one past the closing '}'
  int width = 0;  // alignment: > 0 right-aligned, < 0 left-aligned
};

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Parses "{[@$]name[,alignment][:format]}" starting at `open` (the '{'). Anything else is
// not a placeholder and is written as text.
std::optional<Hole> ParseHole(std::string_view text, size_t open) {
  size_t close = text.find('}', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view inner = text.substr(open + 1, close - open - 1);
  if (inner.find('{') != std::string_view::npos) return std::nullopt;
  if (!inner.empty() && (inner.front() == '@' || inner.front() == '$')) inner.remove_prefix(1);
  size_t name_end = 0;
  while (name_end < inner.size() && IsNameChar(inner[name_end])) ++name_end;
  if (name_end == 0) return std::nullopt;
  std::string_view rest = inner.substr(name_end);
  Hole hole{close + 1};
  if (!rest.empty() && rest.front() == ',') {
    size_t spec_end = rest.find(':');
    std::string_view alignment =
        rest.substr(1, spec_end == std::string_view::npos ? std::string_view::npos : spec_end - 1);
    bool left = !alignment.empty() && alignment.front() == '-';
    if (left) alignment.remove_prefix(1);
    if (alignment.empty() || alignment.size() > 4) return std::nullopt;
    for (char c : alignment) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    int width = std::atoi(std::string(alignment).c_str());
    hole.width = left ? -width : width;
    rest = spec_end == std::string_view::npos ? std::string_view() : rest.substr(spec_end);
  }
  if (!rest.empty() && rest.front() != ':') return std::nullopt;
  return hole;
}

void AppendAligned(std::string& out, const std::string& value, int width) {
  size_t target = static_cast<size_t>(width < 0 ? -width : width);
  size_t pad = value.size() < target ? target - value.size() : 0;
  if (width > 0) out.append(pad, ' ');
  out += value;
  if (width < 0) out.append(pad, ' ');
}

}  // namespace

std::string RenderTemplate(std::string_view message_template,
                           const std::vector<std::string>& args) {
  std::string out;
  out.reserve(message_template.size());
  size_t next_arg = 0;
  size_t i = 0;
  while (i < message_template.size()) {
    char c = message_template[i];
    if ((c == '{' || c == '}') && i + 1 < message_template.size() && message_template[i + 1] == c) {
      out += c;
      i += 2;
      continue;
    }
    if (c == '{') {
      if (std::optional<Hole> hole = ParseHole(message_template, i)) {
        if (next_arg < args.size()) {
          AppendAligned(out, args[next_arg++], hole->width);
        } else {
          out.append(message_template.substr(i, hole->end - i));
        }
        i = hole->end;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace quillbend::application
