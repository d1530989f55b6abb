#pragma once
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

// The pictures of the guide: each window as the program shows it, started offscreen on a
// generated household's archive and grabbed at twice the pixels, with numbered marks on the
// controls the guide's text names.
namespace shots {

// How a picture's window is reached: the first step names a window of the window set by its
// object name, each further step acts on the window reached so far, as a person would:
//   "btnTrova"          presses the control of that object name (a window it opens, modal or
//                       not, is the window of the next steps);
//   "txtIntestatario=enel"  writes the text into that box;
//   "txtDataSca+"       puts the focus in that box and presses Enter there;
//   "menu:lstRecords"   opens that control's right-click menu (from the keyboard's menu key);
//   "drop:fatture"      drops the generated electronic invoices (.xml) on the window;
//   "drop:NAME"         drops the generated file of that name (a bill's PDF) on the window.
struct Scene {
    QString name; // the guide's name of the picture: ![caption](finestra:NAME#marks)
    QStringList steps;
};

// The scenes, one row per window pictured.
const QList<Scene> &scenes();

// The guide's pictures, as the guide's text asks for them.
struct Figure {
    QString scene;
    QString caption;
    QStringList marks; // object names of the controls to mark, numbered from 1
};
// Every figure line of the guide: a line of its own that reads
//   ![caption](finestra:NAME#control1,control2,...)
QList<Figure> figures(const QString &markdown);

// Lays out in the folder what the other computer of the household left there through the
// synchronising program: a conflict copy of the archive in which one card was changed (here
// too, otherwise) and one added, and this computer's base, from before both changes. Returns
// how to put the folder back as it was.
std::function<void()> makeConflict(const QString &folder);

// The household of the pictures: a generated archive in folder, with photos, attached
// documents, copies of the data and electronic invoices and a PDF bill to import, whose paths
// it returns
// from folder (the windows show them, and folder is another temporary folder at each run).
QStringList makeFolder(const QString &folder);

// The picture in 256 colours (an 8-bit PNG's), the colours of most pixels kept.
QImage inPalette(const QImage &picture);

// What is drawn around and on a grabbed window, in logical pixels (the pictures have twice
// as many): a margin that keeps the marks whole, and the marks' colour.
inline constexpr int kMargin = 14;
inline constexpr qreal kRatio = 2.0;
inline const QRgb kMarkColour = qRgb(0xd0, 0x1f, 0x3c);

} // namespace shots
