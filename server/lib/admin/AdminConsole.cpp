/*
 * Serves the operator console: binds a listener, registers its routes and answers requests with a
 * page, a redirect or a refusal. Create comes first, since it binds the port and sets the routes;
 * Start then accepts connections on a separate thread until Stop joins it. SessionOf matches the
 * browser's cookie against the open sessions and the operators table. Reads render straight from
 * the database, while a posted form has its token compared before Act hands it to Operations. A
 * finished action ends in a redirect that carries its outcome to the next page.
 */
#include "server/lib/admin/AdminConsole.h"

#include "server/lib/Operations.h"
#include "server/lib/ServerLog.h"
#include "server/lib/Settings.h"
#include "server/lib/admin/Operators.h"
#include "server/lib/admin/Pages.h"

#include <fmt/format.h>
#include <httplib.h>

#include <chrono>
#include <map>

namespace server::admin {
namespace {

constexpr const char* SessionCookie = "tf_session";
constexpr const char* SignInCookie = "tf_signin";

// Walks the header pair by pair, dropping the spaces after each ';'. In "a=1; tf_session=abc" the
// second pair becomes "tf_session=abc" and yields "abc". The name must match from the pair's start
// up to '=', so "xtf_session=abc" does not count. The first match wins; an absent cookie gives an
// empty string.
std::string CookieOf(const httplib::Request& req, const std::string& name) {
    std::string all = req.get_header_value("Cookie");
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find(';', at);
        std::string pair = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        pair.erase(0, pair.find_first_not_of(' '));
        if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return {};
}

void Html(httplib::Response& res, const std::string& page, int status = 200) {
    res.status = status;
    res.set_content(page, "text/html; charset=utf-8");
}

// A 303 makes the browser fetch the target with GET, so reloading the page reached after a form
// does not post the form again.
void SeeOther(httplib::Response& res, const std::string& where) {
    res.status = 303;
    res.set_header("Location", where);
}

// The outcome an action's redirect names, as the page says it.
const std::map<std::string, std::string>& Notices() {
    // The keys are the outcomes Act puts in `done`. An outcome without an entry here still
    // redirects, but the page then shows no notice.
    static const std::map<std::string, std::string> all = {
        {"paid", "The withdrawal is marked paid."},
        {"refused", "The withdrawal is refused and its amount refunded."},
        {"banned", "The account is closed."},
        {"unbanned", "The account is reopened."},
    };
    return all;
}

// Takes plain digits only: a sign, a space or an empty text gives none. At most 18 digits are let
// through, which fits int64_t (its maximum has 19), so stoll cannot overflow.
std::optional<int64_t> Number(const std::string& text) {
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(text);
}

} // namespace

// `options` has been moved from by the time sessions_ is built, so the rules are read from
// options_. That works because the class declares options_ before sessions_, and members are
// initialized in that order.
AdminConsole::AdminConsole(Database& db, Metrics* metrics, ConsoleOptions options)
    : db_(db), metrics_(metrics), options_(std::move(options)), sessions_(options_.rules) {}

// Everything that can fail happens here, before a thread exists: a failure returns null with the
// reason in `error`, and the half-built console is destroyed with nothing to join. Binding here
// also means Port and Origin are right before Start.
std::unique_ptr<AdminConsole> AdminConsole::Create(Database& db, Metrics* metrics, const ConsoleOptions& options,
                                                   std::string* error) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<AdminConsole> {
        if (error) *error = "the operator console: " + why;
        return nullptr;
    };
    bool tls = !options.certFile.empty();
    // Passwords and session cookies cross the wire: in the clear only on this machine.
    if (!tls && !IsLoopbackHost(options.host))
        return fail("without --cert and --key it listens on a loopback address only, not " + options.host);
    std::unique_ptr<AdminConsole> c(new AdminConsole(db, metrics, options));
    if (tls) {
        auto server = std::make_unique<httplib::SSLServer>(options.certFile.c_str(), options.keyFile.c_str());
        if (!server->is_valid()) return fail("the certificate or key could not be loaded");
        c->http_ = std::move(server);
        c->tls_ = true;
    } else {
        c->http_ = std::make_unique<httplib::Server>();
    }
    // The forms carry a few short fields, so a request body over 16 KiB is turned away before a
    // handler sees it.
    c->http_->set_payload_max_length(16 * 1024);
    c->Route();
    // With port 0 the system picks a free port, and the one it picked is kept for Origin to print.
    if (options.port == 0) {
        c->port_ = c->http_->bind_to_any_port(options.host);
        if (c->port_ <= 0) return fail("cannot listen on " + options.host);
    } else {
        if (!c->http_->bind_to_port(options.host, options.port))
            return fail(fmt::format("cannot listen on {}:{}", options.host, options.port));
        c->port_ = options.port;
    }
    return c;
}

AdminConsole::~AdminConsole() { Stop(); }

// A joinable thread means the console is already started, so a second call does nothing. The
// thread uses `this`, which is why the destructor has to go through Stop.
void AdminConsole::Start() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { http_->listen_after_bind(); });
}

void AdminConsole::Stop() {
    if (!http_ || !thread_.joinable()) return;
    // stop() acts only on a server that is already running. Called right after Start it could come
    // too early, leaving the join below waiting on a listener that starts afterwards; hence the
    // wait, in up to 5000 sleeps of a millisecond.
    for (int i = 0; i < 5000 && !http_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    http_->stop();
    thread_.join();
}

std::string AdminConsole::Origin() const {
    std::string host = options_.host.find(':') != std::string::npos ? "[" + options_.host + "]" : options_.host;
    return fmt::format("{}://{}:{}", tls_ ? "https" : "http", host, port_);
}

int64_t AdminConsole::Now() const {
    if (options_.clock) return options_.clock();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<Session> AdminConsole::SessionOf(const httplib::Request& req) {
    std::string id = CookieOf(req, SessionCookie);
    std::optional<Session> s = sessions_.Find(id, Now());
    // An operator removed (by `admin remove`, from another process) is signed out at the next click.
    if (s && !OperatorExists(db_, s->operatorName)) {
        // Closed as well as refused, so adding an operator of the same name later does not bring
        // this cookie back to life.
        sessions_.Close(id);
        return std::nullopt;
    }
    return s;
}

void AdminConsole::Log(const char* level, const std::string& message) {
    if (options_.errorLog) options_.errorLog(EventLine(level, "console: " + message, options_.logFormat));
}

// Logs the refusal and answers with a bare page, without a signed-in context. The reason may quote
// an exception's text, so it is escaped for the page, and the path is passed through Printable for
// the log.
void AdminConsole::Refuse(httplib::Response& res, int status, const std::string& why, const httplib::Request& req) {
    Log(status >= 500 ? "error" : "warning",
        fmt::format("{} {} from {} refused ({}): {}", req.method, Printable(req.path), req.remote_addr, status, why));
    Html(res, Layout("Refused", "<p class=\"error\">" + Escape(why) + "</p><p><a href=\"/\">Back to the console</a></p>",
                     nullptr),
         status);
}

void AdminConsole::Route() {
    httplib::Server& http = *http_;
    // Pages are the operator's alone: not framed, not cached, no script or outside resource.
    http.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
        // With default-src 'none' the browser loads nothing but stylesheets from this origin, and
        // forms may post only here. A page that gains a script, an image or an inline style will
        // not work until this policy allows it.
        res.set_header("Content-Security-Policy",
                       "default-src 'none'; style-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
        res.set_header("X-Frame-Options", "DENY");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("Cache-Control", "no-store");
    });
    // A database that fails mid-page: the operator sees why, the error log keeps it.
    http.set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr e) {
        std::string why = "internal error";
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            why = x.what();
        } catch (...) {
        }
        Refuse(res, 503, "The console could not finish: " + why, req);
    });
    http.Get("/console.css", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(StyleSheet(), "text/css; charset=utf-8");
    });
    http.Get("/signin", [this](const httplib::Request&, httplib::Response& res) {
        // The sign-in form's token is paired with a cookie of its own, so a page elsewhere cannot
        // sign a browser in under the attacker's name.
        std::string token = RandomToken();
        // Path=/signin keeps this cookie out of requests for the console's other pages. Secure is
        // added under TLS only, since a browser may not return such a cookie over plain HTTP.
        res.set_header("Set-Cookie", fmt::format("{}={}; Path=/signin; HttpOnly; SameSite=Strict{}", SignInCookie, token,
                                                 tls_ ? "; Secure" : ""));
        Html(res, SignInPage(token, ""));
    });
    http.Post("/signin", [this](const httplib::Request& req, httplib::Response& res) { SignIn(req, res); });

    // A page for a signed-in operator; anyone else is sent to sign in.
    auto page = [this](std::function<void(const httplib::Request&, httplib::Response&, PageContext&)> show) {
        // The handler runs long after Route has returned, so it holds its own copy of `show`
        // rather than a reference to the local.
        return [this, show](const httplib::Request& req, httplib::Response& res) {
            std::optional<Session> s = SessionOf(req);
            if (!s) return SeeOther(res, "/signin");
            PageContext ctx{s->operatorName, s->csrf, Now(), {}, {}};
            // `done` only selects a sentence from the table; its own text is not put on the page,
            // and an unknown value shows no notice.
            auto notice = Notices().find(req.get_param_value("done"));
            if (notice != Notices().end()) ctx.notice = notice->second;
            show(req, res, ctx);
        };
    };
    http.Get("/", page([this](const httplib::Request&, httplib::Response& res, PageContext& ctx) {
                 Html(res, OverviewPage(db_, ctx));
             }));
    http.Get("/accounts", page([](const httplib::Request& req, httplib::Response& res, PageContext& ctx) {
                 std::string query = req.get_param_value("id");
                 // A number leads to the account's own address: "0042" redirects to /accounts/42.
                 // An empty query just shows the search form.
                 if (auto id = Number(query)) return SeeOther(res, fmt::format("/accounts/{}", *id));
                 if (!query.empty()) ctx.error = "An account number is a whole number.";
                 Html(res, AccountSearchPage(ctx, query));
             }));
    http.Get(R"(/accounts/(\d{1,18}))", page([this](const httplib::Request& req, httplib::Response& res, PageContext& ctx) {
                 // The route admits 1 to 18 digits, so this conversion cannot throw. A missing or
                 // malformed `page` counts as 0, the same page Act shows after a failed action.
                 int64_t id = std::stoll(req.matches[1]);
                 int64_t ledgerPage = Number(req.get_param_value("page")).value_or(0);
                 std::string html = AccountPage(db_, ctx, id, ledgerPage);
                 // An empty text from AccountPage means there is no such account; the search page
                 // comes back with the number filled in.
                 if (!html.empty()) return Html(res, html);
                 ctx.error = fmt::format("There is no account {}.", id);
                 Html(res, AccountSearchPage(ctx, std::to_string(id)), 404);
             }));
    http.Get("/withdrawals", page([this](const httplib::Request& req, httplib::Response& res, PageContext& ctx) {
                 std::string status = req.get_param_value("status");
                 if (status != "paid" && status != "refused" && status != "all") status = "pending";
                 Html(res, WithdrawalsPage(db_, ctx, status));
             }));
    http.Get("/audit", page([this](const httplib::Request& req, httplib::Response& res, PageContext& ctx) {
                 Html(res, AuditPage(db_, ctx, Number(req.get_param_value("page")).value_or(0)));
             }));

    // Every form posts here or to /signout, and none is taken without the session's token.
    auto form = [this](const httplib::Request& req, httplib::Response& res) {
        std::optional<Session> s = SessionOf(req);
        if (!s) return Refuse(res, 403, "You are not signed in (or your session has ended). Sign in again.", req);
        // Compared before the path is looked at, so signing out needs the token just as the
        // actions do.
        if (!SameSecret(req.get_param_value("csrf"), s->csrf))
            return Refuse(res, 403, "The form's security token is missing or wrong. Reload the page and try again.", req);
        if (req.path == "/signout") {
            // The session ends on the server first; the cookie is then expired with the same name
            // and path it was set with, without which the browser would keep it.
            sessions_.Close(CookieOf(req, SessionCookie));
            res.set_header("Set-Cookie", fmt::format("{}=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict{}", SessionCookie,
                                                     tls_ ? "; Secure" : ""));
            return SeeOther(res, "/signin");
        }
        Act(req, res, *s);
    };
    http.Post("/signout", form);
    // Act reads the three groups by position: section, number, verb.
    http.Post(R"(/(accounts|withdrawals)/(\d{1,18})/(ban|unban|pay|refuse))", form);
}

void AdminConsole::SignIn(const httplib::Request& req, httplib::Response& res) {
    std::string name = req.get_param_value("name"), password = req.get_param_value("password");
    std::string cookie = CookieOf(req, SignInCookie);
    // Each refusal issues a new token in both the cookie and the form. The two must change
    // together, or the next attempt would fail the comparison.
    auto again = [&](int status, const std::string& why) {
        std::string token = RandomToken();
        res.set_header("Set-Cookie", fmt::format("{}={}; Path=/signin; HttpOnly; SameSite=Strict{}", SignInCookie, token,
                                                 tls_ ? "; Secure" : ""));
        Log("warning", fmt::format("sign-in as \"{}\" from {} refused: {}", Printable(name), req.remote_addr, why));
        Html(res, SignInPage(token, why), status);
    };
    if (!SameSecret(req.get_param_value("csrf"), cookie))
        return again(403, "The form's security token is missing or wrong. Reload the page and try again.");
    int64_t now = Now();
    // The wait is in milliseconds and both figures round up, so nobody is told to return too
    // early: 1500 gives Retry-After 2 and "1 minutes". Asking before CheckOperator also spares the
    // costly password hash during the wait.
    if (int64_t wait = sessions_.SignInWait(req.remote_addr, name, now)) {
        res.set_header("Retry-After", std::to_string((wait + 999) / 1000));
        return again(429, fmt::format("Too many failed sign-ins. Try again in {} minutes.", (wait + 59999) / 60000));
    }
    if (!CheckOperator(db_, name, password)) {
        sessions_.SignInFailed(req.remote_addr, name, now);
        return again(401, "The name or the password is wrong.");
    }
    std::string id = sessions_.Open(name, now);
    // Recorded before the cookie is set: if this transaction throws, the exception handler answers
    // 503 and the browser receives no session.
    db_.Transaction([&](DbConnection& c) { WriteAudit(c, now, name, "signed_in", "console", "from " + req.remote_addr); });
    res.set_header("Set-Cookie",
                   fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict{}", SessionCookie, id, tls_ ? "; Secure" : ""));
    SeeOther(res, "/");
}

void AdminConsole::Act(const httplib::Request& req, httplib::Response& res, const Session& s) {
    const std::string what = req.matches[1], verb = req.matches[3];
    int64_t id = std::stoll(req.matches[2]);
    std::string reason = req.get_param_value("reason");
    // A longer reason is shortened, not rejected.
    if (reason.size() > 500) reason.resize(500);
    Operations ops(db_, s.operatorName, Now());
    std::string back = what == "accounts" ? fmt::format("/accounts/{}", id) : "/withdrawals";
    try {
        if (verb == "ban") ops.Ban(id, reason);
        else if (verb == "unban") ops.Unban(id, reason);
        else if (verb == "pay") ops.PayWithdrawal(id, reason);
        else ops.RefuseWithdrawal(id, reason);
    } catch (const OperationError& e) {
        // A rejected operation shows its page again with the reason and status 409, instead of
        // redirecting. Other exceptions pass on to the handler that answers 503.
        PageContext ctx{s.operatorName, s.csrf, Now(), {}, e.what()};
        std::string page = what == "accounts" ? AccountPage(db_, ctx, id, 0) : WithdrawalsPage(db_, ctx, "pending");
        if (page.empty()) return Refuse(res, 404, e.what(), req);
        return Html(res, page, 409);
    }
    // Reached only once the refusal has gone through, so a rejected one is not counted. The amount
    // is read back from the withdrawal's row.
    if (verb == "refuse" && metrics_) {
        int64_t cents = 0;
        db_.Transaction([&](DbConnection& c) {
            cents = AsInt(c.Query("SELECT amount FROM withdrawals WHERE id = ?", {id}).at(0).at(0));
        });
        metrics_->Booked({{"usd", "withdrawal_refund", cents}});
    }
    static const std::map<std::string, std::string> done = {
        {"ban", "banned"}, {"unban", "unbanned"}, {"pay", "paid"}, {"refuse", "refused"}};
    // Paying withdrawal 7 leads to /withdrawals?done=paid, where the page looks up the sentence
    // for "paid".
    SeeOther(res, back + "?done=" + done.at(verb));
}

} // namespace server::admin
