#pragma once
// The estimate of a household business's (or individual trader's) VAT and
// personal income tax for one year's revenue:
//   - VAT: the whole revenue times the trade group's rate;
//   - income tax, option (a): the income (revenue less expenses, not below
//     0) times one rate chosen by the revenue bracket; the only option above
//     3,000,000,000 đồng, where the expenses are then required;
//   - income tax, option (b): the revenue above the exemption threshold times
//     the group's rate, no expenses deducted; up to 3,000,000,000 đồng only;
//   - asset rental: 5 % of the revenue above the threshold, whatever the
//     group, and no VAT here;
//   - a revenue at or below 1,000,000,000 đồng owes neither.
// Pure functions of their arguments, touching no database; nothing rounds.

#include "core/errors.h"

#include <QString>

#include <array>
#include <limits>
#include <optional>
#include <utility>

namespace hkd_tax_calculator {

// A refused calculation, with the message to show.
PALVERO_REFUSAL_TYPE(HkdTaxError);

inline constexpr qint64 REVENUE_EXEMPT_THRESHOLD = 1'000'000'000;
inline constexpr qint64 OPTION_B_MAX_REVENUE = 3'000'000'000;
inline constexpr double RENTAL_PIT_RATE = 0.05;

// (upper revenue bound, rate) of option (a), in order; the last bound is
// unlimited.
inline constexpr std::array<std::pair<double, double>, 3> INCOME_TAX_BRACKETS = {{
    {3'000'000'000.0, 0.15},
    {50'000'000'000.0, 0.17},
    {std::numeric_limits<double>::infinity(), 0.20},
}};

struct IndustryGroup {
    const char* key;
    QString label;
    double vat_rate;
    double pit_rate_on_excess;
};
// The trade groups in the order the screen lists them.
inline const std::array<IndustryGroup, 6> INDUSTRY_GROUPS = {{
    {"phan_phoi_hang_hoa", QStringLiteral("Phân phối, cung cấp hàng hóa"), 0.01, 0.005},
    {"dich_vu_xay_dung_khong_bao_thau", QStringLiteral("Dịch vụ, xây dựng không bao thầu nguyên vật liệu"), 0.05, 0.02},
    {"cho_thue_tai_san_dai_ly", QStringLiteral("Cho thuê tài sản, đại lý bảo hiểm/xổ số/bán hàng đa cấp"), 0.05, 0.05},
    {"san_xuat_van_tai_gan_hang_hoa",
     QStringLiteral("Sản xuất, vận tải, dịch vụ gắn với hàng hóa, xây dựng có bao thầu NVL"), 0.03, 0.015},
    {"noi_dung_so", QStringLiteral("Nội dung thông tin số (game, phim, ảnh, nhạc, quảng cáo số)"), 0.05, 0.05},
    {"kinh_doanh_khac", QStringLiteral("Hoạt động kinh doanh khác"), 0.02, 0.01},
}};

// What compute gives. For rental only `pit_rental` is set among the taxes;
// otherwise `vat_payable`, and of the two income tax options those the
// revenue allows (both empty when exempt).
struct HkdTaxResult {
    double annual_revenue = 0;
    bool exempt = false;
    std::optional<double> pit_rental;
    std::optional<double> vat_payable;
    std::optional<double> pit_option_a;
    std::optional<double> pit_option_b;
};

double vat_payable(double annual_revenue, const QString& industry_key);
double pit_option_a_on_income(double annual_revenue, double expenses);
double pit_option_b_on_excess_revenue(double annual_revenue, const QString& industry_key);
double pit_on_rental_income(double annual_revenue);

// Refuses, in order: a negative revenue; (rental ends there) an unknown
// group above the threshold; missing expenses above 3,000,000,000; negative
// expenses.
HkdTaxResult compute(double annual_revenue, const QString& industry_key, std::optional<double> expenses = std::nullopt,
                     bool is_rental = false);

}  // namespace hkd_tax_calculator
