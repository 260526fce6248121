#!/usr/bin/env python3
"""Turns bench/run's Google Benchmark output into the report: each figure's median, its floor
from the same run, their ratio, the growth from 1,000 to 5,000 services, and the peak memory of
the memory runs, each checked against its goal."""

import glob
import json
import os
import re
import sys

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
SIZES = [10, 100, 1000, 5000]

# (title, benchmark, floor benchmark or None, sized, ratio goal or None)
FIGURES = [
    ("password (ComputeOtp) vs one EVP SHA-512 of 150 bytes", "BM_ComputeOtp",
     "BM_PasswordFloor", False, 1.5),
    ("store load (auth + keys + services) vs read + EVP CBC per record", "BM_StoreLoad",
     "BM_StoreLoadFloor", True, 1.5),
    ("filling the list (screen logic, scripted front end)", "BM_ListFill", None, True, None),
    ("PIN typed to list filled", "BM_PinToList", None, True, None),
    ("back on the list from a password screen", "BM_ReturnFromPassword", None, True, None),
    ("registration's store writes vs encrypt + write + fsync + rename", "BM_Registration",
     "BM_RegistrationFloor", True, None),
    ("password screen refresh vs one EVP SHA-512 of 150 bytes", "BM_PasswordRefresh",
     "BM_PasswordFloor", True, None),
]
GROWTH_GOAL = 5.5
PIN_TO_LIST_GOAL_MS = 20.0
MEMORY_GOALS_MIB = {"ravo --text": 30.0, "Qt front end (offscreen)": 60.0}


def load_medians(directory):
    medians = {}
    for path in sorted(glob.glob(os.path.join(directory, "*.json"))):
        prefix = "default:" if os.path.basename(path).startswith("default-") else ""
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("aggregate_name") != "median" or b.get("error_occurred"):
                continue
            name = b["run_name"]
            real = name.endswith("/real_time")
            name = re.sub(r"/real_time$", "", name)
            seconds = (b["real_time"] if real else b["cpu_time"]) * UNITS[b["time_unit"]]
            medians[prefix + name] = seconds
    return medians


def show(seconds):
    if seconds is None:
        return "-"
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def verdict(value, goal):
    if value is None or goal is None:
        return ""
    return "met" if value <= goal else "NOT met"


def peak_mib(path):
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return None, None
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    status = re.search(r"Exit status: (\d+)", text)
    return (int(m.group(1)) / 1024.0 if m else None), (status.group(1) if status else None)


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else "."
    medians = load_medians(directory)
    print()
    print(f"{'figure':<40} {'N':>5} {'median':>10} {'floor':>10} {'ratio':>7}  goal")
    growth_lines = []
    for title, name, floor, sized, goal in FIGURES:
        print(title)
        sizes = SIZES if sized else [None]
        for n in sizes:
            key = f"{name}/{n}" if n is not None else name
            value = medians.get(key)
            if value is None:
                continue
            floor_value = None
            if floor:
                floor_key = f"{floor}/{n}" if n is not None and f"{floor}/{n}" in medians else floor
                floor_value = medians.get(floor_key)
            ratio = value / floor_value if floor_value else None
            note = ""
            if goal is not None and ratio is not None:
                note = f"<= {goal}: {verdict(ratio, goal)}"
            if name == "BM_PinToList" and n == 5000:
                note = f"< {PIN_TO_LIST_GOAL_MS:g} ms: {verdict(value * 1e3, PIN_TO_LIST_GOAL_MS)}"
            ratio_text = f"{ratio:.2f}" if ratio is not None else "-"
            print(f"  {'':<38} {n if n is not None else '-':>5} {show(value):>10} "
                  f"{show(floor_value):>10} {ratio_text:>7}  {note}")
        if sized:
            for label, bench in ((name, name), (floor, floor)):
                if not bench:
                    continue
                small, large = medians.get(f"{bench}/1000"), medians.get(f"{bench}/5000")
                if small and large:
                    g = large / small
                    growth_lines.append(
                        f"  {label:<38} {g:6.2f}x  <= {GROWTH_GOAL}: {verdict(g, GROWTH_GOAL)}")
    if "default:BM_StoreLoad/1000" in medians:
        print("store load again with glibc's default allocator (memory handed back and faulted in")
        print("again at every load; the floor keeps reusing one buffer)")
        for n in SIZES:
            value = medians.get(f"default:BM_StoreLoad/{n}")
            floor_value = medians.get(f"default:BM_StoreLoadFloor/{n}")
            if value and floor_value:
                print(f"  {'':<38} {n:>5} {show(value):>10} {show(floor_value):>10} "
                      f"{value / floor_value:7.2f}")
        small = medians.get("default:BM_StoreLoad/1000")
        large = medians.get("default:BM_StoreLoad/5000")
        if small and large:
            growth_lines.append(f"  {'store load, default allocator':<38} {large / small:6.2f}x  "
                                f"<= {GROWTH_GOAL}: {verdict(large / small, GROWTH_GOAL)}")
    if growth_lines:
        print()
        print("growth from 1,000 to 5,000 services (linear is 5x)")
        for line in dict.fromkeys(growth_lines):
            print(line)
    runs = [("ravo --text", "text-time.txt"), ("Qt front end (offscreen)", "qt-time.txt")]
    if any(os.path.exists(os.path.join(directory, f)) for _, f in runs):
        print()
        print("peak memory with 5,000 services (/usr/bin/time -v, maximum resident set size)")
        for label, file in runs:
            mib, status = peak_mib(os.path.join(directory, file))
            goal = MEMORY_GOALS_MIB[label]
            if mib is None:
                print(f"  {label:<38} not measured")
                continue
            print(f"  {label:<38} {mib:6.1f} MiB  (exit {status})  < {goal:g} MiB: "
                  f"{verdict(mib, goal - 1e-9)}")


if __name__ == "__main__":
    main()
