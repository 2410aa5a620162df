// Keys given twice in one JSON object, in one pass over the text.
#include "core/json_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <vector>

namespace json_keys {

std::optional<QString> first_duplicate(const QByteArray& json) {
    struct Open {
        bool object = false;
        bool expect_key = false;
        QSet<QString> keys;
    };
    std::vector<Open> open;
    const qsizetype size = json.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = json[i];
        if (c == '{') {
            open.push_back({true, true, {}});
        } else if (c == '[') {
            open.push_back({false, false, {}});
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
            if (open.back().keys.contains(key)) return key;
            open.back().keys.insert(key);
        }
    }
    return std::nullopt;
}

}  // namespace json_keys
