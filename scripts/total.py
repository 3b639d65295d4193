#!/usr/bin/env python3
"""Adds up the suites' reports into the one closing line "N passed, N failed".

A suite whose report is missing or unreadable counts as one failure, so a crashed runner never passes.
"""
import json
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def ctest(path: Path) -> tuple[int, int]:
    root = ET.parse(path).getroot()
    suites = [root] if root.tag == "testsuite" else root.findall("testsuite")
    passed = failed = 0
    for suite in suites:
        for case in suite.findall("testcase"):
            status = case.get("status", "")
            if case.find("skipped") is not None or status in ("notrun", "disabled"):
                continue
            if case.find("failure") is not None or case.find("error") is not None or status == "fail":
                failed += 1
            else:
                passed += 1
    return passed, failed


def vitest(path: Path) -> tuple[int, int]:
    data = json.loads(path.read_text())
    failed = data.get("numFailedTests", 0)
    # A test file that fails to load has no test cases; count it so it cannot hide.
    failed += sum(
        1
        for r in data.get("testResults", [])
        if r.get("status") == "failed" and not any(a.get("status") == "failed" for a in r.get("assertionResults", []))
    )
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
    for name, file, reader in suites:
        try:
            passed, failed = reader(reports / file)
        except Exception as error:  # noqa: BLE001 - any unreadable report is a failed suite
            print(f"{name}: no readable report ({error})")
            passed, failed = 0, 1
        print(f"{name}: {passed} passed, {failed} failed")
        total_passed += passed
        total_failed += failed
    print(f"{total_passed} passed, {total_failed} failed")
    return 1 if total_failed else 0


if __name__ == "__main__":
    sys.exit(main())
