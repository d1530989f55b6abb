// Renders the program's SVG icon into the PNG sizes of the desktop's icon theme.
//   cartuvia-rendericon ICON.svg OUTDIR NAME SIZE...   writes OUTDIR/SIZExSIZE/NAME.png
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Returns 2 when the call is wrong and 1 when the icon cannot be read or a picture cannot be
// written. Sizes are handled one after another, so pictures written before a failure stay on disk.
int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "uso: %s ICONA.svg CARTELLA NOME LATO...\n", argv[0]);
        return 2;
    }
    QSvgRenderer svg(args.at(1));
    if (!svg.isValid()) {
        std::fprintf(stderr, "icona non leggibile: %s\n", qPrintable(args.at(1)));
        return 1;
    }
    for (const QString &side : args.mid(4)) {
        // Text that is not a number gives 0, so the one test below refuses it together with zero
        // and negative sides.
        const int n = side.toInt();
        if (n <= 0)
            return 2;
        QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; without the fill they would show wherever the icon
        // draws nothing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        // %2 stands twice for the side: 48 gives "48x48".
        const QString folder = QStringLiteral("%1/%2x%2").arg(args.at(2)).arg(n);
        const QString file = folder + u'/' + args.at(3) + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "impossibile scrivere %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
