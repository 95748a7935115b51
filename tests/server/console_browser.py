#!/usr/bin/python3
"""The operator console end to end, in a real browser.

Starts trayfall-server with its console on loopback ports, makes a player who asks for a
withdrawal over the real game API, and drives Debian's headless Chromium through the console:
sign in, find the account, refuse the withdrawal and see the refund in its ledger, a form posted
without its CSRF token refused, a wrong password throttled; then reads /metrics with Prometheus'
own parser. A screenshot of each page goes to --screenshots.

Usage: console_browser.py --server BIN [--screenshots DIR]
Exits 77 (skipped) when chromium, its driver or selenium is missing.
"""
import argparse
import base64
import json
import os
import secrets
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

SKIP = 77
PASSWORD = "correct horse battery staple"

try:
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM
    from prometheus_client.parser import text_string_to_metric_families
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError as missing:
    print(f"skipped: {missing}")
    sys.exit(SKIP)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Game:
    """A player of the real game API: requests sealed under the server's payload key."""

    def __init__(self, origin, key_hex):
        self.origin, self.aes, self.token = origin, AESGCM(bytes.fromhex(key_hex)), None

    def post(self, path, fields):
        nonce = os.urandom(12)
        body = base64.b64encode(nonce + self.aes.encrypt(nonce, json.dumps(fields).encode(), None))
        req = urllib.request.Request(self.origin + path, data=body, method="POST")
        try:
            with urllib.request.urlopen(req, timeout=10) as r:
                return r.status, json.loads(r.read())
        except urllib.error.HTTPError as e:
            return e.code, json.loads(e.read() or b"null")

    def common(self):
        return {"Ver": "0.1.0", "Ts": int(time.time() * 1000), "Token": self.token}

    def register(self):
        status, answer = self.post("/orb/register", {"N1": 1, "Ver": "0.1.0", "Ts": int(time.time() * 1000), "Cc": "US"})
        check(status == 200, f"registration answered {status}")
        account, self.token = answer["Token"].split(".")
        return int(account), answer


def check(ok, what):
    if not ok:
        raise AssertionError(what)


def wait_until(predicate, what, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        try:
            if predicate():
                return
        except (OSError, urllib.error.URLError):
            pass
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def main():
    args = argparse.ArgumentParser()
    args.add_argument("--server", required=True)
    args.add_argument("--screenshots")
    opts = args.parse_args()
    chromium, driver_bin = shutil.which("chromium"), shutil.which("chromedriver")
    if not chromium or not driver_bin:
        print("skipped: chromium or chromedriver is not installed")
        return SKIP

    work = tempfile.mkdtemp(prefix="console-")
    shots = opts.screenshots or os.path.join(work, "shots")
    os.makedirs(shots, exist_ok=True)
    db = os.path.join(work, "server.db")
    key_file = os.path.join(work, "payload.key")
    key_hex = secrets.token_hex(32)
    with open(key_file, "w") as f:
        f.write(key_hex)

    added = subprocess.run([opts.server, "admin", "add", "alice", "--db", db], input=PASSWORD + "\n",
                           capture_output=True, text=True, timeout=60)
    check(added.returncode == 0, "admin add: " + added.stderr)
    short = subprocess.run([opts.server, "admin", "add", "bob", "--db", db], input="short\n",
                           capture_output=True, text=True, timeout=60)
    check(short.returncode != 0 and "at least 12 characters" in short.stderr, "a short password refused: " + short.stderr)

    game_port, console_port = free_port(), free_port()
    server = subprocess.Popen([opts.server, "--db", db, "--listen", f"127.0.0.1:{game_port}",
                               "--admin-listen", f"127.0.0.1:{console_port}", "--payload-key-file", key_file,
                               "--allow-fast-play", "--register-rate", "0",
                               "--access-log", os.path.join(work, "access.log"),
                               "--error-log", os.path.join(work, "error.log")])
    browser = None
    try:
        origin, console = f"http://127.0.0.1:{game_port}", f"http://127.0.0.1:{console_port}"
        wait_until(lambda: urllib.request.urlopen(origin + "/health", timeout=1).status == 200, "the server")

        # A player plays a level, then (credited by the fixture, as many levels would) asks for $20.
        game = Game(origin, key_hex)
        account, answer = game.register()
        level = answer["LvRwd"]
        status, _ = game.post("/orb/gonext", {**game.common(), "RewardId": level["Id"]})
        check(status == 200, f"gonext answered {status}")
        status, _ = game.post("/orb/reward", {**game.common(), "RewardId": level["Id"], "Mutiple": level["Multiple"]})
        check(status == 200, f"reward answered {status}")
        with sqlite3.connect(db, timeout=10) as c:
            c.execute("INSERT INTO ledger (account_id, kind, amount, reason, reward_id, at_ms)"
                      " VALUES (?, 'usd', 2500, 'fixture_credit', NULL, ?)", (account, int(time.time() * 1000)))
        status, held = game.post("/orb/goods/20", {**game.common(), "GCount": 0, "Account": "player@pay.example",
                                                   "AccountName": "Pat Player", "Email": "pat@mail.example"})
        check(status == 200, f"the withdrawal answered {status}")

        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for flag in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--window-size=1280,900",
                     "--user-data-dir=" + os.path.join(work, "chromium-profile")]:
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
        browser = webdriver.Chrome(service=Service(driver_bin), options=options)
        browser.implicitly_wait(5)

        def shot(name):
            browser.save_screenshot(os.path.join(shots, f"console-{name}.png"))

        def text():
            # A page that is still being replaced may hand out a node that is gone a moment later.
            for _ in range(50):
                try:
                    return browser.find_element(By.TAG_NAME, "body").text
                except WebDriverException:
                    time.sleep(0.05)
            return browser.find_element(By.TAG_NAME, "body").text

        def submit(element):
            """Clicks and waits for the page the click loads."""
            page = browser.find_element(By.TAG_NAME, "html")
            element.click()
            WebDriverWait(browser, 10).until(expected_conditions.staleness_of(page))
            WebDriverWait(browser, 10).until(lambda b: b.execute_script("return document.readyState") == "complete")

        def sign_in(password):
            browser.get(console + "/signin")
            browser.find_element(By.NAME, "name").send_keys("alice")
            browser.find_element(By.NAME, "password").send_keys(password)
            submit(browser.find_element(By.CSS_SELECTOR, "form.signin button"))

        browser.get(console + "/")
        check(browser.current_url.endswith("/signin"), "the console sends a stranger to sign in")
        shot("signin")
        sign_in(PASSWORD)
        check("Overview" in text() and "pending withdrawals" in text(), "signed in to the overview: " + text())
        cookie = browser.get_cookie("tf_session")
        check(cookie and cookie["httpOnly"] and cookie.get("sameSite") == "Strict", f"the session cookie: {cookie}")
        shot("overview")

        submit(browser.find_element(By.LINK_TEXT, "Accounts"))
        browser.find_element(By.NAME, "id").send_keys(str(account))
        submit(browser.find_element(By.CSS_SELECTOR, "form.search button"))
        check(browser.current_url.endswith(f"/accounts/{account}"), "the search opens the account: " + browser.current_url + " " + text())
        check("withdrawal_hold" in text() and "pending" in text(), "the account shows the hold: " + text())

        submit(browser.find_element(By.LINK_TEXT, "Withdrawals"))
        row = browser.find_element(By.ID, "withdrawal-1")
        check("young_account" in row.text, "the withdrawal's flags are beside it: " + row.text)
        shot("withdrawals")
        refuse = row.find_element(By.CSS_SELECTOR, "form[action$='/refuse']")
        refuse.find_element(By.NAME, "reason").send_keys("payout name does not match the account")
        submit(refuse.find_element(By.TAG_NAME, "button"))
        check("refused and its amount refunded" in text(), "the refusal is confirmed: " + text())

        browser.get(console + f"/accounts/{account}")
        ledger = browser.find_elements(By.XPATH, "//h3[text()='Ledger']/following-sibling::table[1]//tr")
        check(any("withdrawal_refund" in r.text and "$20.00" in r.text for r in ledger), "the refund is in the ledger")
        shot("account")

        # A form stripped of its token, posted by the signed-in browser itself: refused, nothing done.
        browser.execute_script("document.querySelector(\"form[action$='/ban'] input[name=csrf]\").remove();")
        ban = browser.find_element(By.CSS_SELECTOR, "form[action$='/ban']")
        ban.find_element(By.NAME, "reason").send_keys("forged")
        submit(ban.find_element(By.TAG_NAME, "button"))
        check("security token is missing or wrong" in text(), "the forged form is refused: " + text())
        with sqlite3.connect(db, timeout=10) as c:
            check(c.execute("SELECT banned FROM accounts WHERE id = ?", (account,)).fetchone()[0] == 0,
                  "the forged ban did nothing")

        browser.get(console + "/audit")
        check("withdrawal_refused" in text() and "alice" in text(), "the audit log has the refusal: " + text())
        shot("audit")

        submit(browser.find_element(By.CSS_SELECTOR, "nav form button"))
        check(browser.current_url.endswith("/signin"), "signed out")
        for _ in range(5):
            sign_in("not the password")
            check("name or the password is wrong" in text(), "a wrong password is refused: " + text())
        sign_in(PASSWORD)
        check("Too many failed sign-ins" in text(), "sign-in throttled after five failures: " + text())

        metrics = urllib.request.urlopen(origin + "/metrics", timeout=5).read().decode()
        samples = {}
        for family in text_string_to_metric_families(metrics):
            for s in family.samples:
                samples[(s.name, tuple(sorted(s.labels.items())))] = s.value
        refund = samples.get(("trayfall_money_booked_total", (("kind", "usd"), ("reason", "withdrawal_refund"))))
        check(refund == 2000, f"the refund is counted: {refund}")
        hold = samples.get(("trayfall_money_booked_total", (("kind", "usd"), ("reason", "withdrawal_hold"))))
        check(hold == 2000, f"the hold is counted: {hold}")
        goods = samples.get(("trayfall_requests_total", (("endpoint", "/orb/goods"), ("status", "200"))))
        check(goods == 1, f"the withdrawal request is counted: {goods}")
        check(("trayfall_request_duration_seconds_count", (("endpoint", "/orb/reward"),)) in samples, "latency kept")
        print("console end to end: passed" + ("; screenshots in " + shots if opts.screenshots else ""))
        return 0
    finally:
        if browser:
            browser.quit()
        server.terminate()
        server.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
