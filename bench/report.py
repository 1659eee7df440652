#!/usr/bin/env python3
"""Turns one Google Benchmark JSON run of orv_bench into a markdown report
with ratios taken within that run, and writes it to docs/benchmarks.md."""
import json
import platform
import sys
from pathlib import Path


def command_rows(commands_path: str) -> list:
    """The table of orv_command_bench's run: each command on one file, as a
    ratio to dump on the same file (target: check, compare, export <= 3)."""
    run = json.loads(Path(commands_path).read_text())
    benchmarks = run["benchmarks"]
    medians = [b for b in benchmarks if b.get("aggregate_name") == "median"]
    times = {}
    for b in medians or benchmarks:
        if b.get("error_occurred") or (not medians and b.get("run_type") == "aggregate"):
            continue
        parts = b.get("run_name", b["name"]).split("/")
        command = parts[0].removeprefix("BM_")
        entries = int(next(p for p in parts if p.startswith("entries:")).split(":")[1])
        label = b.get("label", "")
        name = f"{command} {label}".strip()
        times[(name, entries)] = b["real_time"]  # milliseconds
    sizes = sorted({e for (_, e) in times})
    names = sorted({n for (n, _) in times}, key=lambda n: (n != "Dump", n))
    out = ["", "## Commands on one file (ms; ratio to dump on the same file, target ≤ 3 for "
           "check, compare and export)", "",
           "| command | " + " | ".join(f"{e:,} entries | ratio" for e in sizes) + " |",
           "|---|" + "---:|---:|" * len(sizes)]
    for name in names:
        cells = []
        for e in sizes:
            t, dump = times.get((name, e)), times.get(("Dump", e))
            cells.append("n/a | n/a" if t is None else
                         f"{t:,.0f} | {'n/a' if not dump else f'{t / dump:.1f}'}")
        out.append(f"| {name} | " + " | ".join(cells) + " |")
    return out


def main(run_path: str, out_path: str, commands_path: str = "") -> None:
    run = json.loads(Path(run_path).read_text())
    # Medians of repeated runs when the run has them, single runs otherwise.
    benchmarks = run["benchmarks"]
    medians = [b for b in benchmarks if b.get("aggregate_name") == "median"]
    if medians:
        benchmarks = medians
    rows = {}
    peak = None
    for b in benchmarks:
        if b.get("run_name", b["name"]).startswith("BM_ReadPeakMemory"):
            peak = b
            continue
        if b.get("error_occurred") or (not medians and b.get("run_type") == "aggregate"):
            continue
        parts = b.get("run_name", b["name"]).split("/")
        name = parts[0].removeprefix("BM_")
        if "memory_reused:1" in parts:
            name += "Reused"
        entries = int(next(p for p in parts if p.startswith("entries:")).split(":")[1])
        threads = int(next((p for p in parts if p.startswith("threads:")), "threads:1").split(":")[1])
        rows[(name, entries, threads)] = b

    def per_item_ns(name, entries, threads=1):
        b = rows.get((name, entries, threads))
        if not b:
            return None
        return 1e9 / b["items_per_second"]

    def throughput(name, entries, threads):
        b = rows.get((name, entries, threads))
        return b["items_per_second"] if b else None

    def fmt(value, unit=""):
        return "n/a" if value is None else f"{value:,.1f}{unit}"

    def ratio(a, b):
        return "n/a" if a is None or b is None else f"{a / b:.2f}"

    sizes = sorted({e for (_, e, _) in rows})
    how = (f"medians of {medians[0].get('repetitions', '?')} repetitions, run in an order shuffled "
           "across all benchmarks") if medians else "a single pass"
    ctx = run.get("context", {})
    out = ["# Benchmarks", "",
           "Figures from one run of `scripts/bench.sh` (Google Benchmark, release build): "
           f"{how}; "
           "ratios are ours / peer within that run. Lower is better for times and ratios "
           "of times; higher is better for throughput ratios.", "",
           f"Machine: {platform.machine()}, {ctx.get('num_cpus', '?')} CPUs at "
           f"{ctx.get('mhz_per_cpu', '?')} MHz, {platform.system()} {platform.release()}; "
           f"run {ctx.get('date', '')}.", ""]

    out += ["## Warm lookup, one thread (ns per lookup, keys shuffled)", "",
            "| entries | AdminInterface::getString | XmlDocument::getString | dgettext | unordered_map find+copy "
            "| Admin / dgettext (target ≤ 0.5) | XmlDocument / unordered_map (target ≤ 1.5) "
            "| Admin / unordered_map (target ≤ 2) |",
            "|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for e in sizes:
        a, d, g, u = (per_item_ns(n, e) for n in ("AdminGetString", "XmlDocumentGetString", "Dgettext",
                                                   "UnorderedMapFindCopy"))
        out.append(f"| {e:,} | {fmt(a)} | {fmt(d)} | {fmt(g)} | {fmt(u)} | {ratio(a, g)} | {ratio(d, u)} "
                   f"| {ratio(a, u)} |")

    out += ["", "## Threads (million lookups per second, all threads together)", "",
            "| entries | threads | Admin | framework client call | cache get alone (the mutex's ceiling) "
            "| XmlDocument | dgettext | unordered_map | XmlDocument vs its 1 thread (target ≥ 5 at 8) "
            "| Admin / dgettext (target ≥ 1.5 at 8) | framework / Admin (target ≥ 0.9 at 8) |",
            "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for e in sizes:
        for t in (1, 2, 4, 8):
            a, f, c, d, g, u = (throughput(n, e, t) for n in ("AdminGetString", "FrameworkGetString", "CacheGet",
                                                               "XmlDocumentGetString", "Dgettext",
                                                               "UnorderedMapFindCopy"))
            d1 = throughput("XmlDocumentGetString", e, 1)
            m = lambda v: None if v is None else v / 1e6
            out.append(f"| {e:,} | {t} | {fmt(m(a))} | {fmt(m(f))} | {fmt(m(c))} | {fmt(m(d))} | {fmt(m(g))} "
                       f"| {fmt(m(u))} | {ratio(d, d1)} | {ratio(a, g)} | {ratio(f, a)} |")

    out += ["", "## Cold load (ms)", "",
            "Fresh memory: every large block is new pages from the system, as on a process's first "
            "load of a file. Reused memory: the allocator keeps what the previous load freed.", "",
            "| entries | memory | XmlDocument::read (file) | first Admin lookup | raw pugixml parse (file) "
            "| read / pugixml (target ≤ 1.8 at 100,000) | first lookup / pugixml (target ≤ 2.5 at 1,000) |",
            "|---:|:---|---:|---:|---:|---:|---:|"]
    for e in sizes:
        for label, suffix in (("fresh", ""), ("reused", "Reused")):
            r, f, p = (per_item_ns(n + suffix, e)
                       for n in ("XmlDocumentReadFile", "AdminFirstLookup", "RawPugixmlParseFile"))
            ms = lambda v: None if v is None else v / 1e6
            out.append(f"| {e:,} | {label} | {fmt(ms(r))} | {fmt(ms(f))} | {fmt(ms(p))} | {ratio(r, p)} "
                       f"| {ratio(f, p)} |")

    out += ["", "## Memory held per loaded entry (bytes, allocator overhead included)", "",
            "| entries | held | Id + text | overhead (target ≤ 48) |", "|---:|---:|---:|---:|"]
    for e in sizes:
        b = rows.get(("MemoryPerEntry", e, 1))
        if b:
            out.append(f"| {e:,} | {b['bytes_per_entry']:.1f} | {b['payload_per_entry']:.1f} "
                       f"| {b['overhead_per_entry']:.1f} |")
    if peak:
        out += ["", "## Peak memory of a read (5 million tiny entries)", "",
                "| file | peak during the read | peak / file (target ≤ 8) |", "|---:|---:|---:|",
                f"| {peak['file_bytes'] / 1e6:,.1f} MB | {peak['peak_bytes'] / 1e6:,.1f} MB "
                f"| {peak['peak_ratio']:.2f} |"]
    scaling_path = Path(run_path).with_name("scaling.json")
    if scaling_path.exists():
        scaling = json.loads(scaling_path.read_text())
        out += ["", f"## The tool on {scaling['languages']} languages x {scaling['entries_per_language']:,} "
                f"entries (seconds, medians of {scaling['rounds']} rounds; `bench/scaling.py`)", "",
                "| command | 1 core | 8 cores | speed-up (target ≥ 6) |", "|:---|---:|---:|---:|"]
        for name, c in scaling["commands"].items():
            out.append(f"| {name} | {c['seconds_1']:.2f} | {c['seconds_8']:.2f} | {c['speedup']:.2f} |")
    if commands_path and Path(commands_path).exists():
        out += command_rows(commands_path)
    notes = Path(out_path).with_name("benchmarks-notes.md")
    if notes.exists():
        out += ["", notes.read_text().rstrip()]
    Path(out_path).write_text("\n".join(out) + "\n")
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "docs/benchmarks.md",
         sys.argv[3] if len(sys.argv) > 3 else "")
