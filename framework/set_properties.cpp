#include "framework/set_properties.h"

#include <string>

#include "framework/exceptions.h"
#include "framework/property_table.h"

namespace fw {
namespace {

const PropertyTable* TableOf(const Object& object) {
  auto* owner = dynamic_cast<const PropertyOwner*>(&object);
  return owner != nullptr ? &owner->DeclaredProperties() : nullptr;
}

const PropertyDeclaration& DeclarationOf(const Object& object, std::string_view name) {
  const PropertyTable* table = TableOf(object);
  const PropertyDeclaration* declaration = table != nullptr ? table->Find(name) : nullptr;
  if (declaration == nullptr) {
    throw RuntimeException("No property named '" + std::string(name) + "' is declared");
  }
  return *declaration;
}

}  // namespace

void _SetProperties(Object& object, std::string_view record) {
  const PropertyTable* table = TableOf(object);
  ReadPropertyRecord(
      record,
      [table](std::string_view name) -> std::optional<PropertyType> {
        const PropertyDeclaration* declaration = table != nullptr ? table->Find(name) : nullptr;
        if (declaration == nullptr) return std::nullopt;
        return declaration->type;
      },
      [table, &object](std::string_view name, const PropertyValue& value) { table->Find(name)->set(object, value); });
}

void _SetProperties(const std::shared_ptr<Object>& object, std::string_view record) {
  if (!object) throw NilObjectException("Properties cannot be set on a nil object");
  _SetProperties(*object, record);
}

PropertyValue GetProperty(const Object& object, std::string_view name) {
  return DeclarationOf(object, name).get(object);
}

void SetProperty(Object& object, std::string_view name, const PropertyValue& value) {
  const PropertyDeclaration& declaration = DeclarationOf(object, name);
  if (value.index() != declaration.initial.index()) {
    throw RuntimeException("The property '" + declaration.name + "' takes another type of value");
  }
  declaration.set(object, value);
}

}  // namespace fw
