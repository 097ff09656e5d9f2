// Output by format code: golden bytes of the text and JSON writers for a
// fixed page model, jsoncpp's classic layout, reading the JSON back, the
// dispatch to the OFD writer and the export library, flattening of tables
// and the page's text as one string.
#include "output/output.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "doubles/doubles_test.h"
#include "doubles/fixture.h"
#include "kvtest/environment.h"
#include "kvtest/files.h"

namespace {

using fake::Cell;
using fake::NewBlock;
using fake::NewContext;
using fake::TextLine;

// The writers emit the low byte of this value first, which is why the expected text and JSON carry
// the bytes "\xB0\xA1" for this character.
constexpr uint16_t kGbCode = 0xA1B0;  // GB lead 0xB0, trail 0xA1

// Each test writes into the temporary directory held by scratch_, and file names are joined onto
// it through Path.
class OutputTest : public fake::DoublesTest {
protected:
    void SetUp() override {
        DoublesTest::SetUp();
        // The dispatch and path tests call remove_all(dir_) and join names onto dir_, so an empty
        // path would point them at the working directory instead.
        ASSERT_FALSE(dir_.empty());
    }
    // Names may include subdirectories, as in "missing/a.txt", and may be long enough to test the
    // path limit.
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    const kvtest::TempDir scratch_{"tolvern_output"};
    // dir_ is declared after scratch_, so members are initialised in that order and the reference
    // binds to a TempDir that already exists.
    const std::filesystem::path& dir_ = scratch_.path();
};

// The fixed page: a text block ("ab" and one GB character on two lines), a
// table of two cells of which the first holds "x", and the page image.
fake::ContextPtr FixedPage() {
    // The width and height given here come back as nWidth and nHeight in the JSON output.
    auto ctx = NewContext(640, 480);
    // With an image path the built page gets a third block of kBlockImage after the text and table
    // blocks. The single-page JSON leaves that block out, so nBlockNum is 2 while blockCount is 3.
    ctx->imagePath = strdup("/tmp/p/tmp.jpg");
    ctx->bitsPerPixel = 24;
    // Rectangles are passed with inclusive right and bottom edges. The writers add one, so 10..209
    // gives width 200 and a JSON "right" of 10 + 200 = 210.
    fake::SetResults(&ctx->textResults, &ctx->textRegionCount,
                     {NewBlock({10, 20, 209, 119, 0, 0, 2},
                               {TextLine({'a', 'b'}, 12, 22), TextLine({kGbCode}, 12, 70)})});
    // The table region spans 300..500 by 200..300. Its two cells become one table block whose JSON
    // carries rowstart/rowend/colstart/colend and no BlockType.
    fake::SetTwoCellTable(ctx.get(), 300, 200, 500, 300);
    // The cell's line in the table region's coordinates, its character on
    // the page.
    fake::LineSetup cellLine{{'x'}, {{305, 205, 324, 234}}, {5, 5, 24, 34}};
    // Only the first cell gets a block; the nullptr leaves the second cell without content, so
    // text, JSON and flattening see just one cell. Its block 305..395 by 205..295 is written as
    // right 396 and bottom 296.
    fake::SetResults(&ctx->cellResults, &ctx->cellResultCount,
                     {NewBlock({305, 205, 395, 295, 0, 0, 2}, {cellLine}), nullptr});
    // BuildPage fills ctx->page from the results set above. Every later check reads that page, not
    // the raw results.
    EXPECT_EQ(BuildPage(ctx.get()), 0);
    return ctx;
}

// A page of one text block with the given lines, without an image.
Spage* PageOf(const std::vector<fake::LineSetup>& lines, int vertical = 0) {
    // A 100 by 100 context with no image path, so the built page holds only the single text block.
    auto ctx = NewContext(100, 100);
    fake::SetResults(&ctx->textResults, &ctx->textRegionCount,
                     {NewBlock({1, 2, 50, 60, vertical, 0, 2}, lines)});
    EXPECT_EQ(BuildPage(ctx.get()), 0);
    // The page is detached from the context and returned, so each test that uses PageOf releases
    // it with DeletePage.
    Spage* page = ctx->page;
    ctx->page = nullptr;
    return page;
}

// The golden bytes show the layout: three-space indents, keys in sorted order, CRLF line ends and
// a trailing empty line. The cell's line rectangle is in table-region coordinates (5..25), while
// its character is in page coordinates (305..325).
const char kFixedJson[] =
    "{\r\n"
    "   \"Block\" : [\r\n"
    "      {\r\n"
    "         \"BlockType\" : 0,\r\n"
    "         \"LineNum\" : 2,\r\n"
    "         \"bottom\" : 120,\r\n"
    "         \"left\" : 10,\r\n"
    "         \"line\" : [\r\n"
    "            {\r\n"
    "               \"bottom\" : 52,\r\n"
    "               \"char\" : [\r\n"
    "                  {\r\n"
    "                     \"bottom\" : 52,\r\n"
    "                     \"character\" : \"a\",\r\n"
    "                     \"left\" : 12,\r\n"
    "                     \"right\" : 32,\r\n"
    "                     \"top\" : 22\r\n"
    "                  },\r\n"
    "                  {\r\n"
    "                     \"bottom\" : 52,\r\n"
    "                     \"character\" : \"b\",\r\n"
    "                     \"left\" : 36,\r\n"
    "                     \"right\" : 56,\r\n"
    "                     \"top\" : 22\r\n"
    "                  }\r\n"
    "               ],\r\n"
    "               \"left\" : 12,\r\n"
    "               \"right\" : 56,\r\n"
    "               \"top\" : 22\r\n"
    "            },\r\n"
    "            {\r\n"
    "               \"bottom\" : 100,\r\n"
    "               \"char\" : [\r\n"
    "                  {\r\n"
    "                     \"bottom\" : 100,\r\n"
    "                     \"character\" : \"\xB0\xA1\",\r\n"
    "                     \"left\" : 12,\r\n"
    "                     \"right\" : 32,\r\n"
    "                     \"top\" : 70\r\n"
    "                  }\r\n"
    "               ],\r\n"
    "               \"left\" : 12,\r\n"
    "               \"right\" : 32,\r\n"
    "               \"top\" : 70\r\n"
    "            }\r\n"
    "         ],\r\n"
    "         \"right\" : 210,\r\n"
    "         \"top\" : 20\r\n"
    "      },\r\n"
    "      {\r\n"
    "         \"LineNum\" : 1,\r\n"
    "         \"bottom\" : 296,\r\n"
    "         \"colend\" : 1,\r\n"
    "         \"colstart\" : 0,\r\n"
    "         \"left\" : 305,\r\n"
    "         \"line\" : [\r\n"
    "            {\r\n"
    "               \"bottom\" : 35,\r\n"
    "               \"char\" : [\r\n"
    "                  {\r\n"
    "                     \"bottom\" : 235,\r\n"
    "                     \"character\" : \"x\",\r\n"
    "                     \"left\" : 305,\r\n"
    "                     \"right\" : 325,\r\n"
    "                     \"top\" : 205\r\n"
    "                  }\r\n"
    "               ],\r\n"
    "               \"left\" : 5,\r\n"
    "               \"right\" : 25,\r\n"
    "               \"top\" : 5\r\n"
    "            }\r\n"
    "         ],\r\n"
    "         \"right\" : 396,\r\n"
    "         \"rowend\" : 1,\r\n"
    "         \"rowstart\" : 0,\r\n"
    "         \"top\" : 205\r\n"
    "      }\r\n"
    "   ],\r\n"
    "   \"nBlockNum\" : 2,\r\n"
    "   \"nHeight\" : 480,\r\n"
    "   \"nWidth\" : 640\r\n"
    "}\r\n"
    "\r\n";

// Text output is each line's characters followed by a lone '\r', the text block first and then the
// cell text. For code 100 the same path also goes to the export library with the table block kept
// whole.
TEST_F(OutputTest, TextOfFixedPageIsGoldenAndGoesToTheExportLibraryToo) {
    auto ctx = FixedPage();
    const std::string path = Path("out.txt");
    ASSERT_EQ(WriteContextResult(ctx.get(), path.c_str(), kFormatText), 0);
    EXPECT_EQ(kvtest::read_file(path), "ab\r\xB0\xA1\rx\r");
    ASSERT_EQ(fake::Backends().exports.size(), 1u);
    const fake::ExportCall& call = fake::Backends().exports[0];
    EXPECT_EQ(call.path, path);
    EXPECT_EQ(call.code, kFormatText);
    // A tableBlocks count of 1 means FlattenTables was not applied before the export call for this
    // code.
    EXPECT_EQ(call.tableBlocks, 1);  // unflattened
}

// Single-page JSON for this context matches kFixedJson byte for byte, and the JSON code never
// reaches the export library.
TEST_F(OutputTest, JsonOfFixedPageIsGolden) {
    auto ctx = FixedPage();
    const std::string path = Path("out.json");
    ASSERT_EQ(WriteContextResult(ctx.get(), path.c_str(), kFormatJson), 0);
    EXPECT_EQ(kvtest::read_file(path), std::string(kFixedJson));
    EXPECT_TRUE(fake::Backends().exports.empty());
}

// The list form wraps every page in a "Page" array, and its blocks carry no BlockType or
// row/column keys. Its nBlockNum differs from the single-page writer.
TEST_F(OutputTest, PageListJsonHoldsEachPageWithoutTypeOrSpanKeys) {
    auto first = FixedPage();
    Spage* second = PageOf({TextLine({'q'}, 3, 4)}, 1);
    // Linking the second page through next is what makes WritePagesResult emit two entries.
    first->page->next = second;
    const std::string path = Path("list.json");
    ASSERT_EQ(WritePagesResult(first->page, path.c_str(), kFormatJson), 0);
    Json::Value root;
    std::ifstream in(path, std::ios::binary);
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, &errors)) << errors;
    ASSERT_EQ(root.getMemberNames(), std::vector<std::string>{"Page"});
    ASSERT_EQ(root["Page"].size(), 2u);
    const Json::Value& p0 = root["Page"][0];
    // The list writer reports blockCount, which counts the image block, giving 3 here. The
    // single-page writer reports blockCount - 1 for the same page, giving 2.
    EXPECT_EQ(p0["nBlockNum"].asInt(), 3);  // the block count itself
    ASSERT_EQ(p0["Block"].size(), 2u);
    EXPECT_EQ(p0["Block"][0].getMemberNames(),
              (std::vector<std::string>{"LineNum", "bottom", "left", "line", "right", "top"}));
    EXPECT_EQ(p0["Block"][1].getMemberNames(), p0["Block"][0].getMemberNames());
    const Json::Value& p1 = root["Page"][1];
    EXPECT_EQ(p1["nBlockNum"].asInt(), 1);
    ASSERT_EQ(p1["Block"].size(), 1u);
    // The second page was built with vertical set to 1, yet its character still comes out as a
    // plain "q".
    EXPECT_EQ(p1["Block"][0]["line"][0]["char"][0]["character"].asString(), "q");
}

TEST_F(OutputTest, JsonReadsBackToTheSamePage) {
    auto ctx = FixedPage();
    const std::string path = Path("back.json");
    // WriteJsonFromContext is called directly here, not through the format dispatch, and must give
    // the same structure.
    ASSERT_EQ(WriteJsonFromContext(ctx.get(), path.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    Json::Value root;
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, &errors)) << errors;
    const Spage* page = ctx->page;
    EXPECT_EQ(root["nWidth"].asInt(), page->width);
    EXPECT_EQ(root["nHeight"].asInt(), page->height);
    // The fixed page has 3 blocks (text, table, image), so 2 is expected. The empty-page test
    // shows the same rule giving -1 for 0 blocks.
    EXPECT_EQ(root["nBlockNum"].asInt(), page->blockCount - 1);
    // Walk the text blocks (cells of a table in cell order) beside the JSON.
    std::vector<const TextBlock*> texts;
    // Table cells contribute their content blocks in cell order, skipping empty cells, and image
    // blocks contribute nothing. This is the order the JSON "Block" array follows.
    for (int32_t i = 0; i < page->blockCount; ++i) {
        const PageBlock& b = page->blocks[i];
        if (b.type == kBlockText) texts.push_back(static_cast<const TextBlock*>(b.object));
        if (b.type == kBlockTable) {
            const auto* t = static_cast<const TableBlock*>(b.object);
            for (int32_t c = 0; c < t->cellCount; ++c)
                if (t->cells[c].content) texts.push_back(t->cells[c].content);
        }
    }
    ASSERT_EQ(root["Block"].size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const Json::Value& block = root["Block"][static_cast<Json::ArrayIndex>(i)];
        const TextBlock& tb = *texts[i];
        EXPECT_EQ(block["left"].asInt(), tb.left);
        EXPECT_EQ(block["top"].asInt(), tb.top);
        // The JSON right and bottom edges are exclusive, left plus width. For the text block that
        // is 10 + 200 = 210.
        EXPECT_EQ(block["right"].asInt(), tb.left + tb.width);
        EXPECT_EQ(block["bottom"].asInt(), tb.top + tb.height);
        EXPECT_EQ(block["LineNum"].asInt(), tb.lineCount);
        // The characters, each line closed by a carriage return, give back
        // the block's text byte for byte.
        std::string text;
        // Closing each line with '\r' mirrors the text writer, so tb.text is expected to use bare
        // carriage returns between lines.
        for (const Json::Value& line : block["line"]) {
            for (const Json::Value& ch : line["char"]) text += ch["character"].asString();
            text += '\r';
        }
        EXPECT_EQ(text, std::string(tb.text));
    }
}

// The glyph value 0x8020 is written as a one-byte space, while the 'k' that follows keeps its own
// character entry.
TEST_F(OutputTest, UnrecognisedGlyphIsOneCharacterByteInJson) {
    Spage* page = PageOf({TextLine({0x8020, 'k'}, 3, 4)});
    const Json::Value root = JsonOfPage(page);
    const Json::Value& chars = root["Block"][0]["line"][0]["char"];
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0]["character"].asString(), " ");
    EXPECT_EQ(chars[1]["character"].asString(), "k");
    DeletePage(page);
}

TEST_F(OutputTest, EmptyCollectionsAndLinesWithoutCharacters) {
    // A page without text has a null "Block".
    auto empty = NewContext(30, 40);
    // A context without text results still builds a page, with no blocks at all.
    ASSERT_EQ(BuildPage(empty.get()), 0);
    const Json::Value none = JsonOfPage(empty->page);
    EXPECT_TRUE(none["Block"].isNull());
    // A blockCount of 0 minus one gives -1.
    EXPECT_EQ(none["nBlockNum"].asInt(), -1);

    // A line without characters takes the rectangle of the last character
    // entry of the document (zero before any) and its "char" is null until a
    // character collection has been stored, an empty array afterwards.
    Spage* page = PageOf({TextLine({}, 0, 0), TextLine({'m'}, 7, 8), TextLine({}, 0, 0)});
    const Json::Value root = JsonOfPage(page);
    const Json::Value& lines = root["Block"][0]["line"];
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["right"].asInt(), 0);
    EXPECT_TRUE(lines[0]["char"].isNull());
    EXPECT_EQ(lines[1]["left"].asInt(), 7);
    EXPECT_EQ(lines[2]["left"].asInt(), 7);
    EXPECT_EQ(lines[2]["right"].asInt(), 27);
    EXPECT_TRUE(lines[2]["char"].isArray());
    EXPECT_EQ(lines[2]["char"].size(), 0u);
    DeletePage(page);
}

// StyledJson is compared against jsoncpp's deprecated StyledWriter on escapes, negative numbers,
// null, empty array and object, arrays of objects and a 30-element array long enough to leave the
// single-line form.
TEST_F(OutputTest, StyledLayoutIsJsoncppsClassicOne) {
    Json::Value root;
    root["text"] = "quote \" backslash \\ tab \t newline \n bell \x07 slash /";
    root["n"] = -12;
    root["empty"] = Json::Value(Json::arrayValue);
    root["nothing"] = Json::Value();
    root["object"] = Json::Value(Json::objectValue);
    Json::Value item;
    item["k"] = 1;
    item["list"].append(1);
    item["list"].append("two");
    root["items"].append(item);
    root["items"].append(item);
    Json::Value wide;
    for (int i = 0; i < 30; ++i) wide.append(i);
    root["wide"] = wide;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter classic;
    const std::string expected = classic.write(root);
#pragma GCC diagnostic pop
    EXPECT_EQ(StyledJson(root), expected);
    EXPECT_EQ(StyledJson(JsonOfPage(FixedPage()->page)).find("\\u"), std::string::npos);
}

// DispatchCase describes one row of the table below: the format code, whether the list writer is
// used, the output name, and what each backend should see.
struct DispatchCase {
    int32_t code;
    bool pageList;
    const char* outName;
    const char* textFile;    // written text file, or null
    const char* jsonFile;    // written JSON file, or null
    const char* exportName;  // path handed to the export library, or null
    // The code the export library receives, which is 0 for the document formats.
    int32_t exportCode;
    // This count tells flattened calls (0) apart from calls that keep the table (1).
    int exportTables;  // table blocks the export library sees
    // The OFD writer is recorded separately for single contexts and page lists.
    bool ofd;
};

// The table lays out the routes. Code 100 writes text and exports only for a single context. Code
// 101 writes "<stem>.txt" and exports "<stem>.pdf" with code 0 and flattened tables. Code 200
// writes JSON, 300 reaches OFD, 0 exports flattened, and other codes export unflattened with their
// own code.
TEST_F(OutputTest, FormatCodesReachTheirWriters) {
    const DispatchCase cases[] = {
        {100, false, "a.txt", "a.txt", nullptr, "a.txt", 100, 1, false},
        {100, true, "a.txt", "a.txt", nullptr, nullptr, 0, 0, false},
        {101, false, "b.txt", "b.txt", nullptr, "b.pdf", 0, 0, false},
        {101, true, "b.doc", "b.txt", nullptr, "b.pdf", 0, 0, false},
        {101, false, "c.docx", "c.txt", nullptr, "c.pdf", 0, 0, false},
        // A name without an extension keeps every character.
        {101, false, "ab", "ab.txt", nullptr, "ab.pdf", 0, 0, false},
        {101, true, "ab", "ab.txt", nullptr, "ab.pdf", 0, 0, false},
        {200, false, "d.json", nullptr, "d.json", nullptr, 0, 0, false},
        {200, true, "d.json", nullptr, "d.json", nullptr, 0, 0, false},
        {300, false, "e.ofd", nullptr, nullptr, nullptr, 0, 0, true},
        {300, true, "e.ofd", nullptr, nullptr, nullptr, 0, 0, true},
        {0, false, "f.pdf", nullptr, nullptr, "f.pdf", 0, 0, false},
        {0, true, "f.pdf", nullptr, nullptr, "f.pdf", 0, 0, false},
        {7, false, "g.xls", nullptr, nullptr, "g.xls", 7, 1, false},
        {7, true, "g.xls", nullptr, nullptr, "g.xls", 7, 1, false},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + (c.pageList ? " list " : " single ") + c.outName);
        // Each case starts from reset fakes and an empty directory, because the file count and the
        // recorded calls would otherwise carry over from earlier cases.
        fake::ResetAll();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        auto ctx = FixedPage();
        const std::string out = Path(c.outName);
        if (c.pageList) {
            EXPECT_EQ(WritePagesResult(ctx->page, out.c_str(), c.code), 0);
        } else {
            EXPECT_EQ(WriteContextResult(ctx.get(), out.c_str(), c.code), 0);
        }
        size_t expectedFiles = 0;
        if (c.textFile != nullptr) {
            ++expectedFiles;
            EXPECT_EQ(kvtest::read_file(Path(c.textFile)), "ab\r\xB0\xA1\rx\r");
        }
        if (c.jsonFile != nullptr) {
            ++expectedFiles;
            const std::string json = kvtest::read_file(Path(c.jsonFile));
            // The first 12 bytes are enough to tell a list file ("Page" key) from a single-page
            // file ("Block" key) in the classic layout.
            EXPECT_EQ(json.substr(0, 12), c.pageList ? "{\r\n   \"Page\"" : "{\r\n   \"Block");
        }
        // The count shows that only the text and JSON files appear on disk. The export and OFD
        // fakes record their paths without creating files.
        EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_),
                                                    std::filesystem::directory_iterator())),
                  expectedFiles);
        const auto& exports = fake::Backends().exports;
        if (c.exportName != nullptr) {
            ASSERT_EQ(exports.size(), 1u);
            EXPECT_EQ(exports[0].path, Path(c.exportName));
            EXPECT_EQ(exports[0].code, c.exportCode);
            EXPECT_EQ(exports[0].tableBlocks, c.exportTables);
            // Flattening turns the one-cell table into a second text block, so flattened exports
            // see 2 text blocks and unflattened ones see 1.
            EXPECT_EQ(exports[0].textBlocks, c.exportTables == 0 ? 2 : 1);
        } else {
            EXPECT_TRUE(exports.empty());
        }
        const auto& ofd =
            c.pageList ? fake::Backends().ofdPagesPaths : fake::Backends().ofdContextPaths;
        EXPECT_EQ(ofd.size(), c.ofd ? 1u : 0u);
    }
}

// The writer's result in a child process whose files may not grow beyond a
// few bytes, as on a full disk.
int ResultOnAFullDisk(const std::function<int()>& write) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4, 4};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(-write());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 1;
    return -WEXITSTATUS(status);
}

TEST_F(OutputTest, WritesCutShortAreReported) {
    // These are the codes that write files of their own, so each must report a write that is cut
    // short. Both the context and page-list entry points are checked.
    for (const int32_t code : {kFormatText, kFormatJson, kFormatTextAndDocument}) {
        SCOPED_TRACE(code);
        // For code 101 the writer derives its own ".txt" name from this path, so it is the file it
        // writes that hits the limit.
        const std::string out = Path("full" + std::to_string(code) + ".txt");
        EXPECT_EQ(ResultOnAFullDisk([&] {
                      auto ctx = FixedPage();
                      return WriteContextResult(ctx.get(), out.c_str(), code);
                  }),
                  kOutputWriteFailed);
        EXPECT_EQ(ResultOnAFullDisk([&] {
                      auto ctx = FixedPage();
                      return WritePagesResult(ctx->page, out.c_str(), code);
                  }),
                  kOutputWriteFailed);
    }
    // A file that cannot be opened at all.
    auto ctx = FixedPage();
    EXPECT_EQ(WriteContextResult(ctx.get(), Path("missing/a.txt").c_str(), kFormatText),
              kOutputWriteFailed);
    EXPECT_EQ(WritePagesResult(ctx->page, Path("missing/a.json").c_str(), kFormatJson),
              kOutputWriteFailed);
}

TEST_F(OutputTest, PathsOverTheLimitAreRefusedNotShortened) {
    // 255 characters fit; the files of format 101 add ".txt" and ".pdf".
    const std::string folder = Path(std::string(200, 'f'));
    std::filesystem::create_directory(folder);
    const auto pathOf = [&folder](size_t length) {
        return folder + "/" + std::string(length - folder.size() - 1, 'n');
    };
    struct Case {
        size_t length;
        int32_t code;
        int result;
    };
    // With code 101 a 251-character name gains ".txt" or ".pdf" and reaches 255, which fits. At
    // 252 it would reach 256 and is refused as a whole.
    const Case cases[] = {
        {255, kFormatText, kOutputOk},
        {256, kFormatText, kOutputMissing},
        {300, kFormatJson, kOutputMissing},
        {251, kFormatTextAndDocument, kOutputOk},
        {252, kFormatTextAndDocument, kOutputMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + " code " + std::to_string(c.code));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        auto ctx = FixedPage();
        // OutputPathsFit must agree with what the writer then does, and a refused path leaves the
        // folder empty instead of producing a shortened file name.
        EXPECT_EQ(OutputPathsFit(pathOf(c.length).c_str(), c.code), c.result == kOutputOk);
        EXPECT_EQ(WriteContextResult(ctx.get(), pathOf(c.length).c_str(), c.code), c.result);
        const bool empty = std::filesystem::is_empty(folder);
        EXPECT_EQ(empty, c.result != kOutputOk);
    }
}

TEST_F(OutputTest, ContextWithoutPageWritesNothing) {
    auto ctx = NewContext(10, 10);
    const std::string path = Path("none.txt");
    // A null context gives -2, and a context not yet built into a page gives -1100. Neither
    // creates the file or calls the export library.
    EXPECT_EQ(WriteContextResult(nullptr, path.c_str(), kFormatText), -2);
    EXPECT_EQ(WriteContextResult(ctx.get(), path.c_str(), kFormatText), -1100);
    EXPECT_EQ(WriteTextFromContext(ctx.get(), path.c_str()), -1100);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(fake::Backends().exports.empty());
}

TEST_F(OutputTest, TextWriterEmptiesAnExistingFile) {
    const std::string path = Path("old.txt");
    std::ofstream(path) << "old contents";
    // With no pages the text writer still opens the path, which empties the existing file, and it
    // reports success.
    EXPECT_EQ(WritePagesResult(nullptr, path.c_str(), kFormatText), 0);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

// FlattenTables puts the table's cell TextBlock into the table's slot as the same object, leaving
// its character indexes unchanged. The empty second cell adds nothing, so blockCount stays 3.
TEST_F(OutputTest, FlattenTablesPutsCellTextInPlaceOfTables) {
    auto ctx = FixedPage();
    Spage* page = ctx->page;
    const TextBlock* cellText =
        static_cast<const TableBlock*>(page->blocks[1].object)->cells[0].content;
    const int32_t firstIndex = cellText->charIndexes[0];
    FlattenTables(page);
    ASSERT_EQ(page->blockCount, 3);
    EXPECT_EQ(page->blocks[0].type, kBlockText);
    ASSERT_EQ(page->blocks[1].type, kBlockText);
    EXPECT_EQ(page->blocks[1].object, cellText);
    EXPECT_EQ(cellText->charIndexes[0], firstIndex);
    EXPECT_EQ(page->blocks[2].type, kBlockImage);
}

TEST_F(OutputTest, ContextToStringGathersTextIncludingCells) {
    // The non-null value shows that a null context resets both outputs, to null and 0.
    char* text = reinterpret_cast<char*>(1);
    int32_t length = -1;
    EXPECT_EQ(ContextToString(nullptr, &text, &length), -2);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0);

    auto fixed = FixedPage();
    ASSERT_EQ(ContextToString(fixed.get(), &text, &length), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "ab\r\xB0\xA1\rx\r");
    // "ab\r" is 3 bytes, the GB character plus '\r' is 3, and "x\r" is 2, giving a length of 8
    // without the terminator. The caller releases the buffer with free.
    EXPECT_EQ(length, 8);
    std::free(text);

    // Text only in table cells.
    auto cellsOnly = FixedPage();
    // The text block is released and its slot marked empty, so only the table cell's text is left
    // to gather.
    ReleaseBlock(cellsOnly->page->blocks[0].type, cellsOnly->page->blocks[0].object);
    cellsOnly->page->blocks[0] = {kBlockEmpty, nullptr};
    ASSERT_EQ(ContextToString(cellsOnly.get(), &text, &length), 0);
    EXPECT_EQ(std::string(text), "x\r");
    std::free(text);

    auto blank = NewContext(10, 10);
    // Without a page the call fails with -1100. Once a page without any text is built it succeeds
    // with a null buffer and length 0.
    EXPECT_EQ(ContextToString(blank.get(), &text, &length), -1100);
    ASSERT_EQ(BuildPage(blank.get()), 0);
    EXPECT_EQ(ContextToString(blank.get(), &text, &length), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0);
}

}  // namespace
