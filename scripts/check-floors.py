#!/usr/bin/env python3
"""Checks that every #include of the sources runs down the floors.

The floors are the table under the heading "## Floors" of ARCHITECTURE.md:
one row a floor, its number first and its folders (or single files) in
backquotes in the last cell.  A source belongs to the longest folder or file
of the table that holds it.  It may include a header of its own folder, or of
a folder on a lower floor; an include of a higher floor, or of another folder
on the same floor, is named with its line and the check exits 1.  So is a
source that stands on no floor, and a quoted include that names no file of
the project (includes are rooted at the project's folder, the public header
at include/, and a bare name at the including file's folder).

The tests, the benchmarks and the examples stand above every floor and are
not checked.

    check-floors.py [ROOT]      ROOT defaults to the project's folder
"""

import re
import subprocess
import sys
from pathlib import Path

ABOVE_THE_FLOORS = ("tests/", "bench/", "examples/")
SOURCE_ENDINGS = (".c", ".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ROW = re.compile(r"^\|\s*(\d+)\s*\|")


def read_floors(architecture):
    """The table of the floors: {folder or file: floor}."""
    floors = {}
    in_section = False
    for line in architecture.read_text(encoding="utf-8").splitlines():
        if line.startswith("## "):
            in_section = line.strip() == "## Floors"
            continue
        if not in_section:
            continue
        row = ROW.match(line)
        if not row:
            continue
        last_cell = line.rstrip().rstrip("|").rsplit("|", 1)[-1]
        places = re.findall(r"`([^`]+)`", last_cell)
        if not places:
            sys.exit(f"check-floors: floor {row.group(1)} of the table names no folder or file")
        for place in places:
            if place in floors:
                sys.exit(f"check-floors: {place} stands on two floors of the table")
            floors[place] = int(row.group(1))
    if not floors:
        sys.exit(f"check-floors: no table under '## Floors' in {architecture}")
    return floors


def sources(root):
    """Every C and C++ source of the project, as paths relative to root."""
    try:
        listed = subprocess.run(
            ["git", "-C", str(root), "ls-files", "--cached", "--others", "--exclude-standard"],
            check=True, capture_output=True, text=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        listed = [str(p.relative_to(root)) for p in root.rglob("*") if p.is_file()]
    return sorted(p for p in listed
                  if p.endswith(SOURCE_ENDINGS) and not p.startswith(ABOVE_THE_FLOORS)
                  and not p.startswith("build") and (root / p).is_file())


def place_of(path, floors):
    """The longest folder or file of the table that holds path, or None."""
    best = None
    for place in floors:
        holds = path == place if not place.endswith("/") else path.startswith(place)
        if holds and (best is None or len(place) > len(best)):
            best = place
    return best


def resolve(root, including, name):
    for candidate in (Path(name), Path("include") / name, Path(including).parent / name):
        if (root / candidate).is_file():
            return candidate.as_posix()
    return None


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent).resolve()
    floors = read_floors(root / "ARCHITECTURE.md")
    faults = [f"ARCHITECTURE.md: the floors name {place}, which the project does not hold"
              for place in floors if not (root / place).exists()]
    for path in sources(root):
        place = place_of(path, floors)
        if place is None:
            faults.append(f"{path}: stands on no floor of ARCHITECTURE.md")
            continue
        lines = (root / path).read_text(encoding="utf-8", errors="replace").splitlines()
        for number, line in enumerate(lines, 1):
            include = INCLUDE.match(line)
            if not include:
                continue
            target = resolve(root, path, include.group(1))
            if target is None:
                faults.append(f"{path}:{number}: includes \"{include.group(1)}\", no file of the project")
                continue
            if target.startswith(ABOVE_THE_FLOORS):
                faults.append(f"{path}:{number}: includes {target}, which stands above every floor")
                continue
            target_place = place_of(target, floors)
            if target_place is None or target_place == place:
                continue
            if floors[target_place] > floors[place]:
                faults.append(f"{path}:{number}: includes {target}: {place} (floor {floors[place]}) "
                              f"may not include {target_place} (floor {floors[target_place]}), a floor above it")
            elif floors[target_place] == floors[place]:
                faults.append(f"{path}:{number}: includes {target}: {place} and {target_place} stand side by side "
                              f"on floor {floors[place]}, and neither includes the other")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check-floors: {len(faults)} include(s) against the floors of ARCHITECTURE.md")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
