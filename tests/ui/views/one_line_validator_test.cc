// The one-line text boxes' validator: line breaks removed, the cursor kept on its character.
#include "ui/views/one_line_validator.h"

#include <gtest/gtest.h>

namespace quillbend::ui {
namespace {

TEST(OneLineValidatorTest, RemovesLineBreaksAndKeepsTheCursorOnItsCharacter) {
  struct Case {
    const char16_t* input;
    int pos;
    const char16_t* line;
    int line_pos;
  };
  const Case cases[] = {
      {u"github.com", 10, u"github.com", 10},
      {u"github.com\n", 11, u"github.com", 10},
      {u"github.com\r\n", 12, u"github.com", 10},
      {u"git\nhub.com", 11, u"github.com", 10},
      {u"a\r\nb\nc", 1, u"abc", 1},  // a break after the cursor moves it not
      {u"\n\na", 2, u"a", 0},
      {u"a\u2028b\u2029c\u0085d\ve\ff", 11, u"abcdef", 6},
      {u"tab\tand space stay", 3, u"tab\tand space stay", 3},
  };
  OneLineValidator validator;
  for (const Case& c : cases) {
    QString text = QString::fromUtf16(c.input);
    int pos = c.pos;
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(validator.validate(text, pos), QValidator::Acceptable);
    EXPECT_EQ(text, QString::fromUtf16(c.line));
    EXPECT_EQ(pos, c.line_pos);
  }
}

}  // namespace
}  // namespace quillbend::ui
