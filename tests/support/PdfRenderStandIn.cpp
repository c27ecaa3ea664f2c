// A PDF render helper that renders as korvex-pdfrender does, except on the page that
// KORVEX_STANDIN_PLAY names: "crash:N" ends as a fault would end it when it is to render page N
// (counted from 1), "hang:N" never answers once it is to render page N.
#include <PdfRenderServe.h>

#include <QCoreApplication>

#include <csignal>
#include <unistd.h>

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    const QStringList play = qEnvironmentVariable("KORVEX_STANDIN_PLAY").split(u':');
    const bool hang = play.value(0) == QLatin1String("hang");
    const int page = play.value(1).toInt() - 1;
    return PdfRenderHelper::Serve([&](int rendering) {
        if (rendering != page)
            return;
        if (hang)
            for (;;)
                pause();
        // Killed outright: no core file, and no sanitizer turns it into an orderly exit.
        kill(getpid(), SIGKILL);
    });
}
