#pragma once
// Keys given twice in one object of a JSON text from outside. The JSON
// readers keep the last value of such a key, so "amount": 100, "amount":
// 5000000 would read as 5000000 where another reader reads 100: a document
// from outside that gives a key twice is refused instead.

#include <QByteArray>
#include <QString>

#include <optional>

namespace json_keys {

// The first key (decoded) that an object of `json` gives twice; no value
// when none does. `json` is taken to be well-formed (the reader has parsed
// it): one pass over the bytes, whatever the nesting.
std::optional<QString> first_duplicate(const QByteArray& json);

}  // namespace json_keys
