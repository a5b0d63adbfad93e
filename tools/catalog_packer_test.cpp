// The catalog packer on small source folders: what it writes, and what it refuses.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Result of one packer run: status is the exit code, or -1 when the process did not exit normally,
// and output is the text the run wrote to standard error.
struct Outcome {
  int status;
  std::string output;  // standard error
};

// Each test gets a fresh folder holding a src subfolder of inputs; outputs are written beside src,
// so test files go through write and are checked through read.
class Packer : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and test name make the folder unique, so separate tests and concurrent runs
    // do not share files; remove_all clears anything a crashed earlier run left behind.
    dir_ = fs::temp_directory_path() / ("catalog-packer-test-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "src");
    // Every test starts with one shortcut command, "x get", that runs x.getThing with the argument
    // thingId. Cases that leave that operation out of x.json therefore fail on the command.
    write("commands.json",
          R"({"apiVersion": "1.0.0", "commands": [{"path": "x get", "op": "x.getThing", "args": ["thingId"]}]})");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The stream is a temporary, so it is flushed and closed at the end of the statement, before
  // pack runs.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / "src" / name) << text; }

  // Reads relative to the folder root, not src. A missing file reads as an empty string, so absent
  // output shows up as a failed comparison rather than an error.
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  Outcome pack() {
    // The arguments are the source folder, the generated C++ file and the output folder. Standard
    // error goes to a file so a failure message can be shown with the assertion.
    const std::string command = std::string(CATALOG_PACKER) + " " + (dir_ / "src").string() + " " +
                                (dir_ / "out.cpp").string() + " " + dir_.string() + " 2>" +
                                (dir_ / "err").string();
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read("err")};
  }

  fs::path dir_;
};

// Keys are out of canonical order, "about" is null, and the two params list their keys in
// different orders. The expected output below shows the null dropped, keys reordered, and min and
// max printed as 1.0 and 100.0 while def stays 25.
constexpr const char* get_thing =
    R"({"agent": {"minApproval": "confirm", "out": "inline", "tool": "quenlor_get_thing", "rev": 2,
        "risk": "read", "approval": "allow", "idem": "not_applicable", "exec": "inline"},
        "id": "x.getThing", "summary": "Get a thing", "method": "GET", "path": "/things/{thingId}",
        "class": "read", "page": "none", "about": null,
        "params": [{"t": "string", "n": "thingId", "in": "path", "req": true, "null": false, "fmt": "uuid"},
                   {"n": "limit", "in": "query", "t": "integer", "min": 1, "max": 100, "def": 25}]})";

TEST_F(Packer, WritesCanonicalEntriesSortedByIdAndTheirIndex) {
  // x.addThing comes second in the file but must be written first, because entries are sorted by
  // id.
  write("x.json", std::string("[") + get_thing +
                      R"(, {"id": "x.addThing", "summary": "Add a thing", "method": "POST", "path": "/things",
                            "class": "write", "page": "none", "body": "fields", "params": []}])");
  const Outcome run = pack();
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string add =
      R"({"id":"x.addThing","summary":"Add a thing","method":"POST","path":"/things","class":"write",)"
      R"("page":"none","body":"fields","params":[]})";
  const std::string get =
      R"({"id":"x.getThing","summary":"Get a thing","method":"GET","path":"/things/{thingId}",)"
      R"("class":"read","page":"none","params":[{"n":"thingId","in":"path","t":"string","req":true,)"
      R"("fmt":"uuid"},{"n":"limit","in":"query","t":"integer","min":1.0,"max":100.0,"def":25}],)"
      R"("agent":{"tool":"quenlor_get_thing","rev":2,"risk":"read","approval":"allow",)"
      R"("idem":"not_applicable","exec":"inline","out":"inline","minApproval":"confirm"}})";
  // Entries are joined with no separator, so the index has to carry offsets to split them.
  EXPECT_EQ(read("catalog-operations.json"), add + get);
  const std::string index = read("catalog-index.json");
  // Each span is an offset and a length. With add of length N, the first span is [0,N] and the
  // second starts at N with get's length. The revision value is not known in advance, so the index
  // is searched rather than compared whole.
  EXPECT_NE(index.find(R"("apiVersion":"1.0.0","ids":["x.addThing","x.getThing"],)"
                       R"("spans":[[0,)" +
                       std::to_string(add.size()) + "],[" + std::to_string(add.size()) + "," +
                       std::to_string(get.size()) +
                       R"(]],"commands":[{"path":"x get","op":"x.getThing","args":["thingId"]}]})"),
            std::string::npos)
      << index;
  EXPECT_TRUE(index.starts_with(R"({"catalogRevision":")")) << index;
  // The s suffix keeps the embedded NULs; a plain literal would end at the first one. Each value
  // is NUL-terminated, and the id and summary are lowercased. x.addThing has no agent tool, so its
  // tool field is empty.
  EXPECT_EQ(read("catalog-search-texts"),
            "x.addthing\0add a thing\0\0\0"
            "11\0"
            "x.getthing\0get a thing\0quenlor_get_thing\0\0"
            "11\0"s);
  // The program's copy of the index: constant tables, with the summary, class, risk and approval
  // of each shortcut command's operation.
  const std::string source = read("out.cpp");
  const std::string tables[] = {
      "ids{{\n    \"x.addThing\"sv,\n    \"x.getThing\"sv,\n}};",
      "spans{{\n    {0, " + std::to_string(add.size()) + "},\n    {" + std::to_string(add.size()) + ", " +
          std::to_string(get.size()) + "},\n}};",
      R"(command_0_args{{"thingId"sv}};)",
      R"(commands{{)"
      "\n"
      // a read, run by agents, its risk "read" and its approval raised from allow to confirm
      R"(    {"x get"sv, "x.getThing"sv, command_0_args, "Get a thing"sv, Class{0}, true, Risk{0}, Approval{1}},)",
      "embedded_catalog()",
  };
  // A failed search reports which table was missing.
  for (const std::string& table : tables) EXPECT_NE(source.find(table), std::string::npos) << table;
}

TEST_F(Packer, RefusesBrokenData) {
  // Leaves out path and params so each case can append its own.
  const std::string entry_start =
      R"([{"id": "x.getThing", "summary": "Get a thing", "method": "GET", "class": "read", "page": "none", )";
  struct Case {
    const char* what;
    std::string data;
    const char* message;
  };
  // Each case is one broken x.json checked against the message it must produce.
  const Case cases[] = {
      {"a hole without its field", entry_start + R"("path": "/things/{thingId}", "params": []}])",
       "the path's holes are not exactly its path fields"},
      {"a path field without its hole",
       entry_start + R"("path": "/things", "params": [{"n": "thingId", "in": "path", "t": "string"}]}])",
       "the path's holes are not exactly its path fields"},
      {"an unknown key", entry_start + R"("path": "/things", "params": [], "sumary": "x"}])",
       "unknown key \"sumary\""},
      {"a record that does not read", entry_start + R"("path": "/things", "params": {}}])",
       "invalid type: map, expected a sequence"},
      {"a word the catalog does not know", entry_start + R"("path": "/t", "params": [], "body": "stream"}])",
       "unknown variant `stream`"},
      {"a repeated field",
       entry_start +
           R"("path": "/t", "params": [{"n": "a", "in": "query", "t": "string"}, {"n": "a", "in": "body", "t": "string"}]}])",
       "the field a appears twice"},
      {"a required field with a default",
       entry_start +
           R"("path": "/t", "params": [{"n": "a", "in": "query", "t": "string", "req": true, "def": "x"}]}])",
       "the required field a has a default"},
      {"an id twice",
       entry_start + R"("path": "/t", "params": []}, )" + entry_start.substr(1) +
           R"("path": "/u", "params": []}])",
       "x.getThing appears twice"},
      {"an entry in the wrong file",
       R"([{"id": "y.getThing", "summary": "s", "method": "GET", "class": "read", "page": "none", "path": "/t", "params": []}])",
       "y.getThing is not in area x"},
      {"a command whose operation is missing",
       R"([{"id": "x.other", "summary": "s", "method": "GET", "class": "read", "page": "none", "path": "/t", "params": []}])",
       "command \"x get\" runs x.getThing, which is not in the catalog"},
      {"a search text with a NUL character",
       R"([{"id": "x.getThing", "summary": "Get a \u0000thing", "method": "GET", "class": "read", "page": "none", "path": "/t/{thingId}",)"
       R"("params": [{"n": "thingId", "in": "path", "t": "string", "req": true}]}])",
       "x.getThing: the summary holds a NUL character"},
      {"cursor paging without a cursor",
       entry_start.substr(0, entry_start.size() - 16) + R"("page": "cursor", "path": "/t", "params": []}])",
       "cursor paging without a cursor"},
  };
  // Each case overwrites x.json, while commands.json from SetUp stays in place.
  for (const auto& c : cases) {
    write("x.json", c.data);
    const Outcome run = pack();
    // A refusal must exit with status 1, contain the case's message, and start with the program's
    // name prefix.
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.what << ": " << run.output;
    EXPECT_TRUE(run.output.starts_with("catalog-packer: ")) << c.what;
  }
}

}  // namespace
