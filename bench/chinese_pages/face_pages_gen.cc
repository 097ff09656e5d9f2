// Writes Chinese pages (binary PGM) and their true text (UTF-8, .txt) in
// faces the Chinese model never trained on, for the per-face bench.
//
//   face_pages_gen OUTDIR [NAME=PATH[:FACE]...]
//
// Without faces it takes the evaluation faces below that are installed. Per
// face: pure Chinese prose and Chinese prose with Latin words (commands,
// paths, names), each 12 pt clean at 300 dpi, 10.5 pt scan-like at 300 dpi
// (0.6 degree skew, Gaussian blur of sigma 0.9 px, grey noise of +-16
// levels) and 10.5 pt scan-like at 200 dpi (the same, blur sigma 0.6 px);
// and one vertical page of pure Chinese, 12 pt clean at 300 dpi.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "prose.h"

namespace {

// Evaluation faces: none of them is a training input of tools/chinese_model.
// A face with "-trad" in its name draws traditional text (cwTeX Kai has
// BIG5's characters only); one without Latin letters gets no Latin pages.
struct Face {
    // Names the face's output files, and a name containing "-trad" switches the face to the
    // traditional prose tables.
    std::string name;
    std::string path;
    // Face index inside a font collection, such as 2 for the .ttc Song face; faces given on the
    // command line take it from the digits after the last colon, else 0.
    int index;
    // When false, main's withLatin loop runs once, so the face gets only pure Chinese pages.
    bool latin = true;
};

// Tries the known faces in table order and keeps those kvtest::find_font locates; the result can
// be empty, and then main writes nothing and still returns 0.
std::vector<Face> DefaultFaces() {
    const struct {
        const char* name;
        const char* file;
        int index;
        bool latin;
    } known[] = {
        {"kai-cwtex-trad", "cwkai.ttf", 0, true},         // fonts-cwtex-kai
        {"kai-twkai", "TW-Kai-98_1.ttf", 0, true},        // fonts-cns11643-kai
        {"kai-lxgw", "LXGWWenKai-Regular.ttf", 0, true},  // fonts-lxgw-wenkai
        {"kai-gkai", "gkai00mp.ttf", 0, true},            // fonts-arphic-gkai00mp
        {"song-notoserif", "NotoSerifCJK-Regular.ttc", 2, true},
        {"hei-droid", "DroidSansFallbackFull.ttf", 0, false},
    };
    std::vector<Face> faces;
    for (const auto& k : known) {
        // An empty path means the file was not found, and that face is skipped with a message
        // rather than failing the run.
        const std::string path = kvtest::find_font(k.file);
        if (path.empty())
            std::fprintf(stderr, "face_pages_gen: %s not installed, skipped\n", k.file);
        else
            faces.push_back({k.name, path, k.index, k.latin});
    }
    return faces;
}

// Chinese prose with the Latin words of a system manual (GB 2312 and ASCII).
constexpr const char* kMixedProse[] = {
    "在 Debian 系统上，可以用 apt-get install 命令安装软件包。",
    "配置文件保存在 /etc/default 目录下，修改以后需要重新启动服务。",
    "使用 ls -l 命令可以列出文件的权限、大小和修改时间。",
    "如果网络连接失败，请检查 /etc/network/interfaces 文件。",
    "用户可以通过 sudo 获得管理员权限，但是要小心使用。",
    "编辑器 vim 有普通模式和插入模式两种工作方式。",
    "程序的输出可以用管道交给 grep 进行过滤。",
    "备份数据时，tar 和 rsync 都是常用的工具。",
    "内核版本可以用 uname -r 查看，当前是 Linux 6.1 版。",
    "日志文件通常位于 /var/log 目录，例如 syslog 和 auth.log 两个文件。",
    "软件源的地址写在 sources.list 文件中，每行一个。",
    "安装完成后，运行 systemctl status ssh 检查服务的状态。",
    "Python 脚本的第一行通常写明解释器的路径。",
    "磁盘空间不足时，可以用 df -h 和 du -sh 找出占用最多的目录。",
    "环境变量 PATH 决定了系统在哪些目录中查找命令。",
    "压缩文件可以用 gzip 或者 xz 处理，解压时加上 -d 参数。",
    "每个进程都有自己的编号，kill 命令根据编号发送信号。",
    "用 git clone 下载源代码，然后执行 make 进行编译。",
    "防火墙规则由 nftables 管理，默认允许所有出站连接。",
    "打印机的设置保存在 CUPS 服务中，可以通过浏览器访问。",
};

// The same by `opencc -c s2t.json`, 啓 written 啟 as BIG5 has it.
constexpr const char* kMixedProseTraditional[] = {
    "在 Debian 系統上，可以用 apt-get install 命令安裝軟件包。",
    "配置文件保存在 /etc/default 目錄下，修改以後需要重新啟動服務。",
    "使用 ls -l 命令可以列出文件的權限、大小和修改時間。",
    "如果網絡連接失敗，請檢查 /etc/network/interfaces 文件。",
    "用戶可以通過 sudo 獲得管理員權限，但是要小心使用。",
    "編輯器 vim 有普通模式和插入模式兩種工作方式。",
    "程序的輸出可以用管道交給 grep 進行過濾。",
    "備份數據時，tar 和 rsync 都是常用的工具。",
    "內核版本可以用 uname -r 查看，當前是 Linux 6.1 版。",
    "日誌文件通常位於 /var/log 目錄，例如 syslog 和 auth.log 兩個文件。",
    "軟件源的地址寫在 sources.list 文件中，每行一個。",
    "安裝完成後，運行 systemctl status ssh 檢查服務的狀態。",
    "Python 腳本的第一行通常寫明解釋器的路徑。",
    "磁盤空間不足時，可以用 df -h 和 du -sh 找出佔用最多的目錄。",
    "環境變量 PATH 決定了系統在哪些目錄中查找命令。",
    "壓縮文件可以用 gzip 或者 xz 處理，解壓時加上 -d 參數。",
    "每個進程都有自己的編號，kill 命令根據編號發送信號。",
    "用 git clone 下載源代碼，然後執行 make 進行編譯。",
    "防火牆規則由 nftables 管理，默認允許所有出站連接。",
    "打印機的設置保存在 CUPS 服務中，可以通過瀏覽器訪問。",
};
// Both tables are concatenated separately in main; equal counts keep the simplified and
// traditional mixed prose sentence for sentence alike.
static_assert(std::size(kMixedProseTraditional) == std::size(kMixedProse));

// Decodes UTF-8 by its lead byte (below 0x80 one byte, below 0xE0 two, below 0xF0 three, else
// four), keeping the lead's payload bits and shifting in six bits per continuation byte; "中", E4
// B8 AD, gives 0x4 then 0x138 then 0x4E2D.
std::u32string Decode(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t v = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        // Stops at the end of the string when a sequence is cut short; i still advances by n, so
        // the outer loop ends.
        for (int k = 1; k < n && i + k < s.size(); ++k)
            v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(v);
        i += n;
    }
    return out;
}

// Writes one to three bytes per code point; U+FF0C, the full-width comma, becomes EF BC 8C.
std::string Encode(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Lines of at most `ems` ems: an ideograph one em, an ASCII letter about
// 0.55 (proportional faces vary), Latin words kept whole.
std::vector<std::u32string> WrapLines(const std::u32string& text, double ems, int count,
                                      size_t* pos) {
    // Builds count lines from *pos onward and leaves *pos after the last unit taken, so the caller
    // can go on from there; the text must be non-empty, since positions are taken modulo its size
    // and the prose repeats.
    std::vector<std::u32string> lines;
    while (static_cast<int>(lines.size()) < count) {
        std::u32string line;
        double width = 0;
        for (;;) {
            // A unit is one non-ASCII character or space, or a whole run of ASCII non-space
            // characters, so a Latin word such as "apt-get" (7 × 0.55 = 3.85 ems) is never split.
            const size_t at = *pos % text.size();
            size_t end = at + 1;
            if (text[at] < 0x80 && text[at] != ' ')
                while (end < text.size() && text[end] < 0x80 && text[end] != ' ') ++end;
            double w = 0;
            for (size_t i = at; i < end; ++i) w += text[i] < 0x80 ? 0.55 : 1.0;
            // A unit that does not fit ends the line without being consumed, so it begins the next
            // line.
            if (width + w > ems) break;
            // A space at the start of a line is dropped but still consumed, so lines never begin
            // with a gap.
            if (!(line.empty() && text[at] == ' ')) {
                line.append(text, at, end - at);
                width += w;
            }
            *pos += end - at;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // Trailing spaces were trimmed just above, so the truth text has no spaces at line ends.
        lines.push_back(line);
    }
    return lines;
}

// Separable Gaussian blur of a grey image, border pixels repeated.
void GaussianBlur(kvtest::Image& img, double sigma) {
    // The radius covers three sigmas: sigma 0.9 gives r = 3 (7 taps), sigma 0.6 gives r = 2 (5
    // taps).
    const int r = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> k(2 * r + 1);
    double sum = 0;
    for (int i = -r; i <= r; ++i) sum += k[i + r] = std::exp(-i * i / (2 * sigma * sigma));
    // Normalising to a sum of 1 keeps flat areas at their grey level.
    for (double& v : k) v /= sum;
    const int w = img.width, h = img.height;
    // Holds the unrounded horizontal pass so the vertical pass rounds only once.
    std::vector<double> tmp(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = img.row(y);
        for (int x = 0; x < w; ++x) {
            double acc = 0;
            // Indices are clamped, so pixels beyond the edge repeat the border pixel.
            for (int i = -r; i <= r; ++i) acc += k[i + r] * row[std::clamp(x + i, 0, w - 1)];
            tmp[static_cast<size_t>(y) * w + x] = acc;
        }
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* row = img.row(y);
        for (int x = 0; x < w; ++x) {
            double acc = 0;
            for (int i = -r; i <= r; ++i)
                acc += k[i + r] * tmp[static_cast<size_t>(std::clamp(y + i, 0, h - 1)) * w + x];
            row[x] = static_cast<uint8_t>(std::lround(std::clamp(acc, 0.0, 255.0)));
        }
    }
}

// The same seed always gives the same noise, because each page's grain comes from a 64-bit mixer
// stepped from that seed alone.
void AddNoise(kvtest::Image& img, int level, uint64_t seed) {
    uint64_t state = seed;
    auto next = [&state]() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    for (int y = 0; y < img.height; ++y) {
        uint8_t* row = img.row(y);
        for (int x = 0; x < img.width; ++x) {
            // Offsets are uniform over [-level, level]: level 16 takes the value modulo 33, giving
            // -16 to 16, and the sum is clamped to 0..255.
            const int d = static_cast<int>(next() % (2 * level + 1)) - level;
            row[x] = static_cast<uint8_t>(std::clamp(row[x] + d, 0, 255));
        }
    }
}

// The header gives width, height and a maximum grey of 255; each row is written from row(y), so
// any padding in the image is left out.
void WritePgm(const kvtest::Image& img, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << img.width << " " << img.height << "\n255\n";
    for (int y = 0; y < img.height; ++y)
        out.write(reinterpret_cast<const char*>(img.row(y)), img.width);
}

// One rendering condition applied to every face: size, resolution and blur.
struct Condition {
    const char* name;
    double pointSize;
    int dpi;
    // A positive sigma also turns on the 0.6 degree skew and noise of ±16 in main.
    double blurSigma;  // 0: clean (no skew, blur or noise)
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: face_pages_gen OUTDIR [NAME=PATH[:FACE]...]\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<Face> faces;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "face_pages_gen: NAME=PATH[:FACE] expected, got %s\n", argv[i]);
            return 2;
        }
        // Faces from the command line are assumed to have Latin letters, so they get both pure and
        // mixed pages.
        Face f{arg.substr(0, eq), arg.substr(eq + 1), 0, true};
        const size_t colon = f.path.rfind(':');
        if (colon != std::string::npos) {
            f.index = std::atoi(f.path.c_str() + colon + 1);
            f.path.resize(colon);
        }
        faces.push_back(f);
    }
    // The installed defaults are used only when no NAME=PATH argument was given.
    if (faces.empty()) faces = DefaultFaces();
    const Condition conditions[] = {{"12.0pt_clean300", 12.0, 300, 0.0},
                                    {"10.5pt_scan300", 10.5, 300, 0.9},
                                    {"10.5pt_scan200", 10.5, 200, 0.6}};
    // Each prose kind is one long string, so WrapLines can start anywhere and wrap round.
    std::u32string pure, mixed, pureTrad, mixedTrad;
    for (const char* s : glyphcore::pages::kProse) pure += Decode(s);
    for (const char* s : glyphcore::pages::kProseTraditional) pureTrad += Decode(s);
    for (const char* s : kMixedProse) mixed += Decode(s);
    for (const char* s : kMixedProseTraditional) mixedTrad += Decode(s);
    // Counts the horizontal pages written across all faces; it picks each page's starting point
    // and noise.
    uint32_t seed = 1;
    for (const Face& f : faces) {
        const bool trad = f.name.find("-trad") != std::string::npos;
        for (int withLatin = 0; withLatin < (f.latin ? 2 : 1); ++withLatin) {
            for (const Condition& c : conditions) {
                // A4 is 210 × 297 mm; 2100/254 is its width in inches, giving 2480 × 3508 at 300
                // dpi and 1654 × 2339 at 200 dpi.
                const int width = static_cast<int>(std::lround(2100 / 254.0 * c.dpi));
                const int height = static_cast<int>(std::lround(2970 / 254.0 * c.dpi));
                kvtest::Page page(width, height, c.dpi);
                kvtest::TextStyle style;
                style.font_path = f.path;
                style.face_index = f.index;
                style.point_size = c.pointSize;
                // One em in pixels: 12 pt at 300 dpi is 50, and 10.5 pt at 200 dpi about 29.2.
                const double em = c.pointSize / 72.0 * c.dpi;
                const int marginX = width / 10, marginY = height / 10;
                // Worked at 12 pt and 300 dpi: margins of 248 leave 1984 px, 39.68 ems, floored to
                // 39.
                const double ems = std::floor((width - 2 * marginX) / em);
                // Lines are set 1.5 em apart, the same leading passed to text_block: (3508 − 700)
                // / 75 gives 37 lines.
                const int count = static_cast<int>((height - 2 * marginY) / (em * 1.5));
                // Each page starts elsewhere in the prose, so the faces do
                // not all read the same lines.
                const std::u32string& prose =
                    withLatin ? (trad ? mixedTrad : mixed) : (trad ? pureTrad : pure);
                // Seed 1 starts at 37, seed 2 at 74, and so on, modulo the prose length.
                size_t pos = (seed * 37u) % prose.size();
                const auto lines = WrapLines(prose, ems, count, &pos);
                std::vector<std::string> utf8;
                std::u32string truth;
                for (const auto& l : lines) {
                    utf8.push_back(Encode(l));
                    truth += l + U"\n";
                }
                page.text_block(marginX, marginY, utf8, style, 1.5);
                const bool scan = c.blurSigma > 0;
                // The skew is applied to the page before it is rasterised; blur and noise work on
                // the grey image afterwards.
                if (scan) page.rotate(0.6);
                kvtest::Image img = page.to_image(kvtest::PixelFormat::Grey8, 255, 0);
                if (scan) {
                    GaussianBlur(img, c.blurSigma);
                    AddNoise(img, 16, seed);
                }
                const std::string name =
                    f.name + (withLatin ? "_latin_" : "_") + std::string(c.name);
                WritePgm(img, dir + "/" + name + ".pgm");
                std::ofstream(dir + "/" + name + ".txt") << Encode(truth);
                std::printf("%s\n", name.c_str());
                // Advanced once per horizontal page, never for the vertical one.
                ++seed;
            }
        }
        // One vertical page: columns read right to left, each mark where the
        // face draws it in its cell.
        const std::u32string& prose = trad ? pureTrad : pure;
        const int width = static_cast<int>(std::lround(2100 / 254.0 * 300));
        const int height = static_cast<int>(std::lround(2970 / 254.0 * 300));
        kvtest::Page page(width, height, 300);
        kvtest::TextStyle style;
        style.font_path = f.path;
        style.face_index = f.index;
        style.point_size = 12.0;
        style.vertical = true;
        const double em = 12.0 / 72.0 * 300;
        const int marginX = width / 10, marginY = height / 10;
        // At 12 pt and 300 dpi: 2808 / 50 gives 56 characters per column, and 1984 / 75 gives 26
        // columns.
        const int perColumn = static_cast<int>((height - 2 * marginY) / em);
        const int columns = static_cast<int>((width - 2 * marginX) / (em * 1.5));
        // Takes no seed of its own, so the other pages stay as they were.
        size_t pos = (seed * 37u + 11) % prose.size();
        std::vector<std::string> utf8;
        std::u32string truth;
        for (int col = 0; col < columns; ++col) {
            std::u32string line;
            // Characters are taken one by one with no width measuring, since every cell in a
            // column is one em tall.
            for (int k = 0; k < perColumn; ++k, ++pos) line.push_back(prose[pos % prose.size()]);
            utf8.push_back(Encode(line));
            truth += line + U"\n";
        }
        // The block is shifted so its right edge meets the right margin: 2480 − 248 − 26 × 75 puts
        // its left edge at x = 282.
        const int pitch = static_cast<int>(em * 1.5);
        page.text_block(width - marginX - columns * pitch, marginY, utf8, style, 1.5);
        const std::string name = f.name + "_12.0pt_vertical_clean300";
        // The vertical page is always clean: no skew, blur or noise.
        WritePgm(page.to_image(kvtest::PixelFormat::Grey8, 255, 0), dir + "/" + name + ".pgm");
        std::ofstream(dir + "/" + name + ".txt") << Encode(truth);
        std::printf("%s\n", name.c_str());
    }
    return 0;
}
