/*
 * Builds the console's HTML as strings. The page functions read their rows inside one
 * db.Transaction call, copy them out, and turn them into a body once it returns; Layout then sets
 * that body into the common frame. The queries here are all SELECTs: a change starts as a form
 * posted to another route with the session's CSRF token. Text becomes HTML through Escape, while
 * Table, Pager and Layout's `body` take finished HTML and insert it as it is, so the escaping
 * belongs where a cell is built.
 */
#include "server/lib/admin/Pages.h"

#include <fmt/format.h>

#include <array>
#include <ctime>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace server::admin {
namespace {

// UTC date and time to the second, the milliseconds dropped: 86401999 gives "1970-01-02 00:00:01".
// Zero or less counts as no time and gives "-".
std::string TimeText(int64_t ms) {
    if (ms <= 0) return "-";
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min, tm.tm_sec);
}

// Cents as dollars; coins and energy as they are.
std::string Amount(const std::string& kind, int64_t amount) {
    // The sign comes off first, because / and % on a negative number would both carry it. -1205
    // cents becomes 1205, then 12 and 5, padded to two digits: "−$12.05". For another kind, -1205
    // is "−1205".
    int64_t a = amount < 0 ? -amount : amount;
    const char* sign = amount < 0 ? "−" : "";
    if (kind != "usd") return fmt::format("{}{}", sign, a);
    return fmt::format("{}${}.{:02}", sign, a / 100, a % 100);
}

// The label shown for a kind as the database stores it; "strength" is shown as "energy". An
// unknown kind gives "?", so what comes back is one of four literals and needs no escaping.
const char* KindName(const std::string& kind) {
    return kind == "usd" ? "cash" : kind == "coins" ? "coins" : kind == "strength" ? "energy" : "?";
}
// The rows of the overview's money table, in this order. A kind that is in the ledger but not in
// this list gets no row there, so a new kind has to be added both here and in KindName.
constexpr const char* Kinds[] = {"usd", "coins", "strength"};

// The token field for forms of a signed-in operator. SignInPage writes its own, having no
// PageContext to take it from.
std::string Hidden(const PageContext& ctx) {
    return "<input type=\"hidden\" name=\"csrf\" value=\"" + Escape(ctx.csrf) + "\">";
}

// A form that posts one action with a reason (required unless `optionalReason`).
std::string ActionForm(const PageContext& ctx, const std::string& action, const std::string& label,
                       const char* buttonClass, bool optionalReason) {
    // `action` and `label` are escaped here, but `buttonClass` goes in as it is and has to be a
    // class name the style sheet knows. `required` and `maxlength` act in the browser; they say
    // nothing about what a posted request holds.
    return fmt::format("<form class=\"action\" method=\"post\" action=\"{}\">{}<input name=\"reason\" "
                       "placeholder=\"reason{}\" maxlength=\"500\"{}><button class=\"{}\" type=\"submit\">{}</button>"
                       "</form>",
                       Escape(action), Hidden(ctx), optionalReason ? " (optional)" : "",
                       optionalReason ? "" : " required", buttonClass, Escape(label));
}

// One badge for each name in a comma-separated list: "a,b" gives two. A single name works as well,
// which is how the overview's flag table uses it. The names are escaped here, so callers pass the
// column's plain text.
std::string Flags(const std::string& flags) {
    if (flags.empty()) return "<span class=\"muted\">none</span>";
    std::string out;
    std::stringstream in(flags);
    for (std::string f; std::getline(in, f, ',');) out += "<span class=\"flag\">" + Escape(f) + "</span> ";
    return out;
}

// Unix time has 86400000 ms in each day, so the remainder is the time since midnight UTC:
// 172800005 gives 172800000. This holds for times from 1970 on; the remainder of a negative number
// is negative and would round up to the next midnight.
int64_t StartOfUtcDay(int64_t ms) { return ms - ms % 86400000; }

// `heads` and `rows` are HTML already. With no rows, a single "none" cell spans all the columns,
// its width taken from the number of heads, so a query without results still gives a whole table.
std::string Table(const std::vector<std::string>& heads, const std::string& rows) {
    std::string out = "<table><tr>";
    for (const std::string& h : heads) out += "<th>" + h + "</th>";
    return out + "</tr>" + (rows.empty() ? fmt::format("<tr><td colspan=\"{}\" class=\"muted\">none</td></tr>", heads.size()) : rows) +
           "</table>";
}

// `base` has to end in "?" or "&", since "page=" is put straight after it. Pages count from 0 in
// the link and from 1 in the text: page 1 of "/audit?" reads "page 2", with "newer" going to
// page=0 and "older" to page=2. `more` comes from the caller, which fetches one row beyond the
// page to find out.
std::string Pager(const std::string& base, int64_t page, bool more) {
    std::string out = "<p class=\"pager\">";
    if (page > 0) out += fmt::format("<a href=\"{}page={}\">← newer</a> ", base, page - 1);
    out += fmt::format("page {}", page + 1);
    if (more) out += fmt::format(" <a href=\"{}page={}\">older →</a>", base, page + 1);
    return out + "</p>";
}

} // namespace

// Makes plain text fit for an element's content or a quoted attribute, in either kind of quotes.
// One pass over the input means the "&" of an entity just written isn't escaped again. Bytes of
// multi-byte UTF-8 characters match no case and pass unchanged. Apply it once per value: a second
// time would turn "&lt;" into "&amp;lt;" and show the entity itself.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// `title` is plain text and is escaped in both places it appears; `body` is HTML. A null `who`
// leaves out the navigation, the sign-out form and both message lines, which all need a signed-in
// operator.
std::string Layout(const std::string& title, const std::string& body, const PageContext* who) {
    std::string nav;
    if (who) {
        nav = "<nav><a href=\"/\">Overview</a><a href=\"/accounts\">Accounts</a>"
              "<a href=\"/withdrawals\">Withdrawals</a><a href=\"/audit\">Audit log</a>"
              "<span class=\"who\">" + Escape(who->operatorName) +
              "<form method=\"post\" action=\"/signout\">" + Hidden(*who) +
              "<button class=\"grey\" type=\"submit\">Sign out</button></form></span></nav>";
        // Added to `nav`, so that the messages stand between the navigation and <main>. Both may
        // show at once.
        if (!who->notice.empty()) nav += "<p class=\"notice\">" + Escape(who->notice) + "</p>";
        if (!who->error.empty()) nav += "<p class=\"error\">" + Escape(who->error) + "</p>";
    }
    return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" + Escape(title) + " · Trayfall console</title><link rel=\"stylesheet\" href=\"/console.css\">"
           "</head><body><header><h1>Trayfall <small>operator console</small></h1></header>" + nav +
           "<main><h2>" + Escape(title) + "</h2>" + body + "</main></body></html>";
}

// There is no signed-in operator yet, so the token comes as a parameter and the error is written
// into the body: Layout shows messages from a PageContext, and here it gets none. The style sheet
// has a separate "main .error" rule for this place.
std::string SignInPage(const std::string& csrf, const std::string& error) {
    std::string body = (error.empty() ? "" : "<p class=\"error\">" + Escape(error) + "</p>") +
                       "<form class=\"panel signin\" method=\"post\" action=\"/signin\">"
                       "<input type=\"hidden\" name=\"csrf\" value=\"" + Escape(csrf) + "\">"
                       "<label>Operator <input name=\"name\" autocomplete=\"username\" required autofocus></label>"
                       "<label>Password <input name=\"password\" type=\"password\" autocomplete=\"current-password\" "
                       "required></label><button class=\"green\" type=\"submit\">Sign in</button></form>";
    return Layout("Sign in", body, nullptr);
}

// Today's figures start at midnight UTC by ctx.nowMs rather than by the database's clock. The
// lambda fills the variables declared above it, and the HTML is built from them afterwards.
std::string OverviewPage(Database& db, const PageContext& ctx) {
    int64_t accounts = 0, active = 0, pending = 0, pendingCents = 0;
    int64_t today = StartOfUtcDay(ctx.nowMs);
    // kind -> {in today, out today, in all, out all}
    std::map<std::string, std::array<int64_t, 4>> money;
    std::map<std::string, int64_t> flags;
    db.Transaction([&](DbConnection& c) {
        // COUNT without GROUP BY gives one row even for an empty table, so at(0).at(0) is there to
        // read.
        accounts = AsInt(c.Query("SELECT COUNT(*) FROM accounts").at(0).at(0));
        // Active means at least one ledger row since midnight UTC; DISTINCT counts an account with
        // ten such rows once.
        active = AsInt(c.Query("SELECT COUNT(DISTINCT account_id) FROM ledger WHERE at_ms >= ?", {today}).at(0).at(0));
        // A CASE without ELSE gives NULL, which SUM skips; if nothing is left the SUM itself is
        // NULL, and COALESCE makes it 0. With +50 and -20 today and +100 yesterday, a kind's row
        // is {50, -20, 150, -20}. `today` is bound twice, once for each of the first two sums.
        for (const DbRow& r : c.Query("SELECT kind, COALESCE(SUM(CASE WHEN amount > 0 AND at_ms >= ? THEN amount END), 0),"
                                      " COALESCE(SUM(CASE WHEN amount < 0 AND at_ms >= ? THEN amount END), 0),"
                                      " COALESCE(SUM(CASE WHEN amount > 0 THEN amount END), 0),"
                                      " COALESCE(SUM(CASE WHEN amount < 0 THEN amount END), 0)"
                                      " FROM ledger GROUP BY kind",
                                      {today, today}))
            money[AsText(r.at(0))] = {AsInt(r.at(1)), AsInt(r.at(2)), AsInt(r.at(3)), AsInt(r.at(4))};
        // SUM over no pending rows would be NULL, hence the COALESCE.
        DbRow p = c.Query("SELECT COUNT(*), COALESCE(SUM(amount), 0) FROM withdrawals WHERE status = 'pending'").at(0);
        pending = AsInt(p.at(0));
        pendingCents = AsInt(p.at(1));
        // The column holds a comma-separated list, so the names are counted here rather than by
        // GROUP BY: the rows "a,b" and "b" give a = 1 and b = 2. The counts can therefore add up
        // to more than the pending withdrawals.
        for (const DbRow& r : c.Query("SELECT flags FROM withdrawals WHERE status = 'pending' AND flags <> ''")) {
            std::stringstream in(AsText(r.at(0)));
            for (std::string f; std::getline(in, f, ',');) ++flags[f];
        }
    });
    std::string body = fmt::format(
        "<div class=\"cards\"><div class=\"card\"><b>{}</b>accounts</div><div class=\"card\"><b>{}</b>active today"
        "</div><div class=\"card\"><a href=\"/withdrawals\"><b>{}</b>pending withdrawals</a><small>{}</small></div>"
        "</div>",
        accounts, active, pending, Amount("usd", pendingCents));
    std::string rows;
    for (const char* kind : Kinds) {
        // operator[] makes an array of zeros for a kind without ledger rows, so its row still
        // appears with zero amounts.
        auto m = money[kind];
        // m follows the order of the sums in the query. The "taken out" sums are negative, and
        // Amount shows them with their minus sign.
        rows += fmt::format("<tr><td>{}</td><td class=\"in\">{}</td><td class=\"out\">{}</td><td class=\"in\">{}</td>"
                            "<td class=\"out\">{}</td></tr>",
                            KindName(kind), Amount(kind, m[0]), Amount(kind, m[1]), Amount(kind, m[2]),
                            Amount(kind, m[3]));
    }
    body += "<h3>Money booked (UTC day)</h3>" +
            Table({"kind", "paid in today", "taken out today", "paid in, all time", "taken out, all time"}, rows);
    // The map gives the flags in alphabetical order, not by count.
    std::string flagRows;
    for (const auto& [flag, n] : flags) flagRows += fmt::format("<tr><td>{}</td><td>{}</td></tr>", Flags(flag), n);
    body += "<h3>Flags on pending withdrawals</h3>" + Table({"flag", "withdrawals"}, flagRows);
    return Layout("Overview", body, &ctx);
}

// A GET form, so the number travels in the address, as in /accounts?id=42. `query` is what was
// typed before and fills the field again, escaped because it may be any text.
std::string AccountSearchPage(const PageContext& ctx, const std::string& query) {
    std::string body = "<form class=\"panel search\" method=\"get\" action=\"/accounts\"><label>Account number "
                       "<input name=\"id\" inputmode=\"numeric\" pattern=\"[0-9]+\" required value=\"" +
                       Escape(query) + "\"></label><button class=\"blue\" type=\"submit\">Find</button></form>";
    return Layout("Find an account", body, &ctx);
}

// `page` counts the ledger's pages from 0, the newest. Paging touches the ledger alone; the
// withdrawals and sessions below it stay the latest 20 on any page.
std::string AccountPage(Database& db, const PageContext& ctx, int64_t id, int64_t page) {
    std::vector<DbRow> account, ledger, sessions, withdrawals;
    std::map<std::string, int64_t> balances;
    db.Transaction([&](DbConnection& c) {
        account = c.Query("SELECT created_ms, country, version, level, reg_address, banned, ban_reason FROM accounts"
                          " WHERE id = ?",
                          {id});
        // This leaves the lambda, not AccountPage; the same test after the transaction ends the
        // page with an empty string, which tells the caller there is no such account.
        if (account.empty()) return;
        for (const DbRow& r : c.Query("SELECT kind, amount FROM balances WHERE account_id = ?", {id}))
            balances[AsText(r.at(0))] = AsInt(r.at(1));
        // One row more than a page shows, to learn whether older ones exist without counting them:
        // page 2 asks for LIMIT 26 OFFSET 50. The extra row is left out by the loop below and
        // noticed by the Pager call. Rows booked between two visits push older ones down, so a row
        // may turn up again on the next page.
        ledger = c.Query("SELECT id, at_ms, kind, amount, reason, reward_id FROM ledger WHERE account_id = ?"
                         " ORDER BY id DESC LIMIT ? OFFSET ?",
                         {id, LedgerPageRows + 1, page * LedgerPageRows});
        sessions = c.Query("SELECT id, level, started_ms, min_ms, state, ended_ms FROM level_sessions"
                           " WHERE account_id = ? ORDER BY id DESC LIMIT 20",
                           {id});
        withdrawals = c.Query("SELECT id, at_ms, amount, status, flags FROM withdrawals WHERE account_id = ?"
                              " ORDER BY id DESC LIMIT 20",
                              {id});
    });
    if (account.empty()) return {};
    const DbRow& a = account[0];
    // Columns are read by position, here and below. Adding or moving one in a SELECT means
    // changing the matching at() numbers.
    bool banned = AsInt(a.at(5)) != 0;
    // The account's flags are gathered from the withdrawals fetched above, so one found just on an
    // older withdrawal isn't shown. The set drops repeats and sorts: "b,a" and "b" become a and b.
    std::set<std::string> flagSet;
    for (const DbRow& w : withdrawals) {
        std::stringstream in(AsText(w.at(4)));
        for (std::string f; std::getline(in, f, ',');) flagSet.insert(f);
    }
    // Joined with commas again, because Flags takes the list in its stored form.
    std::string flags;
    for (const std::string& f : flagSet) flags += (flags.empty() ? "" : ",") + f;

    // A kind without a balance row reads as 0 through operator[]. The reason for closing is shown
    // just while the account is closed.
    std::string body = fmt::format(
        "<div class=\"cards\"><div class=\"card\"><b>{}</b>cash</div><div class=\"card\"><b>{}</b>coins</div>"
        "<div class=\"card\"><b>{}</b>energy</div><div class=\"card\"><b>{}</b>level</div></div>"
        "<dl class=\"panel\"><dt>registered</dt><dd>{}</dd><dt>country</dt><dd>{}</dd><dt>app version</dt><dd>{}</dd>"
        "<dt>registered from</dt><dd>{}</dd><dt>state</dt><dd>{}</dd><dt>flags</dt><dd>{}</dd></dl>",
        Amount("usd", balances["usd"]), balances["coins"], balances["strength"], AsInt(a.at(3)), TimeText(AsInt(a.at(0))),
        Escape(AsText(a.at(1))), Escape(AsText(a.at(2))), Escape(AsText(a.at(4))),
        banned ? "<span class=\"flag\">closed</span> " + Escape(AsText(a.at(6))) : std::string("open"), Flags(flags));
    // The form offers the opposite of the present state, and both directions ask for a reason.
    body += banned ? ActionForm(ctx, fmt::format("/accounts/{}/unban", id), "Reopen the account", "green", false)
                   : ActionForm(ctx, fmt::format("/accounts/{}/ban", id), "Close the account", "red", false);

    std::string rows;
    // Stops at LedgerPageRows, so the extra row fetched isn't shown.
    for (size_t i = 0; i < ledger.size() && i < static_cast<size_t>(LedgerPageRows); ++i) {
        const DbRow& r = ledger[i];
        std::string kind = AsText(r.at(2));
        int64_t amount = AsInt(r.at(3));
        // The class colours the amount, green for "in" and red for "out"; an amount of 0 counts as
        // "in". A NULL reward_id leaves the last cell empty.
        rows += fmt::format("<tr><td>{}</td><td>{}</td><td>{}</td><td class=\"{}\">{}</td><td>{}</td><td>{}</td></tr>",
                            AsInt(r.at(0)), TimeText(AsInt(r.at(1))), KindName(kind), amount < 0 ? "out" : "in",
                            Amount(kind, amount), Escape(AsText(r.at(4))), IsNull(r.at(5)) ? "" : AsText(r.at(5)));
    }
    // 26 rows fetched mean there is an older page; exactly 25 mean this is the last.
    body += "<h3>Ledger</h3>" + Table({"row", "at (UTC)", "kind", "amount", "reason", "reward"}, rows) +
            Pager(fmt::format("/accounts/{}?", id), page, ledger.size() > static_cast<size_t>(LedgerPageRows));

    std::string wrows;
    for (const DbRow& w : withdrawals)
        wrows += fmt::format("<tr><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td></tr>", AsInt(w.at(0)),
                             TimeText(AsInt(w.at(1))), Amount("usd", AsInt(w.at(2))), Escape(AsText(w.at(3))),
                             Flags(AsText(w.at(4))));
    body += "<h3>Withdrawals</h3>" + Table({"number", "asked at", "amount", "status", "flags"}, wrows);

    std::string srows;
    // "played for" is ended_ms less started_ms: 10000 to 12500 gives "2.5 s". A NULL end, a
    // session with no recorded finish, shows "-" instead.
    for (const DbRow& s : sessions)
        srows += fmt::format("<tr><td>{}</td><td>{}</td><td>{}</td><td>{:.1f} s</td><td>{}</td><td>{}</td></tr>",
                             AsInt(s.at(0)), AsInt(s.at(1)), TimeText(AsInt(s.at(2))),
                             static_cast<double>(AsInt(s.at(3))) / 1000.0, Escape(AsText(s.at(4))),
                             IsNull(s.at(5)) ? "-" : fmt::format("{:.1f} s", static_cast<double>(AsInt(s.at(5)) - AsInt(s.at(2))) / 1000.0));
    body += "<h3>Level sessions (latest 20)</h3>" +
            Table({"session", "level", "started (UTC)", "least time", "state", "played for"}, srows);
    return Layout(fmt::format("Account {}", id), body, &ctx);
}

// `status` is bound as a value and not checked here. A word no row has gives an empty table with
// no tab marked.
std::string WithdrawalsPage(Database& db, const PageContext& ctx, const std::string& status) {
    std::vector<DbRow> rows;
    db.Transaction([&](DbConnection& c) {
        // Both decision columns may be NULL; COALESCE makes them empty texts, which the decision
        // cell below tests for.
        std::string sql = "SELECT id, account_id, at_ms, amount, status, flags, COALESCE(decided_by, ''),"
                          " COALESCE(decision_reason, '') FROM withdrawals";
        std::vector<DbValue> params;
        // "all" is a word of this page and not a stored status: it leaves the WHERE out, and
        // `params` stays empty to match the missing placeholder.
        if (status != "all") {
            sql += " WHERE status = ?";
            params.emplace_back(status);
        }
        // Lowest numbers first, unlike the other lists, so the requests waiting longest head the
        // pending tab. There is no pager: past 200 rows, later ones come into view as earlier ones
        // are decided and leave that tab.
        rows = c.Query(sql + " ORDER BY id LIMIT 200", params);
    });
    std::string tabs = "<p class=\"tabs\">";
    for (const char* s : {"pending", "paid", "refused", "all"})
        tabs += fmt::format("<a href=\"/withdrawals?status={0}\"{1}>{0}</a>", s, status == s ? " class=\"on\"" : "");
    tabs += "</p>";
    std::string out;
    for (const DbRow& r : rows) {
        int64_t id = AsInt(r.at(0));
        std::string st = AsText(r.at(4));
        // A pending withdrawal gets its two forms, with a reason optional for paying and required
        // for refusing. Any other status shows who decided, followed by ": " and the reason if one
        // was given.
        std::string decide =
            st == "pending" ? ActionForm(ctx, fmt::format("/withdrawals/{}/pay", id), "Paid", "green", true) +
                                  ActionForm(ctx, fmt::format("/withdrawals/{}/refuse", id), "Refuse and refund", "red",
                                             false)
                            : Escape(AsText(r.at(6))) + (AsText(r.at(7)).empty() ? "" : ": " + Escape(AsText(r.at(7))));
        // The row's id gives it an anchor, such as #withdrawal-7 for number 7.
        out += fmt::format("<tr id=\"withdrawal-{0}\"><td>{0}</td><td><a href=\"/accounts/{1}\">{1}</a></td><td>{2}</td>"
                           "<td>{3}</td><td>{4}</td><td>{5}</td><td>{6}</td></tr>",
                           id, AsInt(r.at(1)), TimeText(AsInt(r.at(2))), Amount("usd", AsInt(r.at(3))), Escape(st),
                           Flags(AsText(r.at(5))), decide);
    }
    std::string body = tabs + Table({"number", "account", "asked at (UTC)", "amount", "status", "flags", "decision"}, out);
    return Layout("Withdrawals", body, &ctx);
}

// Newest first, paged like an account's ledger: page 1 asks for LIMIT 51 OFFSET 50, shows at most
// 50 rows, and takes a 51st as the sign that older ones exist.
std::string AuditPage(Database& db, const PageContext& ctx, int64_t page) {
    std::vector<DbRow> rows;
    db.Transaction([&](DbConnection& c) {
        rows = c.Query("SELECT at_ms, operator, action, target, reason FROM audit ORDER BY id DESC LIMIT ? OFFSET ?",
                       {AuditPageRows + 1, page * AuditPageRows});
    });
    std::string out;
    for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(AuditPageRows); ++i)
        out += fmt::format("<tr><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td></tr>", TimeText(AsInt(rows[i].at(0))),
                           Escape(AsText(rows[i].at(1))), Escape(AsText(rows[i].at(2))), Escape(AsText(rows[i].at(3))),
                           Escape(AsText(rows[i].at(4))));
    std::string body = Table({"at (UTC)", "operator", "action", "target", "reason"}, out) +
                       Pager("/audit?", page, rows.size() > static_cast<size_t>(AuditPageRows));
    return Layout("Audit log", body, &ctx);
}

// Made on the first call and kept until the process ends, so the reference stays good for callers.
// The class names are shared with the HTML built above; renaming one means changing both.
const std::string& StyleSheet() {
    // The game's interface: navy outlines, cream panels, a sky behind, glossy rounded buttons.
    static const std::string css = R"(
:root { --navy: #2B2F6B; --cream: #F3D7A8; --sand: #D9B57A; --green: #36B24A; --green-hi: #8BEA5F;
  --red: #A82236; --blue: #1A56B0; --orange: #C45A0C; --grey: #6A7390; }
* { box-sizing: border-box; }
body { margin: 0; font: 15px/1.4 "Noto Sans", sans-serif; color: var(--navy);
  background: linear-gradient(#5E50F2, #5AA2FF 45%, #9FE6FF) fixed; min-height: 100vh; }
header { padding: 10px 20px; }
h1 { margin: 0; color: #fff; font-size: 26px; text-shadow: 0 3px 0 var(--navy); letter-spacing: 1px; }
h1 small { font-size: 15px; font-weight: normal; }
nav { display: flex; gap: 6px; align-items: center; padding: 0 20px; flex-wrap: wrap; }
nav > a { color: #fff; background: var(--blue); border: 3px solid var(--navy); border-radius: 14px;
  padding: 4px 14px; text-decoration: none; font-weight: bold; box-shadow: 0 3px 0 var(--navy); }
nav .who { margin-left: auto; color: #fff; font-weight: bold; display: flex; gap: 8px; align-items: center; }
main { margin: 14px 20px; background: var(--cream); border: 4px solid var(--navy); border-radius: 22px;
  padding: 6px 20px 18px; box-shadow: 0 5px 0 var(--navy); }
h2 { margin: 8px 0; } h3 { margin: 18px 0 6px; }
table { border-collapse: collapse; width: 100%; background: #fff8ea; border: 3px solid var(--navy); border-radius: 12px; }
th { background: var(--sand); text-align: left; } th, td { padding: 4px 8px; border-bottom: 1px solid var(--sand); }
td.in { color: #1F7F34; } td.out { color: var(--red); }
.cards { display: flex; gap: 12px; flex-wrap: wrap; }
.card { background: #fff8ea; border: 3px solid var(--navy); border-radius: 16px; padding: 8px 16px; min-width: 140px; }
.card b { display: block; font-size: 26px; } .card a { color: inherit; text-decoration: none; } .card small { display: block; }
.panel { background: #fff8ea; border: 3px solid var(--navy); border-radius: 16px; padding: 10px 16px; }
dl.panel { display: grid; grid-template-columns: max-content 1fr; gap: 2px 16px; } dt { font-weight: bold; } dd { margin: 0; }
.signin { max-width: 360px; display: grid; gap: 10px; } .signin label, .search label { display: grid; font-weight: bold; }
.search { display: flex; gap: 10px; align-items: end; max-width: 420px; }
input { font: inherit; border: 3px solid var(--navy); border-radius: 10px; padding: 4px 8px; }
button { font: inherit; font-weight: bold; color: #fff; border: 3px solid var(--navy); border-radius: 14px;
  padding: 4px 14px; cursor: pointer; box-shadow: 0 3px 0 var(--navy); text-shadow: 0 1px 0 var(--navy); }
button.green { background: linear-gradient(var(--green-hi), var(--green)); } button.red { background: var(--red); }
button.blue { background: var(--blue); } button.grey { background: var(--grey); }
form.action { display: inline-flex; gap: 4px; margin: 2px 0; }
.flag { background: var(--orange); color: #fff; border-radius: 8px; padding: 0 6px; font-size: 13px; }
.muted { color: var(--grey); }
.notice, .error { margin: 10px 20px 0; padding: 6px 14px; border: 3px solid var(--navy); border-radius: 14px; color: #fff; font-weight: bold; }
main .error { margin: 6px 0; }
.notice { background: var(--green); } .error { background: var(--red); }
.tabs a { margin-right: 10px; font-weight: bold; color: var(--blue); } .tabs a.on { color: var(--navy); text-decoration: none; }
.pager a { color: var(--blue); font-weight: bold; }
)";
    return css;
}

} // namespace server::admin
