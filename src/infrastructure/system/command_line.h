// Windows command-line text: joining arguments into one text, quoting one argument so that it
// survives the split, and splitting a text back into arguments by the rules of the Microsoft C
// runtime (whitespace separates, double quotes group, backslashes escape only before a quote).
// Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillbend::infrastructure {

// The arguments joined with one blank between neighbours; an empty member still adds its
// blank, so {"a", "", "b"} gives "a  b". No arguments give the empty text.
std::string JoinArguments(const std::vector<std::string>& arguments);

// `text` in double quotes such that SplitCommandLine gives back exactly `text` as one
// argument: a quote inside is escaped with a backslash and the backslashes before it are
// doubled; backslashes before the closing quote are doubled too.
std::string QuoteArgument(std::string_view text);

// Splits a command-line text into arguments. Blanks and tabs outside quotes separate
// arguments; runs of them make no empty argument, while "" does. 2n backslashes before a quote
// give n backslashes and the quote opens or closes a quoted part; 2n+1 give n backslashes and
// a literal quote; other backslashes are literal. Inside a quoted part "" gives one literal
// quote.
std::vector<std::string> SplitCommandLine(std::string_view text);

}  // namespace quillbend::infrastructure
