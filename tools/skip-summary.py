#!/usr/bin/env python3
"""One line on the tests that skipped and why, from the log the test
programs write (CORVESSA_SKIP_LOG: a test name, a tab, its reason per line).

Usage: skip-summary.py LOG SOURCE_DIR
In CI (CI=true) it exits 1 when a skip shows that something the test command
should have given was not there: the shared fixtures, or a peer or tool that
tools/install-deps.sh installs."""
import os
import re
import sys

# Samples and files of the shared fixtures (their folder, or a sample in it).
FIXTURE = re.compile(r"fixture|shared|real/|real file|sample|public|real (db2|sql|sybase)|stores are missing|\.img|\.mdf|\.rows|table-space", re.I)
# Tests that run only when asked for (corpus writers) or are covered elsewhere.
NOT_ASKED = re.compile(r"_CORPUS_DIR not set|covered by", re.I)
# A program or package of install-deps.sh.
PEER = re.compile(r"missing|not found|not installed|are needed|is needed|cannot be made|could not be made|"
                  r"no \.gz files|has no Europe|no icon theme", re.I)


def fixtures_present(source):
    candidates = [os.environ.get("CORVESSA_FIXTURES", ""),
                  os.path.join(source, "..", "shared", "fixtures"),
                  os.path.join(source, "..", "..", "shared", "fixtures")]
    return any(c and os.path.exists(os.path.join(c, "ntfs-basic.img")) for c in candidates)


def main():
    log, source = sys.argv[1], sys.argv[2]
    lines = []
    if os.path.exists(log):
        with open(log, encoding="utf-8", errors="replace") as f:
            lines = [l.rstrip("\n").split("\t", 1) for l in f if l.strip()]
    have_fixtures = fixtures_present(source)
    kinds = {"fixtures": [], "peer": [], "not asked": [], "machine": []}
    for parts in lines:
        name, reason = parts[0], parts[1] if len(parts) > 1 else ""
        if NOT_ASKED.search(reason):
            kinds["not asked"].append((name, reason))
        elif FIXTURE.search(reason):
            kinds["fixtures"].append((name, reason))
        elif PEER.search(reason):
            kinds["peer"].append((name, reason))
        else:
            kinds["machine"].append((name, reason))
    fixture_text = ("fixtures absent (../shared/fixtures not found)" if not have_fixtures
                    else "samples the shared fixtures do not hold")
    parts = [f"{len(kinds['fixtures'])} {fixture_text}",
             f"{len(kinds['peer'])} peer or tool missing",
             f"{len(kinds['not asked'])} not asked for (corpus writers, covered by other cases)",
             f"{len(kinds['machine'])} not possible on this machine (root, devices)"]
    print(f"skipped: {len(lines)} tests: " + "; ".join(parts))
    for kind in ("peer", "machine") + (("fixtures",) if not have_fixtures else ()):
        for name, reason in kinds[kind]:
            print(f"  skipped ({kind}): {name}: {reason}")
    if os.environ.get("CI") == "true":
        failing = kinds["peer"] + (kinds["fixtures"] if not have_fixtures else [])
        if failing:
            print(f"skip-summary: {len(failing)} tests skipped for a missing fixture or peer; in CI that fails the run",
                  file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
