#pragma once
// Reading a file from outside without holding the GUI thread: the read runs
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

}  // namespace ui
