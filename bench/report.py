"""The benchmark's tables: medians and ratios per workload, and the targets."""
import dataclasses

from workloads import PAGE_SIZE_1000

MIB = 1024.0  # ru_maxrss is in KiB


@dataclasses.dataclass
class Target:
    what: str
    measured: str
    limit: str
    met: bool


def ratio(a, b):
    return a / b if b > 0 else float("inf")


def medians_table(work, results):
    """results: {workload key: {program: Medians}}. Ratios are to curl's
    medians of the same workload, or to the plain skarnwell run's where the
    workload has no curl."""
    rows = ["| Workload | Program | Wall ms | CPU ms | Peak RSS MiB | Wall / ref | CPU / ref |",
            "|---|---|---:|---:|---:|---:|---:|"]
    for w in work:
        curl = results[w.key]["curl" if w.has_curl else "skarnwell"]
        for i, program in enumerate(w.programs):
            m = results[w.key][program]
            label = f"{w.key}: {w.title}" if i == 0 else ""
            rows.append(f"| {label} | {program} | {m.wall * 1e3:.1f} | {m.cpu * 1e3:.1f} | "
                        f"{m.rss / MIB:.1f} | {ratio(m.wall, curl.wall):.2f} | "
                        f"{ratio(m.cpu, curl.cpu):.2f} |")
    return "\n".join(rows)


def targets(results, connections, own_cpu):
    """The targets of the workloads in results. connections: {workload key:
    (skarnwell's TCP connections, curl's)}; own_cpu: {workload key:
    skarnwell's CPU time beyond curl's, seconds}."""
    out = []
    for key in ("W1", "W2", "W3"):
        if key not in results:
            continue
        tool, curl = results[key]["skarnwell"], results[key]["curl"]
        cpu, wall = ratio(tool.cpu, curl.cpu), ratio(tool.wall, curl.wall)
        out.append(Target(f"{key} CPU time / curl", f"{cpu:.2f}", "<= 1.3", cpu <= 1.3))
        out.append(Target(f"{key} wall time / curl", f"{wall:.2f}", "<= 1.1", wall <= 1.1))
        peer = ratio(results[key]["Python peer"].cpu, tool.cpu)
        out.append(Target(f"{key} Python peer CPU time / skarnwell", f"{peer:.1f}", ">= 10",
                          peer >= 10))
    if "W1" in results:
        rss = results["W1"]["skarnwell"].rss / MIB
        out.append(Target("W1 peak RSS", f"{rss:.1f} MiB", "< 20 MiB", rss < 20))
        n = connections["W1"][0]
        out.append(Target("W1 TCP connections", str(n), "1", n == 1))
    if "W2" in own_cpu and "W2/2" in own_cpu:
        full, half = own_cpu["W2"], own_cpu["W2/2"]
        if half > 0:
            growth = f"{full * 1e3:.1f} ms / {half * 1e3:.1f} ms = {full / half:.2f}"
        else:
            growth = f"{full * 1e3:.1f} ms / {half * 1e3:.1f} ms (no own CPU at half size)"
        out.append(Target("W2 own CPU beyond curl, doubled / half size", growth, "<= 2",
                          full <= 2 * max(half, 0.0)))
    if "W4" in results:
        tool, curl = results["W4"]["skarnwell"], results["W4"]["curl"]
        for what, a, b in (("wall", tool.wall, curl.wall), ("CPU", tool.cpu, curl.cpu)):
            r = ratio(a, b)
            out.append(Target(f"W4 {what} time / curl --version", f"{r:.2f}", "<= 1.5",
                              r <= 1.5))
    if "W5" in results:
        w5 = results["W5"]
        big = w5[PAGE_SIZE_1000].wall
        r = ratio(big, w5["skarnwell"].wall)
        out.append(Target("W5 wall time, SKARNWELL_PAGE_SIZE=1000 / default page size",
                          f"{r:.2f}", "<= 0.5", r <= 0.5))
        r = ratio(big, w5["Python peer"].wall)
        out.append(Target("W5 wall time, SKARNWELL_PAGE_SIZE=1000 / Python peer", f"{r:.2f}",
                          "<= 1", r <= 1))
    return out


def targets_table(items):
    rows = ["| Target | Measured | Limit | Met |", "|---|---|---|---|"]
    rows += [f"| {t.what} | {t.measured} | {t.limit} | {'yes' if t.met else 'NO'} |"
             for t in items]
    return "\n".join(rows)


def write_section(path, heading, text):
    """Replace the section under `heading` of a results file, or add it at the end; the
    sections of bench/fast and bench/fleet, which bench/run keeps."""
    old = path.read_text() if path.exists() else "# Benchmark results\n"
    at = old.find("\n" + heading + "\n")
    if at >= 0:
        end = old.find("\n## ", at + 1)
        old = old[:at] + (old[end:] if end >= 0 else "\n")
    path.write_text(old.rstrip("\n") + "\n\n" + text.rstrip("\n") + "\n")
