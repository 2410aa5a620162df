#pragma once
// Error types of the logic units.
//
// AppError is the common base of every error that carries a ready Vietnamese
// message for the user. RefusalError is the general refusal of the logic
// units; kinds that a caller must tell apart (AuthError, ...) derive from
// AppError directly, so that a handler for one kind does not catch another.
// Anything else that escapes (engine errors, I/O errors) is an unexpected
// failure and is shown as such by the slot guard.

#include <QString>
#include <stdexcept>

class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};

class RefusalError : public AppError {
public:
    using AppError::AppError;
};

// The text to show for any error: the ready message of an AppError, else
// what the error says of itself.
inline QString error_text(const std::exception& e) {
    if (const auto* app_error = dynamic_cast<const AppError*>(&e)) return app_error->message();
    return QString::fromUtf8(e.what());
}

// Declares an error kind of its own beside RefusalError:
// PALVERO_ERROR_KIND(AuthError);
#define PALVERO_ERROR_KIND(Name)   \
    class Name : public AppError { \
    public:                        \
        using AppError::AppError;  \
    }

// Declares a refusal that is also caught as a RefusalError.
#define PALVERO_REFUSAL_TYPE(Name)        \
    class Name : public RefusalError {    \
    public:                               \
        using RefusalError::RefusalError; \
    }
