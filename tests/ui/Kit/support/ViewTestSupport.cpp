#include "ViewTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QSet>
#include <QTest>
#include <cstdlib>

#include "ui/Kit/ViewContext.h"

namespace viewTest {

namespace {
const ViewContext* programContext = nullptr;
} // namespace

const ViewContext& context() {
    if (!programContext) {
        ADD_FAILURE() << "the test program's main set no view context";
        std::abort();
    }
    return *programContext;
}

void useContext(const ViewContext& context) {
    programContext = &context;
}

void present(QWidget* widget, QSize size) {
    widget->ensurePolished();
    if (widget->layout()) {
        widget->layout()->activate();
    }
    widget->resize(size.isValid() ? size : widget->sizeHint().expandedTo(widget->minimumSizeHint()));
    widget->show();
    settle();
}

QImage picture(QWidget* widget) {
    settle();
    return widget->grab().toImage();
}

QColor pixel(QWidget* widget, QPoint point) {
    return picture(widget).pixelColor(point);
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

void screenshot(QWidget* widget, const QString& name) {
    const QString folder = qEnvironmentVariable("TESSARINE_SCREENSHOT_DIR");
    if (folder.isEmpty()) {
        return;
    }
    QDir().mkpath(folder);
    EXPECT_TRUE(picture(widget).save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

void expectDrawn(QWidget* widget, const QStringList& shownNames) {
    const QImage image = picture(widget);
    ASSERT_FALSE(image.isNull()) << widget->objectName().toStdString();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() <= 8; ++y) {
        for (int x = 0; x < image.width() && colours.size() <= 8; ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 8) << "a blank picture of " << widget->objectName().toStdString();
    for (const QString& name : shownNames) {
        if (QWidget* named = find(widget, name)) {
            EXPECT_TRUE(named->isVisibleTo(widget)) << name.toStdString() << " is hidden";
        }
    }
}

void settle() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

} // namespace viewTest
