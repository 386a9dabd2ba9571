"""What a comparison needs before it can time anything: OSMesa's development package, the release
build of the tool and the peer, and the scenes."""

import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.join(ROOT, "build", "release")
TOOL = os.path.join(BUILD, "apps", "gyrovue-tool", "gyrovue-tool")
PEER = os.path.join(BUILD, "bench", "peer", "gyrovue-peer")
SCENES = os.path.join(BUILD, "bench-scenes")
PACKAGE = "libosmesa6-dev"


def say(text):
    print(text, file=sys.stderr, flush=True)


def installed(package):
    r = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True,
                       text=True)
    return r.returncode == 0 and "install ok installed" in r.stdout


def install_osmesa():
    """Installs the peer's package through apt-get when it is missing (with sudo when not
    root), as scripts/install-deps does for the build's."""
    if installed(PACKAGE):
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    say("bench: installing %s" % PACKAGE)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(sudo + ["apt-get", "update", "-qq"], check=True, env=env)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends", PACKAGE],
                   check=True, env=env, stdout=subprocess.DEVNULL)


def build():
    """Configures (again: OSMesa may be new) and builds the two programs, with -j6 as on every
    shared machine here."""
    say("bench: building the release tool and the peer")
    subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "release", "-j6", "--target", "gyrovue-tool",
                    "gyrovue-peer"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)


def generate(names):
    """Writes the scenes into the build tree; answers {name: scene file}."""
    say("bench: writing the scenes into %s" % SCENES)
    for name in names:
        shutil.rmtree(os.path.join(SCENES, name), ignore_errors=True)
    subprocess.run([sys.executable, "-B", os.path.join(ROOT, "scripts", "make-bench-scenes"),
                    SCENES] + names, check=True, stdout=sys.stderr)
    return {n: os.path.join(SCENES, n, n + ".cfg") for n in names}


def prepare(names, skip_build=False):
    if not skip_build:
        install_osmesa()
        build()
    for program in (TOOL, PEER):
        if not os.access(program, os.X_OK):
            raise SystemExit("bench: %s is missing" % program)
    return generate(names)
