#!/usr/bin/python3
# The program as a screen reader (Orca) sees it, through the desktop's accessibility bus:
# the login, the main menu and the bill editor read as named buttons and boxes, and the
# editor is opened by pressing the menu's button through its accessible action.
import sys
import time

import pyatspi

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def find_app(name, timeout=30):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name.lower() == name.lower():
                return app
        time.sleep(0.5)
    return None


def showing_window(app, title, timeout=20):
    end = time.time() + timeout
    while time.time() < end:
        for i in range(app.childCount):
            w = app.getChildAtIndex(i)
            if w is not None and w.name == title and \
                    w.getState().contains(pyatspi.STATE_SHOWING):
                return w
        time.sleep(0.3)
    return None


ACTIVE_ROLES = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT,
                pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_ENTRY, pyatspi.ROLE_LINK,
                pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_RADIO_BUTTON}


def controls(node, out):
    """Every control a person can act on: what a screen reader lists in a window."""
    for i in range(node.childCount):
        c = node.getChildAtIndex(i)
        if c is None:
            continue
        st = c.getState()
        if st.contains(pyatspi.STATE_SHOWING) and c.getRole() in ACTIVE_ROLES:
            out.append(c)
        controls(c, out)
    return out


def action_names(acc):
    try:
        a = acc.queryAction()
    except NotImplementedError:
        return []
    return [a.getName(i) for i in range(a.nActions)]


def read_window(win, label):
    found = controls(win, [])
    print("== %s (%d controls)" % (label, len(found)))
    for c in found:
        print("  %-14s %-40s %s" % (c.getRoleName(), repr(c.name), ",".join(action_names(c))))
        check(c.name.strip() != "", "%s: a %s without a name" % (label, c.getRoleName()))
        enabled = c.getState().contains(pyatspi.STATE_ENABLED)
        if enabled and c.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_LINK):
            check(any(n in ("Press", "press", "click", "SetFocus") for n in action_names(c)),
                  "%s: %r cannot be pressed" % (label, c.name))
        check(c.getState().contains(pyatspi.STATE_FOCUSABLE),
              "%s: %r takes no keyboard focus" % (label, c.name))
    return found


def by_name(found, role, name):
    return [c for c in found if c.getRole() == role and c.name == name]


def main():
    app = find_app("cartuvia")
    if app is None:
        print("FAIL: the program is not on the accessibility bus")
        return 1
    login = showing_window(app, " Cartuvia - Accesso")
    check(login is not None, "no login window")
    if login is None:
        return 1
    check(login.getRole() == pyatspi.ROLE_FRAME, "login: a %s, not a window" % login.getRoleName())
    found = read_window(login, "login")
    check(by_name(found, pyatspi.ROLE_PASSWORD_TEXT, "Password"), "login: no Password box")
    for b in ("OK", "Esci", "Cambia password"):
        check(by_name(found, pyatspi.ROLE_PUSH_BUTTON, b), "login: no %s button" % b)
    # The password is typed by the runner (a keyboard); here it is only waited for.
    print("READY-LOGIN", flush=True)
    sys.stdin.readline()

    menu = showing_window(app, " Cartuvia")
    check(menu is not None, "no main menu after the password")
    if menu is None:
        return 1
    check(menu.getRole() == pyatspi.ROLE_FRAME, "main menu: a %s, not a window" % menu.getRoleName())
    found = read_window(menu, "main menu")
    check(len(found) >= 11, "main menu: %d controls, 11 expected" % len(found))
    for b in ("Registrazione ricevute bollette", "Riepilogo importi versati", "Informazioni",
              "Guida", "Esci", "Scadenze nel calendario", "Bollette attese"):
        check(by_name(found, pyatspi.ROLE_PUSH_BUTTON, b), "main menu: no %r button" % b)
    opener = by_name(found, pyatspi.ROLE_PUSH_BUTTON, "Registrazione ricevute bollette")
    if opener:
        a = opener[0].queryAction()
        a.doAction(0)

    editor = showing_window(app, " Cartuvia - Registrazione Ricevute Bollette")
    check(editor is not None, "the editor did not open from the menu's button")
    if editor is None:
        return 1
    found = read_window(editor, "editor")
    boxes = [c for c in found if c.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)]
    buttons = [c for c in found if c.getRole() == pyatspi.ROLE_PUSH_BUTTON]
    check(len(boxes) == 18, "editor: %d boxes, 18 expected" % len(boxes))
    check(len(buttons) == 23, "editor: %d picture buttons, 23 expected" % len(buttons))
    for n in ("Conto corrente n.", "Importo: \u20ac", "Data scadenza", "Estremi timbro"):
        check(any(c.name == n for c in boxes), "editor: no box named %r" % n)
    for n in ("Salva", "Nuovo", "Esci", "Scheda successiva", "Carica foto"):
        check(by_name(found, pyatspi.ROLE_PUSH_BUTTON, n), "editor: no %r button" % n)
    check(len({c.name for c in boxes}) == 18, "editor: two boxes share a name")

    print("FAILURES: %d" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
