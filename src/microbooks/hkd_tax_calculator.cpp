/*
 * Works out the taxes on a year's revenue as plain arithmetic over the constant tables. The four
 * tax functions each test the exemption threshold first and return 0, so each can also be called
 * alone. compute calls those that apply and gathers them in one result, where an empty optional
 * means a tax was not worked out and 0 means it was and nothing is owed.
 */
#include "microbooks/hkd_tax_calculator.h"

#include <algorithm>

namespace hkd_tax_calculator {

namespace {

const IndustryGroup& group_of(const QString& industry_key) {
    // The returned reference points into the constant table, so it outlives the call.
    for (const IndustryGroup& group : INDUSTRY_GROUPS)
        if (QLatin1String(group.key) == industry_key) return group;
    throw HkdTaxError(QStringLiteral("Không nhận diện được nhóm ngành nghề '%1'.").arg(industry_key));
}

bool at_or_below_threshold(double annual_revenue) {
    return annual_revenue <= static_cast<double>(REVENUE_EXEMPT_THRESHOLD);
}

}  // namespace

double vat_payable(double annual_revenue, const QString& industry_key) {
    if (at_or_below_threshold(annual_revenue)) return 0;
    return annual_revenue * group_of(industry_key).vat_rate;
}

double pit_option_a_on_income(double annual_revenue, double expenses) {
    if (at_or_below_threshold(annual_revenue)) return 0;
    if (expenses < 0) throw HkdTaxError(QStringLiteral("Chi phí không được âm."));
    const double taxable_income = std::max(0.0, annual_revenue - expenses);
    // The revenue picks the bracket, but the rate falls on the whole income, not slice by slice:
    // revenue 4,000,000,000 with expenses 3,500,000,000 gives 500,000,000 * 0.17 = 85,000,000. A
    // bound belongs to its own bracket.
    double rate = INCOME_TAX_BRACKETS.back().second;
    for (const auto& [bound, bracket_rate] : INCOME_TAX_BRACKETS) {
        if (bound >= annual_revenue) {
            rate = bracket_rate;
            break;
        }
    }
    return taxable_income * rate;
}

double pit_option_b_on_excess_revenue(double annual_revenue, const QString& industry_key) {
    if (at_or_below_threshold(annual_revenue)) return 0;
    if (annual_revenue > static_cast<double>(OPTION_B_MAX_REVENUE))
        throw HkdTaxError(QStringLiteral(
            "Doanh thu trên 3 tỷ đồng/năm không được chọn phương án tính theo % trên phần doanh thu vượt ngưỡng - "
            "phải tính theo thu nhập (phương án a)."));
    // Revenue 1,500,000,000 at 0.005 gives 500,000,000 * 0.005 = 2,500,000.
    return (annual_revenue - static_cast<double>(REVENUE_EXEMPT_THRESHOLD)) * group_of(industry_key).pit_rate_on_excess;
}

double pit_on_rental_income(double annual_revenue) {
    if (at_or_below_threshold(annual_revenue)) return 0;
    return (annual_revenue - static_cast<double>(REVENUE_EXEMPT_THRESHOLD)) * RENTAL_PIT_RATE;
}

HkdTaxResult compute(double annual_revenue, const QString& industry_key, std::optional<double> expenses,
                     bool is_rental) {
    if (annual_revenue < 0) throw HkdTaxError(QStringLiteral("Doanh thu không được âm."));
    HkdTaxResult result;
    result.annual_revenue = annual_revenue;
    result.exempt = at_or_below_threshold(annual_revenue);
    if (is_rental) {
        result.pit_rental = pit_on_rental_income(annual_revenue);
        return result;
    }
    // This runs before the exempt return so that an exempt trade shows a VAT of 0 rather than
    // none; the group is not looked up in that case.
    result.vat_payable = vat_payable(annual_revenue, industry_key);
    if (result.exempt) return result;
    if (annual_revenue > static_cast<double>(OPTION_B_MAX_REVENUE)) {
        if (!expenses)
            throw HkdTaxError(QStringLiteral("Doanh thu trên 3 tỷ đồng/năm cần nhập chi phí để tính thuế TNCN."));
        result.pit_option_a = pit_option_a_on_income(annual_revenue, *expenses);
        return result;
    }
    result.pit_option_b = pit_option_b_on_excess_revenue(annual_revenue, industry_key);
    if (expenses) result.pit_option_a = pit_option_a_on_income(annual_revenue, *expenses);
    return result;
}

}  // namespace hkd_tax_calculator
