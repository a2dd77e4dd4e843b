#!/usr/bin/env python3
"""Runs the host test programs of a built tests/unit folder through ctest,
skipping each program that passed before and whose folder has not changed
since: a program's run is recorded in BUILD/passed/NAME after it passes,
and it runs again when its command or environment changes or when any file
beside its executable (the program, its kernel archives, the device trees
it reads) is newer than that record. --all runs every program.

usage: run.py BUILD [-j N] [--all]
"""
import argparse
import json
import os
import re
import subprocess
import sys


def tests_of(build):
    out = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True,
                         capture_output=True, text=True).stdout
    tests = []
    for t in json.loads(out)["tests"]:
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        if "fuzz" in props.get("LABELS", []):
            continue
        tests.append((t["name"], t["command"], props.get("ENVIRONMENT", [])))
    return tests


def newest_beside(path):
    folder = os.path.dirname(path)
    newest = 0.0
    for entry in os.scandir(folder):
        if entry.is_file():
            newest = max(newest, entry.stat().st_mtime)
    return newest


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("-j", type=int, default=os.cpu_count())
    ap.add_argument("--all", action="store_true")
    args = ap.parse_args()

    passed_dir = os.path.join(args.build, "passed")
    os.makedirs(passed_dir, exist_ok=True)
    tests = tests_of(args.build)
    stale = {}
    for name, command, env in tests:
        record = os.path.join(passed_dir, name)
        want = json.dumps({"command": command, "env": env})
        exe = next((c for c in command if os.path.isabs(c) and os.path.basename(c) == name),
                   command[-1])
        if not args.all and os.path.exists(record):
            with open(record) as f:
                same = f.read() == want
            if same and os.path.exists(exe) and \
                    newest_beside(exe) <= os.path.getmtime(record):
                continue
        stale[name] = (record, want)

    if not stale:
        print(f"host tests: all {len(tests)} programs passed before and are unchanged")
        return 0
    for record, _ in stale.values():
        if os.path.exists(record):
            os.remove(record)
    pattern = "^(" + "|".join(re.escape(n) for n in sorted(stale)) + ")$"
    rc = subprocess.run(["ctest", "--output-on-failure", "-j", str(args.j), "-R", pattern],
                        cwd=args.build).returncode
    failed = set()
    log = os.path.join(args.build, "Testing", "Temporary", "LastTestsFailed.log")
    if rc != 0 and os.path.exists(log):
        with open(log) as f:
            failed = {line.strip().split(":", 1)[-1] for line in f if line.strip()}
    if rc != 0 and not failed:
        return rc  # ctest itself failed: record nothing
    for name, (record, want) in stale.items():
        if name not in failed:
            with open(record, "w") as f:
                f.write(want)
    skipped = len(tests) - len(stale)
    if skipped:
        print(f"host tests: {skipped} more programs passed before and are unchanged")
    return rc


if __name__ == "__main__":
    sys.exit(main())
