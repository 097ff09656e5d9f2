// OFD package reader: page count and page images.
//
// Follows the package's own references: OFD.xml's first DocBody names the
// document root; its Pages give each page's content part, its CommonData the
// PublicRes and DocumentRes parts. A page's image is the first ImageObject of
// its content (layers and page blocks searched depth first), looked up by
// ResourceID among the MultiMedia of the page's PageRes, then the document's
// resource parts. Locations are resolved as the standard gives them:
// absolute from the package root when they start with '/', else from the
// directory of the part that names them (a Res part's BaseLoc in between).
// Element names are matched without their namespace prefix; a part carrying
// a DTD is refused so no entity is ever expanded.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "ofd_internal.h"

namespace fixdoc {
namespace {

// NONET keeps the parser off the network. Entity substitution is not requested, and ParseXmlRoot
// refuses any part with a DTD. NOERROR and NOWARNING silence libxml2's reporting, so failures show
// only as a null document.
constexpr int kXmlOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct XmlDocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocDeleter>;

// libxml2 keeps the local name in node->name, so "ofd:Page" and "Page" both match "Page". The
// namespace itself is never checked.
bool Named(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Only direct children are searched, and the first match in document order wins. A null parent
// yields null, which lets calls chain as in FirstChild(FirstChild(ofd, "DocBody"), "DocRoot").
const xmlNode* FirstChild(const xmlNode* parent, const char* name) {
    if (!parent) return nullptr;
    for (const xmlNode* child = parent->children; child; child = child->next)
        if (Named(child, name)) return child;
    return nullptr;
}

std::string Text(const xmlNode* node) {
    if (!node) return {};
    // xmlNodeGetContent joins the text of all descendants, so the result covers the whole subtree.
    // For example, "\n  Doc_0/Document.xml \n" is trimmed to "Doc_0/Document.xml".
    xmlChar* content = xmlNodeGetContent(node);
    if (!content) return {};
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    // Locations may be written with surrounding white space.
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string Attribute(const xmlNode* node, const char* name) {
    // An absent attribute and an empty one both give "", and callers treat both as missing.
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

// An ST_ID / ST_RefID: a positive integer, nothing else.
long ParseId(const std::string& text) {
    // Eighteen digits fit a 64-bit long; where long is narrower, strtol's ERANGE rejects the
    // overflow. Zero doubles as "no ID" because every accepted value is positive. strtol still
    // skips leading white space and takes a sign before the digits.
    if (text.empty() || text.size() > 18) return 0;
    char* end = nullptr;
    errno = 0;
    const long id = std::strtol(text.c_str(), &end, 10);
    return (errno == 0 && *end == '\0' && id > 0) ? id : 0;
}

// Searches pre-order, depth first: each child is checked before its descendants and before its
// later siblings. The result is therefore the first match in document order at any depth below
// node, not counting node itself.
const xmlNode* FindFirst(const xmlNode* node, const char* name) {
    for (const xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (Named(child, name)) return child;
        if (const xmlNode* found = FindFirst(child, name)) return found;
    }
    return nullptr;
}

// The root element of a part's XML when it is named `root`; null when the
// bytes are no XML, declare a DTD, or have another root. *doc owns the tree.
const xmlNode* ParseXmlRoot(const std::string& bytes, const char* root, XmlDoc* doc) {
    // xmlReadMemory takes an int length, so larger buffers are refused before the cast.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
    doc->reset(
        xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kXmlOptions));
    // Any DOCTYPE, internal or external, fills one of these subsets, and the part is then refused
    // before its tree is used.
    if (!*doc || (*doc)->intSubset || (*doc)->extSubset) return nullptr;
    const xmlNode* element = xmlDocGetRootElement(doc->get());
    return element && Named(element, root) ? element : nullptr;
}

}  // namespace

// Owns the libzip handle. zip_discard closes it without writing anything back.
struct OfdReader::Archive {
    zip_t* zip = nullptr;
    ~Archive() {
        if (zip) zip_discard(zip);
    }
};

OfdReader::OfdReader(std::unique_ptr<Archive> archive, const Limits& limits)
    : archive_(std::move(archive)), limits_(limits) {}

OfdReader::~OfdReader() = default;

int OfdReader::OpenFile(const std::string& path, const Limits& limits,
                        std::unique_ptr<OfdReader>* reader) {
    // Cleared first, so a failed open leaves *reader null. The reader is handed over only once
    // Load succeeds.
    reader->reset();
    auto archive = std::make_unique<Archive>();
    int error = 0;
    archive->zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    // Only libzip's out-of-memory error is told apart. Every other open failure, such as a missing
    // file or a non-zip, becomes OFD_CANNOT_OPEN.
    if (!archive->zip) return error == ZIP_ER_MEMORY ? OFD_NO_MEMORY : OFD_CANNOT_OPEN;
    std::unique_ptr<OfdReader> opened(new OfdReader(std::move(archive), limits));
    const int code = opened->Load();
    if (code == OFD_OK) *reader = std::move(opened);
    return code;
}

int OfdReader::OpenMemory(const void* data, size_t size, const Limits& limits,
                          std::unique_ptr<OfdReader>* reader) {
    reader->reset();
    zip_error_t error;
    zip_error_init(&error);
    // The freep argument 0 tells libzip not to free data, so the caller keeps ownership and the
    // bytes must outlive the reader.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    auto archive = std::make_unique<Archive>();
    if (source) {
        archive->zip = zip_open_from_source(source, ZIP_RDONLY, &error);
        // libzip takes over the source only when the open succeeds, so on failure it is freed
        // here.
        if (!archive->zip) zip_source_free(source);
    }
    // The shared error holds the failure of whichever call failed, buffer creation or open.
    const bool outOfMemory = zip_error_code_zip(&error) == ZIP_ER_MEMORY;
    zip_error_fini(&error);
    if (!archive->zip) return outOfMemory ? OFD_NO_MEMORY : OFD_CANNOT_OPEN;
    std::unique_ptr<OfdReader> opened(new OfdReader(std::move(archive), limits));
    const int code = opened->Load();
    if (code == OFD_OK) *reader = std::move(opened);
    return code;
}

int OfdReader::ReadEntry(const std::string& name, size_t limit, std::string* bytes) const {
    bytes->clear();
    const zip_int64_t index = zip_name_locate(archive_->zip, name.c_str(), 0);
    if (index < 0) return OFD_MALFORMED;
    zip_file_t* file = zip_fopen_index(archive_->zip, static_cast<zip_uint64_t>(index), 0);
    if (!file) return OFD_MALFORMED;
    // The declared size may lie: read up to the limit and one byte more.
    char chunk[1 << 16];
    int code = OFD_OK;
    for (;;) {
        const zip_int64_t n = zip_fread(file, chunk, sizeof chunk);
        if (n < 0) {
            code = OFD_MALFORMED;
            break;
        }
        if (n == 0) break;
        // The check comes before the append, so bytes never exceeds limit. With limit 100 and two
        // 64-byte chunks, the second would make 128, so the entry is refused as OFD_MALFORMED and
        // bytes is cleared.
        if (bytes->size() + static_cast<size_t>(n) > limit) {
            code = OFD_MALFORMED;
            break;
        }
        bytes->append(chunk, static_cast<size_t>(n));
    }
    zip_fclose(file);
    if (code != OFD_OK) bytes->clear();
    return code;
}

int OfdReader::Load() {
    const zip_int64_t entries = zip_get_num_entries(archive_->zip, 0);
    // The entry count is checked before any entry is read.
    if (entries < 0 || static_cast<zip_uint64_t>(entries) > limits_.maxEntries)
        return OFD_MALFORMED;

    std::string bytes;
    XmlDoc entry;
    // `bytes` is reused for each part, and ReadEntry clears it first.
    if (ReadEntry(kRootEntry, limits_.maxXmlBytes, &bytes) != OFD_OK) return OFD_MALFORMED;
    const xmlNode* ofd = ParseXmlRoot(bytes, "OFD", &entry);
    if (!ofd) return OFD_MALFORMED;
    // DocRoot is resolved from the package root. A missing DocBody or DocRoot gives "" and so
    // nullopt.
    const auto documentPart =
        ResolveLocation("", Text(FirstChild(FirstChild(ofd, "DocBody"), "DocRoot")));
    if (!documentPart) return OFD_MALFORMED;
    // Page and resource locations in the Document part are relative to this directory, e.g.
    // "Doc_0" for "Doc_0/Document.xml".
    documentDir_ = DirectoryOf(*documentPart);

    XmlDoc document;
    if (ReadEntry(*documentPart, limits_.maxXmlBytes, &bytes) != OFD_OK) return OFD_MALFORMED;
    const xmlNode* root = ParseXmlRoot(bytes, "Document", &document);
    const xmlNode* pages = FirstChild(root, "Pages");
    // FirstChild tolerates a null root, so these checks can come after the lookups.
    if (!root || !FirstChild(root, "CommonData") || !pages) return OFD_MALFORMED;
    for (const xmlNode* child = FirstChild(root, "CommonData")->children; child;
         child = child->next) {
        // Both kinds go into one list in document order. After a page's own PageRes, FindMedia
        // searches them in that order. Parts whose location cannot be resolved are dropped.
        if (!Named(child, "DocumentRes") && !Named(child, "PublicRes")) continue;
        if (auto part = ResolveLocation(documentDir_, Text(child))) resParts_.push_back(*part);
    }
    // A page whose location cannot be resolved still counts: its image is
    // then reported missing rather than renumbering the pages after it.
    for (const xmlNode* child = pages->children; child; child = child->next) {
        if (!Named(child, "Page")) continue;
        // Checked before the push, so at most maxPages pages are kept. One more Page element fails
        // the whole open.
        if (pages_.size() == limits_.maxPages) return OFD_TOO_LARGE;
        pages_.push_back(ResolveLocation(documentDir_, Attribute(child, "BaseLoc")).value_or(""));
    }
    return OFD_OK;
}

const OfdReader::MediaTable& OfdReader::Media(const std::string& resPart) const {
    // Results, failures included, are cached per part name, so a bad part is read only once.
    if (auto known = media_.find(resPart); known != media_.end()) return known->second;
    // The entry is made before parsing. std::map references stay valid while later parts are
    // inserted, so the returned reference remains usable.
    MediaTable& table = media_[resPart];
    std::string bytes;
    XmlDoc res;
    const xmlNode* root = ReadEntry(resPart, limits_.maxXmlBytes, &bytes) == OFD_OK
                              ? ParseXmlRoot(bytes, "Res", &res)
                              : nullptr;
    if (!root) {
        table.code = OFD_MALFORMED;
        return table;
    }
    const std::string partDir = DirectoryOf(resPart);
    const std::string baseLoc = Attribute(root, "BaseLoc");
    std::string baseDir = partDir;
    if (!baseLoc.empty()) {
        // BaseLoc is resolved against the Res part's own directory. For "Doc_0/DocumentRes.xml"
        // with BaseLoc "Res", baseDir is "Doc_0/Res", and MediaFile "Image_0.jpg" becomes
        // "Doc_0/Res/Image_0.jpg".
        const auto resolved = ResolveLocation(partDir, baseLoc);
        if (!resolved) {
            // A BaseLoc above the root marks the whole table, and FindMedia stops at this part.
            table.code = OFD_REFUSED_NAME;
            return table;
        }
        baseDir = *resolved;
    }
    for (const xmlNode* group = root->children; group; group = group->next) {
        if (!Named(group, "MultiMedias")) continue;
        for (const xmlNode* media = group->children; media; media = media->next) {
            if (!Named(media, "MultiMedia")) continue;
            const long id = ParseId(Attribute(media, "ID"));
            // Invalid IDs are skipped. For a repeated ID the first MultiMedia wins, even when its
            // location failed to resolve.
            if (id == 0 || table.media.count(id) != 0) continue;
            table.media.emplace(id, ResolveLocation(baseDir, Text(FirstChild(media, "MediaFile"))));
        }
    }
    return table;
}

int OfdReader::FindMedia(const std::vector<std::string>& resParts, long id,
                         std::string* location) const {
    for (const std::string& part : resParts) {
        const MediaTable& table = Media(part);
        // Missing or non-Res parts are passed over. A refused BaseLoc ends the search with that
        // code.
        if (table.code == OFD_MALFORMED) continue;
        if (table.code != OFD_OK) return table.code;
        const auto found = table.media.find(id);
        if (found == table.media.end()) continue;
        // A matching ID whose MediaFile climbed out of the package refuses the image instead of
        // looking in later parts.
        if (!found->second) return OFD_REFUSED_NAME;
        *location = *found->second;
        return OFD_OK;
    }
    return OFD_NO_IMAGE;
}

const OfdReader::Located& OfdReader::Locate(const std::string& contentPart) const {
    // Keyed by content part, so pages naming the same part share one parse and one lookup.
    if (auto known = located_.find(contentPart); known != located_.end()) return known->second;
    Located& located = located_[contentPart];
    std::string bytes;
    XmlDoc content;
    const xmlNode* page = ReadEntry(contentPart, limits_.maxXmlBytes, &bytes) == OFD_OK
                              ? ParseXmlRoot(bytes, "Page", &content)
                              : nullptr;
    if (!page) {
        located.code = OFD_MALFORMED;
        return located;
    }
    // A page without Content, or with no ImageObject in any layer or block, has no image.
    const xmlNode* object = FindFirst(FirstChild(page, "Content"), "ImageObject");
    // An ImageObject without a valid ResourceID also gives OFD_NO_IMAGE. Later ImageObjects are
    // not tried.
    const long id = object ? ParseId(Attribute(object, "ResourceID")) : 0;
    if (id == 0) {
        located.code = OFD_NO_IMAGE;
        return located;
    }

    // The page's own resources first, each part once.
    std::vector<std::string> resParts;
    std::set<std::string> seen;
    const std::string pageDir = DirectoryOf(contentPart);
    auto add = [&](const std::string& part) {
        // The seen set keeps the first position of each part, so a PageRes that is also a document
        // resource is searched at its PageRes position.
        if (seen.insert(part).second) resParts.push_back(part);
    };
    for (const xmlNode* child = page->children; child; child = child->next) {
        if (!Named(child, "PageRes")) continue;
        // PageRes locations are relative to the page content's own directory.
        if (auto part = ResolveLocation(pageDir, Text(child))) add(*part);
    }
    for (const std::string& part : resParts_) add(part);
    located.code = FindMedia(resParts, id, &located.location);
    return located;
}

int OfdReader::ReadPageImage(int64_t index, PageImage* image) const {
    image->bytes.clear();
    image->name.clear();
    if (index < 0 || index >= PageCount()) return OFD_BAD_ARGUMENT;
    const std::string& contentPart = pages_[static_cast<size_t>(index)];
    // An empty location marks a page whose BaseLoc did not resolve in Load.
    if (contentPart.empty()) return OFD_MALFORMED;
    const Located& located = Locate(contentPart);
    if (located.code != OFD_OK) return located.code;
    // A MediaFile that names no entry, or an image over maxImageBytes, counts as no image rather
    // than a malformed package. Image bytes are not cached and are read on every call.
    if (ReadEntry(located.location, limits_.maxImageBytes, &image->bytes) != OFD_OK)
        return OFD_NO_IMAGE;
    // rfind gives npos for a name without '/', and npos + 1 wraps to 0, keeping the whole name.
    // "Doc_0/Res/Image_0.jpg" gives "Image_0.jpg".
    image->name = located.location.substr(located.location.rfind('/') + 1);
    return OFD_OK;
}

}  // namespace fixdoc
