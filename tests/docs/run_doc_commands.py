#!/usr/bin/env python3
"""Runs what the documentation quotes, so that it cannot drift from the program.

    run_doc_commands.py LORVANE EXAMPLES_DIR PAGE_OR_DIRECTORY...
    run_doc_commands.py LORVANE EXAMPLES_DIR --replicates PAGE
    run_doc_commands.py LORVANE EXAMPLES_DIR --update PAGE_OR_DIRECTORY...

A directory stands for every Markdown page (*.md) in it.

Each page runs in a fresh copy of EXAMPLES_DIR, with LORVANE first on PATH under the name
"lorvane", block after block in the order of the page (docs/README.md states these rules for the
writers of the pages):
- in an indented code block or a fenced one, a line that starts with "lorvane " is a command; it
  runs as written, except that -n above 10000, -N above 20000, -l above 1 and -L above 2 are
  lowered to these caps (and a -M command without -l or -L gets -l 1 or -L 2);
- a fenced block whose info string holds file=NAME is written to NAME (its lines are no commands);
- a fenced block whose info string holds output=PATH shows the whole content of PATH as the
  commands before it left it, byte for byte; one that holds excerpt=PATH shows whole lines that
  follow one another in PATH;
- a fenced block whose info string is "bash run" is run by bash (its lines are no commands).
A command or script that ends with a status other than 0, or a shown output that differs, fails
the page. With --replicates the page must leave the directories run_1 .. run_4 of four tasks made by
its script one_task.sh: their results must all differ, and each must come back byte for byte when
one_task.sh runs again alone with the same task index. With --update (for the writers of the
pages, after a change of what the program writes) every output=PATH block that differs is
rewritten in the page with what was written; excerpts that no longer match are listed, to be
chosen again by hand, as is the prose around them.
"""

import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

CAPS = {"-n": 10000, "-N": 20000, "-l": 1, "-L": 2}
TIMEOUT = 600
NUM_TASKS = 4


def code_blocks(text):
    """(info string, lines, first line of the body, end of the body) of every code block of a
    Markdown text, lines counted from 0; info is None for an indented block."""
    lines = text.split("\n")
    blocks = []
    i = 0
    after_blank = True
    while i < len(lines):
        line = lines[i]
        fence = re.match(r"^( {0,3})(`{3,}|~{3,})(.*)$", line)
        if fence:
            indent, mark, info = len(fence.group(1)), fence.group(2), fence.group(3).strip()
            closing = re.compile(r"^ {0,3}" + re.escape(mark[0]) + "{" + str(len(mark)) + r",}\s*$")
            body = []
            i += 1
            first = i
            while i < len(lines) and not closing.match(lines[i]):
                body.append(lines[i][indent:] if lines[i].startswith(" " * indent) else lines[i].lstrip(" "))
                i += 1
            blocks.append((info, body, first, i))
            i += 1
            after_blank = False
            continue
        indented = line.startswith("    ") or line.startswith("\t")
        if after_blank and indented and line.strip():
            body = []
            first = i
            while i < len(lines) and (lines[i].startswith("    ") or lines[i].startswith("\t") or not lines[i].strip()):
                body.append(lines[i][4:] if lines[i].startswith("    ") else lines[i][1:])
                i += 1
            blocks.append((None, body, first, i))
            after_blank = True
            continue
        after_blank = not line.strip()
        i += 1
    return blocks


def info_value(info, key):
    for word in (info or "").split():
        if word.startswith(key + "="):
            return word[len(key) + 1:]
    return None


def capped(command):
    words = command.split()
    for k in range(len(words) - 1):
        cap = CAPS.get(words[k])
        if cap is None:
            continue
        try:
            value = float(words[k + 1])
        except ValueError:
            continue
        if value > cap:
            words[k + 1] = str(cap)
    for option in ("-l", "-L"):
        if "-M" in words and option not in words:
            words += [option, str(CAPS[option])]
    return " ".join(words)


def run_shell(script, cwd, env):
    return subprocess.run(["bash", "-c", script], cwd=cwd, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=TIMEOUT, check=False)


def fresh_workdir(examples, lorvane):
    """A copy of the examples and the environment that puts lorvane first on PATH."""
    work = tempfile.mkdtemp(prefix="lorvane_docs_")
    shutil.copytree(examples, os.path.join(work, "w"))
    bindir = os.path.join(work, "bin")
    os.mkdir(bindir)
    os.symlink(os.path.abspath(lorvane), os.path.join(bindir, "lorvane"))
    env = dict(os.environ)
    env["PATH"] = bindir + os.pathsep + env.get("PATH", "")
    return work, os.path.join(work, "w"), env


def check_shown_file(cwd, path, expected, whole):
    """None when the file at path (relative to cwd) is expected (whole) or holds it as a run of
    lines; else what is wrong."""
    try:
        with open(os.path.join(cwd, path), encoding="utf-8") as f:
            actual = f.read()
    except OSError as e:
        return f"the shown file {path} was not written ({e})"
    if whole and actual != expected:
        return f"{path} differs from the page:\n--- page\n{expected}--- written\n{actual}"
    if not whole and expected not in actual:
        return f"{path} holds no such lines:\n{expected}--- written\n{actual}"
    return None


def run_page(page, lorvane, examples, update=False):
    """Runs one page; returns (work directory root, run directory, environment, failures,
    number of commands run). With update, rewrites the output blocks that differ."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    root, cwd, env = fresh_workdir(examples, lorvane)
    failures = []
    commands = 0
    replacements = []  # (first, end, new body lines) of the output blocks to rewrite
    for info, body, first, end in code_blocks(text):
        name = info_value(info, "file")
        shown = info_value(info, "output")
        excerpt = info_value(info, "excerpt")
        if name is not None:
            with open(os.path.join(cwd, name), "w", encoding="utf-8") as f:
                f.write("\n".join(body) + "\n")
        elif shown is not None or excerpt is not None:
            problem = check_shown_file(cwd, shown or excerpt, "\n".join(body) + "\n", whole=shown is not None)
            if problem and update and shown is not None and os.path.exists(os.path.join(cwd, shown)):
                with open(os.path.join(cwd, shown), encoding="utf-8") as f:
                    replacements.append((first, end, f.read().rstrip("\n").split("\n")))
            elif problem:
                failures.append(f"{page}: {problem}")
        elif info is not None and info.split() == ["bash", "run"]:
            commands += 1
            done = run_shell("set -euo pipefail\n" + "\n".join(body), cwd, env)
            if done.returncode != 0:
                failures.append(f"{page}: script ended with status {done.returncode}:\n"
                                + "\n".join(body) + "\n" + done.stdout.decode(errors="replace")[-3000:])
        else:
            for line in body:
                if not line.startswith("lorvane "):
                    continue
                commands += 1
                command = capped(line.strip())
                done = run_shell(command, cwd, env)
                if done.returncode != 0:
                    failures.append(f"{page}: '{command}' ended with status {done.returncode}:\n"
                                    + done.stdout.decode(errors="replace")[-3000:])
    if replacements:
        lines = text.split("\n")
        for first, end, new_body in reversed(replacements):
            lines[first:end] = new_body
        with open(page, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        print(f"{page}: {len(replacements)} output blocks rewritten")
    return root, cwd, env, failures, commands


def task_results(directory):
    """Every file a task wrote, by relative path, but records of times (.simparam, .log)."""
    results = {}
    for top, _, files in os.walk(directory):
        for name in files:
            if name.endswith(".simparam") or name.endswith(".log"):
                continue
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                results[os.path.relpath(path, directory)] = f.read()
    return results


def check_replicates(page, lorvane, examples, cwd):
    failures = []
    results = []
    for i in range(1, NUM_TASKS + 1):
        directory = os.path.join(cwd, f"run_{i}")
        if not os.path.isdir(directory):
            return [f"{page}: no directory run_{i}: the page must run tasks 1 to {NUM_TASKS}"]
        results.append(task_results(directory))
    if any(not r for r in results):
        failures.append(f"{page}: a task directory holds no result")
    for a in range(NUM_TASKS):
        for b in range(a + 1, NUM_TASKS):
            if results[a] == results[b]:
                failures.append(f"{page}: tasks {a + 1} and {b + 1} have the same results")
    script = os.path.join(cwd, "one_task.sh")
    if not os.path.exists(script):
        return failures + [f"{page}: the page writes no one_task.sh"]
    for i in range(1, NUM_TASKS + 1):
        root, again, env = fresh_workdir(examples, lorvane)
        shutil.copy(script, again)
        done = run_shell(f"bash one_task.sh {i}", again, env)
        if done.returncode != 0:
            failures.append(f"{page}: 'bash one_task.sh {i}' alone ended with status {done.returncode}:\n"
                            + done.stdout.decode(errors="replace")[-3000:])
        elif task_results(os.path.join(again, f"run_{i}")) != results[i - 1]:
            failures.append(f"{page}: task {i} run alone with its seed does not repeat its results")
        shutil.rmtree(root, ignore_errors=True)
    return failures


def main(argv):
    replicates = "--replicates" in argv
    update = "--update" in argv
    args = [a for a in argv[1:] if a not in ("--replicates", "--update")]
    if len(args) < 3:
        print(__doc__)
        return 2
    lorvane, examples = args[0], args[1]
    pages = []
    for arg in args[2:]:
        if os.path.isdir(arg):
            pages += sorted(os.path.join(arg, name) for name in os.listdir(arg) if name.endswith(".md"))
        else:
            pages.append(arg)
    failures = []

    def one(page):
        root, cwd, _, page_failures, commands = run_page(page, lorvane, examples, update)
        if replicates and not page_failures:
            page_failures += check_replicates(page, lorvane, examples, cwd)
        shutil.rmtree(root, ignore_errors=True)
        return page, commands, page_failures

    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, len(pages))) as pool:
        for page, commands, page_failures in pool.map(one, pages):
            print(f"{page}: {commands} commands, {len(page_failures)} failures")
            failures += page_failures
    for failure in failures:
        print("FAILED " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
