/*
 * Walks every page of a list for `--all` and picks the records out of each page. `every_page`
 * refuses an operation whose page kind is neither cursor nor page, then asks a PageWalker for one
 * page at a time. `page_records` takes each page's records: machine output prints them one line
 * each through a single LineWriter, while table output gathers them and draws one list when the
 * walk ends.
 */
#include "cli/run/pages.h"

#include <fmt/format.h>

#include "cli/writers.h"
#include "json/access.h"
#include "net/page_walker.h"

namespace quenlor::cli::run {

std::span<const boost::json::value> page_records(const boost::json::value& page) {
  const auto* data = json::member(page, "data");
  if (data == nullptr) return {};
  if (const auto* array = data->if_array()) return {array->data(), array->size()};
  const auto* members = data->if_object();
  if (members == nullptr) return {};
  const boost::json::array* only = nullptr;
  // A second array member, as in {"a":[1],"b":[2]}, gives no records; members of other kinds don't
  // count, so {"requests":[1],"page":{}} gives its one record.
  for (const auto& member : *members) {
    if (const auto* array = member.value().if_array()) {
      if (only != nullptr) return {};
      only = array;
    }
  }
  if (only == nullptr) return {};
  return {only->data(), only->size()};
}

platform::Task<CommandResult> every_page(Invocation& invocation, net::Executor& executor,
                                         ops::SharedOperation operation, net::Request first) {
  const Output& output = invocation.output;
  if (operation->page != ops::Page::cursor && operation->page != ops::Page::page) {
    co_return std::unexpected(Failure(
        "INVALID_INPUT", fmt::format("{} doesn't page, so --all isn't offered; its list may be capped by Quenlor.",
                                     operation->id)));
  }

  const bool table = output.mode.format == Format::table;
  boost::json::array gathered;
  LineWriter lines(output);
  net::PageWalker walker(executor, operation, std::move(first));
  while (true) {
    // No page means the walk is over; a failed page ends the command with its failure, and records
    // printed before it stay printed.
    auto page = co_await walker.next();
    if (!page) break;
    if (!*page) co_return std::unexpected(std::move(page->error()));
    const std::span<const boost::json::value> records = page_records(**page);
    if (table) {
      gathered.insert(gathered.end(), records.begin(), records.end());
      continue;
    }
    for (const boost::json::value& record : records) {
      if (auto printed = lines.print(record); !printed) {
        co_return std::unexpected(std::move(printed.error()));
      }
      // Nobody reads any more: fetch no further page.
      if (output.stdout_closed) co_return ExitKind::ok;
    }
  }
  if (table) {
    // The gathered records are shaped like one page, {"data":[...]}, so that every record lands in
    // one table.
    boost::json::object list;
    list["data"] = std::move(gathered);
    const boost::json::value value(std::move(list));
    if (auto printed = emit_result(output, Payload::list(value)); !printed) {
      co_return std::unexpected(std::move(printed.error()));
    }
  }
  co_return ExitKind::ok;
}

}  // namespace quenlor::cli::run
