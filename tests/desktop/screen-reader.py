#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader finds of a program, through AT-SPI.

screen-reader.py objects PID   every object of the program's windows, one
                               JSON array: window, name, role, description,
                               text (through the text interface) and states
screen-reader.py listen PID    "ready", then one JSON object a line for each
                               text change and each change of the animated
                               state of the program's objects, until ended
"""
import json
import sys

import pyatspi


def text_of(accessible):
    try:
        text = accessible.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, text.characterCount)


def describe(accessible, window):
    return {
        "window": window,
        "name": accessible.name,
        "role": accessible.getRoleName(),
        "description": accessible.description,
        "text": text_of(accessible),
        "states": [pyatspi.stateToString(s) for s in accessible.getState().getStates()],
    }


def walk(accessible, window, found):
    found.append(describe(accessible, window))
    for child in accessible:
        if child is not None:
            walk(child, window, found)


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def objects(pid):
    app = application(pid)
    found = []
    if app is not None:
        for window in app:
            if window is not None:
                walk(window, window.name, found)
    print(json.dumps(found, ensure_ascii=False), flush=True)


def listen(pid):
    def heard(event):
        try:
            if event.host_application.get_process_id() != pid:
                return
            line = {"event": event.type, "name": event.source.name, "text": text_of(event.source),
                    "detail": event.detail1}
        except Exception:  # an object gone while it was told
            return
        print(json.dumps(line, ensure_ascii=False), flush=True)

    pyatspi.Registry.registerEventListener(heard, "object:text-changed", "object:state-changed:animated")
    print("ready", flush=True)
    pyatspi.Registry.start()


if __name__ == "__main__":
    mode, pid = sys.argv[1], int(sys.argv[2])
    objects(pid) if mode == "objects" else listen(pid)
