"""Runs the viewer's tool and the peer renderer on the benchmark scenes and compares them.

Modules: setup (the peer's package, the release build, the scenes), timing (one run, alternated
rounds, medians, peak memory), compare (scripts/bench-compare's table), chart and plot
(scripts/bench-plot's PNG of frame time against quad count).
"""
