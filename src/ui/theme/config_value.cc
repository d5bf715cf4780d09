#include "ui/theme/config_value.h"

namespace quillbend::ui {

ConfigValue::ConfigValue(std::shared_ptr<application::IConfig<bool>> config, QObject* parent)
    : QObject(parent), config_(std::move(config)), gate_(std::make_shared<GuiThreadGate>(this)) {
  handler_ =
      config_->AddPropertyChanged([gate = gate_, this](domain::HasProperties&, const std::string&) {
        gate->Post([this] { emit ValueChanged(); });
      });
}

ConfigValue::~ConfigValue() {
  config_->RemovePropertyChanged(handler_);
  gate_->Close();
}

}  // namespace quillbend::ui
