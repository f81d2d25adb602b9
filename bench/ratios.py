#!/usr/bin/env python3
"""Prints each benchmark against its floor, from Google Benchmark JSON files.

A rule names a measured benchmark, its floor (a sum of benchmarks, each with a factor) and the
largest allowed ratio. Rules whose benchmarks are missing are skipped.
"""
import json
import pathlib
import sys

# (label, measured, [(floor benchmark, factor), ...], target ratio)
RULES = [
    ("GPX export vs to_chars floor (1M)", "BM_WriteGpx/1000000", [("BM_FormatFloor/1000000", 1)], 1.5),
    ("GPX export linearity 1M/100k", "BM_WriteGpx/1000000", [("BM_WriteGpx/100000", 10)], 1.2),
    ("summary vs one haversine pass", "BM_BuildTrackSummary", [("BM_HaversinePass", 1)], 2.0),
    ("summary after an edit vs one haversine pass (1M)", "BM_SummaryAfterEdit", [("BM_EditHaversineFloor", 1)], 2.0),
    ("spike detection vs one haversine pass (1M)", "BM_SpikeDetection", [("BM_EditHaversineFloor", 1)], 3.0),
    ("crop + undo + redo vs one copy of all points (1M)", "BM_CropUndoRedo", [("BM_EditCopyFloor", 1)], 3.0),
    ("split vs one copy of all points (1M)", "BM_Split", [("BM_EditCopyFloor", 1)], 3.0),
    ("sequential merge 2x500k vs copy + sort", "BM_MergeSequential/0", [("BM_CopySortFloor/0", 1)], 3.0),
    ("sequential merge 2x500k vs copy + sort (unsorted)", "BM_MergeSequential/1", [("BM_CopySortFloor/1", 1)], 3.0),
    ("overlay merge 2x500k vs copy + sort", "BM_MergeOverlay/0", [("BM_CopySortFloor/0", 1)], 3.0),
    ("overlay merge 2x500k vs copy + sort (unsorted)", "BM_MergeOverlay/1", [("BM_CopySortFloor/1", 1)], 3.0),
    ("FIT import 1M alternating usable/unusable vs plain", "BM_ReadFitRecords/1", [("BM_ReadFitRecords/0", 1)], 3.0),
]


def main() -> int:
    times = {}
    for path in pathlib.Path(sys.argv[1]).glob("*.json"):
        data = json.loads(path.read_text())
        # The window benchmarks keep their own records beside Google Benchmark's.
        if not isinstance(data, dict):
            continue
        for b in data.get("benchmarks", []):
            if b.get("run_type", "iteration") == "iteration":
                times[b["name"]] = b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
    extra = pathlib.Path(sys.argv[1]) / "rules.json"
    rules = RULES + [tuple(r) for r in json.loads(extra.read_text())] if extra.exists() else RULES
    for label, measured, floor, target in rules:
        if measured not in times or any(name not in times for name, _ in floor):
            continue
        base = sum(times[name] * factor for name, factor in floor)
        ratio = times[measured] / base if base > 0 else float("inf")
        verdict = "ok" if ratio <= target else "OVER"
        print(f"{label:55s} {ratio:6.2f}x  target <= {target:.2f}x  {verdict}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
