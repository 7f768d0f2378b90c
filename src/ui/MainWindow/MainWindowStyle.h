#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The main window's look in one place: symbols by name, scaled fonts, the named colours and the
// few style sheets of its own controls.
namespace MainWindowStyle {

// The icon of a symbol name ("externaldrive"); an empty icon for an unknown name.
QIcon symbol(const QString& name);
QPixmap symbolPixmap(const QString& name, int size, const QColor& color);

// The current interface text scale (a step), applied by fonts made afterwards.
void setTextScale(double scale);
double textScale();
// The application font of `size` points at scale 1.0, multiplied by the text scale.
QFont font(double size, QFont::Weight weight);

QColor green();
QColor red();
QColor blue();
QColor secondary();

QString secondaryTextSheet();
QString tabRowSheet();
QString segmentedSheet();
QString bannerSheet();
QString cardSheet();

} // namespace MainWindowStyle
