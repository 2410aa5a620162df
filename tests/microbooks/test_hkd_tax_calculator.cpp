// The household-business tax estimate: thresholds, brackets, the options a
// revenue allows, rental, and the order of the refusals.
#include "microbooks/hkd_tax_calculator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tax = hkd_tax_calculator;

namespace {

std::optional<double> none() { return std::nullopt; }

QString refusal(double revenue, const QString& key, std::optional<double> expenses, bool rental = false) {
    try {
        tax::compute(revenue, key, expenses, rental);
    } catch (const tax::HkdTaxError& e) {
        return e.message();
    }
    return QString();
}

const QString NEED_EXPENSES = QStringLiteral("Doanh thu trên 3 tỷ đồng/năm cần nhập chi phí để tính thuế TNCN.");

}  // namespace

TEST(HkdTaxRules, ComputesEachCase) {
    struct Case {
        double revenue;
        const char* key;
        std::optional<double> expenses;
        bool rental;
        bool exempt;
        std::optional<double> vat, option_a, option_b, rental_pit;
    };
    const Case cases[] = {
        // At the threshold: exempt, no option.
        {1e9, "phan_phoi_hang_hoa", 5e8, false, true, 0.0, none(), none(), none()},
        {1e9, "khong_co", none(), false, true, 0.0, none(), none(), none()},  // unknown key not looked at
        {1e9, "khong_co", -1.0, true, true, none(), none(), none(), 0.0},
        // One đồng above: VAT on the whole revenue, option (b) on the đồng.
        {1'000'000'001, "kinh_doanh_khac", none(), false, false, 20'000'000.02, none(), 0.01, none()},
        {2e9, "phan_phoi_hang_hoa", 1.5e9, false, false, 20'000'000.0, 75'000'000.0, 5'000'000.0, none()},
        {2e9, "phan_phoi_hang_hoa", none(), false, false, 20'000'000.0, none(), 5'000'000.0, none()},
        {2e9, "phan_phoi_hang_hoa", 0.0, false, false, 20'000'000.0, 300'000'000.0, 5'000'000.0, none()},
        {2e9, "phan_phoi_hang_hoa", 3e9, false, false, 20'000'000.0, 0.0, 5'000'000.0, none()},  // no negative tax
        // Exactly 3 billion still offers option (b), at 15 %.
        {3e9, "kinh_doanh_khac", 2e9, false, false, 60'000'000.0, 150'000'000.0, 20'000'000.0, none()},
        // Above 3 billion: option (a) alone.
        {4e9, "dich_vu_xay_dung_khong_bao_thau", 3e9, false, false, 200'000'000.0, 170'000'000.0, none(), none()},
        {5e10, "kinh_doanh_khac", 4e10, false, false, 1e9, 1.7e9, none(), none()},
        {50'000'000'001, "kinh_doanh_khac", 50'000'000'000, false, false, 1'000'000'000.02, 0.2, none(), none()},
        // Rental: 5 % above the threshold whatever the key or expenses.
        {1.5e9, "khong_co", -5.0, true, false, none(), none(), none(), 25'000'000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.revenue << " " << c.key);
        const tax::HkdTaxResult r = tax::compute(c.revenue, QString::fromLatin1(c.key), c.expenses, c.rental);
        EXPECT_EQ(r.annual_revenue, c.revenue);
        EXPECT_EQ(r.exempt, c.exempt);
        auto expect_near = [](const std::optional<double>& got, const std::optional<double>& want) {
            ASSERT_EQ(got.has_value(), want.has_value());
            if (want) {
                EXPECT_NEAR(*got, *want, 1e-6 * std::max(1.0, std::abs(*want)));
            }
        };
        expect_near(r.vat_payable, c.vat);
        expect_near(r.pit_option_a, c.option_a);
        expect_near(r.pit_option_b, c.option_b);
        expect_near(r.pit_rental, c.rental_pit);
    }
}

TEST(HkdTaxRules, RefusesInItsOrder) {
    // Negative revenue first, for rental as well.
    EXPECT_EQ(refusal(-1, "khong_co", -1.0), "Doanh thu không được âm.");
    EXPECT_EQ(refusal(-1, "phan_phoi_hang_hoa", none(), true), "Doanh thu không được âm.");
    // An unknown group before the missing expenses, which come before negative ones.
    EXPECT_EQ(refusal(4e9, "khong_co", none()), "Không nhận diện được nhóm ngành nghề 'khong_co'.");
    EXPECT_EQ(refusal(4e9, "dich_vu_xay_dung_khong_bao_thau", none()), NEED_EXPENSES);
    EXPECT_EQ(refusal(4e9, "dich_vu_xay_dung_khong_bao_thau", -1.0), "Chi phí không được âm.");
    EXPECT_EQ(refusal(2e9, "phan_phoi_hang_hoa", -1.0), "Chi phí không được âm.");
    // Option (b) asked for directly above 3 billion.
    try {
        tax::pit_option_b_on_excess_revenue(3'000'000'001, QStringLiteral("kinh_doanh_khac"));
        FAIL();
    } catch (const tax::HkdTaxError& e) {
        EXPECT_EQ(e.message(),
                  "Doanh thu trên 3 tỷ đồng/năm không được chọn phương án tính theo % trên phần doanh thu vượt "
                  "ngưỡng - phải tính theo thu nhập (phương án a).");
    }
}
