#pragma once

#include <QByteArray>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QStringList>

// PDF manuals made by the tests: one page per text, each text written near the top of its page.
namespace manual_pdf {

inline bool writePdf(const QString& path, const QStringList& pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setResolution(72);
    QPainter painter(&writer);
    if (!painter.isActive()) {
        return false;
    }
    QFont font = painter.font();
    font.setPointSize(18);
    painter.setFont(font);
    for (qsizetype page = 0; page < pages.size(); ++page) {
        if (page > 0) {
            writer.newPage();
        }
        painter.drawText(QPointF(40, 60), pages[page]);
    }
    return painter.end();
}

// A PDF file of the given objects (numbered from 1, the first the catalog) with its cross-reference
// table and trailer; `trailer` adds entries to the trailer.
inline QByteArray rawPdf(const QList<QByteArray>& objects, const QByteArray& trailer = {}) {
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (const QByteArray& body : objects) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets) {
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R" + trailer +
           " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// A one-page PDF locked with a user password (the standard security handler, revision 2): its
// password entries are not those of the empty password, so it opens only with a password.
inline QByteArray lockedPdf() {
    const QByteArray filler(32, 'a');
    return rawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                   "<< /Filter /Standard /V 1 /R 2 /O <" + filler.toHex() + "> /U <" +
                       QByteArray(32, 'b').toHex() + "> /P -44 >>"},
                  " /Encrypt 4 0 R /ID [<00112233445566778899aabbccddeeff> "
                  "<00112233445566778899aabbccddeeff>]");
}

// A PDF with one page per text, each text set in Helvetica near the top of its page, written
// without a painter (no fonts or display needed).
inline QByteArray textPdf(const QList<QByteArray>& pages) {
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", {}, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray kids;
    for (const QByteArray& text : pages) {
        const QByteArray content = "BT /F1 18 Tf 40 140 Td (" + text + ") Tj ET";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 3 "
                          "0 R >> >> /Contents " +
                          QByteArray::number(objects.size() + 2) + " 0 R >>");
        kids += QByteArray::number(objects.size()) + " 0 R ";
        objects.push_back("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    return rawPdf(objects);
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace manual_pdf
