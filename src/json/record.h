#pragma once
// The record reader: reads plain C++ structs from JSON text (through the tokenizer, without
// building a document) and from Boost.JSON trees, by one set of rules.
//
// A record is declared once as a table of fields (key, required or not, how its value reads);
// one engine reads it in object form ({"key": value, ...}) and in array form ([value, ...] in
// declared order). The rules:
//   - keys are compared after decoding, byte for byte; unknown keys are skipped with their values
//     (or refused, for strict records);
//   - a known key met twice:                "duplicate field `k`"
//   - required keys checked after the end, in declared order:  "missing field `k`"
//   - an array form that ends before a required field:
//                                           "invalid length N, expected struct X with M elements"
//   - an array form with too many values:   "trailing characters" (text) /
//                                           "invalid length N, expected fewer elements in array" (tree)
//   - a value of the wrong kind:            "invalid type: {found}, expected {what}"
//   - a value of the right kind out of range: "invalid value: {found}, expected {what}"
// where {found} names the value met: null, boolean `true`, integer `5`, floating point `2.5`,
// string "x", sequence, map. Errors from text end with " at line L column C".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "json/tokenizer.h"

namespace quenlor::json {

// ---- error texts ----

// How a found value is named in errors. The text form names the tokenizer's current token.
std::string describe_token(const Tokenizer& tok, Token token);
std::string describe(const boost::json::value& value);

std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string unknown_field(std::string_view key, std::span<const std::string_view> expected);
std::string unknown_variant(std::string_view word, std::span<const std::string_view> expected);

// A tree read gives nothing or an error message (trees carry no positions).
using TreeResult = std::expected<void, std::string>;

// ---- reading one value ----

// ValueReader<T> reads one T:
//   static bool from_text(Tokenizer&, T&);   consumes one value; on error the tokenizer holds it
//   static TreeResult from_tree(const boost::json::value&, T&);
template <class T>
struct ValueReader;

// Fails the tokenizer with "invalid type: {current token}, expected {what}".
bool fail_type(Tokenizer& tok, Token token, std::string_view expected);

template <>
struct ValueReader<std::string> {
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
bool read_unsigned_text(Tokenizer& tok, std::uint64_t max, std::string_view type_name,
                        std::uint64_t& out);
TreeResult read_unsigned_tree(const boost::json::value& v, std::uint64_t max,
                              std::string_view type_name, std::uint64_t& out);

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

inline constexpr char u8_name[] = "u8";
inline constexpr char u32_name[] = "u32";
inline constexpr char u64_name[] = "u64";
template <>
struct ValueReader<std::uint8_t> : UnsignedReader<std::uint8_t, 0xFF, u8_name> {};
template <>
struct ValueReader<std::uint32_t> : UnsignedReader<std::uint32_t, 0xFFFFFFFF, u32_name> {};
template <>
struct ValueReader<std::uint64_t> : UnsignedReader<std::uint64_t, ~std::uint64_t{0}, u64_name> {};

// Any JSON value, kept whole.
template <>
struct ValueReader<boost::json::value> {
  static bool from_text(Tokenizer& tok, boost::json::value& out);
  static TreeResult from_tree(const boost::json::value& v, boost::json::value& out);
};

// Any value kept as its exact text (from a tree: its compact text).
struct RawJson {
  std::string text;
};
template <>
struct ValueReader<RawJson> {
  static bool from_text(Tokenizer& tok, RawJson& out);
  static TreeResult from_tree(const boost::json::value& v, RawJson& out);
};

// Null reads as none; anything else as a T.
template <class T>
struct ValueReader<std::optional<T>> {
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
  static bool from_text(Tokenizer& tok, std::pair<A, B>& out) {
    return begin_pair_text(tok) && pair_element_text(tok, 0) &&
           ValueReader<A>::from_text(tok, out.first) && pair_element_text(tok, 1) &&
           ValueReader<B>::from_text(tok, out.second) && end_pair_text(tok);
  }
  static TreeResult from_tree(const boost::json::value& v, std::pair<A, B>& out) {
    if (auto r = check_pair_tree(v); !r) return r;
    const auto& a = v.get_array();
    if (auto r = ValueReader<A>::from_tree(a[0], out.first); !r) return r;
    return ValueReader<B>::from_tree(a[1], out.second);
  }
};

// ---- enumerations ----
//
// An enumeration word reads from "word" or from {"word": null}. Its index in `words` is the
// value; with a catch-all, any other word reads as index words.size(); without one, it is
// refused with "unknown variant `w`, expected ...".

struct EnumLayout {
  std::span<const std::string_view> words;
  bool has_catch_all = true;
};

bool read_enum_text(Tokenizer& tok, const EnumLayout& layout, std::size_t& index);
TreeResult read_enum_tree(const boost::json::value& v, const EnumLayout& layout, std::size_t& index);

// Specialise EnumTraits<E> with `static constexpr EnumLayout layout` to make E readable.
template <class E>
struct EnumTraits;

template <class E>
concept JsonEnum = requires { EnumTraits<E>::layout; };

template <JsonEnum E>
struct ValueReader<E> {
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

struct FieldLayout {
  std::string_view key;
  bool required = false;
  bool (*from_text)(Tokenizer&, void* record) = nullptr;
  TreeResult (*from_tree)(const boost::json::value&, void* record) = nullptr;
};

struct RecordLayout {
  std::string_view name;  // errors name it "struct {name}"
  std::span<const FieldLayout> fields;
  bool deny_unknown_fields = false;  // an unknown key is an error instead of being skipped
  bool exact_array_length = false;   // the array form must hold every field
  std::size_t min_array_length = 0;  // the array form must hold at least this many values
};

enum class Presence : bool { optional, required };

template <class M>
struct MemberTraits;
template <class C, class T>
struct MemberTraits<T C::*> {
  using Record = C;
  using Type = T;
};

// A field read into the member `Member` with the member type's ValueReader.
template <auto Member>
constexpr FieldLayout field(std::string_view key, Presence presence = Presence::optional) {
  using R = typename MemberTraits<decltype(Member)>::Record;
  using T = typename MemberTraits<decltype(Member)>::Type;
  return FieldLayout{
      key, presence == Presence::required,
      [](Tokenizer& tok, void* record) {
        return ValueReader<T>::from_text(tok, static_cast<R*>(record)->*Member);
      },
      [](const boost::json::value& v, void* record) {
        return ValueReader<T>::from_tree(v, static_cast<R*>(record)->*Member);
      }};
}

bool read_record_text(Tokenizer& tok, const RecordLayout& layout, void* record);
TreeResult read_record_tree(const boost::json::value& v, const RecordLayout& layout, void* record);

// A record type R with `static const RecordLayout& json_layout();` reads with the engine.
template <class R>
concept JsonRecord = requires {
  { R::json_layout() } -> std::same_as<const RecordLayout&>;
};

template <JsonRecord R>
struct ValueReader<R> {
  static bool from_text(Tokenizer& tok, R& out) { return read_record_text(tok, R::json_layout(), &out); }
  static TreeResult from_tree(const boost::json::value& v, R& out) {
    return read_record_tree(v, R::json_layout(), &out);
  }
};

// ---- whole texts and trees ----

// Reads `text` as one T with only white space after it; errors end with their position.
template <class T>
std::expected<T, std::string> read_text(std::string_view text) {
  Tokenizer tok(text);
  T value{};
  if (!ValueReader<T>::from_text(tok, value) || !tok.finish()) {
    return std::unexpected(tok.error_text());
  }
  return value;
}

template <class T>
std::expected<T, std::string> read_tree(const boost::json::value& v) {
  T value{};
  if (auto r = ValueReader<T>::from_tree(v, value); !r) return std::unexpected(std::move(r.error()));
  return value;
}

}  // namespace quenlor::json
