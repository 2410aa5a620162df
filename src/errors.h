#pragma once
// Error types of the logic units.
//
// A logic function that refuses an operation throws RefusalError (or a type
// derived from it) carrying the ready Vietnamese message the user will see.
// Anything else that escapes (engine errors, I/O errors) is an unexpected
// failure and is shown as such by the slot guard.

#include <QString>
#include <stdexcept>

class RefusalError : public std::runtime_error {
public:
    explicit RefusalError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

// Declares a named refusal type, for the places where a caller needs to tell
// one kind of refusal from the others.
#define PALVERO_REFUSAL_TYPE(Name)                                                                 \
    class Name : public RefusalError {                                                             \
    public:                                                                                        \
        using RefusalError::RefusalError;                                                          \
    }
