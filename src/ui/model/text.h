// Small text helpers of the window's models.
#pragma once

#include <QString>
#include <optional>
#include <string>

namespace quillbend::ui {

// True for an absent, empty or only-white-space text.
inline bool IsBlank(const QString& text) { return text.trimmed().isEmpty(); }

inline QString ToQString(const std::string& text) { return QString::fromStdString(text); }
// An absent text becomes the null QString.
inline QString ToQString(const std::optional<std::string>& text) {
  return text ? QString::fromStdString(*text) : QString();
}

}  // namespace quillbend::ui
