#include "net/page_walker.h"

#include <fmt/format.h>

#include "net/network_failure.h"

namespace quenlor::net {

namespace {

// The input that tells the pages of a list apart, which is also its name in messages.
std::string_view paging_input(ops::Page style) { return style == ops::Page::cursor ? "cursor" : "page"; }

// Which page a request asks for, in the text it travels as: its cursor, or its page number (a
// list numbered by pages starts at page 1 when none is given). None for a first page without a
// cursor, and for an operation that does not page.
std::optional<std::string> page_asked(ops::Page style, const ops::Inputs& inputs) {
  if (style != ops::Page::cursor && style != ops::Page::page) return std::nullopt;
  // A null input is not sent at all.
  const boost::json::value* asked = inputs.if_contains(paging_input(style));
  if (asked != nullptr && !asked->is_null()) return ops::text_form(*asked);
  if (style == ops::Page::page) return "1";
  return std::nullopt;
}

Failure walked_again(const Request& request, ops::Page style, std::string_view page) {
  return protocol_error(
      fmt::format("{} pointed back to {} {}, which was already listed; a list "
                  "should not repeat.",
                  request.operation_id, paging_input(style), page));
}

}  // namespace

platform::Task<std::optional<std::expected<boost::json::value, Failure>>> PageWalker::next() {
  if (!next_) co_return std::nullopt;
  Request request = std::move(*next_);
  next_.reset();

  if (auto page = page_asked(operation_->page, request.input)) {
    if (!walked_.insert(*page).second) {
      co_return std::unexpected(walked_again(request, operation_->page, *page));
    }
  }
  auto executed = co_await executor_.execute(request);
  if (!executed) co_return std::unexpected(std::move(executed.error()));
  auto* page = std::get_if<boost::json::value>(&executed->outcome);
  if (page == nullptr) {
    co_return std::unexpected(
        protocol_error(fmt::format("{} asked for approval; a list should not.", request.operation_id)));
  }
  if (auto inputs = operation_->next_page(request.input, *page)) {
    request.input = std::move(*inputs);
    next_ = std::move(request);
  }
  co_return std::move(*page);
}

}  // namespace quenlor::net
