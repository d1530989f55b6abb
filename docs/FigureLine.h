#pragma once
#include <QRegularExpression>

// A figure of the guide: a line of its own in the guide's text,
//   ![caption](finestra:NAME#control1,control2,...)
// the picture of the window NAME with a numbered mark on each control named (object names,
// numbered from 1); the marks may be left out with their "#". Captures: 1 the caption, 2 the
// window's name, 3 the controls.
inline const QRegularExpression &figureLine() {
    static const QRegularExpression line(
        QStringLiteral("^!\\[([^\\]]+)\\]\\(finestra:([a-z0-9-]+)(?:#([A-Za-z0-9_,]*))?\\)\\s*$"),
        QRegularExpression::MultilineOption);
    return line;
}
