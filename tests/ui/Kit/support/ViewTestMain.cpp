// The main program of every view test: an offscreen QApplication in the application's style (Fusion) with the
// light palette, a fixed font, and a view context whose prompts fail a test that asks anything: a view built
// on viewTest::context() that meets an alert fails at once with the alert's text instead of showing a
// real dialog offscreen.
#include <QApplication>
#include <QFont>
#include <gtest/gtest.h>

#include "FakePrompts.h"
#include "ViewTestSupport.h"
#include "ui/Kit/Appearance.h"
#include "ui/Kit/TessarineStyle.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication application(argc, argv);
    QApplication::setStyle(new TessarineStyle());
    QApplication::setPalette(lightPalette());
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QApplication::setFont(font);
    FakeViewContext failing; // no answer queued: every question fails the test that asked it
    viewTest::useContext(failing);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
