// kelvo-raster: draws one run of a page picture's rows from a PDF and writes
// it as a compressed piece (KelvoPrint/PagePicture.h). Kelvo starts a few at
// once: the PDF reader draws one page at a time in a process.

#include <KelvoPrint/PagePicture.h>

#include <QtCore/QCoreApplication>

#include <cstdio>
#include <sys/prctl.h>
#include <csignal>
#include <unistd.h>

int main(int argc, char** argv)
{
    // Ends with Kelvo: a picture no one waits for is not worth drawing.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        return 1;
    QCoreApplication application(argc, argv);
    const std::optional<KelvoPrint::PictureRun> run
        = KelvoPrint::PictureRun::read(QCoreApplication::arguments().mid(1));
    if (!run) {
        std::fprintf(stderr, "kelvo-raster: usage: kelvo-raster PDF PIECE WIDTH HEIGHT DRAWN-WIDTH DRAWN-HEIGHT "
                             "FIRST-ROW ROWS BAND-HEIGHT #AARRGGBB\n");
        return 2;
    }
    return run->draw() ? 0 : 1;
}
