"""Timed runs: one command's ms per frame, alternated rounds of several commands, medians, and a
command's peak memory."""

import os
import re
import statistics
import subprocess

LINE = re.compile(r"^ms_per_frame median=([0-9.]+) min=([0-9.]+) max=([0-9.]+)$", re.M)
FIRST = re.compile(r"open_ms=([0-9.]+) open_to_first_frame_ms=([0-9.]+)")
# Aim for about this long a run, within these frame counts.
RUN_MS, MIN_FRAMES, MAX_FRAMES = 1500.0, 5, 200


class Config:
    """One way of running one program: its command (without --frames), environment additions
    and the cores it is pinned to (None: unpinned)."""

    def __init__(self, label, command, env=None, cores=None):
        self.label, self.command, self.env, self.cores = label, command, env or {}, cores

    def argv(self, frames):
        pin = ["taskset", "-c", self.cores] if self.cores is not None else []
        return pin + self.command + ["--frames", str(frames)]


def run(config, frames):
    """(median ms per frame, the whole output) of one run."""
    env = dict(os.environ)
    env.pop("LP_NUM_THREADS", None)
    env.update(config.env)
    r = subprocess.run(config.argv(frames), capture_output=True, text=True, env=env)
    m = LINE.search(r.stdout)
    if r.returncode != 0 or not m:
        raise RuntimeError("%s failed (%d): %s" % (" ".join(config.argv(frames)), r.returncode,
                                                   (r.stderr or r.stdout).strip()[-400:]))
    return float(m.group(1)), r.stdout


def frames_for(config):
    """Frames for a run of about RUN_MS, from a short probe."""
    ms, _ = run(config, 3)
    return max(MIN_FRAMES, min(MAX_FRAMES, int(RUN_MS / max(ms, 0.01))))


def alternate(configs, rounds):
    """Runs the configs in turn (A B A B ...) for `rounds` rounds; answers each one's median of
    the runs' medians, and the runs themselves."""
    frames = [frames_for(c) for c in configs]
    runs = [[] for _ in configs]
    for _ in range(rounds):
        for i, c in enumerate(configs):
            runs[i].append(run(c, frames[i])[0])
    return [statistics.median(r) for r in runs], runs


def first_frame_ms(config):
    """The first frame of a fresh start, with the load of the place it stands in."""
    _, out = run(config, 1)
    m = FIRST.search(out)
    return float(m.group(2)) - float(m.group(1))


def peak_memory_kib(argv):
    """The peak resident memory of one run of argv, from the kernel's accounting of the child."""
    with open(os.devnull, "w") as quiet:
        p = subprocess.Popen(argv, stdout=quiet, stderr=quiet)
        _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        raise RuntimeError("%s failed (%d)" % (" ".join(argv), p.returncode))
    return usage.ru_maxrss
