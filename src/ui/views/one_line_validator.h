// The window's one-line text boxes take any text as the one line they show: a pasted line
// break (a line copied from a terminal, CRLF, several lines) is removed, as a browser's address
// bar does, so that what is stored and matched is what the box shows. Set as a TextField's
// validator; it never refuses a text. GUI thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QString>
#include <QValidator>

namespace quillbend::ui {

class OneLineValidator : public QValidator {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit OneLineValidator(QObject* parent = nullptr) : QValidator(parent) {}

  // Removes every line break from `input` and keeps `pos` on the same character; always
  // Acceptable.
  State validate(QString& input, int& pos) const override;

  // `text` without its line breaks: CR, LF, VT, FF, NEL and the Unicode line and paragraph
  // separators.
  static QString OneLine(const QString& text);
};

}  // namespace quillbend::ui
