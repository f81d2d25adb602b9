/*
 * Builds the wrapper descriptions and keeps the named types in an ordered map, so a type is built
 * once and listings have a stable order.
 */
#include "wire/type_description.h"

namespace km {

// Compares the items pointed to, as equal descriptions usually sit in separate allocations; both
// pointers must be set.
bool operator==(const NullableType& a, const NullableType& b) { return *a.item == *b.item; }
bool operator==(const ListType& a, const ListType& b) { return *a.item == *b.item; }

DescribedType nullable_of(DescribedType item) {
  return DescribedType{NullableType{std::make_shared<const DescribedType>(std::move(item))}};
}

DescribedType list_of(DescribedType item) {
  return DescribedType{ListType{std::make_shared<const DescribedType>(std::move(item))}};
}

TypeReference TypeCollection::add(TypeIdentity identity, const std::function<NamedType(TypeCollection&)>& build) {
  const auto [it, inserted] = entries_.try_emplace(identity);
  if (inserted) {
    // Built into a local first, so the entry stays empty, and hidden from types() and find, until
    // the definition is whole.
    NamedType built = build(*this);
    // `build` may have added entries; map iterators stay valid across insertions.
    it->second.emplace(std::move(built));
  }
  return TypeReference{identity};
}

std::vector<const NamedType*> TypeCollection::types() const {
  std::vector<const NamedType*> out;
  out.reserve(entries_.size());
  for (const auto& [identity, entry] : entries_)
    if (entry) out.push_back(&*entry);
  return out;
}

const NamedType* TypeCollection::find(std::string_view name) const {
  for (const auto& [identity, entry] : entries_)
    if (identity.name == name && entry) return &*entry;
  return nullptr;
}

}  // namespace km
