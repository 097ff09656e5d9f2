// The compiled-in animation and translation, as the launcher loads them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QTranslator>
#include <vector>

// Registers the compiled-in resource named upgrade, so that paths starting with a colon resolve to
// its files.
static void init_resources() { Q_INIT_RESOURCE(upgrade); }

namespace {

TEST(UpgradeResources, WaitingAnimation) {
    // Each test registers the resources itself, so it still passes when run alone or filtered.
    init_resources();
    QImageReader reader(":images/image_rsc/logo/waiting.gif");
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    EXPECT_EQ(reader.format(), "gif");
    EXPECT_TRUE(reader.supportsAnimation());
    EXPECT_EQ(reader.imageCount(), 12);
    EXPECT_EQ(reader.loopCount(), -1);  // loops without end
    std::vector<QImage> frames;
    // Reads exactly as many frames as imageCount reports, checking each frame's size and delay as
    // it goes.
    for (int i = 0; i < 12; ++i) {
        QImage frame = reader.read();
        ASSERT_FALSE(frame.isNull()) << "frame " << i << ": " << reader.errorString().toStdString();
        // Each frame is held for 50 ms, so one full 12-frame cycle lasts 600 ms.
        EXPECT_EQ(reader.nextImageDelay(), 50);
        EXPECT_EQ(frame.size(), QSize(128, 128));
        // Converting every frame to one pixel format keeps the pixel and equality checks below
        // comparable.
        frames.push_back(frame.convertToFormat(QImage::Format_ARGB32));
    }
    // Past the twelfth frame the reader must return a null image, so the file holds no extra
    // frames.
    EXPECT_TRUE(reader.read().isNull());
    // Something is drawn and every frame differs from the next.
    EXPECT_NE(frames[0].pixel(64, 20), frames[0].pixel(64, 64));
    // The modulo wraps the last comparison, so frame 11 is compared with frame 0.
    for (int i = 0; i < 12; ++i) EXPECT_NE(frames[i], frames[(i + 1) % 12]) << "frame " << i;
}

TEST(UpgradeResources, ChineseTranslation) {
    init_resources();
    QTranslator translator;
    // The load fails if the file is absent from the resources, and ASSERT then ends the test.
    ASSERT_TRUE(translator.load(":translation/upgrade/Upgrade_zh_CN.qm"));
    struct Message {
        const char* context;
        const char* source;
        const char* translation;
    };
    const Message messages[] = {
        {"MainWindow", "Installation", "安装"},
        {"MainWindow", "Installation in progress, please wait...", "安装中，请稍候..."},
        {"QObject", "error", "错误"},
        {"QObject", "install failed!", "安装失败！"},
        {"QObject", "install succeed!", "安装成功！"},
        {"QObject", "tip", "提示"},
        {"QObject", "yes", "确定"},
    };
    for (const Message& m : messages) {
        EXPECT_EQ(translator.translate(m.context, m.source).toStdString(), m.translation)
            << m.context << " / " << m.source;
    }
    // Lookups are keyed by context as well as source, so "tip" exists only under QObject and
    // yields an empty string under MainWindow.
    EXPECT_TRUE(translator.translate("MainWindow", "tip").isEmpty());
}

}  // namespace
