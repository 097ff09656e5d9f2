// Writes varied office pages (A4) with their true text in reading order, for
// the real-scan bench's office set: a court filing, a business letter, a
// report page, financial tables ruled and unruled, a bank statement, an
// invoice, a memo, a two-column newsletter, a filled form and a page of
// emphasis (bold, italic, small capitals, underlines).
//
//   office_page_gen OUTDIR [--seed N] [--docs N]
//
// Every document is drawn in five versions: clean grey at 300 dpi; scan-like
// grey at 300 dpi (skew up to 2 degrees, blur, speckle, uneven paper, noise);
// grey JPEG at 200 dpi (skew, noise, quality 55); 1-bit at 300 dpi from a
// blurred, skewed, speckled page; 1-bit at 200 dpi. OUTDIR/NAME.png or .jpg
// and OUTDIR/NAME.txt (UTF-8, one line per printed line). The pages depend
// only on the seed and the installed Debian fonts (TeX Gyre, Liberation,
// Carlito/Caladea, Courier Prime, DejaVu), so the same seed gives the same
// files.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kvtest/files.h"
#include "kvtest/fonts.h"
#include "kvtest/jpeg.h"
#include "kvtest/render.h"

namespace fs = std::filesystem;

namespace {

// A4 in points (1/72 inch). Px turns these into pixels at the document's dpi: 595 x 842 pt at 300
// dpi gives lround(2479.2) x lround(3508.3) = 2479 x 3508 px.
constexpr double kPageWidthPt = 595.0, kPageHeightPt = 842.0;

// A small generator of our own, so the pages do not depend on how a library
// maps random bits to ranges.
class Rng {
public:
    // Xorshift state; the seed is multiplied and offset before use. Each Next shifts by 13, 7 and
    // 17 and returns bits 11 to 42 of the state, so a given seed always gives the same sequence.
    explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 11);
    }
    // Below(n) returns 0 .. n-1 by modulo, and 0 for n <= 0. Between is inclusive at both ends,
    // e.g. Between(1, 3) = 1 + Below(3), one of 1, 2 or 3. Unit divides the low 24 bits by 2^24,
    // giving [0, 1).
    int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
    double Unit() { return (Next() & 0xFFFFFF) / double(0x1000000); }
    template <class T, size_t N>
    const T& Pick(const T (&list)[N]) {
        return list[Below(static_cast<int>(N))];
    }

private:
    uint64_t state_;
};

// File names of a face's regular, bold and italic fonts; FontPath resolves them only when a style
// is built.
struct Family {
    const char* regular;
    const char* bold;
    const char* italic;
};

// Body faces of office print: Times, Helvetica and Courier look-alikes and
// the office suites' substitutes.
const Family kSerifs[] = {
    {"texgyretermes-regular.otf", "texgyretermes-bold.otf", "texgyretermes-italic.otf"},
    {"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf", "LiberationSerif-Italic.ttf"},
    {"Caladea-Regular.ttf", "Caladea-Bold.ttf", "Caladea-Italic.ttf"},
    {"texgyreschola-regular.otf", "texgyreschola-bold.otf", "texgyreschola-italic.otf"},
    {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf"},
};
const Family kSans[] = {
    {"texgyreheros-regular.otf", "texgyreheros-bold.otf", "texgyreheros-italic.otf"},
    {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf"},
    {"Carlito-Regular.ttf", "Carlito-Bold.ttf", "Carlito-Italic.ttf"},
    {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf"},
};
const Family kMonos[] = {
    {"texgyrecursor-regular.otf", "texgyrecursor-bold.otf", "texgyrecursor-italic.otf"},
    {"Courier Prime.otf", "Courier Prime Bold.otf", "Courier Prime Italic.otf"},
    {"LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf", "LiberationMono-Italic.ttf"},
};

// An empty lookup result throws, and main catches the exception and exits with 1 before writing
// further files.
std::string FontPath(const char* file) {
    std::string path = kvtest::tex_gyre_font(file);
    if (path.empty()) throw std::runtime_error(std::string("font not installed: ") + file);
    return path;
}

// ---------------------------------------------------------------- words

const char* const kFirstNames[] = {"Margaret",  "Thomas", "Alice", "Daniel", "Helen",
                                   "Robert",    "Susan",  "Peter", "Laura",  "Michael",
                                   "Catherine", "Joseph", "Ellen", "Victor", "Diane"};
const char* const kLastNames[] = {"Whitfield", "Morrison",  "Caldwell",  "Hartley",  "Brennan",
                                  "Okafor",    "Lindqvist", "Fairbanks", "Delgado",  "Pritchard",
                                  "Sandoval",  "Kowalski",  "Ashworth",  "Nakamura", "Thornton"};
const char* const kStreets[] = {"Maple Avenue", "Harbour Road",  "Church Street", "Elm Drive",
                                "Station Lane", "Market Square", "Riverside Way", "Oak Court"};
const char* const kCities[] = {"Springfield, IL 62704", "Dayton, OH 45402", "Albany, NY 12207",
                               "Madison, WI 53703",     "Eugene, OR 97401", "Trenton, NJ 08608",
                               "Helena, MT 59601",      "Salem, MA 01970"};
const char* const kCompanies[] = {"Northfield Supply Company", "Bayside Engineering Ltd.",
                                  "Crestview Office Products", "Granite Hill Logistics",
                                  "Meridian Paper Works",      "Lakeshore Medical Group",
                                  "Pioneer Data Services",     "Summit Building Materials"};
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

const char* const kLegal[] = {
    "Plaintiff brings this action to recover damages arising from the breach of a written "
    "agreement dated March 3, 2019.",
    "Defendant admits the allegations of paragraph four but denies each and every remaining "
    "allegation of the complaint.",
    "The Court has jurisdiction over the subject matter of this action under the statutes "
    "cited above.",
    "Venue is proper in this district because the events giving rise to the claim occurred "
    "here.",
    "On or about the date stated, the parties exchanged notices concerning the delivery of the "
    "goods.",
    "Plaintiff performed all conditions required of it under the contract, except those "
    "excused by the conduct of Defendant.",
    "Defendant failed to pay the balance due within thirty days after written demand was "
    "served.",
    "As a direct result of this failure, Plaintiff has suffered losses in an amount to be "
    "proven at trial.",
    "The motion is supported by the declaration of the records custodian and the exhibits "
    "attached to it.",
    "No genuine dispute of material fact remains, and the moving party is entitled to "
    "judgment as a matter of law.",
    "Counsel for both parties met and conferred in good faith before this motion was filed.",
    "Wherefore, Plaintiff respectfully requests that the Court enter judgment in its favor "
    "and award costs.",
};
const char* const kBusiness[] = {
    "Thank you for your letter of last week regarding the renewal of our service agreement.",
    "We have reviewed the proposed terms and are pleased to accept most of the changes you "
    "suggested.",
    "However, the delivery schedule in section three would leave our warehouse without stock "
    "for two weeks.",
    "We would therefore ask that the first shipment arrive no later than the fifteenth of the "
    "month.",
    "Our accounts department will issue a purchase order as soon as the revised contract is "
    "signed.",
    "Please let me know if a meeting at our offices next Thursday would be convenient for you.",
    "I have enclosed a copy of the current price list and the minutes of our previous meeting.",
    "We look forward to continuing a relationship that has served both companies well for many "
    "years.",
    "The new billing system will be introduced at the start of the next quarter.",
    "All invoices must quote the purchase order number and the name of the person who placed "
    "the order.",
};
const char* const kReport[] = {
    "Sales in the third quarter rose by six percent compared with the same period last year.",
    "The increase came mainly from the northern region, where two new stores opened in July.",
    "Operating costs remained stable despite higher prices for fuel and packaging materials.",
    "Staff turnover fell for the second year in a row, which reduced the cost of training.",
    "The board approved a capital budget for the replacement of the oldest delivery vehicles.",
    "Customer complaints were handled within five working days in most cases.",
    "A review of the supply chain identified three suppliers whose delivery times were too "
    "long.",
    "Management expects demand to remain steady through the winter months.",
    "The survey was sent to every household in the district, and nearly half of them replied.",
    "Most respondents were satisfied with the service but asked for longer opening hours.",
    "The results will be presented to the council at its meeting in the spring.",
    "Further work is needed to understand why fewer young people use the library.",
};
const char* const kNews[] = {
    "The annual picnic will take place on the first Saturday of June at Riverside Park.",
    "Families are welcome, and lunch will be served from noon until two o'clock.",
    "Our new colleagues in the finance team joined us this month from the Albany office.",
    "Please give them a warm welcome when you see them in the canteen or the corridor.",
    "The car park on the east side will be closed for resurfacing during the last week of May.",
    "Staff are asked to use the public car park on Station Lane until the work is finished.",
    "Congratulations to the sales team, who exceeded their target for the fourth quarter "
    "running.",
    "The charity run raised more than three thousand dollars for the children's hospital.",
    "A reminder that all expense claims must be submitted before the end of each month.",
    "The staff library now has a small collection of audio books that may be borrowed.",
    "Safety training for the new equipment will be held every Tuesday morning in room four.",
    "The suggestion box has moved to the reception desk, next to the visitors' book.",
};

const char* const kItems[] = {
    "Copy paper, A4, 80 gsm",   "Toner cartridge, black", "Desk lamp, LED",
    "Filing cabinet, 4 drawer", "Ballpoint pens, blue",   "Printer service visit",
    "Envelopes, window",        "Office chair, mesh",     "Stapler, heavy duty",
    "Whiteboard markers",       "Network cable, 5 m",     "Archive boxes",
};
const char* const kTransactions[] = {
    "Direct debit Water Board", "Card payment Grocery Mart", "Salary Northfield Supply",
    "Transfer to savings",      "Cash withdrawal ATM",       "Cheque deposit",
    "Standing order Rent",      "Card payment Fuel Station", "Interest paid",
    "Service charge",           "Online payment Telephone",  "Refund Crestview Office",
};
const char* const kAccounts[] = {
    "Revenue",        "Cost of sales",    "Gross profit", "Salaries and wages",
    "Rent and rates", "Depreciation",     "Marketing",    "Office expenses",
    "Interest",       "Operating profit", "Tax",          "Net profit",
};

// Amount in cents as "1,234.56", negative in brackets when asked.
std::string Money(long cents, bool brackets = true) {
    // Formats the magnitude and adds the sign at the end. For example, -123456 cents gives whole
    // "1234", grouped "1,234", tail ".56", then "(1,234.56)", or "-1,234.56" when brackets is
    // false.
    const bool negative = cents < 0;
    long v = negative ? -cents : cents;
    std::string whole = std::to_string(v / 100);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        // Puts a comma before each digit whose count of remaining digits is a multiple of three:
        // "1234567" becomes "1,234,567".
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
        grouped += whole[i];
    }
    char tail[8];
    std::snprintf(tail, sizeof tail, ".%02ld", v % 100);
    grouped += tail;
    if (!negative) return grouped;
    return brackets ? "(" + grouped + ")" : "-" + grouped;
}

// Whole units with thousands separators, negatives in brackets.
std::string Figure(long v) {
    // Reuses Money by scaling to cents and cutting at the dot; the bracket is lost in the cut and
    // added back, e.g. -2500 gives "(2,500.00)" and then "(2,500)".
    const std::string s = Money(v * 100);
    const size_t dot = s.find('.');
    return s.substr(0, dot) + (s.back() == ')' ? ")" : "");
}

std::string Date(Rng& rng) {
    // Days run only from 1 to 28, so the date exists in every month; years run from 2019 to 2026
    // inclusive.
    return std::string(kMonths[rng.Below(12)]) + " " + std::to_string(rng.Between(1, 28)) + ", " +
           std::to_string(rng.Between(2019, 2026));
}

std::string Name(Rng& rng) {
    return std::string(rng.Pick(kFirstNames)) + " " + rng.Pick(kLastNames);
}

// ---------------------------------------------------------------- drawing

enum class Weight { Regular, Bold, Italic };
enum class Align { Left, Right, Centre };

// Weight picks which of the family's files Style loads. Put draws underline and smallCaps itself;
// they are not font files.
struct Font {
    const Family* family;
    double pt;
    Weight weight = Weight::Regular;
    bool underline = false;
    bool smallCaps = false;
};

// A page under construction, laid out in points, with its truth lines.
class Doc {
public:
    explicit Doc(int dpi) : dpi_(dpi), page_(Px(kPageWidthPt), Px(kPageHeightPt), dpi) {}

    // Rounds to the nearest pixel, so 1 pt at 300 dpi is lround(4.17) = 4 px.
    int Px(double pt) const { return static_cast<int>(std::lround(pt * dpi_ / 72.0)); }
    kvtest::Page& page() { return page_; }

    kvtest::TextStyle Style(const Font& f, double scale = 1.0) const {
        kvtest::TextStyle s;
        // Bold and italic select their own font file. The regular file is used otherwise.
        s.font_path = FontPath(f.weight == Weight::Bold     ? f.family->bold
                               : f.weight == Weight::Italic ? f.family->italic
                                                            : f.family->regular);
        s.point_size = f.pt * scale;
        return s;
    }

    // Advance of `text` in points (ink width, measured once per text).
    double Width(const std::string& text, const Font& f) {
        if (text.empty()) return 0;
        const kvtest::TextStyle s = Style(f);
        // The key holds the font file, so it covers the weight, but it omits underline and
        // smallCaps; to_string prints six decimals, so 11 and 11.0 share an entry.
        const std::string key = s.font_path + "|" + std::to_string(f.pt) + "|" + text;
        auto it = widths_.find(key);
        if (it != widths_.end()) return it->second;
        // At 300 dpi whatever the page's resolution, so both versions wrap alike.
        const kvtest::Page line = kvtest::render_line(text, s, 300, 0);
        // Pixels at 300 dpi back to points, e.g. a 600 px line is 600 * 72 / 300 = 144 pt.
        const double w = line.width() * 72.0 / 300.0;
        widths_[key] = w;
        return w;
    }
    // Widths are ink widths, so a lone space measures nothing. The difference between "x x" and
    // "xx" isolates the gap one space adds between two glyphs.
    double SpaceWidth(const Font& f) { return Width("x x", f) - Width("xx", f); }

    // Draws one line at the baseline `y` (points); the text joins the current
    // truth line. Returns the x where the text ends.
    double Put(double x, double y, const std::string& text, const Font& f,
               Align align = Align::Left) {
        // Empty text neither draws anything nor touches the current truth line.
        if (text.empty()) return x;
        // Small capitals are measured with the same per-letter steps DrawSmallCaps takes, so
        // alignment and the underline length match the drawn extent.
        const double w = f.smallCaps ? SmallCapsWidth(text, f) : Width(text, f);
        // For Right the given x is the right edge, and for Centre it is the middle. With kRight =
        // 523 and w = 100, a right-aligned text starts at 423.
        if (align == Align::Right) x -= w;
        if (align == Align::Centre) x -= w / 2;
        if (f.smallCaps) {
            DrawSmallCaps(x, y, text, f);
        } else {
            page_.text(Px(x), Px(y), text, Style(f));
        }
        // The underline sits 0.15 em below the baseline and is 0.06 em thick, at least 1 px. At 12
        // pt and 300 dpi that is 1.8 pt down and Px(0.72) = 3 px thick.
        if (f.underline)
            page_.rule(Px(x), Px(y + f.pt * 0.15), Px(x + w), Px(y + f.pt * 0.15),
                       std::max(1, Px(f.pt * 0.06)));
        std::string shown = text;
        // The truth records small capitals as capitals, since every letter is drawn as a capital.
        if (f.smallCaps) {
            for (char& c : shown)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        // Several Puts before EndLine form one truth line joined by single spaces, in call order
        // rather than left-to-right order; the page functions rely on this for rows and
        // label/value pairs.
        if (!line_.empty()) line_ += ' ';
        line_ += shown;
        return x + w;
    }
    void EndLine() {
        // Nothing is recorded for a line that got no text.
        if (!line_.empty()) truth_.push_back(line_);
        line_.clear();
    }
    void Line(double x, double y, const std::string& text, const Font& f,
              Align align = Align::Left) {
        Put(x, y, text, f, align);
        EndLine();
    }

    // Greedy wrap of `text` into lines of at most `width` points.
    std::vector<std::string> Wrap(const std::string& text, const Font& f, double width) {
        // Uses the cached word widths plus one SpaceWidth between words instead of rendering whole
        // lines. A word wider than `width` still gets a line of its own, because a break happens
        // only when the line already holds a word.
        std::vector<std::string> lines;
        std::istringstream in(text);
        std::string word, line;
        const double space = SpaceWidth(f);
        double used = 0;
        while (in >> word) {
            const double w = Width(word, f);
            if (!line.empty() && used + space + w > width) {
                lines.push_back(line);
                line.clear();
            }
            used = line.empty() ? w : used + space + w;
            line += (line.empty() ? "" : " ") + word;
        }
        if (!line.empty()) lines.push_back(line);
        return lines;
    }
    // A wrapped paragraph from baseline `y`; returns the baseline after it.
    double Paragraph(double x, double y, const std::string& text, const Font& f, double width,
                     double leading, double indent = 0) {
        bool first = true;
        // Every line is wrapped to width minus indent, not only the indented first line.
        for (const std::string& l : Wrap(text, f, width - indent)) {
            Line(x + (first ? indent : 0), y, l, f);
            first = false;
            y += leading;
        }
        // y has moved one leading per line, so the result is the baseline where the next block can
        // start.
        return y;
    }

    const std::vector<std::string>& truth() const { return truth_; }

private:
    // A lower-case letter counts as its capital at 0.78 of the size. Each letter's advance is
    // width(letter + "x") minus width("x"), the space it adds before a following glyph, which ink
    // width alone would miss. Spaces count the full-size SpaceWidth.
    double SmallCapsWidth(const std::string& text, const Font& f) {
        double w = 0;
        Font small = f;
        small.pt = f.pt * 0.78;
        small.smallCaps = false;
        for (char c : text) {
            const bool lower = std::islower(static_cast<unsigned char>(c));
            const std::string s(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
            w += c == ' ' ? SpaceWidth(f)
                          : Width(s + "x", lower ? small : f) - Width("x", lower ? small : f);
        }
        return w;
    }
    // Draws each letter separately at the advances SmallCapsWidth adds up, so the two must change
    // together.
    void DrawSmallCaps(double x, double y, const std::string& text, const Font& f) {
        Font small = f;
        small.pt = f.pt * 0.78;
        small.smallCaps = false;
        for (char c : text) {
            const bool lower = std::islower(static_cast<unsigned char>(c));
            if (c == ' ') {
                x += SpaceWidth(f);
                continue;
            }
            const std::string s(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
            const Font& use = lower ? small : f;
            // Each glyph is drawn as its own text call. Only the truth line gets the word as a
            // whole.
            page_.text(Px(x), Px(y), s, Style(use));
            x += Width(s + "x", use) - Width("x", use);
        }
    }

    int dpi_;
    kvtest::Page page_;
    std::vector<std::string> truth_;
    std::string line_;
    // Per-Doc width cache. Each Write builds a new Doc, so widths are measured again for every
    // file.
    std::map<std::string, double> widths_;
};

// One-inch margins, 72 pt on each side, leave a text width of 523 - 72 = 451 pt.
constexpr double kLeft = 72, kRight = kPageWidthPt - 72, kTop = 80;

// `count` consecutive sentences of `pool` from a random one.
template <size_t N>
std::string Sentences(Rng& rng, const char* const (&pool)[N], int count) {
    std::string text;
    // Starts at a random sentence and takes the next ones, wrapping round the pool: with 12
    // sentences, start 10 and count 3 give sentences 10, 11 and 0.
    const int at = rng.Below(static_cast<int>(N));
    for (int i = 0; i < count; ++i) {
        if (!text.empty()) text += ' ';
        text += pool[(at + i) % N];
    }
    return text;
}

// ---------------------------------------------------------------- pages

void CourtFiling(Doc& d, Rng& rng) {
    // Every line is set on a 24 pt double spacing from the body text onward. The numbered margin
    // is drawn after the text.
    const Family& fam = rng.Pick(kSerifs);
    const Font body{&fam, 12};
    Font bold = body;
    bold.weight = Weight::Bold;
    Font heading = bold;
    heading.underline = true;
    const double left = 108, right = kPageWidthPt - 72, leading = 24;
    // Line numbers in the margin beside a rule, one per double-spaced line.
    const Font small{&fam, 10};
    // Two vertical rules, 2 px and 1 px thick, between the line numbers at 84 pt and the text at
    // 108 pt.
    d.page().rule(d.Px(96), d.Px(60), d.Px(96), d.Px(800), 2);
    d.page().rule(d.Px(92), d.Px(60), d.Px(92), d.Px(800), 1);
    double y = 96;
    d.Line(kPageWidthPt / 2, y, "UNITED STATES DISTRICT COURT", bold, Align::Centre);
    y += 16;
    d.Line(kPageWidthPt / 2, y,
           "FOR THE EASTERN DISTRICT OF " +
               std::string(rng.Pick({"OHIO", "NEW YORK", "OREGON", "TEXAS"})),
           bold, Align::Centre);
    y += 30;
    // Caption box: parties on the left, case number on the right.
    const double boxTop = y - 12, boxBottom = y + 92, mid = 330;
    d.page().rule(d.Px(left), d.Px(boxBottom), d.Px(mid), d.Px(boxBottom), 2);
    d.page().rule(d.Px(mid), d.Px(boxTop), d.Px(mid), d.Px(boxBottom), 2);
    const std::string plaintiff = rng.Pick(kCompanies);
    const std::string defendant = Name(rng);
    // The plaintiff and the case number share a baseline, so they form one truth line.
    d.Put(left, y, plaintiff + ",", body);
    d.Put(mid + 12, y,
          "Case No. " + std::to_string(rng.Between(1, 4)) + ":" +
              std::to_string(rng.Between(19, 26)) + "-cv-" +
              std::to_string(rng.Between(10000, 99999)),
          body);
    d.EndLine();
    y += 18;
    d.Line(left + 36, y, "Plaintiff,", body);
    y += 18;
    d.Put(left + 18, y, "v.", body);
    d.Put(mid + 12, y, "Judge " + std::string(rng.Pick(kLastNames)), body);
    d.EndLine();
    y += 18;
    d.Line(left, y, defendant + ",", body);
    y += 18;
    d.Line(left + 36, y, "Defendant.", body);
    // The motion title is placed relative to the box, not to the last caption line.
    y = boxBottom + 36;
    d.Line(kPageWidthPt / 2, y, "MOTION FOR SUMMARY JUDGMENT", heading, Align::Centre);
    y += leading;
    int paragraph = 1;
    // Sections are added while the heading's baseline is above 740, so the last paragraph may run
    // lower than that.
    while (y < 740) {
        d.Line(left, y, "Statement of Facts " + std::to_string(paragraph), heading);
        y += leading;
        y = d.Paragraph(left, y, std::to_string(paragraph) + ". " + Sentences(rng, kLegal, 3), body,
                        right - left, leading, 36);
        ++paragraph;
    }
    // The numbers go last in the truth: they stand apart in the margin.
    int n = 1;
    // Numbers every 24 pt from 96 while the baseline is below 790: 96 + 28 * 24 = 768 is the last,
    // so 29 numbers, each right-aligned at 84.
    for (double ly = 96; ly < 790; ly += leading, ++n) {
        d.Line(84, ly, std::to_string(n), small, Align::Right);
    }
}

void Letter(Doc& d, Rng& rng) {
    const Family& fam = rng.Pick(kSans);
    const Font body{&fam, 11};
    Font head{&fam, 18, Weight::Bold};
    const Font small{&fam, 8.5};
    double y = 70;
    const std::string company = rng.Pick(kCompanies);
    d.Line(kLeft, y, company, head);
    y += 14;
    d.Line(kLeft, y,
           std::to_string(rng.Between(10, 999)) + " " + rng.Pick(kStreets) + ", " +
               rng.Pick(kCities) + "  Tel. (" + std::to_string(rng.Between(200, 989)) + ") " +
               std::to_string(rng.Between(200, 989)) + "-" +
               std::to_string(rng.Between(1000, 9999)),
           small);
    // Letterhead rule 8 pt under the address line, Px(1.2) = 5 px thick at 300 dpi.
    d.page().rule(d.Px(kLeft), d.Px(y + 8), d.Px(kRight), d.Px(y + 8), d.Px(1.2));
    y += 50;
    d.Line(kRight, y, Date(rng), body, Align::Right);
    y += 30;
    const std::string to = Name(rng);
    d.Line(kLeft, y, to, body);
    y += 14;
    d.Line(kLeft, y, rng.Pick(kCompanies), body);
    y += 14;
    d.Line(kLeft, y, std::to_string(rng.Between(10, 999)) + " " + rng.Pick(kStreets), body);
    y += 14;
    d.Line(kLeft, y, rng.Pick(kCities), body);
    y += 34;
    Font bold = body;
    bold.weight = Weight::Bold;
    d.Line(kLeft, y,
           "Re: Renewal of service agreement no. " + std::to_string(rng.Between(1000, 9999)), bold);
    y += 26;
    // Everything after the first space of the recipient's name, i.e. the surname that Name
    // produced.
    d.Line(kLeft, y, "Dear " + to.substr(to.find(' ') + 1) + ",", body);
    y += 24;
    for (int p = 0; p < 4; ++p) {
        y = d.Paragraph(kLeft, y, Sentences(rng, kBusiness, 2 + rng.Below(2)), body, kRight - kLeft,
                        14.5);
        y += 12;
    }
    d.Line(kLeft, y, "Yours sincerely,", body);
    y += 60;
    // The signature always uses the first serif family in italic, whatever family the body uses.
    // It is drawn 22 pt above the printed name and recorded as its own truth line before it.
    Font script{&kSerifs[0], 16, Weight::Italic};
    const std::string from = Name(rng);
    d.Line(kLeft + 10, y - 22, from, script);
    d.Line(kLeft, y, from, body);
    y += 14;
    d.Line(kLeft, y, rng.Pick({"Sales Director", "Office Manager", "Head of Purchasing"}), body);
    y += 28;
    d.Line(kLeft, y, "Enclosures: 2", small);
}

void Report(Doc& d, Rng& rng) {
    const Family& fam = rng.Pick(kSerifs);
    const Family& heads = rng.Pick(kSans);
    const Font body{&fam, 11};
    const Font h1{&heads, 16, Weight::Bold}, h2{&heads, 13, Weight::Bold},
        h3{&fam, 11, Weight::Italic};
    const Font foot{&fam, 8};
    double y = 80;
    d.Line(
        kLeft, y,
        "3 Results of the " + std::string(rng.Pick({"Customer", "Staff", "Supplier"})) + " Survey",
        h1);
    y += 26;
    d.Line(kLeft, y, "3.1 Response and coverage", h2);
    y += 20;
    // The trailing " 1" and " 2" are footnote markers that become part of the paragraph's last
    // words.
    y = d.Paragraph(kLeft, y, Sentences(rng, kReport, 3) + " 1", body, kRight - kLeft, 14);
    y += 8;
    for (int b = 0; b < 4; ++b) {
        // The bullet and the first line of its item join one truth line. Continuation lines are
        // recorded alone at the same indent.
        d.Put(kLeft + 12, y, "\u2022", body);
        const auto lines = d.Wrap(Sentences(rng, kReport, 1), body, kRight - kLeft - 30);
        for (size_t i = 0; i < lines.size(); ++i) {
            d.Put(kLeft + 28, y, lines[i], body);
            d.EndLine();
            y += 14;
        }
    }
    y += 10;
    d.Line(kLeft, y, "3.2 Costs and savings", h2);
    y += 20;
    d.Line(kLeft, y, "Effect of the new schedule", h3);
    y += 18;
    y = d.Paragraph(kLeft, y, Sentences(rng, kReport, 4) + " 2", body, kRight - kLeft, 14);
    y += 10;
    d.Line(kLeft, y, "3.3 Next steps", h2);
    y += 20;
    y = d.Paragraph(kLeft, y, Sentences(rng, kReport, 3), body, kRight - kLeft, 14);
    // Footnotes under a short rule, then the page number.
    y = std::max(y + 20, 700.0);
    d.page().rule(d.Px(kLeft), d.Px(y), d.Px(kLeft + 140), d.Px(y), 1);
    y += 12;
    y = d.Paragraph(kLeft, y, "1 Figures exclude the branches opened after the survey date.", foot,
                    kRight - kLeft, 10);
    y = d.Paragraph(kLeft, y,
                    "2 Savings are estimated from the invoices of the first half year and may "
                    "change when the audit is complete.",
                    foot, kRight - kLeft, 10);
    d.Line(kPageWidthPt / 2, 800, std::to_string(rng.Between(4, 60)), body, Align::Centre);
}

// A table of figures: a label column and numeric columns set flush right.
void FinancialTable(Doc& d, Rng& rng, bool ruled) {
    const Family& fam = ruled ? rng.Pick(kSans) : rng.Pick(kSerifs);
    const Font body{&fam, 10};
    Font bold = body;
    bold.weight = Weight::Bold;
    const Font title{&fam, 14, Weight::Bold};
    double y = 90;
    d.Line(kLeft, y, std::string(rng.Pick(kCompanies)), title);
    y += 18;
    d.Line(kLeft, y, "Statement of income for the year ended 31 December (in thousands)", body);
    y += 30;
    const int years = 3;
    // With 451 pt of text width, each year column is (451 - 190) / 3 = 87 pt wide. Figures end 6
    // pt before the column's right edge.
    const double labelW = 190, colW = (kRight - kLeft - labelW) / years;
    const double rowH = 19;
    const int rows = static_cast<int>(std::size(kAccounts));
    const double tableTop = y - 14;
    d.Put(kLeft + 4, y, "Account", bold);
    const int firstYear = rng.Between(2019, 2023);
    for (int c = 0; c < years; ++c) {
        d.Put(kLeft + labelW + (c + 1) * colW - 6, y, std::to_string(firstYear + c), bold,
              Align::Right);
    }
    d.EndLine();
    y += rowH;
    for (int r = 0; r < rows; ++r) {
        // These rows are the profit lines of kAccounts. They are bold and start flush at kLeft +
        // 4, while other labels are indented to kLeft + 14.
        const bool total = r == 2 || r == 9 || r == 11;
        const Font& f = total ? bold : body;
        d.Put(kLeft + (total ? 4 : 14), y, kAccounts[r], f);
        for (int c = 0; c < years; ++c) {
            long v = rng.Between(800, 2500000);
            // Rows 8 and 10 are always negative, and any other figure is negative one time in six,
            // which Figure shows in brackets.
            if (r == 8 || r == 10 || rng.Below(6) == 0) v = -v;
            d.Put(kLeft + labelW + (c + 1) * colW - 6, y, Figure(v), f, Align::Right);
        }
        d.EndLine();
        y += rowH;
    }
    if (ruled) {
        // Draws rows + 2 horizontal rules, from the top of the header (r = 0) to the bottom of the
        // last row (r = rows + 1).
        for (int r = 0; r <= rows + 1; ++r) {
            const double ry = tableTop + r * rowH;
            d.page().rule(d.Px(kLeft), d.Px(ry), d.Px(kRight), d.Px(ry), std::max(1, d.Px(0.6)));
        }
        // Column rules: the frame, after the labels and between the years.
        for (int c = -1; c <= years; ++c) {
            // c = -1 is the left frame. c = 0 is the line after the labels. c = years lands at 72
            // + 190 + 3 * 87 = 523, the right frame.
            const double rx = c < 0 ? kLeft : kLeft + labelW + c * colW;
            d.page().rule(d.Px(rx), d.Px(tableTop), d.Px(rx), d.Px(tableTop + (rows + 1) * rowH),
                          std::max(1, d.Px(0.6)));
        }
    } else {
        // An unruled table keeps one rule, under the header row.
        d.page().rule(d.Px(kLeft), d.Px(tableTop + rowH), d.Px(kRight), d.Px(tableTop + rowH), 1);
    }
    y += 24;
    y = d.Paragraph(kLeft, y, Sentences(rng, kReport, 3), body, kRight - kLeft, 13);
    y += 10;
    d.Paragraph(kLeft, y,
                "Figures in brackets are negative. The accounts were approved by the board on " +
                    Date(rng) + ".",
                body, kRight - kLeft, 13);
}

void BankStatement(Doc& d, Rng& rng) {
    const Family& fam = rng.Pick(kSans);
    const Font body{&fam, 9.5};
    Font bold = body;
    bold.weight = Weight::Bold;
    const Font title{&fam, 15, Weight::Bold};
    double y = 70;
    d.Line(kLeft, y, rng.Pick({"First Harbour Bank", "Union Savings Bank", "Prairie State Bank"}),
           title);
    y += 14;
    d.Line(kLeft, y, "Customer service (800) 555-" + std::to_string(rng.Between(1000, 9999)), body);
    y += 36;
    const std::string holder = Name(rng);
    d.Put(kLeft, y, holder, body);
    d.Put(340, y, "Account number", bold);
    d.Put(kRight, y, std::to_string(rng.Between(10000000, 99999999)), body, Align::Right);
    d.EndLine();
    y += 13;
    d.Put(kLeft, y, std::to_string(rng.Between(10, 999)) + " " + rng.Pick(kStreets), body);
    d.Put(340, y, "Statement date", bold);
    d.Put(kRight, y, Date(rng), body, Align::Right);
    d.EndLine();
    y += 13;
    d.Line(kLeft, y, rng.Pick(kCities), body);
    y += 34;
    // The date and description columns start at their x. Paid out, paid in and balance end at
    // their x, set flush right.
    const double cDate = kLeft, cDesc = kLeft + 62, cOut = 390, cIn = 460, cBal = kRight;
    d.Put(cDate, y, "Date", bold);
    d.Put(cDesc, y, "Description", bold);
    d.Put(cOut, y, "Paid out", bold, Align::Right);
    d.Put(cIn, y, "Paid in", bold, Align::Right);
    d.Put(cBal, y, "Balance", bold, Align::Right);
    d.EndLine();
    d.page().rule(d.Px(kLeft), d.Px(y + 5), d.Px(kRight), d.Px(y + 5), 1);
    y += 18;
    long balance = rng.Between(50000, 900000);
    d.Put(cDesc, y, "Balance brought forward", body);
    d.Put(cBal, y, Money(balance), body, Align::Right);
    d.EndLine();
    y += 15;
    const int month = rng.Below(12);
    // Dates step forward by 1 to 3 days and stop at day 28 or when the baseline passes 740,
    // whichever comes first.
    for (int day = 1; day <= 28 && y < 740; day += rng.Between(1, 3)) {
        const std::string what = rng.Pick(kTransactions);
        // rfind with position 0 tests a prefix. Salaries, cheques, interest and refunds count as
        // money in, and everything else as money out.
        const bool in = what.rfind("Salary", 0) == 0 || what.rfind("Cheque", 0) == 0 ||
                        what.rfind("Interest", 0) == 0 || what.rfind("Refund", 0) == 0;
        const long amount = rng.Between(150, in ? 450000 : 90000);
        balance += in ? amount : -amount;
        char date[16];
        // The month's first three letters after a two-digit day, e.g. "07 Mar".
        std::snprintf(date, sizeof date, "%02d %.3s", day, kMonths[month]);
        d.Put(cDate, y, date, body);
        d.Put(cDesc, y, what, body);
        d.Put(in ? cIn : cOut, y, Money(amount), body, Align::Right);
        d.Put(cBal, y, Money(balance), body, Align::Right);
        d.EndLine();
        y += 15;
    }
    // The closing rule sits 8 pt above the next baseline, under the last transaction.
    d.page().rule(d.Px(kLeft), d.Px(y - 8), d.Px(kRight), d.Px(y - 8), 1);
    y += 6;
    d.Put(cDesc, y, "Balance carried forward", bold);
    d.Put(cBal, y, Money(balance), bold, Align::Right);
    d.EndLine();
}

void Invoice(Doc& d, Rng& rng) {
    const Family& fam = rng.Pick(kSans);
    const Font body{&fam, 10};
    Font bold = body;
    bold.weight = Weight::Bold;
    const Font big{&fam, 22, Weight::Bold};
    double y = 80;
    // The company name and "INVOICE" share a baseline and so form one truth line.
    d.Put(kLeft, y, rng.Pick(kCompanies), Font{&fam, 13, Weight::Bold});
    d.Put(kRight, y, "INVOICE", big, Align::Right);
    d.EndLine();
    y += 16;
    d.Line(kLeft, y, std::to_string(rng.Between(10, 999)) + " " + rng.Pick(kStreets), body);
    y += 13;
    d.Line(kLeft, y, rng.Pick(kCities), body);
    y += 30;
    d.Put(kLeft, y, "Bill to:", bold);
    d.Put(360, y, "Invoice no.", bold);
    d.Put(kRight, y, "INV-" + std::to_string(rng.Between(10000, 99999)), body, Align::Right);
    d.EndLine();
    y += 13;
    d.Put(kLeft, y, Name(rng), body);
    d.Put(360, y, "Date", bold);
    d.Put(kRight, y, Date(rng), body, Align::Right);
    d.EndLine();
    y += 13;
    d.Put(kLeft, y, rng.Pick(kCompanies), body);
    d.Put(360, y, "Due date", bold);
    d.Put(kRight, y, Date(rng), body, Align::Right);
    d.EndLine();
    y += 36;
    const double cQty = 330, cPrice = 420, cAmount = kRight - 6;
    const double top = y - 14;
    d.Put(kLeft + 6, y, "Description", bold);
    d.Put(cQty, y, "Qty", bold, Align::Right);
    d.Put(cPrice, y, "Unit price", bold, Align::Right);
    d.Put(cAmount, y, "Amount", bold, Align::Right);
    d.EndLine();
    y += 20;
    long subtotal = 0;
    const int n = rng.Between(5, 9);
    for (int i = 0; i < n; ++i) {
        const int qty = rng.Between(1, 40);
        const long price = rng.Between(199, 45000);
        // qty is int and price long, so the product is computed in long cents.
        subtotal += qty * price;
        // Items are chosen by (i * 5 + 0..2) % 12, which spreads the rows over the whole list.
        d.Put(kLeft + 6, y, kItems[(i * 5 + rng.Below(3)) % std::size(kItems)], body);
        d.Put(cQty, y, std::to_string(qty), body, Align::Right);
        d.Put(cPrice, y, Money(price), body, Align::Right);
        d.Put(cAmount, y, Money(qty * price), body, Align::Right);
        d.EndLine();
        y += 18;
    }
    const double bottom = y - 10;
    // The table rules are drawn after the rows because `bottom` is known only then. They mark the
    // table top, the line under the header and the end of the rows.
    d.page().rule(d.Px(kLeft), d.Px(top), d.Px(kRight), d.Px(top), 1);
    d.page().rule(d.Px(kLeft), d.Px(top + 20), d.Px(kRight), d.Px(top + 20), 1);
    d.page().rule(d.Px(kLeft), d.Px(bottom), d.Px(kRight), d.Px(bottom), 1);
    y += 8;
    // Integer cents truncate toward zero. A subtotal of 123457 gives a discount of -6172, tax
    // (117285 * 8) / 100 = 9382, and a total of 126667.
    const long discount = -(subtotal / 20);
    const long tax = (subtotal + discount) * 8 / 100;
    const struct {
        const char* label;
        long value;
    } totals[] = {{"Subtotal", subtotal},
                  {"Discount 5%", discount},
                  {"Sales tax 8%", tax},
                  {"Total due", subtotal + discount + tax}};
    for (const auto& t : totals) {
        d.Put(cPrice, y, t.label, bold, Align::Right);
        // A row is bold when its value equals the total due's value.
        d.Put(cAmount, y, "$" + Money(t.value), t.value == totals[3].value ? bold : body,
              Align::Right);
        d.EndLine();
        y += 16;
    }
    y += 30;
    d.Paragraph(kLeft, y,
                "Payment terms: 30 days net. Please quote the invoice number with your payment. "
                "Thank you for your business.",
                body, kRight - kLeft, 13);
}

void Memo(Doc& d, Rng& rng) {
    const Family& fam = rng.Pick(kSerifs);
    const Font body{&fam, 12};
    Font bold = body;
    bold.weight = Weight::Bold;
    double y = 90;
    d.Line(kLeft, y, "MEMORANDUM", Font{&fam, 20, Weight::Bold});
    y += 36;
    const char* labels[] = {"To:", "From:", "Date:", "Subject:"};
    const std::string values[] = {
        "All staff, " + std::string(rng.Pick({"Finance", "Sales", "Operations"})) + " Department",
        Name(rng) + ", Office Manager", Date(rng),
        std::string(rng.Pick({"Changes to the expense policy", "Closure of the east car park",
                              "New procedure for purchase orders"}))};
    for (int i = 0; i < 4; ++i) {
        d.Put(kLeft, y, labels[i], bold);
        d.Put(kLeft + 72, y, values[i], body);
        d.EndLine();
        y += 20;
    }
    d.page().rule(d.Px(kLeft), d.Px(y - 6), d.Px(kRight), d.Px(y - 6), d.Px(1.5));
    y += 18;
    for (int p = 0; p < 4; ++p) {
        // Even paragraphs draw from the news pool and odd ones from the business pool.
        y = d.Paragraph(kLeft, y, p % 2 ? Sentences(rng, kBusiness, 3) : Sentences(rng, kNews, 3),
                        body, kRight - kLeft, 16);
        y += 12;
    }
}

void Newsletter(Doc& d, Rng& rng) {
    const Family& fam = rng.Pick(kSerifs);
    const Family& heads = rng.Pick(kSans);
    const Font body{&fam, 10};
    const Font head{&heads, 12, Weight::Bold};
    double y = 76;
    d.Line(kPageWidthPt / 2, y, "The Staff Bulletin", Font{&heads, 26, Weight::Bold},
           Align::Centre);
    y += 18;
    d.Line(kPageWidthPt / 2, y,
           "Issue " + std::to_string(rng.Between(12, 140)) + "  " + kMonths[rng.Below(12)] + " " +
               std::to_string(rng.Between(2019, 2026)),
           Font{&heads, 10, Weight::Italic}, Align::Centre);
    d.page().rule(d.Px(kLeft), d.Px(y + 8), d.Px(kRight), d.Px(y + 8), d.Px(1.5));
    // Two columns of (451 - 22) / 2 = 214.5 pt, the second starting at 72 + 214.5 + 22 = 308.5.
    const double gutter = 22, colW = (kRight - kLeft - gutter) / 2;
    const char* titles[] = {"Summer picnic", "New faces",   "Car park works",
                            "Well done",     "Charity run", "Reminders"};
    // Titles cycle from a random start through the left column and on into the right one. Body
    // sentences are drawn independently of the title.
    int t = rng.Below(6);
    for (int col = 0; col < 2; ++col) {
        const double x = kLeft + col * (colW + gutter);
        double cy = y + 34;
        // Each column fills down until its baseline reaches 700, so the two columns may hold
        // different numbers of items.
        while (cy < 700) {
            d.Line(x, cy, titles[t++ % 6], head);
            cy += 16;
            cy = d.Paragraph(x, cy, Sentences(rng, kNews, 3), body, colW, 12.5, 10);
            cy += 14;
        }
    }
}

void Form(Doc& d, Rng& rng) {
    const Family& fam = rng.Pick(kSans);
    const Family& typed = rng.Pick(kMonos);
    const Font label{&fam, 9};
    const Font fill{&typed, 11};
    Font bold{&fam, 10, Weight::Bold};
    double y = 80;
    d.Line(kLeft, y, "APPLICATION FOR EMPLOYMENT", Font{&fam, 16, Weight::Bold});
    y += 30;
    d.Line(kLeft, y, "Section A. Personal details", bold);
    y += 24;
    const std::string name = Name(rng);
    struct Field {
        const char* label;
        std::string value;
    };
    const Field fields[] = {
        {"Full name", name},
        {"Address", std::to_string(rng.Between(10, 999)) + " " + rng.Pick(kStreets)},
        {"City, state, ZIP", rng.Pick(kCities)},
        {"Telephone", "(" + std::to_string(rng.Between(200, 989)) + ") 555-" +
                          std::to_string(rng.Between(1000, 9999))},
        {"Date of birth", std::to_string(rng.Between(1, 12)) + "/" +
                              std::to_string(rng.Between(1, 28)) + "/" +
                              std::to_string(rng.Between(1960, 2004))},
        {"Position applied for",
         rng.Pick({"Accounts clerk", "Warehouse supervisor", "Receptionist", "Delivery driver"})},
    };
    // A label over each ruled box, the typed entry inside it.
    for (const Field& f : fields) {
        d.Line(kLeft, y, f.label, label);
        // The box runs from 4 pt to 26 pt below the label's baseline. The typed value sits 6 pt
        // above its bottom.
        const double top = y + 4, bottom = y + 26;
        d.page().rule(d.Px(kLeft), d.Px(top), d.Px(kRight), d.Px(top), 1);
        d.page().rule(d.Px(kLeft), d.Px(bottom), d.Px(kRight), d.Px(bottom), 1);
        d.page().rule(d.Px(kLeft), d.Px(top), d.Px(kLeft), d.Px(bottom), 1);
        d.page().rule(d.Px(kRight), d.Px(top), d.Px(kRight), d.Px(bottom), 1);
        d.Line(kLeft + 6, bottom - 6, f.value, fill);
        y = bottom + 22;
    }
    d.Line(kLeft, y, "Section B. Availability", bold);
    y += 24;
    const char* options[] = {"Full time", "Part time", "Weekends", "Nights", "Temporary"};
    double x = kLeft;
    const double box = 9;
    for (int i = 0; i < 5; ++i) {
        const bool ticked = rng.Below(2) == 0;
        // A 9 pt box whose bottom edge is 1 pt above the option's baseline.
        const double bx = x, by = y - box + 1;
        d.page().rule(d.Px(bx), d.Px(by), d.Px(bx + box), d.Px(by), 1);
        d.page().rule(d.Px(bx), d.Px(by + box), d.Px(bx + box), d.Px(by + box), 1);
        d.page().rule(d.Px(bx), d.Px(by), d.Px(bx), d.Px(by + box), 1);
        d.page().rule(d.Px(bx + box), d.Px(by), d.Px(bx + box), d.Px(by + box), 1);
        if (ticked) {
            // A tick is two diagonals 2 px thick, inset 1.5 pt from the box edges.
            d.page().rule(d.Px(bx + 1.5), d.Px(by + 1.5), d.Px(bx + box - 1.5),
                          d.Px(by + box - 1.5), 2);
            d.page().rule(d.Px(bx + 1.5), d.Px(by + box - 1.5), d.Px(bx + box - 1.5),
                          d.Px(by + 1.5), 2);
        }
        // All five options are Put on one baseline, so they form one truth line. Each box starts
        // 22 pt after the previous option's text ends.
        x = d.Put(bx + box + 5, y, options[i], label) + 22;
    }
    d.EndLine();
    y += 34;
    d.Line(kLeft, y, "Section C. Previous employment", bold);
    y += 24;
    d.Line(kLeft, y, "Employer", label);
    y += 18;
    d.Line(kLeft + 6, y, rng.Pick(kCompanies), fill);
    d.page().rule(d.Px(kLeft), d.Px(y + 4), d.Px(kRight), d.Px(y + 4), 1);
    y += 24;
    d.Line(kLeft, y, "Reason for leaving", label);
    y += 18;
    // Each wrapped line of the typed answer sits on its own rule 4 pt below the baseline.
    for (const std::string& l :
         d.Wrap("The company moved its offices to another state and my position was closed.", fill,
                kRight - kLeft - 12)) {
        d.Line(kLeft + 6, y, l, fill);
        d.page().rule(d.Px(kLeft), d.Px(y + 4), d.Px(kRight), d.Px(y + 4), 1);
        y += 20;
    }
    y += 30;
    d.Paragraph(kLeft, y,
                "I certify that the information given on this form is true and complete to the "
                "best of my knowledge.",
                label, kRight - kLeft, 12);
    y += 50;
    d.Put(kLeft, y, "Signature", label);
    d.Put(330, y, "Date", label);
    d.EndLine();
    // The signature and date lines start just right of their labels, at 122 pt and 356 pt.
    d.page().rule(d.Px(kLeft + 50), d.Px(y + 2), d.Px(300), d.Px(y + 2), 1);
    d.page().rule(d.Px(356), d.Px(y + 2), d.Px(kRight), d.Px(y + 2), 1);
}

// Emphasis inside running text: each sentence mixes regular words with one
// bold, italic, small-capital or underlined phrase.
void Emphasis(Doc& d, Rng& rng) {
    const Family& fam = rng.Pick(kSerifs);
    const Font body{&fam, 11};
    d.Line(kLeft, 90, "Notes on the Revised Procedure", Font{&fam, 17, Weight::Bold});
    double y = 124;
    const double leading = 15;
    // Words are set one by one from their ink widths: a third of an em apart.
    const double space = std::max(d.SpaceWidth(body), body.pt / 3);
    for (int p = 0; p < 7 && y < 740; ++p) {
        std::istringstream words(p % 2 ? Sentences(rng, kReport, 3) : Sentences(rng, kBusiness, 3));
        std::vector<std::string> all;
        for (std::string w; words >> w;) all.push_back(w);
        // Words set one by one so that a styled run can start anywhere.
        double x = kLeft;
        size_t i = 0;
        while (i < all.size()) {
            Font f = body;
            size_t run = 1;
            // One word in five starts a styled run of 1 to 3 words, with exactly one of bold,
            // italic, small capitals or underline.
            if (rng.Below(5) == 0) {
                run = static_cast<size_t>(rng.Between(1, 3));
                switch (rng.Below(4)) {
                    case 0:
                        f.weight = Weight::Bold;
                        break;
                    case 1:
                        f.weight = Weight::Italic;
                        break;
                    case 2:
                        f.smallCaps = true;
                        break;
                    default:
                        f.underline = true;
                        break;
                }
            }
            for (size_t k = 0; k < run && i < all.size(); ++k, ++i) {
                // For small capitals the plain width times 1.1 serves only for the wrap test; Put
                // measures the exact width when drawing.
                const double w = f.smallCaps ? d.Width(all[i], f) * 1.1 : d.Width(all[i], f);
                // A word that would pass kRight starts a new line, unless it is the first word on
                // the line, which is never moved.
                if (x > kLeft && x + w > kRight) {
                    d.EndLine();
                    x = kLeft;
                    y += leading;
                }
                // The next word starts one `space` after where Put reports this word's ink ended.
                x = d.Put(x, y, all[i], f) + space;
            }
        }
        d.EndLine();
        y += leading + 8;
    }
}

struct Kind {
    const char* name;
    // Draws one page into the Doc, taking every random choice from the Rng it is given.
    std::function<void(Doc&, Rng&)> draw;
};

// The position in this table is part of each document's seed in Write, so inserting or reordering
// entries changes the pages of the later kinds.
const Kind kKinds[] = {
    {"court", CourtFiling},
    {"letter", Letter},
    {"report", Report},
    {"table-ruled", [](Doc& d, Rng& r) { FinancialTable(d, r, true); }},
    {"table-plain", [](Doc& d, Rng& r) { FinancialTable(d, r, false); }},
    {"statement", BankStatement},
    {"invoice", Invoice},
    {"memo", Memo},
    {"newsletter", Newsletter},
    {"form", Form},
    {"emphasis", Emphasis},
};

// ---------------------------------------------------------------- versions

enum class Output { Png, Jpeg };

struct Version {
    const char* tag;
    int dpi;
    bool bilevel;
    // When false, Write draws the page unrotated on white paper with black ink and no noise.
    bool scan;  // skew, blur, speckle, uneven paper and noise
    Output output;
};

// Tags appear in file names, e.g. "memo-2-j200". The 1-bit 200 dpi version has scan set to false,
// so it is neither skewed nor speckled.
const Version kVersions[] = {
    {"c300", 300, false, false, Output::Png}, {"s300", 300, false, true, Output::Png},
    {"j200", 200, false, true, Output::Jpeg}, {"b300", 300, true, true, Output::Png},
    {"b200", 200, true, false, Output::Png},
};

void Write(const Kind& kind, int doc, const Version& v, uint64_t seed, const fs::path& out) {
    // The content seed depends on seed, document number and kind, not on the version, so all five
    // versions draw the same text. Widths are measured at 300 dpi, so lines also wrap the same.
    const uint64_t docSeed =
        seed * 1000003u + static_cast<uint64_t>(doc) * 131u + static_cast<uint64_t>(&kind - kKinds);
    Rng content(docSeed);
    Doc d(v.dpi);
    kind.draw(d, content);
    // The scan seed also mixes in dpi and bit depth, so each version's degradation draws differ.
    // c300 and s300 share this seed.
    Rng scan(docSeed ^ (static_cast<uint64_t>(v.dpi) << 20) ^ (v.bilevel ? 7u : 3u));
    kvtest::Page& page = d.page();
    int noise = 0, gradient = 0;
    uint8_t paper = 255, ink = 0;
    if (v.scan) {
        // Magnitude 0.3 to 2.0 degrees with a random sign. Scan pages are never left exactly
        // level.
        const double degrees = (0.3 + 1.7 * scan.Unit()) * (scan.Below(2) ? 1 : -1);
        page.rotate(degrees);
        // Blur is applied only at 300 dpi or more.
        if (v.dpi >= 300) page.blur(1);
        page.speckle(0.0004, scan.Next());
        noise = 10;
        // Paper 225 to 245 and ink 20 to 60 grey levels, with a gradient of 5 to 25 for uneven
        // paper.
        gradient = scan.Between(5, 25);
        paper = static_cast<uint8_t>(scan.Between(225, 245));
        ink = static_cast<uint8_t>(scan.Between(20, 60));
    }
    kvtest::Image image =
        page.to_image(v.bilevel ? kvtest::PixelFormat::Bit1 : kvtest::PixelFormat::Grey8, paper,
                      ink, gradient, noise, scan.Next());
    image.dpi = v.dpi;
    char name[64];
    std::snprintf(name, sizeof name, "%s-%d-%s", kind.name, doc, v.tag);
    const fs::path base = out / name;
    if (v.output == Output::Jpeg) {
        kvtest::JpegSettings s;
        s.quality = 55;
        s.density = v.dpi;
        // One channel, quality 55, with the dpi stored as the JPEG's density.
        const std::string bytes =
            kvtest::jpeg_bytes(image.data.data(), image.width, image.height, 1, s);
        std::ofstream(base.string() + ".jpg", std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    } else if (!kvtest::write_png(image, base.string() + ".png")) {
        throw std::runtime_error("cannot write " + base.string() + ".png");
    }
    std::string truth;
    // One truth line per file line, each ending in a newline, in the order EndLine recorded them.
    for (const std::string& l : d.truth()) truth += l + "\n";
    kvtest::write_text(base.string() + ".txt", truth);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: office_page_gen OUTDIR [--seed N] [--docs N]\n");
        return 2;
    }
    const fs::path out = argv[1];
    uint64_t seed = 1;
    int docs = 2;
    // Options are read as name/value pairs; a last option with no value after it is ignored.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--seed") {
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        } else if (a == "--docs") {
            // A docs count below 1, or text that atoi reads as 0, becomes 1.
            docs = std::max(1, std::atoi(argv[i + 1]));
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    fs::create_directories(out);
    try {
        // Documents are numbered from 1. Each kind's name is printed and flushed once all its
        // files are written, as progress.
        for (const Kind& kind : kKinds) {
            for (int doc = 1; doc <= docs; ++doc) {
                for (const Version& v : kVersions) Write(kind, doc, v, seed, out);
            }
            std::printf("%s\n", kind.name);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
