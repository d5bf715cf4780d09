#include "host/logging/render_stand_in.h"

namespace quillbend::host {

// Stands in for application::RenderTemplate until it is part of the application layer: each
// {name} or {name:format} takes the next argument, "{{" and "}}" are single braces, and a
// placeholder without an argument stays as written.
std::string RenderMessage(std::string_view tpl, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(tpl.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < tpl.size(); ++i) {
    char c = tpl[i];
    if ((c == '{' || c == '}') && i + 1 < tpl.size() && tpl[i + 1] == c) {
      out.push_back(c);
      ++i;
      continue;
    }
    if (c == '{') {
      std::size_t close = tpl.find('}', i);
      if (close != std::string_view::npos && close > i + 1) {
        if (next < args.size()) {
          out.append(args[next++]);
        } else {
          out.append(tpl.substr(i, close - i + 1));
        }
        i = close;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace quillbend::host
