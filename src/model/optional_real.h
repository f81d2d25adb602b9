#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

namespace km {

// An optional double in the double's own eight bytes, for the channels of a point: one NaN bit
// pattern that no arithmetic produces stands for "absent", where std::optional<double> would take
// sixteen. A million points are mapped in fresh as a file is read, so every word counts. Reads and
// compares like std::optional<double> (an absent value equals only an absent one; a present NaN,
// as ever, equals nothing). A present NaN is kept as a NaN, though not with every payload: one
// with the absent pattern's bits is stored as the ordinary quiet NaN.
class OptionalReal {
 public:
  using value_type = double;

  constexpr OptionalReal() = default;
  constexpr OptionalReal(std::nullopt_t) {}
  constexpr OptionalReal(double value) : bits_(bits_of(value)) {}
  constexpr explicit OptionalReal(const std::optional<double>& value)
      : bits_(value ? bits_of(*value) : kAbsent) {}

  constexpr OptionalReal& operator=(std::nullopt_t) {
    bits_ = kAbsent;
    return *this;
  }
  // A number, but not `= {}`, which empties the value as it does a std::optional.
  template <class Number>
    requires std::is_arithmetic_v<Number>
  constexpr OptionalReal& operator=(Number value) {
    bits_ = bits_of(static_cast<double>(value));
    return *this;
  }
  constexpr OptionalReal& operator=(const std::optional<double>& value) {
    bits_ = value ? bits_of(*value) : kAbsent;
    return *this;
  }

  constexpr operator std::optional<double>() const {
    return has_value() ? std::optional<double>(value_unchecked()) : std::nullopt;
  }

  constexpr bool has_value() const { return bits_ != kAbsent; }
  constexpr explicit operator bool() const { return has_value(); }

  // As std::optional: defined only when a value is present.
  constexpr double operator*() const { return value_unchecked(); }
  constexpr double value() const {
    if (!has_value()) throw std::bad_optional_access();
    return value_unchecked();
  }
  constexpr double value_or(double fallback) const { return has_value() ? value_unchecked() : fallback; }

  constexpr void reset() { bits_ = kAbsent; }
  constexpr double emplace(double value) {
    bits_ = bits_of(value);
    return value_unchecked();
  }

  friend constexpr bool operator==(const OptionalReal& a, const OptionalReal& b) {
    if (!a.has_value() || !b.has_value()) return a.has_value() == b.has_value();
    return a.value_unchecked() == b.value_unchecked();
  }
  friend constexpr bool operator==(const OptionalReal& a, const std::optional<double>& b) {
    return a == OptionalReal(b);
  }
  friend constexpr bool operator==(const OptionalReal& a, std::nullopt_t) { return !a.has_value(); }
  friend constexpr bool operator==(const OptionalReal& a, double b) { return a.has_value() && a.value_unchecked() == b; }

 private:
  // A quiet NaN with a payload that neither arithmetic (which makes the default NaN) nor the
  // number readers produce.
  static constexpr std::uint64_t kAbsent = 0x7FFA'B5E0'7A11'AB5Eull;

  static constexpr std::uint64_t bits_of(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return bits == kAbsent ? std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN()) : bits;
  }
  constexpr double value_unchecked() const { return std::bit_cast<double>(bits_); }

  std::uint64_t bits_ = kAbsent;
};

static_assert(sizeof(OptionalReal) == sizeof(double));

// Whether `v` holds a finite value. Only such a value is exported, and only such values make a
// channel present: an infinity or a NaN read from a file counts as no value.
inline bool has_finite(OptionalReal v) { return v && std::isfinite(*v); }

}  // namespace km
