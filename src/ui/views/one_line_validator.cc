#include "ui/views/one_line_validator.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>

namespace quillbend::ui {
namespace {

bool IsLineBreak(QChar c) {
  switch (c.unicode()) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case 0x0085:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

}  // namespace

QValidator::State OneLineValidator::validate(QString& input, int& pos) const {
  int removed_before_pos = 0;
  for (int i = 0; i < pos && i < input.size(); ++i) {
    if (IsLineBreak(input[i])) ++removed_before_pos;
  }
  input = OneLine(input);
  pos -= removed_before_pos;
  return Acceptable;
}

QString OneLineValidator::OneLine(const QString& text) {
  QString line;
  line.reserve(text.size());
  for (QChar c : text) {
    if (!IsLineBreak(c)) line += c;
  }
  return line;
}

QVariant OneLineValidator::ClipboardLine() const {
  const QString text = QGuiApplication::clipboard()->text();
  QString line = OneLine(text);
  if (line.size() == text.size()) return {};
  return line;
}

void OneLineValidator::Type(QObject* field, const QString& text) const {
  if (!field) return;
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QCoreApplication::sendEvent(field, &commit);
}

}  // namespace quillbend::ui
