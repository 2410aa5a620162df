// The flag a read of this thread answers to.
#include "core/read_stop.h"

namespace read_stop {

namespace {

thread_local const std::atomic<bool>* raised = nullptr;

}  // namespace

Scope::Scope(const std::atomic<bool>& flag) : previous_(raised) { raised = &flag; }

Scope::~Scope() { raised = previous_; }

void check() {
    if (raised && raised->load(std::memory_order_relaxed))
        throw Stopped(QStringLiteral("Đã dừng đọc file theo yêu cầu; chưa có gì được nhập."));
}

}  // namespace read_stop
