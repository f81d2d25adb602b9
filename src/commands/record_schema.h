#pragma once

// The one statement of a reply record from which both its JSON and its type description follow.
//
// A record type T states itself once, as a specialisation of WireSchema<T>:
//   name, doc   the type's name and documentation text
//   line        the line of the statement in records.h (__LINE__)
//   fields      a tuple of field(name, &T::member, doc), in the order of the JSON keys
// and an enumeration instead of `fields` has
//   variants    an array of enum_variant(name, value, doc), in declaration order
//   tag(v)      the value to look up among the variants
//   payload(v)  (only when each variant carries one text) that text
//
// The JSON writer and the describer below both walk that statement, and the described type of a
// field is derived from the C++ type of its member (std::optional is nullable, std::vector is a
// list, a type with a schema is a reference to it), so a field cannot be written without being
// described, in another place, or with another nullability.

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "commands/type_description.h"
#include "json/json_writer.h"
#include "model/memory_advice.h"
#include "model/time_value.h"

namespace km {

template <typename T>
struct WireSchema;

template <typename R, typename M>
struct FieldOf {
  using Record = R;
  using Member = M;
  std::string_view name;
  M R::*member;
  std::string_view doc;
};

template <typename R, typename M>
constexpr FieldOf<R, M> field(std::string_view name, M R::*member, std::string_view doc = {}) {
  return {name, member, doc};
}

template <typename E>
struct VariantOf {
  std::string_view name;
  E value;
  std::string_view doc;
};

template <typename E>
constexpr VariantOf<E> enum_variant(std::string_view name, E value, std::string_view doc = {}) {
  return {name, value, doc};
}

template <typename T>
concept WireRecord = requires { WireSchema<T>::fields; };
template <typename T>
concept WireEnum = requires(const T& v) {
  WireSchema<T>::variants;
  WireSchema<T>::tag(v);
};
template <typename T>
concept WireNamed = WireRecord<T> || WireEnum<T>;
template <typename T>
concept CarriesText = requires(const T& v) {
  { WireSchema<T>::payload(v) } -> std::convertible_to<std::string_view>;
};
// Lists of such a record are written by the direct writer below: it is the bulk of the largest
// replies, whose every point must cost as little as possible.
template <typename T>
concept WrittenDirectly = WireRecord<T> && WireSchema<T>::written_directly;

template <typename T>
inline constexpr bool kWrittenDirectlyList = false;
template <WrittenDirectly T>
inline constexpr bool kWrittenDirectlyList<std::vector<T>> = true;

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {
  using Item = T;
};
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {
  using Item = T;
};

template <WireNamed T>
constexpr TypeIdentity wire_identity() {
  return TypeIdentity{WireSchema<T>::name, type_hash(WireSchema<T>::name)};
}

// The variant of an enumeration value; the first one for a value outside the table.
template <WireEnum T>
constexpr const auto& wire_variant(const T& v) {
  for (const auto& entry : WireSchema<T>::variants)
    if (entry.value == WireSchema<T>::tag(v)) return entry;
  return WireSchema<T>::variants[0];
}

// The variant whose name is exactly `name` (case-sensitive, nothing trimmed).
template <WireEnum T>
constexpr std::optional<decltype(WireSchema<T>::variants[0].value)> wire_variant_named(std::string_view name) {
  for (const auto& entry : WireSchema<T>::variants)
    if (entry.name == name) return entry.value;
  return std::nullopt;
}

// "commands/records.h:<line>:<column>", where the statements of the reply records stand.
std::string wire_site(int line);

// ---- Description ------------------------------------------------------------------------------

template <typename T>
DescribedType describe(TypeCollection& types);

template <WireNamed T>
NamedType describe_named(TypeCollection& types) {
  using S = WireSchema<T>;
  NamedType out{wire_identity<T>(), S::doc, wire_site(S::line), RecordDefinition{}};
  if constexpr (WireRecord<T>) {
    RecordDefinition record;
    std::apply(
        [&](const auto&... f) {
          (record.fields.push_back(
               FieldDefinition{f.name, f.doc, describe<typename std::remove_cvref_t<decltype(f)>::Member>(types)}),
           ...);
        },
        S::fields);
    out.definition = std::move(record);
  } else {
    EnumDefinition enumeration;
    for (const auto& entry : S::variants) {
      VariantDefinition v{entry.name, entry.doc, {}};
      if constexpr (CarriesText<T>) v.payload.push_back(DescribedType{Primitive::Text});
      enumeration.variants.push_back(std::move(v));
    }
    out.definition = std::move(enumeration);
  }
  return out;
}

template <typename T>
DescribedType describe(TypeCollection& types) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, TimeValue>) {
    return {Primitive::Text};
  } else if constexpr (std::is_same_v<T, bool>) {
    return {Primitive::Boolean};
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "unsigned size is 64 bits wide");
    return {Primitive::UnsignedSize};
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return {Primitive::Unsigned16};
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return {Primitive::Unsigned32};
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return {Primitive::Signed64};
  } else if constexpr (std::is_same_v<T, double>) {
    return {Primitive::Float64};
  } else if constexpr (std::is_same_v<T, NothingType>) {
    return {NothingType{}};
  } else if constexpr (IsOptional<T>::value) {
    return nullable_of(describe<typename IsOptional<T>::Item>(types));
  } else if constexpr (IsVector<T>::value) {
    return list_of(describe<typename IsVector<T>::Item>(types));
  } else {
    static_assert(WireNamed<T>, "a wire type needs a WireSchema");
    return {types.add(wire_identity<T>(), [](TypeCollection& c) { return describe_named<T>(c); })};
  }
}

// ---- Direct writer ----------------------------------------------------------------------------
// Appends straight into a text with bounds known at compile time. Numbers in their shortest
// round-trip form (std::to_chars); a float that is not finite, and an absent value, as null.

namespace wire_direct {

// Sign and six year digits, "-MM-DDThh:mm:ss", nine fraction digits after the point, "+00:00".
inline constexpr std::size_t kMaxTimeTextBytes = 7 + 15 + 10 + 6;

template <std::size_t N>
char* put(char* p, const char (&literal)[N]) {
  std::memcpy(p, literal, N - 1);
  return p + N - 1;
}

inline char* put(char* p, std::string_view text) {
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Longest JSON of one value of each kind the direct writer takes.
template <typename T>
constexpr std::size_t max_bytes() {
  if constexpr (IsOptional<T>::value) {
    return std::max<std::size_t>(4, max_bytes<typename IsOptional<T>::Item>());
  } else if constexpr (std::is_same_v<T, double>) {
    return 24;
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return 5;
  } else if constexpr (std::is_same_v<T, TimeValue>) {
    return kMaxTimeTextBytes + 2;
  } else {
    static_assert(sizeof(T) == 0, "the direct writer takes floats, 16-bit integers and times");
    return 0;
  }
}

template <WireRecord T>
constexpr std::size_t max_record_bytes() {
  return std::apply(
      [](const auto&... f) {
        // '{' or ',' + '"' + name + '":' + value, and the closing brace.
        return (std::size_t{1} + ... + (f.name.size() + 4 + max_bytes<typename std::remove_cvref_t<decltype(f)>::Member>()));
      },
      WireSchema<T>::fields);
}

// `scratch` holds a time's text on its way into the buffer.
inline char* put_value(char* p, double v, std::string&) {
  if (!std::isfinite(v)) return put(p, "null");
  return std::to_chars(p, p + 24, v).ptr;
}
inline char* put_value(char* p, std::uint16_t v, std::string&) { return std::to_chars(p, p + 5, v).ptr; }
inline char* put_value(char* p, const TimeValue& v, std::string& scratch) {
  scratch.clear();
  append_rfc3339(scratch, v);
  *p++ = '"';
  p = put(p, scratch);  // digits, '-', ':', '.', '+' and 'T' only: nothing to escape
  *p++ = '"';
  return p;
}
template <typename T>
char* put_value(char* p, const std::optional<T>& v, std::string& scratch) {
  return v ? put_value(p, *v, scratch) : put(p, "null");
}

// The text before field I's value, `{"name":` for the first field and `,"name":` for the rest, as
// a constant, so that each key is one fixed-size copy.
template <WireRecord T, std::size_t I>
constexpr auto key_text() {
  constexpr std::string_view name = std::get<I>(WireSchema<T>::fields).name;
  std::array<char, name.size() + 4> out{};
  out[0] = I == 0 ? '{' : ',';
  out[1] = '"';
  for (std::size_t i = 0; i < name.size(); ++i) out[2 + i] = name[i];
  out[name.size() + 2] = '"';
  out[name.size() + 3] = ':';
  return out;
}

template <WireRecord T, std::size_t I>
inline constexpr auto kKeyText = key_text<T, I>();

template <WireRecord T, std::size_t... I>
char* put_fields(char* p, const T& record, std::string& scratch, std::index_sequence<I...>) {
  ((std::memcpy(p, kKeyText<T, I>.data(), kKeyText<T, I>.size()), p += kKeyText<T, I>.size(),
    p = put_value(p, record.*(std::get<I>(WireSchema<T>::fields).member), scratch)),
   ...);
  return p;
}

template <WireRecord T>
char* put_record(char* p, const T& record, std::string& scratch) {
  constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(WireSchema<T>::fields)>>;
  p = put_fields(p, record, scratch, std::make_index_sequence<n>{});
  *p++ = '}';
  return p;
}

}  // namespace wire_direct

// Items of one list that a single thread writes: below twice this a list is written on the calling
// thread alone, as threads cost more than they save there.
inline constexpr std::size_t kListItemsPerThread = 8192;

namespace wire_direct {

// Appends the records item_at(from) .. item_at(to - 1) to `out`, each after a comma but for the
// first when `first_alone`. Reserves room for the longest form first, so the text is never moved
// while it grows; pages of the reservation that stay unwritten are address space only.
template <WrittenDirectly T, typename ItemAt>
void append_records(std::string& out, const ItemAt& item_at, std::size_t from, std::size_t to, bool first_alone) {
  constexpr std::size_t kMax = max_record_bytes<T>();
  const std::size_t before = out.size();
  out.reserve(before + (to - from) * (kMax + 1));
  advise_huge_pages(out.data() + before, out.capacity() - before);
  char buffer[kMax + 1];
  std::string scratch;
  for (std::size_t i = from; i < to; ++i) {
    char* p = buffer;
    if (i != from || !first_alone) *p++ = ',';
    p = put_record(p, item_at(i), scratch);
    out.append(buffer, static_cast<std::size_t>(p - buffer));
  }
}

}  // namespace wire_direct

// The threads a list of `n` items is written on: each takes kListItemsPerThread items at least.
inline std::size_t json_list_threads(std::size_t n) {
  return std::max<std::size_t>(
      1, std::min<std::size_t>(n / kListItemsPerThread, std::max(1u, std::thread::hardware_concurrency())));
}

// How the runs of json_record_runs are cut: as pieces of one array text, the first opening it and
// the last closing it, or each as an array text of its own.
enum class RunTexts { Pieces, Arrays };

// Items of one run of a list written as arrays. Such runs go to the page one after another, so
// they are many more than threads and taken in order: the first are done early, and the rest
// follow about in order.
inline constexpr std::size_t kListItemsPerRun = 4096;

// The runs a list of `n` items is written in: one below two threads' worth; else one per thread
// as pieces, each in one large buffer (which the system can map in with huge pages), and
// kListItemsPerRun items each as arrays (the last takes the rest).
inline std::size_t json_list_runs(std::size_t n, RunTexts form = RunTexts::Pieces) {
  const std::size_t threads = json_list_threads(n);
  if (threads < 2) return 1;
  return form == RunTexts::Pieces ? threads : n / kListItemsPerRun;
}

// Writes the `n` records item_at(0) .. item_at(n - 1) in json_list_runs(n, form) runs, a long
// list on threads of their own, and hands each run's text to `take` in order as soon as it and
// those before it are done: formatting the numbers is what costs, and a track's reply of
// hundreds of megabytes would otherwise take one core for a noticeable time. `take` is called
// from any of the threads, never from two at once, and returns before the run after it is handed
// over. item_at must be safe to call from several threads at once.
template <WrittenDirectly T, typename ItemAt, typename Take>
void json_record_runs(std::size_t n, const ItemAt& item_at, RunTexts form, Take&& take) {
  const std::size_t runs = json_list_runs(n, form);
  const auto run_begin = [&](std::size_t r) { return r == runs ? n : r * (n / runs); };
  const auto write_run = [&](std::size_t r) {
    std::string text;
    const bool opens = r == 0 || form == RunTexts::Arrays;
    if (opens) text.push_back('[');
    wire_direct::append_records<T>(text, item_at, run_begin(r), run_begin(r + 1), opens);
    if (r + 1 == runs || form == RunTexts::Arrays) text.push_back(']');
    return text;
  };
  const std::size_t threads = std::min(runs, json_list_threads(n));
  if (threads < 2) {
    for (std::size_t r = 0; r < runs; ++r) take(write_run(r));
    return;
  }
  std::vector<std::string> texts(runs);
  std::vector<char> done(runs, 0);
  std::atomic<std::size_t> next_run{0};
  std::mutex handing;
  std::size_t next_handed = 0;
  const auto work = [&] {
    for (std::size_t r; (r = next_run.fetch_add(1)) < runs;) {
      std::string text = write_run(r);
      std::lock_guard lock(handing);
      texts[r] = std::move(text);
      done[r] = 1;
      for (; next_handed < runs && done[next_handed] != 0; ++next_handed) take(std::move(texts[next_handed]));
    }
  };
  {
    std::vector<std::jthread> workers;
    workers.reserve(threads - 1);
    // Should the system refuse a thread, the others take its runs.
    try {
      while (workers.size() + 1 < threads) workers.emplace_back(work);
    } catch (const std::system_error&) {
    }
    work();
  }
}

// The JSON array of the `n` records item_at(0) .. item_at(n - 1) as pieces whose concatenation
// is its text, the first opening the array and the last closing it (json_record_runs).
template <WrittenDirectly T, typename ItemAt>
std::vector<std::string> json_record_pieces(std::size_t n, const ItemAt& item_at) {
  std::vector<std::string> texts;
  texts.reserve(json_list_runs(n));
  json_record_runs<T>(n, item_at, RunTexts::Pieces, [&texts](std::string text) { texts.push_back(std::move(text)); });
  return texts;
}

// Appends the JSON array of the `n` records item_at(0) .. item_at(n - 1) (json_record_pieces).
template <WrittenDirectly T, typename ItemAt>
void append_json_records(std::string& out, std::size_t n, const ItemAt& item_at) {
  if (json_list_runs(n) < 2) {
    out.push_back('[');
    wire_direct::append_records<T>(out, item_at, 0, n, true);
    out.push_back(']');
    return;
  }
  std::vector<std::string> texts = json_record_pieces<T>(n, item_at);
  const std::size_t before = out.size();
  std::size_t total = before;
  for (const auto& t : texts) total += t.size();
  out.reserve(total);
  advise_huge_pages(out.data() + before, out.capacity() - before);
  for (auto& t : texts) {
    out.append(t);
    t = std::string();
  }
}

// Appends the JSON array of `items`.
template <WrittenDirectly T>
void append_json_list(std::string& out, const std::vector<T>& items) {
  append_json_records<T>(out, items.size(), [&items](std::size_t i) -> const T& { return items[i]; });
}

// ---- JSON writer ------------------------------------------------------------------------------

template <typename T>
void write_json(JsonWriter& w, const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    write_string(w, v);
  } else if constexpr (std::is_same_v<T, TimeValue>) {
    write_string(w, format_rfc3339(v));
  } else if constexpr (std::is_same_v<T, bool>) {
    w.Bool(v);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    w.Uint64(v);
  } else if constexpr (std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::uint32_t>) {
    w.Uint(v);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    w.Int64(v);
  } else if constexpr (std::is_same_v<T, double>) {
    write_double(w, v);
  } else if constexpr (std::is_same_v<T, NothingType>) {
    w.Null();
  } else if constexpr (IsOptional<T>::value) {
    if (v) write_json(w, *v);
    else w.Null();
  } else if constexpr (IsVector<T>::value) {
    using Item = typename IsVector<T>::Item;
    if constexpr (kWrittenDirectlyList<T>) {
      std::string raw;
      append_json_list(raw, v);
      w.RawValue(raw.data(), raw.size(), rapidjson::kArrayType);
    } else {
      w.StartArray();
      for (const Item& item : v) write_json(w, item);
      w.EndArray();
    }
  } else if constexpr (WireRecord<T>) {
    w.StartObject();
    std::apply(
        [&](const auto&... f) {
          ((w.Key(f.name.data(), static_cast<rapidjson::SizeType>(f.name.size())), write_json(w, v.*(f.member))), ...);
        },
        WireSchema<T>::fields);
    w.EndObject();
  } else {
    static_assert(WireEnum<T>, "a wire type needs a WireSchema");
    const auto& entry = wire_variant(v);
    const auto name = static_cast<rapidjson::SizeType>(entry.name.size());
    if constexpr (CarriesText<T>) {
      w.StartObject();
      w.Key(entry.name.data(), name);
      write_string(w, WireSchema<T>::payload(v));
      w.EndObject();
    } else {
      w.String(entry.name.data(), name);
    }
  }
}

// The compact JSON text of one value.
template <typename T>
std::string to_json(const T& value) {
  if constexpr (kWrittenDirectlyList<T>) {
    std::string out;
    append_json_list(out, value);
    return out;
  } else {
    JsonBuffer buffer;
    JsonWriter writer(buffer);
    write_json(writer, value);
    return json_text(buffer);
  }
}

}  // namespace km
