#include "framework/control.h"

#include <limits>

#include "framework/runtime.h"
#include "framework/set_properties.h"
#include "framework/window.h"

namespace fw {

Control::~Control() = default;

std::shared_ptr<Window> Control::ParentWindow() const { return window_.lock(); }

std::string Control::Name() const {
  RuntimeCheckMainThread();
  return Stored<std::string>("Name");
}

void Control::SetName(const std::string& name) { SetProperty(*this, "Name", name); }

const PropertyTable& Control::DeclaredProperties() const {
  using namespace property_binding;
  static const PropertyTable table(nullptr, {
                                                // A control that is not part of a control array.
                                                Kept("Index", std::numeric_limits<int32_t>::min()),
                                                Applied("Name", std::string(), &Control::NameChanged),
                                                Kept("TabPanelIndex", int32_t{0}),
                                            });
  return table;
}

}  // namespace fw
