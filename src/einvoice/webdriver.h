#pragma once
// Drives a Chromium-family browser on this machine through its DevTools
// protocol over a pipe that only this process holds.
//
// A Session starts the browser itself with "--remote-debugging-pipe": the
// browser reads the protocol's commands on its descriptor 3 and answers on
// its descriptor 4, both one end of an unnamed socket pair whose other end
// stays in this process. Nothing listens on a port or in a folder, so no
// other account of the machine can reach the session (list it, open the
// page, run a script in it), however long the user works in the page.
// Texts typed into the page (a password) travel over that pair alone: never
// on a command line, in a file or a log. The browser's own password saving is
// turned off so that the profile keeps nothing.
//
// A Session belongs to the thread that made it (it blocks while it waits for
// the browser) and has no database access. Ending it ends the browser. Every
// failure is a BrowserError carrying the message to show.

#include "core/errors.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace webdriver {

PALVERO_ERROR_KIND(BrowserError);

// The browser programs tried on the PATH, in order.
inline const QStringList BROWSER_PROGRAMS = {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable",
                                             "microsoft-edge"};

// The first program of `names` found on the PATH, or no value.
std::optional<QString> find_program(const QStringList& names);

struct Launch {
    QString browser;       // the browser program
    QString profile_dir;   // a fresh, empty folder of the caller's, private to its owner
    QString download_dir;  // where downloads are saved, without asking
    bool headless = false;
};

// What a command waits for at most.
inline constexpr int START_TIMEOUT_MS = 30000;
inline constexpr int COMMAND_TIMEOUT_MS = 15000;

class Session {
public:
    // Starts the browser on an empty page; throws BrowserError.
    explicit Session(const Launch& launch);
    // Ends the browser.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens `url` in the page and waits until it has loaded.
    void navigate(const QString& url);
    // Runs `script`, the body of a function, in the page with `args` as its
    // `arguments`, and returns the JSON value it returns.
    QJsonValue execute(const QString& script, const QJsonArray& args = {});
    // Types `text` into the element that has the focus, as the keyboard
    // would (the page sees its input events).
    void insert_text(const QString& text);

    // Ends the browser (also done by the destructor).
    void quit();

    // Whether the browser still runs and answers on the pair (the user may
    // have closed its window).
    bool alive() const;

private:
    // Sends one command (to the page's session unless `to_browser`) and
    // returns its result.
    QJsonObject command(const QString& method, const QJsonObject& params, int timeout_ms, bool to_browser = false);

    struct Private;
    std::unique_ptr<Private> d_;
};

}  // namespace webdriver
