// Renders a message template for the log sinks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillbend::host {

std::string RenderMessage(std::string_view message_template, const std::vector<std::string>& args);

}  // namespace quillbend::host
