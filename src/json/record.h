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
//
// This header is the layout a record declares and the calls that read one; the readers of the
// built-in kinds of value and the engine that runs a layout are in json/detail/record_engine.h.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <boost/json/value.hpp>

#include "json/tokenizer.h"

namespace quenlor::json {

// A tree read gives nothing or an error message (trees carry no positions).
using TreeResult = std::expected<void, std::string>;

// ---- reading one value ----

// ValueReader<T> reads one T:
//   static bool from_text(Tokenizer&, T&);   consumes one value; on error the tokenizer holds it
//   static TreeResult from_tree(const boost::json::value&, T&);
// Strings, booleans, doubles, unsigned integers, whole JSON values, RawJson, std::optional,
// std::vector, std::pair, enumerations with EnumTraits and records with a layout come with
// one; a kind of value of its own gets one by specialising it, with the error texts below.
template <class T>
struct ValueReader;

// Fails the tokenizer with "invalid type: {current token}, expected {what}".
bool fail_type(Tokenizer& tok, Token token, std::string_view expected);

// How a value found in a tree is named in errors, and the error texts that name it.
std::string describe(const boost::json::value& value);
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);

// Any value kept as its exact text (from a tree: its compact text).
struct RawJson {
  std::string text;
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

// Specialise EnumTraits<E> with `static constexpr EnumLayout layout` to make E readable.
template <class E>
struct EnumTraits;

// ---- records ----

struct FieldLayout {
  std::string_view key;
  bool required = false;
  bool (*from_text)(Tokenizer&, void* record) = nullptr;
  TreeResult (*from_tree)(const boost::json::value&, void* record) = nullptr;
};

// A record type R with `static const RecordLayout& json_layout();` reads with the engine.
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
  return FieldLayout{key, presence == Presence::required,
                     [](Tokenizer& tok, void* record) {
                       return ValueReader<T>::from_text(tok, static_cast<R*>(record)->*Member);
                     },
                     [](const boost::json::value& v, void* record) {
                       return ValueReader<T>::from_tree(v, static_cast<R*>(record)->*Member);
                     }};
}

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

// The readers of the built-in kinds of value, which every use of the templates above needs.
#include "json/detail/record_engine.h"  // IWYU pragma: export
