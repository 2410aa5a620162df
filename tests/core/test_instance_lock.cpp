#include "core/instance_lock.h"
#include "support.h"

#include <QDir>
#include <QFileInfo>

#include <sys/wait.h>
#include <unistd.h>

using testing_support::DbTest;

namespace {

// Runs `fn` in a child process (another program on the same data file) and
// returns its exit code.
template <class F>
int in_other_process(F&& fn) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(fn());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(DbTest, ASecondProgramOnTheSameDataFileIsRefusedWhileTheFirstRuns) {
    const QString data_file = db::db_path();
    auto first = instance_lock::acquire(data_file);
    EXPECT_TRUE(QFileInfo::exists(instance_lock::lock_path(data_file)));
    EXPECT_EQ(QFileInfo(instance_lock::lock_path(data_file)).absolutePath(), QFileInfo(data_file).absolutePath());

    // Another process is refused with the message that names the file.
    const int refused = in_other_process([&] {
        try {
            instance_lock::acquire(data_file);
            return 0;
        } catch (const RefusalError& e) {
            return e.message() == instance_lock::MSG_ALREADY_RUNNING.arg(QDir::toNativeSeparators(data_file)) ? 3 : 2;
        }
    });
    EXPECT_EQ(refused, 3);
    EXPECT_THROW(instance_lock::acquire(data_file), RefusalError);  // and so is a second start in this one

    // Another data file is not locked by it.
    EXPECT_NO_THROW(instance_lock::acquire(tmp.path("khac.db")));

    // Released when the first ends: the next start takes it.
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(instance_lock::lock_path(data_file)));
    EXPECT_NO_THROW(instance_lock::acquire(data_file));
}

TEST_F(DbTest, TheLockOfAProgramThatEndedWithoutReleasingItIsTakenOver) {
    const QString data_file = db::db_path();
    // A program that takes the lock and ends at once, as a crash would end it.
    const int ended = in_other_process([&] {
        auto lock = instance_lock::acquire(data_file);
        ::_exit(lock ? 0 : 1);
        return 1;
    });
    ASSERT_EQ(ended, 0);
    ASSERT_TRUE(QFileInfo::exists(instance_lock::lock_path(data_file)));

    auto taken = instance_lock::acquire(data_file);
    EXPECT_NE(taken, nullptr);
}

}  // namespace
