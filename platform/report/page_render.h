#pragma once
// Pages of a prepared report drawn with cairo: on any cairo context (a
// printer's, a PDF page), or as a page image for a preview.

#include <cstddef>

#include "platform/gfx/bitmap.h"
#include "platform/report/prepared_report.h"

typedef struct _cairo cairo_t;

namespace plat::report {

// Draws the page in report pixels at the context's present matrix (scale
// it for another resolution); the context's state is kept.
void DrawPage(const PreparedPage& page, cairo_t* cr);

// The page on white at zoom pixels per report pixel (1: 96 per inch, a
// Letter page 816 by 1056). Raises plat::Error for a page outside the
// report or a zoom whose picture would exceed the bitmap's size limit.
gfx::Bitmap PageImage(const PreparedReport& report, std::size_t page, double zoom = 1);

}  // namespace plat::report
