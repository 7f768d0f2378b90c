#include "ViewTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ui/Kit/ScaledType.h"
#include "ui/Kit/SymbolImage.h"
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
        // A disabled text may be dim, as inactive controls are.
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
    // Flat buttons read as texts (sidebar rows, links): their text is held to the same 4.5:1.
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (!button->isFlat() || !button->isVisibleTo(window) || !button->isEnabled() ||
            button->window() != window ||
            (button->text().trimmed().isEmpty() && button->accessibleName().isEmpty())) {
            continue;
        }
        // A row scrolled partly out of its column is judged where it shows whole.
        if (button->visibleRegion().boundingRect() != button->rect()) {
            continue;
        }
        const QRect area = inWindow(button, button->contentsRect());
        if (area.width() < 4 || area.height() < 4) {
            continue;
        }
        const QColor background = backgroundIn(image, area);
        EXPECT_GE(strongestContrast(image, area, background), TessarinePalette::textContrast)
            << when << ": " << window->objectName().toStdString() << " flat button "
            << button->objectName().toStdString() << " \"" << button->accessibleName().left(40).toStdString()
            << "\"";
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
    // Symbols standing on their own (a card's glyph, a banner's sign) stand out from what they are
    // drawn on (3:1) in the colour they are drawn in now: one left in a colour of the appearance
    // before shows here. (Their colour, not their pixels: a small symbol's thin strokes never reach
    // the full colour on screen.)
    for (SymbolImage* symbol : window->findChildren<SymbolImage*>()) {
        if (!symbol->isVisibleTo(window) || !symbol->isEnabled() || symbol->window() != window) {
            continue;
        }
        const QRect area = inWindow(symbol, symbol->contentsRect());
        if (area.width() < 4 || area.height() < 4) {
            continue;
        }
        const QColor background = backgroundIn(image, area);
        EXPECT_GE(TessarinePalette::contrastRatio(
                      TessarinePalette::composite(symbol->shownColour(), background), background),
                  3.0)
            << when << ": " << window->objectName().toStdString() << " symbol "
            << symbol->symbol().toStdString() << " " << symbol->objectName().toStdString();
    }
    // A field's placeholder is a text: 4.5:1 like any other.
    for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
        if (!field->isVisibleTo(window) || !field->isEnabled() || field->window() != window ||
            !field->text().isEmpty() || field->placeholderText().isEmpty()) {
            continue;
        }
        const QRect area = inWindow(field, field->contentsRect().adjusted(2, 2, -2, -2));
        if (area.width() < 4 || area.height() < 4) {
            continue;
        }
        EXPECT_GE(strongestContrast(image, area, backgroundIn(image, area)), TessarinePalette::textContrast)
            << when << ": " << window->objectName().toStdString() << " placeholder of "
            << field->objectName().toStdString() << " \"" << field->placeholderText().toStdString() << "\"";
    }
}

int expectTextsAtScale(QWidget* window, double scale, const std::string& when, bool everyLabel) {
    int following = 0;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->window() != window) {
            continue;
        }
        if (const std::optional<double> base = scaledBaseSize(widget)) {
            ++following;
            EXPECT_EQ(widget->font().pixelSize(), scaledPointSize(*base, scale))
                << when << ": " << window->objectName().toStdString() << " "
                << widget->objectName().toStdString() << " " << widget->metaObject()->className();
        }
    }
    // A label whose font is neither its own scaled one nor taken from an ancestor's keeps the
    // default size: the text size would pass it by.
    auto follows = [window](const QWidget* widget) {
        for (; widget; widget = widget->parentWidget()) {
            if (scaledBaseSize(widget) || hasFixedFont(widget) || baseControlSize(widget)) {
                return true;
            }
            if (widget == window || widget->testAttribute(Qt::WA_SetFont)) {
                return false;
            }
        }
        return false;
    };
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (everyLabel && label->isVisibleTo(window) && label->window() == window &&
            !label->text().trimmed().isEmpty()) {
            EXPECT_TRUE(follows(label))
                << when << ": " << window->objectName().toStdString() << " label "
                << label->objectName().toStdString() << " \"" << label->text().left(40).toStdString() << "\"";
        }
    }
    // A button's text follows as a label's does (flat buttons read as texts: sidebar rows, links), and
    // the button is wide enough to show it whole.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window) || button->window() != window ||
            button->text().trimmed().isEmpty()) {
            continue;
        }
        const std::string name = window->objectName().toStdString() + " button " +
                                 button->objectName().toStdString() + " \"" +
                                 button->text().left(40).toStdString() + "\"";
        if (everyLabel) {
            EXPECT_TRUE(follows(button)) << when << ": " << name;
        }
        EXPECT_GE(button->width(), button->minimumSizeHint().width()) << when << ": " << name << " is cut";
    }
    // A symbol beside a text is about as large as that text: one that kept its size at normal text
    // size while the text beside it grew would read as a speck.
    auto symbolFits = [&](const QWidget* widget, int side, const char* what, const QString& text) {
        EXPECT_GE(side, std::lround(0.9 * QFontInfo(widget->font()).pixelSize()))
            << when << ": " << window->objectName().toStdString() << " " << what << " of "
            << widget->objectName().toStdString() << " \"" << text.left(40).toStdString() << "\"";
    };
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(window) && button->window() == window && !button->icon().isNull()) {
            symbolFits(button, button->iconSize().height(), "icon", button->text());
            // A symbol alone on a button stands for a text: it follows the scale as a text would.
            if (everyLabel && button->text().isEmpty()) {
                EXPECT_TRUE(follows(button))
                    << when << ": " << window->objectName().toStdString() << " symbol button "
                    << button->objectName().toStdString() << " keeps the normal size";
            }
        }
    }
    for (QTabBar* tabs : window->findChildren<QTabBar*>()) {
        if (tabs->isVisibleTo(window) && tabs->window() == window) {
            for (int index = 0; index < tabs->count(); ++index) {
                if (!tabs->tabIcon(index).isNull()) {
                    symbolFits(tabs, tabs->iconSize().height(), "tab icon", tabs->tabText(index));
                }
            }
        }
    }
    for (SymbolImage* image : window->findChildren<SymbolImage*>()) {
        if (everyLabel && image->isVisibleTo(window) && image->window() == window) {
            EXPECT_TRUE(follows(image)) << when << ": " << window->objectName().toStdString() << " symbol "
                                        << image->symbol().toStdString() << " keeps the normal size";
        }
    }
    // A one-line text is shown whole: its label is as wide as the text, and no widget beside it lies
    // over the part where the text is drawn.
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(window) || label->window() != window || label->wordWrap() ||
            label->text().trimmed().isEmpty() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
            continue;
        }
        const QFontMetrics metrics(label->font());
        int needed = 0;
        for (const QString& line : label->text().split(QLatin1Char('\n'))) {
            needed = std::max(needed, metrics.horizontalAdvance(line));
        }
        const QRect contents = label->contentsRect();
        const std::string name = window->objectName().toStdString() + " label " +
                                 label->objectName().toStdString() + " \"" +
                                 label->text().left(40).toStdString() + "\"";
        // A label that may be narrower than its text shortens it on purpose (an ellipsis in a name).
        if (label->minimumSizeHint().width() >= needed) {
            EXPECT_LE(needed, contents.width()) << when << ": " << name << " is cut";
        }
        const QRect text =
            QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                QSize(std::min(needed, contents.width()), contents.height()), contents);
        QWidget* parent = label->parentWidget();
        if (!parent) {
            continue;
        }
        const QRect shown(label->mapTo(parent, text.topLeft()), text.size());
        for (QObject* child : parent->children()) {
            auto* sibling = qobject_cast<QWidget*>(child);
            if (!sibling || sibling == label || sibling->isWindow() || !sibling->isVisibleTo(window)) {
                continue;
            }
            EXPECT_FALSE(sibling->geometry().intersects(shown))
                << when << ": " << name << " is covered by " << sibling->metaObject()->className() << " "
                << sibling->objectName().toStdString();
        }
    }
    for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
        if (!field->isVisibleTo(window) || field->window() != window) {
            continue;
        }
        const QFontMetrics metrics(field->font());
        EXPECT_GE(field->height(), field->sizeHint().height())
            << when << ": " << field->objectName().toStdString();
        EXPECT_LE(metrics.horizontalAdvance(field->text()), field->contentsRect().width() - 8)
            << when << ": " << field->objectName().toStdString() << " \"" << field->text().toStdString()
            << "\"";
    }
    for (QComboBox* box : window->findChildren<QComboBox*>()) {
        if (box->isVisibleTo(window) && box->window() == window) {
            EXPECT_GE(box->height(), box->sizeHint().height())
                << when << ": " << box->objectName().toStdString();
        }
    }
    return following;
}

} // namespace viewTest
