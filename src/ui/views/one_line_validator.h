// The window's one-line text boxes take any text as the one line they show: a pasted line
// break (a line copied from a terminal, CRLF, several lines) is removed, as a browser's address
// bar does, so that what is stored and matched is what the box shows. Set as a TextField's
// validator; it never refuses a text. A text the validator changes replaces the box's whole
// text, and with it the box's undo history: the box pastes the clipboard's line itself
// (ClipboardLine, Type), so that undo takes that paste back. GUI thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QString>
#include <QValidator>
#include <QVariant>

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

  // The clipboard's text without its line breaks; nothing (undefined in QML) when it has none,
  // so that a paste of it needs no fix-up.
  Q_INVOKABLE QVariant ClipboardLine() const;
  // Puts `text` into `field` (a text box) as an input method commits typed text: in place of
  // the selection, as one change of the text and one undo step.
  Q_INVOKABLE void Type(QObject* field, const QString& text) const;
};

}  // namespace quillbend::ui
