#pragma once
// Stopping a long read of a file from outside at the user's word. A screen
// that runs a read on a thread of its own hands that thread a flag (Scope);
// the readers call check() as they go (each piece unpacked, every few
// thousand XML tokens), which throws Stopped once the flag is raised, so the
// read ends at once with nothing of it kept. A thread given no flag is never
// stopped, and check() costs it one load.

#include "core/errors.h"

#include <atomic>

namespace read_stop {

// The read was stopped by the user; its message says so.
PALVERO_ERROR_KIND(Stopped);

// While a Scope lives, the reads of the thread that made it stop once `flag`
// is raised (from any thread).
class Scope {
public:
    explicit Scope(const std::atomic<bool>& flag);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    const std::atomic<bool>* previous_;
};

// Throws Stopped when the calling thread's flag is raised.
void check();

}  // namespace read_stop
