#pragma once

#include <QRectF>
#include <QString>
#include <vector>

#include "library/ManualPdfReaderAnswer.h"

class QPdfDocument;

namespace library {

// The text and the size in points of every page of the PDF file, in page order; no pages when the
// file does not open. Only the PDF reader program opens a manual.
PdfManualPages pdfManualPages(const QString& path);

// Where a run of a page's text lies on the page (points from its top left): none when the page or
// the run is not there.
std::vector<QRectF> pdfSelectionBounds(QPdfDocument& document, int page, int start, int length);

} // namespace library
