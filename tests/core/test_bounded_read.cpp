// Reading outside files under a cap, whatever size they claim.
#include "core/bounded_read.h"
#include "core/csv_reader.h"
#include "support.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(BoundedRead, KeepsWhatFitsTheCapAndStopsPastIt) {
    const struct {
        qint64 size, limit;
        bool read;
    } cases[] = {{0, 0, true}, {10, 10, true}, {11, 10, false}, {200000, 200000, true}, {200001, 200000, false}};
    for (const auto& c : cases) {
        QByteArray bytes(c.size, 'x');
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        const std::optional<QByteArray> got = bounded_read::read_at_most(buffer, c.limit);
        EXPECT_EQ(got.has_value(), c.read) << c.size << " of " << c.limit;
        if (got) EXPECT_EQ(*got, bytes);
        // Past the cap, one byte more than the cap is read and no more.
        if (!got) EXPECT_EQ(buffer.pos(), c.limit + 1);
    }
}

TEST(BoundedRead, ASourceThatClaimsNoSizeAndNeverEndsIsRefused) {
    // A device claims size 0 and gives bytes for ever: reading it whole
    // would never end.
    QFile endless("/dev/zero");
    ASSERT_TRUE(endless.open(QIODevice::ReadOnly));
    EXPECT_FALSE(bounded_read::read_at_most(endless, 1 << 20).has_value());
    // A reader of files refuses it before reading anything.
    EXPECT_EQ(testing_support::refusal_message([] { csv_reader::read_file("/dev/zero"); }),
              "zero không phải là một file thông thường (có thể là thư mục, thiết bị hay đường ống), không đọc được.");
}

}  // namespace
