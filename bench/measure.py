"""Runs one program to completion through bench/spawn.c, which takes its wall
time and the resource usage that the kernel keeps for that child alone."""
import dataclasses
import os
import signal
import statistics
import subprocess
from pathlib import Path

SOURCE = Path(__file__).resolve().parent / "spawn.c"


class RunError(Exception):
    pass


@dataclasses.dataclass
class Sample:
    wall: float  # seconds
    cpu: float  # seconds, user + system
    rss: int  # peak resident set, KiB


def build_spawner(workdir):
    """Compiles the spawner into workdir; returns its path."""
    exe = Path(workdir) / "spawn"
    subprocess.run(["cc", "-O2", "-Wall", "-Wextra", "-o", str(exe), str(SOURCE)], check=True,
                   timeout=120)
    return exe


class Runner:
    def __init__(self, spawner, workdir):
        self.spawner = str(spawner)
        self.result = Path(workdir) / "spawn.result"

    def run(self, argv, env, stdout=os.devnull, stderr=os.devnull, timeout=300.0):
        """Runs argv with stdin empty and its output to the given files;
        returns a Sample. A non-zero exit or a time-out raises RunError."""
        self.result.unlink(missing_ok=True)
        with open(stdout, "wb") as out, open(stderr, "wb") as err:
            proc = subprocess.Popen([self.spawner, str(self.result), *argv], env=env,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    start_new_session=True)
            try:
                status = proc.wait(timeout)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
                raise RunError(f"{' '.join(argv[:4])} ...: timed out after {timeout:g} s")
        if status != 0:
            raise RunError(f"{' '.join(argv[:4])} ...: exit status {status} (stderr in {stderr})")
        wall_ns, user_us, system_us, rss = map(int, self.result.read_text().split())
        return Sample(wall_ns / 1e9, (user_us + system_us) / 1e6, rss)


@dataclasses.dataclass
class Medians:
    wall: float
    cpu: float
    rss: float
    rounds: int


def medians(samples):
    return Medians(statistics.median(s.wall for s in samples),
                   statistics.median(s.cpu for s in samples),
                   statistics.median(s.rss for s in samples), len(samples))
