#pragma once

#include <QSize>
#include <vector>

#include "library/ManualPdfReaderAnswer.h"

class QPdfDocument;

namespace library {

// Pictures of pages of the open document, in the order asked, each fitted into `box` pixels with the page's
// proportions and drawn on white, as the page is printed (the PDF library leaves what the page does
// not cover transparent). A page the document does not have, or that has no size, is left out. Only the PDF
// reader program draws pages: a page that holds the PDF library for ever holds that program, which is
// stopped, and never the program that shows the manual.
std::vector<PdfPagePicture> pdfPagePictures(QPdfDocument& document, const std::vector<int>& pages, QSize box);

} // namespace library
