// The JSON forms of the infrastructure's records: the "Local State" records of the profile
// reader, the stored domain records, RepoData and DesktopWindow.
//
// Writing emits every member in a fixed order (nulls included, enumerations as numbers,
// compact text). Reading matches property names ignoring ASCII case (the last of duplicates
// wins), skips unknown properties and read-only members, leaves missing members at their
// constructor value, and rejects comments, trailing commas and values of the wrong kind with
// JsonShapeError (or nlohmann::json's parse_error for text that is no JSON). Stateless and
// callable from any thread.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "domain/browser.h"
#include "domain/config.h"
#include "infrastructure/browsers/chrome_profile.h"

namespace quillbend::infrastructure {

using Json = nlohmann::ordered_json;

// A value of the wrong JSON kind for the record member being read.
class JsonShapeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Every stored table at once.
struct RepoData {
  std::vector<domain::BrowserPtr> Browsers;
  std::vector<domain::ProfilePtr> Profiles;
  std::vector<domain::RulePtr> Rules;
  std::vector<domain::FilterPtr> Filters;
  std::vector<domain::Config> Configs;
  bool operator==(const RepoData&) const = default;
};

// One window of a desktop's window list. No code of the program creates or reads one.
struct DesktopWindow {
  bool InCurrentWorkspace = false;  // "in_current_workspace"
  std::string WmClass;              // "wm_class"
  std::string WmClassInstance;      // "wm_class_instance"
  std::string Title;                // "title"
  int32_t Pid = 0;                  // "pid"
  int64_t Id = 0;                   // "id"
  int32_t FrameType = 0;            // "frame_type"
  int32_t WindowType = 0;           // "window_type"
  bool HasFocus = false;            // "focus"
  bool operator==(const DesktopWindow&) const = default;
  // "DesktopWindow { InCurrentWorkspace = True, WmClass = ..., HasFocus = False }"
  std::string ToString() const;
};

class InfrastructureJsonContext {
 public:
  // Parses JSON text strictly (no comments, no trailing commas), keeping object order.
  static Json Parse(std::string_view text);
  // Compact text; invalid UTF-8 in strings is replaced by U+FFFD.
  static std::string Serialize(const Json& value);

  // "Local State". Nothing for the literal null.
  static std::optional<ChromeProfile::ChromeLocalState> ReadChromeLocalState(const Json& json);

  static Json Write(const ChromeProfile::ChromeLocalState& value);
  static Json Write(const domain::BrowserPtr& browser);  // null writes null
  static Json Write(const domain::Config& config);
  static Json Write(const domain::FilterPtr& filter);
  static Json Write(const domain::PatternType& pattern_type);
  static Json Write(const domain::ProfilePtr& profile);
  static Json Write(const domain::RulePtr& rule);
  static Json Write(const RepoData& data);
  static Json Write(const DesktopWindow& window);

  // Each returns null (or nothing) for the JSON null.
  static domain::BrowserPtr ReadBrowser(const Json& json);
  static std::optional<domain::Config> ReadConfig(const Json& json);
  static domain::FilterPtr ReadFilter(const Json& json);
  static std::optional<domain::PatternType> ReadPatternType(const Json& json);
  static domain::ProfilePtr ReadProfile(const Json& json);
  static domain::RulePtr ReadRule(const Json& json);
  static std::optional<RepoData> ReadRepoData(const Json& json);
  static std::optional<DesktopWindow> ReadDesktopWindow(const Json& json);
};

}  // namespace quillbend::infrastructure
