// The switches a page host starts its web engine with: merged into the user's own, which
// always win, and the graphics choice taken from the OpenGL the machine offers.

#include "browser/child/lmpagehostswitches.h"

#include <QTest>

using Graphics = LMPageHostSwitches::Graphics;

// Table-driven checks of LMPageHostSwitches::merged and isSoftwareRenderer.
class TestPageHostSwitches final : public QObject
{
    Q_OBJECT

private slots:
    void merge_data();
    void merge();
    void renderer_data();
    void renderer();
};

// The rows show the merge rules: the user's switches are kept in their order with blanks collapsed
// to single spaces. --single-process is appended unless the user already has it. --disable-gpu is
// appended only for Software, and not when the user already set it or chose --use-gl. Text after
// "=" is a value and is not taken as a switch name.
void TestPageHostSwitches::merge_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<int>("graphics");
    QTest::addColumn<QByteArray>("expected");

    // The enum is stored as an int in the table column and cast back in merge.
    const int gpu = int(Graphics::Gpu);
    const int software = int(Graphics::Software);
    QTest::newRow("nothing set, software GL") << QByteArray() << software << QByteArray("--single-process --disable-gpu");
    QTest::newRow("nothing set, real GPU") << QByteArray() << gpu << QByteArray("--single-process");
    QTest::newRow("blanks only") << QByteArray(" \t \n") << gpu << QByteArray("--single-process");
    QTest::newRow("user flags kept in their order, ours after")
        << QByteArray("--lang=de  --enable-logging") << software
        << QByteArray("--lang=de --enable-logging --single-process --disable-gpu");
    QTest::newRow("same switch once") << QByteArray("--single-process") << software
                                      << QByteArray("--single-process --disable-gpu");
    QTest::newRow("user's GPU choice wins") << QByteArray("--disable-gpu") << gpu
                                            << QByteArray("--disable-gpu --single-process");
    QTest::newRow("user's GL choice keeps the GPU") << QByteArray("--use-gl=desktop") << software
                                                    << QByteArray("--use-gl=desktop --single-process");
    QTest::newRow("user's value of a switch is never replaced")
        << QByteArray("--ignore-gpu-blocklist --js-flags=--expose-gc") << software
        << QByteArray("--ignore-gpu-blocklist --js-flags=--expose-gc --single-process");
    QTest::newRow("a switch name inside a value is no switch")
        << QByteArray("--js-flags=--disable-gpu") << software
        << QByteArray("--js-flags=--disable-gpu --single-process --disable-gpu");
}

void TestPageHostSwitches::merge()
{
    QFETCH(QByteArray, user);
    QFETCH(int, graphics);
    QFETCH(QByteArray, expected);
    QCOMPARE(LMPageHostSwitches::merged(user, Graphics(graphics)), expected);
}

// A software renderer is reported for known software rasterizer names and for an empty answer.
// Hardware strings count as hardware even when they contain "Mesa" or "LLVM", as in the Intel and
// AMD rows.
void TestPageHostSwitches::renderer_data()
{
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("Mesa llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::newRow("Mesa softpipe") << QByteArray("softpipe") << true;
    QTest::newRow("old Mesa swrast") << QByteArray("Software Rasterizer") << true;
    QTest::newRow("SwiftShader") << QByteArray("Google SwiftShader") << true;
    QTest::newRow("no answer") << QByteArray() << true;
    QTest::newRow("Intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    QTest::newRow("AMD") << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)") << false;
    QTest::newRow("NVIDIA") << QByteArray("NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2") << false;
}

void TestPageHostSwitches::renderer()
{
    QFETCH(QByteArray, renderer);
    QFETCH(bool, software);
    QCOMPARE(LMPageHostSwitches::isSoftwareRenderer(renderer), software);
}

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(TestPageHostSwitches)
#include "tst_pagehostswitches.moc"
