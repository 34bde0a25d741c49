#!/usr/bin/python3 -B
"""kvm4410sfp-dev as a C programmer uses it: both packages unpacked into a scratch root (dpkg -x),
a small C program compiled and linked with what `pkg-config kvm4410` gives (the root standing
for the prefix), then run with nothing but SFP_VISA_LIBRARY pointing at the installed simvisa:
it finds the installed driver by itself, closes a relay and reads the matrix back.

Usage: test_dev_package.py PACKAGE-FOLDER VERSION C-COMPILER [C-FLAG...]
"""

import glob
import os
import subprocess
import sys
import tempfile

from package_file import package_file, package_files

# The driver's header comes first: it must compile on its own, from the installed folder alone.
PROGRAM = r"""
#include <kvm4410/kvm4410.h>
#include <stdio.h>

static int failed(ViSession vi, ViStatus status, const char* what)
{
    char message[KVM4410_TEXT_SIZE];
    kvm4410_error_message(vi, status, message);
    fprintf(stderr, "%s: %s\n", what, message);
    return 1;
}

int main(void)
{
    ViSession vi = VI_NULL;
    char closed[KVM4410_TEXT_SIZE];
    ViStatus status = kvm4410_init("VXI0::112::INSTR", VI_TRUE, VI_TRUE, &vi);
    if (status != VI_SUCCESS) return failed(VI_NULL, status, "kvm4410_init");
    if ((status = kvm4410_routClos(vi, 12)) != VI_SUCCESS) return failed(vi, status, "kvm4410_routClos");
    if ((status = kvm4410_routClosList_Q(vi, "11:13", closed)) != VI_SUCCESS)
        return failed(vi, status, "kvm4410_routClosList_Q");
    printf("%s\n", closed);
    return kvm4410_close(vi) == VI_SUCCESS ? 0 : 1;
}
"""
# Relays 11, 12 and 13 after the reset at init and the close of 12.
EXPECTED = "0,1,0\n"


def run(command, what, **options):
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120, **options)
    if result.returncode != 0:
        sys.exit(f"FAILED: {what} exited with {result.returncode}:\n{result.stdout}{result.stderr}")
    return result.stdout


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    folder, version, compiler, *flags = sys.argv[1:]
    program_files = run(["dpkg", "-c", package_file(folder, version)], "dpkg -c on the program's package")
    if "/usr/include/" in program_files:
        sys.exit("FAILED: the program's package still holds the driver's header")
    with tempfile.TemporaryDirectory(prefix="sfp-dev-") as scratch:
        root = os.path.join(scratch, "root")
        for package in package_files(folder, version):
            run(["dpkg", "-x", package, root], f"dpkg -x {package}")
        usr = os.path.join(root, "usr")
        found = glob.glob(os.path.join(usr, "lib", "**", "kvm4410.pc"), recursive=True)
        if len(found) != 1:
            sys.exit(f"FAILED: {len(found)} kvm4410.pc in the packages, wanted one")
        # The folder must be one where pkg-config looks by itself once the package is installed.
        searched = run(["pkg-config", "--variable", "pc_path", "pkg-config"], "pkg-config").strip().split(":")
        installed_folder = os.path.dirname(found[0])[len(root):]
        if installed_folder not in searched:
            sys.exit(f"FAILED: kvm4410.pc is installed in {installed_folder}, where pkg-config does not look")
        environment = {**os.environ, "PKG_CONFIG_LIBDIR": os.path.dirname(found[0])}
        build_flags = run(["pkg-config", f"--define-variable=prefix={usr}", "--cflags", "--libs", "kvm4410"],
                          "pkg-config --cflags --libs kvm4410", env=environment).split()
        source = os.path.join(scratch, "program.c")
        with open(source, "w") as file:
            file.write(PROGRAM)
        program = os.path.join(scratch, "program")
        run([compiler, "-std=c11", "-Wall", "-Wextra", "-Werror", *flags, source, "-o", program, *build_flags],
            "the compile against the installed header and driver")
        environment = {name: value for name, value in os.environ.items()
                       if not name.startswith(("SFP_", "SIMVISA_", "LD_LIBRARY_PATH"))}
        environment["SFP_VISA_LIBRARY"] = os.path.join(usr, "lib", "kvm4410sfp", "libsimvisa.so")
        output = run([program], "the program on the installed simvisa", env=environment)
        if output != EXPECTED:
            sys.exit(f"FAILED: the program printed {output!r}, wanted {EXPECTED!r}")
    print(f"compiled with {' '.join(build_flags)}; the program closed relay 12 and read {EXPECTED.strip()}")


if __name__ == "__main__":
    main()
