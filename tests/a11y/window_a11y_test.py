#!/usr/bin/python3
"""The window as assistive technology sees it, through AT-SPI (Qt's Linux accessibility bridge).

Started by window_a11y_test.sh inside a private D-Bus session on a virtual X display, next to a
simulated device at COM42. In German and English, for the normal and the minimal package window:

- every interactive element of every tab is named as the table below says (its caption label, its
  own caption or the catalogue), related to its caption label, and has an Alt key unique on its tab;
- the hidden "Erweitert" tab is hidden for assistive technology too, and the window is a frame;
- Alt keys and Tab reach the controls;
- a whole update started with keys alone: the power-on instruction arrives as a focused alert, the
  status list's new lines, the bars' values and the result reach the listener.

--tables FILE writes the tables and the run's events as Markdown (also when a check fails).
"""

import argparse
import os
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib


# ---------------------------------------------------------------------------------------------
# The catalogue: German texts from i18n/message_list.h, English from translations/quarzel_en.tsv.

def read_catalogue(source):
    german = {}
    pattern = re.compile(r'^QUARZEL_MESSAGE\((\w+), (\w+), "(.*)"\)$')
    with open(os.path.join(source, "i18n/message_list.h"), encoding="utf-8") as f:
        for line in f:
            m = pattern.match(line.strip())
            if m:
                german[f"{m.group(1)}.{m.group(2)}"] = m.group(3).replace('\\"', '"').replace("\\\\", "\\")
    english = {}
    with open(os.path.join(source, "translations/quarzel_en.tsv"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#") and "\t" in line:
                name, text = line.split("\t", 1)
                english[name] = text.replace("\\n", "\n").replace("\\t", "\t").replace("\\\\", "\\")
    return {"de": german, "en": english}


def shown(caption):
    """A caption without its mnemonic marker."""
    return re.sub(r"&(.)", r"\1", caption)


# ---------------------------------------------------------------------------------------------
# What each tab must offer. A row: role, name (de, en) or a catalogue message, whether the name is a
# caption label's (the element is labelled by it), and its Alt key (de, en) as AT-SPI reports it.


class Row:
    def __init__(self, role, de=None, en=None, msg=None, labelled=False, keys=(None, None)):
        self.role, self.names, self.msg, self.labelled, self.keys = role, {"de": de, "en": en}, msg, labelled, keys

    def name(self, lang, catalogue):
        return shown(catalogue[lang][self.msg]) if self.msg else self.names[lang]

    def key(self, lang):
        return self.keys[0 if lang == "de" else 1]


UPDATE = [
    Row("combo box", "Port", "Port", labelled=True, keys=("P", "P")),
    Row("text", "Bootloader-Passwort", "Bootloader password", labelled=True, keys=("B", "B")),
    Row("check box", "Erweiterter Modus", "Advanced mode", keys=("E", "A")),
    Row("text", "Firmware-Datei", "Firmware file", labelled=True, keys=("F", "F")),
    Row("push button", "Auswählen", "Choose", keys=("A", "C")),
    Row("push button", msg="i18n.rsbtnstartupdate", keys=("U", "U")),
    Row("text", msg="main.rsaccinfolist"),
    Row("progress bar", "Verbinden", "Connect", labelled=True),
    Row("progress bar", "Programmieren", "Program", labelled=True),
    Row("progress bar", "Überprüfen", "Verify", labelled=True),
    Row("text", msg="main.rsaccstatuslist"),
]
ADVANCED = [
    Row("combo box", "Baudrate", "Baud rate", labelled=True, keys=("B", "B")),
    Row("text", "Verbindungsversuche", "Connection attempts", labelled=True, keys=("V", "C")),
    Row("check box", "1-Wire Erkennung", "One-wire detection", keys=("W", "O")),
    Row("check box", "Übertragung invertieren", "Invert transmission", keys=("I", "I")),
    Row("check box", "Toggle DTR beim Verbinden", "Toggle DTR on connect", keys=("D", "D")),
    Row("check box", "Firmware-Passwort", "Firmware key", keys=("F", "F")),
    Row("radio button", msg="main.rsaccfwkeyonce"),
    Row("radio button", msg="main.rsaccfwkeytenth"),
    Row("combo box", msg="main.rsaccfwkeyformat"),
    Row("text", msg="main.rsaccfwkey"),
    Row("check box", "Datei neu laden", "Reload file", keys=("L", "R")),
    Row("check box", "Programmieren", "Program", keys=("P", "P")),
    Row("check box", "Überprüfen", "Verify", keys=("R", "V")),
    Row("check box", "Firmware starten", "Start firmware", keys=("S", "S")),
    Row("check box", "Meldungen ausblenden", "Hide messages", keys=("M", "H")),
    Row("check box", "Update-Log speichern", "Save update log", keys=("U", "L")),
    Row("check box", "Programm anzeigen", "Show program", keys=("A", "W")),
    Row("table", msg="main.rsaccmemoryview"),
]
# Package switches start disabled (no Alt key while disabled).
INFO = [
    Row("text", msg="main.rsaccversion"),
    Row("check box", "Programmpaket erstellen", "Create program package", keys=("E", "C")),
    Row("check box", "Minimale GUI", "Minimal window"),
    Row("check box", "Fenster immer oben", "Window always on top"),
    Row("check box", '"Erweitert" ausblenden', 'Hide "Advanced"'),
    Row("check box", "Dateiname sperren", "Lock file name"),
    Row("check box", "Passwort sperren", "Lock password"),
    Row("check box", "Passwort ausblenden", "Hide password"),
    Row("check box", "Nur für dieses Gerät", "This device only"),
    Row("push button", "Alle Einstellungen zurücksetzen", "Reset all settings", keys=("Z", "R")),
    Row("push button", "Konfiguration speichern", "Save configuration"),
]
WINDOW = [Row("progress bar", msg="i18n.rsprogress")]
TAB_NAMES = {"TabUpdate": ("Update", "Update"), "TabAdvanced": ("Erweitert", "Advanced"),
             "TabInfo": ("Sonstiges", "Other")}
NORMAL = {"TabUpdate": UPDATE, "TabAdvanced": ADVANCED, "TabInfo": INFO}
# The minimal window: only the port, the start button and the about line remain.
MINIMAL = {"TabUpdate": [UPDATE[0], UPDATE[5]], "TabInfo": [INFO[0]]}

INTERACTIVE = {"push button", "check box", "radio button", "combo box", "text", "password text", "progress bar",
               "table", "page tab", "alert", "slider", "spin button", "list"}


class Failure(Exception):
    pass


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, ok, what):
        if not ok:
            self.failures.append(what)
            print("FAILED:", what, file=sys.stderr)
        return ok


# ---------------------------------------------------------------------------------------------
# The program, its accessible tree and its events.

def pump(until=None, timeout=10.0):
    """Dispatches AT-SPI events until until() holds or timeout seconds passed; returns until()."""
    context = GLib.MainContext.default()
    end = time.monotonic() + timeout
    while True:
        while context.pending():
            context.iteration(False)
        if until is not None and until():
            return True
        if time.monotonic() > end:
            return until() if until else True
        time.sleep(0.02)


def keys(*sequence):
    for k in sequence:
        subprocess.run(["xdotool", "key", "--clearmodifiers", k], check=True)
        pump(timeout=0.15)


def states(acc):
    try:
        return {pyatspi.stateToString(s) for s in acc.getState().getStates()}
    except Exception:
        return set()


def role(acc):
    try:
        return acc.getRoleName()
    except Exception:
        return "?"


def children(acc):
    try:
        return [c for c in acc if c is not None]
    except Exception:
        return []


def labelled_by(acc):
    names = []
    for r in acc.getRelationSet():
        if r.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [r.getTarget(i).name for i in range(r.getNTargets())]
    return names


def alt_keys(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return []
    found = []
    for i in range(action.nActions):
        for binding in action.getKeyBinding(i).split(";"):
            m = re.fullmatch(r"Alt\+(\w)", binding.strip())
            if m and m.group(1).upper() not in found:
                found.append(m.group(1).upper())
    return found


def combo_items(acc):
    items = []
    for c in children(acc):
        items += [i.name for i in children(c)]
    return items


def usable(acc, name):
    """A name that says what the control is: not empty, not the entry it shows, not a bare symbol."""
    if not name or not re.search(r"[^\W\d_]{3}", name):
        return False
    return not (role(acc) == "combo box" and name in combo_items(acc))


class Events:
    """Records what a screen reader would be told."""

    TYPES = ["focus:", "object:state-changed:focused", "object:state-changed:showing", "object:text-changed:insert",
             "object:property-change:accessible-value", "object:property-change:accessible-name", "window:activate"]

    def __init__(self):
        self.log = []
        self.t0 = time.monotonic()
        for t in self.TYPES:
            pyatspi.Registry.registerEventListener(self.on_event, t)
        # The program learns of a new listener through the registry.
        pump(timeout=0.3)

    def stop(self):
        for t in self.TYPES:
            pyatspi.Registry.deregisterEventListener(self.on_event, t)

    def on_event(self, event):
        src = event.source
        entry = {"time": time.monotonic() - self.t0, "type": event.type, "role": role(src), "name": src.name or "",
                 "detail": event.detail1, "text": ""}
        if event.type.startswith("object:text-changed"):
            entry["text"] = str(event.any_data or "").replace("\u2029", "").strip()
        elif event.type == "object:property-change:accessible-value":
            try:
                entry["text"] = "%g" % src.queryValue().currentValue
            except Exception:
                pass
        elif event.type == "window:activate":
            entry["text"] = " / ".join(texts_in(src))
        self.log.append(entry)

    def find(self, start=0, **match):
        for i in range(start, len(self.log)):
            e = self.log[i]
            if all((v(e[k]) if callable(v) else e[k] == v) for k, v in match.items()):
                return i
        return None

    def wait(self, start=0, timeout=30.0, **match):
        found = []
        pump(lambda: found.append(self.find(start, **match)) or found[-1] is not None, timeout)
        return found[-1] if found else None


def texts_in(acc):
    out = []
    for c in children(acc):
        if role(c) == "label" and c.name:
            out.append(c.name.replace("\r\n", " ").replace("\n", " "))
        out += texts_in(c)
    return out


class Window:
    def __init__(self, app, argument, lang, log):
        self.lang = lang
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.process = subprocess.Popen([app, "--lang", lang, argument], env=env, stdout=log, stderr=log)
        self.app = None
        if not pump(self._found, 20):
            raise Failure(f"the window ({lang}) did not appear on the accessibility bus")
        self.frame = self.app[0]
        found = subprocess.run(["xdotool", "search", "--all", "--sync", "--onlyvisible", "--pid",
                                str(self.process.pid), "--name", "."], check=True, capture_output=True, text=True)
        self.xid = found.stdout.split()[0]
        self.activate()

    def activate(self):
        """Gives the window the keyboard, as a window manager does at its start and when a box on it
        closes (the virtual display has no window manager)."""
        subprocess.run(["xdotool", "windowfocus", "--sync", self.xid], check=True)
        pump(lambda: "active" in states(self.frame), 10)

    def _found(self):
        for a in pyatspi.Registry.getDesktop(0):
            try:
                if a is not None and a.get_process_id() == self.process.pid and a.childCount > 0:
                    frame = a[0]
                    if frame is not None and "showing" in states(frame) and self.tab_list_of(frame):
                        self.app = a
                        return True
            except Exception:
                pass
        return False

    def close(self):
        self.process.terminate()
        self.process.wait(10)

    @staticmethod
    def tab_list_of(frame):
        stack = [frame]
        while stack:
            acc = stack.pop()
            if role(acc) == "page tab list":
                return acc
            stack += children(acc)
        return None

    def tab_list(self):
        return self.tab_list_of(self.frame)

    def tabs(self):
        return [t for t in children(self.tab_list()) if role(t) == "page tab"]

    def pages(self):
        """The tab pages in tab order: the children of the layered pane beside the tab list."""
        for sibling in children(self.tab_list().parent):
            if role(sibling) == "layered pane":
                return children(sibling)
        raise Failure("no tab pages found")

    def select(self, index):
        tab = self.tabs()[index]
        tab.queryAction().doAction(0)
        page = self.pages()[index]
        if not pump(lambda: "showing" in states(page), 5):
            raise Failure(f"tab {tab.name} did not come up")

    def interactive(self, root, skip=None):
        found = []

        def walk(acc):
            r = role(acc)
            if skip is not None and acc == skip:
                return
            if "showing" not in states(acc):
                return
            if r in INTERACTIVE:
                found.append(acc)
                if r in ("combo box", "text", "table", "list"):
                    return
            for c in children(acc):
                walk(c)
        walk(root)
        return found

    def window_level(self):
        """Elements outside the tab pages: the tab row and the overall progress bar."""
        found = [t for t in self.tabs()]
        for c in children(self.frame):
            if c != children(self.frame)[0]:
                found += self.interactive(c)
        return found


def describe(acc):
    return {"role": role(acc), "name": acc.name or "", "description": acc.description or "",
            "labelled_by": labelled_by(acc), "keys": alt_keys(acc),
            "showing": "showing" in states(acc), "usable": usable(acc, acc.name or "")}


# ---------------------------------------------------------------------------------------------
# The checks

def check_tab(checks, lang, where, rows, elements, catalogue):
    """Every element matches one row (role and name), in order; relations and keys as the row says."""
    described = [describe(e) for e in elements]
    checks.expect(len(described) == len(rows),
                  f"{where}: {len(described)} interactive elements, expected {len(rows)}: "
                  f"{[(d['role'], d['name']) for d in described]}")
    for d, row in zip(described, rows):
        name = row.name(lang, catalogue)
        what = f"{where}: {d['role']} {d['name']!r}"
        checks.expect(d["role"] == row.role and d["name"] == name, f"{what}: expected {row.role} {name!r}")
        checks.expect(d["usable"], f"{what}: no usable name")
        if row.labelled:
            checks.expect(d["labelled_by"] == [name], f"{what}: labelled by {d['labelled_by']}, expected [{name!r}]")
        key = row.key(lang)
        checks.expect(d["keys"] == ([key] if key else []), f"{what}: Alt keys {d['keys']}, expected {key}")
    keys_of_tab = [k for d in described for k in d["keys"]]
    checks.expect(len(keys_of_tab) == len(set(keys_of_tab)), f"{where}: Alt keys not unique: {keys_of_tab}")
    return described


def read_window(checks, window, lang, kind, expected, catalogue, tables):
    """Walks every tab shown; returns the described elements per tab."""
    checks.expect(role(window.frame) == "frame", f"{kind} {lang}: the window is a {role(window.frame)}, not a frame")
    tabs = window.tabs()
    shown_tabs = [t.name for t in tabs if "showing" in states(t)]
    wanted = [TAB_NAMES[page][0 if lang == "de" else 1] for page in expected]
    checks.expect(shown_tabs == wanted, f"{kind} {lang}: tabs shown {shown_tabs}, expected {wanted}")
    for t in tabs:
        if t.name not in wanted:
            checks.expect("visible" not in states(t) and "showing" not in states(t),
                          f"{kind} {lang}: hidden tab {t.name!r} is visible to assistive technology")
    window_rows = [Row("page tab", *TAB_NAMES[p]) for p in expected] + WINDOW
    level = [e for e in window.window_level() if "showing" in states(e)]
    tables.append((f"{kind} window, {lang}: tab row and overall progress",
                   check_tab(checks, lang, f"{kind} {lang} window", window_rows, level, catalogue)))
    for index, tab in enumerate(tabs):
        page_name = next(p for p, names in TAB_NAMES.items() if tab.name in names)
        if page_name not in expected:
            continue
        window.select(index)
        elements = window.interactive(window.pages()[index])
        tables.append((f"{kind} window, {lang}: tab {tab.name}",
                       check_tab(checks, lang, f"{kind} {lang} {tab.name}", expected[page_name], elements,
                                 catalogue)))
    window.select(0)


def expect_focus(checks, events, start, role_, name, what):
    i = events.wait(start, timeout=10, type="focus:", role=role_, name=name)
    checks.expect(i is not None, f"{what}: no focus on {role_} {name!r}")
    return i if i is not None else len(events.log)


def keyboard_checks(checks, window, lang, catalogue):
    """Alt keys reach the read-only fields and lists; Tab walks the Update tab in order."""
    t = lambda m: shown(catalogue[lang][m])
    events = Events()
    for key, role_, name in [("alt+f", "text", UPDATE[3].names[lang]), ("alt+i", "text", t("main.rsaccinfolist")),
                             ("alt+s", "text", t("main.rsaccstatuslist")), ("alt+p", "combo box", "Port")]:
        start = len(events.log)
        keys(key)
        expect_focus(checks, events, start, role_, name, f"{lang} {key}")
    order = [(r.role, r.name(lang, catalogue)) for r in UPDATE if r.role != "progress bar"]
    start = len(events.log)
    keys(*["Tab"] * (len(order) - 1))
    pump(timeout=0.5)
    reached = [(e["role"], e["name"]) for e in events.log[start:] if e["type"] == "focus:"]
    checks.expect(reached == order[1:], f"{lang} Tab order {reached}, expected {order[1:]}")
    events.stop()


def run_update(checks, window, lang, kind, catalogue, minimal):
    """A whole update with keys alone: Alt+U, Yes, OK to the switch-off box, then the device answers."""
    t = lambda m: shown(catalogue[lang][m])
    yes_key = "alt+" + re.search(r"&(\w)", catalogue[lang]["i18n.rsdialogyes"]).group(1).lower()
    events = Events()
    what = f"{kind} {lang} run"
    keys("alt+u")
    box = events.wait(type="window:activate", role="alert", text=lambda s: t("i18n.rsconfirmstart") in s)
    if not checks.expect(box is not None, f"{what}: no start question"):
        events.stop()
        return events
    keys(yes_key)
    window.activate()
    box = events.wait(box, type="window:activate", role="alert", text=lambda s: t("i18n.rslogshutdown") in s)
    checks.expect(box is not None, f"{what}: no switch-off box")
    keys("Return")
    window.activate()
    notice = expect_focus(checks, events, box or 0, "alert", t("i18n.rsnoticerestart"), what)
    result = events.wait(box or 0, timeout=60, type="window:activate", role="alert",
                         text=lambda s: t("i18n.rslogupdatesuccess") in s)
    checks.expect(result is not None, f"{what}: no result box")
    keys("Return")
    window.activate()
    success = t("i18n.rsstatussuccess").split("%s")[0]
    checks.expect(events.wait(result or 0, timeout=10, type="object:property-change:accessible-name", role="label",
                              name=lambda n: n.startswith(success)) is not None,
                  f"{what}: the result label's caption is not announced")
    pump(timeout=0.3)
    events.stop()

    log = events.log[notice:]
    if minimal:
        # No status list: the focus goes back where it was.
        checks.expect(events.find(notice + 1, type="focus:", role="alert") is None, f"{what}: second alert")
    else:
        status = t("main.rsaccstatuslist")
        checks.expect(events.find(notice + 1, type="focus:", role="text", name=status) is not None,
                      f"{what}: the focus does not move on to the status list after the instruction")
        inserted = " ".join(e["text"] for e in log if e["type"] == "object:text-changed:insert" and e["name"] == status)
        for line in ("i18n.rsuploadinfosuccess", "i18n.rsverifyinfosuccess"):
            checks.expect(t(line) in inserted, f"{what}: status line {t(line)!r} not announced")
        bars = ["Verbinden", "Programmieren", "Überprüfen"] if lang == "de" else ["Connect", "Program", "Verify"]
        for bar in bars:
            checks.expect(any(e["type"] == "object:property-change:accessible-value" and e["name"] == bar
                              for e in events.log), f"{what}: no value change of bar {bar!r}")
    checks.expect(any(e["type"] == "object:property-change:accessible-value" and e["name"] == t("i18n.rsprogress")
                      for e in events.log), f"{what}: no value change of the overall bar")
    return events


# ---------------------------------------------------------------------------------------------
# Markdown

def md(text):
    return str(text).replace("|", "\\|").replace("\n", " ")


def write_tables(path, title, tables, runs):
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"## {title}\n\n")
        for heading, rows in tables:
            missing = sum(1 for r in rows if not r["usable"])
            related = sum(1 for r in rows if r["labelled_by"])
            f.write(f"### {heading}\n\n{len(rows)} elements, {missing} without a usable name, "
                    f"{related} labelled by a caption\n\n")
            f.write("| role | name | description | labelled by | Alt key | usable |\n|---|---|---|---|---|---|\n")
            for r in rows:
                f.write(f"| {r['role']} | {md(r['name'])} | {md(r['description'][:70])} | "
                        f"{md(', '.join(r['labelled_by']))} | {md(', '.join(r['keys']))} | "
                        f"{'yes' if r['usable'] else '**no**'} |\n")
            f.write("\n")
        for heading, events in runs:
            f.write(f"### {heading}: what a screen reader receives\n\n")
            f.write("| s | event | role | name | text / value |\n|---|---|---|---|---|\n")
            last_value = {}
            for e in events.log:
                if e["type"] == "object:state-changed:focused":
                    continue
                if e["type"] == "object:property-change:accessible-value":
                    # Bars move in many small steps: the first and the last value of each bar are enough.
                    key = e["name"]
                    if key in last_value and last_value[key] is not None:
                        last_value[key] = e
                        continue
                    last_value[key] = e
                if e["type"] == "object:state-changed:showing" and e["role"] not in ("alert", "label"):
                    continue
                f.write(f"| {e['time']:.2f} | {e['type']} {e['detail'] if 'state' in e['type'] else ''} | "
                        f"{e['role']} | {md(e['name'][:60])} | {md(e['text'][:90])} |\n")
            for e in last_value.values():
                f.write(f"| {e['time']:.2f} | last value | {e['role']} | {md(e['name'])} | {e['text']} |\n")
            f.write("\n")


# ---------------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--firmware", required=True)
    parser.add_argument("--tables")
    parser.add_argument("--title", default="The window through AT-SPI")
    args = parser.parse_args()
    catalogue = read_catalogue(args.source)
    checks = Checks()
    tables, runs = [], []
    log = open(os.path.join(args.work, "quarzel.log"), "w")

    # Copies of the firmware: a run writes its update log beside it.
    package = os.path.join(args.work, "package")
    os.makedirs(package, exist_ok=True)
    for folder in (args.work, package):
        with open(args.firmware, "rb") as src, open(os.path.join(folder, "blink.hex"), "wb") as dst:
            dst.write(src.read())
    normal = os.path.join(args.work, "normal.ini")
    with open(normal, "w") as f:
        f.write(f"[Quarzel]\nComPort=42\nFirmwareFilename={os.path.join(args.work, 'blink.hex')}\n")
    minimal = os.path.join(package, "Quarzel.ini")
    with open(minimal, "w") as f:
        f.write("[Quarzel]\nFirmwareFilename=blink.hex\n[PaketMode]\nEnabled=1\nMiniGUI=1\n")

    try:
        for lang in ("de", "en"):
            # The normal window: "Erweitert" hidden until advanced mode is switched on with its Alt key.
            window = Window(args.app, normal, lang, log)
            try:
                read_window(checks, window, lang, "normal", {p: NORMAL[p] for p in ("TabUpdate", "TabInfo")}, catalogue,
                            [])
                events = Events()
                keys("alt+" + UPDATE[2].key(lang).lower())
                checks.expect(events.wait(type="object:state-changed:showing", role="page tab",
                                          name=TAB_NAMES["TabAdvanced"][0 if lang == "de" else 1], detail=1,
                                          timeout=5) is not None,
                              f"normal {lang}: showing the advanced tab is not announced")
                events.stop()
                read_window(checks, window, lang, "normal", NORMAL, catalogue, tables)
                keyboard_checks(checks, window, lang, catalogue)
                if lang == "de":
                    runs.append(("Normal window, de: a whole update with keys alone",
                                 run_update(checks, window, lang, "normal", catalogue, minimal=False)))
            finally:
                window.close()
            os.chdir(package)
            window = Window(args.app, minimal, lang, log)
            try:
                read_window(checks, window, lang, "minimal", MINIMAL, catalogue, tables)
                if lang == "en":
                    runs.append(("Minimal package window, en: a whole update with keys alone",
                                 run_update(checks, window, lang, "minimal", catalogue, minimal=True)))
            finally:
                window.close()
    except Failure as e:
        checks.expect(False, str(e))
    finally:
        if args.tables:
            write_tables(args.tables, args.title, tables, runs)
    if checks.failures:
        print(f"{len(checks.failures)} accessibility check(s) failed", file=sys.stderr)
        return 1
    print("accessibility checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
