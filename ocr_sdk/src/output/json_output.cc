// JSON output (format 200): blocks with their rectangles, lines and
// characters, and for table cells their spans, built as jsoncpp values.
//
// The text is written in jsoncpp's classic styled layout by our own short
// writer, because jsoncpp's writers re-encode bytes of 0x80 and above as
// UTF-8 escapes while the document keeps the page's GB bytes as they are.
// Line feeds are stored as carriage return plus line feed.
#include <json/json.h>

#include <cstdio>
#include <string>
#include <vector>

#include "output/output.h"
#include "outwriter/output_file.h"
#include "pipeline/recog_context.h"

namespace {

constexpr const char* kIndent = "   ";
// Arrays of scalars shorter than this stay on one line, as jsoncpp does.
constexpr size_t kRightMargin = 74;
constexpr uint16_t kCarriageReturnCode = 13;

uint16_t CodeOf(const CharBox& e) { return static_cast<uint16_t>(e.code[0] | (e.code[1] << 8)); }

// A character's bytes as the page's text holds them: a lead byte of 0x80 or
// above takes its trail byte, anything else stands alone. So the unrecognised
// glyph 0x8020 reads as the single space its text holds.
std::string CharacterBytes(const CharBox& e) {
    std::string s(1, static_cast<char>(e.code[0]));
    if (e.code[0] >= kLeadByteMin && e.code[1] != 0) s.push_back(static_cast<char>(e.code[1]));
    return s;
}

// One document: the line and character collections and the remembered line
// rectangle live as long as the document.
class JsonBuilder {
public:
    explicit JsonBuilder(bool pageList) : pageList_(pageList) {}

    // Members and blocks of one page, into `out`.
    void AddPage(const Spage& page, Json::Value& out) {
        out["nWidth"] = page.width;
        out["nHeight"] = page.height;
        out["nBlockNum"] = pageList_ ? page.blockCount : page.blockCount - 1;
        Json::Value blocks;
        ForEachTextBlock(page, [&](const TextBlock& tb, const TableCell* cell) {
            Json::Value block = BlockOf(page, tb);
            if (!pageList_) {
                if (cell == nullptr) {
                    block["BlockType"] = tb.vertical != 0 ? 1 : 0;
                } else {
                    block["colstart"] = cell->colStart;
                    block["rowstart"] = cell->row;
                    block["colend"] = cell->colEnd;
                    block["rowend"] = cell->rowEnd;
                }
            }
            blocks.append(block);
        });
        out["Block"] = blocks;
    }

private:
    static void SetRect(Json::Value& v, int32_t left, int32_t top, int32_t width, int32_t height) {
        v["left"] = left;
        v["top"] = top;
        v["right"] = left + width;
        v["bottom"] = top + height;
    }

    Json::Value BlockOf(const Spage& page, const TextBlock& tb) {
        Json::Value block;
        SetRect(block, tb.left, tb.top, tb.width, tb.height);
        block["LineNum"] = tb.lineCount;
        for (int32_t i = 0; i < tb.indexCount && tb.charIndexes != nullptr; ++i) {
            const int32_t at = tb.charIndexes[i];
            if (at < 0 || at >= page.charBoxCount || page.charBoxes == nullptr) continue;
            const CharBox& e = page.charBoxes[at];
            const uint16_t code = CodeOf(e);
            if (code == 0) {
                Json::Value line;
                SetRect(line, lineLeft_, lineTop_, lineWidth_, lineHeight_);
                line["char"] = chars_;
                lines_.append(line);
                chars_.clear();
            } else if (code != kCarriageReturnCode) {
                Json::Value ch;
                SetRect(ch, e.charLeft, e.charTop, e.charWidth, e.charHeight);
                ch["character"] = CharacterBytes(e);
                chars_.append(ch);
                lineLeft_ = e.lineLeft;
                lineTop_ = e.lineTop;
                lineWidth_ = e.lineWidth;
                lineHeight_ = e.lineHeight;
            }
        }
        block["line"] = lines_;
        lines_.clear();
        return block;
    }

    bool pageList_;
    // Null until their first element; emptied, not reset, after each use.
    Json::Value lines_;
    Json::Value chars_;
    int32_t lineLeft_ = 0, lineTop_ = 0, lineWidth_ = 0, lineHeight_ = 0;
};

void AppendQuoted(std::string& out, const std::string& s) {
    static const char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(kHex[c >> 4]);
                    out.push_back(kHex[c & 15]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

// jsoncpp's classic styled writer, for the value types our documents hold.
class StyledText {
public:
    std::string Write(const Json::Value& root) {
        WriteValue(root);
        doc_ += '\n';
        return doc_;
    }

private:
    void WriteIndent() {
        if (!doc_.empty()) {
            const char last = doc_.back();
            if (last == ' ') return;  // after " : " the value stays on the line
            if (last != '\n') doc_ += '\n';
        }
        doc_ += indent_;
    }
    void WriteWithIndent(const std::string& s) {
        WriteIndent();
        doc_ += s;
    }
    void Indent() { indent_ += kIndent; }
    void Unindent() { indent_.resize(indent_.size() - std::string(kIndent).size()); }

    static std::string Scalar(const Json::Value& v) {
        switch (v.type()) {
            case Json::nullValue:
                return "null";
            case Json::intValue:
                return std::to_string(v.asLargestInt());
            case Json::uintValue:
                return std::to_string(v.asLargestUInt());
            case Json::booleanValue:
                return v.asBool() ? "true" : "false";
            case Json::stringValue: {
                std::string s;
                AppendQuoted(s, v.asString());
                return s;
            }
            default:  // reals are not part of our documents
                return std::to_string(v.asDouble());
        }
    }

    void WriteValue(const Json::Value& v) {
        if (v.isObject()) {
            const Json::Value::Members names = v.getMemberNames();
            if (names.empty()) {
                doc_ += "{}";
                return;
            }
            WriteWithIndent("{");
            Indent();
            for (size_t i = 0; i < names.size(); ++i) {
                std::string key;
                AppendQuoted(key, names[i]);
                WriteWithIndent(key);
                doc_ += " : ";
                WriteValue(v[names[i]]);
                if (i + 1 < names.size()) doc_ += ',';
            }
            Unindent();
            WriteWithIndent("}");
        } else if (v.isArray()) {
            WriteArray(v);
        } else {
            doc_ += Scalar(v);
        }
    }

    void WriteArray(const Json::Value& v) {
        const Json::ArrayIndex size = v.size();
        if (size == 0) {
            doc_ += "[]";
            return;
        }
        bool multiLine = size * 3 >= kRightMargin;
        for (Json::ArrayIndex i = 0; i < size && !multiLine; ++i) {
            multiLine = (v[i].isArray() || v[i].isObject()) && !v[i].empty();
        }
        std::vector<std::string> inline_;
        if (!multiLine) {
            size_t length = 4 + (size - 1) * 2;
            for (Json::ArrayIndex i = 0; i < size; ++i) {
                inline_.push_back(v[i].isArray() || v[i].isObject() ? (v[i].isArray() ? "[]" : "{}")
                                                                    : Scalar(v[i]));
                length += inline_.back().size();
            }
            multiLine = length >= kRightMargin;
        }
        if (multiLine) {
            WriteWithIndent("[");
            Indent();
            for (Json::ArrayIndex i = 0; i < size; ++i) {
                if (!inline_.empty()) {
                    WriteWithIndent(inline_[i]);
                } else {
                    WriteIndent();
                    WriteValue(v[i]);
                }
                if (i + 1 < size) doc_ += ',';
            }
            Unindent();
            WriteWithIndent("]");
        } else {
            doc_ += "[ ";
            for (Json::ArrayIndex i = 0; i < size; ++i) {
                if (i > 0) doc_ += ", ";
                doc_ += inline_[i];
            }
            doc_ += " ]";
        }
    }

    std::string doc_;
    std::string indent_;
};

// The styled text, one more line feed, every line feed as CR LF.
int WriteDocument(const Json::Value& root, const char* path) {
    const std::string text = StyledJson(root) + "\n";
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n') bytes.push_back('\r');
        bytes.push_back(c);
    }
    return outwriter::WriteOutputFile(path, bytes) ? kOutputOk : kOutputWriteFailed;
}

}  // namespace

std::string StyledJson(const Json::Value& value) { return StyledText().Write(value); }

Json::Value JsonOfPage(const Spage* page) {
    Json::Value root;
    if (page == nullptr) return root;
    JsonBuilder(false).AddPage(*page, root);
    return root;
}

Json::Value JsonOfPages(const Spage* first) {
    Json::Value root;
    Json::Value pages;
    JsonBuilder builder(true);
    for (const Spage* page = first; page != nullptr; page = page->next) {
        Json::Value one;
        builder.AddPage(*page, one);
        pages.append(one);
    }
    root["Page"] = pages;
    return root;
}

int WriteJsonFromContext(const RecogContext* context, const char* path) {
    if (context == nullptr || context->page == nullptr || path == nullptr) return kOutputMissing;
    return WriteDocument(JsonOfPage(context->page), path);
}

int WriteJsonFromPages(const Spage* first, const char* path) {
    if (first == nullptr || path == nullptr) return kOutputMissing;
    return WriteDocument(JsonOfPages(first), path);
}
