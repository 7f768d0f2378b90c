#include "ui/MainWindow/MainWindowStyle.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>
#include <cmath>

namespace MainWindowStyle {

namespace {
double currentScale = 1.0;

QString hex(const QColor& color) {
    return color.name(QColor::HexArgb);
}
} // namespace

QIcon symbol(const QString& name) {
    const QString path = QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QPixmap symbolPixmap(const QString& name, int size, const QColor& color) {
    const QString path = QStringLiteral(":/symbols/") + name + QStringLiteral(".svg");
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        return pixmap;
    }
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
}

void setTextScale(double scale) {
    currentScale = scale;
}
double textScale() {
    return currentScale;
}

QFont font(double size, QFont::Weight weight) {
    QFont result = QApplication::font();
    result.setPixelSize(static_cast<int>(std::lround(size * currentScale)));
    result.setWeight(weight);
    return result;
}

QColor green() {
    return QColor(19, 140, 48);
}
QColor red() {
    return QColor(227, 50, 58);
}
QColor blue() {
    return QColor(59, 110, 223);
}
QColor secondary() {
    return QApplication::palette().color(QPalette::PlaceholderText);
}

QString secondaryTextSheet() {
    return QStringLiteral("color: palette(placeholder-text);");
}

QString tabRowSheet() {
    QColor muted = QApplication::palette().color(QPalette::WindowText);
    muted.setAlphaF(0.035f);
    QColor border = QApplication::palette().color(QPalette::WindowText);
    border.setAlphaF(0.07f);
    return QStringLiteral(
               "#tessarine-page-tabs { background: %1; border: 1px solid %2; border-radius: 10px; }"
               "#tessarine-page-tabs QPushButton { border: none; border-radius: 7px; padding: 8px 6px; }"
               "#tessarine-page-tabs QPushButton:checked { background: %3; color: white; }")
        .arg(hex(muted), hex(border), hex(blue()));
}

QString segmentedSheet() {
    QColor border = QApplication::palette().color(QPalette::WindowText);
    border.setAlphaF(0.15f);
    return QStringLiteral("QPushButton { border: 1px solid %1; padding: 3px 10px; }"
                          "QPushButton:checked { background: %2; color: white; border-color: %2; }")
        .arg(hex(border), hex(blue()));
}

QString bannerSheet() {
    QColor muted = QApplication::palette().color(QPalette::WindowText);
    muted.setAlphaF(0.035f);
    return QStringLiteral("background: %1;").arg(hex(muted));
}

QString cardSheet() {
    QColor muted = QApplication::palette().color(QPalette::WindowText);
    muted.setAlphaF(0.035f);
    QColor border = QApplication::palette().color(QPalette::WindowText);
    border.setAlphaF(0.07f);
    return QStringLiteral("background: %1; border: 1px solid %2; border-radius: 10px;")
        .arg(hex(muted), hex(border));
}

} // namespace MainWindowStyle
