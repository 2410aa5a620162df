#pragma once
// One finding of the data checks over the books, shared by the checks, the
// period-end warnings and the assistant.

#include <QString>

struct CheckIssue {
    QString severity;  // "error", "warning" or "info"
    QString category;  // a Vietnamese group name ("Công nợ", ...)
    QString message;
};
