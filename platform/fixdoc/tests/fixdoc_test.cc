// libfixdoc.so through its exports: the package it writes (read back with
// libxml2 and libzip against the structure GB/T 33190 gives), page count and
// image extraction of its own and of other producers' packages, and the
// refusals.
#include "fixdoc/fixdoc.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "kvtest/fifo_reader.h"
#include "ofd_test_files.h"

// Tests drive the library only through its exported C functions, with no access to its internals.
// A DocumentBuilder keeps the strings and arrays that an OfdDocument points into, and
// LibOfdMakeOfd writes that document. Unzip and the namespace-aware XML helpers then check each
// part of the written package. Read tests instead build packages by hand with ofdtest::MakeZip and
// compare the page counts, return codes, reported names and files left on disk. Build must follow
// the last AddPage, because only Build points each page at its finished item array.
extern char** environ;
extern "C" int fixdoc_header_c_check();

namespace {

using kvtest::TempDir;
using ofdtest::Wide;

// Children and Root compare each element's namespace href with this string, so an element without
// this namespace is never matched, even when its local name fits.
constexpr const char* kNs = "http://www.ofdspec.org/2016";
// 25.4 mm per inch over 300 dots per inch gives about 0.0847 mm per pixel; for example 2480 px
// becomes 209.973 mm, written as 209.97.
constexpr double kMmPerPixel = 25.4 / 300;

// Owns the strings and arrays of an OfdDocument.
class DocumentBuilder {
public:
    // One character box as a caller gives it, in pixels; AddPage converts the box to millimetres.
    struct Item {
        std::string text;
        int left, top, width, height;  // pixels at 300 dpi
    };
    // Each string is held through a unique_ptr, so the pointer from data() stays valid when
    // images_ or texts_ grow and move their elements. An empty imagePath leaves the page's
    // imagePath null.
    void AddPage(int widthPx, int heightPx, const std::string& imagePath,
                 const std::vector<Item>& items) {
        // The items pointer and item count start as null and 0; Build fills them once the item
        // vector of every page is final.
        pages_.push_back({widthPx * kMmPerPixel, heightPx * kMmPerPixel, nullptr, nullptr, 0, 0});
        images_.push_back(std::make_unique<std::u16string>(Wide(imagePath)));
        if (!imagePath.empty()) pages_.back().imagePath = images_.back()->data();
        // items_ is indexed in step with pages_, so page p's items are items_[p].
        auto& owned = items_.emplace_back();
        for (const Item& item : items) {
            texts_.push_back(std::make_unique<std::u16string>(Wide(item.text)));
            // Every item shares font_, which is why the package should hold exactly one Font. The
            // colour {0,0,0,255} reads back as FillColor Value "0 0 0" and Alpha "255".
            owned.push_back({texts_.back()->data(),
                             item.left * kMmPerPixel,
                             item.top * kMmPerPixel,
                             item.width * kMmPerPixel,
                             item.height * kMmPerPixel,
                             font_.data(),
                             {0, 0, 0, 255}});
        }
    }
    // Returns a pointer to the member document_, so the builder must outlive every use of the
    // result. Calling Build again resets the items pointer and item count of every page.
    OfdDocument* Build() {
        for (size_t p = 0; p < pages_.size(); ++p) {
            pages_[p].items = items_[p].data();
            pages_[p].itemCount = static_cast<int64_t>(items_[p].size());
        }
        // pageCount comes from pages_.size(), so a test that sets it to 0 in the returned struct
        // leaves the builder's own vectors unchanged.
        document_ = {header_, pages_.data(), static_cast<int64_t>(pages_.size()), {0, 0}, &kind_};
        return &document_;
    }
    std::vector<OfdPage>& pages() { return pages_; }

private:
    char header_[28] = {};
    int32_t kind_ = 2;
    // A single font name used by every text item.
    std::u16string font_ = u"simsun";
    std::vector<OfdPage> pages_;
    // Built with unique_ptr so the character data keeps its address while the vectors reallocate.
    std::vector<std::unique_ptr<std::u16string>> images_, texts_;
    // Inner vectors can still reallocate while items are added, which is why Build, not AddPage,
    // takes their data() pointers.
    std::vector<std::vector<OfdTextItem>> items_;
    OfdDocument document_{};
};

// The entries of a zip archive on disk.
std::map<std::string, std::string> Unzip(const std::string& path) {
    // When the archive cannot be opened the map comes back empty. Later operator[] lookups then
    // give empty strings, Parse gives null, and the ASSERTs on Root fail instead of crashing.
    std::map<std::string, std::string> entries;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
    if (!archive) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // The buffer is sized from the stored entry's uncompressed size, so each entry is read
        // whole in one zip_fread.
        std::string bytes(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        // Keys are the full stored names, such as "Doc_0/Res/Image_0.jpg".
        entries[stat.name] = bytes;
    }
    zip_close(archive);
    return entries;
}

struct XmlDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Xml = std::unique_ptr<xmlDoc, XmlDeleter>;

// XML_PARSE_NONET stops libxml2 from fetching anything over the network. Input that does not parse
// gives an empty Xml.
Xml Parse(const std::string& bytes) {
    return Xml(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                             XML_PARSE_NONET));
}

// Children of `parent` named `name` in the OFD namespace.
std::vector<xmlNode*> Children(const xmlNode* parent, const char* name) {
    std::vector<xmlNode*> found;
    // Only direct children are searched, and a null parent gives an empty result. Chains such as
    // Child(Child(x, "A"), "B") therefore end in nullptr rather than a crash.
    for (xmlNode* c = parent ? parent->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && std::strcmp((const char*)c->name, name) == 0 && c->ns &&
            std::strcmp((const char*)c->ns->href, kNs) == 0)
            found.push_back(c);
    return found;
}

// The first match in document order, or nullptr.
xmlNode* Child(const xmlNode* parent, const char* name) {
    auto found = Children(parent, name);
    return found.empty() ? nullptr : found.front();
}

// The two placeholder strings keep a missing element apart from a missing attribute in failure
// messages. The TextCode Y check relies on "<absent>".
std::string Attr(const xmlNode* node, const char* name) {
    if (!node) return "<no node>";
    xmlChar* value = xmlGetProp(node, (const xmlChar*)name);
    if (!value) return "<absent>";
    std::string text((const char*)value);
    xmlFree(value);
    return text;
}

std::string Text(const xmlNode* node) {
    if (!node) return "<no node>";
    // xmlNodeGetContent joins all descendant text with entities decoded, so an escaped "&<"
    // compares equal to the plain string.
    xmlChar* value = xmlNodeGetContent(node);
    std::string text(value ? (const char*)value : "");
    xmlFree(value);
    return text;
}

xmlNode* Root(const Xml& doc, const char* name) {
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    // Both the local name and the namespace must match, otherwise the result is null.
    if (!root || std::strcmp((const char*)root->name, name) != 0 || !root->ns ||
        std::strcmp((const char*)root->ns->href, kNs) != 0)
        return nullptr;
    return root;
}

// Every ID attribute in a document.
void CollectIds(const xmlNode* node, std::vector<long>* ids) {
    // Walks node and its siblings and recurses into each element's children. std::stol throws on a
    // non-numeric ID, which fails the test. Duplicates are kept so that the later set comparison
    // can find them.
    for (const xmlNode* c = node; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (xmlHasProp(c, (const xmlChar*)"ID")) ids->push_back(std::stol(Attr(c, "ID")));
        CollectIds(c->children, ids);
    }
}

class FixdocWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        jpeg_ = ofdtest::MakeJpeg(62, 88);
        // The image file must exist before AddPage is called, because page 0 names it as its scan.
        kvtest::write_text(dir_.file("page0.jpg"), jpeg_);
        // An A4 scan at 300 dpi with three characters on one line, and a page
        // without an image (as a buffer request gives).
        builder_.AddPage(2480, 3508, dir_.file("page0.jpg"),
                         {{"中", 30, 60, 30, 30}, {"文", 62, 60, 31, 30}, {"A", 100, 61, 18, 28}});
        // The text "&<" has to be escaped in TextCode; the second page's check reads it back
        // decoded.
        builder_.AddPage(1000, 500, "", {{"&<", 10, 10, 20, 20}});
    }
    TempDir dir_;
    std::string jpeg_;
    DocumentBuilder builder_;
};

TEST_F(FixdocWriteTest, PackageHoldsEveryRequiredPartAndElement) {
    const std::string out = dir_.file("out.ofd");
    // A successful write returns OFD_WRITTEN, a code distinct from the OFD_OK that the read
    // functions return.
    ASSERT_EQ(LibOfdMakeOfd(builder_.Build(), Wide(out).c_str()), OFD_WRITTEN);
    auto entries = Unzip(out);
    // Exactly one image part is expected, because page 1 has no imagePath.
    for (const char* name : {"OFD.xml", "Doc_0/Document.xml", "Doc_0/PublicRes.xml",
                             "Doc_0/DocumentRes.xml", "Doc_0/Pages/Page_0/Content.xml",
                             "Doc_0/Pages/Page_1/Content.xml", "Doc_0/Res/Image_0.jpg"})
        ASSERT_EQ(entries.count(name), 1u) << name;
    // The stored image must be byte for byte the JPEG that was given.
    EXPECT_EQ(entries["Doc_0/Res/Image_0.jpg"], jpeg_);

    Xml ofdXml = Parse(entries["OFD.xml"]);
    xmlNode* ofd = Root(ofdXml, "OFD");
    ASSERT_NE(ofd, nullptr);
    EXPECT_EQ(Attr(ofd, "Version"), "1.0");
    EXPECT_EQ(Attr(ofd, "DocType"), "OFD");
    xmlNode* body = Child(ofd, "DocBody");
    xmlNode* info = Child(body, "DocInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(Text(Child(info, "DocID")).size(), 32u);
    EXPECT_EQ(Text(Child(info, "CreationDate")).size(), 10u);
    // CT_DocInfo is a sequence: DocID ... CreationDate ... Creator.
    std::vector<std::string> order;
    // Every child node is listed, text nodes included, so this also requires that no whitespace
    // appears between the elements.
    for (xmlNode* c = info->children; c; c = c->next) order.push_back((const char*)c->name);
    EXPECT_EQ(order, (std::vector<std::string>{"DocID", "CreationDate", "Creator"}));
    EXPECT_EQ(Text(Child(body, "DocRoot")), "Doc_0/Document.xml");

    Xml documentXml = Parse(entries["Doc_0/Document.xml"]);
    xmlNode* document = Root(documentXml, "Document");
    ASSERT_NE(document, nullptr);
    xmlNode* common = Child(document, "CommonData");
    // 2480 px gives 209.973 mm, printed as 209.97, and 3508 px gives 297.0107 mm, printed as
    // 297.01.
    EXPECT_EQ(Text(Child(Child(common, "PageArea"), "PhysicalBox")), "0 0 209.97 297.01");
    EXPECT_EQ(Text(Child(common, "PublicRes")), "PublicRes.xml");
    EXPECT_EQ(Text(Child(common, "DocumentRes")), "DocumentRes.xml");
    // The page references must follow the order of the pages in the OfdDocument.
    auto pageRefs = Children(Child(document, "Pages"), "Page");
    ASSERT_EQ(pageRefs.size(), 2u);
    EXPECT_EQ(Attr(pageRefs[0], "BaseLoc"), "Pages/Page_0/Content.xml");
    EXPECT_EQ(Attr(pageRefs[1], "BaseLoc"), "Pages/Page_1/Content.xml");

    Xml documentRes = Parse(entries["Doc_0/DocumentRes.xml"]);
    xmlNode* res = Root(documentRes, "Res");
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(Attr(res, "BaseLoc"), "Res");
    auto medias = Children(Child(res, "MultiMedias"), "MultiMedia");
    ASSERT_EQ(medias.size(), 1u);
    EXPECT_EQ(Attr(medias[0], "Type"), "Image");
    EXPECT_EQ(Attr(medias[0], "Format"), "JPEG");
    EXPECT_EQ(Text(Child(medias[0], "MediaFile")), "Image_0.jpg");

    Xml publicRes = Parse(entries["Doc_0/PublicRes.xml"]);
    auto fonts = Children(Child(Root(publicRes, "Res"), "Fonts"), "Font");
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(Attr(fonts[0], "FontName"), "simsun");

    Xml page0 = Parse(entries["Doc_0/Pages/Page_0/Content.xml"]);
    xmlNode* page = Root(page0, "Page");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(Child(Child(page, "Area"), "PhysicalBox")), "0 0 209.97 297.01");
    auto layers = Children(Child(page, "Content"), "Layer");
    ASSERT_EQ(layers.size(), 2u);
    xmlNode* image = Child(layers[0], "ImageObject");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Attr(image, "Boundary"), "0 0 209.97 297.01");
    // The CTM scales the image's unit square to the full page in millimetres.
    EXPECT_EQ(Attr(image, "CTM"), "209.97 0 0 297.01 0 0");
    // This ID links the page's image object to the one MultiMedia entry in DocumentRes.xml.
    EXPECT_EQ(Attr(image, "ResourceID"), Attr(medias[0], "ID"));
    // The image layer comes first and the text layer second, so the text is drawn over the scan.
    auto texts = Children(layers[1], "TextObject");
    ASSERT_EQ(texts.size(), 3u);
    const char* expected[] = {"中", "文", "A"};
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(Text(Child(texts[i], "TextCode")), expected[i]);
        EXPECT_EQ(Attr(texts[i], "Font"), Attr(fonts[0], "ID"));
        EXPECT_NE(Attr(Child(texts[i], "TextCode"), "Y"), "<absent>");
        EXPECT_EQ(Attr(Child(texts[i], "FillColor"), "Value"), "0 0 0");
        EXPECT_EQ(Attr(Child(texts[i], "FillColor"), "Alpha"), "255");
    }
    // 30 pixels at 300 dpi are 2.54 mm.
    EXPECT_EQ(Attr(texts[0], "Boundary"), "2.54 5.08 2.54 2.54");
    // Size is the 2.54 mm of a 30 px box.
    EXPECT_EQ(Attr(texts[0], "Size"), "2.54");

    Xml page1 = Parse(entries["Doc_0/Pages/Page_1/Content.xml"]);
    auto layers1 = Children(Child(Root(page1, "Page"), "Content"), "Layer");
    ASSERT_EQ(layers1.size(), 1u);
    // A page without an image gets a single layer with no ImageObject.
    EXPECT_EQ(Child(layers1[0], "ImageObject"), nullptr);
    EXPECT_EQ(Text(Child(Child(layers1[0], "TextObject"), "TextCode")), "&<");

    // IDs are unique over the document and MaxUnitID is the largest.
    std::vector<long> ids;
    // OFD.xml is left out; the IDs of the five parts under Doc_0 must not collide.
    for (const auto& doc : {&documentXml, &documentRes, &publicRes, &page0, &page1})
        CollectIds(xmlDocGetRootElement(doc->get()), &ids);
    EXPECT_EQ(std::set<long>(ids.begin(), ids.end()).size(), ids.size());
    // MaxUnitID must equal the highest ID actually used, not merely bound it.
    EXPECT_EQ(std::stol(Text(Child(common, "MaxUnitID"))),
              *std::max_element(ids.begin(), ids.end()));
}

TEST_F(FixdocWriteTest, OpensAgainWithPageCountAndImages) {
    const std::string out = dir_.file("out.ofd");
    ASSERT_EQ(LibOfdMakeOfd(builder_.Build(), Wide(out).c_str()), OFD_WRITTEN);
    EXPECT_EQ(LibOfdPageCount(Wide(out).c_str()), 2);

    const std::string folder = dir_.file("ofdimg");
    std::filesystem::create_directory(folder);
    char16_t name[OFD_IMAGE_NAME_CHARS];
    // The folder has to exist before the call; the image is written inside it under the reported
    // name.
    ASSERT_EQ(LibOfdExtractPageImage(Wide(out).c_str(), Wide(folder).c_str(), 0, name), OFD_OK);
    EXPECT_EQ(std::u16string(name), u"Image_0.jpg");
    EXPECT_EQ(kvtest::read_file(folder + "/Image_0.jpg"), jpeg_);

    struct Case {
        int64_t index;
        int code;
    } cases[] = {{1, OFD_NO_IMAGE}, {2, OFD_BAD_ARGUMENT}, {-1, OFD_BAD_ARGUMENT}};
    for (const Case& c : cases) {
        // Set to a non-empty value first, so the next check proves that a failure clears the name.
        name[0] = u'x';
        EXPECT_EQ(LibOfdExtractPageImage(Wide(out).c_str(), Wide(folder).c_str(), c.index, name),
                  c.code)
            << c.index;
        EXPECT_EQ(name[0], u'\0');
    }
    // None of the failed calls may leave a file behind, so only Image_0.jpg remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(FixdocWriteTest, BlankPageHasNoContent) {
    // A page without image and characters: its Content would need a layer.
    DocumentBuilder blank;
    blank.AddPage(1000, 500, "", {});
    const std::string out = dir_.file("blank.ofd");
    ASSERT_EQ(LibOfdMakeOfd(blank.Build(), Wide(out).c_str()), OFD_WRITTEN);
    auto entries = Unzip(out);
    Xml content = Parse(entries["Doc_0/Pages/Page_0/Content.xml"]);
    xmlNode* page = Root(content, "Page");
    ASSERT_NE(page, nullptr);
    EXPECT_NE(Child(Child(page, "Area"), "PhysicalBox"), nullptr);
    // No Content element is written, yet the page still counts toward the page total.
    EXPECT_EQ(Child(page, "Content"), nullptr);
    EXPECT_EQ(LibOfdPageCount(Wide(out).c_str()), 1);
}

// Points one page at another image; the name lives until the next call.
void SetImagePath(OfdDocument* d, int page, const std::string& path) {
    // The static string keeps the pointer valid after the lambda returns. Each call replaces the
    // earlier path, so only one page per document can use it.
    static std::u16string wide;
    wide = Wide(path);
    d->pages[page].imagePath = wide.data();
}

TEST_F(FixdocWriteTest, FailureLeavesThePathAsItWas) {
    kvtest::write_text(dir_.file("text.txt"), "not an image");
    struct Case {
        const char* what;
        void (*spoil)(OfdDocument*, const std::string& dir);
        int code;
    } cases[] = {
        {"no pages", [](OfdDocument* d, const std::string&) { d->pageCount = 0; },
         OFD_BAD_ARGUMENT},
        {"null pages", [](OfdDocument* d, const std::string&) { d->pages = nullptr; },
         OFD_BAD_ARGUMENT},
        {"negative items", [](OfdDocument* d, const std::string&) { d->pages[1].itemCount = -1; },
         OFD_BAD_ARGUMENT},
        {"null items", [](OfdDocument* d, const std::string&) { d->pages[1].items = nullptr; },
         OFD_BAD_ARGUMENT},
        {"nan width", [](OfdDocument* d, const std::string&) { d->pages[0].width = NAN; },
         OFD_BAD_ARGUMENT},
        {"zero height", [](OfdDocument* d, const std::string&) { d->pages[1].height = 0; },
         OFD_BAD_ARGUMENT},
        {"missing image",
         [](OfdDocument* d, const std::string& dir) { SetImagePath(d, 1, dir + "/absent.jpg"); },
         OFD_BAD_IMAGE},
        {"not an image",
         [](OfdDocument* d, const std::string& dir) { SetImagePath(d, 0, dir + "/text.txt"); },
         OFD_BAD_IMAGE},
    };
    const std::string out = dir_.file("old.ofd");
    for (const Case& c : cases) {
        // A fresh builder for each case, because each spoil alters the document it is given.
        DocumentBuilder builder;
        builder.AddPage(2480, 3508, dir_.file("page0.jpg"), {{"中", 30, 60, 30, 30}});
        builder.AddPage(100, 100, "", {{"a", 1, 1, 5, 5}});
        OfdDocument* document = builder.Build();
        // The spoil is applied after Build; calling Build again would reset items and itemCount.
        c.spoil(document, dir_.path().string());
        // The file is rewritten before each case, so each case shows on its own that a refused
        // write keeps the earlier content.
        kvtest::write_text(out, "old");
        EXPECT_EQ(LibOfdMakeOfd(document, Wide(out).c_str()), c.code) << c.what;
        EXPECT_EQ(kvtest::read_file(out), "old") << c.what;
    }
    // A null document, a null path and a path whose folder does not exist are all rejected, each
    // with its own code.
    EXPECT_EQ(LibOfdMakeOfd(nullptr, Wide(out).c_str()), OFD_BAD_ARGUMENT);
    EXPECT_EQ(LibOfdMakeOfd(builder_.Build(), nullptr), OFD_BAD_ARGUMENT);
    EXPECT_EQ(LibOfdMakeOfd(builder_.Build(), Wide(dir_.file("no/such/dir/x.ofd")).c_str()),
              OFD_WRITE_FAILED);
}

TEST_F(FixdocWriteTest, NeverWritesThroughALinkNorReplacesAFifo) {
    // The package's path and an extracted image's name: a link there is
    // refused and keeps pointing where it did, at a file left as it was.
    kvtest::write_text(dir_.file("precious"), "precious");
    const std::string link = dir_.file("link.ofd");
    std::filesystem::create_symlink(dir_.file("precious"), link);
    // The package path is a symlink to an existing file, and the write is refused.
    EXPECT_EQ(LibOfdMakeOfd(builder_.Build(), Wide(link).c_str()), OFD_WRITE_FAILED);
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    const std::string out = dir_.file("out.ofd");
    ASSERT_EQ(LibOfdMakeOfd(builder_.Build(), Wide(out).c_str()), OFD_WRITTEN);
    const std::string folder = dir_.file("ofdimg");
    std::filesystem::create_directory(folder);
    // The link sits exactly where extraction would write Image_0.jpg.
    std::filesystem::create_symlink(dir_.file("precious"), folder + "/Image_0.jpg");
    char16_t name[OFD_IMAGE_NAME_CHARS];
    EXPECT_EQ(LibOfdExtractPageImage(Wide(out).c_str(), Wide(folder).c_str(), 0, name),
              OFD_WRITE_FAILED);
    EXPECT_EQ(kvtest::read_file(dir_.file("precious")), "precious");

    // A FIFO being read gets the package and stays a FIFO.
    const std::string fifo = dir_.file("fifo.ofd");
    // Mode 0600 restricts the FIFO to the test's own user.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader is set up before LibOfdMakeOfd writes into the FIFO; Finish returns the bytes it
    // received.
    kvtest::FifoReader reader(fifo);
    ASSERT_EQ(LibOfdMakeOfd(builder_.Build(), Wide(fifo).c_str()), OFD_WRITTEN);
    const std::string received = dir_.file("received.ofd");
    kvtest::write_text(received, reader.Finish());
    // The streamed bytes must form a complete package that reads back with both pages.
    EXPECT_EQ(LibOfdPageCount(Wide(received).c_str()), 2);
    // symlink_status inspects the path itself, so the FIFO must still be a FIFO and not a regular
    // file put in its place.
    EXPECT_EQ(std::filesystem::symlink_status(fifo).type(), std::filesystem::file_type::fifo);
}

// Parts of a package written by hand, as other producers lay them out.
const char* kOfdXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" "
    "Version=\"1.1\" DocType=\"OFD\"><ofd:DocBody><ofd:DocInfo><ofd:DocID>x</ofd:DocID>"
    "</ofd:DocInfo><ofd:DocRoot>/Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>";
// A Document with one page reference, a MaxUnitID of 9 and no PublicRes.
const char* kDocumentXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Document "
    "xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:CommonData><ofd:MaxUnitID>9</ofd:MaxUnitID>"
    "<ofd:PageArea><ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox></ofd:PageArea>"
    "<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes></ofd:CommonData><ofd:Pages>"
    "<ofd:Page ID=\"1\" BaseLoc=\"Pages/Page_0/Content.xml\"/></ofd:Pages></ofd:Document>";
// The image object sits in a PageBlock inside a layer, and the page names its own PageRes.xml;
// resourceId selects which resource the image points at.
std::string ContentXml(const std::string& resourceId) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Page "
           "xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:PageRes>PageRes.xml</ofd:PageRes>"
           "<ofd:Content><ofd:Layer ID=\"2\"><ofd:PageBlock ID=\"3\"><ofd:ImageObject ID=\"4\" "
           "Boundary=\"0 0 210 297\" ResourceID=\"" +
           resourceId + "\"/></ofd:PageBlock></ofd:Layer></ofd:Content></ofd:Page>";
}
// A resource part whose one MultiMedia has ID 7; baseLoc and mediaFile are varied to test how the
// location is resolved.
std::string ResXml(const std::string& baseLoc, const std::string& mediaFile) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ofd:Res "
           "xmlns:ofd=\"http://www.ofdspec.org/2016\" BaseLoc=\"" +
           baseLoc + "\"><ofd:MultiMedias><ofd:MultiMedia ID=\"7\" Type=\"Image\"><ofd:MediaFile>" +
           mediaFile + "</ofd:MediaFile></ofd:MultiMedia></ofd:MultiMedias></ofd:Res>";
}

TEST(FixdocReadTest, PackagesOfOtherProducersAndHostileOnes) {
    const std::string jpeg = ofdtest::MakeJpeg(16, 16);
    // DocumentRes names unused.jpg, so an image can only be found through the page's PageRes.
    auto package = [&](const std::string& pageRes, const std::string& resourceId) {
        return std::map<std::string, std::string>{
            {"OFD.xml", kOfdXml},
            {"Doc_0/Document.xml", kDocumentXml},
            {"Doc_0/DocumentRes.xml", ResXml("Res", "unused.jpg")},
            {"Doc_0/Pages/Page_0/Content.xml", ContentXml(resourceId)},
            {"Doc_0/Pages/Page_0/PageRes.xml", pageRes},
            {"Doc_0/Res/p1.jpg", jpeg},
            {"Doc_0/Res/a..jpg", jpeg},
            {"Doc_0/Res/name_of_sixteen.jpg", jpeg},
        };
    };
    // pages holds either the expected count or the error code that LibOfdPageCount should return.
    struct Case {
        const char* what;
        std::map<std::string, std::string> entries;
        int pages;
        int code;
        const char16_t* name;
    } cases[] = {
        {"absolute media location, page resources, image in a page block",
         package(ResXml("", "/Doc_0/Res/p1.jpg"), "7"), 1, OFD_OK, u"p1.jpg"},
        {"location relative to the resource folder", package(ResXml("../../Res", "p1.jpg"), "7"), 1,
         OFD_OK, u"p1.jpg"},
        {"media location climbing out of the package",
         package(ResXml("", "../../../../../../escape.jpg"), "7"), 1, OFD_REFUSED_NAME, u""},
        {"resource folder climbing out of the package",
         package(ResXml("../../../../..", "p1.jpg"), "7"), 1, OFD_REFUSED_NAME, u""},
        {"name holding two dots", package(ResXml("/Doc_0/Res", "a..jpg"), "7"), 1, OFD_REFUSED_NAME,
         u""},
        {"name that does not fit", package(ResXml("/Doc_0/Res", "name_of_sixteen.jpg"), "7"), 1,
         OFD_REFUSED_NAME, u""},
        {"media not in the archive", package(ResXml("/Doc_0/Res", "gone.jpg"), "7"), 1,
         OFD_NO_IMAGE, u""},
        {"unknown resource id", package(ResXml("/Doc_0/Res", "p1.jpg"), "8"), 1, OFD_NO_IMAGE, u""},
        {"resource id not a number", package(ResXml("/Doc_0/Res", "p1.jpg"), "7x"), 1, OFD_NO_IMAGE,
         u""},
        {"no document root",
         {{"OFD.xml",
           "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\"><ofd:DocBody/></ofd:OFD>"}},
         OFD_MALFORMED,
         OFD_MALFORMED,
         u""},
        {"entity declarations",
         {{"OFD.xml",
           "<?xml version=\"1.0\"?><!DOCTYPE OFD [<!ENTITY a \"Doc_0/Document.xml\">]>"
           "<OFD><DocBody><DocRoot>&a;</DocRoot></DocBody></OFD>"},
          {"Doc_0/Document.xml", kDocumentXml}},
         OFD_MALFORMED,
         OFD_MALFORMED,
         u""},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case keeps the file count below free of earlier output.
        TempDir dir;
        const std::string path = dir.file("in.ofd");
        kvtest::write_text(path, ofdtest::MakeZip(c.entries));
        // The folder is nested so that the recursive count also covers the folders above it.
        const std::string folder = dir.file("ofdimg/img");
        std::filesystem::create_directories(folder);
        EXPECT_EQ(LibOfdPageCount(Wide(path).c_str()), c.pages) << c.what;
        // Starts as "junk", so each failing case must clear the name.
        char16_t name[OFD_IMAGE_NAME_CHARS] = u"junk";
        EXPECT_EQ(LibOfdExtractPageImage(Wide(path).c_str(), Wide(folder).c_str(), 0, name), c.code)
            << c.what;
        EXPECT_EQ(std::u16string(name), c.name) << c.what;
        // Nothing but the extracted image anywhere in the test's folder.
        size_t files = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            files += e.is_regular_file() ? 1 : 0;
        // Two files are the input package and the extracted p1.jpg; one file is the package alone.
        EXPECT_EQ(files, c.code == OFD_OK ? 2u : 1u) << c.what;
        if (c.code == OFD_OK) {
            EXPECT_EQ(kvtest::read_file(folder + "/p1.jpg"), jpeg) << c.what;
        }
    }
}

TEST(FixdocReadTest, FilesThatAreNoPackage) {
    TempDir dir;
    // The first four bytes are a zip local header signature with no valid archive behind them.
    kvtest::write_text(dir.file("plain.ofd"), "PK\x03\x04 but no zip");
    char16_t name[OFD_IMAGE_NAME_CHARS];
    const std::string folder = dir.path().string();
    // A corrupt file and a missing file both give OFD_CANNOT_OPEN from both functions.
    for (const std::string& path : {dir.file("plain.ofd"), dir.file("absent.ofd")}) {
        EXPECT_EQ(LibOfdPageCount(Wide(path).c_str()), OFD_CANNOT_OPEN) << path;
        EXPECT_EQ(LibOfdExtractPageImage(Wide(path).c_str(), Wide(folder).c_str(), 0, name),
                  OFD_CANNOT_OPEN);
    }
    EXPECT_EQ(LibOfdPageCount(nullptr), OFD_BAD_ARGUMENT);
    // The file x does not exist, yet the null folder gives OFD_BAD_ARGUMENT, so the arguments are
    // checked before the package is opened.
    EXPECT_EQ(LibOfdExtractPageImage(Wide(dir.file("x")).c_str(), nullptr, 0, name),
              OFD_BAD_ARGUMENT);
    EXPECT_EQ(LibOfdExtractPageImage(Wide(dir.file("x")).c_str(), u"/tmp", 0, nullptr),
              OFD_BAD_ARGUMENT);
}

TEST(FixdocExportsTest, OnlyTheThreeEntries) {
    Dl_info info{};
    // dladdr finds the loaded shared object that holds LibOfdMakeOfd; dli_fname is its path.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&LibOfdMakeOfd), &info), 0);
    TempDir dir;
    const std::string listing = dir.file("nm.txt");
    // nm lists only the symbols defined in the dynamic symbol table.
    const char* argv[] = {"nm", "-D", "--defined-only", info.dli_fname, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to the listing file.
    posix_spawn_file_actions_addopen(&actions, 1, listing.c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "nm", &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Waiting for the child ensures the listing is complete before it is read.
    waitpid(pid, &status, 0);
    std::set<std::string> names;
    std::istringstream in(kvtest::read_file(listing));
    std::string address, kind, name;
    while (in >> address >> kind >> name) names.insert(name);
    // Any extra exported symbol, or a missing one, fails the comparison.
    EXPECT_EQ(names, (std::set<std::string>{"LibOfdMakeOfd", "LibOfdPageCount",
                                            "LibOfdExtractPageImage"}));
}

// The function is compiled in a C translation unit and must return 0.
TEST(FixdocHeaderTest, CompilesAsC) { EXPECT_EQ(fixdoc_header_c_check(), 0); }

}  // namespace
