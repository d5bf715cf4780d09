// Browsers, profiles, rules, filters and the match result. Browser, Profile, Rule and Filter
// are shared mutable objects held by std::shared_ptr; two of them are equal only when they
// are the same object.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/browser_type.h"
#include "domain/pattern_type.h"

namespace quillbend::domain {

class Browser {
 public:
  Browser(std::string cosmetic_name, BrowserType type, std::string command)
      : cosmetic_name_(std::move(cosmetic_name)), type_(type), command_(std::move(command)) {}

  // Hash::Compute of Command(), worked out on every read.
  std::string Id() const;
  const std::string& CosmeticName() const { return cosmetic_name_; }
  void SetCosmeticName(std::string v) { cosmetic_name_ = std::move(v); }
  BrowserType Type() const { return type_; }
  void SetType(BrowserType v) { type_ = v; }
  const std::string& Command() const { return command_; }
  void SetCommand(std::string v) { command_ = std::move(v); }

  // A new object on every call.
  static std::shared_ptr<Browser> Unknown();
  static std::shared_ptr<Browser> Custom();

  // Brave, Chrome, Chromium, Edge, Vivaldi: profiles are chosen by directory.
  static const std::set<BrowserType>& ChromiumFamily();
  // Firefox, FirefoxNightly: profiles are chosen by name with "-P".
  static const std::set<BrowserType>& FirefoxFamily();

  // The arguments that open `profile` in `browser`: none for Safari, for no profile or a
  // profile with a blank Name, and for types outside both families. Otherwise the profile
  // arguments followed by the window flag ("--new-window" or the empty text, always present).
  static std::vector<std::string> GetProfileArgs(const Browser& browser,
                                                 const class Profile* profile, bool new_window);

  // Whether a browser could take `url` for a switch of its own: it begins with '-' after any
  // white space (some browsers trim their arguments before they look for switches). Such a
  // link is never handed to a browser.
  static bool CouldTakeAsSwitch(std::string_view url);

 private:
  std::string cosmetic_name_;
  BrowserType type_;
  std::string command_;
};
using BrowserPtr = std::shared_ptr<Browser>;

class Profile {
 public:
  // The mapper's constructor: every text empty (Id included).
  Profile() = default;
  // Id is browser_id + "-" + name, fixed here.
  Profile(std::string name, std::string cosmetic_name, std::string browser_id)
      : id_(browser_id + "-" + name),
        name_(std::move(name)),
        cosmetic_name_(std::move(cosmetic_name)),
        browser_id_(std::move(browser_id)) {}

  const std::string& Id() const { return id_; }
  void SetId(std::string v) { id_ = std::move(v); }
  const std::string& Name() const { return name_; }
  void SetName(std::string v) { name_ = std::move(v); }
  const std::string& CosmeticName() const { return cosmetic_name_; }
  void SetCosmeticName(std::string v) { cosmetic_name_ = std::move(v); }
  const BrowserPtr& Browser() const { return browser_; }
  void SetBrowser(BrowserPtr v) { browser_ = std::move(v); }
  const std::string& BrowserId() const { return browser_id_; }
  void SetBrowserId(std::string v) { browser_id_ = std::move(v); }

  // A new profile of three empty texts, Id "-", on every call.
  static std::shared_ptr<Profile> None();

 private:
  std::string id_;
  std::string name_;
  std::string cosmetic_name_;
  BrowserPtr browser_;
  std::string browser_id_;
};
using ProfilePtr = std::shared_ptr<Profile>;

enum class RuleType : int { Url = 0, App = 1 };

class Rule {
 public:
  Rule() = default;
  Rule(int id, int priority, std::string pattern, PatternType pattern_type, RuleType type,
       std::optional<std::string> browser_id, std::optional<std::string> profile_id)
      : id_(id),
        priority_(priority),
        pattern_(std::move(pattern)),
        pattern_type_(std::move(pattern_type)),
        type_(type),
        browser_id_(std::move(browser_id)),
        profile_id_(std::move(profile_id)) {}

  int Id() const { return id_; }
  void SetId(int v) { id_ = v; }
  int Priority() const { return priority_; }
  void SetPriority(int v) { priority_ = v; }
  const std::string& Pattern() const { return pattern_; }
  void SetPattern(std::string v) { pattern_ = std::move(v); }
  const PatternType& GetPatternType() const { return pattern_type_; }
  void SetPatternType(PatternType v) { pattern_type_ = std::move(v); }
  RuleType Type() const { return type_; }
  void SetType(RuleType v) { type_ = v; }
  const std::optional<std::string>& BrowserId() const { return browser_id_; }
  void SetBrowserId(std::optional<std::string> v) { browser_id_ = std::move(v); }
  const std::optional<std::string>& ProfileId() const { return profile_id_; }
  void SetProfileId(std::optional<std::string> v) { profile_id_ = std::move(v); }

  // Id 0, the largest priority, empty Glob pattern, Url type, no browser or profile.
  static std::shared_ptr<Rule> New();
  // ".*" as Regex at the smallest priority for `browser`.
  static std::shared_ptr<Rule> CatchAll(const Browser& browser);

 private:
  int id_ = 0;
  int priority_ = 0;
  std::string pattern_;
  PatternType pattern_type_ = PatternType::Glob();
  RuleType type_ = RuleType::Url;
  std::optional<std::string> browser_id_;
  std::optional<std::string> profile_id_;
};
using RulePtr = std::shared_ptr<Rule>;

class Filter {
 public:
  Filter(int id, int priority, bool is_enabled, std::string name, std::string pattern,
         PatternType pattern_type, std::string template_text)
      : id_(id),
        priority_(priority),
        is_enabled_(is_enabled),
        name_(std::move(name)),
        pattern_(std::move(pattern)),
        pattern_type_(std::move(pattern_type)),
        template_(std::move(template_text)) {}

  int Id() const { return id_; }
  void SetId(int v) { id_ = v; }
  int Priority() const { return priority_; }
  void SetPriority(int v) { priority_ = v; }
  bool IsEnabled() const { return is_enabled_; }
  void SetIsEnabled(bool v) { is_enabled_ = v; }
  const std::string& Name() const { return name_; }
  void SetName(std::string v) { name_ = std::move(v); }
  const std::string& Pattern() const { return pattern_; }
  void SetPattern(std::string v) { pattern_ = std::move(v); }
  const PatternType& GetPatternType() const { return pattern_type_; }
  void SetPatternType(PatternType v) { pattern_type_ = std::move(v); }
  const std::string& Template() const { return template_; }
  void SetTemplate(std::string v) { template_ = std::move(v); }

  // Id 0, priority 0, enabled, empty texts, Glob.
  static std::shared_ptr<Filter> New();

  // `url` rewritten by the filter (FindReplacer::Replace with its pattern, pattern type and
  // template), and whether that differs from `url`. Throws RegexError when the pattern does
  // not compile.
  static std::pair<bool, std::string> TryApply(const Filter& filter, std::string_view url);
  // The output of the first filter, in list order, whose TryApply changes `url`, with true;
  // `url` itself and false when none does. Each filter sees the original `url`; IsEnabled,
  // Priority and Name are not looked at. Null entries are skipped. Throws RegexError as
  // TryApply does.
  static std::pair<bool, std::string> Apply(const std::vector<std::shared_ptr<Filter>>& filters,
                                            std::string_view url);

 private:
  int id_;
  int priority_;
  bool is_enabled_;
  std::string name_;
  std::string pattern_;
  PatternType pattern_type_;
  std::string template_;
};
using FilterPtr = std::shared_ptr<Filter>;

// The result of matching one URL. Equal when it holds the same three objects.
struct LaunchMatch {
  RulePtr Rule;
  BrowserPtr Browser;
  ProfilePtr Profile;  // may be null: no profile
  bool operator==(const LaunchMatch&) const = default;
};

// Keys of the rule editor's choices.
struct BrowserIdKey {
  std::optional<std::string> Value;
  bool operator==(const BrowserIdKey&) const = default;
  std::string ToString() const { return Value.value_or(""); }
};
struct ProfileIdKey {
  std::optional<std::string> Value;
  bool operator==(const ProfileIdKey&) const = default;
  std::string ToString() const { return Value.value_or(""); }
};

}  // namespace quillbend::domain
