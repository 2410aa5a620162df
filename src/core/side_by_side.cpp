/*
 * Hands numbered items to a few reader threads and reports them on the calling thread in their
 * order. The readers share one counter and one result slot per item, guarded by a mutex; the
 * caller waits on slot 0, then slot 1 and so on, whatever order the items end in. A failure stops
 * new items from starting and is rethrown once the threads have joined.
 */
#include "core/side_by_side.h"

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace db {

void side_by_side(Connection& conn, int count, const std::function<void(Connection&, int)>& work,
                  const std::function<void(int)>& done) {
    const char* file = sqlite3_db_filename(conn.getHandle(), "main");
    const bool shared = file && *file && sqlite3_get_autocommit(conn.getHandle()) != 0;
    // With a shareable file, 10 items get 4 threads and 2 items get 2; a single item is not worth
    // a thread and runs on `conn` below.
    const int threads = shared ? std::min(count, READERS) : 0;
    if (threads <= 1) {
        for (int i = 0; i < count; ++i) {
            work(conn, i);
            if (done) done(i);
        }
        return;
    }
    const QString path = QString::fromUtf8(file);
    std::mutex mutex;
    std::condition_variable ended;
    int next = 0;
    bool stopped = false;  // an item failed: no new item starts
    std::vector<char> finished(static_cast<size_t>(count), 0);
    std::vector<std::exception_ptr> failed(static_cast<size_t>(count));
    const auto reader = [&] {
        std::unique_ptr<Connection> own;
        std::exception_ptr opening;
        try {
            own = get_read_only_connection(path);
        } catch (...) {
            opening = std::current_exception();
        }
        for (;;) {
            int i = 0;
            {
                std::lock_guard lock(mutex);
                if (stopped || next >= count) return;
                // Indexes are taken in rising order, so every item before a failed one has already
                // started and the caller still reports those first.
                i = next++;
            }
            // A reader that could not open its connection fails the item it took with that error,
            // so the caller hears of it instead of waiting.
            std::exception_ptr error = opening;
            if (!error) try {
                    work(*own, i);
                } catch (...) {
                    error = std::current_exception();
                }
            std::lock_guard lock(mutex);
            finished[static_cast<size_t>(i)] = 1;
            failed[static_cast<size_t>(i)] = error;
            if (error) stopped = true;
            ended.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) pool.emplace_back(reader);
    std::exception_ptr first;
    for (int i = 0; i < count && !first; ++i) {
        {
            std::unique_lock lock(mutex);
            ended.wait(lock, [&] { return finished[static_cast<size_t>(i)] || (stopped && next <= i); });
            if (!finished[static_cast<size_t>(i)] || failed[static_cast<size_t>(i)]) {
                first = finished[static_cast<size_t>(i)] ? failed[static_cast<size_t>(i)] : nullptr;
                if (!first)
                    for (const std::exception_ptr& e : failed)
                        if (e) first = e;
                break;
            }
        }
        if (done) try {
                done(i);
            } catch (...) {
                first = std::current_exception();
                std::lock_guard lock(mutex);
                stopped = true;
            }
    }
    // The threads use this function's locals by reference, so they must end before it returns or
    // throws.
    for (std::thread& t : pool) t.join();
    if (first) std::rethrow_exception(first);
}

}  // namespace db
