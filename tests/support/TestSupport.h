#pragma once
#include "archive/TScheda.h"
#include "ui/Seams.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

// Test doubles for the interaction seams: records every message and shell-open text, answers
// confirmations and file dialogs from queues, and drives modal dialogs with a callback.
// One Seams object per test case; its destructor removes every hook.
class SeamDoubles
{
public:
    SeamDoubles();
    ~SeamDoubles();

    struct Message {
        seams::MessageKind kind;
        QString text;
    };
    QList<Message> messages;
    QList<bool> confirmAnswers;      // next answers to confirmations (default yes)
    QStringList fileDialogAnswers;   // next file dialog results ("" = cancel)
    QList<seams::FileDialogRequest> fileDialogRequests;
    QStringList shellOpened;
    bool shellOpenWorks = true; // what the desktop's open action answers
    // Called with each dialog run modally; returns the dialog's result. Default: reject.
    std::function<int(QDialog *)> onModal;
    QStringList modalClasses;        // class names of the dialogs run modally

    QString lastMessage() const { return messages.isEmpty() ? QString() : messages.last().text; }
    seams::MessageKind lastKind() const { return messages.last().kind; }
};

// A temporary program folder that the program and the archive use for the test's lifetime.
class TempProgramFolder
{
public:
    TempProgramFolder();
    ~TempProgramFolder();
    QString path() const; // ends with "/"
    QString file(const QString &name) const { return path() + name; }
    QByteArray read(const QString &name) const;
    void write(const QString &name, const QByteArray &bytes) const;

private:
    QTemporaryDir m_dir;
};

// What ImageMagick's identify, which nobody here wrote, makes of a picture file:
// "JPEG 366x274", or a clear message when it is not installed.
QString identify(const QString &path);

// A complete card that passes every check of the editor's save.
TScheda sampleCard(int n = 1);
// Appends cards to the archive of folder; fails the test on error.
void writeCards(const QString &folder, const QList<TScheda> &cards);

// A sample card with some fields set to other texts.
TScheda cardWith(const QList<QPair<Field, QString>> &fields);

// LibreOffice's CSV (UTF-8, comma, double quotes) of a spreadsheet file, as the text it
// writes: the values a person sees in the sheet. Fails the test when soffice is missing.
QString libreOfficeCsv(const QString &file);

// Whole files of a test's folders: written with their folders made (failing the test when the
// bytes do not all go in), read back (empty when the file is missing).
namespace testfiles {
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
} // namespace testfiles
