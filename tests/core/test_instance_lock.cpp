#include "core/instance_lock.h"
#include "support.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>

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
            // It names the data file, the lock file and the program holding it.
            const QString expected = instance_lock::MSG_ALREADY_RUNNING.arg(
                data_file, instance_lock::lock_path(data_file), instance_lock::MSG_HOLDER.arg(::getppid()));
            return e.message() == expected ? 3 : 2;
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

// A program killed while it runs (kill -9, a crash): the kernel gives its
// lock up, and the next start takes it.
TEST_F(DbTest, TheLockOfAKilledProgramIsTakenOver) {
    const QString data_file = db::db_path();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        auto lock = instance_lock::acquire(data_file);
        const char taken = 'y';
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &taken, 1);
        while (true) ::pause();
    }
    ::close(ready[1]);
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ::close(ready[0]);
    const QString refused = testing_support::refusal_message([&] { instance_lock::acquire(data_file); });
    EXPECT_TRUE(refused.contains(instance_lock::MSG_HOLDER.arg(holder))) << refused.toStdString();

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(QFileInfo::exists(instance_lock::lock_path(data_file)));  // left as it was
    EXPECT_NE(instance_lock::acquire(data_file), nullptr);
}

// What a lock file holds never keeps a start out: an empty one, one naming
// this very process (a sandboxed program gets the same number at each
// start), one naming another process, and one holding anything else.
TEST_F(DbTest, ALockFileNobodyHoldsIsTakenWhateverItSays) {
    const QString data_file = db::db_path();
    for (const QByteArray& content :
         {QByteArray(), QByteArray::number(::getpid()) + "\n", QByteArray("1\n"), QByteArray("không phải số\n\x01")}) {
        SCOPED_TRACE(content.toStdString());
        QFile file(instance_lock::lock_path(data_file));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        auto lock = instance_lock::acquire(data_file);
        EXPECT_NE(lock, nullptr);
        EXPECT_THROW(instance_lock::acquire(data_file), RefusalError);
    }
}

}  // namespace
