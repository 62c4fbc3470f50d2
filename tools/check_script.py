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
  #services               (anywhere) starts the build's tovirunner-services beside the game
                          binary on 127.0.0.1:0 with a temporary data folder (SQLite), and
                          passes --services URL to every launch; stopped at the end
  #services-down          this launch runs while that server is stopped (the next launch
                          without it starts it again, on the same port and data)
  #services-fake MODE     this launch is given a misbehaving server instead: hang (takes
                          connections, never answers), slow (answers 503 after 3 s), 500
                          (answers 500 at once) or garbage (answers 200 with no JSON)

Usage: check_script.py TOVIRUNNER SCENARIO
"""
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time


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


class Services:
    """The services server of a scenario: started on a free port, stopped and started again."""

    def __init__(self, binary, folder):
        self.binary = binary
        self.folder = folder
        self.process = None
        self.url = None
        self.port = "0"
        self.log = []

    def start(self):
        os.makedirs(self.folder, exist_ok=True)
        command = [self.binary, "--listen", f"127.0.0.1:{self.port}", "--data", self.folder, "--threads", "4"]
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        found = threading.Event()

        def read():
            for line in self.process.stderr:
                self.log.append(line)
                match = re.search(r"listening on (http://127\.0\.0\.1:(\d+))", line)
                if match and not found.is_set():
                    self.url, self.port = match.group(1), match.group(2)
                    found.set()

        threading.Thread(target=read, daemon=True).start()
        deadline = time.monotonic() + 60
        while not found.wait(0.1):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                sys.exit("the services did not start:\n" + "".join(self.log[-20:]))

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None

    def running(self):
        return self.process is not None


class FakeServices:
    """A loopback server that misbehaves the way MODE says, for one launch."""

    REPLIES = {
        "slow": b"HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: 16\r\n"
                b"Connection: close\r\n\r\n{\"error\":\"slow\"}",
        "500": b"HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\nContent-Length: 16\r\n"
               b"Connection: close\r\n\r\n{\"error\":\"boom\"}",
        "garbage": b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 9\r\n"
                   b"Connection: close\r\n\r\n<html>?!<",
    }

    def __init__(self, mode):
        if mode not in ("hang", "slow", "500", "garbage"):
            sys.exit(f"#services-fake takes hang, slow, 500 or garbage, not {mode!r}")
        self.mode = mode
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(64)
        self.url = f"http://127.0.0.1:{self.listener.getsockname()[1]}"
        self.held = []
        self.stopping = False
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while not self.stopping:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(connection,), daemon=True).start()

    def answer(self, connection):
        try:
            connection.settimeout(5)
            connection.recv(65536)
            if self.mode == "hang":
                self.held.append(connection)
                return
            if self.mode == "slow":
                time.sleep(3)
            connection.sendall(self.REPLIES[self.mode])
            connection.close()
        except OSError:
            pass

    def stop(self):
        self.stopping = True
        self.listener.close()
        for connection in self.held:
            connection.close()


def uses_services(path):
    with open(path, encoding="utf-8") as f:
        return any(line.strip() == "#services" for line in f)


def parse(path):
    launches = []
    current = None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            stripped = line.strip()
            if stripped.startswith("#launch") or current is None:
                current = {"args": [], "lines": [], "expects": [], "exit": 0, "stderr": [], "log": [],
                           "servicesDown": False, "servicesFake": None}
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
                elif stripped == "#services-down":
                    current["servicesDown"] = True
                elif stripped.startswith("#services-fake "):
                    current["servicesFake"] = stripped.split()[1]
            current["lines"].append(line)
    return launches


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    binary, scenario = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory(prefix="tovi-scenario-") as data, \
            tempfile.TemporaryDirectory(prefix="tovi-scenario-services-") as services_data:
        services = None
        if uses_services(scenario):
            services = Services(os.path.join(os.path.dirname(os.path.abspath(binary)), "tovirunner-services"),
                                services_data)
        try:
            run_launches(binary, scenario, data, services, failures)
        finally:
            if services:
                services.stop()
    for f in failures:
        print(f"{scenario}: {f}", file=sys.stderr)
    sys.exit(1 if failures else 0)


def run_launches(binary, scenario, data, services, failures):
    for index, launch in enumerate(parse(scenario), 1):
        script = os.path.join(data, f"launch{index}.tscript")
        with open(script, "w", encoding="utf-8") as f:
            f.writelines(launch["lines"])
        command = [binary, "--headless", "--data", data, "--script", script] + launch["args"]
        fake = None
        if launch["servicesFake"]:
            fake = FakeServices(launch["servicesFake"])
            command += ["--services", fake.url]
        elif services:
            if launch["servicesDown"]:
                if services.url is None:
                    services.start()  # for its address
                services.stop()
            elif not services.running():
                services.start()
            command += ["--services", services.url]
        try:
            run = subprocess.run(command, capture_output=True, text=True, timeout=600)
        finally:
            if fake:
                fake.stop()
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


if __name__ == "__main__":
    main()
