// korvex-pdfrender: renders the PDF view's tiles and thumbnails in a process of its own (frames in
// PdfRender.h). The program ends it when what it renders is no longer wanted; it ends by itself
// when the program closes its input or goes.
#include "PdfRenderServe.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    return PdfRenderHelper::Serve();
}
