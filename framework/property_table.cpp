#include "framework/property_table.h"

#include <utility>

#include "framework/exceptions.h"

namespace fw {
namespace {

// Record names are ASCII, so folding ASCII letters is all the matching needs.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

PropertyTable::PropertyTable(const PropertyTable* base, std::vector<PropertyDeclaration> own)
    : base_(base), own_(std::move(own)) {}

const PropertyDeclaration* PropertyTable::Find(std::string_view name) const {
  for (const PropertyDeclaration& declaration : own_) {
    if (SameNameIgnoringCase(declaration.name, name)) return &declaration;
  }
  return base_ != nullptr ? base_->Find(name) : nullptr;
}

void PropertyTable::ForEach(const std::function<void(const PropertyDeclaration&)>& visit) const {
  if (base_ != nullptr) base_->ForEach(visit);
  for (const PropertyDeclaration& declaration : own_) visit(declaration);
}

PropertyValue PropertyOwner::StoredValue(std::string_view name) const {
  const PropertyDeclaration* declaration = DeclaredProperties().Find(name);
  if (declaration == nullptr) {
    throw RuntimeException("No property named '" + std::string(name) + "' is declared");
  }
  auto kept = stored_.find(declaration->name);
  return kept != stored_.end() ? kept->second : declaration->initial;
}

void PropertyOwner::Store(const std::string& name, PropertyValue value) { stored_[name] = std::move(value); }

}  // namespace fw
