#pragma once

#include <vector>

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

#include "pellanor/network/HueClient.h"

namespace vrktest
{

// Every answer a client reads as a tree while one of these lives: its size, and whether the window's thread read it.
class WatchedReads final
{
public:
    struct Read
    {
        qsizetype bytes = 0;
        bool onMainThread = false;
    };

    WatchedReads()
    {
        const QMutexLocker lock(&s_mutex);
        s_reads.clear();
        pellanor::HueClient::setReadWatch(&record);
    }
    ~WatchedReads() { pellanor::HueClient::setReadWatch(nullptr); }
    WatchedReads(const WatchedReads &) = delete;
    WatchedReads &operator=(const WatchedReads &) = delete;

    std::vector<Read> reads() const
    {
        const QMutexLocker lock(&s_mutex);
        return s_reads;
    }

private:
    static void record(qsizetype bytes)
    {
        const bool main = QThread::currentThread() == QCoreApplication::instance()->thread();
        const QMutexLocker lock(&s_mutex);
        s_reads.push_back(Read { .bytes = bytes, .onMainThread = main });
    }

    static inline QMutex s_mutex;
    static inline std::vector<Read> s_reads;
};

}
