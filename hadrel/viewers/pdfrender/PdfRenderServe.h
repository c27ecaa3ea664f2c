#pragma once
// The render helper's side of the conversation (frames in PdfRender.h): korvex-pdfrender is this
// loop and nothing else; the tests' stand-in helper breaks it on the page it is told to.

#include <functional>

namespace PdfRenderHelper {

// Answers the requests read from standard input on standard output, in order, until the input
// closes (0) or brings what no program sends (2). beforeRender, when set, is called with the
// page of every tile and thumbnail about to be rendered.
int Serve(const std::function<void(int page)>& beforeRender = {});

} // namespace PdfRenderHelper
