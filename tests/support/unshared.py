"""What the namespace harnesses share: each runs its own script again inside the namespaces that
unshare(1) makes, or exits 77, which CTest takes for a skip (SKIP_RETURN_CODE), saying why."""

import os
import subprocess
import sys

SKIP = 77


def skip(harness, reason):
    print(f"{os.path.basename(harness)}: skipped: {reason}", file=sys.stderr)
    sys.exit(SKIP)


def run_inside(harness, unshare, inside_variable, arguments, namespaces):
    """Runs the script `harness` with `arguments` under `unshare`, `inside_variable` set so that it
    knows where it is; its status. `namespaces` names what unshare makes, for the reasons given."""
    if os.geteuid() != 0:
        skip(harness, f"{namespaces} needs root (CI runs as root)")
    probe = subprocess.run(unshare + ["true"], capture_output=True, text=True)
    if probe.returncode != 0:
        skip(harness, f"unshare cannot make {namespaces} here: {probe.stderr.strip()}")
    environment = dict(os.environ, **{inside_variable: "1"})
    return subprocess.run(unshare + [sys.executable, os.path.abspath(harness)] + arguments,
                          env=environment).returncode
