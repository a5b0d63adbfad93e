// Typed field values to JSON values, checked against the field's parameter.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "base/number_text.h"
#include "json/number.h"
#include "json/parse.h"
#include "ops/formats.h"
#include "ops/operation.h"
#include "unicode/utf8.h"

namespace quenlor::ops {

namespace {

// An optional single "+" or "-", then one or more ASCII digits, within the signed 64-bit range.
// A result that is not negative is held as an unsigned JSON integer.
std::optional<boost::json::value> whole_number(std::string_view text) {
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  const std::optional<std::uint64_t> read = base::digits_value(digits);
  if (!read) return std::nullopt;
  const std::uint64_t magnitude = *read;
  constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative || magnitude == 0) {
    if (magnitude > max) return std::nullopt;
    return boost::json::value(magnitude);
  }
  if (magnitude > max + 1) return std::nullopt;
  // -(magnitude) without overflow, also for the smallest int64.
  return boost::json::value(static_cast<std::int64_t>(~magnitude + 1));
}

// An optional sign and a decimal number; always a double, finite. "inf" and "nan" read as
// numbers but are not finite, so they are refused like any other text.
std::optional<double> decimal_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  const auto value = json::decimal_to_double(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// A bound as a message shows it: the shortest decimal text that reads back as the same double,
// in fixed notation, without a fraction when it is whole (1, 0.5, 9007199254740991).
std::string bound_text(double bound) {
  char buf[400];  // the longest fixed form of a double is about 330 characters
  const auto r = std::to_chars(buf, buf + sizeof buf, bound, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string join(const std::vector<std::string>& items) { return fmt::format("{}", fmt::join(items, ", ")); }

class Checker {
public:
  Checker(const Operation& op, const Param& param) : op_(op), param_(param) {}

  std::unexpected<InputProblem> fail(std::string message, std::vector<std::string> allowed = {}) const {
    return std::unexpected(
        InputProblem(op_.id, param_.name, ProblemKind::invalid_value, std::move(message), std::move(allowed)));
  }

  // The bounds of a number (steps for integer, number and a JSON number).
  std::expected<boost::json::value, InputProblem> bounded(boost::json::value number) const {
    const double v = number.to_number<double>();
    if (param_.min && v < *param_.min) {
      return fail(fmt::format("{} must be at least {}.", param_.name, bound_text(*param_.min)));
    }
    if (param_.max && v > *param_.max) {
      return fail(fmt::format("{} must be at most {}.", param_.name, bound_text(*param_.max)));
    }
    return number;
  }

  // The length and format of a string.
  std::expected<boost::json::value, InputProblem> checked_string(std::string_view text) const {
    // Characters are Unicode scalar values, not bytes.
    const auto count = static_cast<double>(unicode::scalar_count(text));
    if (param_.min_len && count < *param_.min_len) {
      return fail(fmt::format("{} must be at least {} characters.", param_.name, bound_text(*param_.min_len)));
    }
    if (param_.max_len && count > *param_.max_len) {
      return fail(fmt::format("{} must be at most {} characters.", param_.name, bound_text(*param_.max_len)));
    }
    if (param_.format && !format_valid(*param_.format, text)) {
      return fail(fmt::format("{} must be a valid {}.", param_.name, format_label(*param_.format)));
    }
    return boost::json::value(text);
  }

private:
  const Operation& op_;
  const Param& param_;
};

}  // namespace

const Param* Operation::param(std::string_view name) const {
  for (const auto& p : params) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

std::expected<boost::json::value, InputProblem> Operation::coerce(std::string_view name,
                                                                  std::string_view text) const {
  const Param* p = param(name);
  if (p == nullptr) {
    std::vector<std::string> names;
    names.reserve(params.size());
    for (const auto& each : params) names.push_back(each.name);
    std::string message = fmt::format("{} has no field \"{}\". Fields: {}.", id, name, join(names));
    return std::unexpected(
        InputProblem(id, name, ProblemKind::unknown_field, std::move(message), std::move(names)));
  }
  const Checker check(*this, *p);

  if (text == "null" && p->nullable) return nullptr;

  if (!p->allowed.empty()) {
    for (const auto& allowed : p->allowed) {
      if (allowed == text) return boost::json::value(text);
    }
    return check.fail(fmt::format("{} must be one of: {}.", p->name, join(p->allowed)), p->allowed);
  }

  switch (p->kind) {
    case Kind::integer: {
      auto number = whole_number(text);
      if (!number) return check.fail(fmt::format("{} must be a whole number.", p->name));
      return check.bounded(std::move(*number));
    }
    case Kind::number: {
      const auto number = decimal_number(text);
      if (!number) return check.fail(fmt::format("{} must be a number.", p->name));
      return check.bounded(*number);
    }
    case Kind::boolean:
      if (text == "true") return true;
      if (text == "false") return false;
      return check.fail(fmt::format("{} must be true or false.", p->name), {"true", "false"});
    case Kind::array:
    case Kind::object:
    case Kind::json: {
      auto document = json::parse(text);
      if (!document) return check.fail(fmt::format("{} must be JSON.", p->name));
      if (document->is_number()) return check.bounded(std::move(*document));
      if (document->is_string()) {
        const auto& s = document->get_string();
        return check.checked_string(std::string_view(s.data(), s.size()));
      }
      return std::move(*document);
    }
    case Kind::string:
    case Kind::unknown:
      break;
  }
  return check.checked_string(text);
}

std::vector<std::string_view> Operation::missing(const Inputs& inputs) const {
  std::vector<std::string_view> names;
  for (const auto& p : params) {
    if (p.required && (!p.def || p.def->is_null()) && !inputs.contains(p.name)) names.push_back(p.name);
  }
  return names;
}

}  // namespace quenlor::ops
