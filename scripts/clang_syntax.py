"""Runs every compile command of a clang build tree with -fsyntax-only, in parallel.

Usage: clang_syntax.py SOURCE_DIR COMPILE_COMMANDS_JSON JOBS

Only the repository's own sources are checked (generated moc files under the build tree are
not), each once even when several targets compile it. The standard library, Qt and GoogleTest
headers are parsed once into a precompiled header that every file loads first (half the time of
the check goes into parsing them otherwise); a file clang complains about is checked again
without it, and only that check counts. Prints each file clang complains about with its
messages, then "clang syntax check: N files, N with errors, N with warnings"; exits 1 when any
file has an error.
"""

import concurrent.futures
import json
import os
import shlex
import subprocess
import sys


# The headers of the precompiled header: what most files include and clang is slowest to parse.
# The Qt module macros are set so Qt's headers declare what every module's users expect.
PCH_HEADERS = [
    "algorithm", "array", "atomic", "chrono", "cstdint", "cstdio", "cstdlib", "cstring", "deque",
    "filesystem", "fstream", "functional", "map", "memory", "mutex", "optional", "set", "sstream",
    "string", "string_view", "thread", "vector",
    "QtWidgets", "QtDBus", "gtest/gtest.h", "gmock/gmock.h",
]
PCH_DEFINES = ["-DQT_CORE_LIB", "-DQT_GUI_LIB", "-DQT_WIDGETS_LIB", "-DQT_DBUS_LIB", "-DGTEST_HAS_PTHREAD=1"]


def system_include_flags(entries):
    """Every -isystem folder of the compile commands, in first-seen order."""
    flags = []
    for entry in entries:
        words = command_words(entry)
        for i, word in enumerate(words[:-1]):
            if word == "-isystem" and words[i + 1] not in flags[1::2]:
                flags += ["-isystem", words[i + 1]]
    return flags


def build_pch(entries, build_dir):
    """Builds the precompiled header; its path, or None when clang refused it."""
    header = os.path.join(build_dir, "syntaxcheck_pch.h")
    with open(header, "w", encoding="utf-8") as f:
        f.write("".join(f"#include <{name}>\n" for name in PCH_HEADERS))
    compiler = command_words(entries[0])[0]
    pch = header + ".pch"
    result = subprocess.run([compiler, "-std=c++20", "-fPIC", *PCH_DEFINES, *system_include_flags(entries),
                             "-x", "c++-header", header, "-o", pch],
                            capture_output=True, text=True, errors="replace")
    if result.returncode != 0:
        print("clang syntax check: no precompiled header, checking without it:\n" + result.stderr)
        return None
    return pch


def command_words(entry):
    return shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])


def syntax_command(entry, pch):
    """The entry's compile command without its output, checking syntax only."""
    words = command_words(entry)
    kept = []
    skip_next = False
    for word in words:
        if skip_next:
            skip_next = False
        elif word == "-o":
            skip_next = True
        elif word != "-c":
            kept.append(word)
    if pch:
        # Not validated against each file's flags: the header's macros and options are the
        # project's own, and only the syntax is checked.
        kept[1:1] = ["-include-pch", pch, "-Xclang", "-fno-validate-pch"]
    kept.append("-fsyntax-only")
    return kept


def check(entry, pch):
    result = subprocess.run(syntax_command(entry, pch), cwd=entry["directory"], capture_output=True,
                            text=True, errors="replace")
    if pch and (result.returncode != 0 or result.stderr):
        # The precompiled header comes before the file's own includes (Qt's "signals" before
        # glib's, say): a complaint counts only when the file alone gives it too.
        return check(entry, None)
    return entry["file"], result.returncode, result.stderr


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    source_dir = os.path.realpath(argv[1])
    with open(argv[2], encoding="utf-8") as f:
        entries = json.load(f)
    build_dir = os.path.realpath(os.path.dirname(argv[2]))
    jobs = max(1, int(argv[3]))

    chosen = {}
    for entry in entries:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        if path.startswith(build_dir + os.sep) or not path.startswith(source_dir + os.sep):
            continue
        chosen.setdefault(path, entry)

    pch = build_pch(list(chosen.values()), build_dir) if chosen else None
    errors = warnings = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for path, code, messages in pool.map(lambda entry: check(entry, pch), chosen.values()):
            if code != 0:
                errors += 1
            elif messages:
                warnings += 1
            if messages or code != 0:
                print(f"== {os.path.relpath(path, source_dir)}")
                print(messages, end="" if messages.endswith("\n") else "\n")
    print(f"clang syntax check: {len(chosen)} files, {errors} with errors, {warnings} with warnings")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
