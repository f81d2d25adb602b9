#pragma once

// The vocabulary in which the reply records and the commands' arguments describe their types to
// the page's bindings: described types, named record and enumeration types, and the collection
// that holds each named type once. Only start-up and the bindings generator build these; no
// command reads them.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace km {

// A named type's key: its name and a hash fixed at build time that differs between the types.
struct TypeIdentity {
  std::string_view name;
  std::uint64_t hash = 0;

  friend bool operator==(const TypeIdentity&, const TypeIdentity&) = default;
  // By name, byte by byte (a name before any longer name that begins with it), then by hash.
  friend auto operator<=>(const TypeIdentity&, const TypeIdentity&) = default;
};

// FNV-1a, 64 bits.
constexpr std::uint64_t type_hash(std::string_view name) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// The wire kinds of the primitives. Unsigned size is 64 bits wide on every target we build for.
enum class Primitive { Text, Boolean, UnsignedSize, Unsigned16, Unsigned32, Signed64, Float64 };

struct DescribedType;

// The absence of a value: the empty tuple, which travels as JSON null.
struct NothingType {
  friend bool operator==(const NothingType&, const NothingType&) = default;
};
struct NullableType {
  std::shared_ptr<const DescribedType> item;
  friend bool operator==(const NullableType& a, const NullableType& b);
};
struct ListType {
  std::shared_ptr<const DescribedType> item;
  friend bool operator==(const ListType& a, const ListType& b);
};
// A reference, by identity, to a type of the collection; never with generic arguments.
struct TypeReference {
  TypeIdentity identity;
  friend bool operator==(const TypeReference&, const TypeReference&) = default;
};

struct DescribedType {
  std::variant<Primitive, NullableType, ListType, TypeReference, NothingType> form;

  friend bool operator==(const DescribedType&, const DescribedType&) = default;
};

DescribedType nullable_of(DescribedType item);
DescribedType list_of(DescribedType item);

struct FieldDefinition {
  std::string_view name;  // also the JSON key
  std::string_view doc;   // every line begins with one space; empty for most fields
  DescribedType type;
};

struct RecordDefinition {
  std::vector<FieldDefinition> fields;  // declaration order, which is the order of the JSON keys
};

// A variant without payload travels as its name; one with a payload as {"<name>": payload}.
struct VariantDefinition {
  std::string_view name;
  std::string_view doc;
  std::vector<DescribedType> payload;  // unnamed fields
};

struct EnumDefinition {
  std::vector<VariantDefinition> variants;  // declaration order
};

struct NamedType {
  TypeIdentity identity;
  std::string_view doc;
  std::string site;  // "file:line:column" of the statement that declares the type's description
  std::variant<RecordDefinition, EnumDefinition> definition;
};

// The named types that the descriptions refer to, each once, ordered by identity.
class TypeCollection {
 public:
  // Returns a reference to the type. On the first registration of `identity` it reserves the
  // entry, then runs `build`, which may register further types (a type that refers back to
  // itself finds its reservation), and stores the result. Later registrations change nothing.
  TypeReference add(TypeIdentity identity, const std::function<NamedType(TypeCollection&)>& build);

  // Complete types in collection order.
  std::vector<const NamedType*> types() const;
  const NamedType* find(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }

 private:
  // Empty while the type's definition is being built.
  std::map<TypeIdentity, std::optional<NamedType>> entries_;
};

}  // namespace km
