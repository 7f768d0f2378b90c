#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QStringList>

// Symbols: small monochrome pictures keyed by name ("externaldrive", "printer", ...), drawn for this
// project as SVG in the application's resources and tinted with the colour they are shown in.
namespace TessarineSymbols {

// The symbol for a section, tile or badge title; exact match, "slider.horizontal.3" for any other title.
QString symbol(const QString& title);

// Every title the table above knows, in table order.
QStringList tableTitles();

// True when a picture exists for the name.
bool hasPicture(const QString& name);
// Names of all pictures in the resources.
QStringList pictureNames();

// The picture tinted with colour, `size` device-independent pixels square, for a device pixel ratio.
// An unknown name gives the fallback picture "slider.horizontal.3".
QPixmap pixmap(const QString& name, int size, const QColor& colour, qreal devicePixelRatio = 1.0);
// An icon of the symbol in colour (dimmed when disabled), drawn sharp at every size.
QIcon icon(const QString& name, const QColor& colour);
// An icon of the symbol in a colour of the application's palette, taken when it is drawn: it follows
// light and dark (use it for primary, secondary and button-text icons).
QIcon icon(const QString& name, QPalette::ColorRole role);

} // namespace TessarineSymbols
