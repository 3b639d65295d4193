#!/usr/bin/env python3
"""Adds up the suites' reports into the one closing line "N passed, N failed".

A suite whose report is missing or unreadable counts as one failure, so a crashed runner never passes.
Each failed test is named just above the totals (with the first line of its message), because a CI log
is often read from its tail only.
"""
import json
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def first_line(text: str | None) -> str:
    for line in (text or "").splitlines():
        if line.strip():
            return line.strip()[:200]
    return ""


def ctest(path: Path, failures: list[str]) -> tuple[int, int]:
    root = ET.parse(path).getroot()
    suites = [root] if root.tag == "testsuite" else root.findall("testsuite")
    passed = failed = 0
    for suite in suites:
        for case in suite.findall("testcase"):
            status = case.get("status", "")
            if case.find("skipped") is not None or status in ("notrun", "disabled"):
                continue
            problem = case.find("failure")
            if problem is None:
                problem = case.find("error")
            if problem is not None or status == "fail":
                failed += 1
                message = problem.get("message") if problem is not None else ""
                failures.append(f"{case.get('name', '?')}: {first_line(message)}")
            else:
                passed += 1
    return passed, failed


def vitest(path: Path, failures: list[str]) -> tuple[int, int]:
    data = json.loads(path.read_text())
    failed = data.get("numFailedTests", 0)
    for result in data.get("testResults", []):
        file = Path(result.get("name", "?")).name
        failed_cases = [a for a in result.get("assertionResults", []) if a.get("status") == "failed"]
        for case in failed_cases:
            messages = case.get("failureMessages") or [""]
            failures.append(f"{file} > {case.get('fullName', '?')}: {first_line(messages[0])}")
        # A test file that fails to load has no test cases; count it so it cannot hide.
        if result.get("status") == "failed" and not failed_cases:
            failed += 1
            failures.append(f"{file}: {first_line(result.get('message'))}")
    return data.get("numPassedTests", 0), failed


def main() -> int:
    reports = Path(sys.argv[1])
    suites = [
        ("ctest", "ctest.xml", ctest),
        ("vitest", "vitest-unit.json", vitest),
        ("browser", "vitest-browser.json", vitest),
        ("webdriver", "vitest-webdriver.json", vitest),
        ("fuzz", "fuzz.xml", ctest),  # fuzz/run writes JUnit like ctest's
    ]
    total_passed = total_failed = 0
    lines = []
    for name, file, reader in suites:
        failures: list[str] = []
        try:
            passed, failed = reader(reports / file, failures)
        except Exception as error:  # noqa: BLE001 - any unreadable report is a failed suite
            failures.append(f"no readable report ({error})")
            passed, failed = 0, 1
        for failure in failures:
            print(f"failed in {name}: {failure}")
        lines.append(f"{name}: {passed} passed, {failed} failed")
        total_passed += passed
        total_failed += failed
    print("\n".join(lines))
    print(f"{total_passed} passed, {total_failed} failed")
    return 1 if total_failed else 0


if __name__ == "__main__":
    sys.exit(main())
