/*
 * Runs index updates on a worker thread. A request starts one or, while a thread is held, only
 * sets a flag, so three requests during a run lead to one further run. The thread's end, handled
 * back on this object's thread, reads that flag and launches again.
 */
#include "search/BackgroundIndex.h"

#include "archive/ProgramFolder.h"
#include "search/TextIndex.h"

#include <QCoreApplication>
#include <QThread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace search {

BackgroundIndex &BackgroundIndex::instance() {
    static BackgroundIndex *one = [] {
        auto *b = new BackgroundIndex;
        if (QCoreApplication::instance()) {
            b->setParent(QCoreApplication::instance());
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, b,
                             &BackgroundIndex::stop);
        }
        return b;
    }();
    return *one;
}

BackgroundIndex::BackgroundIndex() = default;

BackgroundIndex::~BackgroundIndex() {
    stop();
}

void BackgroundIndex::request() {
    if (m_thread) {
        m_again = true;
        return;
    }
    launch();
}

void BackgroundIndex::launch() {
    // stop() leaves this true, which would cancel the new update too.
    m_cancel = false;
    m_again = false;
    const QString folder = programfolder::path();
    auto *thread = QThread::create([this, folder] {
        // Nice for this thread only (Linux gives each thread its own): the OCR of a photo
        // yields to everything the person does meanwhile.
        setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 15);
        TextIndex index(folder);
        const UpdateResult r = index.update(
            TextIndex::Scope::Everything,
            [this](qint64 done, qint64 total) { emit progress(done, total); }, &m_cancel);
        // Emitted from the worker while m_thread is still set, so a request() made in answer is
        // queued as another run.
        emit finished(r.ok && r.complete, r.error);
    });
    m_thread = thread;
    connect(thread, &QThread::finished, this, [this, thread] {
        thread->deleteLater();
        // After stop() has cleared the pointer, a new request() may have stored another thread
        // there, which this late handler must not clear.
        if (m_thread == thread)
            m_thread = nullptr;
        if (m_again && !m_cancel)
            launch();
    });
    thread->start(QThread::LowPriority);
}

void BackgroundIndex::stop() {
    m_cancel = true;
    m_again = false;
    if (m_thread) {
        // Deleted by its own end's handler, queued behind this.
        m_thread->wait();
        m_thread = nullptr;
    }
}

} // namespace search
