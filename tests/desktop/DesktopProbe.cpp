// mivo-desktop-probe: what a Qt desktop program makes of a file.
//   mivo-desktop-probe mime FILE   prints the MIME type the shared MIME database gives it
//   mivo-desktop-probe read FILE   reads it through QImageReader, prints "FORMAT WxH COUNT"
#include <QCoreApplication>
#include <QImageReader>
#include <QMimeDatabase>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "mime") == 0) {
        std::printf("%s\n", qPrintable(QMimeDatabase().mimeTypeForFile(path).name()));
        return 0;
    }
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "%s\n", qPrintable(reader.errorString()));
        return 1;
    }
    std::printf("%s %dx%d %d\n", reader.format().constData(), image.width(), image.height(), reader.imageCount());
    return 0;
}
