/*
 * Lets a test send mail to a scripted server and then check what arrived. The constructor opens
 * the socket and starts a thread, where serve() accepts a client and converse() answers its
 * commands line by line. What the client sends is stored in a Session under a mutex, and the test
 * reads copies through sessions(), usually after wait_closed(). A pipe is polled beside every
 * socket, so the destructor can end a wait at any point. The bytes of Session::data can then go to
 * parse_mail(), which needs no server.
 */
#pragma once
// A small SMTP server for tests, on 127.0.0.1 and a free port, serving one
// connection at a time on its own thread. It records what each session sent
// (EHLO, STARTTLS, the credentials of AUTH PLAIN or AUTH LOGIN, the envelope
// and the message) and can refuse the login, refuse STARTTLS, refuse the
// recipient, stay silent, or answer slowly. It speaks no TLS.
//
// parse_mail() takes a received message apart: decoded headers, the text
// body and the attachments.
//
// Header-only so that the logic tests and the screen tests can both use it.

#include <QByteArray>
#include <QList>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace smtp_test {

// One entry per accepted connection, kept until the server is destroyed. A second MAIL, AUTH or
// DATA overwrites the earlier value, while recipients add up, and RSET clears nothing.
struct Session {
    std::vector<std::string> commands;  // command lines as received (AUTH payloads left out)
    bool starttls = false;              // STARTTLS was asked for
    std::string auth_mechanism;         // "PLAIN" or "LOGIN" when AUTH was tried
    // Stored decoded, and also when the login is refused.
    std::string auth_user, auth_password;
    std::string mail_from;  // argument of MAIL FROM, e.g. "<a@b>"
    std::vector<std::string> rcpt_to;
    // Without the closing dot line. If the client leaves in the middle of DATA, the lines received
    // so far are stored.
    QByteArray data;      // the message, dot-unstuffed, CRLF line ends
    bool quit = false;    // QUIT was sent
    bool closed = false;  // the connection has ended
};

struct Options {
    // Changes the announcement only: authenticate() handles PLAIN and LOGIN whatever stands here.
    // Empty leaves the AUTH line out.
    std::string auth_mechanisms = "PLAIN LOGIN";  // announced after "AUTH"
    bool accept_login = true;                     // false: 535 to every AUTH
    bool offer_starttls = false;                  // announce STARTTLS (and refuse it with 454)
    bool refuse_recipient = false;                // 550 to RCPT TO
    // Compared with case, against the whole argument of RCPT; empty switches the check off.
    std::string refuse_recipient_containing;      // 550 to a RCPT TO whose address holds this text
    bool silent = false;                          // accept, then never answer
    // Waits this long before each reply to the commands of `slow_verbs`
    // ("DATA": at its end): a slow server whose each reply comes within the
    // step's wait.
    std::chrono::milliseconds slow_replies{0};
    // Write them in upper case, as converse() compares them after raising the client's verb. Only
    // these four verbs ask for a delay, so adding another name here has no effect by itself.
    std::vector<std::string> slow_verbs = {"MAIL", "RCPT", "DATA", "QUIT"};
};

// Two threads meet here: the test's and the server's. sessions_ is shared and guarded by mutex_,
// while client_ and buffer_ are used by the server thread alone.
class Server {
public:
    // The port in `addr` stays 0, so the system picks a free one and getsockname() reads it back.
    // The socket is listening before the constructor returns, so a client may connect at once.
    explicit Server(Options options = {}) : options_(std::move(options)) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(listen_fd_, 8) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
            ::pipe(wake_) != 0)
            throw std::runtime_error("smtp test server: cannot listen");
        port_ = ntohs(addr.sin_port);
        // Started last, because serve() uses the listening socket and the pipe right away.
        thread_ = std::thread([this] { serve(); });
    }
    // The byte is never read, so the pipe stays readable and ends the present wait as well as each
    // later one. The descriptors are closed only after the join, when the thread no longer polls
    // them.
    ~Server() {
        (void)!::write(wake_[1], "x", 1);
        thread_.join();
        ::close(listen_fd_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    // The thread works on `this` and the destructor closes the descriptors, so a copy could not be
    // allowed to share them.
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const { return port_; }

    // Every session so far, the one under way included.
    std::vector<Session> sessions() const {
        // Returns a copy made under the lock; the caller can look through it while the server goes
        // on writing.
        std::lock_guard lock(mutex_);
        return sessions_;
    }
    // Waits until `count` sessions have ended; false after `timeout`.
    bool wait_closed(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        std::unique_lock lock(mutex_);
        // The condition is checked before the first wait, so sessions that ended earlier count.
        // `count` is the total since the start: to wait for a second connection, pass 2, not 1.
        return changed_.wait_for(lock, timeout, [&] {
            size_t closed = 0;
            for (const auto& s : sessions_) closed += s.closed ? 1 : 0;
            return closed >= count;
        });
    }

    // A port on 127.0.0.1 where nothing listens.
    static int closed_port() {
        // Binding to port 0 makes the system choose a free port; the socket is then closed without
        // ever listening.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(fd);
        return ntohs(addr.sin_port);
    }

private:
    // Waits for `fd` to be readable; false when the server is stopping.
    bool wait_readable(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // Tries again when poll() fails, for example because a signal interrupted it. There is no
        // time limit; the pipe is what ends the wait.
        while (::poll(fds, 2, -1) < 0) {
        }
        // Stopping wins over data that is waiting. When the client hangs up this still gives true,
        // and the recv() that follows reports the end.
        return !(fds[1].revents & POLLIN);
    }

    // Clients that connect during a session wait in the listen queue until it is over.
    void serve() {
        while (wait_readable(listen_fd_)) {
            const int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) continue;
            size_t index;
            {
                std::lock_guard lock(mutex_);
                // Added before the greeting is sent, so the test can see a session that is still
                // under way. Entries are never removed, so the index stays valid.
                sessions_.emplace_back();
                index = sessions_.size() - 1;
            }
            client_ = fd;
            // Bytes left over from the last client must not be read as commands of this one.
            buffer_.clear();
            if (options_.silent) {
                char c;
                // Reads and drops what arrives, as this is how the end of the connection is
                // noticed.
                while (wait_readable(fd) && ::recv(fd, &c, 1, 0) > 0) {
                }
            } else {
                converse(index);
            }
            ::close(fd);
            // Comes after the close, so once wait_closed() returns true the server's side of those
            // connections is shut.
            update(index, [](Session& s) { s.closed = true; });
        }
    }

    // Changes one session under the lock and wakes wait_closed(). `f` runs with the mutex held, so
    // it must not call sessions() or update() itself. The notice is sent after unlocking, so the
    // woken thread can take the mutex at once.
    template <class F>
    void update(size_t index, F&& f) {
        {
            std::lock_guard lock(mutex_);
            f(sessions_[index]);
        }
        changed_.notify_all();
    }

    // MSG_NOSIGNAL turns writing to a vanished client into an error instead of a signal that would
    // end the test process. The error is not looked at; the next read_line() finds the client
    // gone.
    void reply(const std::string& text) { ::send(client_, text.data(), text.size(), MSG_NOSIGNAL); }
    // Waits `slow_replies` (or until the server is stopping).
    void linger(const std::string& verb) {
        if (options_.slow_replies.count() <= 0) return;
        if (std::find(options_.slow_verbs.begin(), options_.slow_verbs.end(), verb) == options_.slow_verbs.end()) return;
        // A sleep that can be cut short: only the pipe is polled, so the time runs out unless the
        // server is stopped.
        pollfd wake = {wake_[0], POLLIN, 0};
        ::poll(&wake, 1, static_cast<int>(options_.slow_replies.count()));
    }

    // One line without its line end; false when the client went away.
    bool read_line(std::string& line) {
        // Looks in buffer_ before receiving more. If "NOOP" and "QUIT" arrive in one piece, the
        // first call returns "NOOP" and the second "QUIT" without touching the socket.
        for (;;) {
            const auto end = buffer_.find('\n');
            if (end != std::string::npos) {
                line = buffer_.substr(0, end);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                buffer_.erase(0, end + 1);
                return true;
            }
            char chunk[4096];
            if (!wait_readable(client_)) return false;
            const ssize_t n = ::recv(client_, chunk, sizeof chunk, 0);
            // Zero means the client closed, a negative value an error; a last line without its
            // line end is dropped.
            if (n <= 0) return false;
            buffer_.append(chunk, size_t(n));
        }
    }

    // The result may hold null bytes, which the PLAIN login relies on as separators; both string
    // types keep them.
    static std::string decode64(const std::string& s) {
        return QByteArray::fromBase64(QByteArray::fromStdString(s)).toStdString();
    }

    // Holds the dialogue from the greeting to QUIT or the loss of the client. Commands are
    // answered in whatever order they come: nothing requires a login or MAIL before DATA.
    void converse(size_t index) {
        reply("220 localhost ESMTP test\r\n");
        std::string line;
        while (read_line(line)) {
            // Noted before it is handled, so a test sees the command even while its reply is being
            // delayed. Lines of the message are read further down and don't land here.
            update(index, [&](Session& s) { s.commands.push_back(line); });
            std::string verb = line.substr(0, line.find(' '));
            for (auto& c : verb) c = char(toupper(c));
            // "MAIL FROM:<a@b>" gives the verb "MAIL" and the argument "FROM:<a@b>". For a bare
            // "QUIT" the verb is the whole line, and the size check keeps substr() from starting
            // past its end.
            const std::string arg = line.size() > verb.size() ? line.substr(verb.size() + 1) : std::string();
            if (verb == "EHLO" || verb == "HELO") {
                std::string r = "250-localhost\r\n";
                if (options_.offer_starttls) r += "250-STARTTLS\r\n";
                if (!options_.auth_mechanisms.empty()) r += "250-AUTH " + options_.auth_mechanisms + "\r\n";
                // A hyphen after the code says that more lines follow, a blank marks the last one,
                // so this line has to stay at the end.
                reply(r + "250 8BITMIME\r\n");
            } else if (verb == "STARTTLS") {
                // Records the request although it is refused; the session simply goes on in plain
                // text.
                update(index, [](Session& s) { s.starttls = true; });
                reply("454 4.7.0 TLS not available\r\n");
            } else if (verb == "AUTH") {
                // A refused login does not end the session: false means only that the client has
                // gone.
                if (!authenticate(index, arg)) return;
            } else if (verb == "MAIL") {
                // Keeps what follows the colon, "<a@b>" from "FROM:<a@b>". Without a colon, npos +
                // 1 wraps to 0 and the whole argument is kept.
                update(index, [&](Session& s) { s.mail_from = arg.substr(arg.find(':') + 1); });
                linger(verb);
                reply("250 OK\r\n");
            } else if (verb == "RCPT") {
                linger(verb);
                // Refused recipients are recorded as well, so rcpt_to lists those asked for, not
                // those accepted.
                update(index, [&](Session& s) { s.rcpt_to.push_back(arg.substr(arg.find(':') + 1)); });
                const bool refused =
                    options_.refuse_recipient || (!options_.refuse_recipient_containing.empty() &&
                                                  arg.find(options_.refuse_recipient_containing) != std::string::npos);
                reply(refused ? "550 5.1.1 No such user\r\n" : "250 OK\r\n");
            } else if (verb == "DATA") {
                reply("354 End data with <CR><LF>.<CR><LF>\r\n");
                QByteArray data;
                while (read_line(line) && line != ".") {
                    // Undoes the doubling of leading dots: "..x" becomes ".x". An empty line is
                    // fine here, as line[0] of an empty std::string is the null character.
                    data += QByteArray::fromStdString(line[0] == '.' ? line.substr(1) : line);
                    // read_line() took the line end off; it is put back as CRLF, which
                    // parse_mail() needs to find the blank line after the headers.
                    data += "\r\n";
                }
                // Stored before the delay and the reply, so the message is there even if the
                // client gives up waiting for the answer.
                update(index, [&](Session& s) { s.data = data; });
                linger(verb);
                reply("250 OK queued\r\n");
            } else if (verb == "QUIT") {
                update(index, [](Session& s) { s.quit = true; });
                linger(verb);
                reply("221 Bye\r\n");
                return;
            } else if (verb == "RSET" || verb == "NOOP") {
                reply("250 OK\r\n");
            } else {
                reply("502 Command not implemented\r\n");
            }
        }
    }

    // AUTH PLAIN [initial] or AUTH LOGIN [user]; false when the client left.
    bool authenticate(size_t index, const std::string& arg) {
        std::string mechanism = arg.substr(0, arg.find(' '));
        for (auto& c : mechanism) c = char(toupper(c));
        std::string initial = arg.size() > mechanism.size() ? arg.substr(mechanism.size() + 1) : std::string();
        std::string user, password;
        std::string line;
        if (mechanism == "PLAIN") {
            // The client may send the credentials with the command or wait for an empty challenge
            // first; both ways end up in `initial`.
            if (initial.empty()) {
                reply("334 \r\n");
                if (!read_line(line)) return false;
                initial = line;
            }
            const std::string plain = decode64(initial);  // authzid \0 user \0 password
            const auto first = plain.find('\0');
            const auto second = plain.find('\0', first + 1);
            if (first != std::string::npos && second != std::string::npos) {
                // For "\0abc\0pw" the separators are at 0 and 4, so the user is the 3 characters
                // from 1 and the password starts at 5. With fewer than two separators both stay
                // empty.
                user = plain.substr(first + 1, second - first - 1);
                password = plain.substr(second + 1);
            }
        } else if (mechanism == "LOGIN") {
            // The user name may come along with the command; the password is asked for in a step
            // of its own either way.
            if (initial.empty()) {
                reply("334 VXNlcm5hbWU6\r\n");
                if (!read_line(line)) return false;
                initial = line;
            }
            user = decode64(initial);
            reply("334 UGFzc3dvcmQ6\r\n");
            if (!read_line(line)) return false;
            password = decode64(line);
        } else {
            // Leaves the login fields of the session untouched and lets the client try another
            // mechanism.
            reply("504 5.5.4 Unrecognized authentication type\r\n");
            return true;
        }
        // Written before the answer goes out, so a client that has its reply can count on the
        // record being there.
        update(index, [&](Session& s) {
            s.auth_mechanism = mechanism;
            s.auth_user = user;
            s.auth_password = password;
        });
        reply(options_.accept_login ? "235 2.7.0 Authentication successful\r\n"
                                    : "535 5.7.8 Authentication credentials invalid\r\n");
        return true;
    }

    Options options_;
    int listen_fd_ = -1;
    // The destructor writes to [1]; [0] is polled by each wait of the server thread.
    int wake_[2] = {-1, -1};
    int port_ = 0;
    int client_ = -1;
    // Bytes received from the present client but not yet returned as a line.
    std::string buffer_;
    std::thread thread_;
    // Mutable so that the const methods sessions() and wait_closed() can lock and wait.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Session> sessions_;
};

// ---------------------------------------------------------------- reading a received mail

struct Attachment {
    QString disposition;  // the Content-Disposition value as received
    QString file_name;    // its file name, decoded
    QByteArray bytes;
};

struct Mail {
    // If a name occurs twice the last value wins here, while header_order lists it both times.
    std::map<QString, QString> headers;  // lower-case name -> value, unfolded, encoded words decoded
    QStringList header_order;            // lower-case names in the order received
    QString content_type;                // of the message
    QString text;                        // the text/plain part, decoded
    QString text_charset;
    QList<Attachment> attachments;
};

// "=?utf-8?b?...?=" words decoded; the blanks between two words dropped.
inline QString decode_header(const QString& value) {
    QString out;
    qsizetype i = 0;
    bool last_was_word = false;
    while (i < value.size()) {
        // Finds the four marks of an encoded word: its start, the "?" after the charset, the "?"
        // after the encoding and the closing "?=". As soon as one is missing the rest become -1,
        // and the remaining text is copied unchanged.
        const qsizetype start = value.indexOf(QStringLiteral("=?"), i);
        const qsizetype q1 = start < 0 ? -1 : value.indexOf(u'?', start + 2);
        const qsizetype q2 = q1 < 0 ? -1 : value.indexOf(u'?', q1 + 1);
        const qsizetype end = q2 < 0 ? -1 : value.indexOf(QStringLiteral("?="), q2 + 1);
        if (end < 0) {
            out += value.mid(i);
            break;
        }
        const QString between = value.mid(i, start - i);
        // A long text is split into several words, and the blanks between them only separate; text
        // or blanks beside ordinary text are kept.
        if (!(last_was_word && between.trimmed().isEmpty())) out += between;
        const QString encoding = value.mid(q1 + 1, q2 - q1 - 1).toLower();
        const QByteArray payload = value.mid(q2 + 1, end - q2 - 1).toLatin1();
        out += QString::fromUtf8(encoding == u"b" ? QByteArray::fromBase64(payload) : payload);
        i = end + 2;
        last_was_word = true;
    }
    return out;
}

namespace detail {

// Serves the whole message as well as each part of it. Names are added to `order` without clearing
// it, and an entity without a blank line is taken as headers only, with an empty body.
inline void split_entity(const QByteArray& entity, std::map<QString, QString>& headers, QStringList& order,
                         QByteArray& body) {
    const qsizetype blank = entity.indexOf("\r\n\r\n");
    const QByteArray head = blank < 0 ? entity : entity.left(blank);
    body = blank < 0 ? QByteArray() : entity.mid(blank + 4);
    QString name;
    for (const QByteArray& raw : head.split('\n')) {
        QByteArray line = raw;
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        // A line that starts with a blank continues the header before it; on the very first line
        // there is none, so it is not treated as one.
        if ((line[0] == ' ' || line[0] == '\t') && !name.isEmpty()) {
            headers[name] += QString::fromUtf8(line);  // folded: keep the blank
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        name = QString::fromUtf8(line.left(colon)).toLower();
        order << name;
        headers[name] = QString::fromUtf8(line.mid(colon + 1)).mid(1);  // drop the one blank after ':'
    }
    // Done only after unfolding, because the encoded words of one value may be spread over several
    // lines.
    for (auto& [key, value] : headers) value = decode_header(value);
}

inline QString parameter(const QString& header, const QString& name) {
    // The "=" is part of the search, so asking for "filename" does not hit "filename*=".
    const qsizetype at = header.indexOf(name + u'=');
    if (at < 0) return {};
    QString v = header.mid(at + name.size() + 1);
    // A quoted value runs to the next quote and may contain semicolons. An unquoted one ends at
    // the semicolon, or at the end of the header when there is none, since left(-1) returns the
    // whole text.
    if (v.startsWith(u'"')) return v.mid(1, v.indexOf(u'"', 1) - 1);
    return v.left(v.indexOf(u';')).trimmed();
}

inline QByteArray decode_body(const std::map<QString, QString>& headers, const QByteArray& body) {
    const auto cte = headers.find(QStringLiteral("content-transfer-encoding"));
    if (cte != headers.end() && cte->second.trimmed().toLower() == u"base64") return QByteArray::fromBase64(body);
    return body;
}

}  // namespace detail

// Splits one level only: a part that is itself a multipart is kept as an attachment with its body
// unopened.
inline Mail parse_mail(const QByteArray& data) {
    Mail mail;
    QByteArray body;
    detail::split_entity(data, mail.headers, mail.header_order, body);
    // Looking a header up with [] adds an empty entry when it is missing, so `headers` can hold a
    // name that header_order lacks.
    mail.content_type = mail.headers[QStringLiteral("content-type")];
    if (!mail.content_type.startsWith(QStringLiteral("multipart/"))) {
        mail.text = QString::fromUtf8(detail::decode_body(mail.headers, body));
        mail.text_charset = detail::parameter(mail.content_type, QStringLiteral("charset"));
        return mail;
    }
    const QByteArray delimiter = "--" + detail::parameter(mail.content_type, QStringLiteral("boundary")).toLatin1();
    QList<QByteArray> parts;
    for (qsizetype at = body.indexOf(delimiter); at >= 0;) {
        const qsizetype start = at + delimiter.size();
        // Two hyphens directly after the delimiter mark the closing one, and whatever follows is
        // ignored.
        if (body.mid(start, 2) == "--") break;
        // The line break before a delimiter belongs to the delimiter, so it is searched for
        // together with it and stays out of the part's bytes.
        const qsizetype next = body.indexOf("\r\n" + delimiter, start);
        // With start 10 and next 50 this takes 38 bytes from 12, so up to 49; the 2 skipped are
        // the line break after the delimiter. If no further delimiter follows, the part runs to
        // the end of the body.
        parts << body.mid(start + 2, (next < 0 ? body.size() : next) - start - 2);
        at = next < 0 ? -1 : next + 2;
    }
    for (const QByteArray& part : parts) {
        std::map<QString, QString> headers;
        QStringList order;
        QByteArray content;
        detail::split_entity(part, headers, order, content);
        const QString type = headers[QStringLiteral("content-type")];
        const QString disposition = headers[QStringLiteral("content-disposition")];
        // Plain text counts as the mail's text only without a disposition and before the first
        // attachment, so an attached text file stays an attachment.
        if (type.startsWith(QStringLiteral("text/plain")) && disposition.isEmpty() && mail.attachments.isEmpty()) {
            mail.text = QString::fromUtf8(detail::decode_body(headers, content));
            mail.text_charset = detail::parameter(type, QStringLiteral("charset"));
            continue;
        }
        Attachment a;
        a.disposition = disposition;
        a.file_name = detail::parameter(disposition, QStringLiteral("filename"));
        const QString extended = detail::parameter(disposition, QStringLiteral("filename*"));
        if (!extended.isEmpty()) {  // charset'language'percent-encoded
            // In "utf-8''a%20b.txt" the quotes are at 5 and 6, so the name starts at 7 and decodes
            // to "a b.txt". It replaces the plain file name when both are given.
            const qsizetype text = extended.indexOf(u'\'', extended.indexOf(u'\'') + 1) + 1;
            a.file_name = QString::fromUtf8(QByteArray::fromPercentEncoding(extended.mid(text).toLatin1()));
        }
        a.bytes = detail::decode_body(headers, content);
        mail.attachments << a;
    }
    return mail;
}

}  // namespace smtp_test
