// catalog-packer: turns the catalog's source data into the catalog built into the program.
//
//   catalog-packer <source folder> <output .cpp> [<folder for the packed texts>]
//
// The source folder holds one JSON array of operation entries per area (any *.json file) and
// commands.json ({"apiVersion": ..., "commands": [...]}). Every entry is read with the same reader
// the program uses, checked, and written in canonical compact form: keys in declared order,
// "req" and "null" only when true, bounds always with a fraction. The entries, sorted by id in
// byte order, are written back to back (the operation text); the index records the ids, where
// each entry lies, the shortcut commands, the API version and a revision derived from the
// operation text (its SHA-256). The search texts of every operation are packed beside them, in
// the same order, so that a search reads no entry. The output .cpp embeds the operation text and
// the search texts unchanged, and the index as constant tables, with the summary and class of
// each shortcut command's operation, so that the program reads no JSON to start. The texts
// folder receives the index as JSON, the operation text and the search texts, to inspect.
//
// Any problem ends the build with a message naming the file and the entry.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json.hpp>
#include <fmt/format.h>
#include <openssl/evp.h>

#include "json/access.h"
#include "json/parse.h"
#include "json/writer.h"
#include "ops/command.h"
#include "ops/embedded_catalog.h"
#include "ops/operation.h"
#include "ops/search_texts.h"

namespace fs = std::filesystem;
namespace bj = boost::json;
using quenlor::ops::Operation;

namespace {

struct Failed {
  std::string message;
};

[[noreturn]] void fail(std::string message) { throw Failed{std::move(message)}; }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(fmt::format("{}: can't be read", path.string()));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view text) {
  // Written beside the target and renamed, so an interrupted build leaves no half file.
  const fs::path temp = path.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();  // the last bytes reach the file only here, and so may a write error
    if (!out) fail(fmt::format("{}: can't be written", temp.string()));
  }
  fs::rename(temp, path);
}

bj::value parse_file(const fs::path& path) {
  auto tree = quenlor::json::parse(read_file(path));
  if (!tree) fail(fmt::format("{}: {}", path.string(), tree.error()));
  return std::move(*tree);
}

// ---- canonical form ----

constexpr std::array<std::string_view, 10> operation_keys = {"id",    "summary", "about", "method", "path",
                                                             "class", "page",    "body",  "params", "agent"};
constexpr std::array<std::string_view, 13> param_keys = {"n",   "in",  "t",      "req",    "null", "enum", "fmt",
                                                         "min", "max", "minLen", "maxLen", "def",  "d"};
// The minimum approval stands last, after the facts every entry has.
constexpr std::array<std::string_view, 8> agent_keys = {"tool", "rev",  "risk", "approval",
                                                        "idem", "exec", "out",  "minApproval"};

template <std::size_t N>
bj::object reorder(const bj::object& in, const std::array<std::string_view, N>& keys, std::string_view what) {
  for (const auto& member : in) {
    if (std::find(keys.begin(), keys.end(), std::string_view(member.key())) == keys.end()) {
      fail(fmt::format("{} has an unknown key \"{}\"", what, std::string_view(member.key())));
    }
  }
  bj::object out;
  for (std::string_view key : keys) {
    const auto* value = in.if_contains(key);
    if (value == nullptr) continue;
    out.emplace(key, *value);
  }
  return out;
}

bj::object canonical_param(const bj::object& in, std::string_view what) {
  bj::object out = reorder(in, param_keys, what);
  for (std::string_view flag : {"req", "null"}) {
    if (const auto* v = out.if_contains(flag); v && v->is_bool() && !v->get_bool()) {
      out.stable_erase(flag);
    }
  }
  for (std::string_view bound : {"min", "max", "minLen", "maxLen"}) {
    if (auto* v = out.if_contains(bound); v && v->is_number()) *v = v->to_number<double>();
  }
  // A null optional value means absent; a null default is kept as written (it reads as none).
  for (std::string_view key : {"enum", "fmt", "min", "max", "minLen", "maxLen", "d"}) {
    if (const auto* v = out.if_contains(key); v && v->is_null()) out.stable_erase(key);
  }
  return out;
}

bj::object canonical_operation(const bj::object& in, std::string_view what) {
  bj::object out = reorder(in, operation_keys, what);
  for (std::string_view key : {"about", "body", "agent"}) {
    if (const auto* v = out.if_contains(key); v && v->is_null()) out.stable_erase(key);
  }
  if (auto* params = out.if_contains("params"); params && params->is_array()) {
    for (auto& p : params->get_array()) {
      if (p.is_object()) p = canonical_param(p.get_object(), what);
    }
  }
  if (auto* agent = out.if_contains("agent"); agent && agent->is_object()) {
    bj::object facts = reorder(agent->get_object(), agent_keys, what);
    if (const auto* v = facts.if_contains("minApproval"); v && v->is_null()) facts.stable_erase("minApproval");
    *agent = std::move(facts);
  }
  return out;
}

// ---- invariants ----

std::vector<std::string> path_holes(std::string_view path) {
  std::vector<std::string> holes;
  std::size_t at = 0;
  while ((at = path.find('{', at)) != std::string_view::npos) {
    const std::size_t end = path.find('}', at);
    if (end == std::string_view::npos) fail(fmt::format("path {} has an unclosed hole", path));
    holes.emplace_back(path.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return holes;
}

bool has_query(const Operation& op, std::string_view name) {
  return std::any_of(op.params.begin(), op.params.end(),
                     [&](const auto& p) { return p.name == name && p.location == quenlor::ops::Location::query; });
}

void check_operation(const Operation& op) {
  using namespace quenlor::ops;
  static const std::regex id_form(R"([a-z]+(-[a-z]+)*\.[a-z][A-Za-z0-9]*)");
  static const std::regex tool_form(R"(quenlor_[a-z0-9_]+)");
  if (!std::regex_match(op.id, id_form)) fail("the id is not an area and a camelCase name");
  if (op.summary.empty()) fail("the summary is empty");
  if (op.path.empty() || op.path.front() != '/') fail("the path does not begin with /");
  if (op.method == Method::unknown || op.class_ == Class::unknown || op.page == Page::unknown) {
    fail("method, class or page is not a catalog word");
  }
  std::set<std::string> names;
  std::multiset<std::string> path_params;
  for (const Param& p : op.params) {
    if (!names.insert(p.name).second) fail(fmt::format("the field {} appears twice", p.name));
    if (p.location == Location::unknown || p.kind == Kind::unknown) {
      fail(fmt::format("the field {} has a location or kind that is not a catalog word", p.name));
    }
    if (p.location == Location::path) path_params.insert(p.name);
    if (p.required && p.def && !p.def->is_null()) {
      fail(fmt::format("the required field {} has a default", p.name));
    }
    if (p.min && p.max && *p.min > *p.max) fail(fmt::format("{}: min above max", p.name));
    if (p.min_len && p.max_len && *p.min_len > *p.max_len) {
      fail(fmt::format("{}: minLen above maxLen", p.name));
    }
  }
  const auto holes = path_holes(op.path);
  if (std::multiset<std::string>(holes.begin(), holes.end()) != path_params ||
      std::set<std::string>(holes.begin(), holes.end()).size() != holes.size()) {
    fail("the path's holes are not exactly its path fields");
  }
  if (op.page == Page::cursor && !has_query(op, "cursor")) fail("cursor paging without a cursor");
  if (op.page == Page::page && !has_query(op, "page")) fail("page paging without a page");
  if (op.agent) {
    const AgentEntry& a = *op.agent;
    if (!std::regex_match(a.tool, tool_form)) fail(fmt::format("tool {} is not a tool name", a.tool));
    if (a.tool.starts_with("quenlor_catalog_")) fail("the catalog's own tools are not operations");
    if (a.risk == Risk::unknown || a.approval == Approval::unknown || a.min_approval == Approval::unknown ||
        a.idempotency == Idempotency::unknown || a.exec == Exec::unknown || a.out == Out::unknown) {
      fail("an agent fact is not a catalog word");
    }
  }
}

// ---- reading the sources ----

struct Entry {
  std::string id;
  std::string text;  // canonical compact form
  std::shared_ptr<const Operation> op;
};

struct Sources {
  std::vector<Entry> entries;
  std::string api_version;
  std::vector<quenlor::ops::Command> commands;
};

Sources read_sources(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& item : fs::directory_iterator(folder)) {
    if (item.path().extension() == ".json" && item.path().filename() != "commands.json") {
      files.push_back(item.path());
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) fail(fmt::format("{}: no catalog files", folder.string()));

  Sources out;
  for (const auto& file : files) {
    const bj::value tree = parse_file(file);
    if (!tree.is_array()) fail(fmt::format("{}: not an array of operations", file.string()));
    std::size_t index = 0;
    for (const auto& item : tree.get_array()) {
      const std::string what = fmt::format("{}: entry {}", file.filename().string(), index++);
      try {
        if (!item.is_object()) fail("not an object");
        const bj::value canonical = canonical_operation(item.get_object(), what);
        std::string text = quenlor::json::to_text(canonical);
        auto op = Operation::from_json(text);
        if (!op) fail(op.error());
        const std::string area = file.stem().string();
        if (!(*op)->id.starts_with(area + ".")) fail(fmt::format("{} is not in area {}", (*op)->id, area));
        check_operation(**op);
        out.entries.push_back(Entry{(*op)->id, std::move(text), *op});
      } catch (const Failed& f) {
        const auto* id = quenlor::json::string_member(item, "id");
        fail(fmt::format("{}{}: {}", what, id ? fmt::format(" ({})", std::string_view(*id)) : "", f.message));
      }
    }
  }

  const fs::path meta_file = folder / "commands.json";
  const bj::value meta = parse_file(meta_file);
  const auto* version = quenlor::json::string_member(meta, "apiVersion");
  const auto* commands = quenlor::json::array_member(meta, "commands");
  if (!version || !commands) {
    fail(fmt::format("{}: needs an apiVersion and a commands array", meta_file.string()));
  }
  out.api_version = std::string(*version);
  for (const auto& item : *commands) {
    auto command = quenlor::json::read_tree<quenlor::ops::Command>(item);
    if (!command) fail(fmt::format("{}: {}", meta_file.string(), command.error()));
    out.commands.push_back(std::move(*command));
  }
  return out;
}

void check_catalog(const Sources& sources) {
  for (std::size_t i = 1; i < sources.entries.size(); ++i) {
    if (sources.entries[i - 1].id == sources.entries[i].id) {
      fail(fmt::format("{} appears twice", sources.entries[i].id));
    }
  }
  std::set<std::string> tools;
  for (const auto& e : sources.entries) {
    if (e.op->agent && !tools.insert(e.op->agent->tool).second) {
      fail(fmt::format("{}: tool {} is used twice", e.id, e.op->agent->tool));
    }
  }
  for (const auto& command : sources.commands) {
    const auto it = std::lower_bound(sources.entries.begin(), sources.entries.end(), command.op,
                                     [](const Entry& e, const std::string& id) { return e.id < id; });
    if (it == sources.entries.end() || it->id != command.op) {
      fail(fmt::format("command \"{}\" runs {}, which is not in the catalog", command.path, command.op));
    }
    for (const auto& arg : command.args) {
      const auto& params = it->op->params;
      if (std::none_of(params.begin(), params.end(), [&](const auto& p) { return p.name == arg; })) {
        fail(fmt::format("command \"{}\" takes {}, which {} does not have", command.path, arg, command.op));
      }
    }
  }
}

// ---- packing ----

std::string sha256_hex(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
    fail("SHA-256 failed");
  }
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

struct Packed {
  std::string revision;
  std::vector<quenlor::ops::EntrySpan> spans;  // of each entry in `text`, in the order of the ids
  std::string index;
  std::string text;
  std::string search;
};

Packed pack(const Sources& sources) {
  Packed out;
  bj::array ids;
  bj::array spans;
  for (const auto& e : sources.entries) {
    ids.emplace_back(e.id);
    out.spans.emplace_back(out.text.size(), e.text.size());
    spans.emplace_back(bj::array{out.text.size(), e.text.size()});
    out.text += e.text;
    if (auto packed = quenlor::ops::append_search_record(out.search, *e.op); !packed) {
      fail(fmt::format("{}: {}", e.id, packed.error()));
    }
  }
  out.revision = sha256_hex(out.text);
  bj::array commands;
  for (const auto& c : sources.commands) {
    bj::object command{{"path", c.path}, {"op", c.op}};
    if (!c.args.empty()) command.emplace("args", bj::array(c.args.begin(), c.args.end()));
    commands.emplace_back(std::move(command));
  }
  bj::object index;
  index.emplace("catalogRevision", out.revision);
  index.emplace("apiVersion", sources.api_version);
  index.emplace("ids", std::move(ids));
  index.emplace("spans", std::move(spans));
  index.emplace("commands", std::move(commands));
  out.index = quenlor::json::to_text(index);
  return out;
}

// Appends one byte of a C++ string literal. Octal escapes (at most three digits) keep every byte
// exact, whatever follows it.
void append_literal_byte(std::string& out, char byte) {
  const auto c = static_cast<unsigned char>(byte);
  if (c == '"' || c == '\\') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c < 0x20 || c >= 0x7f || c == '?') {
    out += fmt::format("\\{:03o}", c);  // '?' too, so no "??" sequence ever forms
  } else {
    out += static_cast<char>(c);
  }
}

// A C++ string literal of `text`, split into short lines.
void append_literal(std::string& out, std::string_view text) {
  constexpr std::size_t line = 100;
  out += "\n    \"";
  std::size_t column = 0;
  for (const char byte : text) {
    if (column >= line) {
      out += "\"\n    \"";
      column = 0;
    }
    append_literal_byte(out, byte);
    ++column;
  }
  out += '"';
}

// A std::string_view literal of `text`, on one line; its size counts every byte, a NUL too.
std::string view_literal(std::string_view text) {
  std::string out = "\"";
  for (const char byte : text) append_literal_byte(out, byte);
  out += "\"sv";
  return out;
}

const Entry& entry_of(const Sources& sources, std::string_view id) {
  return *std::lower_bound(sources.entries.begin(), sources.entries.end(), id,
                           [](const Entry& e, std::string_view wanted) { return e.id < wanted; });
}

// The shortcut commands as constant data; check_catalog has made sure each runs an operation of
// the catalog.
void append_commands(std::string& out, const Sources& sources) {
  for (std::size_t i = 0; i < sources.commands.size(); ++i) {
    const auto& args = sources.commands[i].args;
    if (args.empty()) continue;
    out += fmt::format("constexpr std::array<std::string_view, {}> command_{}_args{{{{", args.size(), i);
    for (std::size_t a = 0; a < args.size(); ++a) {
      out += (a == 0 ? "" : ", ") + view_literal(args[a]);
    }
    out += "}};\n";
  }
  out += fmt::format("\nconstexpr std::array<EmbeddedCommand, {}> commands{{{{\n", sources.commands.size());
  for (std::size_t i = 0; i < sources.commands.size(); ++i) {
    const auto& command = sources.commands[i];
    const Operation& op = *entry_of(sources, command.op).op;
    const auto& agent = op.agent;
    out += fmt::format("    {{{}, {}, {}, {}, Class{{{}}}, {}, Risk{{{}}}, Approval{{{}}}}},\n",
                       view_literal(command.path), view_literal(command.op),
                       command.args.empty() ? "{}" : fmt::format("command_{}_args", i), view_literal(op.summary),
                       std::to_underlying(op.class_), agent ? "true" : "false",
                       std::to_underlying(agent ? agent->risk : quenlor::ops::Risk::unknown),
                       std::to_underlying(agent ? agent->effective_approval() : quenlor::ops::Approval::unknown));
  }
  out += "}};\n";
}

std::string cpp_source(const Sources& sources, const Packed& packed) {
  std::string out =
      "// Generated by catalog-packer from src/ops/catalog. Do not edit.\n"
      "#include <array>\n"
      "#include <string_view>\n\n"
      "#include \"ops/embedded_catalog.h\"\n\n"
      "namespace quenlor::ops {\nnamespace {\n\n"
      "using namespace std::string_view_literals;\n\n"
      "constexpr char operation_text[] =";
  append_literal(out, packed.text);
  out += ";\n\nconstexpr char search_text[] =";
  append_literal(out, packed.search);
  out += fmt::format(";\n\nconstexpr std::array<std::string_view, {}> ids{{{{\n", sources.entries.size());
  for (const auto& e : sources.entries) out += "    " + view_literal(e.id) + ",\n";
  out += fmt::format("}}}};\n\nconstexpr std::array<EntrySpan, {}> spans{{{{\n", sources.entries.size());
  for (const auto& [offset, length] : packed.spans) out += fmt::format("    {{{}, {}}},\n", offset, length);
  out += "}};\n\n";
  append_commands(out, sources);
  out += fmt::format(
      "\n}}  // namespace\n\n"
      "EmbeddedCatalog embedded_catalog() {{\n"
      "  return {{{}, {},\n"
      "          ids, spans, commands,\n"
      "          {{operation_text, sizeof operation_text - 1}},\n"
      "          {{search_text, sizeof search_text - 1}}}};\n"
      "}}\n\n}}  // namespace quenlor::ops\n",
      view_literal(packed.revision), view_literal(sources.api_version));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: catalog-packer <source folder> <output .cpp> [<texts folder>]\n");
    return 2;
  }
  try {
    Sources sources = read_sources(argv[1]);
    // Strings compare their bytes as unsigned values: byte order.
    std::sort(sources.entries.begin(), sources.entries.end(),
              [](const Entry& a, const Entry& b) { return a.id < b.id; });
    check_catalog(sources);
    const Packed packed = pack(sources);
    write_file(argv[2], cpp_source(sources, packed));
    if (argc == 4) {
      write_file(fs::path(argv[3]) / "catalog-index.json", packed.index);
      write_file(fs::path(argv[3]) / "catalog-operations.json", packed.text);
      write_file(fs::path(argv[3]) / "catalog-search-texts", packed.search);
    }
  } catch (const Failed& f) {
    std::fprintf(stderr, "catalog-packer: %s\n", f.message.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "catalog-packer: %s\n", e.what());
    return 1;
  }
  return 0;
}
