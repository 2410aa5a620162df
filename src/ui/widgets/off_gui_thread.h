#pragma once
// Reading a file from outside, or posting, without holding the GUI thread
// (the posting below). The read runs
// on a thread of its own while the GUI thread goes on drawing, and its value
// or its error comes back to the caller as if it had run in place. For reads
// that touch no database connection (the program's belongs to the GUI
// thread): what is read is written by the caller afterwards.
//
// For its first READ_WINDOW_AFTER_MS the read shows a wait cursor and user
// input waits. A read still going then opens a window of its own ("Đang đọc
// file...", a moving bar and the button "Dừng đọc"), modal to the whole
// program: the rest takes no input meanwhile, the button stops the read
// (read_stop: the readers end at their next check) and the caller gets
// read_stop::Stopped, which the slot guard passes over without a box; so
// does a read that ends with its value once stopped, before any check.

#include "core/db.h"

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

namespace ui {

inline constexpr int READ_WINDOW_AFTER_MS = 1000;
// The window's object name, for a test to find it.
inline constexpr const char* READ_WINDOW_NAME = "read_progress";

// Runs `read` so, rethrowing what it threw.
void run_read_off_gui_thread(const std::function<void()>& read);

template <class Read>
auto read_off_gui_thread(Read&& read) -> decltype(read()) {
    using Value = decltype(read());
    std::optional<Value> value;
    run_read_off_gui_thread([&] { value.emplace(read()); });
    return std::move(*value);
}

// Posting to the books without holding the GUI thread, where a posting may
// take seconds (an invoice of thousands of lines): `write` runs on a thread
// of its own with a writing connection of its own to the file of `conn`
// (db::get_worker_connection; the program's connection belongs to the GUI
// thread and is not used meanwhile), committing as the logic does, and its
// value or its error comes back as if it had run in place. As a read does,
// it shows a wait cursor, then a window ("Đang ghi sổ...", a moving bar and
// "Dừng ghi sổ"): the button interrupts the write, whose transaction is
// rolled back whole, and the caller gets read_stop::Stopped, which the slot
// guard passes over without a box. A write that committed before the button
// came stands, and its value is returned.
inline constexpr const char* WRITE_WINDOW_NAME = "write_progress";
void run_write_off_gui_thread(db::Connection& conn, const std::function<void(db::Connection& own)>& write);

template <class Write>
auto write_off_gui_thread(db::Connection& conn, Write&& write) -> decltype(write(conn)) {
    using Value = decltype(write(conn));
    std::optional<Value> value;
    run_write_off_gui_thread(conn, [&](db::Connection& own) { value.emplace(write(own)); });
    return std::move(*value);
}

// A posting of documents one after another, each committed on its own (the
// sold invoices of the tax portal's download): as write_off_gui_thread, on a
// connection of its own and with the same window, but the button interrupts
// nothing under way. `write` is given the flag the button raises, looks at
// it between two documents and ends there with what it did, which is
// returned as its value (nothing is thrown for the stop): the documents
// committed stand, the one under way is finished, the rest is not begun.
void run_steps_off_gui_thread(db::Connection& conn,
                              const std::function<void(db::Connection& own, const std::atomic<bool>& stop)>& write);

template <class Write>
auto write_steps_off_gui_thread(db::Connection& conn, Write&& write)
    -> decltype(write(conn, std::declval<const std::atomic<bool>&>())) {
    using Value = decltype(write(conn, std::declval<const std::atomic<bool>&>()));
    std::optional<Value> value;
    run_steps_off_gui_thread(
        conn, [&](db::Connection& own, const std::atomic<bool>& stop) { value.emplace(write(own, stop)); });
    return std::move(*value);
}

}  // namespace ui
