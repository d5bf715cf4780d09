#include "sini/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "fakes/temp_dir.h"

namespace quillbend::sini {
namespace {

namespace fs = std::filesystem;

// Owns a temporary folder and writes INI files into it.
class IniFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& bytes, const std::string& name = "profiles.ini") {
    const std::string path = (dir_.path() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fakes::TempDir dir_;
};

struct MessageCase {
  const char* label;
  std::string content;
  std::function<void(IniConfig&)> adjust;
  // The message after "Invalid line ", with {path} standing for the file path.
  std::string expected;
};

std::string Expand(std::string text, const std::string& path) {
  const std::string token = "{path}";
  for (size_t at; (at = text.find(token)) != std::string::npos;)
    text.replace(at, token.size(), path);
  return text;
}

TEST_F(IniFileTest, FormatErrorsCarryTheirExactMessages) {
  const MessageCase cases[] = {
      {"key fails the name pattern", "[S]\nmy-key = 1\n", nullptr,
       "Invalid line 2 in ini file '{path}': 'my-key = 1' key part 'my-key' did not pass the "
       "regex validation."},
      {"empty key", "=value\n", nullptr,
       "Invalid line 1 in ini file '{path}': '=value' key part '' did not pass the regex "
       "validation."},
      {"no separator", "hello\n", nullptr,
       "Invalid line 1 in ini file '{path}': 'hello' does not have the sign to split between key "
       "and value (=)."},
      {"no separator, other separator char", "a=b\n", [](IniConfig& o) { o.Separator = ':'; },
       "Invalid line 1 in ini file '{path}': 'a=b' does not have the sign to split between key "
       "and value (:)."},
      {"section fails the name pattern", "[Bad Name]\n", nullptr,
       "Invalid line 1 in ini file '{path}': '[Bad Name]' is a section ('Bad Name') but section "
       "name did not pass the regex validation."},
      {"unclosed section, raw line kept", "k=v\r\n\t[Profile0  \r\n", nullptr,
       "Invalid line 2 in ini file '{path}': '\t[Profile0  ' does not have a closing bracket ] "
       "for section."},
      {"comment cut before the closing bracket", "[Profile0 ; note]\n", nullptr,
       "Invalid line 1 in ini file '{path}': '[Profile0 ; note]' does not have a closing "
       "bracket ] for section."},
      {"empty section name", "[ ]\n", nullptr,
       "Invalid line 1 in ini file '{path}': '[ ]' is a section ('') but section name did not "
       "pass the regex validation."},
      {"empty line after continued value", "a=1\nk = x \\\n\ny=2\n", nullptr,
       "Invalid line 3 in ini file '{path}': Cannot have empty line or comment after multiline "
       "value (previous line ended with '\\' which means value should continue to this line)."},
      {"comment after continued value, other marker", "k=x&&\r# note\r",
       [](IniConfig& o) { o.ContinuationMarker = "&&"; },
       "Invalid line 2 in ini file '{path}': Cannot have empty line or comment after multiline "
       "value (previous line ended with '&&' which means value should continue to this line)."},
      {"sections switched off", "[S]\n", [](IniConfig& o) { o.AllowSections = false; },
       "Invalid line 1 in ini file '{path}': '[S]' does not have the sign to split between key "
       "and value (=)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = Write(c.content);
    IniConfig options;
    if (c.adjust) c.adjust(options);
    try {
      IniFile file(path, options);
      ADD_FAILURE() << "no error";
    } catch (const IniFormatError& e) {
      EXPECT_EQ(e.what(), Expand(c.expected, path));
    }
  }
}

TEST_F(IniFileTest, MissingFileIsNotFoundWithPathAsGiven) {
  const std::string path = (dir_.path() / "sub" / ".." / "none.ini").string();
  try {
    IniFile file(path);
    ADD_FAILURE() << "no error";
  } catch (const IniFileNotFoundError& e) {
    EXPECT_EQ(e.what(), "Ini file '" + path + "' not found!");
  }
  EXPECT_THROW(IniFile(dir_.str()), IniFileNotFoundError);  // a folder is no file
}

TEST_F(IniFileTest, FirstInvalidLineStopsTheParse) {
  const std::string path = Write("a=1\nbroken\n[also bad\n");
  try {
    IniFile file(path);
    ADD_FAILURE() << "no error";
  } catch (const IniFormatError& e) {
    EXPECT_NE(std::string(e.what()).find("Invalid line 2 "), std::string::npos) << e.what();
  }
}

TEST_F(IniFileTest, FinalLineBreakAfterContinuedValueIsNoEmptyLine) {
  for (const std::string ending : {"\n", "\r\n", "\r", ""}) {
    SCOPED_TRACE(::testing::PrintToString(ending));
    IniFile file(Write("[S]\nk = x \\" + ending));
    EXPECT_EQ(file.GetValue("S", "k"), "x");
  }
}

struct ValueCase {
  const char* label;
  std::string content;
  std::optional<std::string> section;
  std::string key;
  std::optional<std::string> expected;
  std::function<void(IniConfig&)> adjust = nullptr;
};

TEST_F(IniFileTest, ReadsValues) {
  const ValueCase cases[] = {
      {"blanks inside brackets", "[ Profile0 ]\nName=a\n", "Profile0", "Name", "a"},
      {"doubled brackets", "[[Profile0]]\nName=a\n", "Profile0", "Name", "a"},
      {"header with inline comment", "[Profile0] ; note\nName=a\n", "Profile0", "Name", "a"},
      {"inline comment cut", "Name=a#b", std::nullopt, "Name", "a"},
      {"semicolon cut after hash", "Name = a ; b # c", std::nullopt, "Name", "a"},
      {"inline comments kept when off", "Name=a#b;c", std::nullopt, "Name", "a#b;c",
       [](IniConfig& o) { o.StripInlineComments = false; }},
      {"split at first separator", "a=b=c", std::nullopt, "a", "b=c"},
      {"blanks around key and value", "  key  =   v w  ", std::nullopt, "key", "v w"},
      {"empty value", "k=", std::nullopt, "k", ""},
      {"continued value", "k = x \\\ny", std::nullopt, "k", "x\ny"},
      {"continued over three lines", "k=a\\\n  b \\\nc", std::nullopt, "k", "a\nb\nc"},
      {"continuation line is not cut or parsed", "[S]\nk=a\\\n[T] ; #\n", "S", "k", "a\n[T] ; #"},
      {"continuation off keeps the marker", "k=x\\", std::nullopt, "k", "x\\",
       [](IniConfig& o) { o.ContinuationMarker = ""; }},
      {"own line join", "k=a\\\nb", std::nullopt, "k", "a<br>b",
       [](IniConfig& o) { o.LineJoin = "<br>"; }},
      {"last duplicate wins", "[S]\nPath=a\nPath=b\n", "S", "Path", "b"},
      {"repeated header merges", "[S]\na=1\n[T]\n[S]\nb=2\n", "S", "a", "1"},
      {"repeated header merges, later key", "[S]\na=1\n[T]\n[S]\nb=2\n", "S", "b", "2"},
      {"keys before first header, absent section", "k=v\n[S]\nk=w\n", std::nullopt, "k", "v"},
      {"keys before first header, empty section", "k=v\n[S]\nk=w\n", "", "k", "v"},
      {"section key", "k=v\n[S]\nk=w\n", "S", "k", "w"},
      {"empty header unreachable", "[]\nk=v\n", "", "k", std::nullopt,
       [](IniConfig& o) { o.NamePattern = ""; }},
      {"section names are case-sensitive", "[Profile0]\nName=a\n", "profile0", "Name",
       std::nullopt},
      {"keys are case-sensitive", "[Profile0]\nName=a\n", "Profile0", "name", std::nullopt},
      {"name check off admits anything", "my key-1 = v", std::nullopt, "my key-1", "v",
       [](IniConfig& o) { o.NamePattern = ""; }},
      {"comment line after value ends nothing", "a=1\n; c\nb=2", std::nullopt, "b", "2"},
      {"CR LF and lone CR", "[S]\r\na=1\rb=2\r\n", "S", "b", "2"},
      {"UTF-8 value", "[S]\nName=Café ☕\n", "S", "Name", "Café ☕"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    IniConfig options;
    if (c.adjust) c.adjust(options);
    IniFile file(Write(c.content), options);
    EXPECT_EQ(file.GetValue(c.section, c.key), c.expected);
  }
}

TEST_F(IniFileTest, EmptyFileHasNothingAndAnswersDefaults) {
  IniFile file(Write(""));
  EXPECT_TRUE(file.SectionNames().empty());
  EXPECT_TRUE(file.Entries().empty());
  EXPECT_EQ(file.GetValue("S", "k", "d"), "d");
  EXPECT_EQ(file.GetValue(std::nullopt, "k", "d"), "d");
  EXPECT_EQ(file.GetValue("S", "k"), std::nullopt);
}

TEST_F(IniFileTest, SectionNamesKeepFileOrder) {
  IniConfig options;
  options.NamePattern = "";
  IniFile file(Write("[General]\nk=1\n[Profile1]\n[Profile0]\n[Profile1]\n[]\n"), options);
  EXPECT_EQ(file.SectionNames(), (std::vector<std::string>{"General", "Profile1", "Profile0", ""}));
  EXPECT_EQ(file.Sections().size(), 4u);
}

TEST_F(IniFileTest, HeaderAfterContinuedValueOpensNoSection) {
  IniFile file(Write("k=x\\\n[S]\n"));
  EXPECT_TRUE(file.SectionNames().empty());
  EXPECT_EQ(file.GetValue(std::nullopt, "k"), "x\n[S]");
}

TEST_F(IniFileTest, CommentsAboveHeadersAndKeys) {
  IniFile file(
      Write("# top\nk0=v\n"
            "#  a \n; b\n[S]\n"
            "# k1 note\n\nk1=v\n"
            "; x\n;y\nk2=v\n"
            "# dropped at end\n"));
  EXPECT_EQ(file.Comments(),
            (std::map<std::string, std::string>{{":k0", "top"}, {"S:", "a\nb"}, {"S:k2", "x\ny"}}));
}

TEST_F(IniFileTest, QueriesAreRecorded) {
  IniFile file(Write("[S]\nk=v\n"));
  file.GetValue("S", "k");
  file.GetValue("Missing", "x");
  file.GetValue(std::nullopt, "top");
  EXPECT_EQ(file.RequestedKeys(), (std::set<std::string>{"S:k", "Missing:x", ":top"}));
}

TEST_F(IniFileTest, OptionsAreCopiedAndDefaultsAreTheDocumentedOnes) {
  const IniConfig& d = IniFile::DefaultOptions();
  EXPECT_EQ(d.CommentChars, (std::vector<char>{'#', ';'}));
  EXPECT_TRUE(d.StripInlineComments);
  EXPECT_TRUE(d.AllowSections);
  EXPECT_EQ(d.Separator, '=');
  EXPECT_EQ(d.NamePattern, "^[a-zA-Z_\\.0-9]+$");
  EXPECT_EQ(d.TrueWords, (std::set<std::string>{"1", "true", "yes", "on"}));
  EXPECT_EQ(d.FalseWords, (std::set<std::string>{"0", "false", "no", "off"}));
  EXPECT_EQ(d.ContinuationMarker, "\\");
  EXPECT_EQ(d.LineJoin, "\n");

  IniConfig options;
  options.Separator = ':';
  IniFile file(Write("a:1\n"), options);
  options.Separator = '=';
  EXPECT_EQ(file.Options().Separator, ':');
  EXPECT_EQ(file.GetValue(std::nullopt, "a"), "1");
}

TEST_F(IniFileTest, InvalidNamePatternIsRejected) {
  IniConfig options;
  options.NamePattern = "([a-z";
  EXPECT_THROW(IniFile(Write("a=1\n"), options), std::invalid_argument);
}

TEST_F(IniFileTest, ByteOrderMarkDecidesEncoding) {
  const std::string utf16le("\xFF\xFE[\0S\0]\0\n\0k\0=\0\xE9\0", 16);
  const std::string utf8bom = "\xEF\xBB\xBF[S]\nk=\xC3\xA9";
  for (const auto& bytes : {utf16le, utf8bom}) {
    IniFile file(Write(bytes));
    EXPECT_EQ(file.GetValue("S", "k"), "\xC3\xA9");
  }
}

}  // namespace
}  // namespace quillbend::sini
