// Keys given twice in one JSON object and nesting too deep, in one pass over the text.
#include "core/json_keys.h"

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
};

Found scan(const QByteArray& json, int max_depth) {
    struct Open {
        bool object = false;
        bool expect_key = false;
        QSet<QString> keys;
    };
    std::vector<Open> open;
    const qsizetype size = json.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = json[i];
        if (c == '{' || c == '[') {
            if (static_cast<int>(open.size()) >= max_depth) return {std::nullopt, true};
            open.push_back({c == '{', c == '{', {}});
        } else if (c == '}' || c == ']') {
            if (!open.empty()) open.pop_back();
        } else if (c == ',') {
            if (!open.empty() && open.back().object) open.back().expect_key = true;
        } else if (c == '"') {
            // The string, its escapes decoded.
            QByteArray raw;
            for (++i; i < size && json[i] != '"'; ++i) {
                if (json[i] == '\\' && i + 1 < size) {
                    raw += json[i];
                    ++i;
                }
                raw += json[i];
            }
            if (open.empty() || !open.back().object || !open.back().expect_key) continue;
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

std::optional<QString> excess(const QByteArray& json) {
    const Found found = scan(json, MAX_DEPTH);
    if (found.too_deep) return QStringLiteral("các mảng và đối tượng lồng nhau quá %1 cấp").arg(MAX_DEPTH);
    if (found.duplicate)
        return QStringLiteral("khóa \"%1\" được ghi hai lần trong cùng một khối")
            .arg(outside_text::quoted(*found.duplicate));
    return std::nullopt;
}

}  // namespace json_keys
