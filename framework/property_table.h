#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/object.h"
#include "framework/property_record.h"
#include "framework/runtime.h"

namespace fw {

// One property as a class declares it: its name, its type (which fixes how a
// record encodes its value), the value a new object starts with, and how to
// set and read it. `apply`, when present, pushes the kept value to the native
// control; a native control that is built later is brought up to date with it.
struct PropertyDeclaration {
  std::string name;
  PropertyType type;
  PropertyValue initial;
  std::function<void(Object&, const PropertyValue&)> set;
  std::function<PropertyValue(const Object&)> get;
  std::function<void(Object&)> apply;
};

// The properties one class declares, linked to those of its base class.
class PropertyTable {
 public:
  PropertyTable(const PropertyTable* base, std::vector<PropertyDeclaration> own);

  // The declaration named `name` in this class or an ancestor, letters
  // compared without regard to case; nullptr when none declares it.
  const PropertyDeclaration* Find(std::string_view name) const;
  // Calls `visit` for every declaration, the ancestors' first.
  void ForEach(const std::function<void(const PropertyDeclaration&)>& visit) const;

 private:
  const PropertyTable* base_;
  std::vector<PropertyDeclaration> own_;
};

// An object whose class declares properties that a record can set. Values
// the native toolkit has no place for are kept here, so that every declared
// property can be read back.
class PropertyOwner {
 public:
  virtual ~PropertyOwner() = default;

  // The declarations of the object's class and its ancestors.
  virtual const PropertyTable& DeclaredProperties() const = 0;

  // The kept value of the declared property `name`, or its initial value
  // when it was never set. Raises RuntimeException for an undeclared name.
  PropertyValue StoredValue(std::string_view name) const;
  template <class T>
  T Stored(std::string_view name) const {
    return std::get<T>(StoredValue(name));
  }
  // Keeps `value` for the declared property `name` (the declared spelling).
  void Store(const std::string& name, PropertyValue value);

 private:
  std::map<std::string, PropertyValue, std::less<>> stored_;
};

namespace property_binding {

template <class T>
constexpr PropertyType TypeOf() {
  if constexpr (std::is_same_v<T, int32_t>) {
    return PropertyType::kInt32;
  } else if constexpr (std::is_same_v<T, bool>) {
    return PropertyType::kBoolean;
  } else if constexpr (std::is_same_v<T, Color>) {
    return PropertyType::kColor;
  } else {
    static_assert(std::is_same_v<T, std::string>, "a property is Int32, Boolean, Color or String");
    return PropertyType::kString;
  }
}

// A property the framework only keeps: set and read back, nothing more.
template <class T>
PropertyDeclaration Kept(std::string name, T initial) {
  std::string key = name;
  return {std::move(name),
          TypeOf<T>(),
          PropertyValue(std::move(initial)),
          [key](Object& object, const PropertyValue& value) { dynamic_cast<PropertyOwner&>(object).Store(key, value); },
          [key](const Object& object) { return dynamic_cast<const PropertyOwner&>(object).StoredValue(key); },
          nullptr};
}

// A kept property that also reaches the native control: `apply` (a member of
// C without arguments) runs after each change and reads the kept values.
template <class C, class T>
PropertyDeclaration Applied(std::string name, T initial, void (C::*apply)()) {
  PropertyDeclaration declaration = Kept(std::move(name), std::move(initial));
  auto keep = declaration.set;
  auto push = [apply](Object& object) { (dynamic_cast<C&>(object).*apply)(); };
  declaration.set = [keep, push](Object& object, const PropertyValue& value) {
    RuntimeCheckMainThread();
    keep(object, value);
    push(object);
  };
  declaration.apply = push;
  return declaration;
}

// A property with typed accessors of its own.
template <class C, class T, class A>
PropertyDeclaration Bound(std::string name, T initial, T (C::*get)() const, void (C::*set)(A)) {
  return {std::move(name),
          TypeOf<T>(),
          PropertyValue(std::move(initial)),
          [set](Object& object, const PropertyValue& value) { (dynamic_cast<C&>(object).*set)(std::get<T>(value)); },
          [get](const Object& object) -> PropertyValue { return (dynamic_cast<const C&>(object).*get)(); },
          nullptr};
}

}  // namespace property_binding

}  // namespace fw
