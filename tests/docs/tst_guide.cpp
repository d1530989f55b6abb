// The user's guide as a reader gets it: every figure's caption in the PDF's text, one picture
// per window at twice the window's pixels, the marks on the controls the text names, the same
// pictures made again without a display, and a guide small enough to mail.
#include "../report/PdfCheck.h"
#include "FigureLine.h"
#include "Shots.h"
#include "app/WindowSet.h"
#include "archive/ProgramFolder.h"
#include "ui/Seams.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Figure {
    QString scene, caption;
};

QList<Figure> guideFigures() {
    QFile f(QStringLiteral(CARTUVIA_GUIDE_MD));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<Figure> out;
    for (auto it = figureLine().globalMatch(QString::fromUtf8(f.readAll())); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(2), m.captured(1)});
    }
    return out;
}

struct Mark {
    QString object, label;
    QRectF rect;
    QPointF centre;
};
struct Shot {
    QString file;
    QSize size;
    QList<Mark> marks;
};

QHash<QString, Shot> readManifest(const QString &folder) {
    QHash<QString, Shot> out;
    QFile f(folder + QStringLiteral("/shots.tsv"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList c = line.split(u'\t');
        if (c[0] == QLatin1String("picture") && c.size() == 5)
            out[c[1]] = {folder + u'/' + c[2], QSize(c[3].toInt(), c[4].toInt()), out[c[1]].marks};
        else if (c[0] == QLatin1String("mark") && c.size() == 11)
            out[c[1]].marks.append(
                {c[3], c[10],
                 QRectF(c[4].toDouble(), c[5].toDouble(), c[6].toDouble(), c[7].toDouble()),
                 QPointF(c[8].toDouble(), c[9].toDouble())});
    }
    return out;
}

} // namespace

class TestGuide : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The windows made here open on an empty folder, and tell what they would tell.
        QVERIFY(m_folder.isValid());
        programfolder::setPath(m_folder.path());
        seams::setMessageHook([](seams::MessageKind, const QString &) { return true; });
        m_figures = guideFigures();
        m_shots = readManifest(QStringLiteral(CARTUVIA_GUIDE_SHOTS));
        QVERIFY2(m_figures.size() >= 20, "the guide pictures its windows");
        for (const Figure &f : std::as_const(m_figures))
            QVERIFY2(m_shots.contains(f.scene) && !m_shots[f.scene].file.isEmpty(),
                     qPrintable(f.scene));
    }

    // A reader who cannot see the pictures reads each one's caption and what its marks are.
    void captionsReadBack() {
        const QString text =
            pdfcheck::runTool(QStringLiteral("pdftotext"),
                              {QStringLiteral(CARTUVIA_GUIDE_PDF), QStringLiteral("-")})
                .simplified();
        for (qsizetype i = 0; i < m_figures.size(); ++i) {
            const QString caption =
                QStringLiteral("Figura %1. %2.").arg(i + 1).arg(m_figures[i].caption);
            QVERIFY2(text.contains(caption), qPrintable(caption));
            const QList<Mark> &marks = m_shots[m_figures[i].scene].marks;
            if (!marks.isEmpty()) {
                const QString first = QStringLiteral("Nella figura: 1 ") + marks[0].label;
                QVERIFY2(text.contains(first), qPrintable(first));
            }
        }
        // The figure lines themselves never reach the reader.
        QVERIFY(!text.contains(QStringLiteral("finestra:")));
    }

    // One picture per figure, in the guide's order, whole: at the size it was taken, in 8-bit
    // samples, deflated or JPEG.
    void onePicturePerWindow() {
        const std::vector<pdfcheck::Image> images =
            pdfcheck::images(QStringLiteral(CARTUVIA_GUIDE_PDF));
        std::vector<pdfcheck::Image> pictures;
        for (const pdfcheck::Image &i : images)
            if (i.type == QLatin1String("image"))
                pictures.push_back(i);
        QCOMPARE(qsizetype(pictures.size()), m_figures.size());
        for (qsizetype i = 0; i < m_figures.size(); ++i) {
            const Shot &shot = m_shots[m_figures[i].scene];
            QCOMPARE(QSize(pictures[i].width, pictures[i].height), shot.size);
            QCOMPARE(QImage(shot.file).size(), shot.size);
            QCOMPARE(pictures[i].bitsPerComponent, 8);
            QVERIFY2(pictures[i].encoding == QLatin1String("jpeg") ||
                         pictures[i].encoding == QLatin1String("image"),
                     qPrintable(pictures[i].encoding));
        }
    }

    void guideIsSmall() {
        const qint64 size = QFileInfo(QStringLiteral(CARTUVIA_GUIDE_PDF)).size();
        QVERIFY2(size > 0 && size < 5 * 1000 * 1000, qPrintable(QString::number(size)));
    }

    // The windows made here again, on the same screen: the picture is the window at twice its
    // pixels, and a mark lies on the control it names.
    void marksOnTheirControls_data() {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::newRow("accesso OK") << "accesso"
                                    << "frmPassword"
                                    << "cmdOK";
        QTest::newRow("accesso password") << "accesso"
                                          << "frmPassword"
                                          << "txtPassword";
        QTest::newRow("cambia password OK") << "cambia-password"
                                            << "frmCambiaPassword"
                                            << "cmdOK";
        QTest::newRow("menu importa") << "menu"
                                      << "frmAvvio"
                                      << "btnImporta";
        QTest::newRow("menu esci") << "menu"
                                   << "frmAvvio"
                                   << "imgEsci";
        QTest::newRow("scheda salva") << "bolletta"
                                      << "frmBolletta"
                                      << "btnSalva";
        QTest::newRow("scheda importo") << "bolletta"
                                        << "frmBolletta"
                                        << "txtImporto";
    }
    void marksOnTheirControls() {
        QFETCH(QString, scene);
        QFETCH(QString, window);
        QFETCH(QString, control);
        createWindowSet();
        QWidget *w = windowSet().named(window);
        QVERIFY(w);
        w->show();
        QApplication::processEvents();
        QWidget *c = w->findChild<QWidget *>(control);
        QVERIFY(c);
        const QRectF place = QRectF(
            QRect(c->mapTo(w, QPoint(0, 0)) + QPoint(shots::kMargin, shots::kMargin), c->size()));
        const QRectF pixels(place.topLeft() * shots::kRatio, place.size() * shots::kRatio);
        const QSize expected = (w->size() + QSize(2, 2) * shots::kMargin) * shots::kRatio;
        w->hide();
        destroyWindowSet();

        const Shot &shot = m_shots[scene];
        const QImage picture(shot.file);
        QCOMPARE(picture.size(), expected);
        const auto mark = std::find_if(shot.marks.cbegin(), shot.marks.cend(),
                                       [&](const Mark &m) { return m.object == control; });
        QVERIFY2(mark != shot.marks.cend(), qPrintable(control));
        // On the control; beside it, a disc away at most, when the control is too small to
        // carry the number without hiding itself (an icon).
        const bool small = place.width() < 30 || place.height() < 10;
        const QRectF room = small ? pixels.adjusted(-28, -28, 28, 28) : pixels;
        QVERIFY2(room.contains(mark->centre),
                 qPrintable(QStringLiteral("(%1, %2) outside %3,%4 %5x%6")
                                .arg(mark->centre.x())
                                .arg(mark->centre.y())
                                .arg(pixels.x())
                                .arg(pixels.y())
                                .arg(pixels.width())
                                .arg(pixels.height())));
        // The disc is drawn there: its colour beside the number, inside the disc.
        const QColor seen =
            picture.pixelColor((mark->centre + QPointF(7 * shots::kRatio, 0)).toPoint());
        const QColor want = QColor::fromRgb(shots::kMarkColour);
        QVERIFY2(std::abs(seen.red() - want.red()) < 16 &&
                     std::abs(seen.green() - want.green()) < 16 &&
                     std::abs(seen.blue() - want.blue()) < 16,
                 qPrintable(seen.name()));
    }

    // Made again without any display, the pictures come out the same, pixel for pixel.
    void sameWithoutDisplay() {
        QTemporaryDir out;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CARTUVIA_SHOTS_PROGRAM),
                {QStringLiteral(CARTUVIA_GUIDE_MD), out.path()});
        QVERIFY(p.waitForFinished(240000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QHash<QString, Shot> again = readManifest(out.path());
        QCOMPARE(again.size(), m_shots.size());
        for (const Figure &f : std::as_const(m_figures)) {
            const QImage built(m_shots[f.scene].file), made(again[f.scene].file);
            QVERIFY2(!made.isNull() && built == made, qPrintable(f.scene));
        }
    }

    // A figure that names a window or a control the program no longer has stops the build,
    // naming it, instead of leaving an old picture or a mark in the wrong place.
    void staleFigureStopsTheBuild_data() {
        QTest::addColumn<QString>("figure");
        QTest::addColumn<QString>("named");
        QTest::newRow("control") << "![Accesso](finestra:accesso#txtPassword,btnSparito)"
                                 << "btnSparito";
        QTest::newRow("window") << "![Sparita](finestra:finestra-sparita)"
                                << "finestra-sparita";
    }
    void staleFigureStopsTheBuild() {
        QFETCH(QString, figure);
        QFETCH(QString, named);
        QTemporaryDir out;
        QFile guide(out.filePath(QStringLiteral("Guida.md")));
        QVERIFY(guide.open(QIODevice::WriteOnly));
        guide.write("# Guida\n\n" + figure.toUtf8() + "\n");
        guide.close();
        QProcess p;
        p.start(QStringLiteral(CARTUVIA_SHOTS_PROGRAM),
                {guide.fileName(), out.filePath(QStringLiteral("shots"))});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(named));
    }

private:
    QTemporaryDir m_folder;
    QList<Figure> m_figures;
    QHash<QString, Shot> m_shots;
};

int main(int argc, char *argv[]) {
    // The screen the pictures are taken on.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" CARTUVIA_SHOTS_SCREEN);
    QApplication app(argc, argv);
    TestGuide test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guide.moc"
