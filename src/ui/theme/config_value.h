// A typed settings value as QML sees it: its cached Value, with ValueChanged whenever the
// setting announces a change (which it does on the main thread).
//
// Owned by the GUI thread. Keeps the setting alive.
#pragma once

#include <QObject>
#include <memory>

#include "application/contracts/i_config.h"
#include "ui/gui_thread.h"

namespace quillbend::ui {

class ConfigValue : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool Value READ Value NOTIFY ValueChanged)

 public:
  explicit ConfigValue(std::shared_ptr<application::IConfig<bool>> config,
                       QObject* parent = nullptr);
  ~ConfigValue() override;

  bool Value() const { return config_->Value(); }
  application::IConfig<bool>& Config() { return *config_; }

 signals:
  void ValueChanged();

 private:
  std::shared_ptr<application::IConfig<bool>> config_;
  std::shared_ptr<GuiThreadGate> gate_;
  domain::HasProperties::HandlerId handler_;
};

}  // namespace quillbend::ui
