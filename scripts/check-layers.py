#!/usr/bin/env python3
"""Fails on an #include that goes up the layers.

The ranks are read from the table in docs/architecture.md that follows the marker line
"<!-- layer ranks -->": each row gives a rank and the folders (or subfolders) that hold it.
A file belongs to the longest folder of the table its path starts with; it may include from
its own folder and from folders of a lower rank, never from one of the same rank or above.
Files in no folder of the table (generated headers, system headers) are not checked.
"""
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
MARKER = "<!-- layer ranks -->"


def read_ranks():
    text = (ROOT / "docs" / "architecture.md").read_text(encoding="utf-8").splitlines()
    try:
        start = text.index(MARKER) + 1
    except ValueError:
        sys.exit(f"check-layers: no '{MARKER}' table in docs/architecture.md")
    ranks = {}
    for line in text[start:]:
        if not line.startswith("|"):
            if ranks:
                break
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not cells[0].isdigit():
            continue  # the heading and its rule
        for folder in re.findall(r"`([^`]+)`", cells[1]):
            ranks[folder.rstrip("/")] = int(cells[0])
    if not ranks:
        sys.exit("check-layers: the layer table in docs/architecture.md is empty")
    return ranks


def folder_of(path, ranks):
    best = None
    for folder in ranks:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def main():
    ranks = read_ranks()
    files = subprocess.run(["git", "ls-files", "*.cpp", "*.h", "*.inl", "*.c", "*.rc"], cwd=ROOT,
                           capture_output=True, text=True, check=True).stdout.split()
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    faults = []
    for name in files:
        own = folder_of(name, ranks)
        if own is None:
            faults.append(f"{name}: in no folder of the layer table")
            continue
        for number, line in enumerate((ROOT / name).read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = include.match(line)
            if not match or "/" not in match.group(1):
                continue  # a header of the file's own folder, or a generated one
            target = folder_of(match.group(1), ranks)
            if target is None or target == own:
                continue
            if ranks[target] >= ranks[own]:
                faults.append(f"{name}:{number}: {own} (rank {ranks[own]}) includes {match.group(1)} "
                              f"from {target} (rank {ranks[target]})")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-layers: {len(faults)} include(s) against the layers of docs/architecture.md")
        return 1
    print(f"check-layers: {len(files)} files follow the layers of docs/architecture.md")
    return 0


if __name__ == "__main__":
    sys.exit(main())
