#pragma once
#include <QObject>
#include <QString>
#include <atomic>

class QThread;

// The desktop program keeps the full-text index up to date on a thread of its own, at a low
// priority, so that reading documents and the OCR of photos never hold the windows up. One
// update runs at a time; asking again while it runs runs it once more afterwards (a card saved
// meanwhile is read too). The program's end stops it between two sources and waits for it.
namespace search {

class BackgroundIndex : public QObject {
    Q_OBJECT
public:
    static BackgroundIndex &instance();
    ~BackgroundIndex() override;

    // Brings the index of the program folder up to date.
    void request();
    bool isRunning() const { return m_thread != nullptr; }
    // Stops the update between two sources and waits for its end.
    void stop();

signals:
    // Sources read of those to read, during an update.
    void progress(qint64 done, qint64 total);
    // An update ended: complete when every source is indexed.
    void finished(bool complete, const QString &error);

private:
    BackgroundIndex();
    void launch();

    QThread *m_thread = nullptr;
    bool m_again = false;
    std::atomic_bool m_cancel = false;
};

} // namespace search
