#pragma once
// The compact form of a live catalog entry. The service's live agent catalog describes an
// operation with its id, revision, agent facts and a JSON Schema of its input; learning rewrites
// that description into the compact entry form of the built-in catalog, so that the one reader
// `Operation::from_json` reads both.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

namespace quenlor::ops {

// One entry of the service's live agent catalog, as learning reads it. A view of a JSON value
// (which must outlive it); members of unexpected types count as absent, unknown ones are ignored.
class CatalogDescription {
public:
  // Takes off one level of wrapping: the description of {"entry": X} is X.
  explicit CatalogDescription(const boost::json::value& value);

  const boost::json::value& value() const { return *value_; }
  // "operationId", when the description is an object with it as a string.
  std::optional<std::string_view> operation_id() const;
  // "revision", when a non-negative integer (3, not 3.0, -1 or "3").
  std::optional<std::uint64_t> revision() const;
  // Whether "inputSchema" is present, whatever it holds.
  bool has_input_schema() const;

private:
  const boost::json::value* value_;
};

namespace compact {

// The kind word of a parameter's schema ("string", "integer", ..., "json", or "null", which the
// catalog reader takes as unknown) and whether the schema admits null.
struct SchemaKind {
  std::string_view word;
  bool nullable = false;
  friend bool operator==(const SchemaKind&, const SchemaKind&) = default;
};

// A one-line summary: the text trimmed of white space, cut after its first ". ", trimmed again,
// and shortened to 200 characters (199 and "…") when longer.
std::string summary(std::string_view text);

// The kind of a JSON Schema.
SchemaKind kind(const boost::json::value& schema);

// One compact parameter object ("n", "in", "t", "req", "null", "enum", "fmt", "min", "max",
// "minLen", "maxLen", "def", "d"; each optional key only when it has a value).
boost::json::object param(std::string_view name, std::string_view location, bool required,
                          const boost::json::value& schema, std::optional<std::string_view> description);

// The compact operation object of a description, with the REST route that the client already
// knows for it (`method` a method word or empty, `path` a template or empty). Keys in the order
// "id", "summary", "about", "method", "path", "class", "page", "body", "params", "agent".
boost::json::object operation(const CatalogDescription& description, std::string_view id, std::string_view method,
                              std::string_view path);

}  // namespace compact
}  // namespace quenlor::ops
