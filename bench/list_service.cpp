// The service's client list for whole-process benchmarks of `quenlor clients list`, served from
// memory on 127.0.0.1 by two fake services, to as many runs as come:
//
//   list_service [RECORDS [PAGES [PAGE_SIZE [SEED]]]]      defaults: 200000 50 1000 1
//
// The first service answers GET /api/v1/clients with one list of RECORDS generated clients. The
// second answers it with the first PAGES * PAGE_SIZE of them, PAGE_SIZE to a page, each page
// pointing to the next by page.nextCursor ("2", "3", ...; null on the last) and a request's
// ?cursor= choosing its page. Prints the two ports, one a line, once both serve, then serves until
// SIGTERM or SIGINT.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/url/parse.hpp>

#include "fake_service.h"
#include "list_answer.h"
#include "stop_signals.h"

namespace {

using quenlor::test::RecordedRequest;
using quenlor::test::Reply;

constexpr const char* clients_path = "/api/v1/clients";

std::uint64_t argument(int argc, char** argv, int index, std::uint64_t otherwise) {
  return index < argc ? std::strtoull(argv[index], nullptr, 10) : otherwise;
}

// The 0-based page a request's cursor names: none for the first page, "2" for the second...
std::optional<std::size_t> page_asked(const RecordedRequest& request) {
  const auto target = boost::urls::parse_origin_form(request.target);
  if (!target) return std::nullopt;
  const auto cursor = target->params().find("cursor");
  if (cursor == target->params().end()) return 0;
  const std::string number = (*cursor).value;
  char* end = nullptr;
  const auto page = std::strtoull(number.c_str(), &end, 10);
  if (number.empty() || *end != '\0' || page < 2) return std::nullopt;
  return page - 1;
}

std::vector<Reply> linked_pages(const boost::json::array& records, std::size_t pages, std::size_t page_size) {
  std::vector<Reply> replies;
  for (std::size_t page = 0; page < pages; ++page) {
    const std::span<const boost::json::value> run(records.data() + page * page_size, page_size);
    const std::string next = page + 1 < pages ? std::to_string(page + 2) : "";
    replies.push_back(Reply::json(200, quenlor::bench::list_page(run, next)));
  }
  return replies;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t records = argument(argc, argv, 1, 200'000);
  const std::size_t pages = argument(argc, argv, 2, 50);
  const std::size_t page_size = argument(argc, argv, 3, 1'000);
  const std::uint64_t seed = argument(argc, argv, 4, 1);
  if (argc > 5 || pages * page_size > records || pages == 0) {
    std::fprintf(stderr,
                 "usage: list_service [RECORDS [PAGES [PAGE_SIZE [SEED]]]], PAGES * PAGE_SIZE <= RECORDS\n");
    return 2;
  }

  // Before the services' threads start, so only the wait below sees the stop signals.
  const quenlor::test::StopSignals stop_signals;

  Reply whole;
  std::vector<Reply> walk;
  {
    const boost::json::array clients = quenlor::bench::client_records(records, seed);
    whole = Reply::json(200, quenlor::bench::list_page(clients, ""));
    walk = linked_pages(clients, pages, page_size);
  }

  quenlor::test::FakeService list;
  list.handle("GET", clients_path, [&whole](const RecordedRequest&) { return whole; });
  quenlor::test::FakeService paged;
  paged.handle("GET", clients_path, [&walk](const RecordedRequest& request) {
    const auto page = page_asked(request);
    if (!page || *page >= walk.size()) return Reply::json(400, R"({"error":"no such page"})");
    return walk[*page];
  });

  std::printf("%u\n%u\n", static_cast<unsigned>(list.port()), static_cast<unsigned>(paged.port()));
  std::fflush(stdout);
  stop_signals.wait();
  return 0;
}
