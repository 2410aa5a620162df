// The one-time offer of sample data at start-up.
#include "admin/sample_data.h"
#include "core/app_clock.h"
#include "support.h"
#include "ui/admin/sample_data_offer.h"
#include "ui/widgets/prompts.h"

#include <gtest/gtest.h>

namespace {

// Runs the start-up offer against a test database with scripted answers, then reads back what was
// asked and how many vouchers exist. The fixture fixes the day at 15/03/2026, and the tests call
// ui::offer_sample_data directly. The state that matters between two calls is the mark read by
// sample_data::was_prompted.
class SampleDataOffer : public testing_support::DbTest {
protected:
    void SetUp() override { app_clock::set_today(QDate(2026, 3, 15)); }
    qint64 vouchers() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toLongLong(); }

    ui::ScriptedPrompts prompts;
};

TEST_F(SampleDataOffer, AnEmptyDatabaseIsOfferedTheWeekOnce) {
    prompts.answer(true);
    ui::offer_sample_data(conn);
    ASSERT_EQ(prompts.count("question"), 1);
    EXPECT_EQ(prompts.last("question")->title, "Dữ liệu mẫu");
    EXPECT_EQ(vouchers(), 41);
    EXPECT_TRUE(sample_data::was_prompted(conn));

    sample_data::remove_sample_data(conn);  // empty again, but the offer was made
    ui::offer_sample_data(conn);
    EXPECT_EQ(prompts.count("question"), 1);
    EXPECT_EQ(vouchers(), 0);
}

TEST_F(SampleDataOffer, ANoLoadsNothingAndIsNotAskedAgain) {
    prompts.answer(false);
    ui::offer_sample_data(conn);
    EXPECT_EQ(prompts.count("question"), 1);
    EXPECT_EQ(vouchers(), 0);
    ui::offer_sample_data(conn);
    EXPECT_EQ(prompts.count("question"), 1);
}

TEST_F(SampleDataOffer, ADatabaseWithDataIsNotAsked) {
    // One item is enough to count as data, even without a voucher. No question appears, yet the
    // offer is marked as made.
    db::exec(conn, "INSERT INTO items (code, name) VALUES ('X1', 'Hàng')");
    ui::offer_sample_data(conn);
    EXPECT_EQ(prompts.count("question"), 0);
    EXPECT_TRUE(sample_data::was_prompted(conn));
}

TEST_F(SampleDataOffer, ARefusedLoadIsShownAndStartUpGoesOn) {
    // The lock reaches into the sample period, so the accepted load is refused: the vouchers stay
    // at 0 and the reason appears as a warning, while the offer still counts as made.
    db::set_locked_until(conn, "2026-03-08");
    prompts.answer(true);
    ui::offer_sample_data(conn);
    ASSERT_EQ(prompts.count("warning"), 1);
    EXPECT_EQ(prompts.last("warning")->text,
              "Không thể nạp dữ liệu mẫu:\nKhoảng thời gian của dữ liệu mẫu nằm trong kỳ đã khóa sổ, không thể nạp.");
    EXPECT_EQ(vouchers(), 0);
    EXPECT_TRUE(sample_data::was_prompted(conn));
}

}  // namespace
