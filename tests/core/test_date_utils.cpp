/*
 * Checks that ISO dates and months come out in the Vietnamese day-first form, and that text of
 * another shape is handed back untouched.
 */
#include "core/date_utils.h"

#include <gtest/gtest.h>

TEST(DateUtils, FormatDateVn) {
    // The pieces are rearranged by shape with no calendar check, so "2024-13-45" gives
    // "45/13/2024". Blanks around a date are dropped, but a text of blanks keeps them.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-03-05", "05/03/2024"},
        {"  2024-03-05\n", "05/03/2024"},
        {"2024-03-05 10:15:00", "2024-03-05 10:15:00"},
        {"2024-3-5", "2024-3-5"},
        {"05/03/2024", "05/03/2024"},
        {"   ", "   "},
        {"", ""},
        {"2024-13-45", "45/13/2024"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(date_utils::format_date_vn(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    EXPECT_EQ(date_utils::format_date_vn(std::optional<QString>()), QString());
}

TEST(DateUtils, FormatMonthVn) {
    const std::pair<const char*, const char*> cases[] = {
        {"2026-03", "03/2026"}, {"2026-03-01", "03/2026"}, {" 2026-12 ", "12/2026"},
        {"03/2026", "03/2026"}, {"2026-3", "2026-3"},      {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(date_utils::format_month_vn(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}
