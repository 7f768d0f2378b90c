#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The main window's few style sheets of its own controls; symbols, colours and fonts come from the
// interface kit.
namespace MainWindowStyle {

// The icon of a symbol name in the primary colour.
QIcon symbol(const QString& name);
QPixmap symbolPixmap(const QString& name, int size, const QColor& color);

QString tabRowSheet();
QString segmentedSheet();
QString cardSheet();

} // namespace MainWindowStyle
