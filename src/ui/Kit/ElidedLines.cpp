/*
 * Lets QTextLayout find the line breaks, then cuts the text at them.
 */
#include "ui/Kit/ElidedLines.h"

#include <QFontMetricsF>
#include <QTextLayout>

QStringList elidedLines(const QString& text, const QFont& font, qreal width, int maximumLines) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (int n = 0; n < maximumLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just its own piece, so
        // elidedText adds the ellipsis only when that rest is wider than the line. simplified()
        // turns line breaks in it into single spaces.
        if (n == maximumLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines << QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, width);
        } else {
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    return lines;
}
