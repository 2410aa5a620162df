// Keys given twice in one JSON object and nesting too deep, in one pass over the text.
#include "core/json_keys.h"

#include "core/numtext.h"
#include "core/outside_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <limits>
#include <vector>

namespace json_keys {

namespace {

struct Found {
    std::optional<QString> duplicate;
    bool too_deep = false;
    bool too_many = false;
};

bool is_json_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Walks the bytes once with a stack of the open arrays and objects, and returns at the first
// finding, so at most one field of the result is set. A string is consumed whole inside its own
// branch, so brackets, commas and colons in a text never reach the other branches.
Found scan(const QByteArray& json, int max_depth, qint64 max_values = std::numeric_limits<qint64>::max()) {
    struct Open {
        bool object = false;
        bool expect_key = false;
        QSet<QString> keys;
    };
    std::vector<Open> open;
    const qsizetype size = json.size();
    // Every value counts, each list and object, each text and each number,
    // true, false or null (at its first character), keys apart.
    qint64 values = 0;
    // True while inside a run of characters that are no blank, bracket, comma, colon or quote, so
    // a number or word counts once, at its first character: [12, true] counts three values, the
    // list, 12 and true.
    bool in_literal = false;
    // Counts one more value and says whether that passes the limit: with a limit of 3, the fourth
    // value stops the scan.
    const auto count = [&] { return ++values > max_values; };
    for (qsizetype i = 0; i < size; ++i) {
        const char c = json[i];
        const bool literal =
            !is_json_blank(c) && c != '{' && c != '[' && c != '}' && c != ']' && c != ',' && c != ':' && c != '"';
        if (literal && !in_literal && count()) return {.too_many = true};
        in_literal = literal;
        if (c == '{' || c == '[') {
            // Checked before the push, so a limit of 64 lets 64 levels stand open and stops at the
            // 65th opening bracket.
            if (static_cast<int>(open.size()) >= max_depth) return {std::nullopt, true};
            if (count()) return {.too_many = true};
            open.push_back({c == '{', c == '{', {}});
        } else if (c == '}' || c == ']') {
            // The text may be malformed, and pop_back on an empty vector is undefined, so a
            // closing bracket with nothing open is passed over.
            if (!open.empty()) open.pop_back();
        } else if (c == ',') {
            if (!open.empty() && open.back().object) open.back().expect_key = true;
        } else if (c == '"') {
            // The string, its escapes decoded.
            QByteArray raw;
            // Stops on the closing quote, which the outer loop then steps past. A backslash is
            // copied together with the character after it, so an escaped quote does not end the
            // string.
            for (++i; i < size && json[i] != '"'; ++i) {
                if (json[i] == '\\' && i + 1 < size) {
                    raw += json[i];
                    ++i;
                }
                raw += json[i];
            }
            // Anything but a string in key position is a value: in {"a":"b"}, "a" is taken as a
            // key and "b" is counted, as expect_key stays false until the next comma.
            if (open.empty() || !open.back().object || !open.back().expect_key) {
                if (count()) return {.too_many = true};
                continue;
            }
            open.back().expect_key = false;
            QString key = QString::fromUtf8(raw);
            if (raw.contains('\\')) {  // decoded by the JSON reader itself
                const QJsonDocument one = QJsonDocument::fromJson("[\"" + raw + "\"]");
                if (one.isArray()) key = one.array().at(0).toString();
            }
            if (open.back().keys.contains(key)) return {key, false};
            open.back().keys.insert(key);
        }
    }
    return {};
}

}  // namespace

std::optional<QString> first_duplicate(const QByteArray& json) {
    return scan(json, std::numeric_limits<int>::max()).duplicate;
}

std::optional<QString> excess(const QByteArray& json, std::optional<qint64> max_values) {
    const Found found = scan(json, MAX_DEPTH, max_values.value_or(std::numeric_limits<qint64>::max()));
    if (found.too_deep) return QStringLiteral("các mảng và đối tượng lồng nhau quá %1 cấp").arg(MAX_DEPTH);
    if (found.too_many)
        return QStringLiteral("có hơn %1 giá trị (số, chuỗi, danh sách, khối), quá nhiều để đọc")
            .arg(numtext::money(static_cast<double>(*max_values)));
    if (found.duplicate)
        return QStringLiteral("khóa \"%1\" được ghi hai lần trong cùng một khối")
            .arg(outside_text::quoted(*found.duplicate));
    return std::nullopt;
}

}  // namespace json_keys
