#include "net/page_walker.h"

#include <fmt/format.h>

#include "net/network_failure.h"

namespace quenlor::net {

platform::Task<std::optional<std::expected<boost::json::value, Failure>>> PageWalker::next() {
  if (!next_) co_return std::nullopt;
  Request request = std::move(*next_);
  next_.reset();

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
