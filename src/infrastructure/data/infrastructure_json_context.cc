#include "infrastructure/data/infrastructure_json_context.h"

#include <limits>

namespace quillbend::infrastructure {
namespace {

using domain::Browser;
using domain::BrowserPtr;
using domain::Filter;
using domain::PatternType;
using domain::Profile;
using domain::Rule;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool NameEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

const char* KindOf(const Json& j) { return j.type_name(); }

void RequireObject(const Json& j, std::string_view record) {
  if (!j.is_object()) {
    throw JsonShapeError("Expected an object for " + std::string(record) + ", found " + KindOf(j));
  }
}

// The member called `name` ignoring case; the last one when the object repeats it.
const Json* Member(const Json& object, std::string_view name) {
  const Json* found = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (NameEquals(it.key(), name)) found = &it.value();
  }
  return found;
}

[[noreturn]] void Mismatch(std::string_view member, std::string_view wanted, const Json& j) {
  throw JsonShapeError("Expected " + std::string(wanted) + " for \"" + std::string(member) +
                       "\", found " + KindOf(j));
}

// Missing and null are absent.
std::optional<std::string> OptionalText(const Json& object, std::string_view name) {
  const Json* v = Member(object, name);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) Mismatch(name, "a string", *v);
  return v->get<std::string>();
}

std::string Text(const Json& object, std::string_view name) {
  return OptionalText(object, name).value_or("");
}

template <typename Int>
std::optional<Int> OptionalInteger(const Json& object, std::string_view name) {
  const Json* v = Member(object, name);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) {
    const auto u = v->get<uint64_t>();
    if (u <= static_cast<uint64_t>(std::numeric_limits<Int>::max())) return static_cast<Int>(u);
  } else if (v->is_number_integer()) {
    const auto i = v->get<int64_t>();
    if (i >= std::numeric_limits<Int>::min() && i <= std::numeric_limits<Int>::max()) {
      return static_cast<Int>(i);
    }
  }
  Mismatch(name, sizeof(Int) == 4 ? "a 32-bit integer" : "a 64-bit integer", *v);
}

template <typename Int>
Int Integer(const Json& object, std::string_view name) {
  return OptionalInteger<Int>(object, name).value_or(0);
}

std::optional<bool> OptionalBool(const Json& object, std::string_view name) {
  const Json* v = Member(object, name);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) Mismatch(name, "true or false", *v);
  return v->get<bool>();
}

Json TextOrNull(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

// A missing or null pattern type reads as Glob, the domain's default.
PatternType PatternTypeMember(const Json& object) {
  const Json* v = Member(object, "PatternType");
  if (!v) return PatternType::Glob();
  return InfrastructureJsonContext::ReadPatternType(*v).value_or(PatternType::Glob());
}

template <typename T, typename ReadOne>
std::vector<T> Array(const Json& object, std::string_view name, ReadOne read_one) {
  std::vector<T> out;
  const Json* v = Member(object, name);
  if (!v || v->is_null()) return out;
  if (!v->is_array()) Mismatch(name, "an array", *v);
  for (const Json& element : *v) {
    auto item = read_one(element);
    if (!item) Mismatch(name, "an array without nulls", element);
    if constexpr (std::is_same_v<T, domain::Config>) {
      out.push_back(*item);
    } else {
      out.push_back(std::move(item));
    }
  }
  return out;
}

const char* Bool(bool b) { return b ? "True" : "False"; }

}  // namespace

Json InfrastructureJsonContext::Parse(std::string_view text) {
  return Json::parse(text, nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/false);
}

std::string InfrastructureJsonContext::Serialize(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<ChromeProfile::ChromeLocalState> InfrastructureJsonContext::ReadChromeLocalState(
    const Json& json) {
  if (json.is_null()) return std::nullopt;
  RequireObject(json, "ChromeLocalState");
  ChromeProfile::ChromeLocalState state;
  const Json* profile = Member(json, "Profile");
  if (!profile || profile->is_null()) return state;
  RequireObject(*profile, "ChromeProfileData");
  ChromeProfile::ChromeProfileData data;
  const Json* cache = Member(*profile, "info_cache");
  if (cache && !cache->is_null()) {
    RequireObject(*cache, "info_cache");
    ChromeProfile::InfoCacheMap entries;
    entries.reserve(cache->size());
    for (auto it = cache->begin(); it != cache->end(); ++it) {
      std::optional<ChromeProfile::ChromeProfileDetails> details;
      if (!it.value().is_null()) {
        RequireObject(it.value(), "ChromeProfileDetails");
        details = ChromeProfile::ChromeProfileDetails{OptionalText(it.value(), "Name")};
      }
      entries.emplace_back(it.key(), std::move(details));
    }
    data.InfoCache = std::move(entries);
  }
  state.Profile = std::move(data);
  return state;
}

Json InfrastructureJsonContext::Write(const ChromeProfile::ChromeLocalState& value) {
  Json out = Json::object();
  if (!value.Profile) {
    out["Profile"] = nullptr;
    return out;
  }
  Json data = Json::object();
  if (!value.Profile->InfoCache) {
    data["info_cache"] = nullptr;
  } else {
    Json cache = Json::object();
    for (const auto& [key, details] : *value.Profile->InfoCache) {
      cache[key] = details ? Json{{"Name", TextOrNull(details->Name)}} : Json(nullptr);
    }
    data["info_cache"] = std::move(cache);
  }
  out["Profile"] = std::move(data);
  return out;
}

Json InfrastructureJsonContext::Write(const BrowserPtr& browser) {
  if (!browser) return nullptr;
  Json out = Json::object();
  out["Id"] = browser->Id();
  out["CosmeticName"] = browser->CosmeticName();
  out["Type"] = static_cast<int>(browser->Type());
  out["Command"] = browser->Command();
  return out;
}

Json InfrastructureJsonContext::Write(const domain::Config& config) {
  Json out = Json::object();
  out["Id"] = config.Id;
  out["Value"] = config.Value;
  out["Type"] = config.Type;
  return out;
}

Json InfrastructureJsonContext::Write(const domain::FilterPtr& filter) {
  if (!filter) return nullptr;
  Json out = Json::object();
  out["Id"] = filter->Id();
  out["Priority"] = filter->Priority();
  out["IsEnabled"] = filter->IsEnabled();
  out["Name"] = filter->Name();
  out["Pattern"] = filter->Pattern();
  out["PatternType"] = Write(filter->GetPatternType());
  out["Template"] = filter->Template();
  return out;
}

Json InfrastructureJsonContext::Write(const PatternType& pattern_type) {
  Json out = Json::object();
  out["DisplayName"] = pattern_type.DisplayName();
  return out;
}

Json InfrastructureJsonContext::Write(const domain::ProfilePtr& profile) {
  if (!profile) return nullptr;
  Json out = Json::object();
  out["Id"] = profile->Id();
  out["Name"] = profile->Name();
  out["CosmeticName"] = profile->CosmeticName();
  out["Browser"] = Write(profile->Browser());
  out["BrowserId"] = profile->BrowserId();
  return out;
}

Json InfrastructureJsonContext::Write(const domain::RulePtr& rule) {
  if (!rule) return nullptr;
  Json out = Json::object();
  out["Id"] = rule->Id();
  out["Priority"] = rule->Priority();
  out["Pattern"] = rule->Pattern();
  out["PatternType"] = Write(rule->GetPatternType());
  out["Type"] = static_cast<int>(rule->Type());
  out["BrowserId"] = TextOrNull(rule->BrowserId());
  out["ProfileId"] = TextOrNull(rule->ProfileId());
  return out;
}

Json InfrastructureJsonContext::Write(const RepoData& data) {
  auto array = [](const auto& items) {
    Json out = Json::array();
    for (const auto& item : items) out.push_back(Write(item));
    return out;
  };
  Json out = Json::object();
  out["Browsers"] = array(data.Browsers);
  out["Profiles"] = array(data.Profiles);
  out["Rules"] = array(data.Rules);
  out["Filters"] = array(data.Filters);
  out["Configs"] = array(data.Configs);
  return out;
}

Json InfrastructureJsonContext::Write(const DesktopWindow& window) {
  Json out = Json::object();
  out["in_current_workspace"] = window.InCurrentWorkspace;
  out["wm_class"] = window.WmClass;
  out["wm_class_instance"] = window.WmClassInstance;
  out["title"] = window.Title;
  out["pid"] = window.Pid;
  out["id"] = window.Id;
  out["frame_type"] = window.FrameType;
  out["window_type"] = window.WindowType;
  out["focus"] = window.HasFocus;
  return out;
}

BrowserPtr InfrastructureJsonContext::ReadBrowser(const Json& json) {
  if (json.is_null()) return nullptr;
  RequireObject(json, "Browser");
  // "Id" is not read: a browser's id is always the hash of its command.
  return std::make_shared<Browser>(Text(json, "CosmeticName"),
                                   static_cast<domain::BrowserType>(Integer<int32_t>(json, "Type")),
                                   Text(json, "Command"));
}

std::optional<domain::Config> InfrastructureJsonContext::ReadConfig(const Json& json) {
  if (json.is_null()) return std::nullopt;
  RequireObject(json, "Config");
  return domain::Config{Text(json, "Id"), Text(json, "Value"), Text(json, "Type")};
}

domain::FilterPtr InfrastructureJsonContext::ReadFilter(const Json& json) {
  if (json.is_null()) return nullptr;
  RequireObject(json, "Filter");
  return std::make_shared<Filter>(Integer<int32_t>(json, "Id"), Integer<int32_t>(json, "Priority"),
                                  OptionalBool(json, "IsEnabled").value_or(false),
                                  Text(json, "Name"), Text(json, "Pattern"),
                                  PatternTypeMember(json), Text(json, "Template"));
}

std::optional<PatternType> InfrastructureJsonContext::ReadPatternType(const Json& json) {
  if (json.is_null()) return std::nullopt;
  RequireObject(json, "PatternType");
  return PatternType(Text(json, "DisplayName"));
}

domain::ProfilePtr InfrastructureJsonContext::ReadProfile(const Json& json) {
  if (json.is_null()) return nullptr;
  RequireObject(json, "Profile");
  auto profile = std::make_shared<Profile>();
  profile->SetId(Text(json, "Id"));
  // "Browser" is not read back.
  if (auto v = OptionalText(json, "Name")) profile->SetName(*v);
  if (auto v = OptionalText(json, "CosmeticName")) profile->SetCosmeticName(*v);
  if (auto v = OptionalText(json, "BrowserId")) profile->SetBrowserId(*v);
  return profile;
}

domain::RulePtr InfrastructureJsonContext::ReadRule(const Json& json) {
  if (json.is_null()) return nullptr;
  RequireObject(json, "Rule");
  auto rule = std::make_shared<Rule>();
  if (auto v = OptionalInteger<int32_t>(json, "Id")) rule->SetId(*v);
  if (auto v = OptionalInteger<int32_t>(json, "Priority")) rule->SetPriority(*v);
  if (auto v = OptionalText(json, "Pattern")) rule->SetPattern(*v);
  rule->SetPatternType(PatternTypeMember(json));
  if (auto v = OptionalInteger<int32_t>(json, "Type"))
    rule->SetType(static_cast<domain::RuleType>(*v));
  if (Member(json, "BrowserId")) rule->SetBrowserId(OptionalText(json, "BrowserId"));
  if (Member(json, "ProfileId")) rule->SetProfileId(OptionalText(json, "ProfileId"));
  return rule;
}

std::optional<RepoData> InfrastructureJsonContext::ReadRepoData(const Json& json) {
  if (json.is_null()) return std::nullopt;
  RequireObject(json, "RepoData");
  RepoData data;
  data.Browsers = Array<BrowserPtr>(json, "Browsers", ReadBrowser);
  data.Profiles = Array<domain::ProfilePtr>(json, "Profiles", ReadProfile);
  data.Rules = Array<domain::RulePtr>(json, "Rules", ReadRule);
  data.Filters = Array<domain::FilterPtr>(json, "Filters", ReadFilter);
  data.Configs = Array<domain::Config>(json, "Configs", ReadConfig);
  return data;
}

std::optional<DesktopWindow> InfrastructureJsonContext::ReadDesktopWindow(const Json& json) {
  if (json.is_null()) return std::nullopt;
  RequireObject(json, "DesktopWindow");
  DesktopWindow w;
  w.InCurrentWorkspace = OptionalBool(json, "in_current_workspace").value_or(false);
  w.WmClass = Text(json, "wm_class");
  w.WmClassInstance = Text(json, "wm_class_instance");
  w.Title = Text(json, "title");
  w.Pid = Integer<int32_t>(json, "pid");
  w.Id = Integer<int64_t>(json, "id");
  w.FrameType = Integer<int32_t>(json, "frame_type");
  w.WindowType = Integer<int32_t>(json, "window_type");
  w.HasFocus = OptionalBool(json, "focus").value_or(false);
  return w;
}

std::string DesktopWindow::ToString() const {
  return "DesktopWindow { InCurrentWorkspace = " + std::string(Bool(InCurrentWorkspace)) +
         ", WmClass = " + WmClass + ", WmClassInstance = " + WmClassInstance +
         ", Title = " + Title + ", Pid = " + std::to_string(Pid) + ", Id = " + std::to_string(Id) +
         ", FrameType = " + std::to_string(FrameType) +
         ", WindowType = " + std::to_string(WindowType) + ", HasFocus = " + Bool(HasFocus) + " }";
}

}  // namespace quillbend::infrastructure
