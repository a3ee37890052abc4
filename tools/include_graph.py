#!/usr/bin/python3
"""Prints how the top-level directories of src/ include one another, and
holds them to the floors declared below:

    python3 tools/include_graph.py [SOURCE_DIR]

SOURCE_DIR is the checkout (the directory that holds src/); without it, the
one this script is in. Each directory stands on one floor; a file may
include files of its own directory and of the floors below its own, never
of its own floor's other directories nor of a floor above. Files named
*_test.cc obey the same rule, and may also include src/testing/, which
holds what the tests share and which no file of the program includes.

A function defined under one name in two directories is reported too: a
call of it in one of them reads as a tie to the other, and a reader cannot
tell at the call which is meant. The helpers that a test file keeps for
itself are left out when every such definition is in a test file.

The status is 0 when every include keeps to the floors and no name is
defined in two directories, 1 otherwise, with each fault on a line of its
own.
"""

import os
import re
import sys

# From the bottom. A floor of several directories holds pieces that do not
# need each other.
FLOORS = (
    # The machine: files and directories, the console, signals, locks, and
    # what is the same on every platform beneath them (the temporaries'
    # registry and sweep, text formatting, code page 437).
    ("platform",),
    # The configuration file's values and what they mean.
    ("config",),
    # The libraries: the user file's scan, the bulletins' writers, the
    # replacement of the bulletins on disk.
    ("scan", "bulletins", "replace"),
    # The screens a caller's terminal shows of a bulletin (ANSI and RIP)
    # and their pictures.
    ("picture",),
    # The command line, which every command is handed.
    ("options",),
    # The one way every command opens a board: the configuration, the
    # locks, the recovery of a stopped commit, the user file and its scan,
    # and the lines that tell a failure.
    ("board",),
    # The run, and --check.
    ("run",),
    # --list, --preview and --show.
    ("preview",),
    # The entry point, which hands the command line to its command.
    ("main",),
)

TEST_SUPPORT = "testing"

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# A free function's definition, as the code is formatted: at the start of a
# line, a return type, the name and its parameters, and a body after them
# (not a ';'). Class members (Class::name) and macros (TEST, ...) are not
# taken.
DEFINITION_START = re.compile(r"^(?!(?:return|else|case|using|typedef|namespace)\b)"
                              r"[A-Za-z_][\w:<>, \t\*&]*?[ \t\*&]([a-z_][a-z0-9_]*)\s*\(",
                              re.M)


def source_files(src):
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if name.endswith((".h", ".cc")):
                path = os.path.join(root, name)
                yield os.path.relpath(path, src).replace(os.sep, "/")


def is_test(path):
    return path.endswith("_test.cc")


def without_comments_and_strings(text):
    text = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"'(?:\\.|[^'\\\n])*'", "''", text)
    return re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)


def defined_functions(text):
    """The names of the free functions that |text| defines."""
    names = set()
    for line_start in re.finditer(r"^(?=\S)", text, re.M):
        match = DEFINITION_START.match(text, line_start.start())
        if not match:
            continue
        # Past the parameters: a body follows a definition.
        depth, index = 0, match.end() - 1
        while index < len(text):
            if text[index] == "(":
                depth += 1
            elif text[index] == ")":
                depth -= 1
                if depth == 0:
                    break
            index += 1
        rest = re.match(r"[^;{()]*", text[index + 1:])
        after = text[index + 1 + rest.end():index + 2 + rest.end()]
        if after == "{":
            names.add(match.group(1))
    return names


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))
    src = os.path.join(root, "src")
    floor_of = {}
    for level, floor in enumerate(FLOORS):
        for directory in floor:
            floor_of[directory] = level

    faults = []
    edges = {}  # (from, to) -> number of includes
    definitions = {}  # name -> {directory: [files]}
    for path in source_files(src):
        directory = path.split("/")[0]
        if "/" not in path:
            faults.append("%s: stands in src/ itself, in no directory" % path)
            continue
        if directory not in floor_of and directory != TEST_SUPPORT:
            faults.append("%s: the directory %s/ is on no floor of tools/include_graph.py" %
                          (path, directory))
            continue
        with open(os.path.join(src, path), encoding="utf-8", errors="replace") as file:
            text = file.read()
        for number, line in enumerate(text.split("\n"), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            included = match.group(1)
            if "/" not in included:  # beside the file itself
                included = directory + "/" + included
            target = included.split("/")[0]
            if not os.path.exists(os.path.join(src, included)):
                faults.append('%s:%d: includes "%s", which is not in src/' %
                              (path, number, included))
                continue
            if target == directory:
                continue
            edges[(directory, target)] = edges.get((directory, target), 0) + 1
            where = '%s:%d: includes "%s"' % (path, number, included)
            if target == TEST_SUPPORT:
                if directory != TEST_SUPPORT and not is_test(path):
                    faults.append("%s: only the tests include src/%s/" % (where, TEST_SUPPORT))
            elif directory == TEST_SUPPORT:
                pass  # what the tests share serves the tests of every floor
            elif floor_of[target] > floor_of[directory]:
                faults.append("%s: %s/ stands above %s/" % (where, target, directory))
            elif floor_of[target] == floor_of[directory]:
                faults.append("%s: %s/ stands beside %s/, on the same floor" %
                              (where, target, directory))
        code = without_comments_and_strings(text)
        for name in defined_functions(code):
            definitions.setdefault(name, {}).setdefault(directory, []).append(path)

    # The tests' own support is listed last, below the floors it serves.
    def height(directory):
        return (-floor_of.get(directory, -1), directory)

    print("Includes between the directories of src/ (how many), from the top floor:")
    order = sorted({d for edge in edges for d in edge}, key=height)
    for directory in order:
        targets = sorted((t for (f, t) in edges if f == directory), key=height)
        if targets:
            print("  %-9s -> %s" % (directory, ", ".join(
                "%s (%d)" % (t, edges[(directory, t)]) for t in targets)))

    # Circles, found as the strongly connected parts of the graph. The tests'
    # support is left out: it serves the tests of every floor, and they it.
    graph = {}
    for (f, t) in edges:
        if TEST_SUPPORT not in (f, t):
            graph.setdefault(f, set()).add(t)
    index, low, stack, on_stack, circles = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for successor in sorted(graph.get(node, ())):
            if successor not in index:
                visit(successor)
                low[node] = min(low[node], low[successor])
            elif successor in on_stack:
                low[node] = min(low[node], index[successor])
        if low[node] == index[node]:
            part = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                part.append(member)
                if member == node:
                    break
            if len(part) > 1:
                circles.append(sorted(part))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    for part in circles:
        faults.append("a circle of includes: %s" % " <-> ".join(part))

    namesakes = []
    for name in sorted(definitions):
        places = definitions[name]
        if len(places) < 2:
            continue
        if all(is_test(f) for d in places for f in places[d]):
            continue
        files = ", ".join(f for d in sorted(places) for f in places[d])
        namesakes.append("%s() is defined in %s" % (name, files))
    print("Functions of one name defined in two directories:")
    for line in namesakes or ["  none"]:
        print("  " + line if namesakes else line)
    faults += ["a namesake: " + line for line in namesakes]

    for fault in faults:
        print("fault: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
