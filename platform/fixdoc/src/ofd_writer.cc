// OFD package writer.
//
// Lays out the package as GB/T 33190 does for a single document:
//   OFD.xml                        entry: DocBody with DocInfo and DocRoot
//   Doc_0/Document.xml             CommonData (MaxUnitID, PageArea, resources), Pages
//   Doc_0/PublicRes.xml            the fonts
//   Doc_0/DocumentRes.xml          the page images as MultiMedia
//   Doc_0/Res/Image_N.jpg|png      the page images as given
//   Doc_0/Pages/Page_N/Content.xml a background layer with the page image drawn
//                                  over the whole page and a body layer with one
//                                  unfilled text object per character, so the
//                                  text can be searched and copied over the scan
// Every object gets its own ID; MaxUnitID is the largest. The archive is made
// in memory and written out only when complete (see WriteOutputFile for what
// the path may name).
#include <libxml/tree.h>
#include <zip.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "ofd_internal.h"
#include "outwriter/output_file.h"

namespace fixdoc {
namespace {

// The single document's directory: Document.xml, both Res parts, the images and the pages all live
// under it.
constexpr const char* kDocDir = "Doc_0";
// Written as both Res parts' BaseLoc and used as the directory that holds the images, so a
// MediaFile holds only a file name.
constexpr const char* kResDir = "Res";
constexpr const char* kCreator = "fixdoc";
// Font name used when a text item gives none or an empty one.
constexpr const char* kDefaultFont = "SimSun";
// Baseline of a character below the top of its box, as a fraction of the box
// height (the usual descent of CJK and Latin fonts is 12 to 20% of the em).
constexpr double kBaselineFraction = 0.86;
// Sixteen random bytes, written as 32 hex digits.
constexpr int kDocIdBytes = 16;

// The JPEG start-of-image marker followed by the first byte of the next marker.
const unsigned char kJpegMagic[] = {0xFF, 0xD8, 0xFF};
// The eight-byte PNG file signature.
const unsigned char kPngMagic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

template <size_t N>
bool StartsWith(const std::string& bytes, const unsigned char (&magic)[N]) {
    // std::string holds char, so each byte is compared as unsigned char; that is how 0xFF and 0x89
    // can match.
    return bytes.size() >= N &&
           std::equal(magic, magic + N, bytes.begin(),
                      [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
}

// One XML part under construction, with the ofd namespace on its root.
class XmlPart {
public:
    // The root gets the "ofd" prefix, and every element made through Child carries the same ns_,
    // so all elements serialize as "ofd:..." while attributes stay unqualified. Null results from
    // libxml2 are turned into std::bad_alloc.
    explicit XmlPart(const char* rootName) : doc_(xmlNewDoc(X("1.0"))) {
        if (!doc_) throw std::bad_alloc();
        root_ = xmlNewDocNode(doc_, nullptr, X(rootName), nullptr);
        if (!root_) throw std::bad_alloc();
        xmlDocSetRootElement(doc_, root_);
        ns_ = xmlNewNs(root_, X(kOfdNamespace), X("ofd"));
        if (!ns_) throw std::bad_alloc();
        xmlSetNs(root_, ns_);
    }
    // Freeing the document also frees every node and the namespace made under it.
    ~XmlPart() { xmlFreeDoc(doc_); }
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    xmlNodePtr root() const { return root_; }
    xmlNodePtr Child(xmlNodePtr parent, const char* name, const std::string* text = nullptr) {
        // xmlNewTextChild escapes the text, so '&' and '<' in names or text come out as entities.
        xmlNodePtr node = xmlNewTextChild(parent, ns_, X(name), text ? X(text->c_str()) : nullptr);
        if (!node) throw std::bad_alloc();
        return node;
    }
    xmlNodePtr Child(xmlNodePtr parent, const char* name, const std::string& text) {
        return Child(parent, name, &text);
    }
    static void Attr(xmlNodePtr node, const char* name, const std::string& value) {
        if (!xmlNewProp(node, X(name), X(value.c_str()))) throw std::bad_alloc();
    }
    std::string Serialize() const {
        xmlChar* buffer = nullptr;
        int size = 0;
        // The "UTF-8" encoding is named in the written XML declaration. buffer stays null when
        // serialization fails.
        xmlDocDumpMemoryEnc(doc_, &buffer, &size, "UTF-8");
        if (!buffer) throw std::bad_alloc();
        std::string text(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
        xmlFree(buffer);
        return text;
    }

private:
    xmlDocPtr doc_;
    xmlNodePtr root_ = nullptr;
    xmlNsPtr ns_ = nullptr;
};

// Gives "left top width height" in millimetres; Box(0, 0, 210, 297) gives "0 0 210 297".
std::string Box(double left, double top, double width, double height) {
    return FormatMm(left) + " " + FormatMm(top) + " " + FormatMm(width) + " " + FormatMm(height);
}

bool Finite(double v) { return std::isfinite(v); }

// Checks counts, arrays and numbers before anything is written.
bool DocumentIsSound(const OfdDocument& document) {
    // Build reads pages[0] for the document's PageArea, so at least one page is required.
    if (document.pageCount <= 0 || !document.pages) return false;
    for (int64_t p = 0; p < document.pageCount; ++p) {
        const OfdPage& page = document.pages[p];
        if (!Finite(page.width) || !Finite(page.height) || page.width <= 0 || page.height <= 0)
            return false;
        // items may be null only when a page has no items.
        if (page.itemCount < 0 || (page.itemCount > 0 && !page.items)) return false;
        for (int64_t i = 0; i < page.itemCount; ++i) {
            const OfdTextItem& item = page.items[i];
            // Text, font names and image paths are not checked here. Null text and font names
            // become empty strings through WideString.
            if (!Finite(item.left) || !Finite(item.top) || !Finite(item.width) ||
                !Finite(item.height))
                return false;
        }
    }
    return true;
}

std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // gmtime_r gives UTC, so the date does not depend on the local time zone. The 48-byte buffer
    // holds any year an int can represent.
    gmtime_r(&now, &parts);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday);
    return text;
}

std::string NewDocId() {
    std::random_device random;
    std::string id;
    for (int i = 0; i < kDocIdBytes; ++i) {
        char hex[3];
        // Only the low 8 bits of each random_device draw are used, one draw per byte.
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(random() & 0xFF));
        id += hex;
    }
    return id;
}

// Whole package in memory: entry names and their bytes, in writing order.
struct Entry {
    std::string name;
    std::string bytes;
    // Only ReadImage sets this to true. The XML entries are built with false.
    bool stored;  // already compressed data (images) is stored as it is
};

class Builder {
public:
    explicit Builder(const OfdDocument& document) : document_(document) {}

    // Entries collect page by page, each page's image (if any) before its Content.xml. At the end,
    // OFD.xml, Document.xml, PublicRes.xml and DocumentRes.xml are inserted at the front, so
    // OFD.xml is the archive's first entry.
    int Build(std::vector<Entry>* entries) {
        const std::string docDir = kDocDir;
        // Both Res parts are filled while the pages are built and serialized only at the end, once
        // every font and image is known.
        XmlPart publicRes("Res");
        XmlPart documentRes("Res");
        XmlPart::Attr(publicRes.root(), "BaseLoc", kResDir);
        XmlPart::Attr(documentRes.root(), "BaseLoc", kResDir);
        xmlNodePtr fonts = nullptr;
        xmlNodePtr medias = nullptr;

        XmlPart documentXml("Document");
        xmlNodePtr common = documentXml.Child(documentXml.root(), "CommonData");
        // Created now so it stays the first child of CommonData. Its value is set only after the
        // last ID is handed out.
        xmlNodePtr maxUnit = documentXml.Child(common, "MaxUnitID");
        xmlNodePtr area = documentXml.Child(common, "PageArea");
        const OfdPage& first = document_.pages[0];
        // The document-wide page area comes from the first page only. Each page also writes its
        // own Area below.
        documentXml.Child(area, "PhysicalBox", Box(0, 0, first.width, first.height));
        documentXml.Child(common, "PublicRes", std::string("PublicRes.xml"));
        documentXml.Child(common, "DocumentRes", std::string("DocumentRes.xml"));
        xmlNodePtr pagesNode = documentXml.Child(documentXml.root(), "Pages");

        // Maps a font name to its ID across all pages, so each distinct name gets one Font element
        // and one ID.
        std::map<std::string, long> fontIds;
        for (int64_t p = 0; p < document_.pageCount; ++p) {
            const OfdPage& page = document_.pages[p];
            const std::string pageDir = "Pages/Page_" + std::to_string(p);
            xmlNodePtr pageRef = documentXml.Child(pagesNode, "Page");
            // IDs come from one counter in building order. For one page with an image and two
            // items in one font: page 1, MultiMedia 2, background layer 3, ImageObject 4, body
            // layer 5, font 6, text objects 7 and 8, and MaxUnitID 8.
            XmlPart::Attr(pageRef, "ID", std::to_string(NextId()));
            // Relative to Document.xml's directory, so "Pages/Page_0/Content.xml" resolves to
            // "Doc_0/Pages/Page_0/Content.xml".
            XmlPart::Attr(pageRef, "BaseLoc", pageDir + "/Content.xml");

            long imageId = 0;
            if (page.imagePath) {
                Entry image;
                const int code = ReadImage(page.imagePath, p, &image);
                // An unreadable or unrecognized image stops the whole build before anything has
                // been written.
                if (code != OFD_OK) return code;
                // The MultiMedias group is made only when the first image appears, so a document
                // without images gets an empty Res.
                if (!medias) medias = documentRes.Child(documentRes.root(), "MultiMedias");
                xmlNodePtr media = documentRes.Child(medias, "MultiMedia");
                imageId = NextId();
                XmlPart::Attr(media, "ID", std::to_string(imageId));
                XmlPart::Attr(media, "Type", "Image");
                // ReadImage has just set format_ for this image.
                XmlPart::Attr(media, "Format", format_);
                // Only the file name is written. With BaseLoc "Res" on DocumentRes.xml, a reader
                // resolves "Image_0.jpg" to "Doc_0/Res/Image_0.jpg", which is this entry's name.
                documentRes.Child(media, "MediaFile", DirectoryLess(image.name));
                entries->push_back(std::move(image));
            }

            XmlPart content("Page");
            xmlNodePtr pageArea = content.Child(content.root(), "Area");
            content.Child(pageArea, "PhysicalBox", Box(0, 0, page.width, page.height));
            // Content holds one layer or more; a blank page has none.
            xmlNodePtr contentNode = imageId != 0 || page.itemCount > 0
                                         ? content.Child(content.root(), "Content")
                                         : nullptr;
            // The background layer comes first, so the body layer's text lies over the image.
            if (imageId != 0) {
                xmlNodePtr layer = content.Child(contentNode, "Layer");
                XmlPart::Attr(layer, "ID", std::to_string(NextId()));
                XmlPart::Attr(layer, "Type", "Background");
                xmlNodePtr object = content.Child(layer, "ImageObject");
                XmlPart::Attr(object, "ID", std::to_string(NextId()));
                XmlPart::Attr(object, "Boundary", Box(0, 0, page.width, page.height));
                // The image is drawn into the unit square, and this CTM scales it to the page. A
                // 210 by 297 mm page gives "210 0 0 297 0 0".
                XmlPart::Attr(object, "CTM",
                              FormatMm(page.width) + " 0 0 " + FormatMm(page.height) + " 0 0");
                XmlPart::Attr(object, "ResourceID", std::to_string(imageId));
            }
            if (page.itemCount > 0) {
                xmlNodePtr layer = content.Child(contentNode, "Layer");
                XmlPart::Attr(layer, "ID", std::to_string(NextId()));
                XmlPart::Attr(layer, "Type", "Body");
                for (int64_t i = 0; i < page.itemCount; ++i) {
                    const OfdTextItem& item = page.items[i];
                    std::string fontName = XmlText(WideString(item.fontName));
                    if (fontName.empty()) fontName = kDefaultFont;
                    // try_emplace reserves the name with 0. Only a new name gets an ID and a Font
                    // element, and it gets them before the text that uses it.
                    auto [font, added] = fontIds.try_emplace(fontName, 0);
                    if (added) {
                        if (!fonts) fonts = publicRes.Child(publicRes.root(), "Fonts");
                        xmlNodePtr fontNode = publicRes.Child(fonts, "Font");
                        font->second = NextId();
                        XmlPart::Attr(fontNode, "ID", std::to_string(font->second));
                        XmlPart::Attr(fontNode, "FontName", fontName);
                        XmlPart::Attr(fontNode, "FamilyName", fontName);
                    }
                    AddText(content, layer, item, font->second);
                }
            }
            // The page part is serialized now, and its XmlPart is freed at the end of this
            // iteration.
            entries->push_back(
                {docDir + "/" + pageDir + "/Content.xml", content.Serialize(), false});
        }
        // After the loop, lastId_ is the largest ID given, since every ID came from NextId.
        xmlNodeSetContent(maxUnit, X(std::to_string(lastId_).c_str()));

        XmlPart ofd("OFD");
        XmlPart::Attr(ofd.root(), "Version", "1.0");
        XmlPart::Attr(ofd.root(), "DocType", "OFD");
        xmlNodePtr body = ofd.Child(ofd.root(), "DocBody");
        xmlNodePtr info = ofd.Child(body, "DocInfo");
        // DocInfo's children keep the standard's sequence.
        ofd.Child(info, "DocID", NewDocId());
        ofd.Child(info, "CreationDate", Today());
        ofd.Child(info, "Creator", std::string(kCreator));
        ofd.Child(body, "DocRoot", docDir + "/Document.xml");

        // Serialized only now, when MaxUnitID is final and the Res parts list every font and
        // image.
        entries->insert(entries->begin(),
                        {{kRootEntry, ofd.Serialize(), false},
                         {docDir + "/Document.xml", documentXml.Serialize(), false},
                         {docDir + "/PublicRes.xml", publicRes.Serialize(), false},
                         {docDir + "/DocumentRes.xml", documentRes.Serialize(), false}});
        return OFD_OK;
    }

private:
    // Pre-increment makes the first ID 1, never 0, which the reader treats as no ID.
    long NextId() { return ++lastId_; }

    static std::string DirectoryLess(const std::string& entry) {
        // Keeps what follows the last '/': "Doc_0/Res/Image_3.png" gives "Image_3.png".
        return entry.substr(entry.rfind('/') + 1);
    }

    int ReadImage(const char16_t* path, int64_t page, Entry* image) {
        // The wide path is converted to file-system bytes through the system code page.
        std::ifstream in(PathBytes(WideString(path)), std::ios::binary);
        if (!in) return OFD_BAD_IMAGE;
        image->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Only a stream error fails here. An empty file instead fails the signature checks below.
        if (in.bad()) return OFD_BAD_IMAGE;
        const char* extension;
        if (StartsWith(image->bytes, kJpegMagic)) {
            format_ = "JPEG";
            extension = ".jpg";
        } else if (StartsWith(image->bytes, kPngMagic)) {
            format_ = "PNG";
            extension = ".png";
        } else {
            return OFD_BAD_IMAGE;
        }
        // Named by page index, so names are unique and page N's image is Image_N.
        image->name =
            std::string(kDocDir) + "/" + kResDir + "/Image_" + std::to_string(page) + extension;
        // Images go into the archive without compression.
        image->stored = true;
        return OFD_OK;
    }

    void AddText(XmlPart& content, xmlNodePtr layer, const OfdTextItem& item, long fontId) {
        xmlNodePtr text = content.Child(layer, "TextObject");
        XmlPart::Attr(text, "ID", std::to_string(NextId()));
        XmlPart::Attr(text, "Boundary", Box(item.left, item.top, item.width, item.height));
        XmlPart::Attr(text, "Font", std::to_string(fontId));
        // The character box height doubles as the font size.
        XmlPart::Attr(text, "Size", FormatMm(item.height));
        // Fill "false" leaves the text undrawn, so it can be searched and copied without covering
        // the scan.
        XmlPart::Attr(text, "Fill", "false");
        xmlNodePtr color = content.Child(text, "FillColor");
        XmlPart::Attr(color, "Value",
                      std::to_string(item.color[0]) + " " + std::to_string(item.color[1]) + " " +
                          std::to_string(item.color[2]));
        XmlPart::Attr(color, "Alpha", std::to_string(item.color[3]));
        xmlNodePtr code = content.Child(text, "TextCode", XmlText(WideString(item.text)));
        XmlPart::Attr(code, "X", "0");
        // X and Y are measured from the Boundary's top left, and the baseline sits at 86% of the
        // box height. A 10 mm box gives Y "8.6".
        XmlPart::Attr(code, "Y", FormatMm(item.height * kBaselineFraction));
    }

    const OfdDocument& document_;
    long lastId_ = 0;
    std::string format_;
};

// The zip archive of `entries`, made in memory: OFD_OK, OFD_NO_MEMORY or
// OFD_WRITE_FAILED.
int PackageBytes(const std::vector<Entry>& entries, std::string* bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer source that will receive the finished archive.
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!memory) return OFD_NO_MEMORY;
    zip_error_init(&error);
    // ZIP_TRUNCATE starts an empty archive on the empty source.
    zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) {
        // A failed open does not take the source, so it is freed here.
        zip_source_free(memory);
        return OFD_WRITE_FAILED;
    }
    // The source outlives the archive: its bytes are read after.
    zip_source_keep(memory);
    // Drops the reference added by zip_source_keep on every return below.
    struct Release {
        zip_source_t* source;
        ~Release() { zip_source_free(source); }
    } release{memory};
    for (const Entry& entry : entries) {
        // The freep argument 0 keeps libzip from freeing the entry's bytes. The entries belong to
        // the caller and live until this function returns.
        zip_source_t* source =
            zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // zip_file_add does not take the source when it fails, so the source is freed before
            // the archive is discarded.
            if (source) zip_source_free(source);
            zip_discard(archive);
            return OFD_WRITE_FAILED;
        }
        // Entries that are not stored keep libzip's default compression.
        if (entry.stored) zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
    }
    // The buffers stay alive until the archive is closed, which writes them.
    if (zip_close(archive) != 0) {
        // After a failed close the archive is still open and has to be discarded.
        zip_discard(archive);
        return OFD_WRITE_FAILED;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The archive's size is taken from the source's stat; without a valid size the bytes cannot be
    // read back.
    if (zip_source_stat(memory, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
        zip_source_open(memory) != 0)
        return OFD_WRITE_FAILED;
    bytes->resize(stat.size);
    const zip_int64_t read = zip_source_read(memory, bytes->data(), stat.size);
    zip_source_close(memory);
    // A short read counts as a failed write.
    return read == static_cast<zip_int64_t>(stat.size) ? OFD_OK : OFD_WRITE_FAILED;
}

}  // namespace

int WriteOfd(const OfdDocument& document, const std::string& path) {
    // Every count and number is checked before any image file is opened.
    if (!DocumentIsSound(document)) return OFD_BAD_ARGUMENT;
    std::vector<Entry> entries;
    const int built = Builder(document).Build(&entries);
    if (built != OFD_OK) return built;

    std::string package;
    const int made = PackageBytes(entries, &package);
    if (made != OFD_OK) return made;
    // Success returns OFD_WRITTEN, not OFD_OK. The file is written in a single call, only after
    // the whole package exists in memory.
    return outwriter::WriteOutputFile(path, package) ? OFD_WRITTEN : OFD_WRITE_FAILED;
}

}  // namespace fixdoc
