#include "ViewTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "ui/Kit/TessarinePalette.h"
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

namespace {

// The most common colour of the picture inside `area`: the background there.
QColor backgroundIn(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    }
    return QColor::fromRgb(best);
}

// The strongest contrast of any pixel inside `area` with `background`: for a text, its ink.
double strongestContrast(const QImage& image, const QRect& area, const QColor& background) {
    double strongest = 1.0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            strongest =
                std::max(strongest, TessarinePalette::contrastRatio(image.pixelColor(x, y), background));
        }
    }
    return strongest;
}

} // namespace

// Every shown text of the window reads at 4.5:1 against what it stands on, and every shown icon is
// drawn in a colour that stands out from its button (3:1), as the window is on the screen now.
void expectReadable(QWidget* window, const std::string& when) {
    const QImage image = picture(window).convertToFormat(QImage::Format_RGB32);
    const qreal ratio = image.devicePixelRatio();
    auto inWindow = [&](QWidget* widget, const QRect& rect) {
        const QRect shown = rect.intersected(widget->visibleRegion().boundingRect());
        const QRect mapped(widget->mapTo(window, shown.topLeft()) * ratio, shown.size() * ratio);
        return mapped;
    };
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // A disabled text (a link the build has no address for) may be dim, as inactive controls are.
        if (!label->isVisibleTo(window) || !label->isEnabled() || label->text().trimmed().isEmpty() ||
            label->window() != window) {
            continue;
        }
        const QRect area = inWindow(label, label->contentsRect());
        if (area.width() < 4 || area.height() < 4) {
            continue;
        }
        const QColor background = backgroundIn(image, area);
        EXPECT_GE(strongestContrast(image, area, background), TessarinePalette::textContrast)
            << when << ": " << window->objectName().toStdString() << " label "
            << label->objectName().toStdString() << " \"" << label->text().left(40).toStdString() << "\"";
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window) || button->icon().isNull() || !button->isEnabled() ||
            button->window() != window) {
            continue;
        }
        const QRect area = inWindow(button, button->rect());
        if (area.width() < 4 || area.height() < 4) {
            continue;
        }
        const QColor background = backgroundIn(image, area);
        const QImage icon = button->icon().pixmap(button->iconSize()).toImage();
        double strongest = 1.0;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QColor pixel = icon.pixelColor(x, y);
                if (pixel.alpha() > 128) {
                    strongest =
                        std::max(strongest, TessarinePalette::contrastRatio(
                                                TessarinePalette::composite(pixel, background), background));
                }
            }
        }
        EXPECT_GE(strongest, 3.0) << when << ": " << window->objectName().toStdString() << " icon of "
                                  << button->objectName().toStdString() << " \""
                                  << button->text().toStdString() << "\"";
    }
}

} // namespace viewTest
