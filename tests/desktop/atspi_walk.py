#!/usr/bin/python3
"""Reads one window of a running program through the accessibility bus, as a
screen reader does, and prints what it finds, one JSON object a line:
{"path", "role", "name", "focusable", "showing"} and, where there are,
"description" and "labelled_by" for every control, the parts
of combo boxes left out (the box speaks for them), and for list items their
names under "items" of the list.

Usage: atspi_walk.py PID WINDOW-TITLE"""
import json
import sys
import time

import pyatspi


def find_app(pid):
    for _ in range(100):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        time.sleep(0.1)
    return None


def walk(node, path, out):
    role = node.getRoleName()
    states = node.getState()
    entry = {
        "path": path,
        "role": role,
        "name": node.name or "",
        "focusable": states.contains(pyatspi.STATE_FOCUSABLE),
        "showing": states.contains(pyatspi.STATE_SHOWING),
    }
    if node.description:
        entry["description"] = node.description
    labels = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            labels += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    if labels:
        entry["labelled_by"] = labels
    if role in ("list", "table", "tree table", "list box"):
        entry["items"] = [node.getChildAtIndex(i).name or "" for i in range(node.childCount)]
        out.append(entry)
        return
    out.append(entry)
    if role == "combo box":
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, path + "/" + (child.getRoleName() or "?"), out)


def main():
    pid = int(sys.argv[1])
    title = sys.argv[2]
    app = find_app(pid)
    if app is None:
        print(json.dumps({"error": "program not on the accessibility bus"}))
        return 2
    for _ in range(50):
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            if window is not None and window.name == title:
                out = []
                walk(window, window.getRoleName(), out)
                for entry in out:
                    print(json.dumps(entry, ensure_ascii=False))
                return 0
        time.sleep(0.1)
    names = [app.getChildAtIndex(i).name for i in range(app.childCount)]
    print(json.dumps({"error": "no window " + title, "windows": names}, ensure_ascii=False))
    return 3


if __name__ == "__main__":
    sys.exit(main())
