#pragma once
// Drives a Chromium-family browser through its W3C WebDriver server
// (chromedriver) on this machine.
//
// A Session starts chromedriver on a free 127.0.0.1 port, opens one browser
// session with a profile and download folder of the caller's, and speaks
// HTTP only to that loopback port. Texts typed into the page (a password)
// travel in the request body alone: never on a command line, in a file or a
// log. The browser's own password saving is turned off so that the profile
// keeps nothing.
//
// A Session belongs to the thread that made it (it blocks on local event
// loops while it waits for the driver) and has no database access. Ending
// it ends the browser session and the driver. Every failure is a
// BrowserError carrying the message to show.

#include "core/errors.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace webdriver {

PALVERO_ERROR_KIND(BrowserError);

// The browser programs tried on the PATH, in order, and the driver.
inline const QStringList BROWSER_PROGRAMS = {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable",
                                             "microsoft-edge"};
inline const QStringList DRIVER_PROGRAMS = {"chromedriver"};

// The first program of `names` found on the PATH, or no value.
std::optional<QString> find_program(const QStringList& names);

struct Launch {
    QString browser;       // the browser program
    QString driver;        // the chromedriver program
    QString profile_dir;   // a fresh, empty folder of the caller's
    QString download_dir;  // where downloads are saved, without asking
    bool headless = false;
};

// What a command waits for at most.
inline constexpr int START_TIMEOUT_MS = 30000;
inline constexpr int COMMAND_TIMEOUT_MS = 15000;

class Session {
public:
    // Starts the driver and the browser; throws BrowserError.
    explicit Session(const Launch& launch);
    // Ends the browser session and stops the driver.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void navigate(const QString& url);
    // The references of the elements the CSS selector finds now (no wait).
    QStringList find_elements(const QString& css);
    // Runs `script` in the page with `args` and returns its value; elements
    // returned come back as their references.
    QJsonValue execute(const QString& script, const QJsonArray& args = {});
    // The JSON form of an element reference, to pass to execute().
    static QJsonValue element_arg(const QString& element);
    // The reference of an element value execute() returned, or the empty text.
    static QString element_of(const QJsonValue& value);
    void clear(const QString& element);
    void send_keys(const QString& element, const QString& text);

    // Ends the browser session and the driver (also done by the destructor).
    void quit();

    quint16 driver_port() const { return port_; }

private:
    QJsonValue command(const QByteArray& method, const QString& path, const QJsonValue& body, int timeout_ms);
    QString session_path() const;

    struct Private;
    std::unique_ptr<Private> d_;
    quint16 port_ = 0;
    QString session_id_;
};

}  // namespace webdriver
