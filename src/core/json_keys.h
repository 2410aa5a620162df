#pragma once
// What a JSON text from outside may not hold, checked on its bytes before a
// reader builds its value.
//
// Keys given twice in one object: the JSON readers keep the last value of
// such a key, so "amount": 100, "amount": 5000000 would read as 5000000
// where another reader reads 100; a document from outside that gives a key
// twice is refused instead. Nesting deeper than MAX_DEPTH: the readers build
// the value and write it back by recursion, so that a text of a few hundred
// KB nested a hundred thousand deep exhausts the stack; no answer or file
// the program reads nests more than a few levels.

#include <QByteArray>
#include <QString>

#include <optional>

namespace json_keys {

inline constexpr int MAX_DEPTH = 64;  // arrays and objects inside one another

// The first key (decoded) that an object of `json` gives twice; no value
// when none does. One pass over the bytes, whatever the nesting; `json`
// need not be well-formed (what the scan cannot read is left to the reader).
std::optional<QString> first_duplicate(const QByteArray& json);

// The first of the two faults above, described in Vietnamese ("các mảng và
// đối tượng lồng nhau quá 64 cấp", "khóa \"id\" được ghi hai lần trong
// cùng một khối"), or, with `max_values`, more values than that: the
// readers build each value apart, a list or an object costing a hundred
// bytes and more, so that the memory a text takes follows its values more
// than its bytes ("[[[[0]]]]" repeated takes seventy times its size); no
// value when `json` has none of them. One pass, stopping at the level past
// MAX_DEPTH or the value past `max_values`.
std::optional<QString> excess(const QByteArray& json, std::optional<qint64> max_values = std::nullopt);

}  // namespace json_keys
