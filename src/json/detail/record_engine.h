/*
 * Declares the readers that turn JSON into C++ values, each in two forms. `from_text` pulls tokens
 * straight from a `Tokenizer` and reports success as a bool. `from_tree` reads an already parsed
 * boost::json value and returns a `TreeResult` that carries an error on failure. Strings, bools,
 * doubles and whole values have out-of-line readers. Unsigned integers, optionals, vectors, pairs,
 * enumerations and records are templates that hand off to non-template helpers or to the readers
 * of their parts, so nested types compose recursively. Enumerations and records are picked up by
 * concept through `EnumTraits` and a static `json_layout`.
 */
#pragma once
// The record reader's engine: the readers of the built-in kinds of value and the walk over a
// record's layout. Included by json/record.h, whose declarations it builds on; include that
// header, not this one.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "json/record.h"
#include "json/tokenizer.h"

namespace quenlor::json {

// ---- error texts ----

// How the tokenizer's current token is named in errors.
std::string describe_token(const Tokenizer& tok, Token token);

// Error texts for a wrong element count, a missing, repeated or unknown member, and an unknown
// enum word; the unknown cases also list what was expected.
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string unknown_field(std::string_view key, std::span<const std::string_view> expected);
std::string unknown_variant(std::string_view word, std::span<const std::string_view> expected);

// ---- reading one value ----

template <>
struct ValueReader<std::string> {
  // `from_text` consumes the value's tokens; `from_tree` reads an already parsed value.
  static bool from_text(Tokenizer& tok, std::string& out);
  static TreeResult from_tree(const boost::json::value& v, std::string& out);
};

template <>
struct ValueReader<bool> {
  static bool from_text(Tokenizer& tok, bool& out);
  static TreeResult from_tree(const boost::json::value& v, bool& out);
};

template <>
struct ValueReader<double> {
  static bool from_text(Tokenizer& tok, double& out);
  static TreeResult from_tree(const boost::json::value& v, double& out);
};

// Unsigned integers: a whole number written without fraction or exponent, within range.
bool read_unsigned_text(Tokenizer& tok, std::uint64_t max, std::string_view type_name, std::uint64_t& out);
TreeResult read_unsigned_tree(const boost::json::value& v, std::uint64_t max, std::string_view type_name,
                              std::uint64_t& out);

// Reads into a uint64 checked against `Max` by the helpers, then narrows to `U`; the cast relies
// on that check having passed.
template <class U, std::uint64_t Max, const char* Name>
struct UnsignedReader {
  static bool from_text(Tokenizer& tok, U& out) {
    std::uint64_t n = 0;
    if (!read_unsigned_text(tok, Max, Name, n)) return false;
    out = static_cast<U>(n);
    return true;
  }
  static TreeResult from_tree(const boost::json::value& v, U& out) {
    std::uint64_t n = 0;
    if (auto r = read_unsigned_tree(v, Max, Name, n); !r) return r;
    out = static_cast<U>(n);
    return {};
  }
};

// Named character arrays with linkage, because a string literal cannot be a template argument.
inline constexpr char u8_name[] = "u8";
inline constexpr char u32_name[] = "u32";
inline constexpr char u64_name[] = "u64";
template <>
struct ValueReader<std::uint8_t> : UnsignedReader<std::uint8_t, 0xFF, u8_name> {};
template <>
struct ValueReader<std::uint32_t> : UnsignedReader<std::uint32_t, 0xFFFFFFFF, u32_name> {};
// `Max` is all ones, so every uint64 is in range.
template <>
struct ValueReader<std::uint64_t> : UnsignedReader<std::uint64_t, ~std::uint64_t{0}, u64_name> {};

// Any JSON value, kept whole.
template <>
struct ValueReader<boost::json::value> {
  static bool from_text(Tokenizer& tok, boost::json::value& out);
  static TreeResult from_tree(const boost::json::value& v, boost::json::value& out);
};

template <>
struct ValueReader<RawJson> {
  static bool from_text(Tokenizer& tok, RawJson& out);
  static TreeResult from_tree(const boost::json::value& v, RawJson& out);
};

// Null reads as none; anything else as a T.
template <class T>
struct ValueReader<std::optional<T>> {
  // A null token is consumed and leaves the optional empty; otherwise T is read into a temporary,
  // so `out` changes only on success.
  static bool from_text(Tokenizer& tok, std::optional<T>& out) {
    if (tok.peek() == Token::null) {
      tok.next();
      out.reset();
      return true;
    }
    T value{};
    if (!ValueReader<T>::from_text(tok, value)) return false;
    out = std::move(value);
    return true;
  }
  static TreeResult from_tree(const boost::json::value& v, std::optional<T>& out) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    T value{};
    if (auto r = ValueReader<T>::from_tree(v, value); !r) return r;
    out = std::move(value);
    return {};
  }
};

// A JSON array of T ("a sequence").
template <class T>
struct ValueReader<std::vector<T>> {
  // `out` is cleared only after the opening bracket is seen. An error token ends the loop, so
  // truncated input cannot loop forever. Elements read before a failure stay in `out`.
  static bool from_text(Tokenizer& tok, std::vector<T>& out) {
    const Token t = tok.next();
    if (t != Token::begin_array) return fail_type(tok, t, "a sequence");
    out.clear();
    while (true) {
      const Token n = tok.peek();
      if (n == Token::error) return false;
      if (n == Token::end_array) {
        tok.next();
        return true;
      }
      T element{};
      if (!ValueReader<T>::from_text(tok, element)) return false;
      out.push_back(std::move(element));
    }
  }
  static TreeResult from_tree(const boost::json::value& v, std::vector<T>& out) {
    // Anything but an array is rejected with the same expectation text, "a sequence", that the
    // text reader uses.
    if (!v.is_array()) return std::unexpected(invalid_type(describe(v), "a sequence"));
    out.clear();
    for (const auto& element : v.get_array()) {
      T item{};
      if (auto r = ValueReader<T>::from_tree(element, item); !r) return r;
      out.push_back(std::move(item));
    }
    return {};
  }
};

// A two-element array ("a tuple of size 2").
bool begin_pair_text(Tokenizer& tok);
bool pair_element_text(Tokenizer& tok, std::size_t index);
bool end_pair_text(Tokenizer& tok);
TreeResult check_pair_tree(const boost::json::value& v);

template <class A, class B>
struct ValueReader<std::pair<A, B>> {
  // Short-circuits at the first failing step; each element is preceded by `pair_element_text` with
  // its index, 0 then 1.
  static bool from_text(Tokenizer& tok, std::pair<A, B>& out) {
    return begin_pair_text(tok) && pair_element_text(tok, 0) && ValueReader<A>::from_text(tok, out.first) &&
           pair_element_text(tok, 1) && ValueReader<B>::from_text(tok, out.second) && end_pair_text(tok);
  }
  static TreeResult from_tree(const boost::json::value& v, std::pair<A, B>& out) {
    // The shape check comes first, so `a[0]` and `a[1]` exist below.
    if (auto r = check_pair_tree(v); !r) return r;
    const auto& a = v.get_array();
    if (auto r = ValueReader<A>::from_tree(a[0], out.first); !r) return r;
    return ValueReader<B>::from_tree(a[1], out.second);
  }
};

// ---- enumerations ----

bool read_enum_text(Tokenizer& tok, const EnumLayout& layout, std::size_t& index);
TreeResult read_enum_tree(const boost::json::value& v, const EnumLayout& layout, std::size_t& index);

// Any type with an `EnumTraits<E>::layout` is read as an enumeration.
template <class E>
concept JsonEnum = requires {
  EnumTraits<E>::layout;
};

template <JsonEnum E>
struct ValueReader<E> {
  // The helper yields a position in the layout and the cast turns it into E, so the layout's words
  // must be listed in the order of the enumerators' values 0, 1, 2 and so on.
  static bool from_text(Tokenizer& tok, E& out) {
    std::size_t index = 0;
    if (!read_enum_text(tok, EnumTraits<E>::layout, index)) return false;
    out = static_cast<E>(index);
    return true;
  }
  static TreeResult from_tree(const boost::json::value& v, E& out) {
    std::size_t index = 0;
    if (auto r = read_enum_tree(v, EnumTraits<E>::layout, index); !r) return r;
    out = static_cast<E>(index);
    return {};
  }
};

// ---- records ----

bool read_record_text(Tokenizer& tok, const RecordLayout& layout, void* record);
TreeResult read_record_tree(const boost::json::value& v, const RecordLayout& layout, void* record);

// A record names its layout through a static `json_layout()` returning a const reference.
template <class R>
concept JsonRecord = requires {
  { R::json_layout() } -> std::same_as<const RecordLayout&>;
};

template <JsonRecord R>
struct ValueReader<R> {
  // The record is passed as `void*` with its layout, so one non-template reader serves every
  // record type.
  static bool from_text(Tokenizer& tok, R& out) { return read_record_text(tok, R::json_layout(), &out); }
  static TreeResult from_tree(const boost::json::value& v, R& out) {
    return read_record_tree(v, R::json_layout(), &out);
  }
};

}  // namespace quenlor::json
