// The switches the hall and page hosts start their web engine with: merged into the
// user's own, which always win, and the graphics choice taken from the OpenGL the machine
// offers.

#include "browser/lmwebswitches.h"

#include <QTest>

using Graphics = LMWebSwitches::Graphics;
using Role = LMWebSwitches::Role;

// Data-driven QTest cases: each *_data slot builds named rows, and its partner slot fetches one
// row at a time and compares what LMWebSwitches returns with the expected column.
class TestWebSwitches final : public QObject
{
    Q_OBJECT

private slots:
    void merge_data();
    void merge();
    void renderer_data();
    void renderer();
    void inheritedCpuDrawing_data();
    void inheritedCpuDrawing();
};

void TestWebSwitches::merge_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("graphics");
    QTest::addColumn<QByteArray>("expected");

    // Role and Graphics travel through the table as ints, so QTest needs no metatype for the
    // enums; merge() casts them back before the call.
    const int host = int(Role::PageHost);
    const int hall = int(Role::Hall);
    const int gpu = int(Graphics::Gpu);
    const int software = int(Graphics::Software);
    // The expected strings pin the exact output: on a page host, --single-process and then
    // --enable-low-end-device-mode are added, with --disable-gpu after them on software GL, all
    // joined by single spaces.
    QTest::newRow("page host, software GL") << QByteArray() << host << software
                                            << QByteArray("--single-process --enable-low-end-device-mode --disable-gpu");
    QTest::newRow("page host, real GPU") << QByteArray() << host << gpu
                                         << QByteArray("--single-process --enable-low-end-device-mode");
    // The hall gets none of the page-host switches, only --disable-gpu when GL is software; with a
    // real GPU (next row) it gets nothing at all.
    QTest::newRow("hall keeps its renderers apart") << QByteArray() << hall << software << QByteArray("--disable-gpu");
    QTest::newRow("hall, real GPU") << QByteArray() << hall << gpu << QByteArray();
    // A user string of only blanks adds nothing, not even a leading space.
    QTest::newRow("blanks only") << QByteArray(" \t \n") << host << gpu
                                 << QByteArray("--single-process --enable-low-end-device-mode");
    // The double space between the user's flags collapses to one in the result.
    QTest::newRow("user flags kept in their order, ours after")
        << QByteArray("--lang=de  --enable-logging") << host << software
        << QByteArray("--lang=de --enable-logging --single-process --enable-low-end-device-mode --disable-gpu");
    // A switch the user already gave is not appended again and keeps the user's position.
    QTest::newRow("same switch once") << QByteArray("--single-process") << host << software
                                      << QByteArray("--single-process --enable-low-end-device-mode --disable-gpu");
    QTest::newRow("user's GPU choice wins") << QByteArray("--disable-gpu") << host << gpu
                                            << QByteArray("--disable-gpu --single-process --enable-low-end-device-mode");
    // Any GL choice the user made, here --use-gl, suppresses our --disable-gpu even on software
    // GL.
    QTest::newRow("user's GL choice keeps the GPU") << QByteArray("--use-gl=desktop") << host << software
                                                    << QByteArray("--use-gl=desktop --single-process --enable-low-end-device-mode");
    QTest::newRow("user's GL choice, hall") << QByteArray("--ignore-gpu-blocklist") << hall << software
                                            << QByteArray("--ignore-gpu-blocklist");
    // The user's --single-process is matched as a switch, while the --expose-gc inside the
    // --js-flags value is left untouched.
    QTest::newRow("user's value of a switch is never replaced")
        << QByteArray("--js-flags=--expose-gc --single-process") << host << software
        << QByteArray("--js-flags=--expose-gc --single-process --enable-low-end-device-mode --disable-gpu");
    // The --disable-gpu inside the --js-flags value does not count as given, so ours is still
    // appended.
    QTest::newRow("a switch name inside a value is no switch")
        << QByteArray("--js-flags=--disable-gpu") << host << software
        << QByteArray("--js-flags=--disable-gpu --single-process --enable-low-end-device-mode --disable-gpu");
}

void TestWebSwitches::merge()
{
    QFETCH(QByteArray, user);
    QFETCH(int, role);
    QFETCH(int, graphics);
    QFETCH(QByteArray, expected);
    QCOMPARE(LMWebSwitches::merged(user, Role(role), Graphics(graphics)), expected);
}

void TestWebSwitches::renderer_data()
{
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("Mesa llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::newRow("Mesa softpipe") << QByteArray("softpipe") << true;
    QTest::newRow("old Mesa swrast") << QByteArray("Software Rasterizer") << true;
    QTest::newRow("SwiftShader") << QByteArray("Google SwiftShader") << true;
    // An empty renderer string counts as software.
    QTest::newRow("no answer") << QByteArray() << true;
    QTest::newRow("Intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    // This string mentions LLVM yet is a real GPU, so "LLVM" alone must not mark a renderer as
    // software.
    QTest::newRow("AMD") << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)") << false;
    QTest::newRow("NVIDIA") << QByteArray("NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2") << false;
}

void TestWebSwitches::renderer()
{
    QFETCH(QByteArray, renderer);
    QFETCH(bool, software);
    QCOMPARE(LMWebSwitches::isSoftwareRenderer(renderer), software);
}

void TestWebSwitches::inheritedCpuDrawing_data()
{
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<bool>("cpu");
    QTest::newRow("none") << QByteArray() << false;
    QTest::newRow("a hall's choice") << QByteArray("--single-process --disable-gpu") << true;
    // Tabs and runs of spaces separate switches just as single spaces do.
    QTest::newRow("spaced out") << QByteArray("  --disable-gpu\t--foo ") << true;
    // --disable-gpu-compositing starts with --disable-gpu but must not count as it: switch names
    // are matched whole.
    QTest::newRow("compositing only") << QByteArray("--disable-gpu-compositing") << false;
    QTest::newRow("GPU") << QByteArray("--enable-gpu-rasterization --use-gl=egl") << false;
}

void TestWebSwitches::inheritedCpuDrawing()
{
    QFETCH(QByteArray, flags);
    QFETCH(bool, cpu);
    // The variable is restored before QCOMPARE, because a failing QCOMPARE returns at once and
    // would otherwise leave this row's flags in place for the rows after it.
    const QByteArray saved = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    const bool inherited = LMWebSwitches::inheritsCpuDrawing();
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", saved);
    QCOMPARE(inherited, cpu);
}

QTEST_GUILESS_MAIN(TestWebSwitches)
#include "tst_webswitches.moc"
