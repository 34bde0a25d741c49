"""What the namespace harnesses share: each runs its own script again inside the namespaces that
unshare(1) makes, or exits 77, which CTest takes for a skip (SKIP_RETURN_CODE), saying why."""

import os
import subprocess
import sys

SKIP = 77


def skip(harness, reason):
    print(f"{os.path.basename(harness)}: skipped: {reason}", file=sys.stderr)
    sys.exit(SKIP)


def why_not(unshare, namespaces):
    """Why `unshare` cannot make `namespaces` here (not root; a chroot or a container that refuses
    them), or None where it can."""
    if os.geteuid() != 0:
        return f"{namespaces} needs root (CI runs as root)"
    try:
        probe = subprocess.run(unshare + ["true"], capture_output=True, text=True, timeout=60)
    except OSError as error:
        return f"unshare cannot run: {error}"
    if probe.returncode != 0:
        return f"unshare cannot make {namespaces} here: {probe.stderr.strip() or f'status {probe.returncode}'}"
    return None


def run_inside(harness, unshare, inside_variable, arguments, namespaces):
    """Runs the script `harness` with `arguments` under `unshare`, `inside_variable` set so that it
    knows where it is; its status. `namespaces` names what unshare makes, for the reasons given."""
    reason = why_not(unshare, namespaces)
    if reason:
        skip(harness, reason)
    environment = dict(os.environ, **{inside_variable: "1"})
    return subprocess.run(unshare + [sys.executable, os.path.abspath(harness)] + arguments,
                          env=environment).returncode
