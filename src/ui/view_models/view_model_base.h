// The common base of the window's view models: an observable object and nothing more, so the
// window can tell a view model from any other object.
//
// Owned by the GUI thread.
#pragma once

#include "ui/model/observable_object.h"

namespace quillbend::ui {

class ViewModelBase : public ObservableObject {
  Q_OBJECT

 public:
  using ObservableObject::ObservableObject;
};

}  // namespace quillbend::ui
