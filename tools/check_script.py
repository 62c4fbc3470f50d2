#!/usr/bin/env python3
"""Runs a scenario script against the headless game and checks what it printed.

A scenario is a script of game commands with expectations in special comments:

  #launch [ARGS...]       start a launch (a separate run of the game) with extra arguments;
                          its script lines are numbered from the line after #launch;
                          launches of one scenario share one data folder, in order. Commands
                          before the first #launch belong to an implicit first launch.
  #expect JSON            the next JSON line printed (searching forward) contains JSON:
                          objects match by their listed members, lists of objects by each
                          listed object matching some element, numbers within 1e-6, and
                          {"$range": [MIN, MAX]} any number from MIN to MAX inclusive (null
                          leaves that end open: {"$range": [0, null]} is "at least 0")
  #expect-absent JSON     no JSON line printed from here to the end of the launch contains JSON
  #expect-exit N          the launch exits with status N (default 0)
  #expect-stderr TEXT     standard error contains TEXT
  #expect-log TEXT        the game's log file contains TEXT

Usage: check_script.py TOVIRUNNER SCENARIO
"""
import json
import os
import subprocess
import sys
import tempfile


def is_range(expected):
    return isinstance(expected, dict) and list(expected) == ["$range"]


def ranges_valid(expected):
    """True when every {"$range": ...} inside `expected` is [MIN, MAX] of numbers or nulls."""
    if is_range(expected):
        bounds = expected["$range"]
        return (isinstance(bounds, list) and len(bounds) == 2
                and all(b is None or (isinstance(b, (int, float)) and not isinstance(b, bool)) for b in bounds))
    if isinstance(expected, dict):
        return all(ranges_valid(v) for v in expected.values())
    if isinstance(expected, list):
        return all(ranges_valid(v) for v in expected)
    return True


def contains(actual, expected):
    if is_range(expected):
        if isinstance(actual, bool) or not isinstance(actual, (int, float)):
            return False
        low, high = expected["$range"]
        return (low is None or actual >= low) and (high is None or actual <= high)
    if isinstance(expected, dict):
        return isinstance(actual, dict) and all(k in actual and contains(actual[k], v) for k, v in expected.items())
    if isinstance(expected, list):
        if not isinstance(actual, list):
            return False
        if expected and all(isinstance(e, dict) and not is_range(e) for e in expected):
            return all(any(contains(a, e) for a in actual) for e in expected)
        return len(actual) == len(expected) and all(contains(a, e) for a, e in zip(actual, expected))
    if isinstance(expected, bool) or isinstance(actual, bool):
        return actual is expected
    if isinstance(expected, (int, float)) and isinstance(actual, (int, float)):
        return abs(actual - expected) <= 1e-6
    return actual == expected


def parse(path):
    launches = []
    current = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            stripped = line.strip()
            if stripped.startswith("#launch") or current is None:
                current = {"args": [], "lines": [], "expects": [], "exit": 0, "stderr": [], "log": []}
                launches.append(current)
                if stripped.startswith("#launch"):
                    current["args"] = stripped.split()[1:]
                    continue
            for directive, key in (("#expect-absent ", "absent"), ("#expect ", "present")):
                if stripped.startswith(directive):
                    try:
                        expected = json.loads(stripped[len(directive):])
                    except json.JSONDecodeError as e:
                        sys.exit(f"{path}:{number}: bad JSON in expectation: {e}")
                    if not ranges_valid(expected):
                        sys.exit(f"{path}:{number}: $range takes [MIN, MAX], each a number or null")
                    current["expects"].append((key, expected, number))
                    break
            else:
                if stripped.startswith("#expect-exit "):
                    current["exit"] = int(stripped.split()[1])
                elif stripped.startswith("#expect-stderr "):
                    current["stderr"].append(stripped[len("#expect-stderr "):])
                elif stripped.startswith("#expect-log "):
                    current["log"].append(stripped[len("#expect-log "):])
            current["lines"].append(line)
    return launches


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    binary, scenario = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory(prefix="tovi-scenario-") as data:
        for index, launch in enumerate(parse(scenario), 1):
            script = os.path.join(data, f"launch{index}.tscript")
            with open(script, "w", encoding="utf-8") as f:
                f.writelines(launch["lines"])
            command = [binary, "--headless", "--data", data, "--script", script] + launch["args"]
            run = subprocess.run(command, capture_output=True, text=True, timeout=600)
            where = f"launch {index}"
            if run.returncode != launch["exit"]:
                failures.append(f"{where}: exit status {run.returncode}, expected {launch['exit']}")
            outputs = []
            for text in run.stdout.splitlines():
                try:
                    outputs.append(json.loads(text))
                except json.JSONDecodeError:
                    pass
            at = 0
            for kind, expected, number in launch["expects"]:
                if kind == "present":
                    while at < len(outputs) and not contains(outputs[at], expected):
                        at += 1
                    if at == len(outputs):
                        failures.append(f"{where}, line {number}: no later output contains {json.dumps(expected)}")
                    else:
                        at += 1
                elif any(contains(o, expected) for o in outputs[at:]):
                    failures.append(f"{where}, line {number}: an output contains {json.dumps(expected)}")
            for text in launch["stderr"]:
                if text not in run.stderr:
                    failures.append(f"{where}: standard error lacks {text!r}")
            log_path = os.path.join(data, "log.txt")
            log = open(log_path, encoding="utf-8").read() if os.path.exists(log_path) else ""
            for text in launch["log"]:
                if text not in log:
                    failures.append(f"{where}: the log lacks {text!r}")
            if failures:
                sys.stderr.write(f"--- {where} stdout ---\n{run.stdout[-4000:]}\n--- stderr ---\n{run.stderr[-4000:]}\n")
                break
    for f in failures:
        print(f"{scenario}: {f}", file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
